/*
 * Holds what the login dialogs share: the input fields and their limits, the picture code,
 * remembered accounts, the soft keyboard and the way a press becomes a login. ResolveFiles and
 * ReadLimits have to run before SetupInputs and the ini-based loaders, which use their results. A
 * press passes BeginPress, PressInputs and StartLogin in that order; answers and the reply timeout
 * then come back through OnMessage to m_login. Passwords and the code are kept in enciphered
 * records, which the destructor wipes. The tried accounts are global and so outlive the single
 * dialog.
 */
#include "trading/shell/login/LoginDlgBase.h"

#include "platform/gdi/Gdi.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/thread/Tick.h"
#include "platform/wnd/Messages.h"
#include "shared/SessionCrypto.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

TriedAccounts g_triedAccounts;
LoginPressFacts g_loginPress;
bool CLoginDlgBase::s_powerOffOnProbing = false;
int CLoginDlgBase::s_abortPauseMs = 2000;

namespace {

constexpr UINT kExitMessage = 0x5557;
constexpr UINT_PTR kReplyTimerLoginDlgBase = 64;
constexpr UINT_PTR kKeepAliveTimer = 16;

int64_t NowMs()
{
    LoginChecks* checks = LoginChecks::Get();
    return checks ? checks->NowMs() : QDateTime::currentMSecsSinceEpoch();
}

// Indexed by account type, so the rows must keep their places. Each holds the shown name, a label
// text and the prefix of the ini keys; a null prefix means that accounts of that type are not
// remembered.
const CLoginDlgBase::AccountType kTypes[CLoginDlgBase::kTypeCount] = {
    {u"深圳Ａ股", "深圳股东代码:", "SZAG"}, {u"上海Ａ股", "上海股东代码:", "SHAG"},
    {u"深圳Ｂ股", "深圳股东代码:", "SZBG"}, {u"上海Ｂ股", "上海股东代码:", "SHBG"},
    {u"深圳国债期货", nullptr, nullptr},    {u"上海国债期货", nullptr, nullptr},
    {u"地方柜台", nullptr, nullptr},        {u"商品期货", nullptr, nullptr},
    {u"资金帐号", "资金帐号:", "SHHY"},     {u"客户号", "客户号码:", "KHWT"},
    {u"深沪合一", nullptr, nullptr},        {u"创业证券", "创业股东代码:", "CYWT"},
    {u"三板人民币", "三板A股东代码:", "SAWT"}, {u"三板美元", "三板美元股东代码:", "SBWT"},
    {u"三板港币", "三板港币股东代码:", "SBGB"}, {u"开放式基金", nullptr, nullptr},
    {u"深圳回购", "深圳回购股东:", "SZHG"}, {u"上海回购", "上海回购股东:", "SHHG"},
    {u"主板帐户", "主板资金帐号:", "ZBZH"}, {u"三板帐户", "三板资金帐号:", "SBZH"},
    {u"期货帐户", nullptr, nullptr},        {u"郑州期货", nullptr, nullptr},
    {u"上海期货", nullptr, nullptr},        {u"大连期货", nullptr, nullptr},
    {u"客户卡号", "客户卡号:", "KHKH"},
};

} // namespace

// Counts a press for an account, compared by its first 29 characters. The first press takes a slot
// with one use; the second finds it, makes it two and returns kKnown. Once kMaxUses is reached the
// entry no longer matches, so the same account takes a further slot and many repeats also lead to
// kLimit.
TriedAccounts::Verdict TriedAccounts::Press(const char* text)
{
    const std::string a = std::string(text ? text : "").substr(0, 29);
    for (int i = 0; i < count; ++i) {
        if (a == account[i] && uses[i] < kMaxUses) {
            ++uses[i];
            return kKnown;
        }
    }
    if (count >= kSlots)
        return kLimit;
    const Verdict v = count == kWarnAt ? kNewAfterWarning : kNew;
    std::memset(account[count], 0, sizeof(account[count]));
    std::memcpy(account[count], a.data(), a.size());
    uses[count] = 1;
    ++count;
    return v;
}

// Out of range, including the -1 of CurrentType for no selection, gives row 8, 资金帐号.
const CLoginDlgBase::AccountType& CLoginDlgBase::TypeInfo(int type)
{
    return kTypes[(type >= 0 && type < kTypeCount) ? type : 8];
}

CLoginDlgBase::CLoginDlgBase(QWidget* parent) : plat::Dialog(parent)
{
    m_type = new QComboBox(this);
    SetItemId(m_type, IDC_TYPE);
    m_account = new QComboBox(this);
    m_account->setEditable(true);
    SetItemId(m_account, IDC_ACCOUNT);
    m_pwd = new CPwdEdit(this);
    SetItemId(m_pwd, IDC_PWD);
    m_second = new CPwdEdit(this);
    SetItemId(m_second, IDC_SECOND);
    m_code = new QLineEdit(this);
    m_code->setMaxLength(10);
    SetItemId(m_code, IDC_CODE);
    m_statusLine = new QLabel(this);
    SetItemId(m_statusLine, IDC_STATUS);
    m_statusLine->setStyleSheet(QStringLiteral("color: blue"));
    // Setting the edit text runs this handler again, this time with the filtered text. Other
    // characters go before the cut to length, so they take no room: 12-34 becomes 1234.
    QObject::connect(m_account, &QComboBox::editTextChanged, this, [this](const QString& t) {
        // Digits and letters only.
        if (!ValidateInputText(t.toStdString(), 3) || t.size() > accountMaxLength) {
            QString kept = t;
            kept.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]")));
            m_account->setEditText(kept.left(accountMaxLength));
        }
        m_accountTyped = true;
    });
}

CLoginDlgBase::~CLoginDlgBase()
{
    // Another dialog may have published its window in the same slot since; that one is left alone.
    if (m_windowSlot && *m_windowSlot == GetSafeHwnd())
        *m_windowSlot = nullptr;
    // The target is cleared before the keyboard closes, so that it no longer addresses a window
    // being destroyed.
    if (m_keyboard) {
        m_keyboard->targetWindow = nullptr;
        m_keyboard->OnCancel();
        delete m_keyboard;
        m_keyboard = nullptr;
    }
    OPENSSL_cleanse(&m_captcha, sizeof m_captcha);
    OPENSSL_cleanse(&m_tradeRecord, sizeof m_tradeRecord);
    OPENSSL_cleanse(&m_secondRecord, sizeof m_secondRecord);
}

void CLoginDlgBase::PublishWindow(HWND& slot)
{
    m_windowSlot = &slot;
    slot = GetSafeHwnd();
}

void CLoginDlgBase::FilterKeys(std::initializer_list<QWidget*> fields)
{
    for (QWidget* w : fields)
        w->installEventFilter(this);
}

// Fills in only what the caller left empty or, for hideSaveZh, negative. The folder comes first
// because the fallback path of newmodemIni is built on it, and it has to end with a separator for
// that.
void CLoginDlgBase::ResolveFiles()
{
    if (folder.empty())
        folder = g_clientConfig.programFolder;
    if (newmodemIni.empty())
        newmodemIni = !g_clientConfig.newmodemIni.empty() ? g_clientConfig.newmodemIni : folder + "V0002\\newmodem.ini";
    if (brokerSettings.empty())
        brokerSettings = g_clientConfig.brokerSettings;
    if (hideSaveZh < 0)
        hideSaveZh = g_clientConfig.hideSaveZh;
    // Switching the computer off after probing is the customer's choice
    // (connect.cfg [OTHER] PROBEPOWEROFF=1); without it the session ends.
    if (!g_clientConfig.connectCfg.empty())
        s_powerOffOnProbing =
            GetPrivateProfileIntA("OTHER", "PROBEPOWEROFF", 0, g_clientConfig.connectCfg.c_str()) == 1;
}

void CLoginDlgBase::ReadLimits(const std::string& brokerFile)
{
    const char* f = brokerFile.c_str();
    // Reads text rather than a number, so a missing key can be told from a stored 0. Unusable or
    // too small values give the default and too large ones the upper limit: for zhlen, 0 gives 20
    // and 40 gives 29.
    auto value = [f](const char* key, int def, int low, int high) {
        char buffer[32] = {};
        GetPrivateProfileStringA("QSOEM", key, "", buffer, sizeof buffer, f);
        char* end = nullptr;
        const long v = std::strtol(buffer, &end, 10);
        if (!buffer[0] || end == buffer || v < low)
            return def;
        return int(std::min<long>(v, high));
    };
    auto kind = [&](const char* key) {
        // The high bound of 1000 lets values above 9 be seen and turned into 1, instead of being
        // capped to 9; 0 remains 0.
        const int k = value(key, 1, 0, 1000);
        return k > 9 ? 1 : k;
    };
    // Each password must still fit its record once enciphered.
    const int longest = int(CPwdEdit::MaxSecureLength());
    // At most 29, the length by which TriedAccounts compares accounts.
    accountMaxLength = value("zhlen", 20, 1, 29);
    pwdMaxLength = unsigned(value("PwdMaxLength", 8, 1, longest));
    pwdType = kind("pwdType");
    authMaxLength = unsigned(value("AuthMaxLength", 8, 1, longest));
    authType = kind("AuthType");
}

int CLoginDlgBase::ProfileInt(const char* section, const char* key, int def, const std::string& file)
{
    return file.empty() ? def : int(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

QLabel* CLoginDlgBase::AddLabel(int id, const char* gbk, int x, int y, int w)
{
    auto* l = new QLabel(wtshell::DisplayText(gbk), this);
    if (id)
        SetItemId(l, id);
    l->setGeometry(x, y, w, 22);
    return l;
}

CDlgButton* CLoginDlgBase::AddButton(int id, const char* gbk, int x, int y, int w)
{
    return AddDlgButton(this, id, gbk, x, y, w);
}

QLabel* CLoginDlgBase::AddRow(int labelId, const char* gbk, QWidget* input, int y, int inputWidth)
{
    QLabel* label = AddLabel(labelId, gbk, 20, y);
    input->setGeometry(130, y, inputWidth, 22);
    return label;
}

QCheckBox* CLoginDlgBase::AddSaveBox(int x, int y)
{
    m_save = new QCheckBox(wtshell::DisplayText("保存帐号"), this);
    SetItemId(m_save, IDC_SAVE);
    m_save->setGeometry(x, y, 100, 22);
    QObject::connect(m_save, &QCheckBox::toggled, this, [this](bool on) { m_saveAccounts = on; });
    return m_save;
}

void CLoginDlgBase::SetupInputs()
{
    m_account->lineEdit()->setMaxLength(accountMaxLength);
    m_pwd->SetupBuffers(CPwdEdit::kEnciphered, pwdMaxLength, pwdType);
    m_second->SetupBuffers(CPwdEdit::kEnciphered, authMaxLength, authType);
}

void CLoginDlgBase::FillAccountTypes(const std::function<bool(int)>& named)
{
    m_type->blockSignals(true);
    m_type->clear();
    // A type that is not named keeps an empty row instead of being left out, so WhichWTType, a row
    // position, still points to the same type. The type itself travels as item data.
    for (int t : accountTypes) {
        const std::string name = !named || named(t) ? plat::EncodeText(936, QString::fromStdU16String(TypeInfo(t).name))
                                                    : std::string();
        m_type->addItem(wtshell::DisplayText(name), t);
    }
    int which = ProfileInt("OTHER", "WhichWTType", 0, newmodemIni);
    if (which < 0 || which >= m_type->count())
        which = 0;
    if (m_type->count())
        m_type->setCurrentIndex(which);
    m_type->blockSignals(false);
}

// Needs the box from AddSaveBox. When saving is hidden the choice is forced off, whatever the ini
// file says.
void CLoginDlgBase::LoadSaveChoice()
{
    if (HideSave()) {
        ShowItem(IDC_SAVE, false);
        EnableItem(IDC_SAVE, false);
        m_saveAccounts = false;
    } else {
        m_saveAccounts = ProfileInt("OTHER", "ISSAVE", 0, newmodemIni) != 0;
    }
    m_save->setChecked(m_saveAccounts);
}

void CLoginDlgBase::StoreSaveChoice(const std::string& branch)
{
    // SaveAccounts runs with the box cleared as well, because that is what empties the accounts
    // stored earlier.
    m_saveAccounts = m_save->isChecked();
    SaveAccounts(CurrentType(), branch, m_saveAccounts);
    WritePrivateProfileStringA("OTHER", "ISSAVE", m_saveAccounts ? "1" : "0", newmodemIni.c_str());
}

void CLoginDlgBase::StartKeepAlive()
{
    SetTimer(kKeepAliveTimer, 40000);
}

void CLoginDlgBase::ReportStatus(const char* text)
{
    SetStatus(text);
}

void CLoginDlgBase::ReportSuccess()
{
    SaveChoices();
    EndDialog(IDOK);
}

// Without a bank choice of its own a dialog takes the first bank.
int CLoginDlgBase::AskBank(const BankTable&)
{
    return 0;
}

void CLoginDlgBase::ReportSecurityAnswer(int, int, bool) {}

void CLoginDlgBase::FocusFirstInput()
{
    if (m_saveAccounts && !m_account->currentText().isEmpty())
        m_pwd->setFocus();
    else
        m_account->setFocus();
}

// Signals are held back so that text set by the program does not pass the input filter or count as
// typed in m_accountTyped.
void CLoginDlgBase::SetAccountText(const std::string& text)
{
    m_account->blockSignals(true);
    m_account->setEditText(QString::fromStdString(text));
    m_account->blockSignals(false);
}

void CLoginDlgBase::NoteInputFocus(QObject* watched, bool secondTakesKeys, int okId)
{
    // The soft keyboard follows the focus: target 1 is the second field, if the dialog lets it
    // take keys, and 0 the trade password. An open keyboard is told at once.
    if (watched == m_pwd || watched == m_second) {
        static_cast<CPwdEdit*>(watched)->end(false);
        m_keyboardTarget = watched == m_second && secondTakesKeys ? 1 : 0;
        if (m_keyboard)
            ::SendMessage(m_keyboard->GetSafeHwnd(), WM_WT_SOFTKEY_TARGET, 0, m_keyboardTarget);
    } else if (watched == m_code && item(okId)->isEnabled()) {
        // Shown only while OK is enabled, so the status of a running login is not overwritten.
        SetStatus("请在验证码栏里输入右边白色图片中的四个数字!");
    }
}

bool CLoginDlgBase::Missing(QWidget* field, bool empty, const char* gbk)
{
    if (!empty)
        return false;
    SetStatus(gbk);
    field->setFocus();
    return true;
}

// The code is checked before the limits, so a mistyped one counts neither as a press nor as a
// tried account. On true the inputs are disabled and both passwords are read into their records;
// on false the caller must not go on.
bool CLoginDlgBase::BeginPress(const std::string& account, const std::function<void()>& abort)
{
    if (!CheckCaptcha() || !CheckPressLimits(account, abort))
        return false;
    NotePress();
    EnableInputs(false);
    m_pwd->GetSecureText(&m_tradeRecord);
    m_second->GetSecureText(&m_secondRecord);
    g_loginPress.weakPassword = IsWeakPassword(m_tradeRecord);
    return true;
}

// The second password is not filled in; a dialog that uses it has to add it before StartLogin.
CWtLogin::Inputs CLoginDlgBase::PressInputs(int type, int typeIndex, const std::string& account) const
{
    return {.accountType = type,
            .accountTypeIndex = typeIndex,
            .account = account,
            .tradePassword = m_tradeRecord,
            .folder = folder};
}

// The passwords in the caller's copy are wiped once handed over, so it cannot serve a second
// start. False comes back only when the login neither started nor ended.
bool CLoginDlgBase::StartLogin(CWtLogin::Inputs& in)
{
    m_login.SetInputs(in);
    OPENSSL_cleanse(&in.tradePassword, sizeof in.tradePassword);
    OPENSSL_cleanse(&in.authPassword, sizeof in.authPassword);
    return m_login.Start() || m_login.Ended();
}

void CLoginDlgBase::ShowFailureStatus(const char* gbk, bool releaseSlot)
{
    if (releaseSlot)
        ReleaseRequestSlot();
    // Without a connection the missing link is reported instead of the given text. A code on
    // display is replaced after each failure shown here.
    SetStatus(g_linkState.connection ? gbk : "未建立到交易中继的连接!");
    if (m_captchaShown)
        NewCaptcha();
}

void CLoginDlgBase::ReopenInputs()
{
    m_pwd->ClearText();
    m_pwd->clear();
    EnableInputs(true);
}

// True only for a forward step from the last field, which tells the caller there is nowhere left
// to go. With account and password, forward from the account focuses the password and gives false;
// forward again gives true. Backward from the first field stays put.
bool CLoginDlgBase::StepFocus(const std::vector<QWidget*>& order, QWidget* from, bool forward)
{
    const auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end())
        return false;
    if (forward) {
        if (it + 1 == order.end())
            return true;
        (*(it + 1))->setFocus();
    } else if (it != order.begin()) {
        (*(it - 1))->setFocus();
    }
    return false;
}

// An editable combo box gets its key and focus events in its inner line edit; this maps it back to
// the combo, the widget a focus order would list.
QWidget* CLoginDlgBase::InputOf(QObject* watched) const
{
    if (watched == m_account->lineEdit())
        return m_account;
    return qobject_cast<QWidget*>(watched);
}

bool CLoginDlgBase::CommonKey(const QKeyEvent* key)
{
    RestartIdleTimer();
    if (key->key() != Qt::Key_F12)
        return false;
    ShowHelpFile();
    return true;
}

int CLoginDlgBase::CurrentType() const
{
    const int i = m_type->currentIndex();
    return i < 0 ? -1 : m_type->itemData(i).toInt();
}

void CLoginDlgBase::SetStatus(const char* gbk)
{
    m_status = gbk ? gbk : "";
    m_statusLine->setText(wtshell::DisplayText(m_status));
}

// Decrypts a copy, so m_captcha itself stays enciphered. A failed decryption gives an empty
// string. The caller has to wipe the result, as paintEvent does.
std::string CLoginDlgBase::CaptchaDigits() const
{
    SecurePwdRecord r = m_captcha;
    std::string out;
    if (g_localCrypto.DecryptRecord(r) > 0)
        for (int i = 0; i < r.length; ++i)
            out += char('0' + r.text[i] % 10);
    OPENSSL_cleanse(&r, sizeof r);
    return out;
}

void CLoginDlgBase::NewCaptcha()
{
    std::srand(unsigned(std::time(nullptr)));
    LoginChecks* checks = LoginChecks::Get();
    unsigned char digits[kCodeDigits];
    for (unsigned char& d : digits)
        d = (unsigned char)((checks ? checks->CodeDigit() : std::rand()) % 10);
    MakeCaptchaRecord(m_captcha, digits, kCodeDigits);
    // Only the record keeps the code. The old input is cleared because it belongs to the previous
    // code, and update() draws the new one.
    OPENSSL_cleanse(digits, sizeof digits);
    m_code->clear();
    update();
}

void CLoginDlgBase::ShowCaptcha(bool shown)
{
    m_captchaShown = shown;
    for (int id : {int(IDC_CODE_LABEL), int(IDC_CODE)}) {
        ShowItem(id, shown);
        EnableItem(id, shown);
    }
    update();
}

bool CLoginDlgBase::CheckCaptcha()
{
    if (!m_captchaShown)
        return true;
    const std::string code = wtshell::TrimWhite(m_code->text().toStdString());
    // Focus first: the code's focus handler shows its own hint.
    if (code.empty()) {
        m_code->setFocus();
        SetStatus("请输入验证码!");
        return false;
    }
    if (!IsCaptchaCorrect(m_captcha, code.c_str())) {
        m_code->setFocus();
        ShowFailure("验证码不匹配!请重新输入", false);
        return false;
    }
    return true;
}

// Refuses a press that comes too fast or goes through too many accounts. Both refusals run abort
// before returning, so the caller must stop on false.
bool CLoginDlgBase::CheckPressLimits(const std::string& account, const std::function<void()>& abort)
{
    m_pressTime = NowMs();
    // The first three presses are free; from the fourth on, one that follows the last within
    // kPressWindowMs ends the login.
    if (++m_presses > 3 && m_pressTime - m_lastPress < kPressWindowMs) {
        ShowTradeMessageBox("身份校验频率太快，请重新登陆!", "提示", 0, 48, 0);
        if (s_abortPauseMs > 0)
            Sleep(DWORD(s_abortPauseMs));
        abort();
        return false;
    }
    switch (g_triedAccounts.Press(account.c_str())) {
    case TriedAccounts::kLimit:
        abort();
        // Probing other customers' accounts ends the session; switching the
        // computer off stays behind a setting that is off unless chosen.
        if (s_powerOffOnProbing)
            PowerOffComputer();
        return false;
    case TriedAccounts::kNewAfterWarning:
        // A warning only: the press still goes on.
        ShowTradeMessageBox("请不要试探他人帐户，请自重!\r\n否则后果自负!", "警告", 0, 48, 0);
        break;
    default:
        break;
    }
    return true;
}

// For type 0 and branch 01 this reads section GDDM01, with the count under TOTALSZAG. A type
// without a prefix gives an empty list.
std::vector<std::string> CLoginDlgBase::RememberedAccounts(int type, const std::string& branch) const
{
    std::vector<std::string> out;
    const AccountType& t = TypeInfo(type);
    if (!t.prefix)
        return out;
    TextSlot entries[kMaxRemembered] = {};
    const std::string section = "GDDM" + branch;
    const std::string countKey = std::string("TOTAL") + t.prefix;
    const int n = ReadIniStringList(entries, t.prefix, section.c_str(), kMaxRemembered, countKey.c_str(),
                                    newmodemIni.c_str());
    for (int i = 0; i < n; ++i)
        out.emplace_back(entries[i], strnlen(entries[i], sizeof(TextSlot)));
    return out;
}

void CLoginDlgBase::SaveAccounts(int type, const std::string& branch, bool save)
{
    const AccountType& t = TypeInfo(type);
    if (!t.prefix)
        return;
    std::vector<std::string> items;
    for (int i = 0; i < m_account->count(); ++i)
        items.push_back(m_account->itemText(i).toStdString());
    TextSlot entries[kMaxRemembered] = {};
    const std::string text = wtshell::TrimWhite(m_account->currentText().toStdString());
    int n = RememberComboText(entries, items, text, kMaxRemembered, 1);
    if (!save) {
        // The count stays; the entries are emptied.
        for (int i = 0; i < n; ++i)
            std::memset(entries[i], 0, sizeof(TextSlot));
    }
    const std::string section = "GDDM" + branch;
    const std::string countKey = std::string("TOTAL") + t.prefix;
    // Emptied entries still have to be written, as they overwrite the accounts already in the
    // file.
    WriteIniStringList(entries, t.prefix, section.c_str(), n, countKey.c_str(), newmodemIni.c_str());
}

void CLoginDlgBase::ToggleKeyboard()
{
    if (m_keyboard) {
        CSoftKeyboardDlg* k = m_keyboard;
        // Cleared before OnCancel, so that a closing message arriving meanwhile finds no keyboard
        // and does not delete it a second time.
        m_keyboard = nullptr;
        k->OnCancel();
        k->deleteLater();
        return;
    }
    CSoftKeyboardDlg* k = CSoftKeyboardDlg::Open(GetSafeHwnd(), m_keyboardTarget);
    if (!k)
        return;
    m_keyboard = k;
    (m_keyboardTarget == 1 ? m_second : m_pwd)->setFocus();
}

// lParam names the field, 0 or 1, with the character in wParam, or says that the confirm key was
// pressed; other values are dropped.
void CLoginDlgBase::OnSoftKey(WPARAM wParam, LPARAM lParam)
{
    if (lParam == kSoftKeyConfirm)
        OnSoftConfirm(wParam);
    else if (lParam == 0 || lParam == 1)
        SoftKeyTarget(int(lParam))->PutChar(int(wParam));
}

void CLoginDlgBase::OnKeepAliveTimer()
{
    CWtConnection* c = g_linkState.connection;
    if (c && c->IsConnected() && !g_linkState.requestBusy && g_linkState.request)
        g_linkState.request->SendKeepAlive();
}

LRESULT CLoginDlgBase::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgReplyReady:
        m_login.OnReply();
        return 0;
    case kMsgWtErrorReply:
        // The inputs open again on an error even if no text came with it; the old status then
        // stays.
        EnableInputs(true);
        if (!g_linkState.lastErrorText.empty())
            SetStatus(g_linkState.lastErrorText.c_str());
        return 0;
    case kExitMessage:
        OnCancel();
        return 0;
    case WM_TIMER:
        if (wParam == kReplyTimerLoginDlgBase) {
            m_login.OnReplyTimeout();
            return 0;
        }
        break;
    default:
        break;
    }
    if (message == WM_WT_SOFTKEY) {
        if (lParam == kSoftKeyClosed) {
            if (m_keyboard) {
                // Deletion is put off because the keyboard may still be running the code that sent
                // this message. After ToggleKeyboard has closed it the pointer is already null.
                m_keyboard->deleteLater();
                m_keyboard = nullptr;
            }
            return 0;
        }
        OnSoftKey(wParam, lParam);
        return 0;
    }
    if (message == WM_TIMER && wParam == kKeepAliveTimer) {
        OnKeepAliveTimer();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CLoginDlgBase::paintEvent(QPaintEvent* event)
{
    // The first painter has its own block because it must be finished before another one may open
    // on the same widget.
    plat::Dialog::paintEvent(event);
    {
        // The scheme's dialog colour behind everything.
        QPainter back(this);
        back.fillRect(rect(), plat::ToQColor(wtshell::SchemeColour(1)));
    }
    if (!m_captchaShown)
        return;
    // The digits in white cells beside the code's edit, each drawn with
    // strokes rather than a font.
    QWidget* keyboard = item(IDC_KEYBOARD);
    const int left = keyboard ? keyboard->x() + 2 : m_code->geometry().right() + 10;
    const QRect box(left, m_code->y() + 1, 15 * kCodeDigits, 18);
    QPainter p(this);
    p.fillRect(box, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    struct Pen : CaptchaPen {
        QPainter& p;
        QPoint at;
        explicit Pen(QPainter& painter) : p(painter) {}
        void MoveTo(int x, int y) override { at = QPoint(x, y); }
        void LineTo(int x, int y) override
        {
            // Each line starts where the last one ended, so a stroke of several points needs just
            // one MoveTo.
            p.drawLine(at, QPoint(x, y));
            at = QPoint(x, y);
        }
    } pen(p);
    std::string digits = CaptchaDigits();
    for (size_t i = 0; i < digits.size(); ++i) {
        const int l = box.left() + int(i) * 15;
        DrawCaptchaDigit(pen, l, box.top(), l + 15, box.top() + 18, unsigned(digits[i] - '0'));
    }
    OPENSSL_cleanse(digits.data(), digits.size());
}
