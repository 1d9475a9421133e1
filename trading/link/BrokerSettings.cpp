#include "trading/link/BrokerSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ini/Profile.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

#ifndef QOR_BROKER_WEB_ADDRESS
// The broker's own web address is a setting of each broker's build.
#define QOR_BROKER_WEB_ADDRESS ""
#endif

BrokerSettings g_brokerSettings;

namespace {


int Int(const char* section, const char* key, int def, const char* file)
{
    return int(GetPrivateProfileIntA(section, key, def, file));
}

int NonZero(int v, int def)
{
    return v == 0 ? def : v;
}

std::string Text(const char* section, const char* key, const char* def, int maxChars, const char* file)
{
    std::string buf(size_t(maxChars) + 1, '\0');
    ReadIniString(section, key, def, buf.data(), maxChars + 1, file);
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

std::string FolderOf(const char* path)
{
    const std::string p = path ? path : "";
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

} // namespace

int ReadBrokerKeys(const char* f)
{
    BrokerSettings& s = g_brokerSettings;
    s.QSUID = Int("QSOEM", "QSUID", 0, f);
    g_wtSession.brokerId = s.QSUID;
    s.GTUID = Int("QSOEM", "GTUID", 0, f);
    s.SINGLERECINCA = Int("QSOEM", "SINGLERECINCA", 0, f);
    s.pwdType = Int("QSOEM", "pwdType", 1, f);
    s.PwdMaxLength = NonZero(Int("QSOEM", "PwdMaxLength", 8, f), 8);
    s.MaxLSCXTime = Int("QSOEM", "MaxLSCXTime", 2, f);
    s.AuthType = Int("QSOEM", "AuthType", 1, f);
    s.AuthMaxLength = NonZero(Int("QSOEM", "AuthMaxLength", 8, f), 8);
    s.ZJpwdType = Int("QSOEM", "ZJpwdType", 1, f);
    s.ZJPwdMaxLength = NonZero(Int("QSOEM", "ZJPwdMaxLength", 8, f), 8);
    s.ClientTimeout = NonZero(Int("QSOEM", "ClientTimeout", 25, f), 25);
    g_linkState.replyTimeout = s.ClientTimeout;
    s.zhlen = NonZero(Int("QSOEM", "zhlen", 20, f), 20);
    s.WLTP = Int("QSOEM", "WLTP", 0, f);
    s.QOR = Int("QSOEM", "QOR", 1, f);
    s.KFSJJYYSG = Int("QSOEM", "KFSJJYYSG", 1, f);
    s.KFSJJYYSH = Int("QSOEM", "KFSJJYYSH", 1, f);
    s.KFSJJYYRG = Int("QSOEM", "KFSJJYYRG", 0, f);
    s.CANSELTYPE = Int("QSOEM", "CANSELTYPE", 0, f);
    s.INITENTRUSTTYPE = Int("QSOEM", "INITENTRUSTTYPE", 0, f);
    return s.INITENTRUSTTYPE;
}

void ApplyBrokerSettings(const char* f, const char* newmodemIni)
{
    BrokerSettings& s = g_brokerSettings;
    const int entrustType = ReadBrokerKeys(f);
    const std::string modem = newmodemIni ? std::string(newmodemIni) : FolderOf(f) + "V0002\\newmodem.ini";
    if (s.CANSELTYPE == 0 || Int("OTHER", "HAVESELED", 0, modem.c_str()) == 0)
        g_wtSession.stripAccountMarker = entrustType;

    s.KFSJJKH = Int("QSOEM", "KFSJJKH", 0, f);
    s.KFSJJNEWKH = Int("QSOEM", "KFSJJNEWKH", 0, f);
    s.KFSJJZC = Int("QSOEM", "KFSJJZC", 0, f);
    s.KFSJJXGZL = Int("QSOEM", "KFSJJXGZL", 0, f);
    s.KFSJJFHXX = Int("QSOEM", "KFSJJFHXX", 0, f);
    s.ENFORCEUPDATE = Int("QSOEM", "ENFORCEUPDATE", 0, f);

    s.scCount = ReadIniIntList(s.sc, "SC_", "SC", 10, "SCNUM", f);

    // More entries than the arrays hold are left out.
    int count = Int("TOTAL", "WTGN", 0, f);
    count = count < 0 ? 0 : count > BrokerSettings::kMaxFunctions ? BrokerSettings::kMaxFunctions : count;
    s.wtgnCount = count;
    for (int i = 0; i < count; ++i) {
        char key[24];
        std::snprintf(key, sizeof(key), "WTGN_%02d", i + 1);
        char line[99] = {};
        GetPrivateProfileStringA("TOTAL", key, "", line, sizeof(line), f);
        char field[99];
        GetCommaField(line, field, 1, sizeof(field));
        s.wtgnId[i] = std::atoi(field);
        GetCommaField(line, field, 2, sizeof(field));
        std::memset(s.wtgnName[i], 0, sizeof(s.wtgnName[i]));
        std::strncpy(s.wtgnName[i], ConvertToBig5Text(field), 29);
        GetCommaField(line, field, 3, sizeof(field));
        s.wtgnValue[i] = std::atoi(field);
    }

    s.branchCount = 0;
    if (s.QSUID == 4) {
        s.branchCount = ReadIniStringList(s.branchNo, "YYBBH_", "YYBBH", BrokerSettings::kMaxBranches, "YYBNO", f);
        ReadIniStringList(s.branchName, "YYBNAME_", "YYBBH", BrokerSettings::kMaxBranches, "YYBNO", f);
    }

    s.DICTFLAG = Int("DICT", "DICTFLAG", 0, f);
    s.SZGZDW = Int("GZ", "SZGZDW", 0, f);
    s.SHGZDW = Int("GZ", "SHGZDW", 0, f);
    s.GZLXXS = Int("GZ", "GZLXXS", 0, f);
    s.REFRESHTIME = Int("REFRESHGF", "REFRESHTIME", 1, f);

    struct Key {
        const char* key;
        int def;
        int* value;
    };
    const Key other[] = {
        {"QZJY", 0, &s.QZJY},
        {"LOF", 0, &s.LOF},
        {"YZTLOF", 0, &s.YZTLOF},
        {"JJCDSHOWTODAY", 1, &s.JJCDSHOWTODAY},
        {"SHOWQZSTATUS", 1, &s.SHOWQZSTATUS},
        {"ENABLEQZBTN", 0, &s.ENABLEQZBTN},
        {"YYYW", 0, &s.YYYW},
        {"HXSTYLE", 0, &s.HXSTYLE},
        {"LESSPRESSURE", 0, &s.LESSPRESSURE},
        {"SIGNAGREEMENT", 0, &s.SIGNAGREEMENT},
        {"AUTOSIZEBMP", 0, &s.AUTOSIZEBMP},
        {"SHOWWELCOMEBMP", 0, &s.SHOWWELCOMEBMP},
        {"GETTIMELOG", 0, &s.GETTIMELOG},
        {"HIDEXGZJMM", 0, &s.HIDEXGZJMM},
        {"QZAPPLYCANCEL", 0, &s.QZAPPLYCANCEL},
        {"TODAYMAIDAN", 0, &s.TODAYMAIDAN},
        {"ENABLEQZPRICE", 0, &s.ENABLEQZPRICE},
        {"QZGDONEBYONE", 0, &s.QZGDONEBYONE},
    };
    for (const Key& k : other)
        *k.value = Int("Other", k.key, k.def, f);
    s.XGLXFSNETADDRESS = Text("Other", "XGLXFSNETADDRESS", QOR_BROKER_WEB_ADDRESS, 255, f);
    s.XGLXFSNETADDRESSSM = Text("Other", "XGLXFSNETADDRESSSM", "修改联系方式网页连接地址", 255, f);
    s.XGLXFSTIP = Text("Other", "XGLXFSTIP", "修改联系方式功能，请点击下面的连接进入我们的网站操作.", 255, f);
    s.LIMITLCTIME = Text("Other", "LIMITLCTIME", "", 31, f);
    s.AUTOCHANGEGNFACE = Int("Other", "AUTOCHANGEGNFACE", 0, f);
    s.Invest = Int("Other", "Invest", 0, f);
    s.CLIENTINFO = Int("Other", "CLIENTINFO", 0, f);
    s.SPECTRADE = Int("Other", "SPECTRADE", 0, f);
    s.HZHG = Int("other", "HZHG", 0, f);
    s.HZSG = Int("other", "HZSG", 0, f);
    s.fqzq = Int("other", "fqzq", 0, f);
    s.yztfqzq = Int("other", "yztfqzq", 0, f);

    // The plug-in is tried whatever Invest says; without it the function
    // tree must not offer it.
    PortfolioPlugin* plugin = PortfolioPlugin::Get();
    if (!plugin || !plugin->Bind())
        s.Invest = 0;

    s.CallCenter = Int("Other", "CallCenter", 0, f);
    s.lsDay = Int("Other", "lsDay", 7, f);
    s.CallCenterMoney = Int("Other", "CallCenterMoney", 10, f);

    s.MOCK = Int("MOCK", "MOCK", 0, f);
    g_wtSession.mockTrading = s.MOCK;

    s.zjmmBankToSecurities = Int("ZJMM", "YHZZQ", 1, f);
    s.zjmmSecuritiesToBank = Int("ZJMM", "ZQZYH", 1, f);
    s.zjmmBankBalance = Int("ZJMM", "YHYE", 1, f);
    s.yhmmBankToSecurities = Int("YHMM", "YHZZQ", 0, f);
    s.yhmmSecuritiesToBank = Int("YHMM", "ZQZYH", 1, f);
    s.yhmmBankBalance = Int("YHMM", "YHYE", 1, f);
}
