/*
 * Opens the form for a function id in the right pane and keeps created forms in Store under a text
 * key, so that a later opening finds the same instance. Ids are sorted by range into module pages,
 * custom pages, fund and ETF slots, rows of a fixed table, and packed ids with a function number
 * above a slot. An opener creates and configures a missing form or prepares an existing one, then
 * shows it and, where needed, starts it. Settings must be written before OnInitialUpdate. FormOf
 * rebuilds the same keys, so a key changed in an opener must change there too.
 */
#include "trading/shell/dispatch/FunctionDispatcher.h"

#include "trading/shell/dispatch/FunctionHost.h"
#include "trading/shell/dispatch/LandedForms.h"

#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"
#include "trading/shell/trees/PaneSwitch.h"

#include <QPointer>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <map>

namespace dispatch {

namespace {

// One opened form. The form pointer is raw and does not notice a deletion, whereas the QPointer
// turns null when Qt destroys the widget, for instance together with its parent; Existing relies
// on that. openedId is the id of the latest opening, which may differ from the one that created
// the form.
struct Instance {
    CFunctionForm* form = nullptr;
    QPointer<QWidget> widget;
    int openedId = 0;
};

// The map is built on first use, so it does not depend on the order in which static objects of
// other source files are set up.
std::map<std::string, Instance>& Store()
{
    static std::map<std::string, Instance> store;
    return store;
}

int g_kind = 0;
// Set from outside through SetCustomGroupCount; the places that use it cap it at 10, the number of
// tens between 3600 and 3699.
int g_customGroupCount = 0;
bool g_formProvided = false;
bool g_portfolioReady = false;

// The right pane's form as the shell's controls ask for it.
class RightPaneForm final : public wtshell::CurrentForm {
public:
    int Kind() override { return g_kind; }
    HWND Window() override
    {
        // The pane's widget is cross-cast to plat::Wnd, so an empty pane or a widget that is not
        // such a window gives a null handle.
        auto* form = dynamic_cast<plat::Wnd*>(trees::CurrentPaneView(false));
        return form ? form->GetSafeHwnd() : nullptr;
    }
    void ActivateRightPane() override
    {
        if (trees::PaneSite* site = trees::PaneSite::Get())
            if (QWidget* right = trees::CurrentPaneView(false))
                site->Activate(right);
    }
};

// The object handed over is static because its address stays in use after this function returns.
void ProvideCurrentForm()
{
    static RightPaneForm form;
    g_formProvided = true;
    wtshell::CurrentForm::Provide(&form);
}

// What happens to an existing form before it is shown again.
enum Reuse : unsigned {
    kNone = 0,
    kSendReset = 1u << 0,
    kSendColours = 1u << 1,
    kPostColours = 1u << 2,
    kClearEntry = 1u << 3,
    kResetForm = 1u << 4,
    kResetPasswords = 1u << 5,
    kClearAppointment = 1u << 6,
    kClearTexts = 1u << 7,
    kClearEntries = 1u << 8,
};

// Activate and Query post a message to the form, while ActivateForm calls it directly. FirstPage
// and Download post only when their condition in ApplyStart holds, and None leaves the form as
// shown.
enum class Start { None, Activate, Query, ActivateForm, FirstPage, Download };

enum class Title { None, ItemText, Fixed };

struct Setting {
    FormSetting key;
    int value;
};

// Describes how one id opens: which form class and instance to use, what to write into a new form,
// what to do with an existing one, and how to start it. The settings, title and id flags matter
// only at creation, reuse only for an existing form, and kind and start on both paths.
struct FixedRow {
    int id;
    FormClass cls;
    const char* instance;
    Setting settings[3];
    // Only this many entries of settings are written, so it must match the entries filled in,
    // three at most.
    int settingCount;
    Title title;
    // Needed when title is Fixed and null in the other rows; DisplayTitle converts it before it
    // reaches the form.
    const char* fixedTitle; // GBK
    // Writes the id as SecondFunctionId as well as FunctionId.
    bool bothIds;
    // Leaves FunctionId unwritten, so the form keeps whatever value it starts with.
    bool noFunctionId;
    bool bordered;          // the futures forms' window has a border
    unsigned reuse;
    int kind;
    Start start;
};

// The order of the flags here has no effect: ApplyReuse tests them in its own order, which sends
// the reset, then the colours, and clears the entry last.
constexpr unsigned kSellReuse = kSendReset | kSendColours | kClearEntry;

// Stands for two initialisers, the empty settings array and its count of 0, so the fields after it
// stay in step with FixedRow.
#define NOSET {}, 0
// Class and instance together form the key, so rows that agree in both share one form, and rows of
// one class need different instance names to stay apart: 3000 and 3066 are both WTBuyDlg but use
// "buy" and "remembering". For example, a first opening of 3033 creates a JJBUY form, writes 3033
// as both ids, 2118 and 2119 as its request functions and 0 as AccountMode, sets the title from
// the code, and then calls ActivateForm.
const FixedRow kFixedRows[] = {
    {3000, FormClass::WTBuyDlg, "buy", NOSET, Title::None, nullptr, false, false, false, kClearEntry, 0, Start::Activate},
    // 3036 shares the buy form, which keeps the id of its first opening.
    {3036, FormClass::WTBuyDlg, "buy", NOSET, Title::None, nullptr, false, false, false, kClearEntry, 0, Start::Activate},
    {3066, FormClass::WTBuyDlg, "remembering", {{FormSetting::RememberShareholder, 1}}, 1, Title::None, nullptr, false, false, false, kClearEntry, 0, Start::Activate},
    {3001, FormClass::WTSellDlg, "sell", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3002, FormClass::WTBuyLots, "one", NOSET, Title::None, nullptr, false, false, false, kClearEntry, 0, Start::Activate},
    {3003, FormClass::WTSellLots, "one", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::Query},
    {3004, FormClass::Maidan, "one", NOSET, Title::None, nullptr, false, false, false, kSendReset | kSendColours, -2, Start::Query},
    {3005, FormClass::WTChangePwdDlg, "trade password", NOSET, Title::None, nullptr, false, false, false, kResetForm, 0, Start::Activate},
    {3006, FormClass::WTSelectGDDlg, "shareholder list", NOSET, Title::None, nullptr, false, false, false, kNone, -2, Start::Activate},
    {3007, FormClass::AuthCA, "one", NOSET, Title::None, nullptr, false, false, false, kResetPasswords, 0, Start::FirstPage},
    {3008, FormClass::CallCenter, "one", NOSET, Title::None, nullptr, false, false, false, kClearAppointment, 0, Start::Activate},
    {3011, FormClass::WTChangeZjMm, "one", NOSET, Title::None, nullptr, false, false, false, kResetForm, 0, Start::Activate},
    {3012, FormClass::QueryCall, "one", NOSET, Title::None, nullptr, false, false, false, kSendReset, 1, Start::Activate},
    {3013, FormClass::WTSelectGDDlg, "order records", {{FormSetting::ShareholderList, 0}}, 1, Title::None, nullptr, false, true, false, kNone, -2, Start::Activate},
    {3020, FormClass::DownLoad, "one", NOSET, Title::None, nullptr, false, false, false, kNone, 0, Start::Download},
    {3021, FormClass::Invest, "one", NOSET, Title::None, nullptr, false, true, false, kNone, 0, Start::None},
    {3022, FormClass::ClientInfo, "contact", NOSET, Title::None, nullptr, false, false, false, kClearTexts, 1, Start::Query},
    {3023, FormClass::ClientInfo, "cooperative repo", {{FormSetting::ModeFlagA, 1}}, 1, Title::None, nullptr, false, false, false, kClearTexts, 1, Start::Query},
    {3025, FormClass::JJBUY, "dividend setting", {{FormSetting::DividendFlag, 1}}, 1, Title::ItemText, nullptr, true, false, false, kClearEntry, 0, Start::Activate},
    {3026, FormClass::JJBUY, "conversion", {{FormSetting::ConversionFlag, 1}}, 1, Title::ItemText, nullptr, true, false, false, kClearEntry, 1, Start::Query},
    {3028, FormClass::ClientInfo, "cooperative placement", {{FormSetting::ModeFlagB, 1}}, 1, Title::None, nullptr, false, false, false, kClearTexts, 1, Start::Query},
    {3029, FormClass::SpecTrade, "A-share designation", NOSET, Title::None, nullptr, false, false, false, kSendReset | kSendColours, -2, Start::Query},
    {3030, FormClass::SpecTrade, "repo designation", {{FormSetting::RepoFlag, 1}}, 1, Title::None, nullptr, false, false, false, kSendReset | kSendColours, -2, Start::Query},
    {3031, FormClass::Kzz, "conversion", {{FormSetting::Mode, 0}}, 1, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3032, FormClass::Kzz, "put-back", {{FormSetting::Mode, 1}}, 1, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3033, FormClass::JJBUY, "fund account opening", {{FormSetting::RequestFunction, 2118}, {FormSetting::SecondRequestFunction, 2119}, {FormSetting::AccountMode, 0}}, 3, Title::Fixed, "基金资金帐户开户", true, false, false, kClearEntry, 0, Start::ActivateForm},
    {3034, FormClass::QhBuy, "open", NOSET, Title::None, nullptr, false, false, true, kSellReuse, 1, Start::ActivateForm},
    {3035, FormClass::QhBuy, "close", {{FormSetting::CloseFlag, 1}}, 1, Title::None, nullptr, false, false, true, kSellReuse, 1, Start::ActivateForm},
    {3038, FormClass::WTSelectGDDlg, "trade mode", {{FormSetting::ViewMode, 1}}, 1, Title::None, nullptr, false, false, false, kNone, 0, Start::Activate},
    {3039, FormClass::JJBUY, "fund account registration", {{FormSetting::RequestFunction, 2120}, {FormSetting::SecondRequestFunction, 2121}, {FormSetting::AccountMode, 3}}, 3, Title::Fixed, "基金资金帐户注册", false, false, false, kClearEntry, 0, Start::ActivateForm},
    {3040, FormClass::JJBUY, "fund account change", {{FormSetting::RequestFunction, 2120}, {FormSetting::SecondRequestFunction, 2121}, {FormSetting::AccountMode, 4}}, 3, Title::Fixed, "基金资金帐户修改", false, false, false, kClearEntry, 0, Start::ActivateForm},
    {3043, FormClass::XlClientInfo, "cooperative placement", {{FormSetting::ServiceFunction, 4102}}, 1, Title::None, nullptr, false, false, false, kResetForm, 0, Start::None},
    {3044, FormClass::XlClientInfo, "cooperative repo", {{FormSetting::ServiceFunction, 4106}}, 1, Title::None, nullptr, false, false, false, kResetForm, 0, Start::None},
    {3045, FormClass::XlClientInfo, "cooperative subscription", {{FormSetting::ServiceFunction, 4110}}, 1, Title::None, nullptr, false, false, false, kResetForm, 0, Start::None},
    {3046, FormClass::XlClientInfo, "agency service", {{FormSetting::ServiceFunction, 4100}}, 1, Title::None, nullptr, false, false, false, kResetForm, 0, Start::None},
    {3047, FormClass::WTChangePwdDlg, "give up allotment", {{FormSetting::GiveUp, 1}}, 1, Title::None, nullptr, false, false, false, kResetForm, 0, Start::Activate},
    {3055, FormClass::Mmfw, "voting", NOSET, Title::None, nullptr, false, false, false, kClearEntries, 0, Start::None},
    {3056, FormClass::Mmfw, "password activation", NOSET, Title::None, nullptr, false, false, false, kClearEntries, 0, Start::None},
    {3057, FormClass::Mmfw, "password loss report", NOSET, Title::None, nullptr, false, false, false, kClearEntries, 0, Start::None},
    {3058, FormClass::WTSellDlg, "securities-lending sell", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3059, FormClass::WTSellDlg, "lending extension", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3060, FormClass::WTSellDlg, "lending repayment", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    // Opened by id only: no tree lists the ETF-codes sell and the three baskets.
    {3061, FormClass::WTSellDlg, "ETF codes sell", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3063, FormClass::WTSellDlg, "buy basket", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3064, FormClass::WTSellDlg, "sell basket", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3065, FormClass::WTSellDlg, "top-up basket", NOSET, Title::None, nullptr, false, false, false, kSellReuse, 1, Start::ActivateForm},
    {3069, FormClass::WTBuyDlg, "warrant exercise", NOSET, Title::None, nullptr, false, false, false, kClearEntry, 0, Start::Activate},
    // The warrant exercise view has no tree item: opened by its id.
    {3079, FormClass::Qzjy, "one", NOSET, Title::None, nullptr, false, false, false, kClearEntry, 0, Start::Activate},
    {3070, FormClass::PsStatus, "first", NOSET, Title::None, nullptr, false, false, false, kNone, 0, Start::Activate},
    {3072, FormClass::WTSelectGDDlg, "agreements", {{FormSetting::ViewMode, 2}}, 1, Title::None, nullptr, false, false, false, kNone, 0, Start::Activate},
};
// Broker id 14 shows the placement status forms for 3022 and 3025.
const FixedRow kPsStatusSecond = {3022, FormClass::PsStatus, "second", NOSET, Title::None, nullptr, false, false, false, kNone, 0, Start::Activate};
const FixedRow kPsStatusThird = {3025, FormClass::PsStatus, "third", NOSET, Title::None, nullptr, false, false, false, kNone, 0, Start::Activate};
#undef NOSET

// The broker's replacements are tested first, or the ordinary table rows for 3022 and 3025 would
// win. FormOf and the openers both look rows up here, so they agree on the key for such an id. An
// id without a row gives null.
const FixedRow* FindFixedRow(int id)
{
    if (g_brokerSettings.QSUID == 14) {
        if (id == 3022)
            return &kPsStatusSecond;
        if (id == 3025)
            return &kPsStatusThird;
    }
    for (const FixedRow& r : kFixedRows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Test an id here before asking GetFundFormSlot, which answers 0 both for 3015 and for ids that
// are no fund form.
bool IsFundFormId(int id) { return (id >= 3015 && id <= 3019) || id == 3041 || id == 3078; }
bool IsEtfFormId(int id)
{
    return (id >= 3048 && id <= 3050) || id == 3054 || id == 3067 || id == 3068 || (id >= 3075 && id <= 3077);
}
// Headings count as openable in IsOpenableFunctionId, yet OpenFunctionForm returns at once for
// them.
bool IsHeadingId(int id) { return trees::IsUnregisteredGroupId(id) || id == 3042; }

std::string Key(FormClass cls, const char* instance)
{
    return std::string(FormClassName(cls)) + "/" + instance;
}
// Forms told apart by number get keys such as "fund/2" or "query/51", where the others use class
// name and instance.
std::string SlotKey(const char* kind, int slot)
{
    char k[48];
    std::snprintf(k, sizeof k, "%s/%d", kind, slot);
    return k;
}

// An entry whose widget has been destroyed counts as missing. The caller then creates the form
// anew, and Create overwrites the stale entry, so the old form pointer is not followed.
Instance* Existing(const std::string& key)
{
    auto it = Store().find(key);
    if (it == Store().end() || !it->second.form || !it->second.widget)
        return nullptr;
    return &it->second;
}

// Allocates the form and its window; the caller writes the settings and
// calls OnInitialUpdate.
Instance& Create(const std::string& key, FormClass cls, int a, int b, bool bordered)
{
    RegisterLandedForms();
    CFunctionForm* form = MakeForm(cls, a, b);
    QWidget* w = form->FormWidget();
    trees::PaneSite* site = trees::PaneSite::Get();
    if (QWidget* parent = site ? site->FormParent() : nullptr)
        CreateFormChild(w, parent);
    else
        w->hide();
    // Set as a dynamic property on the widget, so the border request travels with the window
    // rather than with the Instance.
    if (bordered)
        w->setProperty("formBorder", true);
    // A std::map keeps references to its elements valid when other keys are added, so callers can
    // hold the returned Instance while further forms are created. A stale entry under the same key
    // is reused.
    Instance& in = Store()[key];
    in.form = form;
    in.widget = w;
    return in;
}

// Post returns at once and the form handles the message later, whereas Send returns only after the
// form has handled it. Resets are therefore sent, so that they finish before the form is shown,
// and start messages are posted.
void Post(CFunctionForm* f, UINT message) { PostMessage(f->FormHandle(), message, 0, 0); }
void Send(CFunctionForm* f, UINT message) { SendMessage(f->FormHandle(), message, 0, 0); }

// A placeholder gets its text before it becomes visible. Afterwards the blank state, which
// OpenPageStartForm may have set, is taken back and the kind is recorded for the shell's controls.
void Show(CFunctionForm* f, int kind, const std::string& text)
{
    if (auto* placeholder = dynamic_cast<CPlaceholderForm*>(f))
        placeholder->SetItemText(text);
    trees::ShowViewInPane(&trees::Document(), f->FormWidget(), 0);
    wtshell::SetRightPaneBlank(0);
    SetCurrentFormKind(kind);
}

void PostToFrame(UINT message, WPARAM w)
{
    if (g_linkState.mainFrame)
        PostMessage(g_linkState.mainFrame, message, w, 0);
}

// The frame's message is only queued, so the current function id is already updated when the frame
// comes to handle it.
void Opened(int id)
{
    PostToFrame(kFunctionShownMessage, WPARAM(id));
    wtshell::SetCurrentFunctionId(id);
}

// Runs before Show, so a reused form is cleaned while it is being prepared. Several flags may be
// set, and the steps run in the order written here.
void ApplyReuse(CFunctionForm* f, unsigned reuse)
{
    if (reuse & kSendReset)
        Send(f, kResetMessage);
    if (reuse & kSendColours)
        Send(f, kColoursMessage);
    if (reuse & kPostColours)
        Post(f, kColoursMessage);
    if (reuse & kClearEntry)
        f->Call(FormCall::ClearEntry, 0, 1);
    if (reuse & kResetForm)
        f->Call(FormCall::ResetForm);
    if (reuse & kResetPasswords)
        f->Call(FormCall::ResetPasswordInputs);
    if (reuse & kClearAppointment)
        f->Call(FormCall::ClearAppointment);
    if (reuse & kClearTexts)
        f->Call(FormCall::ClearTexts);
    if (reuse & kClearEntries)
        f->Call(FormCall::ClearEntries);
}

void ApplyStart(CFunctionForm* f, Start start)
{
    switch (start) {
    case Start::None: break;
    case Start::Activate: Post(f, kActivateMessage); break;
    case Start::Query: Post(f, kStartMessage); break;
    case Start::ActivateForm: f->Call(FormCall::ActivateForm); break;
    case Start::FirstPage:
        // A reused form that already stands on a page keeps it; only a negative index, meaning no
        // current page, asks for the first one.
        if (f->Call(FormCall::CurrentPageIndex) < 0)
            Post(f, kFirstPageMessage);
        break;
    case Start::Download:
        // Showing the form does not start a download by itself: either the host reports that one
        // was asked for, or the MOCK setting is on.
        if ((FunctionHost::Get() && FunctionHost::Get()->DownloadAsked()) || g_brokerSettings.MOCK)
            Post(f, kDownloadMessage);
        break;
    }
}

// The flag is raised before the host is called, so a nested opening during that call does not
// start the portfolio a second time. DestroyFormInstances lowers it again.
void InitPortfolioOnce(QWidget* callerView)
{
    if (g_portfolioReady)
        return;
    g_portfolioReady = true;
    if (FunctionHost* host = FunctionHost::Get())
        host->InitPortfolio(callerView);
}

// The display form of a title written in the code.
std::string DisplayTitle(const char* gbk) { return ConvertToBig5Text(gbk); }

// Opens a fixed row; false when it was left at once (3020 already shown).
bool OpenFixedRow(const FixedRow& row, int id, const std::string& text, const HandedCode& handed = {})
{
    const std::string key = Key(row.cls, row.instance);
    Instance* in = Existing(key);
    // With the 3020 form already in the pane nothing is touched, and the false result keeps the
    // caller from announcing a new opening.
    if (row.id == 3020 && in && trees::CurrentPaneView(false) == in->widget)
        return false;
    if (!in) {
        Instance& made = Create(key, row.cls, 0, 0, row.bordered);
        CFunctionForm* f = made.form;
        if (!row.noFunctionId)
            f->SetSetting(FormSetting::FunctionId, id);
        if (row.bothIds)
            f->SetSetting(FormSetting::SecondFunctionId, id);
        for (int i = 0; i < row.settingCount; ++i)
            f->SetSetting(row.settings[i].key, row.settings[i].value);
        if (row.title == Title::ItemText)
            f->SetSettingText(FormSetting::Title, text);
        else if (row.title == Title::Fixed)
            f->SetSettingText(FormSetting::Title, DisplayTitle(row.fixedTitle));
        // Comes after the settings and the title, so that the form's initial update finds them in
        // place.
        f->OnInitialUpdate();
        in = &made;
    } else {
        ApplyReuse(in->form, row.reuse);
    }
    // Recorded on both paths, because a shared form may be opened under another id than before:
    // opening 3000 and then 3036 leaves 3036 here.
    in->openedId = id;
    Show(in->form, row.kind, text);
    if (row.id == 3021)
        KillTimer(g_linkState.mainFrame, kIdleLockTimer);
    // The code is handed over after the reuse steps, which could clear the entry again, and before
    // the form is started.
    if (handed.Any())
        in->form->HandCode(handed);
    ApplyStart(in->form, row.start);
    return true;
}

void OpenFundForm(int id, const std::string& text, const HandedCode& handed)
{
    const int slot = GetFundFormSlot(id);
    const std::string key = SlotKey("fund", slot);
    Instance* in = Existing(key);
    // Shared by the creation path and by a reuse under a different id, so that both ids and the
    // title change together.
    auto writeIds = [&](CFunctionForm* f) {
        f->SetSetting(FormSetting::FunctionId, id);
        f->SetSetting(FormSetting::SecondFunctionId, id);
        f->SetSettingText(FormSetting::Title, text);
    };
    if (!in) {
        in = &Create(key, FormClass::JJBUY, 0, 0, false);
        writeIds(in->form);
        in->form->OnInitialUpdate();
    } else {
        CFunctionForm* f = in->form;
        if (id == 3017 || id == 3019)
            Send(f, kResetMessage);
        // Posted, so the colours are handled after this opening has run on, unlike the reset
        // above, which is finished before the next line.
        Post(f, kColoursMessage);
        f->Call(FormCall::ClearEntry, 0, 1);
        // 3041 and 3078 share a slot: the form takes the function it is
        // opened for, or it would go on serving the other one.
        if (in->openedId != id)
            writeIds(f);
    }
    in->openedId = id;
    Show(in->form, id == 3017 || id == 3019 ? 1 : 0, text);
    if (handed.Any())
        in->form->HandCode(handed);
    in->form->Call(FormCall::ActivateForm);
}

// Ids may share a slot: 3048 and 3067 both use slot 0, and 3049 and 3068 both use slot 1. The
// function id and the slot are therefore written again when an existing form is opened.
void OpenEtfForm(int id, const std::string& text)
{
    const int slot = GetEtfFormSlot(id);
    const std::string key = SlotKey("etf", slot);
    Instance* in = Existing(key);
    if (!in) {
        in = &Create(key, FormClass::Etf, 0, 0, false);
        CFunctionForm* f = in->form;
        f->SetSetting(FormSetting::FunctionId, id);
        f->SetSetting(FormSetting::Slot, slot);
        if (id == 3054 || id == 3068 || id == 3076)
            f->SetSetting(FormSetting::SellSide, 1);
        f->OnInitialUpdate();
        // The holder list is filled after the initial update on a new form and again on each
        // reuse; on reuse that happens before the entry is cleared.
        f->Call(FormCall::FillHolderCombo);
        if (id == 3067 || id == 3068)
            f->Call(FormCall::QueryHoldings);
    } else {
        CFunctionForm* f = in->form;
        if (id == 3054) {
            Send(f, kResetMessage);
            Post(f, kColoursMessage);
        }
        f->SetSetting(FormSetting::FunctionId, id);
        f->SetSetting(FormSetting::Slot, slot);
        f->Call(FormCall::FillHolderCombo);
        f->Call(FormCall::ClearEntry, 0, 1);
    }
    in->openedId = id;
    Show(in->form, id == 3054 ? 1 : 0, text);
    if (id == 3054 || id == 3076)
        in->form->Call(FormCall::ActivateForm);
    else
        Post(in->form, kActivateMessage);
}

// Gives the position of the function in the broker's list, searching at most kMaxFunctions entries
// even if the count is larger. A function that is not listed gives 0, the same as the first entry.
int BrokerListIndex(int fn)
{
    const int n = g_brokerSettings.wtgnCount;
    for (int i = 0; i < n && i < BrokerSettings::kMaxFunctions; ++i)
        if (g_brokerSettings.wtgnId[i] == fn)
            return i;
    return 0;
}

// The simple dictionary forms: one instance each, slot and flags on
// creation, ResetForm on reuse.
struct DictRow {
    FormClass cls;
    const char* instance;
    FormSetting flag;  // a flag set to 1 besides the slot, or Slot for none
    FormSetting slotAs; // where the slot goes
    int kind;
    Start start;
};

// The slot is written under the setting the row names, so the two bank transfer forms receive it
// as Direction and the others as Slot. A flag of FormSetting::Slot means that no flag is written.
void OpenDictForm(const DictRow& row, int id, int slot, const std::string& text)
{
    const std::string key = Key(row.cls, row.instance);
    Instance* in = Existing(key);
    if (!in) {
        in = &Create(key, row.cls, 0, 0, false);
        CFunctionForm* f = in->form;
        f->SetSetting(FormSetting::FunctionId, id);
        f->SetSetting(row.slotAs, slot);
        if (row.flag != FormSetting::Slot)
            f->SetSetting(row.flag, 1);
        f->OnInitialUpdate();
    } else {
        in->form->Call(FormCall::ResetForm);
    }
    in->openedId = id;
    Show(in->form, row.kind, text);
    ApplyStart(in->form, row.start);
}

// The key holds only the slot, and OpenQueryForm uses the same keys, so a query opened by a page
// start is found again here. An existing form is reset and recoloured but keeps the settings
// written at its creation.
void OpenQuerySlot(int id, int fn, int slot, const std::string& text)
{
    const std::string key = SlotKey("query", slot);
    Instance* in = Existing(key);
    if (!in) {
        in = &Create(key, FormClass::WTQueryDlg, slot, 0, false);
        CFunctionForm* f = in->form;
        f->SetSetting(FormSetting::FunctionId, id);
        f->SetSetting(FormSetting::Slot, slot);
        f->SetSetting(FormSetting::ListIndex, BrokerListIndex(fn));
        // Slots 50 to 99 are marked as fund queries and 100 to 149 as ETF queries; slot 50 and
        // slots 100 and 105 also get the cancel flag of their group. Slot 51 thus gets FundQuery
        // alone.
        if (slot >= 50 && slot <= 99) {
            f->SetSetting(FormSetting::FundQuery, 1);
            if (slot == 50)
                f->SetSetting(FormSetting::FundCancel, 1);
        }
        if (slot >= 100 && slot <= 149) {
            f->SetSetting(FormSetting::EtfQuery, 1);
            if (slot == 100 || slot == 105)
                f->SetSetting(FormSetting::EtfCancel, 1);
        }
        f->SetSetting(FormSetting::FunctionNumber, fn);
        // The combined funds and holdings function keeps its own FunctionNumber but sends its
        // request as 1114, the number OpenPageStartForm also passes for it.
        f->SetSetting(FormSetting::RequestFunction, fn == kFundsAndHoldings ? 1114 : fn);
        f->SetSettingText(FormSetting::Title, text);
        f->OnInitialUpdate();
    } else {
        Send(in->form, kResetMessage);
        Send(in->form, kColoursMessage);
    }
    in->openedId = id;
    Show(in->form, 1, text);
    // For broker id 4, functions 1110 and 1118 are shown without the start message; the other
    // queries are started at once.
    if (!((fn == 1110 || fn == 1118) && g_brokerSettings.QSUID == 4))
        Post(in->form, kStartMessage);
}

// A packed id carries the function number in its upper 16 bits and the slot in the lower 16:
// 138018867 is function 2106 with slot 51. An id below 65536 that no earlier branch took has
// function number 0 and ends in the message box. The funds and holdings function passes without
// the support test.
void OpenDictionaryId(int id, const std::string& text)
{
    const int fn = id >> 16;
    const int slot = id & 0xFFFF;
    if (fn > 0x7FFF || ((fn == 0 || !IsWtFunctionSupported(short(fn))) && fn != kFundsAndHoldings)) {
        ShowTradeMessageBox("字典不支持该功能!", "提示", 0, 64, 0);
        return;
    }
    static const DictRow kFutures104 = {FormClass::WtCQbzj, "one", FormSetting::FuturesFlag, FormSetting::Slot, 2, Start::Query};
    static const DictRow kBalances = {FormClass::WTQueryMoneyDlg, "balances", FormSetting::Slot, FormSetting::Slot, 2, Start::Query};
    static const DictRow kStatement = {FormClass::WTQueryMoneyDlg, "statement", FormSetting::StatementFlag, FormSetting::Slot, 2, Start::None};
    static const DictRow kToSecurities = {FormClass::WTYhtoZqDlg, "one", FormSetting::Slot, FormSetting::Direction, 0, Start::Activate};
    static const DictRow kToBank = {FormClass::WTZqtoYhDlg, "one", FormSetting::Slot, FormSetting::Direction, 0, Start::Activate};
    static const DictRow kBankBalance = {FormClass::WTYhMoneyDlg, "one", FormSetting::Slot, FormSetting::Slot, 2, Start::Activate};
    static const DictRow kBankPassword = {FormClass::WTChangeBankPwdDlg, "one", FormSetting::Slot, FormSetting::Slot, 0, Start::Activate};
    switch (fn) {
    case 104:
        // The login decides which form serves function 104. FormOf makes the same choice, so both
        // must change together.
        OpenDictForm(g_loginFacts.futuresAccount ? kFutures104 : kBalances, id, slot, text);
        break;
    case 122:
        OpenDictForm(kStatement, id, slot, text);
        break;
    case 900:
        // Slot 0 opens the transfer to the securities side, other slots the one to the bank.
        OpenDictForm(slot == 0 ? kToSecurities : kToBank, id, slot, text);
        break;
    case 904:
        OpenDictForm(kBankBalance, id, slot, text);
        break;
    case 906:
        OpenDictForm(kBankPassword, id, slot, text);
        break;
    case 2000: {
        const std::string key = Key(FormClass::PsStatus, "fourth");
        Instance* in = Existing(key);
        if (!in) {
            in = &Create(key, FormClass::PsStatus, 0, 0, false);
            // This form receives the slot as its function id, not the packed id, which is kept in
            // openedId only.
            in->form->SetSetting(FormSetting::FunctionId, slot);
            in->form->OnInitialUpdate();
        }
        in->openedId = id;
        Show(in->form, 0, text);
        Post(in->form, kActivateMessage);
        break;
    }
    default:
        OpenQuerySlot(id, fn, slot, text);
        break;
    }
    // The frame gets the bare function number here, without the slot.
    Opened(fn);
}

// Id 3205 gives 105 after subtracting 3100, hence module 1 and page 4, kept under "vessel/1/4".
// Pages are numbered from 1 in the id and from 0 inside. If a host is present it may still refuse
// the page; without one, the range test decides alone.
void OpenModulePage(int id)
{
    const int m = (id - 3100) / 100;
    const int p = (id - 3100) % 100 - 1;
    // The host keeps 5 modules of 20 pages; a page past them opens nothing.
    if (m < 0 || m >= 5 || p < 0 || p >= 20)
        return;
    if (FunctionHost::Get() && !FunctionHost::Get()->ModulePageExists(m, p))
        return;
    char instance[32];
    std::snprintf(instance, sizeof instance, "vessel/%d/%d", m, p);
    Instance* in = Existing(instance);
    if (!in) {
        in = &Create(instance, FormClass::Vessel, m, p, false);
        in->form->OnInitialUpdate();
    }
    in->openedId = id;
    Show(in->form, 0, std::string());
    // Showing a module page stops the main frame's idle lock timer, as opening 3021 does.
    KillTimer(g_linkState.mainFrame, kIdleLockTimer);
}

// Each group owns ten ids, and the one ending in 0 matches none. Id 3623 belongs to group 2, is
// kept under "custom/2", and gives GroupNumber 3 and SubFunction 3.
void OpenCustomPage(int id, const std::string& text)
{
    const int count = std::min(g_customGroupCount, 10);
    for (int g = 0; g < count; ++g) {
        if (!(3600 + 10 * g < id && id < 3610 + 10 * g))
            continue;
        const std::string key = SlotKey("custom", g);
        Instance* in = Existing(key);
        if (!in) {
            in = &Create(key, FormClass::WTSelectGDDlg, 0, 0, false);
            in->form->SetSetting(FormSetting::ViewMode, 3);
            in->form->SetSetting(FormSetting::FunctionId, id);
            in->form->SetSetting(FormSetting::GroupNumber, g + 1);
            in->form->OnInitialUpdate();
        }
        // Written on each opening, since the pages of a group share one form and differ only in
        // this number.
        in->form->SetSetting(FormSetting::SubFunction, id - (3600 + 10 * g));
        in->openedId = id;
        Show(in->form, 0, text);
        Post(in->form, kActivateMessage);
    }
    Opened(id);
}

// A present host alone decides the target: if it returns no view, nothing is posted and the
// registered view is not tried.
void PostToCustomView(int pageId, int functionId)
{
    HWND h = nullptr;
    if (FunctionHost* host = FunctionHost::Get())
        h = host->CustomPageView();
    else if (plat::Wnd* quick = FindFunctionView(kPageCustom))
        h = quick->GetSafeHwnd();
    if (h)
        PostMessage(h, kOpenedMessage, WPARAM(pageId), LPARAM(functionId));
}

} // namespace

void SetCustomGroupCount(int count) { g_customGroupCount = count; }

int CurrentFormKind() { return g_kind; }
// Registers the current-form object on first use, so the kind is reachable by the shell's controls
// even if ClearFormTables has not run yet.
void SetCurrentFormKind(int kind)
{
    if (!g_formProvided)
        ProvideCurrentForm();
    g_kind = kind;
}

int GetFundFormSlot(int id)
{
    switch (id) {
    case 3016: return 1;
    case 3017: return 2;
    case 3018: return 4;
    case 3019: return 3;
    case 3041: case 3078: return 5;
    default: return 0;
    }
}

int GetEtfFormSlot(int id)
{
    switch (id) {
    case 3049: case 3068: return 1;
    case 3054: return 2;
    case 3050: return 3;
    case 3075: return 4;
    case 3076: return 5;
    case 3077: return 6;
    default: return 0;
    }
}

// Forgets the forms without deleting their widgets; DestroyFormInstances is the one that deletes.
void ClearFormTables()
{
    ProvideCurrentForm();
    RegisterLandedForms();
    Store().clear();
    ClearFunctionRegistry();
}

// Widgets that Qt has already destroyed have a null QPointer and are skipped, which avoids a
// second delete. The map is emptied after the loop, so no entry is erased while it is being
// walked.
void DestroyFormInstances()
{
    for (auto& [key, in] : Store())
        if (in.widget)
            delete in.widget.data();
    Store().clear();
    // The plug-in is freed with the forms at exit; a new run starts it again.
    g_portfolioReady = false;
}

void KillQuoteTimers()
{
    // The warrant exercise view, opened by the dispatcher like the order
    // forms, asks its quote on the same timer.
    for (const char* key : {"CWTBuyDlg/buy", "CWTBuyLots/one", "CWTSellDlg/sell", "CWTSellLots/one", "CFVQzjy/one"})
        if (Instance* in = Existing(key))
            KillTimer(in->form->FormHandle(), kQuoteTimer);
}

// Finds the form an id would use but never creates one; null means not opened yet, already
// destroyed, or an id without a form. The class names written out here must equal what
// FormClassName gives, since the openers build their keys from it.
CFunctionForm* FormOf(int id)
{
    std::string key;
    if (id >= 65536) {
        const int fn = id >> 16, slot = id & 0xFFFF;
        switch (fn) {
        case 104: key = g_loginFacts.futuresAccount ? "CWtCQbzj/one" : "CWTQueryMoneyDlg/balances"; break;
        case 122: key = "CWTQueryMoneyDlg/statement"; break;
        case 900: key = slot == 0 ? "CWTYhtoZqDlg/one" : "CWTZqtoYhDlg/one"; break;
        case 904: key = "CWTYhMoneyDlg/one"; break;
        case 906: key = "CWTChangeBankPwdDlg/one"; break;
        case 2000: key = "CPsStatus/fourth"; break;
        default: key = SlotKey("query", slot); break;
        }
    } else if (IsFundFormId(id)) {
        key = SlotKey("fund", GetFundFormSlot(id));
    } else if (IsEtfFormId(id)) {
        key = SlotKey("etf", GetEtfFormSlot(id));
    } else if (id > 3100 && id < 3600) {
        char k[32];
        // The same arithmetic as in OpenModulePage, so 3205 looks for "vessel/1/4".
        std::snprintf(k, sizeof k, "vessel/%d/%d", (id - 3100) / 100, (id - 3100) % 100 - 1);
        key = k;
    } else if (id > 3600 && id < 3700) {
        key = SlotKey("custom", (id - 3600) / 10);
    } else if (const FixedRow* row = FindFixedRow(id)) {
        key = Key(row->cls, row->instance);
    }
    Instance* in = key.empty() ? nullptr : Existing(key);
    return in ? in->form : nullptr;
}

// The order of the tests matters: the ranges and special ids come before the fixed table, and
// whatever is left is treated as a packed dictionary id. The openers called here either show a
// form or return without changing the pane.
void OpenFunctionForm(int id, const std::string& text, QWidget* callerView, const HandedCode& handed)
{
    if (IsHeadingId(id))
        return;
    wtshell::SetFormInputReady(1);
    // The index is checked against the array size before use; with no valid shareholder selected,
    // the market type stays as it was.
    if (g_wtSession.CurrentShareholderIndex() >= 0 && g_wtSession.CurrentShareholderIndex() < kMaxShareholders)
        g_currentMarketType = g_wtSession.shareholders[g_wtSession.CurrentShareholderIndex()].market;
    // Ids on a full hundred, such as 3200 or 3600, open nothing, so the two range branches below
    // do not see them.
    if (id >= 3100 && id <= 4000 && (id - 3100) % 100 == 0)
        return;
    if (id >= 3100 && id < 3600) {
        OpenModulePage(id);
        return;
    }
    if (id >= 3600 && id <= 3699) {
        OpenCustomPage(id, text);
        return;
    }
    // This id has no form: the main frame receives an exit command, posted so that this call can
    // finish first.
    if (id == 3009) {
        if (g_linkState.mainFrame)
            PostMessage(g_linkState.mainFrame, WM_COMMAND, kExitCommand, 0);
        Opened(id);
        return;
    }
    if (IsFundFormId(id)) {
        OpenFundForm(id, text, handed);
        Opened(id);
        return;
    }
    if (IsEtfFormId(id)) {
        OpenEtfForm(id, text);
        Opened(id);
        return;
    }
    if (const FixedRow* row = FindFixedRow(id)) {
        if (id == 3020 || id == 3021) {
            // With a host present, 3020 and 3021 open only once the portfolio is bound. The test
            // stands before InitPortfolioOnce, so a refused opening does not use up the single
            // initialisation.
            if (FunctionHost::Get() && !FunctionHost::Get()->PortfolioBound())
                return;
            InitPortfolioOnce(callerView);
        }
        if (OpenFixedRow(*row, id, text, handed))
            Opened(id);
        return;
    }
    OpenDictionaryId(id, text);
}

// Opens a query by slot without going through a tree id, so no item text is at hand and Show gets
// an empty one.
void OpenQueryForm(int slot, int functionNumber, int requestFunction)
{
    const std::string key = SlotKey("query", slot);
    Instance* in = Existing(key);
    if (in) {
        Send(in->form, kResetMessage);
        Send(in->form, kColoursMessage);
    } else {
        in = &Create(key, FormClass::WTQueryDlg, slot, 0, false);
        in->form->SetSetting(FormSetting::Slot, slot);
        in->form->SetSetting(FormSetting::FunctionNumber, functionNumber);
        in->form->SetSetting(FormSetting::RequestFunction, requestFunction & 0xFFFF);
        in->form->OnInitialUpdate();
    }
    // Packed in the same layout as a dictionary id, so slot 51 with function 2106 is recorded as
    // 138018867.
    in->openedId = (functionNumber << 16) | slot;
    Show(in->form, 1, std::string());
    Post(in->form, kStartMessage);
}

void OpenSecurityForm()
{
    if (const FixedRow* row = FindFixedRow(3007))
        if (OpenFixedRow(*row, 3007, std::string()))
            Opened(3007);
}

// Chooses the first form for the four trading pages and leaves others alone. At most one of three
// paths is taken: the security form comes first, then the password form with its prompt, and
// otherwise the default query.
void OpenPageStartForm(int pageId)
{
    if (pageId != kPageStock && pageId != kPageFund && pageId != kPageFutures && pageId != kPageEtf)
        return;
    // The pane is marked blank first, so it counts as empty while the risk notice is up; Show
    // takes the mark back once a form is displayed.
    wtshell::SetRightPaneBlank(1);
    SetCurrentFormKind(0);
    if (g_loginFacts.riskNoticeFlag) {
        // The buffer is zeroed and one byte longer than the copy limit, so the notice stays
        // terminated even when it is cut at 402 bytes.
        char notice[403] = {};
        std::strncpy(notice, g_loginFacts.riskNotice.c_str(), 402);
        ShowTradeMessageBox(notice, "风险管理", 0, 48, 0);
    }
    if (g_loginPress.securityUpgrade && !trees::g_treeLoginExtras.securityHidden) {
        PostToCustomView(pageId, 3007);
        OpenSecurityForm();
        return;
    }
    if (g_tradeSettings.warnTips && g_loginPress.weakPassword) {
        if (const FixedRow* row = FindFixedRow(3005))
            OpenFixedRow(*row, 3005, std::string());
        trees::RunTradePrompt(0, "你的交易密码过于简单或太有规律，\r\n为了资金安全，请修改为6位复杂的交易密码!");
        return;
    }
    // The fund page starts with slot 51 and function 2106; the other three start with slot 2 and
    // the funds and holdings function, requested as 1114. The custom view is told the same packed
    // id before the form opens.
    if (pageId == kPageFund) {
        PostToCustomView(pageId, (2106 << 16) | 51);
        OpenQueryForm(51, 2106, 2106);
    } else {
        PostToCustomView(pageId, (kFundsAndHoldings << 16) | 2);
        OpenQueryForm(2, kFundsAndHoldings, 1114);
    }
}

// Answers from ranges, settings and the host without creating a form. Its branches follow those of
// OpenFunctionForm, so a new id range has to be added in both.
bool IsOpenableFunctionId(int id)
{
    if (IsHeadingId(id))
        return true;
    if (id >= 65536) {
        const int fn = id >> 16;
        return fn == kFundsAndHoldings || (fn <= 0x7FFF && IsWtFunctionSupported(short(fn)) != 0);
    }
    if (id > 3100 && id < 3600) {
        const int m = (id - 3100) / 100, p = (id - 3100) % 100 - 1;
        if (p < 0 || p >= 20)
            return false;
        return !FunctionHost::Get() || FunctionHost::Get()->ModulePageExists(m, p);
    }
    if (id >= 3600 && id <= 3699) {
        const int g = (id - 3600) / 10;
        // With 3 groups, 3623 is group 2 and passes, 3620 fails because it ends in 0, and 3631
        // fails because group 3 does not exist.
        return g < std::min(g_customGroupCount, 10) && (id - 3600) % 10 != 0;
    }
    // Both ids have rows in the fixed table, so this test must come before the last line, or the
    // Invest setting would have no effect.
    if (id == 3020 || id == 3021)
        return g_brokerSettings.Invest != 0;
    return id == 3009 || IsFundFormId(id) || IsEtfFormId(id) || FindFixedRow(id) != nullptr;
}

} // namespace dispatch
