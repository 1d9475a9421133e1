/*
 * Provides three dialogs that work on block contents: one combines two blocks as sets and can save
 * the result, one removes a stock from the blocks that hold it, and one shows the categories and
 * navigation rows a stock belongs to. Members are read when they are needed, so edits made
 * elsewhere are picked up. Results are kept in vectors in the same order as the list rows, and a
 * double click uses the row as an index into them. After block files are written,
 * AnnounceBlockContentsChanged is called. The set and owner dialogs are modeless: closing hides
 * them and posts a notice to m_frame.
 */
#include "terminal/blocks/BlockSetDialogs.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/blocks/BlockManager.h"
#include "terminal/blocks/BlockPage.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include "terminal/controls/DragListCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/MainFrame.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

QPushButton* SetButton(plat::Dialog* dlg, int id, const char16_t* text)
{
    auto* b = new QPushButton(QString::fromUtf16(text), dlg);
    plat::Dialog::SetItemId(b, id);
    b->setAutoDefault(false);
    return b;
}

// Builds a list whose column count, widths and converted headings come from the given pairs. It
// adds no check marks itself; a caller that wants them sets a check state on each item.
QTreeWidget* CheckList(plat::Dialog* dlg, int id, std::initializer_list<std::pair<const char*, int>> columns)
{
    QTreeWidget* list = plat::ReportList(dlg, id, false);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList labels;
    int i = 0;
    for (const auto& [text, width] : columns) {
        labels << BlockShown(text);
        list->setColumnWidth(i++, width);
    }
    list->setHeaderLabels(labels);
    return list;
}

bool Ticked(QTreeWidgetItem* it) { return it && it->checkState(0) == Qt::Checked; }

} // namespace

// ---- 股票組合計算

CBlockSetOpDlg::CBlockSetOpDlg(HWND frame, QWidget* parent) : plat::Dialog(parent), m_frame(frame)
{
    SetItemId(this, IDD);
    setModal(false);
    setWindowTitle(u"股票組合計算"_qs);
    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    QPushButton* first = SetButton(this, IDC_FIRST, u"選擇組合一");
    QPushButton* second = SetButton(this, IDC_SECOND, u"選擇組合二");
    for (int i = 0; i < 2; ++i) {
        m_names[i] = new CLinkStatic(this, i == 0 ? IDC_NAME1 : IDC_NAME2);
        m_names[i]->SetTextColour(RGB(0, 0, 255));
        m_names[i]->setMinimumSize(120, 18);
    }
    m_op = new QComboBox(this);
    SetItemId(m_op, IDC_OP);
    grid->addWidget(first, 0, 0);
    grid->addWidget(m_names[0], 0, 1);
    grid->addWidget(m_op, 1, 0);
    grid->addWidget(second, 2, 0);
    grid->addWidget(m_names[1], 2, 1);
    box->addLayout(grid);
    QPushButton* compute = SetButton(this, IDC_COMPUTE, u"開始計算");
    box->addWidget(compute);
    m_caption = new QLabel(this);
    SetItemId(m_caption, IDC_CAPTION);
    box->addWidget(m_caption);
    m_result = new CDragListCtrl(this);
    SetItemId(m_result, IDC_RESULT);
    m_result->setColumnCount(1);
    m_result->setHeaderLabels({u"F0514M0824"_qs});
    m_result->header()->hide();
    m_result->setColumnWidth(0, 120);
    m_result->setRootIsDecorated(false);
    m_result->setMinimumSize(220, 240);
    box->addWidget(m_result, 1);
    auto* row = new QHBoxLayout;
    QPushButton* save = SetButton(this, IDC_SAVE, u"存為板塊");
    QPushButton* close = SetButton(this, IDC_CLOSE, u"關閉");
    row->addStretch();
    row->addWidget(save);
    row->addWidget(close);
    box->addLayout(row);
    connect(first, &QPushButton::clicked, this, [this] { OnChooseFirst(); });
    connect(second, &QPushButton::clicked, this, [this] { OnChooseSecond(); });
    connect(compute, &QPushButton::clicked, this, [this] { OnCompute(); });
    connect(save, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The row can be used as an index into result because OnCompute fills the list in that order.
    connect(m_result, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { OnResultDblClk(m_result->indexOfTopLevelItem(it)); });
}

BOOL CBlockSetOpDlg::OnInitDialog()
{
    // The order of the entries matters: OnCompute casts the index to SetOp, with 0 for union, 1
    // for difference and 2 for intersection. Clearing first avoids doubled entries if this runs
    // again.
    m_op->clear();
    m_op->addItems({u"并集 (+)"_qs, u"差集 (-)"_qs, u"交集 (*)"_qs});
    m_op->setCurrentIndex(0);
    return TRUE;
}

// Out-of-range values go to the nearest end: 5 becomes 2 and -1 becomes 0. Call it after
// OnInitDialog, since an empty combo box has no entry to select.
void CBlockSetOpDlg::SetOperation(int op) { m_op->setCurrentIndex(std::clamp(op, 0, 2)); }

// Any index but 0 and 1 is ignored. Only the operand and its label change; an earlier result stays
// until the next OnCompute.
void CBlockSetOpDlg::SetOperand(int which, const BlockRef& ref)
{
    if (which < 0 || which > 1)
        return;
    operands[which] = ref;
    const std::string name = BlockRefName(ref);
    // User blocks hold names as typed, while the other kinds hold program text that needs
    // conversion.
    const QString shown = ref.kind == kRefUser ? BlockStored(name) : BlockShown(name.c_str());
    m_names[which]->SetWindowText(plat::EncodeText(950, shown).c_str());
}

void CBlockSetOpDlg::Choose(int which)
{
    CSelectCategoryDlg dlg(this);
    dlg.singleChoice = true;
    // OK can also come back with nothing picked; the previous operand is then kept.
    if (dlg.DoModal() == IDOK && !dlg.refs.empty())
        SetOperand(which, dlg.refs.front());
}

void CBlockSetOpDlg::OnCompute()
{
    // A negative kind marks an operand that has not been chosen.
    if (operands[0].kind < 0 || operands[1].kind < 0) {
        AppMessageBox(GetSafeHwnd(), "请选择两个股票组合!", MB_OK | MB_ICONERROR);
        return;
    }
    // Members are read now and not when the block was chosen, so later changes to it count.
    const std::vector<int16_t> a = BlockRefMembers(operands[0]);
    const std::vector<int16_t> b = BlockRefMembers(operands[1]);
    // The operands keep their order because a difference depends on it. The clamp also covers the
    // -1 a combo box reports when nothing is selected, which then acts as a union.
    result = CombineBlocks(a, b, static_cast<SetOp>(std::clamp(m_op->currentIndex(), 0, 2)));
    m_result->setUpdatesEnabled(false);
    m_result->clear();
    for (int16_t n : result) {
        char text[64];
        // Codes are right-aligned to six columns so the names line up. snprintf cuts the row at 63
        // characters plus the terminator.
        std::snprintf(text, sizeof text, "%6s  %s", MemberCode(n).c_str(), MemberDisplayName(n).c_str());
        const int row = m_result->InsertItem(m_result->GetItemCount(), text);
        m_result->SetItemData(row, static_cast<DWORD>(static_cast<uint16_t>(n)));
    }
    m_result->setUpdatesEnabled(true);
    char caption[64];
    std::snprintf(caption, sizeof caption, "计算结果,共%d只", static_cast<int>(result.size()));
    m_caption->setText(BlockShown(caption));
}

void CBlockSetOpDlg::OnOK()
{
    // An empty result is not saved, so it cannot overwrite a block with nothing. The dialog stays
    // open after a save too, since EndDialog is not called.
    if (result.empty())
        return;
    CSelectBlockDlg chooser(this);
    // Results from -2 upwards are accepted; anything lower ends the save as a cancel does.
    if (chooser.DoModal() != IDOK || chooser.result < -2)
        return;
    if (!ConfirmOverwriteBlock(chooser.result))
        return;
    CStockDataStore* store = StockStore();
    // Adding kReservedBlocks turns the chooser's result into a file position: with two reserved
    // blocks, -2 becomes 0 (favourites), -1 becomes 1 and user block 0 becomes 2.
    const std::string path = BlockFilePath(chooser.result + kReservedBlocks);
    std::string out;
    // Each key is preceded by a line break, so the file starts with an empty line. Numbers without
    // a stock record are left out.
    for (int16_t n : result)
        if (const StockRecord* r = store ? store->GetStock(n) : nullptr)
            out += "\r\n" + BlockKeyOf(r);
    if (path.empty() || !plat::WriteFileAtomic(path, out)) {
        AppMessageBox(GetSafeHwnd(), "存盘错误,不能将结果存盘!可能无写权限或系统资源不足!", MB_OK | MB_ICONWARNING);
        return;
    }
    // A result of -2 means the favourites were overwritten, so the views reload them, if there are
    // any views.
    if (BlockViews* views = BlockViews::Get(); views && chooser.result == -2)
        views->ReloadFavourites();
    // Announced after the write, so that whoever rereads the blocks finds the new contents.
    AnnounceBlockContentsChanged();
}

// The dialog is hidden, not destroyed, and the frame is told through a posted message.
void CBlockSetOpDlg::OnCancel()
{
    hide();
    PostModelessClosed(m_frame, this);
}

void CBlockSetOpDlg::closeEvent(QCloseEvent* e)
{
    // Ignoring the event stops Qt from closing the window itself, so the close box takes the same
    // path as the close button.
    e->ignore();
    OnCancel();
}

void CBlockSetOpDlg::OnResultDblClk(int row)
{
    // indexOfTopLevelItem returns -1 for an unknown item, so the row is checked at both ends
    // before it is used as an index.
    if (row < 0 || row >= static_cast<int>(result.size()))
        return;
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(result[static_cast<size_t>(row)]) : nullptr;
    if (r)
        OpenStockChart(MemberCode(result[static_cast<size_t>(row)]).c_str(), r->market, 0);
}

// ---- 該股票包括在下列自定義板塊中

CStockBlocksDlg::CStockBlocksDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"該股票包括在下列自定義板塊中"_qs);
    auto* box = new QVBoxLayout(this);
    m_list = CheckList(this, IDC_LIST, {{"板块简称", 65}, {"板块名称", 80}});
    m_list->setMinimumSize(220, 200);
    box->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    QPushButton* remove = SetButton(this, IDC_REMOVE, u"從板塊中刪除");
    QPushButton* all = SetButton(this, IDC_ALL, u"全選中");
    QPushButton* none = SetButton(this, IDC_NONE, u"全不選");
    QPushButton* close = SetButton(this, IDCANCEL, u"關閉");
    for (QPushButton* b : {remove, all, none, close})
        row->addWidget(b);
    box->addLayout(row);
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
}

BOOL CStockBlocksDlg::OnInitDialog()
{
    m_list->clear();
    // market and code must be set before the dialog opens. If they do not resolve, number is
    // negative, the loop is skipped and the user is told that the stock is in no block.
    const int16_t number = ResolveBlockSecurity(market, code);
    const int blocks = static_cast<int>(UserBlockList().size());
    // Positions 0 and 1 are the reserved blocks and user blocks follow. With three user blocks p
    // runs from 0 to 4, and p = 4 takes its name from UserBlockList()[2].
    for (int p = 0; number >= 0 && p < blocks + kReservedBlocks; ++p) {
        const std::vector<int16_t> members = ReadBlockMembers(p);
        if (std::find(members.begin(), members.end(), number) == members.end())
            continue;
        const QString name = p == 0 ? BlockShown("自选股") : p == 1 ? BlockShown("条件股")
                                                                     : BlockStored(UserBlockList()[static_cast<size_t>(p - 2)].name);
        auto* it = new QTreeWidgetItem(m_list, {BlockStored(CBlockManager::ShortNameAt(p)), name});
        // Only blocks that hold the stock are listed, so a row index is not a block position;
        // OnRemove reads the position from here.
        it->setData(0, Qt::UserRole, p);
        // Every row starts ticked, so pressing remove at once takes the stock out of all the
        // listed blocks.
        it->setCheckState(0, Qt::Checked);
        m_list->setCurrentItem(it);
    }
    EnableItem(IDC_REMOVE, m_list->topLevelItemCount() > 0);
    if (m_list->topLevelItemCount() == 0) {
        AppMessageBox(GetSafeHwnd(), "该股票不属于任何自定义板块", MB_OK | MB_ICONINFORMATION);
        // With nothing to list, the dialog ends during its own initialisation and the caller gets
        // IDCANCEL.
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

void CStockBlocksDlg::TickAll(bool tick)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
}

void CStockBlocksDlg::OnRemove()
{
    // The stock is resolved again, so market and code must not change while the dialog is open.
    const int16_t number = ResolveBlockSecurity(market, code);
    bool any = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = m_list->topLevelItem(i);
        if (!Ticked(it))
            continue;
        any = true;
        const int p = it->data(0, Qt::UserRole).toInt();
        // The two reserved blocks are addressed by kind with an index of -1. User blocks need an
        // index counted from 0, so position 4 becomes 2.
        if (p == 0)
            RemoveStockFromBlockFile(kBlockKindFavourites, -1, number);
        else if (p == 1)
            RemoveStockFromBlockFile(kBlockKindCondition, -1, number);
        else
            RemoveStockFromBlockFile(kBlockKindUser, p - kReservedBlocks, number);
    }
    // With nothing ticked the dialog stays open. Otherwise a single announcement follows after all
    // the ticked blocks have been handled.
    if (!any)
        return;
    AnnounceBlockContentsChanged();
    EndDialog(IDOK);
}

// ---- 所屬板塊

std::vector<CStockOwnerBlocksDlg::CategoryHit> FindCategoryHits(int16_t number)
{
    std::vector<CStockOwnerBlocksDlg::CategoryHit> hits;
    if (number < 0)
        return hits;
    // The limit is tested before the members are read, so once it is reached no more blocks are
    // loaded. It applies in CategoryList order, before the sort below.
    auto consider = [&](const BlockRef& ref, int categoryId, const std::string& name) {
        if (hits.size() >= CStockOwnerBlocksDlg::kMaxCategoryHits)
            return;
        const std::vector<int16_t> members = BlockRefMembers(ref);
        if (std::find(members.begin(), members.end(), number) != members.end())
            hits.push_back({name, static_cast<int>(members.size()), categoryId});
    };
    for (const BlockRef& r : CategoryList(false)) {
        // The category id joins group and index: region 7 becomes 107 and industry 7 becomes 207,
        // while a user block keeps its plain index. This works only while each index stays below
        // 100, as later code takes an id under 100 for a user block.
        switch (r.kind) {
        case kRefUser: consider(r, r.index, BlockRefName(r)); break;
        case kRefRegion: consider(r, 100 + r.index, BlockRefName(r)); break;
        case kRefIndustry: consider(r, 200 + r.index, BlockRefName(r)); break;
        case kRefSpecial: consider(r, 300 + r.index, BlockRefName(r)); break;
        case kRefConcept: consider(r, 400 + r.index, BlockRefName(r)); break;
        default: break;
        }
    }
    // User blocks first, then regions, industries, special and concept blocks.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        // The comparison only separates user blocks from the rest. The order within each part is
        // that of CategoryList, which the stable sort preserves.
        return (a.categoryId < 100 ? 0 : 1) < (b.categoryId < 100 ? 0 : 1);
    });
    return hits;
}

// One value shared by all instances and kept while the program runs, starting as off. OnCancel
// stores the check box here and OnInitDialog restores it.
int& CStockOwnerBlocksDlg::FollowSetting()
{
    static int follow = 0;
    return follow;
}

CStockOwnerBlocksDlg::CStockOwnerBlocksDlg(HWND frame, QWidget* parent) : plat::Dialog(parent), m_frame(frame)
{
    SetItemId(this, IDD);
    setModal(false);
    setWindowTitle(u"所屬板塊"_qs);
    auto* box = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    m_left = CheckList(this, IDC_CATEGORIES, {{"板块名称", 70}, {"板块类别", 60}, {"股票数", 50}});
    m_right = CheckList(this, IDC_NAVIGATION, {{"Solvanta导航信息", 130}, {"所在行", 50}});
    m_left->setMinimumSize(190, 240);
    m_right->setMinimumSize(190, 240);
    lists->addWidget(m_left);
    lists->addWidget(m_right);
    box->addLayout(lists, 1);
    m_follow = new QCheckBox(u"同股票聯動"_qs, this);
    SetItemId(m_follow, IDC_FOLLOW);
    box->addWidget(m_follow);
    connect(m_left, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        OpenCategoryHit(m_left->indexOfTopLevelItem(it));
    });
    connect(m_right, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        OpenNavigationHit(m_right->indexOfTopLevelItem(it));
    });
}

// OnCancel stops the timer as well; this covers a dialog destroyed without passing through it.
CStockOwnerBlocksDlg::~CStockOwnerBlocksDlg() { KillTimer(kFollowTimer); }

BOOL CStockOwnerBlocksDlg::OnInitDialog()
{
    m_follow->setChecked(FollowSetting() != 0);
    // A stock set beforehand is shown at once. Otherwise the lists wait for kMsgShowStock or a
    // follow tick.
    if (current >= 0)
        OnShowStock(current);
    // The timer runs whether or not the box is ticked; OnFollowTick tests it, so a change takes
    // effect within about half a second.
    SetTimer(kFollowTimer, 500);
    return TRUE;
}

LRESULT CStockOwnerBlocksDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgShowStock) {
        // The low 16 bits are read as signed, so 65535 becomes -1, which OnShowStock ignores.
        OnShowStock(static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(wParam))));
        return 0;
    }
    if (message == WM_TIMER && wParam == kFollowTimer) {
        OnFollowTick();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// A negative or unknown number leaves the shown stock and both lists as they are. Otherwise the
// hit vectors are replaced and the lists refilled from them in the same order, which the
// double-click handlers depend on.
void CStockOwnerBlocksDlg::OnShowStock(int number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!r)
        return;
    current = number;
    const QString title = plat::DecodeText(950, MemberDisplayName(static_cast<int16_t>(number)).c_str()) + u"("_qs +
                          QString::fromLatin1(MemberCode(static_cast<int16_t>(number)).c_str()) + u")"_qs +
                          BlockShown("所属板块");
    setWindowTitle(title);
    categoryHits = FindCategoryHits(static_cast<int16_t>(number));
    navigationHits.clear();
    const NavigationSource& nav = NavigationData();
    // The callbaks are optional: without items the navigation list stays empty, and a missing
    // enabled counts as on. ensureLoaded has to run before items() is read.
    if (nav.items && (!nav.enabled || nav.enabled())) {
        if (nav.ensureLoaded)
            nav.ensureLoaded();
        navigationHits = FindNavigationHits(store->UserFolder(), nav.items(), number);
    }
    m_left->clear();
    for (const CategoryHit& h : categoryHits) {
        const QString name = h.categoryId < 100 ? BlockStored(h.name) : BlockShown(h.name.c_str());
        // The tree given as parent owns the new item and deletes it on clear(), so the pointer
        // need not be kept.
        new QTreeWidgetItem(m_left, {name, BlockShown(CategoryKindText(h.categoryId)), QString::number(h.count)});
    }
    m_right->clear();
    for (const NavHit& h : navigationHits)
        new QTreeWidgetItem(m_right, {BlockShown(h.sectionName.c_str()), QString::number(h.row)});
}

void CStockOwnerBlocksDlg::OnFollowTick()
{
    if (!m_follow->isChecked())
        return;
    const int active = GetActiveViewStock();
    // -1 means there is no active stock. Skipping the one already shown avoids rebuilding both
    // lists on each tick.
    if (active != -1 && active != current)
        OnShowStock(active);
}

void CStockOwnerBlocksDlg::OpenCategoryHit(int row)
{
    if (row < 0 || row >= static_cast<int>(categoryHits.size()))
        return;
    // The grid view receives the category id and the current stock. Without a grid nothing is
    // sent, but the frame is still brought forward.
    if (CTerminalView* grid = GetViewByKind("Grid"))
        SendMessage(grid->GetViewWindow(), 9001, static_cast<WPARAM>(categoryHits[static_cast<size_t>(row)].categoryId),
                    static_cast<LPARAM>(current));
    if (plat::Wnd* frame = plat::FromHandle(m_frame); frame && frame->widget())
        frame->widget()->activateWindow();
}

void CStockOwnerBlocksDlg::OpenNavigationHit(int row)
{
    if (row < 0 || row >= static_cast<int>(navigationHits.size()))
        return;
    // The message below carries only -3 and the stock, not the chosen row, so the row has to be
    // passed through select first.
    if (NavigationData().select)
        NavigationData().select(navigationHits[static_cast<size_t>(row)]);
    if (CTerminalView* grid = GetViewByKind("Grid"))
        SendMessage(grid->GetViewWindow(), 9001, static_cast<WPARAM>(-3), static_cast<LPARAM>(current));
    if (plat::Wnd* frame = plat::FromHandle(m_frame); frame && frame->widget())
        frame->widget()->activateWindow();
}

// Enter opens a hit and leaves the dialog open: the current row on the right if that list has the
// focus, otherwise the one on the left.
void CStockOwnerBlocksDlg::OnOK()
{
    if (m_right->hasFocus()) {
        if (QTreeWidgetItem* it = m_right->currentItem())
            OpenNavigationHit(m_right->indexOfTopLevelItem(it));
        return;
    }
    if (QTreeWidgetItem* it = m_left->currentItem())
        OpenCategoryHit(m_left->indexOfTopLevelItem(it));
}

void CStockOwnerBlocksDlg::OnCancel()
{
    // The check box is saved for the next dialog, and the timer is stopped so that a hidden dialog
    // does not go on following the active stock.
    FollowSetting() = m_follow->isChecked() ? 1 : 0;
    KillTimer(kFollowTimer);
    hide();
    PostModelessClosed(m_frame, this);
}

void CStockOwnerBlocksDlg::closeEvent(QCloseEvent* e)
{
    // As in the set dialog, the close box is routed through OnCancel, so the setting is saved and
    // the timer stopped here too.
    e->ignore();
    OnCancel();
}
