#pragma once
// What the quote links report to the shell, as a test takes it: each report
// goes to the member set for it, and is dropped while that is empty.

#include "terminal/link/HqLink.h"

#include <functional>

namespace qortest {

struct TestLinkEvents : HqLinkEvents {
    std::function<void(const char* text, UINT flags)> showLinkMessage;
    std::function<void()> mainLinkLost;

    void ShowLinkMessage(const char* text, UINT flags) override
    {
        if (showLinkMessage)
            showLinkMessage(text, flags);
    }
    void MainLinkLost() override
    {
        if (mainLinkLost)
            mainLinkLost();
    }
};

} // namespace qortest
