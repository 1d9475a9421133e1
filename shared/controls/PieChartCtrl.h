#pragma once
// A pie of slices in whole degrees, from twelve o'clock clockwise, with a
// legend of coloured squares in the top right corner, percentages on the
// slices of more than 25 degrees and an optional title; dragging sideways
// turns it one degree per pixel. Texts are display (Big5) text.

#include "shared/controls/ControlWnd.h"

#include <memory>
#include <string>
#include <vector>

struct PieSlice {
    COLORREF fill = 0;
    COLORREF label = 0;
    CBrush brush; // solid, of the fill colour
    int degrees = 0;
    std::string legend;
};

class CPieChartCtrl : public controls::CControlWnd {
public:
    explicit CPieChartCtrl(QWidget* parent = nullptr, int id = 0);
    ~CPieChartCtrl() override;

    // Appends a slice and repaints; 0 when it could not be kept.
    BOOL AddSlice(COLORREF fill, COLORREF label, int degrees, const char* legend);
    void RemoveAllSlices();
    void SetTitle(const char* title);

    void CalcPieRect();
    // The rim point of an angle (degrees, 0 at twelve o'clock, clockwise),
    // or the point at 0.6 of the radius when inner.
    CPoint AnglePoint(int degrees, bool inner) const;

    int SliceCount() const { return static_cast<int>(m_slices.size()); }
    const PieSlice& Slice(int i) const { return *m_slices[static_cast<size_t>(i)]; }
    const CRect& PieRect() const { return m_pieRect; }
    int StartAngle() const { return m_startAngle; }
    int TitleHeight() const { return m_titleHeight; }
    COLORREF DiscColour() const { return m_discColour; }
    COLORREF LineColour() const { return m_lineColour; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void OnButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnButtonUp();

    std::vector<std::unique_ptr<PieSlice>> m_slices;
    int m_startAngle = 0;
    COLORREF m_lineColour;
    COLORREF m_discColour = RGB(0, 0, 255);
    CRect m_pieRect;
    std::string m_title;
    int m_titleHeight = 0;
    CFont m_titleFont;
    CFont m_textFont;
    bool m_dragging = false;
    int m_lastX = 0;
    int m_lastY = 0;
};
