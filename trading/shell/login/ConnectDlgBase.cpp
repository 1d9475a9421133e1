/*
 * Drives the steps that connecting dialogs share: choosing a host, connecting, waiting with a time
 * limit, and taking the reply. A hidden sink window, registered in g_linkState, receives the
 * link's messages and timers and hands them to the dialog's handlers, so work advances through the
 * message loop. One connection at a time lives in g_linkState; ConnectTo replaces it and
 * DropConnection deletes it. Finish records the outcome, stops the timers and closes the dialog.
 * AddStatusAndButtons must run before Status or SetIdle, which use the widgets it creates.
 */
#include "trading/shell/login/ConnectDlgBase.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ini/Profile.h"
#include "platform/wnd/Wnd.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"

// The dialog's window for the link's messages.
class CConnectDlgBase::Sink : public plat::Wnd {
public:
    explicit Sink(CConnectDlgBase* owner)
        : m_owner(owner)
    {
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        // An if chain, because the step message is set per dialog at run time and cannot be a case
        // label.
        if (message == m_owner->m_stepMessage)
            m_owner->OnConnectStep(int(wParam));
        else if (message == kMsgWtConnectResult)
            m_owner->OnConnectResult(int(wParam));
        else if (message == kMsgReplyReady)
            m_owner->OnReplyReady();
        else if (message == kMsgWtErrorReply)
            m_owner->OnErrorReply();
        else if (message == WM_TIMER)
            m_owner->OnTimer(int(wParam));
        return 0;
    }

private:
    CConnectDlgBase* m_owner;
};

CConnectDlgBase::CConnectDlgBase(QWidget* parent, int idd, UINT stepMessage)
    : QDialog(parent), m_sink(std::make_unique<Sink>(this)), m_stepMessage(stepMessage)
{
    setObjectName(QString::number(idd));
    setWindowTitle(wtshell::ClientCaption());
    g_linkState.connectDialog = *m_sink;
}

CConnectDlgBase::~CConnectDlgBase()
{
    // Unregisters only its own window; another dialog may have registered itself since.
    if (g_linkState.connectDialog == HWND(*m_sink))
        g_linkState.connectDialog = nullptr;
}

QLabel* CConnectDlgBase::Label(int id, const char* text)
{
    auto* l = new QLabel(wtshell::DisplayText(text), this);
    l->setObjectName(QString::number(id));
    return l;
}

// Takes two grid rows, row and row + 1. The names "1" and "2" are the values of IDOK and IDCANCEL,
// which item() can look up. The settings button gets no handler here.
void CConnectDlgBase::AddStatusAndButtons(QGridLayout* grid, int row)
{
    m_status = Label(1041, "");
    grid->addWidget(m_status, row, 0, 1, 3);
    m_settings = new QPushButton(wtshell::DisplayText("通訊設置"), this);
    m_settings->setObjectName(QStringLiteral("1083"));
    m_ok = new QPushButton(wtshell::DisplayText("確  定"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel = new QPushButton(wtshell::DisplayText("取  消"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    grid->addWidget(m_settings, row + 1, 0);
    grid->addWidget(m_ok, row + 1, 1);
    grid->addWidget(m_cancel, row + 1, 2);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

QString CConnectDlgBase::HostName(int i)
{
    return wtshell::DisplayText(std::string(g_hostTable.names[i], strnlen(g_hostTable.names[i], 50)));
}

QWidget* CConnectDlgBase::item(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

QString CConnectDlgBase::StatusText() const
{
    return m_status->text();
}

void CConnectDlgBase::Status(const char* text)
{
    m_status->setText(wtshell::DisplayText(text ? text : ""));
}

// Cancel stays enabled while busy, so a running attempt can be broken off.
void CConnectDlgBase::SetIdle(bool idle)
{
    m_idle = idle;
    m_ok->setEnabled(idle);
    m_settings->setEnabled(idle);
    if (idle)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
}

void CConnectDlgBase::OnErrorReply()
{
    if (!m_idle)
        SetIdle(true);
    Status(g_linkState.lastErrorText.c_str());
}

// Posted rather than called, so the next step starts after the current handler has returned.
void CConnectDlgBase::PostStep(int next)
{
    PostMessage(*m_sink, m_stepMessage, WPARAM(next), 0);
}

void CConnectDlgBase::ShowHostItem(QComboBox* list, int i)
{
    // Keeps the list's change handlers from taking this for a choice by the user.
    list->blockSignals(true);
    list->setCurrentIndex(i);
    list->blockSignals(false);
}

bool CConnectDlgBase::MayTryOther(const char* what, int host) const
{
    // Goes on without a question when there is no other host or when hints are not switched on.
    if (m_count <= 1 || g_clientConfig.hintSwitch != 1)
        return true;
    std::string q = std::string("是否尝试连接另一") + what + ":\r\n";
    q += std::string(g_hostTable.names[host], strnlen(g_hostTable.names[host], 50));
    return ShowTradeMessageBox(q.c_str(), "提示", 1, 32, 0) == 1;
}

void CConnectDlgBase::Next()
{
    SetIdle(true);
    PostStep(1);
}

void CConnectDlgBase::SetTimer(int id, unsigned ms)
{
    m_sink->SetTimer(UINT_PTR(id), ms);
}

void CConnectDlgBase::KillTimer(int id)
{
    m_sink->KillTimer(UINT_PTR(id));
}

void CConnectDlgBase::DropConnection()
{
    CWtConnection* c = g_linkState.connection;
    // The shared pointer is cleared before the delete, so it never refers to a destroyed
    // connection.
    SetCurrentWtConnection(nullptr);
    delete c;
}

// Starts a fresh connection to a table entry; host must be a valid index in both tables. True
// means only that the attempt has begun: the result arrives later as kMsgWtConnectResult, or the
// timer expires.
bool CConnectDlgBase::ConnectTo(int host, const char* text)
{
    g_linkState.autoReconnectArmed = 0;
    DropConnection();
    auto* c = new CWtConnection;
    c->SetTarget(g_hostTable.addresses[host], g_hostTable.ports[host]);
    c->SetSslTarget(g_sslHostTable.addresses[host], g_sslHostTable.ports[host]);
    SetCurrentWtConnection(c);
    Status(text);
    if (c->Connect()) {
        // Seconds to milliseconds, with at least one second: 15 gives 15000, 0 gives 1000.
        SetTimer(kConnectTimer, unsigned(std::max(g_linkState.dialogTimeout, 1)) * 1000);
        return true;
    }
    Status(c->GetStatusText());
    return false;
}

void CConnectDlgBase::ConnectTimedOut(const char* text)
{
    Status(text);
    DropConnection();
    ReleaseRequestSlot();
    PostStep(1);
}

void CConnectDlgBase::OnReplyReady()
{
    CWtRequest* r = g_linkState.request;
    // A reply that arrives after Finish has set an outcome is ignored.
    if (!r || m_outcome)
        return;
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    // The length comes from the reply header, so it is capped at the size of the buffer being
    // read.
    OnAnswer(*r, h, r->replyBuffer, std::min<int>(h.plainLength, CWtRequest::kReplyBufferSize));
}

void CConnectDlgBase::ConfigTaken(const char* whichKey)
{
    ReleaseRequestSlot();
    if (!g_relayConfig.settingsFile.empty())
        g_clientConfig.brokerSettings = g_relayConfig.settingsFile;
    WritePrivateProfileStringA("OTHER", whichKey, std::to_string(g_hostTable.current).c_str(),
                               g_clientConfig.newmodemIni.c_str());
}

void CConnectDlgBase::AskGatewayConfig(CWtRequest& r)
{
    // If the request cannot be sent, the dialog still ends with IDOK: login goes on without this
    // configuration.
    if (!r.SendGetGatewayConfig(nullptr, ""))
        Finish(IDOK);
}

void CConnectDlgBase::TakeGatewayConfig(const uint8_t* d, int n)
{
    if (n > 0) {
        // Read before the slot is released, since d may point into the request's own reply buffer.
        TakeGatewayConfigAnswer(d, n);
        ReleaseRequestSlot();
    }
    Finish(IDOK);
}

void CConnectDlgBase::OnCancel()
{
    // Disarmed first, so that dropping the connection on purpose does not leave a reconnect
    // pending.
    g_linkState.autoReconnectArmed = 0;
    DropConnection();
    Finish(IDCANCEL);
}

void CConnectDlgBase::Finish(int outcome)
{
    // Set before anything else, as OnReplyReady checks it to turn away late replies.
    m_outcome = outcome;
    KillTimer(kConnectTimer);
    KillTimer(kReplyTimer);
    OnFinish();
    if (outcome == IDOK)
        accept();
    else
        reject();
}
