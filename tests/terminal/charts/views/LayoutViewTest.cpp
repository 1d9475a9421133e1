// The custom layout view: groups following a security, the hold after an
// opening, auto paging, opening layouts by number, editing commands, the
// naming dialog, the batched snapshot on the test quote server, and a
// picture of a layout being set up.

#include "tests/support/TrackedMenus.h"
#include "tests/terminal/charts/views/LayoutTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/QuoteLink.h"
#include "tests/support/SpinLink.h"
#include "tests/terminal/charts/ChartFrameDouble.h"

#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/LayoutNameDlg.h"
#include "shared/controls/FilterEdit.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/MarketCache.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/link/HqLink.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/lists/LayoutGrids.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

using layouttest::ExpectRect;

// Drives the custom layout view through its commands, messages and public calls, then reads back
// units, groups, files and menus. A stored group number is the user group counted from 0 plus 4,
// and lower numbers stand for the index groups; groupStock holds the security of each user group.
// Time comes from the fixture's clock, which matters because an opening holds back ShowStock for a
// while. The later tests connect the view to a local quote server and wait for its replies before
// checking units and grids.
class LayoutView : public layouttest::LayoutFixture {
protected:
    // Two units of user group 1, one of user group 2 and an ungrouped one
    // of group 1, the first active.
    std::unique_ptr<CComView2> Grouped()
    {
        auto v = Make();
        v->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
        // The splits leave slot 0 upper left, slot 1 upper right, slot 2 lower right and slot 3
        // lower left; the mouse tests aim at points in this arrangement.
        v->SplitUnitAt(0, UT_ZST, 0, 1, 50, 0, 0, 0);
        v->SplitUnitAt(1, UT_FXT, 100, -1, 50, 1, 0, 0);
        v->SplitUnitAt(0, UT_HQ, 200, -1, 50, 0, 0, 1);
        v->LayoutAll(1);
        v->activeSlot = 0;
        return v;
    }
    // Takes exactly six characters of the code, so the table entry need not end in a null.
    int16_t Other(int i) const { return Number(std::string(market.table(0)[static_cast<size_t>(i)].code, 6).c_str(), 0); }
};

TEST_F(LayoutView, ShowStockMovesTheActiveGroupOrEveryGroup)
{
    auto v = Grouped();
    ASSERT_EQ(v->UnitCount(), 4);
    const int16_t s = Number("600000", 1), t = Other(5);
    ASSERT_GE(s, 0);
    ASSERT_GE(t, 0);
    const int16_t lockedBefore = v->UnitAt(3)->stockNo;
    const int16_t otherGroupBefore = v->UnitAt(2)->stockNo;
    // With linkage off just the active unit's group moves, here slots 0 and 1.
    EXPECT_EQ(v->ShowStock(s), 1);
    EXPECT_EQ(v->UnitAt(0)->stockNo, s);
    EXPECT_EQ(v->UnitAt(1)->stockNo, s);
    EXPECT_EQ(v->UnitAt(2)->stockNo, otherGroupBefore);
    EXPECT_EQ(v->UnitAt(3)->stockNo, lockedBefore) << "an ungrouped unit keeps its security";
    EXPECT_EQ(v->groupStock[0], s);
    EXPECT_EQ(v->GetCurrentStock(), s);

    // The command switches linkage between 0 and 2. While it is on, a security goes to the other
    // groups too, but still not to the ungrouped unit.
    v->OnLayoutCommand(kLinkageSwitchCommand);
    EXPECT_EQ(LayoutLinkage(), 2);
    EXPECT_TRUE(v->QueryCommand(kLinkageSwitchCommand).checked);
    EXPECT_EQ(v->ShowStock(t), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v->UnitAt(i)->stockNo, t) << i;
    EXPECT_EQ(v->UnitAt(3)->stockNo, lockedBefore);
    v->OnLayoutCommand(kLinkageSwitchCommand);
    EXPECT_EQ(LayoutLinkage(), 0);

    // Numbers outside the securities return 0 and leave the units on t.
    EXPECT_EQ(v->ShowStock(-3), 0);
    EXPECT_EQ(v->ShowStock(9000), 0);
    EXPECT_EQ(v->UnitAt(0)->stockNo, t);
}

TEST_F(LayoutView, OpeningByNumberAndTheHoldAfterwards)
{
    Pad("one", "[DEAFULTGP]\r\nName=One\r\nUnitNum=1\r\n[STEP0]\r\nUnitType=ZST_UNIT\r\n");
    LoadCustomLayoutList();
    ASSERT_EQ(CustomLayoutList().size(), 1u);
    auto v = Make();
    const int16_t s = Number("600000", 1);
    // The clock stands at 1000 here, so the security is refused at 1000 and 1001 and accepted at
    // 1002.
    v->OpenLayout(0, 0);
    EXPECT_EQ(v->layoutIndex, 0);
    EXPECT_EQ(v->displayName, "One");
    EXPECT_EQ(v->editMode, 0);
    EXPECT_EQ(v->UnitCount(), 1);
    EXPECT_EQ(v->activeSlot, 0);
    EXPECT_EQ(v->windowTitle(), u"定制版面-One"_qs);
    // The first opening holds its own second and the next one.
    EXPECT_EQ(v->ShowStock(s), 0);
    now = 1001;
    EXPECT_EQ(v->ShowStock(s), 0);
    now = 1002;
    EXPECT_EQ(v->ShowStock(s), 1);
    // A later opening holds its own second only.
    now = 2000;
    // The second argument forces the opening although layout 0 is already shown, and the hold
    // starts again at 2000.
    v->OpenLayout(0, 1);
    EXPECT_EQ(v->ShowStock(s), 0);
    now = 2001;
    EXPECT_EQ(v->ShowStock(s), 1);
    // The same number again without force changes nothing.
    v->groupStock[3] = 42;
    // Reopening would have read the groups again; the marker 42 survives because the call returns
    // without doing so.
    v->OpenLayout(0, 0);
    EXPECT_EQ(v->groupStock[3], 42);

    // A new blank layout: the template, 1208 in edit mode, the hint.
    boxes.clear();
    // Leaving the shown layout writes it back to its file, then the blank template takes its place
    // with a single empty unit of type -1.
    v->OnLayoutCommand(33538);
    EXPECT_EQ(v->layoutIndex, kLayoutNewBlank);
    EXPECT_EQ(v->editMode, 1);
    EXPECT_EQ(v->displayName, "tmp");
    EXPECT_EQ(v->UnitCount(), 1);
    EXPECT_EQ(v->unitTypes[0], -1);
    EXPECT_EQ(v->windowTitle(), u"定制版面-正在設置..."_qs);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(u"提示:新建版面時"_qs)) << boxes[0].toStdString();
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "GPINDEX_VAR3", 0, PadPath("tmp.spo").c_str()), 160u);
    // The one before was written back when it was left.
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "UnitNum", 0, PadPath("one.sp").c_str()), 1u);

    // A number beyond the list opens "tmp" outside edit mode.
    auto w = Make();
    // The list has one entry, so 7 names no layout.
    w->OpenLayout(7, 0);
    EXPECT_EQ(w->fileTitle, "tmp");
    EXPECT_EQ(w->editMode, 0);
    EXPECT_EQ(w->UnitCount(), 1);
}

// Groups page within their own range: the last ordinary security goes to 0, the last extended one
// to kExtNumberBase, and 7 simply goes to 8.
TEST_F(LayoutView, AutoPagingWrapsEachGroup)
{
    auto v = Make();
    v->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    v->LayoutAll(1);
    const int n = store->GetStockCount(10);
    const int ext = store->GetExtCount();
    ASSERT_GT(ext, 0);
    v->groupStock[0] = static_cast<int16_t>(n - 1);
    v->groupStock[1] = static_cast<int16_t>(kExtNumberBase + ext - 1);
    v->groupStock[2] = 7;
    v->autoPage = 1;
    // The view is not the current one yet, so the tick switches paging off and leaves the numbers
    // untouched.
    v->OnMessage(WM_TIMER, 8738, 0);
    EXPECT_EQ(v->autoPage, 0) << "a view behind another stops paging";
    EXPECT_EQ(v->groupStock[0], n - 1);
    v->autoPage = 1;
    // The registry keeps a plain pointer to the view; the fixture's TearDown sets it back to null.
    ViewRegistry().m_currentView = v.get();
    v->OnMessage(WM_TIMER, 8738, 0);
    EXPECT_EQ(v->groupStock[0], 0);
    EXPECT_EQ(v->groupStock[1], kExtNumberBase);
    EXPECT_EQ(v->groupStock[2], 8);
}

TEST_F(LayoutView, InsertingKindsGroupsAndLocks)
{
    auto v = Make(400, 300);
    v->CreateRootUnit(UT_ZST, 0, 4, 0, 0); // user group 5
    v->LayoutAll(1);
    v->activeSlot = 0;
    const int16_t s = Number("600000", 1);
    v->groupStock[4] = s;

    // "左插入": the new empty unit on the left, 199 wide; the old one 201.
    EXPECT_TRUE(v->OnLayoutCommand(33335));
    ASSERT_EQ(v->UnitCount(), 2);
    EXPECT_EQ(v->activeSlot, 1);
    EXPECT_EQ(v->unitTypes[1], -1);
    ExpectRect(v->unitRects[1], 0, 0, 199, 300);
    ExpectRect(v->unitRects[0], 199, 0, 400, 300);
    // "下插入" below the active unit.
    EXPECT_TRUE(v->OnLayoutCommand(33338));
    ASSERT_EQ(v->UnitCount(), 3);
    // The lower half starts at 149, as 50 % of 300 comes out one short.
    ExpectRect(v->unitRects[2], 0, 149, 199, 300);

    // A unit of user group 5 becomes "普通K線圖": group 5's security, group 1.
    v->activeSlot = 0;
    // Choosing a kind keeps the security the unit's old group had, but the unit itself moves to
    // user group 1, stored as 4.
    v->OnLayoutCommand(33409);
    EXPECT_EQ(v->unitTypes[0], UT_FXT);
    EXPECT_EQ(v->unitStyles[0], 100);
    EXPECT_EQ(v->UnitAt(0)->stockNo, s);
    EXPECT_EQ(v->slotGroups[0], 4);
    EXPECT_EQ(v->LeafOfSlot(0)->data.group, 4);
    EXPECT_EQ(v->LeafOfSlot(0)->data.isUngrouped, 0);
    // "滬市大盤走勢圖": the Shanghai index, its group, ungrouped.
    v->OnLayoutCommand(33407);
    // An index kind brings its own security and index group 2 and is marked ungrouped, so the user
    // groups no longer move it.
    EXPECT_EQ(v->unitTypes[0], UT_ZST);
    EXPECT_EQ(v->UnitAt(0)->stockNo, v->shIndexStock);
    EXPECT_EQ(v->slotGroups[0], 2);
    EXPECT_EQ(v->LeafOfSlot(0)->data.isUngrouped, 1);
    // "綜合排名" is a group-control unit.
    v->OnLayoutCommand(33400);
    EXPECT_EQ(v->unitTypes[0], UT_ZHSORT);
    EXPECT_EQ(v->LeafOfSlot(0)->data.isControl, 1);
    // The command runs as the left operand. The check fails only if it reports success and also
    // changes the kind, so its return value alone does not matter.
    EXPECT_FALSE(v->OnLayoutCommand(33435) && v->unitTypes[0] != UT_ZHSORT) << "33435 has no kind";
    EXPECT_EQ(v->unitTypes[0], UT_ZHSORT);

    // Groups: "分組3" binds to group 3's security.
    v->OnLayoutCommand(33409);
    // The group's security is set before the command, because joining the group binds the unit to
    // it at once: 2 + 4 is the stored 6.
    v->groupStock[2] = Other(2);
    v->OnLayoutCommand(33529);
    EXPECT_EQ(v->slotGroups[0], 6);
    EXPECT_EQ(v->UnitAt(0)->stockNo, Other(2));
    EXPECT_TRUE(v->QueryCommand(33529).checked);
    EXPECT_FALSE(v->QueryCommand(33528).checked);

    // Locking the width: the unit's width, then none.
    const int width = v->unitRects[0].right - v->unitRects[0].left;
    v->OnLayoutCommand(33541);
    EXPECT_EQ(v->LeafOfSlot(0)->data.fixedWidth, width);
    EXPECT_TRUE(v->QueryCommand(33541).checked);
    // The lock also reaches the parent node, which then holds the same width.
    EXPECT_EQ(v->LeafOfSlot(0)->parent->data.fixedWidth, width + 0);
    // The same command releases the lock again.
    v->OnLayoutCommand(33541);
    EXPECT_EQ(v->LeafOfSlot(0)->data.fixedWidth, 0);
    v->OnLayoutCommand(33542);
    EXPECT_GT(v->LeafOfSlot(0)->data.fixedHeight, 0);
    v->OnLayoutCommand(33537);
    EXPECT_EQ(v->LeafOfSlot(0)->data.isUngrouped, 1);
    EXPECT_TRUE(v->QueryCommand(33537).checked);

    // Screen switch 112: an intraday unit of style 2 on "399106".
    v->OnLayoutCommand(33537);
    v->activeSlot = 0;
    const int16_t quick = Number("399106", 0);
    v->OnMessage(2229, 112, 0);
    EXPECT_EQ(v->unitTypes[0], UT_ZST);
    EXPECT_EQ(v->unitStyles[0], 2);
    // The generated market need not contain this code, so the security is compared only when it
    // was found.
    if (quick >= 0) {
        EXPECT_EQ(v->UnitAt(0)->stockNo, quick);
    }

    // Deleting: asked, then the sibling has the area.
    const int before = v->UnitCount();
    boxes.clear();
    v->activeSlot = 2;
    // Slot 2 is the lower left unit. Its sibling, slot 1, grows back from 149 to the full 300
    // pixels, while the slot count stays because the unit is hidden and not removed.
    v->OnLayoutCommand(33339);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"您確定刪除本單元嗎？"_qs);
    EXPECT_EQ(v->UnitCount(), before) << "a deleted unit keeps its slot";
    EXPECT_EQ(v->hiddenFlags[2], 1);
    ExpectRect(v->unitRects[1], 0, 0, 199, 300);
    EXPECT_NE(v->activeSlot, 2);
    EXPECT_TRUE(v->QueryCommand(33339).enabled);
    v->activeSlot = 1;
    v->OnLayoutCommand(33339);
    EXPECT_FALSE(v->QueryCommand(33339).enabled) << "the last unit is not offered";
    boxes.clear();
    // With one visible unit left the command ends before its question, so no box appears.
    v->OnLayoutCommand(33339);
    EXPECT_TRUE(boxes.empty());
}

// The dialog double answers through variables of the test, so one double serves for Cancel, OK and
// the closing of a second view.
TEST_F(LayoutView, FinishingANewLayoutNamesItOrStaysUnsaved)
{
    int asked = 0, answer = IDCANCEL, rebuilt = 0;
    layouttest::FakeLayoutDialogs dialogs;
    dialogs.nameDialog = [&](QWidget*, int index, std::string* name, std::string* title, int* number) {
        ++asked;
        // A layout without a place in the list is announced to the dialog as -1.
        EXPECT_EQ(index, -1);
        *name = "Mine";
        *title = "mine";
        *number = 3;
        // Name, title and number are filled in on Cancel too, which shows that the view goes by
        // the result and not by the filled fields.
        return answer;
    };
    layouttest::FakeLayoutShell shell;
    shell.rebuildTrees = [&] { ++rebuilt; };
    auto v = Make();
    v->NewBlankLayout();
    ASSERT_EQ(v->editMode, 1);
    // Cancel from the edit command: still in edit mode, nothing saved.
    v->OnLayoutCommand(33539);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(v->editMode, 1);
    EXPECT_FALSE(folder.exists("pad/mine.sp"));
    EXPECT_FALSE(folder.exists("pad/tmp.sp"));
    // OK: named, written with its number, listed.
    answer = IDOK;
    // OK writes the file under the new title, adds it to the list and has the trees rebuilt once.
    // Number 3 is listed as shortcut ".003".
    v->OnLayoutCommand(33539);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(v->editMode, 0);
    EXPECT_EQ(v->displayName, "Mine");
    EXPECT_EQ(v->fileTitle, "mine");
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "CmdNum", 0, PadPath("mine.sp").c_str()), 3u);
    ASSERT_EQ(CustomLayoutList().size(), 1u);
    EXPECT_EQ(v->layoutIndex, 0);
    EXPECT_EQ(CustomLayoutList()[0].shortcut, ".003");
    EXPECT_EQ(rebuilt, 1);

    // A "tmp" layout opened outside edit mode closes unnamed on Cancel, once.
    answer = IDCANCEL;
    asked = 0;
    auto w = std::make_unique<CComView2>();
    w->clientArea = RECT{0, 0, 500, 400};
    w->OpenLayout(9, 0);
    ASSERT_EQ(w->fileTitle, "tmp");
    w->show();
    // Cancel does not stop the closing; it only leaves the layout unwritten, and the question is
    // not repeated.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(folder.exists("pad/tmp.sp"));
}

TEST_F(LayoutView, RenamingWritesTheNewFileBeforeTheOldGoes)
{
    Pad("old", "[DEAFULTGP]\r\nName=Old\r\nCmdNum=2\r\nUnitNum=1\r\n");
    Pad("keep", "[DEAFULTGP]\r\nName=Keep\r\nCmdNum=5\r\nUnitNum=1\r\n");
    LoadCustomLayoutList();
    // Names the layout about to be renamed as the start-up one, so the rename has a setting to
    // carry along.
    UserSettings().UserDef_CudPad = "Old";
    // Read by the dialog double through a reference, so a later rename can give another title.
    std::string nextTitle = "new";
    layouttest::FakeLayoutDialogs dialogs;
    dialogs.nameDialog = [&](QWidget*, int, std::string* name, std::string* title, int* number) {
        *name = "New";
        *title = nextTitle;
        *number = 2;
        return IDOK;
    };
    auto v = Make();
    v->OpenLayout(0, 0);
    ASSERT_EQ(v->fileTitle, "old");
    v->OnLayoutCommand(33525);
    EXPECT_FALSE(folder.exists("pad/old.sp"));
    ASSERT_TRUE(folder.exists("pad/new.sp"));
    EXPECT_EQ(v->displayName, "New");
    EXPECT_EQ(UserSettings().UserDef_CudPad, "New") << "the start-up layout follows";
    EXPECT_EQ(v->editMode, 0);
    // The list may be rebuilt by a rename, so the view's index is checked through the entry it
    // points at.
    EXPECT_EQ(CustomLayoutList()[static_cast<size_t>(v->layoutIndex)].fileTitle, "new");

    // A new file that cannot be written keeps the old one and its name.
    std::filesystem::create_directories(folder.path() / "pad" / "bad.sp");
    // A folder already has the name bad.sp, so no file can be written there. The view has to keep
    // title, name, old file and start-up setting, and shows one message.
    nextTitle = "bad";
    boxes.clear();
    v->OnLayoutCommand(33525);
    EXPECT_TRUE(folder.exists("pad/new.sp"));
    EXPECT_EQ(v->fileTitle, "new");
    EXPECT_EQ(v->displayName, "New");
    EXPECT_EQ(UserSettings().UserDef_CudPad, "New");
    EXPECT_EQ(boxes.size(), 1u);

    // Deleting the start-up layout is not offered; another one is, and
    // opens the start-up layout in its place.
    EXPECT_FALSE(v->QueryCommand(33540).enabled);
    // Keep is looked up by name, because its place in the list need not be the same after the
    // rename.
    v->OpenLayout(FindCustomLayoutIndex("Keep"), 0);
    EXPECT_TRUE(v->QueryCommand(33540).enabled);
    // The shown layout is deleted, so the view cannot stay on it and goes to the start-up layout,
    // now "new".
    v->OnLayoutCommand(33540);
    EXPECT_FALSE(folder.exists("pad/keep.sp"));
    EXPECT_EQ(v->fileTitle, "new");
    EXPECT_EQ(FindCustomLayoutIndex("Keep"), -1);

    // Exporting copies the file into the chosen folder.
    std::filesystem::create_directories(folder.path() / "out");
    // The folder is returned without a closing backslash; the export has to add the separator
    // itself.
    dialogs.chooseFolder = [&](QWidget*) { return folder.winPath() + "out"; };
    EXPECT_TRUE(v->QueryCommand(33544).enabled);
    v->OnLayoutCommand(33544);
    EXPECT_EQ(folder.read("out/new.sp"), PadFile("new.sp"));
}

TEST_F(LayoutView, TheNamingDialogChecksItsEntries)
{
    Pad("a", "[DEAFULTGP]\r\nName=A\r\nCmdNum=1\r\n");
    Pad("b", "[DEAFULTGP]\r\nName=B\r\nCmdNum=2\r\n");
    Pad("d", "[DEAFULTGP]\r\nName=D\r\nCmdNum=4\r\n");
    LoadCustomLayoutList();
    ASSERT_EQ(CustomLayoutList().size(), 3u);
    CLayoutNameDlg dlg;
    dlg.OnInitDialog();
    // Shortcuts 1, 2 and 4 are taken, so the lowest free one is offered.
    EXPECT_EQ(dlg.ShortcutEdit()->text(), u".003"_qs);
    // The cases differ in the rule they break: ".100" has the right form but is out of range,
    // "0003" has the length without the dot, ".01" is too short and ".002" belongs to another
    // layout. The last case is accepted.
    struct Case {
        const char16_t* name;
        const char* file;
        const char* shortcut;
        const char* message; // "" accepted
    } cases[] = {
        {u"Mine", "mine", ".100", "快捷命令数字范围不对!格式为.0??"},
        {u"Mine", "mine", ".000", "快捷命令数字范围不对!格式为.0??"},
        {u"Mine", "mine", ".0a1", "快捷命令数字范围不对!格式为.0??"},
        {u"Mine", "mine", "0003", "快捷命令格式错误!格式为.0??"},
        {u"Mine", "mine", ".01", "快捷命令长度不匹配!格式为.0??"},
        {u"Mine", "mine", ".002", "已有版面用此快捷命令!"},
        {u"Mine", "mine", "", "快捷命令为空，请重新输入！"},
        {u"Mine", "B", ".003", "名字有重复，请重新输入！"},
        {u"", "mine", ".003", "名字为空，请重新输入！"},
        {u"Mine", "mine", ".003", ""},
    };
    // One dialog serves for the cases, and its fields are filled anew each time because a failed
    // check empties the shortcut.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        dlg.NameEdit()->setText(QString::fromUtf16(c.name));
        dlg.FileEdit()->setText(QString::fromLatin1(c.file));
        dlg.ShortcutEdit()->setText(QString::fromLatin1(c.shortcut));
        dlg.message.clear();
        dlg.OnOK();
        EXPECT_EQ(dlg.message, c.message);
    }
    // Left by the last, accepted case.
    EXPECT_EQ(dlg.number, 3);
    // A failed check empties the shortcut.
    dlg.ShortcutEdit()->setText(u".100"_qs);
    dlg.OnOK();
    EXPECT_TRUE(dlg.ShortcutEdit()->text().isEmpty());
    // Pressing OK again finds the emptied field, so the message changes from the range to the
    // empty shortcut.
    dlg.OnOK();
    EXPECT_EQ(dlg.message, "快捷命令为空，请重新输入！");

    // Renaming keeps its own shortcut.
    CLayoutNameDlg rename;
    // Name and file title are set before OnInitDialog, which uses them to find the entry being
    // renamed.
    rename.name = "B";
    rename.fileName = "b";
    rename.OnInitDialog();
    EXPECT_EQ(rename.index, 1);
    EXPECT_EQ(rename.ShortcutEdit()->text(), u".002"_qs);
    // ".002" is in the list, but it is this layout's own entry and therefore no duplicate.
    rename.OnOK();
    EXPECT_EQ(rename.message, "");
    EXPECT_EQ(rename.number, 2);

    // The name fills the file title with its initials, at most five.
    CLayoutNameDlg typed;
    typed.OnInitDialog();
    // Filling in the name is enough; the file title follows without a further call.
    typed.NameEdit()->setText(plat::DecodeText(CP_GBK, "定制版面"));
    const std::string four = GetPinyinInitials("定制版面", 5);
    EXPECT_EQ(four.size(), 4u);
    EXPECT_EQ(typed.FileEdit()->text().toStdString(), four);
    typed.NameEdit()->setText(plat::DecodeText(CP_GBK, "我的定制版面"));
    // Six characters would give six initials; the title stops at five.
    EXPECT_EQ(typed.FileEdit()->text().size(), 5);
    // No symbols but the full stop in the file title.
    typed.FileEdit()->setText(u"ab/cd"_qs);
    // The text is cut at the symbol: "ab/cd" becomes "ab" and not "abcd".
    EXPECT_EQ(typed.FileEdit()->text(), u"ab"_qs);
    typed.FileEdit()->setText(u"a.b"_qs);
    EXPECT_EQ(typed.FileEdit()->text(), u"a.b"_qs);
    // A second layout of one display name is told apart by its file title.
    Pad("b2", "[DEAFULTGP]\r\nName=B\r\nCmdNum=6\r\n");
    LoadCustomLayoutList();
    CLayoutNameDlg second;
    second.name = "B";
    second.fileName = "b2";
    second.OnInitDialog();
    // Going by the display name alone would find "b" first and show ".002".
    EXPECT_EQ(second.ShortcutEdit()->text(), u".006"_qs);
}

TEST_F(LayoutView, TheEditMenuOnTheRightButton)
{
    // The menu is looked into while the callback runs. Afterwards the pointer is just compared
    // with null, as the menu need not exist any longer.
    CNewMenu* shown = nullptr;
    std::vector<std::string> top;
    layouttest::FakeLayoutDialogs dialogs;
    dialogs.showMenu = [&](CNewMenu& menu, int, int) {
        shown = &menu;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            top.push_back(menu.GetMenuString(i));
        CNewMenu* kinds = menu.GetSubMenu(0);
        // A failed ASSERT inside the lambda leaves the lambda only; the test itself goes on after
        // the message that opened the menu.
        ASSERT_NE(kinds, nullptr);
        CNewMenu* quotes = kinds->GetSubMenu(0);
        ASSERT_NE(quotes, nullptr);
        // The extended markets in a sub-menu of their own.
        const int last = quotes->GetMenuItemCount() - 1;
        EXPECT_EQ(quotes->GetMenuString(last), ConvertText("扩展行情"));
        ASSERT_NE(quotes->GetSubMenu(last), nullptr);
        EXPECT_EQ(quotes->GetSubMenu(last)->GetMenuItemCount(), ExtMarkets().count);
        EXPECT_EQ(quotes->GetSubMenu(last)->GetMenuItemID(0), 33438u);
    };
    auto v = Grouped();
    v->editMode = 1;
    // The point lies in the upper right unit, slot 1, while slot 0 is active; the press has to
    // change that before the menu acts on a unit.
    v->OnMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(700, 100));
    v->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(700, 100));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(v->activeSlot, 1) << "the unit under the button is active";
    ASSERT_GE(top.size(), 17u);
    // Menu texts are held as bytes of code page 950, so the expected text is encoded the same way.
    EXPECT_EQ(top[1], plat::EncodeText(950, u"左插入"_qs));
    EXPECT_EQ(top.back(), plat::EncodeText(950, u"修改版面名稱"_qs));
    EXPECT_NE(std::find(top.begin(), top.end(), ConvertText("退出设置版面")), top.end());
    // Outside edit mode the unit under the button has it.
    shown = nullptr;
    v->editMode = 0;
    v->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(700, 100));
    EXPECT_EQ(shown, nullptr);
}

TEST_F(LayoutView, PageKeysAndTheWheelStepTheGroup)
{
    auto v = Grouped();
    const int n = store->GetStockCount(10);
    const int16_t s = Number("600000", 1);
    v->groupStock[0] = s;
    v->ShowStock(s);
    // The modulo covers the case that the security is the last of the market.
    const int16_t next = static_cast<int16_t>((s + 1) % n);
    // Page Down on an intraday unit of user group 1: the unit steps on the
    // key's press, its group follows on the release.
    v->OnMessage(WM_KEYDOWN, 0x22, 1);
    EXPECT_EQ(v->UnitAt(0)->stockNo, next);
    EXPECT_EQ(v->UnitAt(1)->stockNo, s);
    v->OnMessage(WM_KEYUP, 0x22, 1);
    EXPECT_EQ(v->UnitAt(1)->stockNo, next);
    EXPECT_EQ(v->groupStock[0], next);
    // The wheel up is Page Up.
    v->OnMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // There is no release after a wheel step, so the unit and its group move together at once; 120
    // is one notch upwards.
    EXPECT_EQ(v->UnitAt(0)->stockNo, s);
    EXPECT_EQ(v->UnitAt(1)->stockNo, s);
    // The first security steps back to the last.
    v->groupStock[0] = 0;
    // Binds the unit to security 0 as well, so unit and group agree before the step back.
    v->UnitAt(0)->ProcessMsg(UM_BIND, 0, 0);
    EXPECT_EQ(v->StepGroupStock(0, false), n - 1);
    // A unit of an index group does not step.
    v->activeSlot = 0;
    // The unit now belongs to an index group, which has no list of securities to step through: the
    // key leaves it alone and StepGroupStock returns 0.
    v->OnLayoutCommand(33407);
    const int16_t index = v->UnitAt(0)->stockNo;
    v->OnMessage(WM_KEYDOWN, 0x22, 1);
    EXPECT_EQ(v->UnitAt(0)->stockNo, index);
    EXPECT_EQ(v->StepGroupStock(index, true), 0);
    // A click makes the unit under it active.
    v->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(900, 500));
    EXPECT_EQ(v->activeSlot, 2);
    v->OnMessage(WM_LBUTTONUP, 0, MAKELPARAM(900, 500));
}

TEST_F(LayoutView, RankingCommandsGoToTheActiveRankingUnit)
{
    auto v = Make();
    v->CreateRootUnit(UT_ZHSORT, 0, 0, 0, 0);
    v->SplitUnitAt(0, UT_ZST, 0, 1, 50, 0, 0, 0);
    v->LayoutAll(1);
    v->activeSlot = 0;
    auto* rank = dynamic_cast<CZhSortUnit*>(v->UnitAt(0));
    ASSERT_NE(rank, nullptr);
    EXPECT_TRUE(v->QueryCommand(kZhSortCmdOptions).enabled);
    // The commands for the choices are consecutive from the base, so base + 3 selects choice 3.
    v->OnMessage(WM_COMMAND, kZhSortCmdChoiceBase + 3, 0);
    EXPECT_EQ(rank->choice(), 3);
    EXPECT_TRUE(v->QueryCommand(kZhSortCmdChoiceBase + 3).checked);
    EXPECT_FALSE(v->QueryCommand(kZhSortCmdChoiceBase + 6).checked);
    // Another active unit leaves it alone.
    v->activeSlot = 1;
    // The active unit is now the intraday chart, so the command does not reach the ranking, which
    // stays at 3.
    v->OnMessage(WM_COMMAND, kZhSortCmdChoiceBase + 5, 0);
    EXPECT_EQ(rank->choice(), 3);
    EXPECT_FALSE(v->QueryCommand(kZhSortCmdOptions).enabled);

    // The mouse reaches the ranking right of the intraday chart in its own
    // coordinates: a click on a row selects it, one on the icon shows its menu.
    auto right = Make();
    right->resize(1000, 600);
    right->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    right->SplitUnitAt(0, UT_ZHSORT, 0, 1, 50, 0, 0, 0);
    right->LayoutAll(1);
    auto* second = dynamic_cast<CZhSortUnit*>(right->UnitAt(1));
    ASSERT_NE(second, nullptr);
    // The panels and the icon are located from what painting leaves behind, so the unit is painted
    // before their positions are read.
    second->ProcessMsg(UM_PAINT, 1, 0);
    second->ProcessMsg(UM_PAINT, 1, 0);
    const RECT unit = second->rect;
    ASSERT_GT(unit.left, 400);
    const RECT panel = second->rects()[1];
    ASSERT_GT(panel.right, panel.left) << "no panels drawn";
    right->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                     MAKELPARAM(unit.left + panel.left + 10, unit.top + panel.top + 18 + 20 * 2 + 5));
    EXPECT_EQ(right->activeSlot, 1);
    // Rows are numbered on through the panels, so row 2 of the second panel is one panel's rows
    // plus 2.
    EXPECT_EQ(second->selected(), second->rows() + 2);
    std::vector<UINT> items;
    // Collects the menu's command numbers in place of a user's choice.
    qortest::TrackMenus([&](CNewMenu& menu, int, int) {
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            items.push_back(menu.GetMenuItemID(i));
    });
    right->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(unit.left + second->menuIconX() + 6, unit.top + 10));
    // The callback refers to a local vector and is taken out again before the test goes on.
    qortest::TrackMenus(nullptr);
    ASSERT_FALSE(items.empty()) << "no menu at the icon";
    EXPECT_EQ(items[0], kZhSortCmdOptions);

    // A layout of list-like units only shows a security in the chart view.
    auto lists = Make();
    lists->CreateRootUnit(UT_ZHSORT, 0, 0, 0, 0);
    lists->SplitUnitAt(0, UT_ZHSORT, 0, 1, 50, 0, 0, 0);
    lists->LayoutAll(1);
    lists->activeSlot = 0;
    now += 5;
    // Emptied first, so the code found afterwards must come from this call.
    testnav::Kept().chart.code.clear();
    EXPECT_EQ(lists->ShowStock(Number("600000", 1)), 1);
    EXPECT_EQ(testnav::Kept().chart.code, "600000");
    EXPECT_EQ(testnav::Kept().chart.market, 1);
}

// Both layouts are named "Same", so whatever goes by the display name would pick the first one;
// the file title has to decide.
TEST_F(LayoutView, ALongFileTitleAndTwoLayoutsOfOneName)
{
    const std::string longTitle(40, 'k');
    Pad(longTitle, "[DEAFULTGP]\r\nName=Same\r\nCmdNum=1\r\nUnitNum=2\r\n");
    Pad("short", "[DEAFULTGP]\r\nName=Same\r\nCmdNum=2\r\nUnitNum=4\r\n");
    LoadCustomLayoutList();
    ASSERT_EQ(CustomLayoutList().size(), 2u);
    auto v = Make();
    v->OpenLayout(0, 0);
    EXPECT_EQ(v->fileTitle, longTitle) << "the whole file title opens the file";
    EXPECT_EQ(v->UnitCount(), 2);
    v->OpenLayout(1, 0);
    EXPECT_EQ(v->fileTitle, "short");
    EXPECT_EQ(v->UnitCount(), 4);
    // Ending editing finds the shown layout by its file title.
    v->OnLayoutCommand(33539);
    v->OnLayoutCommand(33539);
    EXPECT_EQ(v->layoutIndex, 1);
    // Deleting it keeps the other layout of the same name.
    v->OnLayoutCommand(33540);
    ASSERT_EQ(CustomLayoutList().size(), 1u);
    EXPECT_EQ(CustomLayoutList()[0].fileTitle, longTitle);
}

// A quote-list view that records the commands sent to it.
class LayoutRecordingGridView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    // Registers itself as the grid view, which is how the layout view finds a receiver for its
    // commands.
    LayoutRecordingGridView() { ViewRegistry().AddView("Grid", this); }
    // The registry holds a plain pointer, so the entry has to go with the object.
    ~LayoutRecordingGridView() override { ViewRegistry().RemoveView(this); }
    ViewClass GetViewClass() const override { return ViewClass::Grid; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override { return GetSafeHwnd(); }
    void ActivateFrame(int) override {}
    int GetCurrentStock() override { return -1; }
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Noted before the base class handles the message, in the order of arrival.
        if (message == WM_COMMAND)
            commands.push_back(static_cast<UINT>(wParam));
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    std::vector<UINT> commands;
};

TEST_F(LayoutView, GridCommandsOfALayoutWithoutAGridGoToTheQuoteListView)
{
    auto v = Make();
    v->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    v->SplitUnitAt(0, UT_FXT, 0, 1, 50, 0, 0, 0);
    v->LayoutAll(1);
    v->activeSlot = 0;
    LayoutRecordingGridView list;
    // Commands that fall back to the quote-list view, and one that only an
    // active grid takes.
    for (UINT id : {33092u, 32850u, 31980u, 9310u, 7010u, 32100u})
        v->OnMessage(WM_COMMAND, id, 0);
    // Four of the six arrive and in the order sent; 7010 and 32100 are not passed on.
    EXPECT_EQ(list.commands, (std::vector<UINT>{33092u, 32850u, 31980u, 9310u}));
    // With no grid in the layout this command is not offered at all.
    EXPECT_FALSE(v->QueryCommand(32792).enabled);
}

TEST_F(LayoutView, PictureOfAFourUnitLayoutBeingSetUp)
{
    auto v = std::make_unique<CComView2>();
    v->resize(1000, 600);
    v->show();
    Resize(*v, 1000, 600);
    // Set again after showing and resizing, so the picture does not depend on the size the window
    // system gave.
    v->clientArea = RECT{0, 0, 1000, 600};
    // The security is set before the first unit exists, so the units of group 1 can take it when
    // they are created.
    v->groupStock[0] = Number("600000", 1);
    v->CreateRootUnit(UT_FXT, 100, 0, 0, 0);
    // Slot 1 is the ranking on the right as group control, slot 2 the intraday chart below the
    // K-line chart, slot 3 an empty unit below the ranking.
    v->SplitUnitAt(0, UT_ZHSORT, 0, 1, 45, 0, 1, 0);
    v->SplitUnitAt(0, UT_ZST, 0, -1, 40, 0, 0, 0);
    v->SplitUnitAt(1, -1, -1, -1, 30, 0, 0, 0);
    v->editMode = 1;
    v->activeSlot = 2;
    // The title depends on the edit mode, which was set directly and not through a command.
    v->UpdateTitle();
    v->LayoutAll(1);
    v->repaint();
    EXPECT_EQ(v->windowTitle(), u"定制版面-正在設置..."_qs);
    EXPECT_TRUE(charttest::SaveShot(v.get(), "layout-edit-four-units"));
}

// Connects the layout fixture to a quote server on this machine. The server answers from the
// generated market and logs its traffic, from which the tests read the requests that were sent.
class LayoutSnapshot : public layouttest::LayoutFixture {
protected:
    unitfakes::FakeUnitFrame fakeFrame;
    // Puts the fake frame in place for as long as the fixture lives.
    plat::ScopedRoute<UnitFrame> fakeFrameRoute{&fakeFrame};
    void SetUp() override
    {
        LayoutFixture::SetUp();
        // Default proxy settings, so settings left by another test cannot redirect the connection.
        TheProxySettings() = ProxySettings{};
        server.market = [this](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
        server.log = [this](const std::string& line) {
            // The server may log while the test reads the log, so both sides take the same lock.
            std::lock_guard<std::mutex> lock(logLock);
            log.push_back(line);
        };
        // Port 0 lets the system choose a free port; server.port() tells which one it was.
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(qortest::ConnectQuoteLink(frame, frame.links[0], server.port(), link, sender, proto));
    }
    void TearDown() override
    {
        // The link is closed while the server is still running, and the market is taken down last
        // because the server answers from it.
        qortest::DisconnectQuoteLink(link.get());
        server.Stop();
        LayoutFixture::TearDown();
    }
    // Returns the logged requests of one function as raw bytes, in the order sent.
    std::vector<std::string> Requests(int function)
    {
        std::vector<std::string> out;
        std::lock_guard<std::mutex> lock(logLock);
        for (const std::string& line : log) {
            if (line.rfind("req ", 0) != 0)
                continue;
            const std::string bytes = quotesrv::FromHex(line.substr(4));
            // The function number is in bytes 10 and 11, low byte first: 1313 is 0x21 followed by
            // 0x05. Shorter requests are skipped before these bytes are read.
            if (bytes.size() >= 12 && (uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8) == function)
                out.push_back(bytes);
        }
        return out;
    }

    quotesrv::QuoteServer server;
    charttest::ChartFrameDouble frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(LayoutSnapshot, OneBatchedRequestForTheGroupsIndexesAndOwnSecurities)
{
    // Units of this type are created as recording doubles, so the messages that reach them can be
    // counted.
    charttest::RecordTypes({UT_ZST});
    auto v = Make();
    ViewRegistry().AddView("定制版面", v.get());
    const int16_t s = Number("600000", 1);
    const std::string ownCode(market.table(0)[7].code, 6);
    const int16_t own = Number(ownCode.c_str(), 0);
    ASSERT_GE(own, 0);
    v->groupStock[0] = s;
    v->CreateRootUnit(UT_ZST, 0, 0, 0, 0);          // user group 1
    // -2 + 4 is the stored group 2, the index group whose security has to turn up in the request
    // as 999999.
    v->SplitUnitAt(0, UT_ZST, 6, 1, 50, -2, 0, 1);  // the Shanghai index group
    v->SplitUnitAt(1, UT_ZST, 0, -1, 50, 0, 0, 1);  // ungrouped, its own security
    // Being ungrouped, the unit keeps this security, and the request has to name it separately.
    v->UnitAt(2)->ProcessMsg(UM_BIND, static_cast<uint16_t>(own), 0);
    v->LayoutAll(1);

    // Replies are counted from here, as earlier ones would end the wait too soon.
    const int before = frame.replies;
    v->OnMessage(WM_TIMER, 13107, 0);
    ASSERT_TRUE(qortest::SpinLink([&] { return frame.replies > before; }, link.get()));
    const std::vector<std::string> sent = Requests(1313);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("600000"), std::string::npos);
    EXPECT_NE(sent[0].find("999999"), std::string::npos);
    EXPECT_NE(sent[0].find(ownCode), std::string::npos);
    EXPECT_EQ(sent[0].find("399001"), std::string::npos) << "no unit of the Shenzhen index group";
    // The reply reaches the units of the securities in it.
    auto* first = dynamic_cast<charttest::RecordingUnit*>(v->UnitAt(0));
    ASSERT_NE(first, nullptr);
    // The message carries the security number, so a unit can tell whether the reply concerns it.
    EXPECT_GE(first->Count(UM_REFRESHED, static_cast<uint32_t>(s)), 1);

    // Quiet hours and a running download send nothing.
    fakeFrame.quiet = [] { return true; };
    // Quiet hours stop the first tick. With the hook cleared again, the second tick meets a
    // disconnected link, and the count stays at one request.
    v->OnMessage(WM_TIMER, 13107, 0);
    fakeFrame.quiet = nullptr;
    link->Disconnect();
    v->OnMessage(WM_TIMER, 13107, 0);
    EXPECT_EQ(Requests(1313).size(), 1u);
    // Taken out before the view is destroyed, as the registry does not own it.
    ViewRegistry().RemoveView(v.get());
}

// A saved layout with a ranking, opened as after a restart: the first
// request asks for the rows its panels show, not the six a new unit starts
// with, so no panel waits for the timer to fill.
TEST_F(LayoutSnapshot, ARestoredRankingAsksForTheRowsItsPanelsShow)
{
    Pad("rank", "[DEAFULTGP]\r\nName=Rank\r\nUnitNum=1\r\n[STEP0]\r\nUnitType=ZHSORT_UNIT\r\nSortNum=3\r\nGPType=6\r\n"
                "SortOpt=012345678\r\n");
    LoadCustomLayoutList();
    ASSERT_EQ(CustomLayoutList().size(), 1u);
    auto v = Make();
    v->resize(1000, 700);
    ViewRegistry().AddView("定制版面", v.get());
    const int before = frame.replies;
    v->OpenLayout(0, 1);
    auto* rank = dynamic_cast<CZhSortUnit*>(v->UnitAt(0));
    ASSERT_NE(rank, nullptr);
    // SortNum=3 in the file is the panel arrangement; the number of rows follows from it and the
    // height.
    ASSERT_EQ(rank->layoutSize(), 3);
    // The answers to what the opening asked, before the timer asks again.
    KillTimer(v->GetSafeHwnd(), kZhSortTimer);
    // Waits for two requests and two answers: one asked on creation, before the unit has its
    // place, and one asked once its size is known.
    ASSERT_TRUE(qortest::SpinLink([&] { return Requests(1205).size() >= 2 && frame.replies >= before + 2; },
                                  link.get()));
    const int rows = rank->rows();
    EXPECT_GT(rows, 6) << "a panel of a 700 pixel high unit holds more than six rows";
    // Byte 13 of the request is the number of rows. The last request counts, as it is the one made
    // after placing.
    EXPECT_EQ(uint8_t(Requests(1205).back()[13]), rows) << "the placed unit's request";
    for (int k = 0; k < kZhSortKinds; ++k)
        EXPECT_EQ(rank->table()[static_cast<size_t>(k)].count, rows) << "kind " << k;
    ViewRegistry().RemoveView(v.get());
}

TEST_F(LayoutSnapshot, AQuoteGridOfTheLayoutTakesItsPageFromTheServer)
{
    market.rankedPages = true;
    // Has to come before the split below, as it provides the constructor for UT_HQGRID; without it
    // the unit would not be a CHqGridUnit.
    InstallLayoutGrids();
    auto v = Make();
    v->resize(1000, 600);
    ViewRegistry().AddView("定制版面", v.get());
    v->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    v->SplitUnitAt(0, UT_HQGRID, 800, 1, 60, 0, 1, 0);
    ASSERT_EQ(v->unitTypes[1], UT_HQGRID);
    auto* grid = dynamic_cast<CHqGridUnit*>(v->UnitAt(1));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->SwitchBar() != nullptr) << "the grid's bars belong to the layout view";
    EXPECT_FALSE(LayoutGridUnits::Get()->HasCategoryTabs(grid)) << "an all-markets grid takes categories";
    EXPECT_EQ(v->HasFreeGrid(), 1);
    // Taken before the layout pass, because placing the grid is what makes it ask for its page.
    const int before = frame.replies;
    v->LayoutAll(1);
    ASSERT_TRUE(qortest::SpinLink([&] { return frame.replies > before; }, link.get()));
    // A reply on the link is not yet a filled grid, so the rows are awaited separately.
    ASSERT_TRUE(qortest::SpinLink([&] { return grid->lastReplyRows > 0; }, link.get()))
        << "the page did not reach the grid";
    EXPECT_GT(grid->nav.rowCount, 0);
    // A button on the grid's own bar makes the grid the active unit.
    v->activeSlot = 0;
    QWidget* bar = grid->SwitchBar();
    const QPoint inBar(bar->width() / 2, bar->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inBar), QPointF(bar->mapToGlobal(inBar)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Delivered directly to the bar and handled before the call returns, so the active unit can be
    // checked at once.
    QCoreApplication::sendEvent(bar, &press);
    EXPECT_EQ(v->activeSlot, 1);
    // Enter on the group-control grid shows its row in the group.
    v->activeSlot = 1;
    const int row = grid->GetCurrentStock();
    ASSERT_GE(row, 0);
    now += 5;
    // 0x0D is Enter. The grid's row goes to the group, and groupLastSlot remembers the grid's slot
    // as its source.
    v->OnMessage(WM_KEYDOWN, 0x0D, 1);
    EXPECT_EQ(v->UnitAt(0)->stockNo, row);
    EXPECT_EQ(v->groupLastSlot[0], 1);
    EXPECT_EQ(v->GetCurrentStock(), row);
    // Page Down on the intraday unit of the group steps through the grid's rows.
    const std::vector<int16_t> rows = LayoutGridUnits::Get()->Rows(grid);
    const auto shown = std::find(rows.begin(), rows.end(), static_cast<int16_t>(row));
    ASSERT_NE(shown, rows.end());
    // After the last row the first one follows.
    const int16_t following = shown + 1 == rows.end() ? rows.front() : *(shown + 1);
    v->activeSlot = 0;
    now += 5;
    v->OnMessage(WM_KEYDOWN, 0x22, 1);
    v->OnMessage(WM_KEYUP, 0x22, 1);
    EXPECT_EQ(v->UnitAt(0)->stockNo, following);
    // A double click on a lower row of the grid shows that row in the group.
    const RECT area = v->unitRects[1];
    const LPARAM at = MAKELPARAM(area.left + 40, (area.top + area.bottom) / 2);
    now += 5;
    // A double click arrives as press, release and double-click message; the first press has
    // already chosen the row the last message shows.
    v->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    v->OnMessage(WM_LBUTTONUP, 0, at);
    v->OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_EQ(v->activeSlot, 1);
    const int clicked = grid->GetCurrentStock();
    // If the click hit the old row again, the comparison after it would hold without anything
    // having happened.
    EXPECT_NE(clicked, row) << "the click chose no other row";
    EXPECT_EQ(v->UnitAt(0)->stockNo, clicked);
    EXPECT_EQ(v->groupLastSlot[0], 1);
    ViewRegistry().RemoveView(v.get());
    // The view with its grid goes first; only then are the constructor and the grid provider
    // removed, which the grid may still need while it is destroyed.
    v.reset();
    SetUnitConstructor(UT_HQGRID, nullptr);
    LayoutGridUnits::Provide(nullptr);
}

TEST_F(LayoutSnapshot, ABlockGridOfTheLayoutReloadsOnceAfterTheBlockChanged)
{
    InstallLayoutGrids();
    auto v = Make();
    v->resize(1000, 600);
    ViewRegistry().AddView("定制版面", v.get());
    v->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    v->SplitUnitAt(0, UT_HQGRID, 800, 1, 60, 0, 1, 0);
    auto* grid = dynamic_cast<CHqGridUnit*>(v->UnitAt(1));
    ASSERT_NE(grid, nullptr);
    grid->ChangeCategory(-1, 14); // the favourites
    const int before = grid->nav.rowCount;
    // A security added to the favourites, as the block dialogs add one.
    struct Step {
        // Set by hand before the message, since adding to the block file is done directly here.
        int changedFlag;
        int rowsAfter;
    };
    // Both steps add a security, but the second leaves the flag at 0: the grid stays at before + 1
    // although the file has grown by two.
    const Step steps[] = {{1, before + 1}, {0, before + 1}};
    int added = 0;
    for (const Step& k : steps) {
        // Another security each time, so the second addition is not a duplicate.
        const std::string code(market.table(0)[size_t(20 + added)].code, 6);
        ASSERT_EQ(AddStockToBlockFile(0, code.c_str(), 0), 1);
        ++added;
        BlocksChangedFlag() = k.changedFlag;
        // The message makes the view look at the flag; a set flag reloads the grid once and is
        // cleared.
        v->OnMessage(4054, 0, 0);
        EXPECT_EQ(grid->nav.rowCount, k.rowsAfter) << k.changedFlag;
        EXPECT_EQ(BlocksChangedFlag(), 0) << k.changedFlag;
    }
    ViewRegistry().RemoveView(v.get());
    // Same order as above: the grid is destroyed before its constructor and provider are taken
    // away.
    v.reset();
    SetUnitConstructor(UT_HQGRID, nullptr);
    LayoutGridUnits::Provide(nullptr);
}

} // namespace

// Forty extended markets: the edit menu's "扩展行情" holds columns of 18.
TEST_F(LayoutView, TheExtendedMarketsOfTheEditMenuBreakIntoColumnsOfEighteen)
{
    ExtMarketTable& table = ExtMarkets();
    // The table is shared by the whole process, so a full copy is kept for putting it back.
    const ExtMarketTable saved = table;
    table.count = 40;
    for (int i = 0; i < 40; ++i) {
        table.records[i].marketId = static_cast<uint8_t>(40 + i);
        // The size limits the text to the record's field, closing null included.
        std::snprintf(table.records[i].name, sizeof table.records[i].name, "M%d", i);
    }
    std::vector<UINT> breaks;
    layouttest::FakeLayoutDialogs dialogs;
    dialogs.showMenu = [&](CNewMenu& menu, int, int) {
        CNewMenu* kinds = menu.GetSubMenu(0);
        CNewMenu* quotes = kinds ? kinds->GetSubMenu(0) : nullptr;
        CNewMenu* ext = quotes ? quotes->GetSubMenu(quotes->GetMenuItemCount() - 1) : nullptr;
        // A missing sub-menu leaves the list empty, and the size check further down reports it.
        for (int i = 0; ext && i < ext->GetMenuItemCount(); ++i)
            breaks.push_back(ext->ColumnBreakAt(i));
    };
    auto v = Grouped();
    v->editMode = 1;
    v->OnMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(700, 100));
    v->OnMessage(WM_RBUTTONUP, 0, MAKELPARAM(700, 100));
    // Restored before the first ASSERT, which could end the test early and leave forty markets to
    // the tests after it.
    table = saved;
    ASSERT_EQ(breaks.size(), 40u);
    // Items 18 and 36 begin new columns, so forty entries stand as 18, 18 and 4.
    for (size_t i = 0; i < breaks.size(); ++i)
        EXPECT_EQ(breaks[i], i == 18 || i == 36 ? CNewMenu::MF_MENUBREAK : 0u) << i;
}
