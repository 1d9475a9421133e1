/*
 * Fills a form from the saved export settings and writes a text file for each listed security when
 * the user starts the export. OnInitDialog loads the settings into the widgets, and TypedSettings
 * reads them back for both OnExport and OnCancel. m_numbers and the rows of m_list are kept in
 * step, each row carrying its security number in Qt::UserRole. The export runs inside OnExport on
 * the calling thread and pumps events between securities, so a cancel arrives as the flag
 * m_cancelRequested, which the loop tests before the next file.
 */
#include "terminal/linkdlg/download/BatchExportDlg.h"

#include "terminal/shell/app/AppGlobals.h"
#include "shared/files/FileUtil.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Two steps in a fixed order: ConvertText first, then decoding of its result as code page 950.
// Text that is already in the display script is decoded directly instead, as AddSecurities does
// with names.
QString Shown(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    // Blank input leaves here, so the search for the last character below is sure to find one. For
    // " ab " a is 1, the last hit is 2 and the length 2 - 1 + 1 = 2.
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Keeps at most n bytes of code page 936 text without splitting a two-byte character. With two
// such characters and n = 3, i goes from 0 to 2, then 2 + 2 exceeds 3 and the first 2 bytes are
// returned.
std::string Cut(const std::string& s, size_t n)
{
    size_t i = 0;
    while (i < s.size()) {
        const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + step > n)
            break;
        i += step;
    }
    // A lone lead byte at the end of s counts as two and puts i one past the size, hence the min.
    return s.substr(0, std::min(i, s.size()));
}

// The size bound lets a field fill its whole array without a terminating zero. r must not be null,
// here and in NameOf.
std::string CodeOf(const StockRecord* r) { return std::string(r->code, strnlen(r->code, sizeof r->code)); }
std::string NameOf(const StockRecord* r) { return std::string(r->name, strnlen(r->name, sizeof r->name)); }

} // namespace

std::function<bool(QWidget*, std::vector<int16_t>*)>& CBatchExportDlg::SecurityPicker()
{
    // One picker serves all dialogs. It is created empty on the first call, and the returned
    // reference is used both to set it and to call it.
    static std::function<bool(QWidget*, std::vector<int16_t>*)> picker;
    return picker;
}

std::function<bool(std::string*)>& CBatchExportDlg::FolderChooser()
{
    static std::function<bool(std::string*)> chooser;
    return chooser;
}

CBatchExportDlg::CBatchExportDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"高級數據導出"_qs);
    auto* box = new QVBoxLayout(this);
    m_explain = new QLabel(u"將本地日線數據按股票導出為文本文件，每隻股票一個文件。"_qs, this);
    SetItemId(m_explain, IDC_EXPLAIN);
    m_explain->setWordWrap(true);
    box->addWidget(m_explain);
    m_range = new QLabel(this);
    SetItemId(m_range, IDC_RANGE);
    box->addWidget(m_range);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(u"導出目錄"_qs, this), 0, 0);
    m_folder = new QLineEdit(this);
    SetItemId(m_folder, IDC_FOLDER);
    m_folder->setMaxLength(kMaxExportFolder);
    grid->addWidget(m_folder, 0, 1);
    auto* browse = new QPushButton(u".."_qs, this);
    SetItemId(browse, IDC_BROWSE);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel(u"文件名規則"_qs, this), 1, 0);
    m_rule = new QLineEdit(this);
    SetItemId(m_rule, IDC_RULE);
    m_rule->setMaxLength(kMaxExportRule);
    grid->addWidget(m_rule, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"分隔符"_qs, this), 2, 0);
    m_separator = new QComboBox(this);
    SetItemId(m_separator, IDC_SEPARATOR);
    grid->addWidget(m_separator, 2, 1, 1, 2);
    grid->addWidget(new QLabel(u"日期格式"_qs, this), 3, 0);
    m_dateRule = new QComboBox(this);
    SetItemId(m_dateRule, IDC_DATE_RULE);
    grid->addWidget(m_dateRule, 3, 1, 1, 2);
    box->addLayout(grid);
    m_exact = new QCheckBox(u"日線數據精確復權"_qs, this);
    SetItemId(m_exact, IDC_EXACT_RIGHTS);
    m_title = new QCheckBox(u"生成導出頭部"_qs, this);
    SetItemId(m_title, IDC_TITLE);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_exact);
    checks->addWidget(m_title);
    box->addLayout(checks);

    auto* listRow = new QHBoxLayout;
    m_list = new QTreeWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({Shown("股票代码"), Shown("股票名称")});
    m_list->setColumnWidth(0, 60);
    m_list->setColumnWidth(1, 65);
    listRow->addWidget(m_list, 1);
    auto* listButtons = new QVBoxLayout;
    auto* add = new QPushButton(u"添加股票"_qs, this);
    auto* remove = new QPushButton(u"移去股票"_qs, this);
    SetItemId(add, IDC_ADD);
    SetItemId(remove, IDC_REMOVE);
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    box->addLayout(listRow, 1);

    m_progress = new QProgressBar(this);
    SetItemId(m_progress, IDC_PROGRESS);
    m_progress->setValue(0);
    box->addWidget(m_progress);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"開始導出"_qs, {}, false);
    m_start = buttons.ok;
    box->addLayout(buttons.row);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    resize(440, 460);
}

std::string CBatchExportDlg::UserFolder() const { return userFolder.empty() ? AppGlobals().userFolder : userFolder; }

BOOL CBatchExportDlg::OnInitDialog()
{
    m_explain->setStyleSheet(u"color: #004040;"_qs);
    m_range->setStyleSheet(u"color: #0000ff;"_qs);
    int32_t first = 0, last = 0;
    GetLocalDayDateRange(&first, &last);
    char range[80];
    // Two zeros stand for no local day data. Otherwise the casts to long match %ld, since int32_t
    // is not a long on every platform.
    if (first == 0 && last == 0)
        std::snprintf(range, sizeof range, "本地日线数据:无");
    else
        std::snprintf(range, sizeof range, "本地日线数据:%ld-%ld", long(first), long(last));
    m_range->setText(Shown(range));

    const ExportSettings s = LoadExportSettings(UserFolder());
    // The limit is applied to the encoded bytes before decoding, so an over-long stored value
    // cannot end in half a character.
    m_folder->setText(plat::DecodeText(936, Cut(s.folder, kMaxExportFolder).c_str()));
    m_rule->setText(plat::DecodeText(936, Cut(s.fileNameRule, kMaxExportRule).c_str()));
    m_separator->clear();
    for (const char* name : kExportSeparatorNames)
        m_separator->addItem(Shown(name));
    m_dateRule->clear();
    for (const char* name : kExportDateRuleNames)
        m_dateRule->addItem(Shown(name));
    // A stored index outside the table becomes -1, which leaves the box without a selection.
    // OnCancel then saves nothing until the user has picked an entry in both boxes.
    m_separator->setCurrentIndex(s.separator >= 0 && s.separator < kExportSeparatorCount ? s.separator : -1);
    m_dateRule->setCurrentIndex(s.dateRule >= 0 && s.dateRule < kExportDateRuleCount ? s.dateRule : -1);
    m_exact->setChecked(s.exactRights);
    m_title->setChecked(s.makeTitle);
    // Both halves of the list are emptied together, so securities added before this call are
    // dropped.
    m_numbers.clear();
    m_list->clear();
    return TRUE;
}

void CBatchExportDlg::AddSecurities(const std::vector<int16_t>& numbers)
{
    CStockDataStore* store = StockStore();
    for (int16_t n : numbers) {
        // The size is tested again for each number, so a long selection is taken up to the limit
        // and the rest is passed over.
        if (n < 0 || n >= 10000 || int(m_numbers.size()) >= kMaxExportSecurities)
            continue;
        if (std::find(m_numbers.begin(), m_numbers.end(), n) != m_numbers.end())
            continue;
        StockRecord* r = store ? store->GetStock(n) : nullptr;
        if (!r)
            continue;
        // The number and its row are added only once the store has found the record, which keeps
        // m_numbers and m_list the same length. Without a store nothing is added.
        m_numbers.push_back(n);
        // The table holds its names in the display script already.
        auto* item =
            new QTreeWidgetItem(m_list, QStringList{Shown(CodeOf(r)), plat::DecodeText(950, NameOf(r).c_str())});
        item->setData(0, Qt::UserRole, int(n));
    }
}

void CBatchExportDlg::OnAdd()
{
    std::vector<int16_t> chosen;
    // An unset picker is an empty std::function, and calling it would throw, so it is tested
    // first.
    if (SecurityPicker() && SecurityPicker()(this, &chosen))
        AddSecurities(chosen);
}

void CBatchExportDlg::OnRemove()
{
    // selectedItems returns a list of its own, so deleting an item, which also takes its row out
    // of the tree, does not disturb the loop.
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        const int16_t n = static_cast<int16_t>(item->data(0, Qt::UserRole).toInt());
        m_numbers.erase(std::remove(m_numbers.begin(), m_numbers.end(), n), m_numbers.end());
        delete item;
    }
}

void CBatchExportDlg::OnBrowse()
{
    std::string folder;
    bool ok = false;
    if (FolderChooser()) {
        ok = FolderChooser()(&folder);
    } else {
        const QString path = QFileDialog::getExistingDirectory(this, Shown("选择导出目录"));
        ok = !path.isEmpty();
        if (ok)
            folder = plat::ToWinPath(path.toStdString());
    }
    if (ok && !folder.empty())
        m_folder->setText(plat::DecodeText(936, folder.c_str()));
}

ExportSettings CBatchExportDlg::TypedSettings() const
{
    ExportSettings s;
    s.folder = Trim(plat::EncodeText(936, m_folder->text()));
    s.fileNameRule = Trim(plat::EncodeText(936, m_rule->text()));
    // With nothing selected this is -1, and it is passed on unchanged.
    s.separator = m_separator->currentIndex();
    s.dateRule = m_dateRule->currentIndex();
    s.exactRights = m_exact->isChecked();
    s.makeTitle = m_title->isChecked();
    return s;
}

void CBatchExportDlg::OnExport()
{
    // The loop below pumps events, so a second start could come in while the first is still on the
    // stack. It ends here.
    if (m_exporting)
        return;
    const ExportSettings s = TypedSettings();
    std::string folder = s.folder;
    if (folder.empty()) {
        m_folder->setFocus();
        AppMessageBox(HWND(*this), "请输入导出目录!", MB_OK | MB_ICONWARNING);
        return;
    }
    folder = ExportFolderWithSlash(folder);
    if (s.fileNameRule.empty()) {
        m_rule->setFocus();
        AppMessageBox(HWND(*this), "请输入文件名规则!", MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_numbers.empty()) {
        AppMessageBox(HWND(*this), "请添加股票!", MB_OK | MB_ICONWARNING);
        return;
    }
    // A folder that does not exist yet (the default one on a fresh
    // installation) is made, so the files have somewhere to go.
    CFileUtil::MakeDirPath(folder);
    m_progress->setRange(0, int(m_numbers.size()));
    m_progress->setValue(0);
    m_start->setEnabled(false);
    m_exporting = true;
    m_cancelRequested = false;
    m_exported = 0;
    // The loop works on a copy, as s is a copy of the fields: the user can still add or remove
    // securities while events are pumped.
    const std::vector<int16_t> numbers = m_numbers;
    CStockDataStore* store = StockStore();
    int done = 0;
    for (int16_t n : numbers) {
        // Pumped before the flag is tested, so a cancel click already waiting stops the run before
        // this security is written.
        QCoreApplication::processEvents();
        if (m_cancelRequested)
            break;
        StockRecord* r = store ? store->GetStock(n) : nullptr;
        if (r) {
            std::string path;
            int error = 0;
            const ExportWrite w = ExportSecurityFile(r, s, folder, &path, &error);
            if (w == ExportWrite::Written) {
                ++m_exported;
            } else {
                // A failure that reports no error number is shown as EIO. OK goes on with the next
                // security and does not retry this one; Cancel ends the run.
                const std::string ask = std::string("文件创建错误:\n") + std::strerror(error ? error : EIO) + "\n确定继续吗?";
                if (AppMessageBox(HWND(*this), ask.c_str(), MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL)
                    break;
            }
        }
        // Counts securities dealt with, so one that is missing from the store or failed to write
        // still moves the bar on.
        m_progress->setValue(++done);
    }
    // A finished, a cancelled and a broken-off run all arrive here, so the button and the flag are
    // restored each time and the summary gives the files written so far.
    m_progress->setValue(0);
    m_start->setEnabled(true);
    m_exporting = false;
    char text[80];
    std::snprintf(text, sizeof text, "共导出成功%d个文件.请检查", m_exported);
    AppMessageBox(HWND(*this), text, MB_OK | MB_ICONWARNING);
}

void CBatchExportDlg::OnCancel()
{
    // During an export this only sets the flag and the dialog stays open; OnExport has its loop
    // variables on the stack. A further cancel after the run saves the choices and closes.
    if (m_exporting) {
        m_cancelRequested = true;
        return;
    }
    if (m_separator->currentIndex() >= 0 && m_dateRule->currentIndex() >= 0)
        SaveExportSettings(TypedSettings(), UserFolder());
    EndDialog(IDCANCEL);
}
