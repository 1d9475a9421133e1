#pragma once
// The test quote server as a child process, a window that records the
// link's messages, and a bounded event pump.

#include "platform/wnd/Wnd.h"
#include "terminal/link/HqLink.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace linktest {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    // Starts quote_server on port 0 with extra arguments; false when it
    // does not print its port in time.
    bool Start(const std::vector<std::string>& args = {});
    uint16_t port() const { return m_port; }
    // Sends a script line and returns its answer line ("" on time out).
    std::string Command(const std::string& line);
    // The requests received so far (hex of each whole request).
    std::vector<std::string> Requests();
    // Waits until at least n requests arrived (bounded).
    bool WaitRequests(size_t n, int ms = 10000);

private:
    void Read();
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    uint16_t m_port = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_answers;
    std::vector<std::string> m_requests;
};

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string header; // link areas at 4045
    std::string body;
};

// Records every message; at 4045 copies the reply areas of the link.
class Recorder : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<Received> Of(UINT message) const;
    size_t Count(UINT message) const { return Of(message).size(); }

    CHqLink* links[2] = {nullptr, nullptr};
    std::function<void(const Received&)> onReply;
    std::vector<Received> all;
};

// Handles events until the predicate holds or the bound passes.
bool Spin(const std::function<bool()>& until, int ms = 10000);

// Sets the shell up for a login with the recorder as every window.
void UseRecorder(Recorder& r, bool loginPhase = true);
void ClearShell();

// Connects the link to the server (direct) through the full message path.
bool ConnectLink(CHqLink& link, Recorder& r, uint16_t port);

std::string BodyOf(const Received& r);
std::string Hex(const std::string& bytes);

} // namespace linktest
