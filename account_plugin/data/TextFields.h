#pragma once
// GBK text in fixed fields: copies cut at whole characters, comparisons that
// fold ASCII letters only (a trail byte can be a letter and is never
// folded), and folder names made safe from host and server texts.

#include <cstddef>
#include <string>
#include <string_view>

// The text of a field: up to its terminator or its size.
std::string FieldString(const char* field, size_t size);
template <size_t N> std::string FieldString(const char (&field)[N]) { return FieldString(field, N); }

// Copies text into a field of size bytes: terminated, cut before a
// character that would not fit whole, the rest zero.
void CopyTextField(char* out, size_t size, std::string_view text);
template <size_t N> void CopyTextField(char (&out)[N], std::string_view text) { CopyTextField(out, N, text); }

// The first bytes of text that hold at most maxBytes, cut at a whole character.
std::string CutWholeChars(std::string_view text, size_t maxBytes);

// Equal when only ASCII letters differ in case.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool SameTextNoCase(const char* a, size_t aSize, const char* b, size_t bSize);

// A folder-name component from outside texts: path separators, ':' and ".."
// become '_' (double-byte characters kept whole), so the name cannot leave
// the folder it is put in.
std::string SafeFolderName(std::string_view name);
