#pragma once
// The host view window the panes live in: its client rectangle, screen
// points, its widget, and a device context on its face. The host's window
// keeps a retained surface (plat::WndWidget); while the host paints, the
// context draws with the host's own painter, otherwise on the surface,
// which is then shown.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

class QWidget;
class QPainter;

namespace plat {
class WndWidget;
}

namespace moxavel {

QWidget* HostWidget(HWND hwnd);
// Empty for a handle that names no window.
CRect HostClientRect(HWND hwnd);
CPoint HostClientToScreen(HWND hwnd, CPoint p);

class CHostDC : public CDC {
public:
    explicit CHostDC(HWND hwnd);
    ~CHostDC() override;
    CHostDC(const CHostDC&) = delete;
    CHostDC& operator=(const CHostDC&) = delete;

private:
    plat::WndWidget* m_window = nullptr;
    QPainter* m_borrowed = nullptr;
};

} // namespace moxavel
