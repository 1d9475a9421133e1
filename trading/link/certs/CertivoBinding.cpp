/*
 * Loads the Certivo library at run time and puts its envelope and signature around trading
 * messages. The calls build on each other: LoadCertivo fills the table of entry points,
 * OpenCertivoSession opens a session with the password and fetches our own certificate, and
 * SetCertivoPeerCertificate stores the other side's. From then on CCertivoEnvelope can seal and
 * open messages through SealAndSignMessage and OpenAndVerifyMessage, which fail while the session
 * or the peer certificate is missing. The table and session handle live in g_engine, the peer
 * certificate in g_peer.
 */
#include "trading/link/certs/CertivoBinding.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "outside/certivo/Certivo.h"
#include "platform/base/ByteOrder.h"
#include "platform/fs/Path.h"
#include "platform/sys/Library.h"
#include "platform/ui/MessageBox.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/WtRequestParts.h"
#include "trading/link/WtSession.h"

namespace {

// Assigning a fresh Engine drops the module handle, the entry points and the session in one step.
// It clears refused as well, so code that needs the refusal to last has to set it again
// afterwards.
struct Engine {
    HMODULE module = nullptr;
    bool refused = false;
    CTV_InitialSession_t initialSession = nullptr;
    CTV_GetSelfCertificate_t getSelfCertificate = nullptr;
    CTV_VerifyCertificate_t verifyCertificate = nullptr;
    CTV_EnvelopeEx_t envelopeEx = nullptr;
    CTV_SignData_t signData = nullptr;
    CTV_VerifySignData_t verifySignData = nullptr;
    CTV_ClearSession_t clearSession = nullptr;
    CTV_SetConfiguration_t setConfiguration = nullptr;
    int session = 0;
};
Engine g_engine;
// Kept apart from Engine, so opening another session leaves it in place; SetCertivoPeerCertificate
// replaces or empties it and FreeCertivo empties it.
std::vector<uint8_t> g_peer;

constexpr int kEnvelopeMode = 1;
constexpr int kOpenMode = 2;
constexpr int kFileDevice = 2;
constexpr int kWrapHead = 8;

template <class T> bool Resolve(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(GetProcAddress(g_engine.module, name));
    return slot != nullptr;
}

uint32_t Get32CertivoBinding(const uint8_t* p) { return plat::GetLe32(p); }

void Put32CertivoBinding(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

// The work space of a wrap: three times the payload and 400 bytes, and
// never less than the engine's fixed overhead for a short payload needs.
size_t WorkSize(int length)
{
    // The two formulas meet at 600 bytes. A payload of 100 gets 1700 (700 would be the other
    // value), one of 1000 gets 3400 instead of 2600.
    return size_t(std::max(3 * length + 400, length + 1600));
}

// Handle 0 means no session, so this may be called at any time, and a second call does not clear
// the same session twice.
void CloseSession()
{
    if (g_engine.session && g_engine.clearSession)
        g_engine.clearSession(g_engine.session);
    g_engine.session = 0;
}

} // namespace

int LoadCertivo()
{
    if (g_engine.module)
        return 1;
    if (g_engine.refused)
        return 0;
    char path[600];
    std::snprintf(path, sizeof(path), "%sCertivo.dll", plat::GetProgramFolder().c_str());
    g_engine.module = LoadLibraryA(path);
    if (!g_engine.module)
        return 0;
    // The single & is deliberate: unlike &&, it evaluates every Resolve, so all slots are filled
    // or set to null whatever the earlier results were.
    const bool all = Resolve(g_engine.initialSession, "CTV_InitialSession") &
                     Resolve(g_engine.getSelfCertificate, "CTV_GetSelfCertificate") &
                     Resolve(g_engine.verifyCertificate, "CTV_VerifyCertificate") &
                     Resolve(g_engine.envelopeEx, "CTV_EnvelopeEx") & Resolve(g_engine.signData, "CTV_SignData") &
                     Resolve(g_engine.verifySignData, "CTV_VerifySignData") &
                     Resolve(g_engine.clearSession, "CTV_ClearSession") &
                     Resolve(g_engine.setConfiguration, "CTV_SetConfiguration");
    if (!all) {
        // The library is freed before the reset, which loses its handle; refused is set after the
        // reset, which would clear it.
        FreeLibrary(g_engine.module);
        g_engine = Engine {};
        g_engine.refused = true;
        return 0;
    }
    return 1;
}

int OpenCertivoSession(SecurePwdRecord password)
{
    if (!g_engine.module)
        return 0;
    CloseSession();
    char clear[64] = {};
    const int n = wtreq::RevealPassword(password, clear, sizeof(clear));
    // The record came by value, so this wipes the local copy only. The clear text is wiped on both
    // ways out, before the result of the session call is looked at.
    OPENSSL_cleanse(&password, sizeof(password));
    if (n < 0) {
        OPENSSL_cleanse(clear, sizeof(clear));
        return 0;
    }
    int session = 0;
    const uint32_t r =
        g_engine.initialSession(&session, kFileDevice, "UserKey_c.key", clear, 0, kFileDevice, "CertChain_c.spc", "");
    OPENSSL_cleanse(clear, sizeof(clear));
    if (r != 0) {
        g_engine.session = 0;
        ShowTradeMessageBox(GetCertivoErrorText(r), "提示", 0, MB_ICONINFORMATION, 0);
        return 0;
    }
    g_engine.session = session;
    // Goes in as the room in caCheckData and comes back as the certificate's size, which is why it
    // is checked against the buffer again before it is stored as a 16-bit length.
    int length = int(sizeof(g_wtSession.caCheckData));
    if (g_engine.getSelfCertificate(session, kFileDevice, "UserCert_c.der", "", g_wtSession.caCheckData, &length) !=
            0 ||
        length <= 0 || length > int(sizeof(g_wtSession.caCheckData))) {
        // A session without our own certificate is not kept: with the handle back at 0, the
        // verify, seal and open functions refuse to work.
        CloseSession();
        return 0;
    }
    g_wtSession.caCheckLength = uint16_t(length);
    return 1;
}

int VerifyServerCertificate(const uint8_t* certificate, int length, uint32_t* errorCode)
{
    if (!g_engine.module || !g_engine.session) {
        // The code listed below as an initialisation error, so the caller can pass it to
        // GetCertivoErrorText like one from the engine. On success errorCode is left untouched.
        if (errorCode)
            *errorCode = 0x8204000a;
        return 0;
    }
    const uint32_t r = g_engine.verifyCertificate(g_engine.session, certificate, length);
    if (r != 0) {
        if (errorCode)
            *errorCode = r;
        return 0;
    }
    return 1;
}

int SealAndSignMessage(uint8_t* buffer, int length, int* newLength, const uint8_t* peer, int peerLength,
                       int capacity)
{
    if (!g_engine.module || !g_engine.session || !buffer || length < 0 || !peer || peerLength <= 0)
        return 0;
    std::vector<uint8_t> work(WorkSize(length));
    int envelope = int(work.size());
    if (g_engine.envelopeEx(g_engine.session, kEnvelopeMode, buffer, length, work.data(), &envelope, peer,
                            peerLength, 7) != 0 ||
        envelope <= 0 || envelope > int(work.size()))
        return 0;
    // The signature is written straight behind the envelope, so its room is what the envelope left
    // over. It covers the plain payload, which is still in buffer because nothing has been written
    // there yet.
    int signature = int(work.size()) - envelope;
    if (g_engine.signData(g_engine.session, buffer, length, 3, work.data() + envelope, &signature) != 0 ||
        signature <= 0 || signature > int(work.size()) - envelope)
        return 0;
    // An envelope of 1200 bytes and a signature of 300 give 8 + 1200 + 300 = 1508. The test
    // against capacity comes before the first write, so every failure leaves the caller's buffer
    // as it was.
    const int total = kWrapHead + envelope + signature;
    if (total > capacity)
        return 0;
    Put32CertivoBinding(buffer, uint32_t(envelope));
    Put32CertivoBinding(buffer + 4, uint32_t(signature));
    std::memcpy(buffer + kWrapHead, work.data(), size_t(envelope + signature));
    if (newLength)
        *newLength = total;
    return 1;
}

int OpenAndVerifyMessage(uint8_t* buffer, int length, int* plainLength, const uint8_t* peer, int peerLength)
{
    if (!g_engine.module || !g_engine.session || !buffer || length < kWrapHead || !peer || peerLength <= 0)
        return 0;
    const uint32_t envelope = Get32CertivoBinding(buffer);
    const uint32_t signature = Get32CertivoBinding(buffer + 4);
    // The parts must fill the message exactly: 1700 and 292 fit a length of 2000, since 8 + 1700 +
    // 292 = 2000. The sum is taken in 64 bits so that two large values cannot wrap round to a
    // match, and the single bounds keep the later casts to int in range.
    if (envelope == 0 || signature == 0 || envelope > uint32_t(length) || signature > uint32_t(length) ||
        uint64_t(kWrapHead) + envelope + signature != uint64_t(length))
        return 0;
    std::vector<uint8_t> work(WorkSize(length));
    int plain = int(work.size());
    if (g_engine.envelopeEx(g_engine.session, kOpenMode, buffer + kWrapHead, int(envelope), work.data(), &plain,
                            nullptr, 0, 7) != 0 ||
        plain < 0 || plain > length)
        return 0;
    // The signature is checked on the opened text in the work buffer. Only after it matches is the
    // text copied over the message, so on a mismatch the caller still holds the wrapped bytes and
    // no plain text.
    if (g_engine.verifySignData(g_engine.session, work.data(), plain, 3, buffer + kWrapHead + envelope,
                                int(signature), peer, peerLength) != 0) {
        OPENSSL_cleanse(work.data(), work.size());
        return 0;
    }
    std::memcpy(buffer, work.data(), size_t(plain));
    OPENSSL_cleanse(work.data(), work.size());
    if (plainLength)
        *plainLength = plain;
    return 1;
}

void FreeCertivo()
{
    // The session goes first, because clearSession points into the library that is freed next. A
    // refusal outlives the reset, so a later LoadCertivo still returns 0 at once.
    CloseSession();
    if (g_engine.module)
        FreeLibrary(g_engine.module);
    const bool refused = g_engine.refused;
    g_engine = Engine {};
    g_engine.refused = refused;
    g_peer.clear();
}

const char* GetCertivoErrorText(uint32_t code)
{
    static const struct {
        uint32_t code;
        const char* text;
    } kTexts[] = {
        {0x82040000, "装载动态库出错"},
        {0x82040001, "内存分配错误"},
        {0x82040002, "读写私钥设备失败"},
        {0x82040003, "私钥密码错误"},
        {0x82040004, "读写证书链设备失败"},
        {0x82040005, "证书链密码错误"},
        {0x82040006, "证书设备错误"},
        {0x82040007, "证书密码错误"},
        {0x82040008, "私钥超时"},
        {0x82040009, "没有足够的缓冲区"},
        {0x8204000a, "初始化错误"},
        {0x8204000f, "证书错误"},
        {0x82040010, "数字信封错误"},
        {0x82040012, "有效期外"},
        {0x82040014, "证书链错误"},
        {0x82040015, "验证证书链失败"},
        {0x82040016, "黑名单中(已废除)"},
        {0x82040017, "黑名单文件错误"},
        {0x82040018, "OCSP连接失败"},
        {0x82040019, "OCSP请求组包错"},
        {0x8204001a, "OCSP回包无效"},
        {0x8204001b, "OCSP回包错误"},
        {0x8204001c, "OCSP回包有效期外"},
        {0x8204001d, "OCSP回包验证签名错误"},
        {0x8204001e, "证书状态不明"},
    };
    // The texts are literals, so the returned pointer stays valid and must not be freed. A code in
    // a gap of the table, such as 0x82040011, gets the general text.
    for (const auto& t : kTexts)
        if (t.code == code)
            return t.text;
    return "CA证书检验失败!";
}

void SetCertivoPeerCertificate(const uint8_t* certificate, int length)
{
    if (certificate && length > 0)
        g_peer.assign(certificate, certificate + length);
    else
        g_peer.clear();
}

const std::vector<uint8_t>& CertivoPeerCertificate()
{
    return g_peer;
}

int CCertivoEnvelope::Seal(const uint8_t* in, int length, uint8_t* out, int capacity)
{
    // The wrap works in place, so the payload is copied to out first and has to fit there by
    // itself. in and out must not overlap. Without a peer certificate the length passed on is 0
    // and the result is -1.
    if (length < 0 || length > capacity)
        return -1;
    std::memcpy(out, in, size_t(length));
    int n = 0;
    if (!SealAndSignMessage(out, length, &n, g_peer.data(), int(g_peer.size()), capacity))
        return -1;
    return n;
}

// The capacity is not needed: OpenAndVerifyMessage rejects a plain text longer than the wrapped
// message, so the result fits where the payload lay.
int CCertivoEnvelope::Open(uint8_t* payload, int length, int)
{
    int n = 0;
    if (!OpenAndVerifyMessage(payload, length, &n, g_peer.data(), int(g_peer.size())))
        return -1;
    return n;
}

int CertivoSessionHandle()
{
    return g_engine.session;
}

bool CertivoRefused()
{
    return g_engine.refused;
}

void ResetCertivoForTest()
{
    // FreeCertivo carries the refusal over, so it can only be cleared after that call.
    FreeCertivo();
    g_engine.refused = false;
}
