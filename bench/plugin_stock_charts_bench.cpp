// The holdings chart and the single-stock chart of the portfolio plug-in
// with 2,500 bars and 40 traded securities in a 1400 x 900 pane: a mouse
// move (crosshair, caption, date and scale strips, tip, and the stock
// chart's detail panel) beside a full paint of the same chart.
// check: BM_HoldingsMouseMove BM_HoldingsFullPaint <= 0.25
// check: BM_StockMouseMove BM_StockFullPaint <= 0.25
#include "bench/BenchSupport.h"

#include "account_plugin/core/MoxavelModule.h"

#include "account_plugin/panes/HoldingsChartPane.h"
#include "account_plugin/panes/StockChartPane.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "platform/wnd/WndWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times two chart panes by calling their message handler directly. Each pane gets made-up bars,
// series and trades written straight into its members, then is sized, painted and given one mouse
// move before any timing starts. The two benchmarks of a chart share one rig, built on first use,
// so paints and moves act on the same prepared pane. The module's data root has to be set before a
// pane is built, and a pane has to go before the host whose window handle it was given.
constexpr int kBars = 2500;
constexpr int kSeries = 40;
constexpr int kWidth = 1400;
constexpr int kHeight = 900;

class ChartsHost : public plat::WndWidget {
public:
    ChartsHost()
    {
        resize(kWidth + 220, kHeight + 16);
        show();
    }
    // The host only lends its window handle; with nothing painted here, the drawing that is timed
    // is the pane's own.
    void OnPaint(CDC*) override {}
};

// Reference bars, 40 quoted series held over the whole line, a trade on
// every 20th bar of each, and the arrays the base would have prepared.
void FillChart(moxavel::CChartPane& c)
{
    std::vector<KLineBar> ref(kBars, KLineBar{});
    for (int i = 0; i < kBars; ++i) {
        // Months of 21 days keep the dates valid and strictly rising, 250 bars to a year: bar 249
        // adds 249 / 21 = 11 months and 249 % 21 = 18 days, giving 20001219, and bar 250 starts
        // again at 20010101.
        ref[size_t(i)].date = 20000101 + (i / 250) * 10000 + (i % 250) / 21 * 100 + (i % 250) % 21;
        const float p = 3000 + 300 * std::sin(i * 0.01f);
        ref[size_t(i)].open = p;
        ref[size_t(i)].close = p * 1.004f;
        ref[size_t(i)].high = p * 1.01f;
        ref[size_t(i)].low = p * 0.99f;
    }
    c.SetReferenceBars(ref.data(), kBars);
    c.m_requested = kBars;
    c.m_series.resize(kSeries);
    c.m_securityList.resize(kSeries);
    for (int s = 0; s < kSeries; ++s) {
        moxavel::SecuritySeries& series = c.m_series[size_t(s)];
        series.market = uint8_t(s % 2);
        std::snprintf(series.code, sizeof series.code, s % 2 ? "6000%02d" : "0000%02d", s);
        series.aligned.assign(kBars, KLineBar{});
        series.marks.assign(kBars + 1, 0);
        // The key is the market digit followed by the code, so series 1 is entered under
        // "1600001".
        c.m_seriesIndex[std::string(1, char('0' + series.market)) + series.code] = s;
        for (int i = 0; i < kBars; ++i) {
            KLineBar b = ref[size_t(i)];
            const float p = 10 + s + std::sin(i * 0.03f + s);
            b.open = p;
            b.close = p * 1.002f;
            b.high = p * 1.01f;
            b.low = p * 0.99f;
            series.aligned[size_t(i)] = b;
            // Marks alternate between 1 and 2 along a series: series 3 has 1 on bar 3, 2 on bar 23
            // and 1 on bar 43. Series s and s + 20 trade on the same bars.
            if (i % 20 == s % 20)
                series.marks[size_t(i)] = uint8_t(1 + (i / 20) % 2);
        }
        SecurityEntry& e = c.m_securityList[size_t(s)];
        e.market = series.market;
        std::memcpy(e.code, series.code, 6);
        e.periods = {{ref[0].date, ref[kBars - 1].date}};
        e.periodCount = 1;
    }
    c.m_x.assign(kBars + 1, 0);
    c.m_points.assign(kBars + 1, POINT{});
    c.m_capital.assign(kBars + 1, 0);
    c.m_bought.assign(kBars + 1, 0);
    c.m_sold.assign(kBars + 1, 0);
    for (int i = 0; i < kBars; i += 7) {
        c.m_bought[size_t(i)] = 100 * (1 + i % 5);
        // The last i is 2499, a multiple of 7, so this writes element 2500; the array needs its
        // kBars + 1 elements.
        c.m_sold[size_t(i + 1)] = 100 * (1 + i % 3);
    }
    c.m_lastVisible = kBars - 1;
    c.m_prepared = 1;
}

// The panes keep their layouts under the module's data root ("Broker\\"):
// a temporary folder, not the working folder the benchmark runs in.
const std::string& DataRoot()
{
    // The initializer runs once, however many rigs ask. The module gets the folder in the
    // program's path form, while the native form is kept for the removal in main.
    static const std::string root = [] {
        const std::string native = benchsupport::MakeTempFolder();
        std::snprintf(Module().dataRoot, sizeof Module().dataRoot, "%s", benchsupport::ProgramPath(native).c_str());
        return native;
    }();
    return root;
}

// Members are destroyed in reverse order, so host stays declared before pane to outlive it.
struct HoldingsRig {
    std::unique_ptr<ChartsHost> host;
    std::unique_ptr<moxavel::CHoldingsChartPane> pane;
    HoldingsRig()
    {
        DataRoot();
        moxavel::ResetLook();
        moxavel::PaneGdi().Rebuild();
        host = std::make_unique<ChartsHost>();
        pane = std::make_unique<moxavel::CHoldingsChartPane>(host->GetSafeHwnd());
        FillChart(*pane);
        pane->ProcessMsg(host->GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(kWidth + 220, kHeight));
        // This paint, the key and the move happen once here, which keeps the pane's first-time
        // work out of the timed loops.
        pane->ProcessMsg(host->GetSafeHwnd(), WM_PAINT, 0, 0);
        pane->OnKeyDown(36, 0);
        pane->ProcessMsg(host->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    }
};

struct StockRig {
    std::unique_ptr<ChartsHost> host;
    std::unique_ptr<moxavel::CStockChartPane> pane;
    StockRig()
    {
        DataRoot();
        moxavel::ResetLook();
        moxavel::PaneGdi().Rebuild();
        host = std::make_unique<ChartsHost>();
        pane = std::make_unique<moxavel::CStockChartPane>(host->GetSafeHwnd());
        moxavel::CStockChartPane& c = *pane;
        FillChart(c);
        c.SelectSecurity(1, "600001");
        // Points into m_series[1], the same 600001 that was selected above; resizing m_series
        // after this would leave the pointer dangling.
        c.m_bars = &c.m_series[1].aligned;
        c.m_cost.assign(kBars, 0);
        c.m_holding.assign(kBars, 0);
        c.m_marketValue.assign(kBars, 0);
        c.m_profit.assign(kBars, 0);
        c.m_closeOuts.assign(kBars, moxavel::CloseOut{});
        for (int d = 0; d < kBars; ++d) {
            // Each cycle of 300 bars holds the security for 250 and is empty for 50; the close-out
            // falls on bar 250 of the cycle, the first one without a holding.
            const bool held = d % 300 < 250;
            c.m_holding[size_t(d)] = held ? 1000 : 0;
            c.m_cost[size_t(d)] = held ? 10.5f : 0;
            c.m_marketValue[size_t(d)] = held ? 1000.0 * (*c.m_bars)[size_t(d)].close : 0;
            // The cost of the holding is 1000 * 10.5 = 10500. A close of 11.022 gives a value of
            // 11022 and a profit of 522, a close of 10.02 a loss of 480, so the curve runs on both
            // sides of zero.
            c.m_profit[size_t(d)] = held ? c.m_marketValue[size_t(d)] - 10500 : 0;
            if (d % 300 == 250)
                c.m_closeOuts[size_t(d)] = moxavel::CloseOut{2, d % 600 ? 120.0 : -80.0};
        }
        // The step is odd, so d changes parity each time and the rows alternate: +100 under "4012"
        // on bar 0, -100 under "4011" on bar 11. Dates rise with d.
        for (int d = 0; d < kBars; d += 11) {
            JournalRecord row;
            std::memset(&row, 0, sizeof row);
            row.date = uint32_t(c.m_ref[d].date);
            std::strcpy(row.business, d % 2 ? "4011" : "4012");
            row.kind = '1';
            std::memcpy(row.code, "600001", 6);
            row.quantity = d % 2 ? -100 : 100;
            row.price = 10500;
            c.m_journal.push_back(row);
        }
        c.m_journalCount = int32_t(c.m_journal.size());
        c.ProcessMsg(host->GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(kWidth + 220, kHeight));
        c.ProcessMsg(host->GetSafeHwnd(), WM_PAINT, 0, 0);
        c.OnKeyDown(36, 0);
        c.ProcessMsg(host->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    }
};

HoldingsRig& Holdings()
{
    static HoldingsRig rig;
    return rig;
}

StockRig& Stock()
{
    static StockRig rig;
    return rig;
}

template <class Rig> void FullPaint(benchmark::State& state, Rig& rig)
{
    for (auto _ : state) {
        // Raised before every paint rather than once, so that no iteration depends on what the one
        // before left in the flag.
        rig.pane->m_recompute = 1;
        rig.pane->ProcessMsg(rig.host->GetSafeHwnd(), WM_PAINT, 0, 0);
    }
}

template <class Rig> void MouseMove(benchmark::State& state, Rig& rig)
{
    int x = 100;
    for (auto _ : state) {
        // Every move lands on a new point. x runs from 107 in steps of 7 to 1101, then returns to
        // 100; y follows it between 200 and 499, for example 307 at x = 107.
        x = x >= 1100 ? 100 : x + 7;
        rig.pane->ProcessMsg(rig.host->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, 200 + x % 300));
    }
}

void BM_HoldingsFullPaint(benchmark::State& state) { FullPaint(state, Holdings()); }
void BM_HoldingsMouseMove(benchmark::State& state) { MouseMove(state, Holdings()); }
void BM_StockFullPaint(benchmark::State& state) { FullPaint(state, Stock()); }
void BM_StockMouseMove(benchmark::State& state) { MouseMove(state, Stock()); }
BENCHMARK(BM_HoldingsFullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldingsMouseMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockFullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockMouseMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        // Function statics would otherwise live until after main returns. Panes go first, then
        // their hosts, and the folder last because the panes keep layouts in it. A rig that a
        // filtered run never used is built here just to be released.
        Holdings().pane.reset();
        Stock().pane.reset();
        Holdings().host.reset();
        Stock().host.reset();
        std::error_code ec;
        std::filesystem::remove_all(DataRoot(), ec);
    });
}
