/*
 * Plays a scripted security server: Answer turns a numeric request code into a record layout and
 * an action, then builds a fixed-size reply from the current script. Applications and queries that
 * grant a certificate go through Issue, which makes a fresh key pair and remembers the public half
 * for KnowsKey. The certificate check works against the identity installed by SetIdentity and
 * hands the client's certificate back to the caller, who passes it as the peer to OpenWrapped and
 * SealWrapped. One mutex guards the script, the identity and the records of what was seen, and an
 * application changes the script itself, so later answers depend on earlier ones.
 */
#include "tests/peers/trading_gateway/CaService.h"

#include "platform/base/ByteOrder.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "outside/certivo/CertivoCore.h"
#include "outside/cryptel/Rsa.h"
#include "shared/Blowfish.h"

namespace gw {

namespace {

uint16_t Get16(const uint8_t* p) { return plat::GetLe16(p); }
uint32_t Get32(const uint8_t* p) { return plat::GetLe32(p); }
void Put32(uint8_t* p, uint32_t v) { plat::PutLe32(p, v); }
// Writes no terminator and no padding, so the target must be zeroed beforehand. Longer text is cut
// at size bytes, and text of exactly that length fills the field without a final zero.
void PutText(uint8_t* p, const std::string& t, size_t size)
{
    std::memcpy(p, t.data(), std::min(t.size(), size));
}
// Reads a fixed-width field up to its first zero byte, the field width or the end of the record,
// whichever comes first. A short request therefore gives shorter or empty text, not an error.
std::string Text(const std::vector<uint8_t>& d, size_t offset, size_t size)
{
    if (offset >= d.size())
        return std::string();
    const char* p = reinterpret_cast<const char*>(d.data() + offset);
    return std::string(p, strnlen(p, std::min(size, d.size() - offset)));
}

// The certificate layouts of the two forms: user name, certificate name,
// dates, issuer, key bits, public key (header) and private key (block).
struct Form {
    // Offsets count from the start of the header or the block. Both forms leave 264 bytes from pub
    // to the header's end (408 - 144, 448 - 184) and 712 from priv to the block's end, so the same
    // key structures serve both.
    int header, block, user, name, start, end, issuer, bits, pub, priv;
};
constexpr Form kForms[2] = {{408, 856, 28, 52, 82, 86, 90, 120, 144, 144},
                            {448, 896, 72, 96, 126, 130, 134, 164, 184, 184}};

// Byte 0 tells success and bytes 1 to 4 hold the code in little-endian order: Status(false, 258)
// starts 00 02 01 00 00.
std::vector<uint8_t> Status(bool ok, int code)
{
    std::vector<uint8_t> d(16, 0);
    d[0] = ok ? 1 : 0;
    Put32(d.data() + 1, uint32_t(code));
    return d;
}

} // namespace

// Both are defined here because the header only declares certivo::Identity, and unique_ptr needs
// the complete type to delete it.
CaService::CaService() = default;
CaService::~CaService() = default;

// Replaces the whole script, including the level and services that earlier applications have set.
void CaService::SetScript(const CaScript& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

CaScript CaService::Script()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script;
}

bool CaService::SetIdentity(const std::string& keyPem, const std::string& password,
                            const std::vector<uint8_t>& certDer, const std::string& chainPem)
{
    // The identity is built aside and swapped in only when all three parts load, so a failed call
    // keeps the previous one. A nonzero result from a setter means failure.
    auto id = std::make_unique<certivo::Identity>();
    if (id->SetKeyPem(keyPem, password) || id->SetCertificateDer(certDer) || id->SetChainPem(chainPem))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = std::move(id);
    return true;
}

// The caller must supply at least 260 readable bytes. The comparison also reads 260 bytes of each
// stored key, including those Issue takes from R_RSA_PUBLIC_KEY.
bool CaService::KnowsKey(const uint8_t* key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& k : m_keys)
        if (std::memcmp(k.data(), key, 260) == 0)
            return true;
    return false;
}

void CaService::TrustKey(const uint8_t* key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keys.emplace_back(key, key + 260);
}

// Counts each recorded key, so keys added by TrustKey are included and duplicates count again.
int CaService::Issued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_keys.size());
}

std::vector<uint8_t> CaService::LastHeader()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastHeader;
}

std::string CaService::LastNewPassword()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastNewPassword;
}

uint8_t CaService::LastAck()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastAck;
}

// Called with the mutex held.
void CaService::Issue(const std::string& broker, const std::string& branch, const std::string& account, int form,
                      std::vector<uint8_t>& header, std::vector<uint8_t>& block)
{
    // form indexes kForms and must be 0 or 1.
    const Form& f = kForms[form];
    header.assign(size_t(f.header), 0);
    block.assign(size_t(f.block), 0);
    R_RSA_PUBLIC_KEY pub {};
    R_RSA_PRIVATE_KEY priv {};
    TRsa rsa(512, 0);
    rsa.SetBits(m_script.keyBits);
    rsa.R_GeneratePEMKeys(&pub, &priv);
    // The second generation overwrites only the private key, so the header keeps the public key of
    // the first pair and the block gets the private key of the second.
    if (m_script.mismatchedKeys) {
        R_RSA_PUBLIC_KEY otherPub {};
        rsa.R_GeneratePEMKeys(&otherPub, &priv);
    }
    uint8_t* h = header.data();
    PutText(h, broker, 11);
    PutText(h + 11, branch, 6);
    PutText(h + 17, account, 11);
    // In form 1 the 44 bytes between the account and the user name (28 to 72) hold spaces instead
    // of zeros.
    if (form == 1)
        std::memset(h + 28, 0x20, 44);
    PutText(h + f.user, m_script.userName, 24);
    PutText(h + f.name, m_script.certName, 30);
    Put32(h + f.start, 20240101);
    Put32(h + f.end, 20341231);
    PutText(h + f.issuer, "测试证书中心", 30);
    Put32(h + f.bits, uint32_t(m_script.keyBits));
    std::memcpy(h + f.pub, &pub, sizeof(pub));
    // The block opens with a copy of the header up to the key offset, so the header fields must be
    // filled in before this point.
    std::memcpy(block.data(), h, size_t(f.priv));
    std::memcpy(block.data() + f.priv, &priv, sizeof(priv));
    // The private key now lives only in the block, which Answer wipes after copying it into the
    // reply.
    OPENSSL_cleanse(&priv, sizeof(priv));
    m_keys.emplace_back(reinterpret_cast<uint8_t*>(&pub), reinterpret_cast<uint8_t*>(&pub) + sizeof(pub));
    m_lastHeader = header;
}

CaAnswer CaService::Answer(uint16_t code, const std::vector<uint8_t>& request)
{
    CaAnswer a;
    int generation = -1;
    enum { kLevel, kApply, kQuery, kAck, kChange, kCaCheck } kind = kLevel;
    switch (code) {
    case 1679: generation = 0, kind = kLevel; break;
    case 1691: generation = 1, kind = kLevel; break;
    case 2729: generation = 2, kind = kLevel; break;
    case 1670: generation = 0, kind = kApply; break;
    case 1685: generation = 1, kind = kApply; break;
    case 2720: generation = 2, kind = kApply; break;
    case 1680: generation = 0, kind = kQuery; break;
    case 1692: generation = 1, kind = kQuery; break;
    case 2730: generation = 2, kind = kQuery; break;
    case 1697: generation = 1, kind = kAck; break;
    case 1672: case 1682: generation = 0, kind = kChange; break;
    case 1687: case 1694: generation = 1, kind = kChange; break;
    case 2722: case 2740: generation = 2, kind = kChange; break;
    case 1491: generation = 0, kind = kCaCheck; break;
    // An unknown code returns with handled still false. Past this point handled is true even for
    // refusals and empty answers.
    default: return a;
    }
    a.handled = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    CaScript& s = m_script;
    std::vector<uint8_t> r = request;
    if (generation == 2 && r.size() > 2) {
        // The relay's records are enciphered behind their code.
        CBlowfish bf(s.handshakeKey.data(), uint16_t(s.handshakeKey.size()));
        // The two code bytes stay clear and only whole 8-byte blocks are deciphered: of a 92-byte
        // request, 88 bytes are processed and the last two stay as sent.
        bf.DecryptBuffer(r.data() + 2, uint32_t((r.size() - 2) / 8 * 8));
    }
    if (kind == kCaCheck) {
        const int n = r.size() >= 4 ? Get16(r.data() + 2) : 0;
        // Starts as a refusal, so a missing identity, a zero length or a certificate running past
        // the request is refused. Only VerifyPeer can clear it, which is why m_identity may be
        // used without a test below.
        uint32_t result = certivo::kCertificate;
        if (n > 0 && size_t(4 + n) <= r.size() && m_identity)
            result = m_identity->VerifyPeer(r.data() + 4, n);
        if (result != 0) {
            a.data.assign(16, 0);
            Put32(a.data.data() + 4, result);
            return a;
        }
        const std::vector<uint8_t>& mine = m_identity->CertificateDer();
        a.data.assign(10 + mine.size(), 0);
        a.data[0] = 1;
        // The length goes out in two bytes, low byte first, with the certificate from byte 10: 700
        // bytes give BC 02 and an answer of 710 bytes.
        a.data[8] = uint8_t(mine.size());
        a.data[9] = uint8_t(mine.size() >> 8);
        std::memcpy(a.data.data() + 10, mine.data(), mine.size());
        // Tells the caller that the envelope starts after this answer, with the certificate below
        // as the peer.
        a.envelopeAfter = true;
        a.peerCertificate.assign(r.begin() + 4, r.begin() + 4 + n);
        return a;
    }
    if (s.emptyAnswers)
        return a;
    const std::string broker = Text(r, 2, 11), branch = Text(r, 13, 6);
    // The account field starts at byte 19 in each layout, but its width differs by generation.
    const std::string account = Text(r, 19, generation == 0 ? 11 : generation == 1 ? 55 : 31);
    switch (kind) {
    case kLevel: {
        // The level answer has its own failure switch; failCode alone does not make it fail.
        if (s.levelFailure) {
            a.data = Status(true, s.failCode);
            a.data[0] = 0xFF;
            return a;
        }
        a.data.assign(16, 0);
        a.data[0] = uint8_t(s.level);
        a.data[5] = s.services;
        a.data[6] = s.extra;
        return a;
    }
    case kAck:
        // Byte 74 directly follows the 55-byte account field (19 + 55) of generation 1, the only
        // one with this request. A shorter request records 0.
        m_lastAck = r.size() > 74 ? r[74] : 0;
        a.data = Status(true, 0);
        return a;
    case kChange: {
        if (s.failCode) {
            a.data = Status(false, s.failCode);
            return a;
        }
        // In generations 0 and 1 the new password directly follows the account (19 + 11 = 30, 19 +
        // 55 = 74); generation 2 has it at 67 in a wider field.
        m_lastNewPassword = generation == 2 ? Text(r, 67, 23) : Text(r, generation == 1 ? 74 : 30, 11);
        a.data = Status(true, 0);
        return a;
    }
    case kApply:
    case kQuery:
        break;
    default:
        return a;
    }
    // Refuses before the script is touched, so a failed application leaves level and services as
    // they were.
    if (s.failCode) {
        a.data = Status(false, s.failCode);
        return a;
    }
    if (kind == kApply) {
        s.level = 1;
        // Bit 1 is dropped and the granted services are added: generation 1 takes them from
        // request byte 109, the others get 2 and 4 together. Starting from services 1, a
        // generation 0 application gives 6.
        s.services = uint8_t((s.services & ~1) | (generation == 1 ? (r.size() > 109 ? r[109] : 0) : 6));
    }
    const bool withCertificate = (s.services & 4) != 0;
    std::vector<uint8_t> header, block;
    const int form = generation == 1 ? 1 : 0;
    // Generation 1 also needs the script's two certificate flags to allow the download. Each pass
    // through Issue makes a new key pair, so repeated queries return different certificates;
    // otherwise zeroed buffers keep the reply layout unchanged.
    if (withCertificate && (generation != 1 || (s.published && !s.awaitingReview)))
        Issue(broker, branch, account, form, header, block);
    else {
        header.assign(size_t(kForms[form].header), 0);
        block.assign(size_t(kForms[form].block), 0);
    }
    if (generation == 0) {
        // The parts meet exactly: 5 + 11 = 16, 16 + 408 = 424 and 424 + 856 = 1280.
        a.data.assign(1280, 0);
        a.data[0] = 1;
        PutText(a.data.data() + 5, s.authPassword, 11);
        std::memcpy(a.data.data() + 16, header.data(), 408);
        std::memcpy(a.data.data() + 424, block.data(), 856);
    } else if (generation == 2) {
        a.data.assign(1293, 0);
        a.data[0] = 1;
        PutText(a.data.data() + 5, s.authPassword, 24);
        std::memcpy(a.data.data() + 29, header.data(), 408);
        std::memcpy(a.data.data() + 437, block.data(), 856);
        CBlowfish bf(s.handshakeKey.data(), uint16_t(s.handshakeKey.size()));
        // Enciphers everything behind the five status bytes, 161 blocks of 8, so it must come
        // after the password, header and block are in place.
        bf.EncryptBuffer(a.data.data() + 5, 1288);
    } else {
        a.data.assign(1363, 0);
        a.data[0] = 1;
        PutText(a.data.data() + 5, s.authPassword, 11);
        std::memcpy(a.data.data() + 16, header.data(), 448);
        std::memcpy(a.data.data() + 464, block.data(), 896);
        // Three flag bytes follow the block, which ends at 464 + 896 = 1360.
        a.data[1360] = s.services;
        a.data[1361] = s.awaitingReview ? 1 : 0;
        a.data[1362] = s.published ? 1 : 0;
    }
    OPENSSL_cleanse(block.data(), block.size());
    return a;
}

// Expects two little-endian lengths, the sealed envelope and then the signature. The payload is
// replaced only when both opening and verification succeed; on failure it stays as received.
bool CaService::OpenWrapped(std::vector<uint8_t>& payload, const std::vector<uint8_t>& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_identity || payload.size() < 8)
        return false;
    const uint32_t e = Get32(payload.data()), g = Get32(payload.data() + 4);
    // The sum is taken in 64 bits so large lengths cannot wrap, and it must match exactly: lengths
    // 256 and 128 need a payload of 392 bytes.
    if (uint64_t(e) + g + 8 != payload.size())
        return false;
    std::vector<uint8_t> plain;
    if (m_identity->Open(payload.data() + 8, int(e), plain) != 0)
        return false;
    // The signature covers the clear text, so it can only be checked after the envelope is opened.
    if (certivo::Identity::VerifySignature(plain.data(), int(plain.size()), payload.data() + 8 + e, int(g),
                                           peer.data(), int(peer.size())) != 0)
        return false;
    payload.swap(plain);
    return true;
}

// Builds the layout that OpenWrapped reads: sealed for the peer, signed over the clear data with
// the gateway's own identity. On failure data is left unchanged.
bool CaService::SealWrapped(std::vector<uint8_t>& data, const std::vector<uint8_t>& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_identity)
        return false;
    std::vector<uint8_t> env, sig;
    if (m_identity->Seal(data.data(), int(data.size()), peer.data(), int(peer.size()), env) != 0 ||
        m_identity->Sign(data.data(), int(data.size()), sig) != 0)
        return false;
    std::vector<uint8_t> out(8);
    Put32(out.data(), uint32_t(env.size()));
    Put32(out.data() + 4, uint32_t(sig.size()));
    out.insert(out.end(), env.begin(), env.end());
    out.insert(out.end(), sig.begin(), sig.end());
    data.swap(out);
    return true;
}

} // namespace gw
