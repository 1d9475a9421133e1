/*
 * Holds one party's RSA key, certificate and trusted authorities, and seals, opens, signs and
 * checks with them through OpenSSL. The file loaders read bytes and hand them to the Set methods,
 * which parse first and replace the held object only on success. The key goes in before the
 * certificate so that the two can be matched. Opening needs both, signing the key alone, checking
 * a peer the authorities, and sealing none of them. The test authority at the end issues
 * certificates and enciphered keys in the forms those Set methods take.
 */
#include "outside/certivo/CertivoCore.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>

namespace certivo {

namespace {

// These deleters tie OpenSSL's objects to unique_ptr, so the early returns below release what was
// made so far.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* s) const { X509_STORE_CTX_free(s); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// d2i_X509 moves p past what it consumed, so p has to end exactly at der + length: a 900-byte
// certificate in a 904-byte buffer leaves p four bytes short and gives null. The callers turn null
// into kCertificate.
Cert ParseDer(const uint8_t* der, int length)
{
    if (!der || length <= 0)
        return nullptr;
    const unsigned char* p = der;
    Cert c(d2i_X509(nullptr, &p, length));
    if (c && p != der + length)
        c.reset(); // trailing bytes: not one certificate
    return c;
}

// Copies the contents out, because the pointer BIO_get_mem_data gives belongs to the BIO and dies
// with it.
std::vector<uint8_t> BioBytes(BIO* b)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    return n > 0 ? std::vector<uint8_t>(data, data + n) : std::vector<uint8_t>();
}

} // namespace

// All three start null; each is filled by its own Set method, and the operations test for the ones
// they need.
struct Identity::State {
    Key key;
    Cert cert;
    std::unique_ptr<X509_STORE, StoreFree> store;
};

Identity::Identity()
    : m(std::make_unique<State>())
{
}

Identity::~Identity() = default;

uint32_t Identity::LoadKeyFile(const std::string& path, const std::string& password)
{
    std::string pem;
    if (!ReadFile(path, pem))
        return kKeyDevice;
    const uint32_t r = SetKeyPem(pem, password);
    // Wipes the key text before its memory is released; unlike a plain memset, OPENSSL_cleanse is
    // not optimised away.
    OPENSSL_cleanse(pem.data(), pem.size());
    return r;
}

uint32_t Identity::SetKeyPem(const std::string& pem, const std::string& password)
{
    Bio b(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!b)
        return kMemory;
    // With no callback, PEM_read_bio_PrivateKey takes its last argument as a null-terminated
    // passphrase. That argument is not const, hence the copy, which is wiped whether or not the
    // key could be read.
    std::string pw = password;
    Key k(PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, pw.data()));
    OPENSSL_cleanse(pw.data(), pw.size());
    // An enciphered PEM key says ENCRYPTED in its header, so a failure on such text is reported as
    // a password error and on other text as an unusable key.
    if (!k)
        return pem.find("ENCRYPTED") != std::string::npos ? kKeyPassword : kKeyDevice;
    // OAEP in the envelope is an RSA padding, so other key types are refused on loading rather
    // than at first use.
    if (EVP_PKEY_get_base_id(k.get()) != EVP_PKEY_RSA)
        return kKeyDevice;
    m->key = std::move(k);
    return kOk;
}

uint32_t Identity::LoadChainFile(const std::string& path)
{
    std::string pem;
    if (!ReadFile(path, pem))
        return kChainDevice;
    return SetChainPem(pem);
}

uint32_t Identity::SetChainPem(const std::string& pem)
{
    Bio b(BIO_new_mem_buf(pem.data(), int(pem.size())));
    // Built aside and moved into m->store only once a certificate was read, so a failed load keeps
    // the earlier authorities.
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!b || !store)
        return kMemory;
    int count = 0;
    // The store takes its own reference to each certificate, so ours is freed at once. The loop
    // ends when no further certificate can be read, which is also how the end of the text shows.
    while (X509* x = PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store.get(), x);
        X509_free(x);
        ++count;
    }
    if (count == 0)
        return kChain;
    m->store = std::move(store);
    return kOk;
}

uint32_t Identity::LoadCertificateFile(const std::string& path)
{
    std::string der;
    if (!ReadFile(path, der))
        return kCertDevice;
    return SetCertificateDer(std::vector<uint8_t>(der.begin(), der.end()));
}

uint32_t Identity::SetCertificateDer(const std::vector<uint8_t>& der)
{
    Cert c = ParseDer(der.data(), int(der.size()));
    if (!c)
        return kCertificate;
    // The match is tested only when a key is already held, so load the key first.
    // X509_check_private_key compares the certificate's public key with the private key's.
    if (m->key && X509_check_private_key(c.get(), m->key.get()) != 1)
        return kCertificate;
    m->cert = std::move(c);
    // Keeps the bytes as given, so CertificateDer returns exactly what was loaded without encoding
    // again.
    m_certDer = der;
    return kOk;
}

uint32_t Identity::VerifyPeer(const uint8_t* der, int length) const
{
    Cert c = ParseDer(der, length);
    if (!c)
        return kCertificate;
    if (!m->store)
        return kChain;
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), m->store.get(), c.get(), nullptr) != 1)
        return kMemory;
    if (X509_verify_cert(ctx.get()) == 1)
        return kOk;
    // An expired or not yet valid certificate gets its own code, so a caller can tell a date
    // problem from an unknown authority, which falls to the default.
    switch (X509_STORE_CTX_get_error(ctx.get())) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return kValidity;
    case X509_V_ERR_CERT_REVOKED:
        return kRevoked;
    default:
        return kChainVerify;
    }
}

uint32_t Identity::Seal(const uint8_t* in, int length, const uint8_t* peerDer, int peerLength,
                        std::vector<uint8_t>& out) const
{
    Cert peer = ParseDer(peerDer, peerLength);
    if (!peer)
        return kCertificate;
    if (!in || length < 0)
        return kEnvelope;
    Bio data(BIO_new_mem_buf(in, length));
    // CMS_PARTIAL leaves the envelope open so that a recipient can still be added and its padding
    // set; CMS_final completes it below.
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        CMS_encrypt(nullptr, nullptr, EVP_aes_256_cbc(), CMS_BINARY | CMS_PARTIAL));
    if (!data || !cms)
        return kMemory;
    // CMS_USE_KEYID names the recipient by its subject key identifier, which fails when the
    // certificate has none; the second try names it by issuer and serial number. CMS_KEY_PARAM
    // makes the key context available for the padding call.
    CMS_RecipientInfo* ri = CMS_add1_recipient_cert(cms.get(), peer.get(), CMS_KEY_PARAM | CMS_USE_KEYID);
    if (!ri)
        ri = CMS_add1_recipient_cert(cms.get(), peer.get(), CMS_KEY_PARAM);
    EVP_PKEY_CTX* pctx = ri ? CMS_RecipientInfo_get0_pkey_ctx(ri) : nullptr;
    // Must come before CMS_final, which enciphers the content key under the padding set here; RSA
    // recipients otherwise get PKCS#1 v1.5.
    if (!pctx || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_OAEP_PADDING) <= 0)
        return kEnvelope;
    // CMS_BINARY takes the content as it is, without the line-end conversion meant for text.
    if (CMS_final(cms.get(), data.get(), nullptr, CMS_BINARY) != 1)
        return kEnvelope;
    // With der null, i2d allocates the buffer itself, so it has to be released with OPENSSL_free
    // after the copy.
    unsigned char* der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms.get(), &der);
    if (n <= 0)
        return kEnvelope;
    out.assign(der, der + n);
    OPENSSL_free(der);
    return kOk;
}

uint32_t Identity::Open(const uint8_t* in, int length, std::vector<uint8_t>& out) const
{
    if (!m->key || !m->cert)
        return kInit;
    if (!in || length <= 0)
        return kEnvelope;
    const unsigned char* p = in;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &p, length));
    // As with certificates, the envelope has to fill the input exactly; bytes after it are an
    // error.
    if (!cms || p != in + length)
        return kEnvelope;
    Bio plain(BIO_new(BIO_s_mem()));
    if (!plain)
        return kMemory;
    // The certificate picks out the recipient entry meant for us and the key then deciphers it,
    // which is why both are required above.
    if (CMS_decrypt(cms.get(), m->key.get(), m->cert.get(), nullptr, plain.get(), CMS_BINARY) != 1)
        return kEnvelope;
    out = BioBytes(plain.get());
    return kOk;
}

uint32_t Identity::Sign(const uint8_t* data, int length, std::vector<uint8_t>& signature) const
{
    if (!m->key)
        return kInit;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t n = 0;
    // The call without a buffer only reports the largest size the signature can take, 128 bytes
    // for a 1024-bit key. The second call signs and sets n to the real length, to which the vector
    // is then cut.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m->key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &n, data, size_t(length)) != 1)
        return kCertificate;
    signature.resize(n);
    if (EVP_DigestSign(ctx.get(), signature.data(), &n, data, size_t(length)) != 1)
        return kCertificate;
    signature.resize(n);
    return kOk;
}

// Shows only that the signer certificate's key made the signature. Whether that certificate chains
// to an authority is for VerifyPeer, so this needs no identity and is static.
uint32_t Identity::VerifySignature(const uint8_t* data, int length, const uint8_t* signature, int signatureLength,
                                   const uint8_t* signerDer, int signerLength)
{
    Cert signer = ParseDer(signerDer, signerLength);
    if (!signer)
        return kCertificate;
    EVP_PKEY* pub = X509_get0_pubkey(signer.get());
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pub || !ctx || !signature || signatureLength <= 0 || length < 0)
        return kEnvelope;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pub) != 1)
        return kEnvelope;
    return EVP_DigestVerify(ctx.get(), signature, size_t(signatureLength), data, size_t(length)) == 1 ? kOk
                                                                                                     : kEnvelope;
}

// Test authority.

struct TestAuthority::State {
    Key key;
    Cert cert;
};

namespace {

// The context lets values such as "hash" and "keyid:always" be worked out from the subject's and
// issuer's certificates, so the subject's public key must be set first. X509_add_ext stores a
// copy, so ext is freed in either case.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

Cert MakeCert(EVP_PKEY* subjectKey, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, int fromDays,
              int toDays, bool authority)
{
    Cert c(X509_new());
    if (!c)
        return nullptr;
    // Version numbers count from zero: 2 means X.509 v3, the version that has extensions.
    X509_set_version(c.get(), 2);
    uint8_t serial[8];
    RAND_bytes(serial, sizeof(serial));
    // Clearing the top bit keeps the serial below 2^63, so DER needs no extra leading zero byte: a
    // first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
    BN_free(bn);
    // Offsets are in seconds from now: -1 day is -86400, so the certificate is already valid when
    // made.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), long(fromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), long(toDays) * 86400);
    X509_set_pubkey(c.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                               0);
    // Without an issuer the certificate is its own signer. Its subject name must therefore be set
    // before it is copied as the issuer name.
    X509* signer = issuer ? issuer : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
    AddExtension(c.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer)
        AddExtension(c.get(), signer, NID_authority_key_identifier, "keyid:always");
    AddExtension(c.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(c.get(), signer, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "digitalSignature,keyEncipherment");
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (X509_sign(c.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) <= 0)
        return nullptr;
    return c;
}

std::string CertPem(X509* c)
{
    Bio b(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(b.get(), c);
    const std::vector<uint8_t> v = BioBytes(b.get());
    return std::string(v.begin(), v.end());
}

} // namespace

// If the key or certificate cannot be made, Ok() stays false, and ChainPem and Issue then return
// empty results.
TestAuthority::TestAuthority()
    : m(std::make_unique<State>())
{
    m->key.reset(EVP_RSA_gen(1024));
    if (m->key)
        m->cert = MakeCert(m->key.get(), "Qor Test Authority", nullptr, nullptr, -1, 3650, true);
}

TestAuthority::~TestAuthority() = default;

bool TestAuthority::Ok() const
{
    return m->key && m->cert;
}

std::string TestAuthority::ChainPem() const
{
    return Ok() ? CertPem(m->cert.get()) : std::string();
}

// Failure before the certificate exists returns empty files. The day offsets may both be negative:
// -10 and -1 give a certificate that expired yesterday, for which VerifyPeer returns kValidity.
IssuedFiles TestAuthority::Issue(const std::string& commonName, const std::string& password, int notBeforeDays,
                                 int notAfterDays) const
{
    IssuedFiles f;
    if (!Ok())
        return f;
    Key k(EVP_RSA_gen(1024));
    if (!k)
        return f;
    Cert c = MakeCert(k.get(), commonName, m->cert.get(), m->key.get(), notBeforeDays, notAfterDays, false);
    if (!c)
        return f;
    Bio kb(BIO_new(BIO_s_mem()));
    std::string pw = password;
    // Null key string and callback make the last argument the null-terminated passphrase, the same
    // convention SetKeyPem reads with.
    PEM_write_bio_PKCS8PrivateKey(kb.get(), k.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr, pw.data());
    const std::vector<uint8_t> kp = BioBytes(kb.get());
    f.keyPem.assign(kp.begin(), kp.end());
    unsigned char* der = nullptr;
    const int n = i2d_X509(c.get(), &der);
    if (n > 0) {
        f.certDer.assign(der, der + n);
        OPENSSL_free(der);
    }
    f.chainPem = ChainPem();
    return f;
}

} // namespace certivo
