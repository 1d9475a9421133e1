/*
 * Turns bytes into MD5 hexadecimal text through OpenSSL, and compiler date and time texts into a
 * build number that sorts by time; nothing is kept between calls, and results go into the caller's
 * buffers.
 */
#include "outside/utilo/Utilo.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

void MD5_Buffer(const void* data, int length, char* out)
{
    if (!out)
        return;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    static const unsigned char kEmpty = 0;
    if (!data || length < 0)
        length = 0;
    // With length 0 the digest still gets a valid pointer, to kEmpty. When the digest fails, out
    // becomes an empty text.
    if (EVP_Digest(length ? data : &kEmpty, size_t(length), digest, &n, EVP_md5(), nullptr) != 1 || n != 16) {
        out[0] = 0;
        return;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    // High half first: the byte 0x3F becomes "3F".
    for (unsigned int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[32] = 0;
}

void MD5_String(const char* text, char* out)
{
    MD5_Buffer(text, text ? int(std::strlen(text)) : 0, out);
}

char* MakeBuildNo(const char* date, const char* time, char* out, int size)
{
    if (!out || size <= 0)
        return out;
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    const char* found = nullptr;
    if (date && time && std::sscanf(date, "%3s %d %d", month, &day, &year) == 3 &&
        std::sscanf(time, "%d:%d:%d", &hour, &minute, &second) == 3 && std::strlen(month) == 3)
        found = std::strstr(kMonths, month);
    // The offset must be a multiple of 3, so "anF", found at 1, is refused. "Mar" is found at 6,
    // giving month 6 / 3 + 1 = 3.
    if (!found || (found - kMonths) % 3 != 0 || day < 1 || day > 31 || year < 1 || year > 9999 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59) {
        std::snprintf(out, size_t(size), "0");
        return out;
    }
    std::snprintf(out, size_t(size), "%04d%02d%02d.%02d%02d", year, int((found - kMonths) / 3) + 1, day, hour,
                  minute);
    return out;
}
