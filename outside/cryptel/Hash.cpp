/*
 * Computes HMAC digests through one OpenSSL MAC context that exists while an algorithm is
 * selected. The algorithm and the key may be set in either order, because the key is kept apart
 * from the context and both setters go through Restart, which loads the two together. Data then
 * flows through Update, and Final hands out the digest and restarts under the same key.
 */
#include "outside/cryptel/Hash.h"

#include <algorithm>
#include <iterator>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace {

struct DigestAlgo {
    const char* name;
    unsigned size;
};

constexpr DigestAlgo kDigests[] = {
    {"SHA2-256", 32},
    {"SHA2-224", 28},
    {"SHA2-512/256", 32},
    {"SHA2-512/224", 28},
    {"SHA3-256", 32},
};

EVP_MAC* HmacAlgorithm()
{
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

} // namespace

THash::THash() = default;

THash::~THash()
{
    Reset();
}

void THash::Reset()
{
    EVP_MAC_CTX_free(m_ctx);
    m_ctx = nullptr;
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
    m_key.clear();
    m_algorithm = -1;
    m_size = 0;
}

int THash::SelectAlgo(int algorithm)
{
    EVP_MAC_CTX_free(m_ctx);
    m_ctx = nullptr;
    m_algorithm = -1;
    m_size = 0;
    if (algorithm < 0 || algorithm >= int(std::size(kDigests)) || !HmacAlgorithm())
        return -1;
    // Restart looks up the digest name through m_algorithm, so the number must be set before the
    // call and is taken back when it fails.
    m_algorithm = algorithm;
    m_ctx = EVP_MAC_CTX_new(HmacAlgorithm());
    if (!m_ctx || !Restart()) {
        EVP_MAC_CTX_free(m_ctx);
        m_ctx = nullptr;
        m_algorithm = -1;
        return -1;
    }
    m_size = kDigests[algorithm].size;
    return 0;
}

void THash::SetKey(const void* key, unsigned length)
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
    const uint8_t* p = static_cast<const uint8_t*>(key);
    // A null key counts as the empty key, whatever length says.
    m_key.assign(p, p + (p ? length : 0));
    if (m_ctx)
        Restart();
}

bool THash::Restart()
{
    OSSL_PARAM params[2];
    params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(kDigests[m_algorithm].name), 0);
    params[1] = OSSL_PARAM_construct_end();
    // HMAC wants a key pointer even for the empty key.
    static const uint8_t kEmpty = 0;
    const uint8_t* key = m_key.empty() ? &kEmpty : m_key.data();
    return EVP_MAC_init(m_ctx, key, m_key.size(), params) == 1;
}

void THash::Update(const void* data, unsigned length)
{
    if (!m_ctx || length == 0 || !data)
        return;
    EVP_MAC_update(m_ctx, static_cast<const uint8_t*>(data), length);
}

void THash::Final(void* out)
{
    if (!m_ctx || !out)
        return;
    // OpenSSL writes into a local buffer of its largest digest size, so out needs room for
    // DigestSize bytes only.
    uint8_t digest[EVP_MAX_MD_SIZE];
    size_t written = 0;
    if (EVP_MAC_final(m_ctx, digest, &written, sizeof(digest)) != 1 || written < m_size)
        OPENSSL_cleanse(digest, sizeof(digest));
    std::copy(digest, digest + m_size, static_cast<uint8_t*>(out));
    OPENSSL_cleanse(digest, sizeof(digest));
    Restart();
}
