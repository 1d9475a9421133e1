#pragma once
// One small form for four pages (dialog 1689): the automatic placement of
// new issues (dictionary function 2000), the warrant service (3070), and
// for broker 14 the links to the change of contact details (3022) and the
// fund dividend settings (3025).

#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QComboBox;

// The warrant service's risk disclosure: true when the customer accepted it.
class WarrantRiskPrompt {
public:
    virtual bool Agree() = 0;

protected:
    ~WarrantRiskPrompt() = default;
};

class CPsStatus : public formkit::FormBase {
public:
    static constexpr int IDD = 1689;
    enum : int { IDC_PLACEMENT = 1480, IDC_OPEN = 1883, IDC_CANCEL = 1884, IDC_TIP = 1911, IDC_LINK = 1909,
                 IDC_HOLDERS = 1917, IDC_HOLDERS_LABEL = 1563 };
    enum class Page { Placement, Warrant, Contact, Dividend };

    explicit CPsStatus(WarrantRiskPrompt& risk);
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnPlacement();
    void OnWarrantOpen();
    void OnWarrantCancel();

    Page PageKind() const { return m_page; }
    int PlacementState() const { return m_state; }
    // The painted title and status line (GBK), empty when none.
    std::string Title() const;
    std::string StatusLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LayOut();
    void SendWarrant(int action);
    void OnPlacementAnswer(const formkit::FormReply& r);
    void OnWarrantAnswer(const formkit::FormReply& r);
    void SetPlacementButton(int state);
    WarrantRiskPrompt& m_risk;
    QComboBox* m_holders = nullptr;
    formkit::HolderCombo m_holderCombo;
    Page m_page = Page::Placement;
    int m_functionId = 0;
    int m_state = 2;
    int m_action = 0;
    bool m_busy = false;
};

// Registers the form with the function dispatcher; each form it makes asks
// the program's risk disclosure.
void RegisterPsStatusForm(WarrantRiskPrompt& risk);
