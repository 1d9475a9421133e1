/*
 * Fills a check-box list from the *.p12 files that ReadCertificateFile accepts, and turns the
 * ticked rows into certificate names for the caller. The mode and folder must be set before
 * initialisation, since they decide the search pattern, the file paths and the prompt. Each row
 * stores an index into the name table, and OnOK resolves the ticks through it. User actions also
 * restart the idle timer.
 */
#include "trading/shell/certs/CertListDlg.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/fs/FileFinder.h"
#include "trading/link/certs/CertStore.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/certs/CertDialogs.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/controls/XHeaderCtrl.h"

namespace {

constexpr COLORREF kRowText = RGB(0, 0, 255);

const char* const kColumns[] = {"证书", "券商", "营业部ID", "用户名", "起始日期", "终止日期", "颁发者"};

// Adds a backslash only where the folder lacks one: a drive root "D:\" gives "D:\a.p12", and
// "D:\certs" gives "D:\certs\a.p12".
std::string Joined(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

} // namespace

// With no dialog route the result is IDCANCEL, so a caller needs no separate case for it.
int RunCertList(CCertListDlg& dialog)
{
    CertDialogs* dialogs = CertDialogsOrTrace("certificate list");
    return dialogs ? dialogs->CertList(dialog) : IDCANCEL;
}

CCertListDlg::CCertListDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    resize(560, 320);
    m_list = PlaceDlgItem(new CWtReportCtrl(this), IDC_LIST, 8, 8, 544, 240);
    m_statusLine = PlaceDlgItem(new QLabel(this), IDC_STATUS, 10, 255, 400, 20);
    m_statusLine->setStyleSheet(QStringLiteral("color: rgb(0,0,255)"));
    auto button = [this](int id, const char* gbk, int x) { return AddDlgButton(this, id, gbk, x, 282, 80); };
    QObject::connect(button(IDC_ALL, "全选中", 30), &QPushButton::clicked, this, [this] { SelectAll(); });
    QObject::connect(button(IDC_NONE, "全不选", 130), &QPushButton::clicked, this, [this] { ClearAll(); });
    button(IDOK, "确定", 330)->setDefault(true);
    button(IDCANCEL, "取消", 430);
}

std::string CCertListDlg::Pattern() const
{
    // Only import looks in the chosen folder. CertFolder() is joined without a separator, so it
    // has to end with a backslash. PathOf must follow the same rule, or files found here could not
    // be opened.
    return mode == kImport ? Joined(folder, "*.p12") : CertFolder() + "*.p12";
}

std::string CCertListDlg::PathOf(const std::string& fileName) const
{
    return mode == kImport ? Joined(folder, fileName) : CertFolder() + fileName;
}

// Cuts the decimal digits at fixed places: 20240315 becomes "2024 - 03 - 15". A number with fewer
// than eight digits comes back as it is, so 0 gives "0".
std::string CCertListDlg::DateText(int date)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", date);
    const std::string d = digits;
    if (d.size() < 8)
        return d;
    return d.substr(0, 4) + " - " + d.substr(4, 2) + " - " + d.substr(6, 2);
}

void CCertListDlg::SetStatus(const char* gbk)
{
    m_status = gbk;
    m_statusLine->setText(wtshell::DisplayText(gbk));
}

BOOL CCertListDlg::OnInitDialog()
{
    m_list->SetUpTickList(GetSafeHwnd(), wtshell::SchemeColour(7), wtshell::SchemeColour(8));
    CXHeaderCtrl* header = m_list->GetHeader();
    m_list->SetTitle(ConvertToBig5Text("证书列表"));
    setWindowTitle(wtshell::DisplayText("证书列表"));
    SetStatus(mode == kExport ? "请选择要导出的证书!" : mode == kDelete ? "请选择要删除的证书!" : "请选择要导入的证书!");
    const QFontMetrics fm(font());
    int widths[7];
    for (int c = 0; c < 7; ++c) {
        const std::string heading = ConvertToBig5Text(kColumns[c]);
        LVCOLUMN col;
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = heading.c_str();
        // Each column starts at the width of its heading plus 12 pixels; the rows below can only
        // widen it.
        widths[c] = fm.horizontalAdvance(wtshell::DisplayText(kColumns[c])) + 12;
        col.cx = widths[c];
        m_list->InsertColumn(c, &col);
        header->SetColumnKind(c, c == 4 || c == 5 ? 1 : 2);
    }
    const COLORREF back = wtshell::SchemeColour(4);
    m_list->setUpdatesEnabled(false);
    plat::FileFinder finder;
    bool more = finder.FindFile(Pattern());
    while (more) {
        // Advancing at the top of the body lets the continue statements below skip an entry
        // without stalling the loop.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        CertificateInfo info;
        // A file that cannot be read as a certificate gets no row, so an empty list can also mean
        // that *.p12 files exist but none was readable.
        if (!ReadCertificateFile(PathOf(finder.GetFileName()), &info, nullptr, nullptr))
            continue;
        // The title has no extension, and this is the form the caller receives; it appends ".p12"
        // itself to build a path.
        const std::string name = finder.GetFileTitle();
        const std::string cells[7] = {name,
                                      info.brokerCode,
                                      info.branchId,
                                      info.userName,
                                      DateText(info.startDate),
                                      DateText(info.endDate),
                                      info.issuer};
        const int row = m_list->InsertRow(m_list->GetItemCount(), ConvertToBig5Text(cells[0].c_str()), kRowText, back, 0);
        if (row < 0)
            continue;
        // The row keeps the number of its name: sorting by a column moves
        // rows, not names.
        m_list->SetRowValue(row, int(m_rowNames.size()));
        m_rowNames.push_back(name);
        for (int c = 0; c < 7; ++c) {
            // Column 0 already got its text from InsertRow, so only its width is measured here.
            if (c)
                m_list->SetCellText(row, c, ConvertToBig5Text(cells[c].c_str()), kRowText, back);
            widths[c] = std::max(widths[c], fm.horizontalAdvance(wtshell::DisplayText(cells[c])) + 12);
        }
    }
    for (int c = 0; c < 7; ++c)
        m_list->SetColumnWidth(c, widths[c]);
    m_list->setUpdatesEnabled(true);
    if (m_list->GetItemCount() == 0)
        SetStatus(mode == kImport ? "该目录下没有证书!" : "你没有导入证书!");
    else
        m_list->SelectRow(0);
    RestartIdleTimer();
    return TRUE;
}

void CCertListDlg::SelectAll()
{
    CheckAll(1);
}

void CCertListDlg::ClearAll()
{
    CheckAll(0);
}

// Skips the loop when every row is already in the wanted state. With 5 rows and 3 ticked,
// SelectAll sees 3 < 5 and sets all five boxes; a second SelectAll sees 5 and changes nothing.
// m_bulk turns away a nested call made while the boxes are being set.
void CCertListDlg::CheckAll(int state)
{
    RestartIdleTimer();
    if (m_bulk)
        return;
    m_bulk = true;
    const int already = state ? m_list->CountCheckedRows() : m_list->CountUncheckedRows();
    if (already < m_list->GetItemCount())
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            m_list->SetCellCheck(r, 0, state);
    m_list->viewport()->update();
    m_bulk = false;
}

// Collects the ticked rows first and maps them to names afterwards. Without a connection object it
// returns with both results empty and the dialog still open.
void CCertListDlg::OnOK()
{
    RestartIdleTimer();
    chosenRows.clear();
    chosenNames.clear();
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        if (!wtshell::HasConnectionObject()) {
            chosenRows.clear();
            return;
        }
        if (m_list->GetCellCheck(r, 0) == 1)
            chosenRows.push_back(r);
    }
    if (chosenRows.empty()) {
        // Confirming with nothing ticked counts as a cancel, so IDOK means at least one row was
        // ticked.
        EndDialog(IDCANCEL);
        return;
    }
    for (int r : chosenRows) {
        // The row position cannot index the names after a sort. If the third file read was sorted
        // to the top, row 0 still holds 2 and yields m_rowNames[2].
        const int name = m_list->GetRowValue(r);
        if (name >= 0 && name < int(m_rowNames.size()))
            chosenNames.push_back(m_rowNames[size_t(name)]);
    }
    EndDialog(IDOK);
}

void CCertListDlg::OnCancel()
{
    RestartIdleTimer();
    EndDialog(IDCANCEL);
}

LRESULT CCertListDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Lets another window close the list by message, with the same result as the cancel button.
    if (message == kCloseMessage) {
        OnCancel();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CCertListDlg::keyPressEvent(QKeyEvent* event)
{
    RestartIdleTimer();
    if (!ShowHelpForKey(event->key()))
        plat::Dialog::keyPressEvent(event);
}
