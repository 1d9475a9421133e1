/*
 * Drives the dialogs for connection settings, host entry and gateway choice through their
 * handlers, then checks the ini files, the global tables and the message boxes. Each test gets a
 * temporary folder: Load writes connect.cfg and reads it into the global host and proxy tables,
 * and Init points a settings dialog at the folder and fills its controls. Load therefore comes
 * before Init, and handlers such as OnDelete or OnOK after both. Message boxes and program starts
 * go to recorders, and a test may replace the nested host entry dialog with a function that edits
 * the table directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/LoginDialogsFake.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/OpenDialog.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/login/CommSettingDlg.h"
#include "trading/shell/login/GatewayConnectDlg.h"
#include "trading/shell/login/HostEntryDlg.h"
#include "trading/shell/ShellEnv.h"

namespace {

std::vector<std::string> g_boxes;
// Handed back for each recorded box. The value 1 is IDOK, so the question asked before a deletion
// counts as confirmed.
int g_boxAnswerCommSettingTest = 1;
// Installed as a plain function pointer, which cannot carry state, so the texts and the answer
// live in namespace variables.
int RecordBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return g_boxAnswerCommSettingTest;
}

std::vector<std::string> g_started;

class CommSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole configuration is copied, so a test may change any field of it and TearDown
        // puts everything back at once.
        saved = g_clientConfig;
        g_clientConfig.hasSsl = 0;
        g_clientConfig.useSsl = 0;
        g_clientConfig.forbidOtherHost = 0;
        g_clientConfig.programFolder = folder.winPath();
        g_wtRoute = WtRouteSettings {};
        g_boxes.clear();
        g_boxAnswerCommSettingTest = 1;
        g_started.clear();
        qortest::AnswerTradeBoxes(&RecordBox);
        // Records the program with its first argument and reports success, so nothing is really
        // started and the caller carries on as after a real start.
        shelltest::Openers().programs = [](const std::string& p, const std::vector<std::string>& a) {
            g_started.push_back(p + (a.empty() ? "" : " " + a[0]));
            return true;
        };
        CCommSettingDlg::s_helperWaitMs = 0;
        cfg = folder.winPath() + "connect.cfg";
        ini = folder.winPath() + "V0002\\newmodem.ini";
        // The section starts without a UseSSL key, so a "0" or "1" read from it later proves that
        // the dialog wrote the value.
        folder.write("V0002/newmodem.ini", "[OTHER]\r\n");
    }
    // The hooks and host tables are process-wide. Left in place, they would answer for, or show up
    // in, whichever test runs next.
    void TearDown() override
    {
        qortest::AnswerTradeBoxes(nullptr);
        shelltest::Openers().programs = nullptr;
        shelltest::TestLoginDialogs().hostEntry = nullptr;
        g_clientConfig = saved;
        g_hasVedIredu = 0;
        SetHostLists(WtHostTable {}, WtHostTable {}, WtProxySettings {});
    }
    void Load(const std::string& text)
    {
        folder.write("connect.cfg", text);
        LoadHostLists(cfg.c_str());
    }
    std::string Key(const char* section, const char* key, const std::string& file) const
    {
        char out[600] = {};
        GetPrivateProfileStringA(section, key, "<none>", out, sizeof out, file.c_str());
        return out;
    }
    // The cast gives null when the id belongs to another kind of control, and callers use the
    // result unchecked, so T must match the control.
    template <class T>
    T* Item(CCommSettingDlg& dlg, int id)
    {
        return qobject_cast<T*>(dlg.item(id));
    }
    // The paths are set before OnInitDialog so that whatever the dialog reads or writes stays in
    // the temporary folder.
    void Init(CCommSettingDlg& dlg)
    {
        dlg.connectCfg = cfg;
        dlg.newmodemIni = ini;
        dlg.programFolder = folder.winPath();
        dlg.OnInitDialog();
    }

    qortest::TempFolder folder;
    std::string cfg, ini;
    ClientConfig saved;
};

// Only B and C have an SSL address. That gives the SSL list two rows whose positions differ from
// the table's, and gives a deletion SSL values that have to move with their host.
const char kFourHosts[] =
    "[WTHOST]\r\nHostNum=4\r\n"
    "HostName01=A\r\nIPAddress01=10.0.0.1\r\nPort01=7708\r\nSSLIPAddress01=\r\n"
    "HostName02=B\r\nIPAddress02=10.0.0.2\r\nPort02=7709\r\nSSLHostName02=SB\r\nSSLIPAddress02=10.1.0.2\r\nSSLPort02=7789\r\n"
    "HostName03=C\r\nIPAddress03=10.0.0.3\r\nPort03=7710\r\nSSLHostName03=SC\r\nSSLIPAddress03=10.1.0.3\r\nSSLPort03=7790\r\n"
    "HostName04=D\r\nIPAddress04=10.0.0.4\r\nPort04=7711\r\nSSLIPAddress04=\r\n";

// List items count from 0 and file keys from 01. Deleting item 1 removes B: C moves from 03 to 02
// with its SSL address and port, D moves from 04 to 03 with its empty one, and the 04 keys are
// blanked. The second case empties a list of one.
TEST_F(CommSetting, DeletingAnEntryMovesTheLaterOnesWithTheirSslSettings)
{
    struct Case {
        const char* file;
        int item; // list item deleted
        int count;
        std::vector<std::vector<std::string>> keys; // number, key, value
    } cases[] = {
        {kFourHosts, 1, 3,
         {{"HostName02", "C"}, {"IPAddress02", "10.0.0.3"}, {"Port02", "7710"}, {"SSLIPAddress02", "10.1.0.3"},
          {"SSLPort02", "7790"}, {"HostName03", "D"}, {"SSLIPAddress03", ""}, {"HostName04", ""},
          {"IPAddress04", ""}, {"Port04", ""}, {"HostName01", "A"}}},
        {"[WTHOST]\r\nHostNum=1\r\nHostName01=Only\r\nIPAddress01=10.0.0.9\r\nPort01=7708\r\nSSLIPAddress01=\r\n", 0,
         0,
         {{"HostName01", ""}, {"IPAddress01", ""}, {"Port01", ""}}},
    };
    for (const Case& c : cases) {
        Load(c.file);
        CCommSettingDlg dlg;
        Init(dlg);
        auto* hosts = Item<QComboBox>(dlg, CCommSettingDlg::IDC_HOSTS);
        hosts->setCurrentIndex(c.item);
        dlg.OnDelete();
        EXPECT_EQ(Key("WTHOST", "HostNum", cfg), std::to_string(c.count));
        EXPECT_EQ(g_hostTable.count, c.count);
        EXPECT_EQ(hosts->count(), c.count);
        for (const auto& k : c.keys)
            EXPECT_EQ(Key("WTHOST", k[0].c_str(), cfg), k[1]) << k[0];
        // Item data holds the entry's index in the table, so after a deletion the later rows must
        // be renumbered or they would point one entry too far.
        for (int i = 0; i < hosts->count(); ++i)
            EXPECT_EQ(hosts->itemData(i).toInt(), i);
    }
    // One question for each of the two cases; the first names the host that was selected.
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0], "确定要删除交易网关 B 吗?");
}

TEST_F(CommSetting, SslRouteListsOnlyEntriesWithSslSettingsAndChangesTheRightOne)
{
    Load(std::string(kFourHosts) + "[OTHER]\r\nHasSSL=1\r\n");
    // Set before Init, since whether the SSL controls are offered is checked against this flag as
    // it stood when the dialog was set up.
    g_clientConfig.hasSsl = 1;
    CCommSettingDlg dlg;
    Init(dlg);
    auto* ssl = Item<QCheckBox>(dlg, CCommSettingDlg::IDC_SSL);
    ssl->click();
    auto* hosts = Item<QComboBox>(dlg, CCommSettingDlg::IDC_HOSTS);
    ASSERT_EQ(hosts->count(), 2);
    // Rows 0 and 1 stand for table entries 1 and 2. Row 1 is therefore C, which the host entry
    // dialog knows as number 3 and the file as PrimaryHost 2.
    EXPECT_EQ(hosts->itemData(1).toInt(), 2);
    // The dialog is never shown here, so isVisible would be false for every control; isVisibleTo
    // tells whether this one would appear along with its parent.
    EXPECT_FALSE(dlg.item(CCommSettingDlg::IDC_PROXY)->isVisibleTo(&dlg));
    // Static, so the lambda below can use it without a capture.
    static int changed = -1;
    // Stands in for the host entry dialog: it renames the entry in the global table and returns
    // IDOK, after which the list has to pick up the new text. The number counts from 1, hence the
    // - 1.
    shelltest::TestLoginDialogs().hostEntry = [](int number, bool, const std::string&, QWidget*) {
        changed = number;
        std::strcpy(g_hostTable.names[number - 1], "C2");
        return int(IDOK);
    };
    hosts->setCurrentIndex(1);
    dlg.OnModify();
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(hosts->itemText(1), QStringLiteral("C2"));
    dlg.OnOK();
    EXPECT_EQ(Key("OTHER", "UseSSL", ini), "1");
    // The table index is stored, not the row: row 1 of the shortened list is written as 2.
    EXPECT_EQ(Key("WTHOST", "PrimaryHost", cfg), "2");
    EXPECT_EQ(g_wtRoute.sslOn, 1);
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_NE(g_started[0].find("Dirore.exe"), std::string::npos);
}

TEST_F(CommSetting, WithoutSslOfferedTheBoxIsHiddenAndUseSslIsOff)
{
    Load(kFourHosts);
    CCommSettingDlg dlg;
    Init(dlg);
    EXPECT_FALSE(dlg.item(CCommSettingDlg::IDC_SSL)->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.item(CCommSettingDlg::IDC_SSL_SETTINGS)->isVisibleTo(&dlg));
    const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
    // The picture is only an extra for looking at; without QOR_BUILD_DIR the step is skipped and
    // the checks stay the same.
    if (!dir.isEmpty())
        dlg.grab().save(dir + "/comm_settings.png");
    dlg.OnOK();
    EXPECT_EQ(Key("OTHER", "UseSSL", ini), "0");
    // With SSL off, OnOK starts no program, whereas the SSL route starts exactly one.
    EXPECT_TRUE(g_started.empty());
}

TEST_F(CommSetting, ProxySettingsAreWrittenAndThePasswordOnlySealed)
{
    // The type is an index into typeIds: 0 SOCKS4, 1 SOCKS5, 2 HTTP. Only SOCKS4 locks the
    // password field. With none ticked the file keeps -1 while the live route falls back to 2, the
    // same as HTTP.
    struct Case {
        int type; // -1: none ticked
        bool credentials;
        int route;
    } cases[] = {{1, true, 1}, {2, true, 2}, {0, false, 0}, {-1, true, 2}};
    for (const Case& c : cases) {
        Load(kFourHosts);
        CCommSettingDlg dlg;
        Init(dlg);
        Item<QCheckBox>(dlg, CCommSettingDlg::IDC_PROXY)->click();
        const int typeIds[3] = {CCommSettingDlg::IDC_SOCKS4, CCommSettingDlg::IDC_SOCKS5, CCommSettingDlg::IDC_HTTP};
        if (c.type >= 0) {
            Item<QRadioButton>(dlg, typeIds[c.type])->click();
        } else {
            for (int id : typeIds) {
                auto* r = Item<QRadioButton>(dlg, id);
                // An exclusive group does not let its ticked button be cleared, so exclusivity is
                // switched off first. setChecked sends no clicked signal either, which is why
                // OnTypeChosen is called by hand afterwards.
                r->setAutoExclusive(false);
                r->setChecked(false);
            }
            dlg.OnTypeChosen();
        }
        EXPECT_EQ(dlg.item(CCommSettingDlg::IDC_PROXY_PASSWORD)->isEnabled(), c.credentials) << c.type;
        Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_ADDRESS)->setText(QStringLiteral("192.168.1.20"));
        Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_PORT)->setText(QStringLiteral("1080"));
        // setText also works on a disabled field, so the SOCKS4 case expects user and password to
        // be stored like the others.
        Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_USER)->setText(QStringLiteral("joe"));
        Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_PASSWORD)->setText(QStringLiteral("Secret42"));
        dlg.OnOK();
        EXPECT_EQ(Key("PROXY", "HasProxy", cfg), "1");
        EXPECT_EQ(Key("PROXY", "SockType", cfg), std::to_string(c.type));
        EXPECT_EQ(Key("PROXY", "ProxyIP", cfg), "192.168.1.20");
        EXPECT_EQ(Key("PROXY", "ProxyPort", cfg), "1080");
        EXPECT_EQ(Key("PROXY", "ProxyUser", cfg), "joe");
        const std::string stored = Key("PROXY", "ProxyPass", cfg);
        EXPECT_EQ(stored.compare(0, 4, "QPD:"), 0) << stored;
        // Searches the raw file instead of one key, so the plain password would be noticed under
        // any name.
        EXPECT_EQ(folder.read("connect.cfg").find("Secret42"), std::string::npos);
        std::string opened;
        EXPECT_TRUE(OpenProxyPassword(stored, opened));
        EXPECT_EQ(opened, "Secret42");
        EXPECT_EQ(g_wtRoute.proxyOn, 1);
        EXPECT_EQ(g_wtRoute.sockType, c.route);
        // In memory the route holds the plain text; only the file carries the sealed form.
        EXPECT_EQ(g_wtRoute.proxyPassword, "Secret42");
        // The next start reads the password back through the seal.
        LoadHostLists(cfg.c_str());
        EXPECT_STREQ(g_proxySettings.proxyPass, "Secret42");
    }
}

TEST_F(CommSetting, PasswordsOfOlderFilesAreSealedWhenRead)
{
    Load("[PROXY]\r\nHasProxy=1\r\nProxyIP=10.0.0.1\r\nProxyPort=8080\r\nProxyPass=Plain99\r\n");
    EXPECT_STREQ(g_proxySettings.proxyPass, "Plain99");
    // Loading alone rewrites the file: no dialog is opened here, yet the plain text is gone from
    // disk while the table still has it.
    EXPECT_EQ(folder.read("connect.cfg").find("Plain99"), std::string::npos);
    // A damaged seal gives no password rather than garbage.
    Load("[PROXY]\r\nProxyPass=QPD:AAAA%%garbage\r\n");
    EXPECT_STREQ(g_proxySettings.proxyPass, "");
}

TEST_F(CommSetting, BadProxyInputIsRefusedBeforeAnythingIsWritten)
{
    Load(kFourHosts);
    // Addresses fail when empty, with three parts only, or with a part above 255; ports when
    // empty, 0 or above 65535. Each case has one bad field, so the expected box is unambiguous.
    struct Case {
        const char* address;
        const char* port;
        const char* box;
    } cases[] = {
        {"", "1080", "请输入正确的代理服务器地址!"},
        {"10.0.0", "1080", "请输入正确的代理服务器地址!"},
        {"300.1.1.1", "1080", "请输入正确的代理服务器地址!"},
        {"10.0.0.1", "", "请输入正确的代理端口号(1-65535)!"},
        {"10.0.0.1", "0", "请输入正确的代理端口号(1-65535)!"},
        {"10.0.0.1", "99999", "请输入正确的代理端口号(1-65535)!"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a size of 1 means this input raised exactly one box.
        g_boxes.clear();
        CCommSettingDlg dlg;
        Init(dlg);
        Item<QCheckBox>(dlg, CCommSettingDlg::IDC_PROXY)->click();
        Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_ADDRESS)->setText(QString::fromLatin1(c.address));
        Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_PORT)->setText(QString::fromLatin1(c.port));
        dlg.OnOK();
        ASSERT_EQ(g_boxes.size(), 1u) << c.address << ":" << c.port;
        EXPECT_EQ(g_boxes[0], c.box);
        EXPECT_EQ(Key("PROXY", "HasProxy", cfg), "<none>");
    }
    // Texts that fail the field's check are put back.
    CCommSettingDlg dlg;
    Init(dlg);
    auto* address = Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_ADDRESS);
    address->setText(QStringLiteral("10.0.0.1"));
    address->insert(QStringLiteral("x"));
    EXPECT_EQ(address->text(), QStringLiteral("10.0.0.1"));
    address->setText(QStringLiteral("1.2.3.4.5"));
    EXPECT_EQ(address->text(), QStringLiteral("10.0.0.1"));
    auto* port = Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_PORT);
    port->setText(QStringLiteral("80"));
    port->setText(QStringLiteral("8a"));
    EXPECT_EQ(port->text(), QStringLiteral("80"));
    auto* pass = Item<QLineEdit>(dlg, CCommSettingDlg::IDC_PROXY_PASSWORD);
    pass->setText(QStringLiteral("ab12"));
    // The blank is what fails here: the same letters and digits without it were accepted a line
    // earlier.
    pass->setText(QStringLiteral("ab 12"));
    EXPECT_EQ(pass->text(), QStringLiteral("ab12"));
}

TEST_F(CommSetting, GarbledSettingsOpenWithinTheTables)
{
    // Covers a broken section header, host counts far too high and below zero, a primary host
    // outside the list, and a 300-character name.
    const std::string garbled[] = {
        "\xff\xfe[WTHOST\r\nHostNum=999999\r\nHostName01=\xa1\r\n[PROXY]\r\nSockType=77\r\nProxyPort=-5\r\n",
        "[WTHOST]\r\nHostNum=-3\r\nPrimaryHost=40\r\n",
        std::string("[WTHOST]\r\nHostNum=2\r\nHostName01=") + std::string(300, 'N') + "\r\n",
    };
    for (const std::string& text : garbled) {
        Load(text);
        EXPECT_GE(g_hostTable.count, 0);
        EXPECT_LE(g_hostTable.count, kMaxWtHosts);
        CCommSettingDlg dlg;
        Init(dlg);
        // The list has to follow the limited count in the table, not the HostNum in the file, or
        // 999999 would lead it past the end.
        EXPECT_EQ(Item<QComboBox>(dlg, CCommSettingDlg::IDC_HOSTS)->count(), g_hostTable.count);
        dlg.OnOK();
    }
}

class HostEntry : public CommSetting {};

TEST_F(HostEntry, AddAndChangeCheckTheirInput)
{
    Load(kFourHosts);
    // Number 0 adds an entry, any other changes the one with that number, counting from 1. The
    // relay flag only changes the wording expected in the refusals. The cases share one table and
    // run in order: the seventh adds entry 5, the eighth rewrites entry 2.
    struct Case {
        int number;
        bool relay;
        const char* name;
        const char* address;
        const char* port;
        const char* status; // null: accepted
    } cases[] = {
        {0, false, "", "10.0.0.5", "7708", "请输入网关名称"},
        {0, true, "", "10.0.0.5", "7708", "请输入中继名称"},
        {0, false, "E", "", "7708", "请输入交易网关IP地址."},
        {0, true, "E", "", "7708", "请输入交易中继IP地址."},
        {0, false, "E", "10.0.0.5", "0", "请输入正确的端口号(1-65535)!"},
        {0, false, "E", "10.0.0.5", "70000", "请输入正确的端口号(1-65535)!"},
        {0, false, "E", "gw.example.com", "7712", nullptr},
        {2, false, "B2", "10.0.0.22", "7800", nullptr},
    };
    for (const Case& c : cases) {
        CHostEntryDlg dlg;
        dlg.entryNumber = c.number;
        dlg.relayMode = c.relay;
        dlg.connectCfg = cfg;
        dlg.OnInitDialog();
        auto* name = qobject_cast<QLineEdit*>(dlg.item(CHostEntryDlg::IDC_NAME));
        auto* address = qobject_cast<QLineEdit*>(dlg.item(CHostEntryDlg::IDC_ADDRESS));
        auto* port = qobject_cast<QLineEdit*>(dlg.item(CHostEntryDlg::IDC_PORT));
        name->setText(QString::fromLatin1(c.name));
        address->setText(QString::fromLatin1(c.address));
        port->setText(QString::fromLatin1(c.port));
        const int before = g_hostTable.count;
        dlg.OnOK();
        if (c.status) {
            EXPECT_EQ(dlg.StatusText(), c.status) << c.name << c.address << c.port;
            // A refused input must leave the table as it was, so the next case starts from the
            // same count.
            EXPECT_EQ(g_hostTable.count, before);
            continue;
        }
        // With four entries before, an addition lands in HostName05, while changing number 2 goes
        // to HostName02 and leaves the count alone.
        const int n = c.number ? c.number : before + 1;
        char key[32];
        std::snprintf(key, sizeof key, "HostName%02d", n);
        EXPECT_EQ(Key("WTHOST", key, cfg), c.name);
        std::snprintf(key, sizeof key, "IPAddress%02d", n);
        EXPECT_EQ(Key("WTHOST", key, cfg), c.address);
        std::snprintf(key, sizeof key, "Port%02d", n);
        EXPECT_EQ(Key("WTHOST", key, cfg), c.port);
        EXPECT_EQ(Key("WTHOST", "HostNum", cfg), std::to_string(g_hostTable.count));
    }
    EXPECT_EQ(g_hostTable.count, 5);
    // A new entry starts with the usual port; the full table takes no more.
    CHostEntryDlg fresh;
    fresh.connectCfg = cfg;
    fresh.OnInitDialog();
    EXPECT_EQ(qobject_cast<QLineEdit*>(fresh.item(CHostEntryDlg::IDC_PORT))->text(), QStringLiteral("7708"));
    // Setting the count is enough to reach the refusal; the entries themselves need not be filled
    // in.
    g_hostTable.count = kMaxWtHosts;
    qobject_cast<QLineEdit*>(fresh.item(CHostEntryDlg::IDC_NAME))->setText(QStringLiteral("Z"));
    qobject_cast<QLineEdit*>(fresh.item(CHostEntryDlg::IDC_ADDRESS))->setText(QStringLiteral("10.9.9.9"));
    fresh.OnOK();
    EXPECT_EQ(fresh.StatusText(), "交易网关已满,请先删除不用的网关!");
    EXPECT_EQ(g_hostTable.count, kMaxWtHosts);
}

TEST_F(CommSetting, TheGatewayDialogTakesTheNewListAfterTheSettings)
{
    Load(kFourHosts);
    // The button opens a settings dialog that the test cannot prepare with Init, so the paths have
    // to come from the global configuration.
    g_clientConfig.connectCfg = cfg;
    g_clientConfig.newmodemIni = ini;
    CGatewayConnectDlg gateway;
    auto* list = qobject_cast<QComboBox*>(gateway.item(1539));
    ASSERT_EQ(list->count(), 4);
    shelltest::TestLoginDialogs().hostEntry = [](int, bool, const std::string&, QWidget*) {
        // Appends at the old count, index 4, which is why the new host is expected as the fifth
        // row of the gateway's list.
        const int i = g_hostTable.count++;
        std::strcpy(g_hostTable.names[i], "E");
        std::strcpy(g_hostTable.addresses[i], "10.0.0.5");
        return int(IDOK);
    };
    // Starts as true, so the later check for false also fails if the timer code never reached the
    // dialog.
    bool relayTexts = true;
    // The click below does not return until the settings dialog is closed. The timer is therefore
    // queued beforehand and runs inside that dialog's event loop, where OnOK ends it and lets the
    // click finish.
    QTimer::singleShot(0, [&] {
        CCommSettingDlg* settings = dialogtest::OpenDialog<CCommSettingDlg>();
        // Inside a lambda this leaves only the lambda, not the test; relayTexts then stays true
        // and the check after the click fails as well.
        ASSERT_NE(settings, nullptr);
        relayTexts = settings->relayMode;
        settings->OnAdd();
        settings->OnOK();
    });
    qobject_cast<QPushButton*>(gateway.item(1083))->click();
    EXPECT_FALSE(relayTexts);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->itemText(4), QStringLiteral("E"));
    EXPECT_EQ(gateway.Outcome(), 0);
}

} // namespace
