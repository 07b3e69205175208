/*
 * Tests the model's scans: publishing and caching a finished walk, drive extras for free and
 * hidden space, how the size measure follows the shown result, cancelling, home and custom folder
 * sizes, rescans and progress. Each test makes files under a temporary home, scans, waits with
 * test::waitForScan and checks the root, the results cache and the stored settings. The extra scan
 * arguments are expected bytes, a display name and free bytes; folder scans pass 0 and nothing.
 */
#include "ModelSupport.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace vaskoro;
using core::NodePtr;
using test::child;

class ScanTest : public QObject
{
    Q_OBJECT

private slots:
    // A scan reports itself at once; the tree is only published, cached and shown when the walk
    // ends.
    void aFinishedScanIsPublishedCachedAndShown()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "data/sub");
        test::makeFile(environment / "data/sub/big.bin", 300'000, 8192);
        test::makeFile(environment / "data/small.txt", 10, 10);
        const auto model = environment.makeModel();
        QSignalSpy overview(model.get(), &model::AppModel::showOverviewChanged);
        QSignalSpy revision(model.get(), &model::AppModel::revisionChanged);

        model->scan(environment / "data", 0, std::nullopt, std::nullopt);
        // At once: the start page shows the running scan.
        QVERIFY(model->isScanning());
        QCOMPARE(model->scanTarget(), std::optional(environment / "data"));
        QVERIFY(model->showOverview());
        QVERIFY(!model->root());
        QVERIFY(test::waitForScan(*model));

        const NodePtr root = model->root();
        QVERIFY(root);
        QCOMPARE(model->focus(), root);
        QCOMPARE(model->currentPath(), std::optional(environment / "data"));
        // Three entries are counted: the sub folder and the two files. Logical total: 300'000 + 10
        // = 300'010.
        QCOMPARE(model->scannedCount(), 3);
        QCOMPARE(root->logical(), 300'010);
        QVERIFY(!model->showOverview());
        QVERIFY(!model->scanTarget());
        // Publishing the finished tree counts as exactly one revision.
        QCOMPARE(revision.count(), 1);
        const auto& entry = model->results().at(environment / "data");
        QCOMPARE(entry.root, root);
        QCOMPARE(entry.scannedCount, 3);
        QCOMPARE(entry.request.path, environment / "data");
        QVERIFY(!root->freeNode());
        QVERIFY(!root->hiddenSpace());
        QCOMPARE(core::FileNode::sizeMode(), core::SizeMode::logical);
    }

    // beyondScanned is added to the first scan's allocated total to form the expected bytes.
    // Hidden space appears only when the excess is above 100'000'000, and then equals that excess.
    void driveScansGetFreeAndHiddenSpace_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("beyondScanned"); // expected bytes − scanned allocated bytes
        QTest::addColumn<bool>("hasFreeNode");
        QTest::addColumn<qint64>("hidden"); // -1: none
        QTest::newRow("free, hidden at the limit")
            << qint64(5'000'000'000) << qint64(100'000'000) << true << qint64(-1);
        QTest::newRow("free, hidden just above")
            << qint64(5'000'000'000) << qint64(100'000'001) << true << qint64(100'000'001);
        QTest::newRow("no free space") << qint64(0) << qint64(200'000'000) << false << qint64(200'000'000);
    }

    void driveScansGetFreeAndHiddenSpace()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, beyondScanned);
        QFETCH(bool, hasFreeNode);
        QFETCH(qint64, hidden);
        test::ModelEnvironment environment;
        test::makeDirs(environment / "drive/d");
        test::makeFile(environment / "drive/d/f.bin", 70'000, 12'288);
        const auto model = environment.makeModel();
        // A plain first scan measures the allocated size that the drive scan's expected bytes are
        // built from.
        model->scan(environment / "drive", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        const std::int64_t scanned = model->root()->onDisk();

        model->scan(environment / "drive", scanned + beyondScanned, std::string("Drive"), freeBytes);
        QVERIFY(test::waitForScan(*model));
        const NodePtr root = model->root();
        QCOMPARE(bool(root->freeNode()), hasFreeNode);
        if (hasFreeNode) {
            QCOMPARE(root->freeSpace(), std::optional<std::int64_t>(freeBytes));
            // The free node carries freeBytes as both its logical and its allocated size, and
            // stands outside the tree with no parent.
            QCOMPARE(root->freeNode()->sizes(), (core::SizePair { freeBytes, freeBytes }));
            QVERIFY(root->freeNode()->isAggregate());
            QVERIFY(!root->freeNode()->parent());
        }
        QCOMPARE(root->hiddenSpace().value_or(-1), hidden);
        QCOMPARE(root->name(), std::string("Drive"));
        // A drive always shows allocated sizes; the user's choice stays stored as it was.
        QCOMPARE(core::FileNode::sizeMode(), hasFreeNode ? core::SizeMode::onDisk : core::SizeMode::logical);
        QCOMPARE(model->sizeMode(), core::SizeMode::logical);
    }

    // A 10'000'000-byte sparse file against a 100'000-byte dense one. By logical size sparse comes
    // first, by allocated size dense does, so the first child shows which measure is active.
    void switchingBetweenADriveAndAFolderSwitchesTheMeasure()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "drive");
        test::makeDirs(environment / "folder");
        // Logical order and allocated order disagree: a big sparse file against a small dense one.
        test::makeFile(environment / "drive/sparse", 10'000'000, 0);
        test::makeFile(environment / "drive/dense", 100'000, 100'000);
        test::makeFile(environment / "folder/sparse", 10'000'000, 0);
        test::makeFile(environment / "folder/dense", 100'000, 100'000);
        const auto model = environment.makeModel();
        // The name and free bytes make this a drive scan. The folder scan that follows is shown
        // last, so the logical measure applies at first.
        model->scan(environment / "drive", 0, std::string("Drive"), std::int64_t { 1'000'000 });
        QVERIFY(test::waitForScan(*model));
        model->scan(environment / "folder", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));

        const auto firstName = [&model] { return model->root()->children().front()->baseName(); };
        QCOMPARE(core::FileNode::sizeMode(), core::SizeMode::logical);
        QCOMPARE(firstName(), std::string("sparse"));
        model->showResult(environment / "drive");
        QCOMPARE(core::FileNode::sizeMode(), core::SizeMode::onDisk);
        QCOMPARE(firstName(), std::string("dense"));
        model->showResult(environment / "folder");
        QCOMPARE(core::FileNode::sizeMode(), core::SizeMode::logical);
        QCOMPARE(firstName(), std::string("sparse"));
        QCOMPARE(platform::SettingsStore(QString::fromStdString(environment.settingsPath())).string("sizeMode"),
            std::nullopt); // the user's choice was never touched
    }

    // Expected bytes alone do not make a drive. Without a name and free bytes there is no free or
    // hidden space, even for a huge value.
    void aFolderScanNeverGetsDriveSpace()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "f");
        test::makeFile(environment / "f/a.bin", 4096, 4096);
        const auto model = environment.makeModel();
        model->scan(environment / "f", 900'000'000'000, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        QVERIFY(!model->root()->freeNode());
        QVERIFY(!model->root()->freeSpace());
        QVERIFY(!model->root()->hiddenSpace());
    }

    void aCancelledOrSupersededScanNeverPublishesItsTree()
    {
        test::ModelEnvironment environment;
        // 200 nested branches make the walk long enough that cancelScan runs while it is still
        // going.
        for (int i = 0; i < 200; ++i)
            test::makeDirs(environment / ("first/" + std::to_string(i) + "/deeper/still"));
        test::makeDirs(environment / "second");
        test::makeFile(environment / "second/s.bin", 5);
        const auto model = environment.makeModel();
        std::vector<std::string> published; // every root assigned, "" for none
        connect(model.get(), &model::AppModel::rootChanged, this,
            [&] { published.push_back(model->root() ? model->root()->path() : ""); });

        model->scan(environment / "first", 0, std::nullopt, std::nullopt);
        model->cancelScan();
        QVERIFY(!model->isScanning());
        model->scan(environment / "second", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        // The cancelled walk may finish later. Its tree must be dropped, so only two null roots
        // come before the second tree.
        QTest::qWait(200); // let the first walk unwind and hand in its tree
        QCOMPARE(published, (std::vector<std::string> { "", "", environment / "second" }));
        QVERIFY(!model->results().contains(environment / "first"));

        // Cancelling alone: back to the start page with no result, and nothing arrives later.
        model->scan(environment / "first", 0, std::nullopt, std::nullopt);
        model->cancelScan();
        QTest::qWait(300);
        QVERIFY(!model->root());
        QVERIFY(model->showOverview());
        QVERIFY(!model->isScanning());
        QVERIFY(model->results().contains(environment / "second")); // the earlier result stays cached
    }

    // Scanning the home folder itself records its sizes. They also reach the settings file, as the
    // reopened model shows.
    void scanningTheHomeFolderRemembersItsSizes()
    {
        test::ModelEnvironment environment;
        test::makeFile(environment / "notes.txt", 5000, 4096);
        const auto model = environment.makeModel();
        model->scan(environment.home(), 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        QVERIFY(model->homeSizes());
        QCOMPARE(model->homeSizes()->logical, model->root()->logical());
        QVERIFY(model->homeSizeRefreshed()); // the scan measured it: no second measurement
        const auto reopened = environment.makeModel();
        QCOMPARE(reopened->homeSizes(), model->homeSizes());
    }

    // A scan of a subfolder starts one background measurement of the home folder. The sizes arrive
    // later, and the report's 123'456 bytes make up the whole logical total.
    void anotherScanMeasuresTheHomeFolderOnceInTheBackground()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "docs");
        test::makeFile(environment / "docs/report.pdf", 123'456, 8192);
        const auto model = environment.makeModel();
        model->scan(environment / "docs", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        QVERIFY(model->homeSizeRefreshed());
        QTRY_VERIFY_WITH_TIMEOUT(model->homeSizes().has_value(), 10000);
        QCOMPARE(model->homeSizes()->logical, 123'456);
    }

    // A scan of a listed custom folder stores its sizes as [allocated, logical], in the model and
    // in the settings file.
    void scanningACustomFolderStoresItsSizes()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "mine");
        test::makeFile(environment / "mine/a.bin", 777, 4096);
        platform::SettingsStore(QString::fromStdString(environment.settingsPath()))
            .setValue("customFolders", QJsonArray { QString::fromStdString(environment / "mine") });
        const auto model = environment.makeModel();
        model->scan(environment / "mine", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        const std::vector<std::int64_t> expected { model->root()->onDisk(), 777 };
        QCOMPARE(model->savedSizes().at(environment / "mine"), expected);
        const platform::SettingsStore stored(QString::fromStdString(environment.settingsPath()));
        const QJsonArray sizes = stored.value("savedSizes")[QString::fromStdString(environment / "mine")].toArray();
        QCOMPARE(sizes.size(), 2);
        QCOMPARE(platform::integerValue(sizes[1]), std::optional<qint64>(777));
    }

    // A rescan of the same path replaces the cached tree and resets its navigation: the focus goes
    // back to the new root and the back stack is emptied.
    void aRescanReplacesTheCacheEntryAndItsNavigation()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "r/sub");
        test::makeFile(environment / "r/sub/x", 100);
        const auto model = environment.makeModel();
        model->scan(environment / "r", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        const NodePtr first = model->root();
        model->navigateTo(child(first, "sub"));
        model->scan(environment / "r", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        const auto& entry = model->results().at(environment / "r");
        QVERIFY(entry.root != first);
        QCOMPARE(entry.focus, entry.root);
        QVERIFY(entry.backStack.empty());
        QCOMPARE(model->focus(), model->root());
    }

    // 300 files give the walk time to report progress: at least the reset at the start and the
    // final count.
    void progressIsPublishedWhileTheWalkRuns()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "many");
        for (int i = 0; i < 300; ++i)
            test::makeFile(environment / ("many/f" + std::to_string(i)), 1000 + i);
        const auto model = environment.makeModel();
        QSignalSpy counts(model.get(), &model::AppModel::scannedCountChanged);
        model->scan(environment / "many", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        QCOMPARE(model->scannedCount(), 300);
        QVERIFY(counts.count() >= 2); // reset at the start, the final count at the end
    }
};

VASKORO_TEST(ScanTest)
#include "ScanTest.moc"
