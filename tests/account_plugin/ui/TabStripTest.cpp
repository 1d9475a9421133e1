// The tab strip: the layout worked by hand, overflow and scrolling, the
// clicks of plain and menu tabs, and its faces.

#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/TabStripWnd.h"

#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/support/TrackedMenus.h"

#include "shared/controls/NewMenu.h"

#include "platform/wnd/Wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

using namespace moxavel;

namespace {

// A window that keeps what is posted to it.
class Recorder : public QWidget, public plat::Wnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        got.push_back({message, wParam, lParam});
        return 0;
    }
    QWidget* widget() override { return this; }
    std::vector<Message> got;
};

// For a plain tab message, p1 and p2 reach the notify window as the message, its wParam and its
// lParam. A tab with menu set to 1 opens a pop-up instead, and the strip replaces the 0 given as
// its message with 273, which is WM_COMMAND.
struct TabText {
    const char* text;
    int message, p1, p2, menu;
};
// The controller's tabs.
const TabText kTabs[] = {
    {"数据", 0, 1073, 0, 1},   {"币种", 0, 1053, 0, 1},   {"持仓饼", 5082, 0, 0, 0}, {"持仓表", 5082, 128, 1, 0},
    {"流水表", 5082, 128, 2, 0}, {"分布图", 5082, 16, 1, 0}, {"成本图", 5082, 144, 0, 0}, {"盈亏图", 5082, 32, 6, 0},
    {"市资图", 5082, 32, 7, 0}, {"双向成交", 5082, 32, 8, 0}, {"收盘线", 5082, 32, 9, 0},
};

void AddControllerTabs(CTabStripWnd& strip)
{
    int i = 0;
    for (const TabText& t : kTabs)
        strip.AddTab(i++, t.text, t.message, t.p1, t.p2, t.menu);
}

// The trapezoid layout of the controller's tabs, worked by hand: slant
// cy / 3, each text (cx - 1) pixels per byte, or its shown width and a
// pixel either side where that is more, the first tab starting 26 pixels
// left of the arrows' room unless the strip overflows.
std::vector<std::pair<RECT, RECT>> HandLayout(int cx, int cy, int shift, const std::vector<int>& shown = {})
{
    const int slant = cy / 3;
    // Two bytes are counted for each character: three characters make 6, the menu tabs' mark
    // included, and the four of the tab at index 9 make 8.
    const int bytes[11] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 8, 6}; // "▲" is two bytes
    std::vector<std::pair<RECT, RECT>> out;
    // t is the left end of the frame and c the point from which the text's width is counted. For 7
    // by 12 they start at -2 and 4, six apart, while later tabs have them only the slant of 4
    // apart, so the first text box is 38 wide and the next one 36.
    int t = 24 - 26 + shift, c = slant + 26 - 26 + shift;
    for (int b : bytes) {
        const size_t i = out.size();
        const int w = std::max((cx - 1) * b, i < shown.size() ? shown[i] + 2 : 0);
        const int right = c + slant + w;
        out.push_back({RECT{t, 0, right, 16}, RECT{t + slant, 0, c + w, 16}});
        // The next frame starts where this text ends, not where this frame ends, so neighbours
        // overlap by the slant: tab 0 ends at 44 and tab 1 starts at 40.
        t = c + w;
        c = right;
    }
    return out;
}

void ExpectRect(const RECT& got, const RECT& want, const std::string& what)
{
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
}

// Each test gets a fresh fixture, so notify starts with nothing recorded, and as a member it
// outlives the strips in the test bodies that hold its handle.
class TabStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLook();
        notify.resize(10, 10);
    }
    // The handlers the tests install capture local variables by reference, so none may stay behind
    // when a test ends, even one that stopped at a failed ASSERT.
    void TearDown() override { qortest::TrackMenus(nullptr); }
    void Pump() { plat::PumpMessages(); }
    Recorder notify;
};

} // namespace

TEST_F(TabStrip, LayoutForSevenByTwelveMatchesTheHandTable)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    AddControllerTabs(strip);
    strip.LayoutStripWithExtent(0, 0, 456, 16, 7, 12);
    EXPECT_EQ(strip.overflow, 0);
    EXPECT_EQ(strip.slant, 4);
    // These literal rectangles hold the strip to numbers that do not pass through HandLayout; the
    // loop below covers the other tabs.
    ExpectRect(strip.tabs[0].frameRect, RECT{-2, 0, 44, 16}, "tab 0 frame");
    ExpectRect(strip.tabs[0].textRect, RECT{2, 0, 40, 16}, "tab 0 text");
    ExpectRect(strip.tabs[1].frameRect, RECT{40, 0, 84, 16}, "tab 1 frame");
    // Tabs 0 to 8 end at 44 + 40 * i, so tab 8 at 364; the 8-byte tab adds 52 and the last one 40,
    // which gives 456 and just fits the width.
    EXPECT_EQ(strip.tabs[10].frameRect.right, 456);
    const auto hand = HandLayout(7, 12, 0);
    for (size_t i = 0; i < hand.size(); ++i) {
        ExpectRect(strip.tabs[i].frameRect, hand[i].first, "frame " + std::to_string(i));
        ExpectRect(strip.tabs[i].textRect, hand[i].second, "text " + std::to_string(i));
    }
    // One pixel narrower: every tab moves 26 pixels right, behind the arrows.
    strip.LayoutStripWithExtent(0, 0, 455, 16, 7, 12);
    EXPECT_EQ(strip.overflow, 1);
    const auto shifted = HandLayout(7, 12, 26);
    for (size_t i = 0; i < shifted.size(); ++i)
        ExpectRect(strip.tabs[i].frameRect, shifted[i].first, "shifted frame " + std::to_string(i));
}

TEST_F(TabStrip, LayoutForTheMeasuredExtent)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    AddControllerTabs(strip);
    const CSize one = strip.MeasureOne();
    // A cx of 1 would give every text a width of 0 by the byte rule, and a cy below 3 a slant of
    // 0, so the comparison would say little.
    ASSERT_GT(one.cx, 1);
    ASSERT_GT(one.cy, 2);
    // 4000 pixels are meant to hold the tabs in whatever font the machine supplies, so that no
    // shift for the arrows enters the hand layout.
    strip.LayoutStrip(0, 0, 4000, 16);
    EXPECT_EQ(strip.overflow, 0);
    // The shown labels in the strip's font (the menu tabs with their mark):
    // each fits its tab.
    const std::vector<int> shown = strip.MeasureTexts();
    ASSERT_EQ(shown.size(), strip.tabs.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_GE(strip.tabs[i].textRect.right - strip.tabs[i].textRect.left, shown[i]) << strip.tabs[i].text;
    const auto hand = HandLayout(one.cx, one.cy, 0, shown);
    for (size_t i = 0; i < hand.size(); ++i) {
        ExpectRect(strip.tabs[i].frameRect, hand[i].first, "frame " + std::to_string(i));
        ExpectRect(strip.tabs[i].textRect, hand[i].second, "text " + std::to_string(i));
    }
}

TEST_F(TabStrip, MenuMarkIsAddedOnce)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    AddControllerTabs(strip);
    // The mark goes into the stored text, so a repeated layout must find it there; a second mark
    // would also widen the tab by 12 pixels at this extent.
    for (int i = 0; i < 3; ++i)
        strip.LayoutStripWithExtent(0, 0, 600, 16, 7, 12);
    EXPECT_EQ(strip.tabs[0].text, "数据▲");
    EXPECT_EQ(strip.tabs[1].text, "币种▲");
    EXPECT_EQ(strip.tabs[2].text, "持仓饼");
    EXPECT_EQ(strip.tabs[0].message, 273);
}

TEST_F(TabStrip, OverflowScrollsByWholeTabs)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    AddControllerTabs(strip);
    strip.resize(200, 16);
    strip.LayoutStripWithExtent(0, 0, 200, 16, 7, 12);
    ASSERT_EQ(strip.overflow, 1);
    const RECT before = strip.tabs[3].frameRect;
    // The right arrow scrolls one tab: the first tab's text width and slant.
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 8));
    EXPECT_EQ(strip.firstVisible, 1);
    // With these extents the first text is 38 wide, so with the slant the step is 42, the distance
    // from the first frame's left edge at -2 to the second's at 40.
    const int step = strip.savedTextRects[0].right + strip.slant - strip.savedTextRects[0].left;
    EXPECT_EQ(strip.scrollOffset, step);
    EXPECT_EQ(strip.tabs[3].frameRect.left, before.left - step);
    EXPECT_TRUE(notify.got.empty()); // an arrow press goes no further
    // Further right until the last tab fits, then no more.
    for (int i = 0; i < 20; ++i)
        strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 8));
    EXPECT_LT(strip.tabs.back().frameRect.right, 200 + 60);
    const int most = strip.firstVisible;
    EXPECT_GT(most, 1);
    EXPECT_LE(most, 10);
    moxtest::SaveGallery(strip.RenderFace(), "tabstrip_scrolled");
    // The left arrow comes back to the start.
    for (int i = 0; i < 20; ++i)
        strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 8));
    EXPECT_EQ(strip.firstVisible, 0);
    EXPECT_EQ(strip.scrollOffset, 0);
    ExpectRect(strip.tabs[3].frameRect, before, "back");
    // Hovering an arrow lights it.
    strip.OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 8));
    EXPECT_EQ(strip.hover, CTabStripWnd::kRightArrowHover);
    strip.OnMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(strip.hover, -1);
}

TEST_F(TabStrip, PlainTabPostsItsMessageOnceSelected)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    AddControllerTabs(strip);
    strip.resize(600, 16);
    strip.LayoutStripWithExtent(0, 0, 600, 16, 7, 12);
    const RECT t3 = strip.tabs[3].frameRect;
    // Tab 3 starts at 120 but tab 2's frame reaches to 124, so 10 pixels in, at 130, the press is
    // clear of the overlap.
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(t3.left + 10, 8));
    Pump();
    ASSERT_EQ(notify.got.size(), 1u);
    EXPECT_EQ(notify.got[0].message, 5082u);
    EXPECT_EQ(notify.got[0].wParam, 128u);
    EXPECT_EQ(notify.got[0].lParam, 1);
    EXPECT_EQ(strip.selected, 3);
    // The selected plain tab again: nothing.
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(t3.left + 10, 8));
    Pump();
    EXPECT_EQ(notify.got.size(), 1u);
    // Outside the strip: nothing.
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(700, 8));
    Pump();
    EXPECT_EQ(notify.got.size(), 1u);
}

// The strip owns its pop-ups: their commands reach the notify window, and
// the selected menu tab opens its menu again.
TEST_F(TabStrip, MenuTabCommandsReachTheNotifyWindow)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    AddControllerTabs(strip);
    strip.resize(600, 16);
    strip.LayoutStripWithExtent(0, 0, 600, 16, 7, 12);
    int shown = 0;
    std::vector<UINT> ids;
    qortest::TrackMenus([&](CNewMenu& menu, int, int) {
        ++shown;
        ids.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            ids.push_back(menu.GetMenuItemID(i));
        // Choosing the first item plays the customer's click, and its id, 32789, is what has to
        // arrive in the low word of wParam.
        menu.Choose(0);
    });
    const RECT t1 = strip.tabs[1].frameRect;
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(t1.left + 12, 8));
    Pump();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ids, (std::vector<UINT>{32789, 32790, 32791}));
    ASSERT_EQ(notify.got.size(), 1u);
    EXPECT_EQ(notify.got[0].message, UINT(WM_COMMAND));
    EXPECT_EQ(LOWORD(notify.got[0].wParam), 32789);
    EXPECT_EQ(strip.selected, 1);
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(t1.left + 12, 8));
    Pump();
    EXPECT_EQ(shown, 2);
    // The data tab: the commands its menu offers.
    const RECT t0 = strip.tabs[0].frameRect;
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(t0.left + 12, 8));
    Pump();
    EXPECT_EQ(ids, (std::vector<UINT>{1084, 32796, 32799, 32800, 0, 32811}));
}

TEST_F(TabStrip, OneRectangularTabFillsTheStrip)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    strip.style = 1;
    strip.AddTab(0, "人民币", 0, 1053, 0, 1);
    strip.resize(60, 16);
    strip.LayoutStripWithExtent(0, 0, 60, 16, 7, 12);
    ExpectRect(strip.tabs[0].frameRect, RECT{0, 0, 60, 16}, "one tab");
    int shown = 0;
    qortest::TrackMenus([&](CNewMenu&, int, int) { ++shown; });
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(59, 15)); // anywhere
    // There is no Pump before this check, so the menu has to open within the press itself.
    EXPECT_EQ(shown, 1);
    strip.SetColors(0x000000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x0000FF, 12, "宋体");
    const QImage face = strip.RenderFace();
    EXPECT_EQ(moxtest::PixelAt(face, 0, 0), 0xFFFFFFu); // the frame
    // A COLORREF keeps blue in its high byte, so 0x800000 is a dark blue; the tab counts as
    // selected because of the press above.
    EXPECT_EQ(moxtest::PixelAt(face, 3, 3), 0x800000u); // the selected fill
    moxtest::SaveGallery(face, "currency_button");
}

TEST_F(TabStrip, RectangularOverflowStillScrolls)
{
    CTabStripWnd strip(notify.GetSafeHwnd());
    strip.style = 1;
    for (int i = 0; i < 5; ++i)
        strip.AddTab(i, "持仓表", 5082, 128, i, 0);
    strip.LayoutStripWithExtent(0, 0, 100, 16, 7, 12);
    ASSERT_EQ(strip.overflow, 1);
    strip.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 8));
    EXPECT_EQ(strip.firstVisible, 1);
    const QImage face = strip.RenderFace(); // no arrows drawn in this style
    (void)face;
}

TEST_F(TabStrip, NoTabsAndManyTabs)
{
    CTabStripWnd empty(notify.GetSafeHwnd());
    empty.resize(100, 16);
    empty.LayoutStripWithExtent(0, 0, 100, 16, 7, 12);
    EXPECT_EQ(empty.overflow, 0);
    empty.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 8));
    empty.OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 8));
    const QImage face = empty.RenderFace();
    EXPECT_EQ(moxtest::CountColour(face, 0), 100 * 16); // nothing but the background
    // Without the pump a message posted by mistake would still sit in the queue and the check
    // below would pass.
    Pump();
    EXPECT_TRUE(notify.got.empty());

    CTabStripWnd many(notify.GetSafeHwnd());
    for (int i = 0; i < 200; ++i)
        many.AddTab(i, "成本图", 5082, 144, i, 0);
    many.resize(300, 16);
    many.LayoutStripWithExtent(0, 0, 300, 16, 7, 12);
    EXPECT_EQ(many.overflow, 1);
    // 300 presses on 200 tabs go past any limit; the first visible tab must stay a valid index, at
    // most 199, and the last tab must not be scrolled off the left edge.
    for (int i = 0; i < 300; ++i)
        many.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 8));
    EXPECT_LE(many.firstVisible, 199);
    EXPECT_GE(many.tabs.back().frameRect.right, 0);
    many.AddTab(-1, "x", 0, 0, 0, 0); // no such index
    EXPECT_EQ(many.TabCount(), 200);
    EXPECT_EQ(many.GetTab(200), nullptr);
}

TEST_F(TabStrip, FacesOfTheMainStrip)
{
    // The host is declared before the strip so that the strip is destroyed first; a QWidget
    // deletes the children it still has, and this one lives on the stack.
    QWidget host;
    host.resize(600, 40);
    CTabStripWnd strip(notify.GetSafeHwnd());
    strip.Create(&host, 1002);
    AddControllerTabs(strip);
    // SetPosition lays the tabs out as well, so the checks below take their points from the tab
    // rectangles and not from fixed numbers.
    strip.SetPosition(nullptr, 0, 24, 600, 16, 0);
    EXPECT_EQ(strip.objectName(), QStringLiteral("1002"));
    strip.SelectTab(2);
    QImage face = strip.RenderFace();
    // The selected tab in module colour 1, the others in the shadow colour.
    const RECT sel = strip.tabs[2].textRect;
    EXPECT_EQ(moxtest::PixelAt(face, sel.left + 2, 3), ModuleColour(1));
    moxtest::SaveGallery(face, "tabstrip");
    strip.OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(strip.tabs[5].textRect.left + 2, 8));
    EXPECT_EQ(strip.hover, 5);
    face = strip.RenderFace();
    EXPECT_EQ(moxtest::PixelAt(face, strip.tabs[5].textRect.left + 2, 3), strip.hoverFillColour);
    moxtest::SaveGallery(face, "tabstrip_hover");
    // The same call with a smaller width must lay the tabs out anew; overflow changes with no
    // LayoutStrip in between.
    strip.SetPosition(nullptr, 0, 24, 240, 16, 0);
    EXPECT_EQ(strip.overflow, 1);
    moxtest::SaveGallery(strip.RenderFace(), "tabstrip_overflow");
}
