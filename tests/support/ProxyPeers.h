#pragma once
// Peers for the proxy tests: an echo server (optionally greeting first),
// a scripted fake proxy, and the real proxy servers of the system started
// on free loopback ports with their own configuration in a temp folder.

#include "platform/net/Socket.h"
#include "tests/support/TempFolder.h"

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace proxytest {

// A name the resolver refuses without asking anyone (a label over 63
// characters).
std::string UnresolvableName();

// A free port on 127.0.0.1 (closed again; another bind may race, rarely),
// for a server the test starts on it.
uint16_t FreePort();

// A port on 127.0.0.1 nobody listens on, for the rest of the process: it
// stays bound without listening, so a connection to it is refused and no
// server of a test running beside this one can take it meanwhile.
uint16_t ClosedPort();

// Echoes every byte back on each connection; with a greeting, sends it
// first, as a quote server that speaks first would.
class EchoServer {
public:
    explicit EchoServer(std::string greeting = {});
    ~EchoServer();
    uint16_t port() const { return m_port; }

private:
    void Run();
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::string m_greeting;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
};

// Takes one connection at a time and plays a script: for each step, reads
// what arrives (at least `expect` bytes, when given) and answers. With
// `holdOpen` it keeps the connection after the last step without answering
// until stopped (a proxy that never answers). Everything received is kept.
struct ScriptStep {
    size_t expect = 1;   // bytes to wait for before answering
    std::string answer;  // sent in one piece
};
class ScriptedPeer {
public:
    ScriptedPeer(std::vector<ScriptStep> steps, bool holdOpen = false);
    ~ScriptedPeer();
    uint16_t port() const { return m_port; }
    std::string received();

private:
    void Run();
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::vector<ScriptStep> m_steps;
    bool m_hold;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// A real proxy process. Start returns false (with the reason) when the
// program is missing, stops, or does not listen within a bounded time; it
// only counts a listener that the process (or one it forked) holds, and
// sets `taken` when another program holds the port.
class ProxyProcess {
public:
    ProxyProcess() = default;
    ~ProxyProcess() { Stop(); }
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, uint16_t port, const std::filesystem::path& log,
               std::string* why, int waitMs = 15000, bool* taken = nullptr);
    void Stop();

private:
    pid_t m_pid = -1;
};

// Configurations of the proxies, each in its own folder under `dir`.
// `allowedPort` is the only target port the proxy lets through (the
// others are refused); users are checked where given. Should another
// program take `port` before the proxy binds it, the proxy starts on a
// fresh port and `port` is set to it.
bool StartDante(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, uint16_t blockedPort,
                std::string* why);
bool StartMicrosocks(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, const std::string& user,
                     const std::string& password, std::string* why);
bool StartTinyproxy(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, uint16_t allowedPort,
                    const std::string& user, const std::string& password, std::string* why);
// Squid's user check takes the password file line "user:hash"; it logs
// every request to dir/access.log.
bool StartSquid(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, uint16_t allowedPort,
                const std::string& passwordLine, std::string* why);

// Sends the text and reads exactly as many bytes back (bounded wait).
std::string RoundTrip(SOCKET s, const std::string& text);
// Reads exactly n bytes (bounded wait); fewer when the peer stops.
std::string ReadN(SOCKET s, size_t n, int waitMs = 5000);

} // namespace proxytest
