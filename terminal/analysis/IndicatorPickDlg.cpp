/*
 * Lists the technical formulas the calculation engine offers, shows the parameters of the selected
 * one in an embedded form, and on OK writes formula number, period code and parameter values into
 * the caller's slot. The selected formula number in m_formula ties the steps together:
 * OnSelectionChanged sets it and rebuilds the form, and OnOK reads it back. Without an engine the
 * list stays empty and OK stays disabled. Cancelling leaves the slot untouched.
 */
#include "terminal/analysis/IndicatorPickDlg.h"

#include "terminal/analysis/ListRows.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "terminal/formula/DescFormDlg.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/ui/DialogParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

int IndicatorPeriodCode(int comboIndex)
{
    // The codes do not follow the list order: entry 0 gives 7, entry 1 gives 0, entry 5 gives 4.
    // An index outside 0 to 11, including the -1 of an empty combo box, falls back to 4.
    static const int kCodes[12] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    return comboIndex >= 0 && comboIndex < 12 ? kCodes[comboIndex] : 4;
}

CIndicatorPickDlg::CIndicatorPickDlg(RankIndicators::Slot* slot, QWidget* parent)
    : plat::Dialog(parent), m_slot(slot)
{
    SetItemId(this, IDD);
    setWindowTitle(u"指標排序"_qs);
    auto* box = new QVBoxLayout(this);
    m_list = plat::ReportList(this, IDC_LIST, false);
    box->addWidget(m_list, 1);
    // The parameter form (id 22528) with its edits 1397 to 1402.
    m_form = new CDescFormDlg(this);
    m_form->setMinimumHeight(110);
    box->addWidget(m_form);
    m_period = new QComboBox(this);
    SetItemId(m_period, IDC_PERIOD);
    box->addWidget(m_period);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"确定"_qs);
    m_ok = reinterpret_cast<QWidget*>(buttons.ok);
    box->addLayout(buttons.row);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    resize(260, 420);
}

CIndicatorPickDlg::~CIndicatorPickDlg() = default;

BOOL CIndicatorPickDlg::OnInitDialog()
{
    for (const char* p : {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线", "月线", "多分钟", "多日线", "季线", "年线"})
        m_period->addItem(ShownText(p));
    m_period->setCurrentIndex(5);
    // The period list is filled but hidden, so with entry 5 preselected OnOK stores code 4 unless
    // code elsewhere changes the selection.
    m_period->hide();
    static const ListColumn kColumns[2] = {{"指标名称", 80}, {"中文名称", 90}};
    SetListColumns(m_list, kColumns, 2);
    CalcInterface* calc = GetCalcEngine();
    const int n = calc ? calc->GetIndexNum(0) : 0;
    for (int i = 0; i < n; ++i) {
        const tag_INDEXINFO* info = calc->GetIndexInfo(0, i);
        if (!info)
            continue;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, ShownText(std::string(info->name, strnlen(info->name, sizeof info->name))));
        item->setText(1, ShownText(std::string(info->description, strnlen(info->description, sizeof info->description))));
        // Formulas without info are skipped, so a row's position can differ from its formula
        // number; if number 2 is missing, row 2 holds formula 3. The number therefore travels with
        // the item.
        item->setData(0, Qt::UserRole, i);
    }
    if (m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // With an empty list no selection signal fires; this call still sets m_formula to -1 and
    // disables OK.
    OnSelectionChanged();
    return TRUE;
}

void CIndicatorPickDlg::OnSelectionChanged()
{
    QTreeWidgetItem* item = m_list->currentItem();
    CalcInterface* calc = GetCalcEngine();
    m_formula = item ? item->data(0, Qt::UserRole).toInt() : -1;
    tag_INDEXINFO* info = calc && m_formula >= 0 ? calc->GetIndexInfo(0, m_formula) : nullptr;
    const QRect g = m_form->geometry();
    // QRect::right() is left + width - 1, so the added 1 gives the exclusive edge: left 10 and
    // width 200 give right 209, passed as 210.
    m_form->SetPlacement(g.left(), g.top(), g.right() + 1, g.bottom() + 1, nullptr);
    m_form->HideParamControls();
    m_form->ShowIndexParams(0, m_formula, 5, info ? 0 : 1);
    m_ok->setEnabled(info != nullptr);
}

QLineEdit* CIndicatorPickDlg::ParamEdit(int i) const { return m_form ? m_form->Edit(i) : nullptr; }

void CIndicatorPickDlg::OnOK()
{
    CalcInterface* calc = GetCalcEngine();
    const tag_INDEXINFO* info = calc && m_formula >= 0 ? calc->GetIndexInfo(0, m_formula) : nullptr;
    if (!info)
        return;
    RankIndicators::Slot slot;
    slot.formula = m_formula;
    slot.period = IndicatorPeriodCode(m_period->currentIndex());
    // The form clamps each typed value into its parameter's range.
    float values[6] = {};
    m_form->ApplyParams(values);
    // At most six parameters are taken, the size of the values array, and fractions are cut toward
    // zero, so 12.9 is stored as 12.
    for (int i = 0; i < std::min<int>(info->paramCount, 6); ++i)
        slot.params[i] = static_cast<int>(values[i]);
    if (m_slot)
        *m_slot = slot;
    EndDialog(IDOK);
}
