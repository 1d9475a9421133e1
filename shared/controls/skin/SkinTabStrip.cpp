/*
 * Keeps a strip of CSkinButton tabs in one continuous layout and shows one page of it at a time.
 * AddTab places each tab after its predecessor; Relayout then splits the tabs into pages, shows
 * the paging buttons, moves the current page into view and cuts the overlapping shapes, in that
 * order. Button clicks come in through OnMessage, which either turns the page or changes the
 * current tab and tells the owner. Margins, layout, overlap and pictures go into a tab's size and
 * place when it is added, so they should be set before AddTab. SetRedraw holds the layout back
 * while many tabs are added.
 */
#include "shared/controls/skin/SkinTabStrip.h"

#include "shared/controls/ControlResources.h"
#include "shared/controls/PaintHelper.h"

#include <algorithm>

namespace {
constexpr COLORREF kGreen = 0x0000FF00;
// Size of a scroll button or tab row when the skin has no picture for it.
constexpr int kPlaceholderSize = 16;
constexpr int kPlaceholderTabHeight = 20;

// Gives null for an id of zero or less, a missing resource or a failed conversion; callers take
// null as no picture.
std::unique_ptr<CBitmap> LoadById(int id)
{
    if (id <= 0)
        return nullptr;
    const QImage image = controls::LoadBitmapResource(static_cast<UINT>(id));
    if (image.isNull())
        return nullptr;
    auto b = std::make_unique<CBitmap>();
    if (!b->FromImage(image))
        return nullptr;
    return b;
}
} // namespace

CSkinTabStrip::CSkinTabStrip(QWidget* parent) : CControlWnd(parent)
{
    // The buttons are Qt children and also held by unique_ptr. The members are destroyed before
    // the QWidget base, and a deleted child leaves its parent's list, so neither is deleted twice.
    m_backward = std::make_unique<CSkinButton>(kBackwardId, "Backward", CSkinButton::PushButton, DT_CENTER | DT_VCENTER,
                                               TRUE, kGreen, this);
    m_forward = std::make_unique<CSkinButton>(kForwardId, "Forward", CSkinButton::PushButton, DT_CENTER | DT_VCENTER,
                                              TRUE, kGreen, this);
    m_backward->setObjectName(u"Backward"_qs);
    m_forward->setObjectName(u"Forward"_qs);
    // The captions name the buttons; their faces are the pictures.
    m_backward->SetWindowText("");
    m_forward->SetWindowText("");
    m_backward->resize(kPlaceholderSize, kPlaceholderSize);
    m_forward->resize(kPlaceholderSize, kPlaceholderSize);
    m_backward->hide();
    m_forward->hide();
    // The strip takes focus through the Tab key but not through a click.
    setFocusPolicy(Qt::TabFocus);
}

CSkinTabStrip::~CSkinTabStrip() { DeleteAllTabs(); }

// Puts colours, fonts, offsets, overlap and indent back to their defaults, so setters called
// earlier lose their values. Existing tabs are neither removed nor laid out again.
void CSkinTabStrip::Init(int stripId, int layout, int marginX, int marginY)
{
    m_stripId = stripId;
    SetDlgCtrlID(stripId);
    // A layout outside 0 to 3 falls back to 0, a row.
    m_layout = layout < 0 || layout > 3 ? 0 : layout;
    m_marginX = marginX;
    m_marginY = marginY;
    m_start = m_end = m_base = 0x00C0C0C0;
    m_gradientDirection = 0;
    std::fill(std::begin(m_textColors), std::end(m_textColors), 0);
    std::fill(std::begin(m_fontStyles), std::end(m_fontStyles), 0);
    std::fill(std::begin(m_fontHeights), std::end(m_fontHeights), 12);
    std::fill(std::begin(m_offsets), std::end(m_offsets), 0);
    m_overlap = 1;
    m_indentWidth = 0;
    m_lock = 0;
    m_suspended = 0;
    PlaceScrollButtons();
}

void CSkinTabStrip::LoadBitmaps(const int ids[12])
{
    for (int i = 0; i < 12; ++i)
        m_bitmaps[i] = ids ? LoadById(ids[i]) : nullptr;
    CBitmap* nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = m_bitmaps[i].get();
    // Existing tabs get the new pictures but keep the sizes and shapes worked out when they were
    // added. A null ids array clears all twelve pictures.
    for (auto& t : m_tabs)
        t->button->CopyStateBitmaps(nine);
    Relayout();
}

void CSkinTabStrip::LoadScrollButtonBitmaps(const int ids[2][3])
{
    CSkinButton* buttons[2] = {m_backward.get(), m_forward.get()};
    for (int b = 0; b < 2; ++b) {
        CBitmap* faces[9] = {};
        std::unique_ptr<CBitmap> loaded[3];
        for (int s = 0; s < 3; ++s) {
            loaded[s] = ids ? LoadById(ids[b][s]) : nullptr;
            // Each state has three slots, and a scroll button fills just the third: 2, 5 and 8.
            // The bitmaps in loaded die at the end of each pass, so the button must not hold on to
            // these pointers.
            faces[s * 3 + 2] = loaded[s].get();
        }
        buttons[b]->CopyStateBitmaps(faces);
        const CSize size = CPaintHelper::GetBitmapSize(loaded[0].get());
        if (size.cx > 0 && size.cy > 0)
            buttons[b]->resize(size.cx, size.cy);
        else
            buttons[b]->resize(kPlaceholderSize, kPlaceholderSize);
    }
    // The button sizes decide m_backRect, and BuildPages reads its limit from there, so placing
    // comes before the new layout.
    PlaceScrollButtons();
    Relayout();
}

void CSkinTabStrip::SetBackColors(COLORREF base, COLORREF start, COLORREF end)
{
    m_base = base;
    m_start = start;
    m_end = end;
    update();
}

void CSkinTabStrip::SetTabColors(COLORREF normal, COLORREF down, COLORREF hot, int index)
{
    // A negative index changes the defaults for tabs added later as well as every present tab. An
    // index of zero or more recolours that one tab and leaves the defaults alone.
    if (index < 0) {
        m_textColors[0] = normal;
        m_textColors[1] = down;
        m_textColors[2] = hot;
        for (auto& t : m_tabs) {
            t->button->SetTextColors(normal, down, hot);
            t->button->update();
        }
        return;
    }
    if (index >= TabCount())
        return;
    m_tabs[index]->button->SetTextColors(normal, down, hot);
    m_tabs[index]->button->update();
}

const TabItem* CSkinTabStrip::Tab(int index) const
{
    return index >= 0 && index < TabCount() ? m_tabs[index].get() : nullptr;
}

int CSkinTabStrip::IndexOf(int id) const
{
    for (int i = 0; i < TabCount(); ++i)
        if (m_tabs[i]->id == id)
            return i;
    return -1;
}

// An index of zero or more wins over the id; a negative one means look up by id. Without pages the
// result is -1 even if tabs exist, so tabs first added under a redraw lock cannot be selected or
// given data until the lock is lifted.
int CSkinTabStrip::Resolve(int index, int id) const
{
    if (m_tabs.empty() || m_pages.empty())
        return -1;
    if (index < 0)
        return IndexOf(id);
    return index < TabCount() ? index : -1;
}

void CSkinTabStrip::ApplyDefaults(CSkinButton& b) const
{
    CBitmap* nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = m_bitmaps[i].get();
    b.CopyStateBitmaps(nine);
    b.SetTextColors(m_textColors[0], m_textColors[1], m_textColors[2]);
    b.SetFontHeights(m_fontHeights[0], m_fontHeights[1], m_fontHeights[2]);
    b.SetTextOffsets(m_offsets[0], m_offsets[1], m_offsets[2], m_offsets[3], m_offsets[4], m_offsets[5]);
    b.SetFontStyles(m_fontStyles[0], m_fontStyles[1], m_fontStyles[2]);
}

BOOL CSkinTabStrip::AddTab(int position, int id, const char* text, const char* tip, int indent)
{
    // Ids must be unique, because clicks and lookups find a tab by its id alone.
    if (IndexOf(id) >= 0)
        return FALSE;
    auto item = std::make_unique<TabItem>();
    item->button = new CSkinButton(id, text, CSkinButton::Tab, DT_CENTER | DT_VCENTER, TRUE, kGreen, this);
    CSkinButton& b = *item->button;
    // The defaults go in before the button is measured and shaped below.
    ApplyDefaults(b);
    b.SetTipText(tip);
    item->id = id;
    item->indent = indent;

    const int lw = std::max(0, static_cast<int>(CPaintHelper::GetBitmapSize(m_bitmaps[0].get()).cx));
    const int rw = std::max(0, static_cast<int>(CPaintHelper::GetBitmapSize(m_bitmaps[1].get()).cx));
    const CSize middle = CPaintHelper::GetBitmapSize(m_bitmaps[2].get());
    int w, h;
    if (!column()) {
        // The width is the text plus both end pictures plus 4: a text of 40 with ends of 6 gives
        // 56.
        w = static_cast<int>(b.NormalTextExtent().cx) + lw + rw + 4;
        h = std::max(0, height() - m_marginY);
    } else {
        w = std::max(0, width() - m_marginX);
        h = middle.cy > 0 ? static_cast<int>(middle.cy) : kPlaceholderTabHeight;
    }
    int x = m_marginX;
    // Indented tabs in a column are narrower by m_indentWidth. Layout 2 also moves them right, so
    // the gap is on the left; layout 3 leaves it on the right.
    if (column() && indent) {
        w = std::max(0, w - m_indentWidth);
        if (m_layout == 2)
            x += m_indentWidth;
    }
    // The size must be set before BuildRegion, as the shape belongs to that size. The position is
    // provisional; PlaceTabs sets the real one.
    b.setGeometry(0, 0, w, h);
    item->shape = b.BuildRegion(CSkinButton::Normal);

    const int count = TabCount();
    // A position out of range appends the tab.
    if (position < 0 || position > count)
        position = count;
    if (!column()) {
        // Neighbours share m_overlap pixels. With margin 2 and overlap 1, a first tab 50 wide
        // spans 2 to 52 and the next starts at 51. Inserting a tab 30 wide between them moves the
        // later ones by 29.
        const int left = position == 0 ? m_marginX : m_tabs[position - 1]->rect.right - m_overlap;
        item->rect = CRect(left, m_marginY, left + w, m_marginY + h);
        for (int i = position; i < count; ++i)
            m_tabs[i]->rect.OffsetRect(w - m_overlap, 0);
    } else {
        const int top = position == 0 ? m_marginY : m_tabs[position - 1]->rect.bottom - m_overlap;
        item->rect = CRect(x, top, x + w, top + h);
        for (int i = position; i < count; ++i)
            m_tabs[i]->rect.OffsetRect(0, h - m_overlap);
    }
    // Inserting shifts the indexes, so the current tab is remembered by id and looked up again.
    // The very first tab becomes current without a message to the owner.
    const int currentId = m_current >= 0 ? m_tabs[m_current]->id : 0;
    m_tabs.insert(m_tabs.begin() + position, std::move(item));
    if (count == 0) {
        m_current = 0;
        m_tabs[0]->button->SetCheck(TRUE);
    } else {
        m_current = IndexOf(currentId);
    }
    if (!m_suspended) {
        Relayout();
        update();
    }
    return TRUE;
}

void CSkinTabStrip::DeleteAllTabs()
{
    // TabItem holds a plain pointer and does not free it, so the buttons must be deleted before
    // the items are cleared.
    for (auto& t : m_tabs)
        delete t->button;
    m_tabs.clear();
    m_pages.clear();
    m_current = -1;
    m_currentPage = -1;
    if (m_backward)
        m_backward->hide();
    if (m_forward)
        m_forward->hide();
    update();
}

// Selects a tab without telling the owner; the message is sent from OnMessage. The visible page
// stays as it is, even if the tab lies on another one.
BOOL CSkinTabStrip::SetCurTab(int index, int id)
{
    const int next = Resolve(index, id);
    if (next < 0)
        return FALSE;
    const int old = m_current;
    m_current = next;
    for (int i = 0; i < TabCount(); ++i)
        m_tabs[i]->button->SetCheck(i == next);
    auto onPage = [this](int i) {
        if (i < 0 || m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size()))
            return false;
        return i >= m_pages[m_currentPage].first && i <= m_pages[m_currentPage].last;
    };
    // The shapes depend on which tab is current, but they matter just for the visible page.
    // Nothing is rebuilt when both the old and the new tab are elsewhere.
    if (onPage(old) || onPage(next))
        BuildRegions();
    return TRUE;
}

// Either pointer may be null. With no current tab the index is -1 and the id 0.
void CSkinTabStrip::GetCurTab(int* index, int* id) const
{
    if (index)
        *index = m_current;
    if (id)
        *id = m_current >= 0 && m_current < TabCount() ? m_tabs[m_current]->id : 0;
}

void CSkinTabStrip::SetTabData(int index, int id, int value)
{
    const int i = Resolve(index, id);
    if (i >= 0)
        m_tabs[i]->data = value;
}

int CSkinTabStrip::GetTabData(int index, int id) const
{
    const int i = Resolve(index, id);
    return i >= 0 ? m_tabs[i]->data : 0;
}

// Locks nest: after two calls with FALSE m_lock is -2, the first TRUE leaves it at -1 and still
// suspended, and the second reaches 0 and lays out everything once.
void CSkinTabStrip::SetRedraw(BOOL redraw)
{
    // Extra unlocks never bank credit against a later lock.
    m_lock = redraw ? std::min(m_lock + 1, 0) : m_lock - 1;
    if (m_lock < 0) {
        m_suspended = 1;
        setUpdatesEnabled(false);
        return;
    }
    m_suspended = 0;
    setUpdatesEnabled(true);
    Relayout();
    update();
}

BOOL CSkinTabStrip::GoToPage(int page)
{
    // An out-of-range page is refused, so OnMessage can pass the current page plus or minus one
    // unchecked.
    if (page < 0 || page >= static_cast<int>(m_pages.size()))
        return FALSE;
    m_currentPage = page;
    // Updates are off while the tabs move, so no half-placed page is painted. The former state is
    // put back rather than switched on, which keeps a redraw lock in force.
    const bool wasEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    ShowScrollButtons();
    BuildRegions();
    PlaceTabs();
    setUpdatesEnabled(wasEnabled);
    update();
    return TRUE;
}

LRESULT CSkinTabStrip::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_SKINBUTTON_CLICKED)
        return CControlWnd::OnMessage(message, wParam, lParam);
    const int id = static_cast<int>(lParam);
    // These two ids are tested before the tabs, so a tab must not use 0xFFFE or 0xFFFF.
    if (id == kBackwardId) {
        GoToPage(m_currentPage - 1);
        return 0;
    }
    if (id == kForwardId) {
        GoToPage(m_currentPage + 1);
        return 0;
    }
    const int index = IndexOf(id);
    if (index < 0 || index == m_current)
        return 0;
    // Filled before SetCurTab, which overwrites m_current. The owner is told afterwards, so it
    // already finds the new tab current when it handles the message.
    TabChangeInfo info{m_stripId, m_current, m_current >= 0 ? m_tabs[m_current]->id : 0, index, id};
    SetCurTab(index, id);
    if (HWND parent = GetOwner())
        SendMessage(parent, WM_SKINTAB_CHANGED, 0, reinterpret_cast<LPARAM>(&info));
    return 0;
}

void CSkinTabStrip::resizeEvent(QResizeEvent*)
{
    // Comes first because the paging limit used by Relayout depends on where the Backward button
    // sits.
    PlaceScrollButtons();
    // Tabs in a column follow the strip's width, and their shapes must be rebuilt for the new
    // size. Tabs in a row keep the size they were given in AddTab.
    if (column()) {
        for (auto& t : m_tabs) {
            const int w = std::max(0, width() - (t->indent && m_layout >= 2 ? m_indentWidth : 0));
            t->rect.right = t->rect.left + w;
            t->button->resize(w, t->rect.Height());
            t->shape = t->button->BuildRegion(CSkinButton::Normal);
        }
    }
    Relayout();
}

void CSkinTabStrip::PlaceScrollButtons()
{
    const int cx = width();
    const int cy = height();
    const int bw = m_backward->width(), bh = m_backward->height();
    const int fw = m_forward->width(), fh = m_forward->height();
    if (!column()) {
        // In a row the buttons sit at the right end. In a strip 300 wide with buttons of 16,
        // Forward spans 283 to 299 and Backward 266 to 282.
        m_forwardRect = CRect(cx - 1 - fw, m_marginY, cx - 1, m_marginY + fh);
        m_backRect = CRect(m_forwardRect.left - 1 - bw, m_marginY, m_forwardRect.left - 1, m_marginY + bh);
        m_tabArea = CRect(m_backRect.left - 1, m_marginY, cx, m_backRect.bottom);
    } else {
        // In a column the buttons sit at the bottom, with the spare width split into three gaps.
        // Width 100, margin 4 and buttons of 16 give gaps of 21, so Backward starts at 25 and
        // Forward at 62.
        const int gap = std::max(0, (cx - m_marginX - bw - fw) / 3);
        const int left = m_marginX + gap;
        m_backRect = CRect(left, cy - 1 - bh, left + bw, cy - 1);
        m_forwardRect = CRect(m_backRect.right + gap, cy - 1 - fh, m_backRect.right + gap + fw, cy - 1);
        m_tabArea = CRect(m_marginX + 1, m_backRect.top - 1, cx - 1, cy);
    }
    m_backward->move(m_backRect.left, m_backRect.top);
    m_forward->move(m_forwardRect.left, m_forwardRect.top);
}

void CSkinTabStrip::Relayout()
{
    // While suspended the old pages stay in use; SetRedraw calls this again on the final unlock.
    if (m_suspended)
        return;
    BuildPages();
    ShowScrollButtons();
    PlaceTabs();
    BuildRegions();
}

// Fills each page with as many tabs as fit before the Backward button. In a row 300 wide with
// margin 0, overlap 1 and buttons of 16, the limit is 265. Four tabs of 100 give pages 0 to 1,
// with extent 199, and 2 to 3. Three such tabs need 298 and stay on one page, as no buttons are
// shown then.
void CSkinTabStrip::BuildPages()
{
    m_pages.clear();
    const int n = TabCount();
    const int start = column() ? m_marginY : m_marginX;
    const int scrollLimit = (column() ? m_backRect.top : m_backRect.left) - 1;
    const int fullLimit = column() ? height() : width();
    int s = 0;
    while (s < n) {
        int x = start;
        int i = s;
        while (i < n && x + Extent(*m_tabs[i]) <= scrollLimit) {
            x += Extent(*m_tabs[i]) - m_overlap;
            ++i;
        }
        if (i == n) {
            m_pages.push_back({s, n - 1, -1});
            break;
        }
        if (m_pages.empty()) {
            // Without scroll buttons everything may fit in the full width.
            int x2 = x;
            int j = i;
            while (j < n && x2 + Extent(*m_tabs[j]) <= fullLimit) {
                x2 += Extent(*m_tabs[j]) - m_overlap;
                ++j;
            }
            if (j == n) {
                m_pages.push_back({s, n - 1, -1});
                break;
            }
        }
        // A tab too long for any page gets one to itself; without this s would not advance and the
        // loop would never end.
        const int last = i == s ? s : i - 1;
        const int extent = last == s ? Extent(*m_tabs[s]) : x + m_overlap - start;
        m_pages.push_back({s, last, extent});
        s = last + 1;
    }
    const int pages = static_cast<int>(m_pages.size());
    // Keeps the page in range when the number of pages shrinks, and turns -1 into 0 once there are
    // tabs.
    m_currentPage = pages == 0 ? -1 : std::clamp(m_currentPage, 0, pages - 1);
}

void CSkinTabStrip::ShowScrollButtons()
{
    const int pages = static_cast<int>(m_pages.size());
    if (pages < 2) {
        m_backward->hide();
        m_forward->hide();
        return;
    }
    m_backward->setVisible(m_currentPage > 0);
    m_forward->setVisible(m_currentPage < pages - 1);
    // Tabs are siblings created later and would otherwise be stacked above these buttons.
    m_backward->raise();
    m_forward->raise();
}

void CSkinTabStrip::PlaceTabs()
{
    int shift = 0;
    // Skips the earlier pages less the overlap, so the page's first tab lands at the margin: an
    // extent of 199 with overlap 1 shifts by 198. The -1 extent belongs to the last page and is
    // never added, since the sum stops before the current page.
    for (int p = 0; p < m_currentPage && p < static_cast<int>(m_pages.size()); ++p)
        shift += m_pages[p].extent - m_overlap;
    const TabPage* page = m_currentPage >= 0 ? &m_pages[m_currentPage] : nullptr;
    for (int i = 0; i < TabCount(); ++i) {
        TabItem& t = *m_tabs[i];
        // Works on a copy, so t.rect keeps its place in the full layout and shifts do not add up
        // from page to page.
        CRect r = t.rect;
        if (column())
            r.OffsetRect(0, -shift);
        else
            r.OffsetRect(-shift, 0);
        t.button->setGeometry(r.left, r.top, r.Width(), r.Height());
        t.button->setVisible(page && i >= page->first && i <= page->last);
    }
}

void CSkinTabStrip::BuildRegions()
{
    // Cleared for all tabs, so that none keeps a mark from an earlier page or selection.
    for (auto& t : m_tabs)
        t->coveredByNext = 0;
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size()))
        return;
    const TabPage& page = m_pages[m_currentPage];
    for (int i = page.first; i <= page.last; ++i) {
        TabItem& t = *m_tabs[i];
        QRegion region = t.shape;
        if (!column() && page.first != page.last) {
            // Shapes are in each button's own coordinates, so the neighbour's is moved over first:
            // a left tab 50 wide with overlap 1 moves by -49. A tab gives the shared strip to its
            // left neighbour unless it is the current one.
            if (i > page.first && i != m_current) {
                const TabItem& left = *m_tabs[i - 1];
                region -= left.shape.translated(-(left.rect.Width() - m_overlap), 0);
            }
            // The tab just before the current one gives way on its right side too, so the current
            // tab keeps its whole shape.
            if (i < page.last && i + 1 == m_current) {
                t.coveredByNext = 1;
                region -= m_tabs[i + 1]->shape.translated(t.rect.Width() - m_overlap, 0);
            }
        }
        // With nothing left to show as a mask, the tab falls back to its full rectangle.
        if (region.isEmpty())
            t.button->clearMask();
        else
            t.button->setMask(region);
    }
    if (m_current >= 0 && m_current < TabCount())
        m_tabs[m_current]->button->raise();
}

void CSkinTabStrip::DrawStripBackground(CDC*) {}

void CSkinTabStrip::PaintFace(CDC& dc, const CRect& client)
{
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    // The gradient goes first, so that whatever an override of DrawStripBackground paints lies on
    // top of it.
    CPaintHelper::GradientFill(&dc, client, m_start, m_end, FALSE);
    DrawStripBackground(&dc);
}
