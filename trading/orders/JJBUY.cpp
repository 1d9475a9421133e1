/*
 * Runs the open-end fund functions as one form whose mode number decides which rows are shown,
 * which list is fetched and which request an order becomes. Settings hand in the mode,
 * OnInitialUpdate completes the defaults, and ApplyMode lays out the controls and binds the list.
 * A typed or double-clicked fund code goes through LookUpFund, and its answer fills the
 * particulars; OnOrder then checks the entry, asks for confirmation and sends. The account modes
 * skip the look-up and collect a company and personal data instead. m_orderBusy guards against a
 * second order, SetIdle tracks the request that is out, and every path that ends an order or a
 * look-up has to release what it took.
 */
#include "trading/orders/JJBUY.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/HoldingsRefresh.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/OrderForm.h"
#include "trading/formkit/UpDown.h"
#include "trading/orders/WTSellDlg.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/FundCaches.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::DictList;
using formkit::FormReply;

namespace {

// One row describes how a function id behaves, so title, request kind, list and wording are looked
// up by mode and not spread over switches. A kind of -1 marks a mode that does not go out through
// SendFundTrade; a structure of 0 marks one without a list.
struct FundModeRow {
    int id;
    const char* title;
    int kind;          // SendFundTrade kind, -1 none
    int structure;     // the list's answer structure, 0 none
    const char* listTitle;
    const char* word;  // the order's word in the check texts
};

// Structure 2107 lists what the customer holds, 2117 and 2135 list funds on offer. Mode 3017, for
// example, has kind 2 and structure 2107: its orders go out as kind 2 and its list is filled from
// share answers.
const FundModeRow kFundModes[] = {
    {3015, "基 金 认 购", 0, 2117, "开放式基金代码列表", "认购"},
    {3016, "基 金 申 购", 1, 2117, "开放式基金代码列表", "申购"},
    {3017, "基 金 赎 回", 2, 2107, "开放式基金份额查询", "赎回"},
    {3018, "预 约 申 购", 3, 2117, "开放式基金代码列表", "预约申购"},
    {3019, "预 约 赎 回", 4, 2107, "开放式基金份额查询", "预约赎回"},
    {3041, "定 期 定 额 申 购", 5, 2135, "定期定额申购品种", "定期定额申购"},
    {3078, "预 约 认 购", 6, 2117, "开放式基金代码列表", "预约认购"},
    {3025, "分 红 方 式 设 置", -1, 2107, "开放式基金份额查询", ""},
    {3026, "基 金 转 换", -1, 2107, "开放式基金份额查询", ""},
    {3033, "资 金 帐 户 开 户", -1, 0, "", ""},
    {3039, "资 金 帐 户 注 册", -1, 0, "", ""},
    {3040, "资 金 帐 户 修 改", -1, 0, "", ""},
};

// Gives null for an unknown id. CheckTrade and ApplyMode dereference the result without a test,
// which holds because OnInitialUpdate replaces an unknown mode by 3016 and TakeMode accepts known
// ids only.
const FundModeRow* FundModeOf(int mode)
{
    for (const FundModeRow& r : kFundModes)
        if (r.id == mode)
            return &r;
    return nullptr;
}

constexpr int kFundMaxParts = 400;  // a paged fetch stops here whatever the total says
// Upper bound for the typed share counts and for the share spin button.
constexpr double kFundMaxShares = 1e10;
// Timer id of the link watch that SetIdle starts and stops; OnMessage compares against it.
constexpr UINT_PTR kFundLinkWatch = 0x4A4A;

// A decimal number of digits and at most one point (empty passes).
bool FundDecimalText(const std::string& text)
{
    return text.empty() || ValidateInputText(text, 4) != 0;
}

// Digits only. Empty text passes, since otherwise the customer could not clear a field.
bool FundDigits(const std::string& text)
{
    return text.empty() || ValidateInputText(text, 1) != 0;
}

// Eight digits, year first, zero padded: 5 March 2024 becomes 20240305.
std::string FundDate(const QDateTime& t)
{
    char d[16];
    std::snprintf(d, sizeof d, "%04d%02d%02d", t.date().year(), t.date().month(), t.date().day());
    return d;
}

} // namespace

// m_rows starts without a list control because m_list does not exist until BuildControls has run;
// it is bound to the control at the end of the constructor and again in ApplyMode.
JJBUY::JJBUY() : formkit::SecureForm(IDD), m_rows(nullptr, 2117)
{
    // Routes each answer number to its handler. 829 and 833 share OnFundListAnswer, which decodes
    // with whatever structure m_rows currently has.
    Answers<JJBUY>({{804, &JJBUY::OnTradeAnswer}, {805, &JJBUY::OnShareAnswer}, {829, &JJBUY::OnFundListAnswer},
                    {833, &JJBUY::OnFundListAnswer}, {866, &JJBUY::OnInfoAnswer}, {869, &JJBUY::OnAccountAnswer},
                    {882, &JJBUY::OnCompanyAnswer}, {903, &JJBUY::OnDividendSettingAnswer}});
    // 827 and 828 are handled alike, so they share OnSimpleAnswer and differ only in the text that
    // opens its message boxes.
    Answer(827, [this](const formkit::FormReply& r) { OnSimpleAnswer(r, "开放式基金分红设置"); });
    Answer(828, [this](const formkit::FormReply& r) { OnSimpleAnswer(r, "开放式基金转换"); });
    // The mode is the first function id given: it never changes after.
    for (FormSetting id : {FormSetting::FunctionId, FormSetting::SecondFunctionId})
        Setting(id, [this](int value) { TakeMode(value); });
    Setting(FormSetting::RequestFunction, [this](int function) { m_requestFunction = function; });
    Setting(FormSetting::SecondRequestFunction, [this](int structure) { m_replyStructure = structure; });
    Setting(FormSetting::AccountMode, [this](int kind) { m_accountKind = kind; });
    SettingText(FormSetting::Title, [this](const std::string& gbk) { m_functionText = gbk; });
    // ClearEntry returns nothing, so the comma expression supplies the 1 that the call reports
    // back.
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    OnCall({FormCall::ActivateForm}, [this] { ActivateForm(); });
    BuildControls();
    // Has to come after BuildControls, which creates m_list.
    m_rows = DictList(m_list, 2117);
}

JJBUY::~JJBUY()
{
    ForgetForm(GetSafeHwnd());
}

// Creates the controls of all modes once, at provisional positions. LayoutMode hides them and then
// moves and shows the ones the mode uses, so the zero y values here have no lasting effect.
void JJBUY::BuildControls()
{
    // Twelve shared labels: PlaceRow takes them from the low end for row captions, and the unit
    // texts in LayoutMode take them from the high end.
    for (int i = 0; i < 12; ++i)
        PlaceLabel(kLabelBase + i, u"", 16, 36, 74);
    m_code = PlaceEdit(IDC_CODE, 92, 36, 110, 6, nullptr);
    PlaceValue(IDC_NAME, 92, 0, 180);
    PlaceLabel(IDC_NAV_LABEL, u"", 16, 0, 74);
    m_company = Place(IDC_COMPANY, new QComboBox, 92, 0, 220, 22);
    PlaceValue(IDC_NAV, 92, 0, 120);
    PlaceValue(IDC_FUNDS, 92, 0, 120);
    PlaceValue(IDC_REDEEMABLE, 92, 0, 120);
    m_amount = PlaceEdit(IDC_AMOUNT, 92, 0, 94, 15, nullptr);
    Place(IDC_AMOUNT_SPIN, new CUpDown, 186, 0, 16, 22)->SetHandler([this](int d) { StepAmount(d); });
    m_shares = PlaceEdit(IDC_SHARES, 92, 0, 94, 15, nullptr);
    Place(IDC_SHARES_SPIN, new CUpDown, 186, 0, 16, 22)->SetHandler([this](int d) { StepShares(d); });
    m_day = PlaceEdit(IDC_DAY, 92, 0, 40, 3, nullptr);
    Place(IDC_DAY_SPIN, new CUpDown, 132, 0, 16, 22)->SetHandler([this](int d) { StepDay(d); });
    m_date = Place(IDC_DATE, new QDateTimeEdit, 92, 0, 120, 22);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_target = PlaceEdit(IDC_TARGET, 92, 0, 110, 6, nullptr);
    m_convert = PlaceEdit(IDC_CONVERT_SHARES, 92, 0, 110, 9, nullptr);
    m_dividend = Place(IDC_DIVIDEND, new QComboBox, 92, 0, 180, 22);
    m_fundCombo = Place(IDC_FUND_COMBO, new QComboBox, 92, 0, 220, 22);
    // The lower bound of 1 keeps a length setting of zero or less from turning into no room at all
    // or, through the unsigned cast, into a huge limit.
    PlacePassword(IDC_PASSWORD, 0, 92, 0, 130, unsigned(std::max(g_brokerSettings.ZJPwdMaxLength, 1)),
                  g_brokerSettings.ZJpwdType);
    PlacePassword(IDC_CONFIRM, 1, 92, 0, 130, unsigned(std::max(g_brokerSettings.ZJPwdMaxLength, 1)),
                  g_brokerSettings.ZJpwdType);
    PlaceEdit(IDC_TA, 92, 0, 130, 29, nullptr);
    PlaceEdit(IDC_FUND_ACCOUNT, 92, 0, 160, 29, nullptr);
    PlaceEdit(IDC_PHONE, 92, 0, 160, 29, nullptr);
    PlaceEdit(IDC_ID_CARD, 92, 0, 180, 29, nullptr);
    m_sex = Place(IDC_SEX, new QComboBox, 92, 0, 60, 22);
    m_sex->addItem(wtshell::DisplayText("男"));
    m_sex->addItem(wtshell::DisplayText("女"));
    PlaceEdit(IDC_POSTAL, 92, 0, 80, 6, nullptr);
    m_address = Place(IDC_ADDRESS, new QTextEdit, 92, 0, 260, 50);
    m_address->setAcceptRichText(false);
    PlaceKeyboardButton(240, 0);
    PlaceLabel(IDC_NOTE_ACCOUNT, u"", 260, 0, 200);
    PlaceLabel(IDC_NOTE_NEW, u"", 16, 0, 400);
    PlaceLabel(IDC_COMPANY_LABEL, u"", 0, 0, 10);
    PlaceLabel(IDC_COMPANY_TEXT, u"", 0, 0, 10);
    Place(IDC_RADIO_DELAY, new QLabel, 0, 0, 10, 10);
    Place(IDC_RADIO_DATE, new QLabel, 0, 0, 10, 10);
    auto* box = Place(IDC_INFO_BOX, new QLabel, 330, 30, 290, 200);
    box->setFrameShape(QFrame::Box);
    m_info = Place(IDC_INFO, new QTextEdit, 336, 36, 278, 188);
    m_info->setReadOnly(true);
    auto* order = Place(IDC_ORDER, new CDlgButton, 92, 0, 90, 26);
    order->setText(QString::fromUtf16(u"下  單"));
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 260, 640, 200);
    SetReportList(m_list);
    // Double clicks arrive at the viewport of a scrolling view and not at the view itself, so the
    // filter that feeds OnListDblClk is installed there.
    m_list->viewport()->installEventFilter(this);

    // textEdited is raised by the user's own edits and not by setText. Code that fills a field
    // therefore has to update m_lastText itself, or the next undo would bring back an older text.
    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeEdited(IDC_CODE); });
    connect(m_target, &QLineEdit::textEdited, this, [this] { OnCodeEdited(IDC_TARGET); });
    for (QLineEdit* e : {m_amount, m_shares, m_convert})
        connect(e, &QLineEdit::textEdited, this, [this, e] { OnDecimalEdited(e->objectName().toInt()); });
    // The cast relies on these four ids having been created by PlaceEdit.
    for (int id : {int(IDC_DAY), int(IDC_POSTAL), int(IDC_ID_CARD), int(IDC_TA)})
        connect(static_cast<QLineEdit*>(item(id)), &QLineEdit::textEdited, this, [this, id] { OnDigitsEdited(id); });
    connect(order, &QPushButton::clicked, this, [this] { OnOrder(); });
}

// ---- dispatcher ----

int JJBUY::GetFundTradeKind(int mode)
{
    // An unknown mode gives -1, the same value as a mode that has no trade kind.
    const FundModeRow* r = FundModeOf(mode);
    return r ? r->kind : -1;
}

// Mode 3033 gets a different title under two broker ids or when KFSJJNEWKH is set; otherwise the
// title comes from the mode table, and is empty for an unknown mode.
std::string JJBUY::TitleText() const
{
    if (m_mode == 3033 && (g_brokerSettings.QSUID == 14 || g_brokerSettings.QSUID == 17 ||
                           g_brokerSettings.KFSJJNEWKH))
        return "基 金 帐 户 开 户";
    const FundModeRow* r = FundModeOf(m_mode);
    return r ? r->title : "";
}

// A result of 0 tells ApplyMode to leave the list unbound, which is the case for the three account
// modes.
int JJBUY::ListStructure() const
{
    const FundModeRow* r = FundModeOf(m_mode);
    return r ? r->structure : 0;
}

// The fetched fund pages are kept in global buffers, not in the form. Mode 3041 uses structure
// 2135 and so needs a buffer of its own: pages of 2117 in the same buffer would be decoded with
// the wrong structure.
ReplyPartNode& JJBUY::FundParts() const
{
    return m_mode == 3041 ? g_listedFundListParts : g_fundListParts;
}

void JJBUY::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Without a known mode the form falls back to 3016, and the form tag is set to match. Later
    // code relies on FundModeOf(m_mode) not being null from here on.
    if (!FundModeOf(m_mode)) {
        m_mode = 3016;
        SetFormTag(m_mode);
    }
    if (AccountForm()) {
        // Fills in only what the settings left at zero. Mode 3033 gets request 2118 and, by the
        // rule below, reply structure 2119; the other two account modes get 2120 and 2121.
        if (!m_requestFunction)
            m_requestFunction = m_mode == 3033 ? 2118 : 2120;
        if (!m_replyStructure)
            m_replyStructure = m_requestFunction + 1;
        // Set from the mode in any case, so a kind handed in earlier through the AccountMode
        // setting is replaced. Kind 0 makes OnAccountAnswer keep field 121 of the reply.
        m_accountKind = m_mode == 3033 ? 0 : m_mode == 3039 ? 3 : 4;
    }
    // Opens the message boxes of the answers. A text given through the Title setting wins; trade
    // modes without one keep it empty.
    if (m_functionText.empty())
        m_functionText = m_mode == 3033 ? "基金资金帐户开户" : m_mode == 3039 ? "基金资金帐户注册"
                                                          : m_mode == 3040 ? "基金资金帐户修改" : "";
    QPalette pal = palette();
    const COLORREF back = wtshell::SchemeColour(1);
    pal.setColor(QPalette::Window, QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
    setPalette(pal);
    setAutoFillBackground(true);
    // Midnight of tomorrow, so the untouched default passes the check in CheckTrade that a
    // reserved redemption lies after the present moment. ClearEntry puts this date back in the
    // reservation modes.
    m_initialDate = QDateTime(QDate::currentDate().addDays(1), QTime(0, 0));
    m_date->setDateTime(m_initialDate);
    ApplyMode();
    ResetCaption();
}

// Can run more than once, since TakeMode calls it again on a change of mode. Everything it fills
// is therefore emptied or replaced first.
void JJBUY::ApplyMode()
{
    SetTitle(TitleText(), 40, 5, RGB(255, 0, 0));
    m_dividend->clear();
    const char* modes[] = {"红利转股", "现金分红", "利得现金增值再投资", "增值现金利得再投资"};
    // The index stored as item data is the value ConfirmAndSend sends as the dividend mode, so the
    // order of the texts must not change. Broker id 17 is offered the first two only.
    for (int i = 0; i < (g_brokerSettings.QSUID == 17 ? 2 : 4); ++i)
        m_dividend->addItem(wtshell::DisplayText(modes[i]), i);
    m_dividend->setCurrentIndex(0);
    LayoutMode();
    if (const int s = ListStructure()) {
        // The new DictList has no shared parts yet, so SetParts has to follow the assignment.
        // Share modes are left without it because holdings belong to one shareholder and are not
        // kept in the fund buffers.
        m_rows = DictList(m_list, s);
        if (!ShareMode())
            m_rows.SetParts(&FundParts());
        formkit::SetUpFormList(m_list, GetSafeHwnd(), FundModeOf(m_mode)->listTitle);
        m_rows.BuildColumns();
    }
    ClearEntry(0, 1);
}

// Puts a label at x 16 and the given controls side by side from x 92, then returns the y of the
// next row. With the amount field 94 wide, its spin button lands at 92 + 94 = 186. Each call needs
// a label slot of its own, or it would move a label already in use.
int JJBUY::PlaceRow(int y, int labelSlot, const char* label, std::initializer_list<int> ids)
{
    const int labelId = kLabelBase + labelSlot;
    SetItemText(labelId, label);
    item(labelId)->move(16, y);
    ShowItem(labelId, true);
    int x = 92;
    for (int id : ids) {
        QWidget* w = item(id);
        w->move(x, y);
        ShowItem(id, true);
        EnableItem(id, true);
        x += w->width();
    }
    // Rows are 27 apart unless the first control is taller than 30: the address box, 50 high,
    // takes 56. The size test keeps an empty id list from being dereferenced.
    return y + (ids.size() && item(*ids.begin())->height() > 30 ? item(*ids.begin())->height() + 6 : 27);
}

void JJBUY::LayoutMode()
{
    // Everything starts hidden and disabled; the mode shows its rows.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->objectName().toInt() > 0 && w != m_list) {
            w->hide();
            // Labels are hidden but stay enabled, because PlaceRow and the unit helper only show
            // them again. A label disabled here would remain grey.
            if (!qobject_cast<QLabel*>(w))
                w->setEnabled(false);
        }
    m_list->setVisible(!AccountForm());
    if (AccountForm()) {
        LayoutAccountForm();
        return;
    }
    ShowItem(IDC_INFO_BOX, true);
    ShowItem(IDC_INFO, true);
    EnableItem(IDC_INFO, true);
    int slot = 0, y = 36;
    // Advances y and the label slot together, so the order of the calls below is the order of the
    // rows on screen.
    auto row = [&](const char* label, std::initializer_list<int> ids) { y = PlaceRow(y, slot++, label, ids); };
    // Takes a label from slots 9 to 11, which no row reaches: mode 3041 has the most rows and uses
    // slots 0 to 6. After its amount row slot is 5 and the unit gets label 9; after its day row
    // slot is 6 and the unit gets label 11.
    auto unit = [&](const char* text, int after) {
        QWidget* a = item(after);
        const int id = kLabelBase + 11 - (slot % 3);
        SetItemText(id, text);
        item(id)->setGeometry(a->x() + a->width() + 4, a->y(), 50, 22);
        ShowItem(id, true);
    };
    if (m_mode == 3026) {
        row("转出代码:", {IDC_CODE});
        row("转入代码:", {IDC_TARGET});
        // This caption has a control of its own because the answers change its text later. The row
        // that follows is therefore given an empty label. In mode 3026 the value field beside it
        // shows the shares that can be converted, not the net value.
        SetItemText(IDC_NAV_LABEL, "最大可转:");
        item(IDC_NAV_LABEL)->move(16, y);
        ShowItem(IDC_NAV_LABEL, true);
        row("", {IDC_NAV});
        row("转换份额:", {IDC_CONVERT_SHARES});
        SetItemText(IDC_ORDER, "确 定");
    } else {
        row("基金代碼:", {IDC_CODE});
        row("基金名稱:", {IDC_NAME});
        SetItemText(IDC_NAV_LABEL, "基金凈值:");
        item(IDC_NAV_LABEL)->move(16, y);
        ShowItem(IDC_NAV_LABEL, true);
        row("", {IDC_NAV});
        if (m_mode == 3025) {
            row("投资方式:", {IDC_DIVIDEND});
            SetItemText(IDC_ORDER, "确 定");
        } else {
            row("可用資金:", {IDC_FUNDS});
            if (m_mode == 3017 || m_mode == 3019) {
                row("可赎份额:", {IDC_REDEEMABLE});
                unit("份", IDC_REDEEMABLE);
                row("申贖份數:", {IDC_SHARES, IDC_SHARES_SPIN});
                unit("份", IDC_SHARES_SPIN);
                if (m_mode == 3019)
                    row("预约日期:", {IDC_DATE});
            } else {
                row(m_mode == 3015 || m_mode == 3078 ? "认购金额:" : m_mode == 3041 ? "委托金额:" : "申购金额:",
                    {IDC_AMOUNT, IDC_AMOUNT_SPIN});
                unit("元", IDC_AMOUNT_SPIN);
                if (m_mode == 3041) {
                    row("扣款日期:", {IDC_DAY, IDC_DAY_SPIN});
                    unit("号/月", IDC_DAY_SPIN);
                    row("開始日期:", {IDC_DATE});
                } else if (m_mode == 3018 || m_mode == 3078) {
                    row("预约日期:", {IDC_DATE});
                }
            }
        }
    }
    // The order button: beside the date in 3019, in the row below otherwise.
    if (m_mode == 3019)
        item(IDC_ORDER)->move(item(IDC_DATE)->x() + item(IDC_DATE)->width() + 10, item(IDC_DATE)->y() - 2);
    else
        item(IDC_ORDER)->move(92, y + 4);
    ShowItem(IDC_ORDER, true);
    EnableItem(IDC_ORDER, true);
    // Has to follow the placing of the button, since the top of the list is worked out from where
    // the button ends.
    OnFormSize(width(), height());
}

void JJBUY::LayoutAccountForm()
{
    int slot = 0, y = 36;
    auto row = [&](const char* label, std::initializer_list<int> ids) { y = PlaceRow(y, slot++, label, ids); };
    row("基金公司:", {IDC_COMPANY});
    // These two broker ids use a much shorter form that asks for no password, so the rest of this
    // layout is skipped.
    if (g_brokerSettings.QSUID == 14 || g_brokerSettings.QSUID == 17) {
        LayoutFundAccountForm();
        return;
    }
    if (g_brokerSettings.KFSJJNEWKH) {
        row("基金名称:", {IDC_FUND_COMBO});
        row("联系电话:", {IDC_PHONE});
    } else {
        // Kept before the row call moves y on, so that the keyboard button can be set beside the
        // password field.
        const int pwdY = y;
        row("资金密码:", {IDC_PASSWORD});
        if (m_mode == 3039)
            row("基金TA:", {IDC_TA});
        else
            row("确认密码:", {IDC_CONFIRM});
        item(formkit::kKeyboardButton)->move(240, pwdY);
        ShowItem(formkit::kKeyboardButton, true);
        EnableItem(formkit::kKeyboardButton, true);
    }
    row("身份证:", {IDC_ID_CARD});
    row("性别:", {IDC_SEX});
    // Gives the sex field a choice from the start, whatever was chosen before.
    m_sex->setCurrentIndex(0);
    row("邮政编码:", {IDC_POSTAL});
    row("詳細地址:", {IDC_ADDRESS});
    if (g_brokerSettings.KFSJJNEWKH) {
        SetItemText(IDC_NOTE_NEW, "注:请选择基金并填写联系方式");
        item(IDC_NOTE_NEW)->move(16, y);
        ShowItem(IDC_NOTE_NEW, true);
        y += 24;
    }
    SetItemText(IDC_ORDER, "确 定");
    item(IDC_ORDER)->move(92, y + 4);
    ShowItem(IDC_ORDER, true);
    EnableItem(IDC_ORDER, true);
}

void JJBUY::LayoutFundAccountForm()
{
    // Starts one row below the company combo, which the caller has already placed in label slot 0;
    // the account row below therefore uses slot 1. Broker id 14 gets no further field.
    int y = item(IDC_COMPANY)->y() + 27;
    // No password field is shown here, so an on-screen keyboard left open would have nothing to
    // type into.
    CloseKeyboard();
    ShowItem(formkit::kKeyboardButton, false);
    if (g_brokerSettings.QSUID == 17) {
        y = PlaceRow(y, 1, "基金帐号:", {IDC_FUND_ACCOUNT});
        SetItemText(IDC_NOTE_ACCOUNT, "(请输入已有的基金帐号)");
        item(IDC_NOTE_ACCOUNT)->move(item(IDC_FUND_ACCOUNT)->x() + 170, item(IDC_FUND_ACCOUNT)->y());
        ShowItem(IDC_NOTE_ACCOUNT, true);
    }
    SetItemText(IDC_ORDER, "确 定");
    item(IDC_ORDER)->move(92, y + 4);
    ShowItem(IDC_ORDER, true);
    EnableItem(IDC_ORDER, true);
}

// The list takes the space below the entry part. The two modes with few rows measure from the
// information box alone; the others from the lower of box and button. In mode 3041 seven rows end
// at y 225, the button sits at 229 with a height of 26, its bottom() is 254, and the list starts
// at 264.
void JJBUY::OnFormSize(int width, int height)
{
    if (AccountForm()) {
        m_list->hide();
        return;
    }
    const int top = (m_mode == 3025 || m_mode == 3026)
                        ? item(IDC_INFO_BOX)->geometry().bottom() + 10
                        : std::max(item(IDC_ORDER)->geometry().bottom(), item(IDC_INFO_BOX)->geometry().bottom()) + 10;
    // The lower bounds keep the list at 200 by 40 or more when the window is smaller than the
    // entry part.
    m_list->setGeometry(0, top, std::max(width, 200), std::max(height - top, 40));
    m_list->show();
}

// ---- entry ----

void JJBUY::SetIdle(bool idle)
{
    // Calls do not nest: one SetIdle(true) ends the wait and stops the timer. A handler that sends
    // a follow-up request after it has to call SetIdle(false) again, as OnInfoAnswer does.
    SetBusy(!idle);
    // While a request is out the link is watched: a dropped link sends no
    // answer and would leave the order and the busy state on for good.
    if (idle)
        KillTimer(kFundLinkWatch);
    else
        SetTimer(kFundLinkWatch, 1000);
    // Conversion and the account forms leave the enabled state of the list alone; in the other
    // modes it is locked while a request is out, so that no row can be picked meanwhile.
    if (m_mode == 3026 || AccountForm())
        return;
    m_list->setEnabled(idle);
}

void JJBUY::EnableOrderButton(bool enable)
{
    EnableItem(IDC_ORDER, enable);
}

// keepCode leaves the fund code standing, for look-ups that fail while the customer is still
// working on it. focus also moves the cursor back to the first field of the form.
void JJBUY::ClearEntry(int keepCode, int focus)
{
    if (!keepCode)
        SetItemText(IDC_CODE, {});
    for (int id : {int(IDC_TARGET), int(IDC_CONVERT_SHARES), int(IDC_AMOUNT), int(IDC_NAME), int(IDC_FUNDS),
                   int(IDC_REDEEMABLE), int(IDC_NAV), int(IDC_INFO), int(IDC_SHARES)})
        SetItemText(id, {});
    for (int i = 0; i < 2; ++i)
        if (CPwdEdit* e = Password(i))
            e->ClearText();
    m_rawName.clear();
    // Forgetting the last code makes LookUpFund query again even if the same code is entered,
    // which is needed because the particulars have just been emptied.
    m_lastCode.clear();
    for (std::string& t : m_lastText)
        t.clear();
    // Taken from the field after the loop, because the code may have been kept. With an empty
    // entry here, the next rejected key would wipe the code on undo.
    m_lastText[0] = ItemText(IDC_CODE);
    if (m_mode == 3018 || m_mode == 3019 || m_mode == 3078)
        m_date->setDateTime(m_initialDate);
    update();
    if (focus)
        FocusItem(AccountForm() ? int(IDC_COMPANY) : int(IDC_CODE));
    // Only the account layout with password fields opens the on-screen keyboard by itself, and
    // only if its button is shown and it is not open already.
    if (AccountForm() && g_brokerSettings.QSUID != 14 && g_brokerSettings.QSUID != 17 &&
        !g_brokerSettings.KFSJJNEWKH && ItemShown(formkit::kKeyboardButton) && !KeyboardOpen())
        OpenKeyboard();
}

void JJBUY::ActivateForm()
{
    // A fund code may have been left by another form. Clearing the flag first means it is taken
    // once; the next activation then starts in the ordinary way.
    dispatch::HandedCode& s = Handed();
    if (s.fund && !AccountForm()) {
        s.fund = false;
        SetItemText(IDC_CODE, s.code.substr(0, 6));
        m_lastText[0] = ItemText(IDC_CODE);
        // The list refresh is put off until the look-up has ended, so the two requests do not run
        // together. AfterLookUpEnd posts it, which is why the flag must be set before LookUpFund
        // is called.
        m_refreshPending = true;
        FocusItem(IDC_SHARES);
        LookUpFund();
    } else {
        PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    }
}

void JJBUY::OnActivate()
{
    FocusItem(AccountForm() ? int(IDC_COMPANY) : int(IDC_CODE));
    if (m_mode == 3025)
        RefreshList();
}

// Names the field that follows the fund code in each mode. The key handling, the double click and
// the move after a complete code all rely on it.
int JJBUY::FirstEntryField() const
{
    switch (m_mode) {
    case 3025: return IDC_DIVIDEND;
    case 3026: return IDC_TARGET;
    case 3017: case 3019: return IDC_SHARES;
    default: return IDC_AMOUNT;
    }
}

// The holder has to be settled before the look-up, because LookUpFund sends m_holder's market and
// code with the request.
void JJBUY::MoveToFirstField()
{
    if (const ShareholderEntry* chosen = g_wtSession.CurrentShareholder())
        m_holder = *chosen;
    SelectShareholderForCode(m_holder, wtshell::TrimWhite(ItemText(IDC_CODE)).c_str(), 0);
    FocusItem(FirstEntryField(), true);
    LookUpFund();
}

// Puts back the last accepted text and sets the cursor behind it, so typing can go on at the end.
void JJBUY::UndoEdit(int id, const std::string& last)
{
    SetItemText(id, last);
    static_cast<QLineEdit*>(item(id))->setCursorPosition(int(last.size()));
}

// Slots 0 and 1 of m_lastText belong to the two code fields. A text with anything but digits is
// undone as a whole, which also covers pasted text that the key filter does not see.
void JJBUY::OnCodeEdited(int id)
{
    RestartIdleTimer();
    std::string& last = m_lastText[id == IDC_CODE ? 0 : 1];
    const std::string text = ItemText(id);
    if (!FundDigits(text)) {
        UndoEdit(id, last);
        return;
    }
    last = text;
    // With the automatic switch on, the sixth digit starts the look-up without Enter. The target
    // code of a conversion does not, since only the source fund is looked up.
    if (id == IDC_CODE && text.size() == 6 && g_accountSwitches.gpAutoConfirm)
        MoveToFirstField();
}

// Slots 2, 3 and 4 hold the last valid amount, shares and conversion shares. The limit applies to
// shares only: 10000000000 is still accepted, 10000000001 is undone.
void JJBUY::OnDecimalEdited(int id)
{
    RestartIdleTimer();
    std::string& last = m_lastText[id == IDC_AMOUNT ? 2 : id == IDC_SHARES ? 3 : 4];
    std::string text = ItemText(id);
    bool ok = FundDecimalText(text);
    if (ok && id != IDC_AMOUNT && !text.empty() && std::atof(text.c_str()) > kFundMaxShares)
        ok = false;
    if (!ok) {
        UndoEdit(id, last);
        return;
    }
    last = text;
}

void JJBUY::OnDigitsEdited(int id)
{
    RestartIdleTimer();
    std::string& last = m_lastText[id == IDC_DAY ? 5 : id == IDC_POSTAL ? 6 : 7];
    const std::string text = ItemText(id);
    const bool ok = id == IDC_TA ? (text.empty() || ValidateInputText(text, 3)) : FundDigits(text);
    if (!ok) {
        UndoEdit(id, last);
        return;
    }
    // Leading zeros are taken out of the day, so 05 is shown as 5. The stored text is read back
    // from the field afterwards and so matches what is displayed.
    if (id == IDC_DAY && !text.empty()) {
        const std::string shown = std::to_string(std::max(0, std::atoi(text.c_str())));
        if (shown != text)
            SetItemText(id, shown);
    }
    last = ItemText(id);
}

void JJBUY::StepAmount(int delta)
{
    RestartIdleTimer();
    const double v = std::clamp(std::atof(ItemText(IDC_AMOUNT).c_str()) + 0.01 * delta, 0.0, 10000.0);
    SetItemText(IDC_AMOUNT, formkit::FormatValue("%.2f", v));
    m_lastText[2] = ItemText(IDC_AMOUNT);
}

// Works on whole shares in steps of 100. The fraction is dropped first: 250.75 with one step up
// becomes 350.00. Below zero the value stays at 0.00.
void JJBUY::StepShares(int delta)
{
    RestartIdleTimer();
    const double whole = double(static_cast<long long>(std::atof(ItemText(IDC_SHARES).c_str())));
    const double v = std::clamp(whole + 100.0 * delta, 0.0, kFundMaxShares);
    SetItemText(IDC_SHARES, formkit::FormatValue("%.2f", v));
    m_lastText[3] = ItemText(IDC_SHARES);
}

// In mode 3041 the day stays within 1 to 28, the same range CheckTrade accepts.
void JJBUY::StepDay(int delta)
{
    RestartIdleTimer();
    const int low = m_mode == 3041 ? 1 : 0, high = m_mode == 3041 ? 28 : 30;
    const int v = std::clamp(std::atoi(ItemText(IDC_DAY).c_str()) + delta, low, high);
    SetItemText(IDC_DAY, std::to_string(v));
    m_lastText[5] = ItemText(IDC_DAY);
}

// ---- look-up ----

void JJBUY::AfterLookUpEnd()
{
    // Ends a look-up, whether it succeeded or not. Two things wait for it: the double click that
    // OnListDblClk switched off and a list refresh that ActivateForm put off. A new exit from the
    // look-up has to call this too, or the list would go on ignoring double clicks.
    if (m_dblClickPending) {
        m_dblClickPending = false;
        m_dblClickEnabled = true;
    }
    if (m_refreshPending) {
        m_refreshPending = false;
        PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    }
}

// Asks for the particulars of the code in the field. The query is skipped for a code that is
// incomplete or that is already shown; both cases still go through AfterLookUpEnd.
void JJBUY::LookUpFund()
{
    const std::string code = wtshell::TrimWhite(ItemText(IDC_CODE));
    if (code.size() != 6) {
        ClearEntry(1, 0);
        AfterLookUpEnd();
        return;
    }
    if (code == m_lastCode) {
        FocusItem(IDC_AMOUNT, true);
        AfterLookUpEnd();
        return;
    }
    // Noted before sending so that a repeated Enter does not ask twice. If sending fails,
    // ClearEntry empties it again and the next try goes out.
    m_lastCode = code;
    formkit::BroadcastStock('8', code);
    SetIdle(false);
    EnableOrderButton(false);
    const std::string holder = formkit::EntryCodeText(m_holder);
    // No request object counts as nothing sent, so the undo below covers both cases.
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryFundInfo(GetSafeHwnd(), code.c_str(), short(m_mode),
                                                                  m_holder.market, holder.c_str())
                         : 0;
    if (sent <= 0) {
        SetIdle(true);
        ClearEntry(1, 0);
        EnableOrderButton(true);
        AfterLookUpEnd();
    }
}

// Adds up field 413 over the holding lines of this fund, as one fund may take several lines:
// 1200.50 and 300 give 1500.5. It reads the shared reply parts, not this form's list, and returns
// 0 if none are loaded.
double JJBUY::SumAvailableShares() const
{
    if (!g_replyParts.payload)
        return 0;
    DictList shares(nullptr, 2107);
    shares.SetParts(&g_replyParts);
    const std::string code = wtshell::TrimWhite(ItemText(IDC_CODE));
    double sum = 0;
    shares.ForEachLine([&](const COrdicom& line, int) {
        const std::string fund = DictList::Field(line, 402, 31);
        if (fund.size() == 6 && fund == code)
            sum += std::atof(DictList::Field(line, 413, 31).c_str());
        return true;
    });
    return sum;
}

// Builds the text of the information box from one line of either a look-up answer or the fund
// list. Without the fund flag there is one fixed layout; with it, the last part depends on the
// mode.
std::string JJBUY::InformationText(const COrdicom& line) const
{
    auto f = [&](int id) { return DictList::Field(line, id, 63); };
    char text[2048];
    if (!g_loginFacts.fundFlag) {
        std::snprintf(text, sizeof text,
                      "          发行价格:    %s\r\n\r\n      最低持有份额:    %s\r\n      最高赎回份额:    %s\r\n\r\n"
                      "  个人最低认购金额:    %s\r\n  个人最高持有比例:    %s\r\n\r\n  法人最低认购金额:    %s\r\n"
                      "  法人最高持有比例:    %s",
                      f(418).c_str(), f(421).c_str(), f(422).c_str(), f(419).c_str(), f(423).c_str(), f(420).c_str(),
                      f(424).c_str());
        return text;
    }
    const char* head = "            发行价格:    %s\r\n\r\n        机构最高比例:    %s\r\n        个人最高比例:    %s";
    // The field numbers in more must stand in the order of the placeholders in tail, where the
    // line for institutions comes before the one for individuals. Hence 433 before 432 and not the
    // rising order.
    std::string tail;
    std::vector<int> more;
    switch (m_mode) {
    case 3015: case 3078:
        tail = "\r\n\r\n    法人最高认购金额:    %s\r\n    个人最高认购金额:    %s";
        more = {433, 432};
        break;
    case 3016: case 3018:
        tail = "\r\n\r\n法人首次申购最低资金:    %s\r\n个人首次申购最低资金:    %s\r\n\r\n法人追加申购最低资金:    %s\r\n"
               "个人追加申购最低资金:    %s";
        more = {435, 434, 437, 436};
        break;
    case 3017: case 3019:
        tail = "\r\n\r\n法人基金最少赎回份额:    %s\r\n个人基金最少赎回份额:    %s";
        more = {439, 438};
        break;
    case 3026:
        tail = "\r\n\r\n法人基金最少转换份额:    %s\r\n个人基金最少转换份额:    %s";
        more = {441, 440};
        break;
    default: break;
    }
    // The format is ours: each %s takes one value in order.
    const std::string format = std::string(head) + tail;
    // The three values of the common head come first. A redemption thus fills in 418, 430, 431,
    // 439 and 438.
    std::vector<std::string> values = {f(418), f(430), f(431)};
    for (int id : more)
        values.push_back(f(id));
    std::string out;
    size_t v = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // Each placeholder uses up one value. If values run out the place stays empty, and a
        // percent sign inside a value is copied as it is, because only the format is searched.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            out += v < values.size() ? values[v++] : std::string();
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Fills the fields from the answer to LookUpFund. Each failing path clears the particulars but
// keeps the code, enables the order button and ends the look-up.
void JJBUY::OnInfoAnswer(const FormReply& r)
{
    SetIdle(true);
    if (!r.HasPayload() || r.GatewayError() != 0) {
        if (r.HasPayload())
            ReleaseRequestSlot();
        ClearEntry(1, 1);
        EnableOrderButton(true);
        AfterLookUpEnd();
        return;
    }
    COrdicom rows(&g_wtDict);
    // An answer that opens but has no first line is treated like a refusal, as there would be
    // nothing to read.
    if (!r.Open(rows, 2111) || rows.GetReturnNo() != 0 || rows.MoveToLine(1) != 0) {
        ReleaseRequestSlot();
        ClearEntry(1, 0);
        EnableOrderButton(true);
        AfterLookUpEnd();
        return;
    }
    AfterLookUpEnd();
    // The dividend and conversion layouts have no row for available funds.
    if (m_mode != 3025 && m_mode != 3026)
        SetItemText(IDC_FUNDS, DictList::Field(rows, 301, 31));
    if (m_mode == 3017 || m_mode == 3019)
        SetItemText(IDC_REDEEMABLE, formkit::FormatValue("%.3f", SumAvailableShares()));
    if (m_mode == 3026)
        SetItemText(IDC_NAV, formkit::FormatValue("%.3f", SumAvailableShares()));
    else
        SetItemText(IDC_NAV_LABEL, "基金净值:");
    // Cut to 99 bytes without splitting a double-byte character. The same text is used in the
    // confirmation of the order.
    m_rawName = CutAtWholeCharacter(DictList::Field(rows, 403, 255), 99);
    SetItemText(IDC_NAME, m_rawName);
    if (m_mode != 3026)
        SetItemText(IDC_NAV, CutAtWholeCharacter(DictList::Field(rows, 406, 63), 30));
    SetItemText(IDC_INFO, InformationText(rows));
    ReleaseRequestSlot();
    // With this setting a second query asks for the present dividend mode. The busy state was
    // ended at the top of this method, so it has to be set again for the new request.
    if (g_brokerSettings.KFSJJFHXX && g_linkState.request) {
        const std::string holder = formkit::EntryCodeText(m_holder);
        if (g_linkState.request->SendQueryFundDividendMode(GetSafeHwnd(), short(m_mode), m_lastCode.c_str(),
                                                           m_holder.market, holder.c_str()) > 0)
            SetIdle(false);
    }
    EnableOrderButton(true);
}

// Shows the present dividend setting in the place of the net value and changes the caption to
// match. If the answer fails, what OnInfoAnswer wrote there stays.
void JJBUY::OnDividendSettingAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    if (r.HasPayload() && r.GatewayError() == 0 && r.Open(rows, 2139) && rows.GetReturnNo() == 0 &&
        rows.GetLineCount() > 0 && rows.MoveToLine(1) == 0) {
        SetItemText(IDC_NAV_LABEL, "当前设置:");
        SetItemText(IDC_NAV, CutAtWholeCharacter(DictList::Field(rows, 445, 63), 30));
    }
    SetIdle(true);
    if (r.HasPayload())
        ReleaseRequestSlot();
    EnableOrderButton(true);
}

// ---- the order ----

void JJBUY::FailCheck(const std::string& text, int icon, int focus, bool select)
{
    // The common way out of a failed check: message first, then focus, since the box takes the
    // focus while it is open. It also frees m_orderBusy; a check that returned without doing so
    // would make OnOrder ignore every later click.
    Box(text, icon);
    FocusItem(focus, select);
    m_orderBusy = false;
}

// False means the customer has been told and nothing may be sent. A filled warning does not stop
// the order: it is only shown in the confirmation, because the broker has the last word on funds
// and shares.
bool JJBUY::CheckTrade(std::string& warning)
{
    const FundModeRow& m = *FundModeOf(m_mode);
    const std::string word = m.word;
    const QDateTime now = QDateTime::currentDateTime();
    if (m_mode == 3017 || m_mode == 3019) {
        const std::string shares = ItemText(IDC_SHARES);
        if (shares.empty())
            return FailCheck("请输入" + word + "份数!", 64, IDC_SHARES, false), false;
        // Text that is not a number reads as 0 here, so a lone point is turned down in the same
        // way as 0.00.
        if (!(std::atof(shares.c_str()) > 0))
            return FailCheck("输入的" + word + "份数无效!", 48, IDC_SHARES, true), false;
        if (m_mode == 3019 && m_date->dateTime() <= now)
            return FailCheck("请输入有效的预赎日期!", 64, IDC_DATE, false), false;
        // With 1500.500 shares available and 2000 typed, the warning is set and the order can
        // still go out.
        if (std::atof(ItemText(IDC_REDEEMABLE).c_str()) < std::atof(shares.c_str()))
            warning = word + "份数大于已有份数,";
        return true;
    }
    if (m_mode == 3025) {
        if (m_dividend->currentIndex() < 0)
            return FailCheck("请选择投资方式!", 64, IDC_DIVIDEND, false), false;
        return true;
    }
    if (m_mode == 3026) {
        const std::string target = wtshell::TrimWhite(ItemText(IDC_TARGET));
        if (target.empty())
            return FailCheck("请输入转入基金代码!", 64, IDC_TARGET, false), false;
        // A fund cannot be converted into itself. The general length check of the target comes
        // last, after the shares have been checked.
        if (target.size() == 6 && target == wtshell::TrimWhite(ItemText(IDC_CODE)))
            return FailCheck("转入代码和转出代码相同，请重新输入!", 64, IDC_TARGET, true), false;
        const std::string shares = ItemText(IDC_CONVERT_SHARES);
        if (shares.empty())
            return FailCheck("请输入转换份额!", 64, IDC_CONVERT_SHARES, false), false;
        if (!(std::atof(shares.c_str()) > 0))
            return FailCheck("输入的转换份额无效!", 48, IDC_CONVERT_SHARES, true), false;
        if (target.size() != 6)
            return FailCheck("输入的转入基金代码无效!", 48, IDC_TARGET, true), false;
        return true;
    }
    const std::string amount = ItemText(IDC_AMOUNT);
    if (amount.empty())
        return FailCheck("请输入" + word + "金额", 64, IDC_AMOUNT, false), false;
    if (!(std::atof(amount.c_str()) > 0))
        return FailCheck("输入的" + word + "金额无效", 48, IDC_AMOUNT, true), false;
    if (m_mode == 3041) {
        const std::string day = ItemText(IDC_DAY);
        if (day.empty())
            return FailCheck("请输入每月扣款日期!", 64, IDC_DAY, false), false;
        // Every month has a day 28, so a day in this range exists in each month. Typing can still
        // enter values up to three digits, which is why the range is tested again here.
        const int d = std::atoi(day.c_str());
        if (d < 1 || d > 28)
            return FailCheck("输入的每月扣款日期无效!(1--28)", 48, IDC_DAY, true), false;
        if (m_date->dateTime() < now)
            return FailCheck("请输入有效的开始日期!", 64, IDC_DATE, false), false;
    }
    if (std::atof(ItemText(IDC_FUNDS).c_str()) < std::atof(amount.c_str()))
        warning = word + "金额大于可用资金,";
    return true;
}

void JJBUY::OnOrder()
{
    RestartIdleTimer();
    if (m_orderBusy)
        return;
    // Taken before the checks, so that a second click while a message box is open does nothing.
    // FailCheck, a declined confirmation, a failed request or the answer frees it.
    m_orderBusy = true;
    if (AccountForm()) {
        SubmitAccountForm();
        return;
    }
    const std::string code = wtshell::TrimWhite(ItemText(IDC_CODE));
    const char* side = m_mode == 3026 ? "转出" : "";
    if (code.empty())
        return FailCheck(std::string("请输入") + side + "基金代码!", 64, IDC_CODE, false);
    if (code.size() != 6)
        return FailCheck(std::string("输入的") + side + "基金代码无效!", 48, IDC_CODE, true);
    std::string warning;
    if (!CheckTrade(warning))
        return;
    // Completes the sentence that CheckTrade began; without a warning the confirmation ends after
    // the order data.
    if (!warning.empty())
        warning += "交易可能不会成功!";
    ConfirmAndSend(warning);
}

// Shows the order in the words of its mode and sends it only if the customer agrees. The request
// depends on the mode: conversion, dividend setting, or a fund trade with the kind from the mode
// table.
void JJBUY::ConfirmAndSend(const std::string& warning)
{
    const std::string code = wtshell::TrimWhite(ItemText(IDC_CODE));
    const double amount = std::atof(ItemText(IDC_AMOUNT).c_str());
    const double shares = std::atof(ItemText(IDC_SHARES).c_str());
    const QDate d = m_date->date();
    const char* n = m_rawName.c_str();
    const char* w = warning.c_str();
    const char* c = code.c_str();
    char text[2048];
    switch (m_mode) {
    case 3015: std::snprintf(text, sizeof text, "你确定要认购 '%s  %s' 吗?\r\n金额: %.2f.\r\n\r\n%s", c, n, amount, w); break;
    case 3016: std::snprintf(text, sizeof text, "你确定要申购 '%s  %s' 吗?\r\n金额: %.2f.\r\n\r\n%s", c, n, amount, w); break;
    case 3017: std::snprintf(text, sizeof text, "你确定要赎回 '%s  %s' 吗?\r\n份数: %.2f.\r\n\r\n%s", c, n, shares, w); break;
    case 3018:
        std::snprintf(text, sizeof text, "你确定要预约申购 '%s  %s' 吗?\r\n金额: %.2f.\r\n预约日期: %04d年%02d月%02d日.\r\n\r\n%s",
                      c, n, amount, d.year(), d.month(), d.day(), w);
        break;
    case 3019:
        std::snprintf(text, sizeof text, "你确定要预约赎回 '%s  %s' 吗?\r\n份数: %.2f\r\n预约日期:%04d年%02d月%02d日.\r\n\r\n%s",
                      c, n, shares, d.year(), d.month(), d.day(), w);
        break;
    case 3041:
        std::snprintf(text, sizeof text,
                      "你确定要定期定额申购 '%s  %s' 吗?\r\n委托金额: %.2f\r\n开始日期:%04d年%02d月%02d日\r\n每月扣款日期:%s号\r\n\r\n%s",
                      c, n, amount, d.year(), d.month(), d.day(), ItemText(IDC_DAY).c_str(), w);
        break;
    case 3078:
        std::snprintf(text, sizeof text, "你确定要预约认购 '%s  %s' 吗?\r\n金额: %.2f.\r\n预约日期: %04d年%02d月%02d日.\r\n\r\n%s",
                      c, n, amount, d.year(), d.month(), d.day(), w);
        break;
    case 3025:
        std::snprintf(text, sizeof text, "你确定要把 %s %s 的分红方式改为 %s 吗?", c, n,
                      ItemText(IDC_DIVIDEND).c_str());
        break;
    default:
        std::snprintf(text, sizeof text, "你确定要把基金 %s 转换为基金 %s 吗?\r\n转换份额: %s", c,
                      wtshell::TrimWhite(ItemText(IDC_TARGET)).c_str(), ItemText(IDC_CONVERT_SHARES).c_str());
        break;
    }
    if (!Confirm(text)) {
        m_orderBusy = false;
        return;
    }
    // Set before sending, so the form is already locked when the answer arrives. The failure
    // branch below undoes both.
    EnableOrderButton(false);
    SetIdle(false);
    const std::string holder = formkit::EntryCodeText(m_holder);
    const short tag = short(m_mode);
    CWtRequest* req = g_linkState.request;
    int sent = 0;
    const char* failed = "开放式基金交易请求提交失败!";
    if (m_mode == 3026) {
        failed = "开放式基金转换请求提交失败!";
        sent = req ? req->SendConvertFund(GetSafeHwnd(), c, wtshell::TrimWhite(ItemText(IDC_TARGET)).c_str(),
                                          ItemText(IDC_CONVERT_SHARES).c_str(), tag, m_holder.market, holder.c_str())
                   : 0;
    } else if (m_mode == 3025) {
        failed = "开放式基金分红设置请求提交失败!";
        sent = req ? req->SendSetFundDividendMode(GetSafeHwnd(), c, m_dividend->currentData().toInt(), tag,
                                                  m_holder.market, holder.c_str(), 0)
                   : 0;
    } else {
        // Only the reserved and periodic modes carry a date; the others send an empty text.
        std::string date;
        if (m_mode == 3018 || m_mode == 3019 || m_mode == 3078 || m_mode == 3041)
            date = FundDate(m_date->dateTime());
        // The kind comes from the mode table, so mode 3017 sends kind 2. The day field is hidden
        // outside mode 3041, and an empty one is sent as 0.
        sent = req ? req->SendFundTrade(GetSafeHwnd(), GetFundTradeKind(m_mode), c, ItemText(IDC_AMOUNT).c_str(),
                                        ItemText(IDC_SHARES).c_str(), date.c_str(), tag, m_holder.market,
                                        holder.c_str(), std::atoi(ItemText(IDC_DAY).c_str()))
                   : 0;
    }
    if (sent <= 0) {
        SetIdle(true);
        Box(failed, 48);
        EnableOrderButton(true);
        m_orderBusy = false;
        return;
    }
    // For this broker id the lock ends as soon as the request is out, not when its answer comes.
    // The order button itself stays disabled until then.
    if (g_brokerSettings.QSUID == 14)
        m_orderBusy = false;
}

// The common end of an answered order. Clearing also forgets the last fund code, so entering the
// same fund again brings a new look-up.
void JJBUY::EndOrder(bool clear)
{
    EnableOrderButton(true);
    if (clear)
        ClearEntry(0, 1);
    m_orderBusy = false;
    FocusItem(IDC_CODE);
}

// Reports the result of a fund trade and readies the form for the next one, whether the order was
// accepted or not.
void JJBUY::OnTradeAnswer(const FormReply& r)
{
    SetIdle(true);
    if (!r.HasPayload()) {
        Box(m_functionText + "请求不成功!", 48);
    } else if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(m_functionText + "交易请求不成功!" + GetGatewayErrorText(r.GatewayError()), 48);
    } else {
        COrdicom rows(&g_wtDict);
        // The periodic purchase is answered in structure 2131, the other trades in 2101; the wrong
        // number would read the fields wrongly.
        if (formkit::OpenOrderRows(*this, r, rows, m_mode == 3041 ? 2131 : 2101, m_functionText)) {
            rows.MoveToLine(1);
            // Copied into a string before the request slot is released, as the message box below
            // still needs it.
            const std::string contract = DictList::Field(rows, 146, 63);
            formkit::LogContract(*this, contract);
            ReleaseRequestSlot();
            Box(m_functionText + "交易,证券系统返回的合同号:" + contract, 64);
            // The funds are asked for again only with this setting on and a login text that begins
            // with Y; rfind from position 0 tests just that first character.
            if (g_brokerSettings.LESSPRESSURE && g_wtSession.loginAccountText.rfind('Y', 0) == 0 &&
                g_linkState.request) {
                const std::string holder = formkit::EntryCodeText(m_holder);
                g_linkState.request->SendQueryFunds(GetSafeHwnd(), m_holder.market, holder.c_str(),
                                                    GetCurrencyOfMarketType(m_holder.market), short(m_mode), 0, 0, 0);
            }
        }
    }
    EndOrder(true);
    if (m_mode == 3017 || m_mode == 3019) {
        // A redemption changes the holdings, so they are fetched again. Until OnShareAnswer or a
        // failed request clears the flag, FillShareList leaves the list as it is and does not show
        // half-fetched rows.
        formkit::Shell().listFillBlocked = 1;
        RefreshList();
    }
}

// Serves both the dividend setting and the conversion; what is the text that opens each message.
// Refusal reason and contract number are copied out before the slot is released.
void JJBUY::OnSimpleAnswer(const FormReply& r, const char* what)
{
    SetIdle(true);
    const std::string w = what;
    if (!r.HasPayload()) {
        Box(w + "请求不成功!", 48);
    } else if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(w + "请求不成功!" + GetGatewayErrorText(r.GatewayError()), 48);
    } else {
        COrdicom rows(&g_wtDict);
        if (!r.Open(rows, 2101)) {
            ReleaseRequestSlot();
            Box("创建字典数据错误", 64);
        } else if (rows.GetReturnNo() != 0) {
            const std::string reason = formkit::RefusalReason(rows);
            ReleaseRequestSlot();
            Box(w + formkit::BrokerJoint(",证券系统返回的原因:\r\n", ",") + reason, 48);
        } else {
            rows.MoveToLine(1);
            const std::string contract = DictList::Field(rows, 146, 63);
            ReleaseRequestSlot();
            Box(w + ",证券系统返回的合同号:" + contract, 64);
        }
    }
    EndOrder(true);
}

// ---- account forms ----

void JJBUY::SubmitAccountForm()
{
    // The item data is the company's index in the fund company table; -1 stands for no choice.
    const int company = m_company->currentIndex() >= 0 ? m_company->currentData().toInt() : -1;
    if (company < 0)
        return FailCheck("请选择基金公司", 64, IDC_COMPANY, false);
    // Starts zeroed and is sent that way by the forms that have no password.
    SecurePwdRecord pwd {};
    std::string fund, idCard = ItemText(IDC_ID_CARD), postal = ItemText(IDC_POSTAL),
                      address = ItemText(IDC_ADDRESS), phone = ItemText(IDC_PHONE),
                      ta = wtshell::TrimWhite(ItemText(IDC_TA)),
                      account = wtshell::TrimWhite(ItemText(IDC_FUND_ACCOUNT));
    const int q = g_brokerSettings.QSUID;
    if (q == 14 || q == 15 || q == 17) {
        // No further check; no password goes out.
    } else if (g_brokerSettings.KFSJJNEWKH) {
        // With no fund to choose there is no message, so the lock has to be freed here and not by
        // FailCheck.
        if (m_fundCombo->currentIndex() < 0) {
            m_orderBusy = false;
            return;
        }
        char code[16];
        // The combo keeps the code as a number, which loses leading zeros. The format restores
        // them: 1234 becomes 001234.
        std::snprintf(code, sizeof code, "%06d", m_fundCombo->currentData().toInt());
        fund = code;
        idCard = wtshell::TrimWhite(idCard);
        postal = wtshell::TrimWhite(postal);
        address = wtshell::TrimWhite(address);
        phone = wtshell::TrimWhite(phone);
    } else {
        CPwdEdit* p = Password(0);
        CPwdEdit* c = Password(1);
        if (!p || p->plainLength() == 0)
            return FailCheck("请设置基金资金帐户的资金密码", 64, IDC_PASSWORD, false);
        if (m_mode == 3039) {
            if (ta.empty())
                return FailCheck("请输入基金TA代码", 64, IDC_TA, false);
        } else {
            if (!c || c->plainLength() == 0)
                return FailCheck("请确认基金资金帐户的资金密码", 64, IDC_CONFIRM, false);
            // The second password is held only for the comparison and wiped at once, before the
            // branch that may return.
            SecurePwdRecord second {};
            c->GetSecureText(&second);
            const bool same = p->IsSameSecureText(&second) != 0;
            formkit::WipeRecord(second);
            if (!same) {
                // Both fields are emptied, since the customer cannot see which of the two was
                // mistyped.
                p->ClearText();
                c->ClearText();
                return FailCheck("两次输入的资金密码不一致，请重新输入!", 64, IDC_PASSWORD, false);
            }
        }
        if (idCard.empty())
            return FailCheck("请输入身份证号码!", 64, IDC_ID_CARD, false);
        if (m_sex->currentIndex() < 0)
            return FailCheck("请选择性别!", 64, IDC_SEX, false);
        if (wtshell::TrimWhite(postal).empty())
            return FailCheck("请输入邮政编码!", 64, IDC_POSTAL, false);
        if (wtshell::TrimWhite(address).empty())
            return FailCheck("请输入详细地址!", 64, IDC_ADDRESS, false);
        // Read only after the last check, so none of the early returns leaves a filled record
        // behind.
        p->GetSecureText(&pwd);
    }
    SetIdle(false);
    EnableOrderButton(false);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendOpenFundAccount(
                               GetSafeHwnd(), short(m_mode), m_requestFunction, m_accountKind, pwd, company,
                               idCard.c_str(), std::max(m_sex->currentIndex(), 0), postal.c_str(), address.c_str(),
                               ta.c_str(), account.c_str(), fund.c_str(), phone.c_str())
                         : 0;
    // Wiped straight after the call, whether or not the request went out.
    formkit::WipeRecord(pwd);
    if (sent <= 0) {
        SetIdle(true);
        EnableOrderButton(true);
        Box(m_functionText + "请求提交失败!", 48);
    }
    m_orderBusy = false;
}

// Ends the busy state before looking at the answer, so each outcome leaves the form usable. The
// reply is decoded with m_replyStructure, by default the request number plus one.
void JJBUY::OnAccountAnswer(const FormReply& r)
{
    SetIdle(true);
    EnableOrderButton(true);
    m_orderBusy = false;
    if (!r.HasPayload()) {
        Box(m_functionText + "失败!", 48);
        return;
    }
    COrdicom rows(&g_wtDict);
    if (r.GatewayError() != 0)
        Box(m_functionText + "失败!\r\n" + GetGatewayErrorText(r.GatewayError()), 48);
    else if (!r.Open(rows, m_replyStructure))
        Box(m_functionText + "失败!创建字典数据失败!", 48);
    else if (rows.GetReturnNo() != 0)
        Box(m_functionText + "失败!\r\n" + formkit::RefusalReason(rows), 48);
    else {
        // Only kind 0, the opening of an account, hands back field 121, which the session keeps
        // for later use.
        if (m_accountKind == 0 && rows.MoveToLine(1) == 0)
            g_wtSession.answerField121 = DictList::Field(rows, 121, 31);
        Box("开户成功!", 64);
    }
    ReleaseRequestSlot();
}

void JJBUY::FillCompanyCombo()
{
    m_company->clear();
    // The count is held within the table size, so a wrong count cannot lead past the entries.
    const int n = std::clamp(g_fundCompanyTable.count, 0, FundCompanyTable::kMaxEntries);
    for (int i = 0; i < n; ++i) {
        const FundCompanyEntry& e = g_fundCompanyTable.entries[i];
        // strnlen stops at the end of the array, because a code or name that fills it may have no
        // closing zero.
        const std::string code(e.code, strnlen(e.code, sizeof e.code));
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        // The index is stored with the item and is what SubmitAccountForm sends as the company.
        m_company->addItem(wtshell::DisplayText(code + "  " + name), i);
    }
    if (n > 0) {
        m_company->setCurrentIndex(0);
        FocusItem(IDC_COMPANY);
    }
}

// Collects the companies page by page in the global table. Return number 0 is the last page, 2
// means there are more; a failed answer still fills the combo with what has arrived so far.
void JJBUY::OnCompanyAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    bool asked = false;
    if (r.HasPayload() && r.GatewayError() == 0 && r.Open(rows, 2125) &&
        (rows.GetReturnNo() == 0 || rows.GetReturnNo() == 2)) {
        const int ret = rows.GetReturnNo();
        for (int i = 1; i <= rows.GetLineCount(); ++i) {
            if (rows.MoveToLine(i) != 0)
                break;
            AddFundCompany(DictList::Field(rows, 426, 63).c_str(), DictList::Field(rows, 401, 255).c_str());
        }
        ReleaseRequestSlot();
        // The page limit is tested before the question, so the customer is not asked about a page
        // that would not be fetched.
        if (ret == 2 && ++m_parts < kFundMaxParts && AskMore() && g_linkState.request &&
            g_linkState.request->SendQueryFundCompanies(GetSafeHwnd(), short(m_mode), 1) > 0)
            asked = true;
    } else if (r.HasPayload()) {
        ReleaseRequestSlot();
    }
    if (asked)
        return;
    FillCompanyCombo();
    // The change form, and the opening form that lists funds, ask for the
    // fund list once the companies are in.
    if ((m_mode == 3040 || (m_mode == 3033 && g_brokerSettings.KFSJJNEWKH)) && g_linkState.request) {
        // Account modes have no list structure, so m_rows has not been bound to the fund buffer
        // before. OnFundListAnswer decodes with this structure, which therefore must be set before
        // the request goes out.
        m_rows.SetParts(&g_fundListParts);
        m_rows.SetStructure(2117);
        m_rows.BeginPaging();
        // The pages counted so far were companies; the fund list starts its own count.
        m_parts = 0;
        if (g_linkState.request->SendQueryFundList(GetSafeHwnd(), m_mode) > 0)
            return;
    }
    SetIdle(true);
    EnableOrderButton(true);
}

void JJBUY::FillFundCombo()
{
    // Emptied first: a refresh would otherwise add the funds again.
    m_fundCombo->clear();
    // Reads the fund pages kept in the global buffer and not the last reply, so pages fetched
    // earlier are included.
    if (!g_fundListParts.payload)
        return;
    COrdicom rows(&g_wtDict);
    if (rows.CreateStruct(2117, g_fundListParts.payload, g_fundListParts.length) != 0)
        return;
    for (int i = 1; i <= rows.GetLineCount(); ++i) {
        if (rows.MoveToLine(i) != 0)
            break;
        const std::string name = CutAtWholeCharacter(DictList::Field(rows, 403, 63), 9);
        const std::string code = DictList::Field(rows, 402, 6);
        // The number stands in for the six-digit code; SubmitAccountForm pads it again.
        m_fundCombo->addItem(wtshell::DisplayText(name), std::atoi(code.c_str()));
    }
    if (m_fundCombo->count() > 0)
        m_fundCombo->setCurrentIndex(0);
}

// ---- lists ----

bool JJBUY::AskMore()
{
    // The answer stays 0 unless the box sets it, so anything but a clear yes ends the fetch.
    int answer = 0;
    Box("记录太多,是否继续查询未完记录?", 64, "提示", 4, &answer);
    return answer == IDYES;
}

// Starts the fetch that suits the mode: companies for the account forms, holdings for the share
// modes, funds for the rest. A request that does not go out ends the busy state here, because no
// answer will do it.
void JJBUY::RefreshList()
{
    CWtRequest* req = g_linkState.request;
    m_parts = 0;
    if (AccountForm()) {
        SetIdle(false);
        // Emptied before asking, since each answer page only adds companies to the table.
        ClearFundCompanies();
        int sent = req ? req->SendQueryFundCompanies(GetSafeHwnd(), short(m_mode), 1) : 0;
        if (sent <= 0)
            SetIdle(true);
        return;
    }
    if (ShareMode()) {
        SetIdle(false);
        m_rows.BeginPaging();
        if (SendShareQuery(0) <= 0) {
            SetIdle(true);
            formkit::Shell().listFillBlocked = 0;
        }
        return;
    }
    // Fund pages already in the buffer are shown again without a new query. Holdings are asked for
    // each time, because orders change them.
    if (m_rows.HasRows()) {
        FillFundList();
        SetIdle(true);
        return;
    }
    SetIdle(false);
    m_rows.BeginPaging();
    if (!req || req->SendQueryFundList(GetSafeHwnd(), m_mode) <= 0) {
        SetIdle(true);
        formkit::Shell().listFillBlocked = 0;
    }
}

// received is the number of rows already held; 0 starts from the beginning.
int JJBUY::SendShareQuery(int received)
{
    return formkit::AskChosenHolderList(GetSafeHwnd(), 2106, received, -1, m_mode);
}

// Takes one page of the fund list. With return number 2 the customer decides whether to go on;
// with 0 the next page is asked for whenever TakePage reports more. If no further request goes
// out, the pages received so far are shown.
void JJBUY::OnFundListAnswer(const FormReply& r)
{
    int ret = -1;
    if (r.HasPayload() && r.GatewayError() == 0) {
        COrdicom rows(&g_wtDict);
        if (r.Open(rows, m_rows.Structure()))
            ret = rows.GetReturnNo();
    }
    // The page has to be taken before the request slot is released below.
    const DictList::Page page = (ret == 0 || ret == 2) ? m_rows.TakePage(r) : DictList::Page::Failed;
    if (r.HasPayload())
        ReleaseRequestSlot();
    bool again = false;
    if (page != DictList::Page::Failed && ++m_parts < kFundMaxParts) {
        if (ret == 2)
            again = AskMore();
        else
            again = page == DictList::Page::More;
    }
    if (again && g_linkState.request && g_linkState.request->SendQueryFundList(GetSafeHwnd(), m_mode) > 0)
        return;
    SetIdle(true);
    formkit::Shell().listFillBlocked = 0;
    if (AccountForm())
        FillFundCombo();
    else
        FillFundList();
    EnableOrderButton(true);
}

// Shows only the funds whose status, the first character of field 425, fits the mode; broker id 17
// has rules of its own. A fund without a status counts as a zero character: the subscription modes
// leave it out, while the purchase modes show it except for broker id 17.
int JJBUY::FillFundList()
{
    const int q = g_brokerSettings.QSUID;
    const int mode = m_mode;
    const DictList::LineFilter filter = [q, mode](const COrdicom& line) {
        const std::string status = DictList::Field(line, 425, 7);
        const char s = status.empty() ? '\0' : status[0];
        if (q == 17) {
            if (mode == 3015)
                return s == '1';
            if (mode == 3016 || mode == 3018)
                return s == '0' || s == '2' || s == '7' || s == '8';
            return true;
        }
        if (mode == 3015 || mode == 3078)
            return s == '1';
        if (mode == 3016 || mode == 3018)
            return s != '4' && s != '5' && s != 'a';
        return true;
    };
    const int n = m_rows.Fill(filter, wtshell::SchemeColour(4));
    // Posted, so the sorting runs after this call has returned and the rows are in place.
    PostMessage(m_list->GetSafeHwnd(), formkit::kMsgListSort, 0, 0);
    return n;
}

void JJBUY::OnShareAnswer(const FormReply& r)
{
    int ret = -1;
    if (r.HasPayload() && r.GatewayError() == 0) {
        COrdicom rows(&g_wtDict);
        if (r.Open(rows, 2107))
            ret = rows.GetReturnNo();
    }
    const DictList::Page page = ret == 0 ? m_rows.TakePage(r) : DictList::Page::Failed;
    if (r.HasPayload())
        ReleaseRequestSlot();
    // Further pages are fetched without asking, each starting behind the rows already received, up
    // to the page limit.
    if (page == DictList::Page::More && ++m_parts < kFundMaxParts && SendShareQuery(m_rows.RowsReceived()) > 0)
        return;
    SetIdle(true);
    // Has to be cleared before FillShareList, which otherwise returns at once and leaves the list
    // unchanged.
    formkit::Shell().listFillBlocked = 0;
    FillShareList();
    EnableOrderButton(true);
}

int JJBUY::FillShareList()
{
    // While a fetch is running, a fill asked for from outside, such as kMsgMarketFilter, is turned
    // away here.
    if (formkit::Shell().listFillBlocked || !ShareMode())
        return 0;
    return m_rows.Fill({}, wtshell::SchemeColour(4));
}

void JJBUY::OnListDblClk(int row)
{
    RestartIdleTimer();
    if (!m_dblClickEnabled || row < 0)
        return;
    // Further double clicks are ignored until the look-up started below has ended, as they would
    // change the code while its answer is on the way.
    m_dblClickEnabled = false;
    COrdicom line(&g_wtDict);
    if (!m_rows.OpenRow(row, line)) {
        m_dblClickEnabled = true;
        return;
    }
    SetItemText(IDC_CODE, DictList::Field(line, 402, 6));
    m_lastText[0] = ItemText(IDC_CODE);
    // A line of the fund list already holds name, net value and particulars, so they are shown at
    // once. A line of holdings has a different structure and gives only the code.
    if (!ShareMode()) {
        SetItemText(IDC_NAV, CutAtWholeCharacter(DictList::Field(line, 406, 63), 30));
        m_rawName = CutAtWholeCharacter(DictList::Field(line, 403, 255), 99);
        SetItemText(IDC_NAME, m_rawName);
        SetItemText(IDC_INFO, InformationText(line));
    }
    // Set before LookUpFund, because that call may end the look-up itself, for instance when the
    // code is already shown, and AfterLookUpEnd then has to find the flag.
    m_dblClickPending = true;
    FocusItem(FirstEntryField() == IDC_DIVIDEND ? int(IDC_AMOUNT) : FirstEntryField(), true);
    if (const ShareholderEntry* chosen = g_wtSession.CurrentShareholder())
        m_holder = *chosen;
    SelectShareholderForCode(m_holder, ItemText(IDC_CODE).c_str(), 0);
    LookUpFund();
}

void JJBUY::TakeMode(int value)
{
    if (!FundModeOf(value))
        return;
    // Before OnInitialUpdate has run, a known id simply replaces the mode, so the last one given
    // counts. Afterwards only a change between 3041 and 3078 is taken; other ids are ignored.
    if (!m_initialised) {
        m_mode = value;
        SetFormTag(value);
    } else if (value != m_mode && (value == 3041 || value == 3078) && (m_mode == 3041 || m_mode == 3078)) {
        // The periodic purchase and the reserved subscription share one
        // slot: the form takes the mode it is opened for, or it would
        // go on sending the other one's orders.
        m_mode = value;
        SetFormTag(value);
        // The two modes differ in rows, list structure and buffer, so the whole form is laid out
        // and bound again. This also clears the entry.
        ApplyMode();
    }
}

// ---- messages ----

void JJBUY::OnErrorReply()
{
    // The answer will not come: the order and the busy state end here, and
    // a list fill waiting for a share answer is let go.
    SetIdle(true);
    m_orderBusy = false;
    EnableOrderButton(true);
    formkit::Shell().listFillBlocked = 0;
    AfterLookUpEnd();
}

LRESULT JJBUY::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        if (formkit::HoldFormsForList()) {
            RefreshList();
        }
        return 0;
    case formkit::kMsgColours:
        if (!(m_mode == 3025 || m_mode == 3026 || AccountForm()))
            formkit::ApplyListColours(m_list);
        update();
        return 0;
    case formkit::kMsgResetList: formkit::EmptyList(m_list); return 0;
    case formkit::kMsgExport: PostMessage(m_list->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0); return 0;
    // Returns the number of rows now shown, 0 if the fill was held back or the mode has no
    // holdings.
    case formkit::kMsgMarketFilter: return FillShareList();
    case WM_TIMER:
        // A tick counts only while a request is out and the link is down. OnErrorReply then ends
        // the wait, and its SetIdle(true) stops this timer.
        if (UINT_PTR(wParam) == kFundLinkWatch && !Idle() && !formkit::LinkConnected())
            OnErrorReply();
        return 0;
    default: return SecureForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys ----

int JJBUY::NextField(int id) const
{
    // Gives the field that Enter and Down lead to, or 0 after the last one, where Enter submits.
    if (AccountForm()) {
        static const int ring[] = {IDC_COMPANY, IDC_PASSWORD, IDC_CONFIRM, IDC_TA, IDC_FUND_COMBO, IDC_PHONE,
                                   IDC_FUND_ACCOUNT, IDC_ID_CARD, IDC_SEX, IDC_POSTAL, IDC_ADDRESS};
        bool after = false;
        for (int r : ring) {
            // One ring serves the various account layouts because hidden or disabled fields are
            // passed over. In mode 3039 the confirmation is hidden, so the password is followed by
            // the TA field.
            if (after && ItemShown(r) && ItemEnabled(r))
                return r;
            after = after || r == id;
        }
        return 0;
    }
    switch (id) {
    case IDC_CODE: return FirstEntryField();
    case IDC_AMOUNT: return m_mode == 3041 ? IDC_DAY : (m_mode == 3018 || m_mode == 3078) ? IDC_DATE : 0;
    case IDC_DAY: return IDC_DATE;
    case IDC_SHARES: return m_mode == 3019 ? IDC_DATE : 0;
    case IDC_TARGET: return IDC_CONVERT_SHARES;
    default: return 0;
    }
}

// Searches for the shown field whose NextField is this one, so the order of fields is kept in one
// place. The test for being shown matters: IDC_DAY always leads to IDC_DATE, but in mode 3019 it
// is hidden, and the search goes on to IDC_SHARES.
int JJBUY::PreviousField(int id) const
{
    if (id == FirstEntryField())
        return IDC_CODE;
    for (int candidate : {int(IDC_CODE), int(IDC_AMOUNT), int(IDC_DAY), int(IDC_SHARES), int(IDC_TARGET),
                          int(IDC_COMPANY), int(IDC_PASSWORD), int(IDC_CONFIRM), int(IDC_TA), int(IDC_FUND_COMBO),
                          int(IDC_PHONE), int(IDC_FUND_ACCOUNT), int(IDC_ID_CARD), int(IDC_SEX), int(IDC_POSTAL)})
        if (ItemShown(candidate) && NextField(candidate) == id)
            return candidate;
    return 0;
}

// True for a field with nothing after it. The list and the order button are left out because
// OnFormKey gives Enter a meaning of its own there.
bool JJBUY::EnterSubmits(int id)
{
    return NextField(id) == 0 && id != 0 && id != IDC_LIST && id != IDC_ORDER;
}

// Returning true swallows the key. Printable characters are filtered by field first; Enter and the
// arrow keys then move between fields or submit.
bool JJBUY::OnFormKey(int id, QKeyEvent* event)
{
    RestartIdleTimer();
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    const QString t = event->text();
    if (!enter && t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() < 0x7F) {
        const char ch = char(t[0].unicode());
        const bool digit = ch >= '0' && ch <= '9';
        if (id == IDC_CODE || id == IDC_TARGET) {
            if (!digit)
                return true;
            // Refuses a sixth zero after five, so 000000 cannot be typed. With text selected the
            // key would replace it and not add to it, so it is let through.
            return ch == '0' && ItemText(id) == "00000" &&
                   static_cast<QLineEdit*>(item(id))->selectedText().isEmpty();
        }
        if (id == IDC_DAY)
            return !digit;
        // Lets any number of points pass; a second one is undone by OnDecimalEdited once the text
        // has changed.
        if (id == IDC_AMOUNT || id == IDC_SHARES || id == IDC_CONVERT_SHARES)
            return !digit && ch != '.';
        return false;
    }
    if (id == IDC_LIST) {
        if (enter)
            OnListDblClk(m_list->GetSelectedRow());
        return enter;
    }
    if (key == Qt::Key_Up) {
        const int prev = PreviousField(id);
        if (prev)
            FocusItem(prev, true);
        return prev != 0;
    }
    if (!enter && key != Qt::Key_Down)
        return false;
    // In the multi-line address box Down has to move the cursor between lines. Enter goes on and
    // submits, as the address is the last field.
    if (id == IDC_ADDRESS && !enter)
        return false;
    if (id == IDC_CODE) {
        if (enter) {
            // Only Enter completes a short code; Down looks up what has been typed. The stored
            // text is renewed because the field was changed by code and not by the user.
            formkit::CompleteShortCode(*this, IDC_CODE, wtshell::TrimWhite(ItemText(IDC_CODE)));
            m_lastText[0] = ItemText(IDC_CODE);
        }
        MoveToFirstField();
        return true;
    }
    if (id == IDC_ORDER) {
        if (enter)
            OnOrder();
        return enter;
    }
    if (const int next = NextField(id)) {
        FocusItem(next, true);
        return true;
    }
    // Reached from the last field. Enter submits, while Down is left to the control, so an arrow
    // key cannot send an order.
    if (enter && id != 0) {
        OnOrder();
        return true;
    }
    return false;
}

bool JJBUY::eventFilter(QObject* watched, QEvent* event)
{
    // Put off to the next turn of the event loop, when the list has handled the click and its
    // selection is up to date. With the form as context the call is dropped if the form is
    // destroyed first.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick)
        QTimer::singleShot(0, this, [this] { OnListDblClk(m_list->GetSelectedRow()); });
    return SecureForm::eventFilter(watched, event);
}

// One registration covers the fund modes; which function a form serves is told to it afterwards
// through its settings.
void RegisterFundForm()
{
    dispatch::RegisterForm<JJBUY>(dispatch::FormClass::JJBUY);
}
