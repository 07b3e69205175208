/*
 * Tests for the app language helpers: language codes, parsing and detection of a language, reading
 * the preferred list from environment variables, choosing the first language through a stored
 * setting, display names, and sorting for each interface language. Each test feeds literal inputs
 * to the helpers and compares the results. The tests share no state. A fake setting counts its
 * writes, so a test can check that initial() only stores a code when the stored one is missing or
 * invalid.
 */
#include "l10n/AppLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace vaskoro::l10n
{
namespace
{

TEST(AppLanguage, EveryCodeRoundTripsAndIsUnique)
{
    // Collects each code so that a repeated code makes the insert below fail. The final size check
    // then shows that the count of distinct codes equals kLanguageCount.
    std::set<std::string_view> seen;
    for (AppLanguage language : allLanguages()) {
        SCOPED_TRACE(std::string(code(language)));
        EXPECT_EQ(languageFromCode(code(language)), language);
        // insert returns false in .second when the code was already seen, which flags a duplicate.
        EXPECT_TRUE(seen.insert(code(language)).second);
    }
    EXPECT_EQ(seen.size(), kLanguageCount);
}

TEST(AppLanguage, FromCodeAcceptsOnlyExactCodes)
{
    // Rejects codes that differ in case, carry a region or script, have extra spaces, use other
    // tag forms, or are too short. Parsing needs an exact match here, although
    // detectSystemLanguage accepts "YUE".
    for (std::string_view text : { "", "DE", "De", "de-DE", "de_DE", " de", "de ", "deu", "zh-Hant", "YUE", "p" }) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(languageFromCode(text), std::nullopt);
    }
}

TEST(AppLanguage, AllLanguagesFollowsCaseOrder)
{
    const auto& languages = allLanguages();
    // Each enum value must equal its index, so allLanguages is in declaration order and a value
    // can index a table directly.
    for (std::size_t i = 0; i < languages.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(languages[i]), i);
    EXPECT_EQ(code(languages.front()), "bn");
    EXPECT_EQ(code(languages.back()), "yue");
}

TEST(AppLanguage, DetectSystemLanguage)
{
    struct Case {
        std::vector<std::string> preferred;
        AppLanguage expected;
    };
    // Detection matches the primary subtag without regard to case and ignores script and region,
    // so both "zh-Hant-TW" and "zh-Hans-CN" give mandarin. An unknown tag, an empty list, an empty
    // string or a one-letter tag falls back to English.
    const Case cases[] = {
        { { "de-DE" }, AppLanguage::german },
        { { "zh-Hant-TW" }, AppLanguage::mandarin },
        { { "zh-Hans-CN" }, AppLanguage::mandarin },
        { { "yue-Hant-HK" }, AppLanguage::cantonese },
        { { "YUE" }, AppLanguage::cantonese },
        { { "pcm-NG" }, AppLanguage::pidgin },
        { { "PT-br" }, AppLanguage::portuguese },
        { { "pt-PT" }, AppLanguage::portuguese },
        { { "ja" }, AppLanguage::japanese },
        { { "sv-SE" }, AppLanguage::english },
        { {}, AppLanguage::english },
        { { "" }, AppLanguage::english },
        { { "d" }, AppLanguage::english },
        // Only the first entry counts, even when a later one is offered.
        { { "sv-SE", "de-DE" }, AppLanguage::english },
        { { "fr-CA", "de-DE" }, AppLanguage::french },
    };
    for (const Case& c : cases) {
        // front() on an empty vector is undefined, so the empty list gets its own label.
        SCOPED_TRACE(c.preferred.empty() ? std::string("(empty list)") : c.preferred.front());
        EXPECT_EQ(detectSystemLanguage(c.preferred), c.expected);
    }
}

TEST(AppLanguage, PreferredLanguagesFromEnvironment)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    };
    // LANGUAGE entries come first, in order. After them comes the single locale from LC_ALL, else
    // LC_MESSAGES, else LANG. Empty values and the names C and POSIX are skipped, and the '.'
    // codeset and the '@' modifier are cut off, with '_' turned into '-'. For example,
    // "sr_RS.UTF-8@latin" gives "sr-RS".
    const Case cases[] = {
        { "nothing set", {}, {} },
        { "LANG only", { { "LANG", "de_DE.UTF-8" } }, { "de-DE" } },
        { "LANGUAGE list before the locale", { { "LANGUAGE", "fr_CA:fr:en" }, { "LANG", "de_DE.UTF-8" } },
            { "fr-CA", "fr", "en", "de-DE" } },
        { "empty LANGUAGE entries skipped", { { "LANGUAGE", "::nl" } }, { "nl" } },
        { "LC_ALL wins over LC_MESSAGES and LANG",
            { { "LC_ALL", "ja_JP.eucJP" }, { "LC_MESSAGES", "ru_RU.UTF-8" }, { "LANG", "it_IT" } }, { "ja-JP" } },
        { "LC_MESSAGES before LANG", { { "LC_MESSAGES", "pl_PL.UTF-8" }, { "LANG", "it_IT" } }, { "pl-PL" } },
        { "C and POSIX name no language",
            { { "LANGUAGE", "C:POSIX" }, { "LC_ALL", "C.UTF-8" }, { "LC_MESSAGES", "POSIX" },
                { "LANG", "uk_UA.UTF-8" } },
            { "uk-UA" } },
        { "empty values skipped", { { "LANGUAGE", "" }, { "LC_ALL", "" }, { "LANG", "tr_TR" } }, { "tr-TR" } },
        { "modifier dropped", { { "LANG", "sr_RS.UTF-8@latin" } }, { "sr-RS" } },
        { "modifier without codeset dropped", { { "LANG", "ca_ES@valencia" } }, { "ca-ES" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works like getenv and returns nullptr for an unset variable. The c_str pointer stays
        // valid because c.environment outlives the call.
        const auto lookup = [&](const char* variable) -> const char* {
            const auto found = c.environment.find(variable);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(preferredLanguagesFromEnvironment(lookup), c.expected);
    }
}

// Keeps the stored code in memory in place of real persistent storage, and counts each
// setLanguageCode call.
class FakeLanguageSetting : public LanguageSetting
{
public:
    explicit FakeLanguageSetting(std::optional<std::string> stored)
        : storedCode(std::move(stored))
    {
    }
    std::optional<std::string> languageCode() const override { return storedCode; }
    void setLanguageCode(const std::string& code) override
    {
        storedCode = code;
        ++writes;
    }
    const std::optional<std::string>& stored() const { return storedCode; }
    // Tests read this to check whether initial() wrote anything.
    int writes = 0;

private:
    std::optional<std::string> storedCode;
};

TEST(AppLanguage, InitialKeepsAValidStoredCode)
{
    // A valid stored code wins over the preferred list, and nothing is written back.
    FakeLanguageSetting setting("ja");
    EXPECT_EQ(initial(setting, { "de-DE" }), AppLanguage::japanese);
    EXPECT_EQ(setting.writes, 0);
    EXPECT_EQ(setting.stored(), "ja");
}

TEST(AppLanguage, InitialReplacesAMissingOrInvalidCodeWithTheDetectedOne)
{
    // A missing code, an unknown code, a wrong-case code and an empty code are all invalid. Each
    // one leads to detection from "yue-Hant-HK" and exactly one write of "yue".
    for (const std::optional<std::string>& stored : { std::optional<std::string>(), std::optional<std::string>("xx"),
             std::optional<std::string>("FR"), std::optional<std::string>("") }) {
        SCOPED_TRACE(stored.value_or("(absent)"));
        FakeLanguageSetting setting(stored);
        EXPECT_EQ(initial(setting, { "yue-Hant-HK" }), AppLanguage::cantonese);
        EXPECT_EQ(setting.writes, 1);
        EXPECT_EQ(setting.stored(), "yue");
    }
}

TEST(AppLanguage, DisplayName)
{
    struct Case {
        AppLanguage language;
        AppLanguage ui;
        std::string_view expected;
    };
    // With an English or German interface, another language shows its name in that interface
    // language followed by its endonym in parentheses. Its own language shows the endonym alone.
    // With the French, Russian or Spanish interface, only the endonym appears, as in "Naijá
    // (Pidgin)".
    const Case cases[] = {
        { AppLanguage::german, AppLanguage::english, "German (Deutsch)" },
        { AppLanguage::german, AppLanguage::french, "Deutsch" },
        { AppLanguage::english, AppLanguage::german, "Englisch (English)" },
        { AppLanguage::german, AppLanguage::german, "Deutsch" },
        { AppLanguage::english, AppLanguage::english, "English" },
        { AppLanguage::french, AppLanguage::french, "Français" },
        { AppLanguage::japanese, AppLanguage::russian, "日本語" },
        { AppLanguage::cantonese, AppLanguage::english, "Yue Chinese (Cantonese) (粵語)" },
        { AppLanguage::cantonese, AppLanguage::german, "Yue-Chinesisch / Kantonesisch (粵語)" },
        { AppLanguage::mandarin, AppLanguage::german, "Mandarin-Chinesisch (普通话（中文）)" },
        { AppLanguage::arabic, AppLanguage::english, "Modern Standard Arabic (العربية)" },
        { AppLanguage::pidgin, AppLanguage::spanish, "Naijá (Pidgin)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(code(c.language)) + " in " + std::string(code(c.ui)));
        EXPECT_EQ(displayName(c.language, c.ui), c.expected);
    }
}

TEST(AppLanguage, SortedListsEveryLanguageOnceInEveryInterface)
{
    for (AppLanguage ui : allLanguages()) {
        SCOPED_TRACE(std::string(code(ui)));
        // Sorting the result by enum value and comparing it with allLanguages shows that no
        // language is missing or listed twice.
        std::vector<AppLanguage> order = sorted(ui);
        std::sort(order.begin(), order.end());
        EXPECT_TRUE(std::equal(order.begin(), order.end(), allLanguages().begin(), allLanguages().end()));
    }
}

TEST(AppLanguage, SortedInGermanFollowsGermanNames)
{
    // The case order happens to be the alphabetical order of the German names.
    const std::vector<AppLanguage> expected(allLanguages().begin(), allLanguages().end());
    EXPECT_EQ(sorted(AppLanguage::german), expected);
}

TEST(AppLanguage, SortedInEnglishFollowsEnglishNames)
{
    // English names, not codes, are the sort keys, so "Mandarin" comes before "Marathi".
    const std::vector<AppLanguage> expected {
        AppLanguage::bengali, AppLanguage::dutch, AppLanguage::english, AppLanguage::french, AppLanguage::german,
        AppLanguage::hindi, AppLanguage::indonesian, AppLanguage::italian, AppLanguage::japanese, AppLanguage::mandarin,
        AppLanguage::marathi,
        AppLanguage::arabic, // Modern Standard Arabic
        AppLanguage::pidgin, // Nigerian Pidgin
        AppLanguage::polish, AppLanguage::portuguese, AppLanguage::romanian, AppLanguage::russian, AppLanguage::spanish,
        AppLanguage::tamil, AppLanguage::telugu, AppLanguage::turkish, AppLanguage::ukrainian, AppLanguage::urdu,
        AppLanguage::vietnamese,
        AppLanguage::cantonese, // Yue Chinese
    };
    EXPECT_EQ(sorted(AppLanguage::english), expected);
}

TEST(AppLanguage, SortedInFrenchPutsLatinEndonymsFirstInFrenchOrder)
{
    // Endonyms in accented Latin letters sort by their base letters ("Español" after "English",
    // "Tiếng Việt" before "Türkçe"); other scripts follow.
    const std::vector<std::string_view> expectedLatin {
        "Bahasa Indonesia",
        "Deutsch",
        "English",
        "Español",
        "Français",
        "Italiano",
        "Naijá (Pidgin)",
        "Nederlands",
        "Polski",
        "Português",
        "Română",
        "Tiếng Việt",
        "Türkçe",
    };
    const std::vector<AppLanguage> order = sorted(AppLanguage::french);
    // ASSERT stops the test when the size is wrong, which keeps the order[i] lookups below in
    // range.
    ASSERT_EQ(order.size(), kLanguageCount);
    // A French interface shows only endonyms, so this checks the order of the Latin-script
    // endonyms. The non-Latin names after them are not checked.
    for (std::size_t i = 0; i < expectedLatin.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(displayName(order[i], AppLanguage::french), expectedLatin[i]);
    }
}

TEST(AppLanguage, SortedInMandarinPutsChineseNamesFirstInPinyinOrder)
{
    // Pinyin pǔ, rì, yuè; in code-point order 日 would come before 普.
    const std::vector<AppLanguage> order = sorted(AppLanguage::mandarin);
    ASSERT_EQ(order.size(), kLanguageCount);
    // The three names written in Chinese characters come first, and then "Bahasa Indonesia" starts
    // the Latin-script names.
    EXPECT_EQ(order[0], AppLanguage::mandarin);
    EXPECT_EQ(order[1], AppLanguage::japanese);
    EXPECT_EQ(order[2], AppLanguage::cantonese);
    EXPECT_EQ(order[3], AppLanguage::indonesian);
}

} // namespace
} // namespace vaskoro::l10n
