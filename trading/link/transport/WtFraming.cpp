/*
 * Turns transport and reply headers into wire bytes and back, picks the flags of an outgoing
 * message code, and cleans received bytes of stray data and doubled sync words. Nothing here keeps
 * state between calls, so a caller gathering a reply holds the bytes itself and searches again as
 * more arrive. The offset FindReplyStart returns is that of the sync word, which is also the first
 * field ReadReplyHeader expects. No header function takes a length: the buffer must hold 10 bytes
 * for a transport header and 16 for a reply header.
 */
#include "trading/link/transport/WtFraming.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

constexpr uint16_t kClearCodes[] = {7,    8,    9,    19,   1460, 1461, 1462, 1463, 1464, 1465, 1466, 1472, 1488,
                                    1491, 1494, 1495, 1670, 1672, 1679, 1680, 1682, 1685, 1687, 1691, 1692, 1694,
                                    1697, 1701, 1702, 1703, 1704, 1705, 1760, 1761, 1762, 1770, 2701};
constexpr uint16_t kPasswordCodes[] = {1464, 1672, 1682, 1687, 1694, 1701, 1704, 2701};

bool SyncAt(const uint8_t* p)
{
    return WtGet32(p) == kWtSyncWord;
}

// A header on the wire: its fields one after the other in the order
// listed, each little-endian in its own width. One list serves the reader
// and the writer, so the two cannot drift apart.
template <class T>
void PutField(uint8_t* p, T v)
{
    // Fields must be 1, 2 or 4 bytes wide, as every other width falls to the 32-bit branch.
    if constexpr (sizeof(T) == 1)
        *p = v;
    else if constexpr (sizeof(T) == 2)
        WtPut16(p, v);
    else
        WtPut32(p, v);
}

template <class T>
T GetField(const uint8_t* p)
{
    if constexpr (sizeof(T) == 1)
        return *p;
    else if constexpr (sizeof(T) == 2)
        return WtGet16(p);
    else
        return WtGet32(p);
}

template <class H, auto... Fields>
struct WireLayout {
    // Relies on the headers being packed, since padding would break the sum. It catches a missing
    // field but not two in the wrong order.
    static_assert((sizeof(std::declval<H>().*Fields) + ...) == sizeof(H), "every field of the header is listed");

    static void Write(uint8_t* out, const H& h)
    {
        ((PutField(out, h.*Fields), out += sizeof(h.*Fields)), ...);
    }

    static H Read(const uint8_t* in)
    {
        // The comma fold runs left to right, so each field is read before the pointer moves on by
        // its width.
        H h {};
        ((h.*Fields = GetField<std::remove_reference_t<decltype(h.*Fields)>>(in), in += sizeof(h.*Fields)), ...);
        return h;
    }
};

using TransportLayout = WireLayout<WtTransportHeader, &WtTransportHeader::flags, &WtTransportHeader::answerTag,
                                   &WtTransportHeader::subTag, &WtTransportHeader::reserved,
                                   &WtTransportHeader::sentLength, &WtTransportHeader::originalLength>;
using ReplyLayout = WireLayout<WtReplyHeader, &WtReplyHeader::sync, &WtReplyHeader::flags, &WtReplyHeader::answerTag,
                               &WtReplyHeader::subTag, &WtReplyHeader::reserved, &WtReplyHeader::replyCode,
                               &WtReplyHeader::payloadLength, &WtReplyHeader::plainLength>;

} // namespace

void WriteTransportHeader(uint8_t* out, const WtTransportHeader& h)
{
    TransportLayout::Write(out, h);
}

WtTransportHeader ReadTransportHeader(const uint8_t* in)
{
    return TransportLayout::Read(in);
}

void WriteReplyHeader(uint8_t* out, const WtReplyHeader& h)
{
    ReplyLayout::Write(out, h);
}

WtReplyHeader ReadReplyHeader(const uint8_t* in)
{
    return ReplyLayout::Read(in);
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
    // The two flag values differ only in the cipher bit: 0x2C is 0x0C plus 0x20.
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
        // A run counts as ended only once four further bytes are not a sync word. With sync words
        // at 0 and 4, 12 held bytes give 4, while 11 ask for more and keep from 4.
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
            // Moves nothing when the pair ends the payload. Four words in a row become two.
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
