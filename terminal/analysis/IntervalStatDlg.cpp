/*
 * Computes the figures for a run of K-line bars and shows them in a dialog. SetData must come
 * before OnInitDialog, as it copies the stock and bars that the later steps work on. From there,
 * and again after a date change, the same sequence runs: settle m_first and m_last, Compute into
 * m_result, ShowPickers, then ShowResult. For day-based periods the picked dates can also be
 * handed on to the stage ranking or the sector report, both of which close this dialog.
 */
#include "terminal/analysis/IntervalStatDlg.h"

#include "terminal/analysis/HisView.h"
#include "terminal/analysis/StageRankDlg.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/Format.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Dates are packed as year * 10000 + month * 100 + day: 20240315 splits into 2024, 3 and 15.
// IntervalStatDay packs them again.
QDate IntervalStatQDate(int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }
int32_t IntervalStatDay(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

std::string IntervalStatFormat(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string IntervalStatTrim(std::string s)
{
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    // A text of blanks only has no first non-blank, so it becomes empty instead of reaching substr
    // with npos.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string IntervalStatTime(const KLineBar& bar, bool dayBased)
{
    char text[32];
    if (dayBased) {
        const uint32_t d = static_cast<uint32_t>(bar.date);
        std::snprintf(text, sizeof text, "%u/%02u/%02u", d / 10000, d / 100 % 100, d % 100);
    } else {
        // Intraday bars carry no year here: month-day 315 and minute 570 give " 3/15/09:30".
        const unsigned md = bar.MonthDay(), minute = bar.Minute();
        std::snprintf(text, sizeof text, "%2u/%02u/%02u:%02u", md / 100, md % 100, minute / 60, minute % 60);
    }
    return text;
}

// The turnover of one bar, percent.
double IntervalStatTurnover(const StockRecord& stock, const KLineBar& bar, int period, bool index, bool lots)
{
    if (index)
        return 0;
    // The record's current share counts are the fallback; day-based bars ask the base info store
    // for the capital valid on the bar's own date, so older bars are not measured against today's
    // share count.
    float tradable = stock.tradableShares, total = stock.finance[FIN_ZGB];
    if (IsDayBasedPeriod(period))
        if (CBaseInfoStore* info = GetBaseInfoStore(StockStore()))
            info->GetCapitalAtDate(&stock, bar.date, &tradable, &total, stock.tradableShares, stock.finance[FIN_ZGB]);
    if (tradable <= 1)
        return 0;
    double volume = bar.volume;
    if (lots) {
        // For these kinds the volume is counted in lots and needs lotSize to become shares; only
        // the plain day period is converted, and other periods contribute 0.
        if (period != PERIOD_DAY)
            return 0;
        volume *= stock.lotSize;
    }
    // Tradable shares are in units of ten thousand, so multiplying by 100 already yields percent:
    // 5,000,000 shares traded against 10,000 units (100 million shares) is 5,000,000 / 1,000,000 =
    // 5 percent.
    return volume / (static_cast<double>(tradable) * 100.0);
}

} // namespace

IntervalStatResult ComputeIntervalStats(const StockRecord& stock, const KLineBar* bars, int count, int s, int e,
                                        int period)
{
    IntervalStatResult r;
    // Without bars the result keeps its defaults: empty texts, zero sums and count 0.
    if (!bars || count < 1)
        return r;
    s = std::clamp(s, 0, count - 1);
    e = std::clamp(e, 0, count - 1);
    const bool dayBased = IsDayBasedPeriod(period);
    const bool index = IsIndexStock(&stock) != 0;
    const std::string code(stock.code, strnlen(stock.code, sizeof stock.code));
    const int kind = GetStockKind(stock.market, code.c_str());
    const bool lots = kind == 1 || kind == 11;
    const bool three = GetPriceDecimals(&stock) == 3;

    // Change is measured from the close of the bar before the interval, so the first bar's own
    // move counts. For bars 3 to 7 that is the close of bar 2. At bar 0, or when that close is not
    // positive, the first bar's open stands in.
    const double ref = s >= 1 && bars[s - 1].close > 0.0001f ? bars[s - 1].close : bars[s].open;
    // Volumes add up in 64 bits: long intervals need no scale.
    double high = bars[s].high, low = bars[s].low, amount = bars[s].amount;
    uint64_t volume = bars[s].volume;
    double turnover = IntervalStatTurnover(stock, bars[s], period, index, lots);
    for (int i = s + 1; i <= e; ++i) {
        high = std::max(high, static_cast<double>(bars[i].high));
        low = std::min(low, static_cast<double>(bars[i].low));
        amount += bars[i].amount;
        volume += bars[i].volume;
        // Turnover is summed bar by bar, not derived from the total volume, because the tradable
        // capital may differ from one bar's date to the next.
        turnover += IntervalStatTurnover(stock, bars[i], period, index, lots);
    }
    // An end before the start is treated as the single bar s, here as well as in the count and the
    // last time below; the loop above has then added nothing.
    const double close = e <= s ? bars[s].close : bars[e].close;
    r.count = e <= s ? 1 : e - s + 1;
    r.volumeSum = volume;
    r.amountSum = amount;
    r.turnoverSum = turnover;

    r.first = IntervalStatTime(bars[s], dayBased);
    r.last = IntervalStatTime(bars[e <= s ? s : e], dayBased);
    const char* price = three ? "%9.3f" : "%9.2f";
    r.open = IntervalStatFormat(price, bars[s].open);
    r.high = IntervalStatFormat(price, high);
    r.low = IntervalStatFormat(price, low);
    r.close = IntervalStatFormat(price, close);
    if (!index && volume > 0) {
        double shares = static_cast<double>(volume);
        bool valued = true;
        // Lot-counted volume must become shares before it can divide the amount. Outside the plain
        // day period no average is given for these securities and the text stays empty; the shares
        // > 0 test also covers a lot size of 0.
        if (three && lots) {
            shares *= stock.lotSize;
            valued = period == PERIOD_DAY;
        }
        if (valued && shares > 0)
            r.average = IntervalStatFormat(price, amount / shares);
    }
    r.amount = FormatAmountF(static_cast<float>(amount));
    char text[64];
    if (index && dayBased) {
        // The cast drops the fraction: a volume of 123456789 times 0.0001 is 12345.67, shown as
        // 12345. The unit is Chinese text, which is why ShowResult converts the volume before
        // display.
        std::snprintf(text, sizeof text, "%u万手", static_cast<unsigned>(static_cast<double>(volume) * 0.0001));
        r.volume = text;
    } else {
        double v = static_cast<double>(volume);
        // Lot-traded securities show lots, rounded to a whole number: 12345 shares at 100 per lot
        // are 123.45, shown as 123. The lot size test prevents a division by zero.
        if (IsLotTraded(stock.market, &stock) && stock.lotSize > 0)
            v /= stock.lotSize;
        std::snprintf(text, sizeof text, "%.f", v);
        r.volume = text;
    }
    r.turnover = IntervalStatFormat("%6.2f%%", turnover);
    // Without a usable reference both change texts stay empty, and ShowResult tests only the
    // first. With reference 10 and close 11.5 they read 1.50 and 15.00%.
    if (ref > 0.0001) {
        r.change = IntervalStatFormat(three ? "%6.3f" : "%6.2f", close - ref);
        r.changePercent = IntervalStatFormat("%6.2f%%", (close - ref) * 100.0 / ref);
    }
    // Amplitude is relative to the interval's low, not to the reference price: high 12 and low 10
    // give 20 percent.
    if (low > 0.0001)
        r.amplitude = IntervalStatFormat("%6.2f%%", (high - low) * 100.0 / low);
    return r;
}

CIntervalStatDlg::CIntervalStatDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"區間統計"_qs);
    auto* grid = new QGridLayout;
    struct Row {
        int id;
        const char16_t* caption;
    };
    const Row rows[] = {
        {IDC_FIRST, u"起始時間"}, {IDC_LAST, u"終止時間"},   {IDC_OPEN, u"開盤價"},     {IDC_HIGH, u"最高價"},
        {IDC_LOW, u"最低價"},     {IDC_CLOSE, u"收盤價"},    {IDC_VOLUME, u"成交量"},   {IDC_AMOUNT, u"成交額"},
        {IDC_AVERAGE, u"加權均價"}, {IDC_CHANGE, u"區間漲幅"}, {IDC_AMPLITUDE, u"區間振幅"}, {IDC_TURNOVER, u"區間換手"},
    };
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf16(row.caption), this), r, 0);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        SetItemId(edit, row.id);
        grid->addWidget(edit, r, 1);
        if (row.id == IDC_FIRST || row.id == IDC_LAST) {
            auto* picker = new QDateEdit(this);
            picker->setCalendarPopup(true);
            picker->setDisplayFormat(u"yyyy-MM-dd"_qs);
            SetItemId(picker, row.id == IDC_FIRST ? IDC_START : IDC_END);
            // The picker shares the grid cell of the read-only edit; Compute shows one of the two,
            // depending on whether the period is day based.
            grid->addWidget(picker, r, 1);
            (row.id == IDC_FIRST ? m_start : m_end) = picker;
            connect(picker, &QDateEdit::dateChanged, this, [this] {
                // Dates set by ShowPickers must not count as user input, or OnDateChange would run
                // while one picker is new and the other still old.
                if (!m_settingDates)
                    OnDateChange();
            });
        }
        ++r;
    }
    grid->addWidget(new QLabel(u"分析數目"_qs, this), r, 0);
    auto* count = new QLabel(this);
    SetItemId(count, IDC_COUNT);
    grid->addWidget(count, r, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* stage = new QPushButton(u"階段排行"_qs, this);
    SetItemId(stage, IDC_STAGE_RANK);
    auto* sector = new QPushButton(u"板塊排行"_qs, this);
    SetItemId(sector, IDC_SECTOR_RANK);
    auto* close = new QPushButton(u"關閉(&C)"_qs, this);
    SetItemId(close, IDCANCEL);
    connect(stage, &QPushButton::clicked, this, [this] { OnStageRank(); });
    connect(sector, &QPushButton::clicked, this, [this] { OnSectorRank(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    buttons->addWidget(stage);
    buttons->addWidget(sector);
    buttons->addStretch();
    buttons->addWidget(close);
    box->addLayout(buttons);
}

void CIntervalStatDlg::SetData(const StockRecord* stock, const KLineBar* bars, int count, int first, int last,
                               int period)
{
    m_hasStock = stock != nullptr;
    if (stock)
        m_stock = *stock;
    // The bars are copied, so the caller's array need not outlive the call. A null array or a
    // count below 1 leaves the list empty. The positions are stored as given and clamped when the
    // dialog opens.
    m_bars.assign(bars, bars + (bars && count > 0 ? count : 0));
    m_first = first;
    m_last = last;
    m_period = period;
    m_dayBased = IsDayBasedPeriod(period);
}

std::string CIntervalStatDlg::Text(int id) const
{
    if (QWidget* w = item(id)) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text().toStdString();
    }
    // An unknown id, or a widget that is neither edit nor label, such as a date picker, gives an
    // empty text.
    return std::string();
}

void CIntervalStatDlg::Compute(int s, int e)
{
    m_result = ComputeIntervalStats(m_stock, m_bars.data(), static_cast<int>(m_bars.size()), s, e, m_period);
    ShowItem(IDC_FIRST, !m_dayBased);
    ShowItem(IDC_LAST, !m_dayBased);
    ShowItem(IDC_START, m_dayBased);
    ShowItem(IDC_END, m_dayBased);
}

void CIntervalStatDlg::ShowPickers()
{
    const int n = static_cast<int>(m_bars.size());
    if (!m_dayBased || n < 1)
        return;
    m_settingDates = true;
    const int s = std::clamp(m_first, 0, n - 1), e = std::clamp(m_last, 0, n - 1);
    // A bar without a valid date leaves its picker as it was.
    if (IsValidDate(m_bars[size_t(s)].date))
        m_start->setDate(IntervalStatQDate(m_bars[size_t(s)].date));
    if (IsValidDate(m_bars[size_t(e)].date))
        m_end->setDate(IntervalStatQDate(m_bars[size_t(e)].date));
    m_settingDates = false;
}

BOOL CIntervalStatDlg::OnInitDialog()
{
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    // Both rankings take their interval from the date pickers, which are in use only for day-based
    // periods.
    EnableItem(IDC_STAGE_RANK, m_dayBased);
    EnableItem(IDC_SECTOR_RANK, m_dayBased);
    // Fewer than two bars are not evaluated: the fields stay blank, and OnDateChange applies the
    // same limit.
    if (!m_hasStock || m_bars.size() < 2)
        return TRUE;
    const int n = static_cast<int>(m_bars.size());
    m_first = std::clamp(m_first, 0, n - 1);
    m_last = std::clamp(m_last, 0, n - 1);
    Compute(m_first, m_last);
    ShowPickers();
    ShowResult();
    return TRUE;
}

void CIntervalStatDlg::ShowResult()
{
    const std::string name(m_stock.name, strnlen(m_stock.name, sizeof m_stock.name));
    // The table's names are in the display script already.
    setWindowTitle(plat::DecodeText(950, name.c_str()) + plat::DecodeText(950, ConvertText(" 区间统计")));
    auto set = [this](int id, const std::string& ascii) {
        if (auto* e = qobject_cast<QLineEdit*>(item(id)))
            e->setText(QString::fromLatin1(ascii.c_str()));
    };
    const IntervalStatResult& r = m_result;
    set(IDC_FIRST, r.first);
    set(IDC_LAST, r.last);
    set(IDC_OPEN, r.open);
    set(IDC_HIGH, r.high);
    set(IDC_LOW, r.low);
    set(IDC_CLOSE, r.close);
    set(IDC_AVERAGE, r.average);
    set(IDC_TURNOVER, r.turnover);
    set(IDC_AMPLITUDE, r.amplitude);
    if (auto* e = qobject_cast<QLineEdit*>(item(IDC_VOLUME)))
        e->setText(plat::DecodeText(950, ConvertText(r.volume.c_str())));
    if (auto* e = qobject_cast<QLineEdit*>(item(IDC_AMOUNT)))
        e->setText(plat::DecodeText(950, r.amount.c_str()));
    set(IDC_CHANGE, r.change.empty() ? std::string()
                                     : IntervalStatTrim(r.change) + "(" + IntervalStatTrim(r.changePercent) + ")");
    if (auto* l = qobject_cast<QLabel*>(item(IDC_COUNT)))
        l->setText(QString::number(r.count) + u"個"_qs);
}

void CIntervalStatDlg::OnDateChange()
{
    const int n = static_cast<int>(m_bars.size());
    if (!m_hasStock || n < 2)
        return;
    // Picked dates are snapped to existing bars, which must be in ascending date order. With bars
    // on 2, 3, 5 and 8 January, a start on the 4th selects the 5th and an end on the 6th also
    // selects the 5th.
    const int32_t start = IntervalStatDay(m_start->date()), end = IntervalStatDay(m_end->date());
    int first = 0;
    while (first < n && m_bars[size_t(first)].date < start)
        ++first;
    // A start after the last bar goes back to the first bar.
    if (first >= n)
        first = 0;
    int last = -1;
    for (int i = 0; i < n && m_bars[size_t(i)].date <= end; ++i)
        last = i;
    // An end before the first bar selects bar 0; an end after the last bar selects the last one.
    if (last < 0 || end > m_bars[size_t(n - 1)].date)
        last = last < 0 ? 0 : n - 1;
    // Dates inside a gap can cross: with the bars above, the 4th for both ends gives first = 2 and
    // last = 1. The interval then shrinks to the bar at last.
    if (last < first || end < start)
        first = last;
    m_first = first;
    m_last = last;
    Compute(m_first, m_last);
    // Writes the snapped dates back, so the pickers show the bars really used.
    ShowPickers();
    ShowResult();
}

void CIntervalStatDlg::OnStageRank()
{
    const int32_t start = IntervalStatDay(m_start->date()), end = IntervalStatDay(m_end->date());
    EndDialog(IDOK);
    // The new dialog gets this dialog's parent, not this dialog, which has just been ended.
    CStageRankDlg dlg(parentWidget());
    dlg.startDate = start;
    dlg.endDate = end;
    dlg.DoModal();
}

void CIntervalStatDlg::OnSectorRank()
{
    const int32_t start = IntervalStatDay(m_start->date()), end = IntervalStatDay(m_end->date());
    EndDialog(IDOK);
    // Any existing view of this kind is closed first, so the lookup below finds the one opened by
    // the host. If none results, the interval is dropped silently.
    CloseViewByKind("His");
    if (ReportViewHost* host = ReportViewHost::Get())
        host->OpenReportView(0, 0);
    if (auto* view = dynamic_cast<CHisView*>(FindViewByKind("His")))
        view->Rm()->SetInterval(start, end);
}
