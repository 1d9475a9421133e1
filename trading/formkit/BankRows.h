#pragma once
// What the bank forms (transfers both ways, bank balance, bank password)
// share: the bank list of the login, the currency and its unit, the
// currency remembered in newmodem.ini [MONEY], the amount edit, and the
// password rows that a bank's password code or the broker's keys hide,
// moving the rows below them up.

#include <QRect>

#include <string>

class QComboBox;
class QLineEdit;

namespace formkit {

class FormBase;

// Lines "code name" (the name alone for broker 3), one per bank of the
// login, in table order; the first selected. The number of lines.
int FillBankCombo(QComboBox* combo);
// The code of a bank line; empty for none or out of range.
std::string BankCodeAt(int index);
// The bank's password code of a kind (0: to securities 1117, 1: to bank
// 1118, 2: balance 1119); -1 for no such bank.
int BankPasswordCode(int index, int kind);
// Whether the dictionary's bank answer 909 has the field.
bool BankAnswerHasField(int fieldId);

// 人民币, 美元, 港币.
void FillCurrencyCombo(QComboBox* combo);
// The unit of a currency index: 元, 美元, 港币; null for another index.
const char* CurrencyUnit(int index);
// newmodem.ini [MONEY] key: the currency index, 0 outside 0..2.
int ReadMoneyCurrency(const char* key);
void WriteMoneyCurrency(const char* key, int index);

// The amount edit: at most 9 characters, digits with at most one point;
// any other change goes back to the last accepted text.
void SetupAmountEdit(QLineEdit* edit);
// Typed characters the amount edit takes (digits, the point, backspace).
bool AmountKeyAccepted(int key, const QString& text);
// An amount not above 0 (an empty one too) becomes "0.000".
std::string NormalisedAmount(const std::string& amount);

// The rows of a bank form, top to bottom: 1 bank password, 2 fund password,
// 3 currency, 4 amount (or balance), each a label and an input; the unit
// label beside row 4's input; the submit button below.
struct BankRowIds {
    int label[4];
    int input[4];
    int unit;
    int button;
};
// How the password rows are laid out.
enum class PasswordRows { Both, FundOnly, BankOnly, None };
// By a bank's password code: 3 both, 1 fund only, 2 bank only, 0 none;
// any other code leaves the dialog's rows.
PasswordRows RowsOfBankCode(int code);
// By the broker's keys F ([ZJMM]) and B ([YHMM]).
PasswordRows RowsOfKeys(int fund, int bank);

class BankRowLayout {
public:
    explicit BankRowLayout(const BankRowIds& ids) : m_ids(ids) {}
    // The rows' places as the dialog has them.
    void Store(const FormBase& form);
    // Every row control back to its place, shown and enabled.
    void Restore(FormBase& form) const;
    // Hides the password rows of the layout (hidden controls are disabled
    // too) and moves the rows below up; a moved control keeps its left
    // edge and size.
    void Apply(FormBase& form, PasswordRows rows) const;
    const BankRowIds& Ids() const { return m_ids; }

private:
    // Moves row from's controls to row to's tops (rows from 1; 5 is the
    // button's own).
    void MoveRow(FormBase& form, int from, int to) const;
    BankRowIds m_ids;
    QRect m_label[4], m_input[4], m_unit, m_button;
    bool m_stored = false;
};

} // namespace formkit
