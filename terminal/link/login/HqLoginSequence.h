#pragma once
// The login on the quote links as a state machine with no window: the
// login dialog (or a test) connects the links, feeds in connect results,
// replies and time-outs, and acts on what the driver is told. Every request
// is sent in class 3 with a tag of window 6 and the step's routing code.
// The password goes only into the login requests the server reads it from;
// it is never shown, logged or stored here.

#include "terminal/link/login/ConnectConfig.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/link/login/LoginBaseData.h"
#include "terminal/link/login/LoginDownloads.h"
#include "terminal/link/login/LoginHostChooser.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kLoginTimerConnect0 = 256;
constexpr int kLoginTimerReply0 = 257;
constexpr int kLoginTimerConnect1 = 512;
constexpr int kLoginTimerReply1 = 513;
constexpr int kLoginWindow = 6;

enum LoginRouting : int16_t {
    kRouteDsLogin = 101,
    kRouteDsHeader = 102,
    kRouteDsCodes = 103,
    kRouteDsTimes = 104,
    kRouteDsMarkets = 105,
    kRouteDownloads = 107,
    kRouteShCount = 108,
    kRouteSzCodes = 109,
    kRouteShCodes = 110,
    kRouteWarnings = 112,
    kRouteServerDate = 111,
    kRouteLoginAlt = 116,
    kRouteLogin = 123,
    kRouteBlockInfo = 119,
    kRouteBlockChunk = 120,
    kRouteZhbInfo = 121,
    kRouteZhbChunk = 122,
    kRouteBrokerFile = 124,
    kRouteFinance = 117,
    kRouteCapital = 118,
    kRouteBrokerChunk = 125,
    kRouteBackupHosts = 141,
    kRouteNotice = 144,
    kRouteServerInfo = 146,
    kRouteMessageConfig = 148,
    kRoutePassInfo = 153,
};

enum class LoginEnd { None, Ok, Cancel };

class ILoginDriver {
public:
    virtual ~ILoginDriver() = default;
    // Starts an asynchronous connect; the result comes back through
    // OnConnectResult. False when it could not start.
    virtual bool Connect(int link, const std::string& host, int port) = 0;
    virtual void Disconnect(int link) = 0;
    virtual void StartTimer(int id, int seconds) = 0;
    virtual void StopTimer(int id) = 0;
    virtual void Status(const std::string& text) = 0;
    virtual void Message(const std::string& text) = 0;
    // OK/Cancel question before another host is tried.
    virtual bool Ask(const std::string& text) = 0;
    virtual void EnableButtons() = 0;
    // A progress range and position.
    virtual void Progress(int, int) {}
    // A failed check of a registered user: asks whether to go in as a
    // guest instead (kVerifyGuestQuestion, Yes/No, No the default). The
    // captions are display text, as the configuration holds them.
    virtual bool OfferGuestLogin(const std::string& registeredCaption, const std::string& guestCaption)
    {
        (void)registeredCaption;
        (void)guestCaption;
        return false;
    }
    // The login made another main host current (the fastest-host search).
    virtual void HostSelected(int) {}
    // The guest entry of the login kinds is to be chosen.
    virtual void SelectGuestKind() {}
    // The connection configuration is saved (finish, offline, cancel).
    virtual void SaveConfig() {}
    // Cancel while re-login when online is allowed: the host configuration
    // taken when the dialog opened is put back.
    virtual void RestoreHosts() {}
    // The index of the fastest host of the list (extended: probed in the
    // extended form), -1 when none answered.
    virtual int FindFastest(const HostList& list, int extended);
    // Minutes after midnight on the market clock.
    virtual int MinuteOfDay() = 0;
    // The link-0 status text after a failed connect.
    virtual std::string LinkStatus(int link) = 0;
};

// The user verification run before a login in start-up mode (the
// verification agent behind it). A guest login needs none.
class ILoginVerifier {
public:
    virtual ~ILoginVerifier() = default;
    // Before each attempt: the agent's socket is closed and it is given the
    // verification host and its backup.
    virtual void Prepare(const ConnectConfig&) {}
    virtual void Close() {}
    // A registered user: 1 when the user and password were accepted; text
    // gets the agent's status.
    virtual int VerifyUser(const std::string& user, const std::string& password, std::string* text) = 0;
    // A trading user: the account check and the choice of the user, which
    // fills user and password. 0 failed, 1 passed, 2 passed as a guest.
    virtual int VerifyTradingUser(std::string* user, std::string* password, std::string* text) = 0;
    // The identity the verification left; not empty: the login uses it.
    virtual std::string Identity() const { return {}; }
};

struct LoginRequest {
    std::string user;
    std::string password;
    int kind = 0;          // 0 guest, 1 registered, 2 trading, 3 headquarters
    std::string identity;  // left by the verification agent
    bool level2Right = false;
};

// The accepted login's user and password, for the links that log in again
// on their own (the extended link after a reconnect). Memory only.
struct LoginCredentials {
    std::string user;
    std::string password;
    void Clear();
};
LoginCredentials& TheLoginCredentials();

class CHqLoginSequence {
public:
    CHqLoginSequence(ILoginDriver& driver, CHqProtocol& protocol, const ConnectConfig& config,
                     CLoginHostChooser& hosts, const HostList& extendedHosts);

    // Starts a login on the current host (the button or a retry).
    void Start(const LoginRequest& request);
    // The offline button: only in start-up mode; opened online it cancels.
    void Offline();
    void Cancel();
    void SetVerifier(ILoginVerifier* verifier) { m_verifier = verifier; }
    void OnConnectResult(int link, bool ok);
    void OnReply(int link, int16_t routing, const uint8_t* body, int length);
    void OnTimer(int id);
    // Link 0 closed while the login reply was awaited.
    void OnLinkLost();
    // After the login steps (and the download phase when it ran).
    void Finish();

    bool CodeTablesCurrent() const;
    LoginEnd End() const { return m_end; }
    bool OfflineStart() const { return m_offline; }
    // The session is a guest's (start-up mode decides it at the finish).
    bool GuestSession() const { return m_guest; }
    int ExtendedHost() const { return m_extIndex; }
    int FinanceCount() const { return m_financeCount; }
    int CapitalCount() const { return m_capitalCount; }
    bool WaitingForLogin() const { return m_waitingLogin; }
    bool ExtendedOnline() const { return m_extendedOnline; }
    // The extended-market switch this login leaves: connect.cfg HasDS,
    // cleared when UseDS is off or the extended link failed to come up.
    bool ExtendedMarketsOn() const { return hasDs && !m_extFailed; }
    const HqCodeTableInfo& Tables() const { return m_tables; }
    const std::string& UserName() const { return m_request.user; }
    const LoginHostTarget& Host() const { return m_target; }

    // The user folder (Windows form, ending in a backslash): the host's
    // backup list goes to its tmp folder.
    std::string userDir;
    // The program folder (same form): connect.cfg and the broker's files.
    std::string programDir;
    // The extended market's header as the cache holds it; a different one
    // from the server brings its codes and trading times.
    HqDsHeader dsHeldHeader{};
    // What the extended link downloaded (empty when the cache was current).
    HqDsHeader dsHeader{};
    std::vector<ExtCodeRecord> dsCodes;
    std::vector<ExtMarketTimes> dsTimes;
    // The downloaded code tables of Shenzhen and Shanghai.
    std::vector<StockRecord> codeTables[2];
    // What the code-table cache holds (dates and versions, per market);
    // with a user folder its tnf headers decide instead.
    HqCodeTableInfo localTables;

    // Modes of the dialog run.
    bool startupMode = true;
    bool openedOnline = false;
    int reloginArg = 0;      // not 0: no fastest-host search
    bool nlb = false;        // find the fastest host at login
    bool searchFastestOnce = true;
    bool online = false;     // the terminal is online (re-login)
    bool hasDs = true, useDs = true;

private:
    void Attempt();
    // One connect attempt on the current target; true when it failed at
    // once and the next host should be tried.
    bool AttemptHost();
    void Close();
    void FailAndMoveOn(const std::string& status);
    bool MoveToNextHost();
    void Step0(int16_t routing, const uint8_t* body, int length);
    void Step1(int16_t routing, const uint8_t* body, int length);
    void AfterLogin();
    void AskDs(int16_t routing);
    // The next request goes out with a new tag of the login window and
    // this routing code.
    QuoteRequest TagRequest(int16_t routing);
    // Progress and status line of a batch of the base data (format takes
    // the percentage done); the first batch shows none done.
    void BatchProgress(const char* format, int done, int count, bool first);
    void DsTimesOrEnd();
    // The file steps: information, then chunks, then what follows.
    void AskFile(int16_t routing, const char* name, const char* status);
    bool FileInfo(const uint8_t* body, int length, const std::string& winPath);
    CLoginFileDownload::Chunk FileChunk(int16_t routing, const char* name, const uint8_t* body, int length);
    // A reply about a file fetched whole: its information (infoRouting)
    // asks for the chunks unless it is current or refused, each chunk for
    // the next. True once the file is done with, either way.
    bool FetchFile(int16_t routing, int16_t infoRouting, int16_t chunkRouting, const char* name,
                   const std::string& winPath, const uint8_t* body, int length);
    void AfterCodeTables();
    bool TakeOverTables();
    void CapitalBatches();
    bool Verify();
    void AfterBlockFile();
    void BaseUpdates();
    void AskCodeCount(int market);
    void AskCodes(int market);
    void CodeCount(int market, const uint8_t* body, int length);
    void Codes(int market, const uint8_t* body, int length);
    void SaveBackupHosts(const uint8_t* body, int length);
    void AfterPassInfo();
    void AfterMessageConfig();
    void ConnectExtended();
    void EndWith(LoginEnd end);
    bool InMarketWarmUp();

    ILoginDriver& m_driver;
    CHqProtocol& m_proto;
    const ConnectConfig& m_config;
    CLoginHostChooser& m_hosts;
    const HostList& m_extHosts;
    LoginRequest m_request;
    LoginHostTarget m_target;
    HqCodeTableInfo m_tables;
    int16_t m_slot = 0;
    int m_codeCount[2] = {0, 0};
    ILoginVerifier* m_verifier = nullptr;
    BaseBatchCursor m_financeCursor, m_capitalCursor;
    int m_financeCount = 0, m_capitalCount = 0, m_financeDone = 0, m_capitalDone = 0;
    bool m_offline = false;
    bool m_guest = true;
    int m_extIndex = -1;
    bool m_dsTimesNeeded = true;
    CLoginFileDownload m_file;
    bool m_waitingLogin = false;
    bool m_replyTimer0 = false;
    bool m_replyTimer1 = false;
    bool m_link1Replied = false;
    bool m_extendedOnline = false;
    bool m_extFailed = false;
    LoginEnd m_end = LoginEnd::None;
};

extern const char kLoginRefusedText[];
extern const char kServerRefusedText[];
extern const char kSzTableBrokenText[];
extern const char kShTableBrokenText[];
extern const char kTablesNotSavedText[];
extern const char kFastestFailedText[];
extern const char kVerifyGuestQuestion[];
// Fewer securities than this in a market's table: the table is broken.
constexpr int kMinCodeCount = 100;
