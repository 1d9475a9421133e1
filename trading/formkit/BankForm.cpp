/*
 * Places the rows that the bank forms share and keeps them in step with the chosen bank and
 * currency. The layout is not stored here: a derived form calls m_layout.Store once its own row
 * and button are placed, otherwise Restore and Apply do nothing. TakeRecords then copies the
 * passwords at submit, and the records are wiped before each refill and on destruction.
 */
#include "trading/formkit/BankForm.h"

#include <QComboBox>

#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/controls/PwdEdit.h"

namespace formkit {

BankForm::BankForm(int templateId, const BankRowIds& rows, const BankKeys& keys, const char16_t* bankLabel,
                   const char16_t* bankPasswordLabel, const char16_t* currencyLabel)
    : SecureForm(templateId), m_layout(rows), m_keys(keys), m_submitButton(rows.button)
{
    Answers<BankForm>({{804, &BankForm::OnAnswer}});
    resize(480, 300);
    PlaceLabel(0, bankLabel, 60, 82, 100);
    m_bank = Place(IDC_BANK, new QComboBox, 170, 80, 220, 22);
    PlaceLabel(IDC_BANK_PASSWORD_LABEL, bankPasswordLabel, 60, 114, 108);
    // Bank passwords: at most 8 digits.
    m_bankPassword = PlacePassword(IDC_BANK_PASSWORD, kBankEdit, 170, 112, 150, 8, CPwdEdit::kKindDigits);
    PlaceKeyboardButton(330, 111);
    PlaceLabel(IDC_FUND_PASSWORD_LABEL, u"資金密碼:", 60, 146, 108);
    const int length = g_brokerSettings.ZJPwdMaxLength ? g_brokerSettings.ZJPwdMaxLength : 8;
    m_fundPassword =
        PlacePassword(IDC_FUND_PASSWORD, kFundEdit, 170, 144, 150, unsigned(length), g_brokerSettings.ZJpwdType);
    PlaceLabel(IDC_CURRENCY_LABEL, currencyLabel, 60, 178, 108);
    m_currency = Place(IDC_CURRENCY, new QComboBox, 170, 176, 150, 22);
    PlaceLabel(IDC_UNIT, u"元", 330, 210, 60);
    // QComboBox emits activated only for a user's choice, so filling or selecting in code runs
    // neither handler; FillCombos calls OnCurrencyChange itself for that reason.
    connect(m_bank, &QComboBox::activated, this, [this](int) { OnBankChange(); });
    connect(m_currency, &QComboBox::activated, this, [this](int) { OnCurrencyChange(); });
}

BankForm::~BankForm()
{
    WipeRecords();
}

int BankForm::CurrencyIndex() const
{
    return m_currency->currentIndex();
}

void BankForm::FillCombos(const char* moneyKey)
{
    // With no banks the index stays as it was, -1 on a new form, which BankCodeAt answers with an
    // empty code.
    if (FillBankCombo(m_bank) > 0)
        m_bankIndex = 0;
    FillCurrencyCombo(m_currency);
    m_currency->setCurrentIndex(ReadMoneyCurrency(moneyKey));
    OnCurrencyChange();
}

void BankForm::OnBankChange()
{
    RestartIdleTimer();
    m_bankIndex = m_bank->currentIndex();
    // Restore has to precede ApplyPasswordLayout, which may only hide and move rows: a row hidden
    // for the previous bank would otherwise stay hidden. The keyboard button is not among the
    // layout's ids, so it is shown and enabled separately.
    m_layout.Restore(*this);
    ShowItem(kKeyboardButton, true);
    EnableItem(kKeyboardButton, true);
    update();
    ApplyPasswordLayout();
}

void BankForm::OnCurrencyChange()
{
    if (const char* unit = CurrencyUnit(m_currency->currentIndex()))
        SetItemText(IDC_UNIT, unit);
}

void BankForm::EnablePair(bool enable)
{
    EnableItem(m_layout.Ids().button, enable);
    EnableItem(IDC_BANK, enable);
}

void BankForm::TakeRecords()
{
    // Wiping first leaves an empty record for a disabled row instead of the password of an earlier
    // submit.
    WipeRecords();
    if (m_bankPassword->isEnabled())
        m_bankPassword->GetSecureText(&m_bankRecord);
    if (m_fundPassword->isEnabled())
        m_fundPassword->GetSecureText(&m_fundRecord);
}

void BankForm::WipeRecords()
{
    WipeRecord(m_fundRecord);
    WipeRecord(m_bankRecord);
}

PasswordRows BankForm::RowsOfFormKeys() const
{
    return RowsOfKeys(g_brokerSettings.*m_keys.fund, g_brokerSettings.*m_keys.bank);
}

int BankForm::KeyboardFocusIndex()
{
    // With both keys set, the keyboard starts on the fund edit only if that was the last one used.
    // Fund 1 with bank 0 gives the fund edit; fund 0 gives the bank edit whatever the other key.
    if (g_brokerSettings.*m_keys.fund == 0 || (g_brokerSettings.*m_keys.bank != 0 && LastPasswordEdit() != kFundEdit))
        return kBankEdit;
    return kFundEdit;
}

} // namespace formkit
