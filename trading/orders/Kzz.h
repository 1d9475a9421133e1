#pragma once
// The convertible-bond form (dialog 8036): the customer converts bonds into
// shares (3031, mode 0) or puts them back to the issuer (3032, mode 1). The
// entry takes a convertible-bond code, its shareholder and a quantity; the
// holdings list below shows the bonds held and gives the maximum; the
// quote panel at the right follows the bond.

#include <string>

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

class CKzz : public formkit::OrderForm {
public:
    static constexpr int IDD = 8036;
    enum : int {
        IDC_HOLDER = 1151, IDC_CODE = 1581, IDC_NAME = 1069, IDC_MAX_LABEL = 1430, IDC_MAX = 1071,
        IDC_MAX_UNIT = 1082, IDC_QUANTITY_LABEL = 1615, IDC_QUANTITY = 1585, IDC_QUANTITY_SPIN = 1586,
        IDC_QUANTITY_UNIT = 1097, IDC_DATE_LABEL = 1487, IDC_DATE = 1485, IDC_ORDER = 1066, IDC_LIST = 1627,
        IDC_DASH_1 = 1512, IDC_DASH_2 = 1513, IDC_SUMMARY_BOX = 1474, IDC_SUMMARY = 1473,
    };
    static constexpr int kMaxColumns = 50;

    CKzz();
    ~CKzz() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The entry.
    void ClearEntry(int keepCode, int focus);
    void ActivateForm();
    void LookUpBondCode();
    void FillHolderCombo();
    void SelectHolderInCombo(int marketType);
    void SetReadyState(int ready);
    // The order button and the shareholder combo go together.
    void EnableSendControls(int enable);
    void OnOrderButton();
    void StepQuantity(int delta);

    // The holdings list.
    void QueryHoldings();
    int FillHoldingsList(int marketFilter, int selectHolder);
    long SumHeldQuantity();
    void RefreshHoldingPrices();
    void OnListActivate(bool doubleClick);

    // The quote panel.
    void RequestQuote() override;
    void ClearQuote();
    void ClearBondInfo();

    int Mode() const { return m_mode; }
    const char* OperationWord() const { return m_mode ? "回售" : "转股"; }
    const char* Title() const { return m_mode ? "回 售 委 托" : "转 股 委 托"; }
    int BondKind() const { return m_bondKind; }
    int UnitKind() const { return m_unitKind; }
    bool CodeValid() const { return m_codeValid != 0; }
    bool OrderBusy() const { return Busy(); }
    const std::string& BondName() const { return m_bondName; }
    formkit::DictList& Holdings() { return m_holdings; }
    formkit::RequestSeries& Series() { return m_series; }
    CWtReportCtrl* List() const { return m_list; }
    int RowsShown() const { return m_rowsShown; }
    // The validity date of mock trading (seconds since 1970) and the time
    // the form was first shown.
    void SetValidityDate(long long t) { m_validity = t; }
    long long CreationTime() const { return m_creation; }
    const std::string& ValidityText() const { return m_validityText; }

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void OnNameAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnListAnswer(const formkit::FormReply& r);
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnErrorReply() override;
    void ConfirmAndSend();
    int SendHoldingsQuery(int rowsReceived);
    void EndHoldingsQuery(bool fill);
    void SetEntryReady(bool ready) override;
    void FocusLookup() override;
    void ReleasePick();
    void ChooseHolder(bool sameCode);
    void OnCodeEdited();
    void OnQuantityEdited();
    void PaintOverlay();
    std::string Code() const;

    QDateTimeEdit* m_date = nullptr;
    CWtReportCtrl* m_list = nullptr;

    formkit::DictList m_holdings;
    formkit::RequestSeries m_series;

    int m_mode = 0;
    int m_codeValid = 0;
    int m_bondRecognised = 0;
    int m_bondKind = -1;
    int m_unitKind = 0;
    int m_exchange = -1;
    std::string m_lastShareholder;
    ShareholderEntry m_holder {};
    int m_quoteMarket = 0;
    std::string m_orderShareholder;
    int m_orderMarket = 0;
    std::string m_bondName;
    long long m_validity = 0;
    long long m_creation = 0;
    std::string m_validityText;
    std::string m_lastCodeText;
    int m_rowsShown = 0;
    bool m_listClicksAllowed = true;
    bool m_pickPending = false;
    bool m_focusing = false;
};

// Registers the convertible-bond form with the dispatcher (3031, 3032).
void RegisterKzzForm();
