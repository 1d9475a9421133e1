// The quote link's receive loop fed arbitrary byte streams in arbitrary
// pieces: every assembled message goes to the reply areas as a link would.
#include "shared/quote/HqFraming.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Areas {
    std::vector<uint8_t> header = std::vector<uint8_t>(kHqReplyHeaderSize);
    std::vector<uint8_t> body = std::vector<uint8_t>(kHqReplyBufferSize);
};

bool Sink(void* context, const uint8_t* message, int size)
{
    auto* a = static_cast<Areas*>(context);
    if (UnpackHqReply(message, size, a->header.data(), a->body.data()) == HqUnpack::Delivered) {
        // What a parser reads must lie inside the body area.
        const int length = HqGet16(a->header.data() + 14);
        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum = uint8_t(sum + a->body[size_t(i)]);
        (void)sum;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece sizes, as reads of a socket would cut.
    const size_t step = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    static Areas areas;
    CHqReplyAssembler assembler;
    size_t at = 0;
    size_t piece = step;
    while (at < size) {
        const size_t n = size - at < piece ? size - at : piece;
        assembler.Feed(data + at, int(n), Sink, &areas);
        at += n;
        piece = piece * 3 % 97 + 1;
    }
    return 0;
}
