#pragma once
// Typing in a view opens the keyboard genie: a digit, a letter, "." or "?"
// opens it at once with that character; a double-byte character is first
// collected (lead byte, then trail byte) and handed over by the main
// window's timer 100, 10 ms later.

#include "platform/base/Route.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/wnd/Messages.h"

#include <string>

constexpr UINT_PTR kGenieTimerId = 100;

// The genie itself, which the main frame has; without one typing opens
// nothing.
class GenieHost : public plat::Routed<GenieHost> {
public:
    // The window whose timer 100 hands a collected character over.
    virtual HWND GenieWindow() = 0;
    // Runs the genie dialog at a screen point with its first text; true on
    // OK with a choice, whose kind and text it gives back.
    virtual bool RunGenie(POINT at, const std::string& first, int& kind, std::string& text) = 0;
    // Carries out a choice.
    virtual void RunGenieChoice(int kind, const std::string& text) = 0;

protected:
    ~GenieHost() = default;
};

// A character message (WM_CHAR) to a view window. Returns 1 when the genie
// was shown; *busy is 1 while it is open.
int OpenKeyboardGenieOnKey(UINT message, WPARAM wParam, HWND window, int* busy);
// The collected double-byte character and its window, taken by the main
// window's timer; empty when nothing was collected.
std::string TakeCollectedGenieText(HWND* window = nullptr);
