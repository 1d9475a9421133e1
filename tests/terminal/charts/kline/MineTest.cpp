// Information mines on the K-line with the information service's stand-in:
// titles marked on the day bars they belong to (newest first), replies of
// another kind or security dropped, one ask per security per connection,
// no marks on intraday charts, the information pages, and the titles of
// the local information host over TCP.

#include "tests/terminal/charts/kline/KLineFixture.h"
#include "tests/support/TestViewHost.h"

#include "terminal/market/SecurityCheck.h"

#include "outside/vistome/Vistome.h"
#include "shared/TextConvert.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using klinetest::KLineFixture;

class MineTest : public KLineFixture {
protected:
    void SetUp() override
    {
        KLineFixture::SetUp();
        FreeStockDataCaches();
        VistomeSession() = VistomeSessionRecord{};
        VistomeMines() = VistomeMineRecord{};
        VistomeSession().connected = true;
        VistomeMines().answerAsks = false; // the tests deliver the answers
        UserSettings().DrawMainZb = 0;
        WriteHistory(60);
    }
    void TearDown() override
    {
        FreeStockDataCaches();
        VistomeSession() = VistomeSessionRecord{};
        VistomeMines() = VistomeMineRecord{};
        KLineFixture::TearDown();
    }
    static ext_info_title Title(int32_t date, const char* text, int16_t kind = 2)
    {
        ext_info_title t{};
        t.valid = kind;
        t.date = date;
        std::snprintf(t.title, sizeof t.title, "%s", text);
        return t;
    }
    static FxtEntry* Thunder(CFxtUnit& u)
    {
        for (int k = 0; k < u.geo.panes[0].entryCount; ++k)
            if (u.geo.panes[0].entries[k] && u.geo.panes[0].entries[k]->kind == FXK_THUNDER)
                return u.geo.panes[0].entries[k];
        return nullptr;
    }
    static int Answer(const CFxtUnit& u) { return std::atoi(std::string(u.stock->code + 2, 4).c_str()); }
    std::unique_ptr<CFxtUnit> Loaded(int16_t number, int period = 4)
    {
        auto u = Make(US_FXT_BIG, 800, 600, number);
        u->SetPeriod(period);
        u->LoadBars(0);
        return u;
    }
};

TEST_F(MineTest, TitlesMarkTheNewestBarNotAfterThem)
{
    auto u = Loaded(Share());
    ASSERT_EQ(VistomeMines().asks, 1);
    EXPECT_EQ(VistomeMines().lastAskCode, std::string(u->stock->code, 6));
    const int fri = u->FindBarByDate(20261211), mon = u->FindBarByDate(20261214), tue = u->FindBarByDate(20261215);
    ASSERT_EQ(u->Bar(fri).date, 20261211);
    ASSERT_EQ(u->Bar(mon).date, 20261214);
    // Newest first: one on Tuesday, two on Monday, one on Sunday, one
    // older than every bar.
    VistomeMines().titles = {Title(20261215, "tue"), Title(20261214, "mon a"), Title(20261214, "mon b"),
                             Title(20261213, "sunday"), Title(19900101, "old")};
    u->OnMineTitles(Answer(*u));
    ASSERT_EQ(u->data.mineTitleCount, 5);
    const FxtEntry* e = Thunder(*u);
    ASSERT_NE(e, nullptr);
    struct Want {
        int bar;
        float mark, first, count;
    };
    for (const Want& w : {Want{tue, 1, 0, 1}, Want{mon, 1, 1, 2}, Want{fri, 1, 3, 1}}) {
        EXPECT_EQ(e->lines[0][w.bar], w.mark) << w.bar;
        EXPECT_EQ(e->lines[1][w.bar], w.first) << w.bar;
        EXPECT_EQ(e->lines[2][w.bar], w.count) << w.bar;
    }
    float marked = 0;
    for (int i = 0; i < u->data.barCount; ++i)
        marked += e->lines[2][i];
    EXPECT_EQ(marked, 4) << "the title older than the bars belongs to none";
}

TEST_F(MineTest, RepliesOfAnotherKindOrSecurityAreDropped)
{
    auto u = Loaded(Share());
    VistomeMines().titles = {Title(20261215, "tue", 1)};
    u->OnMineTitles(Answer(*u));
    EXPECT_EQ(u->data.mineTitleCount, 0);
    EXPECT_EQ(StockDataCacheTable(0)[u->stockNo].block, nullptr);
    VistomeMines().titles = {Title(20261215, "tue")};
    u->OnMineTitles(Answer(*u) + 1);
    EXPECT_EQ(u->data.mineTitleCount, 0);
    EXPECT_EQ(StockDataCacheTable(0)[u->stockNo].block, nullptr);
    // Not connected: ignored as well.
    VistomeSession().connected = false;
    u->OnMineTitles(0);
    EXPECT_EQ(u->data.mineTitleCount, 0);
    VistomeSession().connected = true;
    u->OnMineTitles(0);
    EXPECT_EQ(u->data.mineTitleCount, 1);
    // A title without its zero byte stays within its record.
    VistomeMines().titles = {Title(20261215, "x")};
    std::memset(VistomeMines().titles[0].title, 'x', sizeof VistomeMines().titles[0].title);
    u->OnMineTitles(0);
    const auto* t = reinterpret_cast<const ext_info_title*>(u->data.mineTitles.data());
    EXPECT_EQ(strnlen(t->title, sizeof t->title), sizeof t->title - 1);
}

TEST_F(MineTest, EachSecurityIsAskedOncePerConnection)
{
    const int16_t number = Share();
    {
        auto u = Loaded(number);
        VistomeMines().titles = {}; // an answer without titles is cached too
        u->OnMineTitles(Answer(*u));
    }
    auto again = Loaded(number);
    EXPECT_EQ(VistomeMines().asks, 1);
    EXPECT_EQ(again->data.mineTitleCount, 0);
    // With titles: the next unit takes a copy from the cache.
    VistomeMines().titles = {Title(20261215, "tue"), Title(20261214, "mon")};
    again->OnMineTitles(Answer(*again));
    auto third = Loaded(number);
    EXPECT_EQ(VistomeMines().asks, 1);
    EXPECT_EQ(third->data.mineTitleCount, 2);
    EXPECT_NE(third->data.mineTitles.data(), again->data.mineTitles.data());
    // A new connection empties the cache: asked again.
    FreeStockDataCaches();
    auto fourth = Loaded(number);
    EXPECT_EQ(VistomeMines().asks, 2);
    EXPECT_EQ(fourth->data.mineTitleCount, 0);
    // Without the service nothing is asked.
    VistomeSession().connected = false;
    FreeStockDataCaches();
    auto offline = Loaded(number);
    EXPECT_EQ(VistomeMines().asks, 2);
}

TEST_F(MineTest, IntradayChartsHoldTitlesWithoutMarksAndPagesShowThem)
{
    auto u = Loaded(Share(), 0);
    VistomeMines().titles = {Title(20261215, "tue"), Title(20261214, "mon")};
    u->OnMineTitles(Answer(*u));
    EXPECT_EQ(u->data.mineTitleCount, 2);
    const FxtEntry* e = Thunder(*u);
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < u->data.barCount; ++i)
        ASSERT_EQ(e->lines[0][i], 0.0f) << i;

    std::vector<int> pages;
    qortest::TestHost().showAssistPage = [&](int page) { pages.push_back(page); };
    // Without the frame's pages the library gets nothing to draw into.
    VistomeMines().shows.clear();
    u->ProcessMsg(UM_MINE_MARKS, 1, 0);
    EXPECT_EQ(pages, std::vector<int>{4});
    EXPECT_TRUE(VistomeMines().shows.empty());
    // The frame's information pages of kinds 1 to 3.
    qortest::TestHost().assistPage = [](int kind) { return reinterpret_cast<HWND>(uintptr_t(0x100 + kind)); };
    pages.clear();
    u->ProcessMsg(UM_MINE_MARKS, 1, 0);
    EXPECT_EQ(pages, std::vector<int>{4});
    ASSERT_EQ(VistomeMines().shows.size(), 2u);
    EXPECT_EQ(VistomeMines().shows[0].pageKind, 1);
    EXPECT_EQ(VistomeMines().shows[0].count, 2);
    EXPECT_EQ(VistomeMines().shows[0].item, 1);
    EXPECT_EQ(VistomeMines().shows[0].window, reinterpret_cast<HWND>(0x101));
    EXPECT_EQ(VistomeMines().shows[1].pageKind, 2);
    EXPECT_EQ(VistomeMines().shows[1].window, reinterpret_cast<HWND>(0x102));
    // Announcements too: page 6 and the third page.
    pages.clear();
    VistomeMines().shows.clear();
    u->ShowInfoPages(0, 1, 3);
    EXPECT_EQ(pages, std::vector<int>{6});
    ASSERT_EQ(VistomeMines().shows.size(), 3u);
    EXPECT_EQ(VistomeMines().shows[2].pageKind, 3);
    EXPECT_EQ(VistomeMines().shows[2].item, 3);
    EXPECT_EQ(VistomeMines().shows[2].window, reinterpret_cast<HWND>(0x103));
    // Neither, with the area hidden: nothing.
    VistomeMines().shows.clear();
    qortest::TestHost().assistBarVisible = [] { return false; };
    u->ShowInfoPages(0, 0, -1);
    EXPECT_TRUE(VistomeMines().shows.empty());
}

// The information host that connect.cfg [INFOHOST] names: the library
// connects to it, the K-line's ask brings the security's news, newest first,
// and they are marked and listed in the tip; a host that goes away or
// answers nonsense leaves the library disconnected.
TEST_F(MineTest, TheInformationHostsTitlesReachTheChart)
{
    VistomeSession() = VistomeSessionRecord{};
    market.mineToday = 20261216;
    quotesrv::InfoHostServer host([this](int mk, const std::string& code) { return market.MineTitles(mk, code); });
    ASSERT_TRUE(host.Start(0));
    const std::string cfg = folder.winPath() + "connect.cfg";
    folder.write("connect.cfg", "[INFOHOST]\r\nInfo=1\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                    std::to_string(host.port()) + "\r\n");
    INFO_Init(nullptr, 20261216, folder.winPath().c_str(), folder.winPath().c_str(), cfg.c_str(), "", 6419, 0);
    ASSERT_EQ(INFO_Connect(), 1);
    ASSERT_TRUE(INFO_IsConnect());
    // A share the host has news of.
    int16_t number = -1;
    std::vector<quotesrv::MineTitle> news;
    for (int skip = 0; skip < 5 && news.empty(); ++skip) {
        number = Share(skip);
        const StockRecord* r = number >= 0 ? store->GetStock(number) : nullptr;
        if (r)
            news = market.MineTitles(r->market, std::string(r->code, 6));
    }
    ASSERT_FALSE(news.empty());
    auto u = Loaded(number);
    ASSERT_EQ(VistomeMines().asks, 1);
    u->OnMineTitles(Answer(*u));
    ASSERT_EQ(u->data.mineTitleCount, static_cast<int>(news.size()));
    const FxtEntry* e = Thunder(*u);
    ASSERT_NE(e, nullptr);
    const int bar = u->FindBarByDate(news[0].date);
    ASSERT_GE(bar, 0);
    EXPECT_EQ(e->lines[0][bar], 1.0f);
    EXPECT_EQ(e->lines[1][bar], 0.0f);
    u->LayoutPanes();
    u->LayoutBars(1, 0);
    ASSERT_GE(bar, u->geo.firstVisible);
    ASSERT_EQ(u->BuildHoverTip(u->geo.barX[size_t(bar)], u->geo.panes[0].paneRect.top + 6), 1);
    EXPECT_NE(u->tipText.find(ConvertText(news[0].title.c_str())), std::string::npos);

    // The host gone: the next ask finds it so and the library is offline.
    host.Stop();
    FreeStockDataCaches();
    auto again = Loaded(number);
    EXPECT_FALSE(INFO_IsConnect());
    EXPECT_EQ(again->data.mineTitleCount, 0);
    INFO_DisConnect();

    // A host whose lines are partly nonsense: only the well-formed titles
    // are taken, a long one cut at a whole character inside its field.
    const std::string longTitle(120, '\xB9'); // 60 double-byte characters
    struct Answer {
        const char* why;
        std::string reply;
        bool connects;
        std::vector<std::string> titles;
    } const answers[] = {
        {"no count", "what?\n", false, {}},
        {"mixed lines",
         "0\n4\n20261214 100000 1 good one\nnonsense\n20261299x 1 1 bad date\n20261211 93000 9 " + longTitle + "\n",
         true, {"good one", longTitle.substr(0, 88)}},
    };
    for (const Answer& an : answers) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << an.why;
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
        std::thread talker([listener, reply = an.reply] {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c >= 0) {
                (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                char buf[64];
                while (::recv(c, buf, sizeof buf, 0) > 0) {
                }
                ::close(c);
            }
        });
        folder.write("connect.cfg", "[INFOHOST]\r\nHostNum=1\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                        std::to_string(ntohs(a.sin_port)) + "\r\n");
        EXPECT_EQ(INFO_Connect(), an.connects ? 1 : 0) << an.why;
        if (an.connects) {
            const int32_t none[2] = {0, 0};
            EXPECT_EQ(INFO_AskMineTitle(0, "000001", 1, none, nullptr), 1) << an.why;
            const std::vector<ext_info_title>& got = VistomeMines().titles;
            ASSERT_EQ(got.size(), an.titles.size()) << an.why;
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(std::string(got[k].title), an.titles[k]) << an.why << k;
                EXPECT_EQ(got[k].valid, 2) << an.why;
            }
            EXPECT_EQ(got[1].type, 5) << an.why; // kinds beyond the last are the last
        }
        INFO_DisConnect();
        talker.join();
        ::close(listener);
    }
}

} // namespace
