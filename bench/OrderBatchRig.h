/*
 * Logs a trading client in through a local forwarding socket, so that one run of its traffic can
 * be captured and replayed. Link builds the chain in order: gateway, relay, connection, login. A
 * benchmark then sets kRecord, runs a batch, sets kAnswer for the later batches and hands a copy
 * of Exchanges() to BareExchange. Relay::Run works on its own thread and shares the mode, the kept
 * exchanges and the pending bytes with the caller under one mutex. Link writes process-wide state
 * such as g_linkState and the current connection, so two of them must not be alive together.
 */
#pragma once
// What the order batch benchmarks share: the test gateway on loopback
// behind a relay and a whole login with many shareholder codes. The relay keeps the bytes of each request and answer of a batch; it
// then answers the batches itself from those bytes, and a bare TCP client
// and server exchange the very same bytes: the reference of a batch.

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/OrderLog.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"

namespace orderbatch {

// Handles Qt events until done() holds or ms have passed. The condition is tested before the
// clock, so one that is already true succeeds without handling an event.
template <class F> bool Spin(F done, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Answers a trade box with OK at once, so that a batch's confirmation and report do not wait for a
// user.
inline int BoxOk(const char*, const char*, int, int)
{
    return IDOK;
}

// Stands in for the login dialog: it passes the reply message and timer 64 on to the login. Until
// Link sets the pointer, both are ignored.
struct LoginWindow : plat::Wnd {
    CWtLogin* login = nullptr;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        if (m == kMsgReplyReady && login)
            login->OnReply();
        if (m == WM_TIMER && w == 64 && login)
            login->OnReplyTimeout();
        return 0;
    }
};

// The login's reports: the rig reads the outcome from the login itself.
struct QuietLoginReports : WtLoginReports {
    void ReportStatus(const char*) override {}
    void ReportFailure(const char*, bool) override {}
    void ReportSuccess() override {}
    int AskBank(const BankTable&) override { return 0; }
    void ReportSecurityAnswer(int, int, bool) override {}
};

// One request of the client and the answer it got, as bytes on the wire.
struct Exchange {
    std::string request, answer;
};

inline int ListenLoopback(uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The port in the address is still 0 here, so bind lets the system pick a free one and
    // getsockname reads back which. On failure *port is left as it was.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

inline int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The descriptor is tested first, so connect is not tried on a failed socket; the inner test
    // then closes only one that was opened.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY a small request could be held back until earlier bytes are acknowledged,
    // and that wait would be measured as part of the exchange.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into a false result instead of a SIGPIPE that would end the process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

inline bool ReadAll(int fd, char* p, size_t n)
{
    while (n > 0) {
        // TCP keeps no message borders, so the loop gathers exactly n bytes. A peer that closes
        // early gives 0, which counts as failure even if some bytes have arrived.
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Between the client and the gateway: forwards both ways; while recording
// it keeps every exchange; while answering it reads each request of the
// kept length and sends the kept answer, the gateway left out.
class Relay {
public:
    enum Mode { kForward, kRecord, kAnswer };
    bool Start(uint16_t upstreamPort)
    {
        m_upstreamPort = upstreamPort;
        m_listen = ListenLoopback(&m_port);
        if (m_listen < 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    ~Relay()
    {
        // The order matters: the flag ends the poll loop within about 100 ms, the shutdown wakes a
        // thread still waiting in accept, and the descriptor is closed only after the join, when
        // the thread can no longer use it.
        m_stop = true;
        if (m_listen >= 0)
            ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    void SetMode(Mode m)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only a new recording drops the kept exchanges; a change to kAnswer needs them. Position
        // and leftover bytes are reset for every mode, so a replay starts at the first request.
        if (m == kRecord)
            m_exchanges.clear();
        m_next = 0;
        m_pending.clear();
        m_mode = m;
    }
    std::vector<Exchange> Exchanges()
    {
        // Hands out a copy made under the lock, so the caller can read it while the relay thread
        // goes on.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_exchanges;
    }
    // Grows over the relay's whole life and is not reset by SetMode, so a batch is counted as the
    // difference of two readings.
    int Answered() const { return m_answered; }

private:
    void Run()
    {
        // One client is accepted for the life of the relay; when either side closes, the thread
        // ends and a later connection is not served.
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int upstream = ConnectLoopback(m_upstreamPort);
        if (upstream < 0) {
            ::close(client);
            return;
        }
        char buf[65536];
        bool answerOpen = false; // the last exchange's answer is still coming
        while (!m_stop) {
            pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            // The timeout lets the loop look at m_stop even when both sides are silent.
            if (::poll(fds, 2, 100) <= 0)
                continue;
            if (fds[0].revents) {
                const ssize_t r = ::recv(client, buf, sizeof buf, 0);
                if (r <= 0)
                    break;
                // Held while the whole chunk is handled, so a mode change falls between two chunks
                // and not inside one.
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_mode == kAnswer) {
                    m_pending.append(buf, static_cast<size_t>(r));
                    // Requests are matched by length alone, not by content. With a kept request of
                    // 64 bytes and 100 pending, one answer goes out and 36 bytes wait for the next
                    // read. A kept request has at least one byte, since recording appends to each
                    // new entry at once, so every pass uses up input.
                    while (!m_exchanges.empty() && m_pending.size() >= m_exchanges[m_next].request.size()) {
                        const Exchange& e = m_exchanges[m_next];
                        m_pending.erase(0, e.request.size());
                        if (!WriteAll(client, e.answer.data(), e.answer.size()))
                            break;
                        ++m_answered;
                        // Wraps to the first exchange after the last, so the same batch can be
                        // replayed any number of times.
                        m_next = (m_next + 1) % m_exchanges.size();
                    }
                } else {
                    if (m_mode == kRecord) {
                        // A new exchange starts with the first client bytes after an answer. Reads
                        // of 40 and 24 request bytes followed by 90 answer bytes make one entry of
                        // 64 and 90; the next client bytes open the second. This relies on the
                        // client waiting for each answer before it sends again.
                        if (answerOpen || m_exchanges.empty())
                            m_exchanges.push_back({});
                        answerOpen = false;
                        m_exchanges.back().request.append(buf, static_cast<size_t>(r));
                    }
                    if (!WriteAll(upstream, buf, static_cast<size_t>(r)))
                        break;
                }
            }
            if (fds[1].revents) {
                const ssize_t r = ::recv(upstream, buf, sizeof buf, 0);
                if (r <= 0)
                    break;
                std::lock_guard<std::mutex> lock(m_lock);
                // Gateway bytes that come before the first recorded request belong to no exchange:
                // they are forwarded but not kept.
                if (m_mode == kRecord && !m_exchanges.empty()) {
                    m_exchanges.back().answer.append(buf, static_cast<size_t>(r));
                    answerOpen = true;
                }
                if (!WriteAll(client, buf, static_cast<size_t>(r)))
                    break;
            }
        }
        ::close(upstream);
        ::close(client);
    }

    uint16_t m_upstreamPort = 0, m_port = 0;
    int m_listen = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    Mode m_mode = kForward;
    std::vector<Exchange> m_exchanges;
    size_t m_next = 0;
    std::string m_pending;
    std::atomic<int> m_answered{0};
};

// The least work of a batch: a bare client and server on loopback sending
// each kept request and its kept answer, one after the other.
class BareExchange {
public:
    // The list is filled before the server thread starts and is not changed afterwards, so both
    // sides read it without a lock.
    explicit BareExchange(std::vector<Exchange> exchanges) : m_exchanges(std::move(exchanges))
    {
        uint16_t port = 0;
        m_listen = ListenLoopback(&port);
        if (m_listen < 0)
            return;
        m_server = std::thread([this] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string request;
            // The server walks the same list as Run and wraps with it, so after each full pass
            // both stand at the first exchange again.
            for (size_t i = 0;; i = (i + 1) % m_exchanges.size()) {
                const Exchange& e = m_exchanges[i];
                request.resize(e.request.size());
                if (!ReadAll(fd, request.data(), request.size()) || !WriteAll(fd, e.answer.data(), e.answer.size()))
                    break;
            }
            ::close(fd);
        });
        m_client = ConnectLoopback(port);
    }
    ~BareExchange()
    {
        // Closing the client ends a server waiting in ReadAll, and the shutdown ends one still in
        // accept; without them the join could wait forever.
        if (m_client >= 0)
            ::close(m_client);
        if (m_listen >= 0)
            ::shutdown(m_listen, SHUT_RDWR);
        if (m_server.joinable())
            m_server.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool ok() const { return m_client >= 0 && !m_exchanges.empty(); }
    // Every kept exchange once; false when one did not come back whole.
    bool Run()
    {
        std::string answer;
        // Strictly one at a time: the next request leaves only when the whole answer is in and
        // equals the kept bytes.
        for (const Exchange& e : m_exchanges) {
            answer.resize(e.answer.size());
            if (!WriteAll(m_client, e.request.data(), e.request.size()) ||
                !ReadAll(m_client, answer.data(), answer.size()) || answer != e.answer)
                return false;
        }
        return true;
    }

private:
    std::vector<Exchange> m_exchanges;
    int m_listen = -1, m_client = -1;
    std::thread m_server;
};

// The gateway, the connection and the login; ok once logged in.
struct Link {
    std::filesystem::path folder;
    std::string winFolder;
    gw::TradingGateway gateway;
    Relay relay;
    CWtRequest request;
    QuietLoginReports reports;
    // Built from reports, which therefore has to be declared above it: members are constructed in
    // declaration order and destroyed in reverse.
    CWtLogin login {reports};
    LoginWindow window;
    std::unique_ptr<CWtConnection> conn;
    bool ok = false;

    // shareholders codes, markets in turn (Shenzhen at even rows).
    Link(const char* name, int shareholders)
    {
        // The random suffix keeps two runs from sharing, and deleting, one folder.
        folder = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(folder);
        winFolder = folder.string();
        // The program gets its folder with backslashes and a trailing one, as "\tmp\x\" for
        // "/tmp/x"; folder keeps the native form for creating and removing it.
        for (char& c : winFolder)
            if (c == '/')
                c = '\\';
        winFolder += '\\';
        g_wtSession.branchCode = "0001";
        if (!request.AllocBuffers())
            return;
        g_linkState.request = &request;
        g_linkState.loginDialog = window;
        window.login = &login;
        qortest::AnswerTradeBoxes(&BoxOk);
        g_localCrypto.CreateLocalKey();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 1e9;
        gateway.AddAccount(a);
        // The gateway starts first because the relay needs its port. Every early return here
        // leaves ok false.
        if (!gateway.Start(0) || !relay.Start(gateway.Port()))
            return;
        gw::LoginScript script;
        script.shareholders = shareholders;
        gateway.SetLoginScript(script);
        CWtLogin::Inputs in;
        in.accountType = 8;
        in.account = "1001";
        g_localCrypto.EncryptRecord(in.tradePassword, "123456", 6);
        g_localCrypto.EncryptRecord(in.authPassword, "", 0);
        in.folder = winFolder;
        login.SetInputs(in);
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", relay.Port());
        SetCurrentWtConnection(conn.get());
        // RouteState is 0 while the connection is undecided; the wait ends at any other value, and
        // only 1 counts as connected.
        if (!conn->Connect() || !Spin([&] { return conn->RouteState() != 0; }) || conn->RouteState() != 1)
            return;
        if (!login.Start() || !Spin([&] { return login.Ended(); }) || !login.Succeeded())
            return;
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_clientConfig.clean = 0;
        SetOrderLogPath((winFolder + "QorWtInfo.dat").c_str());
        ok = true;
    }
    ~Link()
    {
        // The global pointer is cleared before the connection it names is destroyed.
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        // With an error code remove_all reports a failure without throwing, which would end the
        // process from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

} // namespace orderbatch
