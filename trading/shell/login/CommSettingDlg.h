#pragma once
// The communication settings: the list of trading gateways (relay mode:
// trading relays) with add, change and delete, the route through the local
// SSL helper, an HTTP or SOCKS proxy, and the universal proxy. The host list
// is written to connect.cfg at once; the route settings on OK, into memory
// (what the connection reads) and into connect.cfg and newmodem.ini. The
// proxy password is stored sealed for the user, never as typed.

#include "platform/ui/Dialog.h"

#include <string>

class CCheckedEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class CCommSettingDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1020;
    enum {
        IDC_HOSTS = 1117, IDC_ADD = 1063, IDC_MODIFY = 1064, IDC_DELETE = 16, IDC_HOSTS_LABEL = 1662,
        IDC_SSL = 1626, IDC_SSL_SETTINGS = 1490, IDC_PROXY = 1138, IDC_SOCKS4 = 1557, IDC_SOCKS5 = 1027,
        IDC_HTTP = 1133, IDC_PROXY_ADDRESS = 1134, IDC_PROXY_PORT = 1135, IDC_PROXY_USER = 1122,
        IDC_PROXY_PASSWORD = 1137, IDC_UNIVERSAL = 1627, IDC_UNIVERSAL_HOST = 1136, IDC_UNIVERSAL_PORT = 1142,
        IDC_UNIVERSAL_COLON = 1141
    };
    static constexpr int kTextLength = 99;

    explicit CCommSettingDlg(QWidget* parent = nullptr);

    bool relayMode = false;
    // Settings files (Windows form); the client's by default.
    std::string connectCfg;
    std::string newmodemIni;
    std::string programFolder;
    // Pause after starting the SSL helper (tests set 0).
    static int s_helperWaitMs;

    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnProxyToggled();
    void OnTypeChosen();
    void OnUniversalToggled();
    void OnSslToggled();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSslSettings();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillHosts();
    // The table entry of the chosen item; -1 for none.
    int SelectedHost() const;
    int ProxyType() const;
    void EnableProxyCredentials(bool on);

    QComboBox* m_hosts;
    QCheckBox* m_ssl;
    QCheckBox* m_proxy;
    QRadioButton* m_types[3];
    CCheckedEdit* m_address;
    CCheckedEdit* m_port;
    CCheckedEdit* m_user;
    CCheckedEdit* m_password;
    QCheckBox* m_universal;
    CCheckedEdit* m_universalHost;
    CCheckedEdit* m_universalPort;
};
