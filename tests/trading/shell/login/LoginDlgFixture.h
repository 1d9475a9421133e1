#pragma once
// What the tests of both login dialogs stand on: the test gateway over real
// TCP with account 1001 (password 123456), a routed connection to it, the
// request object, the shared login state reset, message boxes recorded,
// codes that always read "1234", a clock the tests move, and a program
// folder with its V0002 settings folder.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/Profile.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/FixedLoginChecks.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/controls/PwdEdit.h"

namespace logindlgtest {

inline std::vector<std::string> g_boxTexts;
inline int g_boxAnswer = 1;
inline int RecordBox(const char* text, const char*, int, int)
{
    g_boxTexts.push_back(text);
    return g_boxAnswer;
}

class LoginDlgFixture : public ::testing::Test {
protected:
    // The gateway, the connection and the state for a broker's dialog.
    void StartLink(int brokerId)
    {
        g_wtRoute = WtRouteSettings {};
        g_linkState = WtLinkState {};
        g_wtSession.relayMode = 0;
        g_wtSession.brokerId = brokerId;
        g_wtSession.branchCode = "0001";
        g_wtSession.ClearShareholders();
        g_relayConfig = RelayConfigInfo {};
        g_wtDict = CWtDict {};
        g_triedAccounts = TriedAccounts {};
        g_boxTexts.clear();
        g_boxAnswer = 1;
        qortest::AnswerTradeBoxes(&RecordBox);
        g_linkCrypto.Reset();
        g_localCrypto.CreateLocalKey();
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        gateway.AddAccount(a);
        gateway.SetLoginScript(gw::LoginScript {});
        ASSERT_TRUE(gateway.Start(0));
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        ASSERT_TRUE(conn->Connect());
        for (int i = 0; i < 2000 && conn->RouteState() == 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(conn->RouteState(), 1);
        digit = 0;
        // Every new code reads "1234".
        checks.emplace(&digit, &now);
        CLoginDlgBase::s_abortPauseMs = 0;
        std::filesystem::create_directories(folder.path() / "V0002");
    }
    void StopLink()
    {
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        checks.reset();
    }
    // Chooses the account type, types account and password, and the code
    // where the dialog shows its field.
    static void Fill(CLoginDlgBase& d, const char* account, const char* pwd, const char* code, int typeIndex)
    {
        qobject_cast<QComboBox*>(d.item(CLoginDlgBase::IDC_TYPE))->setCurrentIndex(typeIndex);
        qobject_cast<QComboBox*>(d.item(CLoginDlgBase::IDC_ACCOUNT))->setEditText(QString::fromLatin1(account));
        auto* p = static_cast<CPwdEdit*>(d.item(CLoginDlgBase::IDC_PWD));
        p->selectAll();
        p->PutChar(8);
        for (const char* c = pwd; *c; ++c)
            p->PutChar(*c);
        if (auto* e = qobject_cast<QLineEdit*>(d.item(CLoginDlgBase::IDC_CODE)))
            e->setText(QString::fromLatin1(code));
    }
    // Runs the dialog; steps act from inside its loop, each once the login
    // attempt before it has ended (button okId enabled again). A bounded
    // guard ends a stuck run.
    static int Run(CLoginDlgBase& d, int okId, std::vector<std::function<void()>> steps)
    {
        auto pending = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto tick = std::make_shared<QTimer>();
        int guard = 0;
        QObject::connect(tick.get(), &QTimer::timeout, &d, [&, pending, okId] {
            if (++guard > 2000) {
                d.EndDialog(-5);
                return;
            }
            const bool busy = !d.item(okId)->isEnabled();
            if (busy || pending->empty())
                return;
            auto step = pending->front();
            pending->erase(pending->begin());
            step();
        });
        tick->start(10);
        const int r = d.DoModal();
        tick->stop();
        return r;
    }
    // A value of newmodem.ini in the V0002 folder below programFolder.
    static std::string Ini(const std::string& programFolder, const char* section, const char* key)
    {
        char out[200] = {};
        GetPrivateProfileStringA(section, key, "<none>", out, sizeof out,
                                 (programFolder + "V0002\\newmodem.ini").c_str());
        return out;
    }

    qortest::TempFolder folder;
    gw::TradingGateway gateway;
    CWtRequest request;
    std::unique_ptr<CWtConnection> conn;
    int digit = 0;
    int64_t now = 100000;
    std::optional<logintest::FixedLoginChecks> checks;
};

} // namespace logindlgtest
