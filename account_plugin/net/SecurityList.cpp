/*
 * Builds the request for one page of the security list and turns the answer into items in two
 * steps: unpacking fills the header and body areas, then parsing splits the body. Both steps test
 * the lengths they were sent before they copy.
 */
#include "account_plugin/net/SecurityList.h"

#include "shared/quote/HqFraming.h"

#include <cstring>

std::string SecurityListRequest(uint32_t first, uint32_t count)
{
    uint8_t q[20];
    WriteHqRequestHeader(q, kHqKindMain, 0, 0, 0, 10);
    HqPut16(q + 10, kSecurityListFunction);
    HqPut32(q + 12, first);
    HqPut32(q + 16, count);
    return std::string(reinterpret_cast<const char*>(q), sizeof q);
}

bool UnpackSecurityListReply(const uint8_t* message, int size, uint8_t* header, uint8_t* body)
{
    if (!message || size < kHqReplyHeaderSize)
        return false;
    if (HqGet16(message + 12) > kSecurityListMaxBody
        || ((message[4] & kHqReplyCompressed) && HqGet16(message + 14) > kSecurityListMaxBody))
        return false;
    if (UnpackHqReply(message, size, header, body) != HqUnpack::Delivered)
        return false;
    return HqGet16(header + 14) <= kSecurityListMaxBody;
}

bool ParseSecurityList(const uint8_t* body, int length, std::vector<SecurityListItem>* items)
{
    items->clear();
    if (!body || length < 4 || length > kSecurityListMaxBody)
        return false;
    const int32_t n = int32_t(HqGet32(body));
    // The product is taken in 64 bits, so a huge count cannot wrap past the test; 500 items need
    // 11500 bytes after the 4 of the count.
    if (n < 0 || int64_t(n) * kSecurityListItemSize > length - 4)
        return false;
    items->resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = body + 4 + i * kSecurityListItemSize;
        SecurityListItem& it = (*items)[size_t(i)];
        // The zeroes also end code and name: the copies below leave the last byte of each
        // untouched.
        std::memset(&it, 0, sizeof it);
        it.market = p[0];
        std::memcpy(it.code, p + 1, 6);
        std::memcpy(it.name, p + 7, 8);
        uint32_t bits = HqGet32(p + 15);
        std::memcpy(&it.firstPrice, &bits, 4);
        bits = HqGet32(p + 19);
        std::memcpy(&it.secondPrice, &bits, 4);
    }
    return true;
}
