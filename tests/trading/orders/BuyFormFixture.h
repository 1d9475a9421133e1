/*
 * Resets the global trading state, logs in, builds a buy form and drives it through its fields,
 * while the boxes it shows collect in g_shown. A test calls Open first, as form is null until
 * then. LookUp and Buy fill in fields, call the form's handler and wait in Settle until the link
 * is idle. Orders and Last then read what the gateway received, so a test can check the request
 * itself and not only the form's text.
 */
#pragma once
// The buy form against the test gateway over real TCP: a whole login
// first, then the form made as the dispatcher makes it; the message boxes
// are answered and recorded as for the sell form.

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/orders/WTBuyDlg.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/link/login/WtLogin.h"

namespace buytest {

using selltest::g_answers;
using selltest::g_onConfirm;
using selltest::g_shown;

class BuyForm : public logintest::Login {
protected:
    void SetUp() override
    {
        // The login fixture comes first because the steps below use its folder and gateway.
        logintest::Login::SetUp();
        g_brokerSettings = BrokerSettings {};
        g_tradeSettings = TradeSettings {};
        g_clientConfig.clean = 1;
        g_accountSwitches = AccountSwitches {};
        g_loginFacts = LoginFacts {};
        g_defaultShareholders.Clear();
        formkit::Shell() = formkit::FormShellState {};
        formkit::SetFormIdle(1);
        formkit::SetBatchRunning(0);
        g_shown.clear();
        g_answers.clear();
        g_onConfirm = nullptr;
        qortest::AnswerTradeBoxes(&selltest::RecordBox);
        SetOrderLogPath((folder.winPath() + "QorWtInfo.dat").c_str());
        // A choice dialog counts as cancelled unless a test installs its own answer, so no test
        // waits for a user.
        formtest::Dialogs().choice = [](CChoiceDlg&) { return IDCANCEL; };
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        gateway.AddAccount(a);
        gateway.SetRunningContracts(true);
    }
    void TearDown() override
    {
        // The form is destroyed while the login fixture beneath it still stands.
        form.reset();
        formtest::Dialogs().choice = nullptr;
        logintest::Login::TearDown();
    }
    // Logs in and opens the form of a function id as the dispatcher does.
    void Open(int functionId = 3000, const gw::LoginScript& script = {})
    {
        // ASSERT leaves only this helper, so the calling test runs on after a failure here.
        ASSERT_TRUE(Run(script));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        // The login's dialog pointer and request slot are given up so that the form can send its
        // own queries.
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
        if (functionId == 3002)
            form = std::make_unique<CWTBuyLots>();
        else
            form = std::make_unique<CWTBuyDlg>();
        form->resize(800, 600);
        form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        form->OnInitialUpdate();
        form->show();
        SendMessage(form->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
        ASSERT_TRUE(Settle());
    }
    bool Settle(int ms = 20000)
    {
        // A few rounds of events let posted messages start their requests; otherwise the flags
        // could still look idle and the wait would end too early.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady(); }, ms);
    }
    void Type(int id, const std::string& text) { form->SetItemText(id, text); }
    void LookUp(const std::string& code)
    {
        Type(CWTBuyDlg::IDC_CODE, code);
        form->OnCodeEntered();
        ASSERT_TRUE(Settle());
    }
    void Buy(const std::string& price, const std::string& quantity)
    {
        Type(CWTBuyDlg::IDC_PRICE, price);
        Type(CWTBuyDlg::IDC_QUANTITY, quantity);
        form->OnOrder();
        ASSERT_TRUE(Settle());
    }
    std::string Text(int id) const { return form->ItemText(id); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const selltest::ShownBox& b : g_shown)
            t.push_back(b.text);
        return t;
    }
    std::vector<std::map<int, std::string>> Orders() { return gateway.FunctionRequests(202); }
    std::map<int, std::string> Last(int function)
    {
        const auto all = gateway.FunctionRequests(function);
        // Without a request the map is empty, so reading a field with at() throws and fails the
        // test.
        return all.empty() ? std::map<int, std::string>() : all.back();
    }
    std::unique_ptr<CWTBuyDlg> form;
};

} // namespace buytest
