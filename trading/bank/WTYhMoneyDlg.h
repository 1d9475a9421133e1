#pragma once
// The bank balance form (function 904 with a slot): asks the broker's
// gateway for the balance of the customer's bank account in a currency and
// shows it as the gateway sends it. A successful answer keeps the typed
// passwords, so another currency can be asked without typing them again.

#include <string>

#include "trading/formkit/BankForm.h"

class CWTYhMoneyDlg : public formkit::BankForm {
public:
    static constexpr int IDD = 1610;
    enum : int {
        IDC_KEYBOARD = 1839, IDC_FUND_PASSWORD = 1090, IDC_QUERY = 1613, IDC_BANK_PASSWORD = 1036,
        IDC_CURRENCY = 1762, IDC_BANK = 1044, IDC_BALANCE = 1611, IDC_BANK_PASSWORD_LABEL = 1492,
        IDC_FUND_PASSWORD_LABEL = 1491, IDC_CURRENCY_LABEL = 1493, IDC_BALANCE_LABEL = 1494, IDC_UNIT = 1672,
    };

    CWTYhMoneyDlg();

    void OnInitialUpdate() override;

    void ResetForm();
    void Query();
    void Submit() override { Query(); }
    std::string BalanceText() const;

protected:
    void OnStart() override { Query(); }
    bool EnterSubmits(int controlId) override { return controlId == IDC_CURRENCY; }
    void OnAnswer(const formkit::FormReply& r) override;
    void OnErrorReply() override;
    void OnActivate() override;

private:
    void ApplyPasswordLayout() override;
    // The failure box (after releasing the slot when asked), then the
    // passwords and the balance emptied.
    void ShowFailure(const std::string& text, bool release);

};

// Registers the form with the function dispatcher ((904 << 16) | slot).
void RegisterBankBalanceForm();
