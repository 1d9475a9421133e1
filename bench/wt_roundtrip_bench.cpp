// Round trips of the trading link over loopback against the test gateway:
// enciphered requests and replies beside the same bytes in clear over the
// same connection.
// check: BM_EncipheredRoundTrip BM_ClearRoundTrip <= 3
#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

namespace {

// A rig built on first use and shared by both benchmarks starts the gateway in this process,
// connects, sends the public key and installs the session key from the reply. The timed loops then
// call Trip, which sends one message and runs the event loop until the waiter window has counted a
// new one. If set-up stops early, ok stays false and the benchmarks skip with an error. The link
// state, session and crypto objects are globals, so trips must follow one another.
struct Waiter : plat::Wnd {
    int got = 0;
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override
    {
        ++got;
        return 0;
    }
};

// The gateway is declared first, so it is destroyed last, after the connection and the request.
struct Rig {
    gw::TradingGateway gateway;
    CWtRequest request;
    std::unique_ptr<CWtConnection> conn;
    std::unique_ptr<Waiter> form;
    SecurityRecord record {};
    bool ok = false;

    Rig()
    {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // constructor.
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        form = std::make_unique<Waiter>();
        if (!gateway.Start(0) || !request.AllocBuffers())
            return;
        g_linkState.request = &request;
        g_linkState.replyForm = *form; // the raw round trips answer the waiter
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        conn->Connect();
        // State 0 keeps the loop waiting, for at most 500 rounds; only state 1 lets the set-up go
        // on.
        for (int i = 0; i < 500 && conn->RouteState() == 0; ++i)
            plat::PumpMessages(), QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (conn->RouteState() != 1)
            return;
        record.rsaSizeIndex = 4;
        record.digestFlag = 1;
        g_securityRecord = record;
        g_linkCrypto.ApplySecurityRecord(&g_securityRecord);
        g_linkCrypto.GenerateKeyPair();
        // 262 bytes: two for the code, then 260 of the public key.
        std::vector<uint8_t> m8(262);
        WtPut16(m8.data(), 8);
        std::memcpy(m8.data() + 2, &g_securityRecord.publicKey, 260);
        if (!Trip(m8, 802, 8) || !Trip({9, 0}, 802, 9))
            return;
        // The second trip's reply holds the session key, and its header gives the length to
        // install from the reply buffer.
        const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
        ok = g_linkCrypto.InstallSessionKey(request.replyBuffer, h.plainLength) == 1;
    }
    bool Trip(const std::vector<uint8_t>& msg, uint16_t tag, uint16_t subTag)
    {
        ReleaseRequestSlot();
        g_linkState.requestBusy = 1;
        g_wtSession.answerTag = tag;
        g_wtSession.answerSubTag = subTag;
        // Counted before Send, so that a reply delivered during the call is still noticed.
        const int before = form->got;
        if (conn->Send(short(msg.size()), msg.data()) != 1)
            return false;
        for (int i = 0; i < 100000 && form->got == before; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return form->got != before;
    }
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

// The body is the same for both codes, so the two benchmarks send equal lengths.
std::vector<uint8_t> Message(uint16_t code)
{
    std::vector<uint8_t> m(300, 'q');
    WtPut16(m.data(), code);
    return m;
}

void BM_EncipheredRoundTrip(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("no gateway");
        return;
    }
    // 1650 goes enciphered with its digest.
    const auto msg = Message(1650);
    for (auto _ : state)
        if (!rig.Trip(msg, 804, 1))
            state.SkipWithError("no reply");
}

void BM_ClearRoundTrip(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("no gateway");
        return;
    }
    // 1463 travels in clear: the same bytes without cipher and digest.
    const auto msg = Message(1463);
    for (auto _ : state)
        if (!rig.Trip(msg, 804, 1))
            state.SkipWithError("no reply");
}

BENCHMARK(BM_EncipheredRoundTrip);
BENCHMARK(BM_ClearRoundTrip);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
