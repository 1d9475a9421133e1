// Capital-change file loading and forward/backward adjustment against
// hand-computed prices.
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/RightsAdjust.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Writes capital-change records to a gbbq file in a temporary folder, has a CBaseInfoStore read
// them, and compares adjusted bars with expected ones. Change builds the records, the fixture's
// Write stores them, and Bars makes the day bars to move. Small cases use prices worked out by
// hand; the two larger ones rebuild each bar with a slower reference fold and compare bytes. In
// categories 1 and 11 a record acts as a line a * price + b, so the order of folding matters. The
// file has to be written before the store loads it, and HistoryConfig is state shared by the
// tests.
CapitalChangeRecord Change(const char* code, int market, int32_t date, int category, float v1, float v2, float v3,
                           float v4)
{
    CapitalChangeRecord r {};
    r.market = uint8_t(market);
    // At most six characters are copied and no terminator is added; the zeroed record fills the
    // rest of a shorter code.
    std::memcpy(r.code, code, std::min<size_t>(std::strlen(code), size_t(6)));
    r.date = date;
    r.category = uint8_t(category);
    r.value1 = v1;
    r.value2 = v2;
    r.value3 = v3;
    r.value4 = v4;
    return r;
}

StockRecord Stock(const char* code, int market)
{
    StockRecord r {};
    // strncpy pads with zeros up to its count, so a six-character code fills eight bytes.
    std::strncpy(r.code, code, 8);
    r.market = uint8_t(market);
    return r;
}

// HistoryConfig returns the shared settings by reference, so they are reset on both sides of each
// test; otherwise a tqType, volTq or capitalKey set in one test would carry over into the next.
class RightsAdjustTest : public ::testing::Test {
protected:
    void SetUp() override { HistoryConfig() = HistorySettings(); }
    void TearDown() override { HistoryConfig() = HistorySettings(); }
    // The path is relative to the folder whose winPath the store is given. Call this before the
    // store loads its records.
    void Write(const std::vector<CapitalChangeRecord>& recs) { tmp.write("hq_cache/gbbq", marketgen::GbbqBytes(recs)); }
    // Flat bars: the four prices are equal, so a test can check the close alone. Volume and amount
    // are fixed and nonzero, which lets a change of volume show. Tests that need distinct prices
    // overwrite them afterwards.
    std::vector<KLineBar> Bars(std::vector<int32_t> dates, float price)
    {
        std::vector<KLineBar> v;
        for (int32_t d : dates) {
            KLineBar b {};
            b.date = d;
            b.open = b.high = b.low = b.close = price;
            b.volume = 1000;
            b.amount = 10000;
            v.push_back(b);
        }
        return v;
    }
    qortest::TempFolder tmp;
};

TEST_F(RightsAdjustTest, HandComputedForwardAndBackward)
{
    // For category 1 the values are cash per 10 shares, rights price, bonus shares per 10 and
    // rights shares per 10. Rights of 3 per 10 at 5 turn a price of 10 into (10 * 10 + 3 * 5) / 13
    // = 115 / 13 forward, and into 10 * 1.3 - 15 / 10 = 11.5 backward. For category 11 value3 is
    // the split factor.
    struct Case {
        const char* name;
        CapitalChangeRecord change;
        float before, after;         // a price of 10.0 before / after the ex-date
        float forward, backward;     // earlier bars forward, later bars backward
    } cases[] = {
        {"cash 2.0 per 10", Change("600000", 1, 20260106, 1, 2.0f, 0, 0, 0), 10, 10, 9.8f, 10.2f},
        {"bonus 10 for 10", Change("600000", 1, 20260106, 1, 0, 0, 10, 0), 10, 10, 5.0f, 20.0f},
        {"rights 3 per 10 at 5", Change("600000", 1, 20260106, 1, 0, 5.0f, 0, 3), 10, 10, 115.0f / 13, 11.5f},
        {"split by 2", Change("600000", 1, 20260106, 11, 0, 0, 2.0f, 0), 10, 10, 5.0f, 20.0f},
        {"split factor 1", Change("600000", 1, 20260106, 11, 0, 0, 1.0f, 0), 10, 10, 10.0f, 10.0f},
    };
    StockRecord s = Stock("600000", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write({c.change});
        // A new store for each case, so that no records of the case before are still held.
        CBaseInfoStore store(tmp.winPath());
        ASSERT_EQ(store.LoadCapitalChanges(), 1);
        auto fwd = Bars({20260105, 20260106, 20260107}, 10);
        // Mode 1 is forward: only bars dated before the record's date move, so the bar on 20260106
        // keeps its price.
        store.AdjustDayBars(&s, fwd.data(), 0, 2, 3, 1, PERIOD_DAY);
        EXPECT_NEAR(fwd[0].close, c.forward, 1e-4);
        EXPECT_FLOAT_EQ(fwd[1].close, 10);
        EXPECT_FLOAT_EQ(fwd[2].close, 10);
        auto back = Bars({20260105, 20260106, 20260107}, 10);
        // Mode 2 is backward: the bar on the record's date moves together with the later ones, and
        // the earlier bar stays.
        store.AdjustDayBars(&s, back.data(), 0, 2, 3, 2, PERIOD_DAY);
        EXPECT_FLOAT_EQ(back[0].close, 10);
        EXPECT_NEAR(back[1].close, c.backward, 1e-4);
        EXPECT_NEAR(back[2].close, c.backward, 1e-4);
        auto none = Bars({20260105, 20260106}, 10);
        // Mode 7 is neither forward nor backward, so the bars stay as they are although the
        // record's date lies in the range.
        store.AdjustDayBars(&s, none.data(), 0, 1, 2, 7, PERIOD_DAY);
        EXPECT_FLOAT_EQ(none[0].close, 10);
    }
}

// Day bars move in wide steps over runs of bars: every bar of runs of many
// lengths, both directions, against each bar's records folded one by one in
// double (newest first backward, oldest first forward) and rounded once.
TEST_F(RightsAdjustTest, EveryDayBarMovesAsItsRecordsFoldedGive)
{
    const std::vector<CapitalChangeRecord> recs = {
        Change("600000", 1, 20260110, 1, 1.5f, 0, 0, 0), Change("600000", 1, 20260117, 1, 0, 0, 3, 0),
        Change("600000", 1, 20260118, 1, 0.7f, 6.25f, 2, 1.5f), Change("600000", 1, 20260131, 1, 2.25f, 0, 0, 0),
        Change("600000", 1, 20260213, 11, 0, 0, 1.75f, 0)};
    Write(recs);
    CBaseInfoStore store(tmp.winPath());
    ASSERT_EQ(store.LoadCapitalChanges(), int(recs.size()));
    StockRecord s = Stock("600000", 1);
    std::vector<int32_t> dates;
    // Calendar days, weekends included, so each record's date has a bar of its own; with February
    // there are 48 dates.
    for (int d = 1; d <= 31; ++d)
        dates.push_back(20260100 + d);
    for (int d = 1; d <= 17; ++d)
        dates.push_back(20260200 + d);
    auto line = [](float a, float b) { return std::pair<double, double>(a, b); };
    for (const bool forward : {false, true}) {
        // Lengths run from 1 to 12 one by one, then 17, 22 and so on up to 47, so that runs end at
        // many different offsets.
        for (size_t count = 1; count <= dates.size(); count += count < 12 ? 1 : 5) {
            SCOPED_TRACE(testing::Message() << (forward ? "forward " : "backward ") << count << " bars");
            auto bars = Bars(std::vector<int32_t>(dates.begin(), dates.begin() + long(count)), 0);
            for (size_t i = 0; i < count; ++i) {
                bars[i].open = 10.0f + 0.37f * float(i);
                bars[i].high = bars[i].open * 1.1f;
                bars[i].low = bars[i].open * 0.93f;
                bars[i].close = bars[i].open + 0.01f;
                // A different value in each bar shows if the adjustment disturbs this field or
                // mixes up bars.
                bars[i].extra = uint32_t(i * 7919);
            }
            const auto before = bars;
            store.AdjustDayBars(&s, bars.data(), 0, int(count) - 1, int(count), forward ? 1 : 2, PERIOD_DAY);
            for (size_t i = 0; i < count; ++i) {
                double a = 1, b = 0;
                for (size_t n = 0; n < recs.size(); ++n) {
                    // The records are listed by rising date, so the index alone gives oldest first
                    // or newest first.
                    const CapitalChangeRecord& r = recs[forward ? n : recs.size() - 1 - n];
                    const int32_t date = r.date;
                    // Forward, a record counts only if its date is after the bar and not after the
                    // last bar of the run: with 9 bars the record of 20260110 moves nothing, with
                    // 10 it moves the first nine. Backward, it counts from its own date on.
                    const bool moves = forward ? before[i].date < date && date <= before[count - 1].date
                                               : before[i].date >= date && date >= before[0].date;
                    if (!moves)
                        continue;
                    std::pair<double, double> l;
                    if (r.category == 11) {
                        l = line(forward ? 1.0f / r.value3 : r.value3, 0);
                    } else {
                        // The coefficients are computed in float and only the folding runs in
                        // double; doing all of it in double could change a last bit and fail the
                        // byte comparison. For the 20260118 record the ratio is 13.5, so 10
                        // becomes (100 + 9.375 - 0.7) / 13.5 = 8.05 forward.
                        const float ratio = 10.0f + r.value3 + r.value4;
                        l = forward ? line(10.0f / ratio, (r.value4 * r.value2 - r.value1) / ratio)
                                    : line(ratio / 10.0f, (r.value1 - r.value4 * r.value2) / 10.0f);
                    }
                    a = l.first * a;
                    // Puts the new line after those already folded: l(a * x + b) has slope l.first
                    // * a and offset l.first * b + l.second.
                    b = l.first * b + l.second;
                }
                KLineBar want = before[i];
                want.open = float(a * want.open + b);
                want.high = float(a * want.high + b);
                want.low = float(a * want.low + b);
                want.close = float(a * want.close + b);
                // The whole bar is compared, so date, volume, amount and extra must come back
                // unchanged as well as the prices being exact.
                ASSERT_EQ(std::memcmp(&bars[i], &want, sizeof want), 0) << "bar " << i;
            }
        }
    }
}

TEST_F(RightsAdjustTest, VolumeAndStartDateSettings)
{
    // Two bonuses of 10 for 10, each halving or doubling a price. If both counted, the first bar
    // would go from 40 to 10 forward, so 20 shows that one was left out.
    Write({Change("000001", 0, 20050601, 1, 0, 0, 10, 0), Change("000001", 0, 20070601, 1, 0, 0, 10, 0)});
    StockRecord s = Stock("000001", 0);
    HistoryConfig().tqType = 3;
    HistoryConfig().volTq = 1;
    CBaseInfoStore store(tmp.winPath());
    // LoadCapitalChanges is not called here, so the expected prices also depend on AdjustDayBars
    // getting the records loaded by itself.
    auto fwd = Bars({20050101, 20060101, 20080101}, 40);
    store.AdjustDayBars(&s, fwd.data(), 0, 2, 3, 1, PERIOD_DAY);
    EXPECT_FLOAT_EQ(fwd[0].close, 20); // only the 2005 record
    EXPECT_FLOAT_EQ(fwd[1].close, 40);
    // Volume moves against the price: halving the price doubles 1000 to 2000, and doubling it
    // backward gives 500.
    EXPECT_EQ(fwd[0].volume, 2000u);
    auto back = Bars({20050101, 20060101, 20080101}, 40);
    store.AdjustDayBars(&s, back.data(), 0, 2, 3, 2, PERIOD_DAY);
    EXPECT_FLOAT_EQ(back[1].close, 40); // only the 2007 record
    EXPECT_FLOAT_EQ(back[2].close, 80);
    EXPECT_EQ(back[2].volume, 500u);
}

TEST_F(RightsAdjustTest, MalformedFilesLoadNothing)
{
    StockRecord s = Stock("600000", 1);
    const std::string good = marketgen::GbbqBytes({Change("600000", 1, 20260106, 1, 2.0f, 0, 0, 0)});
    // One byte too many and one too few both fail, so the length has to fit exactly. The last
    // string is given its length of 4 because its zero bytes would otherwise end it after one.
    for (const std::string& bytes : {good + "x", good.substr(0, good.size() - 1), std::string("\xff\xff\xff\x7f"),
                                     std::string(), std::string("\x05\x00\x00\x00", 4)}) {
        tmp.write("hq_cache/gbbq", bytes);
        CBaseInfoStore store(tmp.winPath());
        EXPECT_EQ(store.LoadCapitalChanges(), -1);
        // The bars lie on both sides of 20260106, so a record loaded by mistake would turn the
        // first close into 9.8.
        auto bars = Bars({20260105, 20260107}, 10);
        store.AdjustDayBars(&s, bars.data(), 0, 1, 2, 1, PERIOD_DAY);
        EXPECT_FLOAT_EQ(bars[0].close, 10);
    }
    // A wrong key setting gives records of no security.
    tmp.write("hq_cache/gbbq", good);
    // Set before the store below is built; TearDown restores the default.
    HistoryConfig().capitalKey = "000000000000";
    CBaseInfoStore other(tmp.winPath());
    CapitalChangeRecord out[2];
    EXPECT_EQ(other.GetCapitalChanges(&s, out, 2, 0), 0);
}

TEST_F(RightsAdjustTest, BShareDividendAndCapitalSeries)
{
    // In categories 5 and 8 the values are tradable and total shares before the change, then
    // tradable and total after it.
    Write({Change("900901", 1, 20260301, 1, 1.56f, 0, 0, 0), Change("600000", 1, 20250101, 5, 100, 200, 150, 250),
           Change("600000", 1, 20260101, 8, 150, 250, 180, 300)});
    CBaseInfoStore store(tmp.winPath());
    // The count covers records of every security and category in the file.
    ASSERT_EQ(store.LoadCapitalChanges(), 3);
    StockRecord b = Stock("900901", 1);
    CapitalChangeRecord out[4];
    ASSERT_EQ(store.GetCapitalChanges(&b, out, 4, 1), 1);
    // The cash amount of the B share comes back divided by 7.8: 1.56 / 7.8 = 0.2.
    EXPECT_NEAR(out[0].value1, 0.2f, 1e-6);
    StockRecord s = Stock("600000", 1);
    const int32_t dates[] = {20241201, 20250601, 20260601};
    float tradable[3], total[3];
    // A date before the first record takes that record's values from before the change, 100
    // tradable; a later date takes the values after the latest record up to it, 150 in mid-2025
    // and a total of 300 in mid-2026.
    store.GetCapitalSeries(&s, dates, tradable, total, 3, 1, 1);
    EXPECT_FLOAT_EQ(tradable[0], 100);
    EXPECT_FLOAT_EQ(tradable[1], 150);
    EXPECT_FLOAT_EQ(total[2], 300);
    float t = 0, z = 0;
    store.GetCapitalAtDate(&s, 20250601, &t, &z, 1, 1);
    EXPECT_FLOAT_EQ(t, 150);
    store.GetCapitalAtDate(&s, 20240601, &t, &z, 1, 1);
    EXPECT_FLOAT_EQ(z, 200);
    EXPECT_EQ(store.GetCapitalChanges(&s, out, 4, 1), 0); // share structure only
}

// The backward adjustment of day bars in one walk against its two-pass form
// (the start of each record found first, records by date, each from where
// the last one started; then every bar moved by the records started at or
// before it, newest first): dates with holidays and gaps, dates that fall
// back, repeat or name no day, records between bars, before the first,
// after the last and on one day, whole and partial ranges of many lengths.
TEST_F(RightsAdjustTest, BackwardDayBarsMatchTheTwoPassForm)
{
    // In file order, not by date.
    const std::vector<CapitalChangeRecord> recs = {
        Change("600000", 1, 20260116, 1, 0.5f, 0, 2, 0),     Change("600000", 1, 20251220, 1, 1, 0, 0, 0),
        Change("600000", 1, 20260103, 11, 0, 0, 1.25f, 0),   Change("600000", 1, 20260110, 1, 0.3f, 5.5f, 1, 2),
        Change("600000", 1, 20260110, 1, 0.2f, 0, 0, 0),     Change("600000", 1, 20260124, 1, 0, 0, 3, 0),
        Change("600000", 1, 20260131, 11, 0, 0, 2, 0),       Change("600000", 1, 20260302, 1, 1.1f, 0, 0, 0),
        Change("600000", 1, 20260206, 1, 0.07f, 0, 0.5f, 0), Change("600000", 1, 20260207, 1, 0.01f, 0, 0, 0),
        Change("600000", 1, 20260105, 1, 0.4f, 0, 0, 0)}; // the first bar's day
    Write(recs);
    CBaseInfoStore store(tmp.winPath());
    ASSERT_EQ(store.LoadCapitalChanges(), int(recs.size()));
    const StockRecord s = Stock("600000", 1);
    std::vector<int32_t> weekdays;
    for (int32_t d : marketgen::TradingDays(20260227, 40))
        if (d != 20260114 && d != 20260115 && d != 20260203)
            weekdays.push_back(d);
    std::vector<int32_t> odd = weekdays;
    odd[5] = odd[3];               // falls back
    odd[9] = odd[8];               // repeats
    odd[14] = 20260231;            // no such day
    odd[20] = 0;                   // none at all
    odd[24] = odd[24] / 100 * 100; // the 0th
    struct Case {
        const char* name;
        const std::vector<int32_t>* dates;
    };
    for (const Case& c : {Case {"trading days with holidays", &weekdays}, Case {"odd dates", &odd}}) {
        for (int count = 1; count <= int(c.dates->size()); ++count) {
            // The second range leaves out three bars at each end. Below 7 bars it is empty, as
            // 3..2 is for 6 bars, and then the bars must come back untouched.
            for (const auto& [first, last] : {std::pair {0, count - 1}, std::pair {3, count - 4}}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << count << " bars " << first << ".." << last);
                std::vector<KLineBar> bars = Bars(std::vector<int32_t>(c.dates->begin(), c.dates->begin() + count), 0);
                for (int i = 0; i < count; ++i) {
                    bars[size_t(i)].open = 10.0f + 0.37f * float(i);
                    bars[size_t(i)].high = bars[size_t(i)].open * 1.1f;
                    bars[size_t(i)].low = bars[size_t(i)].open * 0.93f;
                    bars[size_t(i)].close = bars[size_t(i)].open + 0.01f;
                    bars[size_t(i)].extra = uint32_t(i * 7919);
                }
                std::vector<KLineBar> want = bars;
                const int from = std::max(first, 0), to = std::min(last, count - 1);
                if (from <= to) {
                    std::vector<size_t> byDate(recs.size());
                    for (size_t i = 0; i < byDate.size(); ++i)
                        byDate[i] = i;
                    // A stable sort keeps file order for the two records of 20260110.
                    std::stable_sort(byDate.begin(), byDate.end(),
                                     [&](size_t x, size_t y) { return recs[x].date < recs[y].date; });
                    // -1 marks a record that starts at no bar and so moves none.
                    std::vector<int> startOf(recs.size(), -1);
                    int k = from;
                    for (size_t i : byDate) {
                        // k is not reset between records, so a bar whose date falls back cannot
                        // draw a later record to an earlier start.
                        while (k <= to && want[size_t(k)].date < recs[i].date)
                            ++k;
                        // The lower limit is the date of the first bar in the array, not of the
                        // first in the range. With the range starting at bar 3, the record of
                        // 20260105 still counts and starts there, while those of 20251220 and
                        // 20260103 are dropped.
                        if (k <= to && recs[i].date >= want[0].date)
                            startOf[i] = k;
                    }
                    // Runs over the whole array: bars past the range's end also move by the
                    // records that started within it, while bars before the range have no started
                    // record and stay.
                    for (int b = 0; b < count; ++b) {
                        double a = 1, off = 0;
                        bool moved = false;
                        // Folds from the last record in the file to the first, not by date; byDate
                        // serves only to find the start bars. The test before the decrement lets
                        // index 0 be visited without the unsigned index wrapping in the body.
                        for (size_t i = recs.size(); i-- > 0;) {
                            if (startOf[i] < 0 || startOf[i] > b)
                                continue;
                            const CapitalChangeRecord& r = recs[i];
                            double la = 1, lb = 0;
                            if (r.category == 11) {
                                // A factor of 1 or less leaves the price as it is.
                                la = r.value3 > 1.0f ? r.value3 : 1.0f;
                            } else {
                                const float ratio = 10.0f + r.value3 + r.value4;
                                la = ratio / 10.0f;
                                // For the record with values 0.3, 5.5, 1 and 2 the slope is 1.3
                                // and the offset (0.3 - 11) / 10 = -1.07, so 10 becomes 11.93.
                                lb = (r.value1 - r.value4 * r.value2) / 10.0f;
                            }
                            a = la * a;
                            off = la * off + lb;
                            moved = true;
                        }
                        if (!moved)
                            continue;
                        KLineBar& w = want[size_t(b)];
                        w.open = float(a * w.open + off);
                        w.high = float(a * w.high + off);
                        w.low = float(a * w.low + off);
                        w.close = float(a * w.close + off);
                    }
                }
                store.AdjustDayBars(&s, bars.data(), first, last, count, 2, PERIOD_DAY);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(std::memcmp(&bars[size_t(i)], &want[size_t(i)], sizeof(KLineBar)), 0) << "bar " << i;
            }
        }
    }
}

TEST_F(RightsAdjustTest, IndexesComeBackUnchangedAndPeriodsRebuild)
{
    // Code 000001 is an index in market 1; in market 0 the same code is a share, which the
    // settings test adjusts.
    StockRecord index = Stock("000001", 1);
    KLineBar bars[2] = {};
    bars[0].close = 3000;
    // The result is the number of bars, even when none of them moved; a count of 0 gives 0.
    EXPECT_EQ(ApplyRightsAdjust(&index, bars, 0, 1, 2, 1, PERIOD_DAY), 2);
    EXPECT_FLOAT_EQ(bars[0].close, 3000);
    EXPECT_EQ(ApplyRightsAdjust(&index, bars, 0, 1, 0, 1, PERIOD_DAY), 0);

    // Two weekly bars rebuilt from adjusted day bars.
    auto days = Bars({20260105, 20260106, 20260112, 20260113, 20260119, 20260120}, 10);
    // Sets the second week's final close apart from the others, so that a value taken from the
    // wrong week would show.
    days[3].close = 5;
    auto weeks = Bars({20260109, 20260116, 20260123}, 99);
    MergeDayBarsIntoPeriods(weeks.data(), 3, days.data(), 6, PERIOD_WEEK, true, 0);
    EXPECT_FLOAT_EQ(weeks[0].close, 99); // before the first boundary
    EXPECT_FLOAT_EQ(weeks[1].close, 99); // the first rebuilt bar is not used
    EXPECT_EQ(weeks[2].date, 20260123); // no caller bar dated 20260120
    EXPECT_FLOAT_EQ(weeks[2].close, 99);
    // The last bar is now dated 20260120, the last day of the third group, so it is replaced:
    // close 10 and volume 1000 + 1000 = 2000.
    auto weeks2 = Bars({20260102, 20260109, 20260116, 20260120}, 99);
    MergeDayBarsIntoPeriods(weeks2.data(), 4, days.data(), 6, PERIOD_WEEK, true, 0);
    EXPECT_FLOAT_EQ(weeks2[3].close, 10);
    EXPECT_EQ(weeks2[3].volume, 2000u);
}

} // namespace
