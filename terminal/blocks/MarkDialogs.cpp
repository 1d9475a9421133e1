/*
 * Shows securities in a check-box list and applies one action to the ticked ones. Each row carries
 * its security's global number in the first column, so an action collects the ticked numbers and
 * looks the records up in the stock store again. Adding goes through the block chooser, removing
 * edits the source block's file, and marking sets the record's mark or runs the installed text
 * dialog. After marking, a virtual hook lets the manager dialog rebuild its list, and then the
 * current terminal view is asked to repaint. Callers fill in the public fields before the dialog
 * opens, because OnInitDialog reads them.
 */
#include "terminal/blocks/MarkDialogs.h"

#include "terminal/blocks/BlockManager.h"
#include "terminal/blocks/BlockPage.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// Auto-default is switched off so that Enter in the dialog does not press whichever of these
// buttons has the focus.
QPushButton* MarkButton(plat::Dialog* dlg, int id, const char16_t* text)
{
    auto* b = new QPushButton(QString::fromUtf16(text), dlg);
    plat::Dialog::SetItemId(b, id);
    b->setAutoDefault(false);
    return b;
}

void RepaintCurrentView()
{
    // The pointer is used only while the registry still contains it, since the current view may be
    // unset or no longer registered.
    if (CTerminalView* v = ViewRegistry().m_currentView; v && ViewRegistry().Contains(v))
        PostMessage(v->GetViewWindow(), WM_PAINT, 0, 0);
}

} // namespace

MarkTextRunner& MarkTextDialogRunner()
{
    // A function-local static exists from the first call on, whatever the start-up order of other
    // files. It begins as an empty function, so callers test it before calling.
    static MarkTextRunner runner;
    return runner;
}

QString MarkListShown(int mark)
{
    // The circled digits have no Big5 form: they are shown as they are.
    static const char16_t* const kShown[7] = {u"①", u"②", u"③", u"④", u"⑤", u"⑥", u"文字"};
    // Marks count from 1 and the table from 0: mark 3 reads kShown[2], "③". Mark 0 (unmarked) and
    // values above 7 give an empty string.
    return mark >= 1 && mark <= 7 ? QString::fromUtf16(kShown[mark - 1]) : QString();
}

const char* MarkListSymbol(int mark)
{
    static const char* const kSymbols[7] = {"①", "②", "③", "④", "⑤", "⑥", "文字"};
    return mark >= 1 && mark <= 7 ? kSymbols[mark - 1] : "";
}

// ---- the shared list

CMarkListDlg::CMarkListDlg(QWidget* parent) : plat::Dialog(parent)
{
    m_list = plat::ReportList(this, IDC_LIST, false);
    m_list->setMinimumSize(240, 260);
}

// The item is built with the list as its parent, which inserts the row at the end and makes the
// list its owner. The third text is added only for a mark above 0, so the two-column dialog passes
// 0.
void CMarkListDlg::AddRow(int16_t number, bool ticked, int mark)
{
    QStringList texts{QString::fromLatin1(MemberCode(number).c_str()),
                      plat::DecodeText(950, MemberDisplayName(number).c_str())};
    if (mark > 0)
        texts << MarkListShown(mark);
    auto* it = new QTreeWidgetItem(m_list, texts);
    // TickedNumbers and the double-click handler read the number back from this role, not from the
    // visible code.
    it->setData(0, Qt::UserRole, static_cast<int>(number));
    it->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// Numbers come out in row order, top to bottom, as copies that stay valid when the list is cleared
// afterwards.
std::vector<int16_t> CMarkListDlg::TickedNumbers() const
{
    std::vector<int16_t> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = m_list->topLevelItem(i);
        if (it->checkState(0) == Qt::Checked)
            out.push_back(static_cast<int16_t>(it->data(0, Qt::UserRole).toInt()));
    }
    return out;
}

void CMarkListDlg::TickAll(bool tick)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
}

// The chooser runs in add mode and writes the block files itself in its OnOK, so after IDOK only
// the changed flag is left to set. An empty selection or a cancelled chooser returns false and
// changes nothing.
bool CMarkListDlg::OnAddToBlock()
{
    const std::vector<int16_t> ticked = TickedNumbers();
    if (ticked.empty()) {
        AppMessageBox(GetSafeHwnd(), "请在左边勾选需要加入板块的证券.", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CSelectBlockDlg dlg(this);
    // Both fields must be set before DoModal: the flag decides how the chooser opens, and the
    // numbers what its OK adds.
    dlg.chooseOnly = 0;
    dlg.numbers = ticked;
    if (dlg.DoModal() != IDOK)
        return false;
    BlocksChangedFlag() = 1;
    return true;
}

// The menu is built at the first request and reused; the dialog owns it. Each action carries its
// command number, for example 33670 + 3 = 33673 for "③", and OnMarkCommand subtracts the base
// again to get the mark.
QMenu* CMarkListDlg::MarkMenu()
{
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(this);
    auto add = [this](const QString& text, UINT command) {
        QAction* a = m_menu->addAction(text);
        connect(a, &QAction::triggered, this, [this, command] { OnMarkCommand(command); });
    };
    add(BlockShown("取消标记"), kCmdUnmark);
    m_menu->addSeparator();
    for (int m = 1; m <= 6; ++m)
        add(BlockShown("标记") + MarkListShown(m), kCmdUnmark + static_cast<UINT>(m));
    add(BlockShown("标记文字"), kCmdUnmark + 7);
    return m_menu;
}

// The command's distance from 33670 is the mark: 33670 gives 0, which clears it, and 33672 gives
// 2. Commands outside the range are ignored. With nothing ticked, the user gets a message and the
// focus returns to the list.
void CMarkListDlg::OnMarkCommand(UINT command)
{
    if (command < kCmdUnmark || command > kCmdLastMark)
        return;
    // The numbers are taken before any mark changes, because the refresh at the end may clear the
    // rows they come from.
    const std::vector<int16_t> ticked = TickedNumbers();
    if (ticked.empty()) {
        AppMessageBox(GetSafeHwnd(), command == kCmdUnmark ? "请在左边勾选需要取消标记的证券." : "请在左边勾选需要标记的证券.",
                      MB_OK | MB_ICONINFORMATION);
        m_list->setFocus();
        return;
    }
    CStockDataStore* store = StockStore();
    const int mark = static_cast<int>(command - kCmdUnmark);
    for (int16_t n : ticked) {
        StockRecord* r = store ? store->GetStock(n) : nullptr;
        if (!r)
            break; // a security that went away ends the action
        if (mark == kMarkNote) {
            // The text kind needs input for each security, so the runner opens once per ticked
            // number. Without an installed runner nothing happens for it.
            if (MarkTextDialogRunner())
                MarkTextDialogRunner()(this, n);
        } else {
            SetStockMark(r, mark);
        }
    }
    // This is reached even when the loop ended early, so marks set before that point show up in
    // the list and the view.
    AfterMarksChanged();
    RepaintCurrentView();
}

// Mark commands that arrive as WM_COMMAND take the same path as the menu's own actions; other
// messages go to the base class.
LRESULT CMarkListDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) >= kCmdUnmark && LOWORD(wParam) <= kCmdLastMark) {
        OnMarkCommand(LOWORD(wParam));
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// ---- 批量操作本屏股票

CBatchStockOpDlg::CBatchStockOpDlg(QWidget* parent) : CMarkListDlg(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"批量操作本屏股票"_qs);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({BlockShown("股票代码"), BlockShown("股票名称")});
    m_list->setColumnWidth(0, 75);
    m_list->setColumnWidth(1, 80);
    auto* box = new QHBoxLayout(this);
    box->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    QPushButton* add = MarkButton(this, IDC_ADD, u"加入到板塊");
    QPushButton* remove = MarkButton(this, IDC_REMOVE, u"從板塊中刪除");
    QPushButton* mark = MarkButton(this, IDC_MARK, u"批量標記 ▼");
    QPushButton* all = MarkButton(this, IDC_ALL, u"全選中");
    QPushButton* none = MarkButton(this, IDC_NONE, u"全不選");
    QPushButton* close = MarkButton(this, IDCANCEL, u"關閉");
    for (QPushButton* b : {add, remove, mark, all, none})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(close);
    box->addLayout(side);
    // A successful add closes the dialog with IDCANCEL, while OnRemove uses IDOK. A caller can
    // thus tell that IDOK from there means the source block lost members.
    connect(add, &QPushButton::clicked, this, [this] {
        if (OnAddToBlock())
            EndDialog(IDCANCEL);
    });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(mark, &QPushButton::clicked, this, [this, mark] { MarkMenu()->popup(mark->mapToGlobal(QPoint(0, mark->height()))); });
    connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// All conditions must hold. With noDelete 0, kind 14 and number 5 removal is allowed; kind 16,
// kind 3 or number 100 forbids it. The default noDelete of 1 forbids it until the caller clears
// it.
bool CBatchStockOpDlg::CanRemove() const
{
    return noDelete == 0 && sourceNumber <= 99 && !(sourceKind >= 0 && sourceKind <= 13) && sourceKind != 16 &&
           sourceKind != 17;
}

BOOL CBatchStockOpDlg::OnInitDialog()
{
    // Clipboard securities come from no block, so the remove button is hidden. Their rows also
    // start ticked, while the rows of a screen start unticked.
    if (clipboardMode) {
        char caption[64];
        std::snprintf(caption, sizeof caption, "从剪贴板监控到%d只股票信息", static_cast<int>(numbers.size()));
        setWindowTitle(BlockShown(caption));
        ShowItem(IDC_REMOVE, false);
    }
    EnableItem(IDC_REMOVE, CanRemove());
    m_list->clear();
    CStockDataStore* store = StockStore();
    // The limit counts entries of numbers, including those skipped because the store does not know
    // them.
    for (size_t i = 0; i < numbers.size() && i < static_cast<size_t>(kMaxBlockMembers); ++i)
        if (store && store->GetStock(numbers[i]))
            AddRow(numbers[i], clipboardMode != 0, 0);
    if (topmost)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return TRUE;
}

// The permission is checked again here, so the method is harmless if called while the button is
// disabled. The dialog closes with IDOK once at least one removal succeeded; otherwise it stays
// open.
void CBatchStockOpDlg::OnRemove()
{
    const std::vector<int16_t> ticked = TickedNumbers();
    if (ticked.empty() || !CanRemove())
        return;
    if (AppMessageBox(GetSafeHwnd(), "你确定从当前板块中删除这些股票吗?", MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        return;
    for (int16_t n : ticked)
        if (RemoveStockFromBlockFile(sourceKind, sourceNumber, n))
            removed = 1;
    if (removed)
        EndDialog(IDOK);
}

// ---- 標記管理

constexpr int CMarkManagerDlg::kFilterIds[7];

CMarkManagerDlg::CMarkManagerDlg(QWidget* parent) : CMarkListDlg(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"標記管理"_qs);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({BlockShown("股票代码"), BlockShown("股票名称"), BlockShown("标记")});
    m_list->setColumnWidth(0, 66);
    m_list->setColumnWidth(1, 70);
    m_list->setColumnWidth(2, 38);
    auto* box = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    for (int m = 1; m <= 7; ++m) {
        m_filters[m - 1] = new QCheckBox(m == 7 ? u"標記文字"_qs : MarkListShown(m), this);
        SetItemId(m_filters[m - 1], kFilterIds[m - 1]);
        filters->addWidget(m_filters[m - 1]);
        // The mark is captured by value, so each box keeps its own number after the loop variable
        // moves on.
        connect(m_filters[m - 1], &QCheckBox::toggled, this, [this, m](bool on) { SetFilter(m, on); });
    }
    box->addLayout(filters);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    QPushButton* add = MarkButton(this, IDC_ADD, u"加入到板塊");
    QPushButton* mark = MarkButton(this, IDC_MARK, u"更改標記 ▼");
    QPushButton* all = MarkButton(this, IDC_ALL, u"全選中");
    QPushButton* none = MarkButton(this, IDC_NONE, u"全不選");
    QPushButton* close = MarkButton(this, IDCANCEL, u"關閉");
    for (QPushButton* b : {add, mark, all, none})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(close);
    row->addLayout(side);
    box->addLayout(row, 1);
    connect(add, &QPushButton::clicked, this, [this] { OnAddToBlock(); });
    connect(mark, &QPushButton::clicked, this, [this, mark] { MarkMenu()->popup(mark->mapToGlobal(QPoint(0, mark->height()))); });
    connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The row keeps only the number, so the record is fetched at the time of the click; if it is
    // gone, no chart opens.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* it) {
        const auto n = static_cast<int16_t>(it->data(0, Qt::UserRole).toInt());
        CStockDataStore* store = StockStore();
        if (const StockRecord* r = store ? store->GetStock(n) : nullptr)
            OpenStockChart(MemberCode(n).c_str(), r->market, 0);
    });
}

BOOL CMarkManagerDlg::OnInitDialog()
{
    for (int m = 1; m <= 7; ++m) {
        // Without the blocker each changed box would call SetFilter and refill the list. This way
        // the list is filled once, after all boxes are set.
        const QSignalBlocker quiet(m_filters[m - 1]);
        m_filters[m - 1]->setChecked(filters[m - 1] != 0);
    }
    Fill();
    return TRUE;
}

// Serves both the check boxes and direct calls. Setting the box with its signals blocked keeps the
// two in step without entering this method a second time.
void CMarkManagerDlg::SetFilter(int mark, bool on)
{
    if (mark < 1 || mark > 7)
        return;
    filters[mark - 1] = on ? 1 : 0;
    {
        const QSignalBlocker quiet(m_filters[mark - 1]);
        m_filters[mark - 1]->setChecked(on);
    }
    Fill();
}

// Rows are grouped by mark, then ordered by store number. With filters 1 and 3 on, all "①"
// securities come before the "③" ones. The member limit applies to all groups together, and listed
// matches the rows one to one. Rebuilding drops all ticks.
void CMarkManagerDlg::Fill()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    listed.clear();
    CStockDataStore* store = StockStore();
    // Without a store the count is 0, so the inner loop never reaches the store pointer.
    const int count = store ? store->GetStockCount(10) : 0;
    for (int m = 1; m <= 7; ++m) {
        if (!filters[m - 1])
            continue;
        for (int i = 0; i < count && static_cast<int>(listed.size()) < kMaxBlockMembers; ++i) {
            const StockRecord* r = store->GetStock(static_cast<int16_t>(i));
            if (!r || r->mark != m)
                continue;
            listed.push_back(static_cast<int16_t>(i));
            AddRow(static_cast<int16_t>(i), false, m);
        }
    }
    m_list->resizeColumnToContents(0);
    m_list->setUpdatesEnabled(true);
}
