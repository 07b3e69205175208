// vaskoro-strings: prints every translation table as one JSON object, for translators and reviewers:
//   {"<code>": {"<German key>": "<text>", …}, …, "_zero": {"<code>": "<word for zero>", …}}
// German maps every key to itself. Keys come in the order of the English table.

#include "l10n/Formatters.h"
#include "l10n/L10n.h"
#include "l10n/TranslationTables.h"

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/prettywriter.h>

#include <cstdio>
#include <iostream>

namespace
{

using namespace vaskoro::l10n;

template<class Writer> void writeString(Writer& writer, std::string_view text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

int main(int argc, char**)
{
    if (argc > 1) {
        std::cerr << "usage: vaskoro-strings\n";
        return 2;
    }
    rapidjson::OStreamWrapper out(std::cout);
    rapidjson::PrettyWriter<rapidjson::OStreamWrapper> writer(out);
    writer.SetIndent(' ', 2);

    const TableEntries keys = tableEntries(AppLanguage::english);
    writer.StartObject();
    for (const AppLanguage language : allLanguages()) {
        writeString(writer, code(language));
        writer.StartObject();
        const Table& table = L10n::table(language);
        for (const auto& [key, english] : keys) {
            writeString(writer, key);
            if (language == AppLanguage::german) {
                writeString(writer, key);
            } else {
                const auto found = table.find(key);
                if (found != table.end())
                    writeString(writer, found->second);
                else
                    writer.Null(); // a missing translation shows as null, never as the English text
            }
        }
        writer.EndObject();
    }
    writeString(writer, "_zero");
    writer.StartObject();
    for (const AppLanguage language : allLanguages()) {
        writeString(writer, code(language));
        writeString(writer, zeroWord(language));
    }
    writer.EndObject();
    writer.EndObject();
    std::cout << '\n';
    return std::cout ? 0 : 1;
}
