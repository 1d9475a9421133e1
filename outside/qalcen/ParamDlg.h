#pragma once
// The parameter dialog of the engine's formulas: a list of formulas (when
// no single one is asked for), the chosen formula's name and one spin box
// per parameter for the values of one period, a button that brings back the
// defaults, OK and Cancel. The values go into the formula records on OK.

#include "outside/qalcen/ParamEditModel.h"

#include "platform/ui/Dialog.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CalcInterface;
class QDoubleSpinBox;
class QLabel;
class QListWidget;

namespace qalcen {

// Control ids.
constexpr int kParamListId = 1001;
constexpr int kParamTitleId = 1002;
constexpr int kParamDefaultsId = 1010;
constexpr int kParamLabelBase = 1200;
constexpr int kParamSpinBase = 1100;

class CParamDlg : public plat::Dialog {
public:
    // type 0..4 with a number: that formula; a number below 0: the group's
    // formulas to choose from; type 5: every group's.
    CParamDlg(CalcInterface& engine, int type, int number, int period, QWidget* parent = nullptr);
    ~CParamDlg() override;

    // Shows formula row of the list (or the one formula); false for none.
    bool ShowFormula(int row);
    int FormulaCount() const { return static_cast<int>(m_formulas.size()); }
    ParamEditModel* CurrentModel() { return m_current; }
    // Some record changed on OK.
    bool Changed() const { return m_changed; }

    void OnOK() override;

private:
    void Refresh();
    CalcInterface& m_engine;
    int m_period;
    std::vector<tag_INDEXINFO*> m_formulas;
    std::map<tag_INDEXINFO*, std::unique_ptr<ParamEditModel>> m_models;
    ParamEditModel* m_current = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_title = nullptr;
    std::vector<QLabel*> m_labels;
    std::vector<QDoubleSpinBox*> m_spins;
    bool m_filling = false;
    bool m_changed = false;
};

// Runs the dialog modally; tests put a runner of their own in its place.
using ParamDialogRunner = std::function<int(CParamDlg&)>;
void SetParamDialogRunner(ParamDialogRunner runner);
int RunParamDialog(CParamDlg& dlg);

} // namespace qalcen
