/*
 * Supplies the bank forms with the bank list, the currency choice, the amount checks and the
 * layout of the password rows. Bank lines are addressed by their index in the login's table, which
 * is also the combo's index. A password code or a pair of broker keys is first turned into a
 * PasswordRows value, and BankRowLayout then acts on that alone. The layout works from places
 * recorded once by Store; a change of layout is a Restore followed by an Apply.
 */
#include "trading/formkit/BankRows.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QSignalBlocker>

#include "trading/formkit/FormBase.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeText.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"

namespace formkit {

namespace {

// The field may fill its array with no terminating zero, so the length is bounded by the array's
// size.
std::string BankFieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool BankIndexValid(int index)
{
    // The count is checked against the table's size as well, so a larger count cannot lead past
    // the last entry.
    return index >= 0 && index < g_bankTable.count && index < kMaxBanks;
}

} // namespace

int FillBankCombo(QComboBox* combo)
{
    combo->clear();
    const int n = std::min(g_bankTable.count, kMaxBanks);
    for (int i = 0; i < n; ++i) {
        const BankEntry& b = g_bankTable.banks[i];
        const std::string code = BankFieldText(b.code, sizeof(b.code));
        const std::string name = BankFieldText(b.name, sizeof(b.name));
        combo->addItem(wtshell::DisplayText(g_brokerSettings.QSUID == 3 ? name : code + " " + name));
    }
    combo->setCurrentIndex(n > 0 ? 0 : -1);
    return n;
}

std::string BankCodeAt(int index)
{
    if (!BankIndexValid(index))
        return {};
    return BankFieldText(g_bankTable.banks[index].code, sizeof(g_bankTable.banks[index].code));
}

int BankPasswordCode(int index, int kind)
{
    // The -1 given for a bad index or kind makes RowsOfBankCode choose Both, so no password row is
    // hidden.
    if (!BankIndexValid(index) || kind < 0 || kind > 2)
        return -1;
    return g_bankTable.banks[index].values[kind];
}

bool BankAnswerHasField(int fieldId)
{
    const int n = g_wtDict.GetFieldNum(909);
    for (int i = 0; i < n; ++i)
        if (g_wtDict.GetFieldID(909, i) == fieldId)
            return true;
    return false;
}

void FillCurrencyCombo(QComboBox* combo)
{
    combo->clear();
    for (const char* t : {"人民币", "美元", "港币"})
        combo->addItem(wtshell::DisplayText(t));
}

const char* CurrencyUnit(int index)
{
    switch (index) {
    case 0: return "元";
    case 1: return "美元";
    case 2: return "港币";
    default: return nullptr;
    }
}

int ReadMoneyCurrency(const char* key)
{
    char text[32] = {};
    ReadIniString("MONEY", key, "0", text, sizeof(text), g_clientConfig.newmodemIni.c_str());
    // A missing key or a text without a leading number reads as 0, and so does an index such as 5.
    const int v = std::atoi(text);
    return v >= 0 && v <= 2 ? v : 0;
}

void WriteMoneyCurrency(const char* key, int index)
{
    WriteIniString("MONEY", key, std::to_string(index).c_str(), g_clientConfig.newmodemIni.c_str());
}

void SetupAmountEdit(QLineEdit* edit)
{
    edit->setMaxLength(9);
    // The last text that passed; a change that does not pass puts it back.
    auto last = std::make_shared<QString>(edit->text());
    // The handler shares ownership of the last accepted text, which therefore lives as long as the
    // connection. That text starts as whatever the edit holds now.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, last](const QString& text) {
        if (ValidateInputText(text.toStdString(), 4)) {
            *last = text;
            return;
        }
        // Without the blocker, setText would emit textChanged and run this handler again from
        // within itself.
        const QSignalBlocker block(edit);
        edit->setText(*last);
        edit->setCursorPosition(int(last->size()));
    });
}

bool AmountKeyAccepted(int key, const QString& text)
{
    // Keys without text, such as the arrows, and control characters pass, so editing and shortcuts
    // keep working. Only the single character is judged: a second point passes here and is left to
    // the whole-text check in SetupAmountEdit.
    if (key == Qt::Key_Backspace || text.isEmpty())
        return true;
    const QChar c = text.at(0);
    if (!c.isPrint())
        return true;
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

std::string NormalisedAmount(const std::string& amount)
{
    // A positive amount keeps its typed form: "12.50" stays "12.50", while "0.00" becomes "0.000".
    if (std::atof(amount.c_str()) > 0)
        return amount;
    char text[16];
    std::snprintf(text, sizeof(text), "%.3f", 0.0);
    return text;
}

PasswordRows RowsOfBankCode(int code)
{
    switch (code) {
    case 0: return PasswordRows::None;
    case 1: return PasswordRows::FundOnly;
    case 2: return PasswordRows::BankOnly;
    default: return PasswordRows::Both;
    }
}

PasswordRows RowsOfKeys(int fund, int bank)
{
    // Keys other than 0 and 1 make the order of the tests matter: fund 1 with bank 2 gives
    // FundOnly, but fund 2 with bank 0 matches nothing and ends as Both.
    if (fund == 1 && bank == 1)
        return PasswordRows::Both;
    if (fund == 1)
        return PasswordRows::FundOnly;
    if (bank == 1)
        return PasswordRows::BankOnly;
    if (fund == 0 && bank == 0)
        return PasswordRows::None;
    return PasswordRows::Both;
}

// Call this after the controls are placed and before any Apply, as the places found now become the
// ones Restore returns to. A control the form lacks is stored as an empty rectangle and skipped
// later.
void BankRowLayout::Store(const FormBase& form)
{
    auto rect = [&](int id) {
        const QWidget* w = form.item(id);
        return w ? w->geometry() : QRect();
    };
    for (int r = 0; r < 4; ++r) {
        m_label[r] = rect(m_ids.label[r]);
        m_input[r] = rect(m_ids.input[r]);
    }
    m_unit = rect(m_ids.unit);
    m_button = rect(m_ids.button);
    m_stored = true;
}

void BankRowLayout::Restore(FormBase& form) const
{
    if (!m_stored)
        return;
    auto back = [&](int id, const QRect& r) {
        if (QWidget* w = form.item(id)) {
            w->setGeometry(r);
            w->show();
            w->setEnabled(true);
        }
    };
    for (int r = 0; r < 4; ++r) {
        back(m_ids.label[r], m_label[r]);
        back(m_ids.input[r], m_input[r]);
    }
    back(m_ids.unit, m_unit);
    back(m_ids.button, m_button);
}

// Target heights come from the stored places, not the current ones, so rows already moved in the
// same pass do not affect the result.
void BankRowLayout::MoveRow(FormBase& form, int from, int to) const
{
    auto top = [&](int id, int y) {
        if (QWidget* w = form.item(id))
            w->move(w->x(), y);
    };
    const int t = to - 1;
    if (from == 5) {
        top(m_ids.button, m_input[t].top());
        return;
    }
    const int f = from - 1;
    top(m_ids.label[f], m_label[t].top());
    top(m_ids.input[f], m_input[t].top());
    if (from == 4)
        top(m_ids.unit, m_label[t].top());
}

void BankRowLayout::Apply(FormBase& form, PasswordRows rows) const
{
    if (!m_stored || rows == PasswordRows::Both)
        return;
    // The rows left close up in order, the button row last.
    const bool shown[5] = {rows == PasswordRows::BankOnly, rows == PasswordRows::FundOnly, true, true, true};
    int to = 1;
    for (int from = 1; from <= 5; ++from) {
        if (!shown[from - 1]) {
            form.HideItems({m_ids.label[from - 1], m_ids.input[from - 1]});
            continue;
        }
        if (from != to)
            MoveRow(form, from, to);
        ++to;
    }
}

} // namespace formkit
