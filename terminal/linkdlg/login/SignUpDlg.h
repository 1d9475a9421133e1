#pragma once
// The sign-up step of a registration: how the user is named (by the
// system, a new name, or an existing web user name), the name and the
// password twice. Texts are GBK.

#include "platform/ui/Dialog.h"
#include "terminal/link/login/AccountSteps.h"

class QLineEdit;
class QRadioButton;

class CSignUpDlg : public plat::Dialog {
public:
    static constexpr int IDD = 614;
    enum {
        IDC_AUTO = 1373,
        IDC_NEW_NAME = 1374,
        IDC_WEB_NAME = 1375,
        IDC_USER = 1443,
        IDC_PASSWORD = 1058,
        IDC_CONFIRM = 1059,
    };

    explicit CSignUpDlg(QWidget* parent = nullptr);

    // connect.cfg HasAutoRelation and HasWebRelation: the first and the
    // last choice are offered.
    bool hasAutoRelation = false;
    bool hasWebRelation = false;

    // After IDOK.
    SignUpEntry entry;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnMode(int mode);
    int Mode() const { return m_mode; }

private:
    int m_mode = kRegisterModeNewName;
    static constexpr int kRegisterModeNewName = 1;
    QRadioButton* m_radio[3];
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
};
