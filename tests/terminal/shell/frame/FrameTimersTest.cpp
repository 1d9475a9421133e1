// The frame's clock: the order of the status ticks, the day change, the
// link steps of timer 5, the index keys and the own-stock list.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "outside/vistome/Vistome.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/StockKind.h"
#include "terminal/link/HqCodec.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/MarketRadar.h"
#include "terminal/shell/settings/UserSettings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// All eight calls share one counter, so each expected tick depends on the calls before it. From 5
// the kind 1 request falls on the second and the eighth call, six apart, and the heartbeat on the
// third.
TEST(StatusTicks, FromFiveKindZeroKindOneHeartbeatKindZero)
{
    int counter = 5;
    const StatusTick want[] = {StatusTick::IndexKind0, StatusTick::IndexKind1, StatusTick::Heartbeat,
                               StatusTick::IndexKind0, StatusTick::IndexKind0, StatusTick::IndexKind0,
                               StatusTick::IndexKind0, StatusTick::IndexKind1};
    for (StatusTick w : want)
        EXPECT_EQ(NextStatusTick(&counter, false), w) << counter;
    // Quiet: heartbeats only.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(NextStatusTick(&counter, true), StatusTick::Heartbeat);
    // One step from the last value brings the counter back to 0, so it stays below
    // kTickCounterModulo however long the frame runs.
    counter = kTickCounterModulo - 1;
    NextStatusTick(&counter, false);
    EXPECT_EQ(counter, 0);
}

// Times are minutes of the day, and a day change is seen as a minute smaller than the last one:
// 1439 to 0 counts, 600 to 601 does not, and an equal minute does not either. A last value of -1
// stands for no earlier tick and reports no change.
TEST(DayChange, MidnightAndAClockSetBackBothCount)
{
    struct Row {
        int before, now;
        bool changed;
    } rows[] = {
        {-1, 600, false},  // the first tick
        {1439, 0, true},   // 23:59 -> 00:00
        {600, 540, true},  // set back an hour
        {600, 600, false}, {600, 601, false},
    };
    for (const Row& r : rows) {
        int last = r.before;
        EXPECT_EQ(DayChanged(&last, r.now), r.changed) << r.before << "->" << r.now;
        // The new minute is stored whether or not a change was found. Without that, a clock set
        // back from 600 to 540 would report a change again on each tick until it passed 600.
        EXPECT_EQ(last, r.now);
    }
}

// State 1 fails the attempt and moves to 2, and only the next step, made from 2, asks for the loss
// to be posted. The two actions therefore need two timer ticks; state 0 asks for nothing.
TEST(LinkTimer, AnAttemptStillUnderWayFailsThenRetries)
{
    int state = 1;
    EXPECT_EQ(NextLinkTimerStep(&state), LinkTimerStep::FailAttempt);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(NextLinkTimerStep(&state), LinkTimerStep::PostLinkLost);
    state = 0;
    EXPECT_EQ(NextLinkTimerStep(&state), LinkTimerStep::Nothing);
}

HqSecurityKey K(int market, const char* code)
{
    HqSecurityKey k;
    k.market = static_cast<uint8_t>(market);
    // Exactly six bytes are copied and no terminator, so the code passed in must have at least six
    // characters.
    std::memcpy(k.code, code, 6);
    return k;
}

// Kind 0 returns the configured keys and kind 1 a fixed list without them. Only 399001 is in both
// here, so six fixed indexes leave five; 000300 is not in the fixed list and takes nothing away.
TEST(IndexKeys, KindOneLeavesOutTheConfiguredOnes)
{
    std::array<HqSecurityKey, 4> configured{K(0, "399001"), K(1, "000300"), HqSecurityKey{}, HqSecurityKey{}};
    const std::vector<HqSecurityKey> one = IndexRequestKeys(1, configured);
    // The size is asserted before the loop, since a loop over an empty result would check nothing
    // and still pass.
    ASSERT_EQ(one.size(), 5u);
    for (const HqSecurityKey& k : one)
        EXPECT_NE(std::string(k.code), "399001");
    EXPECT_EQ(IndexRequestKeys(0, configured).size(), 2u); // empty entries are not asked
    // A kind other than 0 or 1 gives an empty list, below the range as well as above it.
    EXPECT_TRUE(IndexRequestKeys(2, configured).empty());
    EXPECT_TRUE(IndexRequestKeys(-1, configured).empty());
}

// A line is either one market digit followed directly by the code, or "#market#code", where the
// market may have several digits: "#12#A00001" is market 12. Leading blanks and a trailing
// carriage return are dropped. A missing market, a market that is no number and a missing code are
// refused.
TEST(MyStocks, LinesOfBothFormsAndTheCap)
{
    struct Row {
        const char* line;
        bool ok;
        int market;
        const char* code;
    } rows[] = {
        {"1600000", true, 1, "600000"}, {"  0000001\r", true, 0, "000001"}, {"#1#600000", true, 1, "600000"},
        {"#12#A00001", true, 12, "A00001"}, {"", false, 0, ""}, {"   ", false, 0, ""}, {"#", false, 0, ""},
        {"##600000", false, 0, ""}, {"#x#600000", false, 0, ""}, {"#1#", false, 0, ""}, {"abc", false, 0, ""},
        {"1", false, 0, ""},
    };
    for (const Row& r : rows) {
        int market = -1;
        std::string code;
        EXPECT_EQ(ParseMyStockLine(r.line, &market, &code), r.ok) << r.line;
        // The outputs are compared only for accepted lines; what a refused line leaves in them is
        // not part of the contract tested here.
        if (r.ok) {
            EXPECT_EQ(market, r.market) << r.line;
            EXPECT_EQ(code, r.code) << r.line;
        }
    }
    std::string text;
    // Makes 7000 different lines, 1600000 to 1606999, all accepted by the filter below, so only
    // the cap can bring the result down to 6000.
    for (int i = 0; i < 7000; ++i)
        text += "1" + std::to_string(600000 + i) + "\n";
    text += "0999999\n";
    const auto known = [](const std::string& code, int market) { return market == 1 || code != "999999"; };
    EXPECT_EQ(ReadMyStocks(text, known).size(), 6000u);
    EXPECT_TRUE(ReadMyStocks("0999999\n\n", known).empty());
    // The ticker's keys carry the market as a number.
    HqSecurityKey k;
    ASSERT_TRUE(MyStockKey("1600000", &k));
    EXPECT_EQ(k.market, 1);
    EXPECT_EQ(std::string(k.code), "600000");
}

// Gives each test a loaded but unshown, offline frame in its own program folder. The tests call
// the timer handlers directly with chosen values, so they don't wait for real timers or for
// midnight.
class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        // The clock state is shared by the whole process, so the last minute and the cursors of an
        // earlier test must be cleared before a frame is loaded.
        FrameClock() = FrameClockState{};
        // Message boxes are answered with OK at once; a real one would wait for a user and hang
        // the test.
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
    }
    void TearDown() override
    {
        frame.reset();
        Shell().links[0] = Shell().links[1] = nullptr;
        Shell().online = false;
        plat::SetMessageBoxHook({});
    }
    // Runs the event loop in slices of up to 20 ms until the condition holds or ten seconds have
    // passed. The condition is evaluated many times, and once more at the end, so it must have no
    // side effects that matter.
    template <class F>
    bool Spin(F done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
};

// The handler gets the minute of the day. 1439 is only remembered, 0 is smaller and so counts as a
// new day, and 1 after 0 is ordinary again, which is why the re-login is expected exactly once.
TEST_F(Clock, MidnightWhileOnlineGoesOfflineAndReconnectsOnce)
{
    CHqLink link(0);
    Shell().links[0] = &link;
    Shell().online = true;
    FrameLinks().state[0] = 2;
    // The re-login of command 33297 without connecting.
    int relogins = 0;
    // The hook stands in for the re-login dialog: it counts the calls and cancels, so no
    // connection is tried.
    qortest::TestDesktop().reloginDialog = [&](int) {
        ++relogins;
        return IDCANCEL;
    };
    frame->OnClockTimer(1439);
    EXPECT_TRUE(Shell().online);
    frame->OnClockTimer(0);
    EXPECT_FALSE(Shell().online);
    EXPECT_EQ(FrameLinks().state[0], 0);
    // The frame goes offline inside the handler, but the re-login comes later through the event
    // loop, so it has to be waited for.
    ASSERT_TRUE(Spin([&] { return relogins == 1; }));
    frame->OnClockTimer(1);
    // Gives a wrongly posted second re-login the chance to arrive before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(relogins, 1);
}

// Follows the two link steps through the frame: the first tick turns state 1 into 2, the second
// posts the loss, and handling that message raises the attempt count.
TEST_F(Clock, ALinkLostDuringATickFailsThenPostsTheLoss)
{
    Shell().online = false;
    FrameLinks().state[0] = 1;
    int relogins = 0;
    frame->autoRelogin = [&] { ++relogins; };
    frame->OnLinkTimer();
    EXPECT_EQ(FrameLinks().state[0], 2);
    // Delivers whatever was posted, to prove that the first tick posted no loss: the attempts are
    // still 0 afterwards.
    QApplication::processEvents();
    EXPECT_EQ(FrameLinks().attempts, 0);
    frame->OnLinkTimer();
    ASSERT_TRUE(Spin([&] { return FrameLinks().attempts == 1; }));
}

// The first load finds no file in the empty program folder and must create one. The second finds a
// file with content and must leave its bytes as they are, since the list belongs to the user.
TEST_F(Clock, TheOwnStockFileIsCreatedAndNeverTruncated)
{
    frame->LoadMyStocks();
    const QString path = QString::fromStdString(program.path().string()) + "/V0002/blocknew/ZXG.blk";
    ASSERT_TRUE(QFile::exists(path));
    {
        // The inner block closes the file, and so writes it out, before the frame loads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1600000\n");
    }
    frame->LoadMyStocks();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1600000\n"));
}

} // namespace

namespace {

// A batch is limited by the numbers sent, not by the numbers looked at: those missing from the
// table are skipped without using up a place. The cursor keeps the position between calls, and
// reaching the end sets it to 0 and adds a round.
TEST(AlertPolling, EightyAtATimeThenTheNextRound)
{
    std::vector<int16_t> list(170);
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<int16_t>(i);
    // Numbers divisible by 10 are not in the table.
    const auto exists = [](int16_t n) { return n % 10 != 0; };
    int cursor = 0, rounds = 0;
    // Of 0..169, 17 numbers are multiples of 10, leaving 153. The first batch passes 0..88, skips
    // nine and sends 80, so the cursor stands at 89. The second passes 89..169, skips eight and
    // sends the other 73, which ends the round. The third repeats the first.
    struct Row {
        size_t sent;
        int cursor, rounds;
    } rows[] = {{80, 89, 0}, {73, 0, 1}, {80, 89, 1}};
    for (const Row& r : rows) {
        const std::vector<int16_t> batch = NextAlertBatch(list.data(), static_cast<int>(list.size()), &cursor, &rounds, exists);
        EXPECT_EQ(batch.size(), r.sent);
        EXPECT_EQ(cursor, r.cursor);
        EXPECT_EQ(rounds, r.rounds);
        EXPECT_TRUE(std::none_of(batch.begin(), batch.end(), [](int16_t n) { return n % 10 == 0; }));
    }
    // A cursor beyond a list that shrank ends the round at once.
    cursor = 500;
    EXPECT_TRUE(NextAlertBatch(list.data(), 10, &cursor, &rounds, exists).empty());
    EXPECT_EQ(cursor, 0);
    // A missing list gives an empty batch even though the count passed with it is 10.
    EXPECT_TRUE(NextAlertBatch(nullptr, 10, &cursor, &rounds, exists).empty());
    // The period halves once the list holds 160 numbers, which is two full batches of 80.
    EXPECT_EQ(AlertTimerPeriod(159), 10000);
    EXPECT_EQ(AlertTimerPeriod(160), 5000);
}

TEST(AutoHide, TheBarComesNearTheEdgeItIsDockedAt)
{
    // QRect counts its right and bottom edges as part of the rectangle, so a bar 40 high at 0 ends
    // at 39. The limits below are reckoned from those inclusive edges.
    const QRect frame(0, 0, 1000, 700);
    const QRect top(0, 0, 1000, 40);      // bottom() 39
    const QRect left(0, 50, 30, 600);     // right() 29
    const QRect right(975, 50, 25, 600);  // left() 975
    struct Row {
        QRect dock;
        QPoint cursor;
        bool shown;
        // The step is 1 to show the bar, -1 to hide it and 0 to leave it. For the top bar a hidden
        // one appears at y 23 or less and a shown one goes at 40 or more, so between 24 and 39 it
        // stays as it is and does not flicker.
        int step;
    } rows[] = {
        // Top: shown from bottom - 16 up, hidden below bottom.
        {top, {500, 39 - 16}, false, 1}, {top, {500, 39 - 15}, false, 0},
        {top, {500, 40}, true, -1},      {top, {500, 39}, true, 0},
        // Left: shown within right + 6, hidden beyond right + 4.
        {left, {35, 300}, false, 1},     {left, {36, 300}, false, 0},
        {left, {34, 300}, true, -1},     {left, {33, 300}, true, 0},
        // Right: shown from left - 6, hidden before left - 4.
        {right, {969, 300}, false, 1},   {right, {968, 300}, false, 0},
        {right, {970, 300}, true, -1},   {right, {971, 300}, true, 0},
        {top, {500, -5}, false, 0},      // outside the frame: nothing
    };
    for (const Row& r : rows)
        EXPECT_EQ(AutoHideStep(r.dock, frame, r.cursor, r.shown), r.step)
            << r.dock.x() << "," << r.dock.y() << " at " << r.cursor.x() << "," << r.cursor.y() << " shown " << r.shown;
}

// Here 80 counts the numbers looked at, not those returned: with each second one marked, a call
// over 0..79 returns 40. The last call covers only 160..199 and returns 20, then sets the position
// to 0 and the step to 20.
TEST(MineBatches, EightyPerCallOnlyTheUnmarkedAndBackToTheStart)
{
    std::vector<int16_t> markers(200, 0);
    for (int i = 0; i < 200; i += 2)
        markers[static_cast<size_t>(i)] = 1;
    // A marker other than 0 keeps a number out of the batch. The lambda reads the vector by
    // reference, so it would see later changes to the markers.
    const auto of = [&](int16_t n) { return markers[static_cast<size_t>(n)]; };
    int pos = 0, step = 80;
    std::vector<int16_t> b = NextMineBatch(&pos, &step, 200, of);
    EXPECT_EQ(b.size(), 40u);
    EXPECT_EQ(pos, 80);
    b = NextMineBatch(&pos, &step, 200, of);
    EXPECT_EQ(pos, 160);
    b = NextMineBatch(&pos, &step, 200, of);
    EXPECT_EQ(b.size(), 20u); // 160..199
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(step, 20);      // later passes creep on in twenties
    NextMineBatch(&pos, &step, 200, of);
    EXPECT_EQ(pos, 20);
    EXPECT_TRUE(NextMineBatch(&pos, &step, 0, of).empty());
}

// Connects a frame to a test peer that answers its requests and keeps a record of them. Tests can
// so follow a timer from the request sent to the state the answer changes.
class TimersOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        FrameClock() = FrameClockState{};
        FrameInfo() = FrameInfoState{};
        RadarList().Clear();
        ASSERT_TRUE(OpenFrameOnPeer(frame, peer));
        TheHqLinkShell().reconnecting[0] = true;
        ASSERT_EQ(peer->link0.Connect(), 1);
        // The frame goes online only while events are handled, so connecting is not enough and the
        // state must be waited for.
        ASSERT_TRUE(SpinUntil([] { return Shell().online; }));
    }
    void TearDown() override
    {
        peer.reset();
        frame.reset();
        plat::SetMessageBoxHook({});
        // The alert list is global; emptied here, it gives the frames of later tests nothing to
        // poll.
        AlertList().count = 0;
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
};

// Follows one poll from end to end: the timer sends the next batch, the peer answers with quotes,
// the radar checks them against its settings, and a hit goes into the radar list and calls the
// notification.
TEST_F(TimersOnline, AlertPollingBringsQuotesThatTheRadarChecks)
{
    UserSettings().WarnSwitch = 1;
    Alerts().range = 0;
    // Every trade is a huge one, so each polled security records an event.
    RadarSettingsRecord& s = Layouts().radar;
    s.sound = 0;
    s.popupList = 0;
    s.hugeAmount = 1.0f;
    int notified = 0;
    frame->warningListNotify = [&](int kind) {
        EXPECT_EQ(kind, 0);
        ++notified;
    };
    // The alert list: the first 100 securities of Shenzhen.
    AlertList().count = 100;
    for (int i = 0; i < 100; ++i)
        AlertList().numbers[i] = static_cast<int16_t>(i);
    FrameClock().alertRounds = 1; // the list is built already
    // Counted before the timer runs, so that only a request made after it can satisfy the wait.
    const size_t asked = peer->market.requests.size();
    frame->OnAlertTimer();
    EXPECT_EQ(FrameClock().alertCursor, 80);
    ASSERT_TRUE(SpinUntil([&] { return peer->market.requests.size() > asked; }));
    ASSERT_TRUE(SpinUntil([&] { return !RadarList().List().empty(); }));
    EXPECT_GT(notified, 0);
    // The list has 100 numbers: the first tick took 80, this one takes the last 20, sets the
    // cursor to 0 and raises the rounds from 1 to 2.
    frame->OnAlertTimer();
    EXPECT_EQ(FrameClock().alertCursor, 0);
    EXPECT_EQ(FrameClock().alertRounds, 2);
    // Past two rounds and outside trading time nothing more is polled.
    const size_t before = FrameClock().alertCursor;
    frame->OnAlertTimer();
    // The result depends on the real time of day: near trading time a third round starts and the
    // cursor goes to 80, otherwise it stays at 0. Both are accepted, so the test passes at any
    // hour.
    EXPECT_EQ(static_cast<size_t>(FrameClock().alertCursor), IsNearTradingTime() ? 80u : before);
}

// What message 4046 asks the server for, as "market:code" texts: the keys
// of the first quote request (1313, or 1329 from a three-decimal server)
// that comes after it is sent; none when none comes within 3 s.
std::vector<std::string> AskedIndexes(CMainFrame& frame, FrameQuotePeer& peer, int kind)
{
    // Requests up to this count were made before the message and are skipped below.
    const size_t before = peer.Asked().size();
    SendMessage(frame.GetSafeHwnd(), kMsgStatusIndexes, static_cast<WPARAM>(kind), 0);
    std::vector<std::string> keys;
    SpinUntil([&] {
        // The condition runs again and again, so keys from an earlier pass must go.
        keys.clear();
        const std::vector<std::string> asked = peer.Asked();
        for (size_t i = before; i < asked.size(); ++i) {
            const std::string& q = asked[i];
            // The request opens with its function number, low byte first: 1313 is 5 * 256 + 33, so
            // the bytes are 33 and 5. A request shorter than four bytes counts as function 0 and
            // is passed over.
            const int function = q.size() < 4 ? 0 : static_cast<uint8_t>(q[0]) | static_cast<uint8_t>(q[1]) << 8;
            if (function != 1313 && function != 1329)
                continue;
            // The number of keys follows in bytes 2 and 3, then seven bytes for each key: one for
            // the market and six for the code. Key k ends at 11 + 7 * k, and the loop stops before
            // a key that the request does not hold in full.
            const size_t n = static_cast<uint8_t>(q[2]) | static_cast<uint8_t>(q[3]) << 8;
            for (size_t k = 0; k < n && 11 + 7 * k <= q.size(); ++k)
                keys.push_back(std::to_string(static_cast<uint8_t>(q[4 + 7 * k])) + ":" +
                               std::string(q.data() + 5 + 7 * k, strnlen(q.data() + 5 + 7 * k, 6)));
            return true;
        }
        return false;
    }, 3000);
    return keys;
}

// The status bar's four indexes come from user.ini, and what the bar shows
// is what 4046 asks for: kind 0 the configured ones (an empty code none),
// kind 1 the six fixed indexes less those; a change made as the options
// sheet makes it is asked for at once.
TEST_F(TimersOnline, TheStatusBarIndexesOfUserIniAreTheOnesAskedFor)
{
    using Keys = std::vector<std::string>;
    // The frame's own quote requests (status ticks 1, own stocks 6, alerts
    // 7) stay out of the way.
    for (UINT timer : {1u, 6u, 7u})
        KillTimer(frame->GetSafeHwnd(), timer);
    // The file covers the odd cases: the third index has an empty code and must not be asked for,
    // and the fourth has eight characters, of which the first six, 000016, are used.
    program.write("V0002/user.ini", "[Other]\r\nStatusGP1_SetCode=0\r\nStatusGP1_Code=399001\r\n"
                                    "StatusGP2_SetCode=1\r\nStatusGP2_Code=999998\r\nStatusGP3_Code=\r\n"
                                    "StatusGP4_SetCode=1\r\nStatusGP4_Code=00001699\r\n");
    LoadUserSettings();
    EXPECT_EQ(AskedIndexes(*frame, *peer, 0), (Keys{"0:399001", "1:999998", "1:000016"}));
    // Of the configured ones, 399001 and 999998 are also in the fixed list and leave it; 000016 is
    // not, so four of the six remain.
    EXPECT_EQ(AskedIndexes(*frame, *peer, 1), (Keys{"0:399002", "0:399003", "1:999999", "1:999997"}));

    // The defaults: Shanghai's composite and three Shenzhen indexes.
    program.write("V0002/user.ini", "[Other]\r\n");
    LoadUserSettings();
    EXPECT_EQ(AskedIndexes(*frame, *peer, 0), (Keys{"1:999999", "0:399001", "0:399300", "0:399101"}));
    EXPECT_EQ(AskedIndexes(*frame, *peer, 1), (Keys{"0:399002", "0:399003", "1:999998", "1:999997"}));

    // Index 1 is the second status-bar entry, by default 0:399001. Only the record in memory is
    // changed and nothing is loaded again, so the expected requests show that the keys are read
    // afresh for each message.
    UserSettings().StatusGP_SetCode[1] = 1;
    UserSettings().StatusGP_Code[1] = "999998";
    EXPECT_EQ(AskedIndexes(*frame, *peer, 0), (Keys{"1:999999", "1:999998", "0:399300", "0:399101"}));
    // 399001 is no longer configured and so returns to the fixed list, while 999998 now leaves it.
    EXPECT_EQ(AskedIndexes(*frame, *peer, 1), (Keys{"0:399001", "0:399002", "0:399003", "1:999997"}));
}

TEST_F(TimersOnline, MineBatchesGoToTheInformationLibraryOnlyWhileItIsConnected)
{
    VistomeSession().calls.clear();
    VistomeSession().connected = false;
    frame->AskMineInfoBatch();
    EXPECT_EQ(std::count(VistomeSession().calls.begin(), VistomeSession().calls.end(), "AskHqMineInfo"), 0);
    VistomeSession().connected = true;
    frame->AskMineInfoBatch();
    frame->AskMineInfoBatch();
    EXPECT_EQ(std::count(VistomeSession().calls.begin(), VistomeSession().calls.end(), "AskHqMineInfo"), 2);
    // Two batches of 80 make 160, so the call made without a connection did not move the position
    // and no numbers are lost to it.
    EXPECT_EQ(FrameClock().mineBatchPos, 160);
    VistomeSession().connected = false;
}

TEST_F(Clock, TheAutoHidingBarShowsNearTheTopAndHidesBelowIt)
{
    UserSettings().AutoHideBar = 1;
    // The fixture's frame was loaded before the setting was made, so another is needed. It is
    // constructed first and the old one is destroyed by the assignment.
    frame = std::make_unique<CMainFrame>();
    QPoint cursor(-10000, -10000); // away from the frame until the test moves it
    // The frame asks this hook for the cursor, so the test moves it by assigning the local
    // variable.
    qortest::TestDesktop().autoHideCursor = [&] { return cursor; };
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 700);
    frame->show();
    QApplication::processEvents();
    EXPECT_FALSE(frame->ToolBar().isVisible()); // hidden until the cursor comes
    cursor = QPoint(500, 0);
    QWidget* client = frame->ToolBar().parentWidget();
    ASSERT_NE(client, nullptr);
    const int top = client->mapTo(frame.get(), QPoint(0, 0)).y();
    // The bar is hidden at this point, so its lower edge is reckoned from its size hint. The -1
    // matches QRect's inclusive bottom edge.
    const int bottom = top + frame->ToolBar().sizeHint().height() - 1;
    // 16 above the lower edge is the last row at which a hidden bar still appears.
    cursor = QPoint(500, bottom - 16);
    frame->OnAutoHideTimer();
    EXPECT_TRUE(frame->ToolBar().isVisible());
    // Too low to bring up a hidden bar, but not yet below it: a bar already shown must stay.
    cursor = QPoint(500, bottom - 1); // still over the bar
    frame->OnAutoHideTimer();
    EXPECT_TRUE(frame->ToolBar().isVisible());
    cursor = QPoint(500, bottom + 1);
    frame->OnAutoHideTimer();
    EXPECT_FALSE(frame->ToolBar().isVisible());
    UserSettings().AutoHideBar = 0;
}

} // namespace
