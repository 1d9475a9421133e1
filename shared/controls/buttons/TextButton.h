#pragma once
// Two small owner-drawn buttons with hover feedback: a caption in a thin
// frame with normal, hovered, pressed, checked and disabled looks, and a
// 16 x 16 icon on a flat face.

#include "shared/controls/ControlWnd.h"

#include <QImage>

class CTextButton : public controls::COwnerDrawButton {
public:
    explicit CTextButton(QWidget* parent = nullptr, int id = 0);

    void SetTextColor(COLORREF c);
    void SetBkColor(COLORREF c);
    void SetHoverBkColor(COLORREF c);
    // Not owned; null draws with the default GUI font. No repaint.
    void SetFont(CFont* font) { m_font = font; }
    void SetCheckedTextColor(COLORREF c);
    void SetChecked(BYTE checked);
    BYTE GetChecked() const { return m_checked; }

protected:
    void DrawItem(const DRAWITEMSTRUCT& item) override;

private:
    BYTE m_checked = 0;
    COLORREF m_face;
    COLORREF m_text = 0x000000;
    COLORREF m_hoverFace;
    COLORREF m_checkedText = 0xFFFFFF;
    CFont* m_font = nullptr;
};

class CFlatButton : public controls::COwnerDrawButton {
public:
    explicit CFlatButton(QWidget* parent = nullptr, int id = 0);

    // A null image shows no icon; see-through green is left out.
    void SetIcon(const QImage& icon);
    void SetAlwaysFrame(BYTE always);
    BYTE alwaysFrame() const { return m_alwaysFrame; }

protected:
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    BYTE m_alwaysFrame = 1;
    QImage m_icon;
    COLORREF m_face;
    COLORREF m_hoverFace = 0xD6BDB5;
    COLORREF m_disabledFace = 0x848484;
};
