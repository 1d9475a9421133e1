/*
 * Runs the block manager page together with the two small dialogs that name a block and import
 * text. Button, selection and key events are handed to m_manager, which holds the blocks and their
 * members; when a call reports a change, the two lists are refilled or patched from it. Rows and
 * manager positions must stay in step, because a row index is passed to the manager as it stands.
 * Positions below kReservedBlocks carry program text, the others names the user typed, so the two
 * are decoded differently. m_filling silences the selection handler while code changes the rows,
 * and m_genieOpen stops a second stock entry from starting inside the first.
 */
#include "terminal/blocks/BlockPage.h"

#include "terminal/blocks/StockCodeExtractor.h"

#include "terminal/controls/DragListCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The text goes through ConvertText first and is then decoded as code page 950 (Big5). A null
// pointer counts as an empty string.
QString BlockShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk ? gbk : "")); }
// Decoded directly as code page 936 (GBK) without conversion, so a name appears in the characters
// it was typed in.
QString BlockStored(const std::string& gbk) { return plat::DecodeText(936, gbk.c_str()); }

namespace {

QPushButton* PageButton(plat::Dialog* dlg, int id, const char16_t* text)
{
    auto* b = new QPushButton(QString::fromUtf16(text), dlg);
    plat::Dialog::SetItemId(b, id);
    // In a Qt dialog an auto-default button can become the one that Enter presses. With this off,
    // Enter does not trigger an action such as deleting a block.
    b->setAutoDefault(false);
    return b;
}

int PageBox(const char* text, UINT type) { return AppMessageBox(nullptr, text, type); }

} // namespace

// ---- block name dialog

CBlockNameDlg::CBlockNameDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_name = plat::AddEditRow(grid, 0, u"板塊名稱:"_qs, IDC_NAME, 8);
    m_short = plat::AddEditRow(grid, 1, u"板塊簡稱:"_qs, IDC_SHORT, kMaxBlockShortName);
    box->addLayout(grid);
    box->addWidget(new QLabel(u"(簡稱用于鍵盤精靈選板塊和存盤名)"_qs, this));
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    // textEdited fires for typing but not for setText. OnInitDialog can therefore fill both fields
    // without the stored short name being replaced by initials.
    connect(m_name, &QLineEdit::textEdited, this, [this] { OnNameChanged(); });
    // Short names are typed in upper case.
    connect(m_short, &QLineEdit::textEdited, this, [this](const QString& t) {
        // setText moves the cursor to the end, so its position is saved and put back; otherwise
        // typing in the middle of the name would jump. As setText does not emit textEdited, this
        // does not call itself.
        if (t != t.toUpper()) {
            const int at = m_short->cursorPosition();
            m_short->setText(t.toUpper());
            m_short->setCursorPosition(at);
        }
    });
}

BOOL CBlockNameDlg::OnInitDialog()
{
    // newMode only picks the title here. The caller has to set name and shortName before the
    // dialog is initialised, as they are copied into the fields now.
    setWindowTitle(BlockShown(newMode ? "新建板块" : "板块改名"));
    m_name->setText(BlockStored(name));
    m_short->setText(BlockStored(shortName));
    return TRUE;
}

// Each edit of the name replaces the short name, even one typed by hand, so a short name of the
// user's own has to be entered last. A null result clears the field.
void CBlockNameDlg::OnNameChanged()
{
    const std::string gbk = plat::EncodeText(936, m_name->text());
    const char* initials = GetPinyinInitials(gbk.c_str(), kMaxBlockShortName);
    m_short->setText(QString::fromLatin1(initials ? initials : ""));
}

void CBlockNameDlg::OnOK()
{
    // Blanks are trimmed before the cut, so leading ones do not use up the limit. The limits apply
    // to the GBK form, where a Chinese character takes two bytes.
    const std::string n = CutAtCharacter(TrimBlanks(plat::EncodeText(936, m_name->text())), kMaxBlockNameBytes);
    const std::string s = CutAtCharacter(TrimBlanks(plat::EncodeText(936, m_short->text())), kMaxBlockShortName);
    if (n.empty()) {
        AppMessageBox(GetSafeHwnd(), "请输入板块名称!", MB_OK | MB_ICONWARNING);
        m_name->setFocus();
        return;
    }
    // A short name names the block's file: one that could not be a plain
    // file name is refused like an empty one.
    if (!IsUsableShortName(s)) {
        AppMessageBox(GetSafeHwnd(), "请输入板块简称!建议用英文字母", MB_OK | MB_ICONWARNING);
        m_short->setFocus();
        return;
    }
    // These two short names are refused with the duplicate-name message. Other existing blocks are
    // not compared here.
    if (s == "ZXG" || s == "TJG") {
        AppMessageBox(GetSafeHwnd(), "存在相同的板块简称,请重新输入!", MB_OK | MB_ICONWARNING);
        m_short->setFocus();
        return;
    }
    // The public fields change only after every check has passed, so a refused entry or a
    // cancelled dialog leaves the caller's values as they were.
    name = n;
    shortName = s;
    EndDialog(IDOK);
}

// ---- text import dialog

CImportTextDlg::CImportTextDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"從文本中導入"_qs);
    auto* box = new QVBoxLayout(this);
    // Plain text: a pasted web page or a large file stays quick to show.
    m_edit = new QPlainTextEdit(this);
    SetItemId(m_edit, IDC_TEXT);
    box->addWidget(m_edit);
    box->addWidget(new QLabel(u"內容可復制到剪貼板,然后粘貼到上面框中."_qs, this));
    QPushButton* load = PageButton(this, IDC_LOAD, u"取文本文件..");
    connect(load, &QPushButton::clicked, this, [this] { OnLoadFile(); });
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs, {load}, false).row);
    resize(460, 320);
}

// The box is changed only after a successful read, so a failed load keeps the text already there.
// The limit passed on is 64 << 20 = 67,108,864 bytes.
bool CImportTextDlg::LoadFile(const std::string& winPath)
{
    std::string bytes;
    if (!plat::ReadWholeFile(winPath, bytes, kMaxFileBytes))
        return false;
    // The text ends at its first NUL, as a terminated buffer would.
    bytes.resize(strnlen(bytes.data(), bytes.size()));
    m_edit->setPlainText(plat::DecodeText(936, bytes.data(), static_cast<int>(bytes.size())));
    return true;
}

void CImportTextDlg::OnLoadFile()
{
    std::string path;
    // The file chooser is an optional hook; without one the button does nothing. The hook fills
    // path and returns false when there is nothing to load.
    if (BlockManagerHooks().chooseTextFile && BlockManagerHooks().chooseTextFile(path))
        LoadFile(path);
}

void CImportTextDlg::OnOK()
{
    // Copied only on OK, so after a cancel the field still holds what it held before.
    text = m_edit->toPlainText();
    EndDialog(IDOK);
}

// ---- block manager page

CBlockPage::CBlockPage(QWidget* parent) : CPropertyPage(ConvertText("板塊"), parent)
{
    SetItemId(this, IDD);
    m_blocks = new QTreeWidget(this);
    SetItemId(m_blocks, IDC_BLOCKS);
    m_blocks->setColumnCount(1);
    m_blocks->setHeaderLabels({u"Qor"_qs});
    m_blocks->header()->hide();
    m_blocks->setColumnWidth(0, 76);
    m_blocks->setRootIsDecorated(false);
    m_blocks->setSelectionMode(QAbstractItemView::SingleSelection);
    m_blocks->setMinimumSize(120, 260);
    m_members = new CDragListCtrl(this);
    SetItemId(m_members, IDC_MEMBERS);
    m_members->setColumnCount(1);
    m_members->header()->hide();
    m_members->setRootIsDecorated(false);
    // Several stocks can be marked for removal in one go; StepStock uses just the first of them.
    m_members->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_members->setMinimumSize(200, 260);
    m_label = new CLinkStatic(this, IDC_LABEL);
    m_label->SetFontBold(TRUE);
    m_label->setMinimumHeight(18);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(u"板塊列表"_qs, this));
    left->addWidget(m_blocks, 1);
    auto* blockMove = new QHBoxLayout;
    blockMove->addWidget(PageButton(this, IDC_BLOCK_UP, u"上"));
    blockMove->addWidget(PageButton(this, IDC_BLOCK_DOWN, u"下"));
    left->addLayout(blockMove);
    left->addWidget(PageButton(this, IDC_NEW, u"新建板塊"));
    left->addWidget(PageButton(this, IDC_DELETE, u"刪除板塊"));
    left->addWidget(PageButton(this, IDC_RENAME, u"板塊改名"));

    auto* right = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(m_label, 1);
    top->addWidget(PageButton(this, IDC_STOCK_UP, u"上"));
    top->addWidget(PageButton(this, IDC_STOCK_DOWN, u"下"));
    right->addLayout(top);
    right->addWidget(m_members, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(PageButton(this, IDC_ADD, u"添加"));
    edits->addWidget(PageButton(this, IDC_REMOVE, u"刪除"));
    edits->addWidget(PageButton(this, IDC_CLEAR, u"清空"));
    right->addLayout(edits);
    auto* files = new QHBoxLayout;
    files->addWidget(PageButton(this, IDC_EXPORT, u"導出"));
    files->addWidget(PageButton(this, IDC_IMPORT, u"導入"));
    files->addWidget(PageButton(this, IDC_IMPORT_TEXT, u"從文本中導入"));
    right->addLayout(files);

    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addLayout(right, 1);

    // Pairs each button id with a handler that takes no arguments, so one loop can connect them.
    // The buttons must exist by now, since item(id) finds them by the id PageButton gave them. The
    // block move buttons pass a direction and are connected separately below.
    const std::pair<int, void (CBlockPage::*)()> handlers[] = {
        {IDC_NEW, &CBlockPage::OnNewBlock},       {IDC_DELETE, &CBlockPage::OnDeleteBlock},
        {IDC_RENAME, &CBlockPage::OnRenameBlock}, {IDC_ADD, &CBlockPage::OnAddStock},
        {IDC_REMOVE, &CBlockPage::OnRemoveStocks}, {IDC_CLEAR, &CBlockPage::OnClearStocks},
        {IDC_STOCK_UP, &CBlockPage::OnStockUp},   {IDC_STOCK_DOWN, &CBlockPage::OnStockDown},
        {IDC_EXPORT, &CBlockPage::OnExportBlock}, {IDC_IMPORT, &CBlockPage::OnImportBlock},
        {IDC_IMPORT_TEXT, &CBlockPage::OnImportFromText}};
    // The binding is copied into h because C++17 does not let a lambda capture a structured
    // binding directly.
    for (const auto& [id, handler] : handlers)
        connect(static_cast<QPushButton*>(item(id)), &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    connect(static_cast<QPushButton*>(item(IDC_BLOCK_UP)), &QPushButton::clicked, this, [this] { MoveBlock(true); });
    connect(static_cast<QPushButton*>(item(IDC_BLOCK_DOWN)), &QPushButton::clicked, this, [this] { MoveBlock(false); });
    // Keys go to the focused list first, where letters would feed Qt's own item search. The filter
    // lets the page see them before that.
    m_members->installEventFilter(this);
    m_blocks->installEventFilter(this);
    // The signal can also fire when code clears rows or selects one, hence the m_filling test.
    connect(m_blocks, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            OnBlockSelChanged();
    });
}

BOOL CBlockPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    FillBlockList();
    // No block is chosen yet, so whatever needs one starts disabled; OnBlockSelChanged enables it.
    EnableMemberButtons(false);
    EnableItem(IDC_DELETE, false);
    EnableItem(IDC_RENAME, false);
    return TRUE;
}

// Delete and rename are left out because they also depend on whether the block is reserved. The up
// and down buttons stay enabled, and their handlers deal with a missing selection.
void CBlockPage::EnableMemberButtons(bool enable)
{
    for (int id : {IDC_ADD, IDC_REMOVE, IDC_CLEAR, IDC_EXPORT, IDC_IMPORT, IDC_IMPORT_TEXT})
        EnableItem(id, enable);
}

// The manager rebuilds its list first, then one row is added per item in the same order, so row i
// is block position i.
void CBlockPage::FillBlockList()
{
    m_filling = true;
    m_manager.FillBlockList();
    m_blocks->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (int i = 0; i < m_manager.ItemCount(); ++i) {
        const QString text = i < kReservedBlocks ? BlockShown(m_manager.NameAt(i).c_str()) : BlockStored(m_manager.NameAt(i));
        auto* it = new QTreeWidgetItem(m_blocks, {text});
        it->setIcon(0, icon);
    }
    m_filling = false;
}

// Does nothing when the position has no row. Whether OnBlockSelChanged runs is up to the caller:
// OnNewBlock calls this with m_filling off, MoveBlock with it on.
void CBlockPage::SelectBlockItem(int position)
{
    if (QTreeWidgetItem* it = m_blocks->topLevelItem(position)) {
        m_blocks->setCurrentItem(it);
        it->setSelected(true);
    }
}

// Rows follow the order of Members(), which lets RemoveMembers and SwapMembers take row indexes
// directly. Painting is suspended so the list is not redrawn for each row.
void CBlockPage::FillStockList()
{
    m_members->setUpdatesEnabled(false);
    m_members->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (int16_t n : m_manager.Members()) {
        const int row = m_members->InsertItem(m_members->GetItemCount(), MemberDisplayName(n).c_str());
        // The step through uint16_t prevents sign extension: -1 is stored as 65535, not
        // 4294967295.
        m_members->SetItemData(row, static_cast<DWORD>(static_cast<uint16_t>(n)));
        if (QTreeWidgetItem* it = m_members->topLevelItem(row))
            it->setIcon(0, icon);
    }
    m_members->setUpdatesEnabled(true);
    // The label is the block name plus its member count, such as "(12)". With no current block it
    // keeps its old text, which is why OnDeleteBlock clears it itself.
    if (m_manager.Current() >= 0) {
        const int c = m_manager.Current();
        const std::string count = "(" + std::to_string(m_manager.Members().size()) + ")";
        const QString text = (c < kReservedBlocks ? BlockShown(m_manager.NameAt(c).c_str()) : BlockStored(m_manager.NameAt(c))) +
                             QString::fromLatin1(count.c_str());
        m_label->SetWindowText(plat::EncodeText(950, text).c_str());
    }
}

// A selected row is preferred to the current one, since Qt tracks the two separately and they can
// differ.
void CBlockPage::OnBlockSelChanged()
{
    QTreeWidgetItem* it = m_blocks->currentItem();
    const QList<QTreeWidgetItem*> selected = m_blocks->selectedItems();
    if (!selected.isEmpty())
        it = selected.front();
    if (!it)
        return;
    const int position = m_blocks->indexOfTopLevelItem(it);
    EnableItem(IDC_DELETE, position >= kReservedBlocks);
    EnableItem(IDC_RENAME, position >= kReservedBlocks);
    // Select must come before FillStockList, which reads the manager's current block and members.
    if (!m_manager.Select(position))
        return;
    FillStockList();
    EnableMemberButtons(true);
}

void CBlockPage::OnNewBlock()
{
    const int position = m_manager.NewBlock();
    if (position < 0)
        return;
    m_filling = true;
    // The row is appended at the end, so this relies on the manager placing a new block last;
    // otherwise rows and positions would part.
    auto* it = new QTreeWidgetItem(m_blocks, {BlockStored(m_manager.NameAt(position))});
    it->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    m_filling = false;
    // m_filling is off again, so this selection runs OnBlockSelChanged, which selects the block in
    // the manager too.
    SelectBlockItem(position);
    EnableItem(IDC_DELETE, true);
    EnableItem(IDC_RENAME, true);
    FillStockList();
    EnableMemberButtons(true);
}

void CBlockPage::OnDeleteBlock()
{
    const int position = m_manager.Current();
    if (!m_manager.DeleteBlock(position))
        return;
    // Positions behind the deleted block shift, so all rows are rebuilt. That leaves nothing
    // selected, and the member list, label and buttons are reset to match.
    FillBlockList();
    m_members->clear();
    EnableMemberButtons(false);
    EnableItem(IDC_DELETE, false);
    EnableItem(IDC_RENAME, false);
    m_label->SetWindowText("");
}

void CBlockPage::OnRenameBlock()
{
    const int position = m_manager.Current();
    if (!m_manager.RenameBlock(position))
        return;
    // A rename keeps the block's position, so changing the row text is enough. The refill below
    // renews the name in the label.
    if (QTreeWidgetItem* it = m_blocks->topLevelItem(position))
        it->setText(0, BlockStored(m_manager.NameAt(position)));
    FillStockList();
}

// Moves the selected block one place by swapping texts, not rows: if row 4 goes up and the manager
// answers 3, rows 4 and 3 take their names from it again. Both are decoded as typed names, so
// neither may be a reserved block.
void CBlockPage::MoveBlock(bool up)
{
    const QList<QTreeWidgetItem*> selected = m_blocks->selectedItems();
    const int position = selected.isEmpty() ? -1 : m_blocks->indexOfTopLevelItem(selected.front());
    const int moved = m_manager.MoveBlock(position, up);
    if (position < 0)
        m_blocks->setFocus();
    if (moved < 0)
        return;
    for (int p : {position, moved})
        if (QTreeWidgetItem* it = m_blocks->topLevelItem(p))
            it->setText(0, BlockStored(m_manager.NameAt(p)));
    // The selection follows the moved block without running OnBlockSelChanged; the member list is
    // refilled directly instead.
    m_filling = true;
    SelectBlockItem(moved);
    m_filling = false;
    FillStockList();
}

// A first of 0, sent by the add button, means no opening character. m_genieOpen stays set for the
// whole AddByGenie call, so a key or click arriving meanwhile is turned away.
void CBlockPage::AddStockByGenie(char first)
{
    if (m_manager.Current() < 0 || m_genieOpen)
        return;
    m_genieOpen = true;
    if (m_manager.AddByGenie(first))
        FillStockList();
    m_genieOpen = false;
}

void CBlockPage::OnRemoveStocks()
{
    std::vector<int> rows;
    for (QTreeWidgetItem* it : m_members->selectedItems())
        rows.push_back(m_members->indexOfTopLevelItem(it));
    if (rows.empty())
        return;
    // All rows go over in one call. Removing them one by one would shift the indexes still
    // waiting, and Qt need not return the selection in ascending order.
    m_manager.RemoveMembers(rows);
    FillStockList();
}

void CBlockPage::OnClearStocks()
{
    if (m_manager.ClearMembers())
        FillStockList();
}

// A direction of -1 moves up and 1 down, so row 3 moving up swaps 3 and 2. At either end the
// target is -1 or the row count, and SwapMembers has to refuse it.
void CBlockPage::StepStock(int direction)
{
    const QList<QTreeWidgetItem*> selected = m_members->selectedItems();
    if (selected.isEmpty()) {
        PageBox("请选中股票", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int row = m_members->indexOfTopLevelItem(selected.front());
    if (!m_manager.SwapMembers(row, row + direction))
        return;
    FillStockList();
    // The refill created new items, so the moved stock must be selected again before the button
    // can move it further.
    m_members->clearSelection();
    if (QTreeWidgetItem* it = m_members->topLevelItem(row + direction)) {
        m_members->setCurrentItem(it);
        it->setSelected(true);
    }
    m_members->setFocus();
}

void CBlockPage::OnExportBlock() { m_manager.ExportBlock(); }

void CBlockPage::OnImportBlock()
{
    if (m_manager.ImportBlock())
        FillStockList();
}

void CBlockPage::OnImportFromText()
{
    if (m_manager.ImportFromText() > 0)
        FillStockList();
}

bool CBlockPage::TakeKey(QKeyEvent* e)
{
    // A typed code or letter opens the genie with it.
    const QString t = e->text();
    // Arrow and function keys carry no text and fail the length test. Ctrl and Alt combinations
    // are left alone so that shortcuts keep working.
    if (t.size() != 1 || m_manager.Current() < 0 || m_genieOpen ||
        (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // toLatin1 gives 0 for a character outside Latin-1, which the test below rejects, as it does
    // the "\r" of Enter.
    const char c = static_cast<char>(t.at(0).toLatin1());
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '?'))
        return false;
    AddStockByGenie(c);
    return true;
}

void CBlockPage::keyPressEvent(QKeyEvent* e)
{
    if (!TakeKey(e))
        CPropertyPage::keyPressEvent(e);
}

bool CBlockPage::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true keeps a consumed key from the list; everything else takes the normal path.
    if (e->type() == QEvent::KeyPress && TakeKey(static_cast<QKeyEvent*>(e)))
        return true;
    return CPropertyPage::eventFilter(watched, e);
}
