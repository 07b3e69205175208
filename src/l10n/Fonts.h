#pragma once

#include "AppLanguage.h"

#include <optional>
#include <string_view>

namespace vaskoro::l10n
{

// The font family the interface should prefer for `language`, where fontconfig's own choice
// would draw the wrong glyph variants: Han characters look different in simplified Chinese,
// Hong Kong Cantonese and Japanese, and fontconfig follows LANG rather than the interface
// language. Nothing for languages whose default fonts are right.
std::optional<std::string_view> preferredFontFamily(AppLanguage language);

} // namespace vaskoro::l10n
