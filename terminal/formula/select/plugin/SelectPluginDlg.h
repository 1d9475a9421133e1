#pragma once
// "插件選股": lists the selection plug-ins of the program folder, shows the
// chosen one's description and parameters, and runs it over a range of
// securities into a block. Modeless, owned by the main frame.

#include "terminal/formula/select/plugin/SelectPlugin.h"

#include "terminal/blocks/BlockSets.h"

#include "platform/ui/Dialog.h"

#include <array>
#include <string>
#include <vector>

class CLinkStatic;
class CPercentProgressCtrl;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// The usage note dialog with a plug-in's notes (GBK title and text).
void ShowPluginNote(QWidget* owner, const std::string& title, const std::string& text);

class CSelectPluginDlg : public plat::Dialog {
public:
    static constexpr int IDD = 458;
    enum {
        IDC_LIST = 1367, IDC_REFRESH = 1372, IDC_NOTES = 1373, IDC_NAME0 = 1115, IDC_EDIT0 = 1121, IDC_SPIN0 = 1127,
        IDC_PERIOD = 1106, IDC_ALL_DATA = 1374, IDC_DATE_RANGE = 1375, IDC_START = 1237, IDC_END = 1238,
        IDC_EXACT = 1336, IDC_CHANGE_RANGE = 1605, IDC_RANGE_TEXT = 1370, IDC_RUN_BLOCK = 1113, IDC_RUN = 1109,
        IDC_PROGRESS = 1110, IDC_RANGE_COUNT = 1111, IDC_SELECTED = 1112, IDC_STATUS = 1114, IDC_CLOSE = 2,
    };
    static constexpr int kMaxRange = 100;
    static constexpr int kMaxResults = 6000;

    // frame: told with 167 when the window closes (null: ends as a dialog).
    explicit CSelectPluginDlg(HWND frame, QWidget* parent = nullptr);
    ~CSelectPluginDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    // Builds the list from the program folder's plug-ins ("刷新列表").
    void ListSelectPlugins();
    void OnPluginSelChanged();
    // Leaving parameter edit k, or a click of its up-down (delta -1 up, +1 down).
    void OnParamEditDone(int k);
    void OnParamSpin(int k, int delta);
    void OnNotes();
    void OnPeriodChange();
    void OnDateMode();
    void OnChangeRange();
    void OnRunToBlock();
    // A run into a block (-1 the condition results).
    void RunSelectPlugin(int block);

    // State the tests read.
    int PluginCount() const { return int(m_plugins.size()); }
    const SelectPluginEntry& Plugin(int i) const { return m_plugins[size_t(i)]; }
    int Selected() const { return m_selected; }
    void SelectPlugin(int i);
    int DateMode() const;
    bool Running() const { return m_running; }
    bool Idle() const { return m_idle; }
    const std::vector<int16_t>& Results() const { return m_results; }
    std::vector<BlockRef>& Range() { return m_range; }
    void UpdateRangeText();
    QTreeWidget* List() const { return m_list; }
    QLineEdit* ParamEdit(int k) const { return m_edits[size_t(k)]; }
    QLabel* ParamName(int k) const { return m_names[size_t(k)]; }
    QComboBox* PeriodCombo() const { return m_period; }
    QRadioButton* AllDataRadio() const { return m_allData; }
    QRadioButton* DateRangeRadio() const { return m_dateRange; }
    QDateEdit* StartDate() const { return m_start; }
    QDateEdit* EndDate() const { return m_end; }
    QCheckBox* ExactCheck() const { return m_exact; }
    QPushButton* CloseButton() const { return m_close; }
    // The program folder the list is built from (the terminal's by default).
    std::string programFolder;

private:
    void EnableDuringRun(bool enable);
    void ShowParams();
    long long EditValue(int k) const;

    HWND m_frame;
    std::vector<SelectPluginEntry> m_plugins;
    int m_selected = -1;
    std::vector<BlockRef> m_range;
    std::vector<int16_t> m_rangeStocks;
    std::vector<int16_t> m_results;
    bool m_running = false, m_idle = true, m_busyCounted = false;

    QTreeWidget* m_list = nullptr;
    QPushButton *m_refresh = nullptr, *m_notes = nullptr;
    std::array<QLabel*, kMaxPluginParams> m_names{};
    std::array<QLineEdit*, kMaxPluginParams> m_edits{};
    std::array<QWidget*, kMaxPluginParams> m_spins{};
    QComboBox* m_period = nullptr;
    QRadioButton *m_allData = nullptr, *m_dateRange = nullptr;
    QDateEdit *m_start = nullptr, *m_end = nullptr;
    QCheckBox* m_exact = nullptr;
    QPushButton *m_changeRange = nullptr, *m_runBlock = nullptr, *m_run = nullptr, *m_close = nullptr;
    QLabel *m_rangeText = nullptr, *m_rangeCount = nullptr, *m_selectedCount = nullptr;
    CLinkStatic* m_status = nullptr;
    CPercentProgressCtrl* m_progress = nullptr;
};
