#pragma once
// The report-analysis view: four report tables, one shown at a time over
// the whole view. It routes input and commands to the table on show,
// switches the reports, keeps the category three of them share, starts
// their dialogs, exports, prints, and lets a security be dragged onto a
// chart or text view.

#include "terminal/analysis/ReportUnits.h"
#include "terminal/view/units/Unit.h"
#include "terminal/view/ViewKinds.h"

#include "platform/base/Route.h"
#include "platform/wnd/WndWidget.h"

#include <functional>
#include <memory>
#include <string>

class QPrinter;
struct GridExportChoice;

// What the report view and its dialogs ask of the frame. The program
// provides it; without it the view's dialogs stay shut, nothing is dropped
// on another view and a written file opens with plat::OpenUrl.
class ReportViewHost : public plat::Routed<ReportViewHost> {
public:
    // The date dialog: mode 0 one day (first), 1 an interval; IDOK with the
    // days.
    virtual int RunDateDialog(HWND owner, int mode, int* first, int* last) = 0;
    // The security picker for one security: IDOK with its number.
    virtual int PickSecurity(HWND owner, int16_t* number) = 0;
    // The ranking indicator dialog on slot `slot` of ReportIndicators().
    virtual int RunIndicatorDialog(HWND owner, int slot) = 0;
    // The interval days dialog; IDOK when a value changed.
    virtual int RunIntervalDaysDialog(HWND owner) = 0;
    // The mark text dialog of a security.
    virtual int RunMarkTextDialog(HWND owner, int16_t number) = 0;
    // The view under a global point (drag and drop); null for none.
    virtual CTerminalView* ViewAt(QPoint global) = 0;
    // Opens a written file.
    virtual void OpenFile(const std::string& path) = 0;
    // Opens a new report view on a report (and interval kind); the period
    // ranking and interval statistics dialogs use it.
    virtual void OpenReportView(int report, int intervalKind) = 0;
    // The main frame window (5137, 6040).
    virtual HWND MainWindow() = 0;

protected:
    ~ReportViewHost() = default;
};

// The report and interval kind a new view opens with (the dispatcher's).
struct HisViewStart {
    int report = 0;
    int intervalKind = 0;
    // The category and block a closed view leaves (user.ini at exit).
    int savedKind = 6;
    int savedBlock = 0;
};
HisViewStart& HisViewStartValues();

// The first category of a new view from the saved kind and block.
void HisFirstCategory(int savedKind, int savedBlock, int users, int concepts, int combinations, int* kind, int* block);

class CHisView : public plat::WndWidget, public CTerminalView, public CUnitHost {
public:
    static constexpr int kTimerPage = 1, kTimerRefresh = 2;
    static constexpr UINT kCmdFirstReport = 33081;

    explicit CHisView(QWidget* parent = nullptr);
    ~CHisView() override;

    // CTerminalView
    ViewClass GetViewClass() const override { return ViewClass::His; }
    HWND GetViewWindow() const override { return const_cast<CHisView*>(this)->GetSafeHwnd(); }
    HWND GetFrameWindow() const override;
    void ActivateFrame(int nCmdShow) override;
    int GetCurrentStock() override { return GetCurrentSecurity(); }
    int GetStockList(int16_t* out, int max) override;

    // CUnitHost
    HWND UnitHostWindow() const override { return const_cast<CHisView*>(this)->GetSafeHwnd(); }
    // The report tables ask the server nothing: no tag of their own.
    QuoteRequest UnitQuoteRequest(int) override { return {}; }
    CDC* AcquireUnitDC() override;
    void ReleaseUnitDC(CDC* dc) override;

    int OnCreate();
    void OnInitialUpdate();
    void OnActivateView(bool activate);
    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy();

    void SwitchReport(int report, int intervalKind);
    // The tool tip over the corner cell of the table on show.
    void UpdateCornerTip();
    void StepCategory(bool forward);
    void SetViewCategory(int kind, int block);
    bool OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    int IsCommandChecked(UINT id) const; // -1 no check mark
    // Keys the view takes before the table (true when taken).
    bool PreTranslateKey(int vk, bool ctrl, bool shift, int ch);

    int GetCurrentSecurity() const;
    int GetRowSecurities(int16_t* out) const;
    int SelectSecurity(const char* code, int market);
    void OpenCurrentChart(int flag);

    // Export with a choice; true when a file was written.
    bool Export(const GridExportChoice& choice);
    void OnExportCommand();
    // The printing question; false when nothing is to be printed.
    bool PreparePrinting();
    // The view's picture stretched over the page (asks nothing).
    int PrintTo(QPrinter* printer);

    // Drag and drop, in view coordinates and the global point of the release.
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(QPoint global);

    CReportUnit* Table(int report) const;
    CRmReport* Rm() const { return m_rm.get(); }
    CZbReport* Zb() const { return m_zb.get(); }
    CQrReport* Qr() const { return m_qr.get(); }
    CQjReport* Qj() const { return m_qj.get(); }
    CReportUnit* Shown() const { return Table(m_report); }
    // The table painted now: the previous one while the new one was never filled.
    CReportUnit* Painted() const;
    int CurrentReport() const { return m_report; }
    int PreviousReport() const { return m_previous; }
    int IntervalKind() const { return m_intervalKind; }
    int Kind() const { return m_kind; }
    int Block() const { return m_block; }
    bool AutoPage() const { return m_autoPage; }
    bool Dragging() const { return m_dragging; }
    bool filledOnce[4] = {};

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // Tab cycles the reports; it never moves the focus.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Relayout();
    void ApplyCategoryToShown();
    HWND MainWindow() const;
    void EndDrag();

    std::unique_ptr<CRmReport> m_rm;
    std::unique_ptr<CZbReport> m_zb;
    std::unique_ptr<CQrReport> m_qr;
    std::unique_ptr<CQjReport> m_qj;
    int m_report = 0;
    int m_previous = -1;
    int m_intervalKind = 0;
    int m_kind = 6;
    int m_block = -1;
    bool m_autoPage = false;
    int m_genieBusy = 0;
    bool m_closing = false;
    bool m_armed = false;
    bool m_dragging = false;
    bool m_watching = false;
    int16_t m_dragNumber = -1;
    CUnitSurface m_unitSurface{this};
};

// Makes a view and places it (the frame's child frame); false when it failed.
bool OpenHisView(const std::function<bool(QWidget* view)>& placeInFrame);
