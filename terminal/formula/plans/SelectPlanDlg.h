#pragma once
// "選股方案": compose a selection plan from indicator, condition, financial,
// quote, coloured K-line and built-in pattern conditions, keep it as
// <name>.czh in the user data folder, and run it over a range of
// securities into a block. Modeless, owned by the main frame.

#include "terminal/formula/plans/SelectPlanEngine.h"

#include "platform/ui/Dialog.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDescFormDlg;
class CPercentProgressCtrl;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

// One 14-byte range reference: kind, number, name (GBK).
struct PlanRangeRef {
    int16_t kind = 0;
    int16_t number = 0;
    char name[10] = {};
};
static_assert(sizeof(PlanRangeRef) == 14);

// What every selection window does with its range and target block, through
// the terminal's block dialogs. The range chooser over a copy of the range,
// at most maxRefs taken back; false when cancelled (or the program gave no
// block dialogs).
bool ChooseSelectionRange(QWidget* owner, std::vector<PlanRangeRef>* range, size_t maxRefs);
// The block a run into a chosen block writes (the condition results without
// a chooser); false when cancelled or when its members may not be replaced.
bool ChooseSelectionBlock(QWidget* owner, int* block);
// The securities of a range in first-seen order, at most maxCount.
std::vector<int16_t> ExpandSelectionRange(const std::vector<PlanRangeRef>& range, int maxCount);

class CSelectPlanDlg : public plat::Dialog {
public:
    static constexpr int IDD = 9020;
    enum {
        IDC_TABS = 1875, IDC_TREE = 603, IDC_USAGE = 1594, IDC_ADD = 1100, IDC_DELETE = 1101, IDC_LOAD = 1107,
        IDC_SAVE = 1108, IDC_LIST = 1105, IDC_AND = 1102, IDC_OR = 1103, IDC_PROGRESS = 1110, IDC_RANGE_COUNT = 1111,
        IDC_SELECTED = 1112, IDC_STATUS = 1114, IDC_PARAMS = 9025, IDC_LINE = 9021, IDC_OPERATOR = 9022,
        IDC_VALUE = 9023, IDC_UNIT = 9026, IDC_DATE = 1238, IDC_CHANGE_RANGE = 1605, IDC_RANGE_TEXT = 1370,
        IDC_PERIOD = 1106, IDC_RUN_BLOCK = 1113, IDC_RUN = 1109, IDC_EXACT = 1336, IDC_CLOSE = 2,
    };
    static constexpr int kMaxRange = 100;
    static constexpr int kMaxResults = 6000;

    // frame: told with 167 when the window closes (null: ends as a dialog).
    // calc null: the terminal's formula engine; data null: the terminal's.
    explicit CSelectPlanDlg(HWND frame, QWidget* parent = nullptr, CalcInterface* calc = nullptr,
                            IPlanData* data = nullptr);
    ~CSelectPlanDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    void FillConditionTree(int tab);
    void OnTreeSelChanged();
    void FillValueCombo();
    void OnOperatorChange();
    void OnAddCondition();
    void OnDeleteCondition();
    void OnUsageNote();
    void OnSavePlan();
    void OnLoadPlan();
    // Loads a plan file of the user data folder (name with extension).
    bool LoadPlanFile(const std::string& name);
    void OnChangeRange();
    void RunSelection(int block);
    void OnRunToBlock();

    // State the tests read.
    CSelectPlanEngine& Engine() { return *m_engine; }
    int ConditionCount() const { return m_count; }
    int Combination() const;
    bool Running() const { return m_running; }
    bool Idle() const { return m_idle; }
    const std::vector<int16_t>& Results() const { return m_results; }
    int ResultCount() const { return m_resultCount; }
    std::vector<PlanRangeRef>& Range() { return m_range; }
    void UpdateRangeText();
    // The usage note of a built-in pattern from "cleinfo.dat"; "" without one.
    static std::string ReadPatternNote(const std::string& path, int patternId);
    // The file name a typed name is saved under: trimmed, single-byte
    // letters lower-cased, ".czh" added; "" for an empty name.
    static std::string PlanFileName(const std::string& typed);

    QTreeWidget* Tree() const { return m_tree; }
    QListWidget* List() const { return m_list; }
    QComboBox* LineCombo() const { return m_line; }
    QComboBox* OperatorCombo() const { return m_operator; }
    QComboBox* ValueCombo() const { return m_value; }
    QComboBox* PeriodCombo() const { return m_period; }
    QDateEdit* DateEdit() const { return m_date; }
    QPushButton* CloseButton() const { return m_close; }
    QTabBar* Tabs() const { return m_tabs; }
    CDescFormDlg* ParamForm() const { return m_form; }
    // Called between securities of a run (the tests press the close button).
    std::function<void(int i)> onRunStep;

private:
    void EnableDuringRun(bool enable);
    QTreeWidgetItem* AddTreeItem(QTreeWidgetItem* parent, const std::string& gbk, int kind, int index, int image);
    int SelectedPeriod() const;
    std::string UserFolder() const;

    HWND m_frame;
    CalcInterface* m_calc;
    std::unique_ptr<CSelectPlanEngine> m_engine;
    int16_t m_kind = -1, m_index = -1;
    const tag_INDEXINFO* m_record = nullptr;
    int m_count = 0;
    int m_rankFlag = 0;
    std::vector<PlanRangeRef> m_range;
    std::vector<int16_t> m_rangeStocks;
    std::vector<int16_t> m_results;
    int m_resultCount = 0;
    bool m_running = false, m_idle = true, m_haveResults = false, m_radiosWereDisabled = false;
    bool m_busyCounted = false;
    bool m_priceItemsOffered = false;

    QTabBar* m_tabs = nullptr;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton *m_usage = nullptr, *m_add = nullptr, *m_delete = nullptr, *m_load = nullptr, *m_save = nullptr;
    QRadioButton *m_and = nullptr, *m_or = nullptr;
    CPercentProgressCtrl* m_progress = nullptr;
    QLabel *m_rangeCount = nullptr, *m_selected = nullptr, *m_status = nullptr, *m_unit = nullptr,
           *m_rangeText = nullptr;
    QWidget* m_paramBox = nullptr;
    CDescFormDlg* m_form = nullptr;
    QComboBox *m_line = nullptr, *m_operator = nullptr, *m_value = nullptr, *m_period = nullptr;
    QDateEdit* m_date = nullptr;
    QCheckBox* m_exact = nullptr;
    QPushButton *m_changeRange = nullptr, *m_runBlock = nullptr, *m_run = nullptr, *m_close = nullptr;
};
