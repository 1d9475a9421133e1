#pragma once
// "综合排名表": nine small rankings over every customer of the data client
// on a fixed 6 x 19 grid: the securities with the highest and the lowest
// change, and the customers by asset change, traded quantity, total assets,
// market value and the share of the market value in the assets. Computed
// with the seventh timer tick and every sixth after it, or at once when the
// number of customers has changed. Pane kind 112.

#include "account_plugin/panes/TablePane.h"

#include "account_plugin/net/MinDataIO.h"

#include <vector>

namespace moxavel {

struct RankedStock {
    int8_t market = 0;
    char code[7] = {};
    double change = 0;
};

struct RankedCustomer {
    int32_t key = 0;
    double value = 0;
};

class CRankingPane : public CTablePane {
public:
    static constexpr int kCustomerLists = 7;
    static const char* const kTitles[9];

    explicit CRankingPane(HWND host);

    int GetKind() override { return 112; }
    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void PaintLayers(CDC& mem) override;

    void ComputeRankings();
    // A security's change in percent against its reference price (at least
    // 0.1), the last price taken as it is; 0 for a change that is no number.
    static double StockChange(const QuoteInfo& q);
    // The nine title notes over the current column edges.
    void PlaceTitleNotes();

    std::vector<RankedStock> stockGains;
    std::vector<RankedStock> stockLosses;
    std::vector<RankedCustomer> customerLists[kCustomerLists];
    int32_t tickCount = 0;
    int32_t customerCountSeen = 0;

private:
    void WriteCells();
};

} // namespace moxavel
