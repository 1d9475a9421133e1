// The information mines: slots by minute, the 45-second title cache on a
// pinned clock, the library's answers, the keyboard walk with the pointer.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include <QCursor>

#include <cstring>

namespace {

using zsttest::MinuteFixture;

// Builds one title as the library would deliver it. The time is a decimal hhmmss, so 100512 is
// 10:05:12 and 91000 is 09:10:00. The record starts zeroed and marked valid, and snprintf cuts a
// long text and ends it with a zero.
ext_info_title Title(int hhmmss, const char* text, int16_t kind = 0, int16_t type = 0)
{
    ext_info_title t{};
    t.kind = kind;
    t.valid = 1;
    t.time = hhmmss;
    std::snprintf(t.title, sizeof t.title, "%s", text);
    t.type = type;
    return t;
}

class ZstMines : public MinuteFixture {
protected:
    // Binds a new unit to security 000001 by message 5084. No minute data is requested here, so a
    // test that needs points has to fill them in itself.
    std::unique_ptr<CZstUnit> Bound(int style = 0)
    {
        auto unit = MakeUnit(style);
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
        return unit;
    }
};

TEST_F(ZstMines, SlotsByMinute)
{
    auto unit = Bound();
    // The order matters: slots are expected in the order their minutes first appear in this list,
    // not sorted by time.
    unit->mineTitles = {
        Title(91000, "before the open"), Title(114500, "between the sessions"), Title(100512, "first at 10:05"),
        Title(160000, "after the close"), Title(100559, "second at 10:05"), Title(133000, "typed", 5, 4),
        Title(133010, "typed, out of range", 1, 9),
    };
    unit->mineCount = static_cast<int>(unit->mineTitles.size());
    unit->BuildMineSlots();
    struct Slot {
        int minute, count, first, kind, type;
    } want[] = {
        {570, 1, 0, 1, 0}, {780, 1, 1, 1, 0}, {605, 2, 2, 1, 0}, {900, 1, 3, 1, 0}, {810, 2, 5, 0, 4},
    };
    ASSERT_EQ(unit->mineSlotCount, static_cast<int>(std::size(want)));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const ZstMineSlot& s = unit->mineSlots[i];
        EXPECT_EQ(s.minute, want[i].minute);
        EXPECT_EQ(s.count, want[i].count);
        EXPECT_EQ(s.first, want[i].first);
        EXPECT_EQ(s.kind, want[i].kind);
        EXPECT_EQ(s.type, want[i].type);
    }
    // A count of 0 keeps the slots as they are.
    unit->mineCount = 0;
    unit->BuildMineSlots();
    EXPECT_EQ(unit->mineSlotCount, 5);
}

TEST_F(ZstMines, TitlesAreCachedForFortyFiveSeconds)
{
    VistomeSession().connected = true;
    VistomeMines().titles = {Title(100000, "one"), Title(100100, "two")};
    // The clock is pinned before the first request because the age of the cached titles is
    // measured from it.
    SetClock(10, 0, 0);
    auto first = Bound();
    first->RequestMines();
    EXPECT_EQ(VistomeMines().asks, 1);
    EXPECT_EQ(VistomeMines().lastAskCode, "000001");
    EXPECT_EQ(VistomeMines().lastAskDates[0], 20261216);
    EXPECT_EQ(VistomeMines().lastAskDates[1], 20261216);
    // The answer arrives through the event loop, so the test has to spin until the titles are
    // there.
    ASSERT_TRUE(Spin([&] { return first->mineCount == 2; }));
    EXPECT_EQ(first->mineSlotCount, 2);

    // Both steps use a fresh unit for the same security, and asks is the running total. At 44
    // seconds the first answer still serves; at exactly 45 it has expired and a second question
    // goes out.
    struct Step {
        int second;
        int asks;
    } steps[] = {{44, 1}, {45, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.second);
        SetClock(10, 0, s.second);
        auto again = Bound();
        again->RequestMines();
        EXPECT_EQ(VistomeMines().asks, s.asks);
        if (s.asks == 1) {
            // From the cache at once.
            EXPECT_EQ(again->mineCount, 2);
            EXPECT_EQ(again->mineSlotCount, 2);
        } else {
            // The expired titles are not shown meanwhile: the new unit stays empty until the
            // second answer comes in.
            EXPECT_EQ(again->mineCount, 0);
            ASSERT_TRUE(Spin([&] { return again->mineCount == 2; }));
        }
        // The unit is destroyed at the end of this pass, so the host must let go of it first.
        host->units[0] = nullptr;
    }
    // Not connected: nothing asked, nothing shown.
    VistomeSession().connected = false;
    // At 10:05:00 the answer of 10:00:45 is far past its 45 seconds, so the cache cannot supply
    // titles here. The total stays at the two earlier questions.
    SetClock(10, 5, 0);
    auto off = Bound();
    off->RequestMines();
    EXPECT_EQ(VistomeMines().asks, 2);
    EXPECT_EQ(off->mineCount, 0);
}

TEST_F(ZstMines, AnswersThatLeaveNoTitles)
{
    VistomeSession().connected = true;
    auto unit = Bound();
    // An answer for another security is not the unit's.
    VistomeMines().titles = {Title(100000, "one")};
    // The code passed in decides whether the waiting titles are taken. Without its first two
    // characters 000001 is 0001, that is 1, so 1234 is refused.
    unit->OnMineTitles(1234);
    EXPECT_EQ(unit->mineCount, 0);
    // The unit's own (the code without its first two characters) is.
    unit->OnMineTitles(1);
    EXPECT_EQ(unit->mineCount, 1);
    // An empty answer keeps the titles.
    VistomeMines().titles.clear();
    // Code 0 is accepted by the unit too, as the later calls show, so it is the empty list that
    // leaves the old title standing.
    unit->OnMineTitles(0);
    EXPECT_EQ(unit->mineCount, 1);
    // A first record not marked valid empties them, and nothing is cached.
    ClearZstMineCache();
    VistomeMines().titles = {Title(100000, "bad"), Title(100100, "two")};
    // One bad first record discards the whole answer: the second title is valid and is dropped as
    // well.
    VistomeMines().titles[0].valid = 0;
    unit->OnMineTitles(0);
    EXPECT_EQ(unit->mineCount, 0);
    EXPECT_EQ(unit->mineSlotCount, 0);
    // The cache was cleared just before, so a count of 0 shows that the bad answer was not stored.
    EXPECT_EQ(ZstMineCache(unit->stockNo)->count, 0);
    // The title text is read inside its record only.
    ext_info_title full = Title(100000, "");
    // The field is filled to its last byte with no closing zero, so the reader has to stop at the
    // field's size.
    std::memset(full.title, 'A', sizeof full.title);
    VistomeMines().titles = {full};
    unit->OnMineTitles(0);
    ASSERT_EQ(unit->mineSlotCount, 1);
    unit->selectedMine = 0;
    // The pointer is put on the target beforehand. StepMine then goes straight on to the
    // cross-hair and the tip, instead of spending the call on moving the pointer.
    const QPoint target(unit->rect.left + 55, 20);
    QCursor::setPos(target);
    unit->StepMine();
    const std::string tip = unit->tooltipText;
    ASSERT_GE(tip.size(), 90u);
    // Bytes read from beyond the field would land at the end of the tip and spoil this tail.
    EXPECT_EQ(tip.substr(tip.size() - 90), std::string(90, 'A'));
}

TEST_F(ZstMines, StepMineMovesThePointerThenTheCrossHair)
{
    auto unit = Bound();
    // A flat price equal to the previous close puts the line on the middle of the price pane,
    // which is why the cross-hair is expected at geo.middle below.
    unit->quote.prevClose = 10;
    unit->loadedCount = unit->displayedCount = 60;
    for (int i = 0; i < 60; ++i) {
        // The points run from 571 to 630, 09:31 to 10:30, so the titles' minute 610 has a point to
        // stand on.
        unit->points[i].minute = static_cast<uint16_t>(571 + i);
        unit->points[i].price = unit->points[i].average = 10;
    }
    unit->UpdateReferencePrice();
    unit->CalcScale();
    std::vector<ext_info_title> titles;
    // Ten titles in one minute make a single slot holding more than the eight a tip lists.
    for (int i = 0; i < 10; ++i)
        titles.push_back(Title(101000, ("title " + std::to_string(i)).c_str()));
    unit->mineTitles = titles;
    unit->mineCount = 10;
    unit->BuildMineSlots();
    ASSERT_EQ(unit->mineSlotCount, 1);

    // The pointer starts away from the target, so the first step only moves it. It shows no tip
    // and drops the selection to -1.
    QCursor::setPos(QPoint(400, 300));
    unit->selectedMine = 0;
    unit->StepMine();
    const QPoint target(55, 20);
    EXPECT_EQ(QCursor::pos(), target);
    EXPECT_EQ(unit->selectedMine, -1);
    EXPECT_TRUE(unit->tooltipText.empty());

    // The first step reset the selection, so it has to be made again before the second can act on
    // it.
    unit->selectedMine = 0;
    unit->StepMine();
    EXPECT_EQ(QCursor::pos(), target);
    EXPECT_EQ(unit->cursorShown, 1);
    // 10:10 is minute 10 * 60 + 10 = 610, and -1 stands for today's section. The cross-hair sits
    // three pixels right of that minute.
    EXPECT_EQ(unit->cursorPos.x, unit->MinuteToX(610, -1) + 3);
    EXPECT_EQ(unit->cursorPos.y, unit->geo.middle);
    // Eight titles, then the ellipsis.
    const std::string& tip = unit->tooltipText;
    EXPECT_EQ(tip.rfind("........"), tip.size() - 8);
    EXPECT_NE(tip.find("title 7"), std::string::npos);
    EXPECT_EQ(tip.find("title 8"), std::string::npos);
    EXPECT_TRUE(unit->tooltipActive);
}

TEST_F(ZstMines, InformationPagesFollowTheChart)
{
    std::vector<int> pages;
    // Notes which page the chart asks the frame to bring up, in order of the requests.
    qortest::TestHost().showAssistPage = [&](int index) { pages.push_back(index); };
    auto unit = Bound();
    unit->mineTitles = {Title(100000, "one")};
    unit->mineCount = 1;
    // Without the frame's pages the library gets nothing to draw into.
    unit->ProcessMsg(2259, 0, 0);
    EXPECT_EQ(pages, std::vector<int>{4});
    EXPECT_TRUE(VistomeMines().shows.empty());
    // The frame's information pages of kinds 1 to 3.
    qortest::TestHost().assistPage = [](int kind) { return reinterpret_cast<HWND>(uintptr_t(0x100 + kind)); };
    pages.clear();
    unit->ProcessMsg(2259, 0, 0);
    EXPECT_EQ(pages, std::vector<int>{4});
    ASSERT_GE(VistomeMines().shows.size(), 2u);
    EXPECT_EQ(VistomeMines().shows[0].pageKind, 1);
    EXPECT_EQ(VistomeMines().shows[0].count, 1);
    EXPECT_EQ(VistomeMines().shows[0].window, reinterpret_cast<HWND>(0x101));
    EXPECT_EQ(VistomeMines().shows[1].pageKind, 2);
    EXPECT_EQ(VistomeMines().shows[1].window, reinterpret_cast<HWND>(0x102));
    // The news titles: the pages only while the bar shows or when asked.
    VistomeMines().shows.clear();
    VistomeMines().news.resize(3);
    // With a first parameter of 0 the titles are reread and counted, but no page is brought up or
    // filled.
    unit->ProcessMsg(AppGlobals().msgReReadGgbw, 0, 0);
    EXPECT_EQ(unit->newsCount, 3);
    EXPECT_TRUE(VistomeMines().shows.empty());
    // With 1 the user asked for the news: page 6 comes up and the library draws into the page of
    // kind 3.
    unit->ProcessMsg(AppGlobals().msgReReadGgbw, 1, 0);
    EXPECT_EQ(pages.back(), 6);
    ASSERT_EQ(VistomeMines().shows.size(), 1u);
    EXPECT_EQ(VistomeMines().shows[0].pageKind, 3);
    EXPECT_EQ(VistomeMines().shows[0].count, 3);
    EXPECT_EQ(VistomeMines().shows[0].window, reinterpret_cast<HWND>(0x103));
}

// The frame's own states, given through the shell's hooks, steer the chart
// rather than the chart's fallback values.
TEST_F(ZstMines, TheFramesBarAndBroadcastStatesComeThroughTheShell)
{
    auto unit = Bound();
    qortest::TestHost().assistPage = [](int kind) { return reinterpret_cast<HWND>(uintptr_t(0x100 + kind)); };
    VistomeMines().news.resize(2);
    bool shown = true;
    qortest::TestHost().assistBarVisible = [&] { return shown; };
    // The fallback is set against the hook's answer here and again further down, so a chart that
    // read the fallback would fail in both directions.
    ZstAssistBarVisible() = false;
    unit->ProcessMsg(AppGlobals().msgReReadGgbw, 0, 0);
    ASSERT_EQ(VistomeMines().shows.size(), 1u);
    EXPECT_EQ(VistomeMines().shows[0].pageKind, 3);
    shown = false;
    ZstAssistBarVisible() = true;
    unit->ProcessMsg(AppGlobals().msgReReadGgbw, 0, 0);
    // Still the one entry of the first message: with the bar hidden by the hook, nothing was
    // added.
    EXPECT_EQ(VistomeMines().shows.size(), 1u);

    // Timer 17477 blinks only while the frame's state is "new" (1).
    int state = 1;
    qortest::TestHost().broadcastState = [&] { return state; };
    ZstBroadcastState() = 0;
    const int before = unit->blink;
    unit->ProcessMsg(UM_TIMER, 17477, 0);
    EXPECT_NE(unit->blink, before);
    // The hook reads this variable at the time of the call, so changing it is enough to change the
    // frame's state.
    state = 2;
    ZstBroadcastState() = 1;
    const int after = unit->blink;
    unit->ProcessMsg(UM_TIMER, 17477, 0);
    EXPECT_EQ(unit->blink, after);
    // The fallback values outlive this test, so they are put back for the ones that follow.
    ZstAssistBarVisible() = false;
    ZstBroadcastState() = 0;
}

} // namespace
