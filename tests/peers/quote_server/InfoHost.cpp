/*
 * Serves lists of titles over loopback TCP from one thread, so a slow titles callback holds up the
 * other connections. Start opens the listener and launches Run, which cuts the received bytes into
 * lines and sends back what Answer makes of each. Stop raises a flag that Run reads between polls,
 * joins the thread and only then closes the listener.
 */
#include "tests/peers/quote_server/InfoHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <utility>

namespace quotesrv {

InfoHostServer::InfoHostServer(Titles titles) : m_titles(std::move(titles)) {}

InfoHostServer::~InfoHostServer() { Stop(); }

bool InfoHostServer::Start(uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    // With port 0 the system chooses, so the port is read back from the bound address.
    m_port = ntohs(a.sin_port);
    // Cleared before the thread starts; otherwise Run would return at once when started again
    // after Stop.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void InfoHostServer::Stop()
{
    // Run sees the flag within about 100 ms, the poll timeout, when no request keeps it busy.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

std::string InfoHostServer::Answer(const std::string& line) const
{
    std::istringstream in(line);
    std::string word, code;
    int market = -1;
    if (!(in >> word >> market >> code) || word != "MINES" || !m_titles)
        return "0\n";
    const std::vector<MineTitle> titles = m_titles(market, code);
    std::string out = std::to_string(titles.size()) + "\n";
    for (const MineTitle& t : titles) {
        std::string title = t.title;
        // A line break inside a title would read as the start of another title's line.
        for (char& c : title)
            if (c == '\n' || c == '\r')
                c = ' ';
        out += std::to_string(t.date) + " " + std::to_string(t.time) + " " + std::to_string(t.type) + " " + title +
               "\n";
    }
    return out;
}

void InfoHostServer::Run()
{
    struct Client {
        int fd;
        std::string pending;
    };
    std::vector<Client> clients;
    while (!m_stop) {
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        // fds was built before the accept, so a new client waits for the next round. Entry i
        // belongs to client i - 1.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Client& c = clients[i - 1];
            char buf[1024];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            // Complete lines have been taken out of pending, so a long rest is a line without an
            // end.
            if (n <= 0 || c.pending.size() > 4096) {
                ::close(c.fd);
                // Marked here and erased after the loop, so that the indexes keep matching fds.
                c.fd = -1;
                continue;
            }
            c.pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = c.pending.find('\n')) != std::string::npos) {
                std::string line = c.pending.substr(0, nl);
                c.pending.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string reply = Answer(line);
                ++m_answered;
                if (::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
                    ::close(c.fd);
                    c.fd = -1;
                    break;
                }
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    for (const Client& c : clients)
        ::close(c.fd);
}

} // namespace quotesrv
