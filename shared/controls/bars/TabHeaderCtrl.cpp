/*
 * Keeps a fixed array of captions and shows them in equal slots, one of them current. A mouse
 * press goes through SelectAt, which turns the x position into an index, stores it and messages
 * the owner given to SetNotify. Painting and hit testing both take the slot width from
 * CaptionWidth, so a click lands on the caption drawn there. SetCurSel changes the selection
 * without a message, so the owner can call it while handling a click.
 */
#include "shared/controls/bars/TabHeaderCtrl.h"

#include "shared/controls/PaintHelper.h"
#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstring>

CTabHeaderCtrl::CTabHeaderCtrl(QWidget* parent, int id) : CControlWnd(parent, id) {}

void CTabHeaderCtrl::SetNotify(HWND owner, UINT message)
{
    m_owner = owner;
    m_message = message;
}

BOOL CTabHeaderCtrl::AddTab(const char* caption)
{
    if (m_count >= kMaxTabs)
        return FALSE;
    const char* text = caption ? caption : "";
    // Cut at 48 bytes, but never between the two bytes of a character.
    size_t n = 0;
    const size_t len = std::strlen(text);
    while (n < len) {
        const size_t step = (plat::IsLeadByte(CP_ACP, static_cast<unsigned char>(text[n])) && n + 1 < len) ? 2 : 1;
        // After 47 bytes a two-byte character would reach 49, so the caption ends at 47. The
        // 50-byte row leaves room for the terminator after a full 48.
        if (n + step > static_cast<size_t>(kMaxCaption))
            break;
        n += step;
    }
    std::memcpy(m_captions[m_count], text, n);
    m_captions[m_count][n] = '\0';
    ++m_count;
    update();
    return TRUE;
}

const char* CTabHeaderCtrl::GetCaption(int index) const
{
    return index >= 0 && index < m_count ? m_captions[index] : nullptr;
}

void CTabHeaderCtrl::SetCurSel(int index)
{
    // An index out of range leaves no caption marked.
    m_current = index < 0 || index >= m_count ? -1 : index;
    repaint();
}

void CTabHeaderCtrl::Redraw(int) { update(); }

// Shares the width equally, then clamps it. Four captions in 500 pixels get 125, cut to 100;
// twenty in 300 get 15, raised to 18 when that is the minimum, and then run past the right edge.
// Zero captions return early to avoid dividing by zero.
int CTabHeaderCtrl::CaptionWidth() const
{
    if (m_count <= 0)
        return 0;
    int c = width() / m_count;
    if (c < m_minWidth)
        c = m_minWidth;
    if (c > m_maxWidth)
        c = m_maxWidth;
    return c;
}

void CTabHeaderCtrl::SelectAt(int x)
{
    const int c = CaptionWidth();
    // Negative x is refused first, because -5 / 100 truncates to 0 and would select the first
    // caption.
    if (m_count <= 0 || c <= 0 || x < 0)
        return;
    const int i = x / c;
    if (i >= m_count || i == m_current)
        return;
    // Stored before the message goes out, because the owner reads the new index back through
    // GetCurSel.
    m_current = i;
    update();
    if (m_owner)
        SendMessage(m_owner, m_message, static_cast<WPARAM>(i), 0);
}

void CTabHeaderCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        SelectAt(e->position().toPoint().x());
}

// Qt reports the second press of a quick pair as a double click, so without this it would be lost.
void CTabHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CTabHeaderCtrl::PaintFace(CDC& dc, const CRect& client)
{
    const int H = client.Height();
    dc.FillSolidRect(&client, 0x00D2D2D2);
    dc.SetBkMode(TRANSPARENT);
    if (m_count <= 0)
        return;
    const int C = CaptionWidth();
    CFont* oldFont = dc.SelectObject(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    for (int i = 0; i < m_count; ++i) {
        const int R = (i + 1) * C - 1;
        const bool current = i == m_current;
        dc.SetTextColor(current ? 0x000000DC : 0x00000000);
        CRect text(i * C + 3, 5, R - 2, H - 3);
        // The caption just before the current one gets no separator, since the current one draws
        // its own left edge.
        if (i + 1 != m_current)
            CPaintHelper::DrawLine(&dc, R, 1, R, H - 4, 0x00808080);
        if (current) {
            CPaintHelper::DrawLine(&dc, i * C + 1, 0, i * C + 1, H - 5, 0x00808080);
            CRect band(i * C + 2, 1, (i + 1) * C, H - 4);
            if (band.Width() > 0 && band.Height() > 0)
                CPaintHelper::GradientFill(&dc, band, 0x00A5A5A5, 0x00808080, FALSE);
            CPaintHelper::DrawLine(&dc, band.left, band.bottom, band.right - 1, band.bottom, 0x00808080);
        }
        // Drawn after the gradient band, which would otherwise cover the text.
        dc.DrawText(m_captions[i], -1, &text, DT_CENTER);
    }
    // The captions are painted: a test reads them from the UI log.
    if (plat::UiLogOn() && isVisible()) {
        QList<QPair<QString, QRect>> items;
        for (int i = 0; i < m_count; ++i)
            items.append({plat::DecodeText(950, m_captions[i]), QRect(i * C, 0, C, H)});
        plat::UiLogItems(this, u"CTabHeaderCtrl"_qs, window()->windowTitle(), items);
    }
    if (oldFont)
        dc.SelectObject(oldFont);
}
