#include "account_plugin/data/SecurityClass.h"

#include "account_plugin/data/TextFields.h"

#include "platform/fs/FileOps.h"
#include "platform/sys/LastError.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace moxavel {

namespace {

bool Begins(const char* code, const char* prefix)
{
    return std::strncmp(code, prefix, std::strlen(prefix)) == 0;
}

// Decimal value of the leading digits.
long LeadingValue(const char* code)
{
    long v = 0;
    for (int i = 0; i < 9 && code[i] >= '0' && code[i] <= '9'; ++i)
        v = v * 10 + (code[i] - '0');
    return v;
}

// Classes by the table:
//  0 SH "6"   1 SH "9" (B, USD)   2 SH "5"   3 SZ "0"   4 SZ "2" (B, HKD)
//  5 SZ "1" then >= "4"   6 SZ "3" then not "9"   7 SH "0", "1", "2"
//  8 SZ "1" then < "4"   9 SH other (and unguessable)   10 SZ "39" and other
int ShanghaiClass(const char* code)
{
    switch (code[0]) {
    case '6':
        return 0;
    case '9':
        return 1;
    case '5':
        return 2;
    case '0':
    case '1':
    case '2':
        return 7;
    default:
        return 9;
    }
}

int ShenzhenClass(const char* code)
{
    switch (code[0]) {
    case '0':
        return 3;
    case '2':
        return 4;
    case '1':
        return code[1] >= '4' ? 5 : 8;
    case '3':
        return code[1] != '9' ? 6 : 10;
    default:
        return 10;
    }
}

} // namespace

int IsIndexCode(const char* code, int market)
{
    if (!code)
        return 0;
    if (market == 1) {
        const long v = LeadingValue(code);
        return v > 999000 || v < 30 ? 1 : 0;
    }
    return Begins(code, "39") ? 1 : 0;
}

int GuessExchange(const char* code)
{
    if (!code || std::strlen(code) < 6)
        return 0;
    if (Begins(code, "000696") || Begins(code, "000896") || Begins(code, "009"))
        return 1;
    if (Begins(code, "00"))
        return 0;
    if (Begins(code, "01") || Begins(code, "02"))
        return 1;
    switch (code[0]) {
    case '0':
    case '1':
        return 2;
    case '2':
    case '3':
    case '4':
        return 0;
    default:
        return 1;
    }
}

int SecurityClassOf(const char* code, int market)
{
    if (!code)
        return 9;
    if (market == 0)
        return ShenzhenClass(code);
    if (market == 1)
        return ShanghaiClass(code);
    switch (GuessExchange(code)) {
    case 0:
        return ShenzhenClass(code);
    case 1:
        return ShanghaiClass(code);
    default:
        return 9;
    }
}

int CurrencyOfClass(int securityClass)
{
    return securityClass == 1 ? 2 : securityClass == 4 ? 1 : 0;
}

int PriceDecimals(const char* code, int market)
{
    if (!code)
        return 2;
    if (IsIndexCode(code, market))
        return 2;
    if (market == 2) {
        if (code[0] == 'T')
            return 3;
        return std::strlen(code) >= 4 && std::strncmp(code + 1, "313", 3) == 0 ? 2 : 0;
    }
    if (market == 1 && ((code[0] == '9' && LeadingValue(code) < 999000) || Begins(code, "201") || Begins(code, "202")))
        return 3;
    if (market == 0 && Begins(code, "131"))
        return 3;
    if (Begins(code, "42") || Begins(code, "18") || Begins(code, "17") || Begins(code, "50"))
        return 3;
    return 2;
}

int SetWindowAlpha(HWND hwnd, COLORREF, int alpha, DWORD flags)
{
    plat::Wnd* w = plat::FromHandle(hwnd);
    QWidget* widget = w ? w->widget() : nullptr;
    if (!widget)
        return 0;
    if (flags & LWA_ALPHA)
        widget->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
    return 1;
}

int FadeOutWindow(HWND hwnd)
{
    int result = 0;
    for (int n = 7650; n >= 0; n -= 255)
        result = SetWindowAlpha(hwnd, 0, n / 100, LWA_ALPHA);
    return result;
}

void TrimSpaces(char* text)
{
    if (!text)
        return;
    size_t lead = 0;
    while (text[lead] == ' ')
        ++lead;
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    for (size_t n = std::strlen(text); n > 1 && text[n - 1] == ' '; --n)
        text[n - 1] = 0;
}

int CreatePathFolders(const char* path)
{
    if (!path)
        return 1;
    const size_t length = std::strlen(path);
    // The prefixes to create: up to each separator within the first 255
    // bytes, the first hundred of them.
    size_t ends[100];
    int count = 0;
    for (size_t i = 0; i < length && count < 100;) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < length) {
            i += 2; // a trail byte may be '\'
            continue;
        }
        if ((c == '\\' || c == '/') && i + 1 <= 255)
            ends[count++] = i + 1;
        ++i;
    }
    // Where a folder exists or can be made, so do all above it: from the
    // deepest up to the first that is made or found (any answer but a
    // missing parent), then down again making those below it, instead of
    // a creation (each a case-blind path search) per level.
    int k = count - 1;
    while (k >= 0 && !CreateDirectoryA(std::string(path, ends[k]).c_str()) && GetLastError() == ERROR_PATH_NOT_FOUND)
        --k;
    for (int below = k + 1; below < count; ++below)
        CreateDirectoryA(std::string(path, ends[below]).c_str());
    return 1;
}

int WeekdayOfDate(int32_t date)
{
    const int year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (year < 1 || month < 1 || month > 12)
        return 0;
    // Days since 0001-01-01 (a Monday) in the proleptic Gregorian calendar.
    const long y = year - 1;
    long days = y * 365 + y / 4 - y / 100 + y / 400;
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    days += before[month - 1] + (leap && month > 2 ? 1 : 0) + day - 1;
    return int((days + 1) % 7);
}

double TradedQuantity(int n, const JournalRecord* records, int index)
{
    if (!records)
        return 0;
    double sum = 0;
    for (int i = index - 1; i >= 0 && i >= index - n; --i) {
        const std::string code = FieldString(records[i].business);
        if (EqualsNoCase(code, "4011") || EqualsNoCase(code, "4012")) {
            const int32_t q = records[i].quantity;
            sum += q < 0 ? -double(q) : double(q);
        }
    }
    return sum;
}

} // namespace moxavel
