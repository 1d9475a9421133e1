/*
 * Two modal password dialogs built in code: one takes a new certificate password twice and hands
 * it out as an enciphered record, the other re-keys a chosen .p12 file through
 * FindCertificateFile. Their constructors create the controls and number the edits for the
 * keyboard link; OnInitDialog then sets up the edit buffers, which has to happen before anything
 * is typed. Soft keys arrive as a window message in the common base's OnMessage, while focus
 * changes and hardware keys pass through each eventFilter. OnOK makes the checks in order and
 * stops at the first that fails, leaving the dialog open.
 */
#include "trading/shell/certs/CertPasswordDlg.h"

#include <openssl/crypto.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/fs/FileFinder.h"
#include "trading/link/certs/CertService.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"

namespace {

// Given to SetupBuffers for the edits of both dialogs, so a new password and a later re-keying
// work under the same length setting.
constexpr int kCertPasswordLength = 8;
constexpr int kIconInfo = 64;

// The parent widget owns the label, so callers may ignore the returned pointer.
QLabel* Label(QWidget* parent, const char* gbk, int x, int y, int w)
{
    auto* l = new QLabel(wtshell::DisplayText(gbk), parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

// The edit is not ready for input yet: SetupBuffers follows in OnInitDialog. The item id is what
// lets Refuse and SetStatus find it again to give it the focus.
CPwdEdit* Edit(plat::Dialog* d, int id, int x, int y)
{
    auto* e = new CPwdEdit(d);
    plat::Dialog::SetItemId(e, id);
    e->setGeometry(x, y, 150, 22);
    return e;
}

// The clear text of an edit, trimmed, for the checks only.
std::string TrimmedText(const CPwdEdit* edit)
{
    SecurePwdRecord r {};
    edit->GetSecureText(&r);
    char clear[64] = {};
    std::string text;
    // At most 49 bytes are copied into the 64 zeroed ones, so clear[49] and later stay zero and
    // the buffer is a terminated string. If decryption fails or the length is out of range, the
    // result is empty and the caller treats it as nothing typed.
    if (g_localCrypto.DecryptRecord(r) >= 0 && r.length >= 0 && r.length < 50) {
        std::memcpy(clear, r.text, size_t(r.length));
        text = wtshell::TrimWhite(clear);
    }
    // OPENSSL_cleanse is used because a plain memset of a buffer that is not read again may be
    // optimised away.
    OPENSSL_cleanse(clear, sizeof(clear));
    OPENSSL_cleanse(&r, sizeof(r));
    return text;
}

// Empties an edit's text and what it shows.
void Empty(CPwdEdit* e)
{
    e->ClearText();
    e->clear();
}

// The two edits hold the same text.
bool SameText(const CPwdEdit* a, const CPwdEdit* b)
{
    SecurePwdRecord x {}, y {};
    a->GetSecureText(&x);
    b->GetSecureText(&y);
    // The result is kept in a local so that both records can be cleansed before returning.
    const bool same = SameRecordText(x, y);
    OPENSSL_cleanse(&x, sizeof(x));
    OPENSSL_cleanse(&y, sizeof(y));
    return same;
}

// Overwrites the characters first, because clear() alone resets the length and can leave the old
// bytes in memory.
void Wipe(std::string& s)
{
    if (!s.empty())
        OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// Gives 0 for events other than a key press, a value that matches none of the keys the filters
// compare with, so releases and focus events fall through.
int KeyOf(QEvent* event)
{
    return event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
}

} // namespace

// The new certificate password.

CCertPasswordDlg::CCertPasswordDlg(QWidget* parent) : CCertKeyboardDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("证书密码"));
    setFixedSize(300, 170);
    Label(this, "证书密码:", 20, 20, 70);
    Label(this, "确认密码:", 20, 55, 70);
    m_password = Edit(this, IDC_PASSWORD, 95, 18);
    m_confirm = Edit(this, IDC_CONFIRM, 95, 53);
    // The note is put together once, so the service configuration must hold its default password
    // before the dialog is constructed.
    const std::string note = "证书密码不要设为\"" + CertServiceConfig().defaultPassword + "\"!";
    m_note = Label(this, note.c_str(), 20, 88, 260);
    SetItemId(m_note, IDC_NOTE);
    m_note->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    AddDlgButton(this, IDOK, "确定", 20, 125)->setDefault(true);
    AddDlgButton(this, IDCANCEL, "取消", 110, 125);
    QObject::connect(AddDlgButton(this, IDC_KEYBOARD, "密码键盘", 200, 125), &QPushButton::clicked, this,
                     [this] { m_keyboard.Toggle(); });
    // With the filter installed, eventFilter sees the events of both edits before the edits do.
    m_password->installEventFilter(this);
    m_confirm->installEventFilter(this);
    // The numbers 0 and 1 must agree with those passed to Focused in eventFilter, or soft keys
    // would go to the wrong edit.
    m_keyboard.AddEdit(0, m_password);
    m_keyboard.AddEdit(1, m_confirm);
    m_keyboard.SetEnter([this] { OnOK(); });
}

// Reads openKeyboard, so a caller that wants the keyboard closed has to clear it between
// construction and DoModal.
BOOL CCertPasswordDlg::OnInitDialog()
{
    m_password->SetupBuffers(CPwdEdit::kEnciphered, kCertPasswordLength, CPwdEdit::kKindAny);
    m_confirm->SetupBuffers(CPwdEdit::kEnciphered, kCertPasswordLength, CPwdEdit::kKindAny);
    m_keyboard.SetOwner(GetSafeHwnd());
    if (openKeyboard)
        m_keyboard.Open();
    m_password->setFocus();
    return TRUE;
}

// Shows the message first and moves the focus once it is closed. The dialog is not ended, so the
// user can correct the input; an id without a control leaves the focus where it is.
void CCertPasswordDlg::Refuse(const char* text, int focusId)
{
    ShowTradeMessageBox(text, "提示", 0, kIconInfo, 0);
    if (QWidget* w = item(focusId))
        w->setFocus();
}

void CCertPasswordDlg::OnOK()
{
    // Trimming serves the checks alone: a password of blanks counts as empty, and the default
    // password with blanks around it is still refused.
    std::string typed = TrimmedText(m_password);
    std::string confirm = TrimmedText(m_confirm);
    const std::string& fixed = CertServiceConfig().defaultPassword;
    // The answers are reduced to three flags so that the clear copies can be wiped before a
    // message box keeps this function waiting.
    const bool empty = typed.empty(), isDefault = typed == fixed, noConfirm = confirm.empty();
    Wipe(typed);
    Wipe(confirm);
    if (empty) {
        Refuse("请输入证书密码!", IDC_PASSWORD);
        return;
    }
    if (isDefault) {
        const std::string text = "证书密码不能为\"" + fixed + "\"!\r\n必须修改!";
        Empty(m_password);
        Refuse(text.c_str(), IDC_PASSWORD);
        return;
    }
    m_password->GetSecureText(&password);
    if (noConfirm) {
        Refuse("请确认证书密码!", IDC_CONFIRM);
        return;
    }
    // Compares the enciphered records of the edits, since the trimmed clear copies are already
    // gone. This is the one path that ends the dialog with IDOK.
    if (SameText(m_confirm, m_password)) {
        EndDialog(IDOK);
        return;
    }
    // After a mismatch neither the public record nor the edits keep a password, and both entries
    // start again.
    OPENSSL_cleanse(&password, sizeof(password));
    Empty(m_password);
    Empty(m_confirm);
    Refuse("两次输入的证书密码不一致,请重新输入!", IDC_PASSWORD);
}

// The arrow keys move between the two edits instead of moving the caret. Left and Up in the first
// edit, and Right and Down in the second, are swallowed so that the focus stops at the ends.
bool CCertPasswordDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard link is told which edit its keys now belong to. The event is not consumed, so
    // the edit still gets its normal focus handling.
    if (event->type() == QEvent::FocusIn) {
        RestartIdleTimer();
        m_keyboard.Focused(watched == m_confirm ? 1 : 0);
    }
    const int key = KeyOf(event);
    if (watched == m_password && (key == Qt::Key_Left || key == Qt::Key_Up))
        return true;
    if (watched == m_confirm && (key == Qt::Key_Right || key == Qt::Key_Down))
        return true;
    if (watched == m_password && (key == Qt::Key_Right || key == Qt::Key_Down)) {
        m_confirm->setFocus();
        m_confirm->selectAll();
        return true;
    }
    if (watched == m_confirm && (key == Qt::Key_Left || key == Qt::Key_Up)) {
        m_password->setFocus();
        m_password->selectAll();
        return true;
    }
    return plat::Dialog::eventFilter(watched, event);
}

// Re-keying a certificate.

CChangeCertPwdDlg::CChangeCertPwdDlg(QWidget* parent) : CCertKeyboardDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("修改证书密码"));
    setFixedSize(330, 230);
    Label(this, "证书:", 20, 18, 70);
    m_list = new QComboBox(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setGeometry(95, 16, 210, 22);
    Label(this, "旧密码:", 20, 53, 70);
    Label(this, "新密码:", 20, 85, 70);
    Label(this, "确认密码:", 20, 117, 70);
    m_old = Edit(this, IDC_OLD, 95, 51);
    m_new = Edit(this, IDC_NEW, 95, 83);
    m_confirm = Edit(this, IDC_CONFIRM, 95, 115);
    m_statusLine = new CLinkStatic(this, 0, CLinkStatic::Kind::Link);
    SetItemId(m_statusLine, IDC_STATUS);
    m_statusLine->setGeometry(20, 148, 290, 20);
    m_statusLine->SetTextColour(RGB(0, 0, 255));
    AddDlgButton(this, IDOK, "修  改", 20, 185)->setDefault(true);
    AddDlgButton(this, IDCANCEL, "返  回", 120, 185);
    QObject::connect(AddDlgButton(this, IDC_KEYBOARD, "密码键盘", 220, 185), &QPushButton::clicked, this,
                     [this] { m_keyboard.Toggle(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so the
    // preselection in OnInitDialog does not run OnSelectionChange.
    QObject::connect(m_list, &QComboBox::activated, this, [this](int) { OnSelectionChange(); });
    // The list is filtered as well, so Up and Down on it move the focus and do not change the
    // selected certificate.
    for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_old), static_cast<QWidget*>(m_new),
                       static_cast<QWidget*>(m_confirm)})
        w->installEventFilter(this);
    m_keyboard.AddEdit(0, m_old);
    m_keyboard.AddEdit(1, m_new);
    m_keyboard.AddEdit(2, m_confirm);
    m_keyboard.SetEnter([this] { OnOK(); });
}

// Fills the combo box and m_names in step, so a combo index is also an index into m_names; OnOK
// depends on that. Sorting or filtering one of them alone would re-key the wrong file.
BOOL CChangeCertPwdDlg::OnInitDialog()
{
    for (CPwdEdit* e : {m_old, m_new, m_confirm})
        e->SetupBuffers(CPwdEdit::kEnciphered, kCertPasswordLength, CPwdEdit::kKindAny);
    m_keyboard.SetOwner(GetSafeHwnd());
    plat::FileFinder finder;
    bool more = finder.FindFile(CertFolder() + "*.p12");
    int chosen = 0;
    while (more) {
        // The finder is advanced before the entry is read, and the result says whether another
        // follows, so the last file is still handled.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        // Taken before the push, the size is the index this file will get: a match on the third
        // file finds two names and gives 2. Without a match the first file stays chosen.
        if (finder.GetFileName() == preselect)
            chosen = int(m_names.size());
        m_names.push_back(finder.GetFileName());
        m_list->addItem(wtshell::DisplayText(finder.GetFileName()));
    }
    if (!m_names.empty())
        m_list->setCurrentIndex(chosen);
    SetStatus("就绪.", 0);
    if (openKeyboard)
        m_keyboard.Open();
    m_old->setFocus();
    return TRUE;
}

// m_status keeps the GBK text for StatusText, while the control gets the converted one. A focusId
// of 0 leaves the focus alone.
void CChangeCertPwdDlg::SetStatus(const std::string& gbk, int focusId)
{
    m_status = gbk;
    m_statusLine->SetWindowTextFromString(ConvertToBig5Text(gbk.c_str()));
    if (focusId)
        if (QWidget* w = item(focusId))
            w->setFocus();
}

void CChangeCertPwdDlg::ClearInputs()
{
    Empty(m_old);
    Empty(m_new);
    Empty(m_confirm);
    OPENSSL_cleanse(&m_oldRecord, sizeof(m_oldRecord));
    OPENSSL_cleanse(&m_newRecord, sizeof(m_newRecord));
}

// Passwords typed for one certificate must not carry over to another.
void CChangeCertPwdDlg::OnSelectionChange()
{
    ClearInputs();
}

void CChangeCertPwdDlg::OnOK()
{
    if (m_old->plainLength() == 0) {
        SetStatus("请输入旧密码!", IDC_OLD);
        return;
    }
    if (m_new->plainLength() == 0) {
        SetStatus("请输入新密码!", IDC_NEW);
        return;
    }
    if (m_confirm->plainLength() == 0) {
        SetStatus("请输入确认密码!", IDC_CONFIRM);
        return;
    }
    m_new->GetSecureText(&m_newRecord);
    // A mismatch empties the new password and its confirmation; the old password stays typed.
    if (!SameText(m_confirm, m_new)) {
        Empty(m_new);
        Empty(m_confirm);
        SetStatus("两次输入的新密码不一致!", IDC_NEW);
        return;
    }
    m_old->GetSecureText(&m_oldRecord);
    const int index = m_list->currentIndex();
    // With an empty list currentIndex is -1, and the name passed on is empty rather than read out
    // of range.
    const std::string name = index >= 0 && index < int(m_names.size()) ? m_names[size_t(index)] : std::string();
    CertificateInfo scratch;
    std::string error;
    // The new record as last argument is what asks for re-keying; the old one opens the file. On
    // failure the error text goes to the status line.
    const int ok = FindCertificateFile(name, &m_oldRecord, &scratch, &error, &m_newRecord);
    // The call needs somewhere to put the certificate's data, but nothing here uses it, so the
    // private key is cleansed whichever way the call went.
    OPENSSL_cleanse(&scratch.privateKey, sizeof(scratch.privateKey));
    if (ok) {
        ShowTradeMessageBox("密码已修改，请记住新密码!", "提示", 0, kIconInfo, 0);
        ClearInputs();
        SetStatus("就绪.", IDC_OLD);
        return;
    }
    // The new password and its confirmation stay in their edits, so only the old one has to be
    // typed again.
    Empty(m_old);
    OPENSSL_cleanse(&m_oldRecord, sizeof(m_oldRecord));
    SetStatus(error, IDC_OLD);
}

// Serves both dialogs: soft keys go to the keyboard link and are reported as handled with 0, and
// other messages go on to the base dialog.
LRESULT CCertKeyboardDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WT_SOFTKEY) {
        m_keyboard.OnKey(wParam, lParam);
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

bool CChangeCertPwdDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Focus on the list also gives 0, so soft keys typed then go to the old password.
    if (event->type() == QEvent::FocusIn)
        m_keyboard.Focused(watched == m_new ? 1 : watched == m_confirm ? 2 : 0);
    const int key = KeyOf(event);
    if (ShowHelpForKey(key))
        return true;
    QWidget* order[] = {m_list, m_old, m_new, m_confirm};
    int at = -1;
    for (int i = 0; i < 4; ++i)
        if (watched == order[i])
            at = i;
    if (at < 0)
        return plat::Dialog::eventFilter(watched, event);
    // Return and Enter step forward like Down and are consumed, so they do not press the default
    // button early. On m_confirm, where at is 3, they run OnOK, while Down does nothing.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
        if (at < 3)
            order[at + 1]->setFocus();
        else if (key != Qt::Key_Down)
            OnOK();
        return true;
    }
    // Up on the list is swallowed too, so the focus does not wrap round.
    if (key == Qt::Key_Up) {
        if (at > 0)
            order[at - 1]->setFocus();
        return true;
    }
    return plat::Dialog::eventFilter(watched, event);
}
