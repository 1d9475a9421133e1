#pragma once
// A quote server for tests, speaking the quote framing byte for byte:
// 10-byte requests in, 16-byte replies out, with the sync word doubled
// inside messages and bodies compressed with zlib on request. It answers
// the host probes with a configurable load and capacity and echoes (or
// fills) every other reply body. A line script changes how replies leave:
// split into pieces, merged, delayed, held, corrupted, dropped, truncated,
// stalled part-way (then silent, or dripping a byte at a time), or the
// connection closed.
//
// It is written from the byte layouts alone and shares no code with the
// terminal's link.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quotesrv {

constexpr uint32_t kSync = 7654321;

// A whole reply as it goes on the wire (sync words inside it doubled, the
// doubled bytes counted in the wire length). inflatedLength < 0 writes the
// real length of the body.
std::string EncodeReply(uint8_t flags, uint16_t tag, int16_t routing, uint8_t mode, const std::string& body,
                        bool compress, int inflatedLength = -1);
// Doubles each sync word found after the first four bytes and raises the
// wire length at offset 12 by four for each.
std::string DoubleSyncWords(const std::string& message);
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);

struct Request {
    uint8_t kind = 0;
    uint16_t tag = 0;
    int16_t routing = 0;
    uint8_t mode = 0;
    std::string body;
    uint16_t function() const;
};

class QuoteServer {
public:
    QuoteServer();
    ~QuoteServer();
    QuoteServer(const QuoteServer&) = delete;
    QuoteServer& operator=(const QuoteServer&) = delete;

    // Listens on 127.0.0.1 (0 picks a free port). False when it cannot.
    bool Start(uint16_t port);
    uint16_t port() const { return m_port; }
    void Stop();

    // One script line; the answer is "ok", "requests N" or "error ...".
    std::string Command(const std::string& line);

    // Called with every request received, as "req <hex of the whole request>".
    std::function<void(const std::string&)> log;
    // Answers the requests it knows (reply body for a request body, under
    // the server's lock); the others are echoed as before.
    std::function<bool(const std::string& request, std::string* reply)> market;

    int32_t load = 50;
    int32_t capacity = 100;

private:
    struct Connection;
    void AcceptLoop();
    void AcceptPending();
    void Serve(Connection* c);
    std::string Answer(const Request& r);
    void Emit(Connection* c, std::string reply);
    void Write(Connection* c, const std::string& bytes);
    void FlushHeld();

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_mutex; // guards the script state and the connections
    std::vector<Connection*> m_connections;
    std::atomic<int> m_requests{0};

    // Script state.
    int m_split = 0;        // piece size, 0 = whole
    int m_splitPauseUs = 0; // between pieces
    int m_merge = 1;        // replies sent together
    int m_delayMs = 0;
    int m_corrupt = 0;      // next replies with a wrong sync word
    int m_drop = 0;         // next requests not answered
    bool m_hold = false;
    bool m_compress = false;
    int m_badZip = 0;       // next replies flagged compressed, body not zlib
    int m_inflatedLie = -1; // next reply's inflated length, when >= 0
    int m_truncate = -1;    // next reply: this many bytes, then close
    int m_stall = -1;       // next reply: this many bytes, then stall
    int m_stallDripMs = 0;  // then one byte this often (0: silent); no more replies
    int m_payloadLength = -1; // -1 echoes the request body
    std::string m_payloadPattern = "seq";
    int m_probeLength = -1; // -1: the length the probe expects
};

} // namespace quotesrv
