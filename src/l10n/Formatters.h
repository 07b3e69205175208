#pragma once

#include "AppLanguage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vaskoro::l10n
{

// A byte count in the file-size style: decimal units (1 kB = 1,000 bytes), the unit chosen
// freely from bytes up to petabytes, zero spelled out as the language's word for zero, no
// exact byte count appended, digits and unit names of `language`'s locale.
// Bytes are whole and written out ("1 byte", "999 bytes"); kB has no fraction digits, MB up to
// one, GB and above up to two, rounded half-up. The unit is picked after rounding, so 999,999
// bytes read "1 MB", never "1,000 kB". Counts beyond 999 PB stay in petabytes.
// Negative counts are formatted by their magnitude with the locale's minus sign.
// Thread-safe: the ICU formatters are built once per language and shared.
std::string formatBytes(std::int64_t bytes, AppLanguage language);
std::string formatBytes(std::int64_t bytes); // in L10n::current()

// A fraction as a percentage (0.5 is fifty percent) with 0 to 1 fraction digits in `language`'s
// locale, including its digits and percent-sign placement ("12,3 %" in German, "%12,3" in Turkish).
std::string formatPercent(double fraction, AppLanguage language);
std::string formatPercent(double fraction); // in L10n::current()

// The word for zero used by formatBytes (for example "Null", "Zero"); the English word for a
// language whose own word is not supplied yet.
std::string_view zeroWord(AppLanguage language);

} // namespace vaskoro::l10n
