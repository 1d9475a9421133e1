#pragma once
// The output of a report list: to a text file, to a spreadsheet-readable
// file or to the printer, chosen in the output dialog.

#include <QDialog>

#include <functional>
#include <string>

class CWtReportCtrl;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Writers of the list's rows (display bytes as shown, CR LF line ends).
// 1 written, 0 when the file cannot be created or written whole.
int ExportListToPlainText(const CWtReportCtrl* list, const std::string& path);
int ExportListToSpreadsheetText(const CWtReportCtrl* list, const std::string& path);

class CListExportDlg : public QDialog {
public:
    enum Choice { kText = 0, kPrinter = 1, kSpreadsheet = 2 };
    static constexpr int IDD = 240;

    explicit CListExportDlg(QWidget* parent = nullptr);

    int choice() const { return m_choice; }
    void setChoice(int choice);
    // Paths as typed (Windows form, display bytes decoded).
    QString textPath() const { return m_textPath; }
    QString sheetPath() const { return m_sheetPath; }
    void setTextPath(const QString& path);
    void setSheetPath(const QString& path);
    // The control of a resource id ("243", ...), as the system numbers them.
    QWidget* item(int id) const;

    // OK: checks the path of the choice; an empty one is refused with a
    // message and the dialog stays open.
    void accept() override;
    void reject() override;
    // The modal run: IDOK or IDCANCEL.
    int DoModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReadControls();
    void UpdateEnabled();
    void Browse(bool text);

    int m_choice = kSpreadsheet;
    QString m_textPath, m_sheetPath;
    QRadioButton* m_radioText;
    QRadioButton* m_radioPrint;
    QRadioButton* m_radioSheet;
    QLineEdit* m_textEdit;
    QLineEdit* m_sheetEdit;
    QPushButton* m_textBrowse;
    QPushButton* m_sheetBrowse;
};

// The list's output command: the dialog, then the writer or the print job.
// A failed export is reported and opens nothing; a succeeded one opens the
// file with its program (an argument vector, never a shell line).
// Returns 1 when the output was made, 0 otherwise.
int RunListOutput(CWtReportCtrl* list);
// A Windows-form path as a path of this system (drive letters dropped).
std::string OutputFilePath(const QString& winPath);
