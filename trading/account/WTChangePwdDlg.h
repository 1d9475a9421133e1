#pragma once
// The trade password form (function 3005) and, in its second mode, the
// give-up of won allotments (function 3047), on one dialog. The trade form
// checks the current password against the one typed at the login and
// makes the new one the session's password once the broker took it; the
// give-up mode sends the code and quantity given up as an order of kind 65.

#include <string>

#include "trading/formkit/PwdChangeForm.h"
#include "trading/link/WtSession.h"

class QComboBox;
class QLineEdit;

class CWTChangePwdDlg : public formkit::PwdChangeForm {
public:
    static constexpr int IDD = 1054;
    enum : int {
        IDC_QUANTITY = 1585, IDC_CODE = 1581, IDC_GIVE_UP = 1066, IDC_HOLDER = 1151, IDC_HOLDER_LABEL = 1563,
        IDC_CODE_LABEL = 1619, IDC_QUANTITY_LABEL = 1095, IDC_UNIT = 1097, IDC_CURRENT_LABEL = 1835,
        IDC_NEW_LABEL = 1836, IDC_CONFIRM_LABEL = 1837,
    };

    CWTChangePwdDlg();

    void OnInitialUpdate() override;
    void ResetForm() override;
    void Submit() override;

    int Mode() const { return m_mode; }
    // Give-up mode.
    void GiveUp();
    // The code of the entry resolved (each time the quantity edit gets the
    // focus): exchange, market, unit and shareholder.
    void ResolveCode();
    int QuantityUnit() const { return m_unit; }
    int Exchange() const { return m_exchange; }

protected:
    bool CheckEntries() override;
    bool AcceptNewPassword() override;
    int SendChange() override;
    void OnChanged() override;
    void EnablePair(bool enable) override;
    bool EnterSubmits(int controlId) override;
    int SubmitButton() const override { return m_mode ? int(IDC_GIVE_UP) : int(IDC_CHANGE); }
    void OnReply() override;
    void OnErrorReply() override;
    void OnActivate() override { FocusItem(IDC_CURRENT); }
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyMode();
    void FillHolderCombo();
    void OnGiveUpReply();
    void EndGiveUp();

    int m_mode = 0;
    // Give-up state.
    QComboBox* m_holder = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_quantity = nullptr;
    ShareholderEntry m_chosen {};
    int m_guard = 0;
    int m_exchange = 0;
    int m_market = 0;
    int m_bondKind = -1;
    int m_unit = 0;
    int m_unitShown = 0;
    int m_repo = 0;
    std::string m_holderText;
};

// Registers both modes with the function dispatcher (3005 and 3047), and
// the fund and bank password forms.
void RegisterPasswordForms();
