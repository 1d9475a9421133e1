/*
 * Joins the security view and the dispatcher's form interface in one class, whose message handler
 * notes the page selection that its call handler later reports, and registers that class as a form
 * factory.
 */
#include "trading/shell/dispatch/LandedForms.h"

#include "trading/shell/certs/AuthCA.h"
#include "trading/shell/dispatch/FunctionForm.h"

namespace dispatch {

namespace {

// The security view as function 3007. It has one page; the first 0x5546
// selects it, so a reopening posts none.
class CAuthCAForm : public CAuthCA, public CFunctionForm {
public:
    QWidget* FormWidget() override { return this; }
    HWND FormHandle() const override { return GetSafeHwnd(); }
    void SetSetting(FormSetting setting, int value) override
    {
        if (setting == FormSetting::FunctionId)
            m_functionId = value;
    }
    void SetSettingText(FormSetting, const std::string&) override {}
    int Call(FormCall call, int, int) override
    {
        if (call == FormCall::ResetPasswordInputs)
            ResetPasswordInputs();
        if (call == FormCall::CurrentPageIndex)
            return m_page;
        return 0;
    }
    void OnInitialUpdate() override { CAuthCA::OnInitialUpdate(); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The index is set before the base class handles the message, so a page query made during
        // that handling already gets 0.
        if (message == kCheckLevelMessage)
            m_page = 0;
        return CAuthCA::OnMessage(message, wParam, lParam);
    }

private:
    int m_functionId = 3007;
    // Stays -1 until the first kCheckLevelMessage, so CurrentPageIndex can tell a fresh form from
    // one with its page selected.
    int m_page = -1;
};

} // namespace

void RegisterLandedForms()
{
    if (!HasFormFactory(FormClass::AuthCA))
        RegisterForm<CAuthCAForm>(FormClass::AuthCA);
}

} // namespace dispatch
