#pragma once

#include "l10n/L10n.h"

namespace vaskoro::l10n
{

// Sets the current language for one scope and restores the previous one after it.
class CurrentLanguage
{
public:
    explicit CurrentLanguage(AppLanguage language)
        : previous(L10n::current())
    {
        L10n::setCurrent(language);
    }
    ~CurrentLanguage() { L10n::setCurrent(previous); }
    CurrentLanguage(const CurrentLanguage&) = delete;
    CurrentLanguage& operator=(const CurrentLanguage&) = delete;

private:
    AppLanguage previous;
};

} // namespace vaskoro::l10n
