// The portfolio plug-in's socket reads over arbitrary bytes. Byte 0 even:
// the rest is the quote host's answer to the security list, sent by a
// local host that has said everything and closed, and read by the list
// link's steps (the list request, the replies undoubled and inflated, the
// pages parsed and kept). Odd: the rest is read by the
// plug-in's receive helpers from a local socket whose peer has closed: a
// header of the length byte 1 gives, then the rest by pieces, at once and
// within a limit.
#include "fuzz/FuzzSocket.h"
#include "account_plugin/net/MinDataIO.h"
#include "account_plugin/net/SocketHelpers.h"

#include "fuzz/FuzzScratch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The quote host: a thread of its own for the process, which takes the
// link's connection, sends the input and closes its side; the link's steps
// run on the fuzzer's thread, so that nothing of an input outlives it.
struct PluginSocketsHost {
    int listener = -1;
    std::string program = fuzzscratch::MakeWinFolder("plugin_sockets");
    std::mutex lock;
    std::condition_variable wake;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool pending = false; // an input waits to be sent
    bool linkDone = false; // the link has ended: the host may close
    bool hostDone = true;  // the host has closed its end
    std::thread host;
    PluginSocketsHost()
    {
        uint16_t port = 0;
        listener = FuzzLoopbackListener(&port);
        const std::string cfg = "[HqHost]\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                std::to_string(port) + "\r\n";
        fuzzscratch::WriteWinFile(program + "connect.cfg", cfg);
        fuzzscratch::DateFolder(plat::ToNativePath(program));
        host = std::thread([this] { Serve(); });
        host.detach();
    }
    void Serve()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> l(lock);
                wake.wait(l, [this] { return pending; });
            }
            pollfd p {listener, POLLIN, 0};
            const int peer = ::poll(&p, 1, 2000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
            if (peer >= 0) {
                const int room = 1 << 20;
                ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
                FuzzFeedSocket(peer, data, size);
            }
            std::unique_lock<std::mutex> l(lock);
            wake.wait(l, [this] { return linkDone; });
            if (peer >= 0)
                ::close(peer);
            pending = false;
            hostDone = true;
            wake.notify_all();
        }
    }
};

void PluginSocketsList(PluginSocketsHost& host, const uint8_t* data, size_t size)
{
    {
        std::lock_guard<std::mutex> l(host.lock);
        host.data = data;
        host.size = size;
        host.linkDone = false;
        host.hostDone = false;
        host.pending = true;
    }
    host.wake.notify_all();
    {
        CMinDataIO link;
        link.SetProgramFolder(host.program);
        link.connectLimitMs = 2000;
        link.replyLimitMs = 2000;
        link.Run();
        // What the list left is read back as the plug-in's callers read it.
        link.GetSecurityInfo("600000", 1);
        link.GetQuoteInfo("000001", 0);
        link.GetHeldQuote("600000", 1);
    }
    std::unique_lock<std::mutex> l(host.lock);
    host.linkDone = true;
    host.wake.notify_all();
    host.wake.wait(l, [&host] { return host.hostDone; });
}

void PluginSocketsHelpers(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const int headerLength = data[0] % 64;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    const int room = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    FuzzFeedSocket(fds[1], data + 1, size - 1);
    std::vector<uint8_t> header(size_t(headerLength) + 1);
    if (ReceiveTimed(fds[0], header.data(), headerLength, 500) == 1 || headerLength == 0) {
        std::vector<uint8_t> body(4096);
        int got = 0;
        while (got < int(body.size())) {
            const int r = ReceiveOnce(fds[0], body.data() + got, int(body.size()) - got, 0);
            if (r <= 0)
                break;
            got += r;
        }
        ReceiveExact(fds[0], body.data(), int(body.size()));
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never destroyed: its thread waits on it to the end of the process.
    static PluginSocketsHost& host = *new PluginSocketsHost;
    if (size < 1 || size > 200000)
        return 0;
    if (data[0] & 1)
        PluginSocketsHelpers(data + 1, size - 1);
    else
        PluginSocketsList(host, data + 1, size - 1);
    return 0;
}
