/*
 * Moves money between bank and securities account, with one class serving both directions. What
 * differs between them stands in kTransferDirections, and each pair of texts there is indexed by
 * Mode(), which is 1 for funds confirmation. Submit normalises and checks the input, asks for
 * confirmation, sends the transfer and wipes the password records. OnAnswer reports the outcome
 * and empties the form, while OnErrorReply only makes it usable again. The password rows follow
 * the chosen bank through ApplyPasswordLayout.
 */
#include "trading/bank/WTYhtoZqDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/bank/WTZqtoYhDlg.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"

namespace {

// Row 0 is bank to securities and row 1 the way back. In each pair the first text is for a
// transfer and the second for funds confirmation. The confirm texts are formats that must keep
// exactly two %s, the amount first and the unit second.
const CWTYhtoZqDlg::Direction kTransferDirections[2] = {
    {1084, 0, {"银 行 转 证 券", "交 易 资 金 确 认"}, {"你确定要从银行转出资金%s%s吗?", "你确定要进行资金确认%s%s吗?"},
     "YHZQ", &BrokerSettings::zjmmBankToSecurities, &BrokerSettings::yhmmBankToSecurities, 1117,
     {"请输入转帐金额", "请输入确认金额!"}, {"操作失败!", "操作失败!"}, {"操作应答失败!", "操作应答失败!"}},
    {1608, 1, {"证 券 转 银 行", "取 消 交 易 资 金 确 认"},
     {"你确定要从证券部转出资金%s%s吗?", "你确定要取消资金确认%s%s吗?"}, "ZQYH",
     &BrokerSettings::zjmmSecuritiesToBank, &BrokerSettings::yhmmSecuritiesToBank, 1118,
     {"请输入转帐金额!", "请输入确认金额!"}, {"转帐错误!", "操作失败!"}, {"转帐错误!", "操作应答失败!"}},
};

// Labels and fields are paired by position, with the amount in the fourth row.
const formkit::BankRowIds kTransferRows = {
    {CWTYhtoZqDlg::IDC_BANK_PASSWORD_LABEL, CWTYhtoZqDlg::IDC_FUND_PASSWORD_LABEL, CWTYhtoZqDlg::IDC_CURRENCY_LABEL,
     CWTYhtoZqDlg::IDC_AMOUNT_LABEL},
    {CWTYhtoZqDlg::IDC_BANK_PASSWORD, CWTYhtoZqDlg::IDC_FUND_PASSWORD, CWTYhtoZqDlg::IDC_CURRENCY,
     CWTYhtoZqDlg::IDC_AMOUNT},
    CWTYhtoZqDlg::IDC_UNIT,
    CWTYhtoZqDlg::IDC_TRANSFER,
};

} // namespace

const CWTYhtoZqDlg::Direction& CWTYhtoZqDlg::DirectionOf(int direction)
{
    // Any direction other than 0 selects row 1, so the index cannot leave the table.
    return kTransferDirections[direction ? 1 : 0];
}

// The base class is built before m_direction is set, so its arguments must come from
// DirectionOf(direction) and not from Dir().
CWTYhtoZqDlg::CWTYhtoZqDlg(int direction)
    : formkit::BankForm(DirectionOf(direction).dialog, kTransferRows,
                        {DirectionOf(direction).fundKey, DirectionOf(direction).bankKey}, u"銀行:", u"銀行轉帳密碼:",
                        u"幣種:"),
      m_direction(direction ? 1 : 0)
{
    // The dispatcher hands the slot as the direction setting; slot 0 is
    // the bank-to-securities form, whose sub-tag is 0.
    for (FormSetting s : {FormSetting::Direction, FormSetting::Slot})
        Setting(s, [this](int slot) { SetFormTag(m_direction ? slot : 0); });
    OnCall({FormCall::ResetForm}, [this] { ResetForm(); }, 0);
    auto* notice = Place(IDC_NOTICE, new CLinkStatic(nullptr, 0, CLinkStatic::Kind::Link), 100, 50, 280, 20);
    notice->EnableLink(0);
    notice->setAlignment(Qt::AlignCenter);
    notice->SetTextColour(RGB(255, 0, 0));
    notice->setText(QString::fromUtf16(u"本功能由相關銀行授權使用"));
    PlaceLabel(IDC_AMOUNT_LABEL, u"轉帳金額:", 60, 210, 108);
    m_amount = Place(IDC_AMOUNT, new QLineEdit, 170, 208, 150, 22);
    formkit::SetupAmountEdit(m_amount);
    auto* transfer = Place(IDC_TRANSFER, new QPushButton(QString::fromUtf16(u"轉  帳")), 170, 246, 100, 26);
    connect(transfer, &QPushButton::clicked, this, [this] { Submit(); });
}

// The result is an index into the text pairs, so it must stay 0 or 1.
int CWTYhtoZqDlg::Mode() const
{
    return formkit::FundsConfirmationMode() ? 1 : 0;
}

std::string CWTYhtoZqDlg::Title() const
{
    return Dir().title[Mode()];
}

void CWTYhtoZqDlg::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    // The constructor places the captions for a transfer, and funds confirmation replaces them
    // here.
    if (Mode()) {
        SetItemText(IDC_AMOUNT_LABEL, "确认金额:");
        SetItemText(IDC_TRANSFER, "确认");
        SetItemText(IDC_BANK_PASSWORD_LABEL, "银行密码:");
    }
    ResetCaption();
    SetTitle(Title(), 135, 19, RGB(0, 0, 255));
    FillCombos(Dir().moneyKey);
    ResetForm();
    RestartIdleTimer();
    // The rows are stored as placed before ApplyPasswordLayout arranges them for the chosen bank.
    m_layout.Store(*this);
    ApplyPasswordLayout();
}

void CWTYhtoZqDlg::ResetForm()
{
    FocusItem(IDC_BANK);
    m_amount->clear();
    m_bankPassword->ClearText();
    m_fundPassword->ClearText();
    // The keyboard is opened only while its control is enabled. ApplyPasswordLayout disables that
    // control for a bank that asks for no password.
    if (!KeyboardOpen() && ItemEnabled(IDC_KEYBOARD))
        OpenKeyboard();
}

void CWTYhtoZqDlg::ApplyPasswordLayout()
{
    // No bank: the dialog's rows stay, and a submit names the missing bank.
    if (m_bankIndex < 0)
        return;
    const Direction& d = Dir();
    if (formkit::BankAnswerHasField(d.codeField)) {
        // The difference gives the position of the direction's code: field 1117 reads position 0
        // and field 1118 position 1. Without that field in the bank answer, the rows come from the
        // form's own settings below.
        const formkit::PasswordRows rows =
            formkit::RowsOfBankCode(formkit::BankPasswordCode(m_bankIndex, d.codeField - 1117));
        m_layout.Apply(*this, rows);
        // With no password to type the keyboard has no use, so it is closed and its control hidden
        // and disabled.
        if (rows == formkit::PasswordRows::None) {
            CloseKeyboard();
            ShowItem(IDC_KEYBOARD, false);
            EnableItem(IDC_KEYBOARD, false);
        }
    } else {
        m_layout.Apply(*this, RowsOfFormKeys());
    }
}

void CWTYhtoZqDlg::NormaliseAmount()
{
    const std::string amount = m_amount->text().toStdString();
    const std::string normal = formkit::NormalisedAmount(amount);
    // The edit is written only when the text really changes, so an amount already in normal form
    // keeps its cursor and selection.
    if (normal != amount)
        m_amount->setText(QString::fromStdString(normal));
}

// Serves checks both before and after TakeRecords. Wiping here means that no refusal leaves
// passwords in the records.
void CWTYhtoZqDlg::Refuse(const char* text, int icon, int focusId, bool select)
{
    WipeRecords();
    Box(text, icon, "提示");
    FocusItem(focusId, select);
}

void CWTYhtoZqDlg::Submit()
{
    RestartIdleTimer();
    if (!Idle())
        return;
    // Submitting by key may leave the focus in the amount edit, so the normalising done on focus
    // loss cannot be relied on here.
    NormaliseAmount();
    const int mode = Mode();
    m_bankIndex = m_bank->currentIndex();
    const std::string bank = formkit::BankCodeAt(m_bankIndex);
    if (bank.empty())
        return Refuse("银行选择有误!", 48, IDC_BANK, false);
    // Only enabled password edits are required, which lets the row layout of the bank decide what
    // has to be typed.
    if (m_bankPassword->isEnabled() && m_bankPassword->text().isEmpty())
        return Refuse(mode ? "请输入银行确认密码" : "请输入银行转帐密码", 64, IDC_BANK_PASSWORD, true);
    if (m_fundPassword->isEnabled() && m_fundPassword->text().isEmpty())
        return Refuse("请输入资金密码", 64, IDC_FUND_PASSWORD, true);
    TakeRecords();
    const std::string amount = m_amount->text().toStdString();
    if (amount.empty())
        return Refuse(mode ? "请输入确认金额!" : "请输入转帐金额!", 64, IDC_AMOUNT, false);
    // Text that does not begin with a number converts to 0, so it is refused here together with
    // "0.00".
    if (std::atof(amount.c_str()) <= 0)
        return Refuse(Dir().notAboveZero[mode], 64, IDC_AMOUNT, true);
    const int currency = std::max(m_currency->currentIndex(), 0);
    const char* unit = currency == 0 ? "元" : currency == 1 ? "美元" : "港币";
    char text[256];
    // For a transfer from the bank with amount "500" and currency 0 this gives
    // "你确定要从银行转出资金500元吗?". A text longer than the buffer would be cut off, not overrun it.
    std::snprintf(text, sizeof(text), Dir().confirm[mode], amount.c_str(), unit);
    // Declining wipes the records but leaves the edits filled, so the transfer can be corrected
    // and submitted again.
    if (!Confirm(text, "确认提示")) {
        WipeRecords();
        return;
    }
    // The currency is stored only after the confirmation, so a declined transfer does not change
    // it.
    formkit::WriteMoneyCurrency(Dir().moneyKey, currency);
    SetBusy(true);
    EnablePair(false);
    const int sent =
        g_linkState.request
            ? g_linkState.request->SendBankTransfer(GetSafeHwnd(), Dir().value, bank.c_str(), m_fundRecord,
                                                    m_bankRecord, amount.c_str(), currency, short(FormTag()))
            : 0;
    // The records are no longer needed once the call returns, whether or not it succeeded.
    WipeRecords();
    // After a failed send the amount and the passwords stay in the edits, because ResetForm runs
    // only after an answer.
    if (sent <= 0) {
        SetBusy(false);
        EnablePair(true);
        Box(Dir().notSent[mode], 16, "错误");
    }
}

void CWTYhtoZqDlg::OnAnswer(const formkit::FormReply& r)
{
    const int mode = Mode();
    SetBusy(false);
    COrdicom rows(&g_wtDict);
    const formkit::FaultTexts faults {Dir().noBody[mode], "操作应答失败!", "创建字典数据失败!", "",
                                      {{16, "错误"}, {64, "提示"}, {16, "错误"}, {48, "提示"}}};
    if (formkit::TakeAnswer(*this, r, rows, 901, faults)) {
        ReleaseRequestSlot();
        if (mode)
            Box("请求已报", 64, "成功");
        else
            Box("转帐已报", 64, "转帐已报");
    }
    EnablePair(true);
    // Runs after a failure as well as a success, so another transfer needs its amount and
    // passwords typed anew.
    ResetForm();
}

void CWTYhtoZqDlg::OnErrorReply()
{
    // No answer has been taken here, so the entries are kept and the form is only made usable
    // again.
    SetBusy(false);
    EnablePair(true);
}

void CWTYhtoZqDlg::OnActivate()
{
    // The risk agreement is asked for on activation. Without it the form closes its keyboard and
    // gives way to the blank view.
    if (!formkit::AgreeTransferRisk(this)) {
        CloseKeyboard();
        ActivateBlankView();
        return;
    }
    FocusItem(IDC_BANK_PASSWORD);
}

bool CWTYhtoZqDlg::OnFormKey(int controlId, QKeyEvent* event)
{
    // The amount edit takes digits and the point only.
    if (controlId == IDC_AMOUNT && !formkit::AmountKeyAccepted(event->key(), event->text()))
        return true;
    return SecureForm::OnFormKey(controlId, event);
}

bool CWTYhtoZqDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the edit brings the amount into normal form. On entry it is selected as a whole, so
    // that typing replaces it.
    if (watched == m_amount && event->type() == QEvent::FocusOut)
        NormaliseAmount();
    if (watched == m_amount && event->type() == QEvent::FocusIn) {
        RestartIdleTimer();
        if (!m_amount->text().isEmpty())
            m_amount->selectAll();
    }
    if (watched == m_bank && event->type() == QEvent::FocusIn)
        RestartIdleTimer();
    // The event always goes on to the base class, so the handling above adds to its treatment and
    // does not replace it.
    return SecureForm::eventFilter(watched, event);
}

void RegisterBankTransferForms()
{
    // Each direction is registered under its own form class, the second through CWTZqtoYhDlg.
    dispatch::RegisterForm<CWTYhtoZqDlg>(dispatch::FormClass::WTYhtoZqDlg);
    dispatch::RegisterForm<CWTZqtoYhDlg>(dispatch::FormClass::WTZqtoYhDlg);
}
