// A full-market quote refresh: 6,000 securities asked for in list pages of
// 80 through the quote link (request thread, receive thread, hand-over to
// the GUI thread), each reply parsed into the security table, beside the
// same replies parsed alone in the same run. The reference of the link is
// the bare loop of the same requests and replies over loopback TCP, each
// reply parsed by the same protocol, on one thread; the runs interleaved.
// check: BM_FullMarketRefreshThroughLink BM_FullMarketRefreshOverTcp <= 2
// check: BM_FullMarketRefreshOverTcp BM_ParseRefreshRepliesAlone <= 10

#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "terminal/link/BlockingSocketIo.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/ui/MessageBox.h"
#include "terminal/market/PriceRules.h"

#include <benchmark/benchmark.h>

#include "platform/net/Socket.h"
#include "platform/wnd/Wnd.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include <QApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Accepts a request and drops it. It serves the parse-only benchmark, which feeds the protocol
// ready pages and needs no connection.
class NullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

// State shared by the benchmarks of this program. It is built once by Setup, and main releases the
// store and deletes the folder after the runs.
struct Fixture {
    std::string folder; // native form
    std::unique_ptr<CStockDataStore> store;
    std::vector<std::string> pages; // reply bodies, 80 securities each
};

// The first caller pays for writing the market, loading the tables and encoding the pages; later
// calls return the same object. Each benchmark calls it ahead of its timed loop, so this work is
// never measured.
Fixture& Setup()
{
    static Fixture f = [] {
        Fixture x;
        x.folder = benchsupport::MakeTempFolder();
        const std::string win = benchsupport::ProgramPath(x.folder);
        const marketgen::Market m = benchsupport::WriteMarket(win, 3000, 3000);
        // The refresh needs no base data.
        std::error_code ec;
        std::filesystem::remove(x.folder + "/hq_cache/base.dbf", ec);
        // A message box raised while loading is answered with OK at once, so an unattended run
        // does not wait for a click.
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        x.store = std::make_unique<CStockDataStore>();
        x.store->SetUserFolder(win);
        x.store->LoadStockTables(1);
        // Pages of exchange 0 come first in the vector, then those of exchange 1. A page never
        // mixes the two, because each table is cut into pages separately.
        for (int exchange = 0; exchange < 2; ++exchange) {
            const auto& t = exchange == 0 ? m.sz : m.sh;
            const auto& quotes = exchange == 0 ? m.szQuotes : m.shQuotes;
            for (size_t first = 0; first < t.size(); first += 80) {
                wire::Writer w;
                // The last page of a table takes what is left: with 3,000 securities the page
                // starting at 2960 holds 40.
                const size_t n = std::min<size_t>(80, t.size() - first);
                w.U16(0).U16(static_cast<unsigned>(n));
                for (size_t i = first; i < first + n; ++i) {
                    const StockRecord& r = t[i];
                    // A code may fill all six bytes with no terminator, so its length is bounded
                    // by strnlen.
                    const std::string code(r.code, strnlen(r.code, 6));
                    // A security with no generated quote still gets an entry, made from an empty
                    // snapshot, so the count written at the head of the page stays true.
                    QuoteSnapshot s = i < quotes.size() ? quotes[i] : QuoteSnapshot{};
                    wire::SnapshotItem(w, r.market, code, r.priceDecimals, IsIndexCode(code.c_str(), r.market) != 0,
                                       s, true, false);
                    w.U8(1).Var(1).Var(2).Var(3).U16(5).U16(6);
                }
                x.pages.push_back(w.bytes);
            }
        }
        return x;
    }();
    return f;
}

// A stream socket may return fewer bytes than asked for, so this loops until n bytes are in. It
// returns false when the peer has closed (recv gives 0) or on an error; part of the buffer may
// then already be overwritten.
bool ReadAll(int fd, void* out, size_t n)
{
    auto* p = static_cast<char*>(out);
    while (n) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The counterpart for sending, since send may also take only part of the data. MSG_NOSIGNAL turns
// a write to a closed connection into an error return, where the default SIGPIPE would end the
// process.
bool WriteAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const char*>(data);
    while (n) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

void BM_FullMarketRefreshOverTcp(benchmark::State& state)
{
    Fixture& f = Setup();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so bind picks a free one. getsockname then writes the chosen
    // port back into addr, which the client's connect below uses.
    socklen_t len = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // The server answers each 12-byte list request with the page it names.
    std::thread server([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        // A reply goes out as two sends, length and then body. With Nagle's algorithm on, the
        // second could be held until the first is acknowledged, and the benchmark would measure
        // that delay.
        const int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint8_t q[12];
        // The loop ends when the client shuts its socket down and ReadAll returns false.
        while (ReadAll(c, q, sizeof q)) {
            const size_t page = (q[2] * 3000u + (q[6] | q[7] << 8)) / 80;
            const std::string& body = f.pages[std::min(page, f.pages.size() - 1)];
            // The length travels in host byte order, which is enough because both ends live in
            // this process.
            const uint32_t n = static_cast<uint32_t>(body.size());
            if (!WriteAll(c, &n, 4) || !WriteAll(c, body.data(), body.size()))
                break;
        }
        ::close(c);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // Puts the protocol's request body on the socket with no header before it, since the server
    // thread reads bare 12-byte requests. Send returns 0 on success and -1 on failure.
    class SocketSender : public IHqSender {
    public:
        explicit SocketSender(int s) : fd(s) {}
        int Send(const QuoteRequest&, const void* body, int length) override
        {
            return WriteAll(fd, body, static_cast<size_t>(length)) ? 0 : -1;
        }
        // Borrowed: the benchmark opens and closes this socket.
        int fd;
    } sender(fd);
    CHqProtocol proto;
    proto.Init(&sender);
    std::vector<ListItem> items(80);
    std::string body;
    for (auto _ : state) {
        int stored = 0;
        for (int exchange = 0; exchange < 2; ++exchange)
            for (int first = 0; first < 3000; first += 80) {
                // Each request waits for its whole reply before the next is sent, as in the
                // benchmark through the link, so both pay for the same sequence of round trips.
                proto.ReqSortedList({}, exchange, 1, first, 80, 0);
                uint32_t n = 0;
                if (!ReadAll(fd, &n, 4))
                    break;
                body.resize(n);
                ReadAll(fd, body.data(), n);
                stored += proto.GetListQuotes(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(n),
                                              items.data(), 80);
            }
        benchmark::DoNotOptimize(stored);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // The shutdown above must come first: it ends the server's blocking read. Without it this join
    // would wait forever.
    server.join();
    ::close(listener);
}
BENCHMARK(BM_FullMarketRefreshOverTcp)->Unit(benchmark::kMillisecond);

// A reply as the quote server frames it: 16-byte header, sync words inside
// doubled.
std::string Framed(uint16_t tag, const std::string& body)
{
    std::string m(16, '\0');
    auto* p = reinterpret_cast<uint8_t*>(m.data());
    HqPut32(p, kHqSyncWord);
    HqPut16(p + 5, tag);
    HqPut16(p + 7, 50);
    p[9] = 1;
    // Offset 14 holds the body length before doubling and offset 12, filled in last, the length on
    // the wire. Both are 16-bit fields, so neither length may exceed 65535.
    HqPut16(p + 14, uint16_t(body.size()));
    const char sync[4] = {char(0xB1), char(0xCB), 0x74, 0x00};
    std::string wire;
    for (size_t i = 0; i < body.size(); ++i) {
        wire.push_back(body[i]);
        // On a match the other three bytes are copied, the word is written once more, and i skips
        // past it so that it is not matched again. A 6-byte body of one byte, the sync word and
        // one byte becomes 10 bytes: offset 14 says 6 and offset 12 says 10.
        if (i + 4 <= body.size() && body.compare(i, 4, sync, 4) == 0) {
            wire.append(body, i + 1, 3);
            wire.append(sync, 4);
            i += 3;
        }
    }
    HqPut16(p + 12, uint16_t(wire.size()));
    return m + wire;
}

// Answers each list request (10-byte header, 12-byte body) with its page,
// framed before the runs as the bare loop's server sends its pages ready
// made, so that the ratio measures the client's path.
class ListPeer {
public:
    ListPeer()
    {
        for (const std::string& page : Setup().pages)
            m_framed.push_back(Framed(1, page));
        m_listener = plat::net::ListenTcp("127.0.0.1", 0, 4, &m_port);
        // The thread starts last because Run uses the framed pages and the listener at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~ListPeer()
    {
        // The flag is set first, then the thread is joined, and only then is the listener closed,
        // so Run never waits on a closed socket.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        plat::net::CloseSocket(m_listener);
    }
    uint16_t port() const { return m_port; }

private:
    void Run()
    {
        SOCKET s = INVALID_SOCKET;
        // Accept and WaitReadable wait with a limit of 100, so the loops come back to check m_stop
        // even when no client connects or sends.
        while (!m_stop && s == INVALID_SOCKET)
            s = plat::net::Accept(m_listener, 100);
        uint8_t request[22];
        while (!m_stop) {
            if (plat::net::WaitReadable(s, 100) != 1)
                continue;
            int got = 0;
            // A request may arrive in pieces, so it is gathered until all 22 bytes are there. A
            // closed connection or an error ends the thread.
            while (got < 22) {
                const int r = plat::net::Recv(s, reinterpret_cast<char*>(request) + got, 22 - got);
                if (r <= 0) {
                    plat::net::CloseSocket(s);
                    return;
                }
                got += r;
            }
            const uint8_t* body = request + 10;
            const size_t page = (body[2] * 3000u + (body[6] | body[7] << 8)) / 80;
            const std::string& out = m_framed[std::min(page, m_framed.size() - 1)];
            SendAll(s, out.data(), int(out.size()));
        }
        plat::net::CloseSocket(s);
    }
    std::vector<std::string> m_framed;
    SOCKET m_listener;
    uint16_t m_port = 0;
    // Written by the destroying thread and read by the serving thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Stands in for both windows the link reports to. Messages arrive while the benchmark pumps
// events, so the counters need no lock: they are changed and read on the GUI thread.
class ListWindow : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM w, LPARAM l) override
    {
        if (message == kMsgHqReply && link && proto) {
            // The length at offset 14 is the body length before doubling, which is the one the
            // parser needs.
            const int length = HqGet16(link->headerArea() + 14);
            stored += proto->GetListQuotes(link->bodyArea(), length, items.data(), 80);
            // Counted after parsing, so a benchmark that sees the number rise knows the reply is
            // already in the table.
            ++replies;
            return 0;
        }
        if (message == kMsgHqConnectResult) {
            result = int(w);
            return 0;
        }
        return plat::Wnd::OnMessage(message, w, l);
    }
    CHqLink* link = nullptr;
    CHqProtocol* proto = nullptr;
    std::vector<ListItem> items = std::vector<ListItem>(80);
    long replies = 0;
    long stored = 0;
    // Stays -1 until the connect result arrives; the wait loop tests for that.
    int result = -1;
};

void BM_FullMarketRefreshThroughLink(benchmark::State& state)
{
    Setup();
    // Locals are destroyed in reverse order, so the link goes before the window it reports to and
    // the peer it talks to.
    ListPeer peer;
    ListWindow window;
    CHqLink link{0};
    CHqLinkSender<CHqLink> sender(&link);
    CHqProtocol proto;
    proto.Init(&sender);
    window.link = &link;
    window.proto = &proto;
    TheHqLinkShell().replyWindow = window.GetSafeHwnd();
    TheHqLinkShell().loginDialog = window.GetSafeHwnd();
    link.SetHost("127.0.0.1", peer.port());
    bool up = link.Connect();
    QElapsedTimer t;
    t.start();
    // The result comes as a window message, so the wait has to process events. It gives up after
    // 5000 milliseconds.
    while (up && window.result < 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    up = up && window.result >= 0 && link.CompleteConnect(unsigned(window.result)) == 1;
    if (!up) {
        state.SkipWithError("link did not connect");
        return;
    }
    // The values 1 and 50 are also the ones Framed writes into the header of each reply.
    const QuoteRequest req{1, 50, 1};
    for (auto _ : state) {
        window.stored = 0;
        for (int exchange = 0; exchange < 2; ++exchange)
            for (int first = 0; first < 3000; first += 80) {
                // Read before the request is sent, so that the wait below compares against the
                // count from before this round trip.
                const long before = window.replies;
                link.SetReadyAndIdle();
                if (proto.ReqSortedList(req, exchange, 1, first, 80, 0) != 1) {
                    state.SkipWithError("send failed");
                    return;
                }
                while (window.replies == before)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        // The counts returned by the parser must add up to 6000 in each refresh. Otherwise the run
        // ends with an error, so that a refresh which parsed less does not pass for a fast one.
        if (window.stored != 6000) {
            state.SkipWithError("the refresh did not store every security");
            break;
        }
    }
    link.Disconnect();
    TheHqLinkShell().replyWindow = nullptr;
    TheHqLinkShell().loginDialog = nullptr;
}
BENCHMARK(BM_FullMarketRefreshThroughLink)->Unit(benchmark::kMillisecond);

void BM_ParseRefreshRepliesAlone(benchmark::State& state)
{
    Fixture& f = Setup();
    NullSender sender;
    CHqProtocol proto;
    proto.Init(&sender);
    std::vector<ListItem> items(80);
    // The same pages into the same table, without the round trips.
    for (auto _ : state) {
        int decoded = 0;
        for (const std::string& page : f.pages)
            decoded += proto.GetListQuotes(reinterpret_cast<const uint8_t*>(page.data()),
                                           static_cast<int>(page.size()), items.data(), 80);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_ParseRefreshRepliesAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TheProxySettings() = ProxySettings{};
    // Must precede the QApplication, which reads it when constructed. The final 0 keeps a platform
    // the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchsupport::RunInterleaved(argc, argv);
    Fixture& f = Setup();
    // The store goes while the application still exists and before the folder it was loaded from
    // is deleted.
    f.store.reset();
    std::error_code ec;
    // The error_code form does not throw when something cannot be removed, so the benchmarks' exit
    // code is still returned.
    std::filesystem::remove_all(f.folder, ec);
    return rc;
}
