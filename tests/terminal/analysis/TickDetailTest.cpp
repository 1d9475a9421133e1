/*
 * Drives the tick-detail window, which shows one security on one past day in two panes: an
 * intraday chart in slot 0 and, in slot 1, a pane chosen by the current tab. The fixture opens the
 * dialog with a callback that plays the owner: it gets a direction and returns the neighbouring
 * day, or -1. Requests carry a tag with the window's number and a routing code with the slot, and
 * replies are handed back by the same two values. The tab, the pane width and the day bar are
 * process-wide, so tests set them before the window opens.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/analysis/AnalysisKeys.h"
#include "terminal/analysis/TickDetailDlg.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/side/BarInfoUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"

#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// An intraday chart that keeps Escape while its cursor is up.
class EscapeKeepingUnit : public CPlaceholderUnit {
public:
    explicit EscapeKeepingUnit(const UnitCreateInfo& info) : CPlaceholderUnit(info, UT_ZST) {}
    // Returns 1 when the key is used up and 0 when the window may act on it; keys other than
    // Escape (27) take the placeholder's own path.
    int OnKey(uint32_t key) override
    {
        if (key == 27)
            return cursorUp ? 1 : 0;
        return CPlaceholderUnit::OnKey(key);
    }
    // Static because the dialog creates the unit itself; the test can switch the state without
    // holding a pointer.
    static bool cursorUp;
};
bool EscapeKeepingUnit::cursorUp = true;

// A unit that counts the replies handed to it and their sub-index.
class ReplyCountingUnit : public CPlaceholderUnit {
public:
    ReplyCountingUnit(const UnitCreateInfo& info, int type) : CPlaceholderUnit(info, type) {}
    int OnReply(int sub) override
    {
        ++counted;
        lastSub = sub;
        return 1;
    }
    int counted = 0;
    // Starts at -1 so that a reply with sub-index 0 can be told from no reply.
    int lastSub = -1;
};

class TickDetailTest : public zsttest::MinuteFixture {
protected:
    void SetUp() override
    {
        MinuteFixture::SetUp();
        // The tab outlives a window, so one left by an earlier test would decide which pane slot 1
        // gets.
        TickDetailTab() = 0;
        // The split test writes this setting; a fixed start keeps the other tests independent of
        // it.
        UserSettings().FixedWidth = 188;
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text.toStdString());
            return IDOK;
        });
        number = Number("000001", 0);
        ASSERT_GE(number, 0);
    }
    void TearDown() override
    {
        // Test constructors are registered for the whole process and must not reach the next
        // test's window.
        SetUnitConstructor(UT_ZST, nullptr);
        SetUnitConstructor(UT_TICK, nullptr);
        TickDetailTab() = 0;
        MinuteFixture::TearDown();
    }
    // Sizes and shows the window and lets Qt deliver the events before OnInitDialog, so the panes
    // are set up on a window that already has its geometry. The caller owns the dialog and may
    // reset it early to check what it leaves behind.
    std::unique_ptr<CTickDetailDlg> Open(int day, std::function<int(int)> owner)
    {
        auto dlg = std::make_unique<CTickDetailDlg>(number, day, std::move(owner));
        dlg->resize(640, 460);
        dlg->show();
        QApplication::processEvents();
        dlg->OnInitDialog();
        return dlg;
    }
    std::vector<std::string> messages;
    int16_t number = -1;
};

TEST_F(TickDetailTest, UnitsAskTheServerForThePastDayAndRepliesReachThemBySlot)
{
    market.tickDay = true;
    Connect();
    auto dlg = Open(20261215, [](int) { return -1; });
    // Replies of the link now come to the window, which hands them on by slot.
    TheHqLinkShell().replyWindow = dlg->GetSafeHwnd();
    ASSERT_EQ(dlg->UnitType(0), UT_ZST);
    ASSERT_EQ(dlg->UnitType(1), UT_TICK);
    EXPECT_NE(dlg->RequestTag(), 0);
    // The 16-bit tag has the window's number above its lowest ten bits, so the shift leaves just
    // that number.
    EXPECT_EQ(dlg->RequestTag() >> 10, CTickDetailDlg::kRequestWindow);
    // Both slots ask, each with its own routing code.
    EXPECT_TRUE(Spin([&] {
        bool left = false, right = false;
        // Routing is (slot + 1) * 256 plus a sub-index: 259 / 256 - 1 is slot 0, 512 / 256 - 1 is
        // slot 1. The whole list is scanned on each try, so the order of arrival is irrelevant.
        for (const zsttest::SeenRequest& r : Requests()) {
            left = left || r.routing / 256 - 1 == 0;
            right = right || r.routing / 256 - 1 == 1;
        }
        return left && right;
    }));
    Settle();
    dlg->Layout(CTickDetailDlg::kRepaint0);
    QApplication::processEvents();
    // The title names the security, the day and its weekday.
    const std::string title = dlg->TitleText().toStdString();
    EXPECT_NE(title.find(analysistest::U8(u"(000001) 2026年12月15日 星期二")), std::string::npos) << title;
    EXPECT_TRUE(analysistest::SaveWindowShot(dlg.get(), "analysis_tick_detail"));
    // The other tabs: per-minute trades, the bid and ask levels, the values.
    for (int tab : {1, 2, 3}) {
        SendMessage(dlg->GetSafeHwnd(), WM_COMMAND, CTickDetailDlg::kFirstTabCommand + static_cast<UINT>(tab), 0);
        EXPECT_EQ(dlg->CurrentTab(), tab);
    }
    EXPECT_EQ(dlg->UnitType(1), UT_HISK);
    SendMessage(dlg->GetSafeHwnd(), WM_COMMAND, CTickDetailDlg::kFirstTabCommand + 2, 0);
    EXPECT_EQ(dlg->UnitType(1), UT_MMP);
    Settle();
    dlg->Layout(CTickDetailDlg::kRepaint0);
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(dlg.get(), "analysis_tick_detail_bidask"));
}

TEST_F(TickDetailTest, RepliesGoToTheSlotTheirOwnerIdNamesOnlyWithTheWindowsTag)
{
    Connect();
    // Registered before Open, because the window creates its units while it opens.
    SetUnitConstructor(UT_ZST, [](const UnitCreateInfo& info) -> CUnit* { return new ReplyCountingUnit(info, UT_ZST); });
    SetUnitConstructor(UT_TICK, [](const UnitCreateInfo& info) -> CUnit* { return new ReplyCountingUnit(info, UT_TICK); });
    auto dlg = Open(20261215, [](int) { return -1; });
    // A unit's request preamble gives the window its tag of window 12.
    const uint16_t tag = dlg->UnitQuoteRequest(0).tag;
    EXPECT_EQ(tag, dlg->RequestTag());
    ASSERT_EQ(tag >> 10, CTickDetailDlg::kRequestWindow);
    auto* left = static_cast<ReplyCountingUnit*>(dlg->Unit(0));
    auto* right = static_cast<ReplyCountingUnit*>(dlg->Unit(1));
    // The link's own header is patched in place, so one case differs from the next only in tag and
    // routing.
    uint8_t* header = const_cast<uint8_t*>(link->headerArea());
    // With the right tag, 2 * 256 + 99 = 611 goes to slot 1 with sub-index 99, while 3 * 256 + 1 =
    // 769 would be slot 2, which does not exist. Routing -256 and 5 give a slot below 0. The last
    // three have routing codes of real slots but a foreign tag: the next tag, 0, and one of window
    // 1.
    struct Case {
        uint16_t tag;
        int16_t routing;
        int left, right, sub;
    } cases[] = {
        {tag, 1 * 256 + 3, 1, 0, 3},   {tag, 2 * 256 + 99, 0, 1, 99}, {tag, 3 * 256 + 1, 0, 0, -1},
        {tag, -256, 0, 0, -1},         {tag, 5, 0, 0, -1},            {uint16_t(tag + 1), 256, 0, 0, -1},
        {0, 256, 0, 0, -1},            {uint16_t(1 << 10 | 5), 512, 0, 0, -1},
    };
    for (const Case& c : cases) {
        left->counted = right->counted = 0;
        left->lastSub = right->lastSub = -1;
        HqPut16(header + 5, c.tag);
        // The cast keeps the bit pattern: -256 goes out as 0xFF00.
        HqPut16(header + 7, static_cast<uint16_t>(c.routing));
        dlg->OnQuoteReply(0, ReadHqReplyHeader(header), nullptr, 0);
        EXPECT_EQ(left->counted, c.left) << c.tag << "/" << c.routing;
        EXPECT_EQ(right->counted, c.right) << c.tag << "/" << c.routing;
        if (c.sub >= 0) {
            EXPECT_EQ(c.left ? left->lastSub : right->lastSub, c.sub);
        }
    }
}

TEST_F(TickDetailTest, TheSplitStaysWithinItsRangeAndIsDrawnByXor)
{
    auto dlg = Open(20261215, [](int) { return -1; });
    const int cx = dlg->Surface()->width();
    // The case of 400 must lie inside the surface, or the pixel checks would read outside it.
    ASSERT_GT(cx, 500);
    struct Case {
        // The pane width is held between 158 and 300: 100 is widened to 158, 400 is cut to 300,
        // and 200 stays.
        int fromRight, width;
    } cases[] = {{100, 158}, {400, 300}, {200, 200}};
    for (const Case& c : cases) {
        const int split = cx - dlg->PaneWidth();
        dlg->OnLButtonDown(split + 2, 100);
        ASSERT_TRUE(dlg->Dragging());
        // A deep copy, as the next move draws on this same image.
        const QImage before = dlg->Surface()->surface().copy();
        // The line follows the mouse even to 100 and 400; the limits show up in the width after
        // the release.
        dlg->OnMouseMove(cx - c.fromRight, 100);
        // The line is drawn on the retained surface, then taken back.
        EXPECT_NE(dlg->Surface()->surface().pixel(cx - c.fromRight, 50), before.pixel(cx - c.fromRight, 50));
        dlg->OnLButtonUp(cx - c.fromRight, 100);
        EXPECT_FALSE(dlg->Dragging());
        EXPECT_EQ(UserSettings().FixedWidth, c.width) << c.fromRight;
        EXPECT_EQ(dlg->Unit(1)->rect.right - dlg->Unit(1)->rect.left, c.width);
        EXPECT_EQ(dlg->Unit(0)->rect.right, cx - c.width);
    }
}

TEST_F(TickDetailTest, KeysStepTheDayAndTheTabsOnlyWhereThereIsSomewhereToGo)
{
    int asked = -1;
    // Captured by reference: changing it alters what the owner says to the next key.
    int answer = 20261214;
    auto dlg = Open(20261215, [&](int direction) {
        asked = direction;
        return answer;
    });
    dlg->OnKeyUp(kVkPrior, false);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dlg->Day(), 20261214);
    EXPECT_NE(dlg->TitleText().toStdString().find(analysistest::U8(u"2026年12月14日 星期一")), std::string::npos);
    // The last day: the owner has no later one (or names the same day).
    const QString title = dlg->windowTitle();
    // The answer -1 and the day already shown must both leave day and title alone, though the
    // owner is asked each time.
    for (int none : {-1, 20261214}) {
        answer = none;
        dlg->OnKeyUp(kVkNext, false);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dlg->Day(), 20261214);
        EXPECT_EQ(dlg->windowTitle(), title);
    }
    // "+" through the tabs, Shift+"+" back.
    dlg->OnKeyUp(kVkAdd, true);
    // The tabs wrap round at both ends: back from 0 is 3, and on from 3 is 0.
    EXPECT_EQ(dlg->CurrentTab(), 3);
    dlg->OnKeyUp(kVkAdd, false);
    EXPECT_EQ(dlg->CurrentTab(), 0);
    dlg->OnKeyUp(kVkAdd, false);
    EXPECT_EQ(dlg->CurrentTab(), 1);
    // Closed first, so the tab is read from what outlives the window.
    dlg.reset();
    // The next window opens on the tab the last one showed.
    EXPECT_EQ(TickDetailTab(), 1);
}

TEST_F(TickDetailTest, TheValuesTabShowsTheBarTheChartChoseAndFollowsItsDays)
{
    // What the K-line chart leaves before it opens the window, and the
    // neighbouring day it names on PageUp.
    FxtDayShared().dayBar = KLineBar{20261215, 10.0f, 11.0f, 9.5f, 10.5f, 1.5e8f, 2000000, 0};
    // The change row is close less previous close: 10.5 - 10.0 = 0.50, right-aligned in nine
    // characters.
    FxtDayShared().previousClose = 10.0f;
    TickDetailTab() = 3;
    // The owner replaces the shared bar before it returns the day, so the window finds the new bar
    // when it moves there.
    auto dlg = Open(20261215, [](int) {
        FxtDayShared().dayBar = KLineBar{20261214, 9.0f, 10.2f, 8.9f, 10.0f, 1.0e8f, 1000000, 0};
        FxtDayShared().previousClose = 0.0f;
        return 20261214;
    });
    ASSERT_EQ(dlg->UnitType(1), UT_HISK);
    auto* info = dynamic_cast<CBarInfoUnit*>(dlg->Unit(1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ProcessMsg(UM_GET_DATE, 0, 0), 20261215);
    EXPECT_EQ(info->ProcessMsg(UM_GET_STOCK, 0, 0), number);
    EXPECT_EQ(info->Rows(FxtDayShared().dayBar, FxtDayShared().previousClose)[7].value, "     0.50");
    dlg->Layout(CTickDetailDlg::kRepaint0);
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(dlg.get(), "analysis_tick_detail_bar_info"));
    dlg->OnKeyUp(kVkPrior, false);
    // The pane is kept across the step, which is what lets the test go on using info.
    EXPECT_EQ(info, dlg->Unit(1));
    EXPECT_EQ(info->ProcessMsg(UM_GET_DATE, 0, 0), 20261214);
    // The day before has no close before it in the chart: no change.
    EXPECT_EQ(info->Rows(FxtDayShared().dayBar, FxtDayShared().previousClose)[7].value, "");
    dlg.reset();
    FxtDayShared() = FxtDayShare{};
}

TEST_F(TickDetailTest, AnEscapeTheChartTakesLeavesTheWindowOpen)
{
    SetUnitConstructor(UT_ZST, [](const UnitCreateInfo& info) -> CUnit* { return new EscapeKeepingUnit(info); });
    EscapeKeepingUnit::cursorUp = true;
    auto dlg = Open(20261215, [](int) { return -1; });
    EXPECT_TRUE(dlg->OnKeyDown(kVkEscape));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->Unit(0), nullptr);
    EscapeKeepingUnit::cursorUp = false;
    EXPECT_FALSE(dlg->OnKeyDown(kVkEscape));
    EXPECT_FALSE(dlg->isVisible());
    // The dialog object is still alive here; closing has already given up its units.
    EXPECT_EQ(dlg->Unit(0), nullptr);
}

TEST_F(TickDetailTest, OnlyTheTradeListExportsText)
{
    TickDetailTab() = 1;
    auto dlg = Open(20261215, [](int) { return -1; });
    ASSERT_EQ(dlg->UnitType(1), UT_FSB);
    const std::string path = folder.winPath() + "minute.txt";
    dlg->runExportDialog = [&](const std::string& stem, int* format, std::string* out) {
        EXPECT_EQ(stem, "20261215-000001");
        *format = CExportDataDlg::FormatText;
        *out = path;
        return IDOK;
    };
    dlg->Export();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], analysistest::U8(u"僅分時成交明細能導出文本數據!"));
    EXPECT_FALSE(std::filesystem::exists(plat::ToNativePath(path)));
    // A picture is written from any pane, and then asked about.
    messages.clear();
    std::string opened;
    dlg->openFile = [&](const std::string& p) { opened = p; };
    const std::string picture = folder.winPath() + "day.bmp";
    dlg->runExportDialog = [&](const std::string&, int* format, std::string* out) {
        *format = CExportDataDlg::FormatPicture;
        *out = picture;
        return IDOK;
    };
    dlg->Export();
    EXPECT_TRUE(std::filesystem::exists(plat::ToNativePath(picture)));
    // The hook answers IDOK to the question, and so the path reaches openFile.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(opened, picture);
}

} // namespace
