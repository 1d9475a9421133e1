#pragma once
// The on-screen keyboard of the certificate and security dialogs: the
// keyboard posts message 0x5573 with (character, index) to the dialog; the
// link hands each character to the password edit of that index, forgets a
// keyboard that closed itself (98) and answers the confirm key (99) with the
// edit's focus and Enter.

#include <QWidget>

#include <functional>
#include <map>

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

class CPwdEdit;
class CSoftKeyboardDlg;

class CCertKeyboardLink {
public:
    CCertKeyboardLink() = default;
    ~CCertKeyboardLink();
    CCertKeyboardLink(const CCertKeyboardLink&) = delete;
    CCertKeyboardLink& operator=(const CCertKeyboardLink&) = delete;

    void SetOwner(HWND owner) { m_owner = owner; }
    void AddEdit(int index, CPwdEdit* edit) { m_edits[index] = edit; }
    // What Enter does after the confirm key.
    void SetEnter(std::function<void()> enter) { m_enter = std::move(enter); }
    // The keyboard of the next opening goes beside this screen rectangle
    // (a form's keyboard button) instead of beside the owner.
    void SetAnchor(const RECT& screenRect)
    {
        m_anchor = screenRect;
        m_anchored = true;
    }
    // The same, asked each time the keyboard places itself, so it follows
    // an anchor that moves (a form placed in the frame after it opened).
    void SetAnchorSource(std::function<RECT()> source)
    {
        m_anchorSource = std::move(source);
        m_anchored = true;
    }

    bool IsOpen() const { return m_keyboard != nullptr; }
    void Open();
    void Close();
    void Toggle();
    // An edit got the focus: remembered and told to an open keyboard.
    void Focused(int index);
    int FocusedIndex() const { return m_focused; }
    // Message 0x5573.
    void OnKey(WPARAM character, LPARAM index);

private:
    CPwdEdit* Edit(int index) const;
    HWND m_owner = nullptr;
    std::map<int, CPwdEdit*> m_edits;
    std::function<void()> m_enter;
    CSoftKeyboardDlg* m_keyboard = nullptr;
    int m_focused = 0;
    RECT m_anchor {0, 0, 0, 0};
    bool m_anchored = false;
    std::function<RECT()> m_anchorSource;
};
