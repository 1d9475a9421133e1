/*
 * Runs one exchange at a time over loopback TCP: a request with a 10-byte header goes out, the
 * market handlers answer it, and a reply with a 16-byte header comes back. The server does its
 * work on its own thread, which holds one connection until a read or write fails and then accepts
 * the next. The client blocks in the calling thread, so Connect must succeed before Send, and
 * Receive follows. Both sides share the read and write loops and the sync bytes, which the server
 * doubles inside a body and the client folds back.
 */
#include "tests/terminal/link/FramedPeer.h"

#include "terminal/market/RequestTag.h"

#include "platform/net/Socket.h"

#include <cstring>
#include <mutex>
#include <vector>

using namespace plat::net;

namespace {

const uint8_t kSyncBytes[4] = {0xB1, 0xCB, 0x74, 0x00};

// Loops because a TCP read may return fewer bytes than asked. The timeout restarts for each wait,
// so the whole read can last longer than timeoutMs; n of 0 succeeds at once.
bool ReadAll(int s, void* out, size_t n, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        if (WaitReadable(s, timeoutMs) != 1)
            return false;
        const int got = Recv(s, p, static_cast<int>(n));
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int s, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int sent = Send(s, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Stores the low byte first, so 0x1234 becomes 34 12. Bits above 16 are dropped, and s must
// already hold at + 2 bytes.
void Put16FramedPeer(std::string& s, size_t at, unsigned v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

} // namespace

MarketTcpServer::MarketTcpServer(quotesrv::MarketHandlers& market) : m_market(market)
{
    m_listener = ListenTcp("127.0.0.1", 0, 4, &m_port);
    // The thread starts only when listening worked, which is why the destructor tests joinable().
    if (m_listener != INVALID_SOCKET)
        m_thread = std::thread([this] { Run(); });
}

MarketTcpServer::~MarketTcpServer()
{
    // The thread still uses the listener, so it is stopped and joined before the socket closes.
    // Idle waits last 50 ms, so the flag is noticed soon.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener != INVALID_SOCKET)
        CloseSocket(m_listener);
}

void MarketTcpServer::Run()
{
    while (!m_stop) {
        const int c = Accept(m_listener, 50);
        if (c == INVALID_SOCKET)
            continue;
        while (!m_stop) {
            uint8_t head[10];
            if (WaitReadable(c, 50) != 1)
                continue;
            if (!ReadAll(c, head, 10, 2000))
                break;
            // Only the first of the two length fields in the request is read.
            const size_t length = head[6] | head[7] << 8;
            std::string body(length, '\0');
            if (!ReadAll(c, body.data(), length, 2000))
                break;
            std::string reply;
            {
                // Servers standing for several hosts share one market: one
                // answer at a time, as its records are not made for threads.
                static std::mutex answering;
                std::lock_guard<std::mutex> hold(answering);
                if (!m_market.Answer(body, &reply))
                    reply.clear();
            }
            std::string msg(16, '\0');
            std::memcpy(msg.data(), kSyncBytes, 4);
            // Request bytes 1 to 5 (tag, routing, mode) return as reply bytes 5 to 9, letting the
            // caller match the reply to its request.
            msg[5] = static_cast<char>(head[1]);
            msg[6] = static_cast<char>(head[2]);
            msg[7] = static_cast<char>(head[3]);
            msg[8] = static_cast<char>(head[4]);
            msg[9] = static_cast<char>(head[5]);
            Put16FramedPeer(msg, 14, static_cast<unsigned>(reply.size()));
            // Sync words inside the body go twice, and count in the wire length.
            std::string wireBody;
            for (size_t i = 0; i < reply.size(); ++i) {
                if (i + 4 <= reply.size() && std::memcmp(reply.data() + i, kSyncBytes, 4) == 0) {
                    wireBody.append(reinterpret_cast<const char*>(kSyncBytes), 4);
                    wireBody.append(reinterpret_cast<const char*>(kSyncBytes), 4);
                    // With the loop's own step this passes all four sync bytes.
                    i += 3;
                    continue;
                }
                wireBody.push_back(reply[i]);
            }
            // Offset 12 holds the length after doubling, offset 14 the length before: a body of
            // just the sync word gives 8 and 4.
            Put16FramedPeer(msg, 12, static_cast<unsigned>(wireBody.size()));
            if (!WriteAll(c, msg + wireBody))
                break;
        }
        CloseSocket(c);
    }
}

BlockingHqClient::~BlockingHqClient()
{
    if (m_socket != -1)
        CloseSocket(m_socket);
}

bool BlockingHqClient::Connect(uint16_t port)
{
    m_socket = ConnectTcp("127.0.0.1", port, 2000);
    return m_socket != INVALID_SOCKET;
}

int BlockingHqClient::Send(const QuoteRequest& req, const void* body, int length)
{
    // A body outside 0 to 2048 bytes is refused before anything is written.
    if (m_socket == -1 || length < 0 || length > 2048)
        return -1;
    std::string msg(10, '\0');
    msg[0] = 0x0C;
    Put16FramedPeer(msg, 1, req.tag);
    Put16FramedPeer(msg, 3, static_cast<uint16_t>(req.routing));
    msg[5] = static_cast<char>(req.mode);
    Put16FramedPeer(msg, 6, static_cast<unsigned>(length));
    Put16FramedPeer(msg, 8, static_cast<unsigned>(length));
    msg.append(static_cast<const char*>(body), static_cast<size_t>(length));
    return WriteAll(m_socket, msg) ? 0 : -1;
}

bool BlockingHqClient::ReadExact(void* out, size_t n, int timeoutMs) { return ReadAll(m_socket, out, n, timeoutMs); }

bool BlockingHqClient::Receive(ReceivedReply* out, int timeoutMs)
{
    uint8_t h[16];
    if (!ReadExact(h, 16, timeoutMs) || std::memcmp(h, kSyncBytes, 4) != 0)
        return false;
    out->tag = static_cast<uint16_t>(h[5] | h[6] << 8);
    out->routing = static_cast<int16_t>(h[7] | h[8] << 8);
    out->mode = h[9];
    const size_t wireLength = h[12] | h[13] << 8;
    const size_t bodyLength = h[14] | h[15] << 8;
    std::vector<uint8_t> wire(wireLength);
    if (!ReadExact(wire.data(), wireLength, timeoutMs))
        return false;
    out->body.clear();
    for (size_t i = 0; i < wire.size(); ++i) {
        out->body.push_back(static_cast<char>(wire[i]));
        // Eight bytes forming two sync words yield one: the first byte is already pushed, three
        // more are appended, and the index skips the rest.
        if (i + 8 <= wire.size() && std::memcmp(&wire[i], kSyncBytes, 4) == 0 &&
            std::memcmp(&wire[i + 4], kSyncBytes, 4) == 0) {
            out->body.append(reinterpret_cast<const char*>(&wire[i + 1]), 3);
            i += 7;
        }
    }
    // The unfolded size must equal the header's plain length, or the reply counts as broken.
    return out->body.size() == bodyLength;
}
