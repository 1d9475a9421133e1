#pragma once
// The pre-entered orders view (function 3004, form 1011): the customer's
// orders kept ready in the account's enciphered file, added and edited
// through the entry dialog, deleted, and the ticked ones sent one after the
// other, with a summary of what the gateway took.

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "trading/formkit/FormBase.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/orders/preorders/MaidanEntryDlg.h"
#include "trading/shell/dispatch/FunctionForm.h"
#include "trading/orders/preorders/MaidanFile.h"

class CDlgButton;

class CMaidan : public formkit::FormBase {
public:
    static constexpr int IDD = 1011;
    static constexpr int kFunctionId = 3004;
    enum : int {
        IDC_LIST = 1062, IDC_ADD = 1063, IDC_MODIFY = 1064, IDC_DELETE = 16, IDC_ALL = 6, IDC_NONE = 1061,
        IDC_SEND = 10,
    };
    static constexpr int kColumns = 8;
    enum : UINT_PTR { kSendWatchTimer = 91 };

    explicit CMaidan(int unused = 0);
    ~CMaidan() override;
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool LoadFile();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnCheckAll();
    void OnUncheckAll();
    void OnSend();
    // A record from the entry dialog: row -1 a new one (the view frees it).
    void OnRecordEdited(MaidanOrderRecord* record, int row);

    CWtReportCtrl* List() const { return m_list; }
    bool Idle() const { return m_idle; }
    bool Sending() const { return m_series.Running(); }
    const formkit::RequestSeries& Series() const { return m_series; }
    const maidan::MaidanFile& File() const { return m_file; }
    // The file's record behind a row (nullptr for none).
    const MaidanOrderRecord* RecordOfRow(int row) const;
    // Cell text in GBK.
    std::string Cell(int row, int column) const;

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void BuildControls();
    void ApplyColours();
    void SetupColumns();
    void EnableButtons(bool enable);
    void SetIdle(bool idle);
    void FillRow(int row, const MaidanOrderRecord& record, int index, bool insert);
    void FitColumns();
    int RunEntry(CMaidanEntryDlg& dialog);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnErrorNotice();
    void OnTimer(UINT_PTR id);
    void FailRow(int row, const std::string& reason, bool known);
    void FinishSend();
    void AbandonSend(const char* reason);
    void EndWithoutAnswers();
    void DropGivenUp();
    void RemoveRows(const std::vector<int>& rows);
    void Reselect(int row);
    std::string FilePathOf(const std::string& name) const;

    CWtReportCtrl* m_list = nullptr;
    std::vector<CDlgButton*> m_buttons;
    maidan::MaidanFile m_file;
    std::string m_fileName;
    std::string m_key;
    std::vector<MaidanOrderRecord> m_records; // the file's whole records, in file order
    std::vector<int> m_widths;
    formkit::RequestSeries m_series;
    struct Pending {
        int row;
        std::chrono::steady_clock::time_point sent;
    };
    std::deque<Pending> m_pending; // orders whose answers are due, oldest first
    std::string m_lastReason;
    int m_lastRow = -1;
    int m_rememberedRow = -1;
    bool m_idle = true;
    bool m_silent = false;
    bool m_sendLoop = false; // the send loop runs
    bool m_initialised = false;
    int m_watchTicks = 0;
};

// Registers the view with the function dispatcher (3004).
void RegisterMaidanForm();
