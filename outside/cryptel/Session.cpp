/*
 * Enciphers and deciphers messages under one key held in the object. SelectAlgo must succeed
 * first: it derives the key and sets m_cipher, which both buffer methods test before doing
 * anything. Each message gets its own OpenSSL context and IV, so messages do not depend on one
 * another or on their order. Results are built in a work buffer and copied out last, which lets
 * out be the same memory as in.
 */
#include "outside/cryptel/Session.h"

#include <cstring>
#include <iterator>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

struct CipherAlgo {
    const char* name;
};

// Indexed by algorithm number, so the order is part of the format.
constexpr CipherAlgo kCiphers[] = {
    {"AES-128-CBC"}, {"AES-192-CBC"}, {"AES-256-CBC"}, {"AES-256-CBC"}, {"CAMELLIA-128-CBC"}, {"CAMELLIA-256-CBC"},
};

// Fetches each cipher once and keeps it. The caller must have checked the range; a failed fetch is
// tried again next time.
const EVP_CIPHER* FetchCipher(int algorithm)
{
    static EVP_CIPHER* fetched[std::size(kCiphers)] = {};
    if (!fetched[algorithm])
        fetched[algorithm] = EVP_CIPHER_fetch(nullptr, kCiphers[algorithm].name, nullptr);
    return fetched[algorithm];
}

// Wipes a vector's bytes when it goes away.
struct WipedBytes {
    std::vector<uint8_t> bytes;
    explicit WipedBytes(size_t n) : bytes(n) {}
    ~WipedBytes()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

} // namespace

TSession::~TSession()
{
    Reset();
}

void TSession::Reset()
{
    OPENSSL_cleanse(m_key, sizeof(m_key));
    m_cipher = nullptr;
    m_algorithm = -1;
}

int TSession::SelectAlgo(int algorithm, const void* key, int keyLength)
{
    // Comes before the checks, so a refused call also drops the previous key.
    Reset();
    if (algorithm < 0 || algorithm >= int(std::size(kCiphers)) || !key || keyLength <= 0)
        return -1;
    const EVP_CIPHER* cipher = FetchCipher(algorithm);
    if (!cipher)
        return -1;
    SHA256(static_cast<const uint8_t*>(key), size_t(keyLength), m_key);
    m_cipher = cipher;
    m_algorithm = algorithm;
    return 0;
}

int TSession::EncryptBuf(const void* in, unsigned length, void* out)
{
    // The length limit leaves room for 32 bytes of growth within an int.
    if (!m_cipher || (!in && length) || !out || length > 0x7FFFFF00u)
        return -1;
    WipedBytes work(EncryptedSize(length));
    uint8_t* iv = work.bytes.data();
    if (RAND_bytes(iv, kBlock) != 1)
        return -1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    bool ok = ctx && EVP_EncryptInit_ex2(ctx, m_cipher, m_key, iv, nullptr) == 1
        && EVP_EncryptUpdate(ctx, iv + kBlock, &n1, static_cast<const uint8_t*>(in), int(length)) == 1
        && EVP_EncryptFinal_ex(ctx, iv + kBlock + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return -1;
    const unsigned total = kBlock + unsigned(n1 + n2);
    std::memcpy(out, work.bytes.data(), total);
    return int(total);
}

int TSession::DecryptBuf(const void* in, unsigned length, void* out)
{
    // The shortest message is the IV plus one block of pure padding, 32 bytes.
    if (!m_cipher || !in || !out || length < 2 * kBlock || length % kBlock != 0 || length > 0x7FFFFF00u)
        return -1;
    const uint8_t* src = static_cast<const uint8_t*>(in);
    WipedBytes work(length);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    bool ok = ctx && EVP_DecryptInit_ex2(ctx, m_cipher, m_key, src, nullptr) == 1
        && EVP_DecryptUpdate(ctx, work.bytes.data(), &n1, src + kBlock, int(length - kBlock)) == 1
        && EVP_DecryptFinal_ex(ctx, work.bytes.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return -1;
    const int total = n1 + n2;
    std::memcpy(out, work.bytes.data(), size_t(total));
    return total;
}
