/*
 * Plays the server side of a small binary protocol on the loopback address, with users made up
 * from a seed. One thread accepts connections and starts a session thread for each, which reads
 * framed requests, records them and answers function 6001 with pages of users, 6003 with holdings
 * and 6004 with journal rows. Fault flags bend these replies in chosen ways. The threads poll
 * m_stop, and m_mutex guards the session list and the recorded requests. The user data is built in
 * the constructor, before any thread runs, and is read without a lock.
 */
#include "tests/peers/broker_server/BrokerServer.h"

#include "platform/base/ByteOrder.h"

#include "platform/net/Socket.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace brokersrv {

namespace {

// Bounds each wait on a socket, and so how long a thread can take to notice m_stop.
constexpr int kPollMs = 50;
// Bytes per user in a list page: the id at 0, the nickname from 6, and zeros elsewhere unless a
// fault fills them.
constexpr int kItemSize = 587;
// A full page is 4 + 55 * 587 = 32289 bytes; one more user would make it 32876, past the signed
// 16-bit range.
constexpr int kPageLimit = 55;

// There is no bounds check here: the buffer must already reach past the last byte written.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { plat::PutLe16(&b[at], v); }

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { plat::PutLe32(&b[at], v); }

// The 16-byte reply header: sync word, flags 0, echoes 0, the value at 12
// and the inflated length at 14.
std::vector<uint8_t> ReplyHeader(uint16_t value, size_t size = 16)
{
    // Size must be at least 16; bytes beyond that stay zero for the caller to fill.
    std::vector<uint8_t> h(size, 0);
    Put32(h, 0, 7654321);
    Put16(h, 12, value);
    Put16(h, 14, value);
    return h;
}

struct Pick {
    char kind;
    const char* code;
};
constexpr Pick kSecurities[] = {
    {'1', "600000"}, {'1', "600036"}, {'0', "000001"}, {'0', "000002"},
    {'3', "900901"}, {'2', "200002"}, {'4', "400001"},
};

} // namespace

// The same seed and count give the same users. Everything draws from one generator in sequence, so
// adding, removing or moving a draw changes all data after it.
std::vector<User> GenerateUsers(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<User> users;
    uint32_t id = 100000 + uint32_t(draw(0, 999));
    for (int i = 0; i < count; ++i) {
        User u;
        u.id = id;
        // A step of at least 1 keeps the ids ascending and unique.
        id += uint32_t(draw(1, 50));
        char name[32];
        std::snprintf(name, sizeof name, "客户%03d", i + 1);
        u.nickname = name;
        const int held = draw(0, 5);
        for (int k = 0; k < held; ++k) {
            HoldingRecord h;
            // Clears padding and the unused ends of text fields too, since HoldingBytes hands out
            // the raw bytes of the record.
            std::memset(&h, 0, sizeof h);
            // The bound 6 is the last index of kSecurities and must follow any change to that
            // table.
            const Pick& p = kSecurities[size_t(draw(0, 6))];
            h.kind = p.kind;
            h.currency = p.kind == '3' ? '2' : p.kind == '2' ? '1' : '0';
            std::memcpy(h.code, p.code, 6);
            std::snprintf(h.holder, sizeof h.holder, "A%09d", draw(0, 999999999));
            h.quantity = draw(1, 50) * 100;
            h.costPrice = draw(1000, 40000);
            h.amount = int64_t(h.quantity) * h.costPrice;
            u.holdings.push_back(h);
        }
        // Three users in four get a cash record; only a draw of 0 leaves it out.
        if (draw(0, 3)) {
            HoldingRecord cash;
            std::memset(&cash, 0, sizeof cash);
            cash.kind = 'M';
            cash.currency = char('0' + draw(0, 2));
            // Widened before multiplying, as 5000000 * 1000 does not fit 32 bits.
            cash.amount = int64_t(draw(0, 5000000)) * 1000;
            u.holdings.push_back(cash);
        }
        const int rows = draw(0, 25);
        uint32_t date = 20260105;
        for (int k = 0; k < rows; ++k) {
            JournalRecord j;
            std::memset(&j, 0, sizeof j);
            date += uint32_t(draw(0, 2));
            // Days stay within 1 to 28, so every date exists: 20260129 becomes 20260100 + 101 =
            // 20260201. At most 25 rows of up to two days each cannot reach the end of the year,
            // which this step does not handle.
            if (date % 100 > 28)
                date = date - date % 100 + 101;
            j.date = date;
            j.time = 93000 + draw(0, 50000);
            const Pick& p = kSecurities[size_t(draw(0, 6))];
            const bool deposit = draw(0, 5) == 0;
            std::snprintf(j.business, sizeof j.business, "%s", deposit ? "2001" : draw(0, 1) ? "4012" : "4011");
            j.kind = deposit ? 'M' : p.kind;
            j.currency = p.kind == '3' ? '2' : p.kind == '2' ? '1' : '0';
            if (!deposit) {
                std::memcpy(j.code, p.code, 6);
                // Code 4011 gives a negative quantity and 4012 a positive one. The amount below
                // takes the opposite sign: 200 at 1500 gives -300000, and -200 gives 300000.
                j.quantity = draw(1, 20) * 100 * (j.business[3] == '1' ? -1 : 1);
                j.price = draw(1000, 40000);
            }
            j.amount = deposit ? int64_t(draw(1, 900)) * 10000 : -int64_t(j.quantity) * j.price;
            std::snprintf(j.name, sizeof j.name, "%s", deposit ? "存" : j.quantity > 0 ? "买" : "卖");
            u.journal.push_back(j);
        }
        users.push_back(u);
    }
    // One amount equal to the sync word, which must arrive as it was sent.
    for (User& u : users)
        if (!u.journal.empty()) {
            // Only the first user with a journal is changed, and this amount no longer follows
            // from its quantity and price.
            u.journal.front().amount = 7654321;
            break;
        }
    return users;
}

BrokerServer::BrokerServer(const Options& options) : m_options(options), m_users(GenerateUsers(options.seed, options.users))
{
}

BrokerServer::~BrokerServer()
{
    // Destroying a std::thread that is still joinable ends the program, so the threads are joined
    // first.
    Stop();
}

bool BrokerServer::Start(uint16_t port)
{
    m_listener = plat::net::ListenTcp("127.0.0.1", port, 16, &m_port);
    if (m_listener == INVALID_SOCKET)
        return false;
    // Cleared before the thread starts, or the accept loop could end at once; this also lets the
    // server start again after Stop.
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The accept thread is joined first, so no session can be added afterwards and the listener is no
// longer in use when it is closed. A second call finds nothing left to do.
void BrokerServer::Stop()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out so that the joins run without the lock: a session takes m_mutex to record a
        // request, and joining it with the lock held could wait forever.
        sessions.swap(m_sessions);
    }
    for (auto& t : sessions)
        t.join();
    if (m_listener != INVALID_SOCKET)
        plat::net::CloseSocket(m_listener);
    m_listener = INVALID_SOCKET;
}

// Gives the records exactly as SendRows puts them on the wire when no fault is set. An unknown id
// and a user without holdings both give an empty string.
std::string BrokerServer::HoldingBytes(uint32_t id) const
{
    for (const User& u : m_users)
        if (u.id == id)
            return std::string(reinterpret_cast<const char*>(u.holdings.data()), u.holdings.size() * sizeof(HoldingRecord));
    return {};
}

std::string BrokerServer::JournalBytes(uint32_t id) const
{
    for (const User& u : m_users)
        if (u.id == id)
            return std::string(reinterpret_cast<const char*>(u.journal.data()), u.journal.size() * sizeof(JournalRecord));
    return {};
}

std::vector<SeenRequest> BrokerServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

void BrokerServer::AcceptLoop()
{
    while (!m_stop) {
        const SOCKET s = plat::net::Accept(m_listener, kPollMs);
        if (s == INVALID_SOCKET)
            continue;
        ++m_connections;
        plat::net::SetNoDelay(s, true);
        std::lock_guard<std::mutex> lock(m_mutex);
        // A finished session stays in the list until Stop joins it.
        m_sessions.emplace_back([this, s] { Serve(s); });
    }
}

bool BrokerServer::SendBytes(int socket, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    // One send may take only part of the data, so the loop goes on from where it stopped. False
    // makes the session close its connection.
    while (sent < n) {
        if (m_stop)
            return false;
        const int r = plat::net::Send(socket, p + sent, int(n - sent));
        if (r <= 0)
            return false;
        sent += size_t(r);
    }
    return true;
}

bool BrokerServer::SendHeader(int socket, const std::vector<uint8_t>& header)
{
    if (!(m_faults & kSplitHeaders))
        return SendBytes(socket, header.data(), header.size());
    // A 16-byte header leaves in pieces of 5, 5, 5 and 1, with a pause after each.
    for (size_t at = 0; at < header.size(); at += 5) {
        if (!SendBytes(socket, header.data() + at, std::min<size_t>(5, header.size() - at)))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool BrokerServer::SendUserList(int socket)
{
    // Read once, so that one reply keeps to one set of faults.
    const uint32_t faults = m_faults;
    std::vector<int> pages = m_options.pages;
    if (pages.empty())
        for (int left = int(m_users.size()); left > 0; left -= kPageLimit)
            pages.push_back(std::min(left, kPageLimit));
    if (pages.empty())
        pages.push_back(0);
    if (faults & kOversizeReply)
        pages = {56};
    size_t next = 0;
    for (size_t p = 0;; ++p) {
        if (m_stop)
            return false;
        const bool forever = (faults & kMoreForever) != 0;
        if (!forever && p >= pages.size())
            break;
        const int n = forever ? kPageLimit : pages[p];
        const bool more = forever || p + 1 < pages.size();
        std::vector<uint8_t> body(4 + size_t(n) * kItemSize, 0);
        // The fault announces -3, sent as 65533, while the body still carries its n items.
        Put16(body, 0, uint16_t(int16_t(faults & kNegativeCount ? -3 : n)));
        Put16(body, 2, more ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            // The index wraps, so pages that ask for more items than there are users begin again
            // with the first.
            const User& u = m_users[next++ % m_users.size()];
            uint8_t* item = body.data() + 4 + size_t(i) * kItemSize;
            std::memcpy(item, &u.id, 4);
            std::memcpy(item + 6, u.nickname.data(), std::min<size_t>(u.nickname.size(), 40));
            if (faults & kMarkerFault)
                std::memcpy(item + 503, kMarkerPassword, std::strlen(kMarkerPassword));
        }
        // The header holds the body size in 16 bits, so a configured page must not exceed 111
        // users: 4 + 111 * 587 = 65161.
        if (!SendHeader(socket, ReplyHeader(uint16_t(body.size()))) || !SendBytes(socket, body.data(), body.size()))
            return false;
        if (faults & kNegativeCount)
            break;
    }
    return true;
}

bool BrokerServer::SendRows(int socket, uint32_t id, bool journal)
{
    const uint32_t faults = m_faults;
    // Sends nothing and holds the connection open until Stop.
    if (faults & kStall) {
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        return false;
    }
    const std::string rows = journal ? JournalBytes(id) : HoldingBytes(id);
    // No rows means the bare 16-byte header with value 0, without the length that follows
    // otherwise.
    if (((faults & kEmptyUser) && id == m_faultUser) || rows.empty())
        return SendHeader(socket, ReplyHeader(0));
    // The value 8 covers bytes 16 to 23, of which the first four carry the byte count of the rows.
    std::vector<uint8_t> header = ReplyHeader(8, 24);
    std::string sent = rows;
    if (faults & kRaggedBytes)
        sent.append(13, '\x5A');
    // The count includes the 13 ragged bytes appended above. The huge count is negative when read
    // as signed 32 bits, and only the real rows follow it.
    Put32(header, 16, faults & kHugeCount ? 0x80000000u : uint32_t(sent.size()));
    if (!SendHeader(socket, header))
        return false;
    if (faults & kHugeCount)
        return SendBytes(socket, sent.data(), sent.size());
    if ((faults & kCloseMidRecord) && journal && id == m_faultUser) {
        // The header has promised the full size, but the connection closes seven bytes past the
        // middle.
        SendBytes(socket, sent.data(), sent.size() / 2 + 7);
        return false;
    }
    return SendBytes(socket, sent.data(), sent.size());
}

void BrokerServer::Serve(int socket)
{
    // Fills exactly n bytes, however they arrive; false on stop, error or a closed peer.
    auto receive = [&](uint8_t* p, int n) {
        int got = 0;
        while (got < n) {
            if (m_stop)
                return false;
            const int ready = plat::net::WaitReadable(socket, kPollMs);
            if (ready == 0)
                continue;
            if (ready < 0)
                return false;
            const int r = plat::net::Recv(socket, p + got, n - got);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    };
    for (;;) {
        uint8_t header[10];
        if (!receive(header, 10))
            break;
        // Payload length, little-endian: bytes 0E 00 mean 14 bytes after the ten of the header.
        const int length = header[6] | (header[7] << 8);
        std::vector<uint8_t> wire(header, header + 10);
        wire.resize(10 + size_t(length));
        if (length > 0 && !receive(wire.data() + 10, length))
            break;
        const uint16_t function = length >= 2 ? uint16_t(wire[10] | (wire[11] << 8)) : 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before the reply is sent, so a client that has its answer finds the request
            // in Requests(). Unknown functions are recorded too, and then end the connection.
            m_seen.push_back({function, wire});
        }
        bool ok = false;
        if (function == 6001)
            ok = SendUserList(socket);
        else if ((function == 6003 || function == 6004) && length >= 6) {
            uint32_t id = 0;
            std::memcpy(&id, wire.data() + 12, 4);
            ok = SendRows(socket, id, function == 6004);
        }
        if (!ok)
            break;
    }
    ::shutdown(socket, SHUT_RDWR);
    // Every way out of the loop leads here, so the session closes its own socket once.
    plat::net::CloseSocket(socket);
}

} // namespace brokersrv
