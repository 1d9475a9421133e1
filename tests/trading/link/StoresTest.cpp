/*
 * Checks the order log, the digit disguise and the key-pair cache by looking at the bytes they
 * leave behind. The log test deciphers its file with the log's own key, and a separate test
 * compares that cipher with OpenSSL's block function. The cache tests share a fixture that points
 * QOR_CONFIG_DIR at a temporary folder, save a generated pair and then read, damage or replace the
 * stored value. One of them starts this program again as a child, which finds the same folder
 * through QOR_KEYCACHE_DIR, to show that a pair outlives its process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include "platform/reg/Registry.h"
#include "shared/Blowfish.h"
#include "tests/support/TempFolder.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/OrderLog.h"
#include "shared/SessionCrypto.h"
#include "trading/link/WtSession.h"

namespace {

// Builds the value from single bytes, so the host's byte order does not matter: 78 56 34 12 gives
// 0x12345678.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(OrderLogKey, CBlowfishMatchesOpenSslWithLittleEndianHalves)
{
    // The lengths run from 1 to 55 characters, from a key the schedule must repeat many times to
    // one just under Blowfish's 56-byte limit.
    const char* keys[] = {"WeGoNorthWhenRiversRun", "abcdefghijklmnopqrstuv", "K", "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        uint8_t buf[64];
        for (int i = 0; i < 64; ++i)
            buf[i] = uint8_t(i * 13 + 1);
        uint8_t expect[64];
        BF_KEY bf;
        BF_set_key(&bf, int(std::strlen(key)), reinterpret_cast<const unsigned char*>(key));
        for (int b = 0; b < 64; b += 8) {
            // BF_encrypt works on two 32-bit numbers and leaves byte order to the caller, so
            // loading and storing the halves little-endian is what settles the format compared
            // here.
            BF_LONG halves[2] = {Le32(buf + b), Le32(buf + b + 4)};
            BF_encrypt(halves, &bf);
            PutLe32(expect + b, halves[0]);
            PutLe32(expect + b + 4, halves[1]);
        }
        CBlowfish fish(key, uint16_t(std::strlen(key)));
        ASSERT_EQ(fish.EncryptBuffer(buf, 64), 1);
        EXPECT_EQ(std::memcmp(buf, expect, 64), 0);
    }
}

TEST(OrderLog, RecordsAreAppendedEnciphered)
{
    qortest::TempFolder dir;
    const std::string path = (dir.path() / "QorWtInfo.dat").string();
    SetOrderLogPath(path.c_str());
    g_wtSession.customerAccount = "12345678901234567890123";
    EXPECT_EQ(AppendOrderLog("1234567890123456789012345", 0, nullptr), 1);
    EXPECT_EQ(AppendOrderLog("A1", 0, nullptr), 1);
    const std::string bytes = dir.read("QorWtInfo.dat");
    ASSERT_EQ(bytes.size(), 128u);
    CBlowfish fish(OrderLogKey().data(), uint16_t(OrderLogKey().size()));
    std::string first = bytes.substr(0, 64), second = bytes.substr(64);
    fish.DecryptBuffer(first.data(), 64);
    fish.DecryptBuffer(second.data(), 64);
    // The record is 20 bytes of the first argument, 20 of the account, 8 digits, a zero and 15
    // zero bytes, 64 in all. The 25 and 23 characters given are cut to 20.
    EXPECT_EQ(first.substr(0, 20), "12345678901234567890"); // no terminator inside
    EXPECT_EQ(first.substr(20, 20), "12345678901234567890");
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first[48], '\0');
    EXPECT_TRUE(std::all_of(first.begin() + 40, first.begin() + 48, [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(first.substr(49), std::string(15, '\0'));
    EXPECT_EQ(std::string(second.c_str()), "A1");

    // A folder that does not exist: failure with a reason.
    SetOrderLogPath((dir.path() / "missing" / "QorWtInfo.dat").string().c_str());
    char reason[99] = "";
    EXPECT_EQ(AppendOrderLog("x", 1, reason), 0);
    EXPECT_GT(std::strlen(reason), 0u);
    // Path and account are global, so they are reset before the folder goes away with dir.
    SetOrderLogPath(nullptr);
    g_wtSession.customerAccount.clear();
}

TEST(AccountDisguise, DigitsMapByTheFixedTable)
{
    char a[] = "0123456789";
    DisguiseAccountDigits(a, 10);
    // Index (d * 3 / 2) % 10: 0 0 3 4 6 7 9 0 2 3.
    EXPECT_STREQ(a, "KQMTXJHKZM");
    char b[] = "77";
    // The count limits the change to the first character: 7 * 3 / 2 is 10, index 0, which is K,
    // and the second 7 stays.
    DisguiseAccountDigits(b, 1);
    EXPECT_STREQ(b, "K7");
}

class KeyPairCache : public testing::Test {
protected:
    void SetUp() override
    {
        const char* given = std::getenv("QOR_KEYCACHE_DIR");
        m_child = given != nullptr;
        if (!m_child) {
            m_dir = std::make_unique<qortest::TempFolder>();
            setenv("QOR_CONFIG_DIR", m_dir->path().string().c_str(), 1);
        } else {
            setenv("QOR_CONFIG_DIR", given, 1);
        }
    }
    void TearDown() override
    {
        if (!m_child)
            unsetenv("QOR_CONFIG_DIR");
    }
    static SecurityRecord MakePair(int index, int kind)
    {
        SecurityRecord r{};
        r.rsaSizeIndex = uint8_t(index);
        r.clientKind = uint8_t(kind);
        CSessionCrypto c;
        // GenerateKeyPair takes no argument, so the session object must have been given r before
        // it runs.
        EXPECT_EQ(c.ApplySecurityRecord(&r), 1);
        EXPECT_EQ(c.GenerateKeyPair(), 0);
        return r;
    }
    bool m_child = false;
    std::unique_ptr<qortest::TempFolder> m_dir;
};

TEST_F(KeyPairCache, SurvivesARestartAndIsStoredSealed)
{
    if (m_child) {
        // The second process: reads what the first one wrote.
        SecurityRecord r{};
        // Index and kind repeat the parent's MakePair(4, 1), because a cached pair that does not
        // fit the record is refused.
        r.rsaSizeIndex = 4;
        r.clientKind = 1;
        ASSERT_EQ(LoadCachedKeyPair(&r), 1);
        std::printf("modulus %02x%02x\n", r.publicKey.modulus[0], r.publicKey.modulus[1]);
        return;
    }
    const SecurityRecord saved = MakePair(4, 1);
    SaveCachedKeyPair(&saved);
    plat::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Microsoft\\WDremWT"), 0);
    std::string raw;
    ASSERT_EQ(key.GetBinary("Asymmetric", raw), 0);
    EXPECT_NE(raw.size(), 968u);
    EXPECT_EQ(raw.find(std::string(reinterpret_cast<const char*>(saved.privateKey.exponent), 16)), std::string::npos);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable the child would take the parent's branch and start a child of its own,
    // and so on.
    env.insert("QOR_KEYCACHE_DIR", QString::fromStdString(m_dir->path().string()));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeyPairCache.SurvivesARestartAndIsStoredSealed"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    char expect[32];
    std::snprintf(expect, sizeof(expect), "modulus %02x%02x", saved.publicKey.modulus[0], saved.publicKey.modulus[1]);
    EXPECT_NE(child.readAllStandardOutput().toStdString().find(expect), std::string::npos);
}

TEST_F(KeyPairCache, UnusableCachesAreRefused)
{
    // This test rewrites the stored value, which in a child run would be the parent's.
    if (m_child)
        GTEST_SKIP() << "a child run of the restart test";
    const SecurityRecord saved = MakePair(4, 1);
    SaveCachedKeyPair(&saved);
    plat::RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Microsoft\\WDremWT"), 0);
    std::string sealed;
    key.GetBinary("Asymmetric", sealed);

    SecurityRecord r{};
    r.rsaSizeIndex = 4;
    ASSERT_EQ(LoadCachedKeyPair(&r), 1);
    // Only the index was set in r, yet all 968 bytes must match, so loading also brings back
    // clientKind 1.
    EXPECT_EQ(std::memcmp(&r, &saved, 968), 0);

    // A market-data client uses its own key.
    SecurityRecord hq{};
    hq.rsaSizeIndex = 4;
    hq.clientKind = 2;
    EXPECT_EQ(LoadCachedKeyPair(&hq), 0);

    // Short keys allowed and the gateway asks for 512 bits: the cached
    // 1024-bit pair does not fit.
    CSessionCrypto::SetAllowShortRsaKeys(true);
    SecurityRecord small{};
    small.rsaSizeIndex = 2;
    EXPECT_EQ(LoadCachedKeyPair(&small), 0);
    CSessionCrypto::SetAllowShortRsaKeys(false);
    EXPECT_EQ(LoadCachedKeyPair(&small), 1);

    // The altered value keeps its length and differs in one bit of byte 20, so a length check
    // alone could not refuse it.
    struct Case {
        const char* what;
        std::string value;
    } cases[] = {
        {"truncated", sealed.substr(0, sealed.size() - 5)},
        {"altered", std::string(sealed).replace(20, 1, 1, char(sealed[20] ^ 1))},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        key.SetBinary("Asymmetric", c.value);
        SecurityRecord fresh{};
        fresh.rsaSizeIndex = 4;
        EXPECT_EQ(LoadCachedKeyPair(&fresh), 0);
        EXPECT_EQ(fresh.publicKey.bits, 0u);
    }
    // An unsealed pair of an older client is taken and sealed at once.
    key.SetBinary("Asymmetric", std::string(reinterpret_cast<const char*>(&saved), 968));
    SecurityRecord legacy{};
    legacy.rsaSizeIndex = 4;
    EXPECT_EQ(LoadCachedKeyPair(&legacy), 1);
    std::string now;
    key.GetBinary("Asymmetric", now);
    // Nothing but the load ran since the plain 968 bytes were written, so a different size shows
    // that loading stored the sealed form.
    EXPECT_NE(now.size(), 968u);
}
