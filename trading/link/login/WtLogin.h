#pragma once
// The login exchange of the trading client: key exchange, client
// information, the field dictionary, the login itself, the relay's security
// checks, the branch notice, the shareholders (paged) and the banks. It runs
// without a window; the login dialog feeds it the answers (kMsgReplyReady)
// and shows what it reports.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shared/SecurityRecord.h"

#pragma pack(push, 1)
// Sent with request 1468; a copy serves the reconnection.
struct ClientInfoRecord {
    uint8_t zero0[11];
    char clientAddress[39];
    float clientVersion;
    uint8_t zero54;
    uint8_t securityMode;
    uint8_t zero56[16];
};
// The inputs of the last login, replayed by the reconnection.
struct LoginParams {
    int32_t accountType;
    char accountText[30];
    SecurePwdRecord tradePassword;
    int32_t securityMode;
    SecurePwdRecord authPassword;
};
#pragma pack(pop)
static_assert(sizeof(ClientInfoRecord) == 72);
static_assert(offsetof(ClientInfoRecord, clientAddress) == 11);
static_assert(offsetof(ClientInfoRecord, clientVersion) == 50);
static_assert(offsetof(ClientInfoRecord, securityMode) == 55);
static_assert(sizeof(LoginParams) == 146);
static_assert(offsetof(LoginParams, tradePassword) == 34);
static_assert(offsetof(LoginParams, securityMode) == 88);
static_assert(offsetof(LoginParams, authPassword) == 92);

// Facts of line 1 of the login answer.
struct LoginFacts {
    int etfPage = 0;         // 600
    int fundFlag = 0;        // 443
    int openFundPage = 0;    // 411
    int futuresAccount = 0;  // 500
    int hongKongPage = 1;
    int fundOnlyAccount = 0; // 90
    int riskNoticeFlag = 0;  // 181
    std::string riskNotice;  // 182
    int warrantOpened = 0;   // 190
    std::string field121;
    int bankLink = 0;        // 309
    int field214 = 0;
    int field407 = 0;
    int field1113 = 0;
    int customerNumber = 0;
};

struct BankEntry {
    char code[30];
    char name[30];
    int32_t values[3]; // 1117, 1118, 1119
};
constexpr int kMaxBanks = 30;
struct BankTable {
    BankEntry banks[kMaxBanks] = {};
    int count = 0;
    bool received = false;
};

// Default shareholder codes by market type (0..17).
struct ShareholderDefaults {
    static constexpr int kMarkets = 18;
    int count[kMarkets] = {};
    bool set[kMarkets] = {};
    char code[kMarkets][12] = {};
    int rowA = -1;   // Shanghai A default's row number
    bool setB = false;
    char codeB[12] = {};
    int countB = 0;
    void Clear() { *this = ShareholderDefaults {}; }
};

struct BranchNotice {
    uint8_t head[8] = {};
    std::string text;
};

// What the relay or gateway configuration answers leave.
struct RelayConfigInfo {
    float serverVersion = 0;
    std::string gatewayName;  // 67
    std::string counterName;  // 108
    std::string branchName;   // 129
    std::string statusText;   // 170
    std::string settingsFile; // remotewt.ini once written
    std::string myPage, webUserName, webPassword, webForm;
    std::string gatewayList;  // 48-byte entries
    int gatewayListCount = 0;
    int gatewayListFlag = 0;
};

extern ClientInfoRecord g_clientInfo;
extern LoginParams g_loginParams;
extern LoginFacts g_loginFacts;
extern BankTable g_bankTable;
extern ShareholderDefaults g_shareholderDefaults;
extern BranchNotice g_branchNotice;
extern RelayConfigInfo g_relayConfig;


// Bounded reads of answers: the text at offset within length bytes (empty
// when the offset lies outside), cut at a NUL.
std::string AnswerText(const uint8_t* data, int length, int offset, int maxChars = 1 << 20);
// The security information block into the record (bytes 968 to 975).
void ApplySecurityInfoBlock(const uint8_t* plain8, SecurityRecord& record);
// The security answer (its first 8 bytes, enciphered with the order-log
// key) into g_securityRecord, the request slot released, and the record
// handed to the crypto layer; false when the layer refuses it.
bool TakeSecurityInfoAnswer(const uint8_t* data);
// The cached key pair, or a new one saved for next time; false when no new
// pair can be made.
bool ReadyClientKeyPair();
// The client's address as the relay sees it (bytes 5 to 8 of the branch
// choice answer) into the session, when the answer holds it.
void TakeClientAddress(const uint8_t* data, int length);
// Writes the configuration answer 1466 into the shared record and the
// settings file in folder; false when the answer is malformed.
bool TakeRelayConfigAnswer(const uint8_t* data, int length, const std::string& folder);
// The code table of answer 1465 (48-byte entries); false when refused.
bool TakeGatewayConfigAnswer(const uint8_t* data, int length);

class LoginWatch;

// What the dialog does with the login sequence's reports.
class WtLoginReports {
public:
    virtual void ReportStatus(const char* text) = 0;
    // A failure text; release says the slot is freed with it.
    virtual void ReportFailure(const char* text, bool release) = 0;
    virtual void ReportSuccess() = 0;
    // Asked when banks must be chosen: the index, or -1 for Cancel.
    virtual int AskBank(const BankTable& banks) = 0;
    // The relay's answer to the user security check (result byte and
    // code), after the attempt failed on it (refused) or before it goes
    // on: the dialog shows its notices and changes the security mode.
    virtual void ReportSecurityAnswer(int result, int code, bool refused) = 0;

protected:
    ~WtLoginReports() = default;
};

class CWtLogin {
public:
    struct Inputs {
        int accountType = 0;
        bool accountTypeChosen = true;
        int accountTypeIndex = 0;
        std::string account;
        SecurePwdRecord tradePassword {};
        SecurePwdRecord authPassword {};
        int securityMode = 0;
        bool offersSecurityModes = false;
        // The link runs through a trading relay.
        bool relayLink = false;
        // The program folder (remotewt.ini is written there).
        std::string folder;
    };
    explicit CWtLogin(WtLoginReports& reports);
    ~CWtLogin();
    CWtLogin(const CWtLogin&) = delete;
    CWtLogin& operator=(const CWtLogin&) = delete;
    void SetInputs(const Inputs& in) { m_in = in; }
    const Inputs& GetInputs() const { return m_in; }

    // Step 1: code 7. 1 when sent.
    int Start();
    // Handles the answer in the request object's reply buffer.
    int OnReply();

    // The reply timer (64) of the waiting dialog fired: the answer is lost
    // (a late or stale answer is dropped by the link), so the attempt ends
    // instead of waiting on.
    void OnReplyTimeout();

    bool Ended() const { return m_ended; }
    bool Succeeded() const { return m_succeeded; }
    const std::string& LastFailure() const { return m_lastFailure; }
    int RowsReceived() const { return m_rows; }
    int TotalRows() const { return m_total; }
    bool BankChoiceCancelled() const { return m_bankCancelled; }

private:
    void Status(const char* text);
    void Fail(const char* text, bool release);
    void Succeed();
    bool SendOrFail(int sent, const char* failure);
    // The relay's yes (first byte 1); otherwise the failure routine with
    // emptyText for an empty answer or the relay's reason, and false.
    bool RelayAccepted(const uint8_t* d, int n, const char* emptyText);
    // The same for a gateway's answer: its status field, or its reason text.
    bool GatewayAccepted(const uint8_t* d, int n, const char* emptyText);
    // A function's answer without an error code: its payload. Otherwise the
    // failure routine with failure (an answer missing or too short), or with
    // failure and the gateway's reason (for the login: the reason alone, or
    // how long the account stays frozen), and false.
    bool FunctionAccepted(const uint8_t* d, int n, const char* failure, bool login, const uint8_t*& data,
                          int& length);
    void OnSecurityInfo(const uint8_t* d, int n);
    void OnServerKey(const uint8_t* d, int n);
    void OnClientAddress(const uint8_t* d, int n);
    void OnSessionKey(uint8_t* d, int n);
    void OnClientInfo(const uint8_t* d, int n);
    void OnDictionary(const uint8_t* d, int n);
    void OnLogin(const uint8_t* d, int n);
    void SecuritySteps();
    void OnAccountChecked(const uint8_t* d, int n);
    void OnBranchVerified(const uint8_t* d, int n);
    void OnSecurityCheck(const uint8_t* d, int n);
    void SendNotice();
    void OnNotice(const uint8_t* d, int n);
    void OnShareholders(const uint8_t* d, int n);
    void AfterShareholders(bool lastHadRows);
    void OnBanks(const uint8_t* d, int n);
    void OnBranchSelected(const uint8_t* d, int n);
    void OnBranchOnline(const uint8_t* d, int n);
    void OnRelayConfig(const uint8_t* d, int n);
    void OnGatewayConfig(const uint8_t* d, int n);
    void SendSecurityInfo();
    // The certificate steps (CertLogin.cpp).
    void CertificateKeyStep();
    void OnCertificateKey(const uint8_t* d, int n);
    void CertivoStep();
    void OnCaCheck(const uint8_t* d, int n);
    void NoteDefault(int index);
    void Arm();

    // Ends an attempt whose answer never comes (the link drops late
    // answers and stops the dialog's reply timer with them).
    std::unique_ptr<LoginWatch> m_watch;

    Inputs m_in;
    WtLoginReports* m_reports;
    bool m_ended = false;
    bool m_succeeded = false;
    bool m_bankCancelled = false;
    std::string m_lastFailure;
    int m_rows = 0;
    int m_total = 0;
};
