#pragma once
// The terminal's resizable docking bar. It docks on one side of its frame
// widget, carries a 3-pixel splitter edge on the side facing the frame's
// centre (dragging it resizes the bar), a narrow caption strip with small
// icon buttons, and floats as a tool window of a fixed size centred on the
// screen.

#include "shared/controls/ControlWnd.h"
#include "shared/controls/buttons/MyButton.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <vector>

// Control ids of the frame's dock bars; any other value means floating.
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;

// Modes of the floating size negotiation.
constexpr DWORD LM_STRETCH = 0x01;
constexpr DWORD LM_HORZ = 0x02;
constexpr DWORD LM_MRUWIDTH = 0x04;
constexpr DWORD LM_HORZDOCK = 0x08;
constexpr DWORD LM_VERTDOCK = 0x10;
constexpr DWORD LM_LENGTHY = 0x20;
constexpr DWORD LM_COMMIT = 0x40;

class CMyControlBar : public controls::CControlWnd {
public:
    enum : UINT {
        ID_BAR_HIDE = 1000,
        ID_BAR_FLOAT = 1001,
        ID_BAR_ONE_THIRD = 1002,
        ID_BAR_TWO_THIRDS = 1003,
        ID_BAR_WHOLE_SCREEN = 1004,
        ID_BAR_BACK = 1010,
        ID_BAR_FORWARD = 1011,
        ID_BAR_HOME = 1012,
    };
    static constexpr int kEdge = 3;
    static constexpr int kMinSize = 32;
    static constexpr int kFloatWidth = 760;
    static constexpr int kFloatHeight = 386;
    static constexpr int kCaption = 14;

    CMyControlBar();
    ~CMyControlBar() override;

    // The frame widget becomes the parent; cx and cy are the docked width
    // and height. The bar starts docked at the top (Dock moves it).
    virtual BOOL Create(QWidget* frame, UINT id, const char* title, int cx, int cy, DWORD style);
    virtual BOOL IsFloating() const;
    // Before Create.
    virtual void SetButtonFlags(BOOL hoverFrames, BOOL extraButtons);
    // 13 x 13 icons: hide, float (vertical), float (horizontal), one third,
    // two thirds, whole screen, back, forward, home. Owned by the caller.
    const std::vector<QPixmap>* SetImageList(const std::vector<QPixmap>* icons);
    void SetCaptionRight(BOOL right) { m_captionRight = right; OnWindowPosChanged(); }
    BOOL CaptionRight() const { return m_captionRight; }

    BOOL IsHorz() const;
    int GetHorzSize() const { return m_dockedHeight; }
    int GetVertSize() const { return m_dockedWidth; }
    UINT DockSide() const { return m_dockSide; }
    BOOL IsWholeScreen() const { return m_wholeScreen; }
    void SetWholeScreen(BOOL whole);
    void RefreshWholeScreen();
    void PostOneThirdSize();

    // Docks on a side (one of the dock bar ids) or floats (any other).
    void Dock(UINT side);
    // The frame lays out the docked bar again (its size changed).
    void RecalcLayout();
    // Where the hide command sends the keyboard focus.
    void SetFocusHandler(std::function<void()> handler) { m_focusHandler = std::move(handler); }
    // The screen size measured at start-up (tests set their own).
    static void SetScreenSize(int width, int height);
    static QSize ScreenSize();

    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) const;
    CSize CalcDynamicLayout(int length, DWORD mode);

    // The splitter edge and the client area, in bar coordinates.
    CRect EdgeRect() const { return m_edge; }
    CRect ClientArea() const;
    bool IsTracking() const { return m_tracking; }
    CRect TrackRect() const { return m_track; }
    bool TrackerShown() const;
    CMyButton* Button(UINT id) const;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Places the caption buttons; the tabbed bar lays out its tabs first.
    virtual void OnWindowPosChanged();
    // Enabled state of a command's caption button.
    virtual bool IsCommandEnabled(UINT id) const;
    virtual void OnCommand(UINT id);
    void PaintFace(CDC& dc, const CRect& client) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    QWidget* frame() const { return m_frame; }
    // Whole caption-button slot list, in layout order.
    static const UINT kButtonIds[8];

private:
    void ComputeEdge();
    void EndTracking(bool apply);
    void ShowTracker();
    void FloatCentered();

    bool m_reentry = false;
    bool m_tracking = false;
    int m_edgeWidth = kEdge;
    UINT m_dockSide = AFX_IDW_DOCKBAR_TOP;
    UINT m_lastDockSide = AFX_IDW_DOCKBAR_TOP;
    int m_minWidth = kMinSize;
    int m_minHeight = kMinSize;
    int m_dockedHeight = 200;
    int m_dockedWidth = 200;
    int m_floatWidth = kFloatWidth;
    int m_floatHeight = kFloatHeight;
    CRect m_edge;
    CRect m_track;
    CPoint m_origin;
    CMyButton* m_buttons[8] = {};
    const std::vector<QPixmap>* m_icons = nullptr;
    bool m_hoverFrames = false;
    bool m_extraButtons = false;
    bool m_wholeScreen = false;
    bool m_captionRight = true;
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_tracker;
    std::function<void()> m_focusHandler;
};
