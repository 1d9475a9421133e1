#pragma once
// What the trading client's application object provides to the parts below
// it: the shell steps of the trade helpers (the frame's idle lock, the help
// file, the blank view), the login dialog's security managers, the
// certificate engine's envelope of the connection, what the forms ask of the
// main frame, the query form's jumps to the sell and redemption forms and
// the right pane's form for answers no living form asked for.

#include "trading/formkit/FormState.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/certs/CertivoBinding.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/queries/QueryJumps.h"
#include "trading/shell/certs/SecurityManagers.h"

#include <string>

class CPelwoRoutes final : public TradeShell, public formkit::ClientFrame, public QueryJumps, public PaneForm {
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

    int MarketFilter() override;
    bool MainWindowHidden() override;

    void OpenSellForm(const dispatch::HandedCode& handed) override;
    void OpenRedemptionForm(const dispatch::HandedCode& handed) override;

    HWND ShownForm() override;

private:
    CSecurityManagers m_managers;
    CCertivoEnvelope m_envelope;
};
