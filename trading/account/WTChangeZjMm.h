#pragma once
// The fund password form (function 3011): the current fund password, the
// new one and its confirmation; the broker checks the current one.

#include "trading/formkit/PwdChangeForm.h"

class CWTChangeZjMm : public formkit::PwdChangeForm {
public:
    static constexpr int IDD = 8034;
    CWTChangeZjMm();
    ~CWTChangeZjMm() override;

    void OnInitialUpdate() override;

protected:
    bool CheckEntries() override;
    int SendChange() override;
    void WipeRecords() override;
    void OnActivate() override { FocusItem(IDC_CURRENT); }

private:
    SecurePwdRecord m_currentRecord {};
};

void RegisterFundPasswordForm();
