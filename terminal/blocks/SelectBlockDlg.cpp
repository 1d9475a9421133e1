/*
 * Lets the user pick a block, or a set of categories, from a list. The block chooser works on its
 * own block manager, and list rows and manager positions must stay equal, since the selected row
 * is passed directly to the manager and the block files. Depending on its mode, OK either reports
 * a result or writes securities into the chosen block. Changes to the blocks themselves take
 * effect at once and are announced even if the dialog is then cancelled. The category chooser
 * keeps a tick array parallel to its items and turns it into references on OK.
 */
#include "terminal/blocks/SelectBlockDlg.h"

#include "terminal/blocks/BlockPage.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"

#include "platform/ui/DialogParts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

namespace {

QPushButton* ChooserButton(plat::Dialog* dlg, int id, const char16_t* text)
{
    auto* b = new QPushButton(QString::fromUtf16(text), dlg);
    plat::Dialog::SetItemId(b, id);
    b->setAutoDefault(false);
    return b;
}

// Reserved blocks and user blocks take their names through different conversions, so the position
// decides which one applies.
QString ChooserItemText(const CBlockManager& m, int i)
{
    return i < kReservedBlocks ? BlockShown(m.NameAt(i).c_str()) : BlockStored(m.NameAt(i));
}

} // namespace

// ---- 請選擇板塊

int& CSelectBlockDlg::LastPosition()
{
    // Static, so the position outlives each dialog and lasts for the run of the program.
    static int last = 0;
    return last;
}

CSelectBlockDlg::CSelectBlockDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"請選擇板塊"_qs);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setViewMode(QListView::ListMode);
    m_list->setMinimumSize(220, 220);
    auto* box = new QHBoxLayout(this);
    box->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    QPushButton* add = ChooserButton(this, IDC_NEW, u"新建板塊");
    QPushButton* remove = ChooserButton(this, IDC_DELETE, u"刪除板塊");
    QPushButton* rename = ChooserButton(this, IDC_RENAME, u"板塊改名");
    for (QPushButton* b : {add, remove, rename})
        side->addWidget(b);
    side->addStretch();
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"確定"_qs);
    side->addLayout(buttons.row);
    box->addLayout(side);
    connect(add, &QPushButton::clicked, this, [this] { OnNewBlock(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteBlock(); });
    connect(rename, &QPushButton::clicked, this, [this] { OnRenameBlock(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnBlockSelChanged(); });
    // A double click counts as OK only when a row is really selected.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (Selected() >= 0)
            OnOK();
    });
}

// The manager is refilled first and the rows follow its order. Signals are blocked while the rows
// are replaced, so the caller has to bring the buttons up to date afterwards.
void CSelectBlockDlg::FillBlockList()
{
    const QSignalBlocker quiet(m_list);
    m_manager.FillBlockList();
    m_list->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (int i = 0; i < m_manager.ItemCount(); ++i)
        new QListWidgetItem(icon, ChooserItemText(m_manager, i), m_list);
}

BOOL CSelectBlockDlg::OnInitDialog()
{
    FillBlockList();
    EnableItem(IDOK, false);
    EnableItem(IDC_DELETE, false);
    EnableItem(IDC_RENAME, false);
    // Choose mode starts with no selection made here and OK disabled until the user picks a row.
    if (chooseOnly)
        return TRUE;
    setWindowTitle(BlockShown("加入到自选股/板块"));
    int& last = LastPosition();
    // The remembered position may be out of date after blocks were deleted: 5 with only four items
    // left falls back to 0.
    if (last < 0 || last >= m_manager.ItemCount())
        last = 0;
    SelectPosition(last);
    m_list->setFocus();
    return TRUE;
}

// Looks at the selection, not the current row, since a list can have a current row with nothing
// selected. Returns -1 for none.
int CSelectBlockDlg::Selected() const
{
    const QList<QListWidgetItem*> s = m_list->selectedItems();
    return s.isEmpty() ? -1 : m_list->row(s.front());
}

void CSelectBlockDlg::SelectPosition(int position)
{
    if (QListWidgetItem* it = m_list->item(position)) {
        m_list->setCurrentItem(it);
        it->setSelected(true);
    }
    // Called directly because selecting an already selected row sends no signal, and a position
    // without an item must refresh the buttons too.
    OnBlockSelChanged();
}

// Reserved blocks can be chosen but neither deleted nor renamed, so those two buttons need a
// position from kReservedBlocks upwards.
void CSelectBlockDlg::OnBlockSelChanged()
{
    const int p = Selected();
    EnableItem(IDOK, p >= 0);
    EnableItem(IDC_DELETE, p >= kReservedBlocks);
    EnableItem(IDC_RENAME, p >= kReservedBlocks);
}

void CSelectBlockDlg::OnOK()
{
    const int p = Selected();
    if (chooseOnly) {
        // The reserved positions come out negative and the first user block as 0; -3 lies below
        // them and means no choice.
        result = p >= 0 ? p - kReservedBlocks : -3;
    } else if (p >= 0) {
        CStockDataStore* store = StockStore();
        // An empty list means the single security in code and market; otherwise only the list is
        // added, and numbers the store no longer knows are skipped.
        if (numbers.empty()) {
            AddStockToBlockFile(p, code.c_str(), market);
        } else if (store) {
            for (int16_t n : numbers) {
                const StockRecord* r = store->GetStock(n);
                if (!r)
                    continue;
                // The length is bounded by the field size because a code that fills the whole
                // field has no terminating zero.
                const std::string c(r->code, strnlen(r->code, sizeof r->code));
                AddStockToBlockFile(p, c.c_str(), r->market);
            }
        }
        LastPosition() = p;
    }
    EndDialog(IDOK);
}

void CSelectBlockDlg::OnCancel() { EndDialog(IDCANCEL); }

void CSelectBlockDlg::BlocksChanged()
{
    // The files changed at once; block.cfg and the windows that show blocks
    // follow at once too, whether the dialog ends with OK or Cancel.
    AnnounceBlockListChanged();
}

// A negative position means no block was made, and nothing is announced. The new item goes to the
// end of the list, so the manager's position has to be the last one for rows and positions to keep
// matching.
void CSelectBlockDlg::OnNewBlock()
{
    const int position = m_manager.NewBlock();
    if (position < 0)
        return;
    {
        const QSignalBlocker quiet(m_list);
        new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), ChooserItemText(m_manager, position), m_list);
    }
    SelectPosition(position);
    m_list->setFocus();
    BlocksChanged();
}

// Positions after the deleted block move up, so the whole list is rebuilt. The rebuild is silent
// and leaves nothing selected, hence the explicit button update.
void CSelectBlockDlg::OnDeleteBlock()
{
    if (!m_manager.DeleteBlock(Selected()))
        return;
    FillBlockList();
    OnBlockSelChanged();
    BlocksChanged();
}

// Only the text of the one row changes; order and selection stay, so no refill is needed.
void CSelectBlockDlg::OnRenameBlock()
{
    const int p = Selected();
    if (!m_manager.RenameBlock(p))
        return;
    if (QListWidgetItem* it = m_list->item(p))
        it->setText(ChooserItemText(m_manager, p));
    BlocksChanged();
}

// ---- 改變范圍

CSelectCategoryDlg::CSelectCategoryDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"改變范圍"_qs);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setGridSize(QSize(104, 18));
    m_list->setMinimumSize(440, 300);
    // The filter lets the dialog see the Space key before the list handles it.
    m_list->installEventFilter(this);
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_list, 1);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    // With multiple choice a click flips the row's tick; with single choice the list's own
    // selection is the choice, and a double click confirms it.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        if (!singleChoice)
            Toggle(m_list->row(it));
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (singleChoice)
            OnOK();
    });
}

BOOL CSelectCategoryDlg::OnInitDialog()
{
    if (singleChoice)
        setWindowTitle(BlockShown("选择分类或板块"));
    PostMessage(GetSafeHwnd(), kMsgFill, 0, 0);
    // Filled at once as well: the list is there before the first paint.
    FillList();
    return TRUE;
}

LRESULT CSelectCategoryDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgFill) {
        // The message posted by OnInitDialog arrives after the direct fill. The check keeps it
        // from filling again, which would throw away ticks made in the meantime.
        if (!m_filled)
            FillList();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// Ticks are rebuilt from refs by comparing kind and index, so calling this again discards toggles
// not yet confirmed. The three sequences, items, ticks and rows, share one index.
void CSelectCategoryDlg::FillList()
{
    m_filled = true;
    m_items = CategoryList(marketsOnly);
    m_ticked.assign(m_items.size(), 0);
    m_list->clear();
    const QIcon off = style()->standardIcon(QStyle::SP_DialogNoButton);
    const QIcon on = style()->standardIcon(QStyle::SP_DialogYesButton);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const BlockRef& r = m_items[i];
        for (const BlockRef& pre : refs)
            if (pre.kind == r.kind && pre.index == r.index)
                m_ticked[i] = 1;
        const std::string name = BlockRefName(r);
        const QString text = r.kind == kRefUser ? BlockStored(name) : BlockShown(name.c_str());
        new QListWidgetItem(m_ticked[i] ? on : off, text, m_list);
    }
}

// The tick array is what OK reads; the icon only mirrors it, so both change together.
void CSelectCategoryDlg::Toggle(int row)
{
    if (row < 0 || row >= ItemCount())
        return;
    m_ticked[static_cast<size_t>(row)] = m_ticked[static_cast<size_t>(row)] ? 0 : 1;
    if (QListWidgetItem* it = m_list->item(row))
        it->setIcon(style()->standardIcon(m_ticked[static_cast<size_t>(row)] ? QStyle::SP_DialogYesButton
                                                                             : QStyle::SP_DialogNoButton));
}

bool CSelectCategoryDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_list && e->type() == QEvent::KeyPress && !singleChoice &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        Toggle(m_list->currentRow());
        // Returning true consumes the key, so the list does not also act on Space.
        return true;
    }
    return plat::Dialog::eventFilter(watched, e);
}

// Single choice without a selected row leaves the dialog open. Multiple choice rebuilds refs in
// list order and may leave it empty; earlier references that are not in the list are dropped.
void CSelectCategoryDlg::OnOK()
{
    if (singleChoice) {
        const int row = m_list->currentRow();
        if (row < 0 || row >= ItemCount() || m_list->selectedItems().isEmpty())
            return;
        refs.assign(1, m_items[static_cast<size_t>(row)]);
    } else {
        refs.clear();
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_ticked[i])
                refs.push_back(m_items[i]);
    }
    EndDialog(IDOK);
}
