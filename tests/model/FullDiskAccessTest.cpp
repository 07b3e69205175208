/*
 * Tests the full-disk-access probe in two ways: the decision function isGranted, fed a fake open
 * that returns an errno per candidate path, and AppModel's start-up check and watch loop driven by
 * an injected probe. The table shows the rule. Candidates are tried in order, and the first that
 * opens or fails with EPERM or EACCES decides. ENOENT and other errors move on to the next
 * candidate. Granted is the answer when none decides.
 */
#include "model/FullDiskAccess.h"

#include "ModelSupport.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <map>

using namespace vaskoro;
namespace probe = vaskoro::model::FullDiskAccess;

class FullDiskAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void theProbeJudgesByTheFirstTellingCandidate_data()
    {
        QTest::addColumn<int>("userError"); // errno of the user's database, 0 = readable
        QTest::addColumn<int>("systemError");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("opened"); // candidates tried
        QTest::newRow("user database readable") << 0 << EPERM << true << 1;
        QTest::newRow("user database protected") << EPERM << 0 << false << 1;
        QTest::newRow("user database refused") << EACCES << 0 << false << 1;
        QTest::newRow("only the system one, readable") << ENOENT << 0 << true << 2;
        QTest::newRow("only the system one, protected") << ENOENT << EPERM << false << 2;
        QTest::newRow("neither exists") << ENOENT << ENOENT << true << 2;
        QTest::newRow("other errors") << EIO << ENOTDIR << true << 2;
    }

    void theProbeJudgesByTheFirstTellingCandidate()
    {
        QFETCH(int, userError);
        QFETCH(int, systemError);
        QFETCH(bool, granted);
        QFETCH(int, opened);
        // Built from the given home folder; the rows treat the first as the user's database and
        // the second as the system one.
        const auto candidates = probe::candidates("/home/u");
        QCOMPARE(candidates.size(), std::size_t(2));
        const std::map<std::string, int> errors { { candidates[0], userError }, { candidates[1], systemError } };
        int tried = 0;
        QCOMPARE(probe::isGranted(candidates,
                     [&](const std::string& path) {
                         ++tried;
                         // at() throws for any path other than the two candidates.
                         return errors.at(path);
                     }),
            granted);
        QCOMPARE(tried, opened);
    }

    void onThisSystemThePermissionCountsAsGranted()
    {
        // Linux has no such database: real opens fail with ENOENT, which does not nag.
        test::TempDir home;
        QVERIFY(probe::isGranted(home.path()));
        // A readable database file made where the user's would be also counts as granted.
        test::makeDirs(home / "Library/Application Support/com.apple.TCC");
        // A readable file of 10 bytes at the user's candidate path opens without error, so it
        // decides as granted.
        test::makeFile(home / "Library/Application Support/com.apple.TCC/TCC.db", 10);
        QVERIFY(probe::isGranted(home.path()));
    }

    void aMissingPermissionIsWatchedUntilGranted()
    {
        test::ModelEnvironment environment;
        const auto model = environment.makeModel();
        bool granted = false;
        int probes = 0;
        // The injected probe counts its calls and returns whatever the test sets, so the watch can
        // be driven without real files.
        model->setFullDiskAccessProbe([&] {
            ++probes;
            return granted;
        });
        QSignalSpy lacks(model.get(), &model::AppModel::lacksFullDiskAccessChanged);
        model->checkFullDiskAccessAtStart();
        QVERIFY(model->lacksFullDiskAccess());
        QVERIFY(model->isWatchingFullDiskAccess());
        // A second start-up check does nothing: the probe count stays at 1.
        model->checkFullDiskAccessAtStart(); // once per process
        QCOMPARE(probes, 1);
        model->recheckFullDiskAccess(); // still missing
        QVERIFY(model->lacksFullDiskAccess());

        granted = true;
        QTRY_VERIFY_WITH_TIMEOUT(!model->lacksFullDiskAccess(), 3000); // the 1.5 s timer notices
        QVERIFY(!model->isWatchingFullDiskAccess());
        const int probesWhenGranted = probes;
        // Once granted, the watch has stopped, and a recheck no longer probes.
        model->recheckFullDiskAccess(); // never probed again
        QCOMPARE(probes, probesWhenGranted);
        // Two changes: lacking at start, then granted.
        QCOMPARE(lacks.count(), 2);
    }

    void aGrantedPermissionStartsNoWatch()
    {
        test::ModelEnvironment environment;
        const auto model = environment.makeModel();
        // On Linux the real probe finds no database, so no watch starts.
        model->checkFullDiskAccessAtStart(); // the real probe on Linux
        QVERIFY(!model->lacksFullDiskAccess());
        QVERIFY(!model->isWatchingFullDiskAccess());
    }
};

VASKORO_TEST(FullDiskAccessTest)
#include "FullDiskAccessTest.moc"
