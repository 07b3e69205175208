#include "CurrentLanguage.h"
#include "l10n/Formatters.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

namespace vaskoro::l10n
{
namespace
{

// ctest runs each test in a fresh process, so here the tables and formatters are still
// unbuilt and the threads race to build them. Run alone, this is the only test that does so.
TEST(L10nConcurrency, ThreadsTranslateAndFormatWhileTablesAreFirstBuilt)
{
    const CurrentLanguage french(AppLanguage::french);
    constexpr std::size_t kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::string> translations(kThreads);
    // Per thread, indexed by language: the table's address and a formatted size and percentage.
    std::vector<std::array<const Table*, kLanguageCount>> tableAddresses(kThreads);
    std::vector<std::array<std::string, kLanguageCount>> formatted(kThreads);

    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            translations[t] = L10n::format("Weitere Objekte (%d)", { "3" });
            // Each thread visits the languages from a different starting point.
            for (std::size_t i = 0; i < kLanguageCount; ++i) {
                const std::size_t index = (i + t * 3) % kLanguageCount;
                const AppLanguage language = allLanguages()[index];
                tableAddresses[t][index] = &L10n::table(language);
                formatted[t][index] = formatBytes(1'500'000, language) + " " + formatPercent(0.123, language);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (std::size_t t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(translations[t], "Autres éléments (3)");
        for (std::size_t i = 0; i < kLanguageCount; ++i) {
            const AppLanguage language = allLanguages()[i];
            SCOPED_TRACE(std::string(code(language)));
            EXPECT_EQ(tableAddresses[t][i], &L10n::table(language));
            EXPECT_EQ(formatted[t][i], formatBytes(1'500'000, language) + " " + formatPercent(0.123, language));
        }
    }
    EXPECT_EQ(L10n::table(AppLanguage::english).size(), 115U);
}

} // namespace
} // namespace vaskoro::l10n
