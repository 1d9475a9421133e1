// The catalogue's bytes and order, and what the rules report on the last bar.

#include "tests/terminal/pick/PickFixture.h"

#include "terminal/pick/PatternCatalogue.h"

#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

using picktest::Bar;
using picktest::Body;

// Runs a Python script that writes the same tables to a temporary file, then compares every byte,
// terminators included, with the tables in memory. The checks after that cover the rules the
// entries keep.
TEST(PickCatalogue, TablesAreByteExactWithAnIndependentWriter)
{
    qortest::TempFolder folder;
    const std::string out = (folder.path() / "catalogue.bin").string();
    QProcess python;
    python.start("python3", {QString::fromStdString((qortest::SourceDir() / "tests/terminal/pick/pattern_catalogue.py").string()),
                             QString::fromStdString(out)});
    // False on a timeout, and also when python3 could not start, so the exit code is read only
    // after a real run.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

    std::string ours;
    for (int t = 0; t < kPatternTableCount; ++t) {
        const PatternCatalogueEntry* table = PatternTable(t);
        ASSERT_NE(table, nullptr);
        // A table carries its own end: the first entry with code 0. n counts the entries before
        // it.
        int n = 0;
        while (table[n].code)
            ++n;
        EXPECT_EQ(n, kPatternTableSizes[t]) << t;
        // n + 1 takes the terminator along. These are raw object bytes, so a change in field
        // order, width or padding shows up as a difference.
        ours.append(reinterpret_cast<const char*>(table), sizeof(PatternCatalogueEntry) * size_t(n + 1));
    }
    // 121 patterns and one terminator for each of 4 tables, at 46 bytes an entry: 5,750 bytes.
    EXPECT_EQ(ours.size(), size_t(46 * (121 + 4)));
    // Compared inside EXPECT_TRUE so that a failure prints one message and not both byte strings.
    EXPECT_TRUE(ours == expected) << "catalogue bytes differ";
    EXPECT_EQ(PatternTable(4), nullptr);
    EXPECT_STREQ(PatternTableCaption(1), "高进定式");

    // Shared by all tables: a code must be unique across the whole catalogue, not just within its
    // table.
    std::set<int16_t> codes;
    for (int t = 0; t < kPatternTableCount; ++t)
        for (const PatternCatalogueEntry* e = PatternTable(t); e->code; ++e) {
            EXPECT_TRUE(codes.insert(e->code).second) << e->code;
            EXPECT_GE(e->position, 1);
            EXPECT_LE(e->position, 34);
        }
    EXPECT_EQ(codes.size(), size_t(kPatternCount));
    ASSERT_NE(FindPattern(96), nullptr);
    EXPECT_STREQ(FindPattern(96)->name, "高档阴包剑形线");
    // Codes have gaps, and looking up an unused one gives null, so callers must check before
    // reading the entry.
    EXPECT_EQ(FindPattern(37), nullptr);
}

namespace {

// The slide's last two bars: a down bar with a long lower shadow, then a
// small down bar gapping below it with a long upper shadow. Codes 20 and 21
// both complete on it (F4 at T), under position 32.
std::vector<KLineBar> TwoPatternsOnTheLastBar()
{
    std::vector<KLineBar> bars = picktest::SlideHistory();
    // Open, high, low, close: the body is 0.5, the lower shadow 11 - 9.8 = 1.2 and the upper one
    // 0.1.
    bars[38] = Bar(11.5f, 11.6f, 9.8f, 11);
    // The gap is between the bodies: this bar opens at 10.1, under the close of 11, while its high
    // of 10.5 is still above the low of 9.8.
    bars[39] = Bar(10.1f, 10.5f, 9.98f, 10);
    return bars;
}

// An up bar engulfing the one before (code 24, F22) at bar 38, and at 39 a
// small down bar that completes nothing.
std::vector<KLineBar> PatternOnThePreviousBar()
{
    std::vector<KLineBar> bars = picktest::SlideHistory();
    bars[38] = Body(11.9f, 13.1f);
    bars[39] = Body(10.1f, 10);
    return bars;
}

} // namespace

using PickPatterns = picktest::EngineFixture;

TEST_F(PickPatterns, EarliestInCatalogueOrderWins)
{
    const std::vector<KLineBar> bars = TwoPatternsOnTheLastBar();
    // Both patterns are filed under position 32, so the counts below mean something only if it
    // holds at bar 39.
    ASSERT_TRUE(engine.TestPosition(&record, bars.data(), 40, 5, 39, 32));
    // The rule returns the index of the bar it completes on, not the pattern's code.
    EXPECT_EQ(CSmartPickEngine::MatchPatternRule(bars.data(), 39, 20), 39);
    EXPECT_EQ(CSmartPickEngine::MatchPatternRule(bars.data(), 39, 21), 39);
    // Filled with -1 so that the 0 expected in the third slot must have been written by the call.
    int16_t out[3] = {-1, -1, -1};
    EXPECT_EQ(engine.EvaluatePatterns(&record, bars.data(), 40, 39, out, 3), 2);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[1], 21);
    EXPECT_EQ(out[2], 0);
}

TEST_F(PickPatterns, APatternOnThePreviousBarOnlyGivesNone)
{
    const std::vector<KLineBar> bars = PatternOnThePreviousBar();
    ASSERT_TRUE(engine.TestPosition(&record, bars.data(), 40, 5, 39, 32));
    // The rule itself looks back and finds bar 38. EvaluatePatterns must still report nothing, as
    // the match is not on the last bar it was given.
    EXPECT_EQ(CSmartPickEngine::MatchPatternRule(bars.data(), 39, 24), 38);
    int16_t out = -1;
    EXPECT_EQ(engine.EvaluatePatterns(&record, bars.data(), 40, 39, &out, 1), 0);
    EXPECT_EQ(out, 0);
    // Seen from bar 38 it completes there.
    EXPECT_EQ(engine.EvaluatePatterns(&record, bars.data(), 40, 38, &out, 1), 1);
    EXPECT_EQ(out, 24);
}

TEST_F(PickPatterns, TheEngulfingUpBarAndTheCutInCannotBothHold)
{
    // F22 needs close(T) above open(T-1), F9 below it: never the same bar.
    const KLineBar pad = Body(10, 10);
    // The bar before opens at 11, so the closes approach and cross that price from both sides.
    for (float close : {10.5f, 10.9f, 10.9999f, 11.0f, 11.0001f, 11.5f}) {
        const std::vector<KLineBar> bars = {pad, Body(11, 10), Body(9.5f, close)};
        const bool f22 = CSmartPickEngine::TestFormation(bars.data(), 2, 22) == 22;
        const bool f9 = CSmartPickEngine::TestFormation(bars.data(), 2, 9) == 9;
        EXPECT_FALSE(f22 && f9) << close;
        // Away from 11 one of the two must hold: F9 at 10.5 and 10.9, F22 at 11.5. At 11 and
        // 0.0001 either side of it, neither has to. Comparing floats with == works here because
        // both sides come from the same literals.
        EXPECT_TRUE(f22 || f9 || close == 11.0f || close == 10.9999f || close == 11.0001f) << close;
    }
}

TEST_F(PickPatterns, BackwardSearchesNeverCompleteOnTheLastBar)
{
    const std::vector<std::vector<KLineBar>> histories = {picktest::SlideHistory(), picktest::ClimbHistory(),
                                                          TwoPatternsOnTheLastBar(), PatternOnThePreviousBar()};
    // A match on an earlier bar passes as well as no match; only bar 39 itself is ruled out.
    for (const std::vector<KLineBar>& bars : histories)
        for (int16_t code : {8, 9, 41, 70, 71, 75, 86, 87, 88, 129})
            EXPECT_NE(CSmartPickEngine::MatchPatternRule(bars.data(), 39, code), 39) << code;
    // Patterns under positions 15 to 26 are never tried: those never hold.
    PickPosition any;
    // Valid and with enough bars, so a refusal below comes from the position number and not from
    // these two fields.
    any.valid = true;
    any.barCount = 40;
    for (double place : {0.0, 0.5, 1.0})
        for (double slope : {-0.1, 0.0, 0.1}) {
            any.place = place;
            any.slope = any.area = slope;
            for (int c = 15; c <= 26; ++c)
                EXPECT_FALSE(CSmartPickEngine::MatchPosition(any, c)) << c;
        }
}

TEST_F(PickPatterns, TooFewBarsOrNoFormulaGiveNoPattern)
{
    const std::vector<KLineBar> bars = TwoPatternsOnTheLastBar();
    int16_t out = -1;
    // Fewer than 15 bars, or a last bar before 14.
    EXPECT_EQ(engine.EvaluatePatterns(&record, bars.data(), 14, 13, &out, 1), 0);
    EXPECT_EQ(engine.EvaluatePatterns(&record, bars.data(), 40, 13, &out, 1), 0);
    // Index 40 is one past the last of 40 bars and must be refused.
    EXPECT_EQ(engine.EvaluatePatterns(&record, bars.data(), 40, 40, &out, 1), 0);
    // Fewer than 30 bars: no position holds.
    EXPECT_FALSE(engine.ComputePosition(&record, bars.data() + 11, 29, 5).valid);
    // Both slices end at bar 39, so only the count, 29 against 30, makes the difference.
    EXPECT_TRUE(engine.ComputePosition(&record, bars.data() + 10, 30, 5).valid);
    EXPECT_EQ(out, 0);

    // An engine without "ZXNH": no position, no pattern.
    CalcInterface bare;
    // Declared before the engine that keeps using it, so it is destroyed after it.
    picktest::HideFormula(bare, 0, "ZXNH");
    CSmartPickEngine without(nullptr);
    without.SetCalcEngine(&bare);
    EXPECT_FALSE(without.ComputePosition(&record, bars.data(), 40, 5).valid);
    EXPECT_EQ(without.EvaluatePatterns(&record, bars.data(), 40, 39, &out, 1), 0);
    EXPECT_EQ(out, 0);
}

TEST(PickEngulfing, AgreesWithAnIndependentReadingOnRandomPairs)
{
    // engulfing_pairs.csv: 2,000 two-decimal pairs and the verdicts of an
    // independent library (see engulfing_verdicts.js).
    std::ifstream f(qortest::SourceDir() / "tests/terminal/pick/engulfing_pairs.csv");
    ASSERT_TRUE(f.good());
    std::string line;
    std::getline(f, line);
    int rows = 0, bullish = 0, bearish = 0;
    while (std::getline(f, line)) {
        float v[8];
        int bull = -1, bear = -1;
        // Eight prices, open, high, low and close for each bar, then the two verdicts. A short or
        // malformed row stops the test.
        ASSERT_EQ(std::sscanf(line.c_str(), "%f,%f,%f,%f,%f,%f,%f,%f,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                              &v[6], &v[7], &bull, &bear),
                  10)
            << line;
        const std::vector<KLineBar> bars = {Bar(v[0], v[1], v[2], v[3]), Bar(v[4], v[5], v[6], v[7])};
        // Compared as two truth values, so a missed engulfing fails just like a false one.
        EXPECT_EQ(CSmartPickEngine::TestFormation(bars.data(), 1, 22) == 22, bull == 1) << line;
        EXPECT_EQ(CSmartPickEngine::TestFormation(bars.data(), 1, 24) == 24, bear == 1) << line;
        ++rows;
        bullish += bull;
        bearish += bear;
    }
    // Without these totals a cut-off file, or one with hardly any positive verdicts, could pass
    // while testing little.
    EXPECT_EQ(rows, 2000);
    EXPECT_GT(bullish, 50);
    EXPECT_GT(bearish, 50);
}
