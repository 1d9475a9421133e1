/*
 * Lets the user drag a row of a list onto a chart view or a text pane, with the drag run by the
 * mouse handlers instead of Qt's drag and drop. A press notes the row, a long enough move starts
 * the drag, further moves follow the pointer and pick the target, and the release runs Drop, which
 * messages the receiver. The dropped security or point is left in file-level variables before the
 * message goes out, and the receiver reads it through the accessor functions. EndDrag takes down
 * the image and cursor, also when the list is hidden or destroyed.
 */
#include "terminal/controls/DragListCtrl.h"

#include "shared/controls/ControlWnd.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "platform/text/CodePage.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>

#include <cstring>

namespace {
// Shared by all lists and overwritten by the next drop. The accessors return references to the two
// securities, so a receiver that needs one for longer must copy it.
DroppedSecurity g_chartDrop;
DroppedSecurity g_textDrop;
QPoint g_dropPoint;

constexpr DWORD kNoItem = static_cast<DWORD>(-1);
constexpr int kHotSpot = 8;

// The code and market of a security number; false for a number the table
// does not have (including numbers that do not fit its 16-bit index).
bool StoreLookUp(DWORD data, DroppedSecurity* out)
{
    // Passing through a signed 32-bit value lets negative numbers keep their sign: 0xFFFFFFFE
    // becomes -2 and is in range. The range test then refuses 70000, which the 16-bit cast below
    // would turn into 4464.
    const auto number = static_cast<long long>(static_cast<int32_t>(data));
    if (number < INT16_MIN || number > INT16_MAX)
        return false;
    CStockDataStore* store = StockStore();
    StockRecord* record = store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!record)
        return false;
    // The length is bounded by the array, so a code that fills it without a closing zero is still
    // read correctly.
    out->code.assign(record->code, strnlen(record->code, sizeof record->code));
    out->market = GetStockMarket(record);
    return true;
}

DropSecurityLookup g_lookup = nullptr;

// An installed lookup replaces the security table entirely; when it returns false the table is not
// asked.
bool LookUp(DWORD data, DroppedSecurity* out) { return g_lookup ? g_lookup(data, out) : StoreLookUp(data, out); }

HWND HandleOf(QWidget* w)
{
    auto* wnd = dynamic_cast<plat::Wnd*>(w);
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}
} // namespace

const DroppedSecurity& DroppedOnChart() { return g_chartDrop; }
const DroppedSecurity& DroppedOnText() { return g_textDrop; }
QPoint DropPoint() { return g_dropPoint; }
void SetDropSecurityLookup(DropSecurityLookup lookup) { g_lookup = lookup; }

CDragListCtrl::CDragListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setHeaderHidden(true);
    // Qt's own item dragging stays off because the mouse handlers below run the drag.
    setDragEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

CDragListCtrl::~CDragListCtrl() { EndDrag(); }

// A row outside the list appends, and the return value is the row really used: with three rows, -1
// gives 3.
int CDragListCtrl::InsertItem(int row, const char* text)
{
    if (row < 0 || row > topLevelItemCount())
        row = topLevelItemCount();
    auto* item = new QTreeWidgetItem(QStringList{plat::DecodeText(CP_ACP, text ? text : "")});
    item->setData(0, Qt::UserRole, QVariant::fromValue<uint>(0));
    insertTopLevelItem(row, item);
    return row;
}

BOOL CDragListCtrl::SetItemText(int row, int column, const char* text)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= std::max(1, columnCount()))
        return FALSE;
    item->setText(column, plat::DecodeText(CP_ACP, text ? text : ""));
    return TRUE;
}

BOOL CDragListCtrl::SetItemData(int row, DWORD data)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return FALSE;
    item->setData(0, Qt::UserRole, QVariant::fromValue<uint>(data));
    return TRUE;
}

// A missing row gives 0, not the -1 that marks a row with nothing to drop.
DWORD CDragListCtrl::GetItemData(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? static_cast<DWORD>(item->data(0, Qt::UserRole).toUInt()) : 0;
}

QWidget* CDragListCtrl::WindowFromPoint(const QPoint& global) const
{
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The drag image is a top-level window lying under the pointer, so without this test it
        // would hide the real target.
        if (!w->isVisible() || w == m_dragImage.get() || w->isMinimized())
            continue;
        if (w->frameGeometry().contains(global) || w->geometry().contains(global))
            top = w; // later windows lie over earlier ones
    }
    // An active window that contains the point wins over whatever the loop picked.
    if (QWidget* active = QApplication::activeWindow())
        if (active->isVisible() && active->geometry().contains(global))
            top = active;
    if (!top)
        return nullptr;
    QWidget* w = top;
    for (;;) {
        // Stopping at the list itself keeps the search from going down into its viewport.
        if (w == this)
            break;
        QWidget* child = w->childAt(w->mapFromGlobal(global));
        if (!child || child == w)
            break;
        w = child;
    }
    // A scrolled control shows through an inner viewport; the control is the
    // window.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
        if (area->viewport() == w)
            return area;
    return w;
}

// Chart views are accepted in both modes, text panes only while security drop is on. The list and
// its own children never count as targets.
bool CDragListCtrl::Accepts(QWidget* w) const
{
    if (!w || w == this || isAncestorOf(w))
        return false;
    if (dynamic_cast<CListDropView*>(w))
        return true;
    return m_securityDrop && qobject_cast<QTextEdit*>(w);
}

void CDragListCtrl::BeginDrag(int row, const QPoint& global)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    m_dragRow = row;
    // The number is copied at the start, so a later change to the row does not alter what is
    // dropped.
    m_dragData = GetItemData(row);
    m_dragImage.reset();
    // The drag image: the row as it is shown now.
    const QRect r = visualItemRect(item);
    // A window of its own lets the image leave the list's window, and it passes input through to
    // what lies beneath.
    auto image = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (r.isValid() && !r.isEmpty())
        image->setPixmap(viewport()->grab(r));
    else
        image->setText(item->text(0));
    image->adjustSize();
    m_dragImage = std::move(image);
    // The pointer sits 8 pixels inside the image's top-left corner: a pointer at 200,100 puts the
    // image at 192,92.
    m_dragImage->move(global - QPoint(kHotSpot, kHotSpot));
    m_dragImage->show();
    // Override cursors form an application-wide stack. m_cursorSet records that one was pushed, so
    // EndDrag pops exactly one however often it is called.
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
    m_cursorSet = true;
    m_target = nullptr;
    m_dragging = true;
}

void CDragListCtrl::DragMove(const QPoint& global)
{
    if (m_dragImage)
        m_dragImage->move(global - QPoint(kHotSpot, kHotSpot));
    QWidget* under = WindowFromPoint(global);
    m_target = Accepts(under) ? under : nullptr;
    // This replaces the cursor on top of the stack; setting another here would need a second
    // restore.
    if (m_cursorSet)
        QApplication::changeOverrideCursor(m_target ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
}

void CDragListCtrl::EndDrag()
{
    m_dragImage.reset();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    m_dragging = false;
    m_target = nullptr;
}

void CDragListCtrl::Drop(const QPoint& global)
{
    // The target is worked out again at the release point, which may differ from the last move.
    DragMove(global);
    // EndDrag clears m_target, and a message handler may destroy the widget, so a guarded copy is
    // kept.
    QPointer<QWidget> target = m_target;
    const DWORD data = m_dragData;
    auto* view = target ? dynamic_cast<CListDropView*>(target.data()) : nullptr;
    auto* text = target ? qobject_cast<QTextEdit*>(target.data()) : nullptr;
    if (m_securityDrop) {
        DroppedSecurity found;
        if (text && !view && data != kNoItem && LookUp(data, &found)) {
            g_textDrop = found;
            if (HWND parent = controls::WindowOf(text->parentWidget()))
                SendMessage(parent, WM_LIST_DROP_TEXT, 0, 0);
            EndDrag();
        } else if (view && data != kNoItem && LookUp(data, &found)) {
            g_chartDrop = found;
            EndDrag();
            const LRESULT answer = SendMessage(HandleOf(target), WM_LIST_DROP_KEY, 0, 0);
            // The high half comes from the view's answer and the low half from the security's
            // market: answer 0x00051234 with market 2 gives 0x00050002.
            const int key = static_cast<int>((static_cast<uint32_t>(answer) & 0xFFFF0000u) |
                                             (static_cast<uint32_t>(found.market) & 0xFFFFu));
            // The view may have gone while it handled the message, so the target is tested again.
            // A result of 0 means the security is not in the view's list, and that list is then
            // dropped.
            if (target && view->FindInStockList(found.code.c_str(), key) == 0)
                view->ClearStockList();
        } else {
            EndDrag();
        }
    } else if (view && data != kNoItem) {
        EndDrag();
        g_dropPoint = target->mapFromGlobal(global);
        // The packed item travels in two halves: 0x00030007 sends 3 and 7. The drop point is
        // stored first because the receiver may ask for it while handling the message.
        SendMessage(HandleOf(target), WM_LIST_DROP_ITEM, static_cast<WPARAM>((data >> 16) & 0xFFFF),
                    static_cast<LPARAM>(data & 0xFFFF));
    } else {
        EndDrag();
    }
    m_dragging = false;
}

void CDragListCtrl::mousePressEvent(QMouseEvent* e)
{
    QTreeWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    m_pressRow = item ? indexOfTopLevelItem(item) : -1;
    m_pressPos = e->position().toPoint();
}

void CDragListCtrl::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint global = e->globalPosition().toPoint();
    if (m_dragging) {
        DragMove(global);
        return;
    }
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 4
    // down begins the drag.
    if ((e->buttons() & Qt::LeftButton) && m_pressRow >= 0 &&
        (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag(m_pressRow, global);
        // Clearing the row means that a drag ended early, by hiding the list for instance, cannot
        // restart until the next press.
        m_pressRow = -1;
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void CDragListCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    m_pressRow = -1;
    if (m_dragging && e->button() == Qt::LeftButton) {
        Drop(e->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mouseReleaseEvent(e);
}

void CDragListCtrl::hideEvent(QHideEvent* e)
{
    // A list that goes away mid-drag leaves no image or cursor behind.
    EndDrag();
    QTreeWidget::hideEvent(e);
}
