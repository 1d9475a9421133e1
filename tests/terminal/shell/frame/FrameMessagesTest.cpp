// Messages of other programs: the "Stock" number, the WM_COPYDATA command
// and the updater's close broadcast.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/hotkey/HotKey.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "outside/vistome/Vistome.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/view/PeerQuotePacket.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/login/SecureAgent.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the frame through the messages other programs and libraries send it, and checks the
// parsers behind those messages on their own. The plain tests call a parser or gate directly with
// tables of input and expected result. The ProgramMessages tests build a real frame in a temporary
// folder, send messages to its window and observe the effect through replaced callbacks and global
// state such as Shell(), UserSettings() and FrameInfo(). The TwoPrograms tests add a test quote
// server and a second process, so the same messages also cross a process boundary. Since the
// globals outlive a test, the fixtures set them up before the frame is made, and several tests put
// back what they changed.
TEST(PeerStockNumbers, MarketDigitLetterPairsAndBadValues)
{
    // The first digit gives the market or the number of letters: 6 is market 0, 7 is market 1,
    // while 8 and 3 leave it open as -1. After 1 or 2 come that many two-digit pairs counted from
    // A = 0, then plain digits. So 1001234 is 00 and 1234, "A1234", and 2250101 is 25, 01 and 01,
    // "ZB01". Pair 26 lies past Z and is refused.
    struct Row {
        int64_t value;
        bool ok;
        int market;
        const char* code;
    } rows[] = {
        {6000001, true, 0, "000001"},  {7600000, true, 1, "600000"}, {8000001, true, -1, "000001"},
        {3000001, true, -1, "000001"}, {1001234, true, -1, "A1234"}, {2250101, true, -1, "ZB01"},
        {2001, true, -1, "001"},       // two pairs do not fit: no letters
        {1261234, false, 0, ""},       // a pair beyond Z
        {6, false, 0, ""},             // nothing after the market digit
        {0, false, 0, ""},
        {-6000001, false, 0, ""},
        {static_cast<int64_t>(0xFFFFFFFFu), false, 0, ""}, // -1 as the sender's 32 bits
    };
    for (const Row& r : rows) {
        // 99 is no market in the table, so an accepted row whose market was not written fails the
        // comparison.
        int market = 99;
        std::string code;
        EXPECT_EQ(DecodePeerStockParam(static_cast<WPARAM>(r.value), &market, &code), r.ok) << r.value;
        // For a refused value the outputs are not compared; only the return value counts.
        if (r.ok) {
            EXPECT_EQ(market, r.market) << r.value;
            EXPECT_EQ(code, r.code) << r.value;
        }
    }
}

// Builds a block of exactly the given size: shorter text is padded with blanks, longer text is
// cut. No terminating zero is added, so a parser has to go by the size it is told.
std::vector<char> Block(const std::string& text, size_t size)
{
    std::vector<char> b(size, ' ');
    std::memcpy(b.data(), text.data(), std::min(size, text.size()));
    return b;
}

TEST(CopyDataCommand, ReadsOnlyTheBlockAndItsFirst98Bytes)
{
    // The text is 43 bytes long. The list begins at byte 35 with the digit 1, which is not part of
    // the code, and the code takes bytes 36 to 41. A 41 byte block therefore ends one digit early
    // and gives "60000".
    const std::string command = "1234567Command=ChangeCode;CodeList=1600000;";
    // taken and found are separate results: a ChangeCode command can be recognised although its
    // code is out of reach. In the last row the command ends at byte 25, but CodeList= starts only
    // at byte 96 and runs past the 98 bytes examined, so taken is true and found is false.
    struct Row {
        std::string text;
        size_t size;
        bool taken, found;
        const char* code;
    } rows[] = {
        {command, 98, true, true, "600000"},
        {command, 41, true, true, "60000"},                  // only what the block holds
        {command, 40, false, false, ""},                     // 40 bytes are not examined
        {command, 45, true, true, "600000"},
        {"1234567Command=Other;CodeList=1600000;", 98, false, false, ""},
        {std::string(80, 'x') + "Command=ChangeCode", 120, false, false, ""},
        {"1234567Command=ChangeCode;" + std::string(70, ' ') + "CodeList=1600000", 200, true, false, ""},
    };
    for (const Row& r : rows) {
        const std::vector<char> b = Block(r.text, r.size);
        std::string code;
        // Starts as true so that the rows expecting false show that the parser clears it, on
        // refused blocks too.
        bool found = true;
        EXPECT_EQ(ParseChangeCodeBlock(b.data(), static_cast<DWORD>(b.size()), &code, &found), r.taken) << r.size;
        EXPECT_EQ(found, r.found) << r.size;
        if (r.found) {
            EXPECT_EQ(code, r.code);
        }
    }
    bool found = true;
    std::string code;
    // A null block is refused even though the size claims 98 bytes.
    EXPECT_FALSE(ParseChangeCodeBlock(nullptr, 98, &code, &found));
}

// One loaded, visible frame per test, with message boxes caught in a list instead of shown. The
// globals are filled before the frame is constructed.
class ProgramMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = program.winPath() + "V0002\\";
        // The settings and the connect configuration are global, so each test starts from fresh
        // records and not from what an earlier test left.
        UserSettings() = UserSettingsRecord{};
        Shell().connect = ConnectConfig{};
        Shell().connect.hasWebInfo = 0;
        // Registering the same name gives the same message number in every program of the session,
        // so a sender needs to know only the name.
        Shell().msgCloseClient = RegisterWindowMessageA("_CLOSECLIENT");
        Shell().msgStock = RegisterWindowMessageA("Stock");
        Shell().quitWithoutQuestions = false;
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        // Answering IDOK at once keeps a modal box from stopping the test. The hook captures this
        // fixture, so TearDown has to remove it before the fixture is destroyed.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        frame = std::make_unique<CMainFrame>();
        // Replaced before the frame is loaded, so that closing the frame in a test writes no
        // settings.
        frame->saveSettings = [] {};
        // If loading fails, the assertion ends SetUp and the test body is skipped; TearDown still
        // runs.
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
    }
    void TearDown() override
    {
        // The frame goes first, while the hook is still set, so a box raised during its
        // destruction is also caught.
        frame.reset();
        Shell().quitWithoutQuestions = false;
        plat::SetMessageBoxHook({});
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    // The texts of the boxes raised so far, in order. A test that checks one step at a time clears
    // the list itself.
    std::vector<QString> boxes;
};

TEST_F(ProgramMessages, CloseClientClosesWithoutQuestions)
{
    // The flag is checked straight after the message, but the close itself may need further turns
    // of the event loop, hence the bounded loop below.
    SendMessage(frame->GetSafeHwnd(), Shell().msgCloseClient, 0, 0);
    EXPECT_TRUE(Shell().quitWithoutQuestions);
    for (int i = 0; i < 20 && !frame->Closed(); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(frame->Closed());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramMessages, AStockOfNoKnownSecurityAndABadCopyDataChangeNothing)
{
    // The negative number already fails to decode. 6000001 decodes to market 0 and code 000001, so
    // it gets past the decoder and has to be stopped by the lookup of the security.
    SendMessage(frame->GetSafeHwnd(), Shell().msgStock, static_cast<WPARAM>(-6000001), 0);
    SendMessage(frame->GetSafeHwnd(), Shell().msgStock, 6000001, 0);
    const std::string text = "1234567Command=ChangeCode;CodeList=1600000;";
    // The size is the 43 bytes of text without the terminating zero. The result 1 tells the sender
    // that the command was taken, even if the frame stays as it was.
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    // Same buffer, smaller stated size: the handler has to judge by cbData and answer 0.
    cds.cbData = 40;
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_FALSE(frame->Closed());
}

} // namespace

namespace {

// The rows share one gate, so their order matters. 10999 comes 999 ms after the accepted 10000 and
// is refused; 11000 is accepted, which shows that a refused press does not start a new second.
// Likewise the press refused at 20000 because of the question does not block the one at 20001.
TEST(HotKeyGateTest, OneKeyASecondAndNoneWhileTheQuestionIsOpen)
{
    HotKeyGate gate;
    struct Row {
        int64_t ms;
        bool question, accepted;
    } rows[] = {
        {10000, false, true}, {10999, false, false}, {11000, false, true}, {20000, true, false},
        {20001, false, true}, {5000, false, true}, // a clock set back does not lock the key
    };
    for (const Row& r : rows)
        EXPECT_EQ(gate.Accept(r.ms, r.question), r.accepted) << r.ms;
}

TEST_F(ProgramMessages, HideKeyHidesTheFrameAndItsWindowsAndKeepsTheHiddenOnesHidden)
{
    // The test moves this clock by hand, so the one second gate is passed or missed without
    // waiting.
    int64_t now = 100000;
    frame->hotKeyClock = [&] { return now; };
    std::vector<QString> asked;
    frame->ask = [&](const char* text, UINT) {
        asked.push_back(QString::fromLocal8Bit(text));
        return IDOK;
    };
    // With Qt::Window these are top-level windows, which Qt does not hide along with their parent,
    // so the frame has to hide them itself. The frame still owns them and deletes them. Only the
    // first is shown, so the test can tell which windows come back.
    auto* shown = new QWidget(frame.get(), Qt::Window);
    auto* hidden = new QWidget(frame.get(), Qt::Window);
    shown->show();
    QApplication::processEvents();

    // The first press at 100000 asks once; the answer IDOK hides the frame and its visible window.
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(frame->HiddenByHotKey());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(shown->isVisible());

    now += 500; // within the second: ignored
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_TRUE(frame->HiddenByHotKey());
    now += 1000;
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, 1002, 0); // the switcher key does not show
    EXPECT_TRUE(frame->HiddenByHotKey());
    // The clock stands at 102500 now, more than a second after the last press, so the boss key is
    // accepted and brings the windows back.
    now += 1000;
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_FALSE(frame->HiddenByHotKey());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(shown->isVisible());
    // Restoring must bring back only what the hot key hid. A window that was hidden before stays
    // hidden.
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(asked.size(), 1u); // showing asks nothing

    // Cancel keeps everything shown; [HOTKEY] INFO hides without asking.
    now += 1000;
    frame->ask = [&](const char*, UINT) { return IDCANCEL; };
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_FALSE(frame->HiddenByHotKey());
    // The question still answers IDCANCEL here, so the frame can only become hidden if the
    // question is skipped.
    UserSettings().INFO = 1;
    now += 1000;
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_TRUE(frame->HiddenByHotKey());
}

} // namespace

namespace {

// The two lists have separate switches: the radar list, kind 0, goes with WarnSwitch and the
// condition list, kind 1, with TjWarnSwitch. Agreeing to the question turns on the switch of the
// requested list alone and then opens it.
TEST_F(ProgramMessages, WarningListCommandsAskToSwitchTheWarningsOn)
{
    std::vector<int> opened;
    frame->warningListOpen = [&](int kind) { opened.push_back(kind); };
    // Captured by reference, so changing it between commands changes the next answer.
    int answer = IDNO;
    int questions = 0;
    frame->ask = [&](const char*, UINT) {
        ++questions;
        return answer;
    };
    UserSettings().WarnSwitch = 0;
    UserSettings().TjWarnSwitch = 0;
    // The question belongs to the online case, so the shell has to count as online before the
    // first command.
    Shell().online = true;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdRadarList, 0);
    EXPECT_TRUE(opened.empty()); // No ends
    answer = IDYES;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConditionList, 0);
    EXPECT_EQ(UserSettings().TjWarnSwitch, 1);
    EXPECT_EQ(UserSettings().WarnSwitch, 0);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConditionList, 0); // already on: no question
    // One question for the refused radar list and one for the first condition list; the repeated
    // command adds none.
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(opened, (std::vector<int>{1, 1}));
    Shell().online = false;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdRadarList, 0); // offline: opens without asking
    EXPECT_EQ(questions, 2);
    // WarnSwitch is still 0, so it is being offline that lets the radar list open here.
    EXPECT_EQ(opened.back(), 0);
}

} // namespace

namespace {

// Each entry carries a market, a code and a marker. The lookup turns market and code into a table
// number, and the marker is stored there only if that number lies within the table. The result
// counts the markers stored, here 2 of 4.
TEST(MineInfo, KnownSecuritiesBelowSixThousandTakeTheirMarker)
{
    std::array<int16_t, kInfoMarkerCount> markers{};
    const StockMineInfo entries[] = {
        {0, {'0', '0', '0', '0', '0', '1'}, 3}, {1, {'6', '0', '0', '0', '0', '0'}, 4},
        {0, {'9', '9', '9', '9', '9', '9'}, 5}, {1, {'6', '0', '0', '0', '0', '1'}, 6},
    };
    // 000001 is 7, 600000 is 5999, 999999 unknown, 600001 is beyond the table.
    const auto number = [](const char* code, int market) -> int {
        const std::string c(code);
        if (market == 0 && c == "000001")
            return 7;
        if (market == 1 && c == "600000")
            return 5999;
        if (market == 1 && c == "600001")
            return 6000;
        // A negative number means an unknown security; it must be skipped and not used as an
        // index.
        return -1;
    };
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer.
    EXPECT_EQ(ApplyMineInfo(entries, 4, markers, +number), 2);
    EXPECT_EQ(markers[7], 3);
    // 5999 is the last number accepted; 6000 would be one past the end of the table.
    EXPECT_EQ(markers[5999], 4);
    EXPECT_EQ(ApplyMineInfo(nullptr, 4, markers, +number), 0);
}

TEST(ModuleActions, TheWordsAndTheCopiedList)
{
    // The low word is the action and the high word the number of securities: (5 << 16) | 14 gives
    // action 14 with 5 securities.
    const ModuleAction a = DecodeModuleAction((5u << 16) | 14u);
    EXPECT_EQ(a.action, 14);
    EXPECT_EQ(a.count, 5);
    const int16_t list[] = {1, 2, 3};
    EXPECT_EQ(CopyModuleList(list, 3), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(CopyModuleList(list, 0).empty());
    // The array holds three numbers, so a count of 6000 has to be refused before anything is read
    // from it.
    EXPECT_TRUE(CopyModuleList(list, 6000).empty());
    EXPECT_TRUE(CopyModuleList(nullptr, 3).empty());
}

// Kinds 0 and 1 are passed on to the information tree. Kinds 2, 3 and 4 set the intraday mode to
// 1, 0 and 2 and post nothing to the tree, as the unchanged count at the end shows.
TEST_F(ProgramMessages, TheInformationLibrarysNotificationsByKind)
{
    std::vector<UINT> posted;
    qortest::TestDesktop().infoTree = [&](UINT m) { posted.push_back(m); };
    VistomeSession().calls.clear();
    SendMessage(frame->GetSafeHwnd(), kMsgInfoNotify, 1, 0);
    EXPECT_EQ(posted, std::vector<UINT>{kMsgInfoNotify});
    // Set to 0 first, so a date above 20000000 afterwards can only come from handling the
    // notification.
    Shell().today = 0;
    SendMessage(frame->GetSafeHwnd(), kMsgInfoNotify, 0, 0); // also refreshes the clock and asks markers
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_GT(Shell().today, 20000000);
    for (WPARAM kind : {2, 3, 4}) {
        SendMessage(frame->GetSafeHwnd(), kMsgInfoNotify, kind, 0);
        EXPECT_EQ(FrameInfo().intradayMode, kind == 2 ? 1 : kind == 3 ? 0 : 2);
    }
    SendMessage(frame->GetSafeHwnd(), kMsgInfoNotify, 9, 0); // unknown: nothing
    EXPECT_EQ(posted.size(), 2u);
    // This message has its own number and reaches the tree as 6420, not under the number it was
    // sent with.
    SendMessage(frame->GetSafeHwnd(), InfoMessages().sendCjzx, 0, 0);
    EXPECT_EQ(posted.back(), 6420u);
}

// 連接資訊主站 and 斷開資訊主站 with the information host of connect.cfg:
// offline the first asks for the quote host; online it connects the
// configured service; the second disconnects it for good and says so.
TEST_F(ProgramMessages, TheInformationHostCommandsConnectAndDisconnect)
{
    quotesrv::InfoHostServer host([](int, const std::string&) { return std::vector<quotesrv::MineTitle>{}; });
    // Port 0 lets the system choose a free port. The configuration written below takes the real
    // one from host.port(), so the host has to be started first.
    ASSERT_TRUE(host.Start(0));
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    program.write("connect.cfg", "[INFOHOST]\r\nInfo=1\r\nHostNum=1\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                     std::to_string(host.port()) + "\r\n");
    // The configuration file has to exist by now, since its path is handed over here.
    INFO_Init(frame->GetSafeHwnd(), 0, AppGlobals().programFolder.c_str(), AppGlobals().userFolder.c_str(), cfg.c_str(),
              "", 6419, 0);
    // The steps build on each other: the connection made by the third is the one the fourth
    // closes. A null box means that no message may appear.
    struct Step {
        const char* why;
        bool online, configured;
        UINT command;
        bool connected;
        const char* box;
    } const steps[] = {
        {"offline", false, true, 33305, false, "请先连接到行情主站!"},
        {"not configured", true, false, 33305, false, nullptr},
        {"connects", true, true, 33305, true, nullptr},
        {"disconnects", true, true, 33306, false, "资讯连接被断开!"},
    };
    for (const Step& st : steps) {
        boxes.clear();
        // Reset at each step, so the count of 100 checked after the disconnect command comes from
        // that command.
        FrameInfo() = FrameInfoState{};
        Shell().online = st.online;
        Shell().connect.hasInfo = st.configured ? 1 : 0;
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, st.command, 0);
        EXPECT_EQ(INFO_IsConnect() != 0, st.connected) << st.why;
        // Fatal on purpose, because boxes[0] is read next and must exist.
        ASSERT_EQ(boxes.size(), st.box ? 1u : 0u) << st.why;
        if (st.box) {
            // The table holds the text before conversion. The box is compared with the result of
            // ConvertText decoded from code page 950, which is Big5.
            EXPECT_EQ(boxes[0], plat::DecodeText(950, ConvertText(st.box))) << st.why;
        }
        if (st.command == 33306) {
            EXPECT_EQ(FrameInfo().infoConnectTries, 100) << st.why;
        }
    }
    // The session is global, so it is closed here, while the local host still exists.
    INFO_DisConnect();
    Shell().online = false;
    Shell().connect = ConnectConfig{};
}

TEST_F(ProgramMessages, InfoDisconnectReconnectsAtMostTenTimesAndOnlyOnline)
{
    Shell().msgInfoDisconnect = RegisterWindowMessageA("InfoDisconnect");
    Shell().msgFirstStepFail = RegisterWindowMessageA("FirstStepFail");
    FrameInfo() = FrameInfoState{};
    VistomeSession().calls.clear();
    Shell().online = false;
    // Offline, the message is ignored and does not use up one of the attempts.
    SendMessage(frame->GetSafeHwnd(), Shell().msgInfoDisconnect, 0, 0);
    EXPECT_EQ(FrameInfo().infoReconnects, 0);
    Shell().online = true;
    // Two messages more than the limit, to show that the counter stops there.
    for (int i = 0; i < 12; ++i)
        SendMessage(frame->GetSafeHwnd(), Shell().msgInfoDisconnect, 0, 0);
    EXPECT_EQ(FrameInfo().infoReconnects, kMaxInfoReconnects);
    // The waits run on timers: the GUI thread goes on at once.
    const auto connects = [] {
        return std::count(VistomeSession().calls.begin(), VistomeSession().calls.end(), "Connect");
    };
    // Checked before the event loop runs: the handler has only scheduled the attempts and made no
    // connection yet.
    EXPECT_EQ(connects(), 0);
    // SpinUntil runs the event loop, which lets the timers fire until the recorded Connect calls
    // match the limit.
    ASSERT_TRUE(SpinUntil([&] { return connects() == kMaxInfoReconnects; }));
    EXPECT_EQ(FrameInfo().infoConnectTries, 0);
    // A value other than 0 is needed to see that the FirstStepFail message resets the counter.
    FrameInfo().infoConnectTries = 3;
    SendMessage(frame->GetSafeHwnd(), Shell().msgFirstStepFail, 0, 0);
    EXPECT_EQ(FrameInfo().infoConnectTries, 0);
    Shell().online = false;
}

TEST_F(ProgramMessages, ModuleActionsReadOnlyTheCallbacksOwnList)
{
    std::vector<std::pair<int, std::vector<int16_t>>> chosen;
    qortest::TestTools().blockChooser = [&](int action, const std::vector<int16_t>& list) { chosen.emplace_back(action, list); };
    // The host keeps the list whose address travels in lParam. The route makes this host the one
    // the frame consults, and ends with the scope.
    FrameModuleHost host(frame.get());
    plat::ScopedRoute<ModuleFrame> route(&host);
    const int16_t* own = host.KeepRequestList({4, 9});
    // A foreign pointer is never followed, whatever the count says.
    const int16_t foreign[2] = {1, 2};
    // The count and action are the same as in the accepted request further down; only the pointer
    // differs, so the pointer alone causes the refusal.
    SendMessage(frame->GetSafeHwnd(), kMsgPluginRequest, (2u << 16) | 14u, reinterpret_cast<LPARAM>(foreign));
    EXPECT_TRUE(chosen.empty());
    SendMessage(frame->GetSafeHwnd(), kMsgPluginRequest, (0u << 16) | 14u, reinterpret_cast<LPARAM>(own));
    EXPECT_TRUE(chosen.empty()); // no securities
    SendMessage(frame->GetSafeHwnd(), kMsgPluginRequest, (2u << 16) | 14u, reinterpret_cast<LPARAM>(own));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].second, (std::vector<int16_t>{4, 9}));

    // Actions that post commands and keys; unknown ones go to the bars' hook.
    std::vector<int> other;
    qortest::TestDesktop().otherModuleAction = [&](int action, LPARAM) { other.push_back(action); };
    // Neither request carries a list, and both reach the hook with their action number unchanged.
    SendMessage(frame->GetSafeHwnd(), kMsgPluginRequest, 28, 0);
    SendMessage(frame->GetSafeHwnd(), kMsgPluginRequest, 99, 0);
    EXPECT_EQ(other, (std::vector<int>{28, 99}));
}

// The icon hook records every show and remove in order, so the list tells both the state and how
// often it changed.
TEST_F(ProgramMessages, TheTrayIconAndItsMenu)
{
    std::vector<bool> icon;
    int menus = 0;
    qortest::TestDesktop().trayIcon = [&](bool shown) { icon.push_back(shown); };
    qortest::TestDesktop().trayMenu = [&] { ++menus; };
    UserSettings().Min2Tray = 1;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdMinimize, 0);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(icon, std::vector<bool>{true});
    // A click on the icon restores the frame and removes the icon.
    SendMessage(frame->GetSafeHwnd(), kMsgTrayNotify, 0, WM_LBUTTONDOWN);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(icon, (std::vector<bool>{true, false}));
    SendMessage(frame->GetSafeHwnd(), kMsgTrayNotify, 0, WM_RBUTTONDOWN);
    EXPECT_EQ(menus, 1);
    // Without Min2Tray the frame only minimises.
    UserSettings().Min2Tray = 0;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdMinimize, 0);
    // Still the two earlier entries, so this minimise touched no icon.
    EXPECT_EQ(icon.size(), 2u);
}

TEST_F(ProgramMessages, ActivationShowsTheTickerInItsOwnWindowAndServerWarningsOpenBothLists)
{
    int tickerShown = 0;
    bool own = false;
    qortest::TestDesktop().tickerOwnWindow = [&] { return own; };
    qortest::TestDesktop().tickerShow = [&] { ++tickerShown; };
    // The ticker is shown only if the application is being activated (wParam 1) and the ticker has
    // its own window. Of the three messages only the second meets both, so the count ends at 1.
    SendMessage(frame->GetSafeHwnd(), kMsgActivateApp, 1, 0);
    EXPECT_EQ(tickerShown, 0);
    own = true;
    SendMessage(frame->GetSafeHwnd(), kMsgActivateApp, 1, 0);
    SendMessage(frame->GetSafeHwnd(), kMsgActivateApp, 0, 0);
    EXPECT_EQ(tickerShown, 1);

    std::vector<int> opened;
    frame->warningListOpen = [&](int kind) { opened.push_back(kind); };
    int sheets = 0;
    qortest::TestDesktop().serverWarnSettings = [&] { ++sheets; };
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdServerWarnings, 0);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdServerWarnSettings, 0);
    // The warnings command opens kinds 2 and 3 in this order, while the settings command opens one
    // sheet and no list.
    EXPECT_EQ(opened, (std::vector<int>{2, 3}));
    EXPECT_EQ(sheets, 1);
}

} // namespace

namespace {

// The terminal and another program: ipc_peer sends "Stock",
// "Query_Trade_Stock_Code", WM_COPYDATA and "_CLOSECLIENT" from its own
// process; the terminal's quotes come from the test quote server.
class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        Shell().msgStock = RegisterWindowMessageA("Stock");
        Shell().msgQueryTradeStockCode = RegisterWindowMessageA("Query_Trade_Stock_Code");
        Shell().msgCloseClient = RegisterWindowMessageA("_CLOSECLIENT");
        Shell().quitWithoutQuestions = false;
        // Creates both the frame and the quote server peer. The code is read from the peer's
        // market afterwards, so this step must succeed first.
        ASSERT_TRUE(OpenFrameOnPeer(frame, peer));
        // Record 3 of market 0. The online query test puts the same number 3 into the alert list,
        // so the two have to be changed together.
        const StockRecord& first = peer->market.table(0)[3];
        code = std::string(first.code, 6);
    }
    // The online query leaves its security in the global PeerQuote(), so the subscription is
    // dropped here and does not reach the next test.
    void TearDown() override
    {
        peer.reset();
        frame.reset();
        plat::SetMessageBoxHook({});
        Shell().quitWithoutQuestions = false;
        UnsubscribePeer();
    }
    // Runs ipc_peer with the arguments while the terminal handles its
    // messages; its output lines.
    QStringList RunPeer(const QStringList& args, const std::function<void()>& meanwhile = {})
    {
        QProcess p;
        p.start(QString::fromStdString((qortest::BuildDir() / "bin" / "ipc_peer").string()), args);
        // An empty list makes the callers' comparisons fail, so a peer that could not start does
        // not pass unnoticed.
        if (!p.waitForStarted(5000))
            return {};
        bool ran = false;
        // The peer sends messages to this process and waits for results, so a blocking wait would
        // leave both sides stuck. Spinning keeps the terminal answering. The first output of the
        // peer is the signal to run meanwhile, and ran limits that to one call even though the
        // condition is tested again and again.
        SpinUntil([&] {
            if (!ran && meanwhile && p.bytesAvailable() > 0) {
                ran = true;
                meanwhile();
            }
            return p.state() == QProcess::NotRunning;
        }, 15000);
        return QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The blank after 120 is part of the match, so a longer number that begins with 120 is not
    // counted.
    static int Packets(const QStringList& lines)
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("packet 120 "); }));
    }
    // The code's bytes in lower case hex, as the peer prints packets: "000001" becomes
    // "303030303031".
    std::string CodeHex() const { return QByteArray::fromStdString(code).toHex().toStdString(); }

    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
    std::string code;
};

TEST_F(TwoPrograms, QueryTradeStockCodeAnswersAtOnceOfflineAndWithTheNextQuoteOnline)
{
    // The leading 6 means market 0, the market the code was taken from; code 000001 would be sent
    // as 6000001.
    const QString value = QString::fromStdString("6" + code);
    // Offline: the stored quote, at once; nothing stays subscribed.
    QStringList out = RunPeer({"send", "QorW", "Query_Trade_Stock_Code", value, "wait"});
    ASSERT_EQ(Packets(out), 1) << out.join('|').toStdString();
    EXPECT_NE(out.filter("packet").first().toStdString().find(CodeHex()), std::string::npos);
    // An empty code means that no subscription is held.
    EXPECT_EQ(PeerQuote().code[0], 0);

    // Online: nothing at once; the next quote of the security answers.
    TheHqLinkShell().reconnecting[0] = true;
    ASSERT_EQ(peer->link0.Connect(), 1);
    ASSERT_TRUE(SpinUntil([] { return Shell().online; }));
    // Prepares the alert poll to cover exactly one security, the number 3 from which the fixture
    // took its code.
    UserSettings().WarnSwitch = 1;
    Layouts().radar.sound = 0;
    AlertList().count = 1;
    AlertList().numbers[0] = 3;
    FrameClock().alertRounds = 1;
    // Starts at -1 so that the check for 0 also fails if the function below did not run.
    int sentAtOnce = -1;
    out = RunPeer({"send", "QorW", "Query_Trade_Stock_Code", value, "wait"}, [&] {
        // The peer has posted its query: let the terminal take it, then poll.
        SpinUntil([] { return PeerQuote().code[0] != 0; }, 3000);
        // Read before the timer handler is called, because the quote that the poll brings would
        // change what is being checked.
        sentAtOnce = PeerQuote().firstSent;
        frame->OnAlertTimer();
    });
    EXPECT_EQ(sentAtOnce, 0);
    EXPECT_EQ(Packets(out), 1) << out.join('|').toStdString();
    // Unlike the offline query, the online one stays subscribed after it has been answered.
    EXPECT_EQ(std::string(PeerQuote().code), code);
    AlertList().count = 0;
    UserSettings().WarnSwitch = 0;
}

TEST_F(TwoPrograms, CopyDataAndTheUpdatersCloseBroadcast)
{
    // Here the digit before the code is 0, followed by the six characters of the code.
    const QString command = QString::fromStdString("1234567Command=ChangeCode;CodeList=0" + code + ";");
    EXPECT_EQ(RunPeer({"copydata", "QorW", "98", command}), QStringList{"result 1"});
    EXPECT_EQ(RunPeer({"copydata", "QorW", "40", command}), QStringList{"result 0"}); // 40 bytes are not examined
    EXPECT_EQ(RunPeer({"broadcast", "Stock", QString::fromStdString("6" + code)}), QStringList{"sent"});
    EXPECT_FALSE(frame->Closed());
    EXPECT_EQ(RunPeer({"broadcast", "_CLOSECLIENT", "0"}), QStringList{"sent"});
    // The broadcast returns to its sender before the frame has closed, so the close is awaited.
    ASSERT_TRUE(SpinUntil([&] { return frame->Closed(); }));
    EXPECT_TRUE(Shell().quitWithoutQuestions);
}

// The data callback of the outside libraries, answered through the frame:
// brief quotes go out as window 7 and come back into the table with the
// asking library told; the status record carries the login's identity.
TEST_F(TwoPrograms, TheDataCallbacksBriefQuotesAndStatusRecord)
{
    TheHqLinkShell().reconnecting[0] = true;
    ASSERT_EQ(peer->link0.Connect(), 1);
    ASSERT_TRUE(SpinUntil([] { return Shell().online; }));
    TradeClock().loggedIn = true;
    StockRecord* stock = peer->store->FindStock(code.c_str(), 0);
    ASSERT_NE(stock, nullptr);
    // A quote of the table no server sent: the reply replaces it.
    QuoteSnapshot stale{};
    // The stored quote is read first and only its last price changed, so the other fields keep
    // their values.
    peer->store->GetQuote(stock, &stale);
    stale.last = 0.01f;
    // The record's position in the array of market 0 is the number SetQuote expects, so stock has
    // to point into that array.
    peer->store->SetQuote(0, static_cast<int16_t>(stock - peer->store->Records(0)), stale);
    VistomeSession().calls.clear();
    // The key is 7 bytes: the market, here 0, then the six characters of the code without a
    // terminating zero.
    uint8_t key[7] = {0};
    std::memcpy(key + 1, code.data(), 6);
    // The call only starts the request. The quote comes later through the event loop, and the
    // GetHQACK call recorded for the library marks its arrival.
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 120, key, 1, tag_NTime{}, tag_NTime{}, 0, 2), 1);
    const auto told = [] {
        return std::count(VistomeSession().calls.begin(), VistomeSession().calls.end(), "GetHQACK") == 1;
    };
    ASSERT_TRUE(SpinUntil(told));
    QuoteSnapshot after{};
    peer->store->GetQuote(stock, &after);
    // The planted price was 0.01, so anything above 0.5 has to come from the reply.
    EXPECT_GT(after.last, 0.5f);

    TheUserIdentity().identity = "ID7";
    uint8_t status[kStatusRecordSize];
    // Filled with a value other than zero, so the comparison with "ID7" holds only if the callback
    // also writes the terminating zero.
    std::memset(status, 0xEE, sizeof status);
    EXPECT_EQ(PluginDataCallback(code.c_str(), 0, 122, status, 0, tag_NTime{}, tag_NTime{}, 0, 0), 0);
    EXPECT_EQ(status[5], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(status + 6), "ID7");
    // The identity and the login flag are global and would carry over into later tests.
    TheUserIdentity().identity.clear();
    TradeClock().loggedIn = false;
}

} // namespace
