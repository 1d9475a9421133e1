// A mouse move over the plot of the 1400 x 900 K-line unit with the
// cross-hair on (the XOR cross-hair erased and drawn, the bar texts, the
// title strips, the date and value labels, the hover tip) against a full
// paint of the same unit, at 130 and at 2,000 visible bars, in the same run.
// check: BM_KLineMouseMove/2000 BM_KLineFullPaint/2000 <= 0.25
// check: BM_KLineMouseMove/130 BM_KLineFullPaint/130 <= 0.5

#include "tests/support/ImageUnitHost.h"
#include "bench/BenchSupport.h"
#include "bench/KLineBenchSupport.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int kW = 1400, kH = 900, kBars = 2400;

// The view's surface, as a screen DC the unit draws straight on.
class SurfaceHost : public qortest::ImageUnitHost {
public:
    SurfaceHost() : ImageUnitHost(kW, kH) {}
};

struct InputBench {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    SurfaceHost host;
    std::unique_ptr<CFxtUnit> unit;
};

InputBench& Bench()
{
    static InputBench* b = [] {
        auto* x = new InputBench;
        x->folder = benchsupport::SetUpKLineMarket(x->store);
        UserSettings().FxtShowInfoDlg = 0; // the titles follow the cursor
        x->unit = benchsupport::MakeWaveKLineUnit(*x->store, kW, kH, kBars, &x->host);
        CFxtUnit& u = *x->unit;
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
    // The view's surface keeps its own painter: the layout paints elsewhere.
    QImage image(kW, kH, QImage::Format_RGB32);
    CDC dc(&image);
    u.PaintUnit(&dc);
}

void BM_KLineMouseMove(benchmark::State& state)
{
    CFxtUnit& u = *Bench().unit;
    Window(u, static_cast<int>(state.range(0)));
    u.input.mouseCrossOn = 1;
    const RECT& plot = u.geo.panes[0].plotRect;
    const int y = (plot.top + plot.bottom) / 2;
    int step = 0;
    for (auto _ : state) {
        // Across the plot and back, a new point each time.
        const int x = 40 + (step++ * 7) % (plot.right - 80);
        u.ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>(x | (y + step % 5) << 16));
        benchmark::DoNotOptimize(Bench().host.image.constBits());
    }
}
BENCHMARK(BM_KLineMouseMove)->Arg(130)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_KLineFullPaint(benchmark::State& state)
{
    CFxtUnit& u = *Bench().unit;
    Window(u, static_cast<int>(state.range(0)));
    u.input.mouseCrossOn = 0;
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        CDC dc(&image);
        u.PaintUnit(&dc);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KLineFullPaint)->Arg(130)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
