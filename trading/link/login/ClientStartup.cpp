/*
 * Brings the client up from its ini files and takes it down again. LoadClientConfig reads
 * connect.cfg and V0002\newmodem.ini into g_clientConfig, counts running clients through named
 * mutexes, and goes on to paths, SSL helper, host lists and local key only if another client is
 * allowed. LoadTradeSettings and LoadLinkTimeoutAndColors use the ini path it leaves there, so
 * they come later; the former also needs the customer account in g_wtSession.
 * ReleaseClientResources gives up the mutex and, when no other client is left, stops the helper.
 */
#include "trading/link/login/ClientStartup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/sys/Process.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/OrderLog.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtSession.h"

ClientConfig g_clientConfig;
TradeSettings g_tradeSettings;
TradeColorTable g_tradeColors;

namespace {

constexpr int kMaxCountedClients = 4;
// Process id of the helper this client started, 0 if it started none. A helper started by another
// client is not recorded here.
long g_helperPid = 0;
ClientInstanceSlots g_slots;

int IntClientStartup(const char* section, const char* key, int def, const std::string& file)
{
    return int(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

std::string TextClientStartup(const char* section, const char* key, const char* def, int size, const std::string& file,
                 bool convert = true)
{
    // One byte more than the readers are told of, and zeroed, so the text stays terminated even if
    // a reader fills all of size.
    std::vector<char> buf(size_t(size) + 1, 0);
    if (convert)
        ReadIniString(section, key, def, buf.data(), size, file.c_str());
    else
        GetPrivateProfileStringA(section, key, def, buf.data(), DWORD(size), file.c_str());
    return buf.data();
}

std::string CurrentFolder()
{
    // A failure to find the folder is not reported: the empty path becomes a single backslash.
    std::error_code ec;
    std::string s = plat::ToWinPath(std::filesystem::current_path(ec).string());
    if (s.empty() || s.back() != '\\')
        s += '\\';
    return s;
}

} // namespace

// Holding the mutex is what marks this client as running, so the slot lasts as long as this object
// does.
struct ClientInstanceSlots::Impl {
    std::unique_ptr<plat::NamedMutex> mine;
};

ClientInstanceSlots::ClientInstanceSlots() = default;
ClientInstanceSlots::~ClientInstanceSlots() = default;

// Tries the names ending in 1 to 5. The first free one is kept as our slot, other free ones are
// dropped at once, and each one held elsewhere counts as a client. With 1 and 2 taken the result
// is 2 and we hold 3. The loop goes on past our own slot, because a client in slot 2 may have
// outlived the one in slot 1. The count stops at 4.
int ClientInstanceSlots::CountOthersAndJoin(const std::string& key)
{
    // Our own slot is given up first; otherwise a second call would meet our own mutex.
    Leave();
    m_impl = std::make_unique<Impl>();
    int others = 0;
    for (int i = 1; i <= kMaxCountedClients + 1; ++i) {
        std::string name = "QorWtClient-" + key + "-" + std::to_string(i);
        // The key contains the product title from the settings, so characters that could act as
        // path separators or blanks are replaced in the mutex name.
        for (char& c : name)
            if (c == '\\' || c == '/' || c == ' ')
                c = '_';
        auto m = std::make_unique<plat::NamedMutex>(name.c_str());
        if (m->Owned() && !m_impl->mine) {
            m_impl->mine = std::move(m);
        } else if (!m->Owned()) {
            ++others;
            if (others > 3)
                break;
        }
    }
    return others;
}

void ClientInstanceSlots::Leave()
{
    m_impl.reset();
}

// The command line "onlyone" must match as a whole and overrides the setting. With multi 0 a
// single client may run, with 1 up to three (two others pass, three do not), and with another
// value there is no limit.
int InstanceRuleAllows(const char* commandLine, int multi, int others)
{
    if (commandLine && std::strcmp(commandLine, "onlyone") == 0)
        return others == 0;
    if (multi == 0)
        return others == 0;
    if (multi == 1)
        return others < 3;
    return 1;
}

int LoadClientConfig(const char* commandLine, float version, const std::string& programFolder)
{
    ClientConfig& c = g_clientConfig;
    // Starts again from the defaults, which also empties the file paths; these return only with
    // InitClientPaths further down.
    c = ClientConfig {};
    g_linkState.exiting = 0;
    c.version = version;
    g_wtSession.clientVersion = version;
    std::string folder = programFolder.empty() ? CurrentFolder() : programFolder;
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    const std::string cfg = folder + "connect.cfg";
    const IniIntKey keys[] = {
        {"OTHER", "LOGINKOULING", 0, &c.loginKouling},
        {"OTHER", "AUTOUPDATE", 1, &c.autoUpdate},
        {"OTHER", "CLEAN", 1, &c.clean},
        {"Other", "ForbidOtherHost", 0, &c.forbidOtherHost},
        {"OTHER", "HIDESAVEZH", 0, &c.hideSaveZh},
        {"OTHER", "ALLEQUAL", 0, &c.allEqual},
        {"OTHER", "TREEQUIT", 0, &c.treeQuit},
        {"Other", "ReConnectNum", 0, &c.reconnectNum},
        {"OTHER", "HasSSL", 0, &c.hasSsl},
        {"OTHER", "GPFILTER", 0, &c.gpFilter},
        {"OTHER", "UseLocalData", 0, &c.useLocalData},
        {"OTHER", "SKIPSAFETYPE", 0, &c.skipSafeType},
    };
    // Each row names a section, a key, a default and the field that receives the value, so a new
    // whole-number setting of connect.cfg needs just one more row.
    ReadIniInts(keys, cfg.c_str());
    g_linkState.randomHostMode = c.allEqual;
    c.hotVirtKey = uint16_t(IntClientStartup("HOTKEY", "TQVIRTKEY", 67, cfg));
    c.hotComboKey = uint16_t(IntClientStartup("HOTKEY", "TQCOMBOKEY", 6, cfg));
    c.riskAddress = TextClientStartup("Other", "FXJSSADDRESS", "", 100, cfg);
    c.docPath = c.useLocalData ? TextClientStartup("Other", "docpath", "vipdoc\\", 100, cfg) : folder + "vipdoc\\";
    c.productTitle = TextClientStartup("OTHER", "WTPreNAME", "Qor网上交易", 100, cfg, false);
    c.minAuthPassLen = IntClientStartup("OTHER", "MinAuthPassLen", 1, cfg);
    // The keys of the order log and of the enciphered text files.
    LoadLinkSecuritySettings(cfg.c_str());
    char key[160];
    // Clients count as the same only if title and version agree to two decimals: version 6.1 gives
    // "V6.10" after the title, and a client of 6.2 is counted separately.
    std::snprintf(key, sizeof(key), "%sV%.2f", c.productTitle.c_str(), double(version));
    c.instanceKey = key;
    const std::string ini = folder + "V0002\\newmodem.ini";
    c.multi = IntClientStartup("OTHER", "MULTI", 1, ini);
    c.lockInfo = IntClientStartup("OTHER", "LOCKINFO", 1, ini);
    if (c.gpFilter) {
        c.filterText = TextClientStartup("OTHER", "FILTERGP", "", 7, ini);
        // A filter has to begin with a digit. Other text is dropped and also blanked in the ini
        // file, so it does not come back at the next start.
        if (!c.filterText.empty() && !(c.filterText[0] >= '0' && c.filterText[0] <= '9')) {
            c.filterText.clear();
            WritePrivateProfileStringA("OTHER", "FILTERGP", "", ini.c_str());
        }
    }
    c.saveCzfx = IntClientStartup("OTHER", "SAVECZFX", 0, ini) ? 1 : 0;
    c.stripMarker = IntClientStartup("OTHER", "TTYZTCZFX", 0, ini) ? 1 : 0;
    g_wtSession.stripAccountMarker = c.stripMarker;
    // Needs instanceKey and multi, so it follows both reads. A refused client frees its slot at
    // once, or it would be counted by the next one, and it returns before a helper is started or
    // the host lists are loaded.
    const int others = g_slots.CountOthersAndJoin(c.instanceKey);
    if (!InstanceRuleAllows(commandLine, c.multi, others)) {
        g_slots.Leave();
        return 0;
    }
    InitClientPaths(folder.c_str());
    c.showFastCheck = IntClientStartup("Other", "SHOWFASTCHECK", 0, cfg);
    c.getFastHost = IntClientStartup("Other", "GETFASTHOST", 0, cfg);
    c.hintSwitch = IntClientStartup("Other", "HintSwitch", 1, cfg);
    c.randSwitch = IntClientStartup("Other", "RANDSWITCH", 0, cfg);
    // SSL takes two switches: HasSSL in connect.cfg offers it and UseSSL in newmodem.ini turns it
    // on. Without the first, the second is not even read.
    c.useSsl = c.hasSsl ? IntClientStartup("OTHER", "UseSSL", 0, ini) : 0;
    g_linkState.sslHelperInUse = c.useSsl;
    // A helper already started by this process is not started twice. If Dirore.exe is not in the
    // program folder, sslhelper beside the running executable is tried. A failed start is not an
    // error here: loading goes on and still returns 1.
    if (c.useSsl && !g_helperPid) {
        std::string helper = folder + "Dirore.exe";
        if (!std::filesystem::exists(plat::ToNativePath(helper)))
            helper = plat::ToWinPath((std::filesystem::path(plat::ExecutablePath()).parent_path() / "sslhelper").string());
        long pid = 0;
        if (plat::StartProgram(helper, {}, folder, &pid)) {
            g_helperPid = pid;
            // Time for the helper to listen on its local port.
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        }
    }
    LoadHostLists(cfg.c_str());
    // Depends on connectionKind, which InitClientPaths has just read from WTFACE; before that call
    // it would still hold its default.
    SetReconnectPaths(ini, c.connectionKind == 3);
    g_localCrypto.CreateLocalKey();
    return 1;
}

// The folder is joined to the file names as it is, so it must end in a backslash; LoadClientConfig
// sees to that. An error while creating V0002 is ignored.
void InitClientPaths(const char* programFolder)
{
    const std::string folder = programFolder ? programFolder : "";
    const std::string cfg = folder + "connect.cfg";
    std::error_code ec;
    std::filesystem::create_directories(plat::ToNativePath(folder + "V0002"), ec);
    const int kind = IntClientStartup("WTHOST", "WTFACE", 2, cfg);
    InitClientFileNames(kind, folder.c_str(), cfg.c_str(), (folder + "V0002\\newmodem.ini").c_str());
}

int InitClientFileNames(int connectionKind, const char* programFolder, const char* connectCfg,
                        const char* newmodemIni)
{
    ClientConfig& c = g_clientConfig;
    c.connectionKind = connectionKind;
    // The program folder is set before the three file names below are built from it. The two
    // message numbers come from registering fixed names, so programs that register the same name
    // get the same number.
    c.programFolder = programFolder;
    c.connectCfg = connectCfg;
    c.newmodemIni = newmodemIni;
    c.brokerSettings = c.programFolder + "Pelwo.ini";
    c.hisFile = c.programFolder + "his.dat";
    c.curFile = c.programFolder + "cur.dat";
    c.stockMessage = RegisterWindowMessageA("Stock");
    c.sslStopMessage = RegisterWindowMessageA("QorWtSSL");
    LoadFeeDefaults(connectCfg);
    return 1;
}

// Rates and minimum fees alternate in fees: even places hold a rate, odd places the minimum that
// belongs to it, so fees[0] and fees[1] are the SHAG pair. The default stands in for a missing
// key; text that is no number becomes 0 through atof.
void LoadFeeDefaults(const char* cfg)
{
    static const char* const keys[16][2] = {
        {"Fee_SHAG", "0.006"},  {"Min_SHAG", "5"}, {"Fee_SHBG", "0.005"}, {"Min_SHBG", "1"},
        {"Fee_SHJJ", "0.0025"}, {"Min_SHJJ", "5"}, {"Fee_SHZQ", "0.001"}, {"Min_SHZQ", "5"},
        {"Fee_SZAG", "0.005"},  {"Min_SZAG", "5.00"}, {"Fee_SZBG", "0.005"}, {"Min_SZBG", "5"},
        {"Fee_SZJJ", "0.0025"}, {"Min_SZJJ", "5"}, {"Fee_SZZQ", "0.001"}, {"Min_SZZQ", "5"},
    };
    for (int i = 0; i < 16; ++i)
        g_clientConfig.fees[i] = float(std::atof(TextClientStartup("FeeRate", keys[i][0], keys[i][1], 40, cfg).c_str()));
}

void LoadLinkTimeoutAndColors(COLORREF buttonFace)
{
    const std::string& ini = g_clientConfig.newmodemIni;
    g_wtSession.branchCode.clear();
    g_tradeColors.index = IntClientStartup("COLOR", "index", 0, ini) == 1 ? 1 : 0;
    for (int i = 0; i < 9; ++i) {
        // Scheme 1 is first refilled from scheme 0, so a colour read by an earlier call does not
        // linger once its key is gone.
        g_tradeColors.schemes[1][i] = g_tradeColors.schemes[0][i];
        if (g_tradeColors.index == 1) {
            char key[24];
            std::snprintf(key, sizeof(key), "index%d", i);
            // A slot that is no colour number keeps the built-in colour.
            char text[32] = {};
            GetPrivateProfileStringA("COLOR", key, "", text, sizeof text, ini.c_str());
            char* end = nullptr;
            const long long v = std::strtoll(text, &end, 10);
            // The whole text must be a number from 0 to 16777215 (0xFFFFFF): "255" is taken, while
            // "255x", "-1" and an empty text are not.
            if (text[0] && end != text && *end == 0 && v >= 0 && v <= 0xFFFFFF)
                g_tradeColors.schemes[1][i] = COLORREF(v);
        }
    }
    COLORREF* active = g_tradeColors.schemes[g_tradeColors.index];
    for (int i = 0; i < 9; ++i)
        if (active[i] == 0xC0C0C0)
            active[i] = buttonFace;
    // Values out of range move to the nearer limit: 5 becomes 10 and 300 becomes 120.
    g_linkState.replyTimeout = std::clamp(IntClientStartup("OTHER", "TIMEOUT", 25, ini), 10, 120);
}

void LoadTradeSettings()
{
    const ClientConfig& c = g_clientConfig;
    TradeSettings& t = g_tradeSettings;
    t = TradeSettings {};
    const std::string& ini = c.newmodemIni;
    t.saveWtInfo = IntClientStartup("OTHER", "SAVEWTINFO", 0, c.connectCfg);
    // The section is named after the logged-in account, so this has to run again when the account
    // changes. Without an account the two file names stay empty.
    const std::string section = AccountSectionName();
    if (!g_wtSession.customerAccount.empty()) {
        t.preOrderFile = section + ".dat";
        t.orderLogFile = "QorWtInfo.dat";
    }
    std::ifstream risk(plat::ToNativePath(c.programFolder + "fengxian.txt"), std::ios::binary);
    if (risk) {
        std::ostringstream all;
        all << risk.rdbuf();
        t.riskNotice = all.str();
    }
    t.guardOn = IntClientStartup("TRADESET", "USE", 0, ini);
    const int quote = IntClientStartup("HQUPDATE", "TIME", 10, ini);
    // Unlike the reply timeout, a value out of range falls back to the default: 2 gives 10, not 3.
    t.quoteSeconds = (quote < 3 || quote > 100) ? 10 : quote;
    t.buyUp = float(std::atof(TextClientStartup("TRADESET", "BUYUP", "5", 20, ini).c_str()));
    t.sellLow = float(std::atof(TextClientStartup("TRADESET", "SELLOW", "5", 20, ini).c_str()));
    t.buySum = IntClientStartup("TRADESET", "BUYSUM", 100000, ini);
    t.firstFunction = IntClientStartup("OTHER", "QDJM", -1, ini);
    t.warnTips = IntClientStartup("OTHER", "SHOWWARNTIP", 1, ini);
    int minutes;
    // NEWVERSION tells where the lock time is kept. While it is 0 the common value in OTHER is
    // read and the flag set, so later loads look in the account's own section.
    if (IntClientStartup("OTHER", "NEWVERSION", 0, ini)) {
        minutes = IntClientStartup(section.c_str(), "LOCKTIME", 5, ini);
    } else {
        minutes = IntClientStartup("OTHER", "LOCKTIME", 5, ini);
        WritePrivateProfileStringA("OTHER", "NEWVERSION", "1", ini.c_str());
    }
    // Accepts 5 to 999 minutes; anything else becomes 5 and is written back. The upper limit also
    // keeps lockMs within an int, as 999 * 60000 is 59940000.
    if (minutes > 999 || minutes < 5) {
        minutes = 5;
        WritePrivateProfileStringA(section.c_str(), "LOCKTIME", "5", ini.c_str());
    }
    t.lockMinutes = minutes;
    t.lockMs = minutes * 60000;
    t.cdts = IntClientStartup(section.c_str(), "CDTS", 0, ini) ? 1 : 0;
    t.autoTrace = IntClientStartup("AUTOTRACE", "USE", 0, ini);
    t.buyIndex = IntClientStartup("AUTOTRACE", "BINDEX", 4, ini);
    t.sellIndex = IntClientStartup("AUTOTRACE", "SINDEX", 5, ini);
    t.autoSplit = IntClientStartup("AUTOFC", "USE", 0, ini);
    t.gpVol = IntClientStartup("AUTOFC", "GPVOL", 1, ini);
    t.hgVol = IntClientStartup("AUTOFC", "HGVOL", 1, ini);
    t.zqVol = IntClientStartup("AUTOFC", "ZQVOL", 1, ini);
}

// Gives the account after DisguiseAccountDigits, without blanks at either end, so the plain number
// does not appear as a section or file name. The 20-byte buffer cuts the account to 19 characters.
// No account, or nothing but blanks, gives an empty text.
std::string AccountSectionName()
{
    if (g_wtSession.customerAccount.empty())
        return {};
    char buf[20] = {};
    std::snprintf(buf, sizeof(buf), "%s", g_wtSession.customerAccount.c_str());
    DisguiseAccountDigits(buf, int(std::strlen(buf)));
    std::string s = buf;
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string BuildMainTitle(const std::string& branchName, const std::string& account)
{
    char buf[400];
    std::snprintf(buf, sizeof(buf), "%sV%.2f - %s[%s]", g_clientConfig.productTitle.c_str(),
                  double(g_clientConfig.version), branchName.c_str(), account.c_str());
    return buf;
}

std::string BuildShortTitle(const std::string& account)
{
    // Long accounts show their last four characters only: "12345678" becomes "*5678", while "1234"
    // stays whole.
    std::string head = account.size() > 4 ? "*" + account.substr(account.size() - 4) : account;
    char buf[300];
    std::snprintf(buf, sizeof(buf), "%s - %sV%.2f", head.c_str(), g_clientConfig.productTitle.c_str(),
                  double(g_clientConfig.version));
    return buf;
}

void ReleaseClientResources()
{
    // The gateway's code table goes with the session.
    ClearCodeRules();
    // The slot goes first, so the count below sees only the others.
    g_slots.Leave();
    // A second slot object does the counting, since joining is the only way to count; it leaves at
    // once so it does not stand for a running client. Without an instance key, as when no
    // configuration was loaded, the count is taken as 0.
    ClientInstanceSlots probe;
    const int others = g_clientConfig.instanceKey.empty() ? 0 : probe.CountOthersAndJoin(g_clientConfig.instanceKey);
    probe.Leave();
    if (others == 0) {
        const UINT stop = g_clientConfig.sslStopMessage ? g_clientConfig.sslStopMessage
                                                        : RegisterWindowMessageA("QorWtSSL");
        // Registered messages have numbers from 0xC000 up and a failed registration gives 0, so
        // nothing is broadcast in that case.
        if (stop >= 0xC000)
            plat::BroadcastRegisteredMessage(stop, 0, 0);
        // The helper this client started ends with the last client.
        if (g_helperPid > 0)
            ::kill(pid_t(g_helperPid), SIGTERM);
    }
    // Forgotten even if other clients remain. The helper then runs on for them, and the last one
    // to leave reaches it through the broadcast.
    g_helperPid = 0;
}

long SslHelperProcess()
{
    return g_helperPid;
}
