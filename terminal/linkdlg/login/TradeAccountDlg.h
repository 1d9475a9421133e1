#pragma once
// The trading-account step of a registration (and of the trading login
// kind): branch, account kind, account and trading password, with the
// remembered account of the run. Texts are GBK.

#include "platform/ui/Dialog.h"
#include "terminal/link/login/AccountSteps.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CTradeAccountDlg : public plat::Dialog {
public:
    static constexpr int IDD = 613;
    enum {
        IDC_BRANCH = 1785,
        IDC_ACCOUNT = 1786,
        IDC_KIND = 1787,
        IDC_PASSWORD = 1058,
        IDC_REMEMBER = 1802,
        IDC_HEADING = 1726,
        IDC_ACCOUNT_LABEL = 1800,
    };

    // branches: the login's branch table; programDir: where userhost.cfg
    // is (OK writes the chosen branch there as the next preselection).
    CTradeAccountDlg(const BranchTable& branches, std::string programDir, QWidget* parent = nullptr);

    // Account input only (the trading login kind): its heading, and the
    // kind box stays free.
    bool accountInputOnly = false;
    // connect.cfg MiscJyStyle: every account kind may be chosen.
    bool miscJyStyle = false;
    AccountChoices* choices = &TheAccountChoices();

    // After IDOK; chosenBranch is the table index.
    TradeAccountEntry entry;
    int chosenBranch = -1;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKindChanged(int index);

private:
    const BranchTable& m_branches;
    std::string m_programDir;
    QComboBox* m_branch;
    QComboBox* m_kind;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    QLabel* m_heading;
    QLabel* m_accountLabel;
};
