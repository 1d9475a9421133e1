#pragma once
// Reconnection of the trading link after a broken or failed connection:
// the host and proxy tables of connect.cfg, the choice of the next host
// (remembered or random untried), and the in-place relogin that replays the
// kept relay, security and login records so that the waiting form carries
// on. The form is told to confirm its last request; nothing is resent.
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

constexpr int kMaxWtHosts = 50;

#pragma pack(push, 1)
struct WtHostTable {
    int32_t count;
    int32_t current;
    char names[kMaxWtHosts][50];
    char addresses[kMaxWtHosts][50];
    uint16_t ports[kMaxWtHosts];
};
struct WtProxySettings {
    int32_t hasProxy;
    int32_t sockType;
    int32_t proxyPort;
    char proxyIp[100];
    char proxyPass[100];
    char proxyUser[100];
    int32_t buse;
    char ip[100];
    int32_t port;
};
#pragma pack(pop)
static_assert(sizeof(WtHostTable) == 8 + 50 * 50 * 2 + 100);
static_assert(sizeof(WtProxySettings) == 12 + 300 + 4 + 100 + 4);

struct HostPickState {
    int current = 0;
    int count = 0;
    uint8_t tried = 0;
    uint8_t triedIndex[kMaxWtHosts] = {};
};

extern WtHostTable g_hostTable;
extern WtHostTable g_sslHostTable;
extern WtProxySettings g_proxySettings;
extern HostPickState g_hostPick;
extern int g_formQueryBusy;
extern int g_clientLocked;
extern int g_hasVedIredu;

// Reads [WTHOST], [PROXY] and [VEDIREDU] of connect.cfg into the tables
// (counts bounded by the tables) and installs them.
void LoadHostLists(const char* connectCfg);
void SetHostLists(const WtHostTable& hosts, const WtHostTable& sslHosts, const WtProxySettings& proxy);

// Random-host choice: retry 0 starts a cycle, 1 takes an untried host.
// The index, or -1 when every host was tried (or there is none).
int PickRandomHost(int retry);
// The remembered host of newmodem.ini ([OTHER] WhichRELAY or WhichYYB),
// 0 when outside the table.
int RememberedHostIndex(const char* newmodemIni, bool relay);

// Where the relogin reads the program folder's settings; the application
// sets it at start-up.
void SetReconnectPaths(const std::string& newmodemIni, bool relayLink);
// Delay between a close and the reconnect (4 s; a setting for tests).
void SetReconnectDelayMs(int ms);

// Opens a new connection; retry 0 starts afresh, 1 continues a random
// cycle. Nonzero when a connect was started.
int ReconnectAndRelogin(int retry);
// The one reaction to a failure of the link outside the connection dialog.
void HandleConnectionFailure(const char* reason, int ask, int releaseSlot);
// A close of the live connection (the link's close notification).
void HandleLinkClosed();
// Watches the live connection for a close while armed (a timer of the
// reconnector's own window); the application turns it on after login.
void WatchLinkForClose(bool on);
// The texts of the last failure box (tests and the log).
const std::string& LastReconnectFailureText();
