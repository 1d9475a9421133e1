#pragma once
// Display conversion of the trading client (GBK simplified to Big5
// traditional and back), settings access in display form, and small
// helpers of its forms.

#include <string>

constexpr int kTradeTextBuffer = 33792;
constexpr int kTradeTextMaxSource = 33782;

// The display form in the shared conversion buffer (valid until the next
// display conversion).
char* ConvertToBig5Text(const char* text);
char* ConvertToBig5InPlace(char* text);
// Back from the display form, into a buffer of its own (valid until the
// next reverse conversion).
char* ConvertToGbkText(const char* text);
// out holds kTradeTextBuffer bytes, scratch kTradeTextBuffer UTF-16 units
// (may be null). Returns the length written; 0 and an empty out for an
// input of more than kTradeTextMaxSource bytes.
int ConvertBig5ToGbk(char* out, const char* in, char16_t* scratch);

int ReadIniString(const char* section, const char* key, const char* def, char* out, int size, const char* file);
void WriteIniString(const char* section, const char* key, const char* value, const char* file);

int ValidateInputText(const std::string& text, int kind);
short GetPriceLimitKindOfCode(short market, const char* code);
int GetCurrencyOfMarketType(int marketType);
int IsShanghaiMarketType(int marketType);
int AppendTextFileCapped(const std::string& path, const std::string& text);
// Copies the n-th (from 1) field; outputSize must be at least 2 (a smaller
// size copies nothing; 1 only terminates).
void GetCharDelimitedField(const char* list, char* out, unsigned short outputSize, short n, char separator);
