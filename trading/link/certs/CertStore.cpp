/*
 * Keeps certificates as files of a clear-size header and a key block, each enciphered with
 * Blowfish: the header under a fixed key from the settings, the block under a key made from the
 * user's password. Reading goes from file length to layout, to the deciphered header, and with a
 * password on to the block, which is accepted when its fields match the header and its RSA pair
 * passes a test round trip. Storing runs that pair test first, then seals both parts and replaces
 * the file in one step. The searches read headers only and compare them with the logged-in
 * session. Key settings are shared by reading and sealing, so they must be loaded before either.
 */
#include "trading/link/certs/CertStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "outside/cryptel/Rsa.h"
#include "platform/base/ByteOrder.h"
#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "shared/Blowfish.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtRequestParts.h"
#include "trading/link/WtSession.h"

namespace {

// Indexed by form number, 0 for the short file and 1 for the long one. The offsets of the user
// name and key bits hold for the header and the key block alike, which BlockMatchesHeader relies
// on.
constexpr CertFormLayout kLayouts[2] = {
    {kCertShortSize, 408, 856, 28, 52, 82, 86, 90, 120, 124, 144, 404, 144},
    {kCertLongSize, 448, 896, 72, 96, 126, 130, 134, 164, 168, 184, 444, 184},
};
// Header and block must fill the file exactly, because the reader finds the block right after the
// header. The four sizes are also multiples of Blowfish's 8-byte block (51, 107, 56 and 112
// blocks), so enciphering needs no padding.
static_assert(408 + 856 == kCertShortSize && 448 + 896 == kCertLongSize);
// The key structures are copied as raw bytes, so their size is part of the file format: 408 - 144
// - 4 leaves 260 bytes for the public key, and 856 - 144 - 4 leaves 708 for the private one. A
// change of padding or member sizes stops the build here.
static_assert(144 + sizeof(R_RSA_PUBLIC_KEY) + 4 == 408 && 184 + sizeof(R_RSA_PUBLIC_KEY) + 4 == 448);
static_assert(144 + sizeof(R_RSA_PRIVATE_KEY) + 4 == 856 && 184 + sizeof(R_RSA_PRIVATE_KEY) + 4 == 896);

// The defaults every installation shares.
const char kDefaultHeaderKey[] = "PELWO_CERT_FILE_HEAD_KEY";
const char kDefaultPrefix[] = "PELWO";
const char kDefaultSuffix[] = "CERTIKEY";
const char kDefaultTestText[] = "3141592653589793";
constexpr int kDefaultRounds = 100000;
// A salted file names its rounds in thousands; more than this is refused
// rather than run for minutes on a crafted file.
constexpr int kMaxRounds = 1000000;
constexpr uint8_t kMark0 = 'Q';
constexpr uint8_t kMark1 = 'P';
// 56 bytes are 448 bits, the longest key Blowfish defines.
constexpr int kPbkdfKeyLength = 56;

// The bad-password text stands for any failure to open the key block, including a refused round
// count and a key pair that does not fit. The no-file text is also used when a re-keyed file
// cannot be written.
const char kNoFile[] = "证书不存在";
const char kBadFormat[] = "证书格式不支持";
const char kBadPassword[] = "密码错误!";

CertKeySettings Defaults()
{
    CertKeySettings s;
    s.headerKey = kDefaultHeaderKey;
    s.prefix = kDefaultPrefix;
    s.suffix = kDefaultSuffix;
    s.testText = kDefaultTestText;
    s.rounds = kDefaultRounds;
    return s;
}

// Header key, prefix and suffix are not stored in the files, so changing them makes files sealed
// earlier unreadable. The round count travels in the header of a salted file, so a new value
// affects only files sealed afterwards.
CertKeySettings g_settings = Defaults();

int32_t Get32(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }

// OPENSSL_cleanse is used because a plain memset of a buffer about to be released may be optimised
// away.
void WipeCertStore(void* p, size_t n)
{
    if (p && n)
        OPENSSL_cleanse(p, n);
}

CBlowfish HeaderCipher()
{
    const std::string& k = g_settings.headerKey;
    return CBlowfish(k.data(), uint16_t(std::min<size_t>(k.size(), 72)));
}

// The rounds a salted header names; 0 for a plain one, -1 when it names
// more than the client runs.
int RoundsOfHeader(const uint8_t* header, const CertFormLayout& l)
{
    // Expects the deciphered header. The count is stored low byte first, in thousands: bytes 100
    // and 0 give 100000 rounds, 0xE8 and 0x03 give 1000000. The largest possible value, 65535 *
    // 1000, still fits an int.
    const uint8_t* m = header + l.markField;
    if (m[0] != kMark0 || m[1] != kMark1)
        return 0;
    const int rounds = (m[2] | (m[3] << 8)) * 1000;
    // A marked header with a count of zero is refused as well; returning 0 would make the caller
    // treat the file as a plain one.
    if (rounds <= 0 || rounds > kMaxRounds)
        return -1;
    return rounds;
}

// The cipher of the key block: the password between the fixed prefix and
// suffix, taken as the key itself (plain files) or through PBKDF2 with the
// header's salt (the files this client writes). False when the password
// does not decipher.
bool BlockCipher(const SecurePwdRecord& password, const uint8_t* header, const CertFormLayout& l, int rounds,
                 CBlowfish& out)
{
    char clear[64] = {};
    const int n = wtreq::RevealPassword(password, clear, sizeof(clear));
    if (n < 0) {
        WipeCertStore(clear, sizeof(clear));
        return false;
    }
    char keyText[100] = {};
    // snprintf returns the length the full text would have had, which can exceed the buffer: 20 +
    // 63 + 20 characters are 103, while 99 fit. The clamp below keeps the key length within what
    // was really written.
    const int len = std::snprintf(keyText, sizeof(keyText), "%s%s%s", g_settings.prefix.c_str(), clear,
                                  g_settings.suffix.c_str());
    WipeCertStore(clear, sizeof(clear));
    const int keyLength = std::clamp(len, 0, int(sizeof(keyText)) - 1);
    bool ok = true;
    if (rounds > 0) {
        uint8_t key[kPbkdfKeyLength];
        // The salt is read from the header, so the header passed in must be in clear and already
        // carry its final salt.
        ok = PKCS5_PBKDF2_HMAC(keyText, keyLength, header + l.saltField, kCertSaltSize, rounds, EVP_sha256(),
                               sizeof(key), key) == 1;
        if (ok) {
            out.InitBoxes();
            out.SetKey(key, sizeof(key));
        }
        WipeCertStore(key, sizeof(key));
    } else {
        out.InitBoxes();
        out.SetKey(keyText, uint16_t(keyLength));
    }
    WipeCertStore(keyText, sizeof(keyText));
    return ok;
}

// Compares only up to the first zero byte, so leftovers behind the terminator do not matter. A
// field that fills its whole width without a terminator is compared in full.
bool SameField(const uint8_t* a, const uint8_t* b, int size)
{
    const size_t na = strnlen(reinterpret_cast<const char*>(a), size_t(size));
    const size_t nb = strnlen(reinterpret_cast<const char*>(b), size_t(size));
    return na == nb && std::memcmp(a, b, na) == 0;
}

// The key block's identifying fields agree with the header's.
bool BlockMatchesHeader(const uint8_t* header, const uint8_t* block, const CertFormLayout& l)
{
    // A wrong password turns the block into noise, so these comparisons usually reject it before
    // the slower RSA test is run.
    return SameField(header + kCertBrokerCode, block + kCertBrokerCode, 11) &&
           SameField(header + kCertBranchId, block + kCertBranchId, 6) &&
           SameField(header + kCertAccount, block + kCertAccount, 11) &&
           SameField(header + l.userName, block + l.userName, 24) &&
           Get32(header + l.keyBits) == Get32(block + l.keyBits);
}

void FillInfo(CertificateInfo* info, const uint8_t* header, int form)
{
    const CertFormLayout& l = kLayouts[form];
    info->formFlag = form;
    info->brokerCode = CertFieldText(header + kCertBrokerCode, 11);
    info->branchId = CertFieldText(header + kCertBranchId, 6);
    info->account = CertFieldText(header + kCertAccount, 11);
    info->userName = CertFieldText(header + l.userName, 24);
    info->certName = CertFieldText(header + l.certName, kCertNameSize);
    info->startDate = Get32(header + l.startDate);
    info->endDate = Get32(header + l.endDate);
    info->issuer = CertFieldText(header + l.issuer, 30);
    info->keyBits = Get32(header + l.keyBits);
}

// Returns 0 so that callers can return its result directly. Fields already filled stay, so after a
// wrong password the caller still has the header's details beside the error text.
int Fail(CertificateInfo* info, const char* text)
{
    info->errorText = text;
    return 0;
}

// One broker id takes its branch from a different session field; the searches must go through here
// to compare the right one.
std::string BranchOfSession()
{
    return g_wtSession.brokerId == 14 ? g_wtSession.caBranchCode : g_wtSession.branchCode;
}

// Leaves reading and writing to the file's owner only, since the file holds a private key. It runs
// after the write because it works on the finished file.
void KeepPrivate(const std::string& winPath)
{
    ::chmod(plat::ToNativePath(winPath).c_str(), 0600);
}

} // namespace

const CertFormLayout* CertLayout(int form)
{
    return form == 0 || form == 1 ? &kLayouts[form] : nullptr;
}

// The length alone decides the form, so a file that is one byte longer or shorter is rejected.
int CertFormOfLength(int64_t length)
{
    return length == kCertShortSize ? 0 : length == kCertLongSize ? 1 : -1;
}

CertKeySettings& CertSettings()
{
    return g_settings;
}

void ResetCertKeySettings()
{
    g_settings = Defaults();
}

void LoadCertKeySettings(const char* connectCfg)
{
    // Starts from the defaults and not from the current settings, so a key missing from the file
    // goes back to its default on a reload.
    CertKeySettings s = Defaults();
    char v[128] = {};
    auto text = [&](const char* key, std::string& into, size_t maxLength) {
        GetPrivateProfileStringA("OTHER", key, into.c_str(), v, sizeof(v), connectCfg);
        const size_t n = std::strlen(v);
        // An empty or overlong value is ignored and the default stays; it is not cut to fit.
        if (n > 0 && n <= maxLength)
            into.assign(v, n);
        WipeCertStore(v, sizeof(v));
    };
    text("CERTHEADKEY", s.headerKey, 56);
    text("CERTKEYPREFIX", s.prefix, 20);
    text("CERTKEYSUFFIX", s.suffix, 20);
    text("CERTTESTTEXT", s.testText, 16);
    const int rounds = int(GetPrivateProfileIntA("OTHER", "CERTKEYROUNDS", kDefaultRounds, connectCfg));
    // 0 keeps the plain form; other values in whole thousands within range.
    s.rounds = rounds == 0 ? 0 : std::clamp(rounds / 1000 * 1000, 1000, kMaxRounds);
    g_settings = s;
}

void CertificateInfo::Clear()
{
    *this = CertificateInfo {};
}

std::string CertFieldText(const uint8_t* field, int size)
{
    const char* p = reinterpret_cast<const char*>(field);
    return std::string(p, strnlen(p, size_t(size)));
}

std::string CertFolder()
{
    return plat::GetProgramFolder() + "Certi\\";
}

bool IsSafeCertificateName(const std::string& name)
{
    // The name comes from a certificate header and becomes part of a path, so anything that could
    // lead out of the folder or be altered by the file system is refused.
    if (name.empty() || name.size() > size_t(kCertNameSize) || !plat::IsPlainFileName(name))
        return false;
    if (name.find("..") != std::string::npos || name[0] == '.' || name.back() == ' ' || name.back() == '.')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81 && c <= 0xFE) {
            // A double-byte character: its trail byte may look like anything.
            if (i + 1 >= name.size())
                return false;
            ++i;
            continue;
        }
        // Zero is caught by the first test; strchr would otherwise match it against the string's
        // terminator.
        if (c < 0x20 || c == 0x7F || c >= 0x80 || std::strchr("/\\:*?\"<>|", c))
            return false;
    }
    return true;
}

// Enciphers the test text with the header's public key, deciphers it with the block's private key
// and expects the same bytes back. The block must be in clear. The result shows that the two keys
// belong together, which also confirms the password a file was opened with.
int VerifyCertificateKeyPair(const uint8_t* header, const uint8_t* block, int form)
{
    const CertFormLayout* l = CertLayout(form);
    if (!l)
        return 0;
    R_RSA_PUBLIC_KEY pub;
    R_RSA_PRIVATE_KEY priv;
    // The keys are copied into real structures because a byte pointer guarantees no alignment; the
    // private copy is wiped before returning.
    std::memcpy(&pub, header + l->publicKey, sizeof(pub));
    std::memcpy(&priv, block + l->privateKey, sizeof(priv));
    const std::string& test = g_settings.testText;
    const int size = TRsa::PublicOutputSize(int(test.size()), &pub);
    int ok = 0;
    // The size depends on key data read from the certificate, so it is bounded before a buffer is
    // allocated from it.
    if (size > 0 && size <= 4096) {
        std::vector<unsigned char> buf(size_t(size) + 1, 0);
        std::memcpy(buf.data(), test.data(), test.size());
        TRsa rsa(512, 0);
        rsa.SetBits(Get32(header + l->keyBits));
        const int n = rsa.RSAPublicBuf(buf.data(), int(test.size()), &pub);
        const int m = n > 0 ? rsa.RSAPrivateBuf(buf.data(), n, &priv) : -1;
        ok = m == int(test.size()) && std::memcmp(buf.data(), test.data(), test.size()) == 0;
        WipeCertStore(buf.data(), buf.size());
    }
    WipeCertStore(&priv, sizeof(priv));
    return ok;
}

// Works in up to three stages: header only without a password, key pair with one, and re-keying
// with a second. Returns 1 on success, otherwise 0 with the error text set.
int ReadCertificateFile(std::string path, CertificateInfo* info, const SecurePwdRecord* password,
                        const SecurePwdRecord* newPassword)
{
    if (!info)
        return 0;
    info->Clear();
    plat::File file;
    if (!file.Open(path, plat::File::modeRead | plat::File::shareDenyNone))
        return Fail(info, kNoFile);
    const int form = CertFormOfLength(file.GetLength());
    if (form < 0)
        return Fail(info, kBadFormat);
    const CertFormLayout& l = kLayouts[form];
    std::vector<uint8_t> raw(size_t(l.fileSize));
    if (file.Read(raw.data(), UINT(raw.size())) != raw.size())
        return Fail(info, kBadFormat);
    file.Close();
    uint8_t* headerRaw = raw.data();
    uint8_t* blockRaw = raw.data() + l.headerSize;
    // Only this copy is deciphered. The raw image keeps the enciphered header, so a re-key can
    // write it back unchanged.
    std::vector<uint8_t> header(headerRaw, headerRaw + l.headerSize);
    const CBlowfish headerCipher = HeaderCipher();
    headerCipher.DecryptBuffer(header.data(), uint32_t(header.size()));
    FillInfo(info, header.data(), form);
    // Success here means that the file could be read and has a known length; the header's contents
    // have not been checked.
    if (!password)
        return 1;

    std::vector<uint8_t> block(blockRaw, blockRaw + l.blockSize);
    auto wipeAll = [&] {
        WipeCertStore(block.data(), block.size());
        WipeCertStore(raw.data(), raw.size());
    };
    const int rounds = RoundsOfHeader(header.data(), l);
    CBlowfish cipher;
    if (rounds < 0 || !BlockCipher(*password, header.data(), l, rounds, cipher)) {
        wipeAll();
        return Fail(info, kBadPassword);
    }
    cipher.DecryptBuffer(block.data(), uint32_t(block.size()));
    WipeCertStore(&cipher, sizeof(cipher));
    if (!BlockMatchesHeader(header.data(), block.data(), l) ||
        !VerifyCertificateKeyPair(header.data(), block.data(), form)) {
        wipeAll();
        return Fail(info, kBadPassword);
    }
    std::memcpy(&info->publicKey, header.data() + l.publicKey, sizeof(info->publicKey));
    std::memcpy(&info->privateKey, block.data() + l.privateKey, sizeof(info->privateKey));
    // The old password has been proven by now, so a re-key never starts from a block that was
    // deciphered wrongly.
    if (!newPassword) {
        wipeAll();
        return 1;
    }
    // Re-key: the header bytes stay as they are; the whole image is
    // replaced at once so an interrupted write cannot lose the key.
    if (!BlockCipher(*newPassword, header.data(), l, rounds, cipher)) {
        wipeAll();
        // The key pair was already copied out, so it is cleared before the failure is reported.
        info->Clear();
        return Fail(info, kBadPassword);
    }
    cipher.EncryptBuffer(block.data(), uint32_t(block.size()));
    WipeCertStore(&cipher, sizeof(cipher));
    std::memcpy(blockRaw, block.data(), block.size());
    const bool written = plat::WriteFileAtomic(path, raw.data(), raw.size());
    wipeAll();
    if (!written) {
        info->Clear();
        return Fail(info, kNoFile);
    }
    KeepPrivate(path);
    return 1;
}

int FindCertificateFile(std::string fileName, const SecurePwdRecord* password, CertificateInfo* info,
                        std::string* error, const SecurePwdRecord* newPassword)
{
    // Stands in when the caller wants only the result, the error text or the re-key.
    CertificateInfo scratch;
    CertificateInfo* target = info ? info : &scratch;
    const int r = ReadCertificateFile(CertFolder() + fileName, target, password, newPassword);
    if (error)
        *error = target->errorText;
    return r;
}

// Returns 0 when the file cannot be read or belongs to another broker or branch, 1 when only the
// account differs, and 2 when the account matches too. The start date is set for both 1 and 2.
int FindCertificates(std::string fileName, const char* account, int* startDate)
{
    CertificateInfo info;
    if (!ReadCertificateFile(CertFolder() + fileName, &info, nullptr, nullptr))
        return 0;
    if (info.brokerCode != g_wtSession.relaySessionText || info.branchId != BranchOfSession())
        return 0;
    if (startDate)
        *startDate = info.startDate;
    const std::string typed = account ? account : "";
    if (info.account == typed)
        return 2;
    // A header may hold the account in masked form, so the typed account is masked the same way
    // and compared again.
    std::string masked;
    MaskAccountText(typed, masked);
    return info.account == masked ? 2 : 1;
}

std::string FindAccountCertificate(const std::string& account)
{
    plat::FileFinder finder;
    bool more = finder.FindFile(CertFolder() + "*.p12");
    std::string best;
    int bestDate = 0;
    while (more) {
        // The finder must be advanced before the first entry can be read. Its result tells whether
        // more entries follow, so the current one is still handled when it is false.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        int date = 0;
        // The test for an empty name lets the first match win whatever its date, even zero. With
        // equal dates the file found first stays.
        if (FindCertificates(finder.GetFileName(), account.c_str(), &date) == 2 && (best.empty() || date > bestDate)) {
            bestDate = date;
            best = finder.GetFileName();
        }
    }
    return best;
}

// Deletes the first certificate other than the kept one that matches the session's broker, branch
// and account, then stops. The result is 1 whether or not a file was deleted. An empty name keeps
// nothing.
int FindCertificateFilesInFolder(const std::string& keepName)
{
    // File names do not tell case apart: the kept file is known by where
    // it lies, not by the spelling of its name.
    const std::string kept = keepName.empty() ? std::string() : plat::ToNativePath(CertFolder() + keepName);
    plat::FileFinder finder;
    bool more = finder.FindFile(CertFolder() + "*.p12");
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDirectory() || (!kept.empty() && plat::ToNativePath(finder.GetFilePath()) == kept))
            continue;
        CertificateInfo info;
        if (!ReadCertificateFile(finder.GetFilePath(), &info, nullptr, nullptr))
            continue;
        if (info.brokerCode == g_wtSession.relaySessionText && info.branchId == BranchOfSession() &&
            info.account == g_wtSession.loginAccountText) {
            DeleteFileA(finder.GetFilePath().c_str());
            break;
        }
    }
    return 1;
}

bool SealCertificateImage(const uint8_t* header, const uint8_t* block, int form, const SecurePwdRecord& password,
                          std::string& image)
{
    const CertFormLayout* l = CertLayout(form);
    if (!l)
        return false;
    // Works on copies, so the caller's clear header and block stay unchanged.
    std::vector<uint8_t> h(header, header + l->headerSize);
    std::vector<uint8_t> b(block, block + l->blockSize);
    const int rounds = g_settings.rounds;
    if (rounds > 0) {
        RAND_bytes(h.data() + l->saltField, kCertSaltSize);
        // The default of 100000 rounds becomes 100, stored as the bytes 100 and 0, which
        // RoundsOfHeader turns back into 100000.
        const int thousands = std::clamp(rounds / 1000, 1, kMaxRounds / 1000);
        uint8_t* m = h.data() + l->markField;
        m[0] = kMark0;
        m[1] = kMark1;
        m[2] = uint8_t(thousands);
        m[3] = uint8_t(thousands >> 8);
    } else if (RoundsOfHeader(h.data(), *l) != 0) {
        // Bytes that would read as a salt mark are cleared in a plain file.
        std::memset(h.data() + l->markField, 0, 4);
    }
    CBlowfish cipher;
    // The rounds are read back from the finished header, so the key is derived from exactly what a
    // later reader will find. This must come before the header is enciphered, as salt and mark are
    // taken from its clear bytes.
    const bool ok = BlockCipher(password, h.data(), *l, RoundsOfHeader(h.data(), *l), cipher);
    if (ok) {
        cipher.EncryptBuffer(b.data(), uint32_t(b.size()));
        HeaderCipher().EncryptBuffer(h.data(), uint32_t(h.size()));
        image.assign(h.begin(), h.end());
        image.append(b.begin(), b.end());
    }
    WipeCertStore(&cipher, sizeof(cipher));
    WipeCertStore(b.data(), b.size());
    return ok;
}

// An empty result means an unknown form or a refused name; the caller treats both as a bad name.
std::string CertPathOfHeader(const uint8_t* header, int form)
{
    const CertFormLayout* l = CertLayout(form);
    if (!l)
        return std::string();
    const std::string name = CertFieldText(header + l->certName, kCertNameSize);
    return IsSafeCertificateName(name) ? CertFolder() + name + ".p12" : std::string();
}

// Name, key pair and sealing are checked before the disk is touched, so a refused certificate
// leaves existing files as they were. The path is set only once the file is stored.
CertStoreResult StoreDownloadedCertificate(const uint8_t* header, const uint8_t* block, int form,
                                           const SecurePwdRecord& password, bool removeOld, std::string* path)
{
    const std::string target = CertPathOfHeader(header, form);
    if (target.empty())
        return CertStoreResult::BadName;
    if (!VerifyCertificateKeyPair(header, block, form))
        return CertStoreResult::KeyMismatch;
    std::string image;
    if (!SealCertificateImage(header, block, form, password, image))
        return CertStoreResult::BadPassword;
    plat::CreateDirectories(CertFolder());
    const bool ok = plat::WriteFileAtomic(target, image);
    WipeCertStore(image.data(), image.size());
    if (!ok)
        return CertStoreResult::WriteFailed;
    KeepPrivate(target);
    if (path)
        *path = target;
    // Comes last, so the older certificate is removed only when its replacement is already in
    // place. The form is a valid index here because CertPathOfHeader returned a path for it.
    if (removeOld)
        FindCertificateFilesInFolder(CertFieldText(header + kLayouts[form].certName, kCertNameSize) + ".p12");
    return CertStoreResult::Stored;
}
