#pragma once
// Code pages of the suite: 936 (GBK, the narrow text of the code, files and
// the wire), 950 (Big5, what the user sees) and 65001 (UTF-8). The tables are
// built once on first use and are read-only afterwards, so every function
// here may be called from any thread.

#include "platform/base/WinTypes.h"
#include "platform/text/TraditionalMap.h"

#include <QString>

#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_BIG5 = 950;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// Windows conventions: srcLen -1 means zero-terminated (the terminator is
// converted and counted); dstLen 0 asks for the size needed; a destination
// too small gives 0. Invalid bytes become '?' (U+FFFD for UTF-8) unless
// MB_ERR_INVALID_CHARS is given, which makes them fail the call.
// The ANSI code page (CP_ACP, CP_OEMCP, CP_THREAD_ACP) is 950: the programs
// run as on a traditional-Chinese system.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen);
// Characters the code page lacks become defaultChar (its first byte; "?" when
// null) and set *usedDefault. For UTF-8 the default character is not used.
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault);

namespace plat {

// Decodes len bytes (len -1: up to the terminating zero) of the code page.
QString DecodeText(UINT codePage, const char* bytes, int len = -1);
// Encodes text; characters the code page lacks become "?".
std::string EncodeText(UINT codePage, const QString& text);
std::string Recode(UINT from, UINT to, std::string_view bytes);

// True for the first byte of a two-byte character of 936 or 950.
bool IsLeadByte(UINT codePage, unsigned char b);
// The next character of zero-terminated double-byte text: steps over a lead
// byte and its trail byte (which can be '\\' or a letter), never over the
// terminating zero. At the terminator it returns p.
const char* CharNext(UINT codePage, const char* p);
char* CharNext(UINT codePage, char* p);
// Bytes of the character at p within the len bytes left (0 when len <= 0).
int CharBytes(UINT codePage, const char* p, int len);

} // namespace plat
