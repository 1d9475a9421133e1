/*
 * Declares a dialog that is also the user interface of the password steps; the private base keeps
 * those callbacks out of its public face.
 */
#pragma once
// Changes the session user's password at the verification host, or (in
// delete mode, when the installation allows it) deletes the user.

#include "platform/ui/Dialog.h"
#include "terminal/link/login/AccountSteps.h"
#include "terminal/linkdlg/login/RegisterUserDlg.h"

#include <string>

class CSecureAgent;
class QLabel;
class QLineEdit;
class QPushButton;

class CChangePasswordDlg : public plat::Dialog, private IPasswordUi {
public:
    static constexpr int IDD = 9031;
    enum { IDC_OLD = 1600, IDC_NEW = 1058, IDC_CONFIRM = 1059, IDC_HEADING = 1601 };

    CChangePasswordDlg(CSecureAgent& agent, const AccountDialogConfig& config, std::string sessionUser,
                       bool deleteMode, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    bool ConfirmDelete(const char* text) override;
    void Message(const char* text) override;
    void FocusNewPassword() override;

    // Held by reference: the agent must outlive the dialog.
    CSecureAgent& m_agent;
    // A copy, so the caller's configuration may go away or change while the dialog is open.
    AccountDialogConfig m_config;
    std::string m_user;
    bool m_delete;
    QLabel* m_heading;
    // The two labels are kept so that delete mode can hide them together with their fields.
    QLabel* m_newLabel;
    QLabel* m_confirmLabel;
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QPushButton* m_ok;
};
