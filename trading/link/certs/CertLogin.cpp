// The certificate steps of the trading login: the account's certificate
// from Certi\ takes the place of the client key pair (code 8 under answer
// 900), and the outside authority's certificate is checked through the
// certificate engine (request 1491, answer 854), after which every message
// travels sealed and signed.
#include <openssl/crypto.h>

#include <cstring>

#include "trading/link/certs/CertStore.h"
#include "trading/link/certs/CertivoBinding.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

namespace {

const char kAccountFailed[] = "传送帐号信息失败!";
const char kUserCheckFailed[] = "验证用户安全信息失败!";
const char kCaCheckFailed[] = "检查CA证书失败!";

// Maps a key size in bits to the index kept in rsaSizeIndex, so 512 gives 2. Sizes outside the
// four listed ones, 1024 and 2048 included, share index 4.
uint8_t SizeIndexOfBits(int bits)
{
    switch (bits) {
    case 128: return 0;
    case 256: return 1;
    case 512: return 2;
    case 768: return 3;
    default: return 4;
    }
}

} // namespace

// Finds the certificate by the account number, opens it with the login's authentication password,
// moves its keys into the security record and sends the public key. Each failure returns before
// anything is sent.
void CWtLogin::CertificateKeyStep()
{
    Status("正在验证本地证书...");
    const std::string name = FindAccountCertificate(g_wtSession.customerAccount);
    if (name.empty()) {
        Fail("本地证书没有找到!", true);
        return;
    }
    CertificateInfo info;
    std::string error;
    if (!FindCertificateFile(name, &m_in.authPassword, &info, &error, nullptr)) {
        Fail("证书密码错误,验证安全证书失败!", true);
        return;
    }
    // Both keys and the size index are replaced together; the index must describe the pair that is
    // stored.
    std::memcpy(&g_securityRecord.publicKey, &info.publicKey, sizeof(info.publicKey));
    std::memcpy(&g_securityRecord.privateKey, &info.privateKey, sizeof(info.privateKey));
    g_securityRecord.rsaSizeIndex = SizeIndexOfBits(info.keyBits);
    // The record keeps its own copy, so the local private key is erased here. OPENSSL_cleanse is
    // used because a plain memset before the end of scope could be optimised away.
    OPENSSL_cleanse(&info.privateKey, sizeof(info.privateKey));
    SendOrFail(g_linkState.request->SendClientPublicKey(nullptr, 1), "交换安全信息的请求提交失败!");
}

// Only the length of the answer is tested. The relay mode then picks the next request: 2 sends the
// security check with the password, 1 verifies the account, any other mode sends the account
// information.
void CWtLogin::OnCertificateKey(const uint8_t*, int n)
{
    if (n <= 0) {
        Fail("安全性认证失败!", false);
        return;
    }
    ReleaseRequestSlot();
    CWtRequest* r = g_linkState.request;
    const char* account = g_wtSession.customerAccount.c_str();
    if (g_wtSession.relayMode == 2) {
        Status("正在验证用户安全信息...");
        SendOrFail(r->SendUserSecurityCheckWithKey(nullptr, m_in.securityMode, m_in.authPassword), kUserCheckFailed);
        return;
    }
    Status("正在验证用户帐户信息...");
    SendOrFail(g_wtSession.relayMode == 1 ? r->SendVerifyUserAccount(nullptr, account)
                                          : r->SendAccountInfo(nullptr, account),
               kAccountFailed);
}

void CWtLogin::CertivoStep()
{
    Status("检查CA证书...");
    if (!LoadCertivo()) {
        Fail("CA证书装入失败!", true);
        return;
    }
    if (!OpenCertivoSession(m_in.authPassword)) {
        Fail("CA证书校验失败!", true);
        return;
    }
    SendOrFail(g_linkState.request->SendCheckCaCert(nullptr), kCaCheckFailed);
}

// Byte 0 is the status. A refusal carries its error code at offset 4; otherwise a 16-bit
// certificate length stands at offset 8 and the certificate at 10.
void CWtLogin::OnCaCheck(const uint8_t* d, int n)
{
    if (n <= 0) {
        Fail(kCaCheckFailed, false);
        return;
    }
    if (d[0] == 0) {
        Fail(GetCertivoErrorText(n >= 8 ? WtGet32(d + 4) : 0), true);
        return;
    }
    // An answer too short for the length field counts as length 0 and is refused below. With n =
    // 100, a length of 90 passes and 91 does not.
    const int length = n >= 10 ? WtGet16(d + 8) : 0;
    if (length <= 0 || length > n - 10) {
        Fail(GetCertivoErrorText(0x8204000f), true);
        return;
    }
    SetCertivoPeerCertificate(d + 10, length);
    uint32_t code = 0;
    if (!VerifyServerCertificate(d + 10, length, &code)) {
        Fail(GetCertivoErrorText(code), true);
        return;
    }
    // Raised only after the certificate has verified, and before SendNotice, so that step already
    // runs with the flag set.
    g_linkState.caEnvelopeActive = 1;
    ReleaseRequestSlot();
    SendNotice();
}
