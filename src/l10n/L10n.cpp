/*
 * Holds the process-wide current language in an atomic integer and one lazily built translation
 * map per language. translate reads the current language, returns the key unchanged for German,
 * and otherwise looks it up in that language's map, then in English's. format passes the result to
 * fillPlaceholders. Each map is built from its static pair list on first request, guarded by its
 * own once-flag, and lives until the process ends.
 */
#include "L10n.h"

#include "TranslationTables.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vaskoro::l10n
{

namespace
{

// Marks `current` as not yet detected; no language has this value.
constexpr int kUndetected = -1;

// An int rather than the enum, so kUndetected can sit beside the language values.
std::atomic<int> currentLanguage { kUndetected };

struct TableSlot {
    std::once_flag built;
    Table table;
};

TableSlot& slot(AppLanguage language)
{
    // Function-local static: created on first use, independent of the initialization order of
    // other files' statics.
    static std::array<TableSlot, kLanguageCount> slots;
    return slots.at(static_cast<std::size_t>(language));
}

} // namespace

TableEntries tableEntries(AppLanguage language)
{
    switch (language) {
    case AppLanguage::german:
        // German texts are the keys themselves, so the list is empty and translate never consults
        // it.
        return {};
    case AppLanguage::bengali:
        return tables::bengali();
    case AppLanguage::english:
        return tables::english();
    case AppLanguage::french:
        return tables::french();
    case AppLanguage::hindi:
        return tables::hindi();
    case AppLanguage::indonesian:
        return tables::indonesian();
    case AppLanguage::italian:
        return tables::italian();
    case AppLanguage::japanese:
        return tables::japanese();
    case AppLanguage::mandarin:
        return tables::mandarin();
    case AppLanguage::marathi:
        return tables::marathi();
    case AppLanguage::dutch:
        return tables::dutch();
    case AppLanguage::pidgin:
        return tables::pidgin();
    case AppLanguage::polish:
        return tables::polish();
    case AppLanguage::portuguese:
        return tables::portuguese();
    case AppLanguage::romanian:
        return tables::romanian();
    case AppLanguage::russian:
        return tables::russian();
    case AppLanguage::spanish:
        return tables::spanish();
    case AppLanguage::arabic:
        return tables::arabic();
    case AppLanguage::tamil:
        return tables::tamil();
    case AppLanguage::telugu:
        return tables::telugu();
    case AppLanguage::turkish:
        return tables::turkish();
    case AppLanguage::ukrainian:
        return tables::ukrainian();
    case AppLanguage::urdu:
        return tables::urdu();
    case AppLanguage::vietnamese:
        return tables::vietnamese();
    case AppLanguage::cantonese:
        return tables::cantonese();
    }
    // Reached only for a value outside the enumerators, which gets an empty list.
    return {};
}

Table buildTable(std::string_view languageCode, TableEntries entries)
{
    Table table;
    table.reserve(entries.size());
    for (const auto& [key, text] : entries) {
        // emplace reports false in .second for an existing key; a duplicate aborts the process.
        if (!table.emplace(key, text).second) {
            std::fprintf(stderr, "vaskoro: translation table \"%.*s\" lists the key \"%.*s\" twice\n",
                static_cast<int>(languageCode.size()), languageCode.data(), static_cast<int>(key.size()), key.data());
            std::abort();
        }
    }
    return table;
}

AppLanguage L10n::current()
{
    int value = currentLanguage.load(std::memory_order_acquire);
    if (value == kUndetected) {
        // Two threads arriving together may both detect, but only one result is stored.
        const int detected = static_cast<int>(detectSystemLanguage(systemPreferredLanguages()));
        // A language set meanwhile wins over the detected one; compare_exchange then loads it into `value`.
        if (currentLanguage.compare_exchange_strong(value, detected, std::memory_order_acq_rel))
            value = detected;
    }
    return static_cast<AppLanguage>(value);
}

void L10n::setCurrent(AppLanguage language)
{
    currentLanguage.store(static_cast<int>(language), std::memory_order_release);
}

const Table& L10n::table(AppLanguage language)
{
    TableSlot& target = slot(language);
    // The once_flag makes concurrent callers wait until the first build finishes; later calls
    // return the built map.
    std::call_once(target.built, [&] { target.table = buildTable(code(language), tableEntries(language)); });
    return target.table;
}

std::string L10n::translate(std::string_view key)
{
    const AppLanguage language = current();
    if (language == AppLanguage::german)
        return std::string(key);
    // For English, its map is passed as both arguments.
    return lookUp(key, table(language), table(AppLanguage::english));
}

std::string lookUp(std::string_view key, const Table& own, const Table& english)
{
    if (const auto found = own.find(key); found != own.end())
        return found->second;
    if (const auto found = english.find(key); found != english.end())
        return found->second;
    return std::string(key);
}

std::string L10n::format(std::string_view key, std::initializer_list<std::string_view> args)
{
    return fillPlaceholders(translate(key), args);
}

std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args)
{
    std::string result;
    result.reserve(text.size());
    auto nextArg = args.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // '\0' marks the end of the text, so a final lone '%' is copied as it is.
        const char following = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c != '%' || (following != '@' && following != 'd' && following != '%')) {
            result.push_back(c);
            continue;
        }
        ++i;
        if (following == '%') {
            result.push_back('%');
        } else if (nextArg != args.end()) {
            result.append(*nextArg);
            ++nextArg;
        }
    }
    return result;
}

} // namespace vaskoro::l10n
