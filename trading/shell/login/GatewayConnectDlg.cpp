/*
 * Tries the gateways of the host table one after another until one delivers its configuration. The
 * round is driven by posted steps, not by a loop: OnOk posts step 0, OnConnectStep picks a host
 * and starts the link, OnConnectResult finishes the handshakes and sends the first request, and
 * OnAnswer takes the two configuration answers in turn. A failure on the way calls Next(), which
 * leads to the following host. m_first holds where the round began and m_current where it stands,
 * so the round is over when they meet again.
 */
#include "trading/shell/login/GatewayConnectDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <string>

#include "platform/ini/Profile.h"
#include "platform/wnd/Messages.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/CommSettingDlg.h"
#include "trading/shell/ShellEnv.h"

namespace {
constexpr UINT kMsgGatewayStep = 0x5556;
} // namespace

CGatewayConnectDlg::CGatewayConnectDlg(QWidget* parent)
    : CConnectDlgBase(parent, IDD, kMsgGatewayStep)
{
    auto* grid = new QGridLayout(this);
    m_risk[0] = Label(1905, "請詳細閱讀");
    m_risk[1] = Label(1906, "《網上交易委托風險揭示書》");
    m_risk[2] = Label(1907, "如果您已知晓并同意风险揭示书的内容，请按确定。");
    for (int i = 0; i < 3; ++i)
        grid->addWidget(m_risk[i], 0, i);
    grid->addWidget(Label(1908, "交易網關列表："), 1, 0);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("1539"));
    grid->addWidget(m_list, 1, 1, 1, 2);
    AddStatusAndButtons(grid, 2);
    connect(m_settings, &QPushButton::clicked, this, [this] {
        // New settings refill the list; the customer then confirms.
        CCommSettingDlg settings(this);
        if (settings.DoModal() != IDOK)
            return;
        FillList();
        m_list->setFocus();
    });
    // Runs for the customer's own choice, as FillList and ShowHostItem change the list without
    // this handler. The old attempt's timer and connection go before the new step is posted, or a
    // late timeout would strike the new attempt.
    connect(m_list, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // A new choice while connecting starts over with it.
        if (m_connecting && index != m_current) {
            KillTimer(kConnectTimer);
            DropConnection();
            SetIdle(true);
            PostStep(0);
        }
    });

    ShowRiskNoticeLayout(!g_clientConfig.riskAddress.empty());
    const std::string& ini = g_clientConfig.newmodemIni;
    // A stored number outside the table falls back to the first host: with 3 hosts, 3 or -1
    // becomes 0. It must be in g_hostTable.current before FillList, which selects that entry.
    int which = int(GetPrivateProfileIntA("OTHER", "WhichYYB", 0, ini.c_str()));
    if (which < 0 || which >= g_hostTable.count)
        which = 0;
    g_hostTable.current = which;
    FillList();
    Status("请选择交易网关.");
    // RELOGIN works for one start only, as it is set back to 0 as soon as it is read; AUTOIN stays
    // in force.
    const int autoIn = int(GetPrivateProfileIntA("WTHOST", "AUTOIN", 0, g_clientConfig.connectCfg.c_str()));
    const int relogin = int(GetPrivateProfileIntA("OTHER", "RELOGIN", 0, ini.c_str()));
    WritePrivateProfileStringA("OTHER", "RELOGIN", "0", ini.c_str());
    m_autoStart = autoIn || relogin;
}

void CGatewayConnectDlg::FillList()
{
    // Clearing and refilling would otherwise raise currentIndexChanged and, during an attempt,
    // start it over.
    m_list->blockSignals(true);
    m_list->clear();
    for (int i = 0; i < g_hostTable.count; ++i)
        m_list->addItem(HostName(i));
    // A current host beyond the table is drawn in to the last one: 5 with 3 hosts gives index 2.
    if (g_hostTable.count > 0)
        m_list->setCurrentIndex(std::clamp(g_hostTable.current, 0, g_hostTable.count - 1));
    m_list->blockSignals(false);
}

int CGatewayConnectDlg::DoModal()
{
    if (m_autoStart)
        OnOk();
    else
        show();
    // OnOk only posts a step, so the work itself happens in the event loop of exec. Closing
    // without an outcome counts as cancelled.
    if (m_outcome == 0)
        exec();
    return m_outcome ? m_outcome : IDCANCEL;
}

void CGatewayConnectDlg::ShowRiskNoticeLayout(bool shown)
{
    for (QLabel* l : m_risk) {
        l->setVisible(shown);
        l->setEnabled(shown);
    }
    if (shown) {
        m_risk[1]->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff\">%2</a>")
                               .arg(wtshell::DisplayText(g_clientConfig.riskAddress).toHtmlEscaped(),
                                    wtshell::DisplayText("《網上交易委托風險揭示書》")));
        m_risk[1]->setOpenExternalLinks(true);
    }
}

void CGatewayConnectDlg::OnOk()
{
    SetIdle(false);
    PostStep(0);
}

void CGatewayConnectDlg::OnConnectStep(int next)
{
    if (m_outcome)
        return;
    m_connecting = true;
    m_count = std::min(g_hostTable.count, m_list->count());
    if (next == 0) {
        int sel = m_list->currentIndex();
        if (m_count <= 0) {
            m_connecting = false;
            SetIdle(true);
            Status("请在通讯设置里添加交易网关!");
            return;
        }
        if (sel < 0)
            sel = 0;
        m_first = m_current = sel;
    } else {
        if (m_count <= 0)
            return;
        // Starting at host 1 of 3, the round goes 1, 2, 0 and stops on coming back to 1. A single
        // host stops at once, since (0 + 1) % 1 is 0.
        m_current = (m_current + 1) % m_count;
        if (m_current == m_first) {
            ShowHostItem(m_list, m_first);
            m_connecting = false;
            SetIdle(true);
            DropConnection();
            Status("连接交易网关失败,请检查通讯设置!");
            return;
        }
        if (!MayTryOther("交易网关", m_current)) {
            SetIdle(true);
            m_connecting = false;
            return;
        }
        ShowHostItem(m_list, m_current);
    }
    g_hostTable.current = m_current;
    SetIdle(false);
    if (!ConnectTo(m_current, "正在连接交易网关..."))
        Next();
}

void CGatewayConnectDlg::OnConnectResult(int outcome)
{
    // Stopped first, so that the timeout cannot move on to another host for an attempt that has
    // already answered.
    KillTimer(kConnectTimer);
    m_connecting = false;
    CWtConnection* c = g_linkState.connection;
    if (!c)
        return;
    bool ok = false;
    // Outcomes 11 to 13 still need the proxy handshake, 1 is connected already, and other values
    // fail.
    if (outcome >= 11 && outcome <= 13) {
        Status("通过代理服务器连接...");
        ok = c->ProxyHandshake() == 1;
    } else if (outcome == 1) {
        ok = true;
    }
    if (ok && g_wtRoute.universalOn) {
        Status("通过QorISA代理中转连接...");
        ok = c->UniversalProxyHandshake() == 1;
    }
    if (!ok) {
        Status(c->GetStatusText());
        c->Close();
        Next();
        return;
    }
    c->SetRouteEstablished();
    g_linkState.autoReconnectArmed = 1;
    Status("从交易网关取配置信息...");
    if (!g_linkState.request || !g_linkState.request->SendGetRelayConfig(nullptr, "")) {
        Status("取得交易网关配置信息失败!");
        Next();
    }
}

void CGatewayConnectDlg::OnAnswer(CWtRequest& r, const WtReplyHeader& h, const uint8_t* d, int n)
{
    if (h.answerTag != 807) {
        if (g_linkState.connection)
            g_linkState.connection->Close();
        ReleaseRequestSlot();
        Next();
        return;
    }
    if (h.subTag == 844) {
        if (n <= 0) {
            Status("取得交易网关配置信息失败!");
            Next();
            return;
        }
        // A first byte of '0' means success; otherwise the answer carries a text for the status
        // line.
        if (d[0] != '0') {
            Status(AnswerText(d, n, 33, 200).c_str());
            ReleaseRequestSlot();
            Next();
            return;
        }
        if (!TakeRelayConfigAnswer(d, n, g_clientConfig.programFolder)) {
            Status("取得交易网关配置信息失败!");
            ReleaseRequestSlot();
            Next();
            return;
        }
        ConfigTaken("WhichYYB");
        g_relayConfig.gatewayListFlag = 0;
        AskGatewayConfig(r);
        return;
    }
    // This answer follows AskGatewayConfig above. Other sub-tags are ignored.
    if (h.subTag == 851)
        TakeGatewayConfig(d, n);
}

void CGatewayConnectDlg::OnTimer(int id)
{
    // Each timer fires once per start. The reply timeout only frees the request slot, while the
    // connection timeout moves on to the next host.
    KillTimer(id);
    if (id == kReplyTimer)
        ReleaseRequestSlot();
    else if (id == kConnectTimer)
        ConnectTimedOut("连接交易网关超时!");
}
