#include "AdminScanCLI.h"

#include "DiskScanner.h"
#include "ScanSerialization.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vaskoro::core
{

namespace
{

constexpr char kFlag[] = "--admin-scan";

std::string absolutePath(std::string path)
{
    if (!path.empty() && path.front() != '/') {
        std::string base;
        if (char* cwd = ::getcwd(nullptr, 0)) {
            base = cwd;
            std::free(cwd);
        }
        path = path.empty() ? base : childPath(base.empty() ? "/" : base, path);
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder part and the last component of a path, for working relative to the folder.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The elevated copy writes into a folder the user owns. Every file is created fresh next
// to its target (O_EXCL, never through a planted symbolic link) inside the folder opened
// once, and then renamed over the target, which replaces a link instead of following it.
class ExchangeFolder
{
public:
    explicit ExchangeFolder(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~ExchangeFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ExchangeFolder(const ExchangeFolder&) = delete;
    ExchangeFolder& operator=(const ExchangeFolder&) = delete;

    int fd() const { return m_fd; }

    // A new file readable by everyone, replacing any file of that name. -1 on failure.
    int createFresh(const std::string& name) const
    {
        if (m_fd < 0)
            return -1;
        ::unlinkat(m_fd, name.c_str(), 0);
        const int fd = ::openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::fchmod(fd, 0644); // whatever the umask: the user's side must read it
        return fd;
    }

    bool rename(const std::string& from, const std::string& to) const
    {
        return m_fd >= 0 && ::renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0;
    }

    void remove(const std::string& name) const
    {
        if (m_fd >= 0)
            ::unlinkat(m_fd, name.c_str(), 0);
    }

private:
    int m_fd;
};

// Replaces the progress file atomically with "COUNT BYTES"; failures are ignored.
void writeProgress(const std::string& progressPath, std::int64_t count, std::int64_t bytes)
{
    const auto [folder, name] = splitPath(progressPath);
    const ExchangeFolder exchange(folder);
    const std::string temporary = "." + name + ".tmp";
    const int fd = exchange.createFresh(temporary);
    if (fd < 0)
        return;
    const bool ok = writeAll(fd, std::to_string(count) + " " + std::to_string(bytes));
    ::close(fd);
    if (!ok || !exchange.rename(temporary, name))
        exchange.remove(temporary);
}

bool exists(const std::string& path)
{
    struct stat status {
    };
    return ::stat(path.c_str(), &status) == 0;
}

// Ticks at once and then every 0.25 s until stopped: progress out, cancel request in.
class Ticker
{
public:
    Ticker(DiskScanner& scanner, const AdminScanCLI::Arguments& arguments)
        : m_scanner(scanner)
        , m_arguments(arguments)
    {
        // The first tick runs before the walk starts, so a cancel file that already
        // exists always stops the scan.
        tick();
        m_thread = std::thread([this] { loop(); });
    }
    ~Ticker() { stop(); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void stop()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void loop()
    {
        auto next = std::chrono::steady_clock::now();
        std::unique_lock guard(m_mutex);
        while (!m_stopped) {
            next += std::chrono::milliseconds(AdminScanCLI::kTickMilliseconds);
            if (m_wake.wait_until(guard, next, [this] { return m_stopped; }))
                break;
            guard.unlock();
            tick();
            guard.lock();
        }
    }

    void tick()
    {
        writeProgress(m_arguments.progressPath, m_scanner.count(), m_scanner.bytes());
        if (exists(m_arguments.cancelPath))
            m_scanner.cancel();
    }

    DiskScanner& m_scanner;
    const AdminScanCLI::Arguments& m_arguments;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace

std::optional<AdminScanCLI::Arguments> AdminScanCLI::parse(const std::vector<std::string>& argv)
{
    const auto flag = std::find(argv.begin(), argv.end(), kFlag);
    if (flag == argv.end() || argv.end() - flag < 6)
        return std::nullopt;
    Arguments arguments;
    arguments.scanPath = absolutePath(flag[1]);
    arguments.resultPath = flag[2];
    arguments.progressPath = flag[3];
    arguments.cancelPath = flag[4];
    if (!flag[5].empty())
        arguments.displayName = flag[5];
    return arguments;
}

namespace
{

// The scan and the result file; the tree is handed out so the caller decides when it is freed.
AdminScanCLI::ExitCode scanAndWrite(
    const AdminScanCLI::Arguments& arguments, const AdminScanCLI::FolderHook& folderHook, NodePtr& root)
{
    using enum AdminScanCLI::ExitCode;
    DiskScanner scanner;
    if (folderHook)
        scanner.folderHook = [&scanner, &folderHook](const std::string& path) { folderHook(scanner, path); };

    {
        Ticker ticker(scanner, arguments);
        root = scanner.scanDir(arguments.scanPath, nullptr, 0, arguments.displayName);
        ticker.stop();
    }
    if (scanner.isCancelled())
        return cancelled;

    ScanTotals totals;
    totals.denied = scanner.deniedFolders();
    totals.deniedPermission = scanner.deniedPermission();
    totals.deniedProtected = scanner.deniedProtected();
    totals.count = scanner.count();
    totals.bytes = scanner.bytes();

    const auto [folder, name] = splitPath(arguments.resultPath);
    const ExchangeFolder exchange(folder);
    const std::string temporary = name + ".tmp";
    const int fd = exchange.createFresh(temporary);
    if (fd < 0)
        return failed;
    const bool complete = writeScanResult(fd, *root, totals);
    if (::close(fd) != 0 || !complete) {
        exchange.remove(temporary);
        return failed;
    }
    exchange.remove(name);
    return exchange.rename(temporary, name) ? written : failed;
}

} // namespace

AdminScanCLI::ExitCode AdminScanCLI::run(const Arguments& arguments, const FolderHook& folderHook)
{
    NodePtr root;
    return scanAndWrite(arguments, folderHook, root);
}

void AdminScanCLI::runIfRequested(int argc, char** argv)
{
    const auto arguments = parse(std::vector<std::string>(argv, argv + argc));
    if (!arguments)
        return;
    // Leaving through exit() skips freeing the tree, which would only cost time here.
    NodePtr root;
    std::exit(scanAndWrite(*arguments, {}, root));
}

} // namespace vaskoro::core
