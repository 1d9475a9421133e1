#pragma once
// What the connection settings dialog edits, without the dialog: the five
// host lists (quote, information, trading centres, extended market,
// Level-2), the proxy and relay choice and the connection switches, read
// from the terminal's globals and connect.cfg, and written back to
// connect.cfg, usercomm.ini and syscomm.ini on OK. Texts are GBK.

#include "terminal/link/HostList.h"
#include "shared/proxy/ProxyConnect.h"
#include "shared/proxy/ProxySettings.h"

#include <string>

enum CommHostKind { kCommQuote = 0, kCommInfo = 1, kCommTrading = 2, kCommExt = 3, kCommLevel2 = 4, kCommLists = 5 };

constexpr int kHostNameEditMax = 100;  // the host edit dialog's name field
constexpr int kHostTextKept = 48;       // name and address as stored
constexpr int kProxyFieldMax = 99;      // proxy user and password

// The terminal's connection switches (GUI thread only).
struct ConnectSwitches {
    int autoConnectInfo = 0;  // connect.cfg [Other] AutoConnectIn
    int autoConnectQuote = 0; // connect.cfg [Other] AutoLogo
    int nlb = 0;              // syscomm.ini [Other] NLB: find the fastest host at login
};
ConnectSwitches& TheConnectSwitches();

struct CommSettingsFiles {
    std::string connectCfg;  // program folder
    std::string userCommIni; // user folder
    std::string sysCommIni;  // user folder
    static CommSettingsFiles In(const std::string& programDir, const std::string& userDir);
    // The application globals' folders.
    static CommSettingsFiles OfApp();
};

// Fields of the proxy group as the dialog shows them.
struct ProxyFields {
    bool useProxy = false;
    int type = kProxyHttp; // 0 SOCKS4, 1 SOCKS5, 2 HTTP
    int port = kDefaultProxyPort;
    std::string address, user, password;
};

// The edit-field checks of OK; empty when every field is fine.
// Port texts are decimal 0..65535, blanks around them allowed.
bool ParsePortText(const std::string& text, int low, int high, int* port);

class CCommSettingsModel {
public:
    enum Outcome { kDone, kIgnored, kTooMany, kLastHost, kNoSelection };

    // Copies the globals and reads connect.cfg's switches and host lists.
    void Load(const CommSettingsFiles& files, const ProxySettings& proxy, int relayOffered, const HostList& level2,
              const ConnectSwitches& switches);

    HostList& List(int kind) { return m_lists[Clamp(kind)]; }
    const HostList& List(int kind) const { return m_lists[Clamp(kind)]; }
    // The selected host of a list, -1 for none.
    int Selection(int kind) const { return m_selection[Clamp(kind)]; }
    void Select(int kind, int index);

    // " name(address)", or " name" when other hosts are forbidden.
    std::string HostText(int kind, int index) const;

    // The fastest-host rule and ForbidOtherHost.
    bool CombosEnabled() const { return !fastest; }
    bool EditButtonsEnabled(int kind) const { return kind != kCommLevel2 && !fastest && !forbidOtherHost; }

    // Host edits; an add appends and selects the new host, a delete selects
    // the host now at the removed place (the first when it was the last).
    Outcome CanAdd(int kind) const;
    Outcome AddHost(int kind, const std::string& name, const std::string& address, int port);
    Outcome ModifyHost(int kind, int index, const std::string& name, const std::string& address, int port);
    Outcome CanDelete(int kind, int index) const;
    Outcome DeleteHost(int kind, int index);

    // The proxy kind changed: the port of the kind.
    void SetProxyType(int type);
    // The global record with the dialog's proxy fields and relay switch.
    ProxySettings Route(const ProxySettings& global) const;

    // OK: updates the globals and writes the files.
    void Save(const CommSettingsFiles& files, ProxySettings& proxy, HostList& quote, HostList& ext,
              ConnectSwitches& switches);

    // From connect.cfg.
    bool forbidOtherHost = false;
    bool hasDs = false;
    bool hasInfo = false;
    bool hasVexlo = false;
    bool relayOffered = false;
    int relayCount = 0;

    // The dialog's fields.
    ProxyFields proxy;
    bool relayOn = false;
    bool autoConnectInfo = false;
    bool fastest = false;
    bool autoConnectQuote = false;
    bool autoDs = false;

    // The Level-2 default host after OK.
    int level2Primary = 0;

private:
    static int Clamp(int kind) { return kind < 0 || kind >= kCommLists ? 0 : kind; }
    void Store(int kind, int index, const std::string& name, const std::string& address, int port);
    HostList m_lists[kCommLists];
    int m_selection[kCommLists] = {-1, -1, -1, -1, -1};
};

// The proxy test: connects through the route to the host and closes at
// once. True when the connection opened.
bool TestProxyRoute(const ProxySettings& route, const char* host, int port, const ProxyTimings& timings = {});

// Text cut to at most `bytes` bytes, never inside a double-byte character.
std::string CutGbk(const std::string& text, size_t bytes);
