// The asset chart over a real account-mode customer: files written by the
// Python writer as the terminal and the store write them, the data client
// of the module, a host view under the offscreen platform. The candle of
// one bar to the pixel, the adjustments, the ranges, the aligned series,
// trade marks and capital curve, the side pane's values, the commands and
// menus, the crosshair, and pictures of every view.

#include "account_plugin/panes/AssetChartPane.h"
#include "account_plugin/panes/DaySidePane.h"

#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/net/TraceLine.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/PaneBase.h"
#include "account_plugin/ui/PluginMenus.h"

#include "tests/account_plugin/panes/ChartFixture.h"
#include "tests/account_plugin/panes/HeldCtrl.h"
#include "tests/support/TrackedMenus.h"

#include "shared/controls/NewMenu.h"

#include "platform/ui/MessageBox.h"

#include <cmath>
#include <set>

using namespace moxavel;
using namespace charttest;

namespace {

std::vector<std::string>& Traces()
{
    static std::vector<std::string> lines;
    return lines;
}

class AssetChart : public ChartData {
protected:
    void TearDown() override
    {
        pane.reset();
        host.reset();
        ChartData::TearDown();
    }
    // The pane as the controller sets it up: size, user, view, data, paint.
    CAssetChartPane& Open(int view = 9, int width = 920, int height = 400)
    {
        host = std::make_unique<HostView>(width, height + 16);
        pane = std::make_unique<CAssetChartPane>(host->GetSafeHwnd());
        const HWND h = host->GetSafeHwnd();
        pane->SetHostWindow(h);
        pane->ProcessMsg(h, WM_SIZE, 0, MAKELPARAM(width, height));
        pane->ProcessMsg(h, kPaneSelectUser, 0, 0);
        pane->ProcessMsg(h, kPaneViewMode, WPARAM(view), 0);
        pane->ProcessMsg(h, kPanePrepare, 0, 0);
        pane->ProcessMsg(h, WM_PAINT, 0, 0);
        return *pane;
    }
    void Send(UINT message, WPARAM w = 0, LPARAM l = 0) { pane->ProcessMsg(host->GetSafeHwnd(), message, w, l); }
    QImage Face() const { return host->surface().copy(); }
    // Adjusted minus raw close of the pane currency, per bar.
    std::vector<double> Shift() const
    {
        std::vector<double> s;
        for (size_t d = 0; d < pane->m_raw[0].size(); ++d)
            s.push_back(pane->m_adjusted[0][d].close - pane->m_raw[0][d].close);
        return s;
    }

    std::unique_ptr<HostView> host;
    std::unique_ptr<CAssetChartPane> pane;
};

std::string IndexFiles(const std::vector<Day>& days)
{
    return DayFile("vipdoc/sh/lday/sh999999.day", days) + "," + DayFile("vipdoc/sh/lday/sh000001.day", days);
}

std::vector<Day> Flat(const std::vector<uint32_t>& dates, uint32_t price = 300000)
{
    std::vector<Day> out;
    for (uint32_t d : dates)
        out.push_back(Day{d, price, price + 1000, price - 1000, price + 500});
    return out;
}

} // namespace

// 100 shares at 10/11/9/10.5 and 1000 of cash on the one bar.
TEST_F(AssetChart, OneBarCandleToThePixel)
{
    Build(IndexFiles({{20260105, 300000, 301000, 299000, 300500}}) + "," +
              DayFile("vipdoc/sh/lday/sh600000.day", {{20260105, 1000, 1100, 900, 1050}}),
          {{'1', '0', "600000", 100, 0}, {'M', '0', "", 0, 1000000}},
          {{20260105, "2001", '0', 'M', "", 0, 0}});
    std::filesystem::create_directories(dir.path() / "Broker");
    CAssetChartPane& c = Open();
    ASSERT_EQ(c.m_totalBars, 1);
    ASSERT_EQ(c.m_prepared, 1);
    const AssetDay& e = c.m_adjusted[0][0];
    EXPECT_NEAR(e.open, 2000, 1e-6);
    EXPECT_NEAR(e.high, 2100, 1e-6);
    EXPECT_NEAR(e.close, 2050, 1e-6);
    EXPECT_NEAR(e.low, 1900, 1e-6);
    EXPECT_NEAR(c.m_value[0][0], 1050, 1e-6);
    EXPECT_EQ(c.m_chartRect.right, 700);
    EXPECT_EQ(c.m_x[0], 2);
    EXPECT_EQ(int(c.m_barWidth * 0.5), 2);
    EXPECT_EQ(c.ValueToY(0, 2100, 0), 20);
    EXPECT_EQ(c.ValueToY(0, 2050, 0), 70);
    EXPECT_EQ(c.ValueToY(0, 2000, 0), 119);
    EXPECT_EQ(c.ValueToY(0, 1900, 0), 218);
    const QImage face = Face();
    moxtest::SaveGallery(face, "asset_one_bar");
    EXPECT_EQ(moxtest::PixelAt(face, 2, 45), ModuleColour(3));  // the upper wick
    EXPECT_EQ(moxtest::PixelAt(face, 0, 95), ModuleColour(3));  // the hollow body's left side
    EXPECT_EQ(moxtest::PixelAt(face, 2, 95), ModuleColour(0));  // inside it
    EXPECT_EQ(moxtest::PixelAt(face, 2, 295), ModuleColour(3)); // the value bar
    // The layout file is written when the pane goes.
    pane.reset();
    EXPECT_EQ(dir.read("Broker/userzj.dat").size(), 1152u);
}

TEST_F(AssetChart, TransfersAreTakenOutOrAddedBack)
{
    const std::vector<uint32_t> dates = Weekdays(5);
    struct Case {
        std::vector<Row> journal;
        int mode;
        std::vector<double> shift;
    } cases[] = {
        {{{dates[3], "2001", '0', 'M', "", 0, 500000}}, 0, {0, 0, 0, 0, 0}},
        {{{dates[3], "2001", '0', 'M', "", 0, 500000}}, 1, {0, 0, 0, -500, -500}},
        {{{dates[3], "2001", '0', 'M', "", 0, 500000}}, 2, {500, 500, 500, 0, 0}},
        {{{dates[4], "2001", '0', 'M', "", 0, 500000}}, 2, {500, 500, 500, 500, 500}},
        {{{dates[2], "2002", '0', 'M', "", 0, -200000}}, 1, {0, 0, 200, 200, 200}},
        // Another currency, and trades, never move the series.
        {{{dates[3], "2001", '1', 'M', "", 0, 500000}}, 1, {0, 0, 0, 0, 0}},
        {{{dates[3], "2001", '1', 'M', "", 0, 500000}}, 2, {0, 0, 0, 0, 0}},
        {{{dates[1], "4012", '0', '1', "600000", 100, -1000000}, {dates[3], "4011", '0', '1', "600000", -100, 1100000}},
         1, {0, 0, 0, 0, 0}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n++);
        Build(IndexFiles(Flat(dates)) + "," +
                  DayFile("vipdoc/sh/lday/sh600000.day",
                          {{dates[0], 1000, 1000, 1000, 1000}, {dates[4], 1000, 1000, 1000, 1000}}),
              {{'M', '0', "", 0, 10000000}, {'M', '1', "", 0, 3000000}}, k.journal, "case" + std::to_string(n));
        CAssetChartPane& c = Open();
        const UINT command = k.mode == 1 ? 32807 : k.mode == 2 ? 32808 : 32809;
        Send(WM_COMMAND, command);
        EXPECT_EQ(c.m_adjustMode, k.mode);
        const std::vector<double> got = Shift();
        ASSERT_EQ(got.size(), 5u);
        for (size_t d = 0; d < 5; ++d)
            EXPECT_NEAR(got[d], k.shift[d], 1e-6) << d;
        pane.reset();
        host.reset();
    }
}

TEST_F(AssetChart, CommandsOverlayAndCurrency)
{
    const std::vector<uint32_t> dates = Weekdays(5);
    Build(IndexFiles(Flat(dates)), {{'M', '0', "", 0, 10000000}}, {{dates[3], "2001", '0', 'M', "", 0, 500000}});
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    CAssetChartPane& c = Open();
    EXPECT_EQ(c.m_scaleMode, 0);
    Send(WM_COMMAND, 32807); // 前复权
    EXPECT_EQ(c.m_adjustMode, 1);
    // The overlay leaves 前复权 first.
    Send(WM_COMMAND, 32805);
    EXPECT_EQ(c.m_adjustMode, 0);
    EXPECT_EQ(c.m_scaleMode, 2);
    // 前复权 in percentages: only the message.
    Send(WM_COMMAND, 32807);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QStringView(u"不提供前復權功能"))) << boxes[0].toStdString();
    EXPECT_EQ(c.m_adjustMode, 0);
    // 后复权 is allowed there.
    Send(WM_COMMAND, 32808);
    EXPECT_EQ(c.m_adjustMode, 2);
    EXPECT_EQ(c.m_scaleMode, 2);
    moxtest::SaveGallery(Face(), "asset_overlay_backward");
    // A currency change removes the overlay; a number outside 0-2 changes nothing.
    Send(kPaneCurrency, 1);
    EXPECT_EQ(c.m_scaleMode, 0);
    EXPECT_EQ(c.m_currency, 1);
    EXPECT_EQ(c.m_side->m_currency, 1);
    Send(kPaneCurrency, 7);
    EXPECT_EQ(c.m_currency, 1);
    // 2124 keeps 0-3, stores 4 and up; 2139 takes 1-3 only.
    Send(kPaneViewMode, 3);
    EXPECT_EQ(c.GetViewMode(), 9);
    Send(kPaneViewMode, 7);
    EXPECT_EQ(c.GetViewMode(), 7);
    Send(kPaneCurrencyPlusOne, 0);
    Send(kPaneCurrencyPlusOne, 4);
    EXPECT_EQ(c.m_currency, 1);
    Send(kPaneCurrencyPlusOne, 3);
    EXPECT_EQ(c.m_currency, 2);
    EXPECT_EQ(c.m_side->m_currency, 2);
    plat::SetMessageBoxHook({});

    // The right button over the scale column opens menu 1055, elsewhere the base.
    std::vector<unsigned> menus;
    qortest::TrackMenus([&](CNewMenu& m, int, int) { menus.push_back(unsigned(m.GetMenuItemCount())); });
    EXPECT_EQ(c.ProcessMsg(host->GetSafeHwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(680, 100)), 1);
    EXPECT_EQ(c.ProcessMsg(host->GetSafeHwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(300, 100)), 0);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], 6u); // five commands and a separator
    // The corner under the scale column: the currency menu.
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(690, 395));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(690, 395));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1], 3u);
    qortest::TrackMenus(nullptr);

    // Ctrl+B: the trace line and nothing else.
    SetTraceSink([](const char* line) { Traces().push_back(line); });
    {
        const bool ctrl = true;
        HeldCtrl held(&ctrl);
        Traces().clear();
        Send(WM_CHAR, 'b');
        Send(WM_CHAR, 'x');
    }
    SetTraceSink(nullptr);
    ASSERT_EQ(Traces().size(), 1u);
    EXPECT_EQ(Traces()[0].rfind("Ctrl + B", 0), 0u);
}

TEST_F(AssetChart, RangesCountTwelveBarsBeforeTheWindowAndWidenFlatValues)
{
    const std::vector<uint32_t> dates = Weekdays(120);
    std::vector<Day> stock;
    for (size_t i = 0; i < dates.size(); ++i)
        stock.push_back(Day{dates[i], 1000, i == 20 ? 20000u : i == 30 ? 10000u : 1000u, 1000, 1000});
    Build(IndexFiles(Flat(dates)) + "," + DayFile("vipdoc/sh/lday/sh600000.day", stock),
          {{'1', '0', "600000", 100, 0}, {'M', '0', "", 0, 1000000}}, {{dates[0], "2001", '0', 'M', "", 0, 0}});
    CAssetChartPane& c = Open();
    ASSERT_EQ(c.m_firstVisible, 37);
    // Bar 30 (seven before the window) counts, bar 20 does not.
    EXPECT_NEAR(c.m_areas[0].dataMax, 1000 + 100 * 100, 1e-6);
    // All values equal: both ends move out by 0.01.
    EXPECT_NEAR(c.m_areas[1].dataMax, 1000.01, 1e-6);
    EXPECT_NEAR(c.m_areas[1].dataMin, 999.99, 1e-6);
    // The scale column: the first tick has no major mark, the second has.
    const ChartArea& a = c.m_areas[0];
    ASSERT_GE(a.tickCount, 2);
    const QImage face = Face();
    const int column = c.m_chartRect.right - kChartScaleWidth;
    EXPECT_NE(moxtest::PixelAt(face, column + 5, a.plot.top + a.ticks[0]), ModuleColour(1));
    EXPECT_EQ(moxtest::PixelAt(face, column + 5, a.plot.top + a.ticks[1]), ModuleColour(1));
    moxtest::SaveGallery(face, "asset_twelve_before");
    // View 9: the closing line in area 2, in pen 12's colour.
    const ChartArea& a2 = c.m_areas[2];
    EXPECT_GT(moxtest::CountColour(face, ModuleColour(12), 0, a2.plot.top, column, a2.plot.bottom), 300);
}

TEST_F(AssetChart, SeriesMarksCapitalAndProfit)
{
    const std::vector<uint32_t> d = Weekdays(7); // 20260105 to 20260109, 20260112, 20260113
    // Older records than the reference line, a repeated date (the later
    // wins), one out of order, a record without prices, a partial record.
    std::vector<Day> stock;
    for (int i = 0; i < 10; ++i)
        stock.push_back(Day{20251201u + uint32_t(i), 500, 500, 500, 500});
    stock.push_back(Day{d[0], 1000, 1000, 1000, 1000});
    stock.push_back(Day{d[1], 1100, 1100, 1100, 1100});
    stock.push_back(Day{d[1], 1150, 1150, 1150, 1150});
    stock.push_back(Day{d[3], 1300, 1300, 1300, 1300});
    stock.push_back(Day{d[2], 1200, 1200, 1200, 1200});
    stock.push_back(Day{d[4], 0, 0, 0, 0});
    Build(IndexFiles(Flat(d)) + "," + DayFile("vipdoc/sh/lday/sh600000.day", stock, "xx") + "," +
              DayFile("vipdoc/sh/lday/sh600036.day", {{d[0], 700, 700, 700, 700}}),
          {{'1', '0', "600000", 300, 0}, {'1', '0', "600036", 10, 0}, {'0', '0', "000001", 100, 0},
           {'M', '0', "", 0, 5000000}},
          {
              {20260102, "4012", '0', '1', "600000", 100, -1000000}, // before the first bar
              {d[1], "4012", '0', '1', "600000", 200, -2200000},
              {d[2], "2001", '0', 'M', "", 0, 300000},
              {d[2], "2001", '0', 'M', "", 0, 200000},
              {d[3], "4012", '0', '1', "600000", 50, -600000},
              {d[3], "4011", '0', '1', "600000", -50, 650000},
              {20260110, "2001", '0', 'M', "", 0, 100000}, // a Saturday: no reference bar
          });
    CAssetChartPane& c = Open();
    ASSERT_EQ(c.m_totalBars, 7);
    const int s = c.m_seriesIndex.at("1600000");
    const std::vector<KLineBar>& a = c.m_series[size_t(s)].aligned;
    const float closes[] = {10, 11.5f, 12, 13};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(a[size_t(i)].close, closes[i]) << i;
    EXPECT_EQ(a[4].date, 0); // the record without prices is no record
    EXPECT_FLOAT_EQ(c.FindSeriesBar(1, "600000", 4)->close, 13);
    EXPECT_FLOAT_EQ(c.FindSeriesBar(1, "600000", 6)->close, 13);
    // A security quoted only on the first bar is worth that close later on.
    EXPECT_FLOAT_EQ(c.FindSeriesBar(1, "600036", 4)->close, 7);
    // A holding without a day file: an all-zero series, no value.
    const int z = c.m_seriesIndex.at("0000001");
    EXPECT_EQ(c.FindSeriesBar(0, "000001", 3)->close, 0);
    EXPECT_EQ(c.m_series[size_t(z)].aligned[3].date, 0);
    EXPECT_EQ(c.FindSeriesBar(1, "600999", 3), nullptr);
    // Quantities and marks: the row before the first bar falls on it.
    EXPECT_EQ(c.m_bought[0], 100);
    EXPECT_EQ(c.m_bought[1], 200);
    EXPECT_EQ(c.m_bought[3], 50);
    EXPECT_EQ(c.m_sold[3], 50);
    EXPECT_EQ(c.m_series[size_t(s)].marks[1], 1);
    EXPECT_EQ(c.m_series[size_t(s)].marks[3], 3);
    // Two deposits of one day raise the curve by both.
    EXPECT_FLOAT_EQ(c.m_capital[1], 0);
    EXPECT_FLOAT_EQ(c.m_capital[2], 500);
    EXPECT_FLOAT_EQ(c.m_capital[4], 500);
    // A row between two reference bars counts at the following one.
    EXPECT_FLOAT_EQ(c.m_capital[5], 600);
    EXPECT_FLOAT_EQ(c.m_capital[6], 600);
    // 300 shares bought for 3200 in two buys, at 12: a profit of 400.
    EXPECT_EQ(c.PositionProfit("1600000", 2), 400000);
    EXPECT_EQ(c.PositionProfit("1600999", 2), 0);
    EXPECT_EQ(c.PositionProfit("1600000", 99), 0);
    // The value of the day's holdings at the close (bar 2: 300 x 12 + 10 x 7).
    EXPECT_NEAR(c.m_value[0][2], 300 * 12 + 10 * 7, 1e-3);
    // The side pane's range: the rows of the bars before the last.
    EXPECT_GT(c.m_side->m_rowCount, 0);
    EXPECT_LE(c.m_side->m_rowCount, int(c.m_journal.size()));
}

// Each security's line against the plain reading of the alignment: bar k
// holds the newest record of the k-th reference date (of one date the one
// later in the file), or nothing. Runs of records on the reference dates
// longer than eight bars, broken by a repeated date, a gap, a record
// without prices, dates off the reference line and a file out of order.
TEST_F(AssetChart, SeriesLinesHoldTheNewestRecordOfEachReferenceDate)
{
    const std::vector<uint32_t> d = Weekdays(40);
    struct Case {
        const char* code;
        std::vector<Day> records;
    };
    uint32_t price = 100;
    auto at = [&](uint32_t date) {
        price += 7;
        return Day{date, price, price, price, price};
    };
    auto span = [&](std::vector<Day>& out, int from, int to) {
        for (int i = from; i < to; ++i)
            out.push_back(at(d[size_t(i)]));
    };
    std::vector<Case> cases(7);
    cases[0].code = "600000"; // every day
    span(cases[0].records, 0, 40);
    cases[1].code = "600001"; // a date twice at the end of the first eight, in a block, at the end of the second
    span(cases[1].records, 0, 8);
    cases[1].records.push_back(at(d[7]));
    span(cases[1].records, 8, 12);
    cases[1].records.push_back(at(d[11]));
    span(cases[1].records, 12, 16);
    cases[1].records.push_back(at(d[15]));
    cases[1].records.push_back(at(d[15]));
    span(cases[1].records, 16, 40);
    cases[2].code = "600002"; // older records, gaps, a Saturday, a record after the line
    for (uint32_t i = 0; i < 9; ++i)
        cases[2].records.push_back(at(20251201 + i));
    span(cases[2].records, 0, 3);
    span(cases[2].records, 4, 5);
    cases[2].records.push_back(at(20260110));
    span(cases[2].records, 5, 20);
    span(cases[2].records, 23, 40);
    cases[2].records.push_back(at(20260401));
    cases[3].code = "600003"; // out of order, a date twice
    span(cases[3].records, 20, 40);
    span(cases[3].records, 0, 20);
    cases[3].records.push_back(at(d[13]));
    cases[4].code = "600004"; // a record without prices inside a run
    span(cases[4].records, 0, 40);
    cases[4].records[17] = Day{d[17], 0, 0, 0, 0};
    cases[5].code = "600005"; // the last eleven days only
    span(cases[5].records, 29, 40);
    cases[6].code = "600006"; // every other day
    for (int i = 0; i < 40; i += 2)
        span(cases[6].records, i, i + 1);
    std::string files = IndexFiles(Flat(d));
    std::vector<Holding> holdings;
    for (const Case& k : cases) {
        files += "," + DayFile((std::string("vipdoc/sh/lday/sh") + k.code + ".day").c_str(), k.records);
        holdings.push_back({'1', '0', k.code, 100, 0});
    }
    Build(files, holdings, {});
    CAssetChartPane& c = Open();
    ASSERT_EQ(c.m_totalBars, 40);
    for (const Case& k : cases) {
        const std::vector<KLineBar>& line = c.m_series[size_t(c.m_seriesIndex.at(std::string("1") + k.code))].aligned;
        ASSERT_EQ(line.size(), d.size()) << k.code;
        for (size_t b = 0; b < d.size(); ++b) {
            uint32_t want = 0; // the newest quoted record of the date, in file order
            for (const Day& r : k.records)
                if (r.date == d[b] && r.close > 0)
                    want = r.close;
            EXPECT_EQ(uint32_t(line[b].date), want ? d[b] : 0) << k.code << " bar " << b;
            EXPECT_EQ(std::lround(line[b].close * 100), long(want)) << k.code << " bar " << b;
        }
    }
}

TEST_F(AssetChart, SidePaneValuesAndEmptyBars)
{
    struct Case {
        const char* business;
        int32_t quantity;
        int64_t amount;
        const char* text;
        int colour;
        bool keepsName;
    } cases[] = {
        {"2002", 0, -5000000, "5000.00", 6, false},
        {"2001", 0, 500000, "500.00", 3, false},
        {"4011", -300, 3000000, "300", 6, true},
        {"4012", 200, -2000000, "200", 3, true},
        {"9999", 10, 10, "", 9, true},
    };
    for (const Case& k : cases) {
        JournalRecord r;
        std::memset(&r, 0, sizeof r);
        CopyTextField(r.business, k.business);
        r.quantity = k.quantity;
        r.amount = k.amount;
        char text[100];
        COLORREF colour = ModuleColour(9);
        EXPECT_EQ(CDaySidePane::DetailValue(r, text, &colour), k.keepsName) << k.business;
        EXPECT_STREQ(text, k.text) << k.business;
        EXPECT_EQ(colour, ModuleColour(k.colour)) << k.business;
    }
    // With a largest value of 0 every bar is empty; the names stay.
    const std::vector<uint32_t> d = Weekdays(3);
    Build(IndexFiles(Flat(d)), {{'1', '0', "600000", 0, 0}, {'M', '0', "", 0, 1000}},
          {{d[0], "2001", '0', 'M', "", 0, 0}});
    CAssetChartPane& c = Open();
    c.m_dayStates.assign(3, DayState{});
    c.m_dayStates[2].quantities[0]["1600000"] = 0;
    c.m_dayStates[2].quantities[0]["1600001"] = 0;
    CDaySidePane& side = *c.m_side;
    side.SetCurrentBar(2);
    QImage image(220, 400, QImage::Format_RGB32);
    image.fill(0);
    CDC dc(&image);
    side.DrawPositions(dc, 0);
    // Each bar is the one-pixel line at its start.
    std::set<int> redColumns;
    int names = 0;
    for (int y = 45; y < 100; ++y)
        for (int x = 0; x < 220; ++x) {
            const COLORREF p = moxtest::PixelAt(image, x, y);
            if (p == 0x0000FF)
                redColumns.insert(x);
            names += p == TableColour(8);
        }
    EXPECT_EQ(redColumns.size(), 1u);
    EXPECT_GT(names, 10);
}

TEST_F(AssetChart, CrosshairTwiceLeavesTheFaceAndCursorKeysMoveIt)
{
    const std::vector<uint32_t> dates = Weekdays(60);
    Build(IndexFiles(Flat(dates)), {{'M', '0', "", 0, 1000000}}, {{dates[0], "2001", '0', 'M', "", 0, 0}});
    CAssetChartPane& c = Open();
    const QImage before = Face();
    c.OnKeyDown(35, 0); // End: the keyboard cursor on the last bar
    const QImage shown = Face();
    EXPECT_NE(shown, before);
    {
        CHostDC dc(host->GetSafeHwnd());
        c.DrawCrosshair(dc);
        c.DrawCrosshair(dc);
    }
    EXPECT_EQ(Face(), shown);
    // The vertical line in colour 0 XOR colour 9 at the cursor's x.
    const int x = c.m_keyPoint.x;
    EXPECT_EQ(moxtest::PixelAt(Face(), x, 150), ModuleColour(0) ^ ModuleColour(9));
    moxtest::SaveGallery(Face(), "asset_keyboard_cursor");
    // The mouse takes over from the keyboard cursor and ends it.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(200, 120));
    EXPECT_EQ(c.m_keyMode, 0);
    EXPECT_EQ(c.m_mouseMode, 1);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(220, 130));
    EXPECT_EQ(c.m_mousePoint.x, 220);
    EXPECT_EQ(moxtest::PixelAt(Face(), 220, 60), ModuleColour(0) ^ ModuleColour(9));
    EXPECT_EQ(c.OnKeyDown(27, 0), 1);
    EXPECT_EQ(c.m_mouseMode, 0);
}

// Pictures of every view mode, the overlay and the three side tabs.
TEST_F(AssetChart, PicturesOfEveryView)
{
    const std::vector<uint32_t> dates = Weekdays(160);
    std::vector<Day> index, a, b;
    double pi = 3000, pa = 10, pb = 20;
    for (size_t i = 0; i < dates.size(); ++i) {
        pi *= 1 + 0.01 * std::sin(double(i) * 0.37);
        pa *= 1 + 0.02 * std::sin(double(i) * 0.23 + 1);
        pb *= 1 + 0.015 * std::cos(double(i) * 0.31);
        auto day = [&](double p) {
            const uint32_t v = uint32_t(p * 100);
            return Day{dates[i], v, v + v / 40, v - v / 40, v + (i % 2 ? v / 80 : -(v / 80))};
        };
        index.push_back(day(pi));
        a.push_back(day(pa));
        b.push_back(day(pb));
    }
    std::vector<Row> journal = {{dates[0], "2001", '0', 'M', "", 0, 200000000}};
    for (size_t i = 10; i < dates.size(); i += 9) {
        journal.push_back({dates[i], "4012", '0', '1', "600000", 100, -int64_t(a[i].close) * 1000});
        if (i % 2)
            journal.push_back({dates[i + 3], "4011", '0', '0', "000001", -100, int64_t(b[i + 3].close) * 1000});
        if (i % 5 == 0)
            journal.push_back({dates[i + 1], "2002", '0', 'M', "", 0, -5000000});
    }
    std::sort(journal.begin(), journal.end(), [](const Row& x, const Row& y) { return x.date < y.date; });
    Build(IndexFiles(index) + "," + DayFile("vipdoc/sh/lday/sh600000.day", a) + "," +
              DayFile("vipdoc/sz/lday/sz000001.day", b),
          {{'1', '0', "600000", 1700, 0}, {'0', '0', "000001", 5000, 0}, {'M', '0', "", 0, 50000000}}, journal);
    for (int view : {6, 7, 8, 9}) {
        CAssetChartPane& c = Open(view, 1100, 520);
        c.OnKeyDown(36, 0);
        c.OnKeyDown(39, 0);
        const QImage face = Face();
        EXPECT_GT(moxtest::CountColour(face, ModuleColour(3), 0, 0, 800, 500), 200) << view;
        EXPECT_TRUE(moxtest::SaveGallery(face, ("asset_view_" + std::to_string(view)).c_str()));
        pane.reset();
    }
    CAssetChartPane& c = Open(6, 1100, 520);
    Send(WM_COMMAND, 32805);
    EXPECT_EQ(c.m_scaleMode, 2);
    moxtest::SaveGallery(Face(), "asset_overlay");
    for (int tab = 0; tab < 3; ++tab) {
        c.m_side->SelectTab(tab);
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(500 + tab, 200));
        Send(WM_PAINT);
        moxtest::SaveGallery(Face(), ("asset_side_tab_" + std::to_string(tab)).c_str());
    }
}

// Without reference bars only the frame is drawn; the keys, the mouse and
// the commands find nothing to do.
TEST_F(AssetChart, NoReferenceBars)
{
    Build("{\"path\":\"vipdoc/sh/lday/sh999999.day\",\"raw\":\"short\"}", {{'M', '0', "", 0, 1000}},
          {{20260105, "2001", '0', 'M', "", 0, 1000}});
    CAssetChartPane& c = Open();
    EXPECT_EQ(c.m_totalBars, 0);
    EXPECT_EQ(c.m_prepared, 0);
    for (WPARAM key : {35, 36, 37, 38, 39, 40, 27})
        c.OnKeyDown(key, 0);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100));
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(300, 150));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(300, 150));
    Send(WM_COMMAND, 32808);
    Send(WM_PAINT);
    EXPECT_GT(moxtest::CountColour(Face(), 0x0000FF, 0, 0, 300, 20), 3); // the frame's caption
}

TEST_F(AssetChart, TheControllerMakesItForKind32)
{
    const std::vector<uint32_t> dates = Weekdays(20);
    Build(IndexFiles(Flat(dates)), {{'M', '0', "", 0, 1000000}}, {{dates[0], "2001", '0', 'M', "", 0, 0}});
    RegisterChartPanes();
    ASSERT_TRUE(HasPaneFactory(32));
    host = std::make_unique<HostView>(900, 500);
    Module().hostWindow = host->GetSafeHwnd();
    Module().state = 1;
    {
        CLiCaiManager controller;
        Module().controller = &controller;
        controller.ProcessMsg(host->GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(900, 500));
        CPaneBase* shown = controller.ShowPane(host->GetSafeHwnd(), 32, 7, 0);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetKind(), 32);
        EXPECT_EQ(shown->GetViewMode(), 7);
        auto* chart = dynamic_cast<CAssetChartPane*>(shown);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->m_userId, 0);
        EXPECT_EQ(chart->m_prepared, 1);
        EXPECT_EQ(chart->GetWidth(), 900 - 220);
        EXPECT_EQ(chart->m_side->SelectedTab(), 1);
        // The commands of the views switch the chart's view mode.
        const std::pair<int, int> commands[] = {{32783, 8}, {32784, 9}, {32782, 6}, {32787, 7}};
        for (auto [command, view] : commands) {
            controller.ProcessMsg(host->GetSafeHwnd(), WM_COMMAND, WPARAM(command), 0);
            EXPECT_EQ(controller.Pane(32), shown) << command;
            EXPECT_EQ(shown->GetViewMode(), view) << command;
        }
        // Every message reaches the side pane after the chart.
        chart->ProcessMsg(host->GetSafeHwnd(), kPaneSelectUser, 5, 0);
        EXPECT_EQ(chart->m_side->m_userId, 5);
        // Esc without a cursor asks for the return pane (posted).
        EXPECT_EQ(controller.ProcessMsg(host->GetSafeHwnd(), WM_KEYDOWN, 27, 0), 1);
        controller.ProcessMsg(host->GetSafeHwnd(), WM_PAINT, 0, 0);
        moxtest::SaveGallery(host->surface(), "asset_in_controller");
        Module().controller = nullptr;
    }
    Module().hostWindow = nullptr;
}
