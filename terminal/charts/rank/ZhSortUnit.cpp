/*
 * Shows a grid of ranking panels for one market choice. Refresh is where the data comes from:
 * online it sends one request, whose reply OnReply unpacks into m_table; offline RankOffline fills
 * m_local from m_list at once. Paint draws whichever of the two the online state picks and stores
 * the rectangles that HitTestCell later tests. The selection is one number, kind times m_rows plus
 * row, so TakeRows converts it whenever the row count changes. LoadList must follow a new choice
 * and come before Refresh, since offline ranking works on that list.
 */
#include "terminal/charts/rank/ZhSortUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "shared/controls/NewMenu.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/RequestTag.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/download/DataDownload.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

StockRecord* ZhSortBlockStock(const RankingPageBlock& block, int i)
{
    CStockDataStore* store = StockStore();
    // The index must lie below both the block's count and kZhSortMaxRows, so a larger count cannot
    // lead past the rows.
    if (!store || i < 0 || i >= std::min(block.count, kZhSortMaxRows))
        return nullptr;
    char code[8] = {};
    std::memcpy(code, block.code[i], 6);
    return store->FindStock(code, block.market[i]);
}

void ZhSortFrame(CDC* dc, int l, int t, int r, int b)
{
    CBrush* old = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
    dc->Rectangle(l, t, r, b);
    dc->SelectObject(old);
}

} // namespace

// Online, the block holds codes, so the entry is looked up in the store and turned into its
// number; offline the list holds numbers already. A kind or row out of range, a missing store and
// an unknown code all give -1, and a -1 in the offline list is passed on as it is.
int16_t ZhSortEntryStock(bool online, int kind, int row, const ZhSortLocalLists& local,
                         const std::array<RankingPageBlock, kZhSortKinds>& table)
{
    if (kind < 0 || kind >= kZhSortKinds || row < 0 || row >= kZhSortMaxRows)
        return -1;
    if (!online)
        return local[static_cast<size_t>(kind)][static_cast<size_t>(row)];
    CStockDataStore* store = StockStore();
    StockRecord* s = ZhSortBlockStock(table[static_cast<size_t>(kind)], row);
    return s && store ? store->GetNumberOf(s) : -1;
}

// Rows are walked from the top at a pitch of 20 pixels: with firstRow 22, row 2 starts 62 below
// the panel's top. A row draws its name, then the mark and the selection frame, then price and
// value, so one lacking a price still shows its name and frame.
void PaintZhSortPanel(CDC* dc, const RECT& r, int kind, const char* title, const ZhSortPanelGeometry& g,
                      const std::array<int16_t, kZhSortMaxRows>& local, const RankingPageBlock& block)
{
    CGdiResourceSet& gdi = GdiResources();
    CStockDataStore* store = StockStore();
    if (g.centredTitle) {
        const RECT tr{r.left, r.top + 2, r.right, r.top + 22};
        gdi.TextOutRectF(nullptr, dc, tr, SchemeColour(kSlotTitle), DT_CENTER | DT_SINGLELINE, "%s", ConvertText(title));
    } else {
        gdi.TextOutF(nullptr, dc, r.left + 50, r.top + 2, SchemeColour(kSlotTitle), "%s", ConvertText(title));
    }
    // The title is already drawn, so offline kinds 3 and 4 keep a heading with no rows under it.
    if (!store || (!g.online && (kind == 3 || kind == 4)))
        return;
    const int W = r.right - r.left;
    const int n = g.online ? std::min(block.count, g.rows) : g.rows;
    for (int i = 0; i < n && i < kZhSortMaxRows; ++i) {
        const int y = r.top + g.firstRow + 20 * i;
        StockRecord* s = nullptr;
        float price = kZhSortNone, value = kZhSortNone, reference = 0.0f;
        QuoteSnapshot q{};
        if (g.online) {
            s = ZhSortBlockStock(block, i);
            if (!s) {
                // A skipped entry leaves its 20 pixel slot blank, so later rows stay at their own
                // index and still match selectedRow.
                if (g.stopAtMissing)
                    break;
                continue;
            }
            price = RankingPrice(block, i);
            value = RankingValue(block, i);
            reference = store->GetPrevClose(s);
        } else {
            const int16_t number = local[static_cast<size_t>(i)];
            s = number >= 0 ? store->GetStock(number) : nullptr;
            if (!s)
                break;
            store->GetQuote(s, &q);
            price = q.last;
            reference = q.prevClose;
            value = GetRankValue(ZhSortValueType(kind), number);
        }
        SIZE nameSize{};
        // Names are in the display script since the table was loaded.
        gdi.TextOutSpacedF(&nameSize, dc, r.left + g.nameX, y, SchemeColour(IsInFavourites(s) ? 32 : 30), "%.16s",
                           s->name);
        const CSize mark = DrawStockMarkSymbol(s, dc, r.left + g.nameX + nameSize.cx, y, 0, 0, nullptr);
        if (i == g.selectedRow) {
            CPen* old = gdi.SelectPen(dc, 22);
            const int textHeight = nameSize.cy > 0 ? nameSize.cy : 12;
            ZhSortFrame(dc, r.left + g.frameLeft, y - 1, r.left + 6 + nameSize.cx + (s->mark ? mark.cx : 0),
                        y + textHeight + g.frameBottom);
            gdi.RestorePen(dc, old);
        }
        if (IsRankingNone(price) || price < 0.0001f)
            continue;
        const int decimals = GetPriceDecimals(s);
        gdi.DrawPriceNumber(nullptr, dc, r.left + g.priceX, y, price, reference, decimals, g.priceWidth, 0);
        if (IsRankingNone(value))
            continue;
        // The value is placed by two thirds of the panel's width: a panel 300 wide gives 195.
        const int vx = r.left + 2 * W / 3 - 5;
        switch (ZhSortColumnOf(kind)) {
        case ZhSortColumn::Signed: gdi.DrawPriceNumber(nullptr, dc, vx, y, value, 0.0f, 2, g.valueWidth, 1); break;
        case ZhSortColumn::Plain:
            gdi.TextOutRightF(nullptr, dc, vx, y, SchemeColour(kSlotChartText), g.valueWidth, "%9.2f", value);
            break;
        case ZhSortColumn::Amount:
            gdi.TextOutRightF(nullptr, dc, vx, y, SchemeColour(kSlotChartText), g.valueWidth, "%s",
                              FormatAmountShort(value));
            break;
        }
    }
}

CUnit* MakeZhSortUnit(const UnitCreateInfo& info) { return new (std::nothrow) CZhSortUnit(&info); }

CZhSortUnit::CZhSortUnit(const UnitCreateInfo* info) : CUnit(info)
{
    BuildTitles();
    LoadList();
    // 0 is a valid security number, so an empty entry is marked with -1.
    for (auto& l : m_local)
        l.fill(-1);
    std::memset(m_table.data(), 0, sizeof m_table);
    m_selected = m_list.empty() ? -1 : 0;
}

CZhSortUnit::~CZhSortUnit() = default;

void CZhSortUnit::LoadList() { m_list = LoadZhSortStocks(m_choice); }

void CZhSortUnit::GetSettings(int* layoutSize, std::string* arrangement, int* choice) const
{
    if (layoutSize)
        *layoutSize = m_layoutSize;
    if (arrangement)
        *arrangement = FormatArrangement(m_arrangement);
    if (choice)
        *choice = m_choice;
}

void CZhSortUnit::ApplySettings(int layoutSize, const char* arrangement, int choice)
{
    m_layoutSize = CheckedLayoutSize(layoutSize);
    m_arrangement = ParseArrangement(arrangement);
    const int c = CheckedChoice(choice);
    // Only a different choice reloads the list and moves the selection back to the first cell.
    // Nothing is asked for or painted here; that is left to the caller.
    if (c != m_choice) {
        m_choice = c;
        LoadList();
        m_selected = m_list.empty() ? -1 : 0;
    }
}

int CZhSortUnit::GetCurrentStock() const
{
    if (m_selected < 0 || m_rows <= 0)
        return -1;
    // With 6 rows per panel, cell 14 is kind 2, row 2.
    return ZhSortEntryStock(TableState().online, m_selected / m_rows, m_selected % m_rows, m_local, m_table);
}

// Paint is what fills m_rects, so hits follow the last painted layout; before that the rectangles
// are empty.
int CZhSortUnit::HitTestCell(int x, int y) const
{
    return HitTestZhSort(m_rects, m_rows, static_cast<int>(m_list.size()), x, y, 18, m_rows);
}

int CZhSortUnit::TitleBarHeight() const
{
    CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
    if (!dc)
        return 0;
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
    // The same sum as the H in Paint, in the same font; were they to differ, Refresh could ask for
    // another row count than Paint shows.
    const int H = dc->GetTextExtent(ConvertText("深沪")).cy + 8;
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
    ownerView->ReleaseUnitDC(dc);
    return H;
}

void CZhSortUnit::TakeRows(int rows)
{
    if (rows == m_rows || rows <= 0)
        return;
    // Kind and row are taken apart with the old m_rows, so this comes before the assignment. Going
    // from 6 rows to 4, cell 14 (kind 2, row 2) becomes 2 * 4 + 2 = 10, and cell 17 (kind 2, row
    // 5) is held to the last row, 11.
    if (m_selected >= 0 && m_rows > 0)
        m_selected = m_selected / m_rows * rows + std::min(m_selected % m_rows, rows - 1);
    m_rows = rows;
}

void CZhSortUnit::Refresh()
{
    BuildTitles();
    // Ask for as many rows as the panels show now: the rows of the last
    // paint are those of another size (6 before the first), and the next
    // refresh would come only with the timer.
    const int width = clientRect.right - clientRect.left, height = clientRect.bottom - clientRect.top;
    if (const int H = width > 0 && height > 0 ? TitleBarHeight() : 0; H > 0)
        TakeRows(LayoutZhSortUnit(m_layoutSize, m_arrangement, width, height, H, m_rows).rows);
    CHqProtocol* proto = HqProtocol();
    if (TableState().online) {
        if (!proto)
            return;
        if (HqServer().NewerListProtocol())
            HqServer().listProtocol = ZhSortPeriod();
        const QuoteRequest req = BeginRequest(kZhSortReplySub, m_timerRefresh ? kRequestModeAuto : kRequestModeUser);
        if (proto->ReqRankingPage(req, m_choice, m_rows))
            ++requests;
        // A refresh not caused by the timer starts the wait afresh; a timer one leaves the running
        // timer alone. The interval is in milliseconds, twice the setting: 5 seconds gives 10000.
        if (!m_timerRefresh) {
            const HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
            if (owner) {
                KillTimer(owner, kZhSortTimer);
                SetTimer(owner, kZhSortTimer, static_cast<UINT>(ChartHqRefreshSeconds() * 2000));
            }
        }
        return;
    }
    // Offline there is no reply to wait for: m_local is ready on return, but a caller still has to
    // paint it.
    RankOffline(m_list, m_rows, &m_local);
}

int CZhSortUnit::KeyDown(uint32_t key)
{
    if (key == kZhKeyEnter)
        return 1;
    if (m_selected < 0 || (key != kZhKeyLeft && key != kZhKeyRight && key != kZhKeyUp && key != kZhKeyDown))
        return 0;
    m_selected = StepZhSortUnitCell(m_selected, static_cast<int>(key), m_layoutSize, m_rows);
    Paint();
    return 1;
}

void CZhSortUnit::ShowMenu(int x, int y)
{
    CNewMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(CNewMenu::MF_STRING, kZhSortCmdOptions, ConvertText("选项"));
    CNewMenu& markets = menu.AppendPopup(ConvertText("市场"));
    for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13}) {
        // The command number carries the choice: 12 becomes 225 + 12 = 237.
        const UINT id = kZhSortCmdChoiceBase + static_cast<UINT>(c);
        markets.AppendMenu(CNewMenu::MF_STRING, id, ConvertText(ZhSortMarketName(c)));
        markets.CheckMenuItem(id, c == m_choice);
    }
    QPoint global(rect.left + x, rect.top + y);
    const HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    if (plat::Wnd* w = plat::FromHandle(owner); w && w->widget())
        global = w->widget()->mapToGlobal(global);
    menu.TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, global.x(), global.y(), owner);
}

// A reloading paint asks the ranking again itself; the view does not count
// the paint as the unit's.
bool CZhSortUnit::OnPaint(bool reload)
{
    // Offline this ranks anew before the drawing; online the paint still shows the previous table
    // until the reply comes.
    if (reload)
        Refresh();
    Paint();
    return false;
}

int CZhSortUnit::OnKey(uint32_t key) { return KeyDown(key) ? 1 : -1; }

int CZhSortUnit::OnTimer(uint32_t id)
{
    // A tick during a download is dropped; the timer stays set, so a later tick does the work.
    if (id == kZhSortTimer && !DownloadFlags().downloading) {
        // The flag is up just around this call: it makes Refresh send the automatic mode and leave
        // the timer running.
        m_timerRefresh = 1;
        Refresh();
        Paint();
        m_timerRefresh = 0;
    }
    return 0;
}

int CZhSortUnit::OnReply(int sub)
{
    if (sub == kZhSortReplySub) {
        const uint8_t* body = nullptr;
        int length = 0;
        CHqProtocol* proto = HqProtocol();
        if (proto && TickReplyBody(0, &body, &length))
            proto->GetRankingPage(body, length, m_table.data());
        Paint();
    }
    return 0;
}

int CZhSortUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case 20:
        return 1;
    case kZhSortMsgTitles:
        BuildTitles();
        Refresh();
        Paint();
        break;
    case kZhSortMsgChoice:
        // SetChoice has to come before this message, because LoadList reads m_choice. The
        // selection starts over, since it pointed into the ranking of the old choice.
        LoadList();
        m_selected = m_list.empty() ? -1 : 0;
        Refresh();
        Paint();
        break;
    case UM_MOUSEFIRST + 1:
    case UM_MOUSEFIRST + 3: {
        // The owner view's point, made relative to the unit.
        const int x = static_cast<int16_t>(lParam & 0xFFFF) - rect.left;
        const int y = static_cast<int16_t>(lParam >> 16) - rect.top;
        const int hit = HitTestCell(x, y);
        if (hit >= 0) {
            m_selected = hit;
            // Message + 3 only moves the selection; the repaint and the menu icon answer to + 1
            // alone. Both go on to BaseMessage.
            if (message == UM_MOUSEFIRST + 1)
                Paint();
        } else if (message == UM_MOUSEFIRST + 1 && y >= 5 && y <= 16 && x > m_menuIconX && x < m_menuIconX + 13) {
            ShowMenu(x, y);
        }
        break;
    }
    case UM_GET_STOCK:
        return GetCurrentStock();
    case kZhSortMsgRefresh:
        Refresh();
        break;
    default:
        break;
    }
    return BaseMessage(message, wParam, lParam);
}

void CZhSortUnit::Paint()
{
    PaintThroughBitmap([this](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        const int width = clientRect.right - clientRect.left, height = clientRect.bottom - clientRect.top;
        if (gdi.IsBuilt())
            gdi.FillSolid(dc, 0, 0, width, height, gdi.BrushColour(6));
        dc->SetBkMode(TRANSPARENT);
        CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
        CPen* oldPen = gdi.SelectPen(dc, 0);
        const int H = dc->GetTextExtent(ConvertText("深沪")).cy + 8;
        char caption[64];
        std::snprintf(caption, sizeof caption, "综合排名 - %s", ZhSortMarketName(m_choice));
        const RECT bar{0, 0, width, H};
        gdi.TextOutRectF(nullptr, dc, bar, SchemeColour(kSlotTitle), DT_CENTER | DT_VCENTER | DT_SINGLELINE, "%s",
                         ConvertText(caption));
        // The menu icon: a small framed arrow.
        m_menuIconX = width - 20;
        ZhSortFrame(dc, m_menuIconX, 3, m_menuIconX + 13, 16);
        const POINT arrow[3] = {{m_menuIconX + 3, 7}, {m_menuIconX + 10, 7}, {m_menuIconX + 6, 12}};
        dc->Polygon(arrow, 3);
        DrawLine(dc, 0, H, width, H);

        const ZhSortUnitLayout layout = LayoutZhSortUnit(m_layoutSize, m_arrangement, width, height, H, m_rows);
        m_rects = layout.rects;
        // Comes before the panels are drawn, since g.rows and selectedRow below are worked out
        // from m_rows.
        TakeRows(layout.rows);
        if (layout.panels) {
            // Whole division drops the remainder: 500 pixels in 3 columns put the lines at 166 and
            // 332.
            const int d = m_layoutSize, w = width / d, h = (height - H) / d;
            for (int j = 1; j < d; ++j)
                DrawLine(dc, 0, H + j * h, width, H + j * h);
            for (int i = 1; i < d; ++i)
                DrawLine(dc, i * w, H, i * w, height);
            CPen* framePen = gdi.SelectPen(dc, 22);
            const bool online = TableState().online;
            for (int k = 0; k < kZhSortKinds; ++k) {
                const RECT& r = m_rects[static_cast<size_t>(k)];
                // k is a kind, not a position; the arrangement has already gone into m_rects, and
                // a kind with an empty rectangle is left out.
                if (r.right <= r.left)
                    continue;
                ZhSortPanelGeometry g;
                g.rows = m_rows;
                g.online = online;
                const int W = r.right - r.left;
                g.priceX = W / 3;
                g.priceWidth = W / 3;
                g.valueWidth = W / 3;
                g.selectedRow = m_selected >= 0 && m_selected / m_rows == k ? m_selected % m_rows : -1;
                PaintZhSortPanel(dc, r, k, m_titles[static_cast<size_t>(k)].data(), g, m_local[static_cast<size_t>(k)],
                                 m_table[static_cast<size_t>(k)]);
            }
            gdi.RestorePen(dc, framePen);
        }
        gdi.RestorePen(dc, oldPen);
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
    });
}
