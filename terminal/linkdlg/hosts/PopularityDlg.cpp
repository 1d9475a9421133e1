/*
 * Requests the popularity statistics over the quote link and shows them in tabs. Create runs
 * OnInitDialog once, which builds the tabs and sends the request; the answer comes back later
 * through OnQuoteReply and OnPopularityReply into m_table. ShowTab redraws the list from that
 * table, both on a tab change and after a reply. The stock number stored in each row leads from
 * the list to the chart, while saving as a block works on the table itself.
 */
#include "terminal/linkdlg/hosts/PopularityDlg.h"
#include "terminal/blocks/BlockChooserDialogs.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/HqLink.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "platform/wnd/Messages.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

QString ShownPopularityDlg(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

} // namespace

CPopularityDlg::CPopularityDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"在線人氣"_qs);
    auto* box = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    SetItemId(m_tabs, IDC_TABS);
    box->addWidget(m_tabs);
    m_list = plat::ReportList(this, IDC_LIST, false);
    box->addWidget(m_list, 1);
    m_explain = new QPlainTextEdit(this);
    SetItemId(m_explain, IDC_EXPLAIN);
    m_explain->setReadOnly(true);
    m_explain->setStyleSheet(u"QPlainTextEdit { background: white; }"_qs);
    m_explain->hide();
    box->addWidget(m_explain, 1);
    m_status = new QLabel(u"正在請求挖掘數據..."_qs, this);
    SetItemId(m_status, IDC_STATUS);
    box->addWidget(m_status);
    m_info = new QLabel(this);
    SetItemId(m_info, IDC_INFO);
    box->addWidget(m_info);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_analyse = new QPushButton(u"分析"_qs, this);
    m_save = new QPushButton(u"存為板塊"_qs, this);
    auto* close = new QPushButton(u"關閉"_qs, this);
    SetItemId(m_analyse, IDC_ANALYSE);
    SetItemId(m_save, IDOK);
    SetItemId(close, IDCANCEL);
    for (QPushButton* b : {m_save, close})
        b->setProperty("qorRouted", true);
    row->addWidget(m_analyse);
    row->addWidget(m_save);
    row->addWidget(close);
    box->addLayout(row);
    connect(m_analyse, &QPushButton::clicked, this, [this] { OnAnalyse(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveAsBlock(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnAnalyse(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { ShowTab(tab); });
    resize(420, 360);
}

// A repeated call only shows the window again; the tabs are not rebuilt and no second request goes
// out.
void CPopularityDlg::Create()
{
    if (!m_created) {
        m_created = true;
        OnInitDialog();
    }
    show();
}

BOOL CPopularityDlg::OnInitDialog()
{
    m_status->setStyleSheet(u"color: #0000ff;"_qs);
    m_info->setStyleSheet(u"color: #ff0000;"_qs);
    m_explain->setPlainText(ShownPopularityDlg(kPopularityExplanation));
    // Adding the first tab to an empty bar makes it current and signals the change, which would
    // run ShowTab while the bar is still being filled. With signals blocked, ShowTab(0) below is
    // the single first draw.
    m_tabs->blockSignals(true);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const char* name : kPopularityTabNames)
        m_tabs->addTab(ShownPopularityDlg(name));
    m_tabs->setCurrentIndex(0);
    m_tabs->blockSignals(false);
    ShowTab(0);
    SendRequest();
    return TRUE;
}

// Without a protocol object nothing is sent and the result is 0. The routing code put in the
// request is the one OnQuoteReply compares with the reply's header.
int CPopularityDlg::SendRequest()
{
    CHqProtocol* proto = HqProtocol();
    if (!proto)
        return 0;
    const QuoteRequest req{static_cast<uint16_t>(NextRequestId(&m_requestSlot, ReqWndPopularity)), kPopularityRouting,
                           kRequestModeUser};
    return proto->ReqPopularity(req);
}

bool CPopularityDlg::OnPopularityReply(const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    HqPopularity reply;
    CHqProtocol local;
    // The parser is a method of the protocol class, so a local object stands in when there is no
    // link and the body can still be read.
    if (!(proto ? proto : &local)->GetPopularity(body, length, &reply))
        return false;
    m_table.Take(reply);
    m_status->setText(ShownPopularityDlg(m_table.StatusText()));
    m_info->setText(ShownPopularityDlg(m_table.HostText(usesUserHost)));
    // Redraws the tab the user is on, so a reply does not throw him back to the first one.
    ShowTab(m_tab);
    return true;
}

void CPopularityDlg::ShowTab(int tab)
{
    // QTabBar reports -1 when no tab is current; such an index is dropped before it can reach
    // m_tab or the column tables.
    if (tab < 0 || tab >= kPopularityTabs)
        return;
    m_tab = tab;
    // The explanation tab has no rows, so it swaps the list for the text box and turns off both
    // row actions.
    if (tab == kPopularityExplainTab) {
        m_list->hide();
        m_explain->show();
        m_analyse->setEnabled(false);
        m_save->setEnabled(false);
        return;
    }
    m_explain->hide();
    m_list->show();
    m_list->clear();
    QStringList titles;
    for (const std::string& c : CPopularityTable::Columns(tab))
        titles << ShownPopularityDlg(c);
    m_list->setColumnCount(titles.size());
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < titles.size(); ++i)
        m_list->setColumnWidth(i, CPopularityTable::kColumnWidths[i]);
    const std::vector<PopularityRow> rows = m_table.Rows(tab);
    for (const PopularityRow& r : rows) {
        auto* item = new QTreeWidgetItem(m_list, QStringList{ShownPopularityDlg(r.rank), ShownPopularityDlg(r.code),
                                                              // Names are in the display script since the load.
                                                              plat::DecodeText(950, r.name.c_str()),
                                                              ShownPopularityDlg(r.value), ShownPopularityDlg(r.share)});
        // The stock's number travels with the row, so OnAnalyse can find the record without
        // parsing the shown texts.
        item->setData(0, Qt::UserRole, int(r.number));
    }
    // Selecting the first row gives the analyse button something to work on at once; with no rows
    // both buttons are off.
    if (!rows.empty())
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_analyse->setEnabled(!rows.empty());
    m_save->setEnabled(!rows.empty());
}

void CPopularityDlg::OnAnalyse()
{
    QTreeWidgetItem* item = m_list->currentItem();
    CStockDataStore* store = StockStore();
    // Double-clicks arrive here as well as the button, so the conditions are tested again instead
    // of relying on the button's state.
    if (!item || !store || m_tab == kPopularityExplainTab)
        return;
    StockRecord* r = store->GetStock(static_cast<int16_t>(item->data(0, Qt::UserRole).toInt()));
    if (!r)
        return;
    // The record's code field may fill its whole width without a closing zero; the extra zeroed
    // byte ends the copy.
    char code[sizeof r->code + 1] = {};
    std::memcpy(code, r->code, sizeof r->code);
    OpenStockChart(code, GetStockMarket(r), 0);
}

void CPopularityDlg::OnSaveAsBlock()
{
    // OnOK also leads here, so the disabled button alone would not keep an empty tab from being
    // saved.
    if (m_tab == kPopularityExplainTab || m_table.Rows(m_tab).empty())
        return;
    // Starts below the accepted range: should the chooser succeed without setting a block, -3
    // fails the test for at least -2 and nothing is saved.
    int block = -3;
    // The terminal's block dialog, over the window that is active then.
    BlockChooserDialogs* dialogs = BlockChooserDialogs::Get();
    if (!dialogs || !dialogs->ChooseBlock(QApplication::activeWindow(), &block) || block < -2)
        return;
    if (!ConfirmOverwriteBlock(block))
        return;
    if (!m_table.SaveAsBlock(m_tab, block))
        AppMessageBox(HWND(*this), "存盘错误,不能将结果存盘!可能无写权限或系统资源不足!", MB_OK | MB_ICONWARNING);
}

void CPopularityDlg::OnCancel()
{
    hide();
    // Posted, not sent, so the frame handles it after this method has returned; the frame may then
    // destroy the window. The handle tells it which window closed.
    if (HWND frame = TheHqLinkShell().mainWindow)
        PostMessage(frame, kMsgPopularityClosed, reinterpret_cast<WPARAM>(HWND(*this)), 0);
}

void CPopularityDlg::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)link;
    // Replies with another routing code are ignored and leave the table as it is.
    if (header.routing == kPopularityRouting)
        OnPopularityReply(body, length);
}
