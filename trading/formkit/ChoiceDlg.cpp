/*
 * Puts a question with two answers and reports the choice in one of two ways. In market mode both
 * buttons end with IDOK and m_result tells them apart; in redemption mode m_result is left alone
 * and the return code carries the choice. m_redemptionMode has to be set before Run, since the
 * texts are exchanged when the dialog initialises. AskExchangeOfCode opens the dialog only if the
 * code alone does not settle the exchange.
 */
#include "trading/formkit/ChoiceDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "trading/formkit/FormDialogs.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/TradeHelpers.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"

CChoiceDlg::CChoiceDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"請選擇"));
    auto* column = new QVBoxLayout(this);
    m_text = new QLabel(QString::fromUtf16(u"系統無法判斷該股票的市場類型,請選擇："), this);
    SetItemId(m_text, IDC_TEXT);
    // The text lies on the dialog's face in the scheme's text colour.
    m_text->setAutoFillBackground(false);
    m_text->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = m_text->palette();
    const COLORREF ink = wtshell::SchemeColour(kSchemeText);
    pal.setColor(QPalette::WindowText, QColor(GetRValue(ink), GetGValue(ink), GetBValue(ink)));
    m_text->setPalette(pal);
    column->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_first = new CDlgButton(this);
    m_first->setText(QString::fromUtf16(u"深圳股票"));
    m_second = new CDlgButton(this);
    m_second->setText(QString::fromUtf16(u"上海股票"));
    SetItemId(m_first, IDC_FIRST);
    SetItemId(m_second, IDC_SECOND);
    // Enter presses the button with the focus (991 at first).
    m_first->setAutoDefault(true);
    m_second->setAutoDefault(true);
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
    // By the Windows dialog convention, FALSE says that the focus has been set here and the
    // default focus is not wanted.
    return FALSE;
}

void CChoiceDlg::OnFirst()
{
    RestartIdleTimer();
    if (!m_redemptionMode)
        m_result = 0;
    EndDialog(IDOK);
}

void CChoiceDlg::OnSecond()
{
    RestartIdleTimer();
    if (m_redemptionMode) {
        EndDialog(IDCANCEL);
        return;
    }
    m_result = 1;
    EndDialog(IDOK);
}

void CChoiceDlg::OnCancel()
{
    // Escape, the close box and the shell's close: no choice made.
    if (!m_redemptionMode)
        m_result = 0;
    EndDialog(IDCANCEL);
}

LRESULT CChoiceDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Passing through OnCancel gives the shell's close the same result as Escape.
    if (message == kMsgCloseModal) {
        OnCancel();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

int CChoiceDlg::Run()
{
    FormDialogs* dialogs = FormDialogsOrTrace("market choice");
    // Without form dialogs nothing is shown and m_result keeps its value, so AskExchangeOfCode
    // then returns 0.
    return dialogs ? dialogs->Choice(*this) : IDCANCEL;
}

int AskExchangeOfCode(const char* code, QWidget* parent)
{
    const int exchange = GetExchangeOfCode(code);
    if (exchange == 0 || exchange == 1)
        return exchange;
    CChoiceDlg dialog(parent);
    dialog.Run();
    // The return code of Run is not looked at: only the second button gives 1, and a cancelled
    // dialog counts as 0.
    return dialog.m_result == 1 ? 1 : 0;
}

int IsTimeBefore(long long thisTime, long long other)
{
    // Equal times give 0.
    return thisTime < other ? 1 : 0;
}
