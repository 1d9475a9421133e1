/*
 * Lets a customer apply for, query, download and change the stronger login credentials of a
 * trading account: an authentication password, a certificate and a card password. The request
 * methods of CCertService clear idle, send through the shared request object and return at once.
 * The answer comes back through OnAnswer, which copies it, frees the request slot, calls Idle and
 * picks a handler by answer tag. Level and services, filled by OnLevelAnswer and raised after an
 * application, decide what the customer may do next. A changed password waits in newAuth until
 * OnChangeAnswer sees it accepted and moves it into g_securityLogin.
 */
#include "trading/link/certs/CertService.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fs/FileOps.h"
#include "platform/ini/Profile.h"
#include "platform/ui/MessageBox.h"
#include "shared/Blowfish.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtRequestParts.h"
#include "trading/link/WtSession.h"

SecurityLoginState g_securityLogin;

namespace {

// LoadCertServiceSettings replaces this object as a whole, so a field that does not come from the
// settings file has to be carried over there.
CertServiceSettings g_config;

// These equal the Win32 MB_ values. Buttons and icon stay separate because Box takes them as two
// arguments.
constexpr int kBoxOk = 0;
constexpr int kBoxOkCancel = 1;
constexpr int kBoxYesNo = 4;
constexpr int kIconError = 16;
constexpr int kIconQuestion = 32;
constexpr int kIconWarning = 48;
constexpr int kIconInfo = 64;

const char kError[] = "错误";
const char kNotice[] = "提示";
const char kConfirm[] = "确认";
const char kApplyFailed[] = "申请更高级别的安全服务失败,请稍后再试!";

// What the two password changes tell the customer, and their edits.
struct PasswordChangeTexts {
    const char* enterNew;
    const char* confirmNew;
    const char* mismatch;
    const char* failed;
    // The control that gets the focus when the new or the confirming entry is missing. After a
    // mismatch the focus returns to newId.
    int newId;
    int confirmId;
};
const PasswordChangeTexts kAuthChange = {"请输入新口令!", "请确认新口令!", "两次输入的口令不一致，请重新输入!",
                                         "修改认证口令失败,请稍后再试!", 1650, 1651};
const PasswordChangeTexts kCardChange = {"请输入新密码!", "请确认新密码!", "两次输入的密码不一致，请重新输入!",
                                         "修改动态口令卡密码失败,请稍后再试!", 1384, 1655};

// Answer layouts by relay mode.
constexpr int kModeZeroSize = 1280;
// The text field is 24 bytes here instead of 11, which moves everything behind it by 13: the
// header from 16 to 29, the block from 424 to 437, the total from 1280 to 1293.
constexpr int kModeTwoSize = 1293;
// The last three bytes, 1360 to 1362, are flags that OnModeOneAnswer reads.
constexpr int kModeOneSize = 1363;

// Patterns may hold up to three %s and no other conversion; arguments without a placeholder are
// ignored. The buffer is sized from the pattern and all three arguments, so the text is not cut.
std::string Format(const char* pattern, const std::string& a, const std::string& b = {},
                   const std::string& c = {})
{
    std::vector<char> out(std::strlen(pattern) + a.size() + b.size() + c.size() + 16);
    std::snprintf(out.data(), out.size(), pattern, a.c_str(), b.c_str(), c.c_str());
    return out.data();
}

std::string FieldText(const uint8_t* p, int size)
{
    return CertFieldText(p, size);
}

// Compares the clear texts, not the record bytes. A record that does not decipher, or whose text
// exceeds 63 characters, equals nothing, not even itself; two empty texts are equal.
bool RecordsEqual(const SecurePwdRecord& a, const SecurePwdRecord& b)
{
    char x[64] = {}, y[64] = {};
    const int n = wtreq::RevealPassword(a, x, sizeof(x));
    const int m = wtreq::RevealPassword(b, y, sizeof(y));
    const bool same = n >= 0 && m >= 0 && n == m && std::memcmp(x, y, size_t(n)) == 0;
    OPENSSL_cleanse(x, sizeof(x));
    OPENSSL_cleanse(y, sizeof(y));
    return same;
}

} // namespace

CertServiceSettings& CertServiceConfig()
{
    return g_config;
}

// Starts from fresh defaults, so a key removed from the file falls back to its default on a reload
// instead of keeping the earlier value.
void LoadCertServiceSettings(const char* connectCfg)
{
    CertServiceSettings s;
    char v[64] = {};
    GetPrivateProfileStringA("OTHER", "DEFAULTAUTHPASS", s.defaultPassword.c_str(), v, sizeof(v), connectCfg);
    // An empty value or one above 22 characters leaves the default in place; a value of 23 is
    // ignored, not shortened.
    if (v[0] && std::strlen(v) <= 22)
        s.defaultPassword = v;
    OPENSSL_cleanse(v, sizeof(v));
    s.minAuthPassLen = int(GetPrivateProfileIntA("OTHER", "MinAuthPassLen", 1, connectCfg));
    // 0 is accepted and lets an empty password pass the length test. Values such as -1 or 23
    // become 1.
    if (s.minAuthPassLen < 0 || s.minAuthPassLen > 22)
        s.minAuthPassLen = 1;
    // These two are not read from the file, so they are taken over before g_config is overwritten.
    s.authType = g_config.authType;
    s.authMaxLength = g_config.authMaxLength;
    g_config = s;
}

void LoadSecuritySettings(const char* connectCfg)
{
    LoadCertKeySettings(connectCfg);
    LoadCertServiceSettings(connectCfg);
}

// Builds a code of ten characters from digits and capital letters, drawing 16 random bytes a
// round. Byte 46 gives 46 % 36 = 10, the letter A.
std::string NewVerificationCode()
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code;
    while (code.size() < 10) {
        uint8_t b[16];
        // After a failed draw the bytes of b are not usable, so the round is repeated.
        if (RAND_bytes(b, sizeof(b)) != 1)
            continue;
        for (uint8_t x : b)
            // 252 is the largest multiple of 36 below 256: no bias.
            if (x < 252 && code.size() < 10)
                code += kAlphabet[x % 36];
    }
    return code;
}

// A null text equals nothing. The test of n is needed because x starts out zeroed and a failed
// reveal could otherwise pass for an empty text.
bool RecordEquals(const SecurePwdRecord& record, const char* text)
{
    char x[64] = {};
    const int n = wtreq::RevealPassword(record, x, sizeof(x));
    const bool same = n >= 0 && text && std::strcmp(x, text) == 0;
    OPENSSL_cleanse(x, sizeof(x));
    return same;
}

bool SameRecordText(const SecurePwdRecord& a, const SecurePwdRecord& b)
{
    return RecordsEqual(a, b);
}

// Returns -1 for a record that cannot be read, so callers test for <= 0 to catch both that and an
// empty password.
int RecordLength(const SecurePwdRecord& record)
{
    char x[64] = {};
    const int n = wtreq::RevealPassword(record, x, sizeof(x));
    OPENSSL_cleanse(x, sizeof(x));
    return n;
}

// Only a pointer is kept. The view must outlive this object, since later answers are shown through
// it.
CCertService::CCertService(CertServiceView& view) : m_view(&view) {}

int CCertService::Box(const char* text, const char* caption, int kind, int icon)
{
    return m_view->Box(text, caption, kind, icon);
}

// Ends the wait for an answer. The request methods call it when a send fails, OnAnswer when the
// answer arrives.
void CCertService::Idle()
{
    idle = 1;
    m_view->EnableButtons();
}

// Bit 2 stands for the authentication password and bit 4 for the certificate. Bits count only at
// level 1, whatever services holds at another level.
bool CCertService::Holds(int bit) const
{
    return level == 1 && (services & bit) != 0;
}

// The strongest service on offer: with both certificates and authentication passwords offered the
// result is 4.
int CCertService::WantedBit() const
{
    const SecurityLoginState& s = g_securityLogin;
    return s.offersCertificates ? 4 : s.offersAuthPassword ? 2 : 1;
}

int CCertService::HighestHeld() const
{
    return (services & 4) ? 4 : (services & 2) ? 2 : 1;
}

// True while the strongest offered service is not held. At level 1 with services 2 and
// certificates offered, bit 4 is missing and the customer may still apply.
bool CCertService::ApplyTest() const
{
    return level == 0 || (level == 1 && !(services & WantedBit()));
}

// Whether this kind, 2 or 4, can be applied for. At level 0 it must be offered; at level 1 it must
// exceed what is held. With services 2 and certificates offered, kind 4 passes and kind 2 does
// not.
bool CCertService::KindTest(int kind) const
{
    const SecurityLoginState& s = g_securityLogin;
    if (level == 0)
        return (kind == 2 && s.offersAuthPassword) || (kind == 4 && s.offersCertificates);
    if (level == 1)
        return !(services & WantedBit()) && HighestHeld() < kind;
    return false;
}

// Here kind is 1 for a certificate and 0 for an authentication password, not the bits KindTest
// takes. Only a certificate gets its text now; a password is filled in by SubmitApplication. The
// previous text is erased first because it may be a password.
void CCertService::ChooseKind(int kind)
{
    applyKind = kind;
    if (!applyText.empty())
        OPENSSL_cleanse(applyText.data(), applyText.size());
    applyText = kind == 1 ? NewVerificationCode() : std::string();
}

// Returns 1 once the request is sent; the level itself arrives later in OnLevelAnswer. A failed
// send closes the keyboard and leaves for the blank view.
int CCertService::CheckLevel()
{
    idle = 0;
    if (g_linkState.request && g_linkState.request->SendCheckSecurityLevel(m_view->AnswerWindow(), functionId))
        return 1;
    Idle();
    m_view->CloseKeyboard();
    ActivateBlankView();
    Box("确认是否已申请更高级别的安全服务出错,请稍后再试", kError, kBoxOk, kIconError);
    return 0;
}

// Relay mode 1 only opens the panel here and sends nothing. Otherwise the request goes out after a
// confirmation, at level 0 only. Cancelling also returns 1; 0 means an unknown level or a failed
// send.
int CCertService::Apply()
{
    if (level == kLevelUnknown)
        return 0;
    panelOpen = 1;
    if (g_wtSession.relayMode == 1) {
        m_view->UpdateControls();
        return 1;
    }
    if (level != 0)
        return 1;
    if (Box("你确定申请更高级别的安全服务吗?\r\n(申请过程可能需要几十秒钟)", kConfirm, kBoxOkCancel, kIconQuestion) !=
        IDOK)
        return 1;
    idle = 0;
    if (!g_linkState.request || !g_linkState.request->SendApplySecurityLevel(m_view->AnswerWindow(), functionId,
                                                                             applyText.c_str(), applyKind)) {
        Idle();
        Box(kApplyFailed, kError, kBoxOk, kIconError);
        return 0;
    }
    return 1;
}

// Confirms and sends the application chosen by ChooseKind. Returns 0 when the password is refused,
// the customer cancels or the send fails.
int CCertService::SubmitApplication(const SecurePwdRecord* initialPassword)
{
    if (level == kLevelUnknown)
        return 0;
    idle = 0;
    // Starts as a cancel, so a refused password leaves through the same exit as a customer who
    // declines.
    int answer = IDCANCEL;
    if (applyKind == 1) {
        const std::string text = Format(
            "系统将提交数字证书申请,数字证书只有在被审核后才能使用,在未被审核\r\n前,系统将拒绝登录,请牢记您的验证码\r\n\r\n"
            "                        【 %s 】\r\n\r\n您在下载数字证书时,将需要使用该验证码这个过程可能需要几十秒钟,\r\n"
            "如果您所在的营业部提供安全审核服务,请带上您的身份证到营业大厅确认\r\n申请,但将为您提供更加可靠的安全保证。"
            "\r\n\r\n你确定申请更高级别的安全服务吗?\r\n",
            applyText);
        answer = Box(text.c_str(), kConfirm, kBoxOkCancel, kIconQuestion);
    } else {
        SecurePwdRecord typed = initialPassword ? *initialPassword : SecurePwdRecord {};
        g_securityLogin.authPassword = typed;
        char clear[64] = {};
        const int n = wtreq::RevealPassword(typed, clear, sizeof(clear));
        OPENSSL_cleanse(&typed, sizeof(typed));
        // Covers an empty password (0) and one that cannot be read (-1).
        if (n <= 0) {
            Box("认证口令不能为空,请填写默认的认证口令", kConfirm, kBoxOk, kIconWarning);
        } else if (g_config.defaultPassword == clear) {
            Box("认证口令不能为初始口令,请填写默认的认证口令", kConfirm, kBoxOk, kIconWarning);
        } else {
            answer = Box("系统将提交认证口令申请,这个过程可能需要几十秒钟,请牢记您填写的认证\r\n口令,如果您忘记了密码,"
                         "请到营业大厅办理挂失手续\r\n\r\n你确定申请更高级别的安全服务吗?\r\n",
                         kConfirm, kBoxOkCancel, kIconQuestion);
            // The clear text reaches applyText only after the customer agrees; the local copy is
            // erased on every branch.
            if (answer == IDOK)
                applyText.assign(clear, size_t(n));
        }
        OPENSSL_cleanse(clear, sizeof(clear));
    }
    if (answer != IDOK) {
        Idle();
        return 0;
    }
    const int sent = g_linkState.request && g_linkState.request->SendApplySecurityLevel(
                                                m_view->AnswerWindow(), functionId, applyText.c_str(), applyKind);
    // Must follow the send, which is given a pointer into applyText. A certificate's verification
    // code is left in place.
    if (applyKind == 0 && !applyText.empty()) {
        // The initial password stays in clear no longer than the send.
        OPENSSL_cleanse(applyText.data(), applyText.size());
        applyText.clear();
    }
    if (!sent) {
        Idle();
        Box(kApplyFailed, kError, kBoxOk, kIconError);
    }
    // Also reached after a failed send; the caller tells the two apart by the returned value.
    panelOpen = 0;
    m_view->UpdateControls();
    return sent;
}

// Works at level 1 only. The customer is checked first, then one request asks for whatever
// services holds.
int CCertService::QueryOrDownload()
{
    if (level != 1)
        return 0;
    std::string code;
    int answer = IDOK;
    // A certificate holder in relay mode 1 must enter the verification code. The others confirm
    // themselves through AskVerifyUser, and code goes out empty.
    if (Holds(4) && g_wtSession.relayMode == 1)
        answer = m_view->AskVerificationCode(&code);
    else
        answer = m_view->AskVerifyUser();
    if (answer != IDOK) {
        Idle();
        return 0;
    }
    m_view->Focus(1125);
    idle = 0;
    if (g_linkState.request &&
        g_linkState.request->SendQueryAuthPwdAndCert(m_view->AnswerWindow(), functionId, code.c_str(), services))
        return 1;
    Idle();
    const SecurityLoginState& s = g_securityLogin;
    // The message follows what is offered; with neither service offered, 0 is returned without a
    // message.
    if (s.offersCertificates)
        Box(s.offersAuthPassword ? "查询认证口令和下载证书失败,请稍后再试!" : "下载安全证书失败,请稍后再试!", kError,
            kBoxOk, kIconError);
    else if (s.offersAuthPassword)
        Box("查询认证口令失败,请稍后再试!", kError, kBoxOk, kIconError);
    return 0;
}

int CCertService::ChangeAuthPassword(const SecurePwdRecord* oldPassword, const SecurePwdRecord& newPassword,
                                     const SecurePwdRecord& confirmation)
{
    return ChangePassword(0, oldPassword, newPassword, confirmation);
}

int CCertService::ChangeCardPassword(const SecurePwdRecord* oldPassword, const SecurePwdRecord& newPassword,
                                     const SecurePwdRecord& confirmation)
{
    return ChangePassword(1, oldPassword, newPassword, confirmation);
}

// Kind 0 changes the authentication password, kind 1 the card password. A null oldPassword skips
// the checks of the old one. Returns 1 when the request is sent; success is known only in
// OnChangeAnswer.
int CCertService::ChangePassword(int kind, const SecurePwdRecord* oldPassword, const SecurePwdRecord& newPassword,
                                 const SecurePwdRecord& confirmation)
{
    RestartIdleTimer();
    const int mode = g_wtSession.relayMode;
    const int minimum = g_config.minAuthPassLen;
    // Always returns 0, so a caller can report and leave in one statement; takeNew turns that into
    // false with != 0.
    auto refuse = [&](const char* text, int focusId, int icon = kIconWarning) {
        Box(text, kNotice, kBoxOk, icon);
        m_view->Focus(focusId);
        return 0;
    };
    char line[128];
    const int newLength = RecordLength(newPassword);
    const int confirmLength = RecordLength(confirmation);
    // -1 also stands for an old password that was not asked for, so tests of oldLength have to sit
    // behind a test of oldPassword.
    const int oldLength = oldPassword ? RecordLength(*oldPassword) : -1;
    // The pattern must hold exactly one %d, which receives the minimum. With a minimum of 6, a
    // length of 5 is refused and 6 passes. A length of -1 fails even when the minimum is 0.
    auto longEnough = [&](int length, const char* pattern, int focusId) {
        if (length >= minimum)
            return true;
        std::snprintf(line, sizeof(line), pattern, minimum);
        refuse(line, focusId);
        return false;
    };
    // The new password given, confirmed and kept in store; otherwise the
    // customer told why and false.
    auto takeNew = [&](const PasswordChangeTexts& t, SecurePwdRecord& store) {
        if (newLength <= 0)
            return refuse(t.enterNew, t.newId) != 0;
        if (confirmLength <= 0)
            return refuse(t.confirmNew, t.confirmId) != 0;
        store = newPassword;
        if (!RecordsEqual(newPassword, confirmation)) {
            Box(t.mismatch, kNotice, kBoxOk, kIconWarning);
            m_view->ResetInputs();
            m_view->Focus(t.newId);
            return false;
        }
        return true;
    };
    // idle is cleared before the send and restored at once if nothing went out, because no answer
    // would come to do it.
    auto send = [&](const SecurePwdRecord& oldRecord, const SecurePwdRecord& newRecord, const PasswordChangeTexts& t) {
        idle = 0;
        if (g_linkState.request && g_linkState.request->SendChangeSecurePassword(m_view->AnswerWindow(), oldRecord,
                                                                                 newRecord, functionId, kind == 0 ? 0 : 1))
            return 1;
        Idle();
        Box(t.failed, kError, kBoxOk, kIconError);
        return 0;
    };
    if (kind == 0) {
        // In relay mode 1 the change is open only to holders of the password without a
        // certificate: services 2 passes, services 6 returns 0 without a message.
        if (mode == 1 && !(Holds(2) && !Holds(4)))
            return 0;
        if (oldPassword && oldLength <= 0)
            return refuse("请输入原口令!", 1125);
        // Relay mode 2 alone copies the typed old password into oldAuth, once it has the required
        // length.
        if (mode == 2 && oldPassword) {
            if (!longEnough(oldLength, "原口令位数不够,必须为%d位以上", 1125))
                return 0;
            oldAuth = *oldPassword;
        }
        // The length test runs first, so with a minimum of 1 an empty entry is reported as too
        // short. The text asking for a new password appears only when the minimum is 0.
        if (!longEnough(newLength, "新口令位数不够,必须为%d位以上", 1650) || !takeNew(kAuthChange, newAuth))
            return 0;
        if (oldPassword) {
            bool right = false;
            const char* wrongText = "原口令错误,请核实.";
            // While the issued or default password is still in force, relay mode 1 compares with
            // the password of the login and the other modes with the configured default.
            // Afterwards the password of the login is the reference in every mode.
            if (initialPasswordIssued || g_securityLogin.defaultPassword) {
                if (mode == 1) {
                    right = RecordsEqual(*oldPassword, g_securityLogin.authPassword);
                    wrongText = "原口令错误,请核实.!";
                } else {
                    right = RecordEquals(*oldPassword, g_config.defaultPassword.c_str());
                }
                if (!right)
                    return refuse(wrongText, 1125);
            } else if (!RecordsEqual(*oldPassword, g_securityLogin.authPassword)) {
                if (oldLength <= 0)
                    return refuse("请输入原口令!", 1125);
                // The count changes only the wording: misses 1 to 5 get the plain message, from
                // the sixth on the sterner one.
                ++wrongOldCount;
                return refuse(wrongOldCount <= 5 ? "原口令错误,请核实." : "请勿试探他人密码,保持自重!", 1125);
            }
        }
        // Noted now for OnChangeAnswer, which uses it to decide whether the default password is
        // still in use.
        newDiffersFromDefault = !RecordEquals(newPassword, g_config.defaultPassword.c_str());
        return send(oldAuth, newAuth, kAuthChange);
    }
    if (level == kLevelUnknown)
        return 0;
    // The old card password is checked for length only and goes to the server for the real
    // comparison; the new one has no minimum beyond not being empty.
    if (mode == 2 && oldPassword) {
        if (!longEnough(oldLength, "原密码位数不够,必须为%d位以上", 1656))
            return 0;
        if (oldLength <= 0)
            return refuse("请输入新密码!", 1656);
        oldCard = *oldPassword;
    }
    if (!takeNew(kCardChange, newCard))
        return 0;
    return send(oldCard, newCard, kCardChange);
}

// With idle set no request is waiting, so the error is not for this object. While the level is
// still unknown the view is left, as after a failed CheckLevel.
void CCertService::OnErrorAnswer()
{
    if (idle)
        return;
    Idle();
    if (level == kLevelUnknown) {
        m_view->CloseKeyboard();
        ActivateBlankView();
    }
}

// Takes the answer only if it carries this object's functionId and a listed tag. The slot is
// released on every path, otherwise it would stay occupied.
void CCertService::OnAnswer()
{
    CWtRequest* r = g_linkState.request;
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    if (!r || !r->replyBuffer || h.subTag != functionId) {
        ReleaseRequestSlot();
        return;
    }
    // Tag 898 is accepted but has no case below: it ends the wait and shows nothing.
    static const uint16_t kTags[] = {810, 892, 891, 809, 896, 830, 894, 893, 895, 811, 812, 898};
    const uint16_t answerTag = h.answerTag;  // a copy: the header is packed
    if (std::find(std::begin(kTags), std::end(kTags), answerTag) == std::end(kTags)) {
        ReleaseRequestSlot();
        return;
    }
    // The length comes from the answer header, so it is limited to the buffer before anything is
    // copied.
    const int n = std::min<int>(h.plainLength, CWtRequest::kReplyBufferSize);
    // The answer is copied out and the reply buffer wiped: certificate
    // answers carry a private key and a password in clear.
    std::vector<uint8_t> data(r->replyBuffer, r->replyBuffer + std::max(n, 0));
    OPENSSL_cleanse(r->replyBuffer, size_t(std::max(n, 0)));
    // Comes after the copy, when the reply buffer is no longer needed, and before the handlers,
    // because OnModeOneAnswer sends an acknowledgement of its own.
    ReleaseRequestSlot();
    Idle();
    // May be null when the answer is empty, so each handler has to test n before it reads d[0].
    const uint8_t* d = data.data();
    switch (h.answerTag) {
    case 810:
    case 892:
    case 891:
        OnLevelAnswer(d, n);
        break;
    case 809:
    case 896:
    case 830:
    case 894:
        OnCertificateAnswer(h.answerTag, d, n);
        break;
    case 893:
    case 895:
        OnModeOneAnswer(h.answerTag, d, n);
        break;
    case 811:
    case 812:
        OnChangeAnswer(h.answerTag, d, n);
        break;
    default:
        break;
    }
    if (!data.empty())
        OPENSSL_cleanse(data.data(), data.size());
}

// Byte 0 is the level, with 0xFF as the failure mark. The relay mode decides how much of the rest
// is read.
void CCertService::OnLevelAnswer(const uint8_t* d, int n)
{
    const int mode = g_wtSession.relayMode;
    if (n <= 0 || d[0] == 0xFF) {
        m_view->CloseKeyboard();
        ActivateBlankView();
        if (n <= 0) {
            Box("确认是否已申请更高级别的安全服务出错,请稍后再试!", kError, kBoxOk, kIconError);
            return;
        }
        std::string text = "安全服务器操作失败,请稍后再试!";
        if (mode == 2) {
            text += "\r\n原因:";
            // The error code occupies bytes 1 to 4, hence the test for five bytes; a shorter
            // answer is reported as code 0.
            text += GetSecurityServerErrorText(n >= 5 ? int(WtGet32(d + 1)) : 0);
        }
        Box(text.c_str(), kError, kBoxOk, kIconError);
        return;
    }
    // Read as signed for relay modes 0 and 1. Mode 2 reads the byte again as unsigned below, so
    // 0x80 is -128 here and 128 there.
    level = int(int8_t(d[0]));
    if (mode == 0) {
        // This mode sends no service bits, so any level but 0 counts as holding both: 2 + 4 = 6.
        services = level != 0 ? 6 : 1;
        extra = 0;
    } else if (mode == 1) {
        // Services stand in byte 5 and extra in byte 6. An answer that ends earlier gives 1 and 0.
        services = level != 0 ? (n > 5 ? d[5] : 1) : 1;
        extra = level != 0 && n > 6 ? d[6] : 0;
    } else {
        level = d[0];
        services = 1;
        extra = 0;
    }
    m_view->UpdateControls();
    m_view->Focus(1654);
}

// Marks both the password and the certificate as held, whichever was applied for.
void CCertService::AfterApply()
{
    level = 1;
    services |= 6;
    m_view->UpdateControls();
}

// Asks only if the file exists; a header that yields no path counts as nothing to overwrite. form
// selects the header layout, 1 for relay mode 1 and 0 for the others.
bool CCertService::ConfirmOverwrite(const uint8_t* header, int form)
{
    const std::string path = CertPathOfHeader(header, form);
    if (path.empty() || !plat::FileExists(path))
        return true;
    return Box("安全证书已存在,是否要覆盖原证书?", kNotice, kBoxYesNo, kIconQuestion) == IDYES;
}

// Serves relay modes 0 and 2, for applications and downloads alike. It runs from checking the
// answer, through the issued password, to the key pair test, the certificate password and the
// stored file.
void CCertService::OnCertificateAnswer(uint16_t tag, const uint8_t* d, int n)
{
    const int mode = g_wtSession.relayMode == 2 ? 2 : 0;
    const SecurityLoginState& s = g_securityLogin;
    // Level 0 means this answers an application. The value is taken here because AfterApply raises
    // the level before the method ends.
    const bool apply = level == 0;
    const bool auth = s.offersAuthPassword;
    const int size = mode == 2 ? kModeTwoSize : kModeZeroSize;
    // A refusal, with byte 0 at zero, may be shorter than the full layout and passes on to the
    // error text below.
    if (n <= 0 || (d[0] != 0 && n < size)) {
        const char* text = apply                 ? kApplyFailed
                           : s.offersCertificates ? (auth ? "查询认证口令和下载证书失败,请稍后再试!"
                                                          : "下载安全证书失败,请稍后再试!")
                                                  : "查询认证口令失败,请稍后再试!";
        Box(text, kError, kBoxOk, kIconError);
        return;
    }
    if (d[0] == 0) {
        Box(GetSecurityServerErrorText(n >= 5 ? int(WtGet32(d + 1)) : 0), kError, kBoxOk, kIconError);
        return;
    }
    std::vector<uint8_t> answer(d, d + size);
    if (mode == 2) {
        const std::string& key = SecurityHandshakeKey();
        CBlowfish bf(key.data(), uint16_t(key.size()));
        // The first five bytes, status and error code, are not encrypted: 5 + 1288 makes the full
        // 1293. The copy is deciphered in place.
        bf.DecryptBuffer(answer.data() + 5, 1288);
        OPENSSL_cleanse(&bf, sizeof(bf));
    }
    const std::string P = FieldText(answer.data() + 5, mode == 2 ? 24 : 11);
    const uint8_t* header = answer.data() + (mode == 2 ? 29 : 16);
    const uint8_t* block = answer.data() + (mode == 2 ? 437 : 424);
    const std::string R = g_securityLogin.mustChange
                              ? (mode == 0 ? "\r\n请修改初始认证口令，才能使用网上交易功能!"
                                           : "\n请修改初始认证口令，才能使用网上交易功能!")
                              : "";
    auto wipe = [&] { OPENSSL_cleanse(answer.data(), answer.size()); };
    // A download that ends short: the customer told, an application's
    // level taken, the answer wiped.
    auto endWith = [&](const std::string& text) {
        Box(text.c_str(), kNotice, kBoxOk, kIconInfo);
        if (apply)
            AfterApply();
        wipe();
    };
    (void)tag;
    // Only a download asks before replacing a file. If the customer declines, an issued password
    // is still shown, since this answer brought it.
    if (!apply && s.offersCertificates && !ConfirmOverwrite(header, 0)) {
        if (auth)
            Box(Format("认证口令为:%s%s", P, R).c_str(), kNotice, kBoxOk, kIconInfo);
        else
            Box("证书下载已取消", kNotice, kBoxOk, kIconInfo);
        wipe();
        return;
    }
    if (!s.offersCertificates) {
        if (!apply)
            Box(Format("查询认证口令成功!\r\n\r\n认证口令:%s%s", P, R).c_str(), kNotice, kBoxOk, kIconInfo);
        else
            Box(Format(mode == 0 ? "申请更高级别的安全服务成功!\r\n认证口令:%s%s"
                                 : "申请更高级别的安全服务成功!\r\n\r\n认证口令:%s%s",
                       P, R)
                    .c_str(),
                kNotice, kBoxOk, kIconInfo);
        if (apply) {
            AfterApply();
            // Makes ChangePassword compare the old password with the configured default from now
            // on.
            if (mode == 0)
                initialPasswordIssued = 1;
        }
        wipe();
        return;
    }
    // Tested before a certificate password is asked for, so a pair that does not match never
    // reaches the disk.
    if (!VerifyCertificateKeyPair(header, block, 0)) {
        std::string text;
        if (!apply)
            text = auth ? Format("证书公私钥不匹配,请稍后再下载证书!\r\n\r\n认证口令:%s%s", P, R)
                        : "证书公私钥不匹配,请稍后再下载证书!";
        else
            text = auth ? Format("证书公私钥不匹配,请下载证书!\r\n\r\n初始认证口令:%s%s", P, R)
                        : "证书公私钥不匹配,请下载证书!";
        endWith(text);
        return;
    }
    SecurePwdRecord chosen {};
    const int asked = m_view->AskCertificatePassword(&chosen);
    if (asked != IDOK) {
        const std::string text = auth ? Format("没有输入证书密码,不能生成证书,请稍后再下载证书!\r\n\r\n认证口令:%s%s", P, R)
                                      : "没有输入证书密码,不能生成证书,请稍后再下载证书!";
        endWith(text);
        return;
    }
    certPassword = chosen;
    std::string path;
    // Mode 0 replaces the account's older certificate, mode 2 keeps it.
    const CertStoreResult stored = StoreDownloadedCertificate(header, block, 0, certPassword, mode == 0, &path);
    OPENSSL_cleanse(&chosen, sizeof(chosen));
    // P and R are strings of their own, so the messages below can still use them after the wipe.
    wipe();
    if (stored == CertStoreResult::Stored) {
        lastCertificatePath = path;
        // What happened, where the file is, and the password the service
        // issued when it issues one.
        std::string pattern = !apply ? (auth ? "查询认证口令和下载证书成功!" : "下载证书成功!") : "申请更高级别的安全服务成功!";
        pattern += "\r\n证书存放路径:%s\r\n(请记住证书密码并妥善保管证书!)";
        // Adds the second and third placeholder. Without it the pattern takes only the path, and
        // Format ignores P and R.
        if (auth) {
            pattern += mode == 0 ? "\r\n\r\n" : "\r\n";
            pattern += apply ? "初始认证口令:%s%s" : "认证口令:%s%s";
        }
        Box(Format(pattern.c_str(), path, P, R).c_str(), kNotice, kBoxOk, kIconInfo);
    } else {
        std::string text;
        if (!apply)
            text = auth ? Format("生成证书失败,请稍后再下载证书!\r\n\r\n认证口令:%s%s", P, R) : "生成证书失败,请下载证书!";
        else
            text = auth ? Format("生成证书失败,请下载证书!\r\n初始认证口令:%s%s", P, R) : "生成证书失败,请下载证书!";
        Box(text.c_str(), kNotice, kBoxOk, kIconInfo);
    }
    // The level rises even if the file could not be written: the application itself was granted,
    // and the certificate can be downloaded later.
    if (apply)
        AfterApply();
}

// Tag 893 answers an application, 895 a query or download. The acknowledgement at the end is
// skipped on every early return, so a failed or declined download is not acknowledged.
void CCertService::OnModeOneAnswer(uint16_t tag, const uint8_t* d, int n)
{
    if (n <= 0 || (d[0] != 0 && n < kModeOneSize)) {
        Box(kApplyFailed, kError, kBoxOk, kIconError);
        return;
    }
    if (d[0] == 0) {
        Box(GetSecurityServerErrorText(n >= 5 ? int(WtGet32(d + 1)) : 0), kError, kBoxOk, kIconError);
        return;
    }
    const SecurityLoginState& s = g_securityLogin;
    const bool applyAnswer = tag == 893;
    const uint8_t answered = d[1360];
    const bool awaiting = d[1361] != 0;
    const bool published = d[1362] != 0;
    const std::string P = FieldText(d + 5, 11);
    const uint8_t* header = d + 16;
    // The header spans 448 bytes here, from 16 to 464, against 408 in the other modes; hence form
    // 1 in the calls below.
    const uint8_t* block = d + 464;
    if (applyAnswer) {
        level = 1;
        // Added to the bits already held, so a password obtained earlier survives the grant of a
        // certificate.
        services |= answered;
        extra = d[1361];
        m_view->UpdateControls();
    }
    if (!applyAnswer && Holds(4) && s.offersCertificates && !ConfirmOverwrite(header, 1)) {
        Box("证书下载已取消", kNotice, kBoxOk, kIconInfo);
        return;
    }
    // The certificate takes precedence: if both bits are answered and certificates are offered,
    // the password branch is not entered.
    if (s.offersCertificates && (answered & 4)) {
        if (awaiting) {
            Box(applyAnswer ? "数字证书已经申请成功,但尚未完成审核,正在等待审核完成后重新下载!\r\n"
                            : "数字证书正在等待审核,请稍后重试!\r\n",
                kNotice, kBoxOk, kIconInfo);
        } else if (!published) {
            Box(applyAnswer ? "数字证书已经申请成功,但服务器没有发布证书,请稍后下载证书!\r\n"
                            : "数字证书已经申请,但服务器没有发布证书,请稍后重试!\r\n",
                kNotice, kBoxOk, kIconInfo);
        } else {
            if (!VerifyCertificateKeyPair(header, block, 1)) {
                Box("证书公私钥不匹配,请稍后再下载证书!", kNotice, kBoxOk, kIconInfo);
                return;
            }
            SecurePwdRecord chosen {};
            // Unlike OnCertificateAnswer, cancelling does not end the download; the question
            // returns until a password is given.
            while (m_view->AskCertificatePassword(&chosen) != IDOK)
                Box("没有输入证书密码,不能生成证书,请稍后再下载证书!", kNotice, kBoxOk, kIconInfo);
            certPassword = chosen;
            OPENSSL_cleanse(&chosen, sizeof(chosen));
            std::string path;
            if (StoreDownloadedCertificate(header, block, 1, certPassword, true, &path) != CertStoreResult::Stored) {
                Box("生成证书失败,请下载证书!", kNotice, kBoxOk, kIconInfo);
                return;
            }
            lastCertificatePath = path;
            Box(Format(applyAnswer ? "申请更高级别的安全服务成功!\r\n证书存放路径:%s\r\n(请记住证书密码并妥善保管证书!)"
                                   : "下载证书成功!\r\n证书存放路径:%s\r\n(请记住证书密码并妥善保管证书!)",
                       path)
                    .c_str(),
                kNotice, kBoxOk, kIconInfo);
        }
    } else if (s.offersAuthPassword && (answered & 2)) {
        if (applyAnswer) {
            Box(Format("申请认证口令成功!\r\n认证口令:%s", P).c_str(), kNotice, kBoxOk, kIconInfo);
            // Either of these two flags sends ChangePassword to the comparison for an initial
            // password, so clearing the second leaves that check in force.
            initialPasswordIssued = 1;
            g_securityLogin.defaultPassword = 0;
        } else {
            Box(Format("查询认证口令成功!\r\n\r\n认证口令:%s", P).c_str(), kNotice, kBoxOk, kIconInfo);
        }
    }
    // Also reached when the certificate still awaits approval or publication; answered tells the
    // server which services this reply covered.
    if (g_linkState.request)
        g_linkState.request->SendCertAck(m_view->AnswerWindow(), functionId, answered);
}

// Tag 811 confirms the authentication password, 812 the card password. The inputs are cleared only
// on success, so after a refusal the entries stay.
void CCertService::OnChangeAnswer(uint16_t tag, const uint8_t* d, int n)
{
    const bool auth = tag == 811;
    if (n <= 0) {
        Box(auth ? "修改认证口令失败,请稍后再试!" : "修改动态口令卡密码失败,请稍后再试!", kError, kBoxOk, kIconError);
        return;
    }
    if (d[0] == 0) {
        Box(GetSecurityServerErrorText(n >= 5 ? int(WtGet32(d + 1)) : 0), kError, kBoxOk, kIconError);
        return;
    }
    if (auth) {
        g_securityLogin.mustChange = 0;
        initialPasswordIssued = 0;
        Box("口令已修改，请记住新口令", kNotice, kBoxOk, kIconInfo);
        // The accepted password becomes the reference for the next change, where the old entry is
        // compared with it.
        g_securityLogin.authPassword = newAuth;
        // If the customer chose the default again the flag stays set, and ChangePassword keeps
        // treating the password as an initial one.
        if (newDiffersFromDefault)
            g_securityLogin.defaultPassword = 0;
    } else {
        Box("动态口令卡密码已修改，请记住新密码", kNotice, kBoxOk, kIconInfo);
    }
    m_view->ResetInputs();
}
