#pragma once
// Loops that move a whole buffer over a socket: the quote link's proxy and
// relay handshakes and raw sends (through its socket object), the host
// probes and the user-verification agent (on raw sockets).

#include "platform/net/Socket.h"

#include <chrono>
#include <thread>

// A receive gives up this long after it started.
constexpr int kReceiveGiveUpMs = 15000;
// A send gives up when no byte could be sent for this long (a peer that
// never reads must not hold the caller for ever).
constexpr int kSendStallGiveUpMs = 15000;
// Wait between attempts on a socket object that would block.
constexpr int kSocketRetryMs = 10;

// 1 when exactly `length` bytes arrived in the buffer, 0 on failure: time
// out, peer closed (WSAECONNRESET), socket error, or a negative length. A
// length of 0 succeeds at once. Never asks for more than is still missing.
int ReceiveAll(SOCKET s, char* buffer, int length, int giveUpMs = kReceiveGiveUpMs);
// 0 when every byte was sent, -1 on failure (a stall past the give-up time
// is WSAETIMEDOUT).
int SendAll(SOCKET s, const char* data, int length, int stallGiveUpMs = kSendStallGiveUpMs);

namespace blocking_io_detail {
inline bool Expired(std::chrono::steady_clock::time_point since, int ms)
{
    return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(ms);
}
} // namespace blocking_io_detail

// The same over a socket object with the socket class's Receive/Send
// (byte count, 0 when closed, SOCKET_ERROR with WSAGetLastError()). A
// non-blocking object is retried every 10 ms while it would block.
template <class SocketObject>
int ReceiveAllFromSocketObject(SocketObject& socket, char* buffer, int length, int giveUpMs = kReceiveGiveUpMs)
{
    if (length == 0)
        return 1;
    if (length < 0 || !buffer)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    int received = 0;
    while (received < length) {
        const int r = socket.Receive(buffer + received, length - received);
        if (r > 0) {
            received += r;
            continue;
        }
        if (r == 0) {
            WSASetLastError(WSAECONNRESET);
            return 0;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return 0;
        if (blocking_io_detail::Expired(start, giveUpMs)) {
            WSASetLastError(WSAETIMEDOUT);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSocketRetryMs));
    }
    return 1;
}

template <class SocketObject>
int SendAllToSocketObject(SocketObject& socket, const char* data, int length,
                          int stallGiveUpMs = kSendStallGiveUpMs)
{
    if (length == 0)
        return 0;
    if (length < 0 || !data)
        return -1;
    auto progress = std::chrono::steady_clock::now();
    int sent = 0;
    while (sent < length) {
        const int r = socket.Send(data + sent, length - sent);
        if (r > 0) {
            sent += r;
            progress = std::chrono::steady_clock::now();
            continue;
        }
        if (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return -1;
        if (blocking_io_detail::Expired(progress, stallGiveUpMs)) {
            WSASetLastError(WSAETIMEDOUT);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSocketRetryMs));
    }
    return 0;
}
