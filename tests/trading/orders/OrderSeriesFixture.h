#pragma once
// What the tests of the forms that send series of orders (the batch sell
// form, the warrant exercise view) share: a login over real TCP with a
// number of shareholder codes, the client settings back to their defaults,
// the message boxes answered and recorded, the account of the gateway.

#include <string>
#include <vector>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/orders/BatchHolderDlg.h"

namespace seriestest {

class OrderSeriesForm : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        g_brokerSettings = BrokerSettings {};
        g_tradeSettings = TradeSettings {};
        g_clientConfig.clean = 1;
        g_clientConfig.newmodemIni.clear();
        g_accountSwitches = AccountSwitches {};
        g_defaultShareholders.Clear();
        formkit::Shell() = formkit::FormShellState {};
        formkit::SetFormIdle(1);
        formkit::SetBatchRunning(0);
        FreeReplyPartList();
        selltest::g_shown.clear();
        selltest::g_answers.clear();
        selltest::g_onConfirm = nullptr;
        qortest::AnswerTradeBoxes(&selltest::RecordBox);
        SetOrderLogPath((folder.winPath() + "QorWtInfo.dat").c_str());
        formtest::Dialogs().choice = [](CChoiceDlg&) { return IDCANCEL; };
        formtest::Dialogs().batchHolder = nullptr;
        gateway.SetHoldingsPageSize(100);
        gateway.SetRunningContracts(true);
    }
    // The derived fixture destroys its form first.
    void TearDown() override
    {
        formtest::Dialogs().choice = nullptr;
        formtest::Dialogs().batchHolder = nullptr;
        FreeReplyPartList();
        logintest::Login::TearDown();
    }
    void Account(const std::vector<gw::Holding>& rows, double money = 100000)
    {
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = money;
        a.holdings = rows;
        gateway.AddAccount(a);
    }
    // Logs in with n shareholder codes: Shenzhen at even rows, Shanghai at
    // odd ones, row i coded as Holder(i).
    void LogIn(int shareholders)
    {
        gw::LoginScript script;
        script.shareholders = shareholders;
        ASSERT_TRUE(Run(script));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        selltest::g_shown.clear();
    }
    static std::string Holder(int row)
    {
        char code[16];
        std::snprintf(code, sizeof(code), "%c%09d", row % 2 ? 'A' : '0', row);
        return code;
    }
    // What is posted runs, then until ready (no request out) or the time.
    template <class F> static bool SettleWhen(F ready, int ms = 20000)
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && ready(); }, ms);
    }
    // The field of every order the gateway received since from.
    std::vector<std::string> OrderField(int field, size_t from = 0)
    {
        std::vector<std::string> v;
        const auto all = gateway.FunctionRequests(202);
        for (size_t i = from; i < all.size(); ++i)
            v.push_back(all[i].at(field));
        return v;
    }
};

} // namespace seriestest
