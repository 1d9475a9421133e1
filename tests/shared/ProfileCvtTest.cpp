/*
 * Writes a small configuration file and reads it through GetProfileStringCvt, checking the
 * returned length and the converted text for missing, empty, plain and Chinese values.
 */
#include "shared/ProfileCvt.h"
#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ProfileCvt, ConvertsWhatItReadsAndLeavesEmptyAlone)
{
    qortest::TempFolder t;
    t.write("oem.cfg", "[OEM]\r\nTitle=繁体版\r\nPlain=QorW 7.0\r\nEmpty=\r\n");
    const std::string file = t.winPath() + "oem.cfg";
    char buf[64];

    // Filled with "x" first, so the terminator found below must have been written by the call.
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(GetProfileStringCvt("OEM", "Missing", "", buf, sizeof(buf), file.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(GetProfileStringCvt("OEM", "Empty", "", buf, sizeof(buf), file.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');

    EXPECT_EQ(GetProfileStringCvt("OEM", "Plain", "", buf, sizeof(buf), file.c_str()), 8u);
    EXPECT_STREQ(buf, "QorW 7.0");

    const DWORD n = GetProfileStringCvt("OEM", "Title", "", buf, sizeof(buf), file.c_str());
    EXPECT_EQ(n, 6u);
    // The expected text comes from running ConvertTextInPlace on a copy, so this checks that both
    // ways agree. The comparison with the unconverted text then rules out a conversion that
    // changes nothing.
    std::string expected = "繁体版";
    ConvertTextInPlace(expected.data());
    EXPECT_STREQ(buf, expected.c_str());
    EXPECT_NE(std::string(buf), "繁体版"); // it was converted

    // The default goes through the same conversion.
    GetProfileStringCvt("OEM", "Missing", "繁体版", buf, sizeof(buf), file.c_str());
    EXPECT_STREQ(buf, expected.c_str());
}
