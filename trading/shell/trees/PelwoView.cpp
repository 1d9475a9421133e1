/*
 * Shows one page's function tree in the left pane and opens the forms its items stand for. The
 * first show builds the items from the plain rows of BuildFunctionTreeRows, giving each a heap
 * record, a handle and, where registered, an entry in the shared function registry. Mouse, Enter,
 * function keys and posted messages then find an item, mark it as m_current and go through
 * OpenFunction, which tells the other pages before the dispatcher opens the form. m_current is the
 * item whose form was opened last and is kept apart from Qt's selection, so choosing it again
 * opens nothing.
 */
#include "trading/shell/trees/PelwoView.h"

#include "platform/gdi/Gdi.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/certs/AuthPwdManageDlg.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/TradeModules.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/trees/FunctionIcons.h"
#include "trading/shell/trees/PaneSwitch.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRecordRole = Qt::UserRole + 1;
constexpr int kVkF1 = 0x70, kVkF4 = 0x73, kVkF7 = 0x76, kVkF8 = 0x77,
              kVkF9 = 0x78, kVkF11 = 0x7A;
constexpr int kTreeBackgroundSlot = 5;
constexpr int kTreeTextSlot = 6;

// Shared by all trees, so a handle is unique across pages. Counting starts at 1, which leaves 0 to
// mean no handle.
uint32_t g_nextHandle = 1;
// The page that opened a function last; a tree shown again compares it with its own page to decide
// whether its selection still stands.
int g_lastPage = 0;
// The certificate steps of a security upgrade run: the trees take no keys.
bool SecurityUpgradePending() { return g_blankViewBlocked != 0; }

// Null when the page has no view or its view is of another class, so callers must check.
CPelwoView* TreeViewOf(int pageId) { return dynamic_cast<CPelwoView*>(FindFunctionView(pageId)); }

// Rows two pixels higher than the style's own.
class PelwoRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += CPelwoView::kExtraItemHeight;
        return size;
    }
};

} // namespace

int CPelwoView::LastOpenedPage() { return g_lastPage; }

CPelwoView::CPelwoView(int pageId, QWidget* parent) : QTreeWidget(parent), m_pageId(pageId)
{
    setObjectName(QString::number(pageId));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    // Qt measures one row and uses its height for the rest, so every row must keep the same
    // height; the delegate adds the same amount to each.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    // The registry and the form tables start empty with the trees.
    dispatch::ClearFormTables();
}

CPelwoView::~CPelwoView() = default;

void CPelwoView::OnInitialUpdate()
{
    if (m_built)
        return;
    // Set before the build, because OnInitialUpdate is reached from both showEvent and
    // OpenStartFunction; a second build would add the rows and registry entries twice.
    m_built = true;
    trees::ShowFullTitle();
    setIconSize(QSize(16, 16));
    CFont font;
    font.CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "宋体");
    setFont(font.qfont());
    trees::ApplySchemeColours(this, kTreeBackgroundSlot, kTreeTextSlot);
    setItemDelegate(new PelwoRowDelegate(this));
    // Modules start before the tree is built, since the rows take in the pages of the loaded
    // modules.
    if (TradeModuleHost* modules = TradeModuleHost::Get())
        modules->Start();
    BuildFunctionTree();
    if (m_first)
        scrollToItem(m_first);
}

void CPelwoView::showEvent(QShowEvent* event)
{
    // Left views are shown only in the left pane.
    trees::SetCurrentPaneView(true, this);
    OnInitialUpdate();
    QTreeWidget::showEvent(event);
}

// Turns the rows into items in one pass. It must run once per view: it appends to the registry, to
// m_records and to the handle map without emptying them first.
void CPelwoView::BuildFunctionTree()
{
    trees::TreeInputs in = trees::TreeInputsFromGlobals();
    in.currentPageId = g_currentPageId;
    if (m_pageId == kPageStock)
        dispatch::SetCustomGroupCount(int(in.customGroups.size()));
    const trees::TreeBuild build = trees::BuildFunctionTreeRows(m_pageId, in);
    // The builder may have named a default start function when none was set; OpenStartFunction
    // looks this value up later.
    g_tradeSettings.firstFunction = build.qdjm;
    m_rows = build.rows;

    // Holds the items by row index, so row.parent can be used directly. This works because a
    // parent row comes before its children; a parent index not yet made gives a top-level item.
    std::vector<QTreeWidgetItem*> made;
    made.reserve(m_rows.size());
    for (const trees::TreeRow& row : m_rows) {
        // Display text is used as read, while text written in the code is converted from GBK to
        // Big5 first. Both are then decoded as code page 950 for Qt, so skipping or doubling the
        // conversion would garble the label.
        const std::string shown = row.displayText ? row.text : std::string(ConvertToBig5Text(row.text.c_str()));
        const std::string recordText =
            row.recordText.empty() ? shown
                                   : (row.displayText ? row.recordText : std::string(ConvertToBig5Text(row.recordText.c_str())));
        QTreeWidgetItem* parent = row.parent >= 0 && row.parent < int(made.size()) ? made[size_t(row.parent)] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, plat::DecodeText(950, shown.c_str()));
        item->setIcon(0, trees::FunctionIcon(row.image));
        const uint32_t handle = g_nextHandle++;
        // The count is taken before the call to see whether the row really got a registry entry;
        // an unregistered row must not become a start index.
        const int before = g_functionRegistry.count;
        auto record = std::make_unique<FunctionItem>(
            AddFunctionTreeItem(m_pageId, row.id, row.image, handle, recordText.c_str(), row.registered ? 1 : 0));
        // With 12 entries before and 13 after, a row with startIndex 0 stores 12 in
        // g_pageStartIndex[0], the position of the entry just added.
        if (row.startIndex >= 0 && row.startIndex < 10 && g_functionRegistry.count > before)
            g_pageStartIndex[row.startIndex] = g_functionRegistry.count - 1;
        // The item carries a bare pointer while m_records owns the record. Each record has its own
        // allocation, so the pointer stays good when the vector grows.
        item->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(record.get())));
        m_records.push_back(std::move(record));
        m_byHandle[handle] = item;
        made.push_back(item);

        using namespace trees;
        if (row.roles & kRoleFirst) m_first = item;
        if (row.roles & kRoleBuy) m_buy = item;
        if (row.roles & kRoleSell) m_sell = item;
        if (row.roles & kRoleCancel) m_cancel = item;
        if (row.roles & kRoleQuery) m_query = item;
        if (row.roles & kRoleAnalysis) m_analysis = item;
        if (row.roles & kRoleDownload) m_download = item;
        if (row.roles & kRoleForcedStart) m_forced = item;
        // FundRole(0) is bit 5 and FundRole(5) is bit 10, just below the analysis bit, so six is
        // the limit of this range.
        for (int f = 0; f < 6; ++f)
            if (row.roles & FundRole(f))
                m_fund[f] = item;
    }
    expandAll();
    // Without a row marked first, the top item is the one scrolled into view.
    if (!m_first && topLevelItemCount() > 0)
        m_first = topLevelItem(0);
}

// An item without a stored record gives 0 and so null; callers test the result before use.
FunctionItem* CPelwoView::RecordOf(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    return reinterpret_cast<FunctionItem*>(item->data(0, kRecordRole).value<quintptr>());
}

QTreeWidgetItem* CPelwoView::ItemOfHandle(uint32_t handle) const
{
    auto it = m_byHandle.find(handle);
    return it == m_byHandle.end() ? nullptr : it->second;
}

bool CPelwoView::IsGroupItem(QTreeWidgetItem* item) const
{
    if (!item)
        return false;
    // Having children is enough. A childless item still counts as a group when its id is one that
    // opens nothing.
    if (item->childCount() > 0)
        return true;
    const FunctionItem* r = RecordOf(item);
    return r && trees::IsUnregisteredGroupId(r->functionId);
}

// Searches three levels, each parent before its children, and returns the first item with the
// record's function id. On a hit it also writes that item's handle into the caller's record; on a
// miss the record is unchanged.
QTreeWidgetItem* CPelwoView::FindTreeItemById(FunctionItem& record) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        QTreeWidgetItem* level[3] = {top, nullptr, nullptr};
        auto hit = [&](QTreeWidgetItem* it) {
            const FunctionItem* r = RecordOf(it);
            if (r && r->functionId == record.functionId) {
                record.handle = r->handle;
                return true;
            }
            return false;
        };
        if (hit(top))
            return top;
        for (int c = 0; c < top->childCount(); ++c) {
            level[1] = top->child(c);
            if (hit(level[1]))
                return level[1];
            for (int g = 0; g < level[1]->childCount(); ++g) {
                level[2] = level[1]->child(g);
                if (hit(level[2]))
                    return level[2];
            }
        }
    }
    return nullptr;
}

// Null for other keys, and also when this page has no row with that role.
QTreeWidgetItem* CPelwoView::functionKeyItem(int vk) const
{
    switch (vk) {
    case kVkF7: return m_query;
    case kVkF8: return m_buy;
    case kVkF9: return m_sell;
    case kVkF11: return m_cancel;
    default: return nullptr;
    }
}

void CPelwoView::SelectItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    setCurrentItem(item);
    item->setSelected(true);
}

void CPelwoView::OpenItem(QTreeWidgetItem* item)
{
    const FunctionItem* r = RecordOf(item);
    if (!r)
        return;
    // Set before the form opens, so a repeated click or Enter on this item is already ignored. The
    // other pages drop their own m_current through OpenFunction.
    m_current = item;
    OpenFunction(r->functionId, r->text);
}

// Every opening from this tree except the forced start passes here. The messages are posted, not
// sent, so the other views handle them after this call has gone on to open the form.
void CPelwoView::OpenFunction(int functionId, const std::string& text, const dispatch::HandedCode& handed)
{
    g_lastPage = m_pageId;
    if (plat::Wnd* quick = FindFunctionView(kPageCustom))
        PostMessage(quick->GetSafeHwnd(), kFunctionOpened, WPARAM(m_pageId), LPARAM(functionId));
    for (int page : {kPageStock, kPageFund, kPageFutures, kPageEtf}) {
        if (page == m_pageId)
            continue;
        // The 2 tells the other tree to forget its current item, so the user can open that same
        // item again when returning to it.
        if (plat::Wnd* other = FindFunctionView(page))
            PostMessage(other->GetSafeHwnd(), kSelectAndOpen, WPARAM(m_pageId), 2);
    }
    dispatch::OpenFunctionForm(functionId, text, this, handed);
}

// Opens what the page starts with: the forced item if the builder marked one, else the function
// remembered as firstFunction. The tree is built first because both choices depend on its rows.
void CPelwoView::OpenStartFunction()
{
    OnInitialUpdate();
    if (m_forced && (m_pageId == kPageStock || m_pageId == kPageFund || m_pageId == kPageFutures ||
                     m_pageId == kPageEtf)) {
        // The forced start does not use the registry, leaves the saved start function alone and
        // shows no risk notice.
        wtshell::SetRightPaneBlank(1);
        dispatch::SetCurrentFormKind(0);
        m_current = m_forced;
        SelectItem(m_forced);
        dispatch::OpenPageStartForm(m_pageId);
        g_shownPageId = m_pageId;
    } else {
        const int count = std::min(g_functionRegistry.count, FunctionRegistry::kMaxEntries);
        // Entry 0 is the fallback when no entry has the remembered number.
        int index = 0;
        for (int i = 0; i < count; ++i)
            if (g_functionRegistry.entries[i].functionNumber == g_tradeSettings.firstFunction) {
                index = i;
                break;
            }
        // The remembered function may belong to another page. For the four pages with a slot the
        // page's own default replaces it: on the stock page with g_pageStartIndex[0] at 4 and 20
        // entries, entry 4 is opened. A default outside the registry falls back to entry 0.
        if (count > 0 && g_functionRegistry.entries[index].pageId != m_pageId) {
            int slot = -1;
            switch (m_pageId) {
            case kPageStock: slot = 0; break;
            case kPageFund: slot = 1; break;
            case kPageFutures: slot = 2; break;
            case kPageEtf: slot = 3; break;
            default: break;
            }
            if (slot >= 0) {
                index = g_pageStartIndex[slot] >= 0 && g_pageStartIndex[slot] < count ? g_pageStartIndex[slot] : 0;
                // The replacement is also written to the settings file, so the next start finds a
                // function number that matches this page.
                g_tradeSettings.firstFunction = g_functionRegistry.entries[index].functionNumber;
                char value[16];
                std::snprintf(value, sizeof value, "%d", g_tradeSettings.firstFunction);
                if (!g_clientConfig.newmodemIni.empty())
                    WritePrivateProfileStringA("OTHER", "QDJM", value, g_clientConfig.newmodemIni.c_str());
            }
        }
        if (count > 0) {
            FunctionRegistryEntry& e = g_functionRegistry.entries[index];
            // Pages without a slot keep the entry even if another tree owns it. That tree then
            // selects the item and opens the function, so the page state follows the owner;
            // without an owner this view opens it.
            CPelwoView* owner = e.pageId == m_pageId ? this : TreeViewOf(e.pageId);
            QTreeWidgetItem* item = owner ? owner->ItemOfHandle(e.item) : nullptr;
            if (owner && item) {
                owner->SelectItem(item);
                owner->m_current = item;
            }
            // One byte longer than the entry's text and zeroed, so the copy ends in a zero even
            // when the text fills its whole field.
            char text[sizeof e.text + 1] = {};
            std::memcpy(text, e.text, sizeof e.text);
            (owner ? owner : this)->OpenFunction(e.functionId, text);
        }
        if (g_loginFacts.riskNoticeFlag) {
            // At most 402 bytes are copied into 403 zeroed ones, so a longer notice is cut but
            // still terminated.
            char notice[403] = {};
            std::strncpy(notice, g_loginFacts.riskNotice.c_str(), 402);
            ShowTradeMessageBox(notice, "风险管理", 0, 48, 0);
        }
    }
    if (m_first)
        scrollToItem(m_first);
    if (trees::g_treeLoginExtras.recommendAuthPassword) {
        // With warnings switched off the question is skipped and the dialog opens directly;
        // otherwise anything but OK leaves.
        if (g_tradeSettings.warnTips && trees::RunTradePrompt(0, "为了资金安全，强烈建议申请认证口令!") != IDOK)
            return;
        CAuthPwdManageDlg dlg(this);
        dlg.DoModal();
    }
}

void CPelwoView::OpenSellForm(const dispatch::HandedCode& handed)
{
    // Quote timers stop even on a page without a sell item, where nothing is opened.
    dispatch::KillQuoteTimers();
    if (!m_sell)
        return;
    SelectItem(m_sell);
    m_current = m_sell;
    // The text is left empty and the code handed over by the caller goes on to the form.
    OpenFunction(3001, std::string(), handed);
}

// Accepts 0 to 2, which open functions 3015 to 3017, although the roles cover six fund items. The
// form opens even when the tree lacks the item; then the selection and m_current stay as they
// were.
void CPelwoView::OpenFundForm(int index, const dispatch::HandedCode& handed)
{
    if (index < 0 || index > 2)
        return;
    if (m_fund[index]) {
        SelectItem(m_fund[index]);
        m_current = m_fund[index];
    }
    OpenFunction(3015 + index, std::string(), handed);
}

void CPelwoView::OpenInvestForm()
{
    if (m_analysis) {
        SelectItem(m_analysis);
        m_current = m_analysis;
    }
    OpenFunction(3021, std::string());
}

void CPelwoView::OpenDownloadForm()
{
    if (m_download) {
        SelectItem(m_download);
        m_current = m_download;
    }
    OpenFunction(3020, std::string());
}

// Unlike a click or Enter, this does not compare with m_current, so the form that is already open
// is opened afresh. Groups are left out.
void CPelwoView::ReopenCurrentFunction()
{
    QTreeWidgetItem* item = currentItem();
    if (item && !IsGroupItem(item)) {
        dispatch::KillQuoteTimers();
        OpenItem(item);
    }
}

// Tells a click on the label from one beside it. With the cell's left edge at 40, a 16 pixel icon
// and a 60 pixel text, the right edge is 40 + 16 + 8 + 60 = 124, and x = 124 still counts.
bool CPelwoView::OnItemLabel(QTreeWidgetItem* item, const QPoint& pos) const
{
    if (!item)
        return false;
    const QRect cell = visualItemRect(item);
    const int textWidth = fontMetrics().horizontalAdvance(item->text(0));
    // Icon, gap and label; the rest of the row is beside the item.
    const int right = cell.left() + iconSize().width() + 8 + textWidth;
    return pos.x() >= cell.left() && pos.x() <= right && pos.y() >= cell.top() && pos.y() < cell.bottom() + 1;
}

void CPelwoView::keyPressEvent(QKeyEvent* event)
{
    RestartIdleTimer();
    // Comes before the Esc test, so the session cannot be left from here while the certificate
    // steps run.
    if (SecurityUpgradePending())
        return;
    if (event->key() == Qt::Key_Escape) {
        trees::ConfirmExit();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QTreeWidgetItem* item = currentItem();
        const FunctionItem* r = RecordOf(item);
        if (item && item != m_current && r && !trees::IsUnregisteredGroupId(r->functionId)) {
            dispatch::KillQuoteTimers();
            OpenItem(item);
        }
        // Enter stops here whether or not it opened something; the base class does not see it.
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CPelwoView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    if (event->button() == Qt::RightButton) {
        // Qt handles the press first, so the item is selected before the menu appears.
        QTreeWidget::mousePressEvent(event);
        // The menu's one command adds to the custom page, so without that page there is no menu.
        if (!g_pageTable.Find(kPageCustom))
            return;
        RestartIdleTimer();
        if (!item || IsGroupItem(item))
            return;
        // Kept in a member because the command handler in OnMessage takes the item from there and
        // not from its arguments.
        m_rightClicked = item;
        if (trees::RunPopupMenu(this, event->globalPosition().toPoint(), kPopupMenu, u"添加到自選功能", kAddCommand) == kAddCommand)
            OnMessage(WM_COMMAND, kAddCommand, 0);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    RestartIdleTimer();
    // A press beside the label, on an expander or on empty space is left to Qt, which can open or
    // close a branch without opening a form.
    if (!OnItemLabel(item, pos)) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    SelectItem(item);
    const FunctionItem* r = RecordOf(item);
    // The item is already selected at this point, so a group or the current item is still
    // highlighted although nothing opens.
    if (!r || trees::IsUnregisteredGroupId(r->functionId) || item == m_current)
        return;
    if (wtshell::RightPaneBlank() == 1)
        dispatch::KillQuoteTimers();
    OpenItem(item);
}

void CPelwoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click opens nothing more than its first click did.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // Only a double click beside the label of an item with children reaches Qt, which expands or
    // collapses it.
    if (item && item->childCount() > 0 && !OnItemLabel(item, event->position().toPoint()))
        QTreeWidget::mouseDoubleClickEvent(event);
}

void CPelwoView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    horizontalScrollBar()->hide();
}

// Drops the highlight and Qt's current item but leaves m_current, so the item whose form is open
// is still known as such.
void CPelwoView::ClearSelectionState()
{
    if (QTreeWidgetItem* item = currentItem())
        item->setSelected(false);
    clearSelection();
    setCurrentItem(nullptr);
}

void CPelwoView::OpenFunctionKey(int vk)
{
    QTreeWidgetItem* item = functionKeyItem(vk);
    // Pressing the key of the function already open does nothing, the same as clicking its item
    // again.
    if (!item || item == m_current)
        return;
    dispatch::KillQuoteTimers();
    SelectItem(item);
    OpenItem(item);
}

// Handles what other views and the frame post here. The meaning of wParam depends on the message,
// and for kSelectAndOpen on lParam too: a page id with 2, a record pointer with 0.
LRESULT CPelwoView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (wParam == kAddCommand && m_rightClicked)
            if (plat::Wnd* quick = FindFunctionView(kPageCustom))
                if (FunctionItem* r = RecordOf(m_rightClicked))
                    PostMessage(quick->GetSafeHwnd(), kAddToQuickList, reinterpret_cast<WPARAM>(r), 0);
        return 0;
    case kSelectAndOpen:
        if (lParam == 2) {
            m_current = nullptr;
        } else if (lParam == 0 && wParam) {
            // The quick list's record; it stays valid while that list lives.
            FunctionItem record = *reinterpret_cast<const FunctionItem*>(wParam);
            // The handle finds the exact item. A handle of 0 or one this tree does not know falls
            // back to the function id, which finds the first match.
            QTreeWidgetItem* item = record.handle ? ItemOfHandle(record.handle) : nullptr;
            if (!item)
                item = FindTreeItemById(record);
            if (item) {
                m_current = item;
                SelectItem(item);
            }
            // Opened even when no item was found; the selection and m_current then keep their old
            // values.
            OpenFunction(record.functionId, record.text);
        }
        return 0;
    case kPageShownAgain:
        // The highlight stays only if this page opened the last function; otherwise it would point
        // at a function that is no longer the one shown.
        if (g_lastPage != m_pageId)
            ClearSelectionState();
        return 0;
    case kColoursChanged:
        trees::ApplySchemeColours(this, kTreeBackgroundSlot, kTreeTextSlot);
        return 0;
    case kLayoutAgain:
        return 0;
    case kFunctionKeyMessage: {
        const int vk = int(wParam);
        if (vk >= kVkF1 && vk <= kVkF4) {
            // F1 gives tab 0 and F4 tab 3. The check against the page count keeps a key without a
            // page from selecting a missing tab.
            const int index = vk - kVkF1;
            if (trees::PaneSite* site = trees::PaneSite::Get(); site && index < g_pageTable.count)
                site->SelectPageTab(index);
        } else if (vk == kVkF7 || vk == kVkF8 || vk == kVkF9 || vk == kVkF11) {
            OpenFunctionKey(vk);
        }
        return 0;
    }
    default:
        return 0;
    }
}
