/*
 * Starts the keyboard genie from typed characters. A letter, digit, '.' or '?' runs it at once,
 * while the two bytes of a double-byte character arrive in separate messages and are gathered in
 * one shared Collect. The second byte sets a 10 ms timer on the genie's window, and the text waits
 * for TakeCollectedGenieText.
 */
#include "terminal/view/GenieKeys.h"

#include "platform/wnd/Wnd.h"

#include <QPoint>
#include <QWidget>

#include <cctype>

namespace {

struct Collect {
    HWND window = nullptr;
    std::string bytes;
    bool collecting = false;
    bool complete = false;
};

Collect& Collected()
{
    static Collect c;
    return c;
}

// Screen coordinates; (0, 0) when the window has no widget.
POINT LowerRight(HWND window)
{
    plat::Wnd* w = plat::FromHandle(window);
    QWidget* widget = w ? w->widget() : nullptr;
    if (!widget)
        return {0, 0};
    const QPoint p = widget->mapToGlobal(QPoint(widget->width(), widget->height()));
    return {p.x(), p.y()};
}

bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

} // namespace

// Returns 1 only after running the genie; collected bytes also give 0.
int OpenKeyboardGenieOnKey(UINT message, WPARAM wParam, HWND window, int* busy)
{
    if (message != WM_CHAR || wParam > 0xFF)
        return 0;
    const unsigned char ch = static_cast<unsigned char>(wParam);
    Collect& c = Collected();

    if (c.collecting) {
        c.collecting = false;
        // Both bytes must reach the same window.
        if (window == c.window && IsTrailByte(ch)) {
            c.bytes += static_cast<char>(ch);
            c.complete = true;
            GenieHost* genie = GenieHost::Get();
            if (HWND main = genie ? genie->GenieWindow() : nullptr)
                SetTimer(main, kGenieTimerId, 10);
            return 0;
        }
        // Not the second half of the character: start over with this byte.
        c.bytes.clear();
    }
    // A lead byte replaces any text not yet taken.
    if (ch >= 129 && ch <= 254) {
        c.window = window;
        c.bytes.assign(1, static_cast<char>(ch));
        c.collecting = true;
        c.complete = false;
        return 0;
    }
    if (!(std::isdigit(ch) || std::isalpha(ch) || ch == '.' || ch == '?'))
        return 0;

    GenieHost* genie = GenieHost::Get();
    if (!genie)
        return 0;
    int kind = -1;
    std::string text;
    if (busy)
        *busy = 1;
    const bool chosen = genie->RunGenie(LowerRight(window), std::string(1, static_cast<char>(ch)), kind, text);
    // Cleared before the choice is carried out, so busy covers only RunGenie.
    if (busy)
        *busy = 0;
    if (chosen && kind != -1)
        genie->RunGenieChoice(kind, text);
    return 1;
}

std::string TakeCollectedGenieText(HWND* window)
{
    Collect& c = Collected();
    if (!c.complete)
        return {};
    c.complete = false;
    if (window)
        *window = c.window;
    std::string text;
    // The swap empties the store; a second call returns an empty text and leaves *window alone.
    text.swap(c.bytes);
    return text;
}
