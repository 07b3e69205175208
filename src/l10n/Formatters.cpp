#include "Formatters.h"

#include "L10n.h"

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace vaskoro::l10n
{

namespace
{

namespace number = icu::number;

// byte, kilobyte, megabyte, gigabyte, terabyte, petabyte: decimal steps of 1,000.
constexpr std::size_t kUnitCount = 6;
constexpr std::array<std::int32_t, kUnitCount> kMaxFractionDigits { 0, 0, 1, 2, 2, 2 };

struct LocaleFormatters {
    std::array<number::LocalizedNumberFormatter, kUnitCount> byteUnits;
    number::LocalizedNumberFormatter percent;
};

icu::MeasureUnit byteUnit(std::size_t index)
{
    switch (index) {
    case 0:
        return icu::MeasureUnit::getByte();
    case 1:
        return icu::MeasureUnit::getKilobyte();
    case 2:
        return icu::MeasureUnit::getMegabyte();
    case 3:
        return icu::MeasureUnit::getGigabyte();
    case 4:
        return icu::MeasureUnit::getTerabyte();
    default:
        return icu::MeasureUnit::getPetabyte();
    }
}

LocaleFormatters makeFormatters(AppLanguage language)
{
    // The language code is the ICU locale id: "pcm" and "yue" have their own data, "zh" means simplified Chinese.
    const icu::Locale locale(std::string(code(language)).c_str());
    LocaleFormatters formatters;
    for (std::size_t i = 0; i < kUnitCount; ++i) {
        // Bytes are whole and spelled out ("1 byte", "999 bytes"); larger units use their symbols ("12.35 GB").
        // The integer input is scaled by a power of ten, which ICU does exactly, without binary rounding.
        // Half-up, as people round sizes by hand: 2,500 bytes read 3 kB.
        formatters.byteUnits[i] = number::NumberFormatter::withLocale(locale)
                                      .unit(byteUnit(i))
                                      .unitWidth(i == 0 ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT)
                                      .scale(number::Scale::powerOfTen(-3 * static_cast<std::int32_t>(i)))
                                      .precision(number::Precision::maxFraction(kMaxFractionDigits[i]))
                                      .roundingMode(UNUM_ROUND_HALFUP);
    }
    formatters.percent = number::NumberFormatter::withLocale(locale)
                             .unit(icu::NoUnit::percent())
                             .scale(number::Scale::powerOfTen(2))
                             .precision(number::Precision::minMaxFraction(0, 1));
    return formatters;
}

// Formatters are immutable once built and ICU allows concurrent formatting with one instance.
const LocaleFormatters& formattersFor(AppLanguage language)
{
    static std::array<std::once_flag, kLanguageCount> built;
    static std::array<LocaleFormatters, kLanguageCount> cache;
    const auto index = static_cast<std::size_t>(language);
    std::call_once(built.at(index), [&] { cache[index] = makeFormatters(language); });
    return cache[index];
}

// Whether the number, as rounded for display, reads 1,000 or more: then the next unit fits better.
bool roundsToThousandOrMore(const number::FormattedNumber& formatted)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto decimal = formatted.toDecimalNumber<std::string>(status);
    double value = 0;
    if (U_FAILURE(status) || std::from_chars(decimal.data(), decimal.data() + decimal.size(), value).ec != std::errc())
        return false;
    return std::fabs(value) >= 1000;
}

std::string toUtf8(const number::FormattedNumber& formatted, UErrorCode& status)
{
    std::string text;
    formatted.toString(status).toUTF8String(text);
    return text;
}

} // namespace

std::string formatBytes(std::int64_t bytes, AppLanguage language)
{
    if (bytes == 0)
        return std::string(zeroWord(language));

    // The unit by magnitude first; rounding can still carry it into the next unit (999,999 bytes → 1 MB).
    std::uint64_t magnitude
        = bytes < 0 ? std::uint64_t { 0 } - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    std::size_t unit = 0;
    while (unit + 1 < kUnitCount && magnitude >= 1000) {
        magnitude /= 1000;
        ++unit;
    }

    const LocaleFormatters& formatters = formattersFor(language);
    UErrorCode status = U_ZERO_ERROR;
    number::FormattedNumber formatted = formatters.byteUnits[unit].formatInt(bytes, status);
    if (U_SUCCESS(status) && unit + 1 < kUnitCount && roundsToThousandOrMore(formatted))
        formatted = formatters.byteUnits[unit + 1].formatInt(bytes, status);
    std::string text = toUtf8(formatted, status);
    if (U_FAILURE(status))
        return std::to_string(bytes) + " B";
    return text;
}

std::string formatBytes(std::int64_t bytes)
{
    return formatBytes(bytes, L10n::current());
}

std::string formatPercent(double fraction, AppLanguage language)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string text = toUtf8(formattersFor(language).percent.formatDouble(fraction, status), status);
    if (U_FAILURE(status)) {
        std::array<char, 32> plain {};
        std::snprintf(plain.data(), plain.size(), "%.1f%%", fraction * 100);
        return plain.data();
    }
    return text;
}

std::string formatPercent(double fraction)
{
    return formatPercent(fraction, L10n::current());
}

} // namespace vaskoro::l10n
