#pragma once
// The indicator optimisation (493 "探索最佳指标--" and the security's name):
// for one security, every ticked trading-system formula's parameter grid is
// swept and the combination that scores best under one of eight targets is
// shown. Its simulation weights each signal bar's close by the bar's
// amount: consecutive buys and sells without a quiet bar after a sale
// belong to one trade. Modeless, owned by the main frame.

#include "terminal/formula/backtest/TradeSysTest.h"

#include "platform/ui/Dialog.h"

#include <array>
#include <vector>

class CalcInterface;
class CDragListCtrl;
class CLinkStatic;
class CPercentProgressCtrl;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

// One trade of the amount-weighted simulation.
struct WeightedTrade {
    float buy = 0, sell = 0;
    bool final = false;
    float Return() const { return (sell - buy) / buy; }
    float Difference() const { return sell - buy; }
};
// The trades of four signal lines over bars; empty without a buy bar. A
// trade whose buy price is not above 0.0001 is left out.
std::vector<WeightedTrade> WeightedTrades(float* const lines[4], const CalcBarRecord* bars, int barCount);
// The score of a target over the trades (the table of targets).
float WeightedScore(int target, const std::vector<WeightedTrade>& trades, int* wins = nullptr, int* losses = nullptr);

class CBestIndexDlg : public plat::Dialog {
public:
    static constexpr int IDD = 493;
    static constexpr int kMaxFormulas = 50;
    enum {
        IDC_COUNT = 1397, IDC_LIST = 1398, IDC_TOTAL = 1399, IDC_PERIOD = 1401, IDC_TARGET = 1402, IDC_PROGRESS = 1406,
        IDC_DONE = 1407, IDC_SELECT_ALL = 1408, IDC_STATUS = 1409, IDC_ALL_DATA = 1374, IDC_RANGE = 1420,
        IDC_START = 1237, IDC_END = 1238,
    };

    CBestIndexDlg(HWND frame, QWidget* parent = nullptr, CalcInterface* engine = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ToggleSelectAll();
    void OnPeriodChange();
    void OnRangeChoice();
    void RefillFormulaList();

    // The security under test (the active view's, else 14).
    void SetSecurity(int number);
    int Security() const { return m_security; }
    // Ticks a formula row (as the user does).
    void SetChecked(int row, bool checked);
    bool Running() const { return m_running; }
    bool Finished() const { return m_finished; }
    CDragListCtrl* List() const { return m_list; }
    std::string CellText(int row, int column) const; // display bytes
    const std::string& StatusText() const { return m_statusText; }
    int64_t TestTotal() const { return m_total; }
    int64_t TestsDone() const { return m_done; }
    QComboBox* Periods() const { return m_period; }
    QComboBox* Targets() const { return m_target; }
    QRadioButton* RangeRadio() const { return m_range; }
    QRadioButton* AllDataRadio() const { return m_allData; }
    QDateEdit* StartDate() const { return m_start; }
    QDateEdit* EndDate() const { return m_end; }
    QPushButton* CloseButton() const { return m_close; }

    // One combination: Calc and the target's score. False when not scored.
    bool EvaluateCombination(tag_INDEXINFO* info, int barCount, int target);
    float BestScore() const { return m_best; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool PollStop();
    void SetStatus(const char* gbk, COLORREF colour);
    void EnableRunControls(bool enable);

    CalcInterface* m_engine;
    HWND m_frame;
    std::vector<int> m_ticked;
    std::array<int, kMaxFormulas> m_flags{};
    int m_rangeChoice = 0;
    int m_periodIndex = 5;
    const CalcBarRecord* m_bars = nullptr;
    float m_best = kTradeScoreUnset;
    int m_wins = 0, m_losses = 0;
    std::array<int16_t, 6> m_bestParams{};
    int m_security = 14;
    int m_formula = 0;
    int m_selectAll = 0;
    bool m_running = false;
    bool m_finished = true;
    bool m_stopped = false;
    int64_t m_total = 0, m_done = 0;
    std::string m_statusText;

    QLineEdit* m_totalEdit = nullptr;
    QLineEdit* m_countEdit = nullptr;
    QLineEdit* m_doneEdit = nullptr;
    CLinkStatic* m_status = nullptr;
    QComboBox* m_target = nullptr;
    QComboBox* m_period = nullptr;
    CDragListCtrl* m_list = nullptr;
    CPercentProgressCtrl* m_progress = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QRadioButton* m_allData = nullptr;
    QRadioButton* m_range = nullptr;
    QPushButton* m_selectAllButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
};
