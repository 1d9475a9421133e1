#pragma once
// The trade list of one security (9027 "收益明細"): the simulated buys and
// sales of a trading-system test, or the bars a condition held on. Modeless;
// it deletes itself when closed, openers keep only a QPointer.

#include "terminal/formula/backtest/TradeSysTest.h"

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class QTreeWidget;

class CTradeDetailDlg : public plat::Dialog {
public:
    static constexpr int IDD = 9027;
    enum { IDC_LIST = 9028 };

    explicit CTradeDetailDlg(QWidget* parent = nullptr);

    // Set by the opener before OnInitDialog.
    std::vector<TradeRecord> records;
    std::string captionText; // display bytes, before "交易明细"

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void FillRows();

    QTreeWidget* List() const { return m_list; }
    // The texts of a row as shown (display bytes).
    std::vector<std::string> RowTexts(int row) const;
    int RowCount() const;

private:
    QTreeWidget* m_list = nullptr;
};

// The kind text of a record: "满足条件", "买入", "清仓", "卖出" (GBK).
const char* TradeKindText(int kind);
