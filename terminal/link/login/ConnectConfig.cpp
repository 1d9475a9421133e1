/*
 * Turns the installation's INI-style files into one ConnectConfig and writes a few login choices
 * back. ReadConnectConfig resets the struct, opens a Reader on each of three files and passes them
 * to loaders that each fill their own group of members. Inside a loader the order of reads can
 * matter, since one value may bound a later one or supply its default. Counts and a few numbers
 * are bounded while reading; most switches are kept as the file gives them. The two write
 * functions go straight to the files and do not touch a ConnectConfig that was read before.
 */
#include "terminal/link/login/ConnectConfig.h"

#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"

#include <cstdio>
#include <cstdlib>

const char kNoMainHostText[] =
    "不能找到主站设置文件,可能原因:\r\n1.快捷方式的起始位置不正确.\r\n2:操作系统被某些恶意程序损坏.\r\n3:程序文件被破坏";

namespace {

constexpr const char kMakerWeb[] = "http://www.qorvestral.com";
constexpr const char kMakerForum[] = "http://bbs.qorvestral.com";

// One file read once for all its keys: the loaders below read hundreds.
class Reader {
public:
    explicit Reader(const std::string& file) : m_file(file) {}

    int Int(const char* section, const char* key, int def) const
    {
        return static_cast<int>(m_file.GetInt(section, key, def));
    }
    // A value of at most size-1 characters, as a fixed buffer of size holds it.
    std::string Text(const char* section, const char* key, int size, const char* def = "") const
    {
        std::string buf(static_cast<size_t>(size), '\0');
        DWORD n = m_file.GetString(section, key, def, buf.data(), static_cast<DWORD>(size));
        // Cuts the buffer to the answered length. An answer of size or more is held to size - 1,
        // so a size of 49 gives at most 48 characters.
        buf.resize(n < static_cast<DWORD>(size) ? n : static_cast<DWORD>(size - 1));
        return buf;
    }
    // As GetProfileStringCvt reads it: converted to the display script.
    std::string Converted(const char* section, const char* key, int size, const char* def = "") const
    {
        std::string buf(static_cast<size_t>(size), '\0');
        // The answered length is not used here: the conversion rewrites the buffer in place and
        // may change the length, so the text is measured again up to its NUL afterwards.
        m_file.GetString(section, key, def, buf.data(), static_cast<DWORD>(size));
        if (buf[0] != '\0')
            ConvertTextInPlace(buf.data());
        buf.resize(std::char_traits<char>::length(buf.c_str()));
        return buf;
    }
    // Tells a missing key from an empty one. The default is a one-character marker that no
    // ordinary value equals; the key counts as absent just when that marker comes back. Four bytes
    // are enough, because a longer value may be cut and still differs from the marker.
    bool Has(const char* section, const char* key) const
    {
        char buf[4];
        return m_file.GetString(section, key, "\x01", buf, sizeof buf) != 1 || buf[0] != '\x01';
    }

private:
    ProfileSnapshot m_file;
};

// fmt must take exactly one int: Key("Market%02d", 3) gives "Market03". The result is cut at 63
// characters, far above the key names used here.
std::string Key(const char* fmt, int a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// For keys numbered by area and field: Key("URLDataType_%02d_%02d", 2, 11) gives
// "URLDataType_02_11".
std::string Key(const char* fmt, int a, int b)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The relay list comes from connect.cfg, the user's choice among them from the user's file. The
// first relay uses keys without a number (IP, Desc, Port), the second IP2 and so on. Reading stops
// at the first empty address, so a gap in the numbering hides the relays behind it.
void ReadRelays(ConnectConfig& cfg, const Reader& r, const Reader& user)
{
    cfg.hasRelay = r.Int("VEDIREDU", "HasVedIredu", 0);
    cfg.relays.clear();
    for (int i = 1; i <= kMaxRelays; ++i) {
        std::string ipKey = i == 1 ? "IP" : Key("IP%d", i);
        std::string descKey = i == 1 ? "Desc" : Key("Desc%d", i);
        std::string portKey = i == 1 ? "Port" : Key("Port%d", i);
        RelayHost h;
        h.ip = r.Text("VEDIREDU", ipKey.c_str(), 49);
        if (h.ip.empty())
            break;
        h.desc = r.Text("VEDIREDU", descKey.c_str(), 49);
        h.port = r.Int("VEDIREDU", portKey.c_str(), 443);
        cfg.relays.push_back(std::move(h));
    }
    cfg.relayPrimary = user.Int("VEDIREDU", "Primary", 0);
    // Checked after the list is built, since the choice is an index into it and the two files can
    // disagree. With no relays the size is 0, so even 0 fails the test and is simply set to 0
    // again.
    if (cfg.relayPrimary < 0 || cfg.relayPrimary >= static_cast<int>(cfg.relays.size()))
        cfg.relayPrimary = 0;
    cfg.relayUse = cfg.hasRelay ? user.Int("VEDIREDU", "buse", 0) : 0;
}

void ReadExtMarkets(ConnectConfig& cfg, const Reader& ds)
{
    int count = ds.Int("Market", "MarketNum", 0);
    if (count < 1)
        count = 0;
    // A count of 64 or more becomes 64; zero and negative counts give an empty list. Within the
    // count an entry is kept even when its keys are missing, then with market 1 and an empty name.
    if (count > kMaxLayoutMarkets - 1)
        count = kMaxLayoutMarkets;
    cfg.extMarkets.clear();
    for (int n = 1; n <= count; ++n) {
        ExtMarketEntry e;
        e.market = ds.Int("Market", Key("Market%02d", n).c_str(), 1);
        e.name = ds.Text("Market", Key("MarketName%02d", n).c_str(), 31);
        cfg.extMarkets.push_back(std::move(e));
    }
}

// Serves both connect.cfg and dsmarket.dat, which use the same GUISet keys. Groups are numbered
// from 01 and end at the first missing name key; a name that is present but empty still makes a
// group.
std::vector<GuiMarketGroup> ReadGuiGroups(const Reader& r)
{
    std::vector<GuiMarketGroup> groups;
    for (int n = 1; n <= kMaxGuiGroups; ++n) {
        std::string key = Key("GUIMarket%02d", n);
        if (!r.Has("GUISet", key.c_str()))
            break;
        GuiMarketGroup g;
        g.name = r.Text("GUISet", key.c_str(), 31);
        std::string set = r.Text("GUISet", Key("GUIMarketSet%02d", n).c_str(), 31);
        const char* p = set.c_str();
        while (*p && static_cast<int>(g.markets.size()) < kMaxGuiGroupMarkets) {
            char* end = nullptr;
            long v = std::strtol(p, &end, 10);
            // No number starts here, so one character is skipped and the parse tried again;
            // without the step the loop would not end. Any separator works this way: "0,1;27"
            // gives 0, 1 and 27. A minus sign directly before digits is taken as part of the
            // number.
            if (end == p) {
                ++p;
                continue;
            }
            g.markets.push_back(static_cast<int>(v));
            p = end;
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

void ReadOther(ConnectConfig& c, const Reader& r, bool shareMode)
{
    const char* s = "Other";
    c.emailStr = r.Text(s, "EmailStr", 48);
    c.emailUrl = r.Text(s, "EmailURL", 250);
    c.helpWebStr = r.Text(s, "HelpWebStr", 48);
    c.helpWebUrl = r.Text(s, "HelpWebURL", 250);
    c.corp = r.Converted(s, "Corp", 48, "访问网站");
    c.corpWeb = r.Text(s, "CorpWeb", 250, kMakerWeb);
    c.forumUrl = r.Text(s, "ForumURL", 250);
    // Filled in afterwards instead of through the default argument, so a key that is present but
    // blank gets the forum address as well.
    if (c.forumUrl.empty())
        c.forumUrl = kMakerForum;
    c.webInfoUrl = r.Converted(s, "WebInfoURL", 250);
    c.addZxStr = r.Converted(s, "AddZxStr", 48);
    c.addZxUrl = r.Converted(s, "AddZxURL", 250);
    c.autoUpZip = r.Text(s, "AutoUpZip", 254, "qorw3_tcpip");
    c.preName = r.Text(s, "PreName", 60, "QorVestral");
    // Uses preName as the start of its default, so preName has to be read first.
    c.titleName = r.Text(s, "TitleName", 78, (c.preName + "证券分析交易系统").c_str());
    c.helpUrl = r.Text(s, "HelpURL", 250);
    c.riskPost = r.Int(s, "RiskPost", 1);
    c.autoConnectIn = r.Int(s, "AutoConnectIn", 0);
    c.autoLogo = r.Int(s, "AutoLogo", 0);
    c.sysMark = r.Converted(s, "SysMark", 20, "Solvanta");
    c.showVersion = r.Int(s, "ShowVersoin", 1);
    c.logoAdvert = r.Text(s, "LogoAdvert", 198);
    c.restRightBtn = r.Int(s, "RestRightBtn", 0);
    c.everyFirstHost = r.Int(s, "EveryFirstHost", 0);
    c.hasUserHost = r.Int(s, "HasUserHost", 1);
    c.hasWebInfo = r.Int(s, "HasWebInfo", 1);
    c.nlbOnLogo = r.Int(s, "NLBOnLogo", 0);
    c.hintSwitch = r.Int(s, "HintSwitch", 1);
    c.hasExDay = r.Int(s, "HasExDay", 0);
    c.randSwitch = r.Int(s, "RandSwitch", 0);
    c.forbidOtherHost = r.Int(s, "ForbidOtherHost", 0);
    c.canUsedConnectEver = r.Int(s, "CanUsedConnectEver", 0);
    c.diffVolMode = r.Int(s, "DiffVolMode", 0);
    c.reConnectNum = r.Int(s, "ReConnectNum", 0);
    if (c.reConnectNum < 0)
        c.reConnectNum = 0;
    c.logoTimeOut = r.Int(s, "LogoTimeOut", kDefaultLogoTimeOut);
    if (c.logoTimeOut < 1)
        c.logoTimeOut = kDefaultLogoTimeOut;
    c.useLocalData = r.Int(s, "UseLocalData", 0);
    // The path is read just for local data; otherwise docPath keeps the value the struct was reset
    // to. A closing backslash is added when missing, so "data" becomes "data\" and file names can
    // be appended directly.
    if (c.useLocalData) {
        c.docPath = r.Text(s, "docpath", 256, "vipdoc\\");
        if (c.docPath.empty() || c.docPath.back() != '\\')
            c.docPath += '\\';
    }
    c.alwaysMovingInfo = r.Int(s, "AlwaysMovingInfo", 0);
    c.torvelVersion = r.Int(s, "TorvelVersion", 0);
    c.littleFluxVersion = r.Int(s, "LittleFluxVersion", 0);
    c.maxFluxCount = r.Int(s, "MaxFluxCount", 19200000);
    c.aboutUrl = r.Text(s, "AboutURL", 250);
    c.noAutoup = r.Int(s, "NoAutoup", 0);
    c.whichAutoUpInfo = r.Int(s, "WhichAutoUpInfo", 2);
    c.debugMode = r.Int(s, "DebugMode", 0);
    c.versionTitle = r.Text(s, "Version_Title", 38);
    if (c.versionTitle.empty())
        c.versionTitle = "QorW";
    c.otherFileName = r.Text(s, "OtherFileName", 38);
    c.shortRefreshHq = r.Int(s, "ShortRefreshHQ", 0);
    c.gpGrade = r.Int(s, "GPGrade", 0);
    c.solv = r.Int(s, "Solv", 0);
    c.hasVexlo = r.Int(s, "HasVexlo", 0);
    c.autoConnectVexlo = r.Int(s, "AutoConnectVexlo", 0);
    c.vexloAsBroker = r.Int(s, "VexloAsBroker", 0);
    c.showProtect = r.Int(s, "ShowProtect", 1);
    c.videoFlag = r.Int("Video", "VideoFlag", 0);
    c.videoCx = r.Int("Video", "WndCx", 400);
    c.videoCy = r.Int("Video", "WndCy", 258);
    c.videoUrl = r.Text("Video", "VideoURL", 259);

    // Comes last because it needs useLocalData and littleFluxVersion from above. When the offer is
    // off, noAutoup is forced to 1 whatever the file says, and with noAutoup set the login ignores
    // the content of the pass-info reply.
    c.dayDataOffer = !(shareMode || c.useLocalData || c.littleFluxVersion);
    if (!c.dayDataOffer)
        c.noAutoup = 1;
}

void ReadLoginKinds(ConnectConfig& c, const Reader& r)
{
    const char* s = "UserHost";
    // Reads one login kind: its switch, with a default per kind, and its caption, converted and at
    // most 17 bytes long. Guest and registered logins are on by default, the other two off.
    auto kind = [&](const char* key, const char* textKey, int def, const char* text) {
        LoginKindEntry e;
        e.enabled = r.Int(s, key, def);
        e.text = r.Converted(s, textKey, 18, text);
        return e;
    };
    c.guestLogin = kind("GuestLogin", "GuestLogin_Str", 1, "浏览用户");
    c.registerLogin = kind("RegisterLogin", "RegisterLogin_Str", 1, "注册用户");
    c.jyLogin = kind("JyLogin", "JyLogin_Str", 0, "交易用户");
    c.specIpLogin = kind("SpecIPLogin", "SpecIPLogin_Str", 0, "总部用户");
    c.dialogRegister = r.Int(s, "DialogRegister", 0);
    c.canDelMySelf = r.Int(s, "CanDelMySelf", 0);
    c.miscJyStyle = r.Int(s, "MiscJyStyle", 0);
    c.hasAutoRelation = r.Int(s, "HasAutoRelation", 0);
    c.hasWebRelation = r.Int(s, "HasWebRelation", 0);
    c.enableUserName = r.Int(s, "EnableUserName", 1);
    c.onlyWebUser = r.Int(s, "OnlyWebUser", 1);
    c.webRegisterUrl = r.Converted(s, "Web_RegisterURL", 198);
    c.webUserInfoUrl = r.Converted(s, "Web_UserInfoURL", 198);
    c.qsid = r.Text(s, "QSID", 10, "qor");
}

void ReadInfoAreas(ConnectConfig& c, const Reader& r)
{
    const char* s = "Integrity";
    int count = r.Int(s, "ChatAreaNum", 1);
    // A count out of range drops all areas instead of being cut: 21 gives none, not 20. A missing
    // count means one area.
    if (count < 0 || count > kMaxInfoAreas)
        count = 0;
    c.infoAreas.clear();
    c.infoPaneFlag = false;
    c.infoSecondFlag = false;
    for (int n = 1; n <= count; ++n) {
        InfoArea a;
        a.title = r.Converted(s, Key("ChatAreaStr%02d", n).c_str(), 48);
        a.type = r.Int(s, Key("AreaType%02d", n).c_str(), 0);
        // Types 2 and 3 are left out of the list, so a position in infoAreas need not match the
        // number in the file. With types 0, 2, 1 the third area ends up at index 1.
        if (a.type == 2 || a.type == 3)
            continue;
        if (a.type == 8)
            c.infoPaneFlag = true;
        if (a.type == 9)
            c.infoSecondFlag = true;
        a.switchRefresh = r.Int(s, Key("SwitchRefresh%02d", n).c_str(), 0);
        // Other types keep an empty url, even if the file has a ChatURL key for them. The field
        // list below is read for type 1 alone.
        if (a.type == 0 || a.type == 1 || a.type == 8)
            a.url = r.Converted(s, Key("ChatURL%02d", n).c_str(), 198);
        if (a.type == 1) {
            int fields = r.Int(s, Key("URLDataNum%02d", n).c_str(), 0);
            // The fields live in a small fixed table per area.
            if (fields < 0)
                fields = 0;
            if (fields > 20)
                fields = 20;
            for (int j = 1; j <= fields; ++j) {
                InfoAreaField f;
                // Kept in one byte, so just the low eight bits of the file's number survive: 257
                // is stored as 1.
                f.type = static_cast<uint8_t>(r.Int(s, Key("URLDataType_%02d_%02d", n, j).c_str(), 0));
                f.field = r.Converted(s, Key("URLDataField_%02d_%02d", n, j).c_str(), 60);
                a.fields.push_back(std::move(f));
            }
        }
        c.infoAreas.push_back(std::move(a));
    }
}

void ReadQuickButtons(ConnectConfig& c, const Reader& r)
{
    const char* s = "VitalBtn";
    int count = r.Int(s, "BtnNum", 0);
    // As with the info areas, a count above the limit gives no buttons at all.
    if (count < 0 || count > kMaxQuickButtons)
        count = 0;
    c.quickButtons.clear();
    for (int j = 1; j <= count; ++j) {
        QuickButton b;
        b.text = r.Converted(s, Key("BtnStr%02d", j).c_str(), 48);
        b.type = r.Int(s, Key("BtnType%02d", j).c_str(), 0);
        b.command = QuickButtonCommand(b.type);
        b.execFile = r.Converted(s, Key("BtnExecFile%02d", j).c_str(), 178);
        c.quickButtons.push_back(std::move(b));
    }
}

} // namespace

// Types 1 to 9 index the table from zero, so type 3 gives 622. Any other type gives 0, which tells
// the caller to start the button's file. A new type needs both a table entry and a wider range
// test.
int QuickButtonCommand(int type)
{
    static const int kCommands[] = {605, 33029, 622, 372, 33173, 33252, 646, 33639, 33302};
    if (type >= 1 && type <= 9)
        return kCommands[type - 1];
    return 0;
}

void ReadConnectConfig(ConnectConfig& c, const std::string& programDir, const std::string& userDir, bool shareMode)
{
    // The reset matters when the same struct is read a second time: some members, such as docPath,
    // are assigned under a condition and would otherwise keep their earlier value.
    c = ConnectConfig{};
    Reader r(programDir + "connect.cfg");
    Reader user(userDir + "usercomm.ini");
    Reader ds(programDir + "dsmarket.dat");

    c.userName = r.Text("USER", "UserName", 49, "GUEST");
    c.savePass = r.Int("USER", "SavePass", 0);
    c.userHostIp = r.Text("USERHOST", "IPAddress", 48);
    c.userHostPort = r.Int("USERHOST", "Port", 7715);
    c.userHostBakIp = r.Text("USERHOST", "BakIPAddress", 48);
    c.userHostBakPort = r.Int("USERHOST", "BakPort", 7715);
    c.externWt = r.Int("WTHOST", "EXTERNWT", 0);
    c.trumbelDllWt = r.Int("WTHOST", "TrumbelDLLWt", 0);
    c.hasInfo = r.Int("INFOHOST", "Info", 0);

    ReadRelays(c, r, user);
    ReadExtMarkets(c, ds);
    c.guiGroups = ReadGuiGroups(r);
    c.extGroups = ReadGuiGroups(ds);

    c.webPages.clear();
    for (int i = 0; i < kMaxWebPages; ++i) {
        std::string urlKey = Key("WebPageURL%d", i);
        std::string nameKey = Key("WebPageName%d", i);
        // Pages are numbered from 0 and need both keys; the first number lacking either one ends
        // the list. Empty values pass, because the test is for presence.
        if (!r.Has("EXTERN", urlKey.c_str()) || !r.Has("EXTERN", nameKey.c_str()))
            break;
        c.webPages.push_back({r.Text("EXTERN", urlKey.c_str(), 260), r.Text("EXTERN", nameKey.c_str(), 64)});
    }
    c.f11WebPage = {r.Text("EXTERN", "F11WebPageURL", 260), r.Text("EXTERN", "F11WebPageName", 64)};
    c.alongPathFile = r.Text("EXTERN", "AlongPathFile", 78);

    ReadOther(c, r, shareMode);
    ReadLoginKinds(c, r);
    ReadInfoAreas(c, r);
    ReadQuickButtons(c, r);
}

void WritePrimaryHosts(int quotePrimary, int extPrimary, const std::string& programDir)
{
    std::string file = programDir + "connect.cfg";
    WritePrivateProfileStringA("HQHOST", "PrimaryHost", std::to_string(quotePrimary).c_str(), file.c_str());
    WritePrivateProfileStringA("DSHOST", "PrimaryHost", std::to_string(extPrimary).c_str(), file.c_str());
}

// The choices are spread over three files: host positions, user name and the save-password switch
// go to connect.cfg in the program folder, the simple mode to user.ini and the NLB switch to
// syscomm.ini in the user folder. UserName and SavePass use the keys ReadConnectConfig reads, so
// the next dialog starts with them.
void WriteLoginChoices(const LoginChoices& ch, const std::string& programDir, const std::string& userDir)
{
    std::string file = programDir + "connect.cfg";
    WritePrimaryHosts(ch.quotePrimary, ch.extPrimary, programDir);
    WritePrivateProfileStringA("OTHERHOST", "L2PrimaryHost", std::to_string(ch.level2Primary).c_str(), file.c_str());
    WritePrivateProfileStringA("USER", "UserName", ch.userName.c_str(), file.c_str());
    // Just the switch is stored; LoginChoices carries no password.
    WritePrivateProfileStringA("USER", "SavePass", ch.savePass ? "1" : "0", file.c_str());
    WritePrivateProfileStringA("Other", "SimpleMode", ch.simpleMode ? "1" : "0", (userDir + "user.ini").c_str());
    WritePrivateProfileStringA("Other", "NLB", ch.nlb ? "1" : "0", (userDir + "syscomm.ini").c_str());
}
