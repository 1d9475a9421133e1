/*
 * Turns fixed-layout key records into OpenSSL keys and back, and runs OAEP over whole buffers with
 * them. R_GeneratePEMKeys has OpenSSL make a pair and copies its numbers into the fields with
 * ToField; the two cipher methods go the other way, reading fields with FromField and building a
 * temporary key for the one call. Both collect their output in a side buffer and touch the
 * caller's buffer only after every block has succeeded. The object holds just the generation size;
 * the ciphers take theirs from the record's bit count.
 */
#include "outside/cryptel/Rsa.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace {

// Clears the number before freeing it, since private exponents and primes pass through this type
// too.
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

Bn FromField(const uint8_t* p, size_t n)
{
    return Bn(BN_bin2bn(p, int(n), nullptr));
}

// Writes one number of the key right-aligned into an n-byte field, with zeros in front: 65537 in a
// 128-byte field becomes 125 zero bytes, then 01 00 01. Fails when the key lacks the number or the
// number is too long.
bool ToField(EVP_PKEY* key, const char* name, uint8_t* out, size_t n)
{
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        return false;
    // OpenSSL allocated the number because raw was null, so it has to be freed here.
    Bn b(raw);
    return BN_num_bytes(b.get()) <= int(n) && BN_bn2binpad(b.get(), out, int(n)) == int(n);
}

// The record's bit count must be in range and match its modulus.
bool BitsFit(uint32_t bits, const uint8_t* modulus, const BIGNUM* n)
{
    (void)modulus;
    // The top set bit must sit exactly where the count says: a record claiming 1024 bits whose
    // modulus has 1023 is refused.
    return bits >= uint32_t(TRsa::kMinBits) && bits <= uint32_t(MAX_RSA_MODULUS_BITS) && BN_num_bits(n) == int(bits);
}

// Builds a key from the numbers pushed so far. The builder stays the caller's to free; the
// parameter array made from it is freed here.
Pkey MakeKey(OSSL_PARAM_BLD* bld, int selection)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    if (!params)
        return nullptr;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &key, selection, params) != 1)
        key = nullptr;
    OSSL_PARAM_free(params);
    return Pkey(key);
}

// Null stands for a record that is missing, has a bit count that does not fit, or has an even or
// zero exponent.
Pkey PublicKeyOf(const R_RSA_PUBLIC_KEY* rec)
{
    if (!rec)
        return nullptr;
    Bn n = FromField(rec->modulus, sizeof(rec->modulus));
    Bn e = FromField(rec->exponent, sizeof(rec->exponent));
    if (!n || !e || !BitsFit(RsaRecordBits(rec), rec->modulus, n.get()) || BN_is_zero(e.get()) || !BN_is_odd(e.get()))
        return nullptr;
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    Pkey key;
    if (bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get()) && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get()))
        key = MakeKey(bld, EVP_PKEY_PUBLIC_KEY);
    OSSL_PARAM_BLD_free(bld);
    return key;
}

Pkey PrivateKeyOf(const R_RSA_PRIVATE_KEY* rec)
{
    if (!rec)
        return nullptr;
    Bn n = FromField(rec->modulus, sizeof(rec->modulus));
    Bn e = FromField(rec->publicExponent, sizeof(rec->publicExponent));
    Bn d = FromField(rec->exponent, sizeof(rec->exponent));
    Bn p = FromField(rec->prime[0], MAX_RSA_PRIME_LEN);
    Bn q = FromField(rec->prime[1], MAX_RSA_PRIME_LEN);
    Bn dp = FromField(rec->primeExponent[0], MAX_RSA_PRIME_LEN);
    Bn dq = FromField(rec->primeExponent[1], MAX_RSA_PRIME_LEN);
    Bn qi = FromField(rec->coefficient, MAX_RSA_PRIME_LEN);
    if (!n || !e || !d || !p || !q || !dp || !dq || !qi || !BitsFit(RsaRecordBits(rec), rec->modulus, n.get()) || BN_is_zero(d.get()))
        return nullptr;
    // The primes, their exponents and the coefficient are used only as a full set. If one of the
    // five is zero, all are left out and the key works from n, e and d alone.
    const bool crt = !BN_is_zero(p.get()) && !BN_is_zero(q.get()) && !BN_is_zero(dp.get()) && !BN_is_zero(dq.get()) && !BN_is_zero(qi.get());
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    Pkey key;
    // The builder refers to the pushed numbers without copying them, so they must live until
    // MakeKey has run.
    bool ok = bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get()) && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get())
        && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d.get());
    if (ok && crt) {
        ok = OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get())
            && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get())
            && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get())
            && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi.get());
    }
    if (ok)
        key = MakeKey(bld, EVP_PKEY_KEYPAIR);
    OSSL_PARAM_BLD_free(bld);
    return key;
}

// Rounds up to whole bytes: 1023 bits give 1030 / 8 = 128, the same as 1024 bits.
int ModulusBytes(uint32_t bits)
{
    return int((bits + 7) / 8);
}

} // namespace

TRsa::TRsa(int bits, int flag)
    : m_bits(512)
{
    (void)flag;
    SetBits(bits);
}

void TRsa::SetBits(int bits)
{
    m_bits = std::clamp(bits, kMinBits, MAX_RSA_MODULUS_BITS);
}

int TRsa::R_GeneratePEMKeys(R_RSA_PUBLIC_KEY* pub, R_RSA_PRIVATE_KEY* priv)
{
    if (!pub || !priv)
        return -1;
    // Cleared before anything can fail, so an early return leaves no older key in the records.
    OPENSSL_cleanse(pub, sizeof(*pub));
    OPENSSL_cleanse(priv, sizeof(*priv));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), m_bits) != 1
        || EVP_PKEY_generate(ctx.get(), &raw) != 1)
        return -1;
    Pkey key(raw);
    bool ok = ToField(key.get(), OSSL_PKEY_PARAM_RSA_N, pub->modulus, sizeof(pub->modulus))
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_E, pub->exponent, sizeof(pub->exponent))
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_N, priv->modulus, sizeof(priv->modulus))
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_E, priv->publicExponent, sizeof(priv->publicExponent))
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_D, priv->exponent, sizeof(priv->exponent))
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, priv->prime[0], MAX_RSA_PRIME_LEN)
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, priv->prime[1], MAX_RSA_PRIME_LEN)
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, priv->primeExponent[0], MAX_RSA_PRIME_LEN)
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, priv->primeExponent[1], MAX_RSA_PRIME_LEN)
        && ToField(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, priv->coefficient, MAX_RSA_PRIME_LEN);
    // A field that did not fit may leave others already filled, so both records are wiped again.
    if (!ok) {
        OPENSSL_cleanse(pub, sizeof(*pub));
        OPENSSL_cleanse(priv, sizeof(*priv));
        return -1;
    }
    // Set last, so a failed record keeps a bit count of zero, which the cipher methods refuse.
    pub->bits = uint32_t(m_bits);
    priv->bits = uint32_t(m_bits);
    return 0;
}

// With 1024 bits, k is 128 and a block takes 86 plain bytes, so 200 bytes need (200 + 85) / 86 = 3
// blocks, 384 bytes. Empty input still takes one block. A modulus of 42 bytes or less leaves no
// room for data and gives -1, so 337 bits is the smallest usable size.
int TRsa::PublicOutputSize(int length, const R_RSA_PUBLIC_KEY* key)
{
    if (!key || length < 0)
        return -1;
    const uint32_t bits = RsaRecordBits(key);
    if (bits < uint32_t(kMinBits) || bits > uint32_t(MAX_RSA_MODULUS_BITS))
        return -1;
    const int k = ModulusBytes(bits);
    const int chunk = k - kOaepOverhead;
    if (chunk <= 0)
        return -1;
    const int blocks = std::max(1, (length + chunk - 1) / chunk);
    return blocks * k;
}

int TRsa::RSAPublicBuf(unsigned char* buffer, int length, const R_RSA_PUBLIC_KEY* key)
{
    const int outSize = PublicOutputSize(length, key);
    if (!buffer || outSize < 0)
        return -1;
    Pkey pkey = PublicKeyOf(key);
    if (!pkey)
        return -1;
    const int k = ModulusBytes(RsaRecordBits(key));
    const int chunk = k - kOaepOverhead;
    // Cipher blocks are longer than the plain ones, so writing straight into buffer would
    // overwrite input not yet read.
    std::vector<uint8_t> out(static_cast<size_t>(outSize));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1)
        return -1;
    int done = 0, written = 0;
    // The test comes last so that a length of 0 still produces its one block.
    do {
        // The last block takes what is left: 200 bytes go as 86, 86 and 28.
        const int take = std::min(chunk, length - done);
        size_t outLen = size_t(k);
        if (EVP_PKEY_encrypt(ctx.get(), out.data() + written, &outLen, buffer + done, size_t(take)) != 1 || outLen != size_t(k))
            return -1;
        done += take;
        written += k;
    } while (done < length);
    std::memcpy(buffer, out.data(), size_t(written));
    return written;
}

int TRsa::RSAPrivateBuf(unsigned char* buffer, int length, const R_RSA_PRIVATE_KEY* key)
{
    if (!buffer || !key || length <= 0)
        return -1;
    const uint32_t bits = RsaRecordBits(key);
    if (bits < uint32_t(kMinBits) || bits > uint32_t(MAX_RSA_MODULUS_BITS))
        return -1;
    const int k = ModulusBytes(bits);
    if (length % k != 0)
        return -1;
    Pkey pkey = PrivateKeyOf(key);
    if (!pkey)
        return -1;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1)
        return -1;
    std::vector<uint8_t> out(static_cast<size_t>(length));
    size_t written = 0;
    bool ok = true;
    // Plain blocks are shorter than k, so written never runs ahead of done and a full k bytes of
    // room remain for each call.
    for (int done = 0; done < length && ok; done += k) {
        size_t outLen = size_t(k);
        ok = EVP_PKEY_decrypt(ctx.get(), out.data() + written, &outLen, buffer + done, size_t(k)) == 1;
        written += ok ? outLen : 0;
    }
    if (ok)
        std::memcpy(buffer, out.data(), written);
    // The side buffer holds plain text, possibly from blocks before a failed one, so it is wiped
    // either way.
    OPENSSL_cleanse(out.data(), out.size());
    return ok ? int(written) : -1;
}
