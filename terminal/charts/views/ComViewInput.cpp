// The fixed composite view's keys, mouse, column splitters, window
// messages and menu commands (export, replay, the double-security screen,
// the ten-level switches).

#include "terminal/charts/views/ComView.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/minute/ZstReplay.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Navigator.h"
#include "shared/files/FileHelpers.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqLink.h"
#include "shared/controls/NewMenu.h"

#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/ui/AppMessageBox.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// These are the Windows virtual-key codes, so they compare directly with the wParam of WM_KEYDOWN
// and WM_KEYUP.
constexpr WPARAM kKeyTab = 0x09, kKeyEnter = 0x0D, kKeyPageUp = 0x21, kKeyPageDown = 0x22, kKeyLeft = 0x25,
                 kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28, kKeyInsert = 0x2D, kKeyPadPlus = 0x6B;
// Side in pixels of the square hot spot that OnViewMouse tests: at the top right of a composite
// screen, at the top left of a full single one.
constexpr int kCornerBox = 20;
// Distance in pixels on either side of a border that still grabs it, ends included: a border at
// 800 answers from 795 to 805.
constexpr int kSplitterReach = 5;
constexpr int kTickExportLimit = 540;
// Must equal the 34050 case of OnViewCommand, because the Insert key posts this value to reach it.
constexpr UINT kCmdSecondStock = 34050;

bool IsPageKey(WPARAM key) { return key == kKeyPageUp || key == kKeyPageDown; }

// Decides whether paging can rebind the present units or has to set the screen code again. A
// negative number or one without a record counts as not Level-2, so two unknown securities compare
// as equal.
bool SameLevel2(int a, int b)
{
    CStockDataStore* store = StockStore();
    auto l2 = [store](int n) {
        if (!store || n < 0)
            return false;
        // Numbers from kExtNumberBase up index the extended table after the base is taken off; the
        // lower ones index the ordinary table directly.
        const StockRecord* r = n >= kExtNumberBase ? store->GetExtStock(n - kExtNumberBase)
                                                   : store->GetStock(static_cast<int16_t>(n));
        return r && IsLevel2Stock(r) != 0;
    };
    return l2(a) == l2(b);
}

bool Online() { return TableState().online; }

} // namespace

// Limits a dragged width to 158..300 and raises the lower bound to 198 when hasDS is set. A
// distance of 120 gives 158, or 198 with hasDS; 400 gives 300 either way.
int CComView::QuoteColumnWidthFor(int distance, bool hasDS)
{
    const int width = std::clamp(distance, 158, 300);
    return hasDS ? std::max(width, 198) : width;
}

// The Level-2 column has a lower bound of its own: a distance of 100 gives 172, and 350 gives 300.
int CComView::Level2ColumnWidthFor(int distance) { return std::clamp(distance, 172, 300); }

// Returns 1 for the quote column's border, 2 for the Level-2 column's and 0 for neither. The quote
// border is tested first, so it wins where the two reaches overlap. Hidden columns and screens
// other than the composite ones have nothing to grab.
int CComView::SplitterAt(int x) const
{
    if (!rightColumnShown || !IsComposite())
        return 0;
    const int W = clientArea.right - clientArea.left;
    const int F = ChartFixedWidth();
    const bool left = ChartLeftHQInfo() != 0;
    // The widths count from the side the columns stand on. With W = 1000 and F = 200 the border is
    // at 200 for columns on the left and at 800 for columns on the right.
    const int border = left ? F : W - F;
    if (std::abs(x - border) <= kSplitterReach)
        return 1;
    // Only variants 1 to 5 give the second border. With W = 1000, F = 200 and F2 = 180 on the
    // right it lies at 620.
    if (level2Variant >= 1 && level2Variant <= 5) {
        const int F2 = ChartFixedWidth2();
        const int l2 = left ? F + F2 : W - F - F2;
        if (std::abs(x - l2) <= kSplitterReach)
            return 2;
    }
    return 0;
}

// Inverts the pixels under the line, so a second call with the same x restores the picture. Each
// drawn position must therefore be drawn once more before dragX changes or the drag ends.
void CComView::DrawSplitterLine(int x)
{
    // The drag starts with dragX = -10, which means that no line is on the screen yet; the first
    // erase then does nothing.
    if (x < 0)
        return;
    CClientDC dc(this);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    const int old = dc.SetROP2(R2_NOT);
    dc.MoveTo(x, 0);
    dc.LineTo(x, clientArea.bottom - clientArea.top);
    // The old mode and pen go back before the local pen is destroyed, so the device context does
    // not keep a deleted pen selected.
    dc.SetROP2(old);
    dc.SelectObject(oldPen);
}

// Returns the first visible unit under the point, or -1. A hit also sets activeSlot, so calling
// this as a plain query still changes where EscapeKey sends its key; a miss leaves activeSlot
// alone.
int CComView::SlotAt(int x, int y)
{
    for (int i = 0; i < m_table.count && i < kMaxUnits; ++i) {
        const RECT& r = unitRects[i];
        // The rectangles are half open: a point on the shared edge of two neighbours belongs to
        // the right or lower one.
        if (UnitAt(i) && !hiddenFlags[i] && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            // The second slot becomes active only while a second security is shown; a hit on
            // another unit makes slot 0 active.
            activeSlot = secondStock >= 0 && i == secondSlot ? i : 0;
            return i;
        }
    }
    return -1;
}

// Moves through securities or frames and hands the remaining keys to the units. Paging binds and
// paints here, while the full refresh waits for OnKeyUp. The grid screens are dealt with first,
// since Tab, Left, Right and Enter have their own meaning there.
void CComView::OnKeyDown(WPARAM key, LPARAM repeat)
{
    const uint32_t r = static_cast<uint32_t>(repeat);
    // Leaves out the second security's unit, but only on a composite screen that is showing one;
    // otherwise that slot gets the key like the rest.
    auto toAllButSecond = [&](uint32_t message, uint32_t k) {
        for (int i = 0; i < m_table.count && i < kMaxUnits; ++i)
            if (i != secondSlot || secondStock < 0 || !IsComposite())
                if (CUnit* unit = UnitAt(i))
                    unit->ProcessMsg(message, k, r);
    };
    if (IsMulti()) {
        const int frames = std::clamp<int>(multiCount, 1, kMaxFrames);
        if (key == kKeyTab || key == kKeyRight || key == kKeyLeft) {
            // Stepping left adds frames - 1 so that the remainder cannot go negative: with 4
            // frames and frame 0 active, (0 + 3) % 4 selects frame 3.
            const int step = key == kKeyLeft ? frames - 1 : 1;
            multiActive = static_cast<int16_t>((multiActive + step) % frames);
            for (int a = 0; a < frames; ++a)
                if (CUnit* unit = UnitAt(a)) {
                    // Both the frame losing the mark and the one gaining it must repaint, so the
                    // state goes to the whole grid.
                    unit->ProcessMsg(UM_ACTIVE_FRAME, a == multiActive ? 1 : 0, 0);
                    unit->ProcessMsg(UM_PAINT, 0, 0);
                }
            return;
        }
        if (key == kKeyEnter) {
            ZoomUnit(-1, true);
            return;
        }
        if (IsPageKey(key)) {
            int16_t page[kMaxFrames];
            const int n = PageList(page, ChartMulNum(), key == kKeyPageDown);
            if (n <= 0)
                return;
            // The first security of the page stands for the whole page. If its Level-2 state
            // differs from the present main security's, the screen code is set anew and the frames
            // are not rebound here.
            if (!SameLevel2(page[0], mainStock)) {
                SetScreenCode(AdjustScreenCode(screenCode, page[0]), page[0]);
                return;
            }
            // On a grid the main security is the first one of the page, not the active frame's.
            mainStock = page[0];
            // The flag is up only while the frames are rebound. A return added inside this loop
            // would leave it set.
            keepZoom = 1;
            for (int a = 0; a < std::min(n, frames); ++a) {
                multiStocks[a] = page[a];
                BindUnit(a, page[a]);
                if (CUnit* unit = UnitAt(a)) {
                    unit->ProcessMsg(UM_ACTIVE_FRAME, a == multiActive ? 1 : 0, 0);
                    unit->ProcessMsg(UM_PAINT, 1, 1);
                    // The key follows the binding and the paint, so each unit handles it with its
                    // new security already in place.
                    unit->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(key), r);
                }
            }
            keepZoom = 0;
            UpdateTitleAndHistory();
            return;
        }
        toAllButSecond(UM_KEYDOWN, static_cast<uint32_t>(key));
        return;
    }
    if (IsPageKey(key)) {
        // On a full single screen the press does nothing; OnKeyUp passes the page key to the units
        // instead.
        if (IsFullSingle())
            return;
        int16_t page[1];
        if (PageList(page, 1, key == kKeyPageDown) <= 0)
            return;
        // This must compare before mainStock is overwritten, or both sides would name the same
        // security and the change of layout would be missed.
        if (!SameLevel2(page[0], mainStock)) {
            SetScreenCode(AdjustScreenCode(screenCode, page[0]), page[0]);
            return;
        }
        mainStock = page[0];
        // The second security is left out of the binding, so it stays in place for comparison
        // while the main one pages.
        BindAllButSecond(page[0]);
        for (int i = 0; i < m_table.count && i < kMaxUnits; ++i)
            if (i != secondSlot || secondStock < 0)
                if (CUnit* unit = UnitAt(i)) {
                    unit->ProcessMsg(UM_PAINT, 1, 0);
                    unit->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(key), r);
                }
        UpdateTitleAndHistory();
        return;
    }
    // On the analysis screen Left and Right go to the main chart alone, while Up and Down also
    // reach the second security's chart, so both take the same step.
    if (key == kKeyLeft || key == kKeyUp || key == kKeyRight || key == kKeyDown) {
        if (screenKind == SK_ANALYSIS) {
            if (CUnit* unit = UnitAt(0))
                unit->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(key), r);
            if ((key == kKeyUp || key == kKeyDown) && secondStock >= 0)
                if (CUnit* unit = UnitAt(secondSlot))
                    unit->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(key), r);
            return;
        }
        toAllButSecond(UM_KEYDOWN, static_cast<uint32_t>(key));
        return;
    }
    if (key == kKeyInsert) {
        // Posting lets this key handler return before OnViewCommand opens its selection dialog.
        PostMessage(GetSafeHwnd(), WM_COMMAND, kCmdSecondStock, 0);
        return;
    }
    toAllButSecond(UM_KEYDOWN, static_cast<uint32_t>(key));
}

// Finishes what OnKeyDown began. A held key repeats its press but is released once, so the full
// refresh runs once after a run of pages. Offline, the release is ignored altogether.
void CComView::OnKeyUp(WPARAM key, LPARAM repeat)
{
    if (!Online())
        return;
    if (IsPageKey(key)) {
        if (IsMulti()) {
            RefreshAll();
            UpdateTitleAndHistory();
        } else if (IsFullSingle()) {
            // The release is delivered as UM_KEYDOWN on purpose: the press was swallowed in
            // OnKeyDown, so this is how the units get the page key.
            SendToAllUnits(UM_KEYDOWN, static_cast<uint32_t>(key), static_cast<uint32_t>(repeat));
        } else {
            CStockDataStore* store = StockStore();
            // The record stays null for extended securities, which skips the price reset below.
            StockRecord* record =
                store && mainStock >= 0 && mainStock < kExtNumberBase ? store->GetStock(mainStock) : nullptr;
            // The last price is cleared before RefreshAll and the quotes are asked for after it,
            // so the units repaint from the cleared record first.
            if (tabCode == 0xB00 && record)
                ClearStockLastPrice(record);
            RefreshAll();
            UpdateTitleAndHistory();
            if (tabCode == 0xB00)
                QuoteRefresh();
        }
        return;
    }
    if (key == kKeyPadPlus && IsComposite()) {
        CHqLink* link = HostLink(0);
        // While requests still wait in the first link's queue the key is ignored, so quick presses
        // cannot pile up further tab changes.
        if (link && link->GetQueueLength() > 0)
            return;
        const int tabs = IsBrokerVariant() ? 10 : 8;
        const bool back = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
        // Moves round the tabs in either direction. With 8 tabs and tabIndex 0, Shift gives (0 +
        // 7) % 8 = 7. The second addition keeps the result in range even when tabIndex is -1.
        const int next = ((tabIndex + (back ? tabs - 1 : 1)) % tabs + tabs) % tabs;
        if (const ScreenTab* t = ScreenTabAt(next, screenKind)) {
            // Kind, tab and variant occupy separate bytes of the screen code, so they can be
            // joined with OR.
            ChangeScreen(screenKind | t->tabCode | level2Variant);
            Invalidate();
        }
    }
}

// The units handle the character first; the style is then read back from slot 0, so that zstStyle
// and the menu marks drawn from it follow a change made by '/' or '*'.
void CComView::OnChar(WPARAM ch, LPARAM repeat)
{
    SendToAllUnits(UM_CHAR, static_cast<uint32_t>(ch), static_cast<uint32_t>(repeat));
    if (screenKind == SK_INTRADAY && (ch == '/' || ch == '*'))
        if (CUnit* unit = UnitAt(0))
            zstStyle = unit->style;
}

// Returns true for the three key messages even when the handler found nothing to do.
bool CComView::OnViewKey(UINT message, WPARAM key, LPARAM repeat)
{
    switch (message) {
    case WM_KEYDOWN: OnKeyDown(key, repeat); return true;
    case WM_KEYUP: OnKeyUp(key, repeat); return true;
    case WM_CHAR: OnChar(key, repeat); return true;
    default: return false;
    }
}

// Tests run from the most specific target to the least: a drag in progress or a splitter, then
// grid frames, then the corner box, then the units. True means the view has used the message.
bool CComView::OnViewMouse(UINT message, WPARAM flags, int x, int y)
{
    (void)flags;
    const int W = clientArea.right - clientArea.left;
    const bool fullSingle = IsFullSingle();
    const bool inCorner = (IsComposite() && x >= W - kCornerBox && y < kCornerBox) ||
                          (fullSingle && x < kCornerBox && y < kCornerBox);
    switch (message) {
    case WM_MOUSEWHEEL: {
        // The wheel distance is the signed high word. Without the 16-bit cast a turn towards the
        // user, such as 0xFF88 for -120, would read as positive and page the wrong way.
        const int delta = static_cast<int16_t>(HIWORD(flags));
        PostMessage(GetSafeHwnd(), WM_COMMAND, delta < 0 ? 6002 : 6001, 0);
        return true;
    }
    case WM_MOUSEMOVE:
        if (draggingSplitter) {
            // The first call erases the line at the old position and the last one draws the new;
            // dragX must change between them.
            DrawSplitterLine(dragX);
            dragX = std::clamp(x, 0, std::max(W - 1, 0));
            DrawSplitterLine(dragX);
            return true;
        }
        if (SplitterAt(x)) {
            setCursor(Qt::SizeHorCursor);
            return true;
        }
        // Over slot 0 of the analysis screen the cursor is left as it is. SlotAt also moves
        // activeSlot here, so on that screen it follows the mouse without a click.
        if (inCorner)
            setCursor(Qt::PointingHandCursor);
        else if (!(screenKind == SK_ANALYSIS && SlotAt(x, y) == 0))
            setCursor(Qt::ArrowCursor);
        return false;
    case WM_LBUTTONDOWN:
        if (const int which = SplitterAt(x)) {
            // Capture keeps the moves and the release coming when the pointer leaves the window
            // during the drag.
            SetCapture(GetSafeHwnd());
            draggingSplitter = which;
            dragX = -10;
            return true;
        }
        if (IsMulti()) {
            const int slot = SlotAt(x, y);
            if (slot >= 0 && slot < multiCount) {
                multiActive = static_cast<int16_t>(slot);
                // Selects the clicked frame and repaints the grid, then returns false. A later
                // Enter or double click enlarges the frame chosen here.
                for (int a = 0; a < multiCount; ++a)
                    if (CUnit* unit = UnitAt(a)) {
                        unit->ProcessMsg(UM_ACTIVE_FRAME, a == slot ? 1 : 0, 0);
                        unit->ProcessMsg(UM_PAINT, 0, 0);
                    }
            }
            return false;
        }
        if (inCorner) {
            // One call serves both corners: ZoomUnit goes from a composite screen to the grid and
            // from a full single screen back out.
            ZoomUnit(-1, false);
            return true;
        }
        // Called for its side effect alone: the click makes the unit under it active.
        SlotAt(x, y);
        return false;
    case WM_LBUTTONUP: {
        if (!draggingSplitter)
            return false;
        // Erases the last line before the layout changes, because inverting over a repainted
        // picture would leave a mark.
        DrawSplitterLine(dragX);
        ReleaseCapture();
        const int which = draggingSplitter;
        draggingSplitter = 0;
        const bool left = ChartLeftHQInfo() != 0;
        const int at = std::clamp(x, 0, W);
        UserSettingsRecord& s = UserSettings();
        if (which == 1) {
            // The width is the distance from the column's own side. With W = 1000 and columns on
            // the right, a release at 780 gives 220 before the limits are applied.
            s.FixedWidth = QuoteColumnWidthFor(left ? at : W - at, ChartHasDS());
        } else {
            const int F = ChartFixedWidth();
            // The quote column lies outside the Level-2 column, so its width comes off first: with
            // W = 1000, F = 200 and a release at 600 on a right-hand layout, 200 remains.
            s.FixedWidth2 = Level2ColumnWidthFor(left ? at - F : W - F - at);
        }
        dragX = -10;
        LayoutUnits(0);
        PlaceHeaders();
        Invalidate();
        return true;
    }
    case WM_LBUTTONDBLCLK: {
        // Looked up before the branches so that activeSlot is updated on every kind of screen.
        const int slot = SlotAt(x, y);
        if (IsMulti()) {
            ZoomUnit(-1, true);
            return true;
        }
        if (fullSingle) {
            ZoomUnit(-1, false);
            return true;
        }
        if (IsComposite() && slot == 2) {
            ZoomUnit(2, true);
            return true;
        }
        return false;
    }
    case WM_RBUTTONUP: {
        const int slot = SlotAt(x, y);
        std::vector<std::pair<UINT, const char*>> items;
        // The tab list belongs to slot 2, and to slot 1 only when that slot holds one of these two
        // unit types. Elsewhere the case returns false without a menu.
        const bool tabList = (IsComposite() && slot == 2) ||
                             (IsComposite() && slot == 1 && (unitTypes[1] == UT_BIGVOL || unitTypes[1] == UT_CB));
        if (fullSingle && slot == 0) {
            items = {{6001, "向前翻頁"}, {6002, "向后翻頁"}, {33285, "縮小"}};
        } else if (tabList) {
            // ZoomUnit has full-screen kinds for tabs 0x100 to 0x400 and none above, so the entry
            // is left out for higher tabs.
            if (slot == 2 && tabCode <= 0x400)
                items.push_back({33275, "放大"});
            const int tabs = IsBrokerVariant() ? 10 : 8;
            for (int i = 0; i < tabs; ++i)
                if (const ScreenTab* t = ScreenTabAt(i, screenKind))
                    items.push_back({static_cast<UINT>(23277 + i), t->tip});
        } else {
            return false;
        }
        // The screen's pop-up of the chart menu, owner-drawn like the units'
        // menus; its commands go to the main window.
        CNewMenu menu;
        menu.CreatePopupMenu();
        for (const auto& item : items) {
            std::string text(item.second);
            // A tip may run over several lines; the menu takes the part before the first line
            // break.
            const size_t cut = text.find("\r\n");
            if (cut != std::string::npos)
                text.resize(cut);
            menu.AppendMenu(CNewMenu::MF_STRING, item.first, ConvertText(text.c_str()));
        }
        const QPoint global = mapToGlobal(QPoint(x, y));
        menu.TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, global.x(), global.y(),
                            HostMainWindow() ? HostMainWindow() : GetSafeHwnd());
        return true;
    }
    default:
        return false;
    }
}

// Format 2 saves the view as a bitmap; the others are text written by the unit in slot 0. A
// cancelled dialog or an empty path ends the export without a message.
void CComView::ExportData()
{
    const int stock = GetCurrentStock();
    if (stock < 0)
        return;
    int format = 0;
    std::string path;
    if (!ViewDialogs::Get() || ViewDialogs::Get()->RunExport(GetSafeHwnd(), stock, &format, &path) != IDOK ||
        path.empty())
        return;
    bool written = false;
    if (format == 2) {
        // SendMessage returns after the repaint has been handled, so the surface copied next shows
        // that repaint.
        SendMessage(GetSafeHwnd(), CVM_PRINT_REPAINT, 0, 0);
        // The border is drawn on a copy, so the picture on the screen does not get it.
        QImage image = surface().copy();
        {
            // The inner block destroys the device context before the image is saved.
            CDC dc(&image);
            CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
            CPen* old = dc.SelectObject(&pen);
            // The empty brush keeps Rectangle from filling the picture; only the outline is drawn.
            CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
            dc.Rectangle(0, 0, image.width(), image.height());
            dc.SelectObject(oldBrush);
            dc.SelectObject(old);
        }
        written = SaveBitmapToBmpFile(image, path.c_str()) != 0;
        if (!written)
            AppMessageBox(GetSafeHwnd(), "文件创建错误!", MB_ICONWARNING);
    } else if (screenKind == SK_ANALYSIS && dynamic_cast<CFxtUnit*>(UnitAt(0))) {
        written = static_cast<CFxtUnit*>(UnitAt(0))->ExportToText(path, format) != 0;
    } else if (screenKind == SK_TICKS && dynamic_cast<CTickUnit*>(UnitAt(0))) {
        auto* ticks = static_cast<CTickUnit*>(UnitAt(0));
        ticks->ExportToText(path.c_str(), kTickExportLimit);
        // Until the day's trades have come the list holds the export back:
        // only a file already on disk is offered.
        written = !ticks->exportArmed && ticks->exportError.empty();
    } else {
        AppMessageBox(GetSafeHwnd(), "仅仅行情、分时成交明细、报表和分析版面能导出文本数据!", MB_ICONWARNING);
        return;
    }
    const std::string native = plat::ToNativePath(path);
    // The offer to open needs both a successful export and a real file at the path.
    if (!written || !QFileInfo(QString::fromLocal8Bit(native.c_str())).isFile())
        return;
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The file is handed to the desktop as a file address, never through a command line.
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(native.c_str()));
    if (ViewDialogs* dialogs = ViewDialogs::Get())
        dialogs->OpenFile(url);
}

// Starts or stops the intraday replay. UM_REPLAY_ON serves as a query here, zero meaning that no
// replay is running, and it is asked before and after the command to tell whether the start took
// effect.
void CComView::ToggleReplay()
{
    CUnit* chart = UnitAt(0);
    if (screenKind != SK_INTRADAY || !chart)
        return;
    // Starting a replay stops the automatic paging, which would otherwise
    // turn the page under the modal replay dialog.
    const bool starting = chart->ProcessMsg(UM_REPLAY_ON, 0, 0) == 0;
    const int paging = autoPage;
    if (starting)
        autoPage = 0;
    CUnit* const units[3] = {chart, UnitAt(1), UnitAt(2)};
    LRESULT result = 0;
    ZstReplayScreenMessage(GetSafeHwnd(), units, WM_COMMAND, kCmdZstReplay, 0, &result);
    // Refused (too little data): the paging goes on as it was.
    if (starting && UnitAt(0) == chart && !chart->ProcessMsg(UM_REPLAY_ON, 0, 0))
        autoPage = paging;
}

// AdjustScreenCode works the ten-level switches into the code again. Only a Level-2 main security
// on a composite screen depends on them, so other cases skip the rebuild.
void CComView::ApplyTenLevelChange()
{
    CStockDataStore* store = StockStore();
    const StockRecord* record =
        store && mainStock >= 0 && mainStock < kExtNumberBase ? store->GetStock(mainStock) : nullptr;
    if (record && IsLevel2Stock(record) && IsComposite())
        SetScreenCode(AdjustScreenCode(screenCode, mainStock), -1);
}

// Returns true for the ids it owns even when the present screen gives them nothing to do; false
// means that the id is not one of them.
bool CComView::OnViewCommand(int id)
{
    ChartSwitches& s = ChartSettings();
    switch (id) {
    case 4021:
        if (IsComposite() && UnitAt(1)) {
            hiddenFlags[1] = hiddenFlags[1] ? 0 : 1;
            LayoutUnits(0);
            // rightColumnShown also gates SplitterAt, so the borders cannot be grabbed while the
            // column is hidden.
            rightColumnWanted = rightColumnShown = hiddenFlags[1] ? 0 : 1;
            PlaceHeaders();
            Invalidate();
        }
        return true;
    case 4022:
        if (screenKind == SK_INTRADAY) {
            // The current screen's switch is flipped and copied to the other one. If intraday is
            // off and analysis on, the command on the intraday screen turns both on.
            s.tenLevelIntraday = !s.tenLevelIntraday;
            s.tenLevelAnalysis = s.tenLevelIntraday;
        } else if (screenKind == SK_ANALYSIS) {
            s.tenLevelAnalysis = !s.tenLevelAnalysis;
            s.tenLevelIntraday = s.tenLevelAnalysis;
        }
        ApplyTenLevelChange();
        return true;
    // Unlike 4022, these two flip one switch each, so the intraday and analysis screens can
    // differ.
    case 4023:
    case 4024:
        if (id == 4023)
            s.tenLevelIntraday = !s.tenLevelIntraday;
        else
            s.tenLevelAnalysis = !s.tenLevelAnalysis;
        ApplyTenLevelChange();
        return true;
    case 4025:
        UserSettings().Tick2Priority = UserSettings().Tick2Priority ? 0 : 1;
        ApplyTenLevelChange();
        return true;
    case 33233:
        ExportData();
        return true;
    case 33235:
        if (IsMulti())
            ZoomUnit(-1, true);
        else
            ZoomUnit(-1, false);
        Invalidate();
        return true;
    case 33263:
        if (screenKind == SK_ANALYSIS)
            if (auto* kline = dynamic_cast<CFxtUnit*>(UnitAt(0))) {
                // The mode is read back from the unit after the call, so the menu mark shows what
                // the unit holds.
                kline->SetPanMode(kline->input.panMode ? 0 : 1);
                unitPanMode = kline->input.panMode;
            }
        return true;
    case 33186:
        if (screenKind == SK_INTRADAY)
            if (CUnit* unit = UnitAt(0)) {
                unit->ProcessMsg(UM_ZST_MODE, 0, 0);
                zstStyle = unit->style;
            }
        return true;
    case 33275:
        ZoomUnit(2, true);
        Invalidate();
        return true;
    case 33285:
        ZoomUnit(-1, false);
        Invalidate();
        return true;
    case 6001:
    case 6002: {
        // Menu and wheel paging act out a press and a release, taking the same path as the keys,
        // including the refresh on release.
        const WPARAM key = id == 6001 ? kKeyPageUp : kKeyPageDown;
        OnKeyDown(key, 1);
        if (Online())
            OnKeyUp(key, 1);
        return true;
    }
    case 34019:
    case 34020:
        HistoryStep(id == 34019 ? -1 : 1);
        return true;
    case 34050: {
        // A secondSlot of 0 or less means that the layout has no place for a second security.
        if (!IsComposite() || secondSlot <= 0)
            return true;
        if (secondStock < 0) {
            int chosen = -1;
            if (!ViewDialogs::Get() || !ViewDialogs::Get()->PickSecurity(GetSafeHwnd(), GetCurrentStock(), &chosen) ||
                chosen < 0)
                return true;
            // A cancelled choice has returned by now, so secondStock changes only for a real
            // selection. LayoutUnits afterwards makes room for the unit.
            secondStock = static_cast<int16_t>(chosen);
            BindUnit(secondSlot, chosen);
        } else {
            secondStock = -1;
            // Slot 0 becomes active again, since EscapeKey compares activeSlot with the second
            // slot.
            activeSlot = 0;
        }
        LayoutUnits(1);
        Invalidate();
        return true;
    }
    default:
        break;
    }
    if (id >= 34056 && id <= 34061) {
        if (screenKind == SK_INTRADAY)
            if (CUnit* unit = UnitAt(0))
                unit->ProcessMsg(UM_COMMAND, static_cast<uint32_t>(id), 0);
        return true;
    }
    if (id == 33294) {
        ToggleReplay();
        return true;
    }
    return false;
}

// Gives the check and enable state for the menus. The default branch clears known, so an id added
// to OnViewCommand shows no state until it has a case here.
CComBaseView::CommandState CComView::QueryOwnCommand(UINT id)
{
    CommandState st;
    st.known = true;
    const ChartSwitches& s = ChartSettings();
    switch (id) {
    case 33235: st.checked = IsMulti(); break;
    case 33263: st.checked = unitPanMode != 0; break;
    case 34050: st.checked = secondStock >= 0; break;
    // The unit itself is asked, because the view keeps no copy of the replay state.
    case 33294: st.checked = screenKind == SK_INTRADAY && UnitAt(0) && UnitAt(0)->ProcessMsg(UM_REPLAY_ON, 0, 0); break;
    case 34019:
    case 34020: st.enabled = CanStepHistory(id == 34019 ? -1 : 1); break;
    case 4023: st.checked = s.tenLevelIntraday != 0; break;
    case 4024: st.checked = s.tenLevelAnalysis != 0; break;
    case 4025: st.checked = UserSettings().Tick2Priority != 0; break;
    case 4330: st.checked = screenKind == SK_ANALYSIS; break;
    case 4331: st.checked = screenKind == SK_INTRADAY; break;
    case 4332: st.checked = screenKind == SK_TICKS; break;
    case 4333: st.checked = screenKind == SK_PRICE_VOLUME; break;
    case 4334: st.checked = screenKind == SK_TICK_BY_TICK; break;
    case 4335: st.checked = screenKind == SK_BID_ASK; break;
    case 4336: st.checked = screenKind == SK_INTRADAY && zstStyle == 1; break;
    case 4337: st.checked = screenKind == SK_INTRADAY && zstStyle == 2; break;
    default: st.known = false; break;
    }
    return st;
}

// Shows a security on the present kind of screen. A code that cannot be resolved is ignored and
// the old security stays.
void CComView::ShowGiven(const SecurityRef& security)
{
    // The full trade-list screen goes back to the intraday screen with it.
    if (screenKind == SK_TICKS) {
        ShowWithCommand(security, 501);
        return;
    }
    CStockDataStore* store = StockStore();
    const int number = store && !security.code.empty()
                           ? store->GetNumberByCodeInMarket(security.code.c_str(), security.market)
                           : -1;
    if (number < 0)
        return;
    StockRecord* record = number < kExtNumberBase ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (tabCode == 0xB00 && record)
        ClearStockLastPrice(record);
    // A code of 0 lets ShowSecurity choose the screen. The price reset comes before it and the
    // quote request after it, as in OnKeyUp.
    ShowSecurity(number, 0);
    if (tabCode == 0xB00)
        QuoteRefresh();
}

// The order matters: ScreenCodeForCommand first puts the security into mainStock,
// ApplyScreenCommand then sets the style or pending indicator, and ShowSecurity uses both. A code
// of 0 means an unknown command and changes no screen.
void CComView::ShowWithCommand(const SecurityRef& security, int command)
{
    const int code = ScreenCodeForCommand(command, security.code.c_str(), security.market);
    if (code != 0) {
        ApplyScreenCommand(command);
        ShowSecurity(mainStock, code);
    }
}

bool CComView::OnShowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const uint32_t w = static_cast<uint32_t>(wParam);
    // Empty slots are skipped, so a message meant for a unit missing from the layout is simply
    // dropped.
    auto toSlot = [this](int slot, uint32_t m, uint32_t a, uint32_t b) {
        if (CUnit* unit = UnitAt(slot))
            unit->ProcessMsg(m, a, b);
    };
    switch (message) {
    case CVM_CHART_COMMAND:
        return OnScreenCommand(static_cast<int>(wParam));
    case CVM_SHOW_CURRENT:
        ShowGiven(LastShown(SecurityView::Chart));
        return true;
    case CVM_STOCK_COMMAND:
        ShowWithCommand(LastShown(SecurityView::Chart), static_cast<int>(wParam));
        return true;
    case UM_REPLAY_STEP:
        if (screenKind == SK_INTRADAY)
            toSlot(0, UM_REPLAY_STEP, w, static_cast<uint32_t>(lParam));
        return true;
    case 5083:
        // Each side unit gets the new date before its repaint, so the paint works with that date.
        for (int slot : {1, 2}) {
            toSlot(slot, UM_SET_DATE, w, 0);
            toSlot(slot, UM_PAINT, 1, 0);
        }
        return true;
    case kMsgListTime:
        // RelayListTime gets the first chance; the kinds below are handled only when it declines.
        if (RelayListTime(m_table, static_cast<int>(wParam), static_cast<uint32_t>(lParam)))
            return true;
        switch (wParam) {
        case 3: toSlot(1, UM_CB_KIND3, static_cast<uint32_t>(lParam), 0); toSlot(2, UM_CB_KIND3, static_cast<uint32_t>(lParam), 0); break;
        case 4: toSlot(1, UM_CB_NEW_DATA, 0, 0); break;
        case 5: toSlot(1, UM_CB_DATA_GONE, 0, 0); break;
        case 6: toSlot(1, UM_CB_CURSOR, static_cast<uint32_t>(lParam), 0); break;
        default: break;
        }
        return true;
    case 6752:
        if (screenKind == SK_INTRADAY)
            toSlot(0, 6752, w, static_cast<uint32_t>(lParam));
        return true;
    case 2130:
        SendToAllUnits(2130, w, static_cast<uint32_t>(lParam));
        return true;
    case 6161:
        // Both links are reset first and a new request generation begins before RefreshAll, so
        // whatever the refresh asks for belongs to the new generation.
        for (CHqLink* link : {HostLink(0), HostLink(1)})
            if (link)
                link->SetReadyAndIdle();
        NewRequestGeneration();
        RefreshAll();
        return true;
    default:
        return false;
    }
}
