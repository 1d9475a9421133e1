#pragma once
// The dialogs of the account settings that the shell's views ask for: the
// verify-user dialog before a security query, the relay's offer of a newer
// client and the trade prompt of the panes. The client provides them; a
// test without them gets the plain fallbacks each caller names.

#include <cstdint>
#include <string>

#include "platform/base/Route.h"

class ShellDialogs : public plat::Routed<ShellDialogs> {
public:
    // IDOK once the user proved to be the logged-in one.
    virtual int VerifyUser() = 0;
    // The relay's release notes, package and version word (GBK): true when
    // the updater was started and the connection is to be given up.
    virtual bool OfferUpdate(const std::string& notes, const std::string& package, uint16_t version) = 0;
    // The prompt dialog in trade-mode form (mode 1) or message form (mode 0
    // with the GBK text); IDOK or IDCANCEL.
    virtual int TradePrompt(int mode, const char* gbk) = 0;

protected:
    ~ShellDialogs() = default;
};
