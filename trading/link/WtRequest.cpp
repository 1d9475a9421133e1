/*
 * Builds requests as fixed little-endian records in one shared buffer and passes them to the
 * registered sender. Apart from the keep-alive, a send operation first calls Begin, which takes
 * the request slot and stores the expected answer tags and form; it then writes its fields and
 * ends in Finish, which sends, queues a ticket and frees the slot on failure. After a successful
 * send this code leaves the slot taken. MatchAnswer later checks the tags of an answer against the
 * queued tickets. AllocBuffers must have succeeded first, as nothing is sent without a request
 * buffer.
 */
#include "trading/link/WtRequest.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <openssl/crypto.h>

#include "platform/base/ByteOrder.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/Blowfish.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequestParts.h"
#include "trading/link/WtSession.h"

#ifndef QOR_HANDSHAKE_KEY
// The relay operator's key; relays in service use this value.
#define QOR_HANDSHAKE_KEY "QorRelayHandshake"
#endif

std::vector<std::string> g_fundCompanyCodes;

namespace {

WtRequestSender* g_sender = nullptr;
std::string& HandshakeKeyStore()
{
    static std::string key = QOR_HANDSHAKE_KEY;
    return key;
}

// Enough answers in flight to cover every request given up in a session.
constexpr size_t kMaxInFlight = 64;

// Enciphers in place. Callers pass multiples of Blowfish's 8-byte block (16, 48, 64, 88 or 568
// bytes). The cipher object holds subkeys derived from the key, so it is wiped before it leaves
// the stack.
void EncipherHandshake(uint8_t* p, int length)
{
    const std::string& key = SecurityHandshakeKey();
    CBlowfish bf(key.data(), uint16_t(key.size()));
    bf.EncryptBuffer(p, uint32_t(length));
    wtreq::Wipe(&bf, sizeof(bf));
}

} // namespace

namespace wtreq {

// OPENSSL_cleanse is used because a plain memset of memory that is about to go out of use may be
// optimised away.
void Wipe(void* p, int n)
{
    if (p && n > 0)
        OPENSSL_cleanse(p, size_t(n));
}

void Put16(uint8_t* p, unsigned v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }

void Put32(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

// Fills the field with zeros, then copies only whole GBK characters. Three double-byte characters
// into a field of 5 copy 4 bytes and leave the last one zero. A text that fills the field exactly
// gets no terminator, so callers that need one must leave room for it.
void CopyFixed(uint8_t* dst, int size, const char* text)
{
    if (size <= 0)
        return;
    std::memset(dst, 0, size_t(size));
    if (!text)
        return;
    int n = 0;
    while (text[n] && n < size) {
        const unsigned char c = uint8_t(text[n]);
        // A lead byte that ends the text counts as a single byte; a step of two would jump over
        // the terminator and read on.
        if (plat::IsLeadByte(936, c) && text[n + 1]) {
            if (n + 2 > size)
                break;
            n += 2;
        } else {
            ++n;
        }
    }
    std::memcpy(dst, text, size_t(n));
}

// Decrypts a copy, so the caller's record stays as it was. A result without room for its
// terminator is refused rather than cut, and both failures return -1 with out left empty.
int RevealPassword(const SecurePwdRecord& record, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return -1;
    out[0] = 0;
    SecurePwdRecord copy = record;
    const int n = g_localCrypto.DecryptRecord(copy);
    if (n < 0 || n >= outSize) {
        Wipe(&copy, sizeof(copy));
        return -1;
    }
    std::memcpy(out, copy.text, size_t(n));
    out[n] = 0;
    Wipe(&copy, sizeof(copy));
    // A text ends at its first zero.
    return int(std::strlen(out));
}

} // namespace wtreq

using namespace wtreq;

void SetWtRequestSender(WtRequestSender* sender)
{
    g_sender = sender;
}

WtRequestSender* GetWtRequestSender()
{
    return g_sender;
}

const std::string& SecurityHandshakeKey()
{
    return HandshakeKeyStore();
}

// An empty key restores the default, so an empty setting cannot leave the checks without a key.
void SetSecurityHandshakeKey(const std::string& key)
{
    HandshakeKeyStore() = key.empty() ? std::string(QOR_HANDSHAKE_KEY) : key;
}

void LoadHandshakeKeySetting(const char* connectCfg)
{
    char value[128] = {};
    GetPrivateProfileStringA("OTHER", "HANDSHAKEKEY", QOR_HANDSHAKE_KEY, value, sizeof(value), connectCfg);
    SetSecurityHandshakeKey(value);
    Wipe(value, sizeof(value));
}

// Zeroes 28 bytes, one more than the packed header. The branch code takes at most 5 of its 6
// bytes, which keeps byte 10 as its terminator. Each call uses up a request number, so call it
// once per request. The length field starts out as the payload capacity, 1848.
void WriteWtAppHeader(uint8_t* buffer, uint16_t protocolTag, uint16_t function)
{
    std::memset(buffer, 0, 28);
    Put16(buffer, protocolTag);
    Put16(buffer + 2, function);
    Put32(buffer + 11, g_wtSession.requestNo);
    ++g_wtSession.requestNo;
    CopyFixed(buffer + 5, 5, g_wtSession.branchCode.c_str());
    Put32(buffer + 23, CWtRequest::kPayloadCapacity);
}

CWtRequest::~CWtRequest()
{
    FreeBuffers();
}

// Returns 0 when either allocation fails; the one that succeeded stays owned by the object until
// FreeBuffers or the destructor.
int CWtRequest::AllocBuffers()
{
    requestBuffer = nullptr;
    replyBuffer = nullptr;
    requestBuffer = new (std::nothrow) uint8_t[kRequestBufferSize]();
    replyBuffer = new (std::nothrow) uint8_t[kReplyBufferSize]();
    return requestBuffer && replyBuffer ? 1 : 0;
}

void CWtRequest::FreeBuffers()
{
    // The last request may have held account data, so it is wiped before the memory goes back to
    // the heap.
    if (requestBuffer)
        Wipe(requestBuffer, kRequestBufferSize);
    delete[] requestBuffer;
    delete[] replyBuffer;
    requestBuffer = nullptr;
    replyBuffer = nullptr;
    m_inFlight.clear();
}

// Searches from the oldest ticket. With an abandoned 801/838 and a current 802/7 queued, an answer
// 801/838 is Stale and removes only the first, while 802/7 is Current and removes both. With equal
// tags the older ticket is taken first. An answer that matches nothing leaves the queue unchanged.
WtAnswerMatch CWtRequest::MatchAnswer(uint16_t answerTag, uint16_t answerSubTag)
{
    for (size_t i = 0; i < m_inFlight.size(); ++i) {
        const Ticket t = m_inFlight[i];
        if (t.tag != answerTag || t.subTag != answerSubTag)
            continue;
        // Answers come in request order: the requests before this one
        // will get none any more.
        m_inFlight.erase(m_inFlight.begin(), m_inFlight.begin() + std::ptrdiff_t(i) + 1);
        return t.abandoned ? WtAnswerMatch::Stale : WtAnswerMatch::Current;
    }
    return WtAnswerMatch::Unexpected;
}

void CWtRequest::ForgetInFlight()
{
    m_inFlight.clear();
}

void CWtRequest::NoteSent(uint16_t tag, uint16_t subTag)
{
    // Only one request is waited for: whatever went before is given up.
    for (Ticket& t : m_inFlight)
        t.abandoned = true;
    // Bounds the queue when answers never come: the oldest ticket goes first, and the new one
    // becomes the only one not abandoned.
    if (m_inFlight.size() >= kMaxInFlight)
        m_inFlight.pop_front();
    m_inFlight.push_back(Ticket{tag, subTag, false});
}

// The first two checks come before the wait, so they have no slot to release. While reconnecting
// only requests started by the user are refused here; the login requests pass false and go on.
// Write to the request buffer only after this returns true, because another request may use it
// until the slot is taken.
bool CWtRequest::Begin(HWND form, bool userStarted, uint16_t tag, uint16_t subTag)
{
    if (userStarted && g_linkState.reconnecting)
        return false;
    if (!requestBuffer)
        return false;
    if (!WaitForRequestSlot()) {
        ReleaseRequestSlot();
        return false;
    }
    // Needed even after a successful wait: the wait looks at the connection only while the slot is
    // busy, and the events it runs may have changed the link.
    if (!g_linkState.connection || !g_sender) {
        ReleaseRequestSlot();
        return false;
    }
    g_wtSession.answerTag = tag;
    g_wtSession.answerSubTag = subTag;
    g_linkState.replyForm = form;
    return true;
}

// A length outside the buffer leaves sent at 0 and so takes the same path as a failed send. The
// order of NoteSent and the send depends on moduleSync, which is read once so that exactly one
// ticket is added.
int CWtRequest::Finish(int length, bool wipe)
{
    int sent = 0;
    // A module's request gets its answer inside the send: it must be
    // waited for before it goes out.
    const bool answeredInSend = g_linkState.moduleSync != 0;
    if (answeredInSend)
        NoteSent(g_wtSession.answerTag, g_wtSession.answerSubTag);
    if (length > 0 && length <= kRequestBufferSize && g_sender)
        sent = g_sender->SendRequest(length, requestBuffer);
    if (wipe)
        Wipe(requestBuffer, length);
    if (sent <= 0) {
        // No answer came (or none will): the ticket goes, or it would
        // take the next answer of the same tags as its stale one.
        if (answeredInSend && !m_inFlight.empty() && !g_linkState.moduleReplyArrived)
            m_inFlight.pop_back();
        ReleaseRequestSlot();
        return 0;
    }
    if (!answeredInSend)
        NoteSent(g_wtSession.answerTag, g_wtSession.answerSubTag);
    return sent;
}

int CWtRequest::SendEmpty(HWND form, uint16_t code, uint16_t tag, uint16_t subTag)
{
    if (!Begin(form, false, tag, subTag))
        return 0;
    Put16(requestBuffer, code);
    return Finish(2, false);
}

// The length sent depends on size and not on the text: a field of 6 gives 8 bytes, zero-filled for
// a short or null text.
int CWtRequest::SendCodeText(HWND form, uint16_t code, int size, const char* text, uint16_t tag, uint16_t subTag)
{
    if (!Begin(form, false, tag, subTag))
        return 0;
    Put16(requestBuffer, code);
    CopyFixed(requestBuffer + 2, size, text);
    return Finish(2 + size, false);
}

int CWtRequest::SendBranchConfig(HWND form, uint16_t code, const char* branchCode, uint16_t tag, uint16_t subTag)
{
    if (!Begin(form, false, tag, subTag))
        return 0;
    std::memset(requestBuffer, 0, 64);
    Put16(requestBuffer, code);
    // Without a branch code the mark at 34 is left out too, and everything after the function code
    // stays zero. The length is 64 either way.
    if (branchCode && *branchCode) {
        std::memcpy(requestBuffer + 34, "YYB", 3);
        // Room up to the 16-bit value at 62, a terminator included.
        CopyFixed(requestBuffer + 37, 24, branchCode);
    }
    return Finish(64, false);
}

int CWtRequest::SendGetBranchList(HWND form)
{
    return SendEmpty(form, 1460, 801, 838);
}

int CWtRequest::SendSelectBranch(HWND form, const char* branchCode)
{
    return SendCodeText(form, 1461, 6, branchCode, 801, 839);
}

// Differs from SendSelectBranch in the function code alone; both expect the answer tags 801/839,
// so the answer does not tell them apart.
int CWtRequest::SendSelectBranchV2(HWND form, const char* branchCode)
{
    return SendCodeText(form, 1761, 6, branchCode, 801, 839);
}

int CWtRequest::SendVerifyUserBranch(HWND form, const char* text)
{
    return SendCodeText(form, 1705, 6, text, 801, 901);
}

int CWtRequest::SendSubmitBranchNo(HWND form)
{
    return SendEmpty(form, 1495, 801, 848);
}

int CWtRequest::SendInitSecurityInfo(HWND form)
{
    return SendEmpty(form, 1462, 801, 841);
}

int CWtRequest::SendVerifyUserAccount(HWND form, const char* text)
{
    return SendCodeText(form, 1703, 20, text, 802, 897);
}

int CWtRequest::SendAccountInfo(HWND form, const char* text)
{
    return SendCodeText(form, 1494, 11, text, 802, 843);
}

// Opens and measures the password before Begin, so an unreadable or overlong one never takes the
// slot. The record comes by reference so that the wipe reaches the caller's own copy.
int CWtRequest::BeginSecurityCheck(HWND form, int kind, SecurePwdRecord& password, int longest, char (&clear)[64])
{
    int n = 0;
    if (kind == 1 || kind == 3) {
        n = RevealPassword(password, clear, sizeof(clear));
        if (n > longest)
            n = -1;
    }
    if (n < 0 || !Begin(form, false, 802, 841)) {
        Wipe(clear, sizeof(clear));
        Wipe(&password, sizeof(password));
        return -1;
    }
    return n;
}

int CWtRequest::SendUserSecurityCheck(HWND form, int kind, SecurePwdRecord password)
{
    char clear[64] = {};
    // The record holds 14 characters and a terminator; a longer password
    // cannot be sent whole.
    const int n = BeginSecurityCheck(form, kind, password, 14, clear);
    if (n < 0)
        return 0;
    // The password starts at 3, so 14 characters end at byte 16 and byte 17 stays zero. The 16
    // bytes from 2 on are enciphered; the function code in front stays readable.
    std::memset(requestBuffer, 0, 18);
    Put16(requestBuffer, g_wtSession.relayMode == 1 ? 1704 : 1701);
    requestBuffer[2] = uint8_t(kind);
    std::memcpy(requestBuffer + 3, clear, size_t(n));
    Wipe(clear, sizeof(clear));
    Wipe(&password, sizeof(password));
    EncipherHandshake(requestBuffer + 2, 16);
    return Finish(18, true);
}

int CWtRequest::SendUserSecurityCheckWithKey(HWND form, int kind, SecurePwdRecord password)
{
    char clear[64] = {};
    const int n = BeginSecurityCheck(form, kind, password, int(sizeof(clear)), clear);
    if (n < 0)
        return 0;
    uint8_t* p = requestBuffer;
    std::memset(p, 0, 570);
    Put16(p, 2701);
    CopyFixed(p + 2, 11, g_wtSession.relaySessionText.c_str());
    CopyFixed(p + 13, 6, g_wtSession.branchCode.c_str());
    CopyFixed(p + 19, 31, g_wtSession.customerAccount.c_str());
    p[50] = uint8_t(kind);
    // Kind 2 sends the 260-byte public key in place of a password; both forms put their length at
    // 56 and their data at 58. Kinds without data leave the length zero.
    if (kind == 2) {
        Put16(p + 56, 260);
        std::memcpy(p + 58, &g_securityRecord.publicKey, 260);
    } else if (n > 0) {
        Put16(p + 56, unsigned(n));
        std::memcpy(p + 58, clear, size_t(n));
    }
    Wipe(clear, sizeof(clear));
    Wipe(&password, sizeof(password));
    // Covers bytes 2 to 569, the zero filling included, so the enciphered size does not show how
    // long the password is.
    EncipherHandshake(p + 2, 568);
    return Finish(570, true);
}

// Does not wait: when a request holds the slot, the keep-alive is simply skipped. It takes the
// slot itself instead of through Begin, and so leaves replyForm unchanged.
int CWtRequest::SendKeepAlive()
{
    if (g_linkState.reconnecting || g_linkState.requestBusy || !requestBuffer)
        return 0;
    if (!g_linkState.connection || !g_sender) {
        ReleaseRequestSlot();
        return 0;
    }
    g_linkState.requestBusy = 1;
    g_wtSession.answerTag = 19;
    g_wtSession.answerSubTag = 0;
    Put16(requestBuffer, 19);
    return Finish(2, false);
}

int CWtRequest::SendGetSecurityInfo(HWND form)
{
    return SendEmpty(form, 7, 802, 7);
}

int CWtRequest::SendGetClientAddress(HWND form)
{
    return SendEmpty(form, 1472, 802, 857);
}

// The record is the same for both uses; certificateKey changes only the expected answer, 802/900
// instead of 802/8.
int CWtRequest::SendClientPublicKey(HWND form, int certificateKey)
{
    if (!Begin(form, false, 802, certificateKey ? 900 : 8))
        return 0;
    Put16(requestBuffer, 8);
    std::memcpy(requestBuffer + 2, &g_securityRecord.publicKey, 260);
    return Finish(262, false);
}

int CWtRequest::SendConfirmSecurity(HWND form)
{
    return SendEmpty(form, 9, 802, 9);
}

int CWtRequest::SendGetRelayConfig(HWND form, const char* branchCode)
{
    return SendBranchConfig(form, 1466, branchCode, 807, 844);
}

int CWtRequest::SendGetGatewayConfig(HWND form, const char* branchCode)
{
    return SendBranchConfig(form, 1465, branchCode, 807, 851);
}

int CWtRequest::SendGetBranchNotice(HWND form, const char* branchCode)
{
    return SendBranchConfig(form, 1467, branchCode, 802, 845);
}

int CWtRequest::SendCheckCaCert(HWND form)
{
    if (!Begin(form, false, 802, 854))
        return 0;
    // The length is limited to the session's array before use, so the field at 2 agrees with the
    // bytes copied.
    const unsigned n = std::min<unsigned>(g_wtSession.caCheckLength, sizeof(g_wtSession.caCheckData));
    Put16(requestBuffer, 1491);
    Put16(requestBuffer + 2, n);
    std::memcpy(requestBuffer + 4, g_wtSession.caCheckData, n);
    return Finish(int(4 + n), false);
}

int CWtRequest::SendGetUpdateInfo(HWND form)
{
    if (!Begin(form, false, 801, 867))
        return 0;
    // Packs the version as major byte and hundredths, both rounded to the nearest hundredth: 6.15
    // gives 6 and 615 - 600 = 15, sent as 0x060F. A value such as 5.999 becomes 6 and 0, because
    // both parts round up together.
    const double v = g_wtSession.clientVersion;
    const int high = int(v + 0.005);
    const int low = (int(v * 100 + 0.5) - 100 * high) & 0xFF;
    Put16(requestBuffer, 1702);
    Put16(requestBuffer + 2, 6);
    Put16(requestBuffer + 4, unsigned(((high & 0xFF) << 8) | low));
    return Finish(6, false);
}

int CWtRequest::SendClientBasicInfo(HWND form, const void* record72)
{
    if (!record72 || !Begin(form, false, 802, 846))
        return 0;
    Put16(requestBuffer, 1468);
    std::memcpy(requestBuffer + 2, record72, 72);
    return Finish(74, false);
}

int CWtRequest::SendRelayConnect(HWND form)
{
    return SendEmpty(form, 1463, 801, 847);
}

// The length at 2 counts the terminator: 32 digits give 33 and a message of 37 bytes. A null text
// is sent as an empty one with length 1.
int CWtRequest::SendCheckModule(HWND form, const char* md5Text)
{
    const size_t len = md5Text ? std::strlen(md5Text) : 0;
    // An MD5 text is 32 digits; anything much longer is not one.
    if (len > 256 || !Begin(form, false, 801, 915))
        return 0;
    Put16(requestBuffer, 1488);
    Put16(requestBuffer + 2, unsigned(len + 1));
    std::memcpy(requestBuffer + 4, md5Text ? md5Text : "", len);
    requestBuffer[4 + len] = 0;
    return Finish(int(5 + len), false);
}

// Certificate-authority records.

int CWtRequest::WriteCaHead(uint16_t code, int generation, bool loginAccount, int accountSize)
{
    uint8_t* p = requestBuffer;
    std::memset(p, 0, 128);
    Put16(p, code);
    CopyFixed(p + 2, 11, g_wtSession.relaySessionText.c_str());
    const std::string& branch =
        generation != 2 && g_wtSession.brokerId == 14 ? g_wtSession.caBranchCode : g_wtSession.branchCode;
    CopyFixed(p + 13, 6, branch.c_str());
    const std::string& account = loginAccount ? g_wtSession.loginAccountText : g_wtSession.customerAccount;
    CopyFixed(p + 19, accountSize, account.c_str());
    return 19 + accountSize;
}

// Only generation 2 is enciphered, from byte 2 on. Its lengths here, 50 and 66, leave 48 and 64
// bytes, which are whole cipher blocks.
int CWtRequest::SendCaRecord(HWND form, int length, int generation, bool wipe)
{
    if (generation == 2)
        EncipherHandshake(requestBuffer + 2, length - 2);
    return Finish(length, wipe);
}

// Maps every relay mode other than 1 and 2 to 0, which keeps the result within the three-entry tag
// tables.
static int CaGeneration()
{
    const int mode = g_wtSession.relayMode;
    return mode == 2 ? 2 : mode == 1 ? 1 : 0;
}

int CWtRequest::SendCheckSecurityLevel(HWND form, int subTag)
{
    // Read once before Begin, so the tag and the record layout agree even if events run during the
    // wait change the relay mode.
    const int g = CaGeneration();
    static const uint16_t kTag[3] = {810, 892, 891};
    if (!Begin(form, true, kTag[g], uint16_t(subTag)))
        return 0;
    if (g == 2) {
        WriteCaHead(2729, 2, false, 31);
        return SendCaRecord(form, 50, 2, false);
    }
    if (g == 1) {
        WriteCaHead(1691, 1, true, 55);
        return SendCaRecord(form, 74, 1, false);
    }
    WriteCaHead(1679, 0, true, 11);
    return SendCaRecord(form, 30, 0, false);
}

int CWtRequest::SendApplySecurityLevel(HWND form, int subTag, const char* text, int certificate)
{
    const int g = CaGeneration();
    static const uint16_t kTag[3] = {809, 893, 830};
    if (!Begin(form, true, kTag[g], uint16_t(subTag)))
        return 0;
    uint8_t* p = requestBuffer;
    if (g == 2) {
        WriteCaHead(2720, 2, false, 31);
        CopyFixed(p + 50, 15, g_wtSession.customerName);
        // The name ends at byte 64; the zero byte 65 fills the last cipher block.
        return SendCaRecord(form, 66, 2, false);
    }
    if (g == 1) {
        WriteCaHead(1685, 1, true, 55);
        CopyFixed(p + 74, 24, g_wtSession.customerName);
        CopyFixed(p + 98, 11, text);
        // The text and the certificate choice reach the record only in this generation; the other
        // two ignore both.
        p[109] = certificate ? 4 : 2;
        // The text is an initial password or a verification code in clear.
        return SendCaRecord(form, 110, 1, true);
    }
    WriteCaHead(1670, 0, true, 11);
    CopyFixed(p + 30, 24, g_wtSession.customerName);
    return SendCaRecord(form, 54, 0, false);
}

// Only generation 1 carries text and byte, at 74 and 86. Unlike the level check, generation 2 here
// uses the login account.
int CWtRequest::SendQueryAuthPwdAndCert(HWND form, int subTag, const char* text, uint8_t byte)
{
    const int g = CaGeneration();
    static const uint16_t kTag[3] = {896, 895, 894};
    if (!Begin(form, true, kTag[g], uint16_t(subTag)))
        return 0;
    uint8_t* p = requestBuffer;
    if (g == 2) {
        WriteCaHead(2730, 2, true, 31);
        return SendCaRecord(form, 50, 2, false);
    }
    if (g == 1) {
        WriteCaHead(1692, 1, true, 55);
        CopyFixed(p + 74, 11, text);
        p[85] = 0;
        p[86] = byte;
        return SendCaRecord(form, 87, 1, false);
    }
    WriteCaHead(1680, 0, true, 11);
    return SendCaRecord(form, 30, 0, false);
}

// One layout serves all generations: the generation affects only the choice of branch code, and
// the record goes straight to Finish without enciphering.
int CWtRequest::SendCertAck(HWND form, int subTag, int value)
{
    if (!Begin(form, true, 898, uint16_t(subTag)))
        return 0;
    WriteCaHead(1697, CaGeneration(), true, 55);
    requestBuffer[74] = uint8_t(value);
    return Finish(75, false);
}

int CWtRequest::SendChangeSecurePassword(HWND form, SecurePwdRecord oldPassword, SecurePwdRecord newPassword,
                                         int subTag, int which)
{
    const int g = CaGeneration();
    char oldClear[64] = {};
    char newClear[64] = {};
    // Both exits must run this: it clears the opened texts and this call's own copies of the
    // records.
    auto wipeAll = [&] {
        Wipe(oldClear, sizeof(oldClear));
        Wipe(newClear, sizeof(newClear));
        Wipe(&oldPassword, sizeof(oldPassword));
        Wipe(&newPassword, sizeof(newPassword));
    };
    // Field sizes by generation: a password that does not fit is refused
    // rather than sent cut.
    const int oldMax = g == 2 ? 16 : 0;
    // Each limit is one less than its field (16 of 17, 22 of 23, 10 of 11), which leaves room for
    // a terminator. Only generation 2 sends the old password; the others do not even decrypt it.
    const int newMax = g == 2 ? 22 : 10;
    const int nNew = RevealPassword(newPassword, newClear, sizeof(newClear));
    const int nOld = g == 2 ? RevealPassword(oldPassword, oldClear, sizeof(oldClear)) : 0;
    if (nNew < 0 || nNew > newMax || nOld < 0 || nOld > oldMax ||
        !Begin(form, true, which ? 812 : 811, uint16_t(subTag))) {
        wipeAll();
        return 0;
    }
    uint8_t* p = requestBuffer;
    int length = 0;
    if (g == 2) {
        WriteCaHead(which ? 2740 : 2722, 2, false, 31);
        CopyFixed(p + 50, 17, oldClear);
        CopyFixed(p + 67, 23, newClear);
        EncipherHandshake(p + 2, 88);
        length = 90;
    } else if (g == 1) {
        WriteCaHead(which ? 1694 : 1687, 1, true, 55);
        CopyFixed(p + 74, 11, newClear);
        length = 85;
    } else {
        WriteCaHead(which ? 1682 : 1672, 0, true, 11);
        CopyFixed(p + 30, 11, newClear);
        length = 41;
    }
    wipeAll();
    // The handshake key is shared with every relay: even the enciphered
    // record does not stay behind.
    return Finish(length, true);
}

// Call-centre records.

int CWtRequest::SendCallRecord(HWND form, const void* record, int length, uint16_t tag, int subTag)
{
    if (!record || !Begin(form, true, tag, uint16_t(subTag)))
        return 0;
    std::memcpy(requestBuffer, record, size_t(length));
    return Finish(length, false);
}

int CWtRequest::SendAddCallAppointment(HWND form, const void* record126, int subTag)
{
    return SendCallRecord(form, record126, 126, 815, subTag);
}

int CWtRequest::SendQueryCallAppointments(HWND form, const void* record109, int subTag)
{
    return SendCallRecord(form, record109, 109, 816, subTag);
}

int CWtRequest::SendQueryCallAppointment(HWND form, const void* record6, int subTag)
{
    return SendCallRecord(form, record6, 6, 818, subTag);
}

int CWtRequest::SendDeleteCallAppointment(HWND form, int32_t number, int subTag)
{
    if (!Begin(form, true, 817, uint16_t(subTag)))
        return 0;
    uint8_t* p = requestBuffer;
    // The fields follow without gaps: 2 + 5 = 7, 7 + 22 = 29, and the number fills bytes 29 to 32.
    std::memset(p, 0, 33);
    Put16(p, 1762);
    CopyFixed(p + 2, 5, g_wtSession.branchCode.c_str());
    CopyFixed(p + 7, 22, g_wtSession.customerAccount.c_str());
    Put32(p + 29, uint32_t(number));
    return Finish(33, false);
}
