#pragma once
// The verify-user dialog (1545): asks the trade password again to unlock a
// locked client or before a security operation. It closes itself after a
// minute without success and ends the trading session after the third
// wrong password.

#include <memory>

#include "platform/ui/Dialog.h"

class CPwdEdit;
class CSoftKeyboardDlg;
class QLabel;

class CVerifyUserDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1545;
    enum : int {
        IDC_PASSWORD = 1036, IDC_STATUS = 1012, IDC_LABEL = 1886, IDC_EXIT = 15, IDC_CANCEL = 1482,
        IDC_KEYBOARD = 1839,
    };
    static constexpr UINT_PTR kCloseTimer = 33;
    static constexpr UINT kCloseMs = 60000;
    // Cancels the dialog and keeps the idle lock from restarting.
    static constexpr UINT kMsgCancelQuietly = 0x502;
    static constexpr int kMaxWrong = 3;

    explicit CVerifyUserDlg(QWidget* parent = nullptr);
    ~CVerifyUserDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnExit();
    void ToggleKeyboard();

    CPwdEdit* Password() const { return m_password; }
    std::string StatusText() const;
    int WrongCount() const { return m_wrong; }
    bool KeyboardOpen() const { return m_keyboard != nullptr; }
    // The dialog open now (nullptr for none): while one is open the frame's
    // idle lock only posts its notice.
    static CVerifyUserDlg* Open();
    // Set by the quiet cancel: the caller must not restart the idle lock.
    bool KeepIdleLockStopped() const { return m_keepIdleStopped; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CloseKeyboard();
    void Finish(int result);
    CPwdEdit* m_password = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<CSoftKeyboardDlg> m_keyboard;
    int m_wrong = 0;
    bool m_keepIdleStopped = false;
};
