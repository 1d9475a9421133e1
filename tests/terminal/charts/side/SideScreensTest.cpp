// The side units in the fixed composite screens: the full price-volume
// screen, the intraday tabs, and the analysis screen whose K-line unit feeds
// the chips beside it.

#include "tests/terminal/charts/side/SideTestSupport.h"

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/side/BigVolUnit.h"
#include "terminal/charts/side/CbUnit.h"
#include "terminal/charts/side/CdpUnit.h"
#include "terminal/charts/side/FjbUnit.h"
#include "terminal/charts/side/KListUnit.h"
#include "terminal/charts/side/L2SlotUnits.h"
#include "terminal/charts/side/STurnUnit.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"

#include <algorithm>
#include <memory>

namespace {

// Builds a live composite view, switches it to fixed screen codes, and checks which side units sit
// in which slots and whether they fill with data. A test makes the view, sets a screen code,
// copies the view's units into the fixture host's slots so that replies reach them, then sends a
// paint with a first argument of 1 and waits before checking results. The host's slots hold
// borrowed pointers, so that copy has to follow each screen change whose units wait for replies.
class SideScreens : public sidetest::SideFixture {
protected:
    std::unique_ptr<CComView> MakeView(bool connect = true)
    {
        // A test with two views passes false for the second, since the first call has already
        // connected the fixture.
        if (connect)
            Connect();
        auto view = std::make_unique<CComView>();
        EXPECT_TRUE(view->OnCreate());
        view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
        view->OnInitialUpdate();
        return view;
    }
    void TearDown() override
    {
        // The view is local to the test body and is gone by now, so these borrowed pointers
        // dangle. They are cleared before the base teardown can meet them.
        for (CUnit*& u : host->units)
            u = nullptr;
        SideFixture::TearDown();
    }
    template <class U>
    static U* Find(CComView& view, int* slot = nullptr)
    {
        // The first match in slot order wins. On a miss the slot argument is left untouched, which
        // is why callers start it at -1.
        for (int i = 0; i < view.UnitCount(); ++i)
            if (auto* u = dynamic_cast<U*>(view.UnitAt(i))) {
                if (slot)
                    *slot = i;
                return u;
            }
        return nullptr;
    }
    // The frame's reply routing stands in for the view's: by the slot.
    void Route(CComView& view)
    {
        // Slots past the view's last unit become null, so no pointer from an earlier screen
        // survives. Only slots 0 to 3 are routed; a unit in slot 4 gets no reply this way.
        for (int i = 0; i < 4; ++i)
            host->units[i] = i < view.UnitCount() ? view.UnitAt(i) : nullptr;
    }
    void Shoot(CComView& view, const char* name)
    {
        view.repaint();
        EXPECT_TRUE(SaveImage(view.grab().toImage(), name));
    }
};

TEST_F(SideScreens, ThePriceVolumeScreenAndTheIntradayTabsHoldTheSideUnits)
{
    auto view = MakeView();
    const int16_t number = Number(Share()->code, 0);
    view->SetScreenCode(0x40000, number);
    auto* table = dynamic_cast<CFjbUnit*>(view->UnitAt(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->style, US_FJB_BIG);
    Route(*view);
    table->ProcessMsg(UM_PAINT, 1, 0);
    Settle();
    EXPECT_EQ(table->levels.size(), 10u);
    Shoot(*view, "side_screen_price_volume");

    struct Tab {
        int code;
        const char* name;
    } tabs[] = {{0x10200, "side_screen_price_tab"}, {0x10700, "side_screen_cdp_tab"}, {0x10B00, "side_screen_bigvol_tab"}};
    for (const Tab& t : tabs) {
        // The host lets go of the previous tab's units before the screen code changes, so it never
        // points at units the view may replace.
        for (CUnit*& u : host->units)
            u = nullptr;
        view->SetScreenCode(t.code, number);
        Route(*view);
        CUnit* side = nullptr;
        // The code picks the class to look for: 0x10200 the price table, 0x10700 the CDP unit, and
        // 0x10B00 falls through to the big-volume unit.
        if (t.code == 0x10200)
            side = Find<CFjbUnit>(*view);
        else if (t.code == 0x10700)
            side = Find<CCdpUnit>(*view);
        else
            side = Find<CBigVolUnit>(*view);
        ASSERT_NE(side, nullptr) << t.name;
        side->ProcessMsg(UM_PAINT, 1, 0);
        Settle();
        Shoot(*view, t.name);
    }
}

TEST_F(SideScreens, TheAnalysisScreensKLineFeedsTheChips)
{
    auto view = MakeView();
    const int16_t number = Number(Share()->code, 0);
    view->SetScreenCode(0x20A00, number);
    auto* kline = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
    int slot = -1;
    auto* chips = Find<CCbUnit>(*view, &slot);
    ASSERT_NE(kline, nullptr);
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(slot, 1);
    Route(*view);
    kline->ProcessMsg(UM_PAINT, 1, 0);
    // Both conditions matter: bars must have arrived and no request for bars may still be pending,
    // or the feed could be built from a partial series.
    ASSERT_TRUE(Spin([&] { return kline->data.barCount > 0 && !kline->data.awaitingBars; }));
    // The K-line's paint of its new bars fills the feed and tells the view
    // (5087 kind 4), which hands the notice to slot 1.
    kline->geo.barsDirty = 1;
    view->repaint();
    Settle();
    ASSERT_TRUE(view->costFeed.active);
    ASSERT_TRUE(chips->model.valid);
    // The feed's top must be the y of the first pane's highest value, so that the chips line up
    // with the K-line's price scale.
    EXPECT_EQ(view->costFeed.topY, kline->ValueToY(0, kline->geo.panes[0].rawMax, 0));
    EXPECT_EQ(chips->model.barCount(), kline->data.barCount);
    EXPECT_GT(chips->model.largestRow, 0);
    Shoot(*view, "side_screen_chips");
    // A cursor on an older bar (kind 6) recomputes up to it.
    const int older = std::max(1, kline->geo.lastVisible - 20);
    // The feed is filled up to the older bar before the notice goes out, because the chips compute
    // from the feed. With a last visible bar of 100 that is bar 80; with 15 the lower bound gives
    // bar 1.
    kline->FillCbFeed(kline->rect.bottom / 2, older);
    // SendMessage returns only after the view has handled the notice, so the result can be checked
    // without settling.
    SendMessage(view->GetSafeHwnd(), 5087, 6, 0);
    EXPECT_EQ(chips->model.current, older);
    // Clear (kind 5): the chips are not drawn from the K-line's bars again.
    SendMessage(view->GetSafeHwnd(), 5087, 5, 0);
    EXPECT_FALSE(chips->model.valid);
}

TEST_F(SideScreens, EachAnalysisScreensChipsTakeTheirOwnScreensFeed)
{
    auto shown = MakeView();
    auto other = MakeView(false);
    const int16_t number = Number(Share()->code, 0);
    shown->SetScreenCode(0x20A00, number);
    other->SetScreenCode(0x20A00, number);
    auto* kline = dynamic_cast<CFxtUnit*>(shown->UnitAt(0));
    auto* chips = Find<CCbUnit>(*shown);
    auto* otherChips = Find<CCbUnit>(*other);
    ASSERT_NE(kline, nullptr);
    ASSERT_NE(chips, nullptr);
    ASSERT_NE(otherChips, nullptr);
    // The host has a single set of slots, so only the first view's units receive replies.
    Route(*shown);
    kline->ProcessMsg(UM_PAINT, 1, 0);
    ASSERT_TRUE(Spin([&] { return kline->data.barCount > 0 && !kline->data.awaitingBars; }));
    kline->geo.barsDirty = 1;
    shown->repaint();
    Settle();
    ASSERT_TRUE(chips->model.valid);
    // The other screen's K-line has fed nothing: its chips stay empty on
    // a new-data or cursor notice.
    SendMessage(other->GetSafeHwnd(), 5087, 4, 0);
    SendMessage(other->GetSafeHwnd(), 5087, 6, 0);
    // The first view's feed is full at this point. A feed shared between views would make these
    // chips valid too.
    EXPECT_FALSE(otherChips->model.valid);
    EXPECT_EQ(otherChips->model.barCount(), 0);
}

TEST_F(SideScreens, TheDailyReportTheLevelTwoSlotsAndTheSellerSeatsInTheirScreens)
{
    auto view = MakeView();
    const int16_t number = Number(Share()->code, 0);
    view->SetScreenCode(0x20100, number);
    // Trade details asked on the analysis screen: the daily report, once.
    view->dailyListOnce = 1;
    // With the one-shot flag raised, command 502 moves the view to screen 0x30000 and puts the
    // daily report in slot 0.
    SendMessage(view->GetSafeHwnd(), kMsgChartCommand, 502, 0);
    EXPECT_EQ(view->screenKind, 0x30000);
    auto* report = dynamic_cast<CKListUnit*>(view->UnitAt(0));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(view->unitTypes[0], UT_KLIST);
    Route(*view);
    report->ProcessMsg(UM_PAINT, 1, 0);
    ASSERT_TRUE(Spin([&] { return report->loaded == 1; }));
    EXPECT_EQ(report->held, KListSeriesLength());
    Shoot(*view, "side_screen_daily_report");
    view->SetScreenCode(0x20100, number);
    // The flag is not raised again, so the same screen code now gives the tick list in slot 0.
    view->SetScreenCode(0x30000, number);
    EXPECT_NE(dynamic_cast<CTickUnit*>(view->UnitAt(0)), nullptr);

    // The Level-2 variants 2-5 put their slot unit under the ten-level panel.
    const int types[] = {UT_SCANCEL, UT_TCANCEL, UT_WTRANK, UT_HYCJ};
    for (int variant = 2; variant <= 5; ++variant) {
        // Variant 2 gives code 0x10102 and expects the first type in the array; variant 5 gives
        // 0x10105 and expects the last.
        view->SetScreenCode(0x10100 + variant, number);
        int slot = -1;
        // The search uses the common base class, so it finds any of the four slot units; the type
        // recorded for slot 4 then tells which one was built.
        auto* unit = Find<CL2SlotUnit>(*view, &slot);
        ASSERT_NE(unit, nullptr) << variant;
        EXPECT_EQ(slot, 4);
        EXPECT_EQ(view->unitTypes[4], types[variant - 2]);
        if (variant == 4)
            Shoot(*view, "side_screen_level2_wtrank");
    }

    // The seller tab holds the seller seats.
    StockRecord* hk = store->GetExtStock(0);
    ASSERT_NE(hk, nullptr);
    // The number comes from an extended-market record, unlike the share used above. Only the
    // layout is checked here; no seats are requested.
    view->SetScreenCode(0x10900, store->GetNumberOf(hk));
    EXPECT_NE(dynamic_cast<CSTurnUnit*>(view->UnitAt(2)), nullptr);
    EXPECT_EQ(view->unitTypes[2], UT_STURN);
}

} // namespace
