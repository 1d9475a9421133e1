/*
 * Runs the login dialog from building its controls to its end code. OnInitDialog prepares the
 * password buffers, account types, first code and login hooks, so limits and account types must be
 * set before it runs. OnOK checks the inputs, then the press limits, and hands a filled Inputs
 * record to m_login. Replies and the reply timeout come in through OnMessage and go on to m_login,
 * which reports back through the hooks: a status text, a failure that makes the dialog ready for
 * another try, or success that closes it. The code's digits stay enciphered in m_captcha and are
 * deciphered for painting.
 */
#include "trading/shell/WTLoginDlg.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "trading/link/LoginSupport.h"
#include "shared/SessionCrypto.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/DlgButton.h"
#include "trading/shell/PwdEdit.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

TriedAccounts g_triedAccounts;
bool CWTLoginDlg::s_powerOffOnProbing = false;

namespace {

constexpr UINT kReplyMessage = 0x5537;
constexpr UINT kServerErrorMessage = 0x5549;
constexpr UINT kExitMessage = 0x5557;
constexpr UINT_PTR kReplyTimer = 64;

std::function<int()> g_digitSource;
std::function<int64_t()> g_clock;

int64_t NowMs()
{
    return g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch();
}

QString Shown(const char* gbk)
{
    // The GBK literals become Big5 first and are then decoded as code page 950; null is shown as
    // an empty text.
    return plat::DecodeText(950, ConvertToBig5Text(gbk ? gbk : ""));
}

std::string Trimmed(const QString& s)
{
    return s.trimmed().toStdString();
}

// The position in this table is the account type number, so the order must not change: OnOK and
// OnAccountKillFocus test for 8 (资金帐号), and OnOK also for 9 (客户号). A null label leaves the
// previous label on the dialog.
const CWTLoginDlg::AccountType kTypes[CWTLoginDlg::kTypeCount] = {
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

// Looks for a slot of this account with presses left and otherwise takes a new one. An account
// that has used its 5 presses takes a second slot on the sixth. With 18 slots taken, the next new
// slot brings the warning; with all 20 taken, a press that needs another slot gives kLimit, while
// accounts with presses left still give kKnown.
TriedAccounts::Verdict TriedAccounts::Press(const char* text)
{
    // Cut to 29 characters so that the 30-byte slot keeps its closing zero.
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

const CWTLoginDlg::AccountType& CWTLoginDlg::TypeInfo(int type)
{
    // A number outside the table is treated as type 8.
    return kTypes[(type >= 0 && type < kTypeCount) ? type : 8];
}

// Completes short accounts to nine characters. "123" becomes "000000123", "123456" becomes
// "010023456" and "1234567" becomes "120034567"; eight or more characters stay as they are.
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

// Brings the account to 12 characters, with zeros between prefix and number. With prefix "12",
// both "345" and "12345" become "120000000345". A text that already has the prefix is accepted
// even when longer than 12; one without it that leaves no room for the prefix is left unchanged
// and gives -1.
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

void CWTLoginDlg::ReadLimits(const std::string& brokerFile)
{
    const char* f = brokerFile.c_str();
    // Values that are missing, not numeric or below low give the default, while values above high
    // are cut to high: zhlen=0 gives 20 and zhlen=50 gives 29.
    auto value = [f](const char* key, int def, int low, int high) {
        char buffer[32] = {};
        GetPrivateProfileStringA("QSOEM", key, "", buffer, sizeof buffer, f);
        char* end = nullptr;
        const long v = std::strtol(buffer, &end, 10);
        if (!buffer[0] || end == buffer || v < low)
            return def;
        return int(std::min<long>(v, high));
    };
    // The upper limit of 29 matches what a TriedAccounts slot can hold.
    accountMaxLength = value("zhlen", 20, 1, 29);
    pwdMaxLength = unsigned(value("PwdMaxLength", 8, 1, int(CPwdEdit::MaxSecureLength())));
    // The wide upper limit lets types beyond 9 be noticed below, so that 12 becomes 1 and is not
    // cut to 9.
    pwdType = value("pwdType", 1, 0, 1000);
    if (pwdType > 9)
        pwdType = 1;
}

void CWTLoginDlg::SetDigitSource(std::function<int()> source)
{
    g_digitSource = std::move(source);
}

void CWTLoginDlg::SetClock(std::function<int64_t()> clock)
{
    g_clock = std::move(clock);
}

CWTLoginDlg::CWTLoginDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setFixedSize(360, 260);
    auto label = [this](int id, const char* gbk, int x, int y) {
        auto* l = new QLabel(Shown(gbk), this);
        // An id of 0 marks a fixed label that no code needs to find again.
        if (id)
            SetItemId(l, id);
        l->setGeometry(x, y, 110, 22);
        return l;
    };
    label(0, "交易类型:", 20, 20);
    m_type = new QComboBox(this);
    SetItemId(m_type, IDC_TYPE);
    m_type->setGeometry(130, 20, 200, 22);
    label(IDC_ACCOUNT_LABEL, "资金帐号:", 20, 50);
    m_account = new QComboBox(this);
    // Has to come before lineEdit() is used below, since a combo box that is not editable has
    // none.
    m_account->setEditable(true);
    SetItemId(m_account, IDC_ACCOUNT);
    m_account->setGeometry(130, 50, 200, 22);
    label(1564, "交易密码:", 20, 80);
    m_pwd = new CPwdEdit(this);
    SetItemId(m_pwd, IDC_PWD);
    m_pwd->setGeometry(130, 80, 200, 22);
    label(IDC_CODE_LABEL, "验证码:", 20, 110);
    m_code = new QLineEdit(this);
    m_code->setMaxLength(10);
    SetItemId(m_code, IDC_CODE);
    m_code->setGeometry(130, 110, 120, 22);
    m_statusLine = new QLabel(this);
    SetItemId(m_statusLine, IDC_STATUS);
    m_statusLine->setGeometry(20, 225, 320, 22);
    m_statusLine->setStyleSheet(QStringLiteral("color: blue"));
    auto button = [this](int id, const char* gbk, int x) {
        auto* b = new CDlgButton(this);
        b->setText(Shown(gbk));
        SetItemId(b, id);
        b->setGeometry(x, 180, 75, 25);
        return b;
    };
    button(IDOK, "确定", 20)->setDefault(true);
    button(IDCANCEL, "取消", 105);
    QObject::connect(button(IDC_BACK, "返回", 190), &QPushButton::clicked, this, [this] { OnBack(); });
    QObject::connect(m_type, &QComboBox::currentIndexChanged, this, [this](int i) { SelectAccountType(i); });
    QObject::connect(m_account, &QComboBox::editTextChanged, this, [this](const QString& t) {
        // Digits and letters only.
        if (!ValidateInputText(t.toStdString(), 3) || t.size() > accountMaxLength) {
            QString kept = t;
            kept.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]")));
            // Setting the cleaned text raises this signal again, and the handler then runs for the
            // shortened text.
            m_account->setEditText(kept.left(accountMaxLength));
        }
        m_accountTyped = true;
    });
    QObject::connect(m_account->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnAccountKillFocus(); });
}

CWTLoginDlg::~CWTLoginDlg()
{
    // Cleared only while it still names this window, so that another dialog registered since keeps
    // its entry.
    if (g_linkState.loginDialog == GetSafeHwnd())
        g_linkState.loginDialog = nullptr;
    std::memset(&m_captcha, 0, sizeof m_captcha);
}

BOOL CWTLoginDlg::OnInitDialog()
{
    g_linkState.loginDialog = GetSafeHwnd();
    m_pwd->SetupBuffers(CPwdEdit::kEnciphered, pwdMaxLength, pwdType);
    // Signals stay blocked while the list is filled, so SelectAccountType does not run on a
    // half-built list.
    m_type->blockSignals(true);
    m_type->clear();
    // The names are kept as UTF-16 but Shown takes GBK, hence the step through code page 936. The
    // type number is stored as item data because rows follow accountTypes, not the type table.
    for (int t : accountTypes)
        m_type->addItem(Shown(plat::EncodeText(936, QString::fromStdU16String(TypeInfo(t).name)).c_str()), t);
    m_type->blockSignals(false);
    if (m_type->count())
        m_type->setCurrentIndex(0);
    // Called directly because the first row may already have become current while signals were
    // blocked, and setCurrentIndex would then raise nothing.
    SelectAccountType(m_type->currentIndex());
    SetStatus("就绪.");
    m_captchaShown = true;
    NewCaptcha();

    CWtLogin::Hooks hooks;
    hooks.status = [this](const char* t) { SetStatus(t); };
    hooks.failure = [this](const char* t, bool release) { ShowFailure(t, release); };
    hooks.success = [this] { EndDialog(IDOK); };
    // Answers the bank choice with 0 without asking the user.
    hooks.chooseBank = [](const BankTable&) { return 0; };
    m_login.SetHooks(hooks);
    m_account->setFocus();
    return TRUE;
}

// Takes a row of the list, not a type: with accountTypes {8, 0}, row 1 selects type 0.
void CWTLoginDlg::SelectAccountType(int index)
{
    if (index < 0 || index >= m_type->count())
        return;
    const AccountType& t = TypeInfo(m_type->itemData(index).toInt());
    if (t.label)
        SetDlgItemText(IDC_ACCOUNT_LABEL, ConvertToBig5Text(t.label));
}

// Completes the account only after its text has changed through the edit handler. For broker 14
// this applies to type 8 alone, with the first two characters of branchPrefix; an account that
// does not fit only changes the status line and does not block OK.
void CWTLoginDlg::OnAccountKillFocus()
{
    std::string text = m_account->currentText().toUpper().toStdString();
    const int type = m_type->currentIndex() >= 0 ? m_type->currentData().toInt() : -1;
    if (brokerId == 14 && type == 8 && m_accountTyped) {
        const std::string prefix = branchPrefix.substr(0, 2);
        SetStatus(PadAccount14(text, prefix) == 0 ? "就绪." : "资金帐号有误,请正确输入!");
    } else if (brokerId == 15 && m_accountTyped) {
        text = PadAccount15(text);
    }
    // With signals blocked, the completed text is neither cut to accountMaxLength nor counted as
    // typed by the edit handler.
    m_account->blockSignals(true);
    m_account->setEditText(QString::fromStdString(text));
    m_account->blockSignals(false);
}

void CWTLoginDlg::SetStatus(const char* gbk)
{
    m_status = gbk ? gbk : "";
    m_statusLine->setText(Shown(gbk));
}

std::string CWTLoginDlg::CaptchaDigits() const
{
    // Works on a copy, so the member stays enciphered; the deciphered copy is overwritten before
    // returning. When deciphering fails, the result is an empty string.
    SecurePwdRecord r = m_captcha;
    std::string out;
    if (g_localCrypto.DecryptRecord(r) > 0)
        for (int i = 0; i < r.length; ++i)
            out += char('0' + r.text[i] % 10);
    std::memset(&r, 0, sizeof r);
    return out;
}

void CWTLoginDlg::NewCaptcha()
{
    std::srand(unsigned(std::time(nullptr)));
    unsigned char digits[kCodeDigits];
    for (unsigned char& d : digits)
        d = (unsigned char)((g_digitSource ? g_digitSource() : std::rand()) % 10);
    MakeCaptchaRecord(m_captcha, digits, kCodeDigits);
    // The plain digits are overwritten once the record has been made from them.
    std::memset(digits, 0, sizeof digits);
    m_code->clear();
    // Asks for a repaint, since paintEvent draws the new digits.
    update();
}

// Switches buttons and the cursor; the account, password and code fields stay editable while a
// login runs.
void CWTLoginDlg::EnableInputs(bool enable)
{
    EnableItem(IDOK, enable);
    EnableItem(IDC_CERT, enable);
    setCursor(enable ? Qt::ArrowCursor : Qt::WaitCursor);
}

// Makes the dialog ready for another try: new code, emptied password, buttons on. releaseSlot is
// true when a started login may still hold the request slot and false for a mistyped code, where
// nothing was sent.
void CWTLoginDlg::ShowFailure(const char* gbk, bool releaseSlot)
{
    SetStatus(gbk);
    NewCaptcha();
    if (releaseSlot)
        ReleaseRequestSlot();
    // The length counts GBK bytes, so 20 Chinese characters stay in the status line alone and 21
    // also open a message box.
    if (gbk && std::strlen(gbk) > 40)
        ShowTradeMessageBox(gbk, "提示", 0, 64, 0);
    m_pwd->ClearText();
    m_pwd->clear();
    EnableInputs(true);
}

void CWTLoginDlg::Abort()
{
    EndDialog(IDCANCEL);
}

// Empty fields and a wrong code return before the press counters, so they use up neither a press
// nor an account slot. The later checks end the dialog when a limit is hit.
void CWTLoginDlg::OnOK()
{
    const std::string account = Trimmed(m_account->currentText().toUpper());
    const int index = m_type->currentIndex();
    if (index < 0) {
        SetStatus("取得所选交易方式失败!");
        return;
    }
    const int type = m_type->itemData(index).toInt();
    if (account.empty()) {
        SetStatus(type == 8 ? "请输入资金帐号!" : type == 9 ? "请输入客户号!" : "请输入股东代码!");
        m_account->setFocus();
        return;
    }
    if (m_pwd->storedLength() == 0) {
        SetStatus("请输入交易密码!");
        m_pwd->setFocus();
        return;
    }
    if (m_captchaShown) {
        const std::string code = Trimmed(m_code->text());
        if (code.empty()) {
            SetStatus("请输入验证码!");
            m_code->setFocus();
            return;
        }
        if (!IsCaptchaCorrect(m_captcha, code.c_str())) {
            ShowFailure("验证码不匹配!请重新输入", false);
            m_code->setFocus();
            return;
        }
    }
    const int64_t now = NowMs();
    // The first three presses are free of the time rule. From the fourth on, a press less than
    // 2000 ms after the last accepted one ends the dialog: 1500 ms is too soon, 2000 ms is not.
    if (++m_presses > 3 && now - m_lastPress < kPressWindowMs) {
        ShowTradeMessageBox("身份校验频率太快，请重新登陆!", "提示", 0, 48, 0);
        Abort();
        return;
    }
    switch (g_triedAccounts.Press(account.c_str())) {
    // The dialog is ended first; switching the computer off follows only when the static flag
    // allows it.
    case TriedAccounts::kLimit:
        Abort();
        if (s_powerOffOnProbing)
            PowerOffComputer();
        return;
    case TriedAccounts::kNewAfterWarning:
        ShowTradeMessageBox("请不要试探他人帐户，请自重!\r\n否则后果自负!", "警告", 0, 48, 0);
        break;
    default:
        break;
    }
    m_lastPress = now;

    CWtLogin::Inputs in;
    in.accountType = type;
    in.accountTypeIndex = index;
    in.account = account;
    m_pwd->GetSecureText(&in.tradePassword);
    in.securityMode = 0;
    in.folder = folder;
    m_login.SetInputs(in);
    // The local copy of the password is overwritten as soon as m_login has been given the inputs.
    std::memset(&in.tradePassword, 0, sizeof in.tradePassword);
    // Must come before Start: a failure reported from within it turns the buttons on again, and
    // disabling them afterwards would undo that.
    EnableInputs(false);
    // The general failure text is for a login that did not start and has not ended either; an
    // ended one gets no second message here.
    if (!m_login.Start() && !m_login.Ended())
        ShowFailure("失败,可能原因:1.版本不一致 2.连接数已满 3.安全性认证失败", true);
}

void CWTLoginDlg::OnCancel()
{
    // Only the answer 1 leaves the dialog. Abort itself does not ask, so the limits in OnOK end it
    // without this question.
    if (ShowTradeMessageBox("确定要退出交易系统吗?", "提示", 1, 32, 0) != 1)
        return;
    Abort();
}

void CWTLoginDlg::OnBack()
{
    if (ShowTradeMessageBox("确定要返回重新选择营业部吗?", "提示", 1, 32, 0) != 1)
        return;
    // Set before the dialog ends, because quitting and going back both return IDCANCEL and only
    // this flag tells them apart.
    backFlag = true;
    EndDialog(IDCANCEL);
}

LRESULT CWTLoginDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kReplyMessage:
        m_login.OnReply();
        return 0;
    case kServerErrorMessage:
        // Only gives the buttons back; status text, password and code remain as they were.
        EnableInputs(true);
        return 0;
    case kExitMessage:
        OnCancel();
        return 0;
    case WM_TIMER:
        // Other timers fall through to the base class.
        if (wParam == kReplyTimer) {
            m_login.OnReplyTimeout();
            return 0;
        }
        break;
    default:
        break;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CWTLoginDlg::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the digits end up on top of its background.
    plat::Dialog::paintEvent(event);
    if (!m_captchaShown)
        return;
    // The code's digits, in white cells right of its edit.
    QPainter p(this);
    // One cell of 15 pixels for each digit, starting 10 pixels beyond the edit's right edge. With
    // the edit at x 130 and 120 wide, the box starts at 259 and the third digit's cell at 289.
    const QRect box(m_code->geometry().right() + 10, m_code->geometry().top() + 1, 15 * kCodeDigits, 18);
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    std::string digits = CaptchaDigits();
    for (size_t i = 0; i < digits.size(); ++i)
        p.drawText(QRect(box.left() + int(i) * 15, box.top(), 15, 18), Qt::AlignCenter, QString(QChar(digits[i])));
    std::fill(digits.begin(), digits.end(), '\0');
}
