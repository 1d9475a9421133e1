#pragma once
// The fund summary form (dialog 1543): five figures of the customer's
// funds (start of day, equity, balance, available, frozen) from one funds
// query without market, shareholder or currency.

#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CWtCQbzj : public formkit::FormBase {
public:
    static constexpr int IDD = 1543;
    enum : int {
        IDC_GROUP = 1811, IDC_START_FUNDS = 1004, IDC_EQUITY = 1815, IDC_BALANCE = 1550, IDC_AVAILABLE = 1023,
        IDC_FROZEN = 1552, IDC_START_LABEL = 1813, IDC_EQUITY_LABEL = 1809, IDC_BALANCE_LABEL = 1810,
        IDC_AVAILABLE_LABEL = 1812, IDC_FROZEN_LABEL = 1814,
    };
    // The answer fields of the five figures, in the order shown.
    static constexpr int kFigureFields[5] = {531, 532, 300, 301, 161};
    static constexpr int kFigureIds[5] = {IDC_START_FUNDS, IDC_EQUITY, IDC_BALANCE, IDC_AVAILABLE, IDC_FROZEN};

    CWtCQbzj();

    void OnInitialUpdate() override;

    void ResetForm();
    void Query();
    // Figure i (0 to 4) as shown (GBK).
    std::string Figure(int i) const;
    bool Ready() const { return m_ready; }

protected:
    void OnStart() override { Query(); }
    void OnErrorReply() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;

private:
    void OnAnswer(const formkit::FormReply& r);
    void SetReady(bool ready);
    bool m_ready = true;
    int m_layout = 0;
};

// Registers the form with the function dispatcher ((104 << 16) | slot for
// an account whose login carried field 500).
void RegisterFundSummaryForm();
