#pragma once
// The ranking indicator chooser of the report view: a technical formula
// from the list and its parameter values, written into one slot of the
// report's indicator columns. The parameters are edited in the formula's
// own sentence on the parameter form, which keeps each value in its range.

#include "terminal/analysis/ReportUnits.h"

#include "platform/ui/Dialog.h"

#include <memory>

class CDescFormDlg;
class QComboBox;
class QLineEdit;
class QTreeWidget;

// The period code of each entry of the period list (1 minute .. year);
// the day entry, the one shown, gives 4.
int IndicatorPeriodCode(int comboIndex);

class CIndicatorPickDlg : public plat::Dialog {
public:
    static constexpr int IDD = 336;
    enum { IDC_PERIOD = 1106, IDC_LIST = 1254, IDC_FORM = 0x5800, IDC_FIRST_PARAM = 1397 };

    // slot: the indicator column written on OK.
    explicit CIndicatorPickDlg(RankIndicators::Slot* slot, QWidget* parent = nullptr);
    ~CIndicatorPickDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelectionChanged();
    QTreeWidget* List() const { return m_list; }
    QLineEdit* ParamEdit(int i) const;
    CDescFormDlg* Form() const { return m_form; }

private:
    RankIndicators::Slot* m_slot;
    QTreeWidget* m_list;
    QComboBox* m_period;
    CDescFormDlg* m_form = nullptr;
    QWidget* m_ok = nullptr;
    int m_formula = -1;
};
