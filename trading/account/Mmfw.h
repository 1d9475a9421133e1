#pragma once
// The shareholder voting and service password form (dialog 430): 3055
// votes (one shareholder or a batch of them), 3056 activates the
// exchange's service password, 3057 reports it lost. Each sends ordinary
// buy orders: a vote as code, proposal and opinion, the password actions
// as code 981463 at 1.00 or 2.00.

#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QComboBox;
class QLineEdit;

namespace mmfw {
// The verification code as a quantity: digits only, 1 to INT_MAX; -1 when
// it does not fit (nothing is sent then).
long long VerificationQuantity(const std::string& text);
} // namespace mmfw

class CMmfw : public formkit::FormBase {
public:
    static constexpr int IDD = 430;
    enum : int {
        IDC_VOTE_HOLDER = 1563, IDC_VOTE_CODE = 1864, IDC_VOTE_NAME = 1866, IDC_PROPOSALS = 1868,
        IDC_PROPOSAL = 1774, IDC_OPINION = 1870, IDC_VOTE = 1871, IDC_BATCH = 1887, IDC_GROUP = 1817,
        IDC_PWD_HOLDER = 1776, IDC_CODE = 1039, IDC_CODE_LABEL = 1115, IDC_SEND = 1859, IDC_PWD_HOLDER_LABEL = 1861,
    };
    CMmfw();
    ~CMmfw() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ClearInputs();
    void LookUpVoteCode();
    void OnVote();
    void OnBatchVote();
    void OnPasswordAction();

    int FunctionId() const { return m_functionId; }
    bool Guarded() const { return m_guard; }
    formkit::RequestSeries& Series() { return m_series; }
    QComboBox* Opinions() const { return m_opinion; }
    const char* ActionWord() const;

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnQuoteAnswer(const formkit::FormReply& r);
    void OnOrderAnswer(const formkit::FormReply& r);
    void FinishBatch();
    void EndBatchEarly();
    void OnErrorReply() override;
    int SendVote(const ShareholderEntry& entry);
    void Fail(const char* text, int focus);
    // The start of a vote, single or batch: the guard taken, the vote
    // holder and code (to code) checked; null, the failure shown, when the
    // vote cannot go on.
    const ShareholderEntry* BeginVote(bool batch, std::string& code);
    const ShareholderEntry* SelectedEntry(const formkit::HolderCombo& combo) const;
    QComboBox *m_voteHolder, *m_pwdHolder, *m_opinion;
    QLineEdit *m_voteCode, *m_proposal, *m_code;
    formkit::HolderCombo m_voteHolders, m_pwdHolders;
    formkit::RequestSeries m_series;
    int m_functionId = 3055;
    bool m_guard = false;
    bool m_batch = false;
    bool m_codeHadFocus = false;
    std::string m_lastCode, m_lastVoteText, m_lastProposalText, m_lastCodeText, m_lastReason;
};

// Registers the form with the function dispatcher (3055, 3056, 3057).
void RegisterMmfwForm();
