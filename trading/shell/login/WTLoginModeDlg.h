#pragma once
// The login dialog for broker id 4: a login type (simple, or with an
// authentication password), the branch from the broker's branch list, the
// account type and account and the passwords. No security modes and no
// way back: IDOK when logged in, IDCANCEL ends the program.

#include "trading/shell/login/LoginDlgBase.h"

#include <string>
#include <vector>

class QRadioButton;

class CWTLoginModeDlg : public CLoginDlgBase {
public:
    static constexpr int IDD = 1032;
    enum {
        IDC_SIMPLE = 1369, IDC_WITH_AUTH = 1370, IDC_BRANCH_LABEL = 1540, IDC_BRANCH = 1565, IDC_AUTH_LABEL = 1043,
        IDC_OK = 1454, IDC_AUTH_MANAGE = 1555, IDC_EXPLAIN = 1371
    };
    enum { kLoginSimple = 0, kLoginWithAuth = 1 };

    explicit CWTLoginModeDlg(QWidget* parent = nullptr);

    // The broker's branches (code, name); empty takes the broker settings.
    struct Branch {
        std::string code, name;
    };
    std::vector<Branch> branches;
    // Completes notice 2 (GBK); empty takes [QSOEM] ServicePhone of the
    // broker settings.
    std::string servicePhone;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ShowFailure(const char* gbk, bool releaseSlot) override;
    void ApplyLoginType();
    void SetLoginType(int type);
    int LoginType() const { return m_loginType; }
    void OnBranchChanged();
    void SelectAccountType();
    void OnAccountKillFocus();
    const std::string& BranchCode() const { return m_branchCode; }
    const std::string& ExplainText() const { return m_explain; }
    // Remembered accounts and ISSAVE after the login.
    void SaveChoices() override;
    // A fund account completed with the branch code; an account of 12
    // characters selects its branch. Returns the text to show.
    std::string CompleteFundAccount(const std::string& text);

protected:
    void ReportFailure(const char* text, bool release) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnSoftConfirm(WPARAM wParam) override;
    CPwdEdit* SoftKeyTarget(int field) override;

private:
    void EnableInputs(bool enable) override;
    void MoveFocus(QWidget* from, bool forward);
    bool TakeLoginAnswer(const char* text);

    QRadioButton* m_simple;
    QRadioButton* m_withAuth;
    QComboBox* m_branch;
    QLabel* m_explainLine;
    int m_loginType = kLoginSimple;
    std::string m_branchCode;
    std::string m_explain;
};
