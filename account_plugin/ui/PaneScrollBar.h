#pragma once
// The grid panes' own scroll bar: a border, two arrow boxes, the track and
// a dotted thumb that shrinks with the number of positions down to a
// minimum. Every change of position is sent to the owner's window with the
// owner's message (wParam the position).

#include "shared/controls/ControlWnd.h"

namespace moxavel {

class CPaneScrollBar : public controls::CControlWnd {
public:
    explicit CPaneScrollBar(QWidget* parent = nullptr, int id = 0);

    // orientation 1 horizontal, 0 vertical, -1 none (draws and reacts to nothing).
    void SetNotify(int orientation, HWND notifyWindow, UINT notifyMessage);
    void SetColors(COLORREF border, int borderWidth, COLORREF face, COLORREF thumb);
    // count = maximum + 1 (1 for a maximum of -1 or below; capped at the
    // largest count an int holds).
    void SetRange(int minimum, int maximum);
    int SetPos(int position);
    void Draw(CDC& dc, const CRect& client);
    // action 0 to the pointer (only while dragging), 1 one step back, 2 one
    // step forward.
    void Track(int x, int y, int action);

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int position() const { return m_position; }
    int count() const { return m_count; }
    int minimum() const { return m_minimum; }
    bool dragging() const { return m_released == 0; }
    // Geometry of the current size: arrow box, track, thumb length, step.
    struct Geometry {
        int g;
        int track;
        double thumb;
        double step;
    };
    Geometry Measure() const;
    // Where the thumb of a position starts along the bar.
    int ThumbStart(int position) const;

    static constexpr COLORREF kDefaultThumb = 0x0500FF;
    static constexpr COLORREF kDefaultFace = 0xDCDC50;
    static constexpr COLORREF kDefaultBorder = 0x0000FF;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Press(int x, int y);
    void Release();
    void DrawArrow(CDC& dc, int x, int y, int size, int direction);
    void DrawThumb(CDC& dc, int left, int top, int right, int bottom, COLORREF colour);

    HWND m_notifyWindow = nullptr;
    UINT m_notifyMessage = 0;
    int32_t m_orientation = 0;
    int32_t m_borderWidth = 1;
    COLORREF m_thumbColour = kDefaultThumb;
    COLORREF m_faceColour = kDefaultFace;
    COLORREF m_borderColour = kDefaultBorder;
    int32_t m_released = 1;
    int32_t m_position = 0;
    int32_t m_minimum = 0;
    int32_t m_count = 100;
};

} // namespace moxavel
