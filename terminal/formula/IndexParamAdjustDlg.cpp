/*
 * Shows the parameter form of one formula and reports changes to its owner. SetIndex has to run
 * before OnInitDialog, which looks up the record and builds the form over the placeholder frame.
 * The defaults and remove buttons reach the owner through posted messages, the callbacks, or both
 * if both are set. Values are written through the record pointer that the engine returned.
 */
#include "terminal/formula/IndexParamAdjustDlg.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "shared/TextConvert.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {
constexpr WPARAM kAdjustDeleteKey = 0x2E; // VK_DELETE
}

CIndexParamAdjustDlg::CIndexParamAdjustDlg(QWidget* parent, CalcInterface* engine)
    : plat::Dialog(parent), m_engine(engine ? engine : GetCalcEngine())
{
    SetItemId(this, IDD);
    auto* box = new QVBoxLayout(this);
    m_place = new QFrame(this);
    SetItemId(m_place, IDC_PLACE);
    m_place->setFrameShape(QFrame::Box);
    m_place->setMinimumSize(300, 120);
    box->addWidget(m_place, 1);
    auto* row = new QHBoxLayout;
    auto* defaults = new QPushButton(QString::fromUtf16(u"恢復缺省"), this);
    auto* remove = new QPushButton(QString::fromUtf16(u"刪除指示"), this);
    auto* close = new QPushButton(QString::fromUtf16(u"關閉"), this);
    SetItemId(defaults, IDC_DEFAULTS);
    SetItemId(remove, IDC_REMOVE);
    SetItemId(close, IDOK);
    close->setDefault(true);
    row->addWidget(defaults);
    row->addWidget(remove);
    row->addStretch();
    row->addWidget(close);
    box->addLayout(row);
    defaults->setProperty("qorRouted", true);
    remove->setProperty("qorRouted", true);
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    resize(340, 200);
}

void CIndexParamAdjustDlg::SetIndex(int type, int number, int period, HWND notify)
{
    m_type = type;
    m_number = number;
    // m_period later indexes the value array of each parameter, so an index out of range becomes
    // 5.
    m_period = period >= 0 && period < CALC_PERIOD_COUNT ? period : 5;
    m_notify = notify;
}

BOOL CIndexParamAdjustDlg::OnInitDialog()
{
    m_record = m_engine ? m_engine->GetIndexInfo(m_type, m_number) : nullptr;
    if (!m_record)
        return TRUE; // no form: the defaults button does nothing
    delete m_form;
    m_form = new CDescFormDlg(this, m_engine);
    // The layout must run first, otherwise the placeholder has no final geometry to read.
    layout()->activate();
    const QRect g = m_place->geometry().adjusted(2, 2, -2, -2);
    // QRect::right() is the last pixel inside while a RECT ends one past it: left 12 and width 296
    // give right() 307 and a RECT edge of 308.
    m_form->Create(this, RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
    m_form->SetPlacement(g.left(), g.top(), g.right() + 1, g.bottom() + 1, m_notify);
    // Forwards to onChanged only, since the form received the window handle in SetPlacement. The
    // member is tested at call time, so it may be set after the dialog is initialised.
    m_form->SetChangeCallback([this] {
        if (onChanged)
            onChanged();
    });
    m_form->HideParamControls();
    m_form->ShowIndexParams(m_type, m_number, m_period, 0);
    m_form->raise();
    const char* format = m_type == 2 ? "[%s]交易系统指示参数调整" : m_type == 3 ? "[%s]五彩K线指示参数调整" : "[%s]指标参数调整";
    char caption[96];
    // The name may fill its whole array without a terminating zero, hence strnlen and the
    // temporary string.
    std::snprintf(caption, sizeof caption, format, std::string(m_record->name, strnlen(m_record->name, sizeof m_record->name)).c_str());
    setWindowTitle(plat::DecodeText(950, ConvertText(caption)));
    if (m_type == 0)
        ShowItem(IDC_REMOVE, false);
    return TRUE;
}

// Needed where the record is changed directly and not through the form's own controls.
void CIndexParamAdjustDlg::Changed()
{
    if (m_notify)
        PostMessage(m_notify, CDescFormDlg::kChangedMessage, 0, 0);
    if (onChanged)
        onChanged();
}

void CIndexParamAdjustDlg::OnDefaults()
{
    if (!m_record || !m_form)
        return;
    // Only the period shown goes back to the defaults.
    for (int k = 0; k < std::min<int>(m_record->paramCount, CALC_MAX_PARAMS); ++k)
        m_record->params[k].value[m_period] = m_record->params[k].defaultValue;
    // The form is filled again so that its controls show the restored values.
    m_form->HideParamControls();
    m_form->ShowIndexParams(m_type, m_number, m_period, 0);
    Changed();
}

// Only tells the owner about the request; the dialog stays open and the record is not touched
// here.
void CIndexParamAdjustDlg::OnRemove()
{
    if (m_notify)
        PostMessage(m_notify, WM_KEYDOWN, kAdjustDeleteKey, 0);
    if (onRemove)
        onRemove();
}

void CIndexParamAdjustDlg::OnOK()
{
    // No array is wanted back, so nullptr is passed. The form is missing when the record was not
    // found.
    if (m_form)
        m_form->ApplyParams(nullptr);
    EndDialog(IDOK);
}
