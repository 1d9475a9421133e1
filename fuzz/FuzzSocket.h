#pragma once
// What the fuzz targets of socket readers share: the input sent whole into
// one end of a connection, then that end's writing shut, so the reader sees
// the bytes and the peer's close.

#include <cstddef>
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

inline void FuzzFeedSocket(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
}

// A listener on a free loopback port; -1 when none could be made.
inline int FuzzLoopbackListener(uint16_t* port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 8);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    if (port)
        *port = ntohs(a.sin_port);
    return listener;
}
