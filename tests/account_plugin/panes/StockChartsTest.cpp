// The single-stock and holdings charts over a real account-mode customer
// (files from the Python writer, the module's data client, a host view under
// the offscreen platform): close-outs and their icon and tip, the cost line
// broken where nothing is held, the security switches, the holding periods'
// lines in their colours on the logarithmic scale, the strict tip, and the
// controller making both panes.

#include "account_plugin/panes/HoldingsChartPane.h"
#include "account_plugin/panes/StockChartPane.h"

#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/panes/AssetChartPane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/PaneBase.h"

#include "tests/account_plugin/panes/ChartFixture.h"

#include <cmath>

using namespace moxavel;
using namespace charttest;

namespace {

// Stores the same days under both index codes. The entries are joined by a comma with none at the
// end, so a caller adds its own "," before each further DayFile.
std::string StockIndexFiles(const std::vector<Day>& days)
{
    return DayFile("vipdoc/sh/lday/sh999999.day", days) + "," + DayFile("vipdoc/sh/lday/sh000001.day", days);
}

// Prices are whole hundredths and open equals close, with high and low a twentieth away. 1100
// gives open and close 11.00, high 11.55 and low 10.45. The division is an integer one, so 50
// gives 52 and 48.
std::vector<Day> StockFlat(const std::vector<uint32_t>& dates, uint32_t price)
{
    std::vector<Day> out;
    for (uint32_t d : dates)
        out.push_back(Day{d, price, price + price / 20, price - price / 20, price});
    return out;
}

template <class Pane>
class ChartOf : public ChartData {
protected:
    // The pane works on the host's window, so it goes first, and both go before the base fixture
    // is torn down.
    void TearDown() override
    {
        pane.reset();
        host.reset();
        ChartData::TearDown();
    }
    // Brings a pane to the state the tests read from: sized, with customer 0 selected, prepared
    // and painted once. Only after this do the bar positions, areas and series match the account
    // files. The old pane is dropped before its host is replaced, because it was made on that
    // host's window.
    Pane& Open(int width = 920, int height = 400)
    {
        pane.reset();
        // The host is 16 pixels taller than the size given to the pane in WM_SIZE.
        host = std::make_unique<HostView>(width, height + 16);
        pane = std::make_unique<Pane>(host->GetSafeHwnd());
        const HWND h = host->GetSafeHwnd();
        pane->SetHostWindow(h);
        pane->ProcessMsg(h, WM_SIZE, 0, MAKELPARAM(width, height));
        pane->ProcessMsg(h, kPaneSelectUser, 0, 0);
        pane->ProcessMsg(h, kPanePrepare, 0, 0);
        pane->ProcessMsg(h, WM_PAINT, 0, 0);
        return *pane;
    }
    int Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return pane->ProcessMsg(host->GetSafeHwnd(), message, w, l); }
    QImage Face() const { return host->surface().copy(); }

    // Declared before the pane, so that implicit destruction, which runs in reverse order, also
    // ends the pane before its window.
    std::unique_ptr<HostView> host;
    std::unique_ptr<Pane> pane;
};

using StockChart = ChartOf<CStockChartPane>;
using HoldingsChart = ChartOf<CHoldingsChartPane>;

} // namespace

// One round trip on ten flat bars at 11.00: a buy on bar 2 and the full sale on bar 6. This leaves
// bars without a position on both sides of the holding, so icons, cost line and tips can be
// checked where they belong and where they must be absent.
TEST_F(StockChart, CloseOutIconTipAndBrokenCostLine)
{
    const std::vector<uint32_t> d = Weekdays(10);
    // Money is in thousandths: the buy costs 10000.00 for 1000 shares and the sale brings
    // 12000.00. The account lists only cash, since nothing is held at the end, so the holding per
    // bar has to come from the journal.
    Build(StockIndexFiles(StockFlat(d, 300000)) + "," + DayFile("vipdoc/sh/lday/sh600000.day", StockFlat(d, 1100)),
          {{'M', '0', "", 0, 50000000}},
          {{d[2], "4012", '0', '1', "600000", 1000, -10000000}, {d[6], "4011", '0', '1', "600000", -1000, 12000000}});
    // The folder has to exist before the pane ends, because usergg.dat is read from it after that.
    std::filesystem::create_directories(dir.path() / "Broker");
    CStockChartPane& c = Open();
    // The panel replaced the side pane; the pane is as wide as its space.
    EXPECT_EQ(c.m_side, nullptr);
    EXPECT_EQ(c.GetWidth(), 920);
    static const char code[] = "600000";
    // The message carries the address of the code text in WPARAM and the market in LPARAM, 1 being
    // Shanghai. Prepare and paint must follow before the series and positions of this security can
    // be read.
    Send(kPaneSelectSecurity, WPARAM(code), 1);
    Send(kPanePrepare);
    Send(WM_PAINT);
    ASSERT_EQ(c.m_totalBars, 10);
    ASSERT_NE(c.m_bars, nullptr);
    EXPECT_EQ(c.m_currency, 0);
    for (int b = 0; b < 10; ++b) {
        SCOPED_TRACE(b);
        // The bar of the buy counts as held and the bar of the sale does not: bars 2 to 5 show
        // 1000, and bar 6 shows 0 with a close-out of kind 2, the profitable one.
        EXPECT_EQ(c.m_holding[size_t(b)], b >= 2 && b < 6 ? 1000 : 0);
        EXPECT_EQ(c.m_closeOuts[size_t(b)].kind, b == 6 ? 2 : 0);
    }
    // 12000.00 received less 10000.00 paid.
    EXPECT_NEAR(c.m_closeOuts[6].profit, 2000, 1e-9);
    EXPECT_NEAR(c.m_marketValue[3], 1000 * 11.0, 1e-3);
    EXPECT_GT(c.m_cost[3], 9.9f);
    // Profit is the market value less shares times the cost per share. The expectation uses the
    // pane's own float cost, so it checks that the two series agree.
    EXPECT_NEAR(c.m_profit[3], 11000 - 1000 * double(c.m_cost[3]), 1e-3);
    const QImage face = Face();
    moxtest::SaveGallery(face, "stock_close_out");
    const int x6 = c.m_x[6], bottom = c.m_areas[0].rect.bottom;
    EXPECT_EQ(moxtest::PixelAt(face, x6, bottom - 13), kProfitIconColour);
    // The buy icon under the cost point on the bar of the buy.
    EXPECT_GT(moxtest::CountColour(face, kBuyIconColour, std::max(c.m_x[2] - 3, 0), 0, c.m_x[2] + 4, bottom), 10);
    // The cost line exists only while shares are held.
    const COLORREF costColour = ModuleColour(13);
    const int yc = c.ValueToY(0, c.m_cost[3], 0);
    // No trade falls between bars 3 and 4, so the cost is equal on both and the line is level. Its
    // midpoint must therefore lie at yc, clear of the candles.
    EXPECT_EQ(moxtest::PixelAt(face, (c.m_x[3] + c.m_x[4]) / 2, yc), costColour);
    EXPECT_EQ(moxtest::CountColour(face, costColour, c.m_x[7], c.m_areas[0].plot.top, c.m_x[9],
                                   c.m_areas[0].plot.bottom),
              0);
    // The close-out's tip in the band under the plot.
    c.m_tipText.clear();
    // The text is cleared before each call, so that a match cannot come from the tip before.
    EXPECT_EQ(c.GetTipText(x6 + 2, bottom - 8), 1);
    EXPECT_NE(c.m_tipText.find("了结点盈亏:2000.00元"), std::string::npos) << c.m_tipText;
    // Bar 6 is the seventh weekday from 2026/01/05, hence 01/13. Bar 2 is 01/07 and bar 8 is 01/15
    // in the same way.
    EXPECT_NE(c.m_tipText.find("2026/01/13"), std::string::npos) << c.m_tipText;
    // Over the buy icon.
    c.m_tipText.clear();
    EXPECT_EQ(c.GetTipText(c.m_x[2], c.m_areas[0].plot.top + 40), 1);
    EXPECT_NE(c.m_tipText.find("2026/01/07"), std::string::npos) << c.m_tipText;
    EXPECT_NE(c.m_tipText.find("当前持仓:"), std::string::npos) << c.m_tipText;
    // Over a candle with no trade within reach, the day's prices, on the
    // candle between its high and low only; a trade in reach comes first.
    const int yHigh = c.ValueToY(0, 11.55, 0), yLow = c.ValueToY(0, 10.45, 0), yClose = c.ValueToY(0, 11.0, 0);
    // The cases below step up to 3 pixels in or out of the candle, so it must be taller than that
    // for them to mean anything.
    ASSERT_LT(yHigh + 3, yLow);
    const std::string prices = "2026/01/15\n开盘: 11.00\n最高: 11.55\n最低: 10.45\n收盘: 11.00\n量:";
    // Here y grows downward, so yHigh - 3 is above the candle and yLow + 3 below it. Bar 8 is two
    // bars from the sale and has no trade in reach, while bar 2 has the same prices but its buy
    // takes the tip.
    struct PriceCase {
        int bar, y;
        bool prices;
    } priceCases[] = {{8, yClose, true},
                      {8, yHigh + 1, true},
                      {8, yLow - 1, true},
                      {8, yHigh - 3, false},
                      {8, yLow + 3, false},
                      {8, c.m_areas[0].rect.top + 5, false}, // the caption band lies above every high
                      {2, yClose, false}};
    for (const PriceCase& k : priceCases) {
        SCOPED_TRACE(testing::Message() << k.bar << " " << k.y);
        c.m_tipText.clear();
        // The result is 1 even where no prices appear: it tells that the point is on the chart,
        // not that there is text.
        EXPECT_EQ(c.GetTipText(c.m_x[size_t(k.bar)], k.y), 1);
        EXPECT_EQ(c.m_tipText.find(prices) != std::string::npos, k.prices) << c.m_tipText;
    }
    c.m_tipText.clear();
    c.GetTipText(c.m_x[2], yClose);
    EXPECT_NE(c.m_tipText.find("当前持仓:"), std::string::npos) << c.m_tipText;
    // The tip window a mouse move over the candle shows.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(c.m_x[8], yClose));
    ASSERT_NE(c.m_tip, nullptr);
    ASSERT_TRUE(c.m_tip->Pop(HostWidget(host->GetSafeHwnd()), QPoint(c.m_x[8], yClose)));
    EXPECT_LE(c.m_tip->width(), 198 + 16);
    moxtest::SaveGallery(c.m_tip->grab().toImage(), "stock_price_tip");
    // Esc is swallowed: the base's cursor handling never sees it.
    c.m_mouseMode = 1;
    EXPECT_EQ(Send(WM_KEYDOWN, 27), 1);
    EXPECT_EQ(c.m_mouseMode, 1);
    pane.reset();
    // Read only after the pane has been destroyed, as the file is expected complete at that point.
    EXPECT_EQ(dir.read("Broker/usergg.dat").size(), 1152u);
}

// First the static rules for currency and journal rows, then three held securities of which the
// last is a B share, so that moving along the list also changes the currency.
TEST_F(StockChart, SecuritiesSwitchAndCurrencyFollowsTheClass)
{
    struct Case {
        const char* code;
        int market;
        int currency;
    } cases[] = {{"600000", 1, 0}, {"900901", 1, 2}, {"200002", 0, 1}, {"000001", 0, 0}};
    // Both code and market are passed: 900901 in Shanghai gives currency 2, 200002 in Shenzhen
    // gives 1, and the ordinary shares of either market give 0.
    for (const Case& k : cases) {
        EXPECT_EQ(CStockChartPane::CurrencyOfSecurity(k.code, k.market), k.currency) << k.code;
    }
    JournalRecord row{};
    std::memcpy(row.code, "60000A", 6);
    const std::pair<char, bool> kinds[] = {{'1', true}, {'3', true}, {'0', false}, {'M', false}, {'6', false}};
    // For market 1 both kinds '1' and '3' match, while '0', 'M' and '6' do not, although the code
    // is the same. The codes differ in the case of the last letter, so the comparison must ignore
    // case.
    for (auto [kind, match] : kinds) {
        row.kind = kind;
        EXPECT_EQ(CStockChartPane::RowOfSecurity(row, 1, "60000a"), match) << kind;
    }

    const std::vector<uint32_t> d = Weekdays(6);
    Build(StockIndexFiles(StockFlat(d, 300000)) + "," + DayFile("vipdoc/sh/lday/sh600000.day", StockFlat(d, 1000)) +
              "," + DayFile("vipdoc/sh/lday/sh600036.day", StockFlat(d, 2000)) + "," +
              DayFile("vipdoc/sh/lday/sh900901.day", StockFlat(d, 50)),
          {{'1', '0', "600000", 100, 0}, {'1', '0', "600036", 200, 0}, {'1', '2', "900901", 300, 0},
           {'M', '0', "", 0, 1000000}},
          {{d[1], "4012", '0', '1', "600000", 100, -1000000},
           {d[1], "4012", '0', '1', "600036", 200, -4000000},
           {d[1], "4012", '2', '1', "900901", 300, -150000}});
    CStockChartPane& c = Open();
    // The cash row adds nothing to the list; only the three securities count.
    ASSERT_EQ(c.m_securityList.size(), 3u);
    c.m_securityIndex = 0;
    ASSERT_TRUE(c.SelectIndex(0));
    Send(kPanePrepare);
    EXPECT_STREQ(c.m_code, "600000");
    c.OnKeyDown(33, 0); // Page Up on the first keeps it
    EXPECT_EQ(c.m_securityIndex, 0);
    EXPECT_STREQ(c.m_code, "600000");
    // Two steps go from index 0 over 600036 to 900901 at index 2. The key handler itself has to
    // load the security: the currency and holding below are read without another prepare message.
    c.OnKeyDown(34, 0);
    c.OnKeyDown(34, 0);
    EXPECT_STREQ(c.m_code, "900901");
    EXPECT_EQ(c.m_currency, 2);
    // The USD holdings map gives the holding.
    EXPECT_EQ(c.m_holding[5], 300);
    c.OnKeyDown(34, 0); // Page Down on the last keeps it
    EXPECT_EQ(c.m_securityIndex, 2);
    moxtest::SaveGallery(Face(), "stock_b_share");
    // A double-click asks the picker and switches to its choice.
    int asked = -1;
    // The hook is static and the lambda refers to a local variable, so it is taken out again right
    // after the double-click. It is given the current index, 2, and its return value, 1, is the
    // index to switch to.
    CStockChartPane::PickerHook() = [&](HWND, int, int index) {
        asked = index;
        return 1;
    };
    Send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(800, 100)); // over the panel
    CStockChartPane::PickerHook() = nullptr;
    EXPECT_EQ(asked, 2);
    EXPECT_STREQ(c.m_code, "600036");
    EXPECT_EQ(c.m_currency, 0);
    moxtest::SaveGallery(Face(), "stock_switched");
    // An index past the list falls back to the first when the user comes.
    c.m_securityIndex = 9;
    Send(kPaneSelectUser, 0);
    EXPECT_EQ(c.m_securityIndex, 0);
}

// A customer with only a cash deposit has no security to load, so the bars stay null. Tips, keys,
// mouse moves and painting must all cope with that.
TEST_F(StockChart, NoSeriesDrawsOnlyTheFrame)
{
    const std::vector<uint32_t> d = Weekdays(4);
    Build(StockIndexFiles(StockFlat(d, 300000)), {{'M', '0', "", 0, 1000000}}, {{d[0], "2001", '0', 'M', "", 0, 1000000}});
    CStockChartPane& c = Open();
    EXPECT_EQ(c.m_bars, nullptr);
    EXPECT_EQ(c.GetTipText(100, 100), 0);
    // Page Up, Page Down, Left, Right, End and Home, none of which has a bar or another security
    // to move to.
    for (WPARAM key : {33, 34, 37, 39, 35, 36})
        c.OnKeyDown(key, 0);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    Send(WM_PAINT);
    const QImage face = Face();
    EXPECT_EQ(moxtest::CountColour(face, ModuleColour(13), 0, 20, 600, 400), 0);
    EXPECT_EQ(moxtest::CountColour(face, kBuyIconColour, 0, 20, 600, 400), 0);
    moxtest::SaveGallery(face, "stock_no_series");
}

namespace {

// Seven securities bought on bar 85 and held to the end at flat closes
// 10, 12, ... 22, and an eighth held on bars 0 to 10 only, at 50.
void BuildSevenHoldings(ChartData& t, std::vector<uint32_t>& d, std::function<void(const std::string&,
    const std::vector<Holding>&, const std::vector<Row>&)> build)
{
    d = Weekdays(100);
    std::string files = StockIndexFiles(StockFlat(d, 300000));
    std::vector<Holding> holdings{{'M', '0', "", 0, 1000000}};
    // The round trip at 50.00 on bars 0 to 10. It stands only in the journal and not among the
    // holdings, because nothing of it is left.
    std::vector<Row> journal{{d[0], "4012", '0', '1', "600008", 100, -5000000},
                             {d[10], "4011", '0', '1', "600008", -100, 5000000}};
    static const char* const codes[] = {"600001", "600002", "600003", "600004", "600005", "600006", "600007"};
    for (int i = 0; i < 7; ++i) {
        files += "," + DayFile(("vipdoc/sh/lday/sh" + std::string(codes[i]) + ".day").c_str(),
                               StockFlat(d, uint32_t(1000 + 200 * i)));
        holdings.push_back({'1', '0', codes[i], 100, 0});
        // The amount is 100 shares at the close in thousandths: for i = 2 the close is 14.00 and
        // the amount -1400000, that is 1400.00 paid.
        journal.push_back({d[85], "4012", '0', '1', codes[i], 100, -100000 * (10 + 2 * i)});
    }
    files += "," + DayFile("vipdoc/sh/lday/sh600008.day", StockFlat(d, 5000));
    (void)t;
    build(files, holdings, journal);
}

} // namespace

// Flat closes make each period a level line, so its height can be worked out from the logarithm
// alone and checked pixel by pixel.
TEST_F(HoldingsChart, PeriodLinesInTheirColoursOnTheLogScale)
{
    std::vector<uint32_t> d;
    BuildSevenHoldings(*this, d, [&](const std::string& f, const std::vector<Holding>& h, const std::vector<Row>& j) {
        Build(f, h, j);
    });
    std::filesystem::create_directories(dir.path() / "Broker");
    CHoldingsChartPane& c = Open(1000, 460);
    ASSERT_EQ(c.m_totalBars, 100);
    // The list includes the security sold on bar 10, though the account no longer holds it.
    ASSERT_EQ(c.m_securityList.size(), 8u);
    EXPECT_EQ(c.m_scaleMode, 1);
    // The checks of the range below depend on this: if bar 10 were visible, the close of 50 would
    // stretch the scale.
    ASSERT_GT(c.m_firstVisible, 10);
    // The eighth's period ended before the window: it widens nothing.
    EXPECT_NEAR(c.m_areas[0].dataMax, 22.0, 1e-4);
    EXPECT_NEAR(c.m_areas[0].dataMin, 10.0, 1e-4);
    const ChartArea& a = c.m_areas[0];
    // Pixels per unit of the natural logarithm. The whole plot height covers ln(22 / 10), about
    // 0.788.
    const double scale = (a.plot.bottom - a.plot.top) / (std::log(22.0) - std::log(10.0));
    EXPECT_NEAR(a.mapScale, scale, 1e-9);
    const QImage face = Face();
    moxtest::SaveGallery(face, "holdings_seven");
    const int x = (c.m_x[92] + c.m_x[93]) / 2;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const double close = 10 + 2 * i;
        // A close of 10 lies on the bottom of the plot and 22 on its top; 14 is ln(1.4) / ln(2.2),
        // about 43 percent, of the way up. Adding 0.5 before the cut to int rounds to the nearest
        // pixel.
        const int y = int(a.plot.bottom - (std::log(close) - std::log(10.0)) * scale + 0.5);
        EXPECT_EQ(c.ValueToY(0, close, 0), y);
        // Six colours go round, so the seventh security has the first one's colour 12 again.
        EXPECT_EQ(moxtest::PixelAt(face, x, y), ModuleColour(12 + i % 6));
    }
    // A disc on the bar of the buys.
    EXPECT_GT(moxtest::CountColour(face, ModuleColour(12), c.m_x[85] - 3, 0, c.m_x[85] + 4, a.plot.bottom), 12);
    // Nothing left of the first period bar.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(moxtest::CountColour(face, ModuleColour(12 + i), 0, a.plot.top, c.m_x[84], a.plot.bottom), 0) << i;
    // The tip names a security only strictly inside its period.
    const int y3 = c.ValueToY(0, 14, 0);
    c.m_tipText.clear();
    // Two pixels off the line still finds the security; twenty pixels off, further down, finds
    // none but still returns 1.
    EXPECT_EQ(c.GetTipText(c.m_x[90], y3 + 2), 1);
    EXPECT_NE(c.m_tipText.find("[600003]\r\n收盘价: 14.00"), std::string::npos) << c.m_tipText;
    EXPECT_EQ(c.m_tipText.rfind("2026/", 0), 0u) << c.m_tipText;
    // The bars of the buy and of the last day are the ends of the period, and the ends themselves
    // give no tip.
    for (int bar : {85, 99}) {
        c.m_tipText.clear();
        c.GetTipText(c.m_x[bar], y3);
        EXPECT_EQ(c.m_tipText, "") << bar;
    }
    c.m_tipText.clear();
    EXPECT_EQ(c.GetTipText(c.m_x[90], y3 + 20), 1);
    EXPECT_EQ(c.m_tipText, "");
    EXPECT_EQ(c.GetTipText(5000, 5000), 0);
    // Another currency: no security there, only the volume.
    Send(kPaneCurrency, 1);
    EXPECT_EQ(c.m_currency, 1);
    // A maximum below the minimum marks an empty range: no close was taken into it.
    EXPECT_LT(c.m_areas[0].dataMax, c.m_areas[0].dataMin);
    moxtest::SaveGallery(Face(), "holdings_other_currency");
    EXPECT_EQ(moxtest::CountColour(Face(), ModuleColour(13), 0, a.plot.top, c.m_x[99], a.plot.bottom), 0);
    pane.reset();
    // As with the stock chart, the file is read after the pane has ended, but the holdings chart
    // has its own file name.
    EXPECT_EQ(dir.read("Broker/usercc.dat").size(), 1152u);
}

// Two securities bought on the same day with the same close give a price range of zero height and
// two lines on top of each other.
TEST_F(HoldingsChart, EqualClosesWidenAndTheLaterLineTips)
{
    const std::vector<uint32_t> d = Weekdays(8);
    Build(StockIndexFiles(StockFlat(d, 300000)) + "," + DayFile("vipdoc/sh/lday/sh600001.day", StockFlat(d, 1000)) +
              "," + DayFile("vipdoc/sh/lday/sh600002.day", StockFlat(d, 1000)),
          {{'1', '0', "600001", 100, 0}, {'1', '0', "600002", 100, 0}, {'M', '0', "", 0, 1000}},
          {{d[1], "4012", '0', '1', "600001", 100, -100000}, {d[1], "4012", '0', '1', "600002", 100, -100000}});
    CHoldingsChartPane& c = Open();
    const ChartArea& a = c.m_areas[0];
    // The single close of 10.00 is widened by 0.01 each way. Without that, the difference of the
    // logarithms would be 0 and dividing by it would leave no finite scale.
    EXPECT_NEAR(a.dataMax, 10.01, 1e-4);
    EXPECT_NEAR(a.dataMin, 9.99, 1e-4);
    EXPECT_TRUE(std::isfinite(a.mapScale));
    const int y = c.ValueToY(0, 10, 0);
    EXPECT_GE(y, a.plot.top);
    EXPECT_LE(y, a.plot.bottom);
    c.m_tipText.clear();
    c.GetTipText(c.m_x[4], y);
    // Both lines pass through this point, and the one later in the list gives the tip.
    EXPECT_NE(c.m_tipText.find("[600002]"), std::string::npos) << c.m_tipText;
    moxtest::SaveGallery(Face(), "holdings_equal");
}

// Here the controller makes the panes through the registered factories, so the fixture's Open is
// not used and only its host serves as the window.
TEST_F(HoldingsChart, TheControllerMakesBothCharts)
{
    const std::vector<uint32_t> d = Weekdays(20);
    Build(StockIndexFiles(StockFlat(d, 300000)) + "," + DayFile("vipdoc/sh/lday/sh600000.day", StockFlat(d, 1000)),
          {{'1', '0', "600000", 100, 0}, {'M', '0', "", 0, 1000000}},
          {{d[3], "4012", '0', '1', "600000", 100, -1000000}});
    // The factories must be registered before a command asks for a pane: 16 is the holdings chart
    // and 144 the stock chart.
    RegisterChartPanes();
    ASSERT_TRUE(HasPaneFactory(16));
    ASSERT_TRUE(HasPaneFactory(144));
    host = std::make_unique<HostView>(900, 500);
    Module().hostWindow = host->GetSafeHwnd();
    Module().state = 1;
    {
        // The block ends the controller while the host window still exists. The module's pointer
        // to this local object is cleared before the block closes, so that it does not outlive it.
        CLiCaiManager controller;
        Module().controller = &controller;
        controller.ProcessMsg(host->GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(900, 500));
        for (auto [command, kind] : {std::pair{32793, 144}, std::pair{32774, 16}}) {
            // The customer is set before the command, since the new pane must take it over:
            // m_userId is expected to be 0 afterwards.
            controller.currentUser = 0;
            controller.ProcessMsg(host->GetSafeHwnd(), WM_COMMAND, WPARAM(command), 0);
            CPaneBase* shown = controller.Pane(kind);
            ASSERT_NE(shown, nullptr) << kind;
            EXPECT_EQ(shown->GetKind(), kind);
            auto* chart = dynamic_cast<CChartPane*>(shown);
            ASSERT_NE(chart, nullptr);
            EXPECT_EQ(chart->m_userId, 0);
            // The command alone has to leave the pane prepared, as the test sends no prepare
            // message itself.
            EXPECT_EQ(chart->m_prepared, 1) << kind;
            controller.ProcessMsg(host->GetSafeHwnd(), WM_PAINT, 0, 0);
            moxtest::SaveGallery(host->surface(), kind == 144 ? "stock_in_controller" : "holdings_in_controller");
        }
        Module().controller = nullptr;
    }
    Module().hostWindow = nullptr;
}
