/*
 * Fills a dialog with one profit chart and passes the navigation keys on to it. The caller sets
 * chartCloses and chartTrades before OnInitDialog, which copies them into the chart; later changes
 * to them do not show.
 */
#include "terminal/formula/backtest/PerformanceChartDlg.h"

#include "terminal/formula/backtest/ProfitChartWnd.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
// Has to match the keys CProfitChartWnd::OnKey handles: a key missing here is left to the dialog.
bool PerformanceChartKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
    }
}
} // namespace

CPerformanceChartDlg::CPerformanceChartDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_chart = new CProfitChartWnd(this);
    box->addWidget(m_chart);
    // 419 x 311 dialog units.
    resize(628, 505);
}

BOOL CPerformanceChartDlg::OnInitDialog()
{
    setWindowTitle(plat::DecodeText(950, ConvertText("绩效图")));
    m_chart->SetData(chartCloses, chartTrades);
    m_chart->setFocus();
    m_chart->update();
    return TRUE;
}

// The chart's keys go to the chart and nowhere else: Enter and Esc do not
// end the dialog.
bool CPerformanceChartDlg::event(QEvent* e)
{
    // Accepting ShortcutOverride makes Qt deliver the key as a normal press instead of a shortcut.
    // The chart acts on the press only, or one key would move it twice.
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (PerformanceChartKey(k->key())) {
            if (e->type() == QEvent::KeyPress)
                m_chart->OnKey(k->key(), (k->modifiers() & Qt::ControlModifier) != 0);
            e->accept();
            return true;
        }
    }
    return plat::Dialog::event(e);
}

void CPerformanceChartDlg::keyPressEvent(QKeyEvent* e)
{
    if (PerformanceChartKey(e->key())) {
        m_chart->OnKey(e->key(), (e->modifiers() & Qt::ControlModifier) != 0);
        return;
    }
    plat::Dialog::keyPressEvent(e);
}
