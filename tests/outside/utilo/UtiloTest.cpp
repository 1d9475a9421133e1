// MD5 texts against the published test vectors, and the build text.

#include "outside/utilo/Utilo.h"

#include <gtest/gtest.h>

#include <string>

// Runs each text through both entry points, the one that stops at the NUL and the one that takes a
// length. The 80-digit text is longer than MD5's 64-byte block, so it also covers input that spans
// blocks.
TEST(UtiloTest, Md5TextsMatchTheReferenceVectors)
{
    // RFC 1321, appendix A.5.
    const struct {
        const char* text;
        const char* md5;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        // 32 hexadecimal digits and the closing NUL.
        char out[33];
        MD5_String(c.text, out);
        EXPECT_STREQ(out, c.md5) << c.text;
        MD5_Buffer(c.text, int(std::string(c.text).size()), out);
        EXPECT_STREQ(out, c.md5) << c.text;
    }
    char out[33];
    // A null text and a negative length both count as empty input, so they give the digest of "".
    MD5_String(nullptr, out);
    EXPECT_STREQ(out, cases[0].md5);
    MD5_Buffer("abc", -1, out);
    EXPECT_STREQ(out, cases[0].md5);
    const char zeros[3] = {0, 0, 0}; // binary data: every byte counts
    MD5_Buffer(zeros, 3, out);
    EXPECT_STREQ(out, "693E9AF84D3DFCC71E640E005BDC5E2E");
}

// The date and time have the form of __DATE__ and __TIME__, where a one-digit day is padded with a
// blank: "Jan  1" must become "0101". Seconds are dropped, and input that cannot be read gives
// "0".
TEST(UtiloTest, BuildTextFromCompilerDateAndTime)
{
    const struct {
        const char* date;
        const char* time;
        const char* text;
    } cases[] = {
        {"Dec 17 2026", "04:43:21", "20261217.0443"},
        {"Jan  1 2007", "23:59:59", "20070101.2359"},
        {"Foo 17 2026", "04:43:21", "0"},
        {"Dec 17 2026", "garbage", "0"},
        {"anF 17 2026", "04:43:21", "0"}, // not on a month boundary of the table
        {nullptr, "04:43:21", "0"},
    };
    for (const auto& c : cases) {
        char out[16];
        EXPECT_STREQ(MakeBuildNo(c.date, c.time, out, sizeof out), c.text) << (c.date ? c.date : "null");
    }
    // Five bytes hold four characters and the NUL, so the text is cut to its year.
    char small[5];
    EXPECT_STREQ(MakeBuildNo("Dec 17 2026", "04:43:21", small, sizeof small), "2026");
}
