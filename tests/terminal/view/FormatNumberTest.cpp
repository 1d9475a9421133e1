/*
 * Pins the exact text, padding included, that the number formatters return on both sides of the
 * values where they change form. Small values print as they are; larger ones are divided, get a
 * unit character and lose decimals as they grow. Units are compared as raw double-byte strings.
 * The last tests cover DecorateValueText, which edits its buffer in place and must respect the
 * given size, and CompareFloat, which treats nearly equal values as equal.
 */
#include "terminal/view/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The unit characters as the display script writes them (traditional forms).
const std::string kWan = "\xB8\x55";
const std::string kYi = "\xBB\xF5";

struct IntCase {
    int value;
    std::string expected;
};

TEST(FormatNumber, WanUnits)
{
    // The input already counts units of ten thousand, so 25000 is divided by 10000 and gives 2.50
    // of the larger unit. The size of the number, not the rounded text, picks the decimals: 99999
    // still has two and prints 10.00, 100000 has one, and 1000000 has none. The smallest int is
    // included because its magnitude does not fit in an int.
    const IntCase cases[] = {
        {0, "   0" + kWan},
        {9999, "9999" + kWan},
        {-9999, "-9999" + kWan},
        {10000, "  1.00" + kYi},
        {25000, "  2.50" + kYi},
        {-25000, " -2.50" + kYi},
        {99999, " 10.00" + kYi},
        {100000, "  10.0" + kYi},
        {-100000, " -10.0" + kYi},
        {999999, " 100.0" + kYi},
        {1000000, "   100" + kYi},
        {std::numeric_limits<int>::min(), "-214748" + kYi},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(FormatWanUnits(c.value), c.expected) << c.value;
}

TEST(FormatNumber, Volume)
{
    // Up to 99999 the number is printed whole. From 100000 it is divided by 10000 with one
    // decimal, and from a million with none, so 1234567 gives 123. The sign does not move these
    // limits.
    const IntCase cases[] = {
        {0, "     0"},
        {99999, " 99999"},
        {-99999, "-99999"},
        {100000, "   10.0" + kWan},
        {-100000, "  -10.0" + kWan},
        {999999, "  100.0" + kWan},
        {1234567, "   123" + kWan},
        {-1234567, "  -123" + kWan},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(FormatVolume(c.value), c.expected) << c.value;
}

TEST(FormatNumber, VolumeWide)
{
    // Unlike FormatVolume there is no step with one decimal: 100000 goes straight to 10.
    const IntCase cases[] = {
        {99999, "  99999"},
        {100000, "     10" + kWan},
        {1234567, "    123" + kWan},
        {-1234567, "   -123" + kWan},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(FormatVolumeWide(c.value), c.expected) << c.value;
}

struct AmountCase {
    double value;
    std::string expected;
};

TEST(FormatNumber, Amount)
{
    // Negative values, NaN and amounts above 1e15 give dashes. The limit itself is still
    // formatted, although 1e15 / 1e8 with two decimals is wider than the usual column.
    const AmountCase cases[] = {
        {-1.0, "--- "},
        {std::nan(""), "--- "},
        {0.0, "   0.00"},
        {9999.99, "9999.99"},
        {10000.0, "   1.00" + kWan},
        {12345678.0, "1234.57" + kWan},
        {1e8, "   1.00" + kYi},
        {1e15, "10000000.00" + kYi},
        {1.0001e15, "--- "},
    };
    for (const AmountCase& c : cases)
        EXPECT_EQ(FormatAmount(c.value), c.expected) << c.value;
}

TEST(FormatNumber, AmountFloatForms)
{
    EXPECT_STREQ(FormatAmountF(-0.5f), "--- ");
    EXPECT_EQ(FormatAmountF(20000.0f), "   2.00" + kWan);
    // Each formatter keeps its own buffer.
    const char* f = FormatAmountF(20000.0f);
    FormatAmount(1.0);
    EXPECT_EQ(f, "   2.00" + kWan);

    // A negative value gives an empty string here, not dashes, and zero keeps its unit. 123456789
    // / 10000 is 12345.68, which rounds to 12346.
    EXPECT_STREQ(FormatWanTrimmed(-1.0f), "");
    EXPECT_EQ(FormatWanTrimmed(123456789.0f), "12346" + kWan);
    EXPECT_EQ(FormatWanTrimmed(0.0f), "0" + kWan);

    // Zero counts as "no value" here, unlike in FormatAmount. Decimals fall away as the amount
    // grows: 1.23, 500.0, then 5000.
    const AmountCase shortCases[] = {
        {0.0, "--- "},
        {-3.0, "--- "},
        {2e16, "--- "},
        {1234.5, "1234.5"},
        {12345678.0, " 1235" + kWan},
        {123456789.0, "  1.23" + kYi},
        {5e10, " 500.0" + kYi},
        {5e11, "  5000" + kYi},
    };
    for (const AmountCase& c : shortCases)
        EXPECT_EQ(FormatAmountShort(static_cast<float>(c.value)), c.expected) << c.value;
}

TEST(FormatNumber, DecorateValueText)
{
    // Kind 1 appends a doubled percent sign, kind 2 puts a plus in front if positive is set, and
    // kind 0 just trims. With size 6, "1234" would need 4 + 2 + 1 = 7 bytes and "12345" with its
    // plus also 7, so both stay unchanged.
    struct Case {
        int kind;
        int positive;
        const char* text;
        int size;
        const char* expected;
    } cases[] = {
        {1, 0, "  12.5", 16, "12.5%%"},
        {2, 1, " 3.20", 16, "+3.20"},
        {2, 0, " 3.20", 16, "3.20"},
        {0, 1, " 7 ", 16, "7"},
        // No room: the text is left as it was, never written past the buffer.
        {1, 0, "1234", 6, "1234"},
        {2, 1, "12345", 6, "12345"},
    };
    for (const Case& c : cases) {
        char buf[32] = {};
        std::snprintf(buf, sizeof(buf), "%s", c.text);
        buf[c.size] = 'X'; // a guard right past the buffer
        DecorateValueText(c.kind, c.positive, buf, c.size);
        EXPECT_STREQ(buf, c.expected) << c.text;
        EXPECT_EQ(buf[c.size], 'X');
    }
    // Used as a format afterwards, kind 1 prints one percent sign.
    char buf[16] = "5.00";
    DecorateValueText(1, 0, buf, sizeof(buf));
    char out[16];
    // The decorated text is itself the format string here, which turns the doubled percent sign
    // into one.
    std::snprintf(out, sizeof(out), buf, 0);
    EXPECT_STREQ(out, "5.00%");
}

TEST(FormatNumber, CompareFloat)
{
    // A difference of about 0.000001 counts as equal, while 0.001 already orders the two values.
    EXPECT_EQ(CompareFloat(1.0f, 1.000001f), 0);
    EXPECT_EQ(CompareFloat(1.0f, 1.001f), -1);
    EXPECT_EQ(CompareFloat(1.001f, 1.0f), 1);
}

} // namespace
