#pragma once
// The base of the forms that take passwords (bank transfers, bank balance,
// password changes, give-up of allotments): password edits that keep their
// text enciphered, the on-screen keyboard beside the form's keyboard
// button, the busy state of one request, the painted title, and the keys
// (Enter and Down to the next tab stop, Up to the previous one, never onto
// the submit button; Escape closes the keyboard when it leaves the form).
//
// No password of these forms is ever in the clear outside the request
// builder: the edits hold it enciphered, the records taken from them are
// wiped once the request is packed.

#include <functional>
#include <map>
#include <string>

#include "platform/gdi/Gdi.h"
#include "shared/SecurityRecord.h"
#include "trading/formkit/FormBase.h"
#include "trading/shell/certs/CertKeyboardLink.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CPwdEdit;
class QPushButton;

namespace formkit {

enum : UINT { kMsgSoftKey = 0x5573, kMsgSoftKeyTarget = 0x5574 };
constexpr int kKeyboardButton = 1839;

// The transfer risk notice (the fengxian.txt text the start-up keeps):
// true when there is none or the customer agreed ("我同意").
bool AgreeTransferRisk(QWidget* parent);

// Zeroes a record (volatile writes, not optimised away).
void WipeRecord(SecurePwdRecord& record);
// The new password is too simple: shorter than 6 characters, or its first
// three characters equal, rising or falling by one.
bool IsWeakNewPassword(const CPwdEdit& edit, const SecurePwdRecord& record);
// The funds-confirmation mode of the branch: only texts change.
bool FundsConfirmationMode();

class SecureForm : public FormBase {
public:
    explicit SecureForm(int templateId);
    ~SecureForm() override;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // 1 while no request of this form is outstanding.
    bool Idle() const { return m_idle; }

    // The keyboard.
    bool KeyboardOpen() const { return m_keyboard.IsOpen(); }
    void OpenKeyboard();
    void CloseKeyboard();
    void ToggleKeyboard();
    // The index of the password edit that had the focus last.
    int LastPasswordEdit() const { return m_keyboard.FocusedIndex(); }
    CPwdEdit* Password(int index) const;
    // The id of the password edit of a keyboard index (0: none).
    int PasswordId(int index) const;

protected:
    // A password edit: mode 1 (enciphered), its length and character kind,
    // reporting its focus to the keyboard with its index.
    CPwdEdit* PlacePassword(int id, int index, int x, int y, int width, unsigned maxLength, int kind);
    QPushButton* PlaceKeyboardButton(int x, int y);
    // Idle: arrow cursor, FormIdleFlag set; busy the reverse.
    void SetBusy(bool busy);
    // The title painted at (x, y) in the 21-pixel bold 楷体_GB2312 font.
    void SetTitle(const std::string& gbk, int x, int y, COLORREF colour);

    // The edit index the keyboard focuses when it opens.
    virtual int KeyboardFocusIndex() { return LastPasswordEdit(); }
    // Enter in a control: true when it submits (the form then submits).
    virtual bool EnterSubmits(int controlId) = 0;
    virtual void Submit() = 0;
    // The submit button: Enter, Down and Up never move onto it.
    virtual int SubmitButton() const = 0;
    virtual void OnReply() { DeliverReply(); }
    virtual void OnErrorReply() = 0;
    virtual void OnActivate() = 0;
    // A password edit got the focus (after the keyboard was told).
    virtual void OnPasswordFocus(int) {}

    bool OnFormKey(int controlId, QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void EnterKey(int controlId);
    bool MoveFocus(int controlId, bool next);
    CCertKeyboardLink m_keyboard;
    std::map<int, int> m_passwordIds; // keyboard index -> control id
    bool m_idle = true;
    std::string m_title;
    int m_titleX = 0, m_titleY = 0;
    COLORREF m_titleColour = 0;
};

} // namespace formkit
