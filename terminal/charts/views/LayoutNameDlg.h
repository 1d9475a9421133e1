#pragma once
// The naming dialog of a custom layout ("保存版面", 630): its display name,
// its file title (the pinyin initials of the name unless typed) and its
// shortcut "." and three digits, checked against the layout list.

#include "platform/ui/Dialog.h"

#include <string>

class CFilterEdit;
class CLinkStatic;
class QLineEdit;

class CLayoutNameDlg : public plat::Dialog {
public:
    static constexpr int IDD = 630;
    enum { IDC_NAME = 1801, IDC_FILE = 1803, IDC_SHORTCUT = 1804, IDC_MESSAGE = 1798 };
    static constexpr int kMaxName = 38;
    static constexpr int kMaxFile = 14;
    static constexpr int kMaxShortcut = 4;

    explicit CLayoutNameDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The name changed: the file title follows it.
    void OnNameChange();
    // The shortcut check; the message (GBK) of a failure, empty on success
    // (number is set then).
    std::string CheckShortcut();

    std::string name;      // GBK
    std::string fileName;  // GBK
    std::string shortcut;
    int index = -1;
    int number = -1;
    // The last error shown (GBK), for the caller's and tests' eyes.
    std::string message;

    QLineEdit* NameEdit() const { return m_name; }
    CFilterEdit* FileEdit() const { return m_file; }
    QLineEdit* ShortcutEdit() const { return m_shortcut; }
    CLinkStatic* MessageLabel() const { return m_message; }

private:
    void ShowError(const char* gbk);
    void ReadEdits();

    QLineEdit* m_name;
    CFilterEdit* m_file;
    QLineEdit* m_shortcut;
    CLinkStatic* m_message;
    bool m_filling = false;
};
