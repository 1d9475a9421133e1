// The certificate engine bound by name: absent and incomplete libraries,
// the session with its password, the server certificate check, and the
// envelope with signature in both directions against the peer's side of
// the same engine.
#include "outside/certivo/CertivoCore.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/certs/CertTestSupport.h"
#include "trading/link/certs/CertivoBinding.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtFraming.h"

namespace {

using namespace certtest;

// Global because the box handler is a plain function that cannot reach the fixture; SetUp empties
// it for each test.
std::vector<std::string> g_boxesCertivoTest;
int RecordBoxCertivoTest(const char* text, const char*, int, int)
{
    g_boxesCertivoTest.push_back(text);
    return 1;
}

// The client's files go into the program folder and are used through the binding under test, while
// serverId plays the gateway directly on the engine's own classes. One authority issues both, so
// each side's certificate belongs to the same chain.
class Engine : public CertFolderTest {
protected:
    static certivo::TestAuthority& Authority()
    {
        // Made once and shared by the tests in this process; client and server are issued anew for
        // each test.
        static certivo::TestAuthority a;
        return a;
    }
    void SetUp() override
    {
        // The base comes first because it sets the program folder and the session that the engine
        // tests rely on.
        CertFolderTest::SetUp();
        ResetCertivoForTest();
        g_boxesCertivoTest.clear();
        qortest::AnswerTradeBoxes(&RecordBoxCertivoTest);
        ASSERT_TRUE(Authority().Ok());
        client = Authority().Issue("1001", "cert-pw");
        server = Authority().Issue("gateway", "server-pw");
        ASSERT_EQ(serverId.SetKeyPem(server.keyPem, "server-pw"), 0u);
        ASSERT_EQ(serverId.SetCertificateDer(server.certDer), 0u);
        ASSERT_EQ(serverId.SetChainPem(server.chainPem), 0u);
    }
    void TearDown() override
    {
        // Frees the engine while the program folder still exists, since the folder member is
        // destroyed only after TearDown.
        FreeCertivo();
        ResetCertivoForTest();
        qortest::AnswerTradeBoxes(nullptr);
        CertFolderTest::TearDown();
    }
    certivo::IssuedFiles client, server;
    certivo::Identity serverId;
};

TEST_F(Engine, AbsentOrIncompleteLibrariesAreNotUsed)
{
    // A missing library is no refusal, which is why the load further down can succeed without a
    // reset.
    EXPECT_EQ(LoadCertivo(), 0) << "nothing in the program folder";
    EXPECT_FALSE(CertivoRefused());
    // Installed later: the next call loads it.
    InstallEngine(folder, client);
    EXPECT_EQ(LoadCertivo(), 1);
    // Forgets the loaded engine, so that the next call looks at the incomplete library copied over
    // it.
    ResetCertivoForTest();

    InstallEngine(folder, client, CERTIVO_PARTIAL);
    EXPECT_EQ(LoadCertivo(), 0) << "CTV_SetConfiguration is missing";
    EXPECT_TRUE(CertivoRefused());
    // Refused for good, even once a complete engine is there.
    InstallEngine(folder, client);
    // The refusal outlasts the replaced file; ResetCertivoForTest in SetUp and TearDown keeps it
    // from reaching other tests.
    EXPECT_EQ(LoadCertivo(), 0);
    EXPECT_TRUE(g_boxesCertivoTest.empty());
}

TEST_F(Engine, SessionOpensOnlyWithTheKeyPasswordAndSendsOurCertificate)
{
    InstallEngine(folder, client);
    ASSERT_EQ(LoadCertivo(), 1);
    // A wrong password leaves no handle and shows exactly one box, but the engine stays usable:
    // the right password works next without another load.
    EXPECT_EQ(OpenCertivoSession(Pwd("wrong")), 0);
    EXPECT_EQ(CertivoSessionHandle(), 0);
    ASSERT_EQ(g_boxesCertivoTest.size(), 1u);
    EXPECT_EQ(g_boxesCertivoTest[0], "私钥密码错误");

    ASSERT_EQ(OpenCertivoSession(Pwd("cert-pw")), 1);
    const int first = CertivoSessionHandle();
    EXPECT_NE(first, 0);
    // The session holds the same DER bytes as the client's certificate file. The length is
    // asserted first so that the comparison stays within the certificate.
    ASSERT_EQ(g_wtSession.caCheckLength, client.certDer.size());
    EXPECT_EQ(std::memcmp(g_wtSession.caCheckData, client.certDer.data(), client.certDer.size()), 0);
    // A second login closes the old session first.
    ASSERT_EQ(OpenCertivoSession(Pwd("cert-pw")), 1);
    EXPECT_NE(CertivoSessionHandle(), first);

    // A certificate that does not belong to the key: no session.
    const certivo::IssuedFiles other = Authority().Issue("other", "x");
    // Only the certificate file changes. The key and its password are still right, so the mismatch
    // alone makes the opening fail, and the earlier session is gone as well.
    folder.write("UserCert_c.der", std::string(other.certDer.begin(), other.certDer.end()));
    EXPECT_EQ(OpenCertivoSession(Pwd("cert-pw")), 0);
    EXPECT_EQ(CertivoSessionHandle(), 0);
}

TEST_F(Engine, ServerCertificatesAreCheckedAgainstTheChain)
{
    InstallEngine(folder, client);
    ASSERT_EQ(LoadCertivo(), 1);
    ASSERT_EQ(OpenCertivoSession(Pwd("cert-pw")), 1);
    // An authority with its own root issues the same subject name, so the name cannot be what
    // tells the two apart.
    certivo::TestAuthority stranger;
    const certivo::IssuedFiles foreign = stranger.Issue("gateway", "p");
    const certivo::IssuedFiles expired = Authority().Issue("gateway", "p", -30, -1);
    const std::vector<uint8_t> garbage(200, 0x30);
    struct Case {
        const char* name;
        std::vector<uint8_t> der;
        uint32_t code;
    } cases[] = {
        {"the broker's gateway", server.certDer, 0},
        {"another authority", foreign.certDer, 0x82040015},
        {"expired", expired.certDer, 0x82040012},
        {"not a certificate", garbage, 0x8204000f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = 0;
        // The result is true exactly when the code is 0.
        EXPECT_EQ(VerifyServerCertificate(c.der.data(), int(c.der.size()), &code), c.code == 0);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_STREQ(GetCertivoErrorText(0x82040015), "验证证书链失败");
    EXPECT_STREQ(GetCertivoErrorText(0x82040012), "有效期外");
    EXPECT_STREQ(GetCertivoErrorText(0x8204001e), "证书状态不明");
    // This code and 0 both give the general failure text.
    EXPECT_STREQ(GetCertivoErrorText(0x82040011), "CA证书检验失败!");
    EXPECT_STREQ(GetCertivoErrorText(0), "CA证书检验失败!");
}

TEST_F(Engine, MessagesAreSealedAndSignedBothWays)
{
    InstallEngine(folder, client);
    ASSERT_EQ(LoadCertivo(), 1);
    ASSERT_EQ(OpenCertivoSession(Pwd("cert-pw")), 1);
    for (int length : {1, 2, 37, 600, 1500}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> plain(static_cast<size_t>(length), 0);
        // Gives 3, 10, 17 and so on; the values repeat only after 256 bytes, so shifted or swapped
        // data shows up.
        for (int i = 0; i < length; ++i)
            plain[size_t(i)] = uint8_t(i * 7 + 3);
        // Client to gateway.
        std::vector<uint8_t> buf(size_t(3 * length + 400 + 2048));
        // The message is wrapped in place, so the buffer needs room beyond the plain text: for
        // length 600 it has 1800 + 400 + 2048 = 4248 bytes.
        std::memcpy(buf.data(), plain.data(), plain.size());
        int wrapped = 0;
        ASSERT_EQ(SealAndSignMessage(buf.data(), length, &wrapped, server.certDer.data(), int(server.certDer.size()),
                                     int(buf.size())),
                  1);
        // The wrapped form is two 32-bit lengths, then the envelope at offset 8 and the signature
        // at 8 + e.
        const uint32_t e = WtGet32(buf.data()), g = WtGet32(buf.data() + 4);
        EXPECT_EQ(uint32_t(wrapped), e + g + 8);
        std::vector<uint8_t> opened;
        ASSERT_EQ(serverId.Open(buf.data() + 8, int(e), opened), 0u);
        EXPECT_EQ(opened, plain);
        // The signature covers the plain text, not the envelope, so it can be checked only after
        // opening.
        EXPECT_EQ(certivo::Identity::VerifySignature(opened.data(), int(opened.size()), buf.data() + 8 + e, int(g),
                                                     client.certDer.data(), int(client.certDer.size())),
                  0u);
        // Too little room fails the wrap.
        std::vector<uint8_t> small(plain);
        // After the 8-byte head only 8 spare bytes remain for everything the envelope and
        // signature add.
        small.resize(plain.size() + 16);
        int n = 0;
        EXPECT_EQ(SealAndSignMessage(small.data(), length, &n, server.certDer.data(), int(server.certDer.size()),
                                     int(small.size())),
                  0);

        // Gateway to client.
        std::vector<uint8_t> env, sig;
        // Sealed for the client's certificate and signed with the gateway's key, then framed by
        // hand below in the same layout.
        ASSERT_EQ(serverId.Seal(plain.data(), length, client.certDer.data(), int(client.certDer.size()), env), 0u);
        ASSERT_EQ(serverId.Sign(plain.data(), length, sig), 0u);
        std::vector<uint8_t> in(8);
        WtPut32(in.data(), uint32_t(env.size()));
        WtPut32(in.data() + 4, uint32_t(sig.size()));
        in.insert(in.end(), env.begin(), env.end());
        in.insert(in.end(), sig.begin(), sig.end());
        // Opening overwrites its buffer with the plain text, so the intact message stays in in for
        // the cases below.
        std::vector<uint8_t> copy = in;
        int plainLength = 0;
        ASSERT_EQ(OpenAndVerifyMessage(copy.data(), int(copy.size()), &plainLength, server.certDer.data(),
                                       int(server.certDer.size())),
                  1);
        // Asserted before the next line uses length as a range into copy.
        ASSERT_EQ(plainLength, length);
        EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + length), plain);

        // Damage anywhere, wrong lengths, or another signer: refused.
        struct Bad {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        std::vector<Bad> bad;
        std::vector<uint8_t> b = in;
        // Flips one bit in the middle of the envelope, past the 8-byte head.
        b[8 + env.size() / 2] ^= 1;
        bad.push_back({"envelope byte", b});
        b = in;
        b.back() ^= 1;
        bad.push_back({"signature byte", b});
        b = in;
        // The envelope now claims the first signature byte too, and the two lengths add up to one
        // more than the message holds.
        WtPut32(b.data(), uint32_t(env.size() + 1));
        bad.push_back({"envelope length", b});
        b = in;
        // A 32-bit sum would wrap here: with an envelope of 300 bytes, 8 + 300 + 0xFFFFFFF0 gives
        // 292, which looks as if it fits.
        WtPut32(b.data() + 4, 0xFFFFFFF0u);
        bad.push_back({"signature length", b});
        // The head is unchanged and promises one byte more than is there.
        bad.push_back({"cut", std::vector<uint8_t>(in.begin(), in.end() - 1)});
        bad.push_back({"head only", std::vector<uint8_t>(in.begin(), in.begin() + 8)});
        for (Bad& x : bad) {
            SCOPED_TRACE(x.name);
            EXPECT_EQ(OpenAndVerifyMessage(x.bytes.data(), int(x.bytes.size()), &plainLength, server.certDer.data(),
                                           int(server.certDer.size())),
                      0);
        }
        // Needs a fresh copy because the first opening changed the old one. The envelope still
        // opens with our key, so it is the signature check against the client's certificate that
        // fails.
        copy = in;
        EXPECT_EQ(OpenAndVerifyMessage(copy.data(), int(copy.size()), &plainLength, client.certDer.data(),
                                       int(client.certDer.size())),
                  0)
            << "signed by the gateway, not by us";
    }
}

} // namespace
