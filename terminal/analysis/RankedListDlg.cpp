/*
 * Builds the common window of the ranked lists: tabs on top, the list below, and a button row.
 * Clicks on tabs and column headers are passed to OnTabChanged and OnColumnClick, where a derived
 * dialog supplies its own content. Analysing a row depends on the security number stored in its
 * item, and closing depends on the timer id remembered by StartTimer.
 */
#include "terminal/analysis/RankedListDlg.h"
#include "terminal/view/ToolWindows.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/lists/GenieKeyWnd.h"

#include "platform/wnd/Messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstring>

CRankedListDlg::CRankedListDlg(HWND frame, int idd, const char16_t* caption, std::initializer_list<QWidget*> leading,
                               QWidget* parent)
    : plat::Dialog(parent), m_frame(frame)
{
    SetItemId(this, idd);
    setWindowTitle(QString::fromUtf16(caption));
    setModal(false);
    auto* box = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_TABS);
    box->addWidget(m_tabs);
    m_list = new CSimpleListCtrl(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(16, 16));
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionsClickable(true);
    box->addWidget(m_list, 1);
    auto* analyse = new QPushButton(u"分析"_qs, this);
    SetItemId(analyse, IDC_ANALYSE);
    auto* close = new QPushButton(u"關閉"_qs, this);
    SetItemId(close, IDCANCEL);
    m_buttons = new QHBoxLayout;
    // The derived dialog's own widgets go to the left of the stretch, the common buttons to the
    // right.
    for (QWidget* w : leading)
        m_buttons->addWidget(w, 0);
    m_buttons->addStretch(1);
    m_buttons->addWidget(analyse);
    m_buttons->addWidget(close);
    box->addLayout(m_buttons);
    resize(560, 420);
    connect(analyse, &QPushButton::clicked, this, [this] { OnAnalyse(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnAnalyse(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int t) {
        // QTabBar reports -1 when its last tab is removed. Adding the first tab already reports 0,
        // so OnTabChanged can run while a derived dialog is still setting up.
        if (t >= 0)
            OnTabChanged(t);
    });
}

void CRankedListDlg::StartTimer(int id, UINT ms)
{
    // Only one id is remembered, so a second timer with another id would not be stopped by
    // OnCancel.
    m_timer = id;
    SetTimer(static_cast<UINT_PTR>(id), ms);
}

void CRankedListDlg::OnCancel()
{
    // The timer is stopped before hiding, so that a hidden window does not go on recomputing.
    if (m_timer)
        KillTimer(static_cast<UINT_PTR>(m_timer));
    hide();
    // With a frame the window is only hidden and the frame is notified; the base class closes it
    // only when there is no frame.
    if (m_frame)
        PostModelessClosed(m_frame, this);
    else
        plat::Dialog::OnCancel();
}

void CRankedListDlg::OnAnalyse()
{
    QTreeWidgetItem* item = m_list->currentItem();
    CStockDataStore* store = StockStore();
    if (!item || !store)
        return;
    const StockRecord* r = store->GetStock(static_cast<int16_t>(item->data(0, Qt::UserRole).toInt()));
    // The code field may fill its array without a terminating zero, so a bounded copy is made
    // before it is passed as a C string.
    if (r)
        OpenStockChart(std::string(r->code, strnlen(r->code, sizeof r->code)).c_str(), r->market, 0);
}
