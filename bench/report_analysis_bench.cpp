// The report analyses over 6,000 generated securities with 250 day bars
// each: the interval report's calculation and the hot-sector report's
// interval calculation over every sector, each beside one read of every
// security's interval from its day file; the sort of the 6,000 rows beside
// std::sort of their bare keys.
// check: BM_IntervalReportCalculate BM_ReadEveryInterval <= 3
// check: BM_HotSectorsInterval BM_ReadEveryInterval <= 3
// check: BM_SortRows BM_SortBareKeys <= 3
#include "bench/BenchSupport.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/analysis/ReportUnits.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times two report calculations and a row sort over one generated market, each against a plainer
// loop of comparable work. The first benchmark to run has Setup() write the files, load the store
// and fill the process-wide settings, and the others reuse that state. The reports are handed
// neither the store nor the folder, so Setup() comes before any of them is built.
constexpr int32_t kStart = 20261102, kEnd = 20261130;

struct ReportFixture {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<int16_t> rows;
};

ReportFixture& Setup()
{
    static ReportFixture f;
    // A filled store marks the setup as done. Each benchmark calls Setup() ahead of its timed
    // loop, so generating the market is not measured.
    if (f.store)
        return f;
    f.folder = benchsupport::MakeTempFolder();
    const std::string win = benchsupport::ProgramPath(f.folder);
    AppGlobals().programFolder = win;
    AppGlobals().userFolder = win;
    const marketgen::Market m = benchsupport::WriteMarket(win, 3000, 3000);
    BaseInfoSources::Provide(&BaseInfoFiles());
    f.store = std::make_unique<CStockDataStore>();
    f.store->SetUserFolder(win);
    f.store->LoadStockTables(1);
    TableState().dataDate = 20261216;
    TableState().tradingDate = 0;
    // The same root serves the writer below and the readers later, so it is set before
    // WriteHistory runs.
    HistoryConfig().historyRoot = win + "vipdoc\\";
    marketgen::HistoryOptions h;
    h.dayCount = 250;
    h.min5Days = 1;
    h.maxSecurities = 3000;
    h.endDate = 20261216;
    marketgen::WriteHistory(HistoryConfig().historyRoot, win, m, h);
    if (CBaseInfoStore* info = GetBaseInfoStore(f.store.get()))
        info->ClearCapitalChanges();
    // Market 0 comes first, then market 1, each in table order: up to 3000 + 3000 security
    // numbers, which fit in int16_t.
    for (int market = 0; market < 2; ++market)
        for (int i = 0; i < f.store->Count(market); ++i)
            f.rows.push_back(f.store->GetNumberOf(&f.store->Records(market)[i]));
    UserSettings().HisViewTQ = 0;
    // No progress window over the calculation.
    static struct Quiet final : ReportInteraction {
        bool Cancelled(int) override { return false; }
        bool TrackMenu(const char*, UINT, int, int) override { return false; }
    } quiet;
    // Only the address is handed over, so the object is static and outlives this call.
    ReportInteraction::Provide(&quiet);
    // The interval report takes its dates from these shared settings, while the hot-sector
    // benchmark passes the same two dates through SetInterval.
    ReportSettings().intervalStart = kStart;
    ReportSettings().intervalEnd = kEnd;
    return f;
}

void SetRows(CGridUnit& g, const std::vector<int16_t>& rows)
{
    // The grid's row array is fixed, so rows past kMaxRows are dropped and rowCount tells how many
    // entries are valid.
    g.nav.rowCount = static_cast<int>(std::min<size_t>(rows.size(), CGridUnit::kMaxRows));
    std::copy(rows.begin(), rows.begin() + g.nav.rowCount, g.rows);
}

void BM_ReadEveryInterval(benchmark::State& state)
{
    ReportFixture& f = Setup();
    // 400 slots hold more than the 250 day bars written per security, so the buffer never cuts an
    // interval short.
    std::vector<KLineBar> bars(400);
    for (auto _ : state) {
        int total = 0;
        for (int16_t n : f.rows)
            total += ReadKLinesBetween(f.store->GetStock(n), bars.data(), int(bars.size()), kStart, kEnd, PERIOD_DAY, 1);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadEveryInterval)->Unit(benchmark::kMillisecond);

void BM_IntervalReportCalculate(benchmark::State& state)
{
    ReportFixture& f = Setup();
    UnitCreateInfo info;
    auto qj = std::make_unique<CQjReport>(&info);
    // The rows stay the same between iterations, so they are set once and only Calculate() is
    // timed.
    SetRows(*qj, f.rows);
    for (auto _ : state) {
        qj->Calculate();
        benchmark::DoNotOptimize(qj->Cells(f.rows[0]));
    }
}
BENCHMARK(BM_IntervalReportCalculate)->Unit(benchmark::kMillisecond);

void BM_HotSectorsInterval(benchmark::State& state)
{
    Setup();
    UnitCreateInfo info;
    auto rm = std::make_unique<CRmReport>(&info);
    rm->SetSectorKind(0);
    rm->SetInterval(kStart, kEnd);
    for (auto _ : state) {
        rm->Calculate();
        benchmark::DoNotOptimize(rm->Record(0));
    }
}
BENCHMARK(BM_HotSectorsInterval)->Unit(benchmark::kMillisecond);

void BM_SortRows(benchmark::State& state)
{
    ReportFixture& f = Setup();
    UnitCreateInfo info;
    auto qj = std::make_unique<CQjReport>(&info);
    SetRows(*qj, f.rows);
    // The calculation runs once, untimed, so that the sort has computed values to compare.
    qj->Calculate();
    std::vector<int16_t> shuffled = f.rows;
    // The fixed seed gives the same starting order in every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    qj->sortColumn = 2;
    qj->sortDescending = 1;
    for (auto _ : state) {
        // The shuffled order is put back each time, or later iterations would sort rows already in
        // order. This copy is part of the measured time.
        SetRows(*qj, shuffled);
        qj->SortRows();
        benchmark::DoNotOptimize(qj->rows[0]);
    }
}
BENCHMARK(BM_SortRows)->Unit(benchmark::kMicrosecond);

void BM_SortBareKeys(benchmark::State& state)
{
    ReportFixture& f = Setup();
    std::vector<double> keys;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> change(-30.0, 30.0);
    for (size_t i = 0; i < f.rows.size(); ++i)
        keys.push_back(change(random));
    for (auto _ : state) {
        // Sorting a fresh copy keeps the input unsorted, and its cost is timed just as SetRows is
        // in BM_SortRows.
        std::vector<double> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted[0]);
    }
}
BENCHMARK(BM_SortBareKeys)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        ReportFixture& f = Setup();
        // The store is released before its folder is deleted. Setup() must not be called after
        // this, as an empty store would make it build the market again and append to the old rows.
        f.store.reset();
        std::error_code ec;
        // With the error code, a failed deletion does not throw.
        std::filesystem::remove_all(f.folder, ec);
    });
}
