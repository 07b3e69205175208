/*
 * Builds in-memory FileNode trees for diagram tests. Each file's sizes are added to every
 * ancestor, so folder totals match their contents. The free-space node is stored on the root
 * beside its children, not among them. randomTree drives a seeded 64-bit Mersenne Twister through
 * recursive growth with heavy-tailed file sizes, then sorts the result.
 */
#include "TestTrees.h"

#include <cmath>
#include <random>

namespace vaskoro::test
{

NodePtr makeRoot(const std::string& path)
{
    return core::FileNode::create(path, true);
}

NodePtr addFolder(const NodePtr& parent, const std::string& name)
{
    auto node = core::FileNode::create(core::childPath(parent->path(), name), true, parent);
    parent->children().push_back(node);
    return node;
}

NodePtr addFile(const NodePtr& parent, const std::string& name, std::int64_t logical, std::int64_t onDisk)
{
    if (onDisk < 0)
        onDisk = logical;
    auto node = core::FileNode::create(core::childPath(parent->path(), name), false, parent);
    node->setSizes(onDisk, logical);
    parent->children().push_back(node);
    // Walks parent links up to the root. Adding a 300-byte file under /root/A raises both A and
    // /root by 300.
    for (NodePtr ancestor = parent; ancestor; ancestor = ancestor->parent())
        ancestor->setSizes(ancestor->onDisk() + onDisk, ancestor->logical() + logical);
    return node;
}

void addFreeSpace(const NodePtr& root, std::int64_t bytes)
{
    // The free node reuses the root's path and has no parent, so code that walks parents or
    // children never reaches it.
    auto free = core::FileNode::create(root->path(), false, nullptr, std::nullopt, true, core::SpecialKind::free());
    free->setSizes(bytes, bytes);
    root->setFreeSpace(bytes);
    root->setFreeNode(free);
}

namespace
{

void grow(const NodePtr& folder, std::mt19937_64& random, int depth, int maxChildren)
{
    std::uniform_int_distribution<int> count(1, maxChildren);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int children = count(random);
    for (int i = 0; i < children; ++i) {
        const std::string name = "n" + std::to_string(i);
        // Only levels with depth above 1 may nest, each child with a 30% chance, so depth bounds
        // the height; every folder gets at least one child.
        if (depth > 1 && unit(random) < 0.3) {
            grow(addFolder(folder, name), random, depth - 1, maxChildren);
        } else {
            // Pareto-like sizes: many small files, a few huge ones.
            const double size = 1000.0 / std::pow(1.0 - unit(random) * 0.999, 1.6);
            // A draw of 0 gives 1000 bytes, and a draw near 1 gives 1000 / 0.001^1.6, about 63
            // million.
            addFile(folder, name, static_cast<std::int64_t>(size));
        }
    }
}

} // namespace

NodePtr randomTree(std::uint64_t seed, int depth, int maxChildren)
{
    std::mt19937_64 random(seed);
    NodePtr root = makeRoot("/random");
    grow(root, random, depth, maxChildren);
    sortTree(root);
    return root;
}

void sortTree(const NodePtr& root)
{
    root->resortChildren();
}

} // namespace vaskoro::test
