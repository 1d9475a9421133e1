// Arbitrary replies of the verification host: every decoder on the bytes
// (fixed-size replies padded with zeros), the texts bounded by their fields.
#include "terminal/link/login/AgentWire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace agent_wire;
    if (size > 8192)
        return 0;
    std::vector<uint8_t> fixed(data, data + size);
    if (fixed.size() < size_t(kLoginUserReply))
        fixed.resize(kLoginUserReply, 0);

    const VerifyUserAnswer v = DecodeVerifyUser(fixed.data());
    if (v.identity.size() > 10 || v.reason.size() > 17)
        std::abort();
    const LoginUserAnswer l = DecodeLoginUser(fixed.data());
    if (l.identity.size() > 10 || l.reason.size() > 57 || l.password[19] != 0)
        std::abort();
    const PlainAnswer p = DecodePlainAnswer(fixed.data());
    if (p.reason.size() > 57)
        std::abort();
    const RegistrationAnswer r = DecodeRegistration(data, int(size));
    if (r.userName.size() > 19 || r.reason.size() > 57)
        std::abort();
    const TradingAccountAnswer t = DecodeTradingAccount(data, int(size));
    if (t.userCount < 0 || t.userCount > 5 || t.accountText.size() > 19 || t.reason.size() > 57)
        std::abort();
    for (int i = 0; i < t.userCount; ++i) {
        if (t.users[i].size() > 49)
            std::abort();
    }
    // A text field copied back keeps within its bounds.
    uint8_t field[21];
    std::memset(field, 0xAA, sizeof(field));
    std::vector<char> text(data, data + size);
    text.push_back(0);
    CopyText(field, 19, text.data());
    if (field[19] != 0 || field[20] != 0xAA)
        std::abort();
    return 0;
}
