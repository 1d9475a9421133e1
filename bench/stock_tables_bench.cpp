// Loading the security table of 12,000 securities with its caches, beside
// reading the same files' bytes into memory.
// check: BM_LoadStockTables BM_ReadTableFiles <= 3

#include "terminal/core/StockDataStore.h"

#include "bench/BenchSupport.h"

#include "tests/terminal/market_gen/MarketGen.h"

#include "platform/fs/File.h"
#include "platform/ui/MessageBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

void BM_LoadStockTables(benchmark::State& state)
{
    const std::string& folder = Folder();
    for (auto _ : state) {
        auto store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder);
        benchmark::DoNotOptimize(store->LoadStockTables(1));
        state.PauseTiming();
        store.reset(); // the save at exit is not part of the load
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadStockTables)->Unit(benchmark::kMillisecond);

void BM_ReadTableFiles(benchmark::State& state)
{
    const std::string& folder = Folder();
    for (auto _ : state) {
        size_t total = 0;
        for (const char* f : kFiles) {
            std::string bytes;
            plat::ReadWholeFile(folder + "hq_cache\\" + f, bytes);
            total += bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadTableFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QCoreApplication>(argc, argv, [] {
        std::error_code ec;
        std::filesystem::remove_all(plat::ToNativePath(Folder()), ec);
    });
}
