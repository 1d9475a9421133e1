#pragma once
// The login dialog of the trading client (every broker but id 4): account
// type, account, trade password, and on a relay link a security mode with
// its second password, else the verification code; OK checks the inputs,
// keeps the attempt limits and drives the login exchange, whose answers
// arrive here. Ends with IDOK when logged in, IDCANCEL to quit or (backFlag
// set) to go back to the branch choice.

#include "trading/shell/login/LoginDlgBase.h"

#include "platform/base/Route.h"

#include <cstdint>
#include <string>

class QCheckBox;

// The security modes the relay offers (byte m is 1 when mode m is offered),
// filled with the relay's answers; the login dialog lists them.
extern uint8_t g_relaySecurityModes[6];
// 1 on a link without the relay (the dialog offers no security modes).
extern int g_noSecurityModes;

// The managers the login opens from button 8: the authentication-password
// manager (mode 1) and the certificate manager with the typed account
// (mode 2). The client provides them at start-up; without them the button
// does nothing.
class LoginManagers : public plat::Routed<LoginManagers> {
public:
    virtual void OpenAuthPasswords(bool configuredPages, QWidget* parent) = 0;
    virtual void OpenCertificates(const std::string& account, QWidget* parent) = 0;

protected:
    ~LoginManagers() = default;
};

class CWTLoginDlg : public CLoginDlgBase {
public:
    static constexpr int IDD = 1546;
    enum {
        IDC_MODE_LABEL = 1113, IDC_MODE = 1026, IDC_SECOND_LABEL = 1114, IDC_CODE_SWITCH = 1555, IDC_CERT = 8,
        IDC_BACK = 6, IDC_HELP = 5
    };
    // Security modes.
    enum { kModeEncrypted = 0, kModeAuthPassword = 1, kModeCertificate = 2, kModeDynamic = 3, kModeSheca = 4,
           kModeOther = 5 };

    // Account texts as the broker ids 14 and 15 complete them.
    static std::string PadAccount15(const std::string& text);
    // 0 on success; -1 when the text is too long for the prefix.
    static int PadAccount14(std::string& text, const std::string& prefix);

    explicit CWTLoginDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBack();
    void OnManagers();
    void OnHelpButton();
    // The account field lost the focus: upper case, and the completion of
    // brokers 14 and 15.
    void OnAccountKillFocus();
    // Branch account prefix of broker 14 (at most 11 characters); read
    // from the broker settings when empty.
    std::string branchPrefix;
    // -1: from the connection kind of the client (3 is a relay link).
    int relayLink = -1;
    // connect.cfg [OTHER] switches (-1: the client's).
    int loginKouling = -1;
    int skipSafeType = -1;

    bool backFlag = false;
    void ShowFailure(const char* gbk, bool releaseSlot) override;
    void SelectAccountType(int index);
    // Applies the security mode of combo item index.
    void ApplySecurityMode(int index);
    int SecurityMode() const { return m_securityMode; }
    int ModeIndex() const { return m_modeIndex; }
    // The choices kept after a login: remembered accounts, ISSAVE, HIDEYZM.
    void SaveChoices() override;
    // The relay's answer to the user security check: the notices it calls
    // for and the security mode to try next.
    void OnSecurityAnswer(int result, int code, bool refused);

protected:
    void ReportFailure(const char* text, bool release) override;
    void ReportSecurityAnswer(int result, int code, bool refused) override;
    int AskBank(const BankTable& banks) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnSoftConfirm(WPARAM wParam) override;
    CPwdEdit* SoftKeyTarget(int field) override;

private:
    void EnableInputs(bool enable) override;
    void Abort();
    bool IsSameLogin() const;
    void MoveFocus(QWidget* from, bool forward, bool enter);

    QComboBox* m_mode;
    QLabel* m_secondLabel;
    QCheckBox* m_codeSwitch;
    int m_securityMode = 0;
    int m_modeIndex = -1;
    int m_lastNonCertIndex = -1;
    bool m_relay = false;
    bool m_captchaSwitch = true;
    bool m_authOffered = false;
    bool m_certOffered = false;
    bool m_bankCancelled = false;
    std::string m_helpUrl;
};
