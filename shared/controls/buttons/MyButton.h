#pragma once
// The flat icon button of a control bar's caption strip. With its hover
// frame on it shows a raised frame while the mouse is over it; only one
// such button in the process shows the frame at a time.

#include "shared/controls/ControlWnd.h"

#include <QPixmap>

// A one-pixel 3-D frame inside r: top-left colour on the top and left
// lines, bottom-right colour on the bottom and right lines.
void DrawBevel(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight);

class CMyButton : public controls::COwnerDrawButton {
public:
    explicit CMyButton(QWidget* parent = nullptr, int id = 0);
    ~CMyButton() override;

    void SetIcon(const QPixmap& icon, int cx, int cy);
    void SetHoverFrame(bool on) { m_hoverFrame = on; update(); }
    bool HoverFrame() const { return m_hoverFrame; }
    // Whether this button shows the hover frame now.
    bool ShowsHoverFrame() const { return s_hoverOwner == this; }
    // The button that shows the hover frame, if any.
    static const CMyButton* HoverFrameOwner() { return s_hoverOwner; }

protected:
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    void OnHoverChanged() override;

private:
    QPixmap m_icon;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    bool m_hoverFrame = true;
    static CMyButton* s_hoverOwner;
};
