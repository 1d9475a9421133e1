/*
 * Checks two ways of reading ini files, using small files written to a temporary folder. A
 * CIniCache built with 1 parses the whole file in Load and then answers GetInt from memory; built
 * with 0 it loads nothing and reads the file whose path is passed to GetInt. CIniFile keeps a path
 * and a section, so both are set before its values are used, though a call may name another
 * section. Missing entries give the caller's default, so the tests pass defaults that the
 * looked-up entries do not hold.
 */
#include "terminal/userfiles/IniCache.h"
#include "terminal/userfiles/IniFile.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class IniCacheTest : public ::testing::Test {
protected:
    qortest::TempFolder folder;
    // The name is joined on directly, so winPath has to end with a separator.
    std::string path(const char* name) const { return folder.winPath() + name; }
};

TEST_F(IniCacheTest, ParsesLinesHeadersAndComments)
{
    // CR LF, LF and lone CR lines; junk and binary bytes in between; the
    // last line has no line break.
    const std::string text = std::string("Orphan=5\r\n") +
                             "[Mark]\r\n"
                             "  600839   =  3 // flagged\r\n"
                             "Twelve=12//x\n"
                             "Comment=//7\n"
                             "Empty=\n"
                             "Word=abc\n"
                             "=9\n"
                             "no equals here\n"
                             "Neg=-4\rstill the same line\n"
                             "\x01\x02\xff junk\n"
                             "Dup=1\n"
                             "dup=2\n"
                             "Huge=99999999999\n"
                             "[]\n"
                             "AfterEmpty=8\n"
                             "[Other] trailing\n"
                             "Still=6\n"
                             "[\xD6\xD0\xCE\xC4]\n"
                             "Cn=11\n"
                             "[Reset]\n"
                             "A=1\n"
                             "[reset]\n"
                             "B=2\n"
                             "[Last]\n"
                             "Tail=42";
    folder.write("mark.dat", text);
    CIniCache cache(1);
    ASSERT_EQ(cache.Load(path("mark.dat")), 1);

    // The default -1 tells "not found" from "found but not a number". Word and Comment exist and
    // read as 0, while Empty, with nothing after the equals sign, gives the default. The later
    // dup=2 replaces Dup=1 since names ignore case, and Huge stops at the largest int. A second
    // [reset] header replaces the first section, so A is gone and B is found.
    struct Case {
        const char* section;
        const char* key;
        int expected;
    } cases[] = {
        {"MARK", "600839", 3},   {"mark", "TWELVE", 12},   {"Mark", "Comment", 0}, {"Mark", "Empty", -1},
        {"Mark", "Word", 0},     {"Mark", "Orphan", -1},   {"Mark", "Neg", -4},    {"Mark", "Dup", 2},
        {"Mark", "Huge", 2147483647},
        {"Mark", "AfterEmpty", 8}, // an empty header changes nothing
        {"Mark", "Still", 6},      // a header with text after ']' is no header
        {"Other", "Still", -1},    {"\xD6\xD0\xCE\xC4", "cn", 11}, {"Reset", "A", -1},
        {"Reset", "B", 2},         {"Last", "Tail", 42},  {"Missing", "A", -1},
        {"Mark", "Missing", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.GetInt(c.section, c.key, -1, nullptr), c.expected) << c.section << "/" << c.key;
    // Loading and reading must not mark the cache as changed.
    EXPECT_FALSE(cache.IsModified());
}

TEST_F(IniCacheTest, DoubleByteNamesFoldOnlyTheirAsciiLetters)
{
    // 0x81 0x5D has ']' as trail byte, 0xB1 0x61 a lower-case letter.
    folder.write("dbcs.ini", "[A\x81\x5D]\nk\xB1\x61=5\n");
    CIniCache cache(1);
    ASSERT_EQ(cache.Load(path("dbcs.ini")), 1);
    // The plain letters a and K match in either case.
    EXPECT_EQ(cache.GetInt("a\x81\x5D", "K\xB1\x61", -1, nullptr), 5);
    // 0x41 in place of 0x61 is a different character here, not the same letter in upper case, so
    // the key is not found.
    EXPECT_EQ(cache.GetInt("A\x81\x5D", "K\xB1\x41", -1, nullptr), -1);
}

TEST_F(IniCacheTest, MissingFileAndClearGiveDefaults)
{
    CIniCache cache(1);
    EXPECT_EQ(cache.Load(path("none.ini")), 0);
    EXPECT_FALSE(cache.IsLoaded());
    EXPECT_EQ(cache.GetInt("A", "B", 77, nullptr), 77);

    // Loads real data first, so that the failed reload and Clear have something to drop.
    folder.write("a.ini", "[A]\nB=1\n");
    ASSERT_EQ(cache.Load(path("a.ini")), 1);
    EXPECT_EQ(cache.GetInt("A", "B", 77, nullptr), 1);
    // A failed reload leaves nothing behind.
    EXPECT_EQ(cache.Load(path("none.ini")), 0);
    EXPECT_EQ(cache.GetInt("A", "B", 77, nullptr), 77);
    ASSERT_EQ(cache.Load(path("a.ini")), 1);
    cache.Clear();
    EXPECT_EQ(cache.GetInt("A", "B", 77, nullptr), 77);
    // Null section and key names give the default too.
    EXPECT_EQ(cache.GetInt(nullptr, nullptr, 3, nullptr), 3);
}

TEST_F(IniCacheTest, PassThroughReadsTheFileWithoutLoading)
{
    folder.write("p.ini", "[Mark]\nX=31\n");
    CIniCache cache(0);
    // The file exists, yet Load reports 0 because this mode keeps nothing in memory.
    EXPECT_EQ(cache.Load(path("p.ini")), 0);
    EXPECT_EQ(cache.GetInt("mark", "x", -1, path("p.ini").c_str()), 31);
    EXPECT_EQ(cache.GetInt("mark", "y", -1, path("p.ini").c_str()), -1);
}

TEST_F(IniCacheTest, IniFileKeepsIntsAndStringsInItsSection)
{
    CIniFile ini;
    ini.SetFile(path("win.ini"));
    ini.SetSection("Bar");
    EXPECT_EQ(ini.GetInt("Left", 10), 10);
    // The value comes before the key in WriteInt, while GetInt takes the key first.
    ini.WriteInt(-25, "Left");
    // Writing the same key to another section must leave the -25 in Bar alone.
    ini.WriteInt(7, "Left", "Other");
    EXPECT_EQ(ini.GetInt("left", 10), -25);
    EXPECT_EQ(ini.GetInt("Left", 10, "Other"), 7);

    // The old content shows that a missing key overwrites the string with an empty one rather than
    // leaving it.
    std::string s = "stale";
    ini.GetString(s, "Name");
    EXPECT_EQ(s, "");
    ini.GetString(s, "Name", "dflt");
    EXPECT_EQ(s, "dflt");

    // Values are cut to 999 characters.
    folder.write("long.ini", "[Bar]\nText=" + std::string(1500, 'x') + "\n");
    CIniFile longIni;
    longIni.SetFile(path("long.ini"));
    longIni.SetSection("Bar");
    longIni.GetString(s, "Text");
    EXPECT_EQ(s, std::string(999, 'x'));
}

} // namespace
