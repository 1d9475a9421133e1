#pragma once
// What the order batch benchmarks share: the test gateway on loopback, a
// whole login with many shareholder codes, and bare WT 202 orders sent one
// after the other from a plain window that only releases the request slot,
// so that each send waits in the slot as a form's sends do.

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/ClientStartup.h"
#include "trading/link/LoginSupport.h"
#include "trading/link/OrderLog.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtConnection.h"
#include "trading/link/WtLinkState.h"
#include "trading/link/WtLogin.h"
#include "trading/link/WtSession.h"

namespace orderbatch {

template <class F> bool Spin(F done, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

inline int BoxOk(const char*, const char*, int, int)
{
    return IDOK;
}

struct LoginWindow : plat::Wnd {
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
struct RawWindow : plat::Wnd {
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

// The gateway, the connection and the login; ok once logged in.
struct Link {
    std::filesystem::path folder;
    std::string winFolder;
    gw::TradingGateway gateway;
    CWtRequest request;
    CWtLogin login;
    LoginWindow window;
    RawWindow raw;
    std::unique_ptr<CWtConnection> conn;
    bool ok = false;

    // shareholders codes, markets in turn (Shenzhen at even rows).
    Link(const char* name, int shareholders)
    {
        folder = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(folder);
        winFolder = folder.string();
        for (char& c : winFolder)
            if (c == '/')
                c = '\\';
        winFolder += '\\';
        g_wtSession.branchCode = "0001";
        if (!request.AllocBuffers())
            return;
        g_linkState.request = &request;
        g_linkState.loginDialog = window;
        window.login = &login;
        SetTradeMessageBoxHook(&BoxOk);
        g_localCrypto.CreateLocalKey();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 1e9;
        gateway.AddAccount(a);
        if (!gateway.Start(0))
            return;
        gw::LoginScript script;
        script.shareholders = shareholders;
        gateway.SetLoginScript(script);
        CWtLogin::Inputs in;
        in.accountType = 8;
        in.account = "1001";
        g_localCrypto.EncryptRecord(in.tradePassword, "123456", 6);
        g_localCrypto.EncryptRecord(in.authPassword, "", 0);
        in.folder = winFolder;
        login.SetInputs(in);
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        if (!conn->Connect() || !Spin([&] { return conn->RouteState() != 0; }) || conn->RouteState() != 1)
            return;
        if (!login.Start() || !Spin([&] { return login.Ended(); }) || !login.Succeeded())
            return;
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_clientConfig.clean = 0;
        SetOrderLogPath((winFolder + "QorWtInfo.dat").c_str());
        ok = true;
    }
    ~Link()
    {
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        SetTradeMessageBoxHook(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // n bare orders of a kind to the Shenzhen codes in turn; false when one
    // could not be sent or not all came back.
    bool Raw(int n, uint8_t kind, short subTag)
    {
        g_linkState.currentForm = raw;
        const int before = raw.answers;
        for (int i = 0; i < n; ++i) {
            const ShareholderEntry& e = g_wtSession.shareholders[2 * i];
            if (request.SendOrder(kind, e.market, formkit::EntryCodeText(e).c_str(), "000001", 10.05f, 100, 0, subTag,
                                  "") <= 0)
                return false;
        }
        return Spin([&] { return raw.answers - before == n && !g_linkState.requestBusy; });
    }
};

} // namespace orderbatch
