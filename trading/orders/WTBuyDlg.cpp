/*
 * Takes a buy order from the typed code to the submitted ticket. When the price edit gets the
 * focus the code is looked up: bond units, price mode and shareholder are settled, then a quote
 * and a quantity query go out, and their answers come back through numbered handlers that fill the
 * fields and unlock the controls. OnOrder checks the entry, may ask for the fees first, then
 * confirms and sends one ticket or a series of parts whose answers are counted. The functions in
 * buyrules do the arithmetic without a window. The paths share m_busy, m_series and the locked
 * state of the controls, so an exit that ends an order has to release them.
 */
#include "trading/orders/WTBuyDlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "outside/ordicom/Ordicom.h"
#include "platform/gdi/Gdi.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/UpDown.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::FormReply;

namespace {

constexpr COLORREF kBuyTitleRed = RGB(255, 0, 0);
// Looks at the link while a split waits for its answers: a lost link ends
// the split, so the client's batch flag never stays set.
constexpr UINT_PTR kSplitWatchTimer = 81;

// OnCodeEntered returns on these codes before any lookup, so the fields and m_lastCode keep what
// the previous security left there.
bool BuyNeverLookedUp(const std::string& code)
{
    return code == "000000" || code == "000003" || code == "0003";
}

// With start position 0, rfind can match only at the beginning, so the rest of the string is never
// searched.
bool Starts(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string Field(const COrdicom& rows, int id)
{
    return formkit::DictList::Field(rows, id);
}

} // namespace

// ---- rules ----

namespace buyrules {

// An index outside 0 to 10 falls back to 5, so a stored -1 and a stored 12 both give 5.
int PriceIndex(int bindex)
{
    return bindex >= 0 && bindex <= 10 ? bindex : 5;
}

// True for four-character codes beginning with 8 and for six-character codes beginning with 7,
// except those under 730: 700123 gives true, 730123 gives false. EstimateMaxBuyable then shows an
// empty maximum instead of a number.
bool NoEstimate(const std::string& code)
{
    if (code.size() == 4 && code[0] == '8')
        return true;
    return code.size() == 6 && code[0] == '7' && !Starts(code, "730");
}

// Takes the fee off the funds, divides by the price and rounds down to a lot. With funds of 10000,
// a price of 9.9, a rate of 0.0003 and a minimum of 5, the fee is 5, 9995 / 9.9 gives 1009, and a
// share order comes out as 1000.
long EstimateMax(double funds, double price, const std::string& code, int market, int bondFlag, int bondUnit)
{
    // Written as a negation so that a price that is not a number is refused together with zero and
    // negative ones.
    if (!(price > 0))
        return 0;
    float minimum = 0;
    const float rate = GetDefaultFeeRate(&minimum, code.c_str(), int16_t(market));
    // The rate is applied to all the funds, not to the cost of the rounded order, so the estimate
    // leans to the low side.
    const double fee = std::max(funds * double(rate), double(minimum));
    const double q = std::floor((funds - fee) / price);
    // Also catches a minimum fee larger than the funds, which makes q negative.
    if (!(q > 0) || q > 1e15)
        return 0;
    const long n = long(q);
    // In bond unit 1 the result counts tens of pieces, the other bond units round down to tens and
    // shares to hundreds: 1234 becomes 123, 1230 or 1200.
    if (bondFlag && bondUnit == 1)
        return n / 10;
    if (bondFlag)
        return n - n % 10;
    return n - n % 100;
}

// The volume settings count in ten thousands: a gpVol of 50 gives a limit of 500000. Kinds 0 to 2
// take the bond volume, negative kinds the share volume, and kind 3 is not split. SplitCount reads
// a result of 0 as one single part.
long SplitLimit(int bondKind, int gpVol, int zqVol)
{
    if (bondKind == 3)
        return 0;
    const long vol = (bondKind >= 0 && bondKind <= 2) ? zqVol : gpVol;
    // A volume of 0 or less (read unchecked) means no split, not a loop.
    return vol > 0 ? vol * 10000L : 0;
}

// Rounds up, so that a remainder gets a part of its own: 250000 with a limit of 100000 gives 3,
// which the send loop fills with 100000, 100000 and 50000.
long SplitCount(long quantity, long limit)
{
    if (limit <= 0 || quantity <= limit)
        return 1;
    return (quantity + limit - 1) / limit;
}

// Puts one market digit before the code, which also keeps the code's leading zeros in the number:
// market 1 with 600000 gives 7600000, another market with 000001 gives 6000001.
unsigned long StockMessageValue(int market, const std::string& code)
{
    const std::string number = (market == 1 ? "7" : "6") + code;
    return std::strtoul(number.c_str(), nullptr, 10);
}

// Converts the entered quantity to what the ticket carries. Bonds in unit 1 are entered in tens,
// so 25 becomes 250 with unit kind 2. On false, quantity is left untouched but unitKind has
// already been written.
bool SentQuantity(long entered, int bondFlag, int bondUnit, int& quantity, int& unitKind)
{
    unitKind = bondFlag ? bondUnit : 0;
    long q = entered;
    if (bondFlag && bondUnit == 1) {
        // Tested before the multiplication, because the product could overflow: the largest entry
        // that passes is 214748364.
        if (entered > INT_MAX / 10)
            return false;
        q = entered * 10;
        unitKind = 2;
    }
    if (q <= 0 || q > INT_MAX)
        return false;
    quantity = int(q);
    return true;
}

} // namespace buyrules

// ---- the form ----

const formkit::QuotePanelIds& CWTBuyDlg::QuoteIds()
{
    return formkit::OrderQuoteIds(formkit::QuoteLayout::Buy);
}

// Answers are routed by function number through this table; 813 and 831 both end in OnMaxAnswer.
CWTBuyDlg::CWTBuyDlg() : formkit::OrderForm(IDD, QuoteIds(), 3000)
{
    Answers<CWTBuyDlg>({{803, &CWTBuyDlg::OnFundsAnswer}, {804, &CWTBuyDlg::OnOrderAnswer},
                        {808, &CWTBuyDlg::OnQuoteAnswer}, {813, &CWTBuyDlg::OnMaxAnswer},
                        {820, &CWTBuyDlg::OnMaxAtPriceAnswer}, {821, &CWTBuyDlg::OnFeeAnswer},
                        {831, &CWTBuyDlg::OnMaxAnswer}, {889, &CWTBuyDlg::OnAvailableAnswer}});
    Setting(FormSetting::FunctionId, [this](int id) {
        // 3000 and 3036 share one form, which keeps the id of its first opening.
        if (m_initialised)
            return;
        m_functionId = id;
        SetFormTag(id);
        if (id == 3069)
            m_title = "权 证 行 权";
    });
    Setting(FormSetting::RememberShareholder, [this](int remember) { m_rememberShareholder = remember; });
    // ClearEntry returns nothing, so the comma supplies the 1 that the call reports back.
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    BuildControls();
    // Wraps the shareholder combo box, so it has to follow BuildControls.
    m_holders = formkit::HolderCombo(m_holderCombo);
    SetFormTag(m_functionId);
}

CWTBuyDlg::~CWTBuyDlg()
{
    // A split that cannot finish must not leave the client's batch flag set.
    m_series.Abandon();
    ForgetForm(GetSafeHwnd());
}

// The rows are placed from top to bottom, so the order of these calls is the layout of the form.
// Moving a call moves its row and the ones below it.
void CWTBuyDlg::BuildControls()
{
    m_holderLabel = HolderRow(0, IDC_HOLDER);
    m_holderCombo->setMaxVisibleItems(12);
    CodeRow(IDC_CODE_LABEL, u"證券代碼:", IDC_CODE);
    ValueRow(IDC_NAME_LABEL, u"證券名稱:", IDC_NAME, 170);
    ValueRow(IDC_FUNDS_LABEL, u"可用資金:", IDC_FUNDS, 170);
    ValueRow(IDC_MAX_LABEL, u"最大可買:", IDC_MAX, 80, IDC_MAX_UNIT, u"股", kFieldX + 140);
    // RowY already stands below the row just placed, so one step back puts the button beside the
    // maximum.
    auto* query = Place(IDC_QUERY, new CDlgButton, kFieldX + 84, RowY() - kRowStep - 2, 50, 24);
    query->setText(QString::fromUtf16(u"查詢"));
    PriceRow(IDC_PRICE_LABEL, u"買入價格:", IDC_PRICE, "[0-9]*\\.?[0-9]*", IDC_PRICE_SPIN,
             [this](int d) { OnPriceStep(d); }, IDC_PRICE_UNIT);
    QuantityRow(IDC_QUANTITY_LABEL, u"買入數量:", IDC_QUANTITY, IDC_QUANTITY_SPIN,
                [this](int d) { OnQuantityStep(d); }, IDC_QUANTITY_UNIT, u"股");
    m_date = DateRow(IDC_DATE_LABEL, IDC_DATE);
    ValueRow(IDC_SETTLE_LABEL, u"結 算 價:", IDC_SETTLE, 100, IDC_SETTLE_UNIT, u"元");
    auto* order = OrderButton(IDC_ORDER, u"下  單");
    formkit::PlaceBondBox(*this, QuoteIds(), kCaptionX, RowY() + 30);

    // The quote panel: asks 5 to 1, a separator, bids 1 to 5, a separator, the prices.
    formkit::PlaceQuotePanel(*this, QuoteIds(), IDC_DASH_1, IDC_DASH_2, false);

    m_overlay = PlaceOverlay(580, 340);

    // Qt emits textEdited for typing but not for setText, so these handlers deal with the
    // customer's input and not with texts the form fills in.
    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeEdited(); });
    connect(m_price, &QLineEdit::textEdited, this, [this] { OnPriceEdited(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { OnQuantityEdited(); });
    connect(order, &QPushButton::clicked, this, [this] { OnOrder(); });
    connect(query, &QPushButton::clicked, this, [this] { QueryMaxBuyable(); });
    // This signal is emitted for a row changed by code as well as by the customer, so it can run
    // while a lookup is choosing the shareholder.
    connect(m_holderCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        RestartIdleTimer();
        if (m_rememberShareholder)
            formkit::Shell().rememberedEntry = m_holders.SelectedEntry();
    });
    // Keeps m_validity equal to the date shown, in seconds since the epoch. CheckOrderEntry
    // compares this value and TicketFor puts it into the ticket.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& t) { m_validity = t.toSecsSinceEpoch(); });
}

// The moves are relative, so a second run would shift the rows by another 27 pixels. The call in
// OnInitialUpdate stands behind FirstShown for that reason.
void CWTBuyDlg::LayOut()
{
    if (g_brokerSettings.MOCK)
        return;
    // Outside mock trading the date row goes and the rows below move up.
    auto move = [&](int id, int dy) {
        if (QWidget* w = item(id))
            w->move(w->x(), w->y() + dy);
    };
    for (int id : {int(IDC_SETTLE_LABEL), int(IDC_SETTLE), int(IDC_SETTLE_UNIT), int(IDC_ORDER), 1690, 1678, 1080,
                   1679, 1078})
        move(id, -27);
}

// ---- dispatcher ----

void CWTBuyDlg::OnInitialUpdate()
{
    // What follows fills the form and moves controls by relative steps, so it must not be repeated
    // when the form is shown again.
    if (!FirstShown())
        return;
    formkit::SyncDefaultShareholders();
    ResetCaption();
    ClearEntry(0, 1);
    const formkit::QuotePanelIds& q = QuoteIds();
    ShowItem(q.summaryBox, formkit::FinanceTableAvailable());
    ShowItem(q.summaryText, formkit::FinanceTableAvailable());
    SetDateCtrlRange(m_date);
    // The opening time serves twice: as the default validity, to which ClearEntry returns the date
    // in mock trading, and as the lower bound in CheckOrderEntry.
    m_reference = m_validity = std::time(nullptr);
    m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_reference));
    if (!g_brokerSettings.MOCK) {
        for (int id : {int(IDC_DATE), int(IDC_DATE_LABEL)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    LayOut();
    // An exercise reuses the same controls under other captions. ShowUnits leaves the units alone
    // in this mode, so the ones set here last.
    if (Exercise()) {
        SetItemText(IDC_CODE_LABEL, "行权代码:");
        SetItemText(IDC_PRICE_LABEL, "行权价格:");
        SetItemText(IDC_QUANTITY_LABEL, "行权数量:");
        SetItemText(IDC_ORDER, "确认");
        SetItemText(IDC_MAX_LABEL, "可用数量:");
        SetItemText(IDC_MAX_UNIT, "份");
        SetItemText(IDC_QUANTITY_UNIT, "份");
    }
    // The maximum query by button needs field214 and does not apply to an exercise. Once the
    // button is hidden, the maximum keeps its row and takes the left edge and width of the funds
    // field.
    if (!g_loginFacts.field214 || Exercise()) {
        ShowItem(IDC_QUERY, false);
        EnableItem(IDC_QUERY, false);
        if (QWidget* m = item(IDC_MAX); QWidget* f = item(IDC_FUNDS))
            m->setGeometry(f->x(), m->y(), f->width(), m->height());
    }
    HideQuoteBars(q, IDC_DASH_1, IDC_DASH_2);
    SetPriceLabel(1);
    m_code->setMaxLength(6);
    m_holders.Fill(m_rememberShareholder != 0);
    FocusItem(IDC_CODE);
    RestartIdleTimer();
}

// ---- entry ----

std::string CWTBuyDlg::Code() const
{
    return wtshell::TrimWhite(ItemText(IDC_CODE));
}

// Gives null for -1 (no row selected) and for an index past the session's count or the table's
// size. The pointer leads into the session's own table, so callers copy the entry before handing
// it to SelectShareholderForCode.
const ShareholderEntry* CWTBuyDlg::EntryAt(int index) const
{
    if (index < 0 || index >= g_wtSession.shareholderCount || index >= kMaxShareholders)
        return nullptr;
    return &g_wtSession.shareholders[index];
}

// Returns the form to the state before a lookup. With keepCode set the typed code stays, which
// OnCodeEntered uses when the code cannot be expanded.
void CWTBuyDlg::ClearEntry(int keepCode, int focus)
{
    // Reads m_netPrice, so it has to come before SetPriceLabel(1), which resets it.
    EmptyEntry(keepCode, {IDC_NAME, IDC_MAX, IDC_FUNDS}, m_netPrice ? IDC_SETTLE : 0);
    m_bondKind = -1;
    if (g_brokerSettings.MOCK && m_reference) {
        m_validity = m_reference;
        m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_reference));
    }
    // With no last code, entering the same code again counts as new and starts a full lookup.
    m_lastCode.clear();
    SetPriceLabel(1);
    m_panel.Clear();
    if (focus)
        FocusItem(IDC_CODE);
    // Ends the order in progress as well, so callers that clear the form after a success do not
    // reset m_busy themselves.
    m_busy = false;
}

// The argument is the opposite of the stored flag: 1 leaves net price mode and 0 enters it.
void CWTBuyDlg::SetPriceLabel(int normal)
{
    m_netPrice = normal ? 0 : 1;
    m_panel.SetNetPriceMode(m_netPrice != 0, g_brokerSettings.GZLXXS == 1);
}

// Removes what belongs to the previous security. Code, price and quantity stay, so OnCodeEntered
// empties the price itself.
void CWTBuyDlg::ClearSecurityInfo()
{
    for (int id : {int(IDC_NAME), int(IDC_FUNDS), int(IDC_MAX), int(IDC_SETTLE), 1080, 1078})
        SetItemText(id, {});
    m_panel.ResetSummary();
    m_panel.Clear();
}

// An exercise keeps the units given to it when the form opened.
void CWTBuyDlg::ShowUnits(const char* unit)
{
    if (Exercise())
        return;
    SetItemText(IDC_QUANTITY_UNIT, unit);
    SetItemText(IDC_MAX_UNIT, unit);
}

void CWTBuyDlg::SetIdle(int idle)
{
    SetInputReady(idle != 0);
}

void CWTBuyDlg::EnableSendControls(int enable)
{
    // 1156 is the batch form's mode list.
    for (int id : {int(IDC_ORDER), int(IDC_HOLDER), int(IDC_QUERY), 1156})
        EnableItem(id, enable != 0);
    // The query button was hidden and disabled at opening without field214, so a general unlock
    // must not bring it back.
    if (enable && !g_loginFacts.field214)
        EnableItem(IDC_QUERY, false);
}

// True when typing or stepping the price may recompute the maximum locally. AfterPriceKnown makes
// its own choice for prices that arrive from an answer.
bool CWTBuyDlg::Estimates() const
{
    return !Exercise() && g_brokerSettings.QSUID != 7 && !m_repo && !g_loginFacts.field214;
}

// Selects the row for a market, in this order of preference: a handed-over shareholder, if a code
// is typed or the market is -1; the given market; and for -1 without a shareholder, the market of
// the current row, so that the row stays.
void CWTBuyDlg::SelectShareholderOfMarket(short marketType)
{
    dispatch::HandedCode& s = Handed();
    const std::string code = Code();
    int wanted = marketType;
    std::string holder;
    if (!code.empty() || marketType == -1) {
        if (!s.shareholder.empty()) {
            holder = s.shareholder;
            wanted = m_codeMarketType;
        }
    }
    if (wanted == -1 && holder.empty()) {
        // Without a remembered code the current row stays.
        if (const ShareholderEntry* e = EntryAt(m_holders.SelectedEntry()))
            wanted = e->market;
    }
    m_holders.SelectByMarket(wanted, holder);
    const int entry = m_holders.SelectedEntry();
    // The session's current shareholder has to follow the row, because QueryMaxBuyable and
    // RefreshFunds read it from there.
    if (entry >= 0) {
        g_wtSession.SetCurrentShareholder(entry);
        if (m_rememberShareholder)
            formkit::Shell().rememberedEntry = entry;
    }
    // OnCodeEntered compares this text with the combo box to notice that the customer has changed
    // the row since.
    m_savedComboText = ItemText(IDC_HOLDER);
    // The handed-over shareholder counts once; left in place it would override later selections.
    s.shareholder.clear();
}

// Works on a copy, which SelectShareholderForCode may replace with an entry suited to the code.
// The result takes a detour through Handed().shareholder because SelectShareholderOfMarket(-1)
// reads it from there to move the combo row.
void CWTBuyDlg::ChooseShareholder()
{
    ShareholderEntry chosen {};
    if (const ShareholderEntry* e = EntryAt(m_holders.SelectedEntry()))
        chosen = *e;
    SelectShareholderForCode(chosen, m_lastCode.c_str(), m_repo);
    Handed().shareholder = formkit::EntryCodeText(chosen);
    SelectShareholderOfMarket(-1);
    m_entry = chosen;
    m_orderShareholder = formkit::EntryCodeText(chosen);
    m_orderMarketType = chosen.market;
}

// Runs after the price edit has received the focus. A new code resets everything tied to the old
// security, locks the controls and sends the requests; a repeated code does no more than check the
// shareholder.
void CWTBuyDlg::OnCodeEntered()
{
    // When the price edit loses the focus, eventFilter compares against this text and skips the
    // maximum query if the price has not changed.
    m_priceAtFocus = ItemText(IDC_PRICE);
    std::string code = Code();
    if (!(code.size() == 4 || code.size() == 6) || BuyNeverLookedUp(code))
        return;
    if (!ExpandTypedCode(code)) {
        ClearEntry(1, 1);
        return;
    }
    // The same code keeps its quote and price. The shareholder is chosen again only if the combo
    // row differs from the one saved at the last choice.
    if (code == m_lastCode) {
        if (ItemText(IDC_HOLDER) != m_savedComboText)
            ChooseShareholder();
        m_price->selectAll();
        return;
    }
    m_savedComboText = ItemText(IDC_HOLDER);
    m_market = TakeNewCode(code);
    m_codeMarketType = GetMarketTypeOfCode(code.c_str());
    if (m_codeMarketType == -1)
        m_codeMarketType = m_market;
    m_bondKind = GetBondKindOfCode(code, int16_t(m_market));
    // A negative kind means the code is no bond. Of the bond kinds, 0 alone switches to net price
    // mode, and 3 sets m_repo, which turns off the estimate of the maximum.
    if (m_bondKind < 0) {
        m_bondFlag = 0;
        m_bondUnit = 0;
        ShowUnits("股");
        SetPriceLabel(1);
    } else {
        m_bondFlag = 1;
        ShowUnits(TakeBondUnit(m_market, m_bondUnit));
        if (m_bondKind == 0) {
            if (!m_netPrice) {
                SetPriceLabel(0);
                for (int id : {int(IDC_SETTLE), 1080, 1078})
                    SetItemText(id, {});
            }
        } else {
            SetPriceLabel(1);
        }
    }
    m_repo = m_bondKind == 3 ? 1 : 0;
    // Decided by the prefix alone. LimitWarning uses this flag to leave out the limit check when
    // the quote brings no limits.
    m_warrant = Starts(code, "58") || Starts(code, "03") || Starts(code, "08");
    // A negative value stands for interest not yet known; the settlement and the estimate leave it
    // out until the quote answer sets it.
    m_interest = -1.0f;
    SetItemText(IDC_PRICE, {});
    m_lastPriceText.clear();
    ClearSecurityInfo();
    m_nameReceived.clear();
    OnNewCode();
    plat::BroadcastRegisteredMessage(formkit::StockMessage(), WPARAM(buyrules::StockMessageValue(m_market, code)), 0);
    // Locked before the requests go out, since the answer handlers unlock the controls. The
    // failed-send branch at the end does it when no answer will come.
    EnableSendControls(0);
    SetIdle(0);
    // Must come before the requests below, which send the m_orderShareholder and m_orderMarketType
    // set here.
    ChooseShareholder();
    m_panel.QuoteAnswered();
    RequestQuote();
    // The interval is held between 3 and 100 seconds: a setting of 1 gives 3000 ms, a setting of
    // 500 gives 100000 ms.
    SetTimer(formkit::kQuoteTimer, UINT(std::clamp(g_tradeSettings.quoteSeconds, 3, 100) * 1000));
    // Without a request object the result is 0, which the check below treats like a failed send.
    const int sent =
        !g_linkState.request ? 0
        : Exercise()
            ? g_linkState.request->SendQueryAvailableQty(GetSafeHwnd(), m_orderMarketType, m_orderShareholder.c_str(),
                                                         code.c_str(), 86, short(m_functionId))
            : g_linkState.request->SendQueryMaxTradable(GetSafeHwnd(), m_orderMarketType, m_orderShareholder.c_str(),
                                                        code.c_str(), 0, short(m_functionId), 0, 71);
    if (sent <= 0) {
        SetIdle(1);
        EnableSendControls(1);
    }
}

void CWTBuyDlg::OnCodeEdited()
{
    RestartIdleTimer();
    const std::string code = ItemText(IDC_CODE);
    if (code.size() == 6)
        m_warrant = Starts(code, "58") || Starts(code, "03") || Starts(code, "08");
    // OnAvailableAnswer may have disabled the price for the previous code, so typing a code opens
    // it again.
    if (Exercise())
        EnableItem(IDC_PRICE, true);
    // Moving the focus to the price is what starts the lookup, through eventFilter, so a sixth
    // character is enough when this switch is on.
    if (code.size() == 6 && g_accountSwitches.gpAutoConfirm)
        FocusItem(IDC_PRICE);
}

// Shows price plus accrued interest: 99.5 with interest of 1.25 gives 100.75. Without a valid
// price the interest stands alone, and outside net price mode the field is not touched.
void CWTBuyDlg::UpdateSettlement()
{
    if (!m_netPrice)
        return;
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    const double interest = m_interest > 0 ? double(m_interest) : 0.0;
    SetItemText(IDC_SETTLE, formkit::FormatValue(m_priceFormat, price > 0 ? price + interest : interest));
}

void CWTBuyDlg::OnPriceEdited()
{
    if (!TypedPrice())
        return;
    UpdateSettlement();
    // With QSUID 7 the maximum is asked for when the price edit loses the focus, not at each
    // keystroke.
    if (g_brokerSettings.QSUID == 7 || m_repo)
        return;
    if (m_programPrice) {
        m_programPrice = false;
        return;
    }
    if (Estimates())
        EstimateMaxBuyable();
}

void CWTBuyDlg::OnQuantityEdited()
{
    RestartIdleTimer();
    formkit::EditQuantity(*this, IDC_QUANTITY, 0, std::numeric_limits<long>::max(), m_lastQuantityText);
}

// A step with QSUID 7 sends its query at once, unlike typing, which waits for the focus to leave
// the price.
void CWTBuyDlg::OnPriceStep(int delta)
{
    StepEntryPrice(IDC_PRICE, delta);
    UpdateSettlement();
    if (g_brokerSettings.QSUID == 7)
        QueryMaxBuyAtPrice();
    else if (Estimates())
        EstimateMaxBuyable();
}

// The steps match the lots that EstimateMax rounds to: 100 for shares, 10 for bonds, and 1 for
// bonds in unit 1, where one already stands for ten pieces.
void CWTBuyDlg::OnQuantityStep(int delta)
{
    RestartIdleTimer();
    long step = 100;
    if (m_bondFlag)
        step = m_bondUnit == 1 ? 1 : 10;
    formkit::StepQuantity(*this, IDC_QUANTITY, step, 0, 999999999L, delta, m_lastQuantityText);
}

// ---- quote ----

void CWTBuyDlg::RequestQuote()
{
    AskQuote(Code(), m_orderMarketType, m_functionId, [this] {
        m_panel.Clear();
    });
}

void CWTBuyDlg::OnQuoteAnswer(const FormReply& r)
{
    // Comes before the answer is read, so that an unreadable one also counts as answered.
    m_panel.QuoteAnswered();
    formkit::QuoteData q;
    if (!ReadQuoteAnswer(r, IDC_NAME, m_market, q))
        return;
    // Stored before the price is proposed, because both the estimate and the settlement add it.
    if (m_netPrice)
        m_interest = q.interest;
    const std::string text = ItemText(IDC_PRICE);
    // A price is proposed only into an empty or zero field. With autoTrace on, each readable quote
    // replaces the price, even a typed one. An exercise takes its price from OnAvailableAnswer
    // instead.
    if (!Exercise() && (text.empty() || std::atof(text.c_str()) == 0 || g_tradeSettings.autoTrace)) {
        const float price = formkit::ProposedPrice(q, buyrules::PriceIndex(g_tradeSettings.buyIndex));
        m_programPrice = true;
        SetItemText(IDC_PRICE, formkit::FormatValue(m_priceFormat, price));
        m_lastPriceText = ItemText(IDC_PRICE);
        m_programPrice = false;
        // The proposal is selected so that the next key typed replaces it.
        if (m_price->hasFocus())
            m_price->selectAll();
        if (price > 0)
            AfterPriceKnown();
    }
    UpdateSettlement();
    PresentQuote(q, m_market, m_bondKind, m_warrant != 0, m_netPrice != 0, IDC_NAME);
}

// ---- funds and maximum ----

void CWTBuyDlg::AfterPriceKnown()
{
    // Picks the source of the maximum: a query at this price for QSUID 7, a general query with
    // field214, otherwise the local estimate. An exercise keeps the quantity it was given.
    if (!(std::atof(ItemText(IDC_PRICE).c_str()) > 0))
        return;
    if (g_brokerSettings.QSUID == 7) {
        QueryMaxBuyAtPrice();
        return;
    }
    // For QSUID 4 OnFundsAnswer has already shown a maximum from the answer, and with field1113
    // set it must not be replaced here.
    if ((g_brokerSettings.QSUID == 4 && g_loginFacts.field1113) || m_repo)
        return;
    if (g_loginFacts.field214 && !Exercise())
        QueryMaxBuyable();
    else if (!Exercise())
        EstimateMaxBuyable();
}

void CWTBuyDlg::OnFundsAnswer(const FormReply& r)
{
    SetIdle(1);
    COrdicom rows(&g_wtDict);
    if (!OpenAnswerLine(r, rows, 1125)) {
        EnableSendControls(1);
        return;
    }
    // Has to be filled before AfterPriceKnown, since the estimate reads the funds back from this
    // field's text.
    SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, std::atof(Field(rows, 301).c_str())));
    SetItemText(IDC_MAX_LABEL, "最大可买:");
    SetItemText(IDC_MAX, g_brokerSettings.QSUID == 4 ? Field(rows, 211) : std::string());
    // Released and unlocked before AfterPriceKnown, which may send a new query and lock the
    // controls again. In the reverse order they would be open while that query runs.
    ReleaseRequestSlot();
    EnableSendControls(1);
    AfterPriceKnown();
}

// Answers the exercise lookup: one record brings the funds, the available quantity, the price and
// the name.
void CWTBuyDlg::OnAvailableAnswer(const FormReply& r)
{
    SetIdle(1);
    if (!r.HasPayload()) {
        EnableSendControls(1);
        return;
    }
    COrdicom rows(&g_wtDict);
    if (r.GatewayError() != 0 || !r.Open(rows, 1137)) {
        ReleaseRequestSlot();
        EnableSendControls(1);
        return;
    }
    rows.MoveToLine(1);
    SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, std::atof(Field(rows, 301).c_str())));
    SetItemText(IDC_MAX_LABEL, "可用数量:");
    SetItemText(IDC_MAX, Field(rows, 211));
    SetItemText(IDC_PRICE, Field(rows, 145));
    m_lastPriceText = ItemText(IDC_PRICE);
    SetItemText(IDC_NAME, Field(rows, 141));
    m_nameReceived = Field(rows, 141);
    ReleaseRequestSlot();
    EnableSendControls(1);
    // Without this setting the exercise price cannot be edited. The focus goes on to the quantity,
    // as a disabled edit cannot hold it.
    if (!g_brokerSettings.ENABLEQZPRICE) {
        EnableItem(IDC_PRICE, false);
        FocusItem(IDC_QUANTITY);
    }
}

void CWTBuyDlg::EstimateMaxBuyable()
{
    const double funds = std::atof(ItemText(IDC_FUNDS).c_str());
    double price = std::atof(ItemText(IDC_PRICE).c_str());
    // In net price mode a piece costs price plus interest, so funds are divided by 100.75 for a
    // price of 99.5 and interest of 1.25.
    if (m_netPrice && m_interest > 0)
        price += double(m_interest);
    const std::string code = Code();
    const long max = buyrules::NoEstimate(code)
                         ? 0
                         : buyrules::EstimateMax(funds, price, code, m_market, m_bondFlag, m_bondUnit);
    // No estimate is shown as an empty field rather than 0. ConfirmAndSend reads empty as unknown
    // and gives no warning about the quantity.
    SetItemText(IDC_MAX, max > 0 ? std::to_string(max) : std::string());
    OnMaximumChanged();
}

void CWTBuyDlg::QueryMaxBuyable()
{
    RestartIdleTimer();
    const std::string code = Code();
    if (code.empty()) {
        Box("请输入股票代码!", 64);
        FocusItem(IDC_CODE, true);
        return;
    }
    const std::string price = ItemText(IDC_PRICE);
    if (!(std::atof(price.c_str()) > 0)) {
        Box("请输入买入价格!", 64);
        FocusItem(IDC_PRICE, true);
        return;
    }
    // Stops the quote ticks in OnTimer until the answer, an error reply or the failed send below
    // clears it.
    m_maxQueryRunning = true;
    SetIdle(0);
    EnableSendControls(0);
    // The session's current shareholder goes first; the one chosen at the last lookup is used only
    // if there is none.
    const ShareholderEntry* e = g_wtSession.CurrentShareholder();
    const std::string holder = e ? formkit::EntryCodeText(*e) : m_orderShareholder;
    const int market = e ? e->market : m_orderMarketType;
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryMaxBuyable(GetSafeHwnd(), market, holder.c_str(), 0,
                                                                    ItemText(IDC_FUNDS).c_str(), price.c_str(),
                                                                    code.c_str(), short(m_functionId))
                         : 0;
    if (sent <= 0) {
        SetIdle(1);
        EnableSendControls(1);
        m_maxQueryRunning = false;
        Box("查询最大可买不成功!", 48);
    }
}

// The input and the running flag are restored before a message box can open, the send controls
// only after it has closed. A failure leaves the maximum shown before.
void CWTBuyDlg::OnMaxAnswer(const FormReply& r)
{
    SetIdle(1);
    m_maxQueryRunning = false;
    COrdicom rows(&g_wtDict);
    if (!r.HasPayload()) {
        Box("查询最大可买不成功!", 48);
    } else if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(std::string("查询最大可买不成功!") + GetGatewayErrorText(r.GatewayError()), 48);
    } else if (!r.Open(rows, 111)) {
        ReleaseRequestSlot();
        Box("创建字典数据错误", 64);
    } else if (rows.GetReturnNo() != 0) {
        const std::string reason = formkit::RefusalReason(rows);
        ReleaseRequestSlot();
        Box(reason, 16, "错误");
    } else {
        rows.MoveToLine(1);
        SetItemText(IDC_MAX, Field(rows, 201));
        ReleaseRequestSlot();
        OnMaximumChanged();
    }
    EnableSendControls(1);
}

// Runs on price steps, focus changes and quotes, so a missing code or price ends it without a
// message, unlike QueryMaxBuyable. The shareholder is worked out on a local copy; m_entry stays as
// it is.
void CWTBuyDlg::QueryMaxBuyAtPrice()
{
    const std::string code = Code();
    if (code.empty()) {
        FocusItem(IDC_CODE, true);
        return;
    }
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    if (!(price > 0))
        return;
    ShareholderEntry holder {};
    if (const ShareholderEntry* e = EntryAt(m_holders.SelectedEntry()))
        holder = *e;
    SelectShareholderForCode(holder, code.c_str(), m_repo);
    EnableSendControls(0);
    const std::string holderCode = formkit::EntryCodeText(holder);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryMaxBuyAtPrice(GetSafeHwnd(), holder.market, holderCode.c_str(),
                                                                       code.c_str(), float(price), short(m_functionId))
                         : 0;
    if (sent <= 0)
        EnableSendControls(1);
}

// A failed answer gives no message and leaves the previous maximum standing, but still releases
// the slot and the controls.
void CWTBuyDlg::OnMaxAtPriceAnswer(const FormReply& r)
{
    COrdicom rows(&g_wtDict);
    if (r.OpenFirstLine(rows, 111)) {
        SetItemText(IDC_MAX, Field(rows, 211));
        OnMaximumChanged();
    }
    ReleaseRequestSlot();
    EnableSendControls(1);
}

// ---- sending ----

void CWTBuyDlg::OnOrder()
{
    if (!BeginOrder())
        return;
    if (!CheckOrderEntry("请输入下单有效日期!"))
        return;
    // With QSUID 7 the confirmation opens from OnFeeAnswer once the fees are there; otherwise it
    // opens right here.
    if (g_brokerSettings.QSUID == 7)
        QueryFeeThenConfirm();
    else
        ConfirmAndSend(0);
}

// Tests the fields in a fixed order and stops at the first failure, so the customer sees one
// message at a time. ConfirmAndSend and QueryFeeThenConfirm rely on the price and quantity having
// passed here.
bool CWTBuyDlg::CheckOrderEntry(const char* dateText)
{
    const std::string code = Code();
    if (!CheckOrderCode(code, "证券"))
        return false;
    if (!CheckRange())
        return false;
    const std::string priceText = ItemText(IDC_PRICE);
    const double price = std::atof(priceText.c_str());
    // The comma makes the result false whatever FailCheck returns.
    if (priceText.empty())
        return FailCheck("请输入交易价格!", 64, IDC_PRICE, false), false;
    if (!(price > 0))
        return FailCheck("输入的交易价格无效!", 48, IDC_PRICE, true), false;
    const std::string quantityText = ItemText(IDC_QUANTITY);
    const long quantity = std::atol(quantityText.c_str());
    if (quantityText.empty())
        return FailCheck("请输入交易数量!", 64, IDC_QUANTITY, false), false;
    int sentQuantity = 0, unitKind = 0;
    // A quantity that does not fit once counted in pieces is refused too.
    if (quantity <= 0 || !buyrules::SentQuantity(quantity, m_bondFlag, m_bondUnit, sentQuantity, unitKind))
        return FailCheck("输入的交易数量无效!", 48, IDC_QUANTITY, true), false;
    // Only mock trading shows a date, so only there can it be too early. The bound is the time the
    // form was opened.
    if (g_brokerSettings.MOCK && IsTimeBefore(m_validity, m_reference))
        return FailCheck(dateText, 64, IDC_DATE, false), false;
    if (g_tradeSettings.guardOn) {
        const double close = std::atof(ItemText(QuoteIds().close).c_str());
        // The guard allows buyUp percent above the previous close: a close of 10 and a buyUp of 5
        // give 10.5.
        const double upper = close + close * double(g_tradeSettings.buyUp) * 0.01;
        if (!PriceWithinLimit(true, "买入", price, upper, IDC_PRICE) ||
            !QuantityWithinLimit("买入", quantity, IDC_QUANTITY))
            return false;
    }
    return true;
}

// The texts end in a comma because ConfirmAndSend appends further phrases to them.
std::string CWTBuyDlg::LimitWarning(double price) const
{
    // An empty limit text counts as 0.
    const formkit::QuotePanelIds& q = QuoteIds();
    // No check for QSUID 4, nor for a warrant whose quote carries no limits.
    if (g_brokerSettings.QSUID == 4 || !(m_panel.Data().limitsInQuote || !m_warrant))
        return {};
    if (price > std::atof(ItemText(q.limitUp).c_str()))
        return "买入价格高于涨停价,";
    if (price < std::atof(ItemText(q.limitDown).c_str()))
        return "买入价格低于跌停价,";
    return {};
}

void CWTBuyDlg::QueryFeeThenConfirm()
{
    const std::string code = Code();
    ShareholderEntry holder {};
    if (const ShareholderEntry* e = EntryAt(m_holders.SelectedEntry()))
        holder = *e;
    SelectShareholderForCode(holder, code.c_str(), m_repo);
    EnableSendControls(0);
    SetIdle(0);
    int quantity = 0, unitKind = 0;
    // The result can be ignored: CheckOrderEntry has already refused quantities that do not
    // convert.
    buyrules::SentQuantity(std::atol(ItemText(IDC_QUANTITY).c_str()), m_bondFlag, m_bondUnit, quantity, unitKind);
    const std::string holderCode = formkit::EntryCodeText(holder);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryOrderFee(
                               GetSafeHwnd(), 0, holder.market, holderCode.c_str(), code.c_str(), quantity, unitKind,
                               float(std::atof(ItemText(IDC_PRICE).c_str())), short(m_functionId))
                         : 0;
    // The fees are only extra information, so if they cannot be asked for the order goes on
    // without them.
    if (sent <= 0) {
        EnableSendControls(1);
        SetIdle(1);
        ConfirmAndSend(0);
    }
}

// An unreadable answer does not stop the order; the confirmation then opens without the fee lines.
void CWTBuyDlg::OnFeeAnswer(const FormReply& r)
{
    SetIdle(1);
    COrdicom rows(&g_wtDict);
    const bool read = r.OpenFirstLine(rows, 121);
    if (read) {
        m_orderFee = Field(rows, 148);
        m_dealFee = Field(rows, 154);
    }
    ReleaseRequestSlot();
    EnableSendControls(1);
    // ClearEntry or an error reply may have ended the order in the meantime. A late fee answer
    // must then not open a confirmation.
    if (m_busy)
        ConfirmAndSend(read ? 1 : 0);
}

// Reads the fields again rather than taking values from the checks, asks the customer, and sends.
// Warnings go into the question but do not block the order.
void CWTBuyDlg::ConfirmAndSend(int withFees)
{
    const std::string code = Code();
    if (const ShareholderEntry* e = EntryAt(m_holders.SelectedEntry()))
        m_entry = *e;
    else
        m_entry = ShareholderEntry {};
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    const long quantity = std::atol(ItemText(IDC_QUANTITY).c_str());
    const int chosen = SelectShareholderForCode(m_entry, code.c_str(), m_repo);
    m_orderShareholder = formkit::EntryCodeText(m_entry);
    m_orderMarketType = m_entry.market;

    std::string warning;
    if (chosen == -1)
        warning = "没有选择对应市场的股东,";
    if (!Exercise()) {
        // A limit warning replaces the one about the shareholder, while the quantity warning below
        // is added to either.
        const std::string limits = LimitWarning(price);
        if (!limits.empty())
            warning = limits;
    }
    const std::string maxText = ItemText(IDC_MAX);
    // Both numbers are in the unit the customer sees, so they are compared before the conversion
    // to pieces.
    if (!maxText.empty() && quantity > std::atol(maxText.c_str()))
        warning += "买入数量大于最大可买,";
    if (!warning.empty() && !maxText.empty())
        warning += "交易可能不会成功!";
    formkit::OrderConfirmation c {m_orderShareholder, "买入", code, m_nameReceived, m_priceFormat, price};
    c.withSettle = m_netPrice && g_brokerSettings.GZLXXS == 1;
    if (c.withSettle)
        c.settle = std::atof(ItemText(IDC_SETTLE).c_str());
    c.quantity = quantity;
    c.unit = m_bondFlag ? (m_bondUnit == 1 ? "手" : "张") : "股";
    if (withFees)
        c.unit += formkit::FeeLines(m_orderFee, m_dealFee);
    c.warning = warning;
    if (!Confirm(formkit::OrderConfirmText(c), "交易确认")) {
        FocusItem(IDC_QUANTITY);
        m_busy = false;
        return;
    }
    int sentQuantity = 0, unitKind = 0;
    // Converted only now, so the question shows the entered number while the ticket carries
    // pieces: 25 on screen, 250 sent.
    buyrules::SentQuantity(quantity, m_bondFlag, m_bondUnit, sentQuantity, unitKind);
    const OrderTicket ticket = TicketFor(m_entry, sentQuantity, unitKind);
    AdoptShareholder(ticket);
    EnableSendControls(0);
    SetIdle(0);
    // The next lookup in OnCodeEntered starts this timer again.
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    const long limit = g_tradeSettings.autoSplit
                           ? buyrules::SplitLimit(m_bondKind, g_tradeSettings.gpVol, g_tradeSettings.zqVol)
                           : 0;
    // Counts on the converted quantity, so for bonds the limit applies to pieces, not to the
    // number typed.
    const long parts = buyrules::SplitCount(sentQuantity, limit);
    if (parts <= 1) {
        // After a successful send m_busy stays set; OnOrderAnswer or an error reply releases it.
        if (SendTicket(ticket) <= 0) {
            SetIdle(1);
            EnableSendControls(1);
            Box(Exercise() ? "行权交易请求提交不成功!" : "买入交易请求提交不成功!", 48);
            m_busy = false;
        }
        return;
    }
    // Split buying: each send waits for the previous answer, so earlier
    // answers are counted while the loop runs.
    if (!BeginSeries(int(parts)))
        return;
    long remaining = sentQuantity;
    // Running is asked in each round because an answer or the watch timer can end the series
    // during a send.
    while (remaining > 0 && m_series.Running()) {
        const long chunk = std::min(remaining, limit);
        OrderTicket part = ticket;
        part.quantity = int(chunk);
        if (SendTicket(part) > 0)
            m_series.Sent();
        else
            m_series.NotSent();
        // A part that could not be sent is subtracted too. It is reported through NotSent and not
        // tried again, so the loop comes to an end.
        remaining -= chunk;
        if (!formkit::LinkConnected()) {
            // The link is gone: no summary, but the batch ends here.
            AbandonSplit();
            return;
        }
    }
    // With nothing sent no answer will come to end the series, so it is ended here, before the
    // message box opens.
    if (m_series.Running() && m_series.SentCount() == 0) {
        AbandonSplit();
        ReleaseRequestSlot();
        Box("自动分仓买入交易请求提交不成功!", 48);
        return;
    }
    EndSendLoop();
}

// An exercise carries the same 86 that its quantity query passes in OnCodeEntered.
OrderTicket CWTBuyDlg::TicketFor(const ShareholderEntry& entry, int quantity, int unitKind) const
{
    return EntryTicket(entry, Exercise() ? 86 : 0, quantity, unitKind, m_validity);
}

int CWTBuyDlg::SendTicket(const OrderTicket& ticket)
{
    return g_linkState.request ? g_linkState.request->SendOrder(GetSafeHwnd(), ticket, short(m_functionId)) : 0;
}

// If the series cannot begin, m_busy is released here, since the caller just returns. The watch
// timer starts only for a series that runs.
bool CWTBuyDlg::BeginSeries(int parts)
{
    m_splitReason.clear();
    if (!m_series.Begin(parts)) {
        m_busy = false;
        return false;
    }
    SetTimer(kSplitWatchTimer, 1000);
    return true;
}

// Sending is marked as complete before TryEnd is asked. If the answers all came in during the
// loop, the summary appears here; otherwise the last one brings it up through OnSplitAnswer.
void CWTBuyDlg::EndSendLoop()
{
    m_series.AllSent();
    if (m_series.TryEnd())
        FinishSplit();
}

// Each failure overwrites or clears m_splitReason and a success leaves it, so the summary shows
// the reason of the latest failed answer.
void CWTBuyDlg::OnSplitAnswer(const FormReply& r)
{
    bool ok = false;
    if (!r.HasPayload()) {
        m_splitReason.clear();
    } else if (r.GatewayError() != 0) {
        m_splitReason = GetGatewayErrorText(r.GatewayError());
    } else {
        COrdicom rows(&g_wtDict);
        if (!r.Open(rows, 203)) {
            m_splitReason.clear();
        } else if (rows.GetReturnNo() != 0) {
            m_splitReason = formkit::RefusalReason(rows);
        } else {
            ok = true;
            rows.MoveToLine(1);
            if (g_tradeSettings.saveWtInfo) {
                char error[100] = {};
                AppendOrderLog(Field(rows, 146).c_str(), 0, error);
            }
        }
    }
    if (r.HasPayload())
        ReleaseRequestSlot();
    // Failures are counted as well, because the series ends by the number of answers, not of
    // successes.
    m_series.Counted(ok);
    if (m_series.TryEnd())
        FinishSplit();
}

// Ends a series without summary or funds refresh, for a lost link or when no part went out. Timer,
// series, m_busy and controls are released together, so the form can take a new order.
void CWTBuyDlg::AbandonSplit()
{
    KillTimer(kSplitWatchTimer);
    m_series.Abandon();
    m_busy = false;
    SetIdle(1);
    EnableSendControls(1);
}

void CWTBuyDlg::FinishSplit()
{
    KillTimer(kSplitWatchTimer);
    SetIdle(1);
    const int failed = m_series.FailedCount();
    // Both texts are printf formats that receive the number of successful parts. The send controls
    // stay locked while the message is open, so no new order can start from the button beneath it.
    if (failed) {
        char text[128];
        std::snprintf(text, sizeof(text), m_seriesPartial, m_series.SucceededCount());
        Box(std::string(text) + formkit::BrokerJoint("\r\n\r\n证券系统返回的原因:", ",\r\n\r\n") + m_splitReason, 48);
        m_busy = false;
    } else {
        char text[128];
        std::snprintf(text, sizeof(text), m_seriesSuccess, m_series.SucceededCount());
        Box(text, 64, "提交成功");
        if (g_clientConfig.clean)
            ClearEntry(0, 1);
        else
            m_busy = false;
    }
    EnableSendControls(1);
    RefreshFunds();
}

// While a series runs an order answer belongs to one of its parts and is only counted. A single
// order is reported at once, and its entry stays on the form unless it succeeded with the clean
// setting on.
void CWTBuyDlg::OnOrderAnswer(const FormReply& r)
{
    if (m_series.Running()) {
        OnSplitAnswer(r);
        return;
    }
    SetIdle(1);
    const bool succeeded = ShowOrderAnswer(r, 203, "买入交易请求不成功!", 48, m_orderShareholder);
    EnableSendControls(1);
    if (succeeded && g_clientConfig.clean)
        ClearEntry(0, 1);
    else
        m_busy = false;
    if (succeeded)
        RefreshFunds();
}

// Applies only with LESSPRESSURE and an account beginning with Y; the login account is preferred
// over the customer account. The result of the send is not looked at, since nothing was locked for
// it.
void CWTBuyDlg::RefreshFunds()
{
    const std::string& account =
        g_wtSession.loginAccountText.empty() ? g_wtSession.customerAccount : g_wtSession.loginAccountText;
    if (!g_brokerSettings.LESSPRESSURE || account.empty() || account[0] != 'Y' || !g_linkState.request)
        return;
    const ShareholderEntry* e = g_wtSession.CurrentShareholder();
    const int market = e ? e->market : m_orderMarketType;
    const std::string holder = e ? formkit::EntryCodeText(*e) : m_orderShareholder;
    g_linkState.request->SendQueryFunds(GetSafeHwnd(), market, holder.c_str(), GetCurrencyOfMarketType(market),
                                        short(m_functionId), 0, 1, 0);
}

// ---- messages ----

void CWTBuyDlg::OnErrorReply()
{
    // An error reply may stand in for the answer a handler was waiting for, so the locks, m_busy
    // and the query flag are released here instead.
    if (!InputReady()) {
        SetIdle(1);
        EnableSendControls(1);
    }
    m_busy = false;
    m_maxQueryRunning = false;
    if (!m_panel.QuoteDue())
        m_panel.QuoteAnswered();
}

void CWTBuyDlg::OnTimer(UINT_PTR id)
{
    // The watch tick comes first and is not held back by a running maximum query, unlike the quote
    // tick below.
    if (WatchTick(id, kSplitWatchTimer, m_series.Running(), [this] { AbandonSplit(); }))
        return;
    if (!m_maxQueryRunning)
        QuoteTick(id);
}

LRESULT CWTBuyDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
        FocusItem(IDC_CODE);
        return 0;
    case formkit::kMsgColours: update(); return 0;
    case formkit::kMsgErrorReply:
        // While a split runs, a part answered with an error text failed.
        if (m_series.Running()) {
            m_series.Failed();
            if (m_series.TryEnd())
                FinishSplit();
        } else {
            OnErrorReply();
        }
        return 0;
    // A market of -1 is ignored here, because SelectShareholderOfMarket reads it as a request to
    // use the handed-over shareholder or the current row.
    case formkit::kMsgMarketFilter:
        if (lParam == 1 && int(wParam) != -1)
            SelectShareholderOfMarket(short(wParam));
        return 0;
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys ----

bool CWTBuyDlg::OnFormKey(int id, QKeyEvent* event)
{
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    // This order is the path that Tab and Up follow through the form.
    static const formkit::EntryRing ring {IDC_HOLDER, IDC_CODE, IDC_PRICE, IDC_QUANTITY, IDC_DATE, IDC_ORDER};
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        FocusItem(formkit::TabNext(ring, id, mock), true);
        return true;
    }
    // Completed before the focus moves on to the price, since that move starts the lookup with
    // whatever the code edit holds.
    if (enter && id == IDC_CODE)
        formkit::CompleteShortCode(*this, IDC_CODE, Code());
    if (key == Qt::Key_Up) {
        formkit::FocusPrevious(*this, ring, id);
        return id != 0;
    }
    if (!enter && key != Qt::Key_Down)
        return false;
    if (OrderOrFirstRowKey(id, enter, IDC_HOLDER))
        return true;
    if (QuantityDateKey(id, enter, mock, IDC_QUANTITY, IDC_DATE, [this] { OnOrder(); }))
        return true;
    // Outside mock trading Enter on the date orders too; the keys on the
    // quantity and the date go no further.
    if (id == IDC_QUANTITY || id == IDC_DATE) {
        if (enter && id == IDC_DATE)
            OnOrder();
        return true;
    }
    // Enter or Down leads from the code to the price and from there to the quantity; other
    // controls leave the key unhandled.
    const int next = id == IDC_CODE ? IDC_PRICE : id == IDC_PRICE ? IDC_QUANTITY : 0;
    if (next)
        FocusItem(next, true);
    return next != 0;
}

// On the order button Enter sends the order, while Down is swallowed without effect. On the first
// row both keys lead to the code.
bool CWTBuyDlg::OrderOrFirstRowKey(int id, bool enter, int firstId)
{
    if (id == IDC_ORDER) {
        if (enter)
            OnOrder();
        return true;
    }
    if (id != firstId)
        return false;
    FocusItem(IDC_CODE, true);
    return true;
}

// Turns focus changes of the price edit into the lookup and the query. Both are put off with a
// zero timer until the focus change is complete, because they can disable controls, move the focus
// or open a message box.
bool CWTBuyDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (m_price && watched == m_price) {
        if (event->type() == QEvent::FocusIn && !m_focusing)
            QTimer::singleShot(0, this, [this] { OnCodeEntered(); });
        if (event->type() == QEvent::FocusOut && g_brokerSettings.QSUID == 7 && ItemText(IDC_PRICE) != m_priceAtFocus)
            QTimer::singleShot(0, this, [this] { QueryMaxBuyAtPrice(); });
    }
    return FilterOverlayAndList(watched, event, nullptr, [this] { PaintOverlay(); });
}

// ---- painting ----

void CWTBuyDlg::paintEvent(QPaintEvent* event)
{
    // The overlay is a child over the form: it is painted with every part of
    // the form that is painted. Asking it for a paint from here would paint
    // the form again beneath it, and so on without end.
    QWidget::paintEvent(event);
}

void CWTBuyDlg::PaintOverlay()
{
    formkit::PaintOrderOverlay(m_overlay, *this, m_title, kBuyTitleRed, IDC_DASH_1, IDC_DASH_2, m_panel);
}

// ---- registration ----

void RegisterBuyForm()
{
    dispatch::RegisterForm<CWTBuyDlg>(dispatch::FormClass::WTBuyDlg);
}
