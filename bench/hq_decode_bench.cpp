// Decoding a quote reply of 6,000 securities and a K-line reply of 2,000
// bars, each beside zlib inflate of the same body compressed, as it comes
// off the wire. The quote reply, inflated and decoded, is checked against
// the least that gives its numbers: the same inflate followed by a plain
// read of every field of every item into an array.
// check: BM_InflateAndDecodeQuoteReply BM_InflateAndReadQuoteFields <= 1.5
// check: BM_DecodeKLineReply BM_InflateKLineReply <= 2
#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "terminal/link/HqCodec.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Builds the two reply bodies once, in memory, and times several ways of reading them. The fixture
// turns a generated market and a made-up price series into items through wire::Writer and keeps
// each body both plain and deflated; the benchmarks only read these strings. Items follow one
// another with varying lengths, so the readers go through them in order from the first byte. The
// loops count items by this constant, which therefore has to equal the number the fixture wrote:
// 3,000 for each of two markets.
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
        // compressBound gives the largest size the deflated data can reach, so the buffer cannot
        // be too small. compress2 then overwrites size with the length really used, and the resize
        // below cuts the string to it.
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
        // The index i runs on across both tables, so the volumes differ from item to item over the
        // whole reply and not just within one market.
        for (const auto* table : {&m.sz, &m.sh})
            for (const StockRecord& r : *table) {
                QuoteSnapshot s{};
                // A record with no stored close gets 10, which keeps every price derived from c
                // above zero.
                const float c = r.storedClose > 0 ? r.storedClose : 10;
                // About one percent over the previous close, rounded to cents: a close of 12.34
                // gives 1246.34, rounded to 1246, so 12.46.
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
                    // The remainder varies the sizes between items: for i = 8 it is 1, so the five
                    // bid volumes are 100 to 500, while for i = 7 they are 0 to 400.
                    s.bidVolume[k] = 100 * (k + i % 7);
                    s.askVolume[k] = 90 * (k + i % 5);
                }
                // Seven zeroed bytes for a six-character code, so the copy below always ends in a
                // terminator.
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
            // Each bar opens at the price the one before closed at. The sine changes sign along
            // the series, so the bars both rise and fall, by at most one percent: bar 0 stays at
            // 10, bar 1 closes near 10.064.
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
        // The store goes before the folder it was loaded from. The removal takes an error code so
        // that a failure does not throw out of the destructor.
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& F()
{
    // Built on the first call. Each benchmark calls F() before its timed loop, so the building is
    // not counted in any figure.
    static Fixture f;
    return f;
}

void Inflate(benchmark::State& state, const std::string& zip, size_t size)
{
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        // uncompress reads n as the room available and writes back the length produced, so it is
        // set anew on each pass.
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
        // A fresh reader for each pass starts again at the first item.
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

// The reply as it arrives: inflated, then each item decoded.
void BM_InflateAndDecodeQuoteReply(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<uint8_t> body(f.quoteBody.size());
    std::vector<QuoteSnapshot> quotes(kSecurities);
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(body.size());
        uncompress(body.data(), &n, reinterpret_cast<const Bytef*>(f.quoteZip.data()),
                   static_cast<uLong>(f.quoteZip.size()));
        // The reader is given the length inflate reported, not the buffer's size.
        CHqReader in(body.data(), n);
        for (int i = 0; i < kSecurities; ++i)
            if (!DecodeSnapshot(in, &quotes[static_cast<size_t>(i)], true, false))
                state.SkipWithError("the reply did not decode");
        benchmark::DoNotOptimize(quotes.data());
    }
}

// One number of the reply, plainly: six bits and a sign in the first byte,
// seven more in each byte that follows while the top bit is set.
inline const uint8_t* PlainNumber(const uint8_t* p, int64_t* out)
{
    // For example, the bytes C5 02: the first gives 5, a set sign bit and a set top bit; the
    // second adds 2 << 6 = 128 and ends the number, so the result is -133.
    int64_t v = *p & 0x3F;
    const bool negative = *p & 0x40;
    int shift = 6;
    // The test looks at the current byte and then steps past it, so inside the loop p is at the
    // next byte, and at the end it is just behind the number's last one.
    while (*p++ & 0x80) {
        v |= int64_t(*p & 0x7F) << shift;
        shift += 7;
    }
    *out = negative ? -v : v;
    return p;
}

// Every field of every item read into one array: the key, the tag, the
// numbers, the amount and the flags, in the order the items carry them,
// without conversion or checks.
void BM_InflateAndReadQuoteFields(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<uint8_t> body(f.quoteBody.size() + 16);
    // Slots for one item. A stock fills 37: key, tag, 9 numbers, amount, 24 numbers and flags; an
    // item with 14 further numbers fills 27. The fixed stride keeps each field of an item at a
    // known place, whatever the items before it held.
    constexpr size_t kFields = 40;
    std::vector<int64_t> fields(size_t(kSecurities) * kFields);
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(f.quoteBody.size());
        uncompress(body.data(), &n, reinterpret_cast<const Bytef*>(f.quoteZip.data()),
                   static_cast<uLong>(f.quoteZip.size()));
        const uint8_t* p = body.data();
        int64_t* out = fields.data();
        for (int i = 0; i < kSecurities; ++i, out += kFields) {
            // The second byte of the key tells the two item shapes apart: below 'A', as a digit
            // is, 24 numbers follow the amount, otherwise 14.
            const bool stock = p[1] < 'A';
            int64_t* v = out;
            // Seven bytes go into an eight-byte slot; the last byte keeps the zero the vector
            // began with.
            std::memcpy(v++, p, 7);
            p += 7;
            uint16_t tag;
            std::memcpy(&tag, p, 2);
            *v++ = tag;
            p += 2;
            for (int k = 0; k < 9; ++k)
                p = PlainNumber(p, v++);
            // The amount is a raw four-byte float between the two runs of numbers, so it is copied
            // and not read with PlainNumber.
            float amount;
            std::memcpy(&amount, p, 4);
            *v++ = int64_t(amount);
            p += 4;
            for (int k = 0, more = stock ? 24 : 14; k < more; ++k)
                p = PlainNumber(p, v++);
            uint16_t flags;
            std::memcpy(&flags, p, 2);
            *v = flags;
            p += 2;
        }
        // Nothing in an item gives its length, so one wrong field count would shift all that
        // follows. Ending exactly at the inflated length shows that the shapes and the item count
        // fit the reply.
        if (p != body.data() + n)
            state.SkipWithError("the plain read did not end with the reply");
        benchmark::DoNotOptimize(fields.data());
    }
}

BENCHMARK(BM_DecodeQuoteReply);
BENCHMARK(BM_InflateQuoteReply);
BENCHMARK(BM_InflateAndDecodeQuoteReply);
BENCHMARK(BM_InflateAndReadQuoteFields);
BENCHMARK(BM_DecodeKLineReply);
BENCHMARK(BM_InflateKLineReply);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
