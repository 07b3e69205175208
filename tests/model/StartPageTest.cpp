/*
 * Tests the start page of AppModel: which drives and folders it lists, and how custom folders and
 * hidden volumes are added, removed and stored. It also covers what happens when the shown folder
 * or drive goes away, and which stored sizes are reported. Each test gets a new ModelEnvironment
 * in init and a model whose volume list comes from the test's own vector, so a test can add drives
 * after the model exists. makeModel builds a second model on the same settings file, which is how
 * the tests check that a change was saved.
 */
#include "ModelSupport.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace vaskoro;

namespace
{

// Records every confirmation title it is asked with and always answers with the path given at
// construction, or nullopt to act as a cancelled dialog.
class FixedPicker : public model::FolderPicker
{
public:
    explicit FixedPicker(std::optional<std::string> answer)
        : m_answer(std::move(answer))
    {
    }
    std::optional<std::string> chooseFolder(const QString& confirmTitle) override
    {
        titles.push_back(confirmTitle);
        return m_answer;
    }
    QStringList titles;

private:
    std::optional<std::string> m_answer;
};

// Every row gets the same totals, 1,000,000,000 bytes of which 400,000,000 are free; only url,
// name and isRoot differ.
model::VolumeInfo drive(std::string url, std::string name, bool isRoot = false)
{
    model::VolumeInfo volume;
    volume.url = std::move(url);
    volume.name = std::move(name);
    volume.total = 1'000'000'000;
    volume.available = 400'000'000;
    volume.isRoot = isRoot;
    return volume;
}

// Reduces rows to their urls so a whole listing can be compared, in order, with one QCOMPARE.
std::vector<std::string> urls(const std::vector<model::VolumeInfo>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.url);
    return out;
}

} // namespace

class StartPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ModelEnvironment> fresh;
    std::unique_ptr<model::AppModel> model;
    std::vector<model::VolumeInfo> volumes;

    // A second model on the same settings file and home folder.
    void makeModel()
    {
        // The old model is destroyed before the new one is made, so two models never exist on the
        // same settings at once.
        model.reset();
        model = fresh->makeModel();
        volumes = { drive("/", "System", true), drive(fresh->home(), "Me"), drive("/media/usb", "USB") };
        // The lambda captures this and returns the current contents of volumes each time it is
        // called, so a later push_back is seen by whatever next calls the source.
        model->setVolumeSource([this] { return volumes; });
    }

private slots:
    void init()
    {
        fresh = std::make_unique<test::ModelEnvironment>();
        makeModel();
    }
    void cleanup()
    {
        // The model goes before the environment it was built on.
        model.reset();
        fresh.reset();
    }

    void foldersOnThePageAlreadyAreNotAddedAgain()
    {
        // Each of these is already a drive row, so addCustomFolder ignores it.
        for (const std::string& path : { std::string("/"), fresh->home(), std::string("/media/usb") })
            model->addCustomFolder(path);
        QVERIFY(model->customFolders().empty());
        model->addCustomFolder(*fresh / "a");
        // Adding the same folder twice stores it once.
        model->addCustomFolder(*fresh / "a");
        QCOMPARE(model->customFolders(), (std::vector<std::string> { *fresh / "a" }));
        makeModel(); // stored
        QCOMPARE(model->customFolders(), (std::vector<std::string> { *fresh / "a" }));
    }

    void pickingAHiddenDriveBringsItBackAndScansIt()
    {
        test::makeDirs(*fresh / "usb");
        volumes.push_back(drive(*fresh / "usb", "Stick"));
        // A hidden drive drops out of the rows even though the volume source still reports it.
        model->hideVolume(*fresh / "usb");
        QCOMPARE(urls(model->startPageRows(model->loadVolumes())),
            (std::vector<std::string> { "/", fresh->home(), "/media/usb" }));
        FixedPicker picker(*fresh / "usb");
        model->setFolderPicker(&picker);
        // The picker is asked with the title "Scan"; picking a hidden drive unhides it instead of
        // adding a custom folder, and a scan starts at once.
        model->chooseFolder();
        QCOMPARE(picker.titles, QStringList { "Scan" });
        QVERIFY(model->hiddenVolumes().empty());
        QVERIFY(model->customFolders().empty());
        QVERIFY(model->isScanning());
        QVERIFY(test::waitForScan(*model));
        QCOMPARE(model->currentPath(), std::optional(*fresh / "usb"));
    }

    void cancellingThePickerDoesNothing()
    {
        FixedPicker picker(std::nullopt);
        model->setFolderPicker(&picker);
        model->chooseFolder();
        QVERIFY(!model->isScanning());
        QVERIFY(model->customFolders().empty());
    }

    void removingTheShownFolderReturnsToTheStartPage()
    {
        test::makeDirs(*fresh / "mine/sub");
        test::makeFile(*fresh / "mine/sub/f", 1000);
        model->addCustomFolder(*fresh / "mine");
        model->scan(*fresh / "mine", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        // The finished scan left saved sizes for the folder, which removal must drop along with
        // the folder itself.
        QVERIFY(model->savedPair(*fresh / "mine"));
        // Removing the folder being shown clears current path, root and focus and returns to the
        // overview.
        model->removeCustomFolder(*fresh / "mine");
        QVERIFY(!model->currentPath());
        QVERIFY(!model->root());
        QVERIFY(!model->focus());
        QVERIFY(model->showOverview());
        QVERIFY(!model->results().contains(*fresh / "mine"));
        QVERIFY(!model->savedPair(*fresh / "mine"));
        // The new model shows that the folder list and saved sizes were removed from the settings
        // file, not only from memory.
        makeModel();
        QVERIFY(model->customFolders().empty());
        QVERIFY(model->savedSizes().empty());
    }

    void hidingTheShownDriveReturnsToTheStartPage()
    {
        test::makeDirs(*fresh / "drive");
        model->scan(*fresh / "drive", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        model->hideVolume(*fresh / "drive");
        // Hiding twice keeps a single entry, and hiding the drive being shown also drops its
        // result.
        model->hideVolume(*fresh / "drive");
        QCOMPARE(model->hiddenVolumes(), (std::vector<std::string> { *fresh / "drive" }));
        QVERIFY(!model->root());
        QVERIFY(model->showOverview());
        QVERIFY(model->results().empty());
    }

    void rowsListDrivesFoldersAndTheFolderBeingScanned()
    {
        test::makeDirs(*fresh / "here");
        model->addCustomFolder(*fresh / "here");
        model->addCustomFolder(*fresh / "gone");
        model->hideVolume("/media/usb");
        // Rows list the drives that are not hidden, then custom folders in the order added; a
        // folder that no longer exists stays listed but is marked unavailable.
        const auto rows = model->startPageRows(model->loadVolumes());
        QCOMPARE(urls(rows), (std::vector<std::string> { "/", fresh->home(), *fresh / "here", *fresh / "gone" }));
        QVERIFY(rows[2].isFolder);
        QCOMPARE(rows[2].name, std::string("here"));
        QVERIFY(!rows[2].isUnavailable);
        QVERIFY(rows[3].isUnavailable); // deleted outside the program: dimmed, still listed

        test::makeDirs(*fresh / "elsewhere");
        model->scan(*fresh / "elsewhere", 0, std::nullopt, std::nullopt);
        // While the scan runs, the folder being scanned, neither a drive nor a custom folder, is
        // added as the last row; once the scan ends, the list is back to four rows.
        const auto scanning = model->startPageRows(model->loadVolumes());
        QCOMPARE(scanning.back().url, *fresh / "elsewhere");
        QVERIFY(!scanning.back().isUnavailable);
        QVERIFY(test::waitForScan(*model));
        QCOMPARE(model->startPageRows(model->loadVolumes()).size(), std::size_t(4));
    }

    void pathsThatAreNotUtf8SurviveARestart()
    {
        // A folder name with raw bytes must survive a restart in custom folders and in saved
        // sizes, as must the hidden volume below.
        const std::string odd = *fresh / "caf\xE9 \xFF";
        test::makeDirs(odd);
        test::makeFile(odd + "/f", 4321);
        model->addCustomFolder(odd);
        // The literal is split because a hex escape would otherwise take the following d as
        // another hex digit.
        model->hideVolume("/media/\xC0"
                          "disk");
        model->scan(odd, 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        makeModel();
        QCOMPARE(model->customFolders(), (std::vector<std::string> { odd }));
        QCOMPARE(model->hiddenVolumes(),
            (std::vector<std::string> { "/media/\xC0"
                                        "disk" }));
        // The scan's logical size of 4321 bytes was saved under the raw path and is found again by
        // it.
        QCOMPARE(model->savedPair(odd)->logical, 4321);
        QVERIFY(!model->startPageRows(model->loadVolumes()).back().isUnavailable); // the very folder, found again
    }

    void sizesFollowTheSizeMode()
    {
        {
            // Written straight to the settings before the model starts: savedSizes maps a path to
            // an [on-disk, logical] pair, and entries of any other length are ignored.
            platform::SettingsStore store(QString::fromStdString(fresh->settingsPath()));
            store.setValue("homeOnDisk", 4096);
            store.setValue("homeLogical", 1000);
            store.setValue("savedSizes",
                QJsonObject { { "/two", QJsonArray { 8192, 5000 } }, { "/one", QJsonArray { 1 } },
                    { "/three", QJsonArray { 1, 2, 3 } } });
        }
        makeModel();
        // Before setSizeMode the logical figures are reported, 1000 for home and 5000 for /two.
        QCOMPARE(model->homeSize(), std::optional<std::int64_t>(1000));
        QCOMPARE(model->savedSize("/two"), std::optional<std::int64_t>(5000));
        QVERIFY(!model->savedSize("/one"));
        QVERIFY(!model->savedSize("/three"));
        // Switching to on-disk picks the other half of each pair: 4096 and 8192.
        model->setSizeMode(core::SizeMode::onDisk);
        QCOMPARE(model->homeSize(), std::optional<std::int64_t>(4096));
        QCOMPARE(model->savedSize("/two"), std::optional<std::int64_t>(8192));
    }

    void aHomeMeasurementOfNothingKeepsTheStoredSizes()
    {
        // Only the logical home size is stored; the on-disk one is absent.
        platform::SettingsStore(QString::fromStdString(fresh->settingsPath())).setValue("homeLogical", 777);
        makeModel(); // the temporary home is empty
        QSignalSpy home(model.get(), &model::AppModel::homeSizesChanged);
        // The home folder is empty, so the measurement finds nothing, and that result must neither
        // replace the stored sizes nor emit homeSizesChanged.
        model->refreshHomeSize();
        model->refreshHomeSize(); // once per run
        // The wait gives any background measurement time to report before the signal count is
        // checked.
        QTest::qWait(300);
        QCOMPARE(home.count(), 0);
        // The absent on-disk figure reads as 0, and the stored 777 is kept as the logical one.
        QCOMPARE(model->homeSizes(), (std::optional<core::SizePair>(core::SizePair { 0, 777 })));
    }
};

VASKORO_TEST(StartPageTest)
#include "StartPageTest.moc"
