/*
 * Implements a bar that docks to one of four sides of a frame or floats as a tool window. The dock
 * side decides which stored size counts, where the edge strip lies and how the buttons are set
 * out; Dock, RecalcLayout and the resize event all lead to OnWindowPosChanged, which derives these
 * again. Dragging the edge only moves a tracker rectangle, and the new size is applied on release.
 * Buttons, double clicks and posted requests arrive as WM_COMMAND and end in OnCommand. Button
 * flags and icons must be set before Create, which reads them while making the buttons.
 */
#include "shared/controls/bars/MyControlBar.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/PaintHelper.h"
#include "platform/gdi/SysColor.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Cached by ScreenSize on first use; SetScreenSize replaces it, and an empty size makes the next
// call ask the screen again.
QSize g_screen;

// The centre rounded down, also left of or above the bar (the drag may run
// outside it), so the rectangle follows the mouse to the pixel.
int FloorHalf(int sum) { return sum >= 0 ? sum / 2 : -((1 - sum) / 2); }
// Flooring makes a shift of k pixels move the centre by exactly k, also across zero. A sum of -3
// gives -((1 + 3) / 2) = -2, where plain division would give -1.
CPoint Centre(const CRect& r) { return CPoint(FloorHalf(r.left + r.right), FloorHalf(r.top + r.bottom)); }

// Runs parallel to kIcons and kButtonIds: one index means the same button in all three. Icon 2 is
// absent from kIcons because the float button swaps between icons 1 and 2 by dock side.
const char* const kTips[8] = {"隐藏", "浮动", "1/3整屏", "2/3整屏", "整屏", "后退", "前进", "回到主页"};
const int kIcons[8] = {0, 1, 3, 4, 5, 6, 7, 8};

// The inverted drag rectangle, drawn over the frame.
class CTracker : public QWidget {
public:
    // Transparent to the mouse, so the rectangle under the pointer does not take the drag's events
    // from the bar.
    explicit CTracker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

} // namespace

const UINT CMyControlBar::kButtonIds[8] = {ID_BAR_HIDE,         ID_BAR_FLOAT, ID_BAR_ONE_THIRD,
                                           ID_BAR_TWO_THIRDS,   ID_BAR_WHOLE_SCREEN,
                                           ID_BAR_BACK,         ID_BAR_FORWARD, ID_BAR_HOME};

CMyControlBar::CMyControlBar() : CControlWnd(nullptr, 0) {}

CMyControlBar::~CMyControlBar()
{
    // The tracker is a child of the frame, not of the bar, so it would outlive the bar if it were
    // not deleted here.
    delete m_tracker.data();
}

void CMyControlBar::SetScreenSize(int width, int height) { g_screen = QSize(width, height); }

QSize CMyControlBar::ScreenSize()
{
    if (g_screen.isEmpty()) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            g_screen = s->geometry().size();
        // With no usable screen a fixed size keeps the centring in Dock and the size choice in
        // OnCommand working.
        if (g_screen.isEmpty())
            g_screen = QSize(1024, 768);
    }
    return g_screen;
}

// Works once per object: without a frame, or with one already set, it returns FALSE and changes
// nothing. The sizes given are raised to the minimums.
BOOL CMyControlBar::Create(QWidget* frame, UINT id, const char* title, int cx, int cy, DWORD style)
{
    if (!frame || m_frame)
        return FALSE;
    (void)style;
    m_frame = frame;
    setParent(frame);
    SetDlgCtrlID(static_cast<int>(id));
    SetWindowText(title ? title : "");
    m_dockedWidth = std::max(cx, m_minWidth);
    m_dockedHeight = std::max(cy, m_minHeight);
    const int count = m_extraButtons ? 8 : 2;
    for (int i = 0; i < count; ++i) {
        auto* b = new CMyButton(this, static_cast<int>(kButtonIds[i]));
        b->SetOwner(GetSafeHwnd());
        // Shown in the user's traditional script, like every other text.
        b->setToolTip(plat::DecodeText(950, ConvertText(kTips[i])));
        // The float button (index 1) gets its icon in OnWindowPosChanged, because it depends on
        // the dock side. The size test lets a short icon list leave later buttons without one.
        if (i != 1 && m_icons && kIcons[i] < static_cast<int>(m_icons->size()))
            b->SetIcon((*m_icons)[static_cast<size_t>(kIcons[i])], 13, 13);
        if (i < 2 && !m_hoverFrames)
            b->SetHoverFrame(false);
        m_buttons[i] = b;
    }
    Dock(AFX_IDW_DOCKBAR_TOP);
    show();
    return TRUE;
}

void CMyControlBar::SetButtonFlags(BOOL hoverFrames, BOOL extraButtons)
{
    m_hoverFrames = hoverFrames != FALSE;
    m_extraButtons = extraButtons != FALSE;
}

// Only the pointer is kept and it is read again at later layouts, so the list must outlive its use
// by the bar. The previous pointer goes back to the caller.
const std::vector<QPixmap>* CMyControlBar::SetImageList(const std::vector<QPixmap>* icons)
{
    const std::vector<QPixmap>* old = m_icons;
    m_icons = icons;
    return old;
}

BOOL CMyControlBar::IsHorz() const
{
    return m_dockSide == AFX_IDW_DOCKBAR_TOP || m_dockSide == AFX_IDW_DOCKBAR_BOTTOM;
}

BOOL CMyControlBar::IsFloating() const
{
    // A side that is none of the four counts as floating; Dock stores 0 for it.
    return !IsHorz() && m_dockSide != AFX_IDW_DOCKBAR_LEFT && m_dockSide != AFX_IDW_DOCKBAR_RIGHT;
}

CMyButton* CMyControlBar::Button(UINT id) const
{
    for (CMyButton* b : m_buttons)
        if (b && static_cast<UINT>(b->GetDlgCtrlID()) == id)
            return b;
    return nullptr;
}

void CMyControlBar::Dock(UINT side)
{
    if (!m_frame)
        return;
    // A drag belongs to the old side, so it is dropped without changing the size.
    if (m_tracking)
        EndTracking(false);
    const bool dock = side == AFX_IDW_DOCKBAR_TOP || side == AFX_IDW_DOCKBAR_LEFT || side == AFX_IDW_DOCKBAR_RIGHT ||
                      side == AFX_IDW_DOCKBAR_BOTTOM;
    // Taken before setParent, which hides a widget in Qt. The isHidden test also counts a bar that
    // is meant to be shown while its frame is not yet visible.
    const bool wasVisible = isVisible() || !isHidden();
    if (dock) {
        // Remembered for ID_BAR_FLOAT, which returns a floating bar to this side.
        m_lastDockSide = side;
        m_dockSide = side;
        if (parentWidget() != m_frame.data()) {
            setParent(m_frame);
            setWindowFlags(Qt::Widget);
        }
        RecalcLayout();
    } else {
        m_dockSide = 0;
        if (parentWidget()) {
            setParent(nullptr);
            setWindowFlags(Qt::Tool);
        }
        const QSize screen = ScreenSize();
        setGeometry((screen.width() - m_floatWidth) / 2, (screen.height() - m_floatHeight) / 2, m_floatWidth,
                    m_floatHeight);
    }
    if (wasVisible)
        show();
    // Called directly because a widget whose size did not change gets no resize event, yet the new
    // side needs a new edge and button layout.
    OnWindowPosChanged();
}

void CMyControlBar::FloatCentered() { Dock(0); }

void CMyControlBar::RecalcLayout()
{
    if (!m_frame || IsFloating())
        return;
    const int fw = m_frame->width(), fh = m_frame->height();
    QRect g;
    switch (m_dockSide) {
    case AFX_IDW_DOCKBAR_TOP: g = QRect(0, 0, fw, m_dockedHeight); break;
    case AFX_IDW_DOCKBAR_BOTTOM: g = QRect(0, fh - m_dockedHeight, fw, m_dockedHeight); break;
    case AFX_IDW_DOCKBAR_LEFT: g = QRect(0, 0, m_dockedWidth, fh); break;
    default: g = QRect(fw - m_dockedWidth, 0, m_dockedWidth, fh); break;
    }
    // A new size reaches OnWindowPosChanged through resizeEvent; with unchanged geometry that
    // event does not come, so the update is made by hand.
    if (g != geometry())
        setGeometry(g);
    else
        OnWindowPosChanged();
}

CSize CMyControlBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) const
{
    // A stretched bar asks for a practically unlimited length of 32767; otherwise it takes the
    // frame's length plus 4.
    int length = 0x7FFF;
    if (!stretch && m_frame)
        length = (horizontal ? m_frame->width() : m_frame->height()) + 4;
    return horizontal ? CSize(length, m_dockedHeight) : CSize(m_dockedWidth, length);
}

// The first matching mode flag wins. LM_COMMIT stores the length as the floating width and
// LM_LENGTHY as the floating height, each held to its minimum; the last return only reports a size
// and stores nothing.
CSize CMyControlBar::CalcDynamicLayout(int length, DWORD mode)
{
    if (mode & (LM_HORZDOCK | LM_VERTDOCK))
        return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
    if (mode & LM_MRUWIDTH)
        return CSize(m_floatWidth, m_floatHeight);
    if (mode & LM_COMMIT) {
        m_floatWidth = std::max(length, m_minWidth);
        return CSize(m_floatWidth, m_floatHeight);
    }
    if (mode & LM_LENGTHY) {
        m_floatHeight = std::max(length, m_minHeight);
        return CSize(m_floatWidth, m_floatHeight);
    }
    return CSize(std::max(length, m_minWidth), m_floatHeight);
}

// Finds the strip that can be dragged, on the side facing the frame's interior. Docked at the top
// with a height of 100 and an edge width of 5, it spans 94 to 99; a bar too small for it gets an
// empty strip, which no press can hit.
void CMyControlBar::ComputeEdge()
{
    m_edge = CRect(0, 0, width(), height());
    m_edge.DeflateRect(1, 1);
    switch (m_dockSide) {
    case AFX_IDW_DOCKBAR_TOP: m_edge.top = m_edge.bottom - m_edgeWidth; break;
    case AFX_IDW_DOCKBAR_LEFT: m_edge.left = m_edge.right - m_edgeWidth; break;
    case AFX_IDW_DOCKBAR_RIGHT: m_edge.right = m_edge.left + m_edgeWidth; break;
    case AFX_IDW_DOCKBAR_BOTTOM: m_edge.bottom = m_edge.top + m_edgeWidth; break;
    default: m_edge.SetRectEmpty(); break;
    }
    if (m_edge.right < m_edge.left || m_edge.bottom < m_edge.top)
        m_edge.SetRectEmpty();
}

CRect CMyControlBar::ClientArea() const
{
    CRect r(0, 0, width(), height());
    // The edge plus its one-pixel border. In the same example of 100 and 5 the client area runs
    // from 1 to 94 and ends where the strip begins.
    const int e = m_edgeWidth + 1;
    switch (m_dockSide) {
    case AFX_IDW_DOCKBAR_TOP: r = CRect(1, 1, r.right - 1, r.bottom - e); break;
    case AFX_IDW_DOCKBAR_LEFT: r = CRect(1, 1, r.right - e, r.bottom - 1); break;
    case AFX_IDW_DOCKBAR_RIGHT: r = CRect(e, 1, r.right - 1, r.bottom - 1); break;
    case AFX_IDW_DOCKBAR_BOTTOM: r = CRect(1, e, r.right - 1, r.bottom - 1); break;
    default: break;
    }
    // A bar too small for its borders has an empty client area.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

void CMyControlBar::resizeEvent(QResizeEvent* e)
{
    CControlWnd::resizeEvent(e);
    OnWindowPosChanged();
}

void CMyControlBar::OnWindowPosChanged()
{
    // Moving, showing or re-iconing the buttons below may lead back here; the guard stops a nested
    // pass.
    if (m_reentry)
        return;
    m_reentry = true;
    ComputeEdge();
    const CRect client = ClientArea();
    auto place = [&](CMyButton* b, CRect cell, bool visible) {
        if (!b)
            return;
        b->setGeometry(client.left + cell.left, client.top + cell.top, cell.Width(), cell.Height());
        b->setVisible(visible);
    };
    if (IsFloating()) {
        for (CMyButton* b : m_buttons)
            if (b)
                b->hide();
    } else if (IsHorz()) {
        // Docked at the top or bottom, the buttons form a column of 12-pixel cells at a pitch of
        // 14, so their tops lie at 0, 14, 28 and so on within the client area.
        CRect cell = m_captionRight ? CRect(client.Width() - 12, 0, client.Width(), 12) : CRect(0, 0, 12, 12);
        place(m_buttons[0], cell, true);
        cell.OffsetRect(0, 14);
        if (m_buttons[1] && m_icons && m_icons->size() > 2)
            m_buttons[1]->SetIcon((*m_icons)[2], 13, 13);
        place(m_buttons[1], cell, true);
        for (int i = 2; i < 8; ++i) {
            cell.OffsetRect(0, 14);
            place(m_buttons[i], cell, true);
        }
    } else {
        CRect cell(client.Width() - 26, 1, client.Width() - 14, 13);
        if (m_buttons[1] && m_icons && m_icons->size() > 1)
            m_buttons[1]->SetIcon((*m_icons)[1], 13, 13);
        // At the left or right the float button is placed but kept hidden; a double click on the
        // bar still floats it.
        place(m_buttons[1], cell, false);
        cell.OffsetRect(14, 0);
        place(m_buttons[0], cell, true);
        for (int i = 2; i < 8; ++i) {
            cell.OffsetRect(14, 0);
            place(m_buttons[i], cell, true);
        }
    }
    for (CMyButton* b : m_buttons)
        if (b)
            b->setEnabled(IsCommandEnabled(static_cast<UINT>(b->GetDlgCtrlID())));
    m_reentry = false;
    update();
}

// Gates both the buttons' enabled state and incoming WM_COMMAND. Being a range test, it relies on
// ID_BAR_HIDE being the lowest and ID_BAR_WHOLE_SCREEN the highest id that OnCommand handles.
bool CMyControlBar::IsCommandEnabled(UINT id) const { return id >= ID_BAR_HIDE && id <= ID_BAR_WHOLE_SCREEN; }

void CMyControlBar::PaintFace(CDC& dc, const CRect& whole)
{
    dc.FillSolidRect(&whole, GetSysColor(COLOR_BTNFACE));
    if (IsFloating())
        return;
    // Uses the strip stored by ComputeEdge, so a change of side or size must go through
    // OnWindowPosChanged before painting.
    if (!m_edge.IsRectEmpty())
        DrawBevel(dc, m_edge, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    const CRect c = ClientArea();
    if (IsHorz()) {
        CRect strip = m_captionRight ? CRect(c.right - kCaption, c.top, c.right, c.bottom)
                                     : CRect(c.left, c.top, c.left + kCaption, c.bottom);
        dc.FillSolidRect(&strip, GetSysColor(COLOR_BTNFACE));
    } else {
        CRect strip(c.left, c.top, c.right, c.top + kCaption);
        if (!strip.IsRectEmpty())
            CPaintHelper::GradientFill(&dc, strip, RGB(0xDC, 0xDC, 0xDC), RGB(0xA8, 0xA8, 0xA8), FALSE);
        // Painted after the gradient, as it covers its first two columns.
        CRect left(c.left, c.top, c.left + 2, c.bottom);
        dc.FillSolidRect(&left, GetSysColor(COLOR_BTNFACE));
    }
}

bool CMyControlBar::TrackerShown() const { return m_tracker && m_tracker->isVisible(); }

void CMyControlBar::ShowTracker()
{
    if (!m_frame)
        return;
    if (!m_tracker)
        m_tracker = new CTracker(m_frame);
    CRect r = m_track;
    r.DeflateRect(1, 1);
    // m_track is in the bar's coordinates while the tracker lives in the frame, hence the mapping.
    // It needs the bar to be inside the frame, which holds because only a docked bar is tracked.
    const QPoint at = mapTo(m_frame, QPoint(r.left, r.top));
    m_tracker->setGeometry(at.x(), at.y(), std::max(r.Width(), 1), std::max(r.Height(), 1));
    m_tracker->raise();
    m_tracker->show();
}

void CMyControlBar::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton && !m_tracking && !IsFloating() && m_edge.PtInRect(CPoint(p.x(), p.y()))) {
        m_tracking = true;
        // The start centre is the reference for EndTracking, which sizes the bar by how far the
        // centre has travelled.
        m_origin = Centre(m_edge);
        m_track = m_edge;
        if (!IsHorz())
            m_track.bottom -= 4;
        // With the capture held, moves and the release still arrive once the pointer has left the
        // bar.
        SetCapture(GetSafeHwnd());
        ShowTracker();
        return;
    }
    CControlWnd::mousePressEvent(e);
}

void CMyControlBar::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_tracking || IsFloating())
        return CControlWnd::mouseMoveEvent(e);
    const QPoint p = e->position().toPoint();
    const CPoint c = Centre(m_track);
    // The rectangle follows the mouse only across the bar: up and down for a horizontal one,
    // sideways for a vertical one. Movement along the edge is ignored.
    if (IsHorz() && c.y != p.y())
        m_track.OffsetRect(0, p.y() - c.y);
    else if (!IsHorz() && c.x != p.x())
        m_track.OffsetRect(p.x() - c.x, 0);
    ShowTracker();
}

void CMyControlBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_tracking && e->button() == Qt::LeftButton)
        return EndTracking(true);
    CControlWnd::mouseReleaseEvent(e);
}

void CMyControlBar::EndTracking(bool apply)
{
    if (!m_tracking)
        return;
    // Cleared before the capture is released, so a WM_CAPTURECHANGED caused by that finds no drag
    // to cancel and the size can still be applied.
    m_tracking = false;
    if (m_tracker)
        m_tracker->hide();
    if (GetCapture() == GetSafeHwnd())
        ReleaseCapture();
    if (!apply || IsFloating() || !m_frame)
        return;
    const CPoint c = Centre(m_track);
    const bool horz = IsHorz();
    const int s = horz ? m_dockedHeight : m_dockedWidth;
    int size = s;
    // Moving away from the docked side enlarges the bar, so the sign flips for right and bottom.
    // At the top, a height of 100 with the centre moved from 96 to 146 gives 150; at the right, a
    // width of 200 with the centre moved from 3 to -47 gives 250.
    switch (m_dockSide) {
    case AFX_IDW_DOCKBAR_TOP: size = s + (c.y - m_origin.y); break;
    case AFX_IDW_DOCKBAR_LEFT: size = s + (c.x - m_origin.x); break;
    case AFX_IDW_DOCKBAR_RIGHT: size = s + (m_origin.x - c.x); break;
    default: size = s + (m_origin.y - c.y); break;
    }
    size = std::min(size, s + (horz ? m_frame->height() : m_frame->width()));
    size = std::max(size, horz ? m_minHeight : m_minWidth);
    (horz ? m_dockedHeight : m_dockedWidth) = size;
    RecalcLayout();
}

void CMyControlBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        PostMessage(GetSafeHwnd(), WM_COMMAND, ID_BAR_FLOAT, 0);
}

// Leaving whole-screen size goes to one third, not back to the size before.
void CMyControlBar::SetWholeScreen(BOOL whole) { OnCommand(whole ? ID_BAR_WHOLE_SCREEN : ID_BAR_ONE_THIRD); }

// The whole-screen size is worked out from the frame's size at the time of the command, so it has
// to be computed again when the frame changes.
void CMyControlBar::RefreshWholeScreen()
{
    if (m_wholeScreen)
        OnCommand(ID_BAR_WHOLE_SCREEN);
}

void CMyControlBar::PostOneThirdSize() { PostMessage(GetSafeHwnd(), WM_COMMAND, ID_BAR_ONE_THIRD, 0); }

// The size commands only store a docked size and leave the move to RecalcLayout, which does
// nothing while the bar floats. Without a frame the measures are 0 and the minimums below take
// over.
void CMyControlBar::OnCommand(UINT id)
{
    const int fw = m_frame ? m_frame->width() : 0;
    const int fh = m_frame ? m_frame->height() : 0;
    const bool horz = IsHorz();
    switch (id) {
    case ID_BAR_HIDE:
        if (m_tracking)
            EndTracking(false);
        hide();
        // Runs after the bar is hidden, and only if a handler has been set.
        if (m_focusHandler)
            m_focusHandler();
        return;
    case ID_BAR_FLOAT:
        // Floating is refused at whole-screen size; another size has to be chosen first.
        if (m_wholeScreen)
            return;
        if (IsFloating())
            Dock(m_lastDockSide);
        else
            FloatCentered();
        return;
    case ID_BAR_ONE_THIRD:
        m_wholeScreen = false;
        // Horizontal bars get a fixed height, vertical ones a share of the frame: a frame width of
        // 900 gives (900 + 30) / 3 = 310 here, and (1800 - 104) / 3 = 565 for two thirds.
        if (horz)
            m_dockedHeight = 250;
        else
            m_dockedWidth = (fw + 30) / 3;
        break;
    case ID_BAR_TWO_THIRDS:
        m_wholeScreen = false;
        if (horz)
            m_dockedHeight = ScreenSize().width() >= 1024 ? 420 : 305;
        else
            m_dockedWidth = (2 * fw - 104) / 3;
        break;
    case ID_BAR_WHOLE_SCREEN:
        m_wholeScreen = true;
        if (horz)
            m_dockedHeight = fh - 15;
        else
            m_dockedWidth = fw - 15;
        break;
    default: return;
    }
    // A frame smaller than the bar's limits still leaves a usable bar.
    m_dockedHeight = std::max(m_dockedHeight, m_minHeight);
    // Both sizes are limited, not just the one set above, so the bar is also usable when it is
    // next docked the other way.
    m_dockedWidth = std::max(m_dockedWidth, m_minWidth);
    RecalcLayout();
}

LRESULT CMyControlBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (IsCommandEnabled(LOWORD(wParam)))
            OnCommand(LOWORD(wParam));
        return 0;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. If it is another one, the release will
        // not arrive here, so the drag ends without applying a size.
        if (m_tracking && reinterpret_cast<HWND>(lParam) != GetSafeHwnd())
            EndTracking(false);
        return 0;
    case WM_LBUTTONDBLCLK: PostMessage(GetSafeHwnd(), WM_COMMAND, ID_BAR_FLOAT, 0); return 0;
    default: return CControlWnd::OnMessage(message, wParam, lParam);
    }
}
