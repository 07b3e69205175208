/*
 * Tests how the model reads, corrects, stores and publishes its settings. Each test writes a real
 * settings file through test::ModelEnvironment, builds a model over it, and then reopens a second
 * model to check what was persisted. The table-driven test lists the rule for each stored key:
 * unknown or malformed values fall back to defaults. The other tests cover the chart types that
 * stay offered, split fractions, palette and language changes, and the settings panel's window
 * resizing.
 */
#include "ModelSupport.h"
#include "TestMain.h"
#include "diagrams/Theme.h"
#include "l10n/L10n.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace vaskoro;
using diagrams::ViewMode;
using Modes = std::set<ViewMode>;

namespace
{

// Records window resizes as strings. The amount is cut to an int, so 245.0 is recorded as "expand
// 245".
class RecordingKeeper : public model::WindowKeeper
{
public:
    void expandForSettings(double by) override { calls.push_back("expand " + std::to_string(int(by))); }
    void collapseAfterSettings() override { calls.push_back("collapse"); }
    std::vector<std::string> calls;
};

} // namespace

class ModelSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // A model over an empty settings file starts with the default values. The language is detected
    // from the preferred list "en-US" and written back as "en".
    void aFreshStartUsesTheDefaults()
    {
        test::ModelEnvironment environment;
        const auto model = environment.makeModel();
        QVERIFY(model->showOverview());
        QVERIFY(!model->root());
        QVERIFY(model->results().empty());
        QCOMPARE(model->topFilesScope(), std::string("/"));
        QCOMPARE(model->sizeMode(), core::SizeMode::logical);
        QCOMPARE(model->viewMode(), ViewMode::sunburst);
        QVERIFY(model->allModesEnabled());
        QCOMPARE(model->palette(), diagrams::DiagramPalette::standard);
        QCOMPARE(model->language(), l10n::AppLanguage::english); // detected from "en-US", then stored
        QCOMPARE(platform::SettingsStore(QString::fromStdString(environment.settingsPath())).string("language"),
            std::optional<QString>("en"));
        QVERIFY(!model->homeSizes());
        QCOMPARE(model->splitFraction(ViewMode::treemap), 0.6);
    }

    void storedValuesAreReadWithTheirRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Adds one row. `field` names which model value the test reads, and `expected` is that
        // value rendered as text.
        auto row = [](const char* name, const char* key, QJsonValue stored, const char* field, const char* expected) {
            QTest::newRow(name) << QString(key) << stored << QString(field) << QString(expected);
        };
        row("onDisk", "sizeMode", "onDisk", "sizeMode", "onDisk");
        // Values are matched case-sensitively: "OnDisk" is unknown and falls back to logical.
        row("any other size mode", "sizeMode", "OnDisk", "sizeMode", "logical");
        row("a view mode", "viewMode", "voronoi", "viewMode", "voronoi");
        row("an unknown view mode", "viewMode", "pie", "viewMode", "sunburst");
        // An empty list, a list with only unknown names, and a non-array value all leave every
        // chart type enabled.
        row("empty mode list", "enabledViewModes", QJsonArray {}, "enabledModes", "all");
        row("only unknown modes", "enabledViewModes", QJsonArray { "pie" }, "enabledModes", "all");
        row("one mode", "enabledViewModes", QJsonArray { "tree" }, "enabledModes", "tree");
        row("modes as a string", "enabledViewModes", "tree", "enabledModes", "all");
        row("a palette", "palette", "ocean", "palette", "ocean");
        row("an unknown palette", "palette", "neon", "palette", "standard");
        row("fractions", "splitFractions", QJsonObject { { "treemap", 0.3 } }, "treemapSplit", "0.3");
        // One non-number entry discards the whole object, so treemap keeps its default 0.6 and not
        // the valid 0.3.
        row("a fraction as a string", "splitFractions", QJsonObject { { "treemap", 0.3 }, { "icicle", "0.5" } },
            "treemapSplit", "0.6");
        row("saved sizes", "savedSizes", QJsonObject { { "/d", QJsonArray { 1, 2 } } }, "savedSizes", "1");
        // One non-integer size discards every entry, so no saved sizes are read.
        row("a size as a real", "savedSizes",
            QJsonObject { { "/d", QJsonArray { 1, 2 } }, { "/e", QJsonArray { 1.5 } } }, "savedSizes", "0");
        row("scope", "topFilesScope", "/srv", "topFilesScope", "/srv");
        // An element that is not a string is skipped, leaving "/a" and "/b".
        row("custom folders, one not a string", "customFolders", QJsonArray { "/a", 5, "/b" }, "customFolders",
            "/a /b");
        // Only homeOnDisk stored as 0 gives no home sizes. Only homeLogical stored as 12 gives
        // sizes with onDisk 0 and logical 12.
        row("home sizes of zero", "homeOnDisk", 0, "homeSizes", "none");
        row("a home size", "homeLogical", 12, "homeSizes", "0 12");
    }

    // The key is written before the model exists, so the model reads it at start-up. Each field is
    // turned into text the same way the table's expected values are written.
    void storedValuesAreReadWithTheirRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        test::ModelEnvironment environment;
        platform::SettingsStore(QString::fromStdString(environment.settingsPath())).setValue(key, stored);
        const auto model = environment.makeModel();
        QString actual;
        if (field == "sizeMode")
            actual = QString::fromUtf8(core::rawValue(model->sizeMode()).data());
        else if (field == "viewMode")
            actual = QString::fromUtf8(diagrams::rawValue(model->viewMode()).data());
        else if (field == "enabledModes")
            actual = model->allModesEnabled()
                ? "all"
                : QString::fromUtf8(diagrams::rawValue(*model->enabledModes().begin()).data());
        else if (field == "palette")
            actual = QString::fromUtf8(diagrams::rawValue(model->palette()).data());
        else if (field == "treemapSplit")
            actual = QString::number(model->splitFraction(ViewMode::treemap));
        else if (field == "savedSizes")
            actual = QString::number(model->savedSizes().size());
        else if (field == "topFilesScope")
            actual = QString::fromStdString(model->topFilesScope());
        else if (field == "customFolders")
            actual = QString::fromStdString(model->customFolders()[0] + " " + model->customFolders()[1]);
        else if (field == "homeSizes")
            actual = model->homeSizes()
                ? QString("%1 %2").arg(model->homeSizes()->onDisk).arg(model->homeSizes()->logical)
                : "none";
        QCOMPARE(actual, expected);
    }

    // Start-up must also set the process-wide values that other code reads without the model: the
    // node size mode, the theme palette and the current language.
    void startUpPublishesTheSettingsToTheProcessWideReaders()
    {
        test::ModelEnvironment environment;
        {
            // The block ends this store before the model opens the same file.
            platform::SettingsStore store(QString::fromStdString(environment.settingsPath()));
            store.setValue("sizeMode", "onDisk");
            store.setValue("palette", "traffic");
            store.setValue("language", "ja");
            store.setValue("viewMode", "icicle");
            store.setValue("enabledViewModes", QJsonArray { "treemap", "voronoi" });
        }
        const auto model = environment.makeModel();
        QCOMPARE(core::FileNode::sizeMode(), core::SizeMode::onDisk);
        QCOMPARE(diagrams::Theme::selectedPalette(), diagrams::DiagramPalette::traffic);
        QCOMPARE(l10n::L10n::current(), l10n::AppLanguage::japanese);
        // The stored chart is not offered: the first offered one replaces it, and is stored.
        QCOMPARE(model->viewMode(), ViewMode::treemap);
        QCOMPARE(platform::SettingsStore(QString::fromStdString(environment.settingsPath())).string("viewMode"),
            std::optional<QString>("treemap"));
    }

    // Each row sets the offered chart types and the shown one, applies one action, and lists the
    // offered set and shown chart that must result.
    void chartTypesStayOfferedAndShown_data()
    {
        QTest::addColumn<Modes>("enabled");
        QTest::addColumn<ViewMode>("shown");
        QTest::addColumn<int>("action"); // 0: turn `mode` off, 1: all off, 2: all on
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<Modes>("expectedModes");
        QTest::addColumn<ViewMode>("expectedShown");
        // Turning off the only offered type falls back to offering and showing sunburst.
        QTest::newRow("last one off") << Modes { ViewMode::treemap } << ViewMode::treemap << 0 << ViewMode::treemap
                                      << Modes { ViewMode::sunburst } << ViewMode::sunburst;
        // Turning off the shown type switches to one that is still offered, here treemap.
        QTest::newRow("shown one off") << Modes { ViewMode::treemap, ViewMode::icicle, ViewMode::tree }
                                       << ViewMode::icicle << 0 << ViewMode::icicle
                                       << Modes { ViewMode::treemap, ViewMode::tree } << ViewMode::treemap;
        QTest::newRow("other one off") << Modes { ViewMode::treemap, ViewMode::icicle } << ViewMode::icicle << 0
                                       << ViewMode::treemap << Modes { ViewMode::icicle } << ViewMode::icicle;
        // Turning all off leaves sunburst alone, even though it was not offered before.
        QTest::newRow("all off without sunburst") << Modes { ViewMode::tree } << ViewMode::tree << 1 << ViewMode::tree
                                                  << Modes { ViewMode::sunburst } << ViewMode::sunburst;
        QTest::newRow("all on") << Modes { ViewMode::tree } << ViewMode::tree << 2 << ViewMode::tree
                                << Modes(diagrams::kAllViewModes.begin(), diagrams::kAllViewModes.end())
                                << ViewMode::tree;
    }

    void chartTypesStayOfferedAndShown()
    {
        QFETCH(Modes, enabled);
        QFETCH(ViewMode, shown);
        QFETCH(int, action);
        QFETCH(ViewMode, mode);
        QFETCH(Modes, expectedModes);
        QFETCH(ViewMode, expectedShown);
        test::ModelEnvironment environment;
        auto model = environment.makeModel();
        // The shown type is enabled first so setViewMode(shown) takes effect. The set is then
        // narrowed to the row's types and the view is set again.
        model->setAllModes(true);
        for (const auto each : diagrams::kAllViewModes)
            model->setMode(each, enabled.contains(each) || each == shown);
        model->setViewMode(shown);
        for (const auto each : diagrams::kAllViewModes)
            model->setMode(each, enabled.contains(each));
        model->setViewMode(shown);
        if (action == 0)
            model->setMode(mode, false);
        else
            model->setAllModes(action == 2);
        QCOMPARE(model->enabledModes(), expectedModes);
        QCOMPARE(model->viewMode(), expectedShown);

        // The second model reads the same file, which proves the result was stored and not only
        // held in memory.
        model.reset();
        const auto reopened = environment.makeModel();
        QCOMPARE(reopened->enabledModes(), expectedModes);
        QCOMPARE(reopened->viewMode(), expectedShown);
    }

    void splitsAreClampedStoredAndReset()
    {
        test::ModelEnvironment environment;
        auto model = environment.makeModel();
        // Pairs of given and kept values: fractions are clamped to the range 0.1 to 0.9, so 0.05
        // becomes 0.1 and 0.95 becomes 0.9.
        const std::pair<double, double> cases[]
            = { { 0.05, 0.1 }, { 0.1, 0.1 }, { 0.9, 0.9 }, { 0.95, 0.9 }, { 0.42, 0.42 } };
        for (const auto& [given, kept] : cases) {
            model->setSplit(given, ViewMode::icicle, false);
            QCOMPARE(model->splitFraction(ViewMode::icicle), kept);
        }
        // Dragging does not store; the end of the drag does.
        model->setSplit(0.3, ViewMode::treemap, false);
        // A model reopened before saveSplits still reads the default 0.6.
        QCOMPARE(environment.makeModel()->splitFraction(ViewMode::treemap), 0.6);
        model->saveSplits();
        QCOMPARE(environment.makeModel()->splitFraction(ViewMode::treemap), 0.3);
        // Resetting drops the treemap key from the stored object. The icicle value 0.42, the last
        // one set in the loop, stays stored.
        model->resetSplit(ViewMode::treemap);
        QCOMPARE(model->splitFraction(ViewMode::treemap), 0.6);
        const platform::SettingsStore stored(QString::fromStdString(environment.settingsPath()));
        QVERIFY(!stored.value("splitFractions").toObject().contains("treemap"));
        QCOMPARE(stored.value("splitFractions").toObject().value("icicle").toDouble(), 0.42);
    }

    // Each of the two setters counts as one revision and emits one revisionChanged, publishes its
    // value process-wide and stores it.
    void paletteAndLanguageAreStoredPublishedAndRedraw()
    {
        test::ModelEnvironment environment;
        auto model = environment.makeModel();
        QSignalSpy revisions(model.get(), &model::AppModel::revisionChanged);
        const auto before = model->revision();
        model->setPalette(diagrams::DiagramPalette::mono);
        model->setLanguage(l10n::AppLanguage::french);
        QCOMPARE(model->revision(), before + 2);
        QCOMPARE(revisions.count(), 2);
        QCOMPARE(diagrams::Theme::selectedPalette(), diagrams::DiagramPalette::mono);
        QCOMPARE(l10n::L10n::current(), l10n::AppLanguage::french);
        model.reset();
        const auto reopened = environment.makeModel();
        QCOMPARE(reopened->palette(), diagrams::DiagramPalette::mono);
        QCOMPARE(reopened->language(), l10n::AppLanguage::french);
    }

    void settingsPanelWidensTheWindowOnce()
    {
        test::ModelEnvironment environment;
        const auto model = environment.makeModel();
        RecordingKeeper keeper;
        model->setWindowKeeper(&keeper);
        QSignalSpy shown(model.get(), &model::AppModel::showSettingsChanged);
        // Repeated calls with the same value are ignored: the window widens by 245 once, narrows
        // once, and the signal fires only on the two real changes.
        model->setSettings(true);
        model->setSettings(true);
        model->setSettings(false);
        model->setSettings(false);
        QCOMPARE(keeper.calls, (std::vector<std::string> { "expand 245", "collapse" }));
        QCOMPARE(shown.count(), 2);
    }
};

VASKORO_TEST(ModelSettingsTest)
#include "ModelSettingsTest.moc"
