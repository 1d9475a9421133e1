// A batch buy of 699 accounts through the batch form's loop (checks,
// confirmation, one order per account, the answers counted, the final
// report) beside a bare TCP client and server on loopback exchanging the
// same request and answer bytes one after the other. The first batch goes
// to the test gateway and its bytes are kept; after it the relay answers
// every batch from the kept bytes, as the bare server does, so the ratio is
// the client's cost per order. The pair runs interleaved.
// check: BM_BatchBuyPerOrder BM_BareOrderRoundTrip <= 3
#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "bench/OrderBatchRig.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "trading/formkit/FormState.h"
#include "trading/orders/WTBuyLots.h"

namespace {

constexpr int kBatchOrders = 699;

struct BatchRig {
    // 1400 shareholders, markets in turn: 700 in Shenzhen.
    orderbatch::Link link {"buy_batch_bench_", 1400};
    std::unique_ptr<CWTBuyLots> form;
    bool ok = false;

    BatchRig()
    {
        if (!link.ok)
            return;
        form = std::make_unique<CWTBuyLots>();
        form->resize(800, 600);
        form->SetSetting(dispatch::FormSetting::FunctionId, 3002);
        form->OnInitialUpdate();
        form->show();
        SendMessage(form->GetSafeHwnd(), 0x5543, 0, 0);
        form->SetItemText(CWTBuyDlg::IDC_CODE, "000001");
        form->OnCodeEntered();
        if (!Settle())
            return;
        form->SetItemText(CWTBuyLots::IDC_START, "1");
        form->SetItemText(CWTBuyLots::IDC_COUNT, std::to_string(kBatchOrders));
        form->SetItemText(CWTBuyDlg::IDC_PRICE, "10.05");
        form->SetItemText(CWTBuyDlg::IDC_QUANTITY, "100");
        // The first batch against the gateway, its bytes kept.
        link.relay.SetMode(orderbatch::Relay::kRecord);
        const int before = link.gateway.OrdersAccepted();
        const bool recorded = Batch() && link.gateway.OrdersAccepted() - before == kBatchOrders;
        exchanges = link.relay.Exchanges();
        if (!recorded || static_cast<int>(exchanges.size()) < kBatchOrders)
            return;
        link.relay.SetMode(orderbatch::Relay::kAnswer);
        bare = std::make_unique<orderbatch::BareExchange>(exchanges);
        ok = bare->ok();
    }
    ~BatchRig() { form.reset(); }
    bool Settle()
    {
        return orderbatch::Spin(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady(); });
    }
    // One batch through the form; false when it did not end with every
    // exchange of the kept batch answered.
    bool Batch()
    {
        const int before = link.relay.Answered();
        form->OnOrder();
        return Settle() && !form->Busy() && formkit::BatchRunning() == 0 &&
               (exchanges.empty() || link.relay.Answered() - before == static_cast<int>(exchanges.size()));
    }
    std::vector<orderbatch::Exchange> exchanges;
    std::unique_ptr<orderbatch::BareExchange> bare;
};

// Made at the first benchmark and taken down before the application ends:
// its form is a window.
std::unique_ptr<BatchRig> g_batchRig;

BatchRig& TheBatchRig()
{
    if (!g_batchRig)
        g_batchRig = std::make_unique<BatchRig>();
    return *g_batchRig;
}

void BM_BatchBuyPerOrder(benchmark::State& state)
{
    BatchRig& rig = TheBatchRig();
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

void BM_BareOrderRoundTrip(benchmark::State& state)
{
    BatchRig& rig = TheBatchRig();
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

BENCHMARK(BM_BatchBuyPerOrder)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOrderRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchsupport::RunInterleaved(argc, argv);
    g_batchRig.reset();
    return rc;
}
