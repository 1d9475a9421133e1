// The rise/fall merge, the live newest bar (a new intraday bar, a new
// trading day, the volume of longer periods, rights that stop it), and the
// pane-height table in user_fx.dat as an independent program writes it.

#include "tests/terminal/charts/kline/KLineFixture.h"

#include "terminal/market/PriceRules.h"
#include "terminal/shell/settings/LayoutFiles.h"

#include <QProcess>
#include <QString>

#include <cmath>
#include <sstream>

namespace {

using klinetest::KLineFixture;

class Live : public KLineFixture {
protected:
    void SetUp() override
    {
        KLineFixture::SetUp();
        TableState().notCurrent = false;
        number = FirstShare();
        s = store->GetStock(number);
    }
    int16_t FirstShare() const
    {
        for (int16_t n = 5; n < store->Count(0); ++n)
            if (!IsIndexStock(store->GetStock(n)))
                return n;
        return -1;
    }
    void Clock(int hour, int minute, int second = 0)
    {
        SYSTEMTIME t{};
        t.wYear = 2026;
        t.wMonth = 12;
        t.wDay = 17;
        t.wHour = static_cast<WORD>(hour);
        t.wMinute = static_cast<WORD>(minute);
        t.wSecond = static_cast<WORD>(second);
        SetFixedLocalTime(&t);
    }
    void Quote(float last, uint32_t volume, float amount, float open = 10, float high = 0, float low = 0)
    {
        QuoteSnapshot q{};
        q.prevClose = 10;
        q.open = open;
        q.high = high > 0 ? high : std::max(open, last);
        q.low = low > 0 ? low : std::min(open, last);
        q.last = last;
        q.volume = volume;
        q.amount = amount;
        store->SetQuote(s->market, s->position, q);
    }
    // A unit of the period holding the bars, as after a load.
    std::unique_ptr<CFxtUnit> WithBars(int period, const std::vector<KLineBar>& bars)
    {
        auto u = Make(US_FXT_BIG, 800, 600, number);
        u->SetPeriod(period);
        const int n = static_cast<int>(bars.size());
        u->ResizeAllBuffers(n + kFxtSpareBars);
        std::copy(bars.begin(), bars.end(), u->bars());
        u->sourceBars.assign(bars.begin(), bars.end());
        u->sourceBars.resize(size_t(n + kFxtSpareBars));
        u->barCount = static_cast<int16_t>(n);
        u->lastVisible = n - 1;
        u->barsLoaded = 1;
        u->calcData.assign(size_t(n + kFxtSpareBars), CalcBarRecord{});
        u->LayoutPanes();
        u->LayoutBars(1, 0);
        return u;
    }
    static KLineBar At(int32_t date, float open, float close, uint32_t volume = 100)
    {
        KLineBar b{};
        b.date = date;
        b.open = open;
        b.close = close;
        b.high = std::max(open, close) + 0.1f;
        b.low = std::min(open, close) - 0.1f;
        b.volume = volume;
        b.amount = static_cast<float>(volume) * close;
        return b;
    }
    int16_t number = -1;
    StockRecord* s = nullptr;
};

TEST_F(Live, RisingClosesMergeIntoOneBarAndTheWindowsSwap)
{
    std::vector<KLineBar> bars;
    const auto days = marketgen::TradingDays(20261216, 10);
    for (int i = 0; i < 10; ++i)
        bars.push_back(At(days[size_t(i)], 10.0f + i, 10.5f + i, 100 + i));
    auto u = WithBars(4, bars);
    u->periodChartKind = 1;
    u->firstVisible = 3;
    u->lastVisible = 9;
    u->ApplyCycleMerge(1);
    ASSERT_EQ(u->barCount, 1);
    const KLineBar& m = u->Bar(0);
    EXPECT_EQ(m.date, days[9]);
    EXPECT_FLOAT_EQ(m.open, 10.0f);
    EXPECT_FLOAT_EQ(m.close, 19.5f);
    EXPECT_FLOAT_EQ(m.high, 19.6f);
    EXPECT_FLOAT_EQ(m.low, 9.9f);
    EXPECT_EQ(m.volume, 1045u);
    EXPECT_EQ(u->lastVisible, 0);
    u->firstVisible = 0;
    u->ApplyCycleMerge(0);
    EXPECT_EQ(u->barCount, 10);
    EXPECT_EQ(u->firstVisible, 3);
    EXPECT_EQ(u->lastVisible, 9);
    EXPECT_EQ(std::memcmp(u->bars(), bars.data(), sizeof(KLineBar) * bars.size()), 0);
    // Turning: up, down, down, up, equal.
    const float closes[] = {10, 11, 10.5f, 10, 12, 12};
    std::vector<KLineBar> turns;
    for (int i = 0; i < 6; ++i)
        turns.push_back(At(days[size_t(i)], 10, closes[i]));
    auto v = WithBars(4, turns);
    v->periodChartKind = 2;
    v->ApplyCycleMerge(1);
    ASSERT_EQ(v->barCount, 3);
    EXPECT_FLOAT_EQ(v->Bar(0).close, 11);
    EXPECT_FLOAT_EQ(v->Bar(1).close, 10);
    EXPECT_FLOAT_EQ(v->Bar(2).close, 12);
    EXPECT_EQ(v->Bar(2).date, days[5]);
    // Without a cycle chart nothing happens.
    auto w = WithBars(4, turns);
    w->ApplyCycleMerge(1);
    EXPECT_EQ(w->barCount, 6);
}

TEST_F(Live, AfterTenTheFirstQuoteAppendsTheNextHalfHour)
{
    // 9:30-10:00 of today is there, loaded before ten.
    std::vector<KLineBar> bars = {At(1216 | 900 << 16, 10, 10.2f, 900), At(1217 | 600 << 16, 10, 10.1f, 500)};
    Clock(9, 59);
    auto u = WithBars(2, bars);
    u->elapsedBars = GetElapsedBarCount(2, u->sessions, 1);
    ASSERT_EQ(u->elapsedBars, 1);
    Clock(10, 0, 30);
    const float lot = IsLotTraded(s->market, s) ? s->lotSize : 1;
    Quote(10.3f, 700, 7.0e5f);
    u->UpdateLiveBar();
    ASSERT_EQ(u->barCount, 3);
    const KLineBar& b = u->Bar(2);
    EXPECT_EQ(b.MonthDay(), 1217);
    EXPECT_EQ(b.Minute(), 630);
    EXPECT_FLOAT_EQ(b.open, 10.3f);
    EXPECT_FLOAT_EQ(b.high, 10.3f);
    EXPECT_FLOAT_EQ(b.low, 10.3f);
    EXPECT_FLOAT_EQ(b.close, 10.3f);
    EXPECT_EQ(b.volume, 0u);
    EXPECT_EQ(u->elapsedBars, 2);
    EXPECT_EQ(u->calcData[2].hour, 10);
    EXPECT_EQ(u->calcData[2].minute, 30);

    // The next quote: volume and amount of the day less the earlier bar's.
    Quote(10.4f, 700, 7.0e5f);
    u->UpdateLiveBar();
    ASSERT_EQ(u->barCount, 3);
    EXPECT_FLOAT_EQ(u->Bar(2).close, 10.4f);
    EXPECT_FLOAT_EQ(u->Bar(2).high, 10.4f);
    EXPECT_EQ(u->Bar(2).volume, static_cast<uint32_t>(700 * lot - 500));
    EXPECT_FLOAT_EQ(u->Bar(2).amount, 7.0e5f - 500 * 10.1f);
    // The formulas follow: the VOL line holds the new volume.
    const FxtEntry* vol = u->panes[1].entries[0];
    EXPECT_FLOAT_EQ(vol->lines[0][2], static_cast<float>(700 * lot - 500));

    // Backward adjustment stops the live updates.
    ChartGlobals().rightsMode = 2;
    Clock(10, 31);
    Quote(11, 900, 9e5f);
    u->UpdateLiveBar();
    EXPECT_EQ(u->barCount, 3);
    EXPECT_FLOAT_EQ(u->Bar(2).close, 10.4f);
}

TEST_F(Live, ANewTradingDayAppendsADayBar)
{
    const auto days = marketgen::TradingDays(20261216, 30);
    std::vector<KLineBar> bars;
    for (int32_t d : days)
        bars.push_back(At(d, 10, 10.1f));
    auto u = WithBars(4, bars);
    TableState().tradingDate = 20261217;
    Quote(10.5f, 300, 3e5f, 10.2f, 10.8f, 10.1f);
    u->UpdateLiveBar();
    ASSERT_EQ(u->barCount, 31);
    const KLineBar& b = u->Bar(30);
    EXPECT_EQ(b.date, 20261217);
    EXPECT_FLOAT_EQ(b.open, 10.2f);
    EXPECT_FLOAT_EQ(b.high, 10.8f);
    EXPECT_FLOAT_EQ(b.low, 10.1f);
    EXPECT_FLOAT_EQ(b.close, 10.5f);
    const bool lots = IsLotTraded(s->market, s) != 0;
    EXPECT_EQ(b.volume, static_cast<uint32_t>(lots ? 300 * s->lotSize : 300));
    // The next quote updates the same bar.
    Quote(10.6f, 400, 4e5f, 10.2f, 10.8f, 10.1f);
    u->UpdateLiveBar();
    EXPECT_EQ(u->barCount, 31);
    EXPECT_FLOAT_EQ(u->Bar(30).close, 10.6f);
    // A quote without a previous close is not applied.
    QuoteSnapshot none{};
    store->SetQuote(s->market, s->position, none);
    u->UpdateLiveBar();
    EXPECT_FLOAT_EQ(u->Bar(30).close, 10.6f);
}

TEST_F(Live, AWeeksVolumeGrowsByTheDaysIncrease)
{
    std::vector<KLineBar> bars = {At(20261204, 10, 10.1f, 5000), At(20261211, 10, 10.1f, 6000),
                                  At(20261218, 10, 10.2f, 7000)};
    auto u = WithBars(5, bars);
    TableState().tradingDate = 20261217;
    Quote(10.3f, 1000, 1e6f);
    u->UpdateLiveBar(); // the first quote of the security sets the base
    EXPECT_EQ(u->Bar(2).volume, 7000u);
    Quote(10.4f, 1300, 1.3e6f, 10, 10.9f, 9.5f);
    u->UpdateLiveBar();
    EXPECT_EQ(u->barCount, 3);
    EXPECT_EQ(u->Bar(2).volume, 7300u);
    EXPECT_FLOAT_EQ(u->Bar(2).close, 10.4f);
    EXPECT_FLOAT_EQ(u->Bar(2).high, 10.9f);
    EXPECT_FLOAT_EQ(u->Bar(2).low, 9.5f);
}

TEST_F(Live, IntradayCapitalMarksFindTheirYearByTheMonthDayFalls)
{
    // Five-minute bars of 2025-12-30 and 31, then of 2026-12-16 and 17.
    std::vector<KLineBar> bars;
    for (int md : {1230, 1231, 1216, 1217})
        for (int minute : {575, 580, 900})
            bars.push_back(At(static_cast<int32_t>(static_cast<uint32_t>(md) | static_cast<uint32_t>(minute) << 16), 10, 10.1f));
    Clock(10, 0);
    auto u = WithBars(0, bars);
    u->capChangeRecords = {klinetest::Change(s, 20251231, 1), klinetest::Change(s, 20261216, 1),
                           klinetest::Change(s, 20241216, 1), klinetest::Change(s, 20261230, 1)};
    u->capChangeCount = 4;
    u->ApplyMarks();
    const FxtEntry* gbbq = u->panes[0].entries[2];
    ASSERT_STREQ(gbbq->name, "GBBQ");
    std::vector<int> marked;
    for (int i = 0; i < u->barCount; ++i)
        if (gbbq->lines[0][i] == 1.0f)
            marked.push_back(i);
    // Last year's Dec 31 and this year's Dec 16; two years back and a
    // date ahead mark nothing.
    EXPECT_EQ(marked, (std::vector<int>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(gbbq->lines[1][3], 0.0f);
    EXPECT_EQ(gbbq->lines[1][6], 1.0f);
}

class PaneTable : public KLineFixture {
protected:
    std::string Python(const QStringList& args)
    {
        QProcess python;
        QStringList all = {QString::fromStdString((qortest::SourceDir() / "tests/terminal/charts/kline/user_fx.py").string())};
        all += args;
        python.start("python3", all);
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().toStdString();
    }
    QString File() const { return QString::fromStdString((folder.path() / "user_fx.dat").string()); }
};

TEST_F(PaneTable, UserFxRoundTrip)
{
    // Written by the shell from a unit's table, read by Python.
    {
        auto u = Make();
        u->paneSplits[3] = 0.5f;
        u->paneSplits[4] = 0.7f;
        u->StorePaneSplits();
    }
    SaveLayoutFiles();
    std::istringstream lines(Python({"read", File()}));
    std::vector<float> got;
    for (float v; lines >> v;)
        got.push_back(v);
    ASSERT_EQ(got.size(), 144u);
    float want[kFxtSplitCount];
    DefaultPaneSplits(want);
    want[3] = 0.5f;
    want[4] = 0.7f;
    for (int i = 0; i < kFxtSplitCount; ++i)
        EXPECT_FLOAT_EQ(got[size_t(i)], want[i]) << i;

    // Written by Python, read at start-up.
    Python({"write", File(), "custom"});
    LoadLayoutFiles();
    auto u = Make();
    EXPECT_FLOAT_EQ(u->paneSplits[1], 0.6f);
    EXPECT_FLOAT_EQ(u->paneSplits[3], 0.5f);
    EXPECT_FLOAT_EQ(u->paneSplits[4], 0.7f);
    u->LayoutPanes();
    EXPECT_EQ(u->panes[0].paneRect.bottom, static_cast<int>((600 - 16) * 0.5f));
}

TEST_F(PaneTable, BadTablesTakeTheDefaults)
{
    float defaults[kFxtSplitCount];
    DefaultPaneSplits(defaults);
    // 575 bytes: the file is not taken.
    Python({"write", File(), "short"});
    LoadLayoutFiles();
    auto a = Make();
    for (int i = 0; i < kFxtSplitCount; ++i)
        ASSERT_FLOAT_EQ(a->paneSplits[i], defaults[i]) << i;
    // A NaN row takes its default, the others stay.
    Python({"write", File(), "nan"});
    LoadLayoutFiles();
    auto b = Make();
    EXPECT_FLOAT_EQ(b->paneSplits[1], 0.6f);
    for (int k = 3; k < 6; ++k)
        EXPECT_FLOAT_EQ(b->paneSplits[k], defaults[k]) << k;
    // Falling or beyond 1.
    struct Case {
        float a, b;
    };
    for (const Case& c : {Case{0.8f, 0.7f}, Case{0.5f, 1.5f}, Case{0.0f, 1.0f}, Case{-0.1f, 1.0f}}) {
        float table[kFxtSplitCount];
        DefaultPaneSplits(table);
        table[0] = 1.0f;
        table[1] = c.a;
        table[2] = c.b;
        RepairPaneSplits(table);
        EXPECT_FLOAT_EQ(table[1], 0.75f) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(table[2], 1.0f);
    }
}

} // namespace
