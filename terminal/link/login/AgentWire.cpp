/*
 * Lays out the request bodies for the secure agent and reads its answers, all at fixed byte
 * offsets. Encoders zero the whole body first, so gaps between fields go out as zero, then write a
 * 16-bit code and the fields. Decoders given a length work on a zero-filled copy; the others read
 * the reply directly, with the answer at offset 16, and need the caller to supply all the bytes
 * they touch. Texts in both directions are cut by one shared rule that keeps double-byte
 * characters whole.
 */
#include "terminal/link/login/AgentWire.h"

#include "platform/text/CodePage.h"
#include "shared/quote/HqFraming.h"

#include <algorithm>
#include <cstring>

namespace agent_wire {

namespace {

constexpr UINT kGbk = 936;

// Bytes of text that fit `max` without cutting a double-byte character.
int FittingLength(const uint8_t* text, int available, int max)
{
    // Ends at a zero, at either limit, or before a pair that does not fit. Three double-byte
    // characters with max 5 count 2, then 4, and stop because 6 exceeds 5. A lead byte without its
    // second byte also ends the text.
    int i = 0;
    while (i < available && i < max && text[i]) {
        if (plat::IsLeadByte(kGbk, text[i])) {
            if (i + 2 > max || i + 1 >= available || text[i + 1] == 0)
                break;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

int Int8At(const uint8_t* p)
{
    // Signed on purpose of the callers' tests: 0xFF reads as -1, not 255.
    return int(int8_t(*p));
}

// A short body reads as if its missing bytes were zero.
template <size_t N> void PadBody(uint8_t (&b)[N], const uint8_t* body, int length)
{
    // The caller must pass b already zeroed. Bytes beyond N are dropped, and a null body leaves
    // zeros, which decode as answer 0.
    if (body && length > 0)
        std::memcpy(b, body, size_t(std::min(length, int(N))));
}

} // namespace

void WriteRequestHeader(uint8_t* out, bool enciphered, uint16_t wireLength, uint16_t plainLength)
{
    // Clearing first leaves the header bytes not set below at zero.
    std::memset(out, 0, kHqRequestHeaderSize);
    out[0] = enciphered ? 0x20 : 0;
    HqPut16(out + 6, wireLength);
    HqPut16(out + 8, plainLength);
}

void CopyText(uint8_t* field, int max, const char* text)
{
    // The field must have max + 1 bytes; the extra one stays zero and ends the text. A null text
    // gives an empty field.
    std::memset(field, 0, size_t(max) + 1);
    if (!text)
        return;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const int n = FittingLength(t, int(std::strlen(text)), max);
    std::memcpy(field, t, size_t(n));
}

std::string TextOf(const uint8_t* field, int max)
{
    // max limits the reading as well, so a field filled to its end without a zero is not overrun.
    const int n = FittingLength(field, max, max);
    return std::string(reinterpret_cast<const char*>(field), size_t(n));
}

void EncodeVerifyUser(uint8_t* body, const char* userName, const char* password)
{
    std::memset(body, 0, kVerifyUserBody);
    HqPut16(body, 9000);
    // A text takes max + 1 bytes: the name covers 2..51, so the password starts at 52.
    CopyText(body + 2, 49, userName);
    CopyText(body + 52, 19, password);
}

void EncodeAccount(uint8_t* body, uint16_t code, const char* branch, int accountKind, const char* account,
                   const char* password)
{
    std::memset(body, 0, kAccountBody);
    HqPut16(body, code);
    // The fields adjoin without gaps: branch 2..13, kind 14..17, account 18..37, password 38..57.
    CopyText(body + 2, 11, branch);
    HqPut32(body + 14, uint32_t(accountKind));
    CopyText(body + 18, 19, account);
    CopyText(body + 38, 19, password);
}

void EncodeLoginUser(uint8_t* body, const char* userName)
{
    std::memset(body, 0, kLoginUserBody);
    HqPut16(body, 9011);
    CopyText(body + 2, 48, userName);
}

void EncodeRegister(uint8_t* body, int mode, const char* branch, const char* accountText, const char* userName,
                    const char* password, int overwrite)
{
    std::memset(body, 0, kRegisterBody);
    HqPut16(body, 9020);
    HqPut16(body + 2, uint16_t(mode));
    // With max 48 the name covers 4..52, and byte 53 stays zero from the memset.
    CopyText(body + 4, 48, userName);
    CopyText(body + 54, 19, password);
    CopyText(body + 74, 11, branch);
    CopyText(body + 86, 19, accountText);
    body[106] = overwrite ? 1 : 0;
}

void EncodeChangeUser(uint8_t* body, bool deleting, const char* userName, const char* oldPassword,
                      const char* newPassword)
{
    std::memset(body, 0, kChangeUserBody);
    HqPut16(body, 9021);
    CopyText(body + 2, 49, userName);
    // Exactly one of these two flags is 1: the first for a deletion, the second for a password
    // change.
    HqPut32(body + 52, deleting ? 1 : 0);
    HqPut32(body + 56, deleting ? 0 : 1);
    CopyText(body + 60, 19, oldPassword);
    CopyText(body + 80, 19, newPassword);
}

VerifyUserAnswer DecodeVerifyUser(const uint8_t* reply)
{
    VerifyUserAnswer a;
    a.answer = Int8At(reply + 16);
    // Any answer from 1 up is read as a success here, whereas DecodeLoginUser takes only 1.
    if (a.answer >= 1) {
        a.identity = TextOf(reply + 17, 10);
        a.userLevel = Int8At(reply + 28);
        a.userClass = Int8At(reply + 29);
    } else {
        a.reason = TextOf(reply + 62, 17);
    }
    return a;
}

RegistrationAnswer DecodeRegistration(const uint8_t* body, int length)
{
    uint8_t b[kRegistrationBodyMin] = {};
    PadBody(b, body, length);
    RegistrationAnswer a;
    a.answer = Int8At(b);
    if (a.answer == 1)
        a.userName = TextOf(b + 1, 19);
    else
        a.reason = TextOf(b + 21, 57);
    return a;
}

TradingAccountAnswer DecodeTradingAccount(const uint8_t* body, int length)
{
    uint8_t b[kTradingAccountBodyMin] = {};
    PadBody(b, body, length);
    TradingAccountAnswer a;
    a.answer = Int8At(b);
    // Only 0 brings a reason; other answers, negative ones included, go on to the user list.
    if (a.answer == 0) {
        a.reason = TextOf(b + 272, 57);
        return a;
    }
    // A host that names more users than the list holds gets the first five.
    a.userCount = std::clamp(Int8At(b + 1), 0, 5);
    // The slots are 50 bytes apart: the fifth covers 202..251, right before the account text at
    // 252.
    for (int i = 0; i < a.userCount; ++i)
        a.users[i] = TextOf(b + 2 + 50 * i, 49);
    a.accountText = TextOf(b + 252, 19);
    return a;
}

LoginUserAnswer DecodeLoginUser(const uint8_t* reply)
{
    LoginUserAnswer a;
    a.answer = Int8At(reply + 16);
    if (a.answer == 1) {
        a.identity = TextOf(reply + 17, 10);
        const int n = FittingLength(reply + 28, 19, 19);
        std::memcpy(a.password, reply + 28, size_t(n));
        a.userLevel = Int8At(reply + 48);
        a.userClass = Int8At(reply + 49);
    } else {
        a.reason = TextOf(reply + 82, 57);
    }
    return a;
}

PlainAnswer DecodePlainAnswer(const uint8_t* reply)
{
    PlainAnswer a;
    a.answer = Int8At(reply + 16);
    // Read whatever the answer is, so an accepted request can carry a text too.
    a.reason = TextOf(reply + 17, 57);
    return a;
}

} // namespace agent_wire
