/*
 * Shows one of twelve numbered login notices as red text, with one or two buttons.
 * ShowAuthTokenNotice fills in the number and the service phone and runs the dialog; OnInitDialog
 * then fits the buttons to the number, and paintEvent draws the lines that LinesOf gives for it.
 * Notice 4 is the special case: it alone offers a choice between applying and quitting, and it
 * does not close on Enter.
 */
#include "trading/shell/login/AuthTokenNoticeDlg.h"

#include "platform/wnd/Messages.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/login/LoginDialogs.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QPainter>

int ShowAuthTokenNotice(int notice, QWidget* parent, const std::string& servicePhone)
{
    return RunRoutedDialog(LoginDialogsOrTrace("authentication-token notice"), &LoginDialogs::AuthTokenNotice, parent,
                           [&](CAuthTokenNoticeDlg& dlg) {
                               // Both fields have to be set before the dialog starts, because
                               // OnInitDialog picks the buttons by the number and painting reads
                               // both.
                               dlg.notice = notice;
                               dlg.servicePhone = servicePhone;
                           });
}

CAuthTokenNoticeDlg::CAuthTokenNoticeDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("登录提示"));
    setFixedSize(320, 150);
    // The constructor does not know the number yet, so it builds the two-button form of notice 4;
    // OnInitDialog reduces it for the others.
    AddDlgButton(this, IDOK, "立即申请", 60, 110, 90);
    auto* quit = AddDlgButton(this, IDC_QUIT, "退出服务", 170, 110, 90);
    QObject::connect(quit, &QPushButton::clicked, this, [this] { OnQuitService(); });
}

BOOL CAuthTokenNoticeDlg::OnInitDialog()
{
    // Quit is disabled as well as hidden, and the remaining button is renamed and centred: a
    // 90-pixel button in the 320-pixel dialog moves to (320 - 90) / 2 = 115.
    if (notice != 4) {
        ShowItem(IDC_QUIT, false);
        EnableItem(IDC_QUIT, false);
        auto* ok = static_cast<QPushButton*>(item(IDOK));
        ok->setText(wtshell::DisplayText(" 确 定 "));
        ok->move((width() - ok->width()) / 2, ok->y());
    }
    return TRUE;
}

void CAuthTokenNoticeDlg::OnQuitService()
{
    // The notice ends first and the login dialog is told by a posted message, so it acts on it
    // from its own queue and not inside this click. The mode 4 dialog is preferred when both
    // handles are set.
    EndDialog(IDCANCEL);
    HWND login = g_linkState.loginDialogMode4 ? g_linkState.loginDialogMode4 : g_linkState.loginDialog;
    if (login)
        PostMessage(login, kExitLoginMessage, 0, 0);
}

// Each line carries its left edge, its top edge and its text. Only notice 2 uses the phone, and a
// number outside 0 to 11 gives no lines, so the dialog shows just its button.
std::vector<CAuthTokenNoticeDlg::Line> CAuthTokenNoticeDlg::LinesOf(int n, const std::string& phone)
{
    switch (n) {
    case 0: return {{35, 15, "已经开通认证口令,"}, {35, 45, "请选择\"口令方式\"登录系统!"}};
    case 1: return {{35, 45, "未设置认证口令!"}};
    case 2: return {{35, 15, "该帐户还未开通网上交易,"}, {35, 45, std::string("请联系营业部或拨打") + phone}};
    case 3:
        return {{20, 10, "该帐户还未申请当前级别的安全服务!"},
                {20, 28, "如果您已经申请了更高级别的安全服务,"},
                {20, 46, "请用其登陆.否则,请用\"DirORE加密\""},
                {20, 64, "进入交易系统,在\"安全管理\"功能里申请!"}};
    // The text says that applying means agreeing to the terms, which is why this notice keeps both
    // buttons.
    case 4:
        return {{20, 15, "请进入交易系统申请更高级别的安全服务!"},
                {20, 35, "提交申请表明您已认同本公司网上交易相"},
                {20, 55, "关协议条款和风险揭示书。"}};
    case 5:
        return {{20, 10, "该帐户还未更改初始认证口令!"}, {20, 35, "请进入交易系统后,"},
                {20, 60, "在\"安全管理\"功能里更改!"}};
    case 6: return {{20, 15, "已经申请了更高级别安全服务,"}, {20, 45, "请选择\"认证口令\"等更高安全方式!"}};
    case 7:
        return {{20, 10, "该帐户还未更改初始认证口令!"}, {20, 35, "请用\"DirORE加密\"进入交易系统后,"},
                {20, 60, "在\"安全管理\"功能里更改!"}};
    case 8:
        return {{20, 10, "进入交易系统后,\n"}, {20, 35, "只能下载安全证书!\n"},
                {20, 60, "业务操作只能用\"安全证书\"方式进入!"}};
    case 9:
        return {{20, 10, "本地证书没有找到!"}, {20, 35, "请用\"DirORE加密\"进入后下载证书!"},
                {20, 60, "或在证书管理功能里导入证书!"}};
    case 10:
        return {{20, 10, "数字证书已经被申请,还没有通过审核!"},
                {20, 30, "在审核通过前,您依然可以使用当前安全"},
                {20, 50, "方式进行登录和操作,如果您所在的营业"},
                {20, 70, "提供审核服务,请到营业厅办理审核!"}};
    case 11:
        return {{20, 10, "数字证书已经被审核,请立即下载数字证书!"},
                {20, 30, "请妥善保存数字证书,如果证书被遗失,请"},
                {20, 50, "尽快到营业厅办理挂失手续!"}};
    default: return {};
    }
}

void CAuthTokenNoticeDlg::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that its background does not cover the text.
    plat::Dialog::paintEvent(event);
    QPainter p(this);
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    font.setWeight(QFont::Thin);
    p.setFont(font);
    p.setPen(QColor(250, 0, 0));
    // drawText takes the baseline, while the table holds the top of each line. With an ascent of
    // 10, a line at y 15 is drawn at 25.
    const int ascent = p.fontMetrics().ascent();
    for (const Line& l : LinesOf(notice, servicePhone))
        p.drawText(l.x, l.y + ascent, wtshell::DisplayText(l.text));
}

void CAuthTokenNoticeDlg::keyPressEvent(QKeyEvent* event)
{
    // Both Enter keys stop here, so for notice 4 the base class gets no chance to press a default
    // button. Other keys, Escape among them, go on to the base class.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        // Notice 4 wants a choice; the others close on Enter.
        if (notice != 4)
            EndDialog(IDOK);
        return;
    }
    plat::Dialog::keyPressEvent(event);
}
