/*
 * Encrypts strings with AES-256-GCM under a random key kept in a file in the user's configuration
 * folder. ProtectData and UnprotectData both get the key through LoadKey, which creates it if the
 * file does not exist and otherwise has ReadKey check and read it. A blob is the header, the IV,
 * the ciphertext and the tag in that order, and both functions must agree on this layout. Losing
 * the key file makes existing blobs unreadable.
 */
#include "platform/reg/ProtectData.h"
#include "platform/reg/Registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A blob is 4 + 12 + 16 = 32 bytes longer than its text, so 5 bytes of text give 37.
constexpr size_t kKeyBytes = 32;
constexpr size_t kIvBytes = 12;
constexpr size_t kTagBytes = 16;
// Compared on reading and covered by the tag too; changing a byte makes existing blobs unreadable.
constexpr unsigned char kHeader[4] = {'Q', 'P', 'D', 1};

// Keeps threads of this process apart; other processes are handled by the link step in LoadKey.
std::mutex g_keyMutex;

// Reads the key from an open key file; refuses one that is not a plain
// file of the user's, readable by nobody else.
bool ReadKey(int fd, unsigned char* key)
{
    struct stat st {};
    // Checking the open descriptor, not the path, ensures that the file examined is the one read.
    // Mode 0600 passes, while 0640 leaves 040 after the mask and is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0 ||
        st.st_size != static_cast<off_t>(kKeyBytes))
        return false;
    size_t got = 0;
    while (got < kKeyBytes) {
        ssize_t n = ::read(fd, key + got, kKeyBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that the file ended early; a partial key is not accepted.
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The user's key, made on first use. The new key is written to a private
// temporary file and linked into place, so a second program starting at
// the same moment either finds the whole key or makes the one both use.
bool LoadKey(unsigned char* key)
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    const std::string dir = plat::ConfigFolder();
    if (dir.empty())
        return false;
    const std::string path = dir + "/protect.key";
    // The first round may create the key; the second reads what is then in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            bool ok = ReadKey(fd, key);
            ::close(fd);
            // A key file that fails the checks is reported, not replaced, since a new key could
            // not open the blobs made with the old one.
            return ok;
        }
        // Only a missing file leads to a new key. A symbolic link at the path fails with a
        // different error because of O_NOFOLLOW.
        if (errno != ENOENT)
            return false;
        unsigned char fresh[kKeyBytes];
        if (RAND_bytes(fresh, sizeof(fresh)) != 1)
            return false;
        std::string tmp = path + ".new-XXXXXX";
        int t = ::mkostemp(tmp.data(), O_CLOEXEC); // mode 0600
        if (t < 0)
            return false;
        // A short write counts as failure, and fsync comes before the link so that the final name
        // is not given to a file whose bytes may not be on disk.
        bool written = ::fchmod(t, 0600) == 0 && ::write(t, fresh, sizeof(fresh)) == static_cast<ssize_t>(sizeof(fresh)) &&
                       ::fsync(t) == 0;
        ::close(t);
        OPENSSL_cleanse(fresh, sizeof(fresh));
        // Unlike rename, link does not replace an existing file. EEXIST means another program was
        // first, and its key is read in the next round.
        if (written && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST)
            written = false;
        ::unlink(tmp.c_str());
        if (!written)
            return false;
        // Read back what is in place now: ours, or the one that won the race.
    }
    return false;
}

} // namespace

namespace plat {

bool ProtectData(const std::string& plain, std::string& blob)
{
    blob.clear();
    unsigned char key[kKeyBytes];
    if (!LoadKey(key))
        return false;
    // GCM must not use an IV twice with one key, so each call draws a new one; equal texts
    // therefore give different blobs.
    unsigned char iv[kIvBytes];
    bool ok = RAND_bytes(iv, sizeof(iv)) == 1;
    std::string out(sizeof(kHeader) + kIvBytes + plain.size() + kTagBytes, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, kHeader, sizeof(kHeader));
    std::memcpy(o + sizeof(kHeader), iv, kIvBytes);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The IV length has to be set after the cipher is chosen and before the IV is given, hence the
    // two init calls. A null output marks the header as data to authenticate only.
    ok = ok && ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, iv) == 1 &&
         EVP_EncryptUpdate(ctx, nullptr, &len, kHeader, sizeof(kHeader)) == 1; // the header is authenticated
    // GCM keeps the length, so 5 bytes of text take offsets 16 to 20 and the tag 21 to 36.
    unsigned char* ct = o + sizeof(kHeader) + kIvBytes;
    if (ok && !plain.empty())
        ok = EVP_EncryptUpdate(ctx, ct, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size())) == 1;
    // The tag exists only after the final step.
    ok = ok && EVP_EncryptFinal_ex(ctx, ct + plain.size(), &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, ct + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    if (ok)
        blob = std::move(out);
    return ok;
}

bool UnprotectData(const std::string& blob, std::string& plain)
{
    plain.clear();
    // 32 bytes is the blob of an empty text, the shortest possible.
    if (blob.size() < sizeof(kHeader) + kIvBytes + kTagBytes || std::memcmp(blob.data(), kHeader, sizeof(kHeader)) != 0)
        return false;
    // The limit of 1 GiB also keeps the length within the int that OpenSSL takes.
    if (blob.size() > (1u << 30))
        return false;
    unsigned char key[kKeyBytes];
    if (!LoadKey(key))
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* iv = b + sizeof(kHeader);
    const unsigned char* ct = iv + kIvBytes;
    const size_t ctLen = blob.size() - sizeof(kHeader) - kIvBytes - kTagBytes;
    unsigned char tag[kTagBytes];
    std::memcpy(tag, ct + ctLen, kTagBytes);
    std::string out(ctLen, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, iv) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, kHeader, sizeof(kHeader)) == 1;
    if (ok && ctLen)
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, ct, static_cast<int>(ctLen)) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1;
    unsigned char fin[16];
    ok = ok && EVP_DecryptFinal_ex(ctx, fin, &len) == 1; // fails on a wrong tag
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    // The text was decrypted before the tag was checked, so on a mismatch it is wiped and plain
    // stays empty.
    if (!ok) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    plain = std::move(out);
    return true;
}

} // namespace plat
