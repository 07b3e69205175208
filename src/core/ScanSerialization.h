#pragma once

#include "FileNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaskoro::core
{

// One node of a scan result file. Strings hold the raw bytes of paths and names.
struct NodeDTO {
    std::string p; // path
    std::optional<std::string> n; // display name, only when it differs from the path's last component
    bool d = false; // isDirectory
    bool a = false; // isAggregate
    std::int64_t o = 0; // onDisk
    std::int64_t l = 0; // logical
    std::optional<std::int64_t> sk; // 1 more, 2 free, 3 small
    std::optional<std::int64_t> sc; // count of `more`
    std::vector<NodeDTO> c; // children in order

    bool operator==(const NodeDTO&) const = default;
};

// Everything of a scan result besides the tree.
struct ScanTotals {
    std::vector<DeniedFolder> denied; // at most 2,000, in the order met
    std::int64_t deniedPermission = 0; // EACCES, may exceed denied.size()
    std::int64_t deniedProtected = 0; // EPERM
    std::int64_t count = 0; // entries seen
    std::int64_t bytes = 0; // allocated bytes of all files seen

    bool operator==(const ScanTotals&) const = default;
};

struct ScanResultDTO : ScanTotals {
    NodeDTO root;

    bool operator==(const ScanResultDTO&) const = default;
};

// The file is compact UTF-8 JSON with "/" written as "\/". Linux names are bytes and need not
// be UTF-8: a path or name that is not valid UTF-8 is written with each invalid byte replaced
// by U+FFFD (so any reader shows something readable) and, next to it, its exact bytes as a
// lowercase hex string under "pb" (path) or "nb" (name). Readers that know these keys prefer
// them, so such a file round-trips the original bytes; other readers ignore them.
std::string encodeScanResult(const ScanResultDTO& result);
// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);
std::string encodeScanResult(const FileNode& root, const ScanTotals& totals);

// Streams the result straight from the tree to `fd` without building records.
// Returns false when a write fails (errno is left as the failing write set it).
[[nodiscard]] bool writeScanResult(int fd, const FileNode& root, const ScanTotals& totals);

struct DecodeResult {
    std::optional<ScanResultDTO> value;
    std::string error; // set when value is empty: what is wrong and where ("node 17: key c is not an array")
};

// The nesting of nodes a reader accepts; a real scan goes 12 levels deep at most.
inline constexpr int kMaxNodeDepth = 64;
inline constexpr std::int64_t kMaxResultFileBytes = std::int64_t { 8 } << 30;

// Accepts any valid JSON holding the required keys with the right types: keys in any order,
// escaped or plain slashes, null for optional keys; unknown keys are ignored. The text is
// untrusted: every malformed input gives an error, never a crash.
DecodeResult decodeScanResult(const std::string& json);
DecodeResult readScanResultFile(const std::string& path);

// A result file read straight into nodes: the same checks and the same tree as decoding the
// records and converting them with FileNode::fromDTO, without holding all records at once.
struct ScanTree {
    NodePtr root;
    ScanTotals totals;
};

struct TreeReadResult {
    std::optional<ScanTree> value;
    std::string error;
};

TreeReadResult decodeScanTree(const std::string& json);
TreeReadResult readScanTreeFile(const std::string& path);

} // namespace vaskoro::core
