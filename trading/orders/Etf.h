#pragma once
// The ETF and fund order view (dialog 417): subscription and redemption of
// ETFs (with cash or stocks) and listed funds, acceptance and release of
// takeover offers, and the dividend mode of a listed fund. One class serves
// nine function ids in seven modes; the dispatcher keeps one per mode.

#include <string>
#include <vector>

#include "trading/formkit/DictList.h"
#include "trading/formkit/OrderForm.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CWtReportCtrl;
class QComboBox;
class QLineEdit;

class CEtf : public formkit::OrderForm {
public:
    static constexpr int IDD = 417;
    enum : int {
        IDC_HOLDER = 1776, IDC_CODE = 1581, IDC_CODE_LABEL = 1885, IDC_NAME = 1069, IDC_NAME_LABEL = 1884,
        IDC_AVAILABLE = 1075, IDC_AVAILABLE_LABEL = 1100, IDC_AVAILABLE_UNIT = 1918, IDC_DIVIDEND = 1919,
        IDC_PART = 1582, IDC_PART_LABEL = 1848, IDC_PART_NAME = 1070, IDC_PART_NAME_LABEL = 1849,
        IDC_PRICE = 1094, IDC_PRICE_SPIN = 1853, IDC_PRICE_UNIT = 1854, IDC_LIMIT = 1076, IDC_LIMIT_LABEL = 1101,
        IDC_LIMIT_UNIT = 1850, IDC_QUANTITY = 1783, IDC_QUANTITY_LABEL = 1846, IDC_QUANTITY_UNIT = 1851,
        IDC_QUANTITY_SPIN = 1847, IDC_SUBMIT = 1454, IDC_LIST = 1062, IDC_DASH_1 = 1512, IDC_DASH_2 = 1513,
    };

    CEtf();
    ~CEtf() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The entry.
    void ClearEntry(int keepCode, int focusCode);
    void FillHolderCombo();
    void SelectHolderInCombo(int marketType);
    void ActivateForm();
    void QueryHoldings();
    void SetReadyState(int ready);
    void LookUpEtfCode();
    void LookUpCode(int letter);
    void OnSubmit();
    void UpdateCashLimit();
    void QueryDividendModes();

    // The quote panel.
    void RequestQuote() override;
    void ClearQuote();
    void SetPriceMode(int current);

    // The list.
    int QueryList(); // 1 when the query went out
    int FillList();
    int SumHeldQuantity();
    void OnListPick(bool doubleClick);

    int Mode() const { return m_mode; }
    bool ReleaseMode() const { return m_releaseMode != 0; }
    bool OrderBusy() const { return Busy(); }
    bool ListShown() const { return m_listFlag != 0; }
    int ListFunction() const { return m_listFunction; }
    const std::string& NameReceived() const { return m_nameReceived; }
    const std::string& CashPrice() const { return m_cashPrice; }
    const char* Title() const;
    CWtReportCtrl* List() const { return m_list; }
    QComboBox* HolderBox() const { return m_holderCombo; }
    QComboBox* DividendBox() const { return m_dividend; }
    formkit::DictList& Holdings() { return m_pages; }

    // The cash-subscription limit: (funds - max(rate x funds, minimum)) /
    // price, cut to a multiple of 100, in single precision; 0 when none.
    static long CashLimit(float funds, float rate, float minimumFee, float price);

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ApplyLayout();
    void ApplyLabels();
    void TakeFunctionId(int id);
    void OnMaxAnswer(const formkit::FormReply& r);
    void OnEtfInfoAnswer(const formkit::FormReply& r);
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnListAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void OnDividendModes(const formkit::FormReply& r);
    void OnDividendSet(const formkit::FormReply& r);
    void OnErrorReply() override;
    void OnTimer(UINT_PTR id) override;
    void EnableSubmit(int enable);
    void Fail(const std::string& text, int icon, int focus);
    void SendOrder();
    void SendDividendMode();
    int SendListPage(int function, int rowsReceived);
    void EndListAnswer(bool fill);
    void TakeSelectedHolder();
    bool StartLookup(const std::string& code, int next);
    void AskQuoteNow();
    void OnCodeEdited();
    void OnPartEdited();
    void OnQuantityEdited();
    void StepQuantity(int delta);
    void MoveUp(int id, int dy);
    void PaintOverlay();
    std::string Code() const;
    std::string HolderCode() const;

    QLineEdit* m_part = nullptr;
    QComboBox* m_dividend = nullptr;
    CWtReportCtrl* m_list = nullptr;

    formkit::DictList m_pages;  // the main reply-part list
    formkit::DictList m_saved;  // the saved acceptance page (3076)
    ReplyPartNode m_savedPage;

    int m_mode = 0;
    int m_listFlag = 0;
    int m_listFunction = 0;
    int m_queryFunction = 0;
    int m_releaseMode = 0;
    int m_listPickAllowed = 1;
    int m_entryFromList = 0;
    bool m_firstSize = true;
    bool m_savedTaken = false;
    std::vector<std::string> m_dividendTexts; // GBK, by combo row
    std::string m_cashPrice;
    ShareholderEntry m_holder {};
    int m_quoteMarket = 0;
    int m_exchange = 0;
    int m_bondKind = -1;
    int m_bondKindKnown = 0;
    int m_repo = 0;
    int m_netPrice = 0;
    std::string m_lastCodeText, m_lastPartText;
};

// Registers the view with the dispatcher (its seven slots).
void RegisterEtfForm();
