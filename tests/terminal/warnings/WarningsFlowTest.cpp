// The server warnings end to end over the test quote server: the condition
// list and its switches, the heartbeat's follow-up request, each event once
// in the list, both server windows and a live unit, and nothing asked while
// every condition is off.

#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "terminal/warnings/PriceWarnEditDlg.h"
#include "terminal/warnings/RemoteWarnQueryDlg.h"
#include "terminal/warnings/WarnGPDlg.h"
#include "terminal/warnings/WarnRecords.h"
#include "terminal/warnings/WarnUnits.h"
#include "terminal/warnings/WarningsBinding.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "tests/peers/quote_server/MarketWire.h"
#include "shared/quote/HqFraming.h"
#include "terminal/shell/options/WarnPages.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/FrameTimers.h"

#include <QDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Holds an online frame joined to a quote peer, with the warnings installed. A test puts
// conditions and events into the peer's market, drives the frame's status timer by hand and spins
// the event loop until the replies are in. ServerWarnings() and the frame globals outlive a test,
// so both ends of the fixture reset state.
class WarningsFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        ServerWarnings() = ServerWarnList{};
        // The market minute is pinned to 10 * 60 = 600, so the flow does not depend on the hour
        // the test runs at.
        ASSERT_TRUE(OpenFrameOnPeer(frame, peer, [](CMainFrame& f) { f.marketMinute = [] { return 10 * 60; }; }));
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        InstallWarnings(frame.get());
        // The hook is copied after InstallWarnings, so the wrapper records the number and still
        // calls whatever was in place by then.
        auto announce = frame->serverMessageHits;
        frame->serverMessageHits = [this, announce](int n) {
            hits.push_back(n);
            announce(n);
        };
        TheHqLinkShell().reconnecting[0] = true;
        ASSERT_EQ(peer->link0.Connect(), 1);
        // Connect returns before the login is through; the online state arrives while the event
        // loop runs, so the tests must not start earlier.
        ASSERT_TRUE(SpinUntil([] { return Shell().online; }));
    }
    // The warnings are uninstalled while the frame still exists, and the peer goes before the
    // frame. The message box hook is global and would otherwise reach into the next fixture.
    void TearDown() override
    {
        UninstallWarnings();
        peer.reset();
        frame.reset();
        plat::SetMessageBoxHook({});
        ServerWarnings() = ServerWarnList{};
        ViewRegistry().Clear();
    }
    // The conditions as the login takes them: 4101 answered by the server,
    // then the user's switches from srvwarn.dat.
    void TakeConditions()
    {
        // The market handler is asked directly instead of over the link, so the reply is complete
        // when Answer returns and nothing has to be waited for.
        std::string reply;
        wire::Writer q;
        q.U16(4101).U16(200).U32(0);
        ASSERT_TRUE(peer->market.Answer(q.bytes, &reply));
        ServerWarnList& list = ServerWarnings();
        const auto* body = reinterpret_cast<const uint8_t*>(reply.data());
        const int n = peer->proto->GetServerWarnings(body, static_cast<int>(reply.size()), list.items, kMaxServerWarnItems);
        list.count = static_cast<int16_t>(n);
        // The switches are read once the list is in place, because they overwrite the enabled
        // values that the server sent.
        LoadServerWarnFlags();
        HqServer().flags |= 0x20;
        TakeLoginCredentials();
    }
    // Queues an event on the peer; the terminal hears of it at a later heartbeat. The time stays
    // within one hour whatever the number: 41 gives 1041, and number % 60 keeps the minutes below
    // 60. The stock index must exist in the peer's store.
    void Event(uint32_t number, int32_t condition, int stock)
    {
        quotesrv::MarketHandlers::WarnEvent e;
        const StockRecord* s = peer->store->GetStock(static_cast<int16_t>(stock));
        e.number = number;
        e.condition = condition;
        e.date = 20261217;
        e.hhmm = 1000 + static_cast<int>(number % 60);
        e.market = s->market;
        e.code.assign(s->code, 6);
        peer->market.warnEvents.push_back(e);
    }
    // Runs one heartbeat without waiting for the real timer. The last message numbers of both
    // sides go back to 0 first, so that a value left by an earlier beat does not carry into this
    // one.
    void Heartbeat()
    {
        peer->market.lastMessage = 0;
        HqServer().lastMessageNumber = 0;
        FrameClock().statusTicks = 1; // the next tick is the heartbeat
        frame->OnStatusTimer();
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
    // The numbers passed to serverMessageHits, in call order: one entry for each announcement, not
    // for each event.
    std::vector<int> hits;
};

TEST_F(WarningsFlow, EachEventReachesTheWindowsTheUnitAndTheListOnce)
{
    using WE = quotesrv::MarketHandlers;
    peer->market.warnConditions = {
        WE::WarnConditionBytes(1000, true, 0, "UP", "rising fast", {5, 10}, 0, 5),
        WE::WarnConditionBytes(1001, true, 0, "DN", "falling fast", {}, 1, 4),
        WE::WarnConditionBytes(1002, true, 0, "QT", "quiet", {}, 2, 5)};
    QDir().mkpath(QString::fromStdString(plat::ToNativePath(AppGlobals().userFolder)));
    // The key is the condition's number and short name joined by #. It has to be written before
    // TakeConditions, which reads the file.
    ASSERT_TRUE(WritePrivateProfileStringA("WARNFLAG", "1002#QT", "0",
                                           (AppGlobals().userFolder + "srvwarn.dat").c_str()));
    TakeConditions();
    ASSERT_EQ(ServerWarnings().count, 3);
    EXPECT_EQ(ServerWarnings().items[2].enabled, 0); // the user's switch
    ASSERT_TRUE(FrameLinks().alertListLoaded);

    UnitCreateInfo info;
    CRmWarnUnit unit(info);
    EXPECT_EQ(FrameInfo().serverAlertUnits, 1);

    Event(41, 1000, 1);
    Event(42, 1002, 2); // switched off: kept, not announced
    Event(43, 777, 3);  // unknown condition: kept, asked for no more
    Event(44, 1001, 4);
    Heartbeat();
    // The heartbeat only starts the exchange; the events come with a later reply, so the wait is
    // on the stored count. Of the four, 41 and 44 have switched-on conditions, which makes one
    // announcement of 2.
    ASSERT_TRUE(SpinUntil([&] { return ServerWarnEvents().Count() == 4; }));
    EXPECT_EQ(hits, std::vector<int>{2});
    EXPECT_EQ(FrameLinks().highestMessage, 44u);
    // Both server windows opened (the pop-up option's default) and take 137.
    ASSERT_NE(WarnWindow(2), nullptr);
    ASSERT_NE(WarnWindow(3), nullptr);
    SpinUntil([] { return WarnWindow(2)->refreshPending; }, 500);
    // The refresh tick is sent by hand, so the result of the wait above need not be checked. The
    // rows are then 41, 43 and 44.
    SendMessage(WarnWindow(2)->GetSafeHwnd(), WM_TIMER, CWarnGPDlg::kRefreshTimer, 0);
    EXPECT_EQ(WarnWindow(2)->list()->topLevelItemCount(), 3); // not the switched-off one
    unit.ProcessMsg(UM_TIMER, CWarnListUnit::kRepaintTimer, 0);
    // The unit counts 4, as many as the store holds, although the window lists three.
    EXPECT_EQ(unit.Count(), 4);

    // The same events again, reordered, with new ones: each held once and
    // only the new ones of switched-on conditions announce.
    peer->market.warnFault = "reverse";
    Event(45, 1000, 5);
    Heartbeat();
    ASSERT_TRUE(SpinUntil([&] { return ServerWarnEvents().Count() == 5; }));
    EXPECT_EQ(hits, (std::vector<int>{2, 1}));
    peer->market.warnFault = "twice";
    Event(46, 1002, 6);
    Heartbeat();
    // Event 46 belongs to the switched-off 1002 and announces nothing, so the wait is on the
    // highest number, which moves past such events too.
    ASSERT_TRUE(SpinUntil([&] { return FrameLinks().highestMessage == 46u; }));
    // A condition that is never true just runs the event loop for 200 ms, so that late duplicates
    // would be in before the counts are checked.
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(ServerWarnEvents().Count(), 6);
    EXPECT_EQ(hits.size(), 2u); // the switched-off condition's event alerts nobody
    for (int i = 0; i < ServerWarnEvents().Count(); ++i)
        for (int j = i + 1; j < ServerWarnEvents().Count(); ++j)
            EXPECT_NE(ServerWarnEventAt(ServerWarnEvents(), i).number, ServerWarnEventAt(ServerWarnEvents(), j).number);

    // Every condition off: no request, whatever the heartbeat says.
    for (int i = 0; i < ServerWarnings().count; ++i)
        ServerWarnings().items[i].enabled = 0;
    // The switches were written straight into the table, so the polling has to be told of them
    // separately.
    SyncServerAlerts();
    peer->market.warnFault.clear();
    Event(47, 1000, 7);
    Heartbeat();
    SpinUntil([] { return false; }, 400);
    EXPECT_EQ(ServerWarnEvents().Count(), 6);
    EXPECT_EQ(FrameLinks().highestMessage, 46u);
}

TEST_F(WarningsFlow, RemoteQueryPagesOverTheLinkAndStopsOnAStalledPage)
{
    TakeConditions(); // the three defaults, 1000-1002, all on
    ASSERT_EQ(ServerWarnings().count, 3);
    const int today = 20261217;
    const StockRecord* s = peer->store->GetStock(3);
    const std::string code(s->code, 6);
    // Sixty events go into the peer for one security, so the query needs a full page of 50 and a
    // short one of 10.
    peer->market.ServiceCommand("service warn-events 1 60 1000 20261216 " + std::to_string(s->market) + " " + code);
    CRemoteWarnQueryDlg dlg(nullptr, frame.get());
    dlg.tradingDate = [today] { return today; };
    dlg.SetRange(QDate(2026, 12, 16), QDate(2026, 12, 17));
    dlg.OnInitDialog();
    EXPECT_EQ(frame->replyTargets.At(17), &dlg);
    // The query sets lastTo when it is finished, which makes it the mark to wait for.
    ASSERT_TRUE(SpinUntil([&] { return dlg.lastTo == today; }));
    EXPECT_EQ(dlg.requestsSent, 2); // 50, then the last 10
    EXPECT_EQ(dlg.result.size(), 60u);
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 60);

    // A server whose pages do not move on: the query ends, each event once.
    peer->market.warnFault = "stall";
    // Without this reset the wait below would succeed at once on the value left by the first
    // query.
    dlg.lastTo = 0;
    dlg.result.clear();
    dlg.Query(0);
    ASSERT_TRUE(SpinUntil([&] { return dlg.lastTo == today; }));
    // The count runs on over both queries: two requests before and two now. The second page
    // repeats the first, so 50 distinct events remain.
    EXPECT_EQ(dlg.requestsSent, 4);
    EXPECT_EQ(dlg.result.size(), 50u);
}

TEST_F(WarningsFlow, AtMostTwoHundredConditionsAndTheSheetsTakeThePages)
{
    EXPECT_EQ(peer->market.ServiceCommand("service warn-conditions 500"), "ok");
    TakeConditions();
    EXPECT_EQ(ServerWarnings().count, kMaxServerWarnItems);
    // The server-warning sheet shows the condition page first.
    int pages = 0;
    QString first;
    // RunWarningSheet blocks in a modal loop, so the sheet is inspected and closed from a timer
    // that fires inside that loop.
    QTimer::singleShot(100, [&] {
        auto* sheet = dynamic_cast<CMyPropertySheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        pages = sheet->GetPageCount();
        first = sheet->tabs()->tabText(0);
        sheet->reject();
    });
    RunWarningSheet(frame.get(), 33621);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(first, plat::DecodeText(950, ConvertText("条件选择")));
    QTimer::singleShot(100, [&] {
        auto* sheet = dynamic_cast<CMyPropertySheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        pages = sheet->GetPageCount();
        first = sheet->tabs()->tabText(1);
        sheet->reject();
    });
    RunWarningSheet(frame.get(), 33093);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(first, plat::DecodeText(950, ConvertText("其它设置")));
    EXPECT_TRUE(frame->runPriceAlertDialog != nullptr);
}

TEST_F(WarningsFlow, ThePriceEditorOffersTradingHintsWithTheFunctionModules)
{
    const int number = 3;
    // Going off, on and off again shows that the hints follow the present value and do not stick
    // once they have been on.
    for (const bool modules : {false, true, false}) {
        Shell().hasModules = modules;
        // Starts as the opposite of the expected value, so the check below fails if the dialog was
        // never reached.
        bool hints = !modules;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* dlg = dynamic_cast<CPriceWarnEditDlg*>(QApplication::activeModalWidget())) {
                shown = true;
                hints = dlg->tradeHints;
                dlg->OnCancel();
            }
        });
        PriceWarnEntry entry{};
        ASSERT_TRUE(WarningSheetPages::Get());
        EXPECT_EQ(WarningSheetPages::Get()->EditPrices(entry, number), IDCANCEL) << modules;
        EXPECT_TRUE(shown) << modules;
        EXPECT_EQ(hints, modules);
    }
    // The shell state is shared with other tests, so the flag is put back.
    Shell().hasModules = false;
}

} // namespace
