/*
 * Tests the volume model against mountinfo text and faked platform answers. It covers how
 * mountinfo lines become mount entries, how they are reduced to one listed mount per drive, and
 * which ones count as network mounts. VolumeInfo::loadAll builds the sorted volume list from a
 * VolumeSources, and FakeSystem fills that struct with closures over plain maps, so each test
 * states the whole machine as data. Gate makes a capacity read block until released, which lets
 * the tests check the time limits and the reuse of stuck reads; every gate is recorded so that
 * cleanup can free it. Results are flattened to text by describe and describeMount so a mismatch
 * prints the whole list.
 */
#include "model/VolumeInfo.h"

#include "TestMain.h"
#include "l10n/Formatters.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using vaskoro::l10n::AppLanguage;
using vaskoro::l10n::formatBytes;
using vaskoro::l10n::L10n;
using namespace vaskoro::model;
using namespace std::chrono_literals;

namespace
{

// Lines as a desktop machine's /proc/self/mountinfo shows them.
const std::string kRootExt4 = "29 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro";
// Lies under /boot, so listedMounts drops it even though it is a real disk partition; the desktop
// row lists only /.
const std::string kBootEfi = "31 29 8:1 / /boot/efi rw,relatime shared:4 - vfat /dev/sda1 "
                             "rw,fmask=0077,dmask=0077,codepage=437,iocharset=ascii,shortname=mixed,utf8";
// A tmpfs at /run: a memory file system with no disk behind it, left out of every listing.
const std::string kRunTmpfs
    = "25 29 0:23 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1627840k,mode=755,inode64";
// Pseudo file systems. Like cgroup2 and /dev/shm below, they never appear in the listed mounts.
const std::string kProc = "22 29 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw";
const std::string kSysfs = "21 29 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw";
const std::string kCgroup2 = "27 21 0:25 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
                             "rw,nsdelegate,memory_recursiveprot";
const std::string kDevShm = "26 23 0:24 / /dev/shm rw,nosuid,nodev shared:3 - tmpfs tmpfs rw,inode64";
// A container's overlay root: it is listed as / even though no block device backs it.
const std::string kOverlayRoot = "612 540 0:52 / / rw,relatime master:1 - overlay overlay "
                                 "rw,lowerdir=/var/lib/docker/overlay2/l/ABC,upperdir=/var/lib/docker/overlay2/123/"
                                 "diff,workdir=/var/lib/docker/overlay2/123/work";
// An overlay mounted under the host's storage folder. Unlike the overlay root, it is not listed.
const std::string kOverlayDocker = "701 29 0:61 / /var/lib/docker/overlay2/123/merged rw,relatime shared:301 - overlay "
                                   "overlay rw,lowerdir=/var/lib/docker/overlay2/l/ABC";
// Its per-mount options start with ro, so the parsed entry is read-only. It is still dropped from
// the desktop listing.
const std::string kSnap
    = "34 29 7:0 / /snap/core22/1380 ro,nodev,relatime shared:17 - squashfs /dev/loop0 ro,errors=continue";
// \040 is mountinfo's octal escape for a space, so the parsed mount point is "/run/media/ada/My
// Stick".
const std::string kUsbStick = "512 30 8:17 / /run/media/ada/My\\040Stick rw,nosuid,nodev,relatime shared:280 - vfat "
                              "/dev/sdb1 rw,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed";
// Network share. parseMountInfoKeepsOrderAndSkipsOnlyBadLines checks that its super options come
// through verbatim.
const std::string kNfs4 = "520 29 0:58 / /mnt/nfs rw,relatime shared:290 - nfs4 fileserver:/export/home "
                          "rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp,addr=192.168.1.10";
const std::string kCifs = "530 29 0:60 / /mnt/share rw,relatime shared:300 - cifs //nas/share "
                          "rw,vers=3.1.1,cache=strict,username=ada,uid=1000,forceuid";
const std::string kSshfs = "540 29 0:62 / /home/ada/remote rw,nosuid,nodev,relatime shared:310 - fuse.sshfs "
                           "ada@host:/srv rw,user_id=1000,group_id=1000";
// Both btrfs lines report device 0:27 with different roots (/@ and /@home); only the / mount is
// listed.
const std::string kBtrfsRoot = "30 1 0:27 /@ / rw,noatime shared:1 - btrfs /dev/nvme0n1p2 "
                               "rw,compress=zstd:1,ssd,space_cache=v2,subvolid=256,subvol=/@";
const std::string kBtrfsHome = "35 30 0:27 /@home /home rw,noatime shared:64 - btrfs /dev/nvme0n1p2 "
                               "rw,compress=zstd:1,ssd,space_cache=v2,subvolid=257,subvol=/@home";
// The root's device 8:2 mounted again with root /srv/data. Being a bind of a subfolder, it is not
// listed as a drive.
const std::string kBindSubfolder = "40 29 8:2 /srv/data /mnt/data rw,relatime shared:1 - ext4 /dev/sda2 rw";
// The same device 8:33 as the next line, mounted at another point. Only the first one seen is
// listed.
const std::string kDataDisk = "41 29 8:33 / /media/data rw,relatime shared:40 - ext4 /dev/sdc1 rw";
const std::string kDataDiskAgain = "42 29 8:33 / /mnt/data-again rw,relatime shared:40 - ext4 /dev/sdc1 rw";

// Appends a newline after every entry, so the result always ends in one; an empty list gives an
// empty string.
std::string lines(std::initializer_list<std::string> list)
{
    std::string text;
    for (const auto& line : list)
        text += line + "\n";
    return text;
}

// Copies exactly text.size() bytes, so non-UTF-8 and embedded bytes survive, and QCOMPARE prints
// readable text on failure.
QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string string(const QByteArray& text)
{
    return text.toStdString();
}

// One line per volume, so that a mismatch shows the whole list.
QByteArray describe(const std::vector<VolumeInfo>& volumes)
{
    std::string text;
    for (const auto& v : volumes) {
        // Fields are joined by " | " and each set flag adds a leading space. A volume with no
        // flags therefore shows "| |", as in "/mnt/nfs | nfs | 9000 | 1000 | | 0".
        text += v.url + " | " + v.name + " | " + std::to_string(v.total) + " | " + std::to_string(v.available) + " |";
        // The flag order is fixed (root ro internal user folder local unavailable), so expected
        // strings must list flags in this order.
        for (const auto& [flag, name] : { std::pair { v.isRoot, " root" }, { v.isReadOnly, " ro" },
                 { v.isInternal, " internal" }, { v.isUser, " user" }, { v.isFolder, " folder" },
                 { v.isLocal, " local" }, { v.isUnavailable, " unavailable" } }) {
            if (flag)
                text += name;
        }
        // Purgeable space comes last, after the flags.
        text += " | " + std::to_string(v.purgeable) + "\n";
    }
    return bytes(text);
}

// Brackets make spaces and empty fields visible, for example "8:17 [/] [/run/media/ada/My Stick]
// vfat [/dev/sdb1]"; " ro" is appended only for read-only entries.
QByteArray describeMount(const MountEntry& m)
{
    return bytes(std::to_string(m.major) + ":" + std::to_string(m.minor) + " [" + m.root + "] [" + m.mountPoint + "] "
        + m.fsType + " [" + m.source + "]" + (m.readOnly ? " ro" : ""));
}

// Leaving important out yields nullopt, which the purgeable tests treat as "not reported".
VolumeCapacity capacity(std::int64_t total, std::int64_t available, std::optional<std::int64_t> important = {})
{
    return { total, available, important };
}

// A read that blocks until released, as statvfs of a mount whose server is gone does.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // Counts every call to pass, including ones still blocked, so a test can prove that a second
    // listing started no new read.
    std::atomic<int> calls { 0 };

    // The count rises before waiting, so it is visible while the caller is stuck. The predicate
    // wait also returns at once if release came first, and it ignores spurious wakeups.
    void pass()
    {
        ++calls;
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    // The flag is set under the lock and all waiters are woken after it. Once open, the gate stays
    // open, so later calls to pass return immediately.
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// The system as the tests describe it; only the platform edge is fake.
struct FakeSystem {
    std::string mountInfo;
    std::map<std::string, VolumeCapacity> capacities; // by path; absent: the read fails
    std::map<std::string, std::shared_ptr<Gate>> gates; // by path: reads that hang until released
    std::map<std::string, std::chrono::milliseconds> delays; // by path: slow but answering reads
    std::map<std::string, bool> removable; // by mount point
    std::map<std::string, std::string> labels; // by mount point
    // The default account, whose home /home/ada is where most tests give a capacity. Tests replace
    // it or set it to nullopt to force the environment fallback.
    std::optional<UserAccount> passwordEntry = UserAccount { "/home/ada", "Ada Lovelace", "ada" };
    // The fallback account. homeEntry shows it supplies the home when the password entry has none
    // or a relative one, and the login name when there is no entry at all.
    UserAccount environment { "/home/from-env", "", "envuser" };
    // Handed to CapacityReader as its limits for network and local mounts. Tests shrink
    // networkLimit so hanging reads cost little time.
    std::chrono::milliseconds networkLimit = 2000ms;
    std::chrono::milliseconds localLimit = 2000ms;

    // Every closure captures copies of the maps when sources() runs, so a FakeSystem must be fully
    // set up before this call. Gates are shared_ptrs, though, so releasing one still reaches a
    // reader built earlier.
    VolumeSources sources() const
    {
        VolumeSources s;
        s.mountInfo = [text = mountInfo] { return text; };
        // One reader per sources() call. Listings made with the same VolumeSources share it, and
        // deadNetworkMountIsListedUnavailable relies on that to see a stuck read reused.
        s.capacity = std::make_shared<CapacityReader>(
            [capacities = capacities, gates = gates, delays = delays](
                const std::string& path) -> std::optional<VolumeCapacity> {
                // Order matters: the gate blocks first, then the delay, then the lookup. A
                // released gated path therefore answers with its capacity, not a failure.
                if (const auto gate = gates.find(path); gate != gates.end())
                    gate->second->pass();
                if (const auto delay = delays.find(path); delay != delays.end())
                    std::this_thread::sleep_for(delay->second);
                const auto found = capacities.find(path);
                if (found == capacities.end())
                    return std::nullopt;
                return found->second;
            },
            networkLimit, localLimit);
        // A mount point missing from the map answers nullopt, meaning "unknown" rather than
        // "fixed".
        s.isRemovable = [removable = removable](const MountEntry& mount) -> std::optional<bool> {
            const auto found = removable.find(mount.mountPoint);
            return found == removable.end() ? std::nullopt : std::optional(found->second);
        };
        // A missing mount point gives no label. An empty label is passed through as given; loadAll
        // then names the volume after its folder.
        s.label = [labels = labels](const MountEntry& mount) -> std::optional<std::string> {
            const auto found = labels.find(mount.mountPoint);
            return found == labels.end() ? std::nullopt : std::optional(found->second);
        };
        s.passwordEntry = [entry = passwordEntry] { return entry; };
        s.environmentAccount = [environment = environment] { return environment; };
        return s;
    }
};

// Only for the sort tests: url is "/" plus the name, and capacity and the other flags keep their
// defaults.
VolumeInfo volume(std::string name, bool isRoot = false, bool isUser = false)
{
    VolumeInfo v;
    v.url = "/" + name;
    v.name = std::move(name);
    v.isRoot = isRoot;
    v.isUser = isUser;
    return v;
}

// A symbolic link with the target exactly as given (relative targets stay relative).
bool makeLink(const QString& target, const QString& link)
{
    // Uses the symlink system call directly, so the target is stored as text without being
    // resolved. It returns true only on success.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Creates the parent folders first. The result is true only if the file opened and every byte was
// written; empty content makes an empty file.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class VolumeInfoTest : public QObject
{
    Q_OBJECT

private slots:
    // English by default, because most expected strings are English text.
    void initTestCase() { L10n::setCurrent(AppLanguage::english); }
    // Runs after every test function. It also resets the language that subtitle and
    // finderStyleInfo switch to German.
    void cleanup()
    {
        // Stuck reads of a failed test must not outlive it.
        for (const auto& gate : m_gates)
            gate->release();
        // Drops only this object's references; reader closures that captured a gate keep it alive
        // until they are destroyed.
        m_gates.clear();
        L10n::setCurrent(AppLanguage::english);
    }

    void parseMountInfo_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected"); // empty: the line is skipped

        // shared:1 is the single optional field that comes before the "-" separator.
        QTest::newRow("ext4 root, one optional field")
            << bytes(kRootExt4) << QByteArray("8:2 [/] [/] ext4 [/dev/sda2]");
        // Root /mnt1 differs from mount point /mnt2, and both are kept apart.
        QTest::newRow("no optional fields") << QByteArray("36 35 98:0 /mnt1 /mnt2 rw,noatime - ext3 /dev/root rw")
                                            << QByteArray("98:0 [/mnt1] [/mnt2] ext3 [/dev/root]");
        QTest::newRow("several optional fields")
            << QByteArray("50 29 8:49 / /media/x rw shared:5 master:1 propagate_from:2 unbindable - xfs /dev/sdd1 rw")
            << QByteArray("8:49 [/] [/media/x] xfs [/dev/sdd1]");
        QTest::newRow("escaped space in mount point")
            << bytes(kUsbStick) << QByteArray("8:17 [/] [/run/media/ada/My Stick] vfat [/dev/sdb1]");
        // The octal escapes \011, \012 and \134 decode to tab, newline and backslash.
        QTest::newRow("escaped tab, newline and backslash")
            << QByteArray("60 29 8:50 / /mnt/a\\011b\\012c\\134d rw - ext4 /dev/sdd2 rw")
            << QByteArray("8:50 [/] [/mnt/a\tb\nc\\d] ext4 [/dev/sdd2]");
        QTest::newRow("escaped space in source")
            << QByteArray("61 29 0:70 / /mnt/r rw - fuse.sshfs ada@host:/My\\040Files rw")
            << QByteArray("0:70 [/] [/mnt/r] fuse.sshfs [ada@host:/My Files]");
        // \9 is not three octal digits and the trailing backslash ends the field, so both are kept
        // literally.
        QTest::newRow("not an escape: backslash and other text")
            << QByteArray("62 29 8:51 / /mnt/x\\9y\\ rw - ext4 /dev/sdd3 rw")
            << QByteArray("8:51 [/] [/mnt/x\\9y\\] ext4 [/dev/sdd3]");
        // Byte 0xE9 is not valid UTF-8 here and is still kept unchanged.
        QTest::newRow("non-UTF-8 bytes kept") << QByteArray("63 29 8:52 / /mnt/caf\xe9 rw - ext4 /dev/sdd4 rw")
                                              << QByteArray("8:52 [/] [/mnt/caf\xe9] ext4 [/dev/sdd4]");
        QTest::newRow("read-only mount") << bytes(kSnap)
                                         << QByteArray("7:0 [/] [/snap/core22/1380] squashfs [/dev/loop0] ro");
        // The per-mount options say rw but the super options say ro, and the entry is read-only,
        // so either one is enough.
        QTest::newRow("read-only file system under a writable mount")
            << QByteArray("64 29 11:0 / /media/cd rw,relatime - iso9660 /dev/sr0 ro,norock")
            << QByteArray("11:0 [/] [/media/cd] iso9660 [/dev/sr0] ro");
        QTest::newRow("bind mount root") << bytes(kBindSubfolder)
                                         << QByteArray("8:2 [/srv/data] [/mnt/data] ext4 [/dev/sda2]");
        // Without the "-" separator the file system type cannot be found, so the line yields no
        // entry.
        QTest::newRow("no separator") << QByteArray("29 1 8:2 / / rw,relatime shared:1 ext4 /dev/sda2 rw")
                                      << QByteArray();
        QTest::newRow("nothing after separator") << QByteArray("29 1 8:2 / / rw - ext4") << QByteArray();
        QTest::newRow("bad device number") << QByteArray("29 1 8x2 / / rw - ext4 /dev/sda2 rw") << QByteArray();
        QTest::newRow("too few fields") << QByteArray("29 1 8:2 /") << QByteArray();
        // A mount point that is not absolute makes the whole line invalid.
        QTest::newRow("relative mount point") << QByteArray("29 1 8:2 / mnt rw - ext4 /dev/sda2 rw") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    // An empty expected value means the line must yield no entry; otherwise it must yield exactly
    // one, with the described fields.
    void parseMountInfo()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        const auto mounts = vaskoro::model::parseMountInfo(string(line));
        if (expected.isEmpty()) {
            QCOMPARE(mounts.size(), std::size_t { 0 });
            return;
        }
        QCOMPARE(mounts.size(), std::size_t { 1 });
        QCOMPARE(describeMount(mounts[0]), expected);
    }

    void parseMountInfoKeepsOrderAndSkipsOnlyBadLines()
    {
        // A garbage line and an empty line sit between good ones, and the last line has no newline
        // but must still parse.
        const auto text = kRootExt4 + "\ngarbage\n" + kUsbStick + "\n\n" + kNfs4; // no final newline
        const auto mounts = vaskoro::model::parseMountInfo(text);
        QCOMPARE(mounts.size(), std::size_t { 3 });
        QCOMPARE(bytes(mounts[0].mountPoint), QByteArray("/"));
        QCOMPARE(bytes(mounts[1].mountPoint), QByteArray("/run/media/ada/My Stick"));
        QCOMPARE(bytes(mounts[2].mountPoint), QByteArray("/mnt/nfs"));
        QCOMPARE(bytes(mounts[2].superOptions),
            QByteArray("rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp,addr=192.168.1.10"));
    }

    void listedMounts_data()
    {
        QTest::addColumn<QByteArray>("mountInfo");
        QTest::addColumn<QByteArray>("expected"); // listed mount points, one per line

        // Of the desktop's mounts only / survives: sysfs, proc, tmpfs, cgroup2, /dev/shm,
        // /boot/efi and the squashfs snapshot are all dropped.
        QTest::newRow("desktop with pseudo and system mounts")
            << bytes(lines({ kSysfs, kProc, kRootExt4, kRunTmpfs, kCgroup2, kDevShm, kBootEfi, kSnap }))
            << QByteArray("/\n");
        // /run/media is listed even though /run itself is not, and all three network shares are
        // listed.
        QTest::newRow("USB stick under /run/media, network shares")
            << bytes(lines({ kRootExt4, kRunTmpfs, kUsbStick, kNfs4, kCifs, kSshfs }))
            << QByteArray("/\n/run/media/ada/My Stick\n/mnt/nfs\n/mnt/share\n/home/ada/remote\n");
        // Mounts below /run, /dev, /boot and /efi are dropped, but /bootstrap is kept, so the
        // prefix test works on whole path components.
        QTest::newRow("other mounts below /run, /dev and /boot") << bytes(lines({ kRootExt4,
            "70 25 0:80 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000",
            "71 25 8:65 / /run/mount/disk rw - ext4 /dev/sde1 rw", "72 23 8:66 / /dev/sneaky rw - ext4 /dev/sde2 rw",
            "73 29 8:67 / /boot rw - ext4 /dev/sde3 rw", "74 29 8:68 / /efi rw - vfat /dev/sde4 rw",
            "75 29 8:69 / /bootstrap rw - ext4 /dev/sde5 rw" })) << QByteArray("/\n/bootstrap\n");
        // A bind of a single file (/etc/hosts) is not listed, nor is the overlay under the host's
        // storage folder.
        QTest::newRow("container: overlay root listed, other overlays and file binds not")
            << bytes(lines({ kOverlayRoot, kOverlayDocker,
                   "620 612 254:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw,relatime - ext4 /dev/vda1 rw" }))
            << QByteArray("/\n");
        // Three subvolumes of device 0:27 give a single entry, the one at /.
        QTest::newRow("btrfs: subvolumes of the root file system are one drive") << bytes(
            lines({ kBtrfsRoot, kBtrfsHome,
                "36 30 0:27 /@var/log /var/log rw,noatime - btrfs /dev/nvme0n1p2 rw,subvolid=258,subvol=/@var/log" }))
                                                                                 << QByteArray("/\n");
        // A btrfs disk other than the root's is listed once: /data is listed and /photos, from the
        // same device 0:40, is not.
        QTest::newRow("btrfs on another disk, mounted by subvolume")
            << bytes(lines({ kRootExt4, "80 29 0:40 /@data /data rw - btrfs /dev/sdf1 rw,subvolid=256,subvol=/@data",
                   "81 29 0:40 /@data/photos /photos rw - btrfs /dev/sdf1 rw,subvolid=256,subvol=/@data" }))
            << QByteArray("/\n/data\n");
        QTest::newRow("bind mount of a subfolder") << bytes(lines({ kRootExt4, kBindSubfolder })) << QByteArray("/\n");
        QTest::newRow("same disk mounted twice")
            << bytes(lines({ kRootExt4, kDataDisk, kDataDiskAgain })) << QByteArray("/\n/media/data\n");
        // The root's device appears first at /mnt/root-again and is still dropped, so the choice
        // does not simply keep the first mount of a device.
        QTest::newRow("root's device mounted again elsewhere")
            << bytes(lines({ "90 29 8:2 / /mnt/root-again rw - ext4 /dev/sda2 rw", kRootExt4 })) << QByteArray("/\n");
        // /mnt/x is covered by a tmpfs and disappears entirely. /mnt/y is covered by another ext4
        // and is listed once.
        QTest::newRow("mount covered by a later mount on the same point") << bytes(
            lines({ kRootExt4, "91 29 8:70 / /mnt/x rw - ext4 /dev/sdg1 rw", "92 91 0:90 / /mnt/x rw - tmpfs tmpfs rw",
                "93 29 8:71 / /mnt/y rw - ext4 /dev/sdg2 rw", "94 93 8:72 / /mnt/y rw - ext4 /dev/sdg3 rw" }))
                                                                          << QByteArray("/\n/mnt/y\n");
        // An autofs point and a FUSE mount under a dot folder in /tmp are both dropped.
        QTest::newRow("automount point and AppImage under a dot folder")
            << bytes(lines({ kRootExt4, "45 29 0:40 / /mnt/auto rw,relatime - autofs systemd-1 rw,fd=45,direct",
                   "700 29 0:70 / /tmp/.mount_KritaX1 ro,nosuid - fuse.Krita.AppImage Krita.AppImage ro" }))
            << QByteArray("/\n");
        // rpool datasets (/home/ada, /var/lib) fold into /, the separate pool tank is listed, and
        // its child dataset tank/media is not.
        QTest::newRow("ZFS: datasets of the root pool are one drive, another pool is its own")
            << bytes(lines({ "100 1 0:26 / / rw - zfs rpool/ROOT/ubuntu_abc rw,xattr,posixacl",
                   "101 100 0:30 / /home/ada rw - zfs rpool/USERDATA/ada_xyz rw,xattr",
                   "102 100 0:31 / /var/lib rw - zfs rpool/ROOT/ubuntu_abc/var/lib rw",
                   "103 100 0:32 / /tank rw - zfs tank rw", "104 100 0:33 / /tank/media rw - zfs tank/media rw" }))
            << QByteArray("/\n/tank\n");
        // Network mounts keep their own entries even with a shared device number or a subfolder
        // root: all three appear.
        QTest::newRow("two network shares reporting one device, one of a subfolder") << bytes(lines({ kRootExt4,
            "110 29 0:58 / /mnt/a rw - nfs4 srv:/export/a rw", "111 29 0:58 /b /mnt/b rw - nfs4 srv:/export/b rw",
            "112 29 0:60 /sub /mnt/sub rw - cifs //nas/share/sub rw" })) << QByteArray("/\n/mnt/a\n/mnt/b\n/mnt/sub\n");
        QTest::newRow("no mounts at all") << QByteArray() << QByteArray();
    }
    // Parses, filters, then joins the mount points one per line, so "no mounts" compares as an
    // empty array.
    void listedMounts()
    {
        QFETCH(QByteArray, mountInfo);
        QFETCH(QByteArray, expected);
        QByteArray listed;
        for (const auto& mount : vaskoro::model::listedMounts(vaskoro::model::parseMountInfo(string(mountInfo))))
            listed += bytes(mount.mountPoint) + "\n";
        QCOMPARE(listed, expected);
    }

    void networkMounts_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("network");
        QTest::newRow("nfs4") << bytes(kNfs4) << true;
        QTest::newRow("nfs") << QByteArray("1 29 0:58 / /n rw - nfs srv:/e rw") << true;
        QTest::newRow("cifs") << bytes(kCifs) << true;
        QTest::newRow("smb3") << QByteArray("1 29 0:58 / /n rw - smb3 //srv/e rw") << true;
        QTest::newRow("fuse.sshfs") << bytes(kSshfs) << true;
        QTest::newRow("9p") << QByteArray("1 29 0:58 / /n rw - 9p hostshare rw") << true;
        QTest::newRow("ceph") << QByteArray("1 29 0:58 / /n rw - ceph 10.0.0.1:/ rw") << true;
        // A plain fuse type whose source is a URL counts as a network mount.
        QTest::newRow("davfs2 as plain fuse")
            << QByteArray("1 29 0:58 / /n rw - fuse https://dav.example/x rw") << true;
        QTest::newRow("ext4") << bytes(kRootExt4) << false;
        QTest::newRow("USB vfat") << bytes(kUsbStick) << false;
        // fuseblk is backed by a block device, so it is local.
        QTest::newRow("ntfs-3g fuseblk") << QByteArray("1 29 8:33 / /n rw - fuseblk /dev/sdc1 rw") << false;
        // A FUSE type that is not a network one stays local.
        QTest::newRow("local fuse") << QByteArray("1 29 0:58 / /n rw - fuse.encfs encfs rw") << false;
    }
    void networkMounts()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, network);
        const auto mounts = vaskoro::model::parseMountInfo(string(line));
        QCOMPARE(mounts.size(), std::size_t { 1 });
        QCOMPARE(isNetworkMount(mounts[0]), network);
    }

    // Proc, /run and /boot/efi are dropped even where a capacity exists. /media/empty (capacity 0)
    // and /media/unreadable (no capacity, so the read fails) are local and are left out rather
    // than marked unavailable.
    void loadAllBuildsOneEntryPerDrive()
    {
        FakeSystem system;
        system.mountInfo = lines({ kRootExt4, kProc, kRunTmpfs, kBootEfi, kUsbStick, kDataDisk, kNfs4, kCifs,
            "64 29 11:0 / /media/DEBIAN\\04012 ro,relatime - iso9660 /dev/sr0 ro,norock",
            "65 29 8:80 / /media/empty rw - ext4 /dev/sdh1 rw",
            "66 29 8:81 / /media/unreadable rw - ext4 /dev/sdh2 rw" });
        system.capacities = {
            { "/", capacity(500'000'000'000, 120'000'000'000) },
            { "/boot/efi", capacity(500'000'000, 400'000'000) },
            { "/run/media/ada/My Stick", capacity(16'000'000'000, 15'000'000'000) },
            { "/media/data", capacity(2'000'000'000'000, 1'000'000'000'000) },
            { "/mnt/nfs", capacity(8'000'000'000'000, 3'000'000'000'000) },
            { "/mnt/share", capacity(4'000'000'000'000, 2'000'000'000'000) },
            { "/media/DEBIAN 12", capacity(650'000'000, 0) },
            { "/media/empty", capacity(0, 0) },
            { "/home/ada", capacity(500'000'000'000, 120'000'000'000) },
        };
        // /media/data answers "not removable", so it is shown as internal; the stick and the CD
        // answer removable and lose the internal flag.
        system.removable
            = { { "/run/media/ada/My Stick", true }, { "/media/DEBIAN 12", true }, { "/media/data", false } };
        // The stick's label MY STICK replaces its folder name, while the empty label on
        // /media/data falls back to "data".
        system.labels = { { "/run/media/ada/My Stick", "MY STICK" }, { "/media/data", "" } };

        const auto volumes = VolumeInfo::loadAll(system.sources());
        // The home entry is added after / with capacities read at /home/ada. The rest sort by name
        // in code point order: "DEBIAN 12" < "MY STICK" < "data" < "nfs" < "share", because upper
        // case comes before lower case. Network shares carry neither internal nor local.
        QCOMPARE(describe(volumes),
            QByteArray("/ | / | 500000000000 | 120000000000 | root internal local | 0\n"
                       "/home/ada | Ada Lovelace | 500000000000 | 120000000000 | internal user local | 0\n"
                       "/media/DEBIAN 12 | DEBIAN 12 | 650000000 | 0 | ro local | 0\n"
                       "/run/media/ada/My Stick | MY STICK | 16000000000 | 15000000000 | local | 0\n"
                       "/media/data | data | 2000000000000 | 1000000000000 | internal local | 0\n"
                       "/mnt/nfs | nfs | 8000000000000 | 3000000000000 | | 0\n"
                       "/mnt/share | share | 4000000000000 | 2000000000000 | | 0\n"));
    }

    // Purgeable is important minus available when that is positive, else 0, and available itself
    // is never changed. For example 150 − 100 = 50, 80 < 100 gives 0, and 30 − 0 = 30.
    void purgeable_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("important"); // -1: not reported
        QTest::addColumn<qint64>("purgeable");
        QTest::newRow("not reported") << qint64 { 100 } << qint64 { -1 } << qint64 { 0 };
        QTest::newRow("reclaimable space") << qint64 { 100 } << qint64 { 150 } << qint64 { 50 };
        QTest::newRow("important below plain") << qint64 { 100 } << qint64 { 80 } << qint64 { 0 };
        QTest::newRow("no available reported, important") << qint64 { 0 } << qint64 { 30 } << qint64 { 30 };
    }
    void purgeable()
    {
        QFETCH(qint64, available);
        QFETCH(qint64, important);
        QFETCH(qint64, purgeable);
        FakeSystem system;
        system.mountInfo = lines({ kRootExt4 });
        // A negative column value means no important figure, which the test passes on as nullopt.
        system.capacities = { { "/",
            capacity(1000, available, important < 0 ? std::nullopt : std::optional<std::int64_t>(important)) } };
        const auto volumes = VolumeInfo::loadAll(system.sources());
        QVERIFY(!volumes.empty());
        QCOMPARE(volumes[0].purgeable, purgeable);
        QCOMPARE(volumes[0].available, available);
    }

    void homeEntry_data()
    {
        QTest::addColumn<bool>("hasEntry");
        QTest::addColumn<QByteArray>("entryHome");
        QTest::addColumn<QByteArray>("fullName");
        QTest::addColumn<QByteArray>("shortName");
        QTest::addColumn<QByteArray>("expected"); // the home line, or empty for none

        // 300/100 are the capacities at the home folder, not the 1000/500 of the / mount it lives
        // on.
        const QByteArray rest = " | 300 | 100 | internal user local | 0\n";
        QTest::newRow("full name") << true << QByteArray("/home/ada") << QByteArray("Ada Lovelace") << QByteArray("ada")
                                   << "/home/ada | Ada Lovelace" + rest;
        QTest::newRow("no full name: short name")
            << true << QByteArray("/home/ada") << QByteArray() << QByteArray("ada") << "/home/ada | ada" + rest;
        // "/home/ada/" is shown and read as "/home/ada".
        QTest::newRow("trailing slash dropped")
            << true << QByteArray("/home/ada/") << QByteArray("Ada") << QByteArray("ada") << "/home/ada | Ada" + rest;
        // An empty home from the password entry takes the environment's home but keeps the entry's
        // full name.
        QTest::newRow("entry without home: environment's home")
            << true << QByteArray() << QByteArray("Ada") << QByteArray("ada") << "/home/from-env | Ada" + rest;
        QTest::newRow("relative home: environment's home")
            << true << QByteArray("ada") << QByteArray("Ada") << QByteArray("ada") << "/home/from-env | Ada" + rest;
        // With no password entry, both the folder and the name come from the environment account.
        QTest::newRow("no entry: environment's home and login name")
            << false << QByteArray() << QByteArray() << QByteArray() << "/home/from-env | envuser" + rest;
        // A home whose capacity is zero, or whose read fails, produces no home volume at all.
        QTest::newRow("home whose capacity is 0: no entry")
            << true << QByteArray("/home/zero") << QByteArray("Ada") << QByteArray("ada") << QByteArray();
        QTest::newRow("home that cannot be read: no entry")
            << true << QByteArray("/home/missing") << QByteArray("Ada") << QByteArray("ada") << QByteArray();
        // A home on a disk that answers removable loses the internal flag but keeps user and
        // local.
        QTest::newRow("home on a removable disk")
            << true << QByteArray("/media/data/ada") << QByteArray("Ada") << QByteArray("ada")
            << QByteArray("/media/data/ada | Ada | 300 | 100 | user local | 0\n");
    }
    void homeEntry()
    {
        QFETCH(bool, hasEntry);
        QFETCH(QByteArray, entryHome);
        QFETCH(QByteArray, fullName);
        QFETCH(QByteArray, shortName);
        QFETCH(QByteArray, expected);
        FakeSystem system;
        // /media/data is listed too, so a home below it is matched against that mount.
        system.mountInfo = lines({ kRootExt4, kDataDisk });
        // The home entry reports the capacity read at the home folder, not at its mount point.
        system.capacities = { { "/", capacity(1000, 500) }, { "/media/data", capacity(2000, 1000) },
            { "/home/ada", capacity(300, 100) }, { "/home/from-env", capacity(300, 100) },
            { "/media/data/ada", capacity(300, 100) }, { "/home/zero", capacity(0, 0) } };
        system.removable = { { "/media/data", true } };
        system.passwordEntry = hasEntry
            ? std::optional(UserAccount { string(entryHome), string(fullName), string(shortName) })
            : std::nullopt;

        const auto volumes = VolumeInfo::loadAll(system.sources());
        QByteArray home;
        // The home line is the one whose flags include " user ". Comparing whole lines also checks
        // its name, sizes and flags.
        for (const auto& line : describe(volumes).split('\n')) {
            if (line.contains(" user "))
                home = line + "\n";
        }
        QCOMPARE(home, expected);
        // homeFolder must return the same path as the home entry's url, which is the text before
        // the first " | ".
        if (!expected.isEmpty())
            QCOMPARE(bytes(VolumeInfo::homeFolder(system.sources())), expected.left(expected.indexOf(" | ")));
    }

    // The full name is the first comma-separated field with the surrounding spaces trimmed; a
    // field that is empty or made only of commas gives an empty name.
    void fullNameFromGecos_data()
    {
        QTest::addColumn<QByteArray>("gecos");
        QTest::addColumn<QByteArray>("fullName");
        QTest::newRow("name only") << QByteArray("Ada Lovelace") << QByteArray("Ada Lovelace");
        QTest::newRow("with office fields") << QByteArray("Ada Lovelace,Room 1,+44 1,,") << QByteArray("Ada Lovelace");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only commas") << QByteArray(",,,") << QByteArray();
        QTest::newRow("padded") << QByteArray("  Grace Hopper ,x") << QByteArray("Grace Hopper");
        QTest::newRow("non-ASCII") << QByteArray("Jürgen Groß,,") << QByteArray("Jürgen Groß");
    }
    void fullNameFromGecos()
    {
        QFETCH(QByteArray, gecos);
        QFETCH(QByteArray, fullName);
        QCOMPARE(bytes(vaskoro::model::fullNameFromGecos(string(gecos))), fullName);
    }

    // The order is root first, then the home folder, then the rest by name.
    void sortOrder_data()
    {
        QTest::addColumn<QByteArrayList>("names"); // "R:" startup volume, "U:" home folder
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("root, home, then by name") << QByteArrayList { "Zeta", "U:Zoe", "Alpha", "R:Macintosh" }
                                                  << QByteArrayList { "R:Macintosh", "U:Zoe", "Alpha", "Zeta" };
        QTest::newRow("home first without a startup volume")
            << QByteArrayList { "Alpha", "U:Zoe" } << QByteArrayList { "U:Zoe", "Alpha" };
        QTest::newRow("upper case before lower case")
            << QByteArrayList { "archive", "Backup" } << QByteArrayList { "Backup", "archive" };
        // Composed, é (U+00E9) sorts after f; decomposed it would start with e and sort before.
        QTest::newRow("names compare in composed form")
            << QByteArrayList { "e\xcc\x81t\xc3\xa9", "f" } << QByteArrayList { "f", "e\xcc\x81t\xc3\xa9" };
        // Z (0x5A) < a (0x61) < Ä (U+00C4): plain code point order, with no locale folding of Ä
        // next to A.
        QTest::newRow("code point order, not locale") << QByteArrayList { "\xc3\x84pfel", "Zebra", "apple" }
                                                      << QByteArrayList { "Zebra", "apple", "\xc3\x84pfel" };
        // Invalid UTF-8 falls back to byte order: 'a' < 'b' < 0xFF.
        QTest::newRow("non-UTF-8 names compare as bytes")
            << QByteArrayList { "\xff", "b\xe9", "a" } << QByteArrayList { "a", "b\xe9", "\xff" };
    }
    // The R: or U: prefix is stripped into the isRoot or isUser flag, and added back after sorting
    // for comparison.
    void sortOrder()
    {
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArrayList, expected);
        std::vector<VolumeInfo> volumes;
        for (const auto& name : names) {
            const bool isRoot = name.startsWith("R:");
            const bool isUser = name.startsWith("U:");
            volumes.push_back(volume(string(isRoot || isUser ? name.mid(2) : name), isRoot, isUser));
        }
        sortVolumes(volumes);
        QByteArrayList sorted;
        for (const auto& v : volumes)
            sorted << (v.isRoot ? "R:" : v.isUser ? "U:" : "") + bytes(v.name);
        QCOMPARE(sorted, expected);
    }

    // All three volumes are named "Disk", and they keep their mountinfo order b, a, c rather than
    // url order, so sorting keeps equal names stable.
    void equalNamesKeepMountOrder()
    {
        FakeSystem system;
        system.mountInfo = lines({ "1 29 8:1 / /media/b/Disk rw - ext4 /dev/sdb1 rw",
            "2 29 8:2 / /media/a/Disk rw - ext4 /dev/sdb2 rw", "3 29 8:3 / /media/c/Disk rw - ext4 /dev/sdb3 rw" });
        system.capacities = { { "/media/a/Disk", capacity(1, 0) }, { "/media/b/Disk", capacity(1, 0) },
            { "/media/c/Disk", capacity(1, 0) } };
        // No password entry and an empty environment account leave no home entry, so exactly the
        // three disks remain.
        system.passwordEntry = std::nullopt;
        system.environment = {};
        const auto volumes = VolumeInfo::loadAll(system.sources());
        QCOMPARE(volumes.size(), std::size_t { 3 });
        QCOMPARE(bytes(volumes[0].url), QByteArray("/media/b/Disk"));
        QCOMPARE(bytes(volumes[1].url), QByteArray("/media/a/Disk"));
        QCOMPARE(bytes(volumes[2].url), QByteArray("/media/c/Disk"));
    }

    // Rules: size, then kind, then read-only. Network overrides external. User overrides root and
    // drops read-only. Folder replaces the whole text and shows no size.
    void subtitle_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QByteArray>("flags"); // root ro external user folder network
        QTest::addColumn<QByteArray>("expectedAfterSize"); // empty size: the whole expected text

        QTest::newRow("startup drive") << false << QByteArray("root") << QByteArray(" · Startup drive");
        QTest::newRow("internal drive") << false << QByteArray("") << QByteArray(" · Internal drive");
        QTest::newRow("external drive") << false << QByteArray("external") << QByteArray(" · External drive");
        QTest::newRow("read-only external drive")
            << false << QByteArray("external ro") << QByteArray(" · External drive · read-only");
        QTest::newRow("read-only startup drive")
            << false << QByteArray("root ro") << QByteArray(" · Startup drive · read-only");
        QTest::newRow("network drive, external flag ignored")
            << false << QByteArray("network external") << QByteArray(" · Network drive");
        QTest::newRow("home wins over root, never read-only")
            << false << QByteArray("user root ro") << QByteArray(" · User drive");
        QTest::newRow("folder: no size") << false << QByteArray("folder user root ro") << QByteArray("=Folder");
        QTest::newRow("German keys") << true << QByteArray("external ro")
                                     << QByteArray(" · Externes Laufwerk · schreibgeschützt");
        QTest::newRow("German network") << true << QByteArray("network") << QByteArray(" · Netzlaufwerk");
        QTest::newRow("German home") << true << QByteArray("user") << QByteArray(" · Anwender-Laufwerk");
        QTest::newRow("German startup") << true << QByteArray("root") << QByteArray(" · Startlaufwerk");
        QTest::newRow("German internal") << true << QByteArray("") << QByteArray(" · Internes Laufwerk");
        QTest::newRow("German folder") << true << QByteArray("folder") << QByteArray("=Ordner");
    }
    // Flags absent from the row mean internal and local; expected text is the formatted total plus
    // the row's tail, unless the row starts with '='.
    void subtitle()
    {
        QFETCH(bool, german);
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, expectedAfterSize);
        L10n::setCurrent(german ? AppLanguage::german : AppLanguage::english);
        const auto has = [&](const char* flag) { return flags.split(' ').contains(flag); };
        VolumeInfo v;
        v.url = "/media/x";
        v.name = "x";
        v.total = 512'000'000'000;
        v.available = 1;
        v.isRoot = has("root");
        v.isReadOnly = has("ro");
        v.isInternal = !has("external");
        v.isUser = has("user");
        v.isFolder = has("folder");
        v.isLocal = !has("network");
        const auto expected = expectedAfterSize.startsWith('=') ? expectedAfterSize.mid(1)
                                                                : bytes(formatBytes(v.total)) + expectedAfterSize;
        QCOMPARE(bytes(v.subtitle()), expected);
    }

    // Used is total minus available, never below 0 and never wrapping past the qint64 range.
    void finderStyleInfo_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("used");
        QTest::newRow("used is total minus available")
            << false << qint64 { 500'000'000'000 } << qint64 { 120'000'000'000 } << qint64 { 380'000'000'000 };
        QTest::newRow("available above total: nothing used")
            << false << qint64 { 1'000 } << qint64 { 5'000 } << qint64 { 0 };
        // total is the maximum and available is −1000, so total − available would overflow; used
        // must stay at the maximum.
        QTest::newRow("extreme values do not wrap")
            << false << std::numeric_limits<qint64>::max() << qint64 { -1'000 } << std::numeric_limits<qint64>::max();
        // 2,000,000 − 500,000 = 1,500,000 used, shown with the German labels.
        QTest::newRow("German") << true << qint64 { 2'000'000 } << qint64 { 500'000 } << qint64 { 1'500'000 };
    }
    void finderStyleInfo()
    {
        QFETCH(bool, german);
        QFETCH(qint64, total);
        QFETCH(qint64, available);
        QFETCH(qint64, used);
        L10n::setCurrent(german ? AppLanguage::german : AppLanguage::english);
        VolumeInfo v;
        v.total = total;
        v.available = available;
        // The labels are written out here, so a change to the translations shows up as a failure.
        const auto format = german ? std::string("Kapazität: %1\nVerfügbar: %2\nBelegt: %3")
                                   : std::string("Capacity: %1\nAvailable: %2\nUsed: %3");
        const auto expected = QString::fromStdString(format).arg(QString::fromStdString(formatBytes(total)),
            QString::fromStdString(formatBytes(available)), QString::fromStdString(formatBytes(used)));
        QCOMPARE(QString::fromStdString(v.finderStyleInfo()), expected);
    }

    // Bytes are block count × fragment size, clamped to the qint64 maximum.
    void capacityFromBlocks_data()
    {
        QTest::addColumn<quint64>("blocks");
        QTest::addColumn<quint64>("availableBlocks");
        QTest::addColumn<quint64>("fragmentSize");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("available");
        constexpr auto max = std::numeric_limits<qint64>::max();
        // 122,000,000 × 4096 = 499,712,000,000 total and 30,000,000 × 4096 = 122,880,000,000
        // available.
        QTest::newRow("ordinary") << quint64 { 122'000'000 } << quint64 { 30'000'000 } << quint64 { 4096 }
                                  << qint64 { 499'712'000'000 } << qint64 { 122'880'000'000 };
        QTest::newRow("empty") << quint64 { 0 } << quint64 { 0 } << quint64 { 4096 } << qint64 { 0 } << qint64 { 0 };
        // 2^60 × 2^12 = 2^72 saturates to the maximum, while 2^50 × 2^12 = 2^62 still fits.
        QTest::newRow("product beyond 64 bits saturates")
            << quint64 { 1ULL << 60 } << quint64 { 1ULL << 50 } << quint64 { 4096 } << max << qint64 { 1LL << 62 };
        // An unsigned count above the signed maximum saturates even when multiplied by 1.
        QTest::newRow("block count beyond the signed range")
            << std::numeric_limits<quint64>::max() << quint64 { 1 } << quint64 { 1 } << max << qint64 { 1 };
    }
    void capacityFromBlocks()
    {
        QFETCH(quint64, blocks);
        QFETCH(quint64, availableBlocks);
        QFETCH(quint64, fragmentSize);
        QFETCH(qint64, total);
        QFETCH(qint64, available);
        const auto result = vaskoro::model::capacityFromBlocks(blocks, availableBlocks, fragmentSize);
        QCOMPARE(result.total, total);
        QCOMPARE(result.available, available);
        // Block counts never carry an important-usage figure.
        QVERIFY(!result.availableForImportantUsage);
    }

    // Reads the real machine: / must give sane numbers and a missing path must fail.
    void statvfsCapacity()
    {
        const auto root = CapacityReader::statvfsCapacity("/");
        QVERIFY(root);
        QVERIFY(root->total > 0);
        QVERIFY(root->available >= 0 && root->available <= root->total);
        QVERIFY(!CapacityReader::statvfsCapacity("/no/such/folder/anywhere"));
    }

    // udev link names use \xHH escapes, with hex digits of either case, decoded to raw bytes.
    void decodeUdevEscapes_data()
    {
        QTest::addColumn<QByteArray>("linkName");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("plain") << QByteArray("BACKUP") << QByteArray("BACKUP");
        QTest::newRow("space") << QByteArray("My\\x20Stick") << QByteArray("My Stick");
        QTest::newRow("slash and backslash") << QByteArray("a\\x2fb\\x5cc") << QByteArray("a/b\\c");
        QTest::newRow("upper-case hex") << QByteArray("x\\x2Fy") << QByteArray("x/y");
        QTest::newRow("UTF-8 kept") << QByteArray("Fotos\\x20Ä") << QByteArray("Fotos Ä");
        // The decoded byte 0xE9 is kept even though it is not valid UTF-8.
        QTest::newRow("invalid UTF-8 escaped") << QByteArray("caf\\xe9") << QByteArray("caf\xe9");
        // "\xZZ" has no hex digits and "\x2" has only one, so both stay literal.
        QTest::newRow("not an escape") << QByteArray("a\\xZZ\\x2") << QByteArray("a\\xZZ\\x2");
    }
    void decodeUdevEscapes()
    {
        QFETCH(QByteArray, linkName);
        QFETCH(QByteArray, label);
        QCOMPARE(bytes(vaskoro::model::decodeUdevEscapes(string(linkName))), label);
    }

    // Builds a fake /dev and a by-label folder in a temporary folder. The label is found when a
    // link's target and the mount source resolve to the same file.
    void diskLabelFollowsLinksToTheSource()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto root = dir.path();
        QVERIFY(writeFile(root + "/dev/sdb1", {}));
        QVERIFY(writeFile(root + "/dev/sdc1", {}));
        QVERIFY(QDir().mkpath(root + "/dev/mapper"));
        // Relative link: /dev/mapper/luks-1 resolves to /dev/sdc1, the same file that the Secret
        // label points to.
        QVERIFY(makeLink("../sdc1", root + "/dev/mapper/luks-1"));
        QVERIFY(QDir().mkpath(root + "/by-label"));
        // The link name keeps its udev escape, and diskLabel returns it decoded as "My Stick".
        QVERIFY(makeLink("../dev/sdb1", root + "/by-label/My\\x20Stick"));
        QVERIFY(makeLink("../dev/sdc1", root + "/by-label/Secret"));

        const auto byLabel = string(QFile::encodeName(root + "/by-label"));
        MountEntry stick;
        stick.source = string(QFile::encodeName(root + "/dev/sdb1"));
        QCOMPARE(bytes(diskLabel(stick, byLabel).value_or("<none>")), QByteArray("My Stick"));
        MountEntry mapped; // mounted through another link to the same device
        mapped.source = string(QFile::encodeName(root + "/dev/mapper/luks-1"));
        QCOMPARE(bytes(diskLabel(mapped, byLabel).value_or("<none>")), QByteArray("Secret"));
        MountEntry unlabelled;
        // This source file was never created, so no label matches.
        unlabelled.source = string(QFile::encodeName(root + "/dev/sdd1"));
        QVERIFY(!diskLabel(unlabelled, byLabel));
        MountEntry network;
        network.source = "server:/export";
        QVERIFY(!diskLabel(network, byLabel));
        // A by-label folder that does not exist gives no label rather than an error.
        QVERIFY(!diskLabel(stick, byLabel + "/missing"));
    }

    // Removable answers "unknown" when the device has no entry or no removable file. Otherwise a
    // device under the USB tree, or a disk whose removable flag is 1, answers removable, and
    // device-mapper devices follow their slaves.
    void removableInSysfs_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QByteArray>("expected"); // "removable", "fixed" or "unknown"
        QTest::newRow("SATA partition follows its disk") << QByteArray("8:2") << QByteArray("fixed");
        QTest::newRow("SATA whole disk") << QByteArray("8:0") << QByteArray("fixed");
        QTest::newRow("partition of a removable disk") << QByteArray("8:33") << QByteArray("removable");
        // The disk's removable file says 0, but its path runs through the USB tree and the answer
        // is still removable.
        QTest::newRow("USB hard drive that says it is fixed") << QByteArray("8:17") << QByteArray("removable");
        QTest::newRow("LUKS on USB") << QByteArray("254:0") << QByteArray("removable");
        QTest::newRow("LVM on SATA") << QByteArray("254:1") << QByteArray("fixed");
        QTest::newRow("unknown device") << QByteArray("9:9") << QByteArray("unknown");
        QTest::newRow("device without a removable flag") << QByteArray("7:0") << QByteArray("unknown");
    }
    // Builds a small fake sysfs: dev/block/MAJOR:MINOR links point into device folders, and
    // partitions sit below their disk, which holds the removable file.
    void removableInSysfs()
    {
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto sys = dir.path() + "/sys";
        const auto sata = sys + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
        const auto usb = sys + "/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
        const auto reader = sys + "/devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sdc";
        QVERIFY(writeFile(sata + "/removable", "0\n"));
        QVERIFY(writeFile(sata + "/sda2/partition", "2\n"));
        QVERIFY(writeFile(usb + "/removable", "0\n"));
        QVERIFY(writeFile(usb + "/sdb1/partition", "1\n"));
        QVERIFY(writeFile(reader + "/removable", "1\n"));
        QVERIFY(writeFile(reader + "/sdc1/partition", "1\n"));
        // loop0 gets a folder but no removable file.
        QVERIFY(QDir().mkpath(sys + "/devices/virtual/block/loop0"));
        QVERIFY(QDir().mkpath(sys + "/devices/virtual/block/dm-0/slaves"));
        QVERIFY(QDir().mkpath(sys + "/devices/virtual/block/dm-1/slaves"));
        // dm-0 sits on a USB partition and dm-1 on a SATA one, so each device-mapper answer
        // follows its slave.
        QVERIFY(makeLink(usb + "/sdb1", sys + "/devices/virtual/block/dm-0/slaves/sdb1"));
        QVERIFY(makeLink(sata + "/sda2", sys + "/devices/virtual/block/dm-1/slaves/sda2"));
        QVERIFY(QDir().mkpath(sys + "/dev/block"));
        for (const auto& [number, target] : std::initializer_list<std::pair<QString, QString>> { { "8:0", sata },
                 { "8:2", sata + "/sda2" }, { "8:17", usb + "/sdb1" }, { "8:33", reader + "/sdc1" },
                 { "254:0", sys + "/devices/virtual/block/dm-0" }, { "254:1", sys + "/devices/virtual/block/dm-1" },
                 { "7:0", sys + "/devices/virtual/block/loop0" } })
            QVERIFY(makeLink(target, sys + "/dev/block/" + number));

        // "major:minor" is split into the two numbers that removableInSysfs takes.
        const auto numbers = device.split(':');
        const auto answer = vaskoro::model::removableInSysfs(
            string(QFile::encodeName(sys)), numbers[0].toUInt(), numbers[1].toUInt());
        // Maps the three-way answer to text: nullopt is unknown, true is removable and false is
        // fixed.
        QCOMPARE(QByteArray(!answer ? "unknown" : *answer ? "removable" : "fixed"), expected);
    }

    // A statvfs that never returns must not hold up the list longer than the network limit.
    void deadNetworkMountIsListedUnavailable()
    {
        // No removable answers are given, so the stick is shown as internal below.
        FakeSystem system;
        system.mountInfo = lines({ kRootExt4, kUsbStick, kNfs4 });
        system.capacities = { { "/", capacity(1000, 500) }, { "/run/media/ada/My Stick", capacity(100, 50) },
            { "/mnt/nfs", capacity(9000, 1000) }, { "/home/ada", capacity(1000, 500) } };
        // The gate is registered before sources() copies the maps, and networkLimit is also set
        // before that copy.
        const auto gate = hangingRead(system, "/mnt/nfs");
        system.networkLimit = 200ms;
        const auto sources = system.sources();

        QElapsedTimer timer;
        timer.start();
        const auto first = VolumeInfo::loadAll(sources);
        const auto waited = timer.elapsed();
        // At least the 200 ms limit, with some room for timer granularity, and far below the time
        // a never-returning read would take.
        QVERIFY2(waited >= 190 && waited < 1500, qPrintable(QString::number(waited)));
        // The dead share stays in the list with zero sizes and the unavailable flag, and without
        // the local flag.
        QCOMPARE(describe(first),
            QByteArray("/ | / | 1000 | 500 | root internal local | 0\n"
                       "/home/ada | Ada Lovelace | 1000 | 500 | internal user local | 0\n"
                       "/run/media/ada/My Stick | My Stick | 100 | 50 | internal local | 0\n"
                       "/mnt/nfs | nfs | 0 | 0 | unavailable | 0\n"));

        // While the read is still stuck, the next listing neither waits again nor starts another read.
        timer.restart();
        const auto second = VolumeInfo::loadAll(sources);
        QVERIFY2(timer.elapsed() < 150, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(describe(second), describe(first));
        // One call in total: the second listing reused the still-pending read of the shared reader
        // instead of calling it again.
        QCOMPARE(gate->calls.load(), 1);

        // Once the server answers, a later listing shows the share with its numbers.
        gate->release();
        // QTRY polls for up to 5 s. The released read completes and a later listing picks up its
        // 9000/1000.
        QTRY_VERIFY_WITH_TIMEOUT(
            describe(VolumeInfo::loadAll(sources)).contains("/mnt/nfs | nfs | 9000 | 1000 | | 0\n"), 5000);
    }

    void deadMountsAreWaitedForTogether()
    {
        FakeSystem system;
        system.mountInfo = lines({ kRootExt4, kNfs4, kCifs, kSshfs });
        system.capacities = { { "/", capacity(1000, 500) }, { "/home/ada", capacity(1000, 500) } };
        // Three network mounts hang at once with a 300 ms limit.
        hangingRead(system, "/mnt/nfs");
        hangingRead(system, "/mnt/share");
        hangingRead(system, "/home/ada/remote");
        system.networkLimit = 300ms;

        QElapsedTimer timer;
        timer.start();
        const auto volumes = VolumeInfo::loadAll(system.sources());
        const auto waited = timer.elapsed();
        // Under 800 ms, whereas waiting on each in turn would take at least 900 ms, so the reads
        // are waited on together.
        QVERIFY2(waited >= 290 && waited < 800, qPrintable(QString::number(waited)));
        QCOMPARE(volumes.size(), std::size_t { 5 });
        // Indices 0 and 1 are / and the home entry; the three shares follow and must all be
        // unavailable with zero size.
        for (std::size_t i = 2; i < volumes.size(); ++i)
            QVERIFY(volumes[i].isUnavailable && !volumes[i].isLocal && volumes[i].total == 0);
    }

    // A slow local file system is not cut off at the network limit.
    void slowLocalMountGetsTheLongerLimit()
    {
        FakeSystem system;
        system.mountInfo = lines({ kRootExt4, kNfs4 });
        system.capacities = { { "/", capacity(1000, 500) }, { "/mnt/nfs", capacity(9000, 1000) },
            { "/home/ada", capacity(1000, 500) } };
        // / takes 400 ms to answer, beyond the 100 ms network limit but well inside the 5000 ms
        // local limit, so it still gets its numbers.
        system.delays = { { "/", 400ms } };
        system.networkLimit = 100ms;
        system.localLimit = 5000ms;
        const auto volumes = VolumeInfo::loadAll(system.sources());
        QCOMPARE(describe(volumes),
            QByteArray("/ | / | 1000 | 500 | root internal local | 0\n"
                       "/home/ada | Ada Lovelace | 1000 | 500 | internal user local | 0\n"
                       "/mnt/nfs | nfs | 9000 | 1000 | | 0\n"));
    }

    void homeOnDeadNetworkMountIsListedUnavailable()
    {
        FakeSystem system;
        // /home is an NFS mount, so the home folder /home/ada lives on a network mount.
        system.mountInfo = lines({ kRootExt4, "120 29 0:58 / /home rw - nfs4 fileserver:/export/home rw" });
        system.capacities = { { "/", capacity(1000, 500) } };
        // Both the mount point and the home folder are gated, since loadAll reads capacity at
        // each.
        hangingRead(system, "/home");
        hangingRead(system, "/home/ada");
        system.networkLimit = 100ms;
        const auto volumes = VolumeInfo::loadAll(system.sources());
        // The home entry stays, marked unavailable with zero sizes, yet it still carries local,
        // unlike the /home share below it.
        QCOMPARE(describe(volumes),
            QByteArray("/ | / | 1000 | 500 | root internal local | 0\n"
                       "/home/ada | Ada Lovelace | 0 | 0 | user local unavailable | 0\n"
                       "/home | home | 0 | 0 | unavailable | 0\n"));
    }

    // Runs against the real machine, so it checks only properties that should hold on any Linux
    // system.
    void loadAllOnThisMachine()
    {
        const auto volumes = VolumeInfo::loadAll();
        QVERIFY(!volumes.empty());
        QCOMPARE(bytes(volumes[0].url), QByteArray("/"));
        QVERIFY(volumes[0].isRoot && volumes[0].total > 0 && !volumes[0].isUnavailable);
        QVERIFY(!volumes[0].name.empty());
        const auto home = VolumeInfo::homeFolder();
        QVERIFY(!home.empty() && home[0] == '/');
        // The second volume is checked only if it is the home entry, since a home whose read fails
        // is left out.
        if (volumes.size() > 1 && volumes[1].isUser) {
            QCOMPARE(bytes(volumes[1].url), bytes(home));
            QVERIFY(!volumes[1].name.empty());
        }
        for (const auto& v : volumes) {
            QVERIFY2(v.total > 0 || v.isUnavailable, v.url.c_str());
            QVERIFY2(!v.url.starts_with("/proc") && !v.url.starts_with("/sys"), v.url.c_str());
        }
        // Exactly one volume may carry the root flag.
        QCOMPARE(std::count_if(volumes.begin(), volumes.end(), [](const VolumeInfo& v) { return v.isRoot; }), 1);
    }

private:
    // Must run before sources(), which copies the gate map. Recording the gate in m_gates lets
    // cleanup release it even when the test fails first.
    std::shared_ptr<Gate> hangingRead(FakeSystem& system, const std::string& path)
    {
        auto gate = std::make_shared<Gate>();
        system.gates[path] = gate;
        m_gates.push_back(gate);
        return gate;
    }

    // Every gate created in the current test function, released and cleared by cleanup.
    std::vector<std::shared_ptr<Gate>> m_gates;
};

VASKORO_TEST(VolumeInfoTest)
#include "VolumeInfoTest.moc"
