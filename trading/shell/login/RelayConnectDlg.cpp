/*
 * Takes the trading client from a list of relays to a chosen branch and the relay's configuration.
 * OnConnectStep picks a relay and opens a connection, OnConnectResult finishes the proxy
 * handshakes and sends the first request, and from there OnAnswer turns each reply into the next
 * request. The exchange waits at the branch list until OnOk submits a choice. A failed attempt
 * leads back to OnConnectStep, which retries the relay and then moves to another one. Connection,
 * request, session and host table are globals shared with the other trading code, and the module
 * hashes collected on the way decide what ModuleMayLoad accepts afterwards.
 */
#include "trading/shell/login/RelayConnectDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/Md5.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/CommSettingDlg.h"
#include "trading/shell/ShellDialogs.h"
#include "trading/shell/DesktopOpeners.h"
#include "trading/shell/ShellEnv.h"

// CheckModule adds an entry with flag 0, the answer to its request sets the flag, and each new
// round of checks empties the list first. ModuleBytesMayLoad reads it, so a module without an
// answer is refused.
std::vector<CheckedModule> g_checkedModules;

namespace {
constexpr UINT kMsgRelayStep = 0x5527;
constexpr int kRelayKeepAliveTimer = 16;
// One branch in the list answer: 6 bytes of code followed by 41 bytes of name.
constexpr int kBranchEntry = 47;
constexpr size_t kMaxModules = 20;
constexpr size_t kMaxModuleBytes = 64u << 20;

std::string g_accessCode = "gaib";
// How many leading characters of g_accessCode have been typed so far. Between calls it stays below
// the code's length, so it can index the next expected character.
size_t g_accessPos = 0;
std::mt19937 g_random(unsigned(time(nullptr)));

// Hashes are stored and compared in upper case, so both sides must go through this function. The
// cast to int is in range because callers cap the size at kMaxModuleBytes.
std::string Md5Upper(const std::string& bytes)
{
    char hex[33] = {};
    Md5HexOfBuffer(bytes.data(), int(bytes.size()), hex);
    std::string s = hex;
    for (char& c : s)
        c = char(std::toupper(uint8_t(c)));
    return s;
}
} // namespace

bool ModuleMayLoad(const std::string& path)
{
    std::string bytes;
    return plat::ReadWholeFile(path, bytes, kMaxModuleBytes) && ModuleBytesMayLoad(path, bytes);
}

// Takes bytes already read, so that a caller can check exactly what it holds in memory. The path
// must be spelled as CheckModule stored it, program folder plus file name, because it is compared
// as plain text.
bool ModuleBytesMayLoad(const std::string& path, const std::string& bytes)
{
    if (bytes.size() > kMaxModuleBytes)
        return false;
    // The first entry with this path decides: it needs flag 1 and the hash of the bytes sent for
    // checking. A file changed since then gives another hash and is refused, and so is a path that
    // has no entry.
    for (const CheckedModule& m : g_checkedModules)
        if (m.path == path)
            return m.flag == 1 && Md5Upper(bytes) == m.md5;
    return false;
}

const std::string& HiddenAccessCode()
{
    return g_accessCode;
}

void SetHiddenAccessCode(const std::string& code)
{
    // An empty code must not get through: TakeAccessCodeChar would find it complete after every
    // character. The position goes back to 0 because progress in the old code means nothing in the
    // new one.
    g_accessCode = code.empty() ? std::string("gaib") : code;
    g_accessPos = 0;
}

// Returns the index of the best probe, or -1 when none is usable. Latency counts first, and the
// ratio settles hosts whose latencies are close. As each host is compared only with the best so
// far, the order of the probes can influence the result.
int PickFastestRelay(const std::vector<RelayProbe>& probes)
{
    int best = -1;
    long long bestLatency = 99999999;
    long long bestRatio = 99999999;
    for (size_t i = 0; i < probes.size(); ++i) {
        const RelayProbe& p = probes[i];
        // A second value of 0 gives no ratio: such a host is skipped.
        if (!p.ok || p.result.first < 0 || p.result.first > 8000 || p.result.second == 0)
            continue;
        const long long latency = p.result.elapsedMs;
        if (latency >= bestLatency + 20)
            continue;
        const long long ratio = (long long)p.result.first * 1000 / p.result.second;
        // Only hosts less than 20 ms slower than the best get here. One at least 40 ms faster wins
        // outright; otherwise the lower ratio wins. With a best of 100 ms and ratio 500, a host of
        // 55 ms wins with any ratio, one of 115 ms wins with ratio 400, and one of 70 ms loses
        // with ratio 600. The first usable host wins through the huge starting latency.
        if (std::llabs(latency - bestLatency) >= 40 || ratio < bestRatio) {
            best = int(i);
            bestLatency = latency;
            bestRatio = ratio;
        }
    }
    return best;
}

CRelayConnectDlg::CRelayConnectDlg(QWidget* parent)
    : CConnectDlgBase(parent, IDD, kMsgRelayStep)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(1881, "交易中繼列表："), 0, 0);
    m_relays = new QComboBox(this);
    m_relays->setObjectName(QStringLiteral("1539"));
    grid->addWidget(m_relays, 0, 1, 1, 2);
    grid->addWidget(Label(1818, "營業部列表："), 1, 0);
    m_branches = new QComboBox(this);
    m_branches->setObjectName(QStringLiteral("1541"));
    grid->addWidget(m_branches, 1, 1, 1, 2);
    m_fastest = new QCheckBox(wtshell::DisplayText("自動查找最快的交易中繼"), this);
    m_fastest->setObjectName(QStringLiteral("1128"));
    grid->addWidget(m_fastest, 2, 0, 1, 3);
    AddStatusAndButtons(grid, 3);
    connect(m_settings, &QPushButton::clicked, this, [this] {
        CCommSettingDlg settings(this);
        settings.relayMode = true;
        if (settings.DoModal() != IDOK)
            return;
        // Connect again with the new settings.
        KillTimer(kConnectTimer);
        CloseConnection();
        m_branches->clear();
        // The relay chosen in the settings, not the remembered one.
        const int chosen = g_hostTable.current;
        // This sets g_hostTable.current back to the remembered relay, which is why the chosen one
        // was copied before the call.
        FillRelayList();
        if (!g_clientConfig.useSsl && chosen >= 0 && chosen < g_hostTable.count) {
            g_hostTable.current = chosen;
            ShowHostItem(m_relays, std::max(0, m_relays->findData(chosen)));
        }
        SetIdle(true);
        PostStep(0);
    });
    connect(m_fastest, &QCheckBox::toggled, this, [this](bool on) {
        m_getFast = on;
        Status(on ? "您选择了最快交易中继连接,重启程序时将生效!" : "您取消了最快交易中继连接,重启程序时将生效!");
    });

    char code[16] = {};
    GetPrivateProfileStringA("OTHER", "ACCESSCODE", "gaib", code, sizeof(code), g_clientConfig.connectCfg.c_str());
    // Set only when it differs, because setting the code also throws away the characters typed so
    // far.
    if (g_accessCode != code)
        SetHiddenAccessCode(code);
    m_getFast = g_clientConfig.getFastHost != 0;
    // Restoring the saved state must not run the toggled handler, which would announce a change
    // the user has not made.
    m_fastest->blockSignals(true);
    m_fastest->setChecked(m_getFast);
    m_fastest->blockSignals(false);
    m_fastest->setVisible(g_clientConfig.showFastCheck != 0);
    m_fastest->setEnabled(g_clientConfig.showFastCheck != 0);
    FillRelayList();
    // Connected after the first filling of the list, so that only later changes restart the
    // connection. The item already in use is ignored, except in a list with a single entry.
    connect(m_relays, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index == m_current && m_relays->count() > 1)
            return;
        m_branches->clear();
        KillTimer(kConnectTimer);
        CloseConnection();
        SetIdle(true);
        PostStep(0);
    });
}

void CRelayConnectDlg::FillRelayList()
{
    const std::string& ini = g_clientConfig.newmodemIni;
    int which = int(GetPrivateProfileIntA("OTHER", "WhichRELAY", 0, ini.c_str()));
    if (which < 0 || which >= g_hostTable.count)
        which = 0;
    g_hostTable.current = which;
    // The settings button refills the list while the index handler is connected. Without the
    // block, clearing and adding items would start connection cycles from half-filled lists.
    m_relays->blockSignals(true);
    m_relays->clear();
    for (int i = 0; i < g_hostTable.count; ++i) {
        if (g_clientConfig.useSsl && g_sslHostTable.addresses[i][0] == 0)
            continue;
        // The item carries its host index because the encrypted mode leaves out hosts without an
        // address for it. If host 1 of three is left out, item 1 stands for host 2.
        m_relays->addItem(HostName(i), i);
    }
    if (m_relays->count() > 0)
        m_relays->setCurrentIndex((g_clientConfig.useSsl || m_getFast) ? 0 : std::min(which, m_relays->count() - 1));
    m_relays->blockSignals(false);
}

// Item positions and host indexes may differ, so every use of g_hostTable should go through this
// conversion. The result is clamped to the table, and to 0 when the table is empty.
int CRelayConnectDlg::HostOfItem(int item) const
{
    const QVariant v = m_relays->itemData(item);
    const int host = v.isValid() ? v.toInt() : item;
    return std::clamp(host, 0, std::max(g_hostTable.count - 1, 0));
}

int CRelayConnectDlg::DoModal()
{
    show();
    Begin();
    // The outcome may be set before the modal loop starts, and entering exec then would wait for
    // an end that has already happened. A loop that ends without an outcome counts as cancel.
    if (m_outcome == 0)
        exec();
    return m_outcome ? m_outcome : IDCANCEL;
}

void CRelayConnectDlg::Begin()
{
    m_firstShow = true;
    PostStep(0);
}

void CRelayConnectDlg::ShowStatusError(const char* text, bool box, bool release)
{
    if (release)
        ReleaseRequestSlot();
    // Without a connection the status line reports the missing link in place of the text; the
    // message box, when asked for, still shows the text itself.
    Status(g_linkState.connection ? text : "未建立到交易中继的连接!");
    if (box) {
        m_errorBox = true;
        ShowTradeMessageBox(text, "错误", 0, 48, 0);
    }
    SetIdle(true);
}

void CRelayConnectDlg::CloseConnection()
{
    if (g_linkState.connection)
        g_linkState.connection->Close();
}

void CRelayConnectDlg::Retry()
{
    CloseConnection();
    Next();
}

void CRelayConnectDlg::OnFinish()
{
    KillTimer(kRelayKeepAliveTimer);
    WritePrivateProfileStringA("Other", "GETFASTHOST", m_getFast ? "1" : "0", g_clientConfig.connectCfg.c_str());
}

// Step 0 starts a new cycle at the selected relay; any other value reports a failed attempt. The
// work is split into posted steps, and a step that arrives after the dialog has its outcome is
// dropped.
void CRelayConnectDlg::OnConnectStep(int next)
{
    if (m_outcome)
        return;
    m_connecting = true;
    m_count = m_relays->count();
    const int reconnectNum = std::max(g_clientConfig.reconnectNum, 0);
    if (next == 0) {
        int sel = m_relays->currentIndex();
        if (m_count <= 0) {
            ReleaseRequestSlot();
            Status("请在通讯设置里添加交易中继!");
            SetIdle(true);
            m_connecting = false;
            return;
        }
        if (sel < 0)
            sel = 0;
        m_first = m_current = sel;
        m_tried.clear();
        m_retries = reconnectNum;
    } else {
        // The count includes the first attempt: with reconnectNum 3 the failures leave 2, 1 and 0,
        // so a relay gets three attempts before the next one is chosen. Values 0 and 1 both give
        // one attempt.
        --m_retries;
        if (m_retries <= 0) {
            bool all = false;
            if (g_clientConfig.randSwitch) {
                if (int(m_tried.size()) >= m_count) {
                    all = true;
                } else {
                    // Here m_tried has fewer entries than the list has items, so at least one item
                    // is untried and size() - 1 cannot wrap around.
                    std::vector<int> untried;
                    for (int i = 0; i < m_count; ++i)
                        if (std::find(m_tried.begin(), m_tried.end(), i) == m_tried.end())
                            untried.push_back(i);
                    m_current = untried[std::uniform_int_distribution<size_t>(0, untried.size() - 1)(g_random)];
                }
            } else {
                // In list order the cycle is over when it comes back to the item it began with.
                // Starting at item 2 of 4 it visits 3, 0 and 1 and stops at 2; a single relay
                // stops at once.
                m_current = (m_current + 1) % m_count;
                all = m_current == m_first;
            }
            if (all) {
                const int first = g_clientConfig.randSwitch && !m_tried.empty() ? m_tried.front() : m_first;
                ShowHostItem(m_relays, first);
                m_current = first;
                ReleaseRequestSlot();
                Status("连接交易中继失败,请检查通讯设置!");
                SetIdle(true);
                m_connecting = false;
                return;
            }
            if (!MayTryOther("交易中继", HostOfItem(m_current))) {
                ReleaseRequestSlot();
                Status("连接交易中继失败,请检查通讯设置!");
                SetIdle(true);
                m_connecting = false;
                return;
            }
            ShowHostItem(m_relays, m_current);
            m_retries = reconnectNum;
        }
    }
    if (g_clientConfig.randSwitch)
        m_tried.push_back(m_current);
    g_hostTable.current = HostOfItem(m_current);
    SetIdle(false);
    // The search runs once for each Begin, not on every retry. If it finds nothing, the connection
    // still goes ahead with the relay selected before.
    if (m_getFast && m_firstShow) {
        FindFastestRelay();
        m_firstShow = false;
    }
    m_branches->clear();
    if (!ConnectTo(g_hostTable.current, "正在连接交易中继..."))
        Next();
}

// Outcome 1 is a direct connection and 11 to 13 mean a proxy was reached and its handshake is
// still to be done. Anything else failed and posts a step that uses up one retry. The proxy
// handshake must precede the universal one, and both must precede the first request.
void CRelayConnectDlg::OnConnectResult(int outcome)
{
    KillTimer(kConnectTimer);
    CWtConnection* c = g_linkState.connection;
    if (!c || m_outcome)
        return;
    if (outcome >= 11 && outcome <= 13) {
        Status("通过代理服务器连接...");
        if (c->ProxyHandshake() != 1) {
            Status(c->GetStatusText());
            Retry();
            return;
        }
    } else if (outcome != 1) {
        SetIdle(true);
        CloseConnection();
        Status(outcome == 10 ? "不能连接到代理服务器!" : "不能连接到交易中继!");
        PostStep(1);
        return;
    }
    if (g_wtRoute.universalOn) {
        Status("通过QorISA代理中转连接...");
        if (c->UniversalProxyHandshake() != 1) {
            Status(c->GetStatusText());
            Retry();
            return;
        }
    }
    c->SetRouteEstablished();
    g_linkState.autoReconnectArmed = 1;
    CWtRequest* r = g_linkState.request;
    if (!r) {
        Retry();
        return;
    }
    // With automatic update on, the update reply carries on the exchange. If the request cannot be
    // sent, the code falls through and connects to the relay without it.
    if (g_clientConfig.autoUpdate) {
        Status("正在取自动升级信息...");
        if (r->SendGetUpdateInfo(nullptr))
            return;
    }
    Status("正在中继交易连接...");
    if (!r->SendRelayConnect(nullptr))
        Retry();
}

void CRelayConnectDlg::SendBranchList()
{
    ReleaseRequestSlot();
    if (!g_linkState.request->SendGetBranchList(nullptr)) {
        Status("取得营业部列表信息失败");
        Retry();
    }
}

void CRelayConnectDlg::OnOk()
{
    const int sel = m_branches->currentIndex();
    // Without a valid branch, OK means connect again. The index is checked against m_branchCodes,
    // which is filled in step with the combo box, so one index serves both.
    if (sel < 0 || sel >= int(m_branchCodes.size())) {
        PostStep(0);
        return;
    }
    SetIdle(false);
    g_wtSession.branchCode = m_branchCodes[size_t(sel)];
    Status("正在连接营业部...");
    g_linkState.autoReconnectArmed = 1;
    CWtRequest* r = g_linkState.request;
    const char* code = g_wtSession.branchCode.c_str();
    if (!r || !(g_wtSession.relayMode == 2 ? r->SendSelectBranchV2(nullptr, code) : r->SendSelectBranch(nullptr, code)))
        ShowStatusError("连接营业部失败!", false, false);
    WritePrivateProfileStringA("Other", "GETFASTHOST", m_getFast ? "1" : "0", g_clientConfig.connectCfg.c_str());
}

// Asks about one module and returns true; the answer advances m_module and calls again, so only
// one question is open at a time. False means no question was started, and the callers then go on
// to the relay configuration.
bool CRelayConnectDlg::CheckModule()
{
    while (m_module < m_moduleFiles.size()) {
        const std::string& path = m_moduleFiles[m_module];
        std::string bytes;
        if (!plat::ReadWholeFile(path, bytes, kMaxModuleBytes))
            return false;
        // The hash of these bytes is what the loader compares later.
        g_checkedModules.push_back({path, Md5Upper(bytes), 0});
        // Each path was built as program folder plus file name, so cutting off the folder's length
        // leaves the name.
        const std::string name = path.substr(g_clientConfig.programFolder.size());
        char text[200];
        std::snprintf(text, sizeof(text), "正在校验%s模块的合法性...", name.c_str());
        Status(text);
        ReleaseRequestSlot();
        if (!g_linkState.request->SendCheckModule(nullptr, g_checkedModules.back().md5.c_str()))
            ShowStatusError("校验第三方交易模块身份失败!", false, false);
        return true;
    }
    return false;
}

void CRelayConnectDlg::SendRelayConfig()
{
    Status("从交易中继取配置信息...");
    ReleaseRequestSlot();
    if (!g_linkState.request->SendGetRelayConfig(nullptr, g_wtSession.branchCode.c_str()))
        ShowStatusError("取得交易中继配置信息失败!", false, false);
}

// The usual order of replies is 867 or 847, then 838 with the branches, 839 and in most modes 848
// for the chosen branch, 841, one 915 per module, 844 and 851. Each case sends the request whose
// reply is the next one, and the request slot is released before the new request because the
// previous one still holds it.
void CRelayConnectDlg::OnAnswer(CWtRequest& r, const WtReplyHeader& h, const uint8_t* d, int n)
{
    auto code = [&] { return n >= 5 ? int32_t(WtGet32(d + 1)) : 0; };
    if (h.answerTag != 801 && h.answerTag != 807) {
        CloseConnection();
        ReleaseRequestSlot();
        Next();
        return;
    }
    // Both tags are packed into one switch value, the answer tag in the upper 16 bits, so a subtag
    // matches only together with its own tag.
    switch (uint32_t(h.answerTag) << 16 | h.subTag) {
    case 801u << 16 | 867: {
        // An empty update reply is not a failure: it leads to the ordinary relay connection, whose
        // answer is 847.
        if (n <= 0) {
            Status("正在中继交易连接...");
            if (!r.SendRelayConnect(nullptr))
                Retry();
            return;
        }
        g_wtSession.relaySessionText = AnswerText(d, n, 1, 11);
        g_wtSession.relayMode = 0;
        const bool newVersion = d[0] == 0;
        // The relay mode lies 22 bytes into a block that begins at 14, or at 2318 when an update
        // is offered. It is therefore byte 36 or byte 2340, and a shorter answer leaves the mode
        // at 0.
        const int block = newVersion ? 2318 : 14;
        if (block + 23 <= n)
            g_wtSession.relayMode = d[block + 22];
        if (newVersion) {
            ReleaseRequestSlot();
            const std::string notice = AnswerText(d, n, 270);
            // Without the notice dialog the notes show in a plain box whose
            // OK gives up the connection.
            ShellDialogs* dialogs = ShellDialogs::Get();
            const bool giveUp =
                dialogs ? dialogs->OfferUpdate(notice, AnswerText(d, n, 14, 255), n >= 14 ? WtGet16(d + 12) : 0)
                        : ShowTradeMessageBox(notice.c_str(), "提示", 1, 64, 0) == 1;
            if (giveUp) {
                OnCancel();
                return;
            }
            Status("升级已取消!");
            SetIdle(true);
        }
        SendBranchList();
        return;
    }
    case 801u << 16 | 847:
        if (n <= 0) {
            Retry();
            return;
        }
        g_wtSession.relaySessionText = AnswerText(d, n, 0, 11);
        SendBranchList();
        return;
    case 801u << 16 | 838: {
        if (n <= 0) {
            Status("取得营业部列表信息失败");
            Retry();
            return;
        }
        if (d[0] != 1) {
            ReleaseRequestSlot();
            Status(GetSecurityServerErrorText(code()));
            Retry();
            return;
        }
        // The count is bounded by the entries the answer holds.
        const int declared = n >= 6 ? int(int8_t(d[5])) : 0;
        // An answer of 100 bytes holds (100 - 6) / 47 = 2 entries, so a declared 5 becomes 2. The
        // declared byte is signed, and a negative value becomes 0.
        const int count = std::clamp(declared, 0, std::max(0, (n - 6) / kBranchEntry));
        m_branchCodes.clear();
        m_branches->clear();
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = d + 6 + kBranchEntry * i;
            m_branchCodes.push_back(AnswerText(e, kBranchEntry, 0, 6));
            m_branches->addItem(wtshell::DisplayText(AnswerText(e, kBranchEntry, 6, 41)));
        }
        ReleaseRequestSlot();
        const int sel = int(GetPrivateProfileIntA("OTHER", "WhichYybSel", 0, g_clientConfig.newmodemIni.c_str()));
        if (m_branches->count() > 0)
            m_branches->setCurrentIndex(sel >= 0 && sel < m_branches->count() ? sel : 0);
        // From here the dialog waits for the user. With this flag off, a reply time-out only
        // reports itself and no longer drops the connection to try again.
        m_connecting = false;
        SetIdle(true);
        SetTimer(kRelayKeepAliveTimer, 40000);
        if (m_branches->count() == 0) {
            // Nothing to choose: pressing OK by itself would only start the
            // same cycle again, without end.
            Status("该交易中继没有可选择的营业部!");
            return;
        }
        Status("请选择营业部.");
        const int autoIn = int(GetPrivateProfileIntA("WTHOST", "AUTOIN", 0, g_clientConfig.connectCfg.c_str()));
        const int relogin = int(GetPrivateProfileIntA("OTHER", "RELOGIN", 0, g_clientConfig.newmodemIni.c_str()));
        // Cleared as soon as it is read, so that a requested relogin presses OK once and not at
        // every later start. AUTOIN is left as it is and applies each time.
        WritePrivateProfileStringA("OTHER", "RELOGIN", "0", g_clientConfig.newmodemIni.c_str());
        if (autoIn || relogin)
            OnOk();
        return;
    }
    case 801u << 16 | 839:
        if (!BranchAccepted(d, n, "提交营业部编号失败!"))
            return;
        // Mode 2 goes straight to the security step; the other modes first submit the branch
        // number and reach that step through answer 848.
        if (g_wtSession.relayMode == 2) {
            TakeClientAddress(d, n);
            SendInitSecurity(r);
            return;
        }
        ReleaseRequestSlot();
        if (!r.SendSubmitBranchNo(nullptr))
            ShowStatusError("不能与该营业部建立连接!", false, false);
        return;
    case 801u << 16 | 848:
        if (BranchAccepted(d, n, "不能与该营业部建立连接!"))
            SendInitSecurity(r);
        return;
    case 801u << 16 | 841: {
        if (n <= 0)
            return ShowStatusError("初始化安全信息失败!", false, false);
        // Results from an earlier connection must not remain, as ModuleBytesMayLoad would take the
        // first entry it finds for a path.
        g_checkedModules.clear();
        m_moduleFiles.clear();
        m_module = 0;
        std::error_code ec;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(plat::ToNativePath(g_clientConfig.programFolder), ec)) {
            const std::string name = plat::ToWinPath(e.path().filename().string());
            // The prefix and extension take 11 characters, so a longer name has at least one
            // character between them. The comparison is case-sensitive.
            if (name.size() > 11 && name.compare(0, 7, "module_") == 0 &&
                name.compare(name.size() - 4, 4, ".dll") == 0 && name.size() <= 32)
                names.push_back(name);
        }
        // Directory order is not defined; sorting first makes the choice of the first 20 modules
        // the same on each run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            if (m_moduleFiles.size() < kMaxModules)
                m_moduleFiles.push_back(g_clientConfig.programFolder + name);
        if (!CheckModule())
            SendRelayConfig();
        return;
    }
    case 801u << 16 | 915: {
        if (n <= 0)
            return ShowStatusError("校验第三方交易模块身份失败!", false, false);
        // With one question open at a time, the answer belongs to the entry added last.
        if (!g_checkedModules.empty())
            g_checkedModules.back().flag = d[0] != 0 ? 1 : 0;
        // A refused module does not stop the login: its flag stays 0, the user sees the reason,
        // and the next module follows. The name is written to the status line after
        // ShowStatusError, which would otherwise overwrite it.
        if (d[0] == 0) {
            ShowStatusError(AnswerText(d, n, 7, 200).c_str(), true, true);
            char text[200];
            const std::string name = m_moduleFiles[m_module].substr(g_clientConfig.programFolder.size());
            std::snprintf(text, sizeof(text), "非法的交易模块:%s", name.c_str());
            Status(text);
        }
        ++m_module;
        if (!CheckModule())
            SendRelayConfig();
        return;
    }
    case 807u << 16 | 844:
        if (n <= 0)
            return ShowStatusError("取得交易中继配置信息失败!", false, false);
        // This answer marks success with the character '0', unlike the branch answers, which use
        // the byte value 1.
        if (d[0] != '0')
            return ShowStatusError(AnswerText(d, n, 33, 200).c_str(), false, true);
        if (!TakeRelayConfigAnswer(d, n, g_clientConfig.programFolder))
            return ShowStatusError("取得交易中继配置信息失败!", false, true);
        ConfigTaken("WhichRELAY");
        // Saved only after the configuration was taken, so the index preselected next time belongs
        // to a branch that worked.
        if (m_branches->currentIndex() >= 0)
            WritePrivateProfileStringA("OTHER", "WhichYybSel", std::to_string(m_branches->currentIndex()).c_str(),
                                       g_clientConfig.newmodemIni.c_str());
        AskGatewayConfig(r);
        return;
    case 807u << 16 | 851:
        TakeGatewayConfig(d, n);
        return;
    default:
        return;
    }
}

// Returns true when the exchange may go on; otherwise the failure has already been shown and the
// caller just returns. An empty answer gets the caller's text in the status line, a refusal also
// opens a box and frees the request slot.
bool CRelayConnectDlg::BranchAccepted(const uint8_t* d, int n, const char* emptyText)
{
    if (n <= 0) {
        ShowStatusError(emptyText, false, false);
        return false;
    }
    if (d[0] != 1) {
        ShowStatusError(GetSecurityServerErrorText(n >= 5 ? int32_t(WtGet32(d + 1)) : 0), true, true);
        return false;
    }
    return true;
}

void CRelayConnectDlg::SendInitSecurity(CWtRequest& r)
{
    ReleaseRequestSlot();
    Status("正在初始化安全信息...");
    if (!r.SendInitSecurityInfo(nullptr))
        ShowStatusError("初始化安全信息失败!", false, false);
}

void CRelayConnectDlg::OnTimer(int id)
{
    // The keep-alive timer returns before KillTimer and so keeps repeating, while the other timers
    // fire once. It sends only when no request or reception is under way, so it cannot get in
    // between a request and its answer.
    if (id == kRelayKeepAliveTimer) {
        CWtConnection* c = g_linkState.connection;
        if (c && c->IsConnected() && !m_errorBox && !g_linkState.requestBusy && !g_linkState.receiveBusy &&
            g_linkState.request)
            g_linkState.request->SendKeepAlive();
        return;
    }
    KillTimer(id);
    if (id == kReplyTimer) {
        Status("接收数据超时!");
        ReleaseRequestSlot();
        SetIdle(true);
        if (m_connecting) {
            DropConnection();
            PostStep(1);
        }
    } else if (id == kConnectTimer) {
        ConnectTimedOut("连接中继超时!");
    }
}

void CRelayConnectDlg::FindFastestRelay()
{
    Status("正在查找最快的交易中继...");
    std::vector<RelayProbe> probes(size_t(std::max(g_hostTable.count, 0)));
    // Probes are stored by host index, so the result of PickFastestRelay is a host and must be
    // matched back to a list item below.
    for (int i = 0; i < g_hostTable.count; ++i)
        probes[size_t(i)].ok = ProbeRelay(g_hostTable.addresses[i], g_hostTable.ports[i], &probes[size_t(i)].result) != 0;
    const int best = PickFastestRelay(probes);
    if (best < 0) {
        Status("查找最快的交易中继失败!");
        SetIdle(true);
        return;
    }
    g_hostTable.current = best;
    for (int i = 0; i < m_relays->count(); ++i)
        if (HostOfItem(i) == best) {
            ShowHostItem(m_relays, i);
            m_current = i;
        }
}

// Feeds one typed character to the hidden code and returns true when that completes it. A wrong
// character that equals the first one counts as a new start: for a code "abc", typing "ababc" goes
// through positions 1, 2, 1, 2 and completes at 3.
bool CRelayConnectDlg::TakeAccessCodeChar(char c)
{
    const std::string& code = g_accessCode;
    if (g_accessPos < code.size() && c == code[g_accessPos])
        ++g_accessPos;
    else
        g_accessPos = (!code.empty() && c == code[0]) ? 1 : 0;
    if (g_accessPos < code.size())
        return false;
    g_accessPos = 0;
    const std::string cfg = g_clientConfig.programFolder + "connect.cfg";
    if (DesktopOpeners* openers = DesktopOpenersOrTrace("connect.cfg"))
        openers->OpenSettingsFile(cfg);
    if (ShowTradeMessageBox("你想重新启动客户端吗?", "提示", 4, 64, 0) == 6) {
        // The new copy of the program is started before this dialog is cancelled.
        plat::StartProgram(plat::ExecutableWinPath(), {}, "");
        OnCancel();
    }
    return true;
}
