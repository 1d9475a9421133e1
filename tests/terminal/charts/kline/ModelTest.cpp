// The K-line unit's model without a server: construction from the settings,
// entries shared between panes, the formula results, the visible window,
// value ranges and the conversions between values, bars and pixels.

#include "tests/terminal/charts/kline/KLineFixture.h"

#include "terminal/charts/views/ComView.h"
#include "terminal/view/GdiResourceSet.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using klinetest::GalleryFile;
using klinetest::KLineFixture;

// Bars of a constant or rising price, dated by day.
std::vector<KLineBar> ModelBars(int n, float start, float step)
{
    // Each bar closes half a step above its open: start 10 and step 0.1 give bar 2 an open of 10.2
    // and a close of 10.25. A step of 0 makes all four prices equal, which the flat-range test
    // relies on.
    std::vector<KLineBar> bars;
    const auto days = marketgen::TradingDays(20261216, n);
    for (int i = 0; i < n; ++i) {
        KLineBar b{};
        b.date = days[size_t(i)];
        b.open = start + step * i;
        b.close = b.open + step / 2;
        // Taking high and low from the pair keeps high at or above low for a falling step as well.
        b.high = std::max(b.open, b.close);
        b.low = std::min(b.open, b.close);
        b.volume = 1000 + i;
        b.amount = 10000.0f + i;
        bars.push_back(b);
    }
    return bars;
}

// Puts the bars into the unit as a load would.
void Install(CFxtUnit& u, const std::vector<KLineBar>& bars)
{
    const int n = static_cast<int>(bars.size());
    // The buffers are sized before u.bars() is asked for, so the copy has room for n bars. The
    // spare bars lie past barCount and are not filled here.
    u.ResizeAllBuffers(n + kFxtSpareBars);
    std::copy(bars.begin(), bars.end(), u.bars());
    // The count is held in 16 bits, so n has to stay within 32767.
    u.data.barCount = static_cast<int16_t>(n);
    // Without the max an empty set of bars would give a last visible index of -1.
    u.geo.lastVisible = std::max(n - 1, 0);
    // The engine's input records start zeroed at the same length as the bars. A unit without a
    // security keeps them zeroed, since the conversion below needs its code and market.
    u.data.calcData.assign(size_t(n + kFxtSpareBars), CalcBarRecord{});
    if (u.stock)
        ConvertDataForPlugin(u.stock->code, u.market, u.period, u.bars(), u.data.calcData.data(), u.data.barCount, 0);
}

class Model : public KLineFixture {};

TEST_F(Model, ConstructionFollowsTheSettings)
{
    // The splits are the bottom edges of the panes as fractions of the height, so the last is 1.0.
    // An InitKNum of -1 or 4 gives 130 visible bars, and 500 gives 280.
    struct Case {
        int zbWinNum, initKNum, netCondition;
        int panes, visible;
        std::vector<float> splits;
    };
    const Case cases[] = {
        {1, -1, 1, 1, 130, {1.0f}},
        {3, 4, 1, 3, 130, {0.6f, 0.8f, 1.0f}},
        {3, 500, 1, 3, 280, {0.6f, 0.8f, 1.0f}},
        {2, 100, 0, 2, 100, {0.75f, 1.0f}},
    };
    for (const Case& c : cases) {
        // Construction can write names back into the settings, so each case starts from a fresh
        // record and sets its three values before the unit is made.
        UserSettings() = UserSettingsRecord{};
        UserSettings().ZBWINNUM = c.zbWinNum;
        UserSettings().InitKNum = c.initKNum;
        UserSettings().NetCondition = c.netCondition;
        auto u = Make();
        EXPECT_EQ(u->geo.paneCount, c.panes) << c.zbWinNum;
        EXPECT_EQ(u->geo.visibleCount, c.visible) << c.initKNum;
        // Three slots more than the default are wanted, which leaves free space to the right of
        // the newest bar.
        EXPECT_EQ(u->geo.wantedSlots, u->geo.defaultSlots + 3);
        EXPECT_EQ(u->geo.activePane, c.panes - 1);
        const int n = c.panes;
        // The split table is triangular: the row for n panes starts at n * (n - 1) / 2. One pane
        // uses element 0, two panes elements 1 and 2, three panes elements 3 to 5.
        for (int k = 0; k < n; ++k)
            EXPECT_FLOAT_EQ(u->geo.paneSplits[n * (n - 1) / 2 + k], c.splits[size_t(k)]) << n << " " << k;
        EXPECT_EQ(u->period, 4);
        // The period number and its index in the name table are different values: period 4 has
        // index 5, and only the index may be used to look up the name.
        EXPECT_EQ(u->periodIndex, 5);
        EXPECT_STREQ(kFxtPeriodNames[u->periodIndex], "日线");
    }
}

TEST_F(Model, PaneZeroHoldsTheBarsTheMainIndicatorAndFourMarks)
{
    UserSettings().FirstChartZb = "";
    auto u = Make();
    const FxtPane& p = u->geo.panes[0];
    // Six is one entry for the bars, one for the main indicator and four for the marks. The checks
    // below depend on this order.
    ASSERT_EQ(p.entryCount, 6);
    // The bars' entry is the head of the unit's own entry list, the same object and not a copy.
    // Other tests rely on this when they try to release or remove it.
    EXPECT_EQ(p.entries[0], u->data.entryList);
    EXPECT_STREQ(p.entries[0]->name, "STANDK");
    EXPECT_EQ(p.entries[0]->flags, 2u);
    // An empty main-chart name becomes "MA2".
    EXPECT_STREQ(p.entries[1]->name, "MA2");
    // Construction writes the replacement name back, so the next unit made from these settings
    // starts with it.
    EXPECT_EQ(UserSettings().FirstChartZb, "MA2");
    const char* marks[] = {"GBBQ", "GGBW", "FC", "THUNDER"};
    const int lines[] = {2, 2, 2, 3};
    for (int k = 0; k < 4; ++k) {
        EXPECT_STREQ(p.entries[2 + k]->name, marks[k]);
        EXPECT_EQ(p.entries[2 + k]->lineCount, lines[k]);
    }
    EXPECT_STREQ(u->geo.panes[1].entries[0]->name, "VOL");
    EXPECT_STREQ(u->geo.panes[2].entries[0]->name, "MACD");
    EXPECT_EQ(FxtShared().valueAxisWidth, 43);

    // A main-chart name no formula has gives "MA", stored as the new name.
    UserSettings().FirstChartZb = "NOSUCH";
    auto v = Make();
    EXPECT_STREQ(v->geo.panes[0].entries[1]->name, "MA");
    EXPECT_EQ(UserSettings().FirstChartZb, "MA");
}

TEST_F(Model, MultiChartStyleHasTwoPanesAndNarrowsEveryAxis)
{
    auto u = Make(US_FXT_MULTI);
    EXPECT_EQ(u->geo.paneCount, 2);
    EXPECT_EQ(u->geo.panes[0].entryCount, 2);
    EXPECT_STREQ(u->geo.panes[1].entries[0]->name, "VOL");
    // Elements 1 and 2 are the two-pane row of the split table: 2 * 1 / 2 = 1 is where it starts.
    EXPECT_FLOAT_EQ(u->geo.paneSplits[1], 0.75f);
    EXPECT_FLOAT_EQ(u->geo.paneSplits[2], 1.0f);
    EXPECT_EQ(FxtShared().valueAxisWidth, 42);
    // The axis width is held in state shared by the units, so a unit of the ordinary style made
    // after the multi-chart one is laid out with 42 as well and does not set it back to 43.
    auto other = Make();
    EXPECT_EQ(other->PlotWidth(), 800 - 42);
}

TEST_F(Model, SixteenPanesTakeTheFallbackPastTheElevenStoredNames)
{
    UserSettings().ZBWINNUM = 16;
    // Stored name i belongs to pane i + 1, as pane 0 has its own setting. The two unknown names
    // therefore hit panes 1 and 4, which fall back differently.
    UserSettings().FavUseZb[0] = "NOSUCH";
    UserSettings().FavUseZb[3] = "NOSUCH";
    auto u = Make();
    ASSERT_EQ(u->geo.paneCount, 16);
    EXPECT_STREQ(u->geo.panes[1].entries[0]->name, "KDJ"); // pane 1 never falls back to VOL
    EXPECT_STREQ(u->geo.panes[4].entries[0]->name, "VOL");
    // The eleven names serve panes 1 to 11, so panes 12 to 15 have none to read and take the
    // fallback.
    for (int p = 12; p < 16; ++p)
        EXPECT_STREQ(u->geo.panes[p].entries[0]->name, "VOL") << p;
    const std::array<std::string, 11> before = UserSettings().FavUseZb;
    // Pane 15 would need stored name 14, beyond the array. The indicator must change on screen
    // while the settings stay exactly as they were.
    u->SetPaneIndicator(15, FormulaNo("RSI"), 0, 0);
    EXPECT_STREQ(u->geo.panes[15].entries[0]->name, "RSI");
    EXPECT_EQ(UserSettings().FavUseZb, before);
    // Pane 3 does have a place in the settings, so here the choice is stored, at index 2.
    u->SetPaneIndicator(3, FormulaNo("RSI"), 0, 0);
    EXPECT_EQ(UserSettings().FavUseZb[2], "RSI");
}

TEST_F(Model, LastVisibleCountOfADestroyedUnitSetsTheNextDefault)
{
    struct Case {
        int shown, netCondition, want;
    };
    // A small count is raised (30 becomes 45), a large one is cut with NetCondition 0 (1000
    // becomes 140), and 200 is kept with NetCondition 1.
    for (const Case& c : {Case{30, 1, 45}, Case{1000, 0, 140}, Case{200, 1, 200}}) {
        // The count passes from unit to unit through the shared state, so it is reset to keep one
        // case from feeding the next.
        FxtShared() = FxtSharedState{};
        UserSettings().NetCondition = c.netCondition;
        {
            // The inner block destroys the unit before the next is built; the count is handed over
            // on destruction, so the order matters.
            auto u = Make();
            u->geo.visibleCount = c.shown;
        }
        auto next = Make();
        EXPECT_EQ(next->geo.defaultSlots, c.want) << c.shown;
    }
}

TEST_F(Model, EntriesAreSharedAndTheHeadIsNeverReleased)
{
    WriteHistory(300);
    UserSettings().ZBWINNUM = 4;
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    // Pane 2 shows MACD by default, so putting it on panes 1 and 3 makes three users of one entry.
    // A unit keeps one entry per formula shown and counts the panes that refer to it.
    u->SetPaneIndicator(1, FormulaNo("MACD"), 0, 0);
    u->SetPaneIndicator(3, FormulaNo("MACD"), 0, 0);
    FxtEntry* macd = u->geo.panes[1].entries[0];
    ASSERT_NE(macd, nullptr);
    EXPECT_EQ(u->geo.panes[3].entries[0], macd);
    EXPECT_EQ(macd->refCount, 3); // pane 2 showed it from the start as well
    // The two results differ: 0 says the entry is still there, which is so for the head of the
    // list, and a null entry counts as released.
    EXPECT_EQ(u->ReleaseEntry(u->data.entryList), 0);
    EXPECT_EQ(u->ReleaseEntry(nullptr), 1);

    // The only entry of pane 2 of four: the pane goes, pane 3 moves up.
    FxtEntry* lastPane = u->geo.panes[3].entries[0];
    // Replacing the indicator of pane 2 gives up one reference to MACD, from 3 to 2. The entry
    // itself must survive, because panes 1 and 3 still draw it.
    u->SetPaneIndicator(2, FormulaNo("RSI"), 0, 0);
    FxtEntry* rsi = u->geo.panes[2].entries[0];
    EXPECT_EQ(macd->refCount, 2);
    u->RemoveEntry(2, rsi, 0);
    EXPECT_EQ(u->geo.paneCount, 3);
    EXPECT_EQ(u->geo.panes[2].entries[0], lastPane);
    // The slot left behind by the pane that moved up must be empty, or it would still refer to an
    // entry now held by pane 2.
    EXPECT_EQ(u->geo.panes[3].entryCount, 0);
    // The active pane has to stay below the pane count: with three panes left, 2 is the highest
    // index allowed.
    EXPECT_EQ(u->geo.activePane, 2);

    // The head stays in pane 0 unless forced.
    u->RemoveEntry(0, u->data.entryList, 0);
    EXPECT_EQ(u->geo.panes[0].entries[0], u->data.entryList);
}

TEST_F(Model, ChoosingTheShownMainIndicatorAgainSwitchesItOff)
{
    auto u = Make();
    const int ma = FormulaNo("MA");
    ASSERT_TRUE(u->geo.panes[0].entries[1]->IsMainChartIndicator());
    const int before = u->EntryCountOfList();
    // Choosing the formula already shown acts as a switch: its entry leaves the list and no other
    // takes its place, so the count drops by one.
    u->SetPaneIndicator(0, ma, 0, 0);
    EXPECT_EQ(u->EntryCountOfList(), before - 1);
    for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
        EXPECT_FALSE(u->geo.panes[0].entries[k] && u->geo.panes[0].entries[k]->IsMainChartIndicator());
    // An indicator that is not a main-chart formula never goes to pane 0.
    u->SetPaneIndicator(0, FormulaNo("MACD"), 0, 0);
    EXPECT_EQ(u->EntryCountOfList(), before - 1);
    // With nothing shown the same call adds the indicator again, and the setting that says whether
    // to draw it is on afterwards.
    u->SetPaneIndicator(0, ma, 0, 0);
    EXPECT_EQ(u->EntryCountOfList(), before);
    EXPECT_EQ(UserSettings().DrawMainZb, 1);
}

TEST_F(Model, FormulaFlagsGainTheUnitsBits)
{
    CalcInterface* engine = GetCalcEngine();
    tag_INDEXINFO* rsi = engine->GetIndexInfo(CALC_GROUP_INDICATOR, "RSI");
    ASSERT_NE(rsi, nullptr);
    // The record belongs to the engine and not to a unit, so it is saved here and put back at the
    // end; otherwise the altered flags would reach later users of RSI.
    const tag_INDEXINFO saved = *rsi;
    struct Case {
        uint32_t flags;
        uint8_t o1002, o1003;
        uint32_t want;
    };
    // Option 1003 adds 0x100, option 1002 adds 0x200, and flags 0x20, 0x40 and 0x80 add 0x400,
    // 0x800 and 0x1000. With 0x20 and 0x40 both set only 0x400 is added: 0x60 + 0x100 + 0x200 +
    // 0x400 = 0x760. The bits of 0x1C add nothing.
    const Case cases[] = {
        {0, 0, 0, 0},           {0, 0, 1, 0x100},         {0, 1, 0, 0x200},
        {0x20, 0, 0, 0x420},    {0x40, 0, 0, 0x840},      {0x80, 0, 0, 0x1080},
        {0x60, 1, 1, 0x760},    {0x1C, 0, 0, 0x1C},
    };
    for (const Case& c : cases) {
        rsi->flags = c.flags;
        rsi->option1002 = c.o1002;
        rsi->option1003 = c.o1003;
        // The unit is made after the record is changed, so its entry is built from the flags of
        // this case.
        auto u = Make();
        u->SetPaneIndicator(1, rsi->number, 0, 0);
        EXPECT_EQ(u->geo.panes[1].entries[0]->flags, c.want) << std::hex << c.flags;
    }
    *rsi = saved;
}

TEST_F(Model, AReleaseReturnsAllSixteenBuffersAndValuesEqualTheEngines)
{
    WriteHistory(300);
    // Offline, the unit takes its bars from the local history written above, so no server is
    // needed.
    TableState().online = false;
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    ASSERT_EQ(u->LoadBars(0), 1);
    ASSERT_GT(u->data.barCount, 200);
    CalcInterface* engine = GetCalcEngine();
    // The engine's own calculation on the same bars.
    std::vector<float*> own(16, nullptr);
    // The engine is handed an array of sixteen line pointers, although MACD fills only the first
    // three, which are the ones compared.
    for (float*& l : own)
        l = engine->Allocfloat(u->data.barCount);
    engine->InputData(u->stock->code, u->market, u->period, u->data.calcData.data(), u->data.barCount, 0, 0);
    ASSERT_EQ(engine->Calc(0, FormulaNo("MACD"), own.data()), 0);
    const FxtEntry* macd = u->geo.panes[2].entries[0];
    ASSERT_STREQ(macd->name, "MACD");
    // The bits are compared, not the numbers: a NaN would never equal itself, and 0 and -0 would
    // pass as equal.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < u->data.barCount; ++i)
            ASSERT_EQ(std::memcmp(&macd->lines[k][i], &own[size_t(k)][i], 4), 0) << k << " " << i;
    for (float* l : own)
        engine->Freefloat(l);

    // MACD is shown in pane 2 alone, so removing it there drops the last reference. All sixteen
    // line buffers must come back, not just the three that hold results.
    const size_t before = engine->BufferCount();
    u->RemoveEntry(2, u->geo.panes[2].entries[0], 0);
    EXPECT_EQ(before - engine->BufferCount(), 16u);
    // Buffers hold what the unit reads: the draw code at 6 x barCount.
    const FxtEntry* vol = u->geo.panes[1].entries[0];
    // The draw code is read at element 6 * barCount, so a buffer of exactly that length would be
    // one element short.
    EXPECT_GT(vol->capacity, 6 * u->data.barCount);
}

TEST_F(Model, TradeSystemAndColourKAreInstalledOnceInPaneZero)
{
    WriteHistory(120);
    TableState().online = false;
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    ASSERT_EQ(u->LoadBars(0), 1);
    CalcInterface* engine = GetCalcEngine();
    const int ts = engine->GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    const int ck = engine->GetIndexNo(CALC_GROUP_COLORK, "三连阳");
    ASSERT_GE(ts, 0);
    ASSERT_GE(ck, 0);
    // Counts the entries of one kind in pane 0, to tell a formula that was installed again from
    // one that was added twice.
    auto count = [&](int kind) {
        int n = 0;
        for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
            n += u->geo.panes[0].entries[k]->kind == kind;
        return n;
    };
    const int before = u->geo.panes[0].entryCount;
    // Both calls report success, but the second must find the first's entry: pane 0 grows by one
    // and not by two.
    EXPECT_EQ(u->InstallSignalFormula(1, ts), 1);
    EXPECT_EQ(u->InstallSignalFormula(1, ts), 1);
    EXPECT_EQ(count(FXK_TRADESYS), 1);
    EXPECT_EQ(u->geo.panes[0].entryCount, before + 1);
    EXPECT_STREQ(u->tradeSysCaption.text, "交易系统:MA交易\r\n均线交叉交易系统");
    EXPECT_EQ(u->hasSignalCaption, 1);
    const FxtEntry* sys = u->tradeSysCaption.entry;
    ASSERT_NE(sys, nullptr);
    // Only the presence of results is checked: more than 50 of the bars must carry something other
    // than the no-value marker.
    int valid = 0;
    for (int i = 0; i < u->data.barCount; ++i)
        valid += !IsInvalidValue(sys->lines[0][i]);
    EXPECT_GT(valid, 50);
    // The choice is also kept in the state shared by the units, by name, and so outlives this one.
    EXPECT_EQ(FxtShared().hasLastTradeSys, 1);
    EXPECT_STREQ(FxtShared().lastTradeSys.name, "MA交易");

    EXPECT_EQ(u->InstallSignalFormula(2, ck), 1);
    EXPECT_EQ(u->hasColorK, 1);
    EXPECT_EQ(count(FXK_COLORK), 1);
    EXPECT_EQ(u->InstallSignalFormula(2, 999), 0); // unknown: left to the base
    // The first argument picks the group, 1 for trade systems and 2 for colour K. Any formula
    // number is refused for a group such as 7.
    EXPECT_EQ(u->InstallSignalFormula(7, ck), 0);

    // A formula that did not compile is refused with a message.
    engine->GetIndexInfo(CALC_GROUP_COLORK, ck)->compileFlags |= CALC_COMPILE_FAILED;
    auto v = Make(US_FXT_BIG, 800, 600, Share());
    EXPECT_EQ(v->InstallSignalFormula(2, ck), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(v->hasColorK, 0);
}

TEST_F(Model, IndicatorsFollowANewSecurityOverlaysKeepTheirs)
{
    WriteHistory(200);
    auto u = Make(US_FXT_BIG, 800, 600, Share(0));
    const int16_t first = u->stockNo;
    // The mode is on only while the entry is added, which makes it an overlay with its own
    // security and the name OVERLAPK. Left on, it could affect entries added later.
    u->overlapMode = 1;
    FxtEntry* overlay = u->AddEntry(FXK_KLINE, -1, Share(1));
    u->overlapMode = 0;
    ASSERT_STREQ(overlay->name, "OVERLAPK");
    // The overlay is put into the pane by hand, with the entry count raised to match, so that the
    // rebinding below meets it among the pane's entries.
    u->geo.panes[0].entries[u->geo.panes[0].entryCount++] = overlay;
    u->ResizeAllBuffers(100);
    u->ProcessMsg(UM_BIND, static_cast<uint16_t>(Share(2)), 0);
    u->ResizeAllBuffers(100);
    EXPECT_NE(u->stockNo, first);
    // Entries that describe the unit's security follow the new number, the indicator as well as
    // the bars. The overlay is there for comparison and must keep its own.
    EXPECT_EQ(u->geo.panes[1].entries[0]->stockNo, u->stockNo);
    EXPECT_EQ(u->data.entryList->stockNo, u->stockNo);
    EXPECT_EQ(overlay->stockNo, Share(1));
}

TEST_F(Model, VisibleWindowAndBarWidths)
{
    struct Case {
        int bars, wanted, width;
        int visible, first, last;
        double body, gap;
    };
    // Plot widths 800 - 43: slots of 757 / w pixels.
    const Case cases[] = {
        {500, 133, 800, 130, 370, 499, 757.0 / 133 - std::max(757.0 / 133 / 4, 2.0), std::max(757.0 / 133 / 4, 2.0)},
        {100, 133, 800, 100, 0, 99, 757.0 / 133 - 2, 2},
        {10, 14, 800, 10, 0, 9, 36, 12},           // wide slots stop at 48 pixels
        {100, 14, 183, 11, 89, 99, 7.5, 2.5},       // 140 / 14 = 10 pixels
        {300, 73, 189, 70, 230, 299, 1, 1},         // 146 / 73 = 2 pixels
        {500, 286, 186, 283, 217, 499, 0.5, 0},     // 143 / 286 = 0.5 pixels
        {0, 133, 800, 0, 0, 0, 757.0 / 133 - 2, 2},
        {1, 133, 800, 1, 0, 0, 757.0 / 133 - 2, 2},
    };
    // With enough bars, three of the wanted slots stay free: 133 wanted show 130, and of 500 bars
    // the first visible is 500 - 130 = 370. With 10 bars all are shown. No bars at all leave first
    // and last at 0.
    for (const Case& c : cases) {
        auto u = Make(US_FXT_BIG, c.width, 600);
        Install(*u, ModelBars(c.bars, 10, 0.1f));
        u->geo.wantedSlots = c.wanted;
        u->LayoutBars(1, 0);
        EXPECT_EQ(u->geo.visibleCount, c.visible) << c.bars << "/" << c.wanted;
        EXPECT_EQ(u->geo.firstVisible, c.first) << c.bars << "/" << c.wanted;
        EXPECT_EQ(u->geo.lastVisible, c.last) << c.bars << "/" << c.wanted;
        // The gap is a quarter of the slot but at least 2 pixels. A slot of 757 / 133 = 5.69 has a
        // quarter of 1.42, so the gap is 2 and the body 3.69; a slot of 10 gives 2.5 and 7.5. At 2
        // pixels the gap is 1, so that a body remains, and at half a pixel there is none.
        EXPECT_NEAR(u->geo.barWidth, c.body, 1e-9) << c.bars << "/" << c.wanted;
        EXPECT_NEAR(u->geo.barGap, c.gap, 1e-9) << c.bars << "/" << c.wanted;
    }
}

TEST_F(Model, ScrollingLeftFromTheNewestBarFillsTheFreeSlots)
{
    auto u = Make();
    Install(*u, ModelBars(500, 10, 0.01f));
    u->geo.wantedSlots = 133;
    u->LayoutBars(1, 0);
    ASSERT_EQ(u->geo.visibleCount, 130);
    // The first three bars to the left come into the three free slots: the window grows from 130
    // to 133 while its last bar stays 499. The result is 1 when something moved and 0 when nothing
    // did.
    EXPECT_EQ(u->ScrollBars(-3, 1), 1);
    EXPECT_EQ(u->geo.visibleCount, 133);
    EXPECT_EQ(u->geo.firstVisible, 367);
    EXPECT_EQ(u->geo.lastVisible, 499);
    EXPECT_EQ(u->ScrollBars(0, 1), 0);
    // A step far beyond the oldest bar stops at index 0, and one more step from there reports no
    // movement. The newest end behaves the same way.
    EXPECT_EQ(u->ScrollBars(-1000, 1), 1);
    EXPECT_EQ(u->geo.firstVisible, 0);
    EXPECT_EQ(u->ScrollBars(-1, 1), 0);
    EXPECT_EQ(u->ScrollBars(1000, 1), 1);
    EXPECT_EQ(u->geo.firstVisible + u->geo.visibleCount, 500);
    EXPECT_EQ(u->ScrollBars(1, 1), 0);
    // Every visible bar's slot holds its own x.
    for (int k = 0; k < u->geo.visibleCount; ++k) {
        const int x = u->visibleX()[k];
        if (x > 0) {
            // An offset counts from the left edge of the window, an index from the oldest bar;
            // they differ by firstVisible.
            EXPECT_EQ(u->XToBarOffset(x), k);
            EXPECT_EQ(u->XToBarIndex(x), u->geo.firstVisible + k);
        }
    }
    // An x beyond the plot gives the last visible bar and not an offset outside the window.
    EXPECT_EQ(u->XToBarOffset(100000), u->geo.visibleCount - 1);
    const POINT p = u->BarPoint(5);
    // BarPoint takes an offset in the window, and its y comes from the bar's close.
    EXPECT_EQ(p.x, u->visibleX()[5]);
    EXPECT_EQ(p.y, u->ValueToY(0, u->Bar(u->geo.firstVisible + 5).close, 0));
}

TEST_F(Model, ZoomStepTable)
{
    struct Case {
        int w, up, down;
    };
    // The up step is never larger than the down step in this table: 800 gives 300 and 400. At 40
    // and at 9 the two are equal.
    for (const Case& c : {Case{2000, 500, 1000}, Case{1200, 400, 500}, Case{800, 300, 400}, Case{500, 200, 300},
                          Case{300, 100, 200}, Case{250, 50, 100}, Case{100, 40, 50}, Case{60, 20, 40},
                          Case{40, 20, 20}, Case{20, 10, 20}, Case{10, 5, 10}, Case{9, 5, 5}}) {
        EXPECT_EQ(ZoomStepUp(c.w), c.up) << c.w;
        EXPECT_EQ(ZoomStepDown(c.w), c.down) << c.w;
    }
    auto u = Make();
    u->geo.wantedSlots = 12;
    // Zooming in lowers the number of wanted slots. It stops at 8, where a further call returns 0
    // and changes nothing.
    EXPECT_EQ(u->ZoomIn(), 1);
    EXPECT_EQ(u->geo.wantedSlots, 8);
    EXPECT_EQ(u->ZoomIn(), 0);
    EXPECT_EQ(u->geo.wantedSlots, 8);
}

// A pane showing one indicator whose line 0 holds the given values.
void FillLine(FxtEntry* e, int n, float value, int drawCode, float second = 0, float third = 0)
{
    for (int i = 0; i < n; ++i) {
        e->lines[0][i] = value;
        e->lines[0][i + n] = second;
        e->lines[0][i + 2 * n] = third;
    }
    for (int k = 1; k < 16; ++k)
        if (e->lines[k])
            std::fill(e->lines[k], e->lines[k] + 7 * n, CalcInvalidValue());
    // The code sits right after six segments, at element 300 for 50 bars. It says which segments
    // count and is not itself a value to draw.
    e->lines[0][6 * n] = static_cast<float>(drawCode);
}

TEST_F(Model, FlatAndDrawCodeRanges)
{
    auto u = Make();
    Install(*u, ModelBars(50, 3000, 0));
    u->geo.wantedSlots = 60;
    u->LayoutPanes();
    u->LayoutBars(1, 0);
    // A constant price of 3000.
    EXPECT_NEAR(u->data.entryList->maxValue, 3000, 1e-9);
    // Only the bars' entry is left in the pane, so the main indicator and the marks cannot widen
    // its range.
    u->geo.panes[0].entryCount = 1;
    u->CalcPaneRange(0);
    // A flat range is opened so that it has a height, twice as far above as below: 3000 gets 1
    // above and 0.5 below, while a constant 5 gets 0.005 and 0.0025.
    EXPECT_NEAR(u->geo.panes[0].maxValue, 3001, 1e-9);
    EXPECT_NEAR(u->geo.panes[0].minValue, 2999.5, 1e-9);

    u->SetPaneIndicator(1, FormulaNo("MACD"), 0, 0);
    // The entry is MACD's, whatever the variable is called; it only supplies buffers that FillLine
    // overwrites.
    FxtEntry* vol = u->geo.panes[1].entries[0];
    ASSERT_GT(vol->capacity, 6 * u->data.barCount);
    struct Case {
        int code;
        float v, second, third;
        double max, min;
    };
    const Case cases[] = {
        {0, 5, 0, 0, 5.005, 4.9975},          // constant 5: l = 10
        {1, 8, 0, 2, 8, 2 - 0.12},            // high from v, low from v + 2n
        {2, 0, 7, 3, 7, 3 - 0.08},            // the larger and smaller of the segments
        {3, 0, 9, 0, 9.009, 8.9955},          // v + n alone (flat)
        {4, 0, 100, 0, 104, 96 - 0.16},       // +-4%
        {77, 0, 100, 0, 0, 0},                // no part: the entry keeps no range
    };
    // A range that is not flat gets 2 percent of its span below and nothing above. High 8 and low
    // 2 span 6, so the minimum is 2 - 0.12; 100 with 4 percent either way spans 8, so it is 96 -
    // 0.16.
    for (const Case& c : cases) {
        FillLine(vol, u->data.barCount, c.v, c.code, c.second, c.third);
        // The entry's range has to be renewed before the pane's, which is built from the ranges of
        // its entries.
        u->CalcEntryRange(vol, u->geo.firstVisible);
        if (c.code == 77) {
            EXPECT_FALSE(vol->HasRange());
            continue;
        }
        u->CalcPaneRange(1);
        EXPECT_NEAR(u->geo.panes[1].maxValue, c.max, 1e-6) << c.code;
        EXPECT_NEAR(u->geo.panes[1].minValue, c.min, 1e-6) << c.code;
    }
    // All F8 lines: no value counts.
    FillLine(vol, u->data.barCount, CalcInvalidValue(), 0, CalcInvalidValue(), CalcInvalidValue());
    // With nothing but markers the entry must report no range; taken as numbers, they would
    // stretch the pane's axis.
    u->CalcEntryRange(vol, u->geo.firstVisible);
    EXPECT_FALSE(vol->HasRange());
}

// A line's range over the visible bars leaves out the no-value marker,
// infinities and NaNs, at every length and start of the window (the range
// is worked out several values at a time, with a tail one by one): against a
// plain loop over the same values, for MACD's lines (its stick line counts
// from zero).
TEST_F(Model, LineRangesLeaveOutTheNoValueMarkerInfinitiesAndNaNs)
{
    auto u = Make();
    Install(*u, ModelBars(120, 10, 0.01f));
    u->LayoutPanes();
    u->SetPaneIndicator(1, FormulaNo("MACD"), 0, 0);
    FxtEntry* macd = u->geo.panes[1].entries[0];
    ASSERT_NE(macd, nullptr);
    // The draw type of each line decides how it counts, so the expected range is built from the
    // same formula record.
    const tag_INDEXINFO* info = GetCalcEngine()->GetIndexInfo(macd->kind, macd->formulaNo);
    ASSERT_NE(info, nullptr);
    const int n = u->data.barCount;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    uint32_t seed = 11;
    // A generator with a fixed seed repeats the same values on each run, so a failure can be
    // reproduced. It uses bits 8 to 23 of the state, and its unsigned overflow is well defined.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    struct Case {
        int wanted;   // wanted slots: the window's length
        int badEvery; // every so many values a bad one (0 none)
        int validOnly; // -1: all values; else only this one of the window valid
    };
    // The window is three bars shorter than the wanted slots, so these cases give lengths from 1
    // to 120. Short windows, whole blocks and blocks with a tail are all met.
    const Case cases[] = {{4, 0, -1}, {5, 3, -1}, {9, 2, -1}, {12, 5, -1}, {19, 4, -1}, {20, 0, 18}, {23, 7, 0},
        {33, 3, 31}, {40, 1, -1}, {57, 6, -1}, {60, 0, 9}, {123, 5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("slots " + std::to_string(c.wanted));
        u->geo.wantedSlots = c.wanted;
        u->LayoutBars(1, 0);
        const int first = u->geo.firstVisible, count = std::min(u->geo.visibleCount, n - first);
        // The start values are those of an entry without a range. If no line has a usable value in
        // the window, they are also the expected result.
        double mx = kFxtNoMax, mn = kFxtNoMin;
        for (int k = 0; k < macd->lineCount; ++k) {
            float* line = macd->lines[k];
            float hi = -inf, lo = inf;
            bool any = false;
            // Bars outside the window are filled too, so a calculation that reads past either end
            // can pick up a value the plain loop leaves out.
            for (int i = 0; i < n; ++i) {
                float v = (static_cast<float>(next()) - 32768.0f) / 700.0f;
                // Every seventh bar from the fourth is a zero, of alternating sign: bar 3 gets 0
                // and bar 10 gets -0.
                if (i % 7 == 3)
                    v = i % 2 ? 0.0f : -0.0f;
                const int w = i - first;
                // The offset in the window decides, so bad values move with the window: with
                // badEvery 3, offsets 1, 4 and 7 are bad.
                if ((c.validOnly >= 0 && w != c.validOnly) || (c.badEvery && w % c.badEvery == 1)) {
                    const float bad[] = {CalcInvalidValue(), nan, inf, -inf};
                    v = bad[next() % 4];
                }
                line[i] = v;
                if (w >= 0 && w < count && std::isfinite(v) && !IsInvalidValue(v)) {
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                    any = true;
                }
            }
            // Lines of draw type 255 take no part in the range, whatever they hold.
            if (!any || info->lines[k].drawType == 255)
                continue;
            // Sticks are drawn from the zero line, so zero belongs to their range: values from 2
            // to 5 count as 0 to 5.
            if (info->lines[k].drawType == 1) {
                hi = std::max(hi, 0.0f);
                lo = std::min(lo, 0.0f);
            }
            mx = std::max<double>(mx, hi);
            mn = std::min<double>(mn, lo);
        }
        u->CalcEntryRange(macd, first);
        // Exact equality is meant: the result has to be one of the values or zero, so no rounding
        // is allowed for.
        EXPECT_EQ(macd->maxValue, mx);
        EXPECT_EQ(macd->minValue, mn);
    }
}

TEST_F(Model, ValuesToPixelsAndBack)
{
    auto u = Make();
    Install(*u, ModelBars(120, 10, 0.05f));
    u->geo.wantedSlots = 133;
    u->LayoutPanes();
    u->LayoutBars(1, 0);
    // This is a reference, so the checks after each change of axis read the pane as it has been
    // laid out again.
    const FxtPane& p0 = u->geo.panes[0];
    EXPECT_EQ(u->ValueToY(0, p0.rawMin, 0), p0.plotRect.bottom);
    const int mid = u->ValueToY(0, (p0.rawMax + p0.rawMin) / 2, 0);
    // A pixel row stands for a band of values, so the way back may be off by as much as one pixel
    // is worth.
    EXPECT_NEAR(u->YToValue(0, mid), (p0.rawMax + p0.rawMin) / 2, 1.0 / p0.pixelsPerUnit);
    // Far outside: 0, never a wrapped coordinate.
    EXPECT_EQ(u->ValueToY(0, 1e12, 0), 0);
    EXPECT_EQ(u->ValueToY(0, -1e12, 0), 0);
    EXPECT_EQ(u->ValueToY(0, 12, 15), 0); // an empty slot

    // Logarithmic axis: a price of 0 or below maps like 0.0001.
    u->geo.axisMode = 4;
    u->LayoutBars(1, 1);
    EXPECT_EQ(u->ValueToY(0, 0, 0), u->ValueToY(0, 0.0001, 0));
    EXPECT_EQ(u->ValueToY(0, -5, 0), u->ValueToY(0, 0.0001, 0));
    // 12 lies inside the bars' prices of 10 to about 16. The way there and back must undo the
    // logarithm, with some room for whole pixels.
    const double v = u->YToValue(0, u->ValueToY(0, 12, 0));
    EXPECT_NEAR(v, 12, 0.1);

    // Percent axis; an open of 0 gives no base and nothing breaks.
    u->geo.axisMode = 3;
    u->LayoutBars(1, 1);
    // The percent axis is based on the open of the first visible bar, and pctMin is a fraction:
    // -0.02 on a base of 10 would mean 9.8.
    const double base = u->Bar(u->geo.firstVisible).open;
    EXPECT_EQ(u->PercentValueToY(0, base * (1 + u->geo.pctMin), 0), p0.plotRect.bottom);
    // Taking percentages of an open of 0 would divide by zero. The price must still land on a real
    // row and not on the 0 that stands for no position.
    u->bars()[u->geo.firstVisible].open = 0;
    u->LayoutBars(1, 1);
    EXPECT_NE(u->ValueToY(0, 12, 0), 0);
}

TEST_F(Model, FindBarByDate)
{
    auto u = Make();
    // Weeks dated by their Friday.
    std::vector<KLineBar> weeks = ModelBars(3, 10, 1);
    weeks[0].date = 20261204;
    weeks[1].date = 20261211;
    weeks[2].date = 20261218;
    Install(*u, weeks);
    u->SetPeriod(5);
    struct Case {
        int32_t date;
        int want;
    };
    // The newest bar dated on or before the date is found, not the week the date falls in:
    // 20261209 gives the bar of 20261204. A date before the first bar gives -1, one after the last
    // gives the last.
    for (const Case& c : {Case{20261209, 0}, Case{20261211, 1}, Case{20261216, 1}, Case{20261203, -1},
                          Case{20261225, 2}})
        EXPECT_EQ(u->FindBarByDate(c.date), c.want) << c.date;
    // Minute bars: the whole 32-bit value.
    std::vector<KLineBar> minutes = ModelBars(2, 10, 1);
    // The value is packed, with 1216 in the low 16 bits and 600 in the high ones; the shift binds
    // tighter than the or.
    minutes[0].date = 1216 | 600 << 16;
    minutes[1].date = 1216 | 630 << 16;
    Install(*u, minutes);
    u->SetPeriod(2);
    EXPECT_EQ(u->FindBarByDate(1216 | 630 << 16), 1);
    // Minute bars need an exact match, with no falling back to an earlier bar: 615 lies between
    // 600 and 630 and finds nothing.
    EXPECT_EQ(u->FindBarByDate(1216 | 615 << 16), -1);
    EXPECT_EQ(u->FindBarByDate(1215 | 630 << 16), -1);
}

TEST_F(Model, PaneRectanglesFromTheSplitTable)
{
    // The date strip takes 16 of the 616 pixels. The splits apply to the other 600, so the panes
    // end at 360, 480 and 600.
    auto u = Make(US_FXT_BIG, 800, 616);
    u->LayoutPanes();
    // 600 pixels of panes (the date strip below): 0.6, 0.8, 1.0.
    EXPECT_EQ(u->geo.panes[0].paneRect.bottom, 360);
    EXPECT_EQ(u->geo.panes[1].paneRect.bottom, 480);
    EXPECT_EQ(u->geo.panes[2].paneRect.bottom, 600);
    EXPECT_EQ(u->geo.panes[0].plotRect.top, 20);
    // The main pane leaves 12 pixels free at its bottom (360 - 12), the lower panes only 2 (480 -
    // 2). Both start their plot 20 pixels below their own top.
    EXPECT_EQ(u->geo.panes[0].plotRect.bottom, 348);
    EXPECT_EQ(u->geo.panes[1].plotRect.top, 380);
    EXPECT_EQ(u->geo.panes[1].plotRect.bottom, 478);
    EXPECT_EQ(u->geo.panes[0].paneRect.right, 800 - 43);
    EXPECT_EQ(u->geo.valueAxisRect.left, 800 - 43);
    // The setting is read at each layout, so the same unit changes without being built again: the
    // plot starts 16 pixels lower, at 36.
    UserSettings().FxtShowInfoDlg = 0;
    u->LayoutPanes();
    EXPECT_EQ(u->geo.panes[0].plotRect.top, 36);
}

} // namespace

namespace {

class KLineScreen : public klinetest::KLineFixture {};

// The analysis screen builds the K-line unit, which loads its bars from the
// local history when the terminal is offline.
TEST_F(KLineScreen, TheAnalysisScreenShowsTheUnitWithItsBars)
{
    WriteHistory(200);
    GdiResources().Build();
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
    view->OnInitialUpdate();
    // The size goes to the view twice, as a message for its own layout and as the widget's real
    // size, which the picture taken at the end uses.
    view->resize(1000, 600);
    view->show();
    view->SetScreenCode(0x20100, Share());
    // Pending events are handled before the checks, so work the view has queued is done by then.
    QApplication::processEvents();
    // The cast gives null both when there is no unit and when it is of another class, so the
    // assert below covers the two.
    auto* unit = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->stockNo, Share());
    EXPECT_EQ(unit->data.barsLoaded, 1);
    EXPECT_EQ(unit->data.barCount, 200);
    EXPECT_GT(unit->geo.visibleCount, 0);
    EXPECT_EQ(unit->geo.lastVisible, 199);
    // Only the saving is checked, not the pixels; the picture is there to be looked at.
    EXPECT_TRUE(view->grab().toImage().save(GalleryFile(QStringLiteral("kline_analysis_model.png")), "PNG"));
}

} // namespace
