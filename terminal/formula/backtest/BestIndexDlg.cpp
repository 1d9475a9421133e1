/*
 * Finds, for one security, the parameter values at which each ticked trading-system formula scores
 * best. OnOK drives the run: it loads the bars, writes one combination after another into the
 * formula's parameters and has EvaluateCombination calculate and score it, keeping the best in
 * m_best and the fields beside it. WeightedTrades turns signal lines into trades and WeightedScore
 * turns trades into one number; neither touches the dialog. The sweep runs inside the button's
 * handler, so PollStop lets events in meanwhile, and m_running, m_finished and m_stopped tell the
 * other handlers what they may do.
 */
#include "terminal/formula/backtest/BestIndexDlg.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/formula/backtest/TradeSysTestDlg.h"

#include "terminal/formula/backtest/ResultListCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewLookup.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The literal goes through ConvertText and the result is decoded as code page 950, so pass the
// source literal here and not text that has already been converted.
QString BestIndexText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

tag_NTime BestIndexTime(const QDate& d)
{
    tag_NTime t{};
    t.year = static_cast<int16_t>(d.year());
    t.month = static_cast<uint8_t>(d.month());
    t.day = static_cast<uint8_t>(d.day());
    return t;
}

// The argument is the index in the period combo; -1 (nothing selected) is refused like 0 to 4.
// Index 8 is refused here and cannot be tested at all, as OnOK turns it away.
bool BestIndexDateRangeAllowed(int period) { return period == 5 || period == 6 || period == 7 || period >= 9; }

} // namespace

// Walks the bars once and adds up close times amount for the open trade; bars before the first buy
// are skipped. A trade is not closed by its sale but by the first buy after a sale and a quiet
// bar: buy, sell, buy stays one trade, while buy, sell, quiet, buy makes two. Buys at 10 with
// amount 100 and at 12 with amount 300 give 4600 / 400 = 11.5 as the buy price.
std::vector<WeightedTrade> WeightedTrades(float* const lines[4], const CalcBarRecord* bars, int barCount)
{
    std::vector<WeightedTrade> trades;
    if (!bars || barCount < 1)
        return trades;
    bool started = false, lastSell = false, ended = false;
    double buyAmount = 0, buyValue = 0, sellAmount = 0, sellValue = 0;
    float lastBuyClose = 0, lastSellClose = 0;
    // Closes the trade and clears the sums for the next one. The last trade of the bars is marked
    // final even when it was sold; if it has no sale amount, it is valued at the last close.
    auto take = [&](bool final) {
        WeightedTrade t;
        t.final = final;
        const CalcBarRecord& last = bars[barCount - 1];
        // Zero amounts fall back to plain prices instead of dividing by 0.
        if (buyAmount >= 0.0001)
            t.buy = float(buyValue / buyAmount);
        else
            t.buy = final ? last.open : lastBuyClose;
        if (sellAmount >= 0.0001)
            t.sell = float(sellValue / sellAmount);
        else
            t.sell = final ? last.close : lastSellClose;
        // Return() and WeightedScore divide by the buy price, so a price near zero must not get
        // into the list.
        if (t.buy > 0.0001f)
            trades.push_back(t);
        buyAmount = buyValue = sellAmount = sellValue = 0;
        ended = false;
    };
    for (int i = 0; i < barCount; ++i) {
        const bool buy = TradeLineSet(lines[0], i) || TradeLineSet(lines[2], i);
        // A bar that carries both signals counts as a buy only.
        const bool sell = !buy && (TradeLineSet(lines[1], i) || TradeLineSet(lines[3], i));
        if (!started && !buy)
            continue;
        const double close = bars[i].close, amount = bars[i].amount;
        if (buy) {
            // The old trade has to be closed before this bar is added, or the new buy would be
            // mixed into its price.
            if (ended)
                take(false);
            started = true;
            buyAmount += amount;
            buyValue += close * amount;
            lastBuyClose = bars[i].close;
            lastSell = false;
        } else if (sell) {
            sellAmount += amount;
            sellValue += close * amount;
            lastSellClose = bars[i].close;
            lastSell = true;
        } else if (lastSell) {
            // A quiet bar only marks the trade. Sells that come after it and before the next buy
            // still add to the same trade.
            ended = true;
        }
    }
    if (started)
        take(true);
    return trades;
}

// Collects the figures of all targets in one pass and picks one at the end; an unknown target
// scores 0. The final trade has half weight: returns of 0.10 and, for the final trade, 0.20 sum to
// 0.10 + 0.5 * 0.20 = 0.20, and target 1 makes 0.10 of it. Wins and losses are plain counts, and a
// difference of zero is a win.
float WeightedScore(int target, const std::vector<WeightedTrade>& trades, int* wins, int* losses)
{
    int w = 0, l = 0;
    for (const WeightedTrade& t : trades)
        (t.Difference() >= 0 ? w : l) += 1;
    if (wins)
        *wins = w;
    if (losses)
        *losses = l;
    // At least 1, so that an empty list does not divide by zero.
    const float n = float(std::max<size_t>(1, trades.size()));
    double sum = 0, full = 0, win = 0, loss = 0, plus = 0, minus = 0;
    float bestDiff = 0, bestReturn = 0, worstDiff = 0, worstReturn = 0;
    bool anyBest = false;
    float greatestFull = 0, greatestFullReturn = 0;
    for (const WeightedTrade& t : trades) {
        const float h = t.final ? 0.5f : 1.0f;
        const float r = t.Return(), d = t.Difference(), hd = h * d;
        sum += h * r;
        full += r;
        (d >= 0 ? win : loss) += h * r;
        (hd >= 0 ? plus : minus) += hd;
        // The greatest trade is chosen by price difference, not by return, and without the half
        // weight, because target 2 takes its return out of full, which is unweighted too.
        if (d > 0 && d > greatestFull) {
            greatestFull = d;
            greatestFullReturn = r;
        }
        // Here the half weight does count: a final trade with a difference of 3 enters as 1.5 and
        // loses to an earlier trade with 2.
        if (hd > 0 && (!anyBest || hd > bestDiff)) {
            anyBest = true;
            bestDiff = hd;
            bestReturn = hd / t.buy;
        }
        if (hd < 0 && hd < worstDiff) {
            worstDiff = hd;
            worstReturn = hd / t.buy;
        }
    }
    switch (target) {
    case 0: return float(sum);
    case 1: return float(sum) / n;
    case 2: return float(full) - greatestFullReturn;
    case 3: return float(win) / n;
    // Targets 3 and 4 divide by the number of all trades, not by that of the winners or the
    // losers.
    case 4: return float(loss) / n;
    case 5: return anyBest ? bestReturn : 0.0f;
    case 6: return worstReturn;
    case 7: {
        // Gains of 3 against losses of 1 give (3 - 1) / (3 + 1) = 0.5. Without gains the negative
        // loss sum itself is returned, in price units, which also keeps the divisor from being
        // zero.
        const double a = std::fabs(minus);
        return plus >= 0.0001 ? float((plus - a) / (plus + a)) : float(minus);
    }
    default: return 0.0f;
    }
}

// Only builds and connects the controls; the texts, defaults and rows come from OnInitDialog. The
// frame handle is kept for the message OnCancel posts.
CBestIndexDlg::CBestIndexDlg(HWND frame, QWidget* parent, CalcInterface* engine)
    : plat::Dialog(parent), m_engine(engine ? engine : GetCalcEngine()), m_frame(frame)
{
    SetItemId(this, IDD);
    setModal(false);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_list = new CResultListCtrl(this);
    m_list->setHeaderHidden(false);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setMinimumSize(400, 240);
    left->addWidget(m_list, 1);
    m_status = new CLinkStatic(this, IDC_STATUS);
    m_status->setMinimumHeight(18);
    left->addWidget(m_status);
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    left->addWidget(m_progress);
    top->addLayout(left, 1);

    auto* right = new QGridLayout;
    int r = 0;
    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        SetItemId(e, id);
        e->setReadOnly(true);
        return e;
    };
    right->addWidget(new QLabel(QString::fromUtf16(u"測試總量:"), this), r, 0);
    m_totalEdit = edit(IDC_TOTAL);
    right->addWidget(m_totalEdit, r++, 1);
    right->addWidget(new QLabel(QString::fromUtf16(u"股票總數:"), this), r, 0);
    m_countEdit = edit(IDC_COUNT);
    right->addWidget(m_countEdit, r++, 1);
    right->addWidget(new QLabel(QString::fromUtf16(u"已完成量:"), this), r, 0);
    m_doneEdit = edit(IDC_DONE);
    right->addWidget(m_doneEdit, r++, 1);
    right->addWidget(new QLabel(QString::fromUtf16(u"測試目標:"), this), r, 0);
    m_target = new QComboBox(this);
    SetItemId(m_target, IDC_TARGET);
    right->addWidget(m_target, r++, 1);
    right->addWidget(new QLabel(QString::fromUtf16(u"計算周期:"), this), r, 0);
    m_period = new QComboBox(this);
    SetItemId(m_period, IDC_PERIOD);
    right->addWidget(m_period, r++, 1);
    m_allData = new QRadioButton(QString::fromUtf16(u"全部本地數據"), this);
    SetItemId(m_allData, IDC_ALL_DATA);
    m_range = new QRadioButton(QString::fromUtf16(u"時間段"), this);
    SetItemId(m_range, IDC_RANGE);
    right->addWidget(m_allData, r++, 0, 1, 2);
    right->addWidget(m_range, r++, 0, 1, 2);
    m_start = new QDateEdit(this);
    SetItemId(m_start, IDC_START);
    m_end = new QDateEdit(this);
    SetItemId(m_end, IDC_END);
    for (QDateEdit* d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    right->addWidget(m_start, r, 0);
    right->addWidget(m_end, r++, 1);
    m_selectAllButton = new QPushButton(this);
    SetItemId(m_selectAllButton, IDC_SELECT_ALL);
    m_selectAllButton->setAutoDefault(false);
    right->addWidget(m_selectAllButton, r++, 0, 1, 2);
    right->setRowStretch(r++, 1);
    m_ok = new QPushButton(QString::fromUtf16(u"開始測試"), this);
    SetItemId(m_ok, IDOK);
    m_close = new QPushButton(QString::fromUtf16(u"關閉"), this);
    SetItemId(m_close, IDCANCEL);
    m_close->setAutoDefault(false);
    right->addWidget(m_ok, r, 0);
    right->addWidget(m_close, r++, 1);
    top->addLayout(right);

    connect(m_selectAllButton, &QPushButton::clicked, this, [this] { ToggleSelectAll(); });
    // This signal also fires when code changes the index, while clicked on the radios below comes
    // from the user alone. Code that checks a radio therefore has to set m_rangeChoice itself.
    connect(m_period, &QComboBox::currentIndexChanged, this, [this] { OnPeriodChange(); });
    connect(m_allData, &QRadioButton::clicked, this, [this] { m_rangeChoice = 0; OnRangeChoice(); });
    connect(m_range, &QRadioButton::clicked, this, [this] { m_rangeChoice = 1; OnRangeChoice(); });
    resize(640, 400);
}

BOOL CBestIndexDlg::OnInitDialog()
{
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    SetStatus("测试前,请确保下载的日线数据完整.", RGB(240, 0, 0));
    static const struct { const char* text; int width; } columns[] = {
        {"指标名称", 80}, {"目标收益(%)", 80}, {"盈利交易", 70}, {"亏损交易", 70}, {"指标参数", 100}};
    QStringList headers;
    for (const auto& c : columns)
        headers << BestIndexText(c.text);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels(headers);
    for (int i = 0; i < 5; ++i) {
        m_list->setColumnWidth(i, columns[i].width);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    // Filling the combo would otherwise call OnPeriodChange several times before the dates and
    // radios are set. It is called once by hand further down.
    m_period->blockSignals(true);
    m_period->clear();
    for (const char* p : kTradePeriodNames)
        m_period->addItem(BestIndexText(p));
    m_period->setCurrentIndex(5);
    m_period->blockSignals(false);
    m_target->clear();
    for (const char* t : kTradeSystemTargets)
        m_target->addItem(BestIndexText(t));
    m_target->setCurrentIndex(0);
    // Must come before RefillFormulaList, which draws the ticks from these flags.
    m_flags.fill(0);
    m_selectAll = 0;
    m_selectAllButton->setText(BestIndexText("全部选中"));
    m_progress->SetPos(0);
    m_progress->SetStep(1);
    m_countEdit->setText(QStringLiteral("1"));
    const int active = GetActiveViewStock();
    SetSecurity(active >= 0 ? active : 14);
    RefillFormulaList();
    const QDate today = QDate::currentDate();
    m_end->setDate(today);
    m_start->setDate(today.addDays(-365));
    m_rangeChoice = 0;
    m_allData->setChecked(true);
    OnPeriodChange();
    m_running = false;
    m_finished = true;
    return TRUE;
}

// The name may fill its array without a terminator, hence strnlen. Without a store or a record the
// title ends after the prefix.
void CBestIndexDlg::SetSecurity(int number)
{
    m_security = number;
    CStockDataStore* store = StockStore();
    const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    const std::string name = rec ? std::string(rec->name, strnlen(rec->name, sizeof rec->name)) : std::string();
    setWindowTitle(BestIndexText("探索最佳指标--") + plat::DecodeText(950, name.c_str()));
}

// m_statusText keeps the text as it was before conversion, and that is what StatusText returns.
void CBestIndexDlg::SetStatus(const char* gbk, COLORREF colour)
{
    m_statusText = gbk;
    m_status->SetTextColour(colour);
    m_status->SetWindowText(ConvertText(gbk));
}

// Rebuilds the rows and m_ticked from m_flags. Ticks made on the rows are lost unless they were
// copied into m_flags first, and the results in the other columns go as well. Each row's item data
// holds the engine's index, by which OnOK finds the row again. m_flags has kMaxFormulas places,
// which is why the list is capped.
void CBestIndexDlg::RefillFormulaList()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_ticked.clear();
    const int n = m_engine ? std::min(m_engine->GetIndexNum(CALC_GROUP_TRADESYS), kMaxFormulas) : 0;
    for (int i = 0; i < n; ++i) {
        const tag_INDEXINFO* info = m_engine->GetIndexInfo(CALC_GROUP_TRADESYS, i);
        if (!info)
            break;
        const std::string name(info->name, strnlen(info->name, sizeof info->name));
        const int row = m_list->InsertItem(i, ConvertText(name.c_str()));
        m_list->SetItemData(row, DWORD(i));
        if (QTreeWidgetItem* it = m_list->topLevelItem(row)) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(0, m_flags[size_t(i)] ? Qt::Checked : Qt::Unchecked);
            for (int c = 0; c < 5; ++c)
                it->setTextAlignment(c, Qt::AlignCenter);
        }
        if (m_flags[size_t(i)])
            m_ticked.push_back(i);
    }
    m_list->setUpdatesEnabled(true);
    m_list->setFocus();
}

// Changes the row only; m_flags learns of it when OnOK reads the rows.
void CBestIndexDlg::SetChecked(int row, bool checked)
{
    if (QTreeWidgetItem* it = m_list->topLevelItem(row))
        it->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::string CBestIndexDlg::CellText(int row, int column) const
{
    QTreeWidgetItem* it = m_list->topLevelItem(row);
    return it ? plat::EncodeText(950, it->text(column)) : std::string();
}

// Refused during a run, because the refill would clear the rows the sweep is writing to.
void CBestIndexDlg::ToggleSelectAll()
{
    if (!m_finished)
        return;
    m_selectAll = m_selectAll ? 0 : 1;
    for (int r = 0; r < m_list->GetItemCount() && r < kMaxFormulas; ++r)
        m_flags[size_t(r)] = m_selectAll;
    m_selectAllButton->setText(BestIndexText(m_selectAll ? "全部取消" : "全部选中"));
    RefillFormulaList();
}

// A period without a date range falls back to all data, so that OnOK does not go on with a range
// chosen for an earlier period.
void CBestIndexDlg::OnPeriodChange()
{
    const bool allowed = BestIndexDateRangeAllowed(m_period->currentIndex());
    m_range->setEnabled(allowed);
    if (!allowed) {
        m_rangeChoice = 0;
        m_allData->setChecked(true);
    }
    OnRangeChoice();
}

void CBestIndexDlg::OnRangeChoice()
{
    m_start->setEnabled(m_rangeChoice == 1);
    m_end->setEnabled(m_rangeChoice == 1);
}

// The close button is never disabled: during a run it is the way to stop, so only its text changes
// and OnCancel decides by m_running.
void CBestIndexDlg::EnableRunControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_target, m_period, m_ok, m_selectAllButton})
        w->setEnabled(enable);
    m_close->setText(BestIndexText(enable ? "关闭" : "中止测试"));
}

// Scores the parameter values that stand in info at this moment over m_bars, so the caller has to
// set both first. True means that trades were scored, not that they beat the best so far. The four
// line buffers belong to the engine and are given back whether or not Calc succeeded.
bool CBestIndexDlg::EvaluateCombination(tag_INDEXINFO* info, int barCount, int target)
{
    if (!m_engine || !m_bars || !info)
        return false;
    float* lines[4];
    for (float*& l : lines)
        l = m_engine->Allocfloat(barCount);
    bool scored = false;
    if (m_engine->Calc(CALC_GROUP_TRADESYS, info->number, lines) == 0) {
        const std::vector<WeightedTrade> trades = WeightedTrades(lines, m_bars, barCount);
        if (!trades.empty()) {
            int wins = 0, losses = 0;
            const float score = WeightedScore(target, trades, &wins, &losses);
            scored = true;
            // Strictly greater, so of equal scores the earliest combination stays.
            if (score > m_best) {
                m_best = score;
                m_wins = wins;
                m_losses = losses;
                // Read from the slot of m_periodIndex, the one the sweep writes to. A fraction is
                // dropped: 12.7 is kept as 12.
                for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j)
                    m_bestParams[size_t(j)] =
                        static_cast<int16_t>(std::trunc(info->params[j].value[std::clamp(m_periodIndex, 0, 11)]));
            }
        }
    }
    for (float* l : lines)
        m_engine->Freefloat(l);
    return scored;
}

// Called after each combination, with events let in at most once in a hundred. OnCancel can clear
// m_running in that moment, and the check right below notices it. Setting m_stopped is what ends
// both loops in OnOK.
bool CBestIndexDlg::PollStop()
{
    if (m_done % 100 == 0)
        BacktestPumpIfDue();
    if (m_running)
        return false;
    m_stopped = true;
    m_progress->SetPos(0);
    SetStatus("测试中断!", RGB(132, 0, 0));
    return true;
}

// Does the whole sweep before it returns. Two flags block a second start from an event handled
// meanwhile: m_running drops as soon as a stop is asked for, m_finished comes back only when the
// loops have ended.
void CBestIndexDlg::OnOK()
{
    if (!m_finished || m_running || !m_engine)
        return;
    if (m_rangeChoice == 1 && m_start->date() > m_end->date()) {
        AppMessageBox(GetSafeHwnd(), "起始日期应在终至日期之前!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int period = m_period->currentIndex();
    if (period == 0 || period == 8) {
        AppMessageBox(GetSafeHwnd(), "暂不支持此周期,请选择其它周期!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ConfirmBacktestHistory(GetSafeHwnd(), period < 5 ? 1 : 0) == 0)
        return;
    // The ticks must reach m_flags before the refill, which clears the rows together with the last
    // run's results.
    for (int r = 0; r < m_list->GetItemCount() && r < kMaxFormulas; ++r)
        if (QTreeWidgetItem* it = m_list->topLevelItem(r))
            m_flags[size_t(r)] = it->checkState(0) == Qt::Checked ? 1 : 0;
    RefillFormulaList();
    // EvaluateCombination takes the best values from this slot, so it must be the slot the sweep
    // fills.
    m_periodIndex = period;

    // The test total in 64 bits; a grid beyond the bound is not swept.
    m_total = 0;
    for (int number : m_ticked) {
        const tag_INDEXINFO* info = m_engine->GetIndexInfo(CALC_GROUP_TRADESYS, number);
        if (!info)
            continue;
        const TradeGrid grid = MakeTradeGrid(*info, period);
        if (grid.Searchable())
            m_total += info->paramCount ? grid.combinations : 1;
    }
    m_totalEdit->setText(QString::number(m_total));
    // The progress range is an int, so a larger total is scaled down. For 3,000,000,000 tests,
    // unit is 3,000,000,000 / 2,147,483,647 + 1 = 2, the range 1,500,000,000 and the step 50 / 2 =
    // 25.
    const int64_t unit = m_total / INT_MAX + 1;
    m_progress->SetRange32(0, int(m_total / unit));
    m_progress->SetStep(int(std::max<int64_t>(1, 50 / unit)));
    m_progress->SetPos(0);
    SetStatus("正在进行测试...", RGB(255, 0, 0));
    // Set before the sweep lets events in, as ToggleSelectAll, OnCancel and OnOK itself go by
    // these flags.
    m_finished = false;
    m_running = true;
    m_stopped = false;
    m_done = 0;
    EnableRunControls(false);
    m_close->setFocus();
    RefreshAllQuotesIfDue(600);
    BacktestBusy busy;
    const tag_NTime start = BestIndexTime(m_start->date()), end = BestIndexTime(m_end->date());
    CStockDataStore* store = StockStore();
    const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(m_security)) : nullptr;
    const std::string code = rec ? std::string(rec->code, strnlen(rec->code, sizeof rec->code)) : std::string();

    // The rows and m_ticked were filled in the same ascending order, so the search for a row can
    // start behind the last one handled.
    size_t rowCursor = 0;
    for (int number : m_ticked) {
        if (m_stopped)
            break;
        m_best = kTradeScoreUnset;
        m_wins = m_losses = 0;
        m_bestParams.fill(0);
        m_formula = number;
        const int target = std::max(0, m_target->currentIndex());
        tag_INDEXINFO* info = m_engine->GetIndexInfo(CALC_GROUP_TRADESYS, number);
        int row = -1;
        for (int r = int(rowCursor); r < m_list->GetItemCount(); ++r)
            if (int(m_list->GetItemData(r)) == number) {
                row = r;
                break;
            }
        int count = 0;
        if (rec && info) {
            const int16_t code16 = static_cast<int16_t>(CalcPeriodCodeOf(period));
            count = m_rangeChoice == 0 ? m_engine->InputDataInfo(code.c_str(), rec->market, code16, -1, 1, 0)
                                       : m_engine->InputDataInfo(code.c_str(), rec->market, code16, start, end, 1, 0);
        }
        m_bars = count > 0 ? m_engine->Data() : nullptr;
        if (!m_bars || !info) {
            ++rowCursor;
            continue;
        }
        const TradeGrid grid = MakeTradeGrid(*info, period);
        {
            // The sweep writes its trial values straight into the formula's own parameters. The
            // guard's scope spans all of these writes, so keep them inside this block.
            TradeParamGuard guard(info);
            // Returns false once a stop was noticed. The bar and the count are refreshed at each
            // fiftieth test only, with the position divided by unit like the range.
            auto after = [this, unit] {
                ++m_done;
                if (m_done % 50 == 0) {
                    m_progress->SetPos(int(m_done / unit));
                    m_doneEdit->setText(QString::number(m_done));
                }
                return !PollStop();
            };
            if (!grid.Searchable()) {
                // More than six parameters or a grid beyond the bound: "----".
            } else if (info->paramCount == 0) {
                EvaluateCombination(info, count, target);
                after();
            } else {
                // Counts through the grid like an odometer, the last parameter fastest. Counts of
                // 2 and 3 give the positions 00, 01, 02, 10, 11, 12. All parameters start at their
                // first value, so index 0 needs no step, and afterwards only the digits that
                // changed are written.
                std::array<int64_t, 6> k{};
                const int n = grid.paramCount;
                for (int j = 0; j < n; ++j)
                    info->params[j].value[period] = grid.Value(j, 0);
                for (int64_t index = 0; index < grid.combinations; ++index) {
                    if (index > 0)
                        for (int j = n - 1; j >= 0; --j) {
                            const size_t u = size_t(j);
                            if (++k[u] < grid.counts[u]) {
                                info->params[j].value[period] = grid.Value(j, k[u]);
                                break;
                            }
                            // This digit ran over: it goes back to its first value and the loop
                            // carries on to the parameter before it.
                            k[u] = 0;
                            info->params[j].value[period] = grid.Value(j, 0);
                        }
                    EvaluateCombination(info, count, target);
                    if (!after())
                        break;
                }
            }
        }
        // The best of a half-swept formula is not shown; rows finished earlier keep their results.
        if (m_stopped)
            break;
        if (row >= 0) {
            char text[64];
            if (m_best > -9999999.9f) {
                // Scores are fractions and shown in percent: 0.1234 becomes 12.3.
                std::snprintf(text, sizeof text, "%3.1f", double(m_best) * 100);
                m_list->SetItemText(row, 1, text);
                m_list->SetItemText(row, 2, std::to_string(m_wins).c_str());
                m_list->SetItemText(row, 3, std::to_string(m_losses).c_str());
                std::string params;
                for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j)
                    params += std::to_string(m_bestParams[size_t(j)]) + ",";
                if (!params.empty())
                    params.pop_back();
                m_list->SetItemText(row, 4, params.c_str());
            } else {
                m_list->SetItemText(row, 1, "----");
            }
            rowCursor = size_t(row) + 1;
        }
    }
    // Formulas passed over for lack of bars never advanced m_done, and the display lags by up to
    // 49 tests, so the end state is taken from the total.
    if (!m_stopped) {
        m_progress->SetPos(int(m_total / unit));
        m_doneEdit->setText(QString::number(m_total));
    }
    // After a stop m_running is already false, and the message from PollStop stays.
    if (m_running) {
        SetStatus("测试完毕!", RGB(0, 0, 255));
        m_running = false;
    }
    // Without bars EvaluateCombination returns false until the next run has loaded some.
    m_bars = nullptr;
    EnableRunControls(true);
    m_finished = true;
}

// During a run this only asks for the stop and leaves the window open. A second call while the
// sweep is still winding down finds m_running false and m_finished false and does nothing, so the
// window is not hidden under the loop.
void CBestIndexDlg::OnCancel()
{
    if (m_running) {
        m_running = false;
        return;
    }
    if (!m_finished)
        return;
    hide();
    PostModelessClosed(m_frame, this);
}

// The event is ignored so that Qt does not close the window by itself; OnCancel decides between
// stopping and hiding.
void CBestIndexDlg::closeEvent(QCloseEvent* e)
{
    e->ignore();
    OnCancel();
}
