/*
 * Gives the proxy tests both ends of a connection: small servers that run on threads inside the
 * test, and real proxy programs run as child processes. The servers listen on kernel-chosen
 * loopback ports and poll with short waits, so that their destructors can set a stop flag and join
 * the threads. For a real proxy, a starter function checks the program, opens the folder and
 * passes a configuration builder to StartOnPort, which calls ProxyProcess::Start until the port is
 * won or the attempts run out. Start watches the kernel's socket table to learn who owns the port,
 * and Stop ends the whole process group. ReadN and RoundTrip are the client's side of the
 * exchange.
 */
#include "tests/support/ProxyPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace proxytest {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the waits right when the system time is changed during a test.
int MsSince(Clock::time_point t)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    // Truncating matters on a retry: the configuration for the new port replaces the old one
    // completely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// The proxies drop to other users; let them into their folder.
void OpenFolder(const std::filesystem::path& dir)
{
    // The mode is set by chmod after creation, since the umask would cut the write bits from a new
    // directory's mode. Only the last folder of the path is opened, not the parents created with
    // it.
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
}

// Writes why only on failure, so the caller's text stays as it was when the program is there.
bool Installed(const char* program, const char* package, std::string* why)
{
    if (::access(program, X_OK) == 0)
        return true;
    *why = std::string(program) + " is missing: install the Debian package " + package + " (scripts/setup does)";
    return false;
}

// Who listens on a loopback port. A connection alone cannot tell: a server
// of a test running beside this one may have taken the port between
// FreePort and the proxy's bind, and a connect to a port nobody listens on
// can, rarely, meet itself. So the kernel's socket table is read instead:
// the listening sockets on the port, and whether a process of the proxy's
// group holds one.
enum class Listener { None, Ours, Other, Unknown };

// Works in two passes: first it collects the inodes of the sockets listening on the port, then it
// looks through the open files of the group's processes for one of them. Sockets on other local
// addresses with the same port number count too.
Listener WhoListens(pid_t group, uint16_t port)
{
    std::set<std::string> inodes;
    bool read = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        if (!in)
            continue;
        read = true;
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            // The local field looks like 0100007F:1F90, address and port in hexadecimal; the part
            // after the last colon, 1F90, is port 8080.
            if (state != "0A" || colon == std::string::npos) // 0A: listening
                continue;
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port)
                inodes.insert("socket:[" + inode + "]");
        }
    }
    // Unknown means that neither table could be opened; one readable table is enough for an
    // answer.
    if (!read)
        return Listener::Unknown;
    if (inodes.empty())
        return Listener::None;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception. The same holds for the fd folders below, as processes may end during the scan.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // In "812 (my (x) app) S 1 812 ..." the search from the end finds the bracket that closes
        // the name, and the fields after it are state S, parent 1 and group 812. A process that
        // has gone gives an empty text and is skipped.
        const size_t close = text.rfind(')'); // the name may hold spaces and brackets
        if (close == std::string::npos)
            continue;
        std::istringstream after(text.substr(close + 1));
        std::string state;
        long parent = 0, pgrp = 0;
        after >> state >> parent >> pgrp;
        if (pgrp != group)
            continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fdError)) {
            std::error_code linkError;
            // A socket's link reads "socket:[12345]", the form in which the inodes were stored
            // above. A link that cannot be read gives an empty path, which matches none of them.
            if (inodes.count(std::filesystem::read_symlink(fd.path(), linkError).string()))
                return Listener::Ours;
        }
    }
    return Listener::Other;
}

} // namespace

std::string UnresolvableName()
{
    // The reserved .invalid ending has no real hosts, a second reason for the lookup to fail.
    return std::string(70, 'q') + ".invalid";
}

uint16_t FreePort()
{
    uint16_t port = 0;
    // Port 0 lets the kernel choose a free port, which comes back through the last argument.
    const SOCKET s = plat::net::ListenTcp("127.0.0.1", 0, 1, &port);
    plat::net::CloseSocket(s);
    return port;
}

// The descriptor closes on exec, so a proxy started later does not inherit it. Each successful
// call uses up one descriptor for the rest of the run.
uint16_t ClosedPort()
{
    // The socket is left open on purpose: the port stays ours until exit.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FreePort();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // sin_port is still zero here, so bind picks the port and getsockname must read it back.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(fd);
        return FreePort();
    }
    return ntohs(a.sin_port);
}

EchoServer::EchoServer(std::string greeting) : m_greeting(std::move(greeting))
{
    // The listener is opened before the thread starts, so port() is valid once the constructor
    // returns, and an early client waits in the backlog until it is accepted.
    m_listener = plat::net::ListenTcp("127.0.0.1", 0, 16, &m_port);
    m_thread = std::thread([this] { Run(); });
}

EchoServer::~EchoServer()
{
    // The accepting thread is joined first: after that no worker can be added, and the list can be
    // walked without the lock. The workers see the same flag within about 50 ms when idle.
    m_stop = true;
    m_thread.join();
    for (std::thread& t : m_workers)
        t.join();
    plat::net::CloseSocket(m_listener);
}

void EchoServer::Run()
{
    while (!m_stop) {
        const SOCKET c = plat::net::Accept(m_listener, 50);
        if (c == INVALID_SOCKET)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each connection gets its own thread, so a client that stays connected does not hold up
        // the next. The socket is captured by value because c ends with this turn of the loop.
        m_workers.emplace_back([this, c] {
            if (!m_greeting.empty())
                plat::net::Send(c, m_greeting.data(), int(m_greeting.size()));
            char buf[4096];
            while (!m_stop) {
                // Zero means nothing arrived in 50 ms, a chance to look at m_stop again. Other
                // results go on to Recv, whose zero or negative value ends the connection.
                const int w = plat::net::WaitReadable(c, 50);
                if (w == 0)
                    continue;
                const int r = plat::net::Recv(c, buf, sizeof buf);
                if (r <= 0)
                    break;
                plat::net::Send(c, buf, r);
            }
            plat::net::CloseSocket(c);
        });
    }
}

ScriptedPeer::ScriptedPeer(std::vector<ScriptStep> steps, bool holdOpen) : m_steps(std::move(steps)), m_hold(holdOpen)
{
    m_listener = plat::net::ListenTcp("127.0.0.1", 0, 8, &m_port);
    m_thread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    m_stop = true;
    m_thread.join();
    plat::net::CloseSocket(m_listener);
}

std::string ScriptedPeer::received()
{
    // The copy is made under the lock because Run's thread may be appending; a test can call this
    // while the script plays.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void ScriptedPeer::Run()
{
    while (!m_stop) {
        const SOCKET c = plat::net::Accept(m_listener, 50);
        if (c == INVALID_SOCKET)
            continue;
        // The script starts again from its first step for each connection, while m_received keeps
        // growing across them.
        size_t seen = 0;
        for (const ScriptStep& step : m_steps) {
            const auto start = Clock::now();
            // With expect 0 the loop is skipped and the answer goes out at once, as for a peer
            // that speaks first. When too few bytes come within 5 seconds, the answer is sent all
            // the same.
            while (!m_stop && seen < step.expect && MsSince(start) < 5000) {
                if (plat::net::WaitReadable(c, 20) != 1)
                    continue;
                char buf[1024];
                const int r = plat::net::Recv(c, buf, sizeof buf);
                if (r <= 0)
                    break;
                seen += size_t(r);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buf, size_t(r));
            }
            // Surplus bytes do not count for the next step: if a step expects 3 and one read
            // brings 10, the next step still waits for new data.
            seen = 0;
            if (!step.answer.empty())
                plat::net::Send(c, step.answer.data(), int(step.answer.size()));
        }
        // The client's bytes are still read and recorded here, so a test can check what was sent
        // after the last answer. The next client is accepted only when this loop ends.
        while (m_hold && !m_stop) {
            if (plat::net::WaitReadable(c, 20) != 1)
                continue;
            char buf[256];
            const int r = plat::net::Recv(c, buf, sizeof buf);
            if (r <= 0)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buf, size_t(r));
        }
        plat::net::CloseSocket(c);
    }
}

// argv must hold at least the program's full path, since execv does not search PATH. Each failure
// after the fork leaves m_pid at -1, so the same object can be started again, as StartOnPort does.
bool ProxyProcess::Start(const std::vector<std::string>& argv, uint16_t port, const std::filesystem::path& log,
                         std::string* why, int waitMs, bool* taken)
{
    if (taken)
        *taken = false;
    // Built before the fork: in a process with threads the child should make only
    // async-signal-safe calls before exec, and growing a vector may allocate. The pointers refer
    // to argv's own strings.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = "fork failed";
        return false;
    }
    // Child and parent both set the process group, so it exists whichever runs first; WhoListens
    // and Stop depend on it. If exec fails, the child exits with 127 and the parent's waitpid
    // below reports it as stopped.
    if (pid == 0) {
        ::setpgid(0, 0);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    m_pid = pid;
    const auto start = Clock::now();
    while (MsSince(start) < waitMs) {
        const Listener who = WhoListens(pid, port);
        if (who == Listener::Ours)
            return true;
        if (who == Listener::Other) {
            // Someone else holds the port: this proxy cannot bind it.
            *why = argv[0] + ": port " + std::to_string(port) + " was taken by another program";
            if (taken)
                *taken = true;
            Stop();
            return false;
        }
        int status = 0;
        // This waitpid has reaped the child, so its number may be given to another process;
        // clearing m_pid keeps Stop from signalling it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            *why = argv[0] + " stopped at start: " + text.substr(0, 2000);
            // The whole log is searched, not just the 2000 characters quoted in why. A line such
            // as "Address already in use" marks the port as taken, which lets StartOnPort try
            // another.
            if (taken && text.find("in use") != std::string::npos) // the bind lost a race
                *taken = true;
            return false;
        }
        if (who == Listener::Unknown) { // no socket table: a connection must do
            const SOCKET s = plat::net::ConnectTcp("127.0.0.1", port, 200);
            if (s != INVALID_SOCKET) {
                plat::net::CloseSocket(s);
                return true;
            }
        }
        ::usleep(50 * 1000);
    }
    *why = argv[0] + " did not listen on its port in time";
    Stop();
    return false;
}

void ProxyProcess::Stop()
{
    // The guard also protects other processes: kill with 0 would signal the test's own group, and
    // a negated -1 would address process 1.
    if (m_pid <= 0)
        return;
    // The proxy and the helpers it forked share its process group.
    ::kill(-m_pid, SIGTERM);
    const auto start = Clock::now();
    int status = 0;
    // Zero means the proxy is still running. It gets 5 seconds to end by itself before the group
    // is killed.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (MsSince(start) > 5000) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        ::usleep(20 * 1000);
    }
    ::kill(-m_pid, SIGKILL); // helpers left behind
    m_pid = -1;
}

namespace {

// Starts a proxy whose configuration names its port. When another program
// took the port before the proxy bound it, the proxy moves to a fresh port
// and `port` tells the caller which.
bool StartOnPort(ProxyProcess& p, uint16_t& port, const std::filesystem::path& log, std::string* why, int waitMs,
                 const std::function<std::vector<std::string>(uint16_t)>& configure)
{
    // Only a taken port is worth another try; other failures return at once. Attempts 0 to 3 make
    // four starts at most, on the caller's port and up to three fresh ones. configure runs anew
    // each time, because the port is part of the file or the arguments.
    for (int attempt = 0;; ++attempt) {
        bool taken = false;
        if (p.Start(configure(port), port, log, why, waitMs, &taken))
            return true;
        if (!taken || attempt == 3)
            return false;
        port = FreePort();
    }
}

} // namespace

bool StartDante(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, uint16_t blockedPort,
                std::string* why)
{
    if (!Installed("/usr/sbin/danted", "dante-server", why))
        return false;
    OpenFolder(dir);
    // The rules block one port and pass the rest, the reverse of the starters that take
    // allowedPort. Dante applies the first rule that matches, so the block has to stand before the
    // general pass.
    return StartOnPort(p, port, dir / "danted.out", why, 15000, [&](uint16_t at) {
        const std::string conf = "logoutput: " + (dir / "danted.log").string() +
                                 "\n"
                                 "internal: 127.0.0.1 port = " +
                                 std::to_string(at) +
                                 "\n"
                                 "external: 127.0.0.1\n"
                                 "clientmethod: none\n"
                                 "socksmethod: none\n"
                                 "user.privileged: root\n"
                                 "user.unprivileged: nobody\n"
                                 "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                 "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = " +
                                 std::to_string(blockedPort) +
                                 " }\n"
                                 "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
        WriteFile(dir / "danted.conf", conf);
        return std::vector<std::string> {"/usr/sbin/danted", "-f", (dir / "danted.conf").string(), "-p",
                                         (dir / "danted.pid").string(), "-N", "1"};
    });
}

bool StartMicrosocks(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, const std::string& user,
                     const std::string& password, std::string* why)
{
    if (!Installed("/usr/bin/microsocks", "microsocks", why))
        return false;
    OpenFolder(dir);
    return StartOnPort(p, port, dir / "microsocks.out", why, 15000, [&](uint16_t at) {
        std::vector<std::string> argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(at)};
        // Without a user the proxy asks for no login; the password is ignored then. No target port
        // is restricted here.
        if (!user.empty())
            argv.insert(argv.end(), {"-u", user, "-P", password});
        return argv;
    });
}

bool StartTinyproxy(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, uint16_t allowedPort,
                    const std::string& user, const std::string& password, std::string* why)
{
    if (!Installed("/usr/bin/tinyproxy", "tinyproxy", why))
        return false;
    OpenFolder(dir);
    return StartOnPort(p, port, dir / "tinyproxy.out", why, 15000, [&](uint16_t at) {
        std::string conf = "Port " + std::to_string(at) +
                           "\n"
                           "Listen 127.0.0.1\n"
                           "Timeout 60\n"
                           "MaxClients 20\n"
                           "Allow 127.0.0.1\n"
                           "LogLevel Info\n"
                           "ConnectPort " +
                           std::to_string(allowedPort) + "\n";
        if (!user.empty())
            conf += "BasicAuth " + user + " " + password + "\n";
        WriteFile(dir / "tinyproxy.conf", conf);
        // The -d option keeps tinyproxy in the foreground. Were it to detach, the process that
        // Start watches would exit and count as stopped.
        return std::vector<std::string> {"/usr/bin/tinyproxy", "-d", "-c", (dir / "tinyproxy.conf").string()};
    });
}

bool StartSquid(ProxyProcess& p, const std::filesystem::path& dir, uint16_t& port, uint16_t allowedPort,
                const std::string& passwordLine, std::string* why)
{
    if (!Installed("/usr/sbin/squid", "squid", why))
        return false;
    // The password helper is a separate program, needed only when users are checked.
    if (!passwordLine.empty() && !Installed("/usr/lib/squid/basic_ncsa_auth", "squid", why))
        return false;
    OpenFolder(dir);
    const std::string d = dir.string();
    // Squid gets 30 seconds to listen, twice the time of the others.
    return StartOnPort(p, port, dir / "squid.out", why, 30000, [&](uint16_t at) {
        std::string conf = "http_port 127.0.0.1:" + std::to_string(at) +
                           "\n"
                           "pid_filename " +
                           d + "/squid.pid\ncache_log " + d + "/cache.log\ncoredump_dir " + d +
                           "\naccess_log stdio:" + d + "/access.log\ncache deny all\ncache_mem 8 MB\nworkers 1\n"
                           "shutdown_lifetime 0 seconds\npinger_enable off\n"
                           "acl localnet src 127.0.0.1\n"
                           "acl okports port " +
                           std::to_string(allowedPort) +
                           "\n"
                           "acl CONNECT method CONNECT\n"
                           "http_access deny CONNECT !okports\n";
        // Squid takes the first http_access line that matches, so the order built here counts:
        // CONNECT to other ports is refused first, then local clients are allowed, with a login if
        // a password line is given, and the rest is denied. The password file is made readable for
        // all because the helper may run as another user.
        if (!passwordLine.empty()) {
            WriteFile(dir / "passwd", passwordLine + "\n");
            ::chmod((dir / "passwd").c_str(), 0644);
            conf += "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + d +
                    "/passwd\n"
                    "auth_param basic children 1\n"
                    "auth_param basic realm qor\n"
                    "acl users proxy_auth REQUIRED\n"
                    "http_access allow localnet users\n";
        } else {
            conf += "http_access allow localnet\n";
        }
        conf += "http_access deny all\n";
        WriteFile(dir / "squid.conf", conf);
        // The -N option keeps squid from going into the background, so the started process remains
        // the one to watch and stop.
        return std::vector<std::string> {"/usr/sbin/squid", "-N", "-f", (dir / "squid.conf").string()};
    });
}

std::string ReadN(SOCKET s, size_t n, int waitMs)
{
    std::string out;
    const auto start = Clock::now();
    while (out.size() < n && MsSince(start) < waitMs) {
        if (plat::net::WaitReadable(s, 50) != 1)
            continue;
        char buf[4096];
        // The size is capped at what is still missing, so later bytes stay in the socket for the
        // next read: for n = 5000, a full first read of 4096 leaves at most 904 for the second. A
        // negative result is tried again until the time is up; zero ends the read.
        const int r = plat::net::Recv(s, buf, int(std::min(sizeof buf, n - out.size())), true);
        if (r == 0)
            break;
        if (r > 0)
            out.append(buf, size_t(r));
    }
    return out;
}

std::string RoundTrip(SOCKET s, const std::string& text)
{
    // An incomplete send gives an empty string, which a test comparing it with its non-empty text
    // sees as a failure.
    if (plat::net::Send(s, text.data(), int(text.size())) != int(text.size()))
        return {};
    return ReadN(s, text.size());
}

} // namespace proxytest
