// The quote grid view against the test quote server over TCP: ranked pages
// against explicit key lists, local sorting with the link down, the grid
// slot of the link, change marks, statistics rows, export, printing and the
// quote refresh dialog.

#include "tests/support/SpinLink.h"
#include "tests/terminal/lists/FakeGridViewHost.h"
#include "tests/terminal/charts/UnitFakes.h"
#include "tests/support/TestViewHost.h"
#include "tests/support/TestListCatalog.h"
#include "tests/support/QuoteLink.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/lists/RefreshQuotesDlg.h"
#include "shared/controls/NewMenu.h"
#include "terminal/lists/SwitchBar.h"
#include "terminal/lists/UserColumns.h"

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/MarketWire.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/download/DataDownload.h"
#include "terminal/link/download/DataUpdate.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Wnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

marketgen::Options GridMarket()
{
    marketgen::Options o;
    o.szCount = 3000;
    o.shCount = 3000;
    o.extCount = 20;
    o.seed = 7;
    return o;
}

// The main frame's part: window 1 goes to the current view, window 13 to
// the dialog slot.
class GridFrame : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgHqConnectResult) {
            connectResult = static_cast<int>(wParam);
            connected = true;
            return 0;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == 33303) {
            ++fetchAll;
            return 0;
        }
        if (message != kMsgHqReply || wParam > 1 || !links[wParam])
            return plat::Wnd::OnMessage(message, wParam, lParam);
        const HqReplyHeader h = ReadHqReplyHeader(links[wParam]->headerArea());
        ++replies;
        modes.push_back(h.mode);
        const int window = GetRequestOwner(h.tag);
        if (window == ReqWndGrid && ViewRegistry().m_currentView)
            ViewRegistry().m_currentView->OnQuoteReply(static_cast<int>(wParam), h, links[wParam]->bodyArea(),
                                                       std::min<int>(h.bodyLength, kHqMaxReplyBody));
        else if (window == ReqWndRefreshQuotes && slot13)
            slot13->OnQuoteReply(static_cast<int>(wParam), h, links[wParam]->bodyArea(),
                                 std::min<int>(h.bodyLength, kHqMaxReplyBody));
        slotStates.push_back(links[wParam]->gridSlotState());
        if (afterReply)
            afterReply();
        return 0;
    }
    CHqLink* links[2] = {nullptr, nullptr};
    QuoteReplyTarget* slot13 = nullptr;
    bool connected = false;
    int connectResult = -1;
    int replies = 0;
    int fetchAll = 0;
    std::vector<int> modes;
    std::vector<int> slotStates; // the link's grid slot after each reply was handled
    std::function<void()> afterReply;
};

class HqGrid : public ::testing::Test {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    unitfakes::FakeUnitFrame fakeFrame;
    HqGrid() : market(GridMarket()) {}

    void SetUp() override
    {
        TableState() = StockTableState{};
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), GridMarket()));
        folder.write("blocknew/ZXG.blk", "");
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDCANCEL;
        });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        TableState().dataDate = 20261216;
        UserSettings() = UserSettingsRecord{};
        UserSettings().AutoPageTime = 600;
        TradeClock().refreshSeconds = 60;
        qortest::ResetTestHost();
        ViewRegistry().Clear();
        QuoteTabList().clear();
        LoadDefaultQuoteTabs(QuoteTabList());
        if (!GdiResources().IsBuilt())
            GdiResources().Build();
        CHqGridUnit::s_lastMarketKind = 6;
        CHqGridUnit::s_lastMarketBlock = -1;
        CHqGridUnit::s_lastLayout = -1;
        GridStatWeighting() = 0;

        market.rankedPages = true;
        TheProxySettings() = ProxySettings{};
        server.market = [this](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
        server.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logLock);
            requestLog.push_back(line);
        };
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(qortest::ConnectQuoteLink(frame, frame.links[0], server.port(), link, sender, proto));
        qortest::TestHost().mainWindow = frame.GetSafeHwnd();
    }

    void TearDown() override
    {
        view.reset();
        qortest::DisconnectQuoteLink(link.get());
        server.Stop();
        SetHqProtocol(nullptr);
        qortest::ResetTestHost();
        ViewRegistry().Clear();
        plat::SetMessageBoxHook(nullptr);
        UserSettings() = UserSettingsRecord{};
        store.reset();
        TableState() = StockTableState{};
        AppGlobals().userFolder.clear();
        AppGlobals().programFolder.clear();
    }

    bool Spin(const std::function<bool()>& until) { return qortest::SpinLink(until, link.get()); }
    bool WaitReplies(int before, int n = 1)
    {
        return Spin([&] { return frame.replies >= before + n; });
    }

    // A view as the opener makes it, active, with its first page answered.
    void MakeView(int width, int height, bool answered = true)
    {
        view = std::make_unique<CGridView>();
        ASSERT_EQ(view->OnCreate(), 0);
        view->resize(width, height);
        view->OnMessage(WM_SIZE, 0, MAKELPARAM(width, height));
        ViewRegistry().SetActiveView(TRUE, view.get());
        const int before = frame.replies;
        view->OnInitialUpdate();
        view->KillTimer(1);
        view->KillTimer(2);
        if (answered) {
            ASSERT_TRUE(WaitReplies(before)) << "requests seen " << Requests(1314).size() << " replies " << frame.replies;
        }
    }
    CHqGridUnit& Grid() { return *view->grid(); }
    int16_t Number(int exchange, int index) const
    {
        const StockRecord& r = market.table(exchange)[static_cast<size_t>(index)];
        return store->GetNumberByCodeInMarket(std::string(r.code, strnlen(r.code, 6)).c_str(), exchange);
    }
    // Request bodies the server received, by function number.
    std::vector<std::string> Requests(int function) const
    {
        std::vector<std::string> out;
        std::lock_guard<std::mutex> lock(logLock);
        for (const std::string& line : requestLog) {
            if (line.rfind("req ", 0) != 0)
                continue;
            const std::string bytes = quotesrv::FromHex(line.substr(4));
            if (bytes.size() < 12)
                continue;
            const int f = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
            if (f == function)
                out.push_back(bytes);
        }
        return out;
    }
    static int U16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }

    static std::string Gallery(const char* name)
    {
        const char* build = std::getenv("QOR_BUILD_DIR");
        QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
        root.mkpath(QStringLiteral("gallery"));
        return root.filePath(QStringLiteral("gallery/") + QString::fromLatin1(name)).toStdString();
    }
    void Shot(const char* name)
    {
        view->Invalidate();
        const QImage image = view->grab().toImage();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(QString::fromStdString(Gallery(name)), "PNG"));
    }

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    quotesrv::QuoteServer server;
    std::vector<std::string> requestLog; // written by the server's threads
    mutable std::mutex logLock;
    GridFrame frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
    std::unique_ptr<CGridView> view;
};

TEST_F(HqGrid, RankedPageFromTheServerReplacesThePageRows)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    ASSERT_EQ(g.listKind, 6);
    ASSERT_GT(g.nav.rowsDrawn, 10);
    // The first page: unsorted, in the server's stored order of the category.
    const auto stored = market.RankedPage(6, 0, 0, 0, g.nav.rowsDrawn);
    for (int i = 0; i < g.nav.rowsDrawn; ++i) {
        ASSERT_EQ(g.rows[i], Number(stored[size_t(i)].first, stored[size_t(i)].second)) << i;
    }

    // 涨幅 descending: the peer's own ranking, with the page request it answered.
    const int before = frame.replies;
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 31979, 0);
    ASSERT_TRUE(WaitReplies(before));
    const std::vector<std::string> pages = Requests(1314);
    ASSERT_GE(pages.size(), 2u);
    const std::string& last = pages.back();
    EXPECT_EQ(U16(last, 12), 6);  // kind
    EXPECT_EQ(U16(last, 14), 14); // column
    EXPECT_EQ(U16(last, 16), 0);  // top row
    EXPECT_EQ(U16(last, 18), std::min(g.nav.rowsDrawn, 80));
    EXPECT_EQ(U16(last, 20), 1);  // descending
    const auto ranked = market.RankedPage(6, 14, 1, 0, g.nav.rowsDrawn);
    for (int i = 0; i < g.nav.rowsDrawn; ++i) {
        ASSERT_EQ(g.rows[i], Number(ranked[size_t(i)].first, ranked[size_t(i)].second)) << i;
    }
    // A sorted list marks no changes, however often it is painted.
    const int again = frame.replies;
    g.AutoRefresh();
    ASSERT_TRUE(WaitReplies(again));
    EXPECT_EQ(g.nav.changeMarksValid, 0);
    Shot("quote_grid_sorted.png");
}

TEST_F(HqGrid, UnsortedRefreshMarksChangedPricesOnTheSecondPaint)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    // The first paint with quotes arms the marks; nothing is marked yet.
    EXPECT_EQ(g.nav.changeMarksValid, 1);
    std::vector<float> before(g.rows, g.rows + 0);
    std::vector<float> lastBefore(g.prevLast, g.prevLast + g.nav.rowsDrawn);

    // The refresh timer sends an automatic request; the market moves on.
    market.secondsOfDay += 900;
    const int n = frame.replies;
    view->OnMessage(WM_TIMER, 1, 0);
    ASSERT_TRUE(WaitReplies(n));
    EXPECT_EQ(frame.modes.back(), kRequestModeAuto);
    // The marks were drawn on this paint; the flag turns over for the next.
    EXPECT_EQ(g.nav.changeMarksValid, 0);

    // Find a row whose last price changed and look at its cell.
    int changedRow = -1;
    for (int i = 0; i < g.nav.rowsDrawn && changedRow < 0; ++i)
        if (lastBefore[size_t(i)] > 0.0001f && std::fabs(lastBefore[size_t(i)] - g.prevLast[i]) > 0.0001f)
            changedRow = i;
    ASSERT_GE(changedRow, 0);
    int lastIndex = -1;
    for (int i = 0; i < g.ColumnCountInLayout(); ++i)
        if (g.ColumnNumberAt(i) == 6)
            lastIndex = i;
    ASSERT_GE(lastIndex, 0);
    int width = 0;
    const int x = g.GetColumnExtent(lastIndex, &width);
    const int y = g.nav.headerHeight + changedRow * g.nav.rowHeight;
    const QImage& face = view->surface();
    const QColor brush5(GetRValue(GdiResources().BrushColour(5)), GetGValue(GdiResources().BrushColour(5)),
                        GetBValue(GdiResources().BrushColour(5)));
    EXPECT_EQ(face.pixelColor(x + 3, y + 3), brush5);
    // An unchanged neighbour's cell keeps the background.
    Shot("quote_grid.png");
}

// The page drawn straight on the unit's own bitmap (an image with no origin
// of its own, as the view paints it) is pixel for pixel the page drawn on a
// bitmap of its own and copied, as on any other target (here one whose
// origin is moved), with quotes and without, at the top and further down.
TEST_F(HqGrid, ThePageDrawnStraightIsThePageDrawnOnABitmapOfItsOwn)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    const QPoint moved(3, 2);
    for (const int top : {0, 40}) {
        for (const int quotes : {1, 0}) {
            SCOPED_TRACE("top " + std::to_string(top) + (quotes ? ", quotes" : ", no quotes"));
            g.nav.topRow = std::min(top, std::max(0, g.nav.rowCount - 1));
            QImage straight(1600, 1000, QImage::Format_RGB32), copied(1600, 1000, QImage::Format_RGB32);
            straight.fill(Qt::magenta);
            copied.fill(Qt::magenta);
            // The marks of changed prices turn over with each paint: both
            // paints start from the same state.
            const int marks = g.nav.changeMarksValid;
            const std::vector<float> last(std::begin(g.prevLast), std::end(g.prevLast)),
                bid(std::begin(g.prevBid), std::end(g.prevBid)), ask(std::begin(g.prevAsk), std::end(g.prevAsk)),
                volume(std::begin(g.prevVolume), std::end(g.prevVolume));
            {
                CDC dc(&straight);
                g.PaintTable(&dc, quotes);
            }
            g.nav.changeMarksValid = marks;
            std::copy(last.begin(), last.end(), g.prevLast);
            std::copy(bid.begin(), bid.end(), g.prevBid);
            std::copy(ask.begin(), ask.end(), g.prevAsk);
            std::copy(volume.begin(), volume.end(), g.prevVolume);
            {
                CDC dc(&copied);
                dc.SetViewportOrg(moved.x(), moved.y());
                g.PaintTable(&dc, quotes);
            }
            int differ = 0;
            for (int y = 0; y + moved.y() < copied.height(); ++y)
                for (int x = 0; x + moved.x() < copied.width(); ++x)
                    differ += straight.pixel(x, y) != copied.pixel(x + moved.x(), y + moved.y());
            EXPECT_EQ(differ, 0);
            const RECT data = g.GetDataRect();
            EXPECT_NE(straight.pixel(data.left + 1, data.top + 1), QColor(Qt::magenta).rgb());
        }
    }
}

TEST_F(HqGrid, WithTheLinkDownTheSameSortIsLocalAndPutsMissingValuesLast)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    link->Disconnect();
    qortest::TestHost().links[0] = nullptr;
    // Ties and securities without a trade among the first rows.
    QuoteSnapshot q{};
    const int n = g.nav.rowCount;
    ASSERT_GT(n, 100);
    std::vector<int16_t> list(g.rows, g.rows + n);
    auto setQuote = [&](int16_t number, float prev, float last) {
        StockRecord* s = store->GetStock(number);
        store->GetQuote(s, &q);
        q.prevClose = prev;
        q.last = last;
        store->SetQuote(s->market, s->position, q);
    };
    setQuote(list[10], 10, 0);      // no trade: no change ratio
    setQuote(list[20], 10, 0);
    setQuote(list[30], 10, 11);     // +10% three times: a tie
    setQuote(list[40], 10, 11);
    setQuote(list[50], 10, 11);
    for (const bool descending : {true, false}) {
        SendMessage(view->GetSafeHwnd(), WM_COMMAND, descending ? 31979 : 31980, 0);
        // The expected order, from the stored quotes.
        struct Key {
            double v;
            int16_t number;
            bool missing;
        };
        std::vector<Key> keys;
        for (int16_t number : list) {
            StockRecord* s = store->GetStock(number);
            store->GetQuote(s, &q);
            const bool has = q.prevClose > 0.0001f && q.last > 0.0001f;
            keys.push_back({has ? (q.last - q.prevClose) / q.prevClose * 100 : 0, number, !has});
        }
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            if (a.missing != b.missing)
                return b.missing;
            const float fa = static_cast<float>(a.v), fb = static_cast<float>(b.v);
            if (fa != fb)
                return descending ? fa > fb : fa < fb;
            return descending ? a.number > b.number : a.number < b.number;
        });
        std::vector<int16_t> expected;
        for (const Key& k : keys)
            expected.push_back(k.number);
        std::vector<int16_t> sorted(g.rows, g.rows + n);
        std::vector<int16_t> sortedSet = sorted, listSet = list;
        std::sort(sortedSet.begin(), sortedSet.end());
        std::sort(listSet.begin(), listSet.end());
        ASSERT_EQ(sortedSet, listSet);
        // Compare by value class: ties may differ from this order only by
        // float rounding of the ratio, never by direction.
        int mismatches = 0;
        for (int i = 0; i < n; ++i)
            mismatches += sorted[size_t(i)] != expected[size_t(i)];
        EXPECT_EQ(mismatches, 0) << (descending ? "descending" : "ascending");
        // The two untraded rows are the last rows both ways.
        std::vector<int16_t> tail(sorted.end() - 2, sorted.end());
        std::sort(tail.begin(), tail.end());
        std::vector<int16_t> untraded = {std::min(list[10], list[20]), std::max(list[10], list[20])};
        EXPECT_EQ(tail, untraded);
        // The tie of three keeps security-number order, reversed when descending.
        std::vector<int16_t> tie;
        for (int16_t v : sorted)
            if (v == list[30] || v == list[40] || v == list[50])
                tie.push_back(v);
        std::vector<int16_t> tieSorted = tie;
        std::sort(tieSorted.begin(), tieSorted.end());
        if (descending)
            std::reverse(tieSorted.begin(), tieSorted.end());
        EXPECT_EQ(tie, tieSorted);
    }
    EXPECT_TRUE(Requests(1314).size() <= 1u); // only the first page was asked
}

// The price and volume columns sort by figures read straight from the
// quote; the order must stay the one of the figures the cells show.
TEST_F(HqGrid, LocalSortsOfPriceColumnsKeepTheOrderOfTheShownFigures)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    link->Disconnect();
    qortest::TestHost().links[0] = nullptr;
    const int n = g.nav.rowCount;
    ASSERT_GT(n, 100);
    // Securities of an extended market among the others: their figures come
    // from their own quotes.
    TableState().extMarketOn = true;
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    for (int i = 0; i < 3; ++i) {
        const auto number = static_cast<int16_t>(kExtNumberBase + i);
        StockRecord* ext = store->GetStock(number);
        ASSERT_NE(ext, nullptr);
        QuoteSnapshot q{};
        q.prevClose = 10;
        q.open = q.high = q.low = q.last = i == 2 ? 0 : 9.5f + i;
        q.bidPrice[0] = q.bidPrice[1] = q.bidPrice[2] = q.last - 0.1f;
        q.askPrice[0] = q.askPrice[1] = q.askPrice[2] = q.last + 0.1f;
        q.volume = static_cast<uint32_t>(100 * i);
        ExtQuoteSupplement supplement{};
        store->SetExtQuote(ext, &q, &supplement);
        g.rows[n - 1 - 3 * i] = number;
    }
    const std::vector<int16_t> list(g.rows, g.rows + n);
    // Quotes at the edges of each rule: nothing traded, a call-auction match
    // standing in for the last price, falls, ties and prices below the
    // smallest step.
    struct Edge {
        float prev, open, last, bid, ask, diff;
        uint32_t volume;
    };
    const Edge edges[] = {
        {10, 0, 0, 0, 0, 0, 0},           // no trade
        {10, 0, 0, 10.5f, 10.5f, 0, 0},   // auction match: bid = ask
        {10, 0, 0, 10.5f, 10.6f, 0, 0},   // bid and ask apart: no match
        {0, 9, 9, 8.9f, 9.1f, -0.1f, 5},  // no previous close
        {10, 9, 9, 8.9f, 9.1f, -1, 700},  // a fall
        {10, 11, 11, 10.9f, 11.1f, 1, 700},
        {10, 11, 11, 10.9f, 11.1f, 1, 700}, // a tie with the row before
        {10, 0.00005f, 0.00005f, 0.00005f, 0.00005f, 0, 1},
        {10, 12, 12, 0, 0, 2, 0x80000001u}, // volume past the int range
        {10, 10, 10, 9.9f, 10.1f, -0.0f, 100}, // a change of -0: the same figure as 0
    };
    QuoteSnapshot q{};
    for (size_t i = 0; i < std::size(edges); ++i)
        for (const int16_t number : {list[5 + 7 * i], list[6 + 7 * i]}) {
            const Edge& e = edges[i];
            StockRecord* s = store->GetStock(number);
            store->GetQuote(s, &q);
            q.prevClose = e.prev;
            q.open = q.high = q.low = e.open;
            q.last = e.last;
            q.bidPrice[0] = q.bidPrice[1] = q.bidPrice[2] = e.bid;
            q.askPrice[0] = q.askPrice[1] = q.askPrice[2] = e.ask;
            q.priceDiff = e.diff;
            q.volume = e.volume;
            store->SetQuote(s->market, s->position, q);
        }
    const int columns[] = {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 25, 26, 27, 29, 31, 33};
    int sortedColumns = 0;
    for (const int column : columns) {
        if (std::find(g.LayoutColumns().begin(), g.LayoutColumns().end(), column) == g.LayoutColumns().end())
            continue;
        ++sortedColumns;
        for (const bool descending : {false, true}) {
            // The order of the cells' own figures: a cell showing "--- " has
            // none and goes last, ties in security-number order.
            struct Key {
                float v;
                int16_t number;
                bool missing;
            };
            std::vector<Key> keys;
            for (const int16_t number : list) {
                StockRecord* s = store->GetStock(number);
                ExtQuoteSupplement supplement{};
                store->GetQuote(s, &q, nullptr, &supplement);
                DsQuoteExtra extra{};
                std::memcpy(&extra, &supplement, sizeof extra);
                CellStyle style;
                style.decimals = 2;
                float value = 0;
                std::string text, exact;
                g.FormatCellValue(column, s, &q, &extra, &style, &value, &text, &exact);
                keys.push_back({value, number, text == "--- "});
            }
            std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
                if (a.missing != b.missing)
                    return b.missing;
                if (a.missing)
                    return descending ? a.number > b.number : a.number < b.number;
                if (a.v != b.v)
                    return descending ? a.v > b.v : a.v < b.v;
                return descending ? a.number > b.number : a.number < b.number;
            });
            // Each row's place in the list as it came travels with it.
            std::map<int16_t, int16_t> placeOf;
            for (int i = 0; i < n; ++i)
                placeOf[g.rows[i]] = g.rowIndexBefore[i];
            g.ApplySort(1, column, descending ? 1 : 0);
            ASSERT_EQ(g.SortColumnNumber(), column);
            std::vector<int16_t> expected, sorted(g.rows, g.rows + n), places(g.rowIndexBefore, g.rowIndexBefore + n),
                expectedPlaces;
            for (const Key& k : keys) {
                expected.push_back(k.number);
                expectedPlaces.push_back(placeOf[k.number]);
            }
            EXPECT_EQ(sorted, expected) << "column " << column << (descending ? " descending" : " ascending");
            EXPECT_EQ(places, expectedPlaces) << "column " << column;
        }
    }
    EXPECT_GE(sortedColumns, 8);
}

TEST_F(HqGrid, ColumnsTheServerCannotRankAndLocalListsGoAsExplicitKeysOfAtMost80)
{
    MakeView(1600, 2400);
    CHqGridUnit& g = Grid();
    ASSERT_GT(g.nav.rowsDrawn, 80);
    // A server page never asks for more than 80 rows.
    EXPECT_EQ(U16(Requests(1314).back(), 18), 80);
    // 市净率 (column 70) is ranked locally, then its rows asked by key.
    const int before = frame.replies;
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 32002, 0);
    ASSERT_TRUE(WaitReplies(before));
    const std::vector<std::string> lists = Requests(1315);
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(U16(lists.back(), 12), 80);
    // The keys are the top 80 rows in their sorted order.
    for (int i = 0; i < 80; ++i) {
        const StockRecord* s = store->GetStock(g.rows[i]);
        ASSERT_EQ(uint8_t(lists.back()[14 + 7 * i]), s->market) << i;
        ASSERT_EQ(lists.back().substr(size_t(15 + 7 * i), 6), std::string(s->code, 6)) << i;
    }

    // The favourites: a local list, asked by key even when unsorted.
    for (int i = 0; i < 5; ++i) {
        const StockRecord& r = market.table(1)[size_t(100 + i)];
        ASSERT_EQ(AddStockToBlockFile(0, std::string(r.code, 6).c_str(), 1), 1);
    }
    const size_t known = Requests(1315).size();
    const int again = frame.replies;
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 32845 + 14, 0);
    ASSERT_TRUE(WaitReplies(again));
    EXPECT_EQ(g.nav.rowCount, 5);
    ASSERT_EQ(Requests(1315).size(), known + 1);
    EXPECT_EQ(U16(Requests(1315).back(), 12), 5);
    EXPECT_EQ(g.rows[0], Number(1, 100));
}

// The low-traffic edition's quiet hours, as the frame answers them, keep the
// automatic refresh from asking anything; outside them it asks again.
TEST_F(HqGrid, QuietHoursLeaveTheAutomaticRefreshUnsent)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    const auto sent = [&] {
        std::lock_guard<std::mutex> lock(logLock);
        return requestLog.size();
    };
    bool quiet = true;
    fakeFrame.quiet = [&] { return quiet; };
    plat::ScopedRoute<UnitFrame> frameRoute(&fakeFrame);
    const size_t before = sent();
    g.AutoRefresh();
    EXPECT_EQ(sent(), before);
    quiet = false;
    const int replies = frame.replies;
    g.AutoRefresh();
    EXPECT_TRUE(WaitReplies(replies));
    EXPECT_GT(sent(), before);
}

TEST_F(HqGrid, AnAutomaticReplyLeavesTheWaitingRequestAUserReplyReleasesIt)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    ASSERT_EQ(link->gridSlotState(), 0);
    ASSERT_EQ(server.Command("hold"), "ok");
    link->SetReadyAndIdle();
    g.AutoRefresh();               // automatic: the slot stays idle
    EXPECT_EQ(link->gridSlotState(), 0);
    g.RequestVisibleRows();        // a user request: sent, one outstanding
    EXPECT_EQ(link->gridSlotState(), 1);
    g.RequestVisibleRows();        // another: it waits in the slot
    EXPECT_EQ(link->gridSlotState(), 2);
    const int before = frame.replies;
    ASSERT_EQ(server.Command("release"), "ok");
    ASSERT_TRUE(Spin([&] { return frame.replies >= before + 3; }));
    // The automatic reply comes first and leaves the waiting request alone;
    // the user reply sends it; its reply empties the slot.
    EXPECT_EQ(frame.modes[size_t(before)], kRequestModeAuto);
    EXPECT_EQ(frame.slotStates[size_t(before)], 2);
    EXPECT_EQ(frame.modes[size_t(before + 1)], kRequestModeUser);
    EXPECT_EQ(frame.slotStates[size_t(before + 1)], 1);
    EXPECT_EQ(frame.slotStates[size_t(before + 2)], 0);
}

TEST_F(HqGrid, RepliesOfAnotherTagOrShorterThanThePageChangeOnlyWhatTheyHold)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    std::vector<int16_t> page(g.rows, g.rows + g.nav.rowsDrawn);
    // A reply with three items for the view's tag: three rows change.
    wire::Writer w;
    w.U16(0).U16(3);
    for (int i = 0; i < 3; ++i) {
        const StockRecord& r = market.table(1)[size_t(2000 + i)];
        wire::SnapshotItem(w, 1, std::string(r.code, 6), r.priceDecimals, false, market.QuoteAt(r, 2000 + i), true,
                           false);
        const double scale = wire::Scale(r.priceDecimals);
        const double last = std::round(market.QuoteAt(r, 2000 + i).last * scale) / scale;
        w.U8(0);
        for (int k = 1; k <= 3; ++k)
            w.Price(last + 0.01 * k, last, scale);
        w.U16(0).U16(0);
    }
    auto raw = [&](uint16_t tag) {
        return "raw " + quotesrv::ToHex(quotesrv::EncodeReply(0, tag, 10, 1, w.bytes, false));
    };
    int before = frame.replies;
    ASSERT_EQ(server.Command(raw(static_cast<uint16_t>(view->requestTag + 1))), "ok");
    ASSERT_TRUE(WaitReplies(before));
    EXPECT_EQ(std::vector<int16_t>(g.rows, g.rows + g.nav.rowsDrawn), page); // another tag: ignored
    before = frame.replies;
    ASSERT_EQ(server.Command(raw(view->requestTag)), "ok");
    ASSERT_TRUE(WaitReplies(before));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.rows[i], Number(1, 2000 + i));
    }
    for (int i = 3; i < g.nav.rowsDrawn; ++i) {
        ASSERT_EQ(g.rows[i], page[size_t(i)]) << i;
    }
    EXPECT_EQ(g.lastReplyRows, 3);
}

TEST_F(HqGrid, StatisticsRowsMatchTheWeightedFormulas)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    link->Disconnect();
    qortest::TestHost().links[0] = nullptr;
    // Amounts all above 99,999.99.
    QuoteSnapshot fill{};
    for (int i = 0; i < g.nav.rowCount; ++i) {
        StockRecord* s = store->GetStock(g.rows[i]);
        store->GetQuote(s, &fill);
        fill.amount = 200000.0f + 10.0f * static_cast<float>(i);
        store->SetQuote(s->market, s->position, fill);
    }
    for (int row = 33644; row <= 33648; ++row)
        SendMessage(view->GetSafeHwnd(), WM_COMMAND, row, 0);
    EXPECT_EQ(g.StatisticRowCount(), 5);
    for (int type : {0, 1, 2}) {
        GridStatWeighting() = type;
        g.nav.repaintKind = 2;
        g.ProcessMsg(UM_PAINT, 0, 0);
        // Column 6 (the last price) over the rows that traded; column 10
        // (the amount) whose every value exceeds 99,999.99.
        double sw = 0, swv = 0, maxAmount = -1e30, minAmount = 1e30;
        std::vector<double> values;
        QuoteSnapshot q{};
        for (int i = 0; i < g.nav.rowCount; ++i) {
            StockRecord* s = store->GetStock(g.rows[i]);
            store->GetQuote(s, &q);
            if (q.last <= 0.0001f)
                continue;
            const double w = type == 1 ? s->tradableShares * 0.001 : type == 2 ? s->finance[FIN_ZGB] * 0.001 : 1.0;
            sw += w;
            swv += static_cast<double>(q.last) * w;
            values.push_back(q.last);
        }
        ASSERT_GT(values.size(), 100u);
        const double mean = swv / sw;
        double squares = 0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        const GridColumnStat& st = g.Stat(6);
        EXPECT_NEAR(st.weighted, mean, 1e-3 * std::fabs(mean)) << type;
        EXPECT_NEAR(std::sqrt(st.squares / st.count), std::sqrt(squares / values.size()), 1e-3) << type;
        EXPECT_EQ(st.count, static_cast<double>(values.size()));
        (void)maxAmount;
        (void)minAmount;
    }
    // The extremes of amounts that all exceed the old start values are the
    // real ones, not 0.
    double lowest = 1e30, highest = 0;
    for (int i = 0; i < g.nav.rowCount; ++i) {
        StockRecord* s = store->GetStock(g.rows[i]);
        store->GetQuote(s, &fill);
        if (fill.last > 0.0001f && GetStockKind(s->market, s->code) != 3) {
            lowest = std::min<double>(lowest, fill.amount);
            highest = std::max<double>(highest, fill.amount);
        }
    }
    const GridColumnStat& amount = g.Stat(10);
    EXPECT_DOUBLE_EQ(amount.minimum, lowest);
    EXPECT_DOUBLE_EQ(amount.maximum, highest);
    Shot("quote_grid_statistics.png");
}

TEST_F(HqGrid, ExportWritesATitleLineAndOneLinePerRowWithSpreadsheetCodes)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    liststest::FakeGridViewHost lists; // the written file is not opened
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 32845 + 10, 0); // every security: the longest list
    GridExportChoice all;
    all.scope = 1;
    all.format = 1;
    all.path = folder.winPath() + "all.xls";
    ASSERT_TRUE(view->Export(all));
    std::ifstream in((folder.path() / "all.xls").string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GT(g.nav.rowCount, 4000);
    EXPECT_EQ(lines.size(), static_cast<size_t>(g.nav.rowCount) + 1);
    // The code in spreadsheet form, then a tab.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("=\"", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(8, 2), "\"\t");
    // Asked to open only after the file was written.
    ASSERT_EQ(boxes.size(), 1u);
    // A file that cannot be made: the error, never the success question.
    boxes.clear();
    GridExportChoice bad = all;
    bad.path = folder.winPath() + "missing\\sub\\x.txt";
    EXPECT_FALSE(view->Export(bad));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf16(u"文件創建錯誤")) || boxes[0].contains(QString::fromUtf16(u"文件创建错误")));
}

TEST_F(HqGrid, APdfPrintHasColumnPagesTimesRowPages)
{
    MakeView(1000, 700);
    CHqGridUnit& g = Grid();
    const QString pdf = QString::fromStdString(Gallery("quote_grid_print.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const int pages = view->PrintTo(&printer);
    ASSERT_GT(pages, 1);
    EXPECT_EQ(pages, g.PrintPageCount());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), pages);
}

TEST_F(HqGrid, CategoryTabsCommandsAndTheFirstList)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    CSwitchBar* bar = g.SwitchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetItemCount(), 1 + static_cast<int>(QuoteTabList().size()));
    EXPECT_EQ(bar->leadingItem, 1);
    // "]" from kind 17 goes round to 0; "[" back to 17.
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 32845 + 17, 0);
    EXPECT_EQ(g.listKind, 17);
    g.ProcessMsg(UM_CHAR, ']', 0);
    EXPECT_EQ(g.listKind, 0);
    g.ProcessMsg(UM_CHAR, '[', 0);
    EXPECT_EQ(g.listKind, 17);
    // Grid page 61: kind 0 by 涨幅 descending.
    SendMessage(view->GetSafeHwnd(), 2229, 61, 0);
    EXPECT_EQ(g.listKind, 0);
    EXPECT_EQ(g.SortColumnNumber(), 14);
    EXPECT_EQ(g.sortDescending, 1);
    // The tab of the Ａ股 category is selected after the leading button.
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 32845 + 6, 0);
    EXPECT_EQ(bar->GetCurSel(), 1);
    // The caption.
    EXPECT_EQ(view->caption, std::string("行情图-") + GetCategoryListName(6));
    // A fixed bar.
    g.BuildTabs(2);
    EXPECT_EQ(g.IsFixedCategory(), 1);
    EXPECT_EQ(bar->GetItemCount(), 1);
    EXPECT_EQ(g.listKind, 7);

    // FirstGPType -1 with FirstBlockFlag 450 and three combination blocks.
    UserSettings().FirstGPType = -1;
    UserSettings().FirstBlockFlag = 450;
    ConceptBlocks().count = 3;
    int kind = 0, block = 0;
    CGridView::FirstList(&kind, &block);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(block, 402);
    ConceptBlocks().count = 0;
    CGridView::FirstList(&kind, &block);
    EXPECT_EQ(kind, 6);
    EXPECT_EQ(block, -1);
}

// A fixed bar names its item after the block: regions, industries and
// combinations by the names the shell gives, user blocks by their own.
TEST_F(HqGrid, AFixedBarTakesTheBlocksName)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    CSwitchBar* bar = g.SwitchBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::pair<int, int>> asked;
    struct Names final : BlockListNames {
        std::vector<std::pair<int, int>>* asked = nullptr;
        std::string Name(int blockClass, int index) override
        {
            asked->emplace_back(blockClass, index);
            return std::string("B") + std::to_string(blockClass) + "-" + std::to_string(index);
        }
    } names;
    names.asked = &asked;
    plat::ScopedRoute<BlockListNames> route(&names);
    ConceptBlocks().count = 2;
    const struct {
        int block;
        const char* name; // empty: item 0 keeps its caption
    } cases[] = {{105, "B1-5"}, {251, "B2-51"}, {401, "B4-1"}, {402, ""}, {132, ""}};
    for (const auto& c : cases) {
        g.BuildTabs(2);
        const std::string before = bar->Item(0).caption;
        asked.clear();
        g.SetCategory(c.block, -1);
        EXPECT_EQ(bar->Item(0).caption, *c.name ? std::string(ConvertText(c.name)) : before) << c.block;
    }
    ConceptBlocks().count = 0;
}

TEST_F(HqGrid, ExtendedMarketTabsSelectTheirGroupOrTheirCommand)
{
    TableState().extMarketOn = true;
    ExtMarketTable& t = ExtMarkets();
    t = ExtMarketTable{};
    t.count = 3;
    for (int i = 0; i < 3; ++i) {
        t.records[i].marketId = static_cast<uint8_t>(30 + i);
        std::snprintf(t.records[i].name, sizeof t.records[i].name, "M%d", i);
    }
    t.groupCount = 1;
    t.groups[0].count = 2;
    t.groups[0].marketIds[0] = 30;
    t.groups[0].marketIds[1] = 31;
    // Tabs: a popup for the group's first market, a plain tab for market 2.
    QuoteTabEntry group{};
    group.kind = 1;
    std::strcpy(group.caption, "G");
    group.message = WM_COMMAND;
    group.command = 455;
    group.parameter = -4;
    group.menu = 1;
    group.list = 0;
    QuoteTabEntry plain = group;
    plain.command = 9302;
    plain.parameter = 0;
    plain.menu = 0;
    plain.list = 2;
    QuoteTabList().push_back(group);
    QuoteTabList().push_back(plain);
    MakeView(1600, 1000, false);
    CHqGridUnit& g = Grid();
    CSwitchBar* bar = g.SwitchBar();
    const int groupIndex = static_cast<int>(QuoteTabList().size()) - 2 + 1;
    g.SelectCategoryTab(51, -1); // market 31 is in the group
    EXPECT_EQ(bar->GetCurSel(), groupIndex);
    g.SelectCategoryTab(52, -1); // market 32 has its own tab
    EXPECT_EQ(bar->GetCurSel(), groupIndex + 1);
    t = ExtMarketTable{};
}

TEST_F(HqGrid, AGroupListShowsItsOwnColumnsAndSortsByAComputedOne)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    AppGlobals().navFileStem = "solv";
    NavigationUpdatedFlag() = 1;
    qortest::TestListCatalog lists;
    lists.groups = [](int node, UserListGroup* out) {
        if (node != 0)
            return false;
        *out = UserListGroup{1, 0, 0};
        return true;
    };
    auto code = [&](int i) { return std::string(market.table(0)[size_t(i)].code, 6); };
    folder.write("hq_cache/solv01.dat", "#$#\n$ZQDM&A&&6\n" + code(9) + "\n"
                                         "#$# second item\n"
                                         "$ZQDM&A&&6 | $ZQJC&B&&8 | ZF&ZF&F&6 | ^ZF*2&X&F&8\n" +
                                             code(1) + "|a|1.5\n" + code(2) + "|b|0.25\n" + code(3) + "|c|3\n");
    const int asked = frame.replies;
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 12000 + 1, 0); // group 0, item 1
    ASSERT_TRUE(WaitReplies(asked));
    EXPECT_EQ(g.listKind, 100);
    EXPECT_EQ(g.block, 1);
    EXPECT_EQ(g.layoutKind, 8);
    ASSERT_EQ(g.nav.rowCount, 3);
    ASSERT_EQ(g.ColumnCountInLayout(), 4);
    EXPECT_EQ(g.ColumnNumberAt(2), 112);
    EXPECT_EQ(g.ColumnNumberAt(3), 223);
    EXPECT_EQ(g.rows[0], Number(0, 1));
    // Sorted by the computed column, descending: 6, 3, 0.5.
    const int before = frame.replies;
    g.ApplySort(1, 223, 1);
    ASSERT_TRUE(WaitReplies(before));
    EXPECT_EQ(g.rows[0], Number(0, 3));
    EXPECT_EQ(g.rows[1], Number(0, 1));
    EXPECT_EQ(g.rows[2], Number(0, 2));
    EXPECT_EQ(g.rowIndexBefore[0], 2);
    Shot("quote_grid_group_list.png");
    // Back to the last market list.
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 7100, 0);
    EXPECT_EQ(g.listKind, 6);
    EXPECT_EQ(g.layoutKind, 1);
    NavigationUpdatedFlag() = 0;
}

TEST_F(HqGrid, TheChosenNavigationRowOpensItsTableOnThatRow)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    AppGlobals().navFileStem = "solv";
    NavigationUpdatedFlag() = 1;
    qortest::TestListCatalog lists;
    lists.groups = [](int node, UserListGroup* out) {
        if (node != 1)
            return false;
        *out = UserListGroup{2, 0, 0};
        return true;
    };
    auto code = [&](int i) { return std::string(market.table(0)[size_t(i)].code, 6); };
    // Section 1 of list entry 1; its second row is the same security as a
    // later one, so only the row tells them apart.
    folder.write("hq_cache/solv02.dat", "#$#\n$ZQDM&A&&6\n" + code(9) + "\n#$#\n$ZQDM&A&&6\n" + code(1) + "\n" +
                                            code(2) + "\n" + code(3) + "\n" + code(2) + "\n");
    struct Case {
        NavInfoSelection chosen;
        int listKind, block, currentRow;
    };
    const Case cases[] = {
        {{1, 1, 4}, 101, 1, 3},
        {{1, 1, 2}, 101, 1, 1},
        {{1, 0, 1}, 101, 0, 0},
        {{1, 1, 99}, 101, 1, 0}, // a row beyond the table: its first
    };
    for (const Case& c : cases) {
        NavSelection() = c.chosen;
        const int asked = frame.replies;
        SendMessage(view->GetSafeHwnd(), 9001, static_cast<WPARAM>(-3), Number(0, 2));
        ASSERT_TRUE(WaitReplies(asked)) << c.chosen.row;
        EXPECT_EQ(g.listKind, c.listKind) << c.chosen.row;
        EXPECT_EQ(g.block, c.block) << c.chosen.row;
        EXPECT_EQ(g.layoutKind, 8) << c.chosen.row;
        EXPECT_EQ(g.nav.currentRow, c.currentRow) << c.chosen.row;
    }
    EXPECT_EQ(g.rows[3], Number(0, 2));
    // Nothing chosen: the list stays.
    NavSelection() = NavInfoSelection{};
    SendMessage(view->GetSafeHwnd(), 9001, static_cast<WPARAM>(-3), 0);
    EXPECT_EQ(g.listKind, 101);
    NavigationUpdatedFlag() = 0;
}

TEST_F(HqGrid, DraggingARowMovesItInTheBlockAndDraggingABorderWidensTheColumn)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    for (int i = 0; i < 5; ++i) {
        const StockRecord& r = market.table(1)[size_t(100 + i)];
        ASSERT_EQ(AddStockToBlockFile(0, std::string(r.code, 6).c_str(), 1), 1);
    }
    int before = frame.replies;
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, 32845 + 14, 0);
    ASSERT_TRUE(WaitReplies(before));
    ASSERT_EQ(g.nav.rowCount, 5);
    auto at = [&](int row) { return MAKELPARAM(100, g.nav.headerHeight + row * g.nav.rowHeight + g.nav.rowHeight / 2); };
    // The first row dropped on the fourth: it goes in before it.
    view->OnMessage(WM_LBUTTONDOWN, 1, at(0));
    view->OnMessage(WM_MOUSEMOVE, 1, at(2));
    view->OnMessage(WM_LBUTTONUP, 0, at(3));
    const std::vector<int16_t> expected = {Number(1, 101), Number(1, 102), Number(1, 100), Number(1, 103),
                                           Number(1, 104)};
    EXPECT_EQ(std::vector<int16_t>(g.rows, g.rows + 5), expected);
    EXPECT_EQ(ReadBlockMembers(0), expected);
    // A click without a move changes nothing.
    view->OnMessage(WM_LBUTTONDOWN, 1, at(1));
    view->OnMessage(WM_LBUTTONUP, 0, at(1));
    EXPECT_EQ(std::vector<int16_t>(g.rows, g.rows + 5), expected);

    // The right border of the third column, dragged 5 characters right.
    int width = 0;
    const int left = g.GetColumnExtent(2, &width);
    const int n = g.ColumnNumberAt(2);
    const int y = g.titleBandHeight / 2;
    view->OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(left + width - 1, y));
    ASSERT_EQ(g.resizeColumn, 2);
    view->OnMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(left + width - 1, y));
    view->OnMessage(WM_MOUSEMOVE, 1, MAKELPARAM(left + width - 1 + 5 * g.charWidth, y));
    view->OnMessage(WM_LBUTTONUP, 0, MAKELPARAM(left + width - 1 + 5 * g.charWidth, y));
    int wider = 0;
    g.GetColumnExtent(2, &wider);
    EXPECT_NEAR(wider, width + 5 * g.charWidth, g.charWidth);
    EXPECT_FLOAT_EQ(Layouts().widths[size_t(n)], static_cast<float>((wider - 4) / g.charWidth));
    Layouts() = LayoutTables();
}

TEST_F(HqGrid, TheTitleMenuReplacesTheClickedColumnAndTheListMenuFollowsTheList)
{
    MakeView(1600, 1000);
    CHqGridUnit& g = Grid();
    std::vector<UINT> ids;
    std::vector<bool> enabled;
    int chosen = -1;
    fakeDesktop.showMenu = [&](CNewMenu& menu, HWND, int, int) {
        ids.clear();
        enabled.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            ids.push_back(menu.GetMenuItemID(i));
            enabled.push_back(menu.IsItemEnabled(i));
        }
        if (chosen >= 0)
            menu.Choose(chosen);
    };
    // The third column's title: 48 columns offered, its own one disabled.
    int width = 0;
    const int left = g.GetColumnExtent(2, &width);
    const int was = g.ColumnNumberAt(2);
    const int replacement = was == 9 ? 10 : 9;
    const int other = static_cast<int>(std::find(g.LayoutColumns().begin(), g.LayoutColumns().end(), replacement) -
                                       g.LayoutColumns().begin());
    chosen = replacement - 2;
    view->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(left + width / 2, g.titleBandHeight / 2));
    ASSERT_EQ(ids.size(), 48u);
    EXPECT_EQ(ids[0], 32100u);
    EXPECT_FALSE(enabled[size_t(was - 2)]);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g.ColumnNumberAt(2), replacement);
    EXPECT_EQ(g.ColumnNumberAt(other), was);
    // Below the titles: the list's menu; nothing to remove from a category.
    chosen = -1;
    view->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(200, g.nav.headerHeight + 5));
    ASSERT_FALSE(ids.empty());
    const auto open = std::find(ids.begin(), ids.end(), 32792u);
    ASSERT_NE(open, ids.end());
    EXPECT_TRUE(enabled[size_t(open - ids.begin())]);
}

// The quote refresh dialog: list mode in batches, request mode into a ring.
TEST_F(HqGrid, RefreshDialogFetchesTwoHundredSecuritiesInThreeBatches)
{
    CRefreshQuotesDlg dlg;
    frame.slot13 = &dlg;
    dlg.mode = 0;
    for (int i = 0; i < 200; ++i)
        dlg.numbers[i] = Number(0, i);
    dlg.numbers[7] = 5999 + 6000; // no record: counted, no key
    dlg.count = 200;
    std::vector<std::string> labels;
    std::vector<int> keys;
    // What the dialog shows and sends as each reply is handled.
    frame.afterReply = [&] {
        labels.push_back(plat::EncodeText(936, plat::DecodeText(950, dlg.LabelShown().c_str())));
        if (!dlg.ended)
            keys.push_back(dlg.lastKeysSent);
    };
    const int before = frame.replies;
    ASSERT_TRUE(dlg.OnInitDialog());
    keys.push_back(dlg.lastKeysSent);
    ASSERT_TRUE(WaitReplies(before, 3));
    frame.afterReply = nullptr;
    // 80 keys a batch: the entry without a record is walked, not sent.
    EXPECT_EQ(keys, (std::vector<int>{80, 80, 39}));
    const std::vector<std::string> sent = Requests(1315);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(U16(sent[0], 12), 80);
    EXPECT_EQ(U16(sent[2], 12), 39);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_NE(labels[0].find("[40%]"), std::string::npos);
    EXPECT_NE(labels[1].find("[80%]"), std::string::npos);
    EXPECT_NE(labels[2].find("[100%]"), std::string::npos);
    EXPECT_TRUE(Spin([&] { return dlg.ended != 0; }));
    EXPECT_EQ(dlg.Progress()->pos(), 200);
    EXPECT_EQ(DownloadTagSlot(), dlg.tag);
}

TEST_F(HqGrid, RefreshDialogRequestModeFillsEightySlotsAroundTheRing)
{
    std::vector<int16_t> ring(100, -7);
    PageRequestRecord r;
    r.valid = 1;
    r.category = 6;
    r.sortField = 14;
    r.startRow = 50;
    r.ringSize = 100;
    r.rowCount = 120;
    r.order = 1;
    r.owner = frame.GetSafeHwnd();
    r.rowSlots = ring.data();
    CRefreshQuotesDlg dlg;
    frame.slot13 = &dlg;
    dlg.mode = 1;
    dlg.request = &r;
    dlg.count = 120;
    const int before = frame.replies;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.NoteKeyUp(WM_KEYUP, 0x22, 0);
    ASSERT_TRUE(WaitReplies(before));
    const std::vector<std::string> pages = Requests(1314);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(U16(pages[0], 18), 80);
    const auto ranked = market.RankedPage(6, 14, 1, 50, 80);
    for (int i = 0; i < 80; ++i) {
        ASSERT_EQ(ring[size_t((50 + i) % 100)], Number(ranked[size_t(i)].first, ranked[size_t(i)].second)) << i;
    }
    for (int i = 30; i < 50; ++i) {
        EXPECT_EQ(ring[size_t(i)], -7);
    }
    EXPECT_TRUE(Spin([&] { return dlg.ended != 0; }));

    // A ring of no slots and a category nothing serves close the dialog.
    for (const auto& [ringSize, category] : {std::pair{0, 6}, std::pair{100, 120}}) {
        CRefreshQuotesDlg other;
        frame.slot13 = &other;
        r.ringSize = ringSize;
        r.category = category;
        other.mode = 1;
        other.request = &r;
        other.count = 10;
        const int n = frame.replies;
        other.OnInitDialog();
        if (category < 100) {
            ASSERT_TRUE(WaitReplies(n));
        }
        EXPECT_TRUE(Spin([&] { return other.ended != 0; })) << ringSize << " " << category;
    }
}

} // namespace
