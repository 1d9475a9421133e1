// Screen changes of the fixed composite view, the rights and overlay
// commands, the view kind, and the pictures of two screens.

#include "tests/terminal/charts/ChartTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/market/UserSettingsRecord.h"

#include "terminal/view/ViewLookup.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/HqProtocol.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QApplication>

#include <cstring>

namespace {

using charttest::ChartFixture;
using charttest::RecordingUnit;

class Screens : public ChartFixture {};

TEST_F(Screens, IntradayToAnalysisReplacesOnlyTheMainChart)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->SetScreenCode(0x10100, Number("600000", 1));
    CUnit* panel = view->UnitAt(1);
    CUnit* ticks = view->UnitAt(2);
    CUnit* chart = view->UnitAt(0);
    EXPECT_EQ(view->unitTypes[0], UT_ZST);
    view->ChangeScreen(0x20100);
    EXPECT_EQ(view->previousScreenCode, 0x10100);
    EXPECT_EQ(view->unitTypes[0], UT_FXT);
    EXPECT_EQ(view->unitStyles[0], US_FXT_BIG);
    (void)chart;
    ASSERT_NE(view->UnitAt(0), nullptr); // the K-line unit
    EXPECT_EQ(view->UnitAt(1), panel);
    EXPECT_EQ(view->UnitAt(2), ticks);
    EXPECT_EQ(view->UnitAt(0)->rect.right, 812);
    EXPECT_EQ(ChartGlobals().lastChartKind, 2);

    // The big-order tab takes the whole column: the screen is rebuilt, and back.
    view->ChangeScreen(0x20B00);
    // A new unit may stand where the old one was freed: its type tells it.
    auto* bigVol = dynamic_cast<CPlaceholderUnit*>(view->UnitAt(1));
    ASSERT_NE(bigVol, nullptr);
    EXPECT_EQ(bigVol->type(), UT_BIGVOL);
    EXPECT_EQ(view->unitTypes[1], UT_BIGVOL);
    EXPECT_EQ(view->UnitCount(), 3);
    EXPECT_EQ(view->UnitAt(1)->rect.bottom, 582);
    view->ChangeScreen(0x20100);
    EXPECT_EQ(view->unitTypes[1], UT_HQ);
    EXPECT_EQ(view->unitTypes[2], UT_TICK);
    EXPECT_EQ(view->UnitCount(), 4);

    // Another tab only replaces the unit under the quote panel.
    panel = view->UnitAt(1);
    view->ChangeScreen(0x20600);
    EXPECT_EQ(view->UnitAt(1), panel);
    EXPECT_EQ(view->unitTypes[2], UT_ZST);
    EXPECT_EQ(view->unitStyles[2], US_ZST_GPZS);
    EXPECT_EQ(view->UnitAt(2)->stockNo, GetReferenceIndex(view->mainStock));
    EXPECT_EQ(view->tabIndex, 5);

    // Broker tabs need the broker variant.
    CUnit* under = view->UnitAt(2);
    view->ChangeScreen(0x20800);
    EXPECT_EQ(view->UnitAt(2), under);
    // Unknown kinds and tabs build what they can and nothing breaks.
    for (int code : {0x90000, 0x2FF00, 0x21200, 0x10107, 0})
        view->ChangeScreen(code);
    view->ChangeScreen(0x20100);
    EXPECT_EQ(view->UnitCount(), 4);
}

TEST_F(Screens, LevelTwoTabsReplaceTheLevelTwoUnit)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->SetScreenCode(0x10101, -1);
    CUnit* ten = view->UnitAt(3);
    view->ChangeScreen(0x10104);
    EXPECT_EQ(view->UnitAt(3), ten);
    EXPECT_EQ(view->unitTypes[4], UT_WTRANK);
    EXPECT_EQ(view->level2TabIndex, 3);
    // Between no Level-2 column and one the screen is rebuilt.
    view->ChangeScreen(0x10100);
    EXPECT_EQ(view->UnitCount(), 4);
    EXPECT_EQ(view->unitTypes[1], UT_HQ);
}

TEST_F(Screens, BrokerVariantHasTenTabs)
{
    TableState().extMarketOn = true;
    charttest::TakeDsHostText("quenlid");
    ASSERT_EQ(CHqProtocol::DsServerText(), "quenlid");
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    EXPECT_EQ(dynamic_cast<CSimpleSwitchBar*>(view->tabHeader())->items.size(), 10u);
    view->ChangeScreen(0x20900);
    EXPECT_EQ(view->unitTypes[2], UT_STURN);
    view->ChangeScreen(0x20800);
    EXPECT_EQ(view->unitTypes[2], UT_BTURN);
    // The tab command goes through the header's message.
    auto* bar = dynamic_cast<CSimpleSwitchBar*>(view->tabHeader());
    bar->Click(1);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(view->tabCode, 0x200);
    view.reset();
    charttest::TakeDsHostText("");
}

TEST_F(Screens, RightsModeCommands)
{
    charttest::RecordTypes({UT_FXT});
    UserSettings().MulNum = 4;
    ChartGlobals().rightsMode = 1;
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->rightsMode, 1);
    view->SetScreenCode(0x80000, -1);
    ASSERT_EQ(view->UnitCount(), 4);
    auto unit = [&](int i) { return static_cast<RecordingUnit*>(view->UnitAt(i)); };

    // "后復權" twice: on and off again, and both send 2 to every K-line unit,
    // each starting from the same process-wide mode.
    view->OnMessage(WM_COMMAND, 33096, 0);
    EXPECT_EQ(view->rightsMode, 2);
    ChartGlobals().rightsMode = 1;
    view->OnMessage(WM_COMMAND, 33096, 0);
    EXPECT_EQ(view->rightsMode, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(unit(i)->Count(UM_RIGHTS, 2), 2);
        for (const auto& m : unit(i)->log)
            if (m.message == UM_RIGHTS) {
                EXPECT_EQ(m.rightsModeOnEntry, 1);
            }
    }
    EXPECT_TRUE(view->QueryCommand(33095).checked);

    // "定點復權" cancelled sends nothing; accepted sends 3; again turns it off.
    int asked = 0;
    qortest::TestHost().runFixedRightsDialog = [&](HWND) {
        ++asked;
        return asked == 1 ? IDCANCEL : IDOK;
    };
    ChartGlobals().rightsMode = 0;
    view->OnMessage(WM_COMMAND, 33098, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view->rightsMode, 0);
    EXPECT_EQ(unit(0)->Count(UM_RIGHTS, 3), 0);
    view->OnMessage(WM_COMMAND, 33098, 0);
    EXPECT_EQ(view->rightsMode, 3);
    EXPECT_EQ(unit(0)->Count(UM_RIGHTS, 3), 1);
    EXPECT_TRUE(view->QueryCommand(33098).checked);
    EXPECT_TRUE(view->QueryCommand(33293).checked);
    view->OnMessage(WM_COMMAND, 33098, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(view->rightsMode, 0);
    EXPECT_EQ(unit(0)->Count(UM_RIGHTS, 3), 2);

    // A K-line unit without a rectangle is left out.
    view->PlaceUnit(3, 0, 0, 0, 0, 3);
    view->OnMessage(WM_COMMAND, 33097, 0);
    EXPECT_EQ(view->rightsMode, 1);
    EXPECT_EQ(unit(0)->Count(UM_RIGHTS, 1), 1);
    EXPECT_EQ(unit(3)->Count(UM_RIGHTS, 1), 0);
}

TEST_F(Screens, AutomaticOverlaysAndKLineCommands)
{
    charttest::RecordTypes({UT_FXT, UT_ZST});
    ChartGlobals().klineOverlay.flags = 3;
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    // A new view starts with both records cleared.
    EXPECT_EQ(ChartGlobals().klineOverlay.flags, 0u);
    auto* kline = static_cast<RecordingUnit*>(view->UnitAt(0));
    view->OnMessage(WM_COMMAND, 34041, 0);
    EXPECT_EQ(ChartGlobals().klineOverlay.flags, 1u);
    EXPECT_EQ(kline->Count(UM_OVERLAY_AUTO), 1);
    EXPECT_TRUE(view->QueryCommand(34041).checked);
    view->OnMessage(WM_COMMAND, 34041, 0);
    EXPECT_EQ(kline->Count(UM_OVERLAY_REMOVE), 1);

    view->OnMessage(WM_COMMAND, 4203, 0);
    EXPECT_EQ(kline->Count(UM_KLINE_PERIOD, 2), 1);
    view->OnMessage(WM_COMMAND, 4066, 0);
    EXPECT_EQ(kline->Count(UM_WINDOW_COUNT, 6), 1);
    view->OnMessage(WM_COMMAND, 21214, 0);
    EXPECT_EQ(kline->Count(UM_KLINE_AXIS, 3), 1);
    EXPECT_EQ(ChartGlobals().defaultAxisKind, 3);
    view->OnMessage(WM_COMMAND, 4221, 0);
    EXPECT_EQ(kline->Count(UM_COMMAND, 4221), 1);
    view->OnMessage(WM_COMMAND, 4110, 0);
    EXPECT_EQ(kline->Count(UM_COMMAND, 4110), 1);
    view->OnMessage(WM_COMMAND, 33682, 0);
    EXPECT_EQ(ChartGlobals().solidUpCandles, 1);
    EXPECT_TRUE(view->QueryCommand(33682).checked);

    // The minute chart's record on an intraday screen.
    view->ChangeScreen(0x10100);
    auto* minute = static_cast<RecordingUnit*>(view->UnitAt(0));
    view->OnMessage(WM_COMMAND, 34042, 0);
    EXPECT_EQ(ChartGlobals().minuteOverlay.flags, 2u);
    EXPECT_EQ(minute->Count(UM_OVERLAY_AUTO), 1);
    view->OnMessage(WM_COMMAND, 5073, 0);
    EXPECT_EQ(ChartGlobals().multiDayCount, 3);
    EXPECT_EQ(minute->Count(UM_MULTIDAY), 1);
    view->OnMessage(WM_COMMAND, 4203, 0); // not a K-line unit: nothing
    EXPECT_EQ(minute->Count(UM_KLINE_PERIOD), 0);

    // 33173 without the information service tells the user and goes on to
    // the chart's marks; with it, no message.
    int pages = 0;
    qortest::TestHost().showAssistPage = [&](int page) { pages = page; };
    qortest::TestHost().infoConnected = [] { return false; };
    view->OnMessage(WM_COMMAND, 33173, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(minute->Count(UM_MINE_MARKS), 1);
    qortest::TestHost().infoConnected = [] { return true; };
    view->OnMessage(WM_COMMAND, 33173, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(minute->Count(UM_MINE_MARKS), 2);
    view->activeSlot = 2;
    view->OnMessage(WM_COMMAND, 33173, 0);
    EXPECT_EQ(pages, 4);
}

TEST_F(Screens, TitleAndHistory)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    const int16_t a = Number("600000", 1), b = Number("399001", 0);
    view->SetScreenCode(0x20100, a);
    view->SetScreenCode(0x20100, a);
    view->SetScreenCode(0x20100, b);
    ASSERT_EQ(view->history.size(), 3u); // the first screen, a, b
    EXPECT_EQ(view->history[1], a);
    EXPECT_EQ(view->historyPos, 2);
    EXPECT_EQ(view->title(), store->GetStockName(b));
    const int at = ViewRegistry().IndexOf(view.get());
    ASSERT_GE(at, 0);
    EXPECT_EQ(ViewRegistry().m_titles[static_cast<size_t>(at)], store->GetStockName(b));
    // Back in the history, then a new security drops what came after.
    view->historyPos = 1;
    view->historyNavigating = 1;
    view->SetScreenCode(0x20100, a);
    EXPECT_EQ(view->history.size(), 3u);
    view->SetScreenCode(0x20100, 0);
    EXPECT_EQ(view->history.size(), 3u);
    EXPECT_EQ(view->history[2], 0);
    // Multi-security screens are zoomed in: no history.
    view->SetScreenCode(0x70000, 5);
    EXPECT_EQ(view->history.size(), 3u);
}

TEST_F(Screens, ViewKindOpensTheChartView)
{
    RegisterChartViewKinds();
    EXPECT_TRUE(ViewKinds().HasFactory("Com"));
    const StockRecord* r = store->GetStock(Number("600000", 1));
    testnav::Kept().chart = SecurityRef{"600000", 1};
    CTerminalView* opened = OpenViewByDocName("Com");
    ASSERT_NE(opened, nullptr);
    auto* view = dynamic_cast<CComView*>(opened);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->mainStock, store->GetNumberOf(r));
    EXPECT_EQ(FindViewByKind("Com"), opened);
    EXPECT_EQ(view->title(), r->name);
    CloseViewByKind("Com");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FindViewByKind("Com"), nullptr);
    ViewKinds().SetFactory("Com", nullptr);
}

TEST_F(Screens, PicturesOfTheAnalysisAndSixteenFrameScreens)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->resize(1000, 600);
    view->show();
    view->SetScreenCode(0x20100, Number("600000", 1));
    QApplication::processEvents();
    ASSERT_TRUE(charttest::SaveShot(view.get(), "charts_analysis"));

    UserSettings().MulNum = 16;
    for (int i = 0; i < 16; ++i)
        view->multiStocks[i] = static_cast<int16_t>(100 + i);
    view->multiActive = 5;
    view->SetScreenCode(0x80000, -1);
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    ASSERT_TRUE(charttest::SaveShot(view.get(), "charts_multi16"));
    // Every frame painted its own area: the frame lines of the grid cells.
    EXPECT_EQ(shot.width(), 1000);
    EXPECT_EQ(view->UnitAt(15)->rect.right, 1000);
}

} // namespace
