/*
 * Implements a label that either composes its own face from Big5 text, a font and a background
 * brush, or lets QLabel draw it from a palette. The setters change the stored colours, font
 * description or link state; those that alter the look end in Restyle, which pushes the values
 * into QLabel for a link label and repaints either kind. A colour label's paint goes through
 * RenderFace to PaintFace, so a picture taken of it matches the screen. Clicks reach the target
 * only after EnableLink has set m_notify and a target has been stored.
 */
#include "shared/controls/LinkStatic.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace {

// The hand every link label without a pointer of its own shares.
const QCursor& SharedHandCursor()
{
    // Built on first use rather than at program start, because a QCursor needs the GUI application
    // to exist already.
    static const QCursor hand(Qt::PointingHandCursor);
    return hand;
}

} // namespace

// m_back is built from m_backColour, so the header must keep declaring the colour before the
// brush: members are initialised in declaration order.
CLinkStatic::CLinkStatic(QWidget* parent, int id, Kind kind)
    : QLabel(parent), m_kind(kind), m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_backColour(GetSysColor(COLOR_BTNFACE)), m_back(std::make_unique<CBrush>(m_backColour))
{
    SetDlgCtrlID(id);
    if (m_kind == Kind::Colour) {
        static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))->GetLogFont(&m_lf);
        // The face is composed in one block; nothing is erased under it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    } else {
        const QFont gui = font();
        // A negative lfHeight asks for a character height in pixels. pixelSize() is -1 when the
        // font was set in points, hence the fallback: a 16 pixel font gives -16, a point-sized one
        // -12.
        m_lf.lfHeight = -(gui.pixelSize() > 0 ? gui.pixelSize() : 12);
        m_lf.lfWeight = FW_NORMAL;
        m_lf.lfCharSet = DEFAULT_CHARSET;
        // m_lf starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the face name stays
        // terminated.
        std::strncpy(m_lf.lfFaceName, "MS Shell Dlg", LF_FACESIZE - 1);
    }
    m_font.CreateFontIndirect(&m_lf);
    if (m_kind == Kind::Link)
        Restyle();
}

CLinkStatic::~CLinkStatic() { m_font.DeleteObject(); }

void CLinkStatic::SetDlgCtrlID(int id)
{
    m_id = id;
    // Id 0 leaves the object name alone, so a label that goes from 5 to 0 is still named "5".
    if (id)
        setObjectName(QString::number(id));
}

LRESULT CLinkStatic::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Nothing is erased here, since the paint covers the whole face and an erase before it would
    // only flicker.
    case WM_ERASEBKGND: return 0;
    case WM_SETTEXT: SetWindowText(reinterpret_cast<const char*>(lParam)); return TRUE;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

void CLinkStatic::SetWindowText(const char* big5)
{
    m_text = big5 ? big5 : "";
    // The label's text as well, so that what reads labels reads this one.
    setText(plat::DecodeText(950, m_text.c_str()));
    update();
}

CLinkStatic& CLinkStatic::SetWindowTextFromString(const std::string& big5)
{
    SetWindowText(big5.c_str());
    return *this;
}

void CLinkStatic::Restyle()
{
    // Only a link label needs its values handed to QLabel; a colour label reads them afresh in
    // PaintFace. Without the auto-fill, QLabel would leave the Window colour undrawn.
    if (m_kind == Kind::Link) {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, plat::ToQColor(m_textColour));
        pal.setColor(QPalette::Window, plat::ToQColor(m_backColour));
        setPalette(pal);
        setAutoFillBackground(true);
        setFont(m_font.qfont());
    }
    // Redrawn at once, not at the next idle paint.
    update();
    repaint();
}

CLinkStatic& CLinkStatic::SetTextColour(COLORREF c)
{
    m_textColour = c;
    Restyle();
    return *this;
}

CLinkStatic& CLinkStatic::SetBackColour(COLORREF c)
{
    m_backColour = c;
    m_back = std::make_unique<CBrush>(c);
    Restyle();
    return *this;
}

CLinkStatic& CLinkStatic::SetFontBold(BOOL bold)
{
    m_lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // The font is rebuilt before Restyle, which passes m_font on to QLabel and would otherwise
    // hand over the old one.
    RebuildFont();
    Restyle();
    return *this;
}

CLinkStatic& CLinkStatic::SetUnderline(BOOL underline)
{
    m_lf.lfUnderline = underline ? 1 : 0;
    RebuildFont();
    Restyle();
    return *this;
}

void CLinkStatic::RebuildFont()
{
    // m_lf is the lasting description and m_font only its product, so a change of style goes into
    // m_lf first. The old font object is released before the member is reused.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_lf);
}

CLinkStatic& CLinkStatic::EnableLink(BOOL enable)
{
    m_linkEnabled = enable ? 1 : 0;
    m_notify = enable != 0;
    return *this;
}

CLinkStatic& CLinkStatic::SetLinkCursor(const QCursor& cursor)
{
    m_cursor = cursor;
    // Once set, this stays set, and a later SetLinkTarget leaves the owner's cursor in place.
    m_ownCursor = true;
    setCursor(cursor);
    return *this;
}

CLinkStatic& CLinkStatic::SetLinkTarget(const std::string& target)
{
    m_target = target;
    // A colour label given a target shows the hand unless the owner chose a
    // cursor; a link label shows it always (on entering).
    if (m_kind == Kind::Colour && !m_ownCursor) {
        if (m_target.empty())
            unsetCursor();
        else
            setCursor(SharedHandCursor());
    }
    return *this;
}

QCursor CLinkStatic::LinkCursor() const { return m_ownCursor ? m_cursor : SharedHandCursor(); }

QSize CLinkStatic::sizeHint() const
{
    // A plain QWidget without a layout has no preferred size, which keeps the text of a colour
    // label from influencing layouts.
    return m_kind == Kind::Colour ? QWidget::sizeHint() : QLabel::sizeHint();
}

QSize CLinkStatic::minimumSizeHint() const
{
    return m_kind == Kind::Colour ? QWidget::minimumSizeHint() : QLabel::minimumSizeHint();
}

QImage CLinkStatic::RenderFace()
{
    // A link label is grabbed through its normal paint. A colour label must not be, because its
    // paintEvent calls this method and the two would recurse.
    if (m_kind == Kind::Link)
        return width() > 0 && height() > 0 ? grab().toImage() : QImage();
    QImage image(std::max(width(), 0), std::max(height(), 0), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::black);
    CDC dc(&image);
    PaintFace(dc, CRect(0, 0, width(), height()));
    return image;
}

void CLinkStatic::PaintFace(CDC& dc, const CRect& client)
{
    // The background goes down first, then the text in transparent mode, so that the glyphs do not
    // bring boxes of their own.
    dc.FillRect(&client, m_back.get());
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);
    CRect r = client;
    // DT_NOPREFIX shows an "&" as itself, and -1 makes the length run to the terminating zero. The
    // rectangle is a copy because DrawText takes a modifiable one.
    dc.DrawText(m_text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    if (old)
        dc.SelectObject(old);
}

void CLinkStatic::paintEvent(QPaintEvent* e)
{
    if (m_kind == Kind::Link) {
        QLabel::paintEvent(e);
        return;
    }
    if (width() <= 0 || height() <= 0)
        return;
    const QImage face = RenderFace();
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}

void CLinkStatic::enterEvent(QEnterEvent* e)
{
    if (m_kind == Kind::Link)
        setCursor(LinkCursor());
    QLabel::enterEvent(e);
}

void CLinkStatic::mousePressEvent(QMouseEvent* e)
{
    // Without the notify style the label gets no clicks at all. The target
    // opens through the platform, never through a command line.
    if (m_notify && e->button() == Qt::LeftButton && !m_target.empty()) {
        // A provided opener replaces the desktop entirely: its result is not looked at, and
        // OpenUrl runs only when there is none.
        if (LinkOpener* opener = LinkOpener::Get())
            opener->Open(m_target);
        else
            plat::OpenUrl(m_target);
    }
    QLabel::mousePressEvent(e);
}

CLinkStatic* SetWindowTextFromString(CLinkStatic* wnd, const std::string& text)
{
    if (wnd)
        wnd->SetWindowText(text.c_str());
    return wnd;
}
