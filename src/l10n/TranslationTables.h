#pragma once

// The translation sources behind L10n::table(); internal to the l10n library and its tests.

#include "L10n.h"

#include <span>
#include <string_view>
#include <utility>

namespace vaskoro::l10n
{

// One (German key, translated text) pair.
using TableEntry = std::pair<std::string_view, std::string_view>;
using TableEntries = std::span<const TableEntry>;

// The fixed pair list of `language`, pointing into static storage; empty for German.
TableEntries tableEntries(AppLanguage language);

// Builds the map of `entries`. A key listed twice is an internal error: the process aborts with
// a message naming `languageCode` and the key.
Table buildTable(std::string_view languageCode, TableEntries entries);

// The text for `key` in `own`, else in `english`, else the key itself.
std::string lookUp(std::string_view key, const Table& own, const Table& english);

namespace tables
{

// One per language other than German, each defined in tables/L10n_<code>.cpp.
TableEntries arabic();
TableEntries bengali();
TableEntries english();
TableEntries spanish();
TableEntries french();
TableEntries hindi();
TableEntries indonesian();
TableEntries italian();
TableEntries japanese();
TableEntries marathi();
TableEntries dutch();
TableEntries pidgin();
TableEntries polish();
TableEntries portuguese();
TableEntries romanian();
TableEntries russian();
TableEntries tamil();
TableEntries telugu();
TableEntries turkish();
TableEntries ukrainian();
TableEntries urdu();
TableEntries vietnamese();
TableEntries cantonese();
TableEntries mandarin();

} // namespace tables

} // namespace vaskoro::l10n
