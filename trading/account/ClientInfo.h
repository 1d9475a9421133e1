#pragma once
// The client information form (dialog 1686) in three uses: the contact
// details (3022), the cooperative repo (3023) and the cooperative
// placement (3028), each showing its status, changing it and placing
// participation orders.

#include <functional>
#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CDlgButton;
class CWtRequest;
class QComboBox;
class QLineEdit;

namespace clientinfo {
// The repo kinds: text (GBK) and the code each orders.
constexpr int kRepoKinds = 5;
const char* RepoKindText(int index);
const char* RepoKindCode(int index);
// An amount typed as digits: its value, or -1 when empty, not digits or
// too large for the order (12 digits at most, parsed as 64 bits).
long long AmountValue(const std::string& text);
} // namespace clientinfo

class CClientInfo : public formkit::FormBase {
public:
    static constexpr int IDD = 1686;
    enum : int {
        IDC_PLACE_STATUS = 1502, IDC_REPO_STATUS = 1688, IDC_QUERY = 1765, IDC_PLACE_QUERY = 1737,
        IDC_PLACE_APPLY = 1501, IDC_MODIFY = 1064, IDC_REPO_APPLY = 1500, IDC_REPO_QUERY = 1505,
        IDC_PLACE_JOIN = 1738, IDC_REPO_JOIN = 1504, IDC_ADDRESS = 1499, IDC_PHONE = 1497, IDC_EMAIL = 1498,
        IDC_PLACE_AMOUNT = 1708, IDC_REPO_AMOUNT = 1709, IDC_REPO_KIND = 1717, IDC_REPO_HOLDER = 1713,
        IDC_PLACE_HOLDER = 1712,
    };
    CClientInfo();
    ~CClientInfo() override;

    void OnInitialUpdate() override;

    void StartQuery();
    void OnModify();
    void OnApply();
    void OnPlacementJoin();
    void OnRepoJoin();

    bool RepoPanel() const { return m_repoPanel != 0; }
    bool PlacementPanel() const { return m_placePanel != 0; }
    int RepoState() const { return m_repoState; }
    int PlacementAction() const { return m_placeAction; }
    QComboBox* RepoKinds() const { return m_repoKind; }

protected:
    void OnStart() override { StartQuery(); }
    void OnErrorReply() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;

public:
    // The controls of the placement or repo panel.
    struct ServicePanel {
        int group;
        const char16_t* title;
        int status, query, apply, holderLabel, holder, amountLabel;
        const char16_t* amountText;
        int amount, join;
    };

private:
    // A panel's group, status, buttons and holder combo (returned); then,
    // from y, its amount edit (returned) and join button.
    QComboBox* PlaceServiceHead(const ServicePanel& panel);
    QLineEdit* PlaceServiceTail(const ServicePanel& panel, int y, bool repo);
    CDlgButton* PlaceServiceButton(int id, const char16_t* text, int x, int y);
    // Joining the cooperative repo (true) or placement.
    void Join(bool repo);
    // One request as the form's: none while another is out; the form busy
    // until the answer, or the failure box when it did not go.
    void SendRequest(const std::function<int(CWtRequest&)>& send, const char* failure);
    void ShowStatus(int status);
    void EnableButtons(bool enable);
    void Busy(bool busy);
    void OnAnswer(const formkit::FormReply& r);
    std::string Failure(const formkit::FormReply& r, COrdicom& rows, int structure, bool& ok) const;
    QComboBox *m_repoKind, *m_repoHolder, *m_placeHolder;
    QLineEdit *m_phone, *m_email, *m_address, *m_placeAmount, *m_repoAmount;
    int m_functionId = 3022;
    int m_repoPanel = 0, m_placePanel = 0;
    int m_repoState = -1, m_placeAction = -1;
    bool m_busy = false;
};

// Registers the form with the function dispatcher (3022, 3023, 3028).
void RegisterClientInfoForm();
