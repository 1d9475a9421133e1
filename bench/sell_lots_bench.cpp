// An equal-quantity batch sell of 699 accounts through the batch sell
// form's loop (checks, confirmation, one order per account, the answers
// counted, the summary) beside 699 bare WT 202 sell orders of the same
// fields sent one after the other from a plain window that only releases
// the request slot, so that each send waits in the slot as the form's do.
// Both iterations carry 699 orders: the ratio is the form's cost per order.
// check: BM_SellLotsPerOrder BM_RawSellRoundTrip <= 1.5
#include "bench/BenchSupport.h"
#include "bench/OrderBatchRig.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "trading/formkit/FormState.h"
#include "trading/forms/WTSellLots.h"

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
        g_linkState.currentForm = form->GetSafeHwnd();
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
        ok = true;
    }
    ~SellLotsRig() { form.reset(); }
    bool Settle()
    {
        return orderbatch::Spin([&] {
            return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->ListReady() && formkit::FormIdle() &&
                   !form->Series().Running();
        });
    }
    // One batch through the form; false when it did not end with every order.
    bool Batch()
    {
        g_linkState.currentForm = form->GetSafeHwnd();
        const int before = link.gateway.OrdersAccepted();
        form->OnOrderButton();
        return Settle() && !form->Busy() && formkit::BatchRunning() == 0 &&
               link.gateway.OrdersAccepted() - before == kSellOrders;
    }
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

void BM_RawSellRoundTrip(benchmark::State& state)
{
    SellLotsRig& rig = TheSellLotsRig();
    if (!rig.ok) {
        state.SkipWithError("no gateway or login");
        return;
    }
    for (auto _ : state)
        if (!rig.link.Raw(kSellOrders, 1, 3003)) {
            state.SkipWithError("the orders did not come back");
            break;
        }
}

BENCHMARK(BM_SellLotsPerOrder)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSellRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] { g_sellLotsRig.reset(); });
}
