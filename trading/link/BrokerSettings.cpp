/*
 * Reads the broker's INI file into g_brokerSettings and copies some values on to the session and
 * the link. Whole-number keys are driven by one table that is read in two parts: ReadBrokerKeys
 * takes the first part alone, and ApplyBrokerSettings calls it and then reads the rest. Between
 * the two come the lists that depend on the first part. The last step binds the portfolio plug-in
 * and may overrule a value just read.
 */
#include "trading/link/BrokerSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// The key table below stores the addresses of this object's members, so the settings are written
// in place and the object must stay a global.
BrokerSettings g_brokerSettings;

namespace {

int Int(const char* section, const char* key, int def, const char* file)
{
    return int(GetPrivateProfileIntA(section, key, def, file));
}

// maxChars leaves out the terminator, so the buffer gets one byte more: 31 characters are read
// through 32 bytes. The string is then shortened to its first terminator, otherwise it would carry
// the unused zeros in its length.
std::string Text(const char* section, const char* key, const char* def, int maxChars, const char* file)
{
    std::string buf(size_t(maxChars) + 1, '\0');
    ReadIniString(section, key, def, buf.data(), maxChars + 1, file);
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// Every whole-number key of the broker file; the [QSOEM] keys from QSUID
// to INITENTRUSTTYPE come first.
constexpr IniIntKey kIntKeys[] = {
    {"QSOEM", "QSUID", 0, &g_brokerSettings.QSUID},
    {"QSOEM", "GTUID", 0, &g_brokerSettings.GTUID},
    {"QSOEM", "SINGLERECINCA", 0, &g_brokerSettings.SINGLERECINCA},
    {"QSOEM", "pwdType", 1, &g_brokerSettings.pwdType},
    {"QSOEM", "PwdMaxLength", 8, &g_brokerSettings.PwdMaxLength, true},
    {"QSOEM", "MaxLSCXTime", 2, &g_brokerSettings.MaxLSCXTime},
    {"QSOEM", "AuthType", 1, &g_brokerSettings.AuthType},
    {"QSOEM", "AuthMaxLength", 8, &g_brokerSettings.AuthMaxLength, true},
    {"QSOEM", "ZJpwdType", 1, &g_brokerSettings.ZJpwdType},
    {"QSOEM", "ZJPwdMaxLength", 8, &g_brokerSettings.ZJPwdMaxLength, true},
    {"QSOEM", "ClientTimeout", 25, &g_brokerSettings.ClientTimeout, true},
    {"QSOEM", "zhlen", 20, &g_brokerSettings.zhlen, true},
    {"QSOEM", "WLTP", 0, &g_brokerSettings.WLTP},
    {"QSOEM", "QOR", 1, &g_brokerSettings.QOR},
    {"QSOEM", "KFSJJYYSG", 1, &g_brokerSettings.KFSJJYYSG},
    {"QSOEM", "KFSJJYYSH", 1, &g_brokerSettings.KFSJJYYSH},
    {"QSOEM", "KFSJJYYRG", 0, &g_brokerSettings.KFSJJYYRG},
    {"QSOEM", "CANSELTYPE", 0, &g_brokerSettings.CANSELTYPE},
    {"QSOEM", "INITENTRUSTTYPE", 0, &g_brokerSettings.INITENTRUSTTYPE},
    {"QSOEM", "KFSJJKH", 0, &g_brokerSettings.KFSJJKH},
    {"QSOEM", "KFSJJNEWKH", 0, &g_brokerSettings.KFSJJNEWKH},
    {"QSOEM", "KFSJJZC", 0, &g_brokerSettings.KFSJJZC},
    {"QSOEM", "KFSJJXGZL", 0, &g_brokerSettings.KFSJJXGZL},
    {"QSOEM", "KFSJJFHXX", 0, &g_brokerSettings.KFSJJFHXX},
    {"QSOEM", "ENFORCEUPDATE", 0, &g_brokerSettings.ENFORCEUPDATE},
    {"DICT", "DICTFLAG", 0, &g_brokerSettings.DICTFLAG},
    {"GZ", "SZGZDW", 0, &g_brokerSettings.SZGZDW},
    {"GZ", "SHGZDW", 0, &g_brokerSettings.SHGZDW},
    {"GZ", "GZLXXS", 0, &g_brokerSettings.GZLXXS},
    {"REFRESHGF", "REFRESHTIME", 1, &g_brokerSettings.REFRESHTIME},
    {"Other", "QZJY", 0, &g_brokerSettings.QZJY},
    {"Other", "LOF", 0, &g_brokerSettings.LOF},
    {"Other", "YZTLOF", 0, &g_brokerSettings.YZTLOF},
    {"Other", "JJCDSHOWTODAY", 1, &g_brokerSettings.JJCDSHOWTODAY},
    {"Other", "SHOWQZSTATUS", 1, &g_brokerSettings.SHOWQZSTATUS},
    {"Other", "ENABLEQZBTN", 0, &g_brokerSettings.ENABLEQZBTN},
    {"Other", "YYYW", 0, &g_brokerSettings.YYYW},
    {"Other", "HXSTYLE", 0, &g_brokerSettings.HXSTYLE},
    {"Other", "LESSPRESSURE", 0, &g_brokerSettings.LESSPRESSURE},
    {"Other", "SIGNAGREEMENT", 0, &g_brokerSettings.SIGNAGREEMENT},
    {"Other", "AUTOSIZEBMP", 0, &g_brokerSettings.AUTOSIZEBMP},
    {"Other", "SHOWWELCOMEBMP", 0, &g_brokerSettings.SHOWWELCOMEBMP},
    {"Other", "GETTIMELOG", 0, &g_brokerSettings.GETTIMELOG},
    {"Other", "HIDEXGZJMM", 0, &g_brokerSettings.HIDEXGZJMM},
    {"Other", "QZAPPLYCANCEL", 0, &g_brokerSettings.QZAPPLYCANCEL},
    {"Other", "TODAYMAIDAN", 0, &g_brokerSettings.TODAYMAIDAN},
    {"Other", "ENABLEQZPRICE", 0, &g_brokerSettings.ENABLEQZPRICE},
    {"Other", "QZGDONEBYONE", 0, &g_brokerSettings.QZGDONEBYONE},
    {"Other", "AUTOCHANGEGNFACE", 0, &g_brokerSettings.AUTOCHANGEGNFACE},
    {"Other", "Invest", 0, &g_brokerSettings.Invest},
    {"Other", "CLIENTINFO", 0, &g_brokerSettings.CLIENTINFO},
    {"Other", "SPECTRADE", 0, &g_brokerSettings.SPECTRADE},
    {"other", "HZHG", 0, &g_brokerSettings.HZHG},
    {"other", "HZSG", 0, &g_brokerSettings.HZSG},
    {"other", "fqzq", 0, &g_brokerSettings.fqzq},
    {"other", "yztfqzq", 0, &g_brokerSettings.yztfqzq},
    {"Other", "CallCenter", 0, &g_brokerSettings.CallCenter},
    {"Other", "lsDay", 7, &g_brokerSettings.lsDay},
    {"Other", "CallCenterMoney", 10, &g_brokerSettings.CallCenterMoney},
    {"MOCK", "MOCK", 0, &g_brokerSettings.MOCK},
    {"ZJMM", "YHZZQ", 1, &g_brokerSettings.zjmmBankToSecurities},
    {"ZJMM", "ZQZYH", 1, &g_brokerSettings.zjmmSecuritiesToBank},
    {"ZJMM", "YHYE", 1, &g_brokerSettings.zjmmBankBalance},
    {"YHMM", "YHZZQ", 0, &g_brokerSettings.yhmmBankToSecurities},
    {"YHMM", "ZQZYH", 1, &g_brokerSettings.yhmmSecuritiesToBank},
    {"YHMM", "YHYE", 1, &g_brokerSettings.yhmmBankBalance},
};
// Splits the table: rows 0 to 18 are the first part, and the second starts at row 19, KFSJJKH.
constexpr size_t kQsoemKeyCount = 19;
// Stops the build when a row is added to or removed from the first part without the count being
// changed, which would move keys from one read to the other.
static_assert(kIntKeys[kQsoemKeyCount - 1].value == &g_brokerSettings.INITENTRUSTTYPE);

// Keeps the last separator, so a file name can be appended directly: "C:\app\broker.ini" gives
// "C:\app\". A null path or a bare file name gives an empty folder, and the name built from it is
// then relative.
std::string FolderOf(const char* path)
{
    const std::string p = path ? path : "";
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

} // namespace

// Reads just the first part of the table, then hands the broker's id to the session and the reply
// timeout to the link. The copies do not follow later changes to g_brokerSettings; they are
// renewed by calling this again.
int ReadBrokerKeys(const char* f)
{
    BrokerSettings& s = g_brokerSettings;
    ReadIniInts(kIntKeys, kQsoemKeyCount, f);
    g_wtSession.brokerId = s.QSUID;
    g_linkState.replyTimeout = s.ClientTimeout;
    return s.INITENTRUSTTYPE;
}

void ApplyBrokerSettings(const char* f, const char* newmodemIni)
{
    BrokerSettings& s = g_brokerSettings;
    // Has to come first, since CANSELTYPE and QSUID, tested further down, are filled by this call.
    const int entrustType = ReadBrokerKeys(f);
    // Without a path from the caller, newmodem.ini is looked for in the V0002 folder next to the
    // broker file.
    const std::string modem = newmodemIni ? std::string(newmodemIni) : FolderOf(f) + "V0002\\newmodem.ini";
    // The entrust type is applied unless CANSELTYPE and HAVESELED are both non-zero. In that case
    // the session keeps the marker setting it already has. With CANSELTYPE 0 the second file is
    // not even read.
    if (s.CANSELTYPE == 0 || Int("OTHER", "HAVESELED", 0, modem.c_str()) == 0)
        g_wtSession.stripAccountMarker = entrustType;

    s.scCount = ReadIniIntList(s.sc, "SC_", "SC", 10, "SCNUM", f);

    // More entries than the arrays hold are left out.
    int count = Int("TOTAL", "WTGN", 0, f);
    // A negative count would be useless as a loop bound and one above kMaxFunctions would write
    // past the arrays, so -3 becomes 0 and anything too large becomes kMaxFunctions.
    count = count < 0 ? 0 : count > BrokerSettings::kMaxFunctions ? BrokerSettings::kMaxFunctions : count;
    s.wtgnCount = count;
    for (int i = 0; i < count; ++i) {
        char key[24];
        // Keys count from 1 with at least two digits while the arrays count from 0: WTGN_01 fills
        // index 0 and WTGN_10 fills index 9.
        std::snprintf(key, sizeof(key), "WTGN_%02d", i + 1);
        char line[99] = {};
        GetPrivateProfileStringA("TOTAL", key, "", line, sizeof(line), f);
        char field[99];
        // Fields 1, 2 and 3 of the line go to the id, the name and the value. A key that is
        // missing leaves the line empty, but its index is still used up, so later entries keep
        // their places.
        GetCommaField(line, field, 1, sizeof(field));
        s.wtgnId[i] = std::atoi(field);
        GetCommaField(line, field, 2, sizeof(field));
        // strncpy writes no terminator when the name fills all 29 bytes, so the zeros put here
        // supply it. They also remove a longer name left by an earlier read.
        std::memset(s.wtgnName[i], 0, sizeof(s.wtgnName[i]));
        std::strncpy(s.wtgnName[i], ConvertToBig5Text(field), 29);
        GetCommaField(line, field, 3, sizeof(field));
        s.wtgnValue[i] = std::atoi(field);
    }

    // Reset at each call, so branches from an earlier read do not remain when the broker's id is
    // no longer 4. The count comes from the list of numbers; the result of reading the names is
    // not used.
    s.branchCount = 0;
    if (s.QSUID == 4) {
        s.branchCount = ReadIniStringList(s.branchNo, "YYBBH_", "YYBBH", BrokerSettings::kMaxBranches, "YYBNO", f);
        ReadIniStringList(s.branchName, "YYBNAME_", "YYBBH", BrokerSettings::kMaxBranches, "YYBNO", f);
    }

    // Reads the second part, from the row after INITENTRUSTTYPE to the table's end. MOCK and
    // Invest get their values here, so the lines below that use or change them must stay after it.
    ReadIniInts(kIntKeys + kQsoemKeyCount, std::size(kIntKeys) - kQsoemKeyCount, f);
    s.XGLXFSNETADDRESS = Text("Other", "XGLXFSNETADDRESS", QOR_BROKER_WEB_ADDRESS, 255, f);
    s.XGLXFSNETADDRESSSM = Text("Other", "XGLXFSNETADDRESSSM", "修改联系方式网页连接地址", 255, f);
    s.XGLXFSTIP = Text("Other", "XGLXFSTIP", "修改联系方式功能，请点击下面的连接进入我们的网站操作.", 255, f);
    s.LIMITLCTIME = Text("Other", "LIMITLCTIME", "", 31, f);
    g_wtSession.mockTrading = s.MOCK;

    // The plug-in is tried whatever Invest says; without it the function
    // tree must not offer it.
    PortfolioPlugin* plugin = PortfolioPlugin::Get();
    // Comes after the table read, which would otherwise put the file's value back. With Invest=1
    // in the file and Bind returning 0, the setting ends as 0; when Bind succeeds, the file's
    // value stands, 0 included. No provided plug-in counts the same as a failed bind, so the hosts
    // must be provided before the settings are read.
    if (!plugin || !plugin->Bind())
        s.Invest = 0;
}
