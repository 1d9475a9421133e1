/*
 * Draws a pie from slices measured in whole degrees and lets the user turn it with the mouse.
 * CalcPieRect fits the disc's square into the widget, AnglePoint turns an angle into a pixel of
 * that square, and PaintFace walks the slices with a running angle that begins at m_startAngle.
 * Mouse input arrives as Qt events or as window messages; both end in the same button and move
 * handlers, which shift that angle.
 */
#include "shared/controls/PieChartCtrl.h"

#include "platform/gdi/SysColor.h"
#include "platform/wnd/Messages.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// 細明體 in display text.
const char kPieFace[] = "\xB2\xD3\xA9\xFA\xC5\xE9";
constexpr double kPiePi = 3.1415926535;

void PieMakeFont(CFont& font)
{
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, kPieFace);
}

} // namespace

CPieChartCtrl::CPieChartCtrl(QWidget* parent, int id)
    : controls::CControlWnd(parent, id), m_lineColour(GetSysColor(COLOR_BTNFACE))
{
    setCursor(Qt::CrossCursor);
    PieMakeFont(m_titleFont);
    PieMakeFont(m_textFont);
}

CPieChartCtrl::~CPieChartCtrl() = default;

// Degrees are stored as given and need not add up to 360: PaintFace counts a negative value as 0
// and leaves any uncovered part in the disc colour.
BOOL CPieChartCtrl::AddSlice(COLORREF fill, COLORREF label, int degrees, const char* legend)
{
    std::unique_ptr<PieSlice> slice;
    try {
        slice = std::make_unique<PieSlice>();
        slice->fill = fill;
        slice->label = label;
        slice->brush.CreateSolidBrush(fill);
        slice->degrees = degrees;
        slice->legend = legend ? legend : "";
        m_slices.push_back(std::move(slice));
    } catch (const std::bad_alloc&) {
        return FALSE; // the slice goes with its owner
    }
    update();
    return TRUE;
}

void CPieChartCtrl::RemoveAllSlices()
{
    m_slices.clear();
    update();
}

void CPieChartCtrl::SetTitle(const char* title)
{
    m_title = title ? title : "";
    CalcPieRect();
    update();
}

// Takes the largest square that fits, centred across and resting on the bottom edge, with twice
// the title's height kept free above. A 200 by 150 widget with a 12-pixel title gets (37, 24, 163,
// 150). Run it after each change of size or title, as painting recomputes just an empty square.
void CPieChartCtrl::CalcPieRect()
{
    const int w = std::max(width(), 0), h = std::max(height(), 0);
    int top = 0;
    m_titleHeight = 0;
    if (!m_title.empty()) {
        QImage probe(1, 1, QImage::Format_RGB32);
        CDC dc(&probe);
        dc.SelectObject(&m_titleFont);
        m_titleHeight = dc.GetTextExtent(m_title.c_str()).cy;
        top = 2 * m_titleHeight;
    }
    const int size = std::max(0, std::min(w, h - top));
    const int left = (w - size) / 2;
    m_pieRect = CRect(left, h - size, left + size, h);
}

CPoint CPieChartCtrl::AnglePoint(int degrees, bool inner) const
{
    int a = degrees;
    // Brings the angle into 0 to 359, since dragging lets the start angle run freely: -1 gives 359
    // - (360 % 360) = 359, and -360 gives 359 - (719 % 360) = 0.
    if (a < 0)
        a = 359 - ((359 - a) % 360);
    else if (a >= 360)
        a %= 360;
    double r = m_pieRect.Height() / 2.0;
    if (inner)
        r *= 0.6;
    const CPoint c = m_pieRect.CenterPoint();
    const double rad = a * kPiePi / 180.0;
    // The cosine is subtracted because screen y grows downwards: 0 degrees is straight up, 90 is
    // to the right.
    return CPoint(static_cast<int>(c.x + r * std::sin(rad)), static_cast<int>(c.y - r * std::cos(rad)));
}

void CPieChartCtrl::PaintFace(CDC& dc, const CRect& client)
{
    if (m_pieRect.IsRectEmpty())
        CalcPieRect();
    // 1. The face and the whole disc.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    // This pen and the disc brush last for one paint, so the DC gets its former pen and brush back
    // before they are destroyed.
    CPen linePen(PS_SOLID, 1, m_lineColour);
    CBrush disc(m_discColour);
    CPen* oldPen = dc.SelectObject(static_cast<CPen*>(GetStockObject(NULL_PEN)));
    CBrush* oldBrush = dc.SelectObject(&disc);
    dc.Ellipse(&m_pieRect);
    const CPoint centre = m_pieRect.CenterPoint();

    // 2. The sectors, clockwise from the start angle, each with its radii.
    int a = m_startAngle;
    for (const auto& s : m_slices) {
        const int degrees = std::max(s->degrees, 0);
        const CPoint from = AnglePoint(a, false), to = AnglePoint(a + degrees, false);
        dc.SelectObject(static_cast<CPen*>(GetStockObject(NULL_PEN)));
        dc.SelectObject(&s->brush);
        // GDI's Pie draws the whole ellipse when both rim points are equal. A full slice therefore
        // gets an explicit Ellipse, and a slice so thin that its points round to one pixel is left
        // out. Pie runs anticlockwise from its first point to its second, so the end point is
        // passed first.
        if (degrees >= 360)
            dc.Ellipse(&m_pieRect); // one slice of the whole disc: its rim points meet
        else if (from != to)
            dc.Pie(m_pieRect.left, m_pieRect.top, m_pieRect.right, m_pieRect.bottom, to.x, to.y, from.x, from.y);
        dc.SelectObject(&linePen);
        dc.MoveTo(centre);
        dc.LineTo(from);
        dc.MoveTo(centre);
        dc.LineTo(to);
        a += degrees;
    }

    // 3. The legend down the top right corner.
    dc.SelectObject(&m_textFont);
    dc.SetBkMode(TRANSPARENT);
    const int textHeight = dc.GetTextExtent("0").cy;
    int line = 0;
    // A slice without a legend takes no row, because the line count moves on just for those drawn.
    for (const auto& s : m_slices) {
        if (s->legend.empty())
            continue;
        CRect box(client.right - textHeight, line * textHeight, client.right, (line + 1) * textHeight);
        dc.FillRect(&box, &s->brush);
        dc.DrawEdge(&box, EDGE_SUNKEN, BF_RECT);
        CRect text(client.left, box.top, box.left - 3, box.bottom);
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.DrawText(s->legend.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        ++line;
    }

    // 4. The percentages of the larger slices, at their middle.
    a = m_startAngle;
    for (const auto& s : m_slices) {
        const int degrees = std::max(s->degrees, 0);
        // A 90-degree slice starting at 0 shows 25%, centred on the point at 45 degrees. Smaller
        // slices get no figure but still advance the running angle.
        if (degrees > 25) {
            char label[32];
            std::snprintf(label, sizeof label, "%.0f%%", degrees * 100.0 / 360.0);
            const CPoint at = AnglePoint(a + degrees / 2, true);
            const CSize size = dc.GetTextExtent(label);
            dc.SetTextColor(s->label);
            dc.TextOut(at.x - size.cx / 2, at.y - size.cy / 2, label);
        }
        a += degrees;
    }

    // 5. The rim and the title.
    dc.SelectObject(&linePen);
    dc.SelectObject(static_cast<CBrush*>(GetStockObject(NULL_BRUSH)));
    dc.Ellipse(&m_pieRect);
    if (!m_title.empty()) {
        dc.SelectObject(&m_titleFont);
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.TextOut(1, 1, m_title.c_str());
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CPieChartCtrl::resizeEvent(QResizeEvent* e)
{
    controls::CControlWnd::resizeEvent(e);
    CalcPieRect();
}

void CPieChartCtrl::OnButtonDown(int x, int y)
{
    m_dragging = true;
    m_lastX = x;
    m_lastY = y;
}

// The start angle grows by the pixels moved since the last event and is not wrapped here;
// AnglePoint does that. Turning changes neither legend nor title, so just the pie's square is
// repainted.
void CPieChartCtrl::OnMouseMove(int x, int y)
{
    if (!m_dragging)
        return;
    m_startAngle += x - m_lastX;
    m_lastX = x;
    m_lastY = y;
    update(QRect(m_pieRect.left, m_pieRect.top, m_pieRect.Width(), m_pieRect.Height()));
}

void CPieChartCtrl::OnButtonUp()
{
    m_dragging = false;
}

void CPieChartCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The grab keeps the moves and the release coming when the pointer leaves the widget, so
        // the drag still ends there.
        grabMouse();
        OnButtonDown(e->position().toPoint().x(), e->position().toPoint().y());
    }
}

void CPieChartCtrl::mouseMoveEvent(QMouseEvent* e) { OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y()); }

void CPieChartCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        OnButtonUp();
        releaseMouse();
    }
}

LRESULT CPieChartCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: OnButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: OnButtonUp(); return 0;
    case WM_SIZE: CalcPieRect(); return 0;
    default: return controls::CControlWnd::OnMessage(message, wParam, lParam);
    }
}
