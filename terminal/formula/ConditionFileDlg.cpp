/*
 * Lists the files of one kind in a folder and leaves the picked name in m_chosen. The caller sets
 * m_kind and m_folder before the dialog opens, because OnInitDialog fills the list from them. A
 * row number of the list widget is also the index into m_names, so Fill rebuilds both in the same
 * order, and OnOK and OnDelete depend on that match.
 */
#include "terminal/formula/ConditionFileDlg.h"

#include "terminal/shell/app/AppGlobals.h"

#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace {
constexpr const char* kChooserPatterns[3] = {"*.Con", "*.Cus", "*.Czh"};

std::string ChooserLower(std::string s)
{
    // Names are GBK: only single-byte letters fold.
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // A trail byte can have the value of a letter, such as 0x41; folding it would turn the
        // character into another one, so both bytes are skipped.
        if (plat::IsLeadByte(936, b)) {
            ++i;
            continue;
        }
        s[i] = static_cast<char>(std::tolower(b));
    }
    return s;
}
} // namespace

CConditionFileDlg::CConditionFileDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"選擇選股方案文件"));
    auto* box = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
    box->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    auto* remove = new QPushButton(QString::fromUtf16(u"刪除文件"), this);
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(remove, IDC_DELETE);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    ok->setDefault(true);
    row->addWidget(remove);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    box->addLayout(row);
    remove->setProperty("qorRouted", true);
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    resize(300, 320);
}

std::string CConditionFileDlg::Folder() const
{
    std::string f = m_folder.empty() ? AppGlobals().userFolder : m_folder;
    if (!f.empty() && f.back() != '\\')
        f += '\\';
    return f;
}

BOOL CConditionFileDlg::OnInitDialog()
{
    Fill(0);
    return TRUE;
}

void CConditionFileDlg::Fill(int select)
{
    m_list->clear();
    m_names.clear();
    // A kind outside 0..2 is pulled to the nearest pattern, so 5 lists the same files as 2.
    const int kind = std::clamp(m_kind, 0, 2);
    plat::FileFinder finder;
    bool more = finder.FindFile(Folder() + kChooserPatterns[kind]);
    while (more) {
        // FindNextFile loads the entry read below and tells whether another follows, so the last
        // file is still added after more has turned false.
        more = finder.FindNextFile();
        if (!finder.IsDirectory())
            m_names.push_back(finder.GetFileName());
    }
    // The folder lists in no fixed order: by name, case-blind.
    std::sort(m_names.begin(), m_names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = ChooserLower(a), lb = ChooserLower(b);
        // Names that differ only in case, such as a.Con and A.Con, are ordered by their bytes,
        // which keeps the order the same on each fill.
        return la != lb ? la < lb : a < b;
    });
    // Only the displayed text is converted and decoded as code page 950; m_names keeps the
    // finder's bytes, which the deletion and the result need.
    for (const std::string& n : m_names)
        m_list->addItem(plat::DecodeText(950, ConvertText(n.c_str())));
    if (!m_names.empty())
        m_list->setCurrentRow(std::clamp(select, 0, static_cast<int>(m_names.size()) - 1));
}

std::vector<std::string> CConditionFileDlg::Names() const { return m_names; }

void CConditionFileDlg::OnOK()
{
    const int row = m_list->currentRow();
    // The current row may be unselected; OK then does nothing and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(m_names.size()) || !m_list->currentItem()->isSelected())
        return;
    m_chosen = m_names[static_cast<size_t>(row)];
    EndDialog(IDOK);
}

void CConditionFileDlg::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_names.size()))
        return;
    if (!DeleteFileA((Folder() + m_names[static_cast<size_t>(row)]).c_str()))
        AppMessageBox(GetSafeHwnd(), "文件删除错误!", MB_OK | MB_ICONWARNING);
    // The row above is selected next: deleting row 2 selects row 1, and row 0 stays at 0. The list
    // is read again after a failed deletion too, so it shows what the folder really holds.
    Fill(row > 0 ? row - 1 : 0);
}
