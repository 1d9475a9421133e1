/*
 * Ties enciphered password edits to an on-screen keyboard, moves the focus by key and tracks
 * whether a request is out. PlacePassword enters each edit under an index both in m_keyboard and
 * in m_passwordIds; focus events report that index to the keyboard, and its keys come back through
 * OnMessage. Derived forms decide when Enter submits and handle replies, errors and activation.
 */
#include "trading/formkit/SecureForm.h"

#include <QPointer>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "trading/formkit/FormDialogs.h"
#include "trading/formkit/FormState.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"
#include "trading/shell/controls/TransferRiskDlg.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"

namespace formkit {

namespace {

QColor SecureColour(COLORREF c)
{
    // A COLORREF keeps red in its lowest byte and blue in the third, so RGB(255, 0, 0) is 0x0000FF
    // and the bytes are taken from the bottom up.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

bool AgreeTransferRisk(QWidget* parent)
{
    if (g_tradeSettings.riskNotice.empty())
        return true;
    CTransferRiskDlg dlg(g_tradeSettings.riskNotice, parent);
    FormDialogs* dialogs = FormDialogsOrTrace("transfer risk");
    // With no dialogs to ask through, the answer counts as a refusal, so a notice that could not
    // be shown is never taken as agreed.
    const int r = dialogs ? dialogs->TransferRisk(dlg) : IDCANCEL;
    return r == IDOK;
}

void WipeRecord(SecurePwdRecord& record)
{
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&record);
    for (size_t i = 0; i < sizeof(record); ++i)
        p[i] = 0;
}

bool IsWeakNewPassword(const CPwdEdit& edit, const SecurePwdRecord& record)
{
    // The login's judgement leaves short passwords alone; a new one must
    // have at least six characters.
    return edit.plainLength() < 6 || IsWeakPassword(record) != 0;
}

bool FundsConfirmationMode()
{
    return trees::g_treeLoginExtras.specialBranch != 0;
}

SecureForm::SecureForm(int templateId) : FormBase(templateId)
{
    m_keyboard.SetOwner(GetSafeHwnd());
}

SecureForm::~SecureForm()
{
    m_keyboard.Close();
}

// The index is the key by which the keyboard, the focus events and Password find the edit, so it
// must be unique within the form; a second edit under the same index replaces the first in
// m_passwordIds.
CPwdEdit* SecureForm::PlacePassword(int id, int index, int x, int y, int width, unsigned maxLength, int kind)
{
    auto* e = Place(id, new CPwdEdit, x, y, width, 22);
    e->SetupBuffers(CPwdEdit::kEnciphered, maxLength, kind);
    m_keyboard.AddEdit(index, e);
    m_passwordIds[index] = id;
    return e;
}

QPushButton* SecureForm::PlaceKeyboardButton(int x, int y)
{
    auto* b = Place(kKeyboardButton, new QPushButton(QString::fromUtf16(u"密碼鍵盤")), x, y, 80, 24);
    // The click must not take the focus away from the password edit being filled.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [this] {
        RestartIdleTimer();
        ToggleKeyboard();
    });
    return b;
}

// Null when the index is unknown or its control is not a password edit, so callers have to test
// the result.
CPwdEdit* SecureForm::Password(int index) const
{
    const auto it = m_passwordIds.find(index);
    return it == m_passwordIds.end() ? nullptr : dynamic_cast<CPwdEdit*>(item(it->second));
}

int SecureForm::PasswordId(int index) const
{
    const auto it = m_passwordIds.find(index);
    return it == m_passwordIds.end() ? 0 : it->second;
}

void SecureForm::OpenKeyboard()
{
    if (m_keyboard.IsOpen())
        return;
    // The button is read where it is each time: a form opens its keyboard
    // before the frame has placed it, and a rectangle taken then kept the
    // keyboard over the fields.
    if (item(kKeyboardButton)) {
        // The keyboard can outlive the form: it asks only while the form is there.
        m_keyboard.SetAnchorSource([form = QPointer<SecureForm>(this)] {
            QWidget* b = form ? form->item(kKeyboardButton) : nullptr;
            if (!b)
                return RECT {0, 0, 0, 0};
            // Screen coordinates, with right and bottom just past the button: 80 by 24 at (100,
            // 200) gives {100, 200, 180, 224}.
            const QPoint tl = b->mapToGlobal(QPoint(0, 0));
            return RECT {tl.x(), tl.y(), tl.x() + b->width(), tl.y() + b->height()};
        });
    }
    // The edit the keyboard starts on is remembered before it opens, so the
    // keyboard is created for it and focuses it.
    const int index = KeyboardFocusIndex();
    // A missing or disabled edit is not announced, so the keyboard keeps the index it had.
    if (CPwdEdit* e = Password(index); e && e->isEnabled())
        m_keyboard.Focused(index);
    m_keyboard.Open();
}

void SecureForm::CloseKeyboard()
{
    m_keyboard.Close();
}

void SecureForm::ToggleKeyboard()
{
    if (m_keyboard.IsOpen())
        CloseKeyboard();
    else
        OpenKeyboard();
}

// Sets m_idle, the input state and the form's idle flag together. A form has to go busy before its
// error reply can arrive, because OnMessage drops error replies while m_idle is set.
void SecureForm::SetBusy(bool busy)
{
    m_idle = !busy;
    SetInputReady(!busy);
    SetFormIdle(busy ? 0 : 1);
}

void SecureForm::SetTitle(const std::string& gbk, int x, int y, COLORREF colour)
{
    m_title = gbk;
    m_titleX = x;
    m_titleY = y;
    m_titleColour = colour;
    update();
}

void SecureForm::paintEvent(QPaintEvent* event)
{
    FormBase::paintEvent(event);
    if (m_title.empty())
        return;
    QPainter p(this);
    const QFont font = TitleFont();
    p.setFont(font);
    p.setPen(SecureColour(m_titleColour));
    // drawText places the baseline, while m_titleY is the top of the text, so the ascent is added:
    // top 10 and ascent 18 draw at 28.
    p.drawText(QPoint(m_titleX, m_titleY + QFontMetrics(font).ascent()), wtshell::DisplayText(m_title));
}

// Starts from the given control, or from the focused widget when the id is 0. Returns false, with
// the focus unmoved, when no suitable stop is found.
bool SecureForm::MoveFocus(int controlId, bool next)
{
    QWidget* from = controlId ? item(controlId) : QApplication::focusWidget();
    if (!from)
        return false;
    QWidget* w = from;
    // The focus chain is a ring; the walk ends on coming back to its start, and the counter bounds
    // it besides.
    for (int guard = 0; guard < 200; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return false;
        // The chain also runs through widgets of other parents, such as the inner parts of
        // compound controls; only direct children of the form that take Tab are stops.
        if (w->parentWidget() != this || !w->isEnabled() || w->isHidden() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // Object names carry the control ids. Meeting the submit button ends the search instead of
        // skipping it, so the focus doesn't wrap round to the first field.
        if (w->objectName().toInt() == SubmitButton())
            return false;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void SecureForm::EnterKey(int controlId)
{
    if (EnterSubmits(controlId))
        Submit();
    else
        MoveFocus(controlId, true);
}

// True means the key is used up. An arrow key, or an Enter that doesn't submit, is reported as
// unused when the focus could not move.
bool SecureForm::OnFormKey(int controlId, QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (EnterSubmits(controlId)) {
            Submit();
            return true;
        }
        return MoveFocus(controlId, true);
    case Qt::Key_Down: return MoveFocus(controlId, true);
    case Qt::Key_Up: return MoveFocus(controlId, false);
    default: return false;
    }
}

// Only observes: after closing the keyboard or reporting the focus, the event still goes to
// FormBase, whose result decides whether it is consumed.
bool SecureForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        LeaveAllowed())
        CloseKeyboard();
    if (event->type() == QEvent::FocusIn)
        for (const auto& [index, id] : m_passwordIds)
            if (watched == item(id)) {
                RestartIdleTimer();
                m_keyboard.Focused(index);
                OnPasswordFocus(index);
            }
    return FormBase::eventFilter(watched, event);
}

void SecureForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && LeaveAllowed())
        CloseKeyboard();
    FormBase::keyPressEvent(event);
}

LRESULT SecureForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgSoftKey:
        RestartIdleTimer();
        // The confirm key names its edit in wParam, other keys in lParam, so the two branches look
        // the index up differently. PasswordId returns 0 for an unknown index, and the focused
        // control then stands in.
        if (lParam == kSoftKeyConfirm) {
            // The keyboard's enter key: the edit it names takes the focus
            // (caret at the end), then the form sees Enter there, once this
            // message has been handled.
            const int id = PasswordId(int(wParam)) ? PasswordId(int(wParam)) : FocusedItem();
            if (CPwdEdit* e = Password(int(wParam))) {
                e->setFocus(Qt::OtherFocusReason);
                e->setCursorPosition(int(e->text().size()));
            }
            // With this as context, the pending call is dropped if the form is destroyed before it
            // fires.
            QTimer::singleShot(0, this, [this, id] { EnterKey(id); });
        } else if (lParam == kSoftKeyClosed || PasswordId(int(lParam))) {
            // Keys for an index the form has no edit of change nothing.
            m_keyboard.OnKey(wParam, lParam);
        }
        return 0;
    case kMsgReply: OnReply(); return 0;
    case kMsgErrorReply:
        // An error reply that arrives while no request is out has nothing to end and is ignored.
        if (!m_idle)
            OnErrorReply();
        return 0;
    case kMsgActivate: OnActivate(); return 0;
    default: return FormBase::OnMessage(message, wParam, lParam);
    }
}

} // namespace formkit
