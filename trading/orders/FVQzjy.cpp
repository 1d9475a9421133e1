/*
 * Drives the form for exercising a warrant, from typed code to order answer. Focus entering the
 * price box starts LookupCode, which clears the old data, picks a fitting shareholder and asks for
 * both the particulars and the quote; their answers fill the fields. OnOrderButton checks and
 * confirms the entry, and SendOrders sends it whole or as a series of pieces. Input and send
 * controls are locked while a particulars query or an order is out, so a path that ends without an
 * answer has to unlock them and clear m_busy itself. The exchange, bond kind and net price mode
 * found by the lookup steer units, settlement price and piece size afterwards.
 */
#include "trading/orders/FVQzjy.h"

#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/OrderPart.h"
#include "trading/formkit/SendControls.h"
#include "trading/formkit/UpDown.h"
#include "trading/orders/WTBuyDlg.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::FormReply;

namespace {

// Timer id of the link check that ticks each second while a split order is out. It must differ
// from the quote timer's id, because OnTimer receives both.
constexpr UINT_PTR kWarrantLinkWatch = 82;
constexpr COLORREF kWarrantTitleRed = RGB(255, 0, 0);

// Codes for which LookupCode returns at once, before it clears a field or sends a query.
bool WarrantNeverLookedUp(const std::string& code)
{
    return code == "000000" || code == "000003" || code == "0003";
}

std::string WarrantField(const COrdicom& rows, int id, int most)
{
    return formkit::DictList::Field(rows, id, most);
}

} // namespace

namespace warrantrules {

// Largest quantity for one piece of a split order. Kinds 0 to 2 take zqVol, other kinds, -1
// included, take gpVol, both counted in ten thousands: kind -1 with gpVol 50 gives 500000. Kind 3
// gives 0, which SendOrders reads as "do not split".
long PieceLimit(int kind, int gpVol, int zqVol)
{
    if (kind == 3)
        return 0;
    // A setting of 0 (or less) would divide by zero and split for ever.
    const long vol = (kind >= 0 && kind <= 2) ? zqVol : gpVol;
    return std::max(vol, 1L) * 10000L;
}

// Highest buying price the price guard accepts, with buyUp as a percentage: a close of 2.00 and a
// buyUp of 5 give 2.00 + 2.00 x 5 x 0.01 = 2.10.
float BuyCeiling(float close, float buyUp)
{
    return close + close * buyUp * 0.01f;
}

} // namespace warrantrules

const formkit::QuotePanelIds& CFVQzjy::QuoteIds()
{
    return formkit::OrderQuoteIds(formkit::QuoteLayout::Exercise);
}

CFVQzjy::CFVQzjy() : formkit::OrderForm(IDD, QuoteIds(), warrantrules::kWarrantViewId)
{
    // Replies find their handler by answer tag. OnErrorReply also tests for 808, so the quote's
    // tag has to be changed in both places.
    Answers<CFVQzjy>({{804, &CFVQzjy::OnOrderAnswer}, {808, &CFVQzjy::OnQuoteAnswer}, {889, &CFVQzjy::OnParticulars}});
    FunctionIdSetting(m_functionId);
    // The comma expression runs Reset and then hands 1 back to the caller, since Reset itself
    // returns nothing.
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return Reset(keepCode, focus), 1; });
    BuildControls();
    // Has to follow BuildControls, which creates the combo box that is wrapped here.
    m_holders = formkit::HolderCombo(m_holderCombo);
    SetFormTag(m_functionId);
}

CFVQzjy::~CFVQzjy()
{
    ForgetForm(GetSafeHwnd());
}

void CFVQzjy::BuildControls()
{
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    auto value = [&](int id, int x, int y, int w) { return PlaceValue(id, x, y, w); };
    const int lx = 16, vx = 92, row = 25;
    // The rows of the left half in their order: a label, then the control.
    enum class Row { Holder, Code, Value, Price, Quantity, Settle };
    // The table's order is the order on screen. Each entry takes 25 pixels from y = 36, so these
    // 14 rows end at 386 and the order button lands at 390; a row added here pushes the button and
    // the bond box down.
    static const struct {
        Row kind;
        int labelId;
        const char16_t* label;
        int id;
    } kRows[] = {
        {Row::Holder, 1563, u"股東代碼:", IDC_HOLDER},      {Row::Code, 1888, u"權證代碼:", IDC_CODE},
        {Row::Value, 1894, u"證券名稱:", IDC_NAME},         {Row::Value, 1893, u"標的證券:", IDC_UNDERLYING},
        {Row::Value, 1101, u"權證類型:", IDC_TYPE},         {Row::Value, 1102, u"行權方式:", IDC_STYLE},
        {Row::Price, 1854, u"行權價格:", IDC_PRICE},        {Row::Value, 1068, u"行權比例:", IDC_RATIO},
        {Row::Value, 1100, u"可用資金:", IDC_FUNDS},        {Row::Value, 1072, u"最大可買:", IDC_MAX},
        {Row::Quantity, 1095, u"買入數量:", IDC_QUANTITY},  {Row::Value, 1103, u"結算方式:", IDC_SETTLE_MODE},
        {Row::Settle, 1013, u"結 算 價:", IDC_SETTLE},      {Row::Value, 1487, u"到期日期:", IDC_EXPIRY},
    };
    int y = 36;
    for (const auto& r : kRows) {
        label(r.labelId, r.label, lx, y, 74);
        switch (r.kind) {
        case Row::Holder: m_holderCombo = Place(r.id, new QComboBox, vx, y, 170, 22); break;
        case Row::Code: m_code = PlaceEdit(r.id, vx, y, 120, 6, "[0-9]*"); break;
        case Row::Value: value(r.id, vx, y, 170); break;
        case Row::Price:
            // The pattern also admits an empty text and a lone dot. Both read as 0 through atof,
            // so OnOrderButton still has to check the price.
            m_price = PlaceEdit(r.id, vx, y, 104, 7, "[0-9]*\\.?[0-9]*");
            Place(IDC_PRICE_SPIN, new CUpDown, vx + 104, y, 16, 22)->SetHandler([this](int d) { OnPriceStep(d); });
            label(1099, u"元", vx + 124, y, 30);
            break;
        case Row::Quantity:
            m_quantity = PlaceEdit(r.id, vx, y, 104, 9, "[0-9]*");
            Place(IDC_QUANTITY_SPIN, new CUpDown, vx + 104, y, 16, 22)
                ->SetHandler([this](int d) { OnQuantityStep(d); });
            label(IDC_UNIT, u"股", vx + 124, y, 30);
            break;
        case Row::Settle:
            value(r.id, vx, y, 100);
            label(1553, u"元", vx + 124, y, 30);
            break;
        }
        y += row;
    }
    y += 4;
    auto* order = Place(IDC_ORDER, new CDlgButton, vx, y, 100, 26);
    order->setText(QString::fromUtf16(u"行權"));
    formkit::PlaceBondBox(*this, QuoteIds(), lx, y + 32);
    formkit::PlaceQuotePanel(*this, QuoteIds(), IDC_DASH_1, IDC_DASH_2, true);
    m_overlay = PlaceOverlay(580, 340);

    // Qt emits textEdited for typing but not for setText, so a code set that way does not move the
    // focus. With gpAutoConfirm on, the sixth digit jumps to the price box, and that focus change
    // is what starts the lookup.
    connect(m_code, &QLineEdit::textEdited, this, [this] {
        RestartIdleTimer();
        if (m_code->text().size() == 6 && g_accountSwitches.gpAutoConfirm)
            FocusItem(IDC_PRICE);
    });
    connect(m_price, &QLineEdit::textEdited, this, [this] { OnPriceEdited(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] {
        RestartIdleTimer();
        formkit::EditQuantity(*this, IDC_QUANTITY, 0, 999999999L, m_lastQuantityText);
    });
    connect(order, &QPushButton::clicked, this, [this] { OnOrderButton(); });
    connect(m_holderCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [](int) { RestartIdleTimer(); });
}

// ---- dispatcher ----

void CFVQzjy::OnInitialUpdate()
{
    if (!FirstShown())
        return;
    ResetCaption();
    formkit::SyncDefaultShareholders();
    Reset(0, 0);
    const formkit::QuotePanelIds& q = QuoteIds();
    ShowItem(q.summaryBox, formkit::FinanceTableAvailable());
    ShowItem(q.summaryText, formkit::FinanceTableAvailable());
    HideQuoteBars(q, IDC_DASH_1, IDC_DASH_2);
    ChooseDisplay(0);
    m_code->setMaxLength(6);
    m_holders.Fill(false);
    // SelectedEntry can be negative when nothing is selected; the session then gets entry 0.
    g_wtSession.SetCurrentShareholder(std::max(m_holders.SelectedEntry(), 0));
    FocusItem(IDC_CODE);
    RestartIdleTimer();
}

void CFVQzjy::showEvent(QShowEvent* event)
{
    // The mock order date is the day the view was first shown.
    if (!m_orderDate)
        m_orderDate = std::time(nullptr);
    FormBase::showEvent(event);
}

// ---- entry ----

std::string CFVQzjy::Code() const
{
    return wtshell::TrimWhite(ItemText(IDC_CODE));
}

// Locks or frees the input fields only. The send controls are switched separately by
// EnableSendControls, so callers that end a wait have to do both.
void CFVQzjy::SetWaiting(bool waiting)
{
    SetInputReady(!waiting);
}

void CFVQzjy::ClearPanel()
{
    m_panel.Clear();
}

// Keeps m_netPrice and the panel's display mode in step. Settle and OnQuoteAnswer go by the flag,
// so change it here and not directly.
void CFVQzjy::ChooseDisplay(int netPrice)
{
    m_netPrice = netPrice ? 1 : 0;
    m_panel.SetNetPriceMode(m_netPrice != 0, false);
}

void CFVQzjy::Reset(int keepCode, int focusCode)
{
    // EmptyEntry must come before ChooseDisplay(0): the settlement field is cleared only if
    // m_netPrice is still set when this argument is evaluated.
    EmptyEntry(keepCode, {IDC_NAME, IDC_MAX, IDC_FUNDS}, m_netPrice ? IDC_SETTLE : 0);
    m_kind = -1;
    // Forgetting the last code makes LookupCode treat the same code, typed again, as a new one and
    // query it afresh.
    m_lastCode.clear();
    ChooseDisplay(0);
    ClearPanel();
    if (focusCode)
        FocusItem(IDC_CODE);
    m_busy = false;
}

// Starts from the list's item, lets SelectShareholderForCode replace it by an entry that suits the
// code, and then moves the list to the result. With no valid item the search starts from a blank
// entry.
void CFVQzjy::ChooseShareholder()
{
    const int entry = m_holders.SelectedEntry();
    m_selected = ShareholderEntry {};
    // The session's count is capped by the array size, so a larger count cannot lead to a read
    // past the end.
    if (entry >= 0 && entry < std::min(g_wtSession.shareholderCount, kMaxShareholders))
        m_selected = g_wtSession.shareholders[entry];
    SelectShareholderForCode(m_selected, Code().c_str(), m_repo);
    m_selectedCode = formkit::EntryCodeText(m_selected);
    if (!m_selectedCode.empty())
        m_holders.SelectByMarket(m_selected.market, m_selectedCode);
    // Remembered after the list was moved, so that LookupCode sees only later changes of the
    // holder as a reason to choose again.
    m_lastHolderText = m_holderCombo->currentText().toStdString();
}

// Runs each time the price box gains focus, so it must be cheap and harmless for a code already
// looked up. Only texts of 4 or 6 characters go further. A text that ExpandTypedCode refuses
// resets the form but keeps what was typed.
void CFVQzjy::LookupCode()
{
    RestartIdleTimer();
    std::string code = Code();
    if (!(code.size() == 4 || code.size() == 6) || WarrantNeverLookedUp(code))
        return;
    if (!ExpandTypedCode(code)) {
        Reset(1, 1);
        return;
    }
    const std::string holderText = m_holderCombo->currentText().toStdString();
    // Same code as before: the typed price and the particulars stay, and nothing is sent. Without
    // this, stepping back into the price box would wipe the price. Only a changed holder text
    // makes the shareholder be chosen anew.
    if (code == m_lastCode) {
        if (holderText != m_lastHolderText)
            ChooseShareholder();
        m_price->selectAll();
        return;
    }
    m_lastHolderText = holderText;
    m_exchange = TakeNewCode(code);
    m_codeMarketType = GetMarketTypeOfCode(code.c_str());
    if (m_codeMarketType == -1)
        m_codeMarketType = m_exchange;
    m_kind = GetBondKindOfCode(code, int16_t(m_exchange));
    // A negative kind is counted in 股 and has no net price. Kind 0 is a bond quoted net, where the
    // settlement price is the price plus interest. Other kinds use a bond unit without net price,
    // and kind 3 also sets m_repo.
    if (m_kind < 0) {
        if (m_bondUnitFlag) {
            m_bondUnitFlag = 0;
            m_unit = 0;
            SetItemText(IDC_UNIT, "股");
        }
        if (m_netPrice)
            ChooseDisplay(0);
        m_repo = 0;
    } else {
        m_bondUnitFlag = 1;
        SetItemText(IDC_UNIT, TakeBondUnit(m_exchange, m_unit));
        if (m_kind != 0) {
            if (m_netPrice)
                ChooseDisplay(0);
            m_repo = m_kind == 3 ? 1 : 0;
        } else if (!m_netPrice) {
            ChooseDisplay(1);
            for (int id : {int(IDC_SETTLE), QuoteIds().fullPrice, QuoteIds().interest})
                SetItemText(id, {});
        }
    }
    SetItemText(IDC_PRICE, {});
    m_lastPriceText.clear();
    for (int id : {int(IDC_NAME), int(IDC_FUNDS), int(IDC_MAX), int(IDC_SETTLE), QuoteIds().fullPrice,
                   QuoteIds().interest})
        SetItemText(id, {});
    m_nameReceived.clear();
    m_panel.ResetSummary();
    ClearPanel();
    formkit::BroadcastStock(formkit::StockDigit(m_exchange), code);
    // Locked before the query goes out. OnParticulars unlocks on all its paths, and OnErrorReply
    // does so when an error comes instead.
    formkit::EnableSendControls(this, 0);
    SetWaiting(true);
    ChooseShareholder();
    // Must follow ChooseShareholder, which may have replaced m_selected. RequestQuote uses this
    // stored market on later refreshes too.
    m_quoteMarketType = m_selected.market;
    m_panel.QuoteAnswered();
    SendMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    // The setting is held between 3 and 100 seconds: 0 gives a timer of 3000 ms, 500 gives 100000
    // ms.
    SetTimer(formkit::kQuoteTimer, UINT(std::clamp(g_tradeSettings.quoteSeconds, 3, 100) * 1000));
    const int sent =
        g_linkState.request
            ? g_linkState.request->SendQueryAvailableQty(GetSafeHwnd(), m_selected.market, m_selectedCode.c_str(),
                                                         code.c_str(), 86, short(m_functionId))
            : 0;
    // Nothing was sent, so no answer will come to lift the lock set above.
    if (sent <= 0) {
        SetWaiting(false);
        formkit::EnableSendControls(this, 1);
    }
}

void CFVQzjy::OnPriceEdited()
{
    if (!TypedPrice())
        return;
    Settle();
}

// Settlement price in net price mode: the price plus the interest from the last quote. A price of
// 101.50 with interest 0.75 gives 102.25. An empty or zero price shows the interest alone, and
// negative interest counts as 0. In other modes the field is left untouched.
void CFVQzjy::Settle()
{
    if (!m_netPrice)
        return;
    const float price = float(std::atof(ItemText(IDC_PRICE).c_str()));
    const double interest = m_interest > 0 ? double(m_interest) : 0.0;
    SetItemText(IDC_SETTLE, formkit::FormatValue(m_priceFormat, price > 0 ? double(price) + interest : interest));
}

void CFVQzjy::OnPriceStep(int delta)
{
    StepEntryPrice(IDC_PRICE, delta);
    // A step changes the box by program, so the settlement price has to be refreshed here and not
    // through OnPriceEdited.
    Settle();
}

void CFVQzjy::OnQuantityStep(int delta)
{
    RestartIdleTimer();
    // One click moves 100 for a code without a bond unit, 1 when m_unit is 1, and 10 for other
    // bond units.
    const long step = !m_bondUnitFlag ? 100 : m_unit == 1 ? 1 : 10;
    formkit::StepQuantity(*this, IDC_QUANTITY, step, 0, 999999999L, delta, m_lastQuantityText);
}

// ---- particulars and quote ----

void CFVQzjy::OnParticulars(const FormReply& r)
{
    // Input is freed before the reply is looked at, so an empty or refused answer leaves the form
    // usable. The send controls are switched on at each exit for the same reason.
    SetWaiting(false);
    if (!r.HasPayload()) {
        formkit::EnableSendControls(this, 1);
        return;
    }
    COrdicom rows(&g_wtDict);
    // The order of the tests matters: the return number and the first line are read only after
    // Open has filled the rows. On failure the fields stay blank, as LookupCode left them.
    if (r.GatewayError() != 0 || !r.Open(rows, 1137) || rows.GetReturnNo() != 0 || rows.MoveToLine(1) != 0) {
        ReleaseRequestSlot();
        formkit::EnableSendControls(this, 1);
        return;
    }
    // Texts as sent, each cut to 255 bytes (the funds to 37).
    static const struct {
        int field, id;
    } kTexts[] = {{177, IDC_TYPE},     {178, IDC_STYLE},  {179, IDC_RATIO}, {184, IDC_SETTLE_MODE},
                  {140, IDC_UNDERLYING}, {209, IDC_SETTLE}, {127, IDC_EXPIRY}, {145, IDC_PRICE},
                  {211, IDC_MAX}};
    for (const auto& t : kTexts)
        SetItemText(t.id, WarrantField(rows, t.field, 255));
    // The price was filled in by program, so the remembered text is brought level with the box,
    // just as LookupCode does when it empties it.
    m_lastPriceText = ItemText(IDC_PRICE);
    SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, std::atof(WarrantField(rows, 301, 37).c_str())));
    ReleaseRequestSlot();
    formkit::EnableSendControls(this, 1);
}

void CFVQzjy::RequestQuote()
{
    // The market is the one fixed at lookup and not that of the list's present item, so changing
    // the holder between refreshes does not redirect the quote.
    AskQuote(Code(), m_quoteMarketType, m_functionId, [this] {
        ClearPanel();
    });
}

void CFVQzjy::OnQuoteAnswer(const FormReply& r)
{
    // Marked answered before the content is checked, so a reply that cannot be opened also ends
    // the pending request.
    m_panel.QuoteAnswered();
    COrdicom rows(&g_wtDict);
    if (!OpenQuoteLine(r, rows)) {
        m_panel.ShowNone(m_lastCode, m_exchange);
        return;
    }
    formkit::QuoteData q;
    formkit::ReadQuoteLine(rows, q);
    m_nameReceived = q.name;
    SetItemText(IDC_NAME, q.name);
    ReleaseRequestSlot();
    // An index outside 0..10 takes the last price (then the close).
    if (TakeProposedPrice(IDC_PRICE, formkit::ProposedPrice(q, g_tradeSettings.buyIndex)))
        m_price->selectAll();
    if (m_netPrice) {
        // Runs after the proposed price was put in the box, and stores the interest first: Settle
        // reads both, and another order would add a stale value.
        m_interest = q.interest;
        Settle();
    }
    PresentQuote(q, m_exchange, m_kind, false, m_netPrice != 0, IDC_NAME);
}

// ---- the order ----

void CFVQzjy::OnOrderButton()
{
    // The checks below run from code to price guard, and the first that fails ends the attempt.
    // Doubts about the shareholder, the price limits and the maximum quantity come later and only
    // add to the warning, so the user may still confirm the order.
    if (!BeginOrder())
        return;
    const std::string code = Code();
    if (!CheckOrderCode(code, "权证"))
        return;
    const std::string priceText = ItemText(IDC_PRICE);
    if (priceText.empty())
        return FailCheck("请输入交易价格!", 64, IDC_PRICE, false);
    const long quantity = std::atol(ItemText(IDC_QUANTITY).c_str());
    if (quantity <= 0)
        return FailCheck("输入的交易数量无效!", 48, IDC_QUANTITY, true);
    const double price = std::atof(priceText.c_str());
    // Written as a negation so that a value that is not a number would fail as well. A lone dot
    // reads as 0 and ends here.
    if (!(price > 0))
        return FailCheck("输入的交易价格无效!", 48, IDC_PRICE, true);
    if (g_tradeSettings.guardOn) {
        const float ceiling = warrantrules::BuyCeiling(float(std::atof(ItemText(QuoteIds().close).c_str())),
                                                       g_tradeSettings.buyUp);
        // Compared in single precision, as the limit was reckoned.
        if (!PriceWithinLimit(true, "买入", double(float(price)), double(ceiling), IDC_PRICE))
            return;
    }
    // The confirmation.
    const int entry = m_holders.SelectedEntry();
    // Chosen again because the holder list may have changed since the lookup. Unlike
    // ChooseShareholder, this leaves the list's item where it is.
    m_selected = ShareholderEntry {};
    if (entry >= 0 && entry < std::min(g_wtSession.shareholderCount, kMaxShareholders))
        m_selected = g_wtSession.shareholders[entry];
    const int found = SelectShareholderForCode(m_selected, code.c_str(), m_repo);
    m_selectedCode = formkit::EntryCodeText(m_selected);
    std::string warning;
    // Both stay: the missing shareholder and the limit warning.
    if (found == -1)
        warning += "没有选择对应市场的股东,";
    // For a QSUID of 4 the limit prices are not compared at all. Otherwise at most one of the two
    // warnings is added.
    if (g_brokerSettings.QSUID != 4) {
        if (std::atof(ItemText(QuoteIds().limitUp).c_str()) < price)
            warning += "买入价格高于涨停价,";
        else if (std::atof(ItemText(QuoteIds().limitDown).c_str()) > price)
            warning += "买入价格低于跌停价,";
    }
    if (std::atol(ItemText(IDC_MAX).c_str()) < quantity)
        warning += "买入数量大于最大可买,";
    if (!warning.empty())
        warning += "交易可能不会成功!";
    formkit::OrderConfirmation c {m_selectedCode, "买入", code, m_nameReceived, m_priceFormat, price};
    // The settlement price is confirmed only in net price mode, which LookupCode sets for bond
    // kind 0 alone. That is why the unit below is then 手 or 张 and cannot be 股.
    c.withSettle = m_netPrice && g_brokerSettings.GZLXXS == 1;
    if (c.withSettle)
        c.settle = std::atof(ItemText(IDC_SETTLE).c_str());
    c.quantity = quantity;
    c.unit = c.withSettle ? (m_unit == 1 ? "手" : "张") : !m_bondUnitFlag ? "股" : m_unit == 1 ? "手" : "张";
    c.warning = warning;
    // On refusal nothing is sent, so no answer handler will clear m_busy; it is done here and the
    // entry is kept.
    if (!Confirm(formkit::OrderConfirmText(c), "交易确认")) {
        FocusItem(IDC_QUANTITY);
        m_busy = false;
        return;
    }
    // The list's item becomes the client's current shareholder, also when
    // the code's market chose another entry for the order.
    if (entry >= 0)
        g_wtSession.SetCurrentShareholder(entry);
    formkit::EnableSendControls(this, 0);
    SetWaiting(true);
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    int sentQuantity = 0, unitKind = 0;
    // Turns the entered quantity into the quantity and unit kind that are sent. A refusal comes
    // after the controls were locked, so they are freed before the message.
    if (!buyrules::SentQuantity(quantity, m_bondUnitFlag, m_unit, sentQuantity, unitKind)) {
        SetWaiting(false);
        formkit::EnableSendControls(this, 1);
        return FailCheck("输入的交易数量无效!", 48, IDC_QUANTITY, true);
    }
    OrderTicket ticket {Code(), m_selected.market, m_selectedCode, float(price), sentQuantity, 86, unitKind, ""};
    if (g_brokerSettings.MOCK)
        ticket.validity = formkit::ValidityText(m_orderDate ? m_orderDate : std::time(nullptr));
    SendOrders(ticket);
}

// Sends the order whole when splitting is off or the quantity fits the limit, and otherwise piece
// by piece without waiting for answers. With a limit of 100000, a quantity of 250000 goes out as
// 100000, 100000 and 50000.
void CFVQzjy::SendOrders(const OrderTicket& ticket)
{
    const int quantity = ticket.quantity;
    auto send = [&](int part) {
        OrderTicket t = ticket;
        t.quantity = part;
        return g_linkState.request ? g_linkState.request->SendOrder(GetSafeHwnd(), t, short(m_functionId)) : 0;
    };
    const long limit = g_tradeSettings.autoSplit
                           ? warrantrules::PieceLimit(m_kind, g_tradeSettings.gpVol, g_tradeSettings.zqVol)
                           : 0;
    if (limit <= 0 || quantity <= limit) {
        // Only a failed send is undone here. After a successful one the form stays locked until
        // OnOrderAnswer or OnErrorReply.
        if (send(quantity) <= 0) {
            SetWaiting(false);
            formkit::EnableSendControls(this, 1);
            Box("买入交易请求提交不成功!", 48);
            m_busy = false;
        }
        return;
    }
    // Rounded up so that the remainder gets its own piece: (250000 + 99999) / 100000 is 3.
    const int pieces = int((quantity + limit - 1) / limit);
    m_lastReason.clear();
    m_outstanding = 0;
    if (!m_series.Begin(pieces)) {
        SetWaiting(false);
        formkit::EnableSendControls(this, 1);
        m_busy = false;
        return;
    }
    SetTimer(kWarrantLinkWatch, 1000);
    long left = quantity;
    while (left > 0) {
        const int piece = int(std::min<long>(left, limit));
        left -= piece;
        // Counted before the send, so that an answer handled while the call is still running finds
        // its piece outstanding. A failed send takes the count back.
        ++m_outstanding;
        if (send(piece) > 0) {
            m_series.Sent();
        } else {
            --m_outstanding;
            m_series.NotSent();
        }
        // The series can have ended during the send; going on would send pieces that belong to no
        // series.
        if (!m_series.Running())
            return;
        // With the link gone the remaining pieces are not tried. AbandonSplit closes the series
        // and reports what was reached.
        if (!formkit::LinkConnected()) {
            AbandonSplit();
            return;
        }
    }
    m_series.AllSent();
    if (m_series.SentCount() == 0) {
        // Nothing went out: no answer will end the series.
        KillTimer(kWarrantLinkWatch);
        m_series.Abandon();
        SetWaiting(false);
        formkit::EnableSendControls(this, 1);
        Box("自动分仓买入交易请求提交不成功!", 48);
        m_busy = false;
        return;
    }
    // If the answers to all the pieces arrived while the loop was still sending, no later answer
    // would end the series, so it is tried once more here.
    if (m_series.TryEnd())
        FinishSplit();
}

void CFVQzjy::OnOrderAnswer(const FormReply& r)
{
    // While a series runs, an order answer belongs to one of its pieces: it is counted and gets no
    // message of its own.
    if (m_series.Running()) {
        OnPieceAnswer(r);
        return;
    }
    SetWaiting(false);
    const bool succeeded = ShowOrderAnswer(r, 203, "买入交易请求不成功!", 48, m_selectedCode);
    // With the clean setting a success empties the form, and Reset clears m_busy. A failure keeps
    // the entry so that it can be corrected and sent again.
    if (succeeded && g_clientConfig.clean)
        Reset(0, 1);
    else
        m_busy = false;
    formkit::EnableSendControls(this, 1);
}

void CFVQzjy::OnPieceAnswer(const FormReply& r)
{
    if (m_outstanding > 0)
        --m_outstanding;
    // A failed piece's reason goes into m_lastReason, which holds a single text, so FinishSplit
    // shows one reason even if several pieces failed.
    m_series.Counted(formkit::TakeSeriesOrderAnswer(r, m_lastReason));
    if (m_series.TryEnd())
        FinishSplit();
}

void CFVQzjy::AbandonSplit()
{
    // Reached from the link timer and from the sending loop. Abandon's result decides whether
    // FinishSplit runs, which keeps the summary from being shown for a series it did not end.
    if (m_series.Abandon())
        FinishSplit();
}

// Common end of a series: stops the link timer, frees the controls and shows one summary. A single
// failed piece is enough for the warning form, which keeps the entry; only a full success may
// reset it.
void CFVQzjy::FinishSplit()
{
    KillTimer(kWarrantLinkWatch);
    m_outstanding = 0;
    SetWaiting(false);
    char text[128];
    if (m_series.FailedCount() > 0) {
        // The buffer holds just the sentence with the count. The broker's reason has no known
        // length and is therefore joined as a string.
        std::snprintf(text, sizeof(text), "自动分仓买入交易请求提交有%d次成功.", m_series.SucceededCount());
        Box(std::string(text) + formkit::BrokerJoint("\r\n\r\n证券系统返回的原因:", ",\r\n\r\n") + m_lastReason, 48);
        m_busy = false;
    } else {
        std::snprintf(text, sizeof(text), "自动分仓买入交易请求提交成功,成功次数%d", m_series.SucceededCount());
        Box(text, 64, "提交成功");
        if (g_clientConfig.clean)
            Reset(0, 1);
        else
            m_busy = false;
    }
    formkit::EnableSendControls(this, 1);
}

// ---- messages ----

void CFVQzjy::OnErrorReply()
{
    if (m_series.Running()) {
        // The piece out gets no answer now: it counts as failed (an error
        // of a quote asked meanwhile is not the piece's).
        const int tag = ReadReplyHeader(g_linkState.lastReplyHeader).answerTag;
        if (m_outstanding > 0 && tag != 808) {
            --m_outstanding;
            m_lastReason = g_linkState.lastErrorText;
            m_series.Failed();
            if (m_series.TryEnd())
                FinishSplit();
        }
        return;
    }
    // The error came in place of the particulars or of a single order's answer, whose handler will
    // not run now, so the lock is lifted here. The entry stays as typed.
    if (Waiting()) {
        SetWaiting(false);
        formkit::EnableSendControls(this, 1);
    }
    m_busy = false;
    if (!m_panel.QuoteDue())
        m_panel.QuoteAnswered();
}

void CFVQzjy::OnTimer(UINT_PTR id)
{
    // The link watch sees each tick first, and a tick it does not take goes on to the quote timer.
    // If the watch gives the series up, AbandonSplit reports it.
    if (!WatchTick(id, kWarrantLinkWatch, m_series.Running(), [this] { AbandonSplit(); }))
        QuoteTick(id);
}

LRESULT CFVQzjy::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgActivate:
        FocusItem(IDC_CODE);
        return 0;
    case formkit::kMsgMarketFilter:
        // wParam carries a market and is unsigned, so it is cast before the comparison with -1,
        // which stands for no market.
        if (lParam == 1 && int(wParam) != -1) {
            const std::string code = Code();
            const int current = m_holders.SelectedEntry();
            const bool fits = current >= 0 && current < std::min(g_wtSession.shareholderCount, kMaxShareholders) &&
                              g_wtSession.shareholders[current].market == int(wParam);
            // The user's own item stays if it already belongs to the market and a code is entered.
            // Otherwise the list moves to an entry of that market.
            if (!fits || code.empty())
                m_holders.SelectByMarket(int(wParam), {});
            g_wtSession.SetCurrentShareholder(std::max(m_holders.SelectedEntry(), 0));
            // Stored so that the next LookupCode does not take this change of the list for one
            // made by the user.
            m_lastHolderText = m_holderCombo->currentText().toStdString();
        }
        return 0;
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys and painting ----

bool CFVQzjy::OnFormKey(int id, QKeyEvent* event)
{
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    // Tab and Backtab do the same: holder to code, code to price, order button to holder. From
    // other controls, the price box included, the focus goes to the code.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        FocusItem(id == IDC_HOLDER ? IDC_CODE : id == IDC_CODE ? IDC_PRICE : id == IDC_ORDER ? IDC_HOLDER : IDC_CODE,
                  true);
        return true;
    }
    // Completed before the focus moves on, because entering the price box starts the lookup with
    // the text found there. The Down key moves on without completing the code.
    if (enter && id == IDC_CODE)
        formkit::CompleteShortCode(*this, IDC_CODE, Code());
    if (enter || down) {
        switch (id) {
        case IDC_CODE: FocusItem(IDC_PRICE, true); return true;
        case IDC_PRICE: FocusItem(IDC_QUANTITY, true); return true;
        // Down submits from the quantity box just as Enter does. On the order button itself only
        // Enter submits, and Down is reported as not handled.
        case IDC_QUANTITY: OnOrderButton(); return true;
        case IDC_HOLDER: FocusItem(IDC_CODE, true); return true;
        case IDC_ORDER:
            if (enter)
                OnOrderButton();
            return enter;
        default: return false;
        }
    }
    if (key == Qt::Key_Up) {
        switch (id) {
        case IDC_CODE: FocusItem(IDC_HOLDER); return true;
        case IDC_HOLDER: return true;
        case IDC_PRICE: FocusItem(IDC_CODE, true); return true;
        case IDC_QUANTITY: FocusItem(IDC_PRICE, true); return true;
        default: return false;
        }
    }
    return false;
}

bool CFVQzjy::eventFilter(QObject* watched, QEvent* event)
{
    // The one trigger of the lookup, whether the focus came by key, mouse or the sixth digit. The
    // zero timer puts it off to the event loop, so the focus change is finished before LookupCode
    // alters and locks the fields.
    if (watched == m_price && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] { LookupCode(); });
    return FilterOverlayAndList(watched, event, nullptr, [this] { PaintOverlay(); });
}

void CFVQzjy::PaintOverlay()
{
    formkit::PaintOrderOverlay(m_overlay, *this, "权 证 行 权", kWarrantTitleRed, IDC_DASH_1, IDC_DASH_2, m_panel);
}

void RegisterWarrantViewForm()
{
    dispatch::RegisterForm<CFVQzjy>(dispatch::FormClass::Qzjy);
}
