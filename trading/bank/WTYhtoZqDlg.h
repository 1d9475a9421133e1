#pragma once
// The bank transfer forms: money from the bank account to the securities
// account (CWTYhtoZqDlg, slot 0 of function 900) and back (CWTZqtoYhDlg,
// any other slot). One design: the two directions differ only in the
// texts, keys and the direction value of their table. In the branch's
// funds-confirmation mode the same forms confirm trade funds and cancel a
// confirmation; only texts change.

#include <string>

#include "trading/link/BrokerSettings.h"
#include "trading/formkit/BankForm.h"

class QLineEdit;

class CWTYhtoZqDlg : public formkit::BankForm {
public:
    enum : int {
        IDC_KEYBOARD = 1839, IDC_TRANSFER = 1066, IDC_FUND_PASSWORD = 1090, IDC_AMOUNT = 1618,
        IDC_BANK_PASSWORD = 1036, IDC_CURRENCY = 1762, IDC_NOTICE = 1660, IDC_BANK = 1044,
        IDC_BANK_PASSWORD_LABEL = 1492, IDC_FUND_PASSWORD_LABEL = 1491, IDC_CURRENCY_LABEL = 1493,
        IDC_AMOUNT_LABEL = 1494, IDC_UNIT = 1672,
    };
    // What the two directions differ in.
    struct Direction {
        int dialog;
        int value;               // sent as 1108
        const char* title[2];    // [funds-confirmation mode]
        const char* confirm[2];  // with the amount as typed and its unit
        const char* moneyKey;    // newmodem.ini [MONEY]
        int BrokerSettings::*fundKey; // [ZJMM]
        int BrokerSettings::*bankKey; // [YHMM]
        int codeField;           // the per-bank code of the bank answer
        const char* notAboveZero[2];
        const char* notSent[2];
        const char* noBody[2];
    };
    static const Direction& DirectionOf(int direction);

    explicit CWTYhtoZqDlg(int direction = 0);

    void OnInitialUpdate() override;

    void ResetForm();
    void Submit() override;

    int DirectionValue() const { return m_direction; }
    std::string Title() const;

protected:
    bool EnterSubmits(int controlId) override { return controlId == IDC_AMOUNT; }
    void OnAnswer(const formkit::FormReply& r) override;
    void OnErrorReply() override;
    void OnActivate() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Direction& Dir() const { return DirectionOf(m_direction); }
    int Mode() const;
    void ApplyPasswordLayout() override;
    void NormaliseAmount();
    void Refuse(const char* text, int icon, int focusId, bool select);

    int m_direction;
    QLineEdit* m_amount = nullptr;
};

// Registers both directions with the function dispatcher ((900 << 16) | slot).
void RegisterBankTransferForms();
