// The ranking unit and window on the test quote server: what goes out (the
// market choice, the rows, the period, the routing, the refresh mode), what
// comes back (floats, unknown securities, the none marker, stale tags), and
// their pictures.

#include "tests/support/TrackedMenus.h"
#include "tests/terminal/charts/rank/RankTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/rank/ZhSortDlg.h"
#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/NewMenu.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/download/DataDownload.h"
#include "shared/quote/HqFraming.h"

#include "platform/wnd/Wnd.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>

namespace ranktest {
namespace {

// The frame as a ranking window test sets it.
class FakeRankingHost final : public RankingWindowHost {
public:
    FakeRankingHost() : m_route(this) {}
    bool littleFlux = false;
    bool statusBar = false;
    std::vector<UINT>* redirected = nullptr;
    QRect screen;

    bool LittleFlux() override { return littleFlux; }
    bool StatusBarVisible() override { return statusBar; }
    void RedirectKey(UINT key) override
    {
        if (redirected)
            redirected->push_back(key);
    }
    QRect Screen() override { return screen; }

private:
    plat::ScopedRoute<RankingWindowHost> m_route;
};

class RankOnlineTest : public RankFixture {
protected:
    void SetUp() override
    {
        RankFixture::SetUp();
        market.rankingFloats = true;
    }
    void TearDown() override
    {
        DownloadFlags() = DataDownloadFlags{};
        qortest::ResetTestHost();
        RankFixture::TearDown();
    }
    void GoOnline()
    {
        ConnectRecording();
        TableState().online = true;
        qortest::TestHost().links[0] = link.get();
    }
    std::string Code(const RankingPageBlock& b, int i) const { return std::string(b.code[i], strnlen(b.code[i], 7)); }
};

TEST_F(RankOnlineTest, UnitAsksOnceAndTakesFloats)
{
    GoOnline();
    auto unit = MakeRankUnit(640, 520);
    unit->ProcessMsg(UM_PAINT, 1, 0);
    ASSERT_TRUE(Replies(1));
    const auto seen = Headers(1205);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].routing, MakeOwnerId(0, kZhSortReplySub));
    EXPECT_EQ(seen[0].mode, kRequestModeUser);
    EXPECT_EQ(uint8_t(seen[0].body[2]), 6);
    // The rows follow the panel height from the first request on.
    const int rows = ((520 - 20) / 2 - 22) / 20;
    EXPECT_EQ(uint8_t(seen[0].body[3]), rows);
    EXPECT_EQ(unit->rows(), rows);
    const RankingPageBlock& up = unit->table()[0];
    ASSERT_EQ(up.count, rows);
    StockRecord* first = store->FindStock(Code(up, 0).c_str(), up.market[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(RankingPrice(up, 0), first->storedClose);
    EXPECT_FLOAT_EQ(RankingValue(up, 0), rows * 0.75f);
    EXPECT_FLOAT_EQ(RankingValue(unit->table()[1], 2), -(rows - 2) * 0.75f);
    // The bound security of the selected cell.
    EXPECT_EQ(unit->ProcessMsg(UM_GET_STOCK, 0, 0), store->GetNumberOf(first));
    // Another sub-number is not the ranking.
    const int before = up.count;
    unit->ProcessMsg(UM_REPLY, 7, 0);
    EXPECT_EQ(unit->table()[0].count, before);
    Save(*unit, "rank_unit_online_2x2");
}

TEST_F(RankOnlineTest, TimerRefreshIsAutomaticAndDoesNotRearm)
{
    GoOnline();
    auto unit = MakeRankUnit(640, 520);
    unit->ProcessMsg(UM_PAINT, 1, 0);
    ASSERT_TRUE(Replies(1));
    // A user refresh arms the owner's timer; the timer's refresh does not.
    EXPECT_TRUE(KillTimer(host->GetSafeHwnd(), kZhSortTimer));
    unit->ProcessMsg(UM_TIMER, kZhSortTimer, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_FALSE(KillTimer(host->GetSafeHwnd(), kZhSortTimer));
    const auto seen = Headers(1205);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].mode, kRequestModeAuto);
    // Nothing while the download runs, nor for another timer.
    DownloadFlags().downloading = true;
    unit->ProcessMsg(UM_TIMER, kZhSortTimer, 0);
    DownloadFlags().downloading = false;
    unit->ProcessMsg(UM_TIMER, 13107, 0);
    Settle();
    EXPECT_EQ(Headers(1205).size(), 2u);
}

TEST_F(RankOnlineTest, NewerProtocolCarriesThePeriod)
{
    GoOnline();
    HqServer().flags = 0x40;
    UserSettings().ZFPeriod = 9;
    auto unit = MakeRankUnit(640, 520);
    unit->ProcessMsg(UM_PAINT, 1, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(Headers(1343).size(), 1u);
    EXPECT_EQ(market.rankingPeriod, 9);
    EXPECT_STREQ(unit->titles()[3].data(), "9分钟涨速排名");
}

TEST_F(RankOnlineTest, UnknownEntriesMoveUpAndMarkersAreNotDrawn)
{
    GoOnline();
    const std::vector<int16_t> list = LoadZhSortStocks(6);
    ASSERT_GT(list.size(), 4u);
    const auto code = [&](int i) { return std::string(store->GetStock(list[static_cast<size_t>(i)])->code, 6); };
    const int m = store->GetStock(list[0])->market;
    const int m1 = store->GetStock(list[1])->market;
    market.rankings = {{{m, code(0)}, {0, "999999"}, {m1, code(1)}}};
    market.rankingNoneValue = {{0, 0}};
    market.rankingEntries = 25; // more than a panel holds
    auto unit = MakeRankUnit(640, 520);
    unit->ProcessMsg(UM_PAINT, 1, 0);
    ASSERT_TRUE(Replies(1));
    const RankingPageBlock& b = unit->table()[0];
    EXPECT_EQ(Code(b, 0), code(0));
    EXPECT_EQ(Code(b, 1), code(1)); // the unknown code is skipped, not an empty row
    EXPECT_TRUE(IsRankingNone(RankingValue(b, 0)));
    for (int k = 1; k < kZhSortKinds; ++k)
        EXPECT_LE(unit->table()[static_cast<size_t>(k)].count, 20);
    Save(*unit, "rank_unit_online_markers");
}

TEST_F(RankOnlineTest, OfflinePictures)
{
    FillQuotes(LoadZhSortStocks(6));
    auto unit = MakeRankUnit(640, 470);
    unit->ProcessMsg(UM_PAINT, 1, 0);
    unit->ProcessMsg(UM_PAINT, 1, 0); // rows now follow the panel height
    EXPECT_GE(unit->localLists()[0][0], 0);
    Save(*unit, "rank_unit_offline_2x2");
    unit->ApplySettings(3, "012345678", 6);
    host.reset(new zsttest::HostWindow(800, 640));
    auto big = Make<CZhSortUnit>(-1, 0, 800, 640, 0);
    big->ApplySettings(3, "012345678", 6);
    big->ProcessMsg(UM_PAINT, 1, 0);
    big->ProcessMsg(UM_PAINT, 1, 0);
    // Keys walk the cells in kind order.
    big->SetSelected(big->rows());
    EXPECT_EQ(big->ProcessMsg(UM_KEYDOWN, kZhKeyLeft, 0), 1);
    EXPECT_EQ(big->selected(), big->rows() + 2 * 3 * big->rows());
    EXPECT_EQ(big->ProcessMsg(UM_KEYDOWN, kZhKeyEnter, 0), 1);
    Save(*big, "rank_unit_offline_3x3");
    // A click on a row selects it.
    const RECT r = big->rects()[4];
    big->ProcessMsg(UM_MOUSEFIRST + 1, 0, static_cast<uint32_t>((r.left + 10) | (r.top + 18 + 20 * 2 + 5) << 16));
    EXPECT_EQ(big->selected(), 4 * big->rows() + 2);
}

class RankWindowTest : public RankOnlineTest {
protected:
    std::unique_ptr<CZhSortDlg> Open(int style)
    {
        UserSettings().ZHStyle = style;
        auto dlg = std::make_unique<CZhSortDlg>(host->GetSafeHwnd());
        dlg->OnInitDialog();
        return dlg;
    }
    // The reply the link holds, as the frame routes window 9's.
    void Route(CZhSortDlg& dlg) { dlg.OnQuoteReply(0, HqReplyHeader{}, nullptr, 0); }
    void SaveWindow(CZhSortDlg& dlg, const char* name)
    {
        QImage shot(dlg.size(), QImage::Format_RGB32);
        dlg.render(&shot);
        EXPECT_TRUE(SaveImage(shot, name));
    }
};

TEST_F(RankWindowTest, TagsOfItsOwnAndStaleRepliesDropped)
{
    GoOnline();
    auto dlg = Open(0);
    ASSERT_TRUE(Replies(1));
    const uint16_t first = dlg->lastTag();
    EXPECT_EQ(GetRequestOwner(first), kZhSortWindow);
    EXPECT_EQ(dlg->dataReady(), 0);
    Route(*dlg);
    EXPECT_EQ(dlg->dataReady(), 1);
    EXPECT_EQ(dlg->table()[0].count, 6);
    const auto seen = Headers(1205);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].routing, kZhSortRouting);
    EXPECT_EQ(seen[0].tag, first);
    EXPECT_EQ(uint8_t(seen[0].body[3]), 6);

    // A reply with the older tag is dropped.
    market.rankings = {{}};
    dlg->SetMarket(2);
    ASSERT_TRUE(Replies(1));
    EXPECT_NE(dlg->lastTag(), first);
    dlg->TakeReply(first, kZhSortRouting, nullptr, 0);
    EXPECT_EQ(dlg->dataReady(), 0);
    dlg->TakeReply(dlg->lastTag(), 150, nullptr, 0);
    EXPECT_EQ(dlg->dataReady(), 0);
    Route(*dlg);
    EXPECT_EQ(dlg->dataReady(), 1);

    // A new window goes on with the sequence: the closed one's late reply
    // does not match it.
    const uint16_t closedLast = dlg->lastTag();
    dlg.reset();
    auto again = Open(0);
    ASSERT_TRUE(Replies(1));
    EXPECT_NE(again->lastTag(), closedLast);
    EXPECT_NE(again->lastTag(), first);
}

TEST_F(RankWindowTest, TimerIdleUnderLowTrafficButChoiceAsksAtOnce)
{
    GoOnline();
    FakeRankingHost host;
    host.littleFlux = true;
    SetClock(20, 0); // far from any session
    auto dlg = Open(1);
    ASSERT_TRUE(Replies(1));
    SendMessage(dlg->GetSafeHwnd(), WM_TIMER, kZhSortWindowTimer, 0);
    Settle();
    EXPECT_EQ(Headers(1205).size(), 1u);
    dlg->SetMarket(12);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(Headers(1205).size(), 2u);
    EXPECT_EQ(uint8_t(Headers(1205)[1].body[2]), 12);
    EXPECT_EQ(uint8_t(Headers(1205)[1].body[3]), 20);
    // Within the sessions the timer asks, automatically, and keeps the rankings shown.
    SetClock(10, 30);
    host.littleFlux = false;
    SendMessage(dlg->GetSafeHwnd(), WM_TIMER, kZhSortWindowTimer, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(Headers(1205).back().mode, kRequestModeAuto);
    EXPECT_EQ(dlg->dataReady(), 1);
}

TEST_F(RankWindowTest, PicturesAndKeys)
{
    FillQuotes(LoadZhSortStocks(6));
    auto dlg = Open(0);
    dlg->show();
    QApplication::processEvents();
    (void)dlg->ClientImage();
    SaveWindow(*dlg, "rank_window_3x3");
    dlg->SetLayoutStyle(1);
    (void)dlg->ClientImage();
    SaveWindow(*dlg, "rank_window_1x4");
    EXPECT_EQ(dlg->selected(), 0);
    dlg->SetSelected(1 * 20 + 3);
    EXPECT_TRUE(dlg->HandleKey(kZhKeyRight));
    EXPECT_EQ(dlg->selected(), 3 * 20 + 3);
    dlg->SetSelected(5 * 20 + 19);
    EXPECT_TRUE(dlg->HandleKey(kZhKeyDown));
    EXPECT_EQ(dlg->selected(), 0);
    // Letters go to the active view.
    std::vector<UINT> redirected;
    FakeRankingHost frame;
    frame.redirected = &redirected;
    EXPECT_TRUE(dlg->HandleKey('6'));
    EXPECT_TRUE(dlg->HandleKey(0x60));
    EXPECT_EQ(redirected, (std::vector<UINT>{'6', '0'}));
    // The offline security of the selection, and a hit in the panel of kind 3.
    EXPECT_EQ(dlg->SelectedStock(), dlg->localLists()[0][0]);
    // Closing posts 167 to the frame with the window.
    dlg->OnCancel();
    QApplication::processEvents();
    const auto closed = host->Sent(kZhSortCloseMessage);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].wParam, reinterpret_cast<WPARAM>(static_cast<QWidget*>(dlg.get())));
}

// The window takes its size from the panels' font, so that in both layouts
// a row's name, price and widest value stay apart (1行4列 ran them
// together at the size of a smaller font).
TEST_F(RankWindowTest, EachPanelHoldsItsNamePriceAndValueApart)
{
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    CFont* font = GdiResources().Font(3);
    ASSERT_NE(font, nullptr);
    const QFontMetrics m(font->qfont());
    const int name = m.horizontalAdvance(QString::fromUtf16(u"深滬實業")), price = m.horizontalAdvance(u"88.88"_qs),
              value = m.horizontalAdvance(u"-10.00%"_qs);
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        auto dlg = Open(style);
        const int W = dlg->ClientRect().width() / dlg->style().panelColumns;
        // Where the panel puts them: the name from 3, the price right-aligned
        // to 2W/3 + 10, the value right-aligned to W - 2.
        const int priceRight = W / 3 + 5 + W / 3 + 5, valueRight = 2 * W / 3 - 5 + W / 3 + 3;
        EXPECT_LT(3 + name, priceRight - price) << "the name runs into the price";
        EXPECT_LT(priceRight, valueRight - value) << "the price runs into the value";
        EXPECT_LE(dlg->width(), 1280) << "wider than the screen";
    }
}

TEST_F(RankWindowTest, PlacementByTheScreenEdge)
{
    FakeRankingHost host;
    host.screen = QRect(0, 0, 1280, 1024);
    auto dlg = Open(0);
    struct Case {
        int simple, big;
        bool bar;
        int bottomGap;
    } cases[] = {{0, 0, false, 20}, {1, 0, false, 16}, {0, 0, true, 48}, {0, 1, true, 51}};
    for (const Case& c : cases) {
        UserSettings().SimpleMode = c.simple;
        UserSettings().BigStatusBar = c.big;
        host.statusBar = c.bar;
        dlg->Place();
        EXPECT_EQ(dlg->x() + dlg->width(), 1280);
        EXPECT_EQ(1024 - (dlg->y() + dlg->height()), c.bottomGap) << c.simple << c.big << c.bar;
    }
}

TEST_F(RankWindowTest, RightButtonShowsTheRankingMenu)
{
    CNewMenu::RegisterMenuResource(128, [](CNewMenu& m) {
        m.AppendPopup("a");
        m.AppendPopup("b");
        CNewMenu& quotes = m.AppendPopup("c");
        quotes.AppendMenu(CNewMenu::MF_STRING, 1, "x");
        CNewMenu& ranking = quotes.AppendPopup("r");
        ranking.AppendMenu(CNewMenu::MF_STRING, 33103, "0");
        ranking.AppendMenu(CNewMenu::MF_STRING, 33113, "13");
    });
    std::vector<UINT> shown;
    qortest::TrackMenus([&](CNewMenu& menu, int, int) {
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            shown.push_back(menu.GetMenuItemID(i));
    });
    auto dlg = Open(0);
    dlg->ShowRankingMenu(QPoint(10, 10));
    qortest::TrackMenus(nullptr);
    CNewMenu::RegisterMenuResource(128, nullptr);
    EXPECT_EQ(shown, (std::vector<UINT>{33103, 33113}));
}

TEST(RankCommands, MenuChoices)
{
    EXPECT_EQ(ZhSortChoiceOfCommand(33103), 0);
    EXPECT_EQ(ZhSortChoiceOfCommand(33111), 8);
    EXPECT_EQ(ZhSortChoiceOfCommand(33112), 12);
    EXPECT_EQ(ZhSortChoiceOfCommand(33113), 13);
    EXPECT_EQ(ZhSortChoiceOfCommand(33114), -1);
    EXPECT_EQ(ZhSortChoiceOfCommand(33102), -1);
}

} // namespace
} // namespace ranktest
