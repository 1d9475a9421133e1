/*
 * Creates folder paths and deciphers chained TEA data from a file or from memory. DecryptFile and
 * DecryptLargeBuffer cut their input into chunks and pass each to DecryptBuffer, which deciphers
 * the blocks with TeaDecryptBlock and strips the padding. Chunks are linked by a 16-byte chain
 * value, at first the MD5 of the caller's key and then the last cipher bytes of the chunk before.
 */
#include "shared/files/FileUtil.h"

#include "platform/base/ByteOrder.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Positions of the single-byte backslashes (a double-byte trail can be one).
std::vector<size_t> Backslashes(const std::string& s)
{
    std::vector<size_t> r;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte takes the next byte with it, so in 0x95 0x5C the second byte is no
        // separator.
        if (IsGbkLead(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c == '\\')
            r.push_back(i);
    }
    return r;
}

uint32_t Le32(const uint8_t* p) { return plat::GetLe32(p); }

void PutLe32(uint8_t* p, uint32_t v) { plat::PutLe32(p, v); }

bool Md5(const uint8_t* data, size_t length, uint8_t out[16])
{
    unsigned int n = 0;
    return EVP_Digest(data, length, out, &n, EVP_md5(), nullptr) == 1 && n == 16;
}

} // namespace

// The last part is taken as a folder even without a final backslash, so a caller holding a file
// path must cut off the name first, as DecryptFile does.
int CFileUtil::MakeDirPath(const std::string& pathIn)
{
    std::string path = pathIn;
    std::vector<size_t> slashes = Backslashes(path);
    if (slashes.empty() || slashes.back() != path.size() - 1) {
        path += '\\';
        slashes.push_back(path.size() - 1);
    }
    size_t first = 0;
    // A drive ("C:\") is never created.
    if (slashes[0] > 0 && path[slashes[0] - 1] == ':')
        first = 1;
    // Up from the deepest folder to the first that is there (its parents
    // are then there too), and down again making the missing ones: a path
    // that exists costs one look-up, not one per level.
    size_t missing = slashes.size();
    // For "C:\a\b\c\" with only "C:\a\" present, missing falls from 4 to 2, and the loop below
    // makes "C:\a\b\" and then "C:\a\b\c\".
    while (missing > first && !FileExists(path.substr(0, slashes[missing - 1] + 1)))
        --missing;
    for (size_t i = missing; i < slashes.size(); ++i)
        CreateDirectoryA(path.substr(0, slashes[i] + 1).c_str(), nullptr);
    return 1;
}

int CFileUtil::FileExists(const std::string& path)
{
    struct stat st;
    // Other errors, such as a folder that may not be searched, count as present, so MakeDirPath
    // does not try to create there.
    if (::stat(plat::ToNativePath(path).c_str(), &st) != 0 && errno == ENOENT)
        return 0;
    return 1;
}

void CFileUtil::TeaDecryptBlock(uint8_t block[8], const uint8_t key[16], int cycles)
{
    uint32_t y = Le32(block);
    uint32_t z = Le32(block + 4);
    const uint32_t k0 = Le32(key), k1 = Le32(key + 4), k2 = Le32(key + 8), k3 = Le32(key + 12);
    // The cycles run backwards, so the sum starts at its last enciphering value, modulo 2^32: 16
    // cycles give 0xE3779B90. It is back at 0 after the last one.
    uint32_t sum = static_cast<uint32_t>(cycles) * kDelta;
    for (int i = 0; i < cycles; ++i) {
        // z is undone before y, the reverse of enciphering; swapping the two lines would give
        // different plain text.
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
    PutLe32(block, y);
    PutLe32(block + 4, z);
}

int CFileUtil::DecryptBuffer(const uint8_t* data, size_t n, std::vector<uint8_t>& out, const uint8_t* key,
                             size_t keyLength)
{
    out.clear();
    if (n == 0 || n % 8 != 0 || !data || !key || keyLength == 0)
        return 0;
    std::vector<uint8_t> work(data, data + n);

    uint8_t d[16];
    // Hashing twice turns a key of any length into 16 bytes. The whole of d keys block 0, and its
    // second half is shared by the other blocks.
    if (!Md5(key, keyLength, d) || !Md5(d, 16, d))
        return 0;

    // Every block but the first is keyed by the cipher text before it.
    uint8_t blockKey[16];
    std::memcpy(blockKey + 8, d + 8, 8);
    // Block i takes cipher block i - 1 as the first half of its key. The previous block is read
    // from data, not from work, which is overwritten with plain text. With n = 8 the loop does not
    // run.
    for (size_t i = n / 8 - 1; i >= 1; --i) {
        std::memcpy(blockKey, data + (i - 1) * 8, 8);
        TeaDecryptBlock(&work[i * 8], blockKey, kCycles);
    }
    TeaDecryptBlock(&work[0], d, kCycles);

    // The seven closing zero bytes are how a wrong key or a damaged end shows itself.
    for (size_t i = n - 7; i < n; ++i)
        if (work[i] != 0)
            return 0;
    // The count byte, the padding and the 7 zeros leave n - pad - 8 data bytes: with n = 16 and
    // pad = 3, out gets bytes 4 to 8. When n equals pad + 8 the call succeeds with out empty.
    const size_t pad = work[0];
    if (n < pad + 8)
        return 0;
    out.assign(work.begin() + 1 + static_cast<ptrdiff_t>(pad), work.begin() + 1 + static_cast<ptrdiff_t>(pad) +
                                                                    static_cast<ptrdiff_t>(n - pad - 8));
    return 1;
}

int CFileUtil::DecryptFile(const std::string& source, const std::string& destination, const uint8_t* key,
                           size_t keyLength)
{
    if (!key || keyLength == 0 || destination.empty())
        return 0;
    const std::vector<size_t> slashes = Backslashes(destination);
    // A final backslash names a folder, which cannot be the output file.
    if (!slashes.empty() && slashes.back() == destination.size() - 1)
        return 0;
    if (!slashes.empty())
        MakeDirPath(destination.substr(0, slashes.back() + 1));

    plat::File in;
    if (!in.Open(source, plat::File::modeRead | plat::File::shareDenyWrite | plat::File::typeBinary))
        return 0;
    // The plain data goes to a file beside the destination that replaces it
    // only on success, so a failure leaves no partial output.
    const std::string temporary = destination + ".part" + std::to_string(::getpid());
    plat::File out;
    if (!out.Open(temporary, plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        return 0;
    auto fail = [&] {
        out.Close();
        DeleteFileA(temporary.c_str());
        return 0;
    };

    uint8_t chain[16];
    if (!Md5(key, keyLength, chain))
        return fail();
    std::vector<uint8_t> buffer(kChunkBytes);
    std::vector<uint8_t> plain;
    bool any = false;
    for (;;) {
        // Fill the chunk: a read may return less than asked before the end.
        size_t got = 0;
        while (got < kChunkBytes) {
            const UINT r = in.Read(buffer.data() + got, static_cast<UINT>(kChunkBytes - got));
            if (r == 0)
                break;
            got += r;
        }
        if (got == 0 && any)
            break; // the file was an exact multiple of a chunk
        // A chunk must hold 16 bytes to supply the next chain value. An empty file also ends here,
        // as got is 0 on the first pass.
        if (got <= 15)
            return fail();
        uint8_t material[16];
        // The current key is saved before chain is overwritten with this chunk's cipher ending,
        // which the next chunk needs.
        std::memcpy(material, chain, 16);
        std::memcpy(chain, buffer.data() + got - 16, 16);
        if (!DecryptBuffer(buffer.data(), got, plain, material, 16))
            return fail();
        if (!plain.empty() && !out.Write(plain.data(), static_cast<UINT>(plain.size())))
            return fail();
        any = true;
        if (got < kChunkBytes)
            break;
    }
    // Flushing first lets a late write error show while the old destination is still in place.
    if (!out.Flush())
        return fail();
    out.Close();
    in.Close();
    if (!MoveFileExA(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        return 0;
    }
    return 1;
}

int CFileUtil::DecryptLargeBuffer(const uint8_t* data, size_t n, std::vector<uint8_t>& out, const uint8_t* key,
                                  size_t keyLength)
{
    out.clear();
    if (n == 0 || n % 8 != 0 || !data || !key || keyLength == 0)
        return 0;
    uint8_t chain[16];
    if (!Md5(key, keyLength, chain))
        return 0;
    // Each chunk's plain text is at least 8 bytes shorter than its cipher text, so n bytes are
    // enough for the whole result.
    out.reserve(n);
    std::vector<uint8_t> plain;
    for (size_t at = 0; at < n; at += kChunkBytes) {
        const size_t length = std::min(kChunkBytes, n - at);
        // The same lower limit as in DecryptFile: n = 1048584 leaves a second chunk of 8 bytes and
        // is refused.
        if (length < 16) {
            out.clear();
            return 0;
        }
        uint8_t material[16];
        std::memcpy(material, chain, 16);
        std::memcpy(chain, data + at + length - 16, 16);
        if (!DecryptBuffer(data + at, length, plain, material, 16)) {
            // Earlier chunks are already in out, so they are dropped to keep the result all or
            // nothing.
            out.clear();
            return 0;
        }
        out.insert(out.end(), plain.begin(), plain.end());
    }
    return 1;
}
