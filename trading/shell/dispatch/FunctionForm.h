#pragma once
// What the function dispatcher knows of a function form: its window, the
// creation settings the dispatcher writes, the calls it makes on reuse and
// start, and a factory per form class. A form class that has no factory
// registered yet is stood in for by CPlaceholderForm, which records what it
// is told and shows the item text; the real form replaces it by
// registering its factory, and the dispatcher's tables stay as they are.

#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class QLabel;

namespace dispatch {

// The form classes the dispatcher opens.
enum class FormClass {
    WTBuyDlg, WTSellDlg, WTBuyLots, WTSellLots, Maidan, WTChangePwdDlg, WTSelectGDDlg, AuthCA, CallCenter,
    WTChangeZjMm, QueryCall, JJBUY, DownLoad, Invest, ClientInfo, PsStatus, SpecTrade, Kzz, QhBuy, XlClientInfo,
    Etf, Mmfw, WtCQbzj, WTQueryMoneyDlg, WTYhtoZqDlg, WTZqtoYhDlg, WTYhMoneyDlg, WTChangeBankPwdDlg, WTQueryDlg,
    Vessel, Qzjy,
    Count
};
// The class name ("CWTBuyDlg", "JJBUY", ...).
const char* FormClassName(FormClass cls);

// Creation settings; each form keeps those that concern it.
enum class FormSetting {
    FunctionId, SecondFunctionId, Slot, Title, ModeFlagA, ModeFlagB, DividendFlag, ConversionFlag, AccountFlag,
    RequestFunction, SecondRequestFunction, AccountMode, CloseFlag, SellSide, RepoFlag, Mode, ViewMode,
    GroupNumber, SubFunction, ShareholderList, GiveUp, ServiceFunction, FuturesFlag, StatementFlag, Direction,
    ListIndex, FundQuery, FundCancel, EtfQuery, EtfCancel, FunctionNumber, RememberShareholder,
    Count
};
const char* FormSettingName(FormSetting setting);

// Calls the dispatcher makes; the arguments are as each form defines them.
enum class FormCall {
    ClearEntry,          // (keepCode, focus)
    ResetForm,
    ActivateForm,
    FillHolderCombo,
    QueryHoldings,
    ResetPasswordInputs,
    ClearAppointment,    // the call-center form: clear the entry and refresh
    ClearTexts,          // the client-information forms: clear three texts, UpdateData(FALSE)
    ClearEntries,        // the service-password forms: clear the entries, UpdateData(FALSE)
    KillQuoteTimer,      // timer 80 of the order forms
    CurrentPageIndex,    // the security view's page (-1 none)
};
const char* FormCallName(FormCall call);

// A code (GBK) handed to the form an opening shows: a holding picked in a
// query list for the sell form, a fund for the redemption form.
struct HandedCode {
    std::string code;
    std::string shareholder;  // may be empty
    bool stock = false;       // the stock forms look the code up
    bool fund = false;        // the fund forms take it
    bool Any() const { return stock || fund; }
    // A stock code (and its shareholder) handed over.
    void SetStock(const std::string& stockCode, const std::string& holder)
    {
        code = stockCode;
        shareholder = holder;
        stock = true;
    }
};

class CFunctionForm {
public:
    virtual ~CFunctionForm() = default;
    // The code an opening hands to the form, before the form is activated;
    // a form that takes none ignores it.
    virtual void HandCode(const HandedCode&) {}
    // The form's window. The widget owns the form: deleting it ends both.
    virtual QWidget* FormWidget() = 0;
    virtual HWND FormHandle() const = 0;
    virtual void SetSetting(FormSetting setting, int value) = 0;
    // Texts are in display form (the item texts of the trees are).
    virtual void SetSettingText(FormSetting setting, const std::string& display) = 0;
    virtual int Call(FormCall call, int a = 0, int b = 0) = 0;
    virtual void OnInitialUpdate() = 0;
};

// Makes a form; a and b are the constructor's arguments (the query form's
// slot, the module host's module and page), 0 for the others.
using FormFactory = std::function<CFunctionForm*(int a, int b)>;
void RegisterFormFactory(FormClass cls, FormFactory factory);
bool HasFormFactory(FormClass cls);
// Registers Form for cls, made with the arguments its constructor takes
// (a and b, a, or none).
template <class Form> void RegisterForm(FormClass cls)
{
    RegisterFormFactory(cls, [](int a, int b) -> CFunctionForm* {
        if constexpr (std::is_constructible_v<Form, int, int>)
            return new Form(a, b);
        else if constexpr (std::is_constructible_v<Form, int>)
            return new Form(a);
        else
            return new Form;
    });
}
// The registered factory's form, or a placeholder.
CFunctionForm* MakeForm(FormClass cls, int a, int b);

// Stands in for a form class not built yet: shows the class and the item
// text, keeps a log of settings, calls and messages.
class CPlaceholderForm : public QWidget, public plat::Wnd, public CFunctionForm {
public:
    CPlaceholderForm(FormClass cls, int a, int b);
    ~CPlaceholderForm() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    QWidget* FormWidget() override { return this; }
    HWND FormHandle() const override { return GetSafeHwnd(); }
    void SetSetting(FormSetting setting, int value) override;
    void SetSettingText(FormSetting setting, const std::string& display) override;
    int Call(FormCall call, int a, int b) override;
    void OnInitialUpdate() override;
    void HandCode(const HandedCode& handed) override;

    // The text of the item that opened the form last (display form).
    void SetItemText(const std::string& display);
    FormClass formClass() const { return m_class; }
    int setting(FormSetting s) const { return m_settings[int(s)]; }
    const std::string& title() const { return m_title; }
    // "new CWTQueryDlg(5,0)", "set Slot=5", "title ...", "init", "call ClearEntry(0,1)",
    // "msg 0x5540(0,0)", "hand 000001,A000000001 stock".
    const std::vector<std::string>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    int messageCount(UINT message) const;
    // The security view's page for CurrentPageIndex (-1 none selected).
    int currentPage = -1;

    // Every placeholder alive, in creation order (tests).
    static const std::vector<CPlaceholderForm*>& Live();

private:
    void Refresh();
    FormClass m_class;
    int m_settings[int(FormSetting::Count)] = {};
    std::string m_title;
    std::string m_itemText;
    std::vector<std::string> m_log;
    QLabel* m_label = nullptr;
};

} // namespace dispatch
