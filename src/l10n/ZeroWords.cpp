#include "Formatters.h"

#include <array>

namespace vaskoro::l10n
{

namespace
{

// The word a byte count of zero is shown as, per language in case order. ICU offers no spell-out
// for several of our languages and writes "〇" for Japanese and Chinese, so the words are ours.
constexpr std::array<std::string_view, kLanguageCount> kZeroWords {
    "শূন্য", // bengali
    "Null", // german
    "Zero", // english
    "Zéro", // french
    "शून्य", // hindi
    "Nol", // indonesian
    "Zero", // italian
    "ゼロ", // japanese
    "零", // mandarin
    "शून्य", // marathi
    "Nul", // dutch
    "Zero", // pidgin
    "Zero", // polish
    "Zero", // portuguese
    "Zero", // romanian
    "Ноль", // russian
    "Cero", // spanish
    "صفر", // arabic
    "பூஜ்ஜியம்", // tamil
    "సున్నా", // telugu
    "Sıfır", // turkish
    "Нуль", // ukrainian
    "صفر", // urdu
    "Không", // vietnamese
    "零", // cantonese
};

} // namespace

std::string_view zeroWord(AppLanguage language)
{
    return kZeroWords.at(static_cast<std::size_t>(language));
}

} // namespace vaskoro::l10n
