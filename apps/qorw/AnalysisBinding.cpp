/*
 * Connects the analysis windows to the terminal's main frame. BindAnalysisWindows hands host
 * objects to the chart, report view, grid view and ranking code through their Provide calls;
 * requests then arrive at these objects, which run dialogs over the frame and return the results.
 * The floating bar windows are modeless, so they live in a map keyed by K-line unit, and their
 * place and minimised state travel through UserSettings. The hosts keep a bare pointer to the
 * frame, so UnbindAnalysisWindows has to run while that frame still exists.
 */
#include "apps/qorw/AnalysisBinding.h"

#include "terminal/analysis/BarDataDlg.h"
#include "terminal/analysis/GannSquareDlg.h"
#include "terminal/analysis/HisView.h"
#include "terminal/analysis/IndexContribDlg.h"
#include "terminal/analysis/IndicatorPickDlg.h"
#include "terminal/analysis/IntervalStatDlg.h"
#include "terminal/analysis/RatingDlg.h"
#include "terminal/analysis/StageRankDlg.h"
#include "terminal/analysis/TickDetailDlg.h"
#include "terminal/analysis/ToolDialogs.h"
#include "terminal/charts/ChartDialogs.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/rank/ZhSortDlg.h"
#include "terminal/charts/panel/HqUnit.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/formula/IndexParamAdjustDlg.h"
#include "terminal/formula/IndexSelectDlg.h"
#include "terminal/formula/IndexUsageDlg.h"
#include "terminal/lists/GridView.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Splits a day packed as year, month and day digits: 20240315 / 10000 is 2024, 20240315 / 100 %
// 100 is 3 and 20240315 % 100 is 15.
QDate QDateOfDay(int d) { return QDate(d / 10000, d / 100 % 100, d % 100); }
// The inverse of QDateOfDay: 2024 * 10000 + 3 * 100 + 15 gives 20240315. An invalid QDate reports
// zero for its parts and so becomes 0.
int DayOfQDate(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// The open view under a point of the screen.
CTerminalView* ViewUnderPoint(QPoint global)
{
    // widgetAt gives the innermost widget, often a child of the view, so the search climbs through
    // the parents until one of them is a CTerminalView.
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (auto* view = dynamic_cast<CTerminalView*>(w))
            return view;
    return nullptr;
}

// The Gann square starts at the active view's security: its last price, or
// its previous close before the first trade.
float GannStartPoint()
{
    // A missing store, a negative security number, an unknown record or a failed quote read gives
    // 0. The last price is compared with 0.0001 instead of zero because it is a float.
    CStockDataStore* store = StockStore();
    const int number = GetActiveViewStock();
    StockRecord* r = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    QuoteSnapshot q{};
    if (!r || !store->GetQuote(r, &q))
        return 0.0f;
    return q.last > 0.0001f ? q.last : q.prevClose;
}

// The floating bar windows of the K-line units, one per unit; a unit closes
// its own before it goes.
std::map<const CFxtUnit*, QPointer<CBarDataDlg>>& BarWindows()
{
    // QPointer turns null by itself when its window is destroyed elsewhere, so an entry can
    // outlive its window. Readers have to test the pointer as well as the presence of the key.
    static std::map<const CFxtUnit*, QPointer<CBarDataDlg>> windows;
    return windows;
}

// Null both when the unit has no entry and when its entry's window is already gone; callers treat
// the two alike as "not open".
CBarDataDlg* BarWindowOf(const CFxtUnit& unit)
{
    auto it = BarWindows().find(&unit);
    return it == BarWindows().end() ? nullptr : it->second.data();
}

// The fixed-size field may be filled to its last byte without a terminator, so strnlen stops at
// the field's size.
std::string TextField(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The window shows the texts its K-line unit prepared for the bar under its
// cursor. Only the name is GBK there; the formatted figures are display text
// already (their units and the weekday), which the window would convert
// again.
bool ChartBarTexts(const CFxtUnit& unit, BarDataTexts* t)
{
    // Fills the whole set on each call and always answers true. The caption keeps its bytes, the
    // display texts go through shown, and the prices are parsed back into floats.
    const BarInfoTextSet& b = unit.barTexts;
    auto shown = [](const char* field, size_t size) {
        // Decoding from code page 950 and encoding to 936 gives these texts the same encoding as
        // the name, so that one conversion in the window suits them all.
        return plat::EncodeText(936, plat::DecodeText(950, field, static_cast<int>(strnlen(field, size))));
    };
    t->caption = TextField(b.name, sizeof b.name);
    t->time = shown(b.time, sizeof b.time);
    t->value = shown(b.cursorValue, sizeof b.cursorValue);
    t->volume = shown(b.volume, sizeof b.volume);
    t->amount = shown(b.amount, sizeof b.amount);
    t->openInterest = shown(b.amountCount, sizeof b.amountCount);
    t->change = shown(b.change, sizeof b.change);
    t->changePercent = shown(b.changePercent, sizeof b.changePercent);
    t->amplitude = shown(b.amplitude, sizeof b.amplitude);
    t->turnover = shown(b.turnover, sizeof b.turnover);
    t->tradable = shown(b.freeFloat, sizeof b.freeFloat);
    auto number = [](const char* field, size_t size) {
        // atof reads the leading number and gives 0 for empty or non-numeric text. An empty
        // reference field therefore leaves hasReference false below.
        return static_cast<float>(std::atof(TextField(field, size).c_str()));
    };
    t->open = number(b.open, sizeof b.open);
    t->high = number(b.high, sizeof b.high);
    t->low = number(b.low, sizeof b.low);
    t->close = number(b.close, sizeof b.close);
    t->reference = number(b.reference, sizeof b.reference);
    t->hasReference = t->reference > 0.0001f;
    return true;
}

// Back at the remembered place while that is on the screen, else at the
// default place, which is remembered then.
void PlaceBarWindow(CBarDataDlg* window)
{
    UserSettingsRecord& s = UserSettings();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    // The limits let the window hang partly off the screen but keep its corner within reach. On a
    // 1920 by 1080 screen x may run from -40 to 1880 and y from -60 to 1020; one value outside
    // resets both.
    if (s.HQX < -40 || s.HQX > size.width() - 40 || s.HQY < -60 || s.HQY > size.height() - 60) {
        s.HQX = 600;
        s.HQY = 500;
    }
    window->move(s.HQX, s.HQY);
}

void OpenBarWindow(CMainFrame* frame, CFxtUnit& unit)
{
    // One window per unit: a second request leaves the open one as it is. An entry whose window
    // has been destroyed does not count and is overwritten below.
    if (BarWindowOf(unit))
        return;
    HWND owner = unit.ownerView ? unit.ownerView->UnitHostWindow() : nullptr;
    // The callback holds the unit's address and reads its texts whenever the window asks, so
    // CloseBarWindow has to run before the unit is destroyed.
    auto* window = new CBarDataDlg(
        owner, unit.slot, [kline = &unit](BarDataTexts* t) { return ChartBarTexts(*kline, t); }, frame);
    // Entered before the window is initialised and shown, so BarWindowOf already finds it during
    // those calls.
    BarWindows()[&unit] = window;
    window->OnInitDialog();
    PlaceBarWindow(window);
    if (UserSettings().HQMINIMIZE)
        window->showMinimized();
    else
        window->show();
    // Keys stay with the chart.
    frame->activateWindow();
}

void CloseBarWindow(const CFxtUnit& unit)
{
    // The entry is erased before the window is touched, so a nested call for the same unit finds
    // nothing and returns. If the window is already gone, the saved place and state stay as they
    // were.
    auto it = BarWindows().find(&unit);
    if (it == BarWindows().end())
        return;
    CBarDataDlg* window = it->second.data();
    BarWindows().erase(it);
    if (!window)
        return;
    UserSettingsRecord& s = UserSettings();
    s.HQMINIMIZE = window->isMinimized() ? 1 : 0;
    // A minimised window's own position says nothing about where it belongs, so the place it would
    // be restored to is saved instead.
    const QPoint at = window->isMinimized() ? window->normalGeometry().topLeft() : window->pos();
    s.HQX = at.x();
    s.HQY = at.y();
    // The window may be telling its owner that it closed.
    window->hide();
    window->deleteLater();
}

// What the report view, the list views and their dialogs ask of the frame.
class FrameAnalysis final : public ReportViewHost, public GridViewHost {
public:
    explicit FrameAnalysis(CMainFrame* frame) : m_frame(frame) {}

    // Mode 0 asks for one day, and on OK both results receive the start date; other modes return
    // the two ends. After a cancel the caller's dates are untouched.
    int RunDateDialog(HWND, int mode, int* first, int* last) override
    {
        CDateRangeDlg dlg(m_frame);
        dlg.singleDay = mode == 0 ? 1 : 0;
        dlg.start = QDateOfDay(*first);
        dlg.end = QDateOfDay(*last);
        const int result = dlg.DoModal();
        if (result == IDOK) {
            *first = DayOfQDate(dlg.start);
            *last = DayOfQDate(mode == 0 ? dlg.start : dlg.end);
        }
        return result;
    }
    // Confirming without a selection counts as a cancel, so *number is written only when there is
    // a security to return.
    int PickSecurity(HWND, int16_t* number) override
    {
        CSelectGpDlg dlg(m_frame);
        dlg.single = 1;
        dlg.mode = 2;
        if (dlg.DoModal() != IDOK || dlg.result.empty())
            return IDCANCEL;
        *number = static_cast<int16_t>(dlg.result[0]);
        return IDOK;
    }
    int RunIndicatorDialog(HWND, int slot) override
    {
        // The slot is forced into 0 to 3 before it indexes the indicator entries; slot 7, for
        // example, edits entry 3. The dialog works on the shared entry itself through the pointer.
        CIndicatorPickDlg dlg(&ReportIndicators().entries[std::clamp(slot, 0, 3)], m_frame);
        return dlg.DoModal();
    }
    int RunIntervalDaysDialog(HWND) override
    {
        // A copy, not a reference, because it is compared with the live settings after the dialog.
        // Confirming with the same five values is reported as IDCANCEL, so the caller sees IDOK
        // only for a real change.
        const std::array<int, 5> before = UserSettings().QRParam;
        CIntervalDaysDlg dlg(m_frame);
        return dlg.DoModal() == IDOK && UserSettings().QRParam != before ? IDOK : IDCANCEL;
    }
    int RunMarkTextDialog(HWND, int16_t number) override
    {
        CStockDataStore* store = StockStore();
        CMarkTextDlg dlg(store ? store->GetStock(number) : nullptr, m_frame);
        return dlg.DoModal();
    }
    CTerminalView* ViewAt(QPoint global) override { return ViewUnderPoint(global); }
    void OpenFile(const std::string& path) override { plat::OpenUrl(path); }
    void OpenReportView(int report, int intervalKind) override
    {
        // The page and its sub-page are left in the shared dispatch state before the view is
        // opened by name. The free function OpenReportView below reads the same two fields for the
        // view's start values.
        DispatchShared().reportPage = report;
        DispatchShared().reportSubPage = intervalKind;
        OpenViewByDocName("His");
    }
    HWND MainWindow() override { return m_frame->GetSafeHwnd(); }

    int RunExportDialog(HWND, const std::string& stem, GridExportChoice* choice) override
    {
        CExportDataDlg dlg;
        dlg.fileStem = stem;
        dlg.allRows = true;
        // The choice is filled only on OK; after a cancel the caller's structure keeps its earlier
        // contents.
        const int result = dlg.DoModal();
        if (result == IDOK) {
            choice->format = dlg.format;
            choice->scope = dlg.scope;
            choice->path = dlg.fileName;
        }
        return result;
    }
    int RunStatSettingsDialog(HWND) override
    {
        CStatWeightDlg dlg(m_frame);
        // As with the interval days, confirming without a change is answered with IDCANCEL.
        return dlg.DoModal() == IDOK && dlg.Changed() ? IDOK : IDCANCEL;
    }

private:
    CMainFrame* m_frame;
};

// Owns the object that both ReportViewHost and GridViewHost point to, so it may be reset only
// after both routes are withdrawn.
std::unique_ptr<FrameAnalysis> g_frameAnalysis;

// The comprehensive ranking window over the frame: its traffic setting, its
// status bar, the keyboard genie of the active view and the primary screen.
class FrameRanking final : public RankingWindowHost {
public:
    explicit FrameRanking(CMainFrame* frame) : m_frame(frame) {}
    bool LittleFlux() override { return Shell().connect.littleFluxVersion != 0; }
    // isHidden tells whether the bar itself was hidden. Unlike isVisible, it does not depend on
    // the frame being on the screen.
    bool StatusBarVisible() override { return !m_frame->StatusBar().isHidden(); }
    // Typed keys go to the active view as key presses: its keyboard genie starts.
    void RedirectKey(UINT key) override
    {
        CTerminalView* view = CurrentOpenView();
        plat::Wnd* w = view ? plat::FromHandle(view->GetViewWindow()) : nullptr;
        if (!w || !w->widget())
            return;
        // Qt's letter keys carry the capital's code, so 'c' (99) becomes Qt::Key_A + 2, which is
        // Qt::Key_C (67), while the event's text stays "c". Characters outside the listed cases
        // pass with their own code.
        const int qtKey = key >= 'a' && key <= 'z' ? Qt::Key_A + static_cast<int>(key - 'a')
                          : key == '.'            ? Qt::Key_Period
                          : key == '?'            ? Qt::Key_Question
                                                  : static_cast<int>(key);
        w->widget()->activateWindow();
        w->widget()->setFocus();
        // postEvent takes ownership of the event, which therefore has to come from the heap. It is
        // delivered from the event loop after this call returns, when activation and focus have
        // already been requested.
        QCoreApplication::postEvent(w->widget(), new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier,
                                                               QString(QChar(static_cast<char16_t>(key)))));
    }
    QRect Screen() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }

private:
    CMainFrame* m_frame;
};

std::unique_ptr<FrameRanking> g_frameRanking;

// One static instance serves every binding. Its modal methods may capture the unit by reference
// because DoModal returns before the unit's reference goes out of use; the bar window outlasts its
// call and relies on CloseInfoDialog.
class QorWChartDialogs : public ChartDialogs {
public:
    void RunDayDetail(CFxtUnit& unit, const StockRecord* stock, int32_t date) override
    {
        CStockDataStore* store = StockStore();
        if (!frame || !store || !stock)
            return;
        CTickDetailDlg dlg(store->GetNumberOf(stock), date,
                           [&unit](int direction) {
                               // The direction is carried in an unsigned parameter, so a step of
                               // -1 travels as 0xFFFFFFFF and has to be read back as signed by the
                               // message's handler.
                               return unit.ProcessMsg(UM_DAY_STEP, static_cast<uint32_t>(direction), 0);
                           },
                           frame);
        // Ties the dialog to its request window number in the frame's reply targets for as long as
        // it runs. Declared after dlg, it is destroyed first, so the registration does not outlast
        // the dialog.
        const QuoteReplyRegistration replies(frame->replyTargets, CTickDetailDlg::kRequestWindow, &dlg);
        dlg.DoModal();
    }
    void RunIntervalStats(CFxtUnit& unit, int first, int last) override
    {
        CIntervalStatDlg dlg(frame);
        dlg.SetData(unit.stock, unit.bars(), unit.data.barCount, first, last, unit.period);
        dlg.DoModal();
    }
    void OpenInfoDialog(CFxtUnit& unit) override
    {
        if (frame)
            OpenBarWindow(frame, unit);
    }
    void CloseInfoDialog(CFxtUnit& unit) override { CloseBarWindow(unit); }
    bool InfoDialogOpen(const CFxtUnit& unit) const override { return BarWindowOf(unit) != nullptr; }
    void RefreshInfoDialog(CFxtUnit& unit, bool turnoverShown) override
    {
        if (CBarDataDlg* window = BarWindowOf(unit)) {
            // The rows are set before the refresh message. SendMessage is synchronous, so the
            // window has handled the message when this method returns.
            window->ShowShareRows(turnoverShown);
            SendMessage(window->GetSafeHwnd(), CBarDataDlg::kMsgRefresh, 0, 0);
        }
    }
    // The outputs are written only on OK. params holds six groups of twelve, one group per
    // parameter and one place per period: parameter 2 fills indices 24 to 35 with the same value.
    int RunIndexSelect(CFxtUnit&, int type, int period, const char* selected, int mode, int* number, int* special,
                       float params[72]) override
    {
        CIndexSelectDlg dlg(frame);
        dlg.SetOptions(type, period, mode, selected);
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        *number = dlg.m_selected;
        *special = dlg.m_special;
        // The six values go into every period's slot.
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 12; ++j)
                params[k * 12 + j] = dlg.m_params[k];
        return IDOK;
    }
    void RunParamAdjust(CFxtUnit& unit, int kind, int number) override
    {
        CIndexParamAdjustDlg dlg(frame);
        dlg.SetIndex(kind, number, unit.periodIndex, nullptr);
        // Both callbacks are set before DoModal because they work while the dialog is up: a change
        // sends the recalculation message to the unit, a removal the delete message.
        dlg.onChanged = [&unit] { unit.ProcessMsg(UM_KLINE_RECALC_ENTRY, 0, 0); };
        dlg.onRemove = [&unit] { unit.ProcessMsg(UM_KLINE_DELETE_MARK, 0, 0); };
        dlg.DoModal();
    }
    void ShowUsage(CFxtUnit&, int kind, const char* name) override
    {
        CIndexUsageDlg dlg(frame);
        dlg.SetIndex(kind, name);
        dlg.DoModal();
    }
    int ChooseColour(COLORREF* colour) override
    {
        const QColor chosen = QColorDialog::getColor(plat::ToQColor(*colour), frame);
        // getColor returns an invalid colour when the user cancels; the caller's colour then stays
        // as it was.
        if (!chosen.isValid())
            return IDCANCEL;
        *colour = plat::FromQColor(chosen);
        return IDOK;
    }
    int RunTextTool(CFxtUnit& unit, std::string* text, COLORREF* colour) override
    {
        return RunTextToolDialog(unit, text, colour);
    }
    void RunRelatedDialog(HWND, StockRecord* stock) override
    {
        CRelatedStocksDlg dlg(stock, frame);
        dlg.DoModal();
    }

    // Set by BindAnalysisWindows before the object is provided. RunDayDetail and OpenInfoDialog
    // return early while it is null because they use the frame itself, not just as a dialog's
    // parent.
    CMainFrame* frame = nullptr;
};

} // namespace

bool OpenReportView(CMainFrame* frame)
{
    if (!frame)
        return false;
    // The start values have to be in place before OpenHisView, which receives no report number of
    // its own. The callback reports whether a child frame could be made for the view.
    HisViewStartValues().report = DispatchShared().reportPage;
    HisViewStartValues().intervalKind = DispatchShared().reportSubPage;
    return OpenHisView([frame](QWidget* view) { return frame->CreateChildFrame(view) != nullptr; });
}

QWidget* MakeAnalysisToolWindow(int slot, QWidget* parent, HWND frameWindow)
{
    // These windows stay open beside the frame and are not run through DoModal, so OnInitDialog is
    // called here, after construction and before the caller receives the window.
    if (slot == kSlotRating) {
        auto* w = new CRatingDlg(frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    if (slot == kSlotContribution) {
        auto* w = new CIndexContribDlg(frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    return nullptr;
}

// The result tells whether the command belongs here, not how the dialog ended: a cancelled dialog
// still gives true, and false leaves the command to the caller.
bool RunAnalysisToolDialog(CMainFrame* frame, UINT command)
{
    if (command == 33061) {
        CStageRankDlg dlg(frame);
        dlg.DoModal();
        return true;
    }
    if (command != 1775)
        return false;
    CGannSquareDlg dlg(frame);
    dlg.startPoint = GannStartPoint();
    dlg.DoModal();
    return true;
}

void BindAnalysisWindows(CMainFrame* frame)
{
    // The chart units' windows: the K-line's day detail, bar window,
    // statistics, formula windows, line colour and notes; the quote panel's
    // related securities.
    static QorWChartDialogs dialogs;
    // Binding again for another frame redirects this same static object, while the two hosts below
    // are made anew. Provide receives bare pointers, so all three objects have to stay alive until
    // the routes are withdrawn.
    dialogs.frame = frame;
    ChartDialogs::Provide(&dialogs);
    g_frameAnalysis = std::make_unique<FrameAnalysis>(frame);
    ReportViewHost::Provide(g_frameAnalysis.get());
    GridViewHost::Provide(g_frameAnalysis.get());
    g_frameRanking = std::make_unique<FrameRanking>(frame);
    RankingWindowHost::Provide(g_frameRanking.get());
}

void UnbindAnalysisWindows()
{
    // Deletes the windows at once, without saving place or state as CloseBarWindow does. Entries
    // whose window is already gone hold null, which delete ignores, and the map is cleared only
    // after the loop.
    for (auto& [unit, window] : BarWindows())
        delete window.data();
    BarWindows().clear();
    // Each route is set to null before the object behind it is destroyed, so no route is left
    // pointing at a dead host.
    ChartDialogs::Provide(nullptr);
    ReportViewHost::Provide(nullptr);
    GridViewHost::Provide(nullptr);
    g_frameAnalysis.reset();
    RankingWindowHost::Provide(nullptr);
    g_frameRanking.reset();
}
