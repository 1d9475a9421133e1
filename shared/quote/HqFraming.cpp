#include "shared/quote/HqFraming.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

volatile LONG g_HqBytesReceived = 0;
volatile LONG g_HqBytesSent = 0;

void WriteHqRequestHeader(uint8_t* out, uint8_t kind, uint16_t tag, int16_t routing, uint8_t mode, uint16_t length)
{
    out[0] = kind;
    HqPut16(out + 1, tag);
    HqPut16(out + 3, uint16_t(routing));
    out[5] = mode;
    HqPut16(out + 6, length);
    HqPut16(out + 8, length);
}

HqRequestHeader ReadHqRequestHeader(const uint8_t* in)
{
    HqRequestHeader h {};
    h.kind = in[0];
    h.tag = HqGet16(in + 1);
    h.routing = int16_t(HqGet16(in + 3));
    h.mode = in[5];
    h.length = HqGet16(in + 6);
    h.length2 = HqGet16(in + 8);
    return h;
}

HqReplyHeader ReadHqReplyHeader(const uint8_t* in)
{
    HqReplyHeader h {};
    h.sync = HqGet32(in);
    h.flags = in[4];
    h.tag = HqGet16(in + 5);
    h.routing = int16_t(HqGet16(in + 7));
    h.mode = in[9];
    h.reserved[0] = in[10];
    h.reserved[1] = in[11];
    h.wireLength = HqGet16(in + 12);
    h.bodyLength = HqGet16(in + 14);
    return h;
}

HqUnpack UnpackHqReply(const uint8_t* message, int size, uint8_t* headerArea, uint8_t* bodyArea)
{
    if (!message || size < kHqReplyHeaderSize)
        return HqUnpack::BadReply;
    const int wire = HqGet16(message + 12);
    if (wire > kHqMaxReplyBody || kHqReplyHeaderSize + wire != size)
        return HqUnpack::BadReply;
    const int inflated = HqGet16(message + 14);
    // Parsers read offset 14 bytes of the body area: it must hold them.
    if (inflated > kHqReplyBufferSize)
        return HqUnpack::BadReply;
    const uint8_t* body = message + kHqReplyHeaderSize;
    if (!(message[4] & kHqReplyCompressed)) {
        std::memcpy(headerArea, message, kHqReplyHeaderSize);
        std::memcpy(bodyArea, body, size_t(wire));
        // A plain body announcing more than came would let the parsers read
        // the bytes of an earlier reply: it is as long as what arrived.
        if (inflated > wire)
            HqPut16(headerArea + 14, uint16_t(wire));
        return HqUnpack::Delivered;
    }
    uint8_t* out = new (std::nothrow) uint8_t[inflated > 0 ? inflated : 1];
    if (!out)
        return HqUnpack::NoMemory;
    uLongf outLength = uLongf(inflated);
    const int r = uncompress(out, &outLength, body, uLong(wire));
    if (r != Z_OK) {
        // Compressed bytes are no reply: never hand them to a parser.
        delete[] out;
        return HqUnpack::BadReply;
    }
    std::memcpy(headerArea, message, kHqReplyHeaderSize);
    HqPut16(headerArea + 14, uint16_t(outLength));
    std::memcpy(bodyArea, out, size_t(outLength));
    delete[] out;
    return HqUnpack::Delivered;
}

// Room for the largest message and the first bytes of the next one, which
// arrive before the earlier message is known to be complete.
constexpr int kAssemblyCapacity = kHqReplyBufferSize + 8;

CHqReplyAssembler::CHqReplyAssembler() : m_buffer(new uint8_t[kAssemblyCapacity]) {}

CHqReplyAssembler::~CHqReplyAssembler() { delete[] m_buffer; }

void CHqReplyAssembler::Reset()
{
    m_assembled = 0;
    m_overflow = false;
    m_synced = false;
    m_pendingLower = 0;
    m_windowFill = 0;
}

void CHqReplyAssembler::Append(uint8_t b)
{
    if (m_assembled >= kAssemblyCapacity) {
        m_overflow = true;
        return;
    }
    m_buffer[m_assembled++] = b;
    if (m_assembled == 14 && m_pendingLower) {
        HqPut16(m_buffer + 12, uint16_t(WireLength() - m_pendingLower));
        m_pendingLower = 0;
    }
}

bool CHqReplyAssembler::InMessage() const
{
    if (m_assembled == 0)
        return false;
    if (m_synced)
        return true;
    const uint8_t sync[4] = {uint8_t(kHqSyncWord), uint8_t(kHqSyncWord >> 8), uint8_t(kHqSyncWord >> 16),
                             uint8_t(kHqSyncWord >> 24)};
    // A sync word is seen seven bytes after its start: until then the last
    // bytes of the window (the newest) may begin with it.
    for (int k = std::min(m_windowFill, 7); k >= 1; --k)
        if (std::memcmp(m_window + m_windowFill - k, sync, size_t(std::min(k, 4))) == 0)
            return true;
    return false;
}

uint16_t CHqReplyAssembler::WireLength() const { return HqGet16(m_buffer + 12); }

void CHqReplyAssembler::LowerWireLength()
{
    if (m_assembled >= 14)
        HqPut16(m_buffer + 12, uint16_t(WireLength() - 4));
    else
        m_pendingLower += 4;
}

void CHqReplyAssembler::AppendRun(const uint8_t* p, int n)
{
    const int take = std::min(n, kAssemblyCapacity - m_assembled);
    if (take > 0) {
        const bool reaches14 = m_assembled < 14 && m_assembled + take >= 14;
        std::memcpy(m_buffer + m_assembled, p, size_t(take));
        m_assembled += take;
        if (reaches14 && m_pendingLower) {
            HqPut16(m_buffer + 12, uint16_t(WireLength() - m_pendingLower));
            m_pendingLower = 0;
        }
    }
    if (take < n)
        m_overflow = true;
}

int CHqReplyAssembler::PlainRunEnd(const uint8_t* data, int from, int size) const
{
    // A byte needs a closer look only when a sync word began seven bytes
    // before it; that start may lie in the window (the last 8 bytes seen).
    uint8_t seam[11];
    std::memcpy(seam, m_window + 1, 7);
    const int fromData = std::min(size - from, 3);
    std::memcpy(seam + 7, data + from, size_t(fromData));
    for (int j = 0; j + 4 <= 7 + fromData; ++j)
        if (HqGet32(seam + j) == kHqSyncWord)
            return std::min(from + j, size); // window index j+1, seven bytes on
    const uint8_t sync[4] = {uint8_t(kHqSyncWord), uint8_t(kHqSyncWord >> 8), uint8_t(kHqSyncWord >> 16),
                             uint8_t(kHqSyncWord >> 24)};
    const void* at = memmem(data + from, size_t(size - from), sync, 4);
    if (!at)
        return size;
    const int start = int(static_cast<const uint8_t*>(at) - data);
    return std::min(start + 7, size);
}

bool CHqReplyAssembler::Feed(const uint8_t* data, int size, Sink sink, void* context)
{
    for (int i = 0; i < size; ++i) {
        if (m_windowFill == 8) {
            // Bytes that only follow the message are copied as one run.
            const int end = PlainRunEnd(data, i, size);
            if (end > i) {
                AppendRun(data + i, end - i);
                const int n = end - i;
                if (n >= 8) {
                    std::memcpy(m_window, data + end - 8, 8);
                } else {
                    std::memmove(m_window, m_window + n, size_t(8 - n));
                    std::memcpy(m_window + 8 - n, data + i, size_t(n));
                }
                i = end;
                if (i >= size)
                    break;
            }
        }
        const uint8_t b = data[i];
        if (m_windowFill < 7) {
            m_window[m_windowFill++] = b;
            Append(b);
            continue;
        }
        if (m_windowFill == 8)
            std::memmove(m_window, m_window + 1, 7);
        m_window[7] = b;
        m_windowFill = 8;
        if (HqGet32(m_window) != kHqSyncWord) {
            Append(b);
            continue;
        }
        if (HqGet32(m_window + 4) == kHqSyncWord) {
            // A doubled sync word: keep one copy.
            m_assembled = m_assembled >= 3 ? m_assembled - 3 : 0;
            LowerWireLength();
            m_windowFill = 0;
            continue;
        }
        // A new message began seven bytes ago: what came before it may be
        // one whole message (its header, then offset 12 body bytes).
        bool go = true;
        if (m_synced && !m_overflow && m_assembled > 23 && WireLength() == m_assembled - 23)
            go = sink(context, m_buffer, m_assembled - 7);
        std::memcpy(m_buffer, m_window, 8);
        m_assembled = 8;
        m_overflow = false;
        m_synced = true;
        m_pendingLower = 0;
        ++m_begun;
        if (!go)
            return false;
    }
    // A message that ends with the piece is delivered at once.
    if (m_synced && !m_overflow && m_assembled > 16 && WireLength() == m_assembled - 16) {
        const bool go = sink(context, m_buffer, m_assembled);
        Reset();
        return go;
    }
    return true;
}
