/*
 * Runs a quote server on the loopback address that answers framed requests and can be told to
 * delay, split, damage or withhold its replies. One thread accepts connections, and each
 * connection has its own thread in Serve, which reads a request, settles the reply in Answer and
 * passes it through Emit to Write. Command changes the behaviour from outside while these threads
 * run. m_mutex guards the connection list and the script settings, a connection's writeMutex its
 * waiting replies and the sends in Write; the two are never held together.
 */
#include "tests/peers/quote_server/QuoteServer.h"

#include "platform/base/ByteOrder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace quotesrv {

namespace {

// Starts each reply. The same four bytes further on in a message are sent twice, see
// DoubleSyncWords.
const char kSyncBytes[4] = {char(0xB1), char(0xCB), char(0x74), char(0x00)};

// Overwrites two bytes in place, so s must already reach to at + 2.
void Put16(std::string& s, size_t at, uint16_t v) { plat::PutLe16(&s[at], v); }

uint16_t Get16(const std::string& s, size_t at) { return plat::GetLe16(s.data() + at); }

// Fills out with exactly n bytes or returns false, when the peer has closed, on a receive error or
// on stop. The poll wakes at least every 200 ms, so a thread with a silent client still notices
// stop.
bool ReadExact(int fd, char* out, size_t n, const std::atomic<bool>& stop)
{
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 200);
        if (stop)
            return false;
        if (r <= 0)
            continue;
        const ssize_t k = ::recv(fd, out + got, n - got, 0);
        if (k <= 0)
            return false;
        got += size_t(k);
    }
    return true;
}

// Makes a test body that is the same on every run: repeated sync words, noise from a fixed seed, a
// 19-character text over and over, or, for any other kind, bytes counting 0 to 255 and round
// again.
std::string Pattern(const std::string& kind, int length)
{
    std::string s(size_t(length), '\0');
    uint32_t seed = 12345;
    for (int i = 0; i < length; ++i) {
        if (kind == "sync")
            s[size_t(i)] = kSyncBytes[i % 4];
        else if (kind == "rand") {
            seed = seed * 1103515245u + 12345u;
            s[size_t(i)] = char(seed >> 16);
        } else if (kind == "text")
            s[size_t(i)] = "quote 600000 10.25 "[i % 19];
        else
            s[size_t(i)] = char(i & 0xFF);
    }
    return s;
}

} // namespace

uint16_t Request::function() const { return body.size() >= 2 ? Get16(body, 0) : 0; }

namespace {

// Where the next sync word starts at or after `from` (m.size() when none).
size_t NextSync(const std::string& m, size_t from)
{
    // CountSync starts at 4 whatever the length; for a shorter message the subtraction below would
    // wrap round.
    if (from >= m.size())
        return m.size();
    const void* at = memmem(m.data() + from, m.size() - from, kSyncBytes, 4);
    return at ? size_t(static_cast<const char*>(at) - m.data()) : m.size();
}

// Leaves out the message's own leading sync word and steps four bytes past each hit.
int CountSync(const std::string& m)
{
    int n = 0;
    for (size_t i = NextSync(m, 4); i < m.size(); i = NextSync(m, i + 4))
        ++n;
    return n;
}

} // namespace

// Sends each sync word after the leading one twice and raises the wire length at offset 12 by four
// for each. With a wire length of 100 and two such words the header says 108 and the message grows
// by eight bytes. Anything shorter than the 16-byte header comes back as it is.
std::string DoubleSyncWords(const std::string& message)
{
    if (message.size() < 16)
        return message;
    // The raised wire length may itself hold sync bytes: settle the count.
    const uint16_t length = Get16(message, 12);
    std::string m = message;
    int k = 0;
    for (int round = 0; round < 8; ++round) {
        // Writing the new length can make or break a sync word, so the count is repeated until it
        // agrees with the length written. Two words in the body are counted in the first round and
        // confirmed in the second.
        Put16(m, 12, uint16_t(length + 4 * k));
        const int n = CountSync(m);
        if (n == k)
            break;
        k = n;
    }
    // Runs between the sync words go out whole: a reply of 30 KB byte by
    // byte kept a file transfer waiting on this server.
    std::string out;
    out.reserve(m.size() + 4 * size_t(k));
    out.append(m, 0, std::min<size_t>(4, m.size()));
    for (size_t i = 4; i < m.size();) {
        const size_t at = NextSync(m, i);
        out.append(m, i, at - i);
        if (at == m.size())
            break;
        out.append(kSyncBytes, 4);
        out.append(kSyncBytes, 4);
        i = at + 4;
    }
    return out;
}

// Lays out the 16-byte header: sync word, flags at 4, tag at 5, routing at 7, mode at 9, wire
// length at 12, inflated length at 14, low bytes first. A negative inflatedLength means the true
// size of body; another value is sent as given. Doubling comes last because it works on the
// finished header.
std::string EncodeReply(uint8_t flags, uint16_t tag, int16_t routing, uint8_t mode, const std::string& body,
                        bool compress, int inflatedLength)
{
    std::string wire = body;
    if (compress) {
        // compressBound gives the room zlib may need; n comes back as the size really used. The
        // packed form is taken even when it is longer than body, and if packing fails the body
        // goes out plain without the flag.
        uLongf n = compressBound(uLong(body.size()));
        std::string packed(n, '\0');
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                      uLong(body.size()), Z_DEFAULT_COMPRESSION) == Z_OK) {
            packed.resize(n);
            wire = packed;
            flags |= 0x10;
        }
    }
    std::string m(16, '\0');
    std::memcpy(m.data(), kSyncBytes, 4);
    m[4] = char(flags);
    Put16(m, 5, tag);
    Put16(m, 7, uint16_t(routing));
    m[9] = char(mode);
    Put16(m, 12, uint16_t(wire.size()));
    Put16(m, 14, uint16_t(inflatedLength >= 0 ? inflatedLength : int(body.size())));
    m += wire;
    return DoubleSyncWords(m);
}

std::string ToHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, because a negative char shifted right would index before the digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Stops at the first pair that is not hex and keeps what came before, so b1cbz0ff gives two bytes.
// A single digit left at the end is ignored.
std::string FromHex(const std::string& hex)
{
    std::string out;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int a = value(hex[i]), b = value(hex[i + 1]);
        if (a < 0 || b < 0)
            break;
        out.push_back(char(a * 16 + b));
    }
    return out;
}

// Lives from AcceptPending until Stop, which alone closes fd and deletes it. Elsewhere a
// connection is only marked closed and shut down, so the pointers copied out of m_connections and
// the descriptor number stay valid.
struct QuoteServer::Connection {
    int fd = -1;
    std::thread thread;
    std::mutex writeMutex;
    std::string merged; // replies waiting for the merge count or a release
    int mergedCount = 0;
    std::atomic<bool> closed{false};
    std::atomic<bool> stalled{false}; // reads requests, answers none
};

QuoteServer::QuoteServer() = default;

// The threads must be joined before the members go, as destroying a joinable std::thread ends the
// program.
QuoteServer::~QuoteServer() { Stop(); }

// Port 0 lets the system choose; the port really bound is read back into m_port. On failure
// m_listener is -1 and no thread runs.
bool QuoteServer::Start(uint16_t port)
{
    // Non-blocking, since AcceptPending accepts until the queue is empty and would otherwise hang
    // there.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_listener, 64) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Only the first call does the work. The accept thread is joined first, so it adds no connection
// after the list is taken. The shutdown wakes a thread waiting on its socket, and the joins happen
// outside m_mutex because Serve needs that lock to finish.
void QuoteServer::Stop()
{
    if (m_stop.exchange(true))
        return;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    std::vector<Connection*> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all.swap(m_connections);
    }
    for (Connection* c : all) {
        ::shutdown(c->fd, SHUT_RDWR);
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
        delete c;
    }
}

// The 100 ms limit on the poll is how long Stop may have to wait for this thread.
void QuoteServer::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
            AcceptPending();
    }
}

// Takes every connection waiting on the (non-blocking) listener. A client
// counts its connect done before this thread has taken it, so "close" calls
// this first: a connection still in the queue is closed with the others.
void QuoteServer::AcceptPending()
{
    for (;;) {
        // On Linux the new socket does not inherit the listener's non-blocking mode, so the sends
        // in Write wait for room.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Without this the system could join the small pieces that split and stall send on
        // purpose.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto* c = new Connection;
        c->fd = fd;
        // Held until the thread is stored, so Stop, which takes the list under the same lock,
        // finds a thread it can join.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(c);
        c->thread = std::thread([this, c] { Serve(c); });
    }
}

// Reads requests with a 10-byte header: kind, tag at 1, routing at 3, mode at 5, body length at 6.
// The last two header bytes appear only in the log. One request is answered before the next is
// read, so a delay holds up just this connection.
void QuoteServer::Serve(Connection* c)
{
    char header[10];
    while (!m_stop && !c->closed) {
        if (!ReadExact(c->fd, header, sizeof header, m_stop))
            break;
        Request r;
        r.kind = uint8_t(header[0]);
        const std::string h(header, sizeof header);
        r.tag = Get16(h, 1);
        r.routing = int16_t(Get16(h, 3));
        r.mode = uint8_t(header[5]);
        const uint16_t length = Get16(h, 6);
        r.body.assign(length, '\0');
        if (length && !ReadExact(c->fd, r.body.data(), length, m_stop))
            break;
        // The answer is settled before the request is logged, so a script
        // line sent after a test saw the request applies to later ones.
        std::string reply;
        bool dropped = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A dropped request never reaches Answer, so it uses up none of the one-time faults
            // there; it is still counted and logged.
            if (m_drop > 0) {
                --m_drop;
                dropped = true;
            } else {
                reply = Answer(r);
            }
        }
        ++m_requests;
        if (log)
            log("req " + ToHex(h + r.body));
        // Answer has already run for a stalled connection too, so its requests do use up those
        // faults.
        if (!dropped && !c->stalled)
            Emit(c, std::move(reply));
    }
    c->closed = true;
    ::shutdown(c->fd, SHUT_RDWR);
}

// Under m_mutex.
std::string QuoteServer::Answer(const Request& r)
{
    // The body comes from the first that applies: a probe, the payload set by script, the market
    // handler, or the request's own body sent back. The handler is called under m_mutex, so it
    // must not call back into Command.
    const uint16_t fn = r.function();
    std::string body;
    int probe = -1;
    if (r.kind == 0x0E && fn == 3000)
        probe = 12;
    else if (r.kind == 0x0C && fn == 21)
        probe = 427;
    else if (r.kind == 0x01 && fn == 9301)
        probe = 362;
    if (probe >= 0) {
        // A probe body shorter than eight bytes has no room for the two numbers and stays zero.
        body.assign(size_t(m_probeLength >= 0 ? m_probeLength : probe), '\0');
        if (body.size() >= 8) {
            for (int i = 0; i < 4; ++i) {
                // Low byte first: a load of 300 becomes 2C 01 00 00.
                body[size_t(i)] = char(uint32_t(load) >> (8 * i));
                body[size_t(4 + i)] = char(uint32_t(capacity) >> (8 * i));
            }
        }
    } else if (m_payloadLength >= 0) {
        body = Pattern(m_payloadPattern, m_payloadLength);
    } else if (!market || !market(r.body, &body)) {
        body = r.body;
    }
    // Good for one reply, whichever kind of body that has.
    const int lie = m_inflatedLie;
    m_inflatedLie = -1;
    std::string reply;
    if (m_badZip > 0) {
        --m_badZip;
        // Sets the compressed flag over a body that was never packed.
        reply = EncodeReply(0x10, r.tag, r.routing, r.mode, body, false, lie >= 0 ? lie : int(body.size()));
    } else {
        reply = EncodeReply(0, r.tag, r.routing, r.mode, body, m_compress, lie);
    }
    if (m_corrupt > 0) {
        --m_corrupt;
        // Done after encoding, so the leading sync word alone is spoiled and the rest of the frame
        // is intact.
        reply[0] = char(0xB2);
    }
    return reply;
}

// Copies the settings under the lock and then sleeps and sends without it. Truncate and stall
// serve one reply and are cleared here together; when both are set, truncate wins and the stall is
// lost.
void QuoteServer::Emit(Connection* c, std::string reply)
{
    int delay, truncate, merge, stall, drip;
    bool hold;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        delay = m_delayMs;
        truncate = m_truncate;
        m_truncate = -1;
        stall = m_stall;
        drip = m_stallDripMs;
        m_stall = -1;
        merge = m_merge;
        hold = m_hold;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (truncate >= 0) {
        Write(c, reply.substr(0, size_t(truncate) < reply.size() ? size_t(truncate) : reply.size()));
        c->closed = true;
        ::shutdown(c->fd, SHUT_RDWR);
        return;
    }
    if (stall >= 0) {
        // The connection stays open and nothing more is answered: the rest
        // of this reply comes a byte at a time, or never.
        c->stalled = true;
        const size_t first = size_t(stall) < reply.size() ? size_t(stall) : reply.size();
        Write(c, reply.substr(0, first));
        for (size_t at = first; drip > 0 && at < reply.size() && !c->closed && !m_stop; ++at) {
            std::this_thread::sleep_for(std::chrono::milliseconds(drip));
            if (::send(c->fd, reply.data() + at, 1, MSG_NOSIGNAL) != 1)
                break;
        }
        return;
    }
    std::string out;
    {
        std::lock_guard<std::mutex> lock(c->writeMutex);
        c->merged += reply;
        // While held, replies pile up without being counted. With a merge of 3 the first two wait
        // and the third sends all three in one piece.
        if (hold || ++c->mergedCount < merge)
            return;
        out.swap(c->merged);
        c->mergedCount = 0;
    }
    Write(c, out);
}

// Sends in pieces of m_split bytes with a pause between them, not after the last: 10 bytes at a
// split of 4 go as 4, 4 and 2. The lock is kept for the whole run, so a raw command cannot land
// inside a reply being written here.
void QuoteServer::Write(Connection* c, const std::string& bytes)
{
    int split, pause;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        split = m_split;
        pause = m_splitPauseUs;
    }
    std::lock_guard<std::mutex> lock(c->writeMutex);
    const size_t piece = split > 0 ? size_t(split) : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
        size_t sent = 0;
        while (sent < n) {
            // A peer that has gone gives an error here instead of a SIGPIPE that would end the
            // process; a short send goes round again for the rest.
            const ssize_t k = ::send(c->fd, bytes.data() + at + sent, n - sent, MSG_NOSIGNAL);
            if (k <= 0)
                return;
            sent += size_t(k);
        }
        if (pause > 0 && at + n < bytes.size())
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
}

// Takes each connection's waiting bytes under its lock but writes them after letting go, since
// Write takes the same lock.
void QuoteServer::FlushHeld()
{
    std::vector<Connection*> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_connections;
    }
    for (Connection* c : all) {
        std::string out;
        {
            std::lock_guard<std::mutex> lock(c->writeMutex);
            out.swap(c->merged);
            c->mergedCount = 0;
        }
        if (!out.empty() && !c->closed)
            Write(c, out);
    }
}

// Runs one script line and returns ok, the request count or an error text. The commands that write
// to connections come first, before m_mutex is taken for the rest, because Write and FlushHeld
// lock it themselves.
std::string QuoteServer::Command(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    // A missing or unreadable number gives the fallback. The stream then stays failed, so whatever
    // the same line reads next falls back too.
    auto number = [&](int fallback) {
        long v = fallback;
        in >> v;
        return in.fail() ? fallback : int(v);
    };
    if (cmd == "raw" || cmd == "close") {
        std::string hex;
        in >> hex;
        const std::string bytes = FromHex(hex);
        // Not once stopping, when the listener may already be closed.
        if (!m_stop)
            AcceptPending();
        std::vector<Connection*> all;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            all = m_connections;
        }
        for (Connection* c : all) {
            if (c->closed)
                continue;
            if (cmd == "raw") {
                Write(c, bytes);
            } else {
                c->closed = true;
                ::shutdown(c->fd, SHUT_RDWR);
            }
        }
        return "ok";
    }
    if (cmd == "release") {
        {
            // Cleared before the flush, so a reply that comes in between is not held again.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = false;
        }
        FlushHeld();
        return "ok";
    }
    if (cmd == "count")
        return "requests " + std::to_string(m_requests.load());
    // Covers all the settings below, so a command with two numbers takes effect as a whole.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (cmd == "split") {
        m_split = number(0);
        m_splitPauseUs = number(0);
    } else if (cmd == "merge") {
        m_merge = number(1);
        if (m_merge < 1)
            m_merge = 1;
    } else if (cmd == "delay") {
        m_delayMs = number(0);
    } else if (cmd == "corrupt") {
        m_corrupt = number(1);
    } else if (cmd == "drop") {
        m_drop = number(1);
    } else if (cmd == "hold") {
        m_hold = true;
    } else if (cmd == "compress") {
        std::string v;
        in >> v;
        m_compress = v != "off";
    } else if (cmd == "badzip") {
        m_badZip = number(1);
    } else if (cmd == "inflated") {
        m_inflatedLie = number(-1);
    } else if (cmd == "truncate") {
        // With no number this is 0: the connection closes without a byte of the reply.
        m_truncate = number(0);
    } else if (cmd == "stall") {
        m_stall = number(0);
        m_stallDripMs = number(0);
    } else if (cmd == "payload") {
        // With no number this is -1, which ends the fixed payload just as echo does. After either,
        // the market handler is still asked before a request is echoed.
        m_payloadLength = number(-1);
        std::string kind;
        in >> kind;
        m_payloadPattern = kind.empty() ? "seq" : kind;
    } else if (cmd == "echo") {
        m_payloadLength = -1;
    } else if (cmd == "load") {
        load = number(load);
        capacity = number(capacity);
    } else if (cmd == "probelen") {
        m_probeLength = number(-1);
    } else {
        return "error unknown command " + cmd;
    }
    return "ok";
}

} // namespace quotesrv
