#pragma once
// The terminal's answer to the window-free cores' questions: the program's
// message box (the GBK text converted, the program's caption) and the
// desktop's opening of addresses. The program's start-up provides one; a
// test of the window side provides its own to see the boxes its box hook
// answers.

#include "terminal/market/UserNotice.h"

#include "shared/ui/AppMessageBox.h"

#include "platform/desktop/OpenUrl.h"

class WindowNotice final : public UserNotice {
public:
    int Ask(HWND owner, const char* text, UINT type) override { return AppMessageBox(owner, text, type); }
    bool OpenAddress(const std::string& target) override { return plat::OpenUrl(target); }
};
