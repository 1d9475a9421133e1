// An equal-quantity batch sell of 699 accounts through the batch sell
// form's loop (checks, confirmation, one order per account, the answers
// counted, the summary) beside a bare TCP client and server on loopback
// exchanging the same request and answer bytes one after the other. The
// first batch goes to the test gateway and its bytes are kept; after it the
// relay answers every batch from the kept bytes, as the bare server does,
// so the ratio is the client's cost per order. The pair runs interleaved.
// check: BM_SellLotsPerOrder BM_BareSellRoundTrip <= 3
#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "bench/OrderBatchRig.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "trading/formkit/FormState.h"
#include "trading/orders/WTSellLots.h"

namespace {

constexpr int kSellOrders = 699;

struct SellLotsRig {
    // 1400 shareholders: 700 in Shenzhen.
    orderbatch::Link link {"sell_lots_bench_", 1400};
    std::unique_ptr<CWTSellLots> form;
    bool ok = false;

    SellLotsRig()
    {
        if (!link.ok)
            return;
        form = std::make_unique<CWTSellLots>();
        form->resize(800, 600);
        form->SetSetting(dispatch::FormSetting::FunctionId, 3003);
        form->OnInitialUpdate();
        form->show();
        PostMessage(form->GetSafeHwnd(), 0x5540, 0, 0);
        if (!Settle())
            return;
        form->SetMode(CWTSellLots::kEqual);
        form->SetItemText(CWTSellLots::IDC_CODE, "000001");
        form->ApplyCode();
        if (!Settle())
            return;
        form->SetItemText(CWTSellLots::IDC_START, "1");
        form->SetItemText(CWTSellLots::IDC_COUNT, std::to_string(kSellOrders));
        form->SetItemText(CWTSellLots::IDC_PRICE, "10.05");
        form->SetItemText(CWTSellLots::IDC_QUANTITY, "100");
        // The first batch against the gateway, its bytes kept.
        link.relay.SetMode(orderbatch::Relay::kRecord);
        const int before = link.gateway.OrdersAccepted();
        const bool recorded = Batch() && link.gateway.OrdersAccepted() - before == kSellOrders;
        exchanges = link.relay.Exchanges();
        if (!recorded || static_cast<int>(exchanges.size()) < kSellOrders)
            return;
        link.relay.SetMode(orderbatch::Relay::kAnswer);
        bare = std::make_unique<orderbatch::BareExchange>(exchanges);
        ok = bare->ok();
    }
    ~SellLotsRig() { form.reset(); }
    bool Settle()
    {
        return orderbatch::Spin([&] {
            return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->ListReady() && formkit::FormIdle() &&
                   !form->Series().Running();
        });
    }
    // One batch through the form; false when it did not end with every
    // exchange of the kept batch answered.
    bool Batch()
    {
        const int before = link.relay.Answered();
        form->OnOrderButton();
        return Settle() && !form->Busy() && formkit::BatchRunning() == 0 &&
               (exchanges.empty() || link.relay.Answered() - before == static_cast<int>(exchanges.size()));
    }
    std::vector<orderbatch::Exchange> exchanges;
    std::unique_ptr<orderbatch::BareExchange> bare;
};

// Made at the first benchmark and taken down before the application ends:
// its form is a window.
std::unique_ptr<SellLotsRig> g_sellLotsRig;

SellLotsRig& TheSellLotsRig()
{
    if (!g_sellLotsRig)
        g_sellLotsRig = std::make_unique<SellLotsRig>();
    return *g_sellLotsRig;
}

void BM_SellLotsPerOrder(benchmark::State& state)
{
    SellLotsRig& rig = TheSellLotsRig();
    if (!rig.ok) {
        state.SkipWithError("no gateway or login");
        return;
    }
    for (auto _ : state)
        if (!rig.Batch()) {
            state.SkipWithError("the batch did not finish");
            break;
        }
}

void BM_BareSellRoundTrip(benchmark::State& state)
{
    SellLotsRig& rig = TheSellLotsRig();
    if (!rig.ok) {
        state.SkipWithError("no gateway or login");
        return;
    }
    for (auto _ : state)
        if (!rig.bare->Run()) {
            state.SkipWithError("the bare exchange did not come back whole");
            break;
        }
    state.counters["exchanges"] = static_cast<double>(rig.exchanges.size());
}

BENCHMARK(BM_SellLotsPerOrder)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSellRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchsupport::RunInterleaved(argc, argv);
    g_sellLotsRig.reset();
    return rc;
}
