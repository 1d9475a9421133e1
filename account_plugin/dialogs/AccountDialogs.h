#pragma once
// The small dialogs of the plug-in: the account information of the current
// customer, adding a customer, the backup target of the data manager, the
// wait notice of a reload, and the (empty) parameter dialog.

#include "platform/ui/Dialog.h"

#include <string>

class QCheckBox;
class QRadioButton;
class QPushButton;

namespace moxavel {

class CFlatEdit;
class CHoverTextButton;

class CAccountInfoDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1036;
    static constexpr int IDC_NAME = 1023;
    static constexpr int IDC_PATH = 1024;
    static constexpr int IDC_RELAY = 1025;
    static constexpr int IDC_BRANCH = 1026;
    static constexpr int IDC_ACCOUNT = 1027;

    explicit CAccountInfoDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // GBK texts; all empty without a current customer or account row.
    std::string accountName, relayName, branch, capitalAccount, journalPath;
    CFlatEdit* edits[5] = {};

    // Fills the five texts from the data client's current customer.
    void Fill();
};

class CAddUserDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1038;
    static constexpr int IDC_USER = 1042;
    static constexpr int IDC_PASSWORD = 1043;
    static constexpr int IDC_CONFIRM = 1044;

    explicit CAddUserDlg(QWidget* parent = nullptr);
    void OnOK() override;

    CFlatEdit* userEdit = nullptr;
    CFlatEdit* passwordEdit = nullptr;
    CFlatEdit* confirmEdit = nullptr;
};

class CBackupDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1044;
    static constexpr int IDC_DEFAULT = 1048;
    static constexpr int IDC_CHOSEN = 1049;
    static constexpr int IDC_ENCRYPT = 1050;
    static constexpr int IDC_FILE = 1051;
    static constexpr int IDC_BROWSE = 1052;

    explicit CBackupDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTarget();
    void OnBrowse();

    // Backups are plain record files: the box stays unticked and disabled.
    int32_t encrypt = 0;
    int32_t target = -1;
    std::string fileName = "backup.his"; // GBK, the system's path form

    QRadioButton* defaultTarget = nullptr;
    QRadioButton* chosenTarget = nullptr;
    QCheckBox* encryptBox = nullptr;
    CFlatEdit* fileEdit = nullptr;
    QPushButton* browse = nullptr;

private:
    void TakeName();
};

class CParamDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1037;
    explicit CParamDlg(QWidget* parent = nullptr);
};

// Shown while the data are read again; Enter and Escape do nothing.
class CWaitDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1046;
    explicit CWaitDlg(QWidget* parent = nullptr);
    void OnOK() override {}
    void OnCancel() override {}
};

// A backup file name: ".his" appended when the name (not its folders)
// has no extension.
std::string BackupFileName(const std::string& name);

// Registers the account (32794, 4099), add-user (32799) and parameter
// (32800) dialogs with the controller.
void RegisterAccountDialogs();

} // namespace moxavel
