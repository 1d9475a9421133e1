/*
 * Takes orders for convertible bonds in two modes, conversion into shares (m_mode 0) and sale back
 * to the issuer (m_mode 1), which share one entry form and one holdings list. A code that is
 * typed, handed over or picked from the list goes through LookUpBondCode, which chooses the
 * shareholder account and sends a query; OnNameAnswer then shows the name and starts the quotes.
 * The order button runs the checks, asks for confirmation and sends, and a processed answer
 * reloads the holdings. Input is locked while a query, order or list request is outstanding, so a
 * path that sends must unlock again when the send fails or the answer arrives. The holdings also
 * feed the account choice and the maximum, which is why a handed-over code waits for the list.
 */
#include "trading/orders/Kzz.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "outside/ordicom/Ordicom.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HoldingsRefresh.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/SendControls.h"
#include "trading/formkit/UpDown.h"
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

constexpr COLORREF kKzzTitleGreen = RGB(0, 128, 0);

// Codes never looked up.
bool KzzNeverLookedUp(const std::string& code)
{
    return code == "000000" || code == "000003" || code == "0003";
}

// Tests only the length and the excluded codes. A four-character code passes here and is expanded
// by the callers before it is compared or sent.
bool KzzUsableCode(const std::string& code)
{
    return (code.size() == 4 || code.size() == 6) && !KzzNeverLookedUp(code);
}

// The quote panel of this form: the order forms' ids, with the summary
// box and text of this template.
const formkit::QuotePanelIds& KzzQuoteIds()
{
    static const formkit::QuotePanelIds ids = [] {
        formkit::QuotePanelIds i = formkit::OrderFormQuoteIds();
        i.summaryBox = CKzz::IDC_SUMMARY_BOX;
        i.summaryText = CKzz::IDC_SUMMARY;
        // The ids start as a copy of the order forms' set; zeroing these leaves the copy naming no
        // control for the bond price, interest and settlement rows.
        i.bondBox = i.fullPrice = i.fullLabel = i.interest = i.interestLabel = 0;
        i.settleLabel = i.settle = i.settleUnit = 0;
        return i;
    }();
    return ids;
}

} // namespace

CKzz::CKzz()
    : formkit::OrderForm(IDD, KzzQuoteIds(), 0), m_holdings(nullptr, 1115, kMaxColumns)
{
    Answers<CKzz>({{803, &CKzz::OnNameAnswer}, {804, &CKzz::OnOrderAnswer}, {805, &CKzz::OnListAnswer},
                   {808, &CKzz::OnQuoteAnswer}});
    RevaluedList(m_holdings, m_series);
    // Any non-zero setting becomes 1, so 3031 + m_mode in OnInitialUpdate can only give 3031 or
    // 3032.
    Setting(FormSetting::Mode, [this](int mode) { m_mode = mode ? 1 : 0; });
    FunctionIdSetting(m_functionId);
    // ClearEntry returns nothing, so the comma expression supplies 1 as the result of the call.
    OnCall(FormCall::ClearEntry, [this](int keepCode, int focus) { return ClearEntry(keepCode, focus), 1; });
    OnCall({FormCall::ActivateForm}, [this] { ActivateForm(); });
    // The controls have to exist before the two assignments that follow. m_holdings was
    // constructed with a null list and only gets its real control here.
    BuildControls();
    m_holders = formkit::HolderCombo(m_holderCombo);
    m_holdings = formkit::DictList(m_list, 1115, kMaxColumns);
    SetFormTag(3031);
}

CKzz::~CKzz()
{
    ForgetForm(GetSafeHwnd());
}

void CKzz::BuildControls()
{
    HolderRow(0, IDC_HOLDER);
    CodeRow(0, u"債券代碼:", IDC_CODE);
    ValueRow(0, u"債券名稱:", IDC_NAME, 170);
    ValueRow(IDC_MAX_LABEL, u"最大可轉:", IDC_MAX, 100, IDC_MAX_UNIT, u"張");
    QuantityRow(IDC_QUANTITY_LABEL, u"轉股數量:", IDC_QUANTITY, IDC_QUANTITY_SPIN,
                [this](int d) { StepQuantity(d); }, IDC_QUANTITY_UNIT, u"張");
    m_date = DateRow(IDC_DATE_LABEL, IDC_DATE);
    auto* order = OrderButton(IDC_ORDER, u"轉 股");
    formkit::PlaceQuotePanel(*this, KzzQuoteIds(), IDC_DASH_1, IDC_DASH_2, true);
    m_list = Place(IDC_LIST, new CWtReportCtrl, 0, 340, 780, 200);
    ServeList(m_list);
    m_overlay = PlaceOverlay(580, 340);
    // The filters feed eventFilter: the viewport because a scroll area receives its mouse events
    // there, the quantity because gaining focus starts the lookup, the code because it is trimmed
    // and selected on focus.
    m_list->viewport()->installEventFilter(this);
    m_quantity->installEventFilter(this);
    m_code->installEventFilter(this);
    SetReportList(m_list);

    // Qt emits textEdited for typing but not for setText, so a text set by program does not run
    // these two slots.
    connect(m_code, &QLineEdit::textEdited, this, [this] { OnCodeEdited(); });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { OnQuantityEdited(); });
    connect(order, &QPushButton::clicked, this, [this] { OnOrderButton(); });
    connect(m_holderCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { RestartIdleTimer(); });
    // dateTimeChanged also fires when a program changes the date, so m_validity follows the
    // control in epoch seconds whoever moves it.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& t) { m_validity = t.toSecsSinceEpoch(); });
}

// ---- dispatcher ----

void CKzz::OnInitialUpdate()
{
    if (!FirstShown())
        return;
    // The tag follows the mode when the dispatcher named no function.
    if (FormTag() != 3031 && FormTag() != 3032)
        SetFormTag(3031 + m_mode);
    else if (m_mode && FormTag() == 3031)
        SetFormTag(3032);
    formkit::SyncDefaultShareholders();
    ClearEntry(0, 1);
    if (m_mode) {
        SetItemText(IDC_QUANTITY_LABEL, "回售数量:");
        SetItemText(IDC_MAX_LABEL, "最大可回:");
        SetItemText(IDC_ORDER, "回 售");
    }
    const bool finance = formkit::FinanceTableAvailable();
    ShowItem(IDC_SUMMARY_BOX, finance);
    ShowItem(IDC_SUMMARY, finance);
    if (g_brokerSettings.MOCK) {
        SetDateCtrlRange(m_date);
        // m_creation keeps the moment of first showing. ClearEntry puts the date back to it, and
        // OnOrderButton measures the chosen validity against it.
        m_creation = m_validity = std::time(nullptr);
        m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_creation));
    } else {
        EnableItem(IDC_DATE, false);
        ShowItem(IDC_DATE, false);
        ShowItem(IDC_DATE_LABEL, false);
        // With the date row hidden, the order button moves up to the height of the date control so
        // that no gap is left.
        QWidget* button = item(IDC_ORDER);
        button->move(button->x(), m_date->y());
    }
    const formkit::QuotePanelIds& q = KzzQuoteIds();
    HideQuoteBars(q, IDC_DASH_1, IDC_DASH_2);
    m_code->setMaxLength(6);
    // The list: scheme colours, check boxes, kept texts, clicks to the form.
    formkit::SetUpFormList(m_list, GetSafeHwnd(), "可转债查询");
    m_holdings.BuildColumns();
    const QWidget* group = item(q.group);
    // The list starts two pixels below the quote group and fills the rest, but is at least 600
    // wide and 120 high. With a group bottom of 338 and a form height of 540 it gets y 340 and
    // height 200.
    m_list->setGeometry(0, group->geometry().bottom() + 2, std::max(width(), 600),
                        std::max(height() - group->geometry().bottom() - 2, 120));
    FillHolderCombo();
    ResetCaption();
    RestartIdleTimer();
}

void CKzz::OnFormSize(int width, int height)
{
    // The top edge stays where OnInitialUpdate put it; only width and height follow the form. With
    // the list at y 340 in a form 360 high, 19 pixels would remain, so the minimum of 40 applies.
    m_list->setGeometry(0, m_list->y(), width, std::max(height - m_list->y() - 1, 40));
}

// ---- entry ----

std::string CKzz::Code() const
{
    return wtshell::TrimWhite(ItemText(IDC_CODE));
}

// Zero means that an answer is awaited. OnErrorReply reads this state to decide whether the entry
// needs unlocking, so code that clears it must set it again if nothing was sent.
void CKzz::SetReadyState(int ready)
{
    SetInputReady(ready != 0);
}

void CKzz::EnableSendControls(int enable)
{
    formkit::EnableSendControls(this, enable);
}

// Resets the entry and stops the periodic quote. A non-zero keepCode leaves the code text
// standing, yet everything derived from it is dropped; focus 1 moves the cursor to the code.
void CKzz::ClearEntry(int keepCode, int focus)
{
    KillTimer(formkit::kQuoteTimer);
    for (int id : {int(IDC_QUANTITY), int(IDC_NAME), int(IDC_MAX)})
        SetItemText(id, {});
    if (!keepCode)
        SetItemText(IDC_CODE, {});
    // Read back from the control, since the code may have been kept; later edits are compared with
    // what is really shown.
    m_lastCodeText = ItemText(IDC_CODE);
    m_lastQuantityText.clear();
    m_codeValid = 0;
    m_busy = false;
    m_bondKind = -1;
    m_bondName.clear();
    m_panel.ResetSummary();
    if (g_brokerSettings.MOCK && m_creation) {
        m_validity = m_creation;
        m_date->setDateTime(QDateTime::fromSecsSinceEpoch(m_creation));
    }
    // With m_lastCode empty, a kept code takes the full path at its next lookup instead of the
    // same-code exit in LookUpBondCode.
    m_lastCode.clear();
    ClearQuote();
    if (focus == 1)
        FocusItem(IDC_CODE);
}

void CKzz::ActivateForm()
{
    dispatch::HandedCode& s = Handed();
    if (s.stock) {
        SetItemText(IDC_CODE, s.code);
        m_lastCodeText = ItemText(IDC_CODE);
        // The lookup is put off until the holdings have arrived, because ChooseHolder and
        // SumHeldQuantity both read them. EndHoldingsQuery runs it, as does QueryHoldings when its
        // request cannot be sent.
        m_lookupAfterList = true;
    } else {
        FocusItem(IDC_CODE);
    }
    PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
}

void CKzz::FillHolderCombo()
{
    m_holders.Fill(false);
    if (m_holderCombo->count() > 0)
        m_holderCombo->setCurrentIndex(0);
}

// Selects an account for the market of the entered code and makes it the session's current one.
// The argument counts only when the code is unusable or yields no market (-1). A short code is
// replaced in the edit by its six-character form on the way.
void CKzz::SelectHolderInCombo(int marketType)
{
    dispatch::HandedCode& s = Handed();
    std::string code = Code();
    int wanted = -1;
    if (KzzUsableCode(code)) {
        bool expanded = code.size() == 6;
        code = formkit::ExpandedCode(code, &expanded);
        if (code.size() == 6 && code != Code())
            SetItemText(IDC_CODE, code);
        wanted = GetMarketTypeOfCode(code.c_str());
    }
    if (wanted == -1)
        wanted = marketType;
    const int entry = m_holders.SelectByMarket(wanted, s.shareholder);
    if (entry >= 0) {
        g_wtSession.SetCurrentShareholder(entry);
        g_currentMarketType = g_wtSession.shareholders[entry].market;
    }
    // The handed-over account serves one selection. Left in place, it would steer the choice for
    // the next bond too.
    s.shareholder.clear();
}

// Ends a pick from the list and allows double clicks again. A lookup that stops early, fails to
// send or gets its quote answer has to come through here, otherwise the list would stay deaf to
// double clicks.
void CKzz::ReleasePick()
{
    m_pickPending = false;
    m_listClicksAllowed = true;
}

// Decides which account the order uses. A code handed over by another form keeps the account that
// came with it; otherwise the account follows from the current selection and may give way to
// another one that actually holds the bond.
void CKzz::ChooseHolder(bool sameCode)
{
    dispatch::HandedCode& s = Handed();
    if (s.stock && !sameCode) {
        SelectHolderInCombo(-1);
        s.stock = false;
        return;
    }
    ShareholderEntry chosen {};
    const int entry = m_holders.SelectedEntry();
    if (entry >= 0 && entry < g_wtSession.shareholderCount)
        chosen = g_wtSession.shareholders[entry];
    SelectShareholderForCode(chosen, m_lastCode.c_str(), 0);
    std::string pending = formkit::EntryCodeText(chosen);
    // Same bond and same account: the holdings are not searched again, only the combo is set.
    if (sameCode && pending == m_lastShareholder) {
        s.shareholder = pending;
        SelectHolderInCombo(-1);
        return;
    }
    // A holding of the bond with something available decides.
    std::string other;
    bool own = false;
    // The preferred account stays if it has a quantity available; otherwise the last other account
    // found with one replaces it. If A has 0 and B has 50, A's line is skipped, B is noted and B
    // is chosen; if A has 30, the search stops at A.
    m_holdings.ForEachLine([&](const COrdicom& line, int) {
        if (formkit::DictList::Field(line, 140) != m_lastCode ||
            std::atol(formkit::DictList::Field(line, 201).c_str()) == 0)
            return true;
        const std::string holder = formkit::DictList::Field(line, 123);
        if (holder == pending) {
            own = true;
            return false;
        }
        other = holder;
        return true;
    });
    if (!own && !other.empty())
        pending = other;
    // SelectHolderInCombo takes the account from this shared field and empties it, so it must be
    // filled just before the call.
    s.shareholder = pending;
    m_lastShareholder = pending;
    SelectHolderInCombo(-1);
}

// Turns the entered code into a recognised bond. It ends either with a query that OnNameAnswer
// completes, or at once with ReleasePick when there is nothing to ask.
void CKzz::LookUpBondCode()
{
    std::string code = Code();
    if (!KzzUsableCode(code) || !ExpandTypedCode(code)) {
        ReleasePick();
        return;
    }
    // An unchanged code sends nothing; the account and the maximum are merely refreshed. This also
    // absorbs repeats: Tab on the code field calls the lookup directly, and the focus then
    // reaching the quantity queues another.
    if (code == m_lastCode) {
        ReleasePick();
        if (!Handed().stock)
            ChooseHolder(true);
        SetItemText(IDC_MAX, std::to_string(SumHeldQuantity()));
        m_quantity->selectAll();
        return;
    }
    m_exchange = TakeNewCode(code);
    m_bondKind = GetBondKindOfCode(code, int16_t(m_exchange));
    if (m_bondKind != 2) {
        // Not a convertible bond: nothing is said until the order button.
        m_bondRecognised = 0;
        m_codeValid = 0;
        ReleasePick();
        if (!ItemText(IDC_QUANTITY).empty())
            m_quantity->selectAll();
        return;
    }
    m_bondRecognised = 1;
    m_codeValid = 1;
    const char* unit = TakeBondUnit(m_exchange, m_unitKind);
    SetItemText(IDC_QUANTITY_UNIT, unit);
    SetItemText(IDC_MAX_UNIT, unit);
    // The former bond's name, maximum and prices go before the request is sent, so they never
    // stand beside the new code while its answer is awaited.
    ClearBondInfo();
    formkit::BroadcastStock(formkit::StockDigit(m_exchange), code);
    SetReadyState(0);
    EnableSendControls(0);
    ChooseHolder(false);
    // Read again because ChooseHolder may have changed the selection. The copy in m_holder fixes
    // the account for this query, and its market is used for the quotes that follow.
    const int entry = m_holders.SelectedEntry();
    if (entry >= 0 && entry < g_wtSession.shareholderCount) {
        m_holder = g_wtSession.shareholders[entry];
        m_lastShareholder = formkit::EntryCodeText(m_holder);
        m_quoteMarket = m_holder.market;
    }
    const std::string holder = formkit::EntryCodeText(m_holder);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendQueryMaxTradable(GetSafeHwnd(), m_holder.market, holder.c_str(),
                                                                     code.c_str(), 1, short(FormTag()), 0, 71)
                         : 0;
    // Covers a refused send as well as a missing request object, which counts as 0. No answer will
    // come, so the lock set above must be undone here.
    if (sent <= 0) {
        SetReadyState(1);
        EnableSendControls(1);
        ReleasePick();
    }
}

void CKzz::OnCodeEdited()
{
    if (TypedFullCode(IDC_CODE, m_code, m_lastCodeText)) {
        // If the quantity already has the focus, no focus event will follow and the lookup must be
        // called directly. Otherwise moving the focus there starts it through eventFilter.
        if (m_quantity->hasFocus())
            LookUpBondCode();
        else
            FocusItem(IDC_QUANTITY);
    }
}

void CKzz::OnQuantityEdited()
{
    TypedQuantity(IDC_QUANTITY, m_quantity, m_lastQuantityText, LLONG_MAX);
}

void CKzz::StepQuantity(int delta)
{
    RestartIdleTimer();
    // The step follows the unit: a lot, ten bonds, or 100 before any bond.
    const long step = m_bondRecognised ? (m_unitKind == 1 ? 1 : 10) : 100;
    formkit::StepQuantity(*this, IDC_QUANTITY, step, 0, 999999999L, delta, m_lastQuantityText);
}

// ---- the order ----

void CKzz::OnOrderButton()
{
    if (!BeginOrder())
        return;
    m_validityText.clear();
    const std::string code = Code();
    if (!CheckOrderCode(code, "可转债", CodeValid()))
        return;
    const std::string quantityText = ItemText(IDC_QUANTITY);
    if (quantityText.empty())
        return FailCheck(m_mode ? "请输入回售数量!" : "请输入转股数量!", 64, IDC_QUANTITY, false);
    // atol yields 0 for text without a leading number, so such text is refused below along with
    // zero and negative quantities.
    const long quantity = std::atol(quantityText.c_str());
    if (quantity <= 0)
        return FailCheck(m_mode ? "输入的回售数量无效!" : "输入的转股数量无效!", 48, IDC_QUANTITY, true);
    if (g_brokerSettings.MOCK && IsTimeBefore(m_validity, m_creation))
        return FailCheck("请输入下单有效日期!", 64, IDC_DATE, false);
    if (g_tradeSettings.guardOn && !QuantityWithinLimit(OperationWord(), quantity, IDC_QUANTITY))
        return;
    ConfirmAndSend();
}

void CKzz::ConfirmAndSend()
{
    const long quantity = std::atol(ItemText(IDC_QUANTITY).c_str());
    std::string warning;
    // Exceeding the maximum only adds a warning to the question; the user may still send. With a
    // maximum of 100, 120 warns and 100 does not. An empty maximum counts as 0, so any quantity
    // then warns.
    if (quantity > std::atol(ItemText(IDC_MAX).c_str()))
        warning = m_mode ? "回售数量大于最大可售,交易可能不会成功!" : "转股数量大于最大可转,交易可能不会成功!";
    const int entry = m_holders.SelectedEntry();
    ShareholderEntry e {};
    if (entry >= 0 && entry < g_wtSession.shareholderCount)
        e = g_wtSession.shareholders[entry];
    // The account is kept apart from the combo, so the messages in OnOrderAnswer name the account
    // the order was sent with even if the selection has changed since.
    m_orderShareholder = formkit::EntryCodeText(e);
    m_orderMarket = e.market;
    const char* hint = g_brokerSettings.QSUID == 5 ? "" : "(如果股东代码错误，请选择正确的股东.)\r\n\r\n";
    char text[1024];
    std::snprintf(text, sizeof(text), "你确定要以股东代码 %s %s '%s  %s' 吗?\r\n数量: %ld%s.\r\n\r\n%s%s",
                  m_orderShareholder.c_str(), OperationWord(), Code().c_str(), m_bondName.c_str(), quantity,
                  m_unitKind == 1 ? "手" : "张", hint, warning.c_str());
    if (!Confirm(text, "交易确认")) {
        m_busy = false;
        return;
    }
    // The session's current account changes only after the user agrees; a declined question leaves
    // it alone.
    if (entry >= 0) {
        g_wtSession.SetCurrentShareholder(entry);
        g_currentMarketType = int16_t(e.market);
    }
    SetReadyState(0);
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    EnableSendControls(0);
    // A lot entry goes to the gateway in bonds, ten to the lot.
    long sent = quantity;
    // An entry of 3 lots is sent as 30, while 30 entered in bonds goes out unchanged. The question
    // above shows the quantity as typed, with its own unit.
    if (m_bondRecognised && m_unitKind == 1)
        sent = quantity * 10;
    if (g_brokerSettings.MOCK) {
        // Formed for the record; the conversion request carries no date.
        m_validityText = formkit::ValidityText(m_validity);
    }
    const int ok = g_linkState.request
                       ? g_linkState.request->SendConvertBond(GetSafeHwnd(), uint8_t(m_mode), m_orderMarket,
                                                              m_orderShareholder.c_str(), Code().c_str(), int(sent),
                                                              short(FormTag()))
                       : 0;
    if (ok <= 0) {
        SetReadyState(1);
        Box(m_mode ? "回售交易请求提交不成功!" : "转股交易请求提交不成功!", 48);
        EnableSendControls(1);
        m_busy = false;
    }
}

// Completes the lookup. Only the name is taken from the answer; the maximum shown is summed from
// the loaded holdings instead.
void CKzz::OnNameAnswer(const FormReply& r)
{
    SetReadyState(1);
    COrdicom rows(&g_wtDict);
    if (!OpenAnswerLine(r, rows, 1125)) {
        EnableSendControls(1);
        ReleasePick();
        return;
    }
    // The name as a 9-byte field: at most 8 bytes, cut at a whole character.
    m_bondName = CutAtWholeCharacter(formkit::DictList::Field(rows, 141), 8);
    ReleaseRequestSlot();
    SetItemText(IDC_NAME, m_bondName);
    // A quote is on its way: the timer waits for its answer.
    m_panel.QuoteAsked();
    // Posted rather than called, so the first quote is asked for after this handler has returned.
    // The timer then repeats it.
    PostMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    // The interval is held between 3 and 100 seconds: a setting of 1 gives 3000 ms, a setting of
    // 500 gives 100000 ms.
    SetTimer(formkit::kQuoteTimer, UINT(std::clamp(g_tradeSettings.quoteSeconds, 3, 100) * 1000));
    SetItemText(IDC_MAX, std::to_string(SumHeldQuantity()));
    // The entry is free again, but a pick from the list is not released yet; that waits until the
    // quote has ended.
    EnableSendControls(1);
}

// A missing payload or a gateway error ends the order at once. An answer that cannot be opened, a
// refusal and a success all run on to the common end, where the controls are freed and the
// holdings reloaded.
void CKzz::OnOrderAnswer(const FormReply& r)
{
    SetReadyState(1);
    const char* failed = m_mode ? "回售交易请求提交不成功!" : "转股交易请求提交不成功!";
    if (!r.HasPayload()) {
        Box(failed, 48);
        EnableSendControls(1);
        m_busy = false;
        return;
    }
    if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(std::string(failed) + GetGatewayErrorText(r.GatewayError()), 64);
        EnableSendControls(1);
        m_busy = false;
        return;
    }
    COrdicom rows(&g_wtDict);
    bool succeeded = false;
    if (!r.Open(rows, 205)) {
        ReleaseRequestSlot();
        Box("创建字典数据错误", 64);
    } else if (rows.GetReturnNo() != 0) {
        ShowRefusal(rows, m_orderShareholder);
    } else {
        ShowContract(rows, m_orderShareholder);
        succeeded = true;
        if (g_clientConfig.clean)
            ClearEntry(0, 1);
    }
    EnableSendControls(1);
    // After a success with the clean setting, ClearEntry has already lowered m_busy; the remaining
    // outcomes do it here so that another order can begin.
    if (!succeeded || !g_clientConfig.clean)
        m_busy = false;
    OrderAnswered(IDC_CODE);
    QueryHoldings();
}

// ---- holdings list ----

void CKzz::QueryHoldings()
{
    // The rows are about to be replaced, so the revaluation timer and any series still running
    // over the old rows are stopped first.
    KillTimer(formkit::kRevalueTimer);
    m_series.Abandon();
    SetReadyState(0);
    EnableSendControls(0);
    m_holdings.BeginPaging();
    if (SendHoldingsQuery(0) <= 0) {
        SetReadyState(1);
        EnableSendControls(1);
        formkit::SetFormIdle(1);
        formkit::Shell().listFillBlocked = 0;
        // A code handed over by ActivateForm is still waiting for the list. It is looked up even
        // without one, or it would stay in the edit unprocessed.
        RunLookupAfterList();
    }
    // Set again whether or not the request went out. The setting is in minutes with a minimum of
    // one: 0 gives 60000 ms, 5 gives 300000 ms.
    SetTimer(formkit::kRevalueTimer, UINT(std::max(g_brokerSettings.REFRESHTIME, 1) * 60000));
}

int CKzz::SendHoldingsQuery(int rowsReceived)
{
    return formkit::AskChosenHolderList(GetSafeHwnd(), 1114, rowsReceived, -1, FormTag());
}

void CKzz::OnListAnswer(const FormReply& r)
{
    formkit::DictList::Page page;
    if (NextListPage(r, m_holdings, page, [this](int from) { return SendHoldingsQuery(from); }))
        return;
    // If a later page fails, the rows already received are still shown; the fill is skipped only
    // when the fetch failed with no rows at all.
    EndHoldingsQuery(page != formkit::DictList::Page::Failed || m_holdings.TotalRows() > 0);
}

// The order matters: FillHoldingsList returns 0 while listFillBlocked is set, so the block is
// lifted first, and the waiting lookup comes last so that it finds the new rows.
void CKzz::EndHoldingsQuery(bool fill)
{
    SetReadyState(1);
    formkit::SetFormIdle(1);
    EnableSendControls(1);
    formkit::Shell().listFillBlocked = 0;
    if (fill)
        m_rowsShown = FillHoldingsList(formkit::MarketFilter(), 0);
    RunLookupAfterList();
}

void CKzz::FocusLookup()
{
    // The quantity edit's focus runs the lookup; a form that cannot take
    // the focus now looks up at once.
    if (m_quantity->hasFocus()) {
        LookUpBondCode();
        return;
    }
    // While m_focusing is set, eventFilter does not queue its own lookup for the focus change; the
    // direct call below does the work once.
    m_focusing = true;
    FocusItem(IDC_QUANTITY);
    m_focusing = false;
    LookUpBondCode();
}

// Shows only convertible bonds, kind 2, narrowed to one market unless the filter is -1. The
// account selection comes before the blocked test, so it takes effect even when the list may not
// be filled.
int CKzz::FillHoldingsList(int marketFilter, int selectHolder)
{
    if (selectHolder == 1 && marketFilter != -1)
        SelectHolderInCombo(marketFilter);
    if (formkit::Shell().listFillBlocked)
        return 0;
    return m_holdings.Fill(
        [&](const COrdicom& line) {
            const std::string code = formkit::DictList::Field(line, 140);
            if (marketFilter != -1 && GetMarketTypeOfCode(code.c_str()) != marketFilter)
                return false;
            const int16_t exchange = GetExchangeOfCode(code.c_str()) == 1 ? 1 : 0;
            return GetBondKindOfCode(code, exchange) == 2;
        },
        wtshell::SchemeColour(4));
}

// Adds the available quantity of the entered bond under the selected account. Lines of 30 and 20
// give 50, and another account's line is left out. Line codes are expanded before the comparison,
// so the edit must already hold the six-character code or the sum is 0.
long CKzz::SumHeldQuantity()
{
    const int entry = m_holders.SelectedEntry();
    std::string holder;
    if (entry >= 0 && entry < g_wtSession.shareholderCount)
        holder = formkit::EntryCodeText(g_wtSession.shareholders[entry]);
    const std::string code = Code();
    if (m_holdings.TotalRows() == 0)
        return 0;
    long sum = 0;
    m_holdings.ForEachLine([&](const COrdicom& line, int) {
        const std::string lineCode = formkit::ExpandedCode(formkit::DictList::Field(line, 140));
        if (lineCode.size() == 6 && lineCode == code && formkit::DictList::Field(line, 123) == holder)
            sum += std::atol(formkit::DictList::Field(line, 201).c_str());
        return true;
    });
    return sum;
}

void CKzz::OnListActivate(bool doubleClick)
{
    RestartIdleTimer();
    if (doubleClick) {
        if (!m_listClicksAllowed)
            return;
        // Further double clicks are ignored until ReleasePick, so a second one cannot start
        // another lookup during the first. Enter on the list is not held back by this flag.
        m_listClicksAllowed = false;
    }
    if (!HandOverSelectedRow(m_list, m_holdings)) {
        m_listClicksAllowed = true;
        return;
    }
    m_lastCodeText = ItemText(IDC_CODE);
    m_pickPending = true;
    FocusLookup();
}

void CKzz::RefreshHoldingPrices()
{
    RevalueHoldings(m_holdings, m_series, m_list->GetItemCount(), FormTag());
}

void CKzz::SetEntryReady(bool ready)
{
    SetReadyState(ready);
    EnableSendControls(ready);
}

// ---- quote ----

void CKzz::RequestQuote()
{
    AskQuote(Code(), m_quoteMarket, FormTag(), [this] {
        ReleasePick();
        ClearQuote();
    });
}

void CKzz::OnQuoteAnswer(const FormReply& r)
{
    m_panel.QuoteAnswered();
    ReleasePick();
    COrdicom rows(&g_wtDict);
    if (!OpenQuoteLine(r, rows)) {
        m_panel.ShowNone(m_bondName.empty() ? std::string() : m_lastCode, m_exchange);
        return;
    }
    formkit::QuoteData q;
    formkit::ReadQuoteLine(rows, q);
    ReleaseRequestSlot();
    // The limits of the gateway's fields do not apply to bonds.
    q.limitsInQuote = 0;
    ShowQuoteAndChange(q, m_exchange, m_bondKind);
    // ClearEntry and ClearBondInfo empty the name, so a quote arriving after either one produces
    // no summary.
    if (!m_bondName.empty())
        m_panel.MakeSummary(m_lastCode, m_exchange, q.last);
}

void CKzz::ClearQuote()
{
    m_panel.Clear();
}

// Removes what belonged to the previous bond but, unlike ClearEntry, leaves the code and the typed
// quantity alone.
void CKzz::ClearBondInfo()
{
    SetItemText(IDC_NAME, {});
    SetItemText(IDC_MAX, {});
    m_bondName.clear();
    m_panel.ResetSummary();
    ClearQuote();
}

// ---- messages ----

void CKzz::OnErrorReply()
{
    // The entry is unlocked only if a request had locked it; the loss is passed on to the
    // revaluation series in either case.
    if (!InputReady()) {
        SetReadyState(1);
        ReleasePick();
        EnableSendControls(1);
    }
    AnswerLost(m_series);
}

LRESULT CKzz::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case formkit::kMsgStart:
        // Posted by ActivateForm. The holdings are fetched only when HoldFormsForList agrees.
        if (formkit::HoldFormsForList())
            QueryHoldings();
        return 0;
    case formkit::kMsgRevalue: RefreshHoldingPrices(); return 0;
    case formkit::kMsgMarketFilter: return FillHoldingsList(int(wParam), int(lParam));
    default: return OrderForm::OnMessage(message, wParam, lParam);
    }
}

// ---- keys ----

bool CKzz::OnFormKey(int id, QKeyEvent* event)
{
    RestartIdleTimer();
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        static const int ring[] = {IDC_HOLDER, IDC_CODE, IDC_QUANTITY, IDC_DATE, IDC_ORDER};
        int next = IDC_CODE;
        // The ring wraps from the order button to the account, and a control outside it leads to
        // the code. Without the date row the step onto the date is passed over, so the quantity
        // leads straight to the order button.
        for (size_t i = 0; i < std::size(ring); ++i)
            if (ring[i] == id) {
                next = ring[(i + 1) % std::size(ring)];
                if (next == IDC_DATE && !mock)
                    next = IDC_ORDER;
            }
        if (id == IDC_CODE)
            LookUpBondCode();
        FocusItem(next, true);
        return true;
    }
    if (id == IDC_LIST) {
        if (enter)
            OnListActivate(false);
        return enter;
    }
    if (key == Qt::Key_Up) {
        if (id == IDC_CODE)
            FocusItem(IDC_HOLDER);
        else if (id == IDC_QUANTITY)
            FocusItem(IDC_CODE, true);
        else if (id == IDC_DATE)
            FocusItem(IDC_QUANTITY, true);
        return id != 0;
    }
    if (!enter && key != Qt::Key_Down)
        return false;
    return EntryRowsKey(id, enter, mock, {IDC_HOLDER, IDC_ORDER, IDC_QUANTITY, IDC_DATE}, {IDC_CODE, IDC_QUANTITY},
                        [this] { OnOrderButton(); });
}

bool CKzz::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_code && event->type() == QEvent::FocusIn) {
        RestartIdleTimer();
        const std::string code = Code();
        if (code != ItemText(IDC_CODE))
            SetItemText(IDC_CODE, code);
        // Selection waits for the next turn of the event loop, because a mouse press that gave the
        // focus would otherwise place the cursor and undo it.
        if (!code.empty())
            QTimer::singleShot(0, m_code, [this] { m_code->selectAll(); });
    }
    // Queued so that the lookup, which may lock controls and change the selection, runs after the
    // focus change is complete. m_focusing is tested now, since FocusLookup resets it before a
    // queued call could run.
    if (watched == m_quantity && event->type() == QEvent::FocusIn && !m_focusing)
        QTimer::singleShot(0, this, [this] { LookUpBondCode(); });
    return FilterOverlayAndList(watched, event, m_list, [this] { PaintOverlay(); }, [this] { OnListActivate(true); });
}

void CKzz::PaintOverlay()
{
    formkit::PaintOrderOverlay(m_overlay, *this, Title(), kKzzTitleGreen, IDC_DASH_1, IDC_DASH_2, m_panel);
}

void RegisterKzzForm()
{
    dispatch::RegisterForm<CKzz>(dispatch::FormClass::Kzz);
}
