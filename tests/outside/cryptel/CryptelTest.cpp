/*
 * Checks a keyed digest, a session cipher and an RSA wrapper against OpenSSL called directly, and
 * feeds them input they must refuse. The expected values come from outside the tested classes:
 * ReferenceHmac computes the digest, OpenSslKeyFrom rebuilds a key from the raw fields of a
 * record, and one session message is deciphered with a bare AES-256-CBC call. The RSA fixture
 * makes one 1024-bit key pair that its tests share, so a test that needs a damaged record changes
 * a copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include "outside/cryptel/Cryptel.h"

namespace {

// Writes the high half of each byte first, in lower case like the published digests: 0xA5 becomes
// "a5".
std::string Hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// HMAC through OpenSSL's one-shot interface, as the gateway side computes it.
std::string ReferenceHmac(const char* digest, const std::string& key, const std::string& data)
{
    uint8_t out[64];
    // Stays 0 when OpenSSL fails, so the result is an empty string and the comparison with a real
    // digest fails.
    size_t n = 0;
    // An empty key still needs a valid address, because a null pointer tells OpenSSL that no key
    // was given.
    static const uint8_t empty = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.empty() ? &empty : reinterpret_cast<const uint8_t*>(key.data()), key.size(),
        reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, sizeof(out), &n);
    return Hex(out, n);
}

} // namespace

TEST(THash, DigestsMatchPublishedAndReferenceValues)
{
    struct Case {
        int algo;
        const char* opensslName;
        unsigned size;
        // Null where the table has no published value; the digest is then compared with OpenSSL's
        // alone.
        const char* rfc4231; // key "Jefe", data "what do ya want for nothing?"
    } cases[] = {
        {0, "SHA2-256", 32, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {1, "SHA2-224", 28, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
        {2, "SHA2-512/256", 32, nullptr},
        {3, "SHA2-512/224", 28, nullptr},
        {4, "SHA3-256", 32, nullptr},
    };
    const std::string key = "Jefe", data = "what do ya want for nothing?";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algo);
        THash h;
        ASSERT_EQ(h.SelectAlgo(c.algo), 0);
        EXPECT_EQ(h.DigestSize(), c.size);
        EXPECT_LE(h.DigestSize(), THash::kMaxDigest);
        h.SetKey(key.data(), unsigned(key.size()));
        // Two updates give the digest of the whole.
        h.Update(data.data(), 10);
        // The 28 bytes go in as 10 and 18, both less than a hash block, so the object has to carry
        // the first part over.
        h.Update(data.data() + 10, unsigned(data.size() - 10));
        uint8_t out[THash::kMaxDigest] = {};
        h.Final(out);
        const std::string got = Hex(out, c.size);
        EXPECT_EQ(got, ReferenceHmac(c.opensslName, key, data));
        if (c.rfc4231) {
            EXPECT_EQ(got, c.rfc4231);
        }
        // Final starts a new digest with the same key.
        h.Update(data.data(), unsigned(data.size()));
        uint8_t again[THash::kMaxDigest] = {};
        h.Final(again);
        EXPECT_EQ(Hex(again, c.size), got);
        // Unkeyed is the empty key.
        THash plain;
        plain.SelectAlgo(c.algo);
        plain.Update(data.data(), unsigned(data.size()));
        plain.Final(out);
        EXPECT_EQ(Hex(out, c.size), ReferenceHmac(c.opensslName, "", data));
    }
}

// After a refused number the object must stay usable without effect: the size is 0, and Update and
// Final do nothing. The values 1 to 4 in out would show a write.
TEST(THash, UnknownAlgorithmsAreRefused)
{
    for (int algo : {-1, 5, 6, 255, 1 << 20}) {
        THash h;
        EXPECT_EQ(h.SelectAlgo(algo), -1) << algo;
        EXPECT_EQ(h.DigestSize(), 0u);
        uint8_t out[4] = {1, 2, 3, 4};
        h.Update("x", 1);
        h.Final(out);
        EXPECT_EQ(out[0], 1); // nothing written
    }
}

TEST(TSession, RoundTripsEveryAlgorithmAndLength)
{
    const std::string key = "session-key-bytes";
    // TSession takes the numbers 0 to 5, one more than THash, which refuses 5.
    for (int algo = 0; algo <= 5; ++algo) {
        TSession s;
        ASSERT_EQ(s.SelectAlgo(algo, key.data(), int(key.size())), 0) << algo;
        // The lengths lie on both sides of the 16-byte AES block, where padding changes: 15 leaves
        // room for one byte, 16 fills the block, and 0 has no data at all.
        for (unsigned len : {0u, 1u, 15u, 16u, 17u, 50u, 1000u}) {
            SCOPED_TRACE(testing::Message() << "algo " << algo << " len " << len);
            std::vector<uint8_t> plain(len);
            // The values run 3, 10, 17 and so on and repeat only after 256 bytes, so neighbouring
            // blocks differ and a swapped or repeated one would show.
            for (unsigned i = 0; i < len; ++i)
                plain[i] = uint8_t(i * 7 + 3);
            // Encryption works in place, so the buffer has the size of the result and the plain
            // bytes are put at its front.
            std::vector<uint8_t> buf(TSession::EncryptedSize(len));
            std::copy(plain.begin(), plain.end(), buf.begin());
            const int n = s.EncryptBuf(buf.data(), len, buf.data());
            ASSERT_EQ(n, int(TSession::EncryptedSize(len)));
            EXPECT_LE(unsigned(n), len + TSession::kMaxGrowth);
            EXPECT_EQ(unsigned(n) % TSession::kBlock, 0u);
            const int m = s.DecryptBuf(buf.data(), unsigned(n), buf.data());
            ASSERT_EQ(m, int(len));
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buf.begin()));
        }
    }
}

TEST(TSession, EachMessageHasAFreshIvAndTheDocumentedForm)
{
    const std::string key(128, 'k');
    TSession s;
    ASSERT_EQ(s.SelectAlgo(3, key.data(), int(key.size())), 0);
    const std::string msg = "password";
    uint8_t a[64], b[64];
    std::memcpy(a, msg.data(), msg.size());
    std::memcpy(b, msg.data(), msg.size());
    const int na = s.EncryptBuf(a, unsigned(msg.size()), a);
    const int nb = s.EncryptBuf(b, unsigned(msg.size()), b);
    // The 8 bytes of the message are padded to one block of 16, and the 16-byte IV goes before it:
    // 32 in all.
    ASSERT_EQ(na, 32);
    ASSERT_EQ(nb, 32);
    // Same key and same text, yet the results must differ, which they do only when each message
    // gets its own IV.
    EXPECT_NE(std::memcmp(a, b, 32), 0);
    // Our gateway deciphers with plain AES-256-CBC: key SHA-256 of the key
    // bytes, the first block the IV.
    uint8_t k[32];
    SHA256(reinterpret_cast<const uint8_t*>(key.data()), key.size(), k);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    uint8_t out[64];
    int n1 = 0, n2 = 0;
    ASSERT_EQ(EVP_DecryptInit_ex2(ctx, EVP_aes_256_cbc(), k, a, nullptr), 1);
    ASSERT_EQ(EVP_DecryptUpdate(ctx, out, &n1, a + 16, 16), 1);
    // OpenSSL holds the last block back until this call, so n1 is 0 here and the 8 bytes of text
    // arrive as n2, after the padding has been checked.
    ASSERT_EQ(EVP_DecryptFinal_ex(ctx, out + n1, &n2), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n1 + n2)), msg);
}

TEST(TSession, BadInputFailsAndLeavesTheBufferAlone)
{
    TSession none;
    uint8_t buf[64] = {};
    EXPECT_EQ(none.EncryptBuf(buf, 8, buf), -1);
    EXPECT_EQ(none.DecryptBuf(buf, 32, buf), -1);
    // A failed choice must not make the session ready: a number outside 0 to 5 and an empty key
    // are both refused.
    EXPECT_EQ(none.SelectAlgo(6, "k", 1), -1);
    EXPECT_EQ(none.SelectAlgo(-1, "k", 1), -1);
    EXPECT_EQ(none.SelectAlgo(0, "k", 0), -1);
    EXPECT_FALSE(none.IsReady());

    TSession s;
    ASSERT_EQ(s.SelectAlgo(0, "key", 3), 0);
    // The shortest valid message is 32 bytes, an IV and one block. So 0 to 31 are too short, 16
    // being an IV without data, while 33 and 47 are not whole blocks.
    for (unsigned len : {0u, 1u, 16u, 31u, 33u, 47u}) {
        uint8_t data[64];
        for (int i = 0; i < 64; ++i)
            data[i] = uint8_t(i);
        EXPECT_EQ(s.DecryptBuf(data, len, data), -1) << len;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(data[i], uint8_t(i));
    }
}

namespace {

// Lets the smart pointer free the key, also when an ASSERT leaves the test early.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Reads the records with OpenSSL alone, as a peer would.
Pkey OpenSslKeyFrom(const R_RSA_PRIVATE_KEY& k, bool withPrivate)
{
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    std::vector<BIGNUM*> held; // the builder keeps pointers until to_param
    // The fields are read as big-endian numbers over their full width, so a smaller value needs
    // leading zeros: an exponent of 65537 takes the last three of its 128 bytes.
    auto push = [&](const char* name, const uint8_t* p, int n) {
        held.push_back(BN_bin2bn(p, n, nullptr));
        OSSL_PARAM_BLD_push_BN(bld, name, held.back());
    };
    push(OSSL_PKEY_PARAM_RSA_N, k.modulus, 128);
    push(OSSL_PKEY_PARAM_RSA_E, k.publicExponent, 128);
    if (withPrivate) {
        push(OSSL_PKEY_PARAM_RSA_D, k.exponent, 128);
        push(OSSL_PKEY_PARAM_RSA_FACTOR1, k.prime[0], 64);
        push(OSSL_PKEY_PARAM_RSA_FACTOR2, k.prime[1], 64);
        push(OSSL_PKEY_PARAM_RSA_EXPONENT1, k.primeExponent[0], 64);
        push(OSSL_PKEY_PARAM_RSA_EXPONENT2, k.primeExponent[1], 64);
        push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, k.coefficient, 64);
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // The key stays null when OpenSSL rejects the numbers, so callers check the result before
    // using it.
    EVP_PKEY_fromdata(ctx, &key, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : held)
        BN_free(b);
    return Pkey(key);
}

} // namespace

class TRsaPair : public testing::Test {
protected:
    // Runs once before the first test of the fixture, since making an RSA key is slow. The records
    // are static for that reason and must not be changed by a test.
    static void SetUpTestSuite()
    {
        TRsa rsa(1024, 0);
        ASSERT_EQ(rsa.R_GeneratePEMKeys(&s_pub, &s_priv), 0);
    }
    static R_RSA_PUBLIC_KEY s_pub;
    static R_RSA_PRIVATE_KEY s_priv;
};
R_RSA_PUBLIC_KEY TRsaPair::s_pub;
R_RSA_PRIVATE_KEY TRsaPair::s_priv;

TEST_F(TRsaPair, RecordsHoldAKeyPairOpenSslAccepts)
{
    EXPECT_EQ(RsaRecordBits(&s_pub), 1024u);
    EXPECT_EQ(RsaRecordBits(&s_priv), 1024u);
    EXPECT_EQ(std::memcmp(s_pub.modulus, s_priv.modulus, 128), 0);
    EXPECT_EQ(std::memcmp(s_pub.exponent, s_priv.publicExponent, 128), 0);
    EXPECT_EQ(s_pub.modulus[0] & 0x80, 0x80); // full 1024 bits, big-endian
    Pkey key = OpenSslKeyFrom(s_priv, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1024);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    // Goes beyond loading the key: OpenSSL checks here that the private and the public half belong
    // together.
    EXPECT_EQ(EVP_PKEY_pairwise_check(ctx), 1);
    EVP_PKEY_CTX_free(ctx);
}

TEST_F(TRsaPair, OpenSslAndTRsaUnderstandEachOther)
{
    Pkey key = OpenSslKeyFrom(s_priv, true);
    ASSERT_TRUE(key);
    const std::string secret = "0123456789abcdef0123456789abcdef";
    // OpenSSL enciphers, TRsa deciphers in place.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING), 1);
    uint8_t block[128];
    size_t n = sizeof(block);
    ASSERT_EQ(EVP_PKEY_encrypt(ctx, block, &n, reinterpret_cast<const uint8_t*>(secret.data()), secret.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    // Made for 512 bits on purpose of the check below: the 1024-bit record passed in, not the size
    // given here, has to decide the block length.
    TRsa rsa(512, 0);
    ASSERT_EQ(rsa.RSAPrivateBuf(block, int(n), &s_priv), int(secret.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), secret.size()), secret);

    // TRsa enciphers (two blocks), OpenSSL deciphers.
    const std::string longer(100, 'z');
    std::vector<uint8_t> buf(size_t(TRsa::PublicOutputSize(int(longer.size()), &s_pub)));
    // OAEP with its default SHA-1 takes 42 of the 128 bytes, which leaves 86 for text. So 100
    // bytes need two blocks, 256 bytes of output.
    ASSERT_EQ(buf.size(), 256u);
    std::copy(longer.begin(), longer.end(), buf.begin());
    ASSERT_EQ(rsa.RSAPublicBuf(buf.data(), int(longer.size()), &s_pub), 256);
    std::string back;
    // Each block is an RSA message of its own, so OpenSSL deciphers them one by one and the pieces
    // are joined in order.
    for (int b = 0; b < 2; ++b) {
        EVP_PKEY_CTX* d = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
        EVP_PKEY_decrypt_init(d);
        EVP_PKEY_CTX_set_rsa_padding(d, RSA_PKCS1_OAEP_PADDING);
        uint8_t out[128];
        size_t m = sizeof(out);
        ASSERT_EQ(EVP_PKEY_decrypt(d, out, &m, buf.data() + 128 * b, 128), 1);
        back.append(reinterpret_cast<char*>(out), m);
        EVP_PKEY_CTX_free(d);
    }
    EXPECT_EQ(back, longer);
    // And back through TRsa.
    ASSERT_EQ(rsa.RSAPrivateBuf(buf.data(), 256, &s_priv), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 100), longer);
}

TEST_F(TRsaPair, DamagedRecordsAndBlocksAreRefused)
{
    TRsa rsa(1024, 0);
    uint8_t block[256] = {};
    struct Case {
        const char* what;
        uint32_t bits;
        int length;
    } cases[] = {
        {"no bits", 0, 128},
        {"too many bits", 2048, 128},
        {"bits not the modulus", 1000, 128},
        {"partial block", 1024, 100},
        {"empty", 1024, 0},
    };
    // Each case damages a copy of the shared record or the length. 1000 bits would fit the fields
    // but contradicts the modulus, whose top bit is set. The 0x5A filling shows whether a refused
    // call wrote to the block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        R_RSA_PRIVATE_KEY priv = s_priv;
        priv.bits = c.bits;
        std::memset(block, 0x5A, sizeof(block));
        EXPECT_EQ(rsa.RSAPrivateBuf(block, c.length, &priv), -1);
        EXPECT_EQ(block[0], 0x5A);
        R_RSA_PUBLIC_KEY pub = s_pub;
        pub.bits = c.bits;
        // The two cases with 1024 bits differ only in the length of the enciphered block, which
        // has no meaning for enciphering, so they are left out here.
        if (c.bits != 1024) {
            EXPECT_EQ(rsa.RSAPublicBuf(block, 16, &pub), -1);
        }
    }
    // A block that is not ours does not decipher.
    std::memset(block, 0x11, sizeof(block));
    // As a number this block is below the modulus, which starts with a set bit, so its size alone
    // does not rule it out; the padding has to.
    EXPECT_EQ(rsa.RSAPrivateBuf(block, 128, &s_priv), -1);
}

TEST(TRsa, GeneratesTheSizeAskedFor)
{
    for (int bits : {512, 768}) {
        TRsa rsa(bits, 0);
        R_RSA_PUBLIC_KEY pub;
        R_RSA_PRIVATE_KEY priv;
        ASSERT_EQ(rsa.R_GeneratePEMKeys(&pub, &priv), 0);
        EXPECT_EQ(int(pub.bits), bits);
        EXPECT_EQ(int(priv.bits), bits);
        uint8_t buf[128] = "key";
        const int n = rsa.RSAPublicBuf(buf, 3, &pub);
        // One block is as long as the modulus: 64 bytes for 512 bits and 96 for 768, both within
        // buf.
        ASSERT_EQ(n, bits / 8);
        EXPECT_EQ(rsa.RSAPrivateBuf(buf, n, &priv), 3);
        EXPECT_EQ(std::memcmp(buf, "key", 3), 0);
    }
    TRsa clamp(4096, 0);
    // A larger request is cut to 1024 bits, the size whose modulus fills the 128 bytes read from a
    // record.
    EXPECT_EQ(clamp.GetBits(), 1024);
}
