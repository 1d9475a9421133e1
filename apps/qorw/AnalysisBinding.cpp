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
#include "terminal/charts/kline/FxtUnit.h"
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
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/MainFrame.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"

#include <QApplication>
#include <QColorDialog>
#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

QDate QDateOfDay(int d) { return QDate(d / 10000, d / 100 % 100, d % 100); }
int DayOfQDate(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// The open view under a point of the screen.
CTerminalView* ViewUnderPoint(QPoint global)
{
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (auto* view = dynamic_cast<CTerminalView*>(w))
            return view;
    return nullptr;
}

// The Gann square starts at the active view's security: its last price, or
// its previous close before the first trade.
float GannStartPoint()
{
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
    static std::map<const CFxtUnit*, QPointer<CBarDataDlg>> windows;
    return windows;
}

CBarDataDlg* BarWindowOf(const CFxtUnit& unit)
{
    auto it = BarWindows().find(&unit);
    return it == BarWindows().end() ? nullptr : it->second.data();
}

std::string TextField(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The window shows the texts the K-line prepared for the bar under its
// cursor. Only the name is GBK there; the formatted figures are display text
// already (their units and the weekday), which the window would convert
// again.
bool ChartBarTexts(BarDataTexts* t)
{
    const BarInfoTextSet& b = BarInfoTexts();
    auto shown = [](const char* field, size_t size) {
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
    if (s.HQX < -40 || s.HQX > size.width() - 40 || s.HQY < -60 || s.HQY > size.height() - 60) {
        s.HQX = 600;
        s.HQY = 500;
    }
    window->move(s.HQX, s.HQY);
}

void OpenBarWindow(CMainFrame* frame, CFxtUnit& unit)
{
    if (BarWindowOf(unit))
        return;
    HWND owner = unit.ownerView ? unit.ownerView->UnitHostWindow() : nullptr;
    auto* window = new CBarDataDlg(owner, unit.slot, ChartBarTexts, frame);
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
    auto it = BarWindows().find(&unit);
    if (it == BarWindows().end())
        return;
    CBarDataDlg* window = it->second.data();
    BarWindows().erase(it);
    if (!window)
        return;
    UserSettingsRecord& s = UserSettings();
    s.HQMINIMIZE = window->isMinimized() ? 1 : 0;
    const QPoint at = window->isMinimized() ? window->normalGeometry().topLeft() : window->pos();
    s.HQX = at.x();
    s.HQY = at.y();
    // The window may be telling its owner that it closed.
    window->hide();
    window->deleteLater();
}

} // namespace

bool OpenReportView(CMainFrame* frame)
{
    if (!frame)
        return false;
    HisViewStartValues().report = DispatchShared().reportPage;
    HisViewStartValues().intervalKind = DispatchShared().reportSubPage;
    return OpenHisView([frame](QWidget* view) { return frame->CreateChildFrame(view) != nullptr; });
}

void BindAnalysisWindows(CMainFrame* frame)
{
    Dispatch().makeToolWindow = [](int slot, QWidget* parent, HWND frameWindow) -> QWidget* {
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
    };
    Dispatch().runToolDialog = [frame](HWND, UINT command) {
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
    };
    GridViewShell().runStatSettingsDialog = [frame](HWND) {
        CStatWeightDlg dlg(frame);
        return dlg.DoModal() == IDOK && dlg.Changed() ? IDOK : IDCANCEL;
    };
    FxtInput().runDayDetail = [frame](CFxtUnit& unit, const StockRecord* stock, int32_t date) {
        CStockDataStore* store = StockStore();
        if (!store || !stock)
            return;
        CTickDetailDlg dlg(store->GetNumberOf(stock), date,
                           [&unit](int direction) {
                               return unit.ProcessMsg(UM_DAY_STEP, static_cast<uint32_t>(direction), 0);
                           },
                           frame);
        frame->replySlots[CTickDetailDlg::kRequestWindow] = dlg.GetSafeHwnd();
        dlg.DoModal();
        frame->replySlots[CTickDetailDlg::kRequestWindow] = nullptr;
    };
    // The K-line's floating bar window, its fixed-point rights settings and
    // the colour of its drawn lines; the quote panel's related securities.
    FxtInput().openInfoDialog = [frame](CFxtUnit& unit) { OpenBarWindow(frame, unit); };
    FxtInput().closeInfoDialog = [](CFxtUnit& unit) { CloseBarWindow(unit); };
    FxtInput().infoDialogOpen = [](const CFxtUnit& unit) { return BarWindowOf(unit) != nullptr; };
    FxtInput().refreshInfoDialog = [](CFxtUnit& unit, bool turnoverShown) {
        if (CBarDataDlg* window = BarWindowOf(unit)) {
            window->ShowShareRows(turnoverShown);
            SendMessage(window->GetSafeHwnd(), CBarDataDlg::kMsgRefresh, 0, 0);
        }
    };
    FxtInput().chooseColour = [frame](COLORREF* colour) {
        const QColor chosen = QColorDialog::getColor(plat::ToQColor(*colour), frame);
        if (!chosen.isValid())
            return IDCANCEL;
        *colour = plat::FromQColor(chosen);
        return IDOK;
    };
    HqPanelShell().runRelatedDialog = [frame](HWND, StockRecord* stock) {
        CRelatedStocksDlg dlg(stock, frame);
        dlg.DoModal();
    };
    FxtInput().runIntervalStats = [frame](CFxtUnit& unit, int first, int last) {
        CIntervalStatDlg dlg(frame);
        dlg.SetData(unit.stock, unit.bars(), unit.barCount, first, last, unit.period);
        dlg.DoModal();
    };
    // The chart's formula chooser, parameter adjustment and usage notes.
    FxtInput().runIndexSelect = [frame](CFxtUnit&, int type, int period, const char* selected, int mode, int* number,
                                        int* special, float params[72]) {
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
    };
    FxtInput().runParamAdjust = [frame](CFxtUnit& unit, int kind, int number) {
        CIndexParamAdjustDlg dlg(frame);
        dlg.SetIndex(kind, number, unit.periodIndex, nullptr);
        dlg.onChanged = [&unit] { unit.ProcessMsg(UM_KLINE_1139, 0, 0); };
        dlg.onRemove = [&unit] { unit.ProcessMsg(UM_KLINE_DELETE_MARK, 0, 0); };
        dlg.DoModal();
    };
    FxtInput().showUsage = [frame](CFxtUnit&, int kind, const char* name) {
        CIndexUsageDlg dlg(frame);
        dlg.SetIndex(kind, name);
        dlg.DoModal();
    };
    HisViewHooks& his = HisViewShell();
    his.openReportView = [](int report, int intervalKind) {
        DispatchShared().reportPage = report;
        DispatchShared().reportSubPage = intervalKind;
        OpenViewByDocName("His");
    };
    his.mainWindow = [frame] { return frame->GetSafeHwnd(); };
    his.runDateDialog = [frame](HWND, int mode, int* first, int* last) {
        CDateRangeDlg dlg(frame);
        dlg.singleDay = mode == 0 ? 1 : 0;
        dlg.start = QDateOfDay(*first);
        dlg.end = QDateOfDay(*last);
        const int result = dlg.DoModal();
        if (result == IDOK) {
            *first = DayOfQDate(dlg.start);
            *last = DayOfQDate(mode == 0 ? dlg.start : dlg.end);
        }
        return result;
    };
    his.pickSecurity = [frame](HWND, int16_t* number) {
        CSelectGpDlg dlg(frame);
        dlg.single = 1;
        dlg.mode = 2;
        if (dlg.DoModal() != IDOK || dlg.result.empty())
            return IDCANCEL;
        *number = static_cast<int16_t>(dlg.result[0]);
        return IDOK;
    };
    his.runIndicatorDialog = [frame](HWND, int slot) {
        CIndicatorPickDlg dlg(&ReportIndicators().entries[std::clamp(slot, 0, 3)], frame);
        return dlg.DoModal();
    };
    his.runIntervalDaysDialog = [frame](HWND) {
        const std::array<int, 5> before = UserSettings().QRParam;
        CIntervalDaysDlg dlg(frame);
        return dlg.DoModal() == IDOK && UserSettings().QRParam != before ? IDOK : IDCANCEL;
    };
    his.runMarkTextDialog = [frame](HWND, int16_t number) {
        CStockDataStore* store = StockStore();
        CMarkTextDlg dlg(store ? store->GetStock(number) : nullptr, frame);
        return dlg.DoModal();
    };
    his.setTextSecurity = [](const std::string& code, int market) {
        DispatchShared().textSecurity = {code, static_cast<int16_t>(market)};
    };
    his.viewAt = ViewUnderPoint;
}

void UnbindAnalysisWindows()
{
    for (auto& [unit, window] : BarWindows())
        delete window.data();
    BarWindows().clear();
    FxtInput().openInfoDialog = nullptr;
    FxtInput().closeInfoDialog = nullptr;
    FxtInput().infoDialogOpen = nullptr;
    FxtInput().refreshInfoDialog = nullptr;
    FxtInput().chooseColour = nullptr;
    HqPanelShell().runRelatedDialog = nullptr;
    Dispatch().makeToolWindow = nullptr;
    Dispatch().runToolDialog = nullptr;
    GridViewShell().runStatSettingsDialog = nullptr;
    FxtInput().runDayDetail = nullptr;
    FxtInput().runIntervalStats = nullptr;
    FxtInput().runIndexSelect = nullptr;
    FxtInput().runParamAdjust = nullptr;
    FxtInput().showUsage = nullptr;
    HisViewShell() = HisViewHooks{};
}
