#pragma once
// The host view of one trading module page: an empty form in the right
// pane whose whole area the module's own window covers. The module makes
// that window as a child of this view at the first update and is told
// each new client size.

#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CVessel : public formkit::FormBase {
public:
    static constexpr int IDD = 157;
    CVessel(int module, int page);
    ~CVessel() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int Module() const { return m_module; }
    int Page() const { return m_page; }
    bool Shown() const { return m_shown; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_module;
    int m_page;
    bool m_shown = false;
};

void RegisterVesselForm();
