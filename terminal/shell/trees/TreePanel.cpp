/*
 * Holds what the tree panels share: the tree, the skinned scroll bar beside it, the item values
 * and the way from a click or key to a message. A selection reaches OnLeafSelected through the
 * tree's signals, and the virtual call lets a panel replace the default action. Scrolling runs
 * both ways: the tree's hidden scroll bar is copied to the skinned one, and the skinned one
 * reports a row that is scrolled to the top. The registration at the end creates each panel and
 * fills it straight away.
 */
#include "terminal/shell/trees/TreePanel.h"
#include "terminal/shell/trees/WebTree.h"

#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"
#include "shared/TextConvert.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/skin/SkinScrollBar.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

namespace {

// Width in pixels of the strip at the right edge kept for the skinned scroll bar.
constexpr int kScrollWidth = 15;
constexpr int kDataRole = Qt::UserRole + 1;
// A separate flag is needed because 0 is a real value, for example for the first category, and
// folders are also stored with 0.
constexpr int kHasDataRole = Qt::UserRole + 2;

// Folder and leaf icons of the panels (16 x 16): a folder, a page, and a
// page with a globe for leaves carrying a web address.
QIcon PanelIcon(int image)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined content, so it is made transparent before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    switch (image) {
    case 0:
        p.setPen(QColor(128, 96, 0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 2);
        break;
    case 2:
        p.setPen(QColor(0, 64, 160));
        p.setBrush(QColor(160, 200, 255));
        p.drawEllipse(2, 2, 11, 11);
        p.drawLine(2, 7, 13, 7);
        p.drawLine(7, 2, 7, 13);
        break;
    default:
        p.setPen(QColor(64, 64, 64));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 13);
        p.drawLine(5, 5, 11, 5);
        p.drawLine(5, 8, 11, 8);
        p.drawLine(5, 11, 9, 11);
        break;
    }
    return QIcon(pm);
}

// Rows four pixels taller than the font's line.
class CTreeRowDelegate : public QStyledItemDelegate {
public:
    CTreeRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is replaced; the width still comes from the text and icon.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(m_height);
        return s;
    }

private:
    int m_height;
};

} // namespace

// Returns a reference so that callers can set the window. It is one variable shared by all panels,
// and null means the main frame.
HWND& CTreePanel::Target()
{
    static HWND target = nullptr;
    return target;
}

// The converted text is decoded as code page 950, while Stored decodes the bytes as 936 without
// conversion. Null gives an empty string in both.
QString CTreePanel::Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk ? gbk : "")); }
QString CTreePanel::Stored(const char* gbk) { return plat::DecodeText(936, gbk ? gbk : ""); }

CTreePanel::CTreePanel(QWidget* parent, int treeId, int scrollId, int panelNumber, bool reselectOnClick)
    : QWidget(parent), m_panelNumber(panelNumber), m_reselect(reselectOnClick)
{
    m_tree = new CMyTreeCtrl(0, this);
    m_tree->setObjectName(QString::number(treeId));
    m_tree->setHeaderHidden(true);
    // Both built-in bars are hidden, but the vertical one still keeps the range and position that
    // SyncScrollBar reads.
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setIconSize(QSize(16, 16));
    // The panels draw no background of their own: the view clears its
    // area before the items, or a page shown over another keeps its pixels.
    m_tree->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_tree->viewport()->setAutoFillBackground(true);
    QFont f = m_tree->font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    m_tree->setFont(f);
    // A view does not take ownership of its delegate, so the tree is made its parent and deletes
    // it.
    m_tree->setItemDelegate(new CTreeRowDelegate(QFontMetrics(f).height() + 4, m_tree));
    m_tree->installEventFilter(this);
    m_scroll = new CSkinScrollBar(this);
    m_scroll->setObjectName(QString::number(scrollId));
    m_scroll->SetNotify(0, GetSafeHwnd(), WM_SKINSCROLL, 0);
    // Needs both the tree and the scroll bar, so it must come after both are created.
    ApplyTreeColors(SchemeColour(35), SchemeColour(34));

    QObject::connect(m_tree, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                         // On a click on another item this signal comes before itemClicked. The
                         // flag tells the click handler that the item has already been acted on,
                         // so one click does not send two messages.
                         m_justSelected = true;
                         if (item && item->childCount() == 0)
                             OnLeafSelected(item);
                     });
    QObject::connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // The flag is read and cleared on every click, so the next click on the same item counts
        // as a repeat and acts again if the panel re-selects.
        const bool again = !m_justSelected;
        m_justSelected = false;
        // A click on the selected item selects it again in the panels that
        // re-select, so it acts once more.
        if (m_reselect && again && item && item == m_tree->currentItem() && item->childCount() == 0)
            OnLeafSelected(item);
    });
    QObject::connect(m_tree->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { SyncScrollBar(); });
    QObject::connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SyncScrollBar(); });
}

CTreePanel::~CTreePanel() = default;

void CTreePanel::ApplyTreeColors(COLORREF background, COLORREF text)
{
    QPalette p = m_tree->palette();
    p.setColor(QPalette::Base, QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
    p.setColor(QPalette::Text, QColor(GetRValue(text), GetGValue(text), GetBValue(text)));
    m_tree->setPalette(p);
    m_scroll->SetBaseColor(background);
}

// Gives 0xFFFFFFFF for a null item as well as for one without a value, so that number must not be
// used as a leaf's value.
uint32_t CTreePanel::ItemData(const QTreeWidgetItem* item)
{
    if (!item || !item->data(0, kHasDataRole).toBool())
        return 0xFFFFFFFFu;
    return item->data(0, kDataRole).toUInt();
}

// The default action. The panel number in wParam tells the receiver which tree the value belongs
// to, since the same value can occur in several trees.
void CTreePanel::OnLeafSelected(QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0 || !item->data(0, kHasDataRole).toBool())
        return;
    if (!Shell().frameActive)
        return;
    // An explicitly set target wins; otherwise the main frame is used, or null if there is none
    // yet.
    HWND target = Target() ? Target() : (Shell().mainFrame ? Shell().mainFrame->GetSafeHwnd() : nullptr);
    SendMessage(target, kMsgGenericAction, static_cast<WPARAM>(m_panelNumber), static_cast<LPARAM>(ItemData(item)));
}

// With a null parent the item becomes a top-level row. The tree owns the item in either case, so
// the returned pointer is valid only until the tree is cleared.
QTreeWidgetItem* CTreePanel::AddItem(QTreeWidgetItem* parent, const QString& text, int image, uint32_t data,
                                     bool hasData)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setIcon(0, PanelIcon(image));
    item->setData(0, kDataRole, data);
    item->setData(0, kHasDataRole, hasData);
    item->setData(0, Qt::UserRole + 3, image);
    return item;
}

void CTreePanel::SetItemImage(QTreeWidgetItem* item, int image)
{
    if (item)
        item->setIcon(0, PanelIcon(image));
}

void CTreePanel::ClearTree()
{
    // Removing the current item would otherwise raise currentItemChanged and could run a leaf's
    // action during a rebuild.
    const QSignalBlocker block(m_tree);
    m_tree->setCurrentItem(nullptr);
    m_tree->clear();
}

void CTreePanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The width is held at 0 or more because a panel can be narrower than the scroll bar.
    m_tree->setGeometry(0, 0, std::max(width() - kScrollWidth, 0), height());
    m_scroll->setGeometry(width() - kScrollWidth, 0, kScrollWidth, height());
    SyncScrollBar();
}

// Called when the range or value changes, after a resize and after a repaint, so the skinned bar
// follows the tree whichever way it was scrolled.
void CTreePanel::SyncScrollBar()
{
    QScrollBar* sb = m_tree->verticalScrollBar();
    m_scroll->SetRange(sb->minimum(), sb->maximum() > 0 ? sb->maximum() : 0, TRUE);
    m_scroll->SetPos(sb->value(), TRUE);
}

bool CTreePanel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_tree && e->type() == QEvent::KeyPress && !m_genieBusy) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QByteArray bytes = plat::EncodeText(936, k->text()).c_str();
        // Only a key that gives exactly one byte in code page 936 may open the genie. Arrow keys
        // give no text and Chinese characters give two bytes, so these go on to the tree, as do
        // Ctrl and Alt combinations. While m_genieBusy is set, no key is tried.
        if (bytes.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            OpenKeyboardGenieOnKey(WM_CHAR, static_cast<unsigned char>(bytes[0]), GetSafeHwnd(), &m_genieBusy))
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

LRESULT CTreePanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SKINSCROLL) {
        // wParam is a row number, not a pixel offset. A row without an item is ignored.
        if (QTreeWidgetItem* item = GetTreeItemByRow(m_tree, static_cast<int>(wParam)))
            m_tree->scrollToItem(item, QAbstractItemView::PositionAtTop);
        return 0;
    }
    if (message == WM_TREEPAINTED) {
        SyncScrollBar();
        LogShownItems();
        return 0;
    }
    // Only the information panel rebuilds itself on this message; the others pass it on. The kind
    // is compared as a string because comparing two char pointers would compare addresses.
    if (message == 6419 && std::string(TreeKind()) == "CZxTree") {
        RebuildTree();
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

// The rows under expanded branches (also those scrolled out of the view),
// for a test that reads them from the UI log.
void CTreePanel::LogShownItems()
{
    if (!plat::UiLogOn() || !m_tree->isVisible())
        return;
    QList<QPair<QString, QRect>> items;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QRect r = m_tree->visualItemRect(*it);
        // Items under a collapsed branch have an empty rectangle and are left out.
        if (r.isEmpty())
            continue;
        // Folders are marked "-" when open and "+" when closed; a leaf has no mark.
        const QString mark = (*it)->childCount() == 0 ? QString() : (*it)->isExpanded() ? u"-"_qs : u"+"_qs;
        items.append({mark + (*it)->text(0), r});
    }
    plat::UiLogItems(m_tree->viewport(), QString::fromLatin1(TreeKind()), window()->windowTitle(), items);
}

void RegisterTreePanelKinds()
{
    auto reg = [](const char* kind, auto make) {
        // The maker is captured by value because the registered function runs later, after reg has
        // returned.
        CMyTabControlBar::RegisterTabKind(kind, [make](QWidget* parent) -> plat::Wnd* {
            CTreePanel* panel = make(parent);
            // Filled here and not in the CTreePanel constructor, where a virtual call would not
            // yet reach the derived class's RebuildTree.
            panel->RebuildTree();
            return panel;
        });
    };
    reg("CGnTree", [](QWidget* p) -> CTreePanel* { return new CGnTree(p); });
    reg("CGpTree", [](QWidget* p) -> CTreePanel* { return new CGpTree(p); });
    reg("CZbTree", [](QWidget* p) -> CTreePanel* { return new CZbTree(p); });
    reg("CZxTree", [](QWidget* p) -> CTreePanel* { return new CZxTree(p); });
    RegisterWebTreeKind();
}
