// The daily report and the bar information on the test quote server: the
// series asked for, faults of the reply, the offline paths, the groups and
// columns of the table, paging, and the bar figures against hand-computed
// texts.

#include "tests/terminal/charts/side/SideTestSupport.h"

#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/side/BarInfoUnit.h"
#include "terminal/charts/side/KListUnit.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include "platform/wnd/Messages.h"

#include <QCoreApplication>

#include <cstring>

namespace {

using sidetest::SideFixture;

uint16_t ReportLe16(const std::string& s, size_t at)
{
    return at + 2 <= s.size() ? static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8) : 0;
}

class SideReports : public SideFixture {
protected:
    void TearDown() override
    {
        FxtDayShared() = FxtDayShare{};
        SideFixture::TearDown();
    }
    // Pixels of a region other than the background and (unless counted)
    // the axis colour.
    static int Lit(const QImage& image, int x0, int y0, int x1, int y1, bool withAxis = false)
    {
        const QRgb background = image.pixel(image.width() / 2, image.height() - 3) & 0xFFFFFF;
        const COLORREF a = SchemeColour(kSlotAxes);
        const QRgb axis = qRgb(int(a & 0xFF), int(a >> 8 & 0xFF), int(a >> 16 & 0xFF)) & 0xFFFFFF;
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, image.height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x) {
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                if (p != background && (withAxis || p != axis))
                    ++n;
            }
        return n;
    }
    // Axis-coloured pixels of one row between two columns.
    static int AxisRun(const QImage& image, int y, int x0, int x1)
    {
        const COLORREF a = SchemeColour(kSlotAxes);
        const QRgb axis = qRgb(int(a & 0xFF), int(a >> 8 & 0xFF), int(a >> 16 & 0xFF)) & 0xFFFFFF;
        int n = 0;
        for (int x = x0; x < std::min(x1, image.width()); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == axis)
                ++n;
        return n;
    }
    StockRecord* Index() const
    {
        for (int i = 0; i < store->Count(0); ++i)
            if (StockRecord* r = store->GetStock(static_cast<int16_t>(i)); r && IsIndexStock(r))
                return r;
        return nullptr;
    }
    std::unique_ptr<CKListUnit> Report(const StockRecord* s, int width, int height)
    {
        return Make<CKListUnit>(store->GetNumberOf(s), 0, width, height, 0x30000);
    }
    // The report loaded from the server.
    std::unique_ptr<CKListUnit> Loaded(const StockRecord* s, int width, int height)
    {
        auto u = Report(s, width, height);
        u->ProcessMsg(UM_RESET, 0, 0);
        EXPECT_TRUE(Replies(1));
        return u;
    }
};

TEST_F(SideReports, DailyReportAsksItsSeriesForEachNetworkSetting)
{
    Connect();
    for (int net = 0; net <= 3; ++net) {
        UserSettings().NetCondition = net;
        HistoryConfig().netCondition = net;
        // A security of its own each time: a reply leaves its bars in the
        // download cache, which would serve the next reset.
        StockRecord* s = Share(net);
        ASSERT_NE(s, nullptr);
        ClearRequests();
        auto u = Loaded(s, 800, 400);
        const auto seen = Seen(1324);
        ASSERT_EQ(seen.size(), 1u) << net;
        EXPECT_EQ(ReportLe16(seen[0].body, 10), 4);   // day bars
        EXPECT_EQ(ReportLe16(seen[0].body, 12), 1);   // one day each
        EXPECT_EQ(ReportLe16(seen[0].body, 14), 0);   // from the newest
        EXPECT_EQ(ReportLe16(seen[0].body, 16), 140 * (net + 1));
        EXPECT_EQ(u->held, 140 * (net + 1));
        EXPECT_EQ(u->bottom, u->held - 1);
        EXPECT_EQ(u->loaded, 1);
        for (int i = 1; i < u->held; ++i)
            ASSERT_LT(u->bars[size_t(i - 1)].date, u->bars[size_t(i)].date) << i;
    }
}

TEST_F(SideReports, DailyReportRepliesBeyondTheBufferEmptyRepliesAndOffline)
{
    Connect();
    // More bars than the buffer holds: the room is what counts.
    market.klineCount = 1500;
    auto many = Loaded(Share(0), 800, 400);
    EXPECT_EQ(many->held, kKListMaxBars);
    EXPECT_GT(many->bars.back().date, 0);
    market.klineCount = 0;

    // No bars at all: an empty report.
    StockRecord* empty = Share(1);
    market.klineHistory[std::string(empty->code, 6)] = 30;
    market.klineFault = "empty";
    auto none = Loaded(empty, 800, 400);
    EXPECT_EQ(none->held, 0);
    EXPECT_EQ(none->bottom, -1);
    Save(*none, "side_daily_report_empty");
    market.klineFault.clear();

    // Offline a reset asks nothing and shows an empty report.
    ClearRequests();
    TableState().online = false;
    auto offline = Report(Share(2), 800, 400);
    offline->ProcessMsg(UM_RESET, 0, 0);
    offline->ProcessMsg(UM_PAINT, 0, 0);
    Settle();
    EXPECT_TRUE(Seen(1324).empty());
    EXPECT_EQ(offline->held, 0);
    EXPECT_EQ(offline->requests, 0);
    const QImage shot = Shot(*offline);
    EXPECT_EQ(Lit(shot, 1, 52, 799, 398), 0); // no rows
    Save(*offline, "side_daily_report_offline");
}

TEST_F(SideReports, DailyReportReplyAfterTheLinkDroppedReadsTheDayFile)
{
    HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
    marketgen::HistoryOptions h;
    h.dayCount = 200;
    h.maxSecurities = 4;
    const auto written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market.market(), h);
    const StockRecord* s = nullptr;
    for (const StockRecord* r : written.securities)
        if (!IsIndexStock(r) && r->market == 0)
            s = store->FindStock(std::string(r->code, 6).c_str(), 0);
    ASSERT_NE(s, nullptr);
    Connect();
    auto u = Report(s, 800, 400);
    u->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(u->requests, 1);
    TableState().online = false;
    ASSERT_TRUE(Replies(1));
    std::vector<KLineBar> local(kKListMaxBars);
    const int expected = ReadHistoryFile(s, local.data(), KListSeriesLength(), 4, 1);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(u->held, expected);
    EXPECT_EQ(u->bars[size_t(expected - 1)].date, local[size_t(expected - 1)].date);
}

TEST_F(SideReports, DailyReportGroupsColumnsAndPaging)
{
    Connect();
    // A surface wide enough for two groups.
    host->dc.reset();
    host->image = QImage(1440, 480, QImage::Format_RGB32);
    host->dc = std::make_unique<CDC>(&host->image);
    StockRecord* s = Share(0);
    // Six rows a group, two groups.
    auto u = Loaded(s, 1420, 51 + 21 * 6 + 5);
    ASSERT_EQ(u->held, 280);
    EXPECT_EQ(u->Groups(), 2);
    EXPECT_EQ(u->Columns(), 12);
    Save(*u, "side_daily_report_two_groups");
    EXPECT_EQ(u->pageRows, 12);
    EXPECT_EQ(u->top, 280 - 12);
    QImage shot = Shot(*u);
    // Each group has its own ten column lines (and the group's edge).
    EXPECT_EQ(AxisRun(shot, 111, 1, 700), 10);
    EXPECT_EQ(AxisRun(shot, 111, 701, 1400), 10);
    EXPECT_EQ(AxisRun(shot, 111, 700, 701), 1);
    // The second group holds rows: its date column is written.
    EXPECT_GT(Lit(shot, 706, 52, 700 + 116, 68), 0);

    // Up pages back a page at a time down to the first row; Down returns.
    int pages = 0;
    while (u->top > 0 && pages < 100) {
        u->ProcessMsg(UM_KEYDOWN, 33, 1);
        ++pages;
    }
    EXPECT_EQ(u->top, 0);
    EXPECT_EQ(pages, (280 + 11) / 12 - 1);
    Save(*u, "side_daily_report_first_rows");
    shot = Shot(*u);
    // The first row has no change, percent or amplitude; the second has.
    const int unit = 700 / 12, p = 1400 / 12 + 4;
    EXPECT_EQ(Lit(shot, p + 4 * unit, 52, p + 7 * unit - 4, 68), 0);
    EXPECT_GT(Lit(shot, p + 4 * unit, 73, p + 7 * unit - 4, 89), 0);
    u->ProcessMsg(UM_KEYDOWN, 40, 1);
    EXPECT_EQ(u->bottom, 23);
    for (int i = 0; i < 100; ++i)
        u->ProcessMsg(UM_KEYDOWN, 34, 1);
    EXPECT_EQ(u->bottom, 279);
    u->ProcessMsg(UM_KEYDOWN, 34, 1);
    EXPECT_EQ(u->bottom, 279);

    // Esc leaves the enlarged report through the view.
    u->ProcessMsg(UM_KEYDOWN, 27, 1);
    QCoreApplication::processEvents();
    bool left = false;
    for (const zsttest::SentMessage& m : host->Sent(WM_COMMAND))
        left = left || m.wParam == 33285;
    EXPECT_TRUE(left);
}

TEST_F(SideReports, IndexReportHasTenColumnsAndNoTurnover)
{
    Connect();
    StockRecord* index = Index();
    ASSERT_NE(index, nullptr);
    auto u = Loaded(index, 800, 400);
    ASSERT_GT(u->held, 0);
    EXPECT_EQ(u->Columns(), 11);
    Save(*u, "side_daily_report_index");
    const QImage shot = Shot(*u);
    EXPECT_EQ(AxisRun(shot, 111, 1, 700), 9);

    auto share = Loaded(Share(3), 800, 400);
    share->ProcessMsg(UM_PAINT, 0, 0);
    Save(*share, "side_daily_report");
    // A share's turnover column is written in every row.
    const int unit = 700 / 12, p = 1400 / 12 + 4;
    const QImage rows = Shot(*share);
    EXPECT_GT(Lit(rows, p + 9 * unit, 52, 699, 68), 0);
    EXPECT_EQ(AxisRun(rows, 111, 1, 700), 10);
}

// ---- bar information ----

struct BarInfoCase {
    const char* name;
    int kind;          // 0 share, 1 index, 2 warrant, 3 extended, 4 share without a hand size
    int32_t date;      // the unit's date (before or after the capital change)
    float reference;   // the close before the bar
    // Expected value texts by label (GBK); absent labels must not be there.
    std::vector<std::pair<const char*, std::string>> values;
    const char* lastLabel;
};

TEST_F(SideReports, BarInformationAgainstHandComputedTexts)
{
    StockRecord* share = Share(0);
    StockRecord* warrant = Share(1);
    StockRecord* noLots = Share(2);
    StockRecord* index = Index();
    StockRecord* ext = store->GetExtStock(0);
    ASSERT_TRUE(share && warrant && noLots && index && ext);
    ASSERT_EQ(GetPriceDecimals(ext), 3);
    // A Shenzhen code of the warrant kind: volumes are counted in hands.
    std::memcpy(warrant->code, "031001", 6);
    for (StockRecord* s : {share, warrant, noLots, index}) {
        s->lotSize = 100;
        s->tradableShares = 5000;
        s->finance[FIN_ZGB] = 8000;
    }
    noLots->lotSize = 0;
    // A share-structure change on 2026-12-01: 4,000 / 6,000 before, 5,000 /
    // 8,000 after (units of 10,000 shares).
    std::vector<CapitalChangeRecord> changes;
    for (const StockRecord* s : {share, warrant}) {
        CapitalChangeRecord c{};
        c.market = s->market;
        std::memcpy(c.code, s->code, 6);
        c.date = 20261201;
        c.category = 2;
        c.value1 = 4000;
        c.value2 = 6000;
        c.value3 = 5000;
        c.value4 = 8000;
        changes.push_back(c);
    }
    folder.write("hq_cache/gbbq", marketgen::GbbqBytes(changes));
    if (CBaseInfoStore* info = GetBaseInfoStore(store.get()))
        info->ClearCapitalChanges();

    KLineBar bar{};
    bar.date = 20261210;
    bar.open = 10.0f;
    bar.high = 11.0f;
    bar.low = 9.5f;
    bar.close = 10.5f;
    bar.amount = 1.5e8f;
    bar.volume = 2000000;
    bar.extra = 321u | 123u << 16;
    const std::string amount = FormatAmountF(bar.amount);
    auto shown = [](const char* gbk) { return std::string(ConvertText(gbk)); };

    const BarInfoCase cases[] = {
        {"first bar", 0, 20261210, 0.0f,
         {{"开盘价", "    10.00"}, {"最高价", "    11.00"}, {"最低价", "     9.50"}, {"收盘价", "    10.50"},
          {"成交量", shown("20000手")}, {"成交额", amount}, {"涨跌", ""}, {"涨幅", ""}, {"振幅", ""},
          {"换手率", "  4.00%"}, {"总股本", shown("8000万")}, {"流通股", shown("5000万")}},
         "流通股"},
        {"with its reference", 0, 20261210, 10.0f,
         {{"涨跌", "     0.50"}, {"涨幅", "  5.00%"}, {"振幅", " 15.00%"}, {"换手率", "  4.00%"}}, "流通股"},
        {"before the capital change", 0, 20261120, 10.0f,
         {{"换手率", "  5.00%"}, {"总股本", shown("6000万")}, {"流通股", shown("4000万")}}, "流通股"},
        {"index", 1, 20261210, 10.0f,
         {{"成交量", ""}, {"成交额", amount}, {"涨家数", "321"}, {"跌家数", "123"}}, "跌家数"},
        {"warrant", 2, 20261210, 10.0f, {{"成交量", "2000000"}, {"换手率", "400.00%"}}, "流通股"},
        {"extended (three decimals)", 3, 20261210, 10.0f, {{"涨跌", "    0.500"}, {"涨幅", "  5.00%"}}, "振幅"},
        {"no hand size", 4, 20261210, 0.0f, {{"成交量", ""}, {"涨跌", ""}}, "流通股"},
    };
    for (const BarInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StockRecord* s = c.kind == 0 ? share : c.kind == 1 ? index : c.kind == 2 ? warrant : c.kind == 3 ? ext
                                                                                                                : noLots;
        auto u = Make<CBarInfoUnit>(store->GetNumberOf(s), 0, 188, 300);
        u->ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(c.date), 0);
        u->LoadCapital();
        const std::vector<BarInfoRow> rows = u->Rows(bar, c.reference);
        ASSERT_FALSE(rows.empty());
        EXPECT_STREQ(rows.back().label, c.lastLabel);
        for (const auto& [label, value] : c.values) {
            const BarInfoRow* found = nullptr;
            for (const BarInfoRow& r : rows)
                if (r.label && std::strcmp(r.label, label) == 0)
                    found = &r;
            ASSERT_NE(found, nullptr) << label;
            EXPECT_EQ(found->value, value) << label;
        }
    }
    // Amounts, volumes and prices land on their rows.
    auto u = Make<CBarInfoUnit>(store->GetNumberOf(share), 0, 188, 300);
    const std::vector<BarInfoRow> rows = u->Rows(bar, 10.0f);
    const int ys[] = {5, 25, 45, 65, 85, 105, 125, 128, 148, 168, 188, 192, 212, 232};
    ASSERT_EQ(rows.size(), std::size(ys));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].y, ys[i]) << i;
}

TEST_F(SideReports, BarInformationPaintsTheSharedBar)
{
    StockRecord* share = Share(0);
    StockRecord* index = Index();
    ASSERT_TRUE(share && index);
    FxtDayShare& shared = FxtDayShared();
    shared.dayBar = KLineBar{20261215, 10.0f, 11.0f, 9.5f, 10.5f, 1.5e8f, 2000000, 321u | 123u << 16};
    shared.previousClose = 10.0f;
    auto u = Make<CBarInfoUnit>(store->GetNumberOf(share), 0, 188, 300);
    u->ProcessMsg(UM_PAINT, 1, 0);
    Save(*u, "side_bar_info");
    QImage shot = Shot(*u);
    EXPECT_EQ(AxisRun(shot, 125, 0, 188), 188);
    EXPECT_EQ(AxisRun(shot, 188, 0, 188), 188);
    EXPECT_EQ(AxisRun(shot, 252, 1, 188), 0);
    EXPECT_GT(Lit(shot, 94, 5, 178, 20), 0); // the open, right-aligned in the right half
    auto i = Make<CBarInfoUnit>(store->GetNumberOf(index), 0, 188, 300);
    i->ProcessMsg(UM_PAINT, 1, 0);
    Save(*i, "side_bar_info_index");
    shot = Shot(*i);
    EXPECT_EQ(AxisRun(shot, 252, 0, 188), 188);
    EXPECT_EQ(Lit(shot, 94, 85, 178, 100), 0); // no volume
    EXPECT_GT(Lit(shot, 94, 276, 178, 292), 0);
    // Below 20 pixels only the frame; unbound only the background.
    auto low = Make<CBarInfoUnit>(store->GetNumberOf(share), 0, 188, 19);
    host->image.fill(Qt::black);
    low->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_EQ(Lit(Shot(*low), 1, 0, 188, 18), 0);
    auto none = Make<CBarInfoUnit>(-1, 0, 188, 100);
    host->image.fill(Qt::black);
    none->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_EQ(Lit(Shot(*none), 0, 0, 188, 100, true), 0);
}

} // namespace
