/*
 * Maps mandarin, cantonese and japanese each to a CJK font family of its own regional variant;
 * every other language gets no preference.
 */
#include "Fonts.h"

namespace vaskoro::l10n
{

std::optional<std::string_view> preferredFontFamily(AppLanguage language)
{
    switch (language) {
    case AppLanguage::mandarin:
        return "Noto Sans CJK SC";
    case AppLanguage::cantonese:
        return "Noto Sans CJK HK";
    case AppLanguage::japanese:
        return "Noto Sans CJK JP";
    default:
        return std::nullopt;
    }
}

} // namespace vaskoro::l10n
