// The programs the main frame starts: the updater with the one argument it
// makes from the server's notice (the stub program logs its argument vector
// and folder), the order-entry programs with their chooser, backup folders
// and path question, the investment program, the commands and keys that
// start them, and the deferred start-up step's day-data check.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/linkdlg/hosts/SpeedTestDlg.h"
#include "terminal/shell/frame/ExternalPrograms.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/link/login/AccountSteps.h"
#include "terminal/linkdlg/download/NewVersionDlg.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

QString ShownText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// What the stub program logged: its folder and arguments, per start.
struct StubStart {
    std::string folder;
    std::vector<std::string> args;
};

std::vector<StubStart> StubLog(const std::filesystem::path& program)
{
    std::vector<StubStart> starts;
    QFile f(QString::fromStdString(program.string() + ".log"));
    if (!f.open(QIODevice::ReadOnly))
        return starts;
    std::istringstream in(f.readAll().toStdString());
    std::string line;
    while (std::getline(in, line)) {
        if (line == "start")
            starts.emplace_back();
        else if (!starts.empty() && line.rfind("folder ", 0) == 0)
            starts.back().folder = line.substr(7);
        else if (!starts.empty() && line.rfind("arg ", 0) == 0)
            starts.back().args.push_back(line.substr(4));
    }
    return starts;
}

// The pass-info request answered by the quote peer, so its reply writes
// tmp\needautoup.dat as at login.
class CapturingSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        last.assign(static_cast<const char*>(body), static_cast<size_t>(length));
        return 0;
    }
    std::string last;
};

class ExternalProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        std::filesystem::create_directories(program.path() / "V0002" / "tmp");
        Shell().offline = false;
        Shell().online = false;
        Shell().links[0] = Shell().links[1] = nullptr;
        ProgramSettings().startup.ShareMode = 0;
        qortest::ResetTestPrograms();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        qortest::ResetTestPrograms();
        plat::SetMessageBoxHook({});
    }
    // The stub program copied into the program folder as name.
    std::filesystem::path InstallStub(const std::string& name)
    {
        const std::filesystem::path target = program.path() / name;
        std::filesystem::copy_file(qortest::BuildDir() / "bin" / "program_stub", target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    // The notice the peer sends with its pass-info reply.
    void ServeNotice(const std::string& scriptLine)
    {
        quotesrv::MarketHandlers market{FrameQuotePeer::SmallMarket()};
        ASSERT_EQ(market.ServiceCommand(scriptLine), "ok");
        CapturingSender sender;
        CHqProtocol proto;
        ASSERT_TRUE(proto.Init(&sender, &sender));
        ASSERT_EQ(proto.ReqPassInfo({}, "QSID", 5.59f), 1);
        std::string reply;
        ASSERT_TRUE(market.Answer(sender.last, &reply));
        char reason[64];
        ASSERT_EQ(proto.GetPassInfo(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()),
                                    reason, sizeof reason),
                  1);
    }
    void WriteNotice(uint8_t level, const char* address, uint8_t whole)
    {
        VersionNoticeRecord rec{};
        rec.updateKind = level;
        rec.version = 6.0f;
        std::strncpy(rec.text, address, sizeof rec.text - 1);
        rec.carried = whole;
        program.write("V0002/tmp/needautoup.dat", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
    }
    void Command(UINT id) { SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0); }
    std::string Cfg() const { return program.winPath() + "connect.cfg"; }

    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::vector<QString> boxes;
};

// The updater gets exactly one argument: the address (or the package of a
// whole-package notice), the client tag and the version, and runs in the
// program folder.
TEST_F(ExternalProgramsTest, TheUpdaterGetsOneArgumentMadeFromTheServersNotice)
{
    struct Case {
        const char* script;
        const char* argument;
    } cases[] = {
        {"service version 1 http://127.0.0.1:8/files/abc.zip 1", "update/abc.zip&qorw&5.59"},
        {"service version 2 http://127.0.0.1:8/files/abc.zip 0", "http://127.0.0.1:8/files/abc.zip&qorw&5.59"},
        {"service version 1 abc.zip 1", "abc.zip&qorw&5.59"},
        {"service version 1 http://127.0.0.1:8/files/package 1", "http://127.0.0.1:8/files/package&qorw&5.59"},
    };
    const std::filesystem::path updater = InstallStub("kelvamor");
    size_t n = 0;
    for (const Case& c : cases) {
        ServeNotice(c.script);
        Command(33296);
        ++n;
        ASSERT_TRUE(SpinUntil([&] { return StubLog(updater).size() == n; })) << c.script;
        const StubStart s = StubLog(updater).back();
        EXPECT_EQ(s.args, std::vector<std::string>{c.argument}) << c.script;
        EXPECT_EQ(std::filesystem::path(s.folder), std::filesystem::canonical(program.path())) << c.script;
    }
    EXPECT_TRUE(boxes.empty());

    // NoAutoup: the fixed package address with the configured name.
    Shell().connect.noAutoup = 1;
    Shell().connect.autoUpZip = "qorw3_tcpip";
    Command(33296);
    ASSERT_TRUE(SpinUntil([&] { return StubLog(updater).size() == n + 1; }));
    EXPECT_EQ(StubLog(updater).back().args,
              std::vector<std::string>{"http://www.qorw.com.cn/products/autoup/qorw3_tcpip.zip&qorw&5.59"});
}

// No notice, an up-to-date client and an address that would not stay one
// argument each stop with their message and start nothing.
TEST_F(ExternalProgramsTest, TheUpdaterRefusesWhatItCannotHandOn)
{
    std::vector<std::string> started;
    qortest::TestPrograms().startUpdater = [&](const std::string&, const std::string& argument, const std::string&) {
        started.push_back(argument);
        return true;
    };
    Command(33296);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ShownText("无相关升级信息.请连接行情主站!"));
    WriteNotice(0, "http://h/a.zip", 0);
    Command(33296);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], ShownText("当前程序已是最新的,不需要升级!"));
    for (const char* bad : {"http://h/a b.zip", "http://h/a.zip&evil", "http://h/\"a.zip", "http://h/a\t.zip", ""}) {
        WriteNotice(1, bad, 0);
        boxes.clear();
        Command(33296);
        ASSERT_EQ(boxes.size(), 1u) << bad;
        EXPECT_EQ(boxes[0], ShownText("无相关升级信息.请连接行情主站!")) << bad;
    }
    EXPECT_TRUE(started.empty());
    // Tool number 935 is the same command.
    WriteNotice(1, "http://h/a.zip", 0);
    frame->RunToolFunction(935);
    EXPECT_EQ(started, std::vector<std::string>{"http://h/a.zip&qorw&5.59"});
}

// A failed WTPATH without WTPATH1 goes to the backup folders, highest
// number first and at most four, then to the path question; a backup
// program that starts becomes WTPATH.
TEST_F(ExternalProgramsTest, AFailedOrderProgramTriesTheBackupFoldersThenAsks)
{
    Shell().connect.externWt = 1;
    WritePrivateProfileStringA("EXTERN", "WTPATH", "C:\\main\\wt.exe", Cfg().c_str());
    for (int n : {3, 7, 12, 1, 2}) {
        const std::string dir = std::to_string(n) + "_bak";
        program.write(dir + "/connect.cfg", "[EXTERN]\r\nWTPATH=C:\\bak" + std::to_string(n) + "\\wt.exe\r\n");
    }
    program.write("abc_bak/connect.cfg", "[EXTERN]\r\nWTPATH=C:\\abc\\wt.exe\r\n");
    program.write("9_bak", "a file, not a folder");
    std::vector<std::string> tried;
    std::string works;
    qortest::TestPrograms().startProgram = [&](const std::string& path, uintptr_t, const std::string& args, int special) {
        tried.push_back(path);
        EXPECT_EQ(args, "");
        EXPECT_EQ(special, 1);
        return path == works ? 1 : 0;
    };
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    std::string typed;
    qortest::TestPrograms().runPathDialog = [&](CProgramPathDlg& dlg) {
        dlg.OnInitDialog();
        asked.push_back(dlg.path);
        EXPECT_EQ(dlg.windowTitle(), ShownText("外部交易委托程序"));
        EXPECT_EQ(static_cast<QLabel*>(dlg.item(CProgramPathDlg::IDC_PROMPT))->text(),
                  ShownText("请输入外部交易委托程序的路径:"));
        if (answer == IDOK) {
            static_cast<QLineEdit*>(dlg.item(CProgramPathDlg::IDC_PATH))->setText(QString::fromStdString(typed));
            dlg.OnOK();
            answer = IDCANCEL;
            return IDOK;
        }
        return IDCANCEL;
    };

    Command(33029);
    EXPECT_EQ(tried, (std::vector<std::string>{"C:\\main\\wt.exe", "C:\\bak12\\wt.exe", "C:\\bak7\\wt.exe",
                                               "C:\\bak3\\wt.exe", "C:\\bak2\\wt.exe"}));
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\main\\wt.exe"});

    // The backup of 7 works: it becomes the program's path.
    tried.clear();
    asked.clear();
    works = "C:\\bak7\\wt.exe";
    Command(30447);
    EXPECT_EQ(tried, (std::vector<std::string>{"C:\\main\\wt.exe", "C:\\bak12\\wt.exe", "C:\\bak7\\wt.exe"}));
    EXPECT_TRUE(asked.empty());
    char path[256] = {};
    GetPrivateProfileStringA("EXTERN", "WTPATH", "", path, sizeof path, Cfg().c_str());
    EXPECT_STREQ(path, "C:\\bak7\\wt.exe");

    // A path typed into the question is written and started.
    WritePrivateProfileStringA("EXTERN", "WTPATH", "C:\\gone.exe", Cfg().c_str());
    tried.clear();
    works = "D:\\new\\wt.exe";
    answer = IDOK;
    typed = works;
    for (int n : {3, 7, 12, 1, 2})
        std::filesystem::remove_all(program.path() / (std::to_string(n) + "_bak"));
    Command(33029);
    EXPECT_EQ(tried, (std::vector<std::string>{"C:\\gone.exe", "D:\\new\\wt.exe"}));
    GetPrivateProfileStringA("EXTERN", "WTPATH", "", path, sizeof path, Cfg().c_str());
    EXPECT_STREQ(path, "D:\\new\\wt.exe");

    // With a shared user folder no backup is tried and nothing is asked.
    ProgramSettings().startup.ShareMode = 1;
    WritePrivateProfileStringA("EXTERN", "WTPATH", "C:\\gone.exe", Cfg().c_str());
    tried.clear();
    asked.clear();
    Command(33029);
    EXPECT_EQ(tried, std::vector<std::string>{"C:\\gone.exe"});
    EXPECT_TRUE(asked.empty());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), ShownText("执行交易委托程序失败!"));

    // Without EXTERNWT the command does nothing.
    Shell().connect.externWt = 0;
    tried.clear();
    Command(33029);
    EXPECT_TRUE(tried.empty());
}

// With WTPATH1 the chooser lists the programs and starts the chosen one; a
// further program that fails brings the chooser back; the choice is kept.
TEST_F(ExternalProgramsTest, TheChooserListsTheProgramsAndKeepsTheChoice)
{
    Shell().connect.externWt = 1;
    program.write("connect.cfg", "[EXTERN]\r\nWTPATH=C:\\a.exe\r\nWTNAME=\r\nWTPATH1=C:\\b.exe\r\nWTNAME1=Second\r\n"
                                 "WTPATH2=C:\\c.exe\r\nWTNAME2=Third\r\n");
    std::vector<std::string> tried;
    qortest::TestPrograms().startProgram = [&](const std::string& path, uintptr_t, const std::string&, int) {
        tried.push_back(path);
        return path == "C:\\b.exe" ? 1 : 0;
    };
    std::vector<int> presets;
    std::vector<int> choices = {2, 1};
    qortest::TestPrograms().runChooser = [&](CWtChooseDlg& dlg) {
        dlg.OnInitDialog();
        presets.push_back(dlg.selected);
        QTreeWidget* list = dlg.List();
        EXPECT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(0), ShownText(" 主委托程序"));
        EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral(" Third"));
        if (choices.empty())
            return IDCANCEL;
        list->setCurrentItem(list->topLevelItem(choices.front()));
        choices.erase(choices.begin());
        dlg.OnOK();
        return IDOK;
    };
    Command(33029);
    EXPECT_EQ(tried, (std::vector<std::string>{"C:\\c.exe", "C:\\b.exe"}));
    EXPECT_EQ(presets, (std::vector<int>{0, 2}));
    tried.clear();
    Command(33029);
    EXPECT_EQ(presets.back(), 1);
    EXPECT_TRUE(tried.empty());
}

// F9 (command 611) starts F9WTPATH when it is set, else the order program;
// command 624 starts the investment program or asks for its path.
TEST_F(ExternalProgramsTest, TheF9AndInvestmentProgramsStartInTheirFolders)
{
    const std::filesystem::path invest = InstallStub("invest");
    std::filesystem::create_directories(program.path() / "f9");
    const std::filesystem::path f9 = program.path() / "f9" / "wt9";
    std::filesystem::copy_file(qortest::BuildDir() / "bin" / "program_stub", f9);
    WritePrivateProfileStringA("EXTERN", "F9WTPATH", (program.winPath() + "f9\\wt9.exe").c_str(), Cfg().c_str());
    frame->PreTranslateKey(Qt::Key_F9, Qt::NoModifier);
    ASSERT_TRUE(SpinUntil([&] { return StubLog(f9).size() == 1; }));
    EXPECT_EQ(std::filesystem::path(StubLog(f9)[0].folder), std::filesystem::canonical(program.path() / "f9"));

    Command(624);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ShownText("繁体版暂不支持此功能!"));

    UserSettings().ExternInvest = 1;
    int asked = 0;
    qortest::TestPrograms().runPathDialog = [&](CProgramPathDlg& dlg) {
        dlg.OnInitDialog();
        ++asked;
        EXPECT_EQ(dlg.windowTitle(), ShownText("程序路径"));
        EXPECT_EQ(static_cast<QLabel*>(dlg.item(CProgramPathDlg::IDC_PROMPT))->text(), ShownText("请输入理财程序的路径:"));
        EXPECT_EQ(dlg.path, "*****");
        dlg.path = program.winPath() + "invest.exe";
        return IDOK;
    };
    Command(624);
    ASSERT_TRUE(SpinUntil([&] { return StubLog(invest).size() == 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(StubLog(invest)[0].args.empty());
    char path[256] = {};
    GetPrivateProfileStringA("OTHER", "INVESTPATH", "", path, sizeof path,
                             (program.winPath() + "V0002\\user.ini").c_str());
    EXPECT_EQ(std::string(path), program.winPath() + "invest.exe");
}

// The outside clients of the installation start from their commands in
// their own folders.
TEST_F(ExternalProgramsTest, TheOutsideClientsStartFromTheirCommands)
{
    const std::filesystem::path vexlo = InstallStub("VexloClient");
    std::filesystem::create_directories(program.path() / "GlanvicNews");
    const std::filesystem::path news = program.path() / "GlanvicNews" / "GlanvicNews";
    std::filesystem::copy_file(qortest::BuildDir() / "bin" / "program_stub", news);
    Shell().connect.vexloAsBroker = 0;
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 5, 1003);
    ASSERT_TRUE(SpinUntil([&] { return StubLog(vexlo).size() == 1; }));
    EXPECT_EQ(StubLog(vexlo)[0].args, std::vector<std::string>{"custom"});
    Command(33584);
    ASSERT_TRUE(SpinUntil([&] { return StubLog(news).size() == 1; }));
    EXPECT_TRUE(StubLog(news)[0].args.empty());
    EXPECT_EQ(std::filesystem::path(StubLog(news)[0].folder), std::filesystem::canonical(program.path() / "GlanvicNews"));
}

// Command 33302 runs the speed test; a cancelled test changes nothing, a
// chosen host becomes PrimaryHost.
TEST_F(ExternalProgramsTest, TheHostSpeedTestWritesTheChosenHost)
{
    int runs = 0;
    qortest::TestPrograms().runSpeedTest = [&](CSpeedTestDlg&) {
        ++runs;
        return IDCANCEL;
    };
    Command(33302);
    EXPECT_EQ(runs, 1);
    char text[16] = {};
    GetPrivateProfileStringA("HQHOST", "PrimaryHost", "none", text, sizeof text, Cfg().c_str());
    EXPECT_STREQ(text, "none");
}

// A host used from the list becomes the primary quote host, is written to
// connect.cfg and the login runs again in its reconnect mode.
TEST_F(ExternalProgramsTest, TheHostUsedFromTheSpeedTestReconnects)
{
    HostList& hosts = TheQuoteHostList(0);
    const HostList saved = hosts;
    hosts = HostList{};
    hosts.count = 3;
    for (int i = 0; i < 3; ++i) {
        std::snprintf(hosts.name[i], sizeof hosts.name[i], "host%d", i);
        std::strcpy(hosts.address[i], "127.0.0.1");
        hosts.port[i] = 1;
        hosts.weight[i] = 10;
    }
    std::vector<int> modes;
    qortest::TestDesktop().reloginDialog = [&](int mode) {
        modes.push_back(mode);
        return IDCANCEL;
    };
    qortest::TestPrograms().runSpeedTest = [&](CSpeedTestDlg& dlg) {
        dlg.OnInitDialog();
        QTreeWidget* list = dlg.List();
        if (list->topLevelItemCount() < 3)
            return IDCANCEL;
        list->setCurrentItem(list->topLevelItem(2));
        dlg.OnUseSelected();
        return IDOK;
    };
    Command(33302);
    EXPECT_EQ(hosts.primary, 2);
    char text[16] = {};
    GetPrivateProfileStringA("HQHOST", "PrimaryHost", "none", text, sizeof text, Cfg().c_str());
    EXPECT_STREQ(text, "2");
    EXPECT_EQ(modes, std::vector<int>{1});
    hosts = saved;
}

TEST(PreviousTradingDay, SkipsTheWeekend)
{
    const int32_t cases[][2] = {{20261221, 20261218}, {20261216, 20261215}, {20261219, 20261218},
                                {20261220, 20261218}, {20260301, 20260227}};
    for (const auto& c : cases)
        EXPECT_EQ(PreviousTradingDay(c[0]), c[1]) << c[0];
}

// The start-up step's day-data check: with link 0 online and LocalData on,
// before 15:40 a record of the previous trading day is enough; at 15:41 it
// asks even then.
TEST(AfterCreate, TheDayDataCheckAsksAfterTheClose)
{
    qortest::TempFolder program;
    ResetFrameGlobals(program);
    HistoryConfig().historyRoot = program.winPath() + "vipdoc\\";
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
    ASSERT_TRUE(OpenFrameOnPeer(frame, peer));
    TheHqLinkShell().reconnecting[0] = true;
    ASSERT_EQ(peer->link0.Connect(), 1);
    ASSERT_TRUE(SpinUntil([] { return Shell().online; }));
    Shell().offline = false;
    UserSettings().LocalData = 1;
    TableState().tradingDate = 20261216;
    DayFileRecord day{};
    day.date = 20261215;
    program.write("vipdoc/sh/lday/sh000001.day", std::string(reinterpret_cast<const char*>(&day), sizeof day));
    int minute = 0;
    std::vector<std::string> asked;
    frame->marketMinute = [&] { return minute; };
    frame->offerDayData = [&](const char* q) {
        asked.push_back(q);
        return IDNO;
    };
    minute = 15 * 60 + 40;
    frame->OnAfterCreate();
    EXPECT_TRUE(asked.empty());
    minute = 15 * 60 + 41;
    frame->OnAfterCreate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "您选择了本地数据模式,经检测,本地日线数据可能不全,\r\n\r\n现在是否要下载补全?\n\n");
    // Two days behind asks at any time.
    day.date = 20261214;
    program.write("vipdoc/sh/lday/sh000001.day", std::string(reinterpret_cast<const char*>(&day), sizeof day));
    minute = 600;
    frame->OnAfterCreate();
    EXPECT_EQ(asked.size(), 2u);
    HistoryConfig().historyRoot.clear();
    frame.reset();
    peer.reset();
    plat::SetMessageBoxHook({});
}

} // namespace

namespace {

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        Shell().today = 20261216;
        qortest::TestNotices().showUrgent = [this](const std::string& title, const std::string& body) {
            urgent.push_back(title + "|" + body);
        };
        qortest::TestNotices().runNewVersion = [this](CNewVersionDlg&) {
            ++prompts;
            return IDCANCEL;
        };
        TheAccountChoices() = AccountChoices{};
    }
    void TearDown() override
    {
        qortest::ResetTestNotices();
        TheAccountChoices() = AccountChoices{};
        UrgentNoMoreToday() = false;
        Shell().today = 0;
    }
    void WriteUrgent(int32_t stamp, const char* body)
    {
        NoticeRecord n{};
        std::snprintf(n.title, sizeof n.title, "%s", "Title");
        n.stamp = stamp;
        std::snprintf(n.body, sizeof n.body, "%s", body);
        program.write("V0002/tmp/urgent.dat", std::string(reinterpret_cast<const char*>(&n), sizeof n));
    }
    void WriteVersion(uint8_t level)
    {
        VersionNoticeRecord rec{};
        rec.updateKind = level;
        rec.version = 6.0f;
        program.write("V0002/tmp/needautoup.dat", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
    }
    qortest::TempFolder program;
    std::vector<std::string> urgent;
    int prompts = 0;
};

// The urgent notice shows while its date is today or later and its text is
// not empty, once a day (after "not again today") unless forced.
TEST_F(NoticesTest, TheUrgentNoticeShowsOnceADayUnlessForced)
{
    UrgentNoMoreToday() = true;
    ShowUrgentNotice(0);
    EXPECT_TRUE(urgent.empty());
    WriteUrgent(20261216, "closed tomorrow");
    ShowUrgentNotice(0);
    ShowUrgentNotice(0);
    EXPECT_EQ(urgent, std::vector<std::string>{"Title|closed tomorrow"});
    ShowUrgentNotice(1);
    EXPECT_EQ(urgent.size(), 2u);
    WriteUrgent(20261215, "old");
    ShowUrgentNotice(1);
    WriteUrgent(20261231, "");
    ShowUrgentNotice(1);
    EXPECT_EQ(urgent.size(), 2u);
}

// The new-version prompt: an optional update waits a week after the user
// silenced it; a mandatory one never does; none without a newer version.
TEST_F(NoticesTest, TheNewVersionPromptKeepsTheWeekOfSilence)
{
    ShowNewVersionPrompt();
    WriteVersion(0);
    ShowNewVersionPrompt();
    EXPECT_EQ(prompts, 0);
    WriteVersion(1);
    ShowNewVersionPrompt();
    EXPECT_EQ(prompts, 1);
    TheAccountChoices().weekNoHint = true;
    TheAccountChoices().noHintStartDate = 20261210;
    ShowNewVersionPrompt();
    EXPECT_EQ(prompts, 1);
    TheAccountChoices().noHintStartDate = 20261209;
    ShowNewVersionPrompt();
    EXPECT_EQ(prompts, 2);
    TheAccountChoices().noHintStartDate = 20261215;
    WriteVersion(2);
    ShowNewVersionPrompt();
    EXPECT_EQ(prompts, 3);
}

} // namespace
