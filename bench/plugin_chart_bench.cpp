// The asset chart of the portfolio plug-in with 2,500 bars and 40 traded
// securities, all of them shown in a 1400 x 900 pane: a mouse move (the
// crosshair, the caption, date and scale strips, the side pane) beside a
// full paint; and the alignment of the 40 day lines to the reference bars
// beside the least that gives the aligned lines: runs of records on the
// reference dates copied into each line whole (a bare merge walk over the
// same records, the newest record of a date winning, bar by bar, is a
// second figure: it did more than the alignment does).
// check: BM_MouseMove BM_FullPaint <= 0.25
// check: BM_AlignSeries BM_CopyRecordsIntoLines <= 1.5
#include "bench/BenchSupport.h"

#include "account_plugin/core/MoxavelModule.h"

#include "account_plugin/panes/AssetChartPane.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "platform/wnd/WndWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 2500;
constexpr int kSeries = 40;
constexpr int kWidth = 1400;
constexpr int kHeight = 900;

class BenchHost : public plat::WndWidget {
public:
    BenchHost()
    {
        resize(kWidth, kHeight + 16);
        show();
    }
    void OnPaint(CDC*) override {}
};

// The panes keep their layouts under the module's data root ("Broker\\"):
// a temporary folder, not the working folder the benchmark runs in.
const std::string& DataRoot()
{
    static const std::string root = [] {
        const std::string native = benchsupport::MakeTempFolder();
        std::snprintf(Module().dataRoot, sizeof Module().dataRoot, "%s", benchsupport::ProgramPath(native).c_str());
        return native;
    }();
    return root;
}

struct ChartRig {
    std::unique_ptr<BenchHost> host;
    std::unique_ptr<moxavel::CAssetChartPane> pane;
    std::vector<std::vector<KLineBar>> records;

    ChartRig()
    {
        DataRoot();
        moxavel::ResetLook();
        moxavel::PaneGdi().Rebuild();
        host = std::make_unique<BenchHost>();
        pane = std::make_unique<moxavel::CAssetChartPane>(host->GetSafeHwnd());
        moxavel::CAssetChartPane& c = *pane;
        std::vector<KLineBar> ref(kBars, KLineBar{});
        for (int i = 0; i < kBars; ++i) {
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
        records.resize(kSeries);
        for (int s = 0; s < kSeries; ++s) {
            moxavel::SecuritySeries& series = c.m_series[size_t(s)];
            series.market = uint8_t(s % 2);
            std::snprintf(series.code, sizeof series.code, s % 2 ? "6000%02d" : "0000%02d", s);
            series.aligned.assign(kBars, KLineBar{});
            series.marks.assign(kBars + 1, 0);
            c.m_seriesIndex[std::string(1, char('0' + series.market)) + series.code] = s;
            // Every bar quoted, every 50th day twice.
            for (int i = 0; i < kBars; ++i) {
                KLineBar b = ref[size_t(i)];
                b.open = b.close = b.high = b.low = 10 + s + std::sin(i * 0.03f + s);
                records[size_t(s)].push_back(b);
                if (i % 50 == 0)
                    records[size_t(s)].push_back(b);
            }
        }
        c.m_dayStates.assign(kBars, DayState{});
        for (int d = 0; d < kBars; ++d) {
            DayState& st = c.m_dayStates[size_t(d)];
            st.cash[0] = 1000000000;
            for (int s = 0; s < kSeries; ++s)
                st.quantities[0][std::string(1, char('0' + s % 2)) + c.m_series[size_t(s)].code] = 100 + s;
        }
        JournalRecord deposit;
        std::memset(&deposit, 0, sizeof deposit);
        std::strcpy(deposit.business, "2001");
        deposit.currency = '0';
        deposit.kind = 'M';
        for (int d = 0; d < kBars; d += 25) {
            deposit.date = uint32_t(ref[size_t(d)].date);
            deposit.amount = 1000000;
            c.m_journal.push_back(deposit);
        }
        c.m_journalCount = int32_t(c.m_journal.size());
        c.m_x.assign(kBars + 1, 0);
        c.m_points.assign(kBars + 1, POINT{});
        c.m_capital.assign(kBars + 1, 0);
        c.m_bought.assign(kBars + 1, 0);
        c.m_sold.assign(kBars + 1, 0);
        c.m_seriesRecords = records;
        c.m_dirty = 1;
        c.AlignSeries();
        for (int j = 0; j < 3; ++j) {
            c.m_raw[size_t(j)].assign(kBars, moxavel::AssetDay{});
            c.m_value[size_t(j)].assign(kBars, 0);
        }
        for (int d = 0; d < kBars; ++d)
            for (int s = 0; s < kSeries; ++s) {
                const KLineBar& b = c.m_series[size_t(s)].aligned[size_t(d)];
                moxavel::AssetDay& e = c.m_raw[0][size_t(d)];
                e.open += 100 * b.open;
                e.high += 100 * b.high * 1.01;
                e.close += 100 * b.close;
                e.low += 100 * b.low * 0.99;
                c.m_value[0][size_t(d)] += 100 * b.close;
            }
        c.m_adjusted = c.m_raw;
        c.m_side->m_series = &c.m_series;
        c.m_lastVisible = kBars - 1;
        c.m_prepared = 1;
        c.m_viewMode = 7;
        c.ProcessMsg(host->GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(kWidth, kHeight));
        c.ProcessMsg(host->GetSafeHwnd(), WM_PAINT, 0, 0);
        c.OnKeyDown(36, 0); // the keyboard cursor, then the mouse takes it
        c.ProcessMsg(host->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
    }
};

ChartRig& Rig()
{
    static ChartRig rig;
    return rig;
}

void BM_FullPaint(benchmark::State& state)
{
    ChartRig& rig = Rig();
    for (auto _ : state) {
        rig.pane->m_recompute = 1;
        rig.pane->ProcessMsg(rig.host->GetSafeHwnd(), WM_PAINT, 0, 0);
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_MouseMove(benchmark::State& state)
{
    ChartRig& rig = Rig();
    int x = 100;
    for (auto _ : state) {
        x = x >= 1100 ? 100 : x + 7;
        rig.pane->ProcessMsg(rig.host->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, 200 + x % 300));
    }
}
BENCHMARK(BM_MouseMove)->Unit(benchmark::kMillisecond);

void BM_AlignSeries(benchmark::State& state)
{
    ChartRig& rig = Rig();
    moxavel::CAssetChartPane& c = *rig.pane;
    for (auto _ : state) {
        c.m_dirty = 1;
        c.AlignSeries();
        benchmark::DoNotOptimize(c.m_series[0].aligned.data());
    }
}
BENCHMARK(BM_AlignSeries)->Unit(benchmark::kMicrosecond);

// The reference: one pass over each series' sorted records beside the
// reference dates, the last record of a date copied into the series' own
// line.
void BM_MergeWalk(benchmark::State& state)
{
    ChartRig& rig = Rig();
    const moxavel::CAssetChartPane& c = *rig.pane;
    std::vector<std::vector<KLineBar>> lines(kSeries, std::vector<KLineBar>(kBars));
    for (auto _ : state) {
        for (size_t s = 0; s < rig.records.size(); ++s) {
            const std::vector<KLineBar>& rec = rig.records[s];
            std::vector<KLineBar>& out = lines[s];
            size_t r = 0;
            for (int k = 0; k < kBars; ++k) {
                const uint32_t date = uint32_t(c.m_ref[k].date);
                while (r < rec.size() && uint32_t(rec[r].date) < date)
                    ++r;
                while (r + 1 < rec.size() && uint32_t(rec[r + 1].date) == date)
                    ++r;
                if (r < rec.size() && uint32_t(rec[r].date) == date)
                    out[size_t(k)] = rec[r];
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_MergeWalk)->Unit(benchmark::kMicrosecond);

// Runs of records whose dates follow the reference's copied whole into the
// line, a run found by comparing dates only, the start of each by a binary
// search; of records sharing a date the newest is taken. The lines must be
// the alignment's.
void BM_CopyRecordsIntoLines(benchmark::State& state)
{
    ChartRig& rig = Rig();
    const moxavel::CAssetChartPane& c = *rig.pane;
    std::vector<std::vector<KLineBar>> lines(kSeries, std::vector<KLineBar>(kBars));
    std::vector<uint32_t> refDates(kBars);
    for (int k = 0; k < kBars; ++k)
        refDates[size_t(k)] = uint32_t(c.m_ref[k].date);
    for (auto _ : state) {
        for (size_t s = 0; s < rig.records.size(); ++s) {
            const std::vector<KLineBar>& rec = rig.records[s];
            KLineBar* out = lines[s].data();
            const size_t n = rec.size();
            auto newest = [&](size_t i) { return i + 1 >= n || rec[i + 1].date != rec[i].date; };
            size_t r = 0, from = 0;
            while (r < n) {
                while (!newest(r))
                    ++r;
                const size_t k = size_t(std::lower_bound(refDates.begin() + long(from), refDates.end(),
                                                         uint32_t(rec[r].date)) - refDates.begin());
                if (k >= size_t(kBars))
                    break;
                if (refDates[k] != uint32_t(rec[r].date)) {
                    ++r;
                    continue;
                }
                size_t len = 1;
                while (r + len < n && k + len < size_t(kBars) && uint32_t(rec[r + len].date) == refDates[k + len]
                       && newest(r + len))
                    ++len;
                std::memcpy(out + k, rec.data() + r, sizeof(KLineBar) * len);
                r += len;
                from = k + len;
            }
            benchmark::DoNotOptimize(out);
        }
    }
    for (size_t s = 0; s < rig.records.size(); ++s)
        if (std::memcmp(lines[s].data(), c.m_series[s].aligned.data(), sizeof(KLineBar) * kBars) != 0) {
            state.SkipWithError("the copied lines are not the alignment's");
            break;
        }
}
BENCHMARK(BM_CopyRecordsIntoLines)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        Rig().pane.reset();
        Rig().host.reset();
        std::error_code ec;
        std::filesystem::remove_all(DataRoot(), ec);
    });
}
