/*
 * Lets the user pick a format, a file name and a row scope for an export, and leaves the choice in
 * format, fileName and scope for the caller to read after IDOK. The tab index is the format
 * number, and a tab change rebuilds the proposed name from personal folder, file stem and
 * extension. Browsing or confirming a name with a folder part makes that folder the new personal
 * folder, so the next proposal starts there. The caller sets allRows and fileStem before DoModal,
 * because OnInitDialog already uses them.
 */
#include "terminal/linkdlg/download/ExportDataDlg.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/linkdlg/download/BatchExportDlg.h"

#include "platform/ini/Profile.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The GBK text goes through ConvertText first and its result is decoded as code page 950, so the
// two steps must stay paired.
QString ShownExportDataDlg(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

// Counted in characters by FirstChars, so a name made of double-byte characters can take 510
// bytes.
constexpr int kMaxFileName = 255;

// The first n characters of a GBK text.
std::string FirstChars(const std::string& s, size_t n)
{
    // Walks by character so that a cut cannot split a double-byte pair. For "A" followed by two
    // double-byte characters and n = 2, i goes 0, 1, 3 and three bytes are kept. A lead byte at
    // the very end has no partner and counts as one.
    size_t i = 0, chars = 0;
    while (i < s.size() && chars < n) {
        i += plat::IsLeadByte(936, static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        ++chars;
    }
    return s.substr(0, i);
}

std::string TrimExportDataDlg(const std::string& s)
{
    // Text made up of blanks alone gives an empty result here, so the search from the end below is
    // sure to find a character.
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The folder part of a Windows-form path, with its '\'; empty when the only
// '\' is the first character or there is none.
std::string FolderOf(const std::string& path)
{
    // The second byte of a GBK character can have the value of '\', so the scan skips whole
    // characters instead of searching backwards for the byte. "C:\a\b.TXT" gives last = 4 and the
    // folder "C:\a\".
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size();) {
        if (path[i] == '\\')
            last = i;
        i += plat::IsLeadByte(936, static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
    }
    if (last == std::string::npos || last == 0)
        return {};
    return path.substr(0, last + 1);
}

// Indexed by format, so the order must follow the Format enum.
const char* const kFilters[3] = {"文本文件(*.TXT)|*.TXT||", "Excel文件(*.XLS)|*.XLS||", "BMP文件(*.BMP)|*.BMP||"};

} // namespace

int& CExportDataDlg::LastFormat()
{
    static int format = FormatText;
    return format;
}

const char* CExportDataDlg::Extension(int format)
{
    switch (format) {
    case FormatExcel: return ".XLS";
    case FormatPicture: return ".BMP";
    default: return ".TXT";
    }
}

std::function<bool(const std::string&, const std::string&, std::string*)>& CExportDataDlg::SaveFileChooser()
{
    static std::function<bool(const std::string&, const std::string&, std::string*)> chooser;
    return chooser;
}

CExportDataDlg::CExportDataDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"數據導出"_qs);
    auto* box = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_FORMATS);
    box->addWidget(m_tabs);
    m_explain = new QLabel(u"將數據導出到文件，可以用其他軟件打開。"_qs, this);
    SetItemId(m_explain, IDC_EXPLAIN);
    m_explain->setWordWrap(true);
    box->addWidget(m_explain);
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    SetItemId(m_file, IDC_FILE);
    auto* browse = new QPushButton(u"瀏覽..."_qs, this);
    SetItemId(browse, IDC_BROWSE);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    box->addLayout(fileRow);
    QRadioButton* scopes[2];
    box->addLayout(plat::RadioRow(this, {{IDC_SCREEN, u"當前屏幕數據"_qs}, {IDC_ALL, u"報表中所有數據"_qs}}, scopes));
    m_screen = scopes[0];
    m_all = scopes[1];
    m_note = new QLabel(u"導出報表中所有數據時，請稍候。"_qs, this);
    SetItemId(m_note, IDC_NOTE);
    box->addWidget(m_note);
    auto* advanced = new QPushButton(u"高級導出"_qs, this);
    SetItemId(advanced, IDC_ADVANCED);
    box->addLayout(plat::OkCancelRow(this, u"導出"_qs, {advanced}).row);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(advanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    // The tab index is stored as the format unchanged, so tabs must be added in the order of the
    // Format enum.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        format = tab;
        SetUpFormat();
    });
}

std::string CExportDataDlg::PersonalFolder() const { return AppGlobals().PersonalFolderOrDefault(); }

void CExportDataDlg::SetPersonalFolder(const std::string& folder)
{
    // The folder must keep its final '\', since names are built by plain joining. It holds for the
    // running program at once; the entry in user.ini is written only when a user folder is known.
    AppGlobals().personalFolder = folder;
    if (!AppGlobals().userFolder.empty())
        WritePrivateProfileStringA("Other", "PersonalPath", folder.c_str(),
                                   (AppGlobals().userFolder + "user.ini").c_str());
}

BOOL CExportDataDlg::OnInitDialog()
{
    m_explain->setStyleSheet(u"color: #004040;"_qs);
    format = LastFormat();
    if (format < FormatText || format > FormatPicture)
        format = FormatText;
    // Removing and adding tabs makes the tab bar emit currentChanged, whose handler would
    // overwrite format before setCurrentIndex reads it.
    m_tabs->blockSignals(true);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const char* name : {"格式文本文件", "Excel文件", "图形文件"})
        m_tabs->addTab(ShownExportDataDlg(name));
    m_tabs->setCurrentIndex(format);
    m_tabs->blockSignals(false);
    (scope == 1 ? m_all : m_screen)->setChecked(true);
    // Called by hand because the blocked signals kept the tab handler from doing it.
    SetUpFormat();
    return TRUE;
}

// Works through the tab bar's signal, so choosing the tab that is already current changes nothing.
void CExportDataDlg::SelectFormat(int f) { m_tabs->setCurrentIndex(f); }

// Replaces whatever name stands in the field, typed or browsed; a browsed folder survives because
// it has become the personal folder. Pictures offer no scope, whatever allRows says.
void CExportDataDlg::SetUpFormat()
{
    const bool picture = format == FormatPicture;
    m_explain->setVisible(!picture);
    const bool scopes = !picture && allRows;
    m_screen->setVisible(scopes);
    m_all->setVisible(scopes);
    m_note->setVisible(scopes);
    fileName = PersonalFolder() + fileStem + Extension(format);
    m_file->setText(plat::DecodeText(936, fileName.c_str()));
}

void CExportDataDlg::OnBrowse()
{
    // A format outside 0 to 2 falls back to the text filter, matching the default of Extension.
    const std::string filter = ConvertText(kFilters[format >= 0 && format < 3 ? format : 0]);
    const std::string defaultName = PersonalFolder() + fileStem + Extension(format);
    std::string chosen;
    bool ok = false;
    if (SaveFileChooser()) {
        ok = SaveFileChooser()(filter, defaultName, &chosen);
    } else {
        // "name(*.X)|*.X||" as a Qt filter "name (*.X)".
        QString f = plat::DecodeText(950, filter.c_str());
        f = f.section(u'|', 0, 0);
        const QString path = QFileDialog::getSaveFileName(
            this, QString(), QString::fromStdString(plat::ToNativePath(defaultName)), f);
        ok = !path.isEmpty();
        if (ok)
            chosen = plat::ToWinPath(path.toStdString());
    }
    if (!ok || chosen.empty())
        return;
    const std::string folder = FolderOf(chosen);
    if (!folder.empty())
        SetPersonalFolder(folder);
    // Only the field is filled here; fileName takes the chosen path when OnOK reads the field
    // back.
    m_file->setText(plat::DecodeText(936, chosen.c_str()));
}

void CExportDataDlg::OnOK()
{
    // Trimming comes before cutting, so leading blanks do not use up the 255 characters. An empty
    // result keeps the dialog open.
    fileName = FirstChars(TrimExportDataDlg(plat::EncodeText(936, m_file->text())), kMaxFileName);
    if (fileName.empty()) {
        m_file->setFocus();
        return;
    }
    const std::string folder = FolderOf(fileName);
    if (!folder.empty())
        SetPersonalFolder(folder);
    // The hidden radio button may still be checked, so the scope is 1 only where the choice was
    // really offered.
    scope = allRows && format != FormatPicture && m_all->isChecked() ? 1 : 0;
    LastFormat() = format;
    EndDialog(IDOK);
}

void CExportDataDlg::OnAdvanced()
{
    // Ending with IDCANCEL first tells the caller to write no file. The batch dialog then takes
    // the parent window as its owner, as this dialog has ended.
    EndDialog(IDCANCEL);
    if (runBatchExport) {
        runBatchExport();
        return;
    }
    CBatchExportDlg batch(parentWidget());
    batch.DoModal();
}
