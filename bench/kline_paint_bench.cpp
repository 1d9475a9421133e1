// A full paint of the 1400 x 900 K-line unit (four panes, six indicators:
// MA and BOLL over the bars, VOL, MACD, KDJ and RSI) at 130, 2,000 and
// 8,000 visible bars, against a lean drawing of the same picture straight on
// a painter in the same run, the pair interleaved: the same candles (rising
// ones hollow: a frame, the wick above and below; falling and level ones a
// body and one wick), the dotted grid, the same lines and sticks and the
// same texts, each drawn once, with no image of its own per pane.
// check: BM_KLinePaint/130 BM_KLineLeanPaint/130 <= 1.5
// check: BM_KLinePaint/2000 BM_KLineLeanPaint/2000 <= 1.3
// check: BM_KLinePaint/8000 BM_KLineLeanPaint/8000 <= 1.3
// Nor may the ratio to the lean drawing grow by more than a fifth from 130
// to 8,000 bars.
// growth: BM_KLinePaint/{} BM_KLineLeanPaint/{} 130 8000 <= 1.2
// Four times the bars on the same 1,340 pixels should cost little more: at
// 8,000 a pixel column holds several bars.
// check: BM_KLinePaint/8000 BM_KLinePaint/2000 <= 1.2

#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "bench/KLineBenchSupport.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1400, kH = 900, kBars = 8400;

struct PaintBench {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CFxtUnit> unit;
};

PaintBench& Bench()
{
    static PaintBench* b = [] {
        auto* x = new PaintBench;
        x->folder = benchsupport::SetUpKLineMarket(x->store);
        UserSettings().FirstChartZb = "MA";
        UserSettings().FavUseZb[0] = "VOL";
        UserSettings().FavUseZb[1] = "MACD";
        UserSettings().FavUseZb[2] = "KDJ";
        x->unit = benchsupport::MakeWaveKLineUnit(*x->store, kW, kH, kBars);
        CFxtUnit& u = *x->unit;
        CalcInterface* engine = GetCalcEngine();
        auto add = [&](int pane, const char* name) {
            FxtEntry* e = u.AddEntry(FXK_INDICATOR, engine->GetIndexNo(CALC_GROUP_INDICATOR, name), -1);
            u.geo.panes[pane].entries[u.geo.panes[pane].entryCount++] = e;
        };
        add(0, "BOLL");
        add(3, "RSI");
        u.CalcAllEntries();
        return x;
    }();
    return *b;
}

void Window(CFxtUnit& u, int visible)
{
    u.geo.wantedSlots = visible + 3;
    u.geo.lastVisible = u.data.barCount - 1;
    u.geo.panesDirty = 1;
}

void BM_KLinePaint(benchmark::State& state)
{
    CFxtUnit& u = *Bench().unit;
    Window(u, static_cast<int>(state.range(0)));
    QImage image(kW, kH, QImage::Format_RGB32);
    {
        CDC dc(&image);
        u.PaintUnit(&dc);
    }
    for (auto _ : state) {
        CDC dc(&image);
        u.PaintUnit(&dc);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KLinePaint)->Arg(130)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The same picture by hand: coordinates are taken from the unit once.
struct LeanScene {
    struct Candle {
        int x, h, yo, yc, yh, yl;
        bool up;
    };
    std::vector<Candle> candles;
    std::vector<std::vector<QPolygon>> lines; // per pane
    std::vector<std::vector<QRect>> sticks;
    std::vector<QRect> planes; // plot rectangles
    std::vector<std::vector<QPoint>> dots; // the dotted grid, per pane
    std::vector<std::pair<QPoint, QString>> texts;
};

LeanScene Scene(CFxtUnit& u)
{
    LeanScene s;
    QImage image(kW, kH, QImage::Format_RGB32);
    CDC dc(&image);
    u.PaintUnit(&dc);
    const int* vx = u.visibleX();
    const int h = static_cast<int>(u.geo.barWidth / 2);
    for (int l = 0; l < u.geo.visibleCount; ++l) {
        const KLineBar& b = u.Bar(u.geo.firstVisible + l);
        s.candles.push_back({vx[l], h, u.ValueToY(0, b.open, 0), u.ValueToY(0, b.close, 0),
                             u.ValueToY(0, b.high, 0), u.ValueToY(0, b.low, 0), b.close > b.open});
    }
    s.lines.resize(static_cast<size_t>(u.geo.paneCount));
    s.sticks.resize(static_cast<size_t>(u.geo.paneCount));
    s.dots.resize(static_cast<size_t>(u.geo.paneCount));
    for (int p = 0; p < u.geo.paneCount; ++p) {
        const FxtPane& pane = u.geo.panes[p];
        s.planes.push_back(QRect(pane.plotRect.left, pane.plotRect.top, pane.plotRect.right - pane.plotRect.left,
                                 pane.plotRect.bottom - pane.plotRect.top));
        for (int g = 0; g < pane.gridYCount; ++g)
            for (int x = 0; x < pane.plotRect.right - pane.plotRect.left; x += 4)
                s.dots[size_t(p)].push_back(QPoint(pane.plotRect.left + x, pane.plotRect.top + pane.gridY[g]));
        for (int k = 0; k < pane.entryCount; ++k) {
            const FxtEntry* e = pane.entries[k];
            if (!e || e->kind != FXK_INDICATOR)
                continue;
            for (int j = 0; j < e->lineCount; ++j) {
                QPolygon line;
                for (int l = 0; l < u.geo.visibleCount; ++l) {
                    const float v = e->Value(j, u.geo.firstVisible + l);
                    if (IsInvalidValue(v))
                        continue;
                    const int y = u.ValueToY(p, v, k);
                    line << QPoint(vx[l], pane.plotRect.top + y);
                    if (j == 0 && (p == 1 || p == 2))
                        s.sticks[size_t(p)].push_back(QRect(vx[l] - h, pane.plotRect.top + std::min(y, u.ValueToY(p, 0, k)),
                                                            2 * h + 1, std::abs(u.ValueToY(p, 0, k) - y) + 1));
                }
                s.lines[size_t(p)].push_back(line);
                s.texts.push_back({QPoint(60 * j + 100, pane.paneRect.top + 12), QStringLiteral("MA10:12.34")});
            }
        }
        // The value axis labels of the pane.
        for (int i = 0; i < 8; ++i)
            s.texts.push_back({QPoint(kW - 41, pane.paneRect.top + 20 + 20 * i), QStringLiteral("12.34")});
    }
    // The dates under the plots.
    for (int m = 0; m < 12; ++m)
        s.texts.push_back({QPoint(100 * m + 1, kH - 3), QString::number(19000100 + m + 1)});
    return s;
}

void BM_KLineLeanPaint(benchmark::State& state)
{
    CFxtUnit& u = *Bench().unit;
    Window(u, static_cast<int>(state.range(0)));
    const LeanScene s = Scene(u);
    if (static_cast<int>(s.candles.size()) < state.range(0)) {
        state.SkipWithError("the unit shows fewer bars than asked");
        return;
    }
    QImage image(kW, kH, QImage::Format_RGB32);
    const QColor bg(Qt::black), upC(Qt::red), downC(Qt::cyan), text(Qt::white), grid(Qt::darkRed), lineC(Qt::yellow);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    for (auto _ : state) {
        QPainter q(&image);
        q.fillRect(image.rect(), bg);
        q.setPen(grid);
        for (const auto& dots : s.dots)
            q.drawPoints(dots.data(), static_cast<int>(dots.size()));
        for (const QRect& plane : s.planes)
            q.drawRect(plane);
        const QRect& price = s.planes.front();
        q.translate(price.left(), price.top());
        for (const LeanScene::Candle& c : s.candles) {
            const int top = std::min(c.yo, c.yc), bottom = std::max(c.yo, c.yc);
            if (c.up) {
                q.setPen(upC);
                q.drawRect(c.x - c.h, top, 2 * c.h, bottom - top);
                q.drawLine(c.x, c.yh, c.x, top);
                q.drawLine(c.x, bottom, c.x, c.yl);
            } else {
                q.fillRect(c.x - c.h, top, 2 * c.h + 1, bottom - top + 1, downC);
                q.setPen(downC);
                q.drawLine(c.x, c.yh, c.x, c.yl);
            }
        }
        q.resetTransform();
        q.setPen(lineC);
        for (const auto& lines : s.lines)
            for (const QPolygon& line : lines)
                q.drawPolyline(line);
        for (const auto& sticks : s.sticks)
            for (const QRect& r : sticks)
                q.fillRect(r, upC);
        q.setFont(font);
        q.setPen(text);
        for (const auto& [at, str] : s.texts)
            q.drawText(at, str);
        q.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KLineLeanPaint)->Arg(130)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return benchsupport::RunInterleaved(argc, argv);
}
