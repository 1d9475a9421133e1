#pragma once
// The certificate files of Certi\ (export, delete) or of a chosen folder
// (import) in a check-box list; the customer ticks the ones the manager
// then copies or deletes.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CWtReportCtrl;
class QLabel;

class CCertListDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1015;
    enum { IDC_LIST = 1062, IDC_ALL = 7, IDC_NONE = 16, IDC_STATUS = 1106 };
    enum Mode { kNone = 0, kExport = 1, kDelete = 2, kImport = 3 };
    static constexpr UINT kCloseMessage = 0x5534;

    explicit CCertListDlg(QWidget* parent = nullptr);

    int mode = kNone;
    std::string folder; // mode 3: the chosen folder (Windows form, GBK)

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SelectAll();
    void ClearAll();

    // The search pattern and the path of one file for the mode and folder.
    std::string Pattern() const;
    std::string PathOf(const std::string& fileName) const;
    // "yyyy - mm - dd" of a date number.
    static std::string DateText(int date);

    CWtReportCtrl* List() const { return m_list; }
    const std::string& StatusText() const { return m_status; }
    // After IDOK: the ticked rows and their certificate names (GBK).
    std::vector<int> chosenRows;
    std::vector<std::string> chosenNames;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetStatus(const char* gbk);
    // Every row's box in state (1 checked, 0 not).
    void CheckAll(int state);
    CWtReportCtrl* m_list;
    QLabel* m_statusLine;
    std::string m_status;
    std::vector<std::string> m_rowNames;
    bool m_bulk = false;
};

// Runs a list dialog through the certificate dialogs. Returns IDOK with
// the names filled.
int RunCertList(CCertListDlg& dialog);
