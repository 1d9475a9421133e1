/*
 * Runs request and reply exchanges with the user-verification host over one blocking connection. A
 * public request method checks its texts, opens the connection (with a fresh session key if the
 * request is enciphered), encodes a body, sends it through SendRequest() and reads the answer with
 * ReceiveFixed() or ReceiveFramed(). Transport failures go through Fail(), which closes the
 * socket, so the next request connects anew. The socket, the key pair and the memory key are
 * shared by the requests, which therefore must not overlap. Accepted logins leave their result in
 * TheUserIdentity().
 */
#include "terminal/link/login/SecureAgent.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "terminal/link/BlockingSocketIo.h"
#include "shared/proxy/ProxyConnect.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/link/login/AgentWire.h"
#include "shared/quote/HqFraming.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

const char kAgentReadyText[] = "就绪";
const char kAgentCannotVerifyText[] = "无法验证用户";
const char kAgentSendFailedText[] = "发送用户验证数据失败!";
const char kAgentReceiveFailedText[] = "接收用户验证数据失败!";
const char kAgentInitFailedText[] = "安全代理初始化失败!";
const char kAgentEmptyUserText[] = "请输入用户名!";
const char kAgentTextTooLongText[] = "用户名或密码过长!";

UserIdentity& TheUserIdentity()
{
    static UserIdentity identity;
    return identity;
}

CSecureAgent& TheSecureAgent()
{
    static CSecureAgent agent;
    return agent;
}

namespace {

void Wipe(void* p, size_t n)
{
    // Unlike a plain memset, OPENSSL_cleanse is not dropped by the optimizer when the buffer is
    // not read afterwards.
    OPENSSL_cleanse(p, n);
}

// Wipes a request or reply buffer when it goes out of scope: they may hold
// passwords.
struct WipeOnExit {
    void* p;
    size_t n;
    ~WipeOnExit() { Wipe(p, n); }
};

void SetIdentity(const std::string& identity, int level, int userClass)
{
    UserIdentity& id = TheUserIdentity();
    id.identity = identity;
    // Values outside the range become 0 instead of being clamped: level 9 stays 9, level 10 gives
    // 0.
    id.userLevel = level >= 1 && level <= 9 ? level : 0;
    id.userClass = userClass >= 0 && userClass <= 2 ? userClass : 0;
}

} // namespace

CSecureAgent::CSecureAgent()
    : m_status(kAgentReadyText)
    , m_receiveGiveUpMs(kReceiveGiveUpMs)
    , m_proxyTimings(std::make_unique<ProxyTimings>())
{
    Wipe(&m_record, sizeof(m_record));
}

CSecureAgent::~CSecureAgent()
{
    Close();
    m_crypto.Reset();
    Wipe(&m_record, sizeof(m_record));
}

void CSecureAgent::SetProxyTimings(const ProxyTimings& timings)
{
    *m_proxyTimings = timings;
}

void CSecureAgent::LoadSecurityOptions(const char* connectCfgPath)
{
    // This is set on the class, not on m_crypto, and a missing key counts as 0. ExchangeKeys()
    // makes the key pair once per agent, so load the options before the first enciphered request.
    CSessionCrypto::SetAllowShortRsaKeys(GetPrivateProfileIntA("OTHER", "ALLOWSHORTRSA", 0, connectCfgPath) != 0);
    m_passwordsInClear = GetPrivateProfileIntA("OTHER", "ALLOWPLAINPWD", 0, connectCfgPath) != 0;
}

// Host and port change together: a port given with a null or empty host is ignored. An open
// connection is left alone, so new hosts take effect only at the next real connect, after Close()
// or a failure.
void CSecureAgent::SetHosts(const char* host, int port, const char* backupHost, int backupPort)
{
    if (host && *host) {
        m_host = host;
        m_port = port;
    }
    if (backupHost && *backupHost) {
        m_backupHost = backupHost;
        m_backupPort = backupPort;
    }
}

const char* CSecureAgent::UserName(int index) const
{
    return index >= 0 && index < m_userCount ? m_users[index] : "";
}

int CSecureAgent::Connect()
{
    // Only the flag is tested, not the socket. A connection the peer has dropped shows up in the
    // following send or receive, whose Fail() clears the flag.
    if (m_connected)
        return 1;
    const ProxySettings settings = m_proxy ? *m_proxy : TheProxySettings();
    char error[kProxyErrorTextSize] = {};
    const std::pair<const std::string*, int> hosts[] = {{&m_host, m_port}, {&m_backupHost, m_backupPort}};
    for (const auto& [host, port] : hosts) {
        if (host->empty())
            continue;
        if (port <= 0 || port > 65535) {
            // Drops the previous host's error, so that the status does not blame this host for it.
            error[0] = 0;
            continue;
        }
        SOCKET s = INVALID_SOCKET;
        DWORD tick = 0;
        if (ConnectThroughProxy(&s, settings, host->c_str(), port, &tick, error, *m_proxyTimings)) {
            m_socket = s;
            m_connected = 1;
            return 1;
        }
    }
    // The error text is that of the last host tried. When neither host is set it is empty and only
    // the general text remains.
    m_status = std::string(error) + kAgentCannotVerifyText;
    return 0;
}

// May be called repeatedly. The status, the key pair and the memory key survive, so passwords
// already enciphered can still be revealed after a reconnect.
void CSecureAgent::Close()
{
    if (m_socket != INVALID_SOCKET)
        plat::net::CloseSocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_connected = 0;
}

// Returns 0 so that callers can end with "return Fail(...)". When calls nest, the outermost text
// wins: a send failure inside ExchangeKeys() ends up as kAgentInitFailedText.
int CSecureAgent::Fail(const char* text)
{
    m_status = text;
    Close();
    return 0;
}

void CSecureAgent::SetReason(const uint8_t* text, int size)
{
    m_status = agent_wire::TextOf(text, size);
}

// Lengths are bytes without the NUL, and null counts as empty. A refusal only sets the status; it
// does not close the connection, because nothing has been sent yet.
int CSecureAgent::CheckText(const char* text, int max, bool required)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (required && n == 0) {
        m_status = kAgentEmptyUserText;
        return 0;
    }
    if (n > size_t(max)) {
        m_status = kAgentTextTooLongText;
        return 0;
    }
    return 1;
}

// Works on its own copy of the body, so the caller's buffer stays in plain text and the caller has
// to wipe it if it holds a password. The frame copy is wiped on every return.
int CSecureAgent::SendRequest(uint8_t* body, int length, bool encipher)
{
    // Room for the header, the body and what enciphering adds.
    uint8_t frame[kHqRequestHeaderSize + 512 + CSessionCrypto::kMaxOutgoingGrowth];
    WipeOnExit wipe{frame, sizeof(frame)};
    if (length < 0 || length > 512)
        return Fail(kAgentSendFailedText);
    std::memcpy(frame + kHqRequestHeaderSize, body, size_t(length));
    int wire = length;
    if (encipher) {
        // Enciphers in place behind the header, so the capacity passed is the frame size less the
        // header.
        wire = m_crypto.EncryptOutgoing(frame + kHqRequestHeaderSize, length, 0,
                                        int(sizeof(frame)) - kHqRequestHeaderSize);
        if (wire < 0)
            return Fail(kAgentInitFailedText);
    }
    // The header carries both lengths: the bytes on the wire, which may have grown by enciphering,
    // and the plain length. They are equal for a clear request.
    agent_wire::WriteRequestHeader(frame, encipher, uint16_t(wire), uint16_t(length));
    if (SendAll(m_socket, reinterpret_cast<const char*>(frame), kHqRequestHeaderSize + wire) != 0)
        return Fail(kAgentSendFailedText);
    return 1;
}

// The size counts the header and must be at least 4, as the sync word is read from the first
// bytes. A wrong word means the stream is out of step, so the connection is given up.
int CSecureAgent::ReceiveFixed(uint8_t* buffer, int size)
{
    if (ReceiveAll(m_socket, reinterpret_cast<char*>(buffer), size, m_receiveGiveUpMs) != 1)
        return Fail(kAgentReceiveFailedText);
    if (HqGet32(buffer) != kHqSyncWord)
        return Fail(kAgentReceiveFailedText);
    return 1;
}

int CSecureAgent::ReceiveFramed(std::string* body)
{
    uint8_t header[kHqReplyHeaderSize];
    if (!ReceiveFixed(header, kHqReplyHeaderSize))
        return 0;
    const HqReplyHeader h = ReadHqReplyHeader(header);
    // Checked before the allocation, so a bad length cannot make the string larger than
    // kAgentMaxReplyBody.
    if (h.wireLength > kAgentMaxReplyBody)
        return Fail(kAgentReceiveFailedText);
    body->assign(h.wireLength, '\0');
    if (ReceiveAll(m_socket, body->data(), int(body->size()), m_receiveGiveUpMs) != 1)
        return Fail(kAgentReceiveFailedText);
    // The flag in the reply header decides, not the way the request was sent. DecryptIncoming()
    // returns the plain size, to which the body is then cut.
    if (h.flags & kAgentBodyEnciphered) {
        const int n = m_crypto.DecryptIncoming(reinterpret_cast<uint8_t*>(body->data()), int(body->size()), 0);
        if (n < 0)
            return Fail(kAgentReceiveFailedText);
        body->resize(size_t(n));
    }
    return 1;
}

// Sends the public key, stores the host's key, then asks for the session key and installs it. The
// key pair is made once per agent, but the session key is fetched at each call, even on a
// connection already open.
int CSecureAgent::ExchangeKeys()
{
    if (!m_keysGenerated) {
        Wipe(&m_record, sizeof(m_record));
        m_record.rsaSizeIndex = kAgentRsaSizeIndex;
        m_record.digestFlag = 0;
        m_record.cipherAlgo = 0;
        // The two calls report success differently: ApplySecurityRecord() with 1,
        // GenerateKeyPair() with 0.
        if (m_crypto.ApplySecurityRecord(&m_record) != 1 || m_crypto.GenerateKeyPair() != 0)
            return Fail(kAgentInitFailedText);
        m_keysGenerated = 1;
    }
    uint8_t keyBody[agent_wire::kPublicKeyBody] = {};
    HqPut16(keyBody, kAgentSendPublicKey);
    // Later exchanges read the key from m_record again, so the record must stay intact once
    // m_keysGenerated is set.
    std::memcpy(keyBody + 2, &m_record.publicKey, sizeof(m_record.publicKey));
    if (!SendRequest(keyBody, sizeof(keyBody), false))
        return Fail(kAgentInitFailedText);
    uint8_t keyReply[agent_wire::kPublicKeyReply];
    if (!ReceiveFixed(keyReply, sizeof(keyReply)))
        return Fail(kAgentInitFailedText);
    std::memcpy(m_crypto.AnswerKeyRecord(), keyReply + kHqReplyHeaderSize, 260);

    uint8_t ask[2];
    HqPut16(ask, kAgentAskSessionKey);
    if (!SendRequest(ask, sizeof(ask), false))
        return Fail(kAgentInitFailedText);
    std::string block;
    if (!ReceiveFramed(&block))
        return Fail(kAgentInitFailedText);
    const int installed = m_crypto.InstallSessionKey(reinterpret_cast<uint8_t*>(block.data()), int(block.size()));
    // Wiped before the result is tested, so the key block is cleared on both paths.
    Wipe(block.data(), block.size());
    if (installed != 1)
        return Fail(kAgentInitFailedText);
    return 1;
}

// Returns 1 once the host has answered, even with a refusal; callers must look at *answer. A
// refusal sets the status and leaves the earlier identity in place.
int CSecureAgent::VerifyUser(const char* userName, const char* password, int* answer)
{
    if (!CheckText(userName, kAgentUserNameMax, true) || !CheckText(password, kAgentPasswordMax, false))
        return 0;
    // Read once, so that Open() and SendRequest() agree: enciphering without the key exchange
    // would have no fresh session key.
    const bool encipher = EncipherPasswords();
    if (!Open(encipher))
        return 0;
    uint8_t body[agent_wire::kVerifyUserBody] = {};
    WipeOnExit wipeBody{body, sizeof(body)};
    agent_wire::EncodeVerifyUser(body, userName, password);
    if (!SendRequest(body, sizeof(body), encipher))
        return 0;
    uint8_t reply[agent_wire::kVerifyUserReply];
    if (!ReceiveFixed(reply, sizeof(reply)))
        return 0;
    const agent_wire::VerifyUserAnswer a = agent_wire::DecodeVerifyUser(reply);
    if (answer)
        *answer = a.answer;
    // Any positive answer is an acceptance here, while ExchangeForAnswer() accepts only 1.
    if (a.answer >= 1)
        SetIdentity(a.identity, a.userLevel, a.userClass);
    else
        m_status = a.reason;
    return 1;
}

int CSecureAgent::Open(bool encipher)
{
    if (!Connect())
        return 0;
    return !encipher || ExchangeKeys();
}

// Enciphers regardless of m_passwordsInClear, which affects only the requests that use
// EncipherPasswords().
int CSecureAgent::ExchangeAccount(uint16_t code, const char* branch, int accountKind, const char* account,
                                  const char* password, std::string* reply)
{
    if (!CheckText(branch, kAgentBranchMax, false) || !CheckText(account, kAgentAccountMax, false) ||
        !CheckText(password, kAgentPasswordMax, false))
        return 0;
    if (!Open(true))
        return 0;
    uint8_t body[agent_wire::kAccountBody] = {};
    WipeOnExit wipeBody{body, sizeof(body)};
    agent_wire::EncodeAccount(body, code, branch, accountKind, account, password);
    if (!SendRequest(body, sizeof(body), true))
        return 0;
    return ReceiveFramed(reply);
}

// Needs a preceding Open() with the same encipher value. The body still belongs to the caller, who
// wipes it.
int CSecureAgent::ExchangeForAnswer(uint8_t* body, int length, bool encipher, int* answer)
{
    if (!SendRequest(body, length, encipher))
        return 0;
    uint8_t reply[agent_wire::kAnswerReply];
    if (!ReceiveFixed(reply, sizeof(reply)))
        return 0;
    const agent_wire::PlainAnswer a = agent_wire::DecodePlainAnswer(reply);
    if (answer)
        *answer = a.answer;
    if (a.answer != 1)
        m_status = a.reason;
    return 1;
}

int CSecureAgent::VerifyAccountForRegistration(const char* branch, int accountKind, const char* account,
                                               const char* password, int* answer, std::string* userNameText)
{
    std::string reply;
    if (!ExchangeAccount(kAgentVerifyForRegistration, branch, accountKind, account, password, &reply))
        return 0;
    const agent_wire::RegistrationAnswer a =
        agent_wire::DecodeRegistration(reinterpret_cast<const uint8_t*>(reply.data()), int(reply.size()));
    if (answer)
        *answer = a.answer;
    // *userNameText is written only on acceptance; otherwise it keeps what the caller had in it.
    if (a.answer == 1) {
        if (userNameText)
            *userNameText = a.userName;
    } else {
        m_status = a.reason;
    }
    return 1;
}

int CSecureAgent::VerifyTradingAccount(const char* branch, int accountKind, const char* account,
                                       const char* password, int* answer)
{
    std::string reply;
    if (!ExchangeAccount(kAgentVerifyTradingAccount, branch, accountKind, account, password, &reply))
        return 0;
    const agent_wire::TradingAccountAnswer a =
        agent_wire::DecodeTradingAccount(reinterpret_cast<const uint8_t*>(reply.data()), int(reply.size()));
    if (answer)
        *answer = a.answer;
    // Only 0 is a refusal in this reply. It returns before the lists are touched, so UserName()
    // and AccountText() keep the result of the previous accepted request.
    if (a.answer == 0) {
        m_status = a.reason;
        return 1;
    }
    // Clearing first and copying at most size - 1 bytes (49 of 50 for a name) leaves a NUL at the
    // end of each text.
    std::memset(m_users, 0, sizeof(m_users));
    m_userCount = a.userCount;
    for (int i = 0; i < m_userCount; ++i)
        agent_wire::CopyText(reinterpret_cast<uint8_t*>(m_users[i]), kAgentUserNameSize - 1, a.users[i].c_str());
    std::memset(m_accountText, 0, sizeof(m_accountText));
    // If the host sends no account text, the account the caller passed is kept.
    agent_wire::CopyText(reinterpret_cast<uint8_t*>(m_accountText), kAgentAccountTextSize - 1,
                         a.accountText.empty() ? account : a.accountText.c_str());
    return 1;
}

int CSecureAgent::LoginAccountUser(const char* userName, SecurePwdRecord* password, int* answer)
{
    if (!CheckText(userName, kAgentLoginNameMax, true))
        return 0;
    if (!Connect())
        return 0;
    uint8_t body[agent_wire::kLoginUserBody] = {};
    agent_wire::EncodeLoginUser(body, userName);
    // Goes out in the clear because the body carries only the user name; hence Connect() and not
    // Open().
    if (!SendRequest(body, sizeof(body), false))
        return 0;
    uint8_t reply[agent_wire::kLoginUserReply];
    WipeOnExit wipeReply{reply, sizeof(reply)};
    if (!ReceiveFixed(reply, sizeof(reply)))
        return 0;
    agent_wire::LoginUserAnswer a = agent_wire::DecodeLoginUser(reply);
    if (answer)
        *answer = a.answer;
    if (a.answer != 1) {
        m_status = a.reason;
        return 1;
    }
    // The host hands the password back in the clear: it is kept only
    // enciphered under this run's memory key.
    if (!m_localKey) {
        m_crypto.CreateLocalKey();
        m_localKey = true;
    }
    // With a null password the record is skipped and the login still counts. If enciphering fails,
    // the exchange ends before the identity is set.
    if (password && m_crypto.EncryptRecord(*password, a.password, int(std::strlen(a.password))) < 0) {
        Wipe(a.password, sizeof(a.password));
        return Fail(kAgentReceiveFailedText);
    }
    Wipe(a.password, sizeof(a.password));
    SetIdentity(a.identity, a.userLevel, a.userClass);
    return 1;
}

int CSecureAgent::RevealPassword(const SecurePwdRecord& password, std::string* plain)
{
    if (!plain)
        return 0;
    plain->clear();
    // An empty record stands for an empty password and succeeds even before a memory key exists.
    if (password.length == 0)
        return 1;
    if (!m_localKey)
        return 0;
    // Deciphering writes into the record it is given, so a copy is used and wiped on both paths.
    // The caller's record stays enciphered, and wiping *plain is up to the caller.
    SecurePwdRecord copy = password;
    const int n = m_crypto.DecryptRecord(copy);
    if (n < 0) {
        Wipe(&copy, sizeof(copy));
        return 0;
    }
    plain->assign(reinterpret_cast<const char*>(copy.text), size_t(n));
    Wipe(&copy, sizeof(copy));
    return 1;
}

int CSecureAgent::RegisterUser(int mode, const char* branch, const char* accountText, const char* userName,
                               const char* password, int overwrite, int* answer)
{
    // The name may be empty only in automatic mode.
    if (!CheckText(userName, kAgentLoginNameMax, mode != kRegisterAutomatic) ||
        !CheckText(password, kAgentPasswordMax, false) || !CheckText(branch, kAgentBranchMax, false) ||
        !CheckText(accountText, kAgentAccountMax, false))
        return 0;
    const bool encipher = EncipherPasswords();
    if (!Open(encipher))
        return 0;
    uint8_t body[agent_wire::kRegisterBody] = {};
    WipeOnExit wipeBody{body, sizeof(body)};
    agent_wire::EncodeRegister(body, mode, branch, accountText, userName, password, overwrite);
    return ExchangeForAnswer(body, sizeof(body), encipher, answer);
}

int CSecureAgent::ChangeOrDeleteUser(int deleteFlag, const char* userName, const char* oldPassword,
                                     const char* newPassword, int* answer)
{
    // Both passwords are checked for deletion too, since the same body carries them.
    if (!CheckText(userName, kAgentUserNameMax, true) || !CheckText(oldPassword, kAgentPasswordMax, false) ||
        !CheckText(newPassword, kAgentPasswordMax, false))
        return 0;
    const bool encipher = EncipherPasswords();
    if (!Open(encipher))
        return 0;
    uint8_t body[agent_wire::kChangeUserBody] = {};
    WipeOnExit wipeBody{body, sizeof(body)};
    agent_wire::EncodeChangeUser(body, deleteFlag != 0, userName, oldPassword, newPassword);
    return ExchangeForAnswer(body, sizeof(body), encipher, answer);
}
