#pragma once
// What the trading client's application object provides to the parts below
// it: the shell steps of the trade helpers (the frame's idle lock, the help
// file, the blank view) and the login dialog's security managers.

#include "trading/link/TradeHelpers.h"
#include "trading/shell/certs/SecurityManagers.h"

#include <string>

class CPelwoRoutes final : public TradeShell {
public:
    CPelwoRoutes() = default;
    ~CPelwoRoutes();
    CPelwoRoutes(const CPelwoRoutes&) = delete;
    CPelwoRoutes& operator=(const CPelwoRoutes&) = delete;

    // Provides every route; the destructor takes back those still its own.
    void Provide();

    void RestartIdleLock(int milliseconds) override;
    bool OpenDocument(const std::string& winPath) override;
    void ActivateBlankView() override;

private:
    CSecurityManagers m_managers;
};
