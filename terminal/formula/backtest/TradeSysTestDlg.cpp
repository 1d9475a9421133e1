/*
 * Runs the back-test window: it collects a formula, a period, dates and a list of securities,
 * drives the test object over them and shows the figures it leaves behind. Column switches and the
 * list of securities decide what the result list looks like, and rebuilding either one wipes the
 * figures of the last run. A run loads one security at a time into the engine, evaluates it, fills
 * its row and pumps events between steps. Two flags guard this re-entrancy: the idle flag blocks
 * new work, and the running flag is the one Cancel clears to make the loop stop. Trial parameter
 * values are written straight into the engine's formula record, so a guard object that restores
 * them must be alive before the first write.
 */
#include "terminal/formula/backtest/TradeSysTestDlg.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/formula/backtest/PerformanceChartDlg.h"
#include "terminal/formula/backtest/TradeDetailDlg.h"
#include "terminal/formula/backtest/ZbPasswordDlg.h"
#include "terminal/formula/IndexUsageDlg.h"

#include "terminal/formula/backtest/ResultListCtrl.h"
#include "shared/controls/LinkStatic.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The position here is the period index itself: the combo box index goes unchanged into the test
// object, into each parameter's per-period values and into CalcPeriodCodeOf. Reordering the
// entries would change which values a test uses. Index 5 is the default, and OnOK refuses 0 and 8.
const char* const kTradePeriodNames[12] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线", "月线",
    "多分钟", "多日线", "季线", "年线"};
// The combo box position is passed as the target number of the search, so the order of both target
// tables is fixed.
const char* const kTradeSystemTargets[8] = {"总收益最大化", "平均收益最大化", "扣除最大赢利后收益最大化",
    "平均赢利最大化", "平均亏损最小化", "单次最大赢利最大化", "单次最大亏损最小化", "盈亏系数最大化"};
const char* const kConditionTargets[8] = {"最高涨幅总收益最大化", "最高涨幅平均收益最大化", "最低亏损总收益最大化",
    "最低亏损平均收益最大化", "加权均价总收益最大化", "加权均价平均收益最大化", "固定周期总收益最大化",
    "固定周期平均收益最大化"};

// Asks through the installed dialog hook when there is one, otherwise through the local question.
// A result of 0 makes the callers give up before they touch any state of the run.
int ConfirmBacktestHistory(HWND owner, int kind)
{
    if (BacktestDialogs* dialogs = BacktestDialogs::Get())
        return dialogs->ConfirmHistory(owner, kind);
    return ConfirmLocalHistoryComplete(owner, kind);
}

namespace {

// One heading of the result list: the text before conversion and the starting width of its column.
struct TradeColumn {
    const char* header;
    int width;
};

// FillBestRow writes these columns by fixed number, and ShowStockDetail reads the parameters back
// from the last one (4 here, 3 in the signal table), so moving a column means changing both.
const TradeColumn kBestTradeColumns[] = {
    {"股票名称", 80}, {"总收益(%)", 80}, {"盈利次数", 65}, {"亏损次数", 65}, {"指标参数", 90}};
const TradeColumn kBestSignalColumns[] = {{"股票名称", 80}, {"目标收益(%)", 80}, {"交易次数", 65}, {"指标参数", 90}};
// The position in this table and the next is the switch number in m_switch, and ReturnCells
// chooses the figure by the same number. A hidden column keeps its number, so a switch number is
// not the same as a position in the list.
const TradeColumn kReturnTradeColumns[13] = {{"股票名称", 90}, {"同期涨幅", 80}, {"总收益(%)", 80},
    {"盈利次数", 65}, {"亏损次数", 65}, {"平均收益(%)", 80}, {"去顶收益(%)", 80}, {"盈利平均(%)", 80},
    {"亏损平均(%)", 80}, {"最大收益(%)", 80}, {"最大亏损(%)", 80}, {"交易次数", 65}, {"盈亏系数(%)", 80}};
const TradeColumn kReturnSignalColumns[11] = {{"股票名称", 90}, {"同期涨幅", 80}, {"交易次数", 65},
    {"总计最大涨幅(%)", 120}, {"平均最大涨幅(%)", 120}, {"总计最小亏损(%)", 120}, {"平均最小亏损(%)", 120},
    {"加权均价总盈亏(%)", 140}, {"加权均价平均盈亏(%)", 140}, {"统计周期总盈亏(%)", 140},
    {"统计周期平均盈亏(%)", 140}};

constexpr const char* kAverageRow = "综合平均";
// Marks the average row, which belongs to no security. Other rows hold the security number in the
// upper 16 bits, so handlers must test for this value before they shift the data down.
constexpr DWORD kAverageRowData = 0xFFFFFFFFu;

// The literals pass through ConvertText first, and its result is decoded as code page 950.
// CellText encodes with the same page on the way back.
QString TradeDlgText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

std::string Format(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string FormatInt(const char* format, int v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The fields after the day stay zero, for the end date as well as for the start date.
tag_NTime TimeOfDate(const QDate& d)
{
    tag_NTime t{};
    t.year = static_cast<int16_t>(d.year());
    t.month = static_cast<uint8_t>(d.month());
    t.day = static_cast<uint8_t>(d.day());
    return t;
}

// Whole numbers joined as "%d," with the last comma removed.
std::string JoinParams(const std::array<int16_t, 6>& values, int count)
{
    // Values {5, 10, 20} with a count of 3 build "5,10,20," and lose the last comma.
    // ShowStockDetail splits this same text to get the values back, so the separator must match
    // there.
    std::string text;
    for (int j = 0; j < std::min(count, 6); ++j)
        text += FormatInt("%d,", values[size_t(j)]);
    if (!text.empty())
        text.pop_back();
    return text;
}

// A column text as a number: "----" and empty texts are 0.
double CellNumber(const std::string& text)
{
    if (text.empty() || text == "----")
        return 0;
    // strtod skips leading blanks, so a padded count such as "  3" reads as 3.
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

// Builds the widgets and wires them up; the texts that depend on the formula type, the combo box
// entries and the starting values come later in OnInitDialog. A null engine is replaced by the
// shared one, and any type other than 1 is treated as a trading system.
CTradeSysTestDlg::CTradeSysTestDlg(int type, HWND frame, QWidget* parent, CalcInterface* engine)
    : plat::Dialog(parent), m_test(engine ? engine : GetCalcEngine()), m_frame(frame)
{
    m_test.formulaType = type == 1 ? 1 : 2;
    m_switch.fill(1);
    SetItemId(this, IDD);
    setModal(false);
    auto item = [this](QWidget* w, int id) {
        SetItemId(w, id);
        return w;
    };
    auto button = [this, &item](const char16_t* text, int id) {
        auto* b = new QPushButton(QString::fromUtf16(text), this);
        item(b, id);
        // Qt makes push buttons in a dialog auto-default, which would let Enter in an edit field
        // click one of them.
        b->setAutoDefault(false);
        return b;
    };
    auto* top = new QVBoxLayout(this);

    // Formula, usage, editor.
    auto* formulaRow = new QHBoxLayout;
    m_kindLabel = new QLabel(this);
    item(m_kindLabel, IDC_KIND_LABEL);
    m_formula = new QComboBox(this);
    item(m_formula, IDC_FORMULA);
    m_formula->setMinimumWidth(260);
    m_usage = button(u"用法注釋", IDC_USAGE);
    m_editFormula = button(u"修改公式", IDC_EDIT_FORMULA);
    formulaRow->addWidget(m_kindLabel);
    formulaRow->addWidget(m_formula, 1);
    formulaRow->addWidget(m_usage);
    formulaRow->addWidget(m_editFormula);
    top->addLayout(formulaRow);

    auto* middle = new QHBoxLayout;
    // Left: the result list and the row buttons.
    auto* left = new QVBoxLayout;
    m_list = new CResultListCtrl(this);
    m_list->setHeaderHidden(false);
    item(m_list, IDC_RESULTS);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets eventFilter see the Delete key before the list handles it.
    m_list->installEventFilter(this);
    m_list->setMinimumSize(420, 260);
    left->addWidget(m_list, 1);
    auto* rowButtons = new QHBoxLayout;
    m_more = button(u"更多收益測試^", IDC_MORE);
    m_chart = button(u"績效圖", IDC_CHART);
    m_detail = button(u"個股明細", IDC_DETAIL);
    rowButtons->addWidget(m_more);
    rowButtons->addStretch();
    rowButtons->addWidget(m_chart);
    rowButtons->addWidget(m_detail);
    left->addLayout(rowButtons);
    m_status = new CLinkStatic(this, IDC_STATUS);
    m_status->setMinimumHeight(18);
    left->addWidget(m_status);
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    left->addWidget(m_progress);
    middle->addLayout(left, 1);

    // Right: the inputs.
    auto* right = new QGridLayout;
    int r = 0;
    right->addWidget(new QLabel(QString::fromUtf16(u"計算周期:"), this), r, 0);
    m_period = new QComboBox(this);
    item(m_period, IDC_PERIOD);
    right->addWidget(m_period, r++, 1);
    right->addWidget(new QLabel(QString::fromUtf16(u"股票總數:"), this), r, 0);
    m_count = new QLineEdit(this);
    item(m_count, IDC_COUNT);
    m_count->setEnabled(false);
    right->addWidget(m_count, r++, 1);
    auto* purpose = new QGroupBox(QString::fromUtf16(u"測試目的"), this);
    auto* purposeBox = new QVBoxLayout(purpose);
    m_best = new QRadioButton(QString::fromUtf16(u"最佳參數測試"), purpose);
    item(m_best, IDC_BEST);
    m_return = new QRadioButton(QString::fromUtf16(u"參數收益測試"), purpose);
    item(m_return, IDC_RETURN);
    purposeBox->addWidget(m_best);
    purposeBox->addWidget(m_return);
    right->addWidget(purpose, r++, 0, 1, 2);
    right->addWidget(new QLabel(QString::fromUtf16(u"測試目標:"), this), r, 0);
    m_target = new QComboBox(this);
    item(m_target, IDC_TARGET);
    right->addWidget(m_target, r++, 1);
    auto* params = new QGroupBox(QString::fromUtf16(u"參數"), this);
    auto* paramBox = new QGridLayout(params);
    for (int j = 0; j < 6; ++j) {
        m_params[size_t(j)] = new QLineEdit(params);
        // The six fields use consecutive ids counted up from IDC_PARAM1, so that id range must
        // stay free.
        item(m_params[size_t(j)], IDC_PARAM1 + j);
        m_params[size_t(j)]->setMaximumWidth(70);
        paramBox->addWidget(m_params[size_t(j)], j / 3, j % 3);
    }
    right->addWidget(params, r++, 0, 1, 2);
    m_windowLabel = new QLabel(QString::fromUtf16(u"統計周期:"), this);
    item(m_windowLabel, IDC_WINDOW_LABEL);
    m_window = new QLineEdit(QStringLiteral("20"), this);
    item(m_window, IDC_WINDOW);
    right->addWidget(m_windowLabel, r, 0);
    right->addWidget(m_window, r++, 1);
    auto* fees = new QHBoxLayout;
    m_fees = new QRadioButton(QString::fromUtf16(u"扣除手續費"), this);
    item(m_fees, IDC_FEES);
    m_noFees = new QRadioButton(QString::fromUtf16(u"不扣除手續費"), this);
    item(m_noFees, IDC_NO_FEES);
    // Qt treats radio buttons with the same parent as one exclusive group. The fee pair gets a
    // parent of its own, as the purpose pair has its group box, so a choice in one pair never
    // clears the other.
    auto* feeGroup = new QWidget(this);
    auto* feeBox = new QHBoxLayout(feeGroup);
    feeBox->setContentsMargins(0, 0, 0, 0);
    m_fees->setParent(feeGroup);
    m_noFees->setParent(feeGroup);
    feeBox->addWidget(m_fees);
    feeBox->addWidget(m_noFees);
    fees->addWidget(feeGroup);
    right->addLayout(fees, r++, 0, 1, 2);
    right->addWidget(new QLabel(QString::fromUtf16(u"測試時段:"), this), r++, 0, 1, 2);
    m_start = new QDateEdit(this);
    item(m_start, IDC_START);
    m_end = new QDateEdit(this);
    item(m_end, IDC_END);
    for (QDateEdit* d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    right->addWidget(m_start, r, 0);
    right->addWidget(m_end, r++, 1);
    auto* listButtons = new QHBoxLayout;
    m_add = button(u"加入股票", IDC_ADD);
    m_delete = button(u"刪除股票", IDC_DELETE);
    m_deleteAll = button(u"刪除全部", IDC_DELETE_ALL);
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_delete);
    listButtons->addWidget(m_deleteAll);
    right->addLayout(listButtons, r++, 0, 1, 2);
    right->setRowStretch(r++, 1);
    auto* runButtons = new QHBoxLayout;
    m_ok = button(u"開始測試", IDOK);
    m_close = button(u"關閉", IDCANCEL);
    runButtons->addWidget(m_ok);
    runButtons->addWidget(m_close);
    right->addLayout(runButtons, r++, 0, 1, 2);
    middle->addLayout(right);
    top->addLayout(middle, 1);

    connect(m_formula, &QComboBox::currentIndexChanged, this, [this] { OnFormulaChange(); });
    connect(m_usage, &QPushButton::clicked, this, [this] { OnUsageNote(); });
    connect(m_editFormula, &QPushButton::clicked, this, [this] { OnEditFormula(); });
    connect(m_more, &QPushButton::clicked, this, [this] { OnMoreColumns(); });
    // clicked comes from the user and not from setChecked, so the two handlers can set their own
    // radio button without being called again.
    connect(m_best, &QRadioButton::clicked, this, [this] { OnBestParamTest(); });
    connect(m_return, &QRadioButton::clicked, this, [this] { OnParamReturnTest(); });
    connect(m_fees, &QRadioButton::clicked, this, [this] { m_test.feeChoice = 0; });
    connect(m_noFees, &QRadioButton::clicked, this, [this] { m_test.feeChoice = 1; });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddStocks(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteStocks(); });
    connect(m_deleteAll, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(m_detail, &QPushButton::clicked, this, [this] { OnStockDetail(); });
    connect(m_chart, &QPushButton::clicked, this, [this] { OnPerformanceChart(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnStockDetail(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Rows are also rebuilt and selected by code, and the list stays enabled during a run.
        // Without this test a selection change in the middle of a run would switch the detail and
        // chart buttons back on.
        if (m_idle && !m_running)
            UpdateRowButtons();
    });
    resize(760, 470);
}

CTradeSysTestDlg::~CTradeSysTestDlg() = default;

// Brings the window to its starting state. The order matters: the switches must be set before the
// columns are built, and the formula list must be filled before OnFormulaChange reads the choice.
// The idle flag is set last, so the handlers that check it do nothing until then.
BOOL CTradeSysTestDlg::OnInitDialog()
{
    const bool trading = m_test.formulaType == 2;
    setWindowTitle(TradeDlgText(trading ? "交易系统参数测试" : "条件选股参数测试"));
    m_chart->setEnabled(false);
    m_detail->setEnabled(false);
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    SetStatus("测试前,请确保下载的日线数据完整.", RGB(240, 0, 0));
    m_period->clear();
    for (const char* p : kTradePeriodNames)
        m_period->addItem(TradeDlgText(p));
    m_period->setCurrentIndex(5);
    m_test.feeChoice = 0;
    m_fees->setChecked(true);
    m_test.periodIndex = m_currentPeriod = 5;
    m_progress->SetPos(0);
    m_count->clear();
    m_kindLabel->setText(TradeDlgText(trading ? "交易系统" : "条件选股"));
    m_windowLabel->setVisible(!trading);
    m_window->setVisible(!trading);
    m_chart->setVisible(trading);
    // A trading system starts with columns 0 to 4 and hides the other figures. A condition formula
    // hides the four totals (3, 5, 7, 9) and keeps the averages beside them. The menu of
    // OnMoreColumns turns them back on.
    if (trading) {
        for (int s = 5; s <= 12; ++s)
            m_switch[size_t(s)] = 0;
    } else {
        for (int s : {3, 5, 7, 9})
            m_switch[size_t(s)] = 0;
    }
    // One item per live formula of the type; the item data is its number.
    m_formula->blockSignals(true);
    m_formula->clear();
    if (CalcInterface* e = m_test.engine)
        for (int i = 0;; ++i) {
            const tag_INDEXINFO* info = e->GetIndexInfo(m_test.formulaType, i);
            if (!info)
                break;
            // Skipping a deleted formula makes the combo position and the formula number drift
            // apart: with numbers 0, 1, 2 and number 1 deleted, position 1 carries the data 2.
            // Look formulas up by the item data, never by the position.
            if (info->compileFlags & CALC_STATE_DELETED)
                continue;
            char text[96];
            // The name and description arrays may be filled to the last byte without a terminator,
            // so their lengths are bounded by the array sizes. Text beyond the buffer is cut off.
            std::snprintf(text, sizeof text, "%.*s  - %.*s", int(strnlen(info->name, sizeof info->name)), info->name,
                int(strnlen(info->description, sizeof info->description)), info->description);
            m_formula->addItem(TradeDlgText(text), i);
        }
    m_formula->setCurrentIndex(m_formula->count() ? 0 : -1);
    m_formula->blockSignals(false);
    m_target->clear();
    for (const char* t : trading ? kTradeSystemTargets : kConditionTargets)
        m_target->addItem(TradeDlgText(t));
    m_target->setCurrentIndex(trading ? 0 : 1);
    // Neither valid kind, so that OnParamReturnTest does not take its early return and really
    // builds the columns.
    m_test.testKind = -1;
    OnParamReturnTest();
    OnFormulaChange();
    const QDate today = QDate::currentDate();
    m_end->setDate(today);
    m_start->setDate(today.addDays(-365));
    m_running = false;
    m_idle = true;
    return TRUE;
}

// Keeps the unconverted text in m_statusText and shows the converted one. With keepColour the
// colour argument is ignored and the label stays as it was, so a finished return test keeps the
// colour of its "running" message.
void CTradeSysTestDlg::SetStatus(const char* gbk, COLORREF colour, bool keepColour)
{
    m_statusText = gbk;
    if (!keepColour)
        m_status->SetTextColour(colour);
    m_status->SetWindowText(ConvertText(gbk));
}

// Looks the record up afresh on each call and returns null without an engine or a selection.
// Parameter values written through this pointer are the ones the engine calculates with, which is
// why callers that change them hold a TradeParamGuard.
tag_INDEXINFO* CTradeSysTestDlg::ChosenFormula() const
{
    if (!m_test.engine || m_formula->currentIndex() < 0)
        return nullptr;
    return m_test.engine->GetIndexInfo(m_test.formulaType, m_formula->currentData().toInt());
}

// Hides the six fields first, so that a formula with fewer parameters than the one before leaves
// no stale fields showing. The values are those of m_currentPeriod, the period of the last run,
// clamped to the twelve stored periods.
void CTradeSysTestDlg::ShowFormulaParams()
{
    for (QLineEdit* e : m_params)
        e->hide();
    const tag_INDEXINFO* info = ChosenFormula();
    if (!info)
        return;
    for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j) {
        m_params[size_t(j)]->setText(
            QString::fromLatin1(Format("%.2f", double(info->params[j].value[std::clamp(m_currentPeriod, 0, 11)]))));
        m_params[size_t(j)]->show();
    }
}

// Runs on a new choice and again after the editor has changed the formula, to bring the parameter
// fields, the usage button and the formula number back in line with the record. With no formula
// chosen the number falls back to 0.
void CTradeSysTestDlg::OnFormulaChange()
{
    ShowFormulaParams();
    const tag_INDEXINFO* info = ChosenFormula();
    const char* usage = info ? m_test.engine->UsageText(info) : nullptr;
    m_usage->setEnabled(usage && *usage);
    m_test.formulaIndex = info ? info->number : 0;
}

void CTradeSysTestDlg::OnUsageNote()
{
    const tag_INDEXINFO* info = ChosenFormula();
    if (!info)
        return;
    CIndexUsageDlg dlg(this, m_test.engine);
    dlg.SetIndex(m_test.formulaType, std::string(info->name, strnlen(info->name, sizeof info->name)).c_str());
    dlg.DoModal();
}

void CTradeSysTestDlg::OnEditFormula()
{
    // Takes over the chosen period before anything else, because the editor is opened with the
    // period code derived from it.
    m_test.periodIndex = m_period->currentIndex();
    tag_INDEXINFO* info = ChosenFormula();
    if (!info)
        return;
    // A record with a password opens only after AskFormulaPassword accepts; a refusal leaves
    // without any change.
    if (info->password[0] && !AskFormulaPassword(this, m_test.engine, info))
        return;
    if (m_test.engine->PopupDlg(m_test.formulaType, info->number, CalcPeriodCodeOf(m_test.periodIndex)))
        OnFormulaChange();
}

void CTradeSysTestDlg::OnBestParamTest()
{
    // A click on the kind already chosen must not go on, since rebuilding the columns would erase
    // the results on show.
    if (m_test.testKind == 0)
        return;
    m_test.testKind = 0;
    m_best->setChecked(true);
    m_target->setEnabled(true);
    m_more->setEnabled(false);
    m_chart->setEnabled(false);
    // The search takes its values from the parameter grid, so the typed ones have no part in this
    // kind of test.
    for (QLineEdit* e : m_params)
        e->setEnabled(false);
    RebuildResultColumns();
}

void CTradeSysTestDlg::OnParamReturnTest()
{
    if (m_test.testKind == 1)
        return;
    m_test.testKind = 1;
    m_return->setChecked(true);
    m_more->setEnabled(true);
    m_detail->setEnabled(SelectedRow() >= 0);
    m_chart->setEnabled(true);
    for (QLineEdit* e : m_params)
        e->setEnabled(true);
    m_target->setEnabled(false);
    RebuildResultColumns();
}

// Translates list positions into switch numbers: entry i is the switch shown in list column i.
// With the trading defaults the result is 0, 1, 2, 3, 4; turning on switch 7 appends it, and its
// figure then stands in list column 5. The headings and ReturnCells both go through this order,
// which keeps them aligned.
std::vector<int> CTradeSysTestDlg::PresentSwitches() const
{
    std::vector<int> present;
    const int count = m_test.formulaType == 2 ? 13 : 11;
    for (int s = 0; s < count; ++s)
        if (m_switch[size_t(s)])
            present.push_back(s);
    return present;
}

// Throws away the rows, sets the headings for the current kind and switches, and puts the
// securities back by name. The figures are not kept, so a changed column stays empty until the
// next run.
void CTradeSysTestDlg::RebuildResultColumns()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    std::vector<TradeColumn> columns;
    const bool trading = m_test.formulaType == 2;
    if (m_test.testKind == 0) {
        if (trading)
            columns.assign(std::begin(kBestTradeColumns), std::end(kBestTradeColumns));
        else
            columns.assign(std::begin(kBestSignalColumns), std::end(kBestSignalColumns));
    } else {
        for (int s : PresentSwitches())
            columns.push_back(trading ? kReturnTradeColumns[s] : kReturnSignalColumns[s]);
    }
    m_headers.clear();
    QStringList labels;
    for (const TradeColumn& c : columns) {
        m_headers.push_back(c.header);
        labels << TradeDlgText(c.header);
    }
    m_list->setColumnCount(int(columns.size()));
    m_list->setHeaderLabels(labels);
    m_list->header()->setStretchLastSection(false);
    for (size_t i = 0; i < columns.size(); ++i) {
        m_list->setColumnWidth(int(i), columns[i].width);
        m_list->headerItem()->setTextAlignment(int(i), Qt::AlignCenter);
    }
    m_list->setUpdatesEnabled(true);
    if (!m_test.testList.empty())
        RefreshStockList();
}

void CTradeSysTestDlg::OnMoreColumns()
{
    QMenu menu(this);
    const bool trading = m_test.formulaType == 2;
    const int first = trading ? 5 : 3, last = trading ? 12 : 10;
    for (int s = first; s <= last; ++s) {
        QAction* a = menu.addAction(TradeDlgText(trading ? kReturnTradeColumns[s].header : kReturnSignalColumns[s].header));
        a->setCheckable(true);
        a->setChecked(m_switch[size_t(s)] != 0);
        // The menu id counts from the first switch that can be toggled, and the toggle handlers
        // add the same offset back. Trading switch 7 gets kTradeColumnMenu + 2, and
        // OnToggleTradeColumn turns that into 5 + 2 = 7. The first values here and the offsets
        // there must change together.
        const int id = (trading ? kTradeColumnMenu : kSignalColumnMenu) + s - first;
        connect(a, &QAction::triggered, this, [this, trading, id] {
            if (trading)
                OnToggleTradeColumn(id);
            else
                OnToggleSignalColumn(id);
        });
    }
    const QPoint at = m_more->mapToGlobal(QPoint(0, m_more->height()));
    // An installed hook shows the menu in place of the blocking exec.
    if (BacktestDialogs* dialogs = BacktestDialogs::Get())
        dialogs->PopupMenu(menu, at);
    else
        menu.exec(at);
}

void CTradeSysTestDlg::OnToggleTradeColumn(int item)
{
    if (m_test.formulaType != 2 || item < kTradeColumnMenu || item > kTradeColumnMenu + 7)
        return;
    int& s = m_switch[size_t(5 + item - kTradeColumnMenu)];
    s = s ? 0 : 1;
    RebuildResultColumns();
    m_detail->setEnabled(SelectedRow() >= 0);
    m_chart->setEnabled(true);
}

void CTradeSysTestDlg::OnToggleSignalColumn(int item)
{
    if (m_test.formulaType != 1 || item < kSignalColumnMenu || item > kSignalColumnMenu + 7)
        return;
    int& s = m_switch[size_t(3 + item - kSignalColumnMenu)];
    s = s ? 0 : 1;
    RebuildResultColumns();
    m_chart->setEnabled(false);
}

void CTradeSysTestDlg::AddStocks(const std::vector<int32_t>& numbers)
{
    // The list holds at most 6000; the rest of a larger pick is left out.
    for (int32_t n : numbers) {
        if (m_test.testList.size() >= size_t(kTradeTestListMax))
            break;
        // A security already in the list is skipped, so each number stands in testList once and
        // deleting by number removes the whole entry.
        if (std::find(m_test.testList.begin(), m_test.testList.end(), n) == m_test.testList.end())
            m_test.testList.push_back(n);
    }
    RefreshStockList();
    UpdateRowButtons();
}

void CTradeSysTestDlg::OnAddStocks()
{
    BacktestDialogs* dialogs = BacktestDialogs::Get();
    if (!m_idle || m_running || !dialogs)
        return;
    const std::vector<int32_t> picked = dialogs->PickStocks(this);
    if (!picked.empty())
        AddStocks(picked);
}

void CTradeSysTestDlg::OnDeleteStocks()
{
    // The Delete key also leads here, and the list stays enabled during a run, so the state has to
    // be checked here and not just through the disabled button.
    if (!m_idle || m_running)
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const DWORD data = m_list->GetItemData(row);
    if (data == kAverageRowData)
        return;
    const int32_t number = int32_t(data >> 16);
    // Looks for the number rather than using the row, because a column sort rearranges the rows
    // but not testList.
    auto at = std::find(m_test.testList.begin(), m_test.testList.end(), number);
    if (at == m_test.testList.end())
        return;
    m_test.testList.erase(at);
    // Keeps the selection at the same place, on the security that moves up. RefreshStockList
    // clamps it: after deleting row 2 of three rows, row 1 is selected.
    m_focusRow = row;
    RefreshStockList();
    UpdateRowButtons();
}

void CTradeSysTestDlg::OnDeleteAll()
{
    if (!m_idle || m_running)
        return;
    m_test.testList.clear();
    RefreshStockList();
    m_detail->setEnabled(false);
    m_chart->setEnabled(false);
}

// Rebuilds the rows from testList in its own order, which drops figures, sorting and the average
// row. A security the store does not know still gets a row with an empty name, so rows and entries
// of testList match one to one afterwards.
void CTradeSysTestDlg::RefreshStockList()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    CStockDataStore* store = StockStore();
    for (size_t i = 0; i < m_test.testList.size(); ++i) {
        const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(m_test.testList[i])) : nullptr;
        const std::string name = rec ? std::string(rec->name, strnlen(rec->name, sizeof rec->name)) : std::string();
        const int row = m_list->InsertItem(int(i), name.c_str());
        // The number goes into the upper half, and the lower half stays zero until a column sort
        // stores a row index there. Readers shift right by 16 and so get the number in both cases.
        m_list->SetItemData(row, DWORD(m_test.testList[i]) << 16);
        for (int c = 0; c < m_list->columnCount(); ++c)
            if (QTreeWidgetItem* it = m_list->topLevelItem(row))
                it->setTextAlignment(c, Qt::AlignCenter);
    }
    const int count = m_list->GetItemCount();
    m_focusRow = count ? std::clamp(m_focusRow, 0, count - 1) : 0;
    if (count)
        SelectRow(m_focusRow);
    m_count->setText(QString::number(count));
    m_list->setUpdatesEnabled(true);
}

int CTradeSysTestDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : m_list->indexOfTopLevelItem(items.front());
}

void CTradeSysTestDlg::SelectRow(int row)
{
    if (QTreeWidgetItem* it = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(it);
        it->setSelected(true);
    }
}

std::string CTradeSysTestDlg::CellText(int row, int column) const
{
    QTreeWidgetItem* it = m_list->topLevelItem(row);
    return it ? plat::EncodeText(950, it->text(column)) : std::string();
}

// The chart needs a trading system in the return test, while the details need just a selected row.
void CTradeSysTestDlg::UpdateRowButtons()
{
    const bool rows = m_list->GetItemCount() > 0;
    m_detail->setEnabled(rows && SelectedRow() >= 0);
    m_chart->setEnabled(rows && m_test.testKind == 1 && m_test.formulaType == 2);
}

// Undoes DisableControls after a run. It switches the chart button on in the return test without
// looking at the formula type or the rows, so UpdateRowButtons has to follow, as both callers do.
void CTradeSysTestDlg::EnableControls()
{
    m_formula->setEnabled(true);
    m_period->setEnabled(true);
    if (m_test.testKind == 1) {
        m_best->setEnabled(true);
        m_more->setEnabled(true);
        m_chart->setEnabled(true);
    } else {
        m_return->setEnabled(true);
        m_target->setEnabled(true);
    }
    m_add->setEnabled(true);
    m_delete->setEnabled(true);
    m_deleteAll->setEnabled(true);
    m_detail->setEnabled(SelectedRow() >= 0);
    m_ok->setEnabled(true);
    m_close->setText(TradeDlgText("关闭"));
}

// The radio button of the current kind stays enabled because clicking it has no effect. The close
// button also stays enabled, since it becomes the way to abort the run.
void CTradeSysTestDlg::DisableControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_formula, m_period, m_target, m_add, m_delete, m_deleteAll,
             m_more, m_detail, m_chart, m_ok})
        w->setEnabled(false);
    (m_test.testKind == 0 ? static_cast<QWidget*>(m_return) : m_best)->setEnabled(false);
    m_close->setText(TradeDlgText("中止测试"));
}

// Pumps pending events, and during that call OnCancel may clear m_running. If it did, the run is
// marked as stopped and the message is set here; the caller must then leave its loop. As m_running
// stays false, the closing code of a run does not overwrite this message.
bool CTradeSysTestDlg::CheckStop()
{
    BacktestPumpIfDue();
    if (m_running)
        return false;
    m_stopped = true;
    m_progress->SetPos(0);
    SetStatus("测试中断!", RGB(132, 0, 0));
    return true;
}

// Makes one security the current one and returns its number of bars, or 0 when there is nothing to
// evaluate. The reset comes first, before any of the failure returns. The security must be set
// too, because the fee rate depends on its code and market.
int CTradeSysTestDlg::LoadSecurity(int32_t number)
{
    m_test.ResetSecurity();
    CStockDataStore* store = StockStore();
    const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!rec || !m_test.engine)
        return 0;
    const std::string code(rec->code, strnlen(rec->code, sizeof rec->code));
    m_test.SetSecurity(code.c_str(), rec->market);
    const int count = m_test.engine->InputDataInfo(code.c_str(), rec->market,
        static_cast<int16_t>(CalcPeriodCodeOf(m_test.periodIndex)), TimeOfDate(m_start->date()), TimeOfDate(m_end->date()),
        1, 0);
    if (count <= 0)
        return 0;
    // The bars are fetched after InputDataInfo has loaded them, so the pointer belongs to this
    // security and not to the one before.
    m_test.bars = m_test.engine->Data();
    return m_test.bars ? count : 0;
}

// Appends six entries to values, one per field, with NAN where the text is not a finite number,
// and returns the indexes that could be read. Pass an empty vector, so that entry j belongs to
// parameter j. Hidden fields are read as well, so callers stop at the formula's own parameter
// count.
std::vector<int> CTradeSysTestDlg::ReadParamEdits(bool whole, std::vector<float>* values) const
{
    std::vector<int> read;
    for (int j = 0; j < 6; ++j) {
        const std::string text = m_params[size_t(j)]->text().trimmed().toStdString();
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // A text that is no number leaves the parameter as it is.
        if (text.empty() || !end || *end || !std::isfinite(v)) {
            values->push_back(NAN);
            continue;
        }
        // With whole set the fraction is dropped towards zero, so 12.7 becomes 12 and -1.5 becomes
        // -1.
        values->push_back(whole ? std::trunc(float(v)) : float(v));
        read.push_back(j);
    }
    return read;
}

// Formats the current security's figures in the order of the visible columns. Switch 0, the name,
// is left out, so cell c belongs in list column c + 1. Returns are stored as fractions and shown
// as percentages: 0.123 becomes 12.3.
std::vector<std::string> CTradeSysTestDlg::ReturnCells() const
{
    const CTradeSysTest& t = m_test;
    std::vector<std::string> cells;
    for (int s : PresentSwitches()) {
        if (s == 0)
            continue;
        if (t.formulaType == 2) {
            switch (s) {
            case 1: cells.push_back(Format("%5.1f", double(t.periodChange) * 100)); break;
            case 2: cells.push_back(Format("%5.1f", double(t.totalReturn) * 100)); break;
            case 3: cells.push_back(FormatInt("  %d", t.wins)); break;
            case 4: cells.push_back(FormatInt("  %d", t.losses)); break;
            case 11: cells.push_back(FormatInt("  %d", t.trades)); break;
            // The trade count at switch 11 is not part of figures, so the switch after it moves
            // back by one: switches 5 to 10 read entries 0 to 5, and switch 12 reads 12 - 5 - 1 =
            // 6.
            default: cells.push_back(Format("%5.1f", double(t.figures[size_t(s - 5 + (s == 12 ? -1 : 0))]) * 100)); break;
            }
        } else {
            switch (s) {
            case 1: cells.push_back(Format("%5.1f", double(t.periodChange) * 100)); break;
            case 2: cells.push_back(FormatInt("  %d", t.trades)); break;
            default: cells.push_back(Format("%5.1f", double(t.condFigures[size_t(s - 3)]) * 100)); break;
            }
        }
    }
    return cells;
}

void CTradeSysTestDlg::FillReturnRow(int row, std::vector<double>& sums, std::vector<bool>& present)
{
    // A security without trades adds nothing to the sums, yet the average still divides by the
    // full list. Two securities with 10.0 and "----" therefore average 5.00.
    if (m_test.trades < 1) {
        m_list->SetItemText(row, 1, "----");
        return;
    }
    const std::vector<std::string> cells = ReturnCells();
    for (size_t c = 0; c < cells.size(); ++c) {
        m_list->SetItemText(row, int(c) + 1, cells[c].c_str());
        // Adds the number as shown, after rounding, so the average row agrees with the visible
        // cells.
        sums[c] += CellNumber(cells[c]);
        present[c] = true;
    }
}

// Shows the best combination found for this one security. The combination with the greatest score
// summed over the list is decoded separately at the end of OnOK and goes to the status line.
void CTradeSysTestDlg::FillBestRow(int row)
{
    const tag_INDEXINFO* info = ChosenFormula();
    const int params = info ? info->paramCount : 0;
    if (m_test.trades < 1) {
        m_list->SetItemText(row, 1, "----");
        return;
    }
    if (m_test.formulaType == 2) {
        m_list->SetItemText(row, 1, Format("%3.1f", double(m_test.totalReturn) * 100).c_str());
        m_list->SetItemText(row, 2, FormatInt("%d", m_test.wins).c_str());
        m_list->SetItemText(row, 3, FormatInt("%d", m_test.losses).c_str());
        m_list->SetItemText(row, 4, JoinParams(m_test.bestParams, params).c_str());
    } else {
        m_list->SetItemText(row, 1, Format("%3.1f", double(m_test.condBest) * 100).c_str());
        m_list->SetItemText(row, 2, FormatInt("%d", m_test.trades).c_str());
        m_list->SetItemText(row, 3, JoinParams(m_test.bestParams, params).c_str());
    }
}

// Checks the inputs first, and until the history question is answered an early return leaves the
// rows and the formula's parameters untouched. After that it runs over the rows: the
// best-parameter test sweeps the whole grid for each security, and the return test evaluates each
// one once with the typed values. Both end in the same clean-up, whether finished or stopped.
void CTradeSysTestDlg::OnOK()
{
    if (!m_idle || m_running)
        return;
    const bool trading = m_test.formulaType == 2;
    if (!trading) {
        bool ok = false;
        // An empty or non-numeric text clears ok and gets the same message as a length out of
        // range.
        const int length = m_window->text().trimmed().toInt(&ok);
        if (!ok || length < 2 || length > 9999) {
            AppMessageBox(GetSafeHwnd(), "请输入2到9999之间的整数!", MB_OK | MB_ICONEXCLAMATION);
            m_window->setFocus();
            m_window->selectAll();
            return;
        }
        m_test.windowLength = length;
    }
    if (m_start->date() > m_end->date()) {
        AppMessageBox(GetSafeHwnd(), "起始日期应在终至日期之前!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    tag_INDEXINFO* info = ChosenFormula();
    if (!info)
        return;
    const int kind = m_test.testKind;
    if (kind == 0 && info->paramCount == 0) {
        AppMessageBox(GetSafeHwnd(), "该专家系统没有参数，不能探索最佳参数!", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (m_test.testList.empty()) {
        AppMessageBox(GetSafeHwnd(), "请加入测试股票！", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int target = std::max(0, m_target->currentIndex());
    const int period = m_period->currentIndex();
    if (period == 0 || period == 8) {
        AppMessageBox(GetSafeHwnd(), "暂不支持此周期,请选择其它周期!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    TradeGrid grid;
    if (kind == 0) {
        // The number of combinations is the product of the value counts, so 10, 20 and 5 values
        // give 1000 evaluations for each security. A grid above kTradeGridMax is refused here,
        // before the run begins.
        grid = MakeTradeGrid(*info, period);
        if (!grid.Searchable()) {
            AppMessageBox(GetSafeHwnd(), "参数组合过多,不能探索最佳参数!", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    // Passes 1 for the minute periods below index 5, and 0 for daily bars and longer.
    if (ConfirmBacktestHistory(GetSafeHwnd(), period < 5 ? 1 : 0) == 0)
        return;

    m_test.periodIndex = m_currentPeriod = period;
    // Must stand before the first write to the parameters, in the search or from the typed values.
    // It puts them back when the function ends, on a stopped run too.
    TradeParamGuard guard(info);
    // Removes the figures, the sort order and the average row of an earlier run, so that the row
    // count taken below is the number of securities.
    RefreshStockList();
    // Done once before the loop and not for each security, because the combination scores add up
    // over the whole list.
    if (kind == 0)
        m_test.PrepareSearch(grid);
    const int rows = m_list->GetItemCount();
    const int64_t total = kind == 0 ? grid.combinations * int64_t(rows) : int64_t(rows);
    // The progress control counts in int: large runs step in units.
    const int64_t unit = total / INT_MAX + 1;
    m_progress->SetRange32(0, int(total / unit));
    m_progress->SetStep(kind == 0 ? int(std::max<int64_t>(1, 50 / unit)) : 1);
    m_progress->SetPos(0);
    SetStatus("正在进行测试...", RGB(255, 0, 0));
    // Set before the first event pump, so that a click handled during the run cannot start a
    // second one or change the list.
    m_idle = false;
    m_running = true;
    m_stopped = false;
    DisableControls();
    m_close->setFocus();
    RefreshAllQuotesIfDue(600);
    BacktestBusy busy;

    if (kind == 1) {
        std::vector<float> values;
        ReadParamEdits(false, &values);
        for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j)
            if (!std::isnan(values[size_t(j)]))
                info->params[j].value[period] = values[size_t(j)];
    }
    std::vector<double> sums(16, 0.0);
    std::vector<bool> present(16, false);
    int64_t done = 0;
    for (int row = 0; row < rows && !m_stopped; ++row) {
        const int32_t number = int32_t(m_list->GetItemData(row) >> 16);
        const int count = LoadSecurity(number);
        // A security without bars keeps an empty row. The return test still checks for a stop
        // here, so that a long stretch of such securities can be aborted.
        if (count <= 0) {
            if (kind == 1 && CheckStop())
                break;
            continue;
        }
        if (kind == 0) {
            // The callback runs after each combination. It moves the progress bar on every
            // fiftieth one, counted across all securities, and returns false once the user has
            // stopped. The loop then ends before FillBestRow, so a half-searched security shows no
            // result.
            const bool finished = m_test.SearchSecurity(*info, grid, count, target, [&] {
                if (++done % 50 == 0)
                    m_progress->SetPos(int(done / unit));
                return !CheckStop();
            });
            if (!finished)
                break;
            FillBestRow(row);
        } else {
            // A null record and combination -1 select the plain evaluation of the return test,
            // with the values already in the formula.
            m_test.EvaluateCombination(nullptr, count, 0, -1);
            m_progress->StepIt();
            FillReturnRow(row, sums, present);
            if (CheckStop())
                break;
        }
    }

    // Cleared first, so that a stopped search leaves no best values from an earlier run.
    m_bestValues.clear();
    if (kind == 0) {
        if (!m_stopped) {
            m_progress->SetPos(int(total / unit));
            std::vector<float> best(size_t(grid.paramCount));
            m_test.DecodeBestParams(grid, best.data());
            m_bestValues = best;
        }
        // A stopped run has already lost this flag, and its message from CheckStop stays.
        if (m_running) {
            std::string text;
            for (float v : m_bestValues) {
                if (!text.empty())
                    text += " ,";
                text += FormatInt("%d", int(std::trunc(v)));
            }
            char status[256];
            std::snprintf(status, sizeof status, "测试完毕:最优参数为 %s", text.c_str());
            SetStatus(status, RGB(0, 0, 255));
            m_running = false;
        }
    } else {
        // One security needs no average, and a stopped run has sums for just a part of the list.
        if (m_test.testList.size() > 1 && !m_stopped) {
            const int row = m_list->InsertItem(m_list->GetItemCount(), ConvertText(kAverageRow));
            m_list->SetItemData(row, kAverageRowData);
            const double n = double(m_test.testList.size());
            for (size_t c = 0; c + 1 < size_t(m_list->columnCount()) && c < sums.size(); ++c)
                m_list->SetItemText(row, int(c) + 1, Format("%.2f", sums[c] / n).c_str());
            if (QTreeWidgetItem* it = m_list->topLevelItem(row))
                for (int c = 0; c < m_list->columnCount(); ++c)
                    it->setTextAlignment(c, Qt::AlignCenter);
        }
        if (m_running) {
            SetStatus("测试完毕", 0, true);
            m_running = false;
        }
    }
    m_idle = true;
    EnableControls();
    UpdateRowButtons();
}

// Serves as both abort and close. During a run it merely lowers the flag and the window stays
// open; a later call, once the run has wound up, hides the window and tells the frame.
void CTradeSysTestDlg::OnCancel()
{
    if (m_running) {
        m_running = false; // the run stops at its next check
        return;
    }
    // A second press can arrive after the flag is cleared but before the loop has ended. Hiding
    // the window then would close it under a run still in progress.
    if (!m_idle)
        return;
    hide();
    PostModelessClosed(m_frame, this);
}

void CTradeSysTestDlg::closeEvent(QCloseEvent* e)
{
    // Qt must not close the window by itself, since a run may be active; OnCancel decides.
    e->ignore();
    OnCancel();
}

bool CTradeSysTestDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_list && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        OnDeleteStocks();
        return true;
    }
    return plat::Dialog::eventFilter(watched, e);
}

// Sorts by the numbers in the clicked column, greatest first; the name column does not sort. Texts
// and data are copied out because clearing the list deletes its items. Empty cells and "----"
// count as 0, so they stand above losses, and the average row is sorted in by its own value.
void CTradeSysTestDlg::OnColumnClick(int column)
{
    if (!m_idle || m_running || column <= 0)
        return;
    struct Row {
        std::vector<QString> texts;
        DWORD data;
        double key;
        int index;
    };
    std::vector<Row> rows;
    const int columns = m_list->columnCount();
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        QTreeWidgetItem* it = m_list->topLevelItem(r);
        Row row{{}, m_list->GetItemData(r), CellNumber(CellText(r, column)), r};
        for (int c = 0; c < columns; ++c)
            row.texts.push_back(it->text(c));
        // The row index in the lower half, the security in the upper.
        if (row.data != kAverageRowData)
            row.data = (row.data & 0xFFFF0000u) | DWORD(r & 0xFFFF);
        rows.push_back(std::move(row));
    }
    // The stable sort leaves rows with equal numbers in the order they had before the click.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const Row& row : rows) {
        auto* it = new QTreeWidgetItem(m_list);
        for (int c = 0; c < columns; ++c) {
            it->setText(c, row.texts[size_t(c)]);
            it->setTextAlignment(c, Qt::AlignCenter);
        }
        m_list->SetItemData(m_list->GetItemCount() - 1, row.data);
    }
    m_list->setUpdatesEnabled(true);
}

void CTradeSysTestDlg::OnStockDetail()
{
    const int row = SelectedRow();
    if (!m_idle || m_running || row < 0 || m_list->GetItemData(row) == kAverageRowData)
        return;
    ShowStockDetail();
}

// Recalculates the selected security to get its individual trades, since the list holds just the
// summary figures. The parameters come from the edit fields in the return test, and from the row's
// own parameter cell in the best-parameter test, so that the trades belong to the combination
// shown there.
void CTradeSysTestDlg::ShowStockDetail()
{
    m_test.detailTrades.clear();
    const int row = SelectedRow();
    if (row < 0 || !m_idle || m_running || m_list->GetItemData(row) == kAverageRowData)
        return;
    tag_INDEXINFO* info = ChosenFormula();
    if (!info)
        return;
    TradeParamGuard guard(info);
    const int period = m_period->currentIndex();
    m_test.periodIndex = m_currentPeriod = period;
    const int32_t number = int32_t(m_list->GetItemData(row) >> 16);
    const int params = std::min<int>(info->paramCount, 6);
    if (m_test.testKind == 1) {
        std::vector<float> values;
        ReadParamEdits(true, &values);
        for (int j = 0; j < params; ++j)
            if (!std::isnan(values[size_t(j)]))
                info->params[j].value[period] = values[size_t(j)];
    } else {
        const std::string text = CellText(row, m_test.formulaType == 2 ? 4 : 3);
        // No parameters in the cell means that the row has no search result yet or had no trades.
        if (text.empty())
            return;
        size_t at = 0;
        for (int j = 0; j < params && at <= text.size(); ++j) {
            // For "5,10,20" the commas are found at 1 and 4, giving the pieces "5", "10" and, with
            // no comma left, the rest of the text "20".
            const size_t comma = text.find(',', at);
            info->params[j].value[period] = float(std::atoi(text.substr(at, comma - at).c_str()));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    const int count = LoadSecurity(number);
    if (count <= 0)
        return;
    // The engine allocates these four output lines, one value per bar, and they go back through
    // Freefloat whether or not Calc succeeded. Calc reports success with 0.
    float* lines[4];
    for (float*& l : lines)
        l = m_test.engine->Allocfloat(count);
    if (m_test.engine->Calc(m_test.formulaType, info->number, lines) == 0) {
        if (m_test.formulaType == 2)
            m_test.BuildTradeRecords(lines, count, number, 1);
        else
            m_test.BuildSignalRecords(lines, count);
    }
    for (float* l : lines)
        m_test.engine->Freefloat(l);
    CStockDataStore* store = StockStore();
    const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    auto* dlg = new CTradeDetailDlg(this);
    dlg->captionText = std::string(ConvertText(std::string(info->name, strnlen(info->name, sizeof info->name)).c_str()))
        + ": " + (rec ? std::string(rec->name, strnlen(rec->name, sizeof rec->name)) : std::string());
    dlg->records = m_test.detailTrades;
    dlg->OnInitDialog();
    dlg->show();
    m_lastTradeList = dlg;
}

// Recalculates the listed securities with the typed parameters and gathers their trades for one
// chart. The old chart data is dropped first, even when one of the checks then ends the call.
void CTradeSysTestDlg::OnPerformanceChart()
{
    m_test.chartCloses.clear();
    m_test.chartTrades.clear();
    if (m_test.formulaType != 2 || m_test.testKind != 1 || !m_idle || m_running || SelectedRow() < 0)
        return;
    if (ConfirmBacktestHistory(GetSafeHwnd(), 0) == 0)
        return;
    tag_INDEXINFO* info = ChosenFormula();
    if (!info)
        return;
    DisableControls();
    m_progress->SetPos(0);
    SetStatus("正在进行测试...", RGB(255, 0, 0));
    m_idle = false;
    m_running = true;
    m_stopped = false;
    m_close->setFocus();
    BacktestBusy busy;
    {
        // The inner block ends before the chart opens, so the formula has its own parameters back
        // while the chart window is on screen.
        TradeParamGuard guard(info);
        const int period = m_period->currentIndex();
        m_test.periodIndex = m_currentPeriod = period;
        std::vector<float> values;
        ReadParamEdits(true, &values);
        for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j)
            if (!std::isnan(values[size_t(j)]))
                info->params[j].value[period] = values[size_t(j)];
        // Taken from the rows in their displayed order, leaving out the average row, which has no
        // security to load.
        std::vector<int32_t> securities;
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            if (m_list->GetItemData(r) != kAverageRowData)
                securities.push_back(int32_t(m_list->GetItemData(r) >> 16));
        m_progress->SetRange32(0, int(securities.size()));
        m_progress->SetStep(1);
        for (int32_t number : securities) {
            if (CheckStop())
                break;
            const int count = LoadSecurity(number);
            if (count <= 0)
                continue;
            float* lines[4];
            for (float*& l : lines)
                l = m_test.engine->Allocfloat(count);
            if (m_test.engine->Calc(m_test.formulaType, info->number, lines) == 0 && m_test.bars) {
                // Destination 0 sends the records to the chart's trades and closes rather than to
                // the detail list.
                m_test.BuildTradeRecords(lines, count, number, 0);
                m_progress->StepIt();
            }
            for (float* l : lines)
                m_test.engine->Freefloat(l);
        }
    }
    // A stopped run shows no partial chart, and neither does one without trades or closing
    // records.
    if (!m_stopped && !m_test.chartCloses.empty() && !m_test.chartTrades.empty()) {
        // An installed callback receives the data in place of the modal chart window.
        if (showChart) {
            showChart(m_test.chartCloses, m_test.chartTrades);
        } else {
            CPerformanceChartDlg dlg(nullptr);
            dlg.chartCloses = m_test.chartCloses;
            dlg.chartTrades = m_test.chartTrades;
            dlg.DoModal();
        }
    }
    if (!m_stopped)
        SetStatus("测试完毕！", 0, true);
    m_progress->SetPos(0);
    m_running = false;
    m_idle = true;
    EnableControls();
    UpdateRowButtons();
}
