#pragma once
// The Level-2 account settings: how the Level-2 quotes are logged in to,
// and the Level-2 user name and password (saved sealed), with links to the
// service's pages.

#include "platform/ui/Dialog.h"
#include "terminal/link/login/AccountSteps.h"

#include <string>

class CUrlLink;
class QComboBox;
class QLineEdit;

class CLevel2SettingsDlg : public plat::Dialog {
public:
    static constexpr int IDD = 792;
    enum { IDC_TYPE = 1920, IDC_USER = 1921, IDC_PASSWORD = 1922, IDC_APPLY_LINK = 1923, IDC_INFO_LINK = 1925 };

    // userIni: the user folder's user.ini (Windows form); the urls are
    // connect.cfg Web_RegisterURL and Web_UserInfoURL as the configuration
    // reader gives them (display form).
    CLevel2SettingsDlg(std::string userIni, const std::string& registerUrl, const std::string& userInfoUrl,
                       QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnType(int type);

private:
    std::string m_userIni;
    QComboBox* m_type;
    QLineEdit* m_user;
    QLineEdit* m_password;
    CUrlLink* m_apply;
    CUrlLink* m_info;
};
