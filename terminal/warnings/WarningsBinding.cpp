/*
 * Ties the warning windows, dialogs and custom-layout list units to the main frame.
 * InstallWarnings makes one FrameWarnings object, gives its address to the two provider
 * interfaces, and fills the frame's callbacks, which lead to OpenWarnWindow,
 * AnnounceServerWarnings or the price dialog. These functions share g_warnWindows, one slot for
 * each kind from 0 to 3, so a second request finds the window that is already open.
 * UninstallWarnings takes the address back from both interfaces before the object is destroyed.
 */
#include "terminal/warnings/WarningsBinding.h"

#include "terminal/warnings/FormulaWarnDlg.h"
#include "terminal/warnings/PriceWarnEditDlg.h"
#include "terminal/warnings/RemoteWarnQueryDlg.h"
#include "terminal/warnings/WarnGPDlg.h"
#include "terminal/warnings/WarnPagesExtra.h"
#include "terminal/warnings/WarnUnits.h"

#include "platform/ini/Profile.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/MenuResources.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/options/WarnPages.h"

#include <QApplication>
#include <QPointer>

#include <cstring>
#include <memory>

namespace {

// A QPointer becomes null by itself when its window is destroyed, so a closed window reads as none
// without any call back to here.
QPointer<CWarnGPDlg> g_warnWindows[4];

// Kinds 0 and 1 each have a switch in the layouts. Any other kind answers true here.
bool WarnPopupOption(int kind)
{
    return kind == 0 ? Layouts().radar.popupList != 0 : kind == 1 ? Layouts().warnExtras.popupList != 0 : true;
}

// Order entry from the terminal is there with the function modules (the
// settings' external-order mode reads the same).
bool WarnTradingEmbedded() { return Shell().hasModules; }

// What the warning windows and sheets ask of the frame they belong to.
class FrameWarnings final : public WarnWindowDesktop, public WarningSheetPages {
public:
    explicit FrameWarnings(CMainFrame* frame) : m_frame(frame) {}

    bool ChooseExportFile(QWidget* parent, std::string* path) override { return ChooseWarnExportFile(parent, path); }
    void OpenDocument(const std::string& path) override { OpenWarnDocument(path); }
    void RemoteQuery(QWidget* parent) override
    {
        CRemoteWarnQueryDlg dlg(parent, m_frame);
        dlg.DoModal();
    }
    void FlashFrame(int times) override
    {
        // Qt takes the duration in milliseconds, so 3 flashes become 300.
        if (m_frame)
            QApplication::alert(m_frame, times * 100);
    }
    bool OtherProgramActive() override { return NoWindowOfThisProgramActive(); }

    CPropertyPage* RadarInfoPage() override { return new CWarnInfoPage; }
    CPropertyPage* ServerCheckPage() override { return new CSrvWarnCheckPage; }
    int EditPrices(PriceWarnEntry& e, int number) override
    {
        // The dialog works on copies, and the entry changes on IDOK alone, so a cancelled edit
        // leaves it as it was.
        CPriceWarnEditDlg dlg(m_frame);
        dlg.frame = m_frame ? m_frame->GetSafeHwnd() : nullptr;
        dlg.stock = static_cast<int16_t>(number);
        dlg.upper = e.upper;
        dlg.lower = e.lower;
        dlg.upperHint = e.upperHint;
        dlg.lowerHint = e.lowerHint;
        dlg.tradeHints = WarnTradingEmbedded();
        const int r = dlg.DoModal();
        if (r == IDOK) {
            e.upper = dlg.upper;
            e.lower = dlg.lower;
            e.upperHint = static_cast<int8_t>(dlg.upperHint);
            e.lowerHint = static_cast<int8_t>(dlg.lowerHint);
        }
        return r;
    }
    int EditFormula(FormulaWarnEntry& e) override
    {
        // Unlike EditPrices, this hands the dialog the entry itself and copies nothing back.
        CFormulaWarnDlg dlg(m_frame, &e);
        return dlg.DoModal();
    }
    bool EmbeddedTrading() override { return WarnTradingEmbedded(); }

private:
    // Not owned, and null when InstallWarnings ran without a frame, hence the tests before it is
    // used.
    CMainFrame* m_frame;
};

// Owns the object both interfaces point to, so it must outlive their use of it.
std::unique_ptr<FrameWarnings> g_frameWarnings;

} // namespace

CWarnGPDlg* WarnWindow(int kind) { return kind >= 0 && kind < 4 ? g_warnWindows[kind].data() : nullptr; }

void OpenWarnWindow(CMainFrame* frame, int kind)
{
    if (kind < 0 || kind > 3 || !frame)
        return;
    // One window for each kind: an open one is restored if minimised and otherwise left as it is.
    if (CWarnGPDlg* w = g_warnWindows[kind]) {
        if (w->isMinimized())
            w->showNormal();
        return;
    }
    // Kind 3 is built as kind 2 with the last argument true; kinds 0 to 2 pass their own number
    // and false.
    auto* w = new CWarnGPDlg(frame, kind == 3 ? 2 : kind, kind == 3);
    // Stored before OnInitDialog, so WarnWindow already finds the window while it sets itself up.
    g_warnWindows[kind] = w;
    w->OnInitDialog();
    w->show();
}

void AnnounceServerWarnings(CMainFrame* frame, int hits)
{
    if (hits <= 0)
        return;
    const std::string file = AppGlobals().userFolder + "srvwarn.dat";
    // 1 beeps twice, 2 plays the file named in WavFile, and other values, including the default 0,
    // stay silent.
    const int beep = static_cast<int>(GetPrivateProfileIntA("WARNOPT", "BeepFlag", 0, file.c_str()));
    if (beep == 1) {
        QApplication::beep();
        QApplication::beep();
    } else if (beep == 2) {
        char wav[260] = {};
        GetPrivateProfileStringA("WARNOPT", "WavFile", "", wav, sizeof wav, file.c_str());
        if (wav[0])
            PlaySoundFile(wav); // silent when the file is missing
    }
    // Posted, so the windows handle it later from the message queue, while the command below is
    // sent and finishes before the next step.
    for (int kind : {2, 3})
        if (CWarnGPDlg* w = g_warnWindows[kind])
            PostMessage(w->GetSafeHwnd(), CWarnGPDlg::kMsgNewWarnings, 0, 0);
    // A missing Popup key counts as switched on.
    if (frame && GetPrivateProfileIntA("WARNOPT", "Popup", 1, file.c_str()) != 0)
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdServerWarnings, 0);
    // The units repaint on a timer message, so one is posted by hand, and only when the current
    // view is registered and of class Com2.
    if (FrameInfo().serverAlertUnits > 0) {
        CViewRegistry& reg = ViewRegistry();
        const int at = reg.IndexOf(reg.m_currentView);
        if (at >= 0 && reg.GetViewClassAt(at) == ViewClass::Com2)
            PostMessage(reg.m_currentView->GetViewWindow(), WM_TIMER, CWarnListUnit::kRepaintTimer, 0);
    }
}

void InstallWarnings(CMainFrame* frame)
{
    // The units and both interfaces are set up even without a frame; a null frame skips just the
    // callbacks.
    InstallWarnUnits(true);
    g_frameWarnings = std::make_unique<FrameWarnings>(frame);
    WarnWindowDesktop::Provide(g_frameWarnings.get());
    WarningSheetPages::Provide(g_frameWarnings.get());
    if (!frame)
        return;
    frame->runPriceAlertDialog = [frame](CMainFrame::PriceAlert& a, bool isNew) {
        CPriceWarnEditDlg dlg(frame);
        dlg.frame = frame->GetSafeHwnd();
        CStockDataStore* store = StockStore();
        // Six characters go into eight zeroed bytes, so the code is terminated even when the
        // alert's own field is full.
        char code[8] = {};
        std::memcpy(code, a.code, 6);
        dlg.stock = store ? store->GetNumberByCodeInMarket(code, a.market) : -1;
        dlg.upper = a.upper;
        dlg.lower = a.lower;
        dlg.upperHint = a.hintUp;
        dlg.lowerHint = a.hintDown;
        dlg.priceRequired = true;
        dlg.editMode = !isNew;
        dlg.tradeHints = WarnTradingEmbedded();
        const int r = dlg.DoModal();
        // Tested before IDOK, so a deletion never writes the dialog's values into the alert.
        if (dlg.deleteRequested)
            return kPriceAlertDelete;
        if (r == IDOK) {
            a.upper = dlg.upper;
            a.lower = dlg.lower;
            a.hintUp = static_cast<uint8_t>(dlg.upperHint);
            a.hintDown = static_cast<uint8_t>(dlg.lowerHint);
        }
        return r;
    };
    frame->warningListOpen = [frame](int kind) { OpenWarnWindow(frame, kind); };
    frame->warningListNotify = [frame](int kind) {
        // An open window is told of the news whatever the option says; the option decides only
        // whether a missing one is opened.
        if (CWarnGPDlg* w = WarnWindow(kind))
            PostMessage(w->GetSafeHwnd(), CWarnGPDlg::kMsgNewWarnings, 0, 0);
        else if (WarnPopupOption(kind)) {
            if (frame->isMinimized())
                frame->showNormal();
            OpenWarnWindow(frame, kind);
        }
    };
    frame->serverMessageHits = [frame](int hits) { AnnounceServerWarnings(frame, hits); };
}

void UninstallWarnings()
{
    InstallWarnUnits(false);
    WarnWindowDesktop::Provide(nullptr);
    WarningSheetPages::Provide(nullptr);
    g_frameWarnings.reset();
    for (QPointer<CWarnGPDlg>& w : g_warnWindows) {
        delete w.data();
        w = nullptr;
    }
}
