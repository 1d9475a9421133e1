/*
 * Paints a themed scroll bar and turns mouse input into positions, working along and across the
 * bar so that one set of geometry serves both orientations. Positions run from m_min up to, but
 * not including, m_limit. PaintFace and PressAt call LayoutThumb, which leaves the thumb length
 * and the pixels per step in members that DragTo then reads. Position changes made by the mouse
 * end in Finish, which clamps, repaints and tells the owner. A drag lasts from a press on the
 * track until the left button is released.
 */
#include "shared/controls/skin/SkinScrollBar.h"

#include "shared/controls/PaintHelper.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
// Indexes into m_colors. The order must match both palettes in SetBaseColor and the list given for
// Colors().
enum { Border, TrackStart, TrackEnd, FaceStart, FaceEnd, LightEdge, DarkEdge, FaceFill, Arrow, Grip };

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }
} // namespace

CSkinScrollBar::CSkinScrollBar(QWidget* parent) : CControlWnd(parent) {}

void CSkinScrollBar::SetNotify(int orientation, HWND owner, UINT msg, int id)
{
    m_orientation = orientation;
    m_owner = owner;
    m_msg = msg;
    m_notifyId = id;
    update();
}

void CSkinScrollBar::SetBaseColor(COLORREF base)
{
    // All three channels must be below 100: RGB(40, 40, 48) counts as dark, RGB(40, 40, 120) does
    // not. For a base that is not dark, the fixed palette below applies whatever the exact colour.
    const bool dark = GetRValue(base) < 100 && GetGValue(base) < 100 && GetBValue(base) < 100;
    if (dark) {
        auto light = [base](int n) { return CPaintHelper::LightenColor(n, base); };
        const COLORREF c[10] = {light(60), base,      light(85),  light(80),  base,
                                light(65), light(35), light(120), 0x00A2958E, 0x00B0A69F};
        std::copy(c, c + 10, m_colors);
    } else {
        const COLORREF c[10] = {0x00DCDCDC, 0x00F3EEEC, 0x00FEFBFB, 0x00EFEDED, 0x00CDBFBE,
                                0x00BDB4B4, 0x00A29594, 0x00F0F0F0, 0x00A2958E, 0x00FFFFFF};
        std::copy(c, c + 10, m_colors);
    }
    update();
}

void CSkinScrollBar::SetRange(int min, int max, BOOL redraw)
{
    m_min = min;
    // A maximum below the minimum leaves one position, never an empty or
    // wrapped range.
    const long long limit = static_cast<long long>(max) + 1;
    if (limit <= min)
        m_limit = min == INT32_MAX ? min : min + 1;
    else
        m_limit = limit > INT32_MAX ? INT32_MAX : static_cast<int>(limit);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. That happens when min is INT32_MAX and m_limit equals m_min. For 0 to 99, m_limit
    // is 100 and the position stops at 99.
    m_pos = std::clamp(m_pos, m_min, std::max(m_min, m_limit - 1));
    if (redraw)
        update();
}

int CSkinScrollBar::SetPos(int pos, BOOL redraw)
{
    m_pos = std::clamp(pos, m_min, std::max(m_min, m_limit - 1));
    if (redraw)
        update();
    // The result is a constant 1, not the previous position.
    return 1;
}

int CSkinScrollBar::Length() const { return horizontal() ? width() : height(); }
int CSkinScrollBar::Breadth() const { return horizontal() ? height() : width(); }

bool CSkinScrollBar::HasArrows() const { return !inert() && 2 * Breadth() + 2 < Length(); }

bool CSkinScrollBar::HasThumb() const
{
    // The subtraction is done in 64 bits because a full int range does not fit in int. The 44
    // leaves a track of at least 43 pixels, so the shortest thumb of 40 can still move.
    return !inert() && static_cast<long long>(m_limit) - m_min >= 2 && Length() > 2 * Breadth() + 44;
}

void CSkinScrollBar::LayoutThumb(int track)
{
    const long long span = static_cast<long long>(m_limit) - m_min;
    if (span < 2 || track <= 0) {
        m_thumbLength = 0;
        m_unitPixels = 0;
        return;
    }
    // The thumb gets one position's share of the track, but at least 40 pixels. The rest of the
    // track is spread over span - 1 steps, so the last position puts the thumb at the far end. A
    // track of 266 with 10 positions gives a thumb of 40 and 226 / 9, about 25.1 pixels a step. On
    // a track shorter than 40 the step turns negative, which PressAt and DragTo take as nothing to
    // drag.
    m_thumbLength = std::max(Round(static_cast<double>(track) / static_cast<double>(span)), 40);
    m_unitPixels = static_cast<float>(track - m_thumbLength) / static_cast<float>(span - 1);
}

void CSkinScrollBar::PaintFaceRect(CDC& dc, const CRect& r)
{
    if (r.Width() < 2 || r.Height() < 2)
        return;
    // Right and bottom are exclusive. The fill is inset by one pixel and the gradient by two, so a
    // one-pixel ring of FaceFill stays between the edge lines and the gradient.
    CRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    dc.FillSolidRect(&inner, m_colors[FaceFill]);
    const POINT corners[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}};
    for (const POINT& p : corners)
        dc.SetPixel(p.x, p.y, CPaintHelper::LightenColor(50, dc.GetPixel(p.x, p.y)));
    CPaintHelper::DrawLine(&dc, r.left, r.top, r.right - 1, r.top, m_colors[LightEdge]);
    CPaintHelper::DrawLine(&dc, r.left, r.top, r.left, r.bottom - 1, m_colors[LightEdge]);
    CPaintHelper::DrawLine(&dc, r.left, r.bottom - 1, r.right, r.bottom - 1, m_colors[DarkEdge]);
    CPaintHelper::DrawLine(&dc, r.right - 1, r.top, r.right - 1, r.bottom, m_colors[DarkEdge]);
    CRect g(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    if (g.Width() > 0 && g.Height() > 0)
        CPaintHelper::GradientFill(&dc, g, m_colors[FaceStart], m_colors[FaceEnd], !horizontal());
}

// direction: 0 back (left/up), 1 forward (right/down).
void CSkinScrollBar::PaintChevron(CDC& dc, const CRect& r, int direction)
{
    const CPoint c = r.CenterPoint();
    for (int k = 0; k < 3; ++k) {
        // Three parallel strokes, 5 deep and 9 long.
        const int tip = direction == 0 ? -2 + k : 2 - k;
        // For the back arrow, tip and back run through -2/2, -1/3 and 0/4. The forward arrow
        // mirrors these values.
        const int back = direction == 0 ? 2 + k : -2 - k;
        if (horizontal()) {
            CPaintHelper::DrawLine(&dc, c.x + back, c.y - 4, c.x + tip, c.y, m_colors[Arrow]);
            CPaintHelper::DrawLine(&dc, c.x + tip, c.y, c.x + back, c.y + 4, m_colors[Arrow]);
            // Sets the far end of the second stroke, so it does not depend on the line call
            // drawing its last point.
            dc.SetPixel(c.x + back, c.y + 4, m_colors[Arrow]);
        } else {
            CPaintHelper::DrawLine(&dc, c.x - 4, c.y + back, c.x, c.y + tip, m_colors[Arrow]);
            CPaintHelper::DrawLine(&dc, c.x, c.y + tip, c.x + 4, c.y + back, m_colors[Arrow]);
            dc.SetPixel(c.x + 4, c.y + back, m_colors[Arrow]);
        }
    }
}

void CSkinScrollBar::PaintFace(CDC& dc, const CRect& client)
{
    if (inert()) {
        // Draws nothing: the parent's colour shows.
        dc.FillSolidRect(&client, plat::FromQColor(palette().color(QPalette::Window)));
        return;
    }
    const int W = Length();
    const int H = Breadth();
    if (W <= 0 || H <= 0)
        return;
    // Geometry below is along/across; map to x/y for a vertical bar.
    auto map = [this](int l, int t, int r, int b) { return horizontal() ? CRect(l, t, r, b) : CRect(t, l, b, r); };
    CBrush border(m_colors[Border]);
    dc.FrameRect(&client, &border);
    CRect inside(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    if (inside.Width() > 0 && inside.Height() > 0)
        CPaintHelper::GradientFill(&dc, inside, m_colors[TrackStart], m_colors[TrackEnd], !horizontal());
    if (HasArrows()) {
        const CRect back = map(1, 1, H + 1, H - 1);
        const CRect fwd = map(W - H - 1, 1, W - 1, H - 1);
        PaintFaceRect(dc, back);
        PaintFaceRect(dc, fwd);
        PaintChevron(dc, back, 0);
        PaintChevron(dc, fwd, 1);
    }
    // Reset first, so that ThumbRect is empty when the bar has become too short or its range too
    // small for a thumb.
    m_thumb = CRect();
    if (HasThumb()) {
        LayoutThumb(W - 2 * H - 2);
        // The offset is taken in double: a full int range would overflow in int.
        int left = Round((static_cast<double>(m_pos) - m_min) * static_cast<double>(m_unitPixels)) + H + 1;
        // Keeps rounding from pushing the thumb over an arrow. With length 300, breadth 16 and
        // positions 0 to 9, position 9 gives 226 + 17 = 243, which is just the limit 300 - 16 - 1
        // - 40.
        left = std::min(left, W - H - 1 - m_thumbLength);
        left = std::max(left, H + 1);
        m_thumb = map(left, 1, left + m_thumbLength, H - 1);
        PaintFaceRect(dc, m_thumb);
        // Grip: four strokes two pixels apart, each with a dark partner.
        const COLORREF dark = CPaintHelper::DarkenColor(100, m_colors[Grip]);
        const int mid = left + m_thumbLength / 2;
        const int top = (H - 6) / 2;
        for (int k = 0; k < 4; ++k) {
            // Light strokes fall at mid - 4, -2, 0 and +2, with the dark partner one pixel after
            // each.
            const int at = mid - 4 + 2 * k;
            const CRect a = map(at, top, at + 1, top + 6);
            const CRect b = map(at + 1, top, at + 2, top + 6);
            dc.FillSolidRect(&a, m_colors[Grip]);
            dc.FillSolidRect(&b, dark);
        }
    }
}

void CSkinScrollBar::Finish(int oldPos)
{
    // PressAt may have stepped one past the range. At the last position the forward arrow is
    // clamped back to oldPos here, so neither a repaint nor a message follows.
    m_pos = std::clamp(m_pos, m_min, std::max(m_min, m_limit - 1));
    if (m_pos != oldPos) {
        update();
        if (m_owner)
            SendMessage(m_owner, m_msg, static_cast<WPARAM>(m_pos), m_notifyId);
    }
}

void CSkinScrollBar::PressAt(int along)
{
    const int oldPos = m_pos;
    const int W = Length();
    const int A = Breadth() - 2;
    LayoutThumb(W - 2 * A - 2);
    // Clicks in the two end zones step by one and do not start a drag. The comparisons with the
    // int limits stop the step itself from overflowing before Finish clamps it.
    if (along <= A + 1) {
        if (m_pos > INT32_MIN && (horizontal() || m_pos > 0))
            m_pos -= 1;
    } else if (along > W - A - 1) {
        m_pos = m_pos < INT32_MAX ? m_pos + 1 : m_pos;
    } else if (m_unitPixels > 0) {
        // The flag is inverted: 0 means dragging. The grab keeps moves and the release coming when
        // the pointer leaves the bar, and the thumb jumps to the pointer at once.
        m_notDragging = 0;
        grabMouse();
        DragTo(along);
        return;
    }
    Finish(oldPos);
}

void CSkinScrollBar::DragTo(int along)
{
    const int oldPos = m_pos;
    const int W = Length();
    const int A = Breadth() - 2;
    if (m_unitPixels <= 0)
        return;
    // The thumb is centred on the pointer, wherever it was gripped. With length 300, breadth 16
    // and 10 positions, a press at 160 gives left 140, then 125 / 25.56, which rounds to step 5.
    int left = along - m_thumbLength / 2;
    left = std::min(left, W - A - 1 - m_thumbLength);
    left = std::max(left, A + 1);
    // The float unit may round the last step past the range: clamp in 64 bits.
    const long long steps = std::llround((left - A - 1) / static_cast<double>(m_unitPixels));
    m_pos = static_cast<int>(std::clamp(m_min + steps, static_cast<long long>(m_min),
                                        std::max(static_cast<long long>(m_min), static_cast<long long>(m_limit) - 1)));
    Finish(oldPos);
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* e)
{
    if (inert() || e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    PressAt(horizontal() ? p.x() : p.y());
}

// Qt delivers the second press of a quick pair as a double click, so without this every other fast
// click on an arrow would be lost.
void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    // A press on an arrow leaves m_notDragging set, so moving the pointer afterwards does not
    // drag.
    if (inert() || m_notDragging)
        return;
    const QPoint p = e->position().toPoint();
    DragTo(horizontal() ? p.x() : p.y());
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (inert() || e->button() != Qt::LeftButton)
        return;
    if (!m_notDragging) {
        m_notDragging = 1;
        releaseMouse();
        update();
    }
}
