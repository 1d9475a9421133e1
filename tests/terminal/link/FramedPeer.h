#pragma once
// A quote server and a blocking client over real TCP on 127.0.0.1 for the
// protocol's round trips: requests with their 10-byte header, replies with
// the 16-byte header and the sync word doubled inside the message.

#include "tests/peers/quote_server/MarketHandlers.h"

#include "terminal/link/HqProtocol.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class MarketTcpServer {
public:
    explicit MarketTcpServer(quotesrv::MarketHandlers& market);
    ~MarketTcpServer();
    uint16_t port() const { return m_port; }

private:
    void Run();
    quotesrv::MarketHandlers& m_market;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct ReceivedReply {
    uint16_t tag = 0;
    int16_t routing = 0;
    uint8_t mode = 0;
    std::string body;
};

class BlockingHqClient : public IHqSender {
public:
    BlockingHqClient() = default;
    ~BlockingHqClient() override;
    bool Connect(uint16_t port);
    // Writes the header from the request context, then the body.
    int Send(const QuoteRequest& req, const void* body, int length) override;
    // The next reply within the time; false on time out or a broken reply.
    bool Receive(ReceivedReply* out, int timeoutMs = 5000);

private:
    bool ReadExact(void* out, size_t n, int timeoutMs);
    int m_socket = -1;
};
