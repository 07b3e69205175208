/*
 * Tests the model's file actions: moving scanned items to the Trash, trashing entries of the
 * top-files list, opening a terminal, revealing an item, showing its information window and
 * copying its path. The test class swaps the model's platform services for recorders and a
 * Freedesktop trash, which moves files under a temporary XDG_DATA_HOME. It then checks the tree,
 * the focus, the revision counter and the error message the model leaves behind. init must set the
 * environment variable before makeModel builds the services, and cleanup drops the model before
 * restoring it.
 */
#include "ModelSupport.h"
#include "TestMain.h"
#include "l10n/L10n.h"
#include "platform/FreedesktopTrash.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace vaskoro;
using core::NodePtr;
using test::child;

namespace
{

// Stands in for the terminal service: it records every path it is asked to open. Its answer is
// fixed at construction, so a test can simulate a missing terminal program.
class RecordingTerminal : public platform::Terminal
{
public:
    explicit RecordingTerminal(bool found)
        : m_found(found)
    {
    }
    // Records the path first, so the call is seen even when it reports failure.
    bool openAt(const std::string& path) override
    {
        opened.push_back(path);
        return m_found;
    }
    std::vector<std::string> opened;

private:
    bool m_found;
};

// Stands in for the file manager. reveal and showItemProperties only record their paths, and the
// completion callback runs at once with the preset answer.
class RecordingFileManager : public platform::FileManager
{
public:
    void reveal(const std::string& path) override { revealed.push_back(path); }
    // Calls done synchronously, so the model's reaction to the answer has happened by the time the
    // call returns.
    void showItemProperties(const std::string& path, std::function<void(bool)> done) override
    {
        shown.push_back(path);
        done(answer);
    }
    std::vector<std::string> revealed, shown;
    // Setting this to false makes the model see that no information window opened.
    bool answer = true;
};

// Passes text to the application's real clipboard, so a test can read back what copyPath wrote
// through QGuiApplication::clipboard().
class AppClipboard : public platform::Clipboard
{
public:
    void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace

class ModelFileActionsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ModelEnvironment> environment;
    // Stands in as XDG_DATA_HOME, so the Freedesktop trash puts moved items under its
    // "Trash/files" folder and not in the user's trash.
    std::unique_ptr<test::TempDir> dataHome;
    // The value XDG_DATA_HOME had before init, restored in cleanup.
    QByteArray savedDataHome;
    std::shared_ptr<RecordingTerminal> terminal;
    std::shared_ptr<RecordingFileManager> fileManager;
    std::unique_ptr<model::AppModel> model;

    // Rebuilds the model over fresh services. The old model is replaced, so any state it held is
    // gone. terminalFound becomes the recording terminal's answer.
    void makeModel(bool terminalFound = true)
    {
        auto services = environment->services();
        services.trash = std::make_shared<platform::FreedesktopTrash>();
        terminal = std::make_shared<RecordingTerminal>(terminalFound);
        services.terminal = terminal;
        fileManager = std::make_shared<RecordingFileManager>();
        services.fileManager = fileManager;
        services.clipboard = std::make_shared<AppClipboard>();
        model = std::make_unique<model::AppModel>(std::move(services));
    }

    // data/keep.bin, data/photos/a.jpg, data/photos/b.jpg, scanned and shown.
    NodePtr scanData()
    {
        // Sizes are chosen so the totals are easy to trace: photos holds 30'000 + 20'000 = 50'000,
        // and the root holds 60'000 logical bytes.
        test::makeDirs(*environment / "data/photos");
        test::makeFile(*environment / "data/keep.bin", 10'000);
        test::makeFile(*environment / "data/photos/a.jpg", 30'000);
        test::makeFile(*environment / "data/photos/b.jpg", 20'000);
        model->scan(*environment / "data", 0, std::nullopt, std::nullopt);
        if (!test::waitForScan(*model))
            return nullptr;
        return model->root();
    }

    // Where the Freedesktop trash layout puts an item named `name` inside the temporary data home.
    std::string trashed(const std::string& name) const { return *dataHome / ("Trash/files/" + name); }

private slots:
    void init()
    {
        environment = std::make_unique<test::ModelEnvironment>();
        dataHome = std::make_unique<test::TempDir>();
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome->path()));
        makeModel();
    }

    void cleanup()
    {
        model.reset();
        // With no earlier value the variable is removed, so later tests in the process do not
        // inherit the temporary folder.
        if (savedDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // Trashing the focused folder must move the focus to the parent, because the old focus no
    // longer exists in the tree.
    void trashingTheFocusedFolderFocusesItsParentAndShrinksTheTree()
    {
        const NodePtr root = scanData();
        QVERIFY(root);
        const NodePtr photos = child(root, "photos");
        model->navigateTo(photos);
        const std::int64_t before = root->logical();
        const auto revision = model->revision();
        model->trash(photos);
        QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or("")));
        QCOMPARE(model->focus(), root);
        // The folder's 50'000 bytes leave the root total: 60'000 becomes 10'000.
        QCOMPARE(root->logical(), before - 50'000);
        QVERIFY(!child(root, "photos"));
        // One successful move counts as exactly one revision.
        QCOMPARE(model->revision(), revision + 1);
        QVERIFY(QFileInfo::exists(QString::fromStdString(trashed("photos") + "/a.jpg")));
    }

    void trashingAFileKeepsTheFocus()
    {
        const NodePtr root = scanData();
        const NodePtr photos = child(root, "photos");
        model->navigateTo(photos);
        // Trashing b.jpg (20'000 bytes) takes the root from 60'000 to 40'000 and leaves photos
        // with one child.
        model->trash(child(photos, "b.jpg"));
        QCOMPARE(model->focus(), photos);
        QCOMPARE(photos->children().size(), std::size_t(1));
        QCOMPARE(root->logical(), 40'000);
        QVERIFY(QFileInfo::exists(QString::fromStdString(trashed("b.jpg"))));
    }

    // The file vanishes behind the model's back, so the move fails. The model must report the name
    // and the system's reason, and leave the tree and revision untouched.
    void aFailedMoveNamesTheItemAndChangesNothing()
    {
        const NodePtr root = scanData();
        const NodePtr keep = child(root, "keep.bin");
        QVERIFY(QFile::remove(QString::fromStdString(*environment / "data/keep.bin"))); // deleted outside
        const auto revision = model->revision();
        model->trash(keep);
        QVERIFY(model->errorMessage());
        QVERIFY(model->errorMessage()->contains("keep.bin"));
        QVERIFY(model->errorMessage()->contains("No such file"));
        QCOMPARE(child(root, "keep.bin"), keep);
        QCOMPARE(root->logical(), 60'000);
        QCOMPARE(model->revision(), revision);
    }

    void aggregatePiecesAreNeitherTrashedNorRevealed()
    {
        const NodePtr root = scanData();
        // Builds an aggregate "more" piece under the root with the root's own path, like the
        // pieces that stand for several small items in a chart.
        const NodePtr rest
            = core::FileNode::create(root->path(), false, root, std::nullopt, true, core::SpecialKind::more(2));
        // Both calls must be silent no-ops for an aggregate: no error, no reveal, and the real
        // folder stays in place.
        model->trash(rest);
        model->reveal(rest);
        QVERIFY(!model->errorMessage());
        QVERIFY(fileManager->revealed.empty());
        QVERIFY(QFileInfo::exists(QString::fromStdString(*environment / "data")));
        // Copy Path of a rest piece gives its folder.
        model->copyPath(rest);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(*environment / "data"));
    }

    // Files of 3'000'000, 2'000'000 and 1'000'000 bytes, so the list is f1, f2, f3. Removing the
    // middle one checks that the order of the rest is kept.
    void trashingAListedFileKeepsTheOthersInOrder()
    {
        test::makeDirs(*environment / "big");
        for (int i = 1; i <= 3; ++i)
            test::makeFile(*environment / ("big/f" + std::to_string(i)), 1'000'000 * (4 - i), 0);
        // An empty volume list keeps real mounted drives out of this scan.
        model->setVolumeSource([] { return std::vector<model::VolumeInfo>(); });
        model->scanTopFiles(*environment / "big");
        QVERIFY(test::waitForScan(*model));
        model->trashTopFile(*environment / "big/f2");
        std::vector<std::string> left;
        for (const auto& file : model->topFiles()->files)
            left.push_back(file.path);
        QCOMPARE(left, (std::vector<std::string> { *environment / "big/f1", *environment / "big/f3" }));
        // The scanned count stays at 3: trashing shrinks the list, not the record of what was
        // scanned.
        QCOMPARE(model->topFiles()->scannedCount, 3);

        model->trashTopFile(*environment / "big/gone");
        QVERIFY(model->errorMessage());
        // The name is quoted with German or English quotation marks, depending on the language in
        // effect.
        QVERIFY(model->errorMessage()->contains("„gone“") || model->errorMessage()->contains("“gone”"));
        QCOMPARE(model->topFiles()->files.size(), std::size_t(2));
    }

    void theTerminalOpensInTheRightFolder()
    {
        test::makeDirs(*environment / "dir");
        test::makeFile(*environment / "dir/file.txt", 5);
        // A file opens the terminal in its folder, a folder opens in itself, and a missing path is
        // passed on unchanged. None of these leave an error.
        model->openInTerminal(*environment / "dir/file.txt");
        model->openInTerminal(*environment / "dir");
        model->openInTerminal(*environment / "missing");
        QCOMPARE(terminal->opened,
            (std::vector<std::string> { *environment / "dir", *environment / "dir", *environment / "missing" }));
        QVERIFY(!model->errorMessage());

        // A model whose terminal service reports failure must leave the translated "not found"
        // message.
        makeModel(false);
        model->openInTerminal(*environment / "dir");
        QCOMPARE(model->errorMessage(),
            std::optional(
                QString::fromStdString(l10n::L10n::translate("Das Programm „Terminal“ wurde nicht gefunden."))));
    }

    void anInformationWindowNobodyOpensLeavesAMessage()
    {
        // The path is handed straight to the file manager; only a false answer from it leaves a
        // message.
        model->showFinderInfo("/etc");
        QVERIFY(!model->errorMessage());
        QCOMPARE(fileManager->shown, (std::vector<std::string> { "/etc" }));
        fileManager->answer = false;
        model->showFinderInfo("/etc");
        QVERIFY(model->errorMessage());
    }
};

VASKORO_TEST(ModelFileActionsTest)
#include "ModelFileActionsTest.moc"
