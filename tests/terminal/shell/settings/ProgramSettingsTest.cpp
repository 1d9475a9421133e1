// The program folder's settings: trading periods, the information menu with
// its urgent entry, the start-up switches, the web menus and the group tree.

#include "SettingsFolders.h"

#include "terminal/market/TradeClock.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include <cstring>
#include <ctime>

namespace {

// Writes small settings files into the program and user folders, calls a loader and checks what it
// leaves in ProgramSettings(). LoadProgramFolderSettings covers the information menu, the urgent
// notice and the trading periods and ends with the user settings; the start-up switches, web menus
// and group tree have loaders of their own that depend on connect.cfg. The tests often keep a
// reference to the shared record, so it shows the result of each reload. The trade clock lies
// outside that record, and TearDown resets it separately.
class ProgramSettingsTest : public SettingsFolders {
protected:
    void TearDown() override
    {
        TradeClock() = TradeClockState();
        SettingsFolders::TearDown();
    }
    void WriteUrgent(int32_t stamp, size_t bytes = sizeof(NoticeRecord))
    {
        // Cleared first, so that the bytes not set here are zero in the file. A smaller bytes
        // value cuts the end off and gives a truncated notice.
        NoticeRecord n{};
        std::strcpy(n.title, "notice");
        n.stamp = stamp;
        user.write("tmp/urgent.dat", std::string(reinterpret_cast<const char*>(&n), sizeof n).substr(0, bytes));
    }
    static int Date(int daysFromToday)
    {
        const std::time_t t = std::time(nullptr) + std::time_t(daysFromToday) * 86400;
        std::tm tm{};
        localtime_r(&t, &tm);
        // Packs the local day into one decimal number, year first, so that later days are greater
        // as plain integers. tm_year counts from 1900 and tm_mon from 0, hence the two
        // corrections.
        return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    }
};

TEST_F(ProgramSettingsTest, InformationMenuEndsWithTheUrgentNotice)
{
    // Of 25 entries 17 are kept, and the urgent notice takes index 17, which makes 18. Only entry
    // 2 has type 118.
    std::string ini = "[XXMCFG]\r\nXXMNUM=25\r\n";
    for (int n = 1; n <= 25; ++n)
        ini += "MENUNAME" + std::to_string(n) + "=Menu" + std::to_string(n) + "\r\nTYPE" + std::to_string(n) + "=" +
               (n == 2 ? "118" : "7") + "\r\nPATH" + std::to_string(n) + "=C:\\info" + std::to_string(n) + "\r\n";
    program.write("QorW.Ini", ini);
    user.write("user.ini", "[Other]\r\nMulNum=16\r\n");
    ASSERT_EQ(LoadProgramFolderSettings(), 1);
    const ProgramFolderSettings& p = ProgramSettings();
    ASSERT_EQ(p.infoMenuCount, 18);
    EXPECT_EQ(p.infoMenu[16].title, "Menu17");
    EXPECT_EQ(p.infoMenu[0].path, "C:\\info1");
    // The type 118 entry gets a closing backslash; the path of type 7 above stays as written.
    EXPECT_EQ(p.infoMenu[1].path, "C:\\info2\\");
    EXPECT_EQ(p.infoMenu[17].title, "紧急通告");
    EXPECT_EQ(p.infoMenu[17].kind, 130);
    EXPECT_EQ(p.infoMenu[17].path, user.winPath() + "tmp\\urgent.dat");
    EXPECT_EQ(p.historyRoot, program.winPath() + "vipdoc\\");
    EXPECT_EQ(p.jbzl.count, 1);
    // The names are filled in beyond the count: there is one entry, yet the third name has its
    // default.
    EXPECT_EQ(p.jbzl.names[2], "基本资料3");
    EXPECT_EQ(p.jbzl.shFolder[1], program.winPath() + "RemoteSH\\");
    EXPECT_EQ(UserSettings().MulNum, 16); // the user settings come last

    // A negative number counts as no entries, so MENUNAME1 is ignored and the urgent notice moves
    // to index 0.
    program.write("QorW.Ini", "[XXMCFG]\r\nXXMNUM=-5\r\nMENUNAME1=X\r\n");
    LoadProgramFolderSettings();
    EXPECT_EQ(p.infoMenuCount, 1);
    EXPECT_EQ(p.infoMenu[0].kind, 130);
}

TEST_F(ProgramSettingsTest, UrgentFlagWhileTheNoticeIsCurrent)
{
    // A stamp of today or later sets the flag, yesterday's does not. A file one byte short is
    // refused even though its stamp is in the future.
    const struct {
        bool present;
        int32_t stamp;
        size_t bytes;
        int flag;
    } cases[] = {
        {false, 0, 0, 0},
        {true, Date(0), sizeof(NoticeRecord), 1},
        {true, Date(3), sizeof(NoticeRecord), 1},
        {true, Date(-1), sizeof(NoticeRecord), 0},
        {true, Date(3), sizeof(NoticeRecord) - 1, 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(user.path() / "tmp/urgent.dat");
        if (c.present)
            WriteUrgent(c.stamp, c.bytes);
        LoadProgramFolderSettings();
        EXPECT_EQ(ProgramSettings().urgentFlag, c.flag) << c.stamp << " " << c.bytes;
    }
}

TEST_F(ProgramSettingsTest, TradingPeriodsCopyTheLastSlot)
{
    program.write("QorW.Ini", "[TIME]\r\nSZYSS=1500\r\n");
    LoadProgramFolderSettings();
    TradeSessions sz{}, sh{};
    GetTradeSessions(0, &sz);
    GetTradeSessions(1, &sh);
    // Minutes after midnight: 570 is 9:30, 690 is 11:30, 780 is 13:00 and 900 is 15:00.
    const uint16_t defaults[8] = {570, 690, 780, 900, 900, 900, 900, 900};
    for (int i = 0; i < 8; ++i) {
        // The single key changes slots 5, 6 and 7 of market 0 and nothing of market 1. Its 1500 is
        // taken as it stands, with no conversion from a clock time.
        EXPECT_EQ(sz.minutes[i], i >= 5 ? 1500 : defaults[i]) << i;
        EXPECT_EQ(sh.minutes[i], defaults[i]) << i;
    }
}

TEST_F(ProgramSettingsTest, StartupSwitches)
{
    // Runs before the test has written a file, so these are the defaults; HabitPath falls back to
    // the program folder.
    LoadStartupSwitches();
    StartupSwitches& s = ProgramSettings().startup;
    EXPECT_EQ(s.EnableClassXP, 1);
    EXPECT_EQ(s.HabitPath, program.winPath());
    EXPECT_EQ(s.QSID, "qor");
    EXPECT_EQ(s.MAINVERSION, "5.59");
    program.write("connect.cfg", "[Other]\r\nOnlyOne=1\r\nEnableClassXP=0\r\nFerrowStyle=1\r\nHasDS=1\r\nHasJBFX=1\r\n"
                                 "ShareMode=2\r\nHabitPath=D:\\Habit\\\r\nSaveEmbedTabSel=1\r\nEmbedTabSel=2\r\n"
                                 "[UserHost]\r\nQSID=broker123456\r\n");
    // The version comes from a file of its own, not from connect.cfg.
    program.write("mainver.cfg", "[VERSION]\r\nMAINVERSION=6.01\r\n");
    LoadStartupSwitches();
    EXPECT_EQ(s.OnlyOne, 1);
    EXPECT_EQ(s.EnableClassXP, 0);
    EXPECT_EQ(s.FerrowStyle, 1);
    EXPECT_EQ(s.HasDS, 1);
    EXPECT_EQ(s.HasJBFX, 1);
    EXPECT_EQ(s.ShareMode, 2);
    EXPECT_EQ(s.HabitPath, "D:\\Habit\\");
    EXPECT_EQ(s.SaveEmbedTabSel, 1);
    EXPECT_EQ(s.EmbedTabSel, 2);
    EXPECT_EQ(s.QSID, "broker123"); // 9 characters
    EXPECT_EQ(s.MAINVERSION, "6.01");
}

TEST_F(ProgramSettingsTest, SecondWebMenuOnlyAfterAFirst)
{
    // Keys of the second menu put a 2 before the two-digit number, so 201 is its first page. Its
    // count of 3 is ignored because the first menu has none.
    program.write("connect.cfg", "[Other]\r\nWebPageNum=0\r\nWebPageNum2=3\r\nWebPageStr201=A\r\nWebPageURL201=http://a/\r\n");
    LoadWebMenus();
    const ProgramFolderSettings& p = ProgramSettings();
    EXPECT_EQ(p.web1.count, 0);
    EXPECT_EQ(p.web2.count, 0);
    EXPECT_EQ(p.web1.title, ConvertText("券商网"));

    std::string cfg = "[Other]\r\nMainWebTitle=网站\r\nWebPageNum=25\r\nWebPageNum2=2\r\nMainWebTitle2=Second\r\n";
    // 21 pages are written while 25 are announced, so it is the limit of 20 that ends the list and
    // not a missing key.
    for (int i = 1; i <= 21; ++i) {
        char line[200];
        std::snprintf(line, sizeof line, "WebPageStr%02d=网页%d\r\nWebPageURL%02d=http://h/%d\r\n", i, i, i, i);
        cfg += line;
    }
    cfg += "WebPageStr201=B1\r\nWebPageURL201=http://b/1\r\nWebPageStr202=B2\r\nWebPageURL202=" + std::string(200, 'u') +
           "\r\n";
    program.write("connect.cfg", cfg);
    LoadWebMenus();
    EXPECT_EQ(p.web1.title, ConvertText("网站"));
    EXPECT_EQ(p.web1.count, 20);
    EXPECT_EQ(p.web1.names[0], ConvertText("网页1"));
    EXPECT_EQ(p.web1.urls[19], "http://h/20");
    EXPECT_EQ(p.web2.title, "Second");
    EXPECT_EQ(p.web2.count, 2);
    EXPECT_EQ(p.web2.names[1], "B2");
    // The 200 characters of the address are cut to 148.
    EXPECT_EQ(p.web2.urls[1].size(), 148u);
}

TEST_F(ProgramSettingsTest, GroupsWithParentsBuildATwoLevelTree)
{
    program.write("connect.cfg", "[Other]\r\nSolv=1\r\n");
    // The section names vary in case on purpose: Group01, GROUP02 and group03 must all be found.
    user.write("solv.cfg", "[GROUP]\r\nNum=3\r\nName01=G1\r\nName02=G2\r\nName03=G3\r\n"
                           "[Group01]\r\nParentName=A\r\nGroupAttribute=5\r\nNum=2\r\nName01=i1\r\nTitle01=T1\r\n"
                           "Name02=i2\r\nItemAttribute02=9\r\nBENCRYPTED=1\r\nType=4\r\n"
                           "[GROUP02]\r\nParentName=B\r\nGroupAttribute=6\r\n"
                           "[group03]\r\nParentName=A\r\nGroupAttribute=7\r\n");
    LoadGroupLists();
    const auto& t = ProgramSettings().groups;
    ASSERT_EQ(t.size(), 5u);
    // A parent is added just before its first child and reused later. G1 brings A at 0 and itself
    // at 1, G2 brings B at 2 and itself at 3, and G3 finds A and is added at 4.
    const char* names[5] = {"A", "G1", "B", "G2", "G3"};
    const int parents[5] = {-1, 0, -1, 2, 0};
    const int numbers[5] = {0, 1, 0, 2, 3}; // the group files each node reads
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t[size_t(i)].name, names[i]) << i;
        EXPECT_EQ(t[size_t(i)].parent, parents[i]) << i;
        EXPECT_EQ(t[size_t(i)].number, numbers[i]) << i;
    }
    EXPECT_EQ(t[0].children, (std::vector<int>{1, 4}));
    EXPECT_EQ(t[2].children, (std::vector<int>{3}));
    EXPECT_EQ(t[0].groupAttribute, 5); // its first child's
    EXPECT_EQ(t[2].groupAttribute, 6);
    EXPECT_EQ(t[1].itemNames, (std::vector<std::string>{"i1", "i2"}));
    // An item without a title shows its name, and one without an attribute gets 0.
    EXPECT_EQ(t[1].itemTitles, (std::vector<std::string>{"T1", "i2"}));
    EXPECT_EQ(t[1].itemAttributes, (std::vector<int>{0, 9}));
    EXPECT_EQ(t[1].encrypted, 1);
    EXPECT_EQ(t[1].type, 4);

    // Reloading starts again from nothing; without the switch the tree stays empty.
    LoadGroupLists();
    EXPECT_EQ(t.size(), 5u);
    // The solv.cfg with its three groups is still there, so only the switch can empty the tree.
    program.write("connect.cfg", "[Other]\r\nSolv=0\r\n");
    LoadGroupLists();
    EXPECT_TRUE(t.empty());
    // A group without a parent is a root; a missing name reads "未知".
    program.write("connect.cfg", "[Other]\r\nSolv=1\r\n");
    // One group is announced, with neither a name nor a section of its own.
    user.write("solv.cfg", "[GROUP]\r\nNum=1\r\n");
    LoadGroupLists();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].name, "未知");
    EXPECT_EQ(t[0].parent, -1);
}

} // namespace
