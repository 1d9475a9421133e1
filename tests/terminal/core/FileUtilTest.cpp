#include "shared/files/FileUtil.h"

#include "terminal/shell/app/AppGlobals.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The enciphering side, written here from the format the decipher reads:
// 16-cycle TEA, block 0 keyed by MD5(MD5(key material)), every later block
// keyed by the cipher text of the block before and the last two digest
// words; chunks of at most 1 MB chained through their last 16 cipher bytes.
Bytes Md5(const Bytes& data)
{
    Bytes out(16);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_md5(), nullptr);
    return out;
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void TeaEncryptBlock(uint8_t* b, const uint8_t* k)
{
    uint32_t y = Le32(b), z = Le32(b + 4), sum = 0;
    const uint32_t k0 = Le32(k), k1 = Le32(k + 4), k2 = Le32(k + 8), k3 = Le32(k + 12);
    for (int i = 0; i < 16; ++i) {
        sum += 0x9E3779B9u;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    PutLe32(b, y);
    PutLe32(b + 4, z);
}

Bytes EncipherChunk(const uint8_t* data, size_t length, const Bytes& keyMaterial, std::mt19937& rng, int extraPad)
{
    const size_t pad = (8 - length % 8) % 8 + 8 * static_cast<size_t>(extraPad);
    Bytes plain;
    plain.push_back(static_cast<uint8_t>(pad));
    for (size_t i = 0; i < pad; ++i)
        plain.push_back(static_cast<uint8_t>(rng()));
    plain.insert(plain.end(), data, data + length);
    plain.insert(plain.end(), 7, 0);
    const Bytes d = Md5(Md5(keyMaterial));
    TeaEncryptBlock(plain.data(), d.data());
    uint8_t k[16];
    std::memcpy(k + 8, d.data() + 8, 8);
    for (size_t i = 1; i < plain.size() / 8; ++i) {
        std::memcpy(k, plain.data() + (i - 1) * 8, 8);
        TeaEncryptBlock(plain.data() + i * 8, k);
    }
    return plain;
}

// Pieces of 1048568 plain bytes fill a 1 MB chunk exactly (no padding).
Bytes EncipherFile(const Bytes& data, const Bytes& key, std::mt19937& rng)
{
    constexpr size_t kPiece = CFileUtil::kChunkBytes - 8;
    Bytes out;
    Bytes chain = Md5(key);
    size_t at = 0;
    do {
        const size_t n = std::min(kPiece, data.size() - at);
        const Bytes chunk = EncipherChunk(data.data() + at, n, chain, rng, 0);
        // Only a full chunk is followed by another; a lone 8-byte chunk has
        // no 16 bytes to chain on.
        if (chunk.size() >= 16)
            chain.assign(chunk.end() - 16, chunk.end());
        out.insert(out.end(), chunk.begin(), chunk.end());
        at += n;
    } while (at < data.size());
    return out;
}

Bytes Pattern(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

const Bytes kKey = {'m', 'o', 'l', '_', 'v', 'r', '_', 'k', 'e', 0};

class FileUtilTest : public ::testing::Test {
protected:
    qortest::TempFolder folder;
    std::string path(const std::string& name) const { return folder.winPath() + name; }
    void put(const std::string& name, const Bytes& b) const { folder.write(name, std::string(b.begin(), b.end())); }
};

TEST_F(FileUtilTest, ChunkEdgeCases)
{
    std::mt19937 rng(1);
    // An 8-byte chunk holding only the padding count and the zeros.
    const Bytes material = Md5(kKey);
    Bytes empty = EncipherChunk(nullptr, 0, material, rng, 0);
    ASSERT_EQ(empty.size(), 8u);
    Bytes out = {1, 2, 3};
    EXPECT_EQ(CFileUtil::DecryptBuffer(empty.data(), empty.size(), out, material.data(), 16), 1);
    EXPECT_TRUE(out.empty());

    // Data with extra padding blocks comes back whole.
    const Bytes data = Pattern(1000, 2);
    const Bytes chunk = EncipherChunk(data.data(), data.size(), material, rng, 3);
    ASSERT_EQ(CFileUtil::DecryptBuffer(chunk.data(), chunk.size(), out, material.data(), 16), 1);
    EXPECT_EQ(out, data);

    // A wrong key or a changed byte fails on the seven zero bytes.
    Bytes wrong = material;
    wrong[0] ^= 1;
    EXPECT_EQ(CFileUtil::DecryptBuffer(chunk.data(), chunk.size(), out, wrong.data(), 16), 0);
    EXPECT_TRUE(out.empty());
    Bytes changed = chunk;
    changed[changed.size() - 9] ^= 0x40; // the block before the last keys it
    EXPECT_EQ(CFileUtil::DecryptBuffer(changed.data(), changed.size(), out, material.data(), 16), 0);

    // A padding count larger than the chunk fails.
    Bytes plainBad(16, 0);
    plainBad[0] = 200;
    {
        const Bytes d = Md5(Md5(material));
        TeaEncryptBlock(plainBad.data(), d.data());
        uint8_t k[16];
        std::memcpy(k, plainBad.data(), 8);
        std::memcpy(k + 8, d.data() + 8, 8);
        TeaEncryptBlock(plainBad.data() + 8, k);
    }
    EXPECT_EQ(CFileUtil::DecryptBuffer(plainBad.data(), plainBad.size(), out, material.data(), 16), 0);

    // Argument checks.
    EXPECT_EQ(CFileUtil::DecryptBuffer(chunk.data(), 0, out, material.data(), 16), 0);
    EXPECT_EQ(CFileUtil::DecryptBuffer(chunk.data(), 12, out, material.data(), 16), 0);
    EXPECT_EQ(CFileUtil::DecryptBuffer(nullptr, 16, out, material.data(), 16), 0);
    EXPECT_EQ(CFileUtil::DecryptBuffer(chunk.data(), chunk.size(), out, nullptr, 16), 0);
    EXPECT_EQ(CFileUtil::DecryptBuffer(chunk.data(), chunk.size(), out, material.data(), 0), 0);
}

TEST_F(FileUtilTest, TeaBlockInvertsTheReference)
{
    const Bytes key = Pattern(16, 3);
    for (uint32_t seed = 0; seed < 8; ++seed) {
        const Bytes plain = Pattern(8, 100 + seed);
        Bytes b = plain;
        TeaEncryptBlock(b.data(), key.data());
        EXPECT_NE(b, plain);
        CFileUtil::TeaDecryptBlock(b.data(), key.data(), 16);
        EXPECT_EQ(b, plain);
    }
}

TEST_F(FileUtilTest, FilesAndBuffersOfEverySizeDecipher)
{
    constexpr size_t kPiece = CFileUtil::kChunkBytes - 8;
    struct Case {
        size_t plainBytes;
        size_t cipherBytes;
    } cases[] = {
        {0, 8},                                        // one empty chunk
        {1, 16},                                       // one short chunk
        {12345, 12360},                                // 7 padding bytes
        {kPiece, CFileUtil::kChunkBytes},              // exactly 1 MB
        {2 * kPiece, 2 * CFileUtil::kChunkBytes},      // exactly 2 MB
        {2 * kPiece + 100, 2 * CFileUtil::kChunkBytes + 112},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        const Bytes plain = Pattern(c.plainBytes, static_cast<uint32_t>(c.plainBytes));
        const Bytes cipher = EncipherFile(plain, kKey, rng);
        ASSERT_EQ(cipher.size(), c.cipherBytes);

        // Whole-file forms need 16 bytes a chunk to chain on; a lone 8-byte
        // chunk is for DecryptBuffer only.
        Bytes out;
        const int rb = CFileUtil::DecryptLargeBuffer(cipher.data(), cipher.size(), out, kKey.data(), kKey.size());
        if (c.cipherBytes < 16) {
            EXPECT_EQ(rb, 0);
        } else {
            EXPECT_EQ(rb, 1) << c.plainBytes;
            EXPECT_TRUE(out == plain) << c.plainBytes;
        }

        put("in.dat", cipher);
        const std::string dest = path("out\\sub\\plain.dat");
        const int r = CFileUtil::DecryptFile(path("in.dat"), dest, kKey.data(), kKey.size());
        if (c.cipherBytes < 16) {
            EXPECT_EQ(r, 0);
            continue;
        }
        EXPECT_EQ(r, 1) << c.plainBytes;
        const std::string got = folder.read("out/sub/plain.dat");
        EXPECT_TRUE(got == std::string(plain.begin(), plain.end())) << c.plainBytes;
    }
}

TEST_F(FileUtilTest, AFailedDecipherLeavesNoPartialOutput)
{
    std::mt19937 rng(9);
    constexpr size_t kPiece = CFileUtil::kChunkBytes - 8;
    Bytes cipher = EncipherFile(Pattern(2 * kPiece + 50, 4), kKey, rng);
    cipher[cipher.size() - 12] ^= 0xFF; // the last chunk is damaged where the zeros show it
    put("bad.dat", cipher);

    // No old file: none appears.
    EXPECT_EQ(CFileUtil::DecryptFile(path("bad.dat"), path("new.dat"), kKey.data(), kKey.size()), 0);
    EXPECT_FALSE(folder.exists("new.dat"));
    // An old file stays as it was.
    folder.write("old.dat", "previous");
    EXPECT_EQ(CFileUtil::DecryptFile(path("bad.dat"), path("old.dat"), kKey.data(), kKey.size()), 0);
    EXPECT_TRUE(folder.read("old.dat") == "previous");
    Bytes out = {9};
    EXPECT_EQ(CFileUtil::DecryptLargeBuffer(cipher.data(), cipher.size(), out, kKey.data(), kKey.size()), 0);
    EXPECT_TRUE(out.empty());

    // 1 MB + 8 bytes is two chunks; an 8-byte chunk after the first cannot
    // carry a chain and is refused.
    Bytes oneMb = EncipherFile(Pattern(kPiece, 5), kKey, rng);
    oneMb.insert(oneMb.end(), 8, 0);
    put("plus8.dat", oneMb);
    EXPECT_EQ(CFileUtil::DecryptFile(path("plus8.dat"), path("plus8.out"), kKey.data(), kKey.size()), 0);
    EXPECT_FALSE(folder.exists("plus8.out"));
    EXPECT_EQ(CFileUtil::DecryptLargeBuffer(oneMb.data(), oneMb.size(), out, kKey.data(), kKey.size()), 0);

    // Wrong key, missing source, empty source, folder destination, no key.
    const Bytes good = EncipherFile(Pattern(100, 6), kKey, rng);
    put("good.dat", good);
    const Bytes other = {'x', 0};
    EXPECT_EQ(CFileUtil::DecryptFile(path("good.dat"), path("w.out"), other.data(), other.size()), 0);
    EXPECT_EQ(CFileUtil::DecryptFile(path("none.dat"), path("w.out"), kKey.data(), kKey.size()), 0);
    put("empty.dat", {});
    EXPECT_EQ(CFileUtil::DecryptFile(path("empty.dat"), path("w.out"), kKey.data(), kKey.size()), 0);
    EXPECT_EQ(CFileUtil::DecryptFile(path("good.dat"), path("dir\\"), kKey.data(), kKey.size()), 0);
    EXPECT_EQ(CFileUtil::DecryptFile(path("good.dat"), path("w.out"), nullptr, 3), 0);
    EXPECT_FALSE(folder.exists("w.out"));
    EXPECT_EQ(CFileUtil::DecryptFile(path("good.dat"), path("w.out"), kKey.data(), kKey.size()), 1);
    // Nothing but the destination is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        files += e.path().filename().string().find(".part") != std::string::npos;
    EXPECT_EQ(files, 0);
}

TEST_F(FileUtilTest, MakeDirPathAndFileExists)
{
    const std::string base = folder.winPath();
    EXPECT_EQ(CFileUtil::MakeDirPath(base + "a\\b"), 1);
    EXPECT_TRUE(folder.exists("a/b"));
    EXPECT_EQ(CFileUtil::MakeDirPath(base + "c\\d\\"), 1);
    EXPECT_TRUE(folder.exists("c/d"));
    // A drive prefix is skipped, never created.
    EXPECT_EQ(CFileUtil::MakeDirPath("C:" + base + "e\\f"), 1);
    EXPECT_TRUE(folder.exists("e/f"));
    // A double-byte name whose trail byte is '\' is one folder.
    EXPECT_EQ(CFileUtil::MakeDirPath(base + "g\x95\x5Ch\\i"), 1);
    EXPECT_EQ(CFileUtil::FileExists(base + "g\x95\x5Ch\\i\\"), 1);
    EXPECT_FALSE(folder.exists("g"));

    folder.write("file.txt", "x");
    EXPECT_EQ(CFileUtil::FileExists(base + "file.txt"), 1);
    EXPECT_EQ(CFileUtil::FileExists(base + "a"), 1);
    EXPECT_EQ(CFileUtil::FileExists(base + "a\\"), 1);
    EXPECT_EQ(CFileUtil::FileExists(base + "nothing"), 0);
}

TEST_F(FileUtilTest, ServerFileKeyIsASettingWithTheOldDefault)
{
    const std::string saved = AppGlobals().programFolder;
    AppGlobals().programFolder = folder.winPath();
    EXPECT_EQ(CFileUtil::ServerFileKey(), "mol_vr_ke");
    EXPECT_EQ(CFileUtil::ServerFileKeyBytes(), kKey);
    folder.write("connect.cfg", "[Other]\nServerFileKey=abc\n");
    EXPECT_EQ(CFileUtil::ServerFileKey(), "abc");
    EXPECT_EQ(CFileUtil::ServerFileKeyBytes(), (Bytes{'a', 'b', 'c', 0}));
    AppGlobals().programFolder = saved;
}

} // namespace
