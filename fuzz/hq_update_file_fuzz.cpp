// Arbitrary quote-host answers to the updater's file requests: the loop
// reads them from a local socket whose peer has said everything and
// closed, so no read waits; whatever arrives, the result is whole or the
// file is gone.
#include "tools/update/UpdateHqHost.h"

#include "fuzz/FuzzScratch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000)
        return 0;
    // The downloaded file goes to a folder on a memory file system: the
    // receiver's own write and flush stay as they are, without a disk.
    static const std::string local = fuzzscratch::MakeFolder("hq_update_file_fuzz") + "/update.bin";
    for (const int64_t expected : {int64_t(-1), int64_t(30000), int64_t(60000)}) {
        SOCKET pair[2];
        if (!plat::net::SocketPair(pair))
            return 0;
        // The requests go unread into the peer's buffer: room for them all.
        int room = 1 << 20;
        ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        size_t sent = 0;
        while (sent < size) {
            const int n = plat::net::Send(pair[0], data + sent, int(size - sent));
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        ::shutdown(pair[0], SHUT_WR);
        UpdateState state;
        std::string error;
        const int r = ReceiveHqFile(state, pair[1], "update/x", local, error, expected, 1 << 20);
        if (r != 0 && r != 1)
            std::abort();
        if (r == 0 && ::access(local.c_str(), F_OK) == 0)
            std::abort(); // a failed download leaves no file
        ::unlink(local.c_str());
        plat::net::CloseSocket(pair[0]);
        plat::net::CloseSocket(pair[1]);
    }
    return 0;
}
