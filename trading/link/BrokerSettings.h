#pragma once
// The broker's settings file Pelwo.ini: which broker this is, password
// and account lengths, the reply time-out, the optional functions the
// function tree offers, branch and market lists, and which passwords the
// bank transfers ask for.

#include <string>

#include "platform/base/Route.h"

struct BrokerSettings {
    // [QSOEM]
    int QSUID = 0, GTUID = 0, SINGLERECINCA = 0, pwdType = 1, PwdMaxLength = 8, MaxLSCXTime = 2, AuthType = 1,
        AuthMaxLength = 8, ZJpwdType = 1, ZJPwdMaxLength = 8, ClientTimeout = 25, zhlen = 20, WLTP = 0, QOR = 1,
        KFSJJYYSG = 1, KFSJJYYSH = 1, KFSJJYYRG = 0, CANSELTYPE = 0, INITENTRUSTTYPE = 0;
    int KFSJJKH = 0, KFSJJNEWKH = 0, KFSJJZC = 0, KFSJJXGZL = 0, KFSJJFHXX = 0, ENFORCEUPDATE = 0;
    // [SC]
    int scCount = 0;
    int sc[10] = {};
    // [TOTAL]: broker-defined functions.
    static constexpr int kMaxFunctions = 50;
    int wtgnCount = 0;
    int wtgnId[kMaxFunctions] = {};
    char wtgnName[kMaxFunctions][30] = {};
    int wtgnValue[kMaxFunctions] = {};
    // [YYBBH], read only for QSUID 4.
    static constexpr int kMaxBranches = 200;
    int branchCount = 0;
    char branchNo[kMaxBranches][30] = {};
    char branchName[kMaxBranches][30] = {};
    // [DICT], [GZ], [REFRESHGF]
    int DICTFLAG = 0, SZGZDW = 0, SHGZDW = 0, GZLXXS = 0, REFRESHTIME = 1;
    // [Other] and [other]
    int QZJY = 0, LOF = 0, YZTLOF = 0, JJCDSHOWTODAY = 1, SHOWQZSTATUS = 1, ENABLEQZBTN = 0, YYYW = 0,
        HXSTYLE = 0, LESSPRESSURE = 0, SIGNAGREEMENT = 0, AUTOSIZEBMP = 0, SHOWWELCOMEBMP = 0, GETTIMELOG = 0,
        HIDEXGZJMM = 0, QZAPPLYCANCEL = 0, TODAYMAIDAN = 0, ENABLEQZPRICE = 0, QZGDONEBYONE = 0;
    std::string XGLXFSNETADDRESS, XGLXFSNETADDRESSSM, XGLXFSTIP, LIMITLCTIME;
    int AUTOCHANGEGNFACE = 0, Invest = 0, CLIENTINFO = 0, SPECTRADE = 0, HZHG = 0, HZSG = 0, fqzq = 0,
        yztfqzq = 0, CallCenter = 0, lsDay = 7, CallCenterMoney = 10;
    // [MOCK]
    int MOCK = 0;
    // [ZJMM] fund password and [YHMM] bank password asked for transfers.
    int zjmmBankToSecurities = 1, zjmmSecuritiesToBank = 1, zjmmBankBalance = 1;
    int yhmmBankToSecurities = 0, yhmmSecuritiesToBank = 1, yhmmBankBalance = 1;
};
extern BrokerSettings g_brokerSettings;

// Reads the [QSOEM] keys from QSUID to INITENTRUSTTYPE; returns
// INITENTRUSTTYPE.
int ReadBrokerKeys(const char* brokerFile);
// Every key, then the plug-in and mock-mode steps. newmodemIni is the
// program's V0002\newmodem.ini (null: beside the broker file).
void ApplyBrokerSettings(const char* brokerFile, const char* newmodemIni = nullptr);

// The shell's loader of the portfolio plug-in, tried at each read of the
// settings. Without one the plug-in counts as missing.
class PortfolioPlugin : public plat::Routed<PortfolioPlugin> {
public:
    // Nonzero when all its entry points were found.
    virtual int Bind() = 0;

protected:
    ~PortfolioPlugin() = default;
};
