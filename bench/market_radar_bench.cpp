// The market radar and the condition warnings on the alert polling's quote
// replies: one reply of 80 securities, and a pass over 6,000, through the
// main frame's scan (decoding, then the radar and the price-break checks of
// every security), beside decoding the same replies alone in the same run.
// The radar and the condition warnings are on with their rules at the
// defaults, no sound and no pop-up (the list windows are a counter), every
// listed security has a price-break entry and no formula slot is set.
// check: BM_AlertScanOneReply BM_DecodeOneReplyAlone <= 2
// check: BM_AlertScanFullMarket BM_DecodeFullMarketAlone <= 2

#include "bench/BenchSupport.h"
#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/ui/MessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/PriceRules.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqCodec.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/MarketRadar.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures what the alert checks add to the decoding of quote replies. Setup writes a generated
// market to a temporary folder, loads it into the store, switches the warnings on and encodes the
// market's quotes as reply bodies, all before the timing loops. The scan benchmarks hand these
// bodies to the main frame, while the decode benchmarks hand the same ones straight to the
// protocol. Store, protocol, frame and the global settings are shared by all four, and main takes
// them down at the end. The sender drops each request and returns 0, so nothing goes out through
// it.
class NullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

// The frame is declared after the store and the protocol, so it is destroyed before them.
struct RadarFixture {
    std::string folder; // native form
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CHqProtocol> proto;
    NullSender sender;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::string> pages; // routing-43 reply bodies of 80 securities
    int warnings = 0;
};

// Builds the fixture on the first call and returns the same one afterwards. The frame serves as
// the mark that this has been done, so after a reset of the frame another call would build
// everything again.
RadarFixture& Setup()
{
    static RadarFixture f;
    if (f.frame)
        return f;
    f.folder = benchsupport::MakeTempFolder();
    const std::string win = benchsupport::ProgramPath(f.folder);
    AppGlobals().programFolder = win;
    AppGlobals().userFolder = win + "V0002\\";
    // The tables must be on disk in the user folder before the store loads them from there.
    const marketgen::Market m = benchsupport::WriteMarket(AppGlobals().userFolder, 3000, 3000);
    f.store = std::make_unique<CStockDataStore>();
    f.store->SetUserFolder(AppGlobals().userFolder);
    f.store->LoadStockTables(1);
    f.proto = std::make_unique<CHqProtocol>();
    f.proto->Init(&f.sender);
    SetHqProtocol(f.proto.get());

    UserSettings().WarnSwitch = 1;
    UserSettings().TjWarnSwitch = 1;
    Shell().connect.hasWebInfo = 0;
    LayoutTables& t = Layouts();
    // The reset to defaults comes first, since it would overwrite the two switches set after it.
    t.radar = RadarSettingsRecord{};
    t.radar.sound = 0;
    t.radar.popupList = 0;
    t.warnExtras.sound = 0;
    t.warnExtras.popupList = 0;
    t.formulaWarns.fill(FreeFormulaWarnEntry());
    Alerts().range = 0;
    Alerts().priceWarn.clear();
    for (int exchange = 0; exchange < 2; ++exchange)
        for (const StockRecord& r : exchange == 0 ? m.sz : m.sh) {
            // The break leaves the inner loop only; once the list is full, the second exchange
            // stops at its first record.
            if (static_cast<int>(Alerts().priceWarn.size()) >= kMaxPriceWarnings)
                break;
            PriceWarnEntry e{};
            std::memcpy(e.code, r.code, 6);
            e.market = static_cast<int8_t>(r.market);
            // The limits are wide apart: a price of 12.34, for one, lies well between 0.5 and
            // 1000.
            e.upper = 1000.0f;
            e.lower = 0.5f;
            AlertStockEntry stored;
            // A bytewise copy between two types: it needs PriceWarnEntry to be at least as large
            // as AlertStockEntry, with the fields at the same offsets.
            std::memcpy(&stored, &e, sizeof stored);
            Alerts().priceWarn.push_back(stored);
        }

    for (int exchange = 0; exchange < 2; ++exchange) {
        const auto& table = exchange == 0 ? m.sz : m.sh;
        const auto& quotes = exchange == 0 ? m.szQuotes : m.shQuotes;
        // Pages never mix exchanges. A table of 3,000 gives 38 pages, 37 of 80 securities and a
        // last one of 40.
        for (size_t first = 0; first < table.size(); first += 80) {
            wire::Writer w;
            const size_t n = std::min<size_t>(80, table.size() - first);
            // The body opens with a zero word and the item count, so the count has to be known
            // before the items are written.
            w.U16(0).U16(static_cast<unsigned>(n));
            for (size_t i = first; i < first + n; ++i) {
                const StockRecord& r = table[i];
                // A code may fill its 6 bytes with no terminator, hence the bounded length.
                const std::string code(r.code, strnlen(r.code, 6));
                // A security beyond the end of the quote list gets an empty snapshot, which keeps
                // the item count true.
                const QuoteSnapshot s = i < quotes.size() ? quotes[i] : QuoteSnapshot{};
                wire::SnapshotItem(w, r.market, code, r.priceDecimals, IsIndexCode(code.c_str(), r.market) != 0, s, true,
                                   false);
            }
            f.pages.push_back(w.bytes);
        }
    }

    f.frame = std::make_unique<CMainFrame>();
    // Set before LoadFrame, so a save asked for through this hook while loading does nothing.
    f.frame->saveSettings = [] {};
    f.frame->LoadFrame();
    // Calls Setup again from inside a scan, which works because the frame already exists by then.
    // It counts calls and ignores the argument.
    f.frame->warningListNotify = [](int) { ++Setup().warnings; };
    return f;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int Length(const std::string& s) { return static_cast<int>(s.size()); }

void BM_AlertScanOneReply(benchmark::State& state)
{
    // The same body goes in each round, so the quotes don't change between scans.
    RadarFixture& f = Setup();
    for (auto _ : state)
        f.frame->OnAlertScan(Bytes(f.pages[0]), Length(f.pages[0]));
}
BENCHMARK(BM_AlertScanOneReply)->Unit(benchmark::kMicrosecond);

void BM_DecodeOneReplyAlone(benchmark::State& state)
{
    RadarFixture& f = Setup();
    // Room for the largest page, matching the limit passed below; allocated once, outside the
    // timing.
    std::vector<KeyedSnapshot> items(80);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.proto->GetMultiQuote(Bytes(f.pages[0]), Length(f.pages[0]), items.data(), 80));
}
BENCHMARK(BM_DecodeOneReplyAlone)->Unit(benchmark::kMicrosecond);

void BM_AlertScanFullMarket(benchmark::State& state)
{
    RadarFixture& f = Setup();
    // One round is the whole market, so the time reported is for all pages together.
    for (auto _ : state)
        for (const std::string& page : f.pages)
            f.frame->OnAlertScan(Bytes(page), Length(page));
}
BENCHMARK(BM_AlertScanFullMarket)->Unit(benchmark::kMillisecond);

void BM_DecodeFullMarketAlone(benchmark::State& state)
{
    RadarFixture& f = Setup();
    std::vector<KeyedSnapshot> items(80);
    for (auto _ : state) {
        // The buffer is overwritten by each page; the sum keeps every call's result in use.
        int decoded = 0;
        for (const std::string& page : f.pages)
            decoded += f.proto->GetMultiQuote(Bytes(page), Length(page), items.data(), 80);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeFullMarketAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TheProxySettings() = ProxySettings{};
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        RadarFixture& f = Setup();
        std::fprintf(stderr, "warnings announced: %d\n", f.warnings);
        // The frame goes first, while the protocol and the store still exist; the global protocol
        // pointer is then cleared before the static fixture is destroyed at exit.
        f.frame.reset();
        SetHqProtocol(nullptr);
        f.store.reset();
        std::error_code ec;
        // With an error code given, a failed removal is ignored instead of throwing.
        std::filesystem::remove_all(f.folder, ec);
    });
}
