/*
 * Asks for the trade password again and ends with IDOK when it matches the session's, otherwise
 * with IDCANCEL. Opening registers the dialog in a pointer shared within the file, tells the main
 * frame, starts a closing timer and brings up the soft keyboard. OnOK, OnExit and OnCancel all end
 * through Finish, which undoes this before the dialog closes. Too many wrong passwords, or a
 * confirmed exit, also post kMsgEndSession to the main frame.
 */
#include "trading/account/VerifyUserDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/formkit/DlgRow.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"
#include "trading/shell/frame/MainFrame.h"

namespace {

// The dialog now open, or null. It is not owned here: OnInitDialog sets it, and Finish or the
// destructor clears it.
CVerifyUserDlg* g_openVerifyDialog = nullptr;
constexpr UINT kMsgEndSession = 0x5548;

// Whoever opened it (the unlock or a certificate operation), the frame's
// idle lock only posts its notice while the dialog is open.
void SetOpenVerifyDialog(CVerifyUserDlg* dialog)
{
    g_openVerifyDialog = dialog;
    if (CMainFrame* frame = CMainFrame::Current())
        frame->SetVerifyDialogOpen(dialog != nullptr);
}

} // namespace

CVerifyUserDlg::CVerifyUserDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"驗證用戶"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf16(u"   用戶密碼:"), this);
    SetItemId(label, IDC_LABEL);
    m_password = new CPwdEdit(this);
    SetItemId(m_password, IDC_PASSWORD);
    row->addWidget(label);
    row->addWidget(m_password, 1);
    column->addLayout(row);
    m_status = new QLabel(this);
    SetItemId(m_status, IDC_STATUS);
    m_status->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    column->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    auto button = [&](int id, const char16_t* text) { return formkit::AddRowButton(this, buttons, id, text); };
    // The default button: Enter in the password edit runs OK.
    button(IDOK, u"確 認")->setDefault(true);
    auto* exit = button(IDC_EXIT, u"退 出");
    auto* cancel = button(IDC_CANCEL, u"取 消");
    auto* keys = button(IDC_KEYBOARD, u"密碼鍵盤");
    column->addLayout(buttons);
    // OK (IDOK) is routed by the dialog base: a second connection counted
    // one wrong password twice.
    connect(exit, &QPushButton::clicked, this, [this] { OnExit(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(keys, &QPushButton::clicked, this, [this] { ToggleKeyboard(); });
    QPalette pal = palette();
    const COLORREF back = wtshell::SchemeColour(1);
    pal.setColor(QPalette::Window, QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
    setPalette(pal);
}

CVerifyUserDlg::~CVerifyUserDlg()
{
    // Repeats the clean-up for a dialog destroyed without Finish; after Finish there is nothing
    // left to undo. The pointer is compared first, so that another dialog's registration is not
    // cleared.
    KillTimer(kCloseTimer);
    CloseKeyboard();
    if (g_openVerifyDialog == this)
        SetOpenVerifyDialog(nullptr);
}

CVerifyUserDlg* CVerifyUserDlg::Open()
{
    return g_openVerifyDialog;
}

std::string CVerifyUserDlg::StatusText() const
{
    return wtshell::ToDisplayBytes(m_status->text());
}

BOOL CVerifyUserDlg::OnInitDialog()
{
    m_wrong = 0;
    m_status->setText(wtshell::DisplayText("就绪."));
    // A length that is zero or negative counts as not configured and gives 8.
    const int length = g_brokerSettings.PwdMaxLength > 0 ? g_brokerSettings.PwdMaxLength : 8;
    m_password->SetupBuffers(CPwdEdit::kEnciphered, unsigned(length), g_brokerSettings.pwdType);
    SetOpenVerifyDialog(this);
    SetTimer(kCloseTimer, kCloseMs);
    // No keyboard exists yet, so this toggle opens it.
    ToggleKeyboard();
    m_password->setFocus();
    // FALSE is the usual OnInitDialog answer when the focus has already been set by hand.
    return FALSE;
}

void CVerifyUserDlg::CloseKeyboard()
{
    if (!m_keyboard)
        return;
    // The member is emptied before close(), so a kSoftKeyClosed message arriving meanwhile finds
    // no keyboard and does not schedule a second deletion. The local pointer destroys it on
    // return.
    std::unique_ptr<CSoftKeyboardDlg> keyboard = std::move(m_keyboard);
    keyboard->close();
}

void CVerifyUserDlg::ToggleKeyboard()
{
    RestartIdleTimer();
    if (m_keyboard) {
        CloseKeyboard();
        return;
    }
    m_keyboard = std::make_unique<CSoftKeyboardDlg>();
    // The keyboard's keys come back to this dialog as WM_WT_SOFTKEY and are handled in OnMessage.
    m_keyboard->targetWindow = GetSafeHwnd();
    m_keyboard->keyMessage = WM_WT_SOFTKEY;
    m_keyboard->targetId = IDC_PASSWORD;
    // A keyboard that cannot be made leaves the physical one.
    if (!m_keyboard->Create()) {
        m_keyboard.reset();
        return;
    }
    m_password->setFocus();
}

void CVerifyUserDlg::Finish(int result)
{
    KillTimer(kCloseTimer);
    CloseKeyboard();
    if (g_openVerifyDialog == this)
        SetOpenVerifyDialog(nullptr);
    EndDialog(result);
}

void CVerifyUserDlg::OnOK()
{
    RestartIdleTimer();
    if (m_password->IsSameSecureText(&g_wtSession.tradePassword)) {
        Finish(IDOK);
        return;
    }
    ++m_wrong;
    if (m_wrong >= kMaxWrong) {
        // Finish runs before the post, so the dialog is no longer registered as open when the
        // frame gets to the queued message.
        Finish(IDCANCEL);
        if (g_linkState.mainFrame)
            PostMessage(g_linkState.mainFrame, kMsgEndSession, 0, 0);
        return;
    }
    char text[128];
    std::snprintf(text, sizeof(text), "密码输入错误%d次,3次输错后将自动退出!", m_wrong);
    m_status->setText(wtshell::DisplayText(text));
    m_password->setFocus();
    // Selecting the text lets the next typing replace the wrong password.
    m_password->selectAll();
}

void CVerifyUserDlg::OnExit()
{
    RestartIdleTimer();
    // Any answer but IDOK leaves the dialog open, with its count of wrong tries and its timer as
    // they were.
    if (ShowTradeMessageBox("你确定要退出交易系统?", "退出交易", 1, 64, 0) != IDOK)
        return;
    Finish(IDCANCEL);
    if (g_linkState.mainFrame)
        PostMessage(g_linkState.mainFrame, kMsgEndSession, 0, 0);
}

void CVerifyUserDlg::OnCancel()
{
    Finish(IDCANCEL);
}

void CVerifyUserDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelpFile();
        return;
    }
    plat::Dialog::keyPressEvent(event);
}

LRESULT CVerifyUserDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // Running out of time acts like Cancel; other timer ids are ignored.
        if (UINT_PTR(wParam) == kCloseTimer)
            OnCancel();
        return 0;
    case WM_WT_SOFTKEY:
        if (lParam == kSoftKeyClosed) {
            // The keyboard closed itself; it goes once its handler returns.
            if (m_keyboard)
                m_keyboard.release()->deleteLater();
        } else if (lParam == kSoftKeyConfirm) {
            m_password->setFocus();
            m_password->end(false);
            // Queued because OnOK may close and destroy the keyboard, which must first return from
            // sending this message.
            QMetaObject::invokeMethod(this, [this] { OnOK(); }, Qt::QueuedConnection);
        } else {
            // With any other lParam, wParam carries the character to enter.
            m_password->PutChar(int(wParam));
        }
        return 0;
    case kMsgCancelQuietly:
        // Set before OnCancel so that it already holds while the dialog is ending.
        m_keepIdleStopped = true;
        OnCancel();
        return 0;
    default: return plat::Dialog::OnMessage(message, wParam, lParam);
    }
}
