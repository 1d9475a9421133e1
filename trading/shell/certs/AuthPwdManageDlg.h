#pragma once
// The two small dialogs of the security functions: the broker's pages on
// which an authentication password is applied for or changed, and the
// verification code asked for before a certificate is downloaded.

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

class CLinkStatic;
class QLineEdit;

class CAuthPwdManageDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1544;
    enum { IDC_APPLY = 1036, IDC_CHANGE = 1022, IDC_STATUS = 1012 };

    explicit CAuthPwdManageDlg(QWidget* parent = nullptr);

    // 0 the broker's fixed pages, 1 the configured pages.
    int pageMode = 0;
    std::string applyPage;  // page mode 1
    std::string changePage;

    BOOL OnInitDialog() override;
    void OnApply();
    void OnChange();
    // The page a button opens ("" opens nothing).
    std::string PageOf(int button) const;

    // The web host of the fixed pages (connect.cfg [OTHER] AUTHPAGEHOST).
    static std::string& FixedPageHost();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open(int button);
    CLinkStatic* m_status;
};

class CVerifyCodeDlg : public plat::Dialog {
public:
    static constexpr int IDD = 8037;
    static constexpr int IDC_CODE = 1904;
    static constexpr int kCodeLength = 10;

    explicit CVerifyCodeDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // On IDOK: the code typed.
    std::string code;

private:
    QLineEdit* m_edit;
};
