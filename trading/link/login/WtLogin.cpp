/*
 * Runs the client's login as a chain of asynchronous requests in which the handler of one answer
 * sends the next request. OnReply checks that an answer carries the tags waited for and passes it
 * to its step, which validates it, stores what it brings in the session and the global records,
 * and goes on. The chain leads from key exchange through client data, dictionary and login to the
 * notice, shareholders and banks; a relay link first fetches its configuration and adds security
 * checks after the login. Fail and Succeed end an attempt, and a timer ends one whose answer does
 * not come.
 */
#include "trading/link/login/WtLogin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/WinTypes.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "shared/Blowfish.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

ClientInfoRecord g_clientInfo = {};
LoginParams g_loginParams = {};
LoginFacts g_loginFacts;
BankTable g_bankTable;
ShareholderDefaults g_shareholderDefaults;
BranchNotice g_branchNotice;
RelayConfigInfo g_relayConfig;

namespace {

constexpr const char* kSecurityFailed = "安全性认证失败!";
constexpr const char* kFirstStepFailed = "失败,可能原因:1.版本不一致 2.连接数已满 3.安全性认证失败";
constexpr const char* kAccountFailedWtLogin = "传送帐号信息失败!";
constexpr const char* kUserCheckFailedWtLogin = "验证用户安全信息失败!";
constexpr const char* kNoticeFailed = "提取营业部通告失败!";
constexpr const char* kShareholderFailed = "查询股东信息失败!";
constexpr int kStructLogin = 101;
constexpr int kStructShareholders = 1123;
constexpr int kStructBanks = 909;

int32_t Get32WtLogin(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }

// A gateway function answer: header fields and the packed data, bounded by
// the answer's length.
struct FunctionAnswer {
    int error = 0;
    int minutes = 0;
    const uint8_t* data = nullptr;
    int length = 0;
};
bool ReadFunctionAnswer(const uint8_t* d, int n, FunctionAnswer& a)
{
    if (!d || n < 27)
        return false;
    a.error = Get32WtLogin(d + 15);
    a.minutes = int16_t(WtGet16(d + 19));
    const int32_t declared = Get32WtLogin(d + 23);
    a.data = d + 27;
    a.length = declared < 0 ? 0 : std::min<int>(declared, n - 27);
    return true;
}

std::string Field(COrdicom& o, int id, int size = 512)
{
    // The zeroed buffer yields an empty text if the call writes nothing, and c_str() supplies a
    // terminator even when the value fills the whole buffer.
    std::string buf(size_t(size), '\0');
    o.GetItemValueFromID(id, buf.data(), size, 0);
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}
// Empty or non-numeric text gives 0, so a flag that the answer leaves blank reads as off.
int IntField(COrdicom& o, int id)
{
    return std::atoi(Field(o, id, 64).c_str());
}

std::string TrimWtLogin(std::string s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Cut to at most max bytes without splitting a double-byte character.
std::string CutTextWtLogin(const std::string& s, size_t max)
{
    if (s.size() <= max)
        return s;
    // Bytes from 0x81 up start a two-byte character. For one ASCII letter and two such characters,
    // 5 bytes in all, a max of 4 stops at 3, because the next step would reach 5.
    size_t i = 0;
    while (i < max) {
        const size_t step = (uint8_t(s[i]) >= 0x81 && i + 1 < s.size()) ? 2 : 1;
        if (i + step > max)
            break;
        i += step;
    }
    return s.substr(0, i);
}

// One byte is kept for the terminator, so size must be at least 1; with 0 the subtraction would
// wrap round.
void CopyCut(char* out, size_t size, const std::string& s)
{
    const std::string c = CutTextWtLogin(s, size - 1);
    std::memcpy(out, c.data(), c.size());
    out[c.size()] = 0;
}

// Gateway answers signal success with the character '0', whereas relay answers use the byte value
// 1; see RelayAccepted.
bool StatusOk(const uint8_t* d, int n)
{
    return n > 0 && d[0] == '0';
}

// Packs local year, month and day into one YYYYMMDD integer, so comparing two such numbers
// compares the days.
int TodayNumber()
{
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

} // namespace

// Reads a fixed-width text that may lack a terminator. The scan ends at maxChars or at the end of
// the answer, whichever is nearer: offset 63 and maxChars 38 in 100 bytes allow 37. An offset
// outside the answer gives an empty text.
std::string AnswerText(const uint8_t* data, int length, int offset, int maxChars)
{
    if (!data || offset < 0 || offset >= length)
        return {};
    const char* p = reinterpret_cast<const char*>(data + offset);
    const size_t n = strnlen(p, size_t(std::min(length - offset, maxChars)));
    return std::string(p, n);
}

// Maps the first seven bytes of the deciphered block to the record; the eighth is not used.
// clientKind is set here and does not come from the peer.
void ApplySecurityInfoBlock(const uint8_t* b, SecurityRecord& r)
{
    r.digestFlag = b[0];
    r.reserved970 = b[1];
    r.rsaSizeIndex = b[2];
    r.cipherAlgo = b[3];
    r.digestAlgo = b[4];
    r.reserved973 = b[5];
    r.newKeyPair = b[6];
    r.clientKind = 1;
}

// The caller must have checked that d holds 8 bytes, which is exactly one Blowfish block.
// Deciphering works on a local copy, so the reply buffer stays as received.
bool TakeSecurityInfoAnswer(const uint8_t* d)
{
    uint8_t block[8];
    std::memcpy(block, d, 8);
    const std::string& k = OrderLogKey();
    CBlowfish bf(k.data(), uint16_t(k.size()));
    bf.DecryptBuffer(block, 8);
    ApplySecurityInfoBlock(block, g_securityRecord);
    ReleaseRequestSlot();
    // The sizes come from an unauthenticated peer: the crypto layer makes
    // 1024-bit keys whatever index it names unless short keys are allowed.
    return g_linkCrypto.ApplySecurityRecord(&g_securityRecord);
}

// A cached key pair serves only while the peer does not ask for a new one. If it asks, or if
// nothing can be loaded, a fresh pair is made and saved for the next login.
bool ReadyClientKeyPair()
{
    if (g_securityRecord.newKeyPair == 0 && LoadCachedKeyPair(&g_securityRecord))
        return true;
    if (g_linkCrypto.GenerateKeyPair() != 0)
        return false;
    SaveCachedKeyPair(&g_securityRecord);
    return true;
}

// The four address octets sit at 5 to 8 behind the relay's status byte and code. A shorter answer
// leaves the stored address as it was.
void TakeClientAddress(const uint8_t* d, int n)
{
    if (n < 9)
        return;
    char ip[16];
    std::snprintf(ip, sizeof(ip), "%u.%u.%u.%u", d[5], d[6], d[7], d[8]);
    g_wtSession.clientAddress = ip;
}

// The fixed part must be complete: the uint16 image length lies at 231 and the image starts at
// 233. An answer that fails this test changes nothing.
bool TakeRelayConfigAnswer(const uint8_t* d, int n, const std::string& folder)
{
    if (!StatusOk(d, n) || n < 233)
        return false;
    RelayConfigInfo& c = g_relayConfig;
    float v;
    // Copied bytewise because the float at offset 63 need not be aligned.
    std::memcpy(&v, d + 63, 4);
    c.serverVersion = v;
    c.gatewayName = AnswerText(d, n, 67, 41);
    c.counterName = AnswerText(d, n, 108, 21);
    c.branchName = AnswerText(d, n, 129, 41);
    c.statusText = AnswerText(d, n, 170, 61);
    // The settings image cannot reach past the answer.
    const int declared = WtGet16(d + 231);
    const int len = std::min(declared, n - 233);
    const std::string path = folder + "remotewt.ini";
    // The mode given to open applies to a newly created file alone; the fchmod also narrows one
    // left by an earlier run. If the file cannot be opened, the step still succeeds, but
    // settingsFile and the web fields keep their former values.
    const int fd = ::open(plat::ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        const ssize_t w = ::write(fd, d + 233, size_t(len));
        (void)w;
        ::close(fd);
        c.settingsFile = path;
        // Written just now: read once for its four keys.
        const ProfileSnapshot settings(path);
        char buf[100];
        auto read = [&](const char* key, std::string& out) {
            settings.GetString("OTHER", key, "", buf, 99);
            out = buf;
        };
        read("MyPage", c.myPage);
        read("WebUserName", c.webUserName);
        read("WebPassword", c.webPassword);
        read("WebForm", c.webForm);
    }
    c.gatewayListFlag = 0;
    // The code table of the last gateway no longer holds; 1465 brings this one's.
    ClearCodeRules();
    return true;
}

bool TakeGatewayConfigAnswer(const uint8_t* d, int n)
{
    if (!StatusOk(d, n) || n < 25)
        return false;
    const int32_t declared = Get32WtLogin(d + 21);
    // A length of 25 passes the test above although the list starts at 63, so the room is floored
    // at 0 and such an answer counts as an empty list.
    const int len = declared < 0 ? 0 : std::min<int>(declared, std::max(0, n - 63));
    g_relayConfig.gatewayList.assign(reinterpret_cast<const char*>(d + 63), size_t(len));
    // Whole records only: 150 bytes hold three of 48, and the last 6 are left out of the rules.
    g_relayConfig.gatewayListCount = len / 48;
    if (g_relayConfig.gatewayListCount)
        g_relayConfig.gatewayListFlag = 1;
    // The records are the gateway's code-classification table, which decides
    // before the fixed rules: 48 bytes each, the int8 market type at 0, the
    // prefix text at 1 (43 bytes), the uint16 price decimals at 44 and the
    // int8 bond kind at 46.
    std::vector<CodeRule> rules(size_t(g_relayConfig.gatewayListCount));
    for (size_t i = 0; i < rules.size(); ++i) {
        const uint8_t* r = d + 63 + 48 * i;
        CodeRule& rule = rules[i];
        rule.market = int8_t(r[0]);
        const char* prefix = reinterpret_cast<const char*>(r + 1);
        // The prefix may fill its 43 bytes without a terminator, hence strnlen; the second limit
        // keeps the last byte of rule.prefix free.
        std::memcpy(rule.prefix, prefix, std::min(strnlen(prefix, 43), sizeof rule.prefix - 1));
        rule.decimals = uint16_t(WtGet16(r + 44));
        rule.bondKind = int8_t(r[46]);
    }
    // An empty list removes the installed table, so rules of another gateway cannot stay in force.
    if (rules.empty())
        ClearCodeRules();
    else
        InstallCodeRules(rules.data(), int(rules.size()));
    return true;
}

// Window that turns the timer message into a call of OnReplyTimeout. It holds a plain pointer to
// the CWtLogin that owns it through m_watch, so the owner outlives it.
class LoginWatch : public plat::Wnd {
public:
    explicit LoginWatch(CWtLogin* owner)
        : m_owner(owner)
    {
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_TIMER && wParam == 1) {
            // A window timer repeats until killed. It is stopped before the owner is called, so
            // one expiry gives one time-out.
            KillTimer(1);
            m_owner->OnReplyTimeout();
        }
        return 0;
    }

private:
    CWtLogin* m_owner;
};

CWtLogin::CWtLogin(WtLoginReports& reports)
    : m_watch(std::make_unique<LoginWatch>(this)), m_reports(&reports)
{
}

CWtLogin::~CWtLogin() = default;

// Limits the wait for a single answer, not the whole login, since OnReply arms it again for each
// answer it takes up. A replyTimeout of 30 gives 31000 ms; 0 or less counts as 1 and gives 2000
// ms.
void CWtLogin::Arm()
{
    // A second after the link's own reply time-out.
    m_watch->SetTimer(1, UINT(std::max(g_linkState.replyTimeout, 1) + 1) * 1000);
}

void CWtLogin::Status(const char* text)
{
    m_reports->ReportStatus(text);
}

// Ends the attempt. The state is set before the report, so a late answer or a timer message finds
// m_ended and does nothing. release tells whether the request slot is still to be freed: callers
// pass false when no answer arrived, when sending failed, or when the slot is already free.
void CWtLogin::Fail(const char* text, bool release)
{
    m_ended = true;
    m_succeeded = false;
    m_lastFailure = text;
    m_watch->KillTimer(1);
    if (release)
        ReleaseRequestSlot();
    m_reports->ReportFailure(text, release);
}

// Does not free the request slot; callers do that beforehand.
void CWtLogin::Succeed()
{
    m_ended = true;
    m_succeeded = true;
    m_watch->KillTimer(1);
    m_reports->ReportSuccess();
}

// The request is already sent, or refused, when this runs, because sent is the result of the call
// in the argument list. On 0 the attempt has ended and been reported, so callers need no failure
// handling of their own.
bool CWtLogin::SendOrFail(int sent, const char* failure)
{
    if (!sent)
        Fail(failure, false);
    return sent != 0;
}

// Resets what an earlier attempt left, so one object can log in repeatedly. Returns 1 when the
// first request went out; on 0 the failure has already been reported.
int CWtLogin::Start()
{
    m_ended = m_succeeded = m_bankCancelled = false;
    m_lastFailure.clear();
    m_rows = m_total = 0;
    Arm();
    Status("正在进行系统安全性认证...");
    // A missing request object is treated like a refused send and ends in the same report.
    CWtRequest* r = g_linkState.request;
    return SendOrFail(r ? r->SendGetSecurityInfo(nullptr) : 0, kFirstStepFailed) ? 1 : 0;
}

// Frees the slot as well, because the request that got no answer still holds it.
void CWtLogin::OnReplyTimeout()
{
    if (m_ended)
        return;
    if (g_linkState.loginDialog)
        ::KillTimer(g_linkState.loginDialog, 64);
    Fail("接收数据失败!", true);
}

// Entry into the key exchange from the relay route, after OnRelayConfig or OnGatewayConfig. Start
// sends the same request for links that need no relay configuration.
void CWtLogin::SendSecurityInfo()
{
    Status("正在进行系统安全性认证...");
    SendOrFail(g_linkState.request->SendGetSecurityInfo(nullptr), kFirstStepFailed);
}

// Takes the answer that lies in the reply buffer. After the end of an attempt it does nothing, so
// stragglers cannot restart the chain. The timer is armed before the dispatch and thus covers the
// request that the step sends.
int CWtLogin::OnReply()
{
    CWtRequest* r = g_linkState.request;
    if (!r || !r->replyBuffer)
        return 0;
    if (m_ended)
        return 0;
    Arm();
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    uint8_t* d = r->replyBuffer;
    // The header's length is capped at the buffer size, so no step reads past the buffer. The
    // steps take 0 or less as no answer.
    const int n = std::min<int>(h.plainLength, CWtRequest::kReplyBufferSize);
    if (h.answerTag != 801 && h.answerTag != 802 && h.answerTag != 807 && h.answerTag != 876) {
        Fail("交易连接被断开!", true);
        return 0;
    }
    // An answer under other tags than the request waited for (a late or
    // confused one) ends the attempt instead of leaving it waiting.
    if (h.answerTag != g_wtSession.answerTag || h.subTag != g_wtSession.answerSubTag) {
        Fail("交易连接被断开!", true);
        return 0;
    }
    // Both tags form one switch value: 802 and 7 give 802 * 65536 + 7 = 52559879.
    const uint32_t key = uint32_t(h.answerTag) << 16 | h.subTag;
    switch (key) {
    case 802u << 16 | 7: OnSecurityInfo(d, n); break;
    case 802u << 16 | 8: OnServerKey(d, n); break;
    case 802u << 16 | 857: OnClientAddress(d, n); break;
    case 802u << 16 | 9: OnSessionKey(d, n); break;
    case 802u << 16 | 846: OnClientInfo(d, n); break;
    case 802u << 16 | 855: OnDictionary(d, n); break;
    case 802u << 16 | 842: OnLogin(d, n); break;
    case 802u << 16 | 843:
    case 802u << 16 | 897: OnAccountChecked(d, n); break;
    case 801u << 16 | 901: OnBranchVerified(d, n); break;
    case 802u << 16 | 841: OnSecurityCheck(d, n); break;
    case 802u << 16 | 900: OnCertificateKey(d, n); break;
    case 802u << 16 | 854: OnCaCheck(d, n); break;
    case 802u << 16 | 845: OnNotice(d, n); break;
    case 802u << 16 | 856: OnShareholders(d, n); break;
    case 802u << 16 | 849: OnBanks(d, n); break;
    case 801u << 16 | 839: OnBranchSelected(d, n); break;
    case 801u << 16 | 848: OnBranchOnline(d, n); break;
    case 807u << 16 | 844: OnRelayConfig(d, n); break;
    case 807u << 16 | 851: OnGatewayConfig(d, n); break;
    default:
        // Fund accounts (876) are not asked for by this client's brokers;
        // other sub-tags belong to nobody here.
        if (h.answerTag == 876) {
            // The content of such an answer is not read; the chain simply goes on with the
            // shareholders.
            if (n > 0)
                ReleaseRequestSlot();
            Status("正在查询股东信息...");
            SendOrFail(r->SendQueryShareholders(nullptr), kShareholderFailed);
        }
        break;
    }
    return 0;
}

void CWtLogin::OnSecurityInfo(const uint8_t* d, int n)
{
    // The second argument frees the slot only if something arrived, however short it was.
    if (n < 8) {
        Fail(kFirstStepFailed, n > 0);
        return;
    }
    if (!TakeSecurityInfoAnswer(d)) {
        // The slot is not freed again here, since TakeSecurityInfoAnswer has done so before it
        // applied the record.
        Fail(kSecurityFailed, false);
        return;
    }
    if (m_in.offersSecurityModes)
        WritePrivateProfileStringA("OTHER", "SECURETYPE", IntToCString(m_in.securityMode).c_str(),
                                   (m_in.folder + "V0002\\newmodem.ini").c_str());
    // The key pair must be ready before the next request, which sends its public half.
    if (!ReadyClientKeyPair()) {
        Fail(kSecurityFailed, false);
        return;
    }
    SendOrFail(g_linkState.request->SendClientPublicKey(nullptr, 0), kSecurityFailed);
}

// Copies the 260-byte key record into the crypto layer. The client's address is asked for next,
// except in relay mode 2, where OnBranchSelected has already taken it from the relay's answer.
void CWtLogin::OnServerKey(const uint8_t* d, int n)
{
    if (n < 260) {
        Fail(kSecurityFailed, n > 0);
        return;
    }
    std::memcpy(g_linkCrypto.AnswerKeyRecord(), d, 260);
    ReleaseRequestSlot();
    CWtRequest* r = g_linkState.request;
    if (g_wtSession.relayMode == 2) {
        SendOrFail(r->SendConfirmSecurity(nullptr), kSecurityFailed);
        return;
    }
    // The address is optional: if this request cannot be sent, the chain goes straight to the
    // confirmation.
    if (!r->SendGetClientAddress(nullptr))
        SendOrFail(r->SendConfirmSecurity(nullptr), kSecurityFailed);
}

// An empty answer is no failure here; the session keeps the address it has and the confirmation
// follows.
void CWtLogin::OnClientAddress(const uint8_t* d, int n)
{
    if (n > 0) {
        g_wtSession.clientAddress = AnswerText(d, n, 63, 38);
        ReleaseRequestSlot();
    }
    SendOrFail(g_linkState.request->SendConfirmSecurity(nullptr), kSecurityFailed);
}

void CWtLogin::OnSessionKey(uint8_t* d, int n)
{
    if (n <= 0) {
        Fail(kSecurityFailed, false);
        return;
    }
    // Installed before the next request goes out, so a refused key ends the login before any
    // client data is sent.
    if (!g_linkCrypto.InstallSessionKey(d, n)) {
        Fail(kSecurityFailed, true);
        return;
    }
    ReleaseRequestSlot();
    // Built afresh for each login, once the address is known. securityMode stays 0 unless a relay
    // link is used with account type 8 or 9.
    std::memset(&g_clientInfo, 0, sizeof(g_clientInfo));
    CopyCut(g_clientInfo.clientAddress, sizeof(g_clientInfo.clientAddress), g_wtSession.clientAddress);
    g_clientInfo.clientVersion = g_wtSession.clientVersion;
    if (m_in.relayLink && (m_in.accountType == 8 || m_in.accountType == 9))
        g_clientInfo.securityMode = uint8_t(m_in.securityMode);
    Status("初始化客户端信息...");
    SendOrFail(g_linkState.request->SendClientBasicInfo(nullptr, &g_clientInfo), "初始化客户端信息失败!");
}

// From here on an answer begins with the gateway's status character. Without a chosen account type
// the attempt stops before the dictionary is requested.
void CWtLogin::OnClientInfo(const uint8_t* d, int n)
{
    if (!GatewayAccepted(d, n, "发送客户端信息失败!"))
        return;
    ReleaseRequestSlot();
    if (!m_in.accountTypeChosen) {
        Fail("取得所选交易方式失败!", true);
        return;
    }
    WritePrivateProfileStringA("OTHER", "WhichWTType", IntToCString(m_in.accountTypeIndex).c_str(),
                               (m_in.folder + "V0002\\newmodem.ini").c_str());
    Status("正在初始化系统数据字典...");
    SendOrFail(g_linkState.request->SendGetDictionary(nullptr), "初始化系统数据字典失败!");
}

void CWtLogin::OnDictionary(const uint8_t* d, int n)
{
    const uint8_t* data = nullptr;
    int length = 0;
    if (!FunctionAccepted(d, n, "取系统数据字典失败!", false, data, length))
        return;
    // Must succeed before the login, because the COrdicom objects of the later steps read their
    // answers through g_wtDict.
    if (!g_wtDict.ImportCommon(data, length)) {
        Fail("导入数据字典失败!", true);
        return;
    }
    ReleaseRequestSlot();
    if (!m_in.accountTypeChosen) {
        Fail("取得所选交易方式失败!", true);
        return;
    }
    // Keeps the login's parameters for later use; the request below takes its values directly from
    // m_in.
    std::memset(&g_loginParams, 0, sizeof(g_loginParams));
    g_loginParams.accountType = m_in.accountType;
    CopyCut(g_loginParams.accountText, sizeof(g_loginParams.accountText), m_in.account);
    g_loginParams.tradePassword = m_in.tradePassword;
    g_loginParams.securityMode = m_in.securityMode;
    g_loginParams.authPassword = m_in.authPassword;
    Status("正在检查股东代号和密码，请稍候...");
    SendOrFail(g_linkState.request->SendLogin(nullptr, m_in.accountType, m_in.account.c_str(), m_in.tradePassword,
                                              m_in.authPassword, -1),
               "用户校验失败1!");
}

// Failures come at two levels: FunctionAccepted covers the gateway's own error, while the return
// number inside the structure carries a refusal with its message. After a success the facts,
// session, echo table and account are filled before the next request goes out.
void CWtLogin::OnLogin(const uint8_t* d, int n)
{
    const uint8_t* data = nullptr;
    int length = 0;
    if (!FunctionAccepted(d, n, "用户校验失败2!", true, data, length))
        return;
    COrdicom o(&g_wtDict);
    if (o.CreateStruct(kStructLogin, const_cast<uint8_t*>(data), length) != 0) {
        Fail("创建字典数据错误!", true);
        return;
    }
    if (o.GetReturnNo() != 0) {
        char msg[200] = {};
        o.GetErrmsg(msg, 198);
        std::string text = msg;
        // A message that mentions the trading password is replaced by a general one, so the user
        // is not told that the password in particular was wrong.
        if (text.find("交易密码") != std::string::npos) {
            text = "身份验证失败!";
        }
        if (g_wtSession.brokerId == 7) {
            Fail("身份验证失败!", true);
            if (std::strstr(msg, "冻结") && !std::strstr(msg, "交易密码"))
                Fail("请检查您的帐号和密码是否输入正确。为保护您帐号的安全，如果连续多次输入错误，系统将暂时禁止您的帐号登录X分钟。请您重新输入帐号和密码，并按【确定】按钮重试。",
                     true);
            return;
        }
        Fail(text.c_str(), true);
        return;
    }
    o.MoveToLine(1);
    LoginFacts& f = g_loginFacts;
    // Starts from defaults, so no flag of an earlier login survives.
    f = LoginFacts {};
    f.etfPage = IntField(o, 600);
    f.fundFlag = IntField(o, 443);
    f.openFundPage = IntField(o, 411);
    f.futuresAccount = IntField(o, 500);
    f.fundOnlyAccount = IntField(o, 90);
    // Comes after the page flags are read, because a futures account overrides them: the Hong
    // Kong, open-fund and fund-only flags go back to 0.
    if (f.futuresAccount) {
        f.hongKongPage = 0;
        f.openFundPage = 0;
        f.fundOnlyAccount = 0;
    }
    f.riskNoticeFlag = IntField(o, 181);
    f.riskNotice = CutTextWtLogin(Field(o, 182, 1024), 401);
    f.warrantOpened = IntField(o, 190);
    f.field121 = Field(o, 121);
    f.bankLink = IntField(o, 309);
    if (IntField(o, 214) == 1)
        f.field214 = 1;
    f.field407 = IntField(o, 407);
    f.field1113 = IntField(o, 1113);
    g_wtSession.answerField121 = f.field121;
    g_wtSession.sendBankCode = f.bankLink;
    // Texts of the previous session go first. Empty fields are not stored, so AddSessionEchoFields
    // adds nothing for them.
    g_sessionEcho.Clear();
    for (int id = 1401; id <= 1408; ++id) {
        const std::string t = CutTextWtLogin(Field(o, id), 197);
        if (!t.empty())
            g_sessionEcho.Set(id, t.c_str());
    }
    std::string account = TrimWtLogin(Field(o, 120));
    // For account types 8 and 9 the typed account stands in for a blank one in the answer; for
    // other types the account stays empty.
    if (account.empty() && (m_in.accountType == 8 || m_in.accountType == 9))
        account = m_in.account;
    g_wtSession.customerAccount = account;
    StoreLoginAccountText(account);
    g_wtSession.tradePassword = m_in.tradePassword;
    g_wtSession.SetCustomerName(Field(o, 122).c_str());
    ReleaseRequestSlot();
    g_wtSession.caBranchCode = g_wtSession.branchCode;
    // The shareholder list, defaults and row counters must start empty, because OnShareholders
    // appends to them page by page.
    g_wtSession.ClearShareholders();
    g_shareholderDefaults.Clear();
    m_rows = m_total = 0;
    if (m_in.relayLink) {
        SecuritySteps();
        return;
    }
    SendNotice();
}

// Chooses the first check of a relay link. Security mode 2 begins with the certificate key
// whatever the relay mode; otherwise relay mode 2 goes directly to the user check, and the other
// relay modes have the account checked first.
void CWtLogin::SecuritySteps()
{
    CWtRequest* r = g_linkState.request;
    const int relayMode = g_wtSession.relayMode;
    if (m_in.securityMode == 2) {
        CertificateKeyStep();
        return;
    }
    if (relayMode == 2) {
        Status("正在验证用户安全信息...");
        SendOrFail(r->SendUserSecurityCheckWithKey(nullptr, m_in.securityMode, m_in.authPassword),
                   kUserCheckFailedWtLogin);
        return;
    }
    Status("正在验证用户帐户信息...");
    if (relayMode == 1)
        SendOrFail(r->SendVerifyUserAccount(nullptr, g_wtSession.customerAccount.c_str()), kAccountFailedWtLogin);
    else
        SendOrFail(r->SendAccountInfo(nullptr, g_wtSession.customerAccount.c_str()), kAccountFailedWtLogin);
}

// False means that the attempt has already ended and been reported, so the caller just returns. A
// refusal carries its own text of up to 200 bytes at offset 33.
bool CWtLogin::GatewayAccepted(const uint8_t* d, int n, const char* emptyText)
{
    if (n <= 0) {
        Fail(emptyText, false);
        return false;
    }
    if (!StatusOk(d, n)) {
        Fail(AnswerText(d, n, 33, 200).c_str(), true);
        return false;
    }
    return true;
}

// Sets data and length only when it returns true; on false the failure is already reported. Both
// point into the reply, as ReadFunctionAnswer leaves them.
bool CWtLogin::FunctionAccepted(const uint8_t* d, int n, const char* failure, bool login, const uint8_t*& data,
                                int& length)
{
    FunctionAnswer a;
    if (n <= 0 || !ReadFunctionAnswer(d, n, a)) {
        Fail(failure, n > 0);
        return false;
    }
    if (a.error) {
        char text[200];
        // Outside the login the step's own text precedes the error text. In the login, error -4
        // from a server above version 4.13 means a frozen account, and the answer's minutes go
        // into the message; older servers get the plain error text.
        if (!login)
            std::snprintf(text, sizeof(text), "%s%s", failure, GetGatewayErrorText(a.error));
        else if (a.error == -4 && g_relayConfig.serverVersion > 4.13f)
            std::snprintf(text, sizeof(text), "你的帐号被冻结!请%d分钟后重试", a.minutes);
        else
            std::snprintf(text, sizeof(text), "%s", GetGatewayErrorText(a.error));
        Fail(text, true);
        return false;
    }
    data = a.data;
    length = a.length;
    return true;
}

// Counterpart of GatewayAccepted for relay answers: the byte 1 means success, and a refusal has an
// int32 code at offset 1. Below 5 bytes that code cannot be complete, so 0 is looked up instead.
bool CWtLogin::RelayAccepted(const uint8_t* d, int n, const char* emptyText)
{
    if (n <= 0) {
        Fail(emptyText, false);
        return false;
    }
    if (d[0] != 1) {
        Fail(GetSecurityServerErrorText(n >= 5 ? Get32WtLogin(d + 1) : 0), true);
        return false;
    }
    return true;
}

void CWtLogin::OnBranchVerified(const uint8_t* d, int n)
{
    if (!RelayAccepted(d, n, "CA:提交营业部编号失败!"))
        return;
    ReleaseRequestSlot();
    Status("正在验证用户帐户信息...");
    CWtRequest* r = g_linkState.request;
    const char* acc = g_wtSession.customerAccount.c_str();
    SendOrFail(g_wtSession.relayMode == 1 ? r->SendVerifyUserAccount(nullptr, acc) : r->SendAccountInfo(nullptr, acc),
               kAccountFailedWtLogin);
}

// Tests the answer as RelayAccepted does, but also shows the reason in a message box before the
// attempt ends.
void CWtLogin::OnAccountChecked(const uint8_t* d, int n)
{
    if (n <= 0) {
        Fail(kAccountFailedWtLogin, false);
        return;
    }
    if (d[0] != 1) {
        const char* text = GetSecurityServerErrorText(n >= 5 ? Get32WtLogin(d + 1) : 0);
        ShowTradeMessageBox(text, "错误", 0, MB_ICONERROR, 0);
        Fail(text, true);
        return;
    }
    ReleaseRequestSlot();
    Status("正在验证用户安全信息...");
    SendOrFail(g_linkState.request->SendUserSecurityCheck(nullptr, m_in.securityMode, m_in.authPassword),
               kUserCheckFailedWtLogin);
}

void CWtLogin::OnSecurityCheck(const uint8_t* d, int n)
{
    if (n <= 0) {
        Fail(kUserCheckFailedWtLogin, false);
        return;
    }
    ReleaseRequestSlot();
    const int result = d[0];
    const int code = n >= 5 ? Get32WtLogin(d + 1) : 0;
    // What counts as a refusal depends on the mode. Mode 0 is refused by result 0 alone, so a
    // result of 2 passes; the other modes need result 1, and in mode 1 the code 3016 refuses even
    // then.
    const int m = m_in.securityMode;
    // A refusal ends the attempt; the dialog chooses another mode.
    if ((m != 0 && result != 1) || (m == 1 && code == 3016) || (m == 0 && result == 0)) {
        Fail(GetSecurityServerErrorText(code), true);
        // Follows Fail, so the attempt is already marked as ended when the receiver learns the
        // result and code.
        m_reports->ReportSecurityAnswer(result, code, true);
        return;
    }
    m_reports->ReportSecurityAnswer(result, code, false);
    if (m == 4) {
        CertivoStep();
        return;
    }
    SendNotice();
}

void CWtLogin::SendNotice()
{
    Status("正在提取营业部通告...");
    SendOrFail(g_linkState.request->SendGetBranchNotice(nullptr, g_wtSession.branchCode.c_str()), kNoticeFailed);
}

// Shows a notice only while it is valid: the byte at 63 must be 1 and today must not be later than
// the YYYYMMDD number at 64, that last day included. An answer below 71 bytes has no text and
// leaves the notice empty.
void CWtLogin::OnNotice(const uint8_t* d, int n)
{
    if (!GatewayAccepted(d, n, kNoticeFailed))
        return;
    g_branchNotice = BranchNotice {};
    if (n >= 71) {
        std::memcpy(g_branchNotice.head, d + 63, 8);
        if (d[63] == 1 && TodayNumber() <= Get32WtLogin(d + 64))
            g_branchNotice.text = AnswerText(d, n, 70);
    }
    ReleaseRequestSlot();
    // A futures account is finished here; shareholders and banks are not queried for it.
    if (g_loginFacts.futuresAccount) {
        Succeed();
        return;
    }
    Status("正在查询股东信息...");
    SendOrFail(g_linkState.request->SendQueryShareholders(nullptr), kShareholderFailed);
}

// Expects the index of the row just added. Counts the row under its market and makes it that
// market's default code if none is set yet.
void CWtLogin::NoteDefault(int index)
{
    const ShareholderEntry& e = g_wtSession.shareholders[index];
    const int t = e.market;
    ShareholderDefaults& s = g_shareholderDefaults;
    if (t < 0 || t >= ShareholderDefaults::kMarkets)
        return;
    // Markets 0 to 3, 12 to 14, 16 and 17 take part; rows of the others get neither a default nor
    // a count.
    static constexpr bool kCounted[ShareholderDefaults::kMarkets] = {1, 1, 1, 1, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 1, 1, 1, 0, 1, 1};
    if (!kCounted[t])
        return;
    char code[13] = {};
    std::memcpy(code, e.code, sizeof(e.code));
    const bool matchesTyped = !m_in.account.empty() && std::strstr(code, m_in.account.c_str()) != nullptr;
    // In the market used for the login, only a code containing the typed account may become the
    // default. With 0012 typed, 0099 is merely counted and a later A0012 is taken. Other markets
    // take their first row.
    const bool mayTake = t != m_in.accountType || matchesTyped;
    if (!s.set[t] && mayTake) {
        std::memcpy(s.code[t], e.code, sizeof(e.code));
        s.set[t] = true;
        if (t == 1 && m_in.accountType != 1)
            s.rowA = index;
    }
    ++s.count[t];
    // Market 1 has a second default that takes the first row without the test against the typed
    // account.
    if (t == 1) {
        if (!s.setB) {
            std::memcpy(s.codeB, e.code, sizeof(e.code));
            s.setB = true;
        }
        ++s.countB;
    }
}

// Collects the shareholder rows, which may come in several pages. A total of 120 in pages of 50
// takes m_rows to 50, 100 and 120, and each further query starts at m_rows. An answer that cannot
// be read or reports an error does not end the login, except for a refusal under broker 14.
void CWtLogin::OnShareholders(const uint8_t* d, int n)
{
    FunctionAnswer a;
    bool lastHadRows = false;
    if (n > 0 && ReadFunctionAnswer(d, n, a) && a.error == 0) {
        COrdicom o(&g_wtDict);
        if (o.CreateStruct(kStructShareholders, const_cast<uint8_t*>(a.data), a.length) == 0) {
            if (o.GetReturnNo() == 0) {
                const int lines = std::min(o.GetLineCount(), kMaxShareholders);
                m_total = o.GetTotalReturn();
                const int before = m_rows;
                for (int k = 1; k <= lines; ++k) {
                    if (o.MoveToLine(k) != 0)
                        break;
                    // A row that the session does not accept ends the page, so NoteDefault sees
                    // only rows that were really added.
                    if (!g_wtSession.AddShareholder(CutTextWtLogin(Field(o, 124), 48).c_str(),
                                                    CutTextWtLogin(Field(o, 123), 11).c_str(), IntField(o, 125),
                                                    IntField(o, 116)))
                        break;
                    NoteDefault(g_wtSession.shareholderCount - 1);
                }
                m_rows = before + lines;
                lastHadRows = lines > 0;
                ReleaseRequestSlot();
                // Pages go on while rows come; a gateway that keeps
                // promising more stops at a full table.
                if (lines > 0 && m_rows < m_total && g_wtSession.shareholderCount < kMaxShareholders) {
                    SendOrFail(
                        g_linkState.request->SendQuery(nullptr, 1122, m_rows, 0, "", "", "", "", 0, 856, 802, 1, 0),
                        kShareholderFailed);
                    return;
                }
            } else if (g_wtSession.brokerId == 14) {
                char msg[200] = {};
                o.GetErrmsg(msg, 198);
                char text[300];
                std::snprintf(text, sizeof(text), "查询股东操作失败,原因:%s", msg);
                Fail(text, true);
                return;
            }
        }
    }
    if (n > 0)
        ReleaseRequestSlot();
    AfterShareholders(lastHadRows);
}

void CWtLogin::AfterShareholders(bool lastHadRows)
{
    // lastHadRows speaks for the last answer alone, so an empty or failed final page leaves the
    // flag at 0.
    g_loginFacts.customerNumber = (m_in.accountType == 9 && lastHadRows) ? 1 : 0;
    Status("正在取相关设置信息...");
    g_bankTable = BankTable {};
    // The bank list is essential only for an account with a bank link. For the others, a query
    // that cannot be sent already completes the login.
    if (!g_linkState.request->SendQueryBankInfo(nullptr)) {
        if (g_loginFacts.bankLink)
            Fail("取银行信息失败!", false);
        else
            Succeed();
    }
}

// Decides the login by bankLink. With it, a received list and a valid choice are required; without
// it, even a failed or empty answer ends in success.
void CWtLogin::OnBanks(const uint8_t* d, int n)
{
    // Collects the reason while the answer is taken apart; it is shown only if a bank link is set
    // and no list was received.
    std::string failure = "取银行信息失败!";
    FunctionAnswer a;
    if (n > 0 && ReadFunctionAnswer(d, n, a)) {
        if (a.error) {
            failure += GetGatewayErrorText(a.error);
        } else {
            COrdicom o(&g_wtDict);
            if (o.CreateStruct(kStructBanks, const_cast<uint8_t*>(a.data), a.length) != 0) {
                failure += "创建字典数据失败!";
            } else if (o.GetReturnNo() == 0) {
                const int lines = o.GetLineCount();
                for (int k = 1; k <= lines && g_bankTable.count < kMaxBanks; ++k) {
                    if (o.MoveToLine(k) != 0)
                        break;
                    BankEntry& b = g_bankTable.banks[g_bankTable.count++];
                    CopyCut(b.code, sizeof(b.code), Field(o, 1101));
                    CopyCut(b.name, sizeof(b.name), Field(o, 1102));
                    b.values[0] = IntField(o, 1117);
                    b.values[1] = IntField(o, 1118);
                    b.values[2] = IntField(o, 1119);
                }
                // Marks a well-formed answer, even one without rows.
                g_bankTable.received = true;
            }
        }
    }
    if (g_loginFacts.bankLink) {
        if (!g_bankTable.received) {
            Fail(failure.c_str(), n > 0);
            return;
        }
        ReleaseRequestSlot();
        const int choice = m_reports->AskBank(g_bankTable);
        // Covers both a negative choice and an empty table, where a count of 0 leaves no valid
        // index.
        if (choice < 0 || choice >= g_bankTable.count) {
            // Set before Fail, so that the receiver of the report can already tell a missing
            // choice from other failures.
            m_bankCancelled = true;
            Fail("没有选择开户银行，无法使用银证通功能!", true);
            return;
        }
        g_wtSession.bankCode = g_bankTable.banks[choice].code;
        Succeed();
        return;
    }
    ReleaseRequestSlot();
    if (g_wtSession.shareholderCount > 150)
        ShowTradeMessageBox("检验成功,请确定进入!", "确定", 0, MB_ICONINFORMATION, 0);
    Succeed();
}

// Start of the relay route. In relay mode 2 this answer also brings the client's address and the
// configuration is requested at once; in the other modes the branch number is submitted first and
// OnBranchOnline continues.
void CWtLogin::OnBranchSelected(const uint8_t* d, int n)
{
    if (!RelayAccepted(d, n, "提交营业部编号失败!"))
        return;
    CWtRequest* r = g_linkState.request;
    if (g_wtSession.relayMode == 2) {
        TakeClientAddress(d, n);
        ReleaseRequestSlot();
        Status("从交易中继取配置信息...");
        SendOrFail(r->SendGetRelayConfig(nullptr, g_wtSession.branchCode.c_str()), "取得交易中继配置信息失败!");
        return;
    }
    ReleaseRequestSlot();
    SendOrFail(r->SendSubmitBranchNo(nullptr), "不能与该营业部建立连接!");
}

void CWtLogin::OnBranchOnline(const uint8_t* d, int n)
{
    if (!RelayAccepted(d, n, "不能与该营业部建立连接!"))
        return;
    ReleaseRequestSlot();
    Status("从交易中继取配置信息...");
    SendOrFail(g_linkState.request->SendGetRelayConfig(nullptr, g_wtSession.branchCode.c_str()),
               "取得交易中继配置信息失败!");
}

void CWtLogin::OnRelayConfig(const uint8_t* d, int n)
{
    if (!GatewayAccepted(d, n, "取得交易中继配置信息失败!"))
        return;
    // The status has been accepted above, so a false here means an answer below 233 bytes.
    if (!TakeRelayConfigAnswer(d, n, m_in.folder)) {
        Fail("取得交易中继配置信息失败!", true);
        return;
    }
    ReleaseRequestSlot();
    // The gateway's list is optional; if it cannot be requested, the key exchange starts straight
    // away.
    if (!g_linkState.request->SendGetGatewayConfig(nullptr, ""))
        SendSecurityInfo();
}

// The result of the import is ignored on purpose of flow: a missing or refused list does not stop
// the login, and TakeRelayConfigAnswer has already removed the former gateway's rules.
void CWtLogin::OnGatewayConfig(const uint8_t* d, int n)
{
    if (n > 0) {
        TakeGatewayConfigAnswer(d, n);
        ReleaseRequestSlot();
    }
    SendSecurityInfo();
}
