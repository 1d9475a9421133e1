#pragma once
// The batch sell form (dialog 1001, function 3003): one code, one price and
// one quantity sold from many shareholder codes of the customer in one
// series of orders: the same quantity from a run of the market's accounts
// ("均量卖出"), a total taken from the holders in the saved positions
// ("总量卖出"), or the allotments of the batch shareholder dialog
// ("选择股东"). A Shanghai repo code lends money instead ("融券"). Below
// the entry the customer's positions are listed and revalued.

#include <deque>
#include <string>
#include <vector>

#include "trading/formkit/DictList.h"
#include "trading/formkit/OrderForm.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/link/WtSession.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CWtReportCtrl;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;

// The rules of the batch sell form that need no window.
namespace sellrules {

// The largest batch: the shareholder list holds 699 entries, the total
// mode's row list 2800 records.
constexpr int kMaxBatchEntries = 699;
constexpr int kMaxTotalRows = 2800;
// Repo lending lends at most this much per entry.
constexpr long kRepoLendingPart = 100000;

// The batch mode of [OTHER] PLFSS: out of range gives 0.
int ModeOfSetting(int plfss);
// Repo lending in total mode: entries of the market type, each lending
// min(left, 100000) until the total is lent.
struct Allotment {
    int entry = -1;           // shareholder-table index (-1: a position row)
    std::string shareholder;  // the position row's shareholder code
    long quantity = 0;
};
std::vector<Allotment> RepoLendingRun(int marketType, long total);
// The shown limit texts hold a value (an empty text compares nothing).
bool LimitShown(const std::string& text);

} // namespace sellrules

class CWTSellLots : public formkit::OrderForm {
public:
    static constexpr int IDD = 1001;
    enum : int {
        IDC_MODE = 1151, IDC_CODE = 1581, IDC_NAME = 1069, IDC_PRICE = 1583, IDC_PRICE_SPIN = 1584,
        IDC_FUNDS = 1075, IDC_START = 1598, IDC_COUNT = 1600, IDC_MAX = 1071, IDC_AVERAGE = 1617,
        IDC_QUANTITY = 1585, IDC_QUANTITY_SPIN = 1586, IDC_DATE = 1485, IDC_DATE_LABEL = 1487,
        IDC_SETTLE_LABEL = 1013, IDC_SETTLE = 1552, IDC_SETTLE_UNIT = 1553, IDC_ORDER = 1066, IDC_LIST = 1158,
        IDC_PRICE_LABEL = 1432, IDC_MAX_LABEL = 1430, IDC_AVERAGE_LABEL = 1649, IDC_QUANTITY_LABEL = 1646,
        IDC_START_LABEL = 1377, IDC_COUNT_LABEL = 1648, IDC_QUANTITY_UNIT = 1097, IDC_MAX_UNIT = 1082,
        IDC_AVERAGE_UNIT = 1413, IDC_DASH_1 = 1512, IDC_DASH_2 = 1513,
    };
    enum Mode : int { kEqual = 0, kTotal = 1, kChosen = 2 };

    CWTSellLots();
    ~CWTSellLots() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Entry.
    void ClearEntry(int keepCode, int focusCode);
    void ApplyCode();
    void ClearQuote();
    void ClearCodeInfo();
    void ShowNetPriceRows(int hide);
    void SetRepoLabels(int sell);
    void RecalcRepoMaximum();
    void UpdateAverageSellable();
    void SetMode(int mode);
    // The order button.
    void OnOrderButton();
    // Positions.
    void RefreshPositions();
    int FillPositionList(int market);
    void SetupPositionColumns();
    void EnablePositionList(int ready);
    long SumSellableInPositions() const;
    void OnListPick();
    void Revalue();

    // State the tests and the shell read.
    int BatchMode() const { return m_mode; }
    bool Lending() const { return m_lending != 0; }
    int RepoTerm() const { return m_repoTerm; }
    int Market() const { return m_market; }
    int BondUnit() const { return m_bondUnit; }
    bool ListReady() const { return m_listReady; }
    bool LookupPending() const { return m_lookupPending; }
    formkit::DictList& Positions() { return m_positions; }
    formkit::RequestSeries& Series() { return m_series; }
    CWtReportCtrl* List() const { return m_list; }
    void SetValidityDate(long long t) { m_validity = t; }
    long long ReferenceTime() const { return m_reference; }
    // The quote panel's ids of this form.
    static const formkit::QuotePanelIds& QuoteIds();

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class SeriesKind { None, Batch, Revalue };
    void BuildControls();
    void LayOut();
    void PaintOverlay();
    std::string Code() const;
    void ReleaseHandOver();
    void ShowUnits(const char* unit);
    void UpdateSettlement();
    void BroadcastStock();
    void RequestQuote() override;
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnMaxAnswer(const formkit::FormReply& r);
    void OnPositionAnswer(const formkit::FormReply& r);
    void OnRowQuoteAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnErrorReply() override;
    void OnTimer(UINT_PTR id) override;
    int SendPositionQuery(int rowsReceived);
    void FinishPositions();
    void FocusLookup() override;
    // The batch: entries by mode, then the send loop and its end.
    bool BuildEqualRun(long quantity, std::vector<sellrules::Allotment>& run);
    bool BuildTotalRun(long total, std::vector<sellrules::Allotment>& run, int& unit);
    void SendBatch(const std::vector<sellrules::Allotment>& run, int unit);
    void EndBatch();
    void AbandonBatch();
    void EndRevalue();
    bool SeriesOf(SeriesKind kind) const { return m_seriesKind == kind && m_series.Running(); }
    void OnPriceEdited();
    void OnQuantityEdited();
    void OnStartEdited();
    void OnCountEdited();
    void OnCodeEdited();
    void OnPriceStep(int delta);
    void OnQuantityStep(int delta);

    QComboBox* m_modeBox = nullptr;
    QDateTimeEdit* m_date = nullptr;
    CWtReportCtrl* m_list = nullptr;

    formkit::DictList m_positions;
    formkit::RequestSeries m_series;
    SeriesKind m_seriesKind = SeriesKind::None;

    int m_mode = 0;
    std::string m_lastCodeText;
    int m_market = 0;
    int m_bondKind = -1, m_bondFlag = 0, m_bondUnit = 0, m_netPrice = 0, m_lending = 0, m_noLimit = 0;
    float m_interest = 0;
    int m_repoTerm = 0;
    ShareholderEntry m_orderEntry {};
    int m_orderMarketType = 0;
    long long m_validity = 0, m_reference = 0;
    // The batch: the reason of the last failure, the order out and not yet
    // answered, the mode whose texts the summary takes.
    std::string m_lastReason;
    int m_outstanding = 0;
    int m_batchMode = 0;
    // Positions.
    bool m_listReady = true;
    bool m_listClick = true;
    bool m_lookupPending = false;
    std::deque<int> m_revalueRows;
};

// Registers the batch sell form with the function dispatcher (3003).
void RegisterSellLotsForm();
