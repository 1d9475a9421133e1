#pragma once
// Adds or changes one trading gateway (or, in relay mode, trading relay) of
// the host list: name, address and port, written to connect.cfg [WTHOST] at
// once.

#include "platform/ui/Dialog.h"

#include <string>

class CCheckedEdit;
class QLabel;

class CHostEntryDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1021;
    enum { IDC_NAME = 1142, IDC_ADDRESS = 1134, IDC_PORT = 1135, IDC_STATUS = 1143 };
    static constexpr int kNameLength = 50;
    static constexpr int kAddressLength = 21;

    explicit CHostEntryDlg(QWidget* parent = nullptr);

    // 0 adds an entry; otherwise the 1-based entry to change.
    int entryNumber = 0;
    bool relayMode = false;
    // connect.cfg (Windows form).
    std::string connectCfg;

    BOOL OnInitDialog() override;
    void OnOK() override;
    const std::string& StatusText() const { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetStatus(const char* gbk);

    CCheckedEdit* m_name;
    CCheckedEdit* m_address;
    CCheckedEdit* m_port;
    QLabel* m_statusLine;
    QLabel* m_labels[3];
    std::string m_status;
};
