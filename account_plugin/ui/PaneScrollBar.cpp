/*
 * Implements a scroll bar whose painting and mouse handling share one geometry from Measure, so a
 * change there moves both. Qt mouse events are repacked as window messages and go through
 * OnMessage. Press then either steps by an arrow box or starts a drag, and Track works out the new
 * position, stores it and sends it to the owner. SetPos and SetRange change the position without
 * sending anything.
 */
#include "account_plugin/ui/PaneScrollBar.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace moxavel {

CPaneScrollBar::CPaneScrollBar(QWidget* parent, int id) : controls::CControlWnd(parent, id)
{
    // Move events now arrive with no button down as well; Track drops them unless a drag is on.
    setMouseTracking(true);
}

void CPaneScrollBar::SetNotify(int orientation, HWND notifyWindow, UINT notifyMessage)
{
    m_orientation = orientation;
    m_notifyWindow = notifyWindow;
    m_notifyMessage = notifyMessage;
    update();
}

void CPaneScrollBar::SetColors(COLORREF border, int borderWidth, COLORREF face, COLORREF thumb)
{
    m_borderColour = border;
    m_borderWidth = std::max(borderWidth, 0);
    m_faceColour = face;
    m_thumbColour = thumb;
    update();
}

void CPaneScrollBar::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // Widened before adding 1, which would overflow an int at INT_MAX. A maximum of 9 gives 10
    // positions, 0 to 9.
    const long long count = static_cast<long long>(maximum) + 1;
    m_count = count < 1 ? 1 : static_cast<int32_t>(std::min<long long>(count, INT_MAX));
    // A shorter range pulls the position back to its last valid value; the count is at least 1, so
    // this is never below 0.
    m_position = std::min(m_position, m_count - 1);
    update();
}

int CPaneScrollBar::SetPos(int position)
{
    m_position = std::clamp(position, 0, m_count - 1);
    update();
    return 1;
}

CPaneScrollBar::Geometry CPaneScrollBar::Measure() const
{
    const int b = m_borderWidth;
    const int along = m_orientation == 1 ? width() : height();
    const int across = m_orientation == 1 ? height() : width();
    Geometry geo{};
    // A horizontal bar of 200 by 17 with border 1 and 100 positions has g = 17 - 2 - 2 = 13 and
    // track = 200 - 2 * 18 = 164. An even share would be 1.64, so the thumb takes its minimum 4 *
    // 13 = 52, and step is (164 - 52) / 99, about 1.13.
    geo.g = across - 2 * b - 2;
    geo.track = along - 2 * (b + geo.g + 4);
    geo.thumb = std::max(double(geo.track) / double(std::max(m_count, 1)), 4.0 * geo.g);
    geo.step = m_count > 1 ? (geo.track - geo.thumb) / double(m_count - 1) : 0.0;
    return geo;
}

int CPaneScrollBar::ThumbStart(int position) const
{
    const Geometry geo = Measure();
    // In that bar position 50 starts at 18 + 56 = 74.
    return m_borderWidth + geo.g + 4 + int(std::trunc(position * geo.step));
}

void CPaneScrollBar::DrawArrow(CDC& dc, int x, int y, int size, int direction)
{
    // Builds a triangle from parallel lines that lose a pixel at both ends on every second step:
    // at size 10 the first is 10 long and the last 2. Directions 0 to 3 point left, right, down
    // and up.
    for (int i = 0; i < size; ++i) {
        const int cut = i / 2;
        switch (direction) {
        case 0: dc.MoveTo(x + size - i, y + cut); dc.LineTo(x + size - i, y + size - cut); break;
        case 1: dc.MoveTo(x + i, y + cut); dc.LineTo(x + i, y + size - cut); break;
        case 2: dc.MoveTo(x + cut, y + i); dc.LineTo(x + size - cut, y + i); break;
        default: dc.MoveTo(x + cut, y + size - i); dc.LineTo(x + size - cut, y + size - i); break;
        }
    }
}

void CPaneScrollBar::DrawThumb(CDC& dc, int left, int top, int right, int bottom, COLORREF colour)
{
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc.SelectObject(&pen);
    // Too thin for two edges, so one line stands for the thumb.
    if (std::abs(right - left) < 2) {
        dc.MoveTo(right, top);
        dc.LineTo(right, bottom);
    } else {
        if (m_orientation == 1) {
            dc.MoveTo(left, top);
            dc.LineTo(left, bottom);
            dc.MoveTo(right, top);
            dc.LineTo(right, bottom);
        } else {
            dc.MoveTo(left, top);
            dc.LineTo(right, top);
            dc.MoveTo(left, bottom);
            dc.LineTo(right, bottom);
        }
        // Sets every second pixel in both directions, letting the face colour show through between
        // the dots.
        if (m_count >= 2)
            for (int j = 0; top + j < bottom; j += 2)
                for (int i = 0; left + i < right; i += 2)
                    dc.SetPixel(left + i, top + j, colour);
    }
    if (old)
        dc.SelectObject(old);
}

void CPaneScrollBar::Draw(CDC& dc, const CRect& client)
{
    if (m_orientation == -1)
        return;
    CPen pen(PS_SOLID, 1, m_thumbColour);
    CPen* old = dc.SelectObject(&pen);
    // Only the size of client is used from here on: the drawing with several positions starts at
    // (0, 0), and Measure takes the widget's own size, so client should be the whole widget.
    const int w = client.Width(), h = client.Height(), b = m_borderWidth;
    if (m_count <= 1) {
        dc.FillSolidRect(client, m_faceColour);
    } else {
        CBrush border(m_borderColour);
        for (int i = 0; i < b; ++i)
            dc.FrameRect(CRect(i, i, w - i, h - i), &border);
        const Geometry geo = Measure();
        const int g = geo.g;
        const int start = ThumbStart(m_position);
        const int end = start + int(std::trunc(geo.thumb));
        // This overload takes a width and a height, not corners. It must come before the arrows
        // and the thumb, which it would paint over.
        dc.FillSolidRect(b, b, w - 2 * b, h - 2 * b, m_faceColour);
        if (m_orientation == 1) {
            DrawArrow(dc, 3, b + 3, g - 3, 0);
            dc.MoveTo(g + 2 + b, 0);
            dc.LineTo(g + 2 + b, g + 2 + 2 * b);
            DrawArrow(dc, w - b - g + 1, b + 3, g - 3, 1);
            dc.MoveTo(w - 2 * b - g - 2, 0);
            dc.LineTo(w - 2 * b - g - 2, g + 2 + 2 * b);
            DrawThumb(dc, start, b, end, g + 2 + 2 * b - 1, m_thumbColour);
        } else {
            DrawArrow(dc, 4, b, g - 3, 3);
            dc.MoveTo(0, g + 2 * b + 1);
            dc.LineTo(w, g + 2 * b + 1);
            DrawArrow(dc, 3, h - 2 * b - g + 1, g - 3, 2);
            dc.MoveTo(1, h - 2 * b - g - 3);
            dc.LineTo(w, h - 2 * b - g - 3);
            DrawThumb(dc, b, start, w - 1, end, m_thumbColour);
        }
    }
    if (old)
        dc.SelectObject(old);
}

void CPaneScrollBar::PaintFace(CDC& dc, const CRect& client)
{
    // Draw does nothing for orientation -1, so the face is filled here.
    if (m_orientation == -1) {
        dc.FillSolidRect(client, m_faceColour);
        return;
    }
    Draw(dc, client);
}

void CPaneScrollBar::Track(int x, int y, int action)
{
    if (m_orientation == -1 || (action == 0 && m_released))
        return;
    const Geometry geo = Measure();
    const int b = m_borderWidth;
    const bool horizontal = m_orientation == 1;
    int p = m_position;
    if (action == 0) {
        // One position, or a track no longer than the thumb: nothing to drag to.
        if (m_count <= 1 || !(geo.step > 0))
            return;
        // Distance of the pointer from the start of the track. In the 200 wide bar x = 100 gives
        // 83, and 83 / 1.13 is cut to position 73; the place where the thumb was gripped plays no
        // part.
        const double along = horizontal ? x - 2 * b - 2 - geo.g : y - b - geo.g - 2;
        const double steps = std::trunc(along / geo.step);
        // Limited while still a double, because converting a value outside the int range is
        // undefined.
        p = steps >= m_count ? m_count - 1 : steps < INT_MIN ? INT_MIN : int(steps);
    } else if (action == 1) {
        if (m_position > 0)
            p = m_position - 1;
    } else if (action == 2) {
        // Where the thumb would end one position further, plus room for the far arrow box. Going
        // from 98 to 99 in the example gives 30 + 112 + 52 = 194, within 200, so the step is
        // allowed.
        const double end = (horizontal ? 2 * b + 2 * geo.g + 2 : 2 * b + 2 * geo.g + 4) +
                           (double(m_position) + 1) * geo.step + geo.thumb;
        if (!(end > (horizontal ? width() : height())))
            p = m_position + 1;
    }
    if (p < m_minimum)
        p = 0;
    if (p >= m_count)
        p = m_count - 1;
    // Moves within one step neither repaint nor notify.
    if (p == m_position)
        return;
    // Stored before SendMessage, which returns only after the owner has handled it, so a handler
    // that reads position() gets the new value.
    m_position = p;
    update();
    if (m_notifyWindow)
        SendMessage(m_notifyWindow, m_notifyMessage, WPARAM(p), 0);
}

void CPaneScrollBar::Press(int x, int y)
{
    if (m_orientation == -1)
        return;
    const Geometry geo = Measure();
    const int b = m_borderWidth;
    const int at = m_orientation == 1 ? x : y;
    const int along = m_orientation == 1 ? width() : height();
    // In the example bar 18 to 184 starts a drag, anything lower steps back and anything higher
    // steps forward. The press itself does not move the thumb; the next mouse move does.
    if (at > b + geo.g + 3 && at <= along - b - geo.g - 2) {
        m_released = 0;
        SetCapture(GetSafeHwnd());
        return;
    }
    Track(x, y, at <= b + geo.g + 3 ? 1 : 2);
}

void CPaneScrollBar::Release()
{
    if (m_released == 0) {
        m_released = 1;
        // Capture may have passed to another window meanwhile and must not be taken from it.
        if (GetCapture() == GetSafeHwnd())
            ReleaseCapture();
    }
}

LRESULT CPaneScrollBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: Release(); return 0;
    case WM_MOUSEMOVE: Track(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0); return 0;
    // Reports the background as done, since PaintFace covers it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: update(); return 0;
    default: return controls::CControlWnd::OnMessage(message, wParam, lParam);
    }
}

void CPaneScrollBar::mousePressEvent(QMouseEvent* e)
{
    // MAKELPARAM keeps 16 bits for each coordinate and GET_X_LPARAM reads them back signed, so a
    // pointer at -5 during a drag arrives as -5.
    if (e->button() == Qt::LeftButton)
        OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(e->position().toPoint().x(), e->position().toPoint().y()));
}

void CPaneScrollBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt reports the second press of a quick pair as a double click; handling it as a press keeps
    // fast clicks on an arrow box stepping.
    if (e->button() == Qt::LeftButton)
        OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(e->position().toPoint().x(), e->position().toPoint().y()));
}

void CPaneScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnMessage(WM_LBUTTONUP, 0, MAKELPARAM(e->position().toPoint().x(), e->position().toPoint().y()));
}

void CPaneScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(e->position().toPoint().x(), e->position().toPoint().y()));
}

} // namespace moxavel
