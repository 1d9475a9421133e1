#pragma once
// The export dialog of the views that can export: a format (text, Excel,
// picture), a file name and, where the view can export all rows, a scope.
// The view writes the file itself from what the dialog leaves after IDOK.
// "高級導出" ends it and runs the batch export of day bars instead.

#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabBar;

class CExportDataDlg : public plat::Dialog {
public:
    static constexpr int IDD = 464;
    enum {
        IDC_EXPLAIN = 1368, IDC_FILE = 1379, IDC_BROWSE = 1603, IDC_ADVANCED = 3, IDC_SCREEN = 923, IDC_ALL = 924,
        IDC_NOTE = 1726, IDC_FORMATS = 1367,
    };
    enum Format { FormatText = 0, FormatExcel = 1, FormatPicture = 2 };

    explicit CExportDataDlg(QWidget* parent = nullptr);

    // Set by the caller before DoModal.
    bool allRows = false;
    std::string fileStem = "T1"; // GBK
    // Read by the caller after IDOK.
    int format = FormatText;
    std::string fileName;        // GBK, at most 255 characters
    int scope = 0;               // 0 rows on screen, 1 all rows

    // The format chosen last in this run of the program.
    static int& LastFormat();
    static const char* Extension(int format);
    // The save-file chooser: filter, default name in; the chosen path out.
    // Set by tests; the platform's file dialog otherwise.
    static std::function<bool(const std::string& filter, const std::string& defaultName, std::string* chosen)>&
    SaveFileChooser();
    // Runs the batch export (after this dialog ended); the batch dialog
    // unless set.
    std::function<void()> runBatchExport;

    void SelectFormat(int format);
    void OnBrowse();
    void OnAdvanced();

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void SetUpFormat();
    std::string PersonalFolder() const;
    void SetPersonalFolder(const std::string& folder);

    QTabBar* m_tabs;
    QLabel* m_explain;
    QLineEdit* m_file;
    QRadioButton* m_screen;
    QRadioButton* m_all;
    QLabel* m_note;
};
