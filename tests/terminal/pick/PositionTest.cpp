// The position of a security from its history through the "ZXNH" line.

#include "tests/terminal/pick/PickFixture.h"

#include <cmath>

using PickPositionTest = picktest::EngineFixture;

// Both histories move away from a level stretch, so the last segment, bars 31 to 39, decides
// length, slope and area, while place looks at the last five closes within the whole range. The
// same bars then go through TestPosition, whose yes or no has to agree with these figures.
TEST_F(PickPositionTest, SegmentsOfASlideAndAClimb)
{
    // The slide turns at bar 31 (18.5 is 7.5% below 20): segments [31, 39]
    // and [0, 31].
    const std::vector<KLineBar> slide = picktest::SlideHistory();
    PickPosition p = engine.ComputePosition(&record, slide.data(), 40, 5);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.segments, 2);
    EXPECT_EQ(p.length, 9);
    // Slope is the change of close over the segment, divided by its length and its first close:
    // -8.5 / 166.5 = -0.051.
    EXPECT_NEAR(p.slope, (10 - 18.5) / (9 * 18.5), 1e-6);
    // Area adds up how far the closes of the segment lie from its first close, then divides by the
    // last close: 126.5 - 9 x 18.5 = -40, and -40 / 10 = -4.
    EXPECT_NEAR(p.area, -4.0, 1e-5);
    // The last five closes average 12, and 12 lies (12 - 10) / (20 - 10) = 0.2 of the way up the
    // range.
    EXPECT_NEAR(p.place, 0.2, 1e-6);

    const std::vector<KLineBar> climb = picktest::ClimbHistory();
    p = engine.ComputePosition(&record, climb.data(), 40, 5);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.segments, 2);
    EXPECT_EQ(p.length, 9);
    EXPECT_NEAR(p.slope, (20 - 11.0) / (9 * 11.0), 1e-6);
    // The closes from bar 31 on sum to 136.5; less 9 x 11 that leaves 37.5, over a last close of
    // 20.
    EXPECT_NEAR(p.area, 37.5 / 20, 1e-5);
    // The last five closes average 17.3, so (17.3 - 10) / (20 - 10) = 0.73, just short of the 0.8
    // that condition 1 has to exceed.
    EXPECT_NEAR(p.place, 0.73, 1e-5);

    // Through the one-condition form.
    struct Expect {
        int16_t condition;
        bool slide, climb;
    } expect[] = {{1, false, false}, {2, true, false},  {5, false, true},  {6, false, false}, {11, false, true},
                  {12, true, false}, {13, false, false}, {14, false, false}, {32, true, false}, {34, false, false}};
    // The slide meets 12 and 32 by its slope of -0.051, but misses 14 and 34 because its area of
    // -4 is large as well. The climb misses 13 for the same reason, with 0.091 and 1.875.
    for (const Expect& e : expect) {
        EXPECT_EQ(engine.TestPosition(&record, slide.data(), 40, 5, 39, e.condition) != 0, e.slide) << e.condition;
        EXPECT_EQ(engine.TestPosition(&record, climb.data(), 40, 5, 39, e.condition) != 0, e.climb) << e.condition;
    }
}

TEST_F(PickPositionTest, LevelHistoryHasOneSegment)
{
    // All bars equal: no turn, one segment [0, 39], no slope or area, and the
    // range is empty so P is the plain average.
    std::vector<KLineBar> bars(40, picktest::Body(10, 10));
    const PickPosition p = engine.ComputePosition(&record, bars.data(), 40, 5);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.segments, 1);
    EXPECT_EQ(p.length, 40);
    EXPECT_EQ(p.slope, 0);
    EXPECT_EQ(p.area, 0);
    EXPECT_NEAR(p.place, 10, 1e-6);
    // Closes of 0: no slope, no area, and nothing divides by zero.
    std::vector<KLineBar> zero(40, picktest::Bar(0, 0, 0, 0));
    const PickPosition z = engine.ComputePosition(&record, zero.data(), 40, 5);
    ASSERT_TRUE(z.valid);
    // Compared exactly on purpose: a 0 / 0 would leave NaN, which equals nothing and fails here.
    EXPECT_EQ(z.slope, 0);
    EXPECT_EQ(z.area, 0);
    EXPECT_EQ(z.place, 0);
}

namespace {

// The defaults keep the segment count (2) below M and the length (9) above N, so a case that
// leaves them out turns on place, slope and area alone.
PickPosition Facts(double place, double slope, double area, int segments = 2, int length = 9)
{
    PickPosition p;
    p.valid = true;
    p.barCount = 40; // M = 6
    p.segmentBase = 5; // N = 4.5
    p.place = place;
    p.slope = slope;
    p.area = area;
    p.segments = segments;
    p.length = length;
    return p;
}

} // namespace

TEST(PickPositionConditions, EachMetAndMissed)
{
    // Pairs sit on either side of a bound and show whether it is included: condition 1 misses at
    // exactly 0.8, condition 7 holds there. For 13 one small value is enough: slope 0.03 with area
    // 0.01 holds, 0.03 with 0.03 does not, nor do two zeros. Rows 27 to 34 join a place bound, 0.8
    // or 0.3, to a demand on the slope.
    struct Case {
        int condition;
        PickPosition facts;
        bool holds;
    } cases[] = {
        {1, Facts(0.81, 0, 1), true},        {1, Facts(0.8, 0, 1), false},
        {2, Facts(0.29, 0, 1), true},        {2, Facts(0.3, 0, 1), false},
        {3, Facts(0.5, 0.1, 1, 7), true},    {3, Facts(0.5, 0.1, 0.00005), true}, {3, Facts(0.5, 0.1, 0.5), false},
        {4, Facts(0.5, 0.1, 1, 7), true},    {4, Facts(0.5, 0.1, 1, 6), false},
        {5, Facts(0.5, 0.01, 0, 2, 5), true}, {5, Facts(0.5, 0.01, 0, 7, 4), false},
        {5, Facts(0.5, -0.01, -0.01, 2, 5), false}, {5, Facts(0.81, 0.01, 0, 2, 5), false},
        {5, Facts(0.5, 0, 0.01, 2, 4), true}, // n < M
        {6, Facts(0.5, -0.01, 0, 2, 5), true}, {6, Facts(0.5, 0.01, 0.01, 2, 5), false},
        {7, Facts(0.8, 0, 1, 7), true},      {7, Facts(0.79, 0, 1, 7), false},
        {9, Facts(0.9, 0, 0), true},         {9, Facts(0.9, 0, 1), false},
        {8, Facts(0.3, 0, 1, 7), true},      {8, Facts(0.31, 0, 1, 7), false},
        {10, Facts(0.1, 0, 0), true},        {10, Facts(0.1, 0, -1), false},
        {11, Facts(0.5, 0.031, 0), true},    {11, Facts(0.5, 0.03, 0), false},
        {12, Facts(0.5, -0.031, 0), true},   {12, Facts(0.5, -0.03, 0), false},
        {13, Facts(0.5, 0.01, 0.01), true},  {13, Facts(0.5, 0.03, 0.03), false}, {13, Facts(0.5, 0, 0), false},
        {13, Facts(0.5, 0.03, 0.01), true},
        {14, Facts(0.5, -0.01, -0.01), true}, {14, Facts(0.5, -0.03, -0.03), false},
        {27, Facts(0.8, 0.031, 0), true},    {27, Facts(0.79, 0.031, 0), false},
        {28, Facts(0.8, -0.031, 0), true},   {28, Facts(0.8, -0.02, 0), false},
        {29, Facts(0.8, 0.01, 1), true},     {29, Facts(0.8, 0.03, 0.03), false},
        {30, Facts(0.8, -0.01, 0), true},    {30, Facts(0.8, -0.03, -0.03), false},
        {31, Facts(0.3, 0.031, 0), true},    {31, Facts(0.31, 0.031, 0), false},
        {32, Facts(0.3, -0.031, 0), true},   {32, Facts(0.3, 0.031, 0), false},
        {33, Facts(0.3, 0.5, 0.01), true},   {33, Facts(0.3, 0, 0), false},
        {34, Facts(0.3, -0.01, 0), true},    {34, Facts(0.3, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSmartPickEngine::MatchPosition(c.facts, c.condition), c.holds)
            << c.condition << " P " << c.facts.place << " s " << c.facts.slope << " a " << c.facts.area;
    // Without a segment nothing holds, whatever the values left.
    PickPosition none = Facts(0.9, 0.1, 0.1, 7);
    // A place of 0.9 would meet condition 1, so a false below comes from the flag and not from the
    // values.
    none.valid = false;
    // The loop also runs through 15 to 26, which the table above leaves out.
    for (int c = 1; c <= 34; ++c)
        EXPECT_FALSE(CSmartPickEngine::MatchPosition(none, c)) << c;
}
