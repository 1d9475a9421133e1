#pragma once
// The push button of the plug-in's dialogs: a flat face with a one-pixel
// frame and centred text; the face lightens while the mouse is over it, the
// text moves one pixel while it is pressed and greys when it is disabled.

#include "shared/controls/ControlWnd.h"

namespace moxavel {

class CHoverTextButton : public controls::COwnerDrawButton {
public:
    explicit CHoverTextButton(QWidget* parent = nullptr, int id = 0);

    void OnMouseMove();
    LRESULT OnMouseLeave();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool hover = false;
    COLORREF faceColour;
    COLORREF textColour = 0;
    COLORREF hoverFaceColour = 0xF2F2F2;
    static constexpr COLORREF kDisabledText = 0x808080;

    // How often the face was asked to repaint for a hover change.
    int hoverRepaints() const { return m_hoverRepaints; }

protected:
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    void OnHoverChanged() override;

private:
    void DrawFace(CDC& dc, const CRect& r, COLORREF face, COLORREF text, int shift);
    int m_hoverRepaints = 0;
};

} // namespace moxavel
