/*
 * Builds the login window by hand, fills in the branches, account types and remembered accounts,
 * and turns a press of OK into a login request. m_loginType decides which last field is shown,
 * what OnOK demands, where the keys lead and what is sent; m_branchCode selects the remembered
 * accounts and is handed to the session. Failures arrive in ReportFailure, where TakeLoginAnswer
 * may switch the login type, and the rest goes to ShowFailure. Remembered accounts are looked up
 * by type and branch, so both must be settled before they are loaded.
 */
#include "trading/shell/login/WTLoginModeDlg.h"

#include "platform/ini/Profile.h"
#include "platform/thread/Tick.h"
#include "platform/wnd/Messages.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"
#include "trading/shell/login/WTLoginDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// strnlen keeps the read inside the fixed field even when it has no terminator; the result has at
// most 29 bytes, so a completely filled 30-byte field loses its last one.
std::string Cut29(const char* text, size_t size)
{
    std::string s(text, strnlen(text, size));
    if (s.size() > 29)
        s.resize(29);
    return s;
}

} // namespace

CWTLoginModeDlg::CWTLoginModeDlg(QWidget* parent) : CLoginDlgBase(parent)
{
    setObjectName(QString::number(IDD));
    setFixedSize(370, 330);
    m_simple = new QRadioButton(wtshell::DisplayText("简易方式"), this);
    SetItemId(m_simple, IDC_SIMPLE);
    m_simple->setGeometry(20, 12, 110, 22);
    m_withAuth = new QRadioButton(wtshell::DisplayText("口令方式"), this);
    SetItemId(m_withAuth, IDC_WITH_AUTH);
    m_withAuth->setGeometry(140, 12, 110, 22);
    AddLabel(IDC_BRANCH_LABEL, "营业部编号:", 20, 42);
    m_branch = new QComboBox(this);
    SetItemId(m_branch, IDC_BRANCH);
    m_branch->setGeometry(130, 42, 160, 22);
    AddRow(0, "交易类型:", m_type, 72);
    AddRow(IDC_ACCOUNT_LABEL, "资金帐号:", m_account, 102);
    AddRow(IDC_PWD_LABEL, "交易密码:", m_pwd, 132);
    AddRow(IDC_AUTH_LABEL, "认证口令:", m_second, 162);
    AddRow(IDC_CODE_LABEL, "验证码:", m_code, 162, 90);
    AddSaveBox(20, 192);
    QObject::connect(AddButton(IDC_KEYBOARD, "密码键盘", 226, 192, 70), &QPushButton::clicked, this,
                     [this] { ToggleKeyboard(); });
    QObject::connect(AddButton(IDC_AUTH_MANAGE, "口令管理", 295, 162, 65), &QPushButton::clicked, this, [this] {
        RestartIdleTimer();
        if (LoginManagers* managers = LoginManagers::Get())
            managers->OpenAuthPasswords(false, this);
        m_second->setFocus();
        m_second->selectAll();
    });
    auto* ok = AddButton(IDC_OK, "确  定", 90, 230);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    AddButton(IDCANCEL, "取  消", 200, 230);
    m_explainLine = AddLabel(IDC_EXPLAIN, "", 20, 265, 330);
    m_explainLine->setWordWrap(true);
    m_explainLine->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    m_statusLine->setGeometry(20, 298, 330, 22);
    // setChecked does not emit clicked, so ApplyLoginType can set the buttons without leading back
    // into SetLoginType.
    QObject::connect(m_simple, &QRadioButton::clicked, this, [this] { SetLoginType(kLoginSimple); });
    QObject::connect(m_withAuth, &QRadioButton::clicked, this, [this] { SetLoginType(kLoginWithAuth); });
    QObject::connect(m_branch, &QComboBox::currentIndexChanged, this, [this] { OnBranchChanged(); });
    QObject::connect(m_type, &QComboBox::currentIndexChanged, this, [this] { SelectAccountType(); });
    QObject::connect(m_account->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnAccountKillFocus(); });
    FilterKeys({m_simple, m_withAuth, m_branch, m_type, m_account->lineEdit(), m_pwd, m_second, m_code});
}

// The order matters: the branch list settles m_branchCode, FillAccountTypes gives CurrentType
// something to return, and only then can OnBranchChanged load the label and the accounts.
BOOL CWTLoginModeDlg::OnInitDialog()
{
    ResolveFiles();
    PublishWindow(g_linkState.loginDialogMode4);
    g_noSecurityModes = 1;
    setWindowTitle(wtshell::ClientCaption());
    SetupInputs();

    if (servicePhone.empty() && !brokerSettings.empty()) {
        char phone[40] = {};
        GetPrivateProfileStringA("QSOEM", "ServicePhone", "", phone, sizeof phone, brokerSettings.c_str());
        servicePhone = phone;
    }
    if (branches.empty()) {
        const int n = std::clamp(g_brokerSettings.branchCount, 0, BrokerSettings::kMaxBranches);
        for (int i = 0; i < n; ++i)
            branches.push_back({Cut29(g_brokerSettings.branchNo[i], 30), Cut29(g_brokerSettings.branchName[i], 30)});
    }
    // Only branches with a code can be chosen.
    branches.erase(std::remove_if(branches.begin(), branches.end(), [](const Branch& b) { return b.code.empty(); }),
                   branches.end());
    if (branches.size() > size_t(BrokerSettings::kMaxBranches))
        branches.resize(BrokerSettings::kMaxBranches);
    const bool listed = !branches.empty();
    ShowItem(IDC_BRANCH_LABEL, listed);
    ShowItem(IDC_BRANCH, listed);
    // Filling the combo would fire currentIndexChanged and run OnBranchChanged on an incomplete
    // list; one explicit call follows further down.
    m_branch->blockSignals(true);
    m_branch->clear();
    m_branchCode = g_wtSession.branchCode;
    if (listed) {
        char remembered[20] = {};
        if (!newmodemIni.empty())
            GetPrivateProfileStringA("OTHER", "WhichYYBBH", "", remembered, sizeof remembered, newmodemIni.c_str());
        // The first branch is taken when the remembered code is empty or no longer listed; if a
        // code is listed twice, the last one wins.
        int selected = 0;
        for (size_t i = 0; i < branches.size(); ++i) {
            char text[80];
            // Code and name from the settings have at most 29 bytes each, so with the space and
            // brackets the text needs 61 bytes plus the terminator; longer ones set by the caller
            // are cut.
            std::snprintf(text, sizeof text, "%s (%s)", branches[i].code.c_str(), branches[i].name.c_str());
            m_branch->addItem(wtshell::DisplayText(text));
            if (branches[i].code == remembered)
                selected = int(i);
        }
        m_branch->setCurrentIndex(selected);
        m_branchCode = branches[size_t(selected)].code;
    }
    m_branch->blockSignals(false);

    // The broker's list of this login names only the first sixteen types.
    FillAccountTypes([](int t) { return t >= 0 && t <= 15; });
    LoadSaveChoice();
    StartKeepAlive();
    SetStatus("就绪.");
    // Any stored value but 1, or a missing key, means the simple login.
    m_loginType = ProfileInt("OTHER", "LOGINTYPE", 0, newmodemIni) == 1 ? kLoginWithAuth : kLoginSimple;
    OnBranchChanged();
    ApplyLoginType();
    m_account->setEditText(m_account->currentText().trimmed());
    raise();
    activateWindow();
    if (!m_keyboard)
        ToggleKeyboard();

    FocusFirstInput();
    return TRUE;
}

void CWTLoginModeDlg::ReportFailure(const char* t, bool release)
{
    if (!TakeLoginAnswer(t))
        ShowFailure(t, release);
}

// Values other than kLoginWithAuth fall back to simple, so m_loginType is 0 or 1 wherever it is
// saved or sent.
void CWTLoginModeDlg::SetLoginType(int type)
{
    m_loginType = type == kLoginWithAuth ? kLoginWithAuth : kLoginSimple;
    ApplyLoginType();
}

void CWTLoginModeDlg::ApplyLoginType()
{
    const bool auth = m_loginType == kLoginWithAuth;
    m_simple->setChecked(!auth);
    m_withAuth->setChecked(auth);
    for (int id : {int(IDC_AUTH_MANAGE), int(IDC_AUTH_LABEL), int(IDC_SECOND)}) {
        ShowItem(id, auth);
        EnableItem(id, auth);
    }
    ShowCaptcha(!auth);
    if (auth) {
        m_explain = "在交易密码基础上，还需设置一认证口令方可进行网上交易!";
        SetStatus("就绪。");
    } else {
        NewCaptcha();
        m_explain = "简易网上交易方式，无需其它口令，只要输入交易密码即可!";
    }
    m_explainLine->setText(wtshell::DisplayText(m_explain));
    update();
}

void CWTLoginModeDlg::OnBranchChanged()
{
    const int i = m_branch->currentIndex();
    // Combo rows match branches by index. With no list the index is -1 and the code taken from the
    // session stays.
    if (i >= 0 && i < int(branches.size()))
        m_branchCode = branches[size_t(i)].code;
    SelectAccountType();
}

void CWTLoginModeDlg::SelectAccountType()
{
    const int type = CurrentType();
    if (type < 0)
        return;
    const AccountType& t = TypeInfo(type);
    // Labels and remembered accounts for the types the broker's list names.
    const bool known = type <= 3 || type == 8 || type == 9 || (type >= 11 && type <= 14);
    if (known && t.label)
        SetDlgItemText(IDC_ACCOUNT_LABEL, ConvertToBig5Text(t.label));
    const std::vector<std::string> remembered = known ? RememberedAccounts(type, m_branchCode)
                                                      : std::vector<std::string>();
    if (HideSave() || !m_saveAccounts)
        return;
    // Taken before clear, which also empties the edit field. Only type 8 gets the text back when
    // nothing is remembered; for other types the field ends up empty.
    const QString typed = m_account->currentText();
    m_account->blockSignals(true);
    m_account->clear();
    for (const std::string& a : remembered)
        if (!a.empty())
            m_account->addItem(QString::fromStdString(a));
    if (m_account->count())
        m_account->setCurrentIndex(0);
    else if (type == 8)
        m_account->setEditText(typed);
    m_account->blockSignals(false);
}

// Only type 8 is completed; other types just get upper case. With branch code 0012 the input 34567
// lacks 12 - 4 - 5 = 3 characters and becomes 001200034567.
std::string CWTLoginModeDlg::CompleteFundAccount(const std::string& in)
{
    std::string text = QString::fromStdString(in).toUpper().toStdString();
    if (CurrentType() != 8)
        return text;
    // A full account of 12 characters names its branch in the first four, so only a four-character
    // branch code can match.
    if (text.size() == 12) {
        for (size_t i = 0; i < branches.size(); ++i) {
            if (branches[i].code.size() <= 12 && text.compare(0, 4, branches[i].code) == 0 &&
                branches[i].code.size() == 4) {
                // A new index runs OnBranchChanged at once, which sets m_branchCode and may
                // replace the text of the account field. The result is therefore kept in the local
                // copy, and the caller writes it to the field afterwards.
                m_branch->setCurrentIndex(int(i));
                break;
            }
        }
        return text;
    }
    // Short fund accounts get the branch code in front and zeros up to 12
    // characters; without a branch code nothing is added.
    if (!text.empty() && text.size() <= 8 && !m_branchCode.empty() && m_branchCode.size() + text.size() <= 12)
        text = m_branchCode + std::string(12 - m_branchCode.size() - text.size(), '0') + text;
    // Lengths of 9 to 11 reach this point unchanged and are refused by OnOK. A code and account
    // that together exceed 12 characters, such as 5 and 8, are also left alone.
    return text;
}

void CWTLoginModeDlg::OnAccountKillFocus()
{
    SetAccountText(CompleteFundAccount(m_account->currentText().toStdString()));
}

void CWTLoginModeDlg::EnableInputs(bool enable)
{
    for (int id : {int(IDC_OK), int(IDC_SIMPLE), int(IDC_WITH_AUTH)})
        EnableItem(id, enable);
    // The manage button belongs to the login with an authentication password; enabling it
    // regardless would undo what ApplyLoginType has switched off.
    EnableItem(IDC_AUTH_MANAGE, enable && m_loginType == kLoginWithAuth);
    setCursor(enable ? Qt::ArrowCursor : Qt::WaitCursor);
}

void CWTLoginModeDlg::ShowFailure(const char* gbk, bool releaseSlot)
{
    ShowFailureStatus(gbk, releaseSlot);
    ReopenInputs();
    if (QWidget* cancel = item(IDCANCEL))
        cancel->setFocus();
}

// Returns false for texts it does not know, null included, so that ReportFailure shows them. Known
// codes pick a notice and the login type to go on with: -11024 leads to the authentication
// password, the other three to the simple login.
bool CWTLoginModeDlg::TakeLoginAnswer(const char* text)
{
    // The gateway's login refusals that name the login type to use.
    const std::string t = text ? text : "";
    int notice = -1, type = kLoginSimple;
    if (t == "-11024") {
        notice = 0;
        type = kLoginWithAuth;
    } else if (t == "-12010" || t == "-11005") {
        notice = 1;
    } else if (t == "-66500") {
        notice = 2;
    } else {
        return false;
    }
    ReleaseRequestSlot();
    EnableInputs(true);
    if (m_captchaShown)
        NewCaptcha();
    ShowAuthTokenNotice(notice, this, servicePhone);
    // Has to come before the focus is set: a hidden or disabled field cannot take it, and this
    // call shows and enables the authentication password.
    SetLoginType(type);
    SetStatus("就绪.");
    (type == kLoginWithAuth ? m_second : m_pwd)->setFocus();
    return true;
}

// The checks go from type to account to passwords and stop at the first that fails. OnOK writes
// nothing to the session or to g_loginPress until BeginPress has agreed.
void CWTLoginModeDlg::OnOK()
{
    RestartIdleTimer();
    const std::string account = wtshell::TrimWhite(m_account->currentText().toUpper().toStdString());
    const int type = CurrentType();
    if (type < 0) {
        // The broker lists no account type.
        SetStatus("取得所选交易方式失败!");
        return;
    }
    if (Missing(m_account, account.empty(), type == 8 ? "请输入资金帐号!" : "请输入股东代码!"))
        return;
    // CompleteFundAccount fills up accounts of at most 8 characters and takes 12 as complete; 9 to
    // 11 are neither, so a 10-character account is refused here with its length in the message.
    if (type == 8 && account.size() >= 9 && account.size() <= 11) {
        char text[80];
        std::snprintf(text, sizeof text, "请输入8位以内或12位资金帐户!目前有%d位。", int(account.size()));
        SetStatus(text);
        m_account->setFocus();
        return;
    }
    if (Missing(m_pwd, m_pwd->storedLength() == 0, "请输入交易密码!") ||
        Missing(m_second, m_loginType == kLoginWithAuth && m_second->storedLength() == 0, "请输入认证口令!"))
        return;
    if (!BeginPress(account, [this] { OnCancel(); }))
        return;
    g_loginPress.simpleLogin = m_loginType == kLoginSimple ? 1 : 0;
    SetStatus("...");
    // An empty code would wipe the branch the session already holds, so it is not copied.
    if (!m_branchCode.empty())
        g_wtSession.branchCode = m_branchCode;
    CWtLogin::Inputs in = PressInputs(type, m_type->currentIndex(), account);
    if (m_loginType == kLoginWithAuth)
        in.authPassword = m_secondRecord;
    // The login type doubles as the security mode: 0 and 1 equal kModeEncrypted and
    // kModeAuthPassword of CWTLoginDlg.
    in.securityMode = m_loginType;
    if (!StartLogin(in)) {
        SetStatus("失败,可能原因:1.版本不一致 2.连接数已满 3.安全性认证失败");
        EnableInputs(true);
        if (QWidget* cancel = item(IDCANCEL))
            cancel->setFocus();
    }
}

void CWTLoginModeDlg::SaveChoices()
{
    // Branch and login type are kept even when the save option is hidden; OnInitDialog reads both
    // keys back to preselect them.
    WritePrivateProfileStringA("OTHER", "WhichYYBBH", m_branchCode.c_str(), newmodemIni.c_str());
    WritePrivateProfileStringA("OTHER", "LOGINTYPE", std::to_string(m_loginType).c_str(), newmodemIni.c_str());
    if (HideSave())
        return;
    StoreSaveChoice(m_branchCode);
}

void CWTLoginModeDlg::OnCancel()
{
    // No question here; the program ends.
    if (s_abortPauseMs > 0)
        Sleep(DWORD(s_abortPauseMs));
    EndDialog(IDCANCEL);
}

// The order is rebuilt on each call because the branch row and the last field can be absent. A
// simple login with branches gives branch, type, account, password, code; with an authentication
// password the last one is m_second.
void CWTLoginModeDlg::MoveFocus(QWidget* from, bool forward)
{
    std::vector<QWidget*> order;
    if (m_branch->isVisible())
        order.push_back(m_branch);
    order.push_back(m_type);
    order.push_back(m_account);
    order.push_back(m_pwd);
    if (m_loginType == kLoginWithAuth)
        order.push_back(m_second);
    else if (m_captchaShown)
        order.push_back(m_code);
    StepFocus(order, from, forward);
}

bool CWTLoginModeDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        NoteInputFocus(watched, m_loginType == kLoginWithAuth, IDC_OK);
        return CLoginDlgBase::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return CLoginDlgBase::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (CommonKey(k))
        return true;
    // The filter sits on the line edit of m_account, while the tests below and MoveFocus use the
    // combo itself; InputOf has to supply that mapping.
    QWidget* from = InputOf(watched);
    const bool radio = from == m_simple || from == m_withAuth;
    // While a list is dropped down, Enter, Up and Down belong to it and are passed on, so they do
    // not move the focus.
    const bool popup = (from == m_branch && m_branch->view()->isVisible()) ||
                       (from == m_type && m_type->view()->isVisible());
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (from == m_second || from == m_code) {
            OnOK();
            return true;
        }
        // With an authentication password, Enter here falls through and moves on to that field;
        // only the simple login can submit from the trade password.
        if (from == m_pwd && m_loginType == kLoginSimple) {
            if (m_captchaShown)
                m_code->setFocus();
            else
                OnOK();
            return true;
        }
        [[fallthrough]];
    case Qt::Key_Down:
        if (popup)
            break;
        if (radio) {
            (m_branch->isVisible() ? static_cast<QWidget*>(m_branch) : m_type)->setFocus();
            return true;
        }
        if (from == m_account)
            m_accountTyped = true;
        MoveFocus(from, true);
        return true;
    case Qt::Key_Up:
        if (popup)
            break;
        if (radio)
            return true;
        // From the topmost visible input Up leads to the checked login type; with the branch row
        // hidden that input is the type combo.
        if (from == m_branch || (from == m_type && !m_branch->isVisible())) {
            (m_loginType == kLoginWithAuth ? m_withAuth : m_simple)->setFocus();
            return true;
        }
        MoveFocus(from, false);
        return true;
    case Qt::Key_Left:
        if (from == m_simple)
            return true;
        break;
    case Qt::Key_Right:
        if (from == m_withAuth)
            return true;
        break;
    }
    return CLoginDlgBase::eventFilter(watched, event);
}

// In the simple login a confirm goes to the verification code if there is one and otherwise
// submits. With an authentication password a wParam of 0 only moves on to m_second; other values
// submit as well.
void CWTLoginModeDlg::OnSoftConfirm(WPARAM wParam)
{
    if (m_loginType == kLoginSimple) {
        m_pwd->setFocus();
        if (m_captchaShown)
            m_code->setFocus();
        else
            QTimer::singleShot(0, this, [this] { OnOK(); });
    } else {
        m_second->setFocus();
        // The zero timer lets this handler return before OnOK runs; with the dialog as context,
        // the call is dropped if the dialog is destroyed first.
        if (wParam != 0)
            QTimer::singleShot(0, this, [this] { OnOK(); });
    }
}

// With an authentication password, field 0 is the trade password and any other number m_second.
CPwdEdit* CWTLoginModeDlg::SoftKeyTarget(int field)
{
    // In the simple login every key is for the trade password.
    return m_loginType == kLoginSimple || field == 0 ? m_pwd : m_second;
}
