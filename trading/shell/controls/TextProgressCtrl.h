#pragma once
// A progress bar painted as a colour gradient from green to blue.

#include "platform/gdi/Gdi.h"

#include <QWidget>

class CTextProgressCtrl : public QWidget {
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    // Keeps both bounds; the position goes to the lower one. Returns the
    // previous range (lower in the low word, upper in the high word).
    int SetRange(int lower, int upper);
    // Returns the previous position.
    int SetPos(int position);
    int GetPos() const { return m_pos; }
    void SetColours(COLORREF start, COLORREF end) { m_start = start; m_end = end; update(); }

    // Paints the bar into a DC of the given client size.
    void PaintTo(CDC* dc, int width, int height) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lower = 0, m_upper = 100, m_pos = 0;
    COLORREF m_start = RGB(0, 255, 0), m_end = RGB(0, 0, 255);
    COLORREF m_back;
};
