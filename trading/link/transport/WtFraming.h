#pragma once
// The two headers of the trading wire and the pure steps around them: the
// flags of each message code, finding the start of a reply behind stray
// bytes, and undoing the doubled sync words inside a payload.

#include "platform/base/ByteOrder.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kWtSyncWord = 7654321;
constexpr uint8_t kWtFlagCipher = 0x20;
constexpr uint8_t kWtFlagZlib = 0x10;
constexpr uint8_t kWtFlagsNormal = 0x2C;
constexpr uint8_t kWtFlagsClear = 0x0C;
constexpr uint16_t kWtKeepAliveTag = 19;
constexpr uint16_t kWtErrorTextCode = 9999;
constexpr int kWtFrameBufferSize = 2060;
constexpr int kWtMaxFramePayload = 2050;
constexpr int kWtReplyBufferSize = 65588;
constexpr int kWtReplyReadLimit = 65568;

#pragma pack(push, 1)
struct WtTransportHeader {
    uint8_t flags;
    uint16_t answerTag;
    uint16_t subTag;
    uint8_t reserved;
    uint16_t sentLength;
    uint16_t originalLength;
};
struct WtReplyHeader {
    uint32_t sync;
    uint8_t flags;
    uint16_t answerTag;
    uint16_t subTag;
    uint8_t reserved;
    uint16_t replyCode;
    uint16_t payloadLength;
    uint16_t plainLength;
};
#pragma pack(pop)
static_assert(sizeof(WtTransportHeader) == 10);
static_assert(sizeof(WtReplyHeader) == 16);

// Little-endian reads and writes of the wire.
inline uint16_t WtGet16(const uint8_t* p) { return plat::GetLe16(p); }
inline uint32_t WtGet32(const uint8_t* p) { return plat::GetLe32(p); }
inline void WtPut16(uint8_t* p, uint16_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
inline void WtPut32(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

void WriteTransportHeader(uint8_t* out, const WtTransportHeader& h);
WtTransportHeader ReadTransportHeader(const uint8_t* in);
void WriteReplyHeader(uint8_t* out, const WtReplyHeader& h);
WtReplyHeader ReadReplyHeader(const uint8_t* in);

// Codes that travel in clear (flags 0x0C) whatever the session holds.
bool IsClearMessageCode(uint16_t code);
// Messages that carry passwords: their frame copy is wiped after sending.
bool IsPasswordMessageCode(uint16_t code);
// Flags of the transport header for a message code; in relay mode code
// 1490 also goes in clear.
uint8_t TransportFlagsFor(uint16_t code, bool relayMode);

// Where the reply starts among count held bytes: the last of a run of
// sync words. kWtNeedMore when the held bytes end inside a run of sync
// words or may end in the first bytes of one; then *keepFrom tells from
// where the bytes are worth keeping (the rest before it is junk).
constexpr int kWtNeedMore = -1;
int FindReplyStart(const uint8_t* buffer, int count, int* keepFrom);

// Removes the second word of every doubled sync word of a payload, the
// last pair and adjacent pairs included; returns the new length.
int CollapseEscapedSync(uint8_t* payload, int length);

// What the proxy setting "SockType" means: 0 SOCKS4, 1 SOCKS5, every other
// value (also -1, written for no choice) HTTP CONNECT.
enum class WtProxyKind { Socks4 = 0, Socks5 = 1, Http = 2 };
WtProxyKind ProxyKindOfSockType(int sockType);
