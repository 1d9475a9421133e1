/*
 * Tests CAsyncSocket over loopback, with plain blocking sockets as the other end. Its handlers run
 * only while the Qt event loop turns, so each test starts an action and then spins the loop until
 * a recorded event appears. Recorder notes every callback with its error code and thread, and can
 * be told not to read or to delete itself. The tests cover the order of events, when data is
 * announced again, failures, and a socket deleted in its own handler.
 */
#include "platform/net/AsyncSocket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace plat::net;

namespace {

// Runs the event loop until the condition holds (bounded).
bool Spin(const std::function<bool()>& until, int limitMs = 5000)
{
    // The timer is an event of its own, so it wakes a loop that waits while nothing else happens,
    // and it stops being active once it has fired. That bounds the wait.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(limitMs);
    while (!until() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition that became true in the last round still counts.
    return until();
}

// Writes each callback down as "name:code", for example "connect:0" for success.
class Recorder : public CAsyncSocket {
public:
    std::vector<std::string> events;
    std::string received;
    bool readOnReceive = true;
    bool deleteOnClose = false;
    Qt::HANDLE thread = nullptr;
    // Set to true by the destructor. The flag must outlive the object, since it is often the only
    // thing left to ask.
    bool* deleted = nullptr;

    ~Recorder() override
    {
        if (deleted)
            *deleted = true;
    }

protected:
    void OnConnect(int e) override { Note("connect", e); }
    void OnSend(int e) override { Note("send", e); }
    void OnReceive(int e) override
    {
        Note("receive", e);
        if (!readOnReceive)
            return;
        // One read per announcement. Anything beyond 256 bytes is left for the next one.
        char buf[256];
        const int r = Receive(buf, sizeof buf);
        if (r > 0)
            received.append(buf, size_t(r));
    }
    void OnClose(int e) override
    {
        Note("close", e);
        // Must come last: the event is noted first because no member may be used after this.
        if (deleteOnClose)
            delete this;
    }
    void OnAccept(int e) override { Note("accept", e); }

private:
    void Note(const char* what, int e)
    {
        // Kept to show that handlers run on the thread that created the socket.
        thread = QThread::currentThreadId();
        events.push_back(std::string(what) + ":" + std::to_string(e));
    }
};

struct Listener {
    SOCKET s = INVALID_SOCKET;
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which comes back through `port`. Fixed numbers
    // could clash with other programs.
    Listener() { s = ListenTcp("127.0.0.1", 0, 4, &port); }
    ~Listener() { CloseSocket(s); }
};

size_t Count(const std::vector<std::string>& v, const std::string& what)
{
    size_t n = 0;
    for (const std::string& e : v)
        n += e == what;
    return n;
}

} // namespace

TEST(AsyncSocket, ReportsConnectSendReceiveAndCloseOnTheCreatingThread)
{
    Listener l;
    Recorder client;
    ASSERT_TRUE(client.Create());
    const BOOL started = client.Connect("127.0.0.1", l.port);
    // A connect that cannot finish at once reports WSAEWOULDBLOCK, which is no failure; the
    // outcome follows in OnConnect.
    EXPECT_TRUE(started || client.GetLastError() == WSAEWOULDBLOCK);
    // Needs no event loop on the client's side, as the system completes the connection by itself.
    const SOCKET server = Accept(l.s, 2000);
    ASSERT_NE(server, INVALID_SOCKET);
    ASSERT_TRUE(Spin([&] { return Count(client.events, "send:0") == 1; }));
    ASSERT_GE(client.events.size(), 2u);
    EXPECT_EQ(client.events[0], "connect:0");
    EXPECT_EQ(client.events[1], "send:0");
    EXPECT_EQ(client.thread, QThread::currentThreadId());

    char buf[16];
    // The server has sent nothing yet, so the call returns at once with an error instead of
    // waiting.
    EXPECT_EQ(client.Receive(buf, sizeof buf), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);

    EXPECT_EQ(client.Send("hello", 5), 5);
    ASSERT_EQ(WaitReadable(server, 2000), 1);
    EXPECT_EQ(Recv(server, buf, sizeof buf), 5);
    EXPECT_EQ(Send(server, "world", 5), 5);
    ASSERT_TRUE(Spin([&] { return client.received == "world"; }));

    std::string peer;
    UINT peerPort = 0;
    EXPECT_TRUE(client.GetPeerName(peer, peerPort));
    EXPECT_EQ(peer, "127.0.0.1");
    EXPECT_EQ(peerPort, l.port);

    CloseSocket(server);
    ASSERT_TRUE(Spin([&] { return Count(client.events, "close:0") == 1; }));
    // Gives a second close event the chance to arrive, so that the count below means something.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Count(client.events, "close:0"), 1u) << "reported once";
}

TEST(AsyncSocket, AnnouncesDataAgainOnlyAfterAReceive)
{
    Listener l;
    Recorder client;
    client.readOnReceive = false;
    ASSERT_TRUE(client.Create());
    client.Connect("127.0.0.1", l.port);
    const SOCKET server = Accept(l.s, 2000);
    ASSERT_NE(server, INVALID_SOCKET);
    Send(server, "abc", 3);
    ASSERT_TRUE(Spin([&] { return Count(client.events, "receive:0") == 1; }));
    // The three bytes are still unread, yet further rounds of the loop must not announce them
    // again.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Count(client.events, "receive:0"), 1u);

    char buf[2];
    // Takes two of the three bytes. The receive allows a new announcement, and the byte left over
    // triggers it; the next read gets that one.
    EXPECT_EQ(client.Receive(buf, 2), 2);
    ASSERT_TRUE(Spin([&] { return Count(client.events, "receive:0") == 2; }));
    EXPECT_EQ(client.Receive(buf, 2), 1);
    CloseSocket(server);
}

TEST(AsyncSocket, ConnectFailuresAndMisuseGiveErrorCodes)
{
    uint16_t closedPort = 0;
    // Listening and closing at once yields a port that was free a moment ago and now refuses
    // connections.
    CloseSocket(ListenTcp("127.0.0.1", 0, 1, &closedPort));
    Recorder client;
    ASSERT_TRUE(client.Create());
    const BOOL started = client.Connect("127.0.0.1", closedPort);
    // The refusal may come straight from Connect or later through OnConnect. Both are accepted,
    // but the code has to be the same.
    if (!started && client.GetLastError() != WSAEWOULDBLOCK) {
        EXPECT_EQ(client.GetLastError(), WSAECONNREFUSED);
    } else {
        ASSERT_TRUE(Spin([&] { return !client.events.empty(); }));
        EXPECT_EQ(client.events[0], "connect:" + std::to_string(WSAECONNREFUSED));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A failed connection must not report that it is ready to send.
        EXPECT_EQ(Count(client.events, "send:0"), 0u);
    }

    Recorder idle;
    char buf[4];
    // No Create() was called, so there is no socket to work on and the error is WSAENOTSOCK.
    EXPECT_EQ(idle.Receive(buf, 4), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOTSOCK);
    EXPECT_FALSE(idle.Connect("127.0.0.1", 80));
    ASSERT_TRUE(idle.Create());
    EXPECT_FALSE(idle.Create()) << "a second socket on the same object";
    EXPECT_FALSE(idle.Connect("127.0.0.1", 0));
    EXPECT_FALSE(idle.Connect(nullptr, 80));
    EXPECT_FALSE(idle.Create(0, FD_ALL_EVENTS, "not an address"));
}

TEST(AsyncSocket, AcceptsAndLetsAHandlerDeleteItsSocket)
{
    CAsyncSocket* raw = nullptr;
    struct Server : Recorder {
        CAsyncSocket** accepted;
        // Hides the member of the same name in Recorder, which stays null for the server. The flag
        // is therefore set by the accepted socket's destructor and not by the server's own.
        bool* deleted;
        void OnAccept(int) override
        {
            // No Create() here, because Accept() gives the object its socket. Nobody else owns it;
            // it goes away in its OnClose.
            auto* s = new Recorder;
            s->deleteOnClose = true;
            s->deleted = deleted;
            // Comes before the pointer is published, so a test that sees `raw` set knows the
            // accept has been done.
            Accept(*s);
            *accepted = s;
        }
    };
    bool deleted = false;
    Server server;
    server.accepted = &raw;
    server.deleted = &deleted;
    uint16_t port = 0;
    // Only finds a free port number, because Create() below has to be given one.
    CloseSocket(ListenTcp("127.0.0.1", 0, 1, &port));
    ASSERT_TRUE(server.Create(port, FD_ALL_EVENTS, "127.0.0.1"));
    ASSERT_TRUE(server.Listen());

    const SOCKET c = ConnectTcp("127.0.0.1", port, 2000);
    ASSERT_NE(c, INVALID_SOCKET);
    ASSERT_TRUE(Spin([&] { return raw != nullptr; }));
    Send(c, "x", 1);
    // The cast is valid because OnAccept created a Recorder. `raw` must not be used after the
    // close below.
    ASSERT_TRUE(Spin([&] { return static_cast<Recorder*>(raw)->received == "x"; }));
    CloseSocket(c);
    // The accepted socket deletes itself in OnClose.
    ASSERT_TRUE(Spin([&] { return deleted; }));
    // Further rounds show that no late event reaches the deleted object.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
