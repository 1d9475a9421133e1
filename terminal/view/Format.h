#pragma once
// Number and text formatting shared by every grid, panel, status bar and
// tool-tip of the terminal. Functions that return a text return a pointer to
// a static buffer of their own, valid until the same function runs again.
// Formats holding the unit characters are shown in the display script.

#include <cstddef>
#include <string>

// The text shown for an amount that is negative or out of range.
inline constexpr const char* kMissingValueText = "--- ";

// A count given in units of ten thousand ("%4d万", "%6.2f亿" ...).
const char* FormatWanUnits(int value);
// Volumes: plain below 100,000, else in units of ten thousand.
const char* FormatVolume(int value);
const char* FormatVolumeWide(int value);
// Amounts in currency units.
const char* FormatAmount(double value);
const char* FormatAmountF(float value);
const char* FormatWanTrimmed(float value);
const char* FormatAmountShort(float value);

// Kind 1 appends "%%" (the text is used as a format afterwards), then blanks
// are trimmed; kind 2 with positive set puts "+" in front. Never writes past
// size bytes.
void DecorateValueText(int kind, int positive, char* text, int size);

// 0 when the values differ by less than 0.00001, else 1 or -1.
int CompareFloat(float a, float b);

// In-place trimming: blanks, tabs, CR and LF; returns the new length.
int TrimWhitespace(char* text);
// Blanks only; returns 0.
int TrimSpaces(char* text);
void TrimCString(std::string& text);

// Splits text in place at every character of separators; stores at most
// maxFields field pointers, each trimmed. Adjacent separators give an empty
// field. Returns the number of fields found (low 16 bits); 0 for a text of
// 32,768 bytes or more.
int SplitFields(char* text, char** fields, int maxFields, const char* separators);

// Copies field n (from 1) of text into out (at most outSize - 1 bytes, always
// terminated); returns the length copied, 0 when the text has fewer fields.
int GetDelimitedField(const char* text, char* out, size_t outSize, const char* separator, int n);

// Finds tag, skips it and the one character after it ('='), and copies what
// follows up to endMarker or the end of the text. Returns out, or nullptr
// (with out emptied) when the tag is absent.
char* ExtractTaggedValue(const char* text, const char* tag, char* out, int outSize, const char* endMarker);

// Appends '\' to a path of 1 to 255 characters that does not end with one.
// size is the capacity of the buffer.
void AppendBackslash(char* path, size_t size);
void AppendBackslash(std::string& path);

std::string FormatIntCString(int value, int widthCode);
std::string FormatFloat3CString(float value);
std::string FormatFloatCString(float value, int decimalsCode);

// qsort comparers.
int CompareIntDescending(const void* a, const void* b);
// A float, then a 16-bit value right after it; both ascending.
int CompareFloatThenShort(const void* a, const void* b);
// A 21-byte text, then the 16-bit value right after it; both ascending.
int CompareTextThenShort(const void* a, const void* b);

// 0 when pattern and code match over length characters: '?' matches
// anything, Z/C and N/L match both ways, pattern X/A/D match code H/E/T.
int MatchCodePattern(const char* pattern, const char* code, int length);
// MatchCodePattern's test of one character, the pattern's first (inline: the
// genie runs it over every security's code).
inline bool CodePatternCharMatches(char p, char c)
{
    if (p == c || p == '?' || c == '?')
        return true;
    if ((p == 'Z' && c == 'C') || (p == 'C' && c == 'Z'))
        return true;
    if ((p == 'N' && c == 'L') || (p == 'L' && c == 'N'))
        return true;
    return (p == 'X' && c == 'H') || (p == 'A' && c == 'E') || (p == 'D' && c == 'T');
}

// 1 when the code, with "IF" read as "30", starts with the prefix over
// min(length, 8) characters.
int MatchIndexFutureCode(const char* prefix, int length, const char* code);
