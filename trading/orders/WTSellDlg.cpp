/*
 * Drives the sell-side order form, whose behaviour in its different modes hangs on m_functionId
 * and the matching row of kSellModes. Focus on the price edit starts LookupCode, which classifies
 * the code, picks a shareholder and asks for quote and maximum or funds; the answers fill the
 * fields and unlock the controls. The order button validates, may ask for fees, confirms and
 * sends, and the order's answer reloads the holdings list. m_lastCode, the m_order... fields and
 * m_busy carry the state between these asynchronous steps, so a path that locks the controls needs
 * a later path that unlocks them.
 */
#include "trading/orders/WTSellDlg.h"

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
#include "trading/formkit/FormState.h"
#include "trading/formkit/HoldingsRefresh.h"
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
#include "trading/link/WtRequest.h"
#include "trading/shell/controls/DlgButton.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/settings/PersonalSettings.h"

using formkit::FormReply;

// One row describes how the form looks and which list it loads for one function id. The reply
// number is also the structure number that OnInitialUpdate hands to m_holdings, so request and
// reply have to be changed together. The red flag picks the title colour in PaintOverlay.
struct CWTSellDlg::ModeRow {
    int id;
    const char* title; // GBK
    bool red;
    const char* listTitle;
    int listRequest;
    int listReply;
};

namespace {

constexpr COLORREF kTitleGreen = RGB(0, 128, 0);
constexpr COLORREF kTitleRed = RGB(255, 0, 0);

QString Res(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// LookupCode returns for these codes before it touches m_lastCode, and SelectShareholderByMarket
// derives no market from them, so typing one leaves the previous lookup in place.
bool IsNeverLookedUp(const std::string& code)
{
    return code == "000000" || code == "000003" || code == "0003";
}

// The registered "Stock" message of the order forms.
} // namespace

// Function id, title painted, red title, list title, list request, reply.
static const CWTSellDlg::ModeRow kSellModes[] = {
    {3001, "卖 出 委 托", false, "股份查询", 1114, 1115},
    {3061, "卖 出 委 托", false, "股份查询", 1114, 1115},
    {3058, "融 券 委 托", false, "融券查询", 5004, 5005},
    {3059, "展 期 委 托", false, "股份查询", 5004, 5005},
    {3060, "还 券 委 托", false, "股份查询", 5004, 5005},
    {3063, "买 篮", true, "股票篮查询", 3012, 3013},
    {3064, "卖 篮", false, "股票篮查询", 3012, 3013},
    {3065, "补 篮", true, "股票篮查询", 3012, 3013},
};


CWTSellDlg::CWTSellDlg()
    : formkit::OrderForm(IDD, formkit::OrderFormQuoteIds(), 3001),
      m_holdings(nullptr, 1115)
{
    // Ties each answer number to the member that handles it. The list, maximum, quote, fee and
    // order answers arrive on their own, so those handlers take what they need from members and
    // edits set by the request side.
    Answers<CWTSellDlg>({{803, &CWTSellDlg::OnMaxAnswer}, {804, &CWTSellDlg::OnOrderAnswer},
                         {805, &CWTSellDlg::OnListAnswer}, {808, &CWTSellDlg::OnQuoteAnswer},
                         {821, &CWTSellDlg::OnFeeAnswer}, {883, &CWTSellDlg::OnReturnOrRenewAnswer},
                         {884, &CWTSellDlg::OnLendingFundsAnswer}, {885, &CWTSellDlg::OnComponentsAnswer},
                         {886, &CWTSellDlg::OnBatchNumberAnswer}, {887, &CWTSellDlg::OnBasketOrderAnswer},
                         {888, &CWTSellDlg::OnBasketQuoteAnswer}});
    RevaluedList(m_holdings, m_series);
    Setting(FormSetting::FunctionId, [this](int id) {
        m_functionId = id;
        SetFormTag(id);
        // 3061 lists ETF codes only and remembers the shareholder; the baskets remember too.
        if (id == 3061)
            m_etfCodesOnly = 1;
        if (id == 3061 || (id >= 3063 && id <= 3065))
            m_rememberShareholder = 1;
    });
    Setting(FormSetting::RememberShareholder, [this](int remember) { m_rememberShareholder = remember; });
    Setting(FormSetting::ModeFlagA, [this](int etfOnly) { m_etfCodesOnly = etfOnly; });
    // ClearEntry returns nothing, so the comma expression supplies the 1 that answers the call.
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    OnCall({FormCall::ActivateForm}, [this] { ActivateForm(); });
    BuildControls();
    // The wrappers take m_holderCombo and m_list, which exist only after BuildControls, so these
    // assignments cannot move above it.
    m_holders = formkit::HolderCombo(m_holderCombo);
    m_holdings = formkit::DictList(m_list, 1115);
    m_components = formkit::DictList(nullptr, 3013);
    m_components.SetParts(&g_auxReplyParts);
    SetFormTag(m_functionId);
}

CWTSellDlg::~CWTSellDlg()
{
    ForgetForm(GetSafeHwnd());
}

// A linear search by function id. An id without a row falls back to the first one, 3001, so
// callers get a usable title and list request without a null test; the reference points into a
// static table and stays valid.
const CWTSellDlg::ModeRow& CWTSellDlg::Mode() const
{
    for (const ModeRow& m : kSellModes)
        if (m.id == m_functionId)
            return m;
    return kSellModes[0];
}

const char* CWTSellDlg::Title() const
{
    return Mode().title;
}

// ---- controls ----

void CWTSellDlg::BuildControls()
{
    // The ETF code row of the basket modes; the shareholder list takes its place otherwise.
    PlaceLabel(IDC_ETF_LABEL, u"ETF 代碼:", kCaptionX, RowY(), 74);
    PlaceEdit(IDC_ETF_CODE, kFieldX, RowY(), 120, 6, "[0-9]*");
    HolderRow(IDC_HOLDER_LABEL, IDC_HOLDER);
    m_holderCombo->setMaxVisibleItems(12);
    CodeRow(IDC_CODE_LABEL, u"證券代碼:", IDC_CODE);
    ValueRow(IDC_NAME_LABEL, u"證券名稱:", IDC_NAME, 170);
    PriceRow(IDC_PRICE_LABEL, u"賣出價格:", IDC_PRICE, nullptr, IDC_PRICE_SPIN, [this](int d) { OnPriceStep(d); },
             IDC_PRICE_UNIT);
    ValueRow(IDC_FUNDS_LABEL, u"可用資金:", IDC_FUNDS, 170);
    ValueRow(IDC_MAX_LABEL, u"最大可賣:", IDC_MAX, 100, IDC_MAX_UNIT, u"股");
    QuantityRow(IDC_QUANTITY_LABEL, u"賣出數量:", IDC_QUANTITY, IDC_QUANTITY_SPIN,
                [this](int d) { OnQuantityStep(d); }, IDC_QUANTITY_UNIT, u"股");
    m_date = DateRow(IDC_DATE_LABEL, IDC_DATE);
    // The period combo goes one row step back from the current row, to share the place of the date
    // row created just before. OnInitialUpdate hides the period outside the lending modes so that
    // the two do not cover each other.
    Place(IDC_PERIOD, new QComboBox, kFieldX, RowY() - kRowStep, 120, 22);
    ValueRow(1013, u"結 算 價:", 1552, 100, 1553, u"元");
    auto* order = OrderButton(IDC_ORDER, u"下  單");
    auto* basket = Place(IDC_BASKET, new CDlgButton, kFieldX + 110, RowY(), 80, 26);
    basket->setText(Res(u"買  籃"));
    Place(IDC_PRICE_LEVEL, new QComboBox, kFieldX, RowY() + 30, 120, 22);
    Place(IDC_CELL_EDIT, new QLineEdit, 0, 0, 60, 20)->hide();
    // The bond box of bonds quoted at net price.
    formkit::PlaceBondBox(*this, formkit::OrderFormQuoteIds(), kCaptionX, RowY() + 30);

    // The quote panel: five asks, a separator, five bids, a separator, the
    // prices and the finance summary.
    formkit::PlaceQuotePanel(*this, formkit::OrderFormQuoteIds(), IDC_DASH_1, IDC_DASH_2, true);

    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 340, 780, 200);
    ServeList(m_list);
    // The title, the separators and the bars are painted above the group box.
    m_overlay = PlaceOverlay(580, 340);
    m_list->viewport()->installEventFilter(this);
    SetReportList(m_list);

    // Qt emits textEdited for typing but not for setText, so filling an edit from code does not
    // run these handlers. That is why OnPriceStep and OnQuoteAnswer recalculate the dependent
    // fields themselves.
    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeEdited(); });
    connect(m_price, &QLineEdit::textEdited, this, [this] { OnPriceEdited(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { OnQuantityEdited(); });
    connect(order, &QPushButton::clicked, this, [this] { OnOrderButton(); });
    // Qt emits currentIndexChanged for changes made by code as well as by the user, unless signals
    // are blocked. What a new index means depends on the mode: a contract, a remembered
    // shareholder, or a shareholder for whom the code is looked up again, which for an unchanged
    // code ends in SameCode.
    connect(m_holderCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        RestartIdleTimer();
        if (IsContractMode())
            ChooseContract(m_holderCombo->currentIndex());
        else if (m_rememberShareholder) {
            formkit::Shell().rememberedEntry = m_holders.SelectedEntry();
            // The basket rows take the new shareholder.
            if (IsBasketMode())
                FillBasketList();
        }
        else if (!IsLendingMode())
            LookupCode();
    });
    // Keeps the chosen validity as seconds since the epoch. OnOrderButton compares it with
    // m_reference, and CheckAndSendOrder turns it into text, both only in mock trading.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& t) { m_validity = t.toSecsSinceEpoch(); });
}

// Moves the controls first and measures them afterwards, because the top of the list follows from
// the final positions of the order button, the bond box and the quote group.
void CWTSellDlg::LayOut()
{
    // Outside mock trading the date row goes and what follows moves up.
    const bool mock = g_brokerSettings.MOCK != 0;
    // Ids without a widget are skipped, so the id list below may name controls that a form does
    // not have.
    auto move = [&](int id, int dy) {
        if (QWidget* w = item(id))
            w->move(w->x(), w->y() + dy);
    };
    if (!mock && !IsBasketMode()) {
        const int dy = -27;
        for (int id : {1013, 1552, 1553, int(IDC_ORDER), int(IDC_BASKET), int(IDC_PRICE_LEVEL), 1690, 1678, 1080, 1679,
                       1078})
            move(id, dy);
    }
    const QWidget* bond = item(1690);
    const QWidget* orderButton = item(IDC_ORDER);
    const int top = std::max(bond ? bond->geometry().bottom() : 0, orderButton ? orderButton->geometry().bottom() : 0);
    const int quoteBottom = item(formkit::OrderFormQuoteIds().group)->geometry().bottom();
    // The list starts 2 pixels below the lowest of the measured bottoms and takes the remaining
    // height, but at least 120. With a form 560 high and a lowest bottom of 358 it starts at 360
    // and gets 560 - 358 - 2 = 200.
    m_list->setGeometry(0, std::max(top, quoteBottom) + 2, std::max(width(), 600),
                        std::max(height() - std::max(top, quoteBottom) - 2, 120));
}

// Keeps the top that LayOut chose and changes only the extent. The floor of 40 keeps the height
// positive when the form is shorter than the list's top.
void CWTSellDlg::OnFormSize(int width, int height)
{
    // The list fills the width and the rest of the height below its top.
    m_list->setGeometry(0, m_list->y(), width, std::max(height - m_list->y(), 40));
}

// ---- dispatcher ----

void CWTSellDlg::OnInitialUpdate()
{
    // The setup below is meant for the first showing; later calls leave here and so keep what has
    // been typed.
    if (!FirstShown())
        return;
    formkit::SyncDefaultShareholders();
    ClearEntry(0, 1);
    m_quantity->setMaxLength(9);
    for (int id : {int(IDC_ETF_CODE), int(IDC_ETF_LABEL), int(IDC_CELL_EDIT)}) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
    if (!IsBasketMode()) {
        for (int id : {int(IDC_PRICE_LEVEL), int(IDC_BASKET)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    // Paging and filling use these copies. The structure has to be set before BuildColumns further
    // down, since the columns belong to that reply.
    m_listRequest = Mode().listRequest;
    m_listReply = Mode().listReply;
    m_holdings.SetStructure(m_listReply);
    const formkit::QuotePanelIds& q = formkit::OrderFormQuoteIds();
    ShowItem(q.summaryBox, formkit::FinanceTableAvailable());
    ShowItem(q.summaryText, formkit::FinanceTableAvailable());
    // LayOut tests the same condition when it moves the lower controls up by 27. Changing one test
    // without the other leaves a gap or makes controls overlap.
    if (!g_brokerSettings.MOCK && !IsBasketMode()) {
        for (int id : {int(IDC_DATE_LABEL), int(IDC_DATE), int(IDC_PERIOD)}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    // m_reference keeps the starting moment and m_validity the chosen one. They begin equal, so an
    // untouched date passes the check in OnOrderButton, and ClearEntry can go back to the
    // reference in mock trading.
    if (!IsLendingMode()) {
        SetDateCtrlRange(m_date);
        m_reference = m_validity = std::time(nullptr);
        m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_reference));
        ShowItem(IDC_PERIOD, false);
        EnableItem(IDC_PERIOD, false);
    } else {
        SetUpLendingMode();
    }
    HideQuoteBars(q, IDC_DASH_1, IDC_DASH_2);
    SetNetPriceMode(1);
    m_code->setMaxLength(6);
    for (int id : {1013, 1552, 1553})
        ShowItem(id, false);
    if (IsBasketMode())
        SetUpBasketMode();
    LayOut();
    // The list: scheme colours, check boxes, kept texts, clicks to the form.
    formkit::SetUpFormList(m_list, GetSafeHwnd(), Mode().listTitle);
    if (IsBasketMode())
        m_list->EnableColumnClick(1);
    // In the contract modes the combo lists contracts, which FinishList supplies through
    // FillContracts once the list has arrived, so no shareholders are put into it here.
    if (!IsContractMode())
        m_holders.Fill(m_rememberShareholder != 0);
    if (IsBasketMode())
        SetUpBasketColumns();
    else
        m_holdings.BuildColumns();
    ResetCaption();
    RestartIdleTimer();
}

// ---- entry ----

std::string CWTSellDlg::Code() const
{
    return wtshell::TrimWhite(ItemText(IDC_CODE));
}

// Returns an index into g_wtSession.shareholders, or a negative value when there is none. In the
// contract modes the combo's index counts contracts and must not be used as a shareholder index.
int CWTSellDlg::SelectedEntry() const
{
    // The contract modes order with the account's first entry.
    if (IsContractMode())
        return g_wtSession.shareholderCount > 0 ? 0 : -1;
    return m_holders.SelectedEntry();
}

// Checks the index against both the session's count and the array size, because the count alone
// would not keep the access inside the array. Callers have to test for null, which is also the
// result for the index -1.
const ShareholderEntry* CWTSellDlg::EntryAt(int index) const
{
    if (index < 0 || index >= g_wtSession.shareholderCount || index >= kMaxShareholders)
        return nullptr;
    return &g_wtSession.shareholders[index];
}

// Brings the entry back to its empty state. A nonzero keepCode leaves the typed code, and a
// nonzero focusCode moves the focus to it. The quote timer stops first so that no further tick
// asks for a code being cleared.
void CWTSellDlg::ClearEntry(int keepCode, int focusCode)
{
    KillTimer(formkit::kQuoteTimer);
    for (int id : {int(IDC_PRICE), int(IDC_NAME), int(IDC_FUNDS), int(IDC_MAX)})
        SetItemText(id, {});
    // A basket order starts at 1, the lower end of the range that OnQuantityEdited accepts for
    // baskets; the other modes start empty.
    SetItemText(IDC_QUANTITY, IsBasketMode() ? "1" : "");
    m_lastPriceText = ItemText(IDC_PRICE);
    m_lastQuantityText = ItemText(IDC_QUANTITY);
    if (!keepCode)
        SetItemText(IDC_CODE, {});
    m_bondKind = -1;
    if (m_netPrice)
        SetItemText(1552, {});
    m_panel.ResetSummary();
    if (g_brokerSettings.MOCK && m_reference) {
        m_validity = m_reference;
        m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_reference));
    }
    // With no last code, the next lookup of the same code runs in full instead of ending in
    // SameCode.
    m_lastCode.clear();
    SetItemText(formkit::OrderFormQuoteIds().lastLabel, "现价:");
    ClearQuotePanel();
    if (focusCode)
        FocusItem(IDC_CODE);
    // Also drops an order still waiting for its fees: OnFeeAnswer goes on only while m_busy is
    // set.
    m_busy = false;
}

// Takes over a code handed to the form. The code is only put into the edit here; its lookup waits
// for the list, because the shareholder and the maximum are worked out from the holdings. The
// stock flag stays set for ChooseShareholderForCode, and the start message is posted, so it is
// handled after this call returns.
void CWTSellDlg::ActivateForm()
{
    dispatch::HandedCode& s = Handed();
    if (s.stock) {
        SetItemText(IDC_CODE, s.code);
        for (int id : {1013, 1552, 1553})
            ShowItem(id, false);
        m_lookupAfterList = true;
    } else {
        FocusItem(IDC_CODE);
    }
    PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
}

void CWTSellDlg::ClearQuotePanel()
{
    m_panel.Clear();
}

void CWTSellDlg::ClearCodeInfo()
{
    for (int id : {int(IDC_NAME), int(IDC_FUNDS), int(IDC_MAX)})
        SetItemText(id, {});
    m_panel.ResetSummary();
}

// The argument is inverted: 1 switches net price display off and 0 switches it on.
void CWTSellDlg::SetNetPriceMode(int off)
{
    m_netPrice = off ? 0 : 1;
    m_panel.SetNetPriceMode(m_netPrice != 0, !IsBasketMode() && g_brokerSettings.GZLXXS == 1);
}

void CWTSellDlg::ShowUnits(const char* unit)
{
    SetItemText(IDC_QUANTITY_UNIT, unit);
    SetItemText(IDC_MAX_UNIT, unit);
}

void CWTSellDlg::EnableOrderControls(bool enable)
{
    EnableItem(IDC_ORDER, enable);
    EnableItem(IDC_HOLDER, enable);
    if (IsBasketMode())
        EnableItem(IDC_BASKET, enable);
}

void CWTSellDlg::BroadcastStock()
{
    formkit::BroadcastStock(formkit::StockDigit(m_market), m_lastCode);
}

// Selects a shareholder whose market fits the typed code. The preferred market counts only when
// the code gives none: an empty code with preferred 1 asks for market 1, while a code with a known
// market ignores it. A value of -1 on both sides still reaches SelectByMarket, together with the
// handed-over shareholder.
void CWTSellDlg::SelectShareholderByMarket(int preferred)
{
    std::string code = Code();
    dispatch::HandedCode& s = Handed();
    int wanted = -1;
    if ((code.size() == 4 || code.size() == 6) && !IsNeverLookedUp(code)) {
        code = formkit::ExpandedCode(code);
        wanted = (g_brokerSettings.QSUID == 7 && m_lending) ? GetRepoMarketOfCode(code.c_str())
                                                            : GetMarketTypeOfCode(code.c_str());
    }
    if ((wanted == -1 || code.empty()) && preferred != -1)
        wanted = preferred;
    // The combo holds contracts in these modes, so no shareholder may be selected in it. The
    // return also leaves the remembered entry and the handed-over shareholder as they are.
    if (IsContractMode())
        return;
    m_holders.SelectByMarket(wanted, s.shareholder);
    formkit::Shell().rememberedEntry = m_holders.SelectedEntry();
    // The handed-over shareholder is used once; left standing, it would influence the choice for
    // the next code.
    s.shareholder.clear();
}

// Decides which shareholder sells the looked-up code. A new code handed over from outside uses the
// shareholder that came with it. Otherwise the current entry is the starting point, adjusted for
// the code and then for the holdings. The result is left in the entry and market members that the
// following requests read.
void CWTSellDlg::ChooseShareholderForCode(bool sameCode)
{
    dispatch::HandedCode& s = Handed();
    if (s.stock && !sameCode) {
        SelectShareholderByMarket(-1);
        s.stock = false;
    } else {
        ShareholderEntry chosen {};
        if (const ShareholderEntry* e = EntryAt(SelectedEntry()))
            chosen = *e;
        const std::string code = m_lastCode;
        bool repo = false;
        if (g_brokerSettings.QSUID == 7 && m_lending)
            repo = SelectRepoShareholder(chosen, code.c_str()) > 0;
        // Works on the local copy, so the session's table of shareholders is not changed by the
        // search.
        if (!repo)
            SelectShareholderForCode(chosen, code.c_str(), m_lending ? 1 : 0);
        std::string holder = formkit::EntryCodeText(chosen);
        if (!m_lending) {
            // A holding of this code decides: the chosen shareholder's, else the last one.
            std::string last;
            bool ownHeld = false;
            // Looks for nonzero holdings of the code. With A chosen and lines for A and B, A
            // stays; with lines for B and then C only, C is taken because the last line wins; with
            // no line at all the choice stands.
            m_holdings.ForEachLine([&](const COrdicom& line, int) {
                if (formkit::DictList::Field(line, 140) == code &&
                    std::atol(formkit::DictList::Field(line, 201).c_str()) != 0) {
                    const std::string h = formkit::DictList::Field(line, 123);
                    ownHeld = ownHeld || h == holder;
                    last = h;
                }
                return true;
            });
            if (!ownHeld && !last.empty())
                holder = last;
        }
        if (sameCode && s.stock) {
            // A hand-over counts only with a new, non-empty shareholder code.
            if (!s.shareholder.empty() && s.shareholder != m_orderShareholder)
                holder = s.shareholder;
            s.stock = false;
        }
        // The choice travels through the hand-over field, since SelectShareholderByMarket reads
        // the shareholder from there and clears it when it has used it.
        s.shareholder = holder;
        SelectShareholderByMarket(-1);
    }
    // Reads the entry back from the combo instead of trusting the wish above, so that the requests
    // name the shareholder actually selected.
    if (const ShareholderEntry* e = EntryAt(SelectedEntry())) {
        m_orderEntry = *e;
        m_orderShareholder = formkit::EntryCodeText(*e);
        m_orderMarketType = e->market;
    }
}

// Starts the full change to a new code: classify it, reset dependent fields, choose the
// shareholder, then ask the server. The input stays locked while an answer is awaited. Codes that
// are neither 4 nor 6 characters long change nothing except that list clicks are allowed again.
void CWTSellDlg::LookupCode()
{
    std::string code = Code();
    if (!(code.size() == 4 || code.size() == 6) || IsNeverLookedUp(code)) {
        m_listClickAllowed = true;
        return;
    }
    if (!ExpandTypedCode(code))
        return;
    // The price edit gains focus often, and each time leads here. For an unchanged code the typed
    // price and the running quote timer must survive, so the reset below is skipped.
    if (code == m_lastCode) {
        SameCode();
        return;
    }
    KillTimer(formkit::kQuoteTimer);
    // Has to be set before BroadcastStock, ChooseShareholderForCode and the quote request, which
    // read the code from this member.
    m_lastCode = code;
    m_priceFormat = GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f";
    m_market = AskExchangeOfCode(code.c_str(), this);
    m_bondKind = GetBondKindOfCode(code, int16_t(m_market));
    // A negative kind means no bond: share units return and net price and lending are switched
    // off. Among the others, kind 3 switches lending on, the remaining positive kinds switch it
    // off, and kind 0 turns on net price display with its interest reset until a quote brings it.
    if (m_bondKind < 0) {
        if (m_bondFlag) {
            ShowUnits("股");
            m_bondFlag = 0;
            m_bondUnit = 0;
        }
        if (m_netPrice)
            SetNetPriceMode(1);
        m_lending = 0;
    } else {
        m_bondFlag = 1;
        ShowUnits(TakeBondUnit(m_market, m_bondUnit));
        if (m_bondKind == 3)
            m_lending = 1;
        else if (m_bondKind > 0)
            m_lending = 0;
        if (m_bondKind == 0) {
            if (!m_netPrice)
                SetNetPriceMode(0);
            for (int id : {1552, 1080, 1078})
                SetItemText(id, {});
            m_interest = 0;
        }
    }
    // A repo code lends money: the labels say so.
    if (!IsLendingMode())
        SetLendingLabels(m_lending ? 0 : 1);
    m_noLimit = code.rfind("58", 0) == 0 || code.rfind("03", 0) == 0 || code.rfind("08", 0) == 0;
    SetItemText(IDC_PRICE, {});
    m_lastPriceText.clear();
    // Functions 3059 and 3060 keep the information and quote already shown while their code is
    // looked up.
    if (!(m_functionId == 3059 || m_functionId == 3060)) {
        ClearCodeInfo();
        for (int id : {1552, 1080, 1078})
            SetItemText(id, {});
        ClearQuotePanel();
    }
    m_nameReceived.clear();
    BroadcastStock();
    // Locked until OnMaxAnswer or the funds answer comes. If no request goes out, no such answer
    // will come, and the end of this method unlocks the controls instead.
    SetInputReady(false);
    EnableOrderControls(false);
    ChooseShareholderForCode(false);
    bool sent = false;
    if (!IsLendingMode()) {
        SendMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
        SetTimer(formkit::kQuoteTimer, UINT(g_tradeSettings.quoteSeconds * 1000));
        if (m_bondKind == 3 || m_functionId == 3001 || m_functionId == 3061 || m_functionId == 3063 ||
            m_functionId == 3065) {
            sent = g_linkState.request && g_linkState.request->SendQueryMaxTradable(
                                              GetSafeHwnd(), m_orderMarketType, m_orderShareholder.c_str(),
                                              code.c_str(), 1, short(m_functionId), 0, 71) > 0;
        } else if (m_functionId == 3064 && !m_lending) {
            SetItemText(IDC_MAX, std::to_string(SumHoldingQuantity()));
        }
    } else {
        // Lending asks the funds instead of the maximum.
        sent = AskLendingFunds();
        // When the funds cannot be asked for, the cached amount in the currency of the
        // shareholder's market is shown, and the quote and its timer are started here because no
        // answer will do it.
        if (!sent) {
            const int currency = GetCurrencyOfMarketType(m_orderMarketType);
            SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, CachedFundsByCurrency()[currency]));
            SendMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
            SetTimer(formkit::kQuoteTimer, UINT(g_tradeSettings.quoteSeconds * 1000));
            m_listClickAllowed = true;
        }
    }
    if (!sent) {
        SetInputReady(true);
        EnableOrderControls(true);
    }
}

// Repeats the parts of a lookup that may have changed without a new code: the shareholder and the
// amount held. The price is selected, not cleared, so that typing replaces it and leaving the edit
// keeps it.
void CWTSellDlg::SameCode()
{
    m_listClickAllowed = true;
    if (!m_lending)
        ChooseShareholderForCode(true);
    if (!IsLendingMode())
        SetItemText(IDC_MAX, std::to_string(SumHoldingQuantity()));
    m_price->selectAll();
}

// Adds up field 201 over the lines that match both the typed code and the selected shareholder:
// 500 and 300 under the selected one and 200 under another give 800. It also updates
// m_orderShareholder, so calling it is not free of side effects. Without matching lines the result
// is 0.
long CWTSellDlg::SumHoldingQuantity()
{
    if (const ShareholderEntry* e = EntryAt(SelectedEntry()))
        m_orderShareholder = formkit::EntryCodeText(*e);
    const std::string code = Code();
    long sum = 0;
    m_holdings.ForEachLine([&](const COrdicom& line, int) {
        const std::string lineCode = formkit::ExpandedCode(formkit::DictList::Field(line, 140));
        if (lineCode == code && formkit::DictList::Field(line, 123) == m_orderShareholder)
            sum += std::atol(formkit::DictList::Field(line, 201).c_str());
        return true;
    });
    return sum;
}

// Moving the focus to the price edit also starts the lookup, by way of eventFilter.
void CWTSellDlg::OnCodeEdited()
{
    RestartIdleTimer();
    // A complete code moves on at once when the customer asked for it.
    if (m_code->text().size() == 6 && g_accountSwitches.gpAutoConfirm)
        FocusItem(IDC_PRICE);
}

// Settlement is the net price plus accrued interest: 101.25 with an interest of 1.50 shows 102.75.
// With no price, or one not above 0, the interest alone is shown. Price edits, price steps and
// quotes call this, as each can change one of the two terms.
void CWTSellDlg::UpdateSettlement()
{
    if (!m_netPrice)
        return;
    const float price = float(std::atof(ItemText(IDC_PRICE).c_str()));
    SetItemText(1552, formkit::FormatValue(m_priceFormat, price > 0 ? double(price) + m_interest : double(m_interest)));
}

void CWTSellDlg::OnPriceEdited()
{
    if (!TypedPrice("0"))
        return;
    UpdateSettlement();
    CalcRepoMaxQuantity();
}

void CWTSellDlg::OnQuantityEdited()
{
    RestartIdleTimer();
    // A basket is ordered 1 to 1000 times.
    if (IsBasketMode())
        formkit::EditQuantity(*this, IDC_QUANTITY, 1, 1000, m_lastQuantityText);
    else
        formkit::EditQuantity(*this, IDC_QUANTITY, 0, std::numeric_limits<long>::max(), m_lastQuantityText);
}

void CWTSellDlg::OnPriceStep(int delta)
{
    StepEntryPrice(IDC_PRICE, delta);
    UpdateSettlement();
    CalcRepoMaxQuantity();
}

// The step is 100, or 1000 for function 3058. Bonds step by 1 when m_bondUnit is 1 and by 10
// otherwise. Baskets ignore these steps and count by 1 between 1 and 1000.
void CWTSellDlg::OnQuantityStep(int delta)
{
    RestartIdleTimer();
    long step = 100;
    if (m_functionId == 3058)
        step = 1000;
    else if (m_bondFlag)
        step = m_bondUnit == 1 ? 1 : 10;
    if (IsBasketMode())
        formkit::StepQuantity(*this, IDC_QUANTITY, 1, 1, 1000, delta, m_lastQuantityText);
    else
        formkit::StepQuantity(*this, IDC_QUANTITY, step, 0, std::numeric_limits<long>::max(), delta,
                              m_lastQuantityText);
}

// ---- quote ----

void CWTSellDlg::RequestQuote()
{
    // The code last looked up is preferred to the edit's text, so a half-typed code does not
    // change what is being quoted.
    AskQuote(m_lastCode.empty() ? Code() : m_lastCode, m_orderMarketType, m_functionId, [this] {
        m_listClickAllowed = true;
        ClearQuotePanel();
    });
}

void CWTSellDlg::OnQuoteAnswer(const FormReply& r)
{
    m_panel.QuoteAnswered();
    m_listClickAllowed = true;
    COrdicom rows(&g_wtDict);
    // Without a usable first line the timer stops as well, otherwise the same failing request
    // would be repeated at every tick. The next lookup of another code starts it again.
    if (!r.OpenFirstLine(rows, 103)) {
        ReleaseRequestSlot();
        KillTimer(formkit::kQuoteTimer);
        m_panel.ShowNone(m_lastCode, m_market);
        return;
    }
    formkit::QuoteData q;
    m_panel.Read(rows, IDC_NAME, q, m_nameReceived);
    ReleaseRequestSlot();
    ShowLendingMaximum(q.last);
    if (!IsBasketMode()) {
        // A lending order (3058) always takes the quote's price.
        if (TakeProposedPrice(IDC_PRICE, formkit::ProposedPrice(q, g_tradeSettings.sellIndex), m_functionId == 3058)) {
            // With the focus in the price edit, the proposed price is selected so that the next
            // typed digit replaces it and is not appended.
            if (m_price->hasFocus())
                m_price->selectAll();
            CalcRepoMaxQuantity();
        }
    }
    // The interest is stored before UpdateSettlement, which reads it from the member.
    if (m_netPrice) {
        // The accrued interest of the bond; the settlement follows the price.
        m_interest = q.interest;
        UpdateSettlement();
    }
    PresentQuote(q, m_market, m_bondKind, m_noLimit != 0, m_netPrice != 0, IDC_NAME);
}

// ---- funds and maximum ----

void CWTSellDlg::OnMaxAnswer(const FormReply& r)
{
    SetInputReady(true);
    COrdicom rows(&g_wtDict);
    if (r.HasPayload() && r.GatewayError() == 0) {
        // The reply must open, report no error and have a first line. Each failure takes the same
        // way out, which frees the request slot and unlocks what LookupCode had locked.
        if (!r.Open(rows, 1125) || rows.GetReturnNo() != 0 || rows.MoveToLine(1) != 0) {
            ReleaseRequestSlot();
            EnableOrderControls(true);
            m_listClickAllowed = true;
            return;
        }
        if (m_functionId != 3058) {
            // For functions 3063 and 3065 the amount is reduced by the other basket rows. With
            // 10000 available, row A at 10 for 300 and row B at 20 for 100, looking up B leaves
            // 10000 - 3000 = 7000; B's own cost is not taken off.
            double funds = std::atof(formkit::DictList::Field(rows, 301).c_str());
            // A basket to buy spends on its other rows first.
            if (m_functionId == 3063 || m_functionId == 3065)
                for (int i = 0; i < m_basketRows && i < int(m_basket.size()); ++i)
                    if (m_lastCode != m_basket[size_t(i)].code)
                        funds -= double(m_basket[size_t(i)].price) * m_basket[size_t(i)].quantity;
            SetItemText(IDC_FUNDS, formkit::FormatValue(m_priceFormat, funds));
            // The maximum to sell comes from the loaded holdings list, not from this reply, so it
            // is only as recent as that list.
            if (!m_lending && !IsBasketMode())
                SetItemText(IDC_MAX, std::to_string(SumHoldingQuantity()));
            if (m_lending && !IsLendingMode()) {
                std::string name = formkit::DictList::Field(rows, 141);
                // The name decides the term of the repo, so the name from the quote stands in when
                // the reply carries none.
                if (name.empty())
                    name = m_nameReceived;
                m_repoTerm = RepoTermOfName(name);
                CalcRepoMaxQuantity();
            }
        }
    }
    ReleaseRequestSlot();
    EnableOrderControls(true);
}

// ---- holdings list ----

void CWTSellDlg::RefreshList()
{
    // Reloads the list from its first row. The revaluation timer and a running series are stopped
    // first, because they work on the lines that are about to be replaced.
    KillTimer(formkit::kRevalueTimer);
    m_series.Abandon();
    SetInputReady(false);
    EnableOrderControls(false);
    m_holdings.BeginPaging();
    // If the query cannot be sent, no list answer will follow, so the unlocking and the waiting
    // lookup of FinishList are done here. The lines already shown are not refilled.
    if (SendListQuery(0) <= 0) {
        SetInputReady(true);
        EnableOrderControls(true);
        formkit::SetFormIdle(1);
        formkit::Shell().listFillBlocked = 0;
        RunLookupAfterList();
    }
    // REFRESHTIME is in minutes, with 1 as the lowest: 5 gives 300000 milliseconds, and 0 gives
    // 60000 instead of a timer without pause.
    SetTimer(formkit::kRevalueTimer, UINT(std::max(g_brokerSettings.REFRESHTIME, 1) * 60000));
}

// Asks for one page; rowsReceived tells how many rows are already here, with 0 for a fresh start.
// With no shareholder selected, market 0 and an empty code are sent. A missing link gives 0, which
// callers treat as a failed send.
int CWTSellDlg::SendListQuery(int rowsReceived)
{
    const ShareholderEntry* e = EntryAt(SelectedEntry());
    const std::string holder = e ? formkit::EntryCodeText(*e) : std::string();
    if (!g_linkState.request)
        return 0;
    return g_linkState.request->SendQuery(GetSafeHwnd(), m_listRequest, rowsReceived, e ? e->market : 0, holder.c_str(),
                                          "", "", "", -1, short(m_functionId), 0, 0, 0);
}

// Ends a list load, whether complete or cut short. The waiting lookup comes last because it reads
// the holdings to choose a shareholder and sum up the maximum.
void CWTSellDlg::FinishList()
{
    SetInputReady(true);
    // Must be cleared before FillList, which returns without filling the holdings while this flag
    // is set.
    formkit::Shell().listFillBlocked = 0;
    FillList(formkit::MarketFilter(), 0);
    formkit::SetFormIdle(1);
    EnableOrderControls(true);
    if (IsContractMode())
        FillContracts();
    RunLookupAfterList();
}

void CWTSellDlg::FocusLookup()
{
    // The price edit's focus runs the lookup; a form that cannot take the
    // focus now (its window not active) looks up at once.
    if (!m_price->hasFocus()) {
        // Keeps eventFilter from queuing a lookup for this focus change; the call below queues one
        // itself, and without the flag there would be two.
        m_focusing = true;
        FocusItem(IDC_PRICE);
        m_focusing = false;
    }
    // The zero timer runs the lookup from the event loop, after the click or key event in progress
    // has been dealt with.
    if (m_price->hasFocus())
        QTimer::singleShot(0, this, [this] { LookupCode(); });
    else
        LookupCode();
}

// Collects the pages one after another. As long as more is announced and the next query can be
// sent, the list stays unfinished; if that query fails, FinishList shows the rows received so far,
// and the form does not stay locked.
void CWTSellDlg::OnListAnswer(const FormReply& r)
{
    const formkit::DictList::Page page = m_holdings.TakePage(r);
    ReleaseRequestSlot();
    if (page == formkit::DictList::Page::More && SendListQuery(m_holdings.RowsReceived()) > 0)
        return;
    FinishList();
}

// Refills the list from the lines already loaded, without a request. A marketType of -1 shows the
// lines of all markets, and alsoShareholder 1 first moves the shareholder to the given market.
// With m_etfCodesOnly set, codes not beginning with 51 are left out. Baskets go to their own
// filling before the block flag is looked at.
int CWTSellDlg::FillList(int marketType, int alsoShareholder)
{
    if (alsoShareholder == 1 && marketType != -1)
        SelectShareholderByMarket(marketType);
    if (IsBasketMode())
        return FillBasketList();
    if (formkit::Shell().listFillBlocked)
        return 0;
    ShowItem(IDC_CELL_EDIT, false);
    const bool etfOnly = m_etfCodesOnly != 0;
    return m_holdings.Fill(
        [&](const COrdicom& line) {
            const std::string code = formkit::DictList::Field(line, 140);
            if (etfOnly && code.rfind("51", 0) != 0)
                return false;
            return marketType == -1 || GetMarketTypeOfCode(code.c_str()) == marketType;
        },
        wtshell::SchemeColour(4));
}

// Handles Enter with doubleClick false and a double click with true. A double click closes
// m_listClickAllowed until a quote answer, SameCode or a failure opens it again, so further double
// clicks do not start lookups on top of the first. Enter is not held back by this gate.
void CWTSellDlg::OnListActivate(bool doubleClick)
{
    const int row = m_list->GetSelectedRow();
    if (IsBasketMode()) {
        // A basket row's code is quoted, as for editing.
        if (doubleClick && row >= 0)
            AskRowQuote(row);
        return;
    }
    COrdicom line(&g_wtDict);
    if (doubleClick) {
        if (!m_listClickAllowed)
            return;
        m_listClickAllowed = false;
        if (row < 0 || !m_holdings.OpenRow(row, line)) {
            m_listClickAllowed = true;
            return;
        }
    } else if (row < 0 || !m_holdings.OpenRow(row, line)) {
        return;
    }
    const std::string code = formkit::DictList::Field(line, 140);
    if (m_etfCodesOnly && code.rfind("51", 0) != 0) {
        m_listClickAllowed = true;
        return;
    }
    // Hands over the line's shareholder with its code, so that ChooseShareholderForCode can select
    // the holder the line belongs to even when several hold the same code.
    Handed().SetStock(code, formkit::DictList::Field(line, 123));
    SetItemText(IDC_CODE, code);
    FocusLookup();
}

// ---- revaluation ----

void CWTSellDlg::Revalue()
{
    if (!IsBasketMode())
        RevalueHoldings(m_holdings, m_series, m_list->GetItemCount(), m_functionId);
}

void CWTSellDlg::SetEntryReady(bool ready)
{
    SetInputReady(ready);
    EnableOrderControls(ready);
}

// ---- the order ----

void CWTSellDlg::OnOrderButton()
{
    // From here the checks run in the order of the fields and stop at the first failure, with
    // FailCheck naming the field concerned. Contract and basket modes leave for their own senders
    // before the checks of a single order.
    if (!BeginOrder())
        return;
    if (IsContractMode()) {
        SendReturnOrRenew();
        return;
    }
    if (IsBasketMode()) {
        SendBasket();
        return;
    }
    const std::string code = Code();
    if (!CheckOrderCode(code, "证券"))
        return;
    if (m_functionId == 3058)
        m_lending = 1;
    const std::string priceText = ItemText(IDC_PRICE);
    const double price = std::atof(priceText.c_str());
    if (m_functionId != 3058) {
        if (priceText.empty())
            return FailCheck("请输入交易价格!", 64, IDC_PRICE, false);
        if (!(price > 0))
            return FailCheck("输入的交易价格无效!", 48, IDC_PRICE, true);
    }
    const std::string quantityText = ItemText(IDC_QUANTITY);
    long quantity = std::atol(quantityText.c_str());
    if (quantityText.empty())
        return FailCheck(m_lending ? "请输入融券数量!" : "请输入交易数量!", 64, IDC_QUANTITY, false);
    // Function 3058 deals in whole multiples of 10000, and integer division drops the rest: 25000
    // becomes 20000, and 9999 becomes 0, which the next test rejects. CheckAndSendOrder reads the
    // edit again and has to round in the same way.
    if (m_functionId == 3058)
        quantity = quantity / 10000 * 10000;
    if (quantity <= 0)
        return FailCheck(m_lending ? "输入的融券数量无效!" : "输入的交易数量无效!", 48, IDC_QUANTITY, true);
    if (g_brokerSettings.MOCK && m_functionId != 3058 && IsTimeBefore(m_validity, m_reference))
        return FailCheck("请输入下单有效日期!", 64, IDC_DATE, false);
    if (g_tradeSettings.guardOn) {
        const double close = std::atof(ItemText(formkit::OrderFormQuoteIds().close).c_str());
        // The lower bound is a percentage below the close: a close of 10.00 with sellLow 5 gives
        // 10.00 - 0.50 = 9.50.
        const double lower = close - close * g_tradeSettings.sellLow * 0.01;
        const char* word = m_lending ? "融券" : "卖出";
        if (m_functionId != 3058 && !PriceWithinLimit(false, word, price, lower, IDC_PRICE))
            return;
        if (!QuantityWithinLimit(word, quantity, IDC_QUANTITY))
            return;
    }
    // Only with a QSUID of 7 are fees asked for before the confirmation. Other settings go
    // straight on, and the confirmation then shows no fee lines.
    if (g_brokerSettings.QSUID != 7) {
        CheckAndSendOrder(false);
        return;
    }
    // The fees first.
    ShareholderEntry holder {};
    if (const ShareholderEntry* e = EntryAt(SelectedEntry()))
        holder = *e;
    SelectShareholderForCode(holder, code.c_str(), m_lending ? 1 : 0);
    long sentQuantity = quantity;
    int unit = m_bondFlag ? m_bondUnit : 0;
    // An amount in bond unit 1 is sent as ten times as many of unit 2, so 5 goes out as 50.
    // CheckAndSendOrder makes the same conversion for the order, which keeps the fee and the order
    // on the same amount.
    if (m_bondFlag && m_bondUnit == 1) {
        sentQuantity = quantity * 10;
        unit = 2;
    }
    EnableOrderControls(false);
    SetInputReady(false);
    const std::string holderCode = formkit::EntryCodeText(holder);
    const int sent =
        g_linkState.request
            ? g_linkState.request->SendQueryOrderFee(GetSafeHwnd(), 1, holder.market, holderCode.c_str(), code.c_str(),
                                                     int(sentQuantity), unit, float(price), short(m_functionId))
            : 0;
    // Failing to ask for the fees does not stop the order; it goes on to the confirmation without
    // them.
    if (sent <= 0) {
        EnableOrderControls(true);
        SetInputReady(true);
        CheckAndSendOrder(false);
    }
}

void CWTSellDlg::OnFeeAnswer(const FormReply& r)
{
    SetInputReady(true);
    bool obtained = false;
    COrdicom rows(&g_wtDict);
    if (r.OpenFirstLine(rows, 121)) {
        m_orderFee = formkit::DictList::Field(rows, 148);
        m_dealFee = formkit::DictList::Field(rows, 154);
        obtained = true;
    }
    ReleaseRequestSlot();
    EnableOrderControls(true);
    // ClearEntry resets m_busy, so an answer that comes after the form was cleared does not bring
    // up a confirmation. Without fees in the reply the order still continues, with obtained left
    // false.
    if (m_busy)
        CheckAndSendOrder(obtained);
}

// Collects warnings, asks for confirmation and sends. Crossing a price limit or exceeding the
// maximum only adds to the text of the question, and the user may still go on; a missing lending
// period or repo shareholder ends the order. The ways out before sending clear m_busy so that a
// new order can begin.
void CWTSellDlg::CheckAndSendOrder(bool withFees)
{
    if (m_functionId == 3058 && LendingPeriod() == 0) {
        Box("请选择融券周期!", 64);
        FocusItem(IDC_PERIOD);
        m_busy = false;
        return;
    }
    // Code, price and quantity are read from the edits again, because this may run from
    // OnFeeAnswer, where the locals of OnOrderButton are gone.
    const std::string code = Code();
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    long quantity = std::atol(ItemText(IDC_QUANTITY).c_str());
    std::string warning;
    const formkit::QuotePanelIds& q = formkit::OrderFormQuoteIds();
    if (g_brokerSettings.QSUID != 4 && m_functionId != 3058 && (m_panel.Data().limitsInQuote || !m_noLimit)) {
        // An empty limit text counts as 0.
        const double up = std::atof(ItemText(q.limitUp).c_str());
        const double down = std::atof(ItemText(q.limitDown).c_str());
        if (price > up)
            warning += "卖出价格高于涨停价,";
        if (price < down)
            warning += "卖出价格低于跌停价,";
    }
    if (m_functionId == 3058)
        quantity = quantity / 10000 * 10000;
    if (std::atol(ItemText(IDC_MAX).c_str()) < quantity)
        warning += m_lending ? "融券数量大于最大可融," : "卖出数量大于最大可卖,";
    if (!warning.empty())
        warning += "交易可能不会成功!";
    const ShareholderEntry* e = EntryAt(SelectedEntry());
    if (e) {
        m_orderEntry = *e;
        m_orderShareholder = formkit::EntryCodeText(*e);
        m_orderMarketType = e->market;
    } else {
        m_orderShareholder.clear();
    }
    if (g_brokerSettings.QSUID == 7 && m_lending && m_functionId != 3058) {
        // The search runs on a copy, as only its result matters here: a negative one means that no
        // repo shareholder exists. The shareholder stored for the order is left as it was.
        ShareholderEntry repo = m_orderEntry;
        if (SelectRepoShareholder(repo, code.c_str()) < 0) {
            Box("没有回购股东，你不能进行回购交易!", 64);
            m_busy = false;
            return;
        }
    }
    const std::string fees = withFees ? formkit::FeeLines(m_orderFee, m_dealFee) : std::string();
    const char* hint = g_brokerSettings.QSUID == 5 ? "" : "(如果股东代码错误，请选择正确的股东.)\r\n\r\n";
    char text[1024];
    if (m_functionId == 3058) {
        const std::string period = std::to_string(LendingPeriod()) + "天";
        std::snprintf(text, sizeof(text), "你确定要以股东代码 %s 融券 '%s  %s' 吗?\r\n\r\n数量: %ld股\r\n周期: %s\r\n\r\n%s%s",
                      m_orderShareholder.c_str(), code.c_str(), m_nameReceived.c_str(), quantity, period.c_str(),
                      hint, warning.c_str());
    } else {
        formkit::OrderConfirmation c {m_orderShareholder, "卖出", code, m_nameReceived, m_priceFormat, price};
        c.withSettle = m_bondKind == 0 && m_netPrice && g_brokerSettings.GZLXXS == 1;
        if (c.withSettle)
            c.settle = std::atof(ItemText(1552).c_str());
        else if (m_lending)
            c.action = "融券";
        c.quantity = quantity;
        c.unit = std::string(c.withSettle || m_bondFlag ? (m_bondUnit == 1 ? "手" : "张") : "股") + fees;
        c.warning = warning;
        std::snprintf(text, sizeof(text), "%s", formkit::OrderConfirmText(c).c_str());
    }
    // Declining clears m_busy and leaves the typed values, so the order can be changed and tried
    // again.
    if (!Confirm(text, "交易确认")) {
        m_busy = false;
        return;
    }
    SetInputReady(false);
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    EnableOrderControls(false);
    // date points into this string, so the string has to live until the last use of the pointer
    // below. Outside mock trading it is empty.
    const std::string validity = g_brokerSettings.MOCK ? formkit::ValidityText(m_validity) : std::string();
    const char* date = validity.c_str();
    if (m_functionId == 3058) {
        SendLendingOrder(quantity);
        return;
    }
    // A large repo goes out in parts.
    if (g_tradeSettings.autoSplit && m_lending && m_bondKind == 3 && !IsLendingMode() &&
        quantity > RepoPartSize(g_tradeSettings.hgVol)) {
        // Reached only when the quantity is above one part; an amount of exactly one part goes out
        // as a single order below.
        SendRepoSplit(quantity, price, date, RepoPartSize(g_tradeSettings.hgVol));
        return;
    }
    int unit = m_bondFlag ? m_bondUnit : 0;
    // Converts after the confirmation, so the user sees the amount as typed: 5 is confirmed as 5
    // and sent as 50 in unit 2.
    if (m_bondFlag && m_bondUnit == 1) {
        quantity *= 10;
        unit = 2;
    }
    const int sent = g_linkState.request ? g_linkState.request->SendOrder(GetSafeHwnd(),
                                                                          {code, m_orderMarketType, m_orderShareholder,
                                                                           float(price), int(quantity), 1, unit, date},
                                                                          short(m_functionId))
                                         : 0;
    // No answer will follow a failed send, so the lock and m_busy are undone here instead of in
    // OnOrderAnswer.
    if (sent <= 0) {
        SetInputReady(true);
        Box(m_lending ? "融券交易请求提交不成功!" : "卖出交易请求提交不成功!", 48);
        EnableOrderControls(true);
        m_busy = false;
    }
}

void CWTSellDlg::QueryFundsAfterOrder()
{
    // Answer 916 is read outside this form.
    const std::string& account =
        g_wtSession.loginAccountText.empty() ? g_wtSession.customerAccount : g_wtSession.loginAccountText;
    // The test for an empty account comes before account[0], which reads its first character. The
    // query is sent only with LESSPRESSURE set and an account beginning with Y.
    if (g_brokerSettings.LESSPRESSURE && !account.empty() && account[0] == 'Y' && g_linkState.request)
        g_linkState.request->SendQueryFunds(GetSafeHwnd(), m_orderMarketType, m_orderShareholder.c_str(),
                                            GetCurrencyOfMarketType(m_orderMarketType), short(m_functionId), 0, 1, 0);
}

// Ends a single order; while a split is running the answer belongs to one of its parts and goes to
// OnSplitAnswer. Function 3058 expects reply 5003, the others 203. After a success ClearEntry may
// empty the fields, but it leaves m_orderMarketType and m_orderShareholder, which the funds query
// still needs.
void CWTSellDlg::OnOrderAnswer(const FormReply& r)
{
    if (m_splitting) {
        OnSplitAnswer(r);
        return;
    }
    SetInputReady(true);
    const char* failed = m_lending ? "融券交易请求提交不成功!" : "卖出交易请求提交不成功!";
    if (ShowOrderAnswer(r, m_functionId == 3058 ? 5003 : 203, failed, 64, m_orderShareholder)) {
        if (g_clientConfig.clean)
            ClearEntry(0, 1);
        QueryFundsAfterOrder();
    }
    EnableOrderControls(true);
    m_busy = false;
    OrderAnswered(IDC_CODE);
    // Comes last because it locks the controls again until the new holdings arrive; enabling them
    // after this call would undo that lock.
    RefreshList();
}

// ---- messages ----

void CWTSellDlg::OnErrorReply()
{
    // Finds out which waiting step the error belongs to, most specific first: a basket phase, then
    // a split, then a plain request. Each branch has to end its step, since the expected answer
    // will not come.
    if (m_basketPhase != BasketPhase::None) {
        // An answer that will not come: the basket step ends visibly.
        const BasketPhase phase = m_basketPhase;
        // Losing the answer while loading does not end the basket; it goes on to the holdings.
        if (phase == BasketPhase::Loading) {
            AskBasketHoldings();
            return;
        }
        // With no series running, no part has been sent yet, so the failure concerns the batch
        // number that is asked for first.
        if (!m_series.Running()) {
            EndBasketFailure("取ETF批次号失败!");
            return;
        }
        // On a live link the error text answered one part; after a break
        // nothing more will come and the parts still out count as failed.
        bool ended;
        if (formkit::LinkConnected()) {
            if (phase == BasketPhase::Ordering)
                m_basketReason = g_linkState.lastErrorText;
            m_series.Failed();
            ended = m_series.TryEnd();
        } else {
            ended = m_series.Abandon();
        }
        if (ended && phase == BasketPhase::Generating)
            ShowGeneratedBasket();
        else if (ended)
            FinishBasketOrders();
        return;
    }
    if (m_splitting) {
        // The parts not answered count as failed; the split ends visibly.
        FinishSplit();
        return;
    }
    // Locked input means that a request was still out, so its lock is lifted here and list clicks
    // are allowed again.
    if (!InputReady()) {
        SetInputReady(true);
        m_listClickAllowed = true;
        EnableOrderControls(true);
    }
    AnswerLost(m_series);
}

// Handles the form's own messages and passes the rest to the base class. The start message posted
// by ActivateForm loads the basket's ETF in the basket modes, and otherwise the list when
// HoldFormsForList agrees. A result of 0 means handled, while the market filter returns the result
// of FillList.
LRESULT CWTSellDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        if (IsBasketMode()) {
            LoadBasketEtf();
            return 0;
        }
        if (formkit::HoldFormsForList())
            RefreshList();
        return 0;
    case formkit::kMsgListFocus: m_list->setFocus(); return 0;
    case formkit::kMsgRevalue: Revalue(); return 0;
    case WM_WT_CLICKCOLUMN: EditBasketCell(int(wParam), int(lParam)); return 0;
    case formkit::kMsgMarketFilter: return FillList(int(wParam), int(lParam));
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys ----

bool CWTSellDlg::OnFormKey(int id, QKeyEvent* event)
{
    // The return value tells whether the key was used up; false leaves it to the control. Tab
    // comes first, so it moves along the ring from the list as well.
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    static const formkit::EntryRing ring {IDC_HOLDER, IDC_CODE, IDC_PRICE, IDC_QUANTITY, IDC_DATE, IDC_ORDER};
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        FocusItem(formkit::TabNext(ring, id, mock), true);
        return true;
    }
    if (id == IDC_LIST && enter) {
        OnListActivate(false);
        return true;
    }
    if (id == IDC_ETF_CODE && (enter || down)) {
        LoadBasketEtf();
        return true;
    }
    // Keys other than Tab and Enter stay with the list, so the arrow keys move its selection and
    // not the focus of the form.
    if (id == IDC_LIST)
        return false;
    // A short code is completed before the focus moves on, because the focus on the price edit
    // looks the code up. There is no return here, so Enter still does its normal step below.
    if (enter && id == IDC_CODE)
        formkit::CompleteShortCode(*this, IDC_CODE, Code());
    if (!enter && !down && key != Qt::Key_Up)
        return false;
    if (key == Qt::Key_Up)
        return formkit::FocusPrevious(*this, ring, id);
    return EntryRowsKey(id, enter, mock, {IDC_HOLDER, IDC_ORDER, IDC_QUANTITY, IDC_DATE},
                        {IDC_CODE, IDC_PRICE, IDC_QUANTITY}, [this] { OnOrderButton(); });
}

// Turns focus changes into actions: entering the price edit queues a lookup unless FocusLookup
// moved the focus itself, and leaving the cell edit commits it. The lookup is queued so that the
// focus change is finished before controls are disabled. Events are then passed on to the shared
// filter for the overlay and the list.
bool CWTSellDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (m_price && watched == m_price && event->type() == QEvent::FocusIn && !m_focusing)
        QTimer::singleShot(0, this, [this] { LookupCode(); });
    if (m_cellEdit && watched == m_cellEdit && event->type() == QEvent::FocusOut)
        CommitCellEdit();
    return FilterOverlayAndList(watched, event, m_list, [this] { PaintOverlay(); }, [this] { OnListActivate(true); });
}

// ---- painting ----

void CWTSellDlg::paintEvent(QPaintEvent* event)
{
    // The overlay is a child over the form: it is painted with every part of
    // the form that is painted. Asking it for a paint from here would paint
    // the form again beneath it, and so on without end.
    QWidget::paintEvent(event);
}

// Runs from eventFilter when the overlay itself is painted. Title and colour are read from the
// mode at each call, so a changed function id shows at the next painting.
void CWTSellDlg::PaintOverlay()
{
    formkit::PaintOrderOverlay(m_overlay, *this, Mode().title, Mode().red ? kTitleRed : kTitleGreen, IDC_DASH_1,
                               IDC_DASH_2, m_panel);
}

// ---- registration ----

void RegisterSellForm()
{
    dispatch::RegisterForm<CWTSellDlg>(dispatch::FormClass::WTSellDlg);
}
