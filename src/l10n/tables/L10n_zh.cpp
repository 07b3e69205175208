#include "l10n/TranslationTables.h"

#include <array>

namespace vaskoro::l10n::tables
{

namespace
{

// No translations yet: every key falls back to English.
constexpr std::array<TableEntry, 0> kEntries {};

} // namespace

TableEntries mandarin()
{
    return kEntries;
}

} // namespace vaskoro::l10n::tables
