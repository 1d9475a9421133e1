/*
 * Asks for the balance of a bank account and shows it, on top of the bank, currency and password
 * controls of BankForm. Query checks the input, fills the password records, sends the request and
 * wipes the records again. The form then stays busy until OnAnswer shows the balance or the
 * failure, or OnErrorReply frees it. Broker 14 takes its own path through the password checks, the
 * row layout and the test whether a bank offers the query.
 */
#include "trading/bank/WTYhMoneyDlg.h"

#include <QComboBox>
#include <QPushButton>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/AnswerFault.h"
#include "trading/formkit/DictList.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/PwdEdit.h"

namespace {

// The labels and the fields are listed in the same order, so each label stands at the position of
// its field. The balance takes the fourth row.
const formkit::BankRowIds kBalanceRows = {
    {CWTYhMoneyDlg::IDC_BANK_PASSWORD_LABEL, CWTYhMoneyDlg::IDC_FUND_PASSWORD_LABEL,
     CWTYhMoneyDlg::IDC_CURRENCY_LABEL, CWTYhMoneyDlg::IDC_BALANCE_LABEL},
    {CWTYhMoneyDlg::IDC_BANK_PASSWORD, CWTYhMoneyDlg::IDC_FUND_PASSWORD, CWTYhMoneyDlg::IDC_CURRENCY,
     CWTYhMoneyDlg::IDC_BALANCE},
    CWTYhMoneyDlg::IDC_UNIT,
    CWTYhMoneyDlg::IDC_QUERY,
};

// Broker 14 asks no passwords of its own and only banks that offer it.
bool NoBalancePasswordChecks()
{
    return g_brokerSettings.QSUID == 14;
}

} // namespace

CWTYhMoneyDlg::CWTYhMoneyDlg()
    : formkit::BankForm(IDD, kBalanceRows, {&BrokerSettings::zjmmBankBalance, &BrokerSettings::yhmmBankBalance},
                        u"銀    行:", u"銀行密碼:", u"幣    種:")
{
    Setting(FormSetting::Slot, [this](int slot) { SetFormTag(slot); });
    OnCall({FormCall::ResetForm}, [this] { ResetForm(); }, 0);
    PlaceLabel(IDC_BALANCE_LABEL, u"銀行余額:", 60, 210, 108);
    PlaceValue(IDC_BALANCE, 170, 210, 150);
    auto* query = Place(IDC_QUERY, new QPushButton(QString::fromUtf16(u"確  定")), 170, 246, 100, 26);
    connect(query, &QPushButton::clicked, this, [this] { Query(); });
}

void CWTYhMoneyDlg::OnInitialUpdate()
{
    if (!FirstUpdate())
        return;
    ResetCaption();
    SetTitle("银 行 余 额", 135, 19, RGB(0, 0, 255));
    FillCombos("YHYE");
    RestartIdleTimer();
    OpenKeyboard();
    // Store keeps the rows as the constructor placed them, and it runs before OnBankChange deals
    // with the chosen bank.
    m_layout.Store(*this);
    OnBankChange();
}

// The chosen bank and currency stay, and only the passwords and the balance are emptied.
void CWTYhMoneyDlg::ResetForm()
{
    m_bankPassword->ClearText();
    m_fundPassword->ClearText();
    SetItemText(IDC_BALANCE, "");
    if (!KeyboardOpen())
        OpenKeyboard();
}

std::string CWTYhMoneyDlg::BalanceText() const
{
    return ItemText(IDC_BALANCE);
}

void CWTYhMoneyDlg::ApplyPasswordLayout()
{
    // The balance has no per-bank layout; broker 14 keeps the dialog's rows.
    if (!NoBalancePasswordChecks())
        m_layout.Apply(*this, RowsOfFormKeys());
}

void CWTYhMoneyDlg::ShowFailure(const std::string& text, bool release)
{
    // The slot is given back before the box appears. Callers pass false where there is no slot to
    // release, as after a failed send.
    if (release)
        ReleaseRequestSlot();
    Box(text, 64, "提示");
    m_bankPassword->ClearText();
    m_fundPassword->ClearText();
    SetItemText(IDC_BALANCE, "");
    FocusItem(IDC_BANK);
}

void CWTYhMoneyDlg::Query()
{
    RestartIdleTimer();
    if (!Idle())
        return;
    // The index is read again from the list, since the bank code and the password code below both
    // depend on it.
    m_bankIndex = m_bank->currentIndex();
    const std::string bank = formkit::BankCodeAt(m_bankIndex);
    if (bank.empty()) {
        Box("银行选择有误!", 48, "提示");
        FocusItem(IDC_BANK);
        return;
    }
    if (!NoBalancePasswordChecks()) {
        // A disabled edit is not asked for, so a bank that needs only one of the passwords can
        // still be queried.
        if (m_bankPassword->isEnabled() && m_bankPassword->text().isEmpty()) {
            Box("请输入银行密码", 64, "提示");
            FocusItem(IDC_BANK_PASSWORD, true);
            return;
        }
        if (m_fundPassword->isEnabled() && m_fundPassword->text().isEmpty()) {
            Box("请输入资金密码", 64, "提示");
            FocusItem(IDC_FUND_PASSWORD, true);
            return;
        }
    }
    // From here on the records hold the passwords, so each way out of this method has to pass
    // WipeRecords.
    TakeRecords();
    SetBusy(true);
    EnablePair(false);
    // A list with no selection returns -1, which is sent as currency 0.
    const int currency = std::max(m_currency->currentIndex(), 0);
    formkit::WriteMoneyCurrency("YHYE", currency);
    // For broker 14 the code at position 2 tells whether the bank offers the query, and 0 means
    // that it does not. The busy state set above has to be undone here, because nothing is sent.
    if (NoBalancePasswordChecks() && formkit::BankPasswordCode(m_bankIndex, 2) == 0) {
        WipeRecords();
        Box("该银行不支持银行余额查询!", 0, "提示");
        SetBusy(false);
        EnablePair(true);
        return;
    }
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryBankBalance(GetSafeHwnd(), bank.c_str(), m_fundRecord,
                                                                     m_bankRecord, currency, short(FormTag()))
                         : 0;
    // Wiped before the result is looked at, so that success and failure are both covered.
    WipeRecords();
    if (sent <= 0) {
        SetBusy(false);
        EnablePair(true);
        ShowFailure("查询银行余额失败!", false);
    }
}

void CWTYhMoneyDlg::OnAnswer(const formkit::FormReply& r)
{
    SetBusy(false);
    COrdicom rows(&g_wtDict);
    std::string failure;
    const formkit::Fault fault =
        formkit::OpenAnswer(r, rows, 905, {"查询银行余额失败!", "查询银行余额失败!", "创建字典数据失败!", "", {}}, failure);
    if (fault != formkit::Fault::None) {
        // Every fault except NoPayload releases the slot.
        ShowFailure(failure, fault != formkit::Fault::NoPayload);
    } else {
        std::string balance;
        // An answer without a first line leaves the text empty, which also removes a balance shown
        // earlier.
        if (rows.MoveToLine(1) == 0)
            balance = formkit::DictList::Field(rows, 1109, 198);
        ReleaseRequestSlot();
        SetItemText(IDC_BALANCE, balance);
    }
    EnablePair(true);
}

// The typed passwords and the balance shown stay as they are, unlike after ShowFailure.
void CWTYhMoneyDlg::OnErrorReply()
{
    SetBusy(false);
    EnablePair(true);
}

void CWTYhMoneyDlg::OnActivate()
{
    FocusItem(IDC_BANK_PASSWORD);
}

void RegisterBankBalanceForm()
{
    dispatch::RegisterForm<CWTYhMoneyDlg>(dispatch::FormClass::WTYhMoneyDlg);
}
