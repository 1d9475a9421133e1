/*
 * Seeded random walks become day bars, five-minute bars and capital changes, which WriteHistory
 * both writes to disk and returns in plain form. TradingDays supplies the dates for all three
 * kinds of record. Values depend on the order of the random draws as well as on the seed, so
 * adding, removing or moving a draw changes the figures that follow it. While WriteHistory runs,
 * the shared HistoryConfig points at the output root.
 */
#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/market/PriceRules.h"

#include "shared/Blowfish.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace marketgen {

std::vector<int32_t> TradingDays(int32_t endDate, int count)
{
    std::vector<int32_t> out;
    // Walks back one calendar day at a time and skips weekends only; holidays count as trading
    // days. Ending on Wednesday 20261216 with count 4 gives 20261211, 20261214, 20261215 and
    // 20261216.
    int64_t d = HistoryDayNumber(endDate);
    while (int(out.size()) < count) {
        const int32_t date = HistoryDateFromDay(d--);
        const int wd = GetWeekday(date);
        if (wd != 0 && wd != 6)
            out.push_back(date);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<DayFileRecord> GenerateDayRecords(const StockRecord& record, const std::vector<int32_t>& days,
                                              uint32_t seed)
{
    // Code and exchange are mixed into the seed, so the same number on both exchanges gets a
    // different walk, whatever other securities are generated.
    std::mt19937 rng(seed ^ uint32_t(std::strtoul(record.code, nullptr, 10)) ^ (uint32_t(record.market) << 24));
    std::uniform_real_distribution<double> step(-0.03, 0.03), spread(0.0, 0.02);
    const double unit = GetDayPriceUnit(&record);
    double price = 5.0 + double(rng() % 3000) / 100.0;
    std::vector<DayFileRecord> out;
    out.reserve(days.size());
    for (int32_t date : days) {
        const double open = price;
        // Each day opens at the previous close and moves at most 3 percent; the floor keeps a long
        // fall from reaching zero.
        const double close = std::max(0.5, open * (1 + step(rng)));
        const double high = std::max(open, close) * (1 + spread(rng));
        const double low = std::min(open, close) * (1 - spread(rng));
        DayFileRecord r {};
        r.date = date;
        // Prices are stored as whole units, rounded to nearest because the cast alone truncates:
        // with a unit of 0.01, 12.346 becomes 1235. Rounding keeps the order, so high and low
        // still enclose open and close.
        r.open = uint32_t(open / unit + 0.5);
        r.high = uint32_t(high / unit + 0.5);
        r.low = uint32_t(low / unit + 0.5);
        r.close = uint32_t(close / unit + 0.5);
        r.volume = 1000 + rng() % 900000;
        r.amount = float(r.volume * close);
        r.rising = int16_t(rng() % 800);
        r.falling = int16_t(rng() % 800);
        out.push_back(r);
        price = close;
    }
    return out;
}

std::vector<Min5FileRecord> GenerateMin5Records(const std::vector<int32_t>& days, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-0.004, 0.004);
    double price = 10.0;
    std::vector<Min5FileRecord> out;
    for (int32_t date : days) {
        for (int s = 0; s < 2; ++s) {
            // Minutes since midnight, 9:30 and 13:00. Bars carry their end time: 575 to 690 in the
            // morning, 785 to 900 in the afternoon.
            const int open = s == 0 ? 570 : 780;
            for (int i = 1; i <= 24; ++i) {
                Min5FileRecord r {};
                // The year is dropped: 20261216 is stored as 1216.
                r.monthDay = uint16_t(date % 10000);
                r.minute = uint16_t(open + 5 * i);
                r.open = float(price);
                price = std::max(1.0, price * (1 + step(rng)));
                r.close = float(price);
                r.high = std::max(r.open, r.close) + 0.01f;
                r.low = std::min(r.open, r.close) - 0.01f;
                r.volume = 100 + rng() % 10000;
                r.amount = float(r.volume * price);
                out.push_back(r);
            }
        }
    }
    return out;
}

std::vector<CapitalChangeRecord> GenerateCapitalChanges(const StockRecord& record, const std::vector<int32_t>& days,
                                                        uint32_t seed)
{
    std::mt19937 rng(seed ^ uint32_t(std::strtoul(record.code, nullptr, 10)));
    std::vector<CapitalChangeRecord> out;
    // Below ten days the split's index would equal days.size(), and below four the loop's step
    // would be zero and never end.
    if (days.size() < 10)
        return out;
    auto make = [&](int32_t date, uint8_t category, float v1, float v2, float v3, float v4) {
        CapitalChangeRecord r {};
        r.market = record.market;
        std::memcpy(r.code, record.code, std::min<size_t>(6, strnlen(record.code, 9)));
        r.date = date;
        r.category = category;
        r.value1 = v1;
        r.value2 = v2;
        r.value3 = v3;
        r.value4 = v4;
        out.push_back(r);
    };
    float tradable = 10000 + float(rng() % 50000), total = tradable * 2;
    // The first pair holds the old figures, the second the new: tradable grows by a fifth, total
    // stays.
    make(days[days.size() / 8], 5, tradable, total, tradable * 1.2f, total);
    tradable *= 1.2f;
    // With 1200 days these fall on indexes 240, 540, 840 and 1140, and the split on 1080, so
    // records are not in date order.
    for (size_t i = days.size() / 5; i < days.size(); i += days.size() / 4) {
        switch (rng() % 3) {
        case 0: make(days[i], 1, 1.0f + float(rng() % 30) / 10.0f, 0, 0, 0); break;      // cash dividend
        case 1: make(days[i], 1, 0.5f, 0, float(1 + rng() % 10), 0); break;             // bonus issue
        default: make(days[i], 1, 0, 4.5f, 0, 3.0f); break;                              // rights issue
        }
    }
    make(days[days.size() - days.size() / 10], 11, 0, 0, 2.0f, 0); // split
    return out;
}

std::string GbbqBytes(const std::vector<CapitalChangeRecord>& records, const std::string& key)
{
    CBlowfish bf(key.data(), uint16_t(key.size()));
    std::string out(4, '\0');
    const int32_t n = int32_t(records.size());
    std::memcpy(out.data(), &n, 4);
    for (const CapitalChangeRecord& r : records) {
        uint8_t raw[sizeof r];
        std::memcpy(raw, &r, sizeof raw);
        // Only the first 24 bytes, three Blowfish blocks, are enciphered; the rest of the record
        // and the leading count stay plain. Working on a copy leaves the caller's records
        // readable.
        bf.EncryptBuffer(raw, 24);
        out.append(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    return out;
}

HistoryWritten WriteHistory(const std::string& historyRoot, const std::string& userFolder, const Market& market,
                            const HistoryOptions& options)
{
    HistoryWritten w;
    // The path functions take only the record, so the root is switched here and must be put back
    // before returning.
    const std::string savedRoot = HistoryConfig().historyRoot;
    HistoryConfig().historyRoot = historyRoot;
    const std::vector<int32_t> days = TradingDays(options.endDate, options.dayCount);
    const std::vector<int32_t> min5Days = TradingDays(options.endDate, options.min5Days);
    w.min5 = GenerateMin5Records(min5Days, options.seed);
    for (const std::vector<StockRecord>* list : {&market.sz, &market.sh}) {
        const int n = std::min<int>(int(list->size()), options.maxSecurities);
        for (int i = 0; i < n; ++i) {
            const StockRecord& r = (*list)[size_t(i)];
            // Points into the market's own lists, so market must outlive the result unchanged.
            // Entry i of day belongs to entry i of securities.
            w.securities.push_back(&r);
            w.day.push_back(GenerateDayRecords(r, days, options.seed));
            const std::string dayPath = GetDayFilePath(&r);
            plat::CreateDirectories(dayPath.substr(0, dayPath.find_last_of('\\') + 1));
            plat::WriteFileAtomic(dayPath, w.day.back().data(), w.day.back().size() * sizeof(DayFileRecord));
            const std::string m5 = Get5MinFilePath(&r);
            plat::CreateDirectories(m5.substr(0, m5.find_last_of('\\') + 1));
            plat::WriteFileAtomic(m5, w.min5.data(), w.min5.size() * sizeof(Min5FileRecord));
            if (!IsIndexStock(&r)) {
                auto c = GenerateCapitalChanges(r, days, options.seed);
                w.changes.insert(w.changes.end(), c.begin(), c.end());
            }
        }
    }
    // userFolder must end in a backslash, as the names are simply appended.
    plat::CreateDirectories(userFolder + "hq_cache\\");
    plat::WriteFileAtomic(userFolder + "hq_cache\\gbbq", GbbqBytes(w.changes, HistoryConfig().capitalKey));
    HistoryConfig().historyRoot = savedRoot;
    return w;
}

} // namespace marketgen
