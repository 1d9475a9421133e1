#pragma once
// The buy order form (dialog 1060): the customer picks the shareholder,
// types a code, sees its five-level quote, the funds and the buyable
// maximum, enters price and quantity and sends the order; large orders can
// be split. With 3069 the same form is the warrant exercise form.

#include <climits>
#include <string>

#include "trading/formkit/OrderForm.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/link/OrderTicket.h"
#include "trading/link/WtSession.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CLinkStatic;
class QComboBox;
class QLabel;
class QDateTimeEdit;
class QLineEdit;

// The rules of the buy form that need no window.
namespace buyrules {

// The quote price an [AUTOTRACE] BINDEX picks; an index outside 0..10
// takes 5 (bid 1), as the settings page does.
int PriceIndex(int bindex);
// The estimate of the buyable maximum: funds less the fee, over the price,
// in whole lots (100 shares, 10 bond pieces or units of ten); 0 when the
// price is not positive.
long EstimateMax(double funds, double price, const std::string& code, int market, int bondFlag, int bondUnit);
// Codes whose maximum is never estimated ("8xxx", "7xxxxx" but "730...").
bool NoEstimate(const std::string& code);
// Largest single order of a split, 0 for none: GPVOL x 10000 for stocks,
// ZQVOL x 10000 for bonds of kinds 0 to 2, never for a Shanghai repo.
long SplitLimit(int bondKind, int gpVol, int zqVol);
// The number of orders of a split: ceil(quantity / limit); 1 when no split.
long SplitCount(long quantity, long limit);
// "6%s" for Shenzhen, "7%s" for Shanghai with the code, as a number.
unsigned long StockMessageValue(int market, const std::string& code);
// The quantity sent and its unit kind: units of ten go out as pieces
// (x 10, unit kind 2). False when the quantity does not fit.
bool SentQuantity(long entered, int bondFlag, int bondUnit, int& quantity, int& unitKind);

} // namespace buyrules

class CWTBuyDlg : public formkit::OrderForm {
public:
    static constexpr int IDD = 1060;
    enum : int {
        IDC_HOLDER = 1151, IDC_CODE = 1581, IDC_NAME = 1069, IDC_FUNDS = 1075, IDC_MAX = 1070, IDC_QUERY = 1411,
        IDC_PRICE = 1583, IDC_PRICE_SPIN = 1584, IDC_QUANTITY = 1585, IDC_QUANTITY_SPIN = 1586, IDC_DATE = 1485,
        IDC_ORDER = 1066, IDC_CODE_LABEL = 1619, IDC_NAME_LABEL = 1096, IDC_FUNDS_LABEL = 1100, IDC_MAX_LABEL = 1068,
        IDC_MAX_UNIT = 1082, IDC_PRICE_LABEL = 1094, IDC_PRICE_UNIT = 1099, IDC_QUANTITY_LABEL = 1095,
        IDC_QUANTITY_UNIT = 1097, IDC_DATE_LABEL = 1487, IDC_DASH_1 = 1512, IDC_DASH_2 = 1513,
        IDC_SETTLE_LABEL = 1013, IDC_SETTLE = 1552, IDC_SETTLE_UNIT = 1553,
    };

    CWTBuyDlg();
    ~CWTBuyDlg() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ClearEntry(int keepCode, int focus);
    void OnCodeEntered();
    void RequestQuote() override;
    virtual void OnOrder();
    void ConfirmAndSend(int withFees);
    void EstimateMaxBuyable();
    void QueryMaxBuyable();
    void QueryMaxBuyAtPrice();
    void SelectShareholderOfMarket(short marketType);
    void SetIdle(int idle);
    void EnableSendControls(int enable);

    bool Exercise() const { return m_functionId == 3069; }
    int Market() const { return m_market; }
    int BondKind() const { return m_bondKind; }
    int BondUnit() const { return m_bondUnit; }
    const std::string& OrderShareholder() const { return m_orderShareholder; }
    formkit::RequestSeries& Series() { return m_series; }
    const char* Title() const { return m_title; }
    void SetValidityDate(long long t) { m_validity = t; }
    long long ReferenceTime() const { return m_reference; }
    // The quote panel's ids of this form.
    static const formkit::QuotePanelIds& QuoteIds();

protected:
    // A new code was looked up (its facts are known, its answers are asked).
    virtual void OnNewCode() {}
    // The maximum text changed (estimated or answered).
    virtual void OnMaximumChanged() {}
    // Checks between the code and the price (the batch form's range).
    virtual bool CheckRange() { return true; }
    // The checks of the order button; false when one failed (its box was
    // shown, the busy flag cleared).
    bool CheckOrderEntry(const char* dateText);
    // "买入价格高于涨停价," or "...低于跌停价," by the limit texts, or empty.
    std::string LimitWarning(double price) const;
    // The texts of a finished series: all succeeded ("%d" the successes)
    // and some failed ("%d" the successes, the reason follows).
    void SetSeriesTexts(const char* success, const char* partial)
    {
        m_seriesSuccess = success;
        m_seriesPartial = partial;
    }
    // The order of the form's security for an entry as the controls give
    // it; the quantity as sent (pieces for units of ten).
    OrderTicket TicketFor(const ShareholderEntry& entry, int quantity, int unitKind) const;
    int SendTicket(const OrderTicket& ticket);
    // Starts a series of orders (batch flag, progress, the link watch).
    bool BeginSeries(int parts);
    // After the send loop: all sent, or the series ended when nothing went out.
    void EndSendLoop();
    void SetTitle(const char* gbk) { m_title = gbk; }
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    // Enter or Down on the order button or on the first row (firstId):
    // Enter on the button orders, the first row goes on to the code edit.
    // False for another control.
    bool OrderOrFirstRowKey(int id, bool enter, int firstId);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

protected:
    void BuildControls();
    void LayOut();
    void PaintOverlay();
    void OnFundsAnswer(const formkit::FormReply& r);
    void OnAvailableAnswer(const formkit::FormReply& r);
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnMaxAnswer(const formkit::FormReply& r);
    void OnMaxAtPriceAnswer(const formkit::FormReply& r);
    void OnFeeAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnSplitAnswer(const formkit::FormReply& r);
    void FinishSplit();
    void AbandonSplit();
    void RefreshFunds();
    void OnErrorReply() override;
    void OnTimer(UINT_PTR id) override;
    void QueryFeeThenConfirm();
    void AfterPriceKnown();
    void SetPriceLabel(int normal);
    void ClearSecurityInfo();
    void ShowUnits(const char* unit);
    void UpdateSettlement();
    void OnCodeEdited();
    void OnPriceEdited();
    void OnQuantityEdited();
    void OnPriceStep(int delta);
    void OnQuantityStep(int delta);
    void ChooseShareholder();
    const ShareholderEntry* EntryAt(int index) const;
    std::string Code() const;
    bool Estimates() const;

    QDateTimeEdit* m_date = nullptr;
    QLabel* m_holderLabel = nullptr;

    formkit::RequestSeries m_series;

    int m_rememberShareholder = 0;

    std::string m_savedComboText;
    std::string m_priceAtFocus;
    int m_market = -1;
    int m_codeMarketType = 0;
    int m_bondKind = -1, m_bondFlag = 0, m_bondUnit = 0, m_repo = 0;
    int m_netPrice = 0;
    float m_interest = -1.0f;
    int m_warrant = 0;
    ShareholderEntry m_entry {};
    std::string m_orderShareholder;
    int m_orderMarketType = 0;
    long long m_validity = 0, m_reference = 0;
    bool m_maxQueryRunning = false;
    bool m_programPrice = false;
    bool m_focusing = false;
    std::string m_orderFee, m_dealFee;
    // Split buying and other series.
    std::string m_splitReason;
    const char* m_seriesSuccess = "自动分仓买入交易请求提交成功,成功次数%d";
    const char* m_seriesPartial = "自动分仓买入交易请求提交有%d次成功.";
    const char* m_title = "买 入 委 托";
};

// Registers the buy form with the function dispatcher: the tree's buy
// item (3000, "买入"), 3036, 3066 and the warrant exercise 3069 open it.
void RegisterBuyForm();
