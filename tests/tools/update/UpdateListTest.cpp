/*
 * Checks how the text of an update list becomes a queue of files to fetch, and how file digests
 * are computed. A test builds a list by hand or through the fixture's ServeList, passes it to
 * ParseUpdateInfo with a fixed clock, and then reads the queue, totals and texts left in the
 * fixture's state. The list holds a version, a count and a base address, one line each, then four
 * lines per file (name, size, description, digest), and the rest is release notes. Nothing is
 * downloaded here, so the addresses are only compared as text.
 */
#include "tests/tools/update/UpdateTestSupport.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace {

using updtest::ListFile;
using updtest::Md5Hex;

// 2024-05-17 09:30 local time: the backup folder's name.
std::time_t FixedNow()
{
    // tm counts years from 1900 and months from 0, so 124 and 4 give May 2024. The -1 for tm_isdst
    // lets mktime work out daylight saving itself; a fixed 0 or 1 could shift the hour, and the
    // hour is part of the backup folder's name.
    std::tm t {};
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 17;
    t.tm_hour = 9;
    t.tm_min = 30;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Reduces the queue to its relative paths in queue order, so one comparison checks which files
// were queued, how many and in what order.
std::vector<std::string> QueuedNames(const UpdateState& s)
{
    std::vector<std::string> r;
    for (const UpdateItem& i : s.queue)
        r.push_back(i.relativePath);
    return r;
}

// Digests are expected in upper case, as the lists built by Md5Hex carry them. A path that can't
// be read as a file gives 32 zeros, not an empty string, so callers get a text of the usual length
// in each case.
TEST(UpdateList, Md5MatchesTheRfcSuiteAndMd5sum)
{
    qortest::TempFolder f;
    const struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : suite) {
        f.write("m.bin", c.text);
        EXPECT_EQ(CFileUtil::GetFileMd5Text(f.winPath() + "m.bin"), c.digest) << c.text;
    }
    // Across the read blocks, against the system's tool.
    std::string big(3 * 1048576 + 17, '\0');
    // Fills the file with varied bytes; with one repeated value, a block read twice or in the
    // wrong order could go unnoticed. The 17 bytes beyond 3 MiB leave a short last read.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    f.write("big.bin", big);
    const std::string cmd = "md5sum '" + (f.path() / "big.bin").string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // md5sum prints the 32 digits first and the file name after them, so a cut-off name does no
    // harm: only the first 32 characters are used.
    char out[64] = {};
    ASSERT_NE(fgets(out, sizeof out, p), nullptr);
    pclose(p);
    std::string expected(out, 32);
    // md5sum writes lower-case digits, GetFileMd5Text upper-case ones.
    for (char& c : expected)
        c = char(toupper(c));
    EXPECT_EQ(CFileUtil::GetFileMd5Text(f.winPath() + "big.bin"), expected);
    EXPECT_EQ(CFileUtil::GetFileMd5Text(f.winPath() + "missing.bin"), std::string(32, '0'));
    EXPECT_EQ(CFileUtil::GetFileMd5Text(f.winPath()), std::string(32, '0')); // a folder
}

// Result 0 means the caller is newer than the list; equal versions give 1, because the files are
// then still compared by digest. Versions count as numbers: 10.2 beats 9.99, although as text "1"
// sorts before "9", and 5.59 equals 5.590 with blanks or a carriage return around it. Text without
// a number counts as 0, so "5.59" against "abc" gives 0 and "0" against "x" gives 1.
TEST(UpdateList, VersionsDecideWhetherToCompare)
{
    const struct {
        const char* caller;
        const char* list;
        int result;
    } cases[] = {
        {"5.59", "5.58", 0}, {"5.59", "5.59", 1}, {"5.59", "6.0", 1}, {"5.59", "abc", 0}, {"0", "x", 1},
        {"10.2", "9.99", 0}, {"5.59 ", " 5.590\r", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caller) + " vs " + c.list);
        // A new fixture for each case keeps the queue and texts of one parse out of the next.
        updtest::UpdateFixture fx;
        fx.state.callerVersion = c.caller;
        const std::string list = fx.ServeList(c.list, {{"a.dll", "A"}});
        EXPECT_EQ(ParseUpdateInfo(fx.state, list, FixedNow()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(fx.state.statusText, "不需要升级!");
            EXPECT_EQ(fx.state.detailText, "不需要升级!");
            EXPECT_TRUE(fx.state.queue.empty());
        } else {
            EXPECT_EQ(QueuedNames(fx.state), std::vector<std::string>{"a.dll"});
        }
    }
}

// Follows one listed name into the paths made from it. The leading backslash goes, the URL gets
// forward slashes, and the ending .qor stays in the URL and the staging path but is dropped from
// the local and backup paths. The backup folder is named by year, month, day and hour, so 09:30
// gives 2024051709 without the minutes.
TEST(UpdateList, ItemPathsForAQorFileInAFolder)
{
    updtest::UpdateFixture fx;
    const std::string list = fx.ServeList("6", {{"\\data\\a.dll.qor", "bytes", "the a"}}, "");
    ASSERT_EQ(ParseUpdateInfo(fx.state, list, FixedNow()), 1);
    ASSERT_EQ(fx.state.queue.size(), 1u);
    const UpdateItem& i = fx.state.queue[0];
    EXPECT_EQ(i.url, "file://" + fx.server.path().string() + "/files/data/a.dll.qor");
    EXPECT_EQ(i.relativePath, "data\\a.dll.qor");
    EXPECT_EQ(i.stagingPath, fx.temp.winPath() + "qorupdate\\data\\a.dll.qor");
    EXPECT_EQ(i.localPath, fx.program.winPath() + "data\\a.dll");
    EXPECT_EQ(i.backupPath, fx.program.winPath() + "Update\\2024051709_bak\\data\\a.dll");
    EXPECT_EQ(i.size, 5);
    EXPECT_EQ(i.description, "the a");
    EXPECT_EQ(i.md5, Md5Hex("bytes"));
    EXPECT_EQ(fx.state.perFileMode, 1);
    EXPECT_EQ(fx.state.totalSize, 5u);
}

TEST(UpdateList, QueueTotalAndNotesOfTheEdgeCases)
{
    const std::string same = "same bytes";
    const std::string gbkTrail = std::string("\x95\x5C", 2) + ".dll"; // a trail byte 0x5C
    // The count 2147483648 is one more than a 32-bit signed integer holds; the parser has to stop
    // at the end of the text instead of trusting it. A count of -1 gives no files, unlike 0, which
    // stands for a whole package.
    const struct {
        const char* name;
        std::string list; // "%BASE%" is the base address
        std::vector<std::string> queue;
        uint32_t total;
        std::string notes;
    } cases[] = {
        {"unchanged file not queued",
         "6\n2\n%BASE%\nsame.dll\n10\nd\n" + Md5Hex(same) + "\nnew.dll\n7\nd\n" + Md5Hex("x") + "\n",
         {"new.dll"}, 7, ""},
        {"lower-case digits match", "6\n1\n%BASE%\nsame.dll\n10\nd\n" + std::string("b7c7a19ff9841101a57b7867181d267e")
             + "\n", {}, 0, ""},
        {"crlf notes keep their breaks", "6\r\n1\r\n%BASE%\r\nn.dll\r\n3\r\nd\r\n" + Md5Hex("x") + "\r\nline 1\r\nline 2\r\n",
         {"n.dll"}, 3, "line 1\r\nline 2\r\n"},
        {"bare lf notes are one line", "6\n1\n%BASE%\nn.dll\n3\nd\n" + Md5Hex("x") + "\nline 1\nline 2\n", {"n.dll"}, 3,
         "line 1line 2"},
        {"negative count: no files, the rest is notes", "6\n-1\n%BASE%\nn.dll\n", {}, 0, "n.dll"},
        {"count past the end stops there", "6\n2147483648\n%BASE%\na.dll\n1\nd\n" + Md5Hex("x") + "\n", {"a.dll"}, 1,
         ""},
        {"cut off record: empty digest, queued", "6\n3\n%BASE%\na.dll\n4\n", {"a.dll"}, 4, ""},
        {"non-numeric size reads 0", "6\n1\n%BASE%\na.dll\nlots\nd\n" + Md5Hex("x") + "\n", {"a.dll"}, 0, ""},
        {"unsafe and empty names skipped",
         "6\n6\n%BASE%\n..\\x\n1\nd\nX\n/x\n1\nd\nX\nC:x\n1\nd\nX\na\\\n1\nd\nX\n\n1\nd\nX\nok.dll\n2\nd\nX\n",
         {"ok.dll"}, 2, ""},
        {"gbk trail byte is no separator", "6\n1\n%BASE%\n" + gbkTrail + "\n2\nd\nX\n", {gbkTrail}, 2, ""},
        {"empty list", "", {}, 0, ""},
        {"mixed line ends", "6\r\n1\n%BASE%\r\na.dll \t\r\n3\r\nd\nX\r\n", {"a.dll"}, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updtest::UpdateFixture fx;
        fx.program.write("same.dll", same);
        fx.state.callerVersion = "5";
        std::string list = c.list;
        const std::string base = "file://" + fx.server.path().string() + "/files";
        // The search starts again from the front after each replacement, so it ends only because
        // the base address does not itself contain the marker.
        for (size_t at = list.find("%BASE%"); at != std::string::npos; at = list.find("%BASE%"))
            list.replace(at, 6, base);
        const int r = ParseUpdateInfo(fx.state, list, FixedNow());
        // An empty list has no version, which reads as 0 and is below the caller's 5, so the
        // result is 0.
        EXPECT_EQ(r, c.list.empty() ? 0 : 1);
        EXPECT_EQ(QueuedNames(fx.state), c.queue);
        EXPECT_EQ(fx.state.totalSize, c.total);
        EXPECT_EQ(fx.state.releaseNotes, c.notes);
        for (const UpdateItem& i : fx.state.queue)
            EXPECT_EQ(i.url.compare(0, base.size() + 1, base + "/"), 0) << i.url;
    }
}

// A slash is put between base and name only where the base lacks one; both spellings must lead to
// the same URL, without a doubled slash.
TEST(UpdateList, BaseAddressGetsItsSlash)
{
    updtest::UpdateFixture fx;
    fx.state.callerVersion = "1";
    ASSERT_EQ(ParseUpdateInfo(fx.state, "2\n1\nhttp://h/base\na.dll\n1\nd\nX\n", FixedNow()), 1);
    ASSERT_EQ(fx.state.queue.size(), 1u);
    EXPECT_EQ(fx.state.queue[0].url, "http://h/base/a.dll");
    updtest::UpdateFixture fy;
    fy.state.callerVersion = "1";
    ASSERT_EQ(ParseUpdateInfo(fy.state, "2\n1\nhttp://h/base/\na.dll\n1\nd\nX\n", FixedNow()), 1);
    EXPECT_EQ(fy.state.queue[0].url, "http://h/base/a.dll");
}

// For the listed name Kelvamor1.exe the digest is compared with the program file Kelvamor, the
// running updater. With equal digests nothing is queued, though no file Kelvamor1 exists;
// otherwise the item is installed under the listed name without its .exe.
TEST(UpdateList, TheUpdatersOwnCopyIsMeasuredAgainstTheRunningOne)
{
    const std::string running = "running updater";
    for (const bool same : {true, false}) {
        updtest::UpdateFixture fx;
        fx.program.write("Kelvamor", running);
        const std::string digest = same ? Md5Hex(running) : Md5Hex("newer");
        ASSERT_EQ(ParseUpdateInfo(fx.state, "6\n1\nhttp://h/\nKelvamor1.exe\n5\nd\n" + digest + "\n", FixedNow()), 1);
        ASSERT_EQ(fx.state.queue.size(), same ? 0u : 1u);
        if (!same) {
            // Installed beside the running one, as a program file.
            EXPECT_EQ(fx.state.queue[0].localPath, fx.program.winPath() + "Kelvamor1");
            EXPECT_EQ(fx.state.queue[0].url, "http://h/Kelvamor1.exe");
        }
    }
}

TEST(UpdateList, AWholePackage)
{
    const struct {
        const char* address;
        int result;
        const char* name;
    } cases[] = {
        {"http://h/up/pkg.txt", 1, "pkg.zip"},
        {"http://h/up/a.txt.d/pkg.txt", 1, "pkg.zip"},
        {"http://h/up/", 0, ""},
        {"http://h/up/..", 0, ""},
        {"nothing", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        updtest::UpdateFixture fx;
        fx.state.parts[0] = c.address;
        const int r = ParseUpdateInfo(fx.state, "6\n0\nignored\nlines\n", FixedNow());
        EXPECT_EQ(r, c.result);
        if (!r) {
            EXPECT_EQ(fx.state.statusText, "升级地址错误!");
            EXPECT_TRUE(fx.state.queue.empty());
            continue;
        }
        ASSERT_EQ(fx.state.queue.size(), 1u);
        const UpdateItem& i = fx.state.queue[0];
        EXPECT_EQ(fx.state.perFileMode, 0);
        EXPECT_EQ(fx.state.packageName, c.name);
        // "/pkg.zip" has eight characters, so this looks at the last path part including its
        // slash.
        EXPECT_EQ(i.url.substr(i.url.size() - 8), "/pkg.zip");
        EXPECT_EQ(i.description, "压缩升级包");
        // For a package, local and staging paths are folders ending in a backslash, not files,
        // since the archive brings its own names. Size and total stay 0 because the list states no
        // size for it.
        EXPECT_EQ(i.localPath, fx.program.winPath());
        EXPECT_EQ(i.stagingPath, fx.temp.winPath() + "qorupdate\\");
        EXPECT_EQ(i.size, 0);
        EXPECT_EQ(fx.state.totalSize, 0u);
        EXPECT_TRUE(fx.state.releaseNotes.empty());
    }
}

} // namespace
