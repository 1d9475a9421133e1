#pragma once
// The certificate engine on OpenSSL 3, shared by the loadable engine
// (Certivo.cpp) and the test gateway, which has to speak the same envelope.
//
// Formats, fixed here for every party:
//   key file      PEM private key, PKCS#8, enciphered under the password
//   chain file    PEM certificates: the authorities a peer's certificate
//                 must chain to
//   certificate   DER X.509
//   envelope      CMS EnvelopedData (DER), AES-256-CBC content key sent to
//                 the peer's RSA key with OAEP; algorithm argument 7
//   signature     RSA PKCS#1 v1.5 over SHA-256 of the data, raw bytes;
//                 algorithm argument 3
// Every operation returns 0 or one of the codes below.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace certivo {

enum Code : uint32_t {
    kOk = 0,
    kLoadLibrary = 0x82040000,
    kMemory = 0x82040001,
    kKeyDevice = 0x82040002,
    kKeyPassword = 0x82040003,
    kChainDevice = 0x82040004,
    kCertDevice = 0x82040006,
    kBuffer = 0x82040009,
    kInit = 0x8204000a,
    kCertificate = 0x8204000f,
    kEnvelope = 0x82040010,
    kValidity = 0x82040012,
    kChain = 0x82040014,
    kChainVerify = 0x82040015,
    kRevoked = 0x82040016,
};

constexpr int kEnvelopeAlgorithm = 7;
constexpr int kDigestAlgorithm = 3;

// A party's key, certificate and trusted authorities.
class Identity {
public:
    Identity();
    ~Identity();
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;

    uint32_t LoadKeyFile(const std::string& path, const std::string& password);
    uint32_t LoadChainFile(const std::string& path);
    uint32_t LoadCertificateFile(const std::string& path);
    // From memory (the gateway keeps its own in memory).
    uint32_t SetKeyPem(const std::string& pem, const std::string& password);
    uint32_t SetChainPem(const std::string& pem);
    uint32_t SetCertificateDer(const std::vector<uint8_t>& der);

    const std::vector<uint8_t>& CertificateDer() const { return m_certDer; }

    // The peer's certificate chains to our authorities and is in its time.
    uint32_t VerifyPeer(const uint8_t* der, int length) const;
    uint32_t Seal(const uint8_t* in, int length, const uint8_t* peerDer, int peerLength,
                  std::vector<uint8_t>& out) const;
    uint32_t Open(const uint8_t* in, int length, std::vector<uint8_t>& out) const;
    uint32_t Sign(const uint8_t* data, int length, std::vector<uint8_t>& signature) const;
    static uint32_t VerifySignature(const uint8_t* data, int length, const uint8_t* signature, int signatureLength,
                                    const uint8_t* signerDer, int signerLength);

private:
    struct State;
    std::unique_ptr<State> m;
    std::vector<uint8_t> m_certDer;
};

// Test authorities and certificates, for the test gateway and the tests: an
// authority, and certificates it issues (RSA 1024, valid from notBefore
// to notAfter days from now).
struct IssuedFiles {
    std::string keyPem;            // enciphered under the password
    std::vector<uint8_t> certDer;
    std::string chainPem;          // the authority
};
class TestAuthority {
public:
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;
    bool Ok() const;
    IssuedFiles Issue(const std::string& commonName, const std::string& password, int notBeforeDays = -1,
                      int notAfterDays = 365) const;
    std::string ChainPem() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace certivo
