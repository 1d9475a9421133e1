// An equal-quantity batch sell of 699 accounts through the batch sell
// form's loop (checks, confirmation, one order per account, the answers
// counted, the summary) beside 699 bare WT 202 sell orders of the same
// fields sent one after the other from a plain window that only releases
// the request slot, so that each send waits in the slot as the form's do.
// Both iterations carry 699 orders: the ratio is the form's cost per order.
// check: BM_SellLotsPerOrder BM_RawSellRoundTrip <= 1.5
#include "bench/BenchSupport.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/forms/WTSellLots.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/ClientStartup.h"
#include "trading/link/LoginSupport.h"
#include "trading/link/OrderLog.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtConnection.h"
#include "trading/link/WtLinkState.h"
#include "trading/link/WtLogin.h"
#include "trading/link/WtSession.h"

namespace {

constexpr int kBatchOrders = 699;

template <class F> bool BatchSpin(F done, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

int BatchBoxOk(const char*, const char*, int, int)
{
    return IDOK;
}

struct BatchLoginWindow : plat::Wnd {
    CWtLogin* login = nullptr;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        if (m == 0x5537 && login)
            login->OnReply();
        if (m == WM_TIMER && w == 64 && login)
            login->OnReplyTimeout();
        return 0;
    }
};

// Takes the answers of the bare orders: one outstanding at a time.
struct BatchRawWindow : plat::Wnd {
    int answers = 0;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        if (m == 0x5537) {
            ++answers;
            ReleaseRequestSlot();
        }
        return 0;
    }
};

struct BatchRig {
    std::filesystem::path folder;
    gw::TradingGateway gateway;
    CWtRequest request;
    CWtLogin login;
    BatchLoginWindow window;
    BatchRawWindow raw;
    std::unique_ptr<CWtConnection> conn;
    std::unique_ptr<CWTSellLots> form;
    bool ok = false;

    BatchRig()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("sell_lots_bench_" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(folder);
        std::string win = folder.string();
        for (char& c : win)
            if (c == '/')
                c = '\\';
        win += '\\';
        g_wtSession.branchCode = "0001";
        if (!request.AllocBuffers())
            return;
        g_linkState.request = &request;
        g_linkState.loginDialog = window;
        window.login = &login;
        SetTradeMessageBoxHook(&BatchBoxOk);
        g_localCrypto.CreateLocalKey();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 1e9;
        gateway.AddAccount(a);
        if (!gateway.Start(0))
            return;
        // 1400 shareholders, markets in turn: 700 in Shenzhen.
        gw::LoginScript script;
        script.shareholders = 1400;
        gateway.SetLoginScript(script);
        CWtLogin::Inputs in;
        in.accountType = 8;
        in.account = "1001";
        g_localCrypto.EncryptRecord(in.tradePassword, "123456", 6);
        g_localCrypto.EncryptRecord(in.authPassword, "", 0);
        in.folder = win;
        login.SetInputs(in);
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        if (!conn->Connect() || !BatchSpin([&] { return conn->RouteState() != 0; }) || conn->RouteState() != 1)
            return;
        if (!login.Start() || !BatchSpin([&] { return login.Ended(); }) || !login.Succeeded())
            return;
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_clientConfig.clean = 0;
        SetOrderLogPath((win + "QorWtInfo.dat").c_str());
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
        form->SetItemText(CWTSellLots::IDC_COUNT, std::to_string(kBatchOrders));
        form->SetItemText(CWTSellLots::IDC_PRICE, "10.05");
        form->SetItemText(CWTSellLots::IDC_QUANTITY, "100");
        ok = true;
    }
    ~BatchRig()
    {
        form.reset();
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        SetTradeMessageBoxHook(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    bool Settle()
    {
        return BatchSpin([&] {
            return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->ListReady() && formkit::FormIdle() &&
                   !form->Series().Running();
        });
    }
    // One batch through the form; false when it did not end with every order.
    bool Batch()
    {
        g_linkState.currentForm = form->GetSafeHwnd();
        const int before = gateway.OrdersAccepted();
        form->OnOrderButton();
        return Settle() && !form->Busy() && formkit::BatchRunning() == 0 &&
               gateway.OrdersAccepted() - before == kBatchOrders;
    }
    // The same orders without the form: the builder, the slot and the link.
    bool Raw()
    {
        g_linkState.currentForm = raw;
        const int before = raw.answers;
        for (int i = 0; i < kBatchOrders; ++i) {
            const ShareholderEntry& e = g_wtSession.shareholders[2 * i];
            if (request.SendOrder(1, e.market, formkit::EntryCodeText(e).c_str(), "000001", 10.05f, 100, 0, 3003, "") <= 0)
                return false;
        }
        return BatchSpin([&] { return raw.answers - before == kBatchOrders && !g_linkState.requestBusy; });
    }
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

void BM_SellLotsPerOrder(benchmark::State& state)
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

void BM_RawSellRoundTrip(benchmark::State& state)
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

BENCHMARK(BM_SellLotsPerOrder)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSellRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] { g_batchRig.reset(); });
}
