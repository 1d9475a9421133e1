#pragma once
// Shared pieces of the control tests: an owner window that records the
// messages its controls send, pixel reads and plain mouse events.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class OwnerWindow : public QWidget, public plat::Wnd {
public:
    OwnerWindow() { resize(400, 300); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_TIMER)
            messages.push_back({message, wParam, lParam});
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    QWidget* widget() override { return this; }
    int count(UINT message) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m.message == message;
        return n;
    }
    std::vector<RecordedMessage> messages;
};

inline COLORREF Px(const QImage& image, int x, int y) { return plat::FromQColor(image.pixelColor(x, y)); }

// Sends a plain mouse move (the offscreen platform makes no enter events).
void MoveMouse(QWidget* w, int x, int y, Qt::MouseButtons buttons = Qt::NoButton);
void LeaveWidget(QWidget* w);
