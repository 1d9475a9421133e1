// Messages of other programs: the "Stock" number, the WM_COPYDATA command
// and the updater's close broadcast.

#include "tests/support/TempFolder.h"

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
