/*
 * Tests the model's navigation: navigating into folders, back, forward and up, the start page, and
 * keeping each cached result's own history. init scans a fixed folder tree and keeps root, a, b
 * and c, one folder inside the next. The tests check the focus and both history stacks. In each
 * stack the last element is the next one to go to.
 */
#include "ModelSupport.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace vaskoro;
using core::NodePtr;
using test::child;

namespace
{

// home/data/a/b/c (folders) with a file in c, and home/other/x.
void makeTree(const test::ModelEnvironment& environment)
{
    test::makeDirs(environment / "data/a/b/c");
    test::makeFile(environment / "data/a/b/c/file.bin", 50'000);
    test::makeFile(environment / "data/a/b/c/small.bin", 10);
    test::makeDirs(environment / "other/x");
    test::makeFile(environment / "other/x/y.bin", 9'000);
}

} // namespace

// init rebuilds the tree and rescans before every test, so each test starts from a fresh root with
// an empty history.
class NavigationTest : public QObject
{
    Q_OBJECT

    test::ModelEnvironment environment;
    std::unique_ptr<model::AppModel> model;
    NodePtr root, a, b, c;

private slots:
    void init()
    {
        makeTree(environment);
        model = environment.makeModel();
        model->scan(environment / "data", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        root = model->root();
        QVERIFY(root);
        a = child(root, "a");
        b = child(a, "b");
        c = child(b, "c");
        QVERIFY(c);
    }

    void cleanup() { model.reset(); }

    // Navigating to the current focus, to a file or to an aggregate piece must change nothing and
    // emit no signal.
    void onlyFoldersThatAreNotInFocusAreNavigatedInto()
    {
        model->navigateTo(a);
        QSignalSpy focus(model.get(), &model::AppModel::focusChanged);
        QSignalSpy back(model.get(), &model::AppModel::backStackChanged);
        model->navigateTo(a); // already the focus
        model->navigateTo(child(child(b, "c"), "file.bin")); // a file
        const NodePtr rest
            = core::FileNode::create(environment / "data/a", false, a, std::nullopt, true, core::SpecialKind::more(3));
        model->navigateTo(rest); // an aggregate
        QCOMPARE(focus.count(), 0);
        QCOMPARE(back.count(), 0);
        QCOMPARE(model->focus(), a);
    }

    // After a→b→c and two steps back, the forward stack holds c then b, so going forward reaches b
    // first.
    void backAndForwardKeepBothHistories()
    {
        model->navigateTo(a);
        model->navigateTo(b);
        model->navigateTo(c);
        model->goBack();
        model->goBack();
        QCOMPARE(model->focus(), a);
        QCOMPARE(model->forwardStack(), (std::vector<NodePtr> { c, b }));
        QCOMPARE(model->backStack(), (std::vector<NodePtr> { root }));
        model->goForward();
        QCOMPARE(model->focus(), b);
        QCOMPARE(model->forwardStack(), (std::vector<NodePtr> { c }));
        // A new navigation pushes the current focus b onto the back stack and empties the forward
        // stack.
        model->navigateTo(c); // a navigation clears what lies ahead
        QVERIFY(model->forwardStack().empty());
        QCOMPARE(model->backStack(), (std::vector<NodePtr> { root, a, b }));
        model->goForward(); // nothing ahead
        QCOMPARE(model->focus(), c);
    }

    // Going back with an empty history shows the start page but keeps the focus and the forward
    // stack. showResult only leaves the start page again.
    void backFromTheFirstFocusShowsTheStartPageAndShowResultComesBack()
    {
        model->navigateTo(a);
        model->goBack();
        QCOMPARE(model->focus(), root);
        QVERIFY(!model->showOverview());
        model->goBack(); // history empty
        QVERIFY(model->showOverview());
        QCOMPARE(model->focus(), root);
        QCOMPARE(model->forwardStack(), (std::vector<NodePtr> { a }));
        model->showResult(environment / "data");
        QVERIFY(!model->showOverview());
        QCOMPARE(model->focus(), root);
        QCOMPARE(model->forwardStack(), (std::vector<NodePtr> { a }));
    }

    // c is a child of b, so removing b detaches both. goBack passes over b, a detached entry, and
    // lands on a.
    void backSkipsFoldersThatLeftTheTree()
    {
        model->navigateTo(a);
        model->navigateTo(b);
        model->navigateTo(c);
        b->removeFromParent(); // as a move to the Trash does; c goes with it
        model->goBack(); // b is skipped
        QCOMPARE(model->focus(), a);
        QCOMPARE(model->backStack(), (std::vector<NodePtr> { root }));
        model->goBack();
        QCOMPARE(model->focus(), root);
        model->goBack();
        QVERIFY(model->showOverview());
    }

    // Navigating to c still works after a was detached, so the history holds root, a and b. goBack
    // passes over both detached entries.
    void backWithOnlyDetachedEntriesShowsTheStartPage()
    {
        model->navigateTo(a);
        model->navigateTo(b);
        a->removeFromParent();
        model->navigateTo(c);
        // History: root (valid), a, b (both detached now). Back skips to root, then start page.
        model->goBack();
        QCOMPARE(model->focus(), root);
        QVERIFY(model->backStack().empty());
    }

    // Up from the root does nothing. Up from b goes to a and pushes b, like any navigation.
    void upGoesToTheParentAndStopsAtTheRoot()
    {
        model->goUp();
        QCOMPARE(model->focus(), root);
        QVERIFY(model->backStack().empty());
        model->navigateTo(b);
        model->goUp();
        QCOMPARE(model->focus(), a);
        QCOMPARE(model->backStack(), (std::vector<NodePtr> { root, b }));
    }

    // Each cached result keeps its own focus and both stacks. Switching back to data restores
    // focus a, back {root} and forward {b}.
    void switchingResultsKeepsEachOnesNavigation()
    {
        model->navigateTo(a);
        model->navigateTo(b);
        model->goBack();
        model->scan(environment / "other", 0, std::nullopt, std::nullopt);
        QVERIFY(test::waitForScan(*model));
        const NodePtr otherRoot = model->root();
        model->navigateTo(child(otherRoot, "x"));

        model->showResult(environment / "data");
        QCOMPARE(model->root(), root);
        QCOMPARE(model->focus(), a);
        QCOMPARE(model->backStack(), (std::vector<NodePtr> { root }));
        QCOMPARE(model->forwardStack(), (std::vector<NodePtr> { b }));
        QCOMPARE(model->currentPath(), std::optional(environment / "data"));

        model->showResult(environment / "other");
        QCOMPARE(model->focus(), child(otherRoot, "x"));
        QCOMPARE(model->backStack(), (std::vector<NodePtr> { otherRoot }));
    }

    // An unknown path leaves the start page shown and emits nothing.
    void showResultOfAnUnknownPathChangesNothing()
    {
        model->showStartPage();
        QSignalSpy overview(model.get(), &model::AppModel::showOverviewChanged);
        QSignalSpy focus(model.get(), &model::AppModel::focusChanged);
        model->showResult("/nowhere");
        QCOMPARE(overview.count(), 0);
        QCOMPARE(focus.count(), 0);
        QVERIFY(model->showOverview());
    }
};

VASKORO_TEST(NavigationTest)
#include "NavigationTest.moc"
