#pragma once
// Keyed message digest of the trading link (algorithm numbers in Cryptel.h).

#include <cstdint>
#include <vector>

struct evp_mac_ctx_st;

class THash {
public:
    static constexpr unsigned kMaxDigest = 32;

    THash();
    ~THash();
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // 0 when the algorithm is known and selected, -1 otherwise (then no
    // algorithm is selected and DigestSize is 0).
    int SelectAlgo(int algorithm);
    // The HMAC key of the following digests; restarts the digest.
    void SetKey(const void* key, unsigned length);
    void Update(const void* data, unsigned length);
    // Writes DigestSize bytes and starts a new digest. Without a selected
    // algorithm nothing is written.
    void Final(void* out);
    unsigned DigestSize() const { return m_size; }
    // Forgets algorithm and key.
    void Reset();

private:
    bool Restart();

    int m_algorithm = -1;
    unsigned m_size = 0;
    std::vector<uint8_t> m_key;
    evp_mac_ctx_st* m_ctx = nullptr;
};
