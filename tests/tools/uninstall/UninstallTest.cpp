/*
 * Exercises an uninstaller from the reading of uninstall.cfg, through the removal steps, up to the
 * dialog and the finished program run as a child process. Most of the larger tests build an
 * Installation, which lays out files, configuration and registry keys, then run one of these
 * layers and compare what is left with ExpectRemovedAsListed. Registry keys and the message box
 * hook outlive a single object, so fixtures delete their keys and tests clear the hook they set.
 * The step tests observe a run through callbacks; the dialog tests use onItemShown to act at a
 * known point in the middle of a run.
 */
#include "platform/ini/Profile.h"
#include "platform/reg/Registry.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "shared/ui/WindowSkin.h"
#include "tests/support/TempFolder.h"
#include "tools/uninstall/UninstallDlg.h"
#include "tools/uninstall/UninstallSteps.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Mixes ASCII with Chinese characters, so window titles and messages built from it depend on the
// conversion that Shown applies.
const char* kTitle = "Qor测试版";
const std::string kUninstallKey = std::string(kUninstallKeyBase) + kTitle;
const char* kToolKey = "SOFTWARE\\Classes\\QorBar";

// Any failure to open the key for reading counts as absence, not only a missing key.
bool KeyExists(const std::string& path)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// ASSERT_EQ needs a void function, and on failure it leaves only this helper: the calling test
// goes on without the key. Callers pass nested paths without making the parents first.
void MakeKey(const std::string& path)
{
    plat::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    k.SetString("v", "x");
}

// Expected texts take the route of ConvertText and a Big5 decoding before they become UTF-8. They
// can then be compared with what Boxes records and with the program's error output.
std::string Shown(const std::string& gbk)
{
    return plat::DecodeText(CP_BIG5, ConvertText(gbk.c_str())).toUtf8().toStdString();
}

// An installation with its uninstall.cfg, and the keys the uninstaller
// deals with.
class Installation {
public:
    // The lists deliberately hold awkward entries: blank ones, a file that does not exist, the
    // configuration itself and a folder with a file nobody listed. They count 2 controls, 6 files
    // and 5 folders, and the 13 that results is the total the step test checks.
    Installation()
    {
        root = folder.winPath(); // with its trailing '\'
        folder.write("a.dll", "a");
        folder.write("uninstall.cfg", "");
        folder.write("x.ocx", "control");
        folder.write("sub/b.txt", "b");
        folder.write("sub/deeper/c.txt", "c");
        folder.write("keep/mine.txt", "the user's own");
        const std::string cfg = root + "uninstall.cfg";
        auto put = [&](const char* s, const char* k, const std::string& v) {
            WritePrivateProfileStringA(s, k, v.c_str(), cfg.c_str());
        };
        // The vendor key and the uninstall key made below are not named in the configuration; only
        // the toolbar key is, through TOOLKEY.
        put("HEADER", "TITLE", kTitle);
        put("IETOOLBAR", "TOOLFLAG", "1");
        put("IETOOLBAR", "TOOLKEY", kToolKey);
        put("OCX", "OCXNUM", "2");
        put("OCX", "OCX00", root + "x.ocx");
        put("OCX", "OCX01", "");
        put("FILE", "FILENUM", "6");
        put("FILE", "FILE00", root + "a.dll");
        put("FILE", "FILE01", root + "UNINSTALL.CFG"); // the configuration, in other case
        put("FILE", "FILE02", "");
        put("FILE", "FILE03", root + "sub\\b.txt");
        put("FILE", "FILE04", root + "sub\\deeper\\c.txt");
        put("FILE", "FILE05", root + "gone-already.txt");
        put("FOLDER", "FOLDERNUM", "5");
        // Parent first, as installers list them.
        std::string noSlash = root.substr(0, root.size() - 1);
        put("FOLDER", "FOLDER00", noSlash);
        put("FOLDER", "FOLDER01", root + "sub");
        put("FOLDER", "FOLDER02", root + "sub\\deeper");
        put("FOLDER", "FOLDER03", root + "keep");
        put("FOLDER", "FOLDER04", "");
        // Two branches, one of them two levels deep, so removing the vendor key means removing a
        // tree and not a single key.
        MakeKey(std::string(kVendorKey) + "\\A\\B");
        MakeKey(std::string(kVendorKey) + "\\C");
        MakeKey(kUninstallKey);
        MakeKey(kToolKey);
        // A neighbour that belongs to someone else; ExpectRemovedAsListed checks that it survives.
        MakeKey("SOFTWARE\\Other\\Stays");
    }
    // The body runs before the members are destroyed, so the keys are deleted first and the
    // temporary folder is cleaned up after them.
    ~Installation()
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE");
    }
    std::string Config() const { return root + "uninstall.cfg"; }

    qortest::TempFolder folder;
    std::string root;
};

// Leaves out the uninstall key, because its fate depends on the caller: RunUninstallSteps keeps
// it, while a completed dialog run deletes it. It holds only while keep/mine.txt exists, since
// that file is what keeps the root folder in place.
void ExpectRemovedAsListed(const Installation& in)
{
    for (const char* gone : {"a.dll", "x.ocx", "uninstall.cfg", "sub/b.txt", "sub/deeper/c.txt", "sub/deeper", "sub"})
        EXPECT_FALSE(in.folder.exists(gone)) << gone;
    EXPECT_EQ(in.folder.read("keep/mine.txt"), "the user's own");
    EXPECT_TRUE(fs::is_directory(in.folder.path())); // not empty: it stays
    EXPECT_FALSE(KeyExists(kVendorKey));
    EXPECT_FALSE(KeyExists(kToolKey));
    EXPECT_TRUE(KeyExists("SOFTWARE\\Other\\Stays"));
}

TEST(UninstallConfig, ReadsCountsUpToTheLastKey)
{
    qortest::TempFolder f;
    const std::string cfg = f.winPath() + "uninstall.cfg";
    // The expected count is the smaller of FILENUM and the highest valid index plus one, and never
    // below zero. With FILENUM=100000 and FILE02 as the last key it is 3; with FILE99999 it is
    // 100000. An index has at least two digits and no surplus zeros, so FILE1 and FILE002 do not
    // count, while the lower-case file02 does.
    const struct {
        const char* name;
        std::string text;
        std::string title;
        int files;
    } cases[] = {
        {"missing", "", "", 0},
        {"empty title", "[HEADER]\nTITLE=\n[FILE]\nFILENUM=1\nFILE00=x\n", "", 1},
        {"negative count", "[HEADER]\nTITLE=t\n[FILE]\nFILENUM=-1\nFILE00=x\n", "t", 0},
        {"huge count stops at the last key", "[HEADER]\nTITLE=t\n[FILE]\nFILENUM=100000\nFILE00=a\nFILE01=\nFILE02=c\n",
         "t", 3},
        {"keys past the count are not read", "[HEADER]\nTITLE=t\n[FILE]\nFILENUM=1\nFILE00=a\nFILE01=b\n", "t", 1},
        {"a gap is an empty entry", "[HEADER]\nTITLE=t\n[FILE]\nFILENUM=3\nFILE00=a\nfile02=c\n", "t", 3},
        {"a far key counts, the gap costs nothing", "[HEADER]\nTITLE=t\n[FILE]\nFILENUM=100000\nFILE99999=z\n", "t", 100000},
        {"names that are no index", "[HEADER]\nTITLE=t\n[FILE]\nFILENUM=9\nFILE1=a\nFILE002=b\nFILEx=c\n", "t", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text stands for a configuration that does not exist, not for an empty file.
        if (c.text.empty())
            fs::remove(f.path() / "uninstall.cfg");
        else
            f.write("uninstall.cfg", c.text);
        const UninstallConfig u = ReadUninstallConfig(cfg);
        EXPECT_EQ(u.title, c.title);
        EXPECT_EQ(u.files.count, c.files);
        // None of the cases has a TOOLKEY, so each must fall back to the default.
        EXPECT_EQ(u.toolKey, kDefaultToolKey);
    }
}

TEST(UninstallConfig, TheFolderWithOrWithoutItsSeparator)
{
    // A folder that already ends in either kind of slash gets only the file name; otherwise a
    // backslash goes between them. An empty argument gives the bare name, with no separator that
    // would turn it into a path from the root.
    const struct {
        std::string argument, path;
    } cases[] = {
        {"\\opt\\qor\\", "\\opt\\qor\\uninstall.cfg"},
        {"\\opt\\qor", "\\opt\\qor\\uninstall.cfg"},
        {"/opt/qor/", "/opt/qor/uninstall.cfg"},
        {"/opt/qor", "/opt/qor\\uninstall.cfg"},
        {"", "uninstall.cfg"},
        // The last byte is '\\', but as the second byte of a character.
        {"\\opt\\乗", "\\opt\\乗\\uninstall.cfg"},
        {"\\opt\\乗\\", "\\opt\\乗\\uninstall.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(UninstallConfigPath(c.argument), c.path);
    }
    // The way back keeps the folder's last separator, and a bare file name has an empty folder.
    // Here too the character ending in a backslash byte must not be cut in two.
    EXPECT_EQ(UninstallFolderOf("\\opt\\乗\\uninstall.cfg"), "\\opt\\乗\\");
    EXPECT_EQ(UninstallFolderOf("uninstall.cfg"), "");
}

TEST(UninstallSteps, RemovesExactlyWhatTheConfigurationLists)
{
    Installation in;
    const UninstallConfig cfg = ReadUninstallConfig(in.Config());
    std::vector<std::string> shown;
    std::vector<int> progress;
    bool configSeenAtFolders = true;
    UninstallCallbacks cb;
    cb.pumpAndCheckCancel = [] { return false; };
    cb.showItem = [&](const std::string& item) {
        shown.push_back(item);
        // The program file a.dll is the first entry of the file list, and the configuration the
        // second. Seeing uninstall.cfg at this moment shows that it is not deleted ahead of the
        // other files.
        if (item == in.root + "a.dll")
            configSeenAtFolders = in.folder.exists("uninstall.cfg"); // still there during the files
    };
    cb.setProgress = [&](int p) { progress.push_back(p); };
    const UninstallOutcome out = RunUninstallSteps(cfg, in.Config(), cb);
    EXPECT_FALSE(out.cancelled);
    // The total counts every entry of the three lists, blank ones included.
    EXPECT_EQ(out.total, 2 + 6 + 5);
    // A listed file that was already gone is not reported as left behind, though it is shown like
    // the others.
    EXPECT_TRUE(out.filesLeft.empty());
    EXPECT_TRUE(configSeenAtFolders);
    ExpectRemovedAsListed(in);
    // The uninstall entry is the dialog's last step, not the steps'.
    EXPECT_TRUE(KeyExists(kUninstallKey));
    // Child folders first; the configuration and empty entries not shown.
    const std::vector<std::string> expected = {in.root + "x.ocx", in.root + "a.dll", in.root + "sub\\b.txt",
                                               in.root + "sub\\deeper\\c.txt", in.root + "gone-already.txt",
                                               in.root + "sub\\deeper", in.root + "sub"};
    // The order is controls, files, then folders. The root and keep are missing from the list
    // because they still have contents and so are not removed.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(progress.front(), 0);
    // Integer division makes this 53: seven items were shown out of thirteen entries. The six
    // others are three blanks, the configuration and the two folders that stay.
    EXPECT_EQ(progress.back(), 7 * 100 / 13); // 100 only through the final step
}

// The installation folder "inst" and, beside it, what is not the
// uninstaller's: entries that reach it must leave it alone.
TEST(UninstallSteps, RemovesOnlyInsideItsFolder)
{
    qortest::TempFolder t;
    const std::string top = t.winPath();
    const std::string inst = top + "inst\\";
    for (const char* f : {"inst/a.dll", "inst/b.dll", "inst/c.dll", "inst/d.dll", "inst/sub2/e.dll", "inst/sub/keep",
                          "outside/victim1", "outside/victim2", "outside/victim3", "outside/victim4",
                          "outside/victim5", "outside/victim6", "outside/victim7"})
        t.write(f, "x");
    for (const char* d : {"inst/emptysub", "outside/emptyout", "outside/emptyout2", "outside/emptyout3"})
        fs::create_directories(t.path() / d);
    // Links in the tree lead out of inst, so a path that looks inside by its words can still end
    // in outside. The folder sub/up tests the same thing one level further down.
    fs::create_directory_symlink(t.path() / "outside", t.path() / "inst/linkdir");
    fs::create_symlink(t.path() / "outside/victim5", t.path() / "inst/linkfile");
    fs::create_directory_symlink(t.path() / "outside/emptyout3", t.path() / "inst/linkempty");
    fs::create_directory_symlink(t.path() / "outside", t.path() / "inst/sub/up");
    t.write("inst/uninstall.cfg", "");

    // The values index lists, prefixes and counts below, so their order must match those three
    // arrays.
    enum Kind { File, Folder, Control };
    // Each entry has a target of its own or a different spelling, so a wrong deletion can be
    // traced to its case. For linkdir\..\d.dll the words give inst/d.dll, whereas following the
    // link first would lead to d.dll beside inst. The entry linkdir\victim4 has no such step back
    // and really ends outside, so it is refused.
    const struct {
        const char* name;
        std::string entry;
        Kind kind;
        bool refused;
    } cases[] = {
        {"inside, full path", inst + "a.dll", File, false},
        {"inside, relative", "b.dll", File, false},
        {"down and back up", inst + "sub\\..\\c.dll", File, false},
        {"through a link and back up, by the path's own words", inst + "linkdir\\..\\d.dll", File, false},
        {"inside, in other case", inst + "SUB2\\E.DLL", File, false},
        {"absolute, elsewhere", top + "outside\\victim1", File, true},
        {"absolute, with a drive", "C:" + top + "outside\\victim2", File, true},
        {"climbing out", inst + "..\\outside\\victim3", File, true},
        {"climbing out, relative", "sub\\..\\..\\outside\\victim3", File, true},
        {"through a link that leads out", inst + "linkdir\\victim4", File, true},
        {"through a deeper link", "sub/up/victim6", File, true},
        {"the link itself goes", inst + "linkfile", File, false},
        {"a control elsewhere", top + "outside\\victim7", Control, true},
        {"folder inside", inst + "emptysub", Folder, false},
        {"folder elsewhere", top + "outside\\emptyout", Folder, true},
        {"folder climbing out", inst + "..\\outside\\emptyout2", Folder, true},
        {"folder through a link", inst + "linkdir\\emptyout", Folder, true},
        {"the root", "\\", Folder, true},
        // The link is no folder: neither it nor its empty target goes.
        {"a link to a folder", inst + "linkempty", Folder, false},
    };
    // The declared 99 is more than any list holds; reading stops at the last key present, so the
    // counts need no upkeep when cases are added.
    std::string lists[3] = {"[FILE]\nFILENUM=99\n", "[FOLDER]\nFOLDERNUM=99\n", "[OCX]\nOCXNUM=99\n"};
    const char* prefixes[3] = {"FILE", "FOLDER", "OCX"};
    int counts[3] = {0, 0, 0};
    for (const auto& c : cases) {
        char key[32];
        // Each kind numbers its own keys from 00. The first folder case becomes FOLDER00 although
        // many file cases precede it, and the control becomes OCX00.
        std::snprintf(key, sizeof key, "%s%02d=", prefixes[c.kind], counts[c.kind]++);
        lists[c.kind] += key + c.entry + "\n";
    }
    t.write("inst/uninstall.cfg", "[HEADER]\nTITLE=t\n" + lists[0] + lists[1] + lists[2]);

    const std::string config = inst + "uninstall.cfg";
    // The callbacks are left unset, so this also requires the steps to run without a listener and
    // without anyone to cancel them.
    const UninstallOutcome out = RunUninstallSteps(ReadUninstallConfig(config), config, {});
    EXPECT_FALSE(out.cancelled);
    EXPECT_TRUE(out.filesLeft.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused entry must be reported exactly once and in the spelling of the configuration,
        // not as a resolved path.
        EXPECT_EQ(std::count(out.refused.begin(), out.refused.end(), c.entry), c.refused ? 1 : 0);
    }
    // The configuration is in no list here, yet it must go as well. The check uses symlink_status
    // because exists on the plain path would follow a link and call a dangling one absent.
    for (const char* gone : {"inst/a.dll", "inst/b.dll", "inst/c.dll", "inst/d.dll", "inst/sub2/e.dll", "inst/emptysub",
                             "inst/uninstall.cfg"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(t.path() / gone))) << gone;
    // Only the link is removed; its target, victim5, is among the files checked next.
    EXPECT_FALSE(fs::is_symlink(t.path() / "inst/linkfile"));
    for (const char* stays : {"outside/victim1", "outside/victim2", "outside/victim3", "outside/victim4",
                              "outside/victim5", "outside/victim6", "outside/victim7", "inst/sub/keep"})
        EXPECT_EQ(t.read(stays), "x") << stays;
    for (const char* stays : {"outside/emptyout", "outside/emptyout2", "outside/emptyout3"})
        EXPECT_TRUE(fs::is_directory(t.path() / stays)) << stays;
    EXPECT_TRUE(fs::is_symlink(t.path() / "inst/linkempty"));
    EXPECT_TRUE(fs::is_symlink(t.path() / "inst/linkdir"));
}

TEST(UninstallSteps, TheProgramFolderGoesWhenListedAndEmpty)
{
    Installation in;
    // With the unlisted file gone, the root becomes empty once its other contents are removed. It
    // is listed first as FOLDER00, so this works only because child folders are handled before
    // their parents.
    fs::remove_all(in.folder.path() / "keep");
    const UninstallOutcome out = RunUninstallSteps(ReadUninstallConfig(in.Config()), in.Config(), {});
    EXPECT_TRUE(out.filesLeft.empty());
    EXPECT_FALSE(fs::exists(in.folder.path()));
    fs::create_directories(in.folder.path()); // for the folder's own clean-up
}

TEST(UninstallRegistry, DeleteTreeAndKeyOnly)
{
    MakeKey("SOFTWARE\\T\\a\\b\\c");
    // The name begins like its sibling "a", and a space sorts before a backslash, so in a list of
    // full paths it would fall between "a" and the keys below "a". The enumeration must still give
    // each direct subkey once.
    MakeKey("SOFTWARE\\T\\a b");
    MakeKey("SOFTWARE\\T\\z");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_READ, &k), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[260];
        // RegEnumKeyExA overwrites the size with the length of the name it returns, so it has to
        // be set again for each key.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(k);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a b", "z"}));
    // A key with subkeys is refused and left whole, whereas the empty z is deleted.
    // DeleteRegistryTree is the one that takes the subkeys too.
    EXPECT_EQ(RegDeleteKeyOnlyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\a"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists("SOFTWARE\\T\\a\\b\\c"));
    EXPECT_EQ(RegDeleteKeyOnlyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\z"), ERROR_SUCCESS);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\T");
    EXPECT_FALSE(KeyExists("SOFTWARE\\T"));
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE");
}

fs::path Gallery()
{
    const fs::path g = qortest::BuildDir() / "gallery";
    fs::create_directories(g);
    return g;
}

struct Boxes {
    std::vector<std::string> texts; // UTF-8, as shown
    // The default accepts every question. The value is read at each call, so a test can change it
    // between two dialogs.
    int answer = IDOK;
};

// The hook keeps a reference to boxes, so it must be cleared before that object goes out of scope.
// While it is set, no real box opens and the dialog goes on with the stored answer.
void Answer(Boxes& boxes)
{
    plat::SetMessageBoxHook([&boxes](HWND, const QString& text, const QString&, UINT) {
        boxes.texts.push_back(text.toUtf8().toStdString());
        return boxes.answer;
    });
}

TEST(UninstallDialog, RunsTheStepsAndSavesItsPicture)
{
    Installation in;
    Boxes boxes;
    Answer(boxes);
    winskin::SkinControls(nullptr, 1, winskin::SkinVariant::Uninstaller); // as the program runs it
    CUninstallDlg dlg(in.root);
    bool saved = false;
    dlg.onItemShown = [&](const std::string& item) {
        // The picture is taken once, in the middle of the run, when the first program file is
        // shown.
        if (!saved && item == in.root + "a.dll") {
            saved = dlg.grab().save(QString::fromStdString((Gallery() / "uninstall-dialog.png").string()));
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    plat::SetMessageBoxHook({});
    winskin::SkinControls(nullptr, 0, winskin::SkinVariant::Uninstaller);
    EXPECT_TRUE(saved);
    // Only the question reaches the hook in this run; the closing message is read through
    // FinalText instead.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], Shown(std::string("确定要卸载") + kTitle + "吗?"));
    EXPECT_EQ(dlg.windowTitle().toUtf8().toStdString(), Shown(std::string("卸载") + kTitle));
    ExpectRemovedAsListed(in);
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(dlg.FinalText(), "卸载成功!");
    EXPECT_EQ(static_cast<QProgressBar*>(dlg.item(CUninstallDlg::IDC_PROGRESS))->value(), 100);
}

TEST(UninstallDialog, TheQuestionAsTheUserSeesIt)
{
    Installation in;
    CUninstallDlg dlg(in.root);
    bool saved = false;
    // The real box, captured and then declined.
    QTimer::singleShot(0, [&] {
        // The timer is started before DoModal, so it fires from an event loop that DoModal enters.
        // By then the question must be the active modal widget, and the cast below confirms that
        // it is a message box.
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        saved = box->grab().save(QString::fromStdString((Gallery() / "uninstall-question.png").string()));
        auto* mb = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(mb, nullptr);
        // Whichever branch is taken closes the box; otherwise DoModal would never return.
        mb->button(QMessageBox::Cancel) ? mb->button(QMessageBox::Cancel)->click() : mb->reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(in.folder.exists("a.dll")); // declined: nothing removed
    EXPECT_TRUE(KeyExists(kVendorKey));
}

TEST(UninstallDialog, ACancelBetweenFilesStopsTheRun)
{
    Installation in;
    Boxes boxes;
    Answer(boxes);
    CUninstallDlg dlg(in.root);
    bool clicked = false;
    dlg.onItemShown = [&](const std::string& item) {
        if (!clicked && item == in.root + "a.dll") {
            clicked = true;
            // Posting only queues the click, so it takes effect when the run next handles its
            // messages and not inside this callback. That is why a.dll is gone while sub/b.txt is
            // still there.
            PostMessage(dlg.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    plat::SetMessageBoxHook({});
    // The second box asks whether to cancel, and the stored IDOK confirms it.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], Shown("确定要取消卸载吗?"));
    EXPECT_EQ(dlg.RunState(), CUninstallDlg::kCancelled);
    EXPECT_FALSE(in.folder.exists("a.dll"));    // before the click
    EXPECT_TRUE(in.folder.exists("sub/b.txt")); // after it
    // The configuration and the uninstall entry survive a cancelled run, so the uninstaller can be
    // started again.
    EXPECT_TRUE(in.folder.exists("uninstall.cfg"));
    EXPECT_TRUE(KeyExists(kUninstallKey));
    EXPECT_TRUE(dlg.FinalText().empty());
}

TEST(UninstallDialog, DamagedConfigurationAndASecondStart)
{
    {
        qortest::TempFolder empty;
        Boxes boxes;
        Answer(boxes);
        // The folder has no uninstall.cfg, so the dialog reports this and ends without asking its
        // question.
        CUninstallDlg dlg(empty.winPath());
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        plat::SetMessageBoxHook({});
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], Shown("卸载配置文件被破坏或已经卸载，请检查!"));
    }
    Installation in;
    Boxes boxes;
    Answer(boxes);
    CUninstallDlg first(in.root);
    // Calling OnInitDialog directly, in place of DoModal, leaves the first dialog open while the
    // test goes on to start the second.
    ASSERT_TRUE(first.OnInitDialog());
    first.KillTimer(CUninstallDlg::kTimerSteps); // it waits; the second comes
    first.showMinimized();
    plat::PumpMessages();
    CUninstallDlg second(in.root);
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes.texts.size(), 1u); // the second asked nothing
    plat::PumpMessages();
    EXPECT_FALSE(first.isMinimized()); // brought forward
    plat::SetMessageBoxHook({});
    EXPECT_TRUE(in.folder.exists("a.dll"));
    first.EndDialog(IDCANCEL);
}

TEST(UninstallDialog, SuccessOnlyWhenEveryListedFileIsGone)
{
    Installation in;
    // A file outside the installation: not the uninstaller's to delete.
    WritePrivateProfileStringA("FILE", "FILE05", "/proc/version", in.Config().c_str());
    // Root may delete from a read-only folder, so the locked file can be set up only for other
    // users.
    const bool root = ::geteuid() == 0;
    if (!root) {
        // One its owner cannot delete either: its folder is read-only.
        in.folder.write("ro/locked.txt", "l");
        // Deleting a file needs write permission on its folder, not on the file itself, so taking
        // it from the folder is enough.
        fs::permissions(in.folder.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        WritePrivateProfileStringA("FILE", "FILE02", (in.root + "ro\\locked.txt").c_str(), in.Config().c_str());
    }
    Boxes boxes;
    Answer(boxes);
    CUninstallDlg dlg(in.root);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    plat::SetMessageBoxHook({});
    // Files that could not be deleted and entries that were refused are reported under separate
    // headings, the undeleted ones first. The run still ends with IDOK, and the warning style
    // marks it as incomplete.
    const std::string refused = "以下项目不在安装文件夹内,未删除:\r\n/proc/version";
    if (root)
        EXPECT_EQ(dlg.FinalText(), refused);
    else
        EXPECT_EQ(dlg.FinalText(), "卸载未完成,以下文件未能删除:\r\n" + in.root + "ro\\locked.txt\r\n" + refused);
    EXPECT_EQ(dlg.FinalStyle(), UINT(MB_ICONWARNING | MB_OK));
    EXPECT_FALSE(in.folder.exists("a.dll"));
    EXPECT_FALSE(in.folder.exists("sub/b.txt")); // the rest went on
    // The permission is given back so that the temporary folder can delete its contents.
    if (!root)
        fs::permissions(in.folder.path() / "ro", fs::perms::owner_all);
}

TEST(UninstallDialog, OnlyThisInstallationsWindowAndEntry)
{
    // Another installation of the same product is not this one's first
    // start: both ask.
    Installation one;
    Boxes boxes;
    Answer(boxes);
    CUninstallDlg first(one.root);
    ASSERT_TRUE(first.OnInitDialog());
    first.KillTimer(CUninstallDlg::kTimerSteps);
    first.showMinimized();
    plat::PumpMessages();
    {
        qortest::TempFolder otherFolder;
        otherFolder.write("uninstall.cfg", std::string("[HEADER]\nTITLE=") + kTitle + "\n");
        // The other dialog is expected to ask, and this answer ends it there. Its question brings
        // the count to two: one for each installation.
        boxes.answer = IDCANCEL;
        CUninstallDlg other(otherFolder.winPath());
        EXPECT_EQ(other.DoModal(), IDCANCEL);
        plat::PumpMessages();
        EXPECT_EQ(boxes.texts.size(), 2u);
        EXPECT_TRUE(first.isMinimized()); // left where it was
    }
    // The same folder, spelt without its separator, is this installation.
    CUninstallDlg again(one.folder.path().string());
    // This start ends like the second start in the test above: no new question, and the first
    // window is restored.
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes.texts.size(), 2u);
    plat::PumpMessages();
    EXPECT_FALSE(first.isMinimized());
    first.EndDialog(IDCANCEL);
    plat::SetMessageBoxHook({});

    // A title that is no single key name deletes no entry of the list.
    for (const std::string& title : {std::string("\\"), std::string("Other\\Product")}) {
        SCOPED_TRACE(title);
        Installation in;
        WritePrivateProfileStringA("HEADER", "TITLE", title.c_str(), in.Config().c_str());
        // The base without its final separator is the key that holds all the entries.
        const std::string list = std::string(kUninstallKeyBase).substr(0, std::strlen(kUninstallKeyBase) - 1);
        MakeKey(list);
        MakeKey(std::string(kUninstallKeyBase) + "Other\\Product");
        Boxes ok;
        Answer(ok);
        CUninstallDlg dlg(in.root);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        plat::SetMessageBoxHook({});
        EXPECT_EQ(dlg.FinalText(), "卸载成功!");
        EXPECT_TRUE(KeyExists(std::string(kUninstallKeyBase) + "Other\\Product"));
        EXPECT_TRUE(KeyExists(list));
    }
}

TEST(UninstallProgram, RemovesAnInstallationStartedWithItsFolder)
{
    // The folder with and without its trailing separator.
    for (const char* separator : {"/", ""}) {
        SCOPED_TRACE(separator);
        Installation in;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this set, the test expects the program to finish without input and to write its
        // messages to standard error, where they are checked below.
        env.insert("QOR_UNATTENDED", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString((qortest::BuildDir() / "bin" / "QorUnInstall").string()),
                {QString::fromStdString(in.folder.path().string() + separator)});
        // The child is a separate process, so the registry keys made here must be visible to it,
        // and its deletions visible to the checks that follow.
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << err;
        EXPECT_NE(err.find("QorUnInstall: " + Shown(std::string("确定要卸载") + kTitle + "吗?")), std::string::npos)
            << err;
        EXPECT_NE(err.find("QorUnInstall: " + Shown("卸载成功!")), std::string::npos) << err;
        ExpectRemovedAsListed(in);
        EXPECT_FALSE(KeyExists(kUninstallKey));
    }
}

} // namespace
