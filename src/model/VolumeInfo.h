#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaskoro::model
{

// One line of /proc/self/mountinfo. Paths are bytes with the kernel's octal escapes decoded.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root; // the part of the file system mounted here; "/" for all of it
    std::string mountPoint;
    std::string fsType;
    std::string source; // "/dev/sdb1", "server:/export", "tmpfs", …
    std::string superOptions;
    bool readOnly = false; // "ro" in the mount's or the file system's options

    bool operator==(const MountEntry&) const = default;
};

// The entries of mountinfo text in mount order; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// File system types whose data lives on another machine (nfs, cifs, sshfs, …).
bool isNetworkFileSystem(std::string_view fsType);
// A network file system type, or a FUSE mount of a URL (davfs2 mounts "https://…" as plain "fuse").
bool isNetworkMount(const MountEntry& mount);

// The mounts a user would call drives, in mount order: pseudo and system file systems, mounts
// below /proc, /sys, /dev, /run (except /run/media), /boot, /efi and /snap, mount points whose
// name starts with a dot, bind mounts of a subfolder, mounts covered by a later mount on the same
// point and second mounts of a file system already listed ("/" wins) are left out.
std::vector<MountEntry> listedMounts(const std::vector<MountEntry>& mounts);

// The mount that `path` lies on: the longest mount point containing it, the later one on a tie.
const MountEntry* mountContaining(const std::vector<MountEntry>& mounts, std::string_view path);

// "\x20"-style escapes of /dev/disk/by-* link names decoded to bytes.
std::string decodeUdevEscapes(std::string_view name);

// The label of the device mounted by `mount`, from the links in `byLabelDir`
// (normally /dev/disk/by-label): matched by device number, else by the resolved source path.
std::optional<std::string> diskLabel(const MountEntry& mount, const std::string& byLabelDir);

// Whether the block device major:minor is removable, per the sysfs tree at `sysRoot` (normally
// /sys): a partition answers for its disk, a mapped device (LUKS, LVM) for the disks below it.
// A disk on a USB bus counts as removable even when it does not say so (USB hard drives).
// None when sysfs does not know the device.
std::optional<bool> removableInSysfs(const std::string& sysRoot, unsigned major, unsigned minor);

// The full name of a password-database GECOS field: the text before the first comma, trimmed.
std::string fullNameFromGecos(std::string_view gecos);

struct VolumeCapacity {
    std::int64_t total = 0;
    std::int64_t available = 0;
    // Free space counting what the system would reclaim on demand; Linux has none to report.
    std::optional<std::int64_t> availableForImportantUsage;
};

// Capacity from statvfs block counts; products beyond 64 bits saturate instead of wrapping.
VolumeCapacity capacityFromBlocks(std::uint64_t blocks, std::uint64_t availableBlocks, std::uint64_t fragmentSize);

// Reads volume capacities on detached threads so that a file system that never answers (a dead
// network server, a stuck FUSE daemon) costs the caller a bounded wait instead of a frozen window.
// All reads of a batch run at once, so several dead mounts cost one wait. A read that overran
// its wait is not started again while it is still stuck; later batches report it timed out at once.
class CapacityReader
{
public:
    using Read = std::function<std::optional<VolumeCapacity>(const std::string& path)>;

    struct Request {
        std::string path;
        bool network = false;
    };
    struct Result {
        std::optional<VolumeCapacity> capacity; // none: the read failed or timed out
        bool timedOut = false;
    };

    CapacityReader(Read read, std::chrono::milliseconds networkLimit, std::chrono::milliseconds localLimit);

    std::vector<Result> readAll(const std::vector<Request>& requests);

    // statvfs of the path.
    static std::optional<VolumeCapacity> statvfsCapacity(const std::string& path);

    static constexpr std::chrono::milliseconds kNetworkLimit { 1500 };
    // Kernel file systems answer at once; this only bounds a stuck FUSE daemon or a failing disk.
    static constexpr std::chrono::milliseconds kLocalLimit { 3000 };

private:
    struct Probe;
    struct Shared;
    std::shared_ptr<Probe> startProbe(const std::string& path, bool& reused);

    std::shared_ptr<Shared> m_shared;
    std::chrono::milliseconds m_networkLimit;
    std::chrono::milliseconds m_localLimit;
};

struct UserAccount {
    std::string home;
    std::string fullName;
    std::string shortName;
};

// What volume discovery reads from the system. Tests replace any of it.
struct VolumeSources {
    // The text of /proc/self/mountinfo.
    std::function<std::string()> mountInfo;
    std::shared_ptr<CapacityReader> capacity;
    // None when unknown; only asked for local mounts.
    std::function<std::optional<bool>(const MountEntry&)> isRemovable;
    std::function<std::optional<std::string>(const MountEntry&)> label;
    // The current user's password-database entry.
    std::function<std::optional<UserAccount>()> passwordEntry;
    // Home folder and login name from the environment, for a user without a usable entry.
    std::function<UserAccount()> environmentAccount;

    // The real system; all copies share one capacity reader.
    static VolumeSources system();
};

// One drive or folder of the start page, identified by `url`.
struct VolumeInfo {
    // Mount point of the volume, or the folder: an absolute path in bytes, no trailing slash
    // except for "/".
    std::string url;
    std::string name;
    std::int64_t total = 0;
    std::int64_t available = 0;
    bool isRoot = false;
    bool isReadOnly = false;
    bool isInternal = true;
    bool isUser = false;
    bool isFolder = false;
    bool isLocal = true;
    bool isUnavailable = false;
    std::int64_t purgeable = 0;

    // The startup volume, the home folder, then the other mounted volumes by name. A volume
    // whose capacity cannot be read, or is 0, is left out; one whose capacity did not arrive in
    // time (a dead network mount) is listed as unavailable with no capacity.
    static std::vector<VolumeInfo> loadAll();
    static std::vector<VolumeInfo> loadAll(const VolumeSources& sources);

    // The current user's home folder: the password database's, else the environment's.
    static std::string homeFolder();
    static std::string homeFolder(const VolumeSources& sources);

    // "500 GB · External drive · read-only", in the current language.
    std::string subtitle() const;
    // "Capacity: …\nAvailable: …\nUsed: …", in the current language.
    std::string finderStyleInfo() const;

    bool operator==(const VolumeInfo&) const = default;
};

// Stable: root first, then the home folder, then by name in code point order of the composed
// (NFC) form, case-sensitive; names that are not UTF-8 compare as bytes.
void sortVolumes(std::vector<VolumeInfo>& volumes);

} // namespace vaskoro::model
