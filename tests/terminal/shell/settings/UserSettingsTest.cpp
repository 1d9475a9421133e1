// user.ini: every key loaded and written back as the terminal wrote it, the
// clamps and dependent defaults, the per-run counters, and the core's
// readers following the record.

#include "SettingsFolders.h"

#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/SchemeHandOver.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/TradeClock.h"

#include "shared/TextConvert.h"

#include "platform/ini/Profile.h"
#include "terminal/link/login/AccountSteps.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// Splits at the line feed only, so lines of a CR LF file keep their trailing carriage return. The
// expected counter lines in the round-trip test end in "\r" for that reason.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The local date as one number, year * 10000 + month * 100 + day. tm_year counts from 1900 and
// tm_mon from 0, so 5 March 2025 gives (125 + 1900) * 10000 + (2 + 1) * 100 + 5 = 20250305.
int Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

// Reads single keys back from the user.ini on disk, so a test can tell what was saved from what
// the record in memory holds.
class UserSettingsTest : public SettingsFolders {
protected:
    std::string Ini() const { return user.winPath() + "user.ini"; }
    std::string Value(const char* section, const char* key) const
    {
        char buf[300] = {};
        GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, Ini().c_str());
        return buf;
    }
};

TEST_F(UserSettingsTest, EveryKeyLoadsAndSavesBackUnchangedButTheCounters)
{
    const std::string fixture = Fixture("user_all.ini");
    ASSERT_FALSE(fixture.empty());
    user.write("user.ini", fixture);
    LoadUserSettings();
    // A reference, not a copy: the check after the save relies on seeing the change the saver
    // makes to the record itself.
    const UserSettingsRecord& r = UserSettings();
    EXPECT_EQ(r.SimpleMode, 1);
    EXPECT_EQ(r.bToolBarShow, 1); // stored, so the dependent default does not apply
    EXPECT_EQ(r.MulNum, 16);
    EXPECT_EQ(r.FirstGPType, -1);
    EXPECT_EQ(r.QRParam[4], 299);
    EXPECT_EQ(r.FONTNAME[2], "Face3");
    EXPECT_EQ(r.FontWeigth[6], 700);
    EXPECT_FLOAT_EQ(r.DOLLAR_RATE, 7.1f);
    EXPECT_FLOAT_EQ(r.HONKONG_RATE, 0.92f);
    EXPECT_FLOAT_EQ(r.JiangEnStep, 0.25f);
    EXPECT_EQ(r.VIRTKEY, 65);
    EXPECT_EQ(r.BOSSKEY, 1);
    EXPECT_EQ(r.TradeAllWtl, 1);
    EXPECT_EQ(r.LastTime, 20250101);
    EXPECT_EQ(r.TipFilePos, 4);
    // The load has already counted this start, so the save further down writes the same 11 and
    // does not raise it again.
    EXPECT_EQ(r.UseCount, 11);
    EXPECT_EQ(r.nOftenUseZb, 3);
    EXPECT_EQ(r.OftenUseZb[2], "BOLL");
    EXPECT_EQ(r.OftenUseZb[3], "FSL"); // beyond the count: the slot's name stays
    EXPECT_EQ(r.FavUseZb[10], "F10");
    EXPECT_EQ(r.StatusGP_Script[3], "IDX4");
    EXPECT_EQ(r.StatusGP_Code[3], "600003");
    EXPECT_EQ(r.PersonalPath, "D:\\Out\\");
    EXPECT_EQ(r.ZHStyle, 25);
    EXPECT_EQ(r.ComShow4023, 1);

    // Saving moves the tip position on, in the record as well as in the file: 4 after the load, 5
    // from here.
    SaveUserSettings();
    EXPECT_EQ(r.TipFilePos, 5);
    const auto before = Lines(fixture);
    const auto after = Lines(user.read("user.ini"));
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the
    // length of the first.
    ASSERT_EQ(after.size(), before.size()) << "the saver wrote a key the fixture lacks";
    // Compares by position, so the saver must keep the order of sections and keys as well as their
    // values.
    for (size_t i = 0; i < before.size(); ++i) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (before[i].rfind("TipFilePos=", 0) == 0)
            EXPECT_EQ(after[i], "TipFilePos=5\r");
        else if (before[i].rfind("UseCount=", 0) == 0)
            EXPECT_EQ(after[i], "UseCount=11\r");
        else
            EXPECT_EQ(after[i], before[i]);
    }
    EXPECT_EQ(user.read("syscomm.ini").find("NLB=0") != std::string::npos, true);
    EXPECT_FALSE(program.exists("Connect.cfg")); // EmbedTabSel only with SaveEmbedTabSel
}

TEST_F(UserSettingsTest, ClampsAndDependentDefaults)
{
    using Check = std::function<void(const UserSettingsRecord&)>;
    // Each row gives the text placed under [Other], the two startup switches of the program folder
    // that some user settings depend on, and a check on the loaded record.
    const struct {
        const char* ini;
        int enableClassXP;
        int ferrowStyle;
        Check check;
    } cases[] = {
        {"MulNum=5", 1, 0, [](auto& r) { EXPECT_EQ(r.MulNum, 9); }},
        {"MulNum=4", 1, 0, [](auto& r) { EXPECT_EQ(r.MulNum, 4); }},
        {"TxtFontSize=80", 1, 0, [](auto& r) { EXPECT_EQ(r.TxtFontSize, 50); }},
        {"TxtFontSize=-3", 1, 0, [](auto& r) { EXPECT_EQ(r.TxtFontSize, 1); }},
        {"QRParam3=0\r\nQRParam1=500", 1, 0, [](auto& r) {
             // The keys count from 1 and the array from 0, so QRParam3 lands in element 2. The
             // values go to the nearest limit: 0 becomes 1 and 500 becomes 299.
             EXPECT_EQ(r.QRParam[2], 1);
             EXPECT_EQ(r.QRParam[0], 299);
         }},
        {"AutoPageTime=3", 1, 0, [](auto& r) { EXPECT_EQ(r.AutoPageTime, 8); }},
        {"NetCondition=4\r\nFirstGPType=-2\r\nFixedWidth=157\r\nFixedWidth2=301\r\nCBSwitch=3", 1, 0, [](auto& r) {
             // These do not go to the nearest limit but are replaced by a fixed value:
             // NetCondition 4 becomes 1, and FixedWidth 157 becomes 188.
             EXPECT_EQ(r.NetCondition, 1);
             EXPECT_EQ(r.FirstGPType, 6);
             EXPECT_EQ(r.FixedWidth, 188);
             EXPECT_EQ(r.FixedWidth2, 194);
             EXPECT_EQ(r.CBSwitch, 1);
         }},
        {"SimpleMode=1", 1, 0, [](auto& r) { EXPECT_EQ(r.bToolBarShow, 0); }},
        {"SimpleMode=0", 1, 0, [](auto& r) { EXPECT_EQ(r.bToolBarShow, 1); }},
        {"ClassXP=1", 0, 0, [](auto& r) { EXPECT_EQ(r.ClassXP, 0); }},
        {"ClassXP=1", 1, 0, [](auto& r) { EXPECT_EQ(r.ClassXP, 1); }},
        {"PartTQ=1", 1, 0, [](auto& r) { EXPECT_EQ(r.PartTQ, 0); }},
        {"", 1, 1, [](auto& r) { EXPECT_EQ(r.PillarBSChart, 1); }},
        {"PillarBSChart=0", 1, 1, [](auto& r) { EXPECT_EQ(r.PillarBSChart, 0); }},
        {"nOftenUseZb=30\r\nOftenUseZb21=ABC\r\nOftenUseZb25=XYZ", 1, 0, [](auto& r) {
             // The count is cut from 30 to 22, which makes 21 the last index in use. Unlike the
             // QRParam keys, the number in an OftenUseZb key is the array index itself.
             EXPECT_EQ(r.nOftenUseZb, 22);
             EXPECT_EQ(r.OftenUseZb[21], "ABC");
         }},
        {"nOftenUseZb=-4", 1, 0, [](auto& r) { EXPECT_EQ(r.nOftenUseZb, 0); }},
        {"StatusGP1_SetCode=257\r\nStatusGP1_Code=1234567890", 1, 0, [](auto& r) {
             // 257 is 0x101 and comes back as its low byte, 1. The ten-digit code is cut to its
             // first six characters.
             EXPECT_EQ(r.StatusGP_SetCode[0], 1);
             EXPECT_EQ(r.StatusGP_Code[0], "123456");
         }},
        {"FirstChartZb=ABCDEFGHIJKLMNOP", 1, 0, [](auto& r) { EXPECT_EQ(r.FirstChartZb, "ABCDEFGHIJKL"); }},
    };
    for (const auto& c : cases) {
        // Names the ini text of the row in a failure message, since the checks themselves are
        // shared lambdas without a label.
        SCOPED_TRACE(c.ini);
        // Has to come before the two switches are set, because it also puts the program settings
        // back at their defaults. It also keeps one row's values from reaching the next.
        Reset();
        // Both switches must be in place before the load, which consults them: ClassXP=1 loads as
        // 0 when EnableClassXP is 0, and a missing PillarBSChart loads as 1 when FerrowStyle is 1.
        ProgramSettings().startup.EnableClassXP = c.enableClassXP;
        ProgramSettings().startup.FerrowStyle = c.ferrowStyle;
        user.write("user.ini", std::string("[Other]\r\n") + c.ini + "\r\n");
        LoadUserSettings();
        c.check(UserSettings());
    }
    // The skin forced off is saved off.
    Reset();
    ProgramSettings().startup.EnableClassXP = 0;
    user.write("user.ini", "[Other]\r\nClassXP=1\r\n");
    LoadUserSettings();
    SaveUserSettings();
    // The file held 1 before the save, so the 0 shows that the corrected value is written and not
    // the one that was read.
    EXPECT_EQ(Value("Other", "ClassXP"), "0");
}

TEST_F(UserSettingsTest, MissingFilesGiveDefaultsAndTodayIsWrittenAtOnce)
{
    LoadUserSettings();
    const UserSettingsRecord& r = UserSettings();
    // An untouched record serves as the reference, so these checks keep working when a built-in
    // default changes.
    const UserSettingsRecord fresh;
    EXPECT_EQ(r.MulNum, fresh.MulNum);
    EXPECT_EQ(r.FONTNAME, fresh.FONTNAME);
    EXPECT_EQ(r.OftenUseZb, fresh.OftenUseZb);
    EXPECT_EQ(r.PersonalPath, user.winPath() + "export\\");
    // The built-in label passes through the same conversion as a text read from the file.
    EXPECT_EQ(r.StatusGP_Script[0], ConvertText("上证"));
    EXPECT_EQ(r.UseCount, 1);
    EXPECT_EQ(r.LastTime, Today());
    // No save has run at this point, so the date can only have been written by the load.
    EXPECT_EQ(Value("LevelUp", "LastTime"), std::to_string(Today()));
}

TEST_F(UserSettingsTest, UserDefaultsAreCopiedWhenUserIniIsMissing)
{
    // Both values have to differ from what a plain start would give for the test to show that this
    // file was used.
    user.write("user_def.ini", "[Other]\r\nMulNum=4\r\nLeftHQInfo=1\r\n");
    LoadUserSettings();
    EXPECT_EQ(UserSettings().MulNum, 4);
    EXPECT_EQ(UserSettings().LeftHQInfo, 1);
    EXPECT_NE(user.read("user.ini").find("MulNum=4"), std::string::npos);
    // An existing user.ini is not replaced.
    user.write("user_def.ini", "[Other]\r\nMulNum=16\r\n");
    // Loads again without Reset(). Had the defaults file been copied over user.ini a second time,
    // MulNum would now be 16.
    LoadUserSettings();
    EXPECT_EQ(UserSettings().MulNum, 4);
}

TEST_F(UserSettingsTest, EachRunShowsTheNextTipAndCountsOneStart)
{
    for (int run = 1; run <= 3; ++run) {
        // Drops the record in memory, so the numbers can pass from one run to the next only
        // through user.ini.
        Reset();
        LoadUserSettings();
        EXPECT_EQ(UserSettings().UseCount, run);
        // The two counters move at different moments: the load raises UseCount and the save raises
        // TipFilePos. Both start from nothing, so after run 2 the file holds 2 for each.
        SaveUserSettings();
        EXPECT_EQ(Value("Other", "TipFilePos"), std::to_string(run));
        EXPECT_EQ(Value("Other", "UseCount"), std::to_string(run));
    }
}

TEST_F(UserSettingsTest, SettingsTheSaverLeavesAloneStayAsStored)
{
    user.write("user.ini", "[Other]\r\nSimpleMode=1\r\nBigStatusBar=1\r\nnOftenUseZb=2\r\n[RATE]\r\nDOLLAR_RATE=6.5\r\n");
    LoadUserSettings();
    // Writable on purpose: the values changed here differ from the stored ones, so a saver that
    // wrote them would be noticed.
    UserSettingsRecord& r = UserSettings();
    r.SimpleMode = 0;
    r.BigStatusBar = 0;
    r.nOftenUseZb = 5;
    r.DOLLAR_RATE = 1.0f;
    // An old date that must not reach the file. The load has already stored today's date, and that
    // one is expected to remain.
    r.LastTime = 19990101;
    SaveUserSettings();
    EXPECT_EQ(Value("Other", "SimpleMode"), "1");
    EXPECT_EQ(Value("Other", "BigStatusBar"), "1");
    EXPECT_EQ(Value("Other", "nOftenUseZb"), "2");
    EXPECT_EQ(Value("Other", "OftenUseZb00"), "<none>");
    EXPECT_EQ(Value("RATE", "DOLLAR_RATE"), "6.5");
    EXPECT_EQ(Value("LevelUp", "LastTime"), std::to_string(Today()));
    EXPECT_EQ(Value("Other", "InsideOpenPage"), "<none>");
    // Switches are written as 0 or 1, the Gann step with three decimals.
    EXPECT_EQ(Value("Other", "ShowBS"), "1");
    // Any non-zero switch is stored as 1, so the 7 held in memory does not survive a save and a
    // new load.
    r.ShowBS = 7;
    r.JiangEnStep = 0.5f;
    SaveUserSettings();
    EXPECT_EQ(Value("Other", "ShowBS"), "1");
    EXPECT_EQ(Value("Other", "JiangEnStep"), "0.500");
}

TEST_F(UserSettingsTest, EmbeddedTabIsSavedOnlyWhenAsked)
{
    // Set before the load and kept until the save, because the saver takes both the permission and
    // the tab number from the program settings.
    ProgramSettings().startup.SaveEmbedTabSel = 1;
    ProgramSettings().startup.EmbedTabSel = 3;
    LoadUserSettings();
    // Treated as a switch when saved: 5 in the record becomes 1 in syscomm.ini.
    UserSettings().NLB = 5;
    SaveUserSettings();
    char buf[16] = {};
    // The tab number goes to the program folder, not to the user folder where the other settings
    // are stored.
    GetPrivateProfileStringA("Other", "EmbedTabSel", "", buf, sizeof buf, (program.winPath() + "connect.cfg").c_str());
    EXPECT_STREQ(buf, "3");
    GetPrivateProfileStringA("Other", "NLB", "", buf, sizeof buf, (user.winPath() + "syscomm.ini").c_str());
    EXPECT_STREQ(buf, "1");
}

// A converted text goes back to the file in the form it was read in, so the
// next start does not convert it a second time.
TEST_F(UserSettingsTest, DisplayTextsKeepTheirStoredForm)
{
    user.write("user.ini", "[Other]\r\nUserDef_CudPad=我的版面\r\nStatusGP2_Script=深证\r\n");
    LoadUserSettings();
    // Computed with the same conversion the loader uses, so the check does not depend on what the
    // converted text looks like.
    const std::string shown = ConvertText("我的版面");
    EXPECT_EQ(UserSettings().UserDef_CudPad, shown);
    SaveUserSettings();
    EXPECT_EQ(Value("Other", "UserDef_CudPad"), "我的版面");
    // The input file has no StatusGP1_Script, so this is the built-in label, and it too is stored
    // in its unconverted form.
    EXPECT_EQ(Value("Other", "StatusGP1_Script"), "上证");
    EXPECT_EQ(Value("Other", "StatusGP2_Script"), "深证");
    // Second start from the file just saved: the text must be converted once from the stored form
    // and give the same result as before.
    Reset();
    LoadUserSettings();
    EXPECT_EQ(UserSettings().UserDef_CudPad, shown);
    // A text changed during the run is written as it is held.
    UserSettings().UserDef_CudPad = "Other";
    SaveUserSettings();
    EXPECT_EQ(Value("Other", "UserDef_CudPad"), "Other");
}

TEST_F(UserSettingsTest, CoreReadersFollowTheRecord)
{
    user.write("user.ini", "[Other]\r\nHLIGHTNOWVOL=1200\r\nNetCondition=3\r\nHQRefreshTime=9\r\nFONTNAME1=Mono\r\n"
                           "FONTSIZE2=11\r\nMenuMode=1\r\nTqStart=20200101\r\nBoldZSTLine=1\r\n[RATE]\r\nDOLLAR_RATE=7.25\r\n");
    LoadUserSettings();
    EXPECT_EQ(SecurityChecks().bigVolume, 1200);
    // The input does not set a status stock, so this code is the record's default, handed on to
    // the market side.
    EXPECT_EQ(SecurityChecks().statusStocks[0].code, "999999");
    EXPECT_EQ(HistoryConfig().netCondition, 3);
    EXPECT_EQ(HistoryConfig().tqStart, 20200101);
    EXPECT_FLOAT_EQ(HistoryConfig().dollarRate, 7.25f);
    EXPECT_EQ(TradeClock().refreshSeconds, 9);
    // Key numbers count from 1 and font slots from 0: FONTNAME1 fills slot 0 and FONTSIZE2 fills
    // slot 1.
    EXPECT_STREQ(CurrentGdiFontSettings().font[0].face, "Mono");
    EXPECT_EQ(CurrentGdiFontSettings().font[1].height, 11);
    EXPECT_EQ(CurrentGdiFontSettings().boldZstLine, 1);
    const OP_Scheme_FontSlot fonts = BuildSchemeFonts();
    EXPECT_STREQ(fonts.font.font[0].face, "Mono");
    // The unary plus hands the macro a promoted copy of the value, so it does not bind a reference
    // to the member.
    EXPECT_EQ(+fonts.font.font[1].size, 11);
    EXPECT_EQ(+BuildSchemeMenu().menuMode, 1);
    // The fixture resets only the two settings records. These four objects are also process-wide
    // and would carry this test's values into later ones.
    TradeClock() = TradeClockState();
    HistoryConfig() = HistorySettings();
    SecurityChecks() = SecurityCheckSettings();
    CurrentGdiFontSettings() = DefaultGdiFontSettings();
}

// The remembered trading account and the version reminder come from
// user.ini into the account dialogs' record, and what the dialogs change
// there is what the exit writes back.
TEST_F(UserSettingsTest, AccountChoicesAreReadAtStartAndSavedAtExit)
{
    user.write("user.ini", "[Other]\r\nSaveZH=1\r\nWhichZHType=2\r\nSaveZHStr=88001234\r\nAWeekNoHint=1\r\n"
                           "NoHintStartDate=20261214\r\n");
    // Starts from an empty record, so the values checked below must come from the file. The
    // fixture does not reset this one.
    TheAccountChoices() = AccountChoices{};
    LoadUserSettings();
    const AccountChoices& c = TheAccountChoices();
    EXPECT_TRUE(c.rememberAccount);
    EXPECT_EQ(c.accountKindIndex, 2);
    EXPECT_EQ(c.account, "88001234");
    EXPECT_TRUE(c.weekNoHint);
    EXPECT_EQ(c.noHintStartDate, 20261214);
    // The dialogs are imitated by writing straight to their record; the saver has to read from
    // there and not from a copy taken at load time.
    TheAccountChoices().account = "99007777";
    TheAccountChoices().accountKindIndex = 4;
    TheAccountChoices().weekNoHint = false;
    SaveUserSettings();
    const std::string ini = Ini();
    char buf[32] = {};
    GetPrivateProfileStringA("Other", "SaveZHStr", "", buf, sizeof buf, ini.c_str());
    EXPECT_STREQ(buf, "99007777");
    EXPECT_EQ(GetPrivateProfileIntA("Other", "WhichZHType", -1, ini.c_str()), 4);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "AWeekNoHint", -1, ini.c_str()), 0);
    // Not remembered: no account text stays behind.
    TheAccountChoices().rememberAccount = false;
    SaveUserSettings();
    // The default "x" would come back if the key were missing, so the empty result proves the key
    // is there with an empty value.
    GetPrivateProfileStringA("Other", "SaveZHStr", "x", buf, sizeof buf, ini.c_str());
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetPrivateProfileIntA("Other", "SaveZH", -1, ini.c_str()), 0);
    TheAccountChoices() = AccountChoices{};
}

} // namespace
