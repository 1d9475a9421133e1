/*
 * Checks how another program subscribes to quotes and receives them as binary packets, mostly with
 * a real peer process. The peer finds the registered window and posts a security number; the
 * handler records the subscription in shared state, and each stored snapshot that matches it and
 * has changed is sent to the peer. The peer writes what it receives to a file, which a Python
 * script decodes. Messages arrive only while events are processed, so the tests pump the event
 * loop until a condition holds or ten seconds pass.
 */
#include "terminal/view/PeerQuotePacket.h"

#include "ViewLookupTestView.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "tests/support/TempFolder.h"
#include "tests/terminal/view/TestNavigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/stat.h>

#include <cstdlib>

namespace {

// Runs the event loop until done() is true or ten seconds have passed. The condition is tested
// once more at the end, so a success in the last round still counts.
template <class F>
bool PumpUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The terminal's main window as far as the peers see it.
struct Frame : plat::Wnd {
    // Counts messages that arrived, while taken adds up what the handler returned. The two
    // together tell a refused message from one that never came.
    int stockMessages = 0;
    int taken = 0;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
    {
        if (m == PeerStockMessage() || m == PeerQueryTradeStockMessage()) {
            ++stockMessages;
            taken += OnPeerStockMessage(w, l, true);
        }
        return 0;
    }
};

// Level i lies 0.01 * (i + 1) away from the last price, and its volumes grow with the level, so
// swapped levels or sides show in the decoded packet.
QuoteSnapshot Quote(float last)
{
    QuoteSnapshot q{};
    q.prevClose = 10.0f;
    q.open = 10.2f;
    q.high = 10.8f;
    q.low = 9.9f;
    q.last = last;
    q.amount = 1234567.0f;
    q.volume = 3000000;
    q.average = 10.4f;
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = last - 0.01f * static_cast<float>(i + 1);
        q.askPrice[i] = last + 0.01f * static_cast<float>(i + 1);
        q.bidVolume[i] = 100 * (i + 1);
        q.askVolume[i] = 10 * (i + 1);
    }
    return q;
}

// Gives each test a fresh window, peer process and packet file. The subscription, the send time
// limit and the runtime folder are shared by the whole program, so SetUp and TearDown have to
// reset the first two.
class PeerQuoteIpc : public ::testing::Test {
protected:
    // One runtime folder for the whole program: a process listens in the
    // folder where it first made a window reachable.
    static const qortest::TempFolder& Runtime()
    {
        // Created on first use and kept until the program ends. Mode 0700 lets only the owner
        // enter the folder.
        static qortest::TempFolder runtime;
        static const bool privateFolder = chmod(runtime.path().c_str(), 0700) == 0;
        (void)privateFolder;
        return runtime;
    }
    void SetUp() override
    {
        // Has to come before the window is registered, because the first registration fixes the
        // folder.
        setenv("QOR_RUNTIME_DIR", Runtime().path().c_str(), 1);
        viewtest::ResetViewState();
        UnsubscribePeer();
        PeerQuote() = PeerQuoteState{};
        PeerSendTimeoutMs() = 1000;
        ASSERT_TRUE(plat::RegisterTopLevelWindow(&frame, "QorW"));
    }
    void TearDown() override
    {
        plat::UnregisterTopLevelWindow(&frame);
        // A peer may still be running, or hanging on purpose, and is killed so that it cannot
        // outlive its test.
        for (QProcess* p : {&peer}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        UnsubscribePeer();
        PeerSendTimeoutMs() = 1000;
    }
    // Starts the peer with the window name, the number to post, the packet file and an optional
    // mode. A failed ASSERT in here leaves only this helper, so callers check the result
    // themselves.
    void StartPeer(const char* wParam, const char* mode = nullptr)
    {
        QStringList args{QStringLiteral("QorW"), QString::fromLatin1(wParam), QString::fromStdString(packets())};
        if (mode)
            args << QString::fromLatin1(mode);
        peer.start(QString::fromStdString((qortest::BuildDir() / "bin" / "quote_peer_client").string()), args);
        ASSERT_TRUE(peer.waitForStarted(10000));
        // Also ends when the peer exits early, so a broken start fails at once with the peer's
        // output instead of after ten seconds.
        ASSERT_TRUE(PumpUntil([&] { return frame.stockMessages > 0 || peer.state() == QProcess::NotRunning; }));
        ASSERT_GT(frame.stockMessages, 0) << peer.readAllStandardOutput().toStdString() << " exit " << peer.exitCode();
    }
    int PacketsSeen()
    {
        // Each read returns only new output, so it is collected in out and the count covers the
        // peer's whole output so far.
        out += peer.readAllStandardOutput();
        return static_cast<int>(out.count("packet"));
    }
    std::string packets() const { return (folder.path() / "packets.bin").string(); }
    // Decodes the packet file, with one layout name for each expected packet. A script that does
    // not finish gives the single line "hung", which then fails the comparison with a readable
    // reason.
    QStringList Decode(const QStringList& layouts)
    {
        QProcess py;
        const QString script = QString::fromStdString((qortest::SourceDir() / "tests/terminal/view/peer_quote_check.py").string());
        py.start(QStringLiteral("python3"), QStringList{script, QString::fromStdString(packets())} + layouts);
        if (!py.waitForFinished(20000))
            return {QStringLiteral("hung")};
        return QString::fromLatin1(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    qortest::TempFolder folder;
    Frame frame;
    QProcess peer;
    QByteArray out;
};

} // namespace

TEST_F(PeerQuoteIpc, ASubscribedProgramGetsOneExactPacketPerChangedSnapshot)
{
    // The leading digit is the market and the other six are the code: 1600000 means market 1, code
    // 600000.
    StartPeer("1600000");
    ASSERT_EQ(frame.taken, 1);
    const HWND subscriber = PeerQuote().peer;
    ASSERT_NE(subscriber, nullptr);
    EXPECT_TRUE(plat::IsRemoteHandle(subscriber));
    EXPECT_EQ(subscriber, plat::FindProgramWindow("quote_peer_client"));
    EXPECT_STREQ(PeerQuote().code, "600000");
    EXPECT_EQ(PeerQuote().market, 1);
    EXPECT_EQ(PeerQuote().layout, PeerPacketLayout::Classic);
    // The chart screen was asked to show it.
    EXPECT_EQ(testnav::Kept().chart.code, "600000");

    QuoteSnapshot q = Quote(10.5f);
    OnSubscribedQuoteStored(1, "600000", q);
    OnSubscribedQuoteStored(1, "600000", q);   // unchanged: nothing
    OnSubscribedQuoteStored(0, "600000", Quote(11.0f)); // another security
    // The longer code begins with the subscribed one, so comparing only the first six characters
    // would wrongly match.
    OnSubscribedQuoteStored(1, "6000001", Quote(11.0f));
    // 30,000,000 * 100 = 3,000,000,000 exceeds 2147483647, as does the amount of 5e9. Both fields
    // must stop at that maximum instead of wrapping to a negative number.
    q.volume = 30000000;                        // x 100 overflows the field
    q.amount = 5e9f;
    OnSubscribedQuoteStored(1, "600000", q);

    // The module's request: the extended layout, a level without volume has no price.
    OnModulePeerRequest(subscriber, 0, "000001");
    EXPECT_EQ(PeerQuote().layout, PeerPacketLayout::Extended);
    QuoteSnapshot e = Quote(8.0f);
    // The third bid and the first ask have no volume, so their prices must be decoded as 0.00.
    e.bidVolume[2] = 0;
    e.askVolume[0] = 0;
    OnSubscribedQuoteStored(0, "000001", e);
    OnSubscribedQuoteStored(0, "000001", e);    // unchanged: nothing
    ASSERT_TRUE(PumpUntil([&] { return PacketsSeen() >= 3; }));

    const QStringList lines = Decode({QStringLiteral("classic"), QStringLiteral("classic"), QStringLiteral("extended")});
    // The classic layout holds prices in thousandths and volumes times 100: 10.5 becomes 10500 and
    // 100 becomes 10000. The extended one keeps decimal prices and unscaled volumes.
    const QStringList want = {
        QStringLiteral("classic last=10500 open=10200 close=10000 high=10800 low=9900 amount=1234567 volume=300000000 "
                       "bid=10490,10480,10470,10460,10450 ask=10510,10520,10530,10540,10550 bidvol=10000,20000,30000,40000,50000 "
                       "askvol=1000,2000,3000,4000,5000 tag=KOVR600000 end=0"),
        QStringLiteral("classic last=10500 open=10200 close=10000 high=10800 low=9900 amount=2147483647 volume=2147483647 "
                       "bid=10490,10480,10470,10460,10450 ask=10510,10520,10530,10540,10550 bidvol=10000,20000,30000,40000,50000 "
                       "askvol=1000,2000,3000,4000,5000 tag=KOVR600000 end=0"),
        QStringLiteral("extended market=0 code=000001 zero=0 close=10.00 last=8.00 bid=7.99,7.98,0.00,7.96,7.95 "
                       "bidvol=100,200,0,400,500 ask=0.00,8.02,8.03,8.04,8.05 askvol=0,20,30,40,50 avg=10.40 tail=0"),
    };
    EXPECT_EQ(lines, want);
    // Reads the output again after decoding, to catch a packet sent for one of the snapshots that
    // should have been ignored.
    EXPECT_EQ(PacketsSeen(), 3);
}

TEST_F(PeerQuoteIpc, MalformedSecuritiesAreIgnored)
{
    for (const char* bad : {"-1", "10000000", "-1600000"}) {
        SCOPED_TRACE(bad);
        // StartPeer waits for stockMessages to rise above zero, so a count left from the previous
        // round would end the wait too early.
        frame.stockMessages = frame.taken = 0;
        StartPeer(bad);
        EXPECT_EQ(frame.taken, 0);
        EXPECT_EQ(PeerQuote().peer, nullptr);
        EXPECT_TRUE(testnav::Kept().chart.code.empty());
        // The same process object is started again in the next round, so the old peer must have
        // ended first.
        peer.kill();
        peer.waitForFinished(5000);
    }
}

TEST_F(PeerQuoteIpc, APeerThatDiesIsUnsubscribed)
{
    StartPeer("600036");
    ASSERT_NE(PeerQuote().peer, nullptr);
    peer.kill();
    ASSERT_TRUE(peer.waitForFinished(5000));
    // The peer's death does not clear the subscription by itself; the next matching snapshot finds
    // the window gone and drops it.
    EXPECT_FALSE(IsPeerWindowAlive(PeerQuote().peer));
    OnSubscribedQuoteStored(0, "600036", Quote(5.0f));
    EXPECT_EQ(PeerQuote().peer, nullptr);
    EXPECT_EQ(PeerQuote().code[0], 0);
}

TEST_F(PeerQuoteIpc, APeerThatHangsIsGivenUpAfterTheTimeLimit)
{
    // Shortened so that the send to the hanging peer gives up quickly.
    PeerSendTimeoutMs() = 200;
    StartPeer("1600000", "hang");
    ASSERT_NE(PeerQuote().peer, nullptr);
    OnSubscribedQuoteStored(1, "600000", Quote(10.5f));
    EXPECT_EQ(PeerQuote().peer, nullptr);
    // Nothing more is sent to it.
    EXPECT_FALSE(SendQuoteToPeerWindow(nullptr, Quote(10.6f)));
    OnSubscribedQuoteStored(1, "600000", Quote(10.7f));
    // The peer reports the one packet it was sent before it hung. The later snapshot must not add
    // a second.
    ASSERT_TRUE(PumpUntil([&] { return PacketsSeen() >= 1; }));
    EXPECT_EQ(PacketsSeen(), 1);
}

TEST_F(PeerQuoteIpc, OfflineTheCurrentSnapshotGoesAtOnce)
{
    // A window of this program subscribes the way a peer does.
    struct Local : plat::Wnd {
        std::vector<std::string> packets;
        LRESULT OnMessage(UINT m, WPARAM, LPARAM l) override
        {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            // 120 bytes is the size of a classic packet; other messages are not recorded.
            if (m == WM_COPYDATA && cds && cds->cbData == 120)
                packets.emplace_back(static_cast<const char*>(cds->lpData), 120);
            return 1;
        }
    } local;
    const QuoteSnapshot q = Quote(9.0f);
    // With false as the third argument the given snapshot is sent during the call itself, so the
    // packet is there without pumping events.
    ASSERT_EQ(OnPeerStockMessage(600000, reinterpret_cast<LPARAM>(local.GetSafeHwnd()), false, &q), 1);
    ASSERT_EQ(local.packets.size(), 1u);
    // The last 12 of the 120 bytes are the four-letter tag, the six-digit code and two zero bytes.
    // The explicit length keeps those zeros in the comparison.
    EXPECT_EQ(local.packets[0].substr(108, 12), std::string("KOVR600000\0\0", 12));
    // A handle that names no window subscribes nobody.
    EXPECT_EQ(OnPeerStockMessage(600000, 0x7777, false, &q), 1);
    // The earlier subscription is gone as well, although the call returned 1, and the local window
    // gets no second packet.
    EXPECT_EQ(PeerQuote().peer, nullptr);
    EXPECT_EQ(local.packets.size(), 1u);
}
