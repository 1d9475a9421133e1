#pragma once
// The base of the order forms: the standard entry block (holder, code and
// name, price, funds, maximum, quantity, validity, order button) with the
// state every order form keeps of it, the quote panel beside it, the
// ticket the entry makes and the failed-check rule. Each form keeps only
// its rules.

#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/link/OrderTicket.h"

class COrdicom;
class QComboBox;
class QLineEdit;

namespace formkit {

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

protected:
    // A check of the order button failed: its box, the focus on the
    // control (its text selected when asked), the form no longer busy.
    void FailCheck(const char* text, int icon, int focus, bool select);
    // The order the entry makes for a shareholder: the code and the price
    // as the edits hold them; the validity only in mock trading.
    OrderTicket EntryTicket(const ShareholderEntry& holder, uint8_t kind, int quantity, int unit,
                            long long validity) const;
    // The quote answer's first line opened on rows; false when it holds
    // none (the slot released when the answer had data, the quote timer
    // stopped).
    bool OpenQuoteLine(const FormReply& r, COrdicom& rows);
    // The order answer refused: the request slot released, the broker's
    // reason shown under the shareholder.
    void ShowRefusal(const COrdicom& rows, const std::string& shareholder);
    // The order answer accepted (rows on its first line after the call):
    // the contract number kept in the order log when the user keeps one,
    // the slot released, the number shown under the shareholder.
    void ShowContract(COrdicom& rows, const std::string& shareholder);
    // The quote shown for the last code looked up, in the form's format.
    void PresentQuote(const QuoteData& q, int market, int bondKind, bool noLimit, bool netPrice, int nameId);

    QLineEdit* m_code = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_quantity = nullptr;
    QComboBox* m_holderCombo = nullptr;
    QWidget* m_overlay = nullptr;

    QuotePanel m_panel;
    HolderCombo m_holders;

    int m_functionId;
    bool m_initialised = false;
    bool m_busy = false;
    std::string m_lastCode, m_nameReceived;
    std::string m_lastPriceText, m_lastQuantityText;
    const char* m_priceFormat = "%.2f";
};

} // namespace formkit
