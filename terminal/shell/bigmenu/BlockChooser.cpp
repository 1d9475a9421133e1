/*
 * Shows blocks as tiles on the big-menu page, one page at a time, and reports the chosen one to
 * the owner's window. CollectItems fills two parallel vectors in a fixed group order. Layout
 * derives the grid from the owner's size, and GoPage sets the visible range that TileRect, HitTest
 * and Render share. Input arrives through ProcessMsg; a change only marks the cached image stale
 * and asks the owner to update, and the next paint message redraws it. A layout message must come
 * first, because the visible range starts out empty.
 */
#include "terminal/shell/bigmenu/BlockChooser.h"

#include "platform/hotkey/HotKey.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/StockKind.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kChooserTop = 60;
constexpr int kChooserTileWidth = 110;
constexpr int kChooserTileHeight = 30;
// Row step: a tile of 30 pixels and 4 pixels of space below it.
constexpr int kChooserRowHeight = 34;
constexpr int kChooserBarWidth = 16;

QColor ChooserSlot(int slot)
{
    const COLORREF c = SchemeColour(slot);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// ConvertText's result is decoded as code page 950, so the two calls must stay paired.
QString ChooserText(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

QFont ChooserFont(int pixels)
{
    QFont f(u"楷体_GB2312"_qs);
    f.setPixelSize(pixels);
    f.setBold(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace

CBlockChooser::CBlockChooser(QWidget* owner) : m_pOwner(owner)
{
    if (owner) {
        m_scroll = new QScrollBar(Qt::Vertical, owner);
        m_scroll->setObjectName(u"112"_qs);
        m_scroll->hide();
        // Selects the first tile of the new page: page 2 with 6 columns and 10 rows selects item
        // 120. The test against m_nPage ignores a value that is already shown.
        QObject::connect(m_scroll, &QScrollBar::valueChanged, m_scroll, [this](int page) {
            if (page != m_nPage && page >= 0 && page < m_nPages)
                GoPage(page, page * m_nColumns * m_nRows);
        });
    }
    CollectItems();
}

// The scroll bar is also a child of the owner. If the owner deleted it first, the QPointer is null
// and this does nothing.
CBlockChooser::~CBlockChooser() { delete m_scroll.data(); }

// Each group has its own id base, so region 3 is category 103 and industry 3 is 203. The cap of
// 100 user blocks keeps their ids from running into the regions at 100.
void CBlockChooser::CollectItems()
{
    m_items.clear();
    m_categories.clear();
    auto add = [this](const std::string& name, int category) {
        BlockRef r;
        SetBlockRefName(r, name);
        m_items.push_back(r);
        m_categories.push_back(category);
    };
    const std::vector<UserBlockEntry>& users = UserBlockList();
    for (size_t k = 0; k < users.size() && k < 100; ++k)
        add(users[k].name, static_cast<int>(k));
    for (int r = 0; r < kRegionCount; ++r)
        add(RegionName(r), 100 + r);
    for (int i = 0; i < kIndustryCount; ++i)
        add(IndustryName(i), 200 + i);
    // Must be taken between the industries and the specials, since TileSlot finds the region and
    // industry groups by counting back from it.
    m_nIndustryEnd = ItemCount();
    const int specials = std::clamp(SpecialBlocks().count, 0, kMaxSpecialBlocks);
    for (int s = 0; s < specials; ++s)
        add(SpecialBlockName(s), 300 + s);
    m_nConceptCount = std::clamp(ConceptBlocks().count, 0, kMaxConceptBlocks);
    for (int c = 0; c < m_nConceptCount; ++c)
        add(ConceptBlockName(c), 400 + c);
    m_nSel = 0;
    m_bRedraw = true;
}

int CBlockChooser::CategoryOf(int item) const
{
    return item >= 0 && item < ItemCount() ? m_categories[static_cast<size_t>(item)] : -1;
}

std::string CBlockChooser::NameOf(int item) const
{
    return item >= 0 && item < ItemCount() ? BlockRefName(m_items[static_cast<size_t>(item)]) : std::string();
}

// The tests follow the order of CollectItems. With 3 user blocks, items 0 to 2 take slot 7 and the
// regions start at item 3 with slot 5.
int CBlockChooser::TileSlot(int item) const
{
    if (item < static_cast<int>(UserBlockList().size()) && item < 100)
        return 7;
    if (item < m_nIndustryEnd - kIndustryCount)
        return 5;
    if (item < m_nIndustryEnd)
        return 14;
    // The groups after the industries share the fourth colour.
    return 15;
}

// The result is in owner coordinates. With 6 columns, gap 44 and first item 0, item 8 is column 2,
// row 1: x = 2 * 154 + 20 = 328 and y = 34 + 60 = 94 from the corner of rect.
QRect CBlockChooser::TileRect(int item) const
{
    if (item < m_nFirst || item > m_nLast)
        return {};
    const int j = item - m_nFirst;
    const int column = j % m_nColumns, row = j / m_nColumns;
    return QRect(rect.left() + column * (kChooserTileWidth + m_nGap) + 20, rect.top() + row * kChooserRowHeight + kChooserTop,
                 kChooserTileWidth, kChooserTileHeight);
}

int CBlockChooser::HitTest(QPoint p) const
{
    for (int i = m_nFirst; i <= m_nLast; ++i)
        if (TileRect(i).contains(p))
            return i;
    return -1;
}

void CBlockChooser::Layout()
{
    if (m_pOwner)
        rect = m_pOwner->rect();
    // 154 is a tile of 110 plus the normal gap of 44; the last column needs less gap, hence the +
    // 4. A width of 1000 gives 6 columns. The minimum of 1 keeps the divisions by m_nColumns
    // valid.
    m_nColumns = std::max((rect.width() + 4) / 154, 1);
    m_nRows = std::max((rect.height() - kChooserTop) / kChooserRowHeight, 1);
    const int pageSize = m_nColumns * m_nRows;
    const int items = ItemCount();
    if (items > pageSize) {
        // Rounds up: 61 items at 60 a page make 2 pages.
        m_nPages = (items + pageSize - 1) / pageSize;
        m_bScroll = true;
        // The 16 pixels of the bar are taken out of the gaps: 5 columns have 4 gaps, each
        // shrinking by 4 to 40. A single column has no gap to divide by.
        m_nGap = m_nColumns > 1 ? 44 - 16 / (m_nColumns - 1) : 44;
        if (m_scroll) {
            // Without the blocker, setting range and value could call GoPage through valueChanged
            // in the middle of the layout.
            const QSignalBlocker quiet(m_scroll);
            m_scroll->setGeometry(rect.right() + 1 - kChooserBarWidth, kChooserTop, kChooserBarWidth,
                                  std::max(rect.height() - kChooserTop, 0));
            m_scroll->setRange(0, m_nPages - 1);
            m_scroll->setPageStep(1);
            m_scroll->setValue(0);
            m_scroll->show();
        }
    } else {
        m_nPages = 1;
        m_bScroll = false;
        m_nGap = 44;
        if (m_scroll)
            m_scroll->hide();
    }
    GoPage(0, 0);
}

// With 75 items at 60 a page, page 1 covers items 60 to 74. An empty list gives m_nLast = -1; the
// inner max keeps the clamp bounds in order and the selection at 0.
void CBlockChooser::GoPage(int page, int select)
{
    const int pageSize = m_nColumns * m_nRows;
    m_nPage = std::clamp(page, 0, std::max(m_nPages - 1, 0));
    m_nFirst = m_nPage * pageSize;
    m_nLast = std::min(m_nFirst + pageSize, ItemCount()) - 1;
    m_nSel = std::clamp(select, m_nFirst, std::max(m_nLast, m_nFirst));
    if (m_scroll && m_scroll->value() != m_nPage) {
        const QSignalBlocker quiet(m_scroll);
        m_scroll->setValue(m_nPage);
    }
    Repaint();
}

void CBlockChooser::Repaint()
{
    m_bRedraw = true;
    if (m_pOwner)
        m_pOwner->update();
}

// The category travels with 100 added, so region 3 (category 103) is sent as 203. An owner that is
// not a plat::Wnd is not told.
void CBlockChooser::Choose()
{
    if (m_pOwner)
        m_pOwner->unsetCursor();
    if (ItemCount() == 0)
        return;
    if (auto* w = dynamic_cast<plat::Wnd*>(m_pOwner))
        SendMessage(w->GetSafeHwnd(), kMsgBlockChosen, static_cast<WPARAM>(m_nMode),
                    static_cast<LPARAM>(CategoryOf(m_nSel) + 100));
}

// Returns 0 for a handled message and -1 for one left to the caller, such as an unknown key or any
// key on an empty list.
int CBlockChooser::ProcessMsg(UINT message, WPARAM argument, LPARAM extra)
{
    const int pageSize = m_nColumns * m_nRows;
    const int last = ItemCount() - 1;
    switch (message) {
    case 15: Paint(reinterpret_cast<QPainter*>(argument)); return 0;
    case 5:
    case kMsgBigMenuLayout: Layout(); return 0;
    case kMsgBigMenuHidden:
        m_bScroll = false;
        if (m_scroll)
            m_scroll->hide();
        return 0;
    case kMsgBigMenuRepaint: Repaint(); return 0;
    case 256: {
        if (last < 0)
            return -1;
        const int j = m_nSel - m_nFirst;
        const int column = j % m_nColumns, row = j / m_nColumns;
        const int rowFirst = m_nSel - column;
        // The last row may be short, so its end is cut to the last item; Left and Right wrap
        // between rowFirst and rowLast.
        const int rowLast = std::min(rowFirst + m_nColumns - 1, last);
        switch (argument) {
        case VK_RETURN: Choose(); return 0;
        case kVkPrior:
            if (m_nPage > 0)
                GoPage(m_nPage - 1, m_nSel - pageSize);
            return 0;
        case kVkNext:
            if (m_nPage < m_nPages - 1)
                GoPage(m_nPage + 1, std::min(m_nSel + pageSize, last));
            return 0;
        case kVkLeft: m_nSel = m_nSel > rowFirst ? m_nSel - 1 : rowLast; break;
        case kVkRight: m_nSel = m_nSel < rowLast ? m_nSel + 1 : rowFirst; break;
        // Up from the top row goes to the same tile of the page before: at 60 a page, item 62
        // becomes item 2.
        case kVkUp:
            if (row > 0)
                m_nSel -= m_nColumns;
            else if (m_nPage > 0) {
                GoPage(m_nPage - 1, m_nSel - pageSize);
                return 0;
            }
            break;
        // Down goes to the last item of the page when no tile lies below. From the bottom row it
        // enters the top row of the next page: with 6 columns and 10 rows, item 56 becomes 62.
        case kVkDown:
            if (row < m_nRows - 1) {
                if (m_nSel + m_nColumns <= m_nLast)
                    m_nSel += m_nColumns;
                else
                    m_nSel = m_nLast;
            } else if (m_nPage < m_nPages - 1) {
                GoPage(m_nPage + 1, std::min(m_nSel + m_nColumns, last));
                return 0;
            }
            break;
        default: return -1;
        }
        Repaint();
        return 0;
    }
    case 277: {
        int page = m_nPage;
        switch (argument) {
        case 0: // line up
        case 2: --page; break; // page up
        case 1: // line down
        case 3: ++page; break; // page down
        // The bar's range is 0 to m_nPages - 1, so the thumb position is a page number.
        case 5: page = static_cast<int>(extra); break; // thumb tracking
        default: return 0;
        }
        if (page >= 0 && page < m_nPages && page != m_nPage)
            GoPage(page, page * pageSize);
        return 0;
    }
    case 512: {
        const QPoint p(static_cast<int>(argument & 0xFFFF), static_cast<int>((argument >> 16) & 0xFFFF));
        if (m_pOwner) {
            if (HitTest(p) >= 0)
                m_pOwner->setCursor(Qt::PointingHandCursor);
            else
                m_pOwner->unsetCursor();
        }
        return 0;
    }
    case 513:
    case 515: {
        const QPoint p(static_cast<int>(argument & 0xFFFF), static_cast<int>((argument >> 16) & 0xFFFF));
        const int hit = HitTest(p);
        if (hit < 0)
            return 0;
        // A first click only selects; a click on the selected tile or a double click chooses.
        if (message == 515 || hit == m_nSel) {
            m_nSel = hit;
            Repaint();
            Choose();
        } else {
            m_nSel = hit;
            Repaint();
        }
        return 0;
    }
    default: return -1;
    }
}

void CBlockChooser::Render()
{
    const int width = std::max(rect.width(), 1), height = std::max(rect.height(), 1);
    m_bmp = QImage(width, height, QImage::Format_RGB32);
    QPainter p(&m_bmp);
    p.fillRect(0, 0, width, height, ChooserSlot(0));
    const QFont titleFont = ChooserFont(34);
    p.setFont(titleFont);
    const QFontMetrics tm(titleFont);
    const QString title = ChooserText("选择板块");
    p.setPen(ChooserSlot(2));
    p.drawText((width - tm.horizontalAdvance(title)) / 2, 18 + tm.ascent(), title);
    const QFont tileFont = ChooserFont(24);
    p.setFont(tileFont);
    const QFontMetrics fm(tileFont);
    for (int i = m_nFirst; i <= m_nLast; ++i) {
        // The image starts at 0,0 while TileRect counts from the owner's corner, so the offset of
        // rect is taken off.
        const QRect tile = TileRect(i).translated(-rect.topLeft());
        p.setPen(ChooserSlot(TileSlot(i)));
        p.drawText(tile.left(), tile.top() + fm.ascent(), ChooserText(NameOf(i)));
        if (i == m_nSel) {
            p.setPen(ChooserSlot(TileSlot(i)));
            // drawRect outlines one pixel more than the size given, so this frame is 112 by 28.
            p.drawRect(tile.left() - 1, tile.top() - 1, 112 - 1, 28 - 1);
        }
    }
    m_bRedraw = false;
}

void CBlockChooser::Paint(QPainter* target)
{
    // A size change also forces a redraw, even if no layout message came in between.
    if (m_bRedraw || m_bmp.size() != rect.size())
        Render();
    if (!target)
        return;
    // The scroll bar is a child window and draws over its strip itself.
    target->drawImage(rect.topLeft(), m_bmp);
}

void BindBigMenuChooser()
{
    CBigMenuView::ChooserFactory() = [](CBigMenuView* view) -> std::unique_ptr<CBigMenuChooser> {
        return std::make_unique<CBlockChooser>(view);
    };
}
