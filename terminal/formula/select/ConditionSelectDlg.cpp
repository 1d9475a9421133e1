/*
 * Lets the user build a list of condition formulas with their parameters and periods, save or load
 * it, and screen securities with it. The list lives in m_core and RebuildList redraws the list
 * widget from it, so a row number is also a condition's position. OnInitDialog creates the
 * parameter form and fills the combos, and must run before the handlers that use m_form.
 * RunSelection copies the controls into the core, checks them, and puts RunLoop between BeginRun
 * and EndRun. m_finished marks a list that has had its run; the next formula change clears it.
 */
#include "terminal/formula/select/ConditionSelectDlg.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/formula/ConditionFileDlg.h"
#include "terminal/formula/DescFormDlg.h"
#include "terminal/formula/IndexUsageDlg.h"
#include "terminal/formula/select/SelectData.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/fs/File.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

std::string ConditionDlgTrim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // The cast matters for bytes above 127, such as those of Chinese text: isspace is undefined
    // for negative values.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Gives the yyyymmdd form the core compares bar dates with; 5 March 2024 becomes 20240305.
int32_t ConditionDlgDay(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

} // namespace

// The static lives as long as the program, so a dialog opened later starts on the formula that was
// current when the previous one closed. OnInitDialog reads it and OnClosing writes it.
int& CConditionSelectDlg::RememberedFormula()
{
    static int formula = 0;
    return formula;
}

// Builds and wires the widgets; the contents come later, in OnInitDialog. The core keeps the
// engine pointer picked here, whereas Engine() asks for the global one again on each call when no
// engine was passed in.
CConditionSelectDlg::CConditionSelectDlg(HWND frame, QWidget* parent, CalcInterface* calc, CSelectData* data)
    : CScreeningDlg(frame, parent, data), m_calc(calc), m_core(calc ? calc : GetCalcEngine(), m_data)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"條件選股"));
    auto* top = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    auto* formulaRow = new QHBoxLayout;
    m_formulaCombo = new QComboBox(this);
    SetItemId(m_formulaCombo, IDC_FORMULA);
    m_formulaCombo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { height: 16px; }"));
    m_usage = new QPushButton(QString::fromUtf16(u"用法注釋"), this);
    SetItemId(m_usage, IDC_USAGE);
    formulaRow->addWidget(m_formulaCombo, 1);
    formulaRow->addWidget(m_usage);
    left->addLayout(formulaRow);
    m_paramBox = new QGroupBox(QString::fromUtf16(u"計算參數"), this);
    SetItemId(m_paramBox, IDC_PARAMS);
    m_paramBox->setMinimumSize(260, 150);
    left->addWidget(m_paramBox, 1);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QString::fromUtf16(u"選股周期:"), this));
    m_period = new QComboBox(this);
    SetItemId(m_period, IDC_PERIOD);
    periodRow->addWidget(m_period, 1);
    left->addLayout(periodRow);
    auto* addRow = new QHBoxLayout;
    m_add = new QPushButton(QString::fromUtf16(u"加入條件"), this);
    m_delete = new QPushButton(QString::fromUtf16(u"刪除條件"), this);
    SetItemId(m_add, IDC_ADD);
    SetItemId(m_delete, IDC_DELETE);
    addRow->addWidget(m_add);
    addRow->addWidget(m_delete);
    left->addLayout(addRow);
    m_history = new QCheckBox(QString::fromUtf16(u"歷史階段選股"), this);
    SetItemId(m_history, IDC_HISTORY);
    left->addWidget(m_history);
    auto* dates = new QHBoxLayout;
    m_start = new QDateEdit(this);
    m_end = new QDateEdit(this);
    SetItemId(m_start, IDC_START);
    SetItemId(m_end, IDC_END);
    for (QDateEdit* d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    dates->addWidget(m_start);
    dates->addWidget(new QLabel(QStringLiteral("-"), this));
    dates->addWidget(m_end);
    left->addLayout(dates);
    m_merged = new QCheckBox(QString::fromUtf16(u"使用漲跌不定周期"), this);
    SetItemId(m_merged, IDC_MERGED);
    left->addWidget(m_merged);
    top->addLayout(left, 1);

    auto* mid = new QVBoxLayout;
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
    mid->addWidget(m_list, 1);
    auto* fileRow = new QHBoxLayout;
    m_load = new QPushButton(QString::fromUtf16(u"引入方案"), this);
    m_save = new QPushButton(QString::fromUtf16(u"保存方案"), this);
    SetItemId(m_load, IDC_LOAD);
    SetItemId(m_save, IDC_SAVE);
    fileRow->addWidget(m_load);
    fileRow->addWidget(m_save);
    fileRow->addStretch(1);
    mid->addLayout(fileRow);
    AddRunRows(mid);
    top->addLayout(mid, 1);

    for (QPushButton* b : {m_usage, m_add, m_delete, m_load, m_save}) {
        // Without this, Enter could press whichever of these buttons has the focus, since Qt makes
        // push buttons in a dialog auto-default.
        b->setAutoDefault(false);
        b->setProperty("qorRouted", true);
    }
    connect(m_formulaCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnFormulaChange(); });
    connect(m_period, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnPeriodChange(); });
    // clicked is emitted for the user's clicks but not for setChecked, so code that changes the
    // box must call OnHistoryCheck itself, as OnPeriodChange does.
    connect(m_history, &QCheckBox::clicked, this, [this] { OnHistoryCheck(); });
    connect(m_usage, &QPushButton::clicked, this, [this] { OnUsageNote(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddCondition(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteCondition(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadConditions(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveConditions(); });
    resize(720, 500);
}

CConditionSelectDlg::~CConditionSelectDlg() = default;

CalcInterface* CConditionSelectDlg::Engine() const { return m_calc ? m_calc : GetCalcEngine(); }

// An empty combo reports -1, which becomes period 0.
int CConditionSelectDlg::SelectedPeriod() const { return std::max(0, m_period->currentIndex()); }

BOOL CConditionSelectDlg::OnInitDialog()
{
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    m_start->setDate(QDate::currentDate().addDays(-7));
    m_end->setDate(QDate::currentDate());
    SetStatus("选股在下载的日线数据中进行,请确保数据完整");
    SetDefaultRange();
    m_form = new CDescFormDlg(m_paramBox, Engine());
    const QRect r = m_paramBox->contentsRect();
    // The lower limits keep the rectangle from turning inside out when the box is still small:
    // with a box 30 wide the right edge becomes left + 40, leaving 34 for the form. The layout
    // added next then takes over the geometry.
    m_form->Create(m_paramBox, RECT{r.left() + 6, r.top() + 26, std::max(r.right() - 6, r.left() + 40),
                                    std::max(r.bottom() - 56, r.top() + 40)});
    auto* formBox = new QVBoxLayout(m_paramBox);
    formBox->setContentsMargins(6, 26, 6, 6);
    formBox->addWidget(m_form);
    m_form->HideParamControls();
    CalcInterface* calc = Engine();
    const int count = calc ? calc->GetIndexNum(CALC_GROUP_CONDITION) : 0;
    // Adding the first item already changes the current index, which would run OnFormulaChange
    // before m_formula is set.
    m_formulaCombo->blockSignals(true);
    // An index without a record still gets a row with blank fields, so that a combo row stays
    // equal to the engine's formula index.
    for (int i = 0; i < count; ++i) {
        const tag_INDEXINFO* info = calc->GetIndexInfo(CALC_GROUP_CONDITION, i);
        char line[128];
        std::snprintf(line, sizeof line, "%-8s - %-16s",
                      info ? std::string(info->name, strnlen(info->name, sizeof info->name)).c_str() : "",
                      info ? std::string(info->description, strnlen(info->description, sizeof info->description)).c_str()
                           : "");
        m_formulaCombo->addItem(ScreenShow(line));
    }
    int& remembered = RememberedFormula();
    // The engine may hold fewer formulas than when the index was remembered. With no formulas at
    // all m_formula becomes -1, which the handlers test before using it.
    if (remembered < 0 || remembered >= count)
        remembered = 0;
    m_formula = count > 0 ? remembered : -1;
    m_formulaCombo->setCurrentIndex(m_formula);
    m_formulaCombo->blockSignals(false);
    m_period->blockSignals(true);
    // Items are added in period order, so the combo index is the period index stored in a
    // condition.
    for (int p = 0; p < 12; ++p)
        m_period->addItem(ScreenShow(SelectPeriodName(p)));
    m_period->setCurrentIndex(5);
    m_period->blockSignals(false);
    // The combo signals were blocked, so the form has to be filled here by hand, with the same
    // period 5 (daily) that was just selected.
    if (m_formula >= 0)
        m_form->ShowIndexParams(CALC_GROUP_CONDITION, m_formula, 5, 0);
    m_exact->setChecked(true);
    m_core.Clear();
    m_list->clear();
    m_and->setChecked(true);
    m_and->setEnabled(false);
    m_or->setEnabled(false);
    m_history->setChecked(false);
    m_start->setEnabled(false);
    m_end->setEnabled(false);
    m_idle = true;
    m_running = false;
    m_finished = false;
    return TRUE;
}

void CConditionSelectDlg::OnFormulaChange()
{
    const int sel = m_formulaCombo->currentIndex();
    // Reselecting the same formula leaves the form alone and keeps what was typed there.
    if (sel != m_formula && sel >= 0) {
        m_formula = sel;
        m_form->HideParamControls();
        m_form->ShowIndexParams(CALC_GROUP_CONDITION, m_formula, SelectedPeriod(), 0);
    }
    // The list stays visible after a run so it can be inspected or run again; picking another
    // formula starts a fresh one.
    if (m_finished) {
        m_core.Clear();
        RebuildList(-1);
        m_finished = false;
    }
}

void CConditionSelectDlg::OnPeriodChange()
{
    const int period = SelectedPeriod();
    // The same periods as the core's minute test. The core looks only at the last bar for these,
    // so a date range would have no effect.
    if (period <= 4 || period == 8)
        m_history->setChecked(false);
    if (m_formula >= 0) {
        m_form->HideParamControls();
        m_form->ShowIndexParams(CALC_GROUP_CONDITION, m_formula, period, 0);
    }
    // Brings the date fields in line with the box, which may just have been unchecked without a
    // clicked signal.
    OnHistoryCheck();
    const int code = CalcPeriodCodeOf(period);
    // These are engine period codes, not combo indices. Hiding the box does not change its state,
    // and RunSelection reads it all the same.
    m_exact->setVisible(code == 4 || code == 5 || code == 6 || code == 9 || code == 10 || code == 11);
}

void CConditionSelectDlg::OnHistoryCheck()
{
    const bool on = m_history->isChecked();
    if (on)
        AppMessageBox(GetSafeHwnd(),
                      "历史阶段选股的含义是:\r\n如果在设置的历史时间段满足条件(而不只是当天满足),就将此股票选出.",
                      MB_OK | MB_ICONINFORMATION);
    m_start->setEnabled(on);
    m_end->setEnabled(on);
}

std::string CConditionSelectDlg::DisplayLine(const ConditionRecord& r) const
{
    std::string line = ConditionName(r) + " ";
    if (r.paramCount > 0) {
        line += "(";
        // Stops at six values even if a loaded record claims more. A record named MA with
        // parameters 5 and 10 on period 5 reads "MA (5,10) 日线".
        for (int k = 0; k < r.paramCount && k < 6; ++k)
            line += (k ? "," : "") + std::to_string(r.params[k]);
        line += ") ";
    }
    return line + SelectPeriodName(r.period);
}

void CConditionSelectDlg::RebuildList(int select)
{
    m_list->clear();
    for (const ConditionRecord& r : m_core.Conditions())
        m_list->addItem(ScreenShow(DisplayLine(r)));
    // A select of -1, or one past the end, sets no current row.
    if (select >= 0 && select < m_list->count())
        m_list->setCurrentRow(select);
    const bool several = m_core.Conditions().size() > 1;
    m_and->setEnabled(several);
    m_or->setEnabled(several);
}

void CConditionSelectDlg::OnAddCondition()
{
    CalcInterface* calc = Engine();
    const tag_INDEXINFO* info = calc && m_formula >= 0 ? calc->GetIndexInfo(CALC_GROUP_CONDITION, m_formula) : nullptr;
    if (!info)
        return;
    // Checked here so the user gets a message; Insert would merely return -1 for a full list.
    if (int(m_core.Conditions().size()) >= CConditionSelectCore::kMaxConditions) {
        AppMessageBox(GetSafeHwnd(), "条件太多，不能再加入!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    float values[6] = {};
    m_form->ApplyParams(values);
    ConditionRecord r{};
    // The record starts zeroed and at most size - 1 bytes are copied, so the name always ends in a
    // zero.
    std::memcpy(r.name, info->name, std::min(sizeof r.name - 1, strnlen(info->name, sizeof info->name)));
    r.paramCount = std::clamp(int(info->paramCount), 0, 6);
    for (int k = 0; k < r.paramCount; ++k) {
        char buf[32];
        // Conditions store whole numbers, so the value is rounded through text: 12.7 prints as "
        // 13", is trimmed to "13" and stored as 13.
        std::snprintf(buf, sizeof buf, "%5.f", double(values[k]));
        r.params[k] = std::atoi(ConditionDlgTrim(buf).c_str());
    }
    r.period = SelectedPeriod();
    const int at = m_core.Insert(r);
    // Insert may have put the condition in the middle, next to others of its period, so the
    // returned position is selected rather than the last row.
    RebuildList(at);
}

void CConditionSelectDlg::OnDeleteCondition()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_core.Conditions().size()))
        return;
    m_core.Remove(row);
    // Selects the row above the deleted one; after deleting row 0 the new row 0 is selected, if
    // there is one.
    RebuildList(std::max(0, row - 1));
}

void CConditionSelectDlg::OnSaveConditions()
{
    if (m_core.Conditions().empty()) {
        AppMessageBox(GetSafeHwnd(), "选股条件列表中无条件,请先加入条件", MB_OK | MB_ICONWARNING);
        return;
    }
    std::string typed;
    if (!ScreenInputText(this, "保存条件", "请输入存盘文件名(不写扩展名):",
                         ProposeConditionFileName(m_core.Conditions()), &typed))
        return;
    const std::string name = ConditionDlgTrim(typed);
    // A name of nothing but blanks cancels the save without a message.
    if (name.empty())
        return;
    ConditionFile f;
    // Only the combination and the conditions are copied from the dialog; the history range, exact
    // and merged settings are not.
    f.combination = Combination();
    f.records = m_core.Conditions();
    std::string why;
    if (!WriteSelectFile(UserFolder(), name, ".con", ConditionFileBytes(f), &why))
        AppMessageBox(GetSafeHwnd(), ("文件创建错误:\n" + why).c_str(), MB_OK | MB_ICONWARNING);
}

bool CConditionSelectDlg::LoadConditionFile(const std::string& name)
{
    ConditionFile f;
    // Reads into a local object, so a failed read leaves the current list and radios as they were.
    if (!ReadConditionFile(UserFolder() + name, CConditionSelectCore::kMaxConditions, &f)) {
        AppMessageBox(GetSafeHwnd(), "不能创建文件！", MB_OK | MB_ICONWARNING);
        return false;
    }
    m_core.Assign(f.records);
    RebuildList(m_core.Conditions().empty() ? -1 : 0);
    // Done after RebuildList, which only enables or disables the radios. A list with one condition
    // therefore still takes over the stored combination, though the user cannot change it.
    m_and->setChecked(f.combination == 0);
    m_or->setChecked(f.combination != 0);
    return true;
}

void CConditionSelectDlg::OnLoadConditions()
{
    CConditionFileDlg dlg(this);
    dlg.m_kind = 0;
    if (dlg.DoModal() != IDOK || dlg.m_chosen.empty())
        return;
    LoadConditionFile(dlg.m_chosen);
}

void CConditionSelectDlg::OnUsageNote()
{
    CalcInterface* calc = Engine();
    const tag_INDEXINFO* info = calc && m_formula >= 0 ? calc->GetIndexInfo(CALC_GROUP_CONDITION, m_formula) : nullptr;
    if (!info)
        return;
    CIndexUsageDlg dlg(this, calc);
    dlg.SetIndex(CALC_GROUP_CONDITION, std::string(info->name, strnlen(info->name, sizeof info->name)).c_str());
    dlg.DoModal();
}

void CConditionSelectDlg::EnableDuringRun(bool enable)
{
    // The history box, dates and merged box are not in this list. Changing them during a run has
    // no effect on it, because RunSelection has already copied their values into the core.
    for (QWidget* w : std::initializer_list<QWidget*>{m_formulaCombo, m_add, m_delete, m_load, m_save,
                                                      m_changeRange, m_run, m_runBlock, m_period, m_exact})
        w->setEnabled(enable);
    if (!enable) {
        // Remembers radios that were already disabled for a list of fewer than two conditions, so
        // the end of the run does not enable them. Calls must come in pairs: a second disabling
        // call would record them as disabled and they would stay so.
        m_radiosWereDisabled = !m_and->isEnabled();
        m_and->setEnabled(false);
        m_or->setEnabled(false);
    } else if (!m_radiosWereDisabled) {
        m_and->setEnabled(true);
        m_or->setEnabled(true);
    }
}

void CConditionSelectDlg::RunSelection(int block)
{
    // Keeps a second start from resetting the core while a run is using it.
    if (m_running || !m_idle)
        return;
    CConditionSelectCore& core = m_core;
    core.combination = Combination();
    core.exact = m_exact->isChecked() ? 1 : 0;
    core.mergedBars = m_merged->isChecked() ? 1 : 0;
    core.history = m_history->isChecked();
    core.startDate = ConditionDlgDay(m_start->date());
    core.endDate = ConditionDlgDay(m_end->date());
    switch (core.CheckRunnable()) {
    case CConditionSelectCore::kNoConditions:
        AppMessageBox(GetSafeHwnd(), "请加入选股条件!", MB_OK | MB_ICONINFORMATION);
        return;
    case CConditionSelectCore::kDatesReversed:
        AppMessageBox(GetSafeHwnd(), "起始日期应在终至日期之前!", MB_OK | MB_ICONINFORMATION);
        return;
    case CConditionSelectCore::kPeriodRefused:
        AppMessageBox(GetSafeHwnd(), "暂不支持此周期,请选择其它周期!", MB_OK | MB_ICONINFORMATION);
        return;
    case CConditionSelectCore::kRunnable: break;
    }
    // A list that mixes minute and daily conditions asks both questions, and declining either
    // stops the run before anything has been changed in the engine.
    if (core.NeedsMinuteFiles() && !ConfirmLocalHistoryComplete(GetSafeHwnd(), 1))
        return;
    if (core.NeedsDayFiles() && !ConfirmLocalHistoryComplete(GetSafeHwnd(), 0))
        return;
    // Must come before BeginRun, which saves the formulas found here.
    if (!core.Resolve()) {
        AppMessageBox(GetSafeHwnd(), "组合条件中有不存在的条件!", MB_OK | MB_ICONWARNING);
        // The list cannot run as it stands, so it is treated like a used one and cleared at the
        // next formula change.
        m_finished = true;
        return;
    }
    // Leaving here needs no cleanup because BeginRun has not yet saved anything.
    if (ExpandRange() <= 0)
        return;
    core.BeginRun();
    const bool completed = RunLoop(
        block,
        [&core](const StockRecord* r) { return r->storedClose > 0.0001f && core.Evaluate(r); },
        "正在进行选股,请稍等... ", "选股完毕. ");
    // Called whether or not the loop completed, so the formulas get their own parameters back
    // after an interrupted run too.
    core.EndRun();
    // An interrupted run does not set the flag, so it does not by itself cause the list to be
    // cleared.
    if (completed)
        m_finished = true;
}

void CConditionSelectDlg::OnClosing()
{
    if (m_form)
        SendMessage(m_form->GetSafeHwnd(), CDescFormDlg::kRestoreMessage, 0, 0);
    // A combo without a selection gives -1, remembered as 0.
    RememberedFormula() = std::max(0, m_formulaCombo->currentIndex());
}
