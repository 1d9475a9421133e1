#pragma once
// The value-added services form (dialog 421): cooperative placement
// (3043, WT 4102), cooperative repo (3044, 4106), cooperative subscription
// (3045, 4110) and the agency services (3046, 4100) are opened or cancelled
// at the gateway; for the agency services the three states are shown.

#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QComboBox;
class QLineEdit;

namespace xlclient {

// The answer structure of an opening / a cancellation of a service kind.
int OpeningAnswerStructure(int kind);
int CancelAnswerStructure(int kind);
// The cancel function of a kind (4100 cancels with 4100 itself).
int CancelFunction(int kind);
// An amount stepped by whole units, never below 0 (text of digits).
std::string StepAmount(const std::string& text, int delta);

} // namespace xlclient

class CXlClientInfo : public formkit::FormBase {
public:
    static constexpr int IDD = 421;
    enum : int {
        IDC_KIND_LABEL = 1829, IDC_KIND = 1776, IDC_UPPER_LABEL = 1823, IDC_UPPER = 1824, IDC_UPPER_UNIT = 1841,
        IDC_LOWER_LABEL = 1825, IDC_LOWER = 1828, IDC_LOWER_UNIT = 1842, IDC_UPPER_SPIN = 1833,
        IDC_LOWER_SPIN = 1834, IDC_OPEN = 1827, IDC_CANCEL = 1830, IDC_STATE_1 = 1843, IDC_STATE_2 = 1844,
        IDC_STATE_3 = 1845, IDC_STATUS = 1143, IDC_START = 1103, IDC_START_LABEL = 1826, IDC_END = 1832,
        IDC_END_LABEL = 1831,
    };

    CXlClientInfo();

    void OnInitialUpdate() override;

    void ResetForm();
    void Open();
    void Cancel();
    void QueryStates();
    // A click of a spin button (+1 up, -1 down).
    void StepSpin(int spinId, int delta);

    int Kind() const { return m_kind; }
    bool Busy() const { return m_busy; }
    bool Running() const { return m_running; }
    QComboBox* Choices() const { return m_choices; }

protected:
    void OnErrorReply() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;

private:
    void SetBusy(bool busy);
    void OnLimitEdited(QLineEdit* edit, std::string& last);
    void OnReply() override;
    void OnStatesAnswer(const formkit::FormReply& r);
    void OnServiceAnswer(const formkit::FormReply& r, bool opening);
    bool Refuse(const char* text, int focusId);

    QComboBox* m_choices = nullptr;
    QLineEdit* m_upper = nullptr;
    QLineEdit* m_lower = nullptr;
    bool m_busy = false;
    bool m_running = false;
    int m_functionId = 0;
    int m_kind = 4102;
    int m_chosen = 0;
    int m_states[3] = {};
    std::string m_lastUpper, m_lastLower;
};

// Registers the form with the function dispatcher (3043 to 3046).
void RegisterXlClientInfoForm();
