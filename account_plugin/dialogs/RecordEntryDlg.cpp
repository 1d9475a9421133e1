/*
 * Lets the user type or change one journal record, and provides the number, market and security
 * helpers that the holdings dialog shares. Money is held in whole thousandths, so 12.34 is 12340.
 * OnInitDialog fills the lists together with codeList and m_marketChars, which turn a selected row
 * back into its code, then loads the record or, when newRecord is set, the clock's date and time.
 * Changing the code, market or business adjusts the dependent fields. OnOK checks every number
 * before it writes anything to record, and derives the signs of quantity and amount from the
 * business code.
 */
#include "account_plugin/dialogs/RecordEntryDlg.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/panes/DataFilterDlg.h"
#include "account_plugin/ui/FlatComboBox.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HoverTextButton.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include "shared/TextConvert.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <climits>
#include <cstring>
#include <strings.h>

namespace moxavel {

namespace {

// Position i is the control id of edits[i], so the slot numbers in the constructor must follow
// this order. The closing 0 belongs to no field, and Edit searches the first ten.
constexpr int kEntryIds[11] = {CRecordEntryDlg::IDC_DATE,     CRecordEntryDlg::IDC_TIME,   CRecordEntryDlg::IDC_HOLDER,
                               CRecordEntryDlg::IDC_CODE,     CRecordEntryDlg::IDC_NAME,   CRecordEntryDlg::IDC_QUANTITY,
                               CRecordEntryDlg::IDC_BALANCE,  CRecordEntryDlg::IDC_AMOUNT, CRecordEntryDlg::IDC_CASH,
                               CRecordEntryDlg::IDC_PRICE,    0};

// Stops at the first zero byte or after n bytes, so a field filled to its end without a terminator
// is read correctly.
std::string EntryField(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// A whole number of at most 19 digits; false beyond int64.
bool EntryInteger(const std::string& digits, int64_t* out)
{
    // No digits at all gives 0 and true. ThousandthsOfText relies on this for texts such as ".5",
    // whose whole part is empty.
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        // Tests before multiplying, because signed overflow is undefined. With v at
        // 922337203685477580 a next digit of 7 still gives INT64_MAX, while 8 lowers the limit to
        // 922337203685477579 and is refused.
        if (v > (INT64_MAX - (c - '0')) / 10)
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

} // namespace

// Splits the text at the dot and joins whole and fraction as thousandths: "12.3456" gives 12 and
// "345", so 12345, and "-0.5" gives -500. A second dot, a stray character or a value beyond int64
// returns false and leaves *out unchanged.
bool ThousandthsOfText(const std::string& text, int64_t* out)
{
    std::string s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    const size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    std::string part = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if (part.find('.') != std::string::npos)
        return false;
    // Padding before the cut makes the fraction exactly three digits, so "5" counts as 500 and not
    // as 5.
    part = (part + "000").substr(0, 3); // truncated toward zero
    int64_t w = 0, p = 0;
    if (!EntryInteger(whole, &w) || !EntryInteger(part, &p) || w > (INT64_MAX - p) / 1000)
        return false;
    *out = negative ? -(w * 1000 + p) : w * 1000 + p;
    return true;
}

// Shows two decimals, rounding the third: 12346 becomes "12.35".
std::string TextOfThousandths(int64_t value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", double(value) / 1000.0);
    return text;
}

// Drops signs and separators along with everything else, so "-1,234.50" becomes "1234.50". A
// caller that needs a sign has to supply it afterwards, as OnOK does through SignedAmount.
std::string NumberCharacters(const std::string& text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.')
            out += c;
    return out;
}

// Reads the digits and takes the sign from the business code: "1,200" gives 1200, or -1200 for
// "4011". Text without digits gives 0; above INT32_MAX it returns false and leaves *out unchanged.
bool QuantityOfText(const std::string& text, const std::string& business, int32_t* out)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    int64_t v = 0;
    if (!EntryInteger(digits, &v) || v > INT32_MAX)
        return false;
    *out = business == "4011" ? -int32_t(v) : int32_t(v);
    return true;
}

// For four codes the sign follows the code, whatever sign the value had: with "4012" both 5000 and
// -5000 become -5000, with "4011" both become 5000. Other codes keep the value as given.
int64_t SignedAmount(const std::string& business, int64_t value)
{
    const int64_t a = value < 0 ? -value : value;
    if (business == "4012" || business == "2002")
        return -a;
    if (business == "4011" || business == "2001")
        return a;
    return value;
}

// Adds the row and its character in the same step, so chars[i] always belongs to row i. Rows must
// not be added or sorted elsewhere without changing chars too.
void FillMarketCombo(CFlatComboBox& combo, std::vector<char>& chars)
{
    combo.ResetContent();
    chars.clear();
    for (const auto& [c, entry] : MarketNames()) {
        combo.AddGbkString(entry.name.c_str(), c);
        chars.push_back(c);
    }
}

char MarketCharAt(const std::vector<char>& chars, int selection)
{
    // A selection out of range, such as -1 for none, falls back to the first market, and to '0'
    // when the list is empty.
    if (selection >= 0 && selection < int(chars.size()))
        return chars[size_t(selection)];
    return chars.empty() ? '0' : chars[0];
}

int CurrencyOfMarketChar(char market, int current)
{
    switch (market) {
    case '2': return 1;
    case '3':
    case '5': return 2;
    case '0':
    case '1':
    case '4': return 0;
    // Other kinds, such as 'M', fix no currency, so the present one stays.
    default: return current;
    }
}

// Sets both outputs for any class: those not listed here become market '0' with currency 0.
void MarketOfClass(int securityClass, char* market, int* currency)
{
    switch (securityClass) {
    case 0:
    case 2:
    case 7:
    case 9: *market = '1', *currency = 0; break;
    case 1: *market = '3', *currency = 2; break;
    case 4: *market = '2', *currency = 1; break;
    default: *market = '0', *currency = 0; break;
    }
}

// Tries the market in *flag, then the other one, and returns the security's class. *flag must come
// in as 0 or 1, since the other market is computed as 1 - *flag; it changes only if the code is
// found there. When neither knows the code, name comes back empty and the class still comes from
// the code.
int LookUpSecurity(const std::string& code, int* flag, std::string* name)
{
    // The market data name a security they do not list by its code.
    auto known = [&](int market) {
        CBrokerData* data = Module().data;
        // Without broker data both tries fail, and the class rests on the code alone.
        if (!data)
            return false;
        const SecurityInfo info = data->GetSecurityInfo(code.c_str(), market);
        name->assign(info.name, strnlen(info.name, sizeof info.name));
        return !name->empty() && strcasecmp(name->c_str(), code.c_str()) != 0;
    };
    if (known(*flag))
        return SecurityClassOf(code.c_str(), *flag);
    if (known(1 - *flag)) {
        *flag = 1 - *flag;
        return SecurityClassOf(code.c_str(), *flag);
    }
    // Listed in neither market: the exchange the code's form gives.
    name->clear();
    return SecurityClassOf(code.c_str(), 2);
}

// Splits the number by decimal places: 20240230 becomes year 2024, month 2, day 30, which QDate
// rejects. The lower limit also turns away 0, the value of an empty date field.
bool IsRecordDate(uint32_t date) { return date >= 19000101 && QDate(int(date / 10000), int(date / 100 % 100), int(date % 100)).isValid(); }

std::function<QDateTime()>& CRecordEntryDlg::Clock()
{
    // One clock serves all dialogs. It is returned by reference, so a caller can replace it, for
    // instance with a fixed time.
    static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

CRecordEntryDlg::CRecordEntryDlg(QWidget* parent) : plat::Dialog(parent)
{
    std::memset(&record, 0, sizeof record);
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"歷史流水"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    // The helpers capture row by reference, so each ++row below moves label, field and unit on
    // together.
    auto label = [&](const char16_t* text) { grid->addWidget(new QLabel(QString::fromUtf16(text), this), row, 0); };
    auto unit = [&](const char16_t* text) { grid->addWidget(new QLabel(QString::fromUtf16(text), this), row, 2); };
    auto edit = [&](int slot, int id) {
        edits[slot] = new CFlatEdit(this, id);
        SetItemId(edits[slot], id);
        edits[slot]->setMinimumSize(120, 22);
        grid->addWidget(edits[slot], row, 1);
        return edits[slot];
    };
    auto combo = [&](int id) {
        auto* c = new CFlatComboBox(this, id);
        SetItemId(c, id);
        c->setMinimumWidth(120);
        grid->addWidget(c, row, 1);
        return c;
    };
    label(u"業務類別");
    business = combo(IDC_BUSINESS);
    ++row;
    label(u"發生日期");
    edit(0, IDC_DATE)->edit()->setMaxLength(8);
    unit(u"(YYYYMMDD)");
    ++row;
    label(u"發生時間");
    edit(1, IDC_TIME)->edit()->setMaxLength(6);
    unit(u"(HHMMSS)");
    ++row;
    label(u"股東帳號");
    edit(2, IDC_HOLDER)->edit()->setMaxLength(14);
    ++row;
    label(u"幣種");
    currency = combo(IDC_CURRENCY);
    ++row;
    label(u"交易市場");
    market = combo(IDC_MARKET);
    ++row;
    label(u"股票代碼");
    edit(3, IDC_CODE);
    // Built without the edit helper because it shares the code's row, in column 2, and is
    // read-only.
    edits[4] = new CFlatEdit(this, IDC_NAME, WS_EX_CLIENTEDGE, ES_READONLY);
    SetItemId(edits[4], IDC_NAME);
    edits[4]->edit()->setReadOnly(true);
    edits[4]->edit()->setAlignment(Qt::AlignCenter);
    edits[4]->setMinimumSize(90, 22);
    grid->addWidget(edits[4], row, 2);
    ++row;
    label(u"發生數量");
    edit(5, IDC_QUANTITY);
    unit(u"(股)");
    ++row;
    label(u"後證券額");
    edit(6, IDC_BALANCE);
    unit(u"(股)");
    ++row;
    label(u"發生金額");
    edit(7, IDC_AMOUNT);
    unit(u"(元)");
    ++row;
    label(u"後資金額");
    edit(8, IDC_CASH);
    unit(u"(元)");
    ++row;
    label(u"成本價");
    edit(9, IDC_PRICE);
    unit(u"(元)");
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto [id, text] : {std::pair{IDOK, u"確認"}, std::pair{IDCANCEL, u"取消"}}) {
        auto* b = new CHoverTextButton(this, id);
        b->SetWindowText(plat::EncodeText(CP_BIG5, QString::fromUtf16(text)).c_str());
        b->setFixedSize(72, 24);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    // textChanged also fires when Show sets the code, so loading a record runs the lookup. The
    // number fields use textEdited, which reports typing alone, so their filter does not run on
    // values set by code.
    QObject::connect(Edit(IDC_CODE)->edit(), &QLineEdit::textChanged, this, [this] { OnCodeChange(); });
    QObject::connect(market, QOverload<int>::of(&QComboBox::activated), this, [this] { OnMarketChange(); });
    QObject::connect(business, QOverload<int>::of(&QComboBox::activated), this, [this] { OnBusinessChange(); });
    for (int id : {IDC_DATE, IDC_TIME, IDC_QUANTITY, IDC_BALANCE, IDC_AMOUNT, IDC_CASH, IDC_PRICE}) {
        CFlatEdit* e = Edit(id);
        QObject::connect(e->edit(), &QLineEdit::textEdited, this, [this, e] { OnNumberChange(e); });
    }
}

CFlatEdit* CRecordEntryDlg::Edit(int id) const
{
    // Null for an unknown id; Typed and Show use the result unchecked, so they must be given one
    // of the ten ids.
    for (int i = 0; i < 10; ++i)
        if (kEntryIds[i] == id)
            return edits[i];
    return nullptr;
}

std::string CRecordEntryDlg::Typed(int id) const { return plat::EncodeText(CP_GBK, Edit(id)->edit()->text()); }

void CRecordEntryDlg::Show(int id, const std::string& gbk)
{
    Edit(id)->edit()->setText(plat::DecodeText(CP_GBK, gbk.c_str()));
}

void CRecordEntryDlg::SelectMarket(char c)
{
    for (size_t i = 0; i < m_marketChars.size(); ++i)
        if (m_marketChars[i] == c)
            market->SetCurSel(int(i));
}

char CRecordEntryDlg::MarketChar() const
{
    return MarketCharAt(m_marketChars, market->GetCurSel());
}

BOOL CRecordEntryDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    FillMarketCombo(*market, m_marketChars);
    business->ResetContent();
    codeList.clear();
    // Entries without a name get no row. For the others listIndex records the row, equal to the
    // position in codeList; it is written into the table BusinessCodes returns and read below to
    // select a record's business.
    for (auto& [code, entry] : BusinessCodes()) {
        if (entry.name.empty())
            continue;
        entry.listIndex = int16_t(codeList.size());
        business->AddGbkString(entry.description.c_str());
        codeList.push_back(code);
    }
    currency->ResetContent();
    for (const char* name : {"人民币", "港  币", "美  元"})
        currency->AddGbkString(name);
    business->SetCurSel(0);
    currency->SetCurSel(0);
    market->SetCurSel(0);
    if (newRecord) {
        const QDateTime now = Clock()();
        char text[16];
        std::snprintf(text, sizeof text, "%08u", unsigned(DateNumber(now.date())));
        Show(IDC_DATE, text);
        const QTime t = now.time();
        // Packs the time as HHMMSS with leading zeros: 9:05:03 is 90503 and shows as "090503".
        std::snprintf(text, sizeof text, "%06u", unsigned(t.hour() * 10000 + t.minute() * 100 + t.second()));
        Show(IDC_TIME, text);
        Edit(IDC_BALANCE)->setEnabled(false);
        Edit(IDC_CASH)->setEnabled(false);
        // Chooses the market and enables the fields to suit the first business in the list.
        OnBusinessChange();
    } else {
        const auto it = BusinessCodes().find(EntryField(record.business, sizeof record.business));
        // An unnamed business has no row, so its listIndex must not be used; the first row stays
        // selected.
        if (it != BusinessCodes().end() && !it->second.name.empty())
            business->SetCurSel(it->second.listIndex);
        Show(IDC_DATE, std::to_string(record.date));
        Show(IDC_TIME, std::to_string(uint32_t(record.time)));
        Show(IDC_HOLDER, EntryField(record.holder, sizeof record.holder));
        const int c = record.currency - '0';
        currency->SetCurSel(c >= 0 && c <= 2 ? c : 0);
        // Must come before the code is shown: that triggers OnCodeChange, which reads the selected
        // market to decide where to look first.
        SelectMarket(record.kind);
        amountText = TextOfThousandths(record.amount);
        cashText = TextOfThousandths(record.cashBalance);
        if (!IsSecurityKind(record.kind)) {
            for (int id : {IDC_CODE, IDC_QUANTITY, IDC_BALANCE, IDC_PRICE})
                Edit(id)->setEnabled(false);
        } else {
            Show(IDC_CODE, EntryField(record.code, sizeof record.code));
            // Shown without its sign, which OnOK restores from the business code. Widening to 64
            // bits before negating keeps the lowest int32 value from overflowing.
            Show(IDC_QUANTITY, std::to_string(record.quantity < 0 ? -int64_t(record.quantity) : record.quantity));
            Show(IDC_BALANCE, std::to_string(record.stockBalance));
            Show(IDC_PRICE, TextOfThousandths(record.price));
        }
    }
    // A name set by the caller wins; otherwise the one OnCodeChange has just filled in stays.
    Show(IDC_NAME, nameText.empty() ? Typed(IDC_NAME) : nameText);
    Show(IDC_AMOUNT, NumberCharacters(amountText));
    Show(IDC_CASH, NumberCharacters(cashText));
    return TRUE;
}

void CRecordEntryDlg::OnCodeChange()
{
    std::string code = Typed(IDC_CODE);
    if (code.size() > 6) {
        Show(IDC_CODE, code.substr(0, 6)); // raises this handler again
        return;
    }
    // An unfinished code stands in for the name while it is being typed.
    if (code.size() < 6) {
        Show(IDC_NAME, code);
        return;
    }
    const char m = MarketChar();
    // Kinds outside '0' to '5', such as 'M', have no security to look up.
    if (m < '0' || m > '5') {
        Show(IDC_NAME, code);
        return;
    }
    currency->SetCurSel(CurrencyOfMarketChar(m, currency->GetCurSel()));
    int flag = m == '1' || m == '3' ? 1 : 0;
    std::string name;
    const int securityClass = LookUpSecurity(code, &flag, &name);
    char chosen = '0';
    int c = 0;
    // The class found decides the market, not the user's choice: a code listed only in market 1
    // with class 0 moves a selection of '0' to '1'.
    MarketOfClass(securityClass, &chosen, &c);
    SelectMarket(chosen);
    currency->SetCurSel(c);
    Show(IDC_NAME, name.empty() ? code : name);
}

void CRecordEntryDlg::OnMarketChange() { currency->SetCurSel(CurrencyOfMarketChar(MarketChar(), currency->GetCurSel())); }

void CRecordEntryDlg::OnBusinessChange()
{
    const int i = business->GetCurSel();
    const std::string code =
        codeList.empty() ? std::string() : codeList[size_t(i >= 0 && i < int(codeList.size()) ? i : 0)];
    // These two codes are entered as money rows, without code, quantity or price, and select
    // market 'M' below.
    const bool money = code == "2001" || code == "2002";
    for (int id : {IDC_CODE, IDC_QUANTITY, IDC_PRICE})
        Edit(id)->setEnabled(!money);
    // The balance can be edited for an existing record only, and not for a money row.
    Edit(IDC_BALANCE)->setEnabled(!money && !newRecord);
    SelectMarket(money ? 'M' : '0');
}

void CRecordEntryDlg::OnNumberChange(CFlatEdit* e)
{
    const std::string text = plat::EncodeText(CP_GBK, e->edit()->text());
    const std::string kept = NumberCharacters(text);
    if (kept != text)
        e->edit()->setText(QString::fromLatin1(kept.c_str()));
}

void CRecordEntryDlg::OnOK()
{
    // The three texts are stored before any check, so they hold the last entry even when it is
    // refused.
    nameText = Typed(IDC_NAME);
    amountText = Typed(IDC_AMOUNT);
    cashText = Typed(IDC_CASH);
    const int i = business->GetCurSel();
    const std::string code =
        codeList.empty() ? std::string() : codeList[size_t(i >= 0 && i < int(codeList.size()) ? i : 0)];
    int64_t date = 0, time = 0, balance = 0, amount = 0, cash = 0, price = 0;
    int32_t quantity = 0;
    auto fail = [&](const char* gbk) { MessageBoxA(GetSafeHwnd(), ConvertText(gbk), "QorW", MB_OK); };
    const std::string dateText = Typed(IDC_DATE);
    // The range is tested before the cast, so a larger number cannot wrap round into a valid date.
    if (!EntryInteger(dateText, &date) || date > UINT32_MAX || !IsRecordDate(uint32_t(date))) {
        fail("发生日期请按YYYYMMDD输入!");
        return;
    }
    const std::string timeText = Typed(IDC_TIME);
    if (!EntryInteger(timeText, &time) || time > INT32_MAX) {
        fail("发生时间请按HHMMSS输入!");
        return;
    }
    std::string balanceText = NumberCharacters(Typed(IDC_BALANCE));
    // Cuts the balance at its dot, "100.5" to "100"; without a dot the whole text stays.
    balanceText = balanceText.substr(0, balanceText.find('.'));
    if (!QuantityOfText(Typed(IDC_QUANTITY), code, &quantity) || !EntryInteger(balanceText, &balance) ||
        balance > INT32_MAX) {
        fail("数量超出范围!");
        return;
    }
    // An empty field counts as 0.
    auto money = [](const std::string& t, int64_t* out) {
        if (!t.empty())
            return ThousandthsOfText(t, out);
        *out = 0;
        return true;
    };
    if (!money(NumberCharacters(amountText), &amount) || !money(NumberCharacters(cashText), &cash) ||
        !money(NumberCharacters(Typed(IDC_PRICE)), &price)) {
        fail("金额超出范围!");
        return;
    }
    // All checks have passed by this point, so a refused entry leaves record as it was.
    CopyTextField(record.business, code.substr(0, 5).c_str());
    const int c = currency->GetCurSel();
    record.currency = char('0' + (c >= 0 && c <= 2 ? c : 0));
    record.kind = MarketChar();
    record.date = uint32_t(date);
    record.time = int32_t(time);
    // Zero-fills first, then copies at most the field's size. A full-length account has no
    // terminator, which is why it is read through EntryField.
    std::memset(record.holder, 0, sizeof record.holder);
    const std::string holder = Typed(IDC_HOLDER);
    std::memcpy(record.holder, holder.data(), std::min(holder.size(), sizeof record.holder));
    std::memset(record.code, 0, sizeof record.code);
    const std::string securityCode = Typed(IDC_CODE);
    std::memcpy(record.code, securityCode.data(), std::min<size_t>(securityCode.size(), 6));
    record.quantity = quantity;
    record.stockBalance = int32_t(balance);
    // The typed amount has lost its sign to NumberCharacters, so the business code supplies it
    // here.
    record.amount = SignedAmount(code, amount);
    record.cashBalance = cash;
    record.price = price;
    EndDialog(IDOK);
}

} // namespace moxavel
