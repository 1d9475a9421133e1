#pragma once
// The formula editor of the engine: a list of formulas (the manager over
// every type, or one type's), and for the chosen formula its name,
// description, type, folder, main-chart flag, six parameters (name, range,
// step, default and the value of the period), the parameter sentence, the
// usage note, the password and the text. System formulas show their text
// read-only and take only new values; user formulas are edited whole, made
// and deleted here. "测试公式" compiles the text and marks the error.

#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/ParamEditModel.h"

#include "platform/ui/Dialog.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qalcen {

// Control ids.
constexpr int kParamListId = 1001;
constexpr int kParamTitleId = 1002;
constexpr int kParamDefaultsId = 1010;
constexpr int kParamLabelBase = 1200; // parameter names
constexpr int kParamSpinBase = 1100;  // the period's values
constexpr int kParamMinBase = 1210;
constexpr int kParamMaxBase = 1220;
constexpr int kParamStepBase = 1230;
constexpr int kParamDefaultBase = 1240;
constexpr int kEditNameId = 1020;
constexpr int kEditDescriptionId = 1021;
constexpr int kEditTypeId = 1022;
constexpr int kEditFolderId = 1023;
constexpr int kEditMainChartId = 1024;
constexpr int kEditParamTextId = 1030;
constexpr int kEditUsageId = 1031;
constexpr int kEditPasswordId = 1032;
constexpr int kEditTextId = 1033;
constexpr int kEditErrorId = 1034;
constexpr int kEditTestId = 1040;
constexpr int kEditNewId = 1041;
constexpr int kEditDeleteId = 1042;

class CParamDlg : public plat::Dialog {
public:
    // type 0..4 with a number: that formula; a number below 0: the group's
    // formulas to choose from; type 5: every group's. period: period index.
    CParamDlg(CalcInterface& engine, int type, int number, int period, QWidget* parent = nullptr);
    ~CParamDlg() override;

    // Shows formula row of the list (or the one formula); false for none.
    bool ShowFormula(int row);
    int FormulaCount() const { return static_cast<int>(m_formulas.size()); }
    ParamEditModel* CurrentModel() { return m_current; }
    tag_INDEXINFO* CurrentRecord() const { return m_record; }
    // Some record changed on OK (or a formula was saved or deleted).
    bool Changed() const { return m_changed; }

    // Starts a new user formula of the type chosen in the type box.
    void OnNew();
    // Deletes the shown user formula after asking.
    void OnDelete();
    // Compiles the text; false with the error marked in the text and shown.
    bool OnTest();
    void OnOK() override;

private:
    void Refresh();
    void FillList();
    void FillEditor();
    bool ReadDef(CalcFormulaDef& def, std::string* why) const;
    bool SaveEditor();
    void SetEditable(bool whole);
    CalcInterface& m_engine;
    int m_type;
    int m_period;
    std::vector<tag_INDEXINFO*> m_formulas;
    std::map<tag_INDEXINFO*, std::unique_ptr<ParamEditModel>> m_models;
    ParamEditModel* m_current = nullptr;
    tag_INDEXINFO* m_record = nullptr;
    bool m_creating = false;     // the editor holds a formula not yet saved
    bool m_unlocked = true;      // a protected formula's password was given
    std::string m_unlockedWith;
    std::string m_loaded;        // the editor's def as shown, to see edits
    QListWidget* m_list = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_folderBox = nullptr;
    QCheckBox* m_mainChart = nullptr;
    std::vector<QLineEdit*> m_labels, m_mins, m_maxs, m_steps, m_defaults;
    std::vector<QDoubleSpinBox*> m_spins;
    QPlainTextEdit* m_paramText = nullptr;
    QPlainTextEdit* m_usage = nullptr;
    QLineEdit* m_password = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_filling = false;
    bool m_changed = false;
};

// Runs the dialog modally; tests put a runner of their own in its place.
using ParamDialogRunner = std::function<int(CParamDlg&)>;
void SetParamDialogRunner(ParamDialogRunner runner);
int RunParamDialog(CParamDlg& dlg);

} // namespace qalcen
