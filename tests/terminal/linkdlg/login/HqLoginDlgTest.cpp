// The login dialog under the offscreen platform: filled from a connect.cfg
// in a temporary program folder, logging in against the test quote server
// over 127.0.0.1 through the terminal's own links.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/peers/verify_host/VerifyHost.h"
#include "tests/shared/ZipTestSupport.h"
#include "tests/support/TempFolder.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/market/MarketCache.h"
#include "terminal/shell/app/AppGlobals.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/userfiles/SavedPasswords.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/hosts/HostProbe.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/linkdlg/login/LoginUserPickDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plays the user at a modal login dialog and checks what each run leaves behind. A test writes its
// configuration, builds a dialog and gives Run a callback that works the controls from inside the
// modal loop; afterwards it reads the result code, status texts, login session, host list and
// files on disk. The fixture starts the quote server first, because WriteConfig needs its port and
// its market data, and the configuration must be written before the dialog runs. Host lists,
// session and application globals are process-wide, so the fixture and some tests reset them to
// keep runs apart.
marketgen::Options Small()
{
    marketgen::Options o;
    o.szCount = 120;
    o.shCount = 110;
    o.extCount = 0;
    o.seed = 11;
    return o;
}

// Message boxes are answered, not shown; what they said is kept.
struct Boxes {
    Boxes()
    {
        // The hook holds a pointer to this object, so the object must stay at one address until
        // its destructor removes the hook.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            texts.push_back(text);
            // The low four bits of type select the button set. A Yes/No question gets No, so an
            // offer to go on another way is declined and the dialog stays where the test left it;
            // other boxes get OK.
            return (type & 0x0F) == MB_YESNO ? IDNO : (type & 0x0F) == MB_OKCANCEL ? IDOK : IDOK;
        });
    }
    ~Boxes() { plat::SetMessageBoxHook({}); }
    std::vector<QString> texts;
};

// As the dialog shows a GBK text.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Member order matters here: the folders come first and so are destroyed last, and market comes
// before the server whose callback uses it. TearDown stops the server before any member goes away.
class LoginDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These objects outlive a test, so a host picked or a table loaded by an earlier one would
        // otherwise show up here. List 0 is the one the tests inspect.
        TheProxySettings() = ProxySettings{};
        HqServer() = HqServerState{};
        TableState() = StockTableState{};
        for (int i = 0; i < 4; ++i)
            TheQuoteHostList(i) = HostList{};
        market = std::make_unique<quotesrv::MarketHandlers>(Small());
        market->files["block.dat"] = std::string(4100, 'k');
        // The archive holds one entry, gpjy.txt, which the full login test later looks for
        // unpacked in the cache folder.
        market->files["zhb.zip"] = ziptest::BuildZip({{"gpjy.txt", "info"}});
        server.market = [this](const std::string& q, std::string* reply) { return market->Answer(q, reply); };
        // Port 0 leaves the choice of port to the system, and server.port() gives the real number
        // for connect.cfg. A failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(server.Start(0));
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = user.winPath();
        AppGlobals().productName = "QorW";
    }
    void TearDown() override
    {
        server.Stop();
        AppGlobals().programFolder.clear();
        AppGlobals().userFolder.clear();
    }
    // connect.cfg with a dead first host and the live server second.
    void WriteConfig(const std::string& extra = "", const std::string& userHost = "")
    {
        // The text of extra lands in [Other] and that of userHost in [UserHost], each ahead of the
        // default lines. With extra "HasUserHost=1" the file holds that line before
        // "HasUserHost=0", and 1 is taken. Both strings are joined on as they are, so each needs
        // its own closing line break.
        char hosts[512];
        std::snprintf(hosts, sizeof hosts,
                      "[HQHOST]\r\nHostNum=2\r\nPrimaryHost=0\r\nHostName01=DeadHost\r\nIPAddress01=127.0.0.1\r\n"
                      "Port01=1\r\nHostName02=LiveHost\r\nIPAddress02=127.0.0.1\r\nPort02=%d\r\n",
                      server.port());
        // The first of two equal keys counts: what a test gives comes first.
        program.write("connect.cfg", std::string(hosts) + "[Other]\r\n" + extra +
                                         "HintSwitch=0\r\nLogoTimeOut=3\r\nHasUserHost=0\r\n"
                                         "PreName=QorW\r\nTitleName=QorW\r\n[UserHost]\r\nQSID=" + market->passText +
                                         "\r\n" + userHost + "GuestLogin=1\r\nRegisterLogin=1\r\nJyLogin=1\r\n");
    }
    // Runs the dialog modally; act runs once it is up. A bounded wait
    // cancels a dialog that never ends (generous: a whole login under the
    // sanitizers on a busy two-core machine takes well over 30 s).
    int Run(CHqLoginDlg& dlg, const std::function<void()>& act)
    {
        // Outside the market's warm-up (08:40-09:20), where a failed connect
        // stops instead of moving to the next host.
        if (!dlg.minuteOfDay)
            dlg.minuteOfDay = [] { return 12 * 60; };
        // A zero timer fires only once events are processed, so act runs inside the loop that
        // DoModal starts. Run act before DoModal and a click or cancel would find no running
        // dialog.
        QTimer::singleShot(0, &dlg, act);
        // The guard is a local, so it is gone when Run returns and can't fire into a later dialog.
        // Its -1 differs from both IDOK and IDCANCEL, so a timeout fails every check of the
        // result.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] { dlg.EndDialog(-1); });
        guard.start(120000);
        return dlg.DoModal();
    }
    // The cast gives null for a control of another class, and callers use the result at once, so
    // id must name a combo box.
    QComboBox* Combo(CHqLoginDlg& dlg, int id) { return qobject_cast<QComboBox*>(dlg.item(id)); }

    qortest::TempFolder program, user;
    std::unique_ptr<quotesrv::MarketHandlers> market;
    quotesrv::QuoteServer server;
    Boxes boxes;
};

// Nothing in the callback closes the dialog after the click: IDOK can come only from the login
// running to its end.
TEST_F(LoginDialog, FillsItsBoxesFromTheConfigurationAndLogsInWithTheChosenHost)
{
    WriteConfig();
    CHqLoginDlg dlg;
    std::vector<std::string> hostsShown, kindsShown;
    std::vector<int> kindData;
    const int r = Run(dlg, [&] {
        QComboBox* hosts = Combo(dlg, CHqLoginDlg::IDC_HOSTS);
        QComboBox* kinds = Combo(dlg, CHqLoginDlg::IDC_KINDS);
        for (int i = 0; i < hosts->count(); ++i)
            hostsShown.push_back(hosts->itemText(i).toStdString());
        // The item data holds the kind number and the row is only its position. Later tests
        // therefore look a kind up with findData, which still works when some kinds are not
        // offered.
        for (int i = 0; i < kinds->count(); ++i)
            kindData.push_back(kinds->itemData(i).toInt());
        // The user picks the live host and the guest kind, then connects.
        hosts->setCurrentIndex(1);
        // The handler is called directly after the index is set, so the test doesn't depend on
        // which signal the dialog listens to.
        dlg.OnHostChanged(1);
        kinds->setCurrentIndex(0);
        dlg.OnKindChanged();
        qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
    });
    // Everything below reads the outcome of a finished login, so the test stops here on failure
    // and prints the last status as a hint.
    ASSERT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(hostsShown, (std::vector<std::string>{"DeadHost", "LiveHost"}));
    EXPECT_EQ(kindData, (std::vector<int>{0, 1, 2}));
    // Only the presence of each text is checked, so the order of the steps and repeated texts are
    // free to change.
    const std::vector<std::string>& seen = dlg.StatusHistory();
    for (const char* text : {"正在连接服务器...", "正在连接到主站,请稍等...", "初始化数据...", "提取通告...",
                             "传输上海初始化数据", "更新概念板块股...", "更新信息文件...", "正在将更新结果存盘...",
                             "初始化商业智能平台..."})
        EXPECT_NE(std::find(seen.begin(), seen.end(), text), seen.end()) << text;
    // The downloads moved the progress bar.
    EXPECT_GT(dlg.ProgressMaximum(), 0);
    // The dialog is closed by now and isVisible would be false for its children. isVisibleTo asks
    // whether the bar would show if the dialog did.
    EXPECT_TRUE(dlg.item(CHqLoginDlg::IDC_PROGRESS)->isVisibleTo(&dlg));
    // The dead host uses port 1, so this port proves that the session belongs to the second host.
    EXPECT_EQ(TheLoginSession().hostPort, server.port());
    EXPECT_FALSE(TheLoginSession().offline);
    EXPECT_TRUE(TheLoginSession().guest);
    EXPECT_TRUE(user.exists("hq_cache/szex.tnf"));
    // The cached file must match the served one byte for byte, not merely exist.
    EXPECT_EQ(user.read("hq_cache/block.dat"), market->files["block.dat"]);
    EXPECT_TRUE(user.exists("hq_cache/gpjy.txt"));
    EXPECT_TRUE(user.exists("hq_cache/base.dbf"));
    // The chosen host is kept for the next start.
    EXPECT_NE(program.read("connect.cfg").find("PrimaryHost=1"), std::string::npos);
    EXPECT_FALSE(TheHqLinkShell().loginPhase);
    // The dialog as the login left it: the last status and the progress bar.
    const QImage image = dlg.grab().toImage();
    // The pictures go to the build folder rather than a temporary one, so they remain after the
    // test. mkpath also succeeds when the folder is already there.
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(image.save(root.filePath(u"gallery/login_dialog_logged_in.png"_qs), "PNG"));
}

// Choosing row 1 changes primary from 0 to 1 in memory at once, in both cases. Cancelling a
// re-login puts back 0 and leaves the file alone; cancelling at start-up keeps 1 and writes it.
TEST_F(LoginDialog, CancelPutsTheHostConfigurationBack)
{
    struct Case {
        const char* why;
        bool startup;
        bool online;
        int primaryAfter; // in memory after cancel
        bool written;     // the choice written to connect.cfg
    };
    const Case cases[] = {
        {"re-login while online", false, true, 0, false},
        {"start-up", true, false, 1, true},
    };
    for (const Case& k : cases) {
        // Written anew in each round with PrimaryHost=0, so the text "PrimaryHost=1" can be in the
        // file only if this round's dialog put it there.
        WriteConfig("CanUsedConnectEver=1\r\n");
        CHqLoginDlg dlg;
        dlg.startupMode = k.startup;
        dlg.online = k.online;
        const int r = Run(dlg, [&] {
            Combo(dlg, CHqLoginDlg::IDC_HOSTS)->setCurrentIndex(1);
            dlg.OnHostChanged(1);
            // Checked before the cancel, since a choice that never reached memory would make the
            // restored 0 in the first case prove nothing.
            EXPECT_EQ(TheQuoteHostList(0).primary, 1) << k.why;
            qobject_cast<QPushButton*>(dlg.item(IDCANCEL))->click();
        });
        EXPECT_EQ(r, IDCANCEL) << k.why;
        EXPECT_EQ(TheQuoteHostList(0).primary, k.primaryAfter) << k.why;
        EXPECT_EQ(program.read("connect.cfg").find("PrimaryHost=1") != std::string::npos, k.written) << k.why;
    }
}

// In start-up mode OnOffline ends the dialog with IDOK. Otherwise the button is disabled and a
// direct call leaves the dialog open, so the callback has to cancel it.
TEST_F(LoginDialog, OfflineStartsOnlyInStartUpMode)
{
    struct Case {
        bool startup;
        bool enabled;
        int result;
    };
    for (const Case& k : {Case{true, true, IDOK}, Case{false, false, IDCANCEL}}) {
        WriteConfig();
        CHqLoginDlg dlg;
        dlg.startupMode = k.startup;
        bool enabled = false;
        const int r = Run(dlg, [&] {
            enabled = dlg.item(CHqLoginDlg::IDC_OFFLINE)->isEnabled();
            dlg.OnOffline(); // even when called directly
            // Cancels only a dialog that is still open with no result set; an unconditional cancel
            // could replace the IDOK that OnOffline has just given.
            if (dlg.result() == 0 && dlg.isVisible())
                dlg.OnCancel();
        });
        EXPECT_EQ(enabled, k.enabled) << k.startup;
        EXPECT_EQ(r, k.result) << k.startup;
        if (k.startup) {
            EXPECT_TRUE(TheLoginSession().offline);
            EXPECT_EQ(dlg.StatusText(), "初始化商业智能平台...");
        }
        // SetUp doesn't reset the login session, so the offline flag is cleared here before the
        // next round or test reads it.
        TheLoginSession() = HqLoginSession{};
    }
}

// The program folder's dsmarket.dat names the extended markets and their
// groups; the login hands them to the extended table it loads.
TEST_F(LoginDialog, TheConfiguredExtendedMarketsReachTheExtendedTable)
{
    WriteConfig();
    // Market02 has no MarketName02 line on purpose: the market is still kept, with id 30 and an
    // empty name. The markets are listed 31 then 30 and the group 30 then 31, so the checks also
    // show that each keeps the order of the file.
    program.write("dsmarket.dat", "[Market]\r\nMarketNum=2\r\nMarket01=31\r\nMarketName01=港股\r\n"
                                  "Market02=30\r\n[GUISet]\r\nGUIMarket01=期货\r\nGUIMarketSet01=30,31\r\n");
    // Emptied first so that whatever is found afterwards comes from this run.
    ExtMarketSettings() = ExtMarketConfig{};
    CHqLoginDlg dlg;
    dlg.startupMode = true;
    // Cancelled at once: the settings have to arrive without any connection being made.
    Run(dlg, [&] { dlg.OnCancel(); });
    const ExtMarketConfig& ds = ExtMarketSettings();
    ASSERT_EQ(ds.markets.size(), 2u);
    EXPECT_EQ(ds.markets[0].id, 31);
    EXPECT_EQ(ds.markets[0].name, "港股");
    EXPECT_EQ(ds.markets[1].id, 30);
    EXPECT_EQ(ds.markets[1].name, "");
    ASSERT_EQ(ds.groups.size(), 1u);
    EXPECT_EQ(ds.groups[0].name, "期货");
    EXPECT_EQ(ds.groups[0].marketIds, (std::vector<int>{30, 31}));
    ExtMarketSettings() = ExtMarketConfig{};
}

TEST_F(LoginDialog, KindsAndBranchesHoldAtTheirLimits)
{
    // 250 branches announced: 200 are read, each name cut to its field.
    std::string branches = "[YYBInfo]\r\nYYBNum=250\r\nPrimaryYYB=3\r\n";
    // %02d is a minimum width, so n=7 gives YYBINFO_ID07 and n=200 gives YYBINFO_ID200. The number
    // itself is padded to five digits.
    for (int n = 1; n <= 250; ++n) {
        char line[200];
        std::snprintf(line, sizeof line, "YYBINFO_ID%02d=%05d\r\nYYBINFO_STR%02d=%s\r\n", n, n, n,
                      std::string(60, 'b').c_str());
        branches += line;
    }
    program.write("userhost.cfg", branches);
    // No login kind offered: the box is empty and the stored kind stays.
    WriteConfig("", "GuestLogin=0\r\nRegisterLogin=0\r\nJyLogin=0\r\nSpecIPLogin=0\r\n");
    // With no row to select, the kind can't come from the box; LoginKind must return the 3 stored
    // here.
    user.write("user.ini", "[Other]\r\nLastLoginType=3\r\n");
    CHqLoginDlg dlg;
    Run(dlg, [&] {
        EXPECT_EQ(Combo(dlg, CHqLoginDlg::IDC_KINDS)->count(), 0);
        EXPECT_EQ(dlg.LoginKind(), 3);
        EXPECT_EQ(dlg.Branches().entries.size(), 200u);
        EXPECT_EQ(dlg.Branches().primary, 3);
        // Keys count from 1 and entries from 0, so index 199 holds branch 200, the last one read.
        EXPECT_STREQ(dlg.Branches().entries[199].number, "00200");
        // The 60 letters written for the name are cut to 46.
        EXPECT_EQ(std::string(dlg.Branches().entries[0].name), std::string(46, 'b'));
        dlg.OnCancel();
    });
}

TEST_F(LoginDialog, UserFieldsKeepTheirLimitsAndAnEmptyUserIsRefused)
{
    // Registered users are checked: an empty name never reaches the server.
    WriteConfig("HasUserHost=1\r\n");
    CHqLoginDlg dlg;
    // Starts at -1 so that a callback that never ran isn't mistaken for a login that was not
    // started, which gives 0.
    int connects = -1;
    const int r = Run(dlg, [&] {
        QComboBox* kinds = Combo(dlg, CHqLoginDlg::IDC_KINDS);
        kinds->setCurrentIndex(kinds->findData(1));
        dlg.OnKindChanged();
        auto* name = qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_USER));
        auto* password = qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_PASSWORD));
        EXPECT_TRUE(name->isEnabled());
        // Both texts are longer than their fields allow, and the line edits cut them as they are
        // set: 80 characters come down to kUserMax and 40 to kPasswordMax.
        name->setText(QString(80, u'u'));
        password->setText(QString(40, u'p'));
        EXPECT_EQ(name->text().size(), CHqLoginDlg::kUserMax);
        EXPECT_EQ(password->text().size(), CHqLoginDlg::kPasswordMax);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // Spaces alone count as an empty name. The password is still filled in, so the refusal can
        // only be about the user.
        name->setText(QStringLiteral("   "));
        qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
        connects = dlg.Sequence()->WaitingForLogin() ? 1 : 0;
        dlg.OnCancel();
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(dlg.StatusText(), "请输入用户名!");
    // The refusal, then the offer to go in as a guest (answered No).
    ASSERT_EQ(boxes.texts.size(), 2u);
    // The program's text is simplified Chinese, while the box shows it converted to traditional.
    // Shown applies the same conversion, so the two can be compared.
    EXPECT_EQ(boxes.texts[0], Shown("请输入用户名!"));
    EXPECT_TRUE(boxes.texts[1].contains(Shown("您是否想以"))) << boxes.texts[1].toStdString();
    // Either traditional spelling of the word is accepted, so the check doesn't hang on which one
    // the conversion picks.
    EXPECT_TRUE(boxes.texts[1].contains(u"註冊用戶"_qs) || boxes.texts[1].contains(u"注冊用戶"_qs))
        << boxes.texts[1].toStdString();
    // The OK button must work again after a refusal, or the user couldn't correct the name and
    // retry.
    EXPECT_TRUE(dlg.item(IDOK)->isEnabled());
}

TEST_F(LoginDialog, SavedPasswordFillsTheFieldWhenAsked)
{
    WriteConfig("", "");
    // Stored under the product name that SetUp and connect.cfg give, and before the dialog is
    // built, so it is there when the fields are filled.
    SaveUserPassword(kLoginPasswordPrefix, "secret7", "QorW");
    // The file is read back and written whole, with [USER] added as a further section, so the
    // hosts and other settings from WriteConfig stay.
    program.write("connect.cfg", program.read("connect.cfg") + "[USER]\r\nUserName=alice\r\nSavePass=1\r\n");
    CHqLoginDlg dlg;
    Run(dlg, [&] {
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_USER))->text(), u"alice"_qs);
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_PASSWORD))->text(), u"secret7"_qs);
        EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.item(CHqLoginDlg::IDC_SAVE_PASSWORD))->isChecked());
        dlg.OnCancel();
    });
    // Removes the stored password so that later tests don't find it.
    DeleteSavedPassword(kLoginPasswordPrefix, "QorW");
}

TEST_F(LoginDialog, PictureOfTheDialog)
{
    WriteConfig("LogoAdvert=\r\n");
    CHqLoginDlg dlg;
    QImage image;
    Run(dlg, [&] {
        // Grabbed while the dialog is up, before the cancel closes it. If the callback never runs,
        // the image stays null and the check below stops the test.
        image = dlg.grab().toImage();
        dlg.OnCancel();
    });
    ASSERT_FALSE(image.isNull());
    // The image is measured in device pixels and the dialog in logical ones; they agree at a scale
    // of 1.
    EXPECT_EQ(image.width(), dlg.width());
    // The banner is painted: its corner is not the dialog's face colour.
    EXPECT_NE(image.pixelColor(5, 5), image.pixelColor(5, image.height() - 5));
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(image.save(root.filePath(u"gallery/login_dialog.png"_qs), "PNG"));
}

// Registered and trading users are checked by the verification host
// before the quote login; the identity it gives makes the login use
// request 12.
TEST_F(LoginDialog, VerifiedUsersLogInThroughTheAgent)
{
    vh::VerifyHost host;
    ASSERT_TRUE(host.Start(0));
    host.AddUser({"alice", "pw1"});
    // Only alice and carol are added as users. The name bob appears just in the account's list
    // below, where it is offered but never picked.
    host.AddUser({"carol", "cpw"});
    vh::TradingAccount account;
    // Branch, kind, account and password have to equal what askTradingAccount fills in below, or
    // the trading cases would be refused for the wrong reason.
    account.branch = "0012";
    account.kind = 8;
    account.account = "880001";
    account.password = "tpw";
    account.accountText = "880001";
    account.users = {"bob", "carol"};
    host.AddAccount(account);
    // chosenUser is a row in the offered list: 1 picks carol, and -1 cancels the list or, for a
    // registered user, goes unused. A null status means that the text isn't checked.
    struct Case {
        const char* why;
        int kind;
        const char* user;
        const char* password;
        int chosenUser;
        int result;
        const char* sessionUser;
        const char* status; // when refused
        bool ownList = false; // the login's own user list answers, not the test's chooser
    };
    const Case cases[] = {
        {"registered user", 1, "alice", "pw1", -1, IDOK, "alice", nullptr},
        {"wrong password", 1, "alice", "nope", -1, IDCANCEL, nullptr, "用户名或密码错误"},
        {"trading user, second of two", 2, "", "", 1, IDOK, "carol", nullptr},
        {"trading user, list cancelled", 2, "", "", -1, IDCANCEL, nullptr, nullptr},
        {"trading user, second of the login's list", 2, "", "", 1, IDOK, "carol", nullptr, true},
        {"trading user, login's list cancelled", 2, "", "", -1, IDCANCEL, nullptr, nullptr, true},
    };
    for (const Case& k : cases) {
        // [USERHOST] and [UserHost] are one section: names match in any case.
        char userHost[128];
        std::snprintf(userHost, sizeof userHost, "IPAddress=127.0.0.1\r\nPort=%d\r\n", host.Port());
        WriteConfig("HasUserHost=1\r\n", userHost);
        // Requests pile up in the fixture's market across rounds. Without clearing them, an
        // earlier login's traffic would fail the check that a refused user never reached the quote
        // server.
        market->requests.clear();
        TheLoginSession() = HqLoginSession{};
        CHqLoginDlg dlg;
        // Answers in place of the account prompt; returning true accepts the values it filled in.
        dlg.askTradingAccount = [](const BranchTable&, TradingAccountChoice& c) {
            c.branch = "0012";
            c.accountKind = 8;
            c.account = "880001";
            c.password = "tpw";
            return true;
        };
        std::vector<std::string> offered;
        // With no chooser set, the login opens its own list dialog, and the watch timer below
        // answers it.
        if (!k.ownList) {
            dlg.chooseUser = [&](const std::vector<std::string>& names) {
                offered = names;
                return k.chosenUser;
            };
        }
        // "選擇您使用的登錄用戶" (616): its list (1787) is read and answered.
        QTimer pickWatch;
        // The list opens modally while the callback is still inside click(), so the callback can't
        // answer it. A repeating timer can, because the list's own event loop goes on delivering
        // timer events.
        pickWatch.setInterval(20);
        QObject::connect(&pickWatch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* pick = dynamic_cast<CLoginUserPickDlg*>(modal);
            if (!pick) {
                // Any other list is not the login's own: closed, so the case fails.
                if (auto* other = dynamic_cast<plat::Dialog*>(modal); other && other != &dlg)
                    other->OnCancel();
                return;
            }
            QListWidget* list = qobject_cast<QListWidget*>(pick->item(CLoginUserPickDlg::IDC_LIST));
            if (!list)
                return;
            for (int i = 0; i < list->count(); ++i)
                offered.push_back(list->item(i)->text().toStdString());
            if (k.chosenUser < 0) {
                pick->OnCancel();
                return;
            }
            list->setCurrentRow(k.chosenUser);
            pick->OnOK();
        });
        if (k.ownList)
            pickWatch.start();
        bool ended = false;
        const int r = Run(dlg, [&] {
            QComboBox* hosts = Combo(dlg, CHqLoginDlg::IDC_HOSTS);
            hosts->setCurrentIndex(1);
            dlg.OnHostChanged(1);
            QComboBox* kinds = Combo(dlg, CHqLoginDlg::IDC_KINDS);
            // An empty user and password are set for the trading cases, whose identity comes from
            // the account prompt and the chosen name.
            kinds->setCurrentIndex(kinds->findData(k.kind));
            dlg.OnKindChanged();
            qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_USER))->setText(QString::fromLatin1(k.user));
            qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_PASSWORD))->setText(QString::fromLatin1(k.password));
            qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
            // A refused check leaves the dialog open and usable.
            if (k.result == IDCANCEL) {
                // Read straight after the click, so it relies on the verification being over when
                // click() returns. LoginEnd::None means the refusal hasn't ended the sequence.
                ended = dlg.Sequence()->End() != LoginEnd::None;
                dlg.OnCancel();
            }
        });
        EXPECT_EQ(r, k.result) << k.why << ": " << dlg.StatusText();
        EXPECT_FALSE(ended) << k.why;
        if (k.kind == 2) {
            EXPECT_EQ(offered, (std::vector<std::string>{"bob", "carol"})) << k.why;
        }
        // Looks at the first two bytes of each request, where 12 then 0 is the number 12 with its
        // low byte first. The size is tested before the bytes, so a shorter request is passed
        // over.
        const bool loginAlt = std::any_of(market->requests.begin(), market->requests.end(),
                                          [](const std::string& q) { return q.size() >= 2 && q[0] == 12 && q[1] == 0; });
        if (k.result == IDOK) {
            EXPECT_EQ(TheLoginSession().userName, k.sessionUser) << k.why;
            EXPECT_FALSE(TheLoginSession().guest) << k.why;
            EXPECT_TRUE(loginAlt) << k.why;
        } else {
            // Refused or cancelled users must be turned away before the quote server gets any
            // request at all.
            EXPECT_TRUE(market->requests.empty()) << k.why << ": the quote server was reached";
            if (k.status) {
                EXPECT_EQ(dlg.StatusText(), k.status) << k.why;
            }
        }
    }
    host.Stop();
}

TEST_F(LoginDialog, CommunicationSettingsRefillTheHostBox)
{
    WriteConfig("NLBOnLogo=1\r\n");
    CHqLoginDlg dlg;
    std::string cfgWhileOpen;
    dlg.runCommSettings = [&] {
        // The file is read at the moment the settings open; reading it afterwards couldn't show
        // that the host choice was written first.
        cfgWhileOpen = program.read("connect.cfg");
        // The settings dialog changed the hosts and switched NLB on.
        HostList& hosts = TheQuoteHostList(0);
        hosts.count = 3;
        std::snprintf(hosts.name[2], kHostTextSize, "%s", "ThirdHost");
        std::snprintf(hosts.address[2], kHostTextSize, "%s", "127.0.0.1");
        hosts.port[2] = 1;
        // Primary counts from 0 while count is a total, so 2 selects the third host just added.
        hosts.primary = 2;
        user.write("syscomm.ini", "[Other]\r\nNLB=1\r\n");
        return true;
    };
    Run(dlg, [&] {
        Combo(dlg, CHqLoginDlg::IDC_HOSTS)->setCurrentIndex(1);
        dlg.OnHostChanged(1);
        // click() returns after the settings callback has run and the dialog has refilled its box,
        // so the checks can follow directly.
        qobject_cast<QPushButton*>(dlg.item(CHqLoginDlg::IDC_SETTINGS))->click();
        QComboBox* hosts = Combo(dlg, CHqLoginDlg::IDC_HOSTS);
        EXPECT_EQ(hosts->count(), 3);
        EXPECT_EQ(hosts->currentIndex(), 2);
        EXPECT_EQ(hosts->itemText(2), u"ThirdHost"_qs);
        // With the fastest-host option on, the host is no longer picked by hand, so the box is
        // disabled although it still shows the primary host.
        EXPECT_FALSE(hosts->isEnabled());
        EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.item(CHqLoginDlg::IDC_FASTEST))->isChecked());
        EXPECT_TRUE(dlg.item(IDOK)->isEnabled());
        dlg.OnCancel();
    });
    // The host chosen before went to connect.cfg before the settings ran.
    EXPECT_NE(cfgWhileOpen.find("PrimaryHost=1"), std::string::npos);
    const auto& seen = dlg.StatusHistory();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "通讯设置,就绪."), seen.end());
}

TEST_F(LoginDialog, UntickedSavePasswordForgetsTheSavedOne)
{
    WriteConfig("", "");
    SaveUserPassword(kLoginPasswordPrefix, "old", "QorW");
    CHqLoginDlg dlg;
    Run(dlg, [&] {
        QComboBox* kinds = Combo(dlg, CHqLoginDlg::IDC_KINDS);
        kinds->setCurrentIndex(kinds->findData(0));
        dlg.OnKindChanged();
        qobject_cast<QCheckBox*>(dlg.item(CHqLoginDlg::IDC_SAVE_PASSWORD))->setChecked(false);
        dlg.OnHostChanged(0); // the dead host: the attempt fails, the dialog stays
        // The saved password has to go even though this attempt doesn't succeed.
        qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
        dlg.OnCancel();
    });
    // A marker value, because the load leaves the string untouched when nothing is stored; had the
    // password survived, it would read "old".
    std::string left = "unchanged";
    LoadSavedPassword(kLoginPasswordPrefix, &left, "QorW");
    EXPECT_EQ(left, "unchanged");
}

TEST_F(LoginDialog, LongDoubleByteNamesAreCutWholeCharacters)
{
    // The field counts characters, the limits count bytes: a cut never
    // leaves half a character behind.
    WriteConfig("", "");
    CHqLoginDlg dlg;
    std::string sentUser;
    Run(dlg, [&] {
        QComboBox* kinds = Combo(dlg, CHqLoginDlg::IDC_KINDS);
        kinds->setCurrentIndex(kinds->findData(1));
        dlg.OnKindChanged();
        // Both characters take two bytes in code page 936. The 30 in the name make 60 bytes, of
        // which 24 characters or 48 bytes are sent; the 12 in the password make 24 bytes, of which
        // 9 characters or 18 bytes are saved.
        qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_USER))->setText(QString(30, QChar(0x56FD)));
        qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_PASSWORD))->setText(QString(12, QChar(0x7801)));
        qobject_cast<QCheckBox*>(dlg.item(CHqLoginDlg::IDC_SAVE_PASSWORD))->setChecked(true);
        dlg.OnHostChanged(0);
        qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
        // Taken from the login sequence, not the field, since the field may still hold more than
        // is sent.
        sentUser = dlg.Sequence()->UserName();
        dlg.OnCancel();
    });
    EXPECT_EQ(sentUser, plat::EncodeText(936, QString(24, QChar(0x56FD))));
    std::string saved;
    LoadSavedPassword(kLoginPasswordPrefix, &saved, "QorW");
    EXPECT_EQ(saved, plat::EncodeText(936, QString(9, QChar(0x7801))));
    DeleteSavedPassword(kLoginPasswordPrefix, "QorW");
}

TEST_F(LoginDialog, NoMainHostIsReportedAndALoginGoesNowhere)
{
    // Written directly rather than through WriteConfig, which always lists two hosts.
    program.write("connect.cfg", "[HQHOST]\r\nHostNum=0\r\n[Other]\r\nHasUserHost=0\r\n");
    CHqLoginDlg dlg;
    int hostsShown = -1;
    const int r = Run(dlg, [&] {
        hostsShown = Combo(dlg, CHqLoginDlg::IDC_HOSTS)->count();
        qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
        dlg.OnCancel();
    });
    // The click can't end the dialog when there is no host, so the result comes from the cancel
    // after it.
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(hostsShown, 0);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts[0], Shown(kNoMainHostText));
    EXPECT_EQ(dlg.StatusText(), "不能连接到行情主站!");
}

TEST_F(LoginDialog, ThePictureLinksOnlyToWebAddresses)
{
    struct Case {
        const char* url;
        const char* kept;
    };
    // Only the http and https schemes pass, in any letter case, and the address is kept as
    // written. File addresses, plain paths and an empty value all leave the picture without a
    // link.
    const Case cases[] = {
        {"http://broker.example/", "http://broker.example/"},
        {"HTTPS://broker.example/a", "HTTPS://broker.example/a"},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"", ""},
    };
    for (const Case& k : cases) {
        WriteConfig();
        program.write("oem.cfg", std::string("[OEM]\r\nOEMBmpURL=") + k.url + "\r\n");
        CHqLoginDlg dlg;
        Run(dlg, [&] { dlg.OnCancel(); });
        EXPECT_EQ(dlg.PictureAddress(), k.kept) << k.url;
    }
}

TEST_F(LoginDialog, ANewUserLandsInTheFields)
{
    struct Case {
        const char* why;
        int kind;
        bool webRelation;
        bool filled;
        const char* firstLine;
    };
    const Case cases[] = {
        {"registered kind", 1, false, true, "新用户注册成功.您现在可以连接主站了.\n进入行情系统后"},
        {"guest kind, web relation", 0, true, false, "新用户注册成功.您现在可以连接主站了.\n该用户可以同时登录本系统和网站."},
    };
    for (const Case& k : cases) {
        WriteConfig("HasUserHost=1\r\n", std::string("DialogRegister=1\r\nOnlyWebUser=0\r\n") +
                                                (k.webRelation ? "HasWebRelation=1\r\n" : ""));
        // The boxes last as long as the fixture, so the first round's message would otherwise be
        // counted in the second.
        boxes.texts.clear();
        CHqLoginDlg dlg;
        dlg.registerUser = [](std::string& user, std::string& password) {
            user = "newbie";
            password = "np1";
            return true;
        };
        Run(dlg, [&] {
            QComboBox* kinds = Combo(dlg, CHqLoginDlg::IDC_KINDS);
            kinds->setCurrentIndex(kinds->findData(k.kind));
            dlg.OnKindChanged();
            EXPECT_TRUE(dlg.item(CHqLoginDlg::IDC_REGISTER)->isVisibleTo(&dlg)) << k.why;
            // SendMessage returns only after the handler has finished, so the field can be read on
            // the next line.
            SendMessage(dlg.GetSafeHwnd(), CHqLoginDlg::kMsgRegister, 0, 0);
            const QString user = qobject_cast<QLineEdit*>(dlg.item(CHqLoginDlg::IDC_USER))->text();
            // The new name goes into the field for the registered kind. For a guest the
            // registration still succeeds and is announced, but the field isn't given the name.
            EXPECT_EQ(user == u"newbie"_qs, k.filled) << k.why;
            dlg.OnCancel();
        });
        EXPECT_EQ(dlg.StatusHistory().back(), "新用户注册成功.") << k.why;
        ASSERT_EQ(boxes.texts.size(), 1u) << k.why;
        // Only the start of the message is compared; the wording there tells the two cases apart.
        EXPECT_TRUE(boxes.texts[0].startsWith(Shown(k.firstLine))) << k.why;
    }
}

// Asked for on the command line, the login starts by itself when the
// dialog is first shown; the dead first host gives way to the next.
TEST_F(LoginDialog, AutomaticConnectionStartsOnFirstShow)
{
    WriteConfig();
    CHqLoginDlg dlg;
    dlg.autoConnect = true;
    // The callback is empty, so no one presses OK. If the login didn't start by itself, the guard
    // would end the run with -1.
    const int r = Run(dlg, [] {});
    ASSERT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(TheLoginSession().hostName, "LiveHost");
    // The host that answered is the current one, kept for the next start.
    EXPECT_EQ(TheQuoteHostList(0).primary, 1);
    EXPECT_EQ(Combo(dlg, CHqLoginDlg::IDC_HOSTS)->currentIndex(), 1);
    EXPECT_NE(program.read("connect.cfg").find("PrimaryHost=1"), std::string::npos);
    const auto& seen = dlg.StatusHistory();
    // The text appears once for each attempt: first for the dead host, then for the live one. Run
    // sets the clock to noon, so moving on to the second host isn't owed to the warm-up period.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "正在连接到主站,请稍等..."), 2);
}

} // namespace
