// Answers of the security server as they arrive: every answer tag of the
// security service in every relay mode and level, over whatever bytes the
// server sends; downloaded certificates land in a scratch program folder.

#include "fuzz/FuzzScratch.h"
#include "platform/fs/Path.h"
#include "platform/fs/FileOps.h"
#include "platform/ui/MessageBox.h"
#include "shared/SessionCrypto.h"
#include "tests/support/AnsweringTradeBox.h"
#include "trading/link/certs/CertService.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Plays one server answer per input into the certificate service. Two selector bytes choose the
// answer tag, relay mode and level; the rest becomes the reply body in the shared request's
// buffer, with a matching header in the link state. A new model then handles the answer, asking
// its questions of a view that replies at once. The request, local key and program folder are made
// once and serve all inputs.
CWtRequest* CertServiceSetup()
{
    static CWtRequest* request = [] {
        plat::SetProgramFolder(fuzzscratch::MakeWinFolder("cert_service_fuzz."));
        g_localCrypto.CreateLocalKey();
        CertSettings().rounds = 1000;
        qortest::AnswerTradeBoxes([](const char*, const char*, int kind, int) { return kind == 4 ? IDYES : IDOK; });
        auto* r = new CWtRequest;
        r->AllocBuffers();
        g_linkState.request = r;
        g_wtSession.relaySessionText = "QS01";
        g_wtSession.branchCode = "0001";
        return r;
    }();
    return request;
}

} // namespace

// The window: every box answered yes or OK, the certificate password given.
struct FuzzView final : CertServiceView {
    int Box(const char*, const char*, int kind, int) override { return kind == 4 ? IDYES : IDOK; }
    int AskCertificatePassword(SecurePwdRecord* p) override
    {
        // Relies on the local key that the setup creates before any model runs.
        g_localCrypto.EncryptRecord(*p, "pw", 2);
        return IDOK;
    }
    int AskVerificationCode(std::string*) override { return IDCANCEL; }
    int AskVerifyUser() override { return IDOK; }
    void UpdateControls() override {}
    void EnableButtons() override {}
    void CloseKeyboard() override {}
    void ResetInputs() override {}
    void Focus(int) override {}
    HWND AnswerWindow() override { return nullptr; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWtRequest* r = CertServiceSetup();
    if (size < 2)
        return 0;
    static const uint16_t kTags[] = {810, 892, 891, 809, 896, 830, 894, 893, 895, 811, 812, 898};
    // Remainder and quotient of one byte choose independently: 30 gives index 6, tag 894, and mode
    // 30 / 12 = 2.
    const uint16_t tag = kTags[data[0] % 12];
    const int mode = (data[0] / 12) % 3;
    // Ranges from -1 to 1; a byte of 5 gives 2 - 1 = 1.
    const int level = int(data[1] % 3) - 1;
    data += 2;
    size -= 2;
    const size_t n = std::min<size_t>(size, CWtRequest::kReplyBufferSize);
    std::memcpy(r->replyBuffer, data, n);
    WtReplyHeader h {};
    h.answerTag = tag;
    h.subTag = CCertService::kFunctionId;
    // The header field has 16 bits, so without the cap a body of 65536 bytes would be announced as
    // 0.
    h.plainLength = uint16_t(std::min<size_t>(n, 65535));
    h.payloadLength = h.plainLength;
    WriteReplyHeader(g_linkState.lastReplyHeader, h);
    g_wtSession.relayMode = uint8_t(mode);
    // data has moved past the selectors, so this reads the first body byte; the size test must
    // come first because the body may be empty.
    g_securityLogin.offersCertificates = size == 0 || (data[0] & 1) != 0;
    g_securityLogin.offersAuthPassword = true;
    FuzzView view;
    CCertService model(view);
    model.level = level;
    model.OnAnswer();
    // A level of 1 is accepted after every tag, any other change only after 810, 892 or 891.
    if (model.level != level && model.level != 1 && !(tag == 810 || tag == 892 || tag == 891))
        std::abort(); // only a level answer or a granted application moves the level
    return 0;
}
