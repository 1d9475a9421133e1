#pragma once
// The bank transfer password form (function 906 with a slot): the bank,
// the fund password, the current bank password, the new one and its
// confirmation; the broker checks the current ones.

#include "trading/formkit/PwdChangeForm.h"

class QComboBox;

class CWTChangeBankPwdDlg : public formkit::PwdChangeForm {
public:
    static constexpr int IDD = 1612;
    enum : int { IDC_BANK = 1044, IDC_FUND_PASSWORD = 1090, IDC_BANK_PASSWORD = 1089 };
    CWTChangeBankPwdDlg();
    ~CWTChangeBankPwdDlg() override;

    void OnInitialUpdate() override;

protected:
    bool CheckEntries() override;
    int SendChange() override;
    void WipeRecords() override;
    void EnablePair(bool enable) override;
    void OnErrorReply() override;
    void OnActivate() override { FocusItem(IDC_BANK_PASSWORD); }
    int KeyboardFocusIndex() override;

private:
    QComboBox* m_bank = nullptr;
    std::string m_bankCode;
    SecurePwdRecord m_fundRecord {};
    SecurePwdRecord m_currentRecord {};
};

void RegisterBankPasswordForm();
