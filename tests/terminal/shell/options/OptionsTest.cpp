// The system options sheet and its general pages: the edits' rules and
// range checks, the often-used indicators, what OK applies and the commands
// that open the sheet.

#include "tests/terminal/shell/dispatch/DispatchTestSupport.h"

#include "terminal/core/FormulaEngineSetup.h"
#include "terminal/core/LayoutTables.h"
#include "terminal/shell/options/SystemOptions.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>

namespace {

using disptest::Dispatcher;

class Options : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        ASSERT_EQ(InitCalcEngine(), 1);
        Layouts() = LayoutTables();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    static QString Big5Of(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }
    bool Said(const char* gbk) const
    {
        for (const QString& b : boxes)
            if (b == Big5Of(gbk) || b.contains(Big5Of(gbk)))
                return true;
        return false;
    }
    static void Type(CPropertyPage& page, int id, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(page.item(id));
        ASSERT_NE(e, nullptr);
        e->setText(text);
        emit e->editingFinished();
    }
    static void Click(CPropertyPage& page, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(page.item(id));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    static QString TextOf(CPropertyPage& page, int id) { return qobject_cast<QLineEdit*>(page.item(id))->text(); }
    std::string UserIni() const { return AppGlobals().userFolder + "user.ini"; }
    int answer = IDOK;
};

TEST_F(Options, PeriodEditsFollowTheirRulesOnLeavingAndOnOk)
{
    struct Row {
        int id;
        const char* typed;
        const char* shownAfterLeaving;
        int storedAfterOk;
        const char* okMessage; // null: none
    };
    const Row rows[] = {
        {1038, "700", "600", 600, nullptr}, // held at the top of the range
        {1038, "2", "2", 4, "您设置的自动换页时间太小,系统自动恢复成4秒钟!"},
        {1038, "0", "1", 4, "您设置的自动换页时间太小,系统自动恢复成4秒钟!"},
        {1039, "2", "4", 4, nullptr},
        {1039, "100", "60", 60, nullptr},
        {1043, "0", "1", 5, "您设置的状态栏刷新时间太小,系统自动恢复成5秒钟!"},
        {1043, "30", "30", 30, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " " + r.typed);
        boxes.clear();
        COtherPage page;
        page.OnSetActive();
        Type(page, r.id, QString::fromLatin1(r.typed));
        EXPECT_EQ(TextOf(page, r.id), QString::fromLatin1(r.shownAfterLeaving));
        ASSERT_TRUE(page.OnKillActive());
        page.OnOK();
        const int stored = r.id == 1038 ? page.values.AutoPageTime : r.id == 1039 ? page.values.HQRefreshTime
                                                                                  : page.values.StatusRefreshTime;
        EXPECT_EQ(stored, r.storedAfterOk);
        EXPECT_EQ(r.okMessage ? Said(r.okMessage) : boxes.empty(), true);
    }
}

TEST_F(Options, RangeChecksKeepTheUserOnThePageAndTheSheetOpen)
{
    struct Row {
        int id;
        const char* value;
        bool passes;
    };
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
        boxes.clear();
        EXPECT_EQ(page.OnKillActive() != FALSE, r.passes);
        EXPECT_EQ(boxes.empty(), r.passes);
    }

    // In the sheet: a failed check keeps the page and the sheet.
    CMyPropertySheet sheet;
    COtherPage general;
    COther2Page general2;
    sheet.AddPage(&general);
    sheet.AddPage(&general2);
    sheet.show();
    QApplication::processEvents();
    ASSERT_TRUE(general.WasShown());
    Type(general, 1056, u"5"_qs);
    sheet.SetActivePage(1);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
    EXPECT_FALSE(general2.WasShown());
    sheet.accept();
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_TRUE(sheet.isVisible());
    Type(general, 1056, u"50"_qs);
    sheet.SetActivePage(1);
    EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
    EXPECT_TRUE(general2.WasShown());
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(general.values.HLIGHTAMOUT, 50);
    sheet.tabs()->clear(); // the pages are the test's own
}

TEST_F(Options, ChecksRadiosAndTheirEnabling)
{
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
    for (int id : {1066, 1067, 1068, 1069})
        EXPECT_FALSE(page.item(id)->isEnabled());
    Click(page, 1054);
    EXPECT_TRUE(page.item(1906)->isEnabled());
    EXPECT_FALSE(page.item(1907)->isEnabled());
    Click(page, 1906);
    EXPECT_TRUE(page.item(1907)->isEnabled());
    Click(page, 1832);
    EXPECT_TRUE(page.item(1068)->isEnabled());
    Click(page, 1046);
    Click(page, 1051);
    Click(page, 1068);
    EXPECT_EQ(page.IsDlgButtonChecked(1053), BST_UNCHECKED);
    ASSERT_TRUE(page.OnKillActive());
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

TEST_F(Options, DefaultButtonsAreEnabledOnlyWhenSomethingDiffers)
{
    {
        COtherPage page;
        page.OnSetActive();
        EXPECT_FALSE(page.item(1045)->isEnabled());
        EXPECT_FALSE(page.item(1047)->isEnabled());
        EXPECT_FALSE(page.item(1048)->isEnabled());
    }
    const LayoutTables defaults;
    std::swap(Layouts().layout1[5], Layouts().layout1[6]);
    Layouts().widths[30] += 0.00005f; // within the tolerance
    CalcInterface* calc = GetCalcEngine();
    tag_INDEXINFO* first = (*calc)[0];
    ASSERT_GT(first->paramCount, 0);
    first->params[0].value[3] = first->params[0].defaultValue + 1;
    COtherPage page;
    page.OnSetActive();
    EXPECT_TRUE(page.item(1045)->isEnabled());
    EXPECT_FALSE(page.item(1047)->isEnabled());
    EXPECT_TRUE(page.item(1048)->isEnabled());

    // No keeps everything; Yes restores and disables.
    answer = IDNO;
    Click(page, 1045);
    EXPECT_NE(Layouts().layout1, defaults.layout1);
    answer = IDYES;
    Click(page, 1045);
    EXPECT_EQ(Layouts().layout1, defaults.layout1);
    EXPECT_FALSE(page.item(1045)->isEnabled());
    Click(page, 1048);
    EXPECT_EQ(first->params[0].value[3], first->params[0].defaultValue);
    EXPECT_FALSE(page.item(1048)->isEnabled());
    Layouts().widths[30] += 1;
    EXPECT_TRUE(COtherPage::ColumnWidthsDiffer());
}

TEST_F(Options, OftenUsedIndicatorsAreBoundedUniqueAndWrittenOnOk)
{
    COther2Page page;
    page.OnSetActive();
    ASSERT_EQ(page.oftenUsed.size(), 22u);
    EXPECT_EQ(page.chosen()->topLevelItemCount(), 22);
    // The special chart kinds follow the engine's indicators.
    QTreeWidget* all = page.available();
    const int n = all->topLevelItemCount();
    ASSERT_GT(n, 8);
    EXPECT_EQ(all->topLevelItem(n - 8)->text(0), u"EQUVOL"_qs);
    EXPECT_EQ(all->indexOfTopLevelItem(all->currentItem()), n - 9);

    // Full: the 23rd is refused.
    all->setCurrentItem(all->topLevelItem(n - 1));
    boxes.clear();
    EXPECT_FALSE(page.OnAdd());
    EXPECT_TRUE(Said("常用指标数已经达到上限22个,请先删除掉一部分再添加!"));
    // A duplicate is refused; a name differing in case is another one.
    page.chosen()->setCurrentItem(page.chosen()->topLevelItem(0));
    ASSERT_TRUE(page.OnRemove());
    EXPECT_EQ(page.oftenUsed.front(), "DMI");
    page.oftenUsed.front() = "tow";
    all->setCurrentItem(all->topLevelItem(n - 1));
    ASSERT_TRUE(page.OnAdd());
    EXPECT_EQ(page.oftenUsed.back(), "TOW");
    boxes.clear();
    EXPECT_FALSE(page.OnAdd());
    EXPECT_TRUE(Said("此指标在常用指标中已经存在!") || Said("常用指标数已经达到上限22个,请先删除掉一部分再添加!"));
    // Moving: nothing past the top.
    page.chosen()->setCurrentItem(page.chosen()->topLevelItem(0));
    page.OnMove(true);
    EXPECT_EQ(page.oftenUsed.front(), "tow");
    page.OnMove(false);
    EXPECT_EQ(page.oftenUsed[1], "tow");
    EXPECT_EQ(page.chosen()->indexOfTopLevelItem(page.chosen()->currentItem()), 1);
    // The last one stays.
    while (page.oftenUsed.size() > 1) {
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
    EXPECT_EQ(GetPrivateProfileIntA("Other", "nOftenUseZb", -1, ini.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "SimpleMode", -1, ini.c_str()), 0u);
    char name[32] = {};
    GetPrivateProfileStringA("Other", "OftenUseZb00", "", name, sizeof name, ini.c_str());
    EXPECT_EQ(std::string(name), page.oftenUsed[0]);
}

TEST_F(Options, OkAppliesTheGeneralOptionsToTheFrame)
{
    UserSettings().ToolBarPos = 0;
    UserSettings().AutoHideBar = 0;
    COtherPage general;
    COther2Page general2;
    general.values.ToolBarPos = 3;
    general.values.HLIGHTAMOUT = 321;
    general.values.AutoPageTime = 30;
    general.values.nTreePosition = 1;
    boxes.clear();
    ApplySystemOptions(frame.get(), general, general2);
    const UserSettingsRecord& us = UserSettings();
    EXPECT_EQ(us.ToolBarPos, 3);
    EXPECT_EQ(us.HLIGHTAMOUT, 321);
    EXPECT_EQ(us.AutoPageTime, 30);
    EXPECT_EQ(us.nTreePosition, 1);
    // Only the position changed: re-docked at once, no restart message.
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(frame->ToolBarDock(), nullptr);
    EXPECT_EQ(frame->ToolBarDock()->side(), CMyDockBar::Bottom);
    general.values.AutoHideBar = 1;
    ApplySystemOptions(frame.get(), general, general2);
    EXPECT_TRUE(Said("工具栏自动隐藏需要重新进入系统才能生效!"));
    EXPECT_EQ(frame->ToolBarDock()->side(), CMyDockBar::Top);
}

TEST_F(Options, TheCommandsOpenTheSheetOnTheirPages)
{
    struct Row {
        UINT command;
        int page;
    };
    const Row rows[] = {{32958, 0}, {9102, 1}, {751, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        int shownPage = -1, pages = 0;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CMyPropertySheet*>(QApplication::activeModalWidget());
            if (!sheet)
                return;
            shownPage = sheet->tabs()->currentIndex();
            pages = sheet->GetPageCount();
            title = sheet->windowTitle();
            if (r.command == 32958) {
                sheet->SetActivePage(2);
                QApplication::processEvents();
                const char* build = std::getenv("QOR_BUILD_DIR");
                QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
                root.mkpath(u"gallery"_qs);
                sheet->grab().save(root.filePath(u"gallery/options_general1.png"_qs));
                sheet->SetActivePage(3);
                QApplication::processEvents();
                sheet->grab().save(root.filePath(u"gallery/options_general2.png"_qs));
            }
            sheet->reject();
        });
        EXPECT_TRUE(frame->RunDialogCommand(r.command, 0));
        EXPECT_EQ(shownPage, r.page);
        EXPECT_EQ(pages, 8);
        EXPECT_EQ(title, plat::DecodeText(950, ConvertText("系统设置")));
    }
}

} // namespace
