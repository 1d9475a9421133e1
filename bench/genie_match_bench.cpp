// The keyboard genie over 12,000 exchange and 5,000 extended securities for
// a few typed texts, beside a plain prefix scan of the codes of the same
// records.
// The genie also reads the spell code and name, a further cache line or two
// of each 250-byte record, and passes over the extended securities twice
// (codes, then spell codes), so it runs several times the code-only scan.
// check: BM_Genie6 BM_PrefixScan <= 12
// check: BM_Genie60 BM_PrefixScan <= 12
// check: BM_Genie600 BM_PrefixScan <= 16
// check: BM_GeniePFYH BM_PrefixScan <= 16
#include "terminal/formula/engine/GenieMatch.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const std::vector<StockRecord>& Records()
{
    static const std::vector<StockRecord> recs = [] {
        std::vector<StockRecord> r(17000);
        uint32_t seed = 3;
        for (size_t i = 0; i < r.size(); ++i) {
            std::memset(&r[i], 0, sizeof r[i]);
            std::snprintf(r[i].code, sizeof r[i].code, "%s%04d", i < 12000 ? (i % 2 ? "60" : "00") : "30",
                int(i % 10000));
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1103515245u + 12345u;
                r[i].spell[k] = char('A' + (seed >> 16) % 26);
            }
            std::memcpy(r[i].name, r[i].spell, 4);
        }
        return r;
    }();
    return recs;
}

void RunGenie(benchmark::State& state, const char* text)
{
    const auto& recs = Records();
    std::vector<const StockRecord*> ext;
    for (size_t i = 12000; i < recs.size(); ++i)
        ext.push_back(&recs[i]);
    GenieSources src;
    src.records = recs.data();
    src.count = 12000;
    src.extOn = true;
    src.extRecords = ext.data();
    src.extCount = int(ext.size());
    std::vector<int32_t> out(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(MatchGenieCandidates(text, false, 20000, out.data(), int(out.size()), src));
}

void BM_Genie6(benchmark::State& s) { RunGenie(s, "6"); }
void BM_Genie60(benchmark::State& s) { RunGenie(s, "60"); }
void BM_Genie600(benchmark::State& s) { RunGenie(s, "600"); }
void BM_GeniePFYH(benchmark::State& s) { RunGenie(s, "PFYH"); }

void BM_PrefixScan(benchmark::State& state)
{
    const auto& recs = Records();
    std::vector<int32_t> out(20000);
    for (auto _ : state) {
        int n = 0;
        for (size_t i = 0; i < recs.size(); ++i)
            if (std::strncmp(recs[i].code, "60", 2) == 0)
                out[n++] = int32_t(i);
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

BENCHMARK(BM_Genie6);
BENCHMARK(BM_Genie60);
BENCHMARK(BM_Genie600);
BENCHMARK(BM_GeniePFYH);
BENCHMARK(BM_PrefixScan);
int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
