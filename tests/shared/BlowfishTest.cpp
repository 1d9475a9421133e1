/*
 * Checks CBlowfish against published vectors and against OpenSSL, comparing both the encrypted
 * blocks and the key tables. Byte order needs care: the vectors and OpenSSL read each 4-byte half
 * big-endian, while the buffer calls of CBlowfish take it little-endian, so SwapHalves stands
 * between the two. Several tests compare whole objects with memcmp. That works only as long as
 * equally keyed objects hold the same bytes throughout, so a new member such as a pointer or a
 * counter could break them.
 */
#include "shared/Blowfish.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Takes two digits per byte; a single digit left at the end is ignored.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The bytes 01 23 45 67 give 0x01234567. The casts come before the shifts because a byte of 0x80
// or more, shifted by 24 as an int, would not fit.
uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reverses each 4-byte half, turning the published big-endian block layout
// into ours.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> b)
{
    // 01 23 45 67 becomes 67 45 23 01. Doing it twice restores the input, so the same function
    // serves both directions.
    for (size_t i = 0; i + 4 <= b.size(); i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
    }
    return b;
}

// Hex texts: the plaintext and ciphertext are one 8-byte block each, while the key may have
// another length.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published ECB vectors (key, plaintext, ciphertext; big-endian halves).
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    // Variable key lengths.
    {"f0", "fedcba9876543210", "f9ad597c49db005e"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
};

// Without a key the object holds the starting tables that SetKey later works over. The first and
// last entries of both tables are checked, so a shifted or short table shows.
TEST(Blowfish, InitialBoxesArePiDigits)
{
    CBlowfish bf;
    EXPECT_EQ(bf.P[0], 0x243f6a88u);
    EXPECT_EQ(bf.P[17], 0x8979fb1bu);
    EXPECT_EQ(bf.S[0][0], 0xd1310ba6u);
    EXPECT_EQ(bf.S[3][255], 0x3ac372e6u);
}

TEST(Blowfish, PublishedVectorsAndOpenSsl)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        const auto key = FromHex(v.key);
        const auto plain = FromHex(v.plain);
        const auto cipher = FromHex(v.cipher);

        CBlowfish bf(key.data(), uint16_t(key.size()));
        // The block calls take the halves as numbers, so no bytes need swapping here. They work in
        // place: the decryption below starts from the ciphertext just checked.
        uint32_t l = Be32(plain.data());
        uint32_t r = Be32(plain.data() + 4);
        bf.EncryptBlock(&l, &r);
        EXPECT_EQ(l, Be32(cipher.data()));
        EXPECT_EQ(r, Be32(cipher.data() + 4));
        bf.DecryptBlock(&l, &r);
        EXPECT_EQ(l, Be32(plain.data()));
        EXPECT_EQ(r, Be32(plain.data() + 4));

        // Buffers hold the halves little-endian.
        auto buf = SwapHalves(plain);
        // Returns 1 for an accepted length, and encrypts the buffer in place.
        ASSERT_EQ(bf.EncryptBuffer(buf.data(), 8), 1);
        EXPECT_EQ(buf, SwapHalves(cipher));

        BF_KEY ref;
        BF_set_key(&ref, int(key.size()), key.data());
        uint8_t out[8];
        BF_ecb_encrypt(plain.data(), out, &ref, BF_ENCRYPT);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), cipher);
        // Compares the key schedules themselves, not just one block. This relies on both sides
        // storing P and S as 32-bit words in the same order.
        EXPECT_EQ(0, std::memcmp(bf.P, ref.P, sizeof(bf.P)));
        EXPECT_EQ(0, std::memcmp(bf.S, ref.S, sizeof(bf.S)));
    }
}

TEST(Blowfish, LongBufferAgreesWithOpenSsl)
{
    const std::string key = "a caller key of 24 chars";
    std::vector<uint8_t> data(4096 + 8); // an odd number of blocks
    // A fixed seed gives the same data on each run.
    std::mt19937 rng(7);
    for (auto& b : data)
        b = uint8_t(rng());

    CBlowfish bf(key.data(), uint16_t(key.size()));
    auto ours = SwapHalves(data);
    ASSERT_EQ(bf.EncryptBuffer(ours.data(), uint32_t(ours.size())), 1);

    BF_KEY ref;
    BF_set_key(&ref, int(key.size()), reinterpret_cast<const uint8_t*>(key.data()));
    std::vector<uint8_t> theirs(data.size());
    // BF_ecb_encrypt handles one block of 8 bytes per call, so the loop does the stepping that
    // EncryptBuffer does itself.
    for (size_t i = 0; i < data.size(); i += 8)
        BF_ecb_encrypt(data.data() + i, theirs.data() + i, &ref, BF_ENCRYPT);
    EXPECT_EQ(ours, SwapHalves(theirs));

    ASSERT_EQ(bf.DecryptBuffer(ours.data(), uint32_t(ours.size())), 1);
    EXPECT_EQ(ours, SwapHalves(data));
}

TEST(Blowfish, KeyIsTakenCyclically)
{
    const std::string k12 = "Qor12345abcd";
    const std::string k24 = k12 + k12;
    CBlowfish a(k12.data(), uint16_t(k12.size()));
    CBlowfish b(k24.data(), uint16_t(k24.size()));
    // The schedule mixes in 72 key bytes and starts over when the key runs out: 12 bytes go in six
    // times, 24 bytes three times, and the result is the same.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(CBlowfish)));

    // One character less shifts each repetition, so the tables must differ.
    CBlowfish c(k12.data(), uint16_t(k12.size() - 1));
    EXPECT_NE(0, std::memcmp(&a, &c, sizeof(CBlowfish)));
}

TEST(Blowfish, LengthRule)
{
    const char key[] = "secret";
    CBlowfish bf(key, 6);
    // None of these is a multiple of 8. The call must refuse the whole length: with 17, even the
    // two complete blocks stay as they were.
    for (uint32_t len : {1u, 7u, 12u, 15u, 17u}) {
        SCOPED_TRACE(len);
        // Longer than the largest length tried, so a write past the stated length would show as
        // well.
        std::vector<uint8_t> buf(24, 0x5a);
        const auto before = buf;
        EXPECT_EQ(bf.EncryptBuffer(buf.data(), len), 0);
        EXPECT_EQ(bf.DecryptBuffer(buf.data(), len), 0);
        EXPECT_EQ(buf, before);
    }
    // Zero is a multiple of 8 and counts as success; nothing is read, so null is accepted.
    EXPECT_EQ(bf.EncryptBuffer(nullptr, 0), 1);
    EXPECT_EQ(bf.DecryptBuffer(nullptr, 0), 1);
}

TEST(Blowfish, RoundTripAndEcbBlocks)
{
    const char key[] = "0123456789abcdefghij";
    CBlowfish bf(key, 20);
    // 37 blocks, 296 bytes.
    std::vector<uint8_t> data(8 * 37);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31 + 5);
    // Two equal blocks stay equal: no chaining.
    std::memcpy(data.data() + 8, data.data(), 8);

    auto buf = data;
    ASSERT_EQ(bf.EncryptBuffer(buf.data(), uint32_t(buf.size())), 1);
    EXPECT_NE(buf, data);
    // Equal plaintext blocks must give equal ciphertext blocks, which chaining would prevent.
    EXPECT_EQ(0, std::memcmp(buf.data(), buf.data() + 8, 8));
    ASSERT_EQ(bf.DecryptBuffer(buf.data(), uint32_t(buf.size())), 1);
    EXPECT_EQ(buf, data);
}

// A schedule set again on fresh boxes is the one worked out the first time,
// whatever was keyed in between; keys longer than 72 bytes are always worked
// out, so a short key repeated past 72 bytes gives the reference.
TEST(Blowfish, RepeatedKeysGiveTheirOwnSchedule)
{
    // Repeats the key until it is longer than 72 bytes: a 12-byte key seven times, 84 bytes. The
    // first 72 are what the short key gives when taken cyclically, so both must lead to the same
    // tables.
    auto repeated = [](const std::string& key) {
        std::string out;
        while (out.size() <= 72)
            out += key;
        return out;
    };
    auto same = [](const CBlowfish& a, const CBlowfish& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // The first key comes back after another one, then twice in a row, then one character shorter,
    // so a schedule kept under the wrong key or length would show. The key of 72 characters is the
    // longest that is not always worked out.
    const std::string keys[] = {"815946158364", "abcdefgh", "815946158364", "815946158364", "81594615836",
                                std::string(72, 'k'), "abcdefgh"};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const std::string longKey = repeated(key);
        const CBlowfish reference(longKey.data(), uint16_t(longKey.size()));
        const CBlowfish keyed(key.data(), uint16_t(key.size()));
        EXPECT_TRUE(same(keyed, reference));
        // Keying keyed boxes again works over those boxes, not from a copy.
        CBlowfish twice = keyed, twiceReference = reference;
        twice.SetKey(key.data(), uint16_t(key.size()));
        twiceReference.SetKey(longKey.data(), uint16_t(longKey.size()));
        EXPECT_TRUE(same(twice, twiceReference));
        // The second keying starts from tables already changed by the first, so the result must
        // differ from a single keying.
        EXPECT_FALSE(same(twice, keyed));
    }
    // Both get the same text, but the second may use only 11 characters of it: the length given
    // decides, not the end of the string.
    const CBlowfish a("815946158364", 12), b("815946158364", 11);
    EXPECT_FALSE(same(a, b));
}

TEST(Blowfish, EmptyKeyDoesNotCrash)
{
    // With length 0 the pointer must not be read, so null and an empty text give the same object.
    CBlowfish a(nullptr, 0);
    CBlowfish b("", 0);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(CBlowfish)));
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(a.EncryptBuffer(buf, 8), 1);
    EXPECT_EQ(a.DecryptBuffer(buf, 8), 1);
    // Encrypting and decrypting again brings the last byte back, so the object also works without
    // a key.
    EXPECT_EQ(buf[7], 8);
}

} // namespace

#pragma GCC diagnostic pop
