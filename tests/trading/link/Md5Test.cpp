/*
 * Checks the project's MD5 code in two ways: against fixed digests, and against OpenSSL's MD5 on
 * generated data. The second check runs each length through the one-call function and again
 * through init, update and final.
 */
#include <gtest/gtest.h>

#include <string>

#include <openssl/evp.h>

#include "trading/link/Md5.h"

namespace {

std::string Hex(const std::string& data)
{
    // 32 hex digits and the terminator.
    char out[33];
    Md5HexOfBuffer(data.data(), int(data.size()), out);
    return out;
}

std::string Reference(const std::string& data)
{
    unsigned char d[16];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    char out[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.input), c.digest) << c.input;
}

TEST(Md5, PaddingEdgesAndPiecewiseUpdates)
{
    // MD5 padding needs one marker byte and eight length bytes: 55 + 9 fills one 64-byte block
    // exactly, while 56 spills into a second. 119 and 120 are the same edge one block later.
    for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string data(len, '\0');
        for (size_t i = 0; i < len; ++i)
            data[i] = char(i * 31 + 7);
        EXPECT_EQ(Hex(data), Reference(data)) << len;
        // Fed in uneven pieces it gives the same digest.
        Md5Context c;
        Md5Init(&c);
        // Pieces are 1, 3, 7, 15, 31 and so on, the last cut to fit: 55 goes in as 1, 3, 7, 15,
        // 29.
        for (size_t pos = 0, step = 1; pos < len; pos += step, step = step * 2 + 1)
            Md5Update(&c, data.data() + pos, unsigned(std::min(step, len - pos)));
        unsigned char d[16];
        Md5Final(d, &c);
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        EXPECT_EQ(hex, Reference(data)) << len;
        // Looks at the raw bytes, so any padding must be zero too.
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&c);
        for (size_t i = 0; i < sizeof(c); ++i)
            ASSERT_EQ(raw[i], 0) << "context wiped";
    }
}
