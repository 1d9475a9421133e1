// Binary blocks stored as one profile value: the stored text, and every way
// a damaged value fails the read without touching the caller's buffer.

#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads the value as plain text, bypassing the struct decoding, so the tests see what is really
// stored. A missing key gives an empty string.
std::string Value(const std::string& file, const char* key)
{
    char buf[128] = {};
    GetPrivateProfileStringA("S", key, "", buf, sizeof buf, file.c_str());
    return buf;
}

// The stored form is two upper-case hex digits per byte, then the low byte of the bytes' sum. The
// integer 0x000000FF lies in memory as FF 00 00 00 on a little-endian machine, so its text begins
// with FF. An empty block is just its sum, 00.
TEST(ProfileStructTest, BytesInMemoryOrderAndTheirSum)
{
    qortest::TempFolder folder;
    const std::string file = folder.winPath() + "a.ini";
    const uint32_t red = 0x000000FF;
    ASSERT_TRUE(WritePrivateProfileStructA("S", "Red", &red, sizeof red, file.c_str()));
    EXPECT_EQ(Value(file, "Red"), "FF000000FF");
    const uint8_t bytes[3] = {0xAB, 0xCD, 0xEF};
    ASSERT_TRUE(WritePrivateProfileStructA("S", "B", bytes, sizeof bytes, file.c_str()));
    EXPECT_EQ(Value(file, "B"), "ABCDEF67"); // 0xAB + 0xCD + 0xEF = 0x267
    ASSERT_TRUE(WritePrivateProfileStructA("S", "Empty", bytes, 0, file.c_str()));
    EXPECT_EQ(Value(file, "Empty"), "00");

    uint8_t out[3] = {};
    ASSERT_TRUE(GetPrivateProfileStructA("S", "B", out, sizeof out, file.c_str()));
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);
    uint32_t back = 0;
    // Section and key are given in other letter case than they were written with, and must still
    // be found.
    ASSERT_TRUE(GetPrivateProfileStructA("s", "red", &back, sizeof back, file.c_str()));
    EXPECT_EQ(back, red);
    ASSERT_TRUE(GetPrivateProfileStructA("S", "Empty", out, 0, file.c_str()));
}

TEST(ProfileStructTest, DamagedValuesFailTheRead)
{
    qortest::TempFolder folder;
    const std::string file = folder.winPath() + "a.ini";
    // "Good" is the valid form and "Lower" shows that lower-case digits are accepted too. The
    // others are each damaged in one way: wrong sum, a non-hex digit, or a wrong number of digits.
    folder.write("a.ini", "[S]\r\nGood=ABCDEF67\r\nLower=abcdef67\r\nSum=ABCDEF68\r\nDigit=ABCDEG67\r\n"
                          "Short=ABCDEF6\r\nLong=ABCDEF6700\r\nOdd=ABCDEF677\r\nBlank=\r\n");
    const struct {
        const char* key;
        bool ok;
    } cases[] = {{"Good", true}, {"Lower", true}, {"Sum", false},   {"Digit", false}, {"Short", false},
                 {"Long", false}, {"Odd", false},  {"Blank", false}, {"Missing", false}};
    for (const auto& c : cases) {
        // Known values to recognise a write by. "Sum" goes wrong only in its last two digits,
        // after three valid bytes, so a reader that stored bytes as it decoded them would be
        // caught here.
        uint8_t out[3] = {1, 2, 3};
        EXPECT_EQ(GetPrivateProfileStructA("S", c.key, out, sizeof out, file.c_str()) != FALSE, c.ok) << c.key;
        if (!c.ok) {
            EXPECT_EQ(out[0], 1) << c.key;
            EXPECT_EQ(out[2], 3) << c.key;
        }
    }
    uint8_t two[2];
    EXPECT_FALSE(GetPrivateProfileStructA("S", "Good", two, sizeof two, file.c_str())); // a length for other bytes
    EXPECT_FALSE(GetPrivateProfileStructA("S", "Good", two, 2, (folder.winPath() + "none.ini").c_str()));
    EXPECT_FALSE(GetPrivateProfileStructA("S", "Good", nullptr, 3, file.c_str()));
}

} // namespace
