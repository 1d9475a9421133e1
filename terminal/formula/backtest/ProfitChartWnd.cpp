/*
 * Draws the running sum of trade profits as candles, with the traded amounts as bars below, and
 * lets keys and mouse walk through the entries. SetData stores the entries and their sums;
 * DrawChart lays out the visible part and records each entry's pixel position, which the averages,
 * cross-hair, hover test and arrow keys then read. Painting has two layers: Render draws the chart
 * into m_saved, and Composed puts the cross-hair or trade text on a copy. Whatever changes the
 * chart itself must go through Repaint, while a change of the overlay needs only update().
 */
#include "terminal/formula/backtest/ProfitChartWnd.h"

#include "terminal/formula/backtest/TradeDetailDlg.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/market/StockDataStore.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A COLORREF keeps red in its lowest byte, then green, then blue: 0x000000FF is pure red.
QColor ChartColour(int slot)
{
    const COLORREF c = SchemeColour(slot);
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

QColor ChartColourRef(COLORREF c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

QString ChartText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// A negative number, a missing store or an unknown security gives an empty name.
std::string SecurityName(int32_t number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* rec = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    return rec ? std::string(rec->name, strnlen(rec->name, sizeof rec->name)) : std::string();
}

// Multiplied as doubles, then cut to whole units: 150 shares at 10.25 are 1537.5 and count as
// 1537.
int64_t EntryAmount(const TradeRecord& r) { return int64_t(std::trunc(double(r.shares) * double(r.price))); }

} // namespace

// Strong focus brings the keys here, and mouse tracking brings moves without a pressed button,
// which the hover needs. The widget can be opaque because paintEvent covers all of it with the
// composed image.
CProfitChartWnd::CProfitChartWnd(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CProfitChartWnd::~CProfitChartWnd() = default;

// The entries come out of the map in key order, which becomes their order on the chart. m_sums
// holds the total up to and including each entry: profits of 5, -2 and 4 give 5, 3 and 7.
// m_positions must stay as long as m_entries, since both are indexed by entry. The view returns to
// the first entry without cross-hair or hover.
void CProfitChartWnd::SetData(const std::map<int32_t, TradeRecord>& entries, const std::vector<TradeRecord>& trades)
{
    m_entries.assign(entries.begin(), entries.end());
    m_trades = trades;
    m_positions.assign(m_entries.size(), ChartPoint{});
    m_sums.clear();
    double sum = 0;
    for (const auto& e : m_entries) {
        sum += double(e.second.profitPercent);
        m_sums.push_back(sum);
    }
    m_first = 0;
    m_cross = -1;
    m_hoverShown = false;
    m_hoverEntry = -1;
    Repaint();
}

double CProfitChartWnd::SumThrough(int i) const { return i >= 0 && size_t(i) < m_sums.size() ? m_sums[size_t(i)] : 0; }

// Marks the saved chart as stale. A plain update() would reuse it and redraw only the overlay.
void CProfitChartWnd::Repaint()
{
    m_dirty = true;
    update();
}

void CProfitChartWnd::resizeEvent(QResizeEvent*) { m_dirty = true; }

// Draws the chart without any overlay and raises the generation, by which Composed sees that its
// copy is out of date. The size is at least 1 x 1, because an empty QImage cannot be painted on.
void CProfitChartWnd::Render()
{
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (m_saved.size() != size)
        m_saved = QImage(size, QImage::Format_RGB32);
    m_saved.fill(ChartColour(kSlotBackground));
    QPainter p(&m_saved);
    p.setFont(font());
    DrawChart(p);
    m_dirty = false;
    ++m_generation;
}

// Renders the chart first if it is stale, then brings the copy up to date and draws the overlay on
// it. As long as the chart is unchanged, only the rectangles the last overlay covered are restored
// from m_saved, so moving the cross-hair does not draw the whole chart again.
const QImage& CProfitChartWnd::Composed()
{
    if (m_dirty || m_saved.size() != size().expandedTo(QSize(1, 1)))
        Render();
    if (m_composedGeneration != m_generation || m_composed.size() != m_saved.size()) {
        m_composed = m_saved.copy();
        m_composedGeneration = m_generation;
        // A fresh copy carries no overlay, so there is nothing left to restore.
        m_covered.clear();
    }
    QPainter p(&m_composed);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : m_covered)
        p.drawImage(r, m_saved, r);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_covered.clear();
    p.setFont(font());
    // The cross-hair wins over the hover text; the two are never drawn together.
    if (m_cross >= 0)
        DrawCrossHair(p, &m_covered);
    else if (m_hoverShown && m_hoverEntry >= 0)
        DrawTradeInfo(p, m_hoverEntry, &m_covered);
    return m_composed;
}

void CProfitChartWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Composed());
}

// Besides drawing, this sets the frame rectangles, the scales and the positions of the visible
// entries, so nothing that reads them is right before the first rendering.
void CProfitChartWnd::DrawChart(QPainter& p)
{
    const QFontMetrics fm(p.font());
    const double avg = fm.averageCharWidth(), ch = fm.height();
    const int w = width(), h = height();
    const int left = int(2 * avg + 0.07 * w), top = int(0.1 * h), right = int(0.96 * w),
              bottom = int(0.97 * h - 2 * ch);
    m_frame = QRect(QPoint(left, top), QPoint(right, bottom));
    const int split = int(bottom * m_split);
    m_upper = QRect(QPoint(left, top), QPoint(right, split));
    m_lower = QRect(QPoint(left, split), QPoint(right, bottom));
    p.setPen(QPen(ChartColour(kSlotAxes), 1));
    p.setBrush(Qt::NoBrush);
    // One pixel is taken off because drawRect draws its right and bottom line one pixel beyond the
    // rectangle's size.
    for (const QRect& r : {m_frame, m_upper, m_lower})
        p.drawRect(QRect(r.topLeft(), r.bottomRight() - QPoint(1, 1)));

    // Captions.
    p.setPen(ChartColour(14));
    const int capLeft = int(left - 0.07 * w - 1.5 * avg);
    p.drawText(QRect(QPoint(capLeft, top), QPoint(left, bottom)), Qt::AlignLeft | Qt::AlignTop,
        ChartText("累\r\n计\r\n盈\r\n亏\r\n(%)").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    p.drawText(QRect(QPoint(capLeft, int(m_lower.top() + 0.6 * ch)), QPoint(left, bottom)), Qt::AlignLeft | Qt::AlignTop,
        ChartText("成\r\n交\r\n额\r\n(万元)").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    p.drawText(QPoint(int(right - 3.5 * avg), int(bottom + 8 + fm.ascent())), ChartText("交易(次)"));
    DrawKeyHelp(p);

    const int count = VisibleCount();
    if (count <= 0)
        return;
    // One step more than there are entries leaves room at both edges: 4 entries on a width of 1000
    // stand at 200, 400, 600 and 800.
    const double step = double(right - left) / (count + 1);
    // Scales over the visible entries.
    double mn = m_sums[size_t(m_first)] - Entry(m_first).profitPercent, mx = mn;
    int64_t maxAmount = 0;
    for (int k = 0; k < count; ++k) {
        const int i = m_first + k;
        // A candle opens at the sum before its entry. With a sum of 12 and a profit of 5 it opens
        // at 7 and closes at 12; a best of 8 and a worst of -2 put its wick at 15 and 5.
        const double open = m_sums[size_t(i)] - Entry(i).profitPercent;
        mn = std::min(mn, open + Entry(i).worstPercent);
        mx = std::max(mx, open + Entry(i).bestPercent);
        maxAmount = std::max(maxAmount, EntryAmount(Entry(i)));
    }
    // Five points of margin on each side: a lowest of 5 and a highest of 15 give a scale from 0 to
    // 20. The check below keeps the divisor of scale above zero.
    m_lo = int(std::trunc(mn - 5));
    m_hi = int(std::trunc(mx + 5));
    if (m_hi <= m_lo)
        m_hi = m_lo + 1;
    const double scale = (m_upper.height() - 2 * ch) / double(m_hi - m_lo);
    auto yOf = [&](double v) { return int(std::trunc(m_upper.bottom() - (v - m_lo) * scale)); };
    // Every amount below 1 would make the top 0: it is at least 1.
    m_amountTop = std::max<int64_t>(1, int64_t(std::trunc(1.1 * double(maxAmount))));
    const double amountRoom = m_lower.height() - 1.5 * ch;
    auto amountY = [&](int64_t a) { return int(std::trunc(m_lower.bottom() - double(a) * amountRoom / double(m_amountTop))); };

    // Percent grid and labels.
    const int every = 5 * ((m_hi - m_lo) / 50 + 1);
    const double dot = std::max(1.0, m_upper.width() / 62.0);
    for (int level = m_lo; level < m_hi; ++level) {
        if (level % every)
            continue;
        const int y = yOf(level);
        p.setPen(ChartColour(14));
        for (double x = m_upper.left(); x < m_upper.right(); x += dot)
            p.drawPoint(int(x), y);
        const QString label = QString::number(level);
        p.drawText(QRect(0, y - 4 - fm.height(), m_upper.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignBottom, label);
    }
    for (int j = 0; j < 5; ++j) {
        const int y = int(std::trunc(m_lower.bottom() - j * 0.2 * amountRoom));
        p.setPen(ChartColour(14));
        // Dividing by 50000 joins the five steps of the scale with the unit of 10,000: for a top
        // of 1,100,000 the label at j = 4 is 88.
        p.drawText(QRect(0, y - fm.height(), m_lower.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignBottom,
            QString::number(j * m_amountTop / 50000));
    }

    // Candles and amount bars.
    const int half = 60 / std::max(1, m_visible) + 1;
    // Keeps the numbers below the axis to twenty at the most: 45 entries are numbered at every
    // third.
    const int tickEvery = count / 20 + 1;
    for (int k = 0; k < count; ++k) {
        const int i = m_first + k;
        const TradeRecord& r = Entry(i);
        const double open = m_sums[size_t(i)] - r.profitPercent, close = m_sums[size_t(i)];
        ChartPoint& pt = m_positions[size_t(i)];
        pt.x = int(std::trunc((k + 1) * step + left));
        pt.openY = yOf(open);
        pt.closeY = yOf(close);
        pt.highY = yOf(open + r.bestPercent);
        pt.lowY = yOf(open + r.worstPercent);
        pt.amountY = amountY(EntryAmount(r));
        const bool up = close > open, down = close < open;
        // An entry without profit or loss takes the rising colour and is drawn as a flat line.
        const QColor colour = ChartColour(down ? kSlotFalling : kSlotRising);
        p.setPen(QPen(colour, 1));
        if (up || down) {
            const int y1 = std::min(pt.openY, pt.closeY), y2 = std::max(pt.openY, pt.closeY);
            if (2 * half + 1 < 3)
                p.drawLine(pt.x, y1, pt.x, y2);
            else
                p.fillRect(QRect(QPoint(pt.x - half, y1), QPoint(pt.x + half, y2)), colour);
        } else {
            p.drawLine(pt.x - half, pt.closeY, pt.x + half, pt.closeY);
        }
        p.drawLine(pt.x, pt.highY, pt.x, pt.lowY);
        p.fillRect(QRect(QPoint(pt.x - half, pt.amountY), QPoint(pt.x + half, m_lower.bottom() - 1)), colour);
        if (k % tickEvery == 0) {
            p.setPen(ChartColour(kSlotAxes));
            p.drawLine(pt.x, m_upper.bottom(), pt.x, m_upper.bottom() - 4);
            p.setPen(ChartColour(kSlotChartText));
            p.drawText(QPoint(pt.x - 3, bottom + 8 + fm.ascent()), QString::number(m_first + k + 1));
        }
    }
    // The averages read the pixel positions stored by the loop above, so they have to come after
    // it.
    DrawProfitAverages(p, 5, SchemeColour(12));
    DrawProfitAverages(p, 10, SchemeColour(13));
    DrawProfitAverages(p, 20, SchemeColour(14));
    DrawAmountAverages(p, 5, SchemeColour(12));
    DrawAmountAverages(p, 10, SchemeColour(13));

    // First and last visible dates.
    const int W = fm.horizontalAdvance(ChartText("9999年99月99日"));
    auto dateText = [](const TradeRecord& r) {
        char text[40];
        std::snprintf(text, sizeof text, "%d年%d月%d日", r.Year(), r.Month(), r.Day());
        return ChartText(text);
    };
    p.setPen(ChartColour(kSlotUnchanged));
    const int dateTop = int(bottom + 16 + 0.5 * ch), dateBottom = int(bottom + 16 + 2 * ch);
    p.drawText(QRect(QPoint(int(left - 0.6 * W), dateTop), QPoint(int(left + 0.7 * W), dateBottom)),
        Qt::AlignRight | Qt::AlignBottom, dateText(Entry(m_first)));
    p.drawText(QRect(QPoint(int(right - 0.7 * W), dateTop), QPoint(int(right + 0.6 * W), dateBottom)),
        Qt::AlignLeft | Qt::AlignBottom, dateText(Entry(m_first + count - 1)));
}

// Belongs to the saved chart and fills the strip above the frame, where DrawTradeInfo later paints
// over it. It comes back when Composed restores that strip.
void CProfitChartWnd::DrawKeyHelp(QPainter& p)
{
    const int l = (m_upper.left() + m_upper.right()) / 4, r = m_upper.right();
    const int mid = m_upper.top() / 2;
    p.setPen(ChartColour(kSlotChartText));
    p.drawText(QRect(QPoint(l, 0), QPoint(r, mid)), Qt::AlignLeft | Qt::AlignBottom,
        ChartText("→右移 ←左移 Ctrl+→快速右移 Ctrl+←快速左移 ↓缩小 ↑放大"));
    p.drawText(QRect(QPoint(l, mid), QPoint(r, m_upper.top())), Qt::AlignLeft | Qt::AlignBottom,
        ChartText("Enter显示明细 Esc隐藏十字光标 Home移至起始日期 End移至终结日期"));
}

// Averages the stored pixel heights instead of the percentages, which needs no scale here. Near
// the start of the list fewer entries are taken: with m_first at 0 and j at 2, the average of 5
// uses three. A stored height of 0 counts as no position, and the current entry's own height
// stands in for it.
void CProfitChartWnd::DrawProfitAverages(QPainter& p, int period, COLORREF colour)
{
    const int count = VisibleCount();
    p.setPen(QPen(ChartColourRef(colour), 1));
    QPoint last;
    for (int j = 0; j < count; ++j) {
        const int n = std::min(period - 1, std::max(j, m_first));
        double sum = 0;
        for (int k = 0; k <= n; ++k) {
            const int i = m_first + j - k;
            const int y = i >= 0 ? m_positions[size_t(i)].closeY : 0;
            sum += y ? y : m_positions[size_t(m_first + j)].closeY;
        }
        const QPoint pt(m_positions[size_t(m_first + j)].x, int(sum / (n + 1)));
        if (j)
            p.drawLine(last, pt);
        last = pt;
    }
}

void CProfitChartWnd::DrawAmountAverages(QPainter& p, int period, COLORREF colour)
{
    const int count = VisibleCount();
    p.setPen(QPen(ChartColourRef(colour), 1));
    QPoint last;
    for (int j = 0; j < count; ++j) {
        const int n = std::min(period - 1, std::max(j, m_first));
        double sum = 0;
        for (int k = 0; k <= n; ++k) {
            const int i = m_first + j - k;
            const int y = i >= 0 ? m_positions[size_t(i)].amountY : 0;
            sum += y ? y : m_positions[size_t(m_first + j)].amountY;
        }
        const QPoint pt(m_positions[size_t(m_first + j)].x, int(sum / (n + 1)));
        if (j)
            p.drawLine(last, pt);
        last = pt;
    }
}

// Writes an entry's details over the key help and the top line of both panels. Each place is
// filled with the background first, as the text would otherwise mix with the chart. The filled
// rectangles are reported through covered, which may be null; a new text area has to be added
// there too, or its pixels stay behind when the overlay moves.
void CProfitChartWnd::DrawTradeInfo(QPainter& p, int entry, std::vector<QRect>* covered) const
{
    if (entry < 0 || entry >= Total())
        return;
    const TradeRecord& r = Entry(entry);
    const QFontMetrics fm(p.font());
    const double ch = fm.height();
    p.setPen(ChartColour(r.profitPercent > 0.0001f ? kSlotRising : kSlotFallingText));
    const int l = (m_upper.left() + m_upper.right()) / 4 - 8 * fm.averageCharWidth();
    const int mid = m_upper.top() / 2;
    char text[256];
    const QString name = plat::DecodeText(950, SecurityName(r.security).c_str());
    const QRect band(QPoint(std::max(0, l - 4), 0), QPoint(m_upper.right(), m_upper.top() - 1));
    p.fillRect(band, ChartColour(kSlotBackground));
    p.drawText(QRect(QPoint(std::max(0, l), 0), QPoint(m_upper.right(), mid)), Qt::AlignLeft | Qt::AlignBottom,
        ChartText("股票:") + name);
    std::snprintf(text, sizeof text, "时间:%d-%d-%d", r.Year(), r.Month(), r.Day());
    p.drawText(QRect(QPoint(std::max(0, l), mid), QPoint(m_upper.right(), m_upper.top())), Qt::AlignLeft | Qt::AlignBottom,
        ChartText(text));
    // The last figure is the running sum through this entry, not the total of the whole list.
    std::snprintf(text, sizeof text, "本次盈亏:%.2f%% ,最大盈亏:%.2f%%, 最小盈亏:%.2f%%, 总盈亏:%.2f%%", double(r.profitPercent),
        double(r.bestPercent), double(r.worstPercent), SumThrough(entry));
    const QRect upperLine(m_upper.left() + 2, m_upper.top() + 1, m_upper.width() - 4, int(1.5 * ch));
    p.fillRect(upperLine, ChartColour(kSlotBackground));
    p.drawText(upperLine, Qt::AlignLeft | Qt::AlignVCenter, ChartText(text));
    std::snprintf(text, sizeof text, "成交额:%lld元", static_cast<long long>(EntryAmount(r)));
    const QRect lowerLine(m_lower.left() + 2, m_lower.top() + 1, m_lower.width() - 4, int(1.5 * ch));
    p.fillRect(lowerLine, ChartColour(kSlotBackground));
    p.drawText(lowerLine, Qt::AlignLeft | Qt::AlignVCenter, ChartText(text));
    if (covered) {
        covered->push_back(band);
        covered->push_back(upperLine);
        covered->push_back(lowerLine);
    }
}

// m_cross counts from the first visible entry, so the entry is m_first + m_cross. The lines are
// drawn before the trade text, whose filled boxes then cover the parts that cross them.
void CProfitChartWnd::DrawCrossHair(QPainter& p, std::vector<QRect>* covered) const
{
    const int entry = m_first + m_cross;
    if (m_cross < 0 || entry >= Total())
        return;
    const ChartPoint& pt = m_positions[size_t(entry)];
    p.setPen(QPen(ChartColour(kSlotChartText), 1));
    p.drawLine(m_frame.left(), pt.closeY, m_frame.right(), pt.closeY);
    p.drawLine(pt.x, m_frame.top(), pt.x, m_frame.bottom());
    if (covered) {
        // One pixel more on each side of the line, so that the restore takes in its whole width.
        covered->push_back(QRect(m_frame.left(), pt.closeY - 1, m_frame.width() + 1, 3));
        covered->push_back(QRect(pt.x - 1, m_frame.top(), 3, m_frame.height() + 1));
    }
    DrawTradeInfo(p, entry, covered);
}

// Looks from the end for the record equal to the entry and walks back over the records of kind 1
// directly before it. The first record of another kind ends the walk; kind 1 records of other
// securities are passed over. For kind 1 of A, kind 1 of B, then the entry of A, the group is the
// first and the last. The order of m_trades is kept, and the group is empty if no record matches.
std::vector<TradeRecord> CProfitChartWnd::TradeGroup(int entry) const
{
    std::vector<TradeRecord> group;
    if (entry < 0 || entry >= Total())
        return group;
    const TradeRecord& sale = Entry(entry);
    for (size_t i = m_trades.size(); i-- > 0;) {
        if (m_trades[i] != sale)
            continue;
        for (size_t k = i; k-- > 0;) {
            if (m_trades[k].kind != 1)
                break;
            if (m_trades[k].security == sale.security)
                group.insert(group.begin(), m_trades[k]);
        }
        group.push_back(m_trades[i]);
        break;
    }
    return group;
}

// Each call opens another window, and m_detail refers to the newest one only. The caption and the
// records are filled in before OnInitDialog, and the window is shown last.
void CProfitChartWnd::OpenTradeGroup(int entry)
{
    if (entry < 0 || entry >= Total())
        return;
    auto* dlg = new CTradeDetailDlg(window());
    dlg->captionText = SecurityName(Entry(entry).security) + ConvertText("单次");
    dlg->records = TradeGroup(entry);
    dlg->OnInitDialog();
    dlg->show();
    m_detail = dlg;
}

// Also called by CPerformanceChartDlg, which forwards its keys here. total and count describe the
// view before the key acts. Cases that move or zoom the view end in scroll(), while those that
// only move the cross-hair call update().
void CProfitChartWnd::OnKey(int key, bool ctrl)
{
    const int total = Total();
    const int count = VisibleCount();
    if (total == 0)
        return;
    // The hover is dropped because the entries shift away from under the mouse.
    auto scroll = [this] {
        m_hoverShown = false;
        Repaint();
    };
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_cross >= 0)
            OpenTradeGroup(m_first + m_cross);
        return;
    case Qt::Key_Escape:
        m_cross = -1;
        scroll();
        return;
    case Qt::Key_Home:
        m_first = 0;
        m_cross = 0;
        scroll();
        return;
    case Qt::Key_End:
        m_first = std::max(total - m_visible, 0);
        // Counted again here, as count was taken before m_first moved.
        m_cross = VisibleCount() - 1;
        scroll();
        return;
    case Qt::Key_Left:
        // Without a cross-hair the first press puts it on the last entry at or left of the mouse,
        // or on the first visible one if there is none.
        if (m_cross < 0) {
            int at = -1;
            for (int k = 0; k < count; ++k)
                if (m_positions[size_t(m_first + k)].x <= m_mouse.x())
                    at = k;
            m_cross = at >= 0 ? at : 0;
            m_hoverShown = false;
            update();
        } else if (m_cross == 0 && m_first > 0) {
            m_first -= ctrl ? std::min(m_first, 4) : 1;
            scroll();
        } else {
            m_cross = ctrl ? 0 : std::max(0, m_cross - 1);
            update();
        }
        return;
    case Qt::Key_Right:
        if (m_cross < 0) {
            int at = -1;
            for (int k = count - 1; k >= 0; --k)
                if (m_positions[size_t(m_first + k)].x >= m_mouse.x())
                    at = k;
            // The mirror of Key_Left: the first entry at or right of the mouse, else the last
            // visible one.
            m_cross = at >= 0 ? at : count - 1;
            m_hoverShown = false;
            update();
        } else if (m_cross == count - 1 && m_first + m_visible < total) {
            // Ctrl moves by four but not past the end: with 100 entries, m_first at 38 and 60
            // visible, it moves by 2.
            m_first += ctrl ? std::min(total - m_first - m_visible, 4) : 1;
            scroll();
        } else {
            m_cross = ctrl ? count - 1 : std::min(count - 1, m_cross + 1);
            update();
        }
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int entry = m_cross >= 0 ? m_first + m_cross : -1;
        // The share of the ten added or removed entries that falls on the left side, so that the
        // zoom centres on the cross-hair. On the 30th of 60 entries it is 30 / 60 * 10 = 5, and 5
        // is also used without a cross-hair.
        const int anchor = m_cross >= 0 ? int(std::trunc(double(m_cross + 1) / std::max(1, count) * 10)) : 5;
        if (key == Qt::Key_Up) {
            // Zooming in takes ten entries away but leaves at least 6, so 10 visible become 6. The
            // start is held back so that the last six entries can still fill the view.
            m_visible = std::max(m_visible - 10, 6);
            m_first = std::min(m_first + anchor, std::max(total - 6, 0));
        } else {
            m_visible = std::max(1, std::min(m_visible + 10, total));
            // Zooming out near the end pulls the start back, so that the view does not run past
            // the last entry.
            m_first = std::max(0, std::min(std::max(m_first - anchor, 0), total - m_visible));
        }
        if (entry >= 0) {
            // The cross-hair stays on its entry, which is kept in view.
            if (entry < m_first)
                m_first = entry;
            if (entry >= m_first + m_visible)
                m_first = entry - m_visible + 1;
            // m_cross is relative to m_first and has to be worked out again after the start has
            // moved.
            m_cross = entry - m_first;
        }
        scroll();
        return;
    }
    default: return;
    }
}

void CProfitChartWnd::keyPressEvent(QKeyEvent* e)
{
    OnKey(e->key(), (e->modifiers() & Qt::ControlModifier) != 0);
}

// The position is stored even while the cross-hair is up, since the arrow keys start from it once
// Esc has removed the cross-hair. The hover itself then rests. An entry is hit within 2 pixels of
// its closing point in both directions, and the first match from the left wins.
void CProfitChartWnd::OnMouseMovePoint(const QPoint& pos)
{
    m_mouse = pos;
    if (m_cross >= 0)
        return;
    const int end = std::min(m_first + m_visible, Total());
    for (int i = m_first; i < end; ++i) {
        const ChartPoint& pt = m_positions[size_t(i)];
        if (std::abs(pt.x - pos.x()) <= 2 && std::abs(pt.closeY - pos.y()) <= 2) {
            m_hoverEntry = i;
            m_hoverShown = true;
            setCursor(Qt::PointingHandCursor);
            update();
            return;
        }
    }
    // Repaints only when a hover text has to go, not at each move over empty space.
    if (m_hoverShown) {
        m_hoverShown = false;
        unsetCursor();
        update();
    }
}

void CProfitChartWnd::mouseMoveEvent(QMouseEvent* e) { OnMouseMovePoint(e->position().toPoint()); }

// The hover test is run again at the click itself, so a click counts even without a move before
// it. With the cross-hair up a click opens nothing, because every key that shows it also clears
// m_hoverShown.
void CProfitChartWnd::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    OnMouseMovePoint(e->position().toPoint());
    if (e->button() == Qt::LeftButton && m_hoverShown)
        OpenTradeGroup(m_hoverEntry);
}
