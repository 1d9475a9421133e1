#pragma once
// What the fuzz targets of socket readers share: the input sent whole into
// one end of a connection, then that end's writing shut, so the reader sees
// the bytes and the peer's close.

#include <cstddef>
#include <cstdint>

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
