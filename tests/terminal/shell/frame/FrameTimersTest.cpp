// The frame's clock: the order of the status ticks, the day change, the
// link steps of timer 5, the index keys and the own-stock list.

#include "tests/support/TempFolder.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "terminal/core/AppGlobals.h"
#include "terminal/core/UserSettingsRecord.h"
#include "terminal/core/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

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
    counter = kTickCounterModulo - 1;
    NextStatusTick(&counter, false);
    EXPECT_EQ(counter, 0);
}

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
        EXPECT_EQ(last, r.now);
    }
}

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
    std::memcpy(k.code, code, 6);
    return k;
}

TEST(IndexKeys, KindOneLeavesOutTheConfiguredOnes)
{
    std::array<HqSecurityKey, 4> configured{K(0, "399001"), K(1, "000300"), HqSecurityKey{}, HqSecurityKey{}};
    const std::vector<HqSecurityKey> one = IndexRequestKeys(1, configured);
    ASSERT_EQ(one.size(), 5u);
    for (const HqSecurityKey& k : one)
        EXPECT_NE(std::string(k.code), "399001");
    EXPECT_EQ(IndexRequestKeys(0, configured).size(), 2u); // empty entries are not asked
    EXPECT_TRUE(IndexRequestKeys(2, configured).empty());
    EXPECT_TRUE(IndexRequestKeys(-1, configured).empty());
}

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
        if (r.ok) {
            EXPECT_EQ(market, r.market) << r.line;
            EXPECT_EQ(code, r.code) << r.line;
        }
    }
    std::string text;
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

class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        FrameClock() = FrameClockState{};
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

TEST_F(Clock, MidnightWhileOnlineGoesOfflineAndReconnectsOnce)
{
    CHqLink link(0);
    Shell().links[0] = &link;
    Shell().online = true;
    FrameLinks().state[0] = 2;
    frame->OnClockTimer(1439);
    EXPECT_TRUE(Shell().online);
    frame->OnClockTimer(0);
    EXPECT_FALSE(Shell().online);
    EXPECT_EQ(FrameLinks().state[0], 0);
    ASSERT_TRUE(Spin([&] { return frame->autoReconnect; }));
    frame->autoReconnect = false;
    frame->OnClockTimer(1);
    QApplication::processEvents();
    EXPECT_FALSE(frame->autoReconnect);
}

TEST_F(Clock, ALinkLostDuringATickFailsThenPostsTheLoss)
{
    Shell().online = false;
    FrameLinks().state[0] = 1;
    int relogins = 0;
    frame->autoRelogin = [&] { ++relogins; };
    frame->OnLinkTimer();
    EXPECT_EQ(FrameLinks().state[0], 2);
    QApplication::processEvents();
    EXPECT_EQ(FrameLinks().attempts, 0);
    frame->OnLinkTimer();
    ASSERT_TRUE(Spin([&] { return FrameLinks().attempts == 1; }));
}

TEST_F(Clock, TheOwnStockFileIsCreatedAndNeverTruncated)
{
    frame->LoadMyStocks();
    const QString path = QString::fromStdString(program.path().string()) + "/V0002/blocknew/ZXG.blk";
    ASSERT_TRUE(QFile::exists(path));
    {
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
