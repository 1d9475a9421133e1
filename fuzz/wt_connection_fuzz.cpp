// The trading link's receive loop and the relay probe over arbitrary
// bytes. Byte 0 even: the rest comes from a gateway on a local TCP port to
// the connection's socket, which reads it, frames it and delivers every
// reply to the request's buffer as the link does (cleartext, as before
// the keys are exchanged; the keep-alives, refusals, error texts and
// compressed replies each take their way), until the gateway has closed.
// Odd: the rest is the relay's answer to the probe, read from a local
// socket whose peer has said everything and closed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSocket.h"
#include "tests/support/AnsweringTradeBox.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"

namespace {

struct WtConnectionSetup {
    // First: the connection's socket notifies through the application.
    QCoreApplication* app = [] {
        static int argc = 1;
        static char name[] = "wt_connection_fuzz";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    int listener = -1;
    uint16_t port = 0;
    CWtRequest request;
    // One connection for the process: each input connects it anew.
    CWtConnection connection;
    WtConnectionSetup()
    {
        qortest::AnswerTradeBoxes([](const char*, const char*, int, int) { return 1; });
        request.AllocBuffers();
        listener = FuzzLoopbackListener(&port);
    }
};

// What the link left to the toolkit (its socket's notifiers, a quit after a
// digest failure) is done within the input, and the link state goes with
// its strings, so that an input frees what it took.
void WtConnectionEnd(CWtConnection& c)
{
    c.Close();
    SetCurrentWtConnection(nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WtLinkState fresh;
    std::swap(g_linkState, fresh);
}

void WtConnectionReceive(WtConnectionSetup& s, const uint8_t* data, size_t size)
{
    g_linkState = WtLinkState {};
    g_linkState.request = &s.request;
    g_linkState.replyTimeout = 1;
    CWtConnection& c = s.connection;
    c.SetTarget("127.0.0.1", s.port);
    SetCurrentWtConnection(&c);
    if (!c.Connect())
        return WtConnectionEnd(c);
    pollfd p {s.listener, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1)
        return WtConnectionEnd(c);
    const int peer = ::accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return WtConnectionEnd(c);
    const int room = 1 << 20;
    ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    FuzzFeedSocket(peer, data, size);
    // Until the link has taken the close (a digest failure closes it
    // first); the notifications of a local socket come at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!(c.RouteState() != 0 && !c.IsConnected()) && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    ::close(peer);
    WtConnectionEnd(c);
}

void WtConnectionProbe(const uint8_t* data, size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    const int room = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    FuzzFeedSocket(fds[1], data, size);
    // The probe's own buffer: exactly the reply buffer's size.
    std::vector<uint8_t> buffer(kWtReplyBufferSize);
    const int length = ReceiveRelayProbeReply(fds[0], buffer.data());
    if (length == 324) {
        volatile int32_t first = int32_t(WtGet32(buffer.data()));
        volatile int32_t second = int32_t(WtGet32(buffer.data() + 4));
        (void)first;
        (void)second;
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WtConnectionSetup setup;
    if (size < 1 || size > 200000)
        return 0;
    if (data[0] & 1)
        WtConnectionProbe(data + 1, size - 1);
    else
        WtConnectionReceive(setup, data + 1, size - 1);
    return 0;
}
