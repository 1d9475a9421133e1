#include "shared/controls/LinkStatic.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/gdi/SysColor.h"

#include <QMouseEvent>

CLinkStatic::CLinkStatic(QWidget* parent, int id)
    : CControlWnd(parent, id), m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_back(std::make_unique<CBrush>(GetSysColor(COLOR_BTNFACE)))
{
    static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))->GetLogFont(&m_lf);
    m_font.CreateFontIndirect(&m_lf);
}

void CLinkStatic::Redraw()
{
    update();
    repaint();
}

CLinkStatic& CLinkStatic::SetTextColour(COLORREF c)
{
    m_textColour = c;
    Redraw();
    return *this;
}

CLinkStatic& CLinkStatic::SetBackColour(COLORREF c)
{
    m_back = std::make_unique<CBrush>(c);
    Redraw();
    return *this;
}

CLinkStatic& CLinkStatic::SetFontBold(BOOL bold)
{
    m_lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    RebuildFont();
    Redraw();
    return *this;
}

CLinkStatic& CLinkStatic::SetUnderline(BOOL underline)
{
    m_lf.lfUnderline = underline ? 1 : 0;
    RebuildFont();
    Redraw();
    return *this;
}

CLinkStatic& CLinkStatic::EnableLink(BOOL enable)
{
    m_linkEnabled = enable;
    return *this;
}

CLinkStatic& CLinkStatic::SetLinkCursor(const QCursor* cursor)
{
    m_ownCursor = cursor != nullptr;
    if (cursor)
        setCursor(*cursor);
    else
        unsetCursor();
    return *this;
}

CLinkStatic& CLinkStatic::SetLinkTarget(const char* target)
{
    m_target = target ? target : "";
    // Links show the hand unless the owner chose a cursor.
    if (!m_ownCursor) {
        if (m_target.empty())
            unsetCursor();
        else
            setCursor(Qt::PointingHandCursor);
    }
    return *this;
}

void CLinkStatic::RebuildFont()
{
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_lf);
}

void CLinkStatic::PaintFace(CDC& dc, const CRect& client)
{
    dc.FillRect(&client, m_back.get());
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);
    CRect r = client;
    dc.DrawText(GetWindowText().c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    if (old)
        dc.SelectObject(old);
}

void CLinkStatic::mousePressEvent(QMouseEvent* e)
{
    // Only labels given a target act as links; it opens through the
    // platform, never through a command line.
    if (e->button() == Qt::LeftButton && m_linkEnabled && !m_target.empty())
        plat::OpenUrl(m_target);
    CControlWnd::mousePressEvent(e);
}

controls::CControlWnd* SetWindowTextFromString(controls::CControlWnd* wnd, const std::string& text)
{
    if (wnd)
        wnd->SetWindowText(text.c_str());
    return wnd;
}
