/*
 * Derives price rules from a security's market, code and category. Code tests work on a bounded
 * copy of the code and compare prefixes or the leading number; the index test comes before the
 * other code rules, since an index overrides them. Extended-market records skip the prefixes and
 * take their decimals from the store's own record, which may be corrected on the way. The integer
 * conversions share one scale, so both directions agree.
 */
#include "terminal/market/PriceRules.h"

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/StockRecord.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Inline: the quote decode asks it for every item of a reply.
inline bool StartsWith(const char* code, const char* prefix)
{
    // A code shorter than the prefix fails at its terminator, so the loop never runs past a
    // terminated string.
    for (; *prefix; ++prefix, ++code)
        if (*code != *prefix)
            return false;
    return true;
}

// The numeric value of a code's leading digits; -1 when it has none.
long CodeValue(const char* code)
{
    long v = 0;
    int digits = 0;
    // Nine digits at most keep the value within a 32-bit long.
    for (const char* p = code; digits < 9 && *p >= '0' && *p <= '9'; ++p, ++digits)
        v = v * 10 + (*p - '0');
    return digits > 0 ? v : -1;
}

// Codes of the two exchanges are six characters; copy them so that a record
// without its terminator is never read past.
struct CodeTextPriceRules {
    // max must not exceed 9: the tenth byte of text is kept for the terminator. A null code gives
    // an empty text.
    explicit CodeTextPriceRules(const char* code, size_t max = 9)
    {
        size_t n = code != nullptr ? strnlen(code, max) : 0;
        std::memcpy(text, code, n);
        text[n] = '\0';
    }
    char text[10] = {};
};

} // namespace

bool IsExtMarketRecord(const StockRecord* stock)
{
    return stock != nullptr && stock->market >= 2 && stock->market <= 63 && stock->position >= 10000;
}

int IsIndexCode(const char* code, int market)
{
    if (code == nullptr || (market != 0 && market != 1))
        return 0;
    if (StartsWith(code, "88") || StartsWith(code, "83"))
        return 1;
    if (market == 0)
        return StartsWith(code, "39") ? 1 : 0;
    // Shanghai indexes are told by number, so leading zeros drop out: "000001" gives 1 and
    // "000300" gives 300, both indexes, while "600000" is none.
    const long v = CodeValue(code);
    if (v < 0)
        return 0;
    return (v < 30 || v > 999000 || v == 300 || (v >= 900 && v <= 999)) ? 1 : 0;
}

int IsIndexStock(const StockRecord* stock)
{
    if (stock == nullptr)
        return 0;
    const CodeTextPriceRules code(stock->code);
    return IsIndexCode(code.text, stock->market);
}

int IsLotTraded(int market, const StockRecord* stock)
{
    if (stock == nullptr)
        return 0;
    // Tested before the kind, so an index gives 1 whatever kind its code would map to.
    if (IsIndexStock(stock))
        return 1;
    const CodeTextPriceRules code(stock->code);
    const int kind = GetStockKind(market, code.text);
    return ((kind >= 1 && kind <= 5) || (kind >= 11 && kind <= 15)) ? 0 : 1;
}

int GetExtPriceDecimals(StockRecord* ext)
{
    if (ext == nullptr)
        return 0;
    const float close = ext->storedClose;
    if (ext->category == 5)
        return close > 10000.0f ? 1 : 2;
    if (ext->category == 2 && close > 4000.0f)
        return 0;
    // The two corrections cascade and their order matters: with 3 decimals and a close of 12000
    // the first sets 2 and the second then sets 1. The change stays in the record, so a later
    // smaller close does not bring the digits back.
    if (close > 999.999f && ext->extDecimals == 3)
        ext->extDecimals = 2;
    if (close > 9999.99f && ext->extDecimals == 2)
        ext->extDecimals = 1;
    return ext->extDecimals;
}

namespace {
int ExchangePriceDecimals(const StockRecord* stock)
{
    // Must come first: index codes such as "999999" or "000300" keep two decimals whatever the
    // prefixes below say.
    if (IsIndexStock(stock))
        return 2;
    const CodeTextPriceRules c(stock->code);
    const char* code = c.text;
    if (stock->market == 0 && StartsWith(code, "131"))
        return 3;
    if (stock->market == 1) {
        if (StartsWith(code, "9") && CodeValue(code) < 999000)
            return 3;
        if (StartsWith(code, "2"))
            return 3;
    }
    for (const char* p : {"42", "15", "16", "17", "18", "5", "03", "08"})
        if (StartsWith(code, p))
            return 3;
    return 2;
}
} // namespace

int GetPriceDecimals(const StockRecord* stock)
{
    if (stock == nullptr)
        return 0;
    if (!IsExtMarketRecord(stock))
        return ExchangePriceDecimals(stock);
    CStockDataStore* store = StockStore();
    if (store == nullptr)
        return 0;
    const CodeTextPriceRules code(stock->code);
    // The lookup is needed because the correction writes to the record, and the caller's one is
    // const.
    return GetExtPriceDecimals(store->FindExtStock(stock->market, code.text));
}

float GetAveragePrice(const StockRecord* stock, const QuoteSnapshot* quote)
{
    if (stock == nullptr || quote == nullptr || (stock->market != 0 && stock->market != 1))
        return 0.001f;
    const bool index = IsIndexStock(stock) != 0;
    // The previous close is the fallback while nothing has traded or no average was sent.
    float average = quote->prevClose;
    if (index) {
        if (quote->askPrice[2] > 0.01f)
            average = quote->askPrice[2];
        // Tested second so that a sent average wins over the value in the third ask slot.
        if (quote->average >= 0.01f)
            average = quote->average;
    } else if (quote->volume != 0 && quote->amount >= 0.001f) {
        // Volume counts lots, so the odd shares are added. Volume 10, lot size 100 and flags
        // 0x0C80 (remainder 50) make 1050 shares; an amount of 10500 then averages 10.0.
        const double oddLot = (quote->flags >> 6) & 0x7F;
        const double shares = static_cast<double>(quote->volume) * stock->lotSize + oddLot;
        if (shares > 0)
            average = static_cast<float>(quote->amount / shares);
    }
    const CodeTextPriceRules code(stock->code);
    if ((stock->market == 0 && StartsWith(code.text, "13")) || (stock->market == 1 && StartsWith(code.text, "2")))
        average = quote->last;
    return average;
}

namespace {
double PriceScale(const StockRecord* stock, int scaleKind)
{
    // Category 4 is tested first and so wins even over scale kind 5.
    if ((stock != nullptr && stock->category == 4) || scaleKind == 4)
        return 10000.0;
    if (scaleKind == 5)
        return 100000.0;
    return 1000.0;
}
} // namespace

float PriceFromInt(const StockRecord* stock, uint32_t value, int scaleKind)
{
    return static_cast<float>(value / PriceScale(stock, scaleKind));
}

uint32_t PriceToInt(const StockRecord* stock, float value, int scaleKind)
{
    const double v = static_cast<double>(value) * PriceScale(stock, scaleKind) + 0.5;
    // Written as a negation so that a NaN also ends here; converting it, or a negative value, to
    // unsigned would be undefined.
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

void ClearStockLastPrice(StockRecord* stock)
{
    CStockDataStore* store = StockStore();
    if (stock == nullptr || store == nullptr)
        return;
    QuoteSnapshot quote {};
    // The whole quote is read, changed and written back, so the other fields survive. Without a
    // stored quote nothing is written.
    if (!store->GetQuote(stock, &quote))
        return;
    quote.last = 0.0f;
    store->SetQuote(stock->market, stock->position, quote);
}
