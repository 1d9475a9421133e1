#pragma once
// A static text turned into a hyperlink: coloured, optionally underlined
// text, a tool tip with the target, and a click that either opens the
// target through the platform or posts the owner's message to the owner.

#include "shared/controls/ControlWnd.h"

#include <functional>
#include <string>

constexpr UINT SS_LEFT = 0x0000;
constexpr UINT SS_CENTER = 0x0001;
constexpr UINT SS_RIGHT = 0x0002;
constexpr UINT SS_NOTIFY = 0x0100;
constexpr UINT SS_CENTERIMAGE = 0x0200;

class CUrlLink : public controls::CControlWnd {
public:
    // How targets are opened: true when opened. The platform's desktop
    // opener by default; tests put their own in place.
    using Opener = std::function<bool(const std::string& target)>;
    static void SetOpener(Opener opener);

    explicit CUrlLink(QWidget* parent = nullptr, int id = 0, UINT style = SS_LEFT);

    // Takes the item over: target and text fill each other, the control
    // fits its text and gets its tool tip.
    void Attach();

    void SetTarget(const char* target) { m_target = target ? target : ""; }
    const std::string& target() const { return m_target; }
    void SetClickCallback(HWND notify, UINT message);
    void SetColors(COLORREF link, COLORREF visited);
    void SetVisited(BOOL visited);
    void SetUnderline(BOOL underline);
    bool visited() const { return m_visited; }
    bool underline() const { return m_underline; }
    UINT style() const { return m_style; }

    // The text of the failure message for an open result code.
    static std::string FailureText(int code);

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    bool transparentFace() const override { return true; }
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void FitToText();
    void OnClicked();
    // > 32 on success, else the failure code.
    int OpenTarget();

    COLORREF m_link = RGB(0, 128, 0);
    COLORREF m_visitedColour = RGB(128, 128, 64);
    bool m_visited = false;
    bool m_underline = true;
    bool m_fitToText = true;
    std::string m_target;
    HWND m_notify = nullptr;
    UINT m_notifyMessage = 0;
    UINT m_style;
    bool m_pressed = false;
};
