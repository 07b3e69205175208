// Circle packing timings: pack() of one flat level (the plain search against the grid search
// that must give the same result), and a whole three-level layout.
// Target: pack() of a 151-circle level under 16 ms. The d3 comparison is in bench/d3/README.md.

#include "BenchTrees.h"
#include "diagrams/CirclePacking.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

namespace CirclePacking = vaskoro::diagrams::CirclePacking;
using vaskoro::diagrams::PackResult;

constexpr std::int64_t kCircleLevelSizes[] = { 50, 151, 200 }; // 151: a folder at the scanner's child limit

// Radius √weight for the heavy-tailed weights every layout benchmark uses (largest first).
std::vector<double> levelRadii(std::int64_t count)
{
    std::vector<double> radii;
    for (const double weight : vaskoro::bench::heavyTailedWeights(static_cast<std::size_t>(count)))
        radii.push_back(std::sqrt(weight));
    return radii;
}

// Packing density: circle area over enclosing-circle area, to compare shapes with d3.
void reportDensity(benchmark::State& state, const std::vector<double>& radii, const PackResult& packed)
{
    double area = 0;
    for (const double r : radii)
        area += r * r;
    state.counters["density"] = area / (packed.radius * packed.radius);
}

template<PackResult (*Pack)(std::span<const double>)> void packLevel(benchmark::State& state)
{
    const auto radii = levelRadii(state.range(0));
    PackResult packed;
    for (auto _ : state) {
        packed = Pack(radii);
        benchmark::DoNotOptimize(packed.positions.data());
    }
    reportDensity(state, radii, packed);
}

void BM_CirclePackReference(benchmark::State& state)
{
    packLevel<CirclePacking::packReference>(state);
}
void BM_CirclePack(benchmark::State& state)
{
    packLevel<CirclePacking::pack>(state);
}
BENCHMARK(BM_CirclePackReference)
    ->ArgsProduct({ { std::begin(kCircleLevelSizes), std::end(kCircleLevelSizes) } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclePack)
    ->ArgsProduct({ { std::begin(kCircleLevelSizes), std::end(kCircleLevelSizes) } })
    ->Unit(benchmark::kMillisecond);

// A whole view: selection and packing of three levels, as the background task runs it.
void BM_CircleLayout(benchmark::State& state)
{
    const auto root = vaskoro::bench::threeLevelTree();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto items = CirclePacking::layout(*root);
        count = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["circles"] = static_cast<double>(count);
}
BENCHMARK(BM_CircleLayout)->Unit(benchmark::kMillisecond);

} // namespace
