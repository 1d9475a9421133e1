/*
 * Builds two small modal dialogs with fixed pixel layouts. In the first, either button goes
 * through one path: the page address is chosen from the page mode and the button, checked to be a
 * web address, then handed to the desktop opener if one is provided. The second keeps its code
 * edit open until exactly ten characters are typed, and fills its result only when it closes with
 * IDOK.
 */
#include "trading/shell/certs/AuthPwdManageDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/sys/Process.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/DesktopOpeners.h"
#include "trading/shell/ShellEnv.h"

// Returns a reference, so an assignment through it changes the host for every later PageOf call in
// page mode 0.
std::string& CAuthPwdManageDlg::FixedPageHost()
{
    static std::string host = "https://www.havrik.com/";
    return host;
}

CAuthPwdManageDlg::CAuthPwdManageDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("口令管理"));
    setFixedSize(300, 120);
    QObject::connect(AddDlgButton(this, IDC_APPLY, "申 请 口 令", 30, 20, 110), &QPushButton::clicked, this,
                     [this] { OnApply(); });
    QObject::connect(AddDlgButton(this, IDC_CHANGE, "修 改 口 令", 160, 20, 110), &QPushButton::clicked, this,
                     [this] { OnChange(); });
    m_status = new CLinkStatic(this, 0, CLinkStatic::Kind::Link);
    SetItemId(m_status, IDC_STATUS);
    m_status->setGeometry(30, 70, 240, 20);
    m_status->SetTextColour(RGB(0, 0, 255));
    QPalette p = palette();
    p.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(1)));
    setPalette(p);
    setAutoFillBackground(true);
}

// The status text depends on pageMode, so the caller must set the mode before the dialog
// initialises.
BOOL CAuthPwdManageDlg::OnInitDialog()
{
    m_status->SetWindowTextFromString(ConvertToBig5Text(pageMode == 1 ? "就绪." : "请点击进入Havrik网站."));
    m_status->show();
    return TRUE;
}

std::string CAuthPwdManageDlg::PageOf(int button) const
{
    if (pageMode == 1)
        return button == IDC_APPLY ? applyPage : changePage;
    // The page name is appended with no separator, so the host must end with a slash. Any button
    // other than IDC_APPLY gets the change page.
    return FixedPageHost() + (button == IDC_APPLY ? "static_pin.asp?sys=31" : "static_pin.asp?sys=32");
}

void CAuthPwdManageDlg::Open(int button)
{
    const std::string url = PageOf(button);
    // The pages come from the broker's settings: only web addresses are
    // handed to the desktop, never a program or a local file.
    if (!plat::IsWebAddress(url))
        return;
    if (DesktopOpeners* openers = DesktopOpenersOrTrace("password page"))
        openers->OpenWebAddress(url);
}

void CAuthPwdManageDlg::OnApply()
{
    Open(IDC_APPLY);
}

void CAuthPwdManageDlg::OnChange()
{
    Open(IDC_CHANGE);
}

void CAuthPwdManageDlg::keyPressEvent(QKeyEvent* event)
{
    if (!ShowHelpForKey(event->key()))
        plat::Dialog::keyPressEvent(event);
}

CVerifyCodeDlg::CVerifyCodeDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("请输入验证码"));
    setFixedSize(320, 120);
    auto* prompt = new QLabel(wtshell::DisplayText("请输入申请数字证书时返回的验证码："), this);
    prompt->setGeometry(15, 10, 290, 20);
    auto* label = new QLabel(wtshell::DisplayText("证书验证码:"), this);
    label->setGeometry(15, 45, 80, 20);
    m_edit = new QLineEdit(this);
    SetItemId(m_edit, IDC_CODE);
    m_edit->setGeometry(100, 43, 140, 22);
    AddDlgButton(this, IDOK, "确定", 250, 42, 55)->setDefault(true);
}

BOOL CVerifyCodeDlg::OnInitDialog()
{
    // The cap stops longer input, which leaves the length test in OnOK to catch codes that are too
    // short, such as nine characters.
    m_edit->setMaxLength(kCodeLength);
    m_edit->setFocus();
    return TRUE;
}

// Both refusals return without EndDialog, so the customer can correct the entry.
void CVerifyCodeDlg::OnOK()
{
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        ShowTradeMessageBox("请输入验证码", "提示", 0, 64, 0);
        return;
    }
    if (text.size() != kCodeLength) {
        ShowTradeMessageBox("验证码长度不正确", "提示", 0, 64, 0);
        return;
    }
    code = text.toStdString();
    EndDialog(IDOK);
}
