#pragma once
// The warrant exercise view (dialog 442): the customer picks a shareholder
// code, types a warrant code and sees its exercise particulars (WT 1136:
// type, style, ratio, settlement, underlying, expiry, exercise price,
// funds and the most that can be exercised) beside its five-level quote;
// the order (kind 86) goes out whole or, with automatic splitting on, in
// parts of the configured size.

#include <string>

#include "trading/formkit/OrderForm.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/link/OrderTicket.h"
#include "trading/link/WtSession.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QComboBox;
class QLineEdit;

namespace warrantrules {

// The function id the dispatcher opens the view with; its sub-tag.
constexpr int kWarrantViewId = 3079;
// The largest single order of a split, 0 for none: GPVOL x 10000, ZQVOL
// x 10000 for bond kinds 0 to 2, never for a Shanghai repo (kind 3). A
// setting below 1 counts as 1.
long PieceLimit(int kind, int gpVol, int zqVol);
// The ceiling of the price check: close + close x BUYUP %, in single
// precision.
float BuyCeiling(float close, float buyUp);

} // namespace warrantrules

class CFVQzjy : public formkit::OrderForm {
public:
    static constexpr int IDD = 442;
    enum : int {
        IDC_HOLDER = 1151, IDC_CODE = 1581, IDC_NAME = 1069, IDC_UNDERLYING = 1892, IDC_TYPE = 1076,
        IDC_STYLE = 1083, IDC_PRICE = 1583, IDC_PRICE_SPIN = 1584, IDC_RATIO = 1891, IDC_FUNDS = 1075,
        IDC_MAX = 1070, IDC_QUANTITY = 1585, IDC_QUANTITY_SPIN = 1586, IDC_UNIT = 1097, IDC_SETTLE_MODE = 1084,
        IDC_SETTLE = 1890, IDC_EXPIRY = 1554, IDC_ORDER = 1066, IDC_DASH_1 = 1512, IDC_DASH_2 = 1513,
    };

    CFVQzjy();
    ~CFVQzjy() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void LookupCode();
    void OnOrderButton();
    void Reset(int keepCode, int focusCode);
    void ClearPanel();
    // Current price (0) or net price (1) display.
    void ChooseDisplay(int netPrice);

    bool Waiting() const { return !InputReady(); }
    int Kind() const { return m_kind; }
    int Unit() const { return m_unit; }
    const std::string& Selected() const { return m_selectedCode; }
    long long OrderDate() const { return m_orderDate; }
    formkit::RequestSeries& Series() { return m_series; }
    static const formkit::QuotePanelIds& QuoteIds();

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    std::string Code() const;
    void ChooseShareholder();
    void RequestQuote() override;
    void OnParticulars(const formkit::FormReply& r);
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnPieceAnswer(const formkit::FormReply& r);
    void FinishSplit();
    void AbandonSplit();
    void OnErrorReply() override;
    void OnTimer(UINT_PTR id) override;
    void Settle();
    void SendOrders(const OrderTicket& ticket);
    void SetWaiting(bool waiting);
    void PaintOverlay();
    void OnPriceEdited();
    void OnPriceStep(int delta);
    void OnQuantityStep(int delta);


    formkit::RequestSeries m_series;

    std::string m_lastHolderText;
    int m_exchange = -1;
    int m_codeMarketType = 0;
    int m_quoteMarketType = 0;
    int m_kind = -1;
    int m_unit = 0, m_bondUnitFlag = 0, m_repo = 0;
    int m_netPrice = 0;
    float m_interest = -1.0f;
    ShareholderEntry m_selected {};
    std::string m_selectedCode;
    long long m_orderDate = 0;
    std::string m_lastReason;
    int m_outstanding = 0;
};

// Registers the view with the function dispatcher (its own function id).
void RegisterWarrantViewForm();
