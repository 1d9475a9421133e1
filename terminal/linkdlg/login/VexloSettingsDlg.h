#pragma once
// The messenger settings dialog: automatic login of the messenger after each
// login of the terminal, and the role it logs in with. OK stores both in
// memory and in connect.cfg; Cancel changes nothing.

#include "platform/ui/Dialog.h"

#include <string>

class CLinkStatic;
class QCheckBox;
class QRadioButton;

class CVexloSettingsDlg : public plat::Dialog {
public:
    static constexpr int IDD = 795;
    enum { IDC_AUTO_LOGIN = 4423, IDC_AS_CUSTOMER = 1373, IDC_AS_BROKER = 1374, IDC_NOTE = 1726 };

    explicit CVexloSettingsDlg(QWidget* parent = nullptr);

    // The folder of connect.cfg; the program folder unless set.
    std::string programFolder;

    // The controls' values (taken over on OK).
    int autoLogin = 0;
    int role = 0; // 0 customer, 1 broker

    CLinkStatic* Note() const { return m_note; }

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QCheckBox* m_auto;
    QRadioButton* m_customer;
    QRadioButton* m_broker;
    CLinkStatic* m_note;
};
