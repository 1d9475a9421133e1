// The cost-price series of one security: the account store's running cost
// from the journal amounts, broker mode's close of the latest trade.
#include "tests/account_plugin/data/FigureRows.h"

#include <gtest/gtest.h>

namespace {

// The days of both rigs and the indexes in the expectations refer to this list. Index 4 is Friday
// 20260109 and index 5 Monday 20260112, which the Saturday case depends on.
const std::vector<int32_t> kCostDays = Weekdays(10); // 20260105 .. 20260116

// Pairs must be given in ascending day order, because each one overwrites the rest of the series.
// {3, 10} and {6, 10.5} give 0 on days 0-2, 10 on days 3-5 and 10.5 on days 6-9.
std::vector<float> Expect(std::initializer_list<std::pair<int, float>> from)
{
    // Each pair: the price from that day on.
    std::vector<float> p(kCostDays.size(), 0.0f);
    for (const auto& [day, price] : from)
        for (size_t d = size_t(day); d < p.size(); ++d)
            p[d] = price;
    return p;
}

} // namespace

TEST(CostSeries, CasesOfTheTwoModes)
{
    struct Case {
        const char* name;
        bool broker;
        std::vector<JournalRecord> journal;
        std::vector<float> prices;
        int dayCount = 10;
    };
    // Amounts are in thousandths. In the first case the opening 1000 shares count at the close of
    // day 3, 10.00, not at the 10.50 paid; the next 1000 add 11000.00, so 21000 / 2000 = 10.50. In
    // the Saturday case the opening 100 shares cost 0 for want of a close, then 1300.00 is added:
    // 1300 / 200 = 6.50.
    const Case cases[] = {
        {"account: the opening row at its close, then the amounts", false,
            {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000),
                Row(kCostDays[6], "4012", '1', "600000", 1000, -11000000)},
            Expect({{3, 10.0f}, {6, 10.5f}})},
        {"account: sold out, the last price carries on", false,
            {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000),
                Row(kCostDays[6], "4012", '1', "600000", 1000, -11000000),
                Row(kCostDays[8], "4011", '1', "600000", -2000, 25000000)},
            Expect({{3, 10.0f}, {6, 10.5f}})},
        {"account: opened on day 0, shown from day 1", false,
            {Row(kCostDays[0], "4012", '1', "600000", 100, -1000000)},
            [] {
                // The opening price is the day 0 close, 7.00, not the 10.00 paid, and day 0 itself
                // stays at 0.
                std::vector<float> p = Expect({{1, 7.0f}});
                return p;
            }()},
        {"account: a first sale is passed over", false,
            {Row(kCostDays[1], "4011", '1', "600000", -500, 5000000),
                Row(kCostDays[4], "4012", '1', "600000", 300, -3100000)},
            Expect({{4, 11.0f}})},
        {"account: a sale and a purchase on one day open a day later", false,
            {Row(kCostDays[2], "4011", '1', "600000", -500, 5000000),
                Row(kCostDays[2], "4012", '1', "600000", 300, -3300000)},
            // The purchase is taken on day 3, priced at the close of its own
            // date (day 2).
            Expect({{3, 9.0f}})},
        {"account: a Saturday row counts from the Monday", false,
            {Row(20260110, "4012", '1', "600000", 100, -1000000), Row(kCostDays[5], "4012", '1', "600000", 100, -1300000)},
            // No close on a Saturday: the opening cost is 0, then the amounts.
            Expect({{5, 6.5f}})},
        {"account: rows after the last counted day are not counted", false,
            {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000),
                Row(kCostDays[6], "4012", '1', "600000", 1000, -11000000)},
            [] {
                // With five days counted, the purchase on day 6 must have no effect: days 3 and 4
                // show 10.00, and everything from day 5 on stays at 0.
                std::vector<float> p = Expect({{3, 10.0f}});
                p.resize(10, 0.0f);
                for (size_t d = 5; d < p.size(); ++d)
                    p[d] = 0.0f;
                return p;
            }(),
            5},
        {"account: codes of other securities and of either case", false,
            {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000), Row(kCostDays[4], "4012", '0', "600000", 1000, -1),
                Row(kCostDays[5], "4012", '1', "000001", 1000, -1)},
            Expect({{3, 10.0f}})},
        {"account: more than 2,147,483 shares", false,
            {Row(kCostDays[3], "4012", '1', "600000", 3000000, -31500000000LL)},
            Expect({{3, 10.0f}})},
        {"broker: the close of the latest purchase", true,
            {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000),
                Row(kCostDays[5], "4012", '1', "600000", 1000, -12000000)},
            Expect({{3, 10.0f}, {5, 12.0f}})},
        {"broker: a first sale leaves nothing, the purchase its close", true,
            {Row(kCostDays[2], "4011", '1', "600000", -1000, 11000000),
                Row(kCostDays[4], "4012", '1', "600000", 500, -6500000)},
            Expect({{4, 11.0f}})},
        {"broker: a sale without the trade flag keeps the position", true,
            {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000),
                Row(kCostDays[5], "4099", '1', "600000", -1000, 12000000)},
            Expect({{3, 10.0f}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Days without a cost are expected as 0, so the buffer starts out zeroed. All ten entries
        // are compared later, even when fewer days were asked for.
        std::vector<float> prices(kCostDays.size(), 0.0f);
        auto closes = [&](TestMarket& m) {
            for (size_t i = 0; i < kCostDays.size(); ++i)
                m.SetClose(1, "600000", kCostDays[i], 7.0f + float(i)); // day 3 10.00, day 5 12.00
        };
        // Adds a code that moves a position but is not marked as a trade. The table is shared by
        // the process, so it is set for each case once the rig exists and before the journal is
        // loaded.
        auto noTradeCode = [] {
            BusinessCodeEntry e;
            e.positionFlag = 1;
            BusinessCodes()["4099"] = e;
        };
        if (c.broker) {
            BrokerRig rig(kCostDays);
            noTradeCode();
            closes(rig.market);
            rig.Add(5, {}, c.journal);
            CUserDataIO& io = rig.Start();
            // Start may already have read bars while preparing, so the counters are cleared to
            // count the reads of this one call.
            rig.market.barReads.clear();
            io.ComputeCostSeries(5, 1, "600000", prices.data(), c.dayCount);
            // A close is read once per security and call.
            EXPECT_EQ(rig.market.barReads["1600000"], 1);
        } else {
            AccountRig rig(kCostDays);
            noTradeCode();
            closes(rig.market);
            // In account mode the rig hands out the user id, whereas the broker rig above takes
            // the id from the caller.
            const uint32_t user = rig.Add({}, c.journal);
            rig.Load();
            rig.store->ComputeCostSeries(user, 1, "600000", prices.data(), c.dayCount);
        }
        for (size_t d = 0; d < prices.size(); ++d)
            EXPECT_FLOAT_EQ(prices[d], c.prices[d]) << "day " << d;
    }
}

TEST(CostSeries, BadArgumentsLeaveThePrices)
{
    AccountRig rig(kCostDays);
    const uint32_t user = rig.Add({}, {Row(kCostDays[3], "4012", '1', "600000", 1000, -10500000)});
    rig.market.SetClose(1, "600000", kCostDays[3], 10.0f);
    rig.Load();
    std::vector<float> prices(kCostDays.size(), 0.0f);
    // A day count above the calendar's is cut to its ten days. The buffer holds just ten prices,
    // so writing more would overrun it.
    rig.store->ComputeCostSeries(user, 1, "600000", prices.data(), 500); // more days than the calendar
    EXPECT_FLOAT_EQ(prices[9], 10.0f);
    // A null buffer, a null code and a user id that was never added must each return without a
    // crash.
    rig.store->ComputeCostSeries(user, 1, "600000", nullptr, 10);
    rig.store->ComputeCostSeries(user, 1, nullptr, prices.data(), 10);
    rig.store->ComputeCostSeries(user + 50, 1, "600000", prices.data(), 10);
    // A fresh buffer shows that a negative day count writes no price at all; the one above already
    // holds 10.00.
    std::vector<float> none(kCostDays.size(), 0.0f);
    rig.store->ComputeCostSeries(user, 1, "600000", none.data(), -3);
    for (const float p : none)
        EXPECT_EQ(p, 0.0f);
}
