/*
 * Checks how the broker's ini file becomes g_brokerSettings and which other globals it changes.
 * Each test writes Pelwo.ini into a temporary folder, runs ApplyBrokerSettings or the narrower
 * ReadBrokerKeys, and compares the fields. Some keys also reach g_linkState and g_wtSession, which
 * outlive a test, so the fixture sets a known start and puts the changed values back. A fake
 * plug-in decides whether the investment function can be enabled.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TempFolder.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

namespace {

// What the fake's Bind reports: 1 for a plug-in that was found, 0 for none.
int g_pluginFound = 0;
class FakePlugin final : public PortfolioPlugin {
public:
    int Bind() override { return g_pluginFound; }
};

class BrokerSettingsTest : public testing::Test {
protected:
    FakePlugin plugin;
    void SetUp() override
    {
        g_brokerSettings = BrokerSettings();
        // 7 is neither 0 nor 1, the values the tests expect to be written, so a marker left alone
        // can be told from one that was set.
        g_wtSession.stripAccountMarker = 7;
        PortfolioPlugin::Provide(&plugin);
        g_pluginFound = 1;
    }
    void TearDown() override
    {
        // The plug-in is a member of the fixture, so it must be withdrawn before the fixture is
        // destroyed.
        PortfolioPlugin::Provide(nullptr);
        // 25 is the default timeout; without this the 300 set by one test would carry over into
        // later ones.
        g_linkState.replyTimeout = 25;
        g_wtSession.mockTrading = 0;
        g_wtSession.brokerId = 0;
    }
    // The file name is the same at every call, so a test that calls this again replaces its
    // earlier settings.
    std::string File(const std::string& text)
    {
        m_dir.write("Pelwo.ini", text);
        return m_dir.winPath() + "Pelwo.ini";
    }
    qortest::TempFolder m_dir;
};

TEST_F(BrokerSettingsTest, MissingFileGivesDefaults)
{
    // Values that differ from the defaults are planted first, proving that a missing file resets
    // fields and does not just leave them: 9 becomes 0 and 1 becomes 7.
    g_brokerSettings.QSUID = 9;
    g_brokerSettings.lsDay = 1;
    ApplyBrokerSettings((m_dir.winPath() + "none.ini").c_str());
    const BrokerSettings& s = g_brokerSettings;
    EXPECT_EQ(s.QSUID, 0);
    EXPECT_EQ(s.pwdType, 1);
    EXPECT_EQ(s.PwdMaxLength, 8);
    EXPECT_EQ(s.AuthMaxLength, 8);
    EXPECT_EQ(s.ClientTimeout, 25);
    EXPECT_EQ(g_linkState.replyTimeout, 25);
    EXPECT_EQ(s.zhlen, 20);
    EXPECT_EQ(s.QOR, 1);
    EXPECT_EQ(s.JJCDSHOWTODAY, 1);
    EXPECT_EQ(s.REFRESHTIME, 1);
    EXPECT_EQ(s.lsDay, 7);
    EXPECT_EQ(s.CallCenterMoney, 10);
    EXPECT_EQ(s.zjmmBankToSecurities, 1);
    EXPECT_EQ(s.yhmmBankToSecurities, 0);
    EXPECT_EQ(s.yhmmSecuritiesToBank, 1);
    EXPECT_EQ(s.wtgnCount, 0);
    EXPECT_EQ(s.XGLXFSNETADDRESSSM.empty(), false);
    EXPECT_EQ(g_wtSession.stripAccountMarker, 0) << "CANSELTYPE 0 takes INITENTRUSTTYPE";
}

TEST_F(BrokerSettingsTest, ZeroValuesFallBackAndTimeoutIsTakenAsIs)
{
    struct Case {
        const char* key;
        const char* value;
        // A pointer to member lets one table check different int fields.
        int BrokerSettings::*field;
        int expected;
    } cases[] = {
        {"ClientTimeout", "0", &BrokerSettings::ClientTimeout, 25},
        {"ClientTimeout", "300", &BrokerSettings::ClientTimeout, 300},
        {"PwdMaxLength", "0", &BrokerSettings::PwdMaxLength, 8},
        {"PwdMaxLength", "12", &BrokerSettings::PwdMaxLength, 12},
        {"AuthMaxLength", "0", &BrokerSettings::AuthMaxLength, 8},
        {"ZJPwdMaxLength", "0", &BrokerSettings::ZJPwdMaxLength, 8},
        {"zhlen", "0", &BrokerSettings::zhlen, 20},
        {"QSUID", "16", &BrokerSettings::QSUID, 16},
    };
    for (const Case& c : cases) {
        // Each file holds a single key, so every result comes from that key or a default.
        const std::string f = File(std::string("[QSOEM]\n") + c.key + "=" + c.value + "\n");
        ReadBrokerKeys(f.c_str());
        EXPECT_EQ(g_brokerSettings.*c.field, c.expected) << c.key << "=" << c.value;
    }
    // Relies on QSUID=16 being the last row of the table; reading it also sets the session's
    // broker id.
    EXPECT_EQ(g_wtSession.brokerId, 16);
    File("[QSOEM]\nClientTimeout=300\n");
    ReadBrokerKeys((m_dir.winPath() + "Pelwo.ini").c_str());
    EXPECT_EQ(g_linkState.replyTimeout, 300);
}

TEST_F(BrokerSettingsTest, BranchListsOnlyForBroker4)
{
    // The suffixes are mixed on purpose: _01 and _2 must both be found, the second landing at
    // index 1.
    const std::string body = "[YYBBH]\nYYBNO=2\nYYBBH_01=0101\nYYBNAME_01=总部\nYYBBH_2=0202\nYYBNAME_02=分部\n";
    ApplyBrokerSettings(File("[QSOEM]\nQSUID=3\n" + body).c_str());
    EXPECT_EQ(g_brokerSettings.branchCount, 0);
    EXPECT_EQ(g_brokerSettings.branchNo[0][0], 0);
    ApplyBrokerSettings(File("[QSOEM]\nQSUID=4\n" + body).c_str());
    EXPECT_EQ(g_brokerSettings.branchCount, 2);
    EXPECT_STREQ(g_brokerSettings.branchNo[1], "0202");
    EXPECT_STREQ(g_brokerSettings.branchName[0], "总部") << "read unconverted";
}

TEST_F(BrokerSettingsTest, BrokerFunctions)
{
    // 60 entries are announced and written, more than the arrays hold, so the count must stop at
    // kMaxFunctions. The generated keys run from WTGN_3 without a leading zero, and the second
    // entry lacks its third field.
    std::string text = "[TOTAL]\nWTGN=60\nWTGN_01=3001,自选功能,7\nWTGN_02=3002,两段\n";
    for (int i = 3; i <= 60; ++i)
        text += "WTGN_" + std::to_string(i) + "=1,x,1\n";
    ApplyBrokerSettings(File(text).c_str());
    const BrokerSettings& s = g_brokerSettings;
    EXPECT_EQ(s.wtgnCount, BrokerSettings::kMaxFunctions) << "no more than the arrays hold";
    EXPECT_EQ(s.wtgnId[0], 3001);
    EXPECT_EQ(s.wtgnValue[0], 7);
    EXPECT_EQ(s.wtgnId[1], 3002);
    EXPECT_EQ(s.wtgnValue[1], 0) << "a missing third field reads 0";
    EXPECT_NE(s.wtgnName[0][0], 0);
}

TEST_F(BrokerSettingsTest, SwitchesPluginAndMarkerRule)
{
    // LIMITLCTIME gets 60 characters and must come back cut to 31.
    const std::string text =
        "[QSOEM]\nCANSELTYPE=1\nINITENTRUSTTYPE=1\n[Other]\nInvest=1\nlsDay=30\nLIMITLCTIME=" +
        std::string(60, '9') + "\nHZHG=1\n[MOCK]\nMOCK=1\n[SC]\nSCNUM=2\nSC_01=5\nSC_2=6\n[ZJMM]\nYHYE=0\n";
    // With CANSELTYPE=1 this second file decides about the marker: HAVESELED=1 leaves it at 7,
    // while HAVESELED=0 below lets INITENTRUSTTYPE=1 through.
    m_dir.write("V0002/newmodem.ini", "[OTHER]\nHAVESELED=1\n");
    ApplyBrokerSettings(File(text).c_str());
    const BrokerSettings& s = g_brokerSettings;
    EXPECT_EQ(g_wtSession.stripAccountMarker, 7) << "the start-up value stays";
    EXPECT_EQ(s.Invest, 1);
    EXPECT_EQ(s.lsDay, 30);
    EXPECT_EQ(s.LIMITLCTIME.size(), 31u);
    EXPECT_EQ(s.HZHG, 1);
    EXPECT_EQ(s.MOCK, 1);
    EXPECT_EQ(g_wtSession.mockTrading, 1);
    EXPECT_EQ(s.scCount, 2);
    EXPECT_EQ(s.sc[0], 5);
    EXPECT_EQ(s.sc[1], 6);
    EXPECT_EQ(s.zjmmBankBalance, 0);

    // The second pass reuses the same Pelwo.ini. Only the plug-in's answer and HAVESELED change,
    // so Invest falls from 1 to 0 although the file still asks for it.
    g_pluginFound = 0;
    m_dir.write("V0002/newmodem.ini", "[OTHER]\nHAVESELED=0\n");
    ApplyBrokerSettings((m_dir.winPath() + "Pelwo.ini").c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0) << "no plug-in, no function";
    EXPECT_EQ(g_wtSession.stripAccountMarker, 1);
}

} // namespace
