/*
 * Holds the decisions behind the account dialogs: it trims and checks typed texts, loads and
 * stores settings, and drives registration and password change. The checks return an enum and a
 * separate function supplies the message, so they show nothing themselves. In the two procedures
 * control stays here: the interface delivers input and shows texts, and the agent talks to the
 * host. An agent call counts as accepted only when both its return value and its answer code
 * agree. Registration repeats its sign-up until accepted or cancelled, while a password change
 * makes one attempt per call.
 */
#include "terminal/link/login/AccountSteps.h"

#include "platform/ini/Profile.h"
#include "terminal/userfiles/SavedPasswords.h"
#include "terminal/link/login/AgentWire.h"
#include "terminal/link/login/SecureAgent.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

const char kRegisterCancelledText[] = "注册被取消.";
const char kRegisterInitText[] = "正在初始化安全代理...";
const char kRegisterCheckedText[] = "校验成功.";
const char kRegisteringText[] = "正在注册用户...";
const char kRegisterReplaceText[] =
    "该交易帐号已经注册了一个用户,\n若注册新用户名,您已注册的用户将不能登录该系统.\n是否重新注册?";
const char kRegisterDoneText[] = "注册用户成功.你现在可以连接主站了.";
const char kGuestRefusedText[] = "GUEST用户不支持此功能!";
const char kDeleteQuestionFormat[] = "你确定删除当前用户'%s'吗？";
const char kDeletedText[] = "当前用户已从后端系统中成功删除.";
const char kPasswordChangedText[] = "修改密码成功,请记住新密码!";

namespace {

struct Kind {
    const char* text;
    int code;
};
// The order is the dialog index. Index and code agree for the first four, but the fund account is
// index 4 with code 8, so an index must go through AccountKindCode before it is sent.
const Kind kKinds[kAccountKindCount] = {
    {"深圳Ａ股", 0}, {"上海Ａ股", 1}, {"深圳Ｂ股", 2}, {"上海Ｂ股", 3}, {"资金帐号", 8},
};

const char* const kLevel2Types[3] = {"根据资金账号自动登录", "输入QorLevel2帐号", "使用传统行情数据"};

// Strips both ends and leaves inner blanks alone. A text of blanks only becomes empty, which is
// why the emptiness checks run after it. The four blanks lie below the range of GBK trail bytes,
// so no double-byte character is damaged.
void Trim(std::string* s)
{
    const char* blanks = " \t\r\n";
    const size_t first = s->find_first_not_of(blanks);
    if (first == std::string::npos) {
        s->clear();
        return;
    }
    s->erase(s->find_last_not_of(blanks) + 1);
    s->erase(0, first);
}

// A text cut to max bytes without splitting a double-byte character.
std::string Bounded(const std::string& text, int max)
{
    // CopyText writes max + 1 bytes, hence the limit of 255 for this field. With max 3, a text of
    // two double-byte characters comes back as the first one only.
    uint8_t field[256];
    agent_wire::CopyText(field, std::min(max, 255), text.c_str());
    return agent_wire::TextOf(field, std::min(max, 255));
}

std::string ReadText(const char* section, const char* key, const char* def, const std::string& file)
{
    char buffer[256] = {};
    // A value longer than 255 bytes comes back cut, since the call keeps room for the closing
    // zero.
    GetPrivateProfileStringA(section, key, def, buffer, sizeof(buffer), file.c_str());
    return buffer;
}

} // namespace

const char* AccountKindText(int index)
{
    // Falls back to the same row as AccountKindCode, so a bad index still gives a text and a code
    // that belong together.
    return kKinds[index >= 0 && index < kAccountKindCount ? index : kFundAccountKind].text;
}

int AccountKindCode(int index)
{
    return kKinds[index >= 0 && index < kAccountKindCount ? index : kFundAccountKind].code;
}

std::string AccountLabelText(int index)
{
    // The four share kinds carry their name in the label; the fund account and an index out of
    // range get the plain one.
    if (index >= 0 && index < kFundAccountKind)
        return std::string(kKinds[index].text) + "股东代码:";
    return "资金帐号:";
}

void WritePrimaryBranch(const std::string& programDir, int index)
{
    const std::string file = programDir + "userhost.cfg";
    WritePrivateProfileStringA("YYBInfo", "PrimaryYYB", std::to_string(index).c_str(), file.c_str());
}

AccountChoices& TheAccountChoices()
{
    // Created on the first call and kept for the rest of the run, so all callers work on the same
    // record.
    static AccountChoices choices;
    return choices;
}

void LoadAccountChoices(AccountChoices* c, const std::string& userIni)
{
    const char* f = userIni.c_str();
    c->rememberAccount = GetPrivateProfileIntA("Other", "SaveZH", 0, f) != 0;
    const int kind = int(GetPrivateProfileIntA("Other", "WhichZHType", 0, f));
    // A stored kind outside the list becomes 0 here, not the fund account that AccountKindText
    // falls back to.
    c->accountKindIndex = kind >= 0 && kind < kAccountKindCount ? kind : 0;
    c->account = Bounded(ReadText("Other", "SaveZHStr", "", userIni), 19);
    c->weekNoHint = GetPrivateProfileIntA("Other", "AWeekNoHint", 0, f) != 0;
    c->noHintStartDate = int(GetPrivateProfileIntA("Other", "NoHintStartDate", 0, f));
}

void SaveAccountChoices(const AccountChoices& c, const std::string& userIni)
{
    const char* f = userIni.c_str();
    WritePrivateProfileStringA("Other", "SaveZH", c.rememberAccount ? "1" : "0", f);
    WritePrivateProfileStringA("Other", "WhichZHType", std::to_string(c.accountKindIndex).c_str(), f);
    // With remembering off an empty text is written, so clearing the switch also removes an
    // account stored earlier.
    WritePrivateProfileStringA("Other", "SaveZHStr", c.rememberAccount ? Bounded(c.account, 19).c_str() : "", f);
    WritePrivateProfileStringA("Other", "AWeekNoHint", c.weekNoHint ? "1" : "0", f);
    WritePrivateProfileStringA("Other", "NoHintStartDate", std::to_string(c.noHintStartDate).c_str(), f);
}

TradeAccountCheck CheckTradeAccount(int branchIndex, int branchCount, std::string* account, std::string* password)
{
    // The branch comes first, so on NoBranch the two texts are still untrimmed. With no branches
    // at all, every index fails here.
    if (branchIndex < 0 || branchIndex >= branchCount)
        return TradeAccountCheck::NoBranch;
    Trim(account);
    Trim(password);
    if (account->empty())
        return TradeAccountCheck::EmptyAccount;
    if (password->empty())
        return TradeAccountCheck::EmptyPassword;
    return TradeAccountCheck::Ok;
}

const char* TradeAccountCheckText(TradeAccountCheck check)
{
    switch (check) {
    case TradeAccountCheck::EmptyAccount: return "请输入资金帐号!";
    case TradeAccountCheck::EmptyPassword: return "请输入交易密码!";
    // NoBranch lands here too and gives the same empty text as Ok, so callers must test the enum,
    // not the text.
    default: return "";
    }
}

SignUpCheck CheckSignUp(int mode, std::string* name, std::string* password, std::string* confirm)
{
    if (mode == 0)
        return SignUpCheck::Ok;
    Trim(name);
    Trim(password);
    Trim(confirm);
    // The order decides which message appears. Two empty password fields match each other, so
    // emptiness has to be tested before the comparison.
    if (password->empty())
        return SignUpCheck::EmptyPassword;
    if (*password != *confirm)
        return SignUpCheck::Mismatch;
    if (name->empty())
        return SignUpCheck::EmptyName;
    return SignUpCheck::Ok;
}

void WipeTyped(std::string* text)
{
    // OPENSSL_cleanse is not optimised away as a plain memset before clear() might be. It must run
    // first, while size() still covers the typed bytes.
    if (!text->empty())
        OPENSSL_cleanse(text->data(), text->size());
    text->clear();
}

const char* SignUpCheckText(SignUpCheck check)
{
    switch (check) {
    case SignUpCheck::EmptyPassword: return "请输入密码!";
    case SignUpCheck::Mismatch: return "两次密码输入不一致!";
    case SignUpCheck::EmptyName: return "请输入用户名!";
    default: return "";
    }
}

bool RunRegistration(CSecureAgent& agent, IRegistrationUi& ui, std::string* userName, std::string* password)
{
    TradeAccountEntry account;
    if (!ui.RunTradeAccount(&account)) {
        ui.Status(kRegisterCancelledText);
        return false;
    }
    ui.Status(kRegisterInitText);
    int answer = 0;
    std::string bound;
    const int checked = agent.VerifyAccountForRegistration(account.branchNumber.c_str(), account.kindCode,
                                                           account.account.c_str(), account.password.c_str(),
                                                           &answer, &bound);
    // The trading password is not needed past the check.
    WipeTyped(&account.password);
    // A failed call and an answer other than 1 end the registration alike, with the agent's status
    // text and no second try at the account.
    if (!checked || answer != 1) {
        ui.Status(agent.GetStatusText().c_str());
        return false;
    }
    ui.Status(kRegisterCheckedText);
    // The check may return its own account text, and that is what gets registered; the typed
    // account only stands in when it returned none.
    if (bound.empty())
        bound = account.account;

    // Each turn starts from a fresh entry. Cancelling and an accepted registration are the only
    // ways out.
    for (;;) {
        SignUpEntry signUp;
        if (!ui.RunSignUp(&signUp)) {
            ui.Status(kRegisterCancelledText);
            return false;
        }
        ui.Status(kRegisteringText);
        int r = agent.RegisterUser(signUp.mode, account.branchNumber.c_str(), bound.c_str(), signUp.name.c_str(),
                                   signUp.password.c_str(), 0, &answer);
        // The first request carries 0 as its last flag, so the host can report an existing user.
        // Only after a yes is the same data sent again with 1; a no reopens the sign-up without an
        // error.
        if (r && answer == kAgentAccountHasUser) {
            if (!ui.AskReplaceUser(kRegisterReplaceText)) {
                WipeTyped(&signUp.password);
                continue;
            }
            r = agent.RegisterUser(signUp.mode, account.branchNumber.c_str(), bound.c_str(), signUp.name.c_str(),
                                   signUp.password.c_str(), 1, &answer);
        }
        // If a second request was made, r and answer are its results, so one test serves both
        // cases.
        if (r && answer == kAgentAccepted) {
            ui.Status(kRegisterDoneText);
            *userName = signUp.name;
            *password = signUp.password;
            WipeTyped(&signUp.password);
            return true;
        }
        WipeTyped(&signUp.password);
        // The reason is copied once and shown both as status and as error. The loop then asks for
        // sign-up data again without repeating the account check.
        const std::string why = agent.GetStatusText();
        ui.Status(why.c_str());
        ui.Error(why.c_str());
    }
}

PasswordOutcome RunPasswordChange(CSecureAgent& agent, IPasswordUi& ui, const std::string& sessionUser,
                                  bool deleteMode, std::string oldPassword, std::string newPassword,
                                  std::string confirm)
{
    // The destructor wipes the three by-value copies on every return below. The caller's own
    // strings are not touched by it.
    struct Wiper {
        std::string* a;
        std::string* b;
        std::string* c;
        ~Wiper()
        {
            WipeTyped(a);
            WipeTyped(b);
            WipeTyped(c);
        }
    } wiper{&oldPassword, &newPassword, &confirm};

    // Tested before anything is asked or sent, so a guest never reaches the agent.
    if (sessionUser == "GUEST") {
        ui.Message(kGuestRefusedText);
        return PasswordOutcome::Refused;
    }
    if (deleteMode) {
        char question[160];
        // 49 bytes is also what the change request holds for a user name, and it keeps the
        // question within its buffer.
        std::snprintf(question, sizeof(question), kDeleteQuestionFormat, Bounded(sessionUser, 49).c_str());
        if (!ui.ConfirmDelete(question))
            return PasswordOutcome::Stay;
    }
    Trim(&oldPassword);
    Trim(&newPassword);
    Trim(&confirm);
    // Deletion needs no new password, so these checks are skipped. The old password is not checked
    // in either mode: an empty one goes to the agent, whose answer decides.
    if (!deleteMode) {
        if (newPassword.empty()) {
            ui.Message("请输入密码!");
            ui.FocusNewPassword();
            return PasswordOutcome::Stay;
        }
        if (newPassword != confirm) {
            ui.Message("两次密码输入不一致!");
            ui.FocusNewPassword();
            return PasswordOutcome::Stay;
        }
    }
    int answer = 0;
    const int r = agent.ChangeOrDeleteUser(deleteMode ? 1 : 0, sessionUser.c_str(), oldPassword.c_str(),
                                           newPassword.c_str(), &answer);
    if (!r || answer != kAgentAccepted)
        ui.Message(agent.GetStatusText().c_str());
    else
        ui.Message(deleteMode ? kDeletedText : kPasswordChangedText);
    // Closed after success and failure alike, but only once the status text has been read. The
    // earlier returns leave the agent alone, and RunRegistration leaves closing to its caller.
    agent.Close();
    return PasswordOutcome::Done;
}

const char* Level2TypeText(int type)
{
    return kLevel2Types[type >= 0 && type <= 2 ? type : 0];
}

Level2Settings LoadLevel2Settings(const std::string& userIni)
{
    Level2Settings s;
    const int type = int(GetPrivateProfileIntA("L2", "L2Type", 0, userIni.c_str()));
    // The same fallback to 0 is used when showing and when saving a type.
    s.type = type >= 0 && type <= 2 ? type : 0;
    s.userName = Bounded(ReadText("L2", "L2UserName", "", userIni), 19);
    // The password comes from the saved-password store, not from user.ini, and is held to the same
    // length as on saving.
    LoadSavedPassword(kLevel2PasswordPrefix, &s.password);
    s.password = Bounded(s.password, kSavedPasswordMax);
    return s;
}

Level2Check SaveLevel2Settings(Level2Settings s, const std::string& userIni)
{
    Trim(&s.userName);
    Trim(&s.password);
    if (s.type < 0 || s.type > 2)
        s.type = 0;
    // Both checks come before the first write, so a refused entry leaves the stored settings as
    // they were. Types 0 and 2 may have empty texts, which are stored too.
    if (s.type == 1 && s.userName.empty())
        return Level2Check::EmptyUser;
    if (s.type == 1 && s.password.empty())
        return Level2Check::EmptyPassword;
    WritePrivateProfileStringA("L2", "L2Type", std::to_string(s.type).c_str(), userIni.c_str());
    WritePrivateProfileStringA("L2", "L2UserName", Bounded(s.userName, 19).c_str(), userIni.c_str());
    // Reached with an empty password only for types 0 and 2; the saved one is then deleted rather
    // than replaced by an empty value.
    if (s.password.empty())
        DeleteSavedPassword(kLevel2PasswordPrefix);
    else
        SaveUserPassword(kLevel2PasswordPrefix, Bounded(s.password, kSavedPasswordMax).c_str());
    WipeTyped(&s.password);
    return Level2Check::Ok;
}

const char* Level2CheckText(Level2Check check)
{
    switch (check) {
    case Level2Check::EmptyUser: return "请输入用户名";
    case Level2Check::EmptyPassword: return "请输入密码";
    default: return "";
    }
}

std::string VersionNoticeText(float version, int updateKind)
{
    char text[96];
    // Four decimals are printed, so 5.25 shows as V5.2500. Only kMandatoryUpdate adds the demand
    // to upgrade.
    std::snprintf(text, sizeof(text), "客户端新版本V%.4f", double(version));
    std::string s = text;
    if (updateKind == kMandatoryUpdate)
        s += ", 你的版本太低,必须升级!";
    return s;
}

void StoreReminderChoice(AccountChoices* choices, bool weekNoHint, int today)
{
    choices->weekNoHint = weekNoHint;
    // With the choice off the earlier date stays, so a stored date alone does not mean the silence
    // is on.
    if (weekNoHint)
        choices->noHintStartDate = today;
}
