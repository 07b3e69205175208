#pragma once

#include "AppLanguage.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vaskoro::l10n
{

// Lets a Table be searched with a std::string_view without building a std::string first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view> {}(text); }
};

// German key → translated text.
using Table = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Process-wide translation state. Texts are keyed by their German wording.
class L10n
{
public:
    // The current interface language; detected from `LANGUAGE`/`LC_ALL`/`LC_MESSAGES`/`LANG`
    // on first use unless set before. Written on the main thread, readable from any thread.
    static AppLanguage current();
    static void setCurrent(AppLanguage language);

    // The table of `language`: empty for German; built once on first use (thread-safe) and
    // alive until the process ends. A key listed twice in a table's source aborts the process
    // with a message naming the language and the key.
    static const Table& table(AppLanguage language);

    // The text for `key` in the current language, else in English, else the key itself.
    // German answers every key unchanged.
    static std::string translate(std::string_view key);

    // Translates `key`, then fills its placeholders (%@ and %d, in order) with `args`
    // (already formatted, in the German key's order). "%%" stands for a literal percent sign.
    static std::string format(std::string_view key, std::initializer_list<std::string_view> args);
};

// Fills the printf-style placeholders %@ and %d of `text` in order with `args`; missing
// arguments leave the placeholder empty, surplus arguments are ignored. "%%" gives "%";
// a percent sign before any other character, or at the end, is kept as it is.
std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args);

} // namespace vaskoro::l10n
