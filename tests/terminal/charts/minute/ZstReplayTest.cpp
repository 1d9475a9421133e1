// The intraday replay: the screen's command 33294, the dialog's play on a
// fake clock (its timer driven by hand), the buttons, the stored speed and
// the section dates of a multi-day chart.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/minute/ZstReplay.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

namespace {

using zsttest::MinuteFixture;

class ZstReplayTest : public MinuteFixture {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    // Declared after the fake it points to, so it is taken down first and the route never outlives
    // its target.
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    void SetUp() override
    {
        MinuteFixture::SetUp();
        Connect();
        TableState().online = true;
        // The host stands in for the intraday screen.
        host->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
            // The screen handler takes three units; just the first place is filled, with the
            // host's chart.
            CUnit* units[3] = {host->units[0], nullptr, nullptr};
            return ZstReplayScreenMessage(host->GetSafeHwnd(), units, message, wParam, lParam, result);
        };
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before the base class takes the host
        // apart.
        host->onMessage = nullptr;
        MinuteFixture::TearDown();
    }
    std::unique_ptr<CZstUnit> Loaded(int replies = 1) { return LoadedUnit("000001", 0, replies); }
    // Counts the step messages of one kind the host received. Kind 4 is the timer's single minute,
    // 2 goes ten forward and 3 goes to the last minute.
    int Steps(WPARAM kind) const
    {
        int n = 0;
        for (const auto& m : host->Sent(UM_REPLAY_STEP))
            n += m.wParam == kind;
        return n;
    }
};

TEST_F(ZstReplayTest, PlaysOneMinuteEveryHalfSecondAtSpeed120)
{
    auto unit = Loaded();
    ASSERT_GT(unit->loadedCount, 20);
    ZstReplaySpeed() = 0; // a stored 0 starts at 120
    bool ran = false;
    // Stands in for the modal loop: the body runs inside the SendMessage below, while the dialog
    // exists.
    fakeDesktop.runModal = [&](plat::Dialog& d) {
        auto& dlg = dynamic_cast<CZstReplayDlg&>(d);
        ran = true;
        // Opening the dialog already starts the replay, which is why the chart falls back to one
        // minute before anything is played.
        dlg.OnInitDialog();
        dlg.show();
        EXPECT_EQ(dlg.GetDlgItemInt(1724), 120);
        EXPECT_EQ(unit->replayActive, 1);
        EXPECT_EQ(unit->displayedCount, 1);
        // OnPlay reads the button's state, so the check mark has to be set before the call, as a
        // real click would do.
        dlg.CheckDlgButton(1412, BST_CHECKED);
        dlg.OnPlay();
        EXPECT_EQ(dlg.timerArmed, 1);
        EXPECT_FALSE(dlg.item(1724)->isEnabled());
        EXPECT_EQ(dlg.item(1412)->property("text").toString(), zsttest::ShownText("暂停"));
        QApplication::processEvents();
        SaveImage(dlg.grab().toImage(), "zst_replay_dialog");
        // The fake clock: one timer tick is 100 ms; 2 s of it.
        for (int tick = 1; tick <= 20; ++tick) {
            dlg.OnTimer(kZstReplayTimer);
            // 120 minutes of chart per minute is one step in 500 ms, or five ticks of 100 ms. Tick
            // 4 gives 0 steps, tick 5 gives 1 and tick 20 gives 4.
            EXPECT_EQ(Steps(4), tick / 5) << tick;
        }
        // The minute shown at the start plus four steps.
        EXPECT_EQ(unit->displayedCount, 5);
        // The last loaded minute while playing; further steps stay there.
        dlg.OnLast();
        EXPECT_EQ(Steps(3), 1);
        EXPECT_EQ(unit->displayedCount, unit->loadedCount);
        // Ten ticks are two more steps, and neither may run past the loaded data.
        for (int tick = 0; tick < 10; ++tick)
            dlg.OnTimer(kZstReplayTimer);
        EXPECT_EQ(unit->displayedCount, unit->loadedCount);
        dlg.OnBack();
        EXPECT_EQ(unit->displayedCount, unit->loadedCount - 10);
        dlg.OnFirst();
        EXPECT_EQ(unit->displayedCount, 1);
        dlg.OnForward();
        // One minute plus a jump of ten.
        EXPECT_EQ(unit->displayedCount, 11);
        // Each step names its minute to the lists.
        const auto times = host->Sent(5087);
        EXPECT_FALSE(times.empty());
        if (!times.empty()) {
            EXPECT_EQ(times.front().wParam, 1u); // the start
            EXPECT_EQ(times.front().lParam, 540);
            EXPECT_EQ(times.back().wParam, 2u);
            // Eleven minutes shown means the last has index 10, since bars count from zero.
            EXPECT_EQ(static_cast<int>(times.back().lParam), BarIndexToMinute(10, 1, unit->sessions));
        }
        QApplication::processEvents();
        SaveImage(host->image, "zst_replay_chart");
        // A faster speed for the next time; closing stops the replay.
        dlg.CheckDlgButton(1412, BST_UNCHECKED);
        // With the button unchecked this pauses the play, so the speed can be edited again.
        dlg.OnPlay();
        dlg.SetDlgItemInt(1724, 600);
        dlg.OnCancel();
        return IDCANCEL;
    };
    SendMessage(host->GetSafeHwnd(), WM_COMMAND, kCmdZstReplay, 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(unit->replayActive, 0);
    EXPECT_EQ(unit->displayedCount, unit->loadedCount);
    EXPECT_EQ(ZstReplaySpeed(), 600u);
}

TEST_F(ZstReplayTest, SpeedsOutsideTheRangeAreRefused)
{
    auto unit = Loaded();
    // Answers the message box of a refused speed at once, so the test does not wait for a user.
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    CZstReplayDlg dlg(host->GetSafeHwnd());
    // A stored speed just above the limit of 600 is dropped for the usual 120.
    ZstReplaySpeed() = 601;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.speed, 120u);
    struct Case {
        int value;
        bool ok;
        int every; // timer ticks per step
    } cases[] = {{0, false, 0}, {601, false, 0}, {1, true, 600}, {300, true, 2}, {301, true, 1}, {600, true, 1}};
    for (const Case& c : cases) {
        dlg.SetDlgItemInt(1724, c.value);
        EXPECT_EQ(dlg.DoDataExchange(), c.ok) << c.value;
        if (!c.ok)
            continue;
        host->sent.clear();
        for (int i = 0; i < c.every; ++i)
            dlg.OnTimer(kZstReplayTimer);
        EXPECT_EQ(Steps(4), 1) << c.value;
        // The tick counter is cleared so the next speed counts from its own start.
        dlg.ticks = 0;
    }
}

TEST_F(ZstReplayTest, ARefusedStartShowsWhyAndOpensNoDialog)
{
    auto unit = MakeUnit(0);
    // The security is bound but no data is requested, which is what makes the start fail.
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    bool ran = false;
    fakeDesktop.runModal = [&](plat::Dialog&) {
        ran = true;
        return IDCANCEL;
    };
    SendMessage(host->GetSafeHwnd(), WM_COMMAND, kCmdZstReplay, 0);
    EXPECT_FALSE(ran);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], zsttest::ShownText("数据不全，不能进行分时重播!"));
}

TEST_F(ZstReplayTest, MultiDayStepsAnnounceEachSectionsDate)
{
    ChartGlobals().multiDayOn = 1;
    ChartGlobals().multiDayCount = 2;
    // Three replies: today and the two past days.
    auto unit = Loaded(3);
    ASSERT_EQ(unit->multiDay, 1);
    ASSERT_EQ(unit->pastDays, 2);
    const int total = unit->totalMinutes;
    ASSERT_EQ(unit->ProcessMsg(UM_REPLAY, 1, 0), 1);
    // The count runs from today's first minute, so past sections are negative. With 240 minutes a
    // day the oldest section's first minute would be 1 - 480 = -479.
    EXPECT_EQ(unit->displayedCount, 1 - 2 * total);
    // The first step stands on the oldest section's first minute.
    unit->ProcessMsg(UM_REPLAY_STEP, 4, 0);
    auto dates = host->Sent(kMsgZstSectionDate);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(static_cast<int>(dates[0].wParam), unit->dayDate[0]);
    // Ten at a time through the section: the next section's date when it is reached.
    host->sent.clear();
    // One step more than a section holds: with 240 minutes, 25 steps of ten cover 250 and so cross
    // into the next day.
    for (int i = 0; i < total / 10 + 1; ++i)
        unit->ProcessMsg(UM_REPLAY_STEP, 2, 0);
    dates = host->Sent(kMsgZstSectionDate);
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(static_cast<int>(dates[0].wParam), unit->dayDate[1]);
    // The last: today's section, the data date.
    host->sent.clear();
    unit->ProcessMsg(UM_REPLAY_STEP, 3, 0);
    dates = host->Sent(kMsgZstSectionDate);
    ASSERT_EQ(dates.size(), 1u);
    // Today has no entry among the past days' dates, so its section is announced with the table's
    // data date.
    EXPECT_EQ(static_cast<int>(dates[0].wParam), TableState().dataDate);
    EXPECT_EQ(unit->displayedCount, unit->loadedCount);
}

} // namespace
