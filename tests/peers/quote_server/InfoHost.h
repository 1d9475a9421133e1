#pragma once
// The local market's information host, for the information library: one
// line per request, "MINES <market> <code>", answered by a line with the
// number of titles and then one line per title, newest first:
// "<yyyymmdd> <hhmmss> <type> <title>" (the title GBK, to the line's end).
// Other lines are answered "0". Listens on 127.0.0.1; a thread serves
// every connection.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quotesrv {

struct MineTitle {
    int32_t date = 0; // yyyymmdd
    int32_t time = 0; // hhmmss
    int type = 0;     // 0..5
    std::string title;
};

class InfoHostServer {
public:
    using Titles = std::function<std::vector<MineTitle>(int market, const std::string& code)>;
    explicit InfoHostServer(Titles titles);
    ~InfoHostServer();
    InfoHostServer(const InfoHostServer&) = delete;
    InfoHostServer& operator=(const InfoHostServer&) = delete;

    // 0 picks a free port. False when it cannot listen.
    bool Start(uint16_t port);
    uint16_t port() const { return m_port; }
    void Stop();
    // The requests answered so far.
    int answered() const { return m_answered; }

    // The answer to one request line (without its line end).
    std::string Answer(const std::string& line) const;

private:
    void Run();

    Titles m_titles;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace quotesrv
