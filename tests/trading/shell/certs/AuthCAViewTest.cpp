// The security service form against the test gateway: what it shows for
// each level and relay generation, the apply panel of generation 1 with its
// kinds, the keyboard into the initial-password edit, and a download from
// the button.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>

#include "tests/trading/shell/LoginDialogsFake.h"
#include "tests/trading/link/certs/SecurityLoginFixture.h"
#include "trading/shell/certs/AuthCA.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"

namespace {

using namespace logintest;
using certtest::Pwd;

// Drives the security service form without a window on screen and checks its buttons, boxes and
// the requests that reach the gateway. A test calls Open with a relay generation and a script for
// the gateway's certificate service, then CheckLevel to fetch the level, and after that acts on
// the form and reads its items by control id. Dialogs the form would run are answered through the
// shared TestCertDialogs, which TearDown clears again. Network answers arrive through the event
// loop, so results are waited for with SpinUntil.
class View : public certtest::SecurityLogin {
protected:
    void SetUp() override
    {
        SecurityLogin::SetUp();
        // A fatal failure in the base's SetUp only leaves that function, so it has to be checked
        // here before going on.
        if (HasFatalFailure())
            return;
        // Stands in for the password dialog. The download test later opens the stored certificate
        // with the same password.
        shelltest::TestCertDialogs().certPassword = [](SecurePwdRecord* r) {
            *r = Pwd("viewpw1");
            return IDOK;
        };
        g_boxes.clear();
    }
    void TearDown() override
    {
        // The form goes first, while the gateway and the session it uses still exist. The answers
        // are cleared because verifyCode may refer to locals of the test that has just ended.
        view.reset();
        shelltest::TestCertDialogs().certPassword = nullptr;
        shelltest::TestCertDialogs().verifyCode = nullptr;
        SecurityLogin::TearDown();
    }
    void Open(int generation, gw::CaScript script = {})
    {
        // Mode and script are set before the form is made, so that it finds them from its start.
        // When a test opens a second form, the new one is constructed before the old one is
        // destroyed.
        g_wtSession.relayMode = uint8_t(generation);
        gateway.Ca().SetScript(script);
        view = std::make_unique<CAuthCA>();
        view->autoKeyboard = false;
        view->OnInitialUpdate();
    }
    bool CheckLevel()
    {
        // What the dispatcher posts when the view is shown with the level
        // unknown.
        view->OnMessage(CAuthCA::kCheckLevelMessage, 0, 0);
        return SpinUntil([&] { return view->Model().idle == 1; });
    }
    // Asks for the item's own hidden flag; isVisible would also depend on the form being shown,
    // which Open does not do.
    bool Shown(int id) const { return !view->item(id)->isHidden(); }
    bool Enabled(int id) const { return view->item(id)->isEnabled(); }
    QString Text(int id) const { return static_cast<QPushButton*>(view->item(id))->text(); }
    // Converts the expected text as the form's captions are converted, so the two can be compared.
    static QString Display(const char* gbk) { return wtshell::DisplayText(gbk); }

    std::unique_ptr<CAuthCA> view;
};

TEST_F(View, NothingHappensWhileTheLevelIsUnknown)
{
    Open(1);
    EXPECT_EQ(Text(1654), Display("正在提取安全信息..."));
    // Without CheckLevel the level is still unknown, so these calls have to end without a panel, a
    // request or a box.
    view->OnApply();
    view->OnSubmit();
    view->OnChangeCard();
    EXPECT_EQ(view->Model().panelOpen, 0);
    EXPECT_EQ(gateway.RequestsSeen(1685), 0);
    EXPECT_EQ(gateway.RequestsSeen(1694), 0);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(View, EachLevelShowsItsButtons)
{
    struct Case {
        const char* name;
        int generation;
        int level;
        // A set of bits: 2 is a held password, 4 a held certificate, 6 both; the cases with
        // nothing applied have 1. With 2 set, button 1657 queries the password; with 4 alone it
        // downloads the certificate.
        uint8_t services;
        bool apply;          // 1654 offers the application
        const char* query;   // 1657's text, or null when hidden
    } cases[] = {
        {"nothing applied, mode 0", 0, 0, 1, true, nullptr},
        {"password and certificate held, mode 0", 0, 1, 6, false, "查询认证口令"},
        {"certificate held, mode 1", 1, 1, 4, false, "下载安全证书"},
        {"password held, mode 1", 1, 1, 2, true, "查询认证口令"},
        {"nothing applied, mode 2", 2, 0, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gw::CaScript s;
        s.level = c.level;
        s.services = c.services;
        Open(c.generation, s);
        ASSERT_TRUE(CheckLevel());
        ASSERT_EQ(view->Model().level, c.level);
        // Hidden and disabled both count as not offering the application.
        EXPECT_EQ(Shown(1654) && Enabled(1654), c.apply);
        if (c.apply) {
            EXPECT_EQ(Text(1654), Display("申请更高级别的安全服务"));
        }
        EXPECT_EQ(Shown(1657), c.query != nullptr);
        if (c.query) {
            EXPECT_EQ(Text(1657), Display(c.query));
        }
        EXPECT_FALSE(Shown(1367)) << "the panel shows only once opened in mode 1";
        // Frees the request slot before the next case opens a form and asks for its level.
        ReleaseRequestSlot();
    }
}

TEST_F(View, ModeOnePanelOffersTheKindsAndTakesKeyboardCharacters)
{
    Open(1);
    ASSERT_TRUE(CheckLevel());
    ASSERT_EQ(view->Model().level, 0);
    view->OnApply();
    EXPECT_TRUE(Shown(1367));
    EXPECT_FALSE(Shown(1654));
    // The panel opens on the certificate kind, with its ten-character code shown and the password
    // edit hidden; OnKind(0) swaps the two.
    EXPECT_TRUE(static_cast<QRadioButton*>(view->item(1026))->isChecked());
    const QString code = static_cast<QLineEdit*>(view->item(1903))->text();
    EXPECT_EQ(code.size(), 10);
    EXPECT_TRUE(Shown(1903));
    EXPECT_FALSE(Shown(1126));

    view->OnKind(0);
    EXPECT_TRUE(Shown(1126));
    EXPECT_FALSE(Shown(1903));
    // The keyboard passes the index along with each key, and that leads the six characters into
    // the initial-password edit.
    for (char ch : std::string("472915"))
        view->Keyboard().OnKey(WPARAM(ch), CAuthCA::kInitialPasswordIndex);
    EXPECT_EQ(static_cast<CPwdEdit*>(view->item(1126))->plainLength(), 6);
    view->OnSubmit();
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), "认证口令不能为初始口令,请填写默认的认证口令");
    // The refusal comes from the form itself; no application goes out.
    EXPECT_EQ(gateway.RequestsSeen(1685), 0);

    // A certificate application with the shown code.
    view->OnKind(1);
    // Read before submitting, since the panel closes once the application is through.
    const std::string shown = static_cast<QLineEdit*>(view->item(1903))->text().toStdString();
    view->OnSubmit();
    ASSERT_TRUE(SpinUntil([&] { return view->Model().level == 1 && view->Model().idle; }));
    // The confirmation is the last box but one, because another follows when the application is
    // done.
    EXPECT_NE(g_boxes[g_boxes.size() - 2].find(shown), std::string::npos) << "the confirmation shows the code";
    EXPECT_TRUE(folder.exists("Certi/cert-1001.p12"));
    EXPECT_FALSE(Shown(1367)) << "the panel closes after the application";
}

TEST_F(View, DownloadFromTheButtonAsksForTheCodeInModeOne)
{
    gw::CaScript s;
    s.level = 1;
    s.services = 4;
    s.certName = "view-cert";
    Open(1, s);
    ASSERT_TRUE(CheckLevel());
    int asked = 0;
    // Writes the code where the dialog would leave it and counts the calls, so that a second
    // question would show.
    shelltest::TestCertDialogs().verifyCode = [&](std::string* code) {
        ++asked;
        *code = "ABCDEFGHIJ";
        return IDOK;
    };
    static_cast<QPushButton*>(view->item(1657))->click();
    ASSERT_TRUE(SpinUntil([&] { return folder.exists("Certi/view-cert.p12"); }));
    EXPECT_EQ(asked, 1);
    const SecurePwdRecord pw = Pwd("viewpw1");
    CertificateInfo info;
    // Opening the file with the password proves that it was stored under it, not just that a file
    // appeared.
    EXPECT_EQ(FindCertificateFile("view-cert.p12", &pw, &info, nullptr, nullptr), 1);
    // The acknowledgement is waited for separately, as the file can exist before the gateway has
    // received it.
    ASSERT_TRUE(SpinUntil([&] { return gateway.Ca().LastAck() == 4; }));
}

TEST_F(View, QueriesAskForTheTradingPasswordFirst)
{
    gw::CaScript s;
    s.level = 1;
    s.services = 6;
    Open(0, s);
    ASSERT_TRUE(CheckLevel());
    g_wtSession.tradePassword = Pwd("123456");
    for (const char* typed : {"654321", "123456"}) {
        SCOPED_TRACE(typed);
        const std::string text = typed;
        // Queued before OnQuery, which blocks in the password dialog; the function then runs
        // inside that dialog's event loop.
        QTimer::singleShot(0, [text] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            // The dialog's items have their control ids as object names: 1125 is the password edit
            // and 1 is IDOK.
            auto* edit = dlg->findChild<CPwdEdit*>(QStringLiteral("1125"));
            ASSERT_NE(edit, nullptr);
            for (char c : text)
                edit->PutChar(c);
            dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        // Counted afresh for each password, so the wrong one must add no request and the right one
        // exactly one.
        const int before = gateway.RequestsSeen(1680);
        view->OnQuery();
        if (text == "654321") {
            EXPECT_EQ(g_boxes.back(), "密码错误!");
            EXPECT_EQ(gateway.RequestsSeen(1680), before);
        } else {
            ASSERT_TRUE(SpinUntil([&] { return gateway.RequestsSeen(1680) == before + 1; }));
        }
    }
}

} // namespace
