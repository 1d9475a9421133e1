#pragma once
// The batch export of local day bars: a list of securities, an export
// folder, a file-name rule, a separator, a date format, title lines and
// ex-rights adjustment; one text file per security. The choices are kept in
// user.ini [Export] when the dialog closes.

#include "platform/ui/Dialog.h"
#include "terminal/link/download/BatchExporter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class CBatchExportDlg : public plat::Dialog {
public:
    static constexpr int IDD = 950;
    enum {
        IDC_FOLDER = 951, IDC_RULE = 952, IDC_SEPARATOR = 953, IDC_DATE_RULE = 954, IDC_LIST = 955,
        IDC_RANGE = 956, IDC_TITLE = 957, IDC_EXACT_RIGHTS = 1336, IDC_EXPLAIN = 1726, IDC_BROWSE = 1603,
        IDC_ADD = 25, IDC_REMOVE = 35, IDC_PROGRESS = 1337,
    };

    explicit CBatchExportDlg(QWidget* parent = nullptr);

    // The security picker over the dialog: the chosen global security
    // numbers; false when cancelled. Set by the shell (and tests).
    static std::function<bool(QWidget* parent, std::vector<int16_t>* chosen)>& SecurityPicker();
    // The folder browser: the chosen folder (Windows form). The platform's
    // folder dialog unless set.
    static std::function<bool(std::string* folder)>& FolderChooser();

    // The user data folder of user.ini; the application's unless set.
    std::string userFolder;

    const std::vector<int16_t>& Securities() const { return m_numbers; }
    void AddSecurities(const std::vector<int16_t>& numbers);
    bool Exporting() const { return m_exporting; }
    int ExportedFiles() const { return m_exported; }

    void OnAdd();
    void OnRemove();
    void OnBrowse();
    // "開始導出"; returns when the export ended.
    void OnExport();

    BOOL OnInitDialog() override;
    void OnOK() override { OnExport(); }
    void OnCancel() override;

private:
    std::string UserFolder() const;
    // The choices as the fields show them, trimmed.
    ExportSettings TypedSettings() const;

    std::vector<int16_t> m_numbers;
    bool m_exporting = false;
    bool m_cancelRequested = false;
    int m_exported = 0;
    QLineEdit* m_folder;
    QLineEdit* m_rule;
    QComboBox* m_separator;
    QComboBox* m_dateRule;
    QCheckBox* m_exact;
    QCheckBox* m_title;
    QTreeWidget* m_list;
    QLabel* m_range;
    QLabel* m_explain;
    QProgressBar* m_progress;
    QPushButton* m_start;
};
