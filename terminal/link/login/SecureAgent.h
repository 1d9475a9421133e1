#pragma once
// The terminal's client of the user-verification host: checks registered
// users before the quote login, verifies trading accounts, lists and logs in
// the users bound to an account, registers users, changes passwords and
// deletes users. It keeps its own blocking TCP connection (through the
// user's proxy settings), framed like the quote protocol, and obtains a
// session key by an RSA exchange for the requests that travel enciphered.
//
// Everything runs on the calling (GUI) thread. Every request first
// connects; 0 means the exchange did not complete and GetStatusText() says
// why. 1 means the host answered: *answer holds its verdict (1 accepted,
// otherwise the host's reason text is the status text).
//
// Passwords never travel in the clear unless connect.cfg allows it for an
// old host: requests that carry one are enciphered under the session key.
// A password the host hands back stays enciphered in memory.

#include "platform/net/Socket.h"
#include "shared/SecurityRecord.h"
#include "shared/SessionCrypto.h"

#include <cstdint>
#include <memory>
#include <string>

// Declared only: ProxySettings.h and ConnectConfig.h both name kMaxRelays,
// and the login dialog needs this header beside the latter.
struct ProxySettings;
struct ProxyTimings;

constexpr int kAgentDefaultPort = 7715;
constexpr int kAgentMaxUsers = 5;
constexpr int kAgentUserNameSize = 50;    // bytes of a listed user name, with its NUL
constexpr int kAgentAccountTextSize = 20;
// Longest texts the requests carry (bytes, without the NUL).
constexpr int kAgentUserNameMax = 49;
constexpr int kAgentLoginNameMax = 48;    // requests 9011 and 9020
constexpr int kAgentPasswordMax = 19;
constexpr int kAgentBranchMax = 11;
constexpr int kAgentAccountMax = 19;
// The agent's RSA size index (256 bits by the size table; the session
// crypto makes 1024-bit pairs unless short keys are allowed).
constexpr int kAgentRsaSizeIndex = 1;
// Bodies of framed replies above this are refused.
constexpr int kAgentMaxReplyBody = 4096;

enum AgentRequestCode : uint16_t {
    kAgentSendPublicKey = 8,
    kAgentAskSessionKey = 9,
    kAgentVerifyUser = 9000,
    kAgentVerifyForRegistration = 9009,
    kAgentLoginAccountUser = 9011,
    kAgentRegisterUser = 9020,
    kAgentChangeOrDeleteUser = 9021,
    kAgentVerifyTradingAccount = 9030,
};

constexpr uint8_t kAgentBodyEnciphered = 0x20;

// Registration modes of request 9020.
enum AgentRegisterMode : int {
    kRegisterAutomatic = 0,
    kRegisterNewName = 1,
    kRegisterBindWebName = 2,
};

// Answers of 9020 and 9021.
constexpr int kAgentAccepted = 1;
constexpr int kAgentAccountHasUser = -4;

// What a successful user verification or user login leaves for the rest of
// the terminal: a non-empty identity makes the quote login use request 12.
struct UserIdentity {
    std::string identity;
    int userLevel = 0; // 1..9, else 0
    int userClass = 0; // 0..2, else 0
};
UserIdentity& TheUserIdentity();

extern const char kAgentReadyText[];        // "就绪"
extern const char kAgentCannotVerifyText[]; // "无法验证用户"
extern const char kAgentSendFailedText[];
extern const char kAgentReceiveFailedText[];
extern const char kAgentInitFailedText[];
extern const char kAgentEmptyUserText[];
extern const char kAgentTextTooLongText[];

class CSecureAgent {
public:
    CSecureAgent();
    ~CSecureAgent();
    CSecureAgent(const CSecureAgent&) = delete;
    CSecureAgent& operator=(const CSecureAgent&) = delete;

    // Each pair is stored when its host is given (not null, not empty).
    void SetHosts(const char* host, int port, const char* backupHost, int backupPort);
    std::string GetStatusText() const { return m_status; }

    // 1 when connected (already, or now to the host or else the backup host).
    int Connect();
    void Close();
    bool IsConnected() const { return m_connected != 0; }

    // Request 9000. On acceptance TheUserIdentity() is set.
    int VerifyUser(const char* userName, const char* password, int* answer);
    // Request 9009 (enciphered). userNameText: the user name bound to the
    // account (may be empty) when the answer is 1.
    int VerifyAccountForRegistration(const char* branch, int accountKind, const char* account,
                                     const char* password, int* answer, std::string* userNameText);
    // Request 9030 (enciphered): fills the user list and the account text.
    int VerifyTradingAccount(const char* branch, int accountKind, const char* account, const char* password,
                             int* answer);
    // Request 9011: on acceptance the user's password lands in *password,
    // enciphered with this agent's memory key (RevealPassword opens it for
    // the login request), and TheUserIdentity() is set.
    int LoginAccountUser(const char* userName, SecurePwdRecord* password, int* answer);
    // 1 with the plain text in *plain; 0 for a record that does not open.
    int RevealPassword(const SecurePwdRecord& password, std::string* plain);
    // Request 9020.
    int RegisterUser(int mode, const char* branch, const char* accountText, const char* userName,
                     const char* password, int overwrite, int* answer);
    // Request 9021: deletes the user, or changes its password.
    int ChangeOrDeleteUser(int deleteFlag, const char* userName, const char* oldPassword,
                           const char* newPassword, int* answer);

    // What the last accepted 9030 left.
    int UserCount() const { return m_userCount; }
    const char* UserName(int index) const;
    const char* AccountText() const { return m_accountText; }

    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    const std::string& BackupHost() const { return m_backupHost; }
    int BackupPort() const { return m_backupPort; }

    // Receives give up this long after they started (15 s by default).
    void SetReceiveGiveUpMs(int ms) { m_receiveGiveUpMs = ms; }
    void SetProxyTimings(const ProxyTimings& timings);
    // The proxy settings used to connect; null (the default) takes the
    // terminal's TheProxySettings() at each connect.
    void SetProxySettings(const ProxySettings* settings) { m_proxy = settings; }
    // Sends the password-carrying requests 9000, 9020 and 9021 in the clear,
    // for a host that cannot take them enciphered. Off by default.
    void SetPasswordsInClear(bool on) { m_passwordsInClear = on; }
    bool PasswordsInClear() const { return m_passwordsInClear; }

    // connect.cfg [OTHER]: "ALLOWSHORTRSA" (shared with the trading client:
    // 1 lets the key pair take the size index's own, shorter size) and
    // "ALLOWPLAINPWD" (1 sends passwords in the clear, see above).
    void LoadSecurityOptions(const char* connectCfgPath);

private:
    int ExchangeKeys();
    // Connects and, for a request that travels enciphered, obtains the
    // session key.
    int Open(bool encipher);
    // Requests 9009 and 9030: checks the texts, sends the enciphered
    // account body and reads the framed reply into *reply.
    int ExchangeAccount(uint16_t code, const char* branch, int accountKind, const char* account,
                        const char* password, std::string* reply);
    // Sends a request answered by a plain verdict (9020, 9021) and takes it:
    // *answer, and the host's reason as the status unless accepted.
    int ExchangeForAnswer(uint8_t* body, int length, bool encipher, int* answer);
    // Sends one request body (header added); enciphered when asked.
    int SendRequest(uint8_t* body, int length, bool encipher);
    // Reads a reply of a fixed size (header included) into buffer.
    int ReceiveFixed(uint8_t* buffer, int size);
    // Reads a framed reply; *body receives the (deciphered) body bytes.
    int ReceiveFramed(std::string* body);
    // Ends the exchange: the status says why, the connection is closed; 0.
    int Fail(const char* text);
    // Refuses texts the request fields cannot hold; 0 sets the status.
    int CheckText(const char* text, int max, bool required);
    bool EncipherPasswords() const { return !m_passwordsInClear; }
    void SetReason(const uint8_t* text, int size);

    std::string m_status;
    std::string m_host;
    int m_port = kAgentDefaultPort;
    std::string m_backupHost;
    int m_backupPort = kAgentDefaultPort;
    int m_connected = 0;
    char m_users[kAgentMaxUsers][kAgentUserNameSize] = {};
    int m_userCount = 0;
    char m_accountText[kAgentAccountTextSize] = {};
    SOCKET m_socket = INVALID_SOCKET;
    CSessionCrypto m_crypto;
    SecurityRecord m_record{};
    int m_keysGenerated = 0;
    bool m_localKey = false;

    int m_receiveGiveUpMs;
    std::unique_ptr<ProxyTimings> m_proxyTimings;
    const ProxySettings* m_proxy = nullptr;
    bool m_passwordsInClear = false;
};

// The terminal's one agent, made on first use and freed at exit.
CSecureAgent& TheSecureAgent();
