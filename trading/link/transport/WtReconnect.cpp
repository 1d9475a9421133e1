/*
 * Brings a broken trading link back and repeats the login over it with the stored login data. A
 * lost link or a failed step goes through DecideAfterFailure, which chooses between another
 * attempt and giving up. An attempt starts a connect, and a private window polls it by timer; once
 * the link is up, each expected reply sends the next request until the login answer ends the
 * sequence. Connection, request slot and reconnecting flag are shared through g_linkState. The
 * host tables have to be filled before an attempt can find a host.
 */
#include "trading/link/transport/WtReconnect.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

#include "outside/ordicom/Ordicom.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "shared/Blowfish.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"

WtHostTable g_hostTable = {};
WtHostTable g_sslHostTable = {};
WtProxySettings g_proxySettings = {};
HostPickState g_hostPick;
int g_formQueryBusy = 0;
int g_clientLocked = 0;
int g_hasVedIredu = 0;

namespace {

constexpr UINT kMsgRestartLogin = 0x5558;
constexpr UINT_PTR kConnectTimer = 1;
constexpr UINT_PTR kDelayTimer = 2;
constexpr UINT_PTR kWatchTimer = 3;
constexpr const char* kRelogged = "系统尝试重新连接成功!\r\n请确认上次请求的处理结果后继续操作!";

std::string g_newmodemIni = "V0002\\newmodem.ini";
// Chooses the first relogin request, the wording of connect failures and the ini key of the
// remembered host.
bool g_relayLink = false;
int g_delayMs = 4000;
std::string g_lastFailureText;
std::mt19937 g_random(unsigned(time(nullptr)));

// The quit is queued, so the calling handler runs to its end before the event loop stops. Without
// an application object nothing happens.
void PostQuitWtReconnect()
{
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

// The last byte is set to zero whatever the read left there, so out is a terminated string; size
// must be at least 1.
void ReadText(const char* section, const char* key, const char* def, char* out, int size, const ProfileSnapshot& file)
{
    file.GetString(section, key, def, out, DWORD(size));
    out[size - 1] = 0;
}

// The connection stops being the current one before it is deleted, so code reached from its
// destructor does not find it through the link state. With no connection the delete does nothing.
void DestroyConnection()
{
    CWtConnection* c = g_linkState.connection;
    SetCurrentWtConnection(nullptr);
    delete c;
}

// The reconnector's own window: it takes the replies of the relogin, waits
// for the connect and for the delay after a close.
class ReconnectWindow : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override;
};

// Created on first use and never deleted, so no static destructor takes the window away while a
// timer or a posted message still refers to it.
ReconnectWindow& Window()
{
    static ReconnectWindow* w = new ReconnectWindow;
    return *w;
}

void OnReconnectReply();

// While reconnecting the link hands its receive notification here: the
// frames go through the normal reply path, delivered to this window.
void TakeReconnectData()
{
    CWtConnection* c = g_linkState.connection;
    if (!c)
        return;
    // With the dialogs blanked and replyForm set to this window, HandleReceive has only this
    // window to post the answer to. The handles are back before the posted message is handled, so
    // OnReconnectReply sees the real dialogs and AnswerForm the real form.
    const HWND saved[4] = {g_linkState.connectDialog, g_linkState.loginDialog, g_linkState.loginDialogMode4,
                           g_linkState.replyForm};
    g_linkState.connectDialog = g_linkState.loginDialog = g_linkState.loginDialogMode4 = nullptr;
    g_linkState.replyForm = Window();
    // Cleared just for this call, so HandleReceive treats the data as normal traffic instead of as
    // data of a reconnect.
    g_linkState.reconnecting = 0;
    c->HandleReceive();
    g_linkState.reconnecting = 1;
    g_linkState.connectDialog = saved[0];
    g_linkState.loginDialog = saved[1];
    g_linkState.loginDialogMode4 = saved[2];
    g_linkState.replyForm = saved[3];
}

// Makes a new connection the current one and starts it; callers destroy the previous one first.
// The index must be valid in both host tables, since the plain and the SSL target are taken from
// the same position. On failure it returns 0 and leaves the connection in place, so that
// StartReconnect can still read its status text.
int StartConnect(int index)
{
    auto* c = new CWtConnection;
    SetCurrentWtConnection(c);
    // The keys of the old session do not fit the new link; the relogin negotiates a new session
    // key later.
    g_linkCrypto.Reset();
    c->SetTarget(g_hostTable.addresses[index], g_hostTable.ports[index]);
    c->SetSslTarget(g_sslHostTable.addresses[index], g_sslHostTable.ports[index]);
    SetWtReconnectReplyHandler(&TakeReconnectData);
    if (!c->Connect())
        return 0;
    Window().SetTimer(kConnectTimer, 20);
    return 1;
}

// The relogin's steps are sent for the form whose request the break cut
// off (AnswerForm): it stays the form that hears when the link is back.
void OnConnected()
{
    CWtRequest* r = g_linkState.request;
    if (!r) {
        HandleConnectionFailure("", 0, 1);
        return;
    }
    // A relay needs the branch chosen first: list, selection, online check, then the gateway
    // information for that branch. A direct link asks for the gateway information at once with an
    // empty branch. Both ways meet at answer 807.
    if (g_relayLink) {
        if (!r->SendGetBranchList(AnswerForm()))
            HandleConnectionFailure("取营业部列表的请求提交失败!", 0, 0);
    } else if (!r->SendGetRelayConfig(AnswerForm(), "")) {
        HandleConnectionFailure("取交易网关信息的请求提交失败!", 0, 0);
    }
}

// Runs on each 20 ms tick: route state 0 means still connecting, 1 means up, and other values
// count as failed.
void CheckConnect()
{
    CWtConnection* c = g_linkState.connection;
    if (!c) {
        Window().KillTimer(kConnectTimer);
        return;
    }
    if (c->RouteState() == 0)
        return;
    // Stopped before the outcome is handled, because a failure can bring up a message box and a
    // further tick would act on the same outcome again.
    Window().KillTimer(kConnectTimer);
    if (c->RouteState() == 1) {
        OnConnected();
        return;
    }
    const char* text = g_proxySettings.hasProxy ? "无法连接到代理服务器!"
                       : g_relayLink           ? "无法连接到交易中继!"
                                               : "无法连接到交易网关!";
    HandleConnectionFailure(text, 0, 1);
}

// Ends a successful relogin. Clearing autoReconnectStarted lets the next break take the delayed
// automatic path in HandleLinkClosed again.
void Finished()
{
    g_linkState.reconnecting = 0;
    g_linkState.autoReconnectStarted = 0;
    SetWtReconnectReplyHandler(nullptr);
}

// One failure of a step: the text and how it is passed on.
void StepFailed(const char* text, int releaseSlot)
{
    HandleConnectionFailure(text, 0, releaseSlot);
}

// Advances the relogin by one step: the tags of the reply name the step just answered, and its
// branch checks the answer and sends the next request. The order is 838, 839, 848 on a relay link,
// then 807, and after it 7, 8, 9, 846 and 842. A bad answer or a refused send goes to StepFailed
// and ends this attempt.
void OnReconnectReply()
{
    CWtRequest* r = g_linkState.request;
    if (!r || !r->replyBuffer || !g_linkState.connection)
        return;
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    uint8_t* d = r->replyBuffer;
    // Offsets below are checked against n, which is capped by the buffer size, so a header
    // declaring more does not lead past the buffer.
    const int n = std::min<int>(h.plainLength, CWtRequest::kReplyBufferSize);
    // A refused step carries its error code in the four bytes after the status byte; an answer
    // shorter than five bytes gives 0.
    auto code = [&] { return n >= 5 ? int32_t(WtGet32(d + 1)) : 0; };
    // The answer tag goes into the upper 16 bits and the sub tag into the lower, so one switch can
    // tell the steps apart. 807 is matched by its answer tag alone, whatever the sub tag.
    const uint32_t key = uint32_t(h.answerTag) << 16 | h.subTag;
    if (h.answerTag == 807) {
        if (n <= 0)
            return StepFailed("取交易网关信息失败!", 0);
        // Success here is the character '0', as in answer 846, while the 801 answers use the byte
        // value 1. On refusal the server's text starts at offset 33.
        if (d[0] != '0')
            return StepFailed(AnswerText(d, n, 33, 200).c_str(), 1);
        ReleaseRequestSlot();
        // Only the first window found gets the message, in the order connect dialog, login dialog,
        // mode 4 dialog. The remaining steps are left to that dialog, so the sequence ends here.
        if (g_linkState.loginDialog || g_linkState.loginDialogMode4) {
            // The break came during the login: the dialog carries on.
            for (HWND w : {g_linkState.connectDialog, g_linkState.loginDialog, g_linkState.loginDialogMode4})
                if (w) {
                    PostMessage(w, kMsgWtErrorReply, 0, 0);
                    break;
                }
            Finished();
            if (g_wtSession.brokerId != 16)
                ShowTradeMessageBox(kRelogged, "提示", 0, 64, 0);
            return;
        }
        if (!r->SendGetSecurityInfo(AnswerForm()))
            StepFailed("取安全信息的请求提交失败!", 0);
        return;
    }
    switch (key) {
    case 801u << 16 | 838: {
        if (n <= 0)
            return StepFailed("得到营业部列表失败!", 0);
        if (d[0] != 1)
            return StepFailed(GetSecurityServerErrorText(code()), 1);
        // The count is at offset 5 and the entries of 47 bytes start at offset 6. With n = 100 the
        // second entry ends at 6 + 47 * 2 = 100 and is read; a third would need 147 and is not,
        // even if the count says 3.
        const int count = n >= 6 ? d[5] : 0;
        bool found = false;
        // Entries past the answer are not read.
        for (int i = 0; i < count && 6 + 47 * (i + 1) <= n; ++i) {
            const std::string branch = AnswerText(d, n, 6 + 47 * i, 47);
            if (branch == g_wtSession.branchCode) {
                found = true;
                break;
            }
        }
        // The relogin goes on only with the branch the session was using; no other one is chosen
        // in its place.
        if (!found)
            return StepFailed("没有找到所选营业部", 1);
        ReleaseRequestSlot();
        if (!r->SendSelectBranch(AnswerForm(), g_wtSession.branchCode.c_str()))
            StepFailed("传送营业部编号的请求提交失败!", 0);
        return;
    }
    case 801u << 16 | 839:
        if (n <= 0)
            return StepFailed("传送营业部编号失败", 0);
        if (d[0] != 1)
            return StepFailed(GetSecurityServerErrorText(code()), 1);
        ReleaseRequestSlot();
        if (!r->SendSubmitBranchNo(AnswerForm()))
            StepFailed("确定营业部是否在线的请求提交失败!", 0);
        return;
    case 801u << 16 | 848:
        if (n <= 0)
            return StepFailed("确定营业部是否在线失败!", 0);
        if (d[0] != 1)
            return StepFailed(GetSecurityServerErrorText(code()), 1);
        ReleaseRequestSlot();
        if (!r->SendGetRelayConfig(AnswerForm(), g_wtSession.branchCode.c_str()))
            StepFailed("取交易网关信息的请求提交失败!", 0);
        return;
    case 802u << 16 | 7: {
        // The length is checked first because TakeSecurityInfoAnswer gets no length of its own.
        // The client's key pair must be ready before its public key can be sent.
        if (n < 8)
            return StepFailed("取安全信息失败!", 0);
        if (!TakeSecurityInfoAnswer(d) || !ReadyClientKeyPair())
            return StepFailed("取安全信息失败!", 0);
        if (!r->SendClientPublicKey(AnswerForm(), 0))
            StepFailed("交换安全信息的请求提交失败!", 0);
        return;
    }
    case 802u << 16 | 8:
        // The key record is copied with a fixed size of 260 bytes, so a shorter answer is refused
        // instead of mixing in bytes of an earlier reply.
        if (n < 260)
            return StepFailed("交换安全信息失败!", 0);
        std::memcpy(g_linkCrypto.AnswerKeyRecord(), d, 260);
        ReleaseRequestSlot();
        if (!r->SendConfirmSecurity(AnswerForm()))
            StepFailed("确定安全信息的请求提交失败!", 0);
        return;
    case 802u << 16 | 9:
        // The session key has to be installed before the next sends: the client information and
        // then the login with its passwords follow on this link.
        if (n <= 0 || !g_linkCrypto.InstallSessionKey(d, n))
            return StepFailed("确定安全信息失败!", 0);
        ReleaseRequestSlot();
        if (!r->SendClientBasicInfo(AnswerForm(), &g_clientInfo))
            StepFailed("发送客户端信息失败!", 0);
        return;
    case 802u << 16 | 846:
        if (n <= 0)
            return StepFailed("发送客户端信息失败!", 0);
        if (d[0] != '0')
            return StepFailed(AnswerText(d, n, 33, 200).c_str(), 1);
        ReleaseRequestSlot();
        // The stored security mode is passed on only for broker 4; the others get -1.
        if (!r->SendLogin(AnswerForm(), g_loginParams.accountType, g_loginParams.accountText,
                          g_loginParams.tradePassword, g_loginParams.authPassword,
                          short(g_wtSession.brokerId == 4 ? g_loginParams.securityMode : -1)))
            StepFailed("用户校验失败!", 0);
        return;
    case 802u << 16 | 842: {
        if (n < 27)
            return StepFailed("身份校验失败!", 0);
        // The login answer has the error code at offset 15, the length of its dictionary data at
        // 23 and the data from 27 on, hence the minimum of 27 bytes.
        const int32_t error = int32_t(WtGet32(d + 15));
        if (error) {
            char text[200];
            std::snprintf(text, sizeof(text), "身份校验失败!%s", GetGatewayErrorText(error));
            return StepFailed(text, 1);
        }
        const int32_t declared = int32_t(WtGet32(d + 23));
        // The declared length is cut to what arrived, and a negative one becomes 0. With n = 100
        // and a declared length of 500, 100 - 27 = 73 bytes are parsed.
        const int length = declared < 0 ? 0 : std::min<int>(declared, n - 27);
        COrdicom o(&g_wtDict);
        if (o.CreateStruct(101, d + 27, length) != 0)
            return StepFailed("创建字典数据失败!", 1);
        // The dictionary data can carry a refusal of its own, even when the error code above was
        // 0.
        if (o.GetReturnNo() != 0) {
            char msg[200] = {};
            o.GetErrmsg(msg, 198);
            return StepFailed(msg, 1);
        }
        ReleaseRequestSlot();
        // The form whose request the break cut off is told by the error message, not by the reply
        // message, since the buffer holds the login answer and not its own.
        if (HWND form = AnswerForm())
            PostMessage(form, kMsgWtErrorReply, 0, 0);
        Finished();
        // The box is left out while a form query is running, and for broker 16.
        if (!g_formQueryBusy && g_wtSession.brokerId != 16)
            ShowTradeMessageBox(kRelogged, "提示", 0, 64, 0);
        return;
    }
    default:
        // Not a step of the relogin: the slot stays as it is.
        return;
    }
}

// Dispatches the posted replies and the three timers. The connect and watch timers poll; the delay
// timer is meant to fire once.
LRESULT ReconnectWindow::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == kMsgReplyReady) {
        OnReconnectReply();
    } else if (message == WM_TIMER && wParam == kConnectTimer) {
        CheckConnect();
    } else if (message == WM_TIMER && wParam == kDelayTimer) {
        // A window timer repeats until it is killed. It goes first because the reconnect may wait
        // in a message box, where another tick would start a second one.
        KillTimer(kDelayTimer);
        ReconnectAndRelogin(0);
    } else if (message == WM_TIMER && wParam == kWatchTimer) {
        CWtConnection* c = g_linkState.connection;
        // A route that came up but is no longer connected means the link dropped. While a
        // reconnect is running this is ignored, since that sequence handles its own failures.
        if (c && c->RouteState() == 1 && !c->IsConnected() && !g_linkState.reconnecting)
            HandleLinkClosed();
    }
    return 0;
}

} // namespace

// Fills local tables from the ini file and hands them over together in SetHostLists, so the
// globals do not change while the file is being read. Plain and SSL hosts share one index: entry i
// of both tables describes the same choice.
void LoadHostLists(const char* cfg)
{
    // The file is read once for the hundreds of keys of the tables; the
    // one write below changes no key read after it.
    const ProfileSnapshot settings(cfg);
    WtHostTable hosts {};
    WtHostTable ssl {};
    WtProxySettings proxy {};
    // The tables hold 50 hosts; a larger count is cut there.
    const int count = std::clamp(int(settings.GetInt("WTHOST", "HostNum", 0)), 0, kMaxWtHosts);
    hosts.count = ssl.count = count;
    const int primary = int(settings.GetInt("WTHOST", "PrimaryHost", 0));
    // An index outside the list falls back to the first host; with a count of 3, a PrimaryHost of
    // 3 or -1 becomes 0.
    hosts.current = ssl.current = (primary < 0 || primary >= count) ? 0 : primary;
    for (int i = 0; i < count; ++i) {
        char key[32];
        // Keys are numbered from 01 and the arrays from 0, so HostName01 fills entry 0.
        std::snprintf(key, sizeof(key), "HostName%02d", i + 1);
        ReadText("WTHOST", key, "", hosts.names[i], 50, settings);
        std::snprintf(key, sizeof(key), "IPAddress%02d", i + 1);
        ReadText("WTHOST", key, "", hosts.addresses[i], 50, settings);
        std::snprintf(key, sizeof(key), "Port%02d", i + 1);
        hosts.ports[i] = uint16_t(settings.GetInt("WTHOST", key, 7708));
        std::snprintf(key, sizeof(key), "SSLHostName%02d", i + 1);
        ReadText("WTHOST", key, "SSL服务器", ssl.names[i], 50, settings);
        std::snprintf(key, sizeof(key), "SSLIPAddress%02d", i + 1);
        ReadText("WTHOST", key, "*.*.*.*", ssl.addresses[i], 50, settings);
        std::snprintf(key, sizeof(key), "SSLPort%02d", i + 1);
        ssl.ports[i] = uint16_t(settings.GetInt("WTHOST", key, 7789));
    }
    proxy.hasProxy = int32_t(settings.GetInt("PROXY", "HasProxy", 0));
    proxy.proxyPort = int32_t(settings.GetInt("PROXY", "ProxyPort", 80));
    const int sock = int(settings.GetInt("PROXY", "SockType", 2));
    // A missing key gives 2, but a value out of range gives 0: a stored 5 is read as 0, not as the
    // default.
    proxy.sockType = (sock < 0 || sock > 2) ? 0 : sock;
    ReadText("PROXY", "ProxyIP", "", proxy.proxyIp, 100, settings);
    ReadText("PROXY", "ProxyUser", "", proxy.proxyUser, 100, settings);
    {
        // Kept sealed; a password an older file holds as typed is sealed now.
        char stored[400] = {};
        ReadText("PROXY", "ProxyPass", "", stored, sizeof(stored), settings);
        std::string plain, sealed;
        bool wasPlain = false;
        OpenProxyPassword(stored, plain, &wasPlain);
        std::snprintf(proxy.proxyPass, sizeof(proxy.proxyPass), "%s", plain.c_str());
        // The file is rewritten only if sealing worked; otherwise the typed password stays there
        // and sealing is tried again at the next load.
        if (wasPlain && SealProxyPassword(plain, sealed))
            WritePrivateProfileStringA("PROXY", "ProxyPass", sealed.c_str(), cfg);
        std::fill(plain.begin(), plain.end(), '\0');
    }
    g_hasVedIredu = int(settings.GetInt("VEDIREDU", "HasVedIredu", 0));
    // The switch counts only when HasVedIredu is set; the address and port are read either way.
    proxy.buse = g_hasVedIredu ? int32_t(settings.GetInt("VEDIREDU", "buse", 0)) : 0;
    ReadText("VEDIREDU", "ip", "", proxy.ip, 100, settings);
    proxy.port = int32_t(settings.GetInt("VEDIREDU", "port", 443));
    SetHostLists(hosts, ssl, proxy);
}

// Takes copies of the tables and keeps the counts within the array size, because later code
// indexes the arrays by them. The current index of the plain table is reset to 0 when out of
// range, also when the table is empty, so the count must be checked before that entry is used.
void SetHostLists(const WtHostTable& hosts, const WtHostTable& sslHosts, const WtProxySettings& proxy)
{
    g_hostTable = hosts;
    g_sslHostTable = sslHosts;
    g_proxySettings = proxy;
    g_hostTable.count = std::clamp(g_hostTable.count, 0, kMaxWtHosts);
    g_sslHostTable.count = std::clamp(g_sslHostTable.count, 0, kMaxWtHosts);
    if (g_hostTable.current < 0 || g_hostTable.current >= g_hostTable.count)
        g_hostTable.current = 0;
}

// Draws a host at random, each host once per cycle. retry 0 starts a new cycle with the present
// host count; another value continues the running one. Returns -1 when there is no host or every
// one was tried.
int PickRandomHost(int retry)
{
    const int count = std::clamp(g_hostTable.count, 0, kMaxWtHosts);
    if (retry == 0) {
        g_hostPick = HostPickState {};
        g_hostPick.count = count;
    }
    if (g_hostPick.count <= 0 || g_hostPick.tried >= g_hostPick.count)
        return -1;
    // Draw among the untried hosts only, so the cycle ends in count draws.
    int untried[kMaxWtHosts];
    int n = 0;
    // Example with three hosts of which 1 was tried: untried becomes {0, 2}, n is 2, and a draw of
    // 1 gives host 2.
    for (int i = 0; i < g_hostPick.count; ++i) {
        bool tried = false;
        for (int k = 0; k < g_hostPick.tried; ++k)
            tried = tried || g_hostPick.triedIndex[k] == i;
        if (!tried)
            untried[n++] = i;
    }
    if (n == 0)
        return -1;
    const int index = untried[std::uniform_int_distribution<int>(0, n - 1)(g_random)];
    g_hostPick.current = index;
    g_hostPick.triedIndex[g_hostPick.tried++] = uint8_t(index);
    return index;
}

// An index that no longer fits the table gives 0. That is also the result for an empty table, so
// callers check the count first.
int RememberedHostIndex(const char* ini, bool relay)
{
    const int i = int(GetPrivateProfileIntA("OTHER", relay ? "WhichRELAY" : "WhichYYB", 0, ini));
    return (i < 0 || i >= g_hostTable.count) ? 0 : i;
}

void SetReconnectPaths(const std::string& newmodemIni, bool relayLink)
{
    g_newmodemIni = newmodemIni;
    g_relayLink = relayLink;
}

void SetReconnectDelayMs(int ms)
{
    g_delayMs = std::max(ms, 0);
}

const std::string& LastReconnectFailureText()
{
    return g_lastFailureText;
}

namespace {

// Distinct from the two retry values: 0 begins a new host cycle, 1 goes on with the untried hosts.
constexpr int kStopRetrying = -1;

// What one connect attempt of the reconnection came to.
struct ReconnectAttempt {
    bool started = false;  // a connect is under way
    bool failed = false;   // the failure below is to be handled
    std::string reason;
    // Counts in random host mode only: 0 moves on to the next host without a box. With a fixed
    // host the box does not depend on it.
    int ask = 0;
    int releaseSlot = 0;
};

// In random host mode it goes through the untried hosts until a connect starts; with a fixed host
// it makes one attempt. If neither started nor failed is set, a new cycle found no host and there
// is nothing to handle.
ReconnectAttempt StartReconnect(int retry)
{
    ReconnectAttempt a;
    // A tick left from the previous attempt must not judge the new connection.
    Window().KillTimer(kConnectTimer);
    if (g_linkState.randomHostMode) {
        for (;;) {
            DestroyConnection();
            ReleaseRequestSlot();
            const int index = PickRandomHost(retry);
            if (index < 0) {
                // Every host tried: the customer is asked (not at the start
                // of a cycle, which had no host at all).
                if (retry != 0) {
                    a.failed = true;
                    a.reason = "重新登录失败!";
                    a.ask = a.releaseSlot = 1;
                }
                return a;
            }
            g_hostTable.current = index;
            if (StartConnect(index)) {
                a.started = true;
                return a;
            }
            // Without this a retry of 0 would reset the list of tried hosts at every pass, and the
            // loop would not end while all hosts fail.
            retry = 1;
        }
    }
    DestroyConnection();
    a.failed = true;
    if (g_hostTable.count <= 0) {
        a.reason = g_relayLink ? "无法连接到交易中继!" : "无法连接到交易网关!";
        return a;
    }
    // The remembered host of the ini file is used, not the current entry of the table.
    const int index = RememberedHostIndex(g_newmodemIni.c_str(), g_relayLink);
    g_hostTable.current = index;
    if (StartConnect(index)) {
        a.started = true;
        a.failed = false;
        return a;
    }
    a.reason = g_linkState.connection ? g_linkState.connection->GetStatusText() : "";
    return a;
}

// The reaction to one failure: the box and what the customer chose. The
// retry value of the next attempt, or kStopRetrying when the session ends
// or the connection dialog takes the failure.
int DecideAfterFailure(const char* reason, int ask, int releaseSlot)
{
    // The reason is copied first, at most 98 bytes of it, because the connection is destroyed
    // below while the text is still needed.
    char kept[99] = {};
    if (reason)
        std::snprintf(kept, sizeof(kept), "%s", reason);
    // An open connect dialog takes over the failure: no box appears, and the connection and the
    // slot stay as they are.
    if (g_linkState.connectDialog)
        return kStopRetrying;
    std::string message = "与柜台系统连接异常，请重新连接并确认当前请求的处理结果。";
    if (kept[0]) {
        message += "\r\n原因:";
        message += kept;
    }
    if (g_linkState.randomHostMode) {
        // The next untried host is tried silently; the customer is asked once the cycle is used
        // up.
        if (ask == 0)
            return 1;
        g_lastFailureText = message;
        const int button = ShowTradeMessageBox(message.c_str(), "提示", 5, 48, 0);
        if (button == 4) {
            g_linkState.reconnecting = 1;
            return 0;
        }
        // Giving up also switches off the automatic reconnect, so HandleLinkClosed does nothing
        // when a later close is noticed.
        g_linkState.autoReconnectArmed = g_linkState.autoReconnectAllowed = 0;
        g_clientLocked = 0;
        g_linkState.reconnecting = 0;
        SetWtReconnectReplyHandler(nullptr);
        if (g_linkState.mainFrame)
            PostMessage(g_linkState.mainFrame, kMsgWtEndSession, 0, 0);
        else
            PostQuitWtReconnect();
        return kStopRetrying;
    }
    // The old connection goes before the box opens, so nothing more arrives from it while the
    // customer decides.
    DestroyConnection();
    if (releaseSlot)
        ReleaseRequestSlot();
    g_lastFailureText = message;
    const int button = ShowTradeMessageBox(message.c_str(), "提示", 5, 48, 0);
    // Button 4 leads to a new login here and any other result reconnects in place; in the random
    // host branch above, 4 is the choice that reconnects.
    if (button != 4) {
        // "自动重连": in place.
        g_linkState.reconnecting = 1;
        return 0;
    }
    g_linkState.reconnecting = 0;
    SetWtReconnectReplyHandler(nullptr);
    // With a main frame the login restarts inside the running program. Without one the program
    // starts itself again.
    if (g_linkState.mainFrame) {
        PostMessage(g_linkState.mainFrame, kMsgRestartLogin, 0, 0);
        return kStopRetrying;
    }
    g_linkState.autoReconnectArmed = g_linkState.autoReconnectAllowed = 0;
    g_clientLocked = 0;
    // Written before the new process is started, so the mark is already in the file when that
    // process reads it. The quit before the start is only queued and does not keep StartProgram
    // from running.
    WritePrivateProfileStringA("OTHER", "RELOGIN", "1", g_newmodemIni.c_str());
    PostQuitWtReconnect();
    plat::StartProgram(plat::ExecutableWinPath(), {}, "");
    return kStopRetrying;
}

} // namespace

// A result of 1 means that a connect is under way, not that the login is done; the rest follows
// from the timer and the replies. 0 means that no attempt is running any more.
int ReconnectAndRelogin(int retry)
{
    // One attempt after another, each failure asking the customer: a loop,
    // so repeated failures do not pile up on the stack.
    for (;;) {
        const ReconnectAttempt a = StartReconnect(retry);
        if (a.started)
            return 1;
        if (!a.failed)
            return 0;
        const int next = DecideAfterFailure(a.reason.c_str(), a.ask, a.releaseSlot);
        if (next == kStopRetrying)
            return 0;
        retry = next;
    }
}

// The entry for failures found by the timer and reply handlers. It returns once a new connect is
// started or the retries are given up, and does not wait for the relogin.
void HandleConnectionFailure(const char* reason, int ask, int releaseSlot)
{
    const int next = DecideAfterFailure(reason, ask, releaseSlot);
    if (next != kStopRetrying)
        ReconnectAndRelogin(next);
}

// Reacts to a dropped link, provided the automatic reconnect is armed and allowed. The first break
// with a main frame waits for the delay and then reconnects without asking; a break before that
// relogin has finished, or without a main frame, is handled as a failure at once.
void HandleLinkClosed()
{
    if (!g_linkState.autoReconnectArmed || !g_linkState.autoReconnectAllowed)
        return;
    if (g_linkState.mainFrame && !g_linkState.autoReconnectStarted) {
        g_linkState.autoReconnectStarted = 1;
        g_linkState.reconnecting = 1;
        // The answer to the outstanding request is lost with the link, so the slot is freed and a
        // caller in WaitForRequestSlot is not held up by it.
        ReleaseRequestSlot();
        DestroyConnection();
        // A timer instead of blocking the GUI thread for the delay.
        Window().SetTimer(kDelayTimer, UINT(std::max(g_delayMs, 1)));
        return;
    }
    HandleConnectionFailure("", 0, 1);
}

// Switches the 50 ms check that notices a closed link; the check itself is in the window's timer
// handler.
void WatchLinkForClose(bool on)
{
    if (on)
        Window().SetTimer(kWatchTimer, 50);
    else
        Window().KillTimer(kWatchTimer);
}
