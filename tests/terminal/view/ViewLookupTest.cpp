/*
 * Checks how views are found, opened, closed and asked for their security, and how a request for a
 * chart is routed. Test views made by a shelf enter the shared registry and log the messages,
 * lists and searches they get. ShowInChartView either sends to an open chart screen, hands certain
 * commands to an active composite screen, or opens a chart through the registered factory and
 * leaves it a first command. The registry, navigator and first command outlast a call, so the
 * fixture resets the view state before each test, and the routing table does so before each row.
 */
#include "ViewLookupTestView.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include <gtest/gtest.h>

#include <optional>

using viewtest::TestView;
using viewtest::ViewShelf;

namespace {

class ViewLookup : public ::testing::Test {
protected:
    void SetUp() override { viewtest::ResetViewState(); }
    ViewShelf shelf;
};

} // namespace

TEST_F(ViewLookup, OpeningAKindTwiceGivesTheSameView)
{
    // Registers a factory without making a view; the first GetViewByKind below creates it and the
    // second finds it.
    shelf.Provide("Com");
    TestView* grid = shelf.Make(ViewClass::Grid);
    CTerminalView* com = GetViewByKind("Com");
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->GetViewClass(), ViewClass::Com);
    EXPECT_EQ(ViewRegistry().m_currentView, com);
    EXPECT_EQ(GetViewByKind("Com"), com);
    EXPECT_EQ(ViewRegistry().GetClassCount(ViewClass::Com), 1);
    EXPECT_EQ(ViewRegistry().GetCount(), 2);

    // The grid is not active: finding it brings it forward; the active one is left alone.
    EXPECT_EQ(FindViewByKind("Grid"), grid);
    // Being brought forward counts as one activation. The second search finds the grid already
    // active and adds none.
    EXPECT_EQ(grid->activations, 1);
    EXPECT_EQ(FindViewByKind("Grid"), grid);
    EXPECT_EQ(grid->activations, 1);
}

// Whatever goes wrong while opening, the caller gets null and the active view stays as it was. A
// factory's own word is not enough: after it returns, a view of the wanted class must exist. Kind
// names are matched exactly, so "com" does not find the factory or view of "Com".
TEST_F(ViewLookup, UnknownOrUnopenableKindsGiveNullAndChangeNothing)
{
    TestView* grid = shelf.Make(ViewClass::Grid);
    int calls = 0;
    ViewKinds().SetFactory("Txt", [&] { // claims success, makes nothing
        ++calls;
        return true;
    });
    ViewKinds().SetFactory("His", [&]() -> bool {
        ++calls;
        // The exception must end inside GetViewByKind; the caller sees just null.
        throw std::runtime_error("no view");
    });
    ViewKinds().SetFactory("Jbfx", [&] { // makes a view of another class
        ++calls;
        shelf.Make(ViewClass::Other);
        return true;
    });
    for (const char* kind : {"Nope", "grid2", "com", "", "News", "Txt", "His"}) {
        EXPECT_EQ(GetViewByKind(kind), nullptr) << kind;
        EXPECT_EQ(ViewRegistry().GetCount(), 1) << kind;
        EXPECT_EQ(ViewRegistry().m_currentView, grid) << kind;
    }
    EXPECT_EQ(GetViewByKind(nullptr), nullptr);
    // Kept out of the loop because this factory does add a view, of the wrong class, which would
    // upset the count checked there.
    EXPECT_EQ(GetViewByKind("Jbfx"), nullptr);
    // One call for each of the three factories: a failed opening is not tried again.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(grid->activations, 0);
}

// Closing means sending WM_CLOSE to the first view registered for the kind; the view removes
// itself in its handler. The second view of the same kind gets no message, and a kind without a
// view, known or not, is passed over silently.
TEST_F(ViewLookup, CloseGoesToTheFirstViewOfTheKind)
{
    TestView* a = shelf.Make(ViewClass::Txt);
    TestView* b = shelf.Make(ViewClass::Txt);
    a->onMessage = [&](UINT m) {
        if (m == WM_CLOSE)
            shelf.Close(a);
    };
    CloseViewByKind("Txt");
    EXPECT_EQ(ViewRegistry().GetCount(), 1);
    EXPECT_EQ(ViewRegistry().GetView(0), b);
    EXPECT_TRUE(b->got.empty());
    CloseViewByKind("Grid");
    CloseViewByKind("nothing");
    EXPECT_EQ(ViewRegistry().GetCount(), 1);
}

// Whether a view may answer depends on its class, even though each one here is given both a
// security and a list. Com2, for example, names its security but offers no list, and News offers
// neither.
TEST_F(ViewLookup, TheActiveViewNamesItsSecurityAndListByClass)
{
    struct Case {
        ViewClass c;
        bool stock;
        bool list;
    } cases[] = {
        {ViewClass::Grid, true, true},       {ViewClass::Com, true, true},     {ViewClass::Com2, true, false},
        {ViewClass::His, true, true},        {ViewClass::Txt, true, false},    {ViewClass::IEBrowser, true, false},
        {ViewClass::Cjzx, true, false},      {ViewClass::Jbfx, true, false},   {ViewClass::News, false, false},
        {ViewClass::BigMenu, false, false},  {ViewClass::Prexq, false, false}, {ViewClass::ExternGn, false, false},
        {ViewClass::Other, false, false},
    };
    for (const Case& c : cases) {
        TestView* v = shelf.Make(c.c);
        v->stock = 42;
        v->list = {3, 4, 5};
        // Room for two of the three numbers the view holds, so the count comes back as 2 and the
        // second entry is 4.
        int16_t out[2] = {};
        EXPECT_EQ(GetActiveViewStock(), c.stock ? 42 : -1) << static_cast<int>(c.c);
        // The count never passes what the caller can take.
        EXPECT_EQ(GetActiveViewStockList(out, 2), c.list ? 2 : 0) << static_cast<int>(c.c);
        if (c.list) {
            EXPECT_EQ(out[1], 4);
        }
        // Each view goes before the next is made, so an answer can come only from the class under
        // test.
        shelf.Close(v);
        EXPECT_EQ(GetActiveViewStock(), -1);
    }
    EXPECT_EQ(GetActiveViewStockList(nullptr, 10), 0);
}

// Among several quote lists the latest one that answers wins. Here the last grid has no state set
// and is passed over, the chart's 9 does not count because of its class, and 8 from the second
// grid replaces 7 from the first.
TEST_F(ViewLookup, GridStateComesFromTheLastQuoteListThatAnswers)
{
    GridListState state{};
    EXPECT_FALSE(CollectGridViewState(state));
    TestView* first = shelf.Make(ViewClass::Grid);
    TestView* chart = shelf.Make(ViewClass::Com);
    TestView* second = shelf.Make(ViewClass::Grid);
    TestView* silent = shelf.Make(ViewClass::Grid);
    first->stateByte = 7;
    chart->stateByte = 9;
    second->stateByte = 8;
    (void)silent;
    EXPECT_TRUE(CollectGridViewState(state));
    EXPECT_EQ(state.bytes[0], 8);
}

namespace {

// What happens to the chart's list of securities: left alone, dropped (logged as a call with -1,
// -1), or replaced by the one passed in.
enum ListOp { None, Dropped, Given };

// One call of ShowInChartView: the screens open beforehand, the arguments, and all that should
// follow from them.
struct RouteCase {
    const char* name;
    bool comOpen;
    // Makes the composite screen the active view; it exists in every row, but takes commands only
    // when active.
    bool com2Active;
    // 1 is a command alone, 2 a security with a command, 0 a security without one.
    int mode;
    int command;
    bool withList;
    // What the chart answers when asked to find the security in its list; 0 means not there, and
    // the list is then dropped.
    int findResult;
    // What the chart screen gets.
    bool opened;
    std::vector<std::pair<UINT, WPARAM>> comMessages;
    std::vector<std::pair<UINT, WPARAM>> com2Messages;
    ListOp list;
    bool findCalled;
    // What ChartFirstCommand() holds after the call; it stays 0 when the chart was already open,
    // since the command is sent as a message then.
    int firstCommand;
    // Checked only for a chart that was open before the call.
    bool comActive;
};

// Message 2229 carries a command, 2231 a security and 2234 a security with a command. Commands
// 105, 110 and 119 drop the list while 5 and 120 keep it. Commands 8 and 805 go to an active
// composite screen, but 813 goes to the chart. A security without a list of its own is looked up
// in the chart's list, except with command 900. A newly opened chart finds its command in
// ChartFirstCommand() and gets no message; 30001 is both left there and sent. Command 805 alone
// opens nothing.
const RouteCase kRoutes[] = {
    // A chart screen is open (a quote list is active).
    {"command", true, false, 1, 5, false, 1, false, {{2229, 5}}, {}, None, false, 0, true},
    {"command that clears the list", true, false, 1, 105, false, 1, false, {{2229, 105}}, {}, Dropped, false, 0, true},
    {"command 119 clears too", true, false, 1, 119, false, 1, false, {{2229, 119}}, {}, Dropped, false, 0, true},
    {"command 120 does not", true, false, 1, 120, false, 1, false, {{2229, 120}}, {}, None, false, 0, true},
    {"layout command without a composite screen", true, false, 1, 805, false, 1, false, {{2229, 805}}, {}, None, false, 0, true},
    {"layout command to the composite screen", true, true, 1, 805, false, 1, false, {}, {{2229, 805}}, None, false, 0, false},
    {"command 8 to the composite screen", true, true, 1, 8, false, 1, false, {}, {{2229, 8}}, None, false, 0, false},
    {"other command with a composite screen", true, true, 1, 813, false, 1, false, {{2229, 813}}, {}, None, false, 0, true},
    {"security with command", true, false, 2, 501, false, 1, false, {{2234, 501}}, {}, None, true, 0, true},
    {"security not in the list", true, false, 2, 501, false, 0, false, {{2234, 501}}, {}, Dropped, true, 0, true},
    {"security with command 900", true, false, 2, 900, false, 0, false, {{2234, 900}}, {}, None, false, 0, true},
    {"security", true, false, 0, 0, false, 1, false, {{2231, 0}}, {}, None, true, 0, true},
    {"security with a list", true, false, 0, 0, true, 1, false, {{2231, 0}}, {}, Given, false, 0, true},
    // No chart screen yet: one is opened.
    {"new: layout command dropped", false, false, 1, 805, false, 1, false, {}, {}, None, false, 0, false},
    {"new: command runs first", false, false, 1, 5, false, 1, true, {}, {}, None, false, 5, true},
    {"new: command that clears the list", false, false, 1, 110, false, 1, true, {}, {}, Dropped, false, 110, true},
    {"new: high command is sent", false, false, 1, 30001, false, 1, true, {{2229, 30001}}, {}, None, false, 30001, true},
    {"new: command 900", false, false, 2, 900, false, 1, true, {}, {}, None, false, 900, true},
    {"new: security with command", false, false, 2, 501, false, 0, true, {}, {}, Dropped, true, 501, true},
    {"new: security with a list", false, false, 0, 0, true, 1, true, {}, {}, Given, false, 0, true},
    {"new: security", false, false, 0, 0, false, 1, true, {}, {}, None, true, 0, true},
};

} // namespace

TEST_F(ViewLookup, ChartRoutingSendsEachCommandRangeItsMessage)
{
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(c.name);
        // Rows share one test, so registry, navigator and first command have to be cleared here;
        // the fixture does it just once.
        viewtest::ResetViewState();
        ViewShelf local;
        // Copied into the factory's closure, so a chart opened during the call gives the same
        // answer as one that was open before.
        int findResult = c.findResult;
        local.Provide("Com", [findResult](TestView* v) { v->findResult = findResult; });
        TestView* com = c.comOpen ? local.Make(ViewClass::Com) : nullptr;
        if (com)
            com->findResult = c.findResult;
        TestView* com2 = local.Make(ViewClass::Com2);
        // Made last, the grid is the active view unless the row activates the composite screen.
        TestView* grid = local.Make(ViewClass::Grid);
        if (c.com2Active)
            ViewRegistry().SetActiveView(TRUE, com2);
        const int16_t list[3] = {10, 11, 12};

        // A command alone has no security, hence the null code. The 3 and 1 after the list are the
        // pair a chart logs when it takes the list over.
        ShowInChartView(c.mode, c.mode == 1 ? nullptr : "600000", 1, c.command, c.withList ? list : nullptr,
                        c.withList ? 3 : 0, 1, nullptr);

        const int comCount = ViewRegistry().GetClassCount(ViewClass::Com);
        EXPECT_EQ(comCount, (c.comOpen || c.opened) ? 1 : 0);
        // A chart opened during the call was made by the shelf's factory, so it is a TestView and
        // the cast holds.
        if (!com && c.opened) {
            CTerminalView* opened = FindViewByKind("Com");
            ASSERT_NE(opened, nullptr);
            com = static_cast<TestView*>(opened);
        }
        EXPECT_EQ(com2->got, c.com2Messages);
        // Still null in the row where the layout command is dropped, as no chart exists to look
        // at.
        if (com) {
            EXPECT_EQ(com->got, c.comMessages);
            // The security goes with the call, whether alone or with a command.
            if (c.comMessages == std::vector<std::pair<UINT, WPARAM>>{{2231, 0}} ||
                c.comMessages == std::vector<std::pair<UINT, WPARAM>>{{2234, static_cast<WPARAM>(c.command)}}) {
                // The market digit followed by the code: market 1 and "600000" give "1600000". The
                // searches below use the same form.
                EXPECT_EQ(com->shownCodes, std::vector<std::string>{"1600000"});
            }
            switch (c.list) {
            case None:
                EXPECT_TRUE(com->listCalls.empty());
                break;
            case Dropped:
                EXPECT_EQ(com->listCalls, (std::vector<std::pair<int, int>>{{-1, -1}}));
                break;
            case Given:
                EXPECT_EQ(com->listCalls, (std::vector<std::pair<int, int>>{{3, 1}}));
                EXPECT_EQ(com->given, (std::vector<int16_t>{10, 11, 12}));
                break;
            }
            EXPECT_EQ(com->finds, c.findCalled ? std::vector<std::string>{"1600000"} : std::vector<std::string>{});
            // FindViewByKind above may itself have brought a newly opened chart forward, so the
            // active view tells something only for a chart that was open already.
            if (c.comActive && !c.opened) {
                EXPECT_EQ(ViewRegistry().m_currentView, com);
            }
        }
        // The quote list was active in most rows, yet chart requests must never be sent to it.
        EXPECT_TRUE(grid->got.empty());
        EXPECT_EQ(ChartFirstCommand(), c.firstCommand);
        // Requests that name a security also record it with the navigator as the last one of the
        // chart screens; a command alone has none to record.
        if (c.mode != 1) {
            EXPECT_EQ(testnav::Kept().chart.code, "600000");
            EXPECT_EQ(testnav::Kept().chart.market, 1);
        }
    }
}

// The chart leaves the registry inside its own message handler, while ShowInChartView is still at
// work. After sending, the routing must check that the view is still there before it uses it
// again, for the list or for activating it.
TEST_F(ViewLookup, AChartScreenThatClosesOnItsMessageIsLeftAlone)
{
    TestView* com = shelf.Make(ViewClass::Com);
    com->onMessage = [&](UINT m) {
        if (m == kMsgChartShowRemembered)
            shelf.Close(com);
    };
    const int16_t list[2] = {1, 2};
    ShowInChartView(0, "000001", 0, 0, list, 2, 0, nullptr);
    EXPECT_EQ(ViewRegistry().GetCount(), 0);
    EXPECT_EQ(ViewRegistry().m_currentView, nullptr);
}

// A first command is meant for the chart that the same call opens. If no chart comes, it is set
// back to 0; otherwise an unrelated chart opened later would run command 5.
TEST_F(ViewLookup, WithoutAChartOpenerNothingWaitsForALaterScreen)
{
    ShowInChartView(1, nullptr, 0, 5);
    EXPECT_EQ(ChartFirstCommand(), 0);
    EXPECT_EQ(ViewRegistry().GetCount(), 0);
    // A mode outside the three known ones does nothing at all, so not even the security is
    // remembered.
    ShowInChartView(7, "600000", 1, 5);
    EXPECT_TRUE(testnav::Kept().chart.code.empty());
}

// An active composite screen that can switch takes the security by its record number and no chart
// screen is opened. Real stock tables are needed for this, because the code and market must first
// be turned into that number.
TEST_F(ViewLookup, ASwitchingCompositeScreenTakesTheSecurityItself)
{
    qortest::TempFolder folder;
    marketgen::Options options;
    const marketgen::Market market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    TableState() = StockTableState{};
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);
    const std::string code(market.sh[1].code, strnlen(market.sh[1].code, sizeof market.sh[1].code));
    const int number = store.GetNumberByCodeInMarket(code.c_str(), 1);
    ASSERT_GE(number, 0);

    shelf.Provide("Com");
    TestView* com2 = shelf.Make(ViewClass::Com2);
    com2->canSwitch = true;
    OpenStockChart(code.c_str(), 1, 0);
    EXPECT_EQ(com2->switchedTo, number);
    EXPECT_EQ(ViewRegistry().GetClassCount(ViewClass::Com), 0);

    // A layout that cannot switch, or a non-zero flag, goes to the chart screen.
    com2->canSwitch = false;
    // The factory registered above now opens the chart screen. This call leaves no message in its
    // log, as the check after the next call shows.
    OpenStockChart(code.c_str(), 1, 0);
    ASSERT_EQ(ViewRegistry().GetClassCount(ViewClass::Com), 1);
    auto* com = static_cast<TestView*>(FindViewByKind("Com"));
    // The chart is open by now, so the security arrives as message 2234 with command 501, and
    // nothing is left behind as a first command.
    OpenStockChart(code.c_str(), 1, 1);
    EXPECT_EQ(com->got, (std::vector<std::pair<UINT, WPARAM>>{{2234, 501}}));
    EXPECT_EQ(ChartFirstCommand(), 0);
}

// Three conditions must hold together. The type has to lie in 0 to 13 or 50 to 99: 13 passes, 14
// and 49 do not, 50 does. The period must be outside 50 to 86, so 49 and 87 pass. The window value
// must not be zero. Each refused case breaks just one of them.
TEST(ViewHelpers, StockContextIsBroadcastForChartScreensOnly)
{
    struct Case {
        int type, period, has, want;
    } cases[] = {
        {0, 4, 1, 1},  {13, 0, 1, 1},  {14, 4, 1, 0}, {49, 4, 1, 0}, {50, 4, 1, 1}, {99, 87, 1, 1},
        {100, 4, 1, 0}, {-1, 4, 1, 0}, {5, 50, 1, 0}, {5, 86, 1, 0}, {5, 49, 1, 1}, {5, 4, 0, 0},
    };
    for (const Case& c : cases) {
        ChartContextRecord r{};
        r.SetInt(GridListState::kCategory, c.type);
        // The period travels in the record's sort field, and the has value in its window entry.
        r.SetSortField(static_cast<int16_t>(c.period));
        r.SetInt(GridListState::kWindow, c.has);
        EXPECT_EQ(ShouldBroadcastStockContext(r), c.want) << c.type << " " << c.period << " " << c.has;
    }
    WindowSwitcherFlag() = 1;
    EXPECT_EQ(IsWindowSwitcherShown(), 1);
    WindowSwitcherFlag() = 0;
    EXPECT_EQ(IsWindowSwitcherShown(), 0);
}

// The title is read from Corp in the section Other of connect.cfg, with letter case ignored.
// Without the file a default title is used, but an empty value means that no item is added. A long
// title is cut between characters, so the 46 bytes stay and the double-byte character after them
// is dropped whole.
TEST(ViewHelpers, TheSiteItemTakesItsTitleFromTheConnectionFile)
{
    qortest::TempFolder folder;
    // The program folder is global; it is pointed at the temporary folder here and put back at the
    // end.
    const std::string savedFolder = AppGlobals().programFolder;
    AppGlobals().programFolder = folder.winPath();
    // The shell's menu, logging the items it is given.
    struct LoggedMenu : SiteMenu {
        void AppendSiteItem(UINT id, const std::string& title) override { items.push_back({id, title}); }
        std::vector<std::pair<UINT, std::string>> items;
    } menu;
    std::vector<std::pair<UINT, std::string>>& items = menu.items;
    // Held in an optional so that the route can be ended before the scope does, for the last call
    // below.
    std::optional<plat::ScopedRoute<SiteMenu>> menuRoute(std::in_place, &menu);

    struct Case {
        const char* file; // connect.cfg, null: none
        std::string title;
    } cases[] = {
        {nullptr, "访问网站"},
        {"[Other]\r\nCorp=Broker site\r\n", "Broker site"},
        {"[other]\r\ncorp=\r\n", ""},
        // 46 bytes and a double-byte character: the character does not fit whole.
        {"[Other]\r\nCorp=0123456789012345678901234567890123456789012345中文\r\n",
         "0123456789012345678901234567890123456789012345"},
    };
    // The case without a file has to come first: the loop never deletes connect.cfg, so each later
    // case overwrites the one before.
    for (const Case& c : cases) {
        if (c.file)
            folder.write("connect.cfg", c.file);
        items.clear();
        AddSiteMenuItem();
        if (c.title.empty()) {
            EXPECT_TRUE(items.empty());
        } else {
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0], (std::pair<UINT, std::string>{9280, c.title}));
        }
    }
    menuRoute.reset();
    // With no menu routed there is nothing to add to, and the call simply has to return.
    AddSiteMenuItem();
    AppGlobals().programFolder = savedFolder;
}
