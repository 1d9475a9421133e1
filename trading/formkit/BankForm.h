#pragma once
// The base of the bank transfer and bank balance forms: the bank combo of
// the login's banks, the bank and fund password rows with the keyboard,
// the currency and its unit, the rows laid out again on every bank change,
// and the password records taken from the rows that are shown.

#include "shared/SecurityRecord.h"
#include "trading/formkit/BankRows.h"
#include "trading/formkit/SecureForm.h"

struct BrokerSettings;
class CPwdEdit;
class QComboBox;

namespace formkit {

// The broker's keys of a form that show or hide its password rows:
// [ZJMM] for the fund password, [YHMM] for the bank password.
struct BankKeys {
    int BrokerSettings::*fund;
    int BrokerSettings::*bank;
};

class BankForm : public SecureForm {
public:
    enum : int {
        IDC_BANK = 1044, IDC_BANK_PASSWORD = 1036, IDC_FUND_PASSWORD = 1090, IDC_CURRENCY = 1762,
        IDC_BANK_PASSWORD_LABEL = 1492, IDC_FUND_PASSWORD_LABEL = 1491, IDC_CURRENCY_LABEL = 1493, IDC_UNIT = 1672,
    };
    // The keyboard's edit indices.
    enum : int { kBankEdit = 0, kFundEdit = 1 };

    // The bank line chosen: every row back to its place, then the layout.
    void OnBankChange();
    // The unit label follows the currency.
    void OnCurrencyChange();
    int BankIndex() const { return m_bankIndex; }
    int CurrencyIndex() const;

protected:
    // Places the bank, bank password (with the keyboard button), fund
    // password and currency rows and the unit label; the form places the
    // fourth row's label and input and its submit button (ids as given).
    BankForm(int templateId, const BankRowIds& rows, const BankKeys& keys, const char16_t* bankLabel,
             const char16_t* bankPasswordLabel, const char16_t* currencyLabel);
    ~BankForm() override;

    int SubmitButton() const override { return m_submitButton; }
    // The gateway's answer to the form's request.
    virtual void OnAnswer(const FormReply& r) = 0;

    // Lays the rows out for the current bank.
    virtual void ApplyPasswordLayout() = 0;
    // The banks, the currencies and the currency remembered under the
    // newmodem.ini [MONEY] key.
    void FillCombos(const char* moneyKey);
    // The submit button and the bank combo.
    void EnablePair(bool enable);
    // The records of the password rows that are shown; a hidden row sends
    // its password empty.
    void TakeRecords();
    void WipeRecords();
    // The edit the keyboard starts on, by the form's keys.
    int KeyboardFocusIndex() override;
    // The password rows the form's keys leave.
    PasswordRows RowsOfFormKeys() const;

    BankRowLayout m_layout;
    int m_bankIndex = -1;
    QComboBox* m_bank = nullptr;
    QComboBox* m_currency = nullptr;
    CPwdEdit* m_bankPassword = nullptr;
    CPwdEdit* m_fundPassword = nullptr;
    SecurePwdRecord m_fundRecord {};
    SecurePwdRecord m_bankRecord {};

private:
    BankKeys m_keys;
    int m_submitButton;
};

} // namespace formkit
