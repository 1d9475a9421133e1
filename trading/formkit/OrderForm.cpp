/*
 * Gives order forms their common ground: an entry block built row by row, filters and checks on
 * what is typed, and the reading of quote, list and order answers. An order passes from
 * BeginOrder, which marks the form busy, through checks that end in FailCheck when they fail, to
 * EntryTicket and later to ShowOrderAnswer. Quotes run in a loop: a timer tick posts a refresh,
 * the form asks, and the answer is read into the panel. Control ids are read back from the edits'
 * object names, so the rows must be built before the entry methods run.
 */
#include "trading/formkit/OrderForm.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/gdi/Gdi.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/FormText.h"
#include "trading/formkit/HoldingsRefresh.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/formkit/UpDown.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"
#include "trading/link/WtSession.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/settings/PersonalSettings.h"

namespace formkit {

OrderForm::OrderForm(int templateId, const QuotePanelIds& quote, int functionId)
    : FormBase(templateId), m_panel(*this, quote), m_holders(nullptr), m_functionId(functionId)
{
    // Stops the quote timer alone; the revaluation timer keeps running.
    OnCall({FormCall::KillQuoteTimer}, [this] { KillTimer(kQuoteTimer); });
}

EntryKey ReadEntryKey(const QKeyEvent& event)
{
    const int key = event.key();
    // Return on the main keys and Enter on the keypad count as the same key.
    return {key, key == Qt::Key_Return || key == Qt::Key_Enter, key == Qt::Key_Down, g_brokerSettings.MOCK != 0};
}

ShareholderEntry ChosenShareholder()
{
    const ShareholderEntry* e = g_wtSession.CurrentShareholder();
    // Handed back by value, so the caller's copy does not follow a later change of the session's
    // choice.
    return e ? *e : ShareholderEntry {};
}

// How an order's answer names its shareholder.
static std::string HolderLead(const std::string& shareholder)
{
    return "以股东代码 " + shareholder + "进行";
}

// The broker's refusal of an order shown, the request slot released.
static void ShowOrderRefusal(FormBase& form, const COrdicom& rows, const std::string& lead, bool futures)
{
    const std::string reason = RefusalReason(rows);
    // Released ahead of the box, so the slot is not held while the user reads the reason.
    ReleaseRequestSlot();
    form.Box(lead + "交易" + BrokerJoint(futures ? ",期货系统返回的原因:\r\n" : ",证券系统返回的原因:\r\n", ",") +
                 reason,
             48);
}

bool OpenOrderRows(FormBase& form, const FormReply& r, COrdicom& rows, int structure, const std::string& lead,
                   bool futures)
{
    if (!r.Open(rows, structure)) {
        ReleaseRequestSlot();
        // Rows that do not open leave the fate of the order unknown, so the text sends the user to
        // the day's orders instead of saying that the order failed.
        form.Box("创建字典数据错误,建议立刻查询当日委托!", 64);
        return false;
    }
    // Return number 0 means the order was taken; every other number is shown as a refusal.
    if (rows.GetReturnNo() == 0)
        return true;
    ShowOrderRefusal(form, rows, lead, futures);
    return false;
}

void LogContract(FormBase& form, const std::string& contract)
{
    if (!g_tradeSettings.saveWtInfo)
        return;
    // Zeroed so that the box below has a valid string even if the log call fails without writing a
    // reason.
    char error[100] = {};
    if (!AppendOrderLog(contract.c_str(), 1, error))
        form.Box(std::string("保存本次委托信息失败!") + error, 64);
}

bool HoldFormsForList()
{
    if (!FormIdle())
        return false;
    SetFormIdle(0);
    Shell().listFillBlocked = 1;
    return true;
}

int AskChosenHolderList(HWND form, int function, int rowsReceived, int value, int subTag)
{
    const ShareholderEntry e = ChosenShareholder();
    const std::string holder = EntryCodeText(e);
    // The 0 fits askers such as NextListPage, which count a request as sent only when the result
    // is positive.
    if (!g_linkState.request)
        return 0;
    // subTag is narrowed to short, so a tag above 32767 would not arrive as given.
    return g_linkState.request->SendQuery(form, function, rowsReceived, e.market, holder.c_str(), "", "", "", value,
                                          short(subTag), 0, 0, 0);
}

LRESULT OrderForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgQuoteRefresh: RequestQuote(); return 0;
    case kMsgErrorReply: OnErrorReply(); return 0;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); return 0;
    default: break;
    }
    // A form that serves no list lets these three messages fall through to FormBase.
    if (m_servedList) {
        switch (message) {
        case kMsgColours:
            ApplyListColours(m_servedList);
            update();
            return 0;
        // Posted as a command to the list's own window, so the export starts after this handler
        // has returned.
        case kMsgExport: PostMessage(m_servedList->GetSafeHwnd(), WM_COMMAND, ID_LIST_OUTPUT, 0); return 0;
        case kMsgResetList: EmptyList(m_servedList); return 0;
        default: break;
        }
    }
    return FormBase::OnMessage(message, wParam, lParam);
}

void OrderForm::OnTimer(UINT_PTR id)
{
    if (!LinkConnected() || ClientHiddenOrLocked())
        return;
    if (id == kQuoteTimer && m_panel.QuoteDue()) {
        // Marked as asked before the message is posted: a second tick that comes while the message
        // still waits finds no quote due and posts no duplicate.
        m_panel.QuoteAsked();
        PostMessage(GetSafeHwnd(), kMsgQuoteRefresh, 0, 0);
    } else if (id == kRevalueTimer) {
        PostMessage(GetSafeHwnd(), kMsgRevalue, 0, 0);
    }
}

bool OrderForm::WatchTick(UINT_PTR id, UINT_PTR watchId, bool running, const std::function<void()>& abandon)
{
    // The result says whose timer it was, not whether anything was done: true also comes back for
    // a running series on a live link.
    if (id != watchId)
        return false;
    // An ended series stops its timer even when the link is down. After abandon the timer is not
    // killed here; unless abandon stops it, the next tick sees running false and does so.
    if (!running)
        KillTimer(watchId);
    else if (!LinkConnected())
        abandon();
    return true;
}

void OrderForm::QuoteTick(UINT_PTR id)
{
    // The same conditions as the quote branch of OnTimer, without the revaluation, for a form that
    // sorts its timers itself.
    if (id == kQuoteTimer && LinkConnected() && !ClientHiddenOrLocked() && m_panel.QuoteDue()) {
        m_panel.QuoteAsked();
        PostMessage(GetSafeHwnd(), kMsgQuoteRefresh, 0, 0);
    }
}

const char* OrderForm::TakeBondUnit(int exchange, int& unit)
{
    // Exchange 0 reads one setting and every other value the other. A setting other than 0 gives
    // unit 1 with "手", a setting of 0 gives unit 2 with "张".
    const int lots = exchange == 0 ? g_brokerSettings.SZGZDW : g_brokerSettings.SHGZDW;
    unit = lots ? 1 : 2;
    return lots ? "手" : "张";
}

void OrderForm::TakePriceFormat(const std::string& code)
{
    // m_priceFormat is a bare pointer, so it may be given only text that outlives the form, as
    // these literals do. A code with, say, one decimal keeps the format of the code before it.
    const int decimals = GetPriceDecimalsOfCode(code.c_str());
    if (decimals == 2)
        m_priceFormat = "%.2f";
    else if (decimals == 3)
        m_priceFormat = "%.3f";
}

int OrderForm::TakeNewCode(const std::string& code)
{
    // Stopped first so that no tick asks a quote while the code is changing. Nothing here starts
    // the timer again; that is left to the caller.
    KillTimer(kQuoteTimer);
    m_lastCode = code;
    TakePriceFormat(code);
    return AskExchangeOfCode(code.c_str(), this);
}

bool OrderForm::ExpandTypedCode(std::string& code)
{
    // A text of any other length, the empty one included, passes unchanged, so true does not
    // promise six digits.
    if (code.size() != 4)
        return true;
    bool expanded = false;
    // The caller's string is overwritten before the result is known; after false it holds whatever
    // the expansion returned, while the edit still shows the four digits.
    code = ExpandedCode(code, &expanded);
    if (!expanded)
        return false;
    SetItemText(m_code->objectName().toInt(), code);
    return true;
}

bool OrderForm::HandOverSelectedRow(CWtReportCtrl* list, DictList& rows)
{
    const int row = list->GetSelectedRow();
    COrdicom line(&g_wtDict);
    // A negative row means no selection and is caught before OpenRow is called.
    if (row < 0 || !rows.OpenRow(row, line))
        return false;
    Handed().SetStock(DictList::Field(line, 140), DictList::Field(line, 123));
    // Shown from the handed-over stock and not from the row, so the edit agrees with what was
    // handed over.
    SetItemText(m_code->objectName().toInt(), Handed().code);
    return true;
}

bool OrderForm::NextListPage(const FormReply& r, DictList& rows, DictList::Page& page,
                             const std::function<int(int)>& askFrom)
{
    page = rows.TakePage(r);
    // Freed before the next page is asked, so that askFrom finds the slot open.
    if (r.HasPayload())
        ReleaseRequestSlot();
    // With 50 rows received so far, askFrom gets 50. If that request does not go out, the result
    // is false while page still says More, which tells the caller that the list was cut short.
    return page == DictList::Page::More && askFrom(rows.RowsReceived()) > 0;
}

bool OrderForm::BeginOrder()
{
    // Restarted even when the press is refused, since the press shows that the user is there.
    RestartIdleTimer();
    if (m_busy)
        return false;
    // FailCheck and AnswerLost clear this again. ShowOrderAnswer and OrderAnswered leave it set,
    // so a form clears it itself when its answer is in.
    m_busy = true;
    return true;
}

bool OrderForm::FirstShown()
{
    if (m_initialised)
        return false;
    m_initialised = true;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(1)));
    setPalette(pal);
    return true;
}

void OrderForm::FailCheck(const std::string& text, int icon, int focus, bool select)
{
    Box(text, icon);
    FocusItem(focus, select);
    // Cleared last, so a press of the order button that arrives during the box or the focus change
    // is still refused by BeginOrder.
    m_busy = false;
}

bool OrderForm::CheckOrderCode(const std::string& code, const char* kind, bool taken)
{
    const int codeId = m_code->objectName().toInt();
    if (code.empty() || !taken) {
        FailCheck(std::string("请输入") + kind + "代码!", 64, codeId, false);
        return false;
    }
    // Only the length is tested here. Four digits pass, so a form that needs the full code has to
    // run ExpandTypedCode as well.
    if (code.size() != 4 && code.size() != 6) {
        FailCheck(std::string("输入的") + kind + "代码无效!", 48, codeId, true);
        return false;
    }
    return true;
}

bool OrderForm::PriceWithinLimit(bool buying, const char* word, double price, double limit, int priceId)
{
    // The limit itself is allowed: with a buy limit of 10.00, a price of 10.00 passes and 10.01
    // fails. No value stands for "no limit"; a limit of 0 refuses every positive buying price, so
    // a caller without a limit must skip the call.
    if (buying ? !(price > limit) : !(price < limit))
        return true;
    const std::string text = std::string(word) + (buying ? "价格高于买入上限!\r\n买入上限是 " : "价格低于卖出下限!\r\n卖出下限是 ") +
                             FormatValue(m_priceFormat, limit);
    FailCheck(text, 48, priceId, true);
    return false;
}

bool OrderForm::QuantityWithinLimit(const char* word, long quantity, int quantityId)
{
    // A quantity equal to the limit passes.
    if (quantity <= g_tradeSettings.buySum)
        return true;
    char text[128];
    std::snprintf(text, sizeof(text), "%s数量大于交易上限!\r\n交易上限是 %d", word, g_tradeSettings.buySum);
    FailCheck(text, 48, quantityId, true);
    return false;
}

OrderTicket OrderForm::EntryTicket(const ShareholderEntry& holder, uint8_t kind, int quantity, int unit,
                                   long long validity) const
{
    OrderTicket t;
    // Makes no checks of its own, so it belongs after them. A form without a code or price edit
    // gets an empty code or a price of 0, and a price text that is not a number also becomes 0.
    t.code = m_code ? wtshell::TrimWhite(ItemText(m_code->objectName().toInt())) : std::string();
    t.market = holder.market;
    t.shareholder = EntryCodeText(holder);
    t.price = m_price ? float(std::atof(ItemText(m_price->objectName().toInt()).c_str())) : 0.0f;
    t.quantity = quantity;
    t.kind = kind;
    t.unit = unit;
    if (g_brokerSettings.MOCK)
        t.validity = ValidityText(validity);
    return t;
}

bool OrderForm::OpenAnswerLine(const FormReply& r, COrdicom& rows, int structure)
{
    // On success the slot stays held; the caller releases it once the rows are read.
    if (r.OpenFirstLine(rows, structure))
        return true;
    if (r.HasPayload())
        ReleaseRequestSlot();
    return false;
}

bool OrderForm::OpenQuoteLine(const FormReply& r, COrdicom& rows)
{
    if (OpenAnswerLine(r, rows, 103))
        return true;
    // Without this the timer would go on asking for a code that brings no quote.
    KillTimer(kQuoteTimer);
    return false;
}

bool OrderForm::ReadQuoteAnswer(const FormReply& r, int nameId, int market, QuoteData& q)
{
    COrdicom rows(&g_wtDict);
    if (!OpenQuoteLine(r, rows)) {
        // Relies on m_lastCode, so TakeNewCode must have run for the code. q is left untouched on
        // this path.
        m_panel.ShowNone(m_lastCode, market);
        return false;
    }
    // Fills q and the name; the prices are put on show by a later PresentQuote or
    // ShowQuoteAndChange.
    m_panel.Read(rows, nameId, q, m_nameReceived);
    ReleaseRequestSlot();
    return true;
}

QLabel* OrderForm::HolderRow(int captionId, int comboId)
{
    QLabel* caption = PlaceLabel(captionId, u"股東代碼:", kCaptionX, m_rowY, 74);
    m_holderCombo = Place(comboId, new QComboBox, kFieldX, m_rowY, 170, 22);
    // The order of the row calls is the order on the form: the first row sits at 36, the next at
    // 63.
    m_rowY += kRowStep;
    return caption;
}

QLineEdit* OrderForm::CodeRow(int captionId, const char16_t* caption, int editId)
{
    PlaceLabel(captionId, caption, kCaptionX, m_rowY, 74);
    m_code = PlaceEdit(editId, kFieldX, m_rowY, 120, 6, "[0-9]*");
    m_rowY += kRowStep;
    return m_code;
}

void OrderForm::ValueRow(int captionId, const char16_t* caption, int valueId, int width, int unitId,
                         const char16_t* unit, int unitX, int unitWidth)
{
    PlaceLabel(captionId, caption, kCaptionX, m_rowY, 74);
    PlaceValue(valueId, kFieldX, m_rowY, width);
    // unitId counts only when a unit text is given.
    if (unit)
        PlaceLabel(unitId, unit, unitX, m_rowY, unitWidth);
    m_rowY += kRowStep;
}

QLineEdit* OrderForm::StepRow(int captionId, const char16_t* caption, int editId, int maxLength, const char* pattern,
                              int spinId, std::function<void(int)> step, int unitId, const char16_t* unit)
{
    PlaceLabel(captionId, caption, kCaptionX, m_rowY, 74);
    QLineEdit* edit = PlaceEdit(editId, kFieldX, m_rowY, 104, maxLength, pattern);
    // The row fits together by fixed numbers: the edit spans 92 to 196, the up-down 196 to 212,
    // and the unit starts at 216. A change to one width means moving the others.
    Place(spinId, new CUpDown, kFieldX + 104, m_rowY, 16, 22)->SetHandler(std::move(step));
    PlaceLabel(unitId, unit, kFieldX + 124, m_rowY, 30);
    m_rowY += kRowStep;
    return edit;
}

QLineEdit* OrderForm::PriceRow(int captionId, const char16_t* caption, int editId, const char* pattern, int spinId,
                               std::function<void(int)> step, int unitId)
{
    // Seven characters hold at most 9999.99 with two decimals or 999.999 with three.
    m_price = StepRow(captionId, caption, editId, 7, pattern, spinId, std::move(step), unitId, u"元");
    return m_price;
}

QLineEdit* OrderForm::QuantityRow(int captionId, const char16_t* caption, int editId, int spinId,
                                  std::function<void(int)> step, int unitId, const char16_t* unit)
{
    // Nine digits keep the largest entry, 999999999, within a 32-bit int, the type in which
    // EntryTicket takes the quantity.
    m_quantity = StepRow(captionId, caption, editId, 9, "[0-9]*", spinId, std::move(step), unitId, unit);
    return m_quantity;
}

QDateTimeEdit* OrderForm::DateRow(int captionId, int dateId)
{
    PlaceLabel(captionId, u"有效日期:", kCaptionX, m_rowY, 74);
    auto* date = Place(dateId, new QDateTimeEdit, kFieldX, m_rowY, 120, 22);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    m_rowY += kRowStep;
    return date;
}

CDlgButton* OrderForm::OrderButton(int id, const char16_t* caption, int x)
{
    // m_rowY is not moved, so a second button can share the row when given another x.
    auto* order = Place(id, new CDlgButton, x, m_rowY, 100, 26);
    order->setText(QString::fromUtf16(caption));
    return order;
}

bool OrderForm::TypedDigits(int id, QLineEdit* edit, std::string& last)
{
    RestartIdleTimer();
    const std::string text = ItemText(id);
    // An empty text is accepted, or the user could not clear the edit.
    if (text.empty() || ValidateInputText(text, 1)) {
        last = text;
        return true;
    }
    // If writing the old text back raises another change event, that pass finds valid text and
    // ends there.
    SetItemText(id, last);
    edit->setCursorPosition(int(last.size()));
    return false;
}

bool OrderForm::TypedPrice(const char* negativeText)
{
    RestartIdleTimer();
    // A null negativeText becomes zero in the form's format, "0.00" or "0.000", whereas an empty
    // string is passed on as it is. m_lastPriceText is both the text to fall back on and the place
    // for the new one.
    return EditPrice(*this, m_price->objectName().toInt(), m_price, m_priceFormat,
                     negativeText ? std::string(negativeText) : FormatValue(m_priceFormat, 0), m_lastPriceText);
}

bool OrderForm::TypedFullCode(int id, QLineEdit* edit, std::string& last)
{
    // TypedDigits has to stand first: it filters the edit and updates last, whose length is tested
    // next, even when the automatic look-up is off.
    return TypedDigits(id, edit, last) && last.size() == 6 && g_accountSwitches.gpAutoConfirm;
}

void OrderForm::TypedQuantity(int id, QLineEdit* edit, std::string& last, long long high)
{
    if (!TypedDigits(id, edit, last))
        return;
    // A copy, because last is the caller's own variable and could change if SetItemText sets off
    // another typed event.
    const std::string text = last;
    if (!text.empty()) {
        // With high at 5000, "12000" becomes "5000" and "007" becomes "7". high is applied last
        // and must not be negative, or the edit would show a negative number.
        const long long v = std::max(0LL, std::atoll(text.c_str()));
        const std::string shown = std::to_string(std::min(v, high));
        if (shown != text)
            SetItemText(id, shown);
    }
    last = ItemText(id);
}

void OrderForm::StepEntryPrice(int priceId, int delta)
{
    RestartIdleTimer();
    // The tick follows the format and not the code, so TakePriceFormat must have run for the code
    // in the edit.
    const double tick = std::strcmp(m_priceFormat, "%.3f") == 0 ? 0.001 : 0.01;
    StepPrice(*this, priceId, m_priceFormat, tick, delta, m_lastPriceText);
}

void OrderForm::RevalueHoldings(DictList& holdings, RequestSeries& series, int rows, int tag)
{
    // A series already running is left to finish; a second one would share m_revalueRow with it.
    if (rows == 0 || series.Running())
        return;
    // Switched off before the first send, so that the switch back on below has the last word when
    // the series ends at once.
    SetEntryReady(false);
    // The end is tried after the loop too: the last sends may all fail.
    if (SendRevalueQuotes(GetSafeHwnd(), holdings, series, rows, short(tag), m_revalueRow) && series.TryEnd()) {
        SetEntryReady(true);
        m_revalueRow = -1;
    }
}

void OrderForm::TakeRevalue(const FormReply& r, DictList& holdings, RequestSeries& series)
{
    TakeRevalueAnswer(r, holdings, series, m_revalueRow);
    // Answers before the last one leave the entry off; the one that lets the series end turns it
    // on and sets m_revalueRow to -1, meaning that no row is out.
    if (series.TryEnd()) {
        SetEntryReady(true);
        m_revalueRow = -1;
    }
}

void OrderForm::OrderAnswered(int codeId)
{
    FocusItem(codeId);
    // Sets the same two marks as HoldFormsForList but without asking whether the forms are idle.
    formkit::SetFormIdle(0);
    formkit::Shell().listFillBlocked = 1;
}

void OrderForm::RevaluedList(DictList& holdings, RequestSeries& series)
{
    // The handler keeps references to the list and the series, so both must live as long as it can
    // be called.
    Answer(814, [this, &holdings, &series](const FormReply& r) { TakeRevalue(r, holdings, series); });
}

void OrderForm::AnswerLost(RequestSeries& series)
{
    m_busy = false;
    if (series.Abandon())
        m_revalueRow = -1;
    // A quote still marked as out would keep QuoteDue false, and no later tick would ask again.
    if (!m_panel.QuoteDue())
        m_panel.QuoteAnswered();
}

void OrderForm::RunLookupAfterList()
{
    if (!m_lookupAfterList)
        return;
    // Cleared before the look-up, so that a wait set anew during FocusLookup is not lost.
    m_lookupAfterList = false;
    FocusLookup();
}

bool OrderForm::TakeProposedPrice(int priceId, float price, bool always)
{
    // An empty edit and "0.00" both read as 0 and take the price. An edit holding "10.50" keeps it
    // unless autoTrace or always is set.
    if (std::atof(ItemText(priceId).c_str()) != 0 && !g_tradeSettings.autoTrace && !always)
        return false;
    SetItemText(priceId, FormatValue(m_priceFormat, price));
    // Read back from the edit, so a later bad entry in TypedPrice returns to this price and not to
    // the one before it.
    m_lastPriceText = ItemText(priceId);
    return true;
}

void OrderForm::EmptyEntry(bool keepCode, std::initializer_list<int> statics, int settleId)
{
    KillTimer(kQuoteTimer);
    SetItemText(m_price->objectName().toInt(), {});
    SetItemText(m_quantity->objectName().toInt(), {});
    // Cleared after the edits, so a change event from emptying them cannot leave old text behind.
    // m_lastCode is not touched, even when the code edit is emptied.
    m_lastPriceText.clear();
    m_lastQuantityText.clear();
    if (!keepCode)
        SetItemText(m_code->objectName().toInt(), {});
    for (int id : statics)
        SetItemText(id, {});
    if (settleId)
        SetItemText(settleId, {});
    m_panel.ResetSummary();
}

void OrderForm::TabToNext(const std::vector<int>& stops, int id)
{
    const auto at = std::find(stops.begin(), stops.end(), id);
    // An empty list of stops ends here too, so front() below is reached only with at least one
    // stop. For stops 10, 11 and 12, Tab on 11 goes to 12 and on 12 back to 10.
    if (at == stops.end())
        FocusItem(m_code->objectName().toInt(), true);
    else
        FocusItem(at + 1 == stops.end() ? stops.front() : *(at + 1), true);
}

std::vector<int> OrderForm::TabStops(std::initializer_list<std::pair<int, bool>> rows)
{
    std::vector<int> stops;
    for (const auto& [id, shown] : rows)
        if (shown)
            stops.push_back(id);
    return stops;
}

bool OrderForm::EntryRowsKey(int id, bool enter, bool mock, const EntryKeyIds& ids, std::initializer_list<int> edits,
                             const std::function<void()>& order)
{
    // Callers pass only Enter or Down: with enter false, any key is treated as Down.
    if (enter && id == ids.order) {
        order();
        return true;
    }
    // Tried before the walk through edits, so quantity and date keep their own rules even when
    // edits lists them. Down on the quantity outside mock trading is declined there and can still
    // move on below.
    if (QuantityDateKey(id, enter, mock, ids.quantity, ids.date, order))
        return true;
    if (id == ids.holder && edits.size() > 0) {
        FocusItem(*edits.begin(), true);
        return true;
    }
    // Stops short of the last edit, which has no successor: for edits A, B and C, a key on A goes
    // to B and on B to C, while on C it is not taken.
    for (auto at = edits.begin(); at != edits.end() && at + 1 != edits.end(); ++at)
        if (*at == id) {
            FocusItem(*(at + 1), true);
            return true;
        }
    return false;
}

bool OrderForm::QuantityDateKey(int id, bool enter, bool mock, int quantityId, int dateId,
                                const std::function<void()>& order)
{
    if (mock && id == quantityId) {
        FocusItem(dateId);
        return true;
    }
    // Down on the date is taken without ordering, so it goes no further.
    if (mock && id == dateId) {
        if (enter)
            order();
        return true;
    }
    if (!mock && enter && id == quantityId) {
        order();
        return true;
    }
    return false;
}

bool OrderForm::FilterOverlayAndList(QObject* watched, QEvent* event, QAbstractScrollArea* list,
                                     const std::function<void()>& paint, std::function<void()> pick)
{
    if (m_overlay && watched == m_overlay && event->type() == QEvent::Paint) {
        paint();
        // Returning true keeps the event from the overlay, whose own painting would otherwise
        // follow.
        return true;
    }
    // The double click reaches the viewport before the list has handled it, so pick waits for the
    // next turn of the event loop. With the form as context, pick is dropped if the form is
    // destroyed first.
    if (list && pick && watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick)
        QTimer::singleShot(0, this, std::move(pick));
    return FormBase::eventFilter(watched, event);
}

void OrderForm::HideQuoteBars(const QuotePanelIds& q, int dash1, int dash2)
{
    for (int i = 0; i < 5; ++i) {
        ShowItem(q.ask[i].bar, false);
        ShowItem(q.bid[i].bar, false);
    }
    ShowItem(dash1, false);
    ShowItem(dash2, false);
}

void OrderForm::AskQuote(const std::string& code, int marketType, int functionId,
                         const std::function<void()>& notSent)
{
    // A code of any other length does nothing at all: no request, no notSent, and the timer stays
    // as it is.
    if (code.size() == 6 && !m_panel.Ask(marketType, code, functionId)) {
        notSent();
        KillTimer(kQuoteTimer);
    }
}

void OrderForm::ShowQuoteAndChange(const QuoteData& q, int market, int bondKind)
{
    QuotePanel::CodeFacts facts;
    facts.code = m_lastCode;
    facts.market = market;
    facts.bondKind = bondKind;
    facts.format = m_priceFormat;
    m_panel.Show(q, facts);
    const QuotePanelIds& ids = m_panel.Ids();
    // A last price of 10.50 against a close of 10.00 gives "0.50" here and "5.00%" below, with two
    // decimals.
    SetItemText(ids.change, FormatValue(m_priceFormat, double(q.last) - double(q.close)));
    // Keeps the division away from a close of zero; a price of one cent or less on either side
    // leaves the rate empty.
    const bool rated = q.close > 0.01f && q.last > 0.01f;
    SetItemText(ids.changeRate, rated ? FormatValue(m_priceFormat, (double(q.last) - q.close) / q.close * 100) + "%"
                                      : std::string());
}

void OrderForm::PresentQuote(const QuoteData& q, int market, int bondKind, bool noLimit, bool netPrice, int nameId)
{
    QuotePanel::CodeFacts facts;
    facts.code = m_lastCode;
    facts.market = market;
    facts.bondKind = bondKind;
    facts.noLimit = noLimit;
    facts.netPrice = netPrice;
    facts.format = m_priceFormat;
    m_panel.Present(q, facts, nameId);
}

void OrderForm::ShowRefusal(const COrdicom& rows, const std::string& shareholder)
{
    ShowOrderRefusal(*this, rows, HolderLead(shareholder), false);
}

bool OrderForm::ShowOrderAnswer(const FormReply& r, int structure, const std::string& failed, int gatewayIcon,
                                const std::string& shareholder)
{
    // With no data there is nothing to open, and the slot is not released on this path.
    if (!r.HasPayload()) {
        Box(failed, 48);
        return false;
    }
    if (r.GatewayError() != 0) {
        ReleaseRequestSlot();
        Box(failed + GetGatewayErrorText(r.GatewayError()), gatewayIcon);
        return false;
    }
    COrdicom rows(&g_wtDict);
    // OpenOrderRows has by then shown its own box and released the slot, so nothing is added here.
    if (!OpenOrderRows(*this, r, rows, structure, HolderLead(shareholder)))
        return false;
    ShowContract(rows, shareholder);
    return true;
}

void OrderForm::ShowContract(COrdicom& rows, const std::string& shareholder)
{
    rows.MoveToLine(1);
    const std::string contract = DictList::Field(rows, 146);
    // Logged before the number is shown. A failed log brings up its own box and does not stop the
    // contract number from appearing.
    LogContract(*this, contract);
    ReleaseRequestSlot();
    Box(HolderLead(shareholder) + "交易,证券系统返回的合同号:" + contract, 64);
}

} // namespace formkit
