#pragma once
// What the two screening windows share: the range of blocks and categories
// with its text, the run into the condition-results block or a chosen
// block, the run's progress, counts and status, the stop through the close
// button and the close that tells the main frame with message 167.

#include "terminal/formula/plans/SelectPlanDlg.h"

#include "platform/ui/Dialog.h"

#include <functional>
#include <string>
#include <vector>

class CLinkStatic;
class CPercentProgressCtrl;
class CSelectData;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class CScreeningDlg : public plat::Dialog {
public:
    enum {
        IDC_ADD = 1100, IDC_DELETE = 1101, IDC_AND = 1102, IDC_OR = 1103, IDC_LIST = 1105, IDC_LOAD = 1107,
        IDC_SAVE = 1108, IDC_RUN = 1109, IDC_PROGRESS = 1110, IDC_RANGE_COUNT = 1111, IDC_SELECTED = 1112,
        IDC_RUN_BLOCK = 1113, IDC_STATUS = 1114, IDC_EXACT = 1336, IDC_RANGE_TEXT = 1370, IDC_CHANGE_RANGE = 1605,
        IDC_CLOSE = 2,
    };
    static constexpr int kMaxRange = 100;
    static constexpr int kMaxResults = 6000;

    // frame: told with 167 when the window closes (null: ends as a dialog).
    CScreeningDlg(HWND frame, QWidget* parent, CSelectData* data);

    void OnOK() override {}
    void OnCancel() override;
    void OnChangeRange();
    void OnRunToBlock();
    virtual void RunSelection(int block) = 0;

    bool Running() const { return m_running; }
    bool Idle() const { return m_idle; }
    const std::vector<int16_t>& Results() const { return m_results; }
    int ResultCount() const { return m_resultCount; }
    std::vector<PlanRangeRef>& Range() { return m_range; }
    void UpdateRangeText();
    int Combination() const;
    QPushButton* CloseButton() const { return m_close; }
    QLabel* SelectedLabel() const { return m_selected; }
    QRadioButton* AndRadio() const { return m_and; }
    QRadioButton* OrRadio() const { return m_or; }
    QCheckBox* ExactCheck() const { return m_exact; }
    const std::string& StatusText() const { return m_statusText; } // GBK
    // Called between securities of a run (the tests press the close button).
    std::function<void(int i)> onRunStep;

protected:
    // The range, counts, progress, status and run rows, below the caller's.
    void AddRunRows(QVBoxLayout* layout);
    void SetStatus(const char* gbk);
    void SetDefaultRange();
    // Expands the range; 0 after the message when it holds no security.
    int ExpandRange();
    // Walks the range: pick says whether a security is selected. True when
    // the walk ran to its end and the results went into the block.
    bool RunLoop(int block, const std::function<bool(const StockRecord*)>& pick, const char* runningStatus,
                 const char* doneStatus);
    virtual void EnableDuringRun(bool enable) = 0;
    // Before the window goes when closed while idle.
    virtual void OnClosing() {}
    std::string UserFolder() const;

    HWND m_frame;
    CSelectData* m_data;
    std::vector<PlanRangeRef> m_range;
    std::vector<int16_t> m_rangeStocks;
    std::vector<int16_t> m_results;
    int m_resultCount = 0;
    bool m_running = false, m_idle = true;
    std::string m_statusText;

    QRadioButton *m_and = nullptr, *m_or = nullptr;
    QCheckBox* m_exact = nullptr;
    QPushButton* m_changeRange = nullptr;
    QLabel *m_rangeText = nullptr, *m_rangeCount = nullptr, *m_selected = nullptr;
    CPercentProgressCtrl* m_progress = nullptr;
    CLinkStatic* m_status = nullptr;
    QPushButton *m_runBlock = nullptr, *m_run = nullptr, *m_close = nullptr;
};

// GBK text shown through the display conversion.
QString ScreenShow(const std::string& gbk);
// A line of text from the user (GBK); false when cancelled.
bool ScreenInputText(QWidget* owner, const char* title, const char* prompt, const std::string& initial,
                     std::string* out);
