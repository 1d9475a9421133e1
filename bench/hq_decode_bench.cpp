// Decoding a quote reply of 6,000 securities and a K-line reply of 2,000
// bars, each beside zlib inflate of the same body compressed, as it comes
// off the wire.
// check: BM_DecodeQuoteReply BM_InflateQuoteReply <= 2
// check: BM_DecodeKLineReply BM_InflateKLineReply <= 2
#include "bench/BenchSupport.h"
#include "terminal/link/HqCodec.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/terminal/market_gen/MarketGen.h"

#include "terminal/core/PriceRules.h"
#include "terminal/core/StockDataStore.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSecurities = 6000;
constexpr int kBars = 2000;

struct Fixture {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::string quoteBody, quoteZip;
    std::string klineBody, klineZip;
    StockRecord stock{};

    static std::string Deflate(const std::string& in)
    {
        uLongf size = compressBound(static_cast<uLong>(in.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), 6);
        out.resize(size);
        return out;
    }

    Fixture()
    {
        folder = benchsupport::MakeTempFolder() + "/";
        marketgen::Options o;
        o.quoteCaches = false;
        const marketgen::Market m = benchsupport::WriteMarket(folder, 3000, 3000, o);
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder);
        store->LoadStockTables(1);

        wire::Writer q;
        int i = 0;
        for (const auto* table : {&m.sz, &m.sh})
            for (const StockRecord& r : *table) {
                QuoteSnapshot s{};
                const float c = r.storedClose > 0 ? r.storedClose : 10;
                s.last = std::round(c * 101) / 100;
                s.prevClose = c;
                s.open = c;
                s.high = s.last + 0.1f;
                s.low = c - 0.1f;
                s.volume = 100000u + static_cast<uint32_t>(i) * 37;
                s.curVolume = 300;
                s.amount = 1.5e7f;
                s.average = c;
                for (int k = 0; k < 5; ++k) {
                    s.bidPrice[k] = s.last - 0.01f * (k + 1);
                    s.askPrice[k] = s.last + 0.01f * (k + 1);
                    s.bidVolume[k] = 100 * (k + i % 7);
                    s.askVolume[k] = 90 * (k + i % 5);
                }
                char code[7] = {};
                std::memcpy(code, r.code, 6);
                wire::SnapshotItem(q, r.market, code, r.priceDecimals, IsIndexCode(code, r.market) != 0, s, true,
                                   false);
                ++i;
            }
        quoteBody = q.bytes;
        quoteZip = Deflate(quoteBody);

        std::memcpy(stock.code, "600000", 7);
        stock.market = 1;
        stock.priceDecimals = 2;
        std::vector<KLineBar> bars(kBars);
        double price = 10;
        for (int b = 0; b < kBars; ++b) {
            KLineBar& k = bars[static_cast<size_t>(b)];
            k.date = 20000101 + b;
            k.open = static_cast<float>(price);
            price *= 1 + 0.01 * std::sin(b * 0.7);
            k.close = static_cast<float>(price);
            k.high = std::max(k.open, k.close) + 0.05f;
            k.low = std::min(k.open, k.close) - 0.05f;
            k.volume = 100000u + static_cast<uint32_t>(b) * 13;
            k.amount = 1e7f + static_cast<float>(b);
        }
        wire::Writer kl;
        wire::KLineItems(kl, bars.data(), kBars, false, false);
        klineBody = kl.bytes;
        klineZip = Deflate(klineBody);
    }
    ~Fixture()
    {
        store.reset();
        const std::string cmd = "rm -rf '" + folder + "'";
        if (folder.rfind("/tmp/qor_hqbench_", 0) == 0 && std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void Inflate(benchmark::State& state, const std::string& zip, size_t size)
{
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(out.size());
        uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(zip.data()), static_cast<uLong>(zip.size()));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_DecodeQuoteReply(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<QuoteSnapshot> quotes(kSecurities);
    for (auto _ : state) {
        CHqReader in(f.quoteBody.data(), f.quoteBody.size());
        for (int i = 0; i < kSecurities; ++i)
            DecodeSnapshot(in, &quotes[static_cast<size_t>(i)], true, false);
        benchmark::DoNotOptimize(quotes.data());
    }
}

void BM_InflateQuoteReply(benchmark::State& state) { Inflate(state, F().quoteZip, F().quoteBody.size()); }

void BM_DecodeKLineReply(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<KLineBar> bars(kBars);
    for (auto _ : state) {
        CHqReader in(f.klineBody.data(), f.klineBody.size());
        DecodeKLineBars(&f.stock, in, bars.data(), kBars, false);
        benchmark::DoNotOptimize(bars.data());
    }
}

void BM_InflateKLineReply(benchmark::State& state) { Inflate(state, F().klineZip, F().klineBody.size()); }

BENCHMARK(BM_DecodeQuoteReply);
BENCHMARK(BM_InflateQuoteReply);
BENCHMARK(BM_DecodeKLineReply);
BENCHMARK(BM_InflateKLineReply);

} // namespace

BENCHMARK_MAIN();
