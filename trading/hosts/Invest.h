#pragma once
// The portfolio analysis form (function 3021): a view whose whole client
// area the portfolio plug-in paints and drives. It hands the plug-in its
// look and the login keys, passes it every message of the view, and opens
// the trading-data download when the plug-in asks for one.

#include "platform/wnd/WndWidget.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CInvest : public plat::WndWidget, public dispatch::CFunctionForm {
public:
    static constexpr int IDD = 156;
    static constexpr UINT kLoginMessage = 0x5559;

    CInvest();
    ~CInvest() override;

    QWidget* FormWidget() override { return this; }
    HWND FormHandle() const override { return GetSafeHwnd(); }
    void SetSetting(dispatch::FormSetting, int) override {}
    void SetSettingText(dispatch::FormSetting, const std::string&) override {}
    int Call(dispatch::FormCall, int, int) override { return 0; }
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(CDC* dc) override;

    bool Active() const { return m_active; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    LRESULT Pass(UINT message, WPARAM wParam, LPARAM lParam);
    // An active page hands the key to the plug-in; false leaves it to the window.
    bool PassKey(UINT message, QKeyEvent* event);
    bool m_active = false;
    bool m_initialised = false;
};

void RegisterInvestForm();
