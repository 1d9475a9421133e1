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

class CCertPasswordDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1675;
    enum { IDC_PASSWORD = 1416, IDC_CONFIRM = 1417, IDC_NOTE = 1668, IDC_KEYBOARD = 1839 };

    explicit CCertPasswordDlg(QWidget* parent = nullptr);

    // Whether OnInitDialog opens the keyboard (on by default).
    bool openKeyboard = true;
    // On IDOK: the accepted password, enciphered with the local cipher.
    SecurePwdRecord password {};

    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    CCertKeyboardLink& Keyboard() { return m_keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refuse(const char* text, int focusId);
    CPwdEdit* m_password;
    CPwdEdit* m_confirm;
    QLabel* m_note;
    CCertKeyboardLink m_keyboard;
};

class CChangeCertPwdDlg : public plat::Dialog {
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

    bool openKeyboard = true;
    // The certificate file name to preselect (GBK, with ".p12").
    std::string preselect;

    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSelectionChange();
    // The listed file names (GBK) and the status text (GBK).
    const std::vector<std::string>& Names() const { return m_names; }
    const std::string& StatusText() const { return m_status; }
    CCertKeyboardLink& Keyboard() { return m_keyboard; }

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
    CCertKeyboardLink m_keyboard;
};
