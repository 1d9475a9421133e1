#pragma once
// The progress bar of the long-running dialogs and windows: a colour
// gradient laid over the whole width and revealed from the left up to the
// current position, composed off screen and shown with one copy.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

// A DC that draws into a bitmap of the target's clip box and puts the
// picture on the target in one copy when it goes out of scope.
class COffscreenDC : public CDC {
public:
    explicit COffscreenDC(CDC* target);
    ~COffscreenDC() override;
    const CRect& rect() const { return m_rect; }
    bool offscreen() const { return m_offscreen; }

private:
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    CDC* m_target;
    CRect m_rect;
    bool m_offscreen = false;
};

class CPercentProgressCtrl : public QWidget, public plat::Wnd {
public:
    // The terminal's colours; the trading client passes its own.
    static constexpr COLORREF kStartColour = RGB(128, 64, 255);
    static constexpr COLORREF kEndColour = RGB(255, 0, 128);
    static constexpr COLORREF kTradingStartColour = RGB(0, 255, 0);
    static constexpr COLORREF kTradingEndColour = RGB(0, 0, 255);

    explicit CPercentProgressCtrl(QWidget* parent = nullptr, int id = 0, COLORREF start = kStartColour,
                                  COLORREF end = kEndColour);

    // Each returns what the control answers: the previous range, position or step.
    LRESULT SetRange32(int lower, int upper);
    LRESULT SetRange(short lower, short upper);
    int SetPos(int pos);
    int SetStep(int step);
    int StepIt();

    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    int pos() const { return m_pos; }
    int step() const { return m_step; }

    // Width of the revealed bar on a client area of the given width: 0 at or
    // below the lower bound, the whole width at or above the upper bound,
    // measured from the lower bound in between. An empty or reversed range
    // shows nothing.
    static int BarWidth(int lower, int upper, int pos, int clientWidth);
    // Paints the face on a DC over the client rectangle.
    void PaintFace(CDC* dc, const CRect& client);

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* widget() override { return this; }
    QSize sizeHint() const override { return QSize(200, 16); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void DrawGradient(CDC* dc, const CRect& client, int barWidth);

    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
    int m_pos = 0;
    COLORREF m_start;
    COLORREF m_end;
    COLORREF m_background;
};
