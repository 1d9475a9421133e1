/*
 * Moves a whole buffer over a raw socket, going on after partial transfers. The receive loop waits
 * for readiness before each read and measures its waits against one deadline. The send loop tries
 * first and waits only when nothing went out, with a fresh limit for each wait.
 */
#include "terminal/link/BlockingSocketIo.h"

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    // The cast drops fractions, so less than a millisecond left already counts as 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

int ReceiveAll(SOCKET s, char* buffer, int length, int giveUpMs)
{
    if (length == 0)
        return 1;
    if (length < 0 || !buffer)
        return 0;
    // Waiting for readiness instead of a blocking recv keeps the give-up
    // time on blocking sockets too.
    const auto deadline = Clock::now() + std::chrono::milliseconds(giveUpMs);
    int received = 0;
    while (received < length) {
        const int ready = plat::net::WaitReadable(s, MsLeft(deadline));
        if (ready != 1)
            return 0; // time out (WSAETIMEDOUT) or a bad socket
        const int r = plat::net::Recv(s, buffer + received, length - received, true);
        if (r > 0) {
            received += r;
            continue;
        }
        if (r == 0) {
            WSASetLastError(WSAECONNRESET);
            return 0;
        }
        // A socket reported readable can still have nothing to give; the loop then waits again for
        // what is left of the deadline.
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return 0;
        if (MsLeft(deadline) == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return 0;
        }
    }
    return 1;
}

int SendAll(SOCKET s, const char* data, int length, int stallGiveUpMs)
{
    if (length == 0)
        return 0;
    if (length < 0 || !data)
        return -1;
    int sent = 0;
    // At the default limit, a peer that takes some bytes every 10 seconds keeps a long send going.
    while (sent < length) {
        const int r = plat::net::Send(s, data + sent, length - sent, true);
        if (r > 0) {
            sent += r;
            continue;
        }
        if (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return -1;
        // Full send buffer: wait until the peer takes some.
        const int ready = plat::net::WaitWritable(s, stallGiveUpMs);
        if (ready != 1)
            return -1;
    }
    return 0;
}
