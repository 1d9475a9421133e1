#pragma once
// The security server behind the test gateway: the security level of an
// account, applications for an authentication password or a certificate,
// the query and download of what was issued, password changes, and the
// certificate check of the outside authority (request 1491) after which
// every message travels sealed and signed by the certificate engine.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace certivo {
class Identity;
}

namespace gw {

struct CaScript {
    int relayGeneration = 0;   // 0, 1, 2: the layouts of the answers
    int level = 0;             // 0 nothing applied for, 1 applied
    uint8_t services = 1;      // held: 2 authentication password, 4 certificate
    uint8_t extra = 0;         // mode 1 level answer byte 6
    bool levelFailure = false; // level answer 0xFF with failCode
    int failCode = 0;          // other answers refuse with this code
    std::string authPassword = "864209";
    std::string certName = "cert-1001";
    std::string userName = "张三";
    int keyBits = 512;
    bool mismatchedKeys = false;  // the key block holds another pair
    bool awaitingReview = false;  // mode 1 flags
    bool published = true;
    bool emptyAnswers = false;    // answers without data
    std::string handshakeKey = "QorRelayHandshake";
};

struct CaAnswer {
    bool handled = false;
    std::vector<uint8_t> data;
    // Set after answer 854 accepted the client's certificate.
    bool envelopeAfter = false;
    std::vector<uint8_t> peerCertificate;
};

class CaService {
public:
    CaService();
    ~CaService();
    CaService(const CaService&) = delete;
    CaService& operator=(const CaService&) = delete;

    void SetScript(const CaScript& script);
    CaScript Script();
    // The gateway's own engine identity: key (PEM, password), certificate
    // (DER) and the authorities it trusts (PEM).
    bool SetIdentity(const std::string& keyPem, const std::string& password, const std::vector<uint8_t>& certDer,
                     const std::string& chainPem);

    // A client key (260-byte record) of a certificate issued here.
    bool KnowsKey(const uint8_t* publicKey260);
    // Registers the key of a certificate issued elsewhere.
    void TrustKey(const uint8_t* publicKey260);
    int Issued();
    // The clear header and key block of the last certificate issued, and
    // the last password change received (clear text), for the tests.
    std::vector<uint8_t> LastHeader();
    std::string LastNewPassword();
    uint8_t LastAck();

    CaAnswer Answer(uint16_t code, const std::vector<uint8_t>& payload);
    // The wrapped message: opened and verified in place / sealed and signed.
    bool OpenWrapped(std::vector<uint8_t>& payload, const std::vector<uint8_t>& peer);
    bool SealWrapped(std::vector<uint8_t>& data, const std::vector<uint8_t>& peer);

private:
    void Issue(const std::string& broker, const std::string& branch, const std::string& account, int form,
               std::vector<uint8_t>& header, std::vector<uint8_t>& block);
    std::mutex m_mutex;
    CaScript m_script;
    std::unique_ptr<certivo::Identity> m_identity;
    std::vector<std::vector<uint8_t>> m_keys;
    std::vector<uint8_t> m_lastHeader;
    std::string m_lastNewPassword;
    uint8_t m_lastAck = 0;
};

} // namespace gw
