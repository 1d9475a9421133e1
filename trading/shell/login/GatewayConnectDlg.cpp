#include "trading/shell/login/GatewayConnectDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

#include "platform/ini/Profile.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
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
constexpr UINT kMsgConnectStep = 0x5556;
constexpr UINT kMsgConnectResult = 0x5536;
constexpr UINT kMsgErrorReply = 0x5549;
constexpr int kReplyTimer = 64;
constexpr int kConnectTimer = 144;
} // namespace

// The dialog's window for the link's messages.
class CGatewayConnectDlg::Sink : public plat::Wnd {
public:
    explicit Sink(CGatewayConnectDlg* owner)
        : m_owner(owner)
    {
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        switch (message) {
        case kMsgConnectStep: m_owner->OnConnectStep(int(wParam)); break;
        case kMsgConnectResult: m_owner->OnConnectResult(int(wParam)); break;
        case kMsgReplyReady: m_owner->OnGatewayAnswer(); break;
        case kMsgErrorReply: m_owner->OnErrorReply(); break;
        case WM_TIMER: m_owner->OnTimer(int(wParam)); break;
        default: break;
        }
        return 0;
    }

private:
    CGatewayConnectDlg* m_owner;
};

CGatewayConnectDlg::CGatewayConnectDlg(QWidget* parent)
    : QDialog(parent), m_sink(std::make_unique<Sink>(this))
{
    setObjectName(QString::number(IDD));
    char caption[200];
    std::snprintf(caption, sizeof(caption), "%sV%.2f", g_clientConfig.productTitle.c_str(),
                  double(g_clientConfig.version));
    setWindowTitle(wtshell::DisplayText(caption));
    auto* grid = new QGridLayout(this);
    auto label = [&](int id, const char* text) {
        auto* l = new QLabel(wtshell::DisplayText(text), this);
        l->setObjectName(QString::number(id));
        return l;
    };
    m_risk[0] = label(1905, "請詳細閱讀");
    m_risk[1] = label(1906, "《網上交易委托風險揭示書》");
    m_risk[2] = label(1907, "如果您已知晓并同意风险揭示书的内容，请按确定。");
    for (int i = 0; i < 3; ++i)
        grid->addWidget(m_risk[i], 0, i);
    grid->addWidget(label(1908, "交易網關列表："), 1, 0);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("1539"));
    grid->addWidget(m_list, 1, 1, 1, 2);
    m_status = label(1041, "");
    grid->addWidget(m_status, 2, 0, 1, 3);
    m_settings = new QPushButton(wtshell::DisplayText("通訊設置"), this);
    m_settings->setObjectName(QStringLiteral("1083"));
    m_ok = new QPushButton(wtshell::DisplayText("確  定"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel = new QPushButton(wtshell::DisplayText("取  消"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    grid->addWidget(m_settings, 3, 0);
    grid->addWidget(m_ok, 3, 1);
    grid->addWidget(m_cancel, 3, 2);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_settings, &QPushButton::clicked, this, [this] {
        // New settings refill the list; the customer then confirms.
        CCommSettingDlg settings(this);
        if (settings.DoModal() != IDOK)
            return;
        m_list->blockSignals(true);
        m_list->clear();
        for (int i = 0; i < g_hostTable.count; ++i)
            m_list->addItem(wtshell::DisplayText(std::string(g_hostTable.names[i], strnlen(g_hostTable.names[i], 50))));
        if (g_hostTable.count > 0)
            m_list->setCurrentIndex(std::clamp(g_hostTable.current, 0, g_hostTable.count - 1));
        m_list->blockSignals(false);
        m_list->setFocus();
    });
    connect(m_list, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // A new choice while connecting starts over with it.
        if (m_connecting && index != m_current) {
            m_sink->KillTimer(kConnectTimer);
            DropConnection();
            SetIdle(true);
            PostMessage(*m_sink, kMsgConnectStep, 0, 0);
        }
    });

    ShowRiskNoticeLayout(!g_clientConfig.riskAddress.empty());
    g_linkState.connectDialog = *m_sink;
    const std::string& ini = g_clientConfig.newmodemIni;
    int which = int(GetPrivateProfileIntA("OTHER", "WhichYYB", 0, ini.c_str()));
    if (which < 0 || which >= g_hostTable.count)
        which = 0;
    g_hostTable.current = which;
    m_list->blockSignals(true);
    for (int i = 0; i < g_hostTable.count; ++i)
        m_list->addItem(wtshell::DisplayText(std::string(g_hostTable.names[i], strnlen(g_hostTable.names[i], 50))));
    if (g_hostTable.count > 0)
        m_list->setCurrentIndex(which);
    m_list->blockSignals(false);
    Status("请选择交易网关.");
    const int autoIn = int(GetPrivateProfileIntA("WTHOST", "AUTOIN", 0, g_clientConfig.connectCfg.c_str()));
    const int relogin = int(GetPrivateProfileIntA("OTHER", "RELOGIN", 0, ini.c_str()));
    WritePrivateProfileStringA("OTHER", "RELOGIN", "0", ini.c_str());
    m_autoStart = autoIn || relogin;
}

CGatewayConnectDlg::~CGatewayConnectDlg()
{
    if (g_linkState.connectDialog == HWND(*m_sink))
        g_linkState.connectDialog = nullptr;
}

QWidget* CGatewayConnectDlg::item(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

QString CGatewayConnectDlg::StatusText() const
{
    return m_status->text();
}

int CGatewayConnectDlg::DoModal()
{
    if (m_autoStart)
        OnOk();
    else
        show();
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

void CGatewayConnectDlg::Status(const char* text)
{
    m_status->setText(wtshell::DisplayText(text ? text : ""));
}

void CGatewayConnectDlg::SetIdle(bool idle)
{
    m_idle = idle;
    m_ok->setEnabled(idle);
    m_settings->setEnabled(idle);
    if (idle)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
}

void CGatewayConnectDlg::DropConnection()
{
    CWtConnection* c = g_linkState.connection;
    SetCurrentWtConnection(nullptr);
    delete c;
}

void CGatewayConnectDlg::Finish(int outcome)
{
    m_outcome = outcome;
    m_sink->KillTimer(kConnectTimer);
    m_sink->KillTimer(kReplyTimer);
    if (outcome == IDOK)
        accept();
    else
        reject();
}

void CGatewayConnectDlg::OnOk()
{
    SetIdle(false);
    PostMessage(*m_sink, kMsgConnectStep, 0, 0);
}

void CGatewayConnectDlg::OnCancel()
{
    g_linkState.autoReconnectArmed = 0;
    DropConnection();
    Finish(IDCANCEL);
}

void CGatewayConnectDlg::Next()
{
    SetIdle(true);
    PostMessage(*m_sink, kMsgConnectStep, 1, 0);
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
        m_current = (m_current + 1) % m_count;
        if (m_current == m_first) {
            m_list->blockSignals(true);
            m_list->setCurrentIndex(m_first);
            m_list->blockSignals(false);
            m_connecting = false;
            SetIdle(true);
            DropConnection();
            Status("连接交易网关失败,请检查通讯设置!");
            return;
        }
        if (m_count > 1 && g_clientConfig.hintSwitch == 1) {
            std::string q = "是否尝试连接另一交易网关:\r\n";
            q += std::string(g_hostTable.names[m_current], strnlen(g_hostTable.names[m_current], 50));
            if (ShowTradeMessageBox(q.c_str(), "提示", 1, 32, 0) != 1) {
                SetIdle(true);
                m_connecting = false;
                return;
            }
        }
        m_list->blockSignals(true);
        m_list->setCurrentIndex(m_current);
        m_list->blockSignals(false);
    }
    g_hostTable.current = m_current;
    SetIdle(false);
    g_linkState.autoReconnectArmed = 0;
    DropConnection();
    auto* c = new CWtConnection;
    c->SetTarget(g_hostTable.addresses[m_current], g_hostTable.ports[m_current]);
    c->SetSslTarget(g_sslHostTable.addresses[m_current], g_sslHostTable.ports[m_current]);
    SetCurrentWtConnection(c);
    Status("正在连接交易网关...");
    if (c->Connect()) {
        m_sink->SetTimer(kConnectTimer, UINT(std::max(g_linkState.dialogTimeout, 1)) * 1000);
        return;
    }
    Status(c->GetStatusText());
    Next();
}

void CGatewayConnectDlg::OnConnectResult(int outcome)
{
    m_sink->KillTimer(kConnectTimer);
    m_connecting = false;
    CWtConnection* c = g_linkState.connection;
    if (!c)
        return;
    bool ok = false;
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
    if (!g_linkState.request || !g_linkState.request->SendGetRelayConfig("")) {
        Status("取得交易网关配置信息失败!");
        Next();
    }
}

void CGatewayConnectDlg::OnGatewayAnswer()
{
    CWtRequest* r = g_linkState.request;
    if (!r || m_outcome)
        return;
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    const uint8_t* d = r->replyBuffer;
    const int n = std::min<int>(h.plainLength, CWtRequest::kReplyBufferSize);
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
        ReleaseRequestSlot();
        if (!g_relayConfig.settingsFile.empty())
            g_clientConfig.brokerSettings = g_relayConfig.settingsFile;
        WritePrivateProfileStringA("OTHER", "WhichYYB", std::to_string(g_hostTable.current).c_str(),
                                   g_clientConfig.newmodemIni.c_str());
        g_relayConfig.gatewayListFlag = 0;
        if (!r->SendGetGatewayConfig(""))
            Finish(IDOK);
        return;
    }
    if (h.subTag == 851) {
        if (n > 0) {
            TakeGatewayConfigAnswer(d, n);
            ReleaseRequestSlot();
        }
        Finish(IDOK);
    }
}

void CGatewayConnectDlg::OnErrorReply()
{
    SetIdle(true);
    Status(g_linkState.lastErrorText.c_str());
}

void CGatewayConnectDlg::OnTimer(int id)
{
    m_sink->KillTimer(UINT_PTR(id));
    if (id == kReplyTimer) {
        ReleaseRequestSlot();
    } else if (id == kConnectTimer) {
        Status("连接交易网关超时!");
        DropConnection();
        ReleaseRequestSlot();
        PostMessage(*m_sink, kMsgConnectStep, 1, 0);
    }
}
