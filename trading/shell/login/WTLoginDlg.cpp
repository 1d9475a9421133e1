/*
 * Lets the customer log in with an account, a trade password and, depending on the security mode,
 * a second password or a verification code. OnInitDialog builds the mode list from what the relay
 * offers. From then on the mode box, a change of account type and the login answer all switch
 * modes through ApplySecurityMode, which shows the matching inputs. OnOK checks the inputs and
 * starts the login; OnSecurityAnswer turns the result into a notice, another mode or an upgrade
 * mark. m_modeIndex is a position in the mode list while m_securityMode is the mode number stored
 * at that position, and the two differ whenever a mode is left out.
 */
#include "trading/shell/login/WTLoginDlg.h"

#include "platform/ini/Profile.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/thread/Tick.h"
#include "platform/wnd/Messages.h"
#include "shared/SessionCrypto.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

// Indexed by mode number, in the same order as kModes. An entry counts as offered only when it is
// exactly 1, and OnInitDialog reads the table only on a relay link.
uint8_t g_relaySecurityModes[6] = {1, 0, 0, 0, 0, 0};
// 1 while the login has no modes to choose from. OnOK passes the inverse to the login as
// offersSecurityModes, and OnSecurityAnswer changes no mode and shows no notice in mode 0 while it
// is set.
int g_noSecurityModes = 1;

namespace {


struct ModeInfo {
    const char* name;
    const char* label; // of the second input; null: none
};
// The index is the mode number, which OnInitDialog stores as item data in the mode box. Entries
// without a label are the modes for which ApplySecurityMode hides the second input.
const ModeInfo kModes[6] = {
    {"DirORE加密", nullptr},      {"认证口令", "认证口令:"},     {"安全证书", "证书密码:"},
    {"动态口令卡", "动态口令:"}, {"上海SHECA证书", "证书密码:"}, {"其它方式", nullptr},
};

std::string ProfileText(const char* section, const char* key, int size, const std::string& file)
{
    // One byte more than size leaves room for the terminator. The resize below cuts the text at
    // the first zero, so an empty file name gives an empty string.
    std::string out(size_t(size) + 1, '\0');
    if (!file.empty())
        GetPrivateProfileStringA(section, key, "", out.data(), DWORD(size + 1), file.c_str());
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace

// Widens a short account to nine characters, with the zeros placed according to its length: "123"
// becomes "000000123", "123456" becomes "010023456" and "1234567" becomes "120034567". Eight
// characters or more stay as typed.
std::string CWTLoginDlg::PadAccount15(const std::string& t)
{
    const size_t n = t.size();
    if (n <= 5)
        return std::string(9 - n, '0') + t;
    if (n == 6)
        return "0" + t.substr(0, 1) + "00" + t.substr(1);
    if (n == 7)
        return t.substr(0, 2) + "00" + t.substr(2);
    return t;
}

// Pads to twelve characters with the zeros between prefix and number. With prefix "88", both "123"
// and "88123" become "880000000123". Returns -1 and leaves t alone when the prefix is missing and
// no longer fits, as with eleven other characters.
int CWTLoginDlg::PadAccount14(std::string& t, const std::string& prefix)
{
    const size_t p = prefix.size();
    if (p && t.compare(0, p, prefix) == 0) {
        if (t.size() < 12)
            t.insert(p, 12 - t.size(), '0');
        return 0;
    }
    if (t.size() + p <= 12) {
        t = prefix + std::string(12 - p - t.size(), '0') + t;
        return 0;
    }
    return -1;
}

CWTLoginDlg::CWTLoginDlg(QWidget* parent) : CLoginDlgBase(parent)
{
    setObjectName(QString::number(IDD));
    setFixedSize(370, 290);
    AddRow(0, "交易类型:", m_type, 15);
    AddRow(IDC_ACCOUNT_LABEL, "资金帐号:", m_account, 45);
    AddRow(IDC_PWD_LABEL, "交易密码:", m_pwd, 75);
    AddLabel(IDC_MODE_LABEL, "安全方式:", 20, 105);
    m_mode = new QComboBox(this);
    SetItemId(m_mode, IDC_MODE);
    m_mode->setGeometry(130, 105, 160, 22);
    // The second input and the verification code share the row at 135. That works because the
    // modes that show the second input hide the code, and the others hide the second input.
    m_secondLabel = AddRow(IDC_SECOND_LABEL, "认证口令:", m_second, 135);
    AddRow(IDC_CODE_LABEL, "验证码:", m_code, 135, 90);
    m_codeSwitch = new QCheckBox(wtshell::DisplayText("启用验证码"), this);
    SetItemId(m_codeSwitch, IDC_CODE_SWITCH);
    m_codeSwitch->setGeometry(20, 165, 105, 22);
    AddSaveBox(130, 165);
    m_statusLine->setGeometry(20, 255, 330, 22);
    // The code's white cells sit right of its edit, above the keyboard key.
    QObject::connect(AddButton(IDC_KEYBOARD, "密码键盘", 226, 165, 70), &QPushButton::clicked, this,
                     [this] { ToggleKeyboard(); });
    QObject::connect(AddButton(IDC_CERT, "证书管理", 295, 105, 65), &QPushButton::clicked, this,
                     [this] { OnManagers(); });
    AddButton(IDOK, "确定", 20, 215)->setDefault(true);
    AddButton(IDCANCEL, "取消", 105, 215);
    QObject::connect(AddButton(IDC_BACK, "返回", 190, 215), &QPushButton::clicked, this, [this] { OnBack(); });
    QObject::connect(AddButton(IDC_HELP, "帮助", 275, 215), &QPushButton::clicked, this, [this] { OnHelpButton(); });
    // currentIndexChanged also fires when the program changes the selection, unlike the activated
    // signal of the mode box below. That one reports only the user's choice, so the
    // setCurrentIndex in ApplySecurityMode does not come back here.
    QObject::connect(m_type, &QComboBox::currentIndexChanged, this, [this](int i) { SelectAccountType(i); });
    QObject::connect(m_mode, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // The certificate mode is only for fund accounts and customer numbers.
        const int t = CurrentType();
        // Falls back to the last position that was not the certificate mode; ApplySecurityMode
        // then sets the box back to it, so the display matches the mode in use.
        if (m_relay && m_mode->itemData(index).toInt() == kModeCertificate && t != 8 && t != 9)
            index = m_lastNonCertIndex;
        ApplySecurityMode(index);
    });
    QObject::connect(m_codeSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_captchaSwitch = on;
        ShowCaptcha(on);
        if (on)
            NewCaptcha();
    });
    QObject::connect(m_account->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnAccountKillFocus(); });
    FilterKeys({m_account->lineEdit(), m_pwd, m_mode, m_second, m_code});
}

BOOL CWTLoginDlg::OnInitDialog()
{
    ResolveFiles();
    PublishWindow(g_linkState.loginDialog);
    // A negative value means that nothing was chosen before the dialog opened, so the client
    // configuration decides. Values already set are kept; skipSafeType and relayLink follow the
    // same rule.
    if (loginKouling < 0)
        loginKouling = g_clientConfig.loginKouling;
    if (skipSafeType < 0)
        skipSafeType = g_clientConfig.skipSafeType;
    setWindowTitle(wtshell::ClientCaption(g_relayConfig.branchName));
    ShowItem(IDC_CODE_SWITCH, false);
    SetupInputs();
    m_helpUrl = ProfileText("TOTAL", "HELPURL", 199, brokerSettings);
    if (branchPrefix.empty() && brokerId == 14 && !brokerSettings.empty()) {
        char key[32];
        // atoi drops leading zeros, so branch code "0012" looks up the key YYBBH_12.
        std::snprintf(key, sizeof key, "YYBBH_%d", std::atoi(g_wtSession.branchCode.c_str()));
        branchPrefix = ProfileText("YYBBHVSPREFIX", key, 11, brokerSettings);
    }

    if (relayLink < 0)
        relayLink = g_clientConfig.connectionKind == 3 ? 1 : 0;
    m_relay = relayLink > 0;
    m_mode->clear();
    m_modeIndex = m_lastNonCertIndex = -1;
    if (m_relay) {
        g_noSecurityModes = 0;
        // This is a mode number, not a list position. A nonzero loginKouling overrides the stored
        // choice with mode 1.
        const int saved = loginKouling ? 1 : ProfileInt("OTHER", "SECURETYPE", 0, newmodemIni);
        for (int m = 0; m < 6; ++m) {
            if (g_relaySecurityModes[m] != 1)
                continue;
            // With offered modes 0 and 2 the list holds position 0 for mode 0 and position 1 for
            // mode 2, so a saved mode 2 gives m_modeIndex 1. The mode number travels as item data
            // for that reason.
            m_mode->addItem(wtshell::DisplayText(kModes[m].name), m);
            if (m == saved)
                m_modeIndex = m_mode->count() - 1;
            if (m_lastNonCertIndex < 0)
                m_lastNonCertIndex = m_mode->count() - 1;
        }
        m_mode->setEnabled(m_mode->count() > 0);
        g_loginPress.sslOnly = m_mode->count() == 1 && m_mode->itemData(0).toInt() == 0 ? 1 : 0;
        // A saved mode that is not offered falls back to the first item. If the list is empty,
        // ApplySecurityMode rejects position 0 and changes nothing.
        if (m_modeIndex < 0)
            m_modeIndex = 0;
        m_authOffered = g_relaySecurityModes[1] == 1;
        m_certOffered = g_relaySecurityModes[2] == 1;
        m_captchaShown = g_loginPress.sslOnly != 0;
    } else {
        g_noSecurityModes = 1;
        m_mode->addItem(wtshell::DisplayText(kModes[0].name), 0);
        m_mode->setCurrentIndex(0);
        m_mode->setEnabled(false);
        m_modeIndex = 0;
        m_securityMode = 0;
        // SelectAccountType applies a mode only on a relay link, so the second input and the
        // certificate button must be hidden here.
        for (int id : {int(IDC_SECOND_LABEL), int(IDC_SECOND), int(IDC_CERT)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        m_captchaShown = true;
    }

    FillAccountTypes();
    LoadSaveChoice();
    if (brokerId == 8) {
        // The subtraction binds tighter than the comparison: HIDEYZM 0 gives 1, so the code is on,
        // and HIDEYZM 1 gives 0, so it is off. setChecked does not emit clicked, hence
        // m_captchaSwitch is set by hand.
        m_captchaSwitch = 1 - ProfileInt("OTHER", "HIDEYZM", 0, brokerSettings) != 0;
        m_codeSwitch->setChecked(m_captchaSwitch);
    }
    ShowCaptcha(m_captchaShown);
    // Called directly because the signal of the type box fires only on a change of index. It must
    // follow the filling of the mode list, since it applies m_modeIndex.
    SelectAccountType(m_type->currentIndex());
    StartKeepAlive();
    SetStatus("就绪.");
    m_account->setEditText(m_account->currentText().trimmed());
    if (!m_keyboard)
        ToggleKeyboard();
    if (m_captchaShown)
        NewCaptcha();

    raise();
    activateWindow();
    FocusFirstInput();
    return TRUE;
}

// The extra notice depends on the exact wording of t, so changing that message where it is
// produced would silently drop the notice. t may be null.
void CWTLoginDlg::ReportFailure(const char* t, bool release)
{
    ShowFailure(t, release);
    // No certificate of the account in the program folder: say where one
    // comes from.
    if ((m_securityMode == kModeCertificate || m_securityMode == kModeSheca) && t &&
        std::strcmp(t, "本地证书没有找到!") == 0) {
        ShowAuthTokenNotice(9, this);
        m_second->setFocus();
        m_second->selectAll();
    }
}

void CWTLoginDlg::ReportSecurityAnswer(int result, int code, bool refused)
{
    OnSecurityAnswer(result, code, refused);
}

int CWTLoginDlg::AskBank(const BankTable& banks)
{
    const int choice = ChooseBank(banks, this);
    // The cancelled choice is remembered so that the next OnOK with unchanged inputs can ask for
    // the bank again without a new login.
    m_bankCancelled = choice < 0;
    return choice;
}

void CWTLoginDlg::SelectAccountType(int index)
{
    if (index < 0 || index >= m_type->count())
        return;
    const int type = m_type->itemData(index).toInt();
    if (brokerId == 7)
        m_account->lineEdit()->setMaxLength(type == 8 || type == 9 ? 10 : 20);
    const AccountType& t = TypeInfo(type);
    const std::vector<std::string> remembered = RememberedAccounts(type, g_wtSession.branchCode);
    if (t.label)
        SetDlgItemText(IDC_ACCOUNT_LABEL, ConvertToBig5Text(t.label));
    if (m_relay) {
        if (m_securityMode == kModeCertificate) {
            if (type == 8 || type == 9) {
                ShowItem(IDC_CERT, true);
                EnableItem(IDC_CERT, true);
            } else {
                // Only types 8 and 9 may keep the certificate mode; for the others the call below
                // switches to the remembered position.
                m_modeIndex = m_lastNonCertIndex;
            }
        }
        ApplySecurityMode(m_modeIndex);
        g_noSecurityModes = 0;
    }
    if (HideSave())
        return;
    // Without saved accounts the remembered list is not filled in. The exception is type 8 at
    // broker 14, where the branch prefix is put in and the cursor set behind it, so typing
    // continues the number.
    if (!m_saveAccounts) {
        if (brokerId == 14 && type == 8) {
            m_account->setEditText(QString::fromStdString(branchPrefix));
            m_account->lineEdit()->end(false);
        } else {
            return;
        }
    }
    const std::string text = m_account->currentText().toUpper().trimmed().toStdString();
    // Clearing and refilling would emit change signals for a half-built list. The text already
    // typed goes in first and is skipped among the remembered accounts, so it survives the rebuild
    // and appears once.
    m_account->blockSignals(true);
    m_account->clear();
    if (!text.empty())
        m_account->addItem(QString::fromStdString(text));
    for (const std::string& a : remembered)
        if (!a.empty() && a != text)
            m_account->addItem(QString::fromStdString(a));
    if (m_account->count())
        m_account->setCurrentIndex(0);
    m_account->blockSignals(false);
}

void CWTLoginDlg::ApplySecurityMode(int index)
{
    // Callers rely on this check: OnSecurityAnswer asks for m_modeIndex + 1 without looking at the
    // count, and on the last item the current mode simply stays.
    if (index < 0 || index >= m_mode->count())
        return;
    m_modeIndex = index;
    m_mode->setCurrentIndex(index);
    m_securityMode = m_mode->itemData(index).toInt();
    ShowItem(IDC_CODE_SWITCH, false);
    auto second = [this](bool on, const char* label) {
        for (int id : {int(IDC_SECOND_LABEL), int(IDC_SECOND)}) {
            ShowItem(id, on);
            EnableItem(id, on);
        }
        if (label)
            m_secondLabel->setText(wtshell::DisplayText(label));
    };
    auto cert = [this](bool on) {
        ShowItem(IDC_CERT, on);
        EnableItem(IDC_CERT, on);
    };
    switch (m_securityMode) {
    case kModeEncrypted:
    case kModeOther:
        second(false, nullptr);
        cert(false);
        if (brokerId == 8) {
            // The customer's switch decides; the box is offered in mode 0.
            ShowItem(IDC_CODE_SWITCH, m_securityMode == kModeEncrypted);
            ShowCaptcha(m_captchaSwitch);
            if (m_captchaSwitch)
                NewCaptcha();
        } else if (m_securityMode == kModeEncrypted) {
            ShowCaptcha(true);
            NewCaptcha();
        }
        break;
    default:
        ShowCaptcha(false);
        SetStatus("就绪。");
        second(true, kModes[m_securityMode].label);
        cert(m_securityMode == kModeCertificate);
        break;
    }
    // Keeps the position to return to when the certificate mode is not allowed for the account
    // type.
    if (m_securityMode != kModeCertificate)
        m_lastNonCertIndex = index;
    update();
}

void CWTLoginDlg::OnAccountKillFocus()
{
    std::string text = m_account->currentText().toUpper().toStdString();
    const int type = CurrentType();
    // Padding waits for m_accountTyped, which MoveFocus sets when a key leaves the account input.
    // Until then the text is only put in upper case. Only the first two characters of branchPrefix
    // serve as the prefix here.
    if (brokerId == 14 && type == 8 && m_accountTyped) {
        const std::string prefix = branchPrefix.substr(0, 2);
        SetStatus(PadAccount14(text, prefix) == 0 ? "就绪." : "资金帐号有误,请正确输入!");
    } else if (brokerId == 15 && m_accountTyped) {
        text = PadAccount15(text);
    }
    SetAccountText(text);
}

void CWTLoginDlg::EnableInputs(bool enable)
{
    EnableItem(IDOK, enable);
    EnableItem(IDC_CERT, enable && m_securityMode == kModeCertificate);
    setCursor(enable ? Qt::ArrowCursor : Qt::WaitCursor);
}

void CWTLoginDlg::ShowFailure(const char* gbk, bool releaseSlot)
{
    ShowFailureStatus(gbk, releaseSlot);
    // strlen counts bytes, not characters. The failure text of OnOK has 23 Chinese characters of
    // at least two bytes each, so it also gets a message box.
    if (gbk && std::strlen(gbk) > 40)
        ShowTradeMessageBox(gbk, "提示", 0, 64, 0);
    ReopenInputs();
}

void CWTLoginDlg::Abort()
{
    // The start-up drops the connection and the request object with the
    // dialog's answer.
    if (s_abortPauseMs > 0)
        Sleep(DWORD(s_abortPauseMs / 2));
    EndDialog(IDCANCEL);
}

// Compares the inputs with those of the last login in g_loginParams. The stored account is read up
// to 30 characters in case it has no terminator, and an empty second input matches only an empty
// stored password.
bool CWTLoginDlg::IsSameLogin() const
{
    const std::string account = wtshell::TrimWhite(m_account->currentText().toUpper().toStdString());
    return g_loginParams.accountType == CurrentType() && g_loginParams.securityMode == m_securityMode &&
           account == std::string(g_loginParams.accountText, strnlen(g_loginParams.accountText, 30)) &&
           m_pwd->IsSameSecureText(&g_loginParams.tradePassword) &&
           (m_second->storedLength() == 0 ? g_loginParams.authPassword.length == 0
                                          : m_second->IsSameSecureText(&g_loginParams.authPassword) != 0);
}

void CWTLoginDlg::OnOK()
{
    RestartIdleTimer();
    if (ProfileInt("Other", "GETTIMELOG", 0, brokerSettings)) {
        const std::time_t now = std::time(nullptr);
        std::tm t {};
        localtime_r(&now, &t);
        char line[80];
        std::snprintf(line, sizeof line, "开始登陆: %04d年%02d月%02d日 %02d:%02d:%02d\n", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        g_loginPress.startLine = line;
    }
    const std::string account = wtshell::TrimWhite(m_account->currentText().toUpper().toStdString());
    const int index = m_type->currentIndex();
    if (index < 0) {
        SetStatus("取得所选交易方式失败!");
        return;
    }
    const int type = m_type->itemData(index).toInt();
    const bool noSecond = m_second->storedLength() == 0;
    // The chain stops at the first missing input, so the customer gets one message at a time. The
    // second input is required in the password and certificate modes only.
    if (Missing(m_account, account.empty(),
                type == 8 ? "请输入资金帐号!" : type == 9 ? "请输入客户号!" : "请输入股东代码!") ||
        Missing(m_pwd, m_pwd->storedLength() == 0, "请输入交易密码!") ||
        Missing(m_second, noSecond && m_securityMode == kModeAuthPassword, "请输入认证口令!") ||
        Missing(m_second, noSecond && (m_securityMode == kModeCertificate || m_securityMode == kModeSheca),
                "请输入证书密码!"))
        return;
    if (!BeginPress(account, [this] { Abort(); }))
        return;

    // The earlier login got as far as the bank choice, which was cancelled. With the same inputs
    // only the bank is asked for, and the dialog ends with OK without a second login. Cancelling
    // again leaves m_bankCancelled set, so the next press comes back here.
    if (g_loginFacts.bankLink && m_bankCancelled && IsSameLogin()) {
        const int choice = ChooseBank(g_bankTable, this);
        if (choice < 0 || choice >= g_bankTable.count) {
            SetStatus(g_linkState.connection ? "没有选择开户银行，无法使用银证通功能!" : "未建立到交易中继的连接!");
            EnableInputs(true);
            return;
        }
        g_wtSession.bankCode = std::string(g_bankTable.banks[choice].code,
                                           strnlen(g_bankTable.banks[choice].code, sizeof g_bankTable.banks[choice].code));
        m_bankCancelled = false;
        EndDialog(IDOK);
        return;
    }
    m_bankCancelled = false;
    ReleaseRequestSlot();
    SetStatus("正在进行系统安全性认证...");
    CWtLogin::Inputs in = PressInputs(type, index, account);
    in.authPassword = m_secondRecord;
    in.securityMode = m_securityMode;
    in.offersSecurityModes = g_noSecurityModes == 0;
    in.relayLink = m_relay;
    if (!StartLogin(in))
        ShowFailure("失败,可能原因:1.版本不一致 2.连接数已满 3.安全性认证失败", true);
}

void CWTLoginDlg::OnSecurityAnswer(int result, int code, bool refused)
{
    // Cleared for each answer and set again only by the mode 0 branches below, so a mark from an
    // earlier attempt cannot carry over.
    g_loginPress.securityUpgrade = 0;
    const int m = m_securityMode;
    auto notice = [this](int kind) { ShowAuthTokenNotice(kind, this); };
    auto focusTrade = [this] {
        m_pwd->setFocus();
        m_pwd->selectAll();
    };
    if (m == kModeAuthPassword && code == 3016 && refused) {
        // Only the highest service applied for is let in: the next mode.
        ApplySecurityMode(m_modeIndex + 1);
        m_second->ClearText();
        m_second->clear();
        m_second->setFocus();
        return;
    }
    // In the modes above 0 a failed login with code -103 or 3011 goes back to the first list item
    // and the trade password. Other codes leave the mode as it is.
    if (m != kModeEncrypted && result != 1) {
        if (code == -103) {
            notice(3);
            ApplySecurityMode(0);
            focusTrade();
        } else if (code == 3011) {
            if (m_authOffered)
                notice(7);
            ApplySecurityMode(0);
            focusTrade();
        }
        return;
    }
    if (m != kModeEncrypted) {
        if (code == 3018)
            notice(10);
        else if (code == 3029)
            notice(11);
        return;
    }
    if (result == 0) {
        if (g_noSecurityModes)
            return;
        if (code == -102) {
            ApplySecurityMode(0);
        } else if (code == 3016) {
            ApplySecurityMode(m_modeIndex + 1);
        } else if (code == 3012 && m_authOffered) {
            notice(6);
            ApplySecurityMode(m_modeIndex + 1);
            m_second->setFocus();
        } else if (code == 3012 && m_certOffered) {
            notice(8);
            g_loginPress.securityUpgrade = 1;
        }
        return;
    }
    // The login succeeded in mode 0, yet the code may call for a stronger mode. For 3011 the
    // password notice 5 comes before the certificate notice 8, and if neither mode is offered
    // nothing is shown or marked.
    if (result == 1 && !g_noSecurityModes) {
        int kind = -1;
        if (code == 3010 || code == 3017)
            kind = 4;
        else if (code == 3011)
            kind = m_authOffered ? 5 : (m_certOffered ? 8 : -1);
        else if (code == 3018)
            kind = 10;
        else if (code == 3029)
            kind = 11;
        if (kind >= 0) {
            notice(kind);
            g_loginPress.securityUpgrade = 1;
        }
    }
}

void CWTLoginDlg::SaveChoices()
{
    if (HideSave())
        return;
    StoreSaveChoice(g_wtSession.branchCode);
    WritePrivateProfileStringA("OTHER", "HIDEYZM", m_captchaShown ? "0" : "1", newmodemIni.c_str());
}

void CWTLoginDlg::OnCancel()
{
    if (ShowTradeMessageBox("确定要退出交易系统吗?", "提示", 1, 32, 0) != 1)
        return;
    Abort();
}

void CWTLoginDlg::OnBack()
{
    if (ShowTradeMessageBox("确定要返回重新选择营业部吗?", "提示", 1, 32, 0) != 1)
        return;
    // Back and Cancel both end with IDCANCEL; this flag is what tells them apart, so it is set
    // before the dialog ends.
    backFlag = true;
    EndDialog(IDCANCEL);
}

void CWTLoginDlg::OnManagers()
{
    RestartIdleTimer();
    if (m_securityMode == kModeAuthPassword) {
        if (LoginManagers* managers = LoginManagers::Get())
            managers->OpenAuthPasswords(true, this);
        m_second->setFocus();
        m_second->selectAll();
    } else if (m_securityMode == kModeCertificate) {
        if (LoginManagers* managers = LoginManagers::Get())
            managers->OpenCertificates(wtshell::TrimWhite(m_account->currentText().toStdString()), this);
    }
}

void CWTLoginDlg::OnHelpButton()
{
    RestartIdleTimer();
    if (!m_helpUrl.empty())
        plat::OpenUrl(m_helpUrl);
    else
        ShowHelpFile();
}


void CWTLoginDlg::MoveFocus(QWidget* from, bool forward, bool enter)
{
    // Built anew on each call because the inputs in use change with the security mode.
    std::vector<QWidget*> order{m_account, m_pwd};
    if (m_relay && m_mode->isEnabled())
        order.push_back(m_mode);
    if (m_second->isVisible() && m_second->isEnabled())
        order.push_back(m_second);
    if (m_captchaShown)
        order.push_back(m_code);
    // Must be set before the focus moves: leaving the edit fires editingFinished, and
    // OnAccountKillFocus pads the account only when this is set.
    if (from == m_account)
        m_accountTyped = true;
    if (forward && from == m_pwd && m_relay) {
        // Enter in the password skips the mode box and goes straight to the code. The arrow keys
        // still stop at the mode box unless skipSafeType applies.
        if (enter && m_securityMode == kModeEncrypted && m_captchaShown) {
            m_code->setFocus();
            return;
        }
        if (skipSafeType > 0 && m_securityMode != kModeEncrypted && m_second->isVisible()) {
            m_second->setFocus();
            return;
        }
    }
    if (StepFocus(order, from, forward) && enter)
        OnOK();
}

bool CWTLoginDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        NoteInputFocus(watched, true, IDOK);
    } else if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (CommonKey(k))
            return true;
        QWidget* from = InputOf(watched);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            MoveFocus(from, true, true);
            return true;
        case Qt::Key_Down:
            // While the drop-down list is open the arrow keys must reach it to move the selection,
            // so they are not consumed here.
            if (from == m_mode && m_mode->view()->isVisible())
                break;
            MoveFocus(from, true, false);
            return true;
        case Qt::Key_Up:
            if (from == m_mode && m_mode->view()->isVisible())
                break;
            MoveFocus(from, false, false);
            return true;
        case Qt::Key_Tab:
            // Tab makes the same jump past the mode box as MoveFocus; otherwise the base class
            // gets the key. Shift+Tab arrives as Key_Backtab and is not affected.
            if (from == m_pwd && m_relay && skipSafeType > 0 && m_securityMode != kModeEncrypted &&
                m_second->isVisible()) {
                m_second->setFocus();
                return true;
            }
            break;
        }
    }
    return CLoginDlgBase::eventFilter(watched, event);
}

void CWTLoginDlg::OnSoftConfirm(WPARAM wParam)
{
    if (m_securityMode == kModeEncrypted || !m_second->isVisible()) {
        m_pwd->setFocus();
        // The zero timer runs MoveFocus after the current message has been handled, since it may
        // lead to OnOK and end the dialog. With a second input in use, a wParam of 0 only moves
        // the focus there.
        QTimer::singleShot(0, this, [this] { MoveFocus(m_pwd, true, true); });
    } else {
        m_second->setFocus();
        if (wParam != 0)
            QTimer::singleShot(0, this, [this] { MoveFocus(m_second, true, true); });
    }
}

CPwdEdit* CWTLoginDlg::SoftKeyTarget(int field)
{
    return field == 1 ? m_second : m_pwd;
}
