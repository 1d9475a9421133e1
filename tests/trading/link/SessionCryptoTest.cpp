/*
 * Exercises the session cipher from both ends of the link. The tests play the gateway with
 * OpenSSL: they seal a session key to the public key in a SecurityRecord, and CSessionCrypto opens
 * it with InstallSessionKey. The order is fixed: apply a record, have a key pair in it, install
 * the session key, then encipher or decipher messages in place. The last test covers a separate
 * use, where a context makes its own local key and keeps passwords enciphered in memory.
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

#include "shared/SessionCrypto.h"

namespace {

// The gateway's side, on OpenSSL alone: the public key from the record.
EVP_PKEY* PublicKeyFromRecord(const R_RSA_PUBLIC_KEY& k)
{
    // Both numbers are stored big-endian in 128 bytes; leading zeros do no harm, so a short
    // exponent needs no trimming.
    BIGNUM* n = BN_bin2bn(k.modulus, 128, nullptr);
    BIGNUM* e = BN_bin2bn(k.exponent, 128, nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    // The builder refers to n and e until this call, so they may be freed only afterwards.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(n);
    BN_free(e);
    // The caller owns the key and has to free it.
    return key;
}

// Does the gateway's part of the key exchange: enciphers the session key with OAEP padding under
// the record's public key. The result is as long as the modulus, 128 bytes for a 1024-bit key, so
// the 256-byte buffer is cut to the length OpenSSL reports.
std::vector<uint8_t> SealSessionKey(const R_RSA_PUBLIC_KEY& pub, const std::string& sessionKey)
{
    EVP_PKEY* key = PublicKeyFromRecord(pub);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
    std::vector<uint8_t> out(256);
    size_t n = out.size();
    EVP_PKEY_encrypt(ctx, out.data(), &n, reinterpret_cast<const uint8_t*>(sessionKey.data()), sessionKey.size());
    out.resize(n);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i])
            return false;
    }
    return true;
}

} // namespace

// Shares one generated RSA key pair between the tests, since making one is slow. GenerateKeyPair
// writes the pair into the applied record, so the record outlives the context that made it, and
// Bind can give copies to new contexts.
class LinkContext : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_record = new SecurityRecord{};
        s_record->rsaSizeIndex = 4;
        s_record->clientKind = 1;
        CSessionCrypto crypto;
        ASSERT_EQ(crypto.ApplySecurityRecord(s_record), 1);
        ASSERT_EQ(crypto.GenerateKeyPair(), 0);
    }
    static void TearDownTestSuite() { delete s_record; }

    // A context bound to a copy of the shared key pair with these options.
    void Bind(CSessionCrypto& c, SecurityRecord& r, int cipher, int digestFlag, int digestAlgo, const std::string& sessionKey)
    {
        // The context keeps working on the record it was given, so r must live as long as c is
        // used. Callers declare their records before their contexts for this reason.
        r = *s_record;
        r.cipherAlgo = uint8_t(cipher);
        r.digestFlag = uint8_t(digestFlag);
        r.digestAlgo = uint8_t(digestAlgo);
        ASSERT_EQ(c.ApplySecurityRecord(&r), 1);
        std::vector<uint8_t> block = SealSessionKey(r.publicKey, sessionKey);
        ASSERT_EQ(c.InstallSessionKey(block.data(), int(block.size())), 1);
        // The opened session key must not stay behind in the work buffer.
        EXPECT_TRUE(AllZero(c.KeyScratch(), 256));
    }

    static SecurityRecord* s_record;
};
SecurityRecord* LinkContext::s_record = nullptr;

TEST_F(LinkContext, MessagesRoundTripWithAndWithoutDigest)
{
    // A digest is added only when the flag is 1 and the request argument is 1; the last two cases
    // leave out one condition each.
    struct Case {
        int cipher, digestFlag, digestAlgo;
        char request;
    } cases[] = {{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {4, 1, 3, 1}, {5, 1, 4, 1}, {0, 0, 0, 1}, {2, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cipher << "/" << c.digestFlag << "/" << c.digestAlgo << "/" << int(c.request));
        SecurityRecord client{}, gateway{};
        CSessionCrypto a, b;
        Bind(a, client, c.cipher, c.digestFlag, c.digestAlgo, "0123456789abcdef");
        Bind(b, gateway, c.cipher, c.digestFlag, c.digestAlgo, "0123456789abcdef");
        const std::string msg = "WT 202 order body";
        // Encryption is done in place and makes the message longer, so the buffer needs room
        // beyond the text.
        std::vector<uint8_t> buf(msg.size() + CSessionCrypto::kMaxOutgoingGrowth);
        std::memcpy(buf.data(), msg.data(), msg.size());
        const int n = a.EncryptOutgoing(buf.data(), int(msg.size()), c.request, int(buf.size()));
        ASSERT_GT(n, int(msg.size()));
        const bool digested = c.digestFlag == 1 && c.request == 1;
        // The 17-byte message is padded to 32; with 16 bytes in front and a 28-byte digest that
        // makes 76, which leaves 12 over a multiple of 16.
        EXPECT_EQ(n % 16 != 0, digested && (c.digestAlgo == 1 || c.digestAlgo == 3)); // 28-byte digests
        const int m = b.DecryptIncoming(buf.data(), n, c.request);
        ASSERT_EQ(m, int(msg.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), size_t(m)), msg);
    }
}

TEST_F(LinkContext, OneFlippedByteIsRefusedAndNothingDeciphered)
{
    SecurityRecord client{}, gateway{};
    CSessionCrypto a, b;
    Bind(a, client, 1, 1, 0, "session key of the day");
    Bind(b, gateway, 1, 1, 0, "session key of the day");
    const std::string msg(100, 'm');
    std::vector<uint8_t> sent(200);
    std::memcpy(sent.data(), msg.data(), msg.size());
    const int n = a.EncryptOutgoing(sent.data(), int(msg.size()), 1);
    // 16 bytes in front, the 100-byte text padded to 112, and a 32-byte digest: 160 in all.
    ASSERT_EQ(n, 16 + 112 + 32);
    // Both ends of each section: 0 and 15 in the front bytes, 16 and 127 in the enciphered text,
    // 128 and 159 in the digest, with 100 in the middle.
    for (int at : {0, 15, 16, 100, n - 33, n - 32, n - 1}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> buf(sent.begin(), sent.begin() + n);
        buf[size_t(at)] ^= 0x01;
        const std::vector<uint8_t> before = buf;
        EXPECT_EQ(b.DecryptIncoming(buf.data(), n, 1), -1);
        // An unchanged buffer shows that the digest is checked before the in-place decryption
        // begins.
        EXPECT_EQ(buf, before);
    }
    // Too short for the digest; or not a whole number of blocks.
    EXPECT_EQ(b.DecryptIncoming(sent.data(), 31, 1), -1);
    EXPECT_EQ(b.DecryptIncoming(sent.data(), 0, 1), -1);
    // Capacity checked.
    EXPECT_EQ(a.EncryptOutgoing(sent.data(), 100, 1, 159), -1);
}

// One context enciphers and the other deciphers under the same session key, which works only if
// both cipher bytes lead to the same algorithm. No digest is used, so the cipher alone decides the
// outcome.
TEST_F(LinkContext, CipherByteOneAndZeroBothSelectAlgorithmZero)
{
    SecurityRecord r1{}, r0{};
    CSessionCrypto one, zero;
    Bind(one, r1, 1, 0, 0, "k");
    Bind(zero, r0, 0, 0, 0, "k");
    uint8_t buf[64] = "text";
    const int n = one.EncryptOutgoing(buf, 4, 0);
    EXPECT_EQ(zero.DecryptIncoming(buf, n, 0), 4);
    EXPECT_EQ(std::memcmp(buf, "text", 4), 0);
}

TEST_F(LinkContext, BadRecordsAndKeyBlocksFailClearly)
{
    CSessionCrypto c;
    SecurityRecord r = *s_record;
    r.rsaSizeIndex = 5;
    EXPECT_EQ(c.ApplySecurityRecord(&r), 0);
    // A refused record must not leave the context able to make a key.
    EXPECT_NE(c.GenerateKeyPair(), 0);
    r.rsaSizeIndex = 4;
    r.digestFlag = 1;
    r.digestAlgo = 77;
    EXPECT_EQ(c.ApplySecurityRecord(&r), 0);
    r.digestAlgo = 0;
    r.cipherAlgo = 9;
    // An unknown cipher passes here, unlike an unknown digest, and is refused only when the
    // session key is installed.
    ASSERT_EQ(c.ApplySecurityRecord(&r), 1);
    std::vector<uint8_t> block = SealSessionKey(r.publicKey, "key");
    EXPECT_EQ(c.InstallSessionKey(block.data(), int(block.size())), 0); // unknown cipher
    EXPECT_FALSE(c.HasSessionKey());
    r.cipherAlgo = 0;
    // 128 bytes is the right length for a 1024-bit key, so this fails on its content; the call
    // with 100 fails on its length.
    std::vector<uint8_t> junk(128, 0x42);
    EXPECT_EQ(c.InstallSessionKey(junk.data(), 128), 0);
    EXPECT_EQ(c.InstallSessionKey(junk.data(), 100), 0);
    EXPECT_TRUE(AllZero(c.KeyScratch(), 256));
    uint8_t buf[64] = {};
    // Without an installed session key both directions must fail and not pass plain text through.
    EXPECT_EQ(c.EncryptOutgoing(buf, 8, 1), -1);
    EXPECT_EQ(c.DecryptIncoming(buf, 32, 1), -1);
}

// The setting is static and so shared by all contexts; it is put back to false at the end for
// later tests. Index 2, for example, means 1024 bits by default and 512 once short keys are
// allowed, while an index above 4 gives 0 either way.
TEST(KeySize, ShortKeysOnlyWithTheSetting)
{
    struct Case {
        int index;
        int strict, allowed;
    } cases[] = {{0, 1024, 128}, {1, 1024, 256}, {2, 1024, 512}, {3, 1024, 768}, {4, 1024, 1024}, {5, 0, 0}, {255, 0, 0}};
    for (const Case& c : cases) {
        CSessionCrypto::SetAllowShortRsaKeys(false);
        EXPECT_EQ(CSessionCrypto::EffectiveBits(c.index), c.strict) << c.index;
        CSessionCrypto::SetAllowShortRsaKeys(true);
        EXPECT_EQ(CSessionCrypto::EffectiveBits(c.index), c.allowed) << c.index;
    }
    CSessionCrypto::SetAllowShortRsaKeys(false);
    // An index asking for 512 bits still gets a 1024-bit pair.
    SecurityRecord r{};
    r.rsaSizeIndex = 2;
    CSessionCrypto c;
    ASSERT_EQ(c.ApplySecurityRecord(&r), 1);
    ASSERT_EQ(c.GenerateKeyPair(), 0);
    EXPECT_EQ(r.publicKey.bits, 1024u);
}

TEST(LocalContext, PasswordsStayEncipheredAndFitTheirRecord)
{
    CSessionCrypto local;
    local.CreateLocalKey();
    EXPECT_TRUE(AllZero(local.KeyScratch(), 256));
    // A length of 0 is a successful no-op that leaves the buffer alone.
    uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(local.EncryptLocal(untouched, 0), 0);
    EXPECT_EQ(local.DecryptLocal(untouched, 0), 0);
    EXPECT_EQ(untouched[0], 1);

    for (const std::string& pwd : {std::string("1"), std::string("12345678"), std::string(31, 'p')}) {
        SecurePwdRecord rec{};
        const int n = local.EncryptRecord(rec, pwd.data(), int(pwd.size()));
        ASSERT_GT(n, 0);
        EXPECT_LE(n, 50);
        // Only passwords longer than 4 are compared, as a single enciphered byte could equal the
        // plain one by chance.
        EXPECT_EQ(std::memcmp(rec.text, pwd.data(), pwd.size()) == 0 && pwd.size() > 4, false);
        // The use pattern: decipher in place, use, encipher again.
        ASSERT_EQ(local.DecryptRecord(rec), int(pwd.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.text), pwd.size()), pwd);
        // The length has to be stored again, because it changes between plain and enciphered size
        // on every turn.
        rec.length = local.EncryptLocal(rec.text, rec.length);
        EXPECT_EQ(int(rec.length), n); // a copy: the packed field is unaligned
    }
    SecurePwdRecord tooLong{};
    // 31 characters is the longest password that fits; 32 is refused.
    EXPECT_EQ(local.EncryptRecord(tooLong, std::string(32, 'x').data(), 32), -1);
    SecurePwdRecord damaged{};
    // One more than the 50 bytes that enciphered text may take.
    damaged.length = 51;
    EXPECT_EQ(local.DecryptRecord(damaged), -1);
    // Two contexts make different keys.
    CSessionCrypto other;
    other.CreateLocalKey();
    SecurePwdRecord rec{};
    local.EncryptRecord(rec, "secret", 6);
    SecurePwdRecord copy = rec;
    const int got = other.DecryptRecord(copy);
    // A wrong key may be noticed as an error or yield garbage of some length; both are accepted,
    // but not the password itself.
    EXPECT_TRUE(got != 6 || std::memcmp(copy.text, "secret", 6) != 0);
}
