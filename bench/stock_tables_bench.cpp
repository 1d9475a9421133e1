// Loading the security table of 12,000 securities with its caches, beside
// reading the same files' bytes into memory. Both are timed in the CPU time
// of the whole process, so work handed to helper threads counts as well.
// Each timed pass of either starts with the processor's caches full of
// other data, as at start-up: the load comes after the untimed save of the
// store before it, while the bare reads, one straight after the other,
// found the files' bytes and their own buffers in the caches (1.0 against
// 1.8 ms, which alone moved the ratio from about 2.5 to 3.6).
// check: BM_LoadStockTables BM_ReadTableFiles <= 3

#include "terminal/market/StockDataStore.h"

#include "bench/BenchSupport.h"

#include "tests/support/market_gen/MarketGen.h"

#include "platform/fs/File.h"
#include "platform/ui/MessageBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <ctime>
#include <unistd.h>

namespace {

const char* const kFiles[] = {"szex.tnf", "shex.tnf", "sz.TCU", "sh.TCU", "sz.TH2",
                              "sh.TH2",   "base.dbf", "block.dat"};

const std::string& Folder()
{
    static std::string folder = [] {
        const std::string win = benchsupport::ProgramPath(benchsupport::MakeTempFolder());
        benchsupport::WriteMarket(win, 6000, 6000);
        return win;
    }();
    return folder;
}

// CPU seconds of every thread of the process so far.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Untimed: fills the caches with other data.
void FillCachesWithOtherData()
{
    static std::vector<char> other(size_t(64) << 20, 1);
    for (size_t i = 0; i < other.size(); i += 64)
        other[i] = char(other[i] + 1);
    benchmark::ClobberMemory();
}

void BM_LoadStockTables(benchmark::State& state)
{
    const std::string& folder = Folder();
    for (auto _ : state) {
        FillCachesWithOtherData();
        const double start = ProcessSeconds();
        auto store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder);
        benchmark::DoNotOptimize(store->LoadStockTables(1));
        state.SetIterationTime(ProcessSeconds() - start);
        store.reset(); // the save at exit is not part of the load
    }
}
BENCHMARK(BM_LoadStockTables)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ReadTableFiles(benchmark::State& state)
{
    const std::string& folder = Folder();
    for (auto _ : state) {
        FillCachesWithOtherData();
        const double start = ProcessSeconds();
        size_t total = 0;
        for (const char* f : kFiles) {
            std::string bytes;
            plat::ReadWholeFile(folder + "hq_cache\\" + f, bytes);
            total += bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        }
        benchmark::DoNotOptimize(total);
        state.SetIterationTime(ProcessSeconds() - start);
    }
}
BENCHMARK(BM_ReadTableFiles)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QCoreApplication>(argc, argv, [] {
        std::error_code ec;
        std::filesystem::remove_all(plat::ToNativePath(Folder()), ec);
    });
}
