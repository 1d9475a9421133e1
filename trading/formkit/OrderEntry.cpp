/*
 * Holds the text and focus rules the order forms share, working on a form through its control ids.
 * The edit and step functions keep the caller's last as the latest accepted text: an unfit edit is
 * replaced by it, and each accepted edit or step renews it. The same last must therefore be passed
 * for the same control every time. The other functions build the confirmation text, announce a
 * code to other programs and move the focus between the entry controls.
 */
#include "trading/formkit/OrderEntry.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/ipc/RegisteredMessage.h"
#include "platform/wnd/ProgramWindows.h"
#include "trading/formkit/FormBase.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"

namespace formkit {

std::string OrderConfirmText(const OrderConfirmation& c)
{
    // The caller's format is only compared; the text is made with one of two fixed formats.
    const char* format = std::strcmp(c.priceFormat, "%.3f") == 0 ? "%.3f" : "%.2f";
    std::string text = "你确定要以股东代码 " + c.holder + " " + c.action + " '" + c.code + "  " + c.name + "' 吗?\r\n";
    text += "价格: " + FormatValue(format, c.price) + "\r\n";
    if (c.withSettle)
        text += "结算价: " + FormatValue(format, c.settle) + "\r\n";
    // The unit directly follows the number, so fee lines placed in it appear before the full stop.
    text += "数量: " + std::to_string(c.quantity) + c.unit + ".\r\n\r\n";
    if (g_brokerSettings.QSUID != 5)
        text += "(如果股东代码错误，请选择正确的股东.)\r\n\r\n";
    return text + c.warning;
}

std::string FeeLines(const std::string& orderFee, const std::string& dealFee)
{
    return "\r\n委托费用: " + orderFee + "\r\n成交费用: " + dealFee;
}

unsigned StockMessage()
{
    // The message is registered on first use and its number kept; while the number is 0, the next
    // call tries again.
    if (!g_clientConfig.stockMessage)
        g_clientConfig.stockMessage = RegisterWindowMessageA("Stock");
    return g_clientConfig.stockMessage;
}

char StockDigit(int market)
{
    return market == 0 ? '6' : market == 1 ? '7' : '8';
}

void BroadcastStock(char digit, const std::string& code)
{
    // Digit and code travel as one decimal number, and the leading digit preserves the code's
    // zeros: '7' with "000001" gives 7000001.
    const std::string number = std::string(1, digit) + code;
    plat::BroadcastRegisteredMessage(StockMessage(), WPARAM(std::strtoul(number.c_str(), nullptr, 10)), 0);
}

std::string ValidityText(long long t)
{
    const std::time_t at = std::time_t(t);
    std::tm tm {};
    localtime_r(&at, &tm);
    char date[40];
    std::snprintf(date, sizeof(date), "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return date;
}

bool EditPrice(FormBase& form, int id, QLineEdit* edit, const char* format, const std::string& negativeText,
               std::string& last)
{
    const std::string typed = form.ItemText(id);
    if (!ValidateInputText(typed, 4)) {
        form.SetItemText(id, last);
        edit->setCursorPosition(int(edit->text().size()));
        return false;
    }
    std::string text = TrimPriceText(typed, format);
    // An empty text is left alone, so the customer can clear the edit.
    if (!text.empty() && std::atof(text.c_str()) < 0)
        text = negativeText;
    // The edit is rewritten only when the text changed; otherwise the cursor stays where the
    // customer was typing.
    if (text != typed) {
        form.SetItemText(id, text);
        edit->setCursorPosition(int(edit->text().size()));
    }
    last = text;
    return true;
}

bool EditQuantity(FormBase& form, int id, long low, long high, std::string& last)
{
    const std::string typed = form.ItemText(id);
    if (!ValidateInputText(typed, 1)) {
        form.SetItemText(id, last);
        return false;
    }
    // An empty edit stays empty and is not raised to low. With a range of 100 to 1000, "5" is
    // shown as 100 and "5000" as 1000. low must not exceed high, as std::clamp requires.
    if (!typed.empty()) {
        const std::string shown = std::to_string(std::clamp(std::atol(typed.c_str()), low, high));
        if (shown != typed)
            form.SetItemText(id, shown);
    }
    last = form.ItemText(id);
    return true;
}

void StepPrice(FormBase& form, int id, const char* format, double step, int delta, std::string& last)
{
    // An empty text counts as 0. From 10.00 a step of 0.01 with delta -1 gives 9.99; at 0 a step
    // down stays at 0.
    const double v = std::clamp(std::atof(form.ItemText(id).c_str()) + delta * step, 0.0, 10000.0);
    form.SetItemText(id, FormatValue(format, v));
    last = form.ItemText(id);
}

void StepQuantity(FormBase& form, int id, long step, long low, long high, int delta, std::string& last)
{
    // The sum is held to the range but not rounded to a multiple of step: 150 with step 100 goes
    // to 250.
    const long v = std::clamp(std::atol(form.ItemText(id).c_str()) + delta * step, low, high);
    form.SetItemText(id, std::to_string(v));
    last = form.ItemText(id);
}

int TabNext(const EntryRing& ring, int id, bool withDate)
{
    const int order[] = {ring.holder, ring.code, ring.price, ring.quantity, ring.date, ring.order};
    int next = ring.code;
    for (size_t i = 0; i < std::size(order); ++i) {
        if (order[i] != id)
            continue;
        // The ring wraps, so the order button leads back to the holder. Without the date, quantity
        // leads straight to the order button.
        size_t n = (i + 1) % std::size(order);
        if (order[n] == ring.date && !withDate)
            n = (n + 1) % std::size(order);
        next = order[n];
    }
    return next;
}

void CompleteShortCode(FormBase& form, int codeId, const std::string& code)
{
    // "519" becomes "600519" and "0001" becomes "000001"; a code of any other length is left as
    // typed.
    if (code.size() == 3)
        form.SetItemText(codeId, "600" + code);
    else if (code.size() == 4)
        form.SetItemText(codeId, "00" + code);
}

bool FocusPrevious(FormBase& form, const EntryRing& ring, int id)
{
    // The holder combo is the top of the chain: the key counts as handled, but the focus stays.
    if (id == ring.holder)
        return true;
    if (id == ring.code) {
        form.FocusItem(ring.holder);
        return true;
    }
    const int order[] = {ring.code, ring.price, ring.quantity, ring.date};
    // Starting at 1 keeps order[i - 1] inside the array; the code edit at 0 was handled above. The
    // order button is not in the list, so it gives false.
    for (size_t i = 1; i < std::size(order); ++i)
        if (order[i] == id) {
            form.FocusItem(order[i - 1], true);
            return true;
        }
    return false;
}

} // namespace formkit
