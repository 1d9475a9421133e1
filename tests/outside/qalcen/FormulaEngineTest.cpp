// The engine's formulas in the language: native texts against their bodies,
// the shipped trading systems and coloured K-lines, user formulas that are
// computed, kept in the user folder, protected and deleted.
#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/FormulaLang.h"
#include "outside/qalcen/FormulaStore.h"
#include "outside/qalcen/FormulaTexts.h"
#include "outside/qalcen/NativeFormulas.h"
#include "platform/fs/Path.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace qalcen;

namespace {

// Makes a random walk that is the same for the same n and seed, so expected values and signal
// counts hold from run to run. Changing the arithmetic changes the bars of the tests that check
// how many signals or turns were seen.
std::vector<CalcBarRecord> Walk(int n, uint32_t seed = 11)
{
    std::vector<CalcBarRecord> b(static_cast<size_t>(n));
    double c = 20;
    for (CalcBarRecord& r : b) {
        // Fields not set below start at zero, so bars made from the same seed are alike in them
        // too.
        std::memset(&r, 0, sizeof r);
        // The unsigned 32-bit product wraps by definition, which keeps the sequence the same on
        // each platform.
        seed = seed * 1103515245u + 12345u;
        // The sixteen bits taken from the seed become a number from 0 to 1, so a close moves by at
        // most 3% from the one before: 0 gives a factor of 0.97 and 65535 one of 1.03.
        c *= 1 + (((seed >> 8) & 0xFFFF) / 65535.0 - 0.5) * 0.06;
        // The remainder runs from 0 to 6, which puts the open within 0.9% of the close on either
        // side; a remainder of 3 makes them equal. Rising and falling bars both occur, as the
        // tests on candle colours need.
        r.open = float(c * (1 + ((seed >> 4) % 7 - 3) * 0.003));
        r.close = float(c);
        // High and low are set outside both open and close, so a walked bar has a real range.
        // Tests that need a bar without change copy a neighbour or overwrite the close afterwards.
        r.high = float(std::max<double>(r.open, r.close) * 1.012);
        r.low = float(std::min<double>(r.open, r.close) * 0.987);
        r.volume = 1000 + int32_t(seed % 5000);
        // Volume counts lots of 100 shares, so amount / (100 * volume) gives the close back. The
        // capital test builds its hand calculation on this relation.
        r.amount = float(r.volume * 100.0 * c);
    }
    return b;
}

// Seven bars small enough to check by hand. With N at 3 the averages from bar 2 on are the whole
// numbers 11, 12, 13, 14 and 15.
std::vector<CalcBarRecord> Seven()
{
    const float closes[] = {10, 12, 11, 13, 15, 14, 16};
    std::vector<CalcBarRecord> bars(7);
    for (int i = 0; i < 7; ++i) {
        std::memset(&bars[i], 0, sizeof bars[i]);
        bars[i].close = closes[i];
        bars[i].open = closes[i] - 0.5f;
        bars[i].high = closes[i] + 1;
        bars[i].low = closes[i] - 1;
        bars[i].volume = 100;
    }
    return bars;
}

std::string Folder(const QTemporaryDir& dir) { return plat::ToWinPath(dir.path().toStdString()) + "\\"; }

// A valid user formula with one parameter N, from 1 to 100 and 3 by default, so MA(C,N) in the
// tests is a three-bar average unless a value is set on the record. Tests for refused input start
// here and break one thing.
CalcFormulaDef Formula(const char* name, const char* text, int type = 0)
{
    CalcFormulaDef s;
    s.type = type;
    s.name = name;
    s.description = "test";
    s.folder = 8;
    s.params = {{"N", 1, 100, 1, 3}};
    s.paramText = "N: Param#1";
    s.usage = "usage";
    s.text = text;
    return s;
}

// Runs the whole formula and copies out one line. A failed Calc gives an empty vector, which is
// why callers check the size before they index. The n passed must be the count of bars loaded
// last, since the buffers are made and read with that length.
std::vector<float> Line0(CalcInterface& engine, int type, int number, int n, int line = 0)
{
    // All sixteen slots get a buffer, so the caller need not know how many lines the formula has.
    // They go back to the engine on success and on failure alike.
    float* lines[16] = {};
    for (float*& l : lines)
        l = engine.Allocfloat(n);
    std::vector<float> out;
    if (engine.Calc(type, number, lines) == 0)
        out.assign(lines[line], lines[line] + n);
    for (float* l : lines)
        engine.Freefloat(l);
    return out;
}

} // namespace

TEST(FormulaEngine, NativeTextsGiveTheirBodiesLines)
{
    const auto bars = Walk(400);
    int checked = 0;
    for (const FormulaDef& def : NativeFormulas()) {
        SCOPED_TRACE(def.name);
        const char* text = NativeFormulaText(def.group, def.name);
        if (std::strcmp(def.name, "ZXNH") == 0) {
            EXPECT_EQ(text, nullptr); // its turning points have no text form
            continue;
        }
        ASSERT_NE(text, nullptr);
        std::vector<std::string> names;
        // Formula parameters fill the array from the front, and the last slot, p[6], carries the
        // tradable capital. Slots between them stay 0.
        double p[7] = {};
        for (size_t k = 0; k < def.params.size(); ++k) {
            names.push_back(def.params[k].name);
            p[k] = def.params[k].defaultValue;
        }
        p[6] = 4000; // tradable capital in lots
        FormulaProgram prog;
        LangError err;
        ASSERT_TRUE(prog.Compile(text, names, err)) << err.line << ":" << err.column << " " << err.text;
        // The line counts must agree before the loops below index both sides with the same number.
        ASSERT_EQ(prog.Lines().size(), def.lines.size());
        std::vector<Series> want(def.lines.size()), got;
        // The body is given its series already counted, one for each line, while Run gets an empty
        // vector and sizes it itself.
        def.body(bars.data(), 400, p, want);
        prog.Run(bars.data(), 400, p, got);
        for (size_t l = 0; l < def.lines.size(); ++l) {
            EXPECT_EQ(prog.Lines()[l].name, def.lines[l].name);
            EXPECT_EQ(prog.Lines()[l].drawType, def.lines[l].drawType);
            // Past the warm-up both give the same values.
            for (int i = 150; i < 400; ++i) {
                // A NaN never compares as near, so a bar without a value is handled apart: the
                // text must have none there either.
                if (std::isnan(want[l][i])) {
                    EXPECT_TRUE(std::isnan(got[l][i])) << "line " << l << " bar " << i;
                    continue;
                }
                // The tolerance is relative above 1 and absolute below it: a value of 50 may
                // differ by 0.005, a value of 0.2 by 0.0001. Without the lower bound, values near
                // 0 would allow almost no rounding.
                EXPECT_NEAR(got[l][i], want[l][i], 1e-4 * std::max(1.0, std::fabs(want[l][i])))
                    << "line " << l << " bar " << i;
            }
        }
        ++checked;
    }
    // The count keeps the loop from passing on a short or empty table.
    EXPECT_GE(checked, 30);
    // The engine hands the texts out, read-only.
    CalcInterface engine;
    const tag_INDEXINFO* macd = engine.GetIndexInfo(0, "MACD");
    EXPECT_STREQ(engine.FormulaText(macd), NativeFormulaText(0, "MACD"));
    EXPECT_TRUE(engine.IsSystemFormula(macd));
    EXPECT_EQ(macd->category, macd->folder);
    EXPECT_FALSE(engine.UpdateFormula(0, macd->number, Formula("MACD", "X: C;")));
    EXPECT_FALSE(engine.DeleteFormula(0, macd->number));
}

// A condition written straight into its line gives, bar for bar and bit for
// bit, the signals Calc makes of its body's series: random walks with flat
// stretches (no range, no change) and a bar of no price, at the defaults
// and at the parameters' edges, and a run shorter than the windows.
TEST(FormulaEngine, DirectConditionsGiveTheSignalsOfTheirBodies)
{
    std::vector<CalcBarRecord> bars = Walk(300, 7);
    for (int i = 100; i < 130; ++i)
        bars[static_cast<size_t>(i)] = bars[99];
    // A NaN close in the middle tests that a body and its direct form treat the bar itself, and
    // the windows that reach over it, in the same way.
    bars[200].close = std::nanf("");
    int checked = 0, raised = 0;
    for (const FormulaDef& def : NativeFormulas()) {
        if (def.group != CALC_GROUP_CONDITION || !def.direct)
            continue;
        SCOPED_TRACE(def.name);
        // Edge 0 takes the defaults, 1 the minimums and 2 the maximums, all parameters together.
        // Mixed corners are not tried.
        for (int edge = 0; edge < 3; ++edge) {
            double p[7] = {};
            for (size_t k = 0; k < def.params.size(); ++k)
                p[k] = edge == 0 ? def.params[k].defaultValue
                                 : edge == 1 ? def.params[k].minimum : def.params[k].maximum;
            // Three bars are fewer than many windows need, 150 ends after the flat stretch but
            // before the NaN at bar 200, and 300 takes in both.
            for (const int n : {3, 150, 300}) {
                std::vector<Series> want(1);
                def.body(bars.data(), n, p, want);
                // The buffer starts at -1, which is no valid signal, so a bar the direct form
                // leaves unwritten shows up as a mismatch.
                std::vector<float> got(static_cast<size_t>(n), -1.0f);
                float* lines[1] = {got.data()};
                def.direct(bars.data(), n, p, lines);
                for (int i = 0; i < n; ++i) {
                    const double v = want[0][static_cast<size_t>(i)];
                    // NaN != 0 is true in C++, so without the isnan test a bar with no value would
                    // count as a raised signal. A body value of 2.5 gives 1, while 0 and NaN give
                    // 0.
                    const float signal = !std::isnan(v) && v != 0 ? 1.0f : 0.0f;
                    ASSERT_EQ(got[static_cast<size_t>(i)], signal) << "edge " << edge << ", " << n << " bars, bar " << i;
                    raised += signal != 0;
                }
            }
        }
        ++checked;
    }
    // The number is exact, so adding or dropping a direct condition means changing it here. The
    // count of raised signals beside it keeps two all-zero results from passing as agreement.
    EXPECT_EQ(checked, 6);
    EXPECT_GT(raised, 30);
    // Through the engine, into its own buffers and into a caller's array.
    CalcInterface engine;
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 300, 0, 0);
    for (const FormulaDef& def : NativeFormulas()) {
        if (def.group != CALC_GROUP_CONDITION || !def.direct)
            continue;
        SCOPED_TRACE(def.name);
        double p[7] = {};
        for (size_t k = 0; k < def.params.size(); ++k)
            p[k] = def.params[k].defaultValue;
        std::vector<Series> want(1);
        def.body(bars.data(), 300, p, want);
        const int number = engine.GetIndexNo(CALC_GROUP_CONDITION, def.name);
        // The same condition is run in two ways: with sixteen buffers from the engine, then with
        // the caller's own array in slot 0 and null in the others. Both must hold the same
        // signals.
        const std::vector<float> line = Line0(engine, CALC_GROUP_CONDITION, number, 300);
        std::vector<float> own(300, -1.0f);
        float* lines[16] = {own.data()};
        ASSERT_EQ(engine.Calc(CALC_GROUP_CONDITION, number, lines), 0);
        ASSERT_EQ(line.size(), 300u);
        for (int i = 0; i < 300; ++i) {
            const double v = want[0][static_cast<size_t>(i)];
            const float signal = !std::isnan(v) && v != 0 ? 1.0f : 0.0f;
            ASSERT_EQ(line[static_cast<size_t>(i)], signal) << "bar " << i;
            ASSERT_EQ(own[static_cast<size_t>(i)], signal) << "bar " << i;
        }
    }
}

// The turning points written straight into their line are the floats Calc
// makes of the body's series, at the default and at the edges of P, over a
// walk with a flat stretch and bars of no price (none first, one later).
TEST(FormulaEngine, DirectTurnsGiveTheLineOfTheBody)
{
    std::vector<CalcBarRecord> bars = Walk(300, 3);
    // A first close of 0 leaves the walk without a price to start from, and the -1 set at bar 200
    // breaks it later. Bars 100 to 129 repeat bar 99, so no turn can grow there.
    bars[0].close = 0;
    for (int i = 100; i < 130; ++i)
        bars[static_cast<size_t>(i)] = bars[99];
    bars[200].close = -1;
    // The two ends of the search come from separate calls, so NativeFormulas has to hand out the
    // same table each time; def then points into it.
    const auto def = std::find_if(NativeFormulas().begin(), NativeFormulas().end(),
                                  [](const FormulaDef& d) { return std::strcmp(d.name, "ZXNH") == 0; });
    ASSERT_NE(def, NativeFormulas().end());
    ASSERT_TRUE(def->direct);
    int turns = 0;
    for (const double percent : {1.0, 5.0, 50.0}) {
        SCOPED_TRACE(percent);
        const double p[7] = {percent};
        std::vector<Series> want(1);
        def->body(bars.data(), 300, p, want);
        std::vector<float> got(300, -1.0f);
        float* lines[1] = {got.data()};
        def->direct(bars.data(), 300, p, lines);
        for (int i = 0; i < 300; ++i) {
            // The comparison is exact, with the body's double narrowed to float first. A NaN on
            // either side would fail here, so this line has to give a number on each bar, priced
            // or not.
            ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<float>(want[0][static_cast<size_t>(i)])) << "bar " << i;
            // Bars with a value other than 0 are counted over the three percentages, so that a
            // line of nothing but zeros cannot pass.
            turns += got[static_cast<size_t>(i)] != 0;
        }
    }
    EXPECT_GT(turns, 20);
}

// The moving averages of the closes written straight into their lines are,
// bit for bit, the floats Calc makes of the body's series: over a walk with
// a flat stretch (a window of equal closes is its exact value) and a bar of
// no close, at the defaults and at the parameters' edges, and a run shorter
// than the windows. A caller asking for some lines alone gets those lines,
// and nothing is written where it gave none.
TEST(FormulaEngine, DirectMeansGiveTheLinesOfTheirBodies)
{
    std::vector<CalcBarRecord> bars = Walk(300, 5);
    for (int i = 100; i < 130; ++i)
        bars[static_cast<size_t>(i)] = bars[99];
    bars[200].close = std::nanf("");
    const float invalid = CalcInvalidValue();
    // Comparing the bits is stricter than ==: it tells 0 from -0, and it also lets a bit pattern
    // that is NaN match itself.
    const auto bits = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    int checked = 0, values = 0;
    for (const char* name : {"MA", "MA2"}) {
        const auto def = std::find_if(NativeFormulas().begin(), NativeFormulas().end(),
                                      [&](const FormulaDef& d) { return std::strcmp(d.name, name) == 0; });
        ASSERT_NE(def, NativeFormulas().end());
        ASSERT_TRUE(def->direct);
        SCOPED_TRACE(name);
        const size_t count = def->lines.size();
        for (int edge = 0; edge < 3; ++edge) {
            double p[7] = {};
            for (size_t k = 0; k < def->params.size(); ++k)
                p[k] = edge == 0 ? def->params[k].defaultValue
                                 : edge == 1 ? def->params[k].minimum : def->params[k].maximum;
            for (const int n : {3, 150, 300}) {
                std::vector<Series> want(count);
                def->body(bars.data(), n, p, want);
                for (size_t only = 0; only <= count; ++only) {
                    // only == count: every line; else that line alone.
                    std::vector<std::vector<float>> got(count, std::vector<float>(static_cast<size_t>(n) + 1, -1.0f));
                    float* lines[16] = {};
                    // Lines not asked for are passed as null, yet their buffers still exist and
                    // hold -1, so the check below covers them as well.
                    for (size_t l = 0; l < count; ++l)
                        lines[l] = only == count || only == l ? got[l].data() : nullptr;
                    def->direct(bars.data(), n, p, lines);
                    for (size_t l = 0; l < count; ++l) {
                        const bool asked = lines[l] != nullptr;
                        for (int i = 0; i < n; ++i) {
                            // Three outcomes are expected: -1 where the line was not asked for,
                            // the body's value as float where it fits, and the invalid value
                            // otherwise. A NaN falls into the last case because fabs(NaN) <= max
                            // is false; so does a double too large for a float.
                            const double v = want[l][static_cast<size_t>(i)];
                            const float f = !asked ? -1.0f
                                            : std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v)
                                                                                                : invalid;
                            ASSERT_EQ(bits(got[l][static_cast<size_t>(i)]), bits(f))
                                << "edge " << edge << ", " << n << " bars, line " << l << " of " << only << ", bar " << i;
                            // Real values alone are counted, so the total shows that the
                            // comparison was not made mostly on invalid or unasked bars.
                            values += asked && !CalcIsInvalid(f);
                        }
                        // Each buffer is one float longer than the run. That last float must still
                        // be -1, which shows that the direct form stops at bar n - 1.
                        ASSERT_EQ(got[l][static_cast<size_t>(n)], -1.0f) << "past the bars, line " << l;
                    }
                }
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    EXPECT_GT(values, 1000);
    // Through the engine: one line asked for is that line of a Calc of all.
    CalcInterface engine;
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 300, 0, 0);
    const int number = engine.GetIndexNo(CALC_GROUP_INDICATOR, "MA");
    ASSERT_GE(number, 0);
    for (int l = 0; l < 4; ++l) {
        const std::vector<float> all = Line0(engine, CALC_GROUP_INDICATOR, number, 300, l);
        ASSERT_EQ(all.size(), 300u);
        float* lines[16] = {};
        // Just this one slot gets a buffer and the other fifteen stay null, so the engine must
        // cope with a caller who wants a single line from the middle.
        lines[l] = engine.Allocfloat(300);
        ASSERT_EQ(engine.Calc(CALC_GROUP_INDICATOR, number, lines), 0);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(bits(lines[l][i]), bits(all[static_cast<size_t>(i)])) << "line " << l << ", bar " << i;
        engine.Freefloat(lines[l]);
    }
}

TEST(FormulaEngine, ShippedTradingSystemsAndColourK)
{
    CalcInterface engine;
    ASSERT_GE(engine.GetIndexNum(CALC_GROUP_TRADESYS), 4);
    const auto bars = Walk(300);
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 300, 0, 0);
    for (int i = 0; i < engine.GetIndexNum(CALC_GROUP_TRADESYS); ++i) {
        const tag_INDEXINFO* r = engine.GetIndexInfo(CALC_GROUP_TRADESYS, i);
        SCOPED_TRACE(r->name);
        // Equality, not a bit test: the system mark must be set and no other state, a failed
        // compile among them, may stand beside it.
        EXPECT_EQ(r->compileFlags, CALC_STATE_SYSTEM);
        ASSERT_EQ(r->lineCount, 4);
        EXPECT_STREQ(r->lines[0].name, "ENTERLONG");
        EXPECT_STREQ(r->lines[3].name, "ENTERSHORT");
        // Grids a test can walk: each parameter has room to move.
        ASSERT_GE(r->paramCount, 2);
        for (int p = 0; p < r->paramCount; ++p) {
            // A span of at least two steps gives three or more values to try: from 5 to 15 by 5
            // there are 5, 10 and 15.
            EXPECT_GT(r->params[p].step, 0);
            EXPECT_GE((r->params[p].maximum - r->params[p].minimum) / r->params[p].step, 2);
        }
        int buys = 0;
        for (int l = 0; l < 4; ++l) {
            const std::vector<float> v = Line0(engine, CALC_GROUP_TRADESYS, i, 300, l);
            ASSERT_EQ(v.size(), 300u);
            for (float x : v) {
                // A trading line holds 0 or 1 on each bar, warm-up included, so the invalid value
                // is not allowed here as it is in an indicator's line.
                EXPECT_TRUE(x == 0 || x == 1);
                buys += l == 0 && x == 1;
            }
        }
        // Each system must buy at least once in this walk. The result hangs on the walk's seed and
        // length, so a new system that seldom buys can fail here without being wrong.
        EXPECT_GT(buys, 0);
    }
    // MA交易: buys where the short average crosses above the long one.
    const int ma = engine.GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    ASSERT_GE(ma, 0);
    Series c(300);
    for (int i = 0; i < 300; ++i)
        c[i] = bars[i].close;
    // The averages are worked out apart from the formula with 5 and 20, which therefore have to
    // stay the defaults of this system.
    const Series f = Ma(c, 5), s = Ma(c, 20);
    const std::vector<float> buy = Line0(engine, CALC_GROUP_TRADESYS, ma, 300, 0), sell = Line0(engine, 2, ma, 300, 1);
    // A 20-bar average is first full at bar 19, and a cross also looks at the bar before, so 20 is
    // the first bar that can be judged.
    for (int i = 20; i < 300; ++i) {
        // Both comparisons are strict. Averages of 9.9 and 10.0 followed by 10.1 and 10.0 make a
        // buy; if they were equal on the earlier bar, the same rise would give 0.
        EXPECT_EQ(buy[i], f[i - 1] < s[i - 1] && f[i] > s[i] ? 1 : 0) << i;
        EXPECT_EQ(sell[i], s[i - 1] < f[i - 1] && s[i] > f[i] ? 1 : 0) << i;
    }
    // Coloured K-lines: each line a colour number.
    const int two = engine.GetIndexNo(CALC_GROUP_COLORK, "MACD红绿");
    ASSERT_GE(two, 0);
    const tag_INDEXINFO* ck = engine.GetIndexInfo(CALC_GROUP_COLORK, two);
    ASSERT_EQ(ck->lineCount, 2);
    EXPECT_EQ(ck->lines[0].color, 1);
    EXPECT_EQ(ck->lines[1].color, 2);
    // The sum of the two lines must be 1 on each bar, the first included, so a bar takes one
    // colour and is never left with none or with both.
    const std::vector<float> up = Line0(engine, 3, two, 300, 0), down = Line0(engine, 3, two, 300, 1);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(up[i] + down[i], 1) << i;
    // Every shipped text compiles.
    for (int t = 0; t < CALC_GROUP_COUNT; ++t)
        for (int i = 0; i < engine.GetIndexNum(t); ++i)
            EXPECT_FALSE(engine.GetIndexInfo(t, i)->compileFlags & CALC_COMPILE_FAILED) << engine.GetIndexInfo(t, i)->name;
    const int three = engine.GetIndexNo(CALC_GROUP_COLORK, "三连阳");
    ASSERT_GE(three, 0);
    const std::vector<float> rising = Line0(engine, 3, three, 300, 0);
    // The pattern looks two bars back, so bar 2 is the first with a full history.
    for (int i = 2; i < 300; ++i)
        EXPECT_EQ(rising[i], bars[i].close > bars[i].open && bars[i - 1].close > bars[i - 1].open
                && bars[i - 2].close > bars[i - 2].open) << i;
}

TEST(FormulaEngine, UserFormulaAgainstHandComputedTable)
{
    QTemporaryDir dir;
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(Folder(dir).c_str(), Folder(dir).c_str(), "", ""));
    std::string why;
    // N is 3 by default, so B is twice the three-bar average less the close before. COLORSTICK
    // changes how B is drawn, which is read back as drawType 2, and not its values.
    const int no = engine.AddFormula(Formula("MYF", "A: MA(C,N); B: A*2-REF(C,1), COLORSTICK;"), &why);
    ASSERT_GE(no, 0) << why;
    const tag_INDEXINFO* r = engine.GetIndexInfo(0, no);
    EXPECT_EQ(r->compileFlags, 0);
    EXPECT_EQ(r->lineCount, 2);
    EXPECT_EQ(r->lines[1].drawType, 2);
    EXPECT_EQ(engine.GetIndexNo(0, "MYF"), no);
    const auto bars = Seven();
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 7, 0, 0);
    const std::vector<float> a = Line0(engine, 0, no, 7, 0), b = Line0(engine, 0, no, 7, 1);
    // Bar 2 averages 10, 12 and 11 to 11, and bar 6 averages 15, 14 and 16 to 15.
    const float want[] = {11, 12, 13, 14, 15};       // MA(C,3) from bar 2
    // At bar 2 this is 2 * 11 - 12 = 10, and at bar 6 it is 2 * 15 - 14 = 16.
    const float twice[] = {10, 13, 13, 13, 16};      // 2*MA - previous close
    // Two bars cannot fill a window of three, so A is invalid on bars 0 and 1, and B, which is
    // built on A, is invalid with it.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(CalcIsInvalid(a[i]) && CalcIsInvalid(b[i]));
    for (int i = 2; i < 7; ++i) {
        EXPECT_NEAR(a[i], want[i - 2], 1e-5);
        EXPECT_NEAR(b[i], twice[i - 2], 1e-5);
    }
    // The value written for "日线" (period index 5) is the one used after
    // loading engine period code 4; the week's slot stays apart.
    tag_INDEXINFO* w = engine.GetIndexInfo(0, no);
    w->params[0].value[5] = 2;
    w->params[0].value[6] = 5;
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 7, 0, 0);
    // With N at 2, bar 1 already has a value: (10 + 12) / 2 = 11. Under the default of 3 it would
    // be invalid.
    EXPECT_NEAR(Line0(engine, 0, no, 7)[1], 11, 1e-5);
    engine.InputData("x", 0, CALC_PERIOD_WEEK, bars.data(), 7, 0, 0);
    // The weekly value of 5 first fills its window at bar 4: (10 + 12 + 11 + 13 + 15) / 5 = 12.2.
    EXPECT_NEAR(Line0(engine, 0, no, 7)[4], 12.2, 1e-5);
    // No number or infinity leaves Calc.
    const int huge = engine.AddFormula(Formula("HUGE", "X: C*100000*100000*100000*100000*100000*100000*100000*100000;"));
    ASSERT_GE(huge, 0);
    for (float v : Line0(engine, 0, huge, 7))
        EXPECT_TRUE(CalcIsInvalid(v));
}

// Text formulas keep their lines' storage from one run to the next: run
// after run, taking turns with another text formula on one engine and over
// loads that shrink and grow, each gives what a fresh engine's first run
// gives. The trading system names its lines out of order and leaves two
// out: its buy line is the cross by hand, its missing lines all 0.
TEST(FormulaEngine, TextFormulasGiveTheSameLinesRunAfterRun)
{
    const CalcFormulaDef user = Formula("TWO", "A: MA(C,N); B: C-A;");
    // Lines go to their slots by name, not by their order in the text: ENTERLONG is written second
    // but must come out in slot 0, and EXITLONG in slot 1.
    const CalcFormulaDef system = Formula("SYS", "EXITLONG: CROSS(MA(C,N),C); ENTERLONG: CROSS(C,MA(C,N));", 2);
    const std::vector<CalcBarRecord> loads[] = {Walk(300, 7), Walk(120, 9), Walk(500, 13)};
    const auto lines = [](CalcInterface& engine, int type, int no, int n) {
        std::vector<std::vector<float>> all;
        for (int l = 0; l < (type == CALC_GROUP_TRADESYS ? 4 : 2); ++l)
            all.push_back(Line0(engine, type, no, n, l));
        return all;
    };
    CalcInterface engine;
    const int userNo = engine.AddFormula(user), systemNo = engine.AddFormula(system);
    ASSERT_GE(userNo, 0);
    ASSERT_GE(systemNo, 0);
    // Nine rounds take the loads of 300, 120 and 500 bars three times over. Storage left from 500
    // bars is thus used again for 300 and then 120, where stale values past or inside the run
    // would show.
    for (int round = 0; round < 9; ++round) {
        SCOPED_TRACE(round);
        const std::vector<CalcBarRecord>& bars = loads[round % 3];
        const int n = static_cast<int>(bars.size());
        engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        // The reference engine is new in each round, so it has no earlier run to carry anything
        // over from.
        CalcInterface fresh;
        const int freshUser = fresh.AddFormula(user), freshSystem = fresh.AddFormula(system);
        fresh.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        const auto got = lines(engine, 0, userNo, n), gotSystem = lines(engine, CALC_GROUP_TRADESYS, systemNo, n);
        // The vectors are compared with ==, invalid bars included, so the check needs an invalid
        // value that equals itself.
        EXPECT_EQ(got, lines(fresh, 0, freshUser, n));
        EXPECT_EQ(gotSystem, lines(fresh, CALC_GROUP_TRADESYS, freshSystem, n));
        ASSERT_EQ(gotSystem[0].size(), static_cast<size_t>(n));
        Series c(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            c[static_cast<size_t>(i)] = bars[static_cast<size_t>(i)].close;
        const Series ma = Ma(c, 3);
        // The three-bar average is full from bar 2 and the cross needs the bar before as well, so
        // checking by hand starts at bar 3.
        for (int i = 3; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            EXPECT_EQ(gotSystem[0][k], c[k - 1] < ma[k - 1] && c[k] > ma[k] ? 1 : 0) << i;
            EXPECT_EQ(gotSystem[1][k], ma[k - 1] < c[k - 1] && ma[k] > c[k] ? 1 : 0) << i;
        }
        for (int l = 2; l < 4; ++l)
            EXPECT_EQ(std::count(gotSystem[size_t(l)].begin(), gotSystem[size_t(l)].end(), 0.0f), n) << l;
    }
}

TEST(FormulaEngine, CompileErrorsKeepTheFormulaUncompiled)
{
    QTemporaryDir dir;
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(Folder(dir).c_str(), Folder(dir).c_str(), "", ""));
    // The text misses its closing bracket, but AddFormula still takes it and gives it a number. A
    // syntax error marks the record; it does not refuse the formula.
    const int no = engine.AddFormula(Formula("BAD", "X: MA(C,N;"));
    ASSERT_GE(no, 0);
    EXPECT_TRUE(engine.GetIndexInfo(0, no)->compileFlags & CALC_COMPILE_FAILED);
    const auto bars = Seven();
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 7, 0, 0);
    float* lines[16] = {engine.Allocfloat(7)};
    // The load is in order, so the -1 comes from the formula's state alone.
    EXPECT_EQ(engine.Calc(0, no, lines), -1);
    LangError err;
    EXPECT_FALSE(engine.TestFormula(Formula("BAD", "X: MA(C,N;"), err));
    // Counting from 1, "X: MA(C,N;" has N in column 9 and the semicolon in column 10, where the
    // bracket should have closed.
    EXPECT_EQ(err.column, 10);
    ASSERT_TRUE(engine.UpdateFormula(0, no, Formula("BAD", "X: MA(C,N);")));
    EXPECT_FALSE(engine.GetIndexInfo(0, no)->compileFlags & CALC_COMPILE_FAILED);
    // The bars loaded before the update are still there, so the mended formula runs without
    // another InputData.
    EXPECT_EQ(engine.Calc(0, no, lines), 0);
    // A trading system only gives its four lines.
    EXPECT_FALSE(engine.TestFormula(Formula("T", "BUY: C>O;", 2), err));
    const int ts = engine.AddFormula(Formula("T", "BUY: C>O;", 2));
    ASSERT_GE(ts, 0);
    EXPECT_TRUE(engine.GetIndexInfo(2, ts)->compileFlags & CALC_COMPILE_FAILED);
    engine.Freefloat(lines[0]);
}

TEST(FormulaEngine, RefusedSpecs)
{
    CalcInterface engine;
    struct Case {
        const char* what;
        CalcFormulaDef def;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change) {
        // Each case begins as a formula that would be accepted, and the change then breaks it.
        CalcFormulaDef s = Formula("OK1", "X: C;");
        change(s);
        cases.push_back({what, s});
    };
    add("a system name", [](CalcFormulaDef& s) { s.name = "MACD"; });
    // Fourteen letters, one more than the limit.
    add("a name over 13 bytes", [](CalcFormulaDef& s) { s.name = "ABCDEFGHIJKLMN"; });
    add("an empty name", [](CalcFormulaDef& s) { s.name = ""; });
    // In GBK 0xB0 opens a two-byte character, and here the name ends before its second byte.
    add("a lone lead byte", [](CalcFormulaDef& s) { s.name = "AB\xB0"; });
    add("seven parameters", [](CalcFormulaDef& s) { s.params.resize(7, {"P", 1, 2, 1, 1}); });
    add("step 0", [](CalcFormulaDef& s) { s.params[0].step = 0; });
    add("minimum above maximum", [](CalcFormulaDef& s) { s.params[0].minimum = 200; });
    add("default out of range", [](CalcFormulaDef& s) { s.params[0].defaultValue = 500; });
    add("a reserved parameter name", [](CalcFormulaDef& s) { s.params[0].name = "CLOSE"; });
    // The lower case n stands against the N already present, so parameter names are compared
    // without regard to case.
    add("a parameter name twice", [](CalcFormulaDef& s) { s.params.push_back({"n", 1, 2, 1, 1}); });
    add("a parameter name over 15 bytes", [](CalcFormulaDef& s) { s.params[0].name = "ABCDEFGHIJKLMNOP"; });
    add("a 64 KB text", [](CalcFormulaDef& s) { s.text.assign(70000, ' '); });
    for (const Case& c : cases) {
        std::string why;
        // A refusal is a negative number together with a reason in why. This differs from a text
        // that does not compile, which is stored under a valid number.
        EXPECT_LT(engine.AddFormula(c.def, &why), 0) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The unchanged formula is accepted at the end, which shows that the refused cases under the
    // same name left nothing behind to clash with it.
    EXPECT_GE(engine.AddFormula(Formula("OK1", "X: C;")), 0);
}

TEST(FormulaEngine, UserFormulasSurviveARestart)
{
    QTemporaryDir dir;
    const std::string folder = Folder(dir);
    int kept = -1, gone = -1, locked = -1, last = -1;
    {
        CalcInterface engine;
        ASSERT_TRUE(engine.Init(folder.c_str(), folder.c_str(), "", ""));
        kept = engine.AddFormula(Formula("KEEP", "X: MA(C,N);"));
        gone = engine.AddFormula(Formula("GONE", "X: C;"));
        CalcFormulaDef p = Formula("LOCK", "X: C+N;");
        p.password = "Secret9";
        locked = engine.AddFormula(p);
        last = engine.AddFormula(Formula("LAST", "X: C;", 1));
        ASSERT_GE(kept, 0);
        ASSERT_GE(last, 0);
        tag_INDEXINFO* k = engine.GetIndexInfo(0, kept);
        // The value is written straight into the record, so no engine call has seen the change.
        // SaveUserFormulas below has to put it in the file.
        k->params[0].value[5] = 7;
        ASSERT_TRUE(engine.DeleteFormula(0, gone));
        EXPECT_EQ(engine.GetIndexNo(0, "GONE"), -1);
        EXPECT_NE(engine.GetIndexInfo(0, gone), nullptr); // the number stays taken
        EXPECT_EQ(engine.GetIndexNo(0, "LOCK"), locked);  // the others keep theirs
        // The password is a marker in the record and a salted hash on disk.
        const tag_INDEXINFO* l = engine.GetIndexInfo(0, locked);
        EXPECT_STREQ(l->password, CALC_PASSWORD_MARKER);
        EXPECT_TRUE(engine.CheckPassword(l, "Secret9"));
        EXPECT_FALSE(engine.CheckPassword(l, "secret9"));
        EXPECT_FALSE(engine.CheckPassword(l, "Secret9 "));
        EXPECT_TRUE(engine.CheckPassword(engine.GetIndexInfo(0, kept), ""));
        // The explicit save comes after the last change and before the block ends, so the file
        // read below holds the kept value and no longer holds GONE.
        ASSERT_TRUE(engine.SaveUserFormulas());
    }
    std::ifstream in(dir.path().toStdString() + "/UserFormula.dat", std::ios::binary);
    // The bytes are copied before the second engine adds NEW. The decoding further down therefore
    // works on the file as the first engine left it.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("Secret9"), std::string::npos);

    CalcInterface again;
    ASSERT_TRUE(again.Init(folder.c_str(), folder.c_str(), "", ""));
    EXPECT_EQ(again.GetIndexNo(0, "KEEP"), kept);
    EXPECT_EQ(again.GetIndexNo(0, "LOCK"), locked);
    EXPECT_EQ(again.GetIndexNo(1, "LAST"), last);
    EXPECT_EQ(again.GetIndexNo(0, "GONE"), -1);
    EXPECT_EQ(again.GetIndexInfo(0, kept)->params[0].value[5], 7);
    // The slot beside the changed one still has the default of 3, so the periods are stored one by
    // one and not as a single number.
    EXPECT_EQ(again.GetIndexInfo(0, kept)->params[0].value[6], 3);
    EXPECT_TRUE(again.CheckPassword(again.GetIndexInfo(0, locked), "Secret9"));
    EXPECT_FALSE(again.CheckPassword(again.GetIndexInfo(0, locked), "x"));
    EXPECT_FALSE(again.IsSystemFormula(again.GetIndexInfo(0, kept)));
    // A new formula does not take the deleted one's number.
    const int fresh = again.AddFormula(Formula("NEW", "X: C;"));
    EXPECT_GT(fresh, locked);

    // A file cut in its last entry still gives the entries before it.
    const std::vector<StoredFormula> all = DecodeFormulaFile(bytes);
    // KEEP, LOCK and LAST remain of the four formulas added; the deleted one has no entry in the
    // file.
    ASSERT_EQ(all.size(), 3u);
    bool complete = true;
    // Five bytes off the end damage the third entry alone. The two whole ones are still returned,
    // and complete turns false to say that something was lost.
    EXPECT_EQ(DecodeFormulaFile(bytes.substr(0, bytes.size() - 5), &complete).size(), 2u);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(DecodeFormulaFile("QFML").empty());
    // A parameter count of 255 ends the read at that entry.
    std::string bad = EncodeFormulaFile({all[0], all[1]});
    // The search lands on the first letter of the name, past its length. From there 4 letters, 4 +
    // 4 for the description, 1 for the folder, 4 for the flags and 1 for the state make 18 bytes
    // to the parameter count.
    const size_t at = bad.find("KEEP");
    ASSERT_NE(at, std::string::npos);
    // name (4 + 4), description (4 + 4), folder, flags, state: the count byte.
    bad[at + 4 + 4 + 4 + 1 + 4 + 1] = char(255);
    // KEEP is the first entry, and the second is lost with it: entries vary in length, so once one
    // cannot be read the start of the next is unknown.
    EXPECT_EQ(DecodeFormulaFile(bad).size(), 0u);
}

TEST(FormulaEngine, AdditionsMoveNoRecord)
{
    QTemporaryDir dir;
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(Folder(dir).c_str(), Folder(dir).c_str(), "", ""));
    // Callers hold on to these record pointers, so adding formulas must not move the records
    // already there. A system record and a user record are both watched while a hundred more are
    // added.
    const tag_INDEXINFO* first = engine[0];
    const tag_INDEXINFO* macd = engine.GetIndexInfo(0, "MACD");
    const int a = engine.AddFormula(Formula("F0", "X: C;"));
    const tag_INDEXINFO* own = engine.GetIndexInfo(0, a);
    for (int i = 1; i <= 100; ++i)
        ASSERT_GE(engine.AddFormula(Formula(("F" + std::to_string(i)).c_str(), "X: C;")), 0);
    EXPECT_EQ(engine[0], first);
    EXPECT_EQ(engine.GetIndexInfo(0, "MACD"), macd);
    EXPECT_EQ(engine.GetIndexInfo(0, a), own);
    // F0 has number a and the others follow without a gap, so F100 is a + 100.
    EXPECT_EQ(engine.GetIndexNo(0, "F100"), a + 100);
}

TEST(FormulaEngine, DrawTextRecordsInPriText)
{
    QTemporaryDir dir;
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(Folder(dir).c_str(), Folder(dir).c_str(), "", ""));
    // 买入 and 卖出 in GBK.
    const int no = engine.AddFormula(Formula("TXT", "DRAWTEXT(C>12,H,'\xC2\xF2\xC8\xEB');DRAWTEXT(C<12,L,'\xC2\xF4\xB3\xF6');"
                                                 "DRAWTEXT(C>15,L,'\xC2\xF2\xC8\xEB');"));
    ASSERT_GE(no, 0);
    const auto bars = Seven();
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 7, 0, 0);
    float* lines[16] = {};
    for (float*& l : lines)
        l = engine.Allocfloat(7);
    ASSERT_EQ(engine.Calc(0, no, lines), 0);
    // The buffer is used here as blocks of seven floats, one float for each bar: block 6 starts at
    // index 42 and block 2 at index 14. Allocfloat(7) must therefore give room for far more than
    // seven floats.
    EXPECT_EQ(lines[0][6 * 7], 4);
    EXPECT_EQ(lines[0][2 * 7], 0); // the first text is record 0
    EXPECT_EQ(lines[1][2 * 7], 1);
    EXPECT_EQ(lines[2][2 * 7], 0); // the same text again
    for (float* l : lines)
        engine.Freefloat(l);
    // Three DRAWTEXT calls use two different texts, so the file has two records of 64 bytes, 128
    // in all. A repeated text must not add a third.
    const std::string file = dir.path().toStdString() + "/PriText.dat";
    const std::string script = "import sys\n"
                               "d=open(sys.argv[1],'rb').read()\n"
                               "assert len(d)==128, len(d)\n"
                               "r=[d[i:i+64].rstrip(b'\\0').decode('gbk') for i in (0,64)]\n"
                               "assert r==['\\u4e70\\u5165','\\u5356\\u51fa'], r\n";
    const std::string py = dir.path().toStdString() + "/check.py";
    // The stream is a temporary that closes at the end of the statement, so the script is fully on
    // disk before it is run.
    std::ofstream(py) << script;
    // A failed assert in the script makes Python end with a code other than 0, which is what this
    // checks. The test needs python3 on the path.
    EXPECT_EQ(std::system(("python3 " + py + " " + file).c_str()), 0);
}

TEST(FormulaEngine, EntriesThatCannotLoadStayInTheFile)
{
    QTemporaryDir dir;
    const std::string folder = Folder(dir);
    StoredFormula clash;
    clash.type = 0;
    clash.number = 200;
    clash.name = "MACD"; // a system formula's name now
    clash.text = "X: C;";
    StoredFormula good = clash;
    good.number = 201;
    good.name = "OWN";
    // The file is written before any engine exists, so Init meets an entry whose name now belongs
    // to a system formula.
    ASSERT_TRUE(SaveFormulaFile(folder + kUserFormulaFile, {clash, good}));
    {
        CalcInterface engine;
        ASSERT_TRUE(engine.Init(folder.c_str(), folder.c_str(), "", ""));
        EXPECT_GE(engine.GetIndexNo(0, "OWN"), 0);
        EXPECT_TRUE(engine.IsSystemFormula(engine.GetIndexInfo(0, "MACD")));
        ASSERT_GE(engine.AddFormula(Formula("MORE", "X: O;")), 0); // writes the file again
    }
    const std::vector<StoredFormula> back = LoadFormulaFile(folder + kUserFormulaFile);
    // The clashing entry, OWN and MORE. The first was never loaded as a formula, so the engine has
    // to carry it along when it writes the file anew.
    ASSERT_EQ(back.size(), 3u);
    std::vector<std::string> names;
    for (const StoredFormula& f : back)
        names.push_back(f.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "MACD"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "MORE"), names.end());
}

// Every engine starts from the same compiled catalogue, yet what one engine
// changes or runs stays its own: values set on a record, and the run
// buffers of a shipped text formula run on two threads at once.
TEST(FormulaEngine, EnginesStartAlikeAndRunApart)
{
    CalcInterface first;
    tag_INDEXINFO* ma = first.GetIndexInfo(0, "MA");
    ASSERT_NE(ma, nullptr);
    const float before = ma->params[0].value[0];
    ma->params[0].value[0] = before + 1;
    CalcInterface second;
    tag_INDEXINFO* other = second.GetIndexInfo(0, "MA");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, ma);
    EXPECT_EQ(other->params[0].value[0], before);
    for (int t = 0; t < CALC_GROUP_COUNT; ++t) {
        ASSERT_EQ(first.GetIndexNum(t), second.GetIndexNum(t));
        for (int i = 0; i < first.GetIndexNum(t); ++i) {
            tag_INDEXINFO a = *first.GetIndexInfo(t, i), b = *second.GetIndexInfo(t, i);
            // The copy gets the old value back, so the one change made on purpose does not count
            // as a difference; the engine's own record keeps it.
            if (t == 0 && i == ma->number)
                a.params[0].value[0] = before;
            // The records are compared byte for byte, so they must also agree in what lies behind
            // the end of a name.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t << " " << i;
        }
    }

    // Alone first, then both engines on threads of their own, many times.
    const int number = second.GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    ASSERT_GE(number, 0);
    // The lengths differ, so a run buffer shared by the two engines would show as wrong values or
    // a wrong size.
    const auto shortBars = Walk(120, 3), longBars = Walk(400, 5);
    first.InputData("a", 0, CALC_PERIOD_DAY, shortBars.data(), 120, 0, 0);
    second.InputData("b", 0, CALC_PERIOD_DAY, longBars.data(), 400, 0, 0);
    // The results to compare with are made before the second thread starts, when nothing runs at
    // the same time.
    const std::vector<float> wantFirst = Line0(first, CALC_GROUP_TRADESYS, number, 120);
    const std::vector<float> wantSecond = Line0(second, CALC_GROUP_TRADESYS, number, 400);
    ASSERT_EQ(wantFirst.size(), 120u);
    ASSERT_EQ(wantSecond.size(), 400u);
    // Each thread writes its own flag and reads its own expected vector, so no lock is needed.
    // Once a flag is false it stays so, and the runs left over are skipped.
    bool firstSame = true, secondSame = true;
    std::thread a([&] {
        for (int k = 0; k < 200; ++k)
            firstSame = firstSame && Line0(first, CALC_GROUP_TRADESYS, number, 120) == wantFirst;
    });
    for (int k = 0; k < 200; ++k)
        secondSame = secondSame && Line0(second, CALC_GROUP_TRADESYS, number, 400) == wantSecond;
    // The join has to come before firstSame is read, since the other thread writes it until then.
    a.join();
    EXPECT_TRUE(firstSame);
    EXPECT_TRUE(secondSame);
}

namespace {

int g_capitalAsked = 0;

// The host's security facts: 400,000 tradable shares, 4,000 lots.
int32_t FourThousandLots(const char*, int16_t, int16_t type, void* out, int16_t, tag_NTime, tag_NTime, uint8_t, uintptr_t)
{
    // Requests of another type, or without a place for the answer, get 0 and are not counted.
    if (type != 105 || !out)
        return 0;
    ++g_capitalAsked;
    // 400,000 shares in lots of 100 are the 4,000 that the formulas must see as CAPITAL.
    const float shares = 400000;
    // Offset 49 is not aligned for a float, so the bytes are copied instead of being written
    // through a float pointer.
    std::memcpy(static_cast<unsigned char*>(out) + 49, &shares, 4);
    return 1;
}

} // namespace

TEST(FormulaEngine, UserFormulasReadTheCapitalInAnyCase)
{
    // Names are case-blind: the engine must fetch the capital for a text
    // that writes it in lower or mixed case too.
    QTemporaryDir dir;
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(Folder(dir).c_str(), Folder(dir).c_str(), "", ""));
    engine.RegisterDataIO(FourThousandLots);
    const auto bars = Walk(60);
    struct Case {
        const char* name;
        const char* text;
    } const cases[] = {
        {"CAPU", "X: CAPITAL;"},
        {"CAPL", "x: capital;"},
        {"CAPM", "X: Capital*1;"},
        {"MCSTL", "mcst:dma(if(amount>0,amount/(100*vol),1/0),min(1,vol/capital));"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int no = engine.AddFormula(Formula(c.name, c.text));
        ASSERT_GE(no, 0);
        engine.InputData("600000", 1, CALC_PERIOD_DAY, bars.data(), 60, 0, 0);
        const std::vector<float> got = Line0(engine, 0, no, 60);
        ASSERT_EQ(got.size(), 60u);
        double y = 0;
        for (int i = 0; i < 60; ++i) {
            // The first value is the bar's average price, the second its volume as a part of the
            // capital: 1,000 lots give 0.25, and from 4,000 lots on it is held at 1.
            const double x = bars[i].amount / (100.0 * bars[i].volume), a = std::min(1.0, bars[i].volume / 4000.0);
            // The first bar starts the average at its own price. After that a part a of the old
            // value is replaced: with y at 20, x at 22 and a at 0.25 the result is 20.5.
            y = i == 0 ? x : a * x + (1 - a) * y;
            // The name chooses what to expect: the running cost for the MCST text, the plain
            // capital for the other three.
            const double want = std::strncmp(c.name, "MCST", 4) == 0 ? y : 4000.0;
            ASSERT_FALSE(CalcIsInvalid(got[i])) << "bar " << i;
            EXPECT_NEAR(got[i], want, 1e-4 * want) << "bar " << i;
        }
    }
    // A text that only mentions the word asks the host nothing.
    g_capitalAsked = 0;
    const int note = engine.AddFormula(Formula("NOTE", "{CAPITAL} X: C; // capital"));
    ASSERT_GE(note, 0);
    engine.InputData("600000", 1, CALC_PERIOD_DAY, bars.data(), 60, 0, 0);
    // A full line shows that the formula did run, so the count of 0 below cannot come from a Calc
    // that failed early.
    EXPECT_EQ(Line0(engine, 0, note, 60).size(), 60u);
    EXPECT_EQ(g_capitalAsked, 0);
}
