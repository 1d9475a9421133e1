/*
 * Lets the user build a list of threshold conditions and run it over a range of securities. The
 * condition dialog turns one field, comparison and typed number into a record; the screening
 * window keeps those records in the core's vector and shows them line for line in its list, so a
 * list row is also a vector index. Every edit goes through the vector first and then RebuildList.
 * The AND/OR choice lives in the radio buttons and is copied to the core only when a run starts,
 * after which the core judges each security.
 */
#include "terminal/formula/select/CustomSelectDlg.h"

#include "shared/controls/LinkStatic.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/ConditionFileDlg.h"
#include "terminal/formula/SaveName.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

// The field is held by reference, so it must outlive the dialog; rows of the static field table
// do. Both number editors are created here and OnInitDialog shows the one that fits the field.
CCustomConditionDlg::CCustomConditionDlg(QWidget* parent, const CustomField& field, CustomConditionRecord* record,
                                         bool modifying)
    : plat::Dialog(parent), m_field(field), m_record(record), m_modifying(modifying)
{
    SetItemId(this, IDD);
    auto* top = new QVBoxLayout(this);
    m_topic = new CLinkStatic(this, IDC_TOPIC);
    m_topic->SetTextColour(RGB(0, 0, 255));
    m_topic->setMinimumHeight(20);
    top->addWidget(m_topic);
    auto* row = new QHBoxLayout;
    m_compare = new QComboBox(this);
    SetItemId(m_compare, IDC_COMPARE);
    m_float = new QLineEdit(this);
    SetItemId(m_float, IDC_FLOAT);
    // The validators only limit what can be typed. An empty or half-typed number can still reach
    // OnOK, which handles it itself.
    m_float->setValidator(new QDoubleValidator(m_float));
    m_int = new QLineEdit(this);
    SetItemId(m_int, IDC_INT);
    m_int->setValidator(new QIntValidator(m_int));
    m_unit = new QLabel(this);
    SetItemId(m_unit, IDC_UNIT);
    row->addWidget(m_compare);
    row->addWidget(m_float, 1);
    row->addWidget(m_int, 1);
    row->addWidget(m_unit);
    top->addLayout(row);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(this);
    m_cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(m_ok, IDOK);
    SetItemId(m_cancel, IDCANCEL);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    top->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

BOOL CCustomConditionDlg::OnInitDialog()
{
    setWindowTitle(ScreenShow(m_modifying ? "修改定制条件" : "添加定制条件"));
    m_ok->setText(ScreenShow(m_modifying ? "确定修改" : "加入条件"));
    m_topic->SetWindowText(ConvertText(m_field.name));
    m_unit->setText(ScreenShow(m_field.unit));
    for (int c = 0; c < 3; ++c)
        m_compare->addItem(ScreenShow(CustomCompareName(c)));
    const bool floats = m_field.valueType == 0;
    m_float->setVisible(floats);
    m_int->setVisible(!floats);
    m_compare->setCurrentIndex(0);
    if (m_modifying && m_record) {
        // The record may come from a file, so a comparison outside the three choices is pulled to
        // the nearest one, for example 7 to 2.
        m_compare->setCurrentIndex(std::clamp(int(m_record->compare), 0, 2));
        if (floats)
            m_float->setText(QString::number(double(CustomThresholdFloat(*m_record)), 'f', 2));
        else
            m_int->setText(QString::number(CustomThresholdInt(*m_record)));
    }
    return TRUE;
}

// Builds a fresh record and writes it to the caller's only at the end, so cancelling leaves the
// caller's record untouched.
void CCustomConditionDlg::OnOK()
{
    CustomConditionRecord r{};
    r.field = m_field.id;
    // The combo box reports -1 when nothing is selected; that becomes "greater".
    r.compare = std::max(0, m_compare->currentIndex());
    float f = 0;
    int32_t i = 0;
    if (m_field.valueType == 0) {
        bool ok = false;
        f = m_float->text().toFloat(&ok);
        // Text that is no number, is too large or parses as NaN or infinity is stored as 0, since
        // a NaN threshold would make every comparison false.
        if (!ok || !std::isfinite(f))
            f = 0;
        SetCustomThreshold(r, f);
    } else {
        bool ok = false;
        i = m_int->text().toInt(&ok);
        if (!ok)
            i = 0;
        SetCustomThreshold(r, i);
    }
    // The text is stored with the record, so it has to be made from the same values as the
    // threshold; changing one without the other would show a condition that is not the one
    // evaluated.
    const std::string text = CustomConditionText(m_field, r.compare, f, i);
    // The record starts zeroed and its last byte is never written, so the text stays terminated
    // even when it is cut.
    std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
    if (m_record)
        *m_record = r;
    EndDialog(IDOK);
}

// The base class is constructed before m_core, so the m_data passed on is the one the base has
// already settled, not the raw argument.
CCustomSelectDlg::CCustomSelectDlg(HWND frame, QWidget* parent, CalcInterface* calc, CSelectData* data)
    : CScreeningDlg(frame, parent, data), m_core(calc ? calc : GetCalcEngine(), m_data)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"定制選股"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_TABS);
    left->addWidget(m_tabs);
    m_fields = new QListWidget(this);
    SetItemId(m_fields, IDC_FIELDS);
    m_fields->setMinimumWidth(200);
    left->addWidget(m_fields, 1);
    top->addLayout(left);

    auto* mid = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QString::fromUtf16(u"加入條件"), this);
    m_modify = new QPushButton(QString::fromUtf16(u"修改條件"), this);
    m_delete = new QPushButton(QString::fromUtf16(u"刪除條件"), this);
    m_load = new QPushButton(QString::fromUtf16(u"引入方案"), this);
    m_save = new QPushButton(QString::fromUtf16(u"保存方案"), this);
    SetItemId(m_add, IDC_ADD);
    SetItemId(m_modify, IDC_MODIFY);
    SetItemId(m_delete, IDC_DELETE);
    SetItemId(m_load, IDC_LOAD);
    SetItemId(m_save, IDC_SAVE);
    // Qt lets Enter press an auto-default button in a dialog; turning that off keeps a stray Enter
    // from changing the list.
    for (QPushButton* b : {m_add, m_modify, m_delete, m_load, m_save}) {
        buttons->addWidget(b);
        b->setAutoDefault(false);
        b->setProperty("qorRouted", true);
    }
    mid->addLayout(buttons);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { height: 18px; }"));
    mid->addWidget(m_list, 1);
    AddRunRows(mid);
    top->addLayout(mid, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int t) {
        // The tab bar reports -1 when it has no current tab.
        if (t >= 0)
            ShowTab(t);
    });
    connect(m_fields, &QListWidget::itemDoubleClicked, this, [this] { OnAddCondition(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnModifyCondition(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddCondition(); });
    connect(m_modify, &QPushButton::clicked, this, [this] { OnModifyCondition(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteCondition(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadConditions(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveConditions(); });
    resize(700, 480);
}

BOOL CCustomSelectDlg::OnInitDialog()
{
    SetStatus("选股在下载的日线数据中进行,请确保数据完整");
    SetDefaultRange();
    // Adding the first tab makes it current and would emit currentChanged in the middle of
    // filling. With signals blocked, the explicit ShowTab(0) fills the field list once.
    m_tabs->blockSignals(true);
    for (int t = 0; t < 3; ++t)
        m_tabs->addTab(ScreenShow(CustomTabTitle(t)));
    m_tabs->setCurrentIndex(0);
    m_tabs->blockSignals(false);
    ShowTab(0);
    m_and->setChecked(true);
    m_exact->setChecked(false);
    // Replaces the core's default number of day bars, which the indicator figures are calculated
    // on.
    m_core.barCount = GetDownloadBlockSize();
    // RunSelection refuses to start unless the window is idle and not running.
    m_idle = true;
    m_running = false;
    return TRUE;
}

// m_rows is rebuilt together with the visible list and maps a list position to its table row. If a
// tab holds table rows 30, 31 and 32, choosing its second line yields 31.
void CCustomSelectDlg::ShowTab(int tab)
{
    m_tab = tab;
    m_fields->clear();
    m_rows.clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (int k = 0; k < kCustomFieldCount; ++k)
        if (CustomFieldTable()[k].tab == tab) {
            m_rows.push_back(k);
            m_fields->addItem(new QListWidgetItem(icon, ScreenShow(CustomFieldTable()[k].name)));
        }
    m_fields->setCurrentRow(m_rows.empty() ? -1 : 0);
}

int CCustomSelectDlg::SelectedFieldRow() const
{
    const int r = m_fields->currentRow();
    return r >= 0 && r < int(m_rows.size()) ? m_rows[size_t(r)] : -1;
}

// With the hook set, DoModal is never called, so the controls are initialised here first. The hook
// must call the dialog's OnOK to have the record filled; returning IDOK alone would add a blank
// one.
int CCustomSelectDlg::RunCondition(CCustomConditionDlg& dlg)
{
    if (runConditionDlg) {
        dlg.OnInitDialog();
        return runConditionDlg(dlg);
    }
    return int(dlg.DoModal());
}

// Clearing the list loses the selection, so callers pass the row to select again. A row outside
// the list, such as -1 or 0 in an empty list, selects nothing.
void CCustomSelectDlg::RebuildList(int select)
{
    m_list->clear();
    for (const CustomConditionRecord& r : m_core.conditions)
        m_list->addItem(ScreenShow(CustomText(r)));
    if (select >= 0 && select < m_list->count())
        m_list->setCurrentRow(select);
}

void CCustomSelectDlg::OnAddCondition()
{
    const int row = SelectedFieldRow();
    if (row < 0)
        return;
    // Checked before the dialog opens, so nobody fills in a condition that cannot be added. The
    // 50th is accepted and the 51st refused; file loading is given the same limit.
    if (int(m_core.conditions.size()) >= CCustomSelectCore::kMaxConditions) {
        AppMessageBox(GetSafeHwnd(), "条件太多，不能再加入!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CustomConditionRecord r{};
    CCustomConditionDlg dlg(this, CustomFieldTable()[row], &r, false);
    if (RunCondition(dlg) != IDOK)
        return;
    m_core.conditions.push_back(r);
    RebuildList(int(m_core.conditions.size()) - 1);
}

void CCustomSelectDlg::OnModifyCondition()
{
    const int line = m_list->currentRow();
    if (line < 0 || line >= int(m_core.conditions.size()))
        return;
    CustomConditionRecord& r = m_core.conditions[size_t(line)];
    // A loaded record may name an unknown field. There is then no row to describe it to the
    // dialog, so it cannot be edited, though it can still be deleted.
    const CustomField* field = FindCustomField(r.field);
    if (!field)
        return;
    // The dialog works on a copy, and the list entry is replaced only after OK.
    CustomConditionRecord edited = r;
    CCustomConditionDlg dlg(this, *field, &edited, true);
    if (RunCondition(dlg) != IDOK)
        return;
    r = edited;
    RebuildList(line);
}

void CCustomSelectDlg::OnDeleteCondition()
{
    const int line = m_list->currentRow();
    if (line < 0 || line >= int(m_core.conditions.size()))
        return;
    m_core.conditions.erase(m_core.conditions.begin() + line);
    RebuildList(std::max(0, line - 1));
}

void CCustomSelectDlg::OnSaveConditions()
{
    if (m_core.conditions.empty())
        return;
    std::string typed;
    if (!ScreenInputText(this, "保存组合条件", "请输入存盘文件名(不写扩展名):", "", &typed))
        return;
    // The typed name is folded before use, and a name that folds to nothing ends the save without
    // a message.
    const std::string name = FoldSaveName(typed);
    if (name.empty())
        return;
    CustomFile f;
    // Taken from the radio buttons, because the core's own copy is only refreshed when a run
    // starts.
    f.combination = Combination();
    f.records = m_core.conditions;
    std::string why;
    if (!WriteSelectFile(UserFolder(), name, ".cus", CustomFileBytes(f), &why))
        AppMessageBox(GetSafeHwnd(), ("文件创建错误!\n" + why).c_str(), MB_OK | MB_ICONWARNING);
}

// Reads into a local file object first, so a failed load leaves the current conditions and radio
// buttons as they were. The name is appended to the user folder as it is and must carry its
// extension.
bool CCustomSelectDlg::LoadCustomFile(const std::string& name)
{
    CustomFile f;
    if (!ReadCustomFile(UserFolder() + name, CCustomSelectCore::kMaxConditions, &f)) {
        AppMessageBox(GetSafeHwnd(), "不能创建文件！", MB_OK | MB_ICONWARNING);
        return false;
    }
    m_core.conditions = f.records;
    RebuildList(m_core.conditions.empty() ? -1 : 0);
    // Any nonzero combination in the file means OR, as in the core's evaluation.
    m_and->setChecked(f.combination == 0);
    m_or->setChecked(f.combination != 0);
    return true;
}

void CCustomSelectDlg::OnLoadConditions()
{
    CConditionFileDlg dlg(this);
    dlg.m_kind = 1;
    if (dlg.DoModal() != IDOK || dlg.m_chosen.empty())
        return;
    LoadCustomFile(dlg.m_chosen);
}

// Covers the controls that edit conditions as well as those that start a run: Evaluate walks the
// live vector, and adding or erasing a record meanwhile would invalidate its iteration. The list
// type is spelled out because the pointers have different classes.
void CCustomSelectDlg::EnableDuringRun(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_tabs, m_fields, m_list, m_add, m_modify, m_delete, m_load,
                                                      m_save, m_changeRange, m_run, m_runBlock, m_and, m_or,
                                                      m_exact})
        w->setEnabled(enable);
}

void CCustomSelectDlg::RunSelection(int block)
{
    if (m_running || !m_idle)
        return;
    if (m_core.conditions.empty()) {
        AppMessageBox(GetSafeHwnd(), "请设定选股条件!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Nothing to screen when the range expands to no securities.
    if (ExpandRange() <= 0)
        return;
    // The options are copied once, before the loop, so each security in the run is judged by the
    // same settings.
    m_core.combination = Combination();
    m_core.exact = m_exact->isChecked() ? 1 : 0;
    // The callback holds a reference to the core, not a copy, so the dialog must stay alive until
    // the loop ends.
    CCustomSelectCore& core = m_core;
    RunLoop(block, [&core](const StockRecord* r) { return core.Evaluate(r); }, "正在进行选股...", "选股完毕.");
}
