// Logins with a certificate against the test gateway over TCP: the
// account's certificate file as the client key (code 8 under answer 900),
// and the outside authority's certificate through the engine, after which
// an order travels sealed and signed both ways.
#include "tests/trading/link/certs/CertTestSupport.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "platform/text/CodePage.h"
#include "trading/link/certs/CertivoBinding.h"

namespace {

using namespace logintest;
using certtest::Pwd;

// Logs the client in against a scripted gateway in security mode 2 or 4 and checks what the login
// leaves behind: the keys in g_securityRecord, the caEnvelopeActive flag or the failure text. A
// test first puts the certificate files or the engine in place, then calls Mode to fill the login
// inputs, then Run to play the login; OrderContract afterwards proves that the session carries an
// order. The g_ globals, the gateway and the connection outlive one login, so tests that loop
// clear the connection and the certificate files or engine themselves between passes.
class CertLogin : public Login {
protected:
    CCertivoEnvelope envelope;
    static certivo::TestAuthority& Authority()
    {
        // One authority serves every call, so certificates issued by separate calls share an
        // issuer; only a second TestAuthority object counts as a stranger.
        static certivo::TestAuthority a;
        return a;
    }
    void SetUp() override
    {
        Login::SetUp();
        plat::SetProgramFolder(folder.winPath());
        ResetCertKeySettings();
        // Has to follow the reset, which puts the rounds back to 100000.
        CertSettings().rounds = 2000;
        ResetCertivoForTest();
        g_wtSession.relaySessionText = "QS01";
        g_wtSession.relayMode = 0;
        // The provider is handed the address of a fixture member, so TearDown must withdraw it
        // before the fixture is destroyed.
        WtEnvelope::Provide(&envelope);
    }
    void TearDown() override
    {
        // The base teardown runs while the engine is still loaded and the envelope still provided.
        Login::TearDown();
        FreeCertivo();
        ResetCertivoForTest();
        WtEnvelope::Provide(nullptr);
        ResetCertKeySettings();
    }
    void Mode(int securityMode, const char* password)
    {
        CWtLogin::Inputs in = login.GetInputs();
        in.relayLink = true;
        in.securityMode = securityMode;
        in.authPassword = Pwd(password);
        login.SetInputs(in);
    }
    // A certificate of the account in Certi\, its key known to the gateway.
    void IssueFile(const char* password, bool gatewayKnows = true)
    {
        certtest::CertFields f;
        f.name = "login-cert";
        // A key the gateway was never told of is the second pair.
        const certtest::ClearCert c = certtest::MakeClear(0, f, gatewayKnows ? 0 : 1);
        std::string path;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(StoreDownloadedCertificate(c.header.data(), c.block.data(), 0, Pwd(password), false, &path),
                  CertStoreResult::Stored);
        // 144 is where the public key starts in the short form's header. The long form has it at
        // 184, so this offset holds for form 0 only.
        if (gatewayKnows)
            gateway.Ca().TrustKey(c.header.data() + 144);
    }
    // Sends an order after the login and reads its answer.
    std::string OrderContract()
    {
        OrderWindow form;
        // Stays null after the call; a test that logs in again has to set it back to window.
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        if (request.SendOrder(form, OrderTicket {"000001", 0, "0000000000", 10.5f, 100, 0, 0, ""}, 3) != 1)
            return "<not sent>";
        const bool answered = SpinUntil([&] { return form.replies > 0; });
        ReleaseRequestSlot();
        if (!answered)
            return "<no answer>";
        const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
        // The answer's structure starts after 27 bytes, so a length of 27 or less would leave
        // nothing to parse and make the size passed below zero or negative.
        if (h.plainLength <= 27)
            return "<short>";
        COrdicom o(&g_wtDict);
        if (o.CreateStruct(203, request.replyBuffer + 27, h.plainLength - 27) != 0)
            return "<unreadable>";
        char contract[32] = {};
        o.MoveToLine(1);
        o.GetItemValueFromID(146, contract, sizeof(contract), 0);
        return contract;
    }
};

TEST_F(CertLogin, TheAccountsCertificateFileBecomesTheClientKeyInEveryRelayGeneration)
{
    for (uint8_t generation : {0, 1, 2}) {
        SCOPED_TRACE(int(generation));
        g_wtSession.relayMode = generation;
        statuses.clear();
        IssueFile("cert88");
        Mode(2, "cert88");
        ASSERT_TRUE(Run(gw::LoginScript {}));
        EXPECT_TRUE(login.Succeeded()) << Failure();
        // The gateway's count runs on across the passes, two requests to a login: 2, 4, then 6.
        EXPECT_EQ(gateway.RequestsSeen(8), 2 * (generation + 1)) << "the exchange key, then the certificate's";
        CertificateInfo info;
        const SecurePwdRecord pw = Pwd("cert88");
        ASSERT_EQ(FindCertificateFile("login-cert.p12", &pw, &info, nullptr, nullptr), 1);
        // The whole records are compared. 260 bytes are a 4-byte bit count, the modulus and the
        // exponent at 128 each; 708 adds a 128-byte private exponent and five 64-byte parts.
        EXPECT_EQ(std::memcmp(&g_securityRecord.publicKey, &info.publicKey, 260), 0);
        EXPECT_EQ(std::memcmp(&g_securityRecord.privateKey, &info.privateKey, 708), 0);
        EXPECT_EQ(g_securityRecord.rsaSizeIndex, 2);
        EXPECT_EQ(OrderContract(), "H0001") << "the session key still serves";
        // The current connection is cleared before conn lets go of it, so no global is left
        // pointing at it.
        SetCurrentWtConnection(nullptr);
        conn.reset();
        g_linkState.loginDialog = window;
    }
}

TEST_F(CertLogin, CertificateFileFailuresEndInTheirText)
{
    struct Case {
        const char* name;
        bool file;
        bool gatewayKnows;
        const char* typed;
        const char* text;
    } cases[] = {
        {"no certificate of the account", false, true, "cert88", "本地证书没有找到!"},
        {"wrong certificate password", true, true, "cert89", "证书密码错误,验证安全证书失败!"},
        {"a key the gateway never issued", true, false, "cert88", "安全性认证失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case needs an empty folder, and later ones must not find the file of the case
        // before.
        std::filesystem::remove_all(folder.path() / "Certi");
        if (c.file)
            IssueFile("cert88", c.gatewayKnows);
        Mode(2, c.typed);
        failures.clear();
        g_linkState.replyTimeout = 2;
        // Run being true says only that the login was played through; its outcome is read from
        // Succeeded and Failure.
        ASSERT_TRUE(Run(gw::LoginScript {}));
        EXPECT_FALSE(login.Succeeded());
        EXPECT_EQ(Failure(), c.text);
        SetCurrentWtConnection(nullptr);
        conn.reset();
    }
}

TEST_F(CertLogin, AnOutsideAuthoritysCertificateTurnsTheEnvelopeOnBothWays)
{
    const certivo::IssuedFiles client = Authority().Issue("1001", "ca-pw");
    const certivo::IssuedFiles server = Authority().Issue("gateway", "gw-pw");
    // One authority issued both sides' certificates, so each side can verify the other's chain.
    ASSERT_TRUE(gateway.Ca().SetIdentity(server.keyPem, "gw-pw", server.certDer, server.chainPem));
    certtest::InstallEngine(folder, client);
    Mode(4, "ca-pw");
    ASSERT_TRUE(Run(gw::LoginScript {}));
    ASSERT_TRUE(login.Succeeded()) << Failure();
    EXPECT_EQ(gateway.RequestsSeen(1491), 1);
    EXPECT_EQ(g_linkState.caEnvelopeActive, 1);
    EXPECT_EQ(CertivoPeerCertificate(), server.certDer);
    EXPECT_EQ(gateway.RequestsSeen(1467), 1) << "the branch notice went sealed";
    EXPECT_EQ(OrderContract(), "H0001");
}

TEST_F(CertLogin, OutsideAuthorityFailuresEndInTheirText)
{
    certivo::TestAuthority stranger;
    const certivo::IssuedFiles client = Authority().Issue("1001", "ca-pw");
    const certivo::IssuedFiles foreignClient = stranger.Issue("1001", "ca-pw");
    const certivo::IssuedFiles server = Authority().Issue("gateway", "gw-pw");
    const certivo::IssuedFiles foreignServer = stranger.Issue("gateway", "gw-pw");
    struct Case {
        const char* name;
        bool engine;
        const certivo::IssuedFiles* clientFiles;
        const certivo::IssuedFiles* serverFiles;
        const char* typed;
        const char* text;
    } cases[] = {
        {"no engine in the program folder", false, &client, &server, "ca-pw", "CA证书装入失败!"},
        {"wrong key password", true, &client, &server, "ca-px", "CA证书校验失败!"},
        {"gateway does not trust our certificate", true, &foreignClient, &server, "ca-pw", "验证证书链失败"},
        {"we do not trust the gateway", true, &client, &foreignServer, "ca-pw", "验证证书链失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCertivoForTest();
        // On a pass without the library, remove simply returns false.
        std::filesystem::remove(folder.path() / "libCertivo.so");
        if (c.engine)
            certtest::InstallEngine(folder, *c.clientFiles);
        // The chain stays that of the broker's authority in each case. A stranger's client
        // certificate therefore fails at the gateway, and a stranger's server certificate fails at
        // the client, both with the same text.
        ASSERT_TRUE(gateway.Ca().SetIdentity(c.serverFiles->keyPem, "gw-pw", c.serverFiles->certDer,
                                             // the gateway trusts the broker's authority only
                                             server.chainPem));
        Mode(4, c.typed);
        failures.clear();
        ASSERT_TRUE(Run(gw::LoginScript {}));
        EXPECT_FALSE(login.Succeeded());
        EXPECT_EQ(Failure(), c.text);
        EXPECT_EQ(g_linkState.caEnvelopeActive, 0);
        SetCurrentWtConnection(nullptr);
        conn.reset();
    }
}

} // namespace
