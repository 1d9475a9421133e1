/*
 * Checks how the connection settings are read from ini files in a program folder and a user
 * folder, and how the choices of a login are written back to them. Each test writes the files it
 * needs into two temporary folders, reads them through Dirs::Read and compares the fields of the
 * result. Between them the tests cover defaults, numbers out of range, numbered lists with gaps or
 * skipped entries, texts longer than their field, and a round trip of written values. File names
 * are appended directly to winPath(), so that path has to end with its separator.
 */
#include "terminal/link/ConnectConfig.h"

#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// The two folders live as long as this object. Read starts from a fresh ConnectConfig each time,
// so a second read after a file was rewritten carries nothing over from the first.
struct Dirs {
    qortest::TempFolder program;
    qortest::TempFolder user;
    ConnectConfig Read(bool shareMode = false)
    {
        ConnectConfig c;
        ReadConnectConfig(c, program.winPath(), user.winPath(), shareMode);
        return c;
    }
};

TEST(ConnectConfig, MissingFilesGiveEveryDefault)
{
    Dirs d;
    ConnectConfig c = d.Read();
    EXPECT_EQ(c.userName, "GUEST");
    EXPECT_EQ(c.userHostPort, 7715);
    EXPECT_EQ(c.userHostBakPort, 7715);
    EXPECT_EQ(c.logoTimeOut, 8);
    EXPECT_EQ(c.autoUpZip, "qorw3_tcpip");
    EXPECT_EQ(c.preName, "QorVestral");
    // With no title configured, the title is built from the default short name and a fixed ending;
    // a TitleName entry replaces the whole of it.
    EXPECT_EQ(c.titleName, std::string("QorVestral") + "证券分析交易系统");
    EXPECT_EQ(c.corp, std::string(ConvertText("访问网站")));
    EXPECT_EQ(c.sysMark, "Solvanta");
    EXPECT_FALSE(c.corpWeb.empty());
    EXPECT_FALSE(c.forumUrl.empty());
    EXPECT_EQ(c.versionTitle, "QorW");
    EXPECT_EQ(c.maxFluxCount, 19200000);
    EXPECT_EQ(c.qsid, "qor");
    EXPECT_EQ(c.hasUserHost, 1);
    EXPECT_EQ(c.hintSwitch, 1);
    EXPECT_EQ(c.videoCx, 400);
    EXPECT_EQ(c.videoCy, 258);
    EXPECT_EQ(c.guestLogin.enabled, 1);
    EXPECT_EQ(c.jyLogin.enabled, 0);
    EXPECT_EQ(c.guestLogin.text, std::string(ConvertText("浏览用户")));
    ASSERT_EQ(c.infoAreas.size(), 1u); // one area of type 0 by default
    EXPECT_TRUE(c.quickButtons.empty());
    EXPECT_TRUE(c.relays.empty());
    EXPECT_TRUE(c.extMarkets.empty());
    EXPECT_TRUE(c.dayDataOffer);
    EXPECT_EQ(c.noAutoup, 0);
}

// Every count and number out of range: each takes its clamp.
TEST(ConnectConfig, OutOfRangeValuesTakeTheirClamps)
{
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* value;
        // Lambdas without captures convert to this plain function pointer, which lets one table
        // check number fields and list sizes alike.
        int (*probe)(const ConnectConfig&);
        int expected;
    };
    // Out-of-range values are handled in three ways. A LogoTimeOut of 0 or -5 goes back to the
    // default 8, a MarketNum of 100 is cut to 64, and a ChatAreaNum or BtnNum of 21 empties the
    // list instead of being cut, while 20 buttons are still taken.
    const Case cases[] = {
        {"connect.cfg", "Other", "LogoTimeOut", "0", [](const ConnectConfig& c) { return c.logoTimeOut; }, 8},
        {"connect.cfg", "Other", "LogoTimeOut", "-5", [](const ConnectConfig& c) { return c.logoTimeOut; }, 8},
        {"connect.cfg", "Other", "LogoTimeOut", "3", [](const ConnectConfig& c) { return c.logoTimeOut; }, 3},
        {"connect.cfg", "Other", "ReConnectNum", "-2", [](const ConnectConfig& c) { return c.reConnectNum; }, 0},
        {"dsmarket.dat", "Market", "MarketNum", "100",
         [](const ConnectConfig& c) { return static_cast<int>(c.extMarkets.size()); }, 64},
        {"dsmarket.dat", "Market", "MarketNum", "63",
         [](const ConnectConfig& c) { return static_cast<int>(c.extMarkets.size()); }, 63},
        {"dsmarket.dat", "Market", "MarketNum", "-1",
         [](const ConnectConfig& c) { return static_cast<int>(c.extMarkets.size()); }, 0},
        {"connect.cfg", "Integrity", "ChatAreaNum", "21",
         [](const ConnectConfig& c) { return static_cast<int>(c.infoAreas.size()); }, 0},
        {"connect.cfg", "Integrity", "ChatAreaNum", "-1",
         [](const ConnectConfig& c) { return static_cast<int>(c.infoAreas.size()); }, 0},
        {"connect.cfg", "VitalBtn", "BtnNum", "21",
         [](const ConnectConfig& c) { return static_cast<int>(c.quickButtons.size()); }, 0},
        {"connect.cfg", "VitalBtn", "BtnNum", "-3",
         [](const ConnectConfig& c) { return static_cast<int>(c.quickButtons.size()); }, 0},
        {"connect.cfg", "VitalBtn", "BtnNum", "20",
         [](const ConnectConfig& c) { return static_cast<int>(c.quickButtons.size()); }, 20},
    };
    for (const Case& k : cases) {
        // New folders for each case, so a value written for one key cannot influence the next.
        Dirs d;
        std::string file = d.program.winPath() + k.file;
        WritePrivateProfileStringA(k.section, k.key, k.value, file.c_str());
        EXPECT_EQ(k.probe(d.Read()), k.expected) << k.key << "=" << k.value;
    }
}

TEST(ConnectConfig, RelayPrimaryOutsideTheListIsTheFirstAndUseNeedsTheSwitch)
{
    Dirs d;
    // The first entry has no number in its keys and the later ones count from 2. IP2 is empty, so
    // IP3 with its port 9 is not reached.
    d.program.write("connect.cfg", "[VEDIREDU]\r\nIP=1.1.1.1\r\nDesc=a\r\nIP2=\r\nIP3=3.3.3.3\r\nPort3=9\r\n");
    d.user.write("usercomm.ini", "[VEDIREDU]\r\nPrimary=5\r\nbuse=1\r\n");
    ConnectConfig c = d.Read();
    ASSERT_EQ(c.relays.size(), 1u); // reading stops at the empty second entry
    EXPECT_EQ(c.relays[0].ip, "1.1.1.1");
    // The first relay has no Port entry and takes 443.
    EXPECT_EQ(c.relays[0].port, 443);
    // Primary=5 points outside a list of one and falls back to 0. The user's buse=1 has no effect
    // because the program's file lacks HasVedIredu.
    EXPECT_EQ(c.relayPrimary, 0);
    EXPECT_EQ(c.relayUse, 0);

    d.program.write("connect.cfg",
                    "[VEDIREDU]\r\nHasVedIredu=1\r\nIP=1.1.1.1\r\nIP2=2.2.2.2\r\nPort2=8443\r\n");
    d.user.write("usercomm.ini", "[VEDIREDU]\r\nPrimary=1\r\nbuse=1\r\n");
    c = d.Read();
    ASSERT_EQ(c.relays.size(), 2u);
    EXPECT_EQ(c.relays[1].port, 8443);
    EXPECT_EQ(c.relayPrimary, 1);
    EXPECT_EQ(c.relayUse, 1);
}

TEST(ConnectConfig, SkippedAreaTypesLeaveTheirPlaceToTheNext)
{
    Dirs d;
    // Area 3 has type 2 and is dropped, so four configured areas give three entries and D moves up
    // to index 2. Its settings must still come from the keys numbered 04, not from its new place.
    d.program.write("connect.cfg",
                    "[Integrity]\r\nChatAreaNum=4\r\n"
                    "ChatAreaStr01=A\r\nAreaType01=0\r\nChatURL01=http://a\r\n"
                    "ChatAreaStr02=B\r\nAreaType02=1\r\nURLDataNum02=2\r\nURLDataType_02_01=300\r\n"
                    "URLDataField_02_01=f1\r\nURLDataField_02_02=f2\r\n"
                    "ChatAreaStr03=C\r\nAreaType03=2\r\n"
                    "ChatAreaStr04=D\r\nAreaType04=9\r\nChatURL04=http://never\r\nSwitchRefresh04=1\r\n");
    ConnectConfig c = d.Read();
    ASSERT_EQ(c.infoAreas.size(), 3u);
    EXPECT_EQ(c.infoAreas[0].url, "http://a");
    ASSERT_EQ(c.infoAreas[1].fields.size(), 2u);
    // The type is kept in one byte, so 300 is stored as 300 - 256 = 44.
    EXPECT_EQ(c.infoAreas[1].fields[0].type, static_cast<uint8_t>(300 & 0xff));
    EXPECT_EQ(c.infoAreas[1].fields[1].field, "f2");
    EXPECT_EQ(c.infoAreas[2].title, "D");
    EXPECT_EQ(c.infoAreas[2].url, ""); // only types 0, 1 and 8 have an address
    EXPECT_EQ(c.infoAreas[2].switchRefresh, 1);
    EXPECT_TRUE(c.infoSecondFlag);
    EXPECT_FALSE(c.infoPaneFlag);
}

TEST(ConnectConfig, ListsGroupsButtonsAndModes)
{
    Dirs d;
    // Several lists here are broken on purpose: group 3 is absent, so group 4 is not read, and the
    // second web page has an address but no name, so only one page counts.
    d.program.write("connect.cfg",
                    "[GUISet]\r\nGUIMarket01=G1\r\nGUIMarketSet01=1, 2,x,30\r\nGUIMarket02=G2\r\nGUIMarket04=G4\r\n"
                    "[EXTERN]\r\nWebPageURL0=u0\r\nWebPageName0=n0\r\nWebPageURL1=u1\r\n"
                    "[VitalBtn]\r\nBtnNum=3\r\nBtnType01=1\r\nBtnType02=9\r\nBtnType03=10\r\nBtnExecFile03=x.exe\r\n"
                    "[Other]\r\nUseLocalData=1\r\ndocpath=d:\\data\r\nTitleName=T\r\n");
    d.program.write("dsmarket.dat", "[Market]\r\nMarketNum=2\r\nMarket01=28\r\nMarketName01=M\r\n");
    ConnectConfig c = d.Read();
    ASSERT_EQ(c.guiGroups.size(), 2u);
    // Blanks around a number are accepted and the entry x, which is no number, is left out.
    EXPECT_EQ(c.guiGroups[0].markets, (std::vector<int>{1, 2, 30}));
    ASSERT_EQ(c.webPages.size(), 1u);
    ASSERT_EQ(c.quickButtons.size(), 3u);
    // Button types 1 and 9 map to commands of the terminal; type 10 has command 0 and carries a
    // program to run instead.
    EXPECT_EQ(c.quickButtons[0].command, 605);
    EXPECT_EQ(c.quickButtons[1].command, 33302);
    EXPECT_EQ(c.quickButtons[2].command, 0);
    EXPECT_EQ(c.quickButtons[2].execFile, "x.exe");
    ASSERT_EQ(c.extMarkets.size(), 2u);
    EXPECT_EQ(c.extMarkets[0].market, 28);
    // The second market is counted in MarketNum but has no entries of its own, so its number is
    // the default 1.
    EXPECT_EQ(c.extMarkets[1].market, 1);
    // A closing backslash is added to the configured folder, so that file names can be appended to
    // it.
    EXPECT_EQ(c.docPath, "d:\\data\\");
    EXPECT_EQ(c.titleName, "T");
    EXPECT_EQ(c.noAutoup, 1);
    EXPECT_FALSE(c.dayDataOffer);
    EXPECT_EQ(d.Read(true).noAutoup, 1);
}

TEST(ConnectConfig, TextsAreCutToTheirFieldWidth)
{
    // The limits are 48 characters for the user name and 9 for the QSID; what is longer is cut at
    // the end and not rejected.
    Dirs d;
    d.program.write("connect.cfg", "[USER]\r\nUserName=" + std::string(200, 'u') + "\r\n[UserHost]\r\nQSID=" +
                                       std::string(30, 'q') + "\r\n");
    ConnectConfig c = d.Read();
    EXPECT_EQ(c.userName, std::string(48, 'u'));
    EXPECT_EQ(c.qsid, std::string(9, 'q'));
}

TEST(ConnectConfig, LoginChoicesAreWrittenBackAndReadAgain)
{
    Dirs d;
    // HostNum and LogoTimeOut are not among the login choices. They are written beforehand to show
    // that writing the choices leaves other keys of the same file alone.
    d.program.write("connect.cfg", "[HQHOST]\r\nHostNum=1\r\n[Other]\r\nLogoTimeOut=5\r\n");
    LoginChoices ch;
    ch.quotePrimary = 3;
    ch.extPrimary = 1;
    ch.level2Primary = 2;
    ch.userName = "trader";
    ch.savePass = true;
    ch.simpleMode = true;
    WriteLoginChoices(ch, d.program.winPath(), d.user.winPath());
    std::string cfg = d.program.winPath() + "connect.cfg";
    // GetPrivateProfileIntA returns an unsigned number, so a key that was not written would read
    // as -1 turned into 4294967295 and fail the comparison.
    EXPECT_EQ(GetPrivateProfileIntA("HQHOST", "PrimaryHost", -1, cfg.c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("HQHOST", "HostNum", -1, cfg.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("DSHOST", "PrimaryHost", -1, cfg.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("OTHERHOST", "L2PrimaryHost", -1, cfg.c_str()), 2u);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "SimpleMode", -1, (d.user.winPath() + "user.ini").c_str()), 1u);
    // No choice was made for NLB in this test, and the writer still stores it, as 0, in the user's
    // syscomm.ini.
    EXPECT_EQ(GetPrivateProfileIntA("Other", "NLB", -1, (d.user.winPath() + "syscomm.ini").c_str()), 0u);
    ConnectConfig c = d.Read();
    EXPECT_EQ(c.userName, "trader");
    EXPECT_EQ(c.savePass, 1);
    EXPECT_EQ(c.logoTimeOut, 5);
}

} // namespace
