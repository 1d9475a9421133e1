// The speed test against test quote servers of different load on
// loopback, and its dialog under the offscreen platform.
#include "tests/terminal/linkdlg/hosts/ConnsetSupport.h"

#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/ProxyPeers.h"

#include "platform/net/Socket.h"
#include "shared/TextConvert.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/link/hosts/SpeedTest.h"
#include "terminal/linkdlg/hosts/SpeedTestDlg.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace connset;

namespace {

// Short waits for loopback. The probe's reply limits of 1000 and 2000 ms fit inside the 3000 ms
// wait for the whole test, and failures add no pause.
SpeedTestTimings Quick()
{
    SpeedTestTimings t;
    t.waitMs = 3000;
    t.graceMs = 100;
    t.probe.replyWaitMs = 1000;
    t.probe.replyGiveUpMs = 2000;
    t.probe.failurePauseMs = 0;
    t.probe.proxy.directConnectMs = 2000;
    t.probe.proxy.failurePauseMs = 0;
    return t;
}

// Load and capacity are set before the start and come back as the first and second figure of a
// probe. A server that cannot start yields null, so callers assert on the pointer before using its
// port.
std::unique_ptr<quotesrv::QuoteServer> Server(int load, int capacity)
{
    auto s = std::make_unique<quotesrv::QuoteServer>();
    s->load = load;
    s->capacity = capacity;
    return s->Start(0) ? std::move(s) : nullptr;
}

using proxytest::ClosedPort;

// A row that does not exist gives an empty list, so comparing it with expected cells fails
// cleanly; indexing into it requires a row known to be there.
QStringList Row(QTreeWidget* list, int row)
{
    QStringList out;
    QTreeWidgetItem* it = list->topLevelItem(row);
    for (int c = 0; it && c < list->columnCount(); ++c)
        out << it->text(c);
    return out;
}

} // namespace

TEST(SpeedTestScore, TimeLoadAndWeight)
{
    // a and b are the load and capacity a host reports and t its reply time in ms. A null rating
    // marks the cases that must count as not answered.
    struct Case {
        int a, b, t, weight;
        int load, score;
        const char* rating;
    };
    const int none = kSpeedTestNoAnswer;
    // Lower scores are better, and a higher load both shrinks the factor on the time and raises
    // the one on the load: 0.9 and 1 fit the rows up to load 50, 0.8 and 2 the row at 85, 0.7 and
    // 3 those at 95. The weight then takes off its percentage, cut to a whole number: 565 at
    // weight 50 is 282.5 and becomes 282.
    const Case cases[] = {
        {85, 100, 150, 0, 85, 290, "(良好)"},        // 150 x 0.8 + 2 x 85
        {85, 100, 150, 100, 85, 0, "(非常好)"},      // weight 100 scores 0
        {50, 100, 100, 0, 50, 140, "(非常好)"},
        {95, 100, 400, 0, 95, 565, "(一般)"},        // 400 x 0.7 + 3 x 95
        {95, 100, 400, 50, 95, 282, "(良好)"},
        {10, 100, 1100, 0, 10, 1000, "(较慢)"},
        {0, 100, 1800, 0, 0, 1620, "(非常慢)"},
        {7, 0, 10, 0, none, none, nullptr},          // no capacity: never divided by
        {7, -3, 10, 0, none, none, nullptr},
        {-1, 100, 10, 0, none, none, nullptr},       // no load figure
        {50, 100, none, 0, none, none, nullptr},     // no answer
    };
    for (const Case& c : cases) {
        HostProbeResult r;
        r.first = c.a;
        r.second = c.b;
        r.replyMs = c.t;
        // Host 4 is arbitrary; the entry must carry it through unchanged, since sorting later
        // separates entries from their list position.
        const SpeedTestEntry e = ScoreSpeedTestHost(4, r, c.weight);
        EXPECT_EQ(e.host, 4);
        EXPECT_EQ(e.load, c.load) << c.a << "/" << c.b << " " << c.t << "ms w" << c.weight;
        EXPECT_EQ(e.score, c.score) << c.a << "/" << c.b << " " << c.t << "ms w" << c.weight;
        if (c.rating) {
            EXPECT_STREQ(SpeedTestRating(e.score), c.rating) << e.score;
        }
        EXPECT_EQ(e.answered(), c.rating != nullptr);
    }
    // Each limit belongs to the slower class: 199 is still the best rating, 200 already the next,
    // and likewise at 500, 1000 and 1500.
    const struct {
        int score;
        const char* rating;
    } edges[] = {{199, "(非常好)"}, {200, "(良好)"},   {499, "(良好)"},   {500, "(一般)"},
                 {999, "(一般)"},   {1000, "(较慢)"}, {1499, "(较慢)"}, {1500, "(非常慢)"}};
    for (const auto& e : edges)
        EXPECT_STREQ(SpeedTestRating(e.score), e.rating) << e.score;
}

TEST(SpeedTestScore, EqualScoresKeepHostOrderAndSilentHostsGoLast)
{
    std::vector<SpeedTestEntry> v;
    // Host 3 with 90 comes first, then hosts 0, 2 and 5 with 150 in the order they were inserted,
    // then the silent hosts 1 and 4, also in that order. A new entry therefore goes behind those
    // with an equal score.
    const int scores[] = {150, kSpeedTestNoAnswer, 150, 90, kSpeedTestNoAnswer, 150};
    for (int i = 0; i < 6; ++i) {
        SpeedTestEntry e;
        e.host = i;
        e.score = scores[i];
        InsertByScore(v, e);
    }
    std::vector<int> order;
    for (const SpeedTestEntry& e : v)
        order.push_back(e.host);
    EXPECT_EQ(order, (std::vector<int>{3, 0, 2, 5, 1, 4}));
}

TEST(SpeedTest, ThreeServersAreRankedAndSilentHostsFail)
{
    TheProxySettings() = ProxySettings{};
    // On loopback the reply times are small, so the load decides the ranking: 95 alone costs 3 x
    // 95 = 285 points, 10 costs 10. The fourth server does answer, but with capacity 0 it must be
    // treated like a silent host.
    auto busy = Server(95, 100), idle = Server(10, 100), middle = Server(60, 100), empty = Server(5, 0);
    ASSERT_TRUE(busy && idle && middle && empty);
    // A listener that never accepts: the connect completes, no answer comes.
    uint16_t deafPort = 0;
    const SOCKET deaf = plat::net::ListenTcp("127.0.0.1", 0, 4, &deafPort);
    HostList list;
    AddHost(list, "busy", busy->port());
    AddHost(list, "closed", ClosedPort());
    AddHost(list, "idle", idle->port());
    AddHost(list, "deaf", deafPort);
    AddHost(list, "middle", middle->port());
    AddHost(list, "no capacity", empty->port());
    // The answering servers must answer within the wait even on a busy
    // machine; the deaf host costs one wait.
    SpeedTestTimings t = Quick();
    t.waitMs = 8000;

    const std::vector<SpeedTestEntry> r = RunSpeedTest(list, t);
    ASSERT_EQ(r.size(), 6u);
    std::vector<int> order;
    for (const SpeedTestEntry& e : r)
        order.push_back(e.host);
    // Hosts 2, 4 and 0 by rising load, then the three failures in list order.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 0, 1, 3, 5}));
    EXPECT_EQ(r[0].load, 10);
    EXPECT_EQ(r[1].load, 60);
    EXPECT_EQ(r[2].load, 95);
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(r[size_t(i)].answered()) << r[size_t(i)].host;
    // These results are indexed by position in the host list, not by rank: 1 is the closed port
    // and 2 the idle server, which stands first in r.
    EXPECT_EQ(g_HostProbeResults[1].first, -1);
    EXPECT_EQ(g_HostProbeResults[1].replyMs, kSpeedTestNoAnswer);
    EXPECT_EQ(g_HostProbeResults[2].first, 10);
    EXPECT_EQ(g_HostProbeResults[2].second, 100);
    plat::net::CloseSocket(deaf);
}

TEST(SpeedTest, EmptyAndOversizedLists)
{
    HostList none;
    EXPECT_TRUE(RunSpeedTest(none, Quick()).empty());
    none.count = -4;
    EXPECT_TRUE(RunSpeedTest(none, Quick()).empty());
    // A count beyond the list's room is held to its 150 slots.
    HostList over;
    // A closed port refuses at once, so probing all 150 slots stays quick.
    const uint16_t closed = ClosedPort();
    for (int i = 0; i < kMaxHosts; ++i)
        AddHost(over, "x", closed);
    // The count is raised by hand past the entries that exist; reading 200 of them would run
    // beyond the array.
    over.count = 200;
    const auto r = RunSpeedTest(over, Quick());
    EXPECT_EQ(r.size(), size_t(kMaxHosts));
    for (const SpeedTestEntry& e : r)
        EXPECT_FALSE(e.answered());
}

// RunTest stands in for the modal run: it gives the dialog its hosts and timings before
// OnInitDialog and then starts the test directly instead of waiting for the dialog to do so. The
// list is filled when it returns.
class SpeedDlg : public ::testing::Test {
protected:
    void SetUp() override { TheProxySettings() = ProxySettings{}; }
    // Sets the dialog up over the list (shown when asked) and runs the test.
    static void RunTest(CSpeedTestDlg& d, HostList& list, bool shown)
    {
        d.hosts = &list;
        d.timings = Quick();
        d.OnInitDialog();
        if (shown)
            d.show();
        d.OnStartTest();
    }
    Folders f;
};

TEST_F(SpeedDlg, ListsThreeServersWithTimesAndPicksTheFastest)
{
    auto busy = Server(95, 100), idle = Server(10, 100), middle = Server(60, 100);
    ASSERT_TRUE(busy && idle && middle);
    HostList list;
    AddHost(list, "busy", busy->port());
    // The last argument is the host's weight, shown in column 1 and taken off its score.
    AddHost(list, "idle", idle->port(), 5);
    AddHost(list, "middle", middle->port());
    CSpeedTestDlg d;
    d.hosts = &list;
    d.timings = Quick();
    QStringList before, first, third;
    // Registered before DoModal, which does not return until the dialog is closed; the checks and
    // the closing click have to run from inside it.
    WhenShown(u"717"_qs, [&](QWidget*) {
        // Taken before the test has run, while rows still follow the host list, so row 1 is the
        // idle server. Afterwards the rows are ranked and it moves to row 0.
        before = Row(d.List(), 1);
        // The test starts by itself once the dialog is up.
        Spin([&] { return d.Tested(); });
        first = Row(d.List(), 0);
        third = Row(d.List(), 2);
        EXPECT_EQ(d.GetDlgItemText(CSpeedTestDlg::IDC_USE), ConvertText("使用所选"));
        EXPECT_EQ(d.GetDlgItemText(CSpeedTestDlg::IDC_START), ConvertText("开始测试"));
        EXPECT_TRUE(d.item(CSpeedTestDlg::IDC_START)->isEnabled());
        EXPECT_EQ(d.GetDlgItemText(CSpeedTestDlg::IDC_STATUS), "");
        SaveShot(&d, u"speed_test_dialog"_qs);
        qobject_cast<QPushButton*>(d.item(CSpeedTestDlg::IDC_USE))->click();
    });
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(before, QStringList({Shown("idle"), u"5"_qs, u"...."_qs, u"...."_qs, u"...."_qs}));
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], Shown("idle"));
    EXPECT_EQ(first[1], u"5"_qs);
    EXPECT_EQ(first[2], QString::number(g_HostProbeResults[1].replyMs));
    EXPECT_EQ(first[3], u"10"_qs);
    // The expected text is rebuilt from the measured time, which differs from run to run. With a
    // reply of 10 ms it would be 9 + 10 = 19, less 5 percent, so 18.
    const SpeedTestEntry e = ScoreSpeedTestHost(1, g_HostProbeResults[1], 5);
    EXPECT_EQ(first[4], Shown((std::to_string(e.score) + SpeedTestRating(e.score)).c_str()));
    EXPECT_EQ(third[0], Shown("busy"));
    EXPECT_EQ(third[3], u"95"_qs);
    // The first row is selected after the test: the fastest host.
    EXPECT_EQ(d.ChosenHost(), 1);
}

TEST_F(SpeedDlg, ClosedBeforeTheFirstTickTestsNothing)
{
    HostList list;
    AddHost(list, "one", ClosedPort());
    CSpeedTestDlg d;
    d.hosts = &list;
    d.timings = Quick();
    WhenShown(u"717"_qs, [&](QWidget*) { qobject_cast<QPushButton*>(d.item(CSpeedTestDlg::IDC_BACK))->click(); });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    // The dialog object is still alive, so a start left pending after closing would get its chance
    // to fire in these 300 ms. Spin's own limit is longer and does not cut the wait short.
    QDeadlineTimer after(300);
    Spin([&] { return after.hasExpired(); }, 1000);
    EXPECT_FALSE(d.Tested());
    EXPECT_EQ(d.ChosenHost(), -1);
}

TEST_F(SpeedDlg, OnlyTheLastHostAnswers)
{
    auto only = Server(30, 100);
    ASSERT_TRUE(only);
    HostList list;
    const uint16_t closed = ClosedPort();
    AddHost(list, "main", closed);
    AddHost(list, "second", closed);
    AddHost(list, "backup", only->port());
    CSpeedTestDlg d;
    RunTest(d, list, true);
    EXPECT_EQ(Row(d.List(), 0)[0], Shown("backup"));
    // A failed host keeps its name and weight, but shows dashes for time and load and a failure
    // text for the score.
    EXPECT_EQ(Row(d.List(), 1), QStringList({Shown("main"), u"0"_qs, u"--"_qs, u"--"_qs, Shown("连接失败")}));
    EXPECT_EQ(Row(d.List(), 2)[4], Shown("连接失败"));
    // A double-click on a row chooses it as well.
    QTreeWidgetItem* failed = d.List()->topLevelItem(2);
    // Row 2 is the host "second", position 1 in the list: a host that failed can still be chosen.
    // Emitting the signal does not move the selection, so the current item is set first.
    d.List()->setCurrentItem(failed);
    emit d.List()->itemDoubleClicked(failed, 0);
    EXPECT_EQ(d.ChosenHost(), 1);
}

TEST_F(SpeedDlg, NoHostsLeaveNothingToChoose)
{
    HostList list;
    CSpeedTestDlg d;
    RunTest(d, list, true);
    EXPECT_EQ(d.List()->topLevelItemCount(), 0);
    // With no row selected the dialog reports an error and makes no choice.
    d.OnUseSelected();
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, Shown("请在列表中选择合适的主站登录!"));
    EXPECT_EQ(f.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(d.ChosenHost(), -1);
    // Back ends without a choice.
    qobject_cast<QPushButton*>(d.item(CSpeedTestDlg::IDC_BACK))->click();
    EXPECT_EQ(d.result(), IDCANCEL);
}

TEST_F(SpeedDlg, ReportWritesTheListAndOffersToOpenIt)
{
    auto one = Server(40, 100);
    ASSERT_TRUE(one);
    HostList list;
    AddHost(list, "one", one->port());
    CSpeedTestDlg d;
    RunTest(d, list, false);
    const std::string path = (f.tmp().path() / "report.txt").string();
    d.chooseReportFile = [&] { return path; };
    std::vector<std::string> opened;
    d.openReport = [&](const std::string& p) { opened.push_back(p); };
    // The answers are used up in order: the first report is written but not opened, the second is
    // opened. Hence two boxes but one entry in opened.
    f.answers = {IDCANCEL, IDOK};
    d.OnReport();
    d.OnReport();
    EXPECT_EQ(opened, std::vector<std::string>{path});
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(f.boxes[0].text, Shown("导出成功,是否打开此文件?"));
    const std::string text = f.tmp().read("report.txt");
    // One line per row, each cell followed by a tab.
    EXPECT_EQ(text.rfind(std::string(ConvertText("one")) + "\t0\t", 0), 0u) << text;
    EXPECT_NE(text.find("\t40\t"), std::string::npos) << text;
    // The last cell has its tab too, so the line ends in a tab and a line break.
    EXPECT_EQ(text.substr(text.size() - 3), "\t\r\n");
    // Giving up the file choice writes nothing.
    f.boxes.clear();
    // An empty path means that the choice was given up, so not even the question about opening may
    // appear.
    d.chooseReportFile = [] { return std::string(); };
    d.OnReport();
    EXPECT_TRUE(f.boxes.empty());
}

// A probe left over from an earlier test may still hold the slot of its
// host index when the next test's probe of that index starts; ending, it
// closes only its own socket.
TEST(SpeedTest, ALateProbeClosesOnlyItsOwnSocket)
{
    TheProxySettings() = ProxySettings{};
    auto early = Server(20, 100), late = Server(30, 100);
    ASSERT_TRUE(early && late);
    // Both servers hold back their answers until released, which lets the test decide which probe
    // ends first.
    ASSERT_EQ(early->Command("hold"), "ok");
    ASSERT_EQ(late->Command("hold"), "ok");
    HostProbeTimings t = Quick().probe;
    // Long enough that a probe held back by its server does not time out before the release.
    t.replyWaitMs = 10000;
    t.replyGiveUpMs = 10000;
    auto count = [](quotesrv::QuoteServer& s) { return s.Command("count"); };
    HostProbeResult a, b;
    int aOk = -1, bOk = -1;
    std::thread first([&] { aOk = ProbeHostForSpeedTest("127.0.0.1", early->port(), &a, 9, t); });
    // The request has reached the server, so the first probe is surely connected and waiting
    // before the second one takes the same index 9.
    ASSERT_TRUE(Spin([&] { return count(*early) == "requests 1"; }));
    std::thread second([&] { bOk = ProbeHostForSpeedTest("127.0.0.1", late->port(), &b, 9, t); });
    ASSERT_TRUE(Spin([&] { return count(*late) == "requests 1"; }));
    // The first probe ends while the second is still waiting. If it closed the socket now kept
    // under index 9 instead of its own, the second could not receive its answer, and bOk and the
    // load of 30 would be wrong.
    ASSERT_EQ(early->Command("release"), "ok");
    first.join();
    ASSERT_EQ(late->Command("release"), "ok");
    second.join();
    // The results are written by the threads and are read only after both joins.
    EXPECT_EQ(aOk, 1);
    EXPECT_EQ(bOk, 1);
    EXPECT_EQ(b.first, 30);
}
