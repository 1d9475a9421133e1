#pragma once
// The shell's dialogs answered by a test: each answer is the test's
// function, or the plain answer (IDCANCEL, no update, IDOK) without one.

#include <functional>
#include <string>

#include "platform/base/WinTypes.h"
#include "trading/shell/ShellDialogs.h"

namespace shelltest {

class FakeShellDialogs final : public ShellDialogs {
public:
    std::function<int()> verifyUser;
    std::function<bool(const std::string& notes, const std::string& package, uint16_t version)> offerUpdate;
    std::function<int(int mode, const char* gbk)> tradePrompt;

    int VerifyUser() override { return verifyUser ? verifyUser() : IDCANCEL; }
    bool OfferUpdate(const std::string& notes, const std::string& package, uint16_t version) override
    {
        return offerUpdate ? offerUpdate(notes, package, version) : false;
    }
    int TradePrompt(int mode, const char* gbk) override { return tradePrompt ? tradePrompt(mode, gbk) : IDOK; }
};

} // namespace shelltest
