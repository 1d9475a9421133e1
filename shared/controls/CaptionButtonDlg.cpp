/*
 * Draws a dialog's title bar itself and places two text buttons in it, to the left of the close
 * box. SetStyle turns the native frame off and reserves margins for the drawn one, and
 * LayoutButtons places the buttons from the shared metrics and their texts. Mouse events change
 * the look of a button and arm it on a press; a release over an armed button calls its handler. A
 * timer returns a button to its normal look once the pointer has left it. Changes of look reach
 * the screen through RedrawCaption.
 */
#include "shared/controls/CaptionButtonDlg.h"

#include "shared/controls/PaintHelper.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/text/CodePage.h"

namespace {

// Shared by all dialogs of this class. A change does not touch existing ones at once: button
// places follow at the next layout, the content margins only at the next SetStyle.
CCaptionButtonDlg::Metrics g_metrics;

// Built from width and height because the right and bottom edges of a CRect lie outside it, while
// those of a QRect count as inside.
QRect ToQ(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

} // namespace

// Cuts the strip into count images of equal width, indexed by m_state. Style 1 is a check button:
// its unchecked looks are images 0 to 3 and its checked ones 4 to 7.
void CCaptionButton::Create(const QImage& strip, int count, COLORREF mask, int style, CCaptionButtonDlg* owner,
                            BOOL checked, const char* text)
{
    m_owner = owner;
    m_visible = TRUE;
    m_style = style;
    if (style == 1) {
        m_checked = checked;
        m_state = checked ? 4 : 0;
    } else {
        m_checked = FALSE;
        m_state = 0;
    }
    m_images.clear();
    if (count > 0 && !strip.isNull()) {
        const QImage keyed = plat::ApplyTransparentKey(strip.convertToFormat(QImage::Format_ARGB32), mask);
        // The division drops a remainder: 100 pixels for 8 images give 12 each and leave 4 unused.
        // A strip narrower than count gives 0, and no image is cut.
        const int w = keyed.width() / count;
        for (int i = 0; i < count && w > 0; ++i)
            m_images.push_back(keyed.copy(i * w, 0, w, keyed.height()));
    }
    m_text = text ? text : "";
}

// A look out of range leaves the state as it was. The result is the look passed in, not the state
// stored.
int CCaptionButton::SetState(int look)
{
    if (m_style == 0) {
        if (look >= 0 && look <= 3)
            m_state = look;
    } else if (m_style == 1) {
        // Looks 4..7 of a checked button would run past its images.
        if (look >= 0 && look <= 7)
            m_state = m_checked ? (look & 3) + 4 : look;
    }
    return look;
}

// Takes the offset of the checked images off again, so a checked button in state 6 reports 2 and
// callers can compare looks without knowing of the check.
int CCaptionButton::GetState() const
{
    if (m_style == 1 && m_checked)
        return m_state - 4;
    return m_state;
}

void CCaptionButton::SetCheck(BOOL checked)
{
    // Read before m_checked changes, as GetState depends on it. An unchecked button in state 1
    // keeps look 1 and ends in state 5. Nothing is repainted here.
    const int look = GetState();
    m_checked = checked;
    SetState(look);
}

void CCaptionButton::SetVisible(BOOL visible)
{
    m_visible = visible;
    if (m_owner)
        m_owner->RedrawCaption();
}

void CCaptionButton::Draw(QPainter& p) const
{
    // A state without an image is skipped, and the text is still drawn.
    if (m_state >= 0 && m_state < static_cast<int>(m_images.size()))
        p.drawImage(m_rect.left, m_rect.top, m_images[static_cast<size_t>(m_state)]);
    QFont font(QString::fromUtf16(u"細明體"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::TypeWriter);
    p.setFont(font);
    p.setPen(plat::ToQColor(CPaintHelper::GetWinVersion() == 7 ? RGB(255, 255, 255) : RGB(26, 44, 210)));
    const QRect text(m_rect.left + 18, m_rect.top + 2, m_rect.Width() - 18, m_rect.Height() - 4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               plat::DecodeText(950, m_text.c_str(), static_cast<int>(m_text.size())));
}

void CCaptionButtonDlg::SetMetrics(const Metrics& metrics) { g_metrics = metrics; }
const CCaptionButtonDlg::Metrics& CCaptionButtonDlg::GetMetrics() { return g_metrics; }

CCaptionButtonDlg::CCaptionButtonDlg(QWidget* parent, DWORD style) : plat::Dialog(parent), m_style(0)
{
    // Without tracking Qt reports moves only while a button is held, and the hot look would never
    // appear.
    setMouseTracking(true);
    SetStyle(style);
}

void CCaptionButtonDlg::SetStyle(DWORD style)
{
    m_style = style;
    if (HasCaption()) {
        // Qt hides a visible window when its flags change, so switching the frame on a shown
        // dialog calls for show() afterwards.
        setWindowFlag(Qt::FramelessWindowHint, true);
        const bool thick = (style & WS_THICKFRAME) != 0;
        const int fx = thick ? g_metrics.cxFrame : g_metrics.cxDlgFrame;
        const int fy = thick ? g_metrics.cyFrame : g_metrics.cyDlgFrame;
        setContentsMargins(fx, fy + g_metrics.cyCaption, fx, fy);
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setContentsMargins(0, 0, 0, 0);
    }
    LayoutButtons();
    update();
}

BOOL CCaptionButtonDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    m_guard = FALSE;
    CreateCaptionButtons();
    // Follows the creation of the buttons, since their widths depend on their texts.
    LayoutButtons();
    return TRUE;
}

// Works from right to left. With a width of 400, a 3-pixel frame, 18-pixel boxes and only a system
// menu, the right edge is 395 - 18 = 377. Two 4-byte texts then give the first button 331 to 377
// and the second 283 to 329.
void CCaptionButtonDlg::LayoutButtons()
{
    if (!HasCaption())
        return;
    const Metrics& m = g_metrics;
    const bool thick = (m_style & WS_THICKFRAME) != 0;
    const int fx = thick ? m.cxFrame : m.cxDlgFrame;
    const int fy = thick ? m.cyFrame : m.cyDlgFrame;
    const int bw = m.cxSize, bh = m.cySize;
    const int off = static_cast<int>((m.cyCaption - bh + 1) * 0.5);
    const int W = width();
    CRect r(W - bw - fx - 2, fy + off, W - fx - 2, fy + off + bh);
    if (m_style & WS_SYSMENU) {
        r.OffsetRect(-bw, 0);
        // Either box style reserves the room of both.
        if (m_style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
            r.OffsetRect(-2 * bw, 0);
    }
    // These are byte counts at 7 pixels each, so a double-byte character of code page 950 gets
    // twice the width of a single-byte one.
    const int l1 = static_cast<int>(m_button1.GetText().size());
    const int l2 = static_cast<int>(m_button2.GetText().size());
    m_button1.SetRect(r.right - 7 * l1 - bw, r.top, r.right, r.bottom);
    const CRect b1 = m_button1.GetRect();
    m_button2.SetRect(b1.left - 7 * l2 - bw - 2, r.top, b1.left - 2, r.bottom);
}

// Must agree with the unshifted starting rectangle in LayoutButtons, or the buttons would no
// longer clear the box. Painting and clicking both use it.
CRect CCaptionButtonDlg::CloseBox() const
{
    const bool thick = (m_style & WS_THICKFRAME) != 0;
    const int fx = thick ? g_metrics.cxFrame : g_metrics.cxDlgFrame;
    const int fy = thick ? g_metrics.cyFrame : g_metrics.cyDlgFrame;
    const int off = static_cast<int>((g_metrics.cyCaption - g_metrics.cySize + 1) * 0.5);
    const int W = width();
    return CRect(W - g_metrics.cxSize - fx - 2, fy + off, W - fx - 2, fy + off + g_metrics.cySize);
}

void CCaptionButtonDlg::RedrawCaption()
{
    m_guard = TRUE;
    LayoutButtons();
    // Paints before returning, where update() would only queue it.
    repaint();
    m_guard = FALSE;
}

void CCaptionButtonDlg::resizeEvent(QResizeEvent* e)
{
    plat::Dialog::resizeEvent(e);
    LayoutButtons();
}

void CCaptionButtonDlg::paintEvent(QPaintEvent* e)
{
    if (!HasCaption()) {
        m_painted = 0;
        return plat::Dialog::paintEvent(e);
    }
    // Repeated on each paint, so a changed text or metric is in place before drawing.
    LayoutButtons();
    QPainter p(this);
    const bool thick = (m_style & WS_THICKFRAME) != 0;
    const int fx = thick ? g_metrics.cxFrame : g_metrics.cxDlgFrame;
    const int fy = thick ? g_metrics.cyFrame : g_metrics.cyDlgFrame;
    p.fillRect(rect(), palette().window());
    p.setPen(QColor(128, 128, 128));
    // A one-pixel pen draws a rectangle one pixel beyond its width and height; without the
    // adjustment the right and bottom lines would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect caption(fx, fy, width() - 2 * fx, g_metrics.cyCaption);
    QLinearGradient g(caption.topLeft(), caption.topRight());
    g.setColorAt(0, QColor(10, 36, 106));
    g.setColorAt(1, QColor(166, 202, 240));
    p.fillRect(caption, g);
    p.setPen(Qt::white);
    p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    if (m_style & WS_SYSMENU) {
        // The drawn box is smaller than the one that takes clicks, by 1 pixel at each side and 2
        // above and below.
        const QRect close = ToQ(CloseBox()).adjusted(1, 2, -1, -2);
        p.fillRect(close, palette().button());
        p.setPen(Qt::black);
        p.drawLine(close.topLeft() + QPoint(4, 3), close.bottomRight() - QPoint(4, 3));
        p.drawLine(close.topRight() + QPoint(-4, 3), close.bottomLeft() + QPoint(4, -3));
    }
    m_painted = 0;
    // A minimised window shows no caption buttons.
    if (isMinimized())
        return;
    for (const CCaptionButton* b : {&m_button1, &m_button2})
        if (b->IsVisible()) {
            b->Draw(p);
            ++m_painted;
        }
}

// Disabled buttons count too, so a right press or double click on one is also kept from the base
// class.
bool CCaptionButtonDlg::OverVisibleButton(QPoint p) const
{
    return (m_button1.IsVisible() && m_button1.HitTest(p.x(), p.y())) ||
           (m_button2.IsVisible() && m_button2.HitTest(p.x(), p.y()));
}

void CCaptionButtonDlg::mouseMoveEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    if (!HasCaption())
        return plat::Dialog::mouseMoveEvent(e);
    bool changed = false;
    const bool leftOnly = e->buttons() == Qt::LeftButton;
    const UINT_PTR timers[2] = {kTimer1, kTimer2};
    CCaptionButton* buttons[2] = {&m_button1, &m_button2};
    for (int i = 0; i < 2; ++i) {
        CCaptionButton& b = *buttons[i];
        if (!b.IsVisible() || !b.HitTest(m_mouse.x(), m_mouse.y()) || !b.IsEnabled())
            continue;
        // Two changes are possible: to hot with no mouse button held, and back to pressed when an
        // armed button is entered again with the left one down. Dragging onto an unarmed button
        // changes nothing.
        if (e->buttons() == Qt::NoButton && b.GetState() != CCaptionButton::Hot && !b.IsArmed()) {
            b.SetState(CCaptionButton::Hot);
        } else if (leftOnly && b.IsArmed() && b.GetState() != CCaptionButton::Pressed) {
            b.SetState(CCaptionButton::Pressed);
        } else {
            continue;
        }
        // A button gets no event of its own when the pointer leaves, so OnTimer looks for that.
        SetTimer(timers[i], 50);
        changed = true;
    }
    if (changed)
        RedrawCaption();
    else
        plat::Dialog::mouseMoveEvent(e);
}

void CCaptionButtonDlg::mousePressEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    if (!HasCaption())
        return plat::Dialog::mousePressEvent(e);
    if (e->button() == Qt::RightButton && OverVisibleButton(m_mouse))
        return;
    if (e->button() != Qt::LeftButton)
        return plat::Dialog::mousePressEvent(e);
    bool any = false;
    for (CCaptionButton* b : {&m_button1, &m_button2}) {
        if (b->IsVisible() && b->HitTest(m_mouse.x(), m_mouse.y()) && b->IsEnabled() &&
            b->GetState() != CCaptionButton::Pressed) {
            b->SetState(CCaptionButton::Pressed);
            b->SetArmed(TRUE);
            any = true;
        }
    }
    if (any) {
        RedrawCaption();
        // The capture brings the release here even when it happens outside the window.
        SetCapture(GetSafeHwnd());
        return;
    }
    // The close box acts on the press, without waiting for the release, and is tested after the
    // caption buttons.
    if ((m_style & WS_SYSMENU) && CloseBox().PtInRect(CPoint(m_mouse.x(), m_mouse.y()))) {
        reject();
        return;
    }
    plat::Dialog::mousePressEvent(e);
}

void CCaptionButtonDlg::mouseReleaseEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    if (!HasCaption() || e->button() != Qt::LeftButton)
        return plat::Dialog::mouseReleaseEvent(e);
    if (GetCapture() == GetSafeHwnd())
        ReleaseCapture();
    // Looked up before disarming, because the test needs the armed flag. The handlers run last,
    // with the capture released and both buttons disarmed, so one that opens another window leaves
    // no press pending.
    CCaptionButton* hit = nullptr;
    for (CCaptionButton* b : {&m_button1, &m_button2})
        if (!hit && b->IsVisible() && b->IsArmed() && b->IsEnabled() && b->HitTest(m_mouse.x(), m_mouse.y()))
            hit = b;
    // A press that ends elsewhere disarms both without a click.
    const bool wasArmed = m_button1.IsArmed() || m_button2.IsArmed();
    m_button1.SetArmed(FALSE);
    m_button2.SetArmed(FALSE);
    if (hit == &m_button1)
        OnCaptionButton1();
    else if (hit == &m_button2)
        OnCaptionButton2();
    if (!hit && !wasArmed)
        plat::Dialog::mouseReleaseEvent(e);
}

void CCaptionButtonDlg::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (HasCaption() && OverVisibleButton(e->position().toPoint()))
        return;
    plat::Dialog::mouseDoubleClickEvent(e);
}

void CCaptionButtonDlg::leaveEvent(QEvent* e)
{
    // A point outside the buttons; otherwise the last position could keep one looking hot after
    // the pointer has left the window.
    m_mouse = QPoint(-1, -1);
    plat::Dialog::leaveEvent(e);
}

void CCaptionButtonDlg::OnTimer(UINT_PTR id)
{
    bool changed = false;
    const UINT_PTR timers[2] = {kTimer1, kTimer2};
    CCaptionButton* buttons[2] = {&m_button1, &m_button2};
    // Checks both buttons whichever timer fired, and stops a button's timer once it is back to
    // normal. A button dragged off stays armed, which lets mouseMoveEvent press it again on
    // return.
    for (int i = 0; i < 2; ++i) {
        CCaptionButton& b = *buttons[i];
        if (b.IsVisible() && !b.HitTest(m_mouse.x(), m_mouse.y()) && b.GetState() != CCaptionButton::Normal &&
            b.IsEnabled()) {
            b.SetState(CCaptionButton::Normal);
            KillTimer(timers[i]);
            changed = true;
        }
    }
    (void)id;
    if (changed)
        RedrawCaption();
}

LRESULT CCaptionButtonDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message goes on to the base class as well, so handling a timer here does not consume it.
    if (message == WM_TIMER && HasCaption() && (wParam == kTimer1 || wParam == kTimer2))
        OnTimer(wParam);
    return plat::Dialog::OnMessage(message, wParam, lParam);
}
