#include "apps/qorw/BacktestBinding.h"

#include "terminal/formula/backtest/BestIndexDlg.h"
#include "terminal/formula/backtest/TradeSysTestDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/MainFrame.h"

#include <utility>

void BindBacktestWindows(CMainFrame* frame)
{
    auto others = std::move(Dispatch().makeToolWindow);
    Dispatch().makeToolWindow = [others](int slot, QWidget* parent, HWND frameWindow) -> QWidget* {
        if (slot == kSlotSelectTest || slot == kSlotSystemTest) {
            auto* w = new CTradeSysTestDlg(slot == kSlotSelectTest ? 1 : 2, frameWindow, parent);
            w->OnInitDialog();
            return w;
        }
        if (slot == kSlotBestIndicator) {
            auto* w = new CBestIndexDlg(frameWindow, parent);
            w->OnInitDialog();
            return w;
        }
        return others ? others(slot, parent, frameWindow) : nullptr;
    };
    TradeSysTestShell().pickStocks = [frame](QWidget* owner) {
        CSelectGpDlg dlg(owner ? owner : frame);
        dlg.single = 0;
        if (dlg.DoModal() != IDOK)
            return std::vector<int32_t>{};
        return dlg.result;
    };
}

void UnbindBacktestWindows()
{
    TradeSysTestShell() = TradeSysTestHooks{};
}
