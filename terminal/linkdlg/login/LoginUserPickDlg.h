#pragma once
// "選擇您使用的登錄用戶": the login's choice among the users bound to a
// verified trading account.

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class QListWidget;

class CLoginUserPickDlg : public plat::Dialog {
public:
    static constexpr int IDD = 616;
    enum { IDC_LIST = 1787 };
    static constexpr int kMaxUsers = 5;
    explicit CLoginUserPickDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Up to five names of at most 50 bytes (GBK); the chosen one after IDOK.
    std::vector<std::string> users;
    std::string chosen;
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list;
};
