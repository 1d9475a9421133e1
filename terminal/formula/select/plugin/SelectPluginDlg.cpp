/*
 * Runs a chosen selection plug-in over the securities of a block range and saves the ones it picks
 * as a block. OnInitDialog fills the controls and calls ListSelectPlugins; a change of row then
 * goes through OnPluginSelChanged to ShowParams, which shows that plug-in's parameters.
 * RunSelectPlugin checks the input, opens the library and calls one of its two calculation
 * functions for each security found, with BacktestPumpIfDue between them so that a click on the
 * close button gets through. m_running says that a run should go on and m_idle that none is under
 * way, so closing during a run only clears m_running and leaves the loop to clean up.
 */
#include "terminal/formula/select/plugin/SelectPluginDlg.h"
#include "terminal/formula/SelectionPrompts.h"
#include "terminal/blocks/BlockChooserDialogs.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/analysis/ToolDialogs.h"
#include "terminal/formula/backtest/TradeSysTest.h"

#include "shared/controls/LinkStatic.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/app/TerminalFlags.h"

#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/PercentProgressCtrl.h"
#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Takes GBK bytes. ConvertText prepares them for code page 950, which DecodeText then reads, so
// leaving out either step garbles the text. The window's fixed labels are UTF-16 literals and need
// neither.
QString PluginShow(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

// The position in this table is the combo index, and other code depends on it: 5 is the default
// period, 0 and 8 are refused by RunSelectPlugin, and PluginEnginePeriod turns the index into the
// engine's code. Inserting or moving a name means changing those places too.
const char* const kPluginPeriods[12] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线",
                                        "周线",  "月线",  "多分钟", "多日线", "季线",   "年线"};

// Only the date is filled in; t{} leaves the other fields at zero.
tag_NTime PluginDayTime(const QDate& d)
{
    tag_NTime t{};
    t.year = int16_t(d.year());
    t.month = uint8_t(d.month());
    t.day = uint8_t(d.day());
    return t;
}

} // namespace

void ShowPluginNote(QWidget* owner, const std::string& title, const std::string& text)
{
    // Caption and note have to be set before DoModal, which comes back only when the note has been
    // closed.
    CUsageNoteDlg dlg(owner);
    dlg.caption = title;
    dlg.note = text;
    dlg.DoModal();
}

// Creates and connects the controls but leaves their contents to OnInitDialog. As the handlers are
// already connected by then, filling a control there can call them.
CSelectPluginDlg::CSelectPluginDlg(HWND frame, QWidget* parent) : plat::Dialog(parent), m_frame(frame)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"插件選股"));
    auto* top = new QVBoxLayout(this);

    auto* listRow = new QHBoxLayout;
    m_list = new QTreeWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QString::fromUtf16(u"DLL名"), QString::fromUtf16(u"名稱"), QString::fromUtf16(u"設計人"),
                             QString::fromUtf16(u"選股對象")});
    const int widths[4] = {95, 130, 60, 190};
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setMinimumHeight(130);
    listRow->addWidget(m_list, 1);
    auto* listButtons = new QVBoxLayout;
    m_refresh = new QPushButton(QString::fromUtf16(u"刷新列表"), this);
    m_notes = new QPushButton(QString::fromUtf16(u"插件注釋"), this);
    SetItemId(m_refresh, IDC_REFRESH);
    SetItemId(m_notes, IDC_NOTES);
    listButtons->addWidget(m_refresh);
    listButtons->addWidget(m_notes);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    top->addLayout(listRow, 1);

    auto* middle = new QHBoxLayout;
    auto* params = new QGroupBox(QString::fromUtf16(u"參數設置"), this);
    auto* grid = new QGridLayout(params);
    // A row is made for each possible parameter, and ShowParams later hides the ones a plug-in
    // doesn't use. The three id bases 1115, 1121 and 1127 lie six apart, so more than six rows
    // would make the ids overlap.
    for (int k = 0; k < kMaxPluginParams; ++k) {
        m_names[size_t(k)] = new QLabel(params);
        SetItemId(m_names[size_t(k)], IDC_NAME0 + k);
        m_edits[size_t(k)] = new QLineEdit(params);
        SetItemId(m_edits[size_t(k)], IDC_EDIT0 + k);
        m_edits[size_t(k)]->setMaximumWidth(90);
        auto* spin = new QWidget(params);
        SetItemId(spin, IDC_SPIN0 + k);
        auto* arrows = new QVBoxLayout(spin);
        arrows->setContentsMargins(0, 0, 0, 0);
        arrows->setSpacing(0);
        auto* up = new QToolButton(spin);
        auto* down = new QToolButton(spin);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        up->setObjectName(QStringLiteral("up"));
        down->setObjectName(QStringLiteral("down"));
        for (QToolButton* b : {up, down}) {
            b->setFixedSize(16, 11);
            arrows->addWidget(b);
        }
        m_spins[size_t(k)] = spin;
        grid->addWidget(m_names[size_t(k)], k, 0);
        grid->addWidget(m_edits[size_t(k)], k, 1);
        grid->addWidget(spin, k, 2);
        // editingFinished comes on Enter or when the focus leaves, not on each key, so a
        // half-typed number isn't corrected while the user is still typing. k is captured by value
        // because the loop variable is gone when the signal fires.
        connect(m_edits[size_t(k)], &QLineEdit::editingFinished, this, [this, k] { OnParamEditDone(k); });
        // The up arrow passes -1 because OnParamSpin subtracts its delta, so this raises the
        // value.
        connect(up, &QToolButton::clicked, this, [this, k] { OnParamSpin(k, -1); });
        connect(down, &QToolButton::clicked, this, [this, k] { OnParamSpin(k, 1); });
    }
    grid->setColumnStretch(3, 1);
    middle->addWidget(params, 1);

    auto* data = new QGroupBox(QString::fromUtf16(u"選股數據"), this);
    auto* dataBox = new QGridLayout(data);
    dataBox->addWidget(new QLabel(QString::fromUtf16(u"選股周期:"), data), 0, 0);
    m_period = new QComboBox(data);
    SetItemId(m_period, IDC_PERIOD);
    dataBox->addWidget(m_period, 0, 1);
    m_exact = new QCheckBox(QString::fromUtf16(u"精確復權"), data);
    SetItemId(m_exact, IDC_EXACT);
    dataBox->addWidget(m_exact, 0, 2);
    m_allData = new QRadioButton(QString::fromUtf16(u"全部本地數據"), data);
    m_dateRange = new QRadioButton(QString::fromUtf16(u"時間段內數據"), data);
    SetItemId(m_allData, IDC_ALL_DATA);
    SetItemId(m_dateRange, IDC_DATE_RANGE);
    dataBox->addWidget(m_allData, 1, 0, 1, 3);
    dataBox->addWidget(m_dateRange, 2, 0, 1, 3);
    m_start = new QDateEdit(data);
    m_end = new QDateEdit(data);
    SetItemId(m_start, IDC_START);
    SetItemId(m_end, IDC_END);
    for (QDateEdit* d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(112);
    }
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_start);
    dates->addWidget(new QLabel(QStringLiteral("-"), data));
    dates->addWidget(m_end);
    dataBox->addLayout(dates, 3, 0, 1, 3);
    middle->addWidget(data, 1);
    top->addLayout(middle);

    auto* rangeRow = new QHBoxLayout;
    m_changeRange = new QPushButton(QString::fromUtf16(u"改變范圍"), this);
    SetItemId(m_changeRange, IDC_CHANGE_RANGE);
    m_rangeText = new QLabel(this);
    SetItemId(m_rangeText, IDC_RANGE_TEXT);
    m_rangeText->setWordWrap(true);
    rangeRow->addWidget(m_changeRange);
    rangeRow->addWidget(m_rangeText, 1);
    top->addLayout(rangeRow);

    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QString::fromUtf16(u"選股範圍內股票數:"), this));
    m_rangeCount = new QLabel(this);
    SetItemId(m_rangeCount, IDC_RANGE_COUNT);
    counts->addWidget(m_rangeCount, 1);
    counts->addWidget(new QLabel(QString::fromUtf16(u"選中股票數:"), this));
    m_selectedCount = new QLabel(this);
    SetItemId(m_selectedCount, IDC_SELECTED);
    counts->addWidget(m_selectedCount, 1);
    top->addLayout(counts);
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    top->addWidget(m_progress);
    m_status = new CLinkStatic(this, IDC_STATUS);
    m_status->setMinimumHeight(18);
    top->addWidget(m_status);

    auto* runRow = new QHBoxLayout;
    runRow->addStretch(1);
    m_runBlock = new QPushButton(QString::fromUtf16(u"選股入板塊"), this);
    m_run = new QPushButton(QString::fromUtf16(u"執行選股"), this);
    m_close = new QPushButton(QString::fromUtf16(u"關閉"), this);
    SetItemId(m_runBlock, IDC_RUN_BLOCK);
    SetItemId(m_run, IDC_RUN);
    SetItemId(m_close, IDC_CLOSE);
    for (QPushButton* b : {m_runBlock, m_run, m_close})
        runRow->addWidget(b);
    top->addLayout(runRow);

    for (QPushButton* b : {m_refresh, m_notes, m_changeRange, m_runBlock, m_run, m_close}) {
        // An auto-default button would be pressed by Enter in a parameter edit, which could start
        // a run by accident.
        b->setAutoDefault(false);
        b->setProperty("qorRouted", true);
    }
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { OnPluginSelChanged(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { ListSelectPlugins(); });
    connect(m_notes, &QPushButton::clicked, this, [this] { OnNotes(); });
    connect(m_period, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnPeriodChange(); });
    // One connection is enough for both radio buttons: they share a parent and exclude each other,
    // so choosing either one toggles m_allData.
    connect(m_allData, &QRadioButton::toggled, this, [this] { OnDateMode(); });
    connect(m_changeRange, &QPushButton::clicked, this, [this] { OnChangeRange(); });
    // Passes -1 in place of a block, which sends the result to the condition results.
    connect(m_run, &QPushButton::clicked, this, [this] { RunSelectPlugin(-1); });
    connect(m_runBlock, &QPushButton::clicked, this, [this] { OnRunToBlock(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnCancel(); });
    resize(600, 560);
}

CSelectPluginDlg::~CSelectPluginDlg()
{
    // m_busyCounted is true only between BeginBusyTask and EndBusyTask of a run, so a count still
    // held is given back here and one already returned isn't returned twice.
    if (m_busyCounted)
        EndBusyTask();
}

BOOL CSelectPluginDlg::OnInitDialog()
{
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    m_status->SetTextColour(RGB(240, 0, 0));
    m_status->SetWindowText(ConvertText("选股在下载的日线数据中进行,请确保数据完整."));
    {
        // Adding the first item makes it current and would call OnPeriodChange on a half-filled
        // combo. Signals stay blocked for the fill, and OnPeriodChange is called by hand further
        // down.
        const QSignalBlocker block(m_period);
        m_period->clear();
        for (const char* p : kPluginPeriods)
            m_period->addItem(PluginShow(p));
        // Index 5 is 日线, the daily period.
        m_period->setCurrentIndex(5);
    }
    m_range.clear();
    // The starting range is two blocks, the Shanghai and the Shenzhen A shares. The names begin
    // zeroed and at most size - 1 bytes are copied, so they stay terminated.
    BlockRef sh{0, 0, {}}, sz{0, 2, {}};
    std::strncpy(sh.name, "上证Ａ股", sizeof sh.name - 1);
    std::strncpy(sz.name, "深证Ａ股", sizeof sz.name - 1);
    m_range = {sh, sz};
    UpdateRangeText();
    ListSelectPlugins();
    const QDate today = QDate::currentDate();
    // The dates start as the last 365 days. They are set although the edits start disabled, so the
    // range is sensible as soon as the user switches to it.
    m_start->setDate(today.addDays(-365));
    m_end->setDate(today);
    m_exact->setChecked(true);
    m_allData->setChecked(true);
    // Brings the date controls and the m_exact box in line with the chosen period, as the blocked
    // combo signal did not.
    OnPeriodChange();
    m_running = false;
    m_idle = true;
    return TRUE;
}

void CSelectPluginDlg::ListSelectPlugins()
{
    m_list->clear();
    // The selection is dropped before m_plugins is replaced, so no index into the old vector stays
    // in use.
    m_selected = -1;
    m_plugins = ListSelectPluginFiles(programFolder.empty() ? AppGlobals().programFolder : programFolder);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    // Rows are added in the order of m_plugins and the list isn't sorted, so a row number is also
    // the plug-in's index. OnPluginSelChanged relies on this.
    for (const SelectPluginEntry& p : m_plugins) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(0, icon);
        item->setText(0, PluginShow(p.fileName));
        item->setText(1, PluginShow(p.info.name));
        item->setText(2, PluginShow(p.info.designer));
        item->setText(3, PluginShow(p.info.target));
    }
    // With no plug-in there is no row to select, so ShowParams is called directly to hide the
    // parameter rows.
    if (!m_plugins.empty())
        SelectPlugin(0);
    else
        ShowParams();
}

// An index outside the list is ignored. setCurrentItem gives no signal when the row is already
// current, hence the direct call of OnPluginSelChanged; in either case the parameters go back to
// their defaults.
void CSelectPluginDlg::SelectPlugin(int i)
{
    if (i < 0 || i >= PluginCount())
        return;
    m_list->setCurrentItem(m_list->topLevelItem(i));
    OnPluginSelChanged();
}

void CSelectPluginDlg::OnPluginSelChanged()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // No current row gives -1, the value the other methods test for before they index m_plugins.
    m_selected = item ? m_list->indexOfTopLevelItem(item) : -1;
    ShowParams();
}

// Shows the first paramCount rows with their default values and hides the rest: with a count of 2,
// rows 0 and 1 are shown. Values typed for the plug-in shown before are overwritten. Without a
// selection the count is 0 and all rows disappear.
void CSelectPluginDlg::ShowParams()
{
    const int count = m_selected >= 0 ? m_plugins[size_t(m_selected)].info.paramCount : 0;
    for (int k = 0; k < kMaxPluginParams; ++k) {
        const bool shown = k < count;
        m_names[size_t(k)]->setVisible(shown);
        m_edits[size_t(k)]->setVisible(shown);
        m_spins[size_t(k)]->setVisible(shown);
        if (!shown)
            continue;
        const PluginParamInfo& p = m_plugins[size_t(m_selected)].info.params[k];
        m_names[size_t(k)]->setText(PluginShow(p.name));
        m_edits[size_t(k)]->setText(QString::number(p.defaultValue));
    }
}

long long CSelectPluginDlg::EditValue(int k) const
{
    // As the edit's integer reads: leading digits with a sign, else 0.
    const std::string text = m_edits[size_t(k)]->text().trimmed().toStdString();
    // strtoll stops at the first character that isn't a digit, so "12.7" gives 12. A number too
    // long for the type becomes the largest or smallest long long instead of wrapping, and keeps
    // its sign for the clamp that follows.
    return std::strtoll(text.c_str(), nullptr, 10);
}

void CSelectPluginDlg::OnParamEditDone(int k)
{
    if (m_selected < 0 || k < 0 || k >= m_plugins[size_t(m_selected)].info.paramCount)
        return;
    const PluginParamInfo& p = m_plugins[size_t(m_selected)].info.params[k];
    // Writes back the number that a run would use, so the user sees the correction. setText does
    // not fire editingFinished, so this doesn't call itself.
    m_edits[size_t(k)]->setText(QString::number(ClampPluginParam(p, EditValue(k))));
}

// Steps from the number now in the edit, not from the default: with 10 in the edit, delta -1 gives
// 11 and delta 1 gives 9, before the clamp.
void CSelectPluginDlg::OnParamSpin(int k, int delta)
{
    if (m_selected < 0 || k < 0 || k >= m_plugins[size_t(m_selected)].info.paramCount)
        return;
    const PluginParamInfo& p = m_plugins[size_t(m_selected)].info.params[k];
    m_edits[size_t(k)]->setText(QString::number(ClampPluginParam(p, EditValue(k) - delta)));
}

void CSelectPluginDlg::OnNotes()
{
    if (m_selected < 0)
        return;
    const PluginInfoRecord& info = m_plugins[size_t(m_selected)].info;
    // Name, suffix and notes are joined as GBK; they are passed on unconverted.
    const std::string title = std::string(info.name) + " 插件注释";
    // An installed SelectionPrompts shows the note in place of the built-in dialog.
    if (SelectionPrompts* prompts = SelectionPrompts::Get())
        prompts->ShowNote(this, title, info.notes);
    else
        ShowPluginNote(this, title, info.notes);
}

// The result decides which plug-in function RunSelectPlugin calls: 0 takes calc1 without dates, 1
// takes calc2 with the two dates.
int CSelectPluginDlg::DateMode() const { return m_dateRange->isChecked() ? 1 : 0; }

// Date ranges are offered for daily, weekly, monthly, multi-day, quarterly and yearly data (5 to 7
// and 9 to 11), not for the minute periods. Index 4, 60分钟, therefore goes back to all local data.
void CSelectPluginDlg::OnPeriodChange()
{
    const int index = std::max(0, m_period->currentIndex());
    const bool ranged = (index >= 5 && index <= 7) || (index >= 9 && index <= 11);
    // Has to happen together with disabling m_dateRange: a disabled radio button can stay checked,
    // and DateMode would still report 1.
    if (!ranged)
        m_allData->setChecked(true);
    m_dateRange->setEnabled(ranged);
    // Needed because setChecked gives no signal when the button was already checked.
    OnDateMode();
    const int code = PluginEnginePeriod(index);
    // Hiding the box leaves its check mark as it was, and RunSelectPlugin reads that mark for each
    // period.
    m_exact->setVisible(code == 4 || code == 6);
}

void CSelectPluginDlg::OnDateMode()
{
    const bool ranged = DateMode() == 1;
    m_start->setEnabled(ranged);
    m_end->setEnabled(ranged);
}

// Does more than its name says: besides the label it rebuilds m_rangeStocks, the list of
// securities a run goes through. Call it after each change of m_range.
void CSelectPluginDlg::UpdateRangeText()
{
    std::string text;
    for (const BlockRef& r : m_range) {
        text += ' ';
        // The name field may be full without a closing zero, so the length is bounded by the field
        // size.
        text.append(r.name, strnlen(r.name, sizeof r.name));
    }
    m_rangeText->setText(PluginShow(text));
    // Room for every security there is, as the union asks.
    CStockDataStore* store = StockStore();
    // UnionBlockStocks is given a bare pointer and no capacity, so the buffer must already be big
    // enough for the largest union before the call.
    m_rangeStocks.assign(size_t(2 * kMaxExchangeStocks + (store ? store->GetExtCount() : 0) + 16), -1);
    const int n = m_range.empty() ? 0
                                  : UnionBlockStocks(reinterpret_cast<const uint8_t*>(m_range.data()),
                                                     int(m_range.size()), m_rangeStocks.data());
    // Cuts the buffer to what was found. A negative count becomes an empty list, and anything
    // above kMaxResults is dropped.
    m_rangeStocks.resize(size_t(std::clamp(n, 0, kMaxResults)));
}

void CSelectPluginDlg::OnChangeRange()
{
    // The chooser works on a copy, so cancelling it leaves m_range and its list of securities
    // unchanged.
    std::vector<BlockRef> copy = m_range;
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    if (!dialogs || !dialogs->ChooseRange(this, &copy))
        return;
    // Blocks after the first kMaxRange (100) are dropped.
    if (copy.size() > size_t(kMaxRange))
        copy.resize(size_t(kMaxRange));
    m_range = copy;
    UpdateRangeText();
}

// Cancelling the chooser or refusing the overwrite ends here without a run. With no chooser
// installed, block stays -1 and the run goes to the condition results.
void CSelectPluginDlg::OnRunToBlock()
{
    int block = -1;
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    if (dialogs && !dialogs->ChooseBlock(this, &block))
        return;
    if (!ConfirmOverwriteBlock(block))
        return;
    RunSelectPlugin(block);
}

// A run keeps a reference into m_plugins and walks m_rangeStocks by index while messages are
// handled, so the controls that change either one are disabled. m_close stays enabled, because it
// stops the run.
void CSelectPluginDlg::EnableDuringRun(bool enable)
{
    // The list is not rebuilt under a run either.
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_refresh, m_changeRange, m_period, m_run, m_runBlock,
                                                      m_exact})
        w->setEnabled(enable);
}

void CSelectPluginDlg::RunSelectPlugin(int block)
{
    // Both flags are tested: after a stop request m_running is already false, but the loop may not
    // have left yet, and m_idle stays false until it has.
    if (m_running || !m_idle)
        return;
    const int period = std::max(0, m_period->currentIndex());
    const int mode = DateMode();
    // Equal dates are allowed and mean a single day. In mode 0 the dates are not used and not
    // checked.
    if (mode == 1 && m_start->date() > m_end->date()) {
        AppMessageBox(GetSafeHwnd(), "起始日期应在终至日期之前!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Index 0 is 1分钟 and 8 is 多分钟.
    if (period == 0 || period == 8) {
        AppMessageBox(GetSafeHwnd(), "暂不支持此周期,请选择其它周期!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The flag is 1 for the minute periods, index 1 to 4 here, and 0 for the longer ones.
    if (!ConfirmLocalHistoryComplete(GetSafeHwnd(), period < 5 ? 1 : 0))
        return;
    const tag_NTime start = PluginDayTime(m_start->date());
    const tag_NTime end = PluginDayTime(m_end->date());
    // Collects the securities afresh, so changes to the blocks since the last update count in this
    // run.
    UpdateRangeText();
    const int total = int(m_rangeStocks.size());
    m_rangeCount->setText(QString::number(total));
    m_selectedCount->setText(QStringLiteral("0"));
    m_progress->SetRange32(0, total);
    m_progress->SetStep(1);
    m_progress->SetPos(0);

    // The counters and the progress bar have been reset by now, so a run without a plug-in still
    // shows the size of the range.
    if (m_selected < 0)
        return;
    const SelectPluginEntry& plugin = m_plugins[size_t(m_selected)];
    CSelectPluginLibrary library;
    if (!library.Open(plugin.path))
        return;
    auto registerData = library.Find<RegisterDataInterfaceProc>("RegisterDataInterface");
    auto calc1 = library.Find<InputInfoThenCalc1Proc>("InputInfoThenCalc1");
    auto calc2 = library.Find<InputInfoThenCalc2Proc>("InputInfoThenCalc2");
    // All three functions are required, even though a run calls only one of the two calculations.
    if (!registerData || !calc1 || !calc2) {
        AppMessageBox(GetSafeHwnd(), "不合法的插件，不能使用!", MB_OK | MB_ICONWARNING);
        return;
    }
    // The plug-in has to hold the data callback before its first calculation.
    registerData(PluginDataCallback);
    int32_t values[kMaxPluginParams] = {};
    // Clamped again because an edit may hold text that OnParamEditDone hasn't corrected. Entries
    // beyond paramCount stay 0.
    for (int k = 0; k < plugin.info.paramCount; ++k)
        values[k] = ClampPluginParam(plugin.info.params[k], EditValue(k));
    const int16_t engineCode = int16_t(PluginEnginePeriod(period));
    const uint8_t exact = m_exact->isChecked() ? 1 : 0;

    // The flags are set before the first pump, so a second click on a run button that arrives
    // during the run is turned away at the top.
    m_idle = false;
    m_running = true;
    BeginBusyTask();
    m_busyCounted = true;
    EnableDuringRun(false);
    // The same button now stops the run: OnCancel sees that the window isn't idle and only clears
    // m_running.
    m_close->setText(QString::fromUtf16(u"停止選股"));
    m_close->setFocus();
    RefreshAllQuotesIfDue(600);
    m_status->SetWindowText(ConvertText("正在进行选股..."));

    CStockDataStore* store = StockStore();
    m_results.clear();
    for (int i = 0; i < total; ++i) {
        BacktestPumpIfDue();
        // Tested straight after the pump, the place where a click can have cleared m_running. The
        // results so far stay in m_results but aren't saved.
        if (!m_running) {
            m_progress->SetPos(0);
            m_selectedCount->clear();
            m_status->SetWindowText("");
            break;
        }
        const int16_t number = m_rangeStocks[size_t(i)];
        const StockRecord* record = store ? store->GetStock(number) : nullptr;
        // A number without a record is skipped, but the progress bar still steps so that it ends
        // at total.
        if (record) {
            // The plug-in gets its own copies: what it does with them stays
            // with this security.
            StockRecord copy = *record;
            int32_t params[kMaxPluginParams];
            std::memcpy(params, values, sizeof params);
            const int16_t market = int16_t(copy.market);
            // The two calls differ only in the middle: calc1 gets 2000 where calc2 gets the start
            // and end dates.
            const int32_t chosen = mode == 0 ? calc1(&copy, market, params, engineCode, 2000, exact, 0)
                                             : calc2(&copy, market, params, engineCode, start, end, exact, 0);
            if (chosen) {
                m_results.push_back(number);
                const int k = int(m_results.size());
                // The share is taken of the whole range, including securities without a record: 3
                // picked out of 200 shows "3/1.5%". total can't be 0 inside the loop.
                m_selectedCount->setText(QString::asprintf("%d/%.1f%%", k, k * 100.0 / total));
            }
        }
        m_progress->StepIt();
    }
    // m_running is still true only if nobody stopped the run, so a stopped run leaves the target
    // block alone. A finished run is saved even when nothing was picked.
    if (m_running) {
        m_status->SetWindowText(ConvertText("选股完毕."));
        SaveStockListAsBlock(m_results.data(), int(m_results.size()), block, 1);
        m_running = false;
    }
    // Reached by finished and stopped runs alike, to undo what was set before the loop.
    EnableDuringRun(true);
    m_close->setText(QString::fromUtf16(u"關閉"));
    EndBusyTask();
    m_busyCounted = false;
    m_idle = true;
    // calc1 and calc2 point into the library, so it may be closed only after the last call through
    // them.
    library.Close();
}

// During a run this is only a request: the window stays open and the loop ends at its next test,
// so closing takes a second click.
void CSelectPluginDlg::OnCancel()
{
    if (m_running || !m_idle) {
        m_running = false;
        return;
    }
    hide();
    // A modeless window only hides itself and leaves the rest to the frame it notifies; without a
    // frame it ends like an ordinary dialog.
    if (m_frame)
        PostModelessClosed(m_frame, this);
    else
        plat::Dialog::OnCancel();
}
