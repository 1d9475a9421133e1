#pragma once
// What the window-free market data and user files ask of the user: a message
// box, and handing an address to the desktop. The program's window side
// provides it at start-up; a test provides its own.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <string>

class UserNotice : public plat::Routed<UserNotice> {
public:
    // Shows the code's GBK text with the program's caption (converted for
    // display as every box of the program is); the MB_ flags pass through.
    // Returns the button id.
    virtual int Ask(HWND owner, const char* text, UINT type) = 0;
    // Opens a web address or a document with the user's desktop (GBK text).
    virtual bool OpenAddress(const std::string& target) = 0;

protected:
    ~UserNotice() = default;
};

// Asks through the provided notice. Without one (a tool that has no windows)
// the text goes to stderr and the box's default button is the answer, as a
// box does that cannot be shown.
int AskUser(HWND owner, const char* text, UINT type);
// Opens through the provided notice; false, with a line on stderr, without.
bool OpenUserAddress(const std::string& target);
// The answer of a box of this type closed unseen: its default button.
int DefaultNoticeAnswer(UINT type);
