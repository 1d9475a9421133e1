/*
 * Holds the state the forms share and answers their questions about the client. Questions on the
 * main frame go to a provided ClientFrame first, and to CMainFrame::Current() only without one.
 */
#include "trading/formkit/FormState.h"
#include "trading/shell/frame/MainFrame.h"

#include "outside/tabulo/Tabulo.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/ShellEnv.h"

namespace formkit {

FormShellState& Shell()
{
    static FormShellState state;
    return state;
}

int MarketFilter()
{
    if (ClientFrame* frame = ClientFrame::Get())
        return frame->MarketFilter();
    const CMainFrame* frame = CMainFrame::Current();
    // Without any frame the answer is -1, the same as for all markets.
    return frame ? frame->MarketFilterCode() : -1;
}

int FormIdle() { return wtshell::FormInputReady(); }
void SetFormIdle(int idle) { wtshell::SetFormInputReady(idle ? 1 : 0); }
int BatchRunning() { return wtshell::BusyFlags().batchSending; }
void SetBatchRunning(int running) { wtshell::BusyFlags().batchSending = running ? 1 : 0; }

bool ClientHiddenOrLocked()
{
    if (g_clientLocked)
        return true;
    if (ClientFrame* frame = ClientFrame::Get())
        return frame->MainWindowHidden();
    // Hidden by the quick-hide key (or by anything else once it was shown).
    const CMainFrame* frame = CMainFrame::Current();
    // A window that was never shown also reports isHidden(), so the attribute is needed to keep a
    // frame still starting up from counting as hidden.
    return frame && frame->testAttribute(Qt::WA_WState_ExplicitShowHide) && frame->isHidden();
}

bool FinanceTableAvailable()
{
    int& known = Shell().financeTableAvailable;
    // The table is opened only to see whether it can be, then closed. The 0 or 1 is kept, so a
    // failed open is not tried again while it stands.
    if (known < 0) {
        DBFINFO db;
        known = OpenBase(&db, (g_programFolder + "V0002\\base").c_str(), DBF_MODE_READ) == 0 ? 1 : 0;
        if (known)
            CloseBase(&db);
    }
    return known == 1;
}

bool LinkConnected()
{
    return g_linkState.connection && g_linkState.connection->IsConnected();
}

} // namespace formkit
