// The plug-in's connects give up at their time limit: a listener whose
// queue is full never answers a connect (its SYN is dropped), so the wait
// ends only by the limit or the stop flag. The links' limits are shortened.
#include "tests/account_plugin/net/TraceCapture.h"

#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/net/LinkFigureMarket.h"
#include "account_plugin/net/MinDataIO.h"
#include "account_plugin/net/SocketHelpers.h"
#include "account_plugin/net/UserDataIO.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Listens on loopback with a queue of one and accepts nothing; connects
// fill the queue until one is left waiting. Every later connect waits too.
class FullListener {
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0
            || ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
            return;
        m_port = ntohs(at.sin_port);
        for (int i = 0; i < 16 && !m_full; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (c < 0)
                return;
            m_fillers.push_back(c);
            if (::connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
                continue;
            // A loopback connect the queue takes completes at once.
            pollfd p {c, POLLOUT, 0};
            m_full = ::poll(&p, 1, 500) == 0;
        }
    }
    ~FullListener()
    {
        for (int c : m_fillers)
            ::close(c);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool full() const { return m_full; }
    uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    bool m_full = false;
    std::vector<int> m_fillers;
};

// The links count their limits in whole milliseconds of their own tick,
// which may end a wait a moment before this clock has seen all of it.
constexpr int64_t kTickMs = 20;

int64_t MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool Traced(TraceCapture& trace, const std::string& text)
{
    const auto lines = trace.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

} // namespace

// The wait ends at the limit, or at once for a stop raised before; either
// way the socket is not connected and the reason is a time-out. The upper
// bound is far below the links' own 8 s, and far above the limits given.
TEST(ConnectLimit, AHangingConnectEndsAtTheLimitOrTheStop)
{
    FullListener listener;
    ASSERT_TRUE(listener.full()) << "the listener's queue did not fill";
    const struct {
        const char* what;
        int limitMs;
        int stop;
        int64_t atLeastMs;
    } cases[] = {
        {"the limit", 300, 0, 300},
        {"a stop raised before", 60000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SOCKET s = plat::net::CreateTcpSocket();
        ASSERT_NE(s, INVALID_SOCKET);
        const std::atomic<int> stop {c.stop};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ConnectStoppable(s, htonl(INADDR_LOOPBACK), listener.port(), c.limitMs, &stop), SOCKET_ERROR);
        const int64_t spent = MsSince(start);
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
        EXPECT_GE(spent, c.atLeastMs - kTickMs);
        EXPECT_LT(spent, 5000);
        plat::net::CloseSocket(s);
    }
}

// Both links take their limit from connectLimitMs and report the failed
// connect.
TEST(ConnectLimit, BothLinksGiveUpWithinTheirLimit)
{
    FullListener listener;
    ASSERT_TRUE(listener.full()) << "the listener's queue did not fill";
    qortest::TempFolder folder;
    TraceCapture trace;

    CMinDataIO market;
    market.connectLimitMs = 300;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(market.Connect("127.0.0.1", listener.port()), 0);
    int64_t spent = MsSince(start);
    EXPECT_GE(spent, 300 - kTickMs);
    EXPECT_LT(spent, 5000);
    EXPECT_TRUE(Traced(trace, "连接行情服务器失败!"));

    trace.clear();
    LinkFigureMarket figures(market);
    CUserDataIO users(folder.winPath(), figures);
    users.connectLimitMs = 300;
    start = std::chrono::steady_clock::now();
    users.Connect("127.0.0.1", listener.port());
    spent = MsSince(start);
    EXPECT_FALSE(users.Connected());
    EXPECT_GE(spent, 300 - kTickMs);
    EXPECT_LT(spent, 5000);
    EXPECT_TRUE(Traced(trace, "连接经纪人服务器失败!"));
}
