// The connection settings dialog and its host editor, driven under the
// offscreen platform against real files in a temp program folder.
#include "tests/terminal/linkdlg/hosts/ConnsetSupport.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/link/hosts/CommSettings.h"
#include "terminal/link/hosts/HostProbe.h"
#include "terminal/linkdlg/hosts/CommSettingsDlg.h"
#include "terminal/linkdlg/hosts/HostEditDlg.h"
#include "terminal/linkdlg/hosts/PickItemDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace connset;

namespace {

// Tests the connection settings at two levels: CCommSettingsModel directly, and CCommSettingsDlg
// through its numbered controls. A dialog test writes ini files into temporary folders, sets
// globals where needed, calls Open, works the controls, and reads the result back from files,
// globals or the model. OK copies the edited state to process-wide globals, so this reset runs
// before and after each CommDlg test. Message boxes are recorded in boxes and answered from
// answers. WhenShown has to be armed before the click that opens a modal window, because that
// click returns only once the window has closed.
void ResetGlobals()
{
    TheProxySettings() = ProxySettings{};
    RelayOffered() = 0;
    TheConnectSwitches() = ConnectSwitches{};
    for (int i = 0; i < 4; ++i)
        TheQuoteHostList(i) = HostList{};
}

// Gives null when the control is missing or has another type, so callers that are unsure check the
// pointer first.
template <class T> T* Item(plat::Dialog& d, int id)
{
    return qobject_cast<T*>(d.item(id));
}

// Asks whether the control would be visible if the dialog were, so the dialog's own state does not
// matter. A missing control counts as not shown, which means a false result does not prove that
// the control exists.
bool Shows(plat::Dialog& d, int id)
{
    QWidget* w = d.item(id);
    return w && w->isVisibleTo(&d);
}

// A missing control counts as disabled. A control inside a disabled parent does too, as Qt's
// isEnabled includes the parents.
bool Enabled(plat::Dialog& d, int id)
{
    QWidget* w = d.item(id);
    return w && w->isEnabled();
}

// An empty list can mean an empty combo, a missing control or one of another type.
QStringList ComboTexts(plat::Dialog& d, int id)
{
    QStringList out;
    if (auto* c = Item<QComboBox>(d, id))
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
    return out;
}

// Gives each dialog test fresh program and user folders and clean globals, so neither files nor
// settings carry over from one test to the next.
class CommDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        f = std::make_unique<Folders>();
        ResetGlobals();
    }
    void TearDown() override
    {
        ResetGlobals();
        f.reset();
    }
    // Opens the dialog as the user would see it, without its own loop.
    std::unique_ptr<CCommSettingsDlg> Open(bool trading = false)
    {
        auto d = std::make_unique<CCommSettingsDlg>();
        // Set before OnInitDialog, which decides which rows are shown.
        d->showTradingCentres = trading;
        d->OnInitDialog();
        d->show();
        return d;
    }
    // The host lists live in the program folder, while the proxy and the personal switches live in
    // the two files of the user folder.
    std::string ConnectCfg() const { return f->program() + "connect.cfg"; }
    std::string UserComm() const { return f->user() + "usercomm.ini"; }
    std::string SysComm() const { return f->user() + "syscomm.ini"; }
    std::unique_ptr<Folders> f;
};

} // namespace

TEST(CommSettingsModel, PortTexts)
{
    struct Case {
        const char* text;
        int low, high;
        bool ok;
        int port;
    };
    // Both limits are included: 65535 passes and 65536 does not, and 0 depends on the lower limit.
    // Blanks around the number and a plus sign are accepted, but trailing letters, inner blanks
    // and a lone sign are not. The eleven-digit value must be refused rather than wrap into the
    // range.
    const Case cases[] = {
        {"80", 0, 65535, true, 80},       {" 1080 ", 0, 65535, true, 1080}, {"0", 0, 65535, true, 0},
        {"65535", 0, 65535, true, 65535}, {"65536", 0, 65535, false, 0},    {"-1", 0, 65535, false, 0},
        {"0", 1, 65535, false, 0},        {"abc", 0, 65535, false, 0},      {"", 0, 65535, false, 0},
        {"8o", 0, 65535, false, 0},       {"99999999999", 0, 65535, false, 0}, {"+443", 1, 65535, true, 443},
        {"-", 0, 65535, false, 0},        {"1 2", 0, 65535, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a refused text can be shown to leave the caller's
        // number untouched.
        int port = -7;
        EXPECT_EQ(ParsePortText(c.text, c.low, c.high, &port), c.ok) << "'" << c.text << "'";
        if (c.ok)
            EXPECT_EQ(port, c.port) << c.text;
        else
            EXPECT_EQ(port, -7) << c.text;
    }
}

TEST(CommSettingsModel, HostEditsKeepTheListWhole)
{
    CCommSettingsModel m;
    // A reference into the model, so what the model's methods change is visible here at once.
    HostList& l = m.List(kCommQuote);
    AddHost(l, "a", 1);
    AddHost(l, "b", 2, 30);
    AddHost(l, "c", 3);
    m.Select(kCommQuote, 2);

    // The last of three, selected: two are left and the first is selected.
    EXPECT_EQ(m.DeleteHost(kCommQuote, 2), CCommSettingsModel::kDone);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(m.Selection(kCommQuote), 0);
    // A middle host: the next moves up with its weight and port.
    AddHost(l, "c", 3);
    EXPECT_EQ(m.DeleteHost(kCommQuote, 1), CCommSettingsModel::kDone);
    EXPECT_STREQ(l.name[1], "c");
    EXPECT_EQ(l.port[1], 3);
    // The removed host had weight 30 and this one 0. A leftover 30 would mean that names moved up
    // without their weights.
    EXPECT_EQ(l.weight[1], 0);
    EXPECT_EQ(m.Selection(kCommQuote), 1);
    EXPECT_EQ(m.DeleteHost(kCommQuote, 5), CCommSettingsModel::kNoSelection);
    EXPECT_EQ(m.DeleteHost(kCommQuote, 0), CCommSettingsModel::kDone);
    // The last host cannot be removed, and the count stays at 1. An index outside the list, such
    // as 5 above, is reported as no selection instead.
    EXPECT_EQ(m.DeleteHost(kCommQuote, 0), CCommSettingsModel::kLastHost);
    EXPECT_EQ(l.count, 1);

    // Name and address are cut to 48 bytes, never inside a character, and
    // the address loses its blanks.
    std::string name = "n";
    for (int i = 0; i < 30; ++i)
        name += "行";
    // The name is 1 byte plus 30 characters of 2 bytes. Cutting at 48 would split the 24th
    // character, so 1 + 23 * 2 = 47 bytes remain. A new host also becomes the selected one.
    EXPECT_EQ(m.AddHost(kCommQuote, name, "  10.1.2.3  ", 7709), CCommSettingsModel::kDone);
    EXPECT_EQ(std::strlen(l.name[1]), 47u);
    EXPECT_EQ(std::string(l.name[1]), name.substr(0, 47));
    EXPECT_STREQ(l.address[1], "10.1.2.3");
    EXPECT_EQ(m.Selection(kCommQuote), 1);
    EXPECT_EQ(m.ModifyHost(kCommQuote, 1, "m", std::string(60, 'a'), 99), CCommSettingsModel::kDone);
    // Single-byte text may use all 48 bytes, so the field must have room for a terminator behind
    // them.
    EXPECT_EQ(std::strlen(l.address[1]), 48u);
    EXPECT_EQ(l.port[1], 99);
    EXPECT_EQ(m.ModifyHost(kCommQuote, 7, "m", "a", 1), CCommSettingsModel::kNoSelection);
}

TEST(CommSettingsModel, FastestAndForbiddenHostsLockTheLists)
{
    struct Case {
        bool fastest, forbid;
        CCommSettingsModel::Outcome add;
        const char* text;
    };
    // Either switch alone blocks editing, but only the forbid switch hides the address in the
    // displayed text.
    const Case cases[] = {
        {false, false, CCommSettingsModel::kDone, " a(127.0.0.1)"},
        {true, false, CCommSettingsModel::kIgnored, " a(127.0.0.1)"},
        {false, true, CCommSettingsModel::kIgnored, " a"},
        {true, true, CCommSettingsModel::kIgnored, " a"},
    };
    for (const Case& c : cases) {
        CCommSettingsModel m;
        AddHost(m.List(kCommQuote), "a", 1);
        AddHost(m.List(kCommQuote), "b", 2);
        m.fastest = c.fastest;
        m.forbidOtherHost = c.forbid;
        EXPECT_EQ(m.CanAdd(kCommQuote), c.add) << c.fastest << c.forbid;
        EXPECT_EQ(m.AddHost(kCommQuote, "n", "h", 1), c.add);
        // Modify and delete follow the same lock as add. Two hosts are listed, so the delete
        // cannot run into the last-host rule.
        const auto edit = c.add == CCommSettingsModel::kDone ? CCommSettingsModel::kDone : CCommSettingsModel::kIgnored;
        EXPECT_EQ(m.ModifyHost(kCommQuote, 0, "z", "h", 1), edit);
        EXPECT_EQ(m.DeleteHost(kCommQuote, 0), edit);
        // The combos depend on the fastest switch alone: with other hosts forbidden, the user may
        // still choose among the listed ones.
        EXPECT_EQ(m.CombosEnabled(), !c.fastest);
        EXPECT_FALSE(m.EditButtonsEnabled(kCommLevel2));
        EXPECT_EQ(m.HostText(kCommQuote, m.List(kCommQuote).count - 1).empty(), false);
        // In the unlocked case the first host has been renamed and deleted by now, so the text is
        // checked on a new model.
        CCommSettingsModel fresh;
        AddHost(fresh.List(kCommQuote), "a", 1);
        fresh.forbidOtherHost = c.forbid;
        EXPECT_EQ(fresh.HostText(kCommQuote, 0), c.text);
    }
    // 150 hosts are the most a list holds.
    CCommSettingsModel full;
    for (int i = 0; i < kMaxHosts; ++i)
        AddHost(full.List(kCommExt), "h", uint16_t(i + 1));
    // A full list refuses with its own outcome, which lets the dialog tell the user, unlike the
    // silent kIgnored of a locked list.
    EXPECT_EQ(full.AddHost(kCommExt, "one more", "h", 1), CCommSettingsModel::kTooMany);
    EXPECT_EQ(full.List(kCommExt).count, kMaxHosts);
}

TEST_F(CommDlg, OpensWithTheFileHostsAndShowsOnlyTheRowsInUse)
{
    // HQHOST gets three ports and primary index 1. Indexes count from 0, so the combo has to open
    // on host 2.
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709, 7710, 7711}, 1) +
                                       HostSection("DSHOST", {7720}) + HostSection("WTHOST", {7708, 7718}) +
                                       "[Other]\r\nHasDS=1\r\nHasVexlo=1\r\n[INFOHOST]\r\nInfo=0\r\n"
                                       "[VEDIREDU]\r\nHasVedIredu=1\r\nIP=10.0.0.1\r\n");
    f->WriteUser("syscomm.ini", "[Other]\r\nUseDS=1\r\n");
    RelayOffered() = 1;
    TheConnectSwitches().autoConnectQuote = 1;
    // The files and globals have to be in place before Open, because the controls are filled while
    // the dialog initialises.
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), u"通訊設置"_qs);
    EXPECT_EQ(ComboTexts(*d, 1450), QStringList({Shown(" host 1(127.0.0.1)"), Shown(" host 2(127.0.0.1)"),
                                                  Shown(" host 3(127.0.0.1)")}));
    EXPECT_EQ(Item<QComboBox>(*d, 1450)->currentIndex(), 1);
    EXPECT_EQ(ComboTexts(*d, 1472).size(), 1);
    EXPECT_TRUE(Shows(*d, 1472));  // HasDS
    EXPECT_FALSE(Shows(*d, 1463)); // no information hosts
    EXPECT_FALSE(Shows(*d, 1413));
    EXPECT_FALSE(Shows(*d, 1452)); // trading centres only when asked
    EXPECT_FALSE(Shows(*d, 1475)); // Level-2 stays hidden
    EXPECT_TRUE(Shows(*d, 4422));
    // This check comes from UseDS in syscomm.ini, while 1414 below comes from the global switch
    // set above.
    EXPECT_EQ(d->IsDlgButtonChecked(4422), BST_CHECKED);
    EXPECT_EQ(d->IsDlgButtonChecked(1414), BST_CHECKED);
    EXPECT_TRUE(Shows(*d, 1820));
    EXPECT_TRUE(Shows(*d, 1933));
    EXPECT_TRUE(d->item(1933)->styleSheet().contains(u"red"_qs));
    EXPECT_FALSE(Shows(*d, 1904)); // neither proxy nor relay on

    auto trading = Open(true);
    EXPECT_TRUE(Shows(*trading, 1452));
    EXPECT_EQ(ComboTexts(*trading, 1452).size(), 2);
}

TEST_F(CommDlg, FastestHostCheckLocksCombosAndButtons)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {1, 2}));
    auto d = Open();
    auto* fastest = Item<QCheckBox>(*d, 4421);
    ASSERT_TRUE(fastest);
    // The first click turns the check on and the second turns it off, so the controls are seen
    // both locked and released.
    for (bool on : {true, false}) {
        fastest->click();
        EXPECT_EQ(fastest->isChecked(), on);
        EXPECT_EQ(Enabled(*d, 1450), !on);
        for (int id : {1610, 1451, 1462, 1467, 1468, 1470, 1453, 1454, 1471, 1473, 1474, 1478})
            EXPECT_EQ(Enabled(*d, id), !on) << id;
        // The Level-2 buttons stay disabled in both states; releasing the lock must not enable
        // them.
        for (int id : {1476, 1477, 1479})
            EXPECT_FALSE(Enabled(*d, id)) << id;
    }
    // With the check on, the add button does nothing at all.
    fastest->click();
    // The handlers are called directly, past the disabled buttons, so the lock is tested in the
    // handlers as well. No message and no question may appear.
    d->OnAddHost(kCommQuote);
    d->OnDeleteHost(kCommQuote);
    EXPECT_EQ(d->Model().List(kCommQuote).count, 2);
    EXPECT_TRUE(f->boxes.empty());
}

TEST_F(CommDlg, ForbiddenOtherHostsShowNamesOnly)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {1, 2}) + "[UserHost]\r\nForbidOtherHost=1\r\n");
    auto d = Open();
    // With other hosts forbidden, the address in brackets is left out of each entry.
    EXPECT_EQ(ComboTexts(*d, 1450), QStringList({Shown(" host 1"), Shown(" host 2")}));
    for (int id : {1610, 1451, 1462})
        EXPECT_FALSE(Enabled(*d, id)) << id;
    EXPECT_TRUE(Enabled(*d, 1450));
    // The delete is ignored before the confirmation, so the user is not asked about something that
    // will not happen.
    d->OnDeleteHost(kCommQuote);
    EXPECT_TRUE(f->boxes.empty());
}

TEST_F(CommDlg, ProxyKindsSetPortAndCredentialFields)
{
    auto d = Open();
    auto* use = Item<QCheckBox>(*d, 1455);
    EXPECT_FALSE(Enabled(*d, 1466));
    use->click();
    for (int id : {1456, 1457, 1458, 1466, 1459})
        EXPECT_TRUE(Enabled(*d, id)) << id;
    EXPECT_TRUE(Shows(*d, 1904));
    struct Step {
        int radio;
        const char* port;
        bool credentials;
    };
    // Choosing a kind writes its usual port into 1459, replacing what was there. Kind 1458 comes
    // twice to show that its port and credential fields return after 1456 has disabled them.
    const Step steps[] = {{1457, "1080", true}, {1458, "80", true}, {1456, "1080", false}, {1458, "80", true}};
    for (const Step& s : steps) {
        Item<QRadioButton>(*d, s.radio)->click();
        EXPECT_EQ(d->GetDlgItemText(1459), s.port) << s.radio;
        EXPECT_EQ(Enabled(*d, 1460), s.credentials) << s.radio;
        EXPECT_EQ(Enabled(*d, 1461), s.credentials) << s.radio;
    }
    use->click();
    // Switching the proxy off disables the credentials even though the chosen kind would use them,
    // and the test button goes too, as no relay is on.
    EXPECT_FALSE(Enabled(*d, 1460));
    EXPECT_FALSE(Shows(*d, 1904));
}

TEST_F(CommDlg, OkWritesEveryFileAndTheGlobalsWithTheSecretSealed)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709, 7710}) + HostSection("DSHOST", {7720, 7721}) +
                                       "[Other]\r\nHasDS=1\r\n[VEDIREDU]\r\nHasVedIredu=1\r\nIP=10.0.0.1\r\n");
    RelayOffered() = 1;
    TheProxySettings().relayCount = 1;
    // The Level-2 list is seeded through its global instead of the file. Its primary index must be
    // carried to L2PrimaryHost on OK although no Level-2 control is touched.
    AddHost(TheQuoteHostList(1), "l2 a", 7709);
    AddHost(TheQuoteHostList(1), "l2 b", 7709);
    TheQuoteHostList(1).primary = 1;
    auto d = Open();
    Item<QComboBox>(*d, 1450)->setCurrentIndex(1);
    Item<QComboBox>(*d, 1472)->setCurrentIndex(1);
    Item<QCheckBox>(*d, 1455)->click();
    Item<QRadioButton>(*d, 1456)->click(); // SOCKS4: the credentials are kept anyway
    d->SetDlgItemText(1466, "  proxy.example  ");
    // The port is typed after the kind is clicked, because choosing a kind would overwrite it.
    d->SetDlgItemText(1459, "3128");
    d->SetDlgItemText(1460, "trader");
    d->SetDlgItemText(1461, "s3cret-pass");
    // The four boxes start unchecked, as the globals are reset and syscomm.ini does not exist, so
    // a single click turns each one on.
    Item<QCheckBox>(*d, 1414)->click();
    Item<QCheckBox>(*d, 1413)->click();
    Item<QCheckBox>(*d, 4422)->click();
    Item<QCheckBox>(*d, 4421)->click();
    d->OnOK();
    EXPECT_EQ(d->result(), IDOK);
    EXPECT_TRUE(f->boxes.empty());

    EXPECT_EQ(f->Ini(ConnectCfg(), "HQHOST", "PrimaryHost"), "1");
    // PrimaryHost holds an index counted from 0, so the second combo entry is stored as 1.
    EXPECT_EQ(f->Ini(ConnectCfg(), "DSHOST", "PrimaryHost"), "1");
    EXPECT_EQ(f->Ini(ConnectCfg(), "Other", "AutoLogo"), "1");
    EXPECT_EQ(f->Ini(ConnectCfg(), "Other", "AutoConnectIn"), "1");
    EXPECT_EQ(f->Ini(ConnectCfg(), "OTHERHOST", "L2PrimaryHost"), "1");
    EXPECT_EQ(d->Level2Primary(), 1);
    // NLB is the fastest host check 4421, and UseDS is 4422.
    EXPECT_EQ(f->Ini(SysComm(), "Other", "NLB"), "1");
    EXPECT_EQ(f->Ini(SysComm(), "Other", "UseDS"), "1");
    EXPECT_EQ(f->Ini(UserComm(), "PROXY", "HasProxy"), "1");
    EXPECT_EQ(f->Ini(UserComm(), "PROXY", "SockType"), "0");
    EXPECT_EQ(f->Ini(UserComm(), "PROXY", "ProxyPort"), "3128");
    EXPECT_EQ(f->Ini(UserComm(), "PROXY", "ProxyIP"), "proxy.example");
    EXPECT_EQ(f->Ini(UserComm(), "PROXY", "ProxyUser"), "trader");
    // The relay is offered but its box was not clicked, so its use is stored as off.
    EXPECT_EQ(f->Ini(UserComm(), "VEDIREDU", "buse"), "0");
    // The password never lands in the clear.
    const std::string stored = f->Ini(UserComm(), "PROXY", "ProxyPass");
    // The prefix marks a sealed value. The search through the whole file below also rules out a
    // plain copy under some other key.
    EXPECT_EQ(stored.rfind("QPD:", 0), 0u) << stored;
    EXPECT_EQ(f->ReadUser("usercomm.ini").find("s3cret-pass"), std::string::npos);
    ProxySettings back {};
    // Loading the files again must give back the typed password, which shows that the sealed form
    // can be opened.
    LoadProxySettings(&back, nullptr, ConnectCfg().c_str(), UserComm().c_str());
    EXPECT_STREQ(back.proxyPassword, "s3cret-pass");

    const ProxySettings& g = TheProxySettings();
    EXPECT_EQ(g.hasProxy, 1);
    EXPECT_EQ(g.proxyType, kProxySocks4);
    EXPECT_EQ(g.proxyPort, 3128);
    EXPECT_STREQ(g.proxyHost, "proxy.example");
    EXPECT_STREQ(g.proxyUser, "trader");
    // OK also publishes the lists: index 0 holds the HQHOST entries and index 2 the DSHOST
    // entries.
    EXPECT_EQ(TheQuoteHostList(0).count, 2);
    EXPECT_EQ(TheQuoteHostList(0).primary, 1);
    EXPECT_EQ(TheQuoteHostList(2).primary, 1);
    EXPECT_EQ(TheConnectSwitches().nlb, 1);
    EXPECT_EQ(TheConnectSwitches().autoConnectQuote, 1);
    EXPECT_EQ(TheConnectSwitches().autoConnectInfo, 1);
}

TEST_F(CommDlg, BadFieldsKeepTheDialogOpenAndWriteNothing)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709}));
    struct Case {
        int id;
        std::string text;
        const char* message;
    };
    // The port is checked although the proxy itself is off. For the two text fields 99 characters
    // are the limit, so 100 is the shortest text refused.
    const Case cases[] = {
        {1459, "70000", "请输入一个介于0和65535之间的整数."},
        {1459, "-1", "请输入一个介于0和65535之间的整数."},
        {1459, "http", "请输入一个介于0和65535之间的整数."},
        {1459, "", "请输入一个介于0和65535之间的整数."},
        {1460, std::string(120, 'u'), "输入的内容不能超过99个字符."},
        {1461, std::string(100, 'p'), "输入的内容不能超过99个字符."},
    };
    const std::string before = f->ReadProgram("connect.cfg");
    for (const Case& c : cases) {
        auto d = Open();
        // The fields hold at most 99 characters as typed; text set from
        // elsewhere is checked again.
        if (auto* e = Item<QLineEdit>(*d, c.id)) {
            // Lifts the typing limit first, or setText would cut the text to a valid length and OK
            // would have nothing to refuse.
            e->setMaxLength(32767);
            e->setText(QString::fromStdString(c.text));
        }
        f->boxes.clear();
        d->OnOK();
        ASSERT_EQ(f->boxes.size(), 1u) << c.id << " " << c.text;
        EXPECT_EQ(f->boxes[0].text, Shown(c.message));
        EXPECT_TRUE(d->isVisible());
        // Validation has to finish before the first write: a bad field may leave neither a changed
        // connect.cfg nor a new usercomm.ini.
        EXPECT_EQ(f->ReadProgram("connect.cfg"), before);
        EXPECT_FALSE(f->tmp().exists("user/usercomm.ini"));
    }
}

TEST_F(CommDlg, CancelLeavesFilesAndGlobalsAsTheyWere)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709, 7710}));
    const std::string before = f->ReadProgram("connect.cfg");
    auto d = std::make_unique<CCommSettingsDlg>();
    // DoModal blocks in its own loop, so the edits and the Cancel click are queued beforehand and
    // run once the window appears.
    WhenShown(u"1449"_qs, [](QWidget* w) {
        auto* dlg = static_cast<CCommSettingsDlg*>(w);
        dlg->CheckDlgButton(4421, BST_CHECKED);
        dlg->SetDlgItemText(1459, "1");
        // The host is deleted in the dialog's model. The unchanged file and the empty global list
        // show that the model is a separate copy until OK.
        dlg->Model().DeleteHost(kCommQuote, 0);
        qobject_cast<QPushButton*>(dlg->item(IDCANCEL))->click();
    });
    EXPECT_EQ(d->DoModal(), IDCANCEL);
    EXPECT_EQ(f->ReadProgram("connect.cfg"), before);
    EXPECT_FALSE(f->tmp().exists("user/usercomm.ini"));
    EXPECT_FALSE(f->tmp().exists("user/syscomm.ini"));
    EXPECT_EQ(TheQuoteHostList(0).count, 0);
    EXPECT_EQ(TheConnectSwitches().nlb, 0);
}

TEST_F(CommDlg, AddModifyAndDeleteThroughTheHostEditor)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709, 7710}));
    auto d = Open();
    // Add: the editor opens in add mode with the kind's labels and port;
    // an empty address and then an empty name are refused.
    int step = 0;
    // Runs inside the editor's modal loop. OnOK is called four times: the first three are refused
    // for the address, the name and the port and leave the editor open, and the fourth closes it.
    std::function<void(QWidget*)> fill = [&](QWidget* w) {
        auto* e = static_cast<CHostEditDlg*>(w);
        EXPECT_EQ(e->windowTitle(), Shown("添加主站"));
        EXPECT_EQ(e->GetDlgItemText(CHostEditDlg::IDC_PORT), "7709");
        EXPECT_EQ(qobject_cast<QLabel*>(e->item(CHostEditDlg::IDC_NAME_LABEL))->text(), Shown("行情主站名称:"));
        e->SetDlgItemText(CHostEditDlg::IDC_NAME, "  ");
        e->SetDlgItemText(CHostEditDlg::IDC_ADDRESS, "   ");
        e->OnOK();
        e->SetDlgItemText(CHostEditDlg::IDC_ADDRESS, " 10.9.8.7 ");
        e->OnOK();
        e->SetDlgItemText(CHostEditDlg::IDC_PORT, "0");
        e->SetDlgItemText(CHostEditDlg::IDC_NAME, " new one ");
        e->OnOK();
        e->SetDlgItemText(CHostEditDlg::IDC_PORT, "7800");
        e->OnOK();
        ++step;
    };
    // Here 1467 names the host editor window; inside the settings dialog the same number belongs
    // to an add button.
    WhenShown(u"1467"_qs, fill);
    qobject_cast<QPushButton*>(d->item(1610))->click();
    // Proves that the editor really opened; without it, checks inside a callback that never ran
    // would pass unnoticed.
    ASSERT_EQ(step, 1);
    ASSERT_EQ(f->boxes.size(), 3u);
    EXPECT_EQ(f->boxes[0].text, Shown("主站地址不能为空!"));
    EXPECT_EQ(f->boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(f->boxes[1].text, Shown("主站名称不能为空!"));
    // The editor's lower limit is 1, so port 0 is refused here although the proxy port field
    // accepts it.
    EXPECT_EQ(f->boxes[2].text, Shown("请输入一个介于1和65535之间的整数."));
    // Stays bound to the model's list, so the later modify and delete steps are checked through
    // the same reference.
    const HostList& l = d->Model().List(kCommQuote);
    ASSERT_EQ(l.count, 3);
    EXPECT_STREQ(l.name[2], "new one");
    EXPECT_STREQ(l.address[2], "10.9.8.7");
    EXPECT_EQ(l.port[2], 7800);
    EXPECT_EQ(Item<QComboBox>(*d, 1450)->currentIndex(), 2);
    EXPECT_EQ(Item<QComboBox>(*d, 1450)->currentText(), Shown(" new one(10.9.8.7)"));

    // Modify: the editor shows the host and stores what is typed.
    Item<QComboBox>(*d, 1450)->setCurrentIndex(0);
    WhenShown(u"1467"_qs, [](QWidget* w) {
        auto* e = static_cast<CHostEditDlg*>(w);
        EXPECT_EQ(e->windowTitle(), Shown("修改主站"));
        EXPECT_EQ(e->GetDlgItemText(CHostEditDlg::IDC_NAME), ConvertText("host 1"));
        EXPECT_EQ(e->GetDlgItemText(CHostEditDlg::IDC_ADDRESS), "127.0.0.1");
        EXPECT_EQ(e->GetDlgItemText(CHostEditDlg::IDC_PORT), "7709");
        e->SetDlgItemText(CHostEditDlg::IDC_PORT, "7999");
        e->OnOK();
    });
    qobject_cast<QPushButton*>(d->item(1451))->click();
    EXPECT_EQ(l.port[0], 7999);

    // Delete: Cancel keeps the host, OK removes it.
    f->boxes.clear();
    // Answers are used up in order, one for each confirmation box.
    f->answers = {IDCANCEL, IDOK};
    d->OnDeleteHost(kCommQuote);
    EXPECT_EQ(l.count, 3);
    d->OnDeleteHost(kCommQuote);
    EXPECT_EQ(l.count, 2);
    ASSERT_EQ(f->boxes.size(), 2u);
    EXPECT_EQ(f->boxes[0].text, Shown("您确定删除该主站吗？"));
    // Host 1 at index 0 is gone. Index 0 stays selected and now holds host 2.
    EXPECT_EQ(Item<QComboBox>(*d, 1450)->currentText(), Shown(" host 2(127.0.0.1)"));

    // OK writes the edited list.
    d->OnOK();
    EXPECT_EQ(f->Ini(ConnectCfg(), "HQHOST", "HostNum"), "2");
    // Key numbers count from 1 with two digits, so 02 is the entry at index 1, the host added
    // above.
    EXPECT_EQ(f->Ini(ConnectCfg(), "HQHOST", "HostName02"), "new one");
    EXPECT_EQ(f->Ini(ConnectCfg(), "HQHOST", "Port02"), "7800");
}

TEST_F(CommDlg, NoHostsAndTooManyHosts)
{
    // 200 hosts in the file: the list keeps 150 and takes no more.
    f->WriteProgram("connect.cfg", HostSection("HQHOST", 200, 7709));
    {
        auto d = Open();
        // The surplus entries in the file are dropped on reading instead of running past the list.
        EXPECT_EQ(ComboTexts(*d, 1450).size(), kMaxHosts);
        d->OnAddHost(kCommQuote);
        // The limit is reported before the editor opens, so nothing has to be typed only to be
        // refused.
        ASSERT_EQ(f->boxes.size(), 1u);
        EXPECT_EQ(f->boxes[0].text, Shown("主站太多，不能再增加!"));
        EXPECT_EQ(d->Model().List(kCommQuote).count, kMaxHosts);
    }
    // No hosts at all: nothing to delete, modify or test.
    f->boxes.clear();
    f->WriteProgram("connect.cfg", "[HQHOST]\r\nHostNum=0\r\n");
    auto d = Open();
    EXPECT_TRUE(ComboTexts(*d, 1450).isEmpty());
    d->OnModifyHost(kCommQuote);
    d->OnDeleteHost(kCommQuote);
    d->OnTestProxy();
    // Two boxes for three calls: modify stays silent without a selection, delete says the last
    // host must stay, and the proxy test asks for a quote host.
    ASSERT_EQ(f->boxes.size(), 2u);
    EXPECT_EQ(f->boxes[0].text, Shown("最后一个主站，不能删除!"));
    EXPECT_EQ(f->boxes[1].text, Shown("没有选中行情主站"));
    EXPECT_EQ(f->boxes[1].type & MB_ICONMASK, MB_ICONERROR);
    d->OnOK();
    EXPECT_EQ(d->result(), IDOK);
    // An empty list is still a valid state to save, and it is written as a count of 0.
    EXPECT_EQ(f->Ini(ConnectCfg(), "HQHOST", "HostNum"), "0");
}

TEST_F(CommDlg, RelayQuestionAndChooser)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709}) +
                                       "[VEDIREDU]\r\nHasVedIredu=1\r\nIP=10.0.0.1\r\nDesc=North\r\n"
                                       "IP2=10.0.0.2\r\nDesc2=\r\nIP3=10.0.0.3\r\nDesc3=South\r\n");
    f->WriteUser("usercomm.ini", "[VEDIREDU]\r\nPrimary=0\r\n");
    // The dialog takes its relays from the globals, so they are loaded from the files before Open.
    LoadProxySettings(&TheProxySettings(), &RelayOffered(), ConnectCfg().c_str(), UserComm().c_str());
    ASSERT_EQ(TheProxySettings().relayCount, 3);
    auto d = Open();
    auto* relay = Item<QCheckBox>(*d, 1820);
    ASSERT_TRUE(relay && Shows(*d, 1820));

    // Cancel to the question unchecks; the chooser still runs.
    f->answers = {IDCANCEL};
    QStringList rows;
    WhenShown(u"744"_qs, [&](QWidget* w) {
        auto* pick = static_cast<CPickItemDlg*>(w);
        auto* list = qobject_cast<QListWidget*>(pick->item(CPickItemDlg::IDC_LIST));
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(2);
        pick->OnOK();
    });
    // Returns after both the question and the chooser are closed, so the results can be read
    // directly.
    relay->click();
    EXPECT_FALSE(relay->isChecked());
    ASSERT_EQ(f->boxes.size(), 1u);
    EXPECT_EQ(f->boxes[0].type & MB_ICONMASK, MB_ICONQUESTION);
    // The second relay has an empty description, so its address is listed in its place.
    EXPECT_EQ(rows, QStringList({Shown("North"), Shown("10.0.0.2"), Shown("South")}));
    // The pick is the global relay at once, before any OK.
    EXPECT_EQ(TheProxySettings().relayIndex, 2);
    // The button that opens the chooser is hidden while the relay is unchecked, even though a
    // relay has just been picked.
    EXPECT_FALSE(Shows(*d, 1905));

    // OK to the question keeps the check; both buttons show.
    WhenShown(u"744"_qs, [](QWidget* w) { static_cast<CPickItemDlg*>(w)->OnCancel(); });
    relay->click();
    EXPECT_TRUE(relay->isChecked());
    EXPECT_TRUE(Shows(*d, 1905));
    EXPECT_TRUE(Shows(*d, 1904));
    // Cancelling the chooser keeps the relay picked before, index 2.
    EXPECT_EQ(TheProxySettings().relayIndex, 2);
    d->OnOK();
    EXPECT_EQ(f->Ini(UserComm(), "VEDIREDU", "buse"), "1");
    EXPECT_EQ(f->Ini(UserComm(), "VEDIREDU", "Primary"), "2");
}

TEST_F(CommDlg, OneRelayOpensNoChooser)
{
    f->WriteProgram("connect.cfg", "[VEDIREDU]\r\nHasVedIredu=1\r\nIP=10.0.0.1\r\n");
    LoadProxySettings(&TheProxySettings(), &RelayOffered(), ConnectCfg().c_str(), UserComm().c_str());
    auto d = Open();
    bool opened = false;
    // Armed although no chooser is expected: should one open, it is cancelled, and the test fails
    // instead of hanging in a modal loop.
    WhenShown(u"744"_qs, [&](QWidget* w) {
        opened = true;
        static_cast<CPickItemDlg*>(w)->OnCancel();
    });
    Item<QCheckBox>(*d, 1820)->click();
    // Calling the handler directly must not open the chooser either, since a single relay leaves
    // nothing to choose.
    d->OnChooseRelay();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(Shows(*d, 1905));
    EXPECT_TRUE(Shows(*d, 1904));
}

TEST_F(CommDlg, Screenshot)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7709, 7710, 7711}) + HostSection("DSHOST", {7720}) +
                                       "[Other]\r\nHasDS=1\r\nHasVexlo=1\r\n" +
                                       HostSection("INFOHOST", {7711}) + "Info=1\r\n" +
                                       "[VEDIREDU]\r\nHasVedIredu=1\r\nIP=10.0.0.1\r\n");
    RelayOffered() = 1;
    auto d = Open();
    Item<QCheckBox>(*d, 1455)->click();
    Item<QRadioButton>(*d, 1457)->click();
    d->SetDlgItemText(1466, "127.0.0.1");
    // Fits the window to the rows now shown, so that the picture shows the layout in use.
    d->adjustSize();
    EXPECT_TRUE(SaveShot(d.get(), u"connection_settings_dialog"_qs));
}

TEST_F(CommDlg, DeletingAWeightedHostLeavesNoWeightBehind)
{
    // The extra keys fall into the HQHOST section. The second host weighs 40, the third 0.
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {7701, 7702, 7703}) + "Weight02=40\r\nWeight03=0\r\n");
    auto d = Open();
    Item<QComboBox>(*d, 1450)->setCurrentIndex(1);
    f->answers = {IDOK};
    d->OnDeleteHost(kCommQuote);
    d->OnOK();
    HostList back;
    // The list is read back from the file because the old Weight02=40 line is still there until OK
    // writes. If zero weights were skipped when saving, the third host would inherit the 40 in its
    // new place.
    ReadHostLists(&back, nullptr, nullptr, nullptr, nullptr, nullptr, 1, ConnectCfg().c_str());
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back.port[1], 7703);
    // The host that moved up keeps its own weight, not the removed one's.
    EXPECT_EQ(back.weight[1], 0);
    EXPECT_EQ(back.weight[0], 0);
}

TEST_F(CommDlg, EachListAddsWithItsOwnKind)
{
    f->WriteProgram("connect.cfg", HostSection("HQHOST", {1}) + HostSection("INFOHOST", {2}) + "Info=1\r\n" +
                                       HostSection("WTHOST", {3}) + HostSection("DSHOST", {4}) +
                                       "[Other]\r\nHasDS=1\r\n");
    struct Case {
        int list;
        int addButton;
        const char* port;
        const char* nameLabel;
        const char* addressLabel;
    };
    // Each row ties a list to its add button and to the port and labels the editor must open with,
    // so a mixed-up kind shows at once.
    const Case cases[] = {
        {kCommQuote, 1610, "7709", "行情主站名称:", "行情主站地址:"},
        {kCommInfo, 1467, "7711", "资讯主站名称:", "资讯主站地址:"},
        {kCommTrading, 1453, "7708", "交易中心名称:", "交易中心地址:"},
        {kCommExt, 1473, "7720", "扩展行情名称:", "扩展行情地址:"},
    };
    auto d = Open(true);
    for (const Case& c : cases) {
        // The port is left as offered, so the stored port further down proves that the default is
        // really taken over.
        WhenShown(u"1467"_qs, [&](QWidget* w) {
            auto* e = static_cast<CHostEditDlg*>(w);
            EXPECT_EQ(e->GetDlgItemText(CHostEditDlg::IDC_PORT), c.port) << c.list;
            EXPECT_EQ(qobject_cast<QLabel*>(e->item(CHostEditDlg::IDC_NAME_LABEL))->text(), Shown(c.nameLabel));
            EXPECT_EQ(qobject_cast<QLabel*>(e->item(CHostEditDlg::IDC_ADDRESS_LABEL))->text(), Shown(c.addressLabel));
            e->SetDlgItemText(CHostEditDlg::IDC_NAME, "added");
            e->SetDlgItemText(CHostEditDlg::IDC_ADDRESS, "10.0.0.8");
            e->OnOK();
        });
        qobject_cast<QPushButton*>(d->item(c.addButton))->click();
        const HostList& l = d->Model().List(c.list);
        ASSERT_EQ(l.count, 2) << c.list;
        EXPECT_EQ(l.port[1], std::atoi(c.port)) << c.list;
        // The added host becomes the selected one of its own list, which is also what the
        // PrimaryHost check after OK depends on.
        EXPECT_EQ(d->Model().Selection(c.list), 1);
    }
    // The Level-2 editor has its own labels.
    CHostEditDlg l2;
    l2.kind = CHostEditDlg::kLevel2;
    l2.OnInitDialog();
    EXPECT_EQ(l2.GetDlgItemText(CHostEditDlg::IDC_PORT), "7709");
    EXPECT_EQ(qobject_cast<QLabel*>(l2.item(CHostEditDlg::IDC_NAME_LABEL))->text(), Shown("Level2主站名称:"));
    d->OnOK();
    for (const char* section : {"HQHOST", "INFOHOST", "WTHOST", "DSHOST"}) {
        EXPECT_EQ(f->Ini(ConnectCfg(), section, "HostNum"), "2") << section;
        EXPECT_EQ(f->Ini(ConnectCfg(), section, "IPAddress02"), "10.0.0.8") << section;
        // The key suffix 02 counts from 1 and PrimaryHost counts from 0, so both point at the host
        // just added.
        EXPECT_EQ(f->Ini(ConnectCfg(), section, "PrimaryHost"), "1") << section;
    }
}
