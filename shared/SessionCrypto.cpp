/*
 * Keeps the keys of a trading client: an RSA exchange brings in the session key that enciphers
 * messages on the link, and a separate random key covers passwords held in memory. A record has to
 * be bound with ApplySecurityRecord before a key pair can be made or a session key installed, and
 * link messages are refused until that key is in place. The local side needs no record, only
 * CreateLocalKey first. Buffers are changed in place, and the scratch that carries a key is wiped
 * after use.
 */
#include "shared/SessionCrypto.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace {

// One setting for all contexts. EffectiveBits reads it at each call, so a change also reaches
// records that are already bound.
std::atomic<bool> g_allowShortRsaKeys{false};

constexpr int kSizeBits[] = {128, 256, 512, 768, 1024};

// Wipes in a way the compiler keeps.
void Wipe(void* p, size_t n)
{
    OPENSSL_cleanse(p, n);
}

} // namespace

CSessionCrypto::CSessionCrypto()
    : m_rsa(512, 0)
{
}

CSessionCrypto::~CSessionCrypto()
{
    Reset();
}

void CSessionCrypto::Reset()
{
    m_linkCipher.Reset();
    m_linkDigest.Reset();
    m_localCipher.Reset();
    m_localDigest.Reset();
    Wipe(m_keyScratch, sizeof(m_keyScratch));
    Wipe(m_digestScratch, sizeof(m_digestScratch));
}

int CSessionCrypto::BitsOfSizeIndex(int index)
{
    return index >= 0 && index < int(std::size(kSizeBits)) ? kSizeBits[index] : 0;
}

int CSessionCrypto::EffectiveBits(int index)
{
    const int bits = BitsOfSizeIndex(index);
    if (bits == 0)
        return 0;
    // By default a valid index only proves the record usable: index 2 names 512 bits but still
    // gives MAX_RSA_MODULUS_BITS.
    return g_allowShortRsaKeys ? bits : MAX_RSA_MODULUS_BITS;
}

void CSessionCrypto::SetAllowShortRsaKeys(bool allow)
{
    g_allowShortRsaKeys = allow;
}

bool CSessionCrypto::AllowShortRsaKeys()
{
    return g_allowShortRsaKeys;
}

bool CSessionCrypto::RecordUsable() const
{
    return m_record && m_recordGood;
}

int CSessionCrypto::ApplySecurityRecord(SecurityRecord* record)
{
    // The pointer is kept, not a copy, so the record must outlive its binding. The good flag drops
    // first, so each early return below leaves key generation and key installation refused.
    m_record = record;
    m_recordGood = false;
    if (!record)
        return 0;
    const int bits = EffectiveBits(record->rsaSizeIndex);
    if (bits == 0)
        return 0;
    if (record->digestFlag == 1 && m_linkDigest.SelectAlgo(record->digestAlgo) != 0)
        return 0;
    m_rsa.SetBits(bits);
    m_recordGood = true;
    return 1;
}

int CSessionCrypto::GenerateKeyPair()
{
    if (!RecordUsable())
        return -1;
    return m_rsa.R_GeneratePEMKeys(&m_record->publicKey, &m_record->privateKey);
}

int CSessionCrypto::RsaPrivateDecrypt(uint8_t* buffer, int length)
{
    if (!RecordUsable() || !buffer || length <= 0)
        return -1;
    // Works at the size stored with the private key, which may differ from the one the index gives
    // now; the index's size is put back afterwards for the next key pair.
    m_rsa.SetBits(int(RsaRecordBits(&m_record->privateKey)));
    const int n = m_rsa.RSAPrivateBuf(buffer, length, &m_record->privateKey);
    m_rsa.SetBits(EffectiveBits(m_record->rsaSizeIndex));
    return n;
}

int CSessionCrypto::InstallSessionKey(uint8_t* buffer, int length)
{
    // The old key goes first, so any failure below leaves the link without a key instead of with
    // the previous one.
    m_linkCipher.Reset();
    const int n = RsaPrivateDecrypt(buffer, length);
    if (n <= 0 || n > int(sizeof(m_keyScratch))) {
        if (n > 0)
            Wipe(buffer, size_t(std::min(n, length)));
        return 0;
    }
    std::memcpy(m_keyScratch, buffer, size_t(n));
    // The deciphered key must not stay behind in the caller's buffer.
    Wipe(buffer, size_t(n));
    // The values 0 and 1 both select algorithm 0; other values pass through unchanged.
    const int algo = m_record->cipherAlgo == 1 ? 0 : m_record->cipherAlgo;
    const int selected = m_linkCipher.SelectAlgo(algo, m_keyScratch, n);
    if (selected == 0)
        m_linkDigest.SetKey(m_keyScratch, unsigned(n));
    Wipe(m_keyScratch, sizeof(m_keyScratch));
    return selected == 0 ? 1 : 0;
}

int CSessionCrypto::EncryptOutgoing(uint8_t* buffer, int length, char digestRequest)
{
    if (!buffer || length < 0 || !m_linkCipher.IsReady())
        return -1;
    const int n = m_linkCipher.EncryptBuf(buffer, unsigned(length), buffer);
    if (n < 0)
        return -1;
    // The digest is taken over the ciphertext, after enciphering, so that DecryptIncoming can
    // check it before it deciphers anything.
    if (digestRequest == 1 && m_record && m_record->digestFlag == 1 && m_linkDigest.DigestSize()) {
        m_linkDigest.Update(buffer, unsigned(n));
        m_linkDigest.Final(buffer + n);
        return n + int(m_linkDigest.DigestSize());
    }
    return n;
}

int CSessionCrypto::EncryptOutgoing(uint8_t* buffer, int length, char digestRequest, int capacity)
{
    if (length < 0 || capacity < 0)
        return -1;
    const bool digest = digestRequest == 1 && m_record && m_record->digestFlag == 1;
    // Worked out before the buffer is touched, so a message that does not fit is left as it was.
    const long need = long(TSession::EncryptedSize(unsigned(length))) + (digest ? long(m_linkDigest.DigestSize()) : 0);
    if (need > capacity)
        return -1;
    return EncryptOutgoing(buffer, length, digestRequest);
}

int CSessionCrypto::DecryptIncoming(uint8_t* buffer, int length, char digestRequest)
{
    if (!buffer || length < 0 || !m_linkCipher.IsReady())
        return -1;
    int body = length;
    if (digestRequest == 1 && m_record && m_record->digestFlag == 1) {
        const int size = int(m_linkDigest.DigestSize());
        if (size == 0 || length < size)
            return -1;
        // The digest is the tail of the message: 100 bytes with a 16-byte digest leave a body of
        // 84.
        body = length - size;
        m_linkDigest.Update(buffer, unsigned(body));
        m_linkDigest.Final(m_digestScratch);
        // Compared in full, in constant time.
        const bool same = CRYPTO_memcmp(m_digestScratch, buffer + body, size_t(size)) == 0;
        Wipe(m_digestScratch, sizeof(m_digestScratch));
        if (!same)
            return -1;
    }
    return m_linkCipher.DecryptBuf(buffer, unsigned(body), buffer);
}

void CSessionCrypto::CreateLocalKey()
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int filled = 0;
    while (filled < kLocalKeyLength) {
        uint8_t r[64];
        // A failed draw is repeated, never used. One draw gives at most 64 characters, so a key of
        // 128 takes at least two.
        if (RAND_bytes(r, sizeof(r)) != 1)
            continue;
        // 62 * 4 = 248: bytes from 248 up are dropped so every character is
        // equally likely.
        for (uint8_t b : r) {
            if (b < 248 && filled < kLocalKeyLength)
                m_keyScratch[filled++] = uint8_t(kAlphabet[b % 62]);
        }
        Wipe(r, sizeof(r));
    }
    m_localCipher.SelectAlgo(kLocalCipher, m_keyScratch, kLocalKeyLength);
    Wipe(m_keyScratch, sizeof(m_keyScratch));
}

int CSessionCrypto::EncryptLocal(uint8_t* buffer, int length)
{
    // Tested before the pointer, so a null buffer with length 0 gives 0, not an error.
    if (length == 0)
        return 0;
    if (!buffer || length < 0)
        return -1;
    return m_localCipher.EncryptBuf(buffer, unsigned(length), buffer);
}

int CSessionCrypto::DecryptLocal(uint8_t* buffer, int length)
{
    if (length == 0)
        return 0;
    if (!buffer || length < 0)
        return -1;
    return m_localCipher.DecryptBuf(buffer, unsigned(length), buffer);
}

int CSessionCrypto::EncryptRecord(SecurePwdRecord& record, const char* plain, int length)
{
    // Clearing first leaves an empty record on every failure; it also means plain must not point
    // into record.text.
    Wipe(record.text, sizeof(record.text));
    record.length = 0;
    if (length == 0)
        return 0;
    // The enciphered size has to fit, not just the plain length, because the text is enciphered
    // inside the record.
    if (!plain || length < 0 || TSession::EncryptedSize(unsigned(length)) > sizeof(record.text))
        return -1;
    std::memcpy(record.text, plain, size_t(length));
    const int n = EncryptLocal(record.text, length);
    if (n < 0) {
        Wipe(record.text, sizeof(record.text));
        return -1;
    }
    record.length = n;
    return n;
}

int CSessionCrypto::DecryptRecord(SecurePwdRecord& record)
{
    if (record.length < 0 || record.length > int(sizeof(record.text)))
        return -1;
    const int n = DecryptLocal(record.text, record.length);
    // On success the record now holds the plain text and its length, so a second call would
    // decipher plain text. On failure the length stays as it was.
    if (n >= 0)
        record.length = n;
    return n;
}
