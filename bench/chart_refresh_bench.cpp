// The chart views' quote refresh: a reply of 80 securities decoded by each
// of two chart views of 16 K-line units and passed as 2233 to the units of
// both (each unit hears of its own security), beside decoding the same
// reply twice, in the same run.
// check: BM_RefreshTwoChartViews BM_DecodeRefreshTwice <= 1.3

#include "bench/BenchSupport.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqProtocol.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/ui/MessageBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Accepts each request and sends nothing, so the protocol object can be set up without a
// connection.
class NullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

struct Fixture {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    NullSender sender;
    CHqProtocol protocol;
    std::string body;
    std::unique_ptr<CComView> views[2];
};

Fixture& Setup()
{
    // Built on the first call and shared by both benchmarks. The fixture is held by a plain
    // pointer, so no static destructor touches its views after the application is gone; main's
    // lambda releases its parts instead.
    static Fixture* f = [] {
        auto* x = new Fixture;
        x->folder = benchsupport::MakeTempFolder();
        const std::string win = benchsupport::ProgramPath(x->folder);
        const marketgen::Market m = benchsupport::WriteMarket(win, 400, 400);
        x->store = std::make_unique<CStockDataStore>();
        x->store->SetUserFolder(win);
        x->store->LoadStockTables(1);
        x->protocol.Init(&x->sender);
        SetHqProtocol(&x->protocol);

        wire::Writer w;
        // The second number is the item count and has to agree with the loop below and with the 80
        // passed to GetMultiQuote.
        w.U16(0).U16(80);
        for (int i = 0; i < 80; ++i) {
            // The reply carries entries 100 to 179 of the generated sh list, each with the quote
            // at the same index.
            const StockRecord& r = m.sh[static_cast<size_t>(i + 100)];
            // strnlen stops at 6 characters, so a code that fills its field without a terminating
            // zero is still read correctly.
            const std::string code(r.code, strnlen(r.code, 6));
            wire::SnapshotItem(w, r.market, code, r.priceDecimals, IsIndexCode(code.c_str(), r.market) != 0,
                               m.shQuotes[static_cast<size_t>(i + 100)], true, false);
        }
        x->body = w.bytes;

        UserSettings().MulNum = 16;
        for (auto& v : x->views) {
            v = std::make_unique<CComView>();
            v->OnCreate();
            v->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
            v->OnInitialUpdate();
            // The indexes run 500, 503 and so on to 545. Less the 400 they are 100 to 145, all
            // inside the 100 to 179 the reply carries, so no unit is left without a quote.
            for (int i = 0; i < 16; ++i)
                v->multiStocks[i] = static_cast<int16_t>(400 + 100 + i * 3);
            v->SetScreenCode(0x80000, -1);
        }
        return x;
    }();
    return *f;
}

void BM_RefreshTwoChartViews(benchmark::State& state)
{
    Fixture& f = Setup();
    const auto* body = reinterpret_cast<const uint8_t*>(f.body.data());
    const int length = static_cast<int>(f.body.size());
    for (auto _ : state) {
        // Each view decodes the whole reply itself, so one iteration holds two decodes, the same
        // number as the reference.
        for (auto& v : f.views)
            benchmark::DoNotOptimize(v->DecodeRefreshReply(0, body, length));
    }
}
BENCHMARK(BM_RefreshTwoChartViews)->Unit(benchmark::kMicrosecond);

void BM_DecodeRefreshTwice(benchmark::State& state)
{
    Fixture& f = Setup();
    const auto* body = reinterpret_cast<const uint8_t*>(f.body.data());
    const int length = static_cast<int>(f.body.size());
    // The quotes go to the table, as the views' decoding leaves them: no
    // copy of the items is kept.
    for (auto _ : state) {
        // Two passes, one for each view of the other benchmark; what the ratio shows beyond them
        // is the cost of passing the quotes on to the units.
        for (int k = 0; k < 2; ++k)
            benchmark::DoNotOptimize(f.protocol.GetMultiQuote(body, length, nullptr, 80));
    }
}
BENCHMARK(BM_DecodeRefreshTwice)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The views go first, while the protocol and the store still exist; then the global protocol
    // pointer is cleared, and the store goes before its folder is deleted. If no benchmark has
    // called Setup, this call builds the fixture just to take it down.
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        Fixture& f = Setup();
        for (auto& v : f.views)
            v.reset();
        SetHqProtocol(nullptr);
        f.store.reset();
        std::error_code ec;
        std::filesystem::remove_all(f.folder, ec);
    });
}
