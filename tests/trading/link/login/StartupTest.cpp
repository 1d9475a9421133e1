// The client's start-up steps on real settings files in a temporary
// program folder: the configuration, the instance rule, the reply time-out,
// the colour scheme, the trading settings and the titles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtSession.h"

namespace {

// Reads the value back from the file itself, which shows what the client wrote there and not what
// it holds in memory. A missing key gives def.
int ReadInt(const std::string& file, const char* section, const char* key, int def)
{
    return int(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

TEST(Startup, MissingFilesGiveDefaults)
{
    qortest::TempFolder dir;
    // The folder is empty, so each value below is a built-in default. The version joins the title
    // to form the instance key: 4.29f gives "V4.29".
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    const ClientConfig& c = g_clientConfig;
    EXPECT_EQ(c.productTitle, "Qor网上交易");
    EXPECT_EQ(c.instanceKey, "Qor网上交易V4.29");
    EXPECT_EQ(c.connectionKind, 2);
    EXPECT_EQ(c.hintSwitch, 1);
    EXPECT_EQ(c.multi, 1);
    EXPECT_EQ(c.brokerSettings, dir.winPath() + "Pelwo.ini");
    EXPECT_EQ(c.docPath, dir.winPath() + "vipdoc\\");
    // Compared as floats, because 0.006 has no exact binary form.
    EXPECT_FLOAT_EQ(c.fees[0], 0.006f);
    EXPECT_FLOAT_EQ(c.fees[15], 5.0f);
    // Loading creates the V0002 subfolder even when there is no settings file to read.
    EXPECT_TRUE(dir.exists("V0002"));
    EXPECT_EQ(g_hostTable.count, 0);
    EXPECT_EQ(SslHelperProcess(), 0);
    ReleaseClientResources();
}

TEST(Startup, SslHelperOnlyWhenTheSuiteAllowsIt)
{
    qortest::TempFolder dir;
    // HasSSL=0 in connect.cfg outranks UseSSL=1 in V0002/newmodem.ini, so useSsl ends as 0 and no
    // helper starts. WTFACE=3 moves the connection kind from its default of 2 to 3.
    dir.write("connect.cfg", "[OTHER]\nHasSSL=0\nALLEQUAL=1\n[WTHOST]\nWTFACE=3\n");
    dir.write("V0002/newmodem.ini", "[OTHER]\nUseSSL=1\nTTYZTCZFX=5\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    EXPECT_EQ(g_clientConfig.useSsl, 0);
    EXPECT_EQ(SslHelperProcess(), 0);
    EXPECT_EQ(g_linkState.randomHostMode, 1);
    EXPECT_EQ(g_clientConfig.connectionKind, 3);
    EXPECT_EQ(g_wtSession.stripAccountMarker, 1);
    ReleaseClientResources();
}

TEST(Startup, InstanceRule)
{
    // With multi 1 two other clients are accepted and a third is not, which makes three in all.
    // Multi 2 sets no limit at three others, and multi 0 accepts none. The onlyone command line
    // wins over multi: with multi 2 a single other client is enough to refuse the start.
    struct Case {
        const char* commandLine;
        int multi;
        int others;
        int allowed;
    } cases[] = {
        {"", 1, 2, 1}, {"", 1, 3, 0}, {"", 2, 3, 1}, {"", 0, 0, 1}, {"", 0, 1, 0},
        {"onlyone", 2, 1, 0}, {"onlyone", 1, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstanceRuleAllows(c.commandLine, c.multi, c.others), c.allowed)
            << c.commandLine << " " << c.multi << " " << c.others;

    // Three clients hold their slots: the fourth start ends, unless MULTI
    // lets any number run.
    qortest::TempFolder dir;
    // The process id in the name keeps test programs running side by side from counting each
    // other's clients.
    dir.write("connect.cfg", "[OTHER]\nWTPreNAME=InstanceTest" + std::to_string(::getpid()) + "\n");
    // Must match the key LoadClientConfig builds from WTPreNAME and the version; otherwise the
    // slots taken below would not count against it.
    const std::string key = "InstanceTest" + std::to_string(::getpid()) + "V4.29";
    std::vector<std::unique_ptr<ClientInstanceSlots>> running;
    for (int i = 0; i < 3; ++i) {
        running.push_back(std::make_unique<ClientInstanceSlots>());
        // Each join reports the clients already there, so the three calls give 0, 1 and 2.
        EXPECT_EQ(running.back()->CountOthersAndJoin(key), i);
    }
    EXPECT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 0);
    dir.write("V0002/newmodem.ini", "[OTHER]\nMULTI=2\n");
    EXPECT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    // Releases the client that was just loaded, so it is not counted as another one by the onlyone
    // checks below.
    ReleaseClientResources();
    // Shrinking the vector destroys two slot holders and leaves the first. One other client is
    // enough to refuse onlyone; once that holder is cleared too, the same start is accepted.
    running.resize(1);
    EXPECT_EQ(LoadClientConfig("onlyone", 4.29f, dir.winPath()), 0);
    running.clear();
    EXPECT_EQ(LoadClientConfig("onlyone", 4.29f, dir.winPath()), 1);
    ReleaseClientResources();
}

TEST(Startup, ReplyTimeoutAndColours)
{
    // A missing TIMEOUT gives 25. Values outside 10 to 120 are moved to the nearer end, so 5
    // becomes 10 and 500 becomes 120, while 60 stays.
    struct Case {
        const char* ini;
        int timeout;
    } cases[] = {{"", 25}, {"[OTHER]\nTIMEOUT=5\n", 10}, {"[OTHER]\nTIMEOUT=500\n", 120}, {"[OTHER]\nTIMEOUT=60\n", 60}};
    qortest::TempFolder dir;
    for (const Case& c : cases) {
        dir.write("V0002/newmodem.ini", c.ini);
        ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
        // The argument is the button face colour. An unusual value makes it easy to recognise in
        // the colour table further down.
        LoadLinkTimeoutAndColors(0x123456);
        EXPECT_EQ(g_linkState.replyTimeout, c.timeout) << c.ini;
        ReleaseClientResources();
    }
    // Scheme 1 with only slot 3 set: scheme 0 elsewhere, grey as button face.
    dir.write("V0002/newmodem.ini", "[COLOR]\nindex=1\nindex3=255\nindex4=12632256\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    // Clears the colours that the loop above loaded, so the checks see only this load.
    g_tradeColors = TradeColorTable {};
    LoadLinkTimeoutAndColors(0x123456);
    // In the file 12632256 is 0xC0C0C0, the grey that gives way to the button face colour, so slot
    // 4 becomes 0x123456. Slot 3 keeps its 255, and slots 0 and 5 were not set and come from
    // scheme 0.
    const COLORREF* a = g_tradeColors.Active();
    EXPECT_EQ(g_tradeColors.index, 1);
    EXPECT_EQ(a[3], 255u);
    EXPECT_EQ(a[0], 0x123456u);
    EXPECT_EQ(a[4], 0x123456u);
    EXPECT_EQ(a[5], 0xA56D39u);
    ReleaseClientResources();
}

TEST(Startup, TradeSettingsAndLockTime)
{
    qortest::TempFolder dir;
    // Two of these values are out of range: the lock time of 1000 becomes 5 minutes, which is 5 *
    // 60 * 1000 = 300000 ms, and the quote time of 2 becomes 10 seconds. BUYUP is taken as
    // written.
    dir.write("V0002/newmodem.ini", "[OTHER]\nLOCKTIME=1000\n[HQUPDATE]\nTIME=2\n[TRADESET]\nBUYUP=7.5\n");
    dir.write("fengxian.txt", "风险提示");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    // The account is set before loading because the lock time is also kept in a section for the
    // account.
    g_wtSession.customerAccount = "12345678";
    LoadTradeSettings();
    const std::string ini = dir.winPath() + "V0002\\newmodem.ini";
    EXPECT_EQ(g_tradeSettings.lockMinutes, 5);
    EXPECT_EQ(g_tradeSettings.lockMs, 300000);
    // The key was not in the file written above, so the 1 shows that LoadTradeSettings wrote it.
    EXPECT_EQ(ReadInt(ini, "OTHER", "NEWVERSION", 0), 1);
    EXPECT_EQ(g_tradeSettings.quoteSeconds, 10);
    EXPECT_FLOAT_EQ(g_tradeSettings.buyUp, 7.5f);
    EXPECT_EQ(g_tradeSettings.riskNotice, "风险提示");
    EXPECT_EQ(g_tradeSettings.orderLogFile, "QorWtInfo.dat");
    // The written-back lock time is read from the account section next.
    LoadTradeSettings();
    EXPECT_EQ(g_tradeSettings.lockMinutes, 5);

    // The short title shows a star and the last four digits of a longer account; an account of
    // just four digits is shown whole. The main title carries the full number.
    EXPECT_EQ(BuildShortTitle("12345678"), "*5678 - Qor网上交易V4.29");
    EXPECT_EQ(BuildShortTitle("1234"), "1234 - Qor网上交易V4.29");
    EXPECT_EQ(BuildMainTitle("测试营业部", "12345678"), "Qor网上交易V4.29 - 测试营业部[12345678]");
    // The session outlives the test, so the account is cleared for the tests that follow.
    g_wtSession.customerAccount.clear();
    ReleaseClientResources();
}

} // namespace
