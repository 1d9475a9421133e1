#pragma once
// The static text with its own text colour, background colour and font that
// dialogs use for coloured captions, notes and warnings. The trading
// client's labels also act as links: underlined, a hand cursor, and a click
// that opens their target through the platform.

#include "shared/controls/ControlWnd.h"

#include <QCursor>

#include <memory>

class CLinkStatic : public controls::CControlWnd {
public:
    explicit CLinkStatic(QWidget* parent = nullptr, int id = 0);

    CLinkStatic& SetTextColour(COLORREF c);
    CLinkStatic& SetBackColour(COLORREF c);
    CLinkStatic& SetFontBold(BOOL bold);
    CLinkStatic& SetUnderline(BOOL underline);
    CLinkStatic& EnableLink(BOOL enable);
    CLinkStatic& SetLinkCursor(const QCursor* cursor);
    CLinkStatic& SetLinkTarget(const char* target);
    void RebuildFont();

    COLORREF textColour() const { return m_textColour; }
    COLORREF backColour() const { return m_back ? m_back->colour() : 0; }
    const LOGFONT& logFont() const { return m_lf; }
    // The number of background brushes the label holds (one).
    int brushCount() const { return m_back ? 1 : 0; }
    const std::string& linkTarget() const { return m_target; }

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Redraw();

    COLORREF m_textColour;
    std::unique_ptr<CBrush> m_back;
    LOGFONT m_lf{};
    CFont m_font;
    BOOL m_linkEnabled = 1;
    std::string m_target;
    bool m_ownCursor = false;
};

// Sets a window's text from a string and returns the window.
controls::CControlWnd* SetWindowTextFromString(controls::CControlWnd* wnd, const std::string& text);
