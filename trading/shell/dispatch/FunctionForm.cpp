/*
 * Turns a form class into a form object: MakeForm asks the factory registered for the class and
 * falls back to a placeholder. Factories sit in one static table indexed by class, so a
 * registration affects only forms made after it. A placeholder adds itself to a shared live list
 * while it exists and turns what it is told into log lines, which messageCount later searches by
 * their text. The name tables supply the words for those lines and must keep the order of their
 * enums.
 */
#include "trading/shell/dispatch/FunctionForm.h"

#include "platform/text/CodePage.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace dispatch {

namespace {

// Does no range check of its own; callers test cls first. The table is created on first use, so a
// registration made during static initialisation finds it ready.
FormFactory& Factory(FormClass cls)
{
    static FormFactory factories[int(FormClass::Count)];
    return factories[int(cls)];
}

// The name of an enum value from its table; "?" outside it.
template <class E, size_t N> const char* NameIn(const char* const (&names)[N], E value)
{
    // N comes from the array itself, so with 31 names index 30 is the last one found and 31 gives
    // "?".
    const int i = int(value);
    return i >= 0 && i < int(N) ? names[i] : "?";
}

std::vector<CPlaceholderForm*>& LiveList()
{
    static std::vector<CPlaceholderForm*> live;
    return live;
}

} // namespace

const char* FormClassName(FormClass cls)
{
    static const char* const kNames[] = {
        "CWTBuyDlg",   "CWTSellDlg",      "CWTBuyLots",     "CWTSellLots",   "CMaidan",
        "CWTChangePwdDlg", "CWTSelectGDDlg", "CAuthCA",     "CCallCenter",   "CWTChangeZjMm",
        "CQueryCall",  "JJBUY",           "CDownLoad",      "CInvest",       "CClientInfo",
        "CPsStatus",   "CSpecTrade",      "CKzz",           "CQhBuy",        "CXlClientInfo",
        "CEtf",        "CMmfw",           "CWtCQbzj",       "CWTQueryMoneyDlg", "CWTYhtoZqDlg",
        "CWTZqtoYhDlg", "CWTYhMoneyDlg",  "CWTChangeBankPwdDlg", "CWTQueryDlg", "CVessel", "CFVQzjy"};
    // Catches a missing or extra name at compile time, but not two names swapped.
    static_assert(sizeof kNames / sizeof kNames[0] == size_t(FormClass::Count));
    return NameIn(kNames, cls);
}

const char* FormSettingName(FormSetting setting)
{
    static const char* const kNames[] = {
        "FunctionId",  "SecondFunctionId", "Slot",        "Title",           "ModeFlagA",
        "ModeFlagB",   "DividendFlag",     "ConversionFlag", "AccountFlag",  "RequestFunction",
        "SecondRequestFunction", "AccountMode", "CloseFlag", "SellSide",     "RepoFlag",
        "Mode",        "ViewMode",         "GroupNumber", "SubFunction",     "ShareholderList",
        "GiveUp",      "ServiceFunction",  "FuturesFlag", "StatementFlag",   "Direction",
        "ListIndex",   "FundQuery",        "FundCancel",  "EtfQuery",        "EtfCancel",
        "FunctionNumber", "RememberShareholder"};
    static_assert(sizeof kNames / sizeof kNames[0] == size_t(FormSetting::Count));
    return NameIn(kNames, setting);
}

const char* FormCallName(FormCall call)
{
    static const char* const kNames[] = {"ClearEntry",      "ResetForm",          "ActivateForm",
                                         "FillHolderCombo", "QueryHoldings",      "ResetPasswordInputs",
                                         "ClearAppointment", "ClearTexts",        "ClearEntries",
                                         "KillQuoteTimer",  "CurrentPageIndex"};
    // FormCall has no Count, so the size is taken from its last value. A new call belongs before
    // CurrentPageIndex, with its name at the same position here.
    static_assert(sizeof kNames / sizeof kNames[0] == size_t(FormCall::CurrentPageIndex) + 1);
    return NameIn(kNames, call);
}

void RegisterFormFactory(FormClass cls, FormFactory factory)
{
    // A later registration replaces the earlier one; a class outside the enum is ignored.
    if (int(cls) >= 0 && cls < FormClass::Count)
        Factory(cls) = std::move(factory);
}

// The range tests come first because Factory indexes its array with cls unchecked.
bool HasFormFactory(FormClass cls) { return int(cls) >= 0 && cls < FormClass::Count && Factory(cls) != nullptr; }

CFunctionForm* MakeForm(FormClass cls, int a, int b)
{
    // A factory that returns null also ends in the placeholder, so the caller gets a form either
    // way.
    if (HasFormFactory(cls))
        if (CFunctionForm* form = Factory(cls)(a, b))
            return form;
    return new CPlaceholderForm(cls, a, b);
}

CPlaceholderForm::CPlaceholderForm(FormClass cls, int a, int b) : m_class(cls)
{
    setObjectName(QString::fromLatin1(FormClassName(cls)));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    char line[64];
    std::snprintf(line, sizeof line, "new %s(%d,%d)", FormClassName(cls), a, b);
    m_log.push_back(line);
    LiveList().push_back(this);
    // Must follow the creation of m_label, which Refresh writes to.
    Refresh();
}

CPlaceholderForm::~CPlaceholderForm()
{
    auto& live = LiveList();
    // std::remove keeps the order of the remaining entries, so Live() stays in creation order.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

const std::vector<CPlaceholderForm*>& CPlaceholderForm::Live() { return LiveList(); }

LRESULT CPlaceholderForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    char line[64];
    std::snprintf(line, sizeof line, "msg 0x%X(%lld,%lld)", message, static_cast<long long>(wParam),
                  static_cast<long long>(lParam));
    m_log.push_back(line);
    return 0;
}

int CPlaceholderForm::messageCount(UINT message) const
{
    // The opening bracket ends the number: 0x554 searches for "msg 0x554(" and does not match "msg
    // 0x5540(0,0)". clearLog resets the count, since only the log is searched.
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "msg 0x%X(", message);
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

void CPlaceholderForm::SetSetting(FormSetting setting, int value)
{
    m_settings[int(setting)] = value;
    char line[64];
    std::snprintf(line, sizeof line, "set %s=%d", FormSettingName(setting), value);
    m_log.push_back(line);
}

void CPlaceholderForm::SetSettingText(FormSetting setting, const std::string& display)
{
    // Only the title is kept as a value; other texts survive just in the log, and m_settings is
    // untouched.
    if (setting == FormSetting::Title)
        m_title = display;
    m_log.push_back(std::string("set ") + FormSettingName(setting) + "=" + display);
    Refresh();
}

int CPlaceholderForm::Call(FormCall call, int a, int b)
{
    // Returns before the logging, so asking for the page leaves no trace in the log.
    if (call == FormCall::CurrentPageIndex)
        return currentPage;
    char line[64];
    if (call == FormCall::ClearEntry)
        std::snprintf(line, sizeof line, "call ClearEntry(%d,%d)", a, b);
    else
        std::snprintf(line, sizeof line, "call %s", FormCallName(call));
    m_log.push_back(line);
    return 0;
}

void CPlaceholderForm::HandCode(const HandedCode& handed)
{
    // The comma stays when the shareholder is empty: SetStock("000001", "") logs "hand 000001,
    // stock".
    m_log.push_back("hand " + handed.code + "," + handed.shareholder + (handed.stock ? " stock" : "") +
                    (handed.fund ? " fund" : ""));
}

void CPlaceholderForm::SetItemText(const std::string& display)
{
    m_itemText = display;
    Refresh();
}

void CPlaceholderForm::OnInitialUpdate()
{
    m_log.push_back("init");
    Refresh();
}

void CPlaceholderForm::Refresh()
{
    QString text = QString::fromLatin1(FormClassName(m_class));
    // The item text wins over the title, which shows only until an item text is set.
    const std::string& shown = m_itemText.empty() ? m_title : m_itemText;
    if (!shown.empty())
        text += QLatin1Char('\n') + plat::DecodeText(950, shown.c_str());
    m_label->setText(text);
}

} // namespace dispatch
