// gen_tree: writes a deterministic, realistic-looking file tree for the scan benchmarks.
//
//   gen_tree [--seed N] medium|large|wide DIR
//
// The same preset and seed give the same names, sizes and shape on every machine: all
// randomness comes from our own generators and integer arithmetic (no <random> distributions,
// no floating point). Files are sparse (ftruncate, no data), and about 5 % of them get one
// real 4 KiB block so that allocated sizes are not all zero. Standalone: no project libraries.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Preset {
    const char* name;
    std::uint32_t folders; // including the root
    std::uint64_t files;
    std::uint64_t seed;
};

constexpr std::array kPresets {
    Preset { "medium", 10'000, 100'000, 0x6d656469756d0001 },
    Preset { "large", 100'000, 1'000'000, 0x6c61726765000002 },
    Preset { "wide", 1, 200'000, 0x7769646500000003 },
};

constexpr std::uint32_t kMaxDepth = 14; // ordinary folders
constexpr std::uint32_t kChainMaxDepth = 24; // the occasional deep chain goes further
constexpr std::uint64_t kChainStartPerMillion = 1'500;
constexpr std::uint64_t kBurstPerMillion = 250;
constexpr std::uint64_t kPreferentialPerMillion = 650'000;
constexpr std::uint64_t kRealBlockPerMillion = 50'000;
constexpr std::size_t kBlock = 4096;

std::uint64_t splitmix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// xoshiro256**, seeded through splitmix64.
class Rng
{
public:
    explicit Rng(std::uint64_t seed)
    {
        for (auto& word : m_s)
            word = splitmix64(seed);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // Uniform in [0, n); rejection keeps it unbiased and identical everywhere. n > 0.
    std::uint64_t below(std::uint64_t n)
    {
        const std::uint64_t threshold = (0 - n) % n;
        for (;;) {
            const std::uint64_t r = next();
            if (r >= threshold)
                return r % n;
        }
    }

    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }
    bool chance(std::uint64_t perMillion) { return below(1'000'000) < perMillion; }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> m_s {};
};

// A heavy-tailed value drawn per power of two: weights[0] is the weight of 0, weights[k + 1]
// the weight of [2^k, 2^(k+1)), uniform inside the octave. A log-scale histogram of integers.
template<std::size_t N> std::uint64_t fromOctaves(Rng& rng, const std::array<std::uint32_t, N>& weights)
{
    std::uint64_t total = 0;
    for (auto w : weights)
        total += w;
    std::uint64_t pick = rng.below(total);
    std::size_t slot = 0;
    while (pick >= weights[slot]) {
        pick -= weights[slot];
        ++slot;
    }
    if (slot == 0)
        return 0;
    const std::uint64_t low = std::uint64_t { 1 } << (slot - 1);
    return low + rng.below(low);
}

// Files per folder: many folders hold a handful, a few hold thousands. Mean about 10.
constexpr std::array<std::uint32_t, 15> kFilesPerFolder {
    24'000, // none
    16'000, 17'000, 17'000, 12'500, 7'300, 3'400, 1'300, // 1 .. 127
    480, 180, 65, 22, 7, 3, 1, // 128 .. 16,383
};

// File sizes, 0 B to 16 GiB: most files between 100 B and 100 KiB, ~25 per million above 1 GiB.
constexpr std::array<std::uint32_t, 35> kFileSize {
    30'000, // empty
    2'000, 3'000, 5'000, 10'000, 20'000, 35'000, 50'000, 70'000, // 1 B .. 255 B
    85'000, 95'000, 100'000, 100'000, 95'000, 85'000, 70'000, 55'000, // .. 64 KiB
    40'000, 28'000, 19'000, 12'500, 8'000, 5'000, 3'000, 1'800, // .. 16 MiB
    1'000, 550, 300, 150, 70, 35, 15, 7, 3, 1, // .. 16 GiB
};

constexpr std::array<std::string_view, 36> kExtensions {
    ".txt", ".md", ".json", ".xml", ".yml", ".log", ".csv", ".html", ".css", ".js", ".ts", ".py", // text
    ".c", ".h", ".cpp", ".hpp", ".o", ".so", ".a", ".jar", ".class", // build
    ".png", ".jpg", ".jpeg", ".gif", ".svg", ".pdf", ".mp3", ".mp4", ".mkv", // media
    ".zip", ".gz", ".tar", ".iso", ".db", ".bak", // archives and data
};

// Letters weighted towards lower case; a few names also get a space or a non-ASCII letter.
constexpr std::string_view kNameChars = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
                                        "eeaaiioonnrrsstt0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ__--";
constexpr std::array<std::string_view, 8> kNonAscii { "é", "ü", "ø", "ß", "ñ", "日本", "данные", "😀" };

std::string makeName(Rng& rng, bool isFolder)
{
    std::uint64_t length;
    const std::uint64_t roll = rng.below(100);
    if (roll < 55)
        length = rng.between(3, 10);
    else if (roll < 82)
        length = rng.between(11, 19);
    else
        length = rng.between(20, 40);

    std::string name;
    if (rng.chance(30'000))
        name += '.';
    for (std::uint64_t i = 0; i < length; ++i)
        name += kNameChars[rng.below(kNameChars.size())];
    if (length > 4 && rng.chance(20'000))
        name[rng.between(1, length - 2)] = ' ';
    if (rng.chance(10'000))
        name += kNonAscii[rng.below(kNonAscii.size())];
    if (!isFolder ? rng.chance(800'000) : rng.chance(20'000))
        name += kExtensions[rng.below(kExtensions.size())];
    return name;
}

struct Folder {
    std::uint32_t parent = 0;
    std::uint32_t depth = 0;
    std::uint64_t files = 0;
};

// The folder shape: a random tree grown one folder at a time. Most parents are picked in
// proportion to how many children they already have (a few folders get dozens of
// subfolders, most get none), the rest uniformly. Now and then a folder gets a burst of
// 32 to 1,023 subfolders at once (package caches, object stores), and now and then a
// chain of nested folders reaches past the usual depth.
std::vector<Folder> growFolders(Rng& rng, std::uint32_t count)
{
    std::vector<Folder> folders(1);
    folders.reserve(count);
    std::vector<std::uint32_t> slots { 0 }; // each folder once, plus once per child
    auto add = [&](std::uint32_t parent, bool attracts = true) {
        const auto index = static_cast<std::uint32_t>(folders.size());
        folders.push_back({ parent, folders[parent].depth + 1, 0 });
        slots.push_back(index);
        if (attracts)
            slots.push_back(parent);
        return index;
    };
    auto anyShallowFolder = [&] {
        for (;;) {
            const auto candidate = static_cast<std::uint32_t>(rng.below(folders.size()));
            if (folders[candidate].depth < kMaxDepth)
                return candidate;
        }
    };

    while (folders.size() < count) {
        if (rng.chance(kBurstPerMillion)) {
            // A burst does not make its parent attract even more subfolders afterwards.
            const std::uint32_t parent = anyShallowFolder();
            const std::uint64_t low = std::uint64_t { 32 } << rng.below(5);
            for (auto n = low + rng.below(low); n > 0 && folders.size() < count; --n)
                add(parent, false);
            continue;
        }
        if (rng.chance(kChainStartPerMillion)) {
            std::uint32_t at = static_cast<std::uint32_t>(rng.below(folders.size()));
            for (auto length = rng.between(4, 12); length > 0 && folders.size() < count; --length) {
                if (folders[at].depth >= kChainMaxDepth)
                    break;
                at = add(at);
            }
            continue;
        }
        std::uint32_t parent = 0;
        for (int tries = 0; tries < 16; ++tries) {
            const std::uint32_t candidate = rng.chance(kPreferentialPerMillion)
                ? slots[rng.below(slots.size())]
                : static_cast<std::uint32_t>(rng.below(folders.size()));
            if (folders[candidate].depth < kMaxDepth) {
                parent = candidate;
                break;
            }
        }
        add(parent);
    }
    return folders;
}

// Draws a heavy-tailed file count per folder, then nudges the counts (in proportion to
// their size, so the shape stays) until they add up to exactly `total`.
void spreadFiles(Rng& rng, std::vector<Folder>& folders, std::uint64_t total)
{
    if (folders.size() == 1) {
        folders[0].files = total;
        return;
    }
    std::uint64_t sum = 0;
    for (auto& folder : folders) {
        folder.files = fromOctaves(rng, kFilesPerFolder);
        sum += folder.files;
    }
    std::vector<std::uint64_t> prefix(folders.size());
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < folders.size(); ++i)
        prefix[i] = running += folders[i].files + 1; // +1: an empty folder may still get a file
    while (sum != total) {
        const std::uint64_t pick = rng.below(running);
        const auto at = static_cast<std::size_t>(std::upper_bound(prefix.begin(), prefix.end(), pick) - prefix.begin());
        if (sum < total) {
            ++folders[at].files;
            ++sum;
        } else if (folders[at].files > 0) {
            --folders[at].files;
            --sum;
        }
    }
}

struct Stats {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t logicalBytes = 0;
    std::uint64_t filesWithBlock = 0;
    std::uint64_t largestFile = 0;
    std::uint64_t filesOver1GiB = 0;
    std::uint32_t maxDepth = 0;
    std::uint64_t mostFilesInFolder = 0;
};

class Writer
{
public:
    Writer(const std::vector<Folder>& folders, std::uint64_t seed)
        : m_folders(folders)
        , m_seed(seed)
    {
        m_childStart.assign(folders.size() + 1, 0);
        for (std::size_t i = 1; i < folders.size(); ++i)
            ++m_childStart[folders[i].parent + 1];
        for (std::size_t i = 1; i < m_childStart.size(); ++i)
            m_childStart[i] += m_childStart[i - 1];
        m_children.resize(folders.size() > 0 ? folders.size() - 1 : 0);
        std::vector<std::uint32_t> fill(m_childStart.begin(), m_childStart.end() - 1);
        for (std::size_t i = 1; i < folders.size(); ++i)
            m_children[fill[folders[i].parent]++] = static_cast<std::uint32_t>(i);

        Rng blockRng(seed ^ 0xb10c);
        for (auto& byte : m_block)
            byte = static_cast<char>(blockRng.next());
    }

    // Fills the open folder `dirfd` with folder `index` and everything below it.
    bool write(int dirfd, std::uint32_t index)
    {
        const Folder& folder = m_folders[index];
        // One stream per folder: its names and sizes do not depend on the order of the walk.
        std::uint64_t mix = m_seed ^ (std::uint64_t { index } * 0x9e3779b97f4a7c15);
        Rng rng(splitmix64(mix));
        ++m_stats.folders;
        m_stats.maxDepth = std::max(m_stats.maxDepth, folder.depth);
        m_stats.mostFilesInFolder = std::max(m_stats.mostFilesInFolder, folder.files);

        for (std::uint64_t i = 0; i < folder.files; ++i) {
            if (!writeFile(dirfd, rng))
                return false;
        }
        for (std::uint32_t c = m_childStart[index]; c < m_childStart[index + 1]; ++c) {
            std::string name;
            for (;;) {
                name = makeName(rng, true);
                if (mkdirat(dirfd, name.c_str(), 0755) == 0)
                    break;
                if (errno != EEXIST)
                    return fail("mkdir", name);
            }
            const int child = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return fail("open folder", name);
            const bool ok = write(child, m_children[c]);
            close(child);
            if (!ok)
                return false;
        }
        return true;
    }

    const Stats& stats() const { return m_stats; }

private:
    bool writeFile(int dirfd, Rng& rng)
    {
        const std::uint64_t size = fromOctaves(rng, kFileSize);
        const bool realBlock = rng.chance(kRealBlockPerMillion) && size > 0;
        std::string name;
        int fd;
        for (;;) {
            name = makeName(rng, false);
            fd = openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0)
                break;
            if (errno != EEXIST)
                return fail("create", name);
        }
        bool ok = size == 0 || ftruncate(fd, static_cast<off_t>(size)) == 0;
        if (ok && realBlock) {
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock));
            ok = pwrite(fd, m_block.data(), length, 0) == static_cast<ssize_t>(length);
        }
        close(fd);
        if (!ok)
            return fail("size", name);
        ++m_stats.files;
        m_stats.logicalBytes += size;
        m_stats.filesWithBlock += realBlock ? 1 : 0;
        m_stats.largestFile = std::max(m_stats.largestFile, size);
        m_stats.filesOver1GiB += size >= (std::uint64_t { 1 } << 30) ? 1 : 0;
        return true;
    }

    static bool fail(const char* what, const std::string& name)
    {
        std::fprintf(stderr, "gen_tree: %s \"%s\": %s\n", what, name.c_str(), std::strerror(errno));
        return false;
    }

    const std::vector<Folder>& m_folders;
    std::uint64_t m_seed;
    std::vector<std::uint32_t> m_childStart;
    std::vector<std::uint32_t> m_children;
    std::array<char, kBlock> m_block {};
    Stats m_stats;
};

// Creates DIR, or accepts it when it exists and is empty. Returns an open fd or -1.
int openEmptyTarget(const char* path)
{
    if (mkdir(path, 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "gen_tree: cannot create %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "gen_tree: cannot open %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    DIR* dir = fdopendir(dup(fd));
    bool empty = dir != nullptr;
    while (dir != nullptr) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    if (dir != nullptr)
        closedir(dir);
    if (!empty) {
        std::fprintf(stderr, "gen_tree: %s is not empty; refusing to write into it\n", path);
        close(fd);
        return -1;
    }
    return fd;
}

int usage()
{
    std::fprintf(stderr,
        "usage: gen_tree [--seed N] medium|large|wide DIR\n"
        "  medium: 100,000 files in 10,000 folders\n"
        "  large:  1,000,000 files in 100,000 folders\n"
        "  wide:   200,000 files in one folder\n"
        "DIR is created if missing and must be empty.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::uint64_t seedOverride = 0;
    bool haveSeed = false;
    if (args.size() >= 2 && args[0] == "--seed") {
        char* end = nullptr;
        seedOverride = std::strtoull(argv[2], &end, 0);
        if (end == argv[2] || *end != '\0')
            return usage();
        haveSeed = true;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2)
        return usage();
    const auto preset
        = std::find_if(kPresets.begin(), kPresets.end(), [&](const Preset& p) { return args[0] == p.name; });
    if (preset == kPresets.end())
        return usage();
    const std::uint64_t seed = haveSeed ? seedOverride : preset->seed;

    const std::string target(args[1]);
    const int root = openEmptyTarget(target.c_str());
    if (root < 0)
        return 1;

    const auto start = std::chrono::steady_clock::now();
    Rng rng(seed);
    std::vector<Folder> folders = growFolders(rng, preset->folders);
    spreadFiles(rng, folders, preset->files);

    Writer writer(folders, seed);
    const bool ok = writer.write(root, 0);
    close(root);
    if (!ok)
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const Stats& s = writer.stats();
    std::printf("tree %s (seed %#" PRIx64 ") in %s\n", preset->name, seed, target.c_str());
    std::printf("folders            %" PRIu64 " (root included)\n", s.folders);
    std::printf("files              %" PRIu64 "\n", s.files);
    std::printf("entries            %" PRIu64 " (files + folders below the root)\n", s.files + s.folders - 1);
    std::printf("max depth          %u\n", s.maxDepth);
    std::printf("most files/folder  %" PRIu64 "\n", s.mostFilesInFolder);
    std::printf("logical bytes      %" PRIu64 "\n", s.logicalBytes);
    std::printf("largest file       %" PRIu64 "\n", s.largestFile);
    std::printf("files >= 1 GiB     %" PRIu64 "\n", s.filesOver1GiB);
    std::printf("files with a block %" PRIu64 "\n", s.filesWithBlock);
    std::printf("elapsed            %.1f s\n", seconds);
    return 0;
}
