#pragma once
// A formula warning: a condition formula of the engine and its parameters
// for the daily period.

#include "platform/ui/Dialog.h"

struct FormulaWarnEntry;
class CalcInterface;
class CDescFormDlg;
class QComboBox;
class QLabel;

class CFormulaWarnDlg : public plat::Dialog {
public:
    static constexpr int IDD = 901;
    enum { IDC_FORMULA = 1783, IDC_PERIOD = 1782, IDC_AREA = 1784, IDC_USAGE = 1592, IDC_HINT = 1114 };

    // entry: the caller's warning entry, written on OK. engine null: the
    // terminal's.
    CFormulaWarnDlg(QWidget* parent, FormulaWarnEntry* entry, CalcInterface* engine = nullptr);

    int formulaIndex = -1; // in the engine's condition formulas; -1 none
    bool locked = false;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnUsage();
    void Refill();
    QComboBox* formulas() const { return m_formulas; }
    CDescFormDlg* form() const { return m_form; }

private:
    CalcInterface* Engine() const;
    FormulaWarnEntry* m_entry;
    CalcInterface* m_engine;
    QComboBox* m_formulas = nullptr;
    QComboBox* m_period = nullptr;
    QWidget* m_area = nullptr;
    CDescFormDlg* m_form = nullptr;
};
