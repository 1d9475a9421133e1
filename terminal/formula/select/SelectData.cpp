/*
 * Answers the screening code's questions about a security by forwarding them to the terminal's
 * stock store, session table and formula engine. Callers get a record by number first and pass it
 * to the other calls. The store is fetched anew on each call that needs it, and its absence gives
 * null, false or 0.
 */
#include "terminal/formula/select/SelectData.h"

#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "outside/qalcen/CalcInterface.h"

#include <cstring>

const StockRecord* CSelectData::Stock(int16_t number)
{
    CStockDataStore* store = StockStore();
    return store ? store->GetStock(number) : nullptr;
}

bool CSelectData::Quote(const StockRecord* record, QuoteSnapshot* out)
{
    CStockDataStore* store = StockStore();
    // Only a result of 1 counts as a quote. The cast is there because GetQuote takes a non-const
    // record.
    return store && record && store->GetQuote(const_cast<StockRecord*>(record), out) == 1;
}

int CSelectData::LoadBars(CalcInterface& calc, const StockRecord* record, int16_t period, int count, int exact,
                          uint32_t value)
{
    return calc.InputDataInfo(record->code, int16_t(record->market), period, count, exact, value);
}

int CSelectData::ElapsedMinutes(const StockRecord* record)
{
    TradeSessions sessions{};
    GetStockSessions(record, &sessions);
    return GetElapsedTradeMinutes(sessions);
}

int CSelectData::DaysSinceListing(const StockRecord* record)
{
    CStockDataStore* store = StockStore();
    if (!store || !record)
        return 0;
    // The listing lookup wants a global number, so the record is mapped back by code and market;
    // an unknown security gives 0 days.
    const int16_t number = store->GetNumberByCodeInMarket(record->code, record->market);
    return number < 0 ? 0 : GetDaysSinceListing(number);
}

CSelectData& TerminalSelectData()
{
    static CSelectData data;
    return data;
}

// Returned by reference so that callers set and clear the one shared flag.
bool& SelectionInProgressFlag()
{
    static bool flag = false;
    return flag;
}
