#include "outside/qalcen/ParamDlg.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <string>

namespace qalcen {

namespace {

ParamDialogRunner& Runner()
{
    static ParamDialogRunner runner;
    return runner;
}

// A GBK text of the engine as the display shows it.
QString DisplayText(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

std::string FieldParamDlg(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

std::string Title(const tag_INDEXINFO& r)
{
    return FieldParamDlg(r.name, sizeof r.name) + " " + FieldParamDlg(r.description, sizeof r.description);
}

int Decimals(float step)
{
    int d = 0;
    for (double s = step; d < 3 && std::fabs(s - std::round(s)) > 1e-6; s *= 10)
        ++d;
    return d;
}

} // namespace

CParamDlg::CParamDlg(CalcInterface& engine, int type, int number, int period, QWidget* parent)
    : plat::Dialog(parent), m_engine(engine), m_period(period)
{
    setWindowTitle(QString::fromUtf16(u"指標參數"));
    auto* top = new QHBoxLayout(this);
    if (type == 5 || number < 0) {
        const int first = type == 5 ? 0 : type, last = type == 5 ? CALC_GROUP_COUNT - 1 : type;
        for (int g = first; g <= last; ++g)
            for (int i = 0; i < m_engine.GetIndexNum(g); ++i)
                if (tag_INDEXINFO* r = m_engine.GetIndexInfo(g, i))
                    m_formulas.push_back(r);
        m_list = new QListWidget(this);
        SetItemId(m_list, kParamListId);
        for (tag_INDEXINFO* r : m_formulas)
            m_list->addItem(DisplayText(Title(*r)));
        top->addWidget(m_list);
        connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { ShowFormula(row); });
    } else if (tag_INDEXINFO* r = m_engine.GetIndexInfo(type, number)) {
        m_formulas.push_back(r);
    }
    auto* right = new QVBoxLayout;
    m_title = new QLabel(this);
    SetItemId(m_title, kParamTitleId);
    right->addWidget(m_title);
    auto* grid = new QGridLayout;
    for (int i = 0; i < CALC_MAX_PARAMS; ++i) {
        auto* label = new QLabel(this);
        auto* spin = new QDoubleSpinBox(this);
        SetItemId(label, kParamLabelBase + i);
        SetItemId(spin, kParamSpinBase + i);
        grid->addWidget(label, i, 0);
        grid->addWidget(spin, i, 1);
        m_labels.push_back(label);
        m_spins.push_back(spin);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, i, spin](double v) {
            if (m_filling || !m_current)
                return;
            const float kept = m_current->SetValue(i, static_cast<float>(v));
            if (kept != static_cast<float>(v)) {
                m_filling = true;
                spin->setValue(kept);
                m_filling = false;
            }
        });
    }
    right->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* defaults = new QPushButton(QString::fromUtf16(u"恢復預設"), this);
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(defaults, kParamDefaultsId);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    ok->setDefault(true);
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    top->addLayout(right);
    // Routed here already, so the dialog answers its buttons however it runs.
    ok->setProperty("qorRouted", true);
    cancel->setProperty("qorRouted", true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(defaults, &QPushButton::clicked, this, [this] {
        if (m_current) {
            m_current->ResetDefaults();
            Refresh();
        }
    });
    if (m_list && !m_formulas.empty())
        m_list->setCurrentRow(0);
    else
        ShowFormula(0);
}

CParamDlg::~CParamDlg() = default;

bool CParamDlg::ShowFormula(int row)
{
    m_current = nullptr;
    if (row >= 0 && row < FormulaCount()) {
        tag_INDEXINFO* r = m_formulas[static_cast<size_t>(row)];
        auto& model = m_models[r];
        if (!model)
            model = std::make_unique<ParamEditModel>(r, m_period);
        m_current = model.get();
        m_title->setText(DisplayText(Title(*r)));
    } else {
        m_title->clear();
    }
    Refresh();
    return m_current != nullptr;
}

void CParamDlg::Refresh()
{
    m_filling = true;
    const int count = m_current ? m_current->Count() : 0;
    for (int i = 0; i < CALC_MAX_PARAMS; ++i) {
        const bool shown = i < count;
        m_labels[i]->setVisible(shown);
        m_spins[i]->setVisible(shown);
        if (!shown)
            continue;
        m_labels[i]->setText(DisplayText(m_current->Name(i)));
        QDoubleSpinBox* s = m_spins[i];
        s->setDecimals(Decimals(m_current->Step(i)));
        s->setRange(m_current->Minimum(i), m_current->Maximum(i));
        s->setSingleStep(m_current->Step(i));
        s->setValue(m_current->Value(i));
    }
    m_filling = false;
}

void CParamDlg::OnOK()
{
    for (auto& [record, model] : m_models)
        if (model->Apply())
            m_changed = true;
    plat::Dialog::OnOK();
}

void SetParamDialogRunner(ParamDialogRunner runner) { Runner() = std::move(runner); }

int RunParamDialog(CParamDlg& dlg) { return Runner() ? Runner()(dlg) : dlg.DoModal(); }

} // namespace qalcen
