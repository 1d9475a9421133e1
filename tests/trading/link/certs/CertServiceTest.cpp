// The security service against the test gateway over TCP, after a real
// login: the level of each relay generation, applications and downloads
// that write certificate files, the overwrite question, the replacement of
// the account's older certificate, failures with the server's reason, and
// the password changes.
#include <deque>
#include <set>

#include "platform/fs/FileOps.h"
#include "tests/trading/link/certs/SecurityLoginFixture.h"
#include "platform/text/CodePage.h"
#include "trading/link/certs/CertService.h"
#include "trading/link/ReplyText.h"

namespace {

using namespace logintest;
using certtest::Pwd;

// Drives CCertService over a logged-in connection and checks its fields, the boxes it shows, the
// files it writes and the requests the gateway saw. The model sends a request, the answer reaches
// ServiceWindow as a message, and the window hands it to the model and counts it, which is what
// Answered waits for. Towards the user the model speaks through FakeView, which records the boxes
// and gives prepared replies. A pass begins with Generation, which sets mode, script and a fresh
// model, goes on with the level check, and frees the request slot before the next pass.
struct ServiceWindow : plat::Wnd {
    CCertService* model = nullptr;
    int answers = 0;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        if (m == 0x5537 && model) {
            // The count rises after the model has handled the message, so once Answered returns
            // true the boxes and files of that answer are there.
            model->OnAnswer();
            ++answers;
        }
        if (m == 0x5549 && model) {
            // An error answer counts as well, so Answered does not tell the two kinds apart.
            model->OnErrorAnswer();
            ++answers;
        }
        return 0;
    }
};

class Service : public certtest::SecurityLogin {
protected:
    void SetUp() override
    {
        SecurityLogin::SetUp();
        // A failed ASSERT in the base leaves only the base's SetUp. Returning here keeps
        // window2.model null, and the window then ignores its messages.
        if (HasFatalFailure())
            return;
        window2.model = &model;
    }
    // Sets the client's relay mode and the gateway's script to the same generation; a
    // relayGeneration given by the caller is overwritten. The boxes are cleared, but overwrite,
    // cancels and passwordAsks keep their values, and a test that changes them has to set them
    // back.
    void Generation(int g, gw::CaScript script = {})
    {
        g_wtSession.relayMode = uint8_t(g);
        script.relayGeneration = g;
        gateway.Ca().SetScript(script);
        // Assigning a fresh service drops what the last pass left, the level and the count of
        // wrong passwords included, while the member's address, which window2 holds, stays the
        // same.
        model = CCertService {view};
        window2.model = &model;
        boxes.clear();
    }
    // Waits for the next answer of the security service.
    bool Answered()
    {
        // Read at the call, so an answer counted before it is not noticed. Call this right after
        // the request, with no other spinning in between.
        const int before = window2.answers;
        return SpinUntil([&] { return window2.answers > before; });
    }
    bool Level()
    {
        // Waits only if the request went out. True means that an answer came, not that it was a
        // good one: the empty level answer below passes here too and shows its error as a box.
        return model.CheckLevel() == 1 && Answered();
    }
    std::string LastBox() const { return boxes.empty() ? std::string() : boxes.back(); }
    // The boxes shown, readable in a failure message.
    std::string Shown() const
    {
        std::string all;
        for (const std::string& b : boxes)
            all += plat::DecodeText(936, b.c_str()).toStdString() + " | ";
        return all;
    }
    bool Opens(const std::string& file, const char* password)
    {
        const SecurePwdRecord pw = Pwd(password);
        CertificateInfo info;
        return FindCertificateFile(file, &pw, &info, nullptr, nullptr) == 1;
    }

    // The window as the tests answer it: the boxes recorded, the password
    // and the code given.
    struct FakeView final : CertServiceView {
        explicit FakeView(Service& t) : t(t) {}
        int Box(const char* text, const char*, int kind, int) override
        {
            t.boxes.push_back(text);
            // Kind 4 is MB_YESNO, the overwrite question; the other boxes are answered with OK.
            if (kind == 4)
                return t.overwrite ? IDYES : IDNO;
            return IDOK;
        }
        int AskCertificatePassword(SecurePwdRecord* r) override
        {
            ++t.passwordAsks;
            // Each call uses up one entry of cancels, and an empty queue means the password is
            // given. With {true, false} the first call cancels and the second returns certpw1,
            // which leaves passwordAsks at 2.
            if (!t.cancels.empty() && t.cancels.front()) {
                t.cancels.pop_front();
                return IDCANCEL;
            }
            if (!t.cancels.empty())
                t.cancels.pop_front();
            *r = Pwd("certpw1");
            return IDOK;
        }
        // Hands back the code the model itself holds, so the typed code matches.
        int AskVerificationCode(std::string* code) override
        {
            *code = t.model.applyText;
            return IDOK;
        }
        int AskVerifyUser() override { return IDOK; }
        void UpdateControls() override {}
        void EnableButtons() override {}
        void CloseKeyboard() override {}
        void ResetInputs() override {}
        void Focus(int) override {}
        HWND AnswerWindow() override { return t.window2; }
        Service& t;
    };

    // The view has to stand before the model, which is built from it. It only keeps a reference to
    // the fixture here, so it does not matter that boxes and cancels are built later.
    FakeView view {*this};
    CCertService model {view};
    // Declared after the model and so destroyed before it; the window never points at a dead
    // service.
    ServiceWindow window2;
    std::vector<std::string> boxes;
    std::deque<bool> cancels;
    bool overwrite = true;
    int passwordAsks = 0;
};

TEST_F(Service, ApplyingInEachGenerationWritesACertificateThatOpensWithItsPassword)
{
    for (int g : {0, 1, 2}) {
        SCOPED_TRACE(g);
        gw::CaScript s;
        // A name for each generation, so that a file left by an earlier pass cannot satisfy the
        // checks.
        s.certName = "cert-g" + std::to_string(g);
        Generation(g, s);
        ASSERT_TRUE(Level());
        EXPECT_EQ(model.level, 0);
        EXPECT_EQ(model.services, 1);
        EXPECT_TRUE(model.ApplyTest());
        EXPECT_TRUE(model.KindTest(4));
        // Mode 1 applies in two steps: Apply opens the panel, choosing the kind yields the code,
        // and the answer awaited below follows from SubmitApplication. In modes 0 and 2 Apply is
        // enough.
        if (g == 1) {
            ASSERT_EQ(model.Apply(), 1);
            EXPECT_EQ(model.panelOpen, 1) << "mode 1 opens the panel";
            model.ChooseKind(1);
            ASSERT_EQ(model.applyText.size(), 10u);
            // Copied before submitting, so the box is checked against the code as it was chosen.
            const std::string code = model.applyText;
            ASSERT_EQ(model.SubmitApplication(nullptr), 1);
            EXPECT_NE(boxes.back().find(code), std::string::npos) << "the code is shown to be kept";
        } else {
            ASSERT_EQ(model.Apply(), 1);
        }
        ASSERT_TRUE(Answered());
        EXPECT_EQ(model.level, 1);
        EXPECT_TRUE(model.Holds(4));
        const std::string file = s.certName + ".p12";
        EXPECT_TRUE(folder.exists("Certi/" + file)) << Shown();
        EXPECT_TRUE(Opens(file, "certpw1"));
        EXPECT_FALSE(Opens(file, "certpw2"));
        // Mode 1 writes the long form of 1344 bytes, the other modes the short form of 1264.
        EXPECT_EQ(plat::GetFileSize(folder.winPath() + "Certi\\" + file), g == 1 ? kCertLongSize : kCertShortSize);
        EXPECT_EQ(model.lastCertificatePath, folder.winPath() + "Certi\\" + file);
        if (g == 1) {
            // The acknowledgement follows the answer, so it has to be waited for.
            ASSERT_TRUE(SpinUntil([&] { return gateway.Ca().LastAck() == 4; }));
            EXPECT_NE(LastBox().find("申请更高级别的安全服务成功!\r\n证书存放路径:"), std::string::npos);
        } else {
            // rfind with position 0 can match only at the start, so this asks for a box that
            // begins with the text; mode 1 above only has to contain it.
            EXPECT_EQ(LastBox().rfind("申请更高级别的安全服务成功!\r\n证书存放路径:", 0), 0u) << Shown();
            EXPECT_NE(LastBox().find("初始认证口令:864209"), std::string::npos);
        }
        ReleaseRequestSlot();
    }
}

TEST_F(Service, DecliningToOverwriteWritesNothingAndSendsNoAcknowledgement)
{
    for (int g : {0, 1}) {
        SCOPED_TRACE(g);
        gw::CaScript s;
        s.level = 1;
        s.services = g == 1 ? 4 : 6;
        Generation(g, s);
        ASSERT_TRUE(Level());
        ASSERT_EQ(model.level, 1);
        // The first download writes the file, the second asks.
        ASSERT_EQ(model.QueryOrDownload(), 1);
        ASSERT_TRUE(Answered());
        ASSERT_TRUE(folder.exists("Certi/cert-1001.p12")) << Shown();
        const std::string before = folder.read("Certi/cert-1001.p12");
        // The first download's acknowledgement travels after its answer.
        if (g == 1) {
            ASSERT_TRUE(SpinUntil([&] { return gateway.RequestsSeen(1697) >= 1; }));
        }
        // Taken after the wait above, or a late acknowledgement of the first download would pass
        // for one of the declined download.
        const int acks = gateway.RequestsSeen(1697);
        overwrite = false;
        ASSERT_EQ(model.QueryOrDownload(), 1);
        ASSERT_TRUE(Answered());
        // Searched for in the whole list because another box follows the question: the cancelled
        // text in mode 1, the authentication password in mode 0.
        EXPECT_EQ(std::find(boxes.begin(), boxes.end(), "安全证书已存在,是否要覆盖原证书?") != boxes.end(), true);
        EXPECT_EQ(LastBox(), g == 1 ? "证书下载已取消" : "认证口令为:864209");
        EXPECT_EQ(folder.read("Certi/cert-1001.p12"), before);
        EXPECT_EQ(gateway.RequestsSeen(1697), acks);
        overwrite = true;
        // Without this the first download of the next pass would meet the file and ask.
        std::filesystem::remove_all(folder.path() / "Certi");
        ReleaseRequestSlot();
    }
}

TEST_F(Service, AnOlderCertificateOfTheAccountGoesInModeZeroAndStaysInModeTwo)
{
    for (int g : {0, 2}) {
        SCOPED_TRACE(g);
        std::filesystem::remove_all(folder.path() / "Certi");
        certtest::CertFields old;
        old.name = "older";
        // A file counts as the account's only if broker, branch and account agree with the
        // session, so both values are taken from there.
        old.account = g_wtSession.loginAccountText;
        old.branch = g_wtSession.branchCode;
        const certtest::ClearCert c = certtest::MakeClear(0, old);
        // Sealed with a password the fake view never gives, so the removal in mode 0 has to manage
        // without opening the key block.
        ASSERT_EQ(StoreDownloadedCertificate(c.header.data(), c.block.data(), 0, Pwd("x"), false, nullptr),
                  CertStoreResult::Stored);
        gw::CaScript s;
        s.level = 1;
        s.services = 6;
        Generation(g, s);
        ASSERT_TRUE(Level());
        ASSERT_EQ(model.QueryOrDownload(), 1);
        ASSERT_TRUE(Answered());
        EXPECT_TRUE(folder.exists("Certi/cert-1001.p12")) << Shown();
        EXPECT_EQ(folder.exists("Certi/older.p12"), g == 2);
        ReleaseRequestSlot();
    }
}

TEST_F(Service, RefusalsAndFailuresShowTheirTexts)
{
    // With query false the box of the level answer is the one checked; with query true a download
    // follows and its box counts. written says whether the certificate file must exist at the end.
    struct Case {
        const char* name;
        int generation;
        gw::CaScript script;
        bool query;
        std::vector<bool> cancels;
        std::string text;
        bool written;
    };
    auto make = [](auto change) {
        gw::CaScript s;
        change(s);
        return s;
    };
    // Taken from the same table the service reads. In mode 2 the level failure carries this
    // reason, in mode 0 the same failure shows the general text alone.
    const std::string reason = GetSecurityServerErrorText(3010);
    std::vector<Case> cases = {
        {"level byte 0xFF in mode 2", 2, make([](auto& s) { s.levelFailure = true, s.failCode = 3010; }), false, {},
         "安全服务器操作失败,请稍后再试!\r\n原因:" + reason, false},
        {"level byte 0xFF in mode 0", 0, make([](auto& s) { s.levelFailure = true, s.failCode = 3010; }), false, {},
         "安全服务器操作失败,请稍后再试!", false},
        {"refused download", 0, make([](auto& s) { s.level = 1, s.services = 6, s.failCode = 3010; }), true, {}, reason,
         false},
        {"keys that do not match", 0, make([](auto& s) { s.level = 1, s.services = 6, s.mismatchedKeys = true; }), true,
         {}, "证书公私钥不匹配,请稍后再下载证书!\r\n\r\n认证口令:864209", false},
        {"no certificate password", 0, make([](auto& s) { s.level = 1, s.services = 6; }), true, {true},
         "没有输入证书密码,不能生成证书,请稍后再下载证书!\r\n\r\n认证口令:864209", false},
        {"a name with a path", 2, make([](auto& s) { s.level = 1, s.services = 6, s.certName = "../evil"; }), true, {},
         "生成证书失败,请稍后再下载证书!\r\n\r\n认证口令:864209", false},
        {"mode 1 asks again after Cancel", 1, make([](auto& s) { s.level = 1, s.services = 4; }), true, {true, false},
         "下载证书成功!\r\n证书存放路径:", true},
        {"mode 1 awaiting review", 1, make([](auto& s) { s.level = 1, s.services = 4, s.awaitingReview = true; }), true,
         {}, "数字证书正在等待审核,请稍后重试!\r\n", false},
        {"empty level answer", 0, make([](auto& s) { s.level = 1, s.services = 6, s.emptyAnswers = true; }), false, {},
         "确认是否已申请更高级别的安全服务出错,请稍后再试!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path() / "Certi");
        Generation(c.generation, c.script);
        // Replaces the whole queue, so entries the last case did not use cannot answer for this
        // one.
        cancels.assign(c.cancels.begin(), c.cancels.end());
        passwordAsks = 0;
        ASSERT_TRUE(Level());
        if (c.query) {
            ASSERT_EQ(model.level, 1) << Shown();
            ASSERT_EQ(model.QueryOrDownload(), 1);
            ASSERT_TRUE(Answered());
        }
        // Only the start is compared, because a box may go on with details such as the path of the
        // stored file.
        EXPECT_EQ(LastBox().substr(0, c.text.size()), c.text) << Shown();
        EXPECT_EQ(std::filesystem::exists(folder.path() / "Certi" / "cert-1001.p12"), c.written);
        // Seen from Certi, the name ../evil would land in the program folder, which is the place
        // looked at here.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "evil.p12"));
        if (c.cancels.size() == 2) {
            EXPECT_EQ(passwordAsks, 2);
        }
        ReleaseRequestSlot();
    }
}

TEST_F(Service, AnswersOfAnotherFunctionOnlyFreeTheSlot)
{
    Generation(0);
    // The request goes out under 3008 and the id is put back before the answer is handled, so the
    // model meets an answer that is not for its own function. The window counts it all the same,
    // which lets Answered succeed.
    model.functionId = 3008;
    ASSERT_EQ(model.CheckLevel(), 1);
    model.functionId = CCertService::kFunctionId;
    ASSERT_TRUE(Answered());
    EXPECT_EQ(model.level, CCertService::kLevelUnknown);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(g_linkState.requestBusy, 0);
}

TEST_F(Service, PasswordChangesCheckTheirInputsAndTheOldPassword)
{
    gw::CaScript s;
    s.level = 1;
    s.services = 2;
    Generation(0, s);
    ASSERT_TRUE(Level());
    // The old password is compared with this record on the client. A refusal returns 0 and its box
    // is there at once, with no answer to wait for.
    g_securityLogin.authPassword = Pwd("111111");
    // Wrong old passwords: the sixth attempt is a warning; a right one
    // afterwards does not reset the count.
    for (int i = 1; i <= 6; ++i) {
        const SecurePwdRecord old = Pwd("222222");
        EXPECT_EQ(model.ChangeAuthPassword(&old, Pwd("333333"), Pwd("333333")), 0);
        EXPECT_EQ(LastBox(), i <= 5 ? "原口令错误,请核实." : "请勿试探他人密码,保持自重!");
    }
    // Each case fails at one check and passes those before it. In the second both new fields are
    // empty and the text is about the new password, so that is checked before the confirmation.
    // None of these cases moves wrongOldCount, which is still 6 at the end.
    struct Case {
        const char* name;
        const char* old;
        const char* fresh;
        const char* confirm;
        const char* text;
    } cases[] = {
        {"old empty", "", "333333", "333333", "请输入原口令!"},
        {"new empty", "111111", "", "", "新口令位数不够,必须为1位以上"},
        {"confirmation empty", "111111", "333333", "", "请确认新口令!"},
        {"confirmation differs", "111111", "333333", "333334", "两次输入的口令不一致，请重新输入!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SecurePwdRecord old = Pwd(c.old);
        EXPECT_EQ(model.ChangeAuthPassword(&old, Pwd(c.fresh), Pwd(c.confirm)), 0);
        EXPECT_EQ(LastBox(), c.text);
    }
    const SecurePwdRecord old = Pwd("111111");
    ASSERT_EQ(model.ChangeAuthPassword(&old, Pwd("333333"), Pwd("333333")), 1);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(LastBox(), "口令已修改，请记住新口令");
    EXPECT_EQ(gateway.Ca().LastNewPassword(), "333333");
    // After the server has accepted the change the client's own record holds the new password, and
    // the next change is checked against that.
    EXPECT_TRUE(RecordEquals(g_securityLogin.authPassword, "333333"));
    EXPECT_EQ(model.wrongOldCount, 6);

    // The card password of mode 2 carries the old one.
    ReleaseRequestSlot();
    Generation(2, s);
    ASSERT_TRUE(Level());
    const SecurePwdRecord card = Pwd("9999");
    ASSERT_EQ(model.ChangeCardPassword(&card, Pwd("8888"), Pwd("8888")), 1);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(LastBox(), "动态口令卡密码已修改，请记住新密码");
    EXPECT_EQ(gateway.Ca().LastNewPassword(), "8888");
}

TEST(VerificationCode, TenCharactersOfDigitsAndCapitalsNeverRepeating)
{
    // With 36 characters in 10 places there are about 3.7e15 codes. 200 even draws make 19900
    // pairs, so a chance repeat is out of reach and a failure here means the generator repeats
    // itself.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string code = NewVerificationCode();
        ASSERT_EQ(code.size(), 10u);
        for (char c : code)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << code;
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
