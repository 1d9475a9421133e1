/*
 * Lets the user place ranking kinds into panels and choose between nine panels and four.
 * RunZhSortSettings points the dialog at the unit's own entries, so an assignment takes hold there
 * at once and stays after Cancel, while the panel count is handed back only on IDOK. The pointer
 * and the choice have to be set before DoModal, because OnInitDialog fills the lists from them.
 * FillLists rebuilds both lists after an assignment or a new count, so the rows mirror the
 * entries.
 */
#include "terminal/charts/rank/ZhSortSetDlg.h"

#include "terminal/charts/rank/ZhSortUnit.h"

#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// ConvertText gives bytes that are read here as code page 950, Big5, to make the QString.
QString ZhSortShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

QListWidget* ZhSortList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setIconSize(QSize(16, 16));
    list->setFixedSize(150, 172);
    return list;
}

QIcon ZhSortItemIcon()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QColor(0, 0, 128));
    painter.setBrush(QColor(255, 200, 0));
    painter.drawRect(2, 2, 11, 11);
    painter.drawLine(5, 6, 10, 6);
    painter.drawLine(5, 9, 10, 9);
    return QIcon(p);
}

} // namespace

CZhSortSetDlg::CZhSortSetDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(kIdd));
    setWindowTitle(ZhSortShown("綜合排名設置"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(ZhSortShown("綜合排名項目設置"), this), 0, 0, 1, 3);
    m_all = ZhSortList(this);
    m_panels = ZhSortList(this);
    SetItemId(m_all, kAllListId);
    SetItemId(m_panels, kPanelListId);
    auto* assign = new QPushButton(QStringLiteral("=>"), this);
    assign->setFixedWidth(40);
    SetItemId(assign, kAssignId);
    lists->addWidget(m_all, 1, 0);
    lists->addWidget(assign, 1, 1, Qt::AlignCenter);
    lists->addWidget(m_panels, 1, 2);
    layout->addLayout(lists);
    auto* group = new QGroupBox(ZhSortShown("排名數設置"), this);
    auto* radios = new QHBoxLayout(group);
    m_nine = new QRadioButton(ZhSortShown("九項排名"), group);
    m_four = new QRadioButton(ZhSortShown("四項排名"), group);
    SetItemId(m_nine, kNineId);
    SetItemId(m_four, kFourId);
    radios->addWidget(m_nine);
    radios->addWidget(m_four);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(ZhSortShown("確定"), this);
    auto* cancel = new QPushButton(ZhSortShown("取消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(assign, &QPushButton::clicked, this, [this] { OnAssign(); });
    // clicked comes only from the user, not from setChecked, so OnInitDialog can preset the
    // buttons without running OnPanelCountChanged.
    connect(m_nine, &QRadioButton::clicked, this, [this] { OnPanelCountChanged(); });
    connect(m_four, &QRadioButton::clicked, this, [this] { OnPanelCountChanged(); });
}

BOOL CZhSortSetDlg::OnInitDialog()
{
    BuildZhSortTitles(&titles, true);
    if (!arrangement)
        return FALSE;
    // Anything but 0 counts as 1, the only other value the buttons and FillLists know.
    choice = choice == 0 ? 0 : 1;
    FillLists();
    m_nine->setChecked(choice == 0);
    m_four->setChecked(choice == 1);
    return TRUE;
}

void CZhSortSetDlg::FillLists()
{
    if (!arrangement)
        return;
    setUpdatesEnabled(false);
    const QSignalBlocker a(m_all), b(m_panels);
    m_all->clear();
    m_panels->clear();
    const QIcon icon = ZhSortItemIcon();
    // Row k is kind k, which lets OnAssign use the row number as the kind.
    for (int k = 0; k < kZhSortKinds; ++k)
        m_all->addItem(new QListWidgetItem(icon, ZhSortShown(titles[static_cast<size_t>(k)].data())));
    // With four panels just the first four positions are listed; the other five entries keep their
    // kinds untouched.
    const int shown = choice == 0 ? 9 : 4;
    for (int p = 0; p < shown; ++p) {
        const int kind = arrangement[p];
        // A kind outside the range still gets a row, with an empty title, so row p stays position
        // p.
        const char* title = kind >= 0 && kind < kZhSortKinds ? titles[static_cast<size_t>(kind)].data() : "";
        m_panels->addItem(new QListWidgetItem(icon, ZhSortShown(title)));
    }
    m_all->setCurrentRow(0);
    m_panels->setCurrentRow(0);
    setUpdatesEnabled(true);
}

void CZhSortSetDlg::OnAssign()
{
    if (!arrangement)
        return;
    const int k = m_all->currentRow(), p = m_panels->currentRow();
    if (k < 0 || p < 0)
        return;
    // The change is made on a copy, so the unit's entries stay as they were when
    // AssignKindToPosition refuses.
    std::array<int, kZhSortKinds> a{};
    std::copy_n(arrangement, kZhSortKinds, a.begin());
    // The unit's entries are checked when the layout loads; a damaged
    // arrangement is mended to the identity before the swap.
    if (!IsArrangement(a))
        a = IdentityArrangement();
    if (!AssignKindToPosition(a, k, p))
        return;
    std::copy(a.begin(), a.end(), arrangement);
    FillLists();
}

void CZhSortSetDlg::OnPanelCountChanged()
{
    choice = m_nine->isChecked() ? 0 : 1;
    FillLists();
}

void CZhSortSetDlg::OnOK()
{
    // Read before the base class ends the dialog, so RunZhSortSettings finds the final choice.
    choice = m_nine->isChecked() ? 0 : 1;
    plat::Dialog::OnOK();
}

int RunZhSortSettings(CZhSortUnit& unit, QWidget* parent)
{
    CZhSortSetDlg dlg(parent);
    unit.GetArrangement(&dlg.arrangement);
    // Layout size is panels per side: 3 gives 3 by 3, nine panels, choice 0; another size is shown
    // as four, choice 1.
    dlg.choice = unit.layoutSize() == 3 ? 0 : 1;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        unit.SetLayoutSize(dlg.choice == 0 ? 3 : 2);
        unit.ProcessMsg(UM_PAINT, 1, 0);
    }
    return result;
}
