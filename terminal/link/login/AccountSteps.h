#pragma once
// What the user-account dialogs decide, without a window: the account
// kinds, the preselected branch, the remembered trading account
// and reminder switch of user.ini, the checks of the typed texts, the
// registration and the password-change procedures (driven through a small
// interface the dialogs, or a test, implement), the Level-2 account
// settings and the new-version notice text. Texts are GBK.

#include <cstdint>
#include <string>
#include <vector>

class CSecureAgent;

// --- account kinds ---
constexpr int kAccountKindCount = 5;
constexpr int kFundAccountKind = 4; // "资金帐号"
const char* AccountKindText(int index);
// The kind code sent in requests (0, 1, 2, 3, 8); index out of range: 8.
int AccountKindCode(int index);
// The account field's label for a kind.
std::string AccountLabelText(int index);

// --- the preselected branch of userhost.cfg [YYBInfo] ---
// programDir: Windows-form folder ending in a backslash.
void WritePrimaryBranch(const std::string& programDir, int index);

// --- user.ini [Other]: remembered account and the reminder switch ---
struct AccountChoices {
    bool rememberAccount = false; // SaveZH
    int accountKindIndex = 0;     // WhichZHType, 0..4
    std::string account;          // SaveZHStr, at most 19 characters
    bool weekNoHint = false;      // AWeekNoHint
    int noHintStartDate = 0;      // NoHintStartDate, yyyymmdd
};
// The run's one record; the application reads it at start-up and saves it
// at exit.
AccountChoices& TheAccountChoices();
void LoadAccountChoices(AccountChoices* choices, const std::string& userIni);
void SaveAccountChoices(const AccountChoices& choices, const std::string& userIni);

// --- checks of the typed texts ---
constexpr int kTradeAccountEditMax = 18;
constexpr int kSignUpNameMax = 18;
constexpr int kPasswordEditMax = 19;

enum class TradeAccountCheck { NoBranch, EmptyAccount, EmptyPassword, Ok };
// account and password are trimmed in place.
TradeAccountCheck CheckTradeAccount(int branchIndex, int branchCount, std::string* account, std::string* password);
const char* TradeAccountCheckText(TradeAccountCheck check);

enum class SignUpCheck { EmptyPassword, Mismatch, EmptyName, Ok };
// Mode 0 needs nothing; otherwise the texts are trimmed and checked.
SignUpCheck CheckSignUp(int mode, std::string* name, std::string* password, std::string* confirm);
const char* SignUpCheckText(SignUpCheck check);

// Overwrites a typed password's bytes and empties it.
void WipeTyped(std::string* text);

// What the trading-account step gives the registration.
struct TradeAccountEntry {
    std::string branchNumber;
    int kindCode = 8;
    std::string account;
    std::string password;
};
struct SignUpEntry {
    int mode = 1;
    std::string name;
    std::string password;
};

// The windows of a registration.
class IRegistrationUi {
public:
    virtual ~IRegistrationUi() = default;
    // False when the user cancelled.
    virtual bool RunTradeAccount(TradeAccountEntry* entry) = 0;
    virtual bool RunSignUp(SignUpEntry* entry) = 0;
    virtual void Status(const char* text) = 0;
    // Yes/No on replacing the user already registered for the account.
    virtual bool AskReplaceUser(const char* text) = 0;
    virtual void Error(const char* text) = 0;
};

extern const char kRegisterCancelledText[];
extern const char kRegisterInitText[];
extern const char kRegisterCheckedText[];
extern const char kRegisteringText[];
extern const char kRegisterReplaceText[];
extern const char kRegisterDoneText[];

// The registration: trading-account check, then sign-up until the host
// accepts. True with the new user's name and password. The caller closes
// the agent's connection.
bool RunRegistration(CSecureAgent& agent, IRegistrationUi& ui, std::string* userName, std::string* password);

// --- password change and user deletion ---
class IPasswordUi {
public:
    virtual ~IPasswordUi() = default;
    // OK/Cancel on deleting the user.
    virtual bool ConfirmDelete(const char* text) = 0;
    // Information box.
    virtual void Message(const char* text) = 0;
    // Focus on the new password after a refused entry.
    virtual void FocusNewPassword() {}
};
enum class PasswordOutcome {
    Refused,   // the GUEST user: the dialog is cancelled
    Stay,      // the dialog stays open
    Done,      // the dialog ends with OK (after an answer or a failure shown)
};
extern const char kGuestRefusedText[];
extern const char kDeleteQuestionFormat[];
extern const char kDeletedText[];
extern const char kPasswordChangedText[];
PasswordOutcome RunPasswordChange(CSecureAgent& agent, IPasswordUi& ui, const std::string& sessionUser,
                                  bool deleteMode, std::string oldPassword, std::string newPassword,
                                  std::string confirm);

// --- Level-2 account settings: user.ini [L2] and the saved password ---
struct Level2Settings {
    int type = 0;          // L2Type 0..2
    std::string userName;  // L2UserName
    std::string password;  // saved under "RColbepL2"
};
const char* Level2TypeText(int type);
// userIni: the user folder's user.ini in Windows form.
Level2Settings LoadLevel2Settings(const std::string& userIni);
enum class Level2Check { EmptyUser, EmptyPassword, Ok };
// Trims, checks (type 1 needs both texts), and on Ok writes everything.
Level2Check SaveLevel2Settings(Level2Settings settings, const std::string& userIni);
const char* Level2CheckText(Level2Check check);

// --- the new-version notice ---
constexpr int kMandatoryUpdate = 2;
std::string VersionNoticeText(float version, int updateKind);
// The reminder choice: kept, and when on, today (yyyymmdd) starts the
// silence.
void StoreReminderChoice(AccountChoices* choices, bool weekNoHint, int today);
