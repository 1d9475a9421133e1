#pragma once
// An owner-drawn push (or check) button whose face shows the dialog's own
// background, a 3-D or flat border and its caption in chosen colours; in
// flat mode the border shows only while the mouse is over it.

#include "shared/controls/ControlWnd.h"

#include <QImage>

constexpr UINT BS_PUSHBUTTON = 0x0;
constexpr UINT BS_DEFPUSHBUTTON = 0x1;
constexpr UINT BS_CHECKBOX = 0x2;
constexpr UINT BS_AUTOCHECKBOX = 0x3;

class CRichButton : public controls::COwnerDrawButton {
public:
    enum ColourIndex { BkIn = 0, FgIn = 1, BkOut = 2, FgOut = 3, BkFocus = 4, FgFocus = 5 };

    // style: the button type of the dialog template (BS_...).
    explicit CRichButton(QWidget* parent = nullptr, int id = 0, UINT style = BS_PUSHBUTTON);

    int SetFlat(BOOL flat, BOOL repaint = TRUE);
    // 3 (nothing changed) for an index above 5.
    int SetColor(int index, COLORREF colour, BOOL repaint = TRUE);
    COLORREF GetColor(int index) const { return index >= 0 && index < 6 ? m_colours[index] : 0; }
    void SetDefaultColors(BOOL repaint = TRUE);
    // Button type 1 makes it the default button, 0 an ordinary one.
    void SetButtonStyle(UINT style);
    void SetFlatBorder(BOOL on) { m_flatBorder = on; update(); }
    void SetParentBackground(BOOL on) { m_parentBackground = on; m_cache = QImage(); update(); }

    bool isFlat() const { return m_flat; }
    bool isDefault() const { return m_default; }
    bool isCheckButton() const { return m_checkButton; }
    bool isChecked() const { return m_checked; }
    void SetCheck(bool checked) { m_checked = checked; update(); }

protected:
    virtual void DrawBackground(CDC* dc, const CRect& rc);
    virtual void DrawBorder(CDC* dc, const CRect& rc);
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    void OnClicked() override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void EndHover();
    const QImage& ParentBackground();

    bool m_flat = true;
    bool m_parentBackground = true;
    bool m_pressedLook = false;
    bool m_focused = false;
    bool m_disabled = false;
    bool m_default = false;
    bool m_checkButton = false;
    bool m_flatBorder = true;
    COLORREF m_colours[6];
    QImage m_cache;
    bool m_checked = false;
};
