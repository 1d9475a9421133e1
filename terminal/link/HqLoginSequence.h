#pragma once
// The login on the quote links as a state machine with no window: the
// login dialog (or a test) connects the links, feeds in connect results,
// replies and time-outs, and acts on what the driver is told. Every request
// is sent in class 3 with a tag of window 6 and the step's routing code.
// The password goes only into the login requests the server reads it from;
// it is never shown, logged or stored here.

#include "terminal/link/ConnectConfig.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/link/LoginDownloads.h"
#include "terminal/link/LoginHostChooser.h"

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
    // The code tables (codeTables) and the files are in: the base-data
    // updates run and call Finish when they are done.
    virtual void StartDownloads(int brokerFileFirst) = 0;
    // A progress range and position.
    virtual void Progress(int, int) {}
    // Minutes after midnight on the market clock.
    virtual int MinuteOfDay() = 0;
    // The link-0 status text after a failed connect.
    virtual std::string LinkStatus(int link) = 0;
};

struct LoginRequest {
    std::string user;
    std::string password;
    int kind = 0;          // 0 guest, 1 registered, 2 trading, 3 headquarters
    std::string identity;  // left by the verification agent
    bool level2Right = false;
};

class CHqLoginSequence {
public:
    CHqLoginSequence(ILoginDriver& driver, CHqProtocol& protocol, const ConnectConfig& config,
                     CLoginHostChooser& hosts, const HostList& extendedHosts);

    // Starts a login on the current host (the button or a retry).
    void Start(const LoginRequest& request);
    void OnConnectResult(int link, bool ok);
    void OnReply(int link, int16_t routing, const uint8_t* body, int length);
    void OnTimer(int id);
    // Link 0 closed while the login reply was awaited.
    void OnLinkLost();
    // After the login steps (and the download phase when it ran).
    void Finish();

    bool CodeTablesCurrent() const;
    LoginEnd End() const { return m_end; }
    bool WaitingForLogin() const { return m_waitingLogin; }
    bool ExtendedOnline() const { return m_extendedOnline; }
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
    // What the code-table cache holds (dates and versions, per market).
    HqCodeTableInfo localTables;

private:
    void Attempt();
    void Close();
    void FailAndMoveOn(const std::string& status);
    bool MoveToNextHost();
    void Step0(int16_t routing, const uint8_t* body, int length);
    void Step1(int16_t routing, const uint8_t* body, int length);
    void AfterLogin();
    void AskDs(int16_t routing);
    void DsTimesOrEnd();
    // The file steps: information, then chunks, then what follows.
    void AskFile(int16_t routing, const char* name, const char* status);
    bool FileInfo(const uint8_t* body, int length, const std::string& winPath);
    CLoginFileDownload::Chunk FileChunk(int16_t routing, const char* name, const uint8_t* body, int length);
    void AfterCodeTables();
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
    CLoginFileDownload m_file;
    bool m_waitingLogin = false;
    bool m_replyTimer0 = false;
    bool m_replyTimer1 = false;
    bool m_link1Replied = false;
    bool m_extendedOnline = false;
    LoginEnd m_end = LoginEnd::None;
};

extern const char kLoginRefusedText[];
extern const char kServerRefusedText[];
extern const char kSzTableBrokenText[];
extern const char kShTableBrokenText[];
// Fewer securities than this in a market's table: the table is broken.
constexpr int kMinCodeCount = 100;
