/*
 * Lets the user choose one of the engine's condition formulas, set its parameters in an embedded
 * form, and store both in the caller's warning entry. The selected row is held in formulaIndex,
 * which the form, the usage window and OnOK all work from. A preset index or lock must be in place
 * before OnInitDialog runs. Kind 1 in the engine calls stands for the condition formulas.
 */
#include "terminal/warnings/FormulaWarnDlg.h"

#include "terminal/warnings/WarnRecords.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/ui/DialogParts.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/formula/DescFormDlg.h"
#include "terminal/formula/IndexUsageDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

CFormulaWarnDlg::CFormulaWarnDlg(QWidget* parent, FormulaWarnEntry* entry, CalcInterface* engine)
    : plat::Dialog(parent), m_entry(entry), m_engine(engine)
{
    setWindowTitle(WarnDisplay("公式条件预警设置"));
    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_formulas = new QComboBox(this);
    m_period = new QComboBox(this);
    SetItemId(m_formulas, IDC_FORMULA);
    SetItemId(m_period, IDC_PERIOD);
    m_period->setEnabled(false);
    auto* usage = new QPushButton(WarnDisplay("用法注释"), this);
    SetItemId(usage, IDC_USAGE);
    // Keeps Enter from pressing this button instead of the OK button.
    usage->setAutoDefault(false);
    grid->addWidget(new QLabel(WarnDisplay("条件公式:"), this), 0, 0);
    grid->addWidget(m_formulas, 0, 1);
    grid->addWidget(usage, 0, 2);
    grid->addWidget(new QLabel(WarnDisplay("周期:"), this), 1, 0);
    grid->addWidget(m_period, 1, 1);
    box->addLayout(grid);
    m_area = new QWidget(this);
    SetItemId(m_area, IDC_AREA);
    m_area->setMinimumSize(360, 120);
    box->addWidget(m_area);
    auto* hint = new QLabel(WarnDisplay("注意：条件预警在下载的日线数据中进行,请确保数据完整"), this);
    SetItemId(hint, IDC_HINT);
    hint->setStyleSheet(QStringLiteral("color: red;"));
    box->addWidget(hint);
    plat::OkCancelButtons buttons = plat::OkCancelRow(this, WarnDisplay("确定"));
    box->addLayout(buttons.row);
    QObject::connect(usage, &QPushButton::clicked, this, [this] { OnUsage(); });
    QObject::connect(m_formulas, &QComboBox::currentIndexChanged, this, [this] { Refill(); });
    QObject::connect(m_period, &QComboBox::currentIndexChanged, this, [this] { Refill(); });
}

// Looked up at each use and possibly null, so callers test the result.
CalcInterface* CFormulaWarnDlg::Engine() const { return m_engine ? m_engine : GetCalcEngine(); }

BOOL CFormulaWarnDlg::OnInitDialog()
{
    CalcInterface* calc = Engine();
    // Adding the first item to an empty combo selects it and would run Refill, which would
    // overwrite a formulaIndex preset by the caller with 0.
    const QSignalBlocker block1(m_formulas), block2(m_period);
    m_formulas->clear();
    const int n = calc ? calc->GetIndexNum(1) : 0;
    tag_INDEXINFO* infos = calc ? (*calc)[1] : nullptr;
    for (int i = 0; infos && i < n; ++i) {
        char line[96];
        // Names are padded to 8 and cut at 14 characters, descriptions cut at 50, so "MACD" is
        // followed by four blanks before the dash. The longest line is 14 + 3 + 50 = 67 characters
        // and fits the buffer.
        std::snprintf(line, sizeof line, "%-8.14s - %-16.50s", infos[i].name, infos[i].description);
        m_formulas->addItem(WarnDisplay(line), i);
    }
    // The stored name counts only when the caller gave no index. The copy is one byte longer than
    // the field, so it ends in a null even if the field is full. The number found then serves as
    // the combo row.
    if (formulaIndex < 0 && m_entry && m_entry->name[0]) {
        char name[sizeof m_entry->name + 1] = {};
        std::memcpy(name, m_entry->name, sizeof m_entry->name);
        if (const tag_INDEXINFO* info = calc ? calc->GetIndexInfo(1, name) : nullptr)
            formulaIndex = info->number;
    }
    // An index outside the list falls back to the first formula: with 5 formulas, 7 becomes 0.
    // With no formulas it becomes -1, which selects nothing.
    if (formulaIndex < 0 || formulaIndex >= n)
        formulaIndex = n > 0 ? 0 : -1;
    m_formulas->setCurrentIndex(formulaIndex);
    m_formulas->setEnabled(!locked);
    for (int p = 0; p < 12; ++p)
        m_period->addItem(WarnDisplay(WarnPeriodName(p)));
    // The period combo is disabled, so the number stored here and the row selected below must stay
    // the same.
    if (m_entry)
        m_entry->period = 5;
    m_period->setCurrentIndex(5);
    m_form = new CDescFormDlg(m_area, calc);
    const QRect r = m_area->rect().adjusted(4, 14, -4, -4);
    m_form->Create(m_area, RECT{r.left(), r.top(), r.right(), r.bottom()});
    // The combo signals are still blocked at this point, so the form has to be filled by a direct
    // call.
    Refill();
    return TRUE;
}

void CFormulaWarnDlg::Refill()
{
    formulaIndex = m_formulas->currentIndex();
    if (!m_form)
        return;
    // An empty period combo reports -1, which is raised to 0 before it reaches the form.
    if (formulaIndex >= 0)
        m_form->ShowIndexParams(1, formulaIndex, std::max(0, m_period->currentIndex()), 0);
    else
        m_form->HideParamControls();
}

void CFormulaWarnDlg::OnUsage()
{
    CalcInterface* calc = Engine();
    if (formulaIndex < 0 || !calc)
        return;
    CIndexUsageDlg dlg(this, calc);
    dlg.SetIndex(1, formulaIndex, 0);
    dlg.DoModal();
}

// Without a formula or an entry the dialog stays open and nothing is written.
void CFormulaWarnDlg::OnOK()
{
    CalcInterface* calc = Engine();
    const tag_INDEXINFO* info = calc && formulaIndex >= 0 ? calc->GetIndexInfo(1, formulaIndex) : nullptr;
    if (!info || !m_entry)
        return;
    std::memset(m_entry->name, 0, sizeof m_entry->name);
    // At most one byte less than the field is copied, so the zero set above always ends the name.
    std::memcpy(m_entry->name, info->name, std::min(sizeof m_entry->name - 1, strnlen(info->name, sizeof info->name)));
    // Cleared first so that parameters the form does not write are 0 and not left over from the
    // formula chosen before.
    std::fill(std::begin(m_entry->params), std::end(m_entry->params), 0.0f);
    m_entry->number = info->number;
    if (m_form)
        m_form->ApplyParams(m_entry->params);
    EndDialog(IDOK);
}
