#include "trading/formkit/ChoiceDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "trading/link/CodeClassify.h"
#include "trading/shell/ShellEnv.h"

namespace {

CChoiceDlg::Runner& ChoiceRunner()
{
    static CChoiceDlg::Runner runner;
    return runner;
}

} // namespace

CChoiceDlg::CChoiceDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"請選擇"));
    auto* column = new QVBoxLayout(this);
    m_text = new QLabel(QString::fromUtf16(u"系統無法判斷該股票的市場類型,請選擇："), this);
    SetItemId(m_text, IDC_TEXT);
    column->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_first = new QPushButton(QString::fromUtf16(u"深圳股票"), this);
    m_second = new QPushButton(QString::fromUtf16(u"上海股票"), this);
    SetItemId(m_first, IDC_FIRST);
    SetItemId(m_second, IDC_SECOND);
    m_first->setAutoDefault(false);
    m_second->setAutoDefault(false);
    row->addWidget(m_first);
    row->addWidget(m_second);
    column->addLayout(row);
    connect(m_first, &QPushButton::clicked, this, [this] { OnFirst(); });
    connect(m_second, &QPushButton::clicked, this, [this] { OnSecond(); });
}

BOOL CChoiceDlg::OnInitDialog()
{
    if (m_redemptionMode) {
        m_text->setText(wtshell::DisplayText("请选择赎回方式:"));
        m_first->setText(wtshell::DisplayText("基金赎回"));
        m_second->setText(wtshell::DisplayText("预约赎回"));
    }
    m_first->setFocus();
    return FALSE;
}

void CChoiceDlg::OnFirst()
{
    if (!m_redemptionMode)
        m_result = 0;
    EndDialog(IDOK);
}

void CChoiceDlg::OnSecond()
{
    if (m_redemptionMode) {
        EndDialog(IDCANCEL);
        return;
    }
    m_result = 1;
    EndDialog(IDOK);
}

void CChoiceDlg::SetRunner(Runner runner)
{
    ChoiceRunner() = std::move(runner);
}

int CChoiceDlg::Run()
{
    if (ChoiceRunner()) {
        OnInitDialog();
        return ChoiceRunner()(*this);
    }
    return DoModal();
}

int AskExchangeOfCode(const char* code, QWidget* parent)
{
    const int exchange = GetExchangeOfCode(code);
    if (exchange == 0 || exchange == 1)
        return exchange;
    CChoiceDlg dialog(parent);
    dialog.Run();
    return dialog.m_result == 1 ? 1 : 0;
}

int IsTimeBefore(long long thisTime, long long other)
{
    return thisTime < other ? 1 : 0;
}
