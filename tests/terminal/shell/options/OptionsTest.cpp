// The system options sheet and its general pages: the edits' rules and
// range checks, the often-used indicators, what OK applies and the commands
// that open the sheet.

#include "tests/terminal/shell/dispatch/DispatchTestSupport.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "shared/controls/HotKeyCtrl.h"
#include "shared/controls/NewMenu.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/shell/options/SystemOptions.h"
#include "terminal/shell/options/TabSetPage.h"
#include "terminal/shell/options/ExternPage.h"
#include "terminal/shell/options/WarnPages.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/shell/options/ColorPage.h"
#include "terminal/shell/settings/ColorSchemes.h"
#include "terminal/view/SchemeTable.h"
#include "terminal/market/MarketCache.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>

namespace {

using disptest::Dispatcher;

// Fixture for the options pages. It builds on Dispatcher, which supplies the running frame and the
// list of message texts, and adds a calculation engine, default layout tables and a message box
// whose answer the test picks.
class Options : public Dispatcher {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so the engine, the tables and the hook set below are the
        // ones in force when the test body starts.
        Dispatcher::SetUp();
        // A fatal failure here ends SetUp and googletest then skips the test body, so no test
        // works on an engine that did not start.
        ASSERT_EQ(InitCalcEngine(), 1);
        // The layout tables are shared by the whole process and some tests change them. Without
        // this reset a swapped column in one test would enable the default buttons in the next.
        Layouts() = LayoutTables();
        // The hook reads the answer anew at each call, so a test can switch from No to Yes between
        // two clicks on the same page.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    // Expected texts are written as GBK literals. ConvertText brings them to the bytes that code
    // page 950 decodes, which gives the text as the message boxes show it.
    static QString Big5Of(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }
    // Looks through all texts collected since the last clear, and a text that merely contains the
    // wanted one counts too. Clear the list before the step under test, or an earlier message can
    // satisfy the check.
    bool Said(const char* gbk) const
    {
        for (const QString& b : boxes)
            if (b == Big5Of(gbk) || b.contains(Big5Of(gbk)))
                return true;
        return false;
    }
    // Qt does not emit editingFinished for a text set by code, so it is emitted by hand; the rules
    // that run on leaving the edit hang on it. The assertion ends this helper, not the calling
    // test.
    static void Type(CPropertyPage& page, int id, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(page.item(id));
        ASSERT_NE(e, nullptr);
        e->setText(text);
        emit e->editingFinished();
    }
    // Goes through click(), so the page's handlers run as for a user. Qt ignores click() on a
    // disabled button, so a control has to be enabled by the earlier steps or nothing happens.
    static void Click(CPropertyPage& page, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(page.item(id));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    // The id must belong to a line edit, as the result of the cast is used without a check.
    static QString TextOf(CPropertyPage& page, int id) { return qobject_cast<QLineEdit*>(page.item(id))->text(); }
    // The file name is appended directly, so the user folder has to end with its separator.
    std::string UserIni() const { return AppGlobals().userFolder + "user.ini"; }
    // What each message box returns; tests set IDYES or IDNO before the click that asks.
    int answer = IDOK;
};

// A typed period passes two stages. Leaving the edit holds it within the edit's own limits, and OK
// then raises it to the least usable value, in some cases with a message.
TEST_F(Options, PeriodEditsFollowTheirRulesOnLeavingAndOnOk)
{
    // The two results are kept apart because they can differ: a 2 in edit 1038 still shows 2 after
    // leaving and becomes 4 on OK.
    struct Row {
        int id;
        const char* typed;
        const char* shownAfterLeaving;
        int storedAfterOk;
        const char* okMessage; // null: none
    };
    // Traced for 1038 with "0": leaving makes it 1, OK makes it 4 and says so. For 1039 with "2"
    // leaving already gives 4, so OK has nothing to correct and stays silent.
    const Row rows[] = {
        {1038, "700", "600", 600, nullptr}, // held at the top of the range
        {1038, "2", "2", 4, "您设置的自动换页时间太小,系统自动恢复成4秒钟!"},
        {1038, "0", "1", 4, "您设置的自动换页时间太小,系统自动恢复成4秒钟!"},
        {1039, "2", "4", 4, nullptr},
        {1039, "100", "60", 60, nullptr},
        {1043, "0", "1", 5, "您设置的状态栏刷新时间太小,系统自动恢复成5秒钟!"},
        {1043, "30", "30", 30, nullptr},
    };
    // Each row gets a page of its own and an empty message list, so neither a typed value nor a
    // message carries over to the next row.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " " + r.typed);
        boxes.clear();
        COtherPage page;
        page.OnSetActive();
        Type(page, r.id, QString::fromLatin1(r.typed));
        EXPECT_EQ(TextOf(page, r.id), QString::fromLatin1(r.shownAfterLeaving));
        // OnKillActive comes before OnOK, in the order the sheet uses them: it checks the edits
        // and brings the controls' state into the page's values.
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
        // Picks the stored field that belongs to the row's edit; 1043 is what remains after 1038
        // and 1039.
        const int stored = r.id == 1038 ? page.values.AutoPageTime : r.id == 1039 ? page.values.HQRefreshTime
                                                                                  : page.values.StatusRefreshTime;
        EXPECT_EQ(stored, r.storedAfterOk);
        // A row with a message needs that message to be found; a row without one needs the list to
        // be empty, so an unexpected box fails it.
        EXPECT_EQ(r.okMessage ? Said(r.okMessage) : boxes.empty(), true);
    }
}

// First the limits are tried on single pages through OnKillActive, then the same refusal is
// followed through a real sheet, where it must stop both a page change and OK.
TEST_F(Options, RangeChecksKeepTheUserOnThePageAndTheSheetOpen)
{
    struct Row {
        int id;
        const char* value;
        bool passes;
    };
    // Several rows stand on the two sides of a limit: 9 fails and 10 passes for 1056, 999 passes
    // and 1000 fails for 1907. Text that is no number is refused as well.
    const Row rows[] = {
        {1056, "9", false},   {1056, "10", true},   {1056, "100001", false}, {1073, "100000", true},
        {1061, "61", false},  {1058, "0", false},   {1058, "200", true},     {1059, "301", false},
        {1907, "1000", false}, {1907, "999", true}, {1056, "abc", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " " + r.value);
        COtherPage page;
        page.OnSetActive();
        // The interval edit is checked as well when it is disabled.
        Type(page, r.id, QString::fromLatin1(r.value));
        // Cleared after typing, so that just the boxes from the check itself are counted.
        boxes.clear();
        // The comparison with FALSE turns the BOOL into a bool; any non-zero value then counts as
        // passed.
        EXPECT_EQ(page.OnKillActive() != FALSE, r.passes);
        // A refusal must be explained to the user, and an accepted value must raise no box.
        EXPECT_EQ(boxes.empty(), r.passes);
    }

    // In the sheet: a failed check keeps the page and the sheet.
    CMyPropertySheet sheet;
    // The pages are locals declared after the sheet and so are destroyed before it. A Qt parent
    // deletes the children it still has, which must not happen to objects on the stack.
    COtherPage general;
    COther2Page general2;
    sheet.AddPage(&general);
    sheet.AddPage(&general2);
    sheet.show();
    QApplication::processEvents();
    // The sheet shows its first page at once, while the second must not count as shown until it
    // has been opened.
    ASSERT_TRUE(general.WasShown());
    // 5 is below the minimum of 10 for this edit, so the page refuses to be left.
    Type(general, 1056, u"5"_qs);
    sheet.SetActivePage(1);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
    EXPECT_FALSE(general2.WasShown());
    // A result of 0 is also what a dialog has before it ends, so the visible window is the proof
    // that OK did not close it.
    sheet.accept();
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_TRUE(sheet.isVisible());
    Type(general, 1056, u"50"_qs);
    // With 50 the check passes, and the same two steps that were refused before now go through.
    sheet.SetActivePage(1);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
    EXPECT_TRUE(general2.WasShown());
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // The value typed into 1056 has arrived in the field behind that edit.
    EXPECT_EQ(general.values.HLIGHTAMOUT, 50);
    sheet.tabs()->clear(); // the pages are the test's own
}

// Runs in three steps: the settings decide which buttons are ticked and enabled, clicks open
// further controls, and OnKillActive turns the buttons back into numbers.
TEST_F(Options, ChecksRadiosAndTheirEnabling)
{
    // The settings are filled before the page is made, as the page takes its start values from
    // them.
    UserSettings().MulNum = 16;
    UserSettings().LongHighLine = 1;
    UserSettings().XHidden = 0;
    UserSettings().AutoHideBar = 1;
    COtherPage page;
    page.OnSetActive();
    EXPECT_EQ(page.IsDlgButtonChecked(1053), BST_CHECKED);
    // "use the solid selection" is LongHighLine inverted.
    EXPECT_EQ(page.IsDlgButtonChecked(1046), BST_UNCHECKED);
    // No vertical lines: neither the fixed interval nor its edit.
    EXPECT_FALSE(page.item(1906)->isEnabled());
    EXPECT_FALSE(page.item(1907)->isEnabled());
    // The four position buttons are closed while AutoHideBar is 1. The click on 1832 below clears
    // it and opens them.
    for (int id : {1066, 1067, 1068, 1069})
        EXPECT_FALSE(page.item(id)->isEnabled());
    // The three controls form a chain: 1054 opens the choice 1906, and 1907 stays closed until
    // 1906 is ticked too.
    Click(page, 1054);
    EXPECT_TRUE(page.item(1906)->isEnabled());
    EXPECT_FALSE(page.item(1907)->isEnabled());
    Click(page, 1906);
    EXPECT_TRUE(page.item(1907)->isEnabled());
    Click(page, 1832);
    EXPECT_TRUE(page.item(1068)->isEnabled());
    // The click on 1068 counts because 1832 was clicked before; on a disabled button it would be
    // ignored and ToolBarPos would not become 2.
    Click(page, 1046);
    Click(page, 1051);
    Click(page, 1068);
    // 1051 and 1053 belong to one radio group, so choosing the first has cleared the second;
    // MulNum goes from 16 to 4.
    EXPECT_EQ(page.IsDlgButtonChecked(1053), BST_UNCHECKED);
    ASSERT_TRUE(page.OnKillActive());
    // Button 1046 is now ticked, and since it shows the setting inverted, the stored value goes
    // from 1 to 0.
    EXPECT_EQ(page.values.LongHighLine, 0);
    EXPECT_EQ(page.values.MulNum, 4);
    EXPECT_EQ(page.values.ToolBarPos, 2);
    EXPECT_EQ(page.values.AutoHideBar, 0);
    EXPECT_EQ(page.values.XHidden, 1);
    EXPECT_EQ(page.values.BeFixedXAxis, 1);
    // Every click of the volume adjustment explains it.
    boxes.clear();
    Click(page, 1060);
    Click(page, 1060);
    EXPECT_EQ(boxes.size(), 2u);
}

// Each of the three buttons compares one table with its defaults: 1045 the layouts, 1047 the
// column widths, 1048 the indicator parameters. The test puts two of the three off their defaults.
TEST_F(Options, DefaultButtonsAreEnabledOnlyWhenSomethingDiffers)
{
    {
        // With the tables as SetUp left them nothing differs, so all three buttons start disabled.
        COtherPage page;
        page.OnSetActive();
        EXPECT_FALSE(page.item(1045)->isEnabled());
        EXPECT_FALSE(page.item(1047)->isEnabled());
        EXPECT_FALSE(page.item(1048)->isEnabled());
    }
    const LayoutTables defaults;
    // A swap keeps the same entries in another order, so the comparison has to go position by
    // position to notice it.
    std::swap(Layouts().layout1[5], Layouts().layout1[6]);
    Layouts().widths[30] += 0.00005f; // within the tolerance
    CalcInterface* calc = GetCalcEngine();
    tag_INDEXINFO* first = (*calc)[0];
    // Guards the next line, which writes to the first parameter.
    ASSERT_GT(first->paramCount, 0);
    // One value out of the several a parameter holds is moved off the default, and that alone must
    // enable the button.
    first->params[0].value[3] = first->params[0].defaultValue + 1;
    COtherPage page;
    page.OnSetActive();
    EXPECT_TRUE(page.item(1045)->isEnabled());
    EXPECT_FALSE(page.item(1047)->isEnabled());
    EXPECT_TRUE(page.item(1048)->isEnabled());

    // No keeps everything; Yes restores and disables.
    answer = IDNO;
    // The question is answered with No, so the swapped layout has to survive the click.
    Click(page, 1045);
    EXPECT_NE(Layouts().layout1, defaults.layout1);
    answer = IDYES;
    Click(page, 1045);
    EXPECT_EQ(Layouts().layout1, defaults.layout1);
    EXPECT_FALSE(page.item(1045)->isEnabled());
    Click(page, 1048);
    // The pointer leads into the engine's own table, so this shows that the engine itself was
    // restored and not just the page.
    EXPECT_EQ(first->params[0].value[3], first->params[0].defaultValue);
    EXPECT_FALSE(page.item(1048)->isEnabled());
    // A difference of 1 is well beyond the tolerance that let 0.00005 pass. The check is static
    // and needs no page.
    Layouts().widths[30] += 1;
    EXPECT_TRUE(COtherPage::ColumnWidthsDiffer());
}

// Follows the list from full to its last entry and then to the file. The order of steps matters,
// as each refusal depends on how many entries are left at that point.
TEST_F(Options, OftenUsedIndicatorsAreBoundedUniqueAndWrittenOnOk)
{
    COther2Page page;
    page.OnSetActive();
    // The default list already holds the maximum of 22, so the first attempt to add is a refusal
    // without further preparation.
    ASSERT_EQ(page.oftenUsed.size(), 22u);
    EXPECT_EQ(page.chosen()->topLevelItemCount(), 22);
    // The special chart kinds follow the engine's indicators.
    QTreeWidget* all = page.available();
    const int n = all->topLevelItemCount();
    ASSERT_GT(n, 8);
    EXPECT_EQ(all->topLevelItem(n - 8)->text(0), u"EQUVOL"_qs);
    // The last eight rows, n - 8 to n - 1, are the special kinds. The page therefore opens on row
    // n - 9, the last of the engine's own indicators.
    EXPECT_EQ(all->indexOfTopLevelItem(all->currentItem()), n - 9);

    // Full: the 23rd is refused.
    all->setCurrentItem(all->topLevelItem(n - 1));
    boxes.clear();
    EXPECT_FALSE(page.OnAdd());
    EXPECT_TRUE(Said("常用指标数已经达到上限22个,请先删除掉一部分再添加!"));
    // A duplicate is refused; a name differing in case is another one.
    page.chosen()->setCurrentItem(page.chosen()->topLevelItem(0));
    // Removing the first entry leaves 21 and so makes room for exactly one.
    ASSERT_TRUE(page.OnRemove());
    EXPECT_EQ(page.oftenUsed.front(), "DMI");
    // The list is changed directly to hold a lower-case twin. TOW is then still accepted, which
    // shows that names are compared with their case.
    page.oftenUsed.front() = "tow";
    all->setCurrentItem(all->topLevelItem(n - 1));
    ASSERT_TRUE(page.OnAdd());
    EXPECT_EQ(page.oftenUsed.back(), "TOW");
    boxes.clear();
    EXPECT_FALSE(page.OnAdd());
    // The list is back at 22 and TOW is in it, so both reasons for a refusal hold; the test
    // accepts whichever is reported.
    EXPECT_TRUE(Said("此指标在常用指标中已经存在!") || Said("常用指标数已经达到上限22个,请先删除掉一部分再添加!"));
    // Moving: nothing past the top.
    page.chosen()->setCurrentItem(page.chosen()->topLevelItem(0));
    // At the top, moving up leaves the order as it is; moving down then swaps the first two
    // entries.
    page.OnMove(true);
    EXPECT_EQ(page.oftenUsed.front(), "tow");
    page.OnMove(false);
    EXPECT_EQ(page.oftenUsed[1], "tow");
    // The selection goes with the moved entry, so repeated moves keep acting on the same one.
    EXPECT_EQ(page.chosen()->indexOfTopLevelItem(page.chosen()->currentItem()), 1);
    // The last one stays.
    while (page.oftenUsed.size() > 1) {
        // A row is selected again before each removal, since OnRemove works on the current row.
        // The loop ends with one entry left.
        page.chosen()->setCurrentItem(page.chosen()->topLevelItem(0));
        ASSERT_TRUE(page.OnRemove());
    }
    boxes.clear();
    page.chosen()->setCurrentItem(page.chosen()->topLevelItem(0));
    EXPECT_FALSE(page.OnRemove());
    EXPECT_TRUE(Said("常用指标至少要保留一个!"));
    EXPECT_TRUE(page.IsModified());

    // OK writes the list and the style at once.
    Click(page, 2903);
    Click(page, 1376);
    ASSERT_TRUE(page.OnKillActive());
    boxes.clear();
    page.OnOK();
    EXPECT_TRUE(Said("上网环境的设置需要重新进入系统才能生效!"));
    EXPECT_EQ(UserSettings().NetCondition, 3);
    EXPECT_EQ(UserSettings().nOftenUseZb, 1);
    const std::string ini = UserIni();
    // With -1 as default a missing key reads as a huge unsigned number. That matters most for
    // SimpleMode, where a written 0 has to be told from no entry.
    EXPECT_EQ(GetPrivateProfileIntA("Other", "nOftenUseZb", -1, ini.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "SimpleMode", -1, ini.c_str()), 0u);
    char name[32] = {};
    // The entries are numbered with two digits from 00, so this key holds the first of the list.
    GetPrivateProfileStringA("Other", "OftenUseZb00", "", name, sizeof name, ini.c_str());
    EXPECT_EQ(std::string(name), page.oftenUsed[0]);
}

// Calls the function behind OK directly with hand-filled pages; no control is touched, so what
// counts is what it does with the pages' values.
TEST_F(Options, OkAppliesTheGeneralOptionsToTheFrame)
{
    // A known start, so that the first call sees a change of position and no change of auto-hide.
    UserSettings().ToolBarPos = 0;
    UserSettings().AutoHideBar = 0;
    COtherPage general;
    COther2Page general2;
    COther4Page general4;
    general.values.ToolBarPos = 3;
    general.values.HLIGHTAMOUT = 321;
    general.values.AutoPageTime = 30;
    general.values.nTreePosition = 1;
    boxes.clear();
    // The first place is null, so the call also has to manage with a page that does not take part.
    ApplySystemOptions(frame.get(), {nullptr, &general, &general2, &general4});
    const UserSettingsRecord& us = UserSettings();
    EXPECT_EQ(us.ToolBarPos, 3);
    EXPECT_EQ(us.HLIGHTAMOUT, 321);
    EXPECT_EQ(us.AutoPageTime, 30);
    EXPECT_EQ(us.nTreePosition, 1);
    // Only the position changed: re-docked at once, no restart message.
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(frame->ToolBarDock(), nullptr);
    // ToolBarPos 3 stands for the bottom edge.
    EXPECT_EQ(frame->ToolBarDock()->side(), CMyDockBar::Bottom);
    general.values.AutoHideBar = 1;
    ApplySystemOptions(frame.get(), {nullptr, &general, &general2, &general4});
    EXPECT_TRUE(Said("工具栏自动隐藏需要重新进入系统才能生效!"));
    // The bar has gone to the top although the test has changed nothing but AutoHideBar since it
    // stood at the bottom.
    EXPECT_EQ(frame->ToolBarDock()->side(), CMyDockBar::Top);
}

// Feeds keys straight to the page's key handler. Taken means the page used up the key, which is
// not the same as changing the field: the Super key is taken and the field keeps Alt + X.
TEST_F(Options, TheHotKeyFieldTakesKeysAsTheTerminalHidesWithThem)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        UINT vk, mods; // the field afterwards
    };
    const UINT ctrlAlt = CHotKeyCtrl::HOTKEYF_CONTROL | CHotKeyCtrl::HOTKEYF_ALT;
    // Plain letters and digits get Ctrl + Alt added, since alone they would collide with typing.
    // F5 and Return stand without modifiers; Tab, Space and K with Ctrl are passed on and leave
    // the field alone.
    const Row rows[] = {
        {Qt::Key_K, Qt::NoModifier, true, 'K', ctrlAlt},
        {Qt::Key_F5, Qt::NoModifier, true, 0x74, 0},
        {Qt::Key_Return, Qt::NoModifier, true, 0x0D, 0},
        {Qt::Key_7, Qt::NoModifier, true, '7', ctrlAlt},
        {Qt::Key_Tab, Qt::NoModifier, false, 'X', CHotKeyCtrl::HOTKEYF_ALT},
        {Qt::Key_Space, Qt::NoModifier, false, 'X', CHotKeyCtrl::HOTKEYF_ALT},
        {Qt::Key_Super_L, Qt::NoModifier, true, 'X', CHotKeyCtrl::HOTKEYF_ALT},
        {Qt::Key_K, Qt::ControlModifier, false, 'X', CHotKeyCtrl::HOTKEYF_ALT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        COther3Page page;
        page.OnSetActive();
        // 88 is the letter X. The rows that expect an unchanged field mean nothing unless the
        // field starts there.
        ASSERT_EQ(page.hotKey()->VirtualKey(), 88u);
        EXPECT_EQ(page.OnHotKeyPress(r.key, r.modifiers), r.taken);
        EXPECT_EQ(page.hotKey()->VirtualKey(), r.vk);
        EXPECT_EQ(page.hotKey()->Modifiers(), r.mods);
    }
    COther3Page page;
    page.OnSetActive();
    EXPECT_EQ(page.hotKey()->text(), u"Alt + X"_qs);
    // Off: neither the field nor its note.
    EXPECT_FALSE(page.item(1766)->isEnabled());
    // Ticking 1807 switches the key on and opens the field. K alone is then stored with Ctrl +
    // Alt, which is 2 + 4, the 6 checked below.
    Click(page, 1807);
    EXPECT_TRUE(page.item(1766)->isEnabled());
    page.OnHotKeyPress(Qt::Key_K, Qt::NoModifier);
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(UserSettings().BOSSKEY, 1);
    EXPECT_EQ(UserSettings().VIRTKEY, 'K');
    EXPECT_EQ(UserSettings().COMBOKEY, 6);
}

// Covers the figures of the interface page: the two scales that are cut and clamped, the rate that
// goes to the ini file, the menu style and the least big-volume value.
TEST_F(Options, InterfaceValuesAreClampedAndRatesWrittenAtOnce)
{
    struct Row {
        const char* scale;
        const char* sect;
        int storedScale, storedSect;
    };
    // Fractions are cut off, not rounded, and the result is held in range: 2.9 gives 2 and 12.7
    // gives 12, while 0.5 and -3 end at 1, 20000 at 10000 and 150 at 100.
    const Row rows[] = {{"0.5", "2.9", 1, 2}, {"20000", "150", 10000, 100}, {"12.7", "-3", 12, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scale);
        COther3Page page;
        page.OnSetActive();
        Type(page, 1844, QString::fromLatin1(r.scale));
        Type(page, 1845, QString::fromLatin1(r.sect));
        Type(page, 7012, u"6.5"_qs);
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
        EXPECT_EQ(UserSettings().PerScale, r.storedScale);
        EXPECT_EQ(UserSettings().PerSect, r.storedSect);
    }
    char rate[32] = {};
    GetPrivateProfileStringA("RATE", "DOLLAR_RATE", "", rate, sizeof rate, UserIni().c_str());
    // The rate typed as 6.5 is written with three decimals.
    EXPECT_STREQ(rate, "6.500");
    EXPECT_FLOAT_EQ(UserSettings().DOLLAR_RATE, 6.5f);
    // The menu style follows the two choices.
    COther3Page page;
    page.OnSetActive();
    EXPECT_FALSE(page.item(1777)->isEnabled());
    // 1777 opens after 1768 is ticked; both ticked together give the menu drawing mode 3.
    Click(page, 1768);
    EXPECT_TRUE(page.item(1777)->isEnabled());
    Click(page, 1777);
    // 399 is one below the limit and keeps the user on the page; 400 is the least value that
    // passes.
    Type(page, 1769, u"399"_qs);
    EXPECT_FALSE(page.OnKillActive());
    Type(page, 1769, u"400"_qs);
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(CNewMenu::MenuDrawMode(), 3);
    EXPECT_EQ(UserSettings().BigVolTick, 400);

    // Without the edition switch the control style is neither shown nor kept.
    WritePrivateProfileStringA("Other", "EnableClassXP", "0", (AppGlobals().programFolder + "connect.cfg").c_str());
    COther3Page hidden;
    EXPECT_EQ(hidden.ClassXP, 0);
    // The page is never shown, so isVisible would be false for any control on it; isHidden tells
    // that this one was hidden on purpose.
    EXPECT_TRUE(hidden.item(1778)->isHidden());
}

// Covers three things on one page kind: how a status bar slot gets its text and code, which
// choices close others, and how the stored bar count opens.
TEST_F(Options, StatusSlotsAndChartOptions)
{
    // A small generated market without extended markets is enough, as the test uses just one of
    // its securities.
    marketgen::Options o;
    o.szCount = 20;
    o.shCount = 20;
    o.extCount = 0;
    qortest::TempFolder market;
    ASSERT_TRUE(marketgen::WriteFolder(market.winPath(), marketgen::Generate(o), o));
    CStockDataStore store;
    // The folder has to be set before the tables are loaded from it.
    store.SetUserFolder(market.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);
    // The test relies on this store being the one StockStore() gives, since it edits a record here
    // and expects the page to see the change.
    ASSERT_EQ(StockStore(), &store);
    StockRecord* index = store.GetStock(3);
    ASSERT_NE(index, nullptr);
    // The table holds names in converted form, so the GBK literal is converted before it goes in.
    std::snprintf(index->name, sizeof index->name, "%s", ConvertText("上证指数"));

    struct Row {
        float close;
        const char* typed; // null: the question is cancelled
        const char* shown; // GBK
    };
    // The room for the text shrinks with the price: 8 bytes at 10.0, 4 bytes at 1234.5. "A上证指数" at
    // 1234.5 keeps A and one character, 3 bytes, because a second character would need 5.
    const Row rows[] = {
        {1234.5f, "上证指数", "上证"},
        {10.0f, "上证指数", "上证指数"},
        {10.0f, "AB上证指数", "AB上证指"},
        {1234.5f, "A上证指数", "A上"}, // never half a character
        {1234.5f, nullptr, nullptr},   // slot 1 keeps its text
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed ? r.typed : "cancel");
        index->storedClose = r.close;
        COther4Page page;
        page.OnSetActive();
        std::string prefilled;
        page.pickSecurity = [] { return 3; };
        // Stands in for the input box: it notes the text offered and returns false for a cancelled
        // question or the typed text otherwise.
        page.askText = [&](std::string& text) {
            prefilled = text;
            if (!r.typed)
                return false;
            text = r.typed;
            return true;
        };
        page.OnSetSlot(0);
        // After a cancel the slot must still hold the text from the settings; otherwise it holds
        // the shortened text in converted form.
        EXPECT_EQ(page.statusSlots[0].script, r.shown ? std::string(ConvertText(r.shown)) : UserSettings().StatusGP_Script[0]);
        if (r.typed) {
            // The name as the table holds it, back in the program's code page.
            EXPECT_EQ(prefilled, plat::Recode(950, 936, ConvertText("上证指数")));
            // Exactly six bytes are taken, so the comparison does not depend on a terminator
            // behind the code.
            EXPECT_EQ(page.statusSlots[0].code, std::string(index->code, 6));
            EXPECT_EQ(page.statusSlots[0].market, index->market);
        }
    }

    COther4Page page;
    // -1 means that no security was picked.
    page.pickSecurity = [] { return -1; };
    page.OnSetActive();
    page.OnSetSlot(1); // nothing chosen: unchanged
    EXPECT_EQ(page.statusSlots[1].code, "399001");
    // The big status bar disables slot 4 at once.
    EXPECT_TRUE(page.item(1595)->isEnabled());
    Click(page, 1075);
    EXPECT_FALSE(page.item(1595)->isEnabled());
    EXPECT_FALSE(page.item(1846)->isEnabled());
    // The big quote layout disables the bars choice and the three figures.
    Click(page, 1072);
    EXPECT_FALSE(page.item(1071)->isEnabled());
    EXPECT_FALSE(page.item(1373)->isEnabled());
    // No to the local-data question leaves the box cleared.
    answer = IDNO;
    // The click ticks the box and raises the question; the No from the hook takes the tick back.
    Click(page, 1932);
    EXPECT_EQ(page.IsDlgButtonChecked(1932), BST_UNCHECKED);
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.InitKNum, -1);
    EXPECT_EQ(page.BigStatusBar, 1);
    page.OnOK();
    // Read with -1 as default, so a missing key cannot pass for the written 1.
    EXPECT_EQ(GetPrivateProfileIntA("Other", "BigStatusBar", -1, UserIni().c_str()), 1u);
    // A stored count below 5 opens unticked with 120; ticking keeps the edit's count.
    UserSettings().InitKNum = 3;
    COther4Page k;
    k.OnSetActive();
    EXPECT_EQ(k.IsDlgButtonChecked(1850), BST_UNCHECKED);
    EXPECT_EQ(TextOf(k, 1851), u"120"_qs);
    EXPECT_FALSE(k.item(1851)->isEnabled());
    Click(k, 1850);
    // 80 replaces the 120 offered for the stored count of 3, and it is what the ticked box hands
    // on.
    Type(k, 1851, u"80"_qs);
    ASSERT_TRUE(k.OnKillActive());
    EXPECT_EQ(k.InitKNum, 80);
}

// Each command opens the same sheet of eight pages on a different one. The command blocks while
// the sheet is open, so a timer set beforehand does the looking and closes it.
TEST_F(Options, TheCommandsOpenTheSheetOnTheirPages)
{
    struct Row {
        UINT command;
        int page;
    };
    const Row rows[] = {{32958, 0}, {9102, 1}, {751, 6}};
    // The slot texts as the settings loader holds them: for display.
    for (std::string& script : UserSettings().StatusGP_Script)
        script = ConvertText(script.c_str());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // Start values that no opened sheet would give, so the checks below fail if the timer
        // finds none.
        int shownPage = -1, pages = 0;
        QString title;
        // Queued before the command runs; the sheet's own event loop fires it. The captured locals
        // are still alive then, as the command returns after the sheet has closed.
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CMyPropertySheet*>(QApplication::activeModalWidget());
            if (!sheet)
                return;
            // Noted before the pictures are taken, since those switch through the other pages.
            shownPage = sheet->tabs()->currentIndex();
            pages = sheet->GetPageCount();
            title = sheet->windowTitle();
            if (r.command == 32958) {
                sheet->SetActivePage(2);
                QApplication::processEvents();
                // Without the variable, or with an empty one, the pictures go to the temporary
                // folder.
                const char* build = std::getenv("QOR_BUILD_DIR");
                QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
                root.mkpath(u"gallery"_qs);
                sheet->grab().save(root.filePath(u"gallery/options_general1.png"_qs));
                sheet->SetActivePage(3);
                QApplication::processEvents();
                sheet->grab().save(root.filePath(u"gallery/options_general2.png"_qs));
                sheet->SetActivePage(4);
                QApplication::processEvents();
                sheet->grab().save(root.filePath(u"gallery/options_general3.png"_qs));
                sheet->SetActivePage(5);
                QApplication::processEvents();
                sheet->grab().save(root.filePath(u"gallery/options_general4.png"_qs));
                sheet->SetActivePage(6);
                QApplication::processEvents();
                sheet->grab().save(root.filePath(u"gallery/options_tabs.png"_qs));
            }
            // Closed by rejecting, so none of the three rounds applies options that would change
            // the next one.
            sheet->reject();
        });
        EXPECT_TRUE(frame->RunDialogCommand(r.command, 0));
        EXPECT_EQ(shownPage, r.page);
        EXPECT_EQ(pages, 8);
        EXPECT_EQ(title, plat::DecodeText(950, ConvertText("系统设置")));
    }
}

} // namespace

namespace {

using disptest::Dispatcher;

// Fixture for the quote tab page. It starts from eleven default tabs plus one that a single
// made-up extended market adds at run time.
class TabPage : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        // Without the tab file the loader falls back to the defaults, so a file saved by a former
        // test has no effect.
        std::remove(plat::ToNativePath(TabFile()).c_str());
        WritePrivateProfileStringA("Other", "HasDS", "1", (AppGlobals().programFolder + "connect.cfg").c_str());
        ExtMarketTable& ext = ExtMarkets();
        // Emptied first, so the one record below is all the table holds.
        ext = ExtMarketTable{};
        ext.count = 1;
        std::snprintf(ext.records[0].name, sizeof ext.records[0].name, "%s", "港股");
        ext.records[0].marketId = 31;
        // Comes last, because it builds the tabs from the state set above: no tab file and one
        // extended market.
        LoadQuoteTabs(1);
    }
    void TearDown() override
    {
        // The table is global; left filled, it would give later fixtures an extra tab.
        ExtMarkets() = ExtMarketTable{};
        Dispatcher::TearDown();
    }
    static std::string TabFile() { return AppGlobals().userFolder + "hqtab.dat"; }
    // Finds a top-level node by its displayed text. It gives null when there is none, so callers
    // check before they go on.
    static QTreeWidgetItem* Top(CTabSetPage& page, const char* gbk)
    {
        const QString shown = plat::DecodeText(950, ConvertText(gbk));
        for (int i = 0; i < page.tree()->topLevelItemCount(); ++i)
            if (page.tree()->topLevelItem(i)->text(0) == shown)
                return page.tree()->topLevelItem(i);
        return nullptr;
    }
    // Gives the captions as raw bytes, which compare directly with the GBK literals. The length is
    // bounded because a caption may fill its field without a terminator.
    static std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (const QuoteTabEntry& t : QuoteTabList())
            out.emplace_back(t.caption, strnlen(t.caption, sizeof t.caption));
        return out;
    }
};

// Follows the shared tab list through adding, moving, removing and OK. The page edits that list in
// place, so each step is checked there as well as in the page.
TEST_F(TabPage, GroupsGiveSingleTabsOnceAndExtendedTabsStayOutOfTheList)
{
    ASSERT_EQ(QuoteTabList().size(), 12u); // the eleven defaults and the extended market's
    CTabSetPage page;
    page.OnSetActive();
    // The extended market's run-time tab is not listed.
    EXPECT_EQ(page.list()->topLevelItemCount(), 11);
    QTreeWidgetItem* regions = Top(page, "地区");
    ASSERT_NE(regions, nullptr);
    // The test takes the third child further down, so there must be at least three.
    ASSERT_GT(regions->childCount(), 2);

    // The group itself adds nothing.
    page.tree()->setCurrentItem(regions);
    // A group is just a heading; tabs come from its children.
    EXPECT_FALSE(page.OnAdd());
    // One region: a single tab named after it, before the selected row.
    page.list()->setCurrentItem(page.list()->topLevelItem(1));
    QTreeWidgetItem* region = regions->child(2);
    page.tree()->setCurrentItem(region);
    ASSERT_TRUE(page.OnAdd());
    // Eleven listed and one added make twelve: the extended tab is out of the shared list while
    // the page is open.
    ASSERT_EQ(QuoteTabList().size(), 12u);
    // A reference into the list, to be used before the moves and removals below shift the entries.
    const QuoteTabEntry& added = QuoteTabList()[1];
    EXPECT_EQ(plat::DecodeText(950, ConvertText(added.caption)), region->text(0));
    EXPECT_EQ(added.command, region->data(0, Qt::UserRole).toInt());
    EXPECT_EQ(added.parameter, 0);
    EXPECT_EQ(added.menu, 0);
    EXPECT_EQ(page.list()->indexOfTopLevelItem(page.list()->currentItem()), 1);
    // The same region again: still one.
    EXPECT_FALSE(page.OnAdd());
    EXPECT_EQ(QuoteTabList().size(), 12u);

    // Removing and moving; the ends do nothing.
    page.list()->setCurrentItem(page.list()->topLevelItem(0));
    page.OnMove(true);
    EXPECT_EQ(Captions()[0], "Ａ股");
    page.OnMove(false);
    EXPECT_EQ(Captions()[1], "Ａ股");
    // Row 11 is the last of twelve. Moving it down does nothing, and removing it brings the list
    // back to eleven.
    page.list()->setCurrentItem(page.list()->topLevelItem(11));
    page.OnMove(false);
    page.OnRemove();
    EXPECT_EQ(QuoteTabList().size(), 11u);

    // OK saves what the list shows; the extended tab comes back.
    page.OnOK();
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(TabFile(), bytes, 1 << 20));
    // The file gets just the eleven listed tabs. The extended one is added again in memory, as the
    // last entry with kind 1, and so never piles up in the file.
    EXPECT_EQ(bytes.size(), 11u * kQuoteTabSize);
    EXPECT_EQ(QuoteTabList().size(), 12u);
    EXPECT_EQ(QuoteTabList().back().kind, 1);
}

// First edits are thrown away with Cancel, then the defaults are restored and saved, and the file
// is compared with them byte by byte.
TEST_F(TabPage, RestoreAndOkWriteTheElevenDefaultsAndCancelReadsTheFileBack)
{
    {
        CTabSetPage page;
        page.OnSetActive();
        page.list()->setCurrentItem(page.list()->topLevelItem(0));
        page.OnRemove();
        page.OnRemove();
        // The removals have already changed the shared list, so Cancel has to load it again rather
        // than just close.
        page.OnCancel();
    }
    // Nothing was saved: the defaults and the extended tab again.
    EXPECT_EQ(QuoteTabList().size(), 12u);
    CTabSetPage page;
    page.OnSetActive();
    page.list()->setCurrentItem(page.list()->topLevelItem(0));
    page.OnRemove();
    page.OnRestoreDefaults();
    EXPECT_EQ(page.list()->topLevelItemCount(), 11);
    page.OnOK();
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(TabFile(), bytes, 1 << 20));
    // 418 bytes are eleven records of 38.
    ASSERT_EQ(bytes.size(), 418u);
    std::vector<QuoteTabEntry> defaults;
    // The defaults are brought into file form before comparing, so the check covers the bytes on
    // disk and not the layout of the struct in memory.
    LoadDefaultQuoteTabs(defaults);
    for (size_t i = 0; i < defaults.size(); ++i) {
        uint8_t want[kQuoteTabSize];
        QuoteTabToBytes(defaults[i], want);
        EXPECT_EQ(std::memcmp(want, bytes.data() + i * kQuoteTabSize, kQuoteTabSize), 0) << i;
    }
}

} // namespace

namespace {

// Fixture for the colour page, with freshly loaded schemes and a message box that records its text
// and gives the chosen answer.
class ColourPage : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        LoadSchemes(); // no scheme.dat: the seven built-ins
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    // Finds a scheme by its GBK name, or gives -1. Index 0 is the custom scheme, so a preset has
    // to come out above 0.
    static int SchemeNamed(const char* gbk)
    {
        for (int i = 0; i < Schemes().count; ++i)
            if (Schemes().names[static_cast<size_t>(i)] == gbk)
                return i;
        return -1;
    }
    int answer = IDOK;
};

// Changing a colour on a preset leaves the preset alone: the page goes over to scheme 0, filled
// with the preset's colours plus the one change.
TEST_F(ColourPage, APaletteColourOnAPresetStartsTheCustomSchemeFromIt)
{
    ASSERT_EQ(CColorPage::Items().size(), 28u);
    CColorPage page;
    page.resize(560, 520);
    // Shown and laid out first, because the swatch position and the mouse point depend on real
    // geometry.
    page.show();
    page.OnSetActive();
    QApplication::processEvents();
    const int redBlack = SchemeNamed("红黑");
    ASSERT_GT(redBlack, 0);
    page.ChooseScheme(redBlack);
    EXPECT_EQ(page.shownScheme(), redBlack);
    EXPECT_FALSE(page.item(1232)->isEnabled()); // presets are neither saved as nor deleted
    EXPECT_FALSE(page.item(1233)->isEnabled());
    // A copy, so the comparison below holds even if the page were to touch the table.
    const ColorScheme preset = Schemes().schemes[static_cast<size_t>(redBlack)];

    // "阴线" (slot 4) from the third swatch of the first row, by a click.
    page.SelectItem(2);
    QRect frame = page.item(1629)->geometry();
    // The palette starts 6 pixels in and 12 down. The 80 passes two swatches to reach the third,
    // and the 5 puts the point inside it.
    const QPoint at(frame.left() + 6 + 80 + 5, frame.top() + 12 + 5);
    // Checks the point by itself first, so a moved palette fails here and not as a wrong colour
    // later.
    ASSERT_EQ(page.SwatchAt(at), 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), page.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &press);
    // The click has turned the shown preset into the custom scheme.
    EXPECT_EQ(page.shownScheme(), 0);
    EXPECT_TRUE(page.changed());
    EXPECT_EQ(page.working().slot[4], 0x0000FFu);
    // All other slots must equal the preset, which shows that the custom scheme was started from
    // it and not from its own former colours.
    for (int slot = 0; slot < 36; ++slot) {
        if (slot == 4)
            continue;
        EXPECT_EQ(page.working().slot[slot], preset.slot[slot]) << slot;
    }

    // The custom edits survive a look at a preset.
    page.SelectItem(0);
    // The first item sets two slots together, 0 and 21; both are checked.
    page.ChooseColour(0x123456);
    EXPECT_EQ(page.working().slot[21], 0x123456u);
    // Turning to a preset first puts the working colours into scheme 0, from where choosing 0
    // brings them back.
    page.ChooseScheme(redBlack);
    EXPECT_EQ(Schemes().schemes[0].slot[0], 0x123456u);
    page.ChooseScheme(0);
    EXPECT_EQ(page.working().slot[0], 0x123456u);
    EXPECT_EQ(page.working().slot[4], 0x0000FFu);
    const char* build = std::getenv("QOR_BUILD_DIR");
    QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    root.mkpath(u"gallery"_qs);
    page.grab().save(root.filePath(u"gallery/options_colours.png"_qs));
}

// Goes through naming, the upper limit and deletion. Deleting moves the later schemes down by one,
// so the index of the current scheme has to follow.
TEST_F(ColourPage, SaveAsOverwritesAnEqualNameAndDeletingMovesTheCurrentScheme)
{
    CColorPage page;
    page.OnSetActive();
    page.ChooseScheme(0);
    std::string typed;
    // The hook reads the variable at each call, so setting it before OnSaveAs decides the name.
    page.askName = [&](std::string& name) {
        name = typed;
        return true;
    };
    // A long name keeps 19 bytes, never half a character; an equal name
    // (after trimming) overwrites.
    typed = "我的配色方案一二三四五六"; // 24 bytes
    page.OnSaveAs();
    ASSERT_EQ(Schemes().count, 8);
    // 19 bytes would hold nine characters and half of the tenth, so 18 bytes remain. The new
    // scheme stands behind the seven built-in ones, at index 7.
    EXPECT_EQ(Schemes().names[7], "我的配色方案一二三");
    typed = "  我的配色方案一二三  ";
    // A changed colour makes the overwriting visible: the count stays at 8 while the stored slot
    // takes the new value.
    page.ChooseColour(0x010203);
    page.OnSaveAs();
    EXPECT_EQ(Schemes().count, 8);
    EXPECT_EQ(Schemes().schemes[7].slot[0], page.working().slot[0]);
    typed = "   ";
    // After trimming nothing is left of this name, so no scheme is added.
    page.OnSaveAs();
    EXPECT_EQ(Schemes().count, 8);
    // Fills the table with distinct names; an equal name would overwrite and the loop would not
    // get on.
    for (int i = 0; Schemes().count < kMaxSchemes; ++i) {
        typed = "S" + std::to_string(i);
        page.OnSaveAs();
    }
    boxes.clear();
    typed = "more";
    page.OnSaveAs();
    EXPECT_EQ(Schemes().count, kMaxSchemes);
    // The refused save tells the user, with one box.
    EXPECT_EQ(boxes.size(), 1u);

    // Deleting 6 while 8 is current: the old 8 (now 7) is current.
    Schemes().current = 8;
    const std::string eighth = Schemes().names[8];
    page.ChooseScheme(6);
    EXPECT_TRUE(page.item(1233)->isEnabled());
    page.OnDeleteScheme();
    EXPECT_EQ(Schemes().count, kMaxSchemes - 1);
    EXPECT_EQ(Schemes().current, 7);
    EXPECT_EQ(Schemes().names[7], eighth);
    // The page moves to the scheme before the deleted one.
    EXPECT_EQ(page.shownScheme(), 5);
    // The scheme in use stays.
    page.ChooseScheme(7);
    boxes.clear();
    // The current scheme is refused with a message, and the count stays as it was.
    page.OnDeleteScheme();
    EXPECT_EQ(Schemes().count, kMaxSchemes - 1);
    EXPECT_EQ(boxes.size(), 1u);
}

// Fonts go into the settings as soon as they are chosen, while the scheme file is written by
// Apply, and then just when something has changed.
TEST_F(ColourPage, FontsChangeAtOnceAndOkRecoloursAndWritesTheSchemes)
{
    CColorPage page;
    page.OnSetActive();
    // Gives a name that is too long and a height of 0, to show that the first is cut to 38
    // characters and the second leaves the old height.
    page.askFont = [](std::string& face, int& height, int& weight) {
        face = std::string(50, 'F');
        height = 0; // kept
        weight = 700;
        return true;
    };
    const int heightWas = UserSettings().FONTSIZE[2];
    // The page counts fonts from 1 and the settings from 0, so font 3 is index 2.
    page.OnChooseFont(3);
    EXPECT_EQ(UserSettings().FONTNAME[2], std::string(38, 'F'));
    EXPECT_EQ(UserSettings().FONTSIZE[2], heightWas);
    EXPECT_EQ(UserSettings().FontWeigth[2], 700);
    EXPECT_TRUE(page.changed());
    answer = IDNO;
    page.OnDefaultFonts();
    EXPECT_EQ(UserSettings().FontWeigth[2], 700);
    answer = IDYES;
    page.OnDefaultFonts();
    // A newly made settings record serves as the reference for the default fonts.
    EXPECT_EQ(UserSettings().FONTNAME, UserSettingsRecord().FONTNAME);
    EXPECT_EQ(UserSettings().FontWeigth[2], 400);

    // Only a font changed: OK still applies and writes scheme.dat.
    const std::string file = AppGlobals().userFolder + "scheme.dat";
    // Removed first, so that finding the file afterwards proves that Apply wrote it.
    std::remove(plat::ToNativePath(file).c_str());
    page.Apply(frame.get(), false);
    std::string bytes;
    EXPECT_TRUE(plat::ReadWholeFile(file, bytes, 1 << 20));
    EXPECT_EQ(CurrentColorScheme().slot[0], Schemes().schemes[static_cast<size_t>(Schemes().current)].slot[0]);
    // Nothing changed and the same scheme: nothing runs.
    CColorPage idle;
    idle.OnSetActive();
    // Removed again; for a page without changes it has to stay away.
    std::remove(plat::ToNativePath(file).c_str());
    idle.Apply(frame.get(), false);
    EXPECT_FALSE(plat::ReadWholeFile(file, bytes, 1 << 20));
}

} // namespace

namespace {

// Fixture for the warning pages: engine, default layout tables, an empty price watch list and a
// recording message box. The market is loaded on demand by the test that needs it.
class WarnOptions : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        ASSERT_EQ(InitCalcEngine(), 1);
        Layouts() = LayoutTables();
        Alerts().priceWarn.clear();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        // The watch list is global, so entries left in it would reach the next test.
        Alerts().priceWarn.clear();
        Dispatcher::TearDown();
    }
    // Here the whole text has to match; a message that merely contains it does not count.
    bool Said(const char* gbk) const
    {
        const QString want = plat::DecodeText(950, ConvertText(gbk));
        return std::any_of(boxes.begin(), boxes.end(), [&](const QString& b) { return b == want; });
    }
    static void Type(CPropertyPage& page, int id, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(page.item(id));
        ASSERT_NE(e, nullptr);
        e->setText(text);
        emit e->editingFinished();
    }
    static QString TextOf(CPropertyPage& page, int id) { return qobject_cast<QLineEdit*>(page.item(id))->text(); }
    // Writes a small market into the fixture's folder and loads it. A failed assertion ends this
    // helper and not the test that called it.
    void LoadMarket()
    {
        marketgen::Options o;
        o.szCount = 40;
        o.shCount = 40;
        o.extCount = 0;
        ASSERT_TRUE(marketgen::WriteFolder(market.winPath(), marketgen::Generate(o), o));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(market.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    // Builds a watch entry for a stock number. LoadMarket must have run and the number must exist.
    // The zeroed entry leaves the six copied code bytes terminated.
    AlertStockEntry EntryOf(int number) const
    {
        const StockRecord* r = store->GetStock(static_cast<int16_t>(number));
        AlertStockEntry e{};
        std::memcpy(e.code, r->code, 6);
        e.market = r->market;
        return e;
    }
    int answer = IDOK;
    qortest::TempFolder market;
    // Declared after the folder and so destroyed before it, which keeps the files in place for as
    // long as the store exists.
    std::unique_ptr<CStockDataStore> store;
};

// Leaving an edit raises a value below its minimum. OK then converts the figures into the units of
// the layout tables and may widen the tick window, but not narrow it.
TEST_F(WarnOptions, RadarFieldsFollowTheirMinimumsAndTheTickWindowOnlyGrows)
{
    struct Row {
        int id;
        const char* typed;
        const char* shown;
    };
    // Values under the minimum come back as the minimum, such as 0.05 as 0.1; 3 in 1280 and 2 in
    // 1282 are left as typed.
    const Row rows[] = {{1279, "0.5", "1"}, {1280, "3", "3"}, {1281, "0.05", "0.1"}, {1282, "1", "2"},
                        {1282, "2", "2"},   {1283, "5", "10"}, {1284, "0.0001", "0.001"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        COtherWarnPage page;
        page.OnSetActive();
        Type(page, r.id, QString::fromLatin1(r.typed));
        EXPECT_EQ(TextOf(page, r.id), QString::fromLatin1(r.shown));
    }
    int window = 5;
    {
        COtherWarnPage page;
        // The page writes through this pointer on OK, so the variable has to outlive the page.
        page.tickWindow = &window;
        page.OnSetActive();
        Type(page, 1279, u"0.5"_qs);
        Type(page, 1283, u"200"_qs);
        Type(page, 1297, u"30"_qs);
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
    }
    // The 0.5 was raised to 1 percent and is stored as 0.01; the 200 is stored in units of one,
    // that is 200 times 10000.
    EXPECT_FLOAT_EQ(Layouts().radar.riseRatio, 0.01f);
    EXPECT_FLOAT_EQ(Layouts().radar.hugeAmount, 2000000.0f);
    EXPECT_EQ(window, 30);
    {
        COtherWarnPage page;
        page.tickWindow = &window;
        page.OnSetActive();
        // 3 minutes is stored as the repeat time, but the window already stands at 30 and keeps
        // that.
        Type(page, 1297, u"3"_qs);
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
    }
    EXPECT_EQ(Layouts().radar.repeatMinutes, 3);
    EXPECT_EQ(window, 30);

    // The defaults leave the sound alone; the edits follow their boxes.
    COtherWarnPage page;
    page.OnSetActive();
    // A sound choice, a file and one radar tick are set away from the defaults, so that it shows
    // which of them OnDefaults puts back.
    page.CheckDlgButton(1373, BST_UNCHECKED);
    page.CheckDlgButton(1374, BST_UNCHECKED);
    page.CheckDlgButton(1375, BST_CHECKED);
    page.SetDlgItemText(1806, "ding.wav");
    page.CheckDlgButton(1272, BST_CHECKED);
    page.OnDefaults();
    EXPECT_EQ(page.IsDlgButtonChecked(1375), BST_CHECKED);
    EXPECT_EQ(page.GetDlgItemText(1806), "ding.wav");
    EXPECT_EQ(page.IsDlgButtonChecked(1272), BST_UNCHECKED);
    EXPECT_EQ(TextOf(page, 1279), u"5"_qs);
    EXPECT_TRUE(page.item(1806)->isEnabled());
    // Clicking 1310 closes the edit that belongs to it.
    qobject_cast<QAbstractButton*>(page.item(1310))->click();
    EXPECT_FALSE(page.item(1279)->isEnabled());
}

// The constructor's argument picks the mode: with 1 OK writes srvwarn.dat, with 0 it stores the
// choices in the layout tables.
TEST_F(WarnOptions, SoundOptionsOfBothModes)
{
    // Server mode without srvwarn.dat: pop-up on, no sound; OK writes the file.
    COtherWarn2Page server(1);
    server.OnSetActive();
    EXPECT_EQ(server.IsDlgButtonChecked(1286), BST_CHECKED);
    EXPECT_EQ(server.IsDlgButtonChecked(1373), BST_CHECKED);
    EXPECT_TRUE(server.item(1806)->isEnabled()); // all usable when the page opens
    std::vector<std::string> played;
    server.play = [&](const std::string& f) { played.push_back(f); };
    boxes.clear();
    // Trying the sound without a file gives a message and must not reach the player.
    qobject_cast<QAbstractButton*>(server.item(1604))->click();
    EXPECT_TRUE(Said("请选择声音文件!"));
    EXPECT_TRUE(played.empty());
    server.browse = [](std::string& path) {
        path = "/tmp/alarm.wav";
        return true;
    };
    // The browse hook supplies a path; the same button as before now plays exactly that file.
    qobject_cast<QAbstractButton*>(server.item(1603))->click();
    qobject_cast<QAbstractButton*>(server.item(1604))->click();
    EXPECT_EQ(played, std::vector<std::string>{"/tmp/alarm.wav"});
    qobject_cast<QAbstractButton*>(server.item(1375))->click();
    ASSERT_TRUE(server.OnKillActive());
    server.OnOK();
    const std::string f = AppGlobals().userFolder + "srvwarn.dat";
    // Button 1375 is stored as 2.
    EXPECT_EQ(GetPrivateProfileIntA("WARNOPT", "BeepFlag", -1, f.c_str()), 2u);
    char wav[64] = {};
    GetPrivateProfileStringA("WARNOPT", "WavFile", "", wav, sizeof wav, f.c_str());
    EXPECT_STREQ(wav, "/tmp/alarm.wav");

    // Local mode keeps the warning extras in memory.
    COtherWarn2Page local(0);
    local.OnSetActive();
    qobject_cast<QAbstractButton*>(local.item(1286))->click();
    ASSERT_TRUE(local.OnKillActive());
    local.OnOK();
    EXPECT_EQ(Layouts().warnExtras.popupList, 0);
}

// The list shows fewer rows than it has entries, since unknown codes have no row. The test checks
// that adding, deleting and modifying still reach the right entry.
TEST_F(WarnOptions, PriceBreakListIsBoundedListsEveryKnownEntryAndDeletesTheRowsOwn)
{
    LoadMarket();
    std::vector<AlertStockEntry>& list = Alerts().priceWarn;
    // 1995 entries of unknown codes, then room for five of ten chosen.
    for (int i = 0; i < 1995; ++i) {
        // Codes 900000 to 901994, which the generated market does not have.
        AlertStockEntry e{};
        std::snprintf(e.code, sizeof e.code, "9%05d", i);
        list.push_back(e);
    }
    CAbsWarnPage page(0, "预警股票");
    page.pickSecurities = [] { return std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}; };
    page.OnSetActive();
    page.OnAdd();
    // 1995 and five of the ten chosen reach the limit of 2000; the user is told that the rest was
    // left out.
    EXPECT_EQ(list.size(), 2000u);
    EXPECT_TRUE(Said("仅加入了前面2000只股票."));
    boxes.clear();
    // With no room at all the message is a different one.
    page.OnAdd();
    EXPECT_TRUE(Said("预警股票数太多，不能再添加!"));

    // An unknown entry no longer hides the ones after it; rows delete their own entries.
    list.clear();
    for (int n : {2, 3}) {
        list.push_back(EntryOf(n));
    }
    AlertStockEntry unknown{};
    std::snprintf(unknown.code, sizeof unknown.code, "%s", "999998");
    list.push_back(unknown);
    list.push_back(EntryOf(4));
    // The price fields are reached by viewing the same entry as a PriceWarnEntry, so the two types
    // have to share one layout. The reference must not be used after the list changes.
    PriceWarnEntry& hinted = *reinterpret_cast<PriceWarnEntry*>(&list[3]);
    hinted.upper = 12.5f;
    hinted.upperHint = 1;
    page.FillList();
    // Four entries give three rows: the unknown third one is skipped and the entry behind it still
    // appears, as row 2.
    ASSERT_EQ(page.list()->topLevelItemCount(), 3);
    EXPECT_EQ(page.list()->topLevelItem(2)->text(3), u" 12.500"_qs);
    // This role marks a row by its hint: 2 for the entry with an upper hint of 1, and 0 for one
    // without hints.
    EXPECT_EQ(page.list()->topLevelItem(2)->data(0, Qt::UserRole + 2).toInt(), 2);
    EXPECT_EQ(page.list()->topLevelItem(1)->data(0, Qt::UserRole + 2).toInt(), 0);
    // Adding one already watched adds nothing.
    page.pickSecurities = [] { return std::vector<int>{3}; };
    page.OnAdd();
    EXPECT_EQ(list.size(), 4u);
    // The Delete key removes the selected row's entry (the fourth), not the third.
    page.list()->clearSelection();
    page.list()->topLevelItem(2)->setSelected(true);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&page, &del);
    ASSERT_EQ(list.size(), 3u);
    // The unknown entry is still there as the third, so the row number was not mistaken for the
    // index in the list.
    EXPECT_STREQ(list[2].code, "999998");

    // Modify edits the row's own entry through the price dialog.
    page.editPrices = [](PriceWarnEntry& e, int) {
        e.lower = 3.5f;
        e.lowerHint = 2;
        return IDOK;
    };
    // Row 1 is also entry 1, as the unknown entry stands behind it.
    page.list()->setCurrentItem(page.list()->topLevelItem(1));
    page.OnModify();
    EXPECT_FLOAT_EQ(reinterpret_cast<PriceWarnEntry*>(&list[1])->lower, 3.5f);

    // Clearing asks; an empty list asks nothing.
    answer = IDOK;
    page.OnClear();
    EXPECT_TRUE(list.empty());
    boxes.clear();
    page.OnClear();
    EXPECT_TRUE(boxes.empty());
}

// Uses the second mode of the same page. Formulas live in a table of fixed slots, where a number
// of -1 marks a free one.
TEST_F(WarnOptions, FormulaSlotsAreBoundedAndUnknownFormulasLoseTheirSlots)
{
    std::array<FormulaWarnEntry, kFormulaWarnSlots>& slotsTable = Layouts().formulaWarns;
    // Starts from a free entry, so the fields not set here have their usual values.
    FormulaWarnEntry known = FreeFormulaWarnEntry();
    known.number = 0;
    known.enabled = 0;
    std::snprintf(known.name, sizeof known.name, "%s", "MACD买入");
    known.params[0] = 12.7f;
    known.params[1] = 26;
    known.params[2] = 9;
    slotsTable[3] = known;
    FormulaWarnEntry gone = known;
    // A name the engine does not have; opening the page must free this slot.
    std::snprintf(gone.name, sizeof gone.name, "%s", "NOSUCH");
    slotsTable[5] = gone;
    CAbsWarnPage page(1, "公式设置");
    page.OnSetActive();
    ASSERT_EQ(page.list()->topLevelItemCount(), 1);
    // Parameters are listed as whole numbers, cut off: 12.7 appears as 12.
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), u"12, 26, 9"_qs);
    EXPECT_EQ(slotsTable[5].number, -1);
    // The freed slot has the period 5 of an empty entry, so it was reset as a whole and not just
    // marked.
    EXPECT_EQ(slotsTable[5].period, 5);
    // The check box is stored only by OK.
    page.list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(slotsTable[3].enabled, 0);
    page.OnOK();
    EXPECT_EQ(slotsTable[3].enabled, 1);
    // A new formula takes the highest free slot.
    page.editFormula = [](FormulaWarnEntry& e) {
        e.number = 0;
        std::snprintf(e.name, sizeof e.name, "%s", "MACD买入");
        return IDOK;
    };
    page.OnAdd();
    // Slot 19 is the last of the table and was free, so the search runs from the end.
    EXPECT_EQ(slotsTable[19].enabled, 1);
    // Fills what is still free, so the next attempt finds no slot.
    for (FormulaWarnEntry& f : slotsTable)
        if (f.number < 0)
            f = known;
    boxes.clear();
    page.OnAdd();
    EXPECT_TRUE(Said("预警公式条件太多，不能再添加!"));
}

TEST_F(WarnOptions, TheConditionSheetSaysWhenNoSecurityIsWatched)
{
    // Queued before the command, which blocks until the sheet is closed. Accepting it is needed,
    // as the message belongs to OK.
    QTimer::singleShot(0, [] {
        if (auto* sheet = dynamic_cast<CMyPropertySheet*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(sheet->GetPageCount(), 3);
            sheet->accept();
        }
    });
    boxes.clear();
    EXPECT_TRUE(frame->RunDialogCommand(33619, 0));
    // SetUp left the watch list empty, which is what the message reports.
    EXPECT_TRUE(Said("您没有指定股票,条件预警将不会生效!"));
}

} // namespace

namespace {

// Fixture for the page of external programs and links; it works on connect.cfg in the program
// folder.
class ExternOptions : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    std::string Cfg() const { return AppGlobals().programFolder + "connect.cfg"; }
    // The default text tells a key that is absent from one that is there with an empty value.
    std::string Read(const char* key) const
    {
        char buf[300] = {};
        GetPrivateProfileStringA("EXTERN", key, "<none>", buf, sizeof buf, Cfg().c_str());
        return buf;
    }
    bool Said(const char* gbk) const
    {
        const QString want = plat::DecodeText(950, ConvertText(gbk));
        return std::any_of(boxes.begin(), boxes.end(), [&](const QString& b) { return b == want; });
    }
};

// Opens the page three times on the same file: with the full ten programs, with three of which one
// is deleted, and with the external order mode switched off.
TEST_F(ExternOptions, OrderProgramsRoundTripInExternalOrderModeOnly)
{
    for (int n = 1; n <= 10; ++n) {
        WritePrivateProfileStringA("EXTERN", ("WTNAME" + std::to_string(n)).c_str(), ("P" + std::to_string(n)).c_str(),
                                   Cfg().c_str());
        WritePrivateProfileStringA("EXTERN", ("WTPATH" + std::to_string(n)).c_str(),
                                   ("/opt/p" + std::to_string(n)).c_str(), Cfg().c_str());
    }
    // The key without a number is an entry of its own beside the ten numbered ones.
    WritePrivateProfileStringA("EXTERN", "WTPATH", "/opt/main", Cfg().c_str());
    Shell().connect.externWt = 1;
    {
        CExternPage page;
        page.OnSetActive();
        ASSERT_EQ(page.programs.size(), 10u);
        EXPECT_TRUE(page.item(1884)->isEnabled());
        boxes.clear();
        // Ten is the limit, so this one is refused with a message.
        page.OnAddProgram();
        EXPECT_TRUE(Said("最多只能加入10个委托程序!"));
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
    }
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(Read(("WTPATH" + std::to_string(n)).c_str()), "/opt/p" + std::to_string(n));
    EXPECT_EQ(Read("WTPATH"), "/opt/main");
    {
        // Deleting the last of three selects the new last.
        CExternPage page;
        page.OnSetActive();
        page.programs.resize(3);
        page.editProgram = [](const char*, CExternPage::Pair&) { return false; };
        // The box is filled again to match the shortened list, because deletion goes by the box's
        // current index.
        static_cast<QComboBox*>(page.item(1884))->clear();
        for (const auto& p : page.programs)
            static_cast<QComboBox*>(page.item(1884))->addItem(QString::fromStdString(p.first));
        static_cast<QComboBox*>(page.item(1884))->setCurrentIndex(2);
        page.OnDeleteProgram();
        EXPECT_EQ(page.programs.size(), 2u);
        EXPECT_EQ(static_cast<QComboBox*>(page.item(1884))->currentIndex(), 1);
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
    }
    EXPECT_EQ(Read("WTPATH2"), "/opt/p2");
    // The entry no longer used is written as empty, so the old path cannot come back at the next
    // reading.
    EXPECT_EQ(Read("WTPATH3"), "");

    // Outside that mode nothing of the order programs is read or written.
    Shell().connect.externWt = 0;
    WritePrivateProfileStringA("EXTERN", "WTPATH", "/opt/kept", Cfg().c_str());
    CExternPage page;
    page.OnSetActive();
    EXPECT_TRUE(page.programs.empty());
    EXPECT_FALSE(page.item(1324)->isEnabled());
    EXPECT_FALSE(page.item(1592)->isEnabled());
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Read("WTPATH"), "/opt/kept");
}

// In share mode the order controls are closed even with the external order mode on, while the
// links can still be edited. The trading page follows at the end.
TEST_F(ExternOptions, ShareModeLinksAndTheTradingPage)
{
    WritePrivateProfileStringA("Other", "ShareMode", "1", Cfg().c_str());
    Shell().connect.externWt = 1;
    Shell().connect.webPages.clear();
    for (int i = 0; i < 10; ++i)
        Shell().connect.webPages.push_back({"http://example.test/" + std::to_string(i), "L" + std::to_string(i)});
    CExternPage page;
    page.OnSetActive();
    // The same controls are usable without share mode, as the programs test shows for 1884.
    for (int id : {1752, 1750, 1616, 1324, 1605, 1884, 1592, 1882, 1883})
        EXPECT_FALSE(page.item(id)->isEnabled()) << id;
    qobject_cast<QAbstractButton*>(page.item(1751))->click();
    EXPECT_TRUE(page.item(1749)->isEnabled());
    // An eleventh link is refused; the links are written back from 0.
    page.editLink = [](const char*, CExternPage::Pair& p) {
        // The pair here has the name first and the address second, the reverse of the order in
        // which the web pages were filled above.
        p = {"new", "http://example.test/new"};
        return true;
    };
    boxes.clear();
    page.OnAddLink();
    EXPECT_TRUE(Said("最多只能加入10个网页链接!"));
    // Deleting the tenth link makes room, and the new one takes its place as number 9.
    static_cast<QComboBox*>(page.item(1889))->setCurrentIndex(9);
    page.OnDeleteLink();
    page.OnAddLink();
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(Read("WebPageName9"), "new");
    // OK updates the links in memory as well as in the file.
    EXPECT_EQ(Shell().connect.webPages.size(), 10u);
    EXPECT_EQ(UserSettings().ExternInvest, 1);

    CJyPage jy;
    jy.OnSetActive();
    EXPECT_FALSE(jy.item(1911)->isEnabled());
    qobject_cast<QAbstractButton*>(jy.item(1909))->click();
    EXPECT_TRUE(jy.item(1911)->isEnabled());
    qobject_cast<QAbstractButton*>(jy.item(1911))->click();
    // 1908 closes the extra choice 1911 without clearing its tick, so going back to 1909 gives
    // TradeAllWtl 1 without another click.
    qobject_cast<QAbstractButton*>(jy.item(1908))->click();
    EXPECT_FALSE(jy.item(1911)->isEnabled());
    qobject_cast<QAbstractButton*>(jy.item(1909))->click();
    ASSERT_TRUE(jy.OnKillActive());
    jy.OnOK();
    EXPECT_EQ(UserSettings().DbClickPrice, 1);
    EXPECT_EQ(UserSettings().TradeAllWtl, 1);
}

} // namespace
