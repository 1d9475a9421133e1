#include "platform/text/TraditionalMap.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <string>

#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

namespace plat {
namespace {

struct Map
{
    char16_t to[65536];
    bool loaded = false;
};

// One BMP character from UTF-8 text, or 0 when the text is not exactly one.
char16_t SingleBmpChar(const std::string& utf8)
{
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (s.size() != 1 || s.at(0).isSurrogate())
        return 0;
    return static_cast<char16_t>(s.at(0).unicode());
}

bool LoadCharacterTable(Map& m, const char* path)
{
    FILE* fp = std::fopen(path, "rb");
    if (!fp)
        return false;
    bool ok = false;
    try {
        const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
        const opencc::LexiconPtr lexicon = dict ? dict->GetLexicon() : nullptr;
        if (lexicon) {
            for (const auto& entry : *lexicon) {
                const char16_t from = SingleBmpChar(entry->Key());
                const char16_t to = SingleBmpChar(entry->GetDefault());
                if (from && to)
                    m.to[from] = to;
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

const Map& TheMap()
{
    static const Map* map = [] {
        auto* m = new Map;
        for (unsigned i = 0; i < 65536; ++i)
            m->to[i] = static_cast<char16_t>(i);
        const char* dirs[] = {"/usr/share/opencc", "/usr/local/share/opencc"};
        for (const char* dir : dirs) {
            const std::string path = std::string(dir) + "/STCharacters.ocd2";
            if (LoadCharacterTable(*m, path.c_str())) {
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
