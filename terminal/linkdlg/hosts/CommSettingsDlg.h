#pragma once
// The connection settings dialog: the host lists of every server kind, the
// proxy and relay choice and the connection switches. It works on its own
// copies (CCommSettingsModel); only OK writes the files and the globals,
// except the relay picked with the chooser, which takes effect at once.

#include "platform/ui/Dialog.h"
#include "terminal/link/hosts/CommSettings.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CCommSettingsDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1449;
    enum {
        IDC_QUOTE_COMBO = 1450, IDC_INFO_COMBO = 1463, IDC_TRADING_COMBO = 1452, IDC_EXT_COMBO = 1472,
        IDC_LEVEL2_COMBO = 1475,
        IDC_USE_PROXY = 1455, IDC_SOCKS4 = 1456, IDC_SOCKS5 = 1457, IDC_HTTP = 1458,
        IDC_PROXY_ADDRESS = 1466, IDC_PROXY_PORT = 1459, IDC_PROXY_USER = 1460, IDC_PROXY_PASSWORD = 1461,
        IDC_AUTO_INFO = 1413, IDC_FASTEST = 4421, IDC_AUTO_QUOTE = 1414, IDC_RELAY = 1820, IDC_AUTO_DS = 4422,
        IDC_TEST_PROXY = 1904, IDC_CHOOSE_RELAY = 1905, IDC_MESSENGER = 1933,
        IDC_PROXY_USER_LABEL = 1482, IDC_PROXY_PASSWORD_LABEL = 1483,
    };
    // Add, modify and delete buttons of each list, in list order.
    static const int kEditButtons[kCommLists][3];
    static const int kCombos[kCommLists];

    explicit CCommSettingsDlg(QWidget* parent = nullptr);

    // Set by the opener in the integrated-trading mode.
    bool showTradingCentres = false;
    // Where the settings live; the application's folders unless set.
    CommSettingsFiles files;
    bool filesSet = false;
    ProxyTimings proxyTimings;
    // Opens the messenger's settings (button 1933).
    std::function<void()> onMessengerSettings;

    CCommSettingsModel& Model() { return m_model; }
    // The Level-2 default host chosen here, after IDOK.
    int Level2Primary() const { return m_model.level2Primary; }

    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnAddHost(int kind);
    void OnModifyHost(int kind);
    void OnDeleteHost(int kind);
    void OnFastestClicked();
    void OnUseProxyClicked();
    void OnProxyTypeClicked(int type);
    void OnRelayClicked();
    void OnChooseRelay();
    void OnTestProxy();

private:
    void FillCombo(int kind);
    void ApplyFastestRule();
    void ApplyProxyRules();
    void ShowRow(int kind, bool show);
    // Copies the proxy fields into the model; false (after the message)
    // when one is out of range.
    bool ReadFields(bool checkOnly = false);
    int HostKindOfDialog(int kind) const;

    CCommSettingsModel m_model;
    QComboBox* m_combos[kCommLists] = {};
    QLabel* m_rowLabels[kCommLists] = {};
    QPushButton* m_buttons[kCommLists][3] = {};
    QButtonGroup* m_types = nullptr;
    QLineEdit* m_port = nullptr;
};
