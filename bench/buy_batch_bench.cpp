// A batch buy of 699 accounts through the batch form's loop (checks,
// confirmation, one order per account, the answers counted, the final
// report) beside 699 bare WT 202 orders of the same fields sent and
// answered one after the other on the same gateway connection. Both
// iterations carry 699 orders, so the ratio is the form's cost per order.
// check: BM_BatchBuyPerOrder BM_RawOrderRoundTrip <= 3
#include "bench/BenchSupport.h"
#include "bench/OrderBatchRig.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "trading/formkit/FormState.h"
#include "trading/forms/WTBuyLots.h"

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
        ok = true;
    }
    ~BatchRig() { form.reset(); }
    bool Settle()
    {
        return orderbatch::Spin(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady(); });
    }
    // One batch through the form; false when it did not end with every order.
    bool Batch()
    {
        g_linkState.currentForm = form->GetSafeHwnd();
        const int before = link.gateway.OrdersAccepted();
        form->OnOrder();
        return Settle() && !form->Busy() && formkit::BatchRunning() == 0 &&
               link.gateway.OrdersAccepted() - before == kBatchOrders;
    }
    // The same orders without the form: the builder, the slot and the link.
    bool Raw() { return link.Raw(kBatchOrders, 0, 3002); }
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

void BM_RawOrderRoundTrip(benchmark::State& state)
{
    BatchRig& rig = TheBatchRig();
    if (!rig.ok) {
        state.SkipWithError("no gateway or login");
        return;
    }
    for (auto _ : state)
        if (!rig.Raw()) {
            state.SkipWithError("the orders did not come back");
            break;
        }
}

BENCHMARK(BM_BatchBuyPerOrder)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOrderRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] { g_batchRig.reset(); });
}
