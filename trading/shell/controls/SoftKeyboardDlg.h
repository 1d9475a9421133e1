#pragma once
// The on-screen password keyboard: a small pop-up whose keys the customer
// clicks instead of typing. It never touches an edit: every key is posted
// to the target window, which hands it to the password edit it names. The
// characters sit over the keys rotated anew at every opening.

#include "platform/base/Route.h"
#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QDialog>

#include <functional>

// Message number the openers set for the keys, and the one that tells the
// keyboard which password edit the keys are for (lParam).
constexpr UINT WM_WT_SOFTKEY = 0x5573;
constexpr UINT WM_WT_SOFTKEY_TARGET = 0x5574;
// lParam of the confirm key and of the closing notice.
constexpr LPARAM kSoftKeyConfirm = 99;
constexpr LPARAM kSoftKeyClosed = 98;

// The chance behind the keys' rotation at an opening (tests fix it): any
// value, taken modulo the key count. Without one std::random_device picks.
class SoftKeyRotation : public plat::Routed<SoftKeyRotation> {
public:
    virtual int Next() = 0;

protected:
    ~SoftKeyRotation() = default;
};

class CSoftKeyboardDlg : public QDialog, public plat::Wnd {
public:
    static constexpr int IDD = 420;
    static constexpr int kKeyWidth = 20;
    static constexpr int kKeyHeight = 25;
    static constexpr int kColumns = 12;
    static constexpr int kRows = 6;
    static constexpr int kChars = 47;
    static constexpr int kWidth = (kKeyWidth + 1) * kColumns;  // 252
    static constexpr int kHeight = (kKeyHeight + 1) * kRows;   // 156
    static constexpr UINT_PTR kFollowTimer = 273;
    // Hover numbers of the function keys.
    enum { kKeySpace = 47, kKeyUpper = 48, kKeyLower = 49, kKeyBack = 50, kKeyConfirm = 51 };

    CSoftKeyboardDlg();
    ~CSoftKeyboardDlg() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Shows the keyboard modeless beside its anchor or target.
    bool Create();
    // A keyboard shown for the input targetId of target, its keys sent as
    // WM_WT_SOFTKEY, beside anchor when given; null when it could not be
    // shown.
    static CSoftKeyboardDlg* Open(HWND target, int targetId, const RECT* anchor = nullptr,
                                  std::function<RECT()> anchorSource = {});
    // Escape, the hide broadcast and the dialog manager end up here.
    void OnCancel();

    HWND targetWindow = nullptr;
    UINT keyMessage = 0x100;
    int targetId = 0;
    const UINT idMessage = WM_WT_SOFTKEY_TARGET;
    int useAnchor = 0;
    RECT anchorRect{0, 0, 0, 0};
    HWND anchorWindow = nullptr;
    // Where set, the anchor's screen rectangle as it is now (a form's
    // keyboard button moves with the form it is placed in).
    std::function<RECT()> anchorSource;

    int keyRotation() const { return m_rotation; }
    int upperCase() const { return m_upper; }
    int hoverKey() const { return m_hover; }
    // The character shown on the character key of column c, row r (0 for the
    // confirm key's arm and outside the character rows).
    char CharAt(int column, int row) const;
    static char CharOfKey(int key, int upper);
    // The hover number under a point of the keyboard (-1 none).
    int KeyAt(int x, int y) const;
    // Paints the keyboard into a DC of its size.
    void PaintTo(CDC* dc);

    // Where the keyboard goes: beside the reference rectangle, right of it or
    // left when it does not fit the screen. For a target without anchor that
    // leaves no room on either side, *moveTargetLeft receives the target's
    // new left edge (else it is left alone).
    static CRect PlaceBeside(const RECT& reference, bool anchored, int screenWidth, int* moveTargetLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override { OnCancel(); }

private:
    void OnClick(int x, int y);
    void OnHover(int x, int y);
    void Follow();
    CRect KeyRect(int key) const;
    void Post(WPARAM wParam, LPARAM lParam);

    int m_rotation = 0;
    int m_upper = 0;
    int m_hover = -1;
    int m_lastHover = -1;
    CRect m_lastRect;
    bool m_inClick = false;
    bool m_closed = false;
    CFont m_charFont, m_labelFont;
    UINT m_hideMessage = 0;
};

// What a form gives the keyboard's keys to: one character at a time (8 for
// backspace), the confirm and the closing of the keyboard.
class SoftKeySink {
public:
    virtual ~SoftKeySink() = default;
    virtual void PutChar(int targetId, char c) = 0;
    virtual void Confirm(int targetId) = 0;
    virtual void KeyboardClosed() = 0;
};

// A window that receives the keyboard's messages and hands them to a sink;
// a form without its own window procedure uses it as targetWindow.
class CSoftKeyTarget : public plat::Wnd {
public:
    explicit CSoftKeyTarget(SoftKeySink* sink) : m_sink(sink) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    SoftKeySink* m_sink;
};
