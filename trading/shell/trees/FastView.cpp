/*
 * Shows the user's favourite functions as icons and keeps that list in step with fast.dat. The
 * first show event fills the list once; later additions, opened-function notices and the popup's
 * remove command come in through OnMessage. A click or Enter does not open a form itself: it posts
 * the record to the tree of its page, and m_current follows when kFunctionOpened comes back. F7,
 * F8, F9 and F11 open their form directly from records noted while loading or adding.
 */
#include "trading/shell/trees/FastView.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/trees/FunctionIcons.h"
#include "trading/shell/trees/PaneSwitch.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kFastVkF1 = 0x70, kFastVkF4 = 0x73, kFastVkF7 = 0x76, kFastVkF8 = 0x77, kFastVkF9 = 0x78, kFastVkF11 = 0x7A;
constexpr int kListBackgroundSlot = 4;
constexpr int kListTextSlot = 3;

// Both ids zero is the blank state of the function-key records, so a key that has no function yet
// can be told apart.
bool IsEmpty(const FunctionItem& r) { return r.pageId == 0 && r.functionId == 0; }

} // namespace

int IsInputAllowed(UINT message)
{
    // Messages outside 0x201 to 0x209 pass at once: 0x200 is allowed even in the middle of a
    // request.
    if (message < 0x201 || message > 0x209)
        return 1;
    // One raised flag is enough to refuse the button, and a form that is not ready for input
    // counts as busy too.
    const bool busy = g_linkState.requestBusy || g_linkState.receiveBusy || wtshell::BusyFlags().batchSending ||
                      g_linkState.reconnecting || g_blankViewBlocked || wtshell::FormInputReady() == 0;
    return busy ? 0 : 1;
}

CFastView::CFastView(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QString::number(kPageCustom));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setIconSize(QSize(16, 16));
    setGridSize(QSize(76, 44));
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
}

CFastView::~CFastView() = default;

void CFastView::OnInitialUpdate()
{
    if (m_built)
        return;
    // Set before loading, so that a later show event does not fill the list a second time.
    m_built = true;
    trees::ApplySchemeColours(this, kListBackgroundSlot, kListTextSlot);
    Load();
}

void CFastView::showEvent(QShowEvent* event)
{
    // Left views are shown only in the left pane.
    trees::SetCurrentPaneView(true, this);
    OnInitialUpdate();
    QListWidget::showEvent(event);
}

static std::string FastFilePath(const std::string& set)
{
    if (!set.empty())
        return set;
    return g_programFolder + "fast.dat";
}

void CFastView::Load()
{
    const trees::CFastList file(FastFilePath(filePath));
    for (const trees::FastEntry& e : file.Load()) {
        // Records of pages this account has not stay in the file.
        if (!FindFunctionView(e.item.pageId))
            continue;
        // A record skipped above sets no function key either. When two records match the same key,
        // the later one in the file wins.
        RememberFunctionKey(e.item);
        Append({e.raw, e.item});
    }
}

void CFastView::RememberFunctionKey(const FunctionItem& r)
{
    // 3000 and 3001 are compared as whole ids. 1100 and 1108 sit in the upper 16 bits with a slot
    // number below, so 1100<<16|3 shifts down to 1100 and fills m_f11.
    if (r.functionId == 3000)
        m_f8 = r;
    else if (r.functionId == 3001)
        m_f9 = r;
    const int fn = r.functionId >> 16;
    if (fn == 1100)
        m_f11 = r;
    else if (fn == 1108)
        m_f7 = r;
}

const FunctionItem& CFastView::functionKeyRecord(int vk) const
{
    // Static, so the reference returned for a key without a record stays valid after the call.
    static const FunctionItem none {};
    switch (vk) {
    case kFastVkF7: return m_f7;
    case kFastVkF8: return m_f8;
    case kFastVkF9: return m_f9;
    case kFastVkF11: return m_f11;
    default: return none;
    }
}

void CFastView::Append(const Entry& entry)
{
    // The entry lives on the heap and the list item stores its address. When m_entries grows, the
    // unique_ptr moves but the entry does not, so the address stays good. It is read before the
    // move, which empties owned.
    auto owned = std::make_unique<Entry>(entry);
    auto* item = new QListWidgetItem(trees::FunctionIcon(entry.item.imageIndex),
                                     plat::DecodeText(950, entry.item.text), this);
    item->setData(kEntryRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(owned.get())));
    m_entries.push_back(std::move(owned));
}

CFastView::Entry* CFastView::EntryOf(QListWidgetItem* item) const
{
    return item ? reinterpret_cast<Entry*>(item->data(kEntryRole).value<quintptr>()) : nullptr;
}

const FunctionItem* CFastView::RecordAt(int index) const
{
    // item() gives null for an index outside the list, and EntryOf passes that on as null.
    const Entry* e = EntryOf(item(index));
    return e ? &e->item : nullptr;
}

int CFastView::IndexOf(int pageId, int functionId) const
{
    for (int i = 0; i < count(); ++i)
        if (const FunctionItem* r = RecordAt(i); r && r->pageId == pageId && r->functionId == functionId)
            return i;
    return -1;
}

bool CFastView::IsCurrent(const FunctionItem& r) const
{
    return r.pageId == m_current.pageId && r.functionId == m_current.functionId;
}

void CFastView::AddFunction(const FunctionItem& record)
{
    // Works on a copy with closed text and handle 0, so that raw, built from it by Bytes, equals
    // the record in the file. RemoveAt depends on that equality to find the record again.
    FunctionItem r = record;
    r.text[sizeof r.text - 1] = 0;
    r.handle = 0;
    // Done before the duplicate test, so adding a listed function again still refreshes its key
    // record.
    RememberFunctionKey(r);
    if (IndexOf(r.pageId, r.functionId) >= 0)
        return;
    Append({trees::CFastList::Bytes(r), r});
    if (IsCurrent(r)) {
        setCurrentRow(count() - 1);
        item(count() - 1)->setSelected(true);
    }
    // The row is already in the list here: after a failed write it stays visible for this run, and
    // the message says that it was not stored.
    const trees::CFastList file(FastFilePath(filePath));
    if (!file.Append(r))
        ShowTradeMessageBox("打开fast.dat文件失败,该自选功能没有存盘!", "提示", 0, 64, 0);
}

void CFastView::RemoveAt(int index)
{
    QListWidgetItem* it = item(index);
    Entry* e = EntryOf(it);
    if (!e)
        return;
    const trees::CFastList file(FastFilePath(filePath));
    file.Remove(e->raw);
    // takeItem hands the row to the caller, hence the delete. The entry belongs to m_entries and
    // outlives it.
    delete takeItem(index);
    // A tree may still hold the record from a click posted before: it
    // stays alive with the view.
    for (auto& p : m_entries)
        if (p.get() == e) {
            // The move leaves a null in m_entries, which the erase below clears out.
            m_retired.push_back(std::move(p));
            break;
        }
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), nullptr), m_entries.end());
    doItemsLayout();
}

void CFastView::HandToTree(const FunctionItem* record)
{
    if (!record || IsCurrent(*record))
        return;
    // Ids from the file open only what exists in this run.
    if (!dispatch::IsOpenableFunctionId(record->functionId))
        return;
    // The message carries the address of the record, not a copy, and is handled after this
    // returns. The record must therefore outlive its row, which m_retired provides.
    if (plat::Wnd* tree = FindFunctionView(record->pageId))
        PostMessage(tree->GetSafeHwnd(), kSelectAndOpen, reinterpret_cast<WPARAM>(record), 0);
}

void CFastView::keyPressEvent(QKeyEvent* event)
{
    RestartIdleTimer();
    if (event->key() == Qt::Key_Escape) {
        trees::ConfirmExit();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Entry* e = EntryOf(currentItem()))
            HandToTree(&e->item);
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CFastView::mousePressEvent(QMouseEvent* event)
{
    // The Qt button becomes the message number that IsInputAllowed expects: 0x204 for the right
    // button, 0x201 for the others.
    if (!IsInputAllowed(event->button() == Qt::RightButton ? 0x204 : 0x201))
        return;
    RestartIdleTimer();
    QListWidgetItem* hit = itemAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        QListWidget::mousePressEvent(event);
        if (!hit)
            return;
        m_rightClicked = row(hit);
        // The menu returns the chosen command, which then goes through OnMessage and removes the
        // row noted in m_rightClicked.
        if (trees::RunPopupMenu(this, event->globalPosition().toPoint(), kPopupMenu, u"從自選功能中刪除",
                                kRemoveCommand) == kRemoveCommand)
            OnMessage(WM_COMMAND, kRemoveCommand, 0);
        return;
    }
    if (event->button() == Qt::LeftButton && hit)
        if (Entry* e = EntryOf(hit))
            HandToTree(&e->item);
    QListWidget::mousePressEvent(event);
}

void CFastView::mouseReleaseEvent(QMouseEvent* event)
{
    if (IsInputAllowed(0x202))
        QListWidget::mouseReleaseEvent(event);
}

void CFastView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (IsInputAllowed(0x203))
        QListWidget::mouseDoubleClickEvent(event);
}

LRESULT CFastView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kAddFunction:
        if (wParam)
            AddFunction(*reinterpret_cast<const FunctionItem*>(wParam));
        return 0;
    case kFunctionOpened: {
        const int pageId = int(wParam), functionId = int(lParam);
        // A repeated notice returns before the selection is touched.
        if (pageId == m_current.pageId && functionId == m_current.functionId)
            return 0;
        m_current.pageId = pageId;
        m_current.functionId = functionId;
        clearSelection();
        const int index = IndexOf(pageId, functionId);
        if (index >= 0) {
            setCurrentRow(index);
            item(index)->setSelected(true);
        } else {
            // The opened function is not a favourite, so no row may look like the open one.
            setCurrentItem(nullptr);
        }
        return 0;
    }
    case kLayoutAgain:
        doItemsLayout();
        return 0;
    case kColoursChanged:
        trees::ApplySchemeColours(this, kListBackgroundSlot, kListTextSlot);
        return 0;
    case kFunctionKeyMessage: {
        const int vk = int(wParam);
        if (vk >= kFastVkF1 && vk <= kFastVkF4) {
            // F1 to F4 become tab indexes 0 to 3: 0x72 - 0x70 = 2 picks the third tab, if the page
            // table has more than two.
            if (trees::PaneSite* site = trees::PaneSite::Get(); site && vk - kFastVkF1 < g_pageTable.count)
                site->SelectPageTab(vk - kFastVkF1);
        } else if (vk == kFastVkF7 || vk == kFastVkF8 || vk == kFastVkF9 || vk == kFastVkF11) {
            // A copy, so r.text stays unchanged during the call even if an added function replaces
            // the stored record.
            const FunctionItem r = functionKeyRecord(vk);
            if (IsEmpty(r) || !dispatch::IsOpenableFunctionId(r.functionId))
                return 0;
            m_current = r;
            dispatch::OpenFunctionForm(r.functionId, r.text, this);
        }
        return 0;
    }
    case WM_COMMAND:
        if (wParam == kRemoveCommand && m_rightClicked >= 0) {
            RemoveAt(m_rightClicked);
            // Reset, so that a second command without a new right click removes nothing.
            m_rightClicked = -1;
        }
        return 0;
    default:
        return 0;
    }
}
