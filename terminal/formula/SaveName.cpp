/*
 * Normalises typed file names and tests them for path parts, stepping over two-byte GBK characters
 * as units.
 */
#include "terminal/formula/SaveName.h"

#include "platform/text/CodePage.h"

#include <cctype>

std::string FoldSaveName(const std::string& typed)
{
    size_t a = 0, b = typed.size();
    while (a < b && std::isspace(static_cast<unsigned char>(typed[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(typed[b - 1])))
        --b;
    std::string s = typed.substr(a, b - a);
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (plat::IsLeadByte(936, c)) {
            // The trail byte may have the value of an ASCII capital; lower-casing it would turn
            // the character into another one.
            ++i;
            continue;
        }
        if (c < 0x80)
            s[i] = char(std::tolower(c));
    }
    return s;
}

bool IsPlainSaveName(const std::string& name)
{
    // A GBK trail byte may be 0x5C; only single-byte characters count.
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (plat::IsLeadByte(936, c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/')
            return false;
        // Only two dots in a row are refused: "a.b" passes and "a..b" does not.
        if (c == '.' && i + 1 < name.size() && name[i + 1] == '.')
            return false;
    }
    return true;
}
