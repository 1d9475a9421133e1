#pragma once
// The static text of the client's dialogs: its own colour, background and
// font, and optionally a link that opens its target when clicked.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QCursor>
#include <QLabel>

#include <functional>
#include <string>

class CLinkStatic : public QLabel, public plat::Wnd {
public:
    explicit CLinkStatic(QWidget* parent = nullptr);
    ~CLinkStatic() override;

    QWidget* widget() override { return this; }

    // Display bytes (Big5).
    CLinkStatic& SetWindowTextFromString(const std::string& text);
    CLinkStatic& SetTextColour(COLORREF colour);
    CLinkStatic& SetUnderline(int flag);
    void RebuildFont();
    CLinkStatic& EnableLink(int flag);
    CLinkStatic& SetLinkCursor(const QCursor& cursor);
    void SetLinkTarget(const std::string& target);

    COLORREF TextColour() const { return m_textColour; }
    COLORREF BackColour() const { return m_backColour; }
    int LinkEnabled() const { return m_link; }
    // Whether clicks reach the label (the notify style EnableLink sets).
    bool Notifies() const { return m_notify; }
    const std::string& LinkTarget() const { return m_target; }
    const LOGFONT& LogFont() const { return m_lf; }
    // The pointer the label shows over itself: its own, else the shared hand.
    QCursor LinkCursor() const;

    // Opens a link target (GBK); tests record it instead.
    using Opener = std::function<bool(const std::string& target)>;
    static void SetOpener(Opener opener);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void Restyle();

    COLORREF m_textColour;
    COLORREF m_backColour;
    LOGFONT m_lf{};
    CFont m_font;
    int m_link = 1;
    bool m_notify = false;
    bool m_ownCursor = false;
    QCursor m_cursor;
    std::string m_target;
};
