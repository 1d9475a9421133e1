#pragma once
// The certificate manager: the certificate files of Certi\ in a list, the
// fields of the selected one, its password change, and import, export and
// deletion through the certificate list dialog.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CLinkStatic;
class QComboBox;
class QLabel;

class CCertManagerDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1017;
    enum {
        IDC_EXPORT = 9,
        IDC_IMPORT = 4,
        IDC_DELETE = 11,
        IDC_CHANGE = 1123,
        IDC_STATUS = 1106,
        IDC_LIST = 1115,
        IDC_BROKER = 1116,
        IDC_BRANCH = 1124,
        IDC_USER = 1122,
        IDC_START = 1118,
        IDC_END = 1119,
        IDC_ISSUER = 1120,
        IDC_BITS = 1121
    };

    explicit CCertManagerDlg(QWidget* parent = nullptr);

    // The account typed in the login dialog.
    std::string accountText;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void Refresh();
    void ShowFields();
    void OnChangePassword();
    void OnDelete();
    void OnExport();
    void OnImport();

    // The listed file names (GBK, with ".p12") and the selected one.
    const std::vector<std::string>& Names() const { return m_names; }
    std::string Selected() const;
    // The text of a field control (display form decoded).
    QString FieldText(int id) const;
    // Where OTHER CERTI is kept.
    static std::string SettingsFile();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string ChooseFolder(const char* title);
    // The certificates ticked in the list of that mode; empty when none
    // was ticked, the list was cancelled, or there is none to delete or
    // export.
    std::vector<std::string> ChooseCerts(int mode, const std::string& folder = {});
    // Copies each certificate from the certificate folder to folder
    // (outward) or back, then tells how many went.
    void CopyCerts(const std::vector<std::string>& names, const std::string& folder, bool outward, const char* all,
                   const char* some);
    void Summary(const char* all, const char* some, int done, int failed);
    QComboBox* m_list;
    CLinkStatic* m_status;
    std::vector<std::string> m_names;
};
