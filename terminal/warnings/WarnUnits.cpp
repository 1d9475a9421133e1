/*
 * Draws the radar list or the server's warning list as a panel, with one class serving both
 * through m_server. Rebind takes the record count and returns to the first page, Paint sends Draw
 * through a bitmap, and Draw decides which records become rows. Draw also sets selectedMarket and
 * selectedCode from the highlighted row, and ShowSelected and UM_GET_STOCK read them. Code that
 * changes the highlight must therefore paint before it uses the selection. The list is read afresh
 * at each paint, so the remembered count may differ from its present length.
 */
#include "terminal/warnings/WarnUnits.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/warnings/WarnRecords.h"

#include "platform/gdi/Gdi.h"
#include "shared/TextConvert.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/MainFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// With nothrow a failed allocation gives the caller a null unit instead of an exception.
CUnit* MakeRadarUnit(const UnitCreateInfo& info) { return new (std::nothrow) CRadarUnit(info); }
CUnit* MakeRmWarnUnit(const UnitCreateInfo& info) { return new (std::nothrow) CRmWarnUnit(info); }

// Any class other than 0 (rising) and 1 (falling) takes the unchanged colour.
COLORREF WarnClassColour(int cls)
{
    return SchemeColour(cls == 0 ? kSlotRising : cls == 1 ? kSlotFallingText : kSlotUnchanged);
}

} // namespace

void InstallWarnUnits(bool on)
{
    SetUnitConstructor(UT_RADAR, on ? MakeRadarUnit : nullptr);
    SetUnitConstructor(UT_RMWARN, on ? MakeRmWarnUnit : nullptr);
}

// The frame's counters tell how many units of each kind exist. The destructor takes back the same
// one, which works because m_server is not changed in between.
CWarnListUnit::CWarnListUnit(const UnitCreateInfo& info, bool server) : CUnit(&info), m_server(server)
{
    paintReset = PaintReset::Plain;
    if (m_server)
        ++FrameInfo().serverAlertUnits;
    else
        ++FrameInfo().radarUnits;
    Rebind();
}

CWarnListUnit::~CWarnListUnit()
{
    if (m_server)
        --FrameInfo().serverAlertUnits;
    else
        --FrameInfo().radarUnits;
}

void CWarnListUnit::Rebind()
{
    m_count = m_server ? ServerWarnEvents().Count() : static_cast<int>(RadarList().List().size());
    // An empty list gives last = -1, so the row loop in Draw does not run.
    paging.last = m_count - 1;
    paging.first = 0;
}

// The division drops a partly visible row, and the lower bound keeps a panel shorter than its
// header at zero rows.
int CWarnListUnit::RowsPerPage() const { return std::max(0, (clientRect.bottom - kHeaderHeight) / kRowPitch); }

// The highlight is a position on screen, not a record. The old security is cleared first and Draw
// fills in the one now found at that row; a click below the last row finds none, and the selection
// stays empty.
void CWarnListUnit::Highlight(int y)
{
    if (y >= kHeaderHeight && y < clientRect.bottom)
        selectedRow = (y - kHeaderHeight) / kRowPitch;
    selectedMarket = 255;
    selectedCode[0] = 0;
    Paint();
}

void CWarnListUnit::ShowSelected()
{
    UnitFrame* frame = UnitFrame::Get();
    if (selectedMarket == 255 || !frame)
        return;
    char text[16];
    // Market and code are joined without a separator: market 1 and code 600000 give "1600000".
    std::snprintf(text, sizeof text, "%d%.6s", selectedMarket, selectedCode);
    frame->ShowSecurity(text);
}

// A reloading paint is the reset's: it rebinds and paints.
bool CWarnListUnit::OnPaint(bool reload)
{
    if (reload)
        return false;
    Paint();
    return true;
}

int CWarnListUnit::OnKey(uint32_t key)
{
    if (key == kSideKeySpace) {
        // The highlighted row becomes the selection again.
        selectedMarket = 255;
        // Draw restores the selection from the highlighted row, so painting has to come before
        // ShowSelected, which does nothing while the market is 255.
        Paint();
        ShowSelected();
        return 1;
    }
    if (key == kSideKeyUp || key == kSideKeyDown) {
        // The page is fitted to the current panel height before it moves, since the panel may have
        // been resized.
        paging.Fit(RowsPerPage());
        if (key == kSideKeyUp ? paging.Up() : paging.Down(m_count))
            Paint();
        return 1;
    }
    return -1;
}

int CWarnListUnit::OnTimer(uint32_t id)
{
    if (id != kRepaintTimer)
        return 0;
    // Rebinding also returns to the first page. The highlighted row number stays, so after new
    // records arrive the mark can belong to another security.
    Rebind();
    Paint();
    return 1;
}

int CWarnListUnit::OnReset(uint32_t)
{
    Rebind();
    Paint();
    return 1;
}

int CWarnListUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_LBUTTONDOWN: {
        // The low word is x and the high word is y, both signed: 0x0032000A means x = 10, y = 50.
        const int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>(lParam >> 16);
        // The hit area follows the icon that Draw placed. In a panel 200 wide iconX is 180, and
        // clicks at x 181 to 192 and y 5 to 16 count.
        if (y > 4 && y < 17 && x > iconX && x < iconX + 13) {
            // The command is posted, not sent, so the click handler returns before the frame acts
            // on it.
            if (Shell().mainFrame)
                PostMessage(Shell().mainFrame->GetSafeHwnd(), WM_COMMAND, m_server ? 33621 : 33093, 0);
        } else if (y >= kHeaderHeight && y < clientRect.bottom) {
            Highlight(y);
        }
        return 0;
    }
    case UM_LBUTTONDBLCLK: {
        const int y = static_cast<int16_t>(lParam >> 16);
        if (y >= kHeaderHeight && y < clientRect.bottom) {
            Highlight(y);
            ShowSelected();
        }
        return 1;
    }
    case UM_GET_STOCK: {
        // The selected row's security, not the bound one.
        CStockDataStore* store = StockStore();
        if (selectedMarket == 255 || !store)
            return -1;
        return store->GetNumberByCodeInMarket(selectedCode, selectedMarket);
    }
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

void CWarnListUnit::Paint()
{
    // A panel under 20 pixels high is not drawn, and the row texts are cleared so that they do not
    // describe an earlier paint.
    if (clientRect.bottom - clientRect.top < 20) {
        painted = false;
        paintedRows.clear();
        return;
    }
    PaintThroughBitmap([this](CDC* dc) { Draw(dc); });
}

void CWarnListUnit::Draw(CDC* dc)
{
    painted = true;
    paintedRows.clear();
    CGdiResourceSet& gdi = GdiResources();
    if (gdi.IsBuilt())
        if (CBrush* b = gdi.Brush(6))
            dc->FillRect(&clientRect, b);
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 4) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    DrawPanelFrame(dc);
    const int w = clientRect.right;
    gdi.TextOutF(nullptr, dc, 75, 3, SchemeColour(kSlotTitle), "%s", ConvertText(m_server ? "服务器预警" : "市场雷达"));
    // The settings icon: a small gear-like box.
    iconX = w - 20;
    {
        // The pen lives in this inner block and must be deselected before the block ends, as a GDI
        // object may not be destroyed while a device context still holds it.
        CPen pen(PS_SOLID, 1, SchemeColour(kSlotChartText));
        CPen* old = dc->SelectObject(&pen);
        CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
        dc->Rectangle(iconX + 1, 5, iconX + 12, 16);
        dc->MoveTo(iconX + 3, 10);
        dc->LineTo(iconX + 10, 10);
        dc->MoveTo(iconX + 6, 7);
        dc->LineTo(iconX + 6, 14);
        dc->SelectObject(oldBrush);
        dc->SelectObject(old);
    }
    CPen axis(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* oldPen = dc->SelectObject(&axis);
    for (int y : {22, 44}) {
        dc->MoveTo(0, y);
        dc->LineTo(w, y);
    }
    dc->SelectObject(oldPen);
    const COLORREF text = SchemeColour(kSlotChartText);
    // Columns scale with the width. At 210 pixels the server headings start at 4, 46, 92 and 182,
    // the radar headings at 4, 51, 113 and 158.
    if (m_server) {
        gdi.TextOutF(nullptr, dc, 4, 26, text, "%s", ConvertText("时间"));
        gdi.TextOutF(nullptr, dc, w / 7 + 16, 26, text, "%s", ConvertText("名称"));
        gdi.TextOutF(nullptr, dc, 3 * w / 7 + 2, 26, text, "%s", ConvertText("条件信号"));
        gdi.TextOutF(nullptr, dc, 6 * w / 7 + 2, 26, text, "%s", ConvertText("周期"));
    } else {
        gdi.TextOutF(nullptr, dc, 4, 26, text, "%s", ConvertText("时间"));
        gdi.TextOutF(nullptr, dc, w / 6 + 16, 26, text, "%s", ConvertText("名称"));
        gdi.TextOutF(nullptr, dc, w / 2 + 8, 26, text, "%s", ConvertText("价格"));
        gdi.TextOutF(nullptr, dc, 2 * w / 3 + 18, 26, text, "%s", ConvertText("信号"));
    }
    paging.Fit(RowsPerPage());
    CStockDataStore* store = StockStore();
    bool matched = false;
    const auto& radar = RadarList().List();
    const ServerMessageStore& events = ServerWarnEvents();
    // The list may have become shorter since Rebind counted it, so the smaller of the two numbers
    // limits the index.
    const int total = std::min(m_count, m_server ? events.Count() : static_cast<int>(radar.size()));
    // Records that are not shown (unknown securities, switched-off
    // conditions) leave no gap: the rows below move up.
    int drawn = 0;
    // Without a stock store no record can be named, so the panel shows its frame and headings
    // alone.
    for (int i = paging.first; store && i <= paging.last && i < total; ++i) {
        const int row = drawn;
        const int y = 48 + row * kRowPitch;
        StockRecord* s = nullptr;
        std::string line;
        if (m_server) {
            const ServerWarnEvent e = ServerWarnEventAt(events, i);
            const ServerWarnLookup c = LookupServerWarnCondition(e.condition);
            // A switched-off condition skips the security lookup and drops the event. An event
            // whose condition is absent from the list is still drawn, with an empty signal.
            const int number = c.shown ? ServerWarnEventStock(e) : -1;
            s = number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
            if (!s)
                continue;
            const time_t t = static_cast<time_t>(e.time);
            struct tm local {};
            localtime_r(&t, &local);
            gdi.TextOutF(nullptr, dc, 2, y, text, "%02d:%02d", local.tm_hour, local.tm_min);
            const std::string name(s->name, strnlen(s->name, sizeof s->name));
            // The name is display text already and goes out unconverted, unlike the condition text
            // below. Favourites get a colour slot of their own.
            gdi.TextOutF(nullptr, dc, w / 7 + 10, y, SchemeColour(IsInFavourites(s) ? 31 : 29), "%s", name.c_str());
            gdi.TextOutF(nullptr, dc, 3 * w / 7 + 2, y, WarnClassColour(c.colourClass), "%s", ConvertText(c.text.c_str()));
            const char* period = WarnPeriodName(c.period);
            if (period)
                gdi.TextOutF(nullptr, dc, 6 * w / 7, y, WarnClassColour(c.colourClass), "%s", ConvertText(period));
            // The painted row is remembered as name, signal and period separated by bars; radar
            // rows have no period part.
            line = name + "|" + c.text + "|" + (period ? period : "");
        } else {
            const WarnRecord& r = radar[static_cast<size_t>(i)];
            s = r.stock >= 0 ? store->GetStock(r.stock) : nullptr;
            if (!s)
                continue;
            gdi.TextOutF(nullptr, dc, 2, y, text, "%02d:%02d", r.hour % 100, r.minute % 100);
            const std::string name(s->name, strnlen(s->name, sizeof s->name));
            gdi.TextOutF(nullptr, dc, w / 6 + 10, y, SchemeColour(IsInFavourites(s) ? 31 : 29), "%s", name.c_str());
            gdi.DrawPriceNumber(nullptr, dc, w / 2 + 8, y, r.price, s->storedClose, GetPriceDecimals(s), w / 6, 0);
            const std::string signal = WarnSignalText(r);
            gdi.TextOutF(nullptr, dc, 2 * w / 3 + 10, y, WarnClassColour(ClassifyRadarSignal(r.type, r.direction)), "%s",
                         ConvertText(signal.c_str()));
            line = name + "|" + signal;
        }
        // Counted only after the checks above, so hidden records take no row number. If record 1
        // is hidden, record 2 becomes row 1, and a highlight on row 1 selects the security of
        // record 2.
        ++drawn;
        paintedRows.push_back(line);
        if (row == selectedRow) {
            matched = true;
            selectedMarket = s->market;
            std::memset(selectedCode, 0, sizeof selectedCode);
            std::memcpy(selectedCode, s->code, 6);
            // Drawn in XOR, so a second paint of the same row undoes it.
            CPen mark(PS_SOLID, 1, SchemeColour(kSlotBackground) ^ SchemeColour(kSlotGridSelection));
            CPen* was = dc->SelectObject(&mark);
            // The pen holds background XOR selection colour, so drawing it in XOR over the plain
            // background leaves exactly the selection colour. The previous mode is put back so
            // that later drawing is not inverted.
            const int rop = dc->SetROP2(R2_XORPEN);
            dc->MoveTo(2, y + kRowHeight - 2);
            dc->LineTo(w - 2, y + kRowHeight - 2);
            dc->SetROP2(rop);
            dc->SelectObject(was);
        }
    }
    // When no drawn row carries the highlight, the selection is emptied, so ShowSelected does
    // nothing and UM_GET_STOCK answers -1.
    if (!matched) {
        selectedMarket = 255;
        selectedCode[0] = 0;
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}
