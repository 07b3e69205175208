// Sunburst layout timings: arcs of one flat level, and a whole three-level view.
// Target: a whole three-level sunburst view (arcs, ring geometry, every label decision, the
// centre label and a hit test) under 2 ms: it runs on the main thread on every evaluation of
// the view.

#include "BenchTrees.h"
#include "diagrams/Sunburst.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{

using vaskoro::core::FileNode;
using vaskoro::core::NodePtr;
using namespace vaskoro::diagrams;

constexpr std::size_t kLevelSizes[] = { 50, 151, 200 }; // 151: a folder at the scanner's child limit
constexpr double kViewWidth = 900;
constexpr double kViewHeight = 600;

// A folder whose files have the heavy-tailed weights as sizes, largest first.
NodePtr flatLevel(std::size_t count)
{
    const auto root = FileNode::create("/flat", true);
    std::int64_t total = 0;
    std::size_t i = 0;
    for (const double weight : vaskoro::bench::heavyTailedWeights(count)) {
        const auto size = static_cast<std::int64_t>(weight);
        auto file = FileNode::create(vaskoro::core::childPath("/flat", "f" + std::to_string(i++)), false, root);
        file->setSizes(size, size);
        root->children().push_back(file);
        total += size;
    }
    root->setSizes(total, total);
    return root;
}

void BM_SunburstFlatLevel(benchmark::State& state)
{
    const auto root = flatLevel(static_cast<std::size_t>(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {
        const auto arcs = SunburstLayout::arcs(*root);
        count = arcs.size();
        benchmark::DoNotOptimize(arcs.data());
    }
    state.counters["arcs"] = static_cast<double>(count);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SunburstFlatLevel)->Apply([](benchmark::internal::Benchmark* bench) {
    for (const std::size_t count : kLevelSizes)
        bench->Arg(static_cast<std::int64_t>(count));
});

void BM_SunburstArcs(benchmark::State& state)
{
    const auto root = vaskoro::bench::threeLevelTree();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto arcs = SunburstLayout::arcs(*root);
        count = arcs.size();
        benchmark::DoNotOptimize(arcs.data());
    }
    state.counters["arcs"] = static_cast<double>(count);
}
BENCHMARK(BM_SunburstArcs)->Unit(benchmark::kMicrosecond);

// Everything the widget asks for per evaluation except painting: the text is "measured" at a
// fixed width per character, which costs less than a real font measurement.
void BM_SunburstView(benchmark::State& state)
{
    const auto root = vaskoro::bench::threeLevelTree();
    std::size_t labels = 0;
    for (auto _ : state) {
        const auto arcs = SunburstLayout::arcs(*root);
        const RingGeometry geometry(kViewWidth, kViewHeight);
        labels = 0;
        for (const Arc& arc : arcs) {
            if (!SunburstLayout::hasLabelRoom(arc, geometry))
                continue;
            const std::string name = arc.node->name();
            const double width = 6.5 * static_cast<double>(SunburstLayout::codePointCount(name));
            const ArcLabel label = SunburstLayout::label(arc, geometry, name, width, 13);
            labels += label.kind != ArcLabelKind::none;
            benchmark::DoNotOptimize(label.text.data());
        }
        benchmark::DoNotOptimize(SunburstLayout::sizeLines(root->size()).data());
        benchmark::DoNotOptimize(SunburstLayout::hit(600, 200, geometry, arcs));
    }
    state.counters["labels"] = static_cast<double>(labels);
}
BENCHMARK(BM_SunburstView)->Unit(benchmark::kMicrosecond);

} // namespace
