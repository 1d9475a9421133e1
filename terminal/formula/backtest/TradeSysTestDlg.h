#pragma once
// The trading-system test window (491): a trading-system formula or a
// selection condition tested on a list of securities over a date range,
// once with typed parameter values or over the whole parameter grid; the
// results per security and on average, the trade list of one security and
// the performance chart of all. Modeless, owned by the main frame: closed
// while idle it posts message 167 to the frame, which destroys it.

#include "terminal/formula/backtest/TradeSysTest.h"

#include "platform/base/Route.h"
#include "platform/ui/Dialog.h"

#include <QPointer>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CalcInterface;
class CDragListCtrl;
class CLinkStatic;
class CPercentProgressCtrl;
#include "terminal/formula/backtest/TradeDetailDlg.h"
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

// What the test windows need of the shell; the program provides it. Without
// it no security can be added, the local history is checked by
// ConfirmLocalHistoryComplete and the column menu runs at its point.
class BacktestDialogs : public plat::Routed<BacktestDialogs> {
public:
    // The security picker, multiple choice: the chosen security numbers
    // (empty when cancelled).
    virtual std::vector<int32_t> PickStocks(QWidget* owner) = 0;
    // The local-history check before a run (kind 1 five-minute, else day);
    // 0 stops the run.
    virtual int ConfirmHistory(HWND owner, int kind) = 0;
    // Runs the column menu at a point.
    virtual void PopupMenu(QMenu& menu, const QPoint& at) = 0;

protected:
    ~BacktestDialogs() = default;
};

// The check before a run, through the shell when it is there.
int ConfirmBacktestHistory(HWND owner, int kind);

// The twelve periods (GBK) and the targets of both formula types (GBK).
extern const char* const kTradePeriodNames[12];
extern const char* const kTradeSystemTargets[8];
extern const char* const kConditionTargets[8];

class CTradeSysTestDlg : public plat::Dialog {
public:
    static constexpr int IDD = 491;
    enum {
        IDC_RESULTS = 1398, IDC_FORMULA = 1400, IDC_PERIOD = 1401, IDC_TARGET = 1402, IDC_ADD = 1403,
        IDC_DELETE = 1404, IDC_PROGRESS = 1406, IDC_STATUS = 1409, IDC_FEES = 1410, IDC_NO_FEES = 1411,
        IDC_USAGE = 1608, IDC_START = 1237, IDC_END = 1238, IDC_COUNT = 9003, IDC_KIND_LABEL = 9004,
        IDC_MORE = 9006, IDC_BEST = 9007, IDC_RETURN = 9008, IDC_CHART = 9009, IDC_DELETE_ALL = 9010,
        IDC_WINDOW_LABEL = 9011, IDC_WINDOW = 9012, IDC_PARAM1 = 9013, IDC_DETAIL = 9283, IDC_EDIT_FORMULA = 7011,
    };
    static constexpr int kTradeColumnMenu = 9040;
    static constexpr int kSignalColumnMenu = 9048;

    // type 2 trading systems, 1 selection conditions; frame gets message 167.
    CTradeSysTestDlg(int type, HWND frame, QWidget* parent = nullptr, CalcInterface* engine = nullptr);
    ~CTradeSysTestDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;     // the run
    void OnCancel() override; // stop, or hand the idle window to the frame

    void OnFormulaChange();
    void OnUsageNote();
    void OnEditFormula();
    void OnMoreColumns();
    void OnToggleTradeColumn(int item);
    void OnToggleSignalColumn(int item);
    void OnBestParamTest();
    void OnParamReturnTest();
    void OnAddStocks();
    void OnDeleteStocks();
    void OnDeleteAll();
    void OnColumnClick(int column);
    void OnStockDetail();
    void ShowStockDetail();
    void OnPerformanceChart();

    // Adds security numbers to the test list as the picker does.
    void AddStocks(const std::vector<int32_t>& numbers);
    void RebuildResultColumns();
    void ShowFormulaParams();
    void RefreshStockList();

    CTradeSysTest& State() { return m_test; }
    bool Running() const { return m_running; }
    bool Idle() const { return m_idle; }
    int Type() const { return m_test.formulaType; }
    std::array<int, 13>& ColumnSwitches() { return m_switch; }
    CDragListCtrl* Results() const { return m_list; }
    CLinkStatic* Status() const { return m_status; }
    const std::string& StatusText() const { return m_statusText; } // GBK
    CPercentProgressCtrl* Progress() const { return m_progress; }
    QComboBox* Formulas() const { return m_formula; }
    QComboBox* Periods() const { return m_period; }
    QComboBox* Targets() const { return m_target; }
    QDateEdit* StartDate() const { return m_start; }
    QDateEdit* EndDate() const { return m_end; }
    QLineEdit* ParamEdit(int j) const { return m_params[size_t(j)]; }
    QLineEdit* WindowEdit() const { return m_window; }
    QPushButton* CloseButton() const { return m_close; }
    // The row texts as shown (display bytes), and the headers (GBK).
    std::string CellText(int row, int column) const;
    std::vector<std::string> Headers() const { return m_headers; }
    CTradeDetailDlg* LastTradeList() const { return m_lastTradeList.data(); }
    int SelectedRow() const;
    void SelectRow(int row);
    // The best combination's values of the last complete best-parameter run.
    const std::vector<float>& BestValues() const { return m_bestValues; }

    // The opener of the performance chart (tests replace it; it gets the
    // chart closes and trades).
    std::function<void(const std::map<int32_t, TradeRecord>&, const std::vector<TradeRecord>&)> showChart;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetStatus(const char* gbk, COLORREF colour, bool keepColour = false);
    void EnableControls();
    void DisableControls();
    bool CheckStop();
    tag_INDEXINFO* ChosenFormula() const;
    int LoadSecurity(int32_t number);
    void FillBestRow(int row);
    void FillReturnRow(int row, std::vector<double>& sums, std::vector<bool>& present);
    // The value texts of the return test's present columns for the state.
    std::vector<std::string> ReturnCells() const;
    std::vector<int> PresentSwitches() const;
    void UpdateRowButtons();
    std::vector<int> ReadParamEdits(bool whole, std::vector<float>* values) const;

    CTradeSysTest m_test;
    HWND m_frame;
    std::array<int, 13> m_switch{};
    bool m_running = false;
    bool m_idle = true;
    bool m_stopped = false;
    int m_focusRow = 0;
    int m_currentPeriod = 5; // of the last run, detail or chart
    std::string m_statusText;
    std::vector<std::string> m_headers;
    std::vector<float> m_bestValues;
    QPointer<CTradeDetailDlg> m_lastTradeList;

    QComboBox* m_formula = nullptr;
    QComboBox* m_period = nullptr;
    QComboBox* m_target = nullptr;
    QLabel* m_kindLabel = nullptr;
    QLabel* m_windowLabel = nullptr;
    QLineEdit* m_window = nullptr;
    QLineEdit* m_count = nullptr;
    std::array<QLineEdit*, 6> m_params{};
    QRadioButton* m_best = nullptr;
    QRadioButton* m_return = nullptr;
    QRadioButton* m_fees = nullptr;
    QRadioButton* m_noFees = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    CDragListCtrl* m_list = nullptr;
    CLinkStatic* m_status = nullptr;
    CPercentProgressCtrl* m_progress = nullptr;
    QPushButton* m_usage = nullptr;
    QPushButton* m_editFormula = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_chart = nullptr;
    QPushButton* m_detail = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
};
