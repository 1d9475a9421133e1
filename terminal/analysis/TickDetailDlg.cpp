/*
 * Shows one security's trading day in a modal window with a chart unit on the left and a tabbed
 * unit on the right. The surface passes painting, mouse and size messages to the dialog, which
 * forwards them to the units in m_table; keys arrive at the dialog itself. Units call back for a
 * drawing context and a request tag, and replies are matched to them by that tag and a slot
 * number. Changing the tab or day first starts a new request series, so that answers to the old
 * one are dropped. The pane width lives in the user settings and the last tab in a static
 * variable.
 */
#include "terminal/analysis/TickDetailDlg.h"

#include "terminal/analysis/AnalysisKeys.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/view/ColorScheme.h"
#include "shared/files/FileHelpers.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/WndWidget.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

CTickDetailSurface::CTickDetailSurface(CTickDetailDlg* owner, QWidget* parent)
    : plat::WndWidget(parent), m_owner(owner)
{
    // Tracking delivers moves with no button held, which the split cursor needs. Without focus of
    // its own, the surface leaves the keys to the dialog.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CTickDetailSurface::OnPaint(CDC* dc)
{
    dc->FillSolidRect(0, 0, width(), height(), SchemeColour(0));
    m_owner->PaintUnits(dc);
}

LRESULT CTickDetailSurface::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The range runs over consecutive message numbers and takes in moves and the left and right
    // button messages.
    if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) {
        m_owner->OnMouseMessage(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    }
    if (message == WM_SIZE) {
        // The base handles the new size before Layout measures the surface.
        plat::WndWidget::OnMessage(message, wParam, lParam);
        m_owner->Layout(CTickDetailDlg::kResize);
        return 0;
    }
    return plat::WndWidget::OnMessage(message, wParam, lParam);
}

namespace {

// What the right pane is made of for each tab: the unit type and the style value handed to
// CreateUnit. The row index is the tab number.
struct TickTabRow {
    const char* caption;
    int type;
    int value;
};
constexpr TickTabRow kTickTabs[4] = {
    {"分笔", UT_TICK, US_TICK_SMALL},
    {"分钟", UT_FSB, US_FSB_SMALL},
    {"详盘", UT_MMP, US_MMP_SMALL},
    {"数值", UT_HISK, 0},
};

// Indexed by GetWeekday, so Sunday is 0.
const char* const kWeekdays[7] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

std::string TickField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

} // namespace

// Remembers the tab between windows for as long as the program runs: the destructor writes it and
// the next constructor reads it.
int& TickDetailTab()
{
    static int tab = 0;
    return tab;
}

// Takes a callback that names the neighbouring day: OnKeyUp calls it with 0 for the day before and
// 1 for the day after. The units are only made in OnInitDialog.
CTickDetailDlg::CTickDetailDlg(int16_t number, int day, std::function<int(int)> owner, QWidget* parent)
    : plat::Dialog(parent), m_number(number), m_day(day), m_owner(std::move(owner))
{
    SetItemId(this, IDD);
    setModal(true);
    // Keeps the remembered value within kTickTabs, which is indexed with it unchecked later.
    m_tab = std::clamp(TickDetailTab(), 0, 3);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_surface = new CTickDetailSurface(this, this);
    box->addWidget(m_surface);
    // The tab bar (created with the window).
    m_tabs = new CSwitchBar(GetSafeHwnd(), m_surface);
    m_tabs->style = 2;
    SetItemId(m_tabs, kTabBarId);
    // Face and items in the background, the current tab in the axis colour,
    // texts in the chart text colour and the current one in the level colour.
    m_tabs->SetColors(SchemeColour(0), SchemeColour(1), SchemeColour(0), SchemeColour(4), SchemeColour(4),
                      SchemeColour(9), SchemeColour(5), SchemeColour(5), SchemeColour(9), 15, "Arial");
    // Each item sends WM_COMMAND with its own id, and OnMessage subtracts kFirstTabCommand to get
    // the tab back.
    for (int i = 0; i < 4; ++i)
        m_tabs->InsertItem(i, ConvertText(kTickTabs[i].caption), WM_COMMAND, static_cast<int>(kFirstTabCommand) + i,
                           0, 0, 0);
    m_table.count = 2;
    // Follows the creation of the tab bar because a size change leads to Layout, which moves the
    // bar.
    resize(640, 460);
    setFocusPolicy(Qt::StrongFocus);
}

// The units hold a pointer to this window, so they go before it does. After OnCancel the slots are
// already null and the call does nothing.
CTickDetailDlg::~CTickDetailDlg()
{
    DeleteUnits();
    TickDetailTab() = m_tab;
}

HWND CTickDetailDlg::UnitHostWindow() const { return const_cast<CTickDetailDlg*>(this)->GetSafeHwnd(); }

// Takes a tag on the first request. Without a connection the tag stays 0, and OnQuoteReply ignores
// replies with tag 0.
QuoteRequest CTickDetailDlg::UnitQuoteRequest(int)
{
    if (m_tag == 0)
        NewRequestSeries();
    return QuoteRequest{m_tag, 0, kRequestModeUser};
}

CDC* CTickDetailDlg::AcquireUnitDC()
{
    m_unitSurface.SetTarget(m_surface);
    return m_unitSurface.Acquire();
}

void CTickDetailDlg::ReleaseUnitDC(CDC* dc) { m_unitSurface.Release(dc); }

void CTickDetailDlg::DeleteUnits()
{
    for (int i = 0; i < 2; ++i) {
        delete m_table.units[i];
        // Nulling the slot keeps a second call from deleting the unit again and lets the other
        // methods skip it.
        m_table.units[i] = nullptr;
    }
}

// Clamped at each read, so a stored width outside the limits never reaches the layout.
int CTickDetailDlg::PaneWidth() const { return std::clamp(UserSettings().FixedWidth, kMinPane, kMaxPane); }

// Replaces the unit in one slot; slot 0 is the left chart and slot 1 the tabbed pane. This window
// owns the units. A type outside the switch leaves the slot empty, which the callers allow for.
void CTickDetailDlg::CreateUnit(int slot, int16_t number, int type, int value)
{
    if (slot < 0 || slot > 1)
        return;
    delete m_table.units[slot];
    // Cleared at once, so the table holds no dangling pointer while the new unit is being
    // constructed.
    m_table.units[slot] = nullptr;
    m_types[slot] = static_cast<int16_t>(type);
    m_values[slot] = value;
    UnitCreateInfo info;
    info.ownerView = this;
    info.ownerValue = 0x10000;
    info.unitTable = &m_table;
    info.slot = slot;
    info.type = type;
    info.style = value;
    info.inCustomLayout = 0;
    info.reserved = 1;
    CUnit* unit = nullptr;
    switch (type) {
    case UT_ZST: case UT_TICK: case UT_FJB: case UT_FSB: case UT_MMP: unit = ConstructUnit(type, info); break;
    // Only this window makes the bar-values pane (the screens never do).
    case UT_HISK: unit = MakeBarInfoUnit(info); break;
    default: break;
    }
    m_table.units[slot] = unit;
    if (!unit)
        return;
    CStockDataStore* store = StockStore();
    // The security is bound before the date is set, and only if the store knows it. The uint16_t
    // cast keeps the upper half of the parameter zero.
    if (store && store->GetStock(number))
        unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(number), 0);
    unit->ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(m_day), 0);
    SetUnitDay();
}

QString CTickDetailDlg::TitleText() const
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(m_number) : nullptr;
    const std::string name = r ? TickField(r->name, sizeof r->name) : std::string();
    const std::string code = r ? TickField(r->code, sizeof r->code) : std::string();
    // Keeps the weekday index within the seven names.
    const int wd = std::clamp(GetWeekday(m_day), 0, 6);
    char tail[256];
    // For 20240315 the divisions give 2024, 03 and 15, followed by the weekday name and the key
    // hints.
    std::snprintf(tail, sizeof tail, "(%s) %04d年%02d月%02d日 %s PageUp/PageDown:前后日 +:切换 Up/Down:上下翻", code.c_str(),
                  m_day / 10000, m_day / 100 % 100, m_day % 100, kWeekdays[wd]);
    // Names are in the display script already.
    return plat::DecodeText(950, name.c_str()) + plat::DecodeText(950, ConvertText(tail));
}

void CTickDetailDlg::SetUnitDay() { setWindowTitle(TitleText()); }

// The bar covers the bottom kTabHeight pixels of the right pane, the strip that Layout leaves free
// below the unit.
void CTickDetailDlg::LayoutTabBar()
{
    const int cx = m_surface->width(), cy = m_surface->height();
    const int w = PaneWidth();
    m_tabs->SetWindowPos(cx - w, cy - kTabHeight, w, kTabHeight);
    m_tabs->SetCurSel(m_tab);
}

// Places both units, then does what kind asks: the repaint kinds paint at once, kStart resets the
// units, and kResize leaves the drawing to the invalidated surface.
void CTickDetailDlg::Layout(int kind)
{
    const int cx = m_surface->width(), cy = m_surface->height();
    // Limited to the surface width, so a very narrow window gives the left unit zero width instead
    // of a negative one.
    const int w = std::min(PaneWidth(), std::max(cx, 0));
    auto follow = [&](CUnit* u) {
        if (kind == kRepaint0 || kind == kRepaint1) {
            CDC* dc = AcquireUnitDC();
            u->ProcessMsg(UM_PAINT, static_cast<uint32_t>(kind), 0);
            ReleaseUnitDC(dc);
        } else if (kind == kStart) {
            u->ProcessMsg(UM_RESET, 0, 0);
        }
    };
    if (CUnit* left = m_table.units[0]) {
        // The size is packed with the height in the high word and the width in the low word. On a
        // 640 by 460 surface with a pane of 200 the left unit gets 440 by 460, and the right one
        // starts at x 440.
        left->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(std::max(cy, 0) << 16 | std::max(cx - w, 0)));
        follow(left);
    }
    if (CUnit* right = m_table.units[1]) {
        right->ProcessMsg(UM_PLACE, static_cast<uint32_t>(std::max(cx - w, 0)),
                          static_cast<uint32_t>(std::max(cy - kTabHeight, 0) << 16 | w));
        follow(right);
    }
    LayoutTabBar();
    m_surface->Invalidate();
    m_surface->update();
}

BOOL CTickDetailDlg::OnInitDialog()
{
    CreateUnit(0, m_number, UT_ZST, 0);
    // The type and style come from the remembered tab, so the window opens on the pane last used.
    CreateUnit(1, m_number, kTickTabs[m_tab].type, kTickTabs[m_tab].value);
    Layout(kStart);
    return TRUE;
}

void CTickDetailDlg::OnCancel()
{
    // The units are deleted while the window still exists, before the base closes it.
    DeleteUnits();
    plat::Dialog::OnCancel();
}

// Clears the main link's queue and takes a new tag, so that late replies to earlier requests no
// longer match. Without a connection the old tag stays.
void CTickDetailDlg::NewRequestSeries()
{
    CHqLink* main = HostLink(0);
    if (!main || !main->IsConnected())
        return;
    main->SetQueueLength(0);
    NextRequestId(&m_tag, kRequestWindow);
}

// Selecting the current tab again does nothing, which saves rebuilding the unit and asking for its
// data once more.
void CTickDetailDlg::SelectTab(int tab)
{
    if (tab < 0 || tab > 3 || tab == m_tab)
        return;
    m_tab = tab;
    // Must come before the new unit is made, so that its requests carry the new tag.
    NewRequestSeries();
    CreateUnit(1, m_number, kTickTabs[tab].type, kTickTabs[tab].value);
    if (CUnit* u = m_table.units[1])
        u->ProcessMsg(UM_RESET, 0, 0);
    Layout(kRepaint0);
    m_surface->unsetCursor();
}

void CTickDetailDlg::PaintUnits(CDC* dc)
{
    // UM_PAINT carries no device context, and units fetch theirs through AcquireUnitDC. Handing
    // the surface's context to m_unitSurface until EndPaint ties the two together.
    m_unitSurface.BeginPaint(dc);
    for (CUnit* u : {m_table.units[0], m_table.units[1]})
        if (u)
            u->ProcessMsg(UM_PAINT, 0, 0);
    m_unitSurface.EndPaint();
}

// Right and bottom edges are exclusive, so a point on a shared border belongs to one unit only.
// Points over neither unit give -1.
int CTickDetailDlg::UnitAt(int x, int y) const
{
    for (int i = 0; i < 2; ++i)
        if (const CUnit* u = m_table.units[i])
            if (x >= u->rect.left && x < u->rect.right && y >= u->rect.top && y < u->rect.bottom)
                return i;
    return -1;
}

void CTickDetailDlg::DrawSplitLine(int x)
{
    CClientDC dc(m_surface);
    // R2_NOT inverts the pixels, so drawing the line a second time at the same x restores what was
    // there. The drag code relies on this to erase it.
    dc.SetROP2(R2_NOT);
    dc.MoveTo(x, 0);
    dc.LineTo(x, m_surface->height());
}

void CTickDetailDlg::OnLButtonDown(int x, int y)
{
    const int split = m_surface->width() - PaneWidth();
    // Five pixels on either side of the border take hold of it: with a split at 440 that is 435 to
    // 445. The press then doesn't reach a unit.
    if (std::abs(x - split) <= 5) {
        m_dragging = true;
        // Grabbing keeps the moves and the release coming when the pointer leaves the surface;
        // OnLButtonUp must release it.
        m_surface->grabMouse();
        // -1 means that no line is on the screen yet, so there is nothing to erase.
        m_lastX = -1;
        return;
    }
    const int at = UnitAt(x, y);
    if (at >= 0)
        m_table.units[at]->ProcessMsg(WM_LBUTTONDOWN, 0, static_cast<uint32_t>(x | y << 16));
}

void CTickDetailDlg::OnMouseMove(int x, int y)
{
    const int split = m_surface->width() - PaneWidth();
    if (m_dragging) {
        // Erases the previous line before the new one is drawn; in the other order, two equal
        // positions would leave a wrong picture.
        if (m_lastX >= 0)
            DrawSplitLine(m_lastX);
        DrawSplitLine(x);
        m_lastX = x;
        return;
    }
    if (std::abs(x - split) <= 5) {
        m_surface->setCursor(Qt::SplitHCursor);
        return;
    }
    m_surface->unsetCursor();
    const int at = UnitAt(x, y);
    if (at >= 0)
        m_table.units[at]->ProcessMsg(WM_MOUSEMOVE, 0, static_cast<uint32_t>(x | y << 16));
}

void CTickDetailDlg::OnLButtonUp(int x, int y)
{
    if (!m_dragging) {
        const int at = UnitAt(x, y);
        if (at >= 0)
            m_table.units[at]->ProcessMsg(516, 0, static_cast<uint32_t>(x | y << 16));
        return;
    }
    m_dragging = false;
    m_surface->releaseMouse();
    // The last line is removed before the new layout repaints the panes.
    if (m_lastX >= 0)
        DrawSplitLine(m_lastX);
    m_lastX = -1;
    // The pane reaches from the release point to the right edge: releasing at 400 on a surface 640
    // wide gives 240, then the limits apply. The value is stored in the settings, where PaneWidth
    // reads it.
    UserSettings().FixedWidth = std::clamp(m_surface->width() - x, kMinPane, kMaxPane);
    Layout(kRepaint0);
}

void CTickDetailDlg::OnMouseMessage(UINT message, int x, int y)
{
    switch (message) {
    case WM_LBUTTONDOWN: OnLButtonDown(x, y); return;
    case WM_MOUSEMOVE: OnMouseMove(x, y); return;
    case WM_LBUTTONUP: OnLButtonUp(x, y); return;
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP: {
        const int at = UnitAt(x, y);
        if (at >= 0)
            m_table.units[at]->ProcessMsg(message, 0, static_cast<uint32_t>(x | y << 16));
        return;
    }
    default: return;
    }
}

bool CTickDetailDlg::OnKeyDown(int vk)
{
    if (vk == kVkEscape) {
        CUnit* left = m_table.units[0];
        // The left unit gets Escape first and returns 1 if it used it. Only otherwise does the
        // window close.
        if (left && left->ProcessMsg(UM_KEYDOWN, kVkEscape, 1) == 1)
            return true;
        OnCancel();
        // The units are gone after OnCancel, so nothing may be sent to them past this point.
        return false;
    }
    for (CUnit* u : {m_table.units[0], m_table.units[1]})
        if (u)
            u->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(vk), 1);
    return true;
}

void CTickDetailDlg::OnChar(int ch)
{
    for (CUnit* u : {m_table.units[0], m_table.units[1]})
        if (u)
            u->ProcessMsg(UM_CHAR, static_cast<uint32_t>(ch), 1);
}

// Day and tab changes act on the release of the key.
void CTickDetailDlg::OnKeyUp(int vk, bool shift)
{
    if (vk == kVkPrior || vk == kVkNext) {
        const int day = m_owner ? m_owner(vk == kVkPrior ? 0 : 1) : -1;
        // A negative day means there is no neighbour, and the same day needs no reload; both leave
        // window and tag unchanged.
        if (day < 0 || day == m_day)
            return;
        // The tag changes before the units learn the new date, so requests made on that message
        // belong to the new series.
        NewRequestSeries();
        m_day = day;
        for (CUnit* u : {m_table.units[0], m_table.units[1]})
            if (u)
                u->ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(day), 0);
        SetUnitDay();
        CDC* dc = AcquireUnitDC();
        for (CUnit* u : {m_table.units[0], m_table.units[1]})
            if (u)
                u->ProcessMsg(UM_PAINT, 1, 0);
        ReleaseUnitDC(dc);
        m_surface->update();
        return;
    }
    if (vk == kVkAdd)
        SelectTab(shift ? (m_tab + 3) % 4 : (m_tab + 1) % 4);
}

// Saves the window as a picture from any tab, or the trades as text from the tick tab, and then
// offers to open the file.
void CTickDetailDlg::Export()
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(m_number) : nullptr;
    if (!r)
        return;
    char stem[64];
    // Suggests a name made of day and code, such as 20240315-600000.
    std::snprintf(stem, sizeof stem, "%d-%s", m_day, TickField(r->code, sizeof r->code).c_str());
    int format = 0;
    std::string path;
    int result;
    // A set callback replaces the dialog and fills in the same two values, so the rest doesn't
    // depend on where they came from.
    if (runExportDialog) {
        result = runExportDialog(stem, &format, &path);
    } else {
        CExportDataDlg dlg(this);
        dlg.fileStem = stem;
        result = dlg.DoModal();
        format = dlg.format;
        path = dlg.fileName;
    }
    if (result != IDOK || path.empty())
        return;
    bool written = false;
    if (format == CExportDataDlg::FormatPicture) {
        m_surface->Invalidate();
        QImage image = m_surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
        {
            // The inner scope ends the drawing context before the finished image is saved.
            CDC dc(&image);
            dc.Draw3dRect(0, 0, image.width(), image.height(), SchemeColour(4), SchemeColour(4));
        }
        written = SaveBitmapToBmpFile(image, path.c_str()) != 0;
    } else {
        // The recorded type is checked first; then the cast confirms the object and gives null for
        // an empty slot.
        auto* tick = m_types[1] == UT_TICK ? dynamic_cast<CTickUnit*>(m_table.units[1]) : nullptr;
        if (!tick) {
            AppMessageBox(GetSafeHwnd(), "仅分时成交明细能导出文本数据!", MB_OK | MB_ICONWARNING);
            return;
        }
        tick->ExportToText(path.c_str(), 540);
        // The unit writes once it holds the whole day; a wait for pages
        // ends in the unit's own report.
        written = !tick->exportArmed && tick->exportError.empty();
    }
    if (!written)
        return;
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    if (openFile)
        openFile(path);
    else
        plat::OpenUrl(path);
}

// The arguments aren't used. Both links are looked at and their own header areas read, so one call
// can serve a reply on either.
void CTickDetailDlg::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)link;
    (void)header;
    (void)body;
    (void)length;
    for (int i = 0; i < 2; ++i) {
        CHqLink* hq = HostLink(i);
        if (!hq)
            continue;
        const HqReplyHeader h = ReadHqReplyHeader(hq->headerArea());
        // Drops replies of an earlier series or of another requester; the zero check covers the
        // time before the first tag is taken.
        if (h.tag == 0 || h.tag != m_tag)
            continue;
        int16_t slot = -1, sub = 0;
        SplitOwnerId(h.routing, &slot, &sub);
        // The routing value comes with the reply, so the slot is checked before it indexes the
        // table.
        if (slot < 0 || slot >= 2 || !m_table.units[slot])
            continue;
        m_table.units[slot]->ProcessMsg(UM_REPLY, static_cast<uint16_t>(sub), 0);
    }
}

LRESULT CTickDetailDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id >= kFirstTabCommand && id < kFirstTabCommand + 4) {
            SelectTab(static_cast<int>(id - kFirstTabCommand));
            return 0;
        }
        if ((id == 33256 || id == 922) && m_types[0] == UT_ZST && m_table.units[0]) {
            // Both commands go to the left chart and differ only in the parameter, 1 for 922 and 0
            // for 33256.
            m_table.units[0]->ProcessMsg(UM_ZST_STATS, id == 922 ? 1 : 0, 0);
            return 0;
        }
        if (id == 33233) {
            Export();
            return 0;
        }
        break;
    }
    case 2238: {
        CDC* dc = AcquireUnitDC();
        for (CUnit* u : {m_table.units[0], m_table.units[1]})
            if (u)
                u->ProcessMsg(UM_PAINT, 0, 0);
        ReleaseUnitDC(dc);
        return 0;
    }
    case 5087:
        // Passes the time cursor value on to the right pane, and only when wParam is 1.
        if (wParam == 1 && m_table.units[1])
            m_table.units[1]->ProcessMsg(UM_TIME_CURSOR, static_cast<uint32_t>(lParam), 0);
        return 0;
    default: break;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// Virtual keys go first, and other input is passed on as text. The base handler isn't called, so
// Escape closes the window only through OnKeyDown.
void CTickDetailDlg::keyPressEvent(QKeyEvent* e)
{
    const int vk = AnalysisVirtualKey(e);
    if (vk && vk != kVkAdd) {
        OnKeyDown(vk);
        return;
    }
    if (!e->text().isEmpty() && vk != kVkAdd) {
        // Units receive characters as single bytes of code page 936, so one Chinese character
        // arrives as two OnChar calls.
        const std::string bytes = plat::EncodeText(936, e->text());
        for (unsigned char c : bytes)
            OnChar(c);
        return;
    }
    // The add key is swallowed on the press because OnKeyUp switches the tab with it.
    e->accept();
}

void CTickDetailDlg::keyReleaseEvent(QKeyEvent* e)
{
    // A held key also produces repeated releases. Skipping them gives one day or tab step for each
    // press.
    if (e->isAutoRepeat())
        return;
    const int vk = AnalysisVirtualKey(e);
    if (vk)
        OnKeyUp(vk, (e->modifiers() & Qt::ShiftModifier) != 0);
}
