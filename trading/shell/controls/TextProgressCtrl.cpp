/*
 * Paints a progress bar as a run of narrow colour strips that stop at the current position. The
 * setters store their values and request a repaint; paintEvent renders through PaintTo into an
 * image and copies that to the widget.
 */
#include "trading/shell/controls/TextProgressCtrl.h"

#include "platform/wnd/Messages.h"
#include "trading/shell/ShellEnv.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent), m_back(GetSysColor(COLOR_BTNFACE))
{
    // Qt skips erasing the background, so PaintTo has to cover the whole client area on every
    // path.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CTextProgressCtrl::SetRange(int lower, int upper)
{
    // Each bound is packed into 16 bits: 0 and 100 come back as 0x640000.
    const int old = int(MAKELPARAM(m_lower, m_upper));
    m_lower = lower;
    m_upper = upper;
    m_pos = lower;
    update();
    return old;
}

int CTextProgressCtrl::SetPos(int position)
{
    const int old = m_pos;
    m_pos = position;
    update();
    return old;
}

void CTextProgressCtrl::PaintTo(CDC* dc, int width, int height) const
{
    const CRect client(0, 0, width, height);
    // A position on or outside either bound paints no bar, so with 0 to 100 both 0 and 100 show
    // the plain face colour.
    if (!(m_lower < m_pos && m_pos < m_upper) || m_upper <= 0 || width <= 0) {
        dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        return;
    }
    // The 64-bit product keeps a large position from overflowing. Since the position is below the
    // upper bound here, the bar ends before the right edge.
    const int bar = int(int64_t(m_pos) * width / m_upper);
    const int sr = GetRValue(m_start), sg = GetGValue(m_start), sb = GetBValue(m_start);
    const int dr = GetRValue(m_end) - sr, dg = GetGValue(m_end) - sg, db = GetBValue(m_end) - sb;
    const int steps = std::max(std::abs(dr), std::max(std::abs(dg), std::abs(db)));
    if (steps == 0) {
        dc->FillSolidRect(0, 0, std::min(bar, width), height, m_start);
        if (bar < width) dc->FillSolidRect(bar, 0, width - bar, height, m_back);
        return;
    }
    // The gradient spans the full width and is cut at the bar, so a short bar shows just the first
    // colours. Green to blue has 255 steps, five to a strip. At width 200 and position 25 of 100
    // the bar is 50; the strip ending at 50 does not pass it, the next ends at 54, and the
    // background starts there.
    for (int t = 0; t < steps; t += 5) {
        const int left = int(int64_t(t) * width / steps);
        const int right = int(int64_t(t + 5) * width / steps);
        const COLORREF c = RGB(sr + t * dr / steps, sg + t * dg / steps, sb + t * db / steps);
        dc->FillSolidRect(left, 0, std::max(1, right - left), height, c);
        if (right > bar) {
            if (right < width) dc->FillSolidRect(right, 0, width - right, height, m_back);
            return;
        }
    }
}

void CTextProgressCtrl::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    {
        CDC dc(&image);
        PaintTo(&dc, width(), height());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}
