// The K-line unit's context menu: menu 475 with its eight pop-ups, the
// region under the right click that picks one, and the items added for a
// selected trade system or colour-K formula.

#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/view/units/Unit.h"
#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/NewMenu.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QString>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both markers sit at the top of the UINT range, clear of the command ids in the tables below and
// of 0, which stands for a separator.
constexpr UINT kKMenuBegin = 0xFFFFFFF0; // a pop-up with the text, up to its end
constexpr UINT kKMenuEnd = 0xFFFFFFF1;

// The text is null for separators and end markers, so KMenuAdd has to sort out the id before it
// converts any text.
struct KMenuItem {
    UINT id; // 0 separator
    const char16_t* text;
};

// The pop-ups that sub-menus 0 and 1 share.
const KMenuItem kKMenuSwitch[] = {
    {kKMenuBegin, u"切換操作"}, {4439, u"后退\tEsc"}, {34019, u"前只股票\tBack"}, {4331, u"進入分時圖\tF5"},
    {622, u"基本資料\tF10"}, {kKMenuEnd, nullptr}};
const KMenuItem kKMenuCurrent[] = {
    {kKMenuBegin, u"當前指標"}, {33064, u"指標用法注釋"}, {33045, u"調整指標參數"}, {33254, u"刪除當前指標"},
    {33255, u"修改指標公式"}, {kKMenuEnd, nullptr}};
const KMenuItem kKMenuWindows[] = {
    {kKMenuBegin, u"窗口個數"}, {4061, u"一個窗口\tAlt+1"}, {4062, u"二個窗口\tAlt+2"}, {4063, u"三個窗口\tAlt+3"},
    {4064, u"四個窗口\tAlt+4"}, {4065, u"五個窗口\tAlt+5"}, {4066, u"六個窗口\tAlt+6"}, {4067, u"七個窗口\tAlt+7"},
    {4068, u"八個窗口\tAlt+8"}, {4069, u"九個窗口\tAlt+9"}, {4070, u"十個窗口\tAlt+0"}, {kKMenuEnd, nullptr}};
const KMenuItem kKMenuRights[] = {
    {kKMenuBegin, u"復權處理"}, {33097, u"前復權\tCtrl+V"}, {33096, u"后復權\tCtrl+B"}, {33098, u"定點復權\tCtrl+N"},
    {0, nullptr}, {33095, u"不復權"}, {kKMenuEnd, nullptr}};
const KMenuItem kKMenuMark[] = {
    {kKMenuBegin, u"標記當前證券"}, {33670, u"取消標記"}, {0, nullptr}, {33677, u"標記文字\tCtrl+Q"},
    {33671, u"標記1"}, {33672, u"標記2"}, {33673, u"標記3"}, {33674, u"標記4"}, {33675, u"標記5"},
    {33676, u"標記6"}, {0, nullptr}, {34039, u"標記管理"}, {kKMenuEnd, nullptr}};
// This list and kKMenuPeriods carry no begin or end marker. The caller opens the pop-up and closes
// it, which lets the same items also fill a whole sub-menu.
const KMenuItem kKMenuAxes[] = {{21211, u"普通坐標"}, {21212, u"等比坐標"}, {21213, u"等分坐標"},
                                {21214, u"百分比坐標"}, {21215, u"對數坐標"}, {21216, u"黃金分割坐標"}};
const KMenuItem kKMenuPeriods[] = {
    {4200, u"1分鐘圖\t91 "}, {4201, u"5分鐘圖\t92 "}, {4202, u"15分鐘圖\t93 "}, {4203, u"30分鐘圖\t94 "},
    {4204, u"60分鐘圖\t95 "}, {4205, u"多分鐘圖\t910"}, {0, nullptr}, {4206, u"日線圖\t96 "},
    {4207, u"周線圖\t97 "}, {4208, u"月線圖\t98 "}, {4209, u"多日線圖\t99 "}, {4210, u"季線圖\t911"},
    {4211, u"年線圖\t912"}, {0, nullptr}, {4220, u"常規周期圖"}, {4221, u"漲跌周期圖"}, {4222, u"圈叉圖"}};

// The result is a temporary: a c_str() taken from it is valid until the end of the calling
// statement and no longer.
std::string KMenuBig5(const char16_t* text) { return plat::EncodeText(950, QString::fromUtf16(text)); }

// Adds to the menu on top of the stack. A begin marker pushes a new pop-up and an end marker pops
// it, so a balanced list leaves the stack as it found it: kKMenuRights opens one pop-up, adds
// three items, a separator and one more item, then returns to the parent.
template <size_t N>
void KMenuAdd(std::vector<CNewMenu*>& stack, const KMenuItem (&items)[N])
{
    for (const KMenuItem& item : items) {
        // Fetched anew for each item because the markers change the top. It refers to the menu
        // itself, not to the vector's element, so a push_back that reallocates does not disturb
        // it.
        CNewMenu& top = *stack.back();
        if (item.id == kKMenuBegin)
            stack.push_back(&top.AppendPopup(KMenuBig5(item.text).c_str()));
        else if (item.id == kKMenuEnd)
            stack.pop_back();
        else if (item.id == 0)
            top.AppendMenu(CNewMenu::MF_SEPARATOR);
        else
            top.AppendMenu(CNewMenu::MF_STRING, item.id, KMenuBig5(item.text).c_str());
    }
}

void KMenuSep(std::vector<CNewMenu*>& stack) { stack.back()->AppendMenu(CNewMenu::MF_SEPARATOR); }

void KMenuOne(std::vector<CNewMenu*>& stack, UINT id, const char16_t* text)
{
    stack.back()->AppendMenu(CNewMenu::MF_STRING, id, KMenuBig5(text).c_str());
}

// Leaves the new pop-up on top of the stack; the caller must match it with a pop_back.
void KMenuPopup(std::vector<CNewMenu*>& stack, const char16_t* title)
{
    stack.push_back(&stack.back()->AppendPopup(KMenuBig5(title).c_str()));
}

void KMenuTail(std::vector<CNewMenu*>& s)
{
    KMenuOne(s, 559, u"所屬板塊\tCtrl+R");
    KMenuAdd(s, kKMenuMark);
    KMenuOne(s, 32796, u"加入到自選股\tAlt+Z");
    KMenuOne(s, 32795, u"加入到板塊股\tCtrl+Z");
    KMenuOne(s, 32797, u"從板塊中刪除\tAlt+D");
    KMenuOne(s, 4104, u"畫線工具\tAlt+F12");
    KMenuSep(s);
    KMenuOne(s, 33173, u"信息地雷\t16");
    KMenuOne(s, 32977, u"投資日記\t19");
}

// The order of the top-level pop-ups is a contract: HitRegion returns their positions 0 to 7 and
// OnContextMenu passes them to GetSubMenu. A pop-up inserted in between shifts the later ones to
// the wrong region.
void BuildKLineMenu(CNewMenu& menu)
{
    std::vector<CNewMenu*> s{&menu};
    // 0 anywhere
    KMenuPopup(s, u"<任何地方>");
    KMenuAdd(s, kKMenuSwitch);
    KMenuSep(s);
    KMenuOne(s, 34018, u"選擇指標\tCtrl+I");
    KMenuAdd(s, kKMenuCurrent);
    KMenuSep(s);
    KMenuOne(s, 922, u"區間統計\tCtrl+W");
    KMenuOne(s, 33182, u"歷史同步回憶\tEnter");
    KMenuOne(s, 34050, u"雙品種組合\tIns");
    KMenuSep(s);
    KMenuPopup(s, u"分析周期");
    KMenuAdd(s, kKMenuPeriods);
    // Closes the period pop-up, since kKMenuPeriods has no end marker; without it the window and
    // rights pop-ups would nest inside it.
    s.pop_back();
    KMenuAdd(s, kKMenuWindows);
    KMenuAdd(s, kKMenuRights);
    KMenuSep(s);
    KMenuTail(s);
    s.pop_back();
    // 1 the main chart
    KMenuPopup(s, u"<主圖>");
    KMenuAdd(s, kKMenuSwitch);
    KMenuSep(s);
    KMenuOne(s, 33253, u"主圖指標");
    KMenuOne(s, 921, u"顯隱主圖指標\tTAB");
    KMenuAdd(s, kKMenuCurrent);
    KMenuSep(s);
    KMenuOne(s, 922, u"區間統計\tCtrl+W");
    KMenuOne(s, 33182, u"歷史同步回憶\tEnter");
    KMenuPopup(s, u"疊加品種");
    KMenuOne(s, 33179, u"疊加指定品種\tCtrl+O");
    KMenuOne(s, 34041, u"自動疊加對應大盤");
    KMenuOne(s, 34042, u"自動疊加權證的正股");
    KMenuSep(s);
    KMenuOne(s, 571, u"刪除疊加品種\tCtrl+G");
    s.pop_back();
    KMenuOne(s, 34050, u"雙品種組合\tIns");
    KMenuPopup(s, u"專家指示");
    KMenuOne(s, 33035, u"交易系統指示\tCtrl+E");
    KMenuOne(s, 33036, u"五彩K線指示\tCtrl+K");
    KMenuOne(s, 33038, u"刪除指示\tCtrl+H");
    s.pop_back();
    KMenuSep(s);
    KMenuPopup(s, u"主圖類型");
    KMenuOne(s, 33681, u"K線(空心陽線)\tK");
    KMenuOne(s, 33682, u"K線(實心陽線)\tKR");
    KMenuOne(s, 33683, u"美國線\tBAR");
    KMenuOne(s, 33684, u"收盤線\tCLOSE");
    KMenuOne(s, 33685, u"收盤站線\tSCLOSE");
    KMenuOne(s, 33686, u"寶塔線\tMTOW");
    s.pop_back();
    KMenuPopup(s, u"主圖坐標");
    KMenuAdd(s, kKMenuAxes);
    s.pop_back();
    KMenuPopup(s, u"分析周期");
    KMenuAdd(s, kKMenuPeriods);
    s.pop_back();
    KMenuAdd(s, kKMenuWindows);
    KMenuAdd(s, kKMenuRights);
    KMenuSep(s);
    KMenuTail(s);
    s.pop_back();
    // 2 a selected entry
    KMenuPopup(s, u"<選中>");
    // The same four commands as kKMenuCurrent, laid flat here because they make up the whole menu.
    // OnContextMenu adjusts this sub-menu for signal formulas.
    KMenuOne(s, 33064, u"指標用法注釋");
    KMenuOne(s, 33045, u"調整指標參數");
    KMenuOne(s, 33254, u"刪除當前指標");
    KMenuOne(s, 33255, u"修改指標公式");
    s.pop_back();
    // 3 a box of the right button
    KMenuPopup(s, u"<右鍵框>");
    KMenuOne(s, 33256, u"區間統計");
    s.pop_back();
    // 4 the value axis
    KMenuPopup(s, u"<坐標>");
    KMenuAdd(s, kKMenuAxes);
    s.pop_back();
    // 5 the period label
    KMenuPopup(s, u"<周期>");
    KMenuAdd(s, kKMenuPeriods);
    s.pop_back();
    // 6 a drawn line
    KMenuPopup(s, u"<畫線工具>");
    KMenuOne(s, 4125, u"刪除畫線");
    s.pop_back();
    // 7 an overlaid security
    KMenuPopup(s, u"<刪除疊加畫線>");
    KMenuOne(s, 33272, u"刪除疊加品種");
    s.pop_back();
}

} // namespace

// OnContextMenu calls this when LoadMenu fails and then loads again, so the builder need not be
// registered beforehand.
void RegisterKLineMenu() { CNewMenu::RegisterMenuResource(kFxtMenuResource, BuildKLineMenu); }

// What the chart views' menus show of a K-line unit.
bool CFxtUnit::MenuState(KLineMenuState* state) const
{
    if (!state)
        return false;
    state->period = period;
    state->chartMode = periodChartKind;
    state->drawTool = GetDrawTool();
    state->windowCount = geo.paneCount;
    state->hasSignalFormula = HasSignalFormula() != 0;
    return true;
}

// Takes view coordinates and returns a sub-menu position, -1 for no region, or 100 and 101 for a
// trade system and a colour-K formula. It is more than a query: HitTest replaces the selection,
// and activePaneSaved is overwritten.
int CFxtUnit::HitRegion(int wx, int wy)
{
    const int x = wx - rect.left, y = wy - rect.top;
    // Tested before the pane count, so the period label answers even with no panes. The right and
    // bottom edges are outside.
    if (x >= geo.periodLabelRect.left && x < geo.periodLabelRect.right && y >= geo.periodLabelRect.top &&
        y < geo.periodLabelRect.bottom)
        return 5;
    if (geo.paneCount <= 0)
        return -1;
    const RECT& main = geo.panes[0].paneRect;
    for (int i = 0; i < geo.paneCount; ++i) {
        // Ends as the pane where the search stopped. The axis test below does not depend on i, so
        // an axis hit returns in the first pass and leaves 0 here.
        geo.activePaneSaved = static_cast<int16_t>(i);
        if (x >= main.right && x < clientRect.right && y >= main.top && y < main.bottom)
            return 4;
        const RECT& r = geo.panes[i].paneRect;
        if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom))
            continue;
        // HitTest does its own conversion and needs the view coordinates, not x and y. A miss
        // means empty ground: the main pane gives 1, the others 0.
        if (!HitTest(wx, wy))
            return i == 0 ? 1 : 0;
        const int kind = input.selection.selKind;
        // 30 is the kind that HitTest gives to a drawn line. It has to leave here, because
        // selEntry then holds a line number and not a slot.
        if (kind == 30)
            return 6;
        if (kind == FXK_GBBQ || kind == FXK_GGBW || kind == FXK_FC)
            return 1;
        if (hasSignalCaption && kind == FXK_TRADESYS)
            return 100;
        if (hasSignalCaption && kind == FXK_COLORK)
            return 101;
        if (i != 0 || kind != FXK_KLINE)
            return 2;
        const FxtEntry* e = input.selection.selEntry >= 0 && input.selection.selEntry < kFxtMaxSlots
                                ? geo.panes[0].entries[input.selection.selEntry]
                                : nullptr;
        // Bars in the main pane belong to the main chart menu, except those of the entry named
        // OVERLAPK, which get the menu for deleting the overlay.
        return e && std::strcmp(e->name, "OVERLAPK") == 0 ? 7 : 1;
    }
    return -1;
}

// Returns 0 when the click ended a pan, -1 when there is no menu for the point, and 1 when the
// click is dealt with. Each way out clears rightDown, or later mouse moves would go on as a right
// drag.
int CFxtUnit::OnContextMenu(CDC*, int wx, int wy)
{
    if (EndPanDrag()) {
        input.rightDown = 0;
        return 0;
    }
    CNewMenu menu;
    if (!menu.LoadMenu(kFxtMenuResource)) {
        RegisterKLineMenu();
        menu.LoadMenu(kFxtMenuResource);
    }
    int sub = -1;
    const bool wasBoxing = input.boxing != 0;
    input.boxing = 0;
    // OnRButtonDown zeroes boxEnd and OnMouseMove fills it once the box is wide enough. From x 200
    // to 215 the width is 15 and sub-menu 3 opens; a plain click leaves boxEnd at zero and goes to
    // HitRegion.
    if (wasBoxing && input.rightDown && input.boxEnd.x + input.boxEnd.y > 0 &&
        std::abs(input.boxEnd.x - input.boxStart.x) > 10) {
        sub = 3;
    } else {
        const int r = HitRegion(wx, wy);
        if (r == -1) {
            input.rightDown = 0;
            return -1;
        }
        if (input.selection.selActive && input.selection.selKind == 30 && input.selection.selDragging)
            input.selection.selDragging = 0;
        Repaint();
        // 100 and 101 both use sub-menu 2 and differ just in the items changed below.
        sub = r >= 100 ? 2 : r;
        CNewMenu* popup = menu.GetSubMenu(sub);
        if (popup && r == 100) {
            popup->AppendMenu(CNewMenu::MF_STRING, 33254, ConvertText("删除交易系统指示"));
            popup->AppendMenu(CNewMenu::MF_STRING, 33255, ConvertText("修改交易系统公式"));
        } else if (popup && r == 101) {
            popup->AppendMenu(CNewMenu::MF_STRING, 33254, ConvertText("删除五彩K线"));
            popup->RemoveMenuByCommand(33255);
        }
    }
    CNewMenu* popup = menu.GetSubMenu(sub);
    if (!popup) {
        input.rightDown = 0;
        return -1;
    }
    // A mine mark gets no menu, yet the click counts as handled. The test has to follow HitRegion,
    // which sets the selection.
    if (input.selection.selActive && input.selection.selKind == FXK_THUNDER) {
        input.rightDown = 0;
        return 1;
    }
    Repaint();
    QPoint global(wx, wy);
    // Without a widget behind ownerView the point is passed on unconverted.
    if (QWidget* view = dynamic_cast<QWidget*>(ownerView))
        global = view->mapToGlobal(global);
    const HWND owner = HostMainWindow() ? HostMainWindow()
                                               : (ownerView ? ownerView->UnitHostWindow() : nullptr);
    popup->TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, global.x(), global.y(), owner);
    input.rightDown = 0;
    return 1;
}
