/*
 * Sells one code, or lends on a repo code, through several shareholder accounts in one batch: the
 * same quantity for a range of accounts, a total spread over them, or amounts dealt out in
 * CBatchHolderDlg. ApplyCode runs when the price edit gains the focus and asks for quote, funds
 * and maximum, whose replies fill the form. OnOrderButton checks the entry, builds a run of
 * allotments and passes it to SendBatch; OnOrderAnswer counts the replies until EndBatch reports
 * and reloads the positions. The list's revaluation uses the same m_series, so m_seriesKind tells
 * which of the two runs. m_listReady, m_listClick and m_busy lock the form meanwhile, and a path
 * that sets a lock needs one that releases it.
 */
#include "trading/orders/WTSellLots.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "platform/gdi/Gdi.h"
#include "platform/ini/Profile.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/OrderPart.h"
#include "trading/formkit/SendControls.h"
#include "trading/formkit/UpDown.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/orders/WTSellDlg.h"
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
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::FormReply;

namespace {

// The watch over a batch whose answers stop coming because the link went.
constexpr UINT_PTR kLotsLinkWatch = 129;
constexpr COLORREF kLotsTitleGreen = RGB(0, 128, 0);

// Indexed by the mode number: the combo box index goes straight to SetMode and into the PLFSS
// setting, so reordering these names would change what a stored setting selects.
const char* const kLotsModeNames[3] = {"均量卖出", "总量卖出", "选择股东"};

// ApplyCode tests the text as typed, before ExpandTypedCode, which is why a four-character form
// stands beside the six-character ones.
bool LotsNeverLookedUp(const std::string& code)
{
    return code == "000000" || code == "000003" || code == "0003";
}

} // namespace

namespace sellrules {

// A stored mode outside 0 to 2 falls back to 0, so 3 gives 0. SetMode alone would clamp it to 2,
// hence the setting passes through here first.
int ModeOfSetting(int plfss)
{
    return plfss < 0 || plfss >= 3 ? 0 : plfss;
}

// Deals total out greedily in the order of the session's shareholder table: an account of the
// market type gets at most kRepoLendingPart, and the rest goes on to the next. Two and a half
// parts over three matching accounts give two full parts and a half one. The run ends when the
// total or the table is used up, so its sum can be below total; it is empty if no account matches.
std::vector<Allotment> RepoLendingRun(int marketType, long total)
{
    std::vector<Allotment> run;
    const int n = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < n && total >= 1; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // An entry without a code text ends the table, even if shareholderCount is larger.
        if (formkit::EntryCodeText(e).empty())
            break;
        if (e.market != marketType)
            continue;
        const long part = std::min(total, kRepoLendingPart);
        run.push_back({i, formkit::EntryCodeText(e), part});
        total -= part;
    }
    return run;
}

// A blank field means the figure is unknown. Callers ask this before comparing, because atof would
// read the blank as 0 and a price would then seem to lie above the limit.
bool LimitShown(const std::string& text)
{
    return !wtshell::TrimWhite(text).empty();
}

} // namespace sellrules

// ---- construction ----

const formkit::QuotePanelIds& CWTSellLots::QuoteIds()
{
    return formkit::OrderQuoteIds(formkit::QuoteLayout::Lots);
}

// The position list control does not exist yet when the members are built, so m_positions starts
// with a null list and is replaced once BuildControls has made the control.
CWTSellLots::CWTSellLots()
    : formkit::OrderForm(IDD, QuoteIds(), 3003), m_positions(nullptr, 1115, 50)
{
    // Ties reply tags to handlers. Tag 808 is the quote of the entered code and 814 that of a list
    // row, as OnErrorReply also relies on when it tells quote errors from order errors.
    Answers<CWTSellLots>({{803, &CWTSellLots::OnMaxAnswer}, {804, &CWTSellLots::OnOrderAnswer},
                          {805, &CWTSellLots::OnPositionAnswer}, {808, &CWTSellLots::OnQuoteAnswer},
                          {814, &CWTSellLots::OnRowQuoteAnswer}});
    FunctionIdSetting(m_functionId);
    // ClearEntry returns nothing; the comma expression gives the call a result of 1.
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    BuildControls();
    m_positions = formkit::DictList(m_list, 1115, 50);
    SetFormTag(m_functionId);
}

CWTSellLots::~CWTSellLots()
{
    ForgetForm(GetSafeHwnd());
}

// Controls are placed from top to bottom at the running RowY, so the order of the calls is the
// layout. Place, PlaceLabel and PlaceEdit leave RowY where it is, which lets the start number and
// the account count share one row before SkipRows moves on.
void CWTSellLots::BuildControls()
{
    PlaceLabel(0, u"批量方式:", kCaptionX, RowY(), 74);
    m_modeBox = Place(IDC_MODE, new QComboBox, kFieldX, RowY(), 170, 22);
    SkipRows(kRowStep);
    CodeRow(0, u"證券代碼:", IDC_CODE);
    ValueRow(0, u"證券名稱:", IDC_NAME, 170);
    PriceRow(IDC_PRICE_LABEL, u"賣出價格:", IDC_PRICE, "[0-9]*\\.?[0-9]*", IDC_PRICE_SPIN,
             [this](int d) { OnPriceStep(d); }, 0);
    ValueRow(0, u"可用資金:", IDC_FUNDS, 170);
    PlaceLabel(IDC_START_LABEL, u"起始序號:", kCaptionX, RowY(), 74);
    auto* start = PlaceEdit(IDC_START, kFieldX, RowY(), 60, 4, "[0-9]*");
    PlaceLabel(IDC_COUNT_LABEL, u"帳號數:", 160, RowY(), 60);
    auto* count = PlaceEdit(IDC_COUNT, 222, RowY(), 60, 4, "[0-9]*");
    SkipRows(kRowStep);
    ValueRow(IDC_MAX_LABEL, u"最大可賣:", IDC_MAX, 100, IDC_MAX_UNIT, u"股");
    ValueRow(IDC_AVERAGE_LABEL, u"平均可賣:", IDC_AVERAGE, 100, IDC_AVERAGE_UNIT, u"股");
    QuantityRow(IDC_QUANTITY_LABEL, u"單筆賣量:", IDC_QUANTITY, IDC_QUANTITY_SPIN,
                [this](int d) { OnQuantityStep(d); }, IDC_QUANTITY_UNIT, u"股");
    m_date = DateRow(IDC_DATE_LABEL, IDC_DATE);
    // The order button stands behind the settlement price.
    auto* order = OrderButton(IDC_ORDER, u"下  單", 186);
    ValueRow(IDC_SETTLE_LABEL, u"結 算 價:", IDC_SETTLE, 60, IDC_SETTLE_UNIT, u"元", kFieldX + 64, 20);
    SkipRows(4);
    formkit::PlaceBondBox(*this, QuoteIds(), kCaptionX, RowY());
    formkit::PlaceQuotePanel(*this, QuoteIds(), IDC_DASH_1, IDC_DASH_2, true);

    // The geometry is provisional; LayOut puts the list under the lowest of the boxes above it.
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 400, 780, 200);
    m_overlay = PlaceOverlay(580, 340);
    // Mouse events of a scrolling list go to its viewport, so the filter has to sit there for
    // eventFilter to see them.
    m_list->viewport()->installEventFilter(this);
    SetReportList(m_list);

    // The names are added before currentIndexChanged is connected. Adding the first one moves the
    // index from -1 to 0, and a connected SetMode would then write 0 over the stored PLFSS before
    // OnInitialUpdate reads it.
    for (const char* name : kLotsModeNames)
        m_modeBox->addItem(wtshell::DisplayText(name));
    // textEdited fires for typing only, not for text set by the program, so handlers such as
    // OnStartEdited can write the field back without calling themselves.
    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeEdited(); });
    connect(m_price, &QLineEdit::textEdited, this, [this] { OnPriceEdited(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { OnQuantityEdited(); });
    connect(start, &QLineEdit::textEdited, this, [this] { OnStartEdited(); });
    connect(count, &QLineEdit::textEdited, this, [this] { OnCountEdited(); });
    connect(order, &QPushButton::clicked, this, [this] { OnOrderButton(); });
    connect(m_modeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        RestartIdleTimer();
        SetMode(i);
    });
    // Unlike textEdited, this signal also fires when the program sets the date, as ClearEntry
    // does, so m_validity follows the control in both cases.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& t) {
        RestartIdleTimer();
        m_validity = t.toSecsSinceEpoch();
    });
}

void CWTSellLots::LayOut()
{
    // Outside mock trading the settlement row and the order button take the
    // place of the date, the bond box follows them up.
    if (!g_brokerSettings.MOCK) {
        const QWidget* dateLabel = item(IDC_DATE_LABEL);
        const QWidget* date = item(IDC_DATE);
        // Taken before the button is moved below. The date row lies above the button, so dy is
        // negative and adding it lifts the bond box by the height the button gains.
        const int dy = date->y() - item(IDC_ORDER)->y();
        item(IDC_SETTLE_LABEL)->move(dateLabel->pos());
        item(IDC_SETTLE)->move(date->pos());
        item(IDC_SETTLE_UNIT)->move(item(IDC_SETTLE_UNIT)->x(), dateLabel->y());
        item(IDC_ORDER)->move(item(IDC_ORDER)->x(), date->y());
        for (int id : {1690, 1678, 1607, 1679, 1078})
            if (QWidget* w = item(id))
                w->move(w->x(), w->y() + dy);
    }
    // The list starts below the lowest of bond box, order button and quote panel, and gets at
    // least 600 by 120. With a form height of 500 and top at 380, 117 would remain, so it is made
    // 120 high.
    const int top = std::max({item(1690)->geometry().bottom(), item(IDC_ORDER)->geometry().bottom(),
                              item(QuoteIds().group)->geometry().bottom()});
    m_list->setGeometry(0, top + 2, std::max(width(), 600), std::max(height() - top - 3, 120));
}

// The top edge stays where LayOut put it; only width and height follow the form, the height never
// below 40.
void CWTSellLots::OnFormSize(int width, int height)
{
    m_list->setGeometry(0, m_list->y(), width, std::max(height - m_list->y() - 1, 40));
}

// ---- dispatcher ----

void CWTSellLots::OnInitialUpdate()
{
    // Later calls do nothing, so an entry in progress survives when the form is shown again.
    if (!FirstShown())
        return;
    ResetCaption();
    formkit::SyncDefaultShareholders();
    const formkit::QuotePanelIds& q = QuoteIds();
    HideQuoteBars(q, IDC_DASH_1, IDC_DASH_2);
    ShowNetPriceRows(1);
    // Without an ini path the mode is 0. SetMode then writes the accepted value back, so a setting
    // out of range is also corrected in the ini.
    const int plfss = g_clientConfig.newmodemIni.empty()
                          ? 0
                          : int(GetPrivateProfileIntA("OTHER", "PLFSS", 0, g_clientConfig.newmodemIni.c_str()));
    // The mode has to be set before ClearEntry, which empties the account range only in the equal
    // mode.
    SetMode(sellrules::ModeOfSetting(plfss));
    ClearEntry(0, 1);
    ShowItem(q.summaryBox, formkit::FinanceTableAvailable());
    ShowItem(q.summaryText, formkit::FinanceTableAvailable());
    if (g_brokerSettings.MOCK) {
        SetDateCtrlRange(m_date);
    } else {
        for (int id : {int(IDC_DATE), int(IDC_DATE_LABEL)}) {
            EnableItem(id, false);
            ShowItem(id, false);
        }
    }
    // The reference stays fixed from here on: ClearEntry returns the date to it, and OnOrderButton
    // refuses a validity that lies before it in mock trading.
    m_reference = m_validity = std::time(nullptr);
    m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_reference));
    m_code->setMaxLength(6);
    for (int id : {int(IDC_SETTLE_LABEL), int(IDC_SETTLE), int(IDC_SETTLE_UNIT)})
        ShowItem(id, false);
    LayOut();
    formkit::SetUpFormList(m_list, GetSafeHwnd(), "股份查询");
    SetupPositionColumns();
    RestartIdleTimer();
    FocusItem(IDC_CODE);
}

// ---- entry ----

std::string CWTSellLots::Code() const
{
    return wtshell::TrimWhite(ItemText(IDC_CODE));
}

// Takes a mode from the combo box or from the setting, clamps it to 0..2, enables the range fields
// for the equal mode only and stores the choice.
void CWTSellLots::SetMode(int mode)
{
    m_mode = std::clamp(mode, 0, 2);
    // Signals are blocked while the box is brought into line, otherwise currentIndexChanged would
    // call SetMode again.
    if (m_modeBox->currentIndex() != m_mode) {
        m_modeBox->blockSignals(true);
        m_modeBox->setCurrentIndex(m_mode);
        m_modeBox->blockSignals(false);
    }
    for (int id : {int(IDC_START), int(IDC_COUNT), int(IDC_AVERAGE), int(IDC_START_LABEL), int(IDC_COUNT_LABEL),
                   int(IDC_AVERAGE_LABEL)})
        EnableItem(id, m_mode == kEqual);
    // The quantity label depends on mode and lending together, so it is renewed on a mode change.
    // The argument is inverted: 0 stands for lending.
    SetRepoLabels(m_lending ? 0 : 1);
    if (!g_clientConfig.newmodemIni.empty())
        WritePrivateProfileStringA("OTHER", "PLFSS", std::to_string(m_mode).c_str(),
                                   g_clientConfig.newmodemIni.c_str());
}

// Switches the lending state itself and not only the wording: 0 sets m_lending, anything else
// clears it. RecalcRepoMaximum, the checks and the building of the run all go by that flag.
void CWTSellLots::SetRepoLabels(int sell)
{
    m_lending = sell ? 0 : 1;
    const bool lend = m_lending != 0;
    SetItemText(IDC_QUANTITY_LABEL, m_mode == kEqual ? (lend ? "单笔融券:" : "单笔卖量:")
                                                     : (lend ? "融券总量:" : "卖出总量:"));
    SetItemText(IDC_PRICE_LABEL, lend ? "融券价格:" : "卖出价格:");
    SetItemText(IDC_MAX_LABEL, lend ? "最大可融:" : "最大可卖:");
    SetItemText(IDC_AVERAGE_LABEL, lend ? "平均可融:" : "平均可卖:");
}

// The argument says hide, so 1 turns the net price mode off. While it is on, UpdateSettlement
// keeps the settlement price current.
void CWTSellLots::ShowNetPriceRows(int hide)
{
    m_netPrice = hide ? 0 : 1;
    m_panel.SetNetPriceMode(m_netPrice != 0, g_brokerSettings.GZLXXS == 1);
}

void CWTSellLots::ShowUnits(const char* unit)
{
    for (int id : {int(IDC_QUANTITY_UNIT), int(IDC_MAX_UNIT), int(IDC_AVERAGE_UNIT)})
        SetItemText(id, unit);
}

void CWTSellLots::ClearQuote()
{
    m_panel.Clear();
}

// Empties what belongs to the previous code before the replies for a new one arrive, so no old
// name, funds or maximum stands beside it. The typed code and quantity stay.
void CWTSellLots::ClearCodeInfo()
{
    for (int id : {int(IDC_NAME), int(IDC_FUNDS), int(IDC_AVERAGE), int(IDC_MAX), int(IDC_SETTLE), 1607, 1078})
        SetItemText(id, {});
    m_panel.ResetSummary();
    ClearQuote();
}

// Resets the form for a new order. A nonzero keepCode leaves the code text in place, and a nonzero
// focusCode puts the focus on it. The quote timer is stopped first, so no further tick asks for a
// quote on an emptied entry.
void CWTSellLots::ClearEntry(int keepCode, int focusCode)
{
    KillTimer(formkit::kQuoteTimer);
    for (int id : {int(IDC_PRICE), int(IDC_QUANTITY), int(IDC_AVERAGE)})
        SetItemText(id, {});
    if (m_mode == kEqual) {
        SetItemText(IDC_START, {});
        SetItemText(IDC_COUNT, {});
    }
    if (!keepCode)
        SetItemText(IDC_CODE, {});
    for (int id : {int(IDC_NAME), int(IDC_FUNDS), int(IDC_MAX)})
        SetItemText(id, {});
    m_lastPriceText.clear();
    m_lastQuantityText.clear();
    m_bondKind = -1;
    if (m_netPrice)
        SetItemText(IDC_SETTLE, {});
    m_panel.ResetSummary();
    // Before OnInitialUpdate has taken the reference time there is no date to return to.
    if (m_reference) {
        m_validity = m_reference;
        m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_reference));
    }
    // ApplyCode skips a code equal to m_lastCode. Forgetting it here makes the same code, typed
    // again, be looked up afresh.
    m_lastCode.clear();
    ShowNetPriceRows(1);
    ClearQuote();
    if (focusCode)
        FocusItem(IDC_CODE);
    // EndBatch relies on this line after a successful batch that clears the form, since only its
    // other branch resets m_busy itself.
    m_busy = false;
}

// Ends the lock OnListPick sets while a picked row is being looked up. It does nothing when no
// pick is pending, so lookups of typed codes may call it on their way out as well.
void CWTSellLots::ReleaseHandOver()
{
    if (!m_lookupPending)
        return;
    m_lookupPending = false;
    m_listClick = true;
}

void CWTSellLots::BroadcastStock()
{
    formkit::BroadcastStock(formkit::StockDigit(m_market), m_lastCode);
}

// Looks up the code in the entry: classifies it, adapts units, net price rows and lending to its
// kind, clears the old figures, chooses the shareholder and asks for quote and maximum. A pick
// from the list waits on this lookup, so the early exits release it too.
void CWTSellLots::ApplyCode()
{
    std::string code = Code();
    if (!(code.size() == 4 || code.size() == 6) || LotsNeverLookedUp(code) || !ExpandTypedCode(code)) {
        ReleaseHandOver();
        return;
    }
    // An unchanged code costs no new request; the price is only selected for overtyping.
    if (code == m_lastCode) {
        ReleaseHandOver();
        m_price->selectAll();
        return;
    }
    m_market = TakeNewCode(code);
    // A negative kind means the code is no bond. Kind 0 gets the net price rows and kind 3 turns
    // lending on.
    m_bondKind = GetBondKindOfCode(code, int16_t(m_market));
    if (m_bondKind >= 0) {
        m_bondFlag = 1;
        ShowUnits(TakeBondUnit(m_market, m_bondUnit));
        // The rows are switched only on a change of state, and the values left from the earlier
        // code are blanked when they come into use.
        if (m_bondKind == 0 && !m_netPrice) {
            ShowNetPriceRows(0);
            for (int id : {int(IDC_SETTLE), 1607, 1078})
                SetItemText(id, {});
        } else if (m_bondKind != 0 && m_netPrice) {
            ShowNetPriceRows(1);
        }
        if (m_bondKind == 3 && !m_lending)
            SetRepoLabels(0);
    } else {
        // Coming from a bond, the unit goes back to shares; without this OnQuantityStep and the
        // order would keep counting in the bond's unit.
        if (m_bondFlag) {
            m_bondFlag = 0;
            m_bondUnit = 0;
            ShowUnits("股");
        }
        if (m_netPrice)
            ShowNetPriceRows(1);
    }
    // Leaving a repo code for any other kind has to end lending, or the wording and the maximum
    // would stay those of a loan.
    if (m_bondKind != 3 && m_lending)
        SetRepoLabels(1);
    // A prefix test: a code such as 580001 sets the flag. OnOrderButton then skips the price limit
    // warnings unless the quote itself brings limits.
    m_noLimit = code.rfind("58", 0) == 0 || code.rfind("03", 0) == 0 || code.rfind("08", 0) == 0;
    SetItemText(IDC_PRICE, {});
    m_lastPriceText.clear();
    ClearCodeInfo();
    m_nameReceived.clear();
    BroadcastStock();
    // Locks the list until OnMaxAnswer opens it again; the failure branch at the end does so if no
    // request went out.
    EnablePositionList(0);
    ShareholderEntry entry = formkit::ChosenShareholder();
    SelectShareholderForCode(entry, code.c_str(), m_lending);
    // The chosen shareholder is kept for the requests that follow. In the total mode SendBatch
    // sends with this market type, and other modes replace the entry account by account.
    m_orderEntry = entry;
    m_orderMarketType = entry.market;
    m_panel.QuoteAnswered();
    SendMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    // The interval is held to 3..100 seconds: a setting of 1 gives 3000 ms, one of 200 gives
    // 100000 ms.
    SetTimer(formkit::kQuoteTimer, UINT(std::clamp(g_tradeSettings.quoteSeconds, 3, 100) * 1000));
    const std::string holder = formkit::EntryCodeText(m_orderEntry);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryMaxTradable(GetSafeHwnd(), m_orderMarketType, holder.c_str(),
                                                                     code.c_str(), 1, short(m_functionId), 0, 71)
                         : 0;
    // With no request out, OnMaxAnswer will not come, so the list, the send controls and a pending
    // pick are released here instead.
    if (sent <= 0) {
        EnablePositionList(1);
        formkit::EnableSendControls(this, 1);
        ReleaseHandOver();
    }
}

void CWTSellLots::OnCodeEdited()
{
    RestartIdleTimer();
    const std::string code = m_code->text().toStdString();
    if (code.size() == 6)
        m_noLimit = code.rfind("58", 0) == 0 || code.rfind("03", 0) == 0 || code.rfind("08", 0) == 0;
    // With automatic confirmation a sixth character moves the focus to the price, whose FocusIn
    // event starts ApplyCode. If the price already has the focus no such event would follow, so
    // the lookup is called directly.
    if (code.size() == 6 && g_accountSwitches.gpAutoConfirm) {
        if (m_price->hasFocus())
            ApplyCode();
        else
            FocusItem(IDC_PRICE);
    }
}

// Settlement is the price plus the interest held in m_interest: 101.50 with interest 1.23 shows
// 102.73. An empty or zero price shows the interest alone.
void CWTSellLots::UpdateSettlement()
{
    if (!m_netPrice)
        return;
    const float price = float(std::atof(ItemText(IDC_PRICE).c_str()));
    SetItemText(IDC_SETTLE,
                formkit::FormatValue(m_priceFormat, price > 0 ? double(price) + m_interest : double(m_interest)));
}

// A changed price also changes the settlement and, when lending, the maximum, because the price
// there is the rate the maximum is reckoned from.
void CWTSellLots::OnPriceEdited()
{
    if (!TypedPrice())
        return;
    UpdateSettlement();
    if (m_lending)
        RecalcRepoMaximum();
}

void CWTSellLots::OnQuantityEdited()
{
    RestartIdleTimer();
    formkit::EditQuantity(*this, IDC_QUANTITY, 0, 999999999L, m_lastQuantityText);
}

// Writing the number back drops leading zeros, so 007 becomes 7. An empty field is left empty so
// that it can be cleared.
void CWTSellLots::OnStartEdited()
{
    RestartIdleTimer();
    const std::string text = ItemText(IDC_START);
    if (!text.empty())
        SetItemText(IDC_START, std::to_string(std::atol(text.c_str())));
}

// Unlike the start number, an emptied count is written back as 0. The average is then blank, as it
// is for a count below 1.
void CWTSellLots::OnCountEdited()
{
    RestartIdleTimer();
    const std::string text = ItemText(IDC_COUNT);
    const long count = std::atol(text.c_str());
    SetItemText(IDC_COUNT, std::to_string(count));
    if (text.empty() || count < 1)
        SetItemText(IDC_AVERAGE, {});
    else
        UpdateAverageSellable();
}

// Whole division of the maximum by the number of accounts: 1000 over 3 shows 333. A result of 0,
// such as 2 over 3, is shown as blank, and OnOrderButton compares nothing with a blank average.
void CWTSellLots::UpdateAverageSellable()
{
    const long count = std::atol(ItemText(IDC_COUNT).c_str());
    const long max = std::atol(ItemText(IDC_MAX).c_str());
    const long average = count > 0 ? max / count : 0;
    SetItemText(IDC_AVERAGE, max != 0 && average > 0 ? std::to_string(average) : std::string());
}

void CWTSellLots::OnPriceStep(int delta)
{
    StepEntryPrice(IDC_PRICE, delta);
    UpdateSettlement();
    if (m_lending)
        RecalcRepoMaximum();
}

void CWTSellLots::OnQuantityStep(int delta)
{
    RestartIdleTimer();
    // One step is 100 shares; for bonds it is 1 when the unit is 1 and 10 otherwise.
    const long step = !m_bondFlag ? 100 : m_bondUnit == 1 ? 1 : 10;
    formkit::StepQuantity(*this, IDC_QUANTITY, step, 0, 999999999L, delta, m_lastQuantityText);
}

// Works out how much can be lent from the funds, the rate in the price field and the term. Funds
// and term come with OnMaxAnswer and a proposed rate with OnQuoteAnswer; both call this, so the
// result is right whichever reply comes last.
void CWTSellLots::RecalcRepoMaximum()
{
    if (!m_lending)
        return;
    const double rate = std::atof(ItemText(IDC_PRICE).c_str());
    // Without a rate nothing can be reckoned, and the maximum shown stays as it is; a negative
    // result below is dropped in the same way.
    if (rate == 0)
        return;
    const double funds = std::atof(ItemText(IDC_FUNDS).c_str());
    const long most = RepoMaxQuantity(funds, rate, m_repoTerm, GetExchangeOfCode(Code().c_str()) == 1,
                                      m_bondFlag && m_bondUnit == 1);
    if (most < 0)
        return;
    SetItemText(IDC_MAX, std::to_string(most));
    // The average is derived from the maximum and has to follow it once a count is entered.
    if (std::atol(ItemText(IDC_COUNT).c_str()) > 0)
        UpdateAverageSellable();
}

// ---- quote, funds and maximum ----

void CWTSellLots::RequestQuote()
{
    AskQuote(Code(), m_orderMarketType, m_functionId, [this] {
        ReleaseHandOver();
        ClearQuote();
    });
}

void CWTSellLots::OnQuoteAnswer(const FormReply& r)
{
    m_panel.QuoteAnswered();
    // Done before the quote is read, so that an unreadable answer also frees the list for the next
    // pick.
    ReleaseHandOver();
    formkit::QuoteData q;
    if (!ReadQuoteAnswer(r, IDC_NAME, m_market, q))
        return;
    // An index outside 0..10 takes the last price (then the close).
    if (TakeProposedPrice(IDC_PRICE, formkit::ProposedPrice(q, g_tradeSettings.sellIndex))) {
        m_price->selectAll();
        // Price and interest are taken from the same quote, so the settlement does not mix two of
        // them.
        if (m_netPrice)
            m_interest = q.interest;
        if (m_lending)
            RecalcRepoMaximum();
    }
    if (m_netPrice) {
        // A later quote fills in the interest only if none is held yet and it exceeds 0.001; an
        // interest already in use is not replaced here.
        if (q.interest > 0.001f && !(m_interest > 0))
            m_interest = q.interest;
        UpdateSettlement();
    }
    PresentQuote(q, m_market, m_bondKind, m_noLimit != 0, m_netPrice != 0, IDC_NAME);
}

void CWTSellLots::OnMaxAnswer(const FormReply& r)
{
    // Opened whether or not the answer can be read, since ApplyCode locked the list for this one
    // reply.
    EnablePositionList(1);
    COrdicom rows(&g_wtDict);
    if (r.OpenFirstLine(rows, 1125)) {
        // Field 301 may be sent longer than a number needs: 37 characters.
        const double funds = std::atof(formkit::DictList::Field(rows, 301, 37).c_str());
        SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, funds));
        std::string name = formkit::DictList::Field(rows, 141);
        ReleaseRequestSlot();
        // When lending, the term comes from the first digits in the name, so GC007 gives 7 days. A
        // name already received is preferred to the one in this answer, and without digits the
        // maximum is not reckoned.
        if (m_lending) {
            if (!m_nameReceived.empty())
                name = m_nameReceived;
            m_repoTerm = RepoTermOfName(name);
            if (m_repoTerm > 0)
                RecalcRepoMaximum();
        } else {
            // For a sale the maximum is summed from the positions and not taken from the answer,
            // because the batch may draw on several accounts holding the code.
            SetItemText(IDC_MAX, std::to_string(SumSellableInPositions()));
            if (std::atol(ItemText(IDC_COUNT).c_str()) > 0)
                UpdateAverageSellable();
        }
        formkit::EnableSendControls(this, 1);
        return;
    }
    // An answer without a readable line still holds a request slot if it has a payload, and the
    // slot has to be given back.
    if (r.HasPayload())
        ReleaseRequestSlot();
    formkit::EnableSendControls(this, 1);
    ReleaseHandOver();
}

// ---- positions ----

void CWTSellLots::SetupPositionColumns()
{
    m_positions.BuildColumns();
}

// m_listReady gates OnListPick and tells OnErrorReply whether a reply was being waited for. Each
// call with 0 needs a later call with 1, or rows can no longer be picked.
void CWTSellLots::EnablePositionList(int ready)
{
    m_listReady = ready != 0;
    SetInputReady(m_listReady);
}

void CWTSellLots::RefreshPositions()
{
    // A running revaluation is ended first: m_revalueRows holds row numbers of the present list,
    // which would point at other rows after the reload.
    KillTimer(formkit::kRevalueTimer);
    if (SeriesOf(SeriesKind::Revalue))
        EndRevalue();
    EnablePositionList(0);
    formkit::EnableSendControls(this, 0);
    m_positions.BeginPaging();
    // If the first page cannot be asked for, no answer will undo the locks set above, so they are
    // undone here.
    if (SendPositionQuery(0) <= 0) {
        EnablePositionList(1);
        formkit::EnableSendControls(this, 1);
        formkit::SetFormIdle(1);
    }
    // The setting counts minutes, at least 1: 5 gives 300000 ms. The timer starts anew even if the
    // query failed.
    SetTimer(formkit::kRevalueTimer, UINT(std::max(g_brokerSettings.REFRESHTIME, 1) * 60000));
}

int CWTSellLots::SendPositionQuery(int rowsReceived)
{
    return formkit::AskChosenHolderList(GetSafeHwnd(), 1114, rowsReceived, -1, m_functionId);
}

// While more pages follow, NextListPage asks for the next one and this returns. A failure without
// any rows only unlocks the form; a failure after some pages goes on and shows the rows already
// received.
void CWTSellLots::OnPositionAnswer(const FormReply& r)
{
    formkit::DictList::Page page;
    if (NextListPage(r, m_positions, page, [this](int from) { return SendPositionQuery(from); }))
        return;
    if (page == formkit::DictList::Page::Failed && !m_positions.HasRows()) {
        EnablePositionList(1);
        formkit::SetFormIdle(1);
        formkit::EnableSendControls(this, 1);
        return;
    }
    FinishPositions();
}

void CWTSellLots::FinishPositions()
{
    EnablePositionList(1);
    // FillPositionList returns at once while this flag is set, so it has to be cleared before the
    // call.
    formkit::Shell().listFillBlocked = 0;
    FillPositionList(formkit::MarketFilter());
    formkit::SetFormIdle(1);
    formkit::EnableSendControls(this, 1);
}

// A market of -1 shows all rows; otherwise a row is shown if its code belongs to that market type.
// While filling is blocked the result is 0 and the list stays as it is.
int CWTSellLots::FillPositionList(int market)
{
    if (formkit::Shell().listFillBlocked)
        return 0;
    return m_positions.Fill(
        [&](const COrdicom& line) {
            return market == -1 ||
                   GetMarketTypeOfCode(formkit::DictList::Field(line, 140).c_str()) == market;
        },
        wtshell::SchemeColour(4));
}

// Adds up field 201 over the lines of the entered code: two accounts with 300 and 500 give 800.
// Line codes are expanded to six characters first, as a shorter form would not equal the entry.
long CWTSellLots::SumSellableInPositions() const
{
    const std::string code = Code();
    long sum = 0;
    m_positions.ForEachLine([&](const COrdicom& line, int) {
        const std::string lineCode = formkit::ExpandedCode(formkit::DictList::Field(line, 140));
        if (lineCode.size() == 6 && lineCode == code)
            sum += std::atol(formkit::DictList::Field(line, 201).c_str());
        return true;
    });
    return sum;
}

void CWTSellLots::FocusLookup()
{
    // The price edit's focus runs the lookup; a form that cannot take the
    // focus now looks up at once.
    if (!m_price->hasFocus())
        FocusItem(IDC_PRICE);
    // Asked again because the call above may have failed to move the focus, in which case no
    // FocusIn event starts the lookup.
    if (!m_price->hasFocus())
        ApplyCode();
}

void CWTSellLots::OnListPick()
{
    RestartIdleTimer();
    if (!m_listClick || !m_listReady)
        return;
    // Locked before the row is handed over, so a second click cannot start another lookup.
    // ReleaseHandOver opens it again once m_lookupPending is set; if the hand-over fails that flag
    // is still clear, so the lock is lifted directly.
    m_listClick = false;
    if (!HandOverSelectedRow(m_list, m_positions)) {
        m_listClick = true;
        return;
    }
    m_lookupPending = true;
    FocusLookup();
}

// Asks a quote for each listed row that has a holding in field 205 and lets OnRowQuoteAnswer renew
// its value. The row numbers are queued in the order of sending.
void CWTSellLots::Revalue()
{
    const int rows = m_list->GetItemCount();
    // A batch (of this form or another) shares the counters and the
    // progress display: no revaluation while one runs.
    if (rows == 0 || formkit::BatchRunning() || m_series.Running() || !m_series.Begin(rows))
        return;
    m_seriesKind = SeriesKind::Revalue;
    m_revalueRows.clear();
    EnablePositionList(0);
    formkit::EnableSendControls(this, 0);
    for (int row = 0; row < rows; ++row) {
        if (!formkit::LinkConnected()) {
            EndRevalue();
            return;
        }
        COrdicom line(&g_wtDict);
        // Rows that cannot be read or whose field 205 is 0 are counted as skipped, so the series
        // does not wait for an answer to them.
        if (!m_positions.OpenRow(row, line) || std::atof(formkit::DictList::Field(line, 205).c_str()) == 0) {
            m_series.Skipped();
            continue;
        }
        const int market = std::atoi(formkit::DictList::Field(line, 100).c_str());
        const std::string code = formkit::DictList::Field(line, 140);
        if (g_linkState.request && g_linkState.request->SendQueryQuote(GetSafeHwnd(), market, code.c_str(),
                                                                       short(m_functionId), 1, 0, 0) > 0) {
            // Only rows whose request went out are queued; a row without a request would shift
            // later answers onto the wrong rows.
            m_revalueRows.push_back(row);
            m_series.Sent();
        } else {
            m_series.NotSent();
        }
        // The series can end while a row is being sent; the queue is then cleared and nothing more
        // may be added.
        if (!SeriesOf(SeriesKind::Revalue))
            return;
    }
    m_series.AllSent();
    // Needed when nothing is left to wait for, for example when all rows were skipped: no answer
    // would then come to end the series and unlock the form.
    if (m_series.TryEnd())
        EndRevalue();
}

void CWTSellLots::OnRowQuoteAnswer(const FormReply& r)
{
    // An answer arriving after the series has ended only gives back its request slot.
    if (!SeriesOf(SeriesKind::Revalue) || m_revalueRows.empty()) {
        if (r.HasPayload())
            ReleaseRequestSlot();
        return;
    }
    // Answers are matched to rows by order alone: the front of the queue is the oldest request
    // without an answer.
    const int row = m_revalueRows.front();
    m_revalueRows.pop_front();
    COrdicom rows(&g_wtDict);
    double price = 0;
    if (r.OpenFirstLine(rows, 103))
        price = std::atof(formkit::DictList::Field(rows, 949).c_str());
    // A price of 0 is no price: the row keeps its values.
    m_series.Counted(price != 0 && m_positions.RevalueRow(row, price));
    if (r.HasPayload())
        ReleaseRequestSlot();
    if (m_series.TryEnd())
        EndRevalue();
}

void CWTSellLots::EndRevalue()
{
    // A revaluation cut short (the link went) ends here too.
    m_series.Abandon();
    m_seriesKind = SeriesKind::None;
    m_revalueRows.clear();
    EnablePositionList(1);
    formkit::EnableSendControls(this, 1);
}

// ---- the batch ----

bool CWTSellLots::BuildEqualRun(long quantity, std::vector<sellrules::Allotment>& run)
{
    // Gives the full quantity to each account of the range, so 500 over three accounts sells 1500
    // in all. On false the user has already been told through FailCheck.
    const std::string code = Code();
    const long start = std::atol(ItemText(IDC_START).c_str());
    const long count = std::atol(ItemText(IDC_COUNT).c_str());
    if (count > sellrules::kMaxBatchEntries) {
        char text[128];
        std::snprintf(text, sizeof(text), "一次最多只能批量%s%d个帐号!", m_lending ? "融券" : "卖出",
                      sellrules::kMaxBatchEntries);
        FailCheck(text, 48, IDC_COUNT, true);
        return false;
    }
    const std::vector<int> entries = buyrules::AccountRun(GetMarketTypeOfCode(code.c_str()), int(start), int(count));
    if (entries.empty()) {
        FailCheck(m_lending ? "没有找到对应股东,不能使用这种方式批量融券!" : "没有找到对应股东,不能使用这种方式批量卖出!",
                  48, IDC_START, true);
        return false;
    }
    // In g_batchLists.selected the first element holds the count and the entries follow from 1,
    // while allotted starts at 0.
    g_batchLists.selected[0] = int(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        g_batchLists.selected[i + 1] = entries[i];
        run.push_back({entries[i], {}, quantity});
    }
    return true;
}

// Spreads the total over accounts and sets the unit to send. It runs after the confirmation, when
// OnOrderButton has already locked the form, so refuse has to undo these locks before it returns
// false.
bool CWTSellLots::BuildTotalRun(long total, std::vector<sellrules::Allotment>& run, int& unit)
{
    const std::string code = Code();
    unit = m_bondFlag ? m_bondUnit : 0;
    // Bonds entered in unit 1 are sent in unit 2 at ten times the number: 5 becomes 50. The cap
    // comes first so that the multiplication cannot overflow a long.
    if (m_bondFlag && m_bondUnit == 1) {
        total = total > LONG_MAX / 10 ? LONG_MAX / 10 : total;
        total *= 10;
        unit = 2;
    }
    auto refuse = [&](const char* text) {
        EnablePositionList(1);
        formkit::EnableSendControls(this, 1);
        Box(text, 48, "交易提示");
        m_busy = false;
        return false;
    };
    char tooMany[128];
    // Lending needs no holding, so the accounts come from the shareholder table and not from the
    // positions.
    if (m_lending) {
        run = sellrules::RepoLendingRun(m_orderEntry.market, total);
        if (run.empty())
            return refuse("交易请求提交不成功,没有找到对应的股东!");
        if (int(run.size()) > sellrules::kMaxBatchEntries) {
            std::snprintf(tooMany, sizeof(tooMany), "一次最多只能批量融券%d个帐号!", sellrules::kMaxBatchEntries);
            run.clear();
            return refuse(tooMany);
        }
        g_batchLists.selected[0] = int(run.size());
        for (size_t i = 0; i < run.size(); ++i) {
            g_batchLists.selected[i + 1] = run[i].entry;
            g_batchLists.allotted[i] = int(run[i].quantity);
        }
        return true;
    }
    // Walks the position lines in order and takes what each has until the total is covered: 1000
    // against lines of 300, 500 and 400 gives 300, 500 and 200. Returning false from the callback
    // stops the walk.
    bool over = false;
    m_positions.ForEachLine([&](const COrdicom& line, int) {
        if (total < 1)
            return false;
        const std::string lineCode = formkit::ExpandedCode(formkit::DictList::Field(line, 140));
        if (lineCode.size() != 6 || lineCode != code)
            return true;
        const long available = std::atol(formkit::DictList::Field(line, 201).c_str());
        if (available < 1)
            return true;
        // Reached only if something is left to place and a further line could supply it, so a
        // total that fits exactly into kMaxTotalRows lines is accepted.
        if (int(run.size()) >= sellrules::kMaxTotalRows) {
            over = true;
            return false;
        }
        const long part = std::min(available, total);
        // The entry index is -1 because a position line names its account by text; SendBatch then
        // uses that text as the holder.
        run.push_back({-1, formkit::DictList::Field(line, 123, 11), part});
        total -= part;
        return true;
    });
    if (over) {
        std::snprintf(tooMany, sizeof(tooMany), "一次最多只能批量卖出%d笔!", sellrules::kMaxTotalRows);
        run.clear();
        return refuse(tooMany);
    }
    if (run.empty())
        return refuse("交易请求提交不成功,可卖数量为0!");
    return true;
}

// The checks run in a fixed order and the first failure ends the attempt. Limits and maxima that
// are exceeded only add to a warning in the confirmation, and nothing is sent until the user
// agrees to it.
void CWTSellLots::OnOrderButton()
{
    if (!BeginOrder())
        return;
    // The summary in EndBatch quotes this reason, so one from an earlier batch must not remain.
    m_lastReason.clear();
    const bool lend = m_lending != 0;
    const std::string code = Code();
    if (!CheckOrderCode(code, "证券"))
        return;
    const int entries = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    const std::string startText = ItemText(IDC_START), countText = ItemText(IDC_COUNT);
    const long start = std::atol(startText.c_str()), count = std::atol(countText.c_str());
    // The range is asked for in the equal mode only; start and count each have to lie between 1
    // and the number of shareholders.
    if (m_mode == kEqual) {
        if (startText.empty())
            return FailCheck("请输入起始序号!", 64, IDC_START, false);
        if (start < 1 || start > entries)
            return FailCheck("输入的起始序号无效!", 48, IDC_START, true);
        if (countText.empty())
            return FailCheck("请输入帐号个数!", 64, IDC_COUNT, false);
        if (count < 1 || count > entries)
            return FailCheck("输入的帐号个数无效!", 48, IDC_COUNT, true);
    }
    const std::string priceText = ItemText(IDC_PRICE);
    const double price = std::atof(priceText.c_str());
    if (priceText.empty())
        return FailCheck(lend ? "请输入融券价格!" : "请输入交易价格!", 64, IDC_PRICE, false);
    if (!(price > 0))
        return FailCheck(lend ? "输入的融券价格无效!" : "输入的交易价格无效!", 48, IDC_PRICE, true);
    const std::string quantityText = ItemText(IDC_QUANTITY);
    const long quantity = std::atol(quantityText.c_str());
    if (quantityText.empty())
        return FailCheck(lend ? "请输入融券数量!" : "请输入交易数量!", 64, IDC_QUANTITY, false);
    if (quantity < 1)
        return FailCheck(lend ? "输入的融券数量无效!" : "输入的交易数量无效!", 48, IDC_QUANTITY, true);
    if (g_brokerSettings.MOCK && IsTimeBefore(m_validity, m_reference))
        return FailCheck("请输入下单有效日期!", 64, IDC_DATE, false);
    if (g_tradeSettings.guardOn) {
        const float close = float(std::atof(ItemText(QuoteIds().close).c_str()));
        // sellLow is a percentage below the close: a close of 10.00 and a setting of 5 give a
        // lower limit of 9.50.
        const float lower = close - close * g_tradeSettings.sellLow * 0.01f;
        // Compared in single precision, as the limit was reckoned.
        const char* word = lend ? "融券" : "卖出";
        if (!PriceWithinLimit(false, word, double(float(price)), double(lower), IDC_PRICE))
            return;
        if (!QuantityWithinLimit(word, quantity, IDC_QUANTITY))
            return;
    }
    // Warnings; a limit or an average not shown compares nothing.
    std::string warning;
    if (g_brokerSettings.QSUID != 4 && (m_panel.Data().limitsInQuote || !m_noLimit)) {
        const std::string up = ItemText(QuoteIds().limitUp), down = ItemText(QuoteIds().limitDown);
        if (sellrules::LimitShown(up) && std::atof(up.c_str()) < price)
            warning += "买入价格高于涨停价,";
        else if (sellrules::LimitShown(down) && std::atof(down.c_str()) > price)
            warning += "买入价格低于跌停价,";
    }
    // The lists are global and the chooser dialog fills them too, so an earlier selection has to
    // go before a new run is built.
    g_batchLists.Clear();
    const char* verb = lend ? "融券" : "卖出";
    const char* unitText = !m_bondFlag ? "股" : m_bondUnit == 1 ? "手" : "张";
    const std::string maxText = ItemText(IDC_MAX);
    const long maximum = std::atol(maxText.c_str());
    std::vector<sellrules::Allotment> run;
    long total = quantity;
    std::string tail;
    if (m_mode == kEqual) {
        const std::string average = ItemText(IDC_AVERAGE);
        if (sellrules::LimitShown(average) && quantity > std::atol(average.c_str()))
            warning += lend ? "单笔融券大于平均可融," : "单笔卖量大于平均可卖,";
        if (!BuildEqualRun(quantity, run))
            return;
    } else if (m_mode == kChosen) {
        CBatchHolderDlg dialog;
        dialog.m_code = code;
        dialog.m_holdingsCode = code;
        dialog.m_total = quantity;
        dialog.m_pool = quantity;
        dialog.m_buy = 0;
        dialog.m_lot = 100;
        dialog.m_lending = m_lending;
        dialog.m_maxText = maxText;
        const int result = dialog.Run();
        total = dialog.AllottedTotal();
        // Cancelling the dialog and leaving all quantities at 0 are treated alike: there is
        // nothing to send.
        if (result != IDOK || total < 1)
            return FailCheck(lend ? "你没有选择股东,\r\n或者没有给任何一个选择的股东分配融券数量,\r\n不能用这种方式批量融券!"
                                  : "你没有选择股东,\r\n或者没有给任何一个选择的股东分配卖出数量,\r\n不能用这种方式批量卖出!",
                             48, IDC_QUANTITY, false);
        const int chosen = std::clamp(g_batchLists.selected[0], 0, BatchLists::kMaxAccounts);
        for (int k = 0; k < chosen; ++k) {
            const int index = g_batchLists.selected[k + 1];
            // selected[k + 1] belongs to allotted[k]. Entries outside the shareholder table or
            // without a quantity are left out of the run.
            if (index >= 0 && index < entries && g_batchLists.allotted[k] > 0)
                run.push_back({index, {}, g_batchLists.allotted[k]});
        }
        if (run.empty())
            return FailCheck(lend ? "没有找到对应股东,不能使用这种方式批量融券!"
                                  : "没有找到对应股东,不能使用这种方式批量卖出!",
                             48, IDC_QUANTITY, false);
        if (total > maximum)
            warning += lend ? "融券总量大于最大可融," : "卖出总量大于最大可卖,";
        // Less may be allotted than was entered, for example 800 of 1000; the confirmation then
        // states both numbers.
        if (total < quantity) {
            char buffer[256];
            std::snprintf(buffer, sizeof(buffer), "\r\n\r\n预计%s%d%s,实际上对选择的股东分配了%d%s!", verb, int(quantity),
                          unitText, int(total), unitText);
            tail = buffer;
        }
    } else if (quantity > maximum) {
        warning += lend ? "融券总量大于最大可卖," : "卖出总量大于最大可卖,";
    }
    if (!warning.empty())
        warning += "交易可能不会成功!";
    // The confirmation, by mode, settlement and decimals.
    const bool three = std::strcmp(m_priceFormat, "%.3f") == 0;
    // The settlement price is named in the confirmation only while net prices are on and GZLXXS is
    // 1, the same setting that ShowNetPriceRows passes to the panel.
    const bool settle = m_netPrice && g_brokerSettings.GZLXXS == 1;
    const double settlement = std::atof(ItemText(IDC_SETTLE).c_str());
    const char* settleUnit = m_bondUnit == 1 ? "手" : "张";
    const char* name = m_nameReceived.c_str();
    char text[1024];
    // The decimals follow the price format of the code, so the question shows the price as
    // precisely as the form does. Both formats of a pair must take the same arguments in the same
    // order.
    auto format = [&](const char* two, const char* threeDecimals) { return three ? threeDecimals : two; };
    if (m_mode == kEqual && !settle)
        std::snprintf(text, sizeof(text),
                      format("你确定要均量%s'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.2f\r\n数量:%ld%s\r\n\r\n%s",
                             "你确定要均量%s'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.3f\r\n数量:%ld%s\r\n\r\n%s"),
                      verb, code.c_str(), name, start, count, price, quantity, unitText, warning.c_str());
    else if (m_mode == kEqual)
        std::snprintf(text, sizeof(text),
                      format("你确定要均量卖出'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.2f\r\n结算价:%.2f\r\n数量:%ld%s\r\n\r\n%s",
                             "你确定要均量卖出'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.3f\r\n结算价:%.3f\r\n数量:%ld%s\r\n\r\n%s"),
                      code.c_str(), name, start, count, price, settlement, quantity, settleUnit, warning.c_str());
    else if (m_mode == kTotal && !settle)
        std::snprintf(text, sizeof(text),
                      format("你确定要以总量方式%s'%s  %s'吗?\r\n价格:%.2f\r\n%s总量:%ld%s\r\n\r\n%s",
                             "你确定要以总量方式%s'%s  %s'吗?\r\n价格:%.3f\r\n%s总量:%ld%s\r\n\r\n%s"),
                      verb, code.c_str(), name, price, verb, quantity, unitText, warning.c_str());
    else if (m_mode == kTotal)
        std::snprintf(text, sizeof(text),
                      format("你确定要以总量方式卖出'%s  %s'吗?\r\n价格:%.2f\r\n结算价:%.2f\r\n卖出总量:%ld%s\r\n\r\n%s",
                             "你确定要以总量方式卖出'%s  %s'吗?\r\n价格:%.3f\r\n结算价:%.3f\r\n卖出总量:%ld%s\r\n\r\n%s"),
                      code.c_str(), name, price, settlement, quantity, settleUnit, warning.c_str());
    else if (!settle)
        std::snprintf(text, sizeof(text),
                      format("你确定要以股东批量%s'%s  %s'吗?\r\n价格:%.2f\r\n%s总量:%ld%s\r\n\r\n%s%s",
                             "你确定要以股东批量%s'%s  %s'吗?\r\n价格:%.3f\r\n%s总量:%ld%s\r\n\r\n%s%s"),
                      verb, code.c_str(), name, price, verb, total, unitText, warning.c_str(), tail.c_str());
    else
        std::snprintf(text, sizeof(text),
                      format("你确定要以股东批量卖出'%s  %s'吗?\r\n价格:%.2f\r\n结算价:%.2f\r\n卖出总量:%ld%s\r\n\r\n%s%s",
                             "你确定要以股东批量卖出'%s  %s'吗?\r\n价格:%.3f\r\n结算价:%.3f\r\n卖出总量:%ld%s\r\n\r\n%s%s"),
                      code.c_str(), name, price, settlement, total, settleUnit, warning.c_str(), tail.c_str());
    if (!Confirm(text, "交易确认")) {
        m_busy = false;
        return;
    }
    EnablePositionList(0);
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    formkit::EnableSendControls(this, 0);
    int unit = m_bondFlag ? m_bondUnit : 0;
    // The total is cut to the maximum here, after the warning about it was shown: 1000 entered
    // against 800 sends 800. With a maximum of 0 the run comes out empty and is refused.
    if (m_mode == kTotal) {
        // The whole of the maximum at most (an empty maximum counts 0).
        if (!BuildTotalRun(std::min(quantity, std::max(maximum, 0L)), run, unit))
            return;
    }
    SendBatch(run, unit);
}

// Sends one order per allotment and counts each as sent or not sent. Answers may arrive while the
// loop still runs, so after each order it checks that the batch is still alive.
void CWTSellLots::SendBatch(const std::vector<sellrules::Allotment>& run, int unit)
{
    const std::string code = Code();
    const float price = float(std::atof(ItemText(IDC_PRICE).c_str()));
    const std::string date = g_brokerSettings.MOCK ? formkit::ValidityText(m_validity) : std::string();
    // The series shares its counters with the list's revaluation, which
    // gives way.
    if (SeriesOf(SeriesKind::Revalue))
        EndRevalue();
    // If the series cannot start, nothing will be sent and no EndBatch follows, so the locks of
    // OnOrderButton are undone here.
    if (!m_series.Begin(int(run.size()))) {
        EnablePositionList(1);
        formkit::EnableSendControls(this, 1);
        m_busy = false;
        return;
    }
    m_seriesKind = SeriesKind::Batch;
    // Kept apart from m_mode so that the summary names the mode the batch was started in.
    m_batchMode = m_mode;
    m_outstanding = 0;
    // Ticks once a second; OnTimer passes the tick to WatchTick, which is given AbandonBatch for a
    // batch that can no longer finish.
    SetTimer(kLotsLinkWatch, 1000);
    for (const sellrules::Allotment& a : run) {
        ShareholderEntry entry = m_orderEntry;
        int market = m_orderMarketType;
        std::string holder;
        int quantity = 0, unitSent = unit;
        if (m_mode == kTotal) {
            // Already in the unit sent.
            holder = a.entry >= 0 ? formkit::EntryCodeText(g_wtSession.shareholders[a.entry]) : a.shareholder;
            quantity = int(std::min<long>(a.quantity, INT_MAX));
        } else {
            // A copy, so fitting the account to the code leaves the session's table unchanged. The
            // last one stays in m_orderEntry, which EndBatch uses for its funds query.
            entry = g_wtSession.shareholders[a.entry];
            SelectShareholderForCode(entry, code.c_str(), m_lending);
            m_orderEntry = entry;
            market = entry.market;
            holder = formkit::EntryCodeText(entry);
            // A quantity that cannot be expressed in the unit to send becomes 0 and is counted as
            // not sent, while the other accounts go on.
            if (!buyrules::SentQuantity(a.quantity, m_bondFlag, m_bondUnit, quantity, unitSent))
                quantity = 0;
        }
        // Raised before sending, so that an answer or error coming in during SendOrder finds the
        // order counted; taken back below if nothing was sent.
        ++m_outstanding;
        const int sent =
            quantity > 0 && g_linkState.request
                ? g_linkState.request->SendOrder(
                      GetSafeHwnd(), {code, market, holder, price, quantity, 1, unitSent, date}, short(m_functionId))
                : 0;
        if (sent > 0) {
            m_series.Sent();
        } else {
            --m_outstanding;
            m_series.NotSent();
        }
        if (!SeriesOf(SeriesKind::Batch))
            return;
        if (!formkit::LinkConnected()) {
            AbandonBatch();
            return;
        }
    }
    // Only now may the series end by count. If all answers are in already, or no order went out,
    // this call ends it, as no later answer would.
    m_series.AllSent();
    if (m_series.TryEnd())
        EndBatch();
}

void CWTSellLots::OnOrderAnswer(const FormReply& r)
{
    // An answer that comes after the batch was closed must not change the counters of a later
    // series; only its slot is given back.
    if (!SeriesOf(SeriesKind::Batch)) {
        if (r.HasPayload())
            ReleaseRequestSlot();
        return;
    }
    if (m_outstanding > 0)
        --m_outstanding;
    m_series.Counted(formkit::TakeSeriesOrderAnswer(r, m_lastReason));
    if (m_series.TryEnd())
        EndBatch();
}

void CWTSellLots::AbandonBatch()
{
    if (m_series.Abandon())
        EndBatch();
}

// Reports the result, unlocks the form and reloads the positions. The watch and the series kind
// are reset before the message box, because messages still run while it is open and a late answer
// must not end the batch a second time.
void CWTSellLots::EndBatch()
{
    KillTimer(kLotsLinkWatch);
    m_seriesKind = SeriesKind::None;
    m_outstanding = 0;
    EnablePositionList(1);
    static const char* const kSucceeded[3] = {"均量卖出交易请求提交成功,成功次数%d", "总量方式交易请求提交成功,成功次数%d",
                                              "股东批量交易请求提交成功,成功次数%d"};
    static const char* const kPartly[3] = {"均量卖出交易请求提交有%d次成功", "总量方式交易请求提交有%d次成功",
                                           "股东批量交易请求提交有%d次成功"};
    // The mode is an index into both text tables, so it is clamped before use.
    const int mode = std::clamp(m_batchMode, 0, 2);
    const bool failures = m_series.FailedCount() > 0;
    char text[128];
    std::snprintf(text, sizeof(text), failures ? kPartly[mode] : kSucceeded[mode], m_series.SucceededCount());
    if (failures)
        Box(std::string(text) + formkit::BrokerJoint("\r\n\r\n证券系统返回的原因:", ",\r\n\r\n") + m_lastReason, 48);
    else
        Box(text, 64, "提交成功");
    // The entry is emptied only if all orders succeeded and the setting asks for it. Otherwise it
    // stays, with the focus on the quantity, so the user can correct and send again.
    if (!failures && g_clientConfig.clean) {
        ClearEntry(0, 1);
        FocusItem(IDC_CODE);
    } else {
        m_busy = false;
        FocusItem(IDC_QUANTITY);
    }
    formkit::EnableSendControls(this, 1);
    formkit::SetFormIdle(0);
    // The sold quantities change what is left in the accounts, and the next maximum is summed from
    // these lines.
    RefreshPositions();
    const std::string& account =
        g_wtSession.loginAccountText.empty() ? g_wtSession.customerAccount : g_wtSession.loginAccountText;
    if (g_brokerSettings.LESSPRESSURE && !account.empty() && account[0] == 'Y' && g_linkState.request) {
        const std::string holder = formkit::EntryCodeText(m_orderEntry);
        g_linkState.request->SendQueryFunds(GetSafeHwnd(), m_orderEntry.market, holder.c_str(),
                                            GetCurrencyOfMarketType(m_orderEntry.market), short(m_functionId), 0, 1, 0);
    }
}

// ---- messages ----

void CWTSellLots::OnErrorReply()
{
    if (SeriesOf(SeriesKind::Batch)) {
        // The error text was shown and the order will get no answer: it
        // counts as failed, so the batch still reaches its summary. (An
        // error of a quote asked meanwhile is not an order's.)
        const int tag = ReadReplyHeader(g_linkState.lastReplyHeader).answerTag;
        if (m_outstanding > 0 && tag != 808 && tag != 814) {
            --m_outstanding;
            m_lastReason = g_linkState.lastErrorText;
            m_series.Failed();
            if (m_series.TryEnd())
                EndBatch();
        }
        return;
    }
    if (SeriesOf(SeriesKind::Revalue)) {
        if (!m_revalueRows.empty()) {
            // The failed request is taken to be the oldest one; its row leaves the queue so that
            // the following answers still meet their own rows.
            m_revalueRows.pop_front();
            m_series.Failed();
            if (m_series.TryEnd())
                EndRevalue();
        }
        return;
    }
    // A locked list means a lookup or a position query was under way; the error takes the place of
    // its answer, so the locks are released here.
    if (!m_listReady) {
        EnablePositionList(1);
        ReleaseHandOver();
        formkit::EnableSendControls(this, 1);
    }
    m_busy = false;
    formkit::SetFormIdle(1);
    if (!m_panel.QuoteDue())
        m_panel.QuoteAnswered();
}

void CWTSellLots::OnTimer(UINT_PTR id)
{
    if (WatchTick(id, kLotsLinkWatch, SeriesOf(SeriesKind::Batch), [this] { AbandonBatch(); }))
        return;
    // No revaluation while a batch runs.
    if (id != formkit::kRevalueTimer || !formkit::BatchRunning())
        OrderForm::OnTimer(id);
}

LRESULT CWTSellLots::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        // A start message while the form is busy is ignored, so a second position query does not
        // run into the first.
        if (formkit::FormIdle()) {
            formkit::SetFormIdle(0);
            RefreshPositions();
            wtshell::ActivateRightPane();
        }
        return 0;
    case formkit::kMsgColours:
        formkit::ApplyListColours(m_list);
        update();
        return 0;
    case formkit::kMsgRevalue: Revalue(); return 0;
    case formkit::kMsgMarketFilter: return FillPositionList(int(wParam));
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys ----

bool CWTSellLots::OnFormKey(int id, QKeyEvent* event)
{
    // Handles Tab, Up, Down and Enter as movement along the stops that apply in the present mode.
    // Down acts like Enter, except that it does not trigger the order button or pick a list row.
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    // The tab stops: the range only in mode 0, the date only in mock trading.
    const std::vector<int> stops = TabStops({{IDC_MODE, true}, {IDC_CODE, true}, {IDC_PRICE, true},
                                             {IDC_START, m_mode == kEqual}, {IDC_COUNT, m_mode == kEqual},
                                             {IDC_QUANTITY, true}, {IDC_DATE, mock}, {IDC_ORDER, true}});
    const auto at = std::find(stops.begin(), stops.end(), id);
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        TabToNext(stops, id);
        return true;
    }
    if (id == IDC_LIST) {
        if (enter)
            OnListPick();
        return enter;
    }
    // After the short code is completed the key goes on to the code below, which moves to the
    // price and so starts the lookup.
    if (enter && id == IDC_CODE)
        formkit::CompleteShortCode(*this, IDC_CODE, Code());
    if (key == Qt::Key_Up) {
        if (id == IDC_CODE) {
            FocusItem(IDC_MODE);
            return true;
        }
        if (id == IDC_MODE)
            return true;
        // Up goes to the previous stop in use: from the quantity that is the account count in the
        // equal mode and the price in the others.
        if (at != stops.end() && at != stops.begin() && *(at - 1) != IDC_MODE) {
            FocusItem(*(at - 1), true);
            return true;
        }
        return false;
    }
    if (!enter && !down)
        return false;
    if (id == IDC_ORDER) {
        if (enter)
            OnOrderButton();
        return enter;
    }
    if (id == IDC_MODE) {
        FocusItem(IDC_CODE, true);
        return true;
    }
    if (QuantityDateKey(id, enter, mock, IDC_QUANTITY, IDC_DATE, [this] { OnOrderButton(); }))
        return true;
    // Moving on stops short of the date and the order button; keys that lead there are the
    // business of QuantityDateKey above.
    if (at != stops.end() && at + 1 != stops.end() && *(at + 1) != IDC_ORDER && *(at + 1) != IDC_DATE) {
        FocusItem(*(at + 1), true);
        return true;
    }
    return false;
}

bool CWTSellLots::eventFilter(QObject* watched, QEvent* event)
{
    // The zero timer puts the lookup off until the focus change is complete, since ApplyCode may
    // select text or clear the price while the edit is still handling its own event.
    if (watched == m_price && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] { ApplyCode(); });
    return FilterOverlayAndList(watched, event, m_list, [this] { PaintOverlay(); }, [this] { OnListPick(); });
}

void CWTSellLots::PaintOverlay()
{
    formkit::PaintOrderOverlay(m_overlay, *this, "批 量 卖 出", kLotsTitleGreen, IDC_DASH_1, IDC_DASH_2, m_panel);
}

// ---- registration ----

void RegisterSellLotsForm()
{
    dispatch::RegisterForm<CWTSellLots>(dispatch::FormClass::WTSellLots);
}
