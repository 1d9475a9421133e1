// Painting candle bars through the resource set's painters, against raw
// QPainter calls for the same shapes on the same image.
// check: BM_PainterCandles BM_RawQPainterCandles <= 1.5

#include "bench/BenchSupport.h"
#include "terminal/view/GdiResourceSet.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>
#include <vector>

namespace {

// Times two ways of drawing the same 2,000 generated candles, a wick line and a filled body each,
// into a 1920 x 1080 image. Both benchmarks read one shared list, built on first use and constant
// afterwards, and leave their setup outside the timed loop. Prices serve directly as y
// coordinates, with no scaling or flipping.
struct Candle {
    int left, right, open, close, high, low;
    bool rising;
};

const std::vector<Candle>& Candles()
{
    static const std::vector<Candle> candles = [] {
        std::vector<Candle> c;
        unsigned seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat quickly, so the result comes from bit 16 up;
            // it lies in 0 to n - 1.
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        int price = 540;
        for (int i = 0; i < 2000; ++i) {
            // Bars of one pixel step: 2,000 across 1,920 pixels wrap, as a dense chart does.
            const int x = (i * 5) % 1900;
            const int open = price;
            // Moves by -20 to 20. The clamp, with shadows of at most 14, keeps y within 26 to
            // 1054, inside the image.
            const int close = std::clamp(price + next(41) - 20, 40, 1040);
            const int high = std::max(open, close) + next(15);
            const int low = std::min(open, close) - next(15);
            c.push_back({x, x + 3, open, close, high, low, close >= open});
            price = close;
        }
        return c;
    }();
    return candles;
}

void BM_PainterCandles(benchmark::State& state)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    CGdiResourceSet& set = GdiResources();
    if (!set.IsBuilt())
        set.Build();
    const auto& candles = Candles();
    for (auto _ : state) {
        CDC dc(&img);
        for (const Candle& c : candles) {
            const int top = std::min(c.open, c.close), bottom = std::max(c.open, c.close);
            // The replaced pen is kept so that it can be put back before the next candle; both
            // switches are part of the measured cost.
            CPen* old = set.SelectPen(&dc, c.rising ? 5 : 6);
            DrawLine(&dc, (c.left + c.right) / 2, c.high, (c.left + c.right) / 2, c.low);
            set.RestorePen(&dc, old);
            set.FillBar(&dc, c.left, top, c.right, bottom, c.rising ? 0 : 1);
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_PainterCandles);

void BM_RawQPainterCandles(benchmark::State& state)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    const ColorScheme& s = CurrentColorScheme();
    QPen up(plat::ToQColor(s.slot[3]), 1), down(plat::ToQColor(s.slot[4]), 1);
    up.setCosmetic(true);
    down.setCosmetic(true);
    // Qt's default square cap would extend the wick beyond its end points.
    up.setCapStyle(Qt::FlatCap);
    down.setCapStyle(Qt::FlatCap);
    const QBrush upBrush(plat::ToQColor(s.slot[3])), downBrush(plat::ToQColor(s.slot[4]));
    const auto& candles = Candles();
    for (auto _ : state) {
        QPainter p(&img);
        for (const Candle& c : candles) {
            const int top = std::min(c.open, c.close), bottom = std::max(c.open, c.close);
            p.setPen(c.rising ? up : down);
            p.drawLine((c.left + c.right) / 2, c.high, (c.left + c.right) / 2, c.low);
            // The right column counts: x to x + 3 is 4 pixels wide. The bottom row does not, yet
            // equal open and close still give one row.
            p.fillRect(QRect(c.left, top, c.right + 1 - c.left, std::max(bottom - top, 1)), c.rising ? upBrush : downBrush);
        }
        // Ends painting before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_RawQPainterCandles);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QGuiApplication>(argc, argv);
}
