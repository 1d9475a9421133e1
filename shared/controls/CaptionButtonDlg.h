#pragma once
// A dialog that draws up to two extra buttons, each an icon and a short
// text, into its own caption bar left of the standard caption buttons, and
// reports clicks on them to its derived class. The window is frameless and
// paints its caption itself, so the buttons sit where a user expects them.

#include "platform/gdi/Gdi.h"
#include "platform/ui/Dialog.h"

#include <QImage>

#include <string>
#include <vector>

class CCaptionButtonDlg;

class CCaptionButton {
public:
    enum Look { Normal = 0, Hot = 1, Pressed = 2, Disabled = 3 };

    virtual ~CCaptionButton() = default;

    // strip holds count images side by side (style 0: 4, style 1: 8); the
    // mask colour becomes see-through. Style 1 is a check button.
    void Create(const QImage& strip, int count, COLORREF mask, int style, CCaptionButtonDlg* owner, BOOL checked,
                const char* text);
    void SetRect(int left, int top, int right, int bottom) { m_rect = CRect(left, top, right, bottom); }
    const CRect& GetRect() const { return m_rect; }
    BOOL HitTest(int x, int y) const { return m_rect.PtInRect(CPoint(x, y)); }
    int SetState(int look);
    int GetState() const;
    // The image index shown.
    int ImageIndex() const { return m_state; }
    void SetCheck(BOOL checked);
    BOOL GetCheck() const { return m_checked; }
    BOOL IsEnabled() const { return GetState() != Disabled; }
    void SetArmed(BOOL armed) { m_armed = armed; }
    BOOL IsArmed() const { return m_armed; }
    BOOL IsVisible() const { return m_visible; }
    void SetVisible(BOOL visible);
    const std::string& GetText() const { return m_text; }
    void Draw(QPainter& painter) const;

private:
    CCaptionButtonDlg* m_owner = nullptr;
    CRect m_rect;
    int m_state = 0;
    BOOL m_checked = FALSE;
    BOOL m_armed = FALSE;
    BOOL m_visible = FALSE;
    std::vector<QImage> m_images;
    int m_style = 0;
    std::string m_text;
};

class CCaptionButtonDlg : public plat::Dialog {
public:
    static constexpr DWORD WS_CAPTION = 0x00C00000;
    static constexpr DWORD WS_SYSMENU = 0x00080000;
    static constexpr DWORD WS_THICKFRAME = 0x00040000;
    static constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
    static constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
    static constexpr UINT_PTR kTimer1 = 254;
    static constexpr UINT_PTR kTimer2 = 253;

    // The system sizes the caption is laid out with.
    struct Metrics {
        int cxFrame = 4, cyFrame = 4;
        int cxDlgFrame = 3, cyDlgFrame = 3;
        int cyCaption = 19;
        int cxSize = 18, cySize = 18;
    };
    static void SetMetrics(const Metrics& metrics);
    static const Metrics& GetMetrics();

    explicit CCaptionButtonDlg(QWidget* parent = nullptr, DWORD style = WS_CAPTION | WS_SYSMENU);

    void SetStyle(DWORD style);
    DWORD GetStyle() const { return m_style; }
    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    CCaptionButton& Button1() { return m_button1; }
    CCaptionButton& Button2() { return m_button2; }
    // Places both buttons from the window width and the caption style.
    void LayoutButtons();
    // Redraws the caption with the buttons.
    void RedrawCaption();
    // Buttons drawn by the last paint (none while minimised).
    int PaintedButtons() const { return m_painted; }

    virtual void OnCaptionButton1() {}
    virtual void OnCaptionButton2() {}
    virtual void CreateCaptionButtons() {}

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool HasCaption() const { return (m_style & WS_CAPTION) == WS_CAPTION; }
    bool OverVisibleButton(QPoint p) const;
    CRect CloseBox() const;
    void OnTimer(UINT_PTR id);

    BOOL m_guard = FALSE;
    CCaptionButton m_button1;
    CCaptionButton m_button2;
    DWORD m_style;
    QPoint m_mouse{-1, -1};
    int m_painted = 0;
};
