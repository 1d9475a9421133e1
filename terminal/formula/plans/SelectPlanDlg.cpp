/*
 * Lets the user build a stock-selection plan from a tree of formulas, items and patterns, save or
 * load it, and run it over a range of securities. A tree choice sets m_kind, m_index and m_record,
 * from which OnAddCondition makes both the list text and the engine's condition. List rows,
 * m_count and the engine's conditions share one order and must change together. RunSelection takes
 * one security at a time and pumps messages in between, so a click on the close button can stop it
 * by clearing m_running. Rank conditions are applied after that loop, to the collected result.
 */
#include "terminal/formula/plans/SelectPlanDlg.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/formula/ConditionFileDlg.h"
#include "terminal/formula/DescFormDlg.h"
#include "terminal/formula/FormulaPump.h"
#include "terminal/formula/IndexUsageDlg.h"
#include "terminal/formula/SaveName.h"
#include "terminal/formula/SelectionControls.h"
#include "terminal/formula/SelectionPrompts.h"
#include "terminal/blocks/BlockChooserDialogs.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/fs/File.h"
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
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Folder kinds lie far above the condition kinds 0 to 4, so the tests for m_kind > 4 and m_kind <
// 9999 shut folders out.
constexpr int kPlanFolderIndicator = 10000;
constexpr int kPlanFolderCondition = 10001;
constexpr int kPlanPatternGroup = 10002;

// For simplified text: ConvertText turns it into the bytes that code page 950 decodes. Text
// already converted, such as a condition's stored text, must go through PlanShowDisplay, or it
// would be converted twice.
QString PlanShow(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }
QString PlanShowDisplay(const std::string& big5) { return plat::DecodeText(950, big5.c_str()); }

// The casts matter: bytes of Chinese text can be negative as char, which isspace does not accept.
std::string PlanTrim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Rounds to a whole number for the condition's text: 12.4 becomes "   12" and is trimmed to "12".
// The rounded figure is for display and does not flow back into the parameters.
std::string PlanFloatText(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.f", double(v));
    return PlanTrim(buf);
}

// Packs a date as yyyymmdd, so comparing the integers compares the dates; RunSelection splits it
// again with / and %.
int32_t PlanDayOf(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// The position is the period number passed to the formulas and the engine, so the order is fixed:
// 5 is the daily period, and RunSelection refuses 0 and 8.
const char* const kPlanPeriods[12] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线",
                                      "周线",  "月线",  "多分钟", "多日线", "季线",   "年线"};
// The position becomes the item number of a kPlanPrice operand, so this order must match the
// engine's.
const char* const kPlanPrices[4] = {"最高价", "开盘价", "最低价", "收盘价"};

} // namespace

// The two range functions below copy between these types byte by byte, which needs equal sizes.
static_assert(sizeof(PlanRangeRef) == sizeof(BlockRef), "a plan's range is a list of block references");

// Works on a copy, so a cancelled dialog leaves the caller's range untouched.
bool ChooseSelectionRange(QWidget* owner, std::vector<PlanRangeRef>* range, size_t maxRefs)
{
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    if (!dialogs)
        return false;
    std::vector<BlockRef> copy(range->size());
    // The list may be empty, and memcpy must not be given the null data pointer an empty vector
    // can have.
    if (!range->empty())
        std::memcpy(static_cast<void*>(copy.data()), range->data(), range->size() * sizeof(BlockRef));
    if (!dialogs->ChooseRange(owner, &copy))
        return false;
    // References beyond the caller's limit are dropped from the end without a message.
    if (copy.size() > maxRefs)
        copy.resize(maxRefs);
    range->resize(copy.size());
    if (!copy.empty())
        std::memcpy(static_cast<void*>(range->data()), copy.data(), copy.size() * sizeof(BlockRef));
    return true;
}

// True means the caller may go ahead. Without the chooser dialogs the block stays -1 and still
// passes through the overwrite question.
bool ChooseSelectionBlock(QWidget* owner, int* block)
{
    *block = -1;
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    if (dialogs && !dialogs->ChooseBlock(owner, block))
        return false;
    return ConfirmOverwriteBlock(*block) != 0;
}

// Turns block references into security numbers by way of UnionBlockStocks, which writes into a
// buffer sized here for both exchanges and the extra securities; the buffer must not be made
// smaller than that.
std::vector<int16_t> ExpandSelectionRange(const std::vector<PlanRangeRef>& range, int maxCount)
{
    // Room for every security there is, as the union asks.
    CStockDataStore* store = StockStore();
    std::vector<int16_t> out(size_t(2 * kMaxExchangeStocks + (store ? store->GetExtCount() : 0) + 16), -1);
    const int n = range.empty() ? 0
                                : UnionBlockStocks(reinterpret_cast<const uint8_t*>(range.data()), int(range.size()),
                                                   out.data());
    // A negative count becomes an empty list, and anything above maxCount is cut off.
    out.resize(size_t(std::clamp(n, 0, maxCount)));
    return out;
}

// An empty result means there is no usable name, and OnSavePlan then stops without writing.
std::string CSelectPlanDlg::PlanFileName(const std::string& typed)
{
    const std::string s = FoldSaveName(typed);
    return s.empty() ? std::string() : s + ".czh";
}

// Finds the section whose heading is '?' followed by the key, and returns its lines up to the next
// '?' heading. Pattern 201 looks for "?XG0201". A missing file or section gives an empty note.
std::string CSelectPlanDlg::ReadPatternNote(const std::string& path, int patternId)
{
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, size_t(8) << 20))
        return {};
    char key[16];
    std::snprintf(key, sizeof key, "XG%04d", patternId);
    std::istringstream in(bytes);
    std::string line, note;
    bool inside = false;
    while (std::getline(in, line)) {
        // getline splits at the line feed, so the carriage return is taken off here; each kept
        // line gets a full line end again below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '?') {
            if (inside)
                break;
            // Comparing from position 1 is valid even for a line holding just '?', since a start
            // equal to the length compares an empty rest.
            inside = line.compare(1, 6, key) == 0;
            continue;
        }
        if (inside)
            note += line + "\r\n";
    }
    return note;
}

// Creates the engine, the controls and the connections; the range, the parameter form, the tabs
// and the periods are filled in by OnInitDialog. The engine has to exist before any handler that
// adds or deletes a condition can run.
CSelectPlanDlg::CSelectPlanDlg(HWND frame, QWidget* parent, CalcInterface* calc, IPlanData* data)
    : plat::Dialog(parent), m_frame(frame), m_calc(calc)
{
    m_engine = std::make_unique<CSelectPlanEngine>(calc, data);
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"選股方案"));
    auto* top = new QHBoxLayout(this);

    // Left: the tabs, the tree and the condition settings.
    auto* left = new QVBoxLayout;
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_TABS);
    left->addWidget(m_tabs);
    m_tree = new QTreeWidget(this);
    SetItemId(m_tree, IDC_TREE);
    m_tree->setHeaderHidden(true);
    left->addWidget(m_tree, 1);
    m_paramBox = new QGroupBox(QString::fromUtf16(u"參數設置"), this);
    SetItemId(m_paramBox, IDC_PARAMS);
    m_paramBox->setMinimumHeight(120);
    left->addWidget(m_paramBox);
    auto* lineRow = new QHBoxLayout;
    m_line = new QComboBox(this);
    m_operator = new QComboBox(this);
    m_value = new QComboBox(this);
    m_value->setEditable(true);
    m_unit = new QLabel(this);
    SetItemId(m_line, IDC_LINE);
    SetItemId(m_operator, IDC_OPERATOR);
    SetItemId(m_value, IDC_VALUE);
    SetItemId(m_unit, IDC_UNIT);
    lineRow->addWidget(m_line);
    lineRow->addWidget(m_operator);
    lineRow->addWidget(m_value, 1);
    lineRow->addWidget(m_unit);
    left->addLayout(lineRow);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QString::fromUtf16(u"日期:"), this));
    m_date = new QDateEdit(this);
    SetItemId(m_date, IDC_DATE);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateRow->addWidget(m_date, 1);
    m_usage = new QPushButton(QString::fromUtf16(u"用法注釋"), this);
    SetItemId(m_usage, IDC_USAGE);
    dateRow->addWidget(m_usage);
    left->addLayout(dateRow);
    top->addLayout(left, 1);

    // Middle: the plan.
    auto* mid = new QVBoxLayout;
    auto* planButtons = new QHBoxLayout;
    m_add = new QPushButton(QString::fromUtf16(u"加入條件"), this);
    m_delete = new QPushButton(QString::fromUtf16(u"刪除條件"), this);
    m_load = new QPushButton(QString::fromUtf16(u"引入方案"), this);
    m_save = new QPushButton(QString::fromUtf16(u"保存方案"), this);
    SetItemId(m_add, IDC_ADD);
    SetItemId(m_delete, IDC_DELETE);
    SetItemId(m_load, IDC_LOAD);
    SetItemId(m_save, IDC_SAVE);
    for (QPushButton* b : {m_add, m_delete, m_load, m_save})
        planButtons->addWidget(b);
    mid->addLayout(planButtons);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
    mid->addWidget(m_list, 1);
    // The shared helpers store the controls they create in this struct, so each pointer is copied
    // out after the call that makes it: the radios and range row here, the counts and run buttons
    // further down.
    SelectionControls shared;
    auto* radios = new QHBoxLayout;
    AddSelectionRadios(this, radios, shared);
    mid->addLayout(radios);
    AddSelectionRangeRow(this, mid, shared);
    m_and = shared.andRadio;
    m_or = shared.orRadio;
    m_changeRange = shared.changeRange;
    m_rangeText = shared.rangeText;
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QString::fromUtf16(u"選股周期:"), this));
    m_period = new QComboBox(this);
    SetItemId(m_period, IDC_PERIOD);
    periodRow->addWidget(m_period);
    m_exact = new QCheckBox(QString::fromUtf16(u"精確復權"), this);
    SetItemId(m_exact, IDC_EXACT);
    periodRow->addWidget(m_exact);
    mid->addLayout(periodRow);
    AddSelectionCounts(this, mid, shared);
    m_rangeCount = shared.rangeCount;
    m_selected = shared.selected;
    m_progress = new CPercentProgressCtrl(this, IDC_PROGRESS);
    m_progress->setMinimumHeight(16);
    mid->addWidget(m_progress);
    m_status = new QLabel(this);
    SetItemId(m_status, IDC_STATUS);
    m_status->setWordWrap(true);
    mid->addWidget(m_status);
    AddSelectionRunRow(this, mid, shared);
    m_runBlock = shared.runBlock;
    m_run = shared.run;
    m_close = shared.close;
    top->addLayout(mid, 1);

    // Without this, Enter in the value box could press one of the buttons, as Qt makes push
    // buttons in a dialog auto-default.
    for (QPushButton* b : {m_usage, m_add, m_delete, m_load, m_save, m_changeRange, m_runBlock, m_run, m_close}) {
        b->setAutoDefault(false);
        b->setProperty("qorRouted", true);
    }
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int t) {
        if (t >= 0)
            FillConditionTree(t);
    });
    // Clearing the tree can fire this with no current item, which OnTreeSelChanged ignores.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
    connect(m_operator, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnOperatorChange(); });
    // The value list leaves out the line chosen on the left, so a new left line means a new list,
    // provided a value is being asked for.
    connect(m_line, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (m_value->isVisible())
            FillValueCombo();
    });
    // The parameters are shown for a given period, so the form is filled again when the period
    // changes under a selected formula.
    connect(m_period, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (m_form && (m_kind == 0 || m_kind == 1 || m_kind == 3) && m_index >= 0) {
            m_form->HideParamControls();
            m_form->ShowIndexParams(m_kind, m_index, SelectedPeriod(), 0);
        }
    });
    connect(m_usage, &QPushButton::clicked, this, [this] { OnUsageNote(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddCondition(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteCondition(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadPlan(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSavePlan(); });
    connect(m_changeRange, &QPushButton::clicked, this, [this] { OnChangeRange(); });
    connect(m_run, &QPushButton::clicked, this, [this] { RunSelection(-1); });
    connect(m_runBlock, &QPushButton::clicked, this, [this] { OnRunToBlock(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnCancel(); });
    resize(760, 540);
}

// Balances BeginBusyTask when the dialog is destroyed before a run has come to its own
// EndBusyTask.
CSelectPlanDlg::~CSelectPlanDlg()
{
    if (m_busyCounted)
        EndBusyTask();
}

// Gives the folder ready for appending a file name; an empty setting stays empty and gets no
// backslash.
std::string CSelectPlanDlg::UserFolder() const
{
    std::string f = AppGlobals().userFolder;
    if (!f.empty() && f.back() != '\\')
        f += '\\';
    return f;
}

// A combo without a selection reports -1, which becomes period 0.
int CSelectPlanDlg::SelectedPeriod() const { return std::max(0, m_period->currentIndex()); }
int CSelectPlanDlg::Combination() const { return m_or->isChecked() ? 1 : 0; }

// Fills the controls the constructor made and starts with an empty plan, the daily period and the
// two default market ranges. The parameter form is created here, and OnTreeSelChanged uses it
// without a null test, so no tree item may be selected before that.
BOOL CSelectPlanDlg::OnInitDialog()
{
    SetDateCtrlWideRange(m_date);
    m_date->setEnabled(false);
    m_date->setDate(QDate::currentDate());
    QPalette red = m_status->palette();
    red.setColor(QPalette::WindowText, QColor(240, 0, 0));
    m_status->setPalette(red);
    m_status->setText(PlanShow("选股在下载的日线数据中进行,请确保数据完整."));
    m_range.clear();
    // The name arrays start zeroed and the copies stop one byte short, so the names stay
    // terminated.
    PlanRangeRef sh{0, 0, {}}, sz{0, 2, {}};
    std::strncpy(sh.name, "上证Ａ股", sizeof sh.name - 1);
    std::strncpy(sz.name, "深证Ａ股", sizeof sz.name - 1);
    m_range = {sh, sz};
    UpdateRangeText();
    m_form = new CDescFormDlg(m_paramBox, m_calc);
    const QRect r = m_paramBox->contentsRect();
    m_form->Create(m_paramBox, RECT{r.left() + 4, r.top() + 14, std::max(r.right() - 4, r.left() + 40),
                                    std::max(r.bottom() - 4, r.top() + 40)});
    // The form follows the group box as the window is sized.
    auto* formBox = new QVBoxLayout(m_paramBox);
    formBox->setContentsMargins(4, 14, 4, 4);
    formBox->addWidget(m_form);
    m_form->HideParamControls();
    for (QWidget* w : std::initializer_list<QWidget*>{m_line, m_operator, m_value, m_unit})
        w->hide();
    // The tab position is what FillConditionTree filters by: 1 lists without folders, 2 keeps
    // system formulas, 3 keeps user formulas. The text is encoded to code page 936 first because
    // PlanShow expects that.
    for (const char16_t* t : {u" 条件组 ", u"全部条件 ", u"系统条件 ", u"用户条件 "})
        m_tabs->addTab(PlanShow(plat::EncodeText(936, QString::fromUtf16(t))));
    m_tabs->setCurrentIndex(0);
    // setCurrentIndex gives no signal for a tab that is already current; this call fills the tree
    // in any case.
    FillConditionTree(0);
    for (const char* p : kPlanPeriods)
        m_period->addItem(PlanShow(p));
    m_period->setCurrentIndex(5);
    m_exact->setChecked(true);
    m_count = 0;
    m_and->setChecked(true);
    // Combining with AND or OR has no meaning below two conditions, so both radios stay off until
    // OnAddCondition or LoadPlanFile reaches the second.
    m_and->setEnabled(false);
    m_or->setEnabled(false);
    m_running = false;
    m_idle = true;
    m_haveResults = false;
    return TRUE;
}

// Rebuilds the text, the securities and their count from m_range, so it has to follow each change
// of the range.
void CSelectPlanDlg::UpdateRangeText()
{
    std::string text;
    for (const PlanRangeRef& r : m_range) {
        text += ' ';
        // strnlen bounds the read, so a name that fills its field without a terminator is still
        // handled.
        text.append(r.name, strnlen(r.name, sizeof r.name));
    }
    m_rangeText->setText(PlanShow(text));
    m_rangeStocks = ExpandSelectionRange(m_range, kMaxResults);
    m_rangeCount->setText(QString::number(m_rangeStocks.size()));
}

QTreeWidgetItem* CSelectPlanDlg::AddTreeItem(QTreeWidgetItem* parent, const std::string& gbk, int kind, int index,
                                             int image)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, PlanShow(gbk));
    // Packs the index into the high and the kind into the low 16 bits: kind 4 with index 302 is
    // 302 * 65536 + 4 = 19791876. A kind of -1 is kept as 0xFFFF and becomes -1 again through the
    // int16_t cast in OnTreeSelChanged.
    item->setData(0, Qt::UserRole, int((uint32_t(uint16_t(index)) << 16) | uint16_t(kind)));
    item->setData(0, Qt::UserRole + 1, image);
    return item;
}

// Rebuilds the tree for one tab. Items that can become conditions carry kinds 0 to 4 with an index
// the engine understands; top nodes carry -1 and folders a kind of 10000 or more, which keeps them
// from being added.
void CSelectPlanDlg::FillConditionTree(int tab)
{
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    CalcInterface* calc = m_calc ? m_calc : GetCalcEngine();
    const char* const tops[5] = {"指标选股", "财务选股", "行情选股", "条件选股", "K线选股"};
    QTreeWidgetItem* nodes[5];
    for (int k = 0; k < 5; ++k)
        nodes[k] = AddTreeItem(nullptr, tops[k], -1, 0, 2);
    auto formulas = [&](QTreeWidgetItem* node, int type, int folderKind, int rootParent) {
        if (!calc)
            return;
        std::vector<tag_TREEINFO> folders;
        // The coloured K-lines come as one list, without folders or filters.
        const bool plain = folderKind < 0;
        // Asks for the number of folders first, then fetches them. With no folders, as on tab 1,
        // the formulas hang directly under the top node.
        const int nf = tab == 1 || plain ? 0 : calc->GetTreeInfo(type, nullptr, 0);
        if (nf > 0) {
            folders.resize(size_t(nf));
            // The second call may give fewer folders than the first announced, or a negative
            // result; the list shrinks to what was delivered.
            folders.resize(size_t(std::max(0, calc->GetTreeInfo(type, folders.data(), nf))));
        }
        std::map<int, QTreeWidgetItem*> byNumber;
        // Parents before children: repeat until every folder found its place.
        for (bool placed = true; placed;) {
            placed = false;
            for (const tag_TREEINFO& f : folders) {
                if (byNumber.count(f.number))
                    continue;
                // If a child is listed before its parent, the first pass places the parent and the
                // next one the child. The loop ends with a pass that places nothing, so folders
                // with an unknown parent, or in a circle, are left out without looping forever.
                QTreeWidgetItem* parent = f.parent == rootParent ? node
                                          : byNumber.count(f.parent) ? byNumber[f.parent]
                                                                     : nullptr;
                if (!parent)
                    continue;
                byNumber[f.number] = AddTreeItem(parent, std::string(f.name, strnlen(f.name, sizeof f.name)),
                                                 folderKind, f.number, 1);
                placed = true;
            }
        }
        const int count = calc->GetIndexNum(type);
        for (int i = 0; i < count; ++i) {
            const tag_INDEXINFO* info = calc->GetIndexInfo(type, i);
            // Skipped entries still use up their number: i is the formula's index in the
            // calculation engine and must not be renumbered.
            if (!info || !info->name[0] || (info->compileFlags & CALC_STATE_DELETED))
                continue;
            const bool system = (info->compileFlags & CALC_STATE_SYSTEM) != 0;
            if (!plain && ((tab == 2 && !system) || (tab == 3 && system)))
                continue;
            QTreeWidgetItem* parent = node;
            // A formula whose folder was not placed stays visible directly under the top node.
            if (!folders.empty() && byNumber.count(info->folder))
                parent = byNumber[info->folder];
            std::string name(info->name, strnlen(info->name, sizeof info->name));
            std::string desc(info->description, strnlen(info->description, sizeof info->description));
            AddTreeItem(parent, type == 3 ? name + "—" + desc : name + " " + desc, type, i, 0);
        }
    };
    // The last argument is the parent number that marks a top-level folder: 0 for indicators, 1
    // for conditions.
    formulas(nodes[0], 0, kPlanFolderIndicator, 0);
    formulas(nodes[3], 1, kPlanFolderCondition, 1);
    // The user tab shows user formulas alone; the built-in items and patterns belong to the other
    // three tabs.
    if (tab != 3) {
        for (const PlanItemEntry* e = PlanItemTable(); e->name[0]; ++e)
            if (e->group == 0 || e->group == 1)
                AddTreeItem(nodes[e->group == 0 ? 1 : 2], e->name, 2, e->id, 0);
        formulas(nodes[4], 3, -1, -1);
        // The built-in patterns: four group folders.
        for (int g = 0; g < 4; ++g) {
            QTreeWidgetItem* folder = AddTreeItem(nodes[4], BuiltinPatternGroupTitle(g), kPlanPatternGroup, g, 1);
            const BuiltinPatternEntry* t = BuiltinPatternTable(g);
            // Builds the packed index that BuiltinPatternAt takes apart, so a group can hold at
            // most 100 patterns.
            for (int p = 0; t[p].name[0]; ++p)
                AddTreeItem(folder, t[p].name, 4, g * 100 + p, 0);
        }
    }
    m_tree->setUpdatesEnabled(true);
}

// Reads the kind and index of the chosen node and shows the controls that kind needs: line,
// operator and value for an indicator, operator and value for an item, and the parameter form for
// any formula. The old contents are cleared first, so nothing of the previous node reaches
// OnAddCondition.
void CSelectPlanDlg::OnTreeSelChanged()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const uint32_t data = uint32_t(item->data(0, Qt::UserRole).toInt());
    m_kind = int16_t(data & 0xFFFF);
    m_index = int16_t(data >> 16);
    m_usage->setEnabled(true);
    SetDateCtrlWideRange(m_date);
    // A date belongs to a condition, so top nodes and folders leave it disabled; EnableDuringRun
    // repeats this test after a run.
    m_date->setEnabled(m_kind >= 0 && m_kind < 9999 && m_index >= 0);
    m_line->clear();
    m_value->clear();
    m_value->setEditText(QString());
    m_unit->clear();
    CalcInterface* calc = m_calc ? m_calc : GetCalcEngine();
    // Cleared first because items and patterns have no formula record, and a leftover one would
    // make OnAddCondition read the parameters of the previous formula.
    m_record = nullptr;
    if ((m_kind == 0 || m_kind == 1 || m_kind == 3) && calc)
        m_record = calc->GetIndexInfo(m_kind, m_index);
    if (m_kind == 2) {
        m_usage->setEnabled(false);
        if (const PlanItemEntry* e = FindPlanItem(m_index))
            m_unit->setText(PlanShow(e->unit));
    }
    m_form->HideParamControls();
    for (QWidget* w : std::initializer_list<QWidget*>{m_line, m_operator, m_value})
        w->hide();
    if ((m_kind == 0 || m_kind == 1 || m_kind == 3) && m_record)
        m_form->ShowIndexParams(m_kind, m_index, SelectedPeriod(), 0);
    if (m_kind == 0 || m_kind == 2) {
        m_operator->show();
        m_value->show();
        m_unit->show();
    }
    if (m_kind == 0)
        m_line->show();
    if (m_kind != 0 && m_kind != 2)
        return;
    // Remembers whether the four price names stand before the formula's own lines. OnAddCondition
    // needs it to turn a list position into an operand.
    m_priceItemsOffered = false;
    if (m_kind == 0 && m_record) {
        if (m_record->flags == 1 || m_record->flags == 4) {
            m_priceItemsOffered = true;
            for (const char* p : kPlanPrices)
                m_line->addItem(PlanShow(p));
        }
        for (int k = 0; k < m_record->lineCount && k < CALC_MAX_LINES; ++k)
            m_line->addItem(PlanShow(std::string(m_record->lines[k].name,
                                                 strnlen(m_record->lines[k].name, sizeof m_record->lines[k].name))));
    }
    // Filling the combo changes its current index, which would run OnOperatorChange on a
    // half-filled list.
    m_operator->blockSignals(true);
    m_operator->clear();
    // Items are offered the first six operators, indicators the full set.
    for (int op = 0; op < (m_kind == 2 ? 6 : kPlanOperatorCount); ++op)
        m_operator->addItem(PlanShow(PlanOperatorText(op)));
    m_operator->setCurrentIndex(0);
    m_operator->blockSignals(false);
    m_line->setCurrentIndex(m_line->count() ? 0 : -1);
    if (m_kind == 0)
        FillValueCombo();
}

// Offers the other lines as the right operand and keeps what was chosen or typed where it still
// makes sense.
void CSelectPlanDlg::FillValueCombo()
{
    if (m_kind != 0 && m_kind != 1)
        return;
    const QString remembered = m_value->currentText();
    m_value->clear();
    for (int k = 0; k < m_line->count(); ++k)
        if (k != m_line->currentIndex())
            m_value->addItem(m_line->itemText(k));
    // A remembered line is selected again, and a typed number is put back. The name of the line
    // now on the left is not, since it would compare the line with itself, and the first entry is
    // taken instead.
    const int at = m_value->findText(remembered);
    if (at >= 0)
        m_value->setCurrentIndex(at);
    else if (!remembered.isEmpty() && remembered != m_line->currentText() && m_line->findText(remembered) < 0)
        m_value->setEditText(remembered);
    else
        m_value->setCurrentIndex(m_value->count() ? 0 : -1);
}

// Adapts the value box to the operator: hidden for operators 8 to 11, emptied for a typed rank
// number, and filled with lines or given its unit for the others.
void CSelectPlanDlg::OnOperatorChange()
{
    const int op = m_operator->currentIndex();
    if (op >= 8 && op <= 11) {
        // The right operand is the left line itself: nothing to choose.
        m_value->hide();
        m_value->clear();
        m_value->setEditText(QString());
        return;
    }
    if (!m_operator->isVisible() && !m_value->isVisible() && m_kind != 0 && m_kind != 2)
        return;
    m_value->show();
    if (IsRankOperator(op)) {
        m_value->clear();
        m_value->setEditText(QString());
        // A rank number carries no unit, so the item's unit goes away, and OnAddCondition leaves
        // it out of the text too.
        m_unit->clear();
        return;
    }
    if (m_kind == 0)
        FillValueCombo();
    if (m_kind == 2)
        if (const PlanItemEntry* e = FindPlanItem(m_index))
            m_unit->setText(PlanShow(e->unit));
}

// Checks the settings, composes the text, refuses duplicates and then builds the condition.
// Nothing is changed in the list or the engine until all checks have passed, so a refused entry
// leaves the plan as it was.
void CSelectPlanDlg::OnAddCondition()
{
    if (m_kind < 0 || m_index < 0 || m_kind > 4)
        return;
    if (m_count >= CSelectPlanEngine::kMaxConditions) {
        AppMessageBox(GetSafeHwnd(), "条件太多，不能再加入!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // isHidden tells whether the box itself was hidden, as for operators 8 to 11, regardless of
    // the window's own state.
    const bool valueShown = !m_value->isHidden() && (m_kind == 0 || m_kind == 2);
    const std::string value = PlanTrim(plat::EncodeText(936, m_value->currentText()));
    auto refuse = [this] {
        AppMessageBox(GetSafeHwnd(), "条件设置有误，请在下面的条件设置中设置正确的值！", MB_OK | MB_ICONERROR);
    };
    if (valueShown && value.empty()) {
        refuse();
        return;
    }
    // Formulas of kinds 1 and 3 and patterns have no operator, which is marked by -1.
    const int op = (m_kind == 0 || m_kind == 2) ? std::max(0, m_operator->currentIndex()) : -1;
    const QDate day = m_date->date();
    char dateText[16];
    std::snprintf(dateText, sizeof dateText, "%02d-%02d-%02d ", day.year() % 100, day.month(), day.day());
    std::string text = dateText;
    float params[6] = {};
    int paramCount = 0;
    if (m_record) {
        // Fills the array with the values in the form; the count is kept within its six places.
        m_form->ApplyParams(params);
        paramCount = std::clamp(int(m_record->paramCount), 0, 6);
    }
    auto paramList = [&] {
        std::string s;
        for (int k = 0; k < paramCount; ++k)
            s += (k ? "," : "") + PlanFloatText(params[k]);
        return paramCount ? "(" + s + ")" : std::string();
    };
    const std::string name = m_record ? std::string(m_record->name, strnlen(m_record->name, sizeof m_record->name))
                                      : std::string();
    const std::string lineText = plat::EncodeText(936, m_line->currentText());
    const std::string opText = PlanOperatorText(op);
    switch (m_kind) {
    case 0:
        if (!m_record)
            return;
        text += name + paramList() + ":" + lineText + opText + (valueShown ? value : std::string());
        break;
    case 2: {
        const PlanItemEntry* e = FindPlanItem(m_index);
        if (!e)
            return;
        text += std::string(e->name) + opText + value + (IsRankOperator(op) ? "" : e->unit);
        break;
    }
    case 1:
        if (!m_record)
            return;
        text += name + " " + paramList();
        break;
    case 3:
        if (!m_record)
            return;
        text += name;
        break;
    case 4: {
        const BuiltinPatternEntry* e = BuiltinPatternAt(m_index);
        if (!e)
            return;
        text += std::string(BuiltinPatternGroupTitle(m_index / 100)) + ":" + e->name;
        break;
    }
    default: return;
    }
    float number = 0;
    // A value that names a line is an operand, not a number, and skips the parsing. Rank and item
    // values have to be numbers in any case.
    if (valueShown && (IsRankOperator(op) || m_kind == 2 || m_line->findText(m_value->currentText()) < 0)) {
        char* end = nullptr;
        number = std::strtof(value.c_str(), &end);
        // The whole text must be used up: "12a" stops at the letter and does not count as numeric.
        const bool numeric = end && *end == '\0' && std::isfinite(number);
        // A rank is a whole number: 20 is accepted and 20.5 refused.
        if (IsRankOperator(op) && (!numeric || std::fabs(double(number) - std::trunc(double(number))) > 0.00001)) {
            refuse();
            return;
        }
        if (m_kind == 2 && !numeric) {
            refuse();
            return;
        }
    }
    // The converted text is stored in the condition, shown in the list and compared for
    // duplicates, so the same form must be used in all three places.
    const std::string display = PlanTrim(ConvertText(PlanTrim(text).c_str()));
    if (m_engine->HasDuplicateText(display)) {
        AppMessageBox(GetSafeHwnd(), "添加的条件已有重复，请重新设置！", MB_OK | MB_ICONWARNING);
        return;
    }
    PlanCondition c;
    c.text = display;
    c.kind = m_kind;
    c.index = m_index;
    c.date = PlanDayOf(day);
    bool rank = false;
    switch (m_kind) {
    case 0: {
        c.op = int16_t(op);
        const int line = m_line->currentIndex();
        auto operandOfLine = [this](int l) {
            PlanOperand o;
            if (m_priceItemsOffered && l < 4) {
                o.source = kPlanPrice;
                o.item = int16_t(l);
            } else {
                o.source = kPlanLine;
                o.item = int16_t(std::max(0, l - (m_priceItemsOffered ? 4 : 0)));
            }
            return o;
        };
        c.left = operandOfLine(line);
        // The right side is a rank number, the left operand again when the operator hides the
        // value box, another line when the text names one, or else a typed constant.
        if (IsRankOperator(op)) {
            c.right.push_back(PlanConstant(number));
            rank = true;
        } else if (!valueShown || value.empty()) {
            c.right.push_back(c.left);
        } else if (const int l = m_line->findText(m_value->currentText()); l >= 0) {
            c.right.push_back(operandOfLine(l));
        } else {
            char* end = nullptr;
            const float v = std::strtof(value.c_str(), &end);
            if (!end || *end != '\0') {
                refuse();
                return;
            }
            c.right.push_back(PlanConstant(v));
        }
        break;
    }
    case 2:
        c.op = int16_t(op);
        // The item's id is already in c.index, so the operand needs no number of its own.
        c.left = PlanOperand{kPlanItem, 0, 0};
        c.right.push_back(PlanConstant(number));
        rank = IsRankOperator(op);
        break;
    case 1:
    case 3: c.left = PlanOperand{kPlanLine, 0, 0}; break;
    case 4: c.left = PlanOperand{kPlanPattern, 0, 0}; break;
    default: return;
    }
    // The rank is registered under the position the new condition is about to get, so this must
    // come before m_count goes up.
    if (rank) {
        m_rankFlag = 1;
        m_engine->AddRankCondition(m_count);
    }
    m_list->addItem(PlanShowDisplay(display));
    m_engine->AddCondition(c);
    ++m_count;
    m_list->setCurrentRow(m_count - 1);
    // From the second condition on there is something to combine.
    if (m_count > 1) {
        m_and->setEnabled(true);
        m_or->setEnabled(true);
    }
}

// Removes the selected row from the list and from the engine at the same position. LoadPlanFile
// also uses it to empty the plan.
void CSelectPlanDlg::OnDeleteCondition()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_count)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list->takeItem(row);
    m_engine->DeleteCondition(row);
    // The deleted condition may have been the last rank condition, so the flag is asked for again.
    m_rankFlag = m_engine->HasRankConditions();
    --m_count;
    if (m_count <= 1) {
        m_and->setEnabled(false);
        m_or->setEnabled(false);
    }
    if (m_count > 0)
        m_list->setCurrentRow(std::max(0, row - 1));
}

// Shows the note file's text for a built-in pattern, or the calculation engine's own description
// for a formula. A pattern without a note opens no window.
void CSelectPlanDlg::OnUsageNote()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    CIndexUsageDlg dlg(this, m_calc);
    if (m_kind == 4) {
        const BuiltinPatternEntry* e = BuiltinPatternAt(m_index);
        if (!e)
            return;
        // The note is found by the pattern's code, not by the packed tree index.
        const std::string note = ReadPatternNote(AppGlobals().programFolder + "cleinfo.dat", e->code);
        if (note.empty())
            return;
        dlg.SetText(e->name, note);
    } else if ((m_kind == 0 || m_kind == 1 || m_kind == 3) && m_record) {
        dlg.SetIndex(m_kind, std::string(m_record->name, strnlen(m_record->name, sizeof m_record->name)).c_str());
    } else {
        return;
    }
    dlg.DoModal();
}

void CSelectPlanDlg::OnSavePlan()
{
    if (m_count <= 0) {
        AppMessageBox(GetSafeHwnd(), "选股条件列表中无条件,请先加入条件", MB_OK | MB_ICONWARNING);
        return;
    }
    std::string typed;
    bool ok = false;
    // The program's own prompt is used when there is one, Qt's otherwise; both paths deliver the
    // name in code page 936.
    if (SelectionPrompts* prompts = SelectionPrompts::Get()) {
        ok = prompts->InputText(this, "保存条件", "请输入存盘文件名(不写扩展名):", "my1", &typed);
    } else {
        const QString t = QInputDialog::getText(this, PlanShow("保存条件"), PlanShow("请输入存盘文件名(不写扩展名):"),
                                                QLineEdit::Normal, QStringLiteral("my1"), &ok);
        typed = plat::EncodeText(936, t);
    }
    if (!ok)
        return;
    const std::string name = PlanFileName(typed);
    if (name.empty())
        return;
    // An archive made without bytes is written to; LoadPlanFile makes one from the file's bytes,
    // and the same Serialize then reads.
    PlanArchive ar;
    m_engine->Serialize(ar);
    if (!plat::WriteFileAtomic(UserFolder() + name, ar.bytes())) {
        const std::string why = std::string("文件创建错误!\n") + std::strerror(errno);
        AppMessageBox(GetSafeHwnd(), why.c_str(), MB_OK | MB_ICONWARNING);
    }
}

// Replaces the current plan by the one in the file. The old plan is removed before the file is
// read, so a failed load does not bring it back.
bool CSelectPlanDlg::LoadPlanFile(const std::string& name)
{
    while (m_count > 0) {
        // OnDeleteCondition works on the selected row and lowers m_count, which ends this loop;
        // without a selected row it would return at once and the loop would not finish.
        m_list->setCurrentRow(0);
        OnDeleteCondition();
    }
    m_list->clear();
    std::string bytes;
    bool read = plat::ReadWholeFile(UserFolder() + name, bytes, size_t(64) << 20);
    if (read) {
        PlanArchive ar(bytes.data(), bytes.size());
        read = m_engine->Serialize(ar);
    }
    if (!read) {
        AppMessageBox(GetSafeHwnd(), "不能创建文件！", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Loaded conditions did not pass through OnAddCondition, so their ranks are registered here in
    // one go.
    m_rankFlag = m_engine->RegisterRankConditions();
    std::vector<std::string> texts;
    m_engine->GetConditionTexts(texts);
    // The stored texts are already converted, so they are shown as they are, and each row counts
    // as one condition.
    for (const std::string& t : texts) {
        m_list->addItem(PlanShowDisplay(t));
        ++m_count;
    }
    if (m_count > 0)
        m_list->setCurrentRow(m_count - 1);
    m_and->setEnabled(m_count > 1);
    m_or->setEnabled(m_count > 1);
    return true;
}

void CSelectPlanDlg::OnLoadPlan()
{
    CConditionFileDlg dlg(this);
    dlg.m_kind = 2;
    if (dlg.DoModal() != IDOK || dlg.m_chosen.empty())
        return;
    LoadPlanFile(dlg.m_chosen);
}

void CSelectPlanDlg::OnChangeRange()
{
    if (ChooseSelectionRange(this, &m_range, kMaxRange))
        UpdateRangeText();
}

// Passes the chosen block to RunSelection, where the plain run button passes -1; a cancelled
// choice or a refused overwrite starts nothing.
void CSelectPlanDlg::OnRunToBlock()
{
    int block = -1;
    if (ChooseSelectionBlock(this, &block))
        RunSelection(block);
}

// Called with false before a run and with true after it, in pairs, since the second call relies on
// what the first remembered. The close button is left out, because it stops the run.
void CSelectPlanDlg::EnableDuringRun(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_tree, m_date, m_usage, m_add, m_delete, m_load, m_save,
                                                      m_changeRange, m_period, m_runBlock, m_run, m_tabs, m_exact})
        w->setEnabled(enable);
    if (!enable) {
        // The radios may already be off for a plan of one condition; remembering that keeps the
        // end of the run from turning them on.
        m_radiosWereDisabled = !m_and->isEnabled();
        m_and->setEnabled(false);
        m_or->setEnabled(false);
    } else if (!m_radiosWereDisabled) {
        m_and->setEnabled(true);
        m_or->setEnabled(true);
    }
    // The loop above has just enabled the date; a top node or folder must not keep it.
    if (enable)
        m_date->setEnabled(m_kind >= 0 && m_kind < 9999 && m_index >= 0);
}

// Checks that a run is possible, locks the controls, evaluates each security of the range, applies
// the rank conditions, saves the result and unlocks. A stopped run goes through the same unlocking
// but saves nothing.
void CSelectPlanDlg::RunSelection(int block)
{
    // Messages are handled during the loop, so a second start could arrive while a run is under
    // way.
    if (m_running)
        return;
    if (m_count <= 0) {
        AppMessageBox(GetSafeHwnd(), "请设定选股条件!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int period = SelectedPeriod();
    if (period == 0 || period == 8) {
        AppMessageBox(GetSafeHwnd(), "暂不支持此周期,请选择其它周期!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Periods below 5 are the minute periods and ask about minute history, the others about daily
    // history.
    if (!ConfirmLocalHistoryComplete(GetSafeHwnd(), period < 5 ? 1 : 0))
        return;
    CSelectPlanEngine& e = *m_engine;
    e.SetCombineMode(Combination());
    // Expands the range again, so the run uses the blocks' present members and not those of the
    // time the range was chosen.
    UpdateRangeText();
    const int n = int(m_rangeStocks.size());
    if (n <= 0) {
        AppMessageBox(GetSafeHwnd(), "请选定选股范围!或选股范围中没有股票!", MB_OK | MB_ICONWARNING);
        return;
    }
    // With rank conditions the loop gives an intermediate result, so the selected count stays
    // blank until the ranks have been applied.
    m_rankFlag = e.HasRankConditions();
    m_rangeCount->setText(QString::number(n));
    m_selected->setText(m_rankFlag ? QString() : QStringLiteral("0"));
    m_progress->SetRange32(0, n);
    m_progress->SetStep(1);
    m_progress->SetPos(0);
    m_idle = false;
    m_running = true;
    EnableDuringRun(false);
    m_form->hide();
    // Each control notes its own visibility before it is hidden, so that the end of the run shows
    // just those the operator and kind had called for.
    for (QWidget* w : std::initializer_list<QWidget*>{m_line, m_operator, m_value, m_unit})
        w->setProperty("qorWasVisible", !w->isHidden()), w->hide();
    m_close->setText(QString::fromUtf16(u"停止選股"));
    m_close->setFocus();
    RefreshAllQuotesIfDue(600);
    BeginBusyTask();
    // Tells the destructor that a busy task is open.
    m_busyCounted = true;
    m_status->setText(PlanShow("正在进行选股,请稍等... "));
    // One place for each security of the range, so the results cannot outgrow the buffer; unused
    // places hold -1.
    m_results.assign(size_t(n), -1);
    m_resultCount = 0;

    int32_t endDate = PlanDayOf(QDate::currentDate());
    // The engine may replace today's date, passed by reference, and the loaded span is counted
    // back from the result.
    e.GetLatestConditionDate(endDate);
    const QDate end(endDate / 10000, endDate / 100 % 100, endDate % 100);
    // Starts 1098 days earlier, about three years, which leaves indicators a run-up before the
    // condition's date.
    const int32_t startDate = PlanDayOf(end.addDays(-1098));
    e.SetExactRights(m_exact->isChecked() ? 1 : 0);
    e.SetDateRange(startDate, endDate, period);
    e.CountReferenceBarsAfterEnd();
    e.BeginRun();
    e.MarkNeededData();
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // Handles waiting messages, which is how a click on the stop button reaches OnCancel;
        // m_running is therefore tested after this call, before the next security is loaded.
        FormulaPumpIfDue();
        if (i % 2 == 0 && onRunStep)
            onRunStep(i);
        if (!m_running) {
            m_progress->SetPos(0);
            m_selected->clear();
            m_status->clear();
            break;
        }
        e.SetCurrentSecurity(m_rangeStocks[size_t(i)]);
        // A security whose data cannot be loaded is not evaluated and counts as not selected.
        if (e.LoadSecurity() && e.EvaluateSecurity()) {
            m_results[size_t(k++)] = m_rangeStocks[size_t(i)];
            // The share refers to the whole range, not to the part done so far: 3 found among 200
            // show as "3/1.5%".
            if (!m_rankFlag)
                m_selected->setText(QString::asprintf("%d/%.1f%%", k, k * 100.0 / n));
        }
        m_progress->StepIt();
    }
    if (m_running && m_rankFlag) {
        const bool andMode = Combination() == 0;
        bool apply = true;
        if (e.CountPlainConditions() > 0) {
            apply = k > 0;
        } else {
            // With nothing but rank conditions there is no result to start from: AND begins with
            // the whole range, which the ranks then narrow, and OR begins with none, to which they
            // add.
            if (andMode) {
                m_results = m_rangeStocks;
                k = n;
            } else {
                std::fill(m_results.begin(), m_results.end(), int16_t(-1));
                k = 0;
            }
        }
        if (apply) {
            k = e.ApplyRankConditions(andMode ? 1 : 0, n, k, m_results.data());
            m_selected->setText(QString::asprintf("%d/%.1f%%", k, k * 100.0 / n));
        }
    }
    // Skipped after a stop, so a partial result is neither counted nor saved.
    if (m_running) {
        m_status->setText(PlanShow("选股完毕. "));
        m_resultCount = k;
        SaveStockListAsBlock(m_results.data(), k, block, 1);
        m_haveResults = true;
        m_running = false;
    }
    // From here on the steps undo the preparations for a finished and for a stopped run alike.
    e.EndRun();
    EnableDuringRun(true);
    for (QWidget* w : std::initializer_list<QWidget*>{m_line, m_operator, m_value, m_unit})
        if (w->property("qorWasVisible").toBool())
            w->show();
    // The form was hidden for the run and comes back if a formula is still selected.
    if (m_record && (m_kind == 0 || m_kind == 1 || m_kind == 3))
        m_form->show();
    m_close->setText(QString::fromUtf16(u"關閉"));
    EndBusyTask();
    m_busyCounted = false;
    // Set last: with m_running already false, m_idle is what tells OnCancel that the run is still
    // winding up.
    m_idle = true;
}

// During a run this asks for a stop and leaves the window open; the loop notices at its next
// security. Closing takes another click once the run has ended.
void CSelectPlanDlg::OnCancel()
{
    if (m_running || !m_idle) {
        m_running = false;
        return;
    }
    // The form gets its restore message while it still exists, before the window is closed.
    if (m_form)
        SendMessage(m_form->GetSafeHwnd(), CDescFormDlg::kRestoreMessage, 0, 0);
    hide();
    // With a frame the window is modeless, and the frame is told by a posted message that it has
    // closed; without one the ordinary dialog cancel ends it.
    if (m_frame)
        PostModelessClosed(m_frame, this);
    else
        plat::Dialog::OnCancel();
}
