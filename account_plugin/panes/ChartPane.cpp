/*
 * Runs the shared part of a chart pane that lives in a host view: messages become calls of virtual
 * mouse, key, size and paint handlers, which the derived charts override. A resize sets the
 * rectangles and raises m_relayout and m_recompute; PrepareGeometryForPaint works these flags off
 * at the next paint, so PaintChart draws with current positions. The picture is built in a memory
 * bitmap and copied to the host, and the cursor marks go on top. The side pane, tooltip and
 * currency button belong to the pane, while the reference bars are borrowed from the data client
 * or copied from a caller.
 */
#include "account_plugin/panes/ChartPane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/PluginMenus.h"
#include "account_plugin/ui/TabStripWnd.h"

#include "shared/controls/NewMenu.h"

#include "platform/fs/File.h"
#include "platform/gdi/SysColor.h"

#include "shared/TextConvert.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace moxavel {

namespace {

// The currency names of the button, by currency.
const char* const kChartCurrencyNames[3] = {"人民币", "港  币", "美  元"};

} // namespace

int ChartPixel(double v)
{
    // Tested first because converting a NaN to int is undefined. Both infinities end at -32000
    // too, unlike a large finite value, which ends at 32000.
    if (!std::isfinite(v))
        return -32000;
    if (v > 32000)
        return 32000;
    if (v < -32000)
        return -32000;
    return int(v);
}

bool CChartPane::CtrlDown()
{
    if (ChartDesktop* desktop = ChartDesktop::Get())
        return desktop->CtrlDown();
    // Asks for the keys held right now, not those recorded with the last event Qt delivered.
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

void CChartPane::SetCursorPos(int x, int y)
{
    if (ChartDesktop* desktop = ChartDesktop::Get())
        desktop->SetCursorPos(x, y);
    else if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QCursor::setPos(x, y); // only where the platform lets a program move the pointer
}

CChartPane::CChartPane(HWND host) : m_host(host)
{
    // Anything outside 0 to 2 becomes 0, since the currency indexes the three button names.
    m_currency = Module().currency >= 0 && Module().currency <= 2 ? Module().currency : 0;
    QWidget* parent = HostWidget(host);
    // 1. The tooltip, inactive until a point has a tip.
    if (parent) {
        // Without a host widget m_tip stays null, so every use has to test it.
        m_tip = new CTipCtrl;
        if (m_tip->OnCreate(parent) == 0) {
            m_tip->AddTool(parent, "", nullptr);
            m_tip->SetMaxTipWidth(500);
            m_tip->SetDelayTime(TTDT_INITIAL, 90);
            m_tip->Activate(0);
        }
    }
    m_tipText.clear();
    // 2.
    if (CBrokerData* data = Data()) {
        // The bars still belong to the data client; this is a borrowed pointer, and the bar count
        // is 0 when there is none.
        m_ref = data->ReferenceBars();
        m_totalBars = m_ref ? data->DayCount() : 0;
    }
    // 3. The side pane.
    m_side = new CDaySidePane(host);
    m_side->m_chart = this;
    // 4. The currency button (a window: only over a host view).
    if (parent) {
        m_currencyButton = new CTabStripWnd(host);
        m_currencyButton->style = 1;
        m_currencyButton->showSelection = 0;
        const COLORREF c1 = ModuleColour(1);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        m_currencyButton->SetColors(c1, c1, c1, light, c1, 0, light, 0, 14, "Arial");
        m_currencyButton->Create(parent, 1002);
    }
}

CChartPane::~CChartPane()
{
    if (m_tip) {
        m_tip->hide();
        m_tip->Activate(0);
    }
    FreeMouse();
    // In a destructor this virtual call reaches CChartPane's own version, so a derived chart must
    // release its own data in its own destructor.
    ClearData();
    delete m_side;
    m_side = nullptr;
    delete m_currencyButton;
    m_currencyButton = nullptr;
    delete m_tip;
    m_tip = nullptr;
}

CBrokerData* CChartPane::Data() const { return Module().data; }

std::string CChartPane::UserNickname() const
{
    // The length is bounded by the field size because a nickname that fills the field has no
    // terminating zero.
    if (CBrokerData* data = Data(); data && m_userId >= 0)
        if (const UserRecord* u = data->GetUser(uint32_t(m_userId)))
            return std::string(u->nickname, strnlen(u->nickname, sizeof u->nickname));
    return {};
}

int CChartPane::PaintMessage(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The prepare argument arrives in lParam but travels on as wParam. ProcessMsg is virtual, so a
    // derived chart gets the prepare message first.
    if (wParam == 1)
        ProcessMsg(host, kPanePrepare, WPARAM(lParam), 0);
    if (m_side) {
        m_side->m_currency = m_currency;
        m_side->ProcessMsg(host, message, wParam, lParam);
    }
    return OnPaint();
}

// Copies the bars, so the caller may free its own afterwards. m_ref points into m_refOwned and
// would dangle if that vector were changed without setting m_ref again. A negative count is taken
// as 0 and leaves m_ref null.
void CChartPane::SetReferenceBars(const KLineBar* bars, int count)
{
    m_refOwned.assign(bars, bars + std::max(count, 0));
    m_refGiven = true;
    m_ref = m_refOwned.empty() ? nullptr : m_refOwned.data();
    m_totalBars = int32_t(m_refOwned.size());
}

// The block holds one group of bottoms for each possible area count, and group n starts at n * (n
// - 1) / 2. For n = 3 that is index 3, filled with 3/5, 4/5 and 1. Sixteen groups take 136 of the
// 144 doubles.
void CChartPane::FillDefaultLayout()
{
    for (int n = 1; n <= kChartAreaCount; ++n)
        for (int k = 0; k < n; ++k)
            m_layout[n * (n - 1) / 2 + k] = double(k + 3) / double(n + 2);
}

int CChartPane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    int result = 0;
    // These macros give signed values, so a grabbed mouse left of or above the host yields
    // negative coordinates instead of huge ones.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_SIZE:
        m_relayout = 1;
        m_recompute = 1;
        OnSize(uint32_t(wParam), uint32_t(lParam));
        break;
    case WM_PAINT: OnPaint(); break;
    case WM_SHOWWINDOW:
        if (m_currencyButton && m_currencyButton->parentWidget())
            m_currencyButton->setVisible(wParam != 0);
        break;
    case WM_KEYDOWN: result = OnKeyDown(wParam, lParam); break;
    case WM_MOUSEMOVE: {
        if (m_currencyButton && m_currencyButton->parentWidget())
            m_currencyButton->OnMessage(WM_MOUSEMOVE, wParam, lParam);
        // During a confined drag the point is held inside the plot, so the handler never sees a
        // position beyond it.
        int cx = x, cy = y;
        ClampToClip(&cx, &cy);
        CHostDC dc(m_host);
        OnMouseMove(dc, cx, cy);
        break;
    }
    case WM_LBUTTONDOWN: {
        if (m_side)
            m_side->ProcessMsg(m_host, WM_LBUTTONDOWN, wParam, lParam);
        CHostDC dc(m_host);
        OnLButtonDown(dc, x, y);
        break;
    }
    case WM_LBUTTONUP: {
        int cx = x, cy = y;
        ClampToClip(&cx, &cy);
        CHostDC dc(m_host);
        OnLButtonUp(dc, cx, cy);
        break;
    }
    case WM_LBUTTONDBLCLK: {
        CHostDC dc(m_host);
        OnLButtonDblClk(dc, x, y);
        break;
    }
    case WM_RBUTTONDOWN: {
        CHostDC dc(m_host);
        OnRButtonDown(dc, x, y);
        break;
    }
    case WM_RBUTTONUP: {
        CHostDC dc(m_host);
        OnRButtonUp(dc, x, y);
        break;
    }
    case WM_USER: LoadUser(int(wParam)); break;
    case kPaneViewMode:
        if (wParam > 3)
            m_viewMode = int32_t(wParam);
        break;
    // The message carries the currency plus one: 2 selects currency 1. Zero, values above 3 and
    // the current currency change nothing.
    case kPaneCurrencyPlusOne:
        if (wParam >= 1 && wParam <= 3 && int(wParam) - 1 != m_currency) {
            m_currency = int32_t(wParam) - 1;
            if (m_side)
                m_side->m_currency = m_currency;
        }
        break;
    default: break;
    }
    // Every message reaches the side pane after the chart.
    if (m_side)
        m_side->ProcessMsg(host, message, wParam, lParam);
    return result;
}

// Both arguments pack two 16-bit halves, x or width in the low one. At position 0,0 and size 1000
// by 600 the chart gets x 0 to 780, the side pane 780 to 1000, and the currency button sits at
// 735,584.
int CChartPane::OnSize(uint32_t position, uint32_t size)
{
    const int left = LOWORD(position);
    const int top = HIWORD(position);
    const int width = LOWORD(size);
    const int height = HIWORD(size);
    // 1. The controller's strip below the panes.
    if (CLiCaiManager* c = Module().controller)
        if (CTabStripWnd* strip = c->TabStrip())
            strip->SetPosition(nullptr, left, top + height, width, c->tabHeight, 0);
    // 2.
    m_rect = RECT{left, top, left + std::max(width - kSidePaneWidth, 0), top + height};
    m_chartRect = RECT{0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top};
    // 3.
    if (m_side)
        m_side->m_rect = RECT{m_rect.right, 0, m_rect.right + kSidePaneWidth, m_rect.bottom};
    // 4.
    if ((m_kind == 16 || m_kind == 32) && m_currencyButton) {
        // The single tab is rebuilt so that its caption follows the present currency.
        m_currencyButton->tabs.clear();
        m_currencyButton->AddTab(0, kChartCurrencyNames[std::clamp(m_currency, 0, 2)], 0, int(kCurrencyMenu), 0, 1);
        m_currencyButton->SetPosition(nullptr, m_rect.right - kChartScaleWidth, m_rect.bottom - kChartDateHeight, 46,
                                      kChartDateHeight, 0);
        if (m_currencyButton->parentWidget())
            m_currencyButton->show();
    }
    return 0;
}

// Returns 0 and leaves the layout untouched when the file can't be read; otherwise 1, even if some
// groups were refused.
int CChartPane::LoadLayout(const std::string& path)
{
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, 1 << 20))
        return 0;
    // Kept so that each refused group can be put back whole, including one that a short file
    // filled only in part.
    double before[kLayoutDoubles];
    std::memcpy(before, m_layout, sizeof before);
    // A short file fills only its length; a longer one its first block.
    std::memcpy(m_layout, bytes.data(), std::min<size_t>(bytes.size(), kLayoutBytes));
    // Bottoms that are no number, do not rise or leave (0, 1] would give
    // areas of no or negative height: such a group keeps what it had.
    for (int n = 1; n <= kChartAreaCount; ++n) {
        const int at = n * (n - 1) / 2;
        bool sound = true;
        double previous = 0;
        for (int k = 0; k < n && sound; ++k) {
            const double v = m_layout[at + k];
            // Starting from 0, each bottom must exceed the one above it. The pair 0.75, 0.75 fails
            // at the second value, and both old values return.
            sound = std::isfinite(v) && v > previous && v <= 1.0;
            previous = v;
        }
        if (!sound)
            std::memcpy(m_layout + at, before + at, sizeof(double) * size_t(n));
    }
    return 1;
}

void CChartPane::SaveLayout(const std::string& path)
{
    // Broker\ exists only where a broker download made it (not in account
    // mode): the layout needs it too.
    CreatePathFolders(path.c_str());
    // The raw doubles are written as one block, the same form LoadLayout copies back.
    plat::WriteFileAtomic(path, m_layout, kLayoutBytes);
}

double CChartPane::AreaBottomRatio(int area)
{
    const int n = std::clamp<int>(m_areaCount, 1, kChartAreaCount);
    // With 3 areas, area 1 reads entry 1 + 3 = 4, which is 4/5 by default. Only the block's ends
    // are checked, so an area outside the current count can read a neighbouring group.
    const int i = area + n * (n - 1) / 2;
    return i >= 0 && i < kLayoutDoubles ? m_layout[i] : 1.0;
}

void CChartPane::UpdateSidePane(int x)
{
    if (!m_side)
        return;
    const int i = XToIndex(x - m_rect.left);
    // Without journal rows the side pane is set to bar 0.
    const int bar = m_journalCount > 0 ? m_firstVisible + i : 0;
    // The same day on the surface already: nothing to paint.
    if (bar == m_side->m_currentBar && m_sidePainted)
        return;
    m_side->SetCurrentBar(bar);
    m_side->ProcessMsg(m_host, WM_PAINT, 0, 0);
    m_sidePainted = 1;
}

// The clip is set even when the grab is skipped, because the host is hidden or another widget
// holds the mouse; ClampToClip then still confines the points.
void CChartPane::ConfineMouse(const RECT& plot)
{
    m_clip = plot;
    m_clipped = 1;
    if (QWidget* w = HostWidget(m_host))
        if (w->isVisible() && !QWidget::mouseGrabber())
            w->grabMouse();
}

void CChartPane::FreeMouse()
{
    if (!m_clipped)
        return;
    m_clipped = 0;
    // Releases only a grab held by this host, never one taken by another widget.
    if (QWidget* w = HostWidget(m_host))
        if (QWidget::mouseGrabber() == w)
            w->releaseMouse();
}

void CChartPane::ClampToClip(int* x, int* y) const
{
    // Right and bottom are exclusive: a clip from 10 to 110 allows 10 to 109. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp requires, so an empty
    // clip gives its left or top edge.
    if (!m_clipped)
        return;
    *x = std::clamp<int>(*x, m_clip.left, std::max<int>(m_clip.left, m_clip.right - 1));
    *y = std::clamp<int>(*y, m_clip.top, std::max<int>(m_clip.top, m_clip.bottom - 1));
}

void CChartPane::TrackMenu(unsigned menuId, int x, int y, bool rightButton)
{
    auto menu = std::make_unique<CNewMenu>();
    if (!LoadPluginMenu(*menu, menuId))
        return;
    CNewMenu* popup = menu->GetSubMenu(0);
    if (!popup)
        return;
    // The point comes in host client coordinates, while the popup is placed in screen coordinates.
    const CPoint screen = HostClientToScreen(m_host, CPoint(x, y));
    popup->TrackPopupMenu(rightButton ? CNewMenu::TPM_RIGHTBUTTON : 0, screen.x, screen.y, m_host);
}

void CChartPane::ShowCurrencyMenu(int x, int y) { TrackMenu(kCurrencyMenu, x, y, false); }

void CChartPane::PrepareGeometryForPaint()
{
    ShowJournalRange(m_lastVisible);
    // Without bars the flags stay raised, so the work is done at the first paint that has some.
    if (m_totalBars <= 0)
        return;
    if (m_relayout) {
        LayoutAreas();
        m_recompute = 1;
        m_relayout = 0;
    }
    if (m_recompute) {
        // Cleared before the work, so a step that raises it again gets another pass at the next
        // paint. The ranges come before the scales; ComputeRanges is empty here and left to the
        // derived charts.
        m_recompute = 0;
        ComputeXPositions();
        ComputeCapitalCurve();
        ComputeRanges();
        for (int a = 0; a < m_areaCount; ++a)
            ComputeScale(a);
    }
}

void CChartPane::PaintChart(const char* title, int extraWidth, const std::function<void(CDC&)>& body)
{
    CHostDC host(m_host);
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    // Runs before the drawing checks, so the geometry is brought up to date even when the host
    // can't be drawn on.
    PrepareGeometryForPaint();
    if (!host.canDraw() || w <= 0 || h <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(&host);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&host, w + extraWidth, h))
        return;
    mem.SelectObject(&bitmap);
    RECT fill = m_chartRect;
    fill.right += extraWidth;
    mem.FillRect(&fill, PaneGdi().Brush(6));
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = PaneGdi().SelectFont(mem, 1);
    CPen* oldPen = PaneGdi().SelectPen(mem, 0);
    DrawFrame(mem, title);
    // Until data and x positions exist, only the background and frame appear, and body may rely on
    // both.
    if (m_prepared && HasXPositions())
        body(mem);
    PaneGdi().RestoreFont(mem, oldFont);
    PaneGdi().RestorePen(mem, oldPen);
    if (extraWidth > 0) {
        host.BitBlt(m_rect.left, m_rect.top, w + extraWidth, h, &mem, 0, 0, SRCCOPY);
    } else {
        // Two copies leave out the bottom right corner, where the currency button sits. For a 780
        // by 600 chart they are 735 by 600 and 45 by 584.
        host.BitBlt(m_rect.left, m_rect.top, w - kChartScaleWidth, h, &mem, 0, 0, SRCCOPY);
        host.BitBlt(m_rect.left + w - kChartScaleWidth, m_rect.top, kChartScaleWidth, h - kChartDateHeight, &mem,
                    w - kChartScaleWidth, 0, SRCCOPY);
    }
    // These draw straight on the host and must follow the copy, which would wipe them. The
    // crosshair comes last because it is XORed onto the finished surface, and the strips would
    // otherwise paint over it.
    if (m_prepared) {
        DrawCursorValues(host, m_lastMouse.x, m_lastMouse.y);
        DrawDateAxis(host, m_lastMouse.x, m_lastMouse.y);
        DrawScaleColumn(host, m_lastMouse.x, m_lastMouse.y, 1);
        DrawCrosshair(host);
    }
}

} // namespace moxavel
