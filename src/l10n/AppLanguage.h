#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaskoro::l10n
{

// The interface languages, in their fixed case order (also the order of allLanguages()).
enum class AppLanguage {
    bengali,
    german,
    english,
    french,
    hindi,
    indonesian,
    italian,
    japanese,
    mandarin,
    marathi,
    dutch,
    pidgin,
    polish,
    portuguese,
    romanian,
    russian,
    spanish,
    arabic,
    tamil,
    telugu,
    turkish,
    ukrainian,
    urdu,
    vietnamese,
    cantonese,
};

inline constexpr std::size_t kLanguageCount = 25;

// All languages in case order.
const std::array<AppLanguage, kLanguageCount>& allLanguages();

// The language code ("de", "pcm", "yue", …), which is also the raw value and the ICU locale id.
std::string_view code(AppLanguage language);
std::string_view endonym(AppLanguage language);
std::string_view germanName(AppLanguage language);
std::string_view englishName(AppLanguage language);

// Exactly one of the 25 codes, case-sensitive; anything else gives no language.
std::optional<AppLanguage> languageFromCode(std::string_view code);

// The language matching the first entry of the system's preferred-language list
// (BCP 47 tags such as "de-DE" or "zh-Hant-TW"); English when the list is empty or nothing matches.
// Only the first entry counts: a user who prefers Swedish, then German, gets English.
AppLanguage detectSystemLanguage(const std::vector<std::string>& preferredLanguages);

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The preferred-language list of a POSIX environment as BCP 47 tags, most preferred first:
// every entry of the colon-separated LANGUAGE, then the first of LC_ALL, LC_MESSAGES, LANG that
// names a language. Locale names lose their codeset and modifier ("de_DE.UTF-8" → "de-DE",
// "sr_RS@latin" → "sr-RS"); empty values, "C" and "POSIX" (with or without a codeset) are skipped.
std::vector<std::string> preferredLanguagesFromEnvironment(const EnvironmentLookup& lookup);

// preferredLanguagesFromEnvironment() over this process's environment.
std::vector<std::string> systemPreferredLanguages();

// The small part of the settings store the start-up language choice needs.
class LanguageSetting
{
public:
    virtual ~LanguageSetting() = default;
    // The stored "language" value when it is a string; nothing when absent or of another type.
    virtual std::optional<std::string> languageCode() const = 0;
    virtual void setLanguageCode(const std::string& code) = 0;
};

// The stored language when it holds a valid code; otherwise the detected one, which is stored at once.
AppLanguage initial(LanguageSetting& setting, const std::vector<std::string>& preferredLanguages);

// How `language` is named in the language list of the interface language `ui`: its endonym in
// its own interface and in every interface but English and German, which show their own name
// of it followed by the endonym in brackets ("German (Deutsch)", "Englisch (English)").
std::string displayName(AppLanguage language, AppLanguage ui);

// All languages ordered by displayName(·, ui) with the locale-aware, case-insensitive,
// digit-numeric comparison a file manager uses for names, in `ui`'s locale. Names that compare
// equal keep case order.
std::vector<AppLanguage> sorted(AppLanguage ui);

} // namespace vaskoro::l10n
