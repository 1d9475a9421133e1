// The trading reply path over arbitrary bytes: frames collected with and
// without resynchronisation, then opened.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/SessionCrypto.h"
#include "trading/link/transport/WtReceivePath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSessionCrypto crypto;
    for (bool resync : {false, true}) {
        CWtReplyAssembler a;
        a.SetResync(resync);
        size_t pos = 0;
        // Pieces of varying size, as a socket hands them over.
        size_t step = 1;
        while (pos < size) {
            const size_t n = std::min(step, size - pos);
            a.Feed(data + pos, int(n));
            pos += n;
            step = step * 3 % 17 + 1;
            while (a.HasFrame()) {
                std::vector<uint8_t> buf(kWtReplyBufferSize);
                const int length = a.FrameLength();
                std::copy(a.Frame(), a.Frame() + length, buf.begin());
                a.PopFrame();
                WtReplyHeader h {};
                WtReplyContext ctx;
                ctx.crypto = &crypto;
                ctx.cipherRequired = (length & 1) != 0;
                OpenReplyFrame(buf.data(), length, int(buf.size()), h, ctx);
            }
        }
    }
    return 0;
}
