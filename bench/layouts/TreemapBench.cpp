// Treemap layout timings: squarify of one flat level, and a whole three-level view.
// Target: tiles() of the three-level tree in 900 × 600 under 2 ms (it runs on the main thread
// on every evaluation of the view). The d3 comparison is in bench/d3/README.md.
// This file also holds bench_layouts' main(), which adds `--dump-weights` for the d3 scripts.

#include "BenchTrees.h"
#include "diagrams/Treemap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

namespace
{

using vaskoro::diagrams::Rect;
namespace TreemapLayout = vaskoro::diagrams::TreemapLayout;

const Rect kArea { 0, 0, 900, 600 };
constexpr std::size_t kLevelSizes[] = { 50, 151, 200 }; // 151: a folder at the scanner's child limit

// One flat level of heavy-tailed weights, largest first, as a folder's children arrive.
void BM_TreemapSquarify(benchmark::State& state)
{
    const auto weights = vaskoro::bench::heavyTailedWeights(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TreemapLayout::squarify(weights, kArea));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreemapSquarify)->Apply([](benchmark::internal::Benchmark* bench) {
    for (const std::size_t count : kLevelSizes)
        bench->Arg(static_cast<std::int64_t>(count));
});

// A whole view: selection, squarify and nesting of every level, as the widget asks for it.
void BM_TreemapTiles(benchmark::State& state)
{
    const auto root = vaskoro::bench::threeLevelTree();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto tiles = TreemapLayout::tiles(*root, kArea);
        count = tiles.size();
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["tiles"] = static_cast<double>(count);
}
BENCHMARK(BM_TreemapTiles)->Unit(benchmark::kMicrosecond);

// `--dump-weights` writes the benchmark weights as {"50": [...], "151": [...], "200": [...]},
// so the d3 scripts time the very same inputs.
int dumpWeights()
{
    std::printf("{");
    const char* separator = "";
    for (const std::size_t count : kLevelSizes) {
        std::printf("%s\"%zu\": [", separator, count);
        const char* comma = "";
        for (const double weight : vaskoro::bench::heavyTailedWeights(count)) {
            std::printf("%s%.17g", comma, weight);
            comma = ", ";
        }
        std::printf("]");
        separator = ",\n";
    }
    std::printf("}\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--dump-weights")
        return dumpWeights();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
