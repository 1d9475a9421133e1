/*
 * Makes one pass over the security table and adds each counted security to running sums, which
 * become the market figures at the end. A security passes the market selector and then the kind
 * filter, adds its shares, and drops out there if its kind has no market value. The rest are
 * priced from their quote, with B-share prices converted at the user's rates. A narrower group
 * also feeds profit, net assets and value, so P/E, P/B and return on equity rest on the same
 * securities.
 */
#include "terminal/charts/side/MarketTotals.h"

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include <cmath>

namespace {

bool CountedKind(int kind)
{
    switch (kind) {
    case 0: case 6: case 7: case 8: case 10: case 16: case 17:
        return true;
    default:
        return false;
    }
}

// A figure read from a file: anything not finite counts as nothing.
double Figure(float value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

MarketTotals ComputeMarketTotals(int selector)
{
    MarketTotals out;
    CStockDataStore* store = StockStore();
    if (!store)
        return out;
    const int count = store->GetStockCount(10);
    if (count <= 0)
        return out;
    const double hkRate = Figure(UserSettings().HONKONG_RATE);
    // Both rates come from the user settings; a rate that is not finite becomes 0 and takes the
    // value of its B shares out of the sums.
    const double usRate = Figure(UserSettings().DOLLAR_RATE);
    // Sums in double: thousands of products of millions would lose the
    // small securities in float.
    double capital = 0, tradable = 0, value = 0, tradableValue = 0;
    double profit = 0, assets = 0, valueByTotal = 0;
    for (int i = 0; i < count; ++i) {
        StockRecord* r = store->GetStock(static_cast<int16_t>(i));
        if (!r)
            continue;
        if ((selector == 0 && r->market != 0) || (selector == 1 && r->market != 1))
            continue;
        const int kind = GetStockKind(r->market, r->code);
        if (!CountedKind(kind))
            continue;
        const double total = Figure(r->finance[FIN_ZGB]);
        const double bShares = Figure(r->finance[FIN_BG]);
        const double hShares = Figure(r->finance[FIN_HG]);
        const double floatShares = Figure(r->tradableShares);
        const bool bShare = kind == 7 || kind == 17;
        capital += bShare ? bShares : total - hShares;
        tradable += floatShares;
        // These two kinds have added their shares above but get no price, value or earnings.
        if (kind == 6 || kind == 16)
            continue;
        QuoteSnapshot q{};
        store->GetQuote(r, &q);
        double price = Figure(q.last) > 0.0001 ? Figure(q.last) : Figure(q.prevClose);
        if (kind == 7)
            price *= hkRate;
        else if (kind == 17)
            price *= usRate;
        // B shares are left out here because their own listing adds them at its converted price:
        // total 100, H 20 and B 10 leave 70.
        const double valued = bShare ? bShares : total - hShares - bShares;
        value += valued * price * 10000;
        tradableValue += price * floatShares * 10000;
        const double months = Figure(r->reportMonths);
        if ((kind == 0 || kind == 8 || kind == 10) && months > 0 && price > 0.0001) {
            // Scales the reported profit to twelve months and to yuan: 500 over 3 months gives 500
            // * 120000 / 3 = 20,000,000.
            profit += Figure(r->finance[FIN_JLY]) * 120000 / months;
            assets += Figure(r->finance[FIN_JZC]) * 10000;
            valueByTotal += price * total * 10000;
        }
    }
    out.totalShares = static_cast<float>(capital);
    out.tradableShares = static_cast<float>(tradable);
    out.totalValue = static_cast<float>(value);
    out.tradableValue = static_cast<float>(tradableValue);
    if (profit > 0.0001)
        out.pe = static_cast<float>(valueByTotal / profit);
    if (assets > 0.0001) {
        out.pb = static_cast<float>(valueByTotal / assets);
        out.roe = static_cast<float>(profit / assets);
    }
    return out;
}
