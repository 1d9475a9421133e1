// The gateway's answers to the login, from the security information to
// the banks, as the login dialog hands them over. Byte 0 chooses the
// attempt's inputs (direct or relay link, the relay mode, the security
// mode, whether banks are chosen). Then records: a step byte, a 16-bit
// length and that many answer bytes. With the step's high bit the answer
// comes under the tags the login waits for; without it under the tags of
// the table below, whatever was asked (the dispatch refuses the others).
// The security information's 8-byte block is given plain and sealed here
// as the gateway seals it, so that the input chooses the key size, the
// algorithms and whether a new key pair is asked for (a pair is made at the
// first ask of the process and then taken from the cache, as at a user's
// later logins).
// Nothing goes out: the requests are framed and dropped.
#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>
#include <string>
#include <utility>

#include "fuzz/FuzzScratch.h"
#include "outside/ordicom/WtDict.h"
#include "shared/Blowfish.h"
#include "tests/support/AnsweringTradeBox.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

namespace {

class WtLoginNullSender : public WtRequestSender {
public:
    int SendRequest(int, const uint8_t*) override { return 1; }
};

constexpr uint16_t kWtLoginSteps[][2] = {
    {802, 7},   {802, 8},   {802, 857}, {802, 9},   {802, 846}, {802, 855}, {802, 842},
    {802, 843}, {802, 897}, {801, 901}, {802, 841}, {802, 845}, {802, 856}, {802, 849},
    {801, 839}, {801, 848}, {807, 844}, {807, 851}, {876, 1},   {802, 1},
};
constexpr size_t kWtLoginStepCount = sizeof kWtLoginSteps / sizeof kWtLoginSteps[0];

struct WtLoginSetup {
    // The registry (the key pair cache) in a scratch folder of its own, on
    // the memory file system, before anything reads it.
    bool configFolder = [] {
        static const std::string dir = fuzzscratch::MakeFolder("wt_login_cfg");
        return ::setenv("QOR_CONFIG_DIR", dir.c_str(), 1) == 0;
    }();
    // The login's reply watch is a window of the application.
    QCoreApplication* app = [] {
        static int argc = 1;
        static char name[] = "wt_login_fuzz";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    std::string folder = fuzzscratch::MakeWinFolder("wt_login");
    CWtRequest request;
    WtLoginNullSender sender;
    CWtConnection connection; // never connected: the requests go to the sender
    CWtDict dictionary;
    SecurePwdRecord trade {}, auth {};
    // The dialog: the last bank, or Cancel when the input says so.
    struct Reports final : WtLoginReports {
        void ReportStatus(const char*) override {}
        void ReportFailure(const char*, bool) override {}
        void ReportSuccess() override {}
        int AskBank(const BankTable& t) override { return cancelBanks || t.count == 0 ? -1 : t.count - 1; }
        void ReportSecurityAnswer(int, int, bool) override {}
        bool cancelBanks = false;
    } reports;
    CWtLogin login {reports};
    WtLoginSetup()
    {
        std::filesystem::create_directories(plat::ToNativePath(folder + "V0002"));
        qortest::AnswerTradeBoxes([](const char*, const char*, int, int) { return 1; });
        request.AllocBuffers();
        g_localCrypto.CreateLocalKey();
        g_localCrypto.EncryptRecord(trade, "123456", 6);
        g_localCrypto.EncryptRecord(auth, "", 0);
        // The structures the login reads, as the gateway's dictionary names them.
        const int login[] = {600, 443, 411, 500, 90, 181, 182, 190, 121, 309, 214, 407, 1113,
                             1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 120, 122};
        for (int id : login)
            dictionary.AddField(id, 1, "l");
        dictionary.AddStruct(101, std::vector<int>(std::begin(login), std::end(login)));
        for (int id : {123, 124, 125, 116})
            dictionary.AddField(id, 1, "s");
        dictionary.AddStruct(1123, {123, 124, 125, 116});
        for (int id : {1101, 1102, 1117, 1118, 1119})
            dictionary.AddField(id, 1, "b");
        dictionary.AddStruct(909, {1101, 1102, 1117, 1118, 1119});
        // The requests of the shareholder and bank queries.
        for (int id : {1204, 102, 120, 134})
            dictionary.AddField(id, 1, "r");
        dictionary.AddStruct(1122, {1204, 102, 120, 134, 1101});
        dictionary.AddStruct(908, {1204, 102, 120, 134, 1101, 125, 123});
    }
};

// What the attempt kept goes with the input (each string's buffer too), so
// that an input frees what it took and the next starts from the same state.
template <class T> void WtLoginDrop(T& value)
{
    T fresh {};
    std::swap(value, fresh);
}

void WtLoginForget()
{
    WtLoginDrop(g_wtSession);
    WtLoginDrop(g_relayConfig);
    WtLoginDrop(g_loginFacts);
    WtLoginDrop(g_branchNotice);
    WtLoginDrop(g_linkState);
    WtLoginDrop(g_wtDict);
    g_bankTable = BankTable {};
    g_sessionEcho.Clear();
    g_linkCrypto.Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WtLoginSetup setup;
    if (size < 1 || size > 300000)
        return 0;
    const uint8_t mode = data[0];
    g_linkState = WtLinkState {};
    g_linkState.request = &setup.request;
    g_linkState.connection = &setup.connection;
    g_linkState.replyTimeout = 1;
    SetWtRequestSender(&setup.sender);
    setup.request.ForgetInFlight();
    g_wtDict = setup.dictionary;
    g_wtSession.relayMode = (mode >> 1) % 3;
    g_wtSession.brokerId = (mode & 0x40) ? 7 : 0;
    g_wtSession.branchCode = "0001";
    g_wtSession.ClearShareholders();
    g_relayConfig = RelayConfigInfo {};
    g_bankTable = BankTable {};
    g_loginFacts = LoginFacts {};
    g_linkCrypto.Reset();

    CWtLogin::Inputs in;
    in.accountType = (mode & 0x20) ? 1 : 8;
    in.account = "1001";
    in.tradePassword = setup.trade;
    in.authPassword = setup.auth;
    static const int kModes[] = {0, 1, 3, 0};
    in.securityMode = kModes[(mode >> 3) & 3];
    in.offersSecurityModes = (mode & 0x80) != 0;
    in.relayLink = (mode & 1) != 0;
    in.folder = setup.folder;
    const bool cancelBanks = (mode & 0x10) != 0;
    // One login object for the process: its reply watch is a window, which
    // the toolkit would let go of only after the input.
    CWtLogin& login = setup.login;
    login.SetInputs(in);
    setup.reports.cancelBanks = cancelBanks;
    login.Start();

    size_t at = 1;
    for (int steps = 0; steps < 64 && at + 3 <= size && !login.Ended(); ++steps) {
        const uint8_t step = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | size_t(data[at + 2]) << 8, size - at - 3);
        const uint8_t* body = data + at + 3;
        at += 3 + length;
        if (!(step & 0x80)) {
            g_wtSession.answerTag = kWtLoginSteps[step % kWtLoginStepCount][0];
            g_wtSession.answerSubTag = kWtLoginSteps[step % kWtLoginStepCount][1];
        }
        WtReplyHeader h {};
        h.answerTag = g_wtSession.answerTag;
        h.subTag = g_wtSession.answerSubTag;
        h.plainLength = uint16_t(std::min<size_t>(length, 65535));
        h.payloadLength = h.plainLength;
        WriteReplyHeader(g_linkState.lastReplyHeader, h);
        // The reply buffer holds the answer and, past it, what an earlier
        // one left: as after the link's receive.
        std::memcpy(setup.request.replyBuffer, body, std::min<size_t>(length, CWtRequest::kReplyBufferSize));
        if (h.answerTag == 802 && h.subTag == 7 && length >= 8) {
            // A new pair is made at the first ask of the process; later asks
            // take the cached one, or key making would be most of the time.
            static bool wtLoginPairMade = false;
            if (setup.request.replyBuffer[6] != 0) {
                if (wtLoginPairMade)
                    setup.request.replyBuffer[6] = 0;
                wtLoginPairMade = true;
            }
            const std::string& key = OrderLogKey();
            CBlowfish(key.data(), uint16_t(key.size())).EncryptBuffer(setup.request.replyBuffer, 8);
        }
        // The link frees the slot for the reply it delivers, and the request
        // slot with an empty one.
        g_linkState.receiveBusy = 0;
        if (h.plainLength == 0)
            ReleaseRequestSlot();
        login.OnReply();
    }
    // The gateway says no more: an attempt still waiting times out, which
    // stops its reply watch.
    if (!login.Ended())
        login.OnReplyTimeout();
    SetWtRequestSender(nullptr);
    WtLoginForget();
    // What the toolkit was asked to do later (the stopped watch's timer
    // goes) is done within the input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
