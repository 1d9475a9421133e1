/*
 * Stores a binary block as hexadecimal text with a checksum byte at the end, and reads it back,
 * leaving all file access to the profile string functions. The read decodes into a local buffer
 * and touches the caller's memory only after length, digits and checksum have passed.
 */
#include "platform/ini/Profile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Lets the caller tell a bad digit from a valid zero.
    return -1;
}

} // namespace

BOOL GetPrivateProfileStructA(const char* section, const char* key, void* out, UINT size, const char* file)
{
    if (!section || !key || !out || !file)
        return FALSE;
    // Two digits per byte plus two for the sum: size 4 gives 10.
    const size_t digits = size_t(size) * 2 + 2;
    // Two more than expected, so that a longer value shows as one.
    std::vector<char> text(digits + 3, 0);
    const DWORD got = GetPrivateProfileStringA(section, key, "", text.data(), DWORD(text.size()), file);
    if (got != digits)
        return FALSE;
    std::vector<uint8_t> bytes(size_t(size) + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return FALSE;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    // The sum wraps at 256, as in the write: bytes FF 02 add up to 01, so the stored text is
    // FF0201.
    uint8_t sum = 0;
    for (UINT i = 0; i < size; ++i)
        sum = uint8_t(sum + bytes[i]);
    if (sum != bytes[size])
        return FALSE;
    std::copy(bytes.begin(), bytes.begin() + size, static_cast<uint8_t*>(out));
    return TRUE;
}

BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size, const char* file)
{
    if (!section || !key || !file)
        return FALSE;
    // A null value makes the string function delete the key.
    if (!data)
        return WritePrivateProfileStringA(section, key, nullptr, file);
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve(size_t(size) * 2 + 2);
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    };
    for (UINT i = 0; i < size; ++i) {
        put(p[i]);
        sum = uint8_t(sum + p[i]);
    }
    put(sum);
    return WritePrivateProfileStringA(section, key, text.c_str(), file);
}
