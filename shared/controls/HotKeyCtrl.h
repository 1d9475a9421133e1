#pragma once
// The hot-key field: shows a key and its modifiers ("Ctrl + Alt + K") and
// holds them as a virtual-key code and the control's modifier bits (1 Shift,
// 2 Ctrl, 4 Alt). What a key press makes of it is the owner's choice; the
// field itself only shows what it is given.

#include "platform/base/WinTypes.h"

#include <QLineEdit>

class CHotKeyCtrl : public QLineEdit {
public:
    static constexpr UINT HOTKEYF_SHIFT = 1, HOTKEYF_CONTROL = 2, HOTKEYF_ALT = 4;

    explicit CHotKeyCtrl(QWidget* parent = nullptr);

    void SetHotKey(UINT virtualKey, UINT modifiers);
    UINT VirtualKey() const { return m_key; }
    UINT Modifiers() const { return m_modifiers; }

    // The virtual-key code of a Qt key (0 when it has none).
    static UINT VirtualKeyOf(int qtKey);
    // "Ctrl + Alt + K".
    static QString Describe(UINT virtualKey, UINT modifiers);

private:
    UINT m_key = 0;
    UINT m_modifiers = 0;
};
