/*
 * Checks the private-profile calls and ProfileSnapshot against small files written into a
 * temporary folder. Reads of strings, numbers and name lists go through both the direct call and a
 * snapshot, which must agree. The write tests compare the bytes of the whole file with an expected
 * text that is edited step by step, so a stray change elsewhere also fails. Later tests feed
 * malformed files and change a file on disk between reads to show that nothing stale is returned.
 */
#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

using qortest::TempFolder;

namespace {

// The text is arranged so that each oddity has its own line: blanks round names, a quote without a
// partner, a key without '=', a section repeated in other case, and a last line without a line
// break. Several tests search for or list these exact lines, so a change here must be carried into
// their expectations.
const char* const kSample =
    "; settings\r\n"
    "[HQHOST]\r\n"
    "HostNum = 2\r\n"
    "HostName01=  主站一  \r\n"
    "IPAddress01=\"10.0.0.1\"\r\n"
    "Quoted='  kept  '\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "Flag\r\n"
    "\r\n"
    "[Other]\r\n"
    "Num=-12abc\r\n"
    "Hex=0x1F\r\n"
    "Word=abc\r\n"
    "Big=4294967297\r\n"
    "[hqhost]\r\n"
    "HostNum=99\r\n"
    "Late=1\r\n"
    "[Tail]\r\n"
    "Last=end";

// Reads one value through the direct call. The byte count goes to `ret` when the caller passes
// one.
std::string Get(const char* section, const char* key, const char* def, const std::string& file, DWORD size = 256,
                DWORD* ret = nullptr)
{
    // Eight bytes more than the call is told about, all filled with '#', so a result left without
    // its terminator shows up as trailing '#' characters instead of passing by luck.
    std::string buf(size + 8, '#');
    DWORD r = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    if (ret)
        *ret = r;
    // Built from c_str() so that the string ends at the first zero byte and the filler behind it
    // is dropped.
    return std::string(buf.c_str());
}

// The double-zero terminated list in `buf`, joined with '|'.
std::string List(const char* buf)
{
    // Each step skips one name and its zero, and an empty name ends the walk. The bytes a, 0, b,
    // 0, 0 give "a|b"; a buffer that starts with zero gives an empty string. Without the second
    // zero at the end the loop would run on past the list.
    std::string out;
    for (const char* p = buf; *p; p += std::strlen(p) + 1)
        out += std::string(out.empty() ? "" : "|") + p;
    return out;
}

} // namespace

TEST(Profile, ReadsValuesAsWindowsDoes)
{
    TempFolder t;
    t.write("Connect.cfg", kSample);
    const std::string file = t.winPath() + "connect.cfg";
    // `ret` is the number of bytes copied without the terminator. With size 5 the value of
    // IPAddress01 is cut to four characters plus the zero, so 4 is expected; the three Chinese
    // characters count as 6 because they are two bytes each in GBK.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        const char* value;
        DWORD ret;
    } cases[] = {
        {"HQHOST", "HostNum", "", 256, "2", 1},
        {"hqhost", "hostnum", "", 256, "2", 1},       // names in another case; the first section wins
        {"HQHOST", "HOSTNAME01", "", 256, "主站一", 6}, // blanks trimmed, GBK passes through
        {"HQHOST", "IPAddress01", "", 256, "10.0.0.1", 8},
        {"HQHOST", "Quoted", "", 256, "  kept  ", 8},
        {"HQHOST", "Half", "", 256, "\"open", 5},     // unmatched quote stays
        {"HQHOST", "Empty", "dflt", 256, "", 0},      // present but empty: not the default
        {"HQHOST", "Flag", "dflt", 256, "", 0},
        {"HQHOST", "Late", "none", 256, "none", 4},   // only in the duplicate section
        {"HQHOST", "Missing", "def  ", 256, "def", 3}, // default without trailing blanks
        {"HQHOST", "Missing", nullptr, 256, "", 0},
        {"NoSection", "HostNum", "x", 256, "x", 1},
        {"HQHOST", "IPAddress01", "", 5, "10.0", 4},  // cut to the buffer
        {"HQHOST", "IPAddress01", "", 1, "", 0},
        {"HQHOST", "Missing", "longdefault", 4, "lon", 3},
        {"Tail", "Last", "", 256, "end", 3},          // no final line break
        {"settings", "x", "d", 256, "d", 1},          // comments are not sections
    };
    // A snapshot of the file answers the same.
    const ProfileSnapshot snapshot(file);
    // Every row is asked twice, once from the file and once from the snapshot, with the same size
    // and the same expected count.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        DWORD r = 0;
        EXPECT_EQ(Get(c.section, c.key, c.def, file, c.size, &r), c.value);
        EXPECT_EQ(r, c.ret);
        std::string buf(c.size + 8, '#');
        EXPECT_EQ(snapshot.GetString(c.section, c.key, c.def, buf.data(), c.size), c.ret);
        EXPECT_EQ(std::string(buf.c_str()), c.value);
    }
    // With a size of 0 there is no room even for a terminator, so the byte must stay untouched and
    // the count is 0.
    char one = 'x';
    EXPECT_EQ(GetPrivateProfileStringA("HQHOST", "HostNum", "", &one, 0, file.c_str()), 0u);
    EXPECT_EQ(one, 'x');
}

TEST(Profile, IntegersAsWindowsParsesThem)
{
    TempFolder t;
    t.write("a.ini", kSample);
    const std::string file = t.winPath() + "a.ini";
    // Digits are read up to the first character that does not fit: "-12abc" gives -12 and "abc"
    // gives 0, not the default. The default is used for a missing key and also for an empty value.
    // 4294967297 is 2^32 + 1 and wraps to 1.
    struct Case {
        const char* section;
        const char* key;
        int def;
        int value;
    } cases[] = {
        {"HQHOST", "HostNum", 7, 2}, {"Other", "Num", 7, -12}, {"Other", "Hex", 7, 31},
        {"Other", "Word", 7, 0},     {"HQHOST", "Empty", 7, 7}, {"HQHOST", "Missing", -5, -5},
        {"Other", "Big", 0, 1},      {"Tail", "Last", 3, 0},
    };
    const ProfileSnapshot snapshot(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The cast to int lets negative results such as -12 and the default -5 compare as signed
        // numbers.
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA(c.section, c.key, c.def, file.c_str())), c.value);
        EXPECT_EQ(static_cast<int>(snapshot.GetInt(c.section, c.key, c.def)), c.value);
    }
}

TEST(Profile, NameListsAndSections)
{
    TempFolder t;
    t.write("a.ini", kSample);
    const std::string file = t.winPath() + "a.ini";
    char buf[512];
    // A null section asks for the section names. The repeated [hqhost] is not listed again, and
    // the first spelling is the one returned.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), file.c_str());
    EXPECT_EQ(List(buf), "HQHOST|Other|Tail");
    // The count includes the zero after each name but not the extra one that ends the list: 7 + 6
    // + 5 = 18.
    EXPECT_EQ(n, std::strlen("HQHOST") + 1 + std::strlen("Other") + 1 + std::strlen("Tail") + 1);
    // A section with a null key asks for the key names only; the section name is again matched
    // without regard to case.
    GetPrivateProfileStringA("other", nullptr, "", buf, sizeof(buf), file.c_str());
    EXPECT_EQ(List(buf), "Num|Hex|Word|Big");
    const ProfileSnapshot snapshot(file);
    EXPECT_EQ(snapshot.GetString(nullptr, nullptr, "", buf, sizeof(buf)), n);
    EXPECT_EQ(List(buf), "HQHOST|Other|Tail");
    snapshot.GetString("OTHER", nullptr, "", buf, sizeof(buf));
    EXPECT_EQ(List(buf), "Num|Hex|Word|Big");
    // Unlike the key list, this call returns whole "key=value" entries.
    GetPrivateProfileSectionA("Other", buf, sizeof(buf), file.c_str());
    EXPECT_EQ(List(buf), "Num=-12abc|Hex=0x1F|Word=abc|Big=4294967297");

    // A list that does not fit is cut, double-zero terminated, size-2.
    char small[10];
    // Ten bytes hold "HQHOST", its zero and the "O" of the next name, which makes 8; the last two
    // bytes are the closing zeros. The '#' filler proves that those zeros were really written.
    std::memset(small, '#', sizeof(small));
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", small, sizeof(small), file.c_str()), 8u);
    EXPECT_STREQ(small, "HQHOST");
    EXPECT_EQ(small[8], '\0');
    EXPECT_EQ(List(small), "HQHOST|O");

    // A missing file reads as empty.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), (t.winPath() + "none.ini").c_str()), 0u);
    // The buffer still held the entries of [Other], so this shows that the call clears it even
    // when there is no file.
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(GetPrivateProfileSectionA("x", buf, sizeof(buf), (t.winPath() + "none.ini").c_str()), 0u);
    EXPECT_EQ(Get("a", "b", "d", t.winPath() + "none.ini"), "d");
}

TEST(Profile, WritesChangeOnlyTheirLine)
{
    TempFolder t;
    t.write("a.ini", kSample);
    // The name differs in case from the file on disk. The write must find the existing a.ini and
    // not create a second file beside it.
    const std::string file = t.winPath() + "A.INI";
    std::string expected = kSample;
    // Edits the first match in the expected text. A failed ASSERT here leaves only the lambda, not
    // the test, so the comparison that follows fails as well.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };

    ASSERT_TRUE(WritePrivateProfileStringA("hqhost", "hostnum", "3", file.c_str()));
    // The key keeps the spelling it has in the file although "hostnum" was passed, and the blanks
    // round '=' go. HostNum=99 in the second section is not touched.
    replace("HostNum = 2\r\n", "HostNum=3\r\n");
    EXPECT_EQ(t.read("a.ini"), expected);

    ASSERT_TRUE(WritePrivateProfileStringA("HQHOST", "NewKey", "新值", file.c_str()));
    // A new key goes behind the last entry of its section and before the blank line that separates
    // it from the next one.
    replace("Flag\r\n\r\n", "Flag\r\nNewKey=新值\r\n\r\n");
    EXPECT_EQ(t.read("a.ini"), expected);

    ASSERT_TRUE(WritePrivateProfileStringA("Tail", "More", "x", file.c_str()));
    // The last line had no line break, so it is given one before the new entry is added; otherwise
    // both would run together.
    expected += "\r\nMore=x\r\n";
    EXPECT_EQ(t.read("a.ini"), expected);

    ASSERT_TRUE(WritePrivateProfileStringA("Brand", "Name", "v", file.c_str()));
    // An unknown section is added at the end of the file together with its header.
    expected += "[Brand]\r\nName=v\r\n";
    EXPECT_EQ(t.read("a.ini"), expected);

    // A null value deletes the key's line.
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "Hex", nullptr, file.c_str()));
    replace("Hex=0x1F\r\n", "");
    EXPECT_EQ(t.read("a.ini"), expected);

    // A null key deletes the section, header and entries alike.
    ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, file.c_str()));
    replace("[Other]\r\nNum=-12abc\r\nWord=abc\r\nBig=4294967297\r\n", "");
    EXPECT_EQ(t.read("a.ini"), expected);

    // Deleting what is not there leaves the file alone.
    EXPECT_TRUE(WritePrivateProfileStringA("Nothing", "x", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Nothing", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(t.read("a.ini"), expected);

    // Every section of the name goes, so a later read does not see the second.
    ASSERT_TRUE(WritePrivateProfileStringA("HQHOST", nullptr, nullptr, file.c_str()));
    // Late stood only in the second [hqhost]. Had just the first section been removed, the second
    // would now be found and its value returned.
    EXPECT_EQ(Get("HQHOST", "Late", "gone", file), "gone");
    EXPECT_EQ(Get("Tail", "More", "", file), "x");
}

TEST(Profile, WritingCreatesFileAndKeepsLineBreakStyle)
{
    TempFolder t;
    const std::string file = t.winPath() + "new.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "V", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K2", "V2", file.c_str()));
    // A file made by the call itself gets CR LF line breaks.
    EXPECT_EQ(t.read("new.ini"), "[S]\r\nK=V\r\nK2=V2\r\n");

    // Uses bare LF and has no final line break. The added line must follow that style, and the old
    // last line must be closed with LF first.
    t.write("lf.ini", "[S]\nK=V");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k3", "v3", (t.winPath() + "lf.ini").c_str()));
    EXPECT_EQ(t.read("lf.ini"), "[S]\nK=V\nk3=v3\n");

    // A line break in a value cannot add lines; in a name it is refused.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "a\r\n[Evil]\r\nx=1", file.c_str()));
    // The value is cut at its first line break, so only "a" reaches the file and no [Evil] section
    // comes into being.
    EXPECT_EQ(Get("S", "K", "", file), "a");
    EXPECT_EQ(Get("Evil", "x", "none", file), "none");
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K\n[E]", "1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "1", (t.winPath() + "no\\dir.ini").c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "K", "1", file.c_str()));

    // The literal ends with its own zero after the written one, which gives the double zero that
    // closes the list. The call replaces the whole content of [S], so K and K2 are gone
    // afterwards.
    ASSERT_TRUE(WritePrivateProfileSectionA("S", "a=1\0b=2\0", file.c_str()));
    char buf[64];
    GetPrivateProfileSectionA("S", buf, sizeof(buf), file.c_str());
    EXPECT_EQ(List(buf), "a=1|b=2");
    EXPECT_EQ(t.read("new.ini"), "[S]\r\na=1\r\nb=2\r\n");
}

TEST(Profile, OddFilesNeverBreakReading)
{
    TempFolder t;
    std::string junk;
    // The factor is odd, so every run of 256 steps produces each byte value once, zeros, brackets
    // and line breaks included. The bytes are the same on every run, which keeps a failure
    // repeatable.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    // A value far longer than the buffers used, followed by a section header that is neither
    // closed nor ended by a line break.
    const std::string longLine = "[L]\r\nK=" + std::string(200000, 'v') + "\r\n[" + std::string(70000, 's');
    struct Case {
        const char* name;
        // A std::string and not a C string, because the "zeros" case has zero bytes inside and
        // needs its length given.
        std::string bytes;
    } cases[] = {
        {"junk", junk},
        {"long", longLine},
        {"nosection", "a=1\r\nb=2\r\n"},
        {"zeros", std::string("[S]\0K=\0V\r\n", 11)},
        {"brackets", "[]\r\n[\r\n]\r\n[[x]]\r\n=v\r\n"},
        {"bom", "\xEF\xBB\xBF[S]\r\nK=bom\r\n"},
        {"lead", "[S]\r\nK=\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.write(c.name, c.bytes);
        const std::string file = t.winPath() + c.name;
        char buf[64];
        // The results of the list calls are not compared; they only have to return whatever the
        // bytes are.
        GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), file.c_str());
        GetPrivateProfileStringA("S", nullptr, "", buf, sizeof(buf), file.c_str());
        GetPrivateProfileSectionA("L", buf, sizeof(buf), file.c_str());
        DWORD n = GetPrivateProfileStringA("L", "K", "", buf, sizeof(buf), file.c_str());
        // At most the buffer size less one for the terminator.
        EXPECT_LE(n, 63u);
        GetPrivateProfileIntA("S", "K", 0, file.c_str());
        EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "w", file.c_str()));
        // Whatever the file held before, a value written to it must be found again, so the writer
        // and the reader have to agree on where [S] starts.
        EXPECT_EQ(Get("S", "K", "", file), "w");
    }
    // The value has 200000 bytes and is cut to the buffer of 100000 less the terminator. It also
    // shows that the write to [S] in the loop left [L] intact.
    EXPECT_EQ(Get("L", "K", "", t.winPath() + "long", 100000).size(), 99999u);
    EXPECT_EQ(Get("x", "y", "d", t.winPath() + "nosection"), "d");
}

namespace {

// Dates a file an hour or more back, a moment of its own each time, as a
// settings file on a user's disk is: what was read from it is then kept.
void ProfileTestBackdate(const std::filesystem::path& file)
{
    // Counts the calls so that two files dated within the same second still differ. Without it a
    // rewrite of equal size could look unchanged.
    static long profileTestDatings = 0;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 3600 - ++profileTestDatings;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

} // namespace

// What was read is kept between calls only while the file stays as it was:
// a file rewritten behind our back, replaced, removed or made again is read
// anew, and a snapshot keeps the file as it was when it was taken.
TEST(Profile, KeptFilesFollowChangesOnDisk)
{
    TempFolder t;
    const std::filesystem::path path = t.path() / "Set.ini";
    const std::string file = t.winPath() + "set.ini";
    // The stream is a temporary and is closed at the end of its statement. Dating the file must
    // come after that, since a later flush would set the time to now again.
    const auto rewrite = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        ProfileTestBackdate(path);
    };
    // Builds a second file and renames it over the first, so the path then names a different file.
    // The date is set beforehand and survives the rename.
    const auto replace = [&](const std::string& bytes) {
        const std::filesystem::path other = t.path() / "other.tmp";
        std::ofstream(other, std::ios::binary) << bytes;
        ProfileTestBackdate(other);
        std::filesystem::rename(other, path);
    };
    struct Step {
        const char* change;
        std::function<void()> apply;
        const char* value; // of [S] K afterwards
    } steps[] = {
        {"as made", [&] { rewrite("[S]\r\nK=one\r\n"); }, "one"},
        {"rewritten in place, same size", [&] { rewrite("[S]\r\nK=two\r\n"); }, "two"},
        {"rewritten longer", [&] { rewrite("[S]\r\nK=three\r\n"); }, "three"},
        {"replaced by another file", [&] { replace("[S]\r\nK=four\r\n"); }, "four"},
        {"removed", [&] { std::filesystem::remove(path); }, "gone"},
        {"made again", [&] { rewrite("[s]\r\nk=five\r\n"); }, "five"},
    };
    std::unique_ptr<ProfileSnapshot> before;
    std::string last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // The first pass meets the changed file; the second may be answered from what was kept.
        // Both must give the new value.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(Get("S", "K", "gone", file), step.value);
        char buf[32];
        // This snapshot was taken in the step before, so it must still give the older value
        // although the file has since changed. After "removed" it is a snapshot of no file and
        // keeps answering with the default.
        if (before) {
            before->GetString("S", "K", "gone", buf, sizeof buf);
            EXPECT_EQ(std::string(buf), last);
        }
        before = std::make_unique<ProfileSnapshot>(file);
        before->GetString("S", "K", "gone", buf, sizeof buf);
        EXPECT_EQ(std::string(buf), step.value);
        last = step.value;
    }
    // Our own writes are seen at once, also by a new snapshot.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "six", file.c_str()));
    EXPECT_EQ(Get("S", "K", "", file), "six");
    char buf[32];
    ProfileSnapshot(file).GetString("S", "K", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "six");
    // Taken in the last step, before "six" was written.
    before->GetString("S", "K", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "five");
}
