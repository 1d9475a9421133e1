#pragma once
// Byte layouts of the user-verification exchange: request bodies and the
// replies, decoded into plain values. Texts are copied with length bounds,
// never past a field and never splitting a double-byte character; unused
// bytes are zero.

#include <cstdint>
#include <string>

namespace agent_wire {

// Body sizes and fixed reply sizes (the reply sizes include the 16-byte
// reply header).
constexpr int kPublicKeyBody = 262;
constexpr int kPublicKeyReply = 276;
constexpr int kVerifyUserBody = 82;
constexpr int kVerifyUserReply = 80;
constexpr int kAccountBody = 68;
constexpr int kLoginUserBody = 95;
constexpr int kLoginUserReply = 140;
constexpr int kRegisterBody = 116;
constexpr int kChangeUserBody = 180;
constexpr int kAnswerReply = 75;
// Framed reply bodies are read as if at least this long (missing bytes
// count as zero).
constexpr int kTradingAccountBodyMin = 329;
constexpr int kRegistrationBodyMin = 78;

// The 10-byte request header: flag byte, five zeros, wire and plain length.
void WriteRequestHeader(uint8_t* out, bool enciphered, uint16_t wireLength, uint16_t plainLength);

// Copies text into a field of `max` bytes plus room for its NUL; the copy
// stops before a double-byte character that would not fit.
void CopyText(uint8_t* field, int max, const char* text);
// The text of a field: up to its NUL or `max` bytes, a cut double-byte
// character dropped.
std::string TextOf(const uint8_t* field, int max);

void EncodeVerifyUser(uint8_t* body, const char* userName, const char* password);
void EncodeAccount(uint8_t* body, uint16_t code, const char* branch, int accountKind, const char* account,
                   const char* password);
void EncodeLoginUser(uint8_t* body, const char* userName);
void EncodeRegister(uint8_t* body, int mode, const char* branch, const char* accountText, const char* userName,
                    const char* password, int overwrite);
void EncodeChangeUser(uint8_t* body, bool deleting, const char* userName, const char* oldPassword,
                      const char* newPassword);

struct VerifyUserAnswer {
    int answer = 0;
    std::string identity;
    int userLevel = 0;
    int userClass = 0;
    std::string reason;
};
// reply: kVerifyUserReply bytes.
VerifyUserAnswer DecodeVerifyUser(const uint8_t* reply);

struct RegistrationAnswer {
    int answer = 0;
    std::string userName;
    std::string reason;
};
RegistrationAnswer DecodeRegistration(const uint8_t* body, int length);

struct TradingAccountAnswer {
    int answer = 0;
    int userCount = 0; // 0..5
    std::string users[5];
    std::string accountText;
    std::string reason;
};
TradingAccountAnswer DecodeTradingAccount(const uint8_t* body, int length);

struct LoginUserAnswer {
    int answer = 0;
    std::string identity;
    char password[20] = {}; // wiped by the caller
    int userLevel = 0;
    int userClass = 0;
    std::string reason;
};
// reply: kLoginUserReply bytes.
LoginUserAnswer DecodeLoginUser(const uint8_t* reply);

struct PlainAnswer {
    int answer = 0;
    std::string reason;
};
// reply: kAnswerReply bytes (9020 and 9021).
PlainAnswer DecodePlainAnswer(const uint8_t* reply);

} // namespace agent_wire
