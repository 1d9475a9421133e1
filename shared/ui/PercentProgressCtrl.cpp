/*
 * Draws a progress bar as a colour gradient. The setters go through OnMessage, which keeps the
 * range, position and step, so a direct call and a PBM_ message act alike. A changed range or
 * position asks for a repaint; paintEvent then wraps its painter in a CDC, and PaintFace chooses
 * between a plain face and the gradient. The gradient is composed in a COffscreenDC, whose
 * destructor copies the finished picture to the target.
 */
#include "shared/ui/PercentProgressCtrl.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

namespace {

COLORREF ButtonFace()
{
    // The palette belongs to the GUI application; without one a fixed light grey stands in.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return RGB(240, 240, 240);
    return plat::FromQColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Button));
}

} // namespace

COffscreenDC::COffscreenDC(CDC* target) : m_target(target)
{
    // Each early return leaves m_offscreen false: the destructor then copies nothing, and
    // DrawGradient draws on the target directly.
    if (!target || !target->canDraw())
        return;
    // The bitmap covers just the clip box, so a small repaint needs only a small bitmap.
    target->GetClipBox(&m_rect);
    if (m_rect.IsRectEmpty())
        return;
    CreateCompatibleDC(target);
    if (!m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height()))
        return;
    m_oldBitmap = SelectObject(&m_bitmap);
    // Drawing in the target's coordinates lands in the bitmap.
    SetViewportOrg(-m_rect.left, -m_rect.top);
    m_offscreen = true;
}

COffscreenDC::~COffscreenDC()
{
    if (m_offscreen) {
        // The viewport shift is still in force, so source and target take the same coordinates.
        m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                         SRCCOPY);
        // The old bitmap goes back first, because GDI does not allow deleting a bitmap while it is
        // selected into a DC.
        if (m_oldBitmap)
            SelectObject(m_oldBitmap);
    }
    m_bitmap.DeleteObject();
}

CPercentProgressCtrl::CPercentProgressCtrl(QWidget* parent, int id, COLORREF start, COLORREF end)
    : QWidget(parent), m_start(start), m_end(end), m_background(ButtonFace())
{
    setObjectName(QString::number(id));
    // The face covers every pixel: nothing is erased under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

LRESULT CPercentProgressCtrl::SetRange32(int lower, int upper)
{
    return OnMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

LRESULT CPercentProgressCtrl::SetRange(short lower, short upper)
{
    return OnMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

int CPercentProgressCtrl::SetPos(int pos) { return static_cast<int>(OnMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0)); }
int CPercentProgressCtrl::SetStep(int step) { return static_cast<int>(OnMessage(PBM_SETSTEP, static_cast<WPARAM>(step), 0)); }
int CPercentProgressCtrl::StepIt() { return static_cast<int>(OnMessage(PBM_STEPIT, 0, 0)); }

LRESULT CPercentProgressCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE32:
    case PBM_SETRANGE: {
        // Both old limits are packed into 16 bits each, so an upper limit of 70000 is reported as
        // 4464.
        const LRESULT previous = MAKELPARAM(m_lower, m_upper);
        if (message == PBM_SETRANGE32) {
            m_lower = static_cast<int>(wParam);
            m_upper = static_cast<int>(lParam);
        } else {
            // The cast through short restores the sign, so a negative limit survives the packing.
            m_lower = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
            m_upper = static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)));
        }
        // A new range restarts the bar at its lower end, whatever the position was.
        m_pos = m_lower;
        update();
        return previous;
    }
    case PBM_SETPOS: {
        const int previous = m_pos;
        // The position is stored unclamped; BarWidth deals with values outside the range when
        // painting.
        m_pos = static_cast<int>(wParam);
        if (previous != m_pos)
            update();
        return previous;
    }
    case PBM_DELTAPOS: {
        const int previous = m_pos;
        m_pos += static_cast<int>(wParam);
        update();
        return previous;
    }
    case PBM_SETSTEP: {
        const int previous = m_step;
        m_step = static_cast<int>(wParam);
        return previous;
    }
    case PBM_STEPIT: {
        const int previous = m_pos;
        // Stepping does not wrap at the upper limit: the position runs on past it, and the face
        // then counts as complete.
        m_pos += m_step;
        update();
        return previous;
    }
    case PBM_GETPOS: return m_pos;
    case WM_ERASEBKGND: return TRUE;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

// Maps the position to pixels: range 0 to 100, position 25 and width 200 give 50. An empty or
// reversed range gives 0, which also keeps the division from meeting zero.
int CPercentProgressCtrl::BarWidth(int lower, int upper, int pos, int clientWidth)
{
    if (clientWidth <= 0 || upper <= lower || pos <= lower)
        return 0;
    if (pos >= upper)
        return clientWidth;
    // Converted to double before subtracting, since the difference of two distant ints could
    // overflow.
    const double part = (static_cast<double>(pos) - lower) / (static_cast<double>(upper) - lower);
    return std::clamp(static_cast<int>(part * clientWidth), 0, clientWidth);
}

void CPercentProgressCtrl::PaintFace(CDC* dc, const CRect& client)
{
    // A finished bar shows the background only, as one that has not begun.
    const bool complete = m_pos >= m_upper;
    const int bar = BarWidth(m_lower, m_upper, m_pos, client.Width());
    if (bar <= 0 || complete) {
        dc->FillSolidRect(&client, ButtonFace());
        return;
    }
    DrawGradient(dc, client, bar);
}

void CPercentProgressCtrl::DrawGradient(CDC* dc, const CRect& client, int barWidth)
{
    // Its destructor does the copying, so the early return below also reaches the screen.
    COffscreenDC off(dc);
    CDC* target = off.offscreen() ? static_cast<CDC*>(&off) : dc;
    const int r0 = GetRValue(m_start), g0 = GetGValue(m_start), b0 = GetBValue(m_start);
    const int dr = GetRValue(m_end) - r0, dg = GetGValue(m_end) - g0, db = GetBValue(m_end) - b0;
    // The largest channel difference is the number of colour levels; i stays below it, so no
    // channel runs past the end colour.
    const int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (n <= 0) {
        // One colour: no levels to band, the bar is plain.
        CRect bar(client.left, client.top, client.left + barWidth, client.bottom);
        CRect rest(bar.right, client.top, client.right, client.bottom);
        target->FillSolidRect(&bar, m_start);
        target->FillSolidRect(&rest, m_background);
        return;
    }
    // Pixels per level over the full width, not the bar's: a growing bar uncovers more of a fixed
    // gradient. With 100 levels on 200 pixels, w is 2 and a band of five levels is 10 pixels wide.
    const float w = static_cast<float>(client.right) / static_cast<float>(n);
    const float rs = static_cast<float>(dr) / n, gs = static_cast<float>(dg) / n, bs = static_cast<float>(db) / n;
    int reached = client.left;
    for (int i = 0; i < n; i += 5) {
        CRect band(static_cast<int>(i * w), 0, static_cast<int>((i + 5) * w), client.bottom + 1);
        const COLORREF c = RGB(static_cast<BYTE>(static_cast<int>(r0 + rs * i) & 0xFF),
                               static_cast<BYTE>(static_cast<int>(g0 + gs * i) & 0xFF),
                               static_cast<BYTE>(static_cast<int>(b0 + bs * i) & 0xFF));
        CBrush brush(c);
        target->FillRect(&band, &brush);
        brush.DeleteObject();
        reached = band.right;
        // Bands are drawn whole, so the visible edge moves in band steps: with 10-pixel bands and
        // a barWidth of 50, the band from 50 to 60 is still painted.
        if (band.right > barWidth)
            break;
    }
    // The last band can end beyond the client area when n is no multiple of five; then nothing is
    // left to fill.
    if (reached < client.right) {
        CRect rest(reached, 0, client.right, client.bottom);
        target->FillSolidRect(&rest, m_background);
    }
}

void CPercentProgressCtrl::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    CDC dc(&painter);
    PaintFace(&dc, CRect(0, 0, width(), height()));
}
