#pragma once
// The owner-drawn push buttons of the trading client's dialogs: a framed
// face shaded from light at the top to the scheme's button colour at the
// bottom, and the red-text variant of the toolbar.

#include "platform/gdi/Gdi.h"

#include <QPushButton>
#include <QRect>

// Slots of the colour scheme the painted dialogs use (counted from 0).
constexpr int kSchemeButton = 0;
constexpr int kSchemeDialog = 1;
constexpr int kSchemeText = 3;

class CDlgButton : public QPushButton {
public:
    // The drawing states, first match wins in this order.
    enum State { kNormal = 0, kPressed = 1, kFocused = 2, kDisabled = 4 };
    static constexpr COLORREF kFrameColour = RGB(126, 157, 185);
    static constexpr COLORREF kPressedText = RGB(0, 87, 102);
    static constexpr COLORREF kFocusedText = RGB(17, 105, 153);
    static constexpr COLORREF kFocusBand = RGB(255, 228, 0);
    static constexpr COLORREF kGreyText = RGB(109, 109, 109);

    explicit CDlgButton(QWidget* parent = nullptr) : QPushButton(parent) {}

    // Draws a button of the rectangle's size at its origin; returns where
    // the text went (its top-left).
    static QPoint DrawFace(QPainter& p, const QRect& r, const QString& text, const QFont& font, int state,
                           bool alert);
    static int StateOf(const QPushButton& b);

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual bool Alert() const { return false; }
};

// Gives a dialog's control its item id and its place; returns the control.
void SetDlgItemPlace(QWidget* control, int id, const QRect& place);
template <class W>
W* PlaceDlgItem(W* control, int id, int x, int y, int w, int h)
{
    SetDlgItemPlace(control, id, QRect(x, y, w, h));
    return control;
}

// A dialog's button with its item id, text (GBK) and place, 25 high; it
// takes Return only when it is made the default.
CDlgButton* AddDlgButton(QWidget* dialog, int id, const char* gbk, int x, int y, int w = 75);

class CAlertButton : public CDlgButton {
public:
    explicit CAlertButton(QWidget* parent = nullptr) : CDlgButton(parent) {}

protected:
    bool Alert() const override { return true; }
};
