#pragma once
// The edit field of the plug-in's dialogs: a flat frame drawn over the
// usual edge, lit while the mouse is over the field or while it has the
// focus; and the thin layer over the tooltip that the chart panes use.
//
// The widget keeps a margin as wide as the frame its extended styles give
// (the window frame of the system); the edit itself fills the rest. A mouse
// move over the margin is a move over the non-client frame.

#include "shared/controls/ControlWnd.h"
#include "shared/controls/TitleToolTip.h"

#include <functional>
#include <string>

class QLineEdit;

namespace moxavel {

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD ES_READONLY = 0x0800;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;

// The lit frame's colour: the shadow colour when the library loaded.
COLORREF FlatEditLitColour();
void SetFlatEditLitColour(COLORREF colour);

class CFlatEdit : public controls::CControlWnd {
public:
    explicit CFlatEdit(QWidget* parent = nullptr, int id = 0, DWORD exStyle = WS_EX_CLIENTEDGE, DWORD style = 0);
    ~CFlatEdit() override;

    // Width of the frame the extended styles give.
    int Margin() const;
    void SetStyles(DWORD exStyle, DWORD style);
    DWORD exStyle() const { return m_exStyle; }
    QLineEdit* edit() const { return m_edit; }
    void SetWindowText(const char* big5) override;
    std::string GetText() const; // display (Big5) text

    virtual void DrawFrame(BYTE lit);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    COLORREF highlightColour;
    COLORREF lightColour;
    COLORREF darkShadowColour;
    COLORREF shadowColour;
    COLORREF faceColour;
    uint8_t hot = 0;
    uint8_t hasFocus = 0;

    bool timerRunning() const { return m_timerRunning; }
    bool frameLit() const { return m_lit; }
    // Whether the cursor is over the window; the screen cursor by default.
    std::function<bool()> cursorInside;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ReadColours();
    void StartTimer();
    void Place();

    QLineEdit* m_edit = nullptr;
    DWORD m_exStyle;
    DWORD m_style;
    bool m_lit = false;
    bool m_timerRunning = false;
};

class CTipCtrl : public CTitleToolTip {
public:
    // which 1 TTDT_RESHOW, 2 TTDT_AUTOPOP, 3 TTDT_INITIAL; -1 (nothing set)
    // for another which.
    int SetDelayTime(int which, int ms);
    int SetMaxTipWidth(int width) { return CTitleToolTip::SetMaxTipWidth(width); }
    int Activate(int flag);
    // -1 when the window cannot be made, else 0.
    int OnCreate(QWidget* owner);

    int32_t active = 0;
};

} // namespace moxavel
