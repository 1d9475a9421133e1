/*
 * Makes the trading-system test windows for the frame's slots and lends them dialogs over the main
 * frame. BindBacktestWindows creates the dialog object and provides it; the windows reach the
 * picker, history check and menu through that route until UnbindBacktestWindows.
 */
#include "apps/qorw/BacktestBinding.h"

#include "terminal/formula/backtest/BestIndexDlg.h"
#include "terminal/formula/backtest/TradeSysTestDlg.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/MainFrame.h"

#include <QMenu>

#include <memory>
#include <utility>

namespace {

// The picker and checks of the test windows, over the main frame.
class FrameBacktestDialogs final : public BacktestDialogs {
public:
    explicit FrameBacktestDialogs(CMainFrame* frame) : m_frame(frame) {}
    std::vector<int32_t> PickStocks(QWidget* owner) override
    {
        // Several securities may be picked; a cancel gives an empty list. The asking window is the
        // parent, with the main frame standing in for a null owner.
        CSelectGpDlg dlg(owner ? owner : m_frame);
        dlg.single = 0;
        if (dlg.DoModal() != IDOK)
            return {};
        return dlg.result;
    }
    int ConfirmHistory(HWND owner, int kind) override { return ConfirmLocalHistoryComplete(owner, kind); }
    void PopupMenu(QMenu& menu, const QPoint& at) override { menu.exec(at); }

private:
    CMainFrame* m_frame;
};

std::unique_ptr<FrameBacktestDialogs> g_backtestDialogs;

} // namespace

QWidget* MakeBacktestToolWindow(int slot, QWidget* parent, HWND frameWindow)
{
    if (slot == kSlotSelectTest || slot == kSlotSystemTest) {
        // One class serves both tests: its first argument is 1 for the selection test and 2 for
        // the system test.
        auto* w = new CTradeSysTestDlg(slot == kSlotSelectTest ? 1 : 2, frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    if (slot == kSlotBestIndicator) {
        auto* w = new CBestIndexDlg(frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    return nullptr;
}

void BindBacktestWindows(CMainFrame* frame)
{
    g_backtestDialogs = std::make_unique<FrameBacktestDialogs>(frame);
    BacktestDialogs::Provide(g_backtestDialogs.get());
}

void UnbindBacktestWindows()
{
    // Withdrawn first, so the route does not point at a destroyed object.
    BacktestDialogs::Provide(nullptr);
    g_backtestDialogs.reset();
}
