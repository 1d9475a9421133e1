/*
 * Keeps a label's look in a LOGFONT and two colours and pushes it into Qt. The colour and
 * underline setters change a field and then reach Restyle, directly or through RebuildFont, which
 * rewrites palette and font together. A left click goes to the shared opener if one is set,
 * otherwise to plat::OpenUrl, and needs both EnableLink and a target that is not empty.
 */
#include "trading/shell/controls/LinkStatic.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "trading/shell/ShellEnv.h"

#include <QMouseEvent>

#include <cstring>

namespace {
// One opener serves all labels; setting an empty function brings plat::OpenUrl back.
CLinkStatic::Opener g_openerLinkStatic;

// The hand every link label without a pointer of its own shares.
const QCursor& SharedHandCursor()
{
    static const QCursor hand(Qt::PointingHandCursor);
    return hand;
}
} // namespace

void CLinkStatic::SetOpener(Opener opener) { g_openerLinkStatic = std::move(opener); }

CLinkStatic::CLinkStatic(QWidget* parent) : QLabel(parent)
{
    m_textColour = GetSysColor(COLOR_WINDOWTEXT);
    m_backColour = GetSysColor(COLOR_BTNFACE);
    const QFont gui = font();
    // A negative height means character height in GDI. pixelSize() is -1 for a font set in points,
    // and then 12 is taken.
    m_lf.lfHeight = -(gui.pixelSize() > 0 ? gui.pixelSize() : 12);
    m_lf.lfWeight = FW_NORMAL;
    m_lf.lfCharSet = DEFAULT_CHARSET;
    // m_lf starts zeroed, so the last byte, which strncpy leaves alone, ends the name.
    std::strncpy(m_lf.lfFaceName, "MS Shell Dlg", LF_FACESIZE - 1);
    RebuildFont();
}

CLinkStatic::~CLinkStatic() { m_font.DeleteObject(); }

CLinkStatic& CLinkStatic::SetWindowTextFromString(const std::string& text)
{
    setText(plat::DecodeText(950, text.c_str()));
    return *this;
}

void CLinkStatic::Restyle()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, plat::ToQColor(m_textColour));
    pal.setColor(QPalette::Window, plat::ToQColor(m_backColour));
    setPalette(pal);
    // Without this Qt would not fill the label with the palette's Window colour.
    setAutoFillBackground(true);
    setFont(m_font.qfont());
    repaint();
}

CLinkStatic& CLinkStatic::SetTextColour(COLORREF colour)
{
    m_textColour = colour;
    Restyle();
    return *this;
}

CLinkStatic& CLinkStatic::SetUnderline(int flag)
{
    m_lf.lfUnderline = flag ? 1 : 0;
    RebuildFont();
    return *this;
}

void CLinkStatic::RebuildFont()
{
    // The old font is released before m_font takes the new one; Restyle then hands that to Qt.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_lf);
    Restyle();
}

CLinkStatic& CLinkStatic::EnableLink(int flag)
{
    m_link = flag ? 1 : 0;
    m_notify = flag != 0;
    return *this;
}

CLinkStatic& CLinkStatic::SetLinkCursor(const QCursor& cursor)
{
    // Shown from the next enterEvent on, where the pointer is set.
    m_cursor = cursor;
    m_ownCursor = true;
    return *this;
}

void CLinkStatic::SetLinkTarget(const std::string& target) { m_target = target; }

QCursor CLinkStatic::LinkCursor() const { return m_ownCursor ? m_cursor : SharedHandCursor(); }

void CLinkStatic::enterEvent(QEnterEvent* event)
{
    setCursor(LinkCursor());
    QLabel::enterEvent(event);
}

void CLinkStatic::mousePressEvent(QMouseEvent* event)
{
    // Without the link style the label gets no clicks at all.
    if (m_notify && event->button() == Qt::LeftButton && !m_target.empty()) {
        if (g_openerLinkStatic) g_openerLinkStatic(m_target);
        else plat::OpenUrl(m_target);
    }
    QLabel::mousePressEvent(event);
}
