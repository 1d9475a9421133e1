/*
 * Fixes the output and result codes of CBase64Codec, whose text ends with "=" even where standard
 * Base64 has no padding, and of Base64EncodeStandard, which follows the standard. Tables pair
 * inputs with expected outputs, and Bytes and Text convert between strings and the byte vectors
 * the codec takes. Output variables start with old content, so a call that appended or left them
 * alone would be noticed. Decoding returns 1 when it reached a "=", otherwise 0.
 */
#include "shared/Base64Codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string Text(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

TEST(Base64Codec, EncodeAlwaysEndsWithEquals)
{
    struct Case {
        std::string in, out;
    };
    // Three bytes fill a group and need no padding, so "abc" gives "YWJj" and then a lone "=".
    // With one or two bytes the padding already ends the text and nothing is added.
    const Case cases[] = {
        {"", "="},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj="},
        {"abcd", "YWJjZA=="},
        {std::string("\xff\x00\x7f", 3), "/wB/="},
    };
    CBase64Codec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = "stale";
        EXPECT_EQ(codec.EncodeToString(Bytes(c.in), s), 1);
        EXPECT_EQ(s, c.out);
        std::vector<uint8_t> b{1, 2};
        EXPECT_EQ(codec.EncodeToBytes(Bytes(c.in), b), 1);
        EXPECT_EQ(Text(b), c.out);
    }
}

TEST(Base64Codec, EncodeToStringBreaksLinesAt72)
{
    CBase64Codec codec;
    std::string s;
    codec.EncodeToString(std::vector<uint8_t>(54, 'x'), s);
    // 54 bytes are 18 groups of 4 characters, which makes 72, then a line break and the "=": 75.
    ASSERT_EQ(s.size(), 75u);
    EXPECT_EQ(s.substr(72), "\r\n=");
    // Three "x" encode as "eHh4", so the first character outside that set is the break, at 72.
    EXPECT_EQ(s.find_first_not_of("eHh4"), 72u);

    // 108 bytes: two full lines, then the final "=".
    codec.EncodeToString(std::vector<uint8_t>(108, 'x'), s);
    // 108 bytes give 144 characters in two lines, each followed by a break, so the second break
    // starts at 72 + 2 + 72 = 146.
    EXPECT_EQ(s.size(), 72u + 2 + 72 + 2 + 1);
    EXPECT_EQ(s.substr(72, 2), "\r\n");
    EXPECT_EQ(s.substr(146), "\r\n=");

    // A short last group fills its line to 72 characters and no further.
    codec.EncodeToString(std::vector<uint8_t>(53, 'x'), s);
    // 53 bytes are 17 groups with 68 characters and two bytes more, which take 4 characters with
    // their "=". The line is full, yet no break follows.
    EXPECT_EQ(s.size(), 72u);
    EXPECT_EQ(s.back(), '=');

    std::vector<uint8_t> b;
    codec.EncodeToBytes(std::vector<uint8_t>(200, 'x'), b);
    // The byte form stays on one line whatever its length.
    EXPECT_EQ(Text(b).find('\r'), std::string::npos);
}

TEST(Base64Codec, DecodeResults)
{
    struct Case {
        std::string in;
        std::string out;
        int result;
    };
    // Result 0 does not by itself mean bad input: "YWJj" decodes in full but has no "=". Bad
    // characters and truncated groups also give 0, and they leave the output empty.
    const Case cases[] = {
        {"YWJj", "abc", 0},
        {"YWJj=", "abc", 1},
        {"YW Jj=", "abc", 1},
        {"YW\r\nJj=", "abc", 1},
        {"\tY W\nJ\rj ", "abc", 0},
        {"YW!j=", "", 0},
        {"YQ==", "a", 1},
        {"YQ=", "a", 1},
        {"YWI=", "ab", 1},
        {"YWJjZA==", "abcd", 1},
        {"YWJj=garbage!", "abc", 1},   // nothing after '=' is read
        {"YWJjY=", "abc", 1},          // '=' second: no further byte
        {"=", "", 1},
        {"", "", 0},
        {"   ", "", 0},
        {"YWJjY", "", 0},              // truncated groups empty the output
        {"YWJjYW", "", 0},
        {"YWJjYWJ", "", 0},
        {"YWJj\x80", "", 0},
        {std::string("YW\0j", 4), "", 0},
    };
    CBase64Codec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<uint8_t> out{9, 9, 9};
        EXPECT_EQ(codec.DecodeString(c.in, out), c.result);
        EXPECT_EQ(Text(out), c.out);
        out = {9};
        EXPECT_EQ(codec.DecodeBytes(Bytes(c.in), out), c.result);
        EXPECT_EQ(Text(out), c.out);
    }
}

TEST(Base64Codec, RoundTripOfEveryLength)
{
    CBase64Codec codec;
    std::vector<uint8_t> data;
    // One byte is added after each pass, so n is also the length of the data. Lengths 0 to 299
    // cover the three group remainders and, from 54 on, texts with line breaks the decoder must
    // skip.
    for (int n = 0; n < 300; ++n) {
        std::string text;
        codec.EncodeToString(data, text);
        std::vector<uint8_t> back;
        ASSERT_EQ(codec.DecodeString(text, back), 1) << n;
        ASSERT_EQ(back, data) << n;
        data.push_back(uint8_t(n * 97 + 13));
    }
}

TEST(Base64Codec, SameVectorAsSourceAndOutput)
{
    CBase64Codec codec;
    std::vector<uint8_t> v = Bytes("abc");
    // The output is longer than the input here, 5 bytes from 3, so the source must not be
    // overwritten while it is still being read.
    codec.EncodeToBytes(v, v);
    EXPECT_EQ(Text(v), "YWJj=");
    EXPECT_EQ(codec.DecodeBytes(v, v), 1);
    EXPECT_EQ(Text(v), "abc");
}

TEST(Base64Codec, StandardEncoder)
{
    struct Case {
        std::string in, out;
    };
    // RFC 4648 test vectors, plus a Basic credential.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64EncodeStandard(c.in), c.out) << c.in;
    const std::string longText(100, 'z');
    // 100 bytes give 136 characters, well past 72, and still no line break.
    EXPECT_EQ(Base64EncodeStandard(longText).find('\n'), std::string::npos);
}

} // namespace
