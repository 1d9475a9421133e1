#pragma once
// The reply side of the trading link: collecting reply frames from the
// byte stream, and opening one frame into the data its reader takes.

#include <cstdint>
#include <vector>

#include "platform/base/Route.h"
#include "trading/link/transport/WtFraming.h"

class CSessionCrypto;

// Collects the bytes of the trading socket into whole frames. Bytes of a
// following reply stay held for the next frame. With resync on (links
// through a proxy or the local SSL helper) stray bytes before a reply's
// sync word are dropped.
class CWtReplyAssembler {
public:
    CWtReplyAssembler();
    void SetResync(bool on) { m_resync = on; }
    // Room for the next read, and taking n bytes written there.
    uint8_t* WritePointer() { return m_buf.data() + m_held; }
    int FreeSpace() const { return int(m_buf.size()) - m_held; }
    void Commit(int n);
    // Copies what fits; returns the bytes taken.
    int Feed(const uint8_t* data, int length);
    // A whole frame (header and payload) is held at the front.
    bool HasFrame();
    // The header of the frame being collected is complete.
    bool HasHeader();
    const uint8_t* Frame() const { return m_buf.data(); }
    int FrameLength() const;
    void PopFrame();
    int Held() const { return m_held; }
    void Clear() { m_held = 0; }

private:
    void Resync();
    std::vector<uint8_t> m_buf;
    int m_held = 0;
    bool m_resync = false;
};

enum class WtReplyOutcome {
    Delivered,     // data at the buffer's start, header.plainLength bytes (0: empty)
    KeepAlive,     // a keep-alive answer: nothing to deliver
    Dropped,       // nothing to deliver (envelope refused)
    DigestFailure, // digest or cipher refused: the session is not to be trusted
    ClearRefused,  // arrived in clear where an enciphered reply is due
};

// The certificate engine's envelope around every message once the server's
// certificate was accepted (WtLinkState::caEnvelopeActive). The client
// provides it with the engine; without it an active envelope fails the send
// and drops the reply.
class WtEnvelope : public plat::Routed<WtEnvelope> {
public:
    // Writes the sealed form of in to out (at most capacity bytes) and
    // returns its length, or -1.
    virtual int Seal(const uint8_t* in, int length, uint8_t* out, int capacity) = 0;
    // Opens an enveloped payload in place: the new length, or -1.
    virtual int Open(uint8_t* payload, int length, int capacity) = 0;

protected:
    ~WtEnvelope() = default;
};

struct WtReplyContext {
    CSessionCrypto* crypto = nullptr;
    // A session key is set and the request went enciphered: a reply in
    // clear is refused (error texts included).
    bool cipherRequired = false;
    bool envelopeActive = false;
    WtEnvelope* envelope = nullptr;
};

// Opens the frame of frameLength bytes held at buffer (capacity bytes in
// all): undoubles sync words, opens the envelope, checks the digest and
// deciphers, inflates. header receives the frame's header with the
// lengths updated as the payload is opened.
WtReplyOutcome OpenReplyFrame(uint8_t* buffer, int frameLength, int capacity, WtReplyHeader& header,
                              const WtReplyContext& context);
