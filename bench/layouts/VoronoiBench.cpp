// Voronoi treemap timings: partition() of one flat level in 800 × 600 (the fast power cells
// against the straightforward computation, which must give the same cells), and a whole
// three-level layout.
// Targets: a partition of 151–200 weights at least 10× faster than d3-voronoi-map on the same
// weights (at most 80 iterations, 3 %); cells() of the three-level tree under 1 s. The d3
// comparison is in bench/d3/README.md.

#include "BenchTrees.h"
#include "diagrams/Voronoi.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

namespace VoronoiLayout = vaskoro::diagrams::VoronoiLayout;
using vaskoro::diagrams::VPolygon;

const VPolygon kLayoutRect { { 0, 0 }, { VoronoiLayout::kWidth, 0 }, { VoronoiLayout::kWidth, VoronoiLayout::kHeight },
    { 0, VoronoiLayout::kHeight } };
constexpr std::int64_t kVoronoiLevelSizes[] = { 50, 151, 200 }; // 151: a folder at the scanner's child limit
constexpr std::uint64_t kSeed = 42;

using Partition = std::vector<VPolygon> (*)(
    const std::vector<double>&, const VPolygon&, std::uint64_t, VoronoiLayout::PartitionStats*);

// One flat level of heavy-tailed weights (largest first); reports how the iteration ended and the
// worst relative cell area error of the result.
template<Partition partition> void partitionLevel(benchmark::State& state)
{
    const auto weights = vaskoro::bench::heavyTailedWeights(static_cast<std::size_t>(state.range(0)));
    VoronoiLayout::PartitionStats stats;
    std::vector<VPolygon> cells;
    for (auto _ : state) {
        cells = partition(weights, kLayoutRect, kSeed, &stats);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["iterations"] = stats.iterations;
    state.counters["converged"] = stats.converged ? 1 : 0;
    state.counters["worst_error"] = stats.error;
    if constexpr (partition == &VoronoiLayout::detail::partitionReference) {
        if (cells != VoronoiLayout::partition(weights, kLayoutRect, kSeed, nullptr))
            state.SkipWithError("the fast partition differs from the straightforward one");
    }
}

void BM_VoronoiPartitionReference(benchmark::State& state)
{
    partitionLevel<&VoronoiLayout::detail::partitionReference>(state);
}
void BM_VoronoiPartition(benchmark::State& state)
{
    partitionLevel<&VoronoiLayout::partition>(state);
}
BENCHMARK(BM_VoronoiPartitionReference)
    ->ArgsProduct({ { std::begin(kVoronoiLevelSizes), std::end(kVoronoiLevelSizes) } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoronoiPartition)
    ->ArgsProduct({ { std::begin(kVoronoiLevelSizes), std::end(kVoronoiLevelSizes) } })
    ->Unit(benchmark::kMillisecond);

// A whole view as the background task computes it: every level's selection and partition.
void BM_VoronoiCells(benchmark::State& state)
{
    const auto root = vaskoro::bench::threeLevelTree();
    std::size_t count = 0, nested = 0;
    for (auto _ : state) {
        const auto cells = VoronoiLayout::cells(*root);
        count = cells.size();
        nested = 0;
        for (const auto& cell : cells)
            nested += cell.nested ? 1 : 0;
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["cells"] = static_cast<double>(count);
    state.counters["partitions"] = static_cast<double>(nested + 1);
}
BENCHMARK(BM_VoronoiCells)->Unit(benchmark::kMillisecond);

} // namespace
