#pragma once
// One customer's current holdings ("当前持仓明细表", view mode 1) or trading
// journal ("历史流水明细表", any other view mode) as a sortable table, one
// record per row, under a headline that names the customer and the filter.
// A click on the headline opens the filter dialog. Pane kind 128.

#include "account_plugin/panes/TablePane.h"

#include "shared/InvestRecords.h"

#include <vector>

namespace moxavel {

class CDetailTablePane : public CTablePane {
public:
    explicit CDetailTablePane(HWND host);

    int GetKind() override { return 128; }
    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(CDC& dc, int x, int y) override;
    void OnLButtonDblClk(CDC& dc, int x, int y) override;
    void OnPaint() override;
    void PaintLayers(CDC& mem) override;
    void AfterCopy(CDC& window) override;

    void SetHoldingsTitles();
    void SetJournalTitles();
    void FillHoldings();
    void FillJournal();
    // Message 2131: the table of a view mode, filled and sorted.
    void ShowTable(int view);
    // The headline's text for the current table, filter and customer.
    std::string HeadlineText() const;
    // The headline's rectangle in pane coordinates.
    RECT HeadlineRect() const;
    // Runs the filter dialog; true on OK.
    bool RunFilter();

    int32_t journalShown = 0;
    int32_t journalCount = 0;
    bool hasJournal = false;
    std::vector<JournalRecord> journal;
    int32_t dateFrom = -1;
    int32_t dateTo = -1;
    int16_t currencyFilter = -1;

private:
    void TakeJournal(int key);
    void UpdateHeadline();
    bool InHeadline(int x, int y) const;
};

// The filter icon (32 x 32) the detail pane draws at the headline's end.
void DrawFilterIcon(CDC& dc, int x, int y);

} // namespace moxavel
