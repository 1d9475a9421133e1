// The shell's small dialogs: the about box's title and key sequence, the
// tip of the day, the reminder rule, the countdown, the prompts.

#include "tests/support/TempFolder.h"

#include "platform/ini/Profile.h"
#include "platform/reg/Registry.h"
#include "platform/ui/MessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/login/ConnectConfig.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/app/StartupFolders.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// At most one edition suffix goes into the title, and the rows where several switches are on fix
// the priority: little flux first, then Torvel, Ferrow, the share mode and last the local data.
// The version is independent of the suffix and follows it, with a trailing space that belongs to
// the expected text.
TEST(AboutBox, TitleTakesOneEditionSuffixAndTheVersion)
{
    struct Case {
        int littleFlux, torvel, ferrow, share, localData, showVersion;
        const char* title;
    } const cases[] = {
        {0, 0, 0, 0, 0, 1, "QorWV5.61 "},
        {1, 1, 1, 1, 1, 0, "QorW(小流量版)"},
        {0, 1, 1, 0, 0, 0, "QorW(Torvel证券版)"},
        {0, 0, 1, 2, 0, 0, "QorW(Ferrow证券版)"},
        {0, 0, 0, 1, 1, 0, "QorW(无盘版-网卡个人目录)"},
        {0, 0, 0, 2, 0, 0, "QorW(无盘版-单独个人目录)"},
        {0, 0, 0, 0, 1, 1, "QorW(本地数据版)V5.61 "},
    };
    for (const Case& c : cases) {
        ConnectConfig cfg;
        cfg.titleName = "QorW";
        cfg.littleFluxVersion = c.littleFlux;
        cfg.torvelVersion = c.torvel;
        cfg.showVersion = c.showVersion;
        StartupSwitches sw;
        sw.FerrowStyle = c.ferrow;
        sw.ShareMode = c.share;
        sw.MAINVERSION = "5.61";
        EXPECT_EQ(AboutBoxTitle(cfg, sw, c.localData), c.title);
    }
    // The compiler's date form pads a one-digit day with a space, so "Dec  7" has to give 07. The
    // seconds are dropped: 09:05:33 becomes 0905.
    EXPECT_EQ(MakeBuildNo("Dec  7 2026", "09:05:33"), "20261207.0905");
    EXPECT_EQ(MakeBuildNo("", ""), "");
}

TEST(AboutBox, TheKeySequenceMustComeWholeAndInOrder)
{
    // The same dialog takes both runs, so what is left of the first, broken by its x, must not
    // count towards the second. The second run leaves the flag off until its last letter arrives.
    CAboutBoxDlg dlg;
    for (char c : std::string("mupxkra"))
        dlg.OnChar(c);
    EXPECT_FALSE(dlg.CreditsFlag());
    for (char c : std::string("mmupkr"))
        dlg.OnChar(c);
    EXPECT_FALSE(dlg.CreditsFlag());
    dlg.OnChar('a');
    EXPECT_TRUE(dlg.CreditsFlag());
    // The credits panel replaces the texts and clears the flag.
    dlg.ToggleCredits();
    EXPECT_NE(dlg.Panel(), nullptr);
    EXPECT_FALSE(dlg.CreditsFlag());
    dlg.ToggleCredits();
    EXPECT_EQ(dlg.Panel(), nullptr);
}

TEST(TipOfTheDay, LinesWrapAndMissingOrEmptyFilesSaySo)
{
    qortest::TempFolder folder;
    folder.write("Tips.dat", "first\r\nsecond\r\nthird\r\n");
    folder.write("Empty.dat", "");
    struct Case {
        const char* file;
        int pos;
        bool read;
        int posAfter;
        const char* text;
    } const cases[] = {
        {"Tips.dat", 1, true, 1, "second"},
        {"Tips.dat", 3, true, 0, "first"},
        {"Tips.dat", 99, true, 0, "first"},
        {"Empty.dat", 0, true, 0, "Tips文件中没有内容。"},
        {"Missing.dat", 0, false, 0, ""},
    };
    // Positions count from zero. With three lines, 3 and 99 both fall past the end and come back
    // as 0 with the first tip. An empty file still counts as read and supplies its own message,
    // while a missing one returns false and leaves the text empty.
    for (const Case& c : cases) {
        // ReadTipLine writes the corrected position back, so it gets a copy of the const table's
        // value.
        int pos = c.pos;
        std::string text;
        EXPECT_EQ(ReadTipLine(folder.winPath() + c.file, pos, text), c.read) << c.file << c.pos;
        EXPECT_EQ(pos, c.posAfter) << c.file << c.pos;
        EXPECT_EQ(text, c.text) << c.file << c.pos;
    }
    // The dialog writes its results back into these two variables, so both have to outlive it.
    int pos = 0, start = 1;
    CTipOfDayDlg missing(folder.winPath() + "Missing.dat", pos, start);
    missing.OnInitDialog();
    EXPECT_TRUE(missing.FileMissing());
    EXPECT_FALSE(missing.item(CTipOfDayDlg::IDC_NEXT)->isEnabled());
    EXPECT_EQ(static_cast<QLabel*>(missing.item(CTipOfDayDlg::IDC_TIP))->text(), u"每日一帖文件Tips.txt不存在!"_qs);

    // Starting on the last of three tips, Next wraps to 0, but Previous at 0 stays there and does
    // not wrap back to the end.
    pos = 2;
    CTipOfDayDlg dlg(folder.winPath() + "Tips.dat", pos, start);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.TipText(), "\n   third");
    dlg.OnNext();
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(dlg.TipText(), "\n   first");
    dlg.OnPrevious();
    EXPECT_EQ(pos, 0);
    dlg.CheckDlgButton(CTipOfDayDlg::IDC_STARTUP, BST_UNCHECKED);
    dlg.OnOK();
    EXPECT_EQ(start, 0);
}

TEST(UpgradeReminder, ComesAtAHundredAndWritesTheDate)
{
    // Dates are yyyymmdd numbers compared by plain difference: 20261214 - 20261115 is 99 and too
    // early, 20261215 gives 100 and is due.
    EXPECT_FALSE(UpgradeReminderDue(20261214, 20261115, 0, 0, 0));
    EXPECT_TRUE(UpgradeReminderDue(20261215, 20261115, 0, 0, 0));
    // A last date of 0 means no reminder, however large the difference. In the three checks below,
    // a single non-zero flag is enough to suppress it.
    EXPECT_FALSE(UpgradeReminderDue(20261215, 0, 0, 0, 0));
    EXPECT_FALSE(UpgradeReminderDue(20261215, 20261115, 1, 0, 0));
    EXPECT_FALSE(UpgradeReminderDue(20261215, 20261115, 0, 1, 0));
    EXPECT_FALSE(UpgradeReminderDue(20261215, 20261115, 0, 0, 1));

    qortest::TempFolder folder;
    const std::string ini = folder.winPath() + "user.ini";
    struct Case {
        int result;
        int quiet;
        int32_t lastAfter;
    } const cases[] = {{IDOK, 0, 20261215}, {IDCANCEL, 1, 20261215}, {IDCANCEL, 0, 20261115}};
    for (const Case& c : cases) {
        // Set anew for each case, because the run before may have moved the date on.
        UserSettings().LastTime = 20261115;
        // A static needs no capture in the lambda. It is assigned separately because an
        // initializer would run only once and keep every pass on the first case.
        static const Case* current;
        current = &c;
        RunUpgradeReminder(nullptr, 20261215, ini, [](CUpgradeReminderDlg& dlg) {
            dlg.quiet = current->quiet;
            return current->result;
        });
        EXPECT_EQ(UserSettings().LastTime, c.lastAfter);
        // The cases share one ini file. The last one, cancelled without quiet, therefore passes
        // only if the old date is written over the 20261215 left by the case before.
        EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntA("LevelUp", "LastTime", 0, ini.c_str())), c.lastAfter);
    }
}

TEST(Countdown, ShowsMinutesAndSecondsAndEndsAfterZero)
{
    CCountdownDlg dlg;
    dlg.seconds = 300;
    dlg.message = "服务器正在初始化今日数据";
    int result = -1;
    // DoModal blocks, so the ticks are queued to run inside its event loop, where the dialog is
    // already on screen.
    QTimer::singleShot(0, &dlg, [&] {
        // A tick counts down before it shows the time, so 300 seconds read 04:59 after the first
        // one.
        dlg.Tick();
        EXPECT_EQ(dlg.CountText(), "04:59");
        dlg.seconds = 2;
        dlg.Tick();
        EXPECT_EQ(dlg.CountText(), "00:01");
        EXPECT_TRUE(dlg.isVisible());
        dlg.Tick();
        EXPECT_EQ(dlg.CountText(), "00:00");
    });
    // If the countdown fails to close the dialog, this ends it after ten seconds with -1, so the
    // test fails on the result instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] { dlg.EndDialog(-1); });
    guard.start(10000);
    result = dlg.DoModal();
    EXPECT_EQ(result, IDOK);
}

TEST(Prompts, TheCheckBoxHidesForAOneCharacterTextAndTakesItsState)
{
    CAskAgainDlg ask;
    ask.message = "行情连接被断开,是否尝试重新连接主站?";
    // One character, though more than one byte: the length that hides the box is counted in
    // characters.
    ask.checkText = "掉";
    ask.OnInitDialog();
    EXPECT_TRUE(ask.item(CAskAgainDlg::IDC_CHECK)->isHidden());
    CAskAgainDlg ask2;
    ask2.checkText = "掉线不提示,在后台自动重连几次";
    ask2.OnInitDialog();
    // The dialogs are never shown here, so isVisible would be false in both cases; isHidden tells
    // whether the box itself was hidden.
    EXPECT_FALSE(ask2.item(CAskAgainDlg::IDC_CHECK)->isHidden());
    ask2.CheckDlgButton(CAskAgainDlg::IDC_CHECK, BST_CHECKED);
    // OnOK is what carries the box's state into checked.
    ask2.OnOK();
    EXPECT_EQ(ask2.checked, 1);

    CNoticeSwitchDlg notice;
    notice.checkShown = 0;
    notice.OnInitDialog();
    EXPECT_TRUE(notice.item(CNoticeSwitchDlg::IDC_CHECK)->isHidden());

    CInputTextDlg input;
    input.title = "方案名称";
    // The field works both ways: OnInitDialog puts its text into the dialog and OnOK reads it
    // back, so an untouched prompt returns what it was given.
    input.result = "红黑";
    input.OnInitDialog();
    input.OnOK();
    EXPECT_EQ(input.result, "红黑");
}

} // namespace

// Start-up keeps the profile key's recent files: up to four, in order, up
// to the first one missing.
TEST(ProfileKey, RecentFilesStopAtTheFirstGapAndTheLimit)
{
    qortest::TempFolder folder;
    setenv("QOR_CONFIG_DIR", (folder.path() / "cfg").c_str(), 1);
    // Nothing has created the key yet, and that must give an empty list.
    EXPECT_TRUE(LoadRecentFileList(4).empty());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (ProfileKeyPath() + "\\Recent File List").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    auto put = [&](const char* name, const char* value) {
        // The size of a REG_SZ value includes the closing zero, hence the + 1.
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    };
    put("File1", "C:\\a.sp");
    put("File2", "C:\\b.sp");
    // File3 is left out on purpose, so File4 must not appear although it exists.
    put("File4", "C:\\d.sp");
    EXPECT_EQ(LoadRecentFileList(4), (std::vector<std::string>{"C:\\a.sp", "C:\\b.sp"}));
    // Filling the gap brings File4 back into the list, while File5 lies beyond the limit of four.
    put("File3", "C:\\c.sp");
    put("File5", "C:\\e.sp");
    EXPECT_EQ(LoadRecentFileList(4), (std::vector<std::string>{"C:\\a.sp", "C:\\b.sp", "C:\\c.sp", "C:\\d.sp"}));
    RegCloseKey(key);
    EXPECT_EQ(ProfileKeyPath(), "Software\\Local AppWizard-Generated Applications\\QorW");
    // The environment belongs to the whole process, so the setting is removed before other tests
    // run.
    unsetenv("QOR_CONFIG_DIR");
}
