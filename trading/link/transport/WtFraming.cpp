#include "trading/link/transport/WtFraming.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace {

constexpr uint16_t kClearCodes[] = {7,    8,    9,    19,   1460, 1461, 1462, 1463, 1464, 1465, 1466, 1472, 1488,
                                    1491, 1494, 1495, 1670, 1672, 1679, 1680, 1682, 1685, 1687, 1691, 1692, 1694,
                                    1697, 1701, 1702, 1703, 1704, 1705, 1760, 1761, 1762, 1770, 2701};
constexpr uint16_t kPasswordCodes[] = {1464, 1672, 1682, 1687, 1694, 1701, 1704, 2701};

bool SyncAt(const uint8_t* p)
{
    return WtGet32(p) == kWtSyncWord;
}

} // namespace

void WriteTransportHeader(uint8_t* out, const WtTransportHeader& h)
{
    out[0] = h.flags;
    WtPut16(out + 1, h.answerTag);
    WtPut16(out + 3, h.subTag);
    out[5] = h.reserved;
    WtPut16(out + 6, h.sentLength);
    WtPut16(out + 8, h.originalLength);
}

WtTransportHeader ReadTransportHeader(const uint8_t* in)
{
    WtTransportHeader h {};
    h.flags = in[0];
    h.answerTag = WtGet16(in + 1);
    h.subTag = WtGet16(in + 3);
    h.reserved = in[5];
    h.sentLength = WtGet16(in + 6);
    h.originalLength = WtGet16(in + 8);
    return h;
}

void WriteReplyHeader(uint8_t* out, const WtReplyHeader& h)
{
    WtPut32(out, h.sync);
    out[4] = h.flags;
    WtPut16(out + 5, h.answerTag);
    WtPut16(out + 7, h.subTag);
    out[9] = h.reserved;
    WtPut16(out + 10, h.replyCode);
    WtPut16(out + 12, h.payloadLength);
    WtPut16(out + 14, h.plainLength);
}

WtReplyHeader ReadReplyHeader(const uint8_t* in)
{
    WtReplyHeader h {};
    h.sync = WtGet32(in);
    h.flags = in[4];
    h.answerTag = WtGet16(in + 5);
    h.subTag = WtGet16(in + 7);
    h.reserved = in[9];
    h.replyCode = WtGet16(in + 10);
    h.payloadLength = WtGet16(in + 12);
    h.plainLength = WtGet16(in + 14);
    return h;
}

bool IsClearMessageCode(uint16_t code)
{
    return std::find(std::begin(kClearCodes), std::end(kClearCodes), code) != std::end(kClearCodes);
}

bool IsPasswordMessageCode(uint16_t code)
{
    return std::find(std::begin(kPasswordCodes), std::end(kPasswordCodes), code) != std::end(kPasswordCodes);
}

uint8_t TransportFlagsFor(uint16_t code, bool relayMode)
{
    if (IsClearMessageCode(code) || (relayMode && code == 1490))
        return kWtFlagsClear;
    return kWtFlagsNormal;
}

int FindReplyStart(const uint8_t* buffer, int count, int* keepFrom)
{
    int last = -1;
    int pos = 0;
    while (pos + 4 <= count) {
        if (SyncAt(buffer + pos)) {
            last = pos;
            pos += 4;
            continue;
        }
        if (last >= 0)
            return last;
        ++pos;
    }
    // Out of bytes: inside a run of sync words, or maybe in the first bytes
    // of one; keep what can still become a reply start.
    if (keepFrom)
        *keepFrom = last >= 0 ? last : std::max(0, count - 3);
    return kWtNeedMore;
}

int CollapseEscapedSync(uint8_t* payload, int length)
{
    int offset = 0;
    while (offset + 8 <= length) {
        if (SyncAt(payload + offset) && SyncAt(payload + offset + 4)) {
            std::memmove(payload + offset + 4, payload + offset + 8, size_t(length - offset - 8));
            length -= 4;
            // The kept word is data; the next pair may start right behind it.
            offset += 4;
            continue;
        }
        ++offset;
    }
    return length;
}

WtProxyKind ProxyKindOfSockType(int sockType)
{
    if (sockType == 0)
        return WtProxyKind::Socks4;
    if (sockType == 1)
        return WtProxyKind::Socks5;
    return WtProxyKind::Http;
}
