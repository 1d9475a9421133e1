// The offline ranking against the Python oracle, the sort rule's ties and
// missing values, the geometry, hit tests, keys and the layout settings.

#include "tests/terminal/charts/rank/RankTestSupport.h"

#include "terminal/charts/rank/ZhSortModel.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ranktest {
namespace {

// Checks the ranking from stored quotes up to the cell a key or click selects. Tests that rank
// securities run on RankFixture: they take a choice's numbers from LoadZhSortStocks, put quotes in
// the store and only then call RankOffline or SortByRankValue, because values are looked up there
// by security number. RankOffline fills fixed-size lists, which Row shortens for comparison. The
// settings, geometry, key and title checks outside the fixture call free functions, mostly over
// case tables. Cells are numbered kind * rows per panel + row, a rule that the hit tests and key
// tests share.
class RankModelTest : public RankFixture {};

// Negative entries mark unused slots. Dropping them makes a fixed-size list comparable by length
// as well as by content, so a row too many or too few fails the test.
std::vector<int16_t> Row(const std::array<int16_t, kZhSortMaxRows>& l)
{
    std::vector<int16_t> out;
    for (int16_t n : l)
        if (n >= 0)
            out.push_back(n);
    return out;
}

TEST_F(RankModelTest, OfflineRankingMatchesOracle)
{
    // The elapsed trade minutes go to the oracle as an input, so the clock is fixed before either
    // side ranks. Otherwise the result would depend on when the test runs.
    SetClock(10, 40);
    const std::vector<int16_t> list = LoadZhSortStocks(6);
    ASSERT_GT(list.size(), 40u);
    FillQuotes(list);
    const std::string path = (folder.path() / "quotes.txt").string();
    {
        // The inner block closes the stream, which flushes the quotes to disk before the Python
        // process opens the file.
        std::ofstream f(path);
        for (int16_t n : list) {
            StockRecord* r = store->GetStock(n);
            QuoteSnapshot q{};
            store->GetQuote(r, &q);
            TradeSessions s{};
            GetTradeSessions(r->market == 1 ? 1 : 0, &s);
            char line[400];
            // Nine significant digits bring a 32-bit float back unchanged, so writing the values
            // as text neither creates ties nor breaks them.
            std::snprintf(line, sizeof line, "%d %.9g %.9g %.9g %.9g %u %u %d %d %d %d %.9g\n", n, q.prevClose, q.last,
                          q.high, q.low, q.volume, r->serverValue, GetElapsedTradeMinutes(s), IsIndexStock(r) ? 1 : 0,
                          q.bidVolume[0] + q.bidVolume[1] + q.bidVolume[2], q.askVolume[0] + q.askVolume[1] + q.askVolume[2],
                          q.amount);
            f << line;
        }
    }
    ZhSortLocalLists lists{};
    RankOffline(list, 20, &lists);
    // The oracle prints one line per kind, in kind order. A line that is absent reads as an empty
    // ranking and fails against a list that has rows.
    std::istringstream oracle(RankPython({path, "20"}));
    for (int k = 0; k < kZhSortKinds; ++k) {
        std::string line;
        std::getline(oracle, line);
        std::istringstream in(line);
        std::vector<int16_t> want;
        for (int n; in >> n;)
            want.push_back(static_cast<int16_t>(n));
        EXPECT_EQ(Row(lists[static_cast<size_t>(k)]), want) << "kind " << k;
    }
}

// The offline ranking takes each kind's first rows without sorting every
// security: its lists are the first rows of the whole list sorted by the
// kind's value, for row counts below, at and above the number of
// securities with a value, with ties, securities without a value (indexes
// in the order ratio, quotes without a previous close) and one listed twice.
TEST_F(RankModelTest, OfflineRowsAreTheFirstOfTheWholeSort)
{
    SetClock(10, 40);
    std::vector<int16_t> list = LoadZhSortStocks(10);
    ASSERT_GT(list.size(), 40u);
    FillQuotes(list);
    // Ties: every fifth security the quote of the one before; no previous
    // close for every seventh.
    for (size_t i = 1; i < list.size(); ++i) {
        StockRecord* r = store->GetStock(list[i]);
        QuoteSnapshot q{};
        // The loop goes upwards, so the copied quote is the one already changed by the step
        // before. Security 14 loses its previous close, for example, and 15, copying it, has none
        // either.
        store->GetQuote(i % 5 == 0 ? store->GetStock(list[i - 1]) : r, &q);
        if (i % 7 == 0)
            q.prevClose = 0;
        store->SetQuote(r->market, r->position, q);
    }
    // The repeated security is at the very end, so only the run over the whole list contains it
    // twice; the parts of 12 and fewer do not.
    list.push_back(list[3]);
    size_t valued = 0;
    for (int16_t n : list)
        valued += GetRankValue(0, n) != kZhSortNone;
    // 0 rows must give empty lists, and 20 rows of 5 or 12 securities must give no more entries
    // than there are securities.
    for (const int rows : {0, 1, 7, 20}) {
        for (const size_t count : {list.size(), size_t(12), valued > 5 ? size_t(5) : size_t(1)}) {
            const std::vector<int16_t> part(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
            ZhSortLocalLists lists{};
            RankOffline(part, rows, &lists);
            for (int k = 0; k < kZhSortKinds; ++k) {
                std::vector<int16_t> want = part;
                // The reference is a full sort with the same value type and direction. The
                // comparison is entry by entry, so the quick selection must also put equal values
                // in the same order as the sort.
                SortByRankValue(want, ZhSortValueType(k), ZhSortDescending(k));
                // The minimum keeps resize from growing the list: with 5 securities and 20 rows it
                // would otherwise add fifteen zeros, and 0 is a valid security number.
                want.resize(std::min<size_t>(want.size(), static_cast<size_t>(rows)));
                EXPECT_EQ(Row(lists[static_cast<size_t>(k)]), want) << "kind " << k << ", " << rows << " rows of "
                                                                    << count;
            }
        }
    }
}

TEST_F(RankModelTest, TiesAndMissingValues)
{
    std::vector<int16_t> shares;
    for (int i = 0; shares.size() < 4; ++i)
        if (StockRecord* r = Share(i))
            shares.push_back(store->GetNumberOf(r));
    const auto quote = [&](int16_t n, float prev, float last, int bid, int ask) {
        StockRecord* r = store->GetStock(n);
        QuoteSnapshot q{};
        q.prevClose = prev;
        q.last = last;
        q.bidVolume[0] = bid;
        q.askVolume[0] = ask;
        store->SetQuote(r->market, r->position, q);
    };
    // 0 and 2 share a change; 3 has no previous close.
    quote(shares[0], 10.0f, 11.0f, 5, 0);
    quote(shares[1], 10.0f, 12.0f, 0, 0);
    quote(shares[2], 10.0f, 11.0f, 1, 3);
    quote(shares[3], 0.0f, 11.0f, 0, 4);
    std::vector<int16_t> up = shares, down = shares;
    SortByRankValue(up, 0, true);
    SortByRankValue(down, 0, false);
    // The changes are 10%, 20%, 10% and none. Equal changes are ordered by security number, the
    // higher first when descending and the lower first when ascending, while the security without
    // a value stays last in both directions.
    const int16_t lo = std::min(shares[0], shares[2]), hi = std::max(shares[0], shares[2]);
    EXPECT_EQ(up, (std::vector<int16_t>{shares[1], hi, lo, shares[3]}));
    EXPECT_EQ(down, (std::vector<int16_t>{lo, hi, shares[1], shares[3]}));

    // Order ratio: no volumes is none and last; an index is none.
    std::vector<int16_t> ratio = shares;
    SortByRankValue(ratio, 4, true);
    // Security 0 has only bids, 2 has 1 bid against 3 asks, 3 has only asks and 1 has neither.
    // Security 3 still gets a place by value, since the order ratio does not need a previous
    // close.
    EXPECT_EQ(ratio, (std::vector<int16_t>{shares[0], shares[2], shares[3], shares[1]}));
    int16_t index = -1;
    for (int i = 0; i < store->Count(0) && index < 0; ++i)
        if (IsIndexStock(store->GetStock(static_cast<int16_t>(i))))
            index = static_cast<int16_t>(i);
    ASSERT_GE(index, 0);
    EXPECT_EQ(GetRankValue(3, index), kZhSortNone);
    EXPECT_EQ(GetRankValue(4, index), kZhSortNone);
    EXPECT_EQ(GetRankValue(0, -1), kZhSortNone);
    // The quote helper leaves high and low at zero, and value type 2 is none for such a quote
    // although its change is known.
    EXPECT_EQ(GetRankValue(2, shares[0]), kZhSortNone);
}

TEST_F(RankModelTest, VolumeRatioPutsAnIndexLast)
{
    SetClock(10, 40);
    std::vector<int16_t> list = LoadZhSortStocks(10); // all securities, indexes among them
    ASSERT_FALSE(list.empty());
    FillQuotes(list);
    std::vector<int16_t> sorted = list;
    SortByRankValue(sorted, 3, true);
    bool seenNone = false;
    for (int16_t n : sorted) {
        const bool none = GetRankValue(3, n) == kZhSortNone;
        // Once a none has been met, no later entry may have a value.
        EXPECT_FALSE(seenNone && !none) << "a value after a none";
        seenNone = seenNone || none;
        if (IsIndexStock(store->GetStock(n))) {
            EXPECT_TRUE(none);
        }
    }
    // Keeps the loop from passing on a list where no none ever occurred.
    EXPECT_TRUE(seenNone);
}

TEST_F(RankModelTest, SmallChoiceGivesItsOwnRowsOnly)
{
    const std::vector<int16_t> warrants = LoadZhSortStocks(13);
    ZhSortLocalLists lists{};
    RankOffline(LoadZhSortStocks(6), 20, &lists);
    // The same lists are filled a second time on purpose. If rows of the larger choice stayed
    // behind the new ones, a list would hold more entries than there are warrants.
    RankOffline(warrants, 20, &lists);
    for (const auto& l : lists)
        EXPECT_EQ(Row(l).size(), std::min<size_t>(warrants.size(), 20));
    // Choices run from 0 to 13; a number just outside either end gives an empty list.
    EXPECT_TRUE(LoadZhSortStocks(14).empty());
    EXPECT_TRUE(LoadZhSortStocks(-1).empty());
}

TEST(RankSettings, ArrangementTextsAndFallbacks)
{
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"876543210", "876543210"}, {"012345678", "012345678"}, {"567801234", "567801234"},
        {"012345677", "012345678"}, // a repeated kind is no arrangement
        {"01234567", "012345678"},  {"0123456789", "012345678"}, {"01234567x", "012345678"},
        {"", "012345678"},          {"912345678", "012345678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatArrangement(ParseArrangement(c.text)), c.want) << c.text;
    EXPECT_EQ(FormatArrangement(ParseArrangement(nullptr)), "012345678");
    // Formatting checks the arrangement too: kind 9 is out of range, so the whole text falls back
    // to the identity order, not just that one position.
    std::array<int, kZhSortKinds> bad = IdentityArrangement();
    bad[4] = 9;
    EXPECT_EQ(FormatArrangement(bad), "012345678");
    // Only 2 and 3 stand as panel counts per side. Other values become 2, and a choice outside 0
    // to 13 becomes 6.
    for (auto [in, want] : std::vector<std::pair<int, int>>{{2, 2}, {3, 3}, {4, 2}, {0, 2}, {-3, 2}})
        EXPECT_EQ(CheckedLayoutSize(in), want);
    for (auto [in, want] : std::vector<std::pair<int, int>>{{0, 0}, {13, 13}, {14, 6}, {-1, 6}, {99, 6}})
        EXPECT_EQ(CheckedChoice(in), want);
}

TEST_F(RankModelTest, UnitSettingsRoundTrip)
{
    auto unit = MakeRankUnit(600, 500);
    int d = 0, c = 0;
    std::string a;
    unit->GetSettings(&d, &a, &c);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(a, "012345678");
    EXPECT_EQ(c, 6);
    unit->ApplySettings(3, "567801234", 13);
    auto copy = MakeRankUnit(600, 500);
    unit->GetSettings(&d, &a, &c);
    copy->ApplySettings(d, a.c_str(), c);
    std::string b;
    int d2 = 0, c2 = 0;
    copy->GetSettings(&d2, &b, &c2);
    EXPECT_EQ(d2, 3);
    EXPECT_EQ(b, "567801234");
    EXPECT_EQ(c2, 13);
    // Each of the three values is invalid, and each goes to its default, not back to the 3,
    // "567801234" and 13 applied before.
    copy->ApplySettings(7, "55", 40);
    copy->GetSettings(&d2, &b, &c2);
    EXPECT_EQ(d2, 2);
    EXPECT_EQ(b, "012345678");
    EXPECT_EQ(c2, 6);
}

TEST(RankAssign, SwapsKeepAPermutation)
{
    std::array<int, kZhSortKinds> a = IdentityArrangement();
    // Assigning a kind to the position it already holds counts as success and changes nothing.
    EXPECT_TRUE(AssignKindToPosition(a, 3, 3));
    EXPECT_EQ(FormatArrangement(a), "012345678");
    // Kind 7 to position 2: kind 2 moves to position 7, hidden with four panels.
    EXPECT_TRUE(AssignKindToPosition(a, 7, 2));
    EXPECT_EQ(FormatArrangement(a), "017345628");
    // An unknown kind or a negative position is refused, and the array is still a permutation
    // afterwards.
    EXPECT_FALSE(AssignKindToPosition(a, 9, 2));
    EXPECT_FALSE(AssignKindToPosition(a, 1, -1));
    EXPECT_TRUE(IsArrangement(a));
}

TEST(RankGeometry, PanelsOnlyWhenLargeEnough)
{
    struct Case {
        int d, w, h;
        // The limits are exclusive: two panels a side need more than 300 both ways, three need a
        // width above 420 and a height above 425.
        bool panels;
    } cases[] = {{2, 300, 400, false}, {2, 301, 301, true}, {2, 400, 300, false}, {3, 420, 600, false},
                 {3, 421, 426, true},  {3, 600, 425, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ZhSortUnitShowsPanels(c.d, c.w, c.h), c.panels) << c.d << " " << c.w << "x" << c.h;
    // A unit too small keeps its rows.
    EXPECT_EQ(LayoutZhSortUnit(2, IdentityArrangement(), 300, 800, 20, 11).rows, 11);
    // Four panels with 5, 6, 7, 8 first.
    const ZhSortUnitLayout l = LayoutZhSortUnit(2, ParseArrangement("567801234"), 600, 520, 20, 6);
    // The rectangles are indexed by kind, not by position. A hidden kind keeps a right edge of 0,
    // which is how it is told apart.
    for (int k = 0; k < kZhSortKinds; ++k)
        EXPECT_EQ(l.rects[static_cast<size_t>(k)].right > 0, k >= 5) << k;
    // Positions run down the columns: kind 5 is top left, kind 6 below it, and kind 7 starts the
    // second column at 600 / 2 = 300. The 520 height less 20 at the top leaves 250 for each panel.
    EXPECT_EQ(l.rects[5].left, 0);
    EXPECT_EQ(l.rects[6].top, 20 + 250);
    EXPECT_EQ(l.rects[7].left, 300);
    EXPECT_EQ(l.rows, (250 - 22) / 20);
    // The height would allow (990 - 22) / 20 = 48 rows, but a panel is limited to 20.
    EXPECT_EQ(LayoutZhSortUnit(2, IdentityArrangement(), 600, 2000, 20, 6).rows, 20);
    // A panel is (430 - 20) / 3 = 136 high, which gives (136 - 22) / 20 = 5 rows; the lower limit
    // raises that to 6.
    EXPECT_EQ(LayoutZhSortUnit(3, IdentityArrangement(), 600, 430, 20, 9).rows, 6);
}

TEST(RankGeometry, HitTests)
{
    const ZhSortUnitLayout l = LayoutZhSortUnit(2, IdentityArrangement(), 600, 520, 20, 6);
    const int r = l.rows;
    struct Case {
        // Rows begin 18 below the panel's top and are 20 high, so y offsets 18 to 37 are row 0 and
        // 38 is row 1. The point 310, 78 lies in kind 2's panel, 40 below its first row, hence 2 *
        // r + 2. Points left of the text, above the rows, past the end of a short list or outside
        // the panels give -1.
        int x, y, listCount, want;
    } cases[] = {
        {10, 20 + 18, 50, 0},            {10, 20 + 37, 50, 0},         {10, 20 + 38, 50, 1},
        {4, 20 + 18, 50, -1},            {10, 20 + 17, 50, -1},        {310, 20 + 18 + 40, 50, 2 * r + 2},
        {10, 270 + 18 + 20, 50, r + 1},  {10, 20 + 18 + 20 * 3, 3, -1}, {10, 20 + 18 + 20 * 2, 3, 2},
        {700, 40, 50, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestZhSort(l.rects, r, c.listCount, c.x, c.y, 18, r), c.want) << c.x << "," << c.y;
}

TEST(RankKeys, UnitCells)
{
    // Left and right keep the row and move by d kinds, which is one column. With d = 3 and 10
    // rows, cell 3 (kind 0) goes left around to 63 (kind 6). Up and down move by one cell across
    // panel borders and wrap between 0 and d * d * rows - 1, here 89.
    struct Case {
        int s, key, d, rows, want;
    } cases[] = {
        {3, kZhKeyLeft, 3, 10, 63},   {63, kZhKeyRight, 3, 10, 3}, {33, kZhKeyLeft, 3, 10, 3},
        {3, kZhKeyRight, 3, 10, 33},  {0, kZhKeyUp, 3, 10, 89},    {89, kZhKeyDown, 3, 10, 0},
        {5, kZhKeyDown, 2, 6, 6},     {5, kZhKeyUp, 2, 6, 4},      {1, kZhKeyLeft, 2, 6, 13},
        {13, kZhKeyRight, 2, 6, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepZhSortUnitCell(c.s, c.key, c.d, c.rows), c.want) << c.s << " key " << c.key;
}

TEST(RankKeys, WindowCellsAndVisibleKinds)
{
    const ZhSortStyle one = ZhSortStyleOf(1), nine = ZhSortStyleOf(0);
    // Window cells always count 20 to a kind, even in style 0 where a panel shows six rows, so
    // down from 2 * 20 + 5 skips the unused numbers to 3 * 20. Style 1 shows kinds 0, 1, 3 and 5,
    // and its keys pass over the hidden ones.
    struct Case {
        int style, s, key, want;
    } cases[] = {
        {1, 1 * 20 + 4, kZhKeyRight, 3 * 20 + 4},  {1, 3 * 20 + 4, kZhKeyLeft, 1 * 20 + 4},
        {1, 5 * 20 + 19, kZhKeyDown, 0},           {1, 0, kZhKeyUp, 5 * 20 + 19},
        {1, 5 * 20 + 2, kZhKeyRight, 2},           {0, 1 * 20 + 2, kZhKeyRight, 4 * 20 + 2},
        {0, 1 * 20 + 2, kZhKeyLeft, 7 * 20 + 2},   {0, 2 * 20 + 5, kZhKeyDown, 3 * 20},
        {0, 8 * 20 + 5, kZhKeyDown, 0},            {0, 3 * 20, kZhKeyUp, 2 * 20 + 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepZhSortWindowCell(c.style == 1 ? one : nine, c.style, c.s, c.key), c.want)
            << "style " << c.style << " cell " << c.s;
    // A kind that is not among the visible ones leads to the first visible kind, whatever the
    // step.
    EXPECT_EQ(StepVisibleKind(one.visible, 9, 1, true), 0);
    EXPECT_EQ(StepVisibleKind(one.visible, -2, 1, true), 0);
    // Steps count visible kinds and wrap: two back from 5 passes 3 and reaches 1, and in the
    // nine-panel style three on from 7 reaches 1.
    EXPECT_EQ(StepVisibleKind(one.visible, 5, 2, false), 1);
    EXPECT_EQ(StepVisibleKind(nine.visible, 7, 3, true), 1);
    EXPECT_EQ(one.rows, 20);
    EXPECT_EQ(one.offset, 4);
    const auto rects = LayoutZhSortWindow(one, 800, 500);
    // Four panels share the width of 800, so kind 3, third in line, starts at 400. Kind 2 is
    // hidden and keeps a right edge of 0.
    EXPECT_EQ(rects[3].left, 400);
    EXPECT_EQ(rects[5].right, 800);
    EXPECT_EQ(rects[2].right, 0);
    const auto nineRects = LayoutZhSortWindow(nine, 900, 600);
    EXPECT_EQ(nineRects[4].left, 300);
    EXPECT_EQ(nineRects[4].top, 200);
}

TEST(RankTitles, PeriodFollowsTheServer)
{
    // With the server flags cleared, the titles show 5 minutes although the user's period is 12.
    // The setting takes effect only once flag 0x40 is present.
    HqServer() = HqServerState{};
    UserSettings().ZFPeriod = 12;
    ZhSortTitles t{};
    BuildZhSortTitles(&t);
    EXPECT_STREQ(t[3].data(), "5分钟涨速排名");
    HqServer().flags = 0x40;
    BuildZhSortTitles(&t);
    EXPECT_STREQ(t[4].data(), "12分钟跌速排名");
    BuildZhSortTitles(&t, true);
    EXPECT_STREQ(t[6].data(), "今日委比前六名");
    EXPECT_STREQ(t[7].data(), "今日委比后六名");
    EXPECT_STREQ(t[0].data(), "今日涨幅排名");
    // Server state and user settings are shared by the whole process, so they are put back for the
    // tests that follow.
    HqServer() = HqServerState{};
    UserSettings() = UserSettingsRecord{};
}

} // namespace
} // namespace ranktest
