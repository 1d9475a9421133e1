#pragma once
// connect.cfg: the installation's branding, the switches that shape the
// login and the menus, relays, extended-market layout and login kinds, read
// once per login dialog with every default and clamp applied, and the few
// keys the login writes back. Host sections are read by ReadHostLists.

#include "shared/proxy/ProxySettings.h" // kMaxRelays

#include <cstdint>
#include <string>
#include <vector>

struct RelayHost {
    std::string ip;
    std::string desc;
    int port = 443;
};

struct ExtMarketEntry {
    int market = 1;
    std::string name;
};

struct GuiMarketGroup {
    std::string name;
    std::vector<int> markets; // at most kMaxGuiGroupMarkets
};

struct WebPageLink {
    std::string url;
    std::string name;
};

struct InfoAreaField {
    uint8_t type = 0;
    std::string field;
};

struct InfoArea {
    std::string title;
    int type = 0;
    int switchRefresh = 0;
    std::string url;
    std::vector<InfoAreaField> fields;
};

struct QuickButton {
    std::string text;
    int type = 0;
    int command = 0; // main-frame command; 0: the executable file is started
    std::string execFile;
};

struct LoginKindEntry {
    int enabled = 0;
    std::string text;
};

constexpr int kMaxLayoutMarkets = 64;
constexpr int kMaxGuiGroups = 17;
constexpr int kMaxGuiGroupMarkets = 64;
constexpr int kMaxWebPages = 10;
constexpr int kMaxInfoAreas = 20;
constexpr int kMaxQuickButtons = 20;
constexpr int kDefaultLogoTimeOut = 8;

// Shown when connect.cfg holds no main quote host.
extern const char kNoMainHostText[];

struct ConnectConfig {
    // USER / USERHOST
    std::string userName = "GUEST";
    int savePass = 0;
    std::string userHostIp;
    int userHostPort = 7715;
    std::string userHostBakIp;
    int userHostBakPort = 7715;

    // WTHOST / INFOHOST
    int externWt = 0;
    int trumbelDllWt = 0;
    int hasInfo = 0;

    // relays; primary and use come from the user folder's usercomm.ini
    int hasRelay = 0;
    std::vector<RelayHost> relays;
    int relayPrimary = 0;
    int relayUse = 0; // effective only with hasRelay

    // dsmarket.dat: the extended markets and their groups ([GUISet])
    std::vector<ExtMarketEntry> extMarkets;
    std::vector<GuiMarketGroup> extGroups;
    // connect.cfg [GUISet]: the market buttons
    std::vector<GuiMarketGroup> guiGroups;
    // EXTERN
    std::vector<WebPageLink> webPages;
    WebPageLink f11WebPage;
    std::string alongPathFile;

    // Other
    std::string emailStr, emailUrl, helpWebStr, helpWebUrl;
    std::string corp, corpWeb, forumUrl;
    std::string webInfoUrl, addZxStr, addZxUrl;
    std::string autoUpZip, preName, titleName, helpUrl;
    int riskPost = 1;
    int autoConnectIn = 0;
    int autoLogo = 0;
    std::string sysMark;
    int showVersion = 1;
    std::string logoAdvert;
    int restRightBtn = 0;
    int everyFirstHost = 0;
    int hasUserHost = 1;
    int hasWebInfo = 1;
    int nlbOnLogo = 0;
    int hintSwitch = 1;
    int hasExDay = 0;
    int randSwitch = 0;
    int forbidOtherHost = 0;
    int canUsedConnectEver = 0;
    int diffVolMode = 0;
    int reConnectNum = 0;
    int logoTimeOut = kDefaultLogoTimeOut; // seconds, at least 1
    int useLocalData = 0;
    std::string docPath = "vipdoc\\";
    int alwaysMovingInfo = 0;
    int torvelVersion = 0;
    int littleFluxVersion = 0;
    int maxFluxCount = 19200000;
    std::string aboutUrl;
    int noAutoup = 0;
    int whichAutoUpInfo = 2;
    int debugMode = 0;
    std::string versionTitle = "QorW";
    std::string otherFileName;
    int shortRefreshHq = 0;
    int gpGrade = 0;
    int solv = 0;
    int hasVexlo = 0, autoConnectVexlo = 0, vexloAsBroker = 0;
    int showProtect = 1;
    int videoFlag = 0, videoCx = 400, videoCy = 258;
    std::string videoUrl;
    // automatic update and day-data download offered (off in share, local-data
    // and low-traffic modes)
    bool dayDataOffer = true;

    // UserHost
    LoginKindEntry guestLogin, registerLogin, jyLogin, specIpLogin;
    int dialogRegister = 0, canDelMySelf = 0, miscJyStyle = 0, hasAutoRelation = 0, hasWebRelation = 0;
    int enableUserName = 1, onlyWebUser = 1;
    std::string webRegisterUrl, webUserInfoUrl;
    std::string qsid = "qor";

    // Integrity / VitalBtn
    std::vector<InfoArea> infoAreas;
    bool infoPaneFlag = false;  // an area of type 8
    bool infoSecondFlag = false; // an area of type 9
    std::vector<QuickButton> quickButtons;
};

// The main-frame command of a quick-button type (0: start its file).
int QuickButtonCommand(int type);

// Reads programDir's connect.cfg and dsmarket.dat and userDir's
// usercomm.ini (Windows-form folders ending in a backslash). Missing files
// and keys give the defaults; values out of range take their clamps.
void ReadConnectConfig(ConnectConfig& cfg, const std::string& programDir, const std::string& userDir,
                       bool shareMode = false);

// What the login dialog keeps when it finishes, is cancelled or goes offline.
struct LoginChoices {
    int quotePrimary = 0;
    int extPrimary = 0;
    int level2Primary = 0;
    std::string userName;
    bool savePass = false;
    bool simpleMode = false;
    bool nlb = false;
};
void WriteLoginChoices(const LoginChoices& choices, const std::string& programDir, const std::string& userDir);
// Before the communication settings dialog runs.
void WritePrimaryHosts(int quotePrimary, int extPrimary, const std::string& programDir);
