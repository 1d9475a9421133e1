#pragma once
// The outside certificate engine Certivo, loaded by name from the program
// folder for the login with a certificate of an outside authority: its
// session, our certificate, the check of the server's certificate, and the
// envelope and signature around every trading message once the server's
// certificate was accepted.
//
// Wrapped message: u32 envelope length E, u32 signature length G, the
// envelope (E bytes) of the plain payload sealed for the peer, then the
// signature (G bytes) over the plain payload; little-endian.

#include <cstdint>
#include <vector>

#include "shared/SecurityRecord.h"
#include "trading/link/transport/WtReceivePath.h"

// 1 when the library is loaded with all eight entry points. A missing file
// is tried again on the next call; a library without an entry point is
// freed and not loaded again.
int LoadCertivo();
// Opens the engine session with the certificate password and takes our
// certificate into WtSession::caCheckData. 1 on success; a failing session
// shows the engine's text.
int OpenCertivoSession(SecurePwdRecord password);
// 1 when the engine accepts the server's certificate; else the code.
int VerifyServerCertificate(const uint8_t* certificate, int length, uint32_t* errorCode);
// Wraps the capacity-byte buffer's first length bytes in place. 1 on
// success; 0 also when the wrapped message would not fit.
int SealAndSignMessage(uint8_t* buffer, int length, int* newLength, const uint8_t* peer, int peerLength,
                       int capacity);
// Unwraps in place and verifies the peer's signature. 1 on success.
int OpenAndVerifyMessage(uint8_t* buffer, int length, int* plainLength, const uint8_t* peer, int peerLength);
// Closes the session and frees the library (at exit).
void FreeCertivo();
// The text of an engine code; unknown codes give "CA证书检验失败!".
const char* GetCertivoErrorText(uint32_t code);

// The server's certificate of the current login (from answer 854).
void SetCertivoPeerCertificate(const uint8_t* certificate, int length);
const std::vector<uint8_t>& CertivoPeerCertificate();

// The connection's envelope over the engine and the server's certificate;
// the client provides it at start-up, the certificate login turns it on.
class CCertivoEnvelope final : public WtEnvelope {
public:
    int Seal(const uint8_t* in, int length, uint8_t* out, int capacity) override;
    int Open(uint8_t* payload, int length, int capacity) override;
};

// For tests: the session handle (0 without one) and whether a library
// without an entry point was refused for good.
int CertivoSessionHandle();
bool CertivoRefused();
// Forgets a refusal and frees the library, so a test can load another.
void ResetCertivoForTest();
