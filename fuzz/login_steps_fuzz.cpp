// The login sequence fed arbitrary replies at its steps: each record of the
// input is a step byte (the routing code from the table below, link 1 when
// its high bit is set), a length byte and that many body bytes. The server
// may answer anything in any order; the sequence must stay within its
// tables and end or wait, never crash. No user folder is set, so nothing is
// written.

#include "terminal/link/login/HqLoginSequence.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

class LoginStepsNullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int length) override { return length; }
};

class NullDriver : public ILoginDriver {
public:
    bool Connect(int, const std::string&, int) override { return true; }
    void Disconnect(int) override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void Status(const std::string&) override {}
    void Message(const std::string&) override {}
    bool Ask(const std::string&) override { return true; }
    void EnableButtons() override {}
    int MinuteOfDay() override { return 600; }
    std::string LinkStatus(int) override { return {}; }
    int FindFastest(const HostList&, int) override { return 0; }
};

const int16_t kSteps[] = {kRouteDsLogin, kRouteDsHeader, kRouteDsCodes, kRouteDsTimes, kRouteDsMarkets,
                          kRouteDownloads, kRouteShCount, kRouteSzCodes, kRouteShCodes, kRouteWarnings,
                          kRouteServerDate, kRouteLoginAlt, kRouteLogin, kRouteBlockInfo, kRouteBlockChunk,
                          kRouteZhbInfo, kRouteZhbChunk, kRouteBrokerFile, kRouteBrokerChunk, kRouteFinance,
                          kRouteCapital, kRouteBackupHosts, kRouteNotice, kRouteServerInfo, kRouteMessageConfig,
                          kRoutePassInfo};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LoginStepsNullSender sender;
    static CHqProtocol proto;
    static bool ready = proto.Init(&sender, &sender) == 1;
    if (!ready)
        return 0;
    NullDriver driver;
    ConnectConfig config;
    HostList hosts;
    hosts.count = 2;
    hosts.port[0] = hosts.port[1] = 7709;
    HostList ext = hosts;
    CLoginHostChooser chooser(hosts, LoginHostOptions{});
    CHqLoginSequence seq(driver, proto, config, chooser, ext);
    seq.Start(LoginRequest{});
    seq.OnConnectResult(0, true);
    size_t at = 0;
    while (at + 2 <= size && seq.End() == LoginEnd::None) {
        const uint8_t step = data[at];
        const size_t length = data[at + 1] * 16u;
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        const std::string body(reinterpret_cast<const char*>(data + at), n);
        at += n;
        const int16_t routing = kSteps[(step & 0x7F) % (sizeof kSteps / sizeof kSteps[0])];
        if ((step & 0x7F) == 0x7F) {
            seq.OnTimer(kLoginTimerReply0);
            continue;
        }
        seq.OnReply(step & 0x80 ? 1 : 0, routing, n ? reinterpret_cast<const uint8_t*>(body.data()) : nullptr,
                    static_cast<int>(n));
    }
    return 0;
}
