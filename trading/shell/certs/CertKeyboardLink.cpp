/*
 * Routes on-screen keyboard input to password edits looked up by index. Focus changes record the
 * current index and post it to an open keyboard; key messages come back through OnKey. An index
 * with no registered edit is ignored.
 */
#include "trading/shell/certs/CertKeyboardLink.h"

#include "platform/wnd/Wnd.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"

CCertKeyboardLink::~CCertKeyboardLink()
{
    Close();
}

CPwdEdit* CCertKeyboardLink::Edit(int index) const
{
    const auto it = m_edits.find(index);
    return it == m_edits.end() ? nullptr : it->second;
}

void CCertKeyboardLink::Open()
{
    if (m_keyboard)
        return;
    CSoftKeyboardDlg* k = CSoftKeyboardDlg::Open(m_owner, m_focused, m_anchored ? &m_anchor : nullptr, m_anchorSource);
    if (!k)
        return;
    m_keyboard = k;
    // Hands the focus back to the edit, so typing continues there with the keyboard open.
    if (CPwdEdit* e = Edit(m_focused))
        e->setFocus();
}

void CCertKeyboardLink::Close()
{
    if (!m_keyboard)
        return;
    CSoftKeyboardDlg* k = m_keyboard;
    // Forgotten before OnCancel runs, so a nested Close or a late closed message finds null and
    // does not delete the keyboard twice.
    m_keyboard = nullptr;
    k->targetWindow = nullptr;
    k->OnCancel();
    k->deleteLater();
}

void CCertKeyboardLink::Toggle()
{
    if (m_keyboard)
        Close();
    else
        Open();
}

void CCertKeyboardLink::Focused(int index)
{
    m_focused = index;
    if (CPwdEdit* e = Edit(index))
        e->setCursorPosition(e->text().size());
    if (m_keyboard && m_keyboard->GetSafeHwnd())
        PostMessage(m_keyboard->GetSafeHwnd(), WM_WT_SOFTKEY_TARGET, 0, LPARAM(index));
}

void CCertKeyboardLink::OnKey(WPARAM character, LPARAM index)
{
    if (index == kSoftKeyClosed) {
        if (m_keyboard) {
            m_keyboard->deleteLater();
            m_keyboard = nullptr;
        }
        return;
    }
    // For the confirm key the edit index travels in character, because index itself holds the key
    // code.
    if (index == kSoftKeyConfirm) {
        if (CPwdEdit* e = Edit(int(character))) {
            e->setFocus();
            e->setCursorPosition(e->text().size());
        }
        if (m_enter)
            m_enter();
        return;
    }
    if (CPwdEdit* e = Edit(int(index)))
        e->PutChar(int(character & 0xFF));
}
