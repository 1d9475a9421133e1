// The rise/fall merge, the live newest bar (a new intraday bar, a new
// trading day, the volume of longer periods, rights that stop it), and the
// pane-height table in user_fx.dat as an independent program writes it.

#include "tests/support/ImageUnitHost.h"
#include "tests/terminal/charts/kline/KLineFixture.h"

#include "terminal/market/PriceRules.h"
#include "terminal/shell/settings/LayoutFiles.h"

#include <QProcess>
#include <QString>

#include <cmath>
#include <sstream>

namespace {

using klinetest::GalleryFile;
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
        u->data.sourceBars.assign(bars.begin(), bars.end());
        u->data.sourceBars.resize(size_t(n + kFxtSpareBars));
        u->data.barCount = static_cast<int16_t>(n);
        u->geo.lastVisible = n - 1;
        u->data.barsLoaded = 1;
        u->data.calcData.assign(size_t(n + kFxtSpareBars), CalcBarRecord{});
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
    // The screen the recalculation tests use: MA over the bars, then VOL,
    // MACD and KDJ.
    static void UseFourPanes()
    {
        UserSettings().ZBWINNUM = 4;
        UserSettings().FirstChartZb = "MA";
        UserSettings().FavUseZb[0] = "VOL";
        UserSettings().FavUseZb[1] = "MACD";
        UserSettings().FavUseZb[2] = "KDJ";
    }
    // The clock at 14:02 of 17 December, the trading day, and n bars of
    // the period whose last is that day's (a day bar made today's).
    std::vector<KLineBar> TradingDayBars(int n, int period)
    {
        Clock(14, 2);
        TableState().tradingDate = 20261217;
        std::vector<KLineBar> bars = LiveBars(n, period);
        if (period == 4)
            bars.back().date = 20261217;
        return bars;
    }
    // n bars between about 8 and 12: five-minute ones whose last 37 are
    // 17 December's up to the running one (period 0), else day bars.
    static std::vector<KLineBar> LiveBars(int n, int period)
    {
        std::vector<KLineBar> bars;
        double price = 10;
        for (int i = 0; i < n; ++i) {
            const int today = i - (n - 37);
            const uint32_t minute = 575u + 5u * static_cast<uint32_t>(today >= 0 ? today : i % 48);
            const int32_t date = period == 0 ? static_cast<int32_t>((today >= 0 ? 1217u : 1216u) | minute << 16)
                                             : 20250000 + 100 * (1 + i / 28) + 1 + i % 28;
            const float open = static_cast<float>(price);
            price *= 1 + 0.02 * std::sin(i * 0.37);
            bars.push_back(At(date, open, static_cast<float>(price), 1000u + static_cast<uint32_t>(i % 97) * 10u));
        }
        return bars;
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
    u->geo.firstVisible = 3;
    u->geo.lastVisible = 9;
    u->ApplyCycleMerge(1);
    ASSERT_EQ(u->data.barCount, 1);
    const KLineBar& m = u->Bar(0);
    EXPECT_EQ(m.date, days[9]);
    EXPECT_FLOAT_EQ(m.open, 10.0f);
    EXPECT_FLOAT_EQ(m.close, 19.5f);
    EXPECT_FLOAT_EQ(m.high, 19.6f);
    EXPECT_FLOAT_EQ(m.low, 9.9f);
    EXPECT_EQ(m.volume, 1045u);
    EXPECT_EQ(u->geo.lastVisible, 0);
    u->geo.firstVisible = 0;
    u->ApplyCycleMerge(0);
    EXPECT_EQ(u->data.barCount, 10);
    EXPECT_EQ(u->geo.firstVisible, 3);
    EXPECT_EQ(u->geo.lastVisible, 9);
    EXPECT_EQ(std::memcmp(u->bars(), bars.data(), sizeof(KLineBar) * bars.size()), 0);
    // Turning: up, down, down, up, equal.
    const float closes[] = {10, 11, 10.5f, 10, 12, 12};
    std::vector<KLineBar> turns;
    for (int i = 0; i < 6; ++i)
        turns.push_back(At(days[size_t(i)], 10, closes[i]));
    auto v = WithBars(4, turns);
    v->periodChartKind = 2;
    v->ApplyCycleMerge(1);
    ASSERT_EQ(v->data.barCount, 3);
    EXPECT_FLOAT_EQ(v->Bar(0).close, 11);
    EXPECT_FLOAT_EQ(v->Bar(1).close, 10);
    EXPECT_FLOAT_EQ(v->Bar(2).close, 12);
    EXPECT_EQ(v->Bar(2).date, days[5]);
    // Without a cycle chart nothing happens.
    auto w = WithBars(4, turns);
    w->ApplyCycleMerge(1);
    EXPECT_EQ(w->data.barCount, 6);
}

TEST_F(Live, AfterTenTheFirstQuoteAppendsTheNextHalfHour)
{
    // 9:30-10:00 of today is there, loaded before ten.
    std::vector<KLineBar> bars = {At(1216 | 900 << 16, 10, 10.2f, 900), At(1217 | 600 << 16, 10, 10.1f, 500)};
    Clock(9, 59);
    auto u = WithBars(2, bars);
    u->data.elapsedBars = GetElapsedBarCount(2, u->sessions, 1);
    ASSERT_EQ(u->data.elapsedBars, 1);
    Clock(10, 0, 30);
    const float lot = IsLotTraded(s->market, s) ? s->lotSize : 1;
    Quote(10.3f, 700, 7.0e5f);
    u->UpdateLiveBar();
    ASSERT_EQ(u->data.barCount, 3);
    const KLineBar& b = u->Bar(2);
    EXPECT_EQ(b.MonthDay(), 1217);
    EXPECT_EQ(b.Minute(), 630);
    EXPECT_FLOAT_EQ(b.open, 10.3f);
    EXPECT_FLOAT_EQ(b.high, 10.3f);
    EXPECT_FLOAT_EQ(b.low, 10.3f);
    EXPECT_FLOAT_EQ(b.close, 10.3f);
    EXPECT_EQ(b.volume, 0u);
    EXPECT_EQ(u->data.elapsedBars, 2);
    EXPECT_EQ(u->data.calcData[2].hour, 10);
    EXPECT_EQ(u->data.calcData[2].minute, 30);

    // The next quote: volume and amount of the day less the earlier bar's.
    Quote(10.4f, 700, 7.0e5f);
    u->UpdateLiveBar();
    ASSERT_EQ(u->data.barCount, 3);
    EXPECT_FLOAT_EQ(u->Bar(2).close, 10.4f);
    EXPECT_FLOAT_EQ(u->Bar(2).high, 10.4f);
    EXPECT_EQ(u->Bar(2).volume, static_cast<uint32_t>(700 * lot - 500));
    EXPECT_FLOAT_EQ(u->Bar(2).amount, 7.0e5f - 500 * 10.1f);
    // The formulas follow: the VOL line holds the new volume.
    const FxtEntry* vol = u->geo.panes[1].entries[0];
    EXPECT_FLOAT_EQ(vol->lines[0][2], static_cast<float>(700 * lot - 500));

    // Backward adjustment stops the live updates.
    ChartGlobals().rightsMode = 2;
    Clock(10, 31);
    Quote(11, 900, 9e5f);
    u->UpdateLiveBar();
    EXPECT_EQ(u->data.barCount, 3);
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
    ASSERT_EQ(u->data.barCount, 31);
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
    EXPECT_EQ(u->data.barCount, 31);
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
    EXPECT_EQ(u->data.barCount, 3);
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
    u->data.capChangeRecords = {klinetest::Change(s, 20251231, 1), klinetest::Change(s, 20261216, 1),
                           klinetest::Change(s, 20241216, 1), klinetest::Change(s, 20261230, 1)};
    u->data.capChangeCount = 4;
    u->ApplyMarks();
    const FxtEntry* gbbq = u->geo.panes[0].entries[2];
    ASSERT_STREQ(gbbq->name, "GBBQ");
    std::vector<int> marked;
    for (int i = 0; i < u->data.barCount; ++i)
        if (gbbq->lines[0][i] == 1.0f)
            marked.push_back(i);
    // Last year's Dec 31 and this year's Dec 16; two years back and a
    // date ahead mark nothing.
    EXPECT_EQ(marked, (std::vector<int>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(gbbq->lines[1][3], 0.0f);
    EXPECT_EQ(gbbq->lines[1][6], 1.0f);
}

// What a recalculation leaves: every value of every line, the ranges of
// entries and panes and the marks of the highest and lowest bars.
struct Recalculated {
    std::vector<std::vector<uint32_t>> lines; // bit patterns, NaN and no value included
    std::vector<double> ranges;
    std::vector<int16_t> marks;
};

Recalculated Take(const CFxtUnit& u)
{
    Recalculated r;
    for (const FxtEntry* e = u.data.entryList; e; e = e->next) {
        for (int k = 0; k < e->lineCount; ++k) {
            std::vector<uint32_t> bits(static_cast<size_t>(u.data.barCount));
            if (e->lines[k])
                std::memcpy(bits.data(), e->lines[k], bits.size() * sizeof(float));
            r.lines.push_back(std::move(bits));
        }
        r.ranges.insert(r.ranges.end(), {e->maxValue, e->minValue});
        r.marks.insert(r.marks.end(), {e->highMarkCount, e->lowMarkCount});
        r.marks.insert(r.marks.end(), e->highMarks, e->highMarks + e->highMarkCount);
        r.marks.insert(r.marks.end(), e->lowMarks, e->lowMarks + e->lowMarkCount);
    }
    for (int p = 0; p < u.geo.paneCount; ++p)
        r.ranges.insert(r.ranges.end(),
                        {u.geo.panes[p].maxValue, u.geo.panes[p].minValue, u.geo.panes[p].pixelsPerUnit});
    return r;
}

// The straightforward whole recalculation: every bar converted, every
// formula over all bars, every range over the visible bars.
void RecalculateWhole(CFxtUnit& u)
{
    ConvertDataForPlugin(u.stock->code, u.market, u.period, u.bars(), u.data.calcData.data(), u.data.barCount, 0);
    u.CalcAllEntries();
    for (FxtEntry* e = u.data.entryList; e; e = e->next)
        u.CalcEntryRange(e, u.geo.firstVisible);
    for (int p = 0; p < u.geo.paneCount; ++p)
        u.CalcPaneRange(p);
}

// Ticks of the running bar (no bar added) leave what a whole recalculation
// of the same bars leaves, value for value to the bit, for the default
// indicators worked out from the bar before (MA, VOL, MACD, KDJ, and RSI,
// BOLL) and for one calculated whole (DMI); across new highs and lows of the
// visible bars, ties with them and returns below them, in the five-minute
// and the day period, with every bar visible and with a window of the last.
TEST_F(Live, TicksOfTheRunningBarLeaveWhatAWholeRecalculationLeaves)
{
    struct Tick {
        float last, high, low;
        uint32_t volume;
    };
    // The bars below lie between about 8 and 12.
    const Tick ticks[] = {{10.5f, 10.6f, 10.4f, 900000}, {10.7f, 10.8f, 10.4f, 900400},
        {30.0f, 30.0f, 10.4f, 900500}, {10.6f, 10.9f, 10.3f, 900600}, {2.0f, 10.9f, 2.0f, 900700},
        {10.6f, 10.9f, 10.2f, 900800}, {10.6f, 10.9f, 10.2f, 900800}, {11.1f, 11.2f, 10.1f, 901000},
        {9.9f, 11.2f, 9.8f, 901900}, {10.0f, 11.2f, 9.8f, 902000}};
    struct Case {
        int period;
        int visible; // wanted slots, 0 every bar
    };
    const Case cases[] = {{0, 0}, {0, 80}, {4, 0}, {4, 80}};
    UseFourPanes();
    CalcInterface* engine = GetCalcEngine();
    ASSERT_NE(engine, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("period " + std::to_string(c.period) + ", slots " + std::to_string(c.visible));
        const int n = 300;
        std::vector<KLineBar> bars = TradingDayBars(n, c.period);
        auto prepare = [&](std::unique_ptr<CFxtUnit>& u) {
            u = WithBars(c.period, bars);
            for (const char* name : {"RSI", "BOLL", "DMI"}) {
                const int pane = std::string(name) == "BOLL" ? 0 : 3;
                FxtEntry* e = u->AddEntry(FXK_INDICATOR, engine->GetIndexNo(CALC_GROUP_INDICATOR, name), -1);
                ASSERT_NE(e, nullptr) << name;
                u->geo.panes[pane].entries[u->geo.panes[pane].entryCount++] = e;
            }
            u->geo.wantedSlots = c.visible ? c.visible : n + 3;
            u->geo.lastVisible = n - 1;
            u->LayoutBars(1, 0);
            u->data.elapsedBars = GetElapsedBarCount(c.period, u->sessions, 1);
            RecalculateWhole(*u);
        };
        std::unique_ptr<CFxtUnit> live, whole;
        prepare(live);
        prepare(whole);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(live->data.elapsedBars, c.period == 0 ? 37 : live->data.elapsedBars);
        int step = 0;
        for (const Tick& t : ticks) {
            SCOPED_TRACE("tick " + std::to_string(step++));
            Quote(t.last, t.volume, static_cast<float>(t.volume) * 1000, 10, t.high, t.low);
            live->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
            ASSERT_EQ(live->data.barCount, n);
            std::copy(live->bars(), live->bars() + n, whole->bars());
            RecalculateWhole(*whole);
            const Recalculated got = Take(*live), want = Take(*whole);
            ASSERT_EQ(got.lines.size(), want.lines.size());
            for (size_t l = 0; l < got.lines.size(); ++l)
                EXPECT_EQ(got.lines[l], want.lines[l]) << "line " << l;
            EXPECT_EQ(got.ranges, want.ranges);
            EXPECT_EQ(got.marks, want.marks);
        }
        // The indicators of the bar before were not calculated whole, DMI was.
        for (const FxtEntry* e = live->data.entryList->next; e; e = e->next) {
            if (e->kind == FXK_INDICATOR)
                EXPECT_EQ(e->newestOnly, std::string(e->name) == "DMI" ? 0 : 1) << e->name;
        }
    }
}

// Ticks that move the running five-minute bar's volume alone leave the
// lines of the indicators of prices as they were and recalculate the volume's;
// a price tick, the next bar and ticks on it follow. After every tick the
// unit holds what a whole recalculation of the same bars gives, to the bit.
TEST_F(Live, TicksOfTheVolumeAloneRecalculateOnlyWhatReadsIt)
{
    struct Tick {
        int minute;
        float last, high, low;
        uint32_t volume;
        bool volumeAlone; // nothing but the volume (and amount) moved since the last tick
    };
    const Tick ticks[] = {{2, 10.5f, 10.6f, 10.4f, 900000, false}, {2, 10.5f, 10.6f, 10.4f, 900100, true},
        {3, 10.5f, 10.6f, 10.4f, 900300, true}, {3, 10.7f, 10.8f, 10.4f, 900400, false},
        {4, 10.7f, 10.8f, 10.4f, 900450, true}, {5, 10.7f, 10.8f, 10.4f, 900500, false},
        {5, 10.8f, 10.9f, 10.4f, 900600, false}, {6, 10.8f, 10.9f, 10.4f, 900700, true},
        {6, 10.8f, 10.9f, 10.4f, 900900, true}};
    UseFourPanes();
    CalcInterface* engine = GetCalcEngine();
    ASSERT_NE(engine, nullptr);
    Clock(14, 2);
    TableState().tradingDate = 20261217;
    const int n = 300;
    const std::vector<KLineBar> bars = LiveBars(n, 0);
    auto prepare = [&](std::unique_ptr<CFxtUnit>& u) {
        u = WithBars(0, bars);
        for (const char* name : {"RSI", "BOLL"}) {
            const int pane = std::string(name) == "BOLL" ? 0 : 3;
            FxtEntry* e = u->AddEntry(FXK_INDICATOR, engine->GetIndexNo(CALC_GROUP_INDICATOR, name), -1);
            ASSERT_NE(e, nullptr) << name;
            u->geo.panes[pane].entries[u->geo.panes[pane].entryCount++] = e;
        }
        u->geo.wantedSlots = 80;
        u->geo.lastVisible = n - 1;
        u->LayoutBars(1, 0);
        u->data.elapsedBars = GetElapsedBarCount(0, u->sessions, 1);
        RecalculateWhole(*u);
    };
    std::unique_ptr<CFxtUnit> live, whole;
    prepare(live);
    prepare(whole);
    if (HasFatalFailure())
        return;
    int step = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(step++));
        Clock(14, t.minute);
        Quote(t.last, t.volume, static_cast<float>(t.volume) * 1000, 10, t.high, t.low);
        live->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
        ASSERT_EQ(live->data.barCount, t.minute < 5 ? n : n + 1);
        std::copy(live->bars(), live->bars() + live->data.barCount, whole->bars());
        whole->data.barCount = live->data.barCount;
        for (FxtEntry* e = whole->data.entryList; e; e = e->next)
            e->barCount = std::max(e->barCount, whole->data.barCount);
        whole->geo.firstVisible = live->geo.firstVisible;
        whole->geo.lastVisible = live->geo.lastVisible;
        whole->geo.visibleCount = live->geo.visibleCount;
        RecalculateWhole(*whole);
        const Recalculated got = Take(*live), want = Take(*whole);
        ASSERT_EQ(got.lines.size(), want.lines.size());
        for (size_t l = 0; l < got.lines.size(); ++l)
            EXPECT_EQ(got.lines[l], want.lines[l]) << "line " << l;
        EXPECT_EQ(got.ranges, want.ranges);
        EXPECT_EQ(got.marks, want.marks);
        if (!t.volumeAlone)
            continue;
        for (const FxtEntry* e = live->data.entryList->next; e; e = e->next)
            if (e->kind == FXK_INDICATOR)
                EXPECT_EQ(e->newestOnly, std::string(e->name) == "VOL" ? 1 : 2) << e->name;
    }
}

// Ticks that take the newest bar's high to a new extreme of the price pane
// and back under it, ticks after a pane's range was dragged or a formula's
// parameter was changed without a recalculation, and a tick of the next
// trading day: after every tick the unit holds what a whole recalculation
// of the same bars (with the parameters of then) gives, to the bit, in the
// five-minute and the day period. The whole recalculations come after all
// the ticks, so that between ticks nothing but the ticks' own work reaches
// the engine.
TEST_F(Live, ExtremesDraggedPanesChangedParametersAndANewDayFollowTheTicks)
{
    enum Before { kNothing, kDragPane, kChangeMa };
    struct Tick {
        float last, high, low;
        uint32_t volume;
        int day;       // of December
        Before before; // what others do to the unit before the tick
    };
    const Tick ticks[] = {{10.5f, 10.6f, 10.4f, 900000, 17, kNothing},
        {30.0f, 30.0f, 10.4f, 900100, 17, kNothing}, // a new high of the price pane
        {10.6f, 10.7f, 10.4f, 900200, 17, kNothing}, // the day's high back under it (day period)
        {10.6f, 10.7f, 10.4f, 900300, 17, kNothing}, {10.6f, 10.7f, 10.4f, 900400, 17, kDragPane},
        {10.6f, 10.7f, 10.4f, 900500, 17, kChangeMa}, {10.6f, 10.7f, 10.4f, 900600, 17, kNothing},
        {10.8f, 10.9f, 10.4f, 900700, 18, kNothing}, {10.9f, 11.0f, 10.4f, 900800, 18, kNothing},
        {10.9f, 11.0f, 10.4f, 900900, 18, kDragPane}};
    UseFourPanes();
    CalcInterface* engine = GetCalcEngine();
    ASSERT_NE(engine, nullptr);
    tag_INDEXINFO* ma = engine->GetIndexInfo(CALC_GROUP_INDICATOR, "MA");
    ASSERT_NE(ma, nullptr);
    for (const int period : {0, 4}) {
        SCOPED_TRACE("period " + std::to_string(period));
        const int slot = CalcPeriodSlot(period);
        const float maWas = ma->params[0].value[slot];
        const int n = 300;
        std::vector<KLineBar> bars = TradingDayBars(n, period);
        auto prepare = [&](std::unique_ptr<CFxtUnit>& u) {
            u = WithBars(period, bars);
            u->geo.wantedSlots = 80;
            u->geo.lastVisible = n - 1;
            u->LayoutBars(1, 0);
            u->data.elapsedBars = GetElapsedBarCount(period, u->sessions, 1);
            RecalculateWhole(*u);
        };
        std::unique_ptr<CFxtUnit> live, whole;
        prepare(live);
        prepare(whole);
        struct After {
            std::vector<KLineBar> bars;
            int first, last, visible;
            float maParam;
            Recalculated got;
        };
        std::vector<After> after;
        for (const Tick& t : ticks) {
            // The price pane (0) and MACD's (2) take nothing from a volume tick.
            if (t.before == kDragPane) {
                live->geo.panes[0].maxValue *= 1.03;
                live->geo.panes[2].minValue -= 0.5;
            }
            if (t.before == kChangeMa)
                ma->params[0].value[slot] = maWas + 2;
            SYSTEMTIME c{};
            c.wYear = 2026;
            c.wMonth = 12;
            c.wDay = static_cast<WORD>(t.day);
            c.wHour = 14;
            c.wMinute = 2;
            SetFixedLocalTime(&c);
            TableState().tradingDate = 20261200 + t.day;
            Quote(t.last, t.volume, static_cast<float>(t.volume) * 1000, 10, t.high, t.low);
            live->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
            ASSERT_EQ(live->data.barCount, period == 4 && t.day == 18 ? n + 1 : n);
            after.push_back({std::vector<KLineBar>(live->bars(), live->bars() + live->data.barCount),
                live->geo.firstVisible, live->geo.lastVisible, live->geo.visibleCount, ma->params[0].value[slot],
                Take(*live)});
        }
        int step = 0;
        for (const After& a : after) {
            SCOPED_TRACE("tick " + std::to_string(step++));
            ma->params[0].value[slot] = a.maParam;
            std::copy(a.bars.begin(), a.bars.end(), whole->bars());
            whole->data.barCount = static_cast<int16_t>(a.bars.size());
            for (FxtEntry* e = whole->data.entryList; e; e = e->next)
                e->barCount = std::max(e->barCount, whole->data.barCount);
            whole->geo.firstVisible = a.first;
            whole->geo.lastVisible = a.last;
            whole->geo.visibleCount = a.visible;
            RecalculateWhole(*whole);
            const Recalculated want = Take(*whole);
            ASSERT_EQ(a.got.lines.size(), want.lines.size());
            for (size_t l = 0; l < want.lines.size(); ++l)
                EXPECT_EQ(a.got.lines[l], want.lines[l]) << "line " << l;
            EXPECT_EQ(a.got.ranges, want.ranges);
            EXPECT_EQ(a.got.marks, want.marks);
        }
        ma->params[0].value[slot] = maWas;
    }
}

// A tick's range of an indicator is the whole range of its lines to the
// bit, the sign of a zero included: MACD over flat closes has lines of +0,
// and with DIF's older values made 1 and one of DEA's -0, the lowest comes
// from DIF's newest +0 (the first line to reach it), not from DEA's -0.
TEST_F(Live, ATicksRangeKeepsTheSignOfAZeroAsTheLinesGiveIt)
{
    UseFourPanes();
    const int n = 300;
    std::vector<KLineBar> bars = TradingDayBars(n, 0);
    for (KLineBar& b : bars) {
        b.open = b.close = 10;
        b.high = 10.1f;
        b.low = 9.9f;
    }
    std::unique_ptr<CFxtUnit> u = WithBars(0, bars);
    u->geo.wantedSlots = 80;
    u->geo.lastVisible = n - 1;
    u->LayoutBars(1, 0);
    u->data.elapsedBars = GetElapsedBarCount(0, u->sessions, 1);
    RecalculateWhole(*u);
    FxtEntry* macd = u->geo.panes[2].entries[0];
    ASSERT_NE(macd, nullptr);
    ASSERT_STREQ(macd->name, "MACD");
    ASSERT_GE(macd->lineCount, 2);
    const int first = u->geo.firstVisible, newest = n - 1;
    for (int i = first; i < newest; ++i)
        macd->lines[0][i] = macd->lines[1][i] = 1.0f;
    macd->lines[1][first] = -0.0f;
    Quote(10, 900000, 900000.0f * 1000, 10, 10.1f, 9.9f);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    ASSERT_EQ(u->data.barCount, n);
    ASSERT_TRUE(macd->rangeFromBase); // the tick's own range, not a whole one
    uint32_t dif;
    std::memcpy(&dif, &macd->lines[0][newest], sizeof dif);
    ASSERT_EQ(dif, 0u); // DIF's newest value is +0
    const double gotMax = macd->maxValue, gotMin = macd->minValue;
    u->CalcEntryRange(macd, first);
    EXPECT_EQ(std::memcmp(&gotMax, &macd->maxValue, sizeof gotMax), 0) << gotMax << " " << macd->maxValue;
    EXPECT_EQ(std::memcmp(&gotMin, &macd->minValue, sizeof gotMin), 0)
        << (std::signbit(gotMin) ? "-" : "+") << gotMin << " against " << (std::signbit(macd->minValue) ? "-" : "+")
        << macd->minValue;
}

// A new quote of the bound security on a chart on screen: the chart shows
// the newest bar's new figures at once (its texts and picture), and while
// the security tables are not current it takes no quote.
TEST_F(Live, ANewQuoteRepaintsTheChartOnScreen)
{
    const auto days = marketgen::TradingDays(20261216, 30);
    std::vector<KLineBar> bars;
    for (size_t i = 0; i < days.size(); ++i)
        bars.push_back(At(days[i], 10 + 0.1f * static_cast<float>(i % 7), 10.2f + 0.1f * static_cast<float>(i % 5)));
    bars.back().date = 20261217;
    TableState().tradingDate = 20261217;
    qortest::ImageUnitHost host(800, 600);
    auto u = WithBars(4, bars);
    u->ownerView = &host;
    RecalculateWhole(*u);
    Quote(10.5f, 300, 3e5f, 10.2f, 10.8f, 10.1f);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    const QImage before = host.image.copy();
    const std::string volumeBefore = u->barTexts.volume;
    EXPECT_EQ(u->geo.barsDirty, 0); // painted with the quote

    Quote(10.7f, 900, 9e5f, 10.2f, 10.8f, 10.1f);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    const bool lots = IsLotTraded(s->market, s) != 0;
    EXPECT_EQ(u->Bar(29).volume, static_cast<uint32_t>(lots ? 900 * s->lotSize : 900));
    EXPECT_EQ(u->geo.barsDirty, 0);
    EXPECT_NE(std::string(u->barTexts.volume), volumeBefore);
    EXPECT_NE(host.image, before);
    EXPECT_TRUE(host.image.save(GalleryFile(QStringLiteral("kline_live_quote.png")), "PNG"));

    // The tables out of date: the quote is not taken.
    TableState().notCurrent = true;
    Quote(10.9f, 1500, 1.5e6f, 10.2f, 10.9f, 10.1f);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    EXPECT_FLOAT_EQ(u->Bar(29).close, 10.7f);
    TableState().notCurrent = false;
}

// What others do to the unit between two ticks of the running bar, each
// through the unit's own call: the tick after leaves what a whole
// recalculation of the same unit leaves (lines, ranges and marks).
TEST_F(Live, ATickAfterADragAParameterAnIndicatorOrAWindowChangeLeavesAWholeRecalculation)
{
    enum Change { kBoundaryDragged, kParameterChanged, kIndicatorPut, kWindowWidened };
    struct Case {
        const char* what;
        Change change;
    };
    const Case cases[] = {{"a pane boundary dragged", kBoundaryDragged},
        {"MA's parameter changed and the formula recalculated", kParameterChanged},
        {"RSI put in the volume's pane", kIndicatorPut},
        {"the window widened, the entries' ranges alone worked out", kWindowWidened}};
    UseFourPanes();
    CalcInterface* engine = GetCalcEngine();
    ASSERT_NE(engine, nullptr);
    tag_INDEXINFO* ma = engine->GetIndexInfo(CALC_GROUP_INDICATOR, "MA");
    ASSERT_NE(ma, nullptr);
    for (const int period : {0, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", period " + std::to_string(period));
            const int slot = CalcPeriodSlot(period);
            const float maWas = ma->params[0].value[slot];
            const int n = 300;
            std::vector<KLineBar> bars = TradingDayBars(n, period);
            std::unique_ptr<CFxtUnit> u = WithBars(period, bars);
            u->geo.wantedSlots = 80;
            u->geo.lastVisible = n - 1;
            u->LayoutBars(1, 0);
            u->data.elapsedBars = GetElapsedBarCount(period, u->sessions, 1);
            RecalculateWhole(*u);
            // Two ticks first: the second finds everything kept.
            for (const uint32_t volume : {900000u, 900100u}) {
                Quote(10.6f, volume, static_cast<float>(volume) * 1000, 10, 10.7f, 10.4f);
                u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
            }
            switch (c.change) {
            case kBoundaryDragged:
                u->input.splitPane = 0;
                u->input.splitLineY = u->rect.top + (u->geo.panes[0].paneRect.bottom - u->rect.top) / 2;
                u->MovePaneBoundary();
                ASSERT_EQ(u->geo.panesDirty, 1);
                u->LayoutPanes(); // as the next paint starts
                break;
            case kParameterChanged: {
                FxtEntry* e = u->geo.panes[0].entries[1];
                ASSERT_NE(e, nullptr);
                ASSERT_EQ(e->formulaNo, ma->number);
                ma->params[0].value[slot] = maWas + 2;
                u->RecalcEntry(e);
                break;
            }
            case kIndicatorPut:
                u->SetPaneIndicator(1, engine->GetIndexNo(CALC_GROUP_INDICATOR, "RSI"), FXK_INDICATOR, 1);
                break;
            case kWindowWidened:
                u->geo.wantedSlots = 120;
                u->LayoutBars(0, 1);
                break;
            }
            Quote(10.6f, 900200, 900200.0f * 1000, 10, 10.7f, 10.4f);
            u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
            ASSERT_EQ(u->data.barCount, n);
            const Recalculated got = Take(*u);
            RecalculateWhole(*u);
            const Recalculated want = Take(*u);
            ma->params[0].value[slot] = maWas;
            ASSERT_EQ(got.lines.size(), want.lines.size());
            for (size_t l = 0; l < want.lines.size(); ++l)
                EXPECT_EQ(got.lines[l], want.lines[l]) << "line " << l;
            EXPECT_EQ(got.ranges, want.ranges);
            EXPECT_EQ(got.marks, want.marks);
        }
    }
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
        u->geo.paneSplits[3] = 0.5f;
        u->geo.paneSplits[4] = 0.7f;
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
    EXPECT_FLOAT_EQ(u->geo.paneSplits[1], 0.6f);
    EXPECT_FLOAT_EQ(u->geo.paneSplits[3], 0.5f);
    EXPECT_FLOAT_EQ(u->geo.paneSplits[4], 0.7f);
    u->LayoutPanes();
    EXPECT_EQ(u->geo.panes[0].paneRect.bottom, static_cast<int>((600 - 16) * 0.5f));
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
        ASSERT_FLOAT_EQ(a->geo.paneSplits[i], defaults[i]) << i;
    // A NaN row takes its default, the others stay.
    Python({"write", File(), "nan"});
    LoadLayoutFiles();
    auto b = Make();
    EXPECT_FLOAT_EQ(b->geo.paneSplits[1], 0.6f);
    for (int k = 3; k < 6; ++k)
        EXPECT_FLOAT_EQ(b->geo.paneSplits[k], defaults[k]) << k;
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
