/*
 * Runs the page on which the customer applies for an authentication password or certificate,
 * queries or downloads it, and changes the authentication or card password. Clicks go to the model
 * m_model, answers come in as window messages that OnMessage hands to it, and the nested View
 * turns prompts and refreshes into calls on this window. UpdateControls works out what is shown
 * and enabled from the model, g_securityLogin and the relay mode. Controls are looked up by
 * number, so the constructor has to create them before OnInitialUpdate arranges them.
 */
#include "trading/shell/certs/AuthCA.h"

#include <vector>

#include <openssl/crypto.h>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/Dialog.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtSession.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/certs/AuthPwdManageDlg.h"
#include "trading/shell/certs/CertPasswordDlg.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellDialogs.h"
#include "trading/shell/certs/CertDialogs.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"

namespace {

// The whole authentication password change: group, labels, edits and button. The old password's
// 1125 and 1145 are in it too, and relay mode 2 sets those two again afterwards.
const int kAuthGroup[] = {1650, 1651, 1387, 1388, 1366, 1652, 1125, 1145};
// The card password change without its old password row, 1656 and 1768, which depends on the relay
// mode as well.
const int kCardGroup[] = {1639, 1390, 1384, 1661, 1655, 1389};
// The apply panel. Its controls are children of the page, not of the group box 1367, so they have
// to be hidden and moved one by one.
const int kPanel[] = {1367, 1025, 1026, 1146, 1126, 1903, 8031, 1883, 1391};

// Keyboard indexes of the password edits.
const struct {
    // This table also decides which edits get buffers, a place on the keyboard and focus tracking,
    // so a new password edit needs a row here. Each id must exist, as the loops use the edit
    // without a null test.
    int id, index;
} kEditIndex[] = {{1125, 0}, {1656, 1}, {1651, 2}, {1655, 4}, {1650, 5}, {1384, 6}, {1126, CAuthCA::kInitialPasswordIndex}};

// Where Down (Enter too) and Up take the focus from a password edit; relay
// mode 2 keeps its own order.
struct FocusMove {
    int from, to;
};
// Outside relay mode 2, Enter goes from 1125 to 1650 and on to 1651, where it submits the change
// instead of moving.
const std::vector<FocusMove> kDownMoves = {{1125, 1650}, {1650, 1651}, {1384, 1655}};
// No entry starts at 1650 or 1384 here, so Down or Enter in those edits is passed on to the edit
// itself.
const std::vector<FocusMove> kDownMovesMode2 = {{1125, 1650}, {1656, 1384}};
const std::vector<FocusMove> kUpMoves = {{1650, 1125}, {1651, 1650}, {1655, 1384}};
const std::vector<FocusMove> kUpMovesMode2 = {{1650, 1125}, {1384, 1656}};

// Until the shell installs its verify-user dialog, the customer confirms
// with the trading password of the session before a query shows what the
// security server issued.
int VerifyTradePassword(QWidget* parent)
{
    plat::Dialog dlg(parent);
    dlg.setWindowTitle(wtshell::DisplayText("验证用户"));
    dlg.setFixedSize(260, 100);
    auto* label = new QLabel(wtshell::DisplayText("交易密码:"), &dlg);
    label->setGeometry(15, 15, 70, 20);
    auto* edit = new CPwdEdit(&dlg);
    plat::Dialog::SetItemId(edit, 1125);
    edit->setGeometry(90, 13, 150, 22);
    edit->SetupBuffers(CPwdEdit::kEnciphered, 16, CPwdEdit::kKindAny);
    auto* ok = new QPushButton(wtshell::DisplayText("确定"), &dlg);
    plat::Dialog::SetItemId(ok, IDOK);
    ok->setGeometry(60, 60, 60, 25);
    auto* cancel = new QPushButton(wtshell::DisplayText("取消"), &dlg);
    plat::Dialog::SetItemId(cancel, IDCANCEL);
    cancel->setGeometry(140, 60, 60, 25);
    if (dlg.DoModal() != IDOK)
        return IDCANCEL;
    SecurePwdRecord typed {};
    edit->GetSecureText(&typed);
    const bool same = SameRecordText(typed, g_wtSession.tradePassword);
    // The result is taken first, so the typed record is wiped whether or not it matched.
    OPENSSL_cleanse(&typed, sizeof(typed));
    if (!same) {
        ShowTradeMessageBox("密码错误!", "错误", 0, 16, 0);
        // A wrong password gives the same answer as a cancelled dialog, so the caller has one
        // refusal to handle and the customer gets no second try here.
        return IDCANCEL;
    }
    return IDOK;
}

} // namespace



// Creates every control, including those this account may not use; OnInitialUpdate and
// UpdateControls hide, enable and move them later.
CAuthCA::CAuthCA(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    resize(520, 400);
    auto button = [this](int id, const char* gbk, int x, int y, int w) {
        return AddDlgButton(this, id, gbk, x, y, w);
    };
    auto label = [this](int id, const char* gbk, int x, int y, int w) {
        auto* l = new QLabel(wtshell::DisplayText(gbk), this);
        plat::Dialog::SetItemId(l, id);
        l->setGeometry(x, y, w, 20);
        return l;
    };
    auto pwd = [this](int id, int x, int y) {
        auto* e = new CPwdEdit(this);
        plat::Dialog::SetItemId(e, id);
        e->setGeometry(x, y, 140, 22);
        // Lets eventFilter see the edit's keys and focus changes before the edit does.
        e->installEventFilter(this);
        return e;
    };
    auto group = [this](int id, const char* gbk, int x, int y, int w, int h) {
        auto* g = new QGroupBox(wtshell::DisplayText(gbk), this);
        plat::Dialog::SetItemId(g, id);
        g->setGeometry(x, y, w, h);
        // The frame is a sibling of the controls drawn inside it, so it goes to the bottom of the
        // stack to keep from covering them.
        g->lower();
        return g;
    };
    QObject::connect(button(1654, "正在提取安全信息...", 20, 10, 230), &QPushButton::clicked, this, [this] { OnApply(); });
    QObject::connect(button(1657, "正在提取安全信息...", 270, 10, 230), &QPushButton::clicked, this, [this] { OnQuery(); });
    // A password change: its group, the old, new and confirmation rows
    // (label and edit) and its button.
    struct Row {
        int labelId;
        const char* gbk;
        int editId;
    };
    // Rows are 30 apart and the button lines up with the last edit. With y at 45 the rows are at
    // 75, 105 and 135, rowY ends at 165, and the button sits at 133, as does the last edit (135 -
    // 2).
    auto change = [&](int id, const char* gbk, int y, std::initializer_list<Row> rows, int buttonId) {
        group(id, gbk, 10, y, 500, 150);
        int rowY = y + 30;
        for (const Row& r : rows) {
            label(r.labelId, r.gbk, 30, rowY, 90);
            pwd(r.editId, 130, rowY - 2);
            rowY += 30;
        }
        return button(buttonId, "确定", 300, rowY - 32, 80);
    };
    QObject::connect(change(1366, "修改认证口令", 45, {{1145, "原口令:", 1125}, {1387, "新口令:", 1650}, {1388, "确认新口令:", 1651}}, 1652),
                     &QPushButton::clicked, this, [this] { OnChangeAuth(); });
    QObject::connect(change(1639, "修改动态口令卡密码", 205, {{1768, "原密码:", 1656}, {1390, "新密码:", 1384}, {1661, "确认新密码:", 1655}}, 1389),
                     &QPushButton::clicked, this, [this] { OnChangeCard(); });
    // The apply panel, hidden in the form; it is moved over the
    // authentication group when the view is set up.
    group(1367, "申请更高级别安全服务", 10, 205, 500, 150)->hide();
    auto* kindPwd = new QRadioButton(wtshell::DisplayText("申请认证口令"), this);
    plat::Dialog::SetItemId(kindPwd, 1025);
    kindPwd->setGeometry(30, 230, 140, 20);
    auto* kindCert = new QRadioButton(wtshell::DisplayText("申请数字证书"), this);
    plat::Dialog::SetItemId(kindCert, 1026);
    kindCert->setGeometry(190, 230, 140, 20);
    QObject::connect(kindPwd, &QRadioButton::clicked, this, [this] { OnKind(0); });
    QObject::connect(kindCert, &QRadioButton::clicked, this, [this] { OnKind(1); });
    label(1146, "初始口令:", 30, 262, 90);
    pwd(1126, 130, 260);
    // Takes the same place as the edit 1126; OnKind shows one or the other.
    auto* code = new QLineEdit(this);
    plat::Dialog::SetItemId(code, 1903);
    code->setGeometry(130, 260, 140, 22);
    label(8031, "", 30, 290, 400)->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    QObject::connect(button(1391, "确定", 300, 320, 80), &QPushButton::clicked, this, [this] { OnSubmit(); });
    QObject::connect(button(1883, "取消", 400, 320, 80), &QPushButton::clicked, this, [this] { OnClosePanel(); });
    QObject::connect(button(1839, "密码键盘", 400, 103, 90), &QPushButton::clicked, this, [this] { m_keyboard.Toggle(); });
    for (int id : kPanel)
        Show(id, false);
    // Needs the edits made above, since the keyboard is given their pointers.
    for (const auto& e : kEditIndex)
        m_keyboard.AddEdit(e.index, Pwd(e.id));
}

CAuthCA::~CAuthCA()
{
    // The keyboard was given pointers to the edits, which are destroyed with this page, so it
    // closes first.
    m_keyboard.Close();
}

int CAuthCA::View::Box(const char* text, const char* caption, int kind, int icon)
{
    return ShowTradeMessageBox(text, caption, kind, icon, 0);
}

namespace {

// Runs one of the certificate prompts; on IDOK its answer goes to out.
template <class Dlg, class T>
int AskCert(const char* name, int (CertDialogs::*run)(Dlg&), T Dlg::*answer, QWidget* parent, T* out)
{
    CertDialogs* dialogs = CertDialogsOrTrace(name);
    // Without the dialogs the prompt counts as cancelled.
    if (!dialogs)
        return IDCANCEL;
    Dlg dlg(parent);
    // The caller picks the prompt by a member function and the answer by a data member. The answer
    // is copied only on IDOK, so a cancel leaves the caller's value as it was.
    const int r = (dialogs->*run)(dlg);
    if (r == IDOK)
        *out = dlg.*answer;
    return r;
}

} // namespace

int CAuthCA::View::AskCertificatePassword(SecurePwdRecord* out)
{
    return AskCert("certificate password", &CertDialogs::CertPassword, &CCertPasswordDlg::password, &m_window, out);
}

int CAuthCA::View::AskVerificationCode(std::string* out)
{
    return AskCert("verification code", &CertDialogs::VerifyCode, &CVerifyCodeDlg::code, &m_window, out);
}

int CAuthCA::View::AskVerifyUser()
{
    // Without the shell's dialog the view asks for the session's trading
    // password itself.
    if (ShellDialogs* dialogs = ShellDialogs::Get())
        return dialogs->VerifyUser();
    return VerifyTradePassword(&m_window);
}

void CAuthCA::View::UpdateControls() { m_window.UpdateControls(); }
// The View can only turn the buttons on; turning them off is left to the window.
void CAuthCA::View::EnableButtons() { m_window.EnableButtons(true); }
void CAuthCA::View::CloseKeyboard() { m_window.m_keyboard.Close(); }
void CAuthCA::View::ResetInputs() { m_window.ResetPasswordInputs(); }

void CAuthCA::View::Focus(int id)
{
    if (QWidget* w = m_window.item(id))
        w->setFocus();
}

// Finds the control by its number as object name, and gives null when there is none.
QWidget* CAuthCA::item(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

// The id must be that of a password edit made in the constructor: the cast does not check the
// class.
CPwdEdit* CAuthCA::Pwd(int id) const
{
    return static_cast<CPwdEdit*>(item(id));
}

void CAuthCA::Enable(int id, bool on)
{
    if (QWidget* w = item(id))
        w->setEnabled(on);
}

void CAuthCA::Show(int id, bool on)
{
    if (QWidget* w = item(id))
        w->setVisible(on);
}

// Sets both states because they are tested separately later: OnChangeAuth, for example, looks only
// at whether 1125 is enabled.
void CAuthCA::ShowEnabled(std::initializer_list<int> ids, bool on)
{
    for (int id : ids) {
        Show(id, on);
        Enable(id, on);
    }
}

bool CAuthCA::Shown(int id) const
{
    QWidget* w = item(id);
    // isHidden() looks at the control's own state. isVisible() would be false for every control
    // while the page itself is not on screen.
    return w && !w->isHidden();
}

bool CAuthCA::Enabled(int id) const
{
    QWidget* w = item(id);
    return w && w->isEnabled();
}

// Handles push buttons and labels; an id of any other class is ignored.
void CAuthCA::SetText(int id, const char* gbk)
{
    if (auto* b = qobject_cast<QPushButton*>(item(id)))
        b->setText(wtshell::DisplayText(gbk));
    else if (auto* l = qobject_cast<QLabel*>(item(id)))
        l->setText(wtshell::DisplayText(gbk));
}

// The apply button and the two change buttons. They go off for a level check, a submitted
// application or an accepted change, and come back on through the View.
void CAuthCA::EnableButtons(bool on)
{
    for (int id : {1654, 1652, 1389})
        Enable(id, on);
}

void CAuthCA::OnInitialUpdate()
{
    const CertServiceSettings& c = CertServiceConfig();
    // A limit of zero or less falls back to 8 characters.
    const unsigned maxLength = unsigned(c.authMaxLength > 0 ? c.authMaxLength : 8);
    for (const auto& e : kEditIndex)
        Pwd(e.id)->SetupBuffers(CPwdEdit::kEnciphered, maxLength, c.authType);
    auto* code = static_cast<QLineEdit*>(item(1903));
    code->setMaxLength(10);
    // The code is not typed: OnKind fills it in from the model for the customer to note.
    code->setReadOnly(true);
    m_keyboard.SetOwner(GetSafeHwnd());
    const int mode = g_wtSession.relayMode;
    // The old card password is asked for in relay mode 2 only, which is also the mode OnChangeCard
    // tests before sending it.
    if (mode != 2) {
        ShowEnabled({1656, 1768}, false);
        QWidget* k = item(1839);
        k->move(k->x(), item(1650)->y());
    }
    if (g_securityLogin.secureType != 3) {
        for (int id : kCardGroup)
            ShowEnabled({id}, false);
        // In the other modes the old password row is already hidden by the block above.
        if (mode == 2)
            ShowEnabled({1656, 1768}, false);
    }
    // UpdateControls touches this group only when the authentication password is offered, so what
    // is hidden here stays hidden.
    if (!g_securityLogin.offersAuthPassword) {
        ShowEnabled({1366, 1387, 1650, 1388, 1651, 1652}, false);
        if (mode == 2)
            ShowEnabled({1125, 1145}, false);
    }
    // The panel moves onto the authentication group: from (10, 205) to (10, 45) the offset is (0,
    // -160), so the edit 1126 goes from y 260 to 100. The offset must be taken before the loop,
    // because 1367 moves with the rest.
    const QPoint offset = item(1366)->pos() - item(1367)->pos();
    for (int id : kPanel)
        item(id)->move(item(id)->pos() + offset);
    UpdateControls();
}

// Can be called at any time, as it works from the current state and not from what changed. Later
// blocks set some controls again, so their order counts.
void CAuthCA::UpdateControls()
{
    const CCertService& m = m_model;
    const int mode = g_wtSession.relayMode;
    const bool auth = g_securityLogin.offersAuthPassword, cert = g_securityLogin.offersCertificates;
    // Holds(2) stands for the authentication password and Holds(4) for the certificate, as the
    // texts given to button 1657 below show.
    const bool passwordOnly = m.Holds(2) && !m.Holds(4);
    if (passwordOnly && !m_keyboard.IsOpen() && autoKeyboard)
        m_keyboard.Open();
    if (auth) {
        if (mode == 1) {
            for (int id : kAuthGroup) {
                Enable(id, passwordOnly);
                // The open panel covers the same area, so the group has to give way.
                Show(id, !m.panelOpen);
            }
        } else {
            const bool on = m.initialPasswordIssued || m.level != 0;
            for (int id : kAuthGroup)
                Enable(id, on);
            ShowEnabled({1654}, !on);
            ShowEnabled({1657}, on);
        }
        // Must follow the group loop, which has just set the same two controls by a broader rule.
        // The old password is shown only to a customer who holds the password and no certificate.
        if (mode == 2)
            for (int id : {1125, 1145}) {
                Enable(id, passwordOnly);
                Show(id, passwordOnly && !m.panelOpen);
            }
    }
    if (mode == 1 && m.panelOpen) {
        Show(1654, false);
        Show(1657, false);
    }
    if (m.ApplyTest()) {
        SetText(1654, "申请更高级别的安全服务");
        Enable(1654, true);
        Show(1654, !(mode == 1 && m.panelOpen));
        Enable(1025, m.KindTest(2));
        Enable(1026, m.KindTest(4));
        // The certificate is tested first, so it is preselected when both kinds can be applied
        // for. OnKind is called directly because setChecked does not emit clicked.
        if (m.KindTest(4)) {
            static_cast<QRadioButton*>(item(1026))->setChecked(true);
            OnKind(1);
            // Replaces the state set from KindTest(2) above: the other kind stays selectable if
            // the server offers it.
            Enable(1025, auth);
        } else if (m.KindTest(2)) {
            static_cast<QRadioButton*>(item(1025))->setChecked(true);
            OnKind(0);
            Enable(1026, cert);
        }
    } else {
        ShowEnabled({1654}, false);
        Enable(1025, false);
    }
    // One button serves two purposes. In relay mode 1 a certificate holder downloads, otherwise a
    // password holder queries, and with neither the button is hidden.
    if (mode == 1 && m.Holds(4)) {
        SetText(1657, "下载安全证书");
        Enable(1657, true);
        Show(1657, !m.panelOpen);
    } else if (m.Holds(2)) {
        SetText(1657, "查询认证口令");
        Enable(1657, true);
        Show(1657, !(mode == 1 && m.panelOpen));
    } else {
        ShowEnabled({1657}, false);
    }
    const bool panel = mode == 1 && m.panelOpen;
    for (int id : {1367, 1025, 1026, 1146, 8031, 1883, 1391})
        Show(id, panel);
    // The two edits share one place, so at most one may show. This is settled here, since OnKind
    // ran above while the panel still had its former visibility.
    Show(1126, panel && m.applyKind == 0);
    Show(1903, panel && m.applyKind == 1);
    // The password keyboard is offered only when at least one change button is both shown and
    // enabled.
    const bool keys = (Enabled(1652) && Shown(1652)) || (Enabled(1389) && Shown(1389));
    ShowEnabled({1839}, keys);
    update();
}

void CAuthCA::OnKind(int kind)
{
    auto* initial = Pwd(1126);
    auto* code = static_cast<QLineEdit*>(item(1903));
    // The model is told first, because the verification code below is read from it afterwards.
    m_model.ChooseKind(kind);
    if (kind == 0) {
        SetText(1146, "初始口令");
        SetText(8031, "* 请牢记并不要泄漏初始化口令");
        Enable(1126, true);
        // UpdateControls also calls this with the panel closed, so the edit shows only when the
        // panel's frame does.
        Show(1126, Shown(1367));
        Show(1903, false);
        initial->ClearText();
        initial->clear();
    } else {
        SetText(1146, "验证码");
        SetText(8031, "* 请牢记验证码,下载证书需要提交验证码");
        Enable(1126, false);
        Show(1126, false);
        Show(1903, Shown(1367));
        code->setText(QString::fromLatin1(m_model.applyText.c_str()));
    }
}

void CAuthCA::OnApply()
{
    m_model.Apply();
}

void CAuthCA::OnSubmit()
{
    // Nothing is submitted until the security level is known.
    if (m_model.level == CCertService::kLevelUnknown)
        return;
    // Done before the call, so that buttons enabled through the View during it are not turned off
    // again.
    EnableButtons(false);
    SecurePwdRecord initial {};
    Pwd(1126)->GetSecureText(&initial);
    m_model.SubmitApplication(&initial);
    // The model gets a pointer to this local record, which is wiped here and gone after the
    // return.
    OPENSSL_cleanse(&initial, sizeof(initial));
}

void CAuthCA::OnClosePanel()
{
    // Closing just clears the flag; UpdateControls then hides the panel and brings the covered
    // group back.
    m_model.panelOpen = 0;
    UpdateControls();
}

void CAuthCA::OnQuery()
{
    m_model.QueryOrDownload();
}

void CAuthCA::OnChangeAuth()
{
    // A disabled old password edit means the change is made without the old password.
    ChangePassword(&CCertService::ChangeAuthPassword, Enabled(1125), 1125, 1650, 1651);
}

void CAuthCA::OnChangeCard()
{
    ChangePassword(&CCertService::ChangeCardPassword, g_wtSession.relayMode == 2 && Enabled(1656), 1656, 1384, 1655);
}

void CAuthCA::ChangePassword(ChangeCall change, bool withOld, int oldId, int freshId, int confirmId)
{
    SecurePwdRecord oldRecord {}, fresh {}, confirm {};
    if (withOld)
        Pwd(oldId)->GetSecureText(&oldRecord);
    Pwd(freshId)->GetSecureText(&fresh);
    Pwd(confirmId)->GetSecureText(&confirm);
    // Without an old password the model gets null, which it can tell from an edit left empty. The
    // buttons go off only when the call returns true, so after a refused change the customer can
    // try again at once.
    if ((m_model.*change)(withOld ? &oldRecord : nullptr, fresh, confirm))
        EnableButtons(false);
    // All three records are wiped on either outcome, including the old one when it was not filled.
    OPENSSL_cleanse(&oldRecord, sizeof(oldRecord));
    OPENSSL_cleanse(&fresh, sizeof(fresh));
    OPENSSL_cleanse(&confirm, sizeof(confirm));
}

void CAuthCA::ResetPasswordInputs()
{
    // Only the authentication password edits are emptied, and only at level 1; the card password
    // edits keep their text.
    if (m_model.level == 1) {
        for (int id : {1650, 1651, 1125}) {
            Pwd(id)->ClearText();
            Pwd(id)->clear();
        }
        // Starts at the old password, or at the new one when the old is disabled.
        if (QWidget* w = item(Enabled(1125) ? 1125 : 1650))
            w->setFocus();
    }
    if (!m_keyboard.IsOpen() && autoKeyboard)
        m_keyboard.Open();
}

void CAuthCA::KeyFocus(int index)
{
    m_keyboard.Focused(index);
}

LRESULT CAuthCA::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Every message of the view answers 0.
    switch (message) {
    // Answers and errors arrive as separate messages without using their parameters; only the soft
    // key passes its own on.
    case kMsgReplyReady:
        m_model.OnAnswer();
        break;
    case kCheckLevelMessage:
        // Keeps the customer from sending anything else while the level is being checked.
        EnableButtons(false);
        m_model.CheckLevel();
        break;
    case kErrorAnswerMessage:
        m_model.OnErrorAnswer();
        break;
    case WM_WT_SOFTKEY:
        m_keyboard.OnKey(wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

bool CAuthCA::eventFilter(QObject* watched, QEvent* event)
{
    // Tells the keyboard which edit its keys now belong to. The event is not consumed, so the edit
    // still takes the focus as usual.
    if (event->type() == QEvent::FocusIn) {
        for (const auto& e : kEditIndex)
            if (watched == item(e.id))
                KeyFocus(e.index);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Typing in these edits counts as activity, so the idle timer starts again whatever the key
    // does next.
    RestartIdleTimer();
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int mode = g_wtSession.relayMode;
    auto is = [&](int id) { return watched == item(id); };
    const bool down = key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter;
    // In relay mode 2 Enter does not submit; it only moves, by that mode's own table.
    if (down && key != Qt::Key_Down && mode != 2) {
        // Enter on a confirmation edit changes that password.
        if (is(1651)) {
            OnChangeAuth();
            return true;
        }
        if (is(1655)) {
            OnChangeCard();
            return true;
        }
    }
    // Up from the new authentication password skips a disabled old one.
    const bool skipOld = key == Qt::Key_Up && mode != 2 && is(1650) && !Enabled(1125);
    if ((down || key == Qt::Key_Up) && !skipOld) {
        // For example, Up in 1655 goes to 1384 outside relay mode 2, while in mode 2 Up in 1384
        // goes to 1656.
        const auto& moves = down ? (mode == 2 ? kDownMovesMode2 : kDownMoves) : (mode == 2 ? kUpMovesMode2 : kUpMoves);
        for (const FocusMove& m : moves) {
            if (!is(m.from))
                continue;
            if (QWidget* w = item(m.to))
                w->setFocus();
            // Keeps the key from the edit. When no entry starts at this edit, the key goes on to
            // the Escape test and the default handling.
            return true;
        }
    }
    if (key == Qt::Key_Escape) {
        // While defaultPassword is set, Escape is swallowed and the page stays open.
        if (!g_securityLogin.defaultPassword) {
            m_keyboard.Close();
            ActivateBlankView();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
