/*
 * Steps through GBK text one character at a time, so that a trail byte is not mistaken for a
 * letter or a separator. CharLength sets the stride of the loops here, and CopyTextField relies on
 * CutWholeChars for its cut.
 */
#include "account_plugin/data/TextFields.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Bytes of the character at i: 2 for a lead byte with its trail byte.
size_t CharLength(std::string_view s, size_t i)
{
    // A lead byte at the very end or before a zero counts as one byte, so a broken character
    // cannot carry the loop past the text.
    return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && s[i + 1] != 0 ? 2 : 1;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

std::string FieldString(const char* field, size_t size)
{
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

std::string CutWholeChars(std::string_view text, size_t maxBytes)
{
    // Without a terminator find gives npos, and min then keeps the full length.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = CharLength(text, i);
        // With maxBytes 19, ten double-byte characters stop at 18 bytes, since 18 + 2 exceeds 19.
        if (i + n > maxBytes)
            break;
        i += n;
    }
    return std::string(text.substr(0, i));
}

void CopyTextField(char* out, size_t size, std::string_view text)
{
    if (size == 0)
        return;
    // One byte is kept back for the terminator. The cut is a separate copy, so text may lie inside
    // out.
    const std::string cut = CutWholeChars(text, size - 1);
    std::memset(out, 0, size);
    std::memcpy(out, cut.data(), cut.size());
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size();) {
        const size_t n = CharLength(a, i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
        } else if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

bool SameTextNoCase(const char* a, size_t aSize, const char* b, size_t bSize)
{
    return EqualsNoCase(FieldString(a, aSize), FieldString(b, bSize));
}

std::string SafeFolderName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t n = CharLength(name, i);
        if (n == 2) {
            out.append(name.substr(i, 2));
        } else {
            const char c = name[i];
            out.push_back(c == '\\' || c == '/' || c == ':' || c == '\0' ? '_' : c);
        }
        i += n;
    }
    // ".." after the separators are gone: any run of two dots.
    for (size_t p = 0; (p = out.find("..", p)) != std::string::npos;)
        out.replace(p, 2, "__");
    return out;
}
