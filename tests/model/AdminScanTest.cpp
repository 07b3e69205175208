/*
 * Tests the model's scan as administrator. Through the injected Elevation, the model runs a copy
 * of the program with a folder, a result file, a progress file, a cancel file and an optional
 * name, and waits for it on a background thread. FakeElevation records those arguments and the
 * exchange folder's mode, then runs the copy unelevated or fakes an outcome. The tests cover a
 * successful scan whose result becomes the model's root, byte-exact arguments, cancelling,
 * progress reading and failure messages. Every path ends with the temporary exchange folders
 * removed. One test drives the real PkexecElevation against a shell-script stub.
 */
#include "ModelSupport.h"
#include "TestMain.h"
#include "l10n/L10n.h"
#include "platform/PkexecElevation.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <sys/stat.h>

using namespace vaskoro;

namespace
{

// Stands in for pkexec: runs whatever the test says on the background thread the model
// waits on, usually our real executable without elevation.
class FakeElevation : public platform::Elevation
{
public:
    using Arguments = std::vector<std::string>;
    using Behaviour = std::function<Outcome(const std::string& executable, const Arguments& arguments)>;
    // The behaviour decides what happens to each request; runDirectly, exited and the per-test
    // lambdas supply it.
    explicit FakeElevation(Behaviour behaviour)
        : m_behaviour(std::move(behaviour))
    {
    }
    // Runs on the model's waiting thread. The folder holding the result file in arguments[2] is
    // stat-ed before the behaviour runs, so its mode is the one the copy would meet.
    Outcome run(const std::string& executable, const Arguments& arguments) override
    {
        struct stat status {
        };
        const std::string folder = arguments[2].substr(0, arguments[2].rfind('/'));
        // st_mode & 07777 keeps the permission, set-id and sticky bits and drops the file type;
        // folderMode stays 0 if stat fails.
        if (::stat(folder.c_str(), &status) == 0)
            folderMode = status.st_mode & 07777;
        received = arguments;
        return m_behaviour(executable, arguments);
    }
    // Matches the 126 exit status used by the "dialog dismissed" row and by the stub pkexec below.
    int dismissedStatus() const override { return 126; }

    // Atomic because it is written on the background thread while the main thread polls it with
    // QTRY_VERIFY. received is read only after the scan has finished.
    std::atomic<unsigned> folderMode { 0 };
    Arguments received;

private:
    Behaviour m_behaviour;
};

// Turns raw path bytes into a QString through Qt's file-name decoding, so that QFile reaches the
// same path, including bytes that are not UTF-8.
QString text(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Runs the copy without elevation, so the whole exchange is exercised for real.
FakeElevation::Outcome runDirectly(const std::string& executable, const FakeElevation::Arguments& arguments)
{
    return platform::runAndWait(executable, arguments);
}

// Builds an outcome as if the process started and exited with the given status and standard error.
FakeElevation::Outcome exited(int status, QByteArray standardError)
{
    FakeElevation::Outcome outcome;
    outcome.started = true;
    outcome.exitCode = status;
    outcome.standardError = std::move(standardError);
    return outcome;
}

// The expected message in the current language: the inner text placed into the administrator-scan
// failure sentence.
QString failureText(const std::string& inner)
{
    return QString::fromStdString(l10n::L10n::format("Der Scan als Administrator ist fehlgeschlagen:\n%@", { inner }));
}

// Members are destroyed in reverse order, so the model goes before the elevation and the
// environment whose folders it uses.
struct Setup {
    test::ModelEnvironment environment;
    std::shared_ptr<FakeElevation> elevation;
    std::unique_ptr<model::AppModel> model;

    explicit Setup(FakeElevation::Behaviour behaviour)
        : elevation(std::make_shared<FakeElevation>(std::move(behaviour)))
    {
        auto services = environment.services();
        services.elevation = elevation;
        model = std::make_unique<model::AppModel>(std::move(services));
    }
    // Lists the exchange folders the model left in the environment's temporary folder. They must
    // all be gone after success, failure or cancel.
    QStringList exchangeFolders() const
    {
        return QDir(QString::fromStdString(environment.services().temporaryFolder()))
            .entryList({ "vaskoro-admin-*" }, QDir::Dirs);
    }
};

} // namespace

class AdminScanTest : public QObject
{
    Q_OBJECT

private slots:
    // Shell-quoting characters in the folder and name would split or expand arguments if they ever
    // passed through a shell.
    void theElevatedCopyScansAndItsResultIsShown()
    {
        Setup setup(runDirectly);
        // Quote, double quote, backslash, dollar and spaces must reach the copy as one argument.
        const std::string odd = setup.environment / "it's \"odd\" \\ $HOME dir";
        test::makeDirs(odd + "/sub");
        test::makeFile(odd + "/sub/data.bin", 40'000, 8192);
        const std::string name = "Name with 'quote' & $(x)";

        setup.model->scanAsAdministrator(odd, 0, name, std::nullopt);
        QVERIFY(setup.model->isScanning());
        QVERIFY(test::waitForScan(*setup.model));
        QVERIFY2(!setup.model->errorMessage(), qPrintable(setup.model->errorMessage().value_or("")));
        QCOMPARE(setup.elevation->received.at(1), odd);
        // The received indices are 1 for the scanned folder and 5 for the display name.
        QCOMPARE(setup.elevation->received.at(5), name);
        // 0700 means only the owner may read, write or enter the exchange folder.
        QCOMPARE(setup.elevation->folderMode.load(), 0700u);

        const auto root = setup.model->root();
        QVERIFY(root);
        QCOMPARE(root->path(), odd);
        QCOMPARE(root->name(), name);
        QCOMPARE(test::child(root, "sub")->logical(), 40'000);
        QVERIFY(setup.model->scannedAsAdmin());
        QCOMPARE(setup.model->scannedCount(), 2);
        // After success the model shows the result, not the overview, and keeps no admin folder.
        QVERIFY(!setup.model->showOverview());
        QVERIFY(!setup.model->adminDir());
        QVERIFY(setup.exchangeFolders().isEmpty());

        // The mark stays with the cached result.
        setup.model->scan(setup.environment / "sub-other", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*setup.model));
        QVERIFY(!setup.model->scannedAsAdmin());
        setup.model->showResult(odd);
        QVERIFY(setup.model->scannedAsAdmin());
    }

    // \xE9 and \xFF are not valid UTF-8, so any round trip through a Unicode string would alter
    // the path.
    void aFolderNameThatIsNotUtf8ReachesTheCopyExactly()
    {
        Setup setup(runDirectly);
        const std::string bytes = setup.environment / "caf\xE9 \xFF";
        test::makeDirs(bytes);
        test::makeFile(bytes + "/f", 1234);
        setup.model->scanAsAdministrator(bytes, 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*setup.model));
        QVERIFY2(!setup.model->errorMessage(), qPrintable(setup.model->errorMessage().value_or("")));
        QCOMPARE(setup.model->root()->path(), bytes);
        QCOMPARE(setup.model->root()->logical(), 1234);
        QCOMPARE(setup.model->currentPath(), std::optional(bytes));
    }

    // The cancel file in arguments[4] is the copy's only signal to stop, so the behaviour waits up
    // to ten seconds, in 10 ms steps, until it exists and then runs the copy.
    void cancellingEndsTheCopyAndShowsNothing()
    {
        std::atomic<int> status { -1 };
        Setup setup([&status](const std::string& executable, const FakeElevation::Arguments& arguments) {
            // Hold the copy back until the user has cancelled: it then finds the cancel file.
            for (int waited = 0; waited < 10000 && !QFile::exists(text(arguments[4])); waited += 10)
                QThread::msleep(10);
            auto outcome = platform::runAndWait(executable, arguments);
            status = outcome.exitCode;
            return outcome;
        });
        test::makeDirs(setup.environment / "tree");
        setup.model->scanAsAdministrator(setup.environment / "tree", 0, std::nullopt, std::nullopt);
        // A nonzero folderMode means run has been entered, so the cancel below hits a copy that is
        // already under way.
        QTRY_VERIFY(setup.elevation->folderMode.load() != 0);
        setup.model->cancelScan();
        // Cancelling ends the model's scanning state at once, without waiting for the copy.
        QVERIFY(!setup.model->isScanning());
        QTRY_COMPARE_WITH_TIMEOUT(status.load(), 2, 10000);
        QTRY_VERIFY(setup.exchangeFolders().isEmpty());
        // Gives any late signal from the finished copy time to arrive before checking that it was
        // ignored.
        QTest::qWait(100);
        QVERIFY(!setup.model->errorMessage());
        QVERIFY(!setup.model->root());
        QVERIFY(setup.model->showOverview());
        QVERIFY(!setup.model->adminDir());
    }

    void failuresBecomeOneMessage_data()
    {
        QTest::addColumn<int>("kind"); // 0 exit status, 1 not started, 2 unreadable result
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("standardError");
        QTest::addColumn<QString>("message"); // empty: no message
        // The expected messages are built here in English, and the language stays set so the
        // model's messages during the test are in English too.
        l10n::L10n::setCurrent(l10n::AppLanguage::english);
        QTest::newRow("status with text") << 0 << 1 << QByteArray("Error executing command as another user")
                                          << failureText("Error executing command as another user");
        QTest::newRow("status without text")
            << 0 << 3 << QByteArray() << failureText(l10n::L10n::format("Beendet mit Status %d", { "3" }));
        QTest::newRow("dialog dismissed") << 0 << 126 << QByteArray("dismissed") << QString();
        QTest::newRow("cancel reported as -128") << 0 << 1 << QByteArray("User canceled. (-128)") << QString();
        QTest::newRow("not started") << 1 << 0 << QByteArray()
                                     << failureText(l10n::L10n::format(
                                            "osascript konnte nicht gestartet werden: %@", { "No such file" }));
        QTest::newRow("unreadable result")
            << 2 << 0 << QByteArray()
            << failureText(l10n::L10n::translate("Das Scanergebnis konnte nicht gelesen werden."));
    }

    void failuresBecomeOneMessage()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, standardError);
        QFETCH(QString, message);
        // The lambda captures the fetched values by reference; they outlive it because waitForScan
        // returns only after the behaviour has run. kind 1 reports a start error, and kind 2
        // writes JSON that lacks its closing brace into the result file before exiting.
        Setup setup([&](const std::string&, const FakeElevation::Arguments& arguments) {
            if (kind == 1) {
                FakeElevation::Outcome outcome;
                outcome.startError = "No such file";
                return outcome;
            }
            if (kind == 2) {
                QFile result(text(arguments[2]));
                result.open(QIODevice::WriteOnly);
                result.write("{\"root\": {\"p\": \"/x\"}");
                result.close();
            }
            return exited(status, standardError);
        });
        test::makeDirs(setup.environment / "tree");
        setup.model->scanAsAdministrator(setup.environment / "tree", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*setup.model));
        QTRY_VERIFY(setup.exchangeFolders().isEmpty());
        QCOMPARE(setup.model->errorMessage().value_or(QString()), message);
        QVERIFY(!setup.model->root());
        QVERIFY(setup.model->showOverview());
        QVERIFY(!setup.model->adminDir());
    }

    // The model polls the progress file in arguments[3]. A full "count bytes" pair is shown, while
    // a half-written or empty file leaves the last figures in place.
    void progressFromTheCopyIsShownWhenComplete()
    {
        Setup setup([](const std::string&, const FakeElevation::Arguments& arguments) {
            const auto write = [&](const char* content) {
                QFile progress(text(arguments[3]));
                progress.open(QIODevice::WriteOnly | QIODevice::Truncate);
                progress.write(content);
                progress.close();
                QThread::msleep(700); // more than two of the model's reads
            };
            write("12 345");
            write("13"); // half-written: ignored
            write("");
            return exited(1, "stop");
        });
        std::vector<std::pair<std::int64_t, std::int64_t>> seen;
        connect(setup.model.get(), &model::AppModel::scannedBytesChanged, this,
            [&] { seen.emplace_back(setup.model->scannedCount(), setup.model->scannedBytes()); });
        test::makeDirs(setup.environment / "tree");
        setup.model->scanAsAdministrator(setup.environment / "tree", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*setup.model));
        // Every signal after the reset must carry 12 and 345, so neither the half-written nor the
        // empty file produced other figures.
        QVERIFY(seen.size() >= 2); // the reset to 0, then the copy's figures
        for (std::size_t i = 1; i < seen.size(); ++i)
            QCOMPARE(seen[i], (std::pair<std::int64_t, std::int64_t>(12, 345)));
    }

    // The stub writes each argument it receives on its own line into a file beside itself and
    // fails like a refused authorisation, so the exact argument list can be compared.
    void pkexecGetsEveryArgumentAsItIs()
    {
        // A stand-in pkexec that writes each argument on its own line and exits with 126.
        test::TempDir dir;
        const std::string fake = dir / "pkexec";
        test::writeText(fake,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
            "echo 'Not authorized' >&2\nexit 126\n");
        QVERIFY(QFile::setPermissions(QString::fromStdString(fake), QFile::ReadOwner | QFile::ExeOwner));
        platform::PkexecElevation elevation(fake);
        const FakeElevation::Arguments arguments { "--admin-scan", "/it's \"odd\" \\ $HOME caf\xE9", "/r", "/p", "/c",
            "" };
        const auto outcome = elevation.run("/usr/bin/vaskoro", arguments);
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, elevation.dismissedStatus());
        QCOMPARE(outcome.standardError, QByteArray("Not authorized\n"));
        // PkexecElevation puts --disable-internal-agent and the executable before the caller's
        // arguments.
        std::string expected = "--disable-internal-agent\n/usr/bin/vaskoro\n";
        for (const auto& argument : arguments)
            expected += argument + "\n";
        QCOMPARE(test::readText(fake + ".args"), expected); // byte for byte, non-UTF-8 included

        // A pkexec path that does not exist yields an outcome marked not started, with a start
        // error text.
        const auto missing = platform::PkexecElevation(dir / "nothing").run("/x", {});
        QVERIFY(!missing.started);
        QVERIFY(!missing.startError.isEmpty());
    }

    void noExecutableMeansAMessageAndNoScan()
    {
        test::ModelEnvironment environment;
        auto services = environment.services();
        // An empty executable path stops the scan before anything is run and leaves only the
        // translated message.
        services.executablePath = [] { return std::string(); };
        services.elevation = std::make_shared<FakeElevation>(runDirectly);
        model::AppModel model(std::move(services));
        model.scanAsAdministrator("/", 0, std::nullopt, std::nullopt);
        QVERIFY(!model.isScanning());
        QCOMPARE(model.errorMessage(),
            std::optional(
                QString::fromStdString(l10n::L10n::translate("Der Programmpfad konnte nicht ermittelt werden."))));
    }
};

VASKORO_TEST(AdminScanTest)
#include "AdminScanTest.moc"
