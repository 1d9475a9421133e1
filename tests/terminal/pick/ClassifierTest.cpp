// Bar classes, formations and the run searches on hand-made bars.

#include "tests/terminal/pick/PickFixture.h"

using picktest::Bar;
using picktest::Body;

namespace {

// One bar, the class code expected for it, and a label printed when the check fails.
struct BarCase {
    KLineBar bar;
    int16_t expected;
    const char* what;
};

// The classifiers take an array and an index. Passing the address of a single bar with index 0
// works as long as they read no neighbour, so these helpers do not suit anything that looks at the
// bar before.
int16_t Direction(const KLineBar& b) { return CSmartPickEngine::ClassifyDirection(&b, 0); }
int16_t BodyClass(const KLineBar& b) { return CSmartPickEngine::ClassifyBody(&b, 0); }
int16_t Shadows(const KLineBar& b) { return CSmartPickEngine::ClassifyShadows(&b, 0); }

} // namespace

// Codes: 9 up, 10 down, 11 flat. The flat cases differ by 0.00005, which a float near 12 can still
// hold, so it is the tolerance that makes them flat and not rounding.
TEST(PickClassify, Direction)
{
    const BarCase cases[] = {
        {Body(11.5f, 12.5f), 9, "up"},
        {Body(12.5f, 11.5f), 10, "down"},
        {Body(12, 12), 11, "equal"},
        {Body(12, 12.00005f), 11, "below 0.0001 is flat, never up"},
        {Body(12.00005f, 12), 11, "below 0.0001 is flat, never down"},
        {Body(12, 12.0002f), 9, "just beyond"},
    };
    for (const BarCase& c : cases)
        EXPECT_EQ(Direction(c.bar), c.expected) << c.what;
}

// Codes: 12 big, 16 medium, 3 small. The ratio is the body over the close, with both bounds
// exclusive: above 0.08 is big, below 0.02 is small.
TEST(PickClassify, BodyRatiosAtTheirBounds)
{
    // The same 1.0 body gives 1 / 12.5 = 0.08, medium, when it rises to 12.5, but 1 / 11.5 =
    // 0.087, big, when it falls to 11.5. For 12.25 to 12.5 the ratio is 0.25 / 12.5 = 0.02;
    // rounded to float that lies slightly under the double 0.02 and would count as small. A close
    // of 0 cannot be divided by, hence the fixed answer of medium.
    const BarCase cases[] = {
        {Body(11.5f, 12.5f), 16, "exactly 0.08 is not big"},
        {Body(11.49f, 12.5f), 12, "just above 0.08"},
        {Body(12.5f, 11.5f), 12, "down body over the lower close"},
        {Body(12.25f, 12.5f), 16, "exactly 0.02 is not small (in float it would be)"},
        {Body(12.26f, 12.5f), 3, "just below 0.02"},
        {Body(12.5f, 12.5f), 3, "no body"},
        {Body(1, 0), 16, "a close of 0 is medium"},
        {Bar(0, 0, 0, 0), 16, "an empty bar is medium"},
    };
    for (const BarCase& c : cases)
        EXPECT_EQ(BodyClass(c.bar), c.expected) << c.what;
}

// In the labels u and l are the upper and lower shadow divided by the body. A long upper shadow
// (4) needs both u and u/l above 3; 10, 14.5, 9.5, 11 gives u 3.5, l 0.5 and u/l 7. Class 5 is the
// mirror case, with l 4 and l/u 4. When neither is long, 6 and 7 tell which side is longer, and 8
// means equal.
TEST(PickClassify, Shadows)
{
    // Body 10 -> 11 (1.0) unless noted.
    const BarCase cases[] = {
        {Bar(10, 11, 10, 11), 1, "none"},
        {Bar(10, 11, 9, 11), 2, "lower only"},
        {Bar(10, 12, 10, 11), 3, "upper only"},
        {Bar(10, 12, 9, 11), 8, "equal shadows"},
        {Bar(10, 14.5f, 9.5f, 11), 4, "long upper, u/l 7"},
        {Bar(10, 15, 9, 11), 4, "u 4, u/l 4"},
        {Bar(10, 14, 9.5f, 11), 6, "u exactly 3 is not long"},
        {Bar(10, 15.5f, 8.5f, 11), 6, "u/l exactly 3 is not long"},
        {Bar(10, 12, 6, 11), 5, "long lower, l/u 4"},
        {Bar(10, 11.5f, 9, 11), 7, "lower longer than upper"},
        {Bar(10, 22, 9, 20), 7, "l exactly 0.1 (body 10)"},
        {Bar(10, 22, 8.5f, 20), 6, "l 0.15"},
        // Zero bodies: a shadow there is infinitely long.
        {Bar(10, 10, 10, 10), 1, "zero body, no shadows"},
        {Bar(10, 10, 9, 10), 2, "zero body, lower shadow"},
        {Bar(10, 11, 10, 10), 3, "zero body, upper shadow"},
        {Bar(10, 11, 9, 10), 8, "zero body, both shadows"},
        {Bar(10, 11, 8, 10), 8, "zero body, unequal shadows"},
    };
    // Two results are easy to break. With body 10, shadows of 2 above and 1 below still give 7,
    // because l is only 0.1; at l 0.15 the answer becomes 6. With no body, both shadows count as
    // infinite, so 1 above and 2 below are equal and give 8.
    for (const BarCase& c : cases)
        EXPECT_EQ(Shadows(c.bar), c.expected) << c.what;
}

namespace {

// One formation number tried on a short history, with the verdict expected at its last bar.
struct FormationCase {
    int16_t k;
    std::vector<KLineBar> bars; // the formation ends at the last bar
    bool holds;
    const char* what;
};

// Opens and closes at the same price with 0.3 of shadow on each side. F23, F26, F30 and F33 need
// those shadows: a flat bar without them does not count as a cross.
KLineBar Cross(float price) { return Bar(price, price + 0.3f, price - 0.3f, price); }

} // namespace

TEST(PickClassify, Formations)
{
    // A flat filler for bar 0, which puts the tested pair at bars 1 and 2. F34 to F36 span three
    // bars and use real ones instead.
    const KLineBar pad = Body(10, 10);
    // Most formations have a failing row that changes one thing, often to the exact bound. The F18
    // and F19 ratio is the earlier body over the later one, strictly between 0.7 and 1.3: 0.7 /
    // 1.0 fails and 0.7001 / 1.0 holds. F9 and F38 differ in the bar before: 11 to 10 is big
    // (0.1), 11 to 10.5 is medium (0.048). F14, F17, F20, F27 and F34 are groups that hold when
    // one of their members does.
    const FormationCase cases[] = {
        {1, {pad, Body(10, 11), Body(10.5f, 11.5f)}, true, "F1"},
        {1, {pad, Body(10, 11), Body(11, 11.5f)}, false, "F1 open equal to the close before"},
        {2, {pad, Body(11, 10), Body(10.5f, 9.5f)}, true, "F2"},
        {2, {pad, Body(11, 10), Body(10.5f, 10)}, false, "F2 equal closes"},
        {3, {pad, Body(10, 11), Body(11.5f, 12)}, true, "F3"},
        {3, {pad, Body(10, 11), Body(11, 12)}, false, "F3 no gap"},
        {4, {pad, Body(11, 10), Body(9.5f, 9)}, true, "F4"},
        {4, {pad, Body(10, 11), Body(9.5f, 9)}, false, "F4 after an up bar"},
        {5, {pad, Body(10, 11), Body(10.5f, 10.2f)}, true, "F5"},
        {5, {pad, Body(10, 11), Body(10, 9.8f)}, false, "F5 same open"},
        {6, {pad, Body(11, 10), Body(9, 9.5f)}, true, "F6"},
        {6, {pad, Body(10.5f, 10), Body(9, 9.5f)}, false, "F6 after a medium bar"},
        {7, {pad, Body(10, 11), Body(11.5f, 11.6f)}, true, "F7"},
        {7, {pad, Body(10, 11), Body(11.5f, 12.5f)}, false, "F7 not small"},
        {8, {pad, Body(10, 11), Body(11.5f, 10.5f)}, true, "F8"},
        {8, {pad, Body(10, 11), Body(11.5f, 9.9f)}, false, "F8 closes below"},
        {9, {pad, Body(11, 10), Body(9.5f, 10.5f)}, true, "F9"},
        {9, {pad, Body(11, 10), Body(9.5f, 11.2f)}, false, "F9 closes above"},
        {10, {pad, Body(11, 10), Body(10.5f, 11.5f)}, true, "F10"},
        {10, {pad, Body(11, 10), Body(9.5f, 11.5f)}, false, "F10 opens below"},
        {11, {pad, Body(10, 11), Body(10.5f, 10.2f)}, true, "F11"},
        {11, {pad, Body(10, 11), Body(11.5f, 10.2f)}, false, "F11 opens above"},
        {12, {pad, Body(11, 10), Body(11, 11.5f)}, true, "F12"},
        {12, {pad, Body(11, 10), Body(10.9f, 11.5f)}, false, "F12 other open"},
        {13, {pad, Body(10, 11), Body(10, 9.5f)}, true, "F13"},
        {13, {pad, Body(10, 11), Body(10.5f, 9.5f)}, false, "F13 other open"},
        {15, {pad, Body(10, 12), Body(9, 11)}, true, "F15"},
        {15, {pad, Body(10, 12), Body(10.5f, 11)}, false, "F15 higher open"},
        {16, {pad, Body(12, 10), Body(13, 11)}, true, "F16"},
        {14, {pad, Body(10, 12), Body(9, 11)}, true, "F14 by F15"},
        {14, {pad, Body(12, 10), Body(13, 11)}, true, "F14 by F16"},
        {18, {pad, Body(10, 10.7f), Body(10, 11)}, false, "F18 ratio 0.7"},
        {18, {pad, Body(10, 10.7001f), Body(10, 11)}, true, "F18 ratio 0.7001"},
        {18, {pad, Body(10, 11.3f), Body(10, 11)}, false, "F18 ratio 1.3"},
        {18, {pad, Body(10, 11.2999f), Body(10, 11)}, true, "F18 ratio 1.2999"},
        {18, {pad, Body(10, 11), Body(10.7f, 11.7f)}, false, "F18 opens too far apart"},
        {19, {pad, Body(11, 10), Body(11, 10.1f)}, true, "F19"},
        {19, {pad, Body(11, 10), Body(11, 9)}, false, "F19 ratio 0.5"},
        {17, {pad, Body(11, 10), Body(11, 10.1f)}, true, "F17 by F19"},
        {21, {pad, Body(10.5f, 11), Body(10, 11.5f)}, true, "F21"},
        {21, {pad, Body(10.5f, 11), Body(10, 11)}, false, "F21 equal tops"},
        {22, {pad, Body(11, 10.5f), Body(10, 11.5f)}, true, "F22"},
        {22, {pad, Body(11, 10.5f), Body(10, 11)}, false, "F22 close equal to the open before"},
        {23, {pad, Cross(10.5f), Body(10, 11)}, true, "F23"},
        {23, {pad, Body(10.5f, 10.5f), Body(10, 11)}, false, "F23 flat bar without shadows"},
        {24, {pad, Body(10.5f, 11), Body(11.5f, 10)}, true, "F24"},
        {25, {pad, Body(11, 10.5f), Body(11.5f, 10)}, true, "F25"},
        {26, {pad, Cross(10.5f), Body(11, 10)}, true, "F26"},
        {20, {pad, Body(11, 10.5f), Body(10, 11.5f)}, true, "F20 by F22"},
        {20, {pad, Body(10.5f, 11), Body(10, 11)}, false, "F20 equal tops"},
        {28, {pad, Body(10, 12), Body(10.5f, 11.5f)}, true, "F28"},
        {28, {pad, Body(10, 12), Body(10, 11.5f)}, false, "F28 equal bottoms"},
        {29, {pad, Body(10, 12), Body(11.5f, 10.5f)}, true, "F29"},
        {30, {pad, Body(10, 12), Cross(11)}, true, "F30"},
        {31, {pad, Body(12, 10), Body(10.5f, 11.5f)}, true, "F31"},
        {32, {pad, Body(12, 10), Body(11.5f, 10.5f)}, true, "F32"},
        {33, {pad, Body(12, 10), Cross(11)}, true, "F33"},
        {33, {pad, Body(12, 10), Body(11, 11)}, false, "F33 flat without shadows"},
        {27, {pad, Body(12, 10), Cross(11)}, true, "F27 by F33"},
        {35, {Body(12, 11), Body(10.8f, 11.2f), Body(11.5f, 11)}, true, "F35"},
        {35, {Body(12, 11), Body(10.95f, 11.05f), Body(11.5f, 11)}, false, "F35 small middle bar"},
        {36, {Body(11, 12), Body(12.2f, 11.8f), Body(11.5f, 12)}, true, "F36"},
        {34, {Body(11, 12), Body(12.2f, 11.8f), Body(11.5f, 12)}, true, "F34 by F36"},
        {38, {pad, Body(11, 10.5f), Body(10.2f, 10.8f)}, true, "F38"},
        {9, {pad, Body(11, 10.5f), Body(10.2f, 10.8f)}, false, "F9 needs a big bar before"},
        {38, {pad, Body(11, 10.5f), Body(10.2f, 11.1f)}, false, "F38 closes above"},
        {37, {pad, Body(11, 10), Body(9.5f, 10.5f)}, false, "there is no F37"},
    };
    for (const FormationCase& c : cases) {
        const int16_t i = int16_t(c.bars.size() - 1);
        // A formation that holds returns its own number, otherwise 0. An unknown number such as 37
        // also gives 0.
        EXPECT_EQ(CSmartPickEngine::TestFormation(c.bars.data(), i, c.k), c.holds ? c.k : 0) << c.what;
    }
}

// An index without enough bars before it gives 0 instead of reading outside the array.
TEST(PickClassify, FormationsNeedTheBarsBefore)
{
    const std::vector<KLineBar> bars = {Body(10, 11), Body(10.5f, 11.5f), Body(11, 12)};
    EXPECT_EQ(CSmartPickEngine::TestFormation(bars.data(), 1, 1), 1);
    EXPECT_EQ(CSmartPickEngine::TestFormation(bars.data(), 0, 1), 0);
    EXPECT_EQ(CSmartPickEngine::TestFormation(bars.data(), -1, 1), 0);
    // F35 and F36 need two bars before.
    const std::vector<KLineBar> two = {Body(12.2f, 11.8f), Body(11.5f, 12)};
    // These are the last two bars of the F36 row above, which holds there; only the first bar is
    // gone.
    EXPECT_EQ(CSmartPickEngine::TestFormation(two.data(), 1, 36), 0);
    // A rule never looks past its last bar: F1 at T + 1 of these bars.
    EXPECT_EQ(CSmartPickEngine::MatchPatternRule(bars.data(), 1, 126), 1);
}

TEST(PickClassify, RunsNeverReachBarZero)
{
    // Up bars at 0, 1, 3, 4, 5; a down bar at 2.
    const std::vector<KLineBar> bars = {Body(10, 11), Body(10, 11), Body(11, 10), Body(10, 11), Body(10, 11),
                                        Body(10, 11)};
    // The window counts bars back from end, end included. The result is the index of the newest
    // matching bar, or -1.
    struct RunCase {
        int16_t window, end, n, consecutive, expected;
    } cases[] = {
        {10, 5, 2, 1, 5}, {10, 5, 3, 1, 5}, {10, 5, 4, 1, -1}, {10, 5, 4, 0, 5}, {10, 5, 5, 0, -1},
        {2, 5, 3, 0, -1}, {10, 2, 1, 1, 1},  {-1, 5, 1, 1, -1}, {10, -1, 1, 1, -1}, {10, 5, 0, 1, -1},
    };
    // Three consecutive up bars end at 5 (bars 3, 4, 5), but four do not, as bar 2 is down. With
    // gaps allowed, bar 1 makes the fourth; a fifth would have to be bar 0, so the answer is -1.
    // Window 2 sees only bars 4 and 5 and cannot hold three. From end 2 the down bar is skipped
    // and bar 1 is found. A negative window or end, or a count of 0, gives -1.
    for (const RunCase& c : cases) {
        EXPECT_EQ(CSmartPickEngine::FindRun(bars.data(), c.window, c.end, 9, 0, 0, c.n, c.consecutive), c.expected)
            << c.window << " " << c.end << " " << c.n << " " << c.consecutive;
    }
    // Classes combine: up and medium-or-not.
    EXPECT_EQ(CSmartPickEngine::FindRun(bars.data(), 10, 5, 9, 12, 1, 1, 1), 5);
    // A 0 leaves that class open. The only down bar is 2, found by searching back from 5.
    EXPECT_EQ(CSmartPickEngine::FindRun(bars.data(), 10, 5, 10, 0, 0, 1, 1), 2);
    // No direction is asked for, only a small body, and these bodies are all big.
    EXPECT_EQ(CSmartPickEngine::FindRun(bars.data(), 10, 5, 0, 3, 0, 1, 1), -1);

    // F1 at 4 and 5 only (bar 3 opens at the close before).
    const std::vector<KLineBar> f = {Body(10, 11), Body(10.5f, 11.5f), Body(11, 12), Body(12, 13),
                                     Body(12.5f, 13.5f), Body(13, 14)};
    EXPECT_EQ(CSmartPickEngine::FindFormation(f.data(), 5, 5, 1, 2, 1), 5);
    // Bar 3 opens at 12, exactly the close before it, so it is not F1 and breaks the row between
    // bars 2 and 4.
    EXPECT_EQ(CSmartPickEngine::FindFormation(f.data(), 5, 5, 1, 3, 1), -1);
    // With gaps allowed, bars 2, 4 and 5 make up the three.
    EXPECT_EQ(CSmartPickEngine::FindFormation(f.data(), 5, 5, 1, 3, 0), 5);
    // The search starts at bar 3, which does not match, and falls back to bar 2.
    EXPECT_EQ(CSmartPickEngine::FindFormation(f.data(), 5, 3, 1, 1, 1), 2);
    // F1 at 1, 2, 4 and 5: window 5 from bar 5 reaches bar 1, never bar 0.
    EXPECT_EQ(CSmartPickEngine::FindFormation(f.data(), 5, 5, 1, 4, 0), 5);
    // Bar 0 has no bar before it and bar 3 is no F1, so there is no fifth match to find.
    EXPECT_EQ(CSmartPickEngine::FindFormation(f.data(), 5, 5, 1, 5, 0), -1);
}
