#pragma once
// What the plug-in derives from a security's market and six-character code:
// index or not, the exchange of a code of another market, its class (for
// currency and market name) and its price decimals; and the small helpers
// several units share.

#include "platform/base/WinTypes.h"

#include "shared/InvestRecords.h"

#include <cstdint>

// In their own namespace: the terminal's core, linked in too, has its own
// IsIndexCode and TrimSpaces with other rules.
namespace moxavel {

// Markets: 0 Shenzhen, 1 Shanghai, 2 and up the quote server's others.
int IsIndexCode(const char* code, int market);
// 0 Shenzhen, 1 Shanghai, 2 neither.
int GuessExchange(const char* code);
// Class 0..10 (see the table in the .cpp).
int SecurityClassOf(const char* code, int market);
// Currency of a class: 2 USD for Shanghai B shares (1), 1 HKD for Shenzhen
// B shares (4), 0 RMB for the others.
int CurrencyOfClass(int securityClass);
// 2 or 3; 0 for some codes of market 2.
int PriceDecimals(const char* code, int market);

// Window opacity: alpha 0..255 with flag 2 (LWA_ALPHA). 1 when set, 0 when
// the handle names no shown window.
constexpr DWORD LWA_COLORKEY = 1;
constexpr DWORD LWA_ALPHA = 2;
int SetWindowAlpha(HWND hwnd, COLORREF key, int alpha, DWORD flags);
// 31 steps from alpha 76 down to 0; the last result.
int FadeOutWindow(HWND hwnd);

// Leading and trailing blanks removed in place; the first character is
// never replaced by the trailing pass.
void TrimSpaces(char* text);
// Creates the folders of every prefix up to a '\' or '/' (double-byte
// characters stepped over whole, so a trail byte 0x5C is no separator); the
// part after the last separator is not created. Returns 1.
int CreatePathFolders(const char* path);
// 0 Sunday .. 6 Saturday for a date yyyymmdd (any year from 1 on).
int WeekdayOfDate(int32_t date);
// Over the journal rows index-1 down to max(index-n, 0): the sum of the
// absolute quantities of sells and buys ("4011", "4012", any case).
double TradedQuantity(int n, const JournalRecord* records, int index);

} // namespace moxavel
