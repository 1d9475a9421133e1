#include "apps/qorw/PickBinding.h"

#include "terminal/pick/SmartPickCommand.h"
#include "terminal/pick/SmartPickEngine.h"
#include "terminal/shell/dispatch/Dispatch.h"

void BindSmartPick()
{
    Dispatch().smartPick = [](HWND owner) { return RunSmartPickCommand(owner) != 0; };
}

void UnbindSmartPick()
{
    Dispatch().smartPick = nullptr;
    SetSmartPickEngine(nullptr);
}
