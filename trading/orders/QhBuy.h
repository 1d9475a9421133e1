#pragma once
// The futures order form (dialog 1450): with 3034 it opens positions, with
// 3035 it closes them. The customer picks a contract from the broker's
// contract list (or a position from the position list), sees its first
// quote level and the limits, and the form works out how many contracts
// the funds (or the positions) allow.

#include <string>

#include "trading/formkit/DictList.h"
#include "trading/formkit/OrderForm.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The rules of the futures form that need no window.
namespace futuresrules {

struct Limits {
    double up = 0, down = 0;
};
// A price-limit value above 1 is an amount, otherwise a rate of the
// previous close.
Limits PriceLimits(double close, double limitValue);
// What one contract needs: a fee of 1 or more is per contract, below 1 a
// rate added to the margin rate. 0 when it cannot be known.
double PerContract(double price, double marginRate, double multiplier, double fee);
// The contracts the funds pay for; -1 (shown empty) when the price or the
// per-contract amount is not positive.
long MaxOpen(double funds, double price, double marginRate, double multiplier, double fee);

} // namespace futuresrules

class CQhBuy : public formkit::OrderForm {
public:
    static constexpr int IDD = 1450;
    enum : int {
        IDC_DIRECTION = 1777, IDC_TODAY = 1791, IDC_CONTRACT = 1773, IDC_KIND = 1142, IDC_PRICE = 1589,
        IDC_PRICE_SPIN = 1584, IDC_FUNDS = 1779, IDC_MAX = 1411, IDC_QUANTITY = 1783, IDC_QUANTITY_SPIN = 1586,
        IDC_HEDGE = 1129, IDC_ORDER = 1785, IDC_LIST = 1769, IDC_GROUP = 1366,
        IDC_ASK2 = 1164, IDC_ASK1 = 1165, IDC_ASK2_VOLUME = 1177, IDC_ASK1_VOLUME = 1170,
        IDC_BID1 = 1166, IDC_BID2 = 1167, IDC_BID1_VOLUME = 1181, IDC_BID2_VOLUME = 1182,
        IDC_LAST = 1603, IDC_CLOSE = 1079, IDC_LIMIT_UP = 1593, IDC_LIMIT_DOWN = 1077,
        IDC_BID1_BAR = 1171, IDC_BID2_BAR = 1172, IDC_ASK1_BAR = 1174, IDC_ASK2_BAR = 1175,
        IDC_DASH_1 = 1512, IDC_DASH_2 = 1513, IDC_DASH_3 = 1817,
        IDC_DIRECTION_LABEL = 1787, IDC_PRICE_LABEL = 1788, IDC_MAX_LABEL = 1789, IDC_QUANTITY_LABEL = 1790,
    };
    // The contract record (120 bytes in the form's state).
    struct Contract {
        char code[9] = {};
        char kind[19] = {};
        float marginRate = 0, multiplier = 0, fee = 0, limitValue = 0;
    };

    CQhBuy();
    ~CQhBuy() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ActivateForm();
    void ClearEntry(int keepCode, int focus);
    void FillList(int market);
    void LookUpContract();
    void OnOrder();
    void CalcMaxOpen();
    void CalcMaxClose();
    void ClearQuote();
    // Takes the selected row of the list (a double click).
    void TakeRow();

    bool Closing() const { return m_close != 0; }
    bool ListQueryRunning() const { return m_listQueryRunning; }
    const Contract& Record() const { return m_contract; }
    int ContractMarket() const { return m_market; }
    bool QuoteValid() const { return m_quoteValid; }
    CWtReportCtrl* List() const { return m_list; }
    const char* Title() const;
    void SetCloseToday(bool on);

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void StartListQuery();
    bool SendListPart(int from);
    void FinishListQuery();
    void SortByDirection();
    void RequestQuote() override;
    void OnListAnswer(const formkit::FormReply& r);
    void OnContractAnswer(const formkit::FormReply& r);
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnErrorReply() override;
    void OnTimer(UINT_PTR id) override;
    void SetIdle(int idle);
    void EnableSendControls(int enable);
    void Wait();
    void PaintOverlay();
    // Runs the lookup now when the price edit has the focus, else focuses it
    // (which runs it).
    void LookUpSoon();
    // The first list row whose contract is the one typed, -1 for none.
    int RowOfContract(const std::string& contract) const;
    bool TodayOnly() const;
    std::string ContractText() const;
    const char* ModeWord() const { return m_close ? "平仓" : "开仓"; }

    QComboBox* m_direction = nullptr;
    QCheckBox* m_today = nullptr;
    QCheckBox* m_hedge = nullptr;
    QLineEdit* m_contractEdit = nullptr;
    CWtReportCtrl* m_list = nullptr;
    formkit::DictList m_dict;

    int m_close = 0;
    int m_listRequest = 1506;
    bool m_listQueryRunning = false;
    bool m_rowPicked = false;
    bool m_doubleClickAllowed = true;
    bool m_pendingFocus = false;
    bool m_quoteAnswered = true;
    bool m_quoteValid = false;
    bool m_focusing = false;
    int m_lastDirection = 0;
    std::string m_lastContract;
    std::string m_positionDate;
    float m_bidVolume = 0, m_askVolume = 0;
    float m_previousClose = 0;
    int m_market = 0;
    int m_directionColumn = -1;
    Contract m_contract;
};

// Registers the futures form with the function dispatcher (3034, 3035).
void RegisterFuturesForm();
