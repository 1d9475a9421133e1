#pragma once
// New-user registration: the trading-account check, then the sign-up, each
// in its own dialog, talking to the verification host through the agent.
// On OK the new user's name and password are in userName and password
// (the caller takes them and wipes them).

#include "platform/ui/Dialog.h"
#include "terminal/link/login/AccountSteps.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"

#include <string>

class CSecureAgent;
class QLabel;
class QPushButton;

// The verification hosts and the switches the account dialogs follow
// (connect.cfg [USERHOST] and [UserHost]).
struct AccountDialogConfig {
    std::string host;
    int port = 7715;
    std::string backupHost;
    int backupPort = 7715;
    bool miscJyStyle = false;
    bool hasAutoRelation = false;
    bool hasWebRelation = false;
    bool canDeleteSelf = false;
    std::string webRegisterUrl;
    std::string webUserInfoUrl;
};

// The part of connect.cfg the account dialogs follow.
AccountDialogConfig AccountDialogConfigFrom(const ConnectConfig& cfg);

class CRegisterUserDlg : public plat::Dialog, private IRegistrationUi {
public:
    static constexpr int IDD = 9030;
    enum { IDC_STATUS = 1224 };

    CRegisterUserDlg(CSecureAgent& agent, const AccountDialogConfig& config, BranchTable& branches,
                     std::string programDir, QWidget* parent = nullptr);
    ~CRegisterUserDlg() override;

    std::string userName;
    std::string password;

    void OnOK() override;
    QString StatusText() const;

private:
    bool RunTradeAccount(TradeAccountEntry* entry) override;
    bool RunSignUp(SignUpEntry* entry) override;
    void Status(const char* text) override;
    bool AskReplaceUser(const char* text) override;
    void Error(const char* text) override;

    CSecureAgent& m_agent;
    AccountDialogConfig m_config;
    BranchTable& m_branches; // its preselection follows the branch chosen
    std::string m_programDir;
    QLabel* m_status;
    QPushButton* m_start;
    bool m_running = false;
};
