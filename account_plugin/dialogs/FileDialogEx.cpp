/*
 * Presents the toolkit's file dialog through a system-style interface. The constructor turns the
 * flags, default extension, starting path and '|'-separated filter text into settings of one held
 * QFileDialog. DoModal runs that dialog and keeps the first chosen path in m_path, from which the
 * name and extension are cut on request; after a cancel the path is empty and so are both.
 */
#include "account_plugin/dialogs/FileDialogEx.h"

#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"

#include "shared/TextConvert.h"

#include <QFileInfo>

namespace moxavel {

namespace {

QString FileDialogText(const std::string& gbk) { return plat::DecodeText(CP_BIG5, ConvertText(gbk.c_str())); }

} // namespace

QStringList CFileDialogEx::NameFilters(const char* filter)
{
    QStringList out;
    if (!filter)
        return out;
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = filter; *p; ++p) {
        if (*p == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    // Takes the parts two at a time and drops an unpaired last one: "Text|*.txt;*.csv||" splits
    // into three parts, the last of them empty, and yields one filter whose patterns read "*.txt
    // *.csv". An empty pair ends the list.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            break;
        QString patterns = QString::fromLatin1(parts[i + 1].c_str());
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << FileDialogText(parts[i]) + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return out;
}

CFileDialogEx::CFileDialogEx(bool openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                             const char* filter, QWidget* parent)
    : m_dialog(parent), m_open(openFileDialog)
{
    m_dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog.setAcceptMode(openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (openFileDialog)
        m_dialog.setFileMode((flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        m_dialog.setFileMode(QFileDialog::AnyFile);
    // The option is the reverse of the flag: without OFN_OVERWRITEPROMPT an existing file is
    // accepted with no question.
    m_dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
    if (defaultExt && *defaultExt)
        m_dialog.setDefaultSuffix(QString::fromLatin1(defaultExt));
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty())
        m_dialog.setNameFilters(filters);
    if (fileName && *fileName) {
        const QString native = QString::fromUtf8(plat::ToNativePath(fileName).c_str());
        const QFileInfo info(native);
        // A bare name just preselects a file; an absolute path also sets the folder shown.
        if (info.isAbsolute())
            m_dialog.setDirectory(info.absolutePath());
        m_dialog.selectFile(info.fileName());
    }
}

int CFileDialogEx::DoModal()
{
    m_path.clear();
    if (m_dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    const QStringList chosen = m_dialog.selectedFiles();
    if (chosen.isEmpty())
        return IDCANCEL;
    // When several files are selected, the first one is kept.
    m_path = plat::ToWinPath(chosen.front().toUtf8().toStdString());
    return IDOK;
}

std::string CFileDialogEx::GetFileName() const
{
    const size_t slash = m_path.find_last_of('\\');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

std::string CFileDialogEx::GetFileExt() const
{
    const std::string name = GetFileName();
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

} // namespace moxavel
