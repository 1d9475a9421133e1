// Editing a custom layout: edit mode and its menu, splitting and deleting
// units, their kinds, groups and flags, screen switches of the active unit,
// and the layout commands (new, rename, delete, export).

#include "terminal/charts/views/ComView2.h"
#include "terminal/charts/views/LayoutNameDlg.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/view/units/UnitTypes.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqLink.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QFileDialog>

#include <cstring>

namespace {

// One screen-switch shortcut and the security it selects. OnScreenSwitch picks a row by position,
// c - 101, and does not search the command column, so the rows must stay consecutive from 101
// without gaps. Switch 108 takes row 7, code 399001 in market 0.
struct QuickSecurity {
    int command;
    const char* code;
    int market;
};
const QuickSecurity kQuickSecurities[] = {
    {101, "000010", 1}, {102, "999999", 1}, {103, "999998", 1}, {104, "999997", 1}, {105, "999999", 1},
    {106, "999999", 1}, {107, "399004", 0}, {108, "399001", 0}, {109, "399106", 0}, {110, "399107", 0},
    {111, "399108", 0}, {112, "399106", 0}, {113, "399106", 0}, {114, "000016", 1}, {115, "000011", 1},
    {116, "000017", 1}, {117, "399101", 0}, {118, "000015", 1}, {119, "399300", 0},
};

// RunUnitTypeCommand turns a unit that becomes one of these types into the controller of its
// group; the flag can then be switched by command 33526.
bool Com2GroupControlType(int type)
{
    return type == UT_HQGRID || type == UT_BIGVOL || type == UT_ZHSORT || type == UT_RADAR || type == UT_RMWARN;
}

// The table texts are UTF-16 while the menu takes bytes, so they are encoded in code page 950
// here.
std::string Com2Big5(const char16_t* text) { return plat::EncodeText(950, QString::fromUtf16(text)); }

// The edit menu as a flat list. BuildEditMenu walks it once and nests by the markers, so the order
// of the rows is the order of the menu.
struct EditItem {
    UINT id;              // 0 separator; kPopup opens, kPopupEnd closes
    const char16_t* text;
};
// Both markers lie far above the real command numbers (33335 to 33544); a command with one of
// these values would be taken for structure.
constexpr UINT kPopup = 0xFFFFFFF0;
constexpr UINT kPopupEnd = 0xFFFFFFF1;

// Each kPopup needs its own kPopupEnd, or the items after it land one level too deep.
// BuildEditMenu recognises the quote list sub-menu by its exact text and hangs the extended
// markets under it, so a change of that caption must be made there as well.
const EditItem kEditMenu[] = {
    {kPopup, u"設置單元類型"},
    {kPopup, u"行情報表"},
    {33380, u"所有市場"},
    {kPopup, u"固定市場"},
    {33381, u"Ａ股"}, {33382, u"Ｂ股"}, {33383, u"權證"}, {33384, u"債券"}, {33385, u"基金"}, {33386, u"三板"},
    {33387, u"組合"}, {33388, u"自選"}, {33389, u"地區▲"}, {33390, u"行業▲"}, {33391, u"概念▲"},
    {33392, u"組合▲"}, {33393, u"自定▲"}, {33397, u"滬Ａ"}, {33398, u"深Ａ"}, {33399, u"中小"},
    {kPopupEnd, nullptr},
    {kPopupEnd, nullptr},
    {33400, u"綜合排名"},
    {kPopup, u"走勢圖"},
    {33401, u"普通走勢圖"}, {33407, u"滬市大盤走勢圖"}, {33408, u"深市大盤走勢圖"},
    {kPopupEnd, nullptr},
    {kPopup, u"K線圖"},
    {33409, u"普通K線圖"}, {33411, u"滬市大盤K線圖"}, {33412, u"深市大盤K線圖"},
    {kPopupEnd, nullptr},
    {33413, u"行情信息"},
    {kPopup, u"分時成交"}, {33414, u"詳細分時成交"}, {33415, u"簡單分時成交"}, {kPopupEnd, nullptr},
    {kPopup, u"分價表"}, {33416, u"詳細分價表"}, {33417, u"簡單分價表"}, {kPopupEnd, nullptr},
    {33418, u"相關數值"},
    {kPopup, u"分鐘成交"}, {33419, u"詳細分鐘成交"}, {33420, u"簡單分鐘成交表"}, {kPopupEnd, nullptr},
    {kPopup, u"買賣盤"}, {33421, u"詳細買賣盤"}, {33422, u"簡單買賣盤"}, {kPopupEnd, nullptr},
    {kPopup, u"Level2看盤組件"},
    {33423, u"十檔買賣盤"}, {33424, u"買一賣一隊列"}, {33425, u"逐筆成交明細"}, {33426, u"簡化行情信息"},
    {33427, u"即時撤單排名"}, {33428, u"累計撤單排名"}, {33429, u"累計委托排名"}, {33430, u"行業成交排名"},
    {kPopupEnd, nullptr},
    {33432, u"主力大單"}, {33433, u"市場雷達"}, {33434, u"服務器預警"},
    {kPopupEnd, nullptr},
    {33335, u"左插入"}, {33336, u"右插入"}, {33337, u"上插入"}, {33338, u"下插入"}, {33339, u"刪除單元"},
    {0, nullptr},
    {kPopup, u"加入分組"},
    {33527, u"分組1"}, {33528, u"分組2"}, {33529, u"分組3"}, {33530, u"分組4"},
    {33531, u"分組5"}, {33532, u"分組6"}, {33533, u"分組7"}, {33534, u"分組8"},
    {kPopupEnd, nullptr},
    {33537, u"設為無分組單元"}, {33526, u"設為組控單元"}, {33541, u"鎖定單元寬度"}, {33542, u"鎖定單元高度"},
    {0, nullptr},
    {33539, u"開始設置版面"}, {33538, u"新建空白版面"}, {33540, u"刪除當前版面"}, {33525, u"修改版面名稱"},
};

// The sub-menu of the edit menu's resource: the twentieth of menu 455.
constexpr UINT kEditMenuResource = 455;
constexpr int kEditMenuPopup = 20;

} // namespace

// The map starts empty and is created on first use. Call FillUnitKindByCommand before looking
// anything up, as RunUnitTypeCommand does.
std::map<int, int>& UnitKindByCommand()
{
    static std::map<int, int> map;
    return map;
}

void FillUnitKindByCommand()
{
    std::map<int, int>& m = UnitKindByCommand();
    // A map that holds anything counts as filled, so repeated calls cost nothing, but an entry
    // added beforehand would keep the whole table out.
    if (!m.empty())
        return;
    m[33380] = 8800;
    // The 19 commands 33381 to 33399 follow the styles one for one: 33388 gives 8808, type 8 and
    // style 808.
    for (int i = 0; i < 19; ++i)
        m[33381 + i] = 8801 + i;
    // The extended markets: market i has command 33438 + i and style 832 + i, up to 33492, which
    // makes 55 at most. BuildEditMenu numbers its items with the same base and limit; change both
    // together.
    for (int i = 0; 33438 + i <= 33492; ++i)
        m[33438 + i] = 8832 + i;
    m[33400] = 13000;
    // Values below 1000 mean type 0, with the number itself as the style: 33407 gives type 0,
    // style 6.
    for (int i = 0; i < 8; ++i)
        m[33401 + i] = i;
    for (int i = 0; i < 4; ++i)
        m[33409 + i] = 1100 + i;
    m[33413] = 2000;
    m[33414] = 3300;
    m[33415] = 3301;
    m[33416] = 4400;
    m[33417] = 4401;
    m[33418] = 6000;
    m[33419] = 5500;
    m[33420] = 5501;
    m[33421] = 7700;
    m[33422] = 7701;
    // In the order of commands 33423 to 33430, so a new entry in the middle would shift the kinds
    // behind it.
    const int level2[8] = {30000, 32000, 31301, 16000, 33000, 34000, 35000, 36000};
    for (int i = 0; i < 8; ++i)
        m[33423 + i] = level2[i];
    m[33431] = 9000;
    m[33432] = 11000;
    m[33433] = 15000;
    m[33434] = 22000;
    m[33436] = 21000;
    m[33437] = 20000;
}

// The index is -1 for a layout without a name yet. When the built-in dialog is left by anything
// but IDOK, the caller's name, title and number stay as they were, so callers can return without
// restoring them.
int CComView2::RunNameDialog(int index, std::string* name, std::string* title, int* number)
{
    if (LayoutEditDialogs* dialogs = LayoutEditDialogs::Get())
        return dialogs->NameDialog(this, index, name, title, number);
    CLayoutNameDlg dlg(this);
    dlg.name = *name;
    dlg.fileName = *title;
    dlg.index = index;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        *name = dlg.name;
        *title = dlg.fileName;
        *number = dlg.number;
    }
    return result;
}

// The file title "tmp" marks a layout that was never named, and only then is the user asked; the
// number from the dialog then replaces cmdNum. The title must be final before WriteLayout, and the
// list is reloaded after it so that the new file is found.
bool CComView2::FinishEditing(int cmdNum)
{
    if (fileTitle == "tmp") {
        std::string name, title;
        int number = -1;
        if (RunNameDialog(-1, &name, &title, &number) != IDOK) {
            // Nothing is saved. A closing view closes unnamed; the edit
            // command leaves the layout in edit mode.
            return false;
        }
        // A layout without a display name is shown under its file title.
        displayName = name.empty() ? title : name;
        fileTitle = title;
        cmdNum = number;
    }
    // Edit mode ends here even if the write below fails. RenameLayout, which may be called in
    // either mode, puts the earlier mode back itself.
    editMode = 0;
    const bool written = WriteLayout(cmdNum);
    if (!written)
        AppMessageBox(GetSafeHwnd(), "版面文件写入失败!", MB_ICONWARNING);
    LoadCustomLayoutList();
    // By the file title: two layouts may share a display name.
    layoutIndex = -1;
    // Reloading may move every entry, so the old position is worthless. The position stays -1 when
    // no entry matches, and the last match wins.
    const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].title == fileTitle || list[i].fileTitle == fileTitle)
            layoutIndex = static_cast<int>(i);
    UpdateTitle();
    if (LayoutViewShell* shell = LayoutViewShell::Get())
        shell->RebuildTrees();
    return written;
}

// Splits the active unit in half and makes the new blank unit active. Commands 33335 and 33336
// split side by side, 33337 and 33338 stacked.
void CComView2::InsertUnit(UINT id)
{
    if (activeSlot < 0)
        return;
    const int dir = id == 33335 || id == 33336 ? 1 : -1;
    if (!SplitUnitAt(activeSlot, -1, -1, dir, 50, 0, 0, 0))
        return;
    // Relies on the split appending its unit at the end of the table: with 4 units before, the new
    // one is slot 4.
    const int added = m_table.count - 1;
    // Left and top inserts use the same split as right and bottom ones; swapping the two units
    // afterwards puts the new one in front.
    if (id == 33335 || id == 33337)
        SwapUnits(activeSlot, added);
    activeSlot = added;
    LayoutAll(1);
}

// Takes the active unit out of the split tree but keeps it in the unit table, marked in
// hiddenFlags. Slots therefore never shift, and the loops that stop at the first null unit still
// reach the units behind it.
void CComView2::DeleteActiveUnit()
{
    int live = 0;
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        live += TestUnit(i, 5);
    // The last live unit cannot be deleted, so a layout always keeps something to show and to
    // split.
    if (!TestUnit(activeSlot, 5) || live < 2)
        return;
    if (AppMessageBox(GetSafeHwnd(), "您确定删除本单元吗？", MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
        return;
    // The leaf is looked up through the slot, so the tree is collapsed before the slot is hidden.
    // Without a node back from CollapseNode nothing is hidden and the active slot stays.
    SplitNode* node = CollapseNode(LeafOfSlot(activeSlot));
    if (node) {
        const int slot = activeSlot;
        hiddenFlags[slot] = 1;
        m_table.units[slot]->ProcessMsg(UM_PLACE, 0, 0);
        if (GridAt(slot) && LayoutGridUnits::Get())
            LayoutGridUnits::Get()->HideHeaders(m_table.units[slot]);
        // The focus moves to the first slot still shown, since the edit commands act on
        // activeSlot.
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (!hiddenFlags[i]) {
                activeSlot = i;
                break;
            }
        // Only the part of the tree under the returned node has gained room, so the rest is not
        // laid out again.
        LayoutSubtree(node, 3);
    }
    Invalidate();
}

// Replaces the unit in the active slot by one of another kind, in the same rectangle. Group and
// flags are left to the caller. A slot in user groups 4 to 11 starts with its group's security, so
// group 6 reads groupStock[2]; any other group starts with number 140.
void CComView2::BecomeKind(int type, int style)
{
    SplitNode* leaf = LeafOfSlot(activeSlot);
    if (!leaf)
        return;
    const int slot = activeSlot;
    const int g = slotGroups[slot];
    const int s = g >= 4 && g <= 11 ? groupStock[g - 4] : 140;
    CreateUnit(s, type, style, slot, &m_table.units[slot]);
    // A kind that cannot be created is replaced by the blank kind, type and style -1. Callers that
    // depend on the outcome must read unitTypes afterwards, not the type they asked for.
    if (!m_table.units[slot]) {
        type = style = -1;
        CreateUnit(s, type, style, slot, &m_table.units[slot]);
    }
    // Kind and unit pointer are held twice, in the slot arrays and in the tree's leaf. Both must
    // change together, or the leaf would keep pointing at the earlier unit.
    unitTypes[slot] = static_cast<int16_t>(type);
    unitStyles[slot] = static_cast<int16_t>(style);
    leaf->data.unitType = type;
    leaf->data.style = static_cast<int16_t>(style);
    leaf->data.unit = m_table.units[slot];
    // The new unit has not been given its place yet, so it gets the slot's present rectangle.
    ResizeUnit(slot, unitRects[slot], 1);
}

void CComView2::RunUnitTypeCommand(UINT id)
{
    FillUnitKindByCommand();
    const auto kind = UnitKindByCommand().find(static_cast<int>(id));
    // Not every number in the command range has a kind: 33435 is absent from the map and does
    // nothing.
    if (kind == UnitKindByCommand().end())
        return;
    // Undoes the packing of the map: 31301 gives type 31 and style 301.
    const int type = kind->second / 1000, style = kind->second % 1000;
    SplitNode* leaf = LeafOfSlot(activeSlot);
    if (!leaf)
        return;
    BecomeKind(type, style);
    const int slot = activeSlot;
    // Read back because BecomeKind may have fallen back to the blank kind, which must not become a
    // controller.
    const int made = unitTypes[slot];
    // A unit of a new kind starts in the first user group and follows it, whatever group the slot
    // had before.
    slotGroups[slot] = 4;
    leaf->data.group = 4;
    leaf->data.isUngrouped = 0;
    if (Com2GroupControlType(made))
        leaf->data.isControl = 1;
    // The index charts belong to the fixed groups 2 (Shanghai) and 3 (Shenzhen) instead, and are
    // marked ungrouped. This has to come after the general assignment above, which it overrides.
    if (style == US_ZST_SHDP || style == US_FXT_SHDP || style == US_ZST_SZDP || style == US_FXT_SZDP) {
        const int16_t g = style == US_ZST_SHDP || style == US_FXT_SHDP ? 2 : 3;
        slotGroups[slot] = g;
        leaf->data.group = g;
        leaf->data.isUngrouped = 1;
    }
    ResizeUnit(slot, unitRects[slot], 1);
}

// Applies a typed screen number to the active unit. True means the number was used here; false
// leaves it to the caller. The open-ended ranges are tested from the top down, 50000 before 30000,
// because the lower test would also catch the higher numbers.
bool CComView2::OnScreenSwitch(int c)
{
    if (activeSlot < 0 || activeSlot >= kMaxUnits || !m_table.units[activeSlot])
        return false;
    CUnit* unit = m_table.units[activeSlot];
    const bool kline = unitTypes[activeSlot] == UT_FXT && TestUnit(activeSlot, 2069);
    if (c == 8) {
        if (kline)
            unit->ProcessMsg(UM_KEYDOWN, 119, 1);
        return kline;
    }
    // Maps 801 to 812 onto chart commands 4200 to 4211.
    if (c >= 801 && c <= 812)
        return OnChartCommand(static_cast<UINT>(c + 3399));
    // The remainder is the value handed to the unit: 50003 sends 3. The range from 30000 below
    // works alike, 30012 sending 12.
    if (c >= 50000) {
        if (kline)
            unit->ProcessMsg(UM_KLINE_PANE_SPECIAL, static_cast<uint32_t>(c - 50000), 0);
        return kline;
    }
    if (c >= 30000) {
        if (kline)
            unit->ProcessMsg(UM_KLINE_PANE_INDEX, static_cast<uint32_t>(c - 30000), 0);
        return kline;
    }
    if (c == 501 || c == 506 || c == 507) {
        BecomeKind(UT_ZST, c == 501 ? 0 : c == 506 ? 1 : 2);
        return true;
    }
    if (c >= 101 && c <= 119) {
        if (!TestUnit(activeSlot, 2048))
            return false;
        const QuickSecurity& q = kQuickSecurities[c - 101];
        CStockDataStore* store = StockStore();
        const int number = store ? store->GetNumberByCodeInMarket(q.code, q.market) : -1;
        const int g = slotGroups[activeSlot];
        // The security goes into the group before BecomeKind, which reads it from there. For an
        // unknown code, or a unit outside the user groups, it is not stored, yet the unit still
        // turns into the chart.
        if (number >= 0 && g >= 4 && g <= 11)
            groupStock[g - 4] = static_cast<int16_t>(number);
        // Several rows name the same security and differ only in the chart style: 102, 105 and 106
        // all select 999999 but give styles 0, 2 and 1.
        BecomeKind(UT_ZST, c == 105 || c == 112 ? 2 : c == 106 || c == 113 ? 1 : 0);
        return true;
    }
    if (c >= 301 && c <= 322) {
        // The number is kept in the view together with the period from the settings, while the
        // unit itself becomes the plain chart of style 0.
        pendingIndicator = c;
        pendingPeriod = ChartSettings().indicatorPeriod;
        BecomeKind(UT_ZST, 0);
        return true;
    }
    return false;
}

// Goes through a real file: a blank template is written under the title "tmp" and then opened like
// any layout. FinishEditing later sees that title and asks for a name.
void CComView2::NewBlankLayout()
{
    const std::string path = LayoutPath("tmp", false);
    const size_t cut = path.find_last_of('\\');
    // The folder part keeps its trailing backslash, hence cut + 1.
    if (cut != std::string::npos)
        plat::CreateDirectories(path.substr(0, cut + 1));
    // If the template cannot be written, the layout on screen stays as it is.
    if (!WriteBlankLayoutTemplate(path))
        return;
    // SendMessage returns only after the message is handled, so the hint below appears over the
    // new blank layout.
    SendMessage(GetSafeHwnd(), kMsgOpenLayout, kLayoutNewBlank, 0);
    AppMessageBox(GetSafeHwnd(), "提示:新建版面时,请点击右键进行操作,\r\n新建完毕后,选择'退出设置版面'", MB_ICONINFORMATION);
}

// Saves the layout under the new title through FinishEditing and removes the old file afterwards.
// Since fileTitle is set beforehand, FinishEditing does not ask for a name again unless the new
// title is "tmp" itself.
void CComView2::RenameLayout()
{
    const int wasEditing = editMode;
    // The working title "tmp" is not offered to the user; the dialog starts with empty fields
    // instead.
    std::string name = fileTitle == "tmp" ? std::string() : displayName;
    std::string title = fileTitle == "tmp" ? std::string() : fileTitle;
    int number = -1;
    if (RunNameDialog(fileTitle == "tmp" ? -1 : layoutIndex, &name, &title, &number) != IDOK)
        return;
    const std::string oldTitle = fileTitle;
    const std::string oldName = displayName;
    const std::string oldPath = LayoutPath(oldTitle, true);
    // The start-up layout is remembered by display name, so the setting must follow a rename or it
    // would point at nothing. It is a reference: assigning changes the settings directly.
    std::string& start = UserSettings().UserDef_CudPad;
    if (!start.empty() && start == oldName)
        start = name.empty() ? title : name;
    displayName = name.empty() ? title : name;
    fileTitle = title;
    const bool written = FinishEditing(number);
    if (!written) {
        // The layout stays what it was, its file untouched.
        fileTitle = oldTitle;
        displayName = oldName;
        if (!start.empty() && start == (name.empty() ? title : name))
            start = oldName;
    }
    // The old file goes only once the new one is written, and only when it
    // is another file.
    const std::string newPath = LayoutPath(fileTitle, true);
    if (written && oldTitle != fileTitle && !oldPath.empty() && oldPath != newPath &&
        plat::FileExists(oldPath)) {
        DeleteFileA(oldPath.c_str());
        // FinishEditing loaded the list while the old file still existed. Now that it is gone, the
        // list, this layout's position and the trees are built once more.
        LoadCustomLayoutList();
        layoutIndex = -1;
        const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].title == fileTitle || list[i].fileTitle == fileTitle)
                layoutIndex = static_cast<int>(i);
        if (LayoutViewShell* shell = LayoutViewShell::Get())
            shell->RebuildTrees();
    }
    // FinishEditing switched edit mode off; a rename must not end an editing session.
    editMode = wasEditing;
    UpdateTitle();
}

// Moves the view off the layout first and deletes the file last. The view opens the start-up
// layout if there is one, otherwise it closes; the terminal's first frame stays open. Without a
// shell the view does not count as the first frame.
void CComView2::DeleteLayout()
{
    if (AppMessageBox(GetSafeHwnd(), "您确定删除当前版面吗?", MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
        return;
    const std::string title = fileTitle;
    // Taken before the view changes, because fileTitle may name another layout or be empty by the
    // time the file is deleted.
    const std::string path = LayoutPath(title, true);
    const std::string& start = UserSettings().UserDef_CudPad;
    const int startIndex = start.empty() ? -1 : FindCustomLayoutIndex(start.c_str());
    LayoutViewShell* shell = LayoutViewShell::Get();
    const bool first = shell && shell->IsFirstFrame(this);
    if (startIndex >= 0) {
        OpenLayout(startIndex, 0);
    } else if (!first) {
        // The closing view writes the layout once more: forget it first.
        fileTitle.clear();
        editMode = 1;
        SendMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    // Must stay behind the switch or close above: a layout written on closing would otherwise
    // bring the deleted file back.
    if (!path.empty() && plat::FileExists(path))
        DeleteFileA(path.c_str());
    // Only this file's entry goes: another layout may carry the same name.
    LoadCustomLayoutList();
    if (LayoutViewShell* shell = LayoutViewShell::Get())
        shell->RebuildTrees();
}

// Copies the saved file, not the state on screen. EditCommandState therefore offers the export
// only outside edit mode, when no edits are pending.
void CComView2::ExportLayout()
{
    std::string folder;
    if (LayoutEditDialogs* dialogs = LayoutEditDialogs::Get()) {
        folder = dialogs->ChooseFolder(this);
    } else {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, plat::DecodeText(CP_BIG5, ConvertText("选择定制文件导出目录")), QString(), QFileDialog::ShowDirsOnly);
        // The chosen folder becomes code page 936 bytes with Windows separators, the form the
        // byte-string file calls below receive.
        if (!chosen.isEmpty())
            folder = plat::ToWinPath(plat::EncodeText(936, chosen));
    }
    if (folder.empty())
        return;
    // Reading the last character needs a non-empty text, which the check above ensures. The export
    // then lands inside the folder.
    if (folder.back() != '\\')
        folder += '\\';
    const std::string from = LayoutPath(fileTitle, true);
    if (from.empty())
        return;
    // FALSE lets the copy overwrite a file of the same name in the target folder.
    CopyFileA(from.c_str(), (folder + fileTitle + ".sp").c_str(), FALSE);
}

// Runs one command of the edit menu on the active unit or the whole layout. True means the number
// belongs to this menu, even if the unit could not take the command and nothing changed; false
// passes it on.
bool CComView2::OnEditCommand(UINT id)
{
    if (id >= 33380 && id <= 33492) {
        RunUnitTypeCommand(id);
        return true;
    }
    SplitNode* leaf = LeafOfSlot(activeSlot);
    switch (id) {
    // Entering edit mode only sets the flag, leaving it saves. If the naming dialog is cancelled
    // the flag stays set, and the title keeps showing edit mode.
    case 33539:
        if (editMode)
            FinishEditing(-1);
        else
            editMode = 1;
        UpdateTitle();
        return true;
    case 33335:
    case 33336:
    case 33337:
    case 33338:
        InsertUnit(id);
        return true;
    case 33339:
        DeleteActiveUnit();
        return true;
    case 33526:
        if (leaf)
            leaf->data.isControl = !leaf->data.isControl;
        return true;
    case 33537:
        if (leaf && TestUnit(activeSlot, 85))
            leaf->data.isUngrouped = !leaf->data.isUngrouped;
        return true;
    // A toggle: the first use locks the present width, the second stores 0, which unlocks. A unit
    // from 100 to 340 is locked at 240. The change is then passed through the tree, as the
    // neighbours share the same space.
    case 33541:
        if (leaf) {
            leaf->data.fixedWidth = leaf->data.fixedWidth ? 0 : leaf->data.rect.right - leaf->data.rect.left;
            PropagateFixedSize(&leaf->data);
        }
        return true;
    case 33542:
        if (leaf) {
            leaf->data.fixedHeight = leaf->data.fixedHeight ? 0 : leaf->data.rect.bottom - leaf->data.rect.top;
            PropagateFixedSize(&leaf->data);
        }
        return true;
    case 33538:
        NewBlankLayout();
        return true;
    case 33525:
        RenameLayout();
        return true;
    case 33540:
        DeleteLayout();
        return true;
    case 33544:
        ExportLayout();
        return true;
    default:
        break;
    }
    if (id >= 33527 && id <= 33534) {
        if (!leaf || !TestUnit(activeSlot, 2069))
            return true;
        // Command 33529 gives n = 2, so the unit joins group 6 and takes over groupStock[2] at
        // once, followed by a repaint.
        const int n = static_cast<int>(id) - 33527;
        slotGroups[activeSlot] = static_cast<int16_t>(4 + n);
        leaf->data.group = static_cast<int16_t>(4 + n);
        BindUnit(m_table.units[activeSlot], groupStock[n]);
        m_table.units[activeSlot]->ProcessMsg(UM_PAINT, 1, 0);
        return true;
    }
    return false;
}

// Tells whether a command of the edit menu is enabled and ticked. Its conditions mirror the checks
// in OnEditCommand and the methods it calls, so the two should be changed together. Unknown
// numbers come back with known false.
CComBaseView::CommandState CComView2::EditCommandState(UINT id)
{
    CommandState s;
    s.known = true;
    const SplitNode* leaf = LeafOfSlot(activeSlot);
    const bool live = TestUnit(activeSlot, 5) != 0;
    // Fetches the link at each call and allows for there being none.
    auto linkUp = [] { return HostLink(0) && HostLink(0)->IsConnected(); };
    if (id >= 33380 && id <= 33492) {
        // The narrower cases must precede the general one, which asks only for a live active unit.
        if (id == 33434)
            s.enabled = LayoutViewShell::Get() && LayoutViewShell::Get()->HasWarningService();
        else if (id >= 33394 && id <= 33396)
            s.enabled = ChartHasDS() && linkUp() && TestUnit(activeSlot, 2053);
        else if (id == 33436 || id == 33437)
            s.enabled = ChartHasDS();
        else if (id >= 33423 && id <= 33430)
            s.enabled = LayoutViewShell::Get() && LayoutViewShell::Get()->HasLevel2();
        else
            s.enabled = live;
        return s;
    }
    if (id >= 33527 && id <= 33534) {
        s.enabled = TestUnit(activeSlot, 2069) != 0;
        // Groups start at 4 and their commands at 33527, a distance of 33523: group 6 ticks
        // command 33529.
        s.checked = activeSlot >= 0 && slotGroups[activeSlot] + 33523 == static_cast<int>(id);
        return s;
    }
    switch (id) {
    case 33539:
        s.enabled = !isFixed;
        s.checked = editMode != 0;
        return s;
    case 33335:
    case 33336:
    case 33337:
    case 33338:
        return s;
    // The same count as in DeleteActiveUnit, so the item is grey when that method would refuse.
    case 33339: {
        int n = 0;
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            n += TestUnit(i, 5);
        s.enabled = n > 1;
        return s;
    }
    case 33526:
        s.checked = leaf && leaf->data.isControl;
        return s;
    case 33537:
        s.enabled = TestUnit(activeSlot, 85) != 0;
        s.checked = leaf && leaf->data.isUngrouped;
        return s;
    case 33541:
        s.checked = leaf && leaf->data.fixedWidth > 0;
        return s;
    case 33542:
        s.checked = leaf && leaf->data.fixedHeight > 0;
        return s;
    case 33538:
        s.enabled = displayName != "tmp";
        return s;
    case 33525:
        s.enabled = !isFixed;
        return s;
    case 33540:
        // The start-up layout and fixed layouts cannot be deleted from the menu.
        s.enabled = displayName != UserSettings().UserDef_CudPad && !isFixed &&
                    (m_table.count >= 1 || (unitTypes[0] > 0 && unitStyles[0] > 0));
        return s;
    case 33544:
        s.enabled = !editMode;
        return s;
    default:
        s.known = false;
        return s;
    }
}

bool CComView2::MenuCommandState(UINT id, MenuState* state)
{
    const CommandState s = QueryCommand(id);
    // For a foreign command the caller's state is left untouched.
    if (!s.known)
        return false;
    state->enabled = s.enabled;
    state->checked = s.checked;
    state->text = CommandText(id);
    return true;
}

std::string CComView2::CommandText(UINT id) const
{
    if (id == 33539)
        return ConvertText(editMode ? "退出设置版面" : "开始设置版面");
    return std::string();
}

// Builds the edit menu from kEditMenu. The stack holds the open menus with the innermost on top,
// where items are added; the extended markets follow at the end, as their number is known only at
// run time.
void CComView2::BuildEditMenu(CNewMenu& menu)
{
    std::vector<CNewMenu*> stack{&menu};
    CNewMenu* quotes = nullptr;
    for (const EditItem& item : kEditMenu) {
        CNewMenu& top = *stack.back();
        if (item.id == kPopup) {
            CNewMenu& sub = top.AppendPopup(Com2Big5(item.text).c_str());
            if (std::u16string_view(item.text) == u"行情報表")
                quotes = &sub;
            stack.push_back(&sub);
        } else if (item.id == kPopupEnd) {
            // The menu passed in stays at the bottom of the stack, so there is always one to add
            // to.
            if (stack.size() > 1)
                stack.pop_back();
        } else if (item.id == 0) {
            top.AppendMenu(CNewMenu::MF_SEPARATOR);
        } else {
            // A wording that depends on the state, such as leaving edit mode, takes precedence
            // over the table's fixed text.
            std::string text = CommandText(item.id);
            if (text.empty())
                text = Com2Big5(item.text);
            top.AppendMenu(CNewMenu::MF_STRING, item.id, text.c_str());
            const CommandState state = QueryCommand(item.id);
            top.EnableMenuItem(item.id, state.enabled);
            if (state.checked)
                top.CheckMenuItem(item.id, true);
        }
    }
    const ExtMarketTable& markets = ExtMarkets();
    if (quotes && markets.count > 0) {
        CNewMenu& ext = quotes->AppendPopup(ConvertText("扩展行情"));
        // Stops after 55 markets even if the table holds more: numbers above 33492 have no kind in
        // the map and lie outside the range OnEditCommand accepts.
        for (int i = 0; i < markets.count && 33438 + i <= 33492; ++i) {
            const ExtMarketRecord& m = markets.records[i];
            // The name may fill its field without a terminating zero, so its length is limited to
            // the field.
            const std::string name(m.name, strnlen(m.name, sizeof m.name));
            // Columns of 18 markets.
            ext.AppendMenu(CNewMenu::MF_STRING | (i > 0 && i % 18 == 0 ? CNewMenu::MF_MENUBREAK : 0),
                           33438u + static_cast<UINT>(i), ConvertText(name.c_str()));
            ext.EnableMenuItem(33438u + static_cast<UINT>(i), TestUnit(activeSlot, 5) != 0);
        }
    }
}

// Prefers the menu from the resources and builds its own when that is missing or empty. Both menu
// objects live until the end of the method, because the pointer refers into one of them while the
// menu is shown.
void CComView2::ShowEditMenu(int x, int y)
{
    CNewMenu loaded;
    CNewMenu own;
    CNewMenu* menu = nullptr;
    if (loaded.LoadMenu(kEditMenuResource))
        if (CNewMenu* sub = loaded.GetSubMenu(kEditMenuPopup); sub && sub->GetMenuItemCount() > 0)
            menu = sub;
    if (!menu) {
        own.CreatePopupMenu();
        BuildEditMenu(own);
        menu = &own;
    }
    if (LayoutEditDialogs* dialogs = LayoutEditDialogs::Get()) {
        dialogs->ShowMenu(*menu, x, y);
        return;
    }
    // The point arrives in view coordinates, but tracking needs screen ones. The main window is
    // named as the owner, and this view only when there is none.
    const QPoint global = mapToGlobal(QPoint(x, y));
    menu->TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, global.x(), global.y(),
                         HostMainWindow() ? HostMainWindow() : GetSafeHwnd());
}
