#pragma once
// Session cipher of the trading link and of the passwords kept in memory
// (algorithm numbers and the enciphered form in Cryptel.h).

#include <cstdint>

struct evp_cipher_st;

class TSession {
public:
    static constexpr unsigned kBlock = 16;
    static constexpr unsigned kMaxGrowth = 32;

    TSession() = default;
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Makes the key active for both directions. 0 on success; -1 for an
    // unknown algorithm or an empty key (then no key is active).
    int SelectAlgo(int algorithm, const void* key, int keyLength);
    // Enciphers length bytes into out (which may be in itself); out must
    // hold EncryptedSize(length) bytes. Returns the enciphered length, or
    // -1 without an active key.
    int EncryptBuf(const void* in, unsigned length, void* out);
    // Deciphers into out (may be in); returns the plain length, or -1 when
    // the length is no whole number of blocks, no key is active or the
    // padding is wrong. On failure out is left as it was.
    int DecryptBuf(const void* in, unsigned length, void* out);

    static unsigned EncryptedSize(unsigned length) { return kBlock + (length / kBlock + 1) * kBlock; }
    bool IsReady() const { return m_cipher != nullptr; }
    int Algorithm() const { return m_algorithm; }
    // Wipes and forgets the key.
    void Reset();

private:
    const evp_cipher_st* m_cipher = nullptr;
    int m_algorithm = -1;
    uint8_t m_key[32] = {};
};
