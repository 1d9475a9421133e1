#include "account_plugin/panes/TablePanes.h"

#include "account_plugin/panes/ClientTablePane.h"
#include "account_plugin/panes/DetailTablePane.h"
#include "account_plugin/panes/HoldingsPiePane.h"
#include "account_plugin/panes/RankingPane.h"

namespace moxavel {

void RegisterTablePanes()
{
    RegisterPaneFactory(0, [](HWND host) -> CPaneBase* { return new CHoldingsPiePane(host); });
    // One client tables pane per kind: each slot of the controller owns its pane.
    for (int kind : {48, 64, 80, 96})
        RegisterPaneFactory(kind, [](HWND host) -> CPaneBase* { return new CClientTablePane(host); });
    RegisterPaneFactory(112, [](HWND host) -> CPaneBase* { return new CRankingPane(host); });
    RegisterPaneFactory(128, [](HWND host) -> CPaneBase* { return new CDetailTablePane(host); });
}

} // namespace moxavel
