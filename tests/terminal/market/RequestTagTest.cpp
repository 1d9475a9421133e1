/*
 * Checks how a request tag packs its parts: the window number modulo 64 sits in the top six bits
 * and a counter from 1 to 1023 in the low ten. The caller owns the slot that keeps the last tag,
 * so successive calls depend on each other through it. The routing codes tested after that are a
 * separate packing, of a unit and a sub-number in one 16-bit value.
 */
#include "terminal/market/RequestTag.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestTag, CounterRunsOneTo1023UnderTheWindowNumber)
{
    int16_t slot = 0;
    EXPECT_EQ(NextRequestId(&slot, ReqWndLogin), 0x1801);
    EXPECT_EQ(slot, 0x1801);
    EXPECT_EQ(NextRequestId(&slot, ReqWndLogin), 0x1802);
    int last = 0;
    // Two tags are already out, so the loop issues numbers 3 to 1023 and ends at 0x1800 + 0x3FF =
    // 0x1BFF.
    for (int i = 3; i <= 1023; ++i)
        last = NextRequestId(&slot, ReqWndLogin);
    EXPECT_EQ(last, 0x1BFF);
    EXPECT_EQ(NextRequestId(&slot, ReqWndLogin), 0x1801); // 0 never occurs
}

TEST(RequestTag, LayoutOfWindowAndCounter)
{
    struct Case {
        int window;
        int expectedFirst;
    } cases[] = {{0, 0x0001}, {1, 0x0401}, {17, 0x4401}, {63, 0xFC01}, {64, 0x0001}, {65, 0x0401}};
    for (const Case& c : cases) {
        uint16_t slot = 0;
        const int tag = NextRequestId(&slot, c.window);
        EXPECT_EQ(tag, c.expectedFirst) << c.window;
        EXPECT_EQ(GetRequestOwner(static_cast<uint16_t>(tag)), c.window & 63) << c.window;
        EXPECT_EQ(tag & 1023, 1);
    }
    EXPECT_EQ(GetRequestOwner(0x1BFF), 6);
    EXPECT_EQ(GetRequestOwner(0x0001), 0);
    EXPECT_EQ(GetRequestOwner(0xFFFF), 63);

    // Only the counter part of the slot is read: a slot filled for one
    // window goes on counting for another.
    int16_t slot = 0;
    NextRequestId(&slot, 2);
    NextRequestId(&slot, 2);
    EXPECT_EQ(NextRequestId(&slot, 5), 5 * 1024 + 3);
    // The signed slot carries tags of windows 32..63 (top bit set).
    int16_t high = 0;
    EXPECT_EQ(NextRequestId(&high, 40), 40 * 1024 + 1);
    EXPECT_EQ(NextRequestId(&high, 40), 40 * 1024 + 2);
    EXPECT_EQ(NextRequestId(static_cast<int16_t*>(nullptr), 6), 0x1801);
}

TEST(RequestTag, UnitRoutingCodesSplitBack)
{
    EXPECT_EQ(MakeOwnerId(0, 99), 355);
    EXPECT_EQ(MakeOwnerId(1, 100), 612);
    // The code is (unit + 1) * 256 + sub, and splitting truncates toward zero: -300 - 256 = -556
    // gives unit -2, remainder -44.
    struct Case {
        int16_t code;
        int16_t unit;
        int16_t sub;
    } cases[] = {{355, 0, 99}, {612, 1, 100}, {256, 0, 0}, {-1, -1, -1}, {-300, -2, -44}};
    for (const Case& c : cases) {
        int16_t unit = 7, sub = 7;
        SplitOwnerId(c.code, &unit, &sub);
        EXPECT_EQ(unit, c.unit) << c.code;
        EXPECT_EQ(sub, c.sub) << c.code;
    }
}

TEST(RequestTag, RoutingClasses)
{
    // Class 1 is 10 and 11, class 2 is 40 to 99, class 3 is 100 to 255; the cases sit on the
    // edges.
    struct Case {
        int16_t code;
        int16_t cls;
    } cases[] = {{9, 0},   {10, 1},  {11, 1},  {12, 0},  {39, 0},  {40, 2},    {99, 2},
                 {100, 3}, {255, 3}, {256, 0}, {355, 0}, {-1, 0},  {-32768, 0}, {32767, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetRequestClass(c.code), c.cls) << c.code;
}

TEST(RequestTag, ContextStartsAsAUserRequest)
{
    EXPECT_EQ(QuoteRequest{}.mode, kRequestModeUser);
}

} // namespace
