/*
 * Runs the path, file, folder and search functions against real files in a temporary folder and
 * checks what lands on disk. Files are mostly made under one spelling, then asked for in Windows
 * form with other letter case, separators or a drive, and the answer is compared with the native
 * path. Disk changes made through std::filesystem or streams bypass the code under test, so a
 * look-up kept from an earlier call shows up as a wrong path. The expected results rely on a file
 * system that tells letter case apart. The program folder is shared by the whole process, so the
 * test that sets it also puts it back.
 */
#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"
#include "platform/sys/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using qortest::TempFolder;

TEST(Path, VipdocPathUnderProgramFolderOpensLowerCaseFile)
{
    TempFolder t;
    t.write("vipdoc/sz/lday/sz000001.day", "DAYDATA");
    // The setting outlives this test, and DefaultProgramFolderIsTheExecutablesFolder reads the
    // same one, so the old value is kept for the restore at the end.
    const std::string saved = plat::GetProgramFolder();
    plat::SetProgramFolder(t.winPath());
    EXPECT_EQ(plat::GetProgramFolder(), t.winPath());

    plat::File f;
    // The file was made under "vipdoc" and is asked for under "Vipdoc", so the open has to find
    // the folder in another letter case.
    ASSERT_TRUE(f.Open(plat::GetProgramFolder() + "Vipdoc\\sz\\lday\\sz000001.day", plat::File::modeRead | plat::File::shareDenyNone));
    char buf[16] = {};
    // Sixteen bytes are asked for and the file holds seven, so the count is 7; the zeroed rest of
    // the buffer ends the string for the comparison below.
    EXPECT_EQ(f.Read(buf, sizeof(buf)), 7u);
    EXPECT_STREQ(buf, "DAYDATA");
    EXPECT_EQ(f.GetFileName(), "sz000001.day");
    plat::SetProgramFolder(saved);
}

TEST(Path, DefaultProgramFolderIsTheExecutablesFolder)
{
    // Windows form with a trailing separator, naming the test program's folder.
    const std::string folder = plat::GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Callers append a relative name directly, as the Vipdoc test does, so the separator has to be
    // there already.
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_TRUE(plat::IsDirectory(folder));
}

TEST(Path, ComponentsAreFoundInAnyLetterCase)
{
    TempFolder t;
    t.write("Data/Sub Dir/File.TXT", "x");
    const std::string expected = (t.path() / "Data/Sub Dir/File.TXT").string();
    const std::string root = t.winPath();
    // The spellings are the exact one, lower case, upper case, mixed case with forward slashes,
    // and a doubled separator; they must all lead to the one file made above.
    for (const char* rel : {"Data\\Sub Dir\\File.TXT", "data\\sub dir\\file.txt", "DATA\\SUB DIR\\FILE.TXT",
                            "dAtA/sUb dIr/fIlE.tXt", "data\\\\sub dir\\file.txt"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(plat::ToNativePath(root + rel), expected);
        EXPECT_EQ(plat::GetFileSize(root + rel), 1);
    }
    // A missing last component keeps its spelling inside the found folder.
    EXPECT_EQ(plat::ToNativePath(root + "DATA\\New.ini"), (t.path() / "Data/New.ini").string());
    // Folders keep their trailing separator; a drive prefix names the root.
    EXPECT_EQ(plat::ToNativePath(root + "data\\"), (t.path() / "Data").string() + "/");
    // The root in Windows form already starts with a separator, so the drive is simply put in
    // front of it and must drop out of the native path.
    EXPECT_EQ(plat::ToNativePath("C:" + root + "data\\"), (t.path() / "Data").string() + "/");
}

// Opens, sizes and times are of the file as written when it is there, of
// the one found in another letter case when it is not; a folder has no size.
TEST(Path, OpenSizeAndTimeTakeTheSpellingAsWrittenFirst)
{
    // Two files whose names differ only in letter case stand side by side, with 5 and 2 bytes, so
    // a size tells which one was taken.
    TempFolder t;
    t.write("Day/a.DAT", "12345");
    t.write("Day/A.dat", "12");
    // Both files were written moments apart and could carry the same time; setting one 48 hours
    // back makes the comparison of times below meaningful.
    fs::last_write_time(t.path() / "Day/A.dat", fs::file_time_type::clock::now() - std::chrono::hours(48));
    const std::string root = t.winPath();
    EXPECT_EQ(plat::GetFileSize(root + "Day\\a.DAT"), 5);
    EXPECT_EQ(plat::GetFileSize(root + "Day\\A.dat"), 2);
    EXPECT_NE(plat::GetFileTime(root + "Day\\a.DAT"), plat::GetFileTime(root + "Day\\A.dat"));
    // This spelling matches neither file exactly and both case-blind, so either size is accepted:
    // which one wins is not fixed.
    const int64_t blind = plat::GetFileSize(root + "DAY\\a.dat");
    EXPECT_TRUE(blind == 5 || blind == 2);
    EXPECT_GT(plat::GetFileTime(root + "day\\A.DAT"), 0);
    EXPECT_EQ(plat::GetFileSize(root + "Day"), -1);
    EXPECT_EQ(plat::GetFileSize(root + "Day\\none.dat"), -1);
    EXPECT_EQ(plat::GetFileTime(root + "Day\\none.dat"), -1);
    EXPECT_EQ(plat::GetFileSize(""), -1);
    // The contents are checked as well as the sizes, through the whole-file read and through an
    // opened File, since each has to prefer the exact spelling.
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"Day\\a.DAT", "12345"}, {"Day\\A.dat", "12"}}) {
        std::string bytes;
        ASSERT_TRUE(plat::ReadWholeFile(root + name, bytes));
        EXPECT_EQ(bytes, text);
        plat::File f;
        ASSERT_TRUE(f.Open(root + name, plat::File::modeRead));
        EXPECT_EQ(f.GetLength(), int64_t(std::strlen(text)));
    }
    plat::File f;
    EXPECT_TRUE(f.Open(root + "DAY\\A.DAT", plat::File::modeRead));
    EXPECT_FALSE(f.Open(root + "Day", plat::File::modeRead));
    EXPECT_FALSE(f.Open(root + "Day\\none.dat", plat::File::modeRead));
    // Opening to write an existing file keeps its spelling; a new one is made
    // in the folder found.
    ASSERT_TRUE(f.Open(root + "Day\\A.dat", plat::File::modeReadWrite));
    f.Close();
    // The folder exists as "Day", so the new file must go there and not into a second folder
    // "DAY"; its own name keeps the spelling asked for.
    ASSERT_TRUE(f.Open(root + "DAY\\new.dat", plat::File::modeCreate | plat::File::modeWrite));
    f.Close();
    EXPECT_TRUE(fs::exists(t.path() / "Day/new.dat"));
    // Still two bytes: opening for reading and writing without modeCreate did not empty the file.
    EXPECT_EQ(plat::GetFileSize(root + "Day\\A.dat"), 2);
}

TEST(Path, NewFileInFolderOfOtherCaseLandsInExistingFolder)
{
    TempFolder t;
    fs::create_directories(t.path() / "UserData");
    // Look the name up first, so a stale listing would hide what comes next.
    EXPECT_EQ(GetFileAttributesA((t.winPath() + "userdata\\a.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    plat::File f;
    // Creating a file needs its folder resolved first: "USERDATA" must lead to "UserData", and the
    // check further down makes sure no folder of the new spelling was made.
    ASSERT_TRUE(f.Open(t.winPath() + "USERDATA\\new.ini", plat::File::modeCreate | plat::File::modeWrite));
    EXPECT_TRUE(f.Write("k=v", 3));
    f.Close();
    EXPECT_TRUE(fs::exists(t.path() / "UserData/new.ini"));
    EXPECT_FALSE(fs::exists(t.path() / "USERDATA"));

    // A file made behind our back right after the failed lookup is found.
    std::ofstream(t.path() / "UserData/A.TXT") << "abc";
    // Had the failed look-up of this name been kept, the path would come out as "UserData/a.txt",
    // which does not exist.
    EXPECT_EQ(plat::ToNativePath(t.winPath() + "userdata\\a.txt"), (t.path() / "UserData/A.TXT").string());
    EXPECT_EQ(plat::GetFileSize(t.winPath() + "userdata\\a.txt"), 3);
}

namespace {

// Dates a folder an hour or more back, a moment of its own each time, so
// that what was looked up in it is trusted and kept, as on a user's disk.
void PathTestBackdate(const fs::path& folder)
{
    // The count grows with each call, so the first dating goes back 3601 seconds and the second
    // 3602; two folders dated within the same second still differ.
    static long pathTestDatings = 0;
    // For utimensat the first entry is the access time and the second the modification time; both
    // are set alike.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 3600 - ++pathTestDatings;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

} // namespace

// Paths that needed a case-blind look-up or end in a missing name are kept
// between calls: they must follow the folders when files and folders
// appear, vanish or are renamed behind our back.
TEST(Path, KeptResolutionsFollowChangesOnDisk)
{
    TempFolder t;
    const fs::path root = t.path();
    t.write("Data/Sub/File.TXT", "x");
    t.write("Data/Other.txt", "y");
    // The folders go by different names as the steps proceed, so those absent at the moment are
    // passed over.
    const auto backdateAll = [&] {
        for (const fs::path& f : {root / "Data" / "Sub", root / "Data", root})
            if (fs::exists(f))
                PathTestBackdate(f);
        for (const fs::path& f : {root / "data", root / "Moved"})
            if (fs::exists(f))
                PathTestBackdate(f);
    };
    // The three paths cover the kinds that are kept: folders and file in another case, a folder
    // and file of which neither is spelt as on disk, and a missing name in a correctly spelt
    // folder.
    const std::string sub = t.winPath() + "data\\sub\\file.txt";
    const std::string other = t.winPath() + "DATA\\other.TXT";
    const std::string fresh = t.winPath() + "Data\\New.ini";
    // The steps build on each other: each starts from the disk the previous one left, so their
    // order matters and a new step has to fit into the chain.
    struct Step {
        const char* change;
        std::function<void()> apply;
        std::string sub, other, fresh; // what each path resolves to afterwards
    } steps[] = {
        {"as made", [] {}, "Data/Sub/File.TXT", "Data/Other.txt", "Data/New.ini"},
        {"a missing file appears in another case", [&] { t.write("Data/NEW.INI", "n"); }, "Data/Sub/File.TXT",
         "Data/Other.txt", "Data/NEW.INI"},
        {"a found file is replaced by one in another case",
         [&] {
             // The path resolved to "Other.txt" a step earlier. That name is gone now, and
             // "OTHER.TXT" has to be found in its place.
             fs::remove(root / "Data/Other.txt");
             t.write("Data/OTHER.TXT", "z");
         },
         "Data/Sub/File.TXT", "Data/OTHER.TXT", "Data/NEW.INI"},
        {"a file vanishes", [&] { fs::remove(root / "Data/Sub/File.TXT"); }, "Data/Sub/file.txt", "Data/OTHER.TXT",
         "Data/NEW.INI"},
        {"it comes back", [&] { t.write("Data/Sub/FILE.txt", "x"); }, "Data/Sub/FILE.txt", "Data/OTHER.TXT",
         "Data/NEW.INI"},
        {"a folder is moved away", [&] { fs::rename(root / "Data", root / "Moved"); }, "data/sub/file.txt",
         "DATA/other.TXT", "Data/New.ini"},
        {"a folder of the exact spelling appears",
         [&] {
             // "Data" was renamed in the step before, so "data" is the one folder that can match
             // the three spellings. The first path now exists as written; the other two take the
             // folder from disk and keep their missing last names.
             fs::create_directories(root / "data/sub");
             t.write("data/sub/file.txt", "e");
         },
         "data/sub/file.txt", "data/other.TXT", "data/New.ini"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // The change gives the folder it touches a current time, so the dating has to come after
        // it and before the look-ups; done earlier, it would be undone.
        backdateAll();
        // Twice: the first finds and keeps, the second answers from what was kept.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(plat::ToNativePath(sub), (root / step.sub).string());
            EXPECT_EQ(plat::ToNativePath(other), (root / step.other).string());
            // The missing name follows the disk too: "New.ini" while nothing matches, "NEW.INI"
            // once that file appears, and "New.ini" again after the folder has moved away.
            EXPECT_EQ(plat::ToNativePath(fresh), (root / step.fresh).string());
        }
    }
}

TEST(Path, PathsThatExistComeOutAsWrittenWhateverTheirSeparators)
{
    TempFolder t;
    ASSERT_TRUE(plat::CreateDirectories(t.winPath() + "Data\\Sub\\"));
    ASSERT_TRUE(plat::CreateDirectories(t.winPath() + "数据\\"));
    const std::string w = t.winPath(); // ends in a backslash
    const std::string n = t.path().string();
    const std::string drive = "C:" + w;
    // Runs of separators count as one, also at the end, where a single slash remains: "Data//Sub"
    // with two backslashes after it gives "Data/Sub/". A bare drive or separator is the root, and
    // an empty path is the current folder.
    const struct {
        std::string win;
        std::string native; // empty: as the general split gives it
    } cases[] = {
        {w + "Data\\Sub", n + "/Data/Sub"},
        {w + "Data\\Sub\\", n + "/Data/Sub/"},
        {w + "Data//Sub\\\\", n + "/Data/Sub/"},
        {w + "\\Data/\\Sub", n + "/Data/Sub"},
        {drive + "Data", n + "/Data"},
        {"C:", "/"},
        {"c:\\", "/"},
        {"\\", "/"},
        {"//", "/"},
        {"", "."},
        {".", "."},
        {w + "数据", ""},
        {w + "数据\\", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win);
        const std::string native = plat::ToNativePath(c.win);
        // For the double-byte names the table gives no native text, so the result of
        // ExactNativePath stands in, and the existence check below shows that it names the real
        // folder.
        EXPECT_EQ(native, c.native.empty() ? plat::fsdetail::ExactNativePath(c.win) : c.native);
        EXPECT_TRUE(fs::exists(native));
        if (!c.win.empty()) {
            EXPECT_EQ(native, plat::fsdetail::ExactNativePath(c.win));
        }
    }
    // Spelt otherwise than on disk, or missing: found case-blind as before.
    EXPECT_EQ(plat::ToNativePath(w + "DATA\\sub\\"), n + "/Data/Sub/");
    EXPECT_EQ(plat::ToNativePath(w + "data\\New.txt"), n + "/Data/New.txt");
}

// The whole-file read takes the path as written in one pass where it can:
// every spelling of the same file reads the same bytes, the usual ones and
// those that need the general route (doubled separators, a drive, other
// letter case, double-byte names, a path past any short buffer).
TEST(Path, WholeFileReadsTakeEverySpellingOfAPath)
{
    TempFolder t;
    const std::string w = t.winPath(); // ends in a backslash
    // Three names of 200 characters and their separators make 603 characters, while each name
    // stays under the 255 bytes that common file systems allow.
    const std::string deep = std::string(200, 'd') + "\\" + std::string(200, 'e') + "\\" + std::string(200, 'f') + "\\";
    for (const std::string& folder : {w + "Data\\Sub\\", w + "数据\\", w + deep})
        ASSERT_TRUE(plat::CreateDirectories(folder));
    // The step of 7 runs through all 256 byte values within the 1000 bytes, starting 3, 10, 17.
    // Zeros and line ends are among them, so a read that stopped at a zero or changed line ends
    // would be noticed.
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    for (const std::string& file : {w + "Data\\Sub\\f.bin", w + "数据\\g.bin", w + deep + "h.bin"})
        ASSERT_TRUE(plat::WriteFileAtomic(file, bytes));
    const struct {
        std::string path;
        bool found;
    } cases[] = {
        {w + "Data\\Sub\\f.bin", true},
        {t.path().string() + "/Data/Sub/f.bin", true},
        {w + "Data/Sub\\f.bin", true},
        {w + "Data\\\\Sub//f.bin", true},
        {"C:" + w + "Data\\Sub\\f.bin", true},
        {w + "DATA\\sub\\F.BIN", true},
        {w + "数据\\g.bin", true},
        {w + deep + "h.bin", true},
        {w + "Data\\Sub\\missing.bin", false},
        {w + "Data\\Sub\\", false}, // a folder
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The buffer has room for ten bytes more than the file and is filled with 'x', so the
        // checks below can see both the end of the file being reached and a write past the bytes
        // read.
        std::string got(bytes.size() + 10, 'x');
        size_t n = 0;
        bool whole = false;
        // A missing file, a folder and an empty path must report failure; for these there is no
        // content to compare.
        ASSERT_EQ(plat::ReadFileStart(c.path, got.data(), got.size(), &n, &whole), c.found);
        if (!c.found)
            continue;
        EXPECT_TRUE(whole);
        ASSERT_EQ(n, bytes.size());
        EXPECT_EQ(got.substr(0, n), bytes);
        // The ten spare bytes must still hold their filling.
        EXPECT_EQ(got.substr(n), std::string(10, 'x'));
    }
}

// The native form of a path as its components give it, joined one by one:
// the first form of ExactNativePath, which its single pass over a path of
// ASCII must match.
namespace {
// Joins the parts one at a time. An absolute path with the parts a and b and a trailing separator
// grows from "/" to "/a", "/a/b" and last "/a/b/".
std::string NativeByComponents(const std::string& win)
{
    bool absolute = false, trailing = false;
    const std::vector<std::string> parts = plat::fsdetail::SplitComponents(win, absolute, trailing);
    std::string cur = absolute ? "/" : "";
    for (const std::string& name : parts) {
        // After the root the slash is already there; adding another would turn "/a" into "//a".
        if (!cur.empty() && cur.back() != '/')
            cur += '/';
        // Conversion comes after the split, because the split has to see GBK bytes to tell a
        // separator from a trail byte of the same value.
        cur += plat::fsdetail::GbkToUtf8(name);
    }
    // A relative path without any parts, such as the empty string, means the current folder, and
    // returning here keeps the trailing step from looking at the last character of an empty
    // string.
    if (cur.empty())
        return absolute ? "/" : ".";
    if (trailing && cur.back() != '/')
        cur += '/';
    return cur;
}
} // namespace

TEST(Path, AsciiPathsComeOutAsTheirComponentsJoined)
{
    // The odd entries probe the edges of the split: a drive without a root, a digit or a colon
    // where the drive letter would be, more than one colon, dot folders, and a server path with
    // two leading separators.
    const char* const cases[] = {
        "", ".", "..", "a", "a\\", "a\\b", "a/b/", "a//b\\\\c", "\\", "/", "//", "\\a", "/a/", "C:", "c:\\",
        "C:a", "C:a\\b\\", "z:/x//y", "1:x", "::", "C", "a:b:c", ".\\..\\x", "\\\\server\\share\\f.txt",
        "D:\\qor\\vipdoc\\sh\\lday\\sh600000.day", "name with blanks\\ and tabs\t", "tmp\\", "x\\.\\",
        "数据\\a", "a\\数据\\", // not ASCII: the general route, for both
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // Two ways of computing are compared, not fixed texts, so a change to SplitComponents or
        // GbkToUtf8 may alter both sides alike and pass here.
        EXPECT_EQ(plat::fsdetail::ExactNativePath(c), NativeByComponents(c));
    }
}

TEST(Path, GbkNamesAreUtf8OnDiskAndComeBackAsGbk)
{
    TempFolder t;
    const std::string folder = t.winPath() + "数据\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str()));
    // 0x81 0x5C is one double-byte character whose trail byte is '\'.
    const std::string names[] = {"中文.txt", std::string("\x81\x5C") + ".txt"};
    for (const std::string& n : names) {
        plat::File f;
        ASSERT_TRUE(f.Open(folder + n, plat::File::modeCreate | plat::File::modeWrite));
    }
    // The names on disk are written as UTF-8 bytes, because the plain literals in this test are
    // passed on as GBK.
    EXPECT_TRUE(fs::exists(t.path() / "\xe6\x95\xb0\xe6\x8d\xae" / "\xe4\xb8\xad\xe6\x96\x87.txt"));
    std::set<std::string> found;
    plat::FileFinder finder;
    // FindFile reports whether there is a match, and FindNextFile moves to it and reports whether
    // another follows. With two files the answers are true, true, false, so the last name is read
    // after "more" has turned false.
    bool more = finder.FindFile(folder + "*.txt");
    while (more) {
        more = finder.FindNextFile();
        found.insert(finder.GetFileName());
        EXPECT_EQ(finder.GetFilePath(), folder + finder.GetFileName());
    }
    EXPECT_EQ(found, std::set<std::string>(std::begin(names), std::end(names)));
    // The way to the native form and back must give the same GBK bytes, also for the name whose
    // trail byte equals a backslash.
    for (const std::string& n : names)
        EXPECT_EQ(plat::ToWinPath(plat::ToNativePath(folder + n)), folder + n);
    EXPECT_EQ(fs::directory_iterator(t.path() / "\xe6\x95\xb0\xe6\x8d\xae") == fs::directory_iterator(), false);
    // Exactly two entries: the backslash byte did not split its name into a folder and a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path() / "\xe6\x95\xb0\xe6\x8d\xae"), fs::directory_iterator()), 2);
}

TEST(FileFinder, WildcardsMatchCaseBlind)
{
    TempFolder t;
    for (const char* n : {"sz000001.day", "SZ000002.DAY", "sh600000.day", "readme.txt", "a.b.c", "noext"})
        t.write(n, "12345");
    // One folder among the files: patterns match folders too, and IsDirectory has to tell them
    // apart.
    fs::create_directories(t.path() / "blocknew");
    // "*.*" also takes names without a dot, as on Windows, so "noext" and the folder are in its
    // list. A question mark stands for exactly one character, which is why "noext?" finds nothing.
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"*.day", {"sz000001.day", "SZ000002.DAY", "sh600000.day"}},
        {"SZ*.day", {"sz000001.day", "SZ000002.DAY"}},
        {"sz00000?.day", {"sz000001.day", "SZ000002.DAY"}},
        {"readme.???", {"readme.txt"}},
        {"*.c", {"a.b.c"}},
        {"*.*", {"sz000001.day", "SZ000002.DAY", "sh600000.day", "readme.txt", "a.b.c", "noext", "blocknew"}},
        {"*", {"sz000001.day", "SZ000002.DAY", "sh600000.day", "readme.txt", "a.b.c", "noext", "blocknew"}},
        {"BLOCK*", {"blocknew"}},
        {"x*", {}},
        {"noext?", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        plat::FileFinder f;
        std::set<std::string> got;
        bool more = f.FindFile(t.winPath() + c.pattern);
        // Without a match FindFile must say so at once, since the loop reads a name as soon as it
        // is entered.
        EXPECT_EQ(more, !c.names.empty());
        while (more) {
            more = f.FindNextFile();
            got.insert(f.GetFileName());
            EXPECT_EQ(f.IsDirectory(), f.GetFileName() == "blocknew");
            if (!f.IsDirectory()) {
                EXPECT_EQ(f.GetLength(), 5);
            }
        }
        EXPECT_EQ(got, c.names);
    }
    plat::FileFinder missing;
    // A search in a folder that does not exist finds nothing, just like a pattern without matches.
    EXPECT_FALSE(missing.FindFile(t.winPath() + "nowhere\\*.*"));
    EXPECT_TRUE(plat::MatchWildcard("*中*", "大中华"));
    // A question mark takes a whole double-byte character: the name has two characters in four
    // bytes, so one mark is too few and two are enough.
    EXPECT_FALSE(plat::MatchWildcard("?", "中文"));
    EXPECT_TRUE(plat::MatchWildcard("??", "中文"));
}

TEST(Path, NamesFromOutsideAreChecked)
{
    // A plain name is a single component without a folder. A relative path may have folders but
    // must stay below its start: "pad\..\..\x" goes one down and two up and is refused, while dots
    // inside a name, as in "a..b", are ordinary characters.
    struct Case {
        const char* name;
        bool plain;
        bool safeRelative;
    } cases[] = {
        {"user.ini", true, true},
        {"中文.blk", true, true},
        {"blocknew\\zxg.blk", false, true},
        {"a/b.txt", false, true},
        {"..", false, false},
        {".", false, true},
        {"..\\connect.cfg", false, false},
        {"pad\\..\\..\\x", false, false},
        {"\\etc\\passwd", false, false},
        {"/etc/passwd", false, false},
        {"C:\\x.ini", false, false},
        {"C:x.ini", false, false},
        {"", false, false},
        {"a..b", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::IsPlainFileName(c.name), c.plain);
        EXPECT_EQ(plat::IsSafeRelativePath(c.name), c.safeRelative);
    }
    // A trail byte equal to '\' is part of a character, not a separator.
    EXPECT_TRUE(plat::IsPlainFileName(std::string("\x81\x5C") + ".txt"));
}

TEST(FileOps, FoldersFilesMovesAndCopies)
{
    TempFolder t;
    const std::string d = t.winPath() + "Work\\";
    EXPECT_TRUE(CreateDirectoryA(d.c_str()));
    // Differs from "Work" in letter case alone and so counts as already there. The error is read
    // straight after, before another call can replace it.
    EXPECT_FALSE(CreateDirectoryA((t.winPath() + "work").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // CreateDirectoryA makes one level and fails when the parent is missing; CreateDirectories
    // below makes the whole chain.
    EXPECT_FALSE(CreateDirectoryA((t.winPath() + "no\\such").c_str()));
    EXPECT_EQ(GetFileAttributesA(d.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(plat::CreateDirectories(t.winPath() + "a\\b\\c\\"));
    EXPECT_TRUE(plat::IsDirectory(t.winPath() + "A\\B\\C"));

    ASSERT_TRUE(plat::WriteFileAtomic(d + "one.dat", std::string("first")));
    ASSERT_TRUE(plat::WriteFileAtomic(d + "two.dat", std::string("second")));
    EXPECT_EQ(GetFileAttributesA((d + "ONE.DAT").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(plat::GetFileSize(d + "one.dat"), 5);
    EXPECT_GT(plat::GetFileTime(d + "one.dat"), 0);
    // A fixed time far in the past cannot be mistaken for the time of the copy, so the check on
    // "three.dat" further down proves that copying carries the time over.
    EXPECT_TRUE(plat::SetFileTime(d + "one.dat", 1000000000));
    EXPECT_EQ(plat::GetFileTime(d + "one.dat"), 1000000000);

    // TRUE means fail if the target exists, so "two.dat" must keep its content; the same flag lets
    // the copy to a new name through.
    EXPECT_FALSE(CopyFileA((d + "one.dat").c_str(), (d + "two.dat").c_str(), TRUE));
    EXPECT_EQ(t.read("Work/two.dat"), "second");
    EXPECT_TRUE(CopyFileA((d + "one.dat").c_str(), (d + "three.dat").c_str(), TRUE));
    EXPECT_EQ(t.read("Work/three.dat"), "first");
    EXPECT_EQ(plat::GetFileTime(d + "three.dat"), 1000000000);

    // Without MOVEFILE_REPLACE_EXISTING a move must leave an existing target alone; with it the
    // target takes the new content and the source name disappears.
    EXPECT_FALSE(MoveFileExA((d + "three.dat").c_str(), (d + "two.dat").c_str(), 0));
    EXPECT_EQ(t.read("Work/two.dat"), "second");
    EXPECT_TRUE(MoveFileExA((d + "three.dat").c_str(), (d + "two.dat").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(t.read("Work/two.dat"), "first");
    EXPECT_FALSE(t.exists("Work/three.dat"));
    EXPECT_TRUE(MoveFileExA((d + "two.dat").c_str(), (d + "four.dat").c_str(), 0));

    // "one.dat" and "four.dat" are still inside, and a folder that is not empty must not be
    // removed. After both are deleted the same call succeeds.
    EXPECT_FALSE(RemoveDirectoryA(d.c_str()));
    EXPECT_TRUE(DeleteFileA((d + "one.dat").c_str()));
    EXPECT_TRUE(DeleteFileA((d + "FOUR.dat").c_str()));
    EXPECT_FALSE(DeleteFileA((d + "one.dat").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryA(d.c_str()));
    EXPECT_FALSE(plat::FileExists(d));
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
}

TEST(FileOps, CreateDirectoriesMakesWhatIsMissingAndTakesWhatIsThere)
{
    const struct {
        const char* name;
        std::vector<std::string> before; // folders made first, native names
        std::string asked;               // below the temporary folder
        bool made;
        std::vector<std::string> after; // every folder then, native names
    } cases[] = {
        {"all there", {"Data", "Data/Sub"}, "Data\\Sub\\", true, {"Data", "Data/Sub"}},
        {"there in other letter case", {"Data", "Data/Sub"}, "DATA\\sub", true, {"Data", "Data/Sub"}},
        {"the last missing", {"Data"}, "data\\New\\", true, {"Data", "Data/New"}},
        {"all missing", {}, "a\\b\\c\\", true, {"a", "a/b", "a/b/c"}},
        {"a file in the way", {}, "file.dat\\sub\\", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so what one case makes cannot satisfy the next.
        TempFolder t;
        t.write("file.dat", "x");
        // create_directory makes a single level, so the list has to name parents before their
        // children.
        for (const std::string& f : c.before)
            fs::create_directory(t.path() / f);
        EXPECT_EQ(plat::CreateDirectories(t.winPath() + c.asked), c.made);
        std::vector<std::string> folders;
        for (const auto& e : fs::recursive_directory_iterator(t.path()))
            if (e.is_directory())
                folders.push_back(fs::relative(e.path(), t.path()).string());
        // The iterator gives entries in no fixed order; sorting makes them comparable, and the
        // expected lists must therefore be in sorted order themselves.
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.after);
    }
    EXPECT_FALSE(plat::CreateDirectories(""));
}

TEST(File, ModesSeekAndLength)
{
    TempFolder t;
    const std::string p = t.winPath() + "rec.dat";
    plat::File f;
    // Reading does not create a file. The object then stays closed, and its calls must answer with
    // 0, false or -1.
    EXPECT_FALSE(f.Open(p, plat::File::modeRead));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(nullptr, 4), 0u);
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_EQ(f.GetLength(), -1);

    ASSERT_TRUE(f.Open(p, plat::File::modeCreate | plat::File::modeReadWrite));
    EXPECT_TRUE(f.Write("0123456789", 10));
    EXPECT_EQ(f.GetLength(), 10);
    // Three back from the end of ten bytes is position 7. Eight bytes are asked for there, three
    // are left, and the next read gives 0 for the end of the file.
    EXPECT_EQ(f.Seek(-3, plat::File::end), 7);
    char b[8] = {};
    EXPECT_EQ(f.Read(b, 8), 3u);
    EXPECT_STREQ(b, "789");
    EXPECT_EQ(f.Read(b, 8), 0u);
    EXPECT_EQ(f.Seek(-1, plat::File::begin), -1);
    // Cuts the ten digits to "0123", the content the next open has to preserve.
    EXPECT_TRUE(f.SetLength(4));
    EXPECT_EQ(f.SeekToEnd(), 4);
    f.Close();

    // modeNoTruncate keeps the bytes; modeCreate alone empties the file.
    ASSERT_TRUE(f.Open(p, plat::File::modeCreate | plat::File::modeNoTruncate | plat::File::modeWrite));
    EXPECT_EQ(f.GetLength(), 4);
    // Moves behind the four kept bytes, so that "AB" is added and the file reads "0123AB".
    f.SeekToEnd();
    EXPECT_TRUE(f.Write("AB", 2));
    f.Close();
    EXPECT_EQ(t.read("rec.dat"), "0123AB");
    ASSERT_TRUE(f.Open(p, plat::File::modeCreate | plat::File::modeWrite));
    EXPECT_EQ(f.GetLength(), 0);
    f.Close();
    EXPECT_FALSE(f.Open(t.winPath(), plat::File::modeRead)); // a folder is not a file
}

TEST(File, AtomicWriteLeavesOnlyTheNewContent)
{
    TempFolder t;
    const std::string p = t.winPath() + "Connect.cfg";
    // The old content is far longer than the new, so anything left of it after the write would
    // show.
    t.write("Connect.cfg", std::string(100000, 'o'));
    // The target is spelt in lower case and must replace "Connect.cfg" under its existing name.
    // One entry in the folder afterwards means neither a second spelling nor a working file was
    // left behind.
    ASSERT_TRUE(plat::WriteFileAtomic(t.winPath() + "connect.cfg", std::string("[HQHOST]\r\n")));
    EXPECT_EQ(t.read("Connect.cfg"), "[HQHOST]\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
    std::string back;
    EXPECT_TRUE(plat::ReadWholeFile(p, back));
    EXPECT_EQ(back, "[HQHOST]\r\n");
    // The last argument limits the size: the file has ten bytes and four are allowed, so the read
    // fails and does not hand back a part.
    EXPECT_FALSE(plat::ReadWholeFile(p, back, 4));
    // The write does not make a missing folder.
    EXPECT_FALSE(plat::WriteFileAtomic(t.winPath() + "missing\\x.cfg", std::string("x")));
}
