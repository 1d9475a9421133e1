// The update wizard on the offscreen platform: a test clicks "下一步>" as a
// user would, answers the boxes, and looks at the pages, the folder and the
// restarted client afterwards.

#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "tests/shared/ZipTestSupport.h"
#include "tests/support/ProxyPeers.h"
#include "tests/tools/update/UpdateTestSupport.h"
#include "tools/update/KelvamorApp.h"
#include "tools/update/UpdateHttp.h"
#include "tools/update/UpdateInstall.h"
#include "tools/update/UpdateWizardDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using updtest::ListFile;

// Reads the result of ConvertText as Big5, so headings, boxes and button captions are compared as
// decoded text and not as bytes.
QString Shown(const char* gbk) { return plat::DecodeText(CP_BIG5, ConvertText(gbk)); }

// Screenshots go below the build folder, because the test's own folders are temporary.
fs::path Gallery()
{
    const fs::path g = qortest::BuildDir() / "gallery";
    fs::create_directories(g);
    return g;
}

// The wizard runs in the fixture's program folder, with its temp folder.
class Wizard : public ::testing::Test {
public:
    // Moves the whole process into the fixture's folders: the current directory becomes the
    // program folder and TMPDIR the temp folder. Both belong to the process, not to the test, so
    // the old values are kept for TearDown.
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        m_oldCwd = cwd;
        ASSERT_EQ(::chdir(fx.program.path().c_str()), 0);
        const char* tmp = std::getenv("TMPDIR");
        m_oldTmp = tmp ? tmp : "";
        // An unset TMPDIR and an empty one are different things, so whether it existed is stored
        // apart from its value.
        m_hadTmp = tmp != nullptr;
        ::setenv("TMPDIR", fx.temp.path().c_str(), 1);
        // The client the run starts again: a script that notes its arguments.
        fx.program.write("qorw", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/restarted.txt\"\n");
        ::chmod((fx.program.path() / "qorw").c_str(), 0755);
        // Registered message numbers are assigned at run time, so they are looked up by name;
        // ClientWindow turns them back into these names.
        fx.state.closeMessage = RegisterWindowMessageA("_CLOSECLIENT");
        fx.state.tradingCloseMessage = RegisterWindowMessageA("_CLOSECLIENT_WT");
        // A real box would wait for a click that never comes. The hook notes each text and answers
        // at once, through `answer` if the test set one and otherwise with the default for the box
        // type.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            if (answer)
                return answer(text, type);
            return plat::DefaultMessageBoxAnswer(type);
        });
    }
    void TearDown() override
    {
        // The hook captures this object, so it has to be removed before the object goes.
        plat::SetMessageBoxHook({});
        if (m_hadTmp)
            ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // Leaves the program folder before the fixture deletes it, so the next test doesn't start
        // in a folder that no longer exists.
        ASSERT_EQ(::chdir(m_oldCwd.c_str()), 0);
    }

    void ServeList(const std::string& version, const std::vector<ListFile>& files, const std::string& notes = "")
    {
        // pkg.txt is the file the fixture's first part points to, so this is what the wizard
        // downloads as its list.
        fx.server.write("pkg.txt", fx.ServeList(version, files, notes));
    }

    // Runs the dialog modally; `onTick` is called every 20 ms with it.
    int Run(const std::function<void(CUpdateWizardDlg&)>& onTick, CUpdateWizardDlg** out = nullptr)
    {
        CUpdateWizardDlg dlg(fx.state);
        // The pointer is set before the dialog runs, so callbacks can use it during the run. It
        // dangles once Run returns, because the dialog is a local.
        if (out)
            *out = &dlg;
        // Both timers are declared after the dialog and so are destroyed before it; no tick can
        // reach a dead dialog.
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] { onTick(dlg); });
        tick.start();
        QElapsedTimer clock;
        clock.start();
        QTimer guard; // a wizard that never ends fails the test instead of hanging it
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the wizard did not end";
            fx.state.pause.Set();
            dlg.EndDialog(IDABORT);
        });
        guard.start(60000);
        const int r = dlg.DoModal();
        // Read here because the dialog is destroyed when this method returns.
        finishHeading = dlg.FinishHeading();
        return r;
    }

    // The cast is unchecked: the id has to belong to a push button.
    QPushButton* Button(CUpdateWizardDlg& dlg, int id) { return static_cast<QPushButton*>(dlg.item(id)); }

    // Clicks through: "下一步>" twice, then "确定" on the finish page.
    void ClickThrough(CUpdateWizardDlg& dlg, const char* pngPrefix = nullptr)
    {
        // Called on each tick, this does at most one step, chosen from what the dialog shows at
        // that moment. While the worker is busy no branch applies and the tick does nothing, so
        // the test needs no waiting code of its own.
        QPushButton* next = Button(dlg, CUpdateWizardDlg::IDC_NEXT);
        QPushButton* cancel = Button(dlg, IDCANCEL);
        if (dlg.NextClicks() == 0) {
            if (pngPrefix)
                dlg.grab().save(QString::fromStdString((Gallery() / (std::string(pngPrefix) + "-welcome.png")).string()));
            next->click();
        } else if (dlg.NextClicks() == 1 && next->isEnabled()) {
            if (pngPrefix)
                dlg.grab().save(QString::fromStdString((Gallery() / (std::string(pngPrefix) + "-step2.png")).string()));
            // The list is read before the second click, while step 2 is still in front and the
            // rows are as the user sees them. The retry button's state is taken at the same
            // moment, as visible and enabled.
            listRows = dlg.FileList()->topLevelItemCount();
            listDescriptions.clear();
            for (int r = 0; r < listRows; ++r)
                listDescriptions.push_back(dlg.FileList()->topLevelItem(r)->text(2));
            retryDuringStep2 = {Button(dlg, CUpdateWizardDlg::IDC_RETRY)->isVisible(),
                                Button(dlg, CUpdateWizardDlg::IDC_RETRY)->isEnabled()};
            next->click();
        } else if (dlg.FinishPage()->isVisible() && !finishSeen) {
            // Makes sure the finish page is photographed and closed once, even if another tick
            // comes before the dialog ends. A test that runs the wizard several times has to reset
            // it before each run.
            finishSeen = true;
            if (pngPrefix)
                dlg.grab().save(QString::fromStdString((Gallery() / (std::string(pngPrefix) + "-finish.png")).string()));
            cancel->click();
        } else if (!dlg.FinishPage()->isVisible() && !next->isVisible() && cancel->text() == Shown("确定")) {
            // Closes a wizard whose cancel button already reads "确定" and whose next button is
            // gone, although the finish page is not showing.
            cancel->click();
        }
    }

    // The restart starts before the dialog ends; the child writes its line after the shell has
    // created the file, so wait for the whole line. A loaded machine can take seconds to start it;
    // where no restart is expected, a second shows that none came.
    std::string WaitForRestart(bool expected = true)
    {
        // At 25 ms a round, 800 rounds are 20 seconds and 40 rounds are 1 second.
        const int rounds = expected ? 800 : 40;
        for (int i = 0; i < rounds; ++i) {
            if (fx.program.exists("restarted.txt")) {
                const std::string text = fx.program.read("restarted.txt");
                if (!text.empty() && text.back() == '\n')
                    return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // After the last round a line without its end is returned as it is, so a failed comparison
        // shows what the script had written.
        return fx.program.exists("restarted.txt") ? fx.program.read("restarted.txt") : std::string();
    }

    updtest::UpdateFixture fx;
    std::vector<QString> boxes;
    // Left empty, each box gets its default answer. Tests set it where the choice between yes and
    // no matters.
    std::function<int(const QString&, UINT)> answer;
    QString finishHeading;
    bool finishSeen = false;
    // Stays -1 if the wizard never reached step 2 with its next button enabled, which tells that
    // apart from an empty list.
    int listRows = -1;
    std::vector<QString> listDescriptions;
    std::pair<bool, bool> retryDuringStep2 {false, false};

private:
    std::string m_oldCwd, m_oldTmp;
    bool m_hadTmp = false;
};

// The local files, each taking a while, so a click can land mid-download.
int SlowLocalDownload(UpdateState& state, UpdateItem& item, int index)
{
    // 300 ms spans about fifteen of the 20 ms ticks, enough for one of them to click while a file
    // is on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return LocalFileTransport().DownloadFile(state, item, index);
}

// Counts the close messages a client window of this process receives.
class ClientWindow : public plat::Wnd {
public:
    // Registered as a top-level window of class "QorW", so that the wizard can find it like a
    // running client. The destructor takes it out again, or the registry would keep a pointer to a
    // dead window.
    ClientWindow()
    {
        m_widget.resize(10, 10);
        plat::RegisterTopLevelWindow(this, "QorW", "client");
    }
    ~ClientWindow() override { plat::UnregisterTopLevelWindow(this); }
    QWidget* widget() override { return &m_widget; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Only registered messages have a name; others are passed on to the base class without
        // being noted.
        const std::string name = plat::RegisteredMessageName(message);
        if (!name.empty())
            received.push_back(name);
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    std::vector<std::string> received;

private:
    QWidget m_widget;
};

TEST_F(Wizard, PerFileRunUpdatesClosesTheClientsAndRestartsTheTag)
{
    // a.dll exists with other bytes and sub\b.dat does not exist at all, so the run has to replace
    // one file and create the other together with its folder.
    fx.program.write("a.dll", "old a");
    ServeList("5.60", {{"a.dll", "new a", "the a"}, {"sub\\b.dat", "new b", "the b"}}, "release notes");
    // The window has to exist before the wizard runs, since it stands for a client that is open
    // during the update.
    ClientWindow client;
    EXPECT_EQ(Run([&](CUpdateWizardDlg& d) { ClickThrough(d, "update-wizard"); }), IDCANCEL);

    EXPECT_EQ(finishHeading, Shown("更新文件成功!"));
    EXPECT_EQ(fx.program.read("a.dll"), "new a");
    EXPECT_EQ(fx.program.read("sub/b.dat"), "new b");
    EXPECT_EQ(listRows, 2);
    EXPECT_EQ(retryDuringStep2, std::make_pair(true, false)) << "retry visible but disabled in step 2";
    // The script writes down the arguments it was started with, so this checks both that the
    // program named by the tag ran and that it got the single argument "connect".
    EXPECT_EQ(WaitForRestart(), "connect\n");
    // The downloads were staged below a folder that carries the user id; after a finished run the
    // staging folder must be gone.
    EXPECT_FALSE(fs::exists(fx.temp.path() / ("kelvamor-" + std::to_string(::getuid())) / "qorupdate"));
    // Delivers messages still waiting for the client window; without it the check below could run
    // too early.
    plat::PumpMessages();
    EXPECT_EQ(client.received, (std::vector<std::string> {"_CLOSECLIENT", "_CLOSECLIENT_WT"}));
}

// The update list's descriptions are GBK text like its release notes, and
// show as the notes do.
TEST_F(Wizard, TheFileDescriptionsShowAsTheReleaseNotes)
{
    fx.program.write("a.dll", "old a");
    ServeList("5.60", {{"a.dll", "new a", "行情程序"}, {"b.dat", "new b", "the b"}}, "更新说明");
    Run([&](CUpdateWizardDlg& d) { ClickThrough(d, "update-wizard-descriptions"); });
    ASSERT_EQ(listDescriptions.size(), 2u);
    // The rows keep the order of the list. The second, plain ASCII description shows that the
    // conversion leaves such text alone.
    EXPECT_EQ(listDescriptions[0], QString::fromUtf16(u"行情程序"));
    EXPECT_EQ(listDescriptions[1], QStringLiteral("the b"));
}

TEST_F(Wizard, APackageRunInstallsTheArchiveAndRestartsTheTag)
{
    fx.program.write("b.ini", "old b");
    fx.server.write("pkg.zip", ziptest::BuildZip({{"bin/a.dll", std::string(20000, 'a'), true}, {"b.ini", "new b"}}));
    // The count 0 makes this a package run, and the archive is looked for beside the list under
    // the name pkg.zip. It holds one file in a folder the program does not have yet and one that
    // replaces an existing file.
    fx.server.write("pkg.txt", "6\n0\n");
    Run([&](CUpdateWizardDlg& d) { ClickThrough(d, "update-wizard-package"); });
    EXPECT_EQ(finishHeading, Shown("更新文件成功!"));
    EXPECT_EQ(listRows, 1) << "one row: the package";
    EXPECT_EQ(fx.program.read("bin/a.dll"), std::string(20000, 'a'));
    EXPECT_EQ(fx.program.read("b.ini"), "new b");
    EXPECT_EQ(WaitForRestart(), "connect\n");
}

TEST_F(Wizard, FinishPagesByOutcome)
{
    // A case prepares the folders in its own way and states the heading the wizard must end with
    // and whether the client is started again. A failed list download is the one case without a
    // restart; a wrong digest leaves the update unfinished but still starts the client.
    struct Case {
        const char* name;
        std::function<void(Wizard&)> setUp;
        const char* heading;
        bool restarted;
    };
    const Case cases[] = {
        {"nothing to update",
         [](Wizard& w) {
             w.fx.program.write("a.dll", "same");
             w.ServeList("5.60", {{"a.dll", "same", "the a"}}, "notes");
         },
         "已是最新版本,不需要更新.", true},
        {"list download failed", [](Wizard&) {}, "升级失败!", false},
        {"a wrong MD5",
         [](Wizard& w) {
             // The files are served as they should be and only the digest in the list is
             // exchanged, so the download succeeds and the comparison afterwards fails.
             std::string list = w.fx.ServeList("5.60", {{"a.dll", "new a", "the a"}});
             const std::string md5 = updtest::Md5Hex("new a");
             list.replace(list.find(md5), md5.size(), updtest::Md5Hex("other"));
             w.fx.server.write("pkg.txt", list);
         },
         "更新未完成!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each trace of the run before is cleared. A restarted.txt
        // left over would pass for a restart, and a pkg.txt left over would let the failed
        // download case find a list.
        fs::remove(fx.program.path() / "restarted.txt");
        finishSeen = false;
        boxes.clear();
        fx.state.queue.clear();
        fx.state.finished = 0;
        fx.state.restartClient = 0;
        fx.state.detailText.clear();
        fx.state.statusText.clear();
        fs::remove(fx.server.path() / "pkg.txt");
        c.setUp(*this);
        Run([&](CUpdateWizardDlg& d) { ClickThrough(d); });
        EXPECT_EQ(finishHeading, Shown(c.heading));
        // Where no restart is expected this waits the full second before it may say that none
        // came.
        EXPECT_EQ(!WaitForRestart(c.restarted).empty(), c.restarted);
        if (std::string(c.name) == "nothing to update") {
            EXPECT_EQ(boxes, (std::vector<QString> {Shown("已是最新版本,不需要更新.")}));
        }
    }
}

TEST_F(Wizard, CancelOnTheWelcomePageAsksAndStartsNothing)
{
    ServeList("5.60", {{"a.dll", "new a", "the a"}});
    int asked = 0;
    // The first question is answered with No and the second with Yes, so one run covers both ways
    // on.
    answer = [&](const QString& text, UINT) {
        ++asked;
        EXPECT_EQ(text, Shown("升级尚未完成,确认退出吗?"));
        return asked == 1 ? IDNO : IDYES;
    };
    bool clicked = false;
    EXPECT_EQ(Run([&](CUpdateWizardDlg& d) {
                  if (!clicked) {
                      // Set before the clicks, so later ticks don't click again. The hook answers
                      // the box inside click(), and so the effect of No can be checked on the next
                      // line.
                      clicked = true;
                      Button(d, IDCANCEL)->click(); // No: the wizard stays
                      EXPECT_TRUE(d.isVisible());
                      EXPECT_TRUE(d.WelcomePage()->isVisible());
                      Button(d, IDCANCEL)->click(); // Yes
                  }
              }),
              IDCANCEL);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(fx.program.exists("a.dll"));
    EXPECT_TRUE(WaitForRestart(false).empty());
}

TEST_F(Wizard, NoLetsThePausedDownloadGoOnYesMidInstallRestoresTheFolder)
{
    fx.program.write("a.dll", "old a");
    fx.program.write("b.dll", "old b");
    fx.program.write("c.dll", "old c");
    ServeList("5.60", {{"a.dll", "new a", ""}, {"b.dll", "new b", ""}, {"c.dll", "new c", ""}});
    // The snapshot holds contents and modes but not the Update folder, where the run keeps its
    // backups and journal. Comparing it later shows whether the folder came back exactly.
    const auto before = updtest::Snapshot(fx.program.path());
    fx.state.transport.DownloadFile = SlowLocalDownload;

    // The first question comes while a file downloads: No. The second comes
    // after the second installed file: Yes.
    CUpdateWizardDlg* dialog = nullptr;
    int installed = 0;
    bool askedMidDownload = false;
    // Holds the install after the second of three files. At that point two files are new and one
    // is old, so the rollback has real work to do.
    fx.state.afterInstalledFile = [&](const std::string&) {
        if (++installed == 2) {
            // On the worker: ask the dialog to cancel and wait until it did.
            QMetaObject::invokeMethod(dialog, [&] { Button(*dialog, IDCANCEL)->click(); }, Qt::QueuedConnection);
            for (int i = 0; i < 1000 && !fx.state.cancelRequested; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // The install count tells the two questions apart: below 2 it is the one during the download,
    // from 2 on the one during the install.
    answer = [&](const QString&, UINT) { return installed >= 2 ? IDYES : IDNO; };
    Run(
        [&](CUpdateWizardDlg& d) {
            // Two next clicks mean that the download has begun. The flag is set before the click,
            // so the question is asked just once at this stage.
            if (d.NextClicks() == 2 && !askedMidDownload) {
                askedMidDownload = true;
                Button(d, IDCANCEL)->click(); // No
            }
            ClickThrough(d);
        },
        &dialog);
    EXPECT_TRUE(askedMidDownload);
    // Two boxes mean that both questions were asked and that nothing else, such as an error, came
    // up.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(updtest::Snapshot(fx.program.path()), before);
    EXPECT_FALSE(fx.program.exists("Update/install.journal"));
    EXPECT_TRUE(WaitForRestart(false).empty()) << "a cancelled run restarts nothing";
}

// The child of the death test re-runs this test from its start: it finds
// the parent's folders in the environment instead of making its own.
TEST(WizardDeath, WorkerKilledMidInstallLeavesFolderWhole)
{
    // The threadsafe style starts the test program again for the child instead of only forking,
    // which matters here because Qt and the worker use threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* kDirVar = "QOR_WIZARD_KILL_DIR";
    // Only the parent fills this, so the parent alone owns and deletes the folder. In the child it
    // stays null, which also tells it not to write the files again.
    std::unique_ptr<qortest::TempFolder> own;
    fs::path base;
    if (const char* inherited = std::getenv(kDirVar)) {
        base = inherited;
    } else {
        own = std::make_unique<qortest::TempFolder>();
        base = own->path();
        ::setenv(kDirVar, base.c_str(), 1);
    }
    const fs::path program = base / "program", server = base / "server", temp = base / "temp";
    auto write = [](const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    };
    if (own) {
        std::string list = "5.60\n3\nfile://" + server.string() + "/files\n";
        for (const char* name : {"a.dll", "b.dll", "c.dll"}) {
            write(program / name, std::string("old ") + name);
            write(server / "files" / name, std::string("new ") + name);
            // The size is the length of "new " plus the name: 4 + 5 = 9 for a.dll. The second line
            // break in a row is the empty description.
            list += std::string(name) + "\n" + std::to_string(4 + std::strlen(name)) + "\n\n"
                    + updtest::Md5Hex(std::string("new ") + name) + "\n";
        }
        write(server / "pkg.txt", list);
        fs::create_directories(temp);
    }
    const auto before = updtest::Snapshot(program);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The state built in runWizard names no program or temp folder, so the current directory and
    // TMPDIR are what lead the wizard to this test's folders.
    ASSERT_EQ(::chdir(program.c_str()), 0);
    ::setenv("TMPDIR", temp.c_str(), 1);
    // Runs one whole update without the fixture, so that child and parent can both call it. The
    // callback is handed to the worker's hook after each installed file; an empty one means an
    // undisturbed run.
    auto runWizard = [&](std::function<void(const std::string&)> afterInstalled) {
        UpdateState state;
        state.transport = LocalFileTransport();
        state.parts = {"file://" + server.string() + "/pkg.txt", "qorw", "5.59"};
        state.callerVersion = "5.59";
        state.afterInstalledFile = std::move(afterInstalled);
        CUpdateWizardDlg dlg(state);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Next is clicked twice at most, and only when it can be used, so ticks during the
            // download do nothing; on the finish page the cancel button closes the dialog.
            auto* next = static_cast<QPushButton*>(dlg.item(CUpdateWizardDlg::IDC_NEXT));
            if (next->isVisible() && next->isEnabled() && dlg.NextClicks() < 2)
                next->click();
            else if (dlg.FinishPage()->isVisible())
                static_cast<QPushButton*>(dlg.item(IDCANCEL))->click();
        });
        tick.start(20);
        dlg.DoModal();
        return dlg.FinishHeading();
    };
    EXPECT_EXIT(
        {
            int installed = 0;
            runWizard([&](const std::string&) {
                // SIGKILL can't be caught, so no destructor or cleanup runs and the folder stays
                // as it was after the second of three files. If the signal never came, the child
                // would leave with status 0 and the test would fail, as a death by signal is
                // expected.
                if (++installed == 2)
                    ::kill(::getpid(), SIGKILL);
            });
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ::unsetenv(kDirVar);

    // The next start rolls the cut install back; a second run completes.
    EXPECT_TRUE(fs::exists(program / "Update" / "install.journal"));
    // The journal left by the child is what the recovery works from. The path is passed in Windows
    // form with a backslash at its end, the same form winPath gives elsewhere.
    EXPECT_TRUE(RecoverInterruptedInstall(plat::ToWinPath(program.string()) + "\\"));
    EXPECT_EQ(updtest::Snapshot(program), before);
    // Shows that the rolled back folder is a sound starting point: the same update, started anew,
    // goes through to the last file.
    EXPECT_EQ(runWizard(nullptr), Shown("更新文件成功!"));
    std::ifstream in(program / "c.dll");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new c.dll");
    // Goes back before the temporary folder is deleted at the end of the test.
    ASSERT_EQ(::chdir(cwd), 0);
    ::unsetenv("TMPDIR");
}

TEST_F(Wizard, SquidAsksForCredentialsWhichAreRetriedAndACancelFails)
{
    updtest::WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    std::string list = fx.ServeList("5.60", {{"a.dll", "new a", "the a"}});
    const std::string local = "file://" + fx.server.path().string();
    list.replace(list.find(local), local.size(), web.base());
    fx.server.write("pkg.txt", list);
    fx.state.parts[0] = web.base() + "/pkg.txt";
    fx.state.transport = UpdaterTransport();

    // Declared before the proxy process, so the folder with its files outlives it.
    qortest::TempFolder dir;
    proxytest::ProxyProcess squid;
    uint16_t port = proxytest::FreePort();
    std::string why;
    // "s3cret" as an Apache MD5 hash.
    ASSERT_TRUE(proxytest::StartSquid(squid, dir.path(), port, uint16_t(web.port()),
                                      "trader:$apr1$qorsalt1$iZkKldBysrEyqZuTHRcXl/", &why))
        << why;
    // The old value is copied, because the text getenv points to may be lost when the variable is
    // set again. Taking away no_proxy keeps it from exempting the loopback address, which would
    // let the requests go around the proxy.
    const char* oldProxy = std::getenv("http_proxy");
    const std::string keep = oldProxy ? oldProxy : "";
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ::unsetenv("no_proxy");
    // While the route exists, questions from the transport reach the wizard's dialogs, so the
    // request for credentials shows up as a dialog.
    CUpdateWizardDialogs wizard;
    plat::ScopedRoute<UpdateDialogs> route(&wizard);

    struct Case {
        const char* name;
        bool give;
        const char* heading;
    };
    // The cancelled case comes first, when no credentials have been accepted yet. Both cases start
    // from the old a.dll, so its content tells whether the update went through.
    for (const Case& c : {Case {"cancelled", false, "升级失败!"}, Case {"typed", true, "更新文件成功!"}}) {
        SCOPED_TRACE(c.name);
        fx.program.write("a.dll", "old a");
        finishSeen = false;
        fx.state.finished = 0;
        fx.state.queue.clear();
        fx.state.detailText.clear();
        int asked = 0;
        CUpdateWizardDlg* dialog = nullptr;
        Run(
            [&](CUpdateWizardDlg& d) {
                // Run makes a new dialog for each case, so the handler is installed on its first
                // tick and left alone afterwards.
                if (!d.onCredentialsAsked)
                    d.onCredentialsAsked = [&](QDialog& ask, QLineEdit& user, QLineEdit& password) {
                        ++asked;
                        // Filling in is put off until the event loop runs again, so the dialog is
                        // answered while it is open and not before. Tying the timer to the dialog
                        // drops the call if the dialog is gone by then.
                        QTimer::singleShot(0, &ask, [&ask, &user, &password, give = c.give] {
                            user.setText("trader");
                            password.setText("s3cret");
                            // The fields are filled in both cases; a rejected dialog must count as
                            // a cancel even with text in it.
                            give ? ask.accept() : ask.reject();
                        });
                    };
                ClickThrough(d);
            },
            &dialog);
        EXPECT_GE(asked, 1);
        EXPECT_EQ(finishHeading, Shown(c.heading));
        EXPECT_EQ(fx.program.read("a.dll"), c.give ? "new a" : "old a");
    }
    if (oldProxy)
        ::setenv("http_proxy", keep.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    // The proxy is stopped before its log is read, so no further entries can be added meanwhile.
    squid.Stop();
    std::string log;
    std::ifstream in(dir.path() / "access.log");
    log.assign(std::istreambuf_iterator<char>(in), {});
    // The list's name in the log proves that the download went through the proxy and not straight
    // to the web server.
    EXPECT_NE(log.find("/pkg.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("trader"), std::string::npos) << "the retried request carried the user";
}

} // namespace
