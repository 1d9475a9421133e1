#pragma once
// The current customer's own account data: the holdings and the journal
// in two lists under a tab strip, with adding, changing and deleting
// records, replacing the data by a chosen file or the last backup, and
// backing them up. Every change is written to the customer's files at
// once (beside the file and renamed over it); a write that fails keeps
// the old file and says so in the status line.

#include "account_plugin/data/AccountRecords.h"

#include "platform/base/Route.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <string>
#include <vector>

class QStackedWidget;
class QTabBar;
class QTreeWidget;

namespace moxavel {

class CFlatEdit;
class CHoverTextButton;

// Chooses the journal file that "使用指定文件" takes: its path, empty when
// the user cancels. Tests give their own; without one the open-file dialog
// for the journal files (*.his) asks.
class JournalFileChooser : public plat::Routed<JournalFileChooser> {
public:
    virtual std::string ChooseJournal(QWidget* parent) = 0;

protected:
    ~JournalFileChooser() = default;
};

class CDataManagerDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1039;
    static constexpr int IDC_TABS = 1055;
    static constexpr int IDC_HOLDINGS = 1046;
    static constexpr int IDC_JOURNAL = 1047;
    static constexpr int IDC_STATUS = 1023;
    static constexpr int IDC_EDIT = 1065;
    static constexpr int IDC_ADD = 1013;
    static constexpr int IDC_DELETE = 1012;
    static constexpr int IDC_BACKUP = 1039;
    static constexpr int IDC_USE_BACKUP = 1038;
    static constexpr int IDC_USE_FILE = 1037;
    static constexpr int IDC_ADVANCED = 1084;

    explicit CDataManagerDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Enter on a list changes its selected record.
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ShowTabList(int tab);
    void FillHoldingsList();
    void FillJournalList();
    void OnAddRecord();
    void EditSelectedRecord();
    void OnDeleteRecords();
    void OnUseFile();
    void OnUseBackup();
    void OnBackup();

    std::vector<HoldingRecord> holdings;
    std::vector<JournalRecord> journal;
    int32_t modified = 0;
    std::string statusText;

    QTabBar* tabs = nullptr;
    QStackedWidget* lists = nullptr;
    QTreeWidget* holdingsList = nullptr;
    QTreeWidget* journalList = nullptr;
    CFlatEdit* status = nullptr;
    CHoverTextButton* buttons[8] = {};

    // The customer's files; empty without a customer or paths.
    std::string JournalPath() const;
    std::string HoldingsPath() const;
    std::string Folder() const;

private:
    void LoadCopies();
    bool WriteJournalCopy();
    bool WriteHoldingsCopy();
    void SetStatus(const std::string& gbk);
    void WriteFailed(const std::string& path);
    int Tab() const;
    int SelectedRow(QTreeWidget* list) const;
    void Reload();
    bool CanWrite() const;
};

// The ".now" companion of a chosen ".his" file: the name's last "." and
// what follows become ".now"; empty when the file name has no ".".
std::string CompanionPath(const std::string& path);

void RegisterDataManager();

} // namespace moxavel
