// The K-line unit's two hot paths. The live newest bar on 560 five-minute
// bars with MA, VOL, MACD and KDJ (the volume changes every tick; in
// BM_UpdateLiveBarAndPrice the price too, within the bar's high and low)
// beside a plain loop that works out only the newest bar's values of the
// same indicators from the bar before's (and, as a further figure, beside
// converting all the bars and calculating the same formulas over them); and
// laying out 2,000 visible bars in four panes with six indicators beside
// each pane's min/max over the same arrays, four values at a time, in the
// same run.
// check: BM_UpdateLiveBar BM_PlainNewestBarValues <= 2
// check: BM_UpdateLiveBarAndPrice BM_PlainNewestBarValues <= 2
// check: BM_LayoutBars BM_PlainMinMax <= 3

#include "bench/BenchSupport.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include "tests/support/market_gen/MarketGen.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/ui/MessageBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <emmintrin.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct KLineBenchFixture {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CFxtUnit> live;   // 560 five-minute bars
    std::unique_ptr<CFxtUnit> layout; // 2,000 day bars
    StockRecord* stock = nullptr;
    uint32_t volume = 1000;
};

std::unique_ptr<CFxtUnit> MakeUnit(int16_t number, int period, int bars)
{
    UnitCreateInfo info;
    info.type = UT_FXT;
    info.style = US_FXT_BIG;
    auto u = std::make_unique<CFxtUnit>(&info);
    u->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(1600 | 900 << 16));
    u->ProcessMsg(UM_BIND, static_cast<uint16_t>(number), 0);
    u->SetPeriod(period);
    u->ResizeAllBuffers(bars + kFxtSpareBars);
    KLineBar* b = u->bars();
    double price = 10;
    for (int i = 0; i < bars; ++i) {
        KLineBar k{};
        k.date = period == 0 ? static_cast<int32_t>(1216u | static_cast<uint32_t>(575 + 5 * (i % 48)) << 16)
                             : 19000101 + i;
        k.open = static_cast<float>(price);
        price *= 1 + 0.01 * std::sin(i * 0.37);
        k.close = static_cast<float>(price);
        k.high = std::max(k.open, k.close) + 0.05f;
        k.low = std::min(k.open, k.close) - 0.05f;
        k.volume = 1000u + static_cast<uint32_t>(i % 97) * 10u;
        k.amount = static_cast<float>(k.volume) * k.close;
        b[i] = k;
    }
    u->data.barCount = static_cast<int16_t>(bars);
    u->geo.lastVisible = bars - 1;
    u->data.barsLoaded = 1;
    u->data.calcData.assign(static_cast<size_t>(bars + kFxtSpareBars), CalcBarRecord{});
    ConvertDataForPlugin(u->stock->code, u->market, period, b, u->data.calcData.data(), u->data.barCount, 0);
    u->CalcAllEntries();
    u->LayoutPanes();
    return u;
}

KLineBenchFixture& Setup()
{
    static KLineBenchFixture* f = [] {
        auto* x = new KLineBenchFixture;
        x->folder = benchsupport::MakeTempFolder();
        const std::string win = benchsupport::ProgramPath(x->folder);
        const marketgen::Market m = benchsupport::WriteMarket(win, 50, 50);
        AppGlobals().userFolder = win;
        AppGlobals().programFolder = win;
        x->store = std::make_unique<CStockDataStore>();
        x->store->SetUserFolder(win);
        x->store->LoadStockTables(1);
        TableState().notCurrent = false;
        InitCalcEngine();
        int16_t number = 5;
        while (number < x->store->Count(0) && IsIndexStock(x->store->GetStock(number)))
            ++number;
        x->stock = x->store->GetStock(number);

        // Fourteen o'clock: the newest five-minute bar is the one running.
        SYSTEMTIME t{};
        t.wYear = 2026;
        t.wMonth = 12;
        t.wDay = 16;
        t.wHour = 14;
        t.wMinute = 2;
        SetFixedLocalTime(&t);
        UserSettings().NetCondition = 3;
        UserSettings().ZBWINNUM = 4;
        UserSettings().FirstChartZb = "MA";
        UserSettings().FavUseZb[0] = "VOL";
        UserSettings().FavUseZb[1] = "MACD";
        UserSettings().FavUseZb[2] = "KDJ";
        x->live = MakeUnit(number, 0, 560);
        x->live->data.elapsedBars = GetElapsedBarCount(0, x->live->sessions, 1);
        x->live->geo.wantedSlots = 563;
        x->live->LayoutBars(1, 0);

        x->layout = MakeUnit(number, 4, 2000);
        CFxtUnit& u = *x->layout;
        CalcInterface* engine = GetCalcEngine();
        for (const char* name : {"RSI", "DMI"}) {
            const int pane = std::string(name) == "RSI" ? 2 : 3;
            FxtEntry* e = u.AddEntry(FXK_INDICATOR, engine->GetIndexNo(CALC_GROUP_INDICATOR, name), -1);
            u.geo.panes[pane].entries[u.geo.panes[pane].entryCount++] = e;
        }
        u.CalcAllEntries();
        u.geo.wantedSlots = 2003;
        return x;
    }();
    return *f;
}

// One tick after another on the running bar; with `priceMoves` the last
// price walks over sixteen steps inside the bar's high and low (so the bar's
// range stays), moving every indicator that reads the close.
void RunLiveTicks(benchmark::State& state, bool priceMoves)
{
    KLineBenchFixture& f = Setup();
    QuoteSnapshot q{};
    q.prevClose = 10;
    q.open = 10;
    q.high = 11;
    q.low = 9;
    q.last = 10.5f;
    q.amount = 1e9f;
    // The volume stays well below where the bar's volume (in shares) is
    // clamped: a tick that moves nothing recalculates nothing.
    bool moved = true;
    for (auto _ : state) {
        q.volume = 1000000 + ++f.volume % 1000000;
        if (priceMoves)
            q.last = 10.5f + 0.01f * static_cast<float>(f.volume % 16);
        f.store->SetQuote(f.stock->market, f.stock->position, q);
        const uint32_t before = f.live->Bar(f.live->data.barCount - 1).volume;
        f.live->UpdateLiveBar();
        moved &= f.live->Bar(f.live->data.barCount - 1).volume != before;
        benchmark::DoNotOptimize(f.live->Bar(f.live->data.barCount - 1).volume);
    }
    if (!moved)
        state.SkipWithError("a tick left the newest bar's volume as it was");
}

void BM_UpdateLiveBar(benchmark::State& state) { RunLiveTicks(state, false); }
BENCHMARK(BM_UpdateLiveBar)->Unit(benchmark::kMicrosecond);

void BM_UpdateLiveBarAndPrice(benchmark::State& state) { RunLiveTicks(state, true); }
BENCHMARK(BM_UpdateLiveBarAndPrice)->Unit(benchmark::kMicrosecond);

void BM_ConvertAndCalc(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    CFxtUnit& u = *f.live;
    for (auto _ : state) {
        ConvertDataForPlugin(u.stock->code, u.market, u.period, u.bars(), u.data.calcData.data(), u.data.barCount, 0);
        u.CalcAllEntries();
        benchmark::DoNotOptimize(u.data.calcData[0]);
    }
}
BENCHMARK(BM_ConvertAndCalc)->Unit(benchmark::kMicrosecond);

// The newest bar's MA (5, 10, 20, 60 closes), VOL and its two averages (5,
// 10), MACD (12, 26, 9) and KDJ (9, 3, 3) from the closes, volumes, highs
// and lows of the bars before it and the smoothed values the bar before
// ended with: the least any recalculation of one bar must do.
struct NewestBarState {
    double shortEma = 0, longEma = 0, dea = 0, k = 50, d = 50;
};

NewestBarState StateBefore(const CalcBarRecord* b, int n)
{
    NewestBarState s;
    s.shortEma = s.longEma = b[0].close;
    for (int i = 1; i < n; ++i) {
        s.shortEma = (2 * b[i].close + 11 * s.shortEma) / 13;
        s.longEma = (2 * b[i].close + 25 * s.longEma) / 27;
        s.dea = (2 * (s.shortEma - s.longEma) + 8 * s.dea) / 10;
        if (i >= 8) {
            double hi = b[i].high, lo = b[i].low;
            for (int j = i - 8; j < i; ++j) {
                hi = std::max<double>(hi, b[j].high);
                lo = std::min<double>(lo, b[j].low);
            }
            const double rsv = hi == lo ? 50 : (b[i].close - lo) / (hi - lo) * 100;
            s.k = (rsv + 2 * s.k) / 3;
            s.d = (s.k + 2 * s.d) / 3;
        }
    }
    return s;
}

void BM_PlainNewestBarValues(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    const CFxtUnit& u = *f.live;
    // The records from the start of a page: the packed records' loads that
    // cross a cache line or a page would otherwise take a sixth more or less
    // by where the heap puts them.
    const int n = u.data.barCount;
    std::vector<unsigned char> room(sizeof(CalcBarRecord) * size_t(n) + 4096);
    auto* b = reinterpret_cast<CalcBarRecord*>(room.data() + (-reinterpret_cast<uintptr_t>(room.data()) & 4095));
    std::copy(u.data.calcData.begin(), u.data.calcData.begin() + n, b);
    const NewestBarState before = StateBefore(b, n - 1);
    float out[13];
    for (auto _ : state) {
        CalcBarRecord& last = b[static_cast<size_t>(n - 1)];
        last.volume = static_cast<int32_t>(1000000 + ++f.volume % 1000000);
        benchmark::DoNotOptimize(last.volume);
        int k = 0;
        for (int span : {5, 10, 20, 60}) {
            double sum = 0;
            for (int i = n - span; i < n; ++i)
                sum += b[static_cast<size_t>(i)].close;
            out[k++] = static_cast<float>(sum / span);
        }
        out[k++] = static_cast<float>(last.volume);
        for (int span : {5, 10}) {
            double sum = 0;
            for (int i = n - span; i < n; ++i)
                sum += b[static_cast<size_t>(i)].volume;
            out[k++] = static_cast<float>(sum / span);
        }
        const double shortEma = (2 * last.close + 11 * before.shortEma) / 13;
        const double longEma = (2 * last.close + 25 * before.longEma) / 27;
        const double dif = shortEma - longEma, dea = (2 * dif + 8 * before.dea) / 10;
        out[k++] = static_cast<float>(dif);
        out[k++] = static_cast<float>(dea);
        out[k++] = static_cast<float>((dif - dea) * 2);
        double hi = last.high, lo = last.low;
        for (int i = n - 9; i < n - 1; ++i) {
            hi = std::max<double>(hi, b[static_cast<size_t>(i)].high);
            lo = std::min<double>(lo, b[static_cast<size_t>(i)].low);
        }
        const double rsv = hi == lo ? 50 : (last.close - lo) / (hi - lo) * 100;
        const double kv = (rsv + 2 * before.k) / 3, dv = (kv + 2 * before.d) / 3;
        out[k++] = static_cast<float>(kv);
        out[k++] = static_cast<float>(dv);
        out[k++] = static_cast<float>(3 * kv - 2 * dv);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainNewestBarValues)->Unit(benchmark::kMicrosecond);

void BM_LayoutBars(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    for (auto _ : state) {
        f.layout->LayoutBars(1, 0);
        benchmark::DoNotOptimize(f.layout->geo.panes[0].maxValue);
    }
}
BENCHMARK(BM_LayoutBars)->Unit(benchmark::kMicrosecond);

// The least work of the layout's ranges: each pane's highest and lowest
// value over the visible bars of its entries (the highs and lows of bar
// entries, every line of indicators, the invalid value left out), four
// floats at a time with no branch per value.
void BM_PlainMinMax(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    const CFxtUnit& u = *f.layout;
    const int first = u.data.barCount - 2000;
    const __m128i invalid = _mm_set1_epi32(static_cast<int>(CALC_INVALID_BITS));
    const __m128 inf = _mm_set1_ps(HUGE_VALF), negInf = _mm_set1_ps(-HUGE_VALF);
    auto scan = [&](const float* v, int stride, int count, __m128& hi, __m128& lo) {
        if (stride == 1) {
            int i = 0;
            for (; i + 4 <= count; i += 4) {
                const __m128 x = _mm_loadu_ps(v + i);
                const __m128 bad = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(x), invalid));
                hi = _mm_max_ps(hi, _mm_or_ps(_mm_and_ps(bad, negInf), _mm_andnot_ps(bad, x)));
                lo = _mm_min_ps(lo, _mm_or_ps(_mm_and_ps(bad, inf), _mm_andnot_ps(bad, x)));
            }
            for (; i < count; ++i)
                if (!IsInvalidValue(v[i])) {
                    hi = _mm_max_ss(hi, _mm_set_ss(v[i]));
                    lo = _mm_min_ss(lo, _mm_set_ss(v[i]));
                }
            return;
        }
        for (int i = 0; i < count; ++i) {
            hi = _mm_max_ss(hi, _mm_set_ss(v[size_t(i) * size_t(stride)]));
            lo = _mm_min_ss(lo, _mm_set_ss(v[size_t(i) * size_t(stride) + 1]));
        }
    };
    float out[2 * kFxtMaxPanes];
    for (auto _ : state) {
        for (int p = 0; p < u.geo.paneCount; ++p) {
            __m128 hi = negInf, lo = inf;
            const FxtPane& pane = u.geo.panes[p];
            for (int k = 0; k < pane.entryCount; ++k) {
                const FxtEntry* e = pane.entries[k];
                if (e->HoldsBars())
                    scan(&e->bars[first].high, sizeof(KLineBar) / sizeof(float), 2000, hi, lo);
                else if (e->kind == FXK_INDICATOR)
                    for (int l = 0; l < e->lineCount; ++l)
                        scan(e->lines[l] + first, 1, 2000, hi, lo);
            }
            hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
            hi = _mm_max_ss(hi, _mm_shuffle_ps(hi, hi, 1));
            lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
            lo = _mm_min_ss(lo, _mm_shuffle_ps(lo, lo, 1));
            out[2 * p] = _mm_cvtss_f32(hi);
            out[2 * p + 1] = _mm_cvtss_f32(lo);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainMinMax)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        KLineBenchFixture& f = Setup();
        f.live.reset();
        f.layout.reset();
        DeleteCalcEngine();
        SetFixedLocalTime(nullptr);
        f.store.reset();
        std::error_code ec;
        std::filesystem::remove_all(f.folder, ec);
    });
}
