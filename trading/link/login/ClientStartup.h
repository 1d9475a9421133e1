#pragma once
// Start-up and shut-down steps of the trading client that need no window:
// the configuration of the program folder, the rule on how many clients
// run at once, the local SSL helper, the reply time-out and colours, the
// per-account trading settings, the titles, and what is freed at exit.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/WinTypes.h"

struct ClientConfig {
    // connect.cfg
    int loginKouling = 0, autoUpdate = 1, clean = 1, forbidOtherHost = 0, hideSaveZh = 0, allEqual = 0;
    int treeQuit = 0, reconnectNum = 0, hasSsl = 0, gpFilter = 0, useLocalData = 0, skipSafeType = 0;
    uint16_t hotVirtKey = 67, hotComboKey = 6;
    std::string riskAddress, docPath, productTitle = "Qor网上交易";
    int minAuthPassLen = 1;
    int codeBase = 0;
    // newmodem.ini
    int multi = 1, lockInfo = 1, saveCzfx = 0, stripMarker = 0, useSsl = 0;
    std::string filterText;
    int showFastCheck = 0, getFastHost = 0, hintSwitch = 1, randSwitch = 0;
    // Paths (Windows form) and the connection kind.
    std::string programFolder, connectCfg, newmodemIni, brokerSettings, hisFile, curFile;
    int connectionKind = 2;
    std::string instanceKey;
    float version = 4.29f;
    float fees[16] = {};
    // Registered messages: a security code broadcast by the order forms, and
    // the end of the SSL helper.
    UINT stockMessage = 0;
    UINT sslStopMessage = 0;
};
extern ClientConfig g_clientConfig;

struct TradeSettings {
    int saveWtInfo = 0, guardOn = 0, quoteSeconds = 10, buySum = 100000, firstFunction = -1, warnTips = 1;
    float buyUp = 5, sellLow = 5;
    int lockMinutes = 5, lockMs = 300000, cdts = 0;
    int autoTrace = 0, buyIndex = 4, sellIndex = 5, autoSplit = 0, gpVol = 1, hgVol = 1, zqVol = 1;
    std::string preOrderFile, orderLogFile, riskNotice;
};
extern TradeSettings g_tradeSettings;

// Nine colours of each scheme; index selects the active one.
struct TradeColorTable {
    COLORREF schemes[2][9] = {{0xC0C0C0, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xFAFAFA, 0xA56D39, 0xFFFFFF, 0xC0C0C0,
                               0x000000},
                              {}};
    int index = 0;
    const COLORREF* Active() const { return schemes[index]; }
};
extern TradeColorTable g_tradeColors;

// The clients that run: a slot lock per running client, named after the
// instance key.
class ClientInstanceSlots {
public:
    ClientInstanceSlots();
    ~ClientInstanceSlots();
    ClientInstanceSlots(const ClientInstanceSlots&) = delete;
    ClientInstanceSlots& operator=(const ClientInstanceSlots&) = delete;
    // Counts the other clients (at most 4) and takes a free slot.
    int CountOthersAndJoin(const std::string& key);
    void Leave();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
// The rule: 0 refuses (command line "onlyone" or MULTI 0 with another
// client, MULTI 1 with three others).
int InstanceRuleAllows(const char* commandLine, int multi, int others);

// Steps. programFolder empty: the current folder.
int LoadClientConfig(const char* commandLine, float version, const std::string& programFolder = {});
void InitClientPaths(const char* programFolder);
int InitClientFileNames(int connectionKind, const char* programFolder, const char* connectCfg,
                        const char* newmodemIni);
void LoadFeeDefaults(const char* connectCfgPath);
// Reply time-out and colour scheme of the connect-and-login step.
void LoadLinkTimeoutAndColors(COLORREF buttonFace);
void LoadTradeSettings();
// The per-account section of newmodem.ini (the account with its digits
// disguised, trimmed); empty before the login.
std::string AccountSectionName();
std::string BuildMainTitle(const std::string& branchName, const std::string& account);
std::string BuildShortTitle(const std::string& account);
void ReleaseClientResources();

// The SSL helper this client started (0 when none).
long SslHelperProcess();
