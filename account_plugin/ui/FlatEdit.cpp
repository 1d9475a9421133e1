/*
 * Draws a flat frame around a QLineEdit and lights it on hover or focus. Events of the inner edit
 * come through eventFilter and moves over the margin through mouseMoveEvent; both are turned into
 * window messages for OnMessage, which keeps hot and hasFocus. DrawFrame only stores the lit state
 * and asks for a repaint, and PaintFace does the drawing. The tooltip layer at the end narrows
 * arguments and results for its base class.
 */
#include "account_plugin/ui/FlatEdit.h"

#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"

#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace moxavel {

namespace {

COLORREF& LitColour()
{
    // One colour shared by all the fields; it stays 0, black, until it is set, and setting it
    // repaints no existing field.
    static COLORREF colour = 0;
    return colour;
}

constexpr UINT_PTR kHotTimer = 1;

} // namespace

COLORREF FlatEditLitColour() { return LitColour(); }
void SetFlatEditLitColour(COLORREF colour) { LitColour() = colour; }

CFlatEdit::CFlatEdit(QWidget* parent, int id, DWORD exStyle, DWORD style)
    : controls::CControlWnd(parent, id), m_exStyle(exStyle), m_style(style)
{
    ReadColours();
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setMouseTracking(true);
    m_edit->installEventFilter(this);
    m_edit->setReadOnly((m_style & ES_READONLY) != 0);
    setMouseTracking(true);
    // Focus given to this widget goes to the inner edit, whose focus events the filter then
    // reports.
    setFocusProxy(m_edit);
    cursorInside = [this] { return rect().contains(mapFromGlobal(QCursor::pos())); };
    Place();
}

CFlatEdit::~CFlatEdit()
{
    if (m_timerRunning)
        KillTimer(kHotTimer);
}

void CFlatEdit::ReadColours()
{
    highlightColour = GetSysColor(COLOR_BTNHIGHLIGHT);
    lightColour = GetSysColor(COLOR_3DLIGHT);
    darkShadowColour = GetSysColor(COLOR_3DDKSHADOW);
    shadowColour = GetSysColor(COLOR_BTNSHADOW);
    faceColour = GetSysColor(COLOR_BTNFACE);
}

int CFlatEdit::Margin() const
{
    int n = 0;
    if (m_exStyle & WS_EX_DLGMODALFRAME)
        n += 3;
    if (m_exStyle & WS_EX_CLIENTEDGE)
        n += 2;
    // A static edge adds nothing beside a modal frame: modal, client and static together give 3 +
    // 2 = 5. PaintFace must draw the same number of rings.
    if ((m_exStyle & WS_EX_STATICEDGE) && !(m_exStyle & WS_EX_DLGMODALFRAME))
        n += 1;
    return n;
}

void CFlatEdit::SetStyles(DWORD exStyle, DWORD style)
{
    m_exStyle = exStyle;
    m_style = style;
    m_edit->setReadOnly((m_style & ES_READONLY) != 0);
    Place();
    update();
}

void CFlatEdit::Place()
{
    const int n = Margin();
    // The clamp keeps the size from going negative: a width of 3 with a margin of 2 gives 0, not
    // -1.
    m_edit->setGeometry(n, n, std::max(width() - 2 * n, 0), std::max(height() - 2 * n, 0));
}

void CFlatEdit::SetWindowText(const char* big5)
{
    controls::CControlWnd::SetWindowText(big5);
    m_edit->setText(plat::DecodeText(CP_BIG5, big5 ? big5 : ""));
}

std::string CFlatEdit::GetText() const { return plat::EncodeText(CP_BIG5, m_edit->text()); }

void CFlatEdit::DrawFrame(BYTE lit)
{
    m_lit = lit != 0;
    update();
}

void CFlatEdit::PaintFace(CDC& dc, const CRect& client)
{
    bool lit = m_lit;
    // A disabled field without a static edge is drawn in the lit colour whatever m_lit says, which
    // is why changeEvent repaints when the enabled state changes.
    if (!isEnabled() && !(m_exStyle & WS_EX_STATICEDGE))
        lit = true;
    const bool modal = (m_exStyle & WS_EX_DLGMODALFRAME) != 0;
    dc.FillSolidRect(client, faceColour);
    CRect r = client; // the window rectangle: the margin is the frame
    // Walks inward over the margin, after which the edges are drawn from the inside out. With only
    // a client edge on a 100 by 20 field, r shrinks to 2..98 across, the two rings are drawn at
    // 1..99 and 0..100, and r ends one pixel outside the window; the deflate below brings the lit
    // ring back to 0..100.
    for (int i = Margin(); i > 0; --i) {
        dc.Draw3dRect(r, faceColour, faceColour);
        r.DeflateRect(1, 1);
    }
    r.InflateRect(1, 1);
    if (m_exStyle & WS_EX_CLIENTEDGE) {
        dc.Draw3dRect(r, darkShadowColour, lightColour);
        r.InflateRect(1, 1);
        dc.Draw3dRect(r, shadowColour, highlightColour);
        r.InflateRect(1, 1);
    }
    if ((m_exStyle & WS_EX_STATICEDGE) && !modal) {
        dc.Draw3dRect(r, shadowColour, highlightColour);
        r.InflateRect(1, 1);
    }
    if (modal) {
        dc.Draw3dRect(r, faceColour, faceColour);
        r.InflateRect(1, 1);
        dc.Draw3dRect(r, highlightColour, shadowColour);
        r.InflateRect(1, 1);
        dc.Draw3dRect(r, lightColour, darkShadowColour);
    }
    if (lit) {
        r.DeflateRect(1, 1);
        dc.Draw3dRect(r, FlatEditLitColour(), FlatEditLitColour());
    } else if (m_style & ES_READONLY) {
        r.DeflateRect(1, 1);
        dc.Draw3dRect(r, faceColour, faceColour);
    }
}

void CFlatEdit::StartTimer()
{
    SetTimer(kHotTimer, 10);
    m_timerRunning = true;
}

LRESULT CFlatEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: DrawFrame(hasFocus); return 0;
    case WM_SETFOCUS: hasFocus = 1; DrawFrame(1); return 0;
    case WM_KILLFOCUS: hasFocus = 0; DrawFrame(0); return 0;
    case WM_MOUSEMOVE:
        // hot makes the timer start once per visit, not on each move.
        if (!hasFocus && !hot) {
            DrawFrame(1);
            StartTimer();
            hot = 1;
        }
        return 0;
    case WM_NCMOUSEMOVE:
        if (!hot) {
            DrawFrame(1);
            StartTimer();
            hot = 1;
        }
        return 0;
    case WM_TIMER:
        // The timer polls the cursor every 10 ms, since no message here reports that the mouse has
        // left. An empty cursorInside counts as outside, and a focused field stays lit after the
        // timer stops.
        if (wParam != kHotTimer || (cursorInside && cursorInside()))
            return 0;
        KillTimer(kHotTimer);
        m_timerRunning = false;
        hot = 0;
        if (!hasFocus)
            DrawFrame(0);
        return 0;
    case WM_SYSCOLORCHANGE: ReadColours(); update(); return 0;
    default: return controls::CControlWnd::OnMessage(message, wParam, lParam);
    }
}

bool CFlatEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            // The edit's coordinates are shifted to this widget's: with a margin of 2, its (0, 0)
            // becomes (2, 2).
            const QPoint p = m_edit->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
            OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
            break;
        }
        case QEvent::FocusIn: OnMessage(WM_SETFOCUS, 0, 0); break;
        case QEvent::FocusOut: OnMessage(WM_KILLFOCUS, 0, 0); break;
        default: break;
        }
    }
    return controls::CControlWnd::eventFilter(watched, event);
}

void CFlatEdit::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = mapToGlobal(e->position().toPoint());
    OnMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
}

void CFlatEdit::resizeEvent(QResizeEvent*) { Place(); }

void CFlatEdit::changeEvent(QEvent* e)
{
    controls::CControlWnd::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
        update();
}

int CTipCtrl::SetDelayTime(int which, int ms)
{
    if (which < TTDT_RESHOW || which > TTDT_INITIAL)
        return -1;
    // Only the low 16 bits of the time are kept, so 70000 ms becomes 4464.
    return CTitleToolTip::SetDelayTime(which, ms & 0xFFFF);
}

int CTipCtrl::Activate(int flag)
{
    active = flag;
    CTitleToolTip::Activate(flag);
    return 0;
}

int CTipCtrl::OnCreate(QWidget* owner) { return CTitleToolTip::Create(owner) ? 0 : -1; }

} // namespace moxavel
