#include "platform/text/TraditionalMap.h"

#include "platform/text/CodePage.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

namespace plat {
namespace {

struct Map
{
    char16_t to[65536];
    bool loaded = false;
};

bool HasBig5Form(char16_t c)
{
    char out[4];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_BIG5, 0, &c, 1, out, sizeof out, "?", &usedDefault);
    return n > 0 && !usedDefault;
}

// One BMP character from UTF-8 text, or 0 when the text is not exactly one.
char16_t SingleBmpChar(const std::string& utf8)
{
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (s.size() != 1 || s.at(0).isSurrogate())
        return 0;
    return static_cast<char16_t>(s.at(0).unicode());
}

// Reads one character table of OpenCC (single characters only, never
// phrases) and hands each key with its candidates, default first.
template <typename Fn>
bool ReadCharacterTable(const std::string& path, Fn&& each)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return false;
    bool ok = false;
    try {
        const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
        const opencc::LexiconPtr lexicon = dict ? dict->GetLexicon() : nullptr;
        if (lexicon) {
            for (const auto& entry : *lexicon) {
                const char16_t from = SingleBmpChar(entry->Key());
                if (!from)
                    continue;
                std::vector<char16_t> values;
                for (const std::string& v : entry->Values())
                    if (const char16_t c = SingleBmpChar(v))
                        values.push_back(c);
                if (values.empty())
                    if (const char16_t c = SingleBmpChar(entry->GetDefault()))
                        values.push_back(c);
                if (!values.empty())
                    each(from, values);
            }
            ok = true;
        }
    } catch (...) {
        // A damaged table must not take the program down; keep identity.
        ok = false;
    }
    std::fclose(fp);
    return ok;
}

bool LoadCharacterTable(Map& m, const std::string& dir)
{
    // The texts are shown in Big5. Of the traditional forms, take the first
    // one Big5 can show; where none can, its Taiwan variant (为 gives 爲,
    // which Big5 lacks, and its variant 為).
    std::unordered_map<char16_t, char16_t> variant;
    ReadCharacterTable(dir + "/TWVariants.ocd2", [&](char16_t from, const std::vector<char16_t>& values) {
        variant.emplace(from, values.front());
    });
    return ReadCharacterTable(dir + "/STCharacters.ocd2", [&](char16_t from, const std::vector<char16_t>& values) {
        char16_t to = values.front();
        bool found = false;
        for (char16_t c : values) {
            if (HasBig5Form(c)) {
                to = c;
                found = true;
                break;
            }
        }
        for (size_t i = 0; !found && i < values.size(); ++i) {
            auto it = variant.find(values[i]);
            if (it != variant.end() && HasBig5Form(it->second)) {
                to = it->second;
                found = true;
            }
        }
        m.to[from] = to;
    });
}

const Map& TheMap()
{
    static const Map* map = [] {
        auto* m = new Map;
        for (unsigned i = 0; i < 65536; ++i)
            m->to[i] = static_cast<char16_t>(i);
        const char* dirs[] = {"/usr/share/opencc", "/usr/local/share/opencc"};
        for (const char* dir : dirs) {
            if (LoadCharacterTable(*m, dir)) {
                m->loaded = true;
                break;
            }
        }
        if (!m->loaded)
            std::fprintf(stderr, "text: STCharacters.ocd2 not found; texts keep their simplified forms\n");
        return m;
    }();
    return *map;
}

} // namespace

char16_t ToTraditional(char16_t c)
{
    return TheMap().to[c];
}

bool TraditionalMapLoaded()
{
    return TheMap().loaded;
}

} // namespace plat
