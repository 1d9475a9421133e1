/*
 * Runs the futures order form in one of two modes, opening or closing positions, with m_close
 * settled when the form is first shown. Showing the form fetches a list of contracts or held
 * positions page by page. Naming a contract, typed or taken from the list, then requests its
 * margin, multiplier, fee and funds, and that answer starts a quote repeated by timer. The maximum
 * comes from funds and price when opening, and from the listed rows when closing. Each contract,
 * list or order request puts the form into a waiting state that its answer, a failed send or an
 * error reply must end. The list, contract and quote handlers read their answer before releasing
 * the request slot.
 */
#include "trading/orders/QhBuy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "platform/gdi/Gdi.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/UpDown.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

using formkit::FormReply;

namespace futuresrules {

// A limit value above 1 is an amount in price units, anything else a fraction of the close. With a
// close of 3000, a value of 50 gives 3050 and 2950, while 0.05 gives 3150 and 2850. Exactly 1
// still counts as a fraction, so the lower limit becomes 0, which the panel shows as blank.
Limits PriceLimits(double close, double limitValue)
{
    Limits l;
    if (limitValue > 1) {
        l.up = close + limitValue;
        l.down = close - limitValue;
    } else {
        l.up = (1 + limitValue) * close;
        l.down = (1 - limitValue) * close;
    }
    return l;
}

// The cost of one contract. A fee of 1 or more is a fixed sum added to the margin; a smaller one
// is a rate charged on the contract value, like the margin. For price 3000, margin 0.1 and
// multiplier 10, a fee of 5 gives 5 + 3000 = 3005, and a fee of 0.0001 gives 3000 x 0.1001 x 10 =
// 3003. A result that is not finite becomes 0, which MaxOpen takes as no maximum.
double PerContract(double price, double marginRate, double multiplier, double fee)
{
    const double per = fee >= 1 ? fee + price * marginRate * multiplier : price * (marginRate + fee) * multiplier;
    return std::isfinite(per) ? per : 0;
}

// Returns -1 for "cannot be worked out", which the form shows as blank, and 0 for "known, but not
// enough funds". Funds of 10000 at 3005 a contract give 3.33, rounded down to 3.
long MaxOpen(double funds, double price, double marginRate, double multiplier, double fee)
{
    // The negated comparisons here and below also catch NaN, which a plain "price <= 0" would let
    // through.
    if (!(price > 0))
        return -1;
    const double per = PerContract(price, marginRate, multiplier, fee);
    // No margin, fee or multiplier: nothing to divide by, so no maximum.
    if (!(per > 0))
        return -1;
    const double n = std::floor(funds / per);
    if (!(n > 0))
        return 0;
    // Converting a double beyond the range of long is undefined behaviour, so the result is capped
    // before the cast.
    return n >= double(LONG_MAX) ? LONG_MAX : long(n);
}

} // namespace futuresrules

namespace {

constexpr COLORREF kFuturesTitleRed = RGB(255, 0, 0);
constexpr COLORREF kFuturesLine = RGB(90, 143, 233);
constexpr COLORREF kFuturesBidBar = RGB(255, 0, 0);
constexpr COLORREF kFuturesAskBar = RGB(0, 0, 255);
constexpr COLORREF kFuturesRowBlue = RGB(0, 0, 255);

std::string FuturesField(const COrdicom& rows, int id)
{
    return formkit::DictList::Field(rows, id);
}

// Today in the text form that FillList and CalcMaxClose compare with field 522, so both sides must
// keep the same format.
std::string FuturesToday()
{
    return formkit::ValidityText(std::time(nullptr));
}

// A price of zero or below gives an empty string, so a missing price shows as blank and not as 0.
std::string FuturesPrice(const char* format, double v)
{
    return v > 0 ? formkit::FormatValue(format, v) : std::string();
}

// An answer with a body, no gateway error, that opens with return number 0
// and line 1 current.
bool FuturesAnswer(const FormReply& r, COrdicom& rows, int structure)
{
    return r.GatewayError() == 0 && r.Open(rows, structure) && rows.GetReturnNo() == 0 && rows.MoveToLine(1) == 0;
}

// The futures quote: two levels a side and the prices under them.
const formkit::QuotePanelIds& FuturesQuoteIds()
{
    // A function-local static is built on first use and lives on, so the constructor can hand a
    // reference to the base class before any member of CQhBuy exists.
    static const formkit::QuotePanelIds ids = [] {
        formkit::QuotePanelIds q;
        q.ask[0] = {0, CQhBuy::IDC_ASK1, CQhBuy::IDC_ASK1_BAR, CQhBuy::IDC_ASK1_VOLUME};
        q.ask[1] = {0, CQhBuy::IDC_ASK2, CQhBuy::IDC_ASK2_BAR, CQhBuy::IDC_ASK2_VOLUME};
        q.bid[0] = {0, CQhBuy::IDC_BID1, CQhBuy::IDC_BID1_BAR, CQhBuy::IDC_BID1_VOLUME};
        q.bid[1] = {0, CQhBuy::IDC_BID2, CQhBuy::IDC_BID2_BAR, CQhBuy::IDC_BID2_VOLUME};
        q.group = CQhBuy::IDC_GROUP;
        q.last = CQhBuy::IDC_LAST;
        q.close = CQhBuy::IDC_CLOSE;
        q.limitUp = CQhBuy::IDC_LIMIT_UP;
        q.limitDown = CQhBuy::IDC_LIMIT_DOWN;
        return q;
    }();
    return ids;
}

} // namespace

// m_dict starts without a list because the control does not exist yet. BuildControls replaces it
// once the list is made, and OnInitialUpdate gives it the structure of the mode.
CQhBuy::CQhBuy() : formkit::OrderForm(IDD, FuturesQuoteIds(), 3034), m_dict(nullptr, 1507)
{
    Answers<CQhBuy>({{808, &CQhBuy::OnQuoteAnswer}, {872, &CQhBuy::OnListAnswer}, {873, &CQhBuy::OnContractAnswer},
                     {874, &CQhBuy::OnOrderAnswer}});
    FunctionIdSetting(m_functionId, &m_initialised);
    // The mode can be set only before the form is initialised. Captions, list request and columns
    // are chosen from m_close once, so a later change would leave them in the old mode.
    Setting(FormSetting::CloseFlag, [this](int close) {
        if (!m_initialised)
            m_close = close ? 1 : 0;
    });
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    OnCall({FormCall::ActivateForm}, [this] { ActivateForm(); });
    BuildControls();
    SetFormTag(m_functionId);
}

CQhBuy::~CQhBuy()
{
    // StartListQuery marked the client as busy through SetFormIdle(0). A form destroyed in
    // mid-query never reaches FinishListQuery, so the mark has to be taken back here.
    if (m_listQueryRunning)
        formkit::SetFormIdle(1);
    ForgetForm(GetSafeHwnd());
}

const char* CQhBuy::Title() const
{
    return m_close ? "平 仓 委 托" : "开 仓 委 托";
}

// Builds the controls from top to bottom: RowY gives the current row and SkipRows moves past it,
// so the order of the calls is the layout. Signals are connected last, when the controls their
// handlers use exist.
void CQhBuy::BuildControls()
{
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    auto value = [&](int id, int x, int y, int w) { return PlaceValue(id, x, y, w); };
    label(IDC_DIRECTION_LABEL, u"開倉方向:", kCaptionX, RowY(), 74);
    m_direction = Place(IDC_DIRECTION, new QComboBox, kFieldX, RowY(), 100, 22);
    m_today = Place(IDC_TODAY, new QCheckBox(QString::fromUtf16(u"平今倉")), kFieldX + 110, RowY(), 80, 22);
    SkipRows(kRowStep);
    // A contract code has letters and up to eight characters.
    label(0, u"合約代碼:", kCaptionX, RowY(), 74);
    m_contractEdit = PlaceEdit(IDC_CONTRACT, kFieldX, RowY(), 120, 8, "[0-9A-Za-z]*");
    SkipRows(kRowStep);
    ValueRow(0, u"交易品種:", IDC_KIND, 170);
    // The price step writes the text back as it is.
    m_price = StepRow(IDC_PRICE_LABEL, u"開倉價格:", IDC_PRICE, 9, "[0-9]*\\.?[0-9]*", IDC_PRICE_SPIN,
                      [this](int) {
                          RestartIdleTimer();
                          SetItemText(IDC_PRICE, ItemText(IDC_PRICE));
                          if (!m_close)
                              CalcMaxOpen();
                      },
                      1781, u"元");
    ValueRow(0, u"可用資金:", IDC_FUNDS, 120, 1786, u"元");
    ValueRow(IDC_MAX_LABEL, u"最大可開:", IDC_MAX, 120, 1780, u"手");
    QuantityRow(IDC_QUANTITY_LABEL, u"開倉數量:", IDC_QUANTITY, IDC_QUANTITY_SPIN,
                [this](int delta) {
                    RestartIdleTimer();
                    // The step lowers the quantity by its count, never below 0.
                    const long q = std::max(0L, std::atol(ItemText(IDC_QUANTITY).c_str()) - delta);
                    SetItemText(IDC_QUANTITY, std::to_string(q));
                    m_lastQuantityText = ItemText(IDC_QUANTITY);
                },
                1784, u"手");
    m_hedge = Place(IDC_HEDGE, new QCheckBox(QString::fromUtf16(u"套期保值:")), kCaptionX, RowY(), 120, 22);
    SkipRows(kRowStep);
    auto* order = OrderButton(IDC_ORDER, u"下 單");

    // The quote panel: ask 2, ask 1, a line, bid 1, bid 2, a line, the prices.
    const int gx = 300, px = gx + 50, bx = gx + 120, qx = gx + 200;
    Place(IDC_GROUP, new QGroupBox, gx, 26, 280, 250);
    int qy = 44;
    const struct {
        const char16_t* text;
        int price, bar, volume;
    } levels[] = {{u"賣二", IDC_ASK2, IDC_ASK2_BAR, IDC_ASK2_VOLUME},
                  {u"賣一", IDC_ASK1, IDC_ASK1_BAR, IDC_ASK1_VOLUME},
                  {u"買一", IDC_BID1, IDC_BID1_BAR, IDC_BID1_VOLUME},
                  {u"買二", IDC_BID2, IDC_BID2_BAR, IDC_BID2_VOLUME}};
    for (int i = 0; i < 4; ++i) {
        label(0, levels[i].text, gx + 10, qy, 40);
        value(levels[i].price, px, qy, 66);
        Place(levels[i].bar, new QLabel, bx, qy + 2, 76, 16);
        value(levels[i].volume, qx, qy, 70);
        qy += 22;
        // After the second ask level a strip is left for the line between asks and bids, which
        // PaintOverlay draws.
        if (i == 1) {
            Place(IDC_DASH_1, new QLabel, gx + 6, qy, 268, 6);
            qy += 8;
        }
    }
    Place(IDC_DASH_2, new QLabel, gx + 6, qy, 268, 6);
    qy += 8;
    // Two captioned values a row, the prices and then the figures.
    struct Figure {
        const char16_t* text;
        int id;
    };
    // Even entries go to the left column and odd ones to the right, and only a right-hand entry
    // moves down a row. Each call therefore needs an even number of figures, or the next block
    // would overlap its last row.
    auto pairs = [&](std::initializer_list<Figure> figures) {
        int i = 0;
        for (const Figure& f : figures) {
            const int x = i % 2 ? gx + 140 : gx + 10;
            label(0, f.text, x, qy, 40);
            value(f.id, x + 42, qy, 80);
            if (i++ % 2)
                qy += 22;
        }
    };
    pairs({{u"現價:", IDC_LAST}, {u"昨收:", IDC_CLOSE}, {u"漲停:", IDC_LIMIT_UP}, {u"跌停:", IDC_LIMIT_DOWN}});
    Place(IDC_DASH_3, new QLabel, gx + 6, qy, 268, 6);
    qy += 8;
    pairs({{u"開倉:", 1604}, {u"總手:", 1028}, {u"持倉:", 1594}, {u"結算:", 1024}});

    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 300, 780, 240);
    ServeList(m_list);
    m_overlay = PlaceOverlay(600, 300);
    // Mouse events of a scrolling view arrive at its viewport, not at the view, so the filter must
    // sit there to see double clicks on rows.
    m_list->viewport()->installEventFilter(this);
    SetReportList(m_list);
    m_dict = formkit::DictList(m_list, 1507);

    // textChanged also fires when code sets the text, so a contract taken from the list or handed
    // over updates the hedge box too. An unknown or empty contract unchecks it. The idle timer
    // hangs on textEdited instead, which only the user's typing raises.
    connect(m_contractEdit, &QLineEdit::textChanged, this, [this] {
        // The hedge box follows the list row of the contract typed.
        const int row = RowOfContract(ContractText());
        COrdicom line(&g_wtDict);
        const bool hedge = row >= 0 && m_dict.OpenRow(row, line) && std::atoi(FuturesField(line, 514).c_str()) != 0;
        m_hedge->setChecked(hedge);
    });
    connect(m_contractEdit, &QLineEdit::textEdited, this, [] { RestartIdleTimer(); });
    connect(m_price, &QLineEdit::textChanged, this, [this] {
        if (!m_close)
            CalcMaxOpen();
    });
    // Rewrites the typed text as a plain number, so "007" becomes "7", while an emptied field
    // stays empty. Setting the text from here does not raise textEdited again, so there is no
    // recursion.
    connect(m_quantity, &QLineEdit::textEdited, this, [this] {
        RestartIdleTimer();
        const std::string text = ItemText(IDC_QUANTITY);
        if (!text.empty()) {
            const long q = std::max(0L, std::atol(text.c_str()));
            SetItemText(IDC_QUANTITY, std::to_string(q));
        }
        m_lastQuantityText = ItemText(IDC_QUANTITY);
    });
    // Also runs when code changes the index, as TakeRow does and as the first addItem in
    // OnInitialUpdate does. When closing, the direction decides which rows count towards the
    // maximum. The list is sorted again only if the index differs from the last one handled.
    connect(m_direction, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        RestartIdleTimer();
        if (m_close)
            CalcMaxClose();
        if (index != m_lastDirection) {
            m_lastDirection = index;
            SortByDirection();
        }
    });
    // clicked fires for the user's own action and not for setChecked, so ticking the box from
    // TakeRow or SetCloseToday does not refill the list. The list is filled before the maximum is
    // worked out because CalcMaxClose adds up the rows then shown.
    connect(m_today, &QCheckBox::clicked, this, [this] {
        RestartIdleTimer();
        FillList(formkit::MarketFilter());
        if (m_close)
            CalcMaxClose();
    });
    connect(order, &QPushButton::clicked, this, [this] { OnOrder(); });
}

// ---- dispatcher ----

void CQhBuy::OnInitialUpdate()
{
    if (!FirstShown())
        return;
    // 3035 closes: the flag may come with the id alone.
    if (m_functionId == 3035)
        m_close = 1;
    ResetCaption();
    // The answer structure is the request number plus one: 1502 is answered by 1503 and 1506 by
    // 1507. The structure must be set before BuildColumns, which lays out the columns from it.
    m_listRequest = m_close ? 1502 : 1506;
    m_dict.SetStructure(m_listRequest + 1);
    formkit::SetUpFormList(m_list, GetSafeHwnd(), ConvertToBig5Text(m_close ? "持仓查询" : "合约查询"));
    m_direction->addItem(wtshell::DisplayText("买入"));
    m_direction->addItem(wtshell::DisplayText("卖出"));
    m_direction->setCurrentIndex(0);
    if (m_close) {
        SetItemText(IDC_DIRECTION_LABEL, "平仓方向:");
        SetItemText(IDC_PRICE_LABEL, "平仓价格:");
        SetItemText(IDC_MAX_LABEL, "最大可平:");
        SetItemText(IDC_QUANTITY_LABEL, "平仓数量:");
        // The hedge flag comes from the position.
        EnableItem(IDC_HEDGE, false);
    } else {
        ShowItem(IDC_TODAY, false);
        EnableItem(IDC_TODAY, false);
    }
    // The bars and dashes are only placeholders: hidden, they still keep the geometry in which
    // PaintOverlay draws.
    for (int id : {int(IDC_BID1_BAR), int(IDC_BID2_BAR), int(IDC_ASK1_BAR), int(IDC_ASK2_BAR), int(IDC_DASH_1),
                   int(IDC_DASH_2), int(IDC_DASH_3)})
        ShowItem(id, false);
    m_dict.BuildColumns();
    // The column of field 130 can be looked up only once the columns are built. When opening it
    // stays -1, and SortByDirection uses column 0 instead.
    m_directionColumn = m_close ? m_dict.ColumnOfField(130) : -1;
    ClearEntry(0, 1);
    RestartIdleTimer();
}

// A code handed over by another view is used once and then cleared. Its lookup waits for the
// contract list: m_pendingFocus makes FinishListQuery start it, so that the list and contract
// requests do not run together. The list query itself is posted, not called, and so begins after
// this call has returned.
void CQhBuy::ActivateForm()
{
    dispatch::HandedCode& s = Handed();
    if (!s.code.empty()) {
        SetItemText(IDC_CONTRACT, s.code);
        s.code.clear();
        m_pendingFocus = true;
    } else {
        FocusItem(IDC_CONTRACT);
    }
    PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
}

// ---- entry ----

std::string CQhBuy::ContractText() const
{
    return wtshell::TrimWhite(ItemText(IDC_CONTRACT));
}

void CQhBuy::SetCloseToday(bool on)
{
    m_today->setChecked(on);
}

// The today box is hidden when opening, so its state counts only in closing mode.
bool CQhBuy::TodayOnly() const
{
    return m_close && m_today->isChecked();
}

// Empties the entry and the quote. A nonzero keepCode leaves the contract text, and a nonzero
// focus moves the cursor to it. It also ends an order in progress by dropping m_busy, so it must
// not be called between the start of an order and its send.
void CQhBuy::ClearEntry(int keepCode, int focus)
{
    for (int id : {int(IDC_PRICE), int(IDC_QUANTITY), int(IDC_FUNDS), int(IDC_MAX), int(IDC_KIND)})
        SetItemText(id, {});
    m_lastQuantityText.clear();
    if (!keepCode)
        SetItemText(IDC_CONTRACT, {});
    // Forgetting the last contract lets the same code be looked up again, since LookUpContract
    // sends nothing when the text equals m_lastContract.
    m_lastContract.clear();
    m_contract = Contract {};
    ClearQuote();
    if (focus)
        FocusItem(IDC_CONTRACT);
    m_busy = false;
}

void CQhBuy::ClearQuote()
{
    for (int id : {int(IDC_ASK2), int(IDC_ASK1), int(IDC_ASK2_VOLUME), int(IDC_ASK1_VOLUME), int(IDC_BID1),
                   int(IDC_BID2), int(IDC_BID1_VOLUME), int(IDC_BID2_VOLUME), int(IDC_LAST), int(IDC_CLOSE),
                   int(IDC_LIMIT_UP), int(IDC_LIMIT_DOWN)})
        SetItemText(id, {});
    m_previousClose = 0;
    m_bidVolume = m_askVolume = 0;
    m_quoteValid = false;
    if (m_overlay)
        m_overlay->update();
}

void CQhBuy::SetIdle(int idle)
{
    SetInputReady(idle != 0);
}

void CQhBuy::EnableSendControls(int enable)
{
    EnableItem(IDC_ORDER, enable != 0);
    EnableItem(IDC_DIRECTION, enable != 0);
}

// Must be undone on every path with both SetIdle(1) and EnableSendControls(1), or the form stays
// locked.
void CQhBuy::Wait()
{
    SetIdle(0);
    EnableSendControls(0);
}

// Searches only the rows now shown, so a contract hidden by the market or today filter is not
// found. The first match wins, even if several positions of the contract are listed. Returns -1
// for an empty contract or no match.
int CQhBuy::RowOfContract(const std::string& contract) const
{
    if (contract.empty())
        return -1;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        COrdicom line(&g_wtDict);
        if (m_dict.OpenRow(r, line) && wtshell::TrimWhite(FuturesField(line, 510)) == contract)
            return r;
    }
    return -1;
}

// ---- the list ----

bool CQhBuy::SendListPart(int from)
{
    return g_linkState.request &&
           g_linkState.request->SendFuturesQuery(GetSafeHwnd(), short(m_listRequest), from, short(m_functionId)) > 0;
}

// Fetches the list from its first row. A running query is left alone, since a second start would
// reset the paging beneath it. If the first part cannot be sent, no answer will come, so the query
// is finished at once to unlock the form.
void CQhBuy::StartListQuery()
{
    if (m_listQueryRunning)
        return;
    m_dict.BeginPaging();
    m_listQueryRunning = true;
    Wait();
    formkit::SetFormIdle(0);
    if (!SendListPart(0))
        FinishListQuery();
}

void CQhBuy::OnListAnswer(const FormReply& r)
{
    // An answer that arrives after the query has ended is dropped, but its slot still has to be
    // released.
    if (!m_listQueryRunning) {
        ReleaseRequestSlot();
        return;
    }
    const formkit::DictList::Page page = m_dict.TakePage(r);
    ReleaseRequestSlot();
    // A failed page (its text is not shown) ends the query with what came.
    if (page == formkit::DictList::Page::More && SendListPart(m_dict.RowsReceived()))
        return;
    FinishListQuery();
}

// The order matters. The running flag must drop first, because FillList does nothing while it is
// set. Sorting and the closing maximum need the filled rows. The pending lookup comes last because
// it may put the form back into waiting, which an EnableSendControls(1) after it would undo.
void CQhBuy::FinishListQuery()
{
    m_listQueryRunning = false;
    SetIdle(1);
    FillList(formkit::MarketFilter());
    SortByDirection();
    EnableSendControls(1);
    formkit::SetFormIdle(1);
    if (m_close)
        CalcMaxClose();
    if (m_pendingFocus) {
        m_pendingFocus = false;
        LookUpSoon();
    }
}

void CQhBuy::SortByDirection()
{
    CXHeaderCtrl* header = m_list->GetHeader();
    if (!header || m_list->GetColumnCount() == 0)
        return;
    const int column = m_close ? m_directionColumn : 0;
    if (column < 0)
        return;
    // "买入" sorts descending, "卖出" ascending.
    header->SortByColumn(column, m_direction->currentIndex() == 0 ? 2 : 1);
}

// Shows the rows of one market, or of all for -1. With closing today's positions chosen, only rows
// whose field 522 is today's date remain. Every later search or sum works on this filtered set.
void CQhBuy::FillList(int market)
{
    if (m_listQueryRunning)
        return;
    const bool today = TodayOnly();
    const std::string date = today ? FuturesToday() : std::string();
    const COLORREF back = wtshell::SchemeColour(4);
    const int rows = m_dict.Fill(
        [&](const COrdicom& line) {
            if (market != -1 && std::atoi(FuturesField(line, 100).c_str()) != market)
                return false;
            return !today || FuturesField(line, 522) == date;
        },
        back);
    // Every cell in blue.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m_list->GetColumnCount(); ++c)
            m_list->SetCellText(r, c, nullptr, kFuturesRowBlue, back);
    m_list->update();
}

// Takes the selected row into the entry. Further double clicks are refused until the lookup ends,
// whether by an answer, a failed send, an error reply or because the contract was unchanged.
void CQhBuy::TakeRow()
{
    if (!m_doubleClickAllowed)
        return;
    const int row = m_list->GetSelectedRow();
    COrdicom line(&g_wtDict);
    if (row < 0 || !m_dict.OpenRow(row, line))
        return;
    SetItemText(IDC_CONTRACT, wtshell::TrimWhite(FuturesField(line, 510)));
    if (m_close) {
        // Changing the contract text has already set the hedge box from the first row of that
        // contract. The picked row may be a different position of it, so its own flag is applied
        // afterwards.
        m_hedge->setChecked(std::atoi(FuturesField(line, 514).c_str()) != 0);
        const int held = std::atoi(FuturesField(line, 130).c_str());
        // Closing takes the opposite side: a row with 1 in field 130 selects index 0, buy, and the
        // other values select sell. A 2 also ticks the today box.
        m_direction->setCurrentIndex(held == 1 ? 0 : 1);
        if (held == 2)
            m_today->setChecked(true);
    }
    m_rowPicked = true;
    m_doubleClickAllowed = false;
    LookUpSoon();
}

// ---- contract, quote and maximum ----

void CQhBuy::LookUpSoon()
{
    // Focusing the price field is what normally starts a lookup, through eventFilter. A field that
    // already has the focus gets no new focus event, so the lookup is called directly.
    if (m_price->hasFocus()) {
        LookUpContract();
    } else {
        FocusItem(IDC_PRICE);
        // Without a focus event (a hidden form) the lookup runs anyway.
        if (!m_price->hasFocus())
            LookUpContract();
    }
}

// Sends a request only for a contract that is not empty and differs from the last one looked up,
// so returning to the price field keeps what was entered.
void CQhBuy::LookUpContract()
{
    const std::string contract = ContractText();
    SetItemText(IDC_CONTRACT, contract);
    if (contract != m_lastContract && !contract.empty()) {
        // The timer is stopped first so that no refresh runs for the old contract while the new
        // one is being fetched.
        KillTimer(formkit::kQuoteTimer);
        ClearEntry(1, 0);
        // Must follow ClearEntry, which empties m_lastContract. If the send fails, the second
        // ClearEntry empties it again, so the same code can be tried once more.
        m_lastContract = contract;
        SetItemText(IDC_PRICE, {});
        Wait();
        if (!g_linkState.request ||
            g_linkState.request->SendQueryFuturesContract(GetSafeHwnd(), contract.c_str(), m_functionId) <= 0) {
            SetIdle(1);
            ClearEntry(1, 1);
            EnableSendControls(1);
            m_doubleClickAllowed = true;
        }
        m_rowPicked = false;
        return;
    }
    // Picking a row of the contract already loaded sends no request, so no answer will allow
    // double clicks again. It is done here instead.
    if (m_rowPicked) {
        m_rowPicked = false;
        m_doubleClickAllowed = true;
    }
}

// Stores the figures that the maximum and the price limits need, then starts the quote. On failure
// the contract text is kept, and since m_lastContract is cleared it can be looked up again.
void CQhBuy::OnContractAnswer(const FormReply& r)
{
    SetIdle(1);
    m_doubleClickAllowed = true;
    if (!r.HasPayload()) {
        ClearEntry(1, 1);
        EnableSendControls(1);
        return;
    }
    COrdicom rows(&g_wtDict);
    if (!FuturesAnswer(r, rows, 1505)) {
        ReleaseRequestSlot();
        ClearEntry(1, 0);
        EnableSendControls(1);
        return;
    }
    const std::string kind = FuturesField(rows, 512);
    SetItemText(IDC_KIND, kind);
    std::snprintf(m_contract.code, sizeof(m_contract.code), "%s", m_lastContract.c_str());
    std::snprintf(m_contract.kind, sizeof(m_contract.kind), "%s", kind.c_str());
    m_contract.marginRate = float(std::atof(FuturesField(rows, 541).c_str()));
    m_contract.multiplier = float(std::atof(FuturesField(rows, 542).c_str()));
    m_contract.fee = float(std::atof(FuturesField(rows, 212).c_str()));
    m_contract.limitValue = float(std::atof(FuturesField(rows, 545).c_str()));
    m_market = std::atoi(FuturesField(rows, 100).c_str());
    SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, std::atof(FuturesField(rows, 301).c_str())));
    ReleaseRequestSlot();
    // The closing maximum needs only the list. The opening one also needs a price, so it follows
    // when the quote fills the price field.
    if (m_close)
        CalcMaxClose();
    EnableSendControls(1);
    RequestQuote();
    // The configured interval is held between 3 and 100 seconds: a setting of 1 gives 3000 ms and
    // 500 gives 100000 ms.
    SetTimer(formkit::kQuoteTimer, UINT(std::clamp(g_tradeSettings.quoteSeconds, 3, 100) * 1000));
}

void CQhBuy::RequestQuote()
{
    if (m_lastContract.empty())
        return;
    // Stays false while a quote is out, which keeps OnTimer from asking again. Each way the
    // request can end must set it back to true, or the refresh stops.
    m_quoteAnswered = false;
    if (!g_linkState.request || g_linkState.request->SendQueryFuturesQuote(
                                    GetSafeHwnd(), m_market, m_lastContract.c_str(), short(m_functionId), 0, 0) <= 0) {
        m_quoteAnswered = true;
        ClearQuote();
        KillTimer(formkit::kQuoteTimer);
    }
}

void CQhBuy::OnQuoteAnswer(const FormReply& r)
{
    m_quoteAnswered = true;
    if (!r.HasPayload()) {
        ClearQuote();
        KillTimer(formkit::kQuoteTimer);
        return;
    }
    COrdicom rows(&g_wtDict);
    if (!FuturesAnswer(r, rows, 103)) {
        ReleaseRequestSlot();
        ClearQuote();
        KillTimer(formkit::kQuoteTimer);
        return;
    }
    const double close = std::atof(FuturesField(rows, 946).c_str());
    const double last = std::atof(FuturesField(rows, 949).c_str());
    const double bid = std::atof(FuturesField(rows, 910).c_str());
    const double ask = std::atof(FuturesField(rows, 930).c_str());
    const long bidVolume = std::atol(FuturesField(rows, 900).c_str());
    const long askVolume = std::atol(FuturesField(rows, 920).c_str());
    ReleaseRequestSlot();
    // The price is suggested only into an empty field, so a refresh never overwrites what the
    // customer typed. The last price is preferred and the close stands in for it: last 0 and close
    // 3050 suggest 3050.
    if (ItemText(IDC_PRICE).empty()) {
        const double price = last > 0.001 ? last : close > 0.001 ? close : 0;
        if (price > 0) {
            SetItemText(IDC_PRICE, formkit::FormatValue(m_priceFormat, price));
            m_price->end(false);
        }
        if (!m_close)
            CalcMaxOpen();
    }
    // Only the first level is shown.
    SetItemText(IDC_BID1, FuturesPrice(m_priceFormat, bid));
    SetItemText(IDC_ASK1, FuturesPrice(m_priceFormat, ask));
    SetItemText(IDC_BID1_VOLUME, bidVolume ? std::to_string(bidVolume) : std::string());
    SetItemText(IDC_ASK1_VOLUME, askVolume ? std::to_string(askVolume) : std::string());
    for (int id : {int(IDC_BID2), int(IDC_ASK2), int(IDC_BID2_VOLUME), int(IDC_ASK2_VOLUME)})
        SetItemText(id, {});
    // The limits are worked out from the quoted close and the limit value of the contract answer,
    // so that answer must have come first.
    const futuresrules::Limits limits = futuresrules::PriceLimits(close, m_contract.limitValue);
    SetItemText(IDC_LIMIT_UP, FuturesPrice(m_priceFormat, limits.up));
    SetItemText(IDC_LIMIT_DOWN, FuturesPrice(m_priceFormat, limits.down));
    SetItemText(IDC_CLOSE, FuturesPrice(m_priceFormat, close));
    SetItemText(IDC_LAST, FuturesPrice(m_priceFormat, last));
    m_previousClose = float(close);
    m_bidVolume = float(bidVolume);
    m_askVolume = float(askVolume);
    // At least one volume must be above zero, as PaintOverlay divides by the larger of the two.
    m_quoteValid = std::max(m_bidVolume, m_askVolume) > 0;
    m_overlay->update();
}

// Works from the texts on screen. An empty price reads as 0 and gives -1, so the maximum is blank,
// as it is before a contract is loaded.
void CQhBuy::CalcMaxOpen()
{
    const long max = futuresrules::MaxOpen(std::atof(ItemText(IDC_FUNDS).c_str()), std::atof(ItemText(IDC_PRICE).c_str()),
                                           m_contract.marginRate, m_contract.multiplier, m_contract.fee);
    SetItemText(IDC_MAX, max < 0 ? std::string() : std::to_string(max));
}

// Adds up field 521 over the shown rows of the contract that the chosen direction can close. With
// rows of 5 and 3 marked 0 in field 130 and one of 2 marked 1, selling (index 1) gives 8 and
// buying (index 0) gives 2. An empty contract leaves the maximum blank.
void CQhBuy::CalcMaxClose()
{
    const std::string contract = ContractText();
    if (contract.empty()) {
        SetItemText(IDC_MAX, {});
        return;
    }
    const bool today = TodayOnly();
    const std::string date = FuturesToday();
    const int direction = m_direction->currentIndex();
    long long sum = 0;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        COrdicom line(&g_wtDict);
        if (!m_dict.OpenRow(r, line) || wtshell::TrimWhite(FuturesField(line, 510)) != contract)
            continue;
        // A position on the same side as the order cannot be closed by it.
        if (std::atoi(FuturesField(line, 130).c_str()) == direction)
            continue;
        if (today && FuturesField(line, 522) != date)
            continue;
        sum += std::max(0L, std::atol(FuturesField(line, 521).c_str()));
    }
    // The sum is kept in a wider type and capped, because OnOrder reads the text back into a long.
    SetItemText(IDC_MAX, std::to_string(std::min(sum, (long long)LONG_MAX)));
}

// ---- the order ----

void CQhBuy::OnOrder()
{
    // From here m_busy marks an order in progress. The exits that do not go through FailCheck
    // clear it themselves; after a successful send it stays set until OnOrderAnswer or
    // OnErrorReply.
    if (!BeginOrder())
        return;
    const std::string word = ModeWord();
    const int direction = m_direction->currentIndex();
    if (direction < 0) {
        Box("请选择" + word + "方向!", 64);
        m_busy = false;
        return;
    }
    const std::string contract = ContractText();
    if (contract.empty())
        return FailCheck("请输入合约代码!", 64, IDC_CONTRACT, false);
    // The contract must be among the rows shown, so one that the current filter hides is refused
    // as well.
    const int row = RowOfContract(contract);
    if (row < 0)
        return FailCheck(m_close ? "没有该合约的持仓" : "合约代码无效!", 48, IDC_CONTRACT, true);
    if (m_close) {
        COrdicom line(&g_wtDict);
        m_positionDate = m_dict.OpenRow(row, line) ? FuturesField(line, 522) : std::string();
    }
    const std::string priceText = ItemText(IDC_PRICE);
    const double price = std::atof(priceText.c_str());
    if (priceText.empty())
        return FailCheck("请输入" + word + "价格!", 64, IDC_PRICE, false);
    if (!(price > 0))
        return FailCheck("输入的" + word + "价格无效!", 48, IDC_PRICE, true);
    const std::string quantityText = ItemText(IDC_QUANTITY);
    const long quantity = std::atol(quantityText.c_str());
    if (quantityText.empty())
        return FailCheck("请输入" + word + "数量!", 64, IDC_QUANTITY, false);
    // The quantity is cast to int for the request, so larger values are refused here and not cut
    // off.
    if (quantity <= 0 || quantity > INT_MAX)
        return FailCheck("输入的" + word + "数量无效!", 48, IDC_QUANTITY, true);
    std::string warning;
    // Exceeding the maximum only adds a warning to the confirmation. A blank maximum reads as 0,
    // so any quantity then brings the warning.
    if (quantity > std::atol(ItemText(IDC_MAX).c_str()))
        warning = std::string(m_close ? "\r\n\r\n平仓数量大于最大可平," : "\r\n\r\n开仓数量大于最大可开,") + "交易可能不会成功!";
    char text[512];
    std::snprintf(text, sizeof(text), "你确定要%s%s '%s %s' 吗?\r\n价格: %.2f\r\n数量:%ld%s", word.c_str(),
                  direction == 0 ? "买入" : "卖出", contract.c_str(), m_contract.kind, price, quantity, warning.c_str());
    if (!Confirm(text)) {
        m_busy = false;
        return;
    }
    Wait();
    // 0 opens, 1 closes and 2 closes today's positions only.
    const int kind = !m_close ? 0 : TodayOnly() ? 2 : 1;
    const int sent =
        g_linkState.request
            ? g_linkState.request->SendFuturesOrder(
                  GetSafeHwnd(), kind, contract.c_str(), m_market, direction, priceText.c_str(), int(quantity),
                  int(m_contract.multiplier), m_hedge->isChecked() ? 1 : 0, m_positionDate.c_str(), short(m_functionId))
            : 0;
    if (sent <= 0) {
        SetIdle(1);
        m_busy = false;
        Box(word + "交易请求不成功!", 48);
        EnableSendControls(1);
        ClearEntry(0, 1);
    }
}

void CQhBuy::OnOrderAnswer(const FormReply& r)
{
    SetIdle(1);
    const std::string word = ModeWord();
    if (!r.HasPayload() || r.GatewayError() != 0) {
        if (!r.HasPayload()) {
            Box(word + "交易请求提交不成功!", 48);
        } else {
            // The reason is fetched while the answer is still held, and the slot is released
            // before the message box waits for the customer.
            const std::string reason = GetGatewayErrorText(r.GatewayError());
            ReleaseRequestSlot();
            Box(word + "交易请求提交不成功!" + reason, 64);
        }
        EnableSendControls(1);
        ClearEntry(0, 1);
        m_busy = false;
        return;
    }
    COrdicom rows(&g_wtDict);
    if (formkit::OpenOrderRows(*this, r, rows, 1501, word, true)) {
        rows.MoveToLine(1);
        const std::string contract = FuturesField(rows, 146);
        ReleaseRequestSlot();
        formkit::LogContract(*this, contract);
        Box(word + "交易,期货系统返回的合同号:" + contract, 64);
    }
    ClearEntry(0, 1);
    EnableSendControls(1);
    m_busy = false;
    FocusItem(IDC_CONTRACT);
    // The positions are fetched again after a closing order. This comes last because
    // StartListQuery locks the form, and enabling the controls afterwards would unlock it in
    // mid-query.
    if (m_close)
        StartListQuery();
}

// ---- messages ----

void CQhBuy::OnErrorReply()
{
    // An error text ends a list query too: it would wait for ever.
    if (m_listQueryRunning) {
        FinishListQuery();
    } else if (!InputReady()) {
        SetIdle(1);
        EnableSendControls(1);
    }
    // Whatever request was out, these flags return to rest so that double clicks, the quote
    // refresh and the next order are not blocked.
    m_doubleClickAllowed = true;
    m_quoteAnswered = true;
    m_busy = false;
}

void CQhBuy::OnTimer(UINT_PTR id)
{
    if (id != formkit::kQuoteTimer || !formkit::LinkConnected() || formkit::ClientHiddenOrLocked())
        return;
    // The flag is cleared before the message is handled, so a second tick cannot post another
    // refresh in between. A tick while a quote is still out does nothing.
    if (m_quoteAnswered) {
        m_quoteAnswered = false;
        PostMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    }
}

LRESULT CQhBuy::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        // The start is skipped while another query has the client busy, since the list query would
        // take over the shared idle mark.
        if (!m_listQueryRunning && formkit::FormIdle()) {
            StartListQuery();
        }
        return 0;
    case formkit::kMsgActivate:
        FocusItem(IDC_CONTRACT);
        return 0;
    case formkit::kMsgMarketFilter: FillList(int(wParam)); return 0;
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys, size, painting ----

bool CQhBuy::OnFormKey(int id, QKeyEvent* event)
{
    // Enter and Down move forward through the ring and Up moves back. Enter in the contract field
    // (position 1) focuses the price (position 2), and that focus starts the contract lookup.
    // Enter in the quantity or hedge field places the order instead.
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    if (enter && (id == IDC_QUANTITY || id == IDC_HEDGE)) {
        OnOrder();
        return true;
    }
    static const int ring[] = {IDC_DIRECTION, IDC_CONTRACT, IDC_PRICE, IDC_QUANTITY};
    const int n = int(std::size(ring));
    // An id outside the ring gives n, which fails both the forward and the backward test below.
    const int at = int(std::find(ring, ring + n, id) - ring);
    if (enter || key == Qt::Key_Down) {
        if (at < n - 1) {
            FocusItem(ring[at + 1], true);
            return true;
        }
        // Enter is swallowed even where there is no next field, while Down is left to the control.
        return enter;
    }
    if (key == Qt::Key_Up) {
        // Up is consumed at the first field, as the combo box would otherwise change the
        // direction.
        if (id == IDC_DIRECTION)
            return true;
        if (at > 0 && at < n) {
            FocusItem(ring[at - 1], true);
            return true;
        }
        return false;
    }
    return false;
}

void CQhBuy::OnFormSize(int width, int height)
{
    // The list takes the width and the height down to the bottom.
    m_list->setGeometry(0, m_list->y(), width, std::max(40, height - m_list->y()));
}

bool CQhBuy::eventFilter(QObject* watched, QEvent* event)
{
    // The lookup is deferred until the focus change is complete, because a failed one moves the
    // focus back to the contract field.
    if (m_price && watched == m_price && event->type() == QEvent::FocusIn && !m_focusing)
        QTimer::singleShot(0, this, [this] { LookUpContract(); });
    if ((watched == m_contractEdit || watched == m_quantity) && event->type() == QEvent::FocusIn) {
        auto* edit = static_cast<QLineEdit*>(watched);
        const QString trimmed = edit->text().trimmed();
        if (trimmed != edit->text())
            edit->setText(trimmed);
        // Selecting is deferred too, since the mouse press that gave the focus would otherwise
        // clear the selection.
        if (!trimmed.isEmpty())
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    // A double click takes a row only while no request is out.
    return FilterOverlayAndList(watched, event, InputReady() ? m_list : nullptr, [this] { PaintOverlay(); },
                                [this] { TakeRow(); });
}

void CQhBuy::paintEvent(QPaintEvent* event)
{
    // The overlay is a child over the form: it is painted with every part of
    // the form that is painted. Asking it for a paint from here would paint
    // the form again beneath it, and so on without end.
    QWidget::paintEvent(event);
}

void CQhBuy::PaintOverlay()
{
    QPainter p(m_overlay);
    const QFont font = formkit::TitleFont();
    p.setFont(font);
    p.setPen(plat::ToQColor(kFuturesTitleRed));
    p.drawText(QPoint(40, 2 + QFontMetrics(font).ascent()), wtshell::DisplayText(Title()));
    p.setPen(QPen(plat::ToQColor(kFuturesLine), 1));
    for (int id : {int(IDC_DASH_1), int(IDC_DASH_2), int(IDC_DASH_3)})
        if (const QWidget* w = item(id)) {
            const QRect r = w->geometry();
            const int y = r.top() + r.height() / 2;
            p.drawLine(r.left(), y, r.right(), y);
        }
    const float largest = std::max(m_bidVolume, m_askVolume);
    const struct {
        int id;
        float volume;
        COLORREF colour;
    } bars[] = {{IDC_BID1_BAR, m_bidVolume, kFuturesBidBar}, {IDC_ASK1_BAR, m_askVolume, kFuturesAskBar}};
    for (const auto& b : bars) {
        const QWidget* place = item(b.id);
        if (!place || !m_quoteValid || !(largest > 0))
            continue;
        const QRect r = place->geometry();
        // The larger volume fills the whole width and the other its share: at a width of 76,
        // volumes of 300 and 120 give bars of 76 and 30 pixels.
        const int w = int(float(r.width()) * (b.volume / largest));
        if (w > 0 && r.height() > 2)
            p.fillRect(QRect(r.left(), r.top() + 2, w, r.height() - 2), plat::ToQColor(b.colour));
    }
}

// ---- registration ----

void RegisterFuturesForm()
{
    dispatch::RegisterForm<CQhBuy>(dispatch::FormClass::QhBuy);
}
