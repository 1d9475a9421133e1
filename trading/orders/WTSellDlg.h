#pragma once
// The sell order form (dialog 1594): the customer types a code, picks the
// shareholder, price and quantity; the form looks the code up, shows its
// quote, funds and the sellable maximum, lists the holdings, checks the
// entry, asks for confirmation and sends the order, showing the contract
// number or the broker's reason. One class serves eight modes by function
// id; the plain sell (3001) and the ETF-codes sell (3061) are built here.

#include <memory>
#include <string>
#include <vector>

#include "trading/formkit/DictList.h"
#include "trading/formkit/OrderForm.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/link/WtSession.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CWtReportCtrl;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;

class CWTSellDlg : public formkit::OrderForm {
public:
    static constexpr int IDD = 1594;
    enum : int {
        IDC_CODE = 1581, IDC_NAME = 1069, IDC_HOLDER = 1151, IDC_PRICE = 1583, IDC_PRICE_SPIN = 1584,
        IDC_QUANTITY = 1585, IDC_QUANTITY_SPIN = 1586, IDC_FUNDS = 1075, IDC_MAX = 1071, IDC_DATE = 1485,
        IDC_DATE_LABEL = 1487, IDC_PERIOD = 1776, IDC_ORDER = 1066, IDC_BASKET = 1067, IDC_ETF_CODE = 1874,
        IDC_ETF_LABEL = 1877, IDC_PRICE_LEVEL = 1712, IDC_CELL_EDIT = 1875, IDC_LIST = 1627,
        IDC_HOLDER_LABEL = 1860, IDC_CODE_LABEL = 1878, IDC_NAME_LABEL = 1879, IDC_PRICE_LABEL = 1432,
        IDC_PRICE_UNIT = 1873, IDC_QUANTITY_LABEL = 1615, IDC_QUANTITY_UNIT = 1097, IDC_FUNDS_LABEL = 1812,
        IDC_MAX_LABEL = 1430, IDC_MAX_UNIT = 1082, IDC_DASH_1 = 1512, IDC_DASH_2 = 1513,
    };

    CWTSellDlg();
    ~CWTSellDlg() override;

    // What the dispatcher sees.
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Operations of the form.
    void ClearEntry(int keepCode, int focusCode);
    void ActivateForm();
    void LookupCode();
    void SelectShareholderByMarket(int preferredMarketType);
    void RefreshList();
    int FillList(int marketType, int alsoShareholder);
    long SumHoldingQuantity();
    void OnOrderButton();
    void CheckAndSendOrder(bool withFees);
    void ClearQuotePanel();
    void ClearCodeInfo();
    void SetNetPriceMode(int off);
    void RequestQuote() override;
    void Revalue();
    void OnListActivate(bool doubleClick);
    // Repo lending (a Shanghai repo code sold lends money): off 0 turns the
    // lending wording on, 1 off; the maximum from the funds and the term.
    void SetLendingLabels(int off);
    void CalcRepoMaxQuantity();
    bool Lending() const { return m_lending != 0; }
    int RepoTerm() const { return m_repoTerm; }
    bool Splitting() const { return m_splitting; }
    // Securities lending of mock trading (3058): the period chosen (days,
    // 0 for none) and the funds of each currency last answered.
    int LendingPeriod() const;
    static double (&CachedFundsByCurrency())[3];
    // Return (3060) and renewal (3059) of a lending contract: the contract
    // list takes the place of the shareholders.
    const std::vector<std::string>& ContractEntries() const { return m_contracts; }
    void ChooseContract(int index);

    // State the tests and the shell read.
    int Market() const { return m_market; }
    int OrderMarketType() const { return m_orderMarketType; }
    const std::string& OrderShareholder() const { return m_orderShareholder; }
    int BondKind() const { return m_bondKind; }
    int BondUnit() const { return m_bondUnit; }
    formkit::DictList& Holdings() { return m_holdings; }
    formkit::RequestSeries& Series() { return m_series; }
    CWtReportCtrl* List() const { return m_list; }
    const char* Title() const;
    // The validity date of mock trading (seconds since 1970) and the
    // reference time of the form.
    void SetValidityDate(long long t) { m_validity = t; }
    long long ReferenceTime() const { return m_reference; }

    // ETF baskets (3063 buy, 3064 sell, 3065 top-up): one row per
    // component of the ETF loaded, for the component total plus one.
    struct BasketEntry {
        char code[7];
        ShareholderEntry shareholder;
        float adjustment;
        float price;
        int level;
        int baskets;
        int quantity;
        int componentQuantity;
        int available;
        int holding;
    };
    void LoadBasketEtf();
    int FillBasketList();
    void GenerateBasket();
    void SendBasket();
    void EditBasketCell(int row, int column);
    void CommitCellEdit();
    const std::vector<BasketEntry>& BasketEntries() const { return m_basket; }
    int BasketRows() const { return m_basketRows; }
    const std::string& BatchNumber() const { return m_batchNumber; }
    const std::string& LoadedEtf() const { return m_loadedEtf; }
    int EditingRow() const { return m_editRow; }
    int EditingColumn() const { return m_editColumn; }
    // The order quantity a generation gives: baskets x the component's
    // quantity, for a sell at most what is available, for a top-up less
    // what is held; never below 0.
    static int BasketQuantity(int functionId, int baskets, int componentQuantity, int available, int holding);
    // The order price: the bid of the level less the adjustment for a
    // sell, the ask plus the adjustment otherwise.
    static float BasketPrice(int functionId, const float bid[5], const float ask[5], int level, float adjustment);

    // One row of the mode table.
    struct ModeRow;

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ModeRow& Mode() const;
    bool IsBasketMode() const { return m_functionId >= 3063 && m_functionId <= 3065; }
    bool IsLendingMode() const { return m_functionId >= 3058 && m_functionId <= 3060; }
    void BuildControls();
    void PaintOverlay();
    void LayOut();
    void OnMaxAnswer(const formkit::FormReply& r);
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnListAnswer(const formkit::FormReply& r);
    void OnFeeAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void SendRepoSplit(long quantity, double price, const char* date, long limit);
    void OnSplitAnswer(const formkit::FormReply& r);
    void FinishSplit();
    void QueryFundsAfterOrder();
    void SetUpLendingMode();
    bool AskLendingFunds();
    void OnLendingFundsAnswer(const formkit::FormReply& r);
    void ShowLendingMaximum(float last);
    void SendLendingOrder(long quantity);
    bool IsContractMode() const { return m_functionId == 3059 || m_functionId == 3060; }
    void FillContracts();
    void SendReturnOrRenew();
    void OnReturnOrRenewAnswer(const formkit::FormReply& r);
    void OnErrorReply() override;
    void SetUpBasketMode();
    void SetUpBasketColumns();
    void FitBasketColumns();
    void OnComponentsAnswer(const formkit::FormReply& r);
    void AskBasketHoldings();
    void EndBasketLoad();
    void OnBasketQuoteAnswer(const formkit::FormReply& r);
    void ShowGeneratedBasket();
    void OnBatchNumberAnswer(const formkit::FormReply& r);
    void OnBasketOrderAnswer(const formkit::FormReply& r);
    void FinishBasketOrders();
    // An answer of the basket's series counted; the series ended (its
    // result shown) once the last is in while still in that phase.
    void CountBasketAnswer(const formkit::FormReply& r, bool ok, bool ordering);
    void EndBasketFailure(const char* text);
    void AskRowQuote(int row);
    int BasketIndexOfCode(const std::string& code) const;
    const char* BasketWord() const;
    int SendListQuery(int rowsReceived);
    void FinishList();
    void FocusLookup() override;
    void SetEntryReady(bool ready) override;
    void EnableOrderControls(bool enable);
    void SameCode();
    void ChooseShareholderForCode(bool sameCode);
    void ShowUnits(const char* unit);
    void OnCodeEdited();
    void OnPriceEdited();
    void OnQuantityEdited();
    void OnPriceStep(int delta);
    void OnQuantityStep(int delta);
    void UpdateSettlement();
    void BroadcastStock();
    int SelectedEntry() const;
    const ShareholderEntry* EntryAt(int index) const;
    std::string Code() const;

    // Controls.
    QDateTimeEdit* m_date = nullptr;
    CWtReportCtrl* m_list = nullptr;

    formkit::DictList m_holdings;
    formkit::RequestSeries m_series;

    int m_rememberShareholder = 0;
    int m_etfCodesOnly = 0;
    int m_listRequest = 1114;
    int m_listReply = 1115;

    int m_market = -1;
    int m_bondKind = -1;
    int m_bondFlag = 0;
    int m_bondUnit = 0;
    int m_netPrice = 0;
    float m_interest = 0;
    int m_lending = 0;
    int m_noLimit = 0;
    ShareholderEntry m_orderEntry {};
    std::string m_orderShareholder;
    int m_orderMarketType = 0;
    long long m_validity = 0;
    long long m_reference = 0;
    bool m_listClickAllowed = true;
    bool m_focusing = false;
    std::string m_orderFee, m_dealFee;
    int m_repoTerm = 0;
    bool m_splitting = false;
    std::string m_splitReason;
    std::vector<std::string> m_contracts; // "contract,code" (GBK) of the contract list
    // The baskets.
    enum class BasketPhase { None, Loading, Generating, Ordering };
    std::vector<BasketEntry> m_basket;
    formkit::DictList m_components {nullptr, 3013};
    std::string m_loadedEtf;
    bool m_basketReload = false;
    int m_basketRows = 0;
    int m_basketColumns = 0;
    std::string m_batchNumber;
    int m_editRow = -1;
    int m_editColumn = -1;
    int m_basketCurrent = -1;
    BasketPhase m_basketPhase = BasketPhase::None;
    std::string m_basketReason;
    QLineEdit* m_cellEdit = nullptr;
};

// The contract number and the code of a contract entry "contract,code";
// without a comma the whole text is the contract.
void SplitContractEntry(const std::string& entry, std::string& contract, std::string& code);

// The term in days of a repo: the first run of digits in its name (0
// without digits).
int RepoTermOfName(const std::string& name);
// The most a repo lends from funds at price p: one unit costs
// term x p / year + 100 (a year of 360 days in Shanghai, else 365, read
// back at five decimals); bonds counted in lots take a tenth.
long RepoMaxQuantity(double funds, double price, int termDays, bool shanghai, bool lots);
// The size of one repo part: HGVOL x 10000, a setting below 1 counting
// as 1.
long RepoPartSize(int hgVol);

// A GBK text of at most maxBytes, cut at a whole character.
std::string CutAtWholeCharacter(const std::string& gbk, int maxBytes);

// Registers the sell form with the function dispatcher, so that the tree's
// "卖出[F9]" (3001) and the other sell ids open it.
void RegisterSellForm();
