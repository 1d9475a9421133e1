#pragma once
// The static text with its own text colour, background colour and font that
// the dialogs of both clients use for coloured captions, notes and warnings.
// A colour label (the terminal's) paints its face itself, word-wrapped from
// the top left on its background brush; a link label (the trading client's)
// shows its text as a label does and can act as a link: underlined, a hand
// cursor, and a click that opens its target once EnableLink has turned the
// clicks on.

#include "platform/base/Route.h"
#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QCursor>
#include <QLabel>

#include <memory>
#include <string>

// What opens a link label's target (GBK); the desktop when none is provided.
class LinkOpener : public plat::Routed<LinkOpener> {
public:
    virtual bool Open(const std::string& target) = 0;

protected:
    ~LinkOpener() = default;
};

class CLinkStatic : public QLabel, public plat::Wnd {
public:
    enum class Kind { Colour, Link };

    explicit CLinkStatic(QWidget* parent = nullptr, int id = 0, Kind kind = Kind::Colour);
    ~CLinkStatic() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(int id);
    // Display (Big5) text.
    void SetWindowText(const char* big5);
    const std::string& GetWindowText() const { return m_text; }
    CLinkStatic& SetWindowTextFromString(const std::string& big5);

    CLinkStatic& SetTextColour(COLORREF c);
    CLinkStatic& SetBackColour(COLORREF c);
    CLinkStatic& SetFontBold(BOOL bold);
    CLinkStatic& SetUnderline(BOOL underline);
    // Turns the clicks on or off (the notify style; a label without it gets none).
    CLinkStatic& EnableLink(BOOL enable);
    CLinkStatic& SetLinkCursor(const QCursor& cursor);
    CLinkStatic& SetLinkTarget(const std::string& target);
    void RebuildFont();

    Kind kind() const { return m_kind; }
    COLORREF TextColour() const { return m_textColour; }
    COLORREF BackColour() const { return m_backColour; }
    const LOGFONT& LogFont() const { return m_lf; }
    // The number of background brushes the label holds (one).
    int BrushCount() const { return m_back ? 1 : 0; }
    BOOL LinkEnabled() const { return m_linkEnabled; }
    // Whether clicks reach the label (the notify style EnableLink sets).
    bool Notifies() const { return m_notify; }
    const std::string& LinkTarget() const { return m_target; }
    // The pointer a link label shows over itself: its own, else the shared hand.
    QCursor LinkCursor() const;

    // The face as it is painted now (for the gallery and pixel checks).
    QImage RenderFace();

    // A colour label takes the size its dialog gives it, whatever its text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    void PaintFace(CDC& dc, const CRect& client);
    void Restyle();

    const Kind m_kind;
    int m_id = 0;
    std::string m_text;
    COLORREF m_textColour;
    COLORREF m_backColour;
    std::unique_ptr<CBrush> m_back;
    LOGFONT m_lf{};
    CFont m_font;
    BOOL m_linkEnabled = 1;
    bool m_notify = false;
    bool m_ownCursor = false;
    QCursor m_cursor;
    std::string m_target;
};

// Sets a label's text from a string (display bytes) and returns the label.
CLinkStatic* SetWindowTextFromString(CLinkStatic* wnd, const std::string& text);
