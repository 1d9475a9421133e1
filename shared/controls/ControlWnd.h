#pragma once
// The base of the terminal's own controls: a widget that is also a window of
// numbered messages, carries its resource id as its object name, holds its
// text as display (Big5) bytes and reports to its owner with WM_COMMAND.
//
// Owner-drawn faces are composed in a memory bitmap and copied in one block;
// nothing is erased under them.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <functional>
#include <string>

// Notification codes of WM_COMMAND (high word of wParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD STN_CLICKED = 0;
constexpr WORD EN_UPDATE = 0x0400;

// Owner-draw item states.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT itemState;
    int itemID;
    CDC* dc;
    CRect rcItem;
};

namespace controls {

// The window of a widget, when it is one: the widget itself or a Wnd that
// shows it.
HWND WindowOf(QWidget* widget);

class CControlWnd : public QWidget, public plat::Wnd {
public:
    explicit CControlWnd(QWidget* parent = nullptr, int id = 0);

    int GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(int id);
    // Display (Big5) text.
    virtual void SetWindowText(const char* big5);
    const std::string& GetWindowText() const { return m_text; }
    // Where notifications go; by default the nearest parent that is a window.
    void SetOwner(HWND owner) { m_owner = owner; }
    HWND GetOwner() const;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* widget() override { return this; }

    // The face as it is painted now (for the gallery and pixel checks).
    QImage RenderFace();

protected:
    // Sends WM_COMMAND (id, code) with this window as lParam to the owner.
    void NotifyOwner(WORD code);
    // Draws the face on a memory DC of the client size.
    virtual void PaintFace(CDC& dc, const CRect& client) = 0;
    // Faces that let the parent show through start from a clear image.
    virtual bool transparentFace() const { return false; }
    void paintEvent(QPaintEvent*) override;

private:
    int m_id = 0;
    std::string m_text;
    HWND m_owner = nullptr;
};

// An owner-drawn push button: pressed while the left button is held down over
// it (or the space bar is down), clicked when released over it; hover
// follows the mouse.
class COwnerDrawButton : public CControlWnd {
public:
    explicit COwnerDrawButton(QWidget* parent = nullptr, int id = 0);

    bool pressed() const { return m_pressed; }
    bool hovered() const { return m_hover; }
    // The item state a paint would see.
    UINT ItemState() const;
    // Called on each click after the owner was told (for owners that are
    // plain widgets, not windows).
    void SetClickHandler(std::function<void()> handler) { m_clickHandler = std::move(handler); }

protected:
    virtual void DrawItem(const DRAWITEMSTRUCT& item) = 0;
    virtual void OnClicked() {}
    virtual void OnHoverChanged() {}
    void SetHover(bool hover);
    void PaintFace(CDC& dc, const CRect& client) override;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Click();

    bool m_pressed = false;
    bool m_tracking = false;
    bool m_spaceDown = false;
    bool m_hover = false;
    std::function<void()> m_clickHandler;
};

} // namespace controls
