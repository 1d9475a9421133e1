// The code finder over 1 MB of mixed text (Chinese and ASCII words, digit
// runs, codes and names of securities) with both exchanges registered with
// names, beside one dictionary lookup per byte position of the same text in
// the same dictionary. The finder looks up once per digit run and once per
// distinct name length at each character start, so it may take at most
// 2 x (distinct name lengths + 1) times the reference; the generated
// market's names have the number of lengths stated below (the benchmark
// stops when they differ).
// check: BM_ScanText BM_LookupPerByte <= 14
#include "bench/BenchSupport.h"

#include "terminal/blocks/StockCodeExtractor.h"

#include "terminal/market/StockDataStore.h"

#include "platform/text/CodePage.h"

#include <QApplication>

#include <cstdio>
#include <random>

namespace {

constexpr size_t kNameLengths = 6;

struct ScanRig {
    CStockDataStore* store = nullptr;
    std::string text;
};

ScanRig& Rig()
{
    static ScanRig rig = [] {
        ScanRig r;
        const std::string win = benchsupport::ProgramPath(benchsupport::MakeTempFolder());
        benchsupport::WriteMarket(win, 2000, 2000);
        r.store = new CStockDataStore;
        r.store->SetUserFolder(win);
        if (r.store->LoadStockTables(1) != 1)
            std::abort();
        CStockCodeExtractor& scanner = CodeScanner();
        if (scanner.NameLengths().size() != kNameLengths) {
            std::fprintf(stderr, "name lengths: %zu, the check assumes %zu\n", scanner.NameLengths().size(),
                         kNameLengths);
            std::abort();
        }
        std::mt19937 rng(34);
        const std::string words[] = {plat::EncodeText(950, u"今日市場走勢平穩，成交量放大。"_qs), "stock ", "the ",
                                     "2026-12-17 ", "Tel 02112345678 "};
        const int count = r.store->GetStockCount(10);
        while (r.text.size() < (size_t(1) << 20)) {
            const unsigned pick = rng() % 10;
            if (pick < 5) {
                r.text += words[rng() % 5];
            } else {
                const StockRecord* s = r.store->GetStock(static_cast<int16_t>(rng() % count));
                r.text += pick < 8 ? std::string(s->code, strnlen(s->code, sizeof s->code))
                                   : std::string(s->name, strnlen(s->name, sizeof s->name));
                r.text += ' ';
            }
        }
        return r;
    }();
    return rig;
}

void BM_ScanText(benchmark::State& state)
{
    ScanRig& rig = Rig();
    CStockCodeExtractor& scanner = CodeScanner();
    for (auto _ : state) {
        scanner.Scan(rig.text.data(), rig.text.size(), 3);
        benchmark::DoNotOptimize(scanner.ResultCount());
    }
}

void BM_LookupPerByte(benchmark::State& state)
{
    ScanRig& rig = Rig();
    CStockCodeExtractor& scanner = CodeScanner();
    const size_t n = rig.text.size();
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i + 6 <= n; ++i)
            hits += scanner.Lookup(1, rig.text.data() + i, 6) >= 0;
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

BENCHMARK(BM_ScanText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPerByte)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::RunInApplication<QApplication>(argc, argv); }
