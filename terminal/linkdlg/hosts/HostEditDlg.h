#pragma once
// Adds or modifies one host of a host list: name, address and port. The
// labels and the new host's port follow the kind of list. Texts are GBK.

#include "platform/ui/Dialog.h"

#include <string>

class QLabel;
class QLineEdit;

class CHostEditDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1467;
    enum { IDC_NAME = 1468, IDC_ADDRESS = 1469, IDC_PORT = 7003, IDC_NAME_LABEL = 1480, IDC_ADDRESS_LABEL = 1481 };
    // Kinds of list.
    enum { kQuote = 1, kTrading = 2, kInfo = 3, kExtended = 4, kLevel2 = 5 };

    explicit CHostEditDlg(QWidget* parent = nullptr);

    // The kind's port for a new host.
    static int DefaultPort(int kind);

    int kind = kQuote;
    bool modify = false;
    // In: the host for a modify; out after IDOK: what was entered (the
    // name trimmed).
    std::string name;
    std::string address;
    int port = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QLabel* m_nameLabel;
    QLabel* m_addressLabel;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_port;
};
