#include "Formatters.h"

#include <array>

namespace vaskoro::l10n
{

namespace
{

// The word a byte count of zero is shown as, per language in case order. ICU offers no spell-out
// for several of our languages and writes "〇" for Japanese and Chinese, so the words are ours.
// An empty entry has no word yet and uses the English one.
constexpr std::array<std::string_view, kLanguageCount> kZeroWords {
    "", // bengali
    "Null", // german
    "Zero", // english
    "", // french
    "", // hindi
    "", // indonesian
    "", // italian
    "", // japanese
    "", // mandarin
    "", // marathi
    "", // dutch
    "", // pidgin
    "", // polish
    "", // portuguese
    "", // romanian
    "", // russian
    "", // spanish
    "", // arabic
    "", // tamil
    "", // telugu
    "", // turkish
    "", // ukrainian
    "", // urdu
    "", // vietnamese
    "", // cantonese
};

} // namespace

std::string_view zeroWord(AppLanguage language)
{
    const std::string_view word = kZeroWords.at(static_cast<std::size_t>(language));
    return word.empty() ? kZeroWords[static_cast<std::size_t>(AppLanguage::english)] : word;
}

} // namespace vaskoro::l10n
