/*
 * Runs the login window: it collects host, login kind and credentials, hands them to a
 * CHqLoginSequence and carries out what the sequence asks for. OnInitDialog reads the
 * configuration and creates whichever links, protocol and verifier the opener did not supply;
 * MakeChooser then builds the sequence on top of them. After that, buttons and window messages
 * (connect results, replies, timers) are passed to the sequence, and CheckEnd follows each such
 * call to see whether the login is over. The host lists and the login session are shared with the
 * rest of the program, so changes made here are seen outside the dialog.
 */
#include "terminal/market/MarketCache.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/linkdlg/login/LoginUserPickDlg.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/LinkStatic.h"
#include "shared/controls/UrlLink.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/userfiles/SavedPasswords.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/hosts/CommSettings.h"
#include "terminal/link/hosts/HostProbe.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/link/login/SecureAgent.h"
#include "terminal/linkdlg/hosts/CommSettingsDlg.h"
#include "terminal/linkdlg/login/RegisterUserDlg.h"
#include "terminal/linkdlg/hosts/SpeedTestDlg.h"
#include "terminal/linkdlg/login/SplashWnd.h"
#include "terminal/linkdlg/login/TradeAccountDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <strings.h>

namespace {

// The program folder's extended-market list and groups (dsmarket.dat) for
// the extended table the login loads.
void PublishExtMarketSettings(const ConnectConfig& cfg)
{
    ExtMarketConfig& out = ExtMarketSettings();
    // The settings are global and the loops below append, so without this reset a second login
    // would list the markets twice.
    out = ExtMarketConfig{};
    for (const ExtMarketEntry& e : cfg.extMarkets)
        out.markets.push_back({e.market, e.name});
    for (const GuiMarketGroup& g : cfg.extGroups)
        out.groups.push_back({g.name, g.markets});
}

// Handled exactly like kMsgStartLogin.
constexpr UINT kMsgConnectAttempt = 4047;
constexpr int kDialogWidth = 420;
constexpr int kPictureHeight = 86;

// Strips spaces and tabs from both ends. For " ab " a stops at 1 and b at 3, giving "ab"; text
// made of blanks alone comes out empty because the second loop stops at a.
std::string TrimHqLoginDlg(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}


// A name that fills its field has no terminating zero, so the length is bounded by the field size.
std::string HostText(const char* field) { return std::string(field, strnlen(field, kHostTextSize)); }

// Returns at most size bytes of the value; the extra byte of the buffer is for the terminator.
std::string ProfileText(const char* section, const char* key, const char* def, int size, const std::string& file)
{
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    GetPrivateProfileStringA(section, key, def, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    return buffer.data();
}

// The verification agent behind the login's verification step.
class CAgentVerifier : public ILoginVerifier {
public:
    CAgentVerifier(CHqLoginDlg& dlg, std::string connectCfg) : m_dlg(dlg), m_connectCfg(std::move(connectCfg)) {}

    // The old connection is closed before the hosts change, so the next verification does not go
    // on over a link to the previous host.
    void Prepare(const ConnectConfig& cfg) override
    {
        m_agent.Close();
        m_agent.SetHosts(cfg.userHostIp.c_str(), cfg.userHostPort, cfg.userHostBakIp.c_str(), cfg.userHostBakPort);
        m_agent.LoadSecurityOptions(m_connectCfg.c_str());
    }
    void Close() override { m_agent.Close(); }
    int VerifyUser(const std::string& user, const std::string& password, std::string* text) override
    {
        int answer = 0;
        const int done = m_agent.VerifyUser(user.c_str(), password.c_str(), &answer);
        *text = m_agent.GetStatusText();
        // The answer counts only when the exchange itself succeeded; a failed exchange is reported
        // as 0, with the agent's text as the explanation.
        return done == 1 ? answer : 0;
    }
    // Returns 1 with user and password filled in, 2 when the agent answers 2 (both are then left
    // alone), and 0 when a step fails or the user gives up. The steps are: ask for the trading
    // account, verify it, settle which login user it stands for, then log that user in and recover
    // the password.
    int VerifyTradingUser(std::string* user, std::string* password, std::string* text) override
    {
        TradingAccountChoice choice;
        if (!askTradingAccount || !askTradingAccount(m_dlg.Branches(), choice))
            return 0;
        int answer = 0;
        if (m_agent.VerifyTradingAccount(choice.branch.c_str(), choice.accountKind, choice.account.c_str(),
                                         choice.password.c_str(), &answer) != 1 ||
            answer == 0) {
            *text = m_agent.GetStatusText();
            return 0;
        }
        if (answer == 2)
            return 2;
        m_dlg.Status("校验完毕.");
        std::string name;
        // A single user is taken without asking. Otherwise the names, cut to kAgentUserNameMax,
        // are offered for choice; with no users at all the list is empty and no index can pass the
        // range check below.
        if (m_agent.UserCount() != 1) {
            std::vector<std::string> names;
            for (int i = 0; i < m_agent.UserCount(); ++i)
                names.emplace_back(std::string(m_agent.UserName(i)).substr(0, kAgentUserNameMax));
            // Without a chooser the result is -1, which counts as giving up.
            const int chosen = chooseUser ? chooseUser(names) : -1;
            if (chosen < 0 || chosen >= static_cast<int>(names.size()))
                return 0;
            m_dlg.Status("选择登录用户...");
            name = names[static_cast<size_t>(chosen)];
        } else {
            name = m_agent.UserName(0);
        }
        // The agent returns the password in sealed form. The login must succeed with answer 1 and
        // the record must open before the user name is handed out.
        SecurePwdRecord sealed{};
        if (m_agent.LoginAccountUser(name.c_str(), &sealed, &answer) != 1 || answer != 1 ||
            m_agent.RevealPassword(sealed, password) != 1) {
            *text = m_agent.GetStatusText();
            return 0;
        }
        *user = name;
        return 1;
    }
    std::string Identity() const override { return TheUserIdentity().identity; }

    std::function<bool(const BranchTable&, TradingAccountChoice&)> askTradingAccount;
    std::function<int(const std::vector<std::string>&)> chooseUser;

private:
    CHqLoginDlg& m_dlg;
    std::string m_connectCfg;
    CSecureAgent m_agent;
};

} // namespace

// Wraps the two links as the senders the protocol writes through. The protocol is given pointers
// to s0 and s1, so this object must live as long as the protocol uses them.
struct CHqLoginDlg::Senders {
    explicit Senders(CHqLink* l0, CHqLink* l1) : s0(l0), s1(l1) {}
    CHqLinkSender<CHqLink> s0, s1;
};

// Created on first use and kept until the program ends, so what one login records is still there
// for a later re-login.
HqLoginSession& TheLoginSession()
{
    static HqLoginSession session;
    return session;
}

// Reads the branch list into fixed-size records. The count is clamped to 0..kMaxBranches, so a
// wrong number in the file can neither go negative nor make the table too large.
BranchTable ReadBranchTable(const std::string& path)
{
    BranchTable t;
    const int count = std::clamp(static_cast<int>(GetPrivateProfileIntA("YYBInfo", "YYBNum", 0, path.c_str())), 0,
                                 kMaxBranches);
    t.primary = static_cast<int>(GetPrivateProfileIntA("YYBInfo", "PrimaryYYB", 0, path.c_str()));
    t.entries.resize(static_cast<size_t>(count));
    char key[32];
    // Keys are numbered from 1 with two digits, entries from 0: n = 3 reads YYBINFO_ID03 into
    // entry 2.
    for (int n = 1; n <= count; ++n) {
        BranchEntry& e = t.entries[static_cast<size_t>(n - 1)];
        std::memset(&e, 0, sizeof e);
        std::snprintf(key, sizeof key, "YYBINFO_ID%02d", n);
        std::snprintf(e.number, sizeof e.number, "%s", ProfileText("YYBInfo", key, "00", 10, path).c_str());
        std::snprintf(key, sizeof key, "YYBINFO_STR%02d", n);
        const std::string name = ProfileText("YYBInfo", key, "00", 46, path);
        // At most size - 1 bytes are copied; the memset above supplies the terminating zero.
        std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
    }
    // An index outside the table falls back to the first branch. For an empty table the result is
    // also 0, so check entries before using it.
    if (t.primary < 0 || t.primary >= count)
        t.primary = 0;
    return t;
}

CHqLoginDlg::CHqLoginDlg(QWidget* parent) : plat::Dialog(parent)
{
    BuildControls();
}

CHqLoginDlg::~CHqLoginDlg()
{
    StopAllTimers();
    HqLinkShell& shell = TheHqLinkShell();
    // The shell's pointers are cleared only while they still name this dialog; a window that has
    // taken over since keeps its messages.
    if (shell.loginDialog == GetSafeHwnd())
        shell.loginDialog = nullptr;
    if (shell.replyWindow == GetSafeHwnd())
        shell.replyWindow = nullptr;
    shell.loginPhase = false;
    // The sequence sends through the protocol and the links: it goes first.
    m_seq.reset();
    // Links supplied by the opener stay connected; just the ones created here are closed.
    for (auto& l : m_ownLinks)
        if (l)
            l->Disconnect();
}

// Takes GBK text. ConvertText must come first because the decode reads code page 950.
QString CHqLoginDlg::Shown(const std::string& gbk) const
{
    return plat::DecodeText(950, ConvertText(gbk.c_str()));
}

// Lays the controls out at fixed positions, with y moving down row by row. Contents and states
// come later, in OnInitDialog.
void CHqLoginDlg::BuildControls()
{
    SetItemId(this, IDD);
    setFixedSize(kDialogWidth, 330);
    auto label = [this](const char16_t* text, int x, int y, int w) {
        auto* l = new QLabel(QString::fromUtf16(text), this);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    // Over the picture: the hand cursor when the picture links somewhere;
    // clicks pass on to the dialog.
    m_pictureArea = new QWidget(this);
    m_pictureArea->setGeometry(0, 0, kDialogWidth, kPictureHeight);
    int y = kPictureHeight + 10;
    label(u"登錄主站:", 20, y, 70);
    m_hosts = new QComboBox(this);
    SetItemId(m_hosts, IDC_HOSTS);
    m_hosts->setGeometry(95, y, 300, 24);
    y += 30;
    label(u"登錄方式:", 20, y, 70);
    m_kinds = new QComboBox(this);
    SetItemId(m_kinds, IDC_KINDS);
    m_kinds->setGeometry(95, y, 150, 24);
    // These stay hidden but carry their ids, so a look-up by id still finds a control.
    for (int id : {int(IDC_HIDDEN1), int(IDC_HIDDEN2)}) {
        auto* hidden = new QComboBox(this);
        SetItemId(hidden, id);
        hidden->hide();
    }
    y += 30;
    label(u"用戶名:", 20, y, 70);
    m_user = new QLineEdit(this);
    SetItemId(m_user, IDC_USER);
    m_user->setMaxLength(kUserMax);
    m_user->setGeometry(95, y, 150, 24);
    y += 30;
    label(u"密  碼:", 20, y, 70);
    m_password = new QLineEdit(this);
    SetItemId(m_password, IDC_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(kPasswordMax);
    m_password->setGeometry(95, y, 150, 24);
    m_savePassword = new QCheckBox(QString::fromUtf16(u"保存密碼"), this);
    SetItemId(m_savePassword, IDC_SAVE_PASSWORD);
    m_savePassword->setGeometry(255, y, 100, 24);
    y += 30;
    m_classic = new QRadioButton(QString::fromUtf16(u"傳統風格"), this);
    SetItemId(m_classic, IDC_STYLE_CLASSIC);
    m_classic->setGeometry(20, y, 90, 22);
    m_simple = new QRadioButton(QString::fromUtf16(u"超強風格"), this);
    SetItemId(m_simple, IDC_STYLE_SIMPLE);
    m_simple->setGeometry(115, y, 110, 22);
    m_fastest = new QCheckBox(QString::fromUtf16(u"登錄時查找最快的主站"), this);
    SetItemId(m_fastest, IDC_FASTEST);
    m_fastest->setGeometry(230, y, 180, 22);
    for (auto [id, text] : {std::pair<int, const char16_t*>{IDC_REMEMBER, u"記住帳號"}, {IDC_PROTECT, u"保護帳號"}}) {
        auto* hidden = new QCheckBox(QString::fromUtf16(text), this);
        SetItemId(hidden, id);
        hidden->hide();
    }
    y += 28;
    m_statusLine = new CLinkStatic(this, IDC_STATUS);
    m_statusLine->SetTextColour(RGB(0, 0, 128));
    m_statusLine->setGeometry(20, y, 380, 20);
    m_progress = new QProgressBar(this);
    SetItemId(m_progress, IDC_PROGRESS);
    m_progress->setGeometry(20, y + 20, 380, 8);
    m_progress->setTextVisible(false);
    m_progress->hide();
    y += 34;
    auto button = [this](int id, const char16_t* text, int x, int yy) {
        auto* b = new QPushButton(QString::fromUtf16(text), this);
        SetItemId(b, id);
        b->setGeometry(x, yy, 88, 26);
        // In Qt an auto-default button takes over Enter while it has the focus. With this off, the
        // connect button remains the default.
        b->setAutoDefault(false);
        return b;
    };
    button(IDOK, u"連接主站", 20, y)->setDefault(true);
    QObject::connect(button(IDC_OFFLINE, u"脫機運行", 116, y), &QPushButton::clicked, this, [this] { OnOffline(); });
    QObject::connect(button(IDC_SETTINGS, u"通訊設置", 212, y), &QPushButton::clicked, this,
                     [this] { OnCommSettings(); });
    button(IDCANCEL, u"取消", 308, y);
    y += 32;
    auto link = [this, y](int id, const char16_t* text, int x, UINT message) {
        auto* l = new CUrlLink(this, id);
        // The control takes bytes in code page 950, so the literal is encoded that way first.
        l->SetWindowText(plat::EncodeText(950, QString::fromUtf16(text)).c_str());
        // A click comes back as a message to this window, where OnMessage starts the registration
        // or the speed test.
        l->SetClickCallback(GetSafeHwnd(), message);
        l->SetColors(RGB(255, 0, 0), 0x408080);
        l->SetUnderline(FALSE);
        l->setCursor(Qt::PointingHandCursor);
        l->setGeometry(x, y, 90, 20);
        return l;
    };
    m_registerLink = link(IDC_REGISTER, u"注冊新用戶", 20, kMsgRegister);
    m_speedLink = link(IDC_SPEED_TEST, u"主站測速", 116, kMsgSpeedTest);

    // Qt emits activated for choices made by the user, not for setCurrentIndex. Code that changes
    // a selection must therefore call ApplyKind or inform the chooser itself.
    QObject::connect(m_kinds, &QComboBox::activated, this, [this](int) { OnKindChanged(); });
    QObject::connect(m_hosts, &QComboBox::activated, this, [this](int i) { OnHostChanged(i); });
    QObject::connect(m_fastest, &QCheckBox::clicked, this, [this](bool) { OnFastestClicked(); });
}

// Loads the settings, fills the controls, then sets up the login machinery. The order matters: the
// product name selects the saved password, the login kind must be known before FillKinds, and
// links, protocol and verifier must exist before MakeChooser.
BOOL CHqLoginDlg::OnInitDialog()
{
    // Folders set by the opener win over the global ones. File names are appended directly, so
    // both must end in a separator.
    if (programDir.empty())
        programDir = AppGlobals().programFolder;
    if (userDir.empty())
        userDir = AppGlobals().userFolder;
    const std::string connectCfg = programDir + "connect.cfg";
    if (startupMode)
        raise();

    // The hosts of connect.cfg, then the configuration as it was, put back
    // by a cancelled re-login.
    if (readHostLists)
        ReadHostLists(&TheQuoteHostList(0), nullptr, nullptr, &TheQuoteHostList(2), nullptr, nullptr, 1,
                      connectCfg.c_str());
    // An empty host list is reported but does not close the dialog; the offline start and the
    // settings remain available.
    if (TheQuoteHostList(0).count <= 0)
        AppMessageBox(GetSafeHwnd(), kNoMainHostText, MB_OK | MB_ICONERROR);
    // The copy is taken before everyFirstHost or the user can move a primary host, so RestoreHosts
    // brings back the selection as it was on opening.
    m_savedHosts = std::make_unique<HostList[]>(4);
    for (int i = 0; i < 4; ++i)
        m_savedHosts[i] = TheQuoteHostList(i);
    ReadConnectConfig(m_cfg, programDir, userDir);
    PublishExtMarketSettings(m_cfg);
    m_branches = ReadBranchTable(programDir + "userhost.cfg");
    // Besides appearing in the captions, this name is passed to the functions that load, save and
    // delete the stored password, so it has to be final before any of them runs.
    m_productName = m_cfg.preName.empty() ? AppGlobals().productName : m_cfg.preName;

    // Declining the question turns debug mode off for this login and keeps the normal product
    // name.
    if (m_cfg.debugMode) {
        if (AppMessageBox(GetSafeHwnd(), "您是否是调试版方式进入客户端?\r\n调试版用于调试新功能和校对数据等",
                          MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            m_productName = "Qor[调试模式]";
        else
            m_cfg.debugMode = 0;
    }

    m_nlb = GetPrivateProfileIntA("Other", "NLB", 0, (userDir + "syscomm.ini").c_str()) != 0;
    m_fastest->setVisible(m_cfg.nlbOnLogo != 0);
    m_fastest->setChecked(m_nlb);

    // The picture: the broker's oem.bmp, else the built-in banner.
    m_picture = QImage(QString::fromStdString(plat::ToNativePath(programDir + "oem.bmp")), "BMP");
    const std::string oemCfg = programDir + "oem.cfg";
    m_pictureUrl = ProfileText("OEM", "OEMBmpURL", "", 255, oemCfg);
    // oem.cfg may arrive in the broker's archive.
    if (!plat::IsWebAddress(m_pictureUrl))
        m_pictureUrl.clear();
    // The area follows the height of the loaded picture; mousePressEvent uses the same rule to
    // decide whether a click hit it.
    m_pictureArea->setGeometry(0, 0, width(), m_picture.isNull() ? kPictureHeight : m_picture.height());
    m_pictureArea->setCursor(m_pictureUrl.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);

    // With everyFirstHost a program start begins at the first host again; a re-login keeps the
    // current one.
    HostList& hosts = TheQuoteHostList(0);
    if (startupMode && m_cfg.everyFirstHost && hosts.count > 0)
        hosts.primary = 0;

    m_registerLink->setVisible(m_cfg.onlyWebUser || m_cfg.dialogRegister);
    if (GetPrivateProfileIntA("Other", "FerrowStyle", 0, connectCfg.c_str()))
        m_simple->setText(Shown("Zintar风格"));
    const bool simpleMode = GetPrivateProfileIntA("Other", "SimpleMode", 0, (userDir + "user.ini").c_str()) != 0;
    // SimpleMode maps to style 0, the first radio button. SaveConfig applies the same mapping in
    // reverse.
    m_style = simpleMode ? 0 : 1;
    (m_style == 0 ? m_classic : m_simple)->setChecked(true);
    m_hosts->setEnabled(!m_nlb);
    EnableItem(IDC_OFFLINE, startupMode);

    m_userName = m_cfg.userName;
    m_savePass = m_cfg.savePass != 0;
    // A stored kind outside 0..3 is replaced by 1, the kind that uses the name and password
    // fields.
    m_kind = static_cast<int>(GetPrivateProfileIntA("Other", "LastLoginType", 1, (userDir + "user.ini").c_str()));
    if (m_kind < 0 || m_kind > 3)
        m_kind = 1;
    // Kind 2 gets its user and password from the trading account, so the stored password is not
    // loaded for it.
    if (m_savePass && m_kind != 2) {
        std::string saved;
        LoadSavedPassword(kLoginPasswordPrefix, &saved, m_productName.c_str());
        m_passwordText = saved.substr(0, kPasswordMax);
    }

    FillHosts();
    FillKinds();

    std::string caption = m_cfg.titleName.empty() ? m_productName : m_cfg.titleName;
    if (m_cfg.showVersion)
        caption += "V5.59";
    setWindowTitle(Shown(caption));
    Status(m_cfg.logoAdvert.empty() ? "欢迎使用" + (m_cfg.titleName.empty() ? m_productName : m_cfg.titleName)
                                    : m_cfg.logoAdvert);

    m_user->setText(Shown(m_userName.substr(0, kUserMax)));
    m_password->setText(plat::DecodeText(936, m_passwordText.c_str()));
    m_savePassword->setChecked(m_savePass);
    // ApplyKind can switch the fields on as well as off, while the blocks below just restrict
    // them. They have to follow it, or their restrictions would be lost.
    ApplyKind();
    if (!startupMode) {
        m_classic->hide();
        m_simple->hide();
        m_user->setEnabled(false);
        m_password->setEnabled(false);
        m_savePassword->hide();
        m_kinds->setEnabled(false);
    }
    if (!m_cfg.hasUserHost)
        m_registerLink->hide();
    if (!m_cfg.enableUserName) {
        m_user->setEnabled(false);
        m_password->setEnabled(false);
        m_savePassword->hide();
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The machinery of the login.
    if (!links[0] || !links[1]) {
        // Only a missing link is created. links holds the pointers used everywhere; m_ownLinks
        // merely owns those made here.
        for (int i = 0; i < 2; ++i)
            if (!links[i]) {
                m_ownLinks[i] = std::make_unique<CHqLink>(i);
                links[i] = m_ownLinks[i].get();
            }
    }
    if (!protocol) {
        // The senders wrap the links, so this has to wait until both links exist.
        m_senders = std::make_unique<Senders>(links[0], links[1]);
        m_ownProtocol = std::make_unique<CHqProtocol>();
        m_ownProtocol->Init(&m_senders->s0, &m_senders->s1);
        protocol = m_ownProtocol.get();
    }
    if (!verifier) {
        auto agent = std::make_unique<CAgentVerifier>(*this, connectCfg);
        // The callbacks set by the opener replace the built-in dialogs for the trading account and
        // the user choice.
        agent->askTradingAccount = askTradingAccount ? askTradingAccount
                                                     : [this](const BranchTable& branches, TradingAccountChoice& c) {
            CTradeAccountDlg dlg(branches, programDir, this);
            dlg.accountInputOnly = true;
            dlg.miscJyStyle = m_cfg.miscJyStyle != 0;
            if (dlg.DoModal() != IDOK)
                return false;
            // The branch chosen is the next preselection, as userhost.cfg now says.
            m_branches.primary = dlg.chosenBranch;
            c.branch = dlg.entry.branchNumber;
            c.accountKind = dlg.entry.kindCode;
            c.account = dlg.entry.account;
            c.password = dlg.entry.password;
            // The entry's own copy of the password is overwritten once it has been passed on;
            // moving this up would hand out zeros.
            std::fill(dlg.entry.password.begin(), dlg.entry.password.end(), '\0');
            return true;
        };
        agent->chooseUser = chooseUser ? chooseUser : [this](const std::vector<std::string>& names) {
            CLoginUserPickDlg pick(this);
            pick.users = names;
            // Cancelling gives -1, which the verifier treats as no choice made.
            return pick.DoModal() == IDOK ? pick.List()->currentRow() : -1;
        };
        m_agent = std::move(agent);
        verifier = m_agent.get();
    }
    MakeChooser();
    HqLinkShell& shell = TheHqLinkShell();
    // From here on this window is registered with the shell for replies and as the login dialog;
    // the destructor withdraws it.
    shell.replyWindow = GetSafeHwnd();
    shell.loginDialog = GetSafeHwnd();
    shell.loginPhase = true;
    return TRUE;
}

// Rebuilds the host chooser from the current options and starts over with a new sequence.
// OnInitDialog calls it once, and OnCommSettings again when hosts or options may have changed;
// progress held in the previous sequence is lost.
void CHqLoginDlg::MakeChooser()
{
    const HostList& hosts = TheQuoteHostList(0);
    // A chooser supplied by the opener is kept. One made here is replaced, because its options are
    // fixed when it is constructed.
    if (!chooser || m_ownChooser) {
        LoginHostOptions o;
        o.reConnectNum = m_cfg.reConnectNum;
        o.randSwitch = m_cfg.randSwitch != 0;
        o.hintSwitch = m_cfg.hintSwitch != 0;
        o.nlb = m_nlb;
        m_ownChooser = std::make_unique<CLoginHostChooser>(hosts, o);
        const std::string dir = userDir;
        // Host "abc" looks for tmp\abc.ini in the user folder. An address that does not form a
        // plain file name is ignored and the list stays as it was, so an address cannot lead to
        // another folder. The folder is captured by value and does not depend on the dialog.
        m_ownChooser->SetBackupReader([dir](const std::string& address, HostList& list) {
            const std::string file = address + ".ini";
            if (!plat::IsPlainFileName(file))
                return;
            ReadHostLists(&list, nullptr, nullptr, nullptr, nullptr, nullptr, 0, (dir + "tmp\\" + file).c_str());
        });
        m_ownChooser->SetQuestion([this](const std::string& name) {
            return AppMessageBox(GetSafeHwnd(), (std::string(kNextHostQuestion) + name).c_str(),
                                 MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
        });
        chooser = m_ownChooser.get();
    }
    chooser->SelectHost(hosts.primary);
    m_seq = std::make_unique<CHqLoginSequence>(*this, *protocol, m_cfg, *chooser, TheQuoteHostList(2));
    // The sequence starts without these settings, so they must be in place before StartLogin calls
    // Start.
    m_seq->userDir = userDir;
    m_seq->programDir = programDir;
    m_seq->startupMode = startupMode;
    m_seq->openedOnline = openedOnline;
    m_seq->reloginArg = reloginArg;
    m_seq->online = online;
    m_seq->nlb = m_nlb;
    // HasDS belongs to the installation (connect.cfg), UseDS to the user (syscomm.ini); the
    // sequence is given both.
    m_seq->hasDs = GetPrivateProfileIntA("Other", "HasDS", 0, (programDir + "connect.cfg").c_str()) != 0;
    m_seq->useDs = GetPrivateProfileIntA("Other", "UseDS", 0, (userDir + "syscomm.ini").c_str()) != 0;
    m_seq->SetVerifier(verifier);
}

void CHqLoginDlg::FillHosts()
{
    const HostList& hosts = TheQuoteHostList(0);
    m_hosts->clear();
    for (int i = 0; i < hosts.count; ++i)
        m_hosts->addItem(Shown(HostText(hosts.name[i])));
    // The clamp applies to the display alone: with 3 hosts and a primary of 7 the last one is
    // shown, but the stored primary is not changed.
    if (hosts.count > 0)
        m_hosts->setCurrentIndex(std::clamp(static_cast<int>(hosts.primary), 0, hosts.count - 1));
}

void CHqLoginDlg::FillKinds()
{
    m_kinds->clear();
    // Each item carries its kind number as data, because a disabled kind shifts the positions:
    // without the guest kind, kind 1 sits at index 0.
    const std::pair<const LoginKindEntry*, int> kinds[] = {
        {&m_cfg.guestLogin, 0}, {&m_cfg.registerLogin, 1}, {&m_cfg.jyLogin, 2}, {&m_cfg.specIpLogin, 3}};
    for (const auto& [entry, kind] : kinds)
        if (entry->enabled)
            m_kinds->addItem(plat::DecodeText(950, entry->text.c_str()), kind);
    // A stored kind that is not offered gives way to the first item; ApplyKind then takes over
    // that item's kind.
    const int at = m_kinds->findData(m_kind);
    if (m_kinds->count() > 0)
        m_kinds->setCurrentIndex(at >= 0 ? at : 0);
}

// Takes the kind from the selected item and sets the fields to match. Name, password and the save
// box are usable just for kind 1, with user names enabled, at program start; a re-login keeps them
// locked.
void CHqLoginDlg::ApplyKind()
{
    // With no kind offered the stored kind stays.
    if (m_kinds->currentIndex() >= 0)
        m_kind = m_kinds->currentData().toInt();
    const bool fields = m_kind == 1 && m_cfg.enableUserName;
    m_user->setEnabled(fields && startupMode);
    m_password->setEnabled(fields && startupMode);
    m_savePassword->setVisible(fields && startupMode);
    // Passwords may hold any character.
    m_password->setInputMask(QString());
    m_password->setValidator(nullptr);
}

void CHqLoginDlg::OnKindChanged() { ApplyKind(); }

void CHqLoginDlg::OnHostChanged(int index)
{
    HostList& hosts = TheQuoteHostList(0);
    if (index < 0 || index >= hosts.count)
        return;
    // The global list and the chooser each remember the selected host, so both must change
    // together.
    hosts.primary = index;
    chooser->SelectHost(index);
}

void CHqLoginDlg::OnFastestClicked()
{
    m_nlb = m_fastest->isChecked();
    m_hosts->setEnabled(!m_nlb);
    // A sequence that already exists is told directly; StartLogin passes the value again before
    // each start.
    if (m_seq)
        m_seq->nlb = m_nlb;
}

// Copies the controls into the members used by the login and by SaveConfig. Trimming comes after
// the cut, so a blank left at the end by the cut goes too.
void CHqLoginDlg::ReadFields()
{
    // The limits count bytes; a cut keeps double-byte characters whole.
    m_userName = TrimHqLoginDlg(CutGbk(plat::EncodeText(936, m_user->text()), kUserMax));
    m_passwordText = TrimHqLoginDlg(CutGbk(plat::EncodeText(936, m_password->text()), kPasswordMax));
    m_savePass = m_savePassword->isChecked();
    m_style = m_classic->isChecked() ? 0 : 1;
}

// Cancel and the communication settings stay enabled, so a running login can still be abandoned or
// reset.
void CHqLoginDlg::DisableButtons()
{
    EnableItem(IDOK, false);
    if (startupMode)
        EnableItem(IDC_OFFLINE, false);
    m_registerLink->setEnabled(false);
    m_speedLink->setEnabled(false);
    m_fastest->setEnabled(false);
}

void CHqLoginDlg::EnableButtons()
{
    EnableItem(IDOK, true);
    // The offline start belongs to program start; in a re-login its button stays disabled.
    if (startupMode)
        EnableItem(IDC_OFFLINE, true);
    m_registerLink->setEnabled(true);
    m_speedLink->setEnabled(true);
    m_fastest->setEnabled(true);
    if (QWidget* ok = item(IDOK))
        ok->setFocus();
}

// Does not close the dialog: the login runs on through messages, and CheckEnd closes it when the
// sequence has ended.
void CHqLoginDlg::OnOK()
{
    StartLogin();
}

void CHqLoginDlg::StartLogin()
{
    // A start message may still be queued when the login has ended, so a late one is ignored.
    if (!m_seq || m_ended)
        return;
    // A re-login over a live session first drops both links, and with them the extended-market
    // state.
    if (m_cfg.canUsedConnectEver && online) {
        links[0]->Disconnect();
        links[1]->Disconnect();
        TheHqLinkShell().extendedOnline = false;
    }
    if (startupMode && m_cfg.autoLogo && m_cfg.autoConnectIn)
        ShowSplash(this);
    // The buttons go off before Start, so that a callback enabling them again during Start is not
    // overridden afterwards.
    DisableButtons();
    ReadFields();
    LoginRequest r;
    r.user = m_userName;
    r.password = m_passwordText;
    r.kind = m_kind;
    m_seq->nlb = m_nlb;
    m_seq->Start(r);
    // With saving on and kind 2, neither branch runs and a password stored earlier stays
    // untouched.
    if (m_savePass && m_kind != 2)
        SaveUserPassword(kLoginPasswordPrefix, m_passwordText.c_str(), m_productName.c_str());
    else if (!m_savePass)
        // A password the user no longer wants kept is not left behind.
        DeleteSavedPassword(kLoginPasswordPrefix, m_productName.c_str());
    // Start can finish the login at once, with no message to follow, so the end is checked here
    // too.
    CheckEnd();
}

void CHqLoginDlg::OnOffline()
{
    if (!m_seq || m_ended)
        return;
    // An offline start takes the session's user name from the field, so the fields are read first.
    ReadFields();
    m_seq->Offline();
    CheckEnd();
}

void CHqLoginDlg::OnCancel()
{
    // Before the sequence exists the dialog closes directly. Later the sequence decides, and the
    // dialog stays open if Cancel does not end it.
    if (!m_seq) {
        EndDialog(IDCANCEL);
        return;
    }
    ReadFields();
    m_seq->Cancel();
    CheckEnd();
}

// Each of the two links has one timer for connecting and one for the reply.
void CHqLoginDlg::StopAllTimers()
{
    for (int id : {kLoginTimerConnect0, kLoginTimerReply0, kLoginTimerConnect1, kLoginTimerReply1})
        KillTimer(static_cast<UINT_PTR>(id));
}

// Closes the dialog once the sequence reports an end, and does nothing before that. Call it after
// anything that may advance the sequence.
void CHqLoginDlg::CheckEnd()
{
    if (m_ended || !m_seq || m_seq->End() == LoginEnd::None)
        return;
    // Set before the closing work, so that messages arriving during it no longer reach the
    // sequence and the end is handled once.
    m_ended = true;
    StopAllTimers();
    HqLinkShell& shell = TheHqLinkShell();
    shell.loginPhase = false;
    shell.extendedOnline = m_seq->ExtendedOnline();
    // Must use the same condition as StartLogin, which put the splash up.
    if (startupMode && m_cfg.autoLogo && m_cfg.autoConnectIn)
        HideSplash();
    if (m_seq->End() == LoginEnd::Ok) {
        // The extended part of the security table is on only while its link
        // can serve it: UseDS off or a failed extended login switch it off.
        TableState().extMarketOn = m_seq->ExtendedMarketsOn();
        // Online or offline, the formula engine serves the terminal from now on.
        InitCalcEngine();
        HqLoginSession& s = TheLoginSession();
        s.offline = m_seq->OfflineStart();
        s.loginKind = m_kind;
        // A re-login keeps the session's user and guest flag. At program start an online login
        // takes both from the sequence; an offline one takes the typed name and leaves the guest
        // flag alone.
        if (startupMode) {
            s.guest = m_seq->OfflineStart() ? s.guest : m_seq->GuestSession();
            s.userName = m_seq->OfflineStart() ? m_userName : m_seq->UserName();
        }
        s.hostAddress = m_seq->Host().address;
        s.hostName = m_seq->Host().name;
        s.hostPort = m_seq->Host().port;
        EndDialog(IDOK);
    } else {
        EndDialog(IDCANCEL);
    }
}

void CHqLoginDlg::OnCommSettings()
{
    // Unless the terminal was already online, opening the settings abandons a running connection
    // attempt on the quote link and makes the window ready for a new start.
    if (!openedOnline) {
        links[0]->Disconnect();
        EnableButtons();
        Status("通讯设置,就绪.");
        m_progress->setValue(0);
    }
    // Written before the settings open, so the files hold the hosts currently selected.
    WritePrimaryHosts(TheQuoteHostList(0).primary, TheQuoteHostList(2).primary, programDir);
    bool ok = false;
    if (runCommSettings) {
        ok = runCommSettings();
    } else {
        CCommSettingsDlg dlg(this);
        ok = dlg.DoModal() == IDOK;
        // Remembered for SaveConfig, which writes it with the other choices.
        if (ok)
            m_level2Primary = dlg.Level2Primary();
    }
    if (!ok)
        return;
    // The settings may have changed both the option and the host lists, so each is read or shown
    // anew before the chooser is rebuilt from them.
    m_nlb = GetPrivateProfileIntA("Other", "NLB", 0, (userDir + "syscomm.ini").c_str()) != 0;
    FillHosts();
    m_hosts->setEnabled(!m_nlb);
    m_fastest->setChecked(m_nlb);
    MakeChooser();
}

void CHqLoginDlg::OnRegister()
{
    // Here registration happens on the web alone: the page opens if the configured address is a
    // web address, and no dialog follows in either case.
    if (m_cfg.onlyWebUser) {
        if (plat::IsWebAddress(m_cfg.webRegisterUrl))
            plat::OpenUrl(m_cfg.webRegisterUrl);
        return;
    }
    std::string user, password;
    if (registerUser) {
        if (!registerUser(user, password))
            return;
    } else {
        // Registration uses an agent of its own, so the verifier's connection is left alone.
        CSecureAgent agent;
        agent.LoadSecurityOptions((programDir + "connect.cfg").c_str());
        CRegisterUserDlg dlg(agent, AccountDialogConfigFrom(m_cfg), m_branches, programDir, this);
        const bool ok = dlg.DoModal() == IDOK;
        user = dlg.userName;
        password = dlg.password;
        // The dialog's copy is overwritten before the result is tested, so this also happens after
        // a cancel.
        std::fill(dlg.password.begin(), dlg.password.end(), '\0');
        if (!ok)
            return;
    }
    // The other kinds do not use the two fields, so the new account is filled in for kind 1 alone.
    if (m_kind == 1) {
        m_user->setText(Shown(user.substr(0, kUserMax)));
        m_password->setText(plat::DecodeText(936, password.substr(0, kPasswordMax).c_str()));
    }
    std::fill(password.begin(), password.end(), '\0');
    Status("新用户注册成功.");
    std::string text = m_cfg.hasWebRelation
        ? "新用户注册成功.您现在可以连接主站了.\n该用户可以同时登录本系统和网站."
        : "新用户注册成功.您现在可以连接主站了.";
    text += "\n进入行情系统后,请点击系统菜单下的用户信息项,填写您的其他相关信息.\n(如忘记用户名和密码可重新进行注册!)";
    AppMessageBox(GetSafeHwnd(), text.c_str(), MB_OK | MB_ICONINFORMATION);
}

void CHqLoginDlg::OnSpeedTest()
{
    int chosen = -1;
    if (runSpeedTest) {
        chosen = runSpeedTest();
    } else {
        CSpeedTestDlg dlg(this);
        dlg.hosts = &TheQuoteHostList(0);
        if (dlg.DoModal() == IDOK)
            chosen = dlg.ChosenHost();
    }
    // -1 stands for no choice. The upper bound matters too, as the index goes on into the global
    // host list.
    if (chosen < 0 || chosen >= TheQuoteHostList(0).count)
        return;
    // HostSelected moves the combo box and the primary host; OnHostChanged is still needed to
    // inform the chooser.
    HostSelected(chosen);
    OnHostChanged(chosen);
    // The user has just picked a host, so the one-time search for the fastest must not replace it.
    m_seq->searchFastestOnce = false;
    // Posted, not called, so the login starts after this click has been dealt with.
    PostMessage(GetSafeHwnd(), kMsgStartLogin, 0, 0);
}

// Translates window messages into calls on the sequence. Results that arrive after the end, or
// before a sequence exists, are dropped.
LRESULT CHqLoginDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgStartLogin:
    case kMsgConnectAttempt:
        StartLogin();
        return 0;
    case kMsgHqConnectResult: {
        // The link number comes in lParam here but in wParam for replies; the mask keeps it to 0
        // or 1.
        const int link = static_cast<int>(lParam) & 1;
        if (!m_seq || m_ended || !links[link])
            return 0;
        const bool ok = links[link]->CompleteConnect(static_cast<unsigned>(wParam)) == 1;
        if (ok) {
            const QDateTime now = QDateTime::currentDateTime();
            HqLoginSession& s = TheLoginSession();
            s.connectDate[link] = now.date().year() * 10000 + now.date().month() * 100 + now.date().day();
            // Packed as decimal digits: 9:07:05 is stored as 90705.
            s.connectTime[link] = now.time().hour() * 10000 + now.time().minute() * 100 + now.time().second();
            if (link == 0) {
                // A new quote connection discards the two cached files. With the error code passed
                // in, a file that is not there raises no exception.
                std::error_code ec;
                std::filesystem::remove(plat::ToNativePath(userDir + "hq_cache\\sz.TFZ"), ec);
                std::filesystem::remove(plat::ToNativePath(userDir + "hq_cache\\sh.TFZ"), ec);
            }
        }
        m_seq->OnConnectResult(link, ok);
        CheckEnd();
        return 0;
    }
    case kMsgHqReply: {
        const int link = static_cast<int>(wParam) & 1;
        if (!m_seq || m_ended || !links[link])
            return 0;
        const uint8_t* h = links[link]->headerArea();
        // The reply header holds the routing number in the 16 bits at byte 7 and the body length
        // at byte 14. The length is capped at kHqMaxReplyBody before the sequence relies on it.
        const int16_t routing = static_cast<int16_t>(HqGet16(h + 7));
        const int length = std::min<int>(HqGet16(h + 14), kHqMaxReplyBody);
        m_seq->OnReply(link, routing, links[link]->bodyArea(), length);
        CheckEnd();
        return 0;
    }
    // This message just shows the loss and frees the buttons; the sequence hears of it through
    // kMsgLoginLinkLostDone.
    case kMsgLoginLinkLost:
        Status("连接失败!");
        links[0]->Disconnect();
        EnableButtons();
        return 0;
    case kMsgLoginLinkLostDone:
        if (m_seq && !m_ended) {
            m_seq->OnLinkLost();
            CheckEnd();
        }
        return 0;
    case WM_TIMER:
        // Other timers, and the login's own once it has ended, go on to the base class.
        if (m_seq && !m_ended &&
            (wParam == kLoginTimerConnect0 || wParam == kLoginTimerReply0 || wParam == kLoginTimerConnect1 ||
             wParam == kLoginTimerReply1)) {
            m_seq->OnTimer(static_cast<int>(wParam));
            CheckEnd();
            return 0;
        }
        break;
    case kMsgRegister:
        OnRegister();
        return 0;
    case kMsgSpeedTest:
        OnSpeedTest();
        return 0;
    default:
        break;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// True means the attempt has begun. Its result arrives later as kMsgHqConnectResult.
bool CHqLoginDlg::Connect(int link, const std::string& host, int port)
{
    links[link]->SetHost(host.c_str(), port);
    return links[link]->Connect() == 1;
}

void CHqLoginDlg::Disconnect(int link) { links[link]->Disconnect(); }

void CHqLoginDlg::StartTimer(int id, int seconds)
{
    // At least one second: a value of 0 or below gives 1000 ms.
    SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(std::max(1, seconds)) * 1000u);
}

void CHqLoginDlg::StopTimer(int id) { KillTimer(static_cast<UINT_PTR>(id)); }

// The GBK original is kept in m_status and the history; the line on screen gets the converted
// text.
void CHqLoginDlg::Status(const std::string& text)
{
    m_status = text;
    m_statusHistory.push_back(text);
    m_statusLine->SetWindowText(ConvertText(text.c_str()));
    m_statusLine->update();
}

void CHqLoginDlg::Message(const std::string& text)
{
    AppMessageBox(GetSafeHwnd(), text.c_str(), MB_OK | MB_ICONERROR);
}

bool CHqLoginDlg::Ask(const std::string& text)
{
    return AppMessageBox(GetSafeHwnd(), text.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

bool CHqLoginDlg::OfferGuestLogin(const std::string& registeredCaption, const std::string& guestCaption)
{
    // The captions are display text already: only the question is converted.
    const std::string form = ConvertText(kVerifyGuestQuestion);
    // The first call measures the text, the second writes it into a buffer with room for the
    // terminator. A formatting error gives a negative n, which is treated as empty text.
    const int n = std::snprintf(nullptr, 0, form.c_str(), registeredCaption.c_str(), guestCaption.c_str());
    std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), form.c_str(), registeredCaption.c_str(), guestCaption.c_str());
    text.resize(static_cast<size_t>(std::max(n, 0)));
    // The text is already converted, so it goes straight to MessageBoxA. The second button, No, is
    // the default, so pressing Enter does not accept the guest login.
    return MessageBoxA(GetSafeHwnd(), text.c_str(), AppMessageBoxCaption(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Qt shows a busy animation when minimum and maximum are both 0, so the bar's range is at least 1:
// range 0 with position 5 appears as 1 of 1. m_progressMax keeps the requested range.
void CHqLoginDlg::Progress(int range, int position)
{
    m_progressMax = std::max(range, 0);
    m_progress->setRange(0, std::max(range, 1));
    m_progress->setValue(std::clamp(position, 0, std::max(range, 1)));
    m_progress->show();
}

// 9:30 gives 570. A minuteOfDay callback replaces the system clock.
int CHqLoginDlg::MinuteOfDay()
{
    if (minuteOfDay)
        return minuteOfDay();
    const QTime t = QTime::currentTime();
    return t.hour() * 60 + t.minute();
}

std::string CHqLoginDlg::LinkStatus(int link) { return links[link]->GetStatusText(); }

// The index is stored as the primary as it stands, so it must be valid for the host list. Setting
// the combo box here does not trigger OnHostChanged.
void CHqLoginDlg::HostSelected(int index)
{
    if (index >= 0 && index < m_hosts->count())
        m_hosts->setCurrentIndex(index);
    TheQuoteHostList(0).primary = index;
}

// Does nothing when the guest kind (0) is not offered. ApplyKind is called by hand because a
// selection made in code does not emit activated.
void CHqLoginDlg::SelectGuestKind()
{
    const int at = m_kinds->findData(0);
    if (at < 0)
        return;
    m_kinds->setCurrentIndex(at);
    ApplyKind();
}

void CHqLoginDlg::SaveConfig()
{
    LoginChoices c;
    c.quotePrimary = TheQuoteHostList(0).primary;
    // The extended host the sequence settled on takes precedence; a negative index means it has
    // none, and the list's primary is written instead.
    c.extPrimary = m_seq && m_seq->ExtendedHost() >= 0 ? m_seq->ExtendedHost() : TheQuoteHostList(2).primary;
    c.level2Primary = m_level2Primary;
    // An empty user name is stored as GUEST.
    c.userName = m_userName.empty() ? "GUEST" : m_userName;
    c.savePass = m_savePass;
    c.simpleMode = m_style == 0;
    c.nlb = m_nlb;
    WriteLoginChoices(c, programDir, userDir);
}

void CHqLoginDlg::RestoreHosts()
{
    // Before OnInitDialog has taken the copy there is nothing to put back.
    if (!m_savedHosts)
        return;
    for (int i = 0; i < 4; ++i)
        TheQuoteHostList(i) = m_savedHosts[i];
}

void CHqLoginDlg::paintEvent(QPaintEvent* event)
{
    plat::Dialog::paintEvent(event);
    QPainter p(this);
    const QRect area(0, 0, width(), kPictureHeight);
    if (!m_picture.isNull()) {
        // Drawn at its own size, not scaled to the dialog.
        p.drawImage(QPoint(0, 0), m_picture);
        return;
    }
    // The built-in picture: the product's name on a banner.
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0, QColor(0x12, 0x3a, 0x7a));
    g.setColorAt(1, QColor(0x3c, 0x8d, 0xd0));
    p.fillRect(area, g);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(area.adjusted(20, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft,
               Shown(m_cfg.titleName.empty() ? m_productName : m_cfg.titleName));
}

void CHqLoginDlg::mousePressEvent(QMouseEvent* event)
{
    const int pictureHeight = m_picture.isNull() ? kPictureHeight : m_picture.height();
    if (event->button() == Qt::LeftButton && event->position().y() < pictureHeight && !m_pictureUrl.empty()) {
        plat::OpenUrl(m_pictureUrl);
        return;
    }
    plat::Dialog::mousePressEvent(event);
}

void CHqLoginDlg::showEvent(QShowEvent* event)
{
    plat::Dialog::showEvent(event);
    if (!m_firstShow)
        return;
    // Showing the window again after hiding it must not start another login.
    m_firstShow = false;
    if (m_cfg.autoLogo || autoConnect || reconnectRequest) {
        reconnectRequest = false;
        // Posted so that the show event completes before the login begins.
        PostMessage(GetSafeHwnd(), kMsgStartLogin, 0, 0);
    }
}

void CHqLoginDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        plat::OpenUrl(plat::ToNativePath(programDir + "qorw.chm"));
        return;
    }
    plat::Dialog::keyPressEvent(event);
}
