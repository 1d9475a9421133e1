#pragma once
// History for a generated market: years of day lines and weeks of
// five-minute lines per security, and a capital-change file with splits,
// bonus issues and dividends. Deterministic for a given seed.

#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marketgen {

// A day-file record of one price all day (open, high, low and close), 100
// lots and an amount of 1,000.
inline DayFileRecord FlatDayRecord(int32_t date, uint32_t price)
{
    DayFileRecord r {};
    r.date = date;
    r.open = r.high = r.low = r.close = price;
    r.volume = 100;
    r.amount = 1000;
    return r;
}

struct HistoryOptions {
    int32_t endDate = 20261216;
    int dayCount = 1200;     // weekdays ending at endDate
    int min5Days = 15;       // five-minute days ending at endDate
    int maxSecurities = 40;  // per exchange
    uint32_t seed = 7;
};

// count weekdays ending on (or before) endDate, oldest first.
std::vector<int32_t> TradingDays(int32_t endDate, int count);
std::vector<DayFileRecord> GenerateDayRecords(const StockRecord& record, const std::vector<int32_t>& days,
                                              uint32_t seed);
// 48 bars a day in the default sessions.
std::vector<Min5FileRecord> GenerateMin5Records(const std::vector<int32_t>& days, uint32_t seed);
std::vector<CapitalChangeRecord> GenerateCapitalChanges(const StockRecord& record, const std::vector<int32_t>& days,
                                                        uint32_t seed);
// The enciphered file image.
std::string GbbqBytes(const std::vector<CapitalChangeRecord>& records, const std::string& key = "815946158364");

struct HistoryWritten {
    std::vector<const StockRecord*> securities;
    std::vector<std::vector<DayFileRecord>> day;
    std::vector<CapitalChangeRecord> changes;
    std::vector<Min5FileRecord> min5; // the same run for every security
};
// Writes below historyRoot and userFolder\hq_cache\gbbq.
HistoryWritten WriteHistory(const std::string& historyRoot, const std::string& userFolder, const Market& market,
                            const HistoryOptions& options);

} // namespace marketgen
