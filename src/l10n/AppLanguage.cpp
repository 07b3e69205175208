/*
 * Keeps one constant table of the interface languages, one row per enumerator, and answers the
 * code and name lookups by indexing it with the enumerator's value. The start-up choice runs from
 * environment variables through preferredLanguagesFromEnvironment to detectSystemLanguage.
 * initial() prefers a stored valid code over that detection and writes the detected code back.
 * displayName and sorted build the language list for a given interface, sorted with an ICU
 * collator for that interface's locale when one can be created.
 */
#include "AppLanguage.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vaskoro::l10n
{

namespace
{

// One row of kLanguages: the code is the key for languageFromCode and the ICU locale id in sorted,
// and the names feed displayName.
struct LanguageInfo {
    AppLanguage language;
    std::string_view code;
    std::string_view endonym;
    std::string_view germanName;
    std::string_view englishName;
};

// A row too many fails to compile, and a missing or misplaced row fails the static_assert below,
// because a missing trailing row is value-initialized with the first enumerator.
constexpr std::array<LanguageInfo, kLanguageCount> kLanguages { {
    { AppLanguage::bengali, "bn", "বাংলা", "Bengalisch", "Bengali" },
    { AppLanguage::german, "de", "Deutsch", "Deutsch", "German" },
    { AppLanguage::english, "en", "English", "Englisch", "English" },
    { AppLanguage::french, "fr", "Français", "Französisch", "French" },
    { AppLanguage::hindi, "hi", "हिन्दी", "Hindi", "Hindi" },
    { AppLanguage::indonesian, "id", "Bahasa Indonesia", "Indonesisch", "Indonesian" },
    { AppLanguage::italian, "it", "Italiano", "Italienisch", "Italian" },
    { AppLanguage::japanese, "ja", "日本語", "Japanisch", "Japanese" },
    { AppLanguage::mandarin, "zh", "普通话（中文）", "Mandarin-Chinesisch", "Mandarin Chinese" },
    { AppLanguage::marathi, "mr", "मराठी", "Marathi", "Marathi" },
    { AppLanguage::dutch, "nl", "Nederlands", "Niederländisch", "Dutch" },
    { AppLanguage::pidgin, "pcm", "Naijá (Pidgin)", "Nigerianisches Pidgin", "Nigerian Pidgin" },
    { AppLanguage::polish, "pl", "Polski", "Polnisch", "Polish" },
    { AppLanguage::portuguese, "pt", "Português", "Portugiesisch", "Portuguese" },
    { AppLanguage::romanian, "ro", "Română", "Rumänisch", "Romanian" },
    { AppLanguage::russian, "ru", "Русский", "Russisch", "Russian" },
    { AppLanguage::spanish, "es", "Español", "Spanisch", "Spanish" },
    { AppLanguage::arabic, "ar", "العربية", "Standard-Arabisch", "Modern Standard Arabic" },
    { AppLanguage::tamil, "ta", "தமிழ்", "Tamil", "Tamil" },
    { AppLanguage::telugu, "te", "తెలుగు", "Telugu", "Telugu" },
    { AppLanguage::turkish, "tr", "Türkçe", "Türkisch", "Turkish" },
    { AppLanguage::ukrainian, "uk", "Українська", "Ukrainisch", "Ukrainian" },
    { AppLanguage::urdu, "ur", "اردو", "Urdu", "Urdu" },
    { AppLanguage::vietnamese, "vi", "Tiếng Việt", "Vietnamesisch", "Vietnamese" },
    { AppLanguage::cantonese, "yue", "粵語", "Yue-Chinesisch / Kantonesisch", "Yue Chinese (Cantonese)" },
} };

// The table is indexed by the enumerator's value, so its rows must follow the case order.
constexpr bool rowsFollowCaseOrder()
{
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (static_cast<std::size_t>(kLanguages[i].language) != i)
            return false;
    }
    return true;
}
// Evaluated at compile time, so a misordered row stops the build rather than making info() return
// another language's data.
static_assert(rowsFollowCaseOrder());

const LanguageInfo& info(AppLanguage language)
{
    // at() throws std::out_of_range for a value outside 0 to kLanguageCount - 1, such as one cast
    // from an unchecked integer.
    return kLanguages.at(static_cast<std::size_t>(language));
}

char asciiLower(char c)
{
    // Lowers only ASCII letters, independent of the C locale: "DE-de" becomes "de-de", while
    // non-ASCII bytes of a UTF-8 tag pass unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "de_DE.UTF-8" → "de-DE"; nothing for values that name no language.
std::optional<std::string> tagFromLocaleName(std::string_view name)
{
    // Cuts at the first '.' or '@', dropping codeset and modifier; with neither, npos keeps the
    // whole name.
    name = name.substr(0, name.find_first_of(".@"));
    // "C.UTF-8" has already been cut to "C" here, so it is skipped as well.
    if (name.empty() || name == "C" || name == "POSIX")
        return std::nullopt;
    std::string tag(name);
    // Only underscores change; case stays as given, and detectSystemLanguage lowers it later.
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

} // namespace

const std::array<AppLanguage, kLanguageCount>& allLanguages()
{
    // Built at compile time from the table's language column, which the static_assert pins to the
    // enumerators in order.
    static constexpr std::array<AppLanguage, kLanguageCount> languages = [] {
        std::array<AppLanguage, kLanguageCount> result {};
        for (std::size_t i = 0; i < kLanguages.size(); ++i)
            result[i] = kLanguages[i].language;
        return result;
    }();
    return languages;
}

std::string_view code(AppLanguage language)
{
    return info(language).code;
}

std::string_view endonym(AppLanguage language)
{
    return info(language).endonym;
}

std::string_view germanName(AppLanguage language)
{
    return info(language).germanName;
}

std::string_view englishName(AppLanguage language)
{
    return info(language).englishName;
}

// Linear, exact and case-sensitive search: "DE" or "de-DE" gives nothing.
std::optional<AppLanguage> languageFromCode(std::string_view code)
{
    for (const LanguageInfo& row : kLanguages) {
        if (row.code == code)
            return row.language;
    }
    return std::nullopt;
}

AppLanguage detectSystemLanguage(const std::vector<std::string>& preferredLanguages)
{
    if (preferredLanguages.empty())
        return AppLanguage::english;
    std::string first = preferredLanguages.front();
    std::transform(first.begin(), first.end(), first.begin(), asciiLower);

    // The three-letter codes first: their first two letters would otherwise match nothing or the wrong language.
    if (first.starts_with("yue"))
        return AppLanguage::cantonese;
    if (first.starts_with("pcm"))
        return AppLanguage::pidgin;
    // The first two letters of the lowered tag, e.g. "zh-hant-tw" gives "zh" and so mandarin. A
    // one-letter tag gives a prefix that no row matches, so English.
    const std::string_view prefix = std::string_view(first).substr(0, 2);
    for (const LanguageInfo& row : kLanguages) {
        if (row.code == prefix)
            return row.language;
    }
    return AppLanguage::english;
}

std::vector<std::string> preferredLanguagesFromEnvironment(const EnvironmentLookup& lookup)
{
    std::vector<std::string> tags;
    // Every LANGUAGE entry is kept, in order, ahead of the locale variables: "de_DE:en" gives
    // "de-DE", then "en".
    if (const char* language = lookup("LANGUAGE")) {
        std::string_view rest(language);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // substr(0, npos) takes the rest for the last entry; an empty entry between two colons
            // is dropped by tagFromLocaleName.
            if (auto tag = tagFromLocaleName(rest.substr(0, colon)))
                tags.push_back(std::move(*tag));
            // After the last entry, or after a trailing colon, rest becomes empty and the loop
            // ends.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // Only the first of the three that names a language is added; an unset, empty or "C" value
    // falls through to the next.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = lookup(variable);
        if (auto tag = tagFromLocaleName(value ? value : "")) {
            tags.push_back(std::move(*tag));
            break;
        }
    }
    return tags;
}

std::vector<std::string> systemPreferredLanguages()
{
    return preferredLanguagesFromEnvironment([](const char* name) { return std::getenv(name); });
}

AppLanguage initial(LanguageSetting& setting, const std::vector<std::string>& preferredLanguages)
{
    // A stored code that is present but unknown, such as "sv", counts as none and is overwritten
    // with the detected code below.
    if (const std::optional<std::string> stored = setting.languageCode()) {
        if (const std::optional<AppLanguage> language = languageFromCode(*stored))
            return *language;
    }
    const AppLanguage detected = detectSystemLanguage(preferredLanguages);
    // Stored at once, so later calls take the stored branch instead of detecting again.
    setting.setLanguageCode(std::string(code(detected)));
    return detected;
}

std::string displayName(AppLanguage language, AppLanguage ui)
{
    const std::string_view own = endonym(language);
    if (ui == language)
        return std::string(own);
    if (ui == AppLanguage::english || ui == AppLanguage::german) {
        std::string name(ui == AppLanguage::english ? englishName(language) : germanName(language));
        name.append(" (").append(own).append(")");
        return name;
    }
    return std::string(own);
}

std::vector<AppLanguage> sorted(AppLanguage ui)
{
    // Built in case order, so the stable sort leaves names that compare equal in that order.
    std::vector<std::pair<std::string, AppLanguage>> entries;
    entries.reserve(kLanguageCount);
    for (AppLanguage language : allLanguages())
        entries.emplace_back(displayName(language, ui), language);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(std::string(code(ui)).c_str()), status));
    if (U_SUCCESS(status)) {
        // Secondary strength ignores case but keeps accents apart, as file managers compare names.
        collator->setStrength(icu::Collator::SECONDARY);
        // Numeric collation orders digit runs by value, so "2" sorts before "10".
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    // Falls back to byte-wise comparison of the UTF-8 names when the collator could not be created
    // or when setting an attribute failed.
    const bool useCollator = U_SUCCESS(status) && collator;

    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        if (!useCollator)
            return a.first < b.first;
        UErrorCode compareStatus = U_ZERO_ERROR;
        const UCollationResult order
            = collator->compareUTF8(icu::StringPiece(a.first.data(), static_cast<int32_t>(a.first.size())),
                icu::StringPiece(b.first.data(), static_cast<int32_t>(b.first.size())), compareStatus);
        // A failed comparison counts as not less, so the two entries are treated as equal.
        return U_SUCCESS(compareStatus) && order == UCOL_LESS;
    });

    std::vector<AppLanguage> result;
    result.reserve(entries.size());
    for (const auto& entry : entries)
        result.push_back(entry.second);
    return result;
}

} // namespace vaskoro::l10n
