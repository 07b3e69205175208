/*
 * Checks how sizes and percentages are rendered for each app language: formatBytes scales a signed
 * 64-bit byte count to the fitting decimal unit, up to petabytes, and formats it with the
 * language's locale data, while formatPercent turns a fraction into a localized percentage. Zero
 * bytes are spelled with zeroWord instead of a digit. The unit is chosen after rounding, so a
 * value never shows as a thousand of a smaller unit. The overloads without a language take the one
 * set through CurrentLanguage.
 */
#include "l10n/Formatters.h"

#include "CurrentLanguage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vaskoro::l10n
{
namespace
{

// The int64 extremes; kMin has no positive counterpart in std::int64_t, so its row checks that the
// sign and magnitude of the most negative size still come out.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ICU's German and French data separate some numbers from their unit or percent sign with
// a no-break space (U+00A0) or a narrow no-break space (U+202F).
#define NBSP "\u00a0"
#define NNBSP "\u202f"

// One byte count with the exact text expected for English and for German.
struct BytesCase {
    std::int64_t bytes;
    std::string_view english;
    std::string_view german;
};

TEST(FormatBytes, EnglishAndGerman)
{
    // Units step by 1000 and keep at most two fraction digits. Halves round up rather than to
    // even: 1500 gives "2 kB" and 2500 gives "3 kB". 12,345,678,901 is 12.345678901 GB and shows
    // as "12.35 GB". 999,995,000,000 is 999.995 GB, which rounds to 1000 and so moves up to "1
    // TB".
    const BytesCase cases[] = {
        { 0, "Zero", "Null" },
        { 1, "1 byte", "1" NBSP "Byte" },
        { 2, "2 bytes", "2 Byte" },
        { 999, "999 bytes", "999 Byte" },
        { 1000, "1 kB", "1 kB" },
        { 1500, "2 kB", "2 kB" },
        { 2500, "3 kB", "3 kB" },
        { 999'499, "999 kB", "999 kB" },
        // The unit follows the rounded value: these would otherwise read "1,000 kB".
        { 999'500, "1 MB", "1 MB" },
        { 999'999, "1 MB", "1 MB" },
        { 1'500'000, "1.5 MB", "1,5 MB" },
        { 1'250'000'000, "1.25 GB", "1,25" NBSP "GB" },
        { 12'345'678'901, "12.35 GB", "12,35" NBSP "GB" },
        { 999'995'000'000, "1 TB", "1 TB" },
        { 2'000'000'000'000'000, "2 PB", "2 PB" },
        // Petabytes are the largest unit.
        { 1'234'000'000'000'000'000, "1,234 PB", "1.234 PB" },
        { kMax, "9,223.37 PB", "9.223,37 PB" },
        { -1'500'000, "-1.5 MB", "-1,5 MB" },
        { kMin, "-9,223.37 PB", "-9.223,37 PB" },
    };
    // SCOPED_TRACE puts the byte count into any failure message, so a failing row can be told from
    // the others.
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatBytes(c.bytes, AppLanguage::english), c.english);
        EXPECT_EQ(formatBytes(c.bytes, AppLanguage::german), c.german);
    }
}

TEST(FormatBytes, FrenchUsesItsOwnUnitNamesAndSpaces)
{
    // In French the value is separated from its unit by different space characters: NBSP after a
    // bare byte count and NNBSP before a scaled unit, which also groups thousands.
    EXPECT_EQ(formatBytes(999, AppLanguage::french), "999" NBSP "octets");
    EXPECT_EQ(formatBytes(1'500'000, AppLanguage::french), "1,5" NNBSP "Mo");
    EXPECT_EQ(formatBytes(kMax, AppLanguage::french), "9" NNBSP "223,37" NNBSP "Po");
}

// Checks the unit boundaries with every language's own units instead of literal texts: 999,999
// must read the same as 1,000,000, while 999 and 1000 must differ.
TEST(FormatBytes, EveryLanguageSpellsZeroAndPicksTheUnitAfterRounding)
{
    for (AppLanguage language : allLanguages()) {
        SCOPED_TRACE(std::string(code(language)));
        EXPECT_EQ(formatBytes(0, language), zeroWord(language));
        EXPECT_EQ(formatBytes(999'999, language), formatBytes(1'000'000, language));
        EXPECT_EQ(formatBytes(999'995'000'000, language), formatBytes(1'000'000'000'000, language));
        EXPECT_NE(formatBytes(999, language), formatBytes(1000, language));
        // ICU knows every locale: no language falls back to the bare digit string.
        EXPECT_NE(formatBytes(kMax, language), std::to_string(kMax) + " B");
        EXPECT_NE(formatBytes(kMin, language), std::to_string(kMin) + " B");
    }
}

// CurrentLanguage makes German current for this scope and switches back when it ends.
TEST(FormatBytes, WithoutLanguageUsesTheCurrentOne)
{
    const CurrentLanguage german(AppLanguage::german);
    EXPECT_EQ(formatBytes(1'500'000), "1,5 MB");
    EXPECT_EQ(formatPercent(0.123), "12,3" NBSP "%");
}

// Japanese is checked literally because it has a zero character of its own, which the loop below
// rules out for every language along with ASCII digits.
TEST(ZeroWord, EveryLanguageHasAWordNotADigit)
{
    EXPECT_EQ(zeroWord(AppLanguage::german), "Null");
    EXPECT_EQ(zeroWord(AppLanguage::english), "Zero");
    EXPECT_EQ(zeroWord(AppLanguage::japanese), "ゼロ");
    for (AppLanguage language : allLanguages()) {
        SCOPED_TRACE(std::string(code(language)));
        const std::string_view word = zeroWord(language);
        EXPECT_FALSE(word.empty());
        EXPECT_EQ(word.find_first_of("0123456789"), std::string_view::npos);
        EXPECT_EQ(word.find("〇"), std::string_view::npos);
    }
}

// Percentages keep at most one fraction digit: 0.12345 is 12.345 %, which shows as 12.3, and
// 0.25001 is 25.001 %, which rounds to 25.0 and loses the digit.
TEST(FormatPercent, Locales)
{
    struct Case {
        double fraction;
        std::string_view english;
        std::string_view german;
        std::string_view french;
        std::string_view arabic;
    };
    // Arabic uses Arabic-Indic digits, its own decimal separator and percent sign, and a
    // trailing Arabic letter mark (U+061C) that keeps the sign on the right in mixed text.
    const Case cases[] = {
        { 0, "0%", "0" NBSP "%", "0" NBSP "%", "\u0660\u066a\u061c" },
        { 0.5, "50%", "50" NBSP "%", "50" NBSP "%", "\u0665\u0660\u066a\u061c" },
        { 0.123, "12.3%", "12,3" NBSP "%", "12,3" NBSP "%", "\u0661\u0662\u066b\u0663\u066a\u061c" },
        { 1, "100%", "100" NBSP "%", "100" NBSP "%", "\u0661\u0660\u0660\u066a\u061c" },
        // At most one fraction digit, and none when it would be zero.
        { 0.12345, "12.3%", "12,3" NBSP "%", "12,3" NBSP "%", "\u0661\u0662\u066b\u0663\u066a\u061c" },
        { 0.25001, "25%", "25" NBSP "%", "25" NBSP "%", "\u0662\u0665\u066a\u061c" },
    };
    // Each fraction is checked in all four languages, so one row covers the sign placement and the
    // decimal separators of each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(formatPercent(c.fraction, AppLanguage::english), c.english);
        EXPECT_EQ(formatPercent(c.fraction, AppLanguage::german), c.german);
        EXPECT_EQ(formatPercent(c.fraction, AppLanguage::french), c.french);
        EXPECT_EQ(formatPercent(c.fraction, AppLanguage::arabic), c.arabic);
    }
    // Turkish writes the sign first.
    EXPECT_EQ(formatPercent(0.123, AppLanguage::turkish), "%12,3");
}

#undef NBSP
#undef NNBSP

} // namespace
} // namespace vaskoro::l10n

namespace vaskoro::l10n
{
namespace
{

// Each row pairs one size with one fraction in a language that has its own script, digits, unit
// names or percent placement. This tests that formatBytes and formatPercent use that language's
// locale data.
TEST(FormatBytes, OtherScriptsDigitsPluralsAndPercentPlacement)
{
    struct Case {
        AppLanguage language;
        std::int64_t bytes;
        double fraction;
        std::string_view size;
        std::string_view percent;
    } const cases[] = {
        { AppLanguage::russian, 1'500'000, 0.123, "1,5 МБ", "12,3\u00a0%" },
        { AppLanguage::turkish, 12'345'678'901, 0.5, "12,35 GB", "%50" },
        { AppLanguage::arabic, 1'500'000, 0.123, "١٫٥ م.ب", "١٢٫٣٪؜" },
        { AppLanguage::bengali, 999, 1.0, "৯৯৯ বাইট", "১০০%" },
        { AppLanguage::japanese, 1000, 0.0, "1 KB", "0%" },
        { AppLanguage::pidgin, 999, 0.123, "999 Bait", "12.3%" },
        { AppLanguage::cantonese, 12'345'678'901, 0.5, "12.35 GB", "50%" },
        { AppLanguage::telugu, 1000, 0.5, "1 కేబీ", "50%" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(code(c.language)));
        EXPECT_EQ(formatBytes(c.bytes, c.language), c.size);
        EXPECT_EQ(formatPercent(c.fraction, c.language), c.percent);
    }
}

} // namespace
} // namespace vaskoro::l10n
