// A full paint of the 1400 x 900 K-line unit (four panes, six indicators:
// MA and BOLL over the bars, VOL, MACD, KDJ and RSI) at 130 and at 2,000
// visible bars, against the same pixel work written straight on a painter
// in the same run: every pane's plot image cleared and copied, the title and
// value-axis strips made and copied, the same candles with every wick and
// edge drawn both ways, the same lines and sticks, and the same texts.
// check: BM_KLinePaint/130 BM_KLineRawPaint/130 <= 1.5
// check: BM_KLinePaint/2000 BM_KLineRawPaint/2000 <= 1.5

#include "bench/BenchSupport.h"
#include "bench/KLineBenchSupport.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/units/UnitTypes.h"
#include "terminal/core/AppGlobals.h"
#include "terminal/core/FormulaEngineSetup.h"
#include "terminal/core/GdiResourceSet.h"
#include "terminal/core/PluginData.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/PriceRules.h"
#include "terminal/core/UserSettingsRecord.h"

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

constexpr int kW = 1400, kH = 900, kBars = 2400;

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
            u.panes[pane].entries[u.panes[pane].entryCount++] = e;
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
    u.wantedSlots = visible + 3;
    u.lastVisible = u.barCount - 1;
    u.panesDirty = 1;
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
BENCHMARK(BM_KLinePaint)->Arg(130)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same work by hand: coordinates are taken from the unit once.
struct RawScene {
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

RawScene Scene(CFxtUnit& u)
{
    RawScene s;
    QImage image(kW, kH, QImage::Format_RGB32);
    CDC dc(&image);
    u.PaintUnit(&dc);
    const int* vx = u.visibleX();
    const int h = static_cast<int>(u.barWidth / 2);
    for (int l = 0; l < u.visibleCount; ++l) {
        const KLineBar& b = u.Bar(u.firstVisible + l);
        s.candles.push_back({vx[l] + 1, h, u.ValueToY(0, b.open, 0), u.ValueToY(0, b.close, 0),
                             u.ValueToY(0, b.high, 0), u.ValueToY(0, b.low, 0), b.close >= b.open});
    }
    s.lines.resize(static_cast<size_t>(u.paneCount));
    s.sticks.resize(static_cast<size_t>(u.paneCount));
    s.dots.resize(static_cast<size_t>(u.paneCount));
    for (int p = 0; p < u.paneCount; ++p) {
        const FxtPane& pane = u.panes[p];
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
                for (int l = 0; l < u.visibleCount; ++l) {
                    const float v = e->Value(j, u.firstVisible + l);
                    if (IsInvalidValue(v))
                        continue;
                    const int y = u.ValueToY(p, v, k);
                    line << QPoint(vx[l] + 1, y);
                    if (j == 0 && (p == 1 || p == 2))
                        s.sticks[size_t(p)].push_back(QRect(vx[l] + 1 - h, std::min(y, u.ValueToY(p, 0, k)), 2 * h + 1,
                                                 std::abs(u.ValueToY(p, 0, k) - y)));
                }
                s.lines[size_t(p)].push_back(line);
                s.texts.push_back({QPoint(60 * j + 100, pane.paneRect.top + 1), QStringLiteral("MA10:12.34    ")});
            }
        }
        for (int i = 0; i < 8; ++i)
            s.texts.push_back({QPoint(kW - 40, pane.paneRect.top + 20 + 20 * i), QStringLiteral("12.34")});
    }
    return s;
}

void BM_KLineRawPaint(benchmark::State& state)
{
    CFxtUnit& u = *Bench().unit;
    Window(u, static_cast<int>(state.range(0)));
    const RawScene s = Scene(u);
    QImage image(kW, kH, QImage::Format_RGB32);
    const QColor bg(Qt::black), upC(Qt::red), downC(Qt::green), text(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), bg);
        // Title strip and value axis strip, made and copied.
        QImage title(kW - 43 - 20, 28, QImage::Format_RGB32), axis(43, kH - 16, QImage::Format_RGB32),
            dates(kW - 43, 16, QImage::Format_RGB32);
        title.fill(bg);
        axis.fill(bg);
        dates.fill(bg);
        {
            QPainter t(&title);
            t.setFont(font);
            t.setPen(text);
            for (const auto& [at, str] : s.texts)
                if (at.x() < kW - 43)
                    t.drawText(at.x(), 12, str);
            QPainter d(&dates);
            d.setFont(font);
            d.setPen(text);
            for (int m = 0; m < 12; ++m) {
                d.drawText(100 * m + 1, 13, QString::number(m + 1));
                d.drawLine(100 * m, 0, 100 * m, 16);
            }
            QPainter a(&axis);
            a.setFont(font);
            a.setPen(text);
            for (const auto& [at, str] : s.texts)
                if (at.x() >= kW - 43)
                    a.drawText(2, at.y(), str);
        }
        for (size_t pi = 0; pi < s.planes.size(); ++pi) {
            const QRect& plane = s.planes[pi];
            QImage plot(plane.size(), QImage::Format_RGB32);
            plot.fill(bg);
            QPainter q(&plot);
            q.translate(-plane.left(), -plane.top());
            q.setPen(QColor(Qt::darkRed));
            q.drawPoints(s.dots[pi].data(), static_cast<int>(s.dots[pi].size()));
            if (pi == 0)
                for (const RawScene::Candle& c : s.candles) {
                    const QColor& col = c.up ? upC : downC;
                    q.fillRect(QRect(c.x - c.h, std::min(c.yo, c.yc), 2 * c.h + 1, std::abs(c.yo - c.yc)), col);
                    q.setPen(col);
                    q.drawLine(c.x, c.yh, c.x, c.yl);
                    q.drawLine(c.x, c.yl, c.x, c.yh);
                    q.drawLine(c.x - c.h, c.yc, c.x + c.h, c.yc);
                    q.drawLine(c.x + c.h, c.yc, c.x - c.h, c.yc);
                }
            q.setPen(QColor(Qt::yellow));
            for (const QPolygon& line : s.lines[pi])
                q.drawPolyline(line);
            for (const QRect& r : s.sticks[pi]) {
                q.fillRect(r, upC);
                q.drawRect(r);
            }
            q.end();
            p.drawImage(plane.topLeft(), plot);
        }
        p.drawImage(0, 1, title);
        p.drawImage(0, kH - 16, dates);
        p.drawImage(kW - 43, 0, axis);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KLineRawPaint)->Arg(130)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
