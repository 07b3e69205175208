/*
 * Tests translation, which is keyed by the German source texts. German has no table and returns
 * every text unchanged. Any other language looks the text up in its own table, falls back to
 * English, and otherwise returns the text itself. Each table is built once, and the tests check
 * that it has exactly the English keys with their placeholders in the same order. L10n::format
 * translates first and then fills the %@ and %d placeholders with fillPlaceholders.
 */
#include "l10n/L10n.h"

#include "CurrentLanguage.h"
#include "l10n/TranslationTables.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vaskoro::l10n
{
namespace
{

// The placeholders of `text` in order; "%%" is a literal percent sign, not a placeholder.
std::vector<std::string> placeholders(std::string_view text)
{
    // Every '%' takes the next character with it, because i is incremented twice. "%%" is
    // therefore consumed as a pair, so "100%% von %@" yields only "%@" and "%%d" yields nothing. A
    // trailing '%' is never examined because of the i + 1 bound.
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text[i + 1] == '@' || text[i + 1] == 'd')
            found.emplace_back(text.substr(i, 2));
        ++i;
    }
    return found;
}

// A real key that contains a %d placeholder; kNotAKey contains "100 %", a percent sign that is not
// a placeholder.
constexpr std::string_view kMoreItems = "Weitere Objekte (%d)";
constexpr std::string_view kNotAKey = "Kein Schlüssel – 100 % frei erfunden";

// German returns the text itself, whether it is a key, an unknown text or empty.
TEST(L10nTranslate, GermanAnswersEveryTextUnchanged)
{
    const CurrentLanguage german(AppLanguage::german);
    EXPECT_EQ(L10n::translate(kMoreItems), kMoreItems);
    EXPECT_EQ(L10n::translate(kNotAKey), kNotAKey);
    EXPECT_EQ(L10n::translate(""), "");
}

TEST(L10nTranslate, EnglishAnswersFromItsTable)
{
    const CurrentLanguage english(AppLanguage::english);
    EXPECT_EQ(L10n::translate(kMoreItems), "More items (%d)");
    EXPECT_EQ(L10n::translate("Impressum"), "Legal Notice");
}

// The copy lets a key be removed without touching the shared table. lookUp takes the current table
// and the English fallback in that order.
TEST(L10nTranslate, KeyMissingFromTheCurrentTableFallsBackToEnglish)
{
    // Every real table is complete, so take the French one and drop a key from it.
    Table french = L10n::table(AppLanguage::french);
    // An erase count of 1 proves the key was in the French table, so the fallback seen below is
    // not caused by a key that never existed.
    ASSERT_EQ(french.erase(std::string(kMoreItems)), 1U);
    const Table& english = L10n::table(AppLanguage::english);
    EXPECT_EQ(lookUp(kMoreItems, french, english), "More items (%d)");
    // Keys still present in the French copy are answered from it, not from English.
    EXPECT_EQ(lookUp("Impressum", french, english), L10n::table(AppLanguage::french).at("Impressum"));
    EXPECT_EQ(lookUp(kNotAKey, french, english), kNotAKey);
}

// German is skipped because its table is empty. The format check only proves that %d was replaced.
TEST(L10nTranslate, EveryLanguageAnswersFromItsOwnTable)
{
    for (AppLanguage language : allLanguages()) {
        if (language == AppLanguage::german)
            continue;
        SCOPED_TRACE(std::string(code(language)));
        const CurrentLanguage current(language);
        EXPECT_EQ(L10n::translate(kMoreItems), L10n::table(language).at(std::string(kMoreItems)));
        EXPECT_EQ(L10n::format(kMoreItems, { "7" }).find("%d"), std::string::npos);
    }
}

// Matching is exact, byte for byte, with no case folding or trimming, in every language.
TEST(L10nTranslate, TextInNoTableIsShownUnchanged)
{
    for (AppLanguage language : { AppLanguage::english, AppLanguage::french, AppLanguage::cantonese }) {
        SCOPED_TRACE(std::string(code(language)));
        const CurrentLanguage current(language);
        EXPECT_EQ(L10n::translate(kNotAKey), kNotAKey);
        // A key differing only in case or by a trailing space is no key.
        EXPECT_EQ(L10n::translate("weitere Objekte (%d)"), "weitere Objekte (%d)");
        EXPECT_EQ(L10n::translate("Impressum "), "Impressum ");
    }
}

// The same address on each call shows that a table is built once and kept, never rebuilt.
TEST(L10nTables, GermanHasNoTableAndEachTableIsBuiltOnce)
{
    EXPECT_TRUE(L10n::table(AppLanguage::german).empty());
    for (AppLanguage language : allLanguages()) {
        SCOPED_TRACE(std::string(code(language)));
        EXPECT_EQ(&L10n::table(language), &L10n::table(language));
    }
}

// 115 is the number of keys. A table of equal size shows that no key appears twice, since a
// duplicate would collapse into one entry.
TEST(L10nTables, EnglishHasEveryKeyWithItsPlaceholders)
{
    const TableEntries entries = tableEntries(AppLanguage::english);
    const Table& english = L10n::table(AppLanguage::english);
    EXPECT_EQ(entries.size(), 115U);
    EXPECT_EQ(english.size(), entries.size());
    for (const auto& [key, text] : entries) {
        SCOPED_TRACE(std::string(key));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(placeholders(text), placeholders(key));
    }
}

// Each sample key must be present, hence ASSERT_NE. Its English text must match byte for byte.
TEST(L10nTables, EnglishTextsKeepTypographicCharacters)
{
    // Quotation marks, arrows, dashes and line feeds are part of the texts, not ASCII stand-ins.
    const std::array<std::pair<std::string_view, std::string_view>, 6> samples { {
        { "Konnte „%@“ nicht in den Papierkorb legen: %@", "Could not move “%@” to the Trash: %@" },
        { "Erlaube Vaskoro unter Datenschutz & Sicherheit → Automation die Steuerung von „Finder“.",
            "Allow Vaskoro to control “Finder” under Privacy & Security → Automation." },
        { "Kapazität: %@\nVerfügbar: %@\nBelegt: %@", "Capacity: %@\nAvailable: %@\nUsed: %@" },
        { " – die Größen sind unvollständig.", " – the sizes are incomplete." },
        { "Details …", "Details …" },
        { "scannen…", "scanning…" },
    } };
    const Table& english = L10n::table(AppLanguage::english);
    for (const auto& [key, text] : samples) {
        SCOPED_TRACE(std::string(key));
        const auto found = english.find(key);
        ASSERT_NE(found, english.end());
        EXPECT_EQ(found->second, text);
    }
}

// Together these checks give exactly the English key set: the same count, no duplicates, and each
// key in English. Each text must also be non-empty and carry the key's placeholders in order.
TEST(L10nTables, EveryTableHasExactlyTheKeysWithTheirPlaceholders)
{
    const Table& english = L10n::table(AppLanguage::english);
    for (AppLanguage language : allLanguages()) {
        if (language == AppLanguage::german)
            continue;
        SCOPED_TRACE(std::string(code(language)));
        const TableEntries entries = tableEntries(language);
        EXPECT_EQ(entries.size(), english.size());
        EXPECT_EQ(L10n::table(language).size(), entries.size()) << "no key twice";
        for (const auto& [key, text] : entries) {
            SCOPED_TRACE(std::string(key));
            EXPECT_TRUE(english.contains(key));
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(placeholders(text), placeholders(key));
        }
    }
}

// Counts the texts in a table that are identical to English. More than eight suggests a table that
// was copied from English rather than translated.
TEST(L10nTables, NoTableIsEnglishWithAFewWordsChanged)
{
    // Short labels may coincide ("OK", "Pastel", "Folder"); whole sentences must not.
    const Table& english = L10n::table(AppLanguage::english);
    for (AppLanguage language : allLanguages()) {
        if (language == AppLanguage::german || language == AppLanguage::english)
            continue;
        SCOPED_TRACE(std::string(code(language)));
        std::size_t same = 0;
        for (const auto& [key, text] : tableEntries(language)) {
            if (english.at(std::string(key)) == text)
                ++same;
        }
        EXPECT_LE(same, 8U);
    }
}

// The "threadsafe" style runs the dying statement in a fresh run of the test binary instead of a
// plain fork. The regex requires the abort message to quote both the language code and the
// duplicated key.
TEST(L10nTablesDeathTest, DuplicateKeyAbortsNamingLanguageAndKey)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::array<TableEntry, 3> entries { {
        { "Fehler", "Error" },
        { "Suchen", "Search" },
        { "Fehler", "Failure" },
    } };
    EXPECT_DEATH(buildTable("xx", entries), "\"xx\".*\"Fehler\"");
}

// Rows mix languages whose word order differs from the German key. The arguments keep the key's
// order, and each language's text places them itself.
TEST(L10nFormat, FillsTranslatedTextInTheKeysArgumentOrder)
{
    struct Case {
        AppLanguage language;
        std::string_view key;
        std::initializer_list<std::string_view> args;
        std::string_view expected;
    };
    const Case cases[] = {
        { AppLanguage::english, "Größe: %@ (%@ auf dem Volume)", { "1 kB", "4 kB" }, "Size: 1 kB (4 kB on volume)" },
        { AppLanguage::german, "Größe: %@ (%@ auf dem Volume)", { "1 kB", "4 kB" },
            "Größe: 1 kB (4 kB auf dem Volume)" },
        { AppLanguage::french, "%d Ordner insgesamt (Liste zeigt die ersten %d)", { "120", "100" },
            "120 dossiers au total (la liste affiche les 100 premiers)" },
        { AppLanguage::japanese, "%d Ordner insgesamt (Liste zeigt die ersten %d)", { "120", "100" },
            "合計120個のフォルダ（リストには最初の100個を表示）" },
        { AppLanguage::arabic, "%d Ordner insgesamt (Liste zeigt die ersten %d)", { "120", "100" },
            "إجمالي المجلدات: 120 (تعرض القائمة أول 100)" },
        { AppLanguage::english, "Konnte „%@“ nicht in den Papierkorb legen: %@", { "a.txt", "denied" },
            "Could not move “a.txt” to the Trash: denied" },
        { AppLanguage::english, "Kapazität: %@\nVerfügbar: %@\nBelegt: %@", { "1 TB", "200 GB", "800 GB" },
            "Capacity: 1 TB\nAvailable: 200 GB\nUsed: 800 GB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(code(c.language)) + ": " + std::string(c.key));
        const CurrentLanguage current(c.language);
        EXPECT_EQ(L10n::format(c.key, c.args), c.expected);
    }
}

// fillPlaceholders replaces only %@ and %d, in order. A missing argument becomes empty, surplus
// ones are dropped, and "%%" becomes "%". Other conversions and a lone or trailing '%' stay as
// written, and an argument's own placeholders are not expanded.
TEST(FillPlaceholders, Cases)
{
    struct Case {
        const char* name;
        std::string_view text;
        std::initializer_list<std::string_view> args;
        std::string_view expected;
    };
    const Case cases[] = {
        { "no placeholders", "Fehler", { "x" }, "Fehler" },
        { "empty text", "", {}, "" },
        { "string and integer in order", "%d von %@", { "3", "Ordner" }, "3 von Ordner" },
        { "missing argument leaves it empty", "%@ und %@", { "eins" }, "eins und " },
        { "surplus arguments ignored", "(%d)", { "7", "8" }, "(7)" },
        { "escaped percent sign", "100%% von %@", { "x" }, "100% von x" },
        { "escaped percent before a placeholder letter", "%%@ %%d", { "x" }, "%@ %d" },
        { "other conversions kept", "%s %x 5 % %", { "x" }, "%s %x 5 % %" },
        { "trailing percent sign kept", "50%", { "x" }, "50%" },
        { "arguments are not expanded again", "%@ %@", { "%@", "b" }, "%@ b" },
        { "multi-byte text around placeholders", "„%@“ → %d", { "Größe", "2" }, "„Größe“ → 2" },
        { "empty argument", "[%@]", { "" }, "[]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fillPlaceholders(c.text, c.args), c.expected);
    }
}

} // namespace
} // namespace vaskoro::l10n
