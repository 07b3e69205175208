/*
 * Tests the top-files search of AppModel, which looks for the largest files under a scope folder
 * without building a tree result. The tests check what the model reports during and after such a
 * search, and that the scope is stored for a new model. They also cover how a picked folder is
 * searched, how the expected byte count is derived from known sizes, and that starting a search
 * cancels a running tree scan.
 */
#include "ModelSupport.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vaskoro;

class TopFilesSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void aSearchPublishesTheHeaviestFilesAndRemembersItsScope()
    {
        test::ModelEnvironment environment;
        test::makeDirs(environment / "scope/deep/er");
        // Thirty files of 100,000 to 3,000,000 bytes, so f29 is the largest.
        for (int i = 0; i < 30; ++i)
            test::makeFile(environment / ("scope/deep/er/f" + std::to_string(i)), 100'000 * (i + 1), 0);
        const auto model = environment.makeModel();
        model->setVolumeSource([] { return std::vector<model::VolumeInfo>(); });
        // While the search runs, scanKind is topFiles and the top-files screen is not yet shown.
        model->scanTopFiles(environment / "scope");
        QVERIFY(model->isScanning());
        QCOMPARE(model->scanKind(), model::ScanKind::topFiles);
        QVERIFY(!model->showTopFiles());
        QVERIFY(test::waitForScan(*model));

        QVERIFY(model->topFiles());
        const auto& result = *model->topFiles();
        // Only the 20 largest of the 30 files are kept, largest first.
        QCOMPARE(result.files.size(), std::size_t(20));
        QCOMPARE(QString::fromStdString(result.files.front().path),
            QString::fromStdString(environment / "scope/deep/er/f29"));
        QCOMPARE(result.scopePath, environment / "scope");
        // The count of 32 is two more than the 30 files.
        QCOMPARE(result.scannedCount, 32);
        // Once the search is done, scanKind returns to drive, and the top-files screen is shown
        // over the overview with no tree root.
        QCOMPARE(model->scanKind(), model::ScanKind::drive);
        QVERIFY(model->showTopFiles());
        QVERIFY(model->showOverview());
        QVERIFY(!model->root()); // no tree result
        QCOMPARE(model->topFilesScope(), environment / "scope");
        // A second model on the same settings reads the same scope back.
        QCOMPARE(environment.makeModel()->topFilesScope(), environment / "scope");
    }

    void theChosenFolderIsSearched()
    {
        struct Picker : model::FolderPicker {
            std::optional<std::string> answer;
            QString title;
            std::optional<std::string> chooseFolder(const QString& confirmTitle) override
            {
                title = confirmTitle;
                return answer;
            }
        } picker;
        test::ModelEnvironment environment;
        test::makeDirs(environment / "picked");
        test::makeFile(environment / "picked/one", 5, 0);
        const auto model = environment.makeModel();
        model->setVolumeSource([] { return std::vector<model::VolumeInfo>(); });
        model->setFolderPicker(&picker);
        // The answer is still nullopt, so no search starts, though the picker was asked with the
        // title "Search".
        model->chooseTopFilesFolder(); // cancelled
        QVERIFY(!model->isScanning());
        QCOMPARE(picker.title, QString("Search"));
        picker.answer = environment / "picked";
        model->chooseTopFilesFolder();
        QVERIFY(test::waitForScan(*model));
        QCOMPARE(model->topFiles()->scopePath, environment / "picked");
        model->setShowTopFiles(false); // leaving the screen keeps the result
        QVERIFY(model->topFiles());
    }

    void expectedBytesComeFromWhatIsKnown()
    {
        test::ModelEnvironment environment;
        {
            platform::SettingsStore store(QString::fromStdString(environment.settingsPath()));
            store.setValue("homeOnDisk", 5000);
            store.setValue("savedSizes", QJsonObject { { "/known", QJsonArray { 7000, 1 } } });
        }
        const auto model = environment.makeModel();
        std::vector<model::VolumeInfo> volumes;
        // Captured by reference, so later changes to volumes reach the model's next query.
        model->setVolumeSource([&volumes] { return volumes; });
        QCOMPARE(model->topFilesExpectedBytes("/"), 0); // no root volume: indeterminate
        model::VolumeInfo root;
        root.url = "/";
        root.isRoot = true;
        root.total = 100;
        root.available = 30;
        volumes.push_back(root);
        // For "/" the root volume's used space counts: total 100 minus available 30 gives 70.
        QCOMPARE(model->topFilesExpectedBytes("/"), 70);
        volumes[0].available = 500;
        // With available 500 above total 100 the difference would be negative, and 0 is returned.
        QCOMPARE(model->topFilesExpectedBytes("/"), 0);
        // Home and saved paths use the stored on-disk figure, the first of each pair: 5000 here
        // and 7000 for /known, whose second value is 1; a path with no stored size gives 0.
        QCOMPARE(model->topFilesExpectedBytes(environment.home()), 5000);
        QCOMPARE(model->topFilesExpectedBytes("/known"), 7000);
        QCOMPARE(model->topFilesExpectedBytes("/unknown"), 0);
    }

    void aSearchCancelsARunningTreeScan()
    {
        test::ModelEnvironment environment;
        for (int i = 0; i < 100; ++i)
            test::makeDirs(environment / ("tree/" + std::to_string(i) + "/a/b"));
        test::makeDirs(environment / "files");
        test::makeFile(environment / "files/x", 10);
        const auto model = environment.makeModel();
        model->setVolumeSource([] { return std::vector<model::VolumeInfo>(); });
        // The tree scan of 100 nested folder chains is still running when the search starts and
        // takes over.
        model->scan(environment / "tree", 0, std::nullopt, std::nullopt);
        model->scanTopFiles(environment / "files");
        QVERIFY(test::waitForScan(*model));
        // The extra wait lets any late result from the cancelled tree scan arrive, so the checks
        // below would catch it.
        QTest::qWait(200);
        QVERIFY(!model->root());
        QVERIFY(model->results().empty());
        QCOMPARE(model->topFiles()->files.size(), std::size_t(1));
    }
};

VASKORO_TEST(TopFilesSearchTest)
#include "TopFilesSearchTest.moc"
