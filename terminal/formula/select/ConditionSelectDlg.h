#pragma once
// "條件選股": screens a range of securities with up to 29 conditions, each
// an engine condition formula with its values and period, combined with
// AND or OR, on the latest bar or on any bar of a date range; what passes
// goes into a block. Condition lists are kept as <name>.con files.
// Modeless, owned by the main frame.

#include "terminal/formula/select/ConditionSelectCore.h"
#include "terminal/formula/select/ScreeningDlg.h"

#include <memory>

class CDescFormDlg;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QListWidget;

class CConditionSelectDlg : public CScreeningDlg {
public:
    static constexpr int IDD = 299;
    enum {
        IDC_FORMULA = 1645, IDC_USAGE = 1594, IDC_PARAMS = 5030, IDC_PERIOD = 1106, IDC_START = 1237,
        IDC_END = 1238, IDC_MERGED = 1337, IDC_HISTORY = 1863,
    };

    // calc null: the terminal's engine; data null: the terminal's data.
    explicit CConditionSelectDlg(HWND frame, QWidget* parent = nullptr, CalcInterface* calc = nullptr,
                                 CSelectData* data = nullptr);
    ~CConditionSelectDlg() override;

    BOOL OnInitDialog() override;
    void OnFormulaChange();
    void OnPeriodChange();
    void OnHistoryCheck();
    void OnAddCondition();
    void OnDeleteCondition();
    void OnSaveConditions();
    void OnLoadConditions();
    // Loads <user data folder><name> (name with its extension).
    bool LoadConditionFile(const std::string& name);
    void OnUsageNote();
    void RunSelection(int block) override;

    CConditionSelectCore& Core() { return m_core; }
    bool Finished() const { return m_finished; }
    int CurrentFormula() const { return m_formula; }
    QComboBox* FormulaCombo() const { return m_formulaCombo; }
    QComboBox* PeriodCombo() const { return m_period; }
    QListWidget* List() const { return m_list; }
    QCheckBox* HistoryCheck() const { return m_history; }
    QCheckBox* MergedCheck() const { return m_merged; }
    QDateEdit* StartDate() const { return m_start; }
    QDateEdit* EndDate() const { return m_end; }
    CDescFormDlg* ParamForm() const { return m_form; }
    // The formula chosen when the window was last closed.
    static int& RememberedFormula();

protected:
    void EnableDuringRun(bool enable) override;
    void OnClosing() override;

private:
    CalcInterface* Engine() const;
    int SelectedPeriod() const;
    std::string DisplayLine(const ConditionRecord& r) const;
    void RebuildList(int select);

    CalcInterface* m_calc;
    CConditionSelectCore m_core;
    int m_formula = -1;
    bool m_finished = false, m_radiosWereDisabled = false;

    QComboBox* m_formulaCombo = nullptr;
    QPushButton *m_usage = nullptr, *m_add = nullptr, *m_delete = nullptr, *m_load = nullptr, *m_save = nullptr;
    QGroupBox* m_paramBox = nullptr;
    CDescFormDlg* m_form = nullptr;
    QComboBox* m_period = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox *m_merged = nullptr, *m_history = nullptr;
    QDateEdit *m_start = nullptr, *m_end = nullptr;
};
