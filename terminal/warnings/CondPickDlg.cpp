/*
 * Shows the server's warning conditions as checkable rows and carries the checks to and from an
 * array of flags owned by the caller. The array is read when the dialog opens and written when it
 * closes, so it must outlive the dialog. The buttons for all and none change only the rows in
 * between.
 */
#include "terminal/warnings/CondPickDlg.h"

#include "terminal/warnings/WarnRecords.h"

#include "platform/ui/DialogParts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

CCondPickDlg::CCondPickDlg(QWidget* parent, int32_t* flags) : plat::Dialog(parent), m_flags(flags)
{
    setWindowTitle(WarnDisplay("检索条件选择"));
    auto* box = new QVBoxLayout(this);
    m_list = plat::ReportList(this, IDC_LIST, false);
    box->addWidget(m_list);
    auto* all = new QPushButton(WarnDisplay("全选中"), this);
    auto* none = new QPushButton(WarnDisplay("全不选"), this);
    SetItemId(all, IDC_ALL);
    SetItemId(none, IDC_NONE);
    QObject::connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
    QObject::connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
    plat::OkCancelButtons buttons = plat::OkCancelRow(this, WarnDisplay("确定"), {all, none});
    box->addLayout(buttons.row);
    resize(330, 360);
}

BOOL CCondPickDlg::OnInitDialog()
{
    m_list->setHeaderLabels({WarnDisplay("预警条件"), WarnDisplay("周期")});
    m_list->setColumnWidth(0, 225);
    m_list->setColumnWidth(1, 45);
    m_list->clear();
    const ServerWarnList& list = ServerWarnings();
    const int count = ServerWarnConditionCount();
    for (int i = 0; i < count; ++i) {
        const ServerWarnCondition& c = list.items[i];
        auto* row = new QTreeWidgetItem(m_list);
        // The text fields may be full without a closing null, so the length is bounded by the
        // field size.
        const std::string name(c.shortName, strnlen(c.shortName, sizeof c.shortName));
        const std::string desc(c.description, strnlen(c.description, sizeof c.description));
        row->setText(0, WarnDisplay(name + " " + desc));
        const char* period = WarnPeriodName(c.period);
        row->setText(1, period ? WarnDisplay(period) : QString());
        row->setCheckState(0, m_flags && m_flags[i] ? Qt::Checked : Qt::Unchecked);
        // Each row carries its condition position, so OnOK writes the right flag without relying
        // on the row order.
        row->setData(0, Qt::UserRole, i);
    }
    return TRUE;
}

void CCondPickDlg::CheckAll(bool on)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void CCondPickDlg::OnOK()
{
    // Without flags the loop is skipped and the dialog still closes with IDOK. Flags that have no
    // row keep their values.
    for (int i = 0; m_flags && i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        const int at = row->data(0, Qt::UserRole).toInt();
        // Keeps a stray position from writing outside the caller's array.
        if (at >= 0 && at < kMaxServerWarnItems)
            m_flags[at] = row->checkState(0) == Qt::Checked ? 1 : 0;
    }
    EndDialog(IDOK);
}
