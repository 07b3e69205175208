/*
 * Exercises SettingsStore, a JSON settings file that is read when a store is constructed and
 * written on each setValue. It also covers the free helpers integerValue, realValue, pathToSetting
 * and pathFromSetting. Each test writes through one store, then destroys it or opens a second
 * store on the same path and checks what that store reads back, so most checks are against the
 * file's contents. The cases cover value types, typed reads of missing or mismatched values, raw
 * path bytes, recovery from a corrupt file and replacement of the file on save.
 */
#include "platform/SettingsStore.h"

#include "TestMain.h"
#include "core/Fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using vaskoro::platform::integerValue;
using vaskoro::platform::realValue;
using vaskoro::platform::SettingsStore;

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void valuesKeepTheirTypesAcrossAReopen()
    {
        vaskoro::test::TempDir dir;
        const QString path = QString::fromStdString(dir / "config/vaskoro/settings.json");
        {
            SettingsStore store(path);
            // The number is 2^53 + 1, and the nearest doubles are 2^53 and 2^53 + 2, so it only
            // comes back intact if it is written and parsed without passing through double.
            store.setValue("integer", qint64(9'007'199'254'740'993)); // beyond a double's exact range
            store.setValue("bool", true);
            store.setValue("real", 0.6);
            // A one-element list must come back as an array, not collapsed to its single string.
            store.setValue("oneElementList", QJsonArray { "treemap" });
            store.setValue("map", QJsonObject { { "/data", QJsonArray { 5, 7 } } });
            // The string mixes non-ASCII letters, quotes, a backslash and a dollar sign; none of
            // them may be altered or expanded on the way back.
            store.setValue("string", "ünïcödé \"quoted\" \\ $HOME");
            QVERIFY2(store.lastError().isEmpty(), qPrintable(store.lastError()));
        }
        // Opened after the first store is destroyed, so every value below comes from what was
        // written to disk.
        const SettingsStore reopened(path);
        QCOMPARE(integerValue(reopened.value("integer")), std::optional<qint64>(9'007'199'254'740'993));
        // integer() gives the plain qint64 where integerValue gives an optional; both must agree
        // on a value past 2^53.
        QCOMPARE(reopened.integer("integer"), 9'007'199'254'740'993);
        QVERIFY(reopened.value("bool").isBool());
        QCOMPARE(reopened.boolean("bool"), true);
        QCOMPARE(realValue(reopened.value("real")), std::optional<double>(0.6));
        QVERIFY(reopened.value("oneElementList").isArray());
        QCOMPARE(reopened.value("oneElementList").toArray(), QJsonArray { "treemap" });
        // Nested values are reached by key and then index: map["/data"][1] is the 7 of [5, 7].
        QCOMPARE(integerValue(reopened.value("map")["/data"].toArray()[1]), std::optional<qint64>(7));
        QCOMPARE(reopened.string("string"), std::optional<QString>("ünïcödé \"quoted\" \\ $HOME"));
    }

    // integer() falls back to 0 and boolean() to false for anything not of their own type, and
    // only a stored integer counts as one, so 5.5 and the string "5" both read as 0.
    void typedReadsOfAbsentOrOtherValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<bool>("isInteger");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(0) << false << false;
        QTest::newRow("integer") << QJsonValue(qint64(42)) << qint64(42) << false << true;
        QTest::newRow("real") << QJsonValue(5.5) << qint64(0) << false << false;
        QTest::newRow("numeric string") << QJsonValue("5") << qint64(0) << false << false;
        QTest::newRow("bool") << QJsonValue(true) << qint64(0) << true << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(0) << false << false;
    }

    void typedReadsOfAbsentOrOtherValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, integer);
        QFETCH(bool, boolean);
        QFETCH(bool, isInteger);
        vaskoro::test::TempDir dir;
        const QString path = QString::fromStdString(dir / "settings.json");
        // The absent row writes nothing, so the key is never stored and contains() must be false.
        if (!value.isUndefined())
            SettingsStore(path).setValue("key", value);
        const SettingsStore store(path); // as read back from the file
        QCOMPARE(store.integer("key"), integer);
        QCOMPARE(store.boolean("key"), boolean);
        QCOMPARE(integerValue(store.value("key")).has_value(), isInteger);
        QCOMPARE(store.contains("key"), !value.isUndefined());
    }

    void pathsAreStoredSoThatTheyReadBackByteForByte()
    {
        vaskoro::test::TempDir dir;
        const QString file = QString::fromStdString(dir / "settings.json");
        // Paths of several shapes, including raw byte sequences, are each stored under their index
        // as key and must come back from pathFromSetting as identical bytes.
        const std::string paths[] = { "/", "/home/ü/日本", "/caf\xE9", "/\xFF\xFE", "/trunc\xE2\x82", "/00ff", "" };
        {
            SettingsStore store(file);
            for (std::size_t i = 0; i < std::size(paths); ++i)
                store.setValue(QString::number(i), vaskoro::platform::pathToSetting(paths[i]));
        }
        const SettingsStore reopened(file);
        // Keys are the decimal indexes 0 to 6, the same ones written above.
        for (std::size_t i = 0; i < std::size(paths); ++i)
            QCOMPARE(vaskoro::platform::pathFromSetting(*reopened.string(QString::number(i))), paths[i]);
        // UTF-8 paths are stored as they read.
        QCOMPARE(reopened.string("1"), std::optional<QString>("/home/ü/日本"));
    }

    void anUnreadableFileIsKeptAsideNotOverwritten()
    {
        vaskoro::test::TempDir dir;
        const std::string path = dir / "settings.json";
        // The text starts as JSON and then breaks off, so it cannot be parsed when the store is
        // constructed.
        vaskoro::test::writeText(path, "{\"sizeMode\": \"onDisk\", trailing garbage");
        // Construction keeps no keys, reports the failure in lastError and leaves the original
        // bytes at settings.json.unreadable.
        SettingsStore store(QString::fromStdString(path));
        QVERIFY(!store.contains("sizeMode"));
        QVERIFY(store.lastError().contains("unreadable"));
        QCOMPARE(
            vaskoro::test::readText(path + ".unreadable"), std::string("{\"sizeMode\": \"onDisk\", trailing garbage"));
        // After the failed load the store still saves normally, and the new file at the original
        // path reads back.
        store.setValue("viewMode", "treemap");
        QCOMPARE(SettingsStore(QString::fromStdString(path)).string("viewMode"), std::optional<QString>("treemap"));
    }

    void aSaveReplacesTheFileInsteadOfRewritingIt()
    {
        // Written to a new file and renamed over the old one: a crash mid-save leaves the old
        // file whole. The old inode keeps its content; the name points at a new one.
        vaskoro::test::TempDir dir;
        const QString path = QString::fromStdString(dir / "settings.json");
        SettingsStore store(path);
        store.setValue("palette", "ocean");
        // This handle stays open across the next save, holding on to the file that the name
        // pointed at before it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray before = old.readAll();
        struct stat oldStatus {
        };
        // fstat on the open handle records the inode of the file as first written.
        QCOMPARE(::fstat(old.handle(), &oldStatus), 0);

        store.setValue("palette", "sunset");
        // Had the save rewritten the file in place, this handle would now read the new content;
        // equal bytes show the old file was left alone.
        old.seek(0);
        QCOMPARE(old.readAll(), before);
        struct stat newStatus {
        };
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &newStatus), 0);
        QVERIFY(newStatus.st_ino != oldStatus.st_ino);
        QCOMPARE(SettingsStore(path).string("palette"), std::optional<QString>("sunset"));
    }
};

VASKORO_TEST(SettingsStoreTest)
#include "SettingsStoreTest.moc"
