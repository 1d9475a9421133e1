// The minute chart's input and interval statistics:
// - the statistics model accumulating 11 days of 5,000 ticks each, with
//   every trade a big one (BigVol 10), in chunks of 180 from the newest,
//   against one stable sort of the same 55,000 trades by date and time;
// - a cross-hair move over a 1400 x 900 chart (erase, draw, the axis strips
//   and the information column) against the unit's full paint (the chart
//   into its bitmap and the copy to the view).
// check: BM_ZstStatAccumulate BM_ZstBigTradeSort <= 3
// check: BM_ZstCrossHairMove BM_ZstFullPaint <= 0.25

#include "tests/support/ImageUnitHost.h"
#include "bench/BenchSupport.h"
#include "bench/KLineBenchSupport.h"
#include "terminal/charts/minute/ZstStat.h"
#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Bench builds the charts and ticks on first use, and the four benchmarks share them. The two
// statistics benchmarks work on the same ticks: one feeds them in chunks to a ZstStatModel, the
// other sorts them as a flat list. The two drawing benchmarks use one chart, filled by hand with
// minute points and drawn into the host's image. Because they share it, each sets cursorShown
// itself before its loop.
constexpr int kZbW = 1400, kZbH = 900, kZbDays = 11, kZbTicks = 5000;

class ZstSurfaceHost : public qortest::ImageUnitHost {
public:
    ZstSurfaceHost() : ImageUnitHost(kZbW, kZbH) {}
};

struct ZstBench {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    ZstSurfaceHost host;
    std::unique_ptr<CZstUnit> chart;
    std::unique_ptr<CZstUnit> owner; // the day dates of a ten-day chart
    std::vector<std::vector<TickRecord>> days;
};

ZstBench& Bench()
{
    static ZstBench* b = [] {
        auto* x = new ZstBench;
        x->folder = benchsupport::SetUpKLineMarket(x->store);
        // Steps past index stocks, so that the chart is bound to an ordinary security.
        int16_t number = 5;
        while (number < x->store->Count(0) && IsIndexStock(x->store->GetStock(number)))
            ++number;
        UnitCreateInfo info;
        info.ownerView = &x->host;
        x->chart = std::make_unique<CZstUnit>(&info);
        CZstUnit& u = *x->chart;
        // Width goes in the low 16 bits and height in the high ones: 900 << 16 | 1400 is 58983800.
        // Both must stay below 65536.
        u.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(kZbW | kZbH << 16));
        u.ProcessMsg(UM_BIND, static_cast<uint16_t>(number), 0);
        const int n = std::min(GetTotalTradeMinutes(u.sessions), kZstPoints);
        u.quote.prevClose = 10.0f;
        u.quote.last = 10.0f;
        u.reference = 10.0;
        for (int i = 0; i < n; ++i) {
            MinutePoint& p = u.points[i];
            p.minute = static_cast<int16_t>(BarIndexToMinute(i, 1, u.sessions));
            // Prices swing between 9.7 and 10.3 around the previous close of 10, the averages
            // between 9.9 and 10.1.
            p.price = static_cast<float>(10 + 0.3 * std::sin(i * 0.05));
            p.average = static_cast<float>(10 + 0.1 * std::sin(i * 0.02));
            p.volume = 1000 + (i * 37) % 900;
        }
        u.loadedCount = u.displayedCount = n;
        u.dataLoaded = 1;
        u.CalcScale();
        // Puts the chart on the host's image once, because the cross-hair benchmark sends only
        // mouse moves.
        u.PaintTo(&x->host.dc);

        UnitCreateInfo plain;
        x->owner = std::make_unique<CZstUnit>(&plain);
        x->owner->multiDay = 1;
        x->owner->pastDays = kZbDays - 1;
        for (int d = 0; d < kZbDays - 1; ++d)
            x->owner->dayDate[d] = 20261201 + d;
        x->days.resize(kZbDays);
        for (int d = 0; d < kZbDays; ++d)
            for (int i = 0; i < kZbTicks; ++i) {
                TickRecord t{};
                // Spreads the ticks evenly over 240 minutes in rising order: tick 0 falls in
                // minute 570 and tick 4999 in 809.
                t.time = static_cast<uint16_t>(570 + i * 240 / kZbTicks);
                t.price = 10000 + (i * 7) % 300;
                // Volumes run from 100 to 2099. The accumulating benchmark needs even the smallest
                // to count as big.
                t.volume = 100 + (i * 13) % 2000;
                t.flag = static_cast<uint16_t>(i % 3);
                x->days[static_cast<size_t>(d)].push_back(t);
            }
        return x;
    }();
    return *b;
}

void BM_ZstStatAccumulate(benchmark::State& state)
{
    ZstBench& b = Bench();
    UserSettings().BigVol = 10;
    for (auto _ : state) {
        // A new model for each round, so that the count of big trades starts afresh.
        ZstStatModel m(b.owner.get());
        ZstStatSpan span;
        span.baseDate = 20261216;
        span.endDay = 0;
        // Minutes 0 to 1000 enclose the ticks' 570 to 809, and days count backwards from 0, the
        // newest, so the span takes in all the ticks.
        span.endMinute = 1000;
        span.startDay = kZbDays - 1;
        span.startMinute = 0;
        m.SetSpan(span);
        for (int d = 0; d < kZbDays; ++d) {
            const auto& ticks = b.days[static_cast<size_t>(d)];
            for (int held = kZbTicks; held > 0; held -= kZstStatChunk) {
                // With chunks of 180, the first covers ticks 4820 to 4999. After 27 chunks 140
                // ticks are left, and the lower bound of 0 makes the last chunk that short.
                const int lo = std::max(0, held - kZstStatChunk);
                m.TakeChunk(d, ticks.data() + lo, held - lo);
            }
        }
        const size_t big = m.BigTradeCount();
        benchmark::DoNotOptimize(big);
        // Guards the comparison: the sort handles 55,000 trades, so the model must have kept as
        // many.
        if (big != static_cast<size_t>(kZbDays * kZbTicks))
            state.SkipWithError("not every trade is big");
    }
}
BENCHMARK(BM_ZstStatAccumulate)->Unit(benchmark::kMillisecond);

void BM_ZstBigTradeSort(benchmark::State& state)
{
    ZstBench& b = Bench();
    std::vector<ZstBigTrade> trades;
    for (int d = 0; d < kZbDays; ++d)
        for (const TickRecord& t : b.days[static_cast<size_t>(d)])
            trades.push_back(ZstBigTrade{t, 20261216 - d});
    for (auto _ : state) {
        std::vector<ZstBigTrade> copy = trades;
        // Newest first, while the ticks of a day are stored oldest first, so the sort has real
        // work. Trades of the same minute keep their order.
        std::stable_sort(copy.begin(), copy.end(), [](const ZstBigTrade& x, const ZstBigTrade& y) {
            return x.date != y.date ? x.date > y.date : x.tick.time > y.tick.time;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ZstBigTradeSort)->Unit(benchmark::kMillisecond);

void BM_ZstCrossHairMove(benchmark::State& state)
{
    CZstUnit& u = *Bench().chart;
    u.cursorShown = 1;
    const int y = (u.geo.top + u.geo.priceBottom) / 2;
    int step = 0;
    // An untimed move, so that the first timed one already has a cross-hair to erase.
    u.ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>(100 | y << 16));
    for (auto _ : state) {
        // Moves 7 pixels at a time and wraps round, staying between left + 5 and right - 6.
        const int x = u.geo.left + 5 + (step++ * 7) % (u.geo.right - u.geo.left - 10);
        u.ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>(x | (y + step % 5) << 16));
        benchmark::DoNotOptimize(Bench().host.image.constBits());
    }
}
BENCHMARK(BM_ZstCrossHairMove)->Unit(benchmark::kMicrosecond);

void BM_ZstFullPaint(benchmark::State& state)
{
    // The unit's paint: the whole chart into its bitmap, copied to the view.
    CZstUnit& u = *Bench().chart;
    u.cursorShown = 0;
    for (auto _ : state) {
        u.Paint();
        benchmark::DoNotOptimize(Bench().host.image.constBits());
    }
}
BENCHMARK(BM_ZstFullPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
