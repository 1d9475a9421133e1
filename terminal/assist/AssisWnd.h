#pragma once
// The tabs of the auxiliary area: each a CAssisWnd showing what its entry
// of connect.cfg [Integrity] asks for: a web page (types 0 and 8; type 1
// also fills the page's log-in form), an information pane of the
// information library (4-6), or the order module's trading window (9).

#include "platform/wnd/Wnd.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/link/external/OrderEntryLink.h"
#include "terminal/shell/web/WebBrowser2.h"
struct InfoArea;

// The page address of a tab: "qor_username" replaced everywhere; the query
// parameters whose value is "qor_password" or "qor_md5password" leave the
// address and go, filled, into a form-encoded body, only for https
// addresses or with allowPlain (else they are dropped). The password never
// enters the address.
struct AssistAddress {
    std::string address;
    QByteArray body;
};
AssistAddress PrepareAssistAddress(const std::string& configured, const std::string& user, const std::string& password,
                                   bool allowPlain);

// A page address of a command tab.
struct AssistCommand {
    enum Kind { None, NewName, Chart, Cancel } kind = None;
    std::string name; // NewName: accepted as the login dialog takes names
    int market = -1;  // Chart
    std::string code;
};
AssistCommand ParseAssistCommand(const std::string& url);
// A user name as the login dialog would take it: at most 20 bytes (cut at a
// character boundary), no line breaks, controls, "[", "]" or "="; false
// when nothing acceptable is left.
bool AcceptNewUserName(std::string& name);

// Flash orders: the price and volume of a price level 0-20 from the quote's
// ten levels each side. Levels outside 0-20 take the last price, no volume.
struct FlashQuote {
    float last = 0, prevClose = 0;
    float bidPrice[10] = {}, askPrice[10] = {};
    int32_t bidVolume[10] = {}, askVolume[10] = {};
};
struct FlashOrder {
    double price = 0;
    long long volume = 0; // shares; 0 unless the quantity options are on
};
FlashOrder ComputeFlashOrder(int level, const FlashQuote& quote, float lotSize, bool quantityOn);

// A page's forms as the log-in filling sees them: the named elements in
// page order and the forms they belong to.
struct AssistFormModel {
    struct Form {
        QString action;
        std::vector<int> elements;
    };
    struct Element {
        QString name;
        int kind = -1; // 0 text input, 1 selection list, 2 form, 3 button, -1 other
        int form = -1;
        QString value;
        bool submits = false; // a submit button: its value goes with its form only when it submits
    };
    std::vector<Form> forms;
    std::vector<Element> elements;
    int Find(const QString& name) const;
};
AssistFormModel ParseAssistForms(const QString& html);
// Fills the configured fields in order (values by field); stops at the first
// name missing or of another kind. With a submission, its address (the
// form's action against the page, the page without one) and body.
struct AssistSubmit {
    bool submit = false;
    QUrl action;
    QByteArray body;
    int filled = 0; // fields set before the filling stopped
};
struct AssistField {
    int kind = 0;
    std::string name;
    std::string value;
};
AssistSubmit FillAssistForm(AssistFormModel& model, const std::vector<AssistField>& fields, const QUrl& page);

// The order module's functions the trading tab calls, exported by the
// order-entry library next to its window entry points:
//   "OrdentaCheckLogin"        () -> bit 0 set when logged in
//   "OrdentaLoginCheckSetting" () -> 1: check the log-in before the window is placed
//   "OrdentaPlaceWnd"          (window, 0): its trading window into that window
//   "OrdentaAreaShown"         (1 when the auxiliary area is on screen)
//   "OrdentaPreTranslateMsg"   (message) -> non-zero when it consumed the message
//   "OrdentaHideNotice"        (): its tab was hidden
//   "OrdentaOrder"             (action 0-4, price level, market, security record,
//                               name, price text, volume in shares)
// Only the two setting and log-in entries may be missing; without the others
// the library has no trading tab and type-9 tabs stay empty.
extern "C" {
using OrderModuleCheckLoginFn = int (*)();
using OrderModuleLoginCheckSettingFn = int (*)();
using OrderModulePlaceWndFn = int (*)(HWND window, int zero);
using OrderModuleAreaShownFn = void (*)(int shown);
using OrderModulePreTranslateFn = int (*)(OrderEntryMessage* message);
using OrderModuleHideNoticeFn = void (*)();
using OrderModuleOrderFn = void (*)(int action, int level, int market, const void* record, const char* name,
                                    const char* price, int64_t volume);
}
struct OrderModuleFunctions {
    HMODULE library = nullptr;
    OrderModuleCheckLoginFn checkLogin = nullptr;
    OrderModuleLoginCheckSettingFn loginCheckSetting = nullptr;
    OrderModulePlaceWndFn placeWnd = nullptr;
    OrderModuleAreaShownFn areaShown = nullptr;
    OrderModulePreTranslateFn preTranslate = nullptr;
    OrderModuleHideNoticeFn hideNotice = nullptr;
    OrderModuleOrderFn order = nullptr;
};
// The table while the order-entry bridge holds the library it was bound
// from (bound on first use); null while no order module is present.
const OrderModuleFunctions* OrderModule();
// The flag that the trading window was placed into a tab (process-wide;
// tests start over).
bool& TradingWindowShown();

class CAssisWnd : public QWidget, public plat::Wnd {
public:
    explicit CAssisWnd(QWidget* parent = nullptr);
    ~CAssisWnd() override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int TabIndex() const { return m_index; }
    int Type() const { return m_type; }
    const AssistAddress& Address() const { return m_address; }
    CWebBrowser2* Browser() const { return m_browser; }
    // True when the page address is a command the tab ran (navigation cancelled).
    bool RunCommandAddress(const QUrl& url);
    // Asks whether to restart with the new name; the restart itself.
    static std::function<bool()>& RestartQuestion();
    static std::function<void()>& Restart();
    // The next tab index (tests start over).
    static int& NextIndex();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowTab();
    void ShowContent();
    void NavigateHome();
    void FillForm(const QUrl& url, const QString& source);
    void Flash(bool buy, int level, int number);
    void OrderSecurity(int number);
    // Whether the auxiliary area (the bar holding the tab) is on screen.
    bool AreaShown() const;

    int m_index = -1;
    int m_type = 0;
    bool m_reload = false;
    AssistAddress m_address;
    std::vector<AssistField> m_fields;
    QPointer<CWebBrowser2> m_browser;
    bool m_shownOnce = false;
    bool m_contentShown = false;
    bool m_formPending = false;
    int m_genieBusy = 0;
};

// Registers the tab kind "CAssisWnd" for the auxiliary area.
void BindAssistTabs();
