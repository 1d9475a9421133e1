// The page tab strip and the status bar, laid out and painted on the
// offscreen platform: geometry, clicks, progress pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstring>

#include "platform/gdi/SysColor.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "tests/trading/shell/frame/FrameTestSupport.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/frame/StatusBarXP.h"
#include "trading/shell/frame/TabStripWnd.h"

namespace {

// Keeps the number and wParam of messages from 0x5500 up, in order of arrival, so a test can check
// how many posts came as well as what they carried. Lower numbers are dropped, or ordinary window
// messages would upset the counts.
struct Recorder : plat::Wnd {
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        if (m >= 0x5500)
            got.push_back({m, w});
        return 0;
    }
};

class TabStrip : public ::testing::Test {
protected:
    void Make(int tabs, int width)
    {
        strip = std::make_unique<CTabStripWnd>(&notify, HWND(notify), 1);
        strip->SetLook(15, "Arial");
        const char* names[] = {"\xAA\xD1\xB2\xBC", "\xB0\xF2\xAA\xF7", "ETF", "\xA6\xDB\xBF\xEF", "ABCDEFGH"};
        // Page ids follow the index, so tab 2 carries 1903. The modulo only keeps the name lookup
        // inside the five names.
        for (int i = 0; i < tabs; ++i)
            strip->SetItem(i, names[i % 5], 0x5572, 1901 + i, 0, 0);
        strip->SelectItem(0, false);
        strip->resize(width, 17);
        strip->show();
        // Handles the pending show and resize events before a test reads geometry or clicks.
        QApplication::processEvents();
    }
    void Click(int x, int y = 8)
    {
        // The handler is called directly, but what it posts waits in the queue, so notify.got is
        // complete only after the pump.
        strip->OnLButtonDown(POINT {x, y});
        plat::PumpMessages();
    }
    int Center(int i) const
    {
        // Neighbouring itemAreas overlap by a slant. The middle of the textArea belongs to one tab
        // only, which makes it a clear place to click.
        const CRect& r = strip->Items()[size_t(i)].textArea;
        return (r.left + r.right) / 2;
    }
    // Declared before strip, so it is destroyed after it: the strip holds a pointer to this window
    // and its handle.
    Recorder notify;
    std::unique_ptr<CTabStripWnd> strip;
};

TEST_F(TabStrip, TabsThatFitAndClicks)
{
    Make(4, 300);
    EXPECT_FALSE(strip->Overflow());
    EXPECT_EQ(strip->FirstVisible(), 0);
    const auto& items = strip->Items();
    ASSERT_EQ(items.size(), 4u);
    // Each tab starts one slant before the previous one ends.
    for (size_t i = 1; i < items.size(); ++i) {
        // The slant is measured on the first tab, as the gap between itemArea.left and
        // textArea.left. With a slant of 8 and a tab ending at 60, the next one has to start at
        // 52.
        EXPECT_EQ(items[i].itemArea.left, items[i - 1].itemArea.right - (items[0].textArea.left - items[0].itemArea.left));
        EXPECT_EQ(items[i].textArea.left - items[i].itemArea.left, items[i].itemArea.right - items[i].textArea.right);
    }
    // The current tab posts nothing; another one posts its page id once.
    Click(Center(0));
    EXPECT_TRUE(notify.got.empty());
    Click(Center(2));
    ASSERT_EQ(notify.got.size(), 1u);
    EXPECT_EQ(notify.got[0], (std::pair<UINT, WPARAM>(0x5572, 1903)));
    EXPECT_EQ(strip->CurrentIndex(), 2);
    // Selected from the keyboard, the old tab posts again.
    strip->SelectItem(0, true);
    // The count goes from 1 to 2 over the SelectItem call and this click together, so exactly one
    // of them posted.
    Click(Center(2));
    EXPECT_EQ(notify.got.size(), 2u);
    Click(strip->width() - 2); // beyond the last tab
    EXPECT_EQ(notify.got.size(), 2u);

    const QImage img = frametest::SaveGallery(strip.get(), "trading_tab_strip");
    // The current tab is white with red text, the others the strip's grey.
    EXPECT_EQ(frametest::Pixel(img, strip->Items()[2].textArea.left + 1, 2), 0xFFFFFFu);
    EXPECT_EQ(frametest::Pixel(img, strip->Items()[0].textArea.left + 1, 2), 0xD4D0C8u);
    bool red = false;
    const CRect t = strip->Items()[2].textArea;
    // Looks for a single pure red pixel anywhere in the text rather than at a fixed spot, since
    // glyph shapes and blended edges depend on the font.
    for (int x = t.left; x < t.right && !red; ++x)
        for (int y = 1; y < 16 && !red; ++y)
            red = frametest::Pixel(img, x, y) == 0xFF0000u;
    EXPECT_TRUE(red);
    // Right of the last tab: the outline along the top.
    EXPECT_EQ(frametest::Pixel(img, strip->width() - 3, 0), GetSysColor(COLOR_BTNSHADOW) == 0 ? 0u :
              (qRgb(GetRValue(GetSysColor(COLOR_BTNSHADOW)), GetGValue(GetSysColor(COLOR_BTNSHADOW)),
                    GetBValue(GetSysColor(COLOR_BTNSHADOW))) & 0xFFFFFF));
}

TEST_F(TabStrip, OverflowScrollsByWholeTabs)
{
    Make(5, 90);
    ASSERT_TRUE(strip->Overflow());
    // Both arrows sit at the left end and push the first tab to the right. A click at x = 3 hits
    // the left arrow, one at kArrowWidth + 3 the right arrow.
    EXPECT_EQ(strip->Items()[0].itemArea.left, 2 * CTabStripWnd::kArrowWidth);
    Click(3); // left arrow at the start: nothing
    EXPECT_EQ(strip->FirstVisible(), 0);
    Click(CTabStripWnd::kArrowWidth + 3);
    EXPECT_EQ(strip->FirstVisible(), 1);
    const int slant = strip->Items()[0].textArea.left - strip->Items()[0].itemArea.left;
    // A tab is its text plus two slants wide, and the next one overlaps it by one slant, so a step
    // is text plus one slant. With text 40 and slant 8 the tab is 56 wide and the step 48.
    EXPECT_EQ(strip->ScrollOffset(), strip->Items()[0].textArea.Width() + slant);
    EXPECT_TRUE(notify.got.empty());
    // Scrolling stops once the last tab ends inside the strip.
    for (int i = 0; i < 10; ++i)
        Click(CTabStripWnd::kArrowWidth + 3);
    // Ten more clicks are more than five tabs can use up, so the scrolling must have stopped by
    // itself with the last tab still starting inside the strip.
    EXPECT_LT(strip->Items().back().itemArea.left, strip->width());
    EXPECT_LE(strip->FirstVisible(), 4);
    frametest::SaveGallery(strip.get(), "trading_tab_strip_overflow");
    Click(3);
    EXPECT_GE(strip->FirstVisible(), 0);
}

TEST_F(TabStrip, OneTabAndMenuMark)
{
    Make(1, 200);
    // With a single tab the click posts although that tab is already current, unlike the four-tab
    // case, where the current tab stays silent.
    Click(Center(0));
    ASSERT_EQ(notify.got.size(), 1u);
    Click(150); // anywhere in the strip
    EXPECT_EQ(notify.got.size(), 2u);
    // A menu tab gets its mark once, however often it is set.
    strip->SetItem(1, "M", 0, 128, 0, 1);
    strip->SetItem(1, "M", 0, 128, 0, 0);
    strip->Layout(CRect(0, 0, 200, 17));
    strip->Layout(CRect(0, 0, 200, 17));
    // Two SetItem calls and two layouts have gone by; a mark appended on each pass would show up
    // here as a longer text.
    EXPECT_EQ(strip->Items()[1].text, std::string("M") + CTabStripWnd::MenuMark());
    int shown = 0;
    strip->showMenu = [&](int menu, int, int, QPoint) { shown = menu; };
    // A menu tab hands its id, 128, to showMenu and posts nothing, so the recorder stays at two
    // messages.
    Click(Center(1));
    EXPECT_EQ(shown, 128);
    EXPECT_EQ(notify.got.size(), 2u);
}

TEST(StatusBar, ProgressPixels)
{
    CStatusBarXP bar;
    const UINT ids[4] = {0, 1, 2, 3};
    ASSERT_EQ(bar.SetIndicatorsXP(ids, 4), 1);
    // An empty list is refused with 0. The panes are set again afterwards so that the rest does
    // not depend on what that call left behind.
    EXPECT_EQ(bar.SetIndicatorsXP(ids, 0), 0);
    ASSERT_EQ(bar.SetIndicatorsXP(ids, 4), 1);
    bar.SetPaneInfo(0, 126, false);
    bar.SetPaneInfo(1, 400, true);
    bar.SetPaneInfo(2, 50, false);
    bar.SetPaneInfo(3, 190, false);
    bar.resize(800, 20);
    bar.show();
    const plat::ScopedRoute<formkit::StatusProgress> progress(&bar);
    const CRect pane = bar.GetItemRect(0);
    EXPECT_EQ(pane.Width(), 126);
    // The pane set with true takes the width left over by the others: 426 here, not the 400 it was
    // given.
    EXPECT_EQ(bar.GetItemRect(1).Width(), 800 - 126 - 50 - 190 - 8);

    // The bar's right end is steps * pane.right / total in whole numbers. With a right edge of
    // 126, 5 of 10 ends at 63 and 12 of 10 at 151, past the pane.
    struct Case {
        int total, steps;
        const char* name;
        int barRight; // -1: no bar
    } cases[] = {
        {10, 5, "trading_progress_5_of_10", 5 * pane.right / 10},
        {10, 12, "trading_progress_12_of_10", 12 * pane.right / 10},
        {0, 3, "trading_progress_total_0", -1},
    };
    for (const Case& c : cases) {
        // Needed before each case, because BeginProgress alone keeps the old position and the
        // steps of the previous case would be added.
        bar.EndProgress();
        bar.BeginProgress(c.total);
        for (int i = 0; i < c.steps; ++i)
            bar.StepProgress();
        plat::PumpMessages();
        // The position is not cut off at the total: 12 steps of 10 report 12, and a total of 0
        // still counts to 3.
        EXPECT_EQ(bar.ProgressPos(), c.steps);
        const QImage img = frametest::SaveGallery(&bar, c.name);
        const int y = pane.bottom - 2; // below the text
        if (c.barRight < 0) {
            EXPECT_NE(frametest::Pixel(img, pane.left + 3, y), 0x0000FFu) << c.name;
        } else {
            EXPECT_EQ(frametest::Pixel(img, pane.left + 3, y), 0x0000FFu) << c.name;
            EXPECT_EQ(frametest::Pixel(img, std::min(c.barRight, bar.width()) - 2, y), 0x0000FFu) << c.name;
            // Only a bar that ends inside the pane has a free pixel to its right here; the 12 of
            // 10 bar runs on beyond it.
            if (c.barRight + 2 < pane.right) {
                EXPECT_NE(frametest::Pixel(img, c.barRight + 2, y), 0x0000FFu) << c.name;
            }
        }
        // The text "%d/%d" sits black on white from the middle of the pane.
        bool white = false, black = false;
        for (int x = pane.Width() / 2 - 15; x < pane.Width() / 2 + 15; ++x)
            for (int yy = pane.top + 2; yy < pane.bottom - 1; ++yy) {
                white |= frametest::Pixel(img, x, yy) == 0xFFFFFFu;
                // Dark counts as black below 64 per channel, since smoothed glyph edges are seldom
                // pure black.
                black |= qRed(img.pixel(x, yy)) < 64 && qGreen(img.pixel(x, yy)) < 64 && qBlue(img.pixel(x, yy)) < 64;
            }
        EXPECT_TRUE(white && black) << c.name;
    }
    // A new progress keeps the old position.
    bar.BeginProgress(20);
    // The 3 comes from the last case, which left its three steps standing without an EndProgress.
    EXPECT_EQ(bar.ProgressPos(), 3);
    bar.FillProgress();
    EXPECT_EQ(bar.ProgressPos(), 20);
    bar.EndProgress();
    EXPECT_FALSE(bar.ProgressShown());
    EXPECT_EQ(bar.ProgressTotal(), 0);
}

TEST(StatusBar, PaneOneClickPostsTheBranchNotice)
{
    struct Frame : plat::Wnd {
        int notices = 0;
        LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
        {
            if (m == WM_COMMAND && w == 32778)
                ++notices;
            return 0;
        }
    } frame;
    // The main frame is a global and frame is a local, so the old handle is kept and put back for
    // the tests that follow.
    const HWND before = g_linkState.mainFrame;
    g_linkState.mainFrame = frame;
    CStatusBarXP bar;
    const UINT ids[4] = {0, 1, 2, 3};
    bar.SetIndicatorsXP(ids, 4);
    bar.SetPaneInfo(0, 126, false);
    bar.SetPaneInfo(1, 400, true);
    bar.resize(700, 20);
    const CRect p1 = bar.GetItemRect(1);
    bar.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(p1.left + 5, 10));
    // This second click lands in pane 0. Both are delivered before the pump, and the single notice
    // shows that only pane 1 posts.
    bar.OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 10));
    plat::PumpMessages();
    EXPECT_EQ(frame.notices, 1);
    g_linkState.mainFrame = before;
}

} // namespace
