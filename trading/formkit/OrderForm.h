#pragma once
// The base of the order forms: the standard entry block (holder, code and
// name, price, funds, maximum, quantity, validity, order button) with the
// state every order form keeps of it, the quote panel beside it, the
// ticket the entry makes and the failed-check rule. Each form keeps only
// its rules.

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "trading/formkit/DictList.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/link/OrderTicket.h"

class CDlgButton;
class COrdicom;
class CWtReportCtrl;
namespace formkit {
class RequestSeries;
} // namespace formkit
class QComboBox;
class QDateTimeEdit;
class QAbstractScrollArea;
class QEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace formkit {

// A key on an order form as its entry rows read it.
struct EntryKey {
    int key;
    bool enter, down, mock;
};
EntryKey ReadEntryKey(const QKeyEvent& event);

// The shareholder the session has chosen, or an empty entry (no code,
// market 0) when none is.
ShareholderEntry ChosenShareholder();
// The rows of an order answer opened in structure and checked: rows that
// do not open, or the broker's refusal (lead + "交易" and the reason its
// securities or futures system gave), are shown with the request slot
// released. True when the order was taken.
bool OpenOrderRows(FormBase& form, const FormReply& r, COrdicom& rows, int structure, const std::string& lead,
                   bool futures = false);
// A contract number kept in the order log when the user keeps one; a
// failure to keep it is shown.
void LogContract(FormBase& form, const std::string& contract);

// The forms idle: busy from here, the list's fill held until the list's
// answer; false (nothing changed) while they are not idle.
bool HoldFormsForList();
// A list (function) of the chosen shareholder asked for form from its row
// after rowsReceived, for subTag; 0 while the link is down.
int AskChosenHolderList(HWND form, int function, int rowsReceived, int value, int subTag);

class OrderForm : public FormBase {
public:
    // functionId: the form's function until the dispatcher gives one.
    OrderForm(int templateId, const QuotePanelIds& quote, int functionId);

    int FunctionId() const { return m_functionId; }
    bool Busy() const { return m_busy; }
    const char* PriceFormat() const { return m_priceFormat; }
    const std::string& LastCode() const { return m_lastCode; }
    QuotePanel& Panel() { return m_panel; }
    HolderCombo& Holders() { return m_holders; }

    // The messages every order form takes alike: a quote refresh, an error
    // text in place of an answer and the timers; with a served list also
    // its colours, its export and its emptying. The rest go on to FormBase.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void RequestQuote() {}
    virtual void OnErrorReply() {}
    // The quote timer asks the next quote while none is out, the
    // revaluation timer posts the revaluation; nothing while the link is
    // down or the client hidden or locked.
    virtual void OnTimer(UINT_PTR id);
    // The list the list messages go to.
    void ServeList(CWtReportCtrl* list) { m_servedList = list; }
    // A watch timer of a running series: stopped once the series ends,
    // the series abandoned when the link went. False for another timer.
    bool WatchTick(UINT_PTR id, UINT_PTR watchId, bool running, const std::function<void()>& abandon);
    // The quote timer's tick: the next quote asked while none is out.
    void QuoteTick(UINT_PTR id);
    // The unit a bond of the exchange counts in, as the broker sets it:
    // lots (1, "手") or pieces (2, "张"); unit takes it, the text is returned.
    static const char* TakeBondUnit(int exchange, int& unit);
    // The price format of a code's decimals (two or three; any other count
    // keeps the format).
    void TakePriceFormat(const std::string& code);
    // A code other than the last: the quote timer stopped, the code kept
    // as the last, its price format taken; its exchange returned (asked
    // of the user where the code does not tell).
    int TakeNewCode(const std::string& code);
    // Four digits typed made the six of the code, the code edit showing
    // them; false when they make none.
    bool ExpandTypedCode(std::string& code);
    // The form's first showing takes the scheme's background; false when
    // the form was shown before.
    bool FirstShown();
    // The selected row of a list handed over as the stock to order (its
    // code and shareholder), the code shown in the code edit; false when no
    // row is selected or it does not open.
    bool HandOverSelectedRow(CWtReportCtrl* list, DictList& rows);
    // The order button: the idle timer restarted; false while the form's
    // last order is still out, else the form is busy from here.
    bool BeginOrder();
    // A check of the order button failed: its box, the focus on the
    // control (its text selected when asked), the form no longer busy.
    void FailCheck(const std::string& text, int icon, int focus, bool select);
    // The code check of the order button: a code not typed (or not taken),
    // or of other than four or six digits, fails naming its kind ("证券",
    // "权证", ...). True when it passes.
    bool CheckOrderCode(const std::string& code, const char* kind, bool taken = true);
    // The guard's limits of an order: a price above the buy limit (buying)
    // or below the sell limit, and a quantity over the trade limit, fail
    // their check with word ("买入", "卖出", "融券", ...) naming the deal.
    bool PriceWithinLimit(bool buying, const char* word, double price, double limit, int priceId);
    bool QuantityWithinLimit(const char* word, long quantity, int quantityId);
    // The order the entry makes for a shareholder: the code and the price
    // as the edits hold them; the validity only in mock trading.
    OrderTicket EntryTicket(const ShareholderEntry& holder, uint8_t kind, int quantity, int unit,
                            long long validity) const;
    // The quote answer's first line opened on rows; false when it holds
    // none (the slot released when the answer had data, the quote timer
    // stopped).
    bool OpenQuoteLine(const FormReply& r, COrdicom& rows);
    // The quote answer read into q and its name into the name static, the
    // slot released; false when it holds no quote (the panel shows none
    // for the last code in market).
    bool ReadQuoteAnswer(const FormReply& r, int nameId, int market, QuoteData& q);
    // An answer's first line opened on rows; false when it holds none (the
    // slot released when the answer had data).
    bool OpenAnswerLine(const FormReply& r, COrdicom& rows, int structure);
    // A page of a list answer taken into rows, the request slot released
    // when the answer had data; while there is more, the next page asked
    // from the rows received. True when it went (the answer is handled),
    // else page says how the list ended.
    bool NextListPage(const FormReply& r, DictList& rows, DictList::Page& page, const std::function<int(int)>& askFrom);
    // The order answer refused: the request slot released, the broker's
    // reason shown under the shareholder.
    void ShowRefusal(const COrdicom& rows, const std::string& shareholder);
    // The order answer accepted (rows on its first line after the call):
    // the contract number kept in the order log when the user keeps one,
    // the slot released, the number shown under the shareholder.
    void ShowContract(COrdicom& rows, const std::string& shareholder);
    // The order answer (structure) shown: none, the gateway's error behind
    // failed (in a box of gatewayIcon), rows that do not open, the
    // refusal or the contract number. True when the order was taken.
    bool ShowOrderAnswer(const FormReply& r, int structure, const std::string& failed, int gatewayIcon,
                         const std::string& shareholder);
    // After the order answer: the focus back on the code edit, the forms
    // busy with the list asked again, its fill held until that answer.
    void OrderAnswered(int codeId);
    // The entry block is built row by row from the top: the caption at
    // kCaptionX, the control at kFieldX; each row call places its row at
    // the cursor and moves the cursor to the next row.
    static constexpr int kCaptionX = 16, kFieldX = 92, kRowStep = 27, kFirstRow = 36;
    int RowY() const { return m_rowY; }
    void SkipRows(int pixels) { m_rowY += pixels; }
    // The shareholder list (m_holderCombo) under "股東代碼:".
    QLabel* HolderRow(int captionId, int comboId);
    // The code edit (m_code): six digits.
    QLineEdit* CodeRow(int captionId, const char16_t* caption, int editId);
    // A value static with its caption and, when given, its unit behind.
    void ValueRow(int captionId, const char16_t* caption, int valueId, int width, int unitId = 0,
                  const char16_t* unit = nullptr, int unitX = kFieldX + 124, int unitWidth = 30);
    // An edit with its up-down beside it and its unit behind.
    QLineEdit* StepRow(int captionId, const char16_t* caption, int editId, int maxLength, const char* pattern,
                       int spinId, std::function<void(int)> step, int unitId, const char16_t* unit);
    // The price (m_price) and quantity (m_quantity) rows.
    QLineEdit* PriceRow(int captionId, const char16_t* caption, int editId, const char* pattern, int spinId,
                        std::function<void(int)> step, int unitId);
    QLineEdit* QuantityRow(int captionId, const char16_t* caption, int editId, int spinId,
                           std::function<void(int)> step, int unitId, const char16_t* unit);
    // The validity date under "有效日期:", shown as a date with a calendar.
    QDateTimeEdit* DateRow(int captionId, int dateId);
    // The form's order button on the current row; the cursor stays.
    CDlgButton* OrderButton(int id, const char16_t* caption, int x = kFieldX);

    // A digits edit the user typed in: the idle timer restarted; a text
    // of other characters goes back to last (the cursor at its end) and
    // false is returned, else last takes what the edit shows.
    bool TypedDigits(int id, QLineEdit* edit, std::string& last);
    // As TypedDigits, true only for the six digits of a code with the
    // automatic look-up on.
    bool TypedFullCode(int id, QLineEdit* edit, std::string& last);
    // The price the user typed (m_price): the idle timer restarted, the
    // text cut to the form's format (negativeText for a negative price,
    // none for zero in the format); false when it went back to the last.
    bool TypedPrice(const char* negativeText = nullptr);
    // A quantity the user typed: as TypedDigits, a number shown held to
    // 0..high; last takes what the edit shows.
    void TypedQuantity(int id, QLineEdit* edit, std::string& last, long long high);
    // The price stepped by one tick of the form's format: a cent, or a
    // tenth of one with three decimals.
    void StepEntryPrice(int priceId, int delta);
    // The holdings list revalued at the latest prices, one quote a row in
    // a series under tag; the entry is off until the series ends.
    void RevalueHoldings(DictList& holdings, RequestSeries& series, int rows, int tag);
    // An answer of that series.
    void TakeRevalue(const FormReply& r, DictList& holdings, RequestSeries& series);
    // The revaluation's quote answers go to that list and series.
    void RevaluedList(DictList& holdings, RequestSeries& series);
    // An answer that will not come: the form no longer busy, a running
    // revaluation ended with it, the quote no longer awaited.
    void AnswerLost(RequestSeries& series);
    // The code picked while the list was being asked is looked up once the
    // list is in (FocusLookup); m_lookupAfterList says one waits.
    void RunLookupAfterList();
    virtual void FocusLookup() {}
    // The entry controls on or off while a series runs.
    virtual void SetEntryReady(bool) {}
    // The quote's proposed price written to the price edit when it holds
    // none, or always when the user follows the quote (or always is set);
    // true when written.
    bool TakeProposedPrice(int priceId, float price, bool always = false);
    // The entry emptied for another order: the quote timer stopped, the
    // price and the quantity cleared with what was last typed in them, the
    // code unless kept, the given statics, the settlement price (when
    // settleId is given) and the quote panel's summary.
    void EmptyEntry(bool keepCode, std::initializer_list<int> statics, int settleId);
    // Enter or Down on the quantity or the date: in mock trading the
    // quantity goes on to the date and Enter on the date orders; otherwise
    // Enter on the quantity orders. True when the key was taken.
    // Tab along the form's stops: the one after id (the first after the
    // last), the code edit when id is none of them.
    void TabToNext(const std::vector<int>& stops, int id);
    // The tab stops in their order: each id whose row is shown.
    static std::vector<int> TabStops(std::initializer_list<std::pair<int, bool>> rows);
    bool QuantityDateKey(int id, bool enter, bool mock, int quantityId, int dateId, const std::function<void()>& order);
    // Enter or Down on the entry rows: Enter on the order button orders,
    // the quantity and the date as QuantityDateKey, the shareholder goes on
    // to the first of edits and each edit to the one after it. True when
    // the key was taken.
    struct EntryKeyIds {
        int holder, order, quantity, date;
    };
    bool EntryRowsKey(int id, bool enter, bool mock, const EntryKeyIds& ids, std::initializer_list<int> edits,
                      const std::function<void()>& order);
    // The tail of the forms' event filters: the overlay's paint goes to
    // paint; a double click on the list (when there is one) to pick, once
    // the list has selected the row under the pointer.
    bool FilterOverlayAndList(QObject* watched, QEvent* event, QAbstractScrollArea* list,
                              const std::function<void()>& paint, std::function<void()> pick = {});

    // The quote of a six-digit code asked for its market under the
    // function; when it cannot go, notSent clears what the form shows and
    // the quote timer stops.
    void AskQuote(const std::string& code, int marketType, int functionId, const std::function<void()>& notSent);
    // The level bars and the dash lines are painted on the overlay; their
    // controls stay hidden.
    void HideQuoteBars(const QuotePanelIds& q, int dash1, int dash2);
    // The quote shown for the last code, with the change even without a
    // previous close and its rate only with both prices.
    void ShowQuoteAndChange(const QuoteData& q, int market, int bondKind);
    // The quote shown for the last code looked up, in the form's format.
    void PresentQuote(const QuoteData& q, int market, int bondKind, bool noLimit, bool netPrice, int nameId);

    QLineEdit* m_code = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_quantity = nullptr;
    QComboBox* m_holderCombo = nullptr;
    QWidget* m_overlay = nullptr;
    CWtReportCtrl* m_servedList = nullptr;

    int m_rowY = kFirstRow;
    int m_revalueRow = -1; // the row of the revaluation quote out last
    QuotePanel m_panel;
    HolderCombo m_holders;

    int m_functionId;
    bool m_lookupAfterList = false;
    bool m_initialised = false;
    bool m_busy = false;
    std::string m_lastCode, m_nameReceived;
    std::string m_lastPriceText, m_lastQuantityText;
    const char* m_priceFormat = "%.2f";
};

} // namespace formkit
