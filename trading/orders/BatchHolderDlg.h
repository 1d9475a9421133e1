#pragma once
// The batch shareholder dialog (template 1410): the customer ticks the
// shareholder codes of the security's market that take part in a batch
// order (or a batch vote), a total is spread over them in whole lots and
// single allotments can be changed; OK hands the result back in the
// client's batch lists.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CWtReportCtrl;
class QLabel;
class QLineEdit;
class QPushButton;

namespace batchholder {

// One pass of the quick distribution over the rows of the list.
struct Distribution {
    std::vector<long> allotted; // per row, 0 for unticked rows
    long pool = 0;              // what is left undistributed
};
// Spreads total over the ticked rows in whole multiples of lot; caps, when
// given, cut each row's allotment (the holdings of a sale). A lot of 0 or
// less distributes nothing (pool = total).
Distribution Distribute(long total, long lot, const std::vector<bool>& ticked, const std::vector<long>* caps);
// "12.50%" of total; "0.00%" when the total is not positive.
std::string PercentText(long allotted, long total);

} // namespace batchholder

class CBatchHolderDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1410;
    enum : int {
        IDC_LIST = 1769, IDC_EDIT = 1399, IDC_STATUS = 1106, IDC_HINT = 1668, IDC_TOTAL = 1669, IDC_MAX = 1411,
        IDC_QUICK = 13, IDC_ALL = 7, IDC_NONE = 16, IDC_OK = 1454, IDC_CANCEL = 2,
    };

    CBatchHolderDlg();
    ~CBatchHolderDlg() override;

    // What the caller sets before running the dialog (texts in GBK).
    std::string m_code;
    long m_total = 0;
    long m_pool = 0;       // undistributed at start: the sale's quantity, 0 for a buy
    int m_buy = 1;
    long m_lot = 100;
    int m_lending = 0;
    std::string m_maxText;
    std::string m_holdingsCode;
    int m_vote = 0;
    int m_proposal = 0;
    std::string m_opinion;

    // The sum of the allotments handed back.
    long AllottedTotal() const { return m_allottedTotal; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnCheckAll();
    void OnUncheckAll();
    void QuickDistribute();
    void OnEditAllocation(int row, int column);
    void OnAllocationEdited();
    void OnChecksChanged();

    CWtReportCtrl* List() const { return m_list; }
    QLineEdit* AllocationEdit() const { return m_edit; }
    int EditingRow() const { return m_editRow; }
    long Pool() const { return m_pool; }
    // Column 1 of a row as a number.
    long RowAllotment(int row) const;
    std::string StatusText() const;

    // Runs the dialog through the form dialogs and returns its result.
    int Run();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetStatus(const char* gbk);
    void WriteAllotment(int row, long value);
    bool Ticked(int row) const;
    long RowCap(int row) const;
    bool SellMode() const { return !m_vote && !m_buy; }
    CWtReportCtrl* m_list = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_maxLabel = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_quick = nullptr;
    int m_editRow = -1;
    long m_editValue = 0;
    long m_allottedTotal = 0;
    std::vector<long> m_caps; // column 4 of a sale: the holdings
    bool m_shownOnce = false;
};
