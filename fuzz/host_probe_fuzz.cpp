// A quote host's answer to the probe: read from a local socket whose peer
// has said everything and closed (so no read waits), in one piece or in
// pieces as the input's first byte says, then read for its load and
// capacity and ranked as the fastest-host search does.
#include "fuzz/FuzzSocket.h"
#include "terminal/link/hosts/HostProbe.h"

#include "shared/quote/HqFraming.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int room = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    FuzzFeedSocket(fds[1], data, size);
    HostProbeTimings t;
    t.replyWaitMs = 50;
    t.replyGiveUpMs = 1000;
    // The probe's own buffer: exactly the reply buffer's size.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kHqReplyBufferSize]);
    const int length = ReceiveProbeReply(fds[0], buffer.get(), t);
    ::close(fds[0]);
    ::close(fds[1]);
    if (length == kProbeReplyLength || length == kProbeReplyLengthExtended || length == kSpeedTestReplyLength) {
        HostProbeResult r;
        r.first = int32_t(HqGet32(buffer.get()));
        r.second = int32_t(HqGet32(buffer.get() + 4));
        r.replyMs = int32_t(size);
        HostProbeScore(r, int(size % 7));
    }
    return 0;
}
