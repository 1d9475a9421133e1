/*
 * Collects the server's warning events for a range of days and shows them as rows, newest
 * insertion on top. A query either finishes at once from the terminal's own events or asks the
 * quote server page by page; each accepted reply adds its events to result and then requests the
 * next page or finishes. Finishing merges the local events when the range ends on the trading date
 * and redraws the list. The request tag, the largest event number and the page start carry the
 * state between a request and its reply. Replies reach the dialog through the frame's reply
 * targets, registered on initialisation and dropped on destruction.
 */
#include "terminal/warnings/RemoteWarnQueryDlg.h"

#include "terminal/warnings/CondPickDlg.h"

#include "platform/ui/DialogParts.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Packs a date as yyyymmdd, so 5 March 2024 gives 20240305 and compares directly with
// TradingDate().
int RemoteDateValue(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// The inverse of RemoteDateValue: 20240305 / 100 % 100 gives month 3. Digits that form no real
// date give an invalid QDate.
QDate RemoteDateOf(int yyyymmdd)
{
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

} // namespace

CRemoteWarnQueryDlg::CRemoteWarnQueryDlg(QWidget* parent, CMainFrame* frame) : plat::Dialog(parent), m_frame(frame)
{
    setWindowTitle(WarnDisplay("远程预警查询"));
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_from = new QDateEdit(this);
    m_to = new QDateEdit(this);
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    SetItemId(m_from, IDC_FROM);
    SetItemId(m_to, IDC_TO);
    auto* query = new QPushButton(WarnDisplay("查询"), this);
    auto* pick = new QPushButton(WarnDisplay("选择条件"), this);
    SetItemId(query, IDC_QUERY);
    SetItemId(pick, IDC_PICK);
    // Push buttons in a dialog are autodefault in Qt, so without this Enter in a date field could
    // press one of them.
    query->setAutoDefault(false);
    pick->setAutoDefault(false);
    top->addWidget(new QLabel(WarnDisplay("从"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(WarnDisplay("到"), this));
    top->addWidget(m_to);
    top->addWidget(query);
    top->addWidget(pick);
    top->addStretch();
    box->addLayout(top);
    m_list = plat::ReportList(this, IDC_LIST, true);
    m_list->setIconSize(QSize(16, 16));
    box->addWidget(m_list);
    plat::OkCancelButtons buttons = plat::OkCancelRow(this, WarnDisplay("关闭"));
    buttons.cancel->hide();
    box->addLayout(buttons.row);
    QObject::connect(query, &QPushButton::clicked, this, [this] {
        result.clear();
        Query(0);
    });
    QObject::connect(pick, &QPushButton::clicked, this, [this] { OnPickConditions(); });
    // A position beyond the conditions, or a switched-on condition, starts set.
    const int count = ServerWarnConditionCount();
    for (int i = 0; i < kMaxServerWarnItems; ++i)
        filter[i] = i >= count || ServerWarnings().items[i].enabled ? 1 : 0;
    resize(520, 400);
}

// The frame holds a plain pointer to this dialog, so it must be removed before the object goes, or
// a late reply would be routed to a destroyed target.
CRemoteWarnQueryDlg::~CRemoteWarnQueryDlg()
{
    if (m_frame)
        m_frame->replyTargets.Unregister(kWindow, this);
}

int CRemoteWarnQueryDlg::TradingDate() const { return tradingDate ? tradingDate() : GetTodayDate(); }

void CRemoteWarnQueryDlg::SetRange(const QDate& from, const QDate& to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

BOOL CRemoteWarnQueryDlg::OnInitDialog()
{
    if (m_frame)
        m_frame->replyTargets.Register(kWindow, this);
    const QDate today = RemoteDateOf(TradingDate());
    // 1 January 2000 is what a fresh QDateEdit holds, so it is read as "no range chosen yet". A
    // range given through SetRange before initialisation survives, unless its first day is that
    // very date.
    if (m_from->date() == QDate(2000, 1, 1) || !m_from->date().isValid())
        SetRange(today, today);
    const char* heads[] = {"日期", "股票名称", "时间", "描述", "周期"};
    const int weights[] = {105, 90, 60, 158, 60};
    QStringList labels;
    for (const char* h : heads)
        labels << WarnDisplay(h);
    m_list->setHeaderLabels(labels);
    // The list spans the dialog less its margins.
    const int w = std::max(0, width() - 22 - 20);
    // The weights add up to 473, so the columns share w in proportion. A 520 pixel dialog gives w
    // = 478 and a first column of 478 * 105 / 473 = 106 pixels.
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, w * weights[i] / 473);
    result.clear();
    Query(0);
    return TRUE;
}

void CRemoteWarnQueryDlg::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)link;
    OnHqReply(header.tag, header.routing, body, length);
}

void CRemoteWarnQueryDlg::Query(uint32_t start)
{
    // Only a new query drops the held events; a continuation with a non-zero start keeps adding to
    // them.
    if (start == 0) {
        result.clear();
        m_largest = 0;
    }
    const int from = RemoteDateValue(m_from->date());
    const int to = RemoteDateValue(m_to->date());
    const int today = TradingDate();
    CHqProtocol* proto = HqProtocol();
    // A range of just the trading date needs no request, because Finish takes that day from the
    // local events. Without a protocol object the query also ends here, with whatever is held.
    if ((from == today && to == today) || !proto) {
        Finish(from, to);
        return;
    }
    // The page start and the tag are stored before sending, since OnHqReply checks the reply
    // against both.
    m_pageStart = start;
    NextRequestId(&requestTag, kWindow);
    const QuoteRequest req{requestTag, kRouting, kRequestModeUser};
    ++requestsSent;
    // When a later page cannot be sent, the pages already received are still shown.
    if (!proto->ReqMessagesRange(req, static_cast<uint32_t>(from), static_cast<uint32_t>(to), start))
        Finish(from, to);
}

// Event numbers are unique in result and the first copy wins. Pages may overlap, and Finish adds
// local events that the server may have delivered too. The scan is linear in the number of events
// held.
void CRemoteWarnQueryDlg::Append(const ServerWarnEvent& e)
{
    for (const ServerWarnEvent& held : result)
        if (held.number == e.number)
            return;
    result.push_back(e);
}

void CRemoteWarnQueryDlg::OnHqReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    // A reply whose tag differs from the latest request belongs to another query and is ignored,
    // so it cannot mix into the current result.
    if (tag != requestTag || routing != kRouting)
        return;
    CHqProtocol* proto = HqProtocol();
    ServerWarnEvent page[kPage];
    // The count is held to 0..50, the size of the page buffer, before it drives the loop. A
    // negative count becomes 0 and so ends the query through Finish.
    const int n = proto ? std::clamp(proto->GetMessageList(body, length, reinterpret_cast<uint8_t*>(page), kPage), 0, kPage)
                        : 0;
    // The largest number before this page shows whether the page made progress. If a first page
    // brings 1 to 50, m_largest goes from 0 to 50 and Query(50) follows. As m_largest must exceed
    // this value, it is at least 1, so the next call cannot take the start == 0 branch that clears
    // the result.
    const uint32_t before = m_largest;
    for (int i = 0; i < n; ++i) {
        Append(page[i]);
        m_largest = std::max(m_largest, page[i].number);
    }
    // A full page asks for the next one, from its largest number; a page
    // that does not get past the numbers held ends the query.
    if (n == kPage && m_largest > before && m_largest > m_pageStart) {
        Query(m_largest);
        return;
    }
    Finish(RemoteDateValue(m_from->date()), RemoteDateValue(m_to->date()));
}

void CRemoteWarnQueryDlg::Finish(int from, int to)
{
    // Only a range ending exactly on the trading date receives the local events; Append drops
    // those already fetched.
    if (to == TradingDate()) {
        const ServerMessageStore& events = ServerWarnEvents();
        for (int i = 0; i < events.Count(); ++i)
            Append(ServerWarnEventAt(events, i));
    }
    FillList();
    lastFrom = from;
    lastTo = to;
}

// Rebuilds the rows from result and filter without a request, which lets OnPickConditions reapply
// the filter at once. Events left out here stay in result and can reappear after a filter change.
void CRemoteWarnQueryDlg::FillList()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    CStockDataStore* store = StockStore();
    for (const ServerWarnEvent& e : result) {
        const int number = ServerWarnEventStock(e);
        StockRecord* s = number >= 0 && store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
        if (!s)
            continue;
        const ServerWarnLookup c = LookupServerWarnCondition(e.condition);
        // The index must be tested first, because a negative one would read before the start of
        // filter.
        if (c.index < 0 || !c.shown || !filter[c.index])
            continue;
        const time_t t = static_cast<time_t>(e.time);
        struct tm local {};
        localtime_r(&t, &local);
        char date[32], hm[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        std::snprintf(hm, sizeof hm, "%02d:%02d", local.tm_hour, local.tm_min);
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::fromLatin1(date));
        // The name field may fill its array without a terminator, so the length is bounded by the
        // array size.
        row->setText(1, WarnNameDisplay(std::string(s->name, strnlen(s->name, sizeof s->name))));
        row->setText(2, QString::fromLatin1(hm));
        row->setText(3, WarnDisplay(c.text));
        const char* period = WarnPeriodName(c.period);
        row->setText(4, period ? WarnDisplay(period) : QString());
        row->setData(0, Qt::UserRole, number);
        row->setIcon(0, WarnIcon(c.colourClass));
        m_list->insertTopLevelItem(0, row); // the last event on top
    }
    m_list->setUpdatesEnabled(true);
}

void CRemoteWarnQueryDlg::OnPickConditions()
{
    // The picker works on a copy, and the list is refilled only if the copy ends up different. The
    // dialog's return value plays no part in that decision.
    int32_t copy[kMaxServerWarnItems];
    std::memcpy(copy, filter, sizeof copy);
    if (pickConditions) {
        pickConditions(copy);
    } else {
        CCondPickDlg dlg(this, copy);
        dlg.DoModal();
    }
    if (std::memcmp(copy, filter, sizeof copy) != 0) {
        std::memcpy(filter, copy, sizeof copy);
        FillList();
    }
}
