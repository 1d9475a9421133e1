// What the started terminal's views ask of its frame: the frame, its links
// and windows, the auxiliary area's pages, the information link and the
// category of the multi-security menu; gone with the frame.

#include "tests/apps/qorw/QorWStart.h"

#include "apps/qorw/FrameHost.h"

#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/Navigator.h"
#include "terminal/view/ViewHost.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "shared/controls/bars/MyTabControlBar.h"

#include "outside/vistome/Vistome.h"

#include <QMdiArea>

namespace {

using FrameHost = qorwstart::QorWStart;

TEST_F(FrameHost, TheViewsAskTheFrameThatIsUp)
{
    ASSERT_TRUE(Start());
    ViewHost* host = ViewHost::Get();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(ViewDialogs::Get(), nullptr);
    EXPECT_EQ(host->MainWindow(), frame->GetSafeHwnd());
    EXPECT_EQ(host->ViewParent(), frame->MdiArea());
    EXPECT_EQ(host->Link(0), Shell().links[0]);
    EXPECT_NE(host->Link(0), nullptr);
    EXPECT_EQ(host->Link(2), nullptr);
    // The charts' information pages are the auxiliary area's.
    for (int kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(host->AssistPage(kind), frame->GetAssistPage(kind)) << kind;
    EXPECT_EQ(host->AssistBarVisible(), !frame->AssistBar().isHidden());
    // The information mines (33173) ask the information library's link.
    EXPECT_FALSE(host->InfoConnected());
    VistomeSession().connectSucceeds = true;
    INFO_Connect();
    EXPECT_TRUE(host->InfoConnected());
    INFO_DisConnect();
    VistomeSession().connectSucceeds = false;
    EXPECT_FALSE(host->InfoConnected());
}

TEST_F(FrameHost, TheMultiSecurityScreenTakesTheCategoryOfTheMenu)
{
    ASSERT_TRUE(Start());
    ViewHost* host = ViewHost::Get();
    ASSERT_NE(host, nullptr);
    const struct {
        int menu, kind;
    } cases[] = {{0, 0}, {3, 3}, {17, 17}, {40, 17}, {-2, 0}};
    for (const auto& c : cases) {
        DispatchShared().multiCategory = c.menu;
        int block = 5, kind = -5, current = -5;
        ASSERT_TRUE(host->ChosenCategory(&block, &kind, &current));
        EXPECT_EQ(block, -1);
        EXPECT_EQ(kind, c.kind) << c.menu;
    }
    DispatchShared().multiCategory = 0;
}

TEST_F(FrameHost, AChosenSecurityGoesToTheActiveTextViewElseToTheChartScreen)
{
    ASSERT_TRUE(Start());
    Navigator* navigator = Navigator::Get();
    ASSERT_NE(navigator, nullptr);
    CStockDataStore* store = StockStore();
    ASSERT_NE(store, nullptr);
    const StockRecord* r = store->GetStock(0);
    ASSERT_NE(r, nullptr);
    const std::string code(r->code, strnlen(r->code, sizeof r->code));
    CTerminalView* txt = OpenViewByDocName("Txt");
    ASSERT_NE(txt, nullptr);
    const int views = ViewRegistry().GetCount();
    navigator->Show(r, SecurityView::Active);
    EXPECT_EQ(navigator->Last(SecurityView::Text).code, code);
    EXPECT_EQ(navigator->Last(SecurityView::Text).market, r->market);
    EXPECT_EQ(txt->GetCurrentStock(), 0);
    EXPECT_EQ(ViewRegistry().GetCount(), views);
    // The chart screen opens on it and keeps it as its own.
    navigator->Show(r, SecurityView::Chart);
    ASSERT_NE(ViewRegistry().m_currentView, nullptr);
    EXPECT_EQ(ViewRegistry().m_currentView->GetViewClass(), ViewClass::Com);
    EXPECT_EQ(navigator->Last(SecurityView::Chart).code, code);
    // Nothing to show, nothing changes.
    navigator->Show(nullptr, SecurityView::Chart);
    EXPECT_EQ(navigator->Last(SecurityView::Chart).code, code);
}

// The terminal's chart screens start on 600839, its text views on none;
// without a frame a chosen security goes nowhere.
TEST(TerminalNavigator, KeepsTheLastSecurityOfEachKind)
{
    CTerminalNavigator fresh;
    EXPECT_EQ(fresh.Last(SecurityView::Chart).code, "600839");
    EXPECT_EQ(fresh.Last(SecurityView::Chart).market, 1);
    EXPECT_TRUE(fresh.Last(SecurityView::Text).code.empty());
    fresh.Keep(SecurityView::Text, SecurityRef{"000001", 0});
    fresh.Keep(SecurityView::Active, SecurityRef{"600000", 1});
    EXPECT_EQ(fresh.Last(SecurityView::Text).code, "000001");
    EXPECT_EQ(fresh.Last(SecurityView::Chart).code, "600000");
    StockRecord r{};
    fresh.Show(&r, SecurityView::Chart);
    EXPECT_EQ(fresh.Last(SecurityView::Chart).code, "600000");
}

} // namespace
