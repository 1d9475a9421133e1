/*
 * Edits the host table, the SSL switch and the proxy route, moving them between global state, the
 * controls and two ini files. OnInitDialog copies the globals into the controls and then runs the
 * toggle handlers, the last of which fills the host list. Adding, changing and deleting hosts take
 * effect at once, while route choices wait for OnOK, which checks the input before storing any of
 * it. g_hostTable and g_sslHostTable are parallel: one index means the same entry in both, so they
 * must be changed together. List items carry that index as their data, because the SSL view leaves
 * entries out.
 */
#include "trading/shell/login/CommSettingDlg.h"
#include "trading/shell/controls/FormHelpers.h"

#include "platform/ini/Profile.h"
#include "platform/thread/Tick.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/controls/CheckedEdit.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/login/HostEntryDlg.h"
#include "trading/shell/login/LoginDialogs.h"
#include "trading/shell/ShellEnv.h"

#include "platform/gdi/Gdi.h"

#include <QPainter>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

// In milliseconds and shared by all instances. OnOK waits the full value, OnSslSettings two thirds
// of it, so 3000 gives 2000 there; zero or less skips both waits.
int CCommSettingDlg::s_helperWaitMs = 3000;

namespace {

// Ids for the captions beside the proxy edits, needed so that EnableItem and ShowItem can switch
// each caption together with its edit.
constexpr int kLabelAddress = 1664;
constexpr int kLabelPort = 1665;
constexpr int kLabelUser = 1666;
constexpr int kLabelPassword = 1667;

// The host entry dialog, number 0 for a new entry; IDOK once stored.
int RunEntryDialog(int entryNumber, bool relay, const std::string& connectCfg, QWidget* parent)
{
    return RunRoutedDialog(LoginDialogsOrTrace("host entry"), &LoginDialogs::HostEntry, parent,
                           [&](CHostEntryDlg& dlg) {
                               // Counted from 1, one above the table index, because 0 is taken to
                               // mean a new entry.
                               dlg.entryNumber = entryNumber;
                               dlg.relayMode = relay;
                               dlg.connectCfg = connectCfg;
                           });
}

// Text of a fixed-size char field. The length is bounded by size, so a field filled to its last
// byte without a terminator is still read within its limits.
std::string Field(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

void WriteInt(const char* section, const char* key, int value, const char* file)
{
    WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), file);
}

// Writes one numbered key of the WTHOST section. The pattern must hold exactly one int conversion:
// "HostName%02d" with number 3 gives HostName03. Numbers here start at 1, table indexes at 0.
void WriteHostKey(const char* pattern, int number, const char* value, const char* file)
{
    char key[32];
    std::snprintf(key, sizeof(key), pattern, number);
    WritePrivateProfileStringA("WTHOST", key, value, file);
}

// A dotted IPv4 address of four numbers up to 255.
bool IsDottedAddress(const std::string& text)
{
    // A value of -1 means no digit has been seen since the last point, which is how empty parts
    // such as in "1..2" are caught.
    int parts = 0, value = -1;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c == '.') {
            if (value < 0 || ++parts > 4)
                return false;
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Checked after each digit, so a long run of digits is refused at once and value
            // cannot overflow.
            if (value > 255)
                return false;
        } else {
            return false;
        }
    }
    return parts == 4;
}

// The port of an edit: 1 to 65535, else 0.
int PortOf(const QLineEdit* e)
{
    // Empty or non-numeric text leaves ok false, and a number such as 70000 fails the range test;
    // both give 0, which callers read as "no usable port".
    bool ok = false;
    const int port = e->text().trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}


} // namespace

// Builds the fixed layout and connects the handlers; settings are not read until OnInitDialog. The
// handlers hang on clicked, which setChecked does not emit, so ticking a box from code changes no
// other control.
CCommSettingDlg::CCommSettingDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("通讯设置"));
    setFixedSize(400, 395);
    auto label = [this](int id, const char* gbk, int x, int y, int w = 80) {
        auto* l = new QLabel(wtshell::DisplayText(gbk), this);
        if (id)
            SetItemId(l, id);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    label(IDC_HOSTS_LABEL, "交易网关:", 15, 15);
    m_hosts = new QComboBox(this);
    SetItemId(m_hosts, IDC_HOSTS);
    m_hosts->setGeometry(100, 15, 285, 22);
    auto button = [this](int id, const char* gbk, int x, int y, int w = 90) {
        auto* b = new CDlgButton(this);
        b->setText(wtshell::DisplayText(gbk));
        SetItemId(b, id);
        b->setGeometry(x, y, w, 25);
        return b;
    };
    QObject::connect(button(IDC_ADD, "增加网关", 100, 45), &QPushButton::clicked, this, [this] { OnAdd(); });
    QObject::connect(button(IDC_MODIFY, "修改网关", 197, 45), &QPushButton::clicked, this, [this] { OnModify(); });
    QObject::connect(button(IDC_DELETE, "删除网关", 294, 45), &QPushButton::clicked, this, [this] { OnDelete(); });

    m_ssl = new QCheckBox(wtshell::DisplayText("启用DirORE安全代理"), this);
    SetItemId(m_ssl, IDC_SSL);
    m_ssl->setGeometry(15, 80, 200, 22);
    QObject::connect(m_ssl, &QCheckBox::clicked, this, [this] { OnSslToggled(); });
    QObject::connect(button(IDC_SSL_SETTINGS, "SSl 设置", 294, 80), &QPushButton::clicked, this,
                     [this] { OnSslSettings(); });

    // Only a frame: the proxy controls are children of the dialog, not of the group, so their
    // coordinates are relative to the dialog. They are created after the frame and therefore lie
    // above it.
    auto* group = new QGroupBox(wtshell::DisplayText("代理服务"), this);
    group->setGeometry(10, 110, 380, 230);
    m_proxy = new QCheckBox(wtshell::DisplayText("使用代理上网"), this);
    SetItemId(m_proxy, IDC_PROXY);
    m_proxy->setGeometry(20, 130, 200, 22);
    QObject::connect(m_proxy, &QCheckBox::clicked, this, [this] { OnProxyToggled(); });
    const char* typeNames[3] = {"SOCK4协议", "SOCK5协议", "HTTP代理"};
    const int typeIds[3] = {IDC_SOCKS4, IDC_SOCKS5, IDC_HTTP};
    // The position in m_types is the stored sockType: 0 for SOCKS4, 1 for SOCKS5, 2 for HTTP.
    // Reordering the buttons would change the meaning of saved settings. Sharing one parent also
    // makes them exclude each other.
    for (int i = 0; i < 3; ++i) {
        m_types[i] = new QRadioButton(wtshell::DisplayText(typeNames[i]), this);
        SetItemId(m_types[i], typeIds[i]);
        m_types[i]->setGeometry(20 + 120 * i, 158, 115, 22);
        QObject::connect(m_types[i], &QRadioButton::clicked, this, [this] { OnTypeChosen(); });
    }
    label(kLabelAddress, "代理地址:", 20, 188);
    m_address = new CCheckedEdit(7, this);
    SetItemId(m_address, IDC_PROXY_ADDRESS);
    m_address->setGeometry(100, 188, 150, 22);
    label(kLabelPort, "端口:", 260, 188, 40);
    m_port = new CCheckedEdit(1, this);
    SetItemId(m_port, IDC_PROXY_PORT);
    m_port->setMaxLength(5);
    m_port->setGeometry(300, 188, 75, 22);
    label(kLabelUser, "用户名:", 20, 218);
    m_user = new CCheckedEdit(0, this);
    SetItemId(m_user, IDC_PROXY_USER);
    m_user->setGeometry(100, 218, 275, 22);
    label(kLabelPassword, "密码:", 20, 248);
    m_password = new CCheckedEdit(3, this);
    SetItemId(m_password, IDC_PROXY_PASSWORD);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(100, 248, 275, 22);
    for (CCheckedEdit* e : {m_address, m_user, m_password})
        e->setMaxLength(kTextLength);
    // Only these two edits go through eventFilter, which limits the characters that can be typed.
    m_address->installEventFilter(this);
    m_port->installEventFilter(this);

    m_universal = new QCheckBox(wtshell::DisplayText("启用QorISA代理中转服务"), this);
    SetItemId(m_universal, IDC_UNIVERSAL);
    m_universal->setGeometry(20, 280, 250, 22);
    QObject::connect(m_universal, &QCheckBox::clicked, this, [this] { OnUniversalToggled(); });
    m_universalHost = new CCheckedEdit(0, this);
    SetItemId(m_universalHost, IDC_UNIVERSAL_HOST);
    m_universalHost->setMaxLength(kTextLength);
    m_universalHost->setGeometry(20, 308, 240, 22);
    label(IDC_UNIVERSAL_COLON, ":", 265, 308, 10);
    m_universalPort = new CCheckedEdit(1, this);
    SetItemId(m_universalPort, IDC_UNIVERSAL_PORT);
    m_universalPort->setGeometry(280, 308, 95, 22);
    // Stays disabled, since OnUniversalToggled leaves the port out. The number shown comes from
    // the settings, or is 443.
    m_universalPort->setEnabled(false);

    button(IDOK, "确定", 100, 355, 90)->setDefault(true);
    button(IDCANCEL, "取消", 210, 355, 90);
}

// Fills the dialog from global state. The public fields must be set before this runs: relayMode is
// read here, and a path left empty takes the client's own.
BOOL CCommSettingDlg::OnInitDialog()
{
    if (connectCfg.empty())
        connectCfg = g_clientConfig.connectCfg;
    if (newmodemIni.empty())
        newmodemIni = g_clientConfig.newmodemIni;
    if (programFolder.empty())
        programFolder = g_clientConfig.programFolder;
    // Relay mode changes wording here and is passed on to the entry dialog; the host tables and
    // ini keys used in this class stay the same.
    if (relayMode) {
        SetDlgItemText(IDC_HOSTS_LABEL, ConvertToBig5Text("交易中继:"));
        SetDlgItemText(IDC_ADD, ConvertToBig5Text("增加中继"));
        SetDlgItemText(IDC_MODIFY, ConvertToBig5Text("修改中继"));
        SetDlgItemText(IDC_DELETE, ConvertToBig5Text("删除中继"));
    }
    // Hidden here and kept hidden, as OnSslToggled shows these controls again only when
    // g_hasVedIredu is set.
    if (!g_hasVedIredu) {
        for (int id : {int(IDC_UNIVERSAL), int(IDC_UNIVERSAL_HOST), int(IDC_UNIVERSAL_PORT), int(IDC_UNIVERSAL_COLON)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    if (!g_clientConfig.hasSsl) {
        ShowItem(IDC_SSL, false);
        ShowItem(IDC_SSL_SETTINGS, false);
        EnableItem(IDC_SSL_SETTINGS, false);
    }
    if (g_clientConfig.forbidOtherHost) {
        for (int id : {int(IDC_ADD), int(IDC_MODIFY), int(IDC_DELETE)}) {
            EnableItem(id, false);
            ShowItem(id, false);
        }
    }
    // Either flag ticks the box, but only where SSL is available at all; OnOK later writes the
    // same value to both.
    m_ssl->setChecked(g_clientConfig.hasSsl && (g_wtRoute.sslOn || g_clientConfig.useSsl));
    // The settings in memory, texts trimmed.
    const WtProxySettings& p = g_proxySettings;
    m_proxy->setChecked(p.hasProxy != 0);
    // A stored type outside 0 to 2, such as the -1 that OnOK keeps for "none ticked", leaves all
    // three buttons clear.
    for (int i = 0; i < 3; ++i)
        m_types[i]->setChecked(p.sockType == i);
    m_address->SetTextUnchecked(QString::fromStdString(wtshell::TrimWhite(Field(p.proxyIp, sizeof p.proxyIp))));
    m_port->SetTextUnchecked(p.proxyPort > 0 ? QString::number(p.proxyPort) : QString());
    m_user->SetTextUnchecked(wtshell::DisplayText(wtshell::TrimWhite(Field(p.proxyUser, sizeof p.proxyUser))));
    {
        std::string pass = wtshell::TrimWhite(Field(p.proxyPass, sizeof p.proxyPass));
        m_password->SetTextUnchecked(QString::fromLatin1(pass.c_str()));
        // The edit has its own copy by now. The string's destructor would release its memory
        // without overwriting it, so the bytes are wiped first.
        OPENSSL_cleanse(pass.data(), pass.size());
    }
    if (g_hasVedIredu) {
        m_universal->setChecked(p.buse != 0);
        m_universalHost->SetTextUnchecked(QString::fromStdString(wtshell::TrimWhite(Field(p.ip, sizeof p.ip))));
        m_universalPort->SetTextUnchecked(QString::number(p.port > 0 ? p.port : 443));
    } else {
        m_universalPort->SetTextUnchecked(QStringLiteral("443"));
    }
    if (m_proxy->isChecked())
        OnTypeChosen();
    // The setChecked calls above ran no handler, so the dependent controls are brought into line
    // by hand. OnSslToggled must run even with the box clear, because it is what fills the host
    // list.
    OnUniversalToggled();
    OnProxyToggled();
    OnSslToggled();
    RestartIdleTimer();
    return TRUE;
}

// The ticked button's index, which is the stored sockType, or -1 if none is ticked.
int CCommSettingDlg::ProxyType() const
{
    for (int i = 0; i < 3; ++i)
        if (m_types[i]->isChecked())
            return i;
    return -1;
}

void CCommSettingDlg::EnableProxyCredentials(bool on)
{
    for (int id : {int(IDC_PROXY_USER), int(IDC_PROXY_PASSWORD), kLabelUser, kLabelPassword})
        EnableItem(id, on);
}

// Enables the type, address and port controls along with the proxy box. User name and password
// also depend on the type: they are off for type 0 (SOCKS4) and on for the others, including -1
// when no type is chosen yet.
void CCommSettingDlg::OnProxyToggled()
{
    const bool on = m_proxy->isChecked();
    for (int id : {int(IDC_SOCKS4), int(IDC_SOCKS5), int(IDC_HTTP), int(IDC_PROXY_ADDRESS), int(IDC_PROXY_PORT),
                   kLabelAddress, kLabelPort})
        EnableItem(id, on);
    if (on && g_hasVedIredu)
        EnableItem(IDC_UNIVERSAL, true);
    EnableProxyCredentials(on && ProxyType() != 0);
}

void CCommSettingDlg::OnTypeChosen()
{
    EnableProxyCredentials(ProxyType() != 0);
}

void CCommSettingDlg::OnUniversalToggled()
{
    const bool on = m_universal->isChecked();
    EnableItem(IDC_UNIVERSAL_HOST, on);
    EnableItem(IDC_UNIVERSAL_COLON, on);
}

// Swaps the view between the SSL helper and the proxies: with SSL on the proxy controls are
// hidden, but they keep their contents. The host list is rebuilt because SSL narrows it to entries
// with an SSL address.
void CCommSettingDlg::OnSslToggled()
{
    const bool on = m_ssl->isChecked();
    for (int id : {int(IDC_PROXY), int(IDC_SOCKS4), int(IDC_SOCKS5), int(IDC_HTTP), kLabelAddress, kLabelPort,
                   int(IDC_PROXY_ADDRESS), int(IDC_PROXY_PORT), int(IDC_PROXY_USER), int(IDC_PROXY_PASSWORD),
                   kLabelUser, kLabelPassword})
        ShowItem(id, !on);
    if (g_hasVedIredu)
        for (int id : {int(IDC_UNIVERSAL), int(IDC_UNIVERSAL_HOST), int(IDC_UNIVERSAL_PORT), int(IDC_UNIVERSAL_COLON)})
            ShowItem(id, !on);
    EnableItem(IDC_SSL_SETTINGS, on);
    FillHosts();
}

// Rebuilds the list from the tables and chooses an item. Without SSL that is the current host, or
// the first item if the current one is not found; with SSL it is the first item.
void CCommSettingDlg::FillHosts()
{
    const bool ssl = m_ssl->isChecked();
    m_hosts->clear();
    // Keeps the loop inside the fixed arrays even if the stored count is negative or too large.
    const int count = std::clamp(g_hostTable.count, 0, kMaxWtHosts);
    for (int i = 0; i < count; ++i) {
        if (ssl && g_sslHostTable.addresses[i][0] == 0)
            continue;
        // The table index goes along as item data, since list positions differ once entries are
        // skipped. If only entries 0 and 2 have SSL addresses, list item 1 carries index 2.
        m_hosts->addItem(wtshell::DisplayText(Field(g_hostTable.names[i], 50)), i);
    }
    if (m_hosts->count() == 0)
        return;
    int select = 0;
    if (!ssl)
        select = std::max(0, m_hosts->findData(g_hostTable.current));
    m_hosts->setCurrentIndex(select);
}

// Translates the list position into a table index. An empty list, or an index at or beyond the
// present count, gives -1, so callers can use any other result directly on the tables.
int CCommSettingDlg::SelectedHost() const
{
    const int item = m_hosts->currentIndex();
    const int host = item < 0 ? -1 : m_hosts->itemData(item).toInt();
    return host >= 0 && host < g_hostTable.count ? host : -1;
}

void CCommSettingDlg::OnAdd()
{
    RestartIdleTimer();
    if (RunEntryDialog(0, relayMode, connectCfg, this) != IDOK)
        return;
    // With SSL on, the list holds only entries that have an SSL address and is left as it is; the
    // next FillHosts includes the new entry if it has one.
    if (m_ssl->isChecked())
        return;
    // Read after the entry dialog returns, because a new entry is expected as the last one of the
    // grown table.
    const int host = g_hostTable.count - 1;
    m_hosts->addItem(wtshell::DisplayText(Field(g_hostTable.names[host], 50)), host);
    m_hosts->setCurrentIndex(m_hosts->count() - 1);
}

void CCommSettingDlg::OnModify()
{
    RestartIdleTimer();
    // Position and table index are kept apart: the position finds the item to relabel, the index
    // finds the entry, and under SSL the two can differ.
    const int item = m_hosts->currentIndex();
    const int host = SelectedHost();
    if (host < 0)
        return;
    if (RunEntryDialog(host + 1, relayMode, connectCfg, this) != IDOK)
        return;
    m_hosts->setItemText(item, wtshell::DisplayText(Field(g_hostTable.names[host], 50)));
    m_hosts->setCurrentIndex(item);
}

// Removes the chosen entry, after a confirmation, from the list, both tables and the ini file.
// Example: with four entries and host 1 chosen, count becomes 3, entries 2 and 3 move down to 1
// and 2, slot 3 is cleared, keys 02 and 03 are rewritten and keys 04 blanked.
void CCommSettingDlg::OnDelete()
{
    RestartIdleTimer();
    const int item = m_hosts->currentIndex();
    const int host = SelectedHost();
    if (host < 0)
        return;
    char question[160];
    std::snprintf(question, sizeof(question), relayMode ? "确定要删除交易中继 %s 吗?" : "确定要删除交易网关 %s 吗?",
                  Field(g_hostTable.names[host], 50).c_str());
    if (ShowTradeMessageBox(question, "删除提示", 1, 32, 0) != IDOK)
        return;
    const char* file = connectCfg.c_str();
    m_hosts->removeItem(item);
    // Items behind the deleted entry must follow the tables as they close up. Item data 0, 2, 3
    // becomes 0, 1, 2 when entry 1 goes; otherwise SelectedHost would return the wrong entry.
    for (int i = 0; i < m_hosts->count(); ++i) {
        const int data = m_hosts->itemData(i).toInt();
        if (data > host)
            m_hosts->setItemData(i, data - 1);
    }
    // From here on count is both the new number of entries and the index of the slot that becomes
    // free at the end.
    const int count = g_hostTable.count - 1;
    g_hostTable.count = g_sslHostTable.count = count;
    WriteInt("WTHOST", "HostNum", count, file);
    // Selects the item that moved into the deleted one's place, or the first item if the last one
    // was deleted.
    if (m_hosts->count() > 0)
        m_hosts->setCurrentIndex(item < m_hosts->count() ? item : 0);
    // Close the gap in both tables; the SSL settings move with their entry.
    for (int i = host; i < count; ++i) {
        std::memcpy(g_hostTable.names[i], g_hostTable.names[i + 1], 50);
        std::memcpy(g_hostTable.addresses[i], g_hostTable.addresses[i + 1], 50);
        g_hostTable.ports[i] = g_hostTable.ports[i + 1];
        std::memcpy(g_sslHostTable.names[i], g_sslHostTable.names[i + 1], 50);
        std::memcpy(g_sslHostTable.addresses[i], g_sslHostTable.addresses[i + 1], 50);
        g_sslHostTable.ports[i] = g_sslHostTable.ports[i + 1];
    }
    // The last slot still holds a copy of the entry that moved down, or the deleted entry itself
    // if that was the last.
    for (WtHostTable* t : {&g_hostTable, &g_sslHostTable}) {
        std::memset(t->names[count], 0, 50);
        std::memset(t->addresses[count], 0, 50);
        t->ports[count] = 0;
    }
    if (g_hostTable.current >= count)
        g_hostTable.current = 0;
    char port[16];
    // Entries before the deleted one kept their number, so only the keys from its position onward
    // are rewritten.
    for (int i = host; i < count; ++i) {
        const int n = i + 1;
        WriteHostKey("HostName%02d", n, Field(g_hostTable.names[i], 50).c_str(), file);
        WriteHostKey("IPAddress%02d", n, Field(g_hostTable.addresses[i], 50).c_str(), file);
        std::snprintf(port, sizeof(port), "%u", unsigned(g_hostTable.ports[i]));
        WriteHostKey("Port%02d", n, port, file);
        if (g_sslHostTable.addresses[i][0]) {
            WriteHostKey("SSLHostName%02d", n, Field(g_sslHostTable.names[i], 50).c_str(), file);
            WriteHostKey("SSLIPAddress%02d", n, Field(g_sslHostTable.addresses[i], 50).c_str(), file);
            std::snprintf(port, sizeof(port), "%u", unsigned(g_sslHostTable.ports[i]));
            WriteHostKey("SSLPort%02d", n, port, file);
        } else {
            // Written even without an SSL address, because these keys may still hold the values of
            // the entry that had this number before.
            WriteHostKey("SSLHostName%02d", n, "", file);
            WriteHostKey("SSLIPAddress%02d", n, "", file);
            WriteHostKey("SSLPort%02d", n, "", file);
        }
    }
    // The key number of the freed slot: index count, plus 1 because keys start at 1.
    const int vacated = count + 1;
    for (const char* pattern : {"HostName%02d", "IPAddress%02d", "Port%02d", "SSLHostName%02d", "SSLIPAddress%02d",
                                "SSLPort%02d"})
        WriteHostKey(pattern, vacated, "", file);
}

// Starts the helper program with its settings argument, then blocks this thread for two thirds of
// the wait.
void CCommSettingDlg::OnSslSettings()
{
    RestartIdleTimer();
    wtshell::StartShellProgram(programFolder + "Dirore.exe", {"wqhoqmkf"});
    if (s_helperWaitMs > 0)
        Sleep(DWORD(s_helperWaitMs * 2 / 3));
}

// Checks the input, then stores the route in memory and in the files. Each refused check shows a
// message, puts the focus on the field and returns with the dialog still open and nothing changed.
void CCommSettingDlg::OnOK()
{
    RestartIdleTimer();
    // Proxy fields are checked only when the proxy will be used; with SSL on they are hidden, and
    // the user could not correct them.
    const bool proxyOn = m_proxy->isChecked() && !m_ssl->isChecked();
    const std::string address = wtshell::TrimWhite(m_address->text().toStdString());
    const int port = PortOf(m_port);
    // A proxy the link cannot reach is refused before anything is written.
    if (proxyOn && !IsDottedAddress(address)) {
        ShowTradeMessageBox("请输入正确的代理服务器地址!", "提示", 0, 48, 0);
        m_address->setFocus();
        return;
    }
    if (proxyOn && port == 0) {
        ShowTradeMessageBox("请输入正确的代理端口号(1-65535)!", "提示", 0, 48, 0);
        m_port->setFocus();
        return;
    }
    const bool universalOn = g_hasVedIredu && m_universal->isChecked();
    const std::string universalHost = wtshell::TrimWhite(m_universalHost->text().toStdString());
    // An empty or out-of-range port falls back to 443 and is not refused.
    const int universalPort = PortOf(m_universalPort) ? PortOf(m_universalPort) : 443;
    if (universalOn && universalHost.empty()) {
        ShowTradeMessageBox("请输入代理中转服务器地址!", "提示", 0, 48, 0);
        m_universalHost->setFocus();
        return;
    }
    const char* cfg = connectCfg.c_str();
    const int host = SelectedHost();
    // With no host chosen, the previous current host and PrimaryHost stay. PrimaryHost holds the
    // table index, from 0, unlike the numbered keys: the entry under HostName01 is PrimaryHost 0.
    if (host >= 0) {
        g_hostTable.current = g_sslHostTable.current = host;
        WriteInt("WTHOST", "PrimaryHost", host, cfg);
    }
    const int ssl = g_clientConfig.hasSsl && m_ssl->isChecked() ? 1 : 0;
    g_clientConfig.useSsl = ssl;
    g_wtRoute.sslOn = ssl;
    WritePrivateProfileStringA("OTHER", "UseSSL", ssl ? "1" : "0", newmodemIni.c_str());

    const int type = ProxyType();
    const std::string user = ConvertToGbkText(wtshell::ToDisplayBytes(m_user->text().trimmed()).c_str());
    std::string password = m_password->text().trimmed().toStdString();
    WtProxySettings& p = g_proxySettings;
    p.hasProxy = m_proxy->isChecked() ? 1 : 0;
    // Kept as -1 when no type is ticked, here and in the file, so the dialog opens the same way
    // next time; only the route gets the replacement value.
    p.sockType = type;
    // Can be 0 here only when the proxy is off or SSL is on; OnInitDialog then shows an empty box.
    p.proxyPort = port;
    CopyTextField(p.proxyIp, sizeof p.proxyIp, address);
    CopyTextField(p.proxyUser, sizeof p.proxyUser, user);
    CopyTextField(p.proxyPass, sizeof p.proxyPass, password);
    g_wtRoute.proxyOn = p.hasProxy;
    // No type ticked: the connection takes HTTP.
    g_wtRoute.sockType = type < 0 ? 2 : type;
    g_wtRoute.proxyHost = address;
    g_wtRoute.proxyPort = uint16_t(port);
    g_wtRoute.proxyUser = user;
    g_wtRoute.proxyPassword = password;
    WriteInt("PROXY", "HasProxy", p.hasProxy, cfg);
    WriteInt("PROXY", "SockType", type, cfg);
    WritePrivateProfileStringA("PROXY", "ProxyIP", address.c_str(), cfg);
    char portText[16];
    std::snprintf(portText, sizeof(portText), "%u", unsigned(port));
    WritePrivateProfileStringA("PROXY", "ProxyPort", portText, cfg);
    WritePrivateProfileStringA("PROXY", "ProxyUser", user.c_str(), cfg);
    std::string sealed;
    // A password that cannot be sealed is not written at all.
    if (!SealProxyPassword(password, sealed))
        sealed.clear();
    WritePrivateProfileStringA("PROXY", "ProxyPass", sealed.c_str(), cfg);
    // Clears this working copy and the edit. g_proxySettings and g_wtRoute received their own
    // copies above, which the connection reads.
    OPENSSL_cleanse(password.data(), password.size());
    m_password->SetTextUnchecked(QString());

    // Without this feature its controls are hidden, so the stored values in memory and in the file
    // are left untouched.
    if (g_hasVedIredu) {
        p.buse = universalOn ? 1 : 0;
        CopyTextField(p.ip, sizeof p.ip, universalHost);
        p.port = universalPort;
        g_wtRoute.universalOn = p.buse;
        g_wtRoute.universalHost = universalHost;
        g_wtRoute.universalPort = uint16_t(universalPort);
        WriteInt("VEDIREDU", "buse", p.buse, cfg);
        WritePrivateProfileStringA("VEDIREDU", "IP", universalHost.c_str(), cfg);
        WriteInt("VEDIREDU", "PORT", universalPort, cfg);
    }
    // Comes after all settings are stored. The wait gives the helper time to start before the
    // dialog closes and the caller goes on; it blocks the interface thread.
    if (ssl) {
        wtshell::StartShellProgram(programFolder + "Dirore.exe", {});
        if (s_helperWaitMs > 0)
            Sleep(DWORD(s_helperWaitMs));
    }
    EndDialog(IDOK);
}

// Filters typing in the proxy address and port. Returning true swallows the key; keys that pass go
// on to the base class. Pasted text is not examined here, which is one reason OnOK checks both
// fields again.
bool CCommSettingDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        RestartIdleTimer();
        if (ShowHelpForKey(k->key()))
            return true;
        const QString t = k->text();
        // Control keys carry no printable text, so Backspace, arrows and shortcuts pass.
        if (t.size() == 1 && t[0].isPrint()) {
            const QChar c = t[0];
            // The address takes digits and points, the port digits.
            const bool ok = c.isDigit() && c.unicode() < 0x80 ? true : (watched == m_address && c == u'.');
            if (!ok)
                return true;
        }
    }
    return plat::Dialog::eventFilter(watched, event);
}

void CCommSettingDlg::paintEvent(QPaintEvent* event)
{
    plat::Dialog::paintEvent(event);
    // Painted after the base class, so the scheme's background covers what that drew.
    wtshell::PaintSchemeBack(this);
}
