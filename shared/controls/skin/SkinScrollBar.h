#pragma once
// The terminal's hand-drawn scroll bar: a gradient track, two arrow buttons
// and a thumb in colours derived from one base colour. Every change of the
// position made by the mouse is sent to the owner (message, position, id);
// SetPos is silent.

#include "shared/controls/ControlWnd.h"

constexpr UINT WM_SKINSCROLL = WM_USER + 1730; // 2130: the owners' notify message

class CSkinScrollBar : public controls::CControlWnd {
public:
    explicit CSkinScrollBar(QWidget* parent = nullptr);

    // orientation 1 horizontal, -1 inert, anything else vertical.
    void SetNotify(int orientation, HWND owner, UINT msg, int id);
    void SetBaseColor(COLORREF base);
    void SetRange(int min, int max, BOOL redraw);
    int SetPos(int pos, BOOL redraw);
    int GetPos() const { return m_pos; }

    int GetMin() const { return m_min; }
    int GetLimit() const { return m_limit; }
    bool horizontal() const { return m_orientation == 1; }
    bool inert() const { return m_orientation == -1; }
    bool dragging() const { return !m_notDragging; }
    // The thumb as last laid out (client coordinates); empty without thumb.
    CRect ThumbRect() const { return m_thumb; }
    int ThumbLength() const { return m_thumbLength; }
    bool HasArrows() const;
    bool HasThumb() const;
    // The ten part colours: border, track start/end, face start/end, light
    // edge, dark edge, face fill, arrow, grip.
    const COLORREF* Colors() const { return m_colors; }

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Along and across the bar, whatever its orientation.
    int Length() const;
    int Breadth() const;
    void LayoutThumb(int track);
    void PressAt(int along);
    void DragTo(int along);
    void Finish(int oldPos);
    void PaintFaceRect(CDC& dc, const CRect& r);
    void PaintChevron(CDC& dc, const CRect& r, int direction);

    HWND m_owner = nullptr;
    UINT m_msg = 0;
    int m_notifyId = 0;
    int m_orientation = 0;
    int m_notDragging = 1;
    float m_unitPixels = 0;
    int m_thumbLength = 0;
    CRect m_thumb;
    int m_pos = 0;
    int m_min = 0;
    int m_limit = 1;
    COLORREF m_colors[10] = {};
};
