#pragma once

#include "core/FileNode.h"

#include <cstdint>
#include <string>

namespace vaskoro::test
{

using core::NodePtr;

// An in-memory folder; sizes grow as files are added below it.
NodePtr makeRoot(const std::string& path = "/root");
NodePtr addFolder(const NodePtr& parent, const std::string& name);
// A file of `logical` bytes (and `onDisk` bytes, the same when negative), added to every ancestor.
NodePtr addFile(const NodePtr& parent, const std::string& name, std::int64_t logical, std::int64_t onDisk = -1);
// Gives `root` a free-space node of `bytes`, as a drive scan does.
void addFreeSpace(const NodePtr& root, std::int64_t bytes);

// A random tree with heavy-tailed file sizes, children sorted largest first (logical sizes).
// The same seed gives the same tree.
NodePtr randomTree(std::uint64_t seed, int depth, int maxChildren);

// Sorts every folder's children by the current size mode, as a finished scan has them.
void sortTree(const NodePtr& root);

} // namespace vaskoro::test
