// A full paint of a minute chart with nine past days and three overlays,
// against one polyline of the same line points and one batch of the same
// volume bars drawn straight on a painter over the same image.
// check: BM_ZstPaint BM_ZstRawLines <= 4

#include "bench/BenchSupport.h"
#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/view/GdiResourceSet.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Both benchmarks draw the same generated data, one through the chart's PaintTo and one as bare
// lines on a QPainter. MakeChart fills a chart by hand with today, the past days and the overlays,
// then sets its reference price and scale. The raw benchmark uses such a chart only to turn
// minutes, prices and volumes into pixels, and does so before its timed loop.
constexpr int kWidth = 1600, kHeight = 600;

StockRecord MakeRecord(const char* code, const char* name, float close)
{
    StockRecord r{};
    // Copies exactly six bytes, so the code passed in must have at least six characters.
    std::memcpy(r.code, code, 6);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.storedClose = close;
    r.lotSize = 100;
    return r;
}

// The charts keep pointers to these records, so they are globals that outlive any chart.
StockRecord g_own = MakeRecord("000001", "BENCH", 10);
StockRecord g_overlays[3] = {MakeRecord("000002", "A", 20), MakeRecord("000004", "B", 5),
                             MakeRecord("000005", "C", 40)};

// Writes 240 points, for which p must have room. The seed shifts the waves, so days and overlays
// differ from one another.
void FillDay(MinutePoint* p, float close, int seed)
{
    for (int i = 0; i < 240; ++i) {
        // Two halves with a gap between them: point 119 is minute 690, point 120 is minute 781,
        // and the last is minute 900.
        p[i].minute = static_cast<uint16_t>(i < 120 ? 571 + i : 781 + i - 120);
        p[i].price = close * static_cast<float>(1 + 0.03 * std::sin((i + seed) / 17.0));
        p[i].average = close * static_cast<float>(1 + 0.01 * std::sin((i + seed) / 40.0));
        p[i].volume = 1000 + (i * 37 + seed * 11) % 5000;
    }
}

std::unique_ptr<CZstUnit> MakeChart()
{
    UnitCreateInfo info;
    info.style = 0;
    auto u = std::make_unique<CZstUnit>(&info);
    u->ProcessMsg(5, 0, static_cast<uint32_t>(kWidth | kHeight << 16));
    u->stock = &g_own;
    u->stockNo = 0;
    u->quote.prevClose = 10;
    // High and low enclose today's generated prices, which stay within 3 percent of 10, from 9.7
    // to 10.3.
    u->quote.high = 10.4f;
    u->quote.low = 9.6f;
    FillDay(u->points, 10, 0);
    u->loadedCount = u->displayedCount = u->totalMinutes = 240;
    u->multiDay = 1;
    u->pastDays = 9;
    for (int d = 0; d < 9; ++d) {
        FillDay(u->dayPoints[d], 10, 30 * (d + 1));
        u->dayHead[d] = 10;
        u->dayDate[d] = 20261201 + d;
    }
    u->overlayCount = 3;
    for (int k = 0; k < 3; ++k) {
        u->overlays[k] = &g_overlays[k];
        u->overlayQuotes[k].prevClose = g_overlays[k].storedClose;
        u->overlayQuotes[k].last = g_overlays[k].storedClose;
        FillDay(u->overlayPoints[k], g_overlays[k].storedClose, 7 * (k + 1));
    }
    u->UpdateReferencePrice();
    u->CalcScale();
    return u;
}

void BM_ZstPaint(benchmark::State& state)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    auto chart = MakeChart();
    for (auto _ : state) {
        CDC dc(&img);
        chart->PaintTo(&dc);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ZstPaint);

void BM_ZstRawLines(benchmark::State& state)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    auto chart = MakeChart();
    // This chart is never painted here, so its layout is computed before any coordinates are asked
    // for.
    chart->ComputeLayout();
    // The same points: price and average of ten days, the overlays over today.
    QPolygon line;
    std::vector<QLine> bars;
    auto add = [&](const MinutePoint* p, int day, double scale, bool average) {
        for (int i = 0; i < 240; ++i)
            line << QPoint(chart->MinuteToX(p[i].minute, day),
                           chart->PriceToY((average ? p[i].average : p[i].price) * scale));
    };
    // Day -1 stands for today, and 0 to 8 are the past days.
    for (int d = -1; d < 9; ++d) {
        const MinutePoint* p = d < 0 ? chart->points : chart->dayPoints[d];
        add(p, d, 1.0, false);
        add(p, d, 1.0, true);
        for (int i = 0; i < 240; ++i) {
            const int x = chart->MinuteToX(p[i].minute, d);
            bars.emplace_back(x, chart->geo.volumeBottom, x, chart->VolumeToY(p[i].volume, 1));
        }
    }
    // Brings each overlay to the chart's own price level: with a reference of 10 and a previous
    // close of 20, the scale is 0.5 and a price of 20.6 is drawn at 10.3.
    for (int k = 0; k < 3; ++k)
        add(chart->overlayPoints[k], -1, chart->reference / chart->overlayQuotes[k].prevClose, false);
    const QPen pen(Qt::yellow, 1);
    for (auto _ : state) {
        QPainter p(&img);
        // Clears the image in every round, so that each one draws a whole picture.
        p.fillRect(img.rect(), Qt::black);
        p.setPen(pen);
        p.drawPolyline(line);
        p.drawLines(bars.data(), static_cast<int>(bars.size()));
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ZstRawLines);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QGuiApplication>(argc, argv);
}
