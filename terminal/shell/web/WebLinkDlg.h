#pragma once
// Dialog 738: a description (at most 8 characters) and an address of a
// security's web link, for the settings page that lists them.

#include "platform/ui/Dialog.h"

#include <string>

class QLineEdit;

class CWebLinkDlg : public plat::Dialog {
public:
    static constexpr int IDD = 738;
    enum { IDC_DESCRIPTION = 1397, IDC_ADDRESS = 1398 };

    explicit CWebLinkDlg(QWidget* parent = nullptr);
    // Set before DoModal, read after IDOK (GBK).
    std::string caption;
    std::string description;
    std::string address;

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QLineEdit* m_description;
    QLineEdit* m_address;
};
