#pragma once
// What the two login dialogs of the trading client share: the account
// types with their labels and remembered-account prefixes, the verification
// code (kept enciphered, painted as white cells), the status line, the
// press-rate and tried-account limits, the on-screen keyboard, the limits
// read from the broker settings and the login exchange they drive: the
// checks and steps of OK and of a failure, and the exchange's messages.

#include "platform/base/Route.h"
#include "platform/ui/Dialog.h"
#include "shared/SecurityRecord.h"
#include "trading/link/login/WtLogin.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class CDlgButton;
class CPwdEdit;
class CSoftKeyboardDlg;
class QCheckBox;
class QComboBox;
class QKeyEvent;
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

// The chance and the clock of the login checks: a value for each digit of a
// new verification code (taken modulo 10) and the time in ms the press-rate
// limit counts with. Tests fix them; without one the dialogs take std::rand()
// and the epoch milliseconds.
class LoginChecks : public plat::Routed<LoginChecks> {
public:
    virtual int CodeDigit() = 0;
    virtual int64_t NowMs() = 0;

protected:
    ~LoginChecks() = default;
};

class CLoginDlgBase : public plat::Dialog, protected WtLoginReports {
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
    // Opens or closes the on-screen keyboard; whether it is open.
    void ToggleKeyboard();
    bool KeyboardOpen() const { return m_keyboard != nullptr; }
    // The remembered accounts of a type for a branch (section "GDDM" + code).
    std::vector<std::string> RememberedAccounts(int type, const std::string& branch) const;

    // The failure routine: the text in the status line, a new code, the
    // inputs enabled again; with releaseSlot the request slot is freed.
    virtual void ShowFailure(const char* gbk, bool releaseSlot) = 0;
    // The choices kept after a login (remembered accounts, ISSAVE, ...).
    virtual void SaveChoices() = 0;
    // The login exchange's replies, its time-outs and the link's errors
    // and exit, the keep-alive and the on-screen keyboard's keys.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // The link posts the login exchange's messages to the window kept in
    // slot; the slot is cleared when the dialog goes.
    void PublishWindow(HWND& slot);
    // Keys of these fields pass the dialog's event filter first.
    void FilterKeys(std::initializer_list<QWidget*> fields);
    // Controls of the dialogs' own layouts, placed in their order.
    QLabel* AddLabel(int id, const char* gbk, int x, int y, int w = 105);
    // A row of the form: the label at the left edge and its input beside it.
    QLabel* AddRow(int labelId, const char* gbk, QWidget* input, int y, int inputWidth = 160);
    CDlgButton* AddButton(int id, const char* gbk, int x, int y, int w = 75);
    QCheckBox* AddSaveBox(int x, int y);
    // Limits of the account and password fields from the settings read.
    void SetupInputs();
    // The broker's account types, with the remembered one ([OTHER]
    // WhichWTType) selected; a type that named() refuses gets no name.
    void FillAccountTypes(const std::function<bool(int)>& named = {});
    // ISSAVE from newmodem.ini into the save box (off and hidden with
    // HIDESAVEZH); after a login the box's state and the account back.
    void LoadSaveChoice();
    void StoreSaveChoice(const std::string& branch);
    // The keep-alive of the link while the dialog waits.
    void StartKeepAlive();
    // Status and success of the login exchange; the dialogs report the
    // failures and answer the rest.
    void ReportStatus(const char* text) override;
    void ReportSuccess() override;
    int AskBank(const BankTable& banks) override;
    void ReportSecurityAnswer(int result, int code, bool refused) override;
    // The password when an account is remembered, else the account.
    void FocusFirstInput();
    // The account field's text, set without the typing checks.
    void SetAccountText(const std::string& text);
    // Focus on a password field aims the on-screen keyboard (at the second
    // one only when secondTakesKeys); on the code's field a hint while the
    // button okId is enabled.
    void NoteInputFocus(QObject* watched, bool secondTakesKeys, int okId);
    // An empty field: the message in the status line and the focus on it.
    bool Missing(QWidget* field, bool empty, const char* gbk);
    // After the checks of OK: the captcha and press limits, then the press
    // noted, the inputs disabled and the passwords taken. False stops it.
    bool BeginPress(const std::string& account, const std::function<void()>& abort);
    // What both logins send; the dialogs add the second password and mode.
    CWtLogin::Inputs PressInputs(int type, int typeIndex, const std::string& account) const;
    // Hands the inputs to the exchange (and wipes them); false when it
    // could not start and has not ended either.
    bool StartLogin(CWtLogin::Inputs& in);
    // The two halves of a failure: the status line (or the missing link)
    // with a new code and the slot freed; the trade password emptied and
    // the inputs enabled again.
    void ShowFailureStatus(const char* gbk, bool releaseSlot);
    void ReopenInputs();
    // The focus to the input after (forward) or before from in order; true
    // when from is the last one and forward, so nothing follows.
    static bool StepFocus(const std::vector<QWidget*>& order, QWidget* from, bool forward);
    // The input a watched object stands for (the account's line edit is
    // the account).
    QWidget* InputOf(QObject* watched) const;
    // What both logins do first with a key on an input: the idle timer
    // restarted, and F12 opens the help file (true: the key is taken).
    bool CommonKey(const QKeyEvent* key);
    virtual void EnableInputs(bool enable) = 0;
    static int ProfileInt(const char* section, const char* key, int def, const std::string& file);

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
    // A keyboard key arrived (message 0x5573): the confirm key, or a
    // character for one of the two password fields (0 trade, 1 second).
    void OnSoftKey(WPARAM wParam, LPARAM lParam);
    // The keyboard's confirm key; wParam as the keyboard sent it.
    virtual void OnSoftConfirm(WPARAM wParam) = 0;
    // The edit that takes a keyboard character meant for field.
    virtual CPwdEdit* SoftKeyTarget(int field) = 0;
    void OnKeepAliveTimer();
    int CurrentType() const;

    QComboBox* m_type;
    QComboBox* m_account;
    CPwdEdit* m_pwd;
    CPwdEdit* m_second;
    QLineEdit* m_code;
    QLabel* m_statusLine;
    QCheckBox* m_save = nullptr;
    CWtLogin m_login {*this};
    std::string m_status;
    SecurePwdRecord m_captcha{};
    bool m_captchaShown = true;
    bool m_accountTyped = false;
    bool m_saveAccounts = false;
    int m_keyboardTarget = 0;
    CSoftKeyboardDlg* m_keyboard = nullptr;
    HWND* m_windowSlot = nullptr;
    int m_presses = 0;
    int64_t m_lastPress = -1000000;
    int64_t m_pressTime = 0;
    SecurePwdRecord m_tradeRecord{};
    SecurePwdRecord m_secondRecord{};
};
