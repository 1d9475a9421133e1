/*
 * Edits one entry of the global host table and keeps the table and the ini file in step. The
 * caller sets entryNumber, relayMode and connectCfg after construction; OnInitDialog then fills
 * the fields from the table. OnOK checks the whole input before it changes the table, then writes
 * both places and closes. The relay mode changes only the wording, not the table or the keys used.
 */
#include "trading/shell/login/HostEntryDlg.h"
#include "trading/shell/controls/FormHelpers.h"

#include "platform/ini/Profile.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/controls/CheckedEdit.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"

#include "platform/gdi/Gdi.h"

#include <QPainter>

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kDefaultPort = 7708;

std::string FromEdit(const QLineEdit* e)
{
    // What the customer typed, back in the stored (GBK) form.
    const std::string big5 = wtshell::ToDisplayBytes(e->text().trimmed());
    return ConvertToGbkText(big5.c_str());
}

// The pattern takes the 1-based number with two digits: entry 3 and "Port%02d" give Port03.
void WriteHostKeyHostEntryDlg(const char* pattern, int number, const char* value, const char* file)
{
    char key[32];
    std::snprintf(key, sizeof(key), pattern, number);
    WritePrivateProfileStringA("WTHOST", key, value, file);
}


} // namespace

CHostEntryDlg::CHostEntryDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setFixedSize(300, 170);
    const char* texts[3] = {"网关名称:", "网关地址:", "网关端口:"};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(wtshell::DisplayText(texts[i]), this);
        PlaceDlgItem(m_labels[i], 1663 + i, 15, 15 + 30 * i, 80, 22);
    }
    m_name = new CCheckedEdit(0, this);
    m_name->setMaxLength(kNameLength);
    m_address = new CCheckedEdit(6, this);
    m_address->setMaxLength(kAddressLength);
    m_port = new CCheckedEdit(1, this);
    // Five digits reach up to 99999, so OnOK still has to check the range.
    m_port->setMaxLength(5);
    CCheckedEdit* edits[3] = {m_name, m_address, m_port};
    const int ids[3] = {IDC_NAME, IDC_ADDRESS, IDC_PORT};
    for (int i = 0; i < 3; ++i) {
        PlaceDlgItem(edits[i], ids[i], 100, 15 + 30 * i, 180, 22);
        edits[i]->installEventFilter(this);
    }
    m_statusLine = PlaceDlgItem(new QLabel(this), IDC_STATUS, 15, 140, 270, 22);
    auto* ok = new CDlgButton(this);
    ok->setText(wtshell::DisplayText("确定"));
    PlaceDlgItem(ok, IDOK, 60, 108, 75, 25);
    ok->setDefault(true);
    auto* cancel = new CDlgButton(this);
    cancel->setText(wtshell::DisplayText("取消"));
    PlaceDlgItem(cancel, IDCANCEL, 165, 108, 75, 25);
}

// Takes GBK text; null clears the line. The text is also kept unconverted for StatusText().
void CHostEntryDlg::SetStatus(const char* gbk)
{
    m_status = gbk ? gbk : "";
    m_statusLine->setText(wtshell::DisplayText(m_status));
}

BOOL CHostEntryDlg::OnInitDialog()
{
    // The constructor cannot know the mode yet, so it puts gateway wording in the labels and this
    // replaces it.
    if (relayMode) {
        const char* texts[3] = {"中继名称:", "中继地址:", "中继端口:"};
        for (int i = 0; i < 3; ++i)
            m_labels[i]->setText(wtshell::DisplayText(texts[i]));
        setWindowTitle(wtshell::DisplayText(entryNumber ? "修改中继" : "增加中继"));
    } else {
        setWindowTitle(wtshell::DisplayText(entryNumber ? "修改网关" : "增加网关"));
    }
    int port = kDefaultPort;
    // A number outside the table leaves name and address empty with the default port, which agrees
    // with OnOK treating it as a new entry. The lengths are bounded by 50 because a full field may
    // have no terminating zero.
    if (entryNumber > 0 && entryNumber <= g_hostTable.count) {
        const int i = entryNumber - 1;
        m_name->SetTextUnchecked(
            wtshell::DisplayText(wtshell::TrimWhite(std::string(g_hostTable.names[i], strnlen(g_hostTable.names[i], 50)))));
        m_address->SetTextUnchecked(QString::fromLatin1(
            wtshell::TrimWhite(std::string(g_hostTable.addresses[i], strnlen(g_hostTable.addresses[i], 50))).c_str()));
        port = g_hostTable.ports[i];
    }
    m_port->SetTextUnchecked(QString::number(port));
    SetStatus("就绪.");
    m_name->setFocus();
    return TRUE;
}

void CHostEntryDlg::OnOK()
{
    RestartIdleTimer();
    const std::string name = FromEdit(m_name);
    const std::string address = wtshell::TrimWhite(m_address->text().toStdString());
    if (name.empty()) {
        SetStatus(relayMode ? "请输入中继名称" : "请输入网关名称");
        m_name->setFocus();
        return;
    }
    if (address.empty()) {
        SetStatus(relayMode ? "请输入交易中继IP地址." : "请输入交易网关IP地址.");
        m_address->setFocus();
        return;
    }
    // A port the link cannot use is refused here, not written.
    bool portOk = false;
    const int port = m_port->text().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        SetStatus("请输入正确的端口号(1-65535)!");
        m_port->setFocus();
        m_port->selectAll();
        return;
    }
    // The limit on the table matters only when an entry is added; the entries of a full table can
    // still be changed.
    const bool adding = entryNumber <= 0 || entryNumber > g_hostTable.count;
    if (adding && g_hostTable.count >= kMaxWtHosts) {
        SetStatus(relayMode ? "交易中继已满,请先删除不用的中继!" : "交易网关已满,请先删除不用的网关!");
        return;
    }
    const char* file = connectCfg.c_str();
    // The count grows first and the new entry takes it as its number: with 3 hosts it becomes 4,
    // stored at index 3 under HostName04. From there adding and changing share the same code.
    if (adding) {
        ++g_hostTable.count;
        g_sslHostTable.count = g_hostTable.count;
        WritePrivateProfileStringA("WTHOST", "HostNum", std::to_string(g_hostTable.count).c_str(), file);
        entryNumber = g_hostTable.count;
        // A new entry has no SSL settings.
        const int i = entryNumber - 1;
        // The SSL table runs parallel to the host table by index, and this slot can still hold
        // values of an earlier entry.
        std::memset(g_sslHostTable.names[i], 0, 50);
        std::memset(g_sslHostTable.addresses[i], 0, 50);
        g_sslHostTable.ports[i] = 0;
    }
    const int i = entryNumber - 1;
    CopyTextField(g_hostTable.names[i], 50, name);
    CopyTextField(g_hostTable.addresses[i], 50, address);
    g_hostTable.ports[i] = uint16_t(port);
    WriteHostKeyHostEntryDlg("HostName%02d", entryNumber, name.c_str(), file);
    WriteHostKeyHostEntryDlg("IPAddress%02d", entryNumber, address.c_str(), file);
    char text[16];
    std::snprintf(text, sizeof(text), "%u", unsigned(port));
    WriteHostKeyHostEntryDlg("Port%02d", entryNumber, text, file);
    EndDialog(IDOK);
}

bool CHostEntryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Selecting waits for the event loop, because the mouse press that brought the focus would
        // otherwise place the cursor and undo it. With the edit as context the call lapses if the
        // edit is gone.
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, e, [e] { e->selectAll(); });
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        RestartIdleTimer();
        if (ShowHelpForKey(key))
            return true;
        // Enter in the port field is not taken here and goes on to the usual key handling, as does
        // Up in the name field.
        const bool forward = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down;
        if (watched == m_name && forward) {
            m_address->setFocus();
            return true;
        }
        if (watched == m_address && forward) {
            m_port->setFocus();
            return true;
        }
        if (key == Qt::Key_Up && (watched == m_address || watched == m_port)) {
            (watched == m_address ? static_cast<QWidget*>(m_name) : m_address)->setFocus();
            return true;
        }
    }
    return plat::Dialog::eventFilter(watched, event);
}

void CHostEntryDlg::paintEvent(QPaintEvent* event)
{
    plat::Dialog::paintEvent(event);
    // Painted after the base class so that it covers the base's background; the child controls are
    // drawn later, on top.
    wtshell::PaintSchemeBack(this);
}
