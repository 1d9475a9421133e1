#pragma once
// The price and quantity edits of the order forms: what a user's edit or a
// step of the up-down control makes of the text, the same in every order
// form; each form passes its control ids, its format, its step and range.

#include <string>

#include "trading/formkit/FormText.h"

class QLineEdit;

namespace formkit {

class FormBase;

// The validity date a mock-trading order carries: "yyyymmdd" of the local
// day of time t.
std::string ValidityText(long long t);

// What an order form asks the customer to confirm.
struct OrderConfirmation {
    std::string holder;
    const char* action = "买入"; // "买入", "卖出", "融券"
    std::string code, name;
    const char* priceFormat = "%.2f"; // the form's: "%.3f" shows three decimals, any other two
    double price = 0;
    bool withSettle = false; // the settlement price line of bonds quoted net
    double settle = 0;
    long quantity = 0;
    std::string unit;     // "股", "手", "张", with the fee lines after it when asked
    std::string warning;  // the limit and maximum warnings
};
// The registered "Stock" message: the code an order form looks up goes to
// the other programs, the market's digit before it.
unsigned StockMessage();
// '6' Shanghai, '7' Shenzhen, '8' any other market.
char StockDigit(int market);
void BroadcastStock(char digit, const std::string& code);
// "你确定要以股东代码 ... 吗?" with the price (and settlement) lines, the
// quantity, the shareholder hint (not for QSUID 5) and the warning.
std::string OrderConfirmText(const OrderConfirmation& c);
// The fee lines of an order whose fees were asked first.
std::string FeeLines(const std::string& orderFee, const std::string& dealFee);

// After the user edited the price edit: an unfit text goes back to last
// (the cursor at the end) and false is returned; otherwise the text is cut
// to the format's decimals, a negative price becomes negativeText, the edit
// shows the result and last takes it.
bool EditPrice(FormBase& form, int id, QLineEdit* edit, const char* format, const std::string& negativeText,
               std::string& last);
// After the user edited the quantity edit: an unfit text goes back to last
// (false); a number is shown held to low..high; last takes the edit's text.
bool EditQuantity(FormBase& form, int id, long low, long high, std::string& last);

// One step (delta +1 or -1) of the price, held to 0..10000, shown in the
// format; last takes the text.
void StepPrice(FormBase& form, int id, const char* format, double step, int delta, std::string& last);
// One step of the quantity, held to low..high; last takes the text.
void StepQuantity(FormBase& form, int id, long step, long low, long high, int delta, std::string& last);

// The entry controls of an order form in their Tab order.
struct EntryRing {
    int holder, code, price, quantity, date, order;
};
// Tab: the control after id in the ring (the code edit when id is not in
// it); the date is passed over unless it is shown.
int TabNext(const EntryRing& ring, int id, bool withDate);
// Enter in the code edit: a code of three digits takes "600" before it, one
// of four "00".
void CompleteShortCode(FormBase& form, int codeId, const std::string& code);
// Up: the code edit goes back to the holder combo, the price, quantity and
// date to the one before (selected). True when id is one of those or the
// holder combo.
bool FocusPrevious(FormBase& form, const EntryRing& ring, int id);

} // namespace formkit
