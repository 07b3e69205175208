#include "platform/FileActions.h"

#include "TestMain.h"
#include "core/Fixture.h"
#include "platform/DesktopPrograms.h"
#include "platform/FreedesktopFileManager.h"
#include "platform/FreedesktopTrash.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>

using namespace vaskoro;
using platform::fileUri;

namespace
{

// Uses lstat rather than stat, so a symbolic link counts as present even when its target is
// missing, as the broken-link row needs.
bool exists(const std::string& path)
{
    struct stat status {
    };
    return ::lstat(path.c_str(), &status) == 0;
}

// Copies the bytes unchanged, so file names that are not UTF-8 reach std::string intact.
std::string bytes(const QByteArray& array)
{
    return array.toStdString();
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    // emplace keeps the first saved value if a name is listed twice, so the true original is
    // restored while the later qputenv wins. An unset variable is saved as nullopt, so the
    // destructor unsets it rather than leaving it empty.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            m_saved.emplace(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// Changes the process working directory for one test and restores it in the destructor. Tests use
// it to catch anything written to a relative location.
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory(const std::string& folder)
        : m_saved(QDir::currentPath())
    {
        // decodeName turns the byte path into the QString form Qt uses for local file names.
        QDir::setCurrent(QFile::decodeName(QByteArray::fromStdString(folder)));
    }
    ~ScopedWorkingDirectory() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// A Trash entry: where the item came from (decoded from its .trashinfo) and where it lies now.
struct TrashEntry {
    std::string originalPath;
    std::string trashedPath;
};

// Pairs each info/NAME.trashinfo with files/NAME by cutting the ".trashinfo" suffix, so
// "a.txt.trashinfo" maps to files/a.txt. Files without the "[Trash Info]" header or a Path line
// are skipped, so they do not appear among the returned entries.
std::vector<TrashEntry> trashEntries(const std::string& trash)
{
    std::vector<TrashEntry> entries;
    for (const auto& info : std::filesystem::directory_iterator(trash + "/info")) {
        const std::string name = info.path().filename().string();
        const QByteArray text = QByteArray::fromStdString(test::readText(info.path()));
        // Searching for "\nPath=" only accepts the key at the start of a line; the 6 below is the
        // length of that marker.
        const qsizetype start = text.indexOf("\nPath=");
        if (!text.startsWith("[Trash Info]\n") || start < 0)
            continue;
        const qsizetype end = text.indexOf('\n', start + 1);
        const QByteArray encoded = text.mid(start + 6, end - start - 6);
        // The Path value is percent-encoded, so decoding it restores names with newlines or
        // non-UTF-8 bytes byte for byte for comparison with the original path.
        entries.push_back({ bytes(QByteArray::fromPercentEncoding(encoded)),
            trash + "/files/" + name.substr(0, name.size() - std::string(".trashinfo").size()) });
    }
    return entries;
}

// A shell script standing in for a desktop program: it writes its label, its working directory
// and its arguments, NUL-separated, to `record`, then ends with `status`.
void writeFakeProgram(const std::string& path, const std::string& label, const std::string& record, int status = 0)
{
    // printf repeats its '%s\0' format for each argument, so every field ends in NUL. pwd -P
    // records the directory with links resolved. Writing to record.part and then moving it means a
    // test polling for record never reads a half-written file. The label and record are put inside
    // single quotes, so they must not contain one. chmod makes the script executable.
    test::writeText(path,
        "#!/bin/sh\n"
        "printf '%s\\0' '"
            + label + "' \"$(pwd -P)\" \"$@\" > '" + record + ".part'\n" + "/bin/mv '" + record + ".part' '" + record
            + "'\n" + "exit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
}

// What a fake program recorded: label, working directory, arguments.
// Whether the information window was asked for, once the file manager has answered.
bool showsProperties(platform::FreedesktopFileManager& fileManager, const std::string& path)
{
    std::optional<bool> shown;
    fileManager.showItemProperties(path, [&shown](bool result) { shown = result; });
    // A file manager that never answers within 15 s counts the same as a refusal.
    if (!QTest::qWaitFor([&shown] { return shown.has_value(); }, 15000))
        return false;
    return *shown;
}

// Every field ends in NUL, so split leaves one empty element at the end, which is removed. For
// example, "foot\0/d\0--x\0" gives ["foot", "/d", "--x"]: the label, the working directory, then
// the arguments.
QList<QByteArray> recorded(const std::string& record)
{
    QList<QByteArray> fields = QByteArray::fromStdString(test::readText(record)).split('\0');
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

// Stands in for the desktop's file manager: records what it is asked, or refuses.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One received D-Bus call: the method name, the URI list and the startup id exactly as sent.
    struct Call {
        QString method;
        QStringList uris;
        QString startupId;
    };

    // The slots run on the bus thread, so the test thread reads and resets the calls under the
    // same mutex.
    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Clears earlier calls and chooses whether later calls are answered with an error.
    void reset(bool refuse)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
        m_refuse = refuse;
    }

public slots:
    // The slot names are the D-Bus method names. They reach the bus through ExportAllSlots when
    // PrivateBus registers the object.
    void ShowItems(const QStringList& uris, const QString& startupId) { record("ShowItems", uris, startupId); }
    void ShowItemProperties(const QStringList& uris, const QString& startupId)
    {
        record("ShowItemProperties", uris, startupId);
    }

private:
    void record(const QString& method, const QStringList& uris, const QString& startupId)
    {
        QMutexLocker lock(&m_mutex);
        if (m_refuse) {
            // sendErrorReply, from QDBusContext, makes the caller receive a D-Bus error instead of
            // an empty reply. A refused call is not recorded, so tests expect an empty call list.
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
            return;
        }
        m_calls.append({ method, uris, startupId });
    }

    mutable QMutex m_mutex;
    QList<Call> m_calls;
    bool m_refuse = false;
};

// A D-Bus daemon of our own, with no activatable services, and two connections to it: one
// serves the fake file manager from its own thread (so that a blocking call from the main
// thread gets its answer), the other is the one the code under test uses.
class PrivateBus
{
public:
    PrivateBus()
    {
        // The config lets any connection own any name, which the service connection needs to claim
        // org.freedesktop.FileManager1. The daemon listens on a socket inside the temporary
        // folder.
        const std::string config = m_dir / "bus.conf";
        test::writeText(config,
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir="
                + m_dir.path()
                + "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // --print-address makes the daemon write its bus address as its first line of output.
        // --nofork keeps it a child that terminate() can stop.
        m_daemon.setArguments({ "--config-file=" + QString::fromStdString(config), "--nofork", "--print-address" });
        m_daemon.start();
        // Waits up to 5 s per read until a whole line is available. If the daemon never prints
        // one, the address stays empty and the constructor returns early; initTestCase then
        // reports the failure.
        while (m_daemon.waitForReadyRead(5000) && !m_daemon.canReadLine()) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty())
            return;
        m_service = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-file-manager"));
        // The fake is moved to its own thread before it is registered, so its slots run there and
        // not on the main thread.
        m_fake.moveToThread(&m_thread);
        m_thread.start();
        m_service.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &m_fake, QDBusConnection::ExportAllSlots);
    }
    // The object is unregistered and both named connections are closed before the thread stops and
    // the daemon is terminated. The temporary folder member is destroyed last, after the daemon
    // has exited.
    ~PrivateBus()
    {
        m_service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("code-under-test"));
        m_thread.quit();
        m_thread.wait();
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }
    bool serviceConnected() const { return m_service.isConnected(); }
    // Owns or gives up the file manager's name on the bus; true when done.
    bool setServing(bool serving)
    {
        const QString name = QStringLiteral("org.freedesktop.FileManager1");
        if (serving)
            m_service.registerService(name);
        else
            m_service.unregisterService(name);
        // Asks the daemon itself whether the name is now owned, so the result reflects the bus and
        // not only the local request.
        return m_service.interface()->isServiceRegistered(name).value() == serving;
    }
    FakeFileManager& fake() { return m_fake; }
    // Qt returns the already open connection when one with the name "code-under-test" exists, so
    // every call shares one client connection.
    QDBusConnection client() const
    {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("code-under-test"));
    }

private:
    test::TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
    // Starts as a disconnected connection until the constructor connects it.
    QDBusConnection m_service { QString() };
    FakeFileManager m_fake;
    QThread m_thread;
};

} // namespace

class FileActionsTest : public QObject
{
    Q_OBJECT

private slots:
    // One bus serves the whole test class. Each test that uses the fake resets it and claims or
    // releases the name itself.
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon did not start");
        QVERIFY(m_bus->serviceConnected());
        QVERIFY(m_bus->client().isConnected());
    }
    void cleanupTestCase() { m_bus.reset(); }

    // ---- Trash

    void oddNamesGoToTheHomeTrashAndCanBeRestored()
    {
        test::TempDir dir;
        const std::string home = dir / "home";
        // The data folder does not exist yet: the first move to the Trash must create it.
        const ScopedEnvironment environment { { "HOME", QByteArray::fromStdString(home) },
            { "XDG_DATA_HOME", QByteArray::fromStdString(home + "/data") } };
        // Sets the working directory to the temporary folder, so a relative Trash location would
        // show up there as "files" (checked at the end).
        const ScopedWorkingDirectory workingDirectory(dir.path());
        // The names mix quotes, backslashes, URL delimiters, a literal "%41" that percent-decoding
        // would change, a newline and a non-ASCII letter. These are the cases where the stored
        // Path must be escaped exactly.
        const std::string items = home + "/items 'a' \"b\" \\c";
        const std::vector<std::pair<std::string, std::string>> files {
            { items + "/it's \"odd\" \\ #1 ?%& 100%41.txt", "first" },
            { items + "/new\nline ü/inner.txt", "folder content" },
            { items + "/again/it's \"odd\" \\ #1 ?%&.txt", "second, same name" },
        };
        for (const auto& [path, content] : files) {
            test::makeDirs(platform::parentFolder(path));
            test::writeText(path, content);
        }

        platform::FreedesktopTrash trash;
        // The middle item is the folder "new\nline ü" itself, so a whole folder must move into the
        // Trash.
        const std::vector<std::string> trashed { files[0].first, items + "/new\nline ü", files[2].first };
        for (const std::string& path : trashed) {
            const auto result = trash.moveToTrash(path);
            QVERIFY2(result.ok, qPrintable(result.reason));
            QVERIFY(!exists(path));
        }

        // Each item lies in the Trash with a record of where it came from; none replaced another.
        const auto entries = trashEntries(home + "/data/Trash");
        // One entry per trashed item; an entry that overwrote another would leave fewer.
        QCOMPARE(entries.size(), trashed.size());
        std::map<std::string, std::string> contents;
        for (const auto& entry : entries) {
            const bool isFolder = std::filesystem::is_directory(entry.trashedPath);
            // For the folder entry the content is read from inner.txt inside the trashed folder.
            contents[entry.originalPath] = test::readText(entry.trashedPath + (isFolder ? "/inner.txt" : ""));
        }
        // The map is keyed by the decoded original path, so this size also shows that no two
        // entries recorded the same origin.
        QCOMPARE(contents.size(), trashed.size());
        QCOMPARE(contents[trashed[0]], "first");
        QCOMPARE(contents[trashed[1]], "folder content");
        QCOMPARE(contents[trashed[2]], "second, same name");
        QVERIFY(!exists(dir / "files"));
    }

    void failedMovesLeaveTheItemInPlace_data()
    {
        QTest::addColumn<QByteArray>("dataHome"); // "DIR" stands for the temporary folder
        QTest::addColumn<QByteArray>("item"); // created below DIR/home unless it starts with "missing"
        QTest::addColumn<QString>("reason");

        // The first column is XDG_DATA_HOME; the last is text the failure reason must contain.
        QTest::newRow("item gone") << QByteArray("DIR/data") << QByteArray("missing.txt")
                                   << "No such file or directory";
        // Qt would reach the mis-decoded name "caf\uFFFD.txt", which exists here as well.
        QTest::newRow("name not UTF-8") << QByteArray("DIR/data") << QByteArray("caf\xe9.txt")
                                        << "the name is not valid UTF-8";
        QTest::newRow("broken symbolic link")
            << QByteArray("DIR/data") << QByteArray("link") << "the symbolic link points to nothing";
        QTest::newRow("data folder below a file")
            << QByteArray("DIR/plain-file/data") << QByteArray("item.txt") << "Not a directory";
        // The "blocked" folder holds a plain file named Trash (made below), so the Trash path
        // exists but is not a folder.
        QTest::newRow("Trash is a file") << QByteArray("DIR/blocked") << QByteArray("item.txt") << "is not a folder";
        // Qt 6.4 takes a relative XDG_DATA_HOME as it is, relative to the working directory.
        QTest::newRow("relative data folder")
            << QByteArray("relative/data") << QByteArray("item.txt") << "is not an absolute path";
    }

    void failedMovesLeaveTheItemInPlace()
    {
        QFETCH(QByteArray, dataHome);
        QFETCH(QByteArray, item);
        QFETCH(QString, reason);

        test::TempDir dir;
        const std::string home = dir / "home";
        test::makeDirs(home);
        test::makeDirs(dir / "cwd");
        test::makeDirs(dir / "blocked");
        test::writeText(dir / "blocked/Trash", "");
        test::writeText(dir / "plain-file", "");
        // Creates a file under the mis-decoded name from the data comment. A move that went
        // through Qt's decoding of the non-UTF-8 name would hit this file, which must stay
        // untouched.
        test::writeText(home + "/caf\xef\xbf\xbd.txt", "not to be touched");
        const std::string path = home + "/" + bytes(item);
        // "link" becomes a symbolic link to home/nowhere, which is never created.
        if (item == "link")
            test::makeSymlink(home + "/nowhere", path);
        else if (!item.startsWith("missing"))
            test::writeText(path, "keep me");

        // The relative row has no "DIR" to replace, so XDG_DATA_HOME stays relative there.
        const ScopedEnvironment environment { { "HOME", QByteArray::fromStdString(home) },
            { "XDG_DATA_HOME", dataHome.replace("DIR", QByteArray::fromStdString(dir.path())) } };
        // The working directory is where Qt would otherwise put the item.
        const ScopedWorkingDirectory workingDirectory(dir / "cwd");

        const auto result = platform::FreedesktopTrash().moveToTrash(path);
        QVERIFY(!result.ok);
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
        // A move that failed must leave the item where it was; only the "missing" row had none to
        // begin with.
        QCOMPARE(exists(path), !item.startsWith("missing"));
        QCOMPARE(test::readText(home + "/caf\xef\xbf\xbd.txt"), "not to be touched");
        // The working directory must stay empty, including hidden entries, so nothing was written
        // to a relative location.
        QVERIFY(
            QDir(QString::fromStdString(dir / "cwd")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // ---- File manager

    void fileUrisAreExactForAnyName_data()
    {
        // The expected URIs keep "/" and plain ASCII letters and escape the other bytes shown as
        // uppercase %XX. Bytes that are not UTF-8 are escaped as they are, without re-encoding.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("uri");
        QTest::newRow("plain") << QByteArray("/srv/data/report.pdf") << QByteArray("file:///srv/data/report.pdf");
        QTest::newRow("quotes, backslash, spaces")
            << QByteArray("/tmp/it's \"odd\" \\ dir") << QByteArray("file:///tmp/it%27s%20%22odd%22%20%5C%20dir");
        QTest::newRow("URL delimiters") << QByteArray("/tmp/a#b?c%d&e=f+g;h:i")
                                        << QByteArray("file:///tmp/a%23b%3Fc%25d%26e%3Df%2Bg%3Bh%3Ai");
        QTest::newRow("line break and tab")
            << QByteArray("/tmp/line\nbreak\ttab") << QByteArray("file:///tmp/line%0Abreak%09tab");
        QTest::newRow("UTF-8") << QByteArray("/tmp/Grüße/日本")
                               << QByteArray("file:///tmp/Gr%C3%BC%C3%9Fe/%E6%97%A5%E6%9C%AC");
        QTest::newRow("not UTF-8") << QByteArray("/tmp/caf\xe9 \xff") << QByteArray("file:///tmp/caf%E9%20%FF");
        QTest::newRow("root") << QByteArray("/") << QByteArray("file:///");
    }

    void fileUrisAreExactForAnyName()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, uri);
        const std::string item = bytes(path);
        QCOMPARE(fileUri(item), uri);
        // The round trip through QUrl is only checked for names Qt can represent; for the others
        // only the exact URI above is checked.
        if (platform::qtCanName(item)) // the same file as Qt's own file URLs name
            QCOMPARE(QUrl::fromEncoded(uri).toLocalFile(), QFile::decodeName(path));

        m_bus->fake().reset(false);
        QVERIFY(m_bus->setServing(true));
        // The fallback program path does not exist, so a success here can only come from the D-Bus
        // file manager.
        platform::FreedesktopFileManager fileManager(m_bus->client(), QStringLiteral("/nonexistent/xdg-open"));
        QVERIFY(showsProperties(fileManager, item));
        std::optional<bool> shown;
        fileManager.reveal(item, [&shown](bool result) { shown = result; });
        QTRY_VERIFY(shown);
        QVERIFY(*shown);

        const auto calls = m_bus->fake().calls();
        // Exactly two calls, in the order they were made: the properties request, then reveal.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].method, "ShowItemProperties");
        QCOMPARE(calls[1].method, "ShowItems");
        for (const auto& call : calls) {
            // Both methods receive the item's own URI, not its folder's, and an empty startup id.
            QCOMPARE(call.uris, QStringList { QString::fromLatin1(uri) });
            QCOMPARE(call.startupId, QString(""));
        }
        // Releases the name so later tests start without a file manager.
        QVERIFY(m_bus->setServing(false));
    }

    void withoutAFileManagerRevealOpensTheFolder_data()
    {
        QTest::addColumn<bool>("refusing"); // a file manager is there but answers with an error
        // The "shown" column is the result reveal must report, which follows xdg-open's exit
        // status.
        QTest::addColumn<int>("xdgOpenStatus"); // -1: no xdg-open
        QTest::addColumn<bool>("shown");
        QTest::newRow("no file manager") << false << 0 << true;
        QTest::newRow("file manager refuses") << true << 0 << true;
        QTest::newRow("xdg-open fails") << false << 4 << false;
        QTest::newRow("no xdg-open") << false << -1 << false;
    }

    void withoutAFileManagerRevealOpensTheFolder()
    {
        QFETCH(bool, refusing);
        QFETCH(int, xdgOpenStatus);
        QFETCH(bool, shown);

        test::TempDir dir;
        const std::string xdgOpen = dir / "xdg-open";
        const std::string record = dir / "record";
        if (xdgOpenStatus >= 0)
            writeFakeProgram(xdgOpen, "xdg-open", record, xdgOpenStatus);
        m_bus->fake().reset(refusing);
        // Only a refusing fake owns the name; otherwise no one serves org.freedesktop.FileManager1
        // and calls fail at the bus.
        QVERIFY(m_bus->setServing(refusing));
        platform::FreedesktopFileManager fileManager(m_bus->client(), QString::fromStdString(xdgOpen));
        // A folder that does not exist, whose name has quotes, a newline and a non-UTF-8 byte, so
        // the URI passed to xdg-open must be exact.
        const std::string folder = "/srv/it's \"odd\" \\ #1 ?%\ncaf\xe9";

        // The properties window has no fallback, so it fails in every row.
        QVERIFY(!showsProperties(fileManager, folder + "/file.txt"));
        std::optional<bool> result;
        fileManager.reveal(folder + "/file.txt", [&result](bool value) { result = value; });
        QTRY_VERIFY(result);
        QCOMPARE(*result, shown);
        if (xdgOpenStatus >= 0)
            QCOMPARE(recorded(record).value(2), fileUri(folder));
        // Refused calls are not recorded, so the list is empty in both the refusing and the absent
        // case.
        QVERIFY(m_bus->fake().calls().isEmpty());
        QVERIFY(m_bus->setServing(false));
    }

    void aDisconnectedBusFallsBack()
    {
        test::TempDir dir;
        writeFakeProgram(dir / "xdg-open", "xdg-open", dir / "record");
        // A QDBusConnection made from a name that was never connected is not connected, so both
        // actions must work without the bus.
        platform::FreedesktopFileManager fileManager(
            QDBusConnection(QStringLiteral("never connected")), QString::fromStdString(dir / "xdg-open"));
        QVERIFY(!showsProperties(fileManager, "/srv/file"));
        std::optional<bool> result;
        fileManager.reveal("/srv/file", [&result](bool value) { result = value; });
        QTRY_VERIFY(result);
        QVERIFY(*result);
        QCOMPARE(recorded(dir / "record").value(2), QByteArray("file:///srv"));
    }

    // ---- Terminal

    void terminalLookup_data()
    {
        // The rows show the lookup order. $TERMINAL comes first, then the desktop setting, then a
        // built-in list. Known options for the working directory are added, and $TERMINAL's own
        // options are kept.
        QTest::addColumn<QString>("terminal"); // $TERMINAL; BIN stands for the fake programs' folder
        QTest::addColumn<QStringList>("installed"); // "link=target": a link to a program outside $PATH
        QTest::addColumn<QString>("gsettings"); // what the desktop setting holds; empty: no gsettings
        QTest::addColumn<QString>("started");
        QTest::addColumn<QStringList>("arguments"); // FOLDER stands for the folder

        QTest::newRow("$TERMINAL by name") << "kitty" << QStringList { "kitty", "gnome-terminal" } << "alacritty"
                                           << "kitty" << QStringList { "--directory", "FOLDER" };
        // A program outside $PATH named by path still starts, but with no known option it relies
        // on its working directory alone.
        QTest::newRow("$TERMINAL as a path, no option known")
            << "BIN/../elsewhere/myterm" << QStringList { "xterm" } << ""
            << "myterm" << QStringList {};
        QTest::newRow("$TERMINAL with options of its own")
            << "konsole --hold -p \"tabtitle=a b\"" << QStringList { "konsole" } << ""
            << "konsole" << QStringList { "--hold", "-p", "tabtitle=a b" };
        QTest::newRow("$TERMINAL not installed") << "nosuchterm" << QStringList { "foot", "xterm" } << ""
                                                 << "foot" << QStringList { "--working-directory=FOLDER" };
        QTest::newRow("desktop setting") << "" << QStringList { "alacritty", "gnome-terminal" } << "alacritty"
                                         << "alacritty" << QStringList { "--working-directory", "FOLDER" };
        QTest::newRow("desktop setting not installed") << "" << QStringList { "konsole" } << "tilix"
                                                       << "konsole" << QStringList { "--workdir", "FOLDER" };
        // The options come from the link's target name, and the target's label is what gets
        // recorded.
        QTest::newRow("x-terminal-emulator, options of its target")
            << "" << QStringList { "x-terminal-emulator=gnome-terminal.wrapper", "konsole" } << ""
            << "gnome-terminal.wrapper" << QStringList { "--working-directory=FOLDER" };
        // Installation order does not matter: with xterm, wezterm and konsole all present, konsole
        // is chosen.
        QTest::newRow("list order") << "" << QStringList { "xterm", "wezterm", "konsole" } << ""
                                    << "konsole" << QStringList { "--workdir", "FOLDER" };
        QTest::newRow("wezterm") << "" << QStringList { "wezterm" } << ""
                                 << "wezterm" << QStringList { "start", "--cwd", "FOLDER" };
        QTest::newRow("xterm, working directory only") << "" << QStringList { "xterm" } << ""
                                                       << "xterm" << QStringList {};
    }

    void terminalLookup()
    {
        QFETCH(QString, terminal);
        QFETCH(QStringList, installed);
        QFETCH(QString, gsettings);
        QFETCH(QString, started);
        QFETCH(QStringList, arguments);

        test::TempDir dir;
        const std::string bin = dir / "bin";
        const std::string record = dir / "record";
        test::makeDirs(bin);
        test::makeDirs(dir / "elsewhere");
        writeFakeProgram(dir / "elsewhere/myterm", "myterm", record);
        // "link=target" puts the program in elsewhere, outside $PATH, and only a link to it in
        // bin.
        for (const QString& entry : installed) {
            const QStringList parts = entry.split('=');
            if (parts.size() == 2) {
                const std::string target = dir / ("elsewhere/" + parts[1].toStdString());
                writeFakeProgram(target, parts[1].toStdString(), record);
                test::makeSymlink(target, bin + "/" + parts[0].toStdString());
            } else {
                writeFakeProgram(bin + "/" + entry.toStdString(), entry.toStdString(), record);
            }
        }
        if (!gsettings.isEmpty()) {
            // The fake gsettings answers only the exact query shown. It prints the value in single
            // quotes, the form the real tool uses for strings.
            test::writeText(bin + "/gsettings",
                "#!/bin/sh\n[ \"$*\" = 'get org.gnome.desktop.default-applications.terminal exec' ] || exit 1\n"
                "printf \"'%s'\\n\" "
                    + gsettings.toStdString() + "\n");
            ::chmod((bin + "/gsettings").c_str(), 0755);
        }
        // A fresh environment, so only this PATH and $TERMINAL are visible to the lookup and not
        // the test runner's own.
        QProcessEnvironment environment;
        environment.insert("PATH", QString::fromStdString(bin));
        if (!terminal.isEmpty())
            environment.insert("TERMINAL", QString(terminal).replace("BIN", QString::fromStdString(bin)));
        const std::string folder = dir / "it's \"odd\" \\ #1\nü";
        test::makeDirs(folder);

        QVERIFY(platform::DesktopTerminal(environment).openAt(folder));
        QTRY_VERIFY(exists(record));
        const QList<QByteArray> fields = recorded(record);
        QCOMPARE(fields.value(0), started.toUtf8());
        // Field 1 is the script's working directory, so the terminal must start in the folder even
        // when no option names it.
        QCOMPARE(fields.value(1), QByteArray::fromStdString(folder));
        QStringList got;
        for (const QByteArray& field : fields.mid(2))
            got << QString::fromUtf8(field);
        // Fields from 2 on are the arguments; FOLDER in the expected list is replaced by the real
        // path.
        QCOMPARE(got, arguments.replaceInStrings("FOLDER", QString::fromStdString(folder)));
    }

    void terminalFolder_data()
    {
        QTest::addColumn<QByteArray>("path"); // below the temporary folder
        QTest::addColumn<QByteArray>("folder"); // the working directory the terminal gets
        QTest::newRow("folder") << QByteArray("odd 'dir'\nx") << QByteArray("odd 'dir'\nx");
        // A file opens its parent folder; a missing path or a name Qt cannot pass on falls back to
        // the nearest existing ancestor whose name Qt can handle.
        QTest::newRow("file") << QByteArray("odd 'dir'\nx/file.txt") << QByteArray("odd 'dir'\nx");
        QTest::newRow("gone") << QByteArray("odd 'dir'\nx/gone/deeper") << QByteArray("odd 'dir'\nx");
        QTest::newRow("name Qt cannot pass on") << QByteArray("odd 'dir'\nx/caf\xe9/sub") << QByteArray("odd 'dir'\nx");
    }

    void terminalFolder()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, folder);
        test::TempDir dir;
        test::makeDirs(dir / "bin");
        // The folder with the non-UTF-8 name does exist, so only its name, not its absence, can
        // make the code skip it.
        test::makeDirs(dir / "odd 'dir'\nx/caf\xe9/sub");
        test::writeText(dir / "odd 'dir'\nx/file.txt", "");
        writeFakeProgram(dir / "bin/foot", "foot", dir / "record");
        QProcessEnvironment environment;
        environment.insert("PATH", QString::fromStdString(dir / "bin"));

        QVERIFY(platform::DesktopTerminal(environment).openAt(dir / bytes(path)));
        QTRY_VERIFY(exists(dir / "record"));
        const QList<QByteArray> fields = recorded(dir / "record");
        QCOMPARE(fields.value(1), QByteArray::fromStdString(dir / bytes(folder)));
        // foot receives the folder joined to its option as one argument.
        QCOMPARE(fields.value(2), "--working-directory=" + QByteArray::fromStdString(dir / bytes(folder)));
    }

    void noTerminalFound()
    {
        test::TempDir dir;
        test::makeDirs(dir / "bin");
        // An existing file without execute permission does not count as an installed terminal.
        test::writeText(dir / "bin/konsole", "not executable");
        QProcessEnvironment environment;
        environment.insert("PATH", QString::fromStdString(dir / "bin"));
        environment.insert("TERMINAL", "nosuchterm");
        QVERIFY(!platform::DesktopTerminal(environment).openAt(dir.path()));
        // With an empty environment there is no PATH at all, and the lookup must still fail
        // without starting anything.
        QVERIFY(!platform::DesktopTerminal(QProcessEnvironment()).openAt(dir.path()));
    }

    // ---- Disk utility, clipboard

    void diskUtility_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("started"); // empty: nothing
        // When both tools are installed, gnome-disks is started.
        QTest::newRow("both") << QStringList { "partitionmanager", "gnome-disks" } << "gnome-disks";
        QTest::newRow("KDE only") << QStringList { "partitionmanager" } << "partitionmanager";
        QTest::newRow("none") << QStringList {} << "";
    }

    void diskUtility()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, started);
        test::TempDir dir;
        test::makeDirs(dir / "bin");
        for (const QString& name : installed)
            writeFakeProgram(dir / ("bin/" + name.toStdString()), name.toStdString(), dir / "record");
        QProcessEnvironment environment;
        environment.insert("PATH", QString::fromStdString(dir / "bin"));

        platform::DesktopDiskUtility(environment).open();
        if (started.isEmpty()) {
            // Checked at once, without waiting: with nothing installed, no program could write the
            // record.
            QVERIFY(!exists(dir / "record"));
            return;
        }
        QTRY_VERIFY(exists(dir / "record"));
        const QList<QByteArray> fields = recorded(dir / "record");
        QCOMPARE(fields.value(0), started.toUtf8());
        // Two fields are only the label and the working directory, so the tool got no arguments.
        QCOMPARE(fields.size(), 2); // no arguments
    }

    void copyPathReplacesTheClipboard()
    {
        // The clipboard takes ownership of this object. It carries both URLs and text, so a
        // replacement that only set the text would leave the URLs behind.
        auto* previous = new QMimeData;
        previous->setUrls({ QUrl("file:///somewhere/else") });
        previous->setText("earlier");
        QGuiApplication::clipboard()->setMimeData(previous);

        const QString path = QStringLiteral("/tmp/it's \"odd\" \\ #1\nGrüße");
        platform::linuxFileActions().clipboard->setText(path);
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
        // The URLs are gone, so the whole clipboard content was replaced, not just its text.
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasUrls());
    }

private:
    std::unique_ptr<PrivateBus> m_bus;
};

VASKORO_TEST(FileActionsTest)
#include "FileActionsTest.moc"
