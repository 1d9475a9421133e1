#pragma once
// The back-test chart: one candle per closing trade date showing how the
// cumulative profit percentage moved with that trade, an amount bar per
// trade below, moving averages on both panes, a keyboard cross-hair, a hover
// box over each candle's close point and the trades of one sale on Enter or
// a click. The painted chart is kept as an image, so the cross-hair and the
// hover box only draw over a copy of it.

#include "terminal/formula/backtest/TradeSysTest.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

#include "terminal/formula/backtest/TradeDetailDlg.h"
class QPainter;

// Pixel positions of one entry, written by each paint for the visible ones.
struct ChartPoint {
    int32_t x, highY, openY, lowY, closeY, amountY;
};
static_assert(sizeof(ChartPoint) == 24);

class CProfitChartWnd : public QWidget {
public:
    explicit CProfitChartWnd(QWidget* parent = nullptr);
    ~CProfitChartWnd() override;

    void SetData(const std::map<int32_t, TradeRecord>& entries, const std::vector<TradeRecord>& trades);

    int Total() const { return int(m_entries.size()); }
    int First() const { return m_first; }
    int Visible() const { return m_visible; }
    int CrossHair() const { return m_cross; }
    int HoverEntry() const { return m_hoverShown ? m_hoverEntry : -1; }
    int VisibleCount() const { return std::max(0, std::min(Total() - m_first, m_visible)); }
    const std::vector<ChartPoint>& Positions() const { return m_positions; }
    QRect Frame() const { return m_frame; }
    QRect UpperPane() const { return m_upper; }
    QRect LowerPane() const { return m_lower; }
    // Scale of the last paint: the upper pane's lowest and highest percent
    // and the lower pane's top amount.
    int Low() const { return m_lo; }
    int High() const { return m_hi; }
    int64_t AmountTop() const { return m_amountTop; }
    // Cumulative sum of the profit percentages up to and including entry i.
    double SumThrough(int i) const;
    CTradeDetailDlg* LastDetail() const { return m_detail.data(); }
    // The records of one entry's trade: the buys, then the sale.
    std::vector<TradeRecord> TradeGroup(int entry) const;
    void OpenTradeGroup(int entry);
    // The keys of the table: Enter, Esc, Home, End and the arrows; ctrl as
    // the key state of Ctrl.
    void OnKey(int key, bool ctrl);
    // Paints now into the saved image (what a paint event shows).
    void Render();
    const QImage& Saved() const { return m_saved; }
    // The cross-hair or the hover box over the saved image (what a step
    // shows): only what the last overlay covered is copied back first.
    const QImage& Composed();
    // The hover step of a mouse move at a client point.
    void OnMouseMovePoint(const QPoint& p);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    const TradeRecord& Entry(int i) const { return m_entries[size_t(i)].second; }
    void DrawChart(QPainter& p);
    void DrawKeyHelp(QPainter& p);
    void DrawProfitAverages(QPainter& p, int period, COLORREF colour);
    void DrawAmountAverages(QPainter& p, int period, COLORREF colour);
    void DrawTradeInfo(QPainter& p, int entry, std::vector<QRect>* covered) const;
    void DrawCrossHair(QPainter& p, std::vector<QRect>* covered) const;
    void Repaint();

    QPointer<CTradeDetailDlg> m_detail;
    QImage m_saved;
    QImage m_composed;
    std::vector<QRect> m_covered; // what the overlay on m_composed drew over
    int m_generation = 0, m_composedGeneration = -1;
    bool m_dirty = true;
    int m_visible = 60;
    float m_split = 0.7f;
    QRect m_frame, m_upper, m_lower;
    int m_first = 0;
    int m_cross = -1;
    std::vector<std::pair<int32_t, TradeRecord>> m_entries;
    std::vector<double> m_sums; // cumulative percent through each entry
    std::vector<TradeRecord> m_trades;
    std::vector<ChartPoint> m_positions;
    bool m_hoverShown = false;
    int m_hoverEntry = -1;
    QPoint m_mouse;
    int m_lo = 0, m_hi = 0;
    int64_t m_amountTop = 1;
};
