#pragma once
// "定制選股": screens a range of securities with up to 50 conditions that
// compare a fundamental, quote or indicator figure with a threshold,
// combined with AND or OR; what passes goes into a block. Condition lists
// are kept as <name>.cus files. Each condition is entered in
// "定制條件" (CCustomConditionDlg). Modeless, owned by the main frame.

#include "terminal/formula/select/CustomSelect.h"
#include "terminal/formula/select/ScreeningDlg.h"

class CLinkStatic;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabBar;

class CCustomConditionDlg : public plat::Dialog {
public:
    static constexpr int IDD = 429;
    enum { IDC_TOPIC = 1330, IDC_COMPARE = 1331, IDC_FLOAT = 1332, IDC_INT = 1336, IDC_UNIT = 1333 };

    // record: filled on OK; in modifying mode also the values shown first.
    CCustomConditionDlg(QWidget* parent, const CustomField& field, CustomConditionRecord* record, bool modifying);
    BOOL OnInitDialog() override;
    void OnOK() override;

    QComboBox* CompareCombo() const { return m_compare; }
    QLineEdit* FloatEdit() const { return m_float; }
    QLineEdit* IntEdit() const { return m_int; }
    QPushButton* OkButton() const { return m_ok; }

private:
    const CustomField& m_field;
    CustomConditionRecord* m_record;
    bool m_modifying;
    CLinkStatic* m_topic = nullptr;
    QLabel* m_unit = nullptr;
    QComboBox* m_compare = nullptr;
    QLineEdit *m_float = nullptr, *m_int = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;
};

class CCustomSelectDlg : public CScreeningDlg {
public:
    static constexpr int IDD = 383;
    enum { IDC_TABS = 1296, IDC_FIELDS = 1302, IDC_MODIFY = 1104 };

    explicit CCustomSelectDlg(HWND frame, QWidget* parent = nullptr, CalcInterface* calc = nullptr,
                              CSelectData* data = nullptr);

    BOOL OnInitDialog() override;
    void ShowTab(int tab);
    void OnAddCondition();
    void OnModifyCondition();
    void OnDeleteCondition();
    void OnSaveConditions();
    void OnLoadConditions();
    bool LoadCustomFile(const std::string& name);
    void RunSelection(int block) override;

    CCustomSelectCore& Core() { return m_core; }
    QTabBar* Tabs() const { return m_tabs; }
    QListWidget* Fields() const { return m_fields; }
    QListWidget* List() const { return m_list; }
    // The field row selected (index into the table), -1 none.
    int SelectedFieldRow() const;
    // Runs the condition dialog; the tests answer it here (null: DoModal).
    std::function<int(CCustomConditionDlg& dlg)> runConditionDlg;

protected:
    void EnableDuringRun(bool enable) override;

private:
    void RebuildList(int select);
    int RunCondition(CCustomConditionDlg& dlg);

    CCustomSelectCore m_core;
    int m_tab = 0;
    std::vector<int> m_rows; // table rows of the shown tab
    QTabBar* m_tabs = nullptr;
    QListWidget *m_fields = nullptr, *m_list = nullptr;
    QPushButton *m_add = nullptr, *m_modify = nullptr, *m_delete = nullptr, *m_load = nullptr, *m_save = nullptr;
};
