/*
 * Builds the start page's volume list from /proc/self/mountinfo. It parses each mount, keeps the
 * ones a user would scan, one per storage device, reads each capacity within a time limit and adds
 * the user's home folder as a row of its own. Sysfs, udev label links and the password database
 * supply removability, labels and the user's name, all reached through VolumeSources so each can
 * be replaced. CapacityReader runs reads on detached threads and shares still-running reads
 * between calls, so a hung mount delays a listing by at most its limit. Rows are sorted with the
 * root first, then home, then by name.
 */
#include "VolumeInfo.h"

#include "core/DiskScanner.h"
#include "core/SizeMath.h"
#include "l10n/Formatters.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vaskoro::model
{

using core::multiplySizes;
using core::subtractSizes;

namespace
{

// Empty parts are kept: "a,,b" gives three parts, and empty text gives one empty part, so callers
// check sizes and contents.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Only whole comma-separated options match: "ro" matches "rw,ro" but not "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view option)
{
    const auto parts = split(options, ',');
    return std::find(parts.begin(), parts.end(), option) != parts.end();
}

// Example: key "subvol" in "rw,subvol=/home" yields "/home" after mountinfo field decoding. A bare
// "subvol" with no value does not match.
std::optional<std::string> optionValue(std::string_view options, std::string_view key)
{
    for (const auto part : split(options, ',')) {
        if (part.size() > key.size() && part.starts_with(key) && part[key.size()] == '=')
            return core::DiskScanner::decodeMountInfoField(part.substr(key.size() + 1));
    }
    return std::nullopt;
}

// At most nine digits, so the value cannot overflow unsigned. Empty text, signs and spaces give
// nothing.
std::optional<unsigned> parseNumber(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// `path` is `folder` or lies below it.
bool isUnder(std::string_view path, std::string_view folder)
{
    // Every absolute path lies under the root.
    if (folder == "/")
        return path.starts_with('/');
    // A prefix test alone would put "/mediafoo" under "/media", so the next character must be a
    // slash or the end.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string lastComponent(std::string_view path)
{
    // Trailing slashes are dropped first, so "/mnt/usb/" gives "usb", and the root alone gives
    // "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Kernel views, memory-backed and system-internal file systems: nothing a user scans as a drive.
bool isSystemFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 31> types {
        "autofs",
        "binfmt_misc",
        "bpf",
        "cgroup",
        "cgroup2",
        "configfs",
        "debugfs",
        "devpts",
        "devtmpfs",
        "efivarfs",
        "fuse.gvfsd-fuse",
        "fuse.lxcfs",
        "fuse.portal",
        "fuse.snapfuse",
        "fusectl",
        "hugetlbfs",
        "mqueue",
        "nfsd",
        "nsfs",
        "overlay",
        "proc",
        "pstore",
        "ramfs",
        "rootfs",
        "rpc_pipefs",
        "securityfs",
        "selinuxfs",
        "squashfs",
        "sysfs",
        "tmpfs",
        "tracefs",
    };
    // The names are compared with the type exactly as mountinfo reports it, so FUSE entries
    // include their subtype.
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool isSystemPath(std::string_view mountPoint)
{
    static constexpr std::array<std::string_view, 6> folders { "/proc", "/sys", "/dev", "/boot", "/efi", "/snap" };
    if (std::any_of(folders.begin(), folders.end(), [&](auto folder) { return isUnder(mountPoint, folder); }))
        return true;
    // Everything under /run counts as a system path except /run/media.
    return isUnder(mountPoint, "/run") && !isUnder(mountPoint, "/run/media");
}

// Mounts a file manager would not show: dot-named mount points (an AppImage under /tmp/.mount_…).
bool isHiddenName(std::string_view mountPoint)
{
    const auto name = lastComponent(mountPoint);
    // Example: "/tmp/.mount_abc" is hidden, while "/" and "/mnt/data" are not.
    return name.size() > 1 && name[0] == '.';
}

// A bind mount of a subfolder shows part of a file system that is listed, or not worth listing,
// by its own mount. A btrfs subvolume mounted as such is a whole file system view, not a bind.
bool isSubfolderMount(const MountEntry& mount)
{
    if (mount.root == "/")
        return false;
    if (mount.fsType == "btrfs") {
        const auto subvolume = optionValue(mount.superOptions, "subvol");
        // A btrfs mount whose root equals its subvol option is a whole subvolume and stays listed.
        // For example, root "/@home" with subvol=/@home/ is listed, because the trailing slash is
        // trimmed before comparing.
        return !subvolume || withoutTrailingSlash(*subvolume) != mount.root;
    }
    return true;
}

// Mounts that share this key show the same storage: a device, or a ZFS pool whose datasets
// all draw from one pool of space.
std::string storageKey(const MountEntry& mount)
{
    if (mount.fsType == "zfs")
        return "zfs:" + mount.source.substr(0, mount.source.find('/'));
    // Other file systems are keyed by the mountinfo device number, such as "8:2".
    return std::to_string(mount.major) + ":" + std::to_string(mount.minor);
}

std::optional<std::string> resolvedPath(const std::string& path)
{
    // realpath allocates with malloc when given no buffer, hence the free below.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    // Sorted, so the first match among several entries is always the same one.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    return line;
}

// The device number of a block device node.
std::optional<dev_t> blockDevice(const std::string& path)
{
    struct stat status {
    };
    // Only absolute paths to block devices count. st_rdev is the device the node stands for, not
    // the one it lives on.
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode))
        return std::nullopt;
    return status.st_rdev;
}

// The device a mount reads from: mountinfo's number, or the source's for file systems that
// report an anonymous one (btrfs).
std::optional<dev_t> mountDevice(const MountEntry& mount)
{
    // A major number of 0 marks an anonymous device, so the source node gives the real one
    // instead.
    if (mount.major != 0)
        return makedev(mount.major, mount.minor);
    return blockDevice(mount.source);
}

// Whether a device's sysfs folder passes through a USB controller.
bool isOnUsb(std::string_view devicePath)
{
    // Only the part from /devices/ on is searched.
    const auto devices = devicePath.find("/devices/");
    if (devices == std::string_view::npos)
        return false;
    for (const auto part : split(devicePath.substr(devices), '/')) {
        // Components such as "usb1" name USB buses. "usbmisc" does not match, because the fourth
        // character must be a digit.
        if (part.size() > 3 && part.starts_with("usb") && part[3] >= '0' && part[3] <= '9')
            return true;
    }
    return false;
}

// Follows stacked devices down through their slaves folders, at most eight levels deep. The answer
// is true when any underlying device is removable, false when at least one said no and none said
// yes, and unknown when none answered.
std::optional<bool> removableAt(const std::string& deviceDir, int depth)
{
    if (depth > 8)
        return std::nullopt;
    const auto below = folderEntries(deviceDir + "/slaves");
    if (!below.empty()) {
        std::optional<bool> answer;
        for (const auto& name : below) {
            const auto resolved = resolvedPath(deviceDir + "/slaves/" + name);
            const auto removable = resolved ? removableAt(*resolved, depth + 1) : std::nullopt;
            if (removable == true)
                return true;
            if (removable)
                answer = false;
        }
        return answer;
    }
    std::string disk = deviceDir;
    struct stat status {
    };
    // A partition's removable flag sits on its parent disk, one folder up in sysfs.
    if (::stat((deviceDir + "/partition").c_str(), &status) == 0)
        disk = deviceDir.substr(0, deviceDir.rfind('/'));
    if (isOnUsb(disk))
        return true;
    const auto flag = firstLine(disk + "/removable");
    if (flag == "1")
        return true;
    if (flag == "0")
        return false;
    // Any other content, or a missing file, leaves the answer unknown.
    return std::nullopt;
}

std::optional<UserAccount> currentPasswordEntry()
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // Starts with the size the system suggests, or 16 KiB, and doubles on ERANGE up to 1 MiB.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16'384);
    passwd entry {};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
        && buffer.size() < (std::size_t { 1 } << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found)
        return std::nullopt;
    // Null fields become empty strings, and the full name is cut from the GECOS field.
    return UserAccount { entry.pw_dir ? entry.pw_dir : "", fullNameFromGecos(entry.pw_gecos ? entry.pw_gecos : ""),
        entry.pw_name ? entry.pw_name : "" };
}

UserAccount currentEnvironmentAccount()
{
    auto shortName = qEnvironmentVariable("USER");
    // LOGNAME stands in when USER is unset or empty.
    if (shortName.isEmpty())
        shortName = qEnvironmentVariable("LOGNAME");
    // Qt's home path and the name are turned back into file-system bytes with encodeName.
    return { QFile::encodeName(QDir::homePath()).toStdString(), {}, QFile::encodeName(shortName).toStdString() };
}

std::string readMountInfo()
{
    // This is the mount table as this process sees it. An unreadable file gives empty text and so
    // no mounts.
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
        return {};
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Name order: code points of the composed form; UTF-8 bytes compare in code point order.
std::string nameSortKey(const std::string& name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    // Names that are not valid UTF-8 sort by their raw bytes.
    if (decoder.hasError())
        return name;
    // NFC makes a decomposed accented letter sort the same as its composed form.
    return text.normalized(QString::NormalizationForm_C).toUtf8().toStdString();
}

std::string formatSize(std::int64_t bytes)
{
    return l10n::formatBytes(bytes);
}

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    for (const auto line : split(text, '\n')) {
        // id parent major:minor root mount-point options [optional fields…] - type source super-options
        const auto fields = split(line, ' ');
        // The "-" separator is searched from the seventh field on, since the optional fields
        // before it vary in number. Example: "24 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2
        // rw" has one optional field.
        const auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
        // A line with fewer than six fields, or fewer than three from the separator on, is
        // skipped, and this also drops the empty last line.
        if (fields.size() < 6 || std::distance(separator, fields.end()) < 3)
            continue;
        const auto numbers = split(fields[2], ':');
        const auto major = numbers.size() == 2 ? parseNumber(numbers[0]) : std::nullopt;
        const auto minor = numbers.size() == 2 ? parseNumber(numbers[1]) : std::nullopt;
        // Mount points must be absolute, and an unparsable device number skips the line.
        if (!major || !minor || fields[3].empty() || fields[4].empty() || fields[4][0] != '/')
            continue;
        MountEntry mount;
        mount.major = *major;
        mount.minor = *minor;
        mount.root = core::DiskScanner::decodeMountInfoField(fields[3]);
        mount.mountPoint = core::DiskScanner::decodeMountInfoField(fields[4]);
        mount.fsType = core::DiskScanner::decodeMountInfoField(separator[1]);
        mount.source = core::DiskScanner::decodeMountInfoField(separator[2]);
        if (std::distance(separator, fields.end()) > 3)
            mount.superOptions = std::string(separator[3]);
        // A mount is read-only either on its own or for the whole file system.
        mount.readOnly = hasOption(fields[5], "ro") || hasOption(mount.superOptions, "ro");
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

bool isNetworkFileSystem(std::string_view fsType)
{
    static constexpr std::array<std::string_view, 29> types {
        "9p",
        "afs",
        "beegfs",
        "ceph",
        "cifs",
        "coda",
        "davfs",
        "fuse.ceph",
        "fuse.curlftpfs",
        "fuse.gcsfuse",
        "fuse.glusterfs",
        "fuse.rclone",
        "fuse.s3fs",
        "fuse.sshfs",
        "glusterfs",
        "gpfs",
        "lustre",
        "ncp",
        "ncpfs",
        "nfs",
        "nfs4",
        "ocfs2",
        "orangefs",
        "pvfs2",
        "s3fs",
        "smb3",
        "smbfs",
        "sshfs",
        "webdav",
    };
    return std::find(types.begin(), types.end(), fsType) != types.end();
}

bool isNetworkMount(const MountEntry& mount)
{
    if (isNetworkFileSystem(mount.fsType))
        return true;
    return (mount.fsType == "fuse" || mount.fsType.starts_with("fuse."))
        && mount.source.find("://") != std::string::npos;
}

std::vector<MountEntry> listedMounts(const std::vector<MountEntry>& mounts)
{
    std::vector<bool> candidate(mounts.size(), false);
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const auto& mount = mounts[i];
        // A mount with a later entry on the same mount point is skipped, so only the last entry
        // for each point is considered.
        const bool covered = std::any_of(mounts.begin() + static_cast<std::ptrdiff_t>(i) + 1, mounts.end(),
            [&](const MountEntry& later) { return later.mountPoint == mount.mountPoint; });
        if (covered)
            continue;
        // The startup volume is listed whatever it is made of (overlay in a container, tmpfs in a live system).
        if (mount.mountPoint == "/") {
            candidate[i] = true;
            continue;
        }
        const bool network = isNetworkMount(mount);
        // The subfolder test applies only to local mounts.
        candidate[i] = !isSystemFileSystem(mount.fsType) && !isSystemPath(mount.mountPoint)
            && !isHiddenName(mount.mountPoint) && (network || !isSubfolderMount(mount));
    }

    // One row per storage: the root's, then the first mount of each other device. Network
    // mounts are exempt: two shares of one server may report the same device.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        // The root's storage is claimed first, so another mount of the root device is never
        // listed, even when it comes earlier.
        if (candidate[i] && mounts[i].mountPoint == "/")
            seen.insert(storageKey(mounts[i]));
    }
    std::vector<MountEntry> listed;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (!candidate[i])
            continue;
        const auto& mount = mounts[i];
        // A key already taken makes insert fail and skips the mount. For example, one device
        // mounted at /mnt/a and then /mnt/b lists only /mnt/a.
        if (mount.mountPoint != "/" && !isNetworkMount(mount) && !seen.insert(storageKey(mount)).second)
            continue;
        listed.push_back(mount);
    }
    return listed;
}

const MountEntry* mountContaining(const std::vector<MountEntry>& mounts, std::string_view path)
{
    const MountEntry* best = nullptr;
    for (const auto& mount : mounts) {
        // The longest matching mount point wins. The >= picks the later of equal points, matching
        // the visible mount.
        if (isUnder(path, mount.mountPoint) && (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    }
    return best;
}

// Link names write some characters as \xHH. For example, "My\x20Disk" becomes "My Disk". An
// incomplete or non-hex escape is kept as written.
std::string decodeUdevEscapes(std::string_view name)
{
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The check i + 3 < size ensures both hex digits exist before they are read.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = hexValue(name[i + 2]);
            const int low = hexValue(name[i + 3]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::optional<std::string> diskLabel(const MountEntry& mount, const std::string& byLabelDir)
{
    const auto device = mountDevice(mount);
    const auto source = mount.source.starts_with('/') ? resolvedPath(mount.source) : std::nullopt;
    if (!device && !source)
        return std::nullopt;
    for (const auto& name : folderEntries(byLabelDir)) {
        const auto link = byLabelDir + "/" + name;
        const auto linked = blockDevice(link);
        // A block-device link matches by device number. Any other link matches by its resolved
        // path, which covers sources known only by path.
        if ((device && linked == device) || (!linked && source && resolvedPath(link) == source))
            return decodeUdevEscapes(name);
    }
    return std::nullopt;
}

std::optional<bool> removableInSysfs(const std::string& sysRoot, unsigned major, unsigned minor)
{
    // /sys/dev/block/MAJ:MIN is a link that is resolved to the device's real sysfs folder, where
    // its slaves and partition entries sit.
    const auto device = resolvedPath(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    if (!device)
        return std::nullopt;
    return removableAt(*device, 0);
}

std::string fullNameFromGecos(std::string_view gecos)
{
    // Only the first comma-separated field holds the full name, with spaces and tabs trimmed at
    // both ends. For example, " A B ,room 1" gives "A B".
    auto name = gecos.substr(0, gecos.find(','));
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return std::string(name);
}

VolumeCapacity capacityFromBlocks(std::uint64_t blocks, std::uint64_t availableBlocks, std::uint64_t fragmentSize)
{
    const auto clamp = [](std::uint64_t value) {
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Counts above the int64 range are capped before multiplySizes combines them.
        return static_cast<std::int64_t>(value > max ? max : value);
    };
    // Example: 1,000 blocks of 4,096 bytes give a total of 4,096,000 bytes. No important-usage
    // figure is set here.
    return { multiplySizes(clamp(blocks), clamp(fragmentSize)),
        multiplySizes(clamp(availableBlocks), clamp(fragmentSize)), std::nullopt };
}

// ---- CapacityReader ----

struct CapacityReader::Probe {
    std::mutex mutex;
    std::condition_variable finished;
    // done is set once the read returns or cannot be started. overran is set once any wait on the
    // probe timed out.
    bool done = false;
    bool overran = false;
    // Stays empty when the read failed or threw.
    std::optional<VolumeCapacity> capacity;
};

// Outlives the reader: a stuck read's thread holds it until the file system answers.
struct CapacityReader::Shared {
    explicit Shared(Read function)
        : read(std::move(function))
    {
    }
    // Called from detached threads, so it is fixed for the object's whole life.
    const Read read;
    std::mutex mutex;
    // Reads still in flight, by path. A later request for the same path joins the running read
    // instead of starting a second one.
    std::map<std::string, std::shared_ptr<Probe>> running;
};

CapacityReader::CapacityReader(Read read, std::chrono::milliseconds networkLimit, std::chrono::milliseconds localLimit)
    : m_shared(std::make_shared<Shared>(std::move(read)))
    , m_networkLimit(networkLimit)
    , m_localLimit(localLimit)
{
}

// Joins a read already in flight for the path and reports this through reused, or else starts a
// detached thread for a new read.
std::shared_ptr<CapacityReader::Probe> CapacityReader::startProbe(const std::string& path, bool& reused)
{
    std::lock_guard guard(m_shared->mutex);
    auto& slot = m_shared->running[path];
    reused = slot != nullptr;
    if (slot)
        return slot;
    auto probe = std::make_shared<Probe>();
    slot = probe;
    try {
        // The thread holds both the shared state and the probe, so neither is destroyed while a
        // read is stuck.
        std::thread([shared = m_shared, probe, path] {
            std::optional<VolumeCapacity> capacity;
            try {
                capacity = shared->read(path);
            } catch (...) {
                // A read that throws is a read that failed.
            }
            {
                std::lock_guard probeGuard(probe->mutex);
                probe->capacity = capacity;
                probe->done = true;
            }
            // Notified after the probe lock is released, so waiters can take the lock at once.
            probe->finished.notify_all();
            std::lock_guard sharedGuard(shared->mutex);
            const auto found = shared->running.find(path);
            // Only this probe's own entry is removed, so a newer probe under the same path stays.
            if (found != shared->running.end() && found->second == probe)
                shared->running.erase(found);
        }).detach();
    } catch (const std::system_error&) {
        // Thread creation can throw system_error. The slot is freed so that a later call tries
        // again.
        m_shared->running.erase(path);
        probe->done = true; // no thread: counts as a failed read
    }
    return probe;
}

std::vector<CapacityReader::Result> CapacityReader::readAll(const std::vector<Request>& requests)
{
    // All deadlines count from one start, so the reads run in parallel and the total wait is about
    // the longest limit rather than the sum of them.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Probe>> probes;
    std::vector<bool> reused(requests.size(), false);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        bool wasRunning = false;
        probes.push_back(startProbe(requests[i].path, wasRunning));
        reused[i] = wasRunning;
    }
    std::vector<Result> results(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        auto& probe = *probes[i];
        std::unique_lock guard(probe.mutex);
        // A read that already overran an earlier wait is not waited for again.
        const auto deadline
            = reused[i] && probe.overran ? start : start + (requests[i].network ? m_networkLimit : m_localLimit);
        if (probe.finished.wait_until(guard, deadline, [&] { return probe.done; })) {
            results[i].capacity = probe.capacity;
        } else {
            probe.overran = true;
            results[i].timedOut = true;
        }
    }
    return results;
}

std::optional<VolumeCapacity> CapacityReader::statvfsCapacity(const std::string& path)
{
    struct statvfs status {
    };
    if (::statvfs(path.c_str(), &status) != 0)
        return std::nullopt;
    // f_frsize is the unit of the block counts, and f_bsize stands in when it is 0. f_bavail
    // counts the blocks free to unprivileged users.
    return capacityFromBlocks(status.f_blocks, status.f_bavail, status.f_frsize ? status.f_frsize : status.f_bsize);
}

// ---- VolumeSources ----

VolumeSources VolumeSources::system()
{
    // One reader serves the whole process, so reads still hanging from an earlier listing are
    // shared by later ones.
    static const auto reader = std::make_shared<CapacityReader>(
        &CapacityReader::statvfsCapacity, CapacityReader::kNetworkLimit, CapacityReader::kLocalLimit);
    VolumeSources sources;
    sources.mountInfo = readMountInfo;
    sources.capacity = reader;
    sources.isRemovable = [](const MountEntry& mount) -> std::optional<bool> {
        const auto device = mountDevice(mount);
        if (!device)
            return std::nullopt;
        return removableInSysfs("/sys", ::major(*device), ::minor(*device));
    };
    sources.label = [](const MountEntry& mount) { return diskLabel(mount, "/dev/disk/by-label"); };
    sources.passwordEntry = currentPasswordEntry;
    sources.environmentAccount = currentEnvironmentAccount;
    return sources;
}

// ---- VolumeInfo ----

namespace
{

struct HomeUser {
    std::string folder;
    std::string name;
};

HomeUser homeUser(const VolumeSources& sources)
{
    // The home folder comes from the password entry when it is absolute, otherwise from the
    // environment. The name prefers the entry's full name, then its login name, then the
    // environment's user, then the folder's last component.
    const auto entry = sources.passwordEntry ? sources.passwordEntry() : std::nullopt;
    std::optional<UserAccount> environment;
    // The environment is read lazily and at most once.
    const auto fromEnvironment = [&]() -> const UserAccount& {
        if (!environment)
            environment = sources.environmentAccount ? sources.environmentAccount() : UserAccount {};
        return *environment;
    };
    HomeUser user;
    user.folder = entry && entry->home.starts_with('/') ? entry->home : fromEnvironment().home;
    user.folder = withoutTrailingSlash(user.folder);
    if (entry && !entry->fullName.empty())
        user.name = entry->fullName;
    else if (entry && !entry->shortName.empty())
        user.name = entry->shortName;
    else if (!fromEnvironment().shortName.empty())
        user.name = fromEnvironment().shortName;
    else
        user.name = lastComponent(user.folder);
    return user;
}

bool isInternalMount(const VolumeSources& sources, const MountEntry* mount)
{
    // With no known mount, the folder counts as internal.
    if (!mount)
        return true;
    if (isNetworkMount(*mount))
        return false;
    const auto removable = sources.isRemovable ? sources.isRemovable(*mount) : std::nullopt;
    // Unknown removability counts as internal.
    return !removable.value_or(false);
}

} // namespace

std::vector<VolumeInfo> VolumeInfo::loadAll()
{
    return loadAll(VolumeSources::system());
}

std::vector<VolumeInfo> VolumeInfo::loadAll(const VolumeSources& sources)
{
    // Without a mountinfo source no mount is listed, but the home row can still appear.
    const auto mounts = parseMountInfo(sources.mountInfo ? sources.mountInfo() : std::string());
    const auto listed = listedMounts(mounts);
    const auto user = homeUser(sources);
    // The mount holding home decides whether its capacity read gets the network limit.
    const MountEntry* homeMount = user.folder.empty() ? nullptr : mountContaining(mounts, user.folder);

    std::vector<CapacityReader::Request> requests;
    for (const auto& mount : listed)
        requests.push_back({ mount.mountPoint, isNetworkMount(mount) });
    // The home request goes last, which the home row below relies on through results.back().
    if (!user.folder.empty())
        requests.push_back({ user.folder, homeMount && isNetworkMount(*homeMount) });
    auto results
        = sources.capacity ? sources.capacity->readAll(requests) : std::vector<CapacityReader::Result>(requests.size());

    std::vector<VolumeInfo> volumes;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& mount = listed[i];
        const auto& result = results[i];
        // Volumes with no capacity, or a total under one byte, are left out. Timed-out volumes
        // stay.
        if (!result.timedOut && (!result.capacity || result.capacity->total < 1))
            continue;
        VolumeInfo volume;
        volume.url = mount.mountPoint;
        const bool network = isNetworkMount(mount);
        // Network mounts skip the label search, and an empty label falls back to the mount point's
        // last component.
        auto label = network || !sources.label ? std::nullopt : sources.label(mount);
        volume.name = label && !label->empty() ? std::move(*label) : lastComponent(mount.mountPoint);
        volume.isRoot = mount.mountPoint == "/";
        volume.isReadOnly = mount.readOnly;
        volume.isInternal = isInternalMount(sources, &mount);
        volume.isLocal = !network;
        if (result.timedOut) {
            // Listed without numbers so that the user sees the drive is there but not answering.
            volume.isUnavailable = true;
        } else {
            const auto& capacity = *result.capacity;
            volume.total = capacity.total;
            volume.available = capacity.available;
            volume.purgeable = std::max<std::int64_t>(
                0, subtractSizes(capacity.availableForImportantUsage.value_or(0), capacity.available));
        }
        volumes.push_back(std::move(volume));
    }

    if (!user.folder.empty()) {
        const auto& result = results.back();
        if (result.timedOut || (result.capacity && result.capacity->total >= 1)) {
            VolumeInfo home;
            home.url = user.folder;
            home.name = user.name;
            home.isInternal = isInternalMount(sources, homeMount);
            home.isUser = true;
            home.isUnavailable = result.timedOut;
            if (!result.timedOut) {
                home.total = result.capacity->total;
                home.available = result.capacity->available;
            }
            volumes.push_back(std::move(home));
        }
    }

    sortVolumes(volumes);
    return volumes;
}

std::string VolumeInfo::homeFolder()
{
    return homeFolder(VolumeSources::system());
}

std::string VolumeInfo::homeFolder(const VolumeSources& sources)
{
    return homeUser(sources).folder;
}

std::string VolumeInfo::subtitle() const
{
    if (isFolder)
        return l10n::L10n::translate("Ordner");
    std::string_view kind;
    if (isUser)
        kind = "Anwender-Laufwerk";
    else if (isRoot)
        kind = "Startlaufwerk";
    else if (isLocal)
        kind = isInternal ? "Internes Laufwerk" : "Externes Laufwerk";
    else
        kind = "Netzlaufwerk";
    auto text = formatSize(total) + " · " + l10n::L10n::translate(kind);
    // Home rows never get the read-only mark.
    if (isReadOnly && !isUser)
        text += " · " + l10n::L10n::translate("schreibgeschützt");
    return text;
}

std::string VolumeInfo::finderStyleInfo() const
{
    // Used space never goes below zero.
    const auto used = std::max<std::int64_t>(0, subtractSizes(total, available));
    return l10n::L10n::format(
        "Kapazität: %@\nVerfügbar: %@\nBelegt: %@", { formatSize(total), formatSize(available), formatSize(used) });
}

void sortVolumes(std::vector<VolumeInfo>& volumes)
{
    std::vector<std::string> keys;
    keys.reserve(volumes.size());
    for (const auto& volume : volumes)
        keys.push_back(nameSortKey(volume.name));
    std::vector<std::size_t> order(volumes.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    // Indices are sorted instead of the volumes, so the precomputed keys stay aligned. The sort is
    // stable, so equal names keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The root comes first, then the home row, then the rest by normalized name bytes.
        if (volumes[a].isRoot != volumes[b].isRoot)
            return volumes[a].isRoot;
        if (volumes[a].isUser != volumes[b].isUser)
            return volumes[a].isUser;
        return keys[a] < keys[b];
    });
    std::vector<VolumeInfo> sorted;
    sorted.reserve(volumes.size());
    for (const auto index : order)
        sorted.push_back(std::move(volumes[index]));
    volumes = std::move(sorted);
}

} // namespace vaskoro::model
