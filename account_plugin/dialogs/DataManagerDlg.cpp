/*
 * Lets the user view, edit, back up and restore the current customer's holdings and journal.
 * LoadCopies reads both sets into two vectors, the Fill methods draw them as list rows in the same
 * order, and an edit changes the vector, redraws the list and rewrites the whole record file. Row
 * numbers therefore serve as vector indexes, and a vector that changes must be redrawn before the
 * next selection is used. Restoring works the other way round: files are replaced first, then the
 * module reloads and the copies are read again. The modified flag makes closing the dialog reload
 * the module.
 */
#include "account_plugin/dialogs/DataManagerDlg.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/AccountStore.h"
#include "account_plugin/data/RecordFile.h"
#include "account_plugin/dialogs/AccountDialogs.h"
#include "account_plugin/dialogs/FileDialogEx.h"
#include "account_plugin/dialogs/HoldingRecordDlg.h"
#include "account_plugin/dialogs/RecordEntryDlg.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/HoverTextButton.h"
#include "account_plugin/ui/PaneBase.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include "shared/TextConvert.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace moxavel {

namespace {

// Shown as every pane text is: converted for display.
QString ManagerGbk(const std::string& gbk) { return plat::DecodeText(CP_BIG5, ConvertText(gbk.c_str())); }

// The result is cut at 63 characters by the buffer; the format must contain exactly one conversion
// for a double.
std::string ManagerFormat(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Any digit other than '0' and '1' falls through to the last name, so the result is never null.
const char* ManagerCurrency(char digit) { return digit == '0' ? "人民币" : digit == '1' ? "港  币" : "美  元"; }

// Finds the display name for a six-byte code that need not be terminated. The kind selects the
// market for the lookup: '0', '2', '4' and '5' give market 0, the others market 1. Without broker
// data the code itself stands in for the name.
std::string ManagerSecurityName(const char* code6, char kind)
{
    char code[7] = {};
    std::memcpy(code, code6, 6);
    CBrokerData* data = Module().data;
    if (!data)
        return code;
    const int market = kind == '0' || kind == '2' || kind == '4' || kind == '5' ? 0 : 1;
    const SecurityInfo info = data->GetSecurityInfo(code, market);
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

// Both lists share these settings. Single selection is what lets SelectedRow look at just the
// first selected item.
QTreeWidget* ManagerList(QWidget* parent, int id, std::initializer_list<std::pair<const char16_t*, int>> columns)
{
    auto* list = new QTreeWidget(parent);
    plat::Dialog::SetItemId(list, id);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(int(columns.size()));
    QStringList titles;
    for (auto& c : columns)
        titles << QString::fromUtf16(c.first);
    list->setHeaderLabels(titles);
    int i = 0;
    for (auto& c : columns)
        list->setColumnWidth(i++, c.second);
    list->header()->setSectionsClickable(false);
    list->setMinimumSize(460, 260);
    return list;
}

// Reads whole records of a file; false when it cannot be read.
template <typename T> bool ManagerReadRecords(const std::string& path, std::vector<T>* out)
{
    // The byte count is divided by the record size and rounded down, so a tail shorter than one
    // record is dropped: a file of two and a half records gives two. An empty file succeeds with
    // no rows, and on a failed read the output is left untouched. T must be plain data, since its
    // bytes are copied straight in.
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes))
        return false;
    out->assign(bytes.size() / sizeof(T), T{});
    if (!out->empty())
        std::memcpy(out->data(), bytes.data(), out->size() * sizeof(T));
    return true;
}

// Compares the spelling of two paths without regard to letter case, so that a file chosen as its
// own source is not written over itself.
bool ManagerSameFile(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

} // namespace

// Names the holdings file that belongs to a journal file by swapping the extension:
// "d:\save\may.his" gives "d:\save\may.now". A dot that lies before the last slash belongs to a
// folder, so "d:\v1.2\may" has no extension and gives an empty string. Callers take an empty
// result to mean that there is no holdings file to handle.
std::string CompanionPath(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(0, dot) + ".now";
}

namespace {

// An installed chooser takes the place of the file dialog. An empty result means that nothing was
// chosen, and OnUseFile then stops.
std::string ChooseJournalFile(QWidget* parent)
{
    if (JournalFileChooser* chooser = JournalFileChooser::Get())
        return chooser->ChooseJournal(parent);
    CFileDialogEx dialog(true, "MOXAVEL", nullptr, OFN_HIDEREADONLY, "历史流水(*.his)|*.his||", parent);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string();
}

} // namespace

CDataManagerDlg::CDataManagerDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"交易數據管理器"));
    auto* outer = new QVBoxLayout(this);
    tabs = new QTabBar(this);
    SetItemId(tabs, IDC_TABS);
    tabs->addTab(QString::fromUtf16(u"當前持倉一覽表"));
    tabs->addTab(QString::fromUtf16(u"歷史流水一覽表"));
    outer->addWidget(tabs);
    holdingsList = ManagerList(this, IDC_HOLDINGS,
                               {{u"股東帳號", 90}, {u"品種", 60}, {u"代碼", 60}, {u"幣種", 60}, {u"成本價", 60}, {u"當前額", 70}});
    journalList = ManagerList(this, IDC_JOURNAL,
                              {{u"日期", 80}, {u"業務", 60}, {u"品種", 70}, {u"代碼", 60}, {u"幣種", 60}, {u"發生額", 70},
                               {u"餘額", 70}, {u"發生價", 60}});
    // One list shows at a time, in the place of the other: showing the one
    // before the other had gone grew the dialog by a list's height.
    lists = new QStackedWidget(this);
    lists->addWidget(holdingsList);
    lists->addWidget(journalList);
    outer->addWidget(lists, 1);
    status = new CFlatEdit(this, IDC_STATUS, WS_EX_CLIENTEDGE, ES_READONLY);
    SetItemId(status, IDC_STATUS);
    status->edit()->setReadOnly(true);
    status->setMinimumHeight(22);
    outer->addWidget(status);
    auto* row = new QHBoxLayout;
    // The order matters beyond the layout: OnInitDialog disables the first six buttons by index
    // when the journal cannot be written, which leaves the last two usable.
    const std::pair<int, const char16_t*> names[8] = {{IDC_EDIT, u"修改數據"},       {IDC_ADD, u"添加數據"},
                                                      {IDC_DELETE, u"刪除數據"},     {IDC_BACKUP, u"備份數據"},
                                                      {IDC_USE_BACKUP, u"使用備份數據"}, {IDC_USE_FILE, u"使用指定文件"},
                                                      {IDC_ADVANCED, u"高級"},        {IDCANCEL, u"退出"}};
    for (int i = 0; i < 8; ++i) {
        buttons[i] = new CHoverTextButton(this, names[i].first);
        buttons[i]->SetWindowText(plat::EncodeText(CP_BIG5, QString::fromUtf16(names[i].second)).c_str());
        // Buttons 4 and 5 have six-character captions instead of four and need the wider size.
        buttons[i]->setFixedSize(i == 4 || i == 5 ? 92 : 68, 24);
        row->addWidget(buttons[i]);
    }
    outer->addLayout(row);
    // Qt reports index -1 when a tab bar has no current tab; that is treated as the first tab.
    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int t) { ShowTabList(t < 0 ? 0 : t); });
    // Both lists lead to the same handler, which works out from the current tab which vector to
    // edit.
    for (QTreeWidget* list : {holdingsList, journalList})
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelectedRecord(); });
    holdingsList->installEventFilter(this);
    journalList->installEventFilter(this);
}

// An empty journal path marks a customer without local files. The editing and restoring handlers
// test this again themselves, because a double-click or the Enter key reaches them without passing
// through a disabled button.
bool CDataManagerDlg::CanWrite() const { return !JournalPath().empty(); }

std::string CDataManagerDlg::Folder() const
{
    CBrokerData* data = Module().data;
    const UserPathSet* paths = data ? data->UserPathsAt(data->currentUser) : nullptr;
    return paths ? paths->folder : std::string();
}

std::string CDataManagerDlg::JournalPath() const
{
    CBrokerData* data = Module().data;
    const UserPathSet* paths = data ? data->UserPathsAt(data->currentUser) : nullptr;
    return paths ? paths->journal : std::string();
}

// The file name is appended directly, so the folder has to end with its separator. An empty folder
// gives an empty path, which WriteHoldingsCopy treats as a failure.
std::string CDataManagerDlg::HoldingsPath() const
{
    const std::string folder = Folder();
    return folder.empty() ? std::string() : folder + "current.now";
}

// Any index other than 0 counts as the journal tab.
int CDataManagerDlg::Tab() const { return tabs->currentIndex() == 0 ? 0 : 1; }

// Replaces both vectors with what the broker data holds now. Each set is read in two calls: with a
// null buffer for the count, then into a buffer of that size. The lock is held across both so the
// count still fits the second read. Without a current customer both vectors end up empty.
void CDataManagerDlg::LoadCopies()
{
    holdings.clear();
    journal.clear();
    CBrokerData* data = Module().data;
    if (!data || data->currentUser < 0)
        return;
    plat::CsLock lock(ModuleSync().sync);
    const uint32_t u = uint32_t(data->currentUser);
    const int h = data->ReadHoldings(u, nullptr);
    if (h > 0) {
        holdings.resize(size_t(h));
        // The second call's result is limited to the buffer size: with h = 5, a result of 3 keeps
        // three rows, 7 keeps five, and a negative value keeps none.
        holdings.resize(size_t(std::clamp(data->ReadHoldings(u, holdings.data()), 0, h)));
    }
    const int j = data->ReadJournal(u, nullptr);
    if (j > 0) {
        journal.resize(size_t(j));
        journal.resize(size_t(std::clamp(data->ReadJournal(u, journal.data()), 0, j)));
    }
}

BOOL CDataManagerDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    tabs->setCurrentIndex(1);
    ShowTabList(1);
    // Both copies must be loaded before either list is filled, since each Fill method puts both
    // counts in the status line.
    LoadCopies();
    FillHoldingsList();
    FillJournalList();
    // Broker mode keeps the customer's rows on the broker server: nothing
    // here may write them.
    if (!CanWrite())
        for (int i = 0; i < 6; ++i)
            buttons[i]->setEnabled(false);
    journalList->setFocus();
    return TRUE;
}

void CDataManagerDlg::ShowTabList(int tab)
{
    lists->setCurrentWidget(tab == 0 ? holdingsList : journalList);
}

// The unconverted text is kept in statusText, and only the edit field gets the converted form.
void CDataManagerDlg::SetStatus(const std::string& gbk)
{
    statusText = gbk;
    status->edit()->setText(ManagerGbk(gbk));
}

// Writes into the same status line as the record counts, so callers that redraw a list do so
// before writing; otherwise the counts would replace this message.
void CDataManagerDlg::WriteFailed(const std::string& path)
{
    SetStatus("文件写入失败，保留原文件:" + path);
}

// Rebuilds the list from the holdings vector, one row per record in vector order, because
// SelectedRow relies on that match. A cash row has no code or cost price and shows an amount where
// a security shows a quantity.
void CDataManagerDlg::FillHoldingsList()
{
    holdingsList->clear();
    CBrokerData* data = Module().data;
    if (!data || data->currentUser < 0)
        return;
    for (const HoldingRecord& r : holdings) {
        auto* item = new QTreeWidgetItem(holdingsList);
        const bool money = r.kind == kKindCash;
        char code[7] = {};
        std::memcpy(code, r.code, 6);
        item->setText(0, ManagerGbk(std::string(r.holder, strnlen(r.holder, sizeof r.holder))));
        item->setText(1, ManagerGbk(money ? std::string("资金") : ManagerSecurityName(r.code, r.kind)));
        item->setText(2, money ? QString() : QString::fromLatin1(code));
        item->setText(3, ManagerGbk(ManagerCurrency(r.currency)));
        // Prices are stored in thousandths: 12500 is shown as 12.50.
        item->setText(4, money ? QString() : QString::fromLatin1(ManagerFormat("%5.2f", double(r.costPrice) / 1000).c_str()));
        // The temporary strings live until the whole statement ends, so the pointers from c_str()
        // are still valid while fromLatin1 copies the text.
        item->setText(5, QString::fromLatin1(money ? ManagerFormat("%8.2f", double(r.amount) / 1000).c_str()
                                                   : std::to_string(r.quantity).c_str()));
        for (int c = 0; c < 6; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    if (QTreeWidgetItem* first = holdingsList->topLevelItem(0)) {
        holdingsList->setCurrentItem(first);
        first->setSelected(true);
    }
    char text[128];
    std::snprintf(text, sizeof text, "当前持仓数据 %d条记录;历史流水数据 %d条记录", int(holdings.size()),
                  int(journal.size()));
    SetStatus(text);
}

// Same scheme as FillHoldingsList, with the balance after each entry added: a cash row shows the
// cash balance in thousandths, a security row the stock balance as a plain number.
void CDataManagerDlg::FillJournalList()
{
    journalList->clear();
    CBrokerData* data = Module().data;
    if (!data || data->currentUser < 0)
        return;
    for (const JournalRecord& r : journal) {
        auto* item = new QTreeWidgetItem(journalList);
        const bool money = r.kind == kKindCash;
        char code[7] = {};
        std::memcpy(code, r.code, 6);
        const std::string business(r.business, strnlen(r.business, sizeof r.business));
        // A code missing from the table is registered first, so the description lookup below does
        // not have to deal with an unknown code.
        if (BusinessCodes().find(business) == BusinessCodes().end())
            AddUnknownBusinessCode(business, "");
        item->setText(0, QString::number(int(r.date)));
        item->setText(1, ManagerGbk(BusinessCodes()[business].description));
        item->setText(2, ManagerGbk(money ? std::string("资金") : ManagerSecurityName(r.code, r.kind)));
        item->setText(3, money ? QString() : QString::fromLatin1(code));
        item->setText(4, ManagerGbk(ManagerCurrency(r.currency)));
        item->setText(5, QString::fromLatin1(money ? ManagerFormat("%8.2f", double(r.amount) / 1000).c_str()
                                                   : std::to_string(r.quantity).c_str()));
        item->setText(6, QString::fromLatin1(money ? ManagerFormat("%8.2f", double(r.cashBalance) / 1000).c_str()
                                                   : std::to_string(r.stockBalance).c_str()));
        item->setText(7, money ? QString() : QString::fromLatin1(ManagerFormat("%5.2f", double(r.price) / 1000).c_str()));
        for (int c = 0; c < 8; ++c)
            item->setTextAlignment(c, c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    }
    if (QTreeWidgetItem* first = journalList->topLevelItem(0)) {
        journalList->setCurrentItem(first);
        first->setSelected(true);
    }
    char text[128];
    std::snprintf(text, sizeof text, "当前持仓数据 %d条记录;历史流水数据 %d条记录", int(holdings.size()),
                  int(journal.size()));
    SetStatus(text);
}

// Writes the whole vector, not just the changed row. The edit stays in memory when the write
// fails, so a later successful write also carries it, unless LoadCopies has replaced the vector in
// between.
bool CDataManagerDlg::WriteJournalCopy()
{
    const std::string path = JournalPath();
    if (path.empty() || !WriteRecordFile(path, journal)) {
        WriteFailed(path);
        return false;
    }
    return true;
}

bool CDataManagerDlg::WriteHoldingsCopy()
{
    const std::string path = HoldingsPath();
    // The empty path is tested first, so WriteRecordFile is never called without a target.
    if (path.empty() || !WriteRecordFile(path, holdings)) {
        WriteFailed(path);
        return false;
    }
    return true;
}

// Returns the selected row's position, or -1 when nothing is selected. The position is valid as an
// index only while list and vector match, and callers still check it against the vector's size.
int CDataManagerDlg::SelectedRow(QTreeWidget* list) const
{
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? -1 : list->indexOfTopLevelItem(chosen.front());
}

// Needed after adding and after editing, since either can put a date out of order. It moves rows,
// so the list has to be filled again afterwards.
static void ManagerSortByDate(std::vector<JournalRecord>& rows)
{
    // Stable: rows of one day keep the order they were typed in.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const JournalRecord& a, const JournalRecord& b) { return a.date < b.date; });
}

void CDataManagerDlg::OnAddRecord()
{
    if (!CanWrite())
        return;
    // The tab decides which kind of record is added: the journal gets a dated entry and is sorted
    // again, while a new holding simply goes to the end.
    if (Tab() == 1) {
        CRecordEntryDlg dialog(this);
        dialog.newRecord = 1;
        if (dialog.DoModal() == IDCANCEL)
            return;
        journal.push_back(dialog.record);
        ManagerSortByDate(journal);
        // Redrawing resets the status line to the counts, so it comes before the write, whose
        // failure message then stays visible.
        FillJournalList();
        WriteJournalCopy();
        modified = 1;
        return;
    }
    CHoldingRecordDlg dialog(this);
    dialog.addMode = 1;
    if (dialog.DoModal() == IDCANCEL)
        return;
    holdings.push_back(dialog.record);
    FillHoldingsList();
    WriteHoldingsCopy();
    modified = 1;
}

// Serves the edit button, a double-click and the Enter key. The dialog works on its own copy of
// the record, so cancelling leaves the vector unchanged.
void CDataManagerDlg::EditSelectedRecord()
{
    if (!CanWrite())
        return;
    if (Tab() == 0) {
        const int row = SelectedRow(holdingsList);
        if (row < 0 || row >= int(holdings.size()))
            return;
        CHoldingRecordDlg dialog(this);
        dialog.record = holdings[size_t(row)];
        if (dialog.DoModal() == IDCANCEL)
            return;
        holdings[size_t(row)] = dialog.record;
        FillHoldingsList();
        WriteHoldingsCopy();
        modified = 1;
        return;
    }
    const int row = SelectedRow(journalList);
    if (row < 0 || row >= int(journal.size()))
        return;
    CRecordEntryDlg dialog(this);
    dialog.record = journal[size_t(row)];
    if (dialog.DoModal() == IDCANCEL)
        return;
    journal[size_t(row)] = dialog.record;
    // The date may have been edited, so the row can move; the index in row no longer identifies it
    // after this.
    ManagerSortByDate(journal);
    FillJournalList();
    WriteJournalCopy();
    modified = 1;
}

void CDataManagerDlg::OnDeleteRecords()
{
    if (!CanWrite())
        return;
    if (MessageBoxA(GetSafeHwnd(), ConvertText("确定要删除选中部分的数据吗？"), "Moxavel", MB_YESNO) != IDYES)
        return;
    QTreeWidget* list = Tab() == 0 ? holdingsList : journalList;
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    if (Tab() == 0) {
        if (row >= int(holdings.size()))
            return;
        holdings.erase(holdings.begin() + row);
        FillHoldingsList();
        WriteHoldingsCopy();
    } else {
        if (row >= int(journal.size()))
            return;
        // Erasing keeps the remaining rows in date order, so no sort is needed here.
        journal.erase(journal.begin() + row);
        FillJournalList();
        WriteJournalCopy();
    }
    modified = 1;
}

// Makes the rest of the module read the data again. The controller is preferred and is marked busy
// for the duration; without one, the account store is reloaded directly under the module lock.
void CDataManagerDlg::Reload()
{
    if (CLiCaiManager* c = Module().controller) {
        c->busy = 1;
        c->Reload();
        c->busy = 0;
    } else if (CBrokerData* data = Module().data) {
        plat::CsLock lock(ModuleSync().sync);
        if (CAccountStore* store = data->AccountStore())
            store->Reload();
    }
}

// Replaces the current journal with a chosen file, and the holdings too when a readable companion
// file lies beside it. If the companion cannot be read, the holdings file is left alone.
void CDataManagerDlg::OnUseFile()
{
    if (!CanWrite())
        return;
    const std::string chosen = ChooseJournalFile(this);
    if (chosen.empty())
        return;
    if (MessageBoxA(GetSafeHwnd(), ConvertText("覆盖当前文件吗?"), "Moxavel", MB_YESNO) != IDYES)
        return;
    const std::string journalPath = JournalPath(), holdingsPath = HoldingsPath();
    std::vector<JournalRecord> rows;
    // The write is skipped when the chosen file is already the journal; otherwise the rows read
    // from it replace the journal's contents.
    if (ManagerReadRecords(chosen, &rows) && (ManagerSameFile(chosen, journalPath) || WriteRecordFile(journalPath, rows)))
        journal = rows;
    else if (!ManagerSameFile(chosen, journalPath))
        WriteFailed(journalPath);
    const std::string companion = CompanionPath(chosen);
    if (!companion.empty()) {
        std::vector<HoldingRecord> held;
        if (ManagerReadRecords(companion, &held)) {
            if (ManagerSameFile(companion, holdingsPath) || WriteRecordFile(holdingsPath, held))
                holdings = held;
            else
                WriteFailed(holdingsPath);
        }
    }
    // The module has to reload before LoadCopies, which takes its rows from the broker data and
    // not from the files.
    Reload();
    // What the files hold now.
    LoadCopies();
    FillJournalList();
    FillHoldingsList();
    modified = 1;
}

// Restores the pair that OnBackup writes to the customer's folder by default. The journal backup
// is read before the question is asked, so a missing backup ends here with a message and nothing
// overwritten. The holdings backup is optional: if it cannot be read, the current holdings stay.
void CDataManagerDlg::OnUseBackup()
{
    if (!CanWrite())
        return;
    const std::string folder = Folder();
    std::vector<JournalRecord> rows;
    if (!ManagerReadRecords(folder + "backup.his", &rows)) {
        MessageBoxA(GetSafeHwnd(), ConvertText("没有备份过数据，无法使用备份数据!"), "QorW", MB_OK);
        return;
    }
    if (MessageBoxA(GetSafeHwnd(), ConvertText("覆盖当前文件吗?"), "Moxavel", MB_YESNO) != IDYES)
        return;
    if (!WriteRecordFile(JournalPath(), rows))
        WriteFailed(JournalPath());
    std::vector<HoldingRecord> held;
    if (ManagerReadRecords(folder + "backup.now", &held) && !WriteRecordFile(HoldingsPath(), held))
        WriteFailed(HoldingsPath());
    Reload();
    // The copies follow the restored files, so the next change writes
    // them and not the rows from before the restore.
    LoadCopies();
    FillJournalList();
    FillHoldingsList();
    modified = 1;
}

// Saves the rows held in memory, not a copy of the files on disk, and leaves modified alone
// because the customer's own data do not change.
void CDataManagerDlg::OnBackup()
{
    CBrokerData* data = Module().data;
    if (!data || data->currentUser < 0) {
        MessageBoxA(GetSafeHwnd(), ConvertText("请先登陆!!!"), "QorW", MB_OK);
        return;
    }
    CBackupDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    std::string journalTarget, holdingsTarget;
    if (dialog.target == 1) {
        journalTarget = dialog.fileName;
        // The holdings go beside the chosen journal file, under the same name with the extension
        // ".now". An empty companion path skips them below.
        holdingsTarget = CompanionPath(dialog.fileName);
    } else {
        journalTarget = Folder() + "backup.his";
        holdingsTarget = Folder() + "backup.now";
    }
    if (!WriteRecordFile(journalTarget, journal))
        WriteFailed(journalTarget);
    if (!holdingsTarget.empty() && !WriteRecordFile(holdingsTarget, holdings))
        WriteFailed(holdingsTarget);
}

// Changes made here reach the rest of the module through this reload, so it has to finish before
// EndDialog. With nothing modified the dialog closes at once.
void CDataManagerDlg::OnCancel()
{
    if (modified == 1) {
        CWaitDlg wait(this);
        wait.show();
        if (CBrokerData* data = Module().data; data && data->currentUser >= 0)
            data->MakeUserFolders(data->currentUser);
        Reload();
        wait.hide();
    }
    EndDialog(IDCANCEL);
}

LRESULT CDataManagerDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A high word of 0 is what a button click carries; other notifications go on to the base
    // class, as does IDCANCEL, which has no case below.
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
        case IDC_EDIT: EditSelectedRecord(); return 0;
        case IDC_ADD: OnAddRecord(); return 0;
        case IDC_DELETE: OnDeleteRecords(); return 0;
        case IDC_BACKUP: OnBackup(); return 0;
        case IDC_USE_BACKUP: OnUseBackup(); return 0;
        case IDC_USE_FILE: OnUseFile(); return 0;
        case IDC_ADVANCED: StartDataTool(); return 0;
        default: break;
        }
    }
    // Brings the copies and both lists up to date after a change made elsewhere, and sets modified
    // so that closing reloads the module as well. The message still goes on to the base class.
    if (message == kReloadMessage) {
        modified = 1;
        LoadCopies();
        FillJournalList();
        FillHoldingsList();
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// Enter on either list edits the selected row. Returning true consumes the key, so neither the
// list nor the dialog acts on it.
bool CDataManagerDlg::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == holdingsList || watched == journalList) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditSelectedRecord();
            return true;
        }
    }
    return plat::Dialog::eventFilter(watched, event);
}

// The dialog is created anew for each call and has no parent; it lives on the stack until DoModal
// returns, so no copies or flags carry over to the next opening.
void RegisterDataManager()
{
    RegisterPluginDialog(32796, [](HWND) {
        CDataManagerDlg dialog(nullptr);
        return dialog.DoModal();
    });
}

} // namespace moxavel
