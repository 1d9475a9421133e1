/*
 * Takes a report list out to a text file, a spreadsheet text or the printer. RunListOutput is the
 * entry: it builds the dialog, has the ListDialogs route run it, then reads choice and path from
 * the dialog object and starts a writer or a CListPrintJob. The writers see the list through
 * ReportListSource, an adapter to the trading link's TradeListSource. Inside the dialog, m_choice
 * and the two path members mirror the controls; ReadControls refreshes them before a decision, and
 * UpdateEnabled lets only the chosen path be edited.
 */
#include "trading/shell/controls/ListExportDlg.h"

#include "trading/link/TradeHelpers.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "trading/shell/controls/ListDialogs.h"
#include "trading/shell/controls/ListPrintJob.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFundsFunction = 3010;

// The report list as the trading link's list writers read it.
class ReportListSource : public TradeListSource {
public:
    // Borrows the list without owning it, so the adapter must not outlive it; the exporters below
    // use it as a temporary within one call.
    explicit ReportListSource(const CWtReportCtrl* list) : m_list(list) {}
    int ColumnCount() const override { return m_list->GetColumnCount(); }
    bool HeaderText(int column, std::string& text) const override
    {
        return m_list->GetHeader()->GetItemText(column, &text, 127);
    }
    int RowCount() const override { return m_list->GetItemCount(); }
    std::string CellText(int row, int column) const override { return m_list->GetCellText(row, column); }
    int ColumnKind(int column) const override { return m_list->GetHeader()->GetColumnKind(column); }
    // Asks for the shell's current function, not the list, so the answer depends on which function
    // is current when the export runs.
    bool IsFundsView() const override { return wtshell::CurrentFunctionId() == kFundsFunction; }
    std::string FundsSummaryLine(int index) const override
    {
        // The lines are kept in GBK; the list's headers and cells are display
        // texts (Big5), and one file holds one encoding.
        const auto& lines = wtshell::FundsSummaryLines();
        // The sign is tested before the cast to size_t, as -1 would become a huge index; an index
        // outside the lines gives an empty string.
        return index >= 0 && size_t(index) < lines.size() ? std::string(ConvertToBig5Text(lines[size_t(index)].c_str()))
                                                           : std::string();
    }

private:
    const CWtReportCtrl* m_list;
};

} // namespace

// Gives the path as GBK bytes (code page 936), still in its typed form; RunListOutput applies
// plat::ToNativePath before it opens the file.
std::string OutputFilePath(const QString& winPath) { return plat::EncodeText(936, winPath); }

int ExportListToPlainText(const CWtReportCtrl* list, const std::string& path)
{
    if (!list)
        return 0;
    // The adapter as first argument selects the overload for TradeListSource, so this does not
    // call itself.
    return ::ExportListToPlainText(ReportListSource(list), path.c_str());
}

int ExportListToSpreadsheetText(const CWtReportCtrl* list, const std::string& path)
{
    if (!list)
        return 0;
    return ::ExportListToSpreadsheetText(ReportListSource(list), path.c_str());
}

namespace {
void ShowOutputMessage(const char* gbk, const char* captionGbk)
{
    // Held in a string of its own, so the second ConvertText call cannot disturb it.
    std::string text = ConvertText(gbk);
    MessageBoxA(nullptr, text.c_str(), ConvertText(captionGbk), MB_OK | MB_ICONEXCLAMATION);
}
} // namespace

CListExportDlg::CListExportDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("输出"));
    m_textPath = wtshell::DisplayText("c:\\wt.txt");
    m_sheetPath = wtshell::DisplayText("c:\\wt.xls");
    auto named = [](QWidget* w, int id) {
        // The resource id as object name is what item() searches by.
        w->setObjectName(QString::number(id));
        return w;
    };
    m_radioText = new QRadioButton(wtshell::DisplayText("输出到文本文件(.txt)"), this);
    m_textEdit = new QLineEdit(this);
    m_textEdit->setMaxLength(255);
    m_textBrowse = new QPushButton(wtshell::DisplayText("浏 览"), this);
    m_radioSheet = new QRadioButton(wtshell::DisplayText("输出到EXCEL电子表格(.xls)"), this);
    m_sheetEdit = new QLineEdit(this);
    m_sheetEdit->setMaxLength(255);
    m_sheetBrowse = new QPushButton(wtshell::DisplayText("浏 览"), this);
    m_radioPrint = new QRadioButton(wtshell::DisplayText("输出到打印机"), this);
    auto* ok = new QPushButton(wtshell::DisplayText("确  定"), this);
    auto* cancel = new QPushButton(wtshell::DisplayText("取  消"), this);
    named(m_radioText, 241);
    named(m_textEdit, 243);
    named(m_textBrowse, 1144);
    named(m_radioSheet, 244);
    named(m_sheetEdit, 245);
    named(m_sheetBrowse, 246);
    named(m_radioPrint, 242);
    named(ok, IDOK);
    named(cancel, IDCANCEL);
    ok->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(m_radioText, 0, 0, 1, 2);
    grid->addWidget(m_textEdit, 1, 0);
    grid->addWidget(m_textBrowse, 1, 1);
    grid->addWidget(m_radioSheet, 2, 0, 1, 2);
    grid->addWidget(m_sheetEdit, 3, 0);
    grid->addWidget(m_sheetBrowse, 3, 1);
    grid->addWidget(m_radioPrint, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    m_textEdit->setText(m_textPath);
    m_sheetEdit->setText(m_sheetPath);
    // Has to follow the creation of the controls, because it checks the radio buttons and enables
    // the edits. The signals are connected only after it, so the start values trigger no handler.
    setChoice(m_choice);

    // clicked comes from the user and not from setChecked, which is why setChoice calls
    // UpdateEnabled itself.
    for (QRadioButton* r : {m_radioText, m_radioPrint, m_radioSheet})
        connect(r, &QRadioButton::clicked, this, [this] {
            wtshell::RestartIdleTimer();
            ReadControls();
            UpdateEnabled();
        });
    // textChanged also fires for setText, so setTextPath and Browse reach m_textPath through here.
    connect(m_textEdit, &QLineEdit::textChanged, this, [this](const QString& t) { m_textPath = t; });
    connect(m_sheetEdit, &QLineEdit::textChanged, this, [this](const QString& t) { m_sheetPath = t; });
    connect(m_textBrowse, &QPushButton::clicked, this, [this] { Browse(true); });
    connect(m_sheetBrowse, &QPushButton::clicked, this, [this] { Browse(false); });
    connect(ok, &QPushButton::clicked, this, &CListExportDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CListExportDlg::reject);
}

// Null when no control bears the id.
QWidget* CListExportDlg::item(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CListExportDlg::setChoice(int choice)
{
    // A value other than the text and printer choices, 7 for example, becomes kSpreadsheet.
    m_choice = (choice == kText || choice == kPrinter) ? choice : kSpreadsheet;
    // The three buttons share a parent and exclude one another. Going from text to spreadsheet,
    // setChecked(false) on the checked text button is ignored, and the last of these calls moves
    // the mark.
    m_radioText->setChecked(m_choice == kText);
    m_radioPrint->setChecked(m_choice == kPrinter);
    m_radioSheet->setChecked(m_choice == kSpreadsheet);
    UpdateEnabled();
}

void CListExportDlg::setTextPath(const QString& path) { m_textEdit->setText(path); }
void CListExportDlg::setSheetPath(const QString& path) { m_sheetEdit->setText(path); }

void CListExportDlg::ReadControls()
{
    if (m_radioText->isChecked()) m_choice = kText;
    else if (m_radioPrint->isChecked()) m_choice = kPrinter;
    else m_choice = kSpreadsheet;
    m_textPath = m_textEdit->text();
    m_sheetPath = m_sheetEdit->text();
}

void CListExportDlg::UpdateEnabled()
{
    m_textEdit->setEnabled(m_choice == kText);
    m_textBrowse->setEnabled(m_choice == kText);
    m_sheetEdit->setEnabled(m_choice == kSpreadsheet);
    m_sheetBrowse->setEnabled(m_choice == kSpreadsheet);
}

void CListExportDlg::Browse(bool text)
{
    ReadControls();
    // A second check behind UpdateEnabled: the browse button has to belong to the current choice.
    if (m_choice != (text ? kText : kSpreadsheet)) return;
    const QString filter = text ? wtshell::DisplayText("文本文件(*.txt)") + QStringLiteral(";;") +
                                      wtshell::DisplayText("所有文件(*.*)")
                                : wtshell::DisplayText("EXCEL电子表格(*.xls)") + QStringLiteral(";;") +
                                      wtshell::DisplayText("所有文件(*.*)");
    QFileDialog dlg(this, QString(), QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the chosen name has no suffix: wt becomes wt.txt or wt.xls.
    dlg.setDefaultSuffix(text ? QStringLiteral("txt") : QStringLiteral("xls"));
    dlg.selectFile(QStringLiteral("wt"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    (text ? m_textEdit : m_sheetEdit)->setText(dlg.selectedFiles().first());
}

void CListExportDlg::accept()
{
    wtshell::RestartIdleTimer();
    ReadControls();
    // Trimming is for the test only: a path of blanks counts as empty, while other paths keep
    // their blanks. The printer choice needs no path.
    if (m_choice == kText && m_textPath.trimmed().isEmpty()) {
        ShowOutputMessage("请输入TXT文件名!", "文件输出");
        return;
    }
    if (m_choice == kSpreadsheet && m_sheetPath.trimmed().isEmpty()) {
        ShowOutputMessage("请输入EXCEL电子表格文件名", "文件输出");
        return;
    }
    QDialog::accept();
}

void CListExportDlg::reject()
{
    // QDialog comes here for Escape and the close button too, so these also restart the timer.
    wtshell::RestartIdleTimer();
    QDialog::reject();
}

void CListExportDlg::keyPressEvent(QKeyEvent* event)
{
    wtshell::RestartIdleTimer();
    QDialog::keyPressEvent(event);
}

int CListExportDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int RunListOutput(CWtReportCtrl* list)
{
    if (!list) return 0;
    // Its choice and paths can still be read after the dialog has closed, since closing only hides
    // it.
    CListExportDlg dlg(list->window());
    int made = 0;
    ListDialogs* dialogs = ListDialogsOrTrace("list export");
    // A null route counts as a cancel: made stays 0 and no message box appears.
    if (dialogs && dialogs->ListExport(dlg) == IDOK) {
        if (dlg.choice() == CListExportDlg::kPrinter) {
            CListPrintJob job(list);
            made = job.Run() == CListPrintJob::kPrinted ? 1 : 0;
        } else {
            const bool text = dlg.choice() == CListExportDlg::kText;
            const std::string path = OutputFilePath(text ? dlg.textPath() : dlg.sheetPath());
            const int ok = text ? ExportListToPlainText(list, path) : ExportListToSpreadsheetText(list, path);
            if (!ok) {
                ShowOutputMessage(text ? "无法写入文本文件,输出失败!" : "无法写入EXCEL电子表格文件,输出失败!",
                                  "文件输出");
            } else {
                // Set before the file is opened, so a viewer that does not start leaves the result
                // at 1.
                made = 1;
                const std::string native = plat::ToNativePath(path);
                // Without the program the desktop opens the file with its own.
                if (!wtshell::StartShellProgram(text ? "notepad" : "Excel", {native}))
                    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(native)));
            }
        }
    }
    // Reached after a cancel and a failed export as well, so idle time counts anew from the end of
    // the command.
    wtshell::RestartIdleTimer();
    return made;
}
