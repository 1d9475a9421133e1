/*
 * Shows a label whose text acts as a hyperlink. Attach readies the control: it reconciles target
 * and text, shrinks the geometry to the text and sets the tool tip. A left press and release
 * inside the control lead to OnClicked, which posts the owner's message when one is set and
 * otherwise opens the target. The outcome of opening is kept in the visited flag, which picks the
 * colour of the next paint. The opener is shared by all links of the process.
 */
#include "shared/controls/UrlLink.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace {

// Built on first use, so SetOpener does not depend on the order of static initialisation. While
// the function held here is empty, OpenTarget falls back to plat::OpenUrl.
CUrlLink::Opener& opener()
{
    static CUrlLink::Opener o;
    return o;
}

} // namespace

void CUrlLink::SetOpener(Opener o) { opener() = std::move(o); }

CUrlLink::CUrlLink(QWidget* parent, int id, UINT style) : CControlWnd(parent, id), m_style(style)
{
    // The parent's background shows through the text.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CUrlLink::Attach()
{
    m_style |= SS_NOTIFY;
    // Only an empty side is filled, so a target set before Attach may differ from the visible
    // text. If both are empty they stay empty, and a click then gives failure code 2.
    if (m_target.empty())
        m_target = GetWindowText();
    if (GetWindowText().empty())
        SetWindowText(m_target.c_str());
    // Needs the final text, since the box is measured from it.
    FitToText();
    setCursor(Qt::ArrowCursor);
    setToolTip(plat::DecodeText(950, m_target.c_str()));
}

void CUrlLink::FitToText()
{
    if (!m_fitToText)
        return;
    const QFontMetrics fm(font());
    const QString text = plat::DecodeText(950, GetWindowText().c_str());
    const int cx = fm.horizontalAdvance(text);
    const int cy = fm.height();
    CRect r(x(), y(), x() + width(), y() + height());
    if (m_style & SS_CENTERIMAGE) {
        // d is the margin taken off at each end: a height of 30 with a text of 16 gives 7 and
        // leaves 16. A text larger than the control makes d negative, and the box grows about its
        // centre.
        const int d = (r.Height() - cy) / 2;
        r.top += d;
        r.bottom -= d;
    } else {
        r.bottom = r.top + cy;
    }
    // The low two style bits hold the horizontal alignment. The box keeps its centre, right or
    // left edge accordingly, so the text does not move when the box shrinks.
    if ((m_style & 0x3) == SS_CENTER) {
        const int d = (r.Width() - cx) / 2;
        r.left += d;
        r.right -= d;
    } else if ((m_style & 0x3) == SS_RIGHT) {
        r.left = r.right - cx;
    } else {
        r.right = r.left + cx;
    }
    setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void CUrlLink::SetClickCallback(HWND notify, UINT message)
{
    m_notify = notify;
    m_notifyMessage = message;
}

void CUrlLink::SetColors(COLORREF link, COLORREF visited)
{
    m_link = link;
    m_visitedColour = visited;
    update();
}

void CUrlLink::SetVisited(BOOL visited)
{
    m_visited = visited != FALSE;
    update();
}

void CUrlLink::SetUnderline(BOOL underline)
{
    m_underline = underline != FALSE;
    update();
}

void CUrlLink::PaintFace(CDC& dc, const CRect& client)
{
    QFont f = font();
    f.setUnderline(m_underline);
    dc.painter()->setFont(f);
    CRect r = client;
    UINT format = DT_NOPREFIX | DT_SINGLELINE;
    if ((m_style & 0x3) == SS_CENTER)
        format |= DT_CENTER;
    else if ((m_style & 0x3) == SS_RIGHT)
        format |= DT_RIGHT;
    if (m_style & SS_CENTERIMAGE)
        format |= DT_VCENTER;
    // Drawn with the label's own font (underlined copy when asked).
    QPainter* p = dc.painter();
    p->setPen(plat::ToQColor(m_visited ? m_visitedColour : m_link));
    int flags = Qt::TextSingleLine;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : ((format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    p->drawText(QRect(r.left, r.top, r.Width(), r.Height()), flags, plat::DecodeText(950, GetWindowText().c_str()));
}

void CUrlLink::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
    CControlWnd::mousePressEvent(e);
}

void CUrlLink::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared before OnClicked, which can put up a message box, so no stale press is left for a
    // later release.
    m_pressed = false;
    CControlWnd::mouseReleaseEvent(e);
    if (click)
        OnClicked();
}

void CUrlLink::OnClicked()
{
    // A non-zero message hands the click to the owner: the target is not opened and the visited
    // flag stays as it was.
    if (m_notifyMessage) {
        PostMessage(m_notify, m_notifyMessage, 0, 0);
        return;
    }
    const int result = OpenTarget();
    // Follows the ShellExecute convention, where results above 32 mean success.
    if (result > 32) {
        m_visited = true;
        update();
        return;
    }
    QApplication::beep();
    const std::string text = "Unable to open hyperlink:\n\n" + FailureText(result);
    AppMessageBox(nullptr, text.c_str(), MB_ICONEXCLAMATION | MB_OK);
    m_visited = false;
    update();
}

// Turns the opener's yes or no into a result code: 33 passes the test in OnClicked, while 31 and
// the 2 for an empty target select a text in FailureText.
int CUrlLink::OpenTarget()
{
    // The target goes to the platform's opener as one argument; no command
    // line is ever built from it.
    if (m_target.empty())
        return 2;
    const bool ok = opener() ? opener()(m_target) : plat::OpenUrl(m_target);
    return ok ? 33 : 31;
}

std::string CUrlLink::FailureText(int code)
{
    switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    // A code without its own text, such as 1, gives "Unknown Error (1) occurred."; even the
    // longest int fits the buffer.
    default: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Unknown Error (%d) occurred.", code);
        return buf;
    }
    }
}
