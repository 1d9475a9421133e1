#pragma once
// The login dialog of the trading client: account type, account, trade
// password and the verification code; OK checks the inputs, keeps the
// attempt limits and drives the login exchange, whose answers arrive here.
// Ends with IDOK when logged in, IDCANCEL to quit or (backFlag set) to go
// back to the branch choice.

#include "platform/ui/Dialog.h"
#include "shared/SecurityRecord.h"
#include "trading/link/WtLogin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPwdEdit;
class QComboBox;
class QLabel;
class QLineEdit;

// Accounts tried in this run of the program, shared by both login dialogs.
struct TriedAccounts {
    static constexpr int kSlots = 20;
    static constexpr int kMaxUses = 5;
    static constexpr int kWarnAt = 18;
    char account[kSlots][30] = {};
    int uses[kSlots] = {};
    int count = 0;
    enum Verdict { kKnown, kNew, kNewAfterWarning, kLimit };
    // Counts one press for the account.
    Verdict Press(const char* text);
};
extern TriedAccounts g_triedAccounts;

class CWTLoginDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1546;
    enum {
        IDC_TYPE = 1033, IDC_ACCOUNT_LABEL = 1037, IDC_ACCOUNT = 1034, IDC_PWD = 1036, IDC_MODE = 1026,
        IDC_SECOND_LABEL = 1114, IDC_SECOND = 1038, IDC_CODE_LABEL = 1115, IDC_CODE = 1039, IDC_CODE_SWITCH = 1555,
        IDC_SAVE = 1554, IDC_KEYBOARD = 1839, IDC_CERT = 8, IDC_BACK = 6, IDC_HELP = 5, IDC_STATUS = 1041
    };
    static constexpr int kCodeDigits = 4;
    static constexpr int kPressWindowMs = 2000;

    struct AccountType {
        const char16_t* name;
        const char* label; // GBK; null keeps the label
        const char* prefix;
    };
    static const AccountType& TypeInfo(int type);
    static constexpr int kTypeCount = 25;

    // Account texts as the broker ids 14 and 15 complete them.
    static std::string PadAccount15(const std::string& text);
    // 0 on success; -1 when the text is too long for the prefix.
    static int PadAccount14(std::string& text, const std::string& prefix);

    explicit CWTLoginDlg(QWidget* parent = nullptr);
    ~CWTLoginDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBack();
    // The account field lost the focus: upper case, and the completion of
    // brokers 14 and 15.
    void OnAccountKillFocus();
    // Branch account prefix of broker 14 (at most 11 characters).
    std::string branchPrefix;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Takes the account and password limits from section [QSOEM] of the
    // broker settings; missing or unreadable values keep the defaults and
    // lengths stay within what the fields and records hold.
    void ReadLimits(const std::string& brokerFile);

    // Settings the caller takes from the broker settings.
    int brokerId = 0;
    std::vector<int> accountTypes{8};
    unsigned pwdMaxLength = 8;
    int pwdType = 1;
    int accountMaxLength = 20;
    std::string folder;
    // The tried-account limit may switch the computer off only when this is
    // on; off, the dialog just ends.
    static bool s_powerOffOnProbing;

    bool backFlag = false;
    const std::string& StatusText() const { return m_status; }
    CWtLogin& login() { return m_login; }
    bool CaptchaShown() const { return m_captchaShown; }
    // The digits of the code (tests and the painter only).
    std::string CaptchaDigits() const;
    // A source of digits and of the time in ms (tests fix them).
    static void SetDigitSource(std::function<int()> source);
    static void SetClock(std::function<int64_t()> clock);

    void ShowFailure(const char* gbk, bool releaseSlot);
    void SelectAccountType(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetStatus(const char* gbk);
    void NewCaptcha();
    void EnableInputs(bool enable);
    void Abort();

    QComboBox* m_type;
    QComboBox* m_account;
    CPwdEdit* m_pwd;
    QLineEdit* m_code;
    QLabel* m_statusLine;
    CWtLogin m_login;
    std::string m_status;
    SecurePwdRecord m_captcha{};
    bool m_captchaShown = true;
    bool m_accountTyped = false;
    int m_presses = 0;
    int64_t m_lastPress = -1000000;
};
