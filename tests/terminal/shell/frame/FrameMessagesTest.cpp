// Messages of other programs: the "Stock" number, the WM_COPYDATA command
// and the updater's close broadcast.

#include "tests/support/TempFolder.h"

#include "platform/hotkey/HotKey.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "terminal/core/AppGlobals.h"
#include "terminal/core/UserSettingsRecord.h"
#include "terminal/core/ViewRegistry.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PeerStockNumbers, MarketDigitLetterPairsAndBadValues)
{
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
        int market = 99;
        std::string code;
        EXPECT_EQ(DecodePeerStockParam(static_cast<WPARAM>(r.value), &market, &code), r.ok) << r.value;
        if (r.ok) {
            EXPECT_EQ(market, r.market) << r.value;
            EXPECT_EQ(code, r.code) << r.value;
        }
    }
}

std::vector<char> Block(const std::string& text, size_t size)
{
    std::vector<char> b(size, ' ');
    std::memcpy(b.data(), text.data(), std::min(size, text.size()));
    return b;
}

TEST(CopyDataCommand, ReadsOnlyTheBlockAndItsFirst98Bytes)
{
    const std::string command = "1234567Command=ChangeCode;CodeList=1600000;";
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
        bool found = true;
        EXPECT_EQ(ParseChangeCodeBlock(b.data(), static_cast<DWORD>(b.size()), &code, &found), r.taken) << r.size;
        EXPECT_EQ(found, r.found) << r.size;
        if (r.found) {
            EXPECT_EQ(code, r.code);
        }
    }
    bool found = true;
    std::string code;
    EXPECT_FALSE(ParseChangeCodeBlock(nullptr, 98, &code, &found));
}

class ProgramMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = program.winPath() + "V0002\\";
        UserSettings() = UserSettingsRecord{};
        Shell().connect = ConnectConfig{};
        Shell().connect.hasWebInfo = 0;
        Shell().msgCloseClient = RegisterWindowMessageA("_CLOSECLIENT");
        Shell().msgStock = RegisterWindowMessageA("Stock");
        Shell().quitWithoutQuestions = false;
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        Shell().quitWithoutQuestions = false;
        plat::SetMessageBoxHook({});
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::vector<QString> boxes;
};

TEST_F(ProgramMessages, CloseClientClosesWithoutQuestions)
{
    SendMessage(frame->GetSafeHwnd(), Shell().msgCloseClient, 0, 0);
    EXPECT_TRUE(Shell().quitWithoutQuestions);
    for (int i = 0; i < 20 && !frame->Closed(); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(frame->Closed());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramMessages, AStockOfNoKnownSecurityAndABadCopyDataChangeNothing)
{
    SendMessage(frame->GetSafeHwnd(), Shell().msgStock, static_cast<WPARAM>(-6000001), 0);
    SendMessage(frame->GetSafeHwnd(), Shell().msgStock, 6000001, 0);
    const std::string text = "1234567Command=ChangeCode;CodeList=1600000;";
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    cds.cbData = 40;
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_FALSE(frame->Closed());
}

} // namespace

namespace {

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
    int64_t now = 100000;
    frame->hotKeyClock = [&] { return now; };
    std::vector<QString> asked;
    frame->ask = [&](const char* text, UINT) {
        asked.push_back(QString::fromLocal8Bit(text));
        return IDOK;
    };
    auto* shown = new QWidget(frame.get(), Qt::Window);
    auto* hidden = new QWidget(frame.get(), Qt::Window);
    shown->show();
    QApplication::processEvents();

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
    now += 1000;
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_FALSE(frame->HiddenByHotKey());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(asked.size(), 1u); // showing asks nothing

    // Cancel keeps everything shown; [HOTKEY] INFO hides without asking.
    now += 1000;
    frame->ask = [&](const char*, UINT) { return IDCANCEL; };
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_FALSE(frame->HiddenByHotKey());
    UserSettings().INFO = 1;
    now += 1000;
    SendMessage(frame->GetSafeHwnd(), WM_HOTKEY, kBossHotKey, 0);
    EXPECT_TRUE(frame->HiddenByHotKey());
}

} // namespace

namespace {

TEST_F(ProgramMessages, WarningListCommandsAskToSwitchTheWarningsOn)
{
    std::vector<int> opened;
    frame->warningListOpen = [&](int kind) { opened.push_back(kind); };
    int answer = IDNO;
    int questions = 0;
    frame->ask = [&](const char*, UINT) {
        ++questions;
        return answer;
    };
    UserSettings().WarnSwitch = 0;
    UserSettings().TjWarnSwitch = 0;
    Shell().online = true;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdRadarList, 0);
    EXPECT_TRUE(opened.empty()); // No ends
    answer = IDYES;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConditionList, 0);
    EXPECT_EQ(UserSettings().TjWarnSwitch, 1);
    EXPECT_EQ(UserSettings().WarnSwitch, 0);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConditionList, 0); // already on: no question
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(opened, (std::vector<int>{1, 1}));
    Shell().online = false;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdRadarList, 0); // offline: opens without asking
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(opened.back(), 0);
}

} // namespace
