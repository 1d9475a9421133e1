// The K-line unit's messages and keys: the period and reset rows, the pane
// count with its clamps, the cursor keys at the ends of the bars, the
// interval marks, Delete, the tab list and the period cycle, and the
// indicator and signal-formula commands.

#include "tests/terminal/charts/kline/KLineFixture.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/market/UserSettingsRecord.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <cstring>

namespace {

using klinetest::KLineFixture;

constexpr unsigned kCtrl = 0x04000000u;

// A message as the box shows it.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

class KInput : public KLineFixture {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    unitfakes::FakeChartDialogs fakeDialogs;
    plat::ScopedRoute<ChartDialogs> fakeDialogsRoute{&fakeDialogs};
    void SetUp() override
    {
        KLineFixture::SetUp();
        TableState().online = false;
        FxtSignals() = FxtSignalMemory{};
        fakeDesktop.modifiers = [this] { return mods; };
        fakeDesktop.setCursorPos = [](int, int) {};
    }
    void TearDown() override
    {
        FxtSignals() = FxtSignalMemory{};
        KLineFixture::TearDown();
    }
    // A unit that has read its local bars and laid out its panes.
    std::unique_ptr<CFxtUnit> Loaded(int days = 300, int width = 800, int height = 600)
    {
        WriteHistory(days);
        auto u = Make(US_FXT_BIG, width, height, Share());
        EXPECT_EQ(u->ProcessMsg(UM_RESET, 0, 0), 1);
        u->LayoutPanes();
        u->LayoutBars(1, 0);
        return u;
    }
    int Key(CFxtUnit& u, uint32_t key, uint32_t repeat = 1, unsigned m = 0)
    {
        mods = m;
        const int r = u.ProcessMsg(UM_KEYDOWN, key, repeat);
        mods = 0;
        return r;
    }
    static const char* PaneName(const CFxtUnit& u, int pane)
    {
        return u.geo.panes[pane].entries[0] ? u.geo.panes[pane].entries[0]->name : "";
    }
    unsigned mods = 0;
};

TEST_F(KInput, PendingPeriodCodesAndTheUnboundUnit)
{
    WriteHistory(10);
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    struct Case {
        uint32_t code;
        int period, index;
    };
    for (const Case& c : {Case{12, 4, 5}, Case{7, 7, 0}, Case{0, 0, 1}, Case{11, 11, 11}, Case{255, 4, 5}}) {
        u->ProcessMsg(UM_PENDING_PERIOD, c.code, 0);
        EXPECT_EQ(u->period, c.period) << c.code;
        EXPECT_EQ(u->periodIndex, c.index) << c.code;
        EXPECT_EQ(u->data.barsLoaded, 0) << c.code; // nothing is read yet
    }
    // An unbound unit takes keys, mouse and commands without effect.
    auto none = Make(US_FXT_BIG, 800, 600);
    for (uint32_t m : {uint32_t(UM_KEYDOWN), uint32_t(UM_MOUSEFIRST), uint32_t(UM_MOUSEFIRST + 5),
                       uint32_t(UM_WINDOW_COUNT), uint32_t(UM_RESET), uint32_t(UM_DAY_STEP)})
        EXPECT_EQ(none->ProcessMsg(m, 37, MAKELPARAM(10, 10)), 0) << m;
    EXPECT_EQ(none->ProcessMsg(UM_PAINT, 0, 0), 1);
    EXPECT_EQ(none->data.barCount, 0);
}

TEST_F(KInput, AResetOnlineWithWparamOneWaitsWithoutARequest)
{
    WriteHistory(50);
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    TableState().online = true;
    EXPECT_EQ(u->ProcessMsg(UM_RESET, 1, 0), 1);
    EXPECT_EQ(u->data.requests, 0);
    EXPECT_EQ(u->data.awaitingBars, 1);
    EXPECT_EQ(u->data.barsLoaded, 0);
    EXPECT_EQ(u->data.barCount, 0);
    EXPECT_EQ(u->geo.visibleCount, 0);
    EXPECT_EQ(u->geo.wantedSlots, u->geo.defaultSlots + 3);
    // Offline the same reset reads the local bars at once.
    TableState().online = false;
    EXPECT_EQ(u->ProcessMsg(UM_RESET, 1, 0), 1);
    EXPECT_EQ(u->data.barsLoaded, 1);
    EXPECT_EQ(u->data.barCount, 50);
}

TEST_F(KInput, PaneCountIsClampedAndRemovedIndicatorsComeBack)
{
    auto u = Loaded(120);
    ASSERT_EQ(u->geo.paneCount, 3);
    const std::string one = PaneName(*u, 1), two = PaneName(*u, 2);
    u->ProcessMsg(UM_WINDOW_COUNT, 1, 1);
    EXPECT_EQ(u->geo.paneCount, 1);
    EXPECT_EQ(u->data.removedCount, 2);
    EXPECT_EQ(UserSettings().FavUseZb[0], one);
    EXPECT_EQ(UserSettings().FavUseZb[1], two);
    u->ProcessMsg(UM_WINDOW_COUNT, 3, 1);
    ASSERT_EQ(u->geo.paneCount, 3);
    EXPECT_EQ(PaneName(*u, 1), one);
    EXPECT_EQ(PaneName(*u, 2), two);
    EXPECT_GT(u->geo.panes[1].entries[0]->capacity, 0);
    // 0 keeps the main pane; 17 stops at sixteen.
    u->ProcessMsg(UM_WINDOW_COUNT, 0, 1);
    EXPECT_EQ(u->geo.paneCount, 1);
    EXPECT_NE(u->geo.panes[0].entries[0], nullptr);
    u->ProcessMsg(UM_WINDOW_COUNT, 17, 1);
    EXPECT_EQ(u->geo.paneCount, 16);
    for (int i = 1; i < 16; ++i)
        EXPECT_NE(u->geo.panes[i].entries[0], nullptr) << i;
    EXPECT_LT(u->geo.activePane, 16);
}

TEST_F(KInput, DayStepsOnlyInTheDayPeriod)
{
    auto u = Loaded(60);
    u->ProcessMsg(UM_PENDING_PERIOD, 5, 0);
    EXPECT_EQ(u->ProcessMsg(UM_DAY_STEP, 1, 0), 0);
    u->ProcessMsg(UM_PENDING_PERIOD, 4, 0);
    const int32_t date = u->ProcessMsg(UM_DAY_STEP, 0, 0);
    EXPECT_EQ(date, u->Bar(u->input.keyCursorIndex).date);
    EXPECT_EQ(FxtDayShared().dayBar.date, date);
    EXPECT_FLOAT_EQ(FxtDayShared().previousClose, u->Bar(u->input.keyCursorIndex - 1).close);
}

TEST_F(KInput, CursorStepsScrollsAndStopsAtTheEnds)
{
    auto u = Loaded(300);
    ASSERT_EQ(u->geo.lastVisible, 299);
    // The first Left places the cursor on the last visible bar.
    EXPECT_EQ(Key(*u, 37), 1);
    EXPECT_EQ(u->input.keyCursorOn, 1);
    EXPECT_EQ(u->input.keyCursorIndex, 299);
    // Right at the newest bar moves nothing, however often.
    for (int i = 0; i < 3; ++i) {
        Key(*u, 39);
        EXPECT_EQ(u->input.keyCursorIndex, 299);
    }
    EXPECT_GT(u->input.endPresses & 0xFFFF, 1);
    Key(*u, 37);
    EXPECT_EQ(u->input.keyCursorIndex, 298);
    EXPECT_EQ(u->input.endPresses, 0);
    EXPECT_EQ(u->input.homePresses, 0);
    // Ctrl steps 4 x (9r - 8) bars: 4 for one press, 40 with a repeat of 2.
    Key(*u, 37, 1, kCtrl);
    EXPECT_EQ(u->input.keyCursorIndex, 294);
    Key(*u, 37, 2, kCtrl);
    EXPECT_EQ(u->input.keyCursorIndex, 254);
    Key(*u, 39, 2, kCtrl);
    EXPECT_EQ(u->input.keyCursorIndex, 294);
    // Past the left edge the window scrolls with the cursor.
    const int first = u->geo.firstVisible;
    Key(*u, 37, 8, kCtrl); // 256 bars
    EXPECT_EQ(u->input.keyCursorIndex, 38);
    EXPECT_LT(u->geo.firstVisible, first);
    EXPECT_EQ(u->input.keyCursorIndex, u->geo.firstVisible);
    // Odd repeat counts neither hang nor leave the bars.
    Key(*u, 37, 10000, kCtrl);
    EXPECT_EQ(u->input.keyCursorIndex, 0);
    EXPECT_EQ(u->geo.firstVisible, 0);
    Key(*u, 39, 0);
    EXPECT_EQ(u->input.keyCursorIndex, 1);
    // Esc hides it and is the view's when no cursor is left.
    EXPECT_EQ(Key(*u, 27), 1);
    EXPECT_EQ(u->input.keyCursorOn, 0);
    EXPECT_EQ(u->input.cursorIndex, -1);
    EXPECT_EQ(Key(*u, 27), 0);
}

TEST_F(KInput, HomeMovesOnTheFirstFourPressesOfARun)
{
    auto u = Loaded(300);
    Key(*u, 37);
    u->ScrollBars(-100, 1);
    for (int press = 1; press <= 5; ++press) {
        u->ScrollBars(-1, 1);
        Key(*u, 36);
        if (press <= 4)
            EXPECT_EQ(u->input.keyCursorIndex, u->geo.firstVisible) << press;
        else
            EXPECT_EQ(u->input.keyCursorIndex, u->geo.firstVisible + 1) << press;
    }
    EXPECT_EQ(u->input.homePresses & 0xFFFF, 5);
    // Ctrl+Home goes to the first bar once per run.
    Key(*u, 35);
    Key(*u, 36, 1, kCtrl);
    EXPECT_EQ(u->input.keyCursorIndex, 0);
    EXPECT_EQ(u->geo.firstVisible, 0);
    EXPECT_NE(u->input.homePresses & 0x10000, 0);
}

TEST_F(KInput, SpaceTwiceOnOneBarGivesAOneBarInterval)
{
    auto u = Loaded(100);
    std::vector<std::pair<int, int>> asked;
    fakeDialogs.runIntervalStats = [&](CFxtUnit&, int a, int b) { asked.emplace_back(a, b); };
    Key(*u, 32); // no cursor: nothing to mark
    EXPECT_EQ(u->input.spanStart, -1);
    Key(*u, 37);
    Key(*u, 32);
    EXPECT_EQ(u->input.spanStart, 99);
    EXPECT_EQ(u->input.spanEnd, -1);
    Key(*u, 32);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(99, 99));
    EXPECT_EQ(u->input.spanStart, -1);
    EXPECT_EQ(u->input.spanEnd, -1);
    // Marks across bars come in order; Esc drops a half-made one.
    Key(*u, 32);
    Key(*u, 37);
    Key(*u, 37);
    Key(*u, 32);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], std::make_pair(97, 99));
    Key(*u, 32);
    Key(*u, 27);
    EXPECT_EQ(u->input.spanStart, -1);
}

TEST_F(KInput, TabListWrapsBothWaysAndAnEmptyListIsSafe)
{
    auto u = Loaded(100);
    UserSettingsRecord& s = UserSettings();
    s.OftenUseZb[0] = "KDJ";
    s.OftenUseZb[1] = "RSI";
    s.OftenUseZb[2] = "WR";
    s.nOftenUseZb = 3;
    const int n = 3;
    FxtSignals().tabPosition = 0;
    Key(*u, 111); // '/': from the first name to the last
    EXPECT_EQ(FxtSignals().tabPosition, n - 1);
    EXPECT_STREQ(PaneName(*u, u->geo.activePane), s.OftenUseZb[size_t(n - 1)].c_str());
    Key(*u, 106); // '*': and on to the first
    EXPECT_EQ(FxtSignals().tabPosition, 0);
    EXPECT_STREQ(PaneName(*u, u->geo.activePane), s.OftenUseZb[0].c_str());
    s.nOftenUseZb = 0;
    EXPECT_EQ(Key(*u, 106), 1);
    EXPECT_EQ(Key(*u, 111), 1);
    EXPECT_EQ(FxtSignals().tabPosition, 0);
}

TEST_F(KInput, PeriodKeysWalkTheCycle)
{
    auto u = Loaded(100);
    u->ProcessMsg(UM_PENDING_PERIOD, 11, 0);
    EXPECT_EQ(u->periodCycleIndex, 11);
    Key(*u, 119); // F8 from the year to 1 minute
    EXPECT_EQ(u->period, 7);
    EXPECT_EQ(u->periodCycleIndex, 0);
    EXPECT_EQ(u->periodChangedByKey, 0); // the reload of the new period clears it
    u->ProcessMsg(UM_PENDING_PERIOD, 4, 0);
    u->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(u->ProcessMsg(UM_CHAR, '[', 0), 0);
    EXPECT_EQ(u->period, 8);
    u->ProcessMsg(UM_PENDING_PERIOD, 7, 0);
    u->ProcessMsg(UM_RESET, 0, 0);
    u->ProcessMsg(UM_CHAR, '[', 0);
    EXPECT_EQ(u->period, 11);
}

TEST_F(KInput, DeleteBySelectionKind)
{
    auto u = Loaded(120);
    ASSERT_EQ(u->geo.paneCount, 3);
    const int formula = u->geo.panes[2].entries[0]->formulaNo;
    u->input.selection = FxtSelection{};
    u->input.selection.selActive = 1;
    u->input.selection.selPane = 2;
    u->input.selection.selKind = FXK_INDICATOR;
    u->input.selection.selEntry = 0;
    Key(*u, 46);
    EXPECT_EQ(u->geo.paneCount, 2); // its only indicator took the pane with it
    EXPECT_EQ(u->input.selection.selActive, 0);
    ASSERT_EQ(u->data.removedCount, 1);
    EXPECT_EQ(u->data.removedIndicators[0].formulaNo, formula);
    // A trade system goes with its caption.
    const int ts = GetCalcEngine()->GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    ASSERT_EQ(u->ProcessMsg(UM_KLINE_SIGNALS, 1, uint32_t(ts)), 0);
    ASSERT_NE(u->tradeSysCaption.entry, nullptr);
    for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
        if (u->geo.panes[0].entries[k]->kind == FXK_TRADESYS) {
            u->input.selection = FxtSelection{};
            u->input.selection.selActive = 1;
            u->input.selection.selKind = FXK_TRADESYS;
            u->input.selection.selEntry = int16_t(k);
        }
    Key(*u, 46);
    EXPECT_EQ(u->tradeSysCaption.entry, nullptr);
    EXPECT_EQ(u->HasSignalFormula(), 0);
    // Nothing selected: nothing goes.
    const int panes = u->geo.paneCount;
    Key(*u, 46);
    EXPECT_EQ(u->geo.paneCount, panes);
}

TEST_F(KInput, KeysBeforeTheBarsAreLeftToTheView)
{
    WriteHistory(10);
    auto u = Make(US_FXT_BIG, 800, 600, Share());
    for (uint32_t key : {37u, 39u, 36u, 35u, 38u, 40u, 32u, 46u, 13u, 106u})
        EXPECT_EQ(Key(*u, key), 0) << key;
    EXPECT_EQ(Key(*u, 33), 1); // Page Up and Down refresh the (empty) texts
    EXPECT_EQ(u->input.keyCursorOn, 0);
    EXPECT_EQ(u->ProcessMsg(UM_CHAR, ']', 0), 0);
    EXPECT_EQ(u->period, 4);
}

TEST_F(KInput, OftenUsedIndicatorCommands)
{
    auto u = Loaded(120);
    u->geo.activePaneSaved = 1;
    ASSERT_EQ(UserSettings().OftenUseZb[13], "WR");
    u->ProcessMsg(UM_INDEX_CHOICE, 33996 + 13, 0);
    EXPECT_STREQ(PaneName(*u, 1), "WR");
    EXPECT_TRUE(boxes.empty());
    // A name the engine does not know says so and changes nothing.
    UserSettings().OftenUseZb[2] = "NOSUCH";
    u->ProcessMsg(UM_INDEX_CHOICE, 33996 + 2, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Shown("找不到指标 : NOSUCH"));
    EXPECT_STREQ(PaneName(*u, 1), "WR");
    // The formula edit is not offered in this edition.
    u->ProcessMsg(UM_INDEX_EDIT, 0, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], Shown("繁体版暂不支持此功能!"));
}

TEST_F(KInput, SignalFormulasRemovedTogetherAndCarriedToTheNextUnit)
{
    CalcInterface* engine = GetCalcEngine();
    const int ts = engine->GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
    const int ck = engine->GetIndexNo(CALC_GROUP_COLORK, "三连阳");
    auto u = Loaded(120);
    const int before = u->geo.panes[0].entryCount;
    int chosen = ck;
    fakeDialogs.runIndexSelect = [&](CFxtUnit&, int, int, const char*, int, int* number, int*, float*) {
        *number = chosen;
        return IDOK;
    };
    u->ProcessMsg(UM_KLINE_SPECIAL, 33036, 0); // colour K
    EXPECT_EQ(u->hasColorK, 1);
    // An indicator after it in the main pane.
    FxtEntry* extra = u->AddEntryByName(FXK_INDICATOR, "KDJ", -1);
    ASSERT_NE(extra, nullptr);
    u->geo.panes[0].entries[u->geo.panes[0].entryCount++] = extra;
    u->ProcessMsg(UM_KLINE_DELETE_MARK, 0, 0);
    EXPECT_EQ(u->hasColorK, 0);
    EXPECT_EQ(u->geo.panes[0].entryCount, before);
    EXPECT_EQ(u->HasSignalFormula(), 0);
    // Point and figure refuses the colour K.
    u->periodChartKind = 2;
    u->ProcessMsg(UM_KLINE_SPECIAL, 33036, 0);
    EXPECT_EQ(u->hasColorK, 0);
    u->periodChartKind = 0;

    // Both chosen, the unit goes: the next one shows them again.
    u->ProcessMsg(UM_KLINE_SPECIAL, 33036, 0);
    chosen = ts;
    u->ProcessMsg(UM_KLINE_SPECIAL, 33035, 0);
    u.reset();
    EXPECT_STREQ(FxtSignals().lastColorKName, "三连阳");
    EXPECT_STREQ(FxtSignals().lastTradeSystemName, "MA交易");
    auto v = Loaded(120);
    EXPECT_EQ(v->hasColorK, 1);
    EXPECT_NE(v->tradeSysCaption.entry, nullptr);
    // A colour K that does not compile stops both.
    v.reset();
    engine->GetIndexInfo(CALC_GROUP_COLORK, ck)->compileFlags |= CALC_COMPILE_FAILED;
    boxes.clear();
    auto w = Loaded(120);
    EXPECT_EQ(w->hasColorK, 0);
    EXPECT_EQ(w->HasSignalFormula(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Shown("公式编译未通过!"));
}

TEST_F(KInput, PaneBoundariesHitAtFivePixelsAndMoveOnlyBetweenNeighbours)
{
    auto u = Loaded(120);
    ASSERT_EQ(u->geo.paneCount, 3);
    const int b0 = u->geo.panes[0].paneRect.bottom;
    struct Case {
        int dy, want;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 0}, Case{-5, 0}, Case{6, -1}, Case{-6, -1}})
        EXPECT_EQ(u->HitTestPaneBoundary(POINT{10, b0 + c.dy}), c.want) << c.dy;
    EXPECT_EQ(u->HitTestPaneBoundary(POINT{10, u->geo.panes[2].paneRect.bottom}), -1);
    const int d = 3 * 2 / 2;
    const float before = u->geo.paneSplits[d];
    // Dropped below the boundary under it: refused.
    u->input.splitPane = 0;
    u->input.splitLineY = u->geo.panes[1].paneRect.bottom + 10;
    u->MovePaneBoundary();
    EXPECT_FLOAT_EQ(u->geo.paneSplits[d], before);
    // Between its neighbours: taken, and by the next unit too.
    u->input.splitPane = 0;
    u->input.splitLineY = b0 - 30;
    u->MovePaneBoundary();
    EXPECT_LT(u->geo.paneSplits[d], before);
    auto next = Make(US_FXT_BIG, 800, 600, Share());
    EXPECT_FLOAT_EQ(next->geo.paneSplits[d], u->geo.paneSplits[d]);
    // A unit no higher than its date strip has nothing to divide.
    auto flat = Make(US_FXT_BIG, 800, 16, Share());
    flat->input.splitPane = 0;
    flat->input.splitLineY = 3;
    flat->MovePaneBoundary();
    EXPECT_TRUE(std::isfinite(flat->geo.paneSplits[d]));
}

TEST_F(KInput, PanModeSwitch)
{
    auto u = Loaded(60);
    u->geo.barsDirty = 0;
    u->SetPanMode(1);
    EXPECT_EQ(u->input.panMode, 1);
    u->SetPanMode(0);
    EXPECT_EQ(u->input.panMode, 0);
}

} // namespace
