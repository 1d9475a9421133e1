// Loading a group list of 6,000 rows (a code column, so every row's security
// is found) beside reading the same file and splitting its lines and fields.
// check: BM_LoadListFile BM_ReadAndSplitList <= 4
#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/Format.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/lists/UserColumns.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Group 0 is list 1.
struct OneGroup final : ListCatalog {
    std::vector<std::string> ListNames(int, int*) override { return {}; }
    // The group is filled in for any node, but only node 0 is reported as found.
    bool GroupOf(int node, UserListGroup* out) override
    {
        *out = UserListGroup{1, 0, 0};
        return node == 0;
    }
};

struct ListSetup {
    OneGroup lists;
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::string listPath;

    ListSetup()
    {
        folder = benchsupport::ProgramPath(benchsupport::MakeTempFolder());
        const marketgen::Market m = benchsupport::WriteMarket(folder, 3000, 3000);
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder);
        store->LoadStockTables(1);
        AppGlobals().userFolder = folder;
        AppGlobals().programFolder = folder;
        NavigationUpdatedFlag() = 1;
        // The catalog is a member of this object, so the destructor has to withdraw it before the
        // member goes.
        ListCatalog::Provide(&lists);

        // The second line names five columns parted by |, and each row below has five fields to
        // match. The codes are those of the market just written, so the store knows each of them.
        // Row 207, for example, carries 0.70 and 评级2说明.
        std::string file = "#$#\n$ZQDM&代码&&6|$ZQJC&名称&&8|ZF&涨幅&F&6|^ZF*2+$ZJCJ&X&F&8|NOTE&备注&&12\n";
        int i = 0;
        for (const auto* side : {&m.sz, &m.sh})
            for (const StockRecord& r : *side) {
                char row[160];
                std::snprintf(row, sizeof row, "%s|%s|%.2f|x|评级%d说明\r\n", r.code, r.name, (i % 200) / 10.0, i % 5);
                file += row;
                ++i;
            }
        listPath = folder + "hq_cache\\solv01.dat";
        plat::WriteFileAtomic(listPath, file);
    }
    ~ListSetup()
    {
        ListCatalog::Provide(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(plat::ToNativePath(folder), ec);
    }
};

ListSetup& Setup()
{
    static ListSetup s;
    return s;
}

void BM_LoadListFile(benchmark::State& state)
{
    // The market, the globals and the catalog must be in place before the list loads, and making
    // them here keeps them out of the timing.
    Setup();
    CQuoteColumnTable table;
    CUserColumnList list(table);
    for (auto _ : state) {
        list.LoadListFile(0, 0);
        benchmark::DoNotOptimize(list.RowCount());
    }
    // 3000 securities from each side make 6000 rows. The same list object is loaded again in every
    // pass, so this also fails if a reload added to the old rows instead of replacing them.
    if (list.RowCount() != 6000)
        state.SkipWithError("the list did not load whole");
}
BENCHMARK(BM_LoadListFile)->Unit(benchmark::kMillisecond);

void BM_ReadAndSplitList(benchmark::State& state)
{
    const std::string& path = Setup().listPath;
    // Declared outside the loop, so later passes can reuse the storage.
    std::string bytes;
    char line[1024];
    char* fields[100];
    for (auto _ : state) {
        plat::ReadWholeFile(path, bytes);
        int total = 0;
        size_t at = 0;
        while (at < bytes.size()) {
            const char* start = bytes.data() + at;
            const void* lf = std::memchr(start, '\n', bytes.size() - at);
            const size_t n = lf ? size_t(static_cast<const char*>(lf) - start) : bytes.size() - at;
            // Steps over the line feed too. A last line without one leaves at one past the size,
            // which still ends the loop: for "ab\ncd", at goes 0, 3, 6.
            at += n + 1;
            // Longer lines are cut to 1022 bytes, so the closing null always fits in line. The
            // split gets this copy because it takes writable text that ends in a null.
            const size_t kept = n < 1022 ? n : 1022;
            std::memcpy(line, start, kept);
            line[kept] = '\0';
            total += SplitFields(line, fields, 100, "|");
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadAndSplitList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::RunInterleaved(argc, argv); }
