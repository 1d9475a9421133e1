#pragma once
// The indicator chooser: a tree of the engine's formulas (and the special
// drawing indicators) beside the parameter form. IDOK leaves the chosen
// number, the special flag and the six values.

#include "terminal/formula/DescFormDlg.h"

#include "platform/ui/Dialog.h"

#include <array>
#include <map>
#include <string>

class CalcInterface;
class QFrame;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The special drawing indicators of the chart (kind 4): name, Chinese name
// and usage note, numbers 0 to 7.
struct SpecialIndicator {
    const char* name;
    const char* chineseName;
    const char* usage;
};
extern const SpecialIndicator kSpecialIndicators[8];
// The frequently used indicators of the chooser's first folder.
extern const char* const kChooserOftenUsed[22];

class CIndexSelectDlg : public plat::Dialog {
public:
    static constexpr int IDD = 488;
    enum { IDC_TREE = 1632, IDC_USAGE = 1607, IDC_PLACE = 1399 };
    enum Kind { KIND_FOLDER = 0, KIND_TRADESYS = 1, KIND_COLORK = 2, KIND_INDICATOR = 3, KIND_SPECIAL = 4, KIND_TYPE4 = 5 };

    explicit CIndexSelectDlg(QWidget* parent = nullptr, CalcInterface* engine = nullptr);
    ~CIndexSelectDlg() override;

    // Before DoModal: the type, period index and main-chart flag, and the
    // caller's formula name, selected when the tree holds it.
    void SetOptions(int type, int period, int mainChart, const char* selected = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSelectionChanged();
    void OnUsage();

    QTreeWidget* Tree() const { return m_tree; }
    CDescFormDlg* Form() const { return m_form; }
    // The tree as text, one line per item, two blanks per level.
    std::string DumpTree() const;
    // Selects the item with that data; false when there is none.
    bool SelectData(int data);

    int m_selected = -1;
    int m_special = 0;
    float m_params[6] = {};

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::string& gbk, int data);
    void FillTree();
    void Remember(tag_INDEXINFO* record);

    CalcInterface* m_engine;
    int m_type = 0, m_period = 5, m_mainChart = 0;
    std::string m_wanted;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_usage = nullptr;
    QFrame* m_place = nullptr;
    CDescFormDlg* m_form = nullptr;
    // Each record's values for the period as they were before the dialog:
    // Cancel writes them back, undoing arrow changes.
    std::map<tag_INDEXINFO*, std::array<float, 6>> m_before;
};
