/*
 * Exercises the updater end to end against throwaway folders: lists or zip packages are served,
 * staged in a temp folder, installed over a program folder and then checked on disk. In the
 * install tests ParseUpdateInfo fills fx.state from the list text, DownloadUpdateFiles works on
 * that same state, and the outcome is read back from its text fields and the files. Other tests
 * drive the unzip, listing and deletion helpers or the recovery function directly. The last group
 * cuts an install off after its third file and requires the folder to return to its first
 * snapshot, either in the same run or through the journal.
 */
#include "tests/tools/update/TestZip.h"
#include "tests/tools/update/UpdateTestSupport.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateInstall.h"
#include "tools/update/UpdateList.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using updtest::ListFile;
using updtest::Snapshot;

// Follows links, and keeps the set-id and sticky bits so that tests can see them gone. A missing
// file gives 0, which no expectation here uses, so it shows up as a mismatch.
unsigned ModeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Repeatable bytes with NULs, line ends and high values among them, for contents that must survive
// unchanged. The seed shifts the start: seed 1 begins with 7 and seed 2 with 14, so two seeds
// differ from the first byte. Without the i >> 3 term the pattern would repeat after 256 bytes,
// and a block written at the wrong offset could go unseen.
std::string Binary(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 131 + seed * 7) ^ (i >> 3));
    return s;
}

TEST(UpdateInstall, ReplacesWithByteExactBackupsAndKeepsModes)
{
    updtest::UpdateFixture fx;
    // oldB holds a NUL, so its length of 11 is given by hand; built from the bare literal it would
    // end after "k=".
    const std::string oldA = Binary(5000, 1), oldB = std::string("[x]\r\nk=\0v\r\n", 11);
    fx.program.write("a.dll", oldA);
    fx.program.write("sub/b.ini", oldB);
    ::chmod((fx.program.path() / "a.dll").c_str(), 0751);
    const std::string list = fx.ServeList("6", {{"a.dll", Binary(7000, 2)}, {"sub\\b.ini", "new b"}, {"new\\c.txt", "c"}},
                                          "notes\r\n");
    ASSERT_EQ(ParseUpdateInfo(fx.state, list), 1);
    ASSERT_EQ(fx.state.queue.size(), 3u);
    // A return of 1 only means that the run came to its end: the tests of failed installs get 1 as
    // well, and a cancelled run gives 0. Success has to be read from statusText and result.
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    EXPECT_EQ(fx.state.statusText, "更新文件成功!");
    EXPECT_EQ(fx.state.detailText, "notes\r\n");
    EXPECT_EQ(fx.state.result.load(), 1);

    EXPECT_EQ(fx.program.read("a.dll"), Binary(7000, 2));
    EXPECT_EQ(fx.program.read("sub/b.ini"), "new b");
    EXPECT_EQ(fx.program.read("new/c.txt"), "c");
    // The new bytes arrive under the mode that the old file had. 0751 is unusual enough not to
    // come from a default creation mode.
    EXPECT_EQ(ModeOf(fx.program.path() / "a.dll"), 0751u);
    // backupFolder is a full Windows-style path that starts with the program folder, so cutting
    // off that prefix leaves the part below it.
    const std::string bak = fx.state.backupFolder.substr(fx.program.winPath().size());
    // Only the length is compared, 22 characters, so the ten digits in the folder name are free to
    // differ between runs.
    ASSERT_EQ(bak.size(), std::string("Update\\2024051709_bak\\").size());
    std::string bakRel = bak;
    // The fixture reads by real disk paths, which need forward slashes.
    for (char& c : bakRel)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(fx.program.read(bakRel + "a.dll"), oldA);
    EXPECT_EQ(fx.program.read(bakRel + "sub/b.ini"), oldB);
    EXPECT_FALSE(fx.program.exists(bakRel + "new/c.txt")); // nothing to keep of a new file
    EXPECT_FALSE(fx.program.exists("Update/install.journal"));
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "a.dll")); // staged copies go
}

TEST(UpdateInstall, ListNamesWithSlashesInstallAsWithBackslashes)
{
    updtest::UpdateFixture fx;
    fx.program.write("sub/b.ini", "old b");
    // Covers a slash in an existing path, in folders still to be made and mixed with a backslash
    // in one name. The last entry also shows that a listed ".qor" ending is dropped on install:
    // f.txt.qor becomes f.txt.
    const std::string list = fx.ServeList(
        "6", {{"sub/b.ini", "new b"}, {"new/deeper/c.txt", "c"}, {"mix\\d/e.txt", "e"}, {"f.txt.qor", "f"}});
    ASSERT_EQ(ParseUpdateInfo(fx.state, list), 1);
    ASSERT_EQ(fx.state.queue.size(), 4u);
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    EXPECT_EQ(fx.state.statusText, "更新文件成功!") << fx.state.detailText;
    EXPECT_EQ(fx.program.read("sub/b.ini"), "new b");
    EXPECT_EQ(fx.program.read("new/deeper/c.txt"), "c");
    EXPECT_EQ(fx.program.read("mix/d/e.txt"), "e");
    EXPECT_EQ(fx.program.read("f.txt"), "f");
    std::string bak = fx.state.backupFolder.substr(fx.program.winPath().size());
    std::replace(bak.begin(), bak.end(), '\\', '/');
    EXPECT_EQ(fx.program.read(bak + "sub/b.ini"), "old b");
    EXPECT_FALSE(fx.program.exists("Update/install.journal"));
}

TEST(UpdateInstall, TheUpdatersOwnFilesCannotBeListed)
{
    // Each name with whether the updater must keep it for itself. The match ignores case, covers
    // names that only begin with install.journal.new-, and looks past a ".qor" ending. The false
    // rows mark its limits: a folder called Updates, or an install.journal outside Update, is an
    // ordinary file.
    const struct {
        const char* name;
        bool own;
    } names[] = {
        {"Update\\install.journal", true},
        {"update/INSTALL.JOURNAL", true},
        {"Update\\install.journal.qor", true},
        {"Update\\install.journal.new-a1B2c3", true},
        {"Update\\2024051709_bak\\a.dll", true},
        {"UPDATE/x_BAK/sub/b.ini", true},
        {"a.dll.~kvm", true},
        {"sub\\b.ini.~KVM.qor", true},
        {"Update\\readme.txt", false},
        {"Updates\\2024051709_bak\\a.dll", false},
        {"sub\\install.journal", false},
        {"a.dll", false},
    };
    updtest::UpdateFixture fx;
    std::vector<ListFile> files;
    for (const auto& n : names)
        files.push_back({n.name, std::string("new ") + n.name});
    // Reserved names do not make the list fail. They are left out of the queue and the rest is
    // still accepted, which is why this expects 1.
    ASSERT_EQ(ParseUpdateInfo(fx.state, fx.ServeList("6", files)), 1);
    std::set<std::string> queued;
    for (const UpdateItem& item : fx.state.queue)
        queued.insert(item.relativePath);
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(queued.count(n.name), n.own ? 0u : 1u);
        std::string installed = n.name;
        // IsUpdaterOwnFile is asked about the name as it would be installed, so ".qor" comes off
        // first: sub\b.ini.~KVM.qor is tested as sub\b.ini.~KVM. The size check keeps the
        // subtraction from wrapping below zero on a short name.
        if (installed.size() > 4 && installed.compare(installed.size() - 4, 4, ".qor") == 0)
            installed.resize(installed.size() - 4);
        EXPECT_EQ(IsUpdaterOwnFile(installed), n.own);
    }
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    EXPECT_EQ(fx.state.statusText, "更新文件成功!") << fx.state.detailText;
    EXPECT_EQ(fx.program.read("Update/readme.txt"), "new Update\\readme.txt");
    EXPECT_FALSE(fx.program.exists("Update/install.journal"));
    EXPECT_FALSE(fx.program.exists("a.dll.~kvm"));
}

// A file of the user's where the list needs a folder: the install must not
// start, and a journal that names a target below such a file must still
// come to an end instead of rolling back at every start.
TEST(UpdateInstall, AFileWhereAFolderMustGo)
{
    updtest::UpdateFixture fx;
    fx.program.write("sub", "the user's file");
    fx.program.write("b.txt", "old b");
    ASSERT_EQ(ParseUpdateInfo(fx.state, fx.ServeList("6", {{"b.txt", "new b"}, {"sub\\a.txt", "new a"}})), 1);
    // b.txt stands first in the list and could be replaced without trouble. An equal snapshot
    // afterwards shows that the trouble with sub\a.txt did not leave the new b.txt behind.
    const auto before = Snapshot(fx.program.path());
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    EXPECT_EQ(fx.state.statusText, "更新未完成!");
    EXPECT_EQ(fx.state.detailText, "文件更新失败:sub\\a.txt");
    EXPECT_EQ(Snapshot(fx.program.path()), before);
    EXPECT_FALSE(fx.program.exists("Update/install.journal"));

    // Journals an interrupted run could have left.
    auto file = [](bool existed, const std::string& name) {
        // Builds one file record: whether the target existed before the install, its mode, then
        // the name with its byte count in front. A new sub\a.txt becomes "F 0 644 9:sub\a.txt".
        // The count must match the name exactly, so it is computed here.
        return std::string("F ") + (existed ? "1" : "0") + " 644 " + std::to_string(name.size()) + ":" + name + "\n";
    };
    // entries are the records that follow the journal's header, and restoredB tells whether they
    // name b.txt, the only file here with a backup to come back from.
    const struct {
        const char* name;
        std::string entries;
        bool restoredB;
    } journals[] = {
        {"a new file below what is a file now", file(false, "sub\\a.txt") + "D 4:sub\\\n", false},
        {"a replaced file whose backup is gone", file(true, "gone\\x.txt"), false},
        {"both, and one that can be restored",
         file(true, "b.txt") + file(false, "sub\\a.txt") + file(true, "gone\\x.txt"), true},
    };
    const std::string bak = "Update\\2024051709_bak\\";
    // Only b.txt gets a backup. Records that name gone\x.txt therefore claim a replaced file for
    // which nothing can be put back.
    fx.program.write("Update/2024051709_bak/b.txt", "old b");
    for (const auto& j : journals) {
        SCOPED_TRACE(j.name);
        // Put back to the new content before each journal, so that "old b" can only come from this
        // round's rollback, and "new b" shows that a file not named in the journal was left alone.
        fx.program.write("b.txt", "new b");
        fx.program.write("Update/install.journal", "QORUPDATEJOURNAL 1\nB " + std::to_string(bak.size()) + ":" + bak
                                                       + "\n" + j.entries);
        // True is expected even where a record could not be undone. The journal must go in those
        // cases too, otherwise each later start would try the same rollback again.
        EXPECT_TRUE(RecoverInterruptedInstall(fx.program.winPath()));
        EXPECT_FALSE(fx.program.exists("Update/install.journal"));
        EXPECT_EQ(fx.program.read("sub"), "the user's file");
        EXPECT_EQ(fx.program.read("b.txt"), j.restoredB ? "old b" : "new b");
        EXPECT_FALSE(fx.program.exists("gone")); // nothing made for what cannot come back
    }
}

TEST(UpdateInstall, OverallProgressFollowsTheListedSizes)
{
    updtest::UpdateFixture fx;
    updtest::ReportWindow window;
    // Must be set before the download starts, as the reports go to this window.
    fx.state.dialog = window.GetSafeHwnd();
    const std::string list = fx.ServeList("6", {{"a", std::string(100, 'a')}, {"b", std::string(200, 'b')},
                                                {"c", std::string(700, 'c')}});
    ASSERT_EQ(ParseUpdateInfo(fx.state, list), 1);
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    // Progress is weighted by bytes and adds up: of 1000 listed bytes, 100 are done after a, 300
    // after b and 1000 after c. Counting files instead would give 33, 66 and 100.
    EXPECT_EQ(window.Progress(), (std::vector<long long>{10, 30, 100}));
    // The count in the status line, then the finish buttons.
    bool statusLine = false, buttons = false;
    // Other reports arrive as well, so the loop only asks that each of the two marks turns up at
    // least once, in whatever order.
    for (const updtest::Report& r : window.reports) {
        statusLine |= r.message == WM_UPDATE_MARK && r.wParam == 0 && r.lParam == -2;
        buttons |= r.message == WM_UPDATE_MARK && r.wParam == 1 && r.lParam == -3;
    }
    EXPECT_TRUE(statusLine);
    EXPECT_TRUE(buttons);
}

TEST(UpdateInstall, MissingOrUnacceptedFilesInstallNothing)
{
    for (const bool wrongDigest : {false, true}) {
        SCOPED_TRACE(wrongDigest ? "wrong digest" : "not staged");
        updtest::UpdateFixture fx;
        fx.program.write("a", "old a");
        fx.program.write("b", "old b");
        const std::string list = fx.ServeList("6", {{"a", "new a"}, {"b", "new b"}, {"c", "new c"}});
        // The served file is changed or removed after ServeList has run, so the list still
        // describes "new c" and the fault lies with the file alone.
        if (wrongDigest)
            fx.server.write("files/c", "tampered");
        else
            fs::remove(fx.server.path() / "files" / "c");
        const auto before = Snapshot(fx.program.path());
        ASSERT_EQ(ParseUpdateInfo(fx.state, list), 1);
        ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
        EXPECT_EQ(fx.state.statusText, "更新未完成!");
        // Two of three files arrived. That is not enough to begin: the install is all or nothing,
        // and not even the Update folder for backups is made.
        EXPECT_EQ(fx.state.detailText, "文件更新:2/3");
        EXPECT_EQ(fx.state.result.load(), 0);
        EXPECT_EQ(Snapshot(fx.program.path()), before);
        EXPECT_FALSE(fx.program.exists("Update"));
        // The two that arrived stay staged until the run's end.
        EXPECT_TRUE(fs::exists(fx.temp.path() / "qorupdate" / "a"));
        EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "c"));
    }
}

TEST(UpdateInstall, ACancelStopsAtTheNextWait)
{
    updtest::UpdateFixture fx;
    const std::string list = fx.ServeList("6", {{"a", "new a"}});
    ASSERT_EQ(ParseUpdateInfo(fx.state, list), 1);
    // The file is served correctly, so nothing but this flag can stop the run. The 0 returned sets
    // a cancel apart from a failed update, which returns 1.
    fx.state.cancelRequested = 1;
    EXPECT_EQ(DownloadUpdateFiles(fx.state), 0);
    EXPECT_FALSE(fx.program.exists("a"));
}

// Python's zipfile makes and extracts the reference package.
bool Python(const std::string& script)
{
    // The script goes to the shell inside single quotes, so neither it nor a path put into it may
    // contain one; that is why its Python strings use double quotes. A missing interpreter also
    // gives a nonzero status and so false.
    const std::string cmd = "python3 -c '" + script + "'";
    return std::system(cmd.c_str()) == 0;
}

TEST(UpdateInstall, APackageInstallsWhatZipfileExtractsWithMaskedModes)
{
    updtest::UpdateFixture fx;
    fx.program.write("b.ini", "old b");
    fx.program.write("keep.txt", "untouched");
    const fs::path zip = fx.server.path() / "pkg.zip";
    const fs::path ref = fx.server.path() / "ref";
    // A zip entry made on Unix (create_system 3) keeps its file mode in the upper 16 bits of
    // external_attr, hence the shift. Doubled backslashes leave the escapes for Python to read.
    // The same library then extracts the package into ref, which gives the expected contents
    // independently of the code under test.
    ASSERT_TRUE(Python("import zipfile\n"
                       "z = zipfile.ZipFile(\"" + zip.string() + "\", \"w\", zipfile.ZIP_DEFLATED)\n"
                       "def add(n, data, mode):\n"
                       "    i = zipfile.ZipInfo(n, (2024, 5, 17, 12, 30, 0)); i.external_attr = mode << 16; i.create_system = 3\n"
                       "    i.compress_type = zipfile.ZIP_DEFLATED; z.writestr(i, data)\n"
                       "add(\"bin/a.dll\", b\"\\x00\\x01dll\" * 5000, 0o104755)\n"
                       "add(\"b.ini\", b\"[s]\\r\\nk=v\\r\\n\", 0o100666)\n"
                       "z.close()\n"
                       "zipfile.ZipFile(\"" + zip.string() + "\").extractall(\"" + ref.string() + "\")\n"));
    fx.state.parts[0] = "file://" + fx.server.path().string() + "/pkg.txt";
    // This list names no files, and the run then fetches pkg.zip from beside the address set above
    // and installs what it holds.
    ASSERT_EQ(ParseUpdateInfo(fx.state, "6\n0\n"), 1);
    updtest::ReportWindow window;
    fx.state.dialog = window.GetSafeHwnd();
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    EXPECT_EQ(fx.state.statusText, "更新文件成功!");
    // The package counts as a single item however many files it holds, so there is one step,
    // straight to 100.
    EXPECT_EQ(window.Progress(), std::vector<long long>{100});

    auto installed = Snapshot(fx.program.path());
    auto reference = Snapshot(ref);
    installed.erase("keep.txt");
    // Equal sizes together with the loop below rule out extra files as well as missing ones. For
    // the counts to agree Snapshot must not report the Update folder, where the backup of b.ini
    // lies.
    ASSERT_EQ(installed.size(), reference.size());
    for (const auto& [name, content] : reference) {
        // Checked before the lookup because operator[] would add an empty entry for a missing
        // name. Only contents are compared with the reference; the modes are meant to differ and
        // are checked below.
        ASSERT_TRUE(installed.count(name)) << name;
        EXPECT_EQ(installed[name].first, content.first) << name;
    }
    EXPECT_EQ(ModeOf(fx.program.path() / "bin" / "a.dll"), 0755u); // no set-id
    EXPECT_EQ(ModeOf(fx.program.path() / "b.ini"), 0644u);         // no group or other write
    EXPECT_EQ(fx.program.read("keep.txt"), "untouched");
    std::string bak = fx.state.backupFolder.substr(fx.program.winPath().size());
    for (char& c : bak)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(fx.program.read(bak + "b.ini"), "old b");
    EXPECT_FALSE(fx.program.exists(bak + "bin/a.dll"));
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "unzip"));
}

// One damaged or unwelcome archive and what UnzipArchive must make of it: result is 1 when the
// unpack succeeds, with unwanted entries merely skipped, and 0 when it must fail. The files field
// is compared only for a result of 1.
struct BadZipCase {
    const char* name;
    std::vector<ziptest::Entry> entries;
    size_t cut; // bytes cut off the end
    int result;
    std::vector<std::string> files; // what lies below the destination afterwards
};

TEST(UpdateInstall, HostileAndDamagedPackages)
{
    // 256 letters and ".txt" make exactly 260 characters, the shortest length that has to be
    // skipped.
    const std::string longName = std::string(256, 'n') + ".txt";
    std::vector<ziptest::Entry> bomb;
    // The entries are empty but each claims 0xFFFFFFF0 bytes, which is just under the value that
    // ZIP64 reserves as a marker. Together they announce almost 480 GiB, so the refusal has to
    // come from the declared sizes rather than from data written.
    for (int i = 0; i < 120; ++i) {
        bomb.push_back(testzip::E("z" + std::to_string(i), "", 0100644, false));
        bomb.back().uncompressedSize = 0xFFFFFFF0u;
    }
    using testzip::E;
    // The modes carry the file type in their upper digits: 0120777 is a symbolic link, 0010644 a
    // FIFO and 0104755 a regular file with set-user-id. The cut of 60000 bytes takes the zip
    // directory at the end and more than half of the data. In the last two cases a file would need
    // the place of a folder whose name differs only in case.
    const BadZipCase cases[] = {
        {"traversal and absolute names skipped",
         {E("../up.txt", "x"), E("/abs.txt", "x"), E("C:drive.txt", "x"), E("a/../../b.txt", "x"), E("ok.txt", "ok")},
         0, 1, {"ok.txt"}},
        {"links and devices skipped, set-id masked",
         {E("link", "/etc/passwd", 0120777), E("fifo", "", 0010644), E("suid", "s", 0104755)}, 0, 1, {"suid"}},
        {"names of 260 characters skipped", {E(longName, "x"), E("short.txt", "s")}, 0, 1, {"short.txt"}},
        {"bad crc fails", {E("a.txt", "aaaa"), E("b.txt", std::string(1000, 'b'), 0100644, true, true)}, 0, 0, {"a.txt"}},
        {"cut off fails", {E("a.txt", Binary(100000, 3), 0100644, false)}, 60000, 0, {}},
        {"larger than the disk fails before writing", bomb, 0, 0, {}},
        {"a file named as a folder made before but for case fails",
         {E("x/y/f.txt", "f"), E("X", "x")}, 0, 0, {}},
        {"a file named as a folder entry made before but for case fails",
         {E("a.txt", "a"), E("Sub/", ""), E("sub", "s")}, 0, 0, {}},
    };
    for (const BadZipCase& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::TempFolder f;
        std::string bytes = testzip::Build(c.entries);
        // The sizes are unsigned, so an archive must stay larger than its cut; otherwise the
        // subtraction wraps to a huge length.
        bytes.resize(bytes.size() - c.cut);
        f.write("p.zip", bytes);
        EXPECT_EQ(CFileUtil::UnzipArchive(f.winPath() + "p.zip", f.winPath() + "out\\"), c.result);
        std::vector<std::string> files;
        CFileUtil::ListFiles(f.winPath() + "out", files, false);
        if (c.result == 1) {
            // Compared in the order ListFiles returns them, without sorting. The successful cases
            // leave one file each, so order plays no part yet.
            EXPECT_EQ(files, c.files);
        }
        // "../up.txt" taken literally from out would land here, one level above the destination.
        EXPECT_FALSE(fs::exists(f.path() / "up.txt"));
        // The mode check is picked by the words "set-id" in the case's name, so renaming that case
        // would silently switch it off.
        if (std::string(c.name).find("set-id") != std::string::npos) {
            EXPECT_EQ(ModeOf(f.path() / "out" / "suid"), 0755u);
        }
    }
}

// Whole seconds, following links. A missing file gives -1, so two missing files would compare as
// equal; check that the files exist before relying on equality.
time_t MtimeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : time_t(-1);
}

TEST(UpdateInstall, UnpackLandsOnExistingNamesCaseBlind)
{
    qortest::TempFolder f;
    f.write("out/Data/Old.TXT", "old");
    f.write("out/top.INI", "x");
    f.write("out/Data/ro.txt", "r");
    // Starts as 0600, so the 0444 expected at the end can only come from the archive entry, even
    // though the file was already there.
    fs::permissions(f.path() / "out" / "Data" / "ro.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(f.path() / "elsewhere");
    f.write("elsewhere/target.txt", "t");
    fs::create_symlink(f.path() / "elsewhere" / "target.txt", f.path() / "out" / "Data" / "link.txt");
    using testzip::E;
    const std::string gbkFolder = "\xCA\xFD\xBE\xDD", gbkFile = "\xCE\xC4\xBC\xFE.txt"; // two GBK names
    // The entry names differ in case from what is on disk. Existing spellings win, and a name new
    // to the folder keeps the spelling of its first entry: DATA/New.bin creates Data/New.bin, then
    // data/NEW.BIN overwrites it, leaving the first name with the second content.
    f.write("p.zip", testzip::Build({
                         E("data/old.txt", "new old"),
                         E("TOP.ini", "new top", 0100600),
                         E("DATA/New.bin", "first"),
                         E("data/NEW.BIN", "second"),
                         E("Data/RO.TXT", "read only", 0100444),
                         E("data/link.txt", "through"),
                         E(gbkFolder + "/" + gbkFile, "gbk"),
                     }));
    ASSERT_EQ(CFileUtil::UnzipArchive(f.winPath() + "p.zip", f.winPath() + "out\\"), 1);

    std::vector<std::string> files;
    CFileUtil::ListFiles(f.winPath() + "out", files, false);
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {"Data\\New.bin", "Data\\Old.TXT", "Data\\ro.txt", "top.INI",
                                         gbkFolder + "\\" + gbkFile}; // links are not listed
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(f.read("out/Data/Old.TXT"), "new old");
    EXPECT_EQ(f.read("out/top.INI"), "new top");
    EXPECT_EQ(f.read("out/Data/New.bin"), "second");
    EXPECT_EQ(f.read("out/Data/ro.txt"), "read only");
    // The GBK bytes in the archive become UTF-8 names on disk, while ListFiles above hands them
    // back as GBK. Both sides of the conversion are covered.
    EXPECT_EQ(f.read("out/\xE6\x95\xB0\xE6\x8D\xAE/\xE6\x96\x87\xE4\xBB\xB6.txt"), "gbk");
    EXPECT_EQ(ModeOf(f.path() / "out" / "top.INI"), 0600u);
    EXPECT_EQ(ModeOf(f.path() / "out" / "Data" / "ro.txt"), 0444u);
    // Stamped with the entry's time, whether the file was there or new.
    EXPECT_EQ(MtimeOf(f.path() / "out" / "Data" / "Old.TXT"), MtimeOf(f.path() / "out" / "Data" / "New.bin"));
    // The link's target keeps its own time even though its content was just rewritten through the
    // link.
    EXPECT_NE(MtimeOf(f.path() / "out" / "Data" / "Old.TXT"), MtimeOf(f.path() / "elsewhere" / "target.txt"));
    // A link that was there is written through, as any open would, but
    // neither it nor what it names is stamped.
    EXPECT_TRUE(fs::is_symlink(f.path() / "out" / "Data" / "link.txt"));
    EXPECT_EQ(f.read("elsewhere/target.txt"), "through");
    EXPECT_EQ(ModeOf(f.path() / "elsewhere" / "target.txt"), 0644u);
}

TEST(UpdateInstall, UnpacksManyEntriesOfAllSizesWhole)
{
    // Small entries packed many to a read of the archive, entries across
    // such reads and entries larger than one; stored and deflated.
    std::vector<ziptest::Entry> entries;
    std::vector<std::string> contents;
    for (int i = 0; i < 300; ++i) {
        // The first test wins: 7, 57, 107 and so on give about 200 kB, even 207, which is also a
        // multiple of 9. Other multiples of 9 are empty, and the rest stay below 5000, so 140
        // gives 180.
        const size_t size = i % 50 == 7 ? 200000 + size_t(i) : i % 9 == 0 ? 0 : size_t(i * 37 % 5000);
        contents.push_back(Binary(size, unsigned(i)));
        // Seven folders share the entries, and the running number keeps each name unique. The
        // compression flag changes every third entry, so the large ones occur in both forms: 7 has
        // it set and 57 has it clear.
        entries.push_back(testzip::E("f" + std::to_string(i % 7) + "/e" + std::to_string(i), contents.back(), 0100644,
                                     i % 3 != 0));
    }
    qortest::TempFolder f;
    f.write("p.zip", testzip::Build(entries));
    ASSERT_EQ(CFileUtil::UnzipArchive(f.winPath() + "p.zip", f.winPath() + "out\\"), 1);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(f.read("out/f" + std::to_string(i % 7) + "/e" + std::to_string(i)), contents[size_t(i)]) << i;
}

TEST(UpdateInstall, ADamagedPackageInstallsNothing)
{
    updtest::UpdateFixture fx;
    fx.program.write("a.txt", "old");
    // The sound a.txt comes before the damaged b.txt. It could already be unpacked when the bad
    // checksum is met, yet it must not reach the program folder.
    fx.server.write("pkg.zip", testzip::Build({testzip::E("a.txt", "new"), testzip::E("b.txt", "bbbb", 0100644, true, true)}));
    const auto before = Snapshot(fx.program.path());
    ASSERT_EQ(ParseUpdateInfo(fx.state, "6\n0\n"), 1);
    ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
    EXPECT_EQ(fx.state.statusText, "更新未完成!");
    EXPECT_NE(fx.state.detailText.find("pkg.zip"), std::string::npos);
    EXPECT_EQ(Snapshot(fx.program.path()), before);
}

TEST(UpdateInstall, FolderHelpers)
{
    std::string p = "a\\b";
    CFileUtil::SetTrailingBackslash(p, true);
    EXPECT_EQ(p, "a\\b\\");
    CFileUtil::SetTrailingBackslash(p, true);
    EXPECT_EQ(p, "a\\b\\");
    CFileUtil::SetTrailingBackslash(p, false);
    EXPECT_EQ(p, "a\\b");
    // The result keeps its closing backslash, so a file name can be appended directly; a bare name
    // gives an empty string.
    EXPECT_EQ(CFileUtil::GetFolderOfPath("c:\\x\\y.dll"), "c:\\x\\");
    EXPECT_EQ(CFileUtil::GetFolderOfPath("y.dll"), "");
    // A trail byte 0x5C is no folder separator.
    EXPECT_EQ(CFileUtil::GetFolderOfPath(std::string("d\\\x95\x5C", 4)), "d\\");

    qortest::TempFolder f;
    f.write("t/a/1", "1");
    f.write("t/a/b/2", "2");
    f.write("t/3", "3");
    fs::create_directory(f.path() / "outside");
    f.write("outside/keep", "k");
    // A folder link inside the tree: listing must not descend into it, and deleting the tree must
    // take the link and leave the folder it points to.
    fs::create_directory_symlink(f.path() / "outside", f.path() / "t" / "link");
    std::vector<std::string> names;
    CFileUtil::ListFiles(f.winPath() + "t", names, false);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"3", "a\\1", "a\\b\\2"}));
    EXPECT_EQ(CFileUtil::DeleteTree(f.winPath() + "t"), 1);
    EXPECT_FALSE(fs::exists(f.path() / "t"));
    EXPECT_EQ(f.read("outside/keep"), "k"); // a link is removed, not followed
    // The tree is already gone, and deleting nothing is reported as 0 rather than as success.
    EXPECT_EQ(CFileUtil::DeleteTree(f.winPath() + "t"), 0);
}

TEST(UpdateInstall, TheTempFolderIsTheUsersOwn)
{
    qortest::TempFolder f;
    const char* old = std::getenv("TMPDIR");
    // Copied at once, since the pointer from getenv may no longer hold the old value after setenv.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", f.path().c_str(), 1);
    const std::string mine = UpdateTempFolder();
    ASSERT_FALSE(mine.empty());
    const fs::path folder = f.path() / ("kelvamor-" + std::to_string(::getuid()));
    // Only the owner may enter, which matters because the temp directory above it can be shared
    // between users.
    EXPECT_EQ(ModeOf(folder), 0700u);
    // A link in its place is refused.
    fs::remove(folder);
    fs::create_directory(f.path() / "elsewhere");
    fs::create_directory_symlink(f.path() / "elsewhere", folder);
    // An empty string is the refusal; callers have to test for it before building paths from the
    // result.
    EXPECT_EQ(UpdateTempFolder(), "");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// --- An install cut off by the process's death. -----------------------

struct KillCase {
    const char* name;
    // True installs from one pkg.zip, false from a list with separate files.
    bool package;
    bool failFourth; // a real failure instead of a kill
};

const char* kNames[] = {"one.dll", "sub\\two.dll", "three.ini", "newdir\\four.dat", "five.exe.qor"};

// Gives the program folder its old files, serves five new ones and parses the list, so that only
// DownloadUpdateFiles is left to call. New contents start with "new " and old ones do not, which
// later tells them apart. A failed ASSERT leaves only this helper, not its caller.
void Stage(updtest::UpdateFixture& fx, bool package)
{
    fx.program.write("one.dll", Binary(3000, 11));
    fx.program.write("sub/two.dll", Binary(10, 12));
    fx.program.write("three.ini", "old three");
    fx.program.write("five", "old five");
    ::chmod((fx.program.path() / "five").c_str(), 0700);
    ::chmod((fx.program.path() / "three.ini").c_str(), 0600);
    if (package) {
        std::vector<ziptest::Entry> entries;
        for (const char* n : {"one.dll", "sub/two.dll", "three.ini", "newdir/four.dat", "five"})
            entries.push_back(testzip::E(n, std::string("new ") + n));
        fx.server.write("pkg.zip", testzip::Build(entries));
        ASSERT_EQ(ParseUpdateInfo(fx.state, "6\n0\n"), 1);
    } else {
        std::vector<ListFile> files;
        for (const char* n : kNames)
            files.push_back({n, std::string("new ") + n});
        ASSERT_EQ(ParseUpdateInfo(fx.state, fx.ServeList("6", files)), 1);
    }
}

// Runs one case up to its third installed file, then either breaks the staging folder or kills the
// process. A failure must be undone within the run itself, while a kill leaves the work to
// RecoverInterruptedInstall. Both must end at the snapshot taken before.
void KillOrFailMidInstall(const KillCase& c)
{
    updtest::UpdateFixture fx;
    Stage(fx, c.package);
    const auto before = Snapshot(fx.program.path());
    ASSERT_EQ(before.size(), 5u); // four files and the folder sub/

    if (c.failFourth) {
        // The staged files not yet installed vanish after the third went
        // in: the fourth copy fails in the middle of the install.
        std::set<std::string> installed;
        // A package is unpacked into a subfolder first, so its files wait in a different place
        // from listed ones.
        const fs::path staged = c.package ? fx.temp.path() / "qorupdate" / "unzip" : fx.temp.path() / "qorupdate";
        fx.state.afterInstalledFile = [&](const std::string& name) {
            std::string rel = name;
            for (char& ch : rel)
                if (ch == '\\')
                    ch = '/';
            installed.insert(rel);
            // Three of five are in, so two staged files remain to be removed. At any other count
            // the hook does nothing.
            if (installed.size() != 3)
                return;
            for (const auto& e : fs::recursive_directory_iterator(staged)) {
                std::string r = fs::relative(e.path(), staged).generic_string();
                // A file staged with ".qor" may be reported without it, so the name is also looked
                // up less its last four characters.
                if (e.is_regular_file() && !installed.count(r) && !installed.count(r.substr(0, r.size() - 4)))
                    fs::remove(e.path());
            }
        };
        ASSERT_EQ(DownloadUpdateFiles(fx.state), 1);
        EXPECT_EQ(fx.state.statusText, "更新未完成!");
        // Tests only that the text starts this way; which file is named after it is left open.
        EXPECT_EQ(fx.state.detailText.rfind("文件更新失败:", 0), 0u) << fx.state.detailText;
        EXPECT_EQ(Snapshot(fx.program.path()), before);
        EXPECT_FALSE(fx.program.exists("Update/install.journal"));
        return;
    }

    // The install runs in a child process, so the parent keeps its fixture and can examine the
    // folder after the kill. SIGKILL cannot be caught, so no destructor or handler tidies up.
    // Should the third file never come, _Exit ends the child normally and the expectation fails.
    EXPECT_EXIT(
        {
            int installed = 0;
            fx.state.afterInstalledFile = [&](const std::string&) {
                if (++installed == 3)
                    ::kill(::getpid(), SIGKILL);
            };
            DownloadUpdateFiles(fx.state);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    // Each file whole, old or new; no temporary left; the journal there.
    const auto cut = Snapshot(fx.program.path());
    int replaced = 0;
    for (const auto& [name, content] : cut) {
        EXPECT_EQ(name.find(".~kvm"), std::string::npos) << name;
        if (name.back() == '/')
            continue;
        const bool isOld = before.count(name) && before.at(name).first == content.first;
        // No old content can pass as new: the two binary files begin with bytes 77 and 84, the
        // text files with "old".
        const bool isNew = content.first.rfind("new ", 0) == 0;
        EXPECT_TRUE(isOld || isNew) << name;
        replaced += isNew;
    }
    // Counts newly added files as well as replaced ones, and must equal the number installed
    // before the kill.
    EXPECT_EQ(replaced, 3);
    EXPECT_TRUE(fx.program.exists("Update/install.journal"));

    // Works from the journal and the backups alone, as a fresh start of the program would. The
    // second call below finds no journal and must still report true.
    EXPECT_TRUE(RecoverInterruptedInstall(fx.program.winPath()));
    EXPECT_EQ(Snapshot(fx.program.path()), before);
    EXPECT_FALSE(fx.program.exists("Update/install.journal"));
    EXPECT_TRUE(RecoverInterruptedInstall(fx.program.winPath())); // nothing left to do
}

// The "fast" style forks at the EXPECT_EXIT and so keeps the fixture already made. The
// "threadsafe" style would run the test again from its beginning in a new process, with folders
// the parent never looks at.
TEST(UpdateInstall, KilledMidInstallLeavesFolderWhole)
{
    // The child must install into this test's folders.
    GTEST_FLAG_SET(death_test_style, "fast");
    const KillCase cases[] = {
        {"files", false, false},
        {"package", true, false},
        {"failed replacement", false, true},
        {"failed replacement in a package", true, true},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        KillOrFailMidInstall(c);
    }
}

} // namespace
