/*
 * Edits one host in a small form. The caller sets kind, modify and, for a modify, the host's
 * fields before the dialog opens; OnInitDialog turns them into labels and field texts. OnOK checks
 * the input and writes it back to the same members, which the caller reads after IDOK. Texts cross
 * between GBK members and Unicode widgets in both directions.
 */
#include "terminal/linkdlg/hosts/HostEditDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/link/hosts/CommSettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QString ShownHostEditDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

struct KindTexts {
    int port;
    const char* nameLabel;
    const char* addressLabel;
};

// The row is kind - 1, so kind 4 gives the fourth row with port 7720. A kind outside 1 to 5, such
// as 0 or 9, falls back to the first row instead of reading past the table.
const KindTexts& TextsOf(int kind)
{
    static const KindTexts kKinds[] = {
        {7709, "行情主站名称:", "行情主站地址:"},
        {7708, "交易中心名称:", "交易中心地址:"},
        {7711, "资讯主站名称:", "资讯主站地址:"},
        {7720, "扩展行情名称:", "扩展行情地址:"},
        {7709, "Level2主站名称:", "Level2主站地址:"},
    };
    return kKinds[kind >= 1 && kind <= 5 ? kind - 1 : 0];
}

std::string Trimmed(const QString& s)
{
    return plat::EncodeText(936, s.trimmed());
}

} // namespace

CHostEditDlg::CHostEditDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"設置主站"_qs);
    auto* grid = new QGridLayout(this);
    m_nameLabel = new QLabel(this);
    SetItemId(m_nameLabel, IDC_NAME_LABEL);
    m_addressLabel = new QLabel(this);
    SetItemId(m_addressLabel, IDC_ADDRESS_LABEL);
    m_name = new QLineEdit(this);
    SetItemId(m_name, IDC_NAME);
    m_name->setMaxLength(kHostNameEditMax);
    m_address = new QLineEdit(this);
    SetItemId(m_address, IDC_ADDRESS);
    m_address->setMaxLength(kHostTextKept);
    m_port = new QLineEdit(this);
    SetItemId(m_port, IDC_PORT);
    m_port->setMaxLength(6);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 3);
    grid->addWidget(m_addressLabel, 1, 0);
    grid->addWidget(m_address, 1, 1);
    grid->addWidget(new QLabel(u"端口:"_qs, this), 1, 2);
    grid->addWidget(m_port, 1, 3);
    m_port->setFixedWidth(60);
    grid->addLayout(plat::OkCancelRow(this, u"確定"_qs).row, 2, 0, 1, 4);
}

int CHostEditDlg::DefaultPort(int kind)
{
    return TextsOf(kind).port;
}

BOOL CHostEditDlg::OnInitDialog()
{
    const KindTexts& t = TextsOf(kind);
    setWindowTitle(ShownHostEditDlg(modify ? "修改主站" : "添加主站"));
    m_nameLabel->setText(ShownHostEditDlg(t.nameLabel));
    m_addressLabel->setText(ShownHostEditDlg(t.addressLabel));
    // A modify shows the host's name as the list shows it.
    m_name->setText(ShownHostEditDlg(name.c_str()));
    // The address is decoded as plain GBK without the script conversion that the labels get,
    // matching the encoding used when OnOK reads it back.
    m_address->setText(plat::DecodeText(936, address.c_str()));
    // Adding to list kind 3 starts with port 7711; a modify shows the port handed in.
    m_port->setText(QString::number(modify ? port : t.port));
    m_name->setFocus();
    return TRUE;
}

void CHostEditDlg::OnOK()
{
    int value = 0;
    // Checks run port, address, name; the first that fails shows its message, moves the focus to
    // its field and keeps the dialog open.
    if (!ParsePortText(plat::EncodeText(936, m_port->text()), 1, 65535, &value)) {
        AppMessageBox(GetSafeHwnd(), "请输入一个介于1和65535之间的整数.", MB_ICONEXCLAMATION);
        m_port->setFocus();
        m_port->selectAll();
        return;
    }
    // Trimming comes before the test, so an address of blanks counts as empty.
    const std::string addr = Trimmed(m_address->text());
    if (addr.empty()) {
        AppMessageBox(GetSafeHwnd(), "主站地址不能为空!", MB_ICONWARNING);
        m_address->setFocus();
        return;
    }
    const std::string nm = Trimmed(m_name->text());
    if (nm.empty()) {
        AppMessageBox(GetSafeHwnd(), "主站名称不能为空!", MB_ICONWARNING);
        m_name->setFocus();
        return;
    }
    // The members change only after all three checks pass, so a refused or cancelled entry leaves
    // the caller's values untouched.
    name = nm;
    address = addr;
    port = value;
    EndDialog(IDOK);
}
