// The self-drawn lines of one K-line chart painted over its image: the ten
// lines of the chart (two trend lines, a parallel channel, a Gann fan, a
// regression band, a box, two arcs, a text and a horizontal golden level)
// with the rest of a full table of 5,999 lines belonging to other
// securities of the same period, against the ten lines alone in the table.
// check: BM_DrawnLinesFullTable BM_DrawnLinesAlone <= 1.5

#include "bench/BenchSupport.h"
#include "bench/KLineBenchSupport.h"
#include "terminal/charts/kline/DrawnLineRecord.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/userfiles/SmallUserFiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the painting of drawn lines over one K-line chart with a small and with a full line table.
// Bench builds the unit and its ten records on first use, and both benchmarks share them.
// PaintLines has Fill rewrite the global table, paints the whole unit once untimed, then times
// PaintDrawnLines alone. The table outlives a run, so Fill must come before each timed loop.
constexpr int kW = 1400, kH = 900, kBars = 600;

struct LinesBench {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CFxtUnit> unit;
    std::vector<DrawnLineRecord> ten;
};

// a, b and c are bar indexes in the unit, so they must lie below its bar count. A c of -1 leaves
// the third point at zero; the parallel channel is the one line here that passes it.
DrawnLineRecord LineOf(const CFxtUnit& u, int tool, int a, int b, int c = -1)
{
    DrawnLineRecord r;
    // The copies of 6 and 4 bytes below bring no terminator, and some tools leave fields unset, so
    // both rely on these zeros.
    std::memset(&r, 0, sizeof r);
    r.market = u.stock->market;
    std::memcpy(r.code, u.stock->code, 6);
    std::memcpy(r.chartName, "STANDK", 6);
    r.period = 4;
    r.tool = tool;
    r.date0 = u.Bar(a).date;
    r.price0 = u.Bar(a).close;
    // A text hangs on its first point alone: b is ignored and the second point stays zero.
    if (tool == kToolText) {
        std::memcpy(r.text, "note", 4);
        r.fontSize = 8;
        return r;
    }
    r.a.date1 = u.Bar(b).date;
    r.a.price1 = u.Bar(b).high + 0.5f;
    r.slope = (r.a.price1 - r.price0) / static_cast<float>(b - a);
    if (c >= 0) {
        r.a.date2 = u.Bar(c).date;
        r.a.price2 = u.Bar(c).low;
    }
    return r;
}

LinesBench& Bench()
{
    static LinesBench* b = [] {
        auto* x = new LinesBench;
        x->folder = benchsupport::SetUpKLineMarket(x->store);
        x->unit = benchsupport::MakeWaveKLineUnit(*x->store, kW, kH, kBars);
        CFxtUnit& u = *x->unit;
        u.geo.wantedSlots = 133;
        u.geo.lastVisible = u.data.barCount - 1;
        u.geo.panesDirty = 1;
        QImage image(kW, kH, QImage::Format_RGB32);
        CDC dc(&image);
        u.PaintUnit(&dc);
        // With n at 599 the lines start at bar 479 (n - 120) at the earliest, inside the 133 slots
        // asked for above.
        const int n = u.geo.lastVisible;
        x->ten = {LineOf(u, kToolSegment, n - 120, n - 90),    LineOf(u, kToolSegment, n - 80, n - 40),
                  LineOf(u, kToolParallel, n - 100, n - 60, n - 70), LineOf(u, kToolGann, n - 110, n - 95),
                  LineOf(u, kToolRegressBand, n - 60, n - 20),     LineOf(u, kToolRect, n - 30, n - 10),
                  LineOf(u, kToolArc, n - 70, n - 50),             LineOf(u, kToolArc, n - 40, n - 25),
                  LineOf(u, kToolText, n - 15, n - 15),            LineOf(u, kToolGoldenPrice, n - 5, n - 5)};
        return x;
    }();
    return *b;
}

void Fill(int others)
{
    LinesBench& b = Bench();
    // Drops what an earlier run left, which may be far more lines than this one adds.
    DrawnLines() = DrawnLineTable{};
    int i = 0;
    for (const DrawnLineRecord& r : b.ten)
        std::memcpy(&DrawnLineAt(i++), &r, sizeof r);
    for (int k = 0; k < others; ++k) {
        DrawnLineRecord r = b.ten[static_cast<size_t>(k % 10)];
        std::snprintf(r.code, sizeof r.code, "%06d", 100000 + k % 4000);
        r.market = static_cast<uint8_t>(k % 2);
        std::memcpy(&DrawnLineAt(i++), &r, sizeof r);
    }
    DrawnLines().count = i;
}

void PaintLines(benchmark::State& state, int others)
{
    Fill(others);
    CFxtUnit& u = *Bench().unit;
    QImage image(kW, kH, QImage::Format_RGB32);
    CDC dc(&image);
    u.PaintUnit(&dc);
    // The image isn't cleared between rounds: each one draws the same lines over the last.
    for (auto _ : state) {
        u.PaintDrawnLines(&dc);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_DrawnLinesAlone(benchmark::State& state) { PaintLines(state, 0); }
void BM_DrawnLinesFullTable(benchmark::State& state) { PaintLines(state, kDrawnLinesInUse - 10); }
BENCHMARK(BM_DrawnLinesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnLinesFullTable)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
