#pragma once

// Inputs shared by the layout benchmarks: the same heavy-tailed weights for every layout
// (and for the d3 comparison, which reads them from `bench_layouts --dump-weights`).

#include "core/FileNode.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vaskoro::bench
{

// n heavy-tailed weights (Pareto, α ≈ 1.2), largest first, the same for the same seed.
inline std::vector<double> heavyTailedWeights(std::size_t n, std::uint64_t seed = 42)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> weights(n);
    for (auto& weight : weights)
        weight = std::floor(1000.0 / std::pow(1.0 - unit(random) * 0.999, 1.0 / 1.2));
    std::sort(weights.begin(), weights.end(), std::greater<>());
    return weights;
}

// A three-level folder: `fanout` children per folder, a third of them folders, heavy-tailed
// file sizes; a few thousand nodes for fanout 20.
inline core::NodePtr threeLevelTree(std::size_t fanout = 20, std::uint64_t seed = 7)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto root = core::FileNode::create("/bench", true);
    auto grow = [&](auto&& self, const core::NodePtr& folder, int depth) -> void {
        for (std::size_t i = 0; i < fanout; ++i) {
            const std::string path = core::childPath(folder->path(), std::to_string(i).insert(0, "n"));
            if (depth < 3 && i % 3 == 0) {
                auto sub = core::FileNode::create(path, true, folder);
                folder->children().push_back(sub);
                self(self, sub, depth + 1);
                folder->setSizes(folder->onDisk() + sub->onDisk(), folder->logical() + sub->logical());
            } else {
                const auto size = static_cast<std::int64_t>(1000.0 / std::pow(1.0 - unit(random) * 0.999, 1.0 / 1.2));
                auto file = core::FileNode::create(path, false, folder);
                file->setSizes(size, size);
                folder->children().push_back(file);
                folder->setSizes(folder->onDisk() + size, folder->logical() + size);
            }
        }
    };
    grow(grow, root, 1);
    root->resortChildren();
    return root;
}

} // namespace vaskoro::bench
