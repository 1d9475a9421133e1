// A MULTI fundamentals table of 6,000 securities and 20 columns (code,
// name and 18 figures of two structures) filled from the stand-in library,
// beside the bare library calls for the same records plus one snprintf per
// cell.
// check: BM_FillMultiTable BM_BareLibraryCalls <= 3

#include "terminal/lists/fundamentals/FinDataHost.h"
#include "terminal/lists/fundamentals/JbfxGnWnd.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/settings/OutsideLoaders.h"

#include "bench/BenchSupport.h"

#include "tests/support/market_gen/FisdatGen.h"

#include "outside/fisdat/Fisdat.h"
#include "outside/listaro/Listaro.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used both for the generated fundamentals and as the trading date of the tables, so the two
// agree.
constexpr int kFillDate = 20070815;

// Everything both benchmarks need, built in dependency order: files, library, tables, data host,
// then the window. A failed step aborts, since a half-built rig would time an empty table.
struct FillRig {
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CFinDataHost> host;
    std::unique_ptr<QWidget> parent;
    // Not deleted here: the window is created on parent, which the destructor releases first.
    CJbfxGnWnd* window = nullptr;
    std::vector<std::pair<std::string, int>> securities; // code, market
    std::string native;

    FillRig()
    {
        native = benchsupport::MakeTempFolder();
        const std::string folder = benchsupport::ProgramPath(native);
        const marketgen::Market market = benchsupport::WriteMarket(folder, 3000, 3000);
        if (!marketgen::WriteFundamentals(native, market, kFillDate))
            std::abort();
        // The library must lie in the program folder before LoadFisdat is called below.
        std::filesystem::copy_file(QOR_LIB_Fisdat, std::filesystem::path(native) / "libfisdat.so");
        AppGlobals().programFolder = folder;
        AppGlobals().userFolder = folder;
        TableState().tradingDate = kFillDate;
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder);
        if (store->LoadStockTables(1) != 1 || !LoadFisdat())
            std::abort();
        host = std::make_unique<CFinDataHost>();
        if (!host->Init(FisdatLibrary()))
            std::abort();
        // Set before the window is created, so that the window finds the host from the start.
        SetFinDataHost(host.get());

        GnRecord r;
        std::strcpy(r.name, "bench");
        r.type = kGnTypeMulti;
        r.domainType = kGnDomainFixed;
        for (int m = 0; m < 2; ++m)
            for (const StockRecord& s : m == 0 ? market.sz : market.sh) {
                const std::string code(s.code, strnlen(s.code, 6));
                // The domain is one comma-separated text of market:code items, such as
                // 0:000001,0:000002. The securities vector keeps the same order for the bare
                // library loop.
                r.domainGP += (r.domainGP.empty() ? "" : ",") + std::to_string(m) + ":" + code;
                securities.emplace_back(code, m);
            }
        auto column = [&r](const char* name, int type, const char* formula) {
            GnColumn c;
            std::strcpy(c.name, name);
            c.dataType = type;
            c.decimalDigits = 2;
            std::strcpy(c.formula, formula);
            r.columns.push_back(c);
        };
        column("&Code", 0, "");
        column("&Name", 0, "");
        const std::vector<marketgen::FisdatStructDef> catalogue = marketgen::DemoCatalogue();
        for (const marketgen::FisdatStructDef& s : catalogue)
            for (const marketgen::FisdatFieldDef& f : s.fields) {
                // The code and name columns leave room for 18 figures, taken in catalogue order.
                // The break leaves only the inner loop, but every later structure stops at its
                // first field as well.
                if (r.columns.size() == 20)
                    break;
                char text[64];
                // A field F of structure 1 gives the formula CW0001.F(LAST4); the id is printed as
                // four hexadecimal digits.
                std::snprintf(text, sizeof text, "CW%04X.%s(LAST4)", static_cast<unsigned>(s.id), f.name.c_str());
                column(f.name.c_str(), f.type == 'c' ? 0 : f.type == 'i' ? 2 : 1, text);
            }
        r.columnCount = static_cast<int>(r.columns.size());
        // A catalogue with fewer than 18 fields would make a narrower table and a ratio that
        // cannot be compared, so it aborts.
        if (r.columnCount != 20)
            std::abort();
        parent = std::make_unique<QWidget>();
        parent->resize(1000, 700);
        window = new CJbfxGnWnd(r, parent.get());
        // The window must have taken every security of the domain, or the fill would handle fewer
        // rows than the bare loop.
        if (!window->Create(CRect(0, 0, 1000, 700), 9800) || window->Stocks().size() != securities.size())
            std::abort();
    }
    ~FillRig()
    {
        // The order matters: the widgets go first, then the global pointer to the host, then the
        // host lets go of the library before it is unloaded. The files are deleted last.
        parent.reset();
        SetFinDataHost(nullptr);
        host->Uninit();
        FreeFisdat();
        std::error_code ec;
        std::filesystem::remove_all(native, ec);
    }
};

// The slot is separate from Rig so that main can empty it without building a rig when no benchmark
// ran. Emptying it there also keeps the widgets from living on until static destruction, after the
// application is gone.
std::unique_ptr<FillRig>& RigSlot()
{
    static std::unique_ptr<FillRig> rig;
    return rig;
}

// Built on first use, inside a benchmark, because its widgets need an existing QApplication.
FillRig& Rig()
{
    if (!RigSlot())
        RigSlot() = std::make_unique<FillRig>();
    return *RigSlot();
}

void BM_FillMultiTable(benchmark::State& state)
{
    FillRig& rig = Rig();
    for (auto _ : state) {
        rig.window->Fill();
        benchmark::DoNotOptimize(rig.window->List()->RowCount());
    }
    // Reports the row count beside the time, so that a fill which came out short can be seen.
    state.counters["rows"] = rig.window->List()->RowCount();
}
BENCHMARK(BM_FillMultiTable)->Unit(benchmark::kMillisecond);

// The records a fill needs, fetched straight from the library (one call per
// structure and security, as the host's kept record allows), and one
// number formatted per cell.
void BM_BareLibraryCalls(benchmark::State& state)
{
    FillRig& rig = Rig();
    // The library's entry is cast to its call signature once, outside the timed loop.
    const auto getData = reinterpret_cast<Fisdat_GetDataFn>(FisdatLibrary().GetData);
    std::vector<char> record(kFisdatRecordSize);
    const int period = 200612;
    for (auto _ : state) {
        int hits = 0;
        char text[64];
        for (const auto& [code, market] : rig.securities) {
            // Two calls per security: 6,000 securities make 12,000 calls in each iteration, and
            // the loop below 120,000 formatted numbers.
            for (int16_t id : {int16_t(1), int16_t(2)})
                hits += getData(code.c_str(), static_cast<int16_t>(market), 0, 0, period, 0, 0, 0, 0, 0, id,
                                record.data(), 1, 0);
            // The number printed is just a byte of the record turned into a double. Its value does
            // not matter, only the cost of formatting one number per column.
            for (int c = 0; c < 20; ++c)
                benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%f", record[size_t(c)] * 1.0));
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_BareLibraryCalls)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The cleanup empties the slot, which runs the rig's destructor if a rig was built and does
    // nothing otherwise.
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] { RigSlot().reset(); });
}
