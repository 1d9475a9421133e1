#pragma once
// Framing of the quote protocol: the 10-byte request header, the 16-byte
// reply header, the queue entry a request waits in, and the reassembly of
// replies from the byte stream of a link (sync-word search, undoubling of
// sync words inside a message, inflation of compressed bodies).

#include "platform/base/WinTypes.h"
#include "platform/base/ByteOrder.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kHqSyncWord = 7654321; // B1 CB 74 00 on the wire
constexpr int kHqRequestHeaderSize = 10;
constexpr int kHqReplyHeaderSize = 16;
constexpr int kHqMaxRequestBody = 2048;
constexpr int kHqQueueEntrySize = kHqRequestHeaderSize + kHqMaxRequestBody;
// Assembly buffer, body area and the probes' receive buffer.
constexpr int kHqReplyBufferSize = 32804;
constexpr int kHqMaxReplyBody = kHqReplyBufferSize - kHqReplyHeaderSize;
constexpr uint8_t kHqReplyCompressed = 0x10;

constexpr uint8_t kHqKindMain = 0x0C;
constexpr uint8_t kHqKindExtended = 0x01;
constexpr uint8_t kHqKindSpeedTest = 0x0E;

#pragma pack(push, 1)
struct HqRequestHeader {
    uint8_t kind;
    uint16_t tag;
    int16_t routing;
    uint8_t mode;
    uint16_t length;
    uint16_t length2;
};
struct HqReplyHeader {
    uint32_t sync;
    uint8_t flags;
    uint16_t tag;
    int16_t routing;
    uint8_t mode;
    uint8_t reserved[2];
    uint16_t wireLength;  // body bytes that follow on the wire
    uint16_t bodyLength;  // after inflation
};
struct HqQueueEntry {
    uint8_t header[kHqRequestHeaderSize]; // exactly as sent
    uint8_t body[kHqMaxRequestBody];
};
#pragma pack(pop)
static_assert(sizeof(HqRequestHeader) == 10);
static_assert(offsetof(HqRequestHeader, tag) == 1 && offsetof(HqRequestHeader, routing) == 3);
static_assert(offsetof(HqRequestHeader, mode) == 5 && offsetof(HqRequestHeader, length) == 6);
static_assert(offsetof(HqRequestHeader, length2) == 8);
static_assert(sizeof(HqReplyHeader) == 16);
static_assert(offsetof(HqReplyHeader, flags) == 4 && offsetof(HqReplyHeader, tag) == 5);
static_assert(offsetof(HqReplyHeader, routing) == 7 && offsetof(HqReplyHeader, mode) == 9);
static_assert(offsetof(HqReplyHeader, wireLength) == 12 && offsetof(HqReplyHeader, bodyLength) == 14);
static_assert(sizeof(HqQueueEntry) == 2058);

// Little-endian fields.
inline uint16_t HqGet16(const uint8_t* p) { return plat::GetLe16(p); }
inline uint32_t HqGet32(const uint8_t* p) { return plat::GetLe32(p); }
inline void HqPut16(uint8_t* p, uint16_t v) { plat::PutLe16(p, v); }
inline void HqPut32(uint8_t* p, uint32_t v) { plat::PutLe32(p, v); }

// Writes the 10 header bytes of a request.
void WriteHqRequestHeader(uint8_t* out, uint8_t kind, uint16_t tag, int16_t routing, uint8_t mode, uint16_t length);
HqRequestHeader ReadHqRequestHeader(const uint8_t* in);
HqReplyHeader ReadHqReplyHeader(const uint8_t* in);

// Process-wide traffic counters, changed with interlocked adds.
extern volatile LONG g_HqBytesReceived;
extern volatile LONG g_HqBytesSent;

// What became of one assembled message.
enum class HqUnpack {
    Delivered,  // header and body areas hold the reply
    BadReply,   // dropped: does not fit the areas, or its body did not inflate
    NoMemory,   // no memory to inflate
};

// Moves one assembled message (16 header bytes, then offset 12 body bytes)
// into the reply areas, inflating a compressed body. A body that would not
// fit the body area, before or after inflation, or that does not inflate,
// is a bad reply and the areas are left as they were.
HqUnpack UnpackHqReply(const uint8_t* message, int size, uint8_t* headerArea, uint8_t* bodyArea);

// The receive state of a link: finds messages in the stream of a link, in
// any number of pieces, and hands each complete one to the sink. Bytes
// before the first sync word, a message cut short by the next sync word,
// and a message longer than the assembly buffer are dropped.
class CHqReplyAssembler {
public:
    // Called with a complete message; returning false stops the feed
    // (the rest of the piece is not looked at).
    using Sink = bool (*)(void* context, const uint8_t* message, int size);

    CHqReplyAssembler();
    ~CHqReplyAssembler();
    CHqReplyAssembler(const CHqReplyAssembler&) = delete;
    CHqReplyAssembler& operator=(const CHqReplyAssembler&) = delete;

    // False when the sink stopped the feed.
    bool Feed(const uint8_t* data, int size, Sink sink, void* context);
    void Reset();
    int Assembled() const { return m_assembled; }
    // Messages begun so far: each sync word that starts one.
    unsigned Begun() const { return m_begun; }
    // The bytes held are part of a reply: a message begun with its sync
    // word, or the first bytes of a sync word. Other bytes only wait for
    // the next sync word to be dropped.
    bool InMessage() const;

private:
    void Append(uint8_t b);
    void AppendRun(const uint8_t* p, int n);
    // From `from` on, where the next byte lies that a sync word began seven
    // bytes before (size when none): every byte before it only follows.
    int PlainRunEnd(const uint8_t* data, int from, int size) const;
    uint16_t WireLength() const;
    void LowerWireLength();

    uint8_t* m_buffer;
    int m_assembled = 0;
    bool m_overflow = false; // the message outgrew the buffer: drop it
    bool m_synced = false;   // the buffer starts with a sync word
    int m_pendingLower = 0;  // undoublings seen before offset 12 arrived
    uint8_t m_window[8] = {};
    int m_windowFill = 0;
    unsigned m_begun = 0;
};
