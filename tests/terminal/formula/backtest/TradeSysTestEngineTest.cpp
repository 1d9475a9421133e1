// The trading-system test's computation on hand-made bars and signals, and
// its parameter search over a real engine against a brute-force loop.
#include "terminal/formula/backtest/TradeSysTest.h"

#include "outside/qalcen/CalcInterface.h"
#include "terminal/shell/app/TerminalFlags.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A high or low of 0 stands for "same as the close", so a bar whose range starts at a real zero
// cannot be made with a positive close. Open equals close, and the amount is close times volume,
// so the bar's average price is its close. The month is fixed to March 2024; Walk overwrites year
// and month for longer series.
CalcBarRecord Bar(int day, float close, float high = 0, float low = 0, int volume = 100)
{
    CalcBarRecord b{};
    b.year = 2024;
    b.month = 3;
    b.day = static_cast<uint8_t>(day);
    b.open = close;
    b.close = close;
    b.high = high ? high : close;
    b.low = low ? low : close;
    b.amount = close * float(volume);
    b.volume = volume;
    return b;
}

// Four signal lines from strings: 'B' buy (line 1), 'S' sell (line 2),
// 'b' buy on line 3, 's' sell on line 4, '.' nothing.
struct Lines {
    explicit Lines(const std::string& s) : l(4, std::vector<float>(s.size(), 0.0f))
    {
        for (size_t i = 0; i < s.size(); ++i) {
            const int k = s[i] == 'B' ? 0 : s[i] == 'S' ? 1 : s[i] == 'b' ? 2 : s[i] == 's' ? 3 : -1;
            if (k >= 0)
                l[size_t(k)][i] = 1.0f;
        }
        // The pointers lead into the vectors of l, so p may be used only while this object lives
        // and its vectors keep their size.
        for (size_t k = 0; k < 4; ++k)
            p[k] = l[k].data();
    }
    std::vector<std::vector<float>> l;
    float* p[4];
};

} // namespace

// The rate depends on code and market together: "000001" costs 0.55 % in market 0 and nothing in
// market 1. An unknown market such as 7 and an empty code both give 0.
TEST(TradeSysTestEngine, FeeRatesByMarketAndCode)
{
    struct Case { const char* code; int market; float rate; };
    const Case cases[] = {{"000001", 0, 0.0055f}, {"200011", 0, 0.0055f}, {"300001", 0, 0.0f}, {"500001", 1, 0.0025f},
        {"600000", 1, 0.0065f}, {"900901", 1, 0.0055f}, {"000001", 1, 0.0f}, {"600000", 7, 0.0f}, {"", 1, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetTradeFeeRate(c.code, c.market), c.rate) << c.code << " " << c.market;
    // A null code has to be answered before its first character is read.
    EXPECT_FLOAT_EQ(GetTradeFeeRate(nullptr, 0), 0.0f);
}

// Each buy spends 100,000: 10,000 shares at 10 and 5,000 at 20 make 15,000 shares for 200,000.
// Sold at 15 they bring 225,000, a return of 25,000 / 200,000 = 0.125. Both buys and the one sale
// count as a single trade.
TEST(TradeSysTestEngine, TwoBuysAndOneSaleByHand)
{
    const std::vector<CalcBarRecord> bars = {Bar(1, 10), Bar(2, 20), Bar(3, 15), Bar(4, 15)};
    Lines lines("BbS.");
    CTradeSysTest t;
    t.bars = bars.data();
    // Choice 1 switches the fees off; choice 0 takes the rate that belongs to the security's code
    // and market.
    t.feeChoice = 1;
    TradeSimulation s = t.Simulate(lines.p, 4);
    EXPECT_EQ(s.n, 1);
    EXPECT_NEAR(s.T, 0.125, 1e-6);
    // A "6" code of Shanghai pays 0.65 % on the buy and on the sale.
    t.feeChoice = 0;
    t.SetSecurity("600000", 1);
    s = t.Simulate(lines.p, 4);
    // With fees the cost is 2 x 100,000 x 1.0065 = 201,300 and the proceeds are 225,000 x 0.9935 =
    // 223,537.5. The gain of 22,237.5 over 201,300 is 0.11047, so the return is measured against
    // the cost including fees.
    EXPECT_NEAR(s.T, (0.9935 * 15 * 15000 - 201300) / 201300, 1e-5);
    EXPECT_NEAR(s.T, 0.11047, 1e-5);
    // Extended markets pay none.
    t.SetSecurity("600000", 12);
    // The fee choice is still 0 here, so it is the market number alone that brings the result back
    // to 0.125.
    EXPECT_NEAR(t.Simulate(lines.p, 4).T, 0.125, 1e-6);
}

// The closes 10, 12, 10, 8, 9 are chosen so that the trades have simple returns: bars 1 to 2 earn
// 0.2, bars 3 to 4 lose 0.2, bars 4 to 5 earn 0.125 and bars 2 to 3 lose 1/6.
TEST(TradeSysTestEngine, TargetsOnHandMadeTrades)
{
    const std::vector<CalcBarRecord> bars = {Bar(1, 10), Bar(2, 12), Bar(3, 10), Bar(4, 8), Bar(5, 9)};
    CTradeSysTest t;
    t.bars = bars.data();
    t.SetSecurity("600000", 1);
    // A buy on the last bar is sold there: -2f / (1 + f).
    Lines last("....B");
    // A position still open at the end is closed at the last close. Bought and sold at one price
    // it costs 1 + f and returns 1 - f, so about -0.0129 is left, which is both fees over the
    // cost.
    const float f = 0.0065f;
    EXPECT_NEAR(t.Simulate(last.p, 5).T, -2 * f / (1 + f), 1e-6);
    // The fees stay off for the rest of the test, so the expected scores below are plain price
    // ratios.
    t.feeChoice = 1;
    EXPECT_NEAR(t.Simulate(last.p, 5).T, 0.0, 1e-7);

    struct Case { const char* what; const char* marks; int target; float score; };
    // Target 2 takes the largest win off the total, which leaves 0 for a single winner. Target 7
    // is (wins - losses) / (wins + losses) in absolute sums, hence 1 or -1 when one side is empty.
    // The second sale of ".BSS." meets no position and adds no trade, and a series of sales alone
    // has nothing to score.
    const Case cases[] = {
        {"target 2, one winner", "BS...", 2, 0.0f},
        {"target 7, winners only", "BS...", 7, 1.0f},
        {"target 7, losers only", ".BSS.", 7, -1.0f},
        {"target 7, no trade", "SSSSS", 7, 0.0f},
        {"target 0, a win and a loss", "BSBS.", 0, 0.2f - 0.2f},
        {"target 1, average", "BS.BS", 1, (0.2f + 0.125f) / 2},
        {"target 3, winners over n", "BSBS.", 3, 0.2f / 2},
        {"target 4, losers over n", "BSBS.", 4, -0.2f / 2},
        {"target 5, largest win", "BS.BS", 5, 0.2f},
        {"target 6, largest loss", ".BSBS", 6, -1.0f / 6},
        {"target 6, no loss", "BS...", 6, 0.0f},
    };
    for (const Case& c : cases) {
        Lines lines(c.marks);
        EXPECT_NEAR(CTradeSysTest::TargetScore(c.target, t.Simulate(lines.p, 5)), c.score, 1e-5) << c.what;
    }
    // The named targets give the same.
    Lines mixed("BSBS.");
    t.testKind = 1;
    // The two trades return 0.2 and -0.2: the total is 0, the losers' sum over two trades is -0.1,
    // and equal sums of wins and losses cancel to 0.
    EXPECT_NEAR(t.ScoreTotalReturn(mixed.p, 5, nullptr), 0.0f, 1e-6);
    EXPECT_NEAR(t.ScoreAverageLoss(mixed.p, 5, nullptr), -0.1f, 1e-6);
    EXPECT_NEAR(t.ScoreProfitFactor(mixed.p, 5, nullptr), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(t.ScoreLargestWin(mixed.p, 5, nullptr), 0.2f);
}

TEST(TradeSysTestEngine, ReturnTestFiguresAndNoBuy)
{
    const std::vector<CalcBarRecord> bars = {Bar(1, 10), Bar(2, 12), Bar(3, 10), Bar(4, 8), Bar(5, 9)};
    CTradeSysTest t;
    t.testKind = 1;
    t.feeChoice = 1;
    t.ResetSecurity();
    // The bars are assigned after ResetSecurity at each call in this file, so the reset cannot
    // undo the assignment. Keep that order.
    t.bars = bars.data();
    Lines lines("BSBS.");
    // The last argument names the slot in comboScores. The return test has no grid and passes -1.
    t.EvaluateLines(lines.p, nullptr, 5, 0, -1);
    EXPECT_EQ(t.trades, 2);
    EXPECT_EQ(t.wins, 1);
    EXPECT_EQ(t.losses, 1);
    EXPECT_NEAR(t.totalReturn, 0.0, 1e-6);
    // The figures are stored from target 1 on, so target t is found at index t - 1.
    EXPECT_NEAR(t.figures[4], 0.2f, 1e-6);  // target 5
    EXPECT_NEAR(t.figures[5], -0.2f, 1e-6); // target 6
    // This figure ignores the trades: it is the last close against the first, 9 / 10 - 1.
    EXPECT_NEAR(t.periodChange, -0.1f, 1e-6);
    // Without a buy nothing is scored: the row shows no figures.
    t.ResetSecurity();
    t.bars = bars.data();
    Lines none(".S.S.");
    t.EvaluateLines(none.p, nullptr, 5, 0, -1);
    EXPECT_EQ(t.trades, 0);
    // The unset mark keeps "never bought" apart from a genuine return of 0, which the two trades
    // above produce.
    EXPECT_EQ(t.totalReturn, kTradeScoreUnset);
}

// A combination that never buys has to add 0 to its sum over the securities, yet must not become
// the security's best. Otherwise its 0 would beat a combination that traded at a loss.
TEST(TradeSysTestEngine, CombinationWithoutBuyAddsZero)
{
    const std::vector<CalcBarRecord> bars = {Bar(1, 10), Bar(2, 12), Bar(3, 10)};
    CTradeSysTest t;
    t.testKind = 0;
    t.feeChoice = 1;
    // PrepareSearch is not called here, so the test makes the two slots itself before
    // EvaluateLines adds to them.
    t.comboScores.assign(2, 0.0f);
    t.bars = bars.data();
    Lines buy("BS.");
    Lines none("...");
    t.EvaluateLines(buy.p, nullptr, 3, 0, 0);
    t.EvaluateLines(none.p, nullptr, 3, 0, 1);
    EXPECT_NEAR(t.comboScores[0], 0.2f, 1e-6);
    EXPECT_EQ(t.comboScores[1], 0.0f);
    // The security's best stays with the combination that traded.
    EXPECT_EQ(t.trades, 1);
    // The second evaluation scored 0 and came last, but trades and totalReturn still describe the
    // first one, 12 / 10 - 1.
    EXPECT_NEAR(t.totalReturn, 0.2f, 1e-6);
}

TEST(TradeSysTestEngine, GridCountsDecodeAndTies)
{
    tag_INDEXINFO info{};
    info.paramCount = 2;
    info.params[0] = {"A", 5, 20, 5, 5, {}};
    info.params[1] = {"B", 1, 3, 1, 1, {}};
    // The second argument selects the entry of a parameter's value array that holds its current
    // value; an unusable range falls back to it, as checked further down.
    TradeGrid g = MakeTradeGrid(info, 5);
    // A range counts both ends: (20 - 5) / 5 + 1 = 4 and (3 - 1) / 1 + 1 = 3, which multiply to 12
    // combinations.
    EXPECT_EQ(g.counts[0], 4);
    EXPECT_EQ(g.counts[1], 3);
    EXPECT_EQ(g.combinations, 12);
    float v[6];
    CTradeSysTest::DecodeCombination(g, 0, v);
    EXPECT_FLOAT_EQ(v[0], 5);
    // The last parameter turns fastest. Index 11 is 3 x 3 + 2, the fourth value of the first (5 +
    // 3 x 5 = 20) and the third of the second. Index 7 below is 2 x 3 + 1, giving 15 and 2.
    CTradeSysTest::DecodeCombination(g, 11, v);
    EXPECT_FLOAT_EQ(v[0], 20);
    EXPECT_FLOAT_EQ(v[1], 3);
    // Index 7 of (4, 3): the third value of the first, the second of the second.
    CTradeSysTest::DecodeCombination(g, 7, v);
    EXPECT_FLOAT_EQ(v[0], 15);
    EXPECT_FLOAT_EQ(v[1], 2);
    // The first of equal scores wins.
    CTradeSysTest t;
    // Indexes 1 and 3 share the highest score and the lower index is expected. The grid test
    // relies on this rule when it compares with std::max_element, which also returns the first
    // largest. An empty score list gives -1.
    t.comboScores = {0.1f, 0.3f, 0.2f, 0.3f};
    EXPECT_EQ(t.BestCombination(), 1);
    t.comboScores.clear();
    EXPECT_EQ(t.BestCombination(), -1);

    // Bad ranges keep the parameter's current value; huge grids are refused.
    struct Case { const char* what; float min, max, step; int64_t count; bool usable; };
    // An unusable range counts as one value, so the product is not zeroed and the other parameters
    // could still be searched. For the fractional step, 1 / 0.3 leaves three whole steps: 0, 0.3,
    // 0.6 and 0.9 are tried and the maximum itself is not.
    const Case cases[] = {{"step 0", 1, 10, 0, 1, false}, {"negative step", 1, 10, -1, 1, false},
        {"max below min", 10, 1, 1, 1, false}, {"single value", 3, 3, 1, 1, true},
        {"fractional step", 0, 1, 0.3f, 4, true}};
    for (const Case& c : cases) {
        tag_INDEXINFO one{};
        one.paramCount = 1;
        one.params[0] = {"X", c.min, c.max, c.step, 0, {}};
        // The current value 7 equals no minimum or maximum in the table, so a fallback to the
        // wrong field would show.
        one.params[0].value[5] = 7;
        const TradeGrid h = MakeTradeGrid(one, 5);
        EXPECT_EQ(h.counts[0], c.count) << c.what;
        EXPECT_EQ(h.usable[0], c.usable) << c.what;
        EXPECT_TRUE(h.Searchable()) << c.what;
        if (!c.usable) {
            EXPECT_FLOAT_EQ(h.Value(0, 0), 7) << c.what;
        }
    }
    tag_INDEXINFO big{};
    big.paramCount = 3;
    for (int j = 0; j < 3; ++j)
        big.params[j] = {"X", 0, 999, 1, 0, {}}; // 10^9 combinations
    EXPECT_TRUE(MakeTradeGrid(big, 5).tooLarge);
    // PrepareSearch must refuse such a grid itself, because it would otherwise need a score for
    // each of the 10^9 combinations.
    EXPECT_FALSE(t.PrepareSearch(MakeTradeGrid(big, 5)));
    // The arrays that receive a decoded combination hold six floats, so a seventh parameter has no
    // place.
    big.paramCount = 7;
    EXPECT_TRUE(MakeTradeGrid(big, 5).tooManyParams);
    tag_INDEXINFO huge{};
    huge.paramCount = 1;
    // The number of steps, 3e68, fits neither a float nor an int64_t. The size has to be judged
    // before any conversion to an integer, which would be undefined for such a value.
    huge.params[0] = {"X", 0, 3e38f, 1e-30f, 0, {}};
    EXPECT_TRUE(MakeTradeGrid(huge, 5).tooLarge);
}

// Trade records use another money model than Simulate: each buy spends up to 300,000 in whole lots
// of 100 shares. 300,000 / 7.5 gives 40,000 shares, while 300,000 / 4,000 = 75 rounds down to no
// lot, and that buy is still recorded.
TEST(TradeSysTestEngine, TradeRecordsByHand)
{
    // Buys at 7.5 (40,000 shares) and at 4,000 (0 shares), a sale at 9.
    std::vector<CalcBarRecord> bars = {Bar(1, 7.5f, 8, 7), Bar(2, 4000), Bar(3, 8, 10, 6), Bar(4, 9), Bar(5, 20000000),
        Bar(6, 0)};
    // The sales on the last two bars add no record: nothing is held by then, and the prices
    // 20,000,000 and 0 also lie outside the range that records accept.
    Lines lines("BB.SSS");
    CTradeSysTest t;
    t.feeChoice = 1;
    t.bars = bars.data();
    // The last argument chooses the destination: 1 fills detailTrades for the trade list, 0 fills
    // chartTrades and chartCloses for the chart. The number 42 comes back as the security of each
    // record.
    t.BuildTradeRecords(lines.p, 6, 42, 1);
    ASSERT_EQ(t.detailTrades.size(), 3u);
    EXPECT_EQ(t.detailTrades[0].kind, 1);
    EXPECT_EQ(t.detailTrades[0].shares, 40000);
    EXPECT_EQ(t.detailTrades[1].shares, 0);
    const TradeRecord& sale = t.detailTrades[2];
    EXPECT_EQ(sale.kind, 0);
    EXPECT_EQ(sale.security, 42);
    // The key is year x 10000 + month x 100 + day, so keys sort by date.
    EXPECT_EQ(sale.DateKey(), 20240304);
    EXPECT_EQ(sale.shares, 40000);
    // 40,000 shares at 9 bring 360,000 against a cost of 300,000, which is 60,000 or 20 %. The buy
    // of 0 shares adds no cost.
    EXPECT_NEAR(sale.profit, 60000, 1e-2);
    EXPECT_NEAR(sale.profitPercent, 20, 1e-4);
    // From the last buy bar (4,000 itself) on: highest 4,000, lowest 6.
    EXPECT_NEAR(sale.bestPercent, (40000.0 * 4000 - 300000) * 100 / 300000, 10);
    // At the low of 6 the position is worth 240,000, 20 % below its cost. Though it bought
    // nothing, the second buy moved the start of the high and low range to its own bar.
    EXPECT_NEAR(sale.worstPercent, -20, 1e-4);

    // A position still held at the end closes on the last bar: kind -1.
    CTradeSysTest c;
    c.feeChoice = 1;
    c.bars = bars.data();
    Lines held("B..");
    c.BuildTradeRecords(held.p, 3, 7, 1);
    ASSERT_EQ(c.detailTrades.size(), 2u);
    EXPECT_EQ(c.detailTrades[1].kind, -1);
    // Only three bars are passed, so the position bought at 7.5 closes at the third close, 8.
    EXPECT_NEAR(c.detailTrades[1].profitPercent, (8 / 7.5 - 1) * 100, 1e-3);

    // Two securities selling on one day: the later one stays in the chart closes.
    CTradeSysTest chart;
    chart.feeChoice = 1;
    chart.bars = bars.data();
    Lines one("B..S");
    chart.BuildTradeRecords(one.p, 4, 1, 0);
    chart.BuildTradeRecords(one.p, 4, 2, 0);
    // Each security contributes a buy and a sale to the trades, but the closes are a map with one
    // entry per date, so the second sale on the same day replaces the first.
    EXPECT_EQ(chart.chartTrades.size(), 4u);
    ASSERT_EQ(chart.chartCloses.size(), 1u);
    EXPECT_EQ(chart.chartCloses.begin()->second.security, 2);
    EXPECT_EQ(chart.chartCloses.begin()->first, 20240304);
    // Entries 1 and 3 are the two sales. Their bars and figures agree, so only the security tells
    // them apart and the comparison has to include it.
    EXPECT_TRUE(chart.chartTrades[1] != chart.chartTrades[3]);
    TradeRecord copy = chart.chartTrades[1];
    EXPECT_TRUE(copy == chart.chartTrades[1]);
    copy.worstPercent += 1;
    EXPECT_FALSE(copy == chart.chartTrades[1]);

    // Condition markers: one per signal bar with a close above 0.0001.
    CTradeSysTest cond;
    cond.bars = bars.data();
    Lines marks("B.B..B");
    cond.BuildSignalRecords(marks.p, 6);
    // Three bars carry a signal, but the last has a close of 0 and is dropped.
    ASSERT_EQ(cond.detailTrades.size(), 2u);
    EXPECT_EQ(cond.detailTrades[0].kind, 3);
    EXPECT_EQ(cond.detailTrades[0].security, -1);
    EXPECT_EQ(cond.detailTrades[1].price, 8.0f);
}

// The window starts on the bar after the signal. The four results are its highest high, its lowest
// low, the mean close weighted by volume, and the last close. With volumes 1 and 3 the mean is (11
// + 27) / 4 = 9.5, not the plain 10.
TEST(TradeSysTestEngine, ConditionSignalWindows)
{
    // Signal at 10; the next bars high 12 low 9, volumes 1 and 3 at 11 and 9.
    std::vector<CalcBarRecord> bars = {Bar(1, 10), Bar(2, 11, 12, 10, 1), Bar(3, 9, 10, 9, 3), Bar(4, 10)};
    CTradeSysTest t;
    t.bars = bars.data();
    t.windowLength = 2;
    float x[4];
    ASSERT_TRUE(t.MeasureSignalWindow(4, 0, 2, x));
    EXPECT_FLOAT_EQ(x[0], 12);
    EXPECT_FLOAT_EQ(x[1], 9);
    EXPECT_FLOAT_EQ(x[2], (11.0f + 27.0f) / 4);
    EXPECT_FLOAT_EQ(x[3], 9);
    // Window lengths past the data stop at the last bar; none after the last.
    ASSERT_TRUE(t.MeasureSignalWindow(4, 0, 10000, x));
    EXPECT_FLOAT_EQ(x[3], 10);
    // A signal at index 3 of four bars has no bar behind it, which is reported as false.
    EXPECT_FALSE(t.MeasureSignalWindow(4, 3, 20, x));
    // Zero volumes take the last window close.
    bars[1].volume = bars[2].volume = 0;
    ASSERT_TRUE(t.MeasureSignalWindow(4, 0, 2, x));
    // With a total volume of 0 the weighted mean would divide by zero, hence the fallback to the
    // last close.
    EXPECT_FLOAT_EQ(x[2], 9);

    // A signal on the last bar counts and measures 0.
    Lines lines("B..B");
    bars[1].volume = 1;
    bars[2].volume = 3;
    t.testKind = 1;
    t.ScoreConditionSignals(lines.p, 4, 0, nullptr);
    EXPECT_EQ(t.trades, 2);
    // The first signal rises from 10 to a high of 12, which is 0.2, and falls to a low of 9, which
    // is -0.1. The signal on the last bar is counted with 0, so the average of the highs is 0.2 /
    // 2 = 0.1.
    EXPECT_NEAR(t.condFigures[0], 0.2f, 1e-6);
    EXPECT_NEAR(t.condFigures[1], 0.1f, 1e-6);
    EXPECT_NEAR(t.condFigures[2], -0.1f, 1e-6);
    EXPECT_NEAR(t.condFigures[7], -0.05f, 1e-6);
    // The best-parameter test keeps only combinations with signals.
    t.testKind = 0;
    t.ResetSecurity();
    t.bars = bars.data();
    Lines none("....");
    // A combination without signals returns 0 for the sum but leaves condBest unset, as a trading
    // system without a buy does with its total return. The next call, which has signals, then sets
    // it.
    EXPECT_EQ(t.ScoreConditionSignals(none.p, 4, 1, nullptr), 0.0f);
    EXPECT_EQ(t.condBest, kTradeScoreUnset);
    EXPECT_NEAR(t.ScoreConditionSignals(lines.p, 4, 1, nullptr), 0.1f, 1e-6);
    EXPECT_NEAR(t.condBest, 0.1f, 1e-6);
}

// The change divides by the first close, so missing bars and a first close of 0 both have to end
// in 0 instead of a division. The first call runs before any bars are assigned.
TEST(TradeSysTestEngine, PeriodChangeGuards)
{
    std::vector<CalcBarRecord> bars = {Bar(1, 10), Bar(2, 15)};
    CTradeSysTest t;
    EXPECT_EQ(t.ComputePeriodChange(2), 0.0f); // no bars
    t.bars = bars.data();
    EXPECT_FLOAT_EQ(t.ComputePeriodChange(2), 0.5f);
    bars[0].close = 0;
    EXPECT_EQ(t.ComputePeriodChange(2), 0.0f);
}

namespace {

// The same seed repeats the same series within a build, but std::normal_distribution may differ
// between standard libraries. Tests should therefore compare against values worked out at run
// time, not stored ones. The floor of 1 keeps each price positive.
std::vector<CalcBarRecord> Walk(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> step(0.0f, 0.02f);
    std::vector<CalcBarRecord> bars;
    float p = 10;
    for (int i = 0; i < n; ++i) {
        p = std::max(1.0f, p * (1 + step(rng)));
        CalcBarRecord b = Bar(1 + i % 28, p, p * 1.01f, p * 0.99f, 1000 + i);
        // Months have 28 days and years 336 bars, so each date is valid and dates rise. Bar 340
        // falls on day 5 of month 1 in 2021.
        b.year = static_cast<int16_t>(2020 + i / 336);
        b.month = static_cast<uint8_t>(1 + i / 28 % 12);
        bars.push_back(b);
    }
    return bars;
}

} // namespace

TEST(TradeSysTestEngine, GridSearchEqualsBruteForce)
{
    CalcInterface engine;
    const int ma = engine.GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    ASSERT_GE(ma, 0);
    tag_INDEXINFO* info = engine.GetIndexInfo(CALC_GROUP_TRADESYS, ma);
    ASSERT_NE(info, nullptr);
    // GetIndexInfo gives access to the engine's own record, so the ranges set below stay changed
    // until they are copied back at the end of the test.
    const tag_INDEXINFO before = *info;
    info->params[0].minimum = 2;
    info->params[0].maximum = 8;
    info->params[0].step = 2;
    info->params[1].minimum = 10;
    info->params[1].maximum = 30;
    info->params[1].step = 5;
    tag_INDEXINFO grid = *info;

    for (int target = 0; target < 8; ++target) {
        SCOPED_TRACE(target);
        CTradeSysTest t(&engine);
        t.formulaIndex = ma;
        t.testKind = 0;
        t.feeChoice = 0;
        const TradeGrid g = MakeTradeGrid(*info, 5);
        // The ranges give 2, 4, 6, 8 and 10, 15, 20, 25, 30, which makes 4 x 5 pairs.
        ASSERT_EQ(g.combinations, 20);
        ASSERT_TRUE(t.PrepareSearch(g));
        std::vector<float> brute(20, 0.0f);
        // The guard also covers the brute-force loop, which writes the current values directly. It
        // ends with each target's pass, so the next target starts from the original values.
        TradeParamGuard guard(info);
        for (int s = 0; s < 5; ++s) {
            const auto bars = Walk(200, 100u + unsigned(s));
            // Odd series run as "600000" of market 1 and even ones as "000001" of market 0, so
            // both fee rates take part. The input must come before engine.Data() is read.
            ASSERT_GT(engine.InputData(s % 2 ? "600000" : "000001", int16_t(s % 2), CALC_PERIOD_DAY, bars.data(), 200, 0, 0), 0);
            t.SetSecurity(s % 2 ? "600000" : "000001", s % 2);
            // The reset clears the best figures of one security. The scores per combination live
            // on and add up over the five series, as brute does.
            t.ResetSecurity();
            t.bars = engine.Data();
            ASSERT_TRUE(t.SearchSecurity(*info, g, 200, target));
            // The brute-force loop: every pair in nested order, scored alone.
            float best = kTradeScoreUnset;
            int bestIndex = -1;
            int index = 0;
            for (int a = 2; a <= 8; a += 2)
                for (int b = 10; b <= 30; b += 5, ++index) {
                    info->params[0].value[5] = float(a);
                    info->params[1].value[5] = float(b);
                    float* p[4];
                    // The loop variable is a reference so that the allocated pointers land in p
                    // itself. Each pair gets its own four buffers and frees them after scoring.
                    for (float*& l : p)
                        l = engine.Allocfloat(200);
                    ASSERT_EQ(engine.Calc(CALC_GROUP_TRADESYS, ma, p), 0);
                    CTradeSysTest one;
                    one.bars = engine.Data();
                    one.SetSecurity(t.code, t.market);
                    const TradeSimulation sim = one.Simulate(p, 200);
                    for (float* l : p)
                        engine.Freefloat(l);
                    const float score = sim.bought ? CTradeSysTest::TargetScore(target, sim) : 0.0f;
                    brute[size_t(index)] += score;
                    // The strict comparison keeps the first of equal scores, as the search does,
                    // and a pair that never bought cannot become the best.
                    if (sim.bought && score > best) {
                        best = score;
                        bestIndex = index;
                    }
                }
            if (bestIndex >= 0) {
                // The second parameter has five values, so the index divides into position and
                // remainder: 13 means 2 and 3, that is the pair 6 and 25.
                EXPECT_EQ(t.bestParams[0], 2 + 2 * (bestIndex / 5)) << s;
                EXPECT_EQ(t.bestParams[1], 10 + 5 * (bestIndex % 5)) << s;
            } else {
                EXPECT_EQ(t.trades, 0);
            }
        }
        for (size_t k = 0; k < 20; ++k)
            EXPECT_NEAR(t.comboScores[k], brute[k], 1e-4) << k;
        const int64_t bestIndex = std::max_element(brute.begin(), brute.end()) - brute.begin();
        float v[6];
        t.DecodeBestParams(g, v);
        EXPECT_FLOAT_EQ(v[0], float(2 + 2 * (bestIndex / 5)));
        EXPECT_FLOAT_EQ(v[1], float(10 + 5 * (bestIndex % 5)));
    }
    // The guard put the values back; the ranges were ours to change.
    EXPECT_EQ(std::memcmp(info->params[0].value, grid.params[0].value, sizeof grid.params[0].value), 0);
    EXPECT_EQ(std::memcmp(info->params[1].value, grid.params[1].value, sizeof grid.params[1].value), 0);
    // The guard restores values but not ranges, so the parameters are copied back before the whole
    // record is compared.
    std::memcpy(info->params, before.params, sizeof before.params);
    EXPECT_EQ(std::memcmp(info, &before, sizeof before), 0);
}

TEST(TradeSysTestEngine, SearchStopsAfterTheCurrentCombination)
{
    CalcInterface engine;
    const int ma = engine.GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    tag_INDEXINFO* info = engine.GetIndexInfo(CALC_GROUP_TRADESYS, ma);
    ASSERT_NE(info, nullptr);
    const tag_INDEXINFO before = *info;
    const auto bars = Walk(100, 5);
    ASSERT_GT(engine.InputData("000001", 0, CALC_PERIOD_DAY, bars.data(), 100, 0, 0), 0);
    CTradeSysTest t(&engine);
    t.formulaIndex = ma;
    t.testKind = 0;
    const TradeGrid g = MakeTradeGrid(*info, 5);
    ASSERT_TRUE(t.PrepareSearch(g));
    int visited = 0;
    {
        TradeParamGuard guard(info);
        // The callback is asked once per combination and ends the search by returning false, here
        // on its seventh call. The inner block makes the guard restore the record before it is
        // compared below.
        EXPECT_FALSE(t.SearchSecurity(*info, g, 100, 0, [&] { return ++visited < 7; }));
    }
    EXPECT_EQ(visited, 7);
    EXPECT_EQ(std::memcmp(info, &before, sizeof before), 0);
    // An early stop must still release the result lines that the search took from the engine.
    EXPECT_EQ(engine.BufferCount(), 0u);
}

TEST(TradeSysTestEngine, BusyCountsRunningTasks)
{
    // Checked first, so that a count left over by another test is not mistaken for a failure
    // below.
    EXPECT_FALSE(TerminalBusyFlag());
    {
        BacktestBusy one;
        {
            BacktestBusy two;
            EXPECT_EQ(BacktestBusy::Running(), 2);
        }
        // One window's end leaves the other's run busy.
        EXPECT_TRUE(TerminalBusyFlag());
    }
    EXPECT_FALSE(TerminalBusyFlag());
    EXPECT_EQ(BacktestBusy::Running(), 0);
}

// The simulation, the eight targets and the trade records of 1,000 random
// signal series against an independent oracle in Python.
TEST(TradeSysTestEngine, RandomSeriesAgainstThePythonOracle)
{
    qortest::TempFolder tmp;
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<float> price(1.0f, 100.0f);
    // A series has at least one bar, which the oracle needs because it reads the last bar without
    // asking.
    std::uniform_int_distribution<int> len(1, 60), pick(0, 99);
    struct Series {
        std::vector<CalcBarRecord> bars;
        std::vector<std::vector<float>> lines;
        bool fees;
    };
    // The series are kept until the script has run, so that Python starts once for the thousand of
    // them and not once each.
    std::vector<Series> all;
    std::string input;
    char text[256];
    for (int s = 0; s < 1000; ++s) {
        Series series;
        series.fees = s % 2 == 1;
        const int n = len(rng);
        series.lines.assign(4, std::vector<float>(size_t(n), 0.0f));
        for (int i = 0; i < n; ++i) {
            float p = price(rng);
            // Of a hundred draws about three give a price of 0 and two a price of 20,000,000.
            // Simulate still trades at the high price while the trade records skip it, so the two
            // can differ in their trades.
            const int odd = pick(rng);
            if (odd < 3)
                p = 0; // no price: neither buys nor sells
            else if (odd < 5)
                p = 20000000.0f; // beyond the trade records' bound
            series.bars.push_back(Bar(1 + i % 28, p, p * 1.03f, p * 0.96f));
            for (size_t k = 0; k < 4; ++k) {
                const int r = pick(rng);
                // A signal counts when it lies within 0.0001 of 1: 0.99995 is a signal and 0.9997
                // is not. The lines are drawn independently, so a bar can carry a buy and a sale,
                // and then the buy wins.
                series.lines[k][size_t(i)] = r < 12 ? 1.0f : r < 14 ? 0.99995f : r < 16 ? 0.9997f : 0.0f;
            }
        }
        const float f = series.fees ? GetTradeFeeRate("600000", 1) : 0.0f;
        std::snprintf(text, sizeof text, "S %d %.9g\n", n, double(f));
        input += text;
        for (int i = 0; i < n; ++i) {
            const CalcBarRecord& b = series.bars[size_t(i)];
            // The order of close, high, low and the four lines must match the tuple that the
            // script unpacks. Nine significant digits are enough to identify a float.
            std::snprintf(text, sizeof text, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", double(b.close), double(b.high),
                double(b.low), double(series.lines[0][size_t(i)]), double(series.lines[1][size_t(i)]),
                double(series.lines[2][size_t(i)]), double(series.lines[3][size_t(i)]));
            input += text;
        }
        all.push_back(std::move(series));
    }
    tmp.write("series.txt", input);
    // The script holds both models: run() spends 100,000 per buy on fractional shares, records()
    // up to 300,000 in lots of 100. For each series it writes a T line with the counts and eight
    // targets, then an R line with the number of records, then one line per record. The reading
    // loop below depends on exactly this order.
    tmp.write("oracle.py", R"PY(
import sys
def is_set(v): return abs(v - 1.0) < 0.0001
def run(bars, f):
    C = 0.0; S = 0.0; rs = []; bought = False
    for (p, h, l, a, b, c, d) in bars:
        if is_set(a) or is_set(c):
            if p > 0.0001:
                S += 100000.0 / p; C += (1 + f) * 100000.0; bought = True
        elif is_set(b) or is_set(d):
            if C > 1 and p > 0.0001:
                rs.append(((1 - f) * p * S - C) / C); C = S = 0.0
    if C > 1 and bars[-1][0] > 0.0001:
        rs.append(((1 - f) * bars[-1][0] * S - C) / C)
    n = len(rs); T = sum(rs)
    wins = [r for r in rs if r >= 0.0001]; losses = [r for r in rs if r < 0.0001]
    W = sum(wins); L = sum(losses)
    max_win = max(wins) if wins else 0.0
    neg = [r for r in losses if r < 0]
    min_loss = min(neg) if neg else 0.0
    A = L / n if n else L
    aw, al = abs(W), abs(L)
    t = [T, T / n if n else T, T - max_win, W / n if n else W, A if A <= 0.0001 else 0.0,
         max_win, min_loss, (aw - al) / (aw + al) if aw + al >= 0.0001 else 0.0]
    return bought, n, len(wins), len(losses), t
def records(bars, f):
    held = 0; cost = 0.0; last_buy = -1; out = []
    def sale(i, kind):
        p = bars[i][0]; profit = (1 - f) * held * p - cost
        hi = bars[last_buy][1]; lo = bars[last_buy][2]
        for k in range(last_buy + 1, i + 1):
            hi = max(hi, bars[k][1]); lo = min(lo, bars[k][2])
        out.append((kind, held, p, profit, profit * 100 / cost,
                    ((1 - f) * held * hi - cost) * 100 / cost, ((1 - f) * held * lo - cost) * 100 / cost))
    for i, (p, h, l, a, b, c, d) in enumerate(bars):
        if not (0.0001 < p < 10000000.0):
            continue
        if is_set(a) or is_set(c):
            shares = int(int(300000.0 / p) / 100) * 100
            held += shares; cost += shares * p * (1 + f); last_buy = i
            out.append((1, shares, p, 0.0, 0.0, 0.0, 0.0))
        elif is_set(b) or is_set(d):
            if cost > 1:
                sale(i, 0); held = 0; cost = 0.0
    last = bars[-1][0]
    if cost > 1 and 0.0001 < last < 10000000.0:
        sale(len(bars) - 1, -1)
    return out
lines = open(sys.argv[1]).read().split('\n')
at = 0; res = []
while at < len(lines) and lines[at].startswith('S'):
    _, n, f = lines[at].split(); n = int(n); f = float(f); at += 1
    bars = [tuple(float(x) for x in lines[at + i].split()) for i in range(n)]; at += n
    bought, n_, w, l, t = run(bars, f)
    res.append('T %d %d %d %d %s' % (bought, n_, w, l, ' '.join('%.12g' % x for x in t)))
    recs = records(bars, f)
    res.append('R %d' % len(recs))
    for r in recs:
        res.append('%d %d %s' % (r[0], r[1], ' '.join('%.12g' % x for x in r[2:])))
open(sys.argv[2], 'w').write('\n'.join(res) + '\n')
)PY");
    const std::string cmd = "python3 " + (tmp.path() / "oracle.py").string() + " " + (tmp.path() / "series.txt").string()
        + " " + (tmp.path() / "oracle.txt").string();
    // Python has to be available: without it the command returns non-zero and the test fails here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(tmp.path() / "oracle.txt");
    // The tolerance is absolute up to 1 and relative above: 1e-4 for an expected 0.01, but 0.5 for
    // an expected 5,000.
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b)); };
    int traded = 0;
    for (size_t s = 0; s < all.size(); ++s) {
        Series& series = all[s];
        CTradeSysTest t;
        t.bars = series.bars.data();
        t.feeChoice = series.fees ? 0 : 1;
        t.SetSecurity("600000", 1);
        float* lines[4];
        for (size_t k = 0; k < 4; ++k)
            lines[k] = series.lines[k].data();
        const int n = int(series.bars.size());
        std::string tag;
        int bought = 0, count = 0, wins = 0, losses = 0;
        in >> tag >> bought >> count >> wins >> losses;
        // The tags guard the position in the stream; one wrong count would otherwise shift each
        // later number.
        ASSERT_EQ(tag, "T") << s;
        std::array<double, 8> expected{};
        for (double& v : expected)
            in >> v;
        const TradeSimulation sim = t.Simulate(lines, n);
        EXPECT_EQ(sim.bought, bought != 0) << s;
        EXPECT_EQ(sim.n, count) << s;
        EXPECT_EQ(sim.wins, wins) << s;
        EXPECT_EQ(sim.losses, losses) << s;
        traded += sim.n > 0;
        for (int target = 0; target < 8; ++target)
            EXPECT_TRUE(close(CTradeSysTest::TargetScore(target, sim), expected[size_t(target)]))
                << s << " target " << target << ": " << CTradeSysTest::TargetScore(target, sim) << " vs "
                << expected[size_t(target)];
        t.BuildTradeRecords(lines, n, int(s), 1);
        size_t records = 0;
        in >> tag >> records;
        ASSERT_EQ(tag, "R") << s;
        ASSERT_EQ(t.detailTrades.size(), records) << s;
        for (const TradeRecord& r : t.detailTrades) {
            int kind = 0, shares = 0;
            double p = 0, profit = 0, pct = 0, best = 0, worst = 0;
            in >> kind >> shares >> p >> profit >> pct >> best >> worst;
            EXPECT_EQ(r.kind, kind) << s;
            EXPECT_EQ(r.shares, shares) << s;
            EXPECT_TRUE(close(r.price, p)) << s;
            // Profits are amounts of money, so they get a wider relative bound: 60 for a profit of
            // 60,000.
            EXPECT_NEAR(r.profit, profit, 1e-3 * std::max(1.0, std::fabs(profit))) << s;
            EXPECT_TRUE(close(r.profitPercent, pct)) << s;
            EXPECT_TRUE(close(r.bestPercent, best)) << s;
            EXPECT_TRUE(close(r.worstPercent, worst)) << s;
        }
    }
    // Makes sure that enough series traded for the comparison to mean something.
    EXPECT_GT(traded, 500);
}

// The search keeps its result lines from one combination to the next; the
// plain form, each combination on lines of its own (EvaluateCombination),
// gives the same scores and best figures to the bit.
TEST(TradeSysTestEngine, SearchEqualsEvaluatingEachCombinationOnItsOwnLines)
{
    struct Case {
        int type;
        const char* name;
        int loaded, searched; // bars given to the engine, bars the search evaluates
        int testKind, target;
    };
    // Where fewer bars are searched than loaded, both ways must stop at the searched length
    // although the engine holds more data. Both test kinds and both formula types are covered.
    const Case cases[] = {
        {CALC_GROUP_TRADESYS, "MA交易", 150, 150, 0, 0},
        {CALC_GROUP_TRADESYS, "MA交易", 150, 120, 0, 3},
        {CALC_GROUP_TRADESYS, "MACD交易", 160, 160, 0, 7},
        {CALC_GROUP_TRADESYS, "RSI交易", 140, 140, 0, 6},
        {CALC_GROUP_TRADESYS, "BOLL交易", 150, 150, 1, 0},
        {CALC_GROUP_CONDITION, "MTM买入", 150, 150, 0, 2},
        {CALC_GROUP_CONDITION, "BIAS买入", 150, 130, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.searched) + " target " + std::to_string(c.target));
        CalcInterface engine;
        const int number = engine.GetIndexNo(c.type, c.name);
        ASSERT_GE(number, 0);
        tag_INDEXINFO* info = engine.GetIndexInfo(c.type, number);
        ASSERT_NE(info, nullptr);
        // Three or four values of each parameter, within its range.
        for (int j = 0; j < std::min<int>(info->paramCount, 3); ++j) {
            tag_PARAMINFO& p = info->params[j];
            // A third of the range, rounded down but at least 1, keeps the grid small: a range of
            // 2 to 60 gets step 19 and the values 2, 21, 40 and 59.
            p.step = std::max(1.0f, std::floor((p.maximum - p.minimum) / 3));
        }
        const TradeGrid g = MakeTradeGrid(*info, 5);
        ASSERT_TRUE(g.Searchable());
        auto make = [&] {
            CTradeSysTest t(&engine);
            t.formulaType = c.type == CALC_GROUP_TRADESYS ? 2 : 1;
            t.formulaIndex = number;
            t.testKind = c.testKind;
            // The lambda returns a value, so ASSERT_TRUE, which returns without one, would not
            // compile here.
            EXPECT_TRUE(t.PrepareSearch(g));
            return t;
        };
        CTradeSysTest search = make(), plain = make();
        TradeParamGuard guard(info);
        for (int s = 0; s < 3; ++s) {
            const auto bars = Walk(c.loaded, 700u + unsigned(s));
            const char* code = s % 2 ? "600000" : "000001";
            ASSERT_GT(engine.InputData(code, int16_t(s % 2), CALC_PERIOD_DAY, bars.data(), c.loaded, 0, 0), 0);
            // Both objects read the same bars from the one engine, so a difference can only come
            // from the way the combinations are evaluated.
            for (CTradeSysTest* t : {&search, &plain}) {
                t->SetSecurity(code, s % 2);
                t->ResetSecurity();
                t->bars = engine.Data();
            }
            ASSERT_TRUE(search.SearchSecurity(*info, g, c.searched, c.target));
            // The combinations go in ascending order because ties keep the first one.
            // EvaluateCombination takes the parameters from the record, so they are written there
            // before each call.
            for (int64_t k = 0; k < g.combinations; ++k) {
                float values[6] = {};
                CTradeSysTest::DecodeCombination(g, k, values);
                for (int j = 0; j < g.paramCount; ++j)
                    info->params[j].value[5] = values[j];
                ASSERT_TRUE(plain.EvaluateCombination(info, c.searched, c.target, k));
            }
            // The bytes are compared so that even 0 and -0 count as different, which an ordinary
            // float comparison would accept.
            EXPECT_EQ(std::memcmp(&search.totalReturn, &plain.totalReturn, sizeof(float)), 0) << s;
            EXPECT_EQ(std::memcmp(&search.currentScore, &plain.currentScore, sizeof(float)), 0) << s;
            EXPECT_EQ(std::memcmp(search.figures.data(), plain.figures.data(), sizeof plain.figures), 0) << s;
            EXPECT_EQ(std::memcmp(search.condFigures.data(), plain.condFigures.data(), sizeof plain.condFigures), 0) << s;
            EXPECT_EQ(std::memcmp(&search.condBest, &plain.condBest, sizeof(float)), 0) << s;
            EXPECT_EQ(search.trades, plain.trades) << s;
            EXPECT_EQ(search.wins, plain.wins) << s;
            EXPECT_EQ(search.losses, plain.losses) << s;
            EXPECT_EQ(search.bestParams, plain.bestParams) << s;
        }
        ASSERT_EQ(search.comboScores.size(), plain.comboScores.size());
        EXPECT_EQ(std::memcmp(search.comboScores.data(), plain.comboScores.data(), plain.comboScores.size() * sizeof(float)), 0);
        // Two runs that found nothing would also be equal, so at least one score, or one trade in
        // the return test, has to exist.
        if (c.testKind == 0)
            EXPECT_GT(std::count_if(plain.comboScores.begin(), plain.comboScores.end(), [](float v) { return v != 0; }), 0)
                << "the scores have content";
        else
            EXPECT_GT(plain.trades, 0) << "the figures have content";
        EXPECT_EQ(engine.BufferCount(), 0u);
    }
}
