// Arbitrary bytes from a quote host as the market-data link takes them:
// reassembled into replies (sync words undoubled), unpacked into the link's
// areas (inflated), and the security list parsed.
#include "account_plugin/net/SecurityList.h"

#include "shared/quote/HqFraming.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000)
        return 0;
    std::vector<SecurityListItem> items;
    ParseSecurityList(data, int(size), &items);
    if (items.size() * kSecurityListItemSize > size)
        std::abort();

    struct Areas {
        std::vector<uint8_t> header = std::vector<uint8_t>(kHqReplyHeaderSize);
        std::vector<uint8_t> body = std::vector<uint8_t>(kHqReplyBufferSize);
        std::vector<SecurityListItem> items;
    } areas;
    CHqReplyAssembler assembler;
    assembler.Feed(data, int(size), [](void* context, const uint8_t* message, int length) {
        Areas& a = *static_cast<Areas*>(context);
        if (UnpackSecurityListReply(message, length, a.header.data(), a.body.data())) {
            const int bodyLength = HqGet16(a.header.data() + 14);
            if (bodyLength > kSecurityListMaxBody)
                std::abort();
            if (ParseSecurityList(a.body.data(), bodyLength, &a.items)
                && 4 + a.items.size() * kSecurityListItemSize > size_t(bodyLength))
                std::abort();
        }
        return true;
    }, &areas);
    return 0;
}
