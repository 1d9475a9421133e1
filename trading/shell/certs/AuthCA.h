#pragma once
// The security service form (function 3007): the customer applies for a
// higher security level, queries the authentication password, downloads
// the certificate and changes the authentication and card passwords. The
// window lays out form 1402 and drives CCertService, which holds the
// state, sends the requests and handles their answers.

#include <functional>
#include <initializer_list>

#include <QWidget>

#include "platform/wnd/Wnd.h"
#include "shared/SecurityRecord.h"
#include "trading/link/certs/CertService.h"
#include "trading/shell/certs/CertKeyboardLink.h"

class CPwdEdit;
class QLineEdit;

class CAuthCA : public QWidget, public plat::Wnd {
public:
    static constexpr int IDD = 1402;
    static constexpr UINT kCheckLevelMessage = 0x5546;
    static constexpr UINT kErrorAnswerMessage = 0x5549;
    // The keyboard index of the initial-password edit.
    static constexpr int kInitialPasswordIndex = 3;

    explicit CAuthCA(QWidget* parent = nullptr);
    ~CAuthCA() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Whether the view opens the on-screen keyboard by itself (tests turn
    // it off).
    bool autoKeyboard = true;

    void OnInitialUpdate();
    void UpdateControls();
    void ResetPasswordInputs();
    void OnApply();
    void OnSubmit();
    void OnClosePanel();
    void OnKind(int kind);
    void OnQuery();
    void OnChangeAuth();
    void OnChangeCard();

    QWidget* item(int id) const;
    CCertService& Model() { return m_model; }
    CCertKeyboardLink& Keyboard() { return m_keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Enable(int id, bool on);
    void Show(int id, bool on);
    void SetText(int id, const char* gbk);
    bool Shown(int id) const;
    bool Enabled(int id) const;
    // Shown and enabled alike.
    void ShowEnabled(std::initializer_list<int> ids, bool on);
    void EnableButtons(bool on);
    using ChangeCall = int (CCertService::*)(const SecurePwdRecord*, const SecurePwdRecord&, const SecurePwdRecord&);
    // One of the two password changes from its three edits.
    void ChangePassword(ChangeCall change, bool withOld, int oldId, int freshId, int confirmId);
    CPwdEdit* Pwd(int id) const;
    void KeyFocus(int index);

    // The window as the service sees it.
    class View final : public CertServiceView {
    public:
        explicit View(CAuthCA& window) : m_window(window) {}
        int Box(const char* text, const char* caption, int kind, int icon) override;
        int AskCertificatePassword(SecurePwdRecord* password) override;
        int AskVerificationCode(std::string* code) override;
        int AskVerifyUser() override;
        void UpdateControls() override;
        void EnableButtons() override;
        void CloseKeyboard() override;
        void ResetInputs() override;
        void Focus(int id) override;
        HWND AnswerWindow() override { return m_window.GetSafeHwnd(); }

    private:
        CAuthCA& m_window;
    };

    View m_view {*this};
    CCertService m_model {m_view};
    CCertKeyboardLink m_keyboard;
};
