#pragma once
// The splash picture shown while the terminal connects: qor.bmp from the
// program folder in a topmost popup, one at a time, gone after 35 s, on
// any key or mouse press (which it swallows) or when HideSplash is called.

#include "platform/base/WinTypes.h"

#include <QImage>
#include <QWidget>

#include <functional>

class CSplashWnd : public QWidget {
public:
    static constexpr int kLifeMs = 35000;
    CSplashWnd(const QImage& image, QWidget* owner);
    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage m_image;
    QWidget* m_owner;
};

// Starts a splash's life: `expire` runs once after `ms` on the GUI thread
// (a Qt single-shot timer owned by the splash by default). Tests put their
// own clock here to end a splash's 35 s at once.
using SplashLifeTimer = std::function<void(CSplashWnd* splash, int ms, std::function<void()> expire)>;
SplashLifeTimer& SplashLifeTimerHook();

// Set by the start-up after its screen-size check.
void SetSplashAllowed(int allowed);
// Shows the splash when allowed and none is shown; a missing or broken
// qor.bmp shows nothing.
void ShowSplash(QWidget* owner = nullptr);
void HideSplash();
// The splash shown now, or nullptr.
CSplashWnd* CurrentSplash();
// For each message before it is handled: 1 when it closed the splash and
// is swallowed (a button-down or key-down while the splash is shown).
int SplashFilterMessage(UINT message);
