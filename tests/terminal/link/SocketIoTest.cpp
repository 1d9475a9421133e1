/*
 * Runs the blocking-style helpers for reading and writing a whole buffer over real loopback
 * connections. Both forms are driven: one works on a raw SOCKET, the other on an object with
 * Receive and Send methods, here a recorder that wraps a non-blocking call. The receive helpers
 * answer 1 for a full buffer and 0 for a failure, while the send helpers answer 0 for success and
 * -1 for a failure. Where both ends must move at once, a second thread plays the peer and is
 * joined before its results are read.
 */
#include "terminal/link/BlockingSocketIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace plat::net;

namespace {

// A connected loopback pair: `client` is ours, `peer` plays the server.
struct TcpPair {
    SOCKET client = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;
    // Port 0 lets the system pick a free port, which ListenTcp hands back for the connect. A
    // failed step leaves INVALID_SOCKET in a member, so a test asserts ok() before using the pair.
    // The listener can be closed at the end because an accepted connection lives on without it.
    TcpPair()
    {
        uint16_t port = 0;
        const SOCKET l = ListenTcp("127.0.0.1", 0, 1, &port);
        if (l == INVALID_SOCKET)
            return;
        client = ConnectTcp("127.0.0.1", port, 2000);
        peer = Accept(l, 2000);
        CloseSocket(l);
    }
    // A test that closes the peer early must overwrite it with INVALID_SOCKET. Otherwise the same
    // handle value would be closed again here, when it may already belong to another socket.
    ~TcpPair()
    {
        CloseSocket(client);
        CloseSocket(peer);
    }
    bool ok() const { return client != INVALID_SOCKET && peer != INVALID_SOCKET; }
};

// A socket object over a raw socket that reports what it was asked for,
// non-blocking like the link's socket class.
struct RecordingSocket {
    SOCKET s;
    std::vector<int> asked;
    // Atomic because the sender thread polls it while the receiving thread adds to it. The asked
    // list has no such protection and is read after the receive has returned.
    std::atomic<int> received{0};
    int Receive(void* buffer, int length)
    {
        // Calls that would block are recorded too, so the same length can appear many times in a
        // row.
        asked.push_back(length);
        const int r = Recv(s, buffer, length, true);
        if (r > 0)
            received += r;
        return r;
    }
    int Send(const void* data, int length) { return plat::net::Send(s, data, length, true); }
};

TEST(SocketIo, ReceiveCollectsPiecesInOrder)
{
    TcpPair p;
    ASSERT_TRUE(p.ok());
    const std::string message = "0123456789abcdefghij";
    const size_t cuts[] = {0, 3, 11, message.size()};
    RecordingSocket object{p.client, {}, {}};
    // Each piece goes out only when the one before has been taken, so the
    // receive sees exactly three pieces.
    std::thread sender([&] {
        for (int i = 0; i < 3; ++i) {
            while (object.received.load() < static_cast<int>(cuts[i]))
                std::this_thread::yield();
            plat::net::Send(p.peer, message.data() + cuts[i], static_cast<int>(cuts[i + 1] - cuts[i]));
        }
    });
    char buffer[20] = {};
    const int r = ReceiveAllFromSocketObject(object, buffer, 20, 5000);
    sender.join();
    ASSERT_EQ(r, 1);
    EXPECT_EQ(std::string(buffer, 20), message);
    // Never more than what is still missing.
    std::vector<int> distinct;
    // Repeated lengths come from retries and vary from run to run, so they are folded. The cuts at
    // 3 and 11 leave 20, then 20 - 3 = 17, then 20 - 11 = 9 bytes to ask for.
    for (int asked : object.asked)
        if (distinct.empty() || distinct.back() != asked)
            distinct.push_back(asked);
    EXPECT_EQ(distinct, (std::vector<int>{20, 17, 9}));

    // The raw form over the same connection.
    std::thread again([&] {
        plat::net::Send(p.peer, "abc", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat::net::Send(p.peer, "defg", 4);
    });
    char raw[7] = {};
    EXPECT_EQ(ReceiveAll(p.client, raw, 7, 5000), 1);
    again.join();
    EXPECT_EQ(std::string(raw, 7), "abcdefg");
}

TEST(SocketIo, ReceiveGivesUpOnASilentPeer)
{
    TcpPair p;
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(kReceiveGiveUpMs, 15000);
    char buffer[4];
    plat::net::Send(p.peer, "ab", 2); // half of what is awaited
    EXPECT_EQ(ReceiveAll(p.client, buffer, 4, 50), 0);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    RecordingSocket object{p.client, {}, {}};
    EXPECT_EQ(ReceiveAllFromSocketObject(object, buffer, 4, 50), 0);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_GE(object.asked.size(), 2u); // retried while it would block
}

TEST(SocketIo, ReceiveFailsAtOnceWhenThePeerCloses)
{
    for (bool viaObject : {false, true}) {
        TcpPair p;
        ASSERT_TRUE(p.ok());
        // Two of the eight awaited bytes arrive before the close, so a partly filled buffer must
        // still end as a failure.
        plat::net::Send(p.peer, "xy", 2);
        CloseSocket(p.peer);
        p.peer = INVALID_SOCKET;
        char buffer[8];
        RecordingSocket object{p.client, {}, {}};
        // A long give-up time: the close must end the wait, not the clock.
        const auto start = std::chrono::steady_clock::now();
        const int r = viaObject ? ReceiveAllFromSocketObject(object, buffer, 8, 60000)
                                : ReceiveAll(p.client, buffer, 8, 60000);
        EXPECT_EQ(r, 0) << viaObject;
        // Half of the 60-second give-up time: a wait that ended by the clock could not pass.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(SocketIo, ReceiveLengths)
{
    SOCKET pair[2];
    ASSERT_TRUE(SocketPair(pair));
    char small[1];
    // A length of zero succeeds without any data having been sent, whereas a negative length or an
    // invalid socket fails.
    EXPECT_EQ(ReceiveAll(pair[0], small, 0), 1);
    EXPECT_EQ(ReceiveAll(pair[0], small, -5, 50), 0);
    EXPECT_EQ(ReceiveAll(INVALID_SOCKET, small, 1, 50), 0);

    // 40,000 bytes: past the signed 16-bit range, still all received.
    std::string big(40000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    // The sender needs its own thread, since 40,000 bytes may not fit in the socket buffers and
    // the send could then wait for a reader.
    std::thread sender([&] { EXPECT_EQ(SendAll(pair[1], big.data(), static_cast<int>(big.size())), 0); });
    std::string got(big.size(), '\0');
    EXPECT_EQ(ReceiveAll(pair[0], got.data(), static_cast<int>(got.size()), 5000), 1);
    sender.join();
    EXPECT_EQ(got, big);
    closesocket(pair[0]);
    closesocket(pair[1]);
}

TEST(SocketIo, SendWaitsOutAFullBufferUntilThePeerReads)
{
    for (bool viaObject : {false, true}) {
        TcpPair p;
        ASSERT_TRUE(p.ok());
        // Far more than the socket buffers hold.
        std::string data(8 << 20, '\0');
        // A period of 251 does not divide any power of two, so a lost or doubled block of such a
        // size would shift the pattern and show.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i % 251);
        std::atomic<bool> started{false};
        std::string got;
        std::thread reader([&] {
            while (!started)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // let the buffers fill
            got.resize(data.size());
            EXPECT_EQ(ReceiveAll(p.peer, got.data(), static_cast<int>(got.size()), 10000), 1);
        });
        started = true;
        RecordingSocket object{p.client, {}, {}};
        const int r = viaObject ? SendAllToSocketObject(object, data.data(), static_cast<int>(data.size()))
                                : SendAll(p.client, data.data(), static_cast<int>(data.size()));
        reader.join();
        EXPECT_EQ(r, 0) << viaObject;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 8 MiB.
        EXPECT_TRUE(got == data) << viaObject;
    }
}

TEST(SocketIo, SendFailsOnAClosedOrStalledPeer)
{
    {
        TcpPair p;
        ASSERT_TRUE(p.ok());
        CloseSocket(p.peer);
        p.peer = INVALID_SOCKET;
        // A short send could be taken into the local buffer and succeed before the closed peer's
        // reset arrives, hence 4 MiB.
        std::string data(4 << 20, 'q');
        EXPECT_EQ(SendAll(p.client, data.data(), static_cast<int>(data.size())), -1);
    }
    {
        // A peer that never reads: the send gives up after the stall time.
        TcpPair p;
        ASSERT_TRUE(p.ok());
        std::string data(16 << 20, 'q');
        EXPECT_EQ(SendAll(p.client, data.data(), static_cast<int>(data.size()), 50), -1);
        // The buffers are still full from the raw send above, as nobody has read, so the object
        // form stalls too.
        RecordingSocket object{p.client, {}, {}};
        EXPECT_EQ(SendAllToSocketObject(object, data.data(), static_cast<int>(data.size()), 50), -1);
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    }
    EXPECT_EQ(SendAll(INVALID_SOCKET, "x", 1), -1);
    EXPECT_EQ(SendAll(INVALID_SOCKET, "x", 0), 0);
}

} // namespace
