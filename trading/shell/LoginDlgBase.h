#pragma once
// What the two login dialogs of the trading client share: the account
// types with their labels and remembered-account prefixes, the verification
// code (kept enciphered, painted as white cells), the status line, the
// press-rate and tried-account limits, the on-screen keyboard, the limits
// read from the broker settings and the login exchange they drive.

#include "platform/ui/Dialog.h"
#include "shared/SecurityRecord.h"
#include "trading/link/WtLogin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPwdEdit;
class CSoftKeyboardDlg;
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

// Facts of the last login press that the start-up reads.
struct LoginPressFacts {
    int weakPassword = 0;  // the trade password is weak
    int sslOnly = 0;       // the relay offers only the encrypted mode
    int simpleLogin = 0;   // broker 4: logged in without authentication password
    std::string startLine; // "开始登陆: ..." when the broker asks for timing
    int securityUpgrade = 0; // the relay asks for a higher security service
};
extern LoginPressFacts g_loginPress;

class CLoginDlgBase : public plat::Dialog {
public:
    enum {
        IDC_TYPE = 1033, IDC_ACCOUNT_LABEL = 1037, IDC_ACCOUNT = 1034, IDC_PWD_LABEL = 1564, IDC_PWD = 1036,
        IDC_SECOND = 1038, IDC_CODE_LABEL = 1115, IDC_CODE = 1039, IDC_SAVE = 1554, IDC_KEYBOARD = 1839,
        IDC_STATUS = 1041
    };
    static constexpr int kCodeDigits = 4;
    static constexpr int kPressWindowMs = 2000;
    static constexpr int kMaxRemembered = 30;

    struct AccountType {
        const char16_t* name;
        const char* label; // GBK; null keeps the label
        const char* prefix;
    };
    static constexpr int kTypeCount = 25;
    static const AccountType& TypeInfo(int type);

    explicit CLoginDlgBase(QWidget* parent = nullptr);
    ~CLoginDlgBase() override;

    // Takes the account and password limits from section [QSOEM] of the
    // broker settings; missing or unreadable values keep the defaults and
    // lengths stay within what the fields and records hold.
    void ReadLimits(const std::string& brokerFile);

    // Settings the caller takes from the broker settings.
    int brokerId = 0;
    std::vector<int> accountTypes{8};
    unsigned pwdMaxLength = 8;
    int pwdType = 1;
    unsigned authMaxLength = 8;
    int authType = 1;
    int accountMaxLength = 20;
    // The program folder (Windows form, trailing backslash).
    std::string folder;
    // Settings files; empty takes the client's (or the folder's).
    std::string newmodemIni;
    std::string brokerSettings;
    // connect.cfg [OTHER] HIDESAVEZH: nothing is remembered.
    int hideSaveZh = -1;
    // The tried-account limit may switch the computer off only when this is
    // on (connect.cfg [OTHER] PROBEPOWEROFF=1); off, the dialog just ends.
    static bool s_powerOffOnProbing;
    // The pause after the press-rate message and in the broker-4 Cancel;
    // the other dialog ends after half of it (tests set 0).
    static int s_abortPauseMs;

    const std::string& StatusText() const { return m_status; }
    CWtLogin& login() { return m_login; }
    bool CaptchaShown() const { return m_captchaShown; }
    // The digits of the code (tests and the painter only).
    std::string CaptchaDigits() const;
    // A source of digits and of the time in ms (tests fix them).
    static void SetDigitSource(std::function<int()> source);
    static void SetClock(std::function<int64_t()> clock);
    // Opens or closes the on-screen keyboard; whether it is open.
    void ToggleKeyboard();
    bool KeyboardOpen() const { return m_keyboard != nullptr; }
    // The remembered accounts of a type for a branch (section "GDDM" + code).
    std::vector<std::string> RememberedAccounts(int type, const std::string& branch) const;

    // The failure routine: the text in the status line, a new code, the
    // inputs enabled again; with releaseSlot the request slot is freed.
    virtual void ShowFailure(const char* gbk, bool releaseSlot) = 0;

protected:
    void SetStatus(const char* gbk);
    void NewCaptcha();
    // Shows or hides the code's edit, label and cells (no new digits).
    void ShowCaptcha(bool shown);
    void paintEvent(QPaintEvent* event) override;
    // The shared checks of OK before anything is sent: the captcha, the
    // press rate and the tried accounts. False stops the press (the dialog
    // may have ended).
    bool CheckCaptcha();
    bool CheckPressLimits(const std::string& account, const std::function<void()>& abort);
    void NotePress() { m_lastPress = m_pressTime; }
    // The remembered accounts written after a login.
    void SaveAccounts(int type, const std::string& branch, bool save);
    void ResolveFiles();
    bool HideSave() const { return hideSaveZh > 0; }
    // A keyboard key arrived (message 0x5573).
    virtual void OnSoftKey(WPARAM wParam, LPARAM lParam) = 0;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnKeepAliveTimer();
    int CurrentType() const;

    QComboBox* m_type;
    QComboBox* m_account;
    CPwdEdit* m_pwd;
    CPwdEdit* m_second;
    QLineEdit* m_code;
    QLabel* m_statusLine;
    CWtLogin m_login;
    std::string m_status;
    SecurePwdRecord m_captcha{};
    bool m_captchaShown = true;
    bool m_accountTyped = false;
    bool m_saveAccounts = false;
    int m_keyboardTarget = 0;
    CSoftKeyboardDlg* m_keyboard = nullptr;
    int m_presses = 0;
    int64_t m_lastPress = -1000000;
    int64_t m_pressTime = 0;
    SecurePwdRecord m_tradeRecord{};
    SecurePwdRecord m_secondRecord{};
};
