#pragma once
// The two dialogs of a certificate file's password: a new password asked
// twice when a downloaded certificate is stored (it may not be the default
// password), and the re-keying of a certificate of Certi\ under a new
// password. Passwords stay in enciphered password edits.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "shared/SecurityRecord.h"
#include "trading/shell/certs/CertKeyboardLink.h"

class CPwdEdit;
class CLinkStatic;
class QComboBox;
class QLabel;

// A password dialog whose edits take the on-screen keyboard's keys.
class CCertKeyboardDialog : public plat::Dialog {
public:
    explicit CCertKeyboardDialog(QWidget* parent) : plat::Dialog(parent) {}

    // Whether OnInitDialog opens the keyboard (on by default).
    bool openKeyboard = true;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    CCertKeyboardLink& Keyboard() { return m_keyboard; }

protected:
    CCertKeyboardLink m_keyboard;
};

class CCertPasswordDlg : public CCertKeyboardDialog {
public:
    static constexpr int IDD = 1675;
    enum { IDC_PASSWORD = 1416, IDC_CONFIRM = 1417, IDC_NOTE = 1668, IDC_KEYBOARD = 1839 };

    explicit CCertPasswordDlg(QWidget* parent = nullptr);

    // On IDOK: the accepted password, enciphered with the local cipher.
    SecurePwdRecord password {};

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refuse(const char* text, int focusId);
    CPwdEdit* m_password;
    CPwdEdit* m_confirm;
    QLabel* m_note;
};

class CChangeCertPwdDlg : public CCertKeyboardDialog {
public:
    static constexpr int IDD = 1018;
    enum {
        IDC_OLD = 1125,
        IDC_NEW = 1126,
        IDC_CONFIRM = 1127,
        IDC_STATUS = 1012,
        IDC_LIST = 1115,
        IDC_KEYBOARD = 1839
    };

    explicit CChangeCertPwdDlg(QWidget* parent = nullptr);

    // The certificate file name to preselect (GBK, with ".p12").
    std::string preselect;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelectionChange();
    // The listed file names (GBK) and the status text (GBK).
    const std::vector<std::string>& Names() const { return m_names; }
    const std::string& StatusText() const { return m_status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetStatus(const std::string& gbk, int focusId);
    void ClearInputs();
    CPwdEdit* m_old;
    CPwdEdit* m_new;
    CPwdEdit* m_confirm;
    CLinkStatic* m_statusLine;
    QComboBox* m_list;
    std::vector<std::string> m_names;
    std::string m_status;
    SecurePwdRecord m_oldRecord {};
    SecurePwdRecord m_newRecord {};
};
