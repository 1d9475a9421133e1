#pragma once
// A widget window with a retained surface. OnPaint draws the face on the
// surface when the window was invalidated (or resized); other paints only
// copy the surface out. CClientDC draws on the same surface outside a paint
// (the XOR rubber bands of drags) and shows it without a repaint of the face.
// Mouse and size events arrive as the system's numbered messages.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QMdiSubWindow;

namespace plat {

class WndWidget : public QWidget, public Wnd {
public:
    explicit WndWidget(QWidget* parent = nullptr);
    QWidget* widget() override { return this; }

    // Draws the whole face; dc draws on the retained surface.
    virtual void OnPaint(CDC* dc);
    // The face must be drawn anew at the next paint.
    void Invalidate();
    QImage& surface();
    CRect GetClientRect() const { return CRect(0, 0, width(), height()); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void mouseMessage(UINT message, QMouseEvent* e);
    QImage m_surface;
    bool m_dirty = true;
};

// The MDI frame nearest above a view (nullptr when none); the window of
// that frame (`fallback` when there is none or it is no window of ours);
// making that frame the active one of its area.
QMdiSubWindow* FrameOf(const QWidget* view);
HWND FrameWindowOf(const QWidget* view, HWND fallback);
void ActivateFrameOf(const QWidget* view);

// A view inside a frame of the main window's MDI area: `changed(mine)` is
// called at every activation of a frame of that area, `mine` telling
// whether it is the view's own. False (and nothing connected) when no MDI
// area holds the view yet.
bool WatchFrameActivation(QWidget* view, std::function<void(bool mine)> changed);

} // namespace plat

// Draws on a window's retained surface outside its paint.
class CClientDC : public CDC {
public:
    explicit CClientDC(plat::WndWidget* window);
    ~CClientDC() override;

private:
    plat::WndWidget* m_window;
};
