// walk_probe: the least work a scanner of a folder tree must do, as a lower bound to time
// our scanner against.
//
//   walk_probe [-j THREADS] DIR
//
// Lists every folder with getdents64 and queries the status (fstatat relative to the open
// folder, no symlink following) of non-folder entries only; entries the stream reports as
// folders need no status call, symbolic links are skipped as our scanner skips them. Sums
// allocated bytes (st_blocks * 512), builds no tree and keeps no names beyond the folders
// still waiting to be listed. Prints the totals counted the way the scanner counts them:
// entries = files + folders below DIR, symbolic links excluded.
//
// Each thread walks depth-first, which keeps few parent folders open, and gives work away
// only to an idle thread. A folder is opened relative to its parent's descriptor, so no
// full path is ever resolved.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// An open folder, closed when the last subfolder waiting to be opened through it is gone.
struct OpenDir {
    explicit OpenDir(int descriptor)
        : fd(descriptor)
    {
    }
    ~OpenDir() { close(fd); }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;

    int fd;
};

struct Pending {
    std::shared_ptr<OpenDir> parent; // null for the root: name is then the path
    std::string name;
};

struct Totals {
    std::uint64_t entries = 0;
    std::uint64_t folders = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unreadable = 0;
    bool rootFailed = false;
};

// Folders waiting to be listed. Each thread works depth-first on its own stack and hands
// the oldest half of it (the folders nearest the root, the biggest subtrees) to the shared
// stack only when another thread is idle, so the lock is taken rarely.
class WorkPool
{
public:
    explicit WorkPool(unsigned threads)
        : m_threads(threads)
    {
    }

    bool someoneIdle() const { return m_idle.load(std::memory_order_relaxed) > 0; }

    void share(std::vector<Pending>& local)
    {
        const std::size_t half = local.size() / 2;
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < half; ++i)
                m_shared.push_back(std::move(local[i]));
        }
        local.erase(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(half));
        m_ready.notify_all();
    }

    // Called with an empty local stack: waits for shared work; false once every thread is idle
    // with nothing left.
    bool take(std::vector<Pending>& local)
    {
        std::unique_lock lock(m_mutex);
        ++m_idle;
        if (m_idle == m_threads && m_shared.empty()) {
            m_finished = true;
            m_ready.notify_all();
            return false;
        }
        m_ready.wait(lock, [this] { return !m_shared.empty() || m_finished; });
        if (m_finished)
            return false;
        --m_idle;
        local.push_back(std::move(m_shared.back()));
        m_shared.pop_back();
        return true;
    }

    void seed(Pending root) { m_shared.push_back(std::move(root)); }

private:
    const unsigned m_threads;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<Pending> m_shared;
    std::atomic<unsigned> m_idle { 0 };
    bool m_finished = false;
};

constexpr std::size_t kBufferSize = 64 * 1024;

// Lists one folder: counts its entries, sizes its files, collects its subfolders.
void listFolder(const Pending& item, Totals& totals, std::vector<Pending>& subfolders, char* buffer)
{
    // The root may be given through a symbolic link; folders below it never are.
    const int fd = item.parent
        ? openat(item.parent->fd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
        : open(item.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (!item.parent) {
            std::fprintf(stderr, "walk_probe: cannot open %s: %s\n", item.name.c_str(), std::strerror(errno));
            totals.rootFailed = true;
        }
        ++totals.unreadable;
        return;
    }
    auto dir = std::make_shared<OpenDir>(fd);
    for (;;) {
        const ssize_t got = getdents64(fd, buffer, kBufferSize);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (entry->d_type == DT_LNK)
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (!isFolder) {
                struct stat st;
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
                    continue;
                isFolder = S_ISDIR(st.st_mode);
                if (!isFolder)
                    totals.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
            }
            ++totals.entries;
            if (isFolder) {
                ++totals.folders;
                subfolders.push_back({ dir, name });
            }
        }
    }
}

void worker(WorkPool& pool, Totals& totals)
{
    std::vector<char> buffer(kBufferSize);
    std::vector<Pending> local;
    std::vector<Pending> subfolders;
    while (pool.take(local)) {
        while (!local.empty()) {
            Pending item = std::move(local.back());
            local.pop_back();
            listFolder(item, totals, subfolders, buffer.data());
            item = {};
            // Reversed so that the first-listed subfolder is listed first.
            std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(local));
            subfolders.clear();
            if (local.size() > 1 && pool.someoneIdle())
                pool.share(local);
        }
    }
}

int usage()
{
    std::fprintf(stderr, "usage: walk_probe [-j THREADS] DIR   (THREADS defaults to 2)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    unsigned threads = 2;
    if (args.size() == 3 && args[0] == "-j") {
        threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        if (threads == 0)
            return usage();
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1)
        return usage();

    // Deep and wide trees keep many parent folders open at once.
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    WorkPool pool(threads);
    pool.seed({ nullptr, std::string(args[0]) });
    std::vector<Totals> perThread(threads);
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(worker, std::ref(pool), std::ref(perThread[i]));
    worker(pool, perThread[0]);
    for (auto& t : helpers)
        t.join();

    Totals sum;
    for (const auto& t : perThread) {
        sum.entries += t.entries;
        sum.folders += t.folders;
        sum.bytes += t.bytes;
        sum.unreadable += t.unreadable;
        sum.rootFailed = sum.rootFailed || t.rootFailed;
    }
    if (sum.rootFailed)
        return 1;
    std::printf("entries %" PRIu64 "\nfolders %" PRIu64 "\nbytes %" PRIu64 "\nunreadable %" PRIu64 "\n", sum.entries,
        sum.folders, sum.bytes, sum.unreadable);
    return 0;
}
