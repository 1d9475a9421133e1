/*
 * Collects the raw bytes of the trading link in one fixed buffer and turns a single reply frame
 * into plain data. Bytes enter through Commit or Feed; once HasFrame is true the front of the
 * buffer is one whole frame, and PopFrame moves the rest forward for the next. OpenReplyFrame
 * works in place through the layers in a fixed order: doubled sync words, envelope, cipher,
 * compression. The length one layer yields is the input length of the next.
 */
#include "trading/link/transport/WtReceivePath.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

#include "shared/SessionCrypto.h"

CWtReplyAssembler::CWtReplyAssembler()
    : m_buf(size_t(kWtReplyReadLimit))
{
}

void CWtReplyAssembler::Commit(int n)
{
    if (n > 0)
        m_held += std::min(n, FreeSpace());
}

int CWtReplyAssembler::Feed(const uint8_t* data, int length)
{
    const int n = std::min(length, FreeSpace());
    if (n <= 0)
        return 0;
    std::memcpy(m_buf.data() + m_held, data, size_t(n));
    m_held += n;
    return n;
}

void CWtReplyAssembler::Resync()
{
    if (!m_resync || m_held < 4)
        return;
    // When no reply start is found yet, keep is the offset of the tail that may still begin one;
    // the bytes before it are dropped.
    int keep = 0;
    int start = FindReplyStart(m_buf.data(), m_held, &keep);
    if (start == kWtNeedMore)
        start = keep;
    if (start > 0) {
        std::memmove(m_buf.data(), m_buf.data() + start, size_t(m_held - start));
        m_held -= start;
    }
}

bool CWtReplyAssembler::HasHeader()
{
    Resync();
    if (m_held < int(sizeof(WtReplyHeader)))
        return false;
    return !m_resync || WtGet32(m_buf.data()) == kWtSyncWord;
}

// Reads the length from the held header, so the result means something only after HasHeader
// returned true. A payload length of 300 gives 16 + 300 = 316.
int CWtReplyAssembler::FrameLength() const
{
    return int(sizeof(WtReplyHeader)) + WtGet16(m_buf.data() + 12);
}

bool CWtReplyAssembler::HasFrame()
{
    return HasHeader() && m_held >= FrameLength();
}

void CWtReplyAssembler::PopFrame()
{
    const int n = std::min(m_held, FrameLength());
    std::memmove(m_buf.data(), m_buf.data() + n, size_t(m_held - n));
    m_held -= n;
}

WtReplyOutcome OpenReplyFrame(uint8_t* buffer, int frameLength, int capacity, WtReplyHeader& header,
                              const WtReplyContext& context)
{
    constexpr int kHead = int(sizeof(WtReplyHeader));
    if (!buffer || frameLength < kHead || capacity < frameLength) {
        header = WtReplyHeader {};
        return WtReplyOutcome::Dropped;
    }
    header = ReadReplyHeader(buffer);
    if (header.answerTag == kWtKeepAliveTag)
        return WtReplyOutcome::KeepAlive;
    // The smaller of the declared and the received length counts, so a header that claims more
    // than the frame holds does not bring in bytes behind it.
    int length = std::min<int>(header.payloadLength, frameLength - kHead);
    std::memmove(buffer, buffer + kHead, size_t(length));
    length = CollapseEscapedSync(buffer, length);
    header.payloadLength = uint16_t(length);

    if (context.envelopeActive) {
        const int opened = context.envelope ? context.envelope->Open(buffer, length, capacity) : -1;
        if (opened < 0 || opened > capacity)
            return WtReplyOutcome::Dropped;
        length = opened;
        header.payloadLength = uint16_t(length);
    }

    if (header.flags & kWtFlagCipher) {
        const int plain = context.crypto ? context.crypto->DecryptIncoming(buffer, length, 1) : -1;
        if (plain < 0)
            return WtReplyOutcome::DigestFailure;
        length = plain;
        header.payloadLength = uint16_t(length);
    } else if (context.cipherRequired) {
        return WtReplyOutcome::ClearRefused;
    }

    if (header.flags & kWtFlagZlib) {
        // plainLength sizes the output block for the inflated data; zero means an empty reply, and
        // nothing is inflated.
        if (header.plainLength == 0)
            return WtReplyOutcome::Delivered;
        std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[header.plainLength]);
        uLongf outLength = header.plainLength;
        if (!out || uncompress(out.get(), &outLength, buffer, uLong(length)) != Z_OK) {
            // Nothing usable: the reader sees an empty reply.
            header.plainLength = 0;
            return WtReplyOutcome::Delivered;
        }
        std::memcpy(buffer, out.get(), outLength);
        header.plainLength = uint16_t(outLength);
        return WtReplyOutcome::Delivered;
    }
    // Readers take the plain length as the data length: never more than
    // what arrived.
    if (header.plainLength > length)
        header.plainLength = 0;
    return WtReplyOutcome::Delivered;
}
