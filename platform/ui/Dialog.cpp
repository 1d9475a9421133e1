/*
 * Gives a QDialog the Windows style of access, with controls addressed by number and texts passed
 * as Big5 bytes. The number is kept as the control's object name, and the item functions look the
 * widget up by it on each call, then act according to its Qt class. DoModal wires the OK and
 * Cancel buttons, runs the set-up and then the event loop; EndDialog stores the result that
 * DoModal returns. Controls therefore need their ids before DoModal starts.
 */
#include "platform/ui/Dialog.h"

#include "platform/text/CodePage.h"
#include "platform/ui/ModalKeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cstring>

namespace plat {

namespace {

QString TextOf(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    // Other widgets answer with their window title, although SetTextOf refuses to set a text on
    // them.
    return w->windowTitle();
}

bool SetTextOf(QWidget* w, const QString& s)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(s);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(s);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(s);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A fixed list can only select an existing entry. With no match findText gives -1, which
        // clears the selection, and the call still counts as a success.
        if (c->isEditable())
            c->setEditText(s);
        else
            c->setCurrentIndex(c->findText(s));
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) t->setPlainText(s);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(s);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(s);
    else return false;
    return true;
}

} // namespace

Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

void Dialog::SetItemId(QWidget* control, int id)
{
    if (control)
        control->setObjectName(QString::number(id));
}

// findChild searches the whole tree below the dialog, so controls nested in group boxes are found
// as well.
QWidget* Dialog::item(int id) const { return findChild<QWidget*>(QString::number(id)); }

BOOL Dialog::SetDlgItemText(int id, const char* big5)
{
    QWidget* w = item(id);
    return w && SetTextOf(w, DecodeText(950, big5 ? big5 : "", -1)) ? TRUE : FALSE;
}

std::string Dialog::GetDlgItemText(int id) const
{
    const QWidget* w = item(id);
    return w ? EncodeText(950, TextOf(w)) : std::string();
}

UINT Dialog::GetDlgItemText(int id, char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    const std::string s = GetDlgItemText(id);
    // One byte is kept back for the terminating zero.
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    // Never cut a double-byte character in half.
    size_t i = 0;
    // Walks from the start, because a trail byte alone cannot be told from a single-byte
    // character. For one letter and two double-byte characters, size 3 gives n = 2: the letter
    // moves i to 1, the next step would reach 3, so only the letter is copied.
    while (i < n) {
        const size_t step = IsLeadByte(950, static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + step > n)
            break;
        i += step;
    }
    n = i;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL Dialog::SetDlgItemInt(int id, int value) { return SetDlgItemText(id, std::to_string(value).c_str()); }

int Dialog::GetDlgItemInt(int id, BOOL* translated) const
{
    bool ok = false;
    const QWidget* w = item(id);
    // toInt fails on an empty text, trailing letters or overflow; the result is then 0, and only
    // `translated` tells this from an entered 0.
    const int v = w ? TextOf(w).trimmed().toInt(&ok) : 0;
    if (translated)
        *translated = ok ? TRUE : FALSE;
    return ok ? v : 0;
}

BOOL Dialog::CheckDlgButton(int id, UINT check)
{
    auto* b = qobject_cast<QAbstractButton*>(item(id));
    if (!b)
        return FALSE;
    // Only check boxes have a third state; other buttons asked for it end up unchecked. Tristate
    // stays on afterwards, so the user's clicks can reach that state too.
    if (auto* c = qobject_cast<QCheckBox*>(b); c && check == BST_INDETERMINATE) {
        c->setTristate(true);
        c->setCheckState(Qt::PartiallyChecked);
        return TRUE;
    }
    b->setChecked(check == BST_CHECKED);
    return TRUE;
}

UINT Dialog::IsDlgButtonChecked(int id) const
{
    auto* b = qobject_cast<const QAbstractButton*>(item(id));
    if (!b)
        return BST_UNCHECKED;
    if (auto* c = qobject_cast<const QCheckBox*>(b); c && c->checkState() == Qt::PartiallyChecked)
        return BST_INDETERMINATE;
    return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

BOOL Dialog::EnableItem(int id, bool enable)
{
    QWidget* w = item(id);
    if (!w)
        return FALSE;
    w->setEnabled(enable);
    return TRUE;
}

BOOL Dialog::ShowItem(int id, bool show)
{
    QWidget* w = item(id);
    if (!w)
        return FALSE;
    w->setVisible(show);
    return TRUE;
}

void Dialog::connectButtons()
{
    for (int id : {IDOK, IDCANCEL}) {
        auto* b = qobject_cast<QAbstractButton*>(item(id));
        // The property marks a button as connected. Without it a second DoModal would connect
        // again, and one click would run the handler twice.
        if (!b || b->property("qorRouted").toBool())
            continue;
        b->setProperty("qorRouted", true);
        connect(b, &QAbstractButton::clicked, this, [this, id] { id == IDOK ? OnOK() : OnCancel(); });
    }
}

int Dialog::DoModal()
{
    // The answer when the loop ends without EndDialog having stored another.
    m_result = IDCANCEL;
    m_ending = false;
    connectButtons();
    OnInitDialog();
    // exec would show the dialog again and wait, since an EndDialog called before it has no loop
    // to end.
    if (m_ending)
        return m_result; // ended while it was being set up
    RouteKeysToModalDialogs();
    HandTypedAheadKeysTo(this);
    exec();
    // Read from the member after the loop, so the dialog must not be deleted while it runs.
    return m_result;
}

void Dialog::EndDialog(int result)
{
    // Stored before done, which makes exec return to DoModal, where both members are what counts.
    m_result = result;
    m_ending = true;
    QDialog::done(result);
}

LRESULT Dialog::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    // The low word of wParam is the control id. Other commands and messages are ignored, and the
    // return value is 0 in every case.
    if (message == WM_COMMAND) {
        if (LOWORD(wParam) == IDOK)
            OnOK();
        else if (LOWORD(wParam) == IDCANCEL)
            OnCancel();
    } else if (message == WM_CLOSE) {
        OnCancel();
    }
    return 0;
}

} // namespace plat
