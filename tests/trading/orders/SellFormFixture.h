#pragma once
// The sell form against the test gateway over real TCP: a whole login
// first (dictionary, shareholders), then the form made as the dispatcher
// makes it, its message boxes answered and recorded.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/FormState.h"
#include "trading/orders/WTSellDlg.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/OrderLog.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/settings/PersonalSettings.h"

namespace selltest {

struct ShownBox {
    std::string text, caption;
    int kind, icon;
};
inline std::vector<ShownBox> g_shown;
inline std::deque<int> g_answers;       // answers of the next boxes (OK when empty)
inline std::function<void()> g_onConfirm; // runs inside the confirmation box

inline int RecordBox(const char* text, const char* caption, int kind, int icon)
{
    g_shown.push_back({text, caption, kind, icon});
    if (kind == 1 && g_onConfirm) {
        auto f = g_onConfirm;
        g_onConfirm = nullptr;
        f();
    }
    if (g_answers.empty())
        return 1;
    const int a = g_answers.front();
    g_answers.pop_front();
    return a;
}

inline gw::Holding H(const std::string& code, const std::string& name, int64_t quantity, double cost,
                     int64_t available = -1, const std::string& shareholder = {})
{
    gw::Holding h;
    h.code = code;
    h.name = name;
    h.quantity = quantity;
    h.cost = cost;
    h.available = available;
    h.shareholder = shareholder;
    return h;
}

inline gw::FunctionFault GatewayError(int code)
{
    gw::FunctionFault f;
    f.gatewayError = code;
    return f;
}
inline gw::FunctionFault Refusal(const std::string& reason)
{
    gw::FunctionFault f;
    f.returnNo = 1;
    f.reason = reason;
    return f;
}
inline gw::FunctionFault EmptyAnswer()
{
    gw::FunctionFault f;
    f.empty = true;
    return f;
}
inline gw::FunctionFault Garbage()
{
    gw::FunctionFault f;
    f.garbage = true;
    return f;
}

inline std::filesystem::path GalleryPath(const char* name)
{
    std::filesystem::path dir = qortest::BuildDir() / "gallery";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The settings and shell state an order form test starts from, its boxes
// recorded and its order log in the test's folder.
inline void ResetOrderFormState(const std::string& folderWinPath)
{
    g_brokerSettings = BrokerSettings {};
    g_tradeSettings = TradeSettings {};
    g_clientConfig.clean = 1;
    g_accountSwitches = AccountSwitches {};
    g_defaultShareholders.Clear();
    formkit::Shell() = formkit::FormShellState {};
    formkit::SetFormIdle(1);
    formkit::SetBatchRunning(0);
    FreeReplyPartList();
    g_shown.clear();
    g_answers.clear();
    g_onConfirm = nullptr;
    qortest::AnswerTradeBoxes(&RecordBox);
    SetOrderLogPath((folderWinPath + "QorWtInfo.dat").c_str());
    formtest::Dialogs().choice = [](CChoiceDlg&) { return IDCANCEL; };
}

class SellForm : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        ResetOrderFormState(folder.winPath());
        SetHoldings(holdings);
        gateway.SetHoldingsPageSize(100);
        gateway.SetRunningContracts(true);
    }
    void SetHoldings(const std::vector<gw::Holding>& rows)
    {
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        a.holdings = rows;
        gateway.AddAccount(a);
    }
    void TearDown() override
    {
        form.reset();
        formtest::Dialogs().choice = nullptr;
        FreeReplyPartList();
        logintest::Login::TearDown();
    }

    // Logs in and opens the form of a function id as the dispatcher does.
    // With a code handed over as the dispatcher hands it.
    void Open(int functionId = 3001, const dispatch::HandedCode& handed = {})
    {
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
        form = std::make_unique<CWTSellDlg>();
        form->resize(800, 600);
        form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        form->OnInitialUpdate();
        form->show();
        if (handed.Any())
            form->HandCode(handed);
        form->ActivateForm();
        ASSERT_TRUE(Settle());
    }
    // Waits until no request is out and the form is ready again.
    bool Settle(int ms = 20000)
    {
        Pump();
        return logintest::SpinUntil(
            [&] {
                return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady() &&
                       formkit::FormIdle();
            },
            ms);
    }
    // What is posted runs first.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Type(int id, const std::string& text) { form->SetItemText(id, text); }
    void LookUp(const std::string& code)
    {
        Type(CWTSellDlg::IDC_CODE, code);
        form->LookupCode();
        ASSERT_TRUE(Settle());
    }
    // Presses the order button with the entry and waits for the answer.
    void Sell(const std::string& price, const std::string& quantity)
    {
        Type(CWTSellDlg::IDC_PRICE, price);
        Type(CWTSellDlg::IDC_QUANTITY, quantity);
        form->OnOrderButton();
        ASSERT_TRUE(Settle());
    }
    std::string Text(int id) const { return form->ItemText(id); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const ShownBox& b : g_shown)
            t.push_back(b.text);
        return t;
    }
    std::map<int, std::string> LastRequest(int function)
    {
        const auto all = gateway.FunctionRequests(function);
        return all.empty() ? std::map<int, std::string>() : all.back();
    }
    size_t Requests(int function) { return gateway.FunctionRequests(function).size(); }

    std::vector<gw::Holding> holdings = {
        H("600000", "浦发银行", 1000, 9.5),
        H("000001", "平安银行", 500, 12.0, 300),
        H("510050", "50ETF", 2000, 2.1),
    };
    std::unique_ptr<CWTSellDlg> form;
};

} // namespace selltest
