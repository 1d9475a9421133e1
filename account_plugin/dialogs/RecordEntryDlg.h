#pragma once
// One journal row typed by hand: a new row or a change of an existing one.
// The conversions between the row's integer fields and the texts of the
// fields are plain functions below.

#include "account_plugin/data/AccountRecords.h"

#include "platform/ui/Dialog.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

namespace moxavel {

class CFlatComboBox;
class CFlatEdit;

// "1.2345" -> 1234 thousandths (truncated toward zero); false for a text
// that is no number or lies beyond 64 bits of thousandths.
bool ThousandthsOfText(const std::string& text, int64_t* out);
// Thousandths as "%.2f" of units.
std::string TextOfThousandths(int64_t value);
// Only digits and "." stay.
std::string NumberCharacters(const std::string& text);
// The quantity of a typed text: its absolute value, negative for a sale
// ("4011"); false beyond 32 bits.
bool QuantityOfText(const std::string& text, const std::string& business, int32_t* out);
// The amount's sign by the business: buys and withdrawals take cash out,
// sales and deposits bring it in; other codes keep the value.
int64_t SignedAmount(const std::string& business, int64_t value);
// The currency of a market character; the current one for another.
int CurrencyOfMarketChar(char market, int current);
// Fills a combo with the market names; chars gets each item's character.
void FillMarketCombo(CFlatComboBox& combo, std::vector<char>& chars);
// The character of the selected item; the first (or '0') without one.
char MarketCharAt(const std::vector<char>& chars, int selection);
// The market character and currency of a security class.
void MarketOfClass(int securityClass, char* market, int* currency);
// The name and class of a typed code: looked up in the given market (0
// Shenzhen, 1 Shanghai), else in the other one (flag then names it); a code
// neither lists gets an empty name and the class its form gives.
int LookUpSecurity(const std::string& code, int* flag, std::string* name);
// yyyymmdd that names a day.
bool IsRecordDate(uint32_t date);

class CRecordEntryDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1050;
    static constexpr int IDC_BUSINESS = 15464;
    static constexpr int IDC_DATE = 15465;
    static constexpr int IDC_TIME = 15466;
    static constexpr int IDC_HOLDER = 15467;
    static constexpr int IDC_CURRENCY = 1063;
    static constexpr int IDC_MARKET = 1064;
    static constexpr int IDC_CODE = 15470;
    static constexpr int IDC_NAME = 1023;
    static constexpr int IDC_QUANTITY = 15471;
    static constexpr int IDC_BALANCE = 15472;
    static constexpr int IDC_AMOUNT = 15473;
    static constexpr int IDC_CASH = 15474;
    static constexpr int IDC_PRICE = 15475;

    explicit CRecordEntryDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCodeChange();
    void OnMarketChange();
    void OnBusinessChange();
    void OnNumberChange(CFlatEdit* edit);

    // The clock of a new row's date and time (tests set one).
    static std::function<QDateTime()>& Clock();

    int32_t newRecord = 0;
    JournalRecord record{};
    std::vector<std::string> codeList;
    std::string nameText, amountText, cashText;

    CFlatComboBox* business = nullptr;
    CFlatComboBox* currency = nullptr;
    CFlatComboBox* market = nullptr;
    CFlatEdit* edits[11] = {}; // date, time, holder, code, name, quantity, balance, amount, cash, price
    CFlatEdit* Edit(int id) const;

private:
    std::string Typed(int id) const;
    void Show(int id, const std::string& gbk);
    void SelectMarket(char c);
    char MarketChar() const;
    std::vector<char> m_marketChars;
};

} // namespace moxavel
