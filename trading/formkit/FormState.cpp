#include "trading/formkit/FormState.h"

#include "trading/link/WtConnection.h"
#include "trading/link/WtLinkState.h"
#include "trading/link/WtReconnect.h"
#include "trading/shell/ShellEnv.h"

namespace formkit {

FormShellState& Shell()
{
    static FormShellState state;
    return state;
}

void HandOverCode(const std::string& code, const std::string& shareholder)
{
    FormShellState& s = Shell();
    s.handedCode = code;
    s.handedShareholder = shareholder;
    s.stockHandOver = 1;
}

int FormIdle() { return wtshell::FormInputReady(); }
void SetFormIdle(int idle) { wtshell::SetFormInputReady(idle ? 1 : 0); }
int BatchRunning() { return wtshell::BusyFlags().batchSending; }
void SetBatchRunning(int running) { wtshell::BusyFlags().batchSending = running ? 1 : 0; }

bool ClientHiddenOrLocked()
{
    if (g_clientLocked)
        return true;
    const FormShellState& s = Shell();
    return s.mainWindowHidden && s.mainWindowHidden();
}

bool LinkConnected()
{
    return g_linkState.connection && g_linkState.connection->IsConnected();
}

} // namespace formkit
