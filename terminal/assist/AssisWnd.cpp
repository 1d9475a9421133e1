/*
 * Runs one tab of the assist area, where an info area's type number decides whether it holds a web
 * page, an information pane or the order module's trading window. The constructor takes the next
 * configured area and prepares its address and form fields. Window messages then drive the tab:
 * ShowTab makes the browser on first use, and ShowContent places the pane or trading window.
 * Browser hooks lead back into FillForm and RunCommandAddress, while flash orders go from a quote
 * through ComputeFlashOrder to the module. The tab counter and the trading-window flag are shared
 * by the whole program, so the order in which tabs are made matters.
 */
#include "terminal/assist/AssisWnd.h"

#include "outside/vistome/Vistome.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/controls/HotKeyCtrl.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/view/GenieKeys.h"
#include "platform/sys/Library.h"
#include "platform/thread/Tick.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/UserSettingsRecord.h"
#include "platform/fs/Path.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kMsgAssistShowTab = UM_TAB_ACTIVATED; // 2578
constexpr UINT kMsgAssistContent = 6432;
constexpr UINT kMsgAssistBack = UM_TAB_BACK;         // 6464
constexpr UINT kMsgAssistForward = UM_TAB_FORWARD;   // 6465
constexpr UINT kMsgAssistHome = UM_TAB_HOME;         // 6466
// Both flash messages carry the price level in wParam and the signed security number in lParam;
// kMsgOrderSecurity carries its number in wParam.
constexpr UINT kMsgFlashBuy = 6471;
constexpr UINT kMsgFlashSell = 6472;
constexpr UINT kMsgOrderSecurity = 6473;

bool AssistHttps(const std::string& url)
{
    return url.size() >= 8 && QString::fromStdString(url.substr(0, 8)).compare(u"https://"_qs, Qt::CaseInsensitive) == 0;
}

// Overwrites the characters before clearing, because clear() alone only sets the length and would
// leave the old text in the buffer.
void AssistWipe(std::string& s)
{
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// Finds an attribute by name, ignoring case, and strips one pair of quotes: name='pwd' and
// name=pwd both give pwd. An attribute without "=" never matches, and a missing attribute gives
// the same empty string as an empty one.
QString AssistAttr(const QString& tag, const char16_t* name)
{
    static const QRegularExpression attr(u"([A-Za-z_:][-A-Za-z0-9_:.]*)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"_qs);
    const QString want = QString::fromUtf16(name);
    for (auto it = attr.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(want, Qt::CaseInsensitive) != 0)
            continue;
        QString v = m.captured(2);
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\''))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return QString();
}

} // namespace

// ---- addresses and commands -------------------------------------------------------

AssistAddress PrepareAssistAddress(const std::string& configured, const std::string& user, const std::string& password,
                                   bool allowPlain)
{
    AssistAddress out;
    std::string base = configured, fragment;
    // The fragment is cut off before the query is looked for, so a "?" after the "#" is not taken
    // as the start of a query. It is put back at the end of the finished address.
    const size_t hash = base.find('#');
    if (hash != std::string::npos) {
        fragment = base.substr(hash);
        base.erase(hash);
    }
    std::string query;
    const size_t q = base.find('?');
    if (q != std::string::npos) {
        query = base.substr(q + 1);
        base.erase(q);
    }
    // Where the password is not allowed, its pair is dropped altogether: it goes neither into the
    // body nor back into the address.
    const bool passwordAllowed = AssistHttps(configured) || allowPlain;
    std::string kept;
    QUrlQuery body;
    size_t at = 0;
    // Sorts the pairs into address and body. From "u=qor_username&p=qor_password" the first stays
    // in the address for FillUserAddress and the second moves to the POST body under the name p,
    // so the password never becomes part of the address. A placeholder counts only when it is the
    // pair's whole value. A trailing "&" yields an empty pair, which is skipped.
    while (at <= query.size() && !query.empty()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        const size_t eq = pair.find('=');
        const std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        if (value == "qor_password" || value == "qor_md5password") {
            if (passwordAllowed) {
                std::string secret = value == "qor_password" ? password : Md5Hex(password);
                body.addQueryItem(QString::fromStdString(pair.substr(0, eq)), QString::fromStdString(secret));
                AssistWipe(secret);
            }
        } else if (!pair.empty()) {
            kept += (kept.empty() ? "" : "&") + pair;
        }
        at = end + 1;
        if (end == query.size())
            break;
    }
    // "qor_username" through the dispatcher's helper (no password is left to fill).
    std::string address = base + (kept.empty() ? std::string() : "?" + kept) + fragment;
    // The finished address is held to 199 bytes, counted after the user name has been filled in
    // and with the fragment included.
    out.address = FillUserAddress(address, user, std::string(), false).substr(0, 199);
    if (!body.isEmpty()) {
        // Form encoding: spaces as "+", everything else outside the unreserved set escaped.
        out.body = body.query(QUrl::FullyEncoded).toUtf8();
        out.body.replace("%20", "+");
    }
    return out;
}

bool AcceptNewUserName(std::string& name)
{
    // Control characters, brackets and "=" have a meaning in an ini file, and RunCommandAddress
    // writes the name into one, so a name holding any of them is refused whole.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '[' || c == ']' || c == '=')
            return false;
    // At most 20 bytes, cut before a split GBK character.
    if (name.size() > 20) {
        // Walks whole characters from the front, since a GBK trail byte cannot be recognised by
        // itself. With 19 ASCII bytes and then a two-byte character, cut stands at 19, 19 + 2
        // exceeds 20, and the name ends at 19 bytes.
        size_t cut = 0;
        while (cut < name.size()) {
            const size_t step = static_cast<unsigned char>(name[cut]) >= 0x81 ? 2 : 1;
            if (cut + step > 20)
                break;
            cut += step;
        }
        name.resize(cut);
    }
    return !name.empty();
}

AssistCommand ParseAssistCommand(const std::string& url)
{
    AssistCommand c;
    const std::string newName = "HTTP://CMD/NEWNAME/", prefix = "HTTP://CMD/";
    // Matching is done on an upper-cased copy, and the name and code are cut from that copy too,
    // so a new name arrives in capitals.
    std::string upper = url;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Tested before the general prefix, which a new-name address also begins with. A refused name
    // becomes Cancel, so the address still counts as a command and is not loaded as a page.
    if (upper.rfind(newName, 0) == 0) {
        c.kind = AssistCommand::NewName;
        c.name = upper.substr(newName.size());
        if (!AcceptNewUserName(c.name)) {
            c.kind = AssistCommand::Cancel;
            c.name.clear();
        }
        return c;
    }
    if (upper.rfind(prefix, 0) == 0) {
        const std::string rest = upper.substr(prefix.size());
        c.kind = AssistCommand::Cancel;
        if (rest.size() == 7 && rest[0] >= '0' && rest[0] <= '9') {
            c.kind = AssistCommand::Chart;
            c.market = rest[0] - '0';
            c.code = rest.substr(1);
        }
    }
    return c;
}

// ---- flash orders -------------------------------------------------------------

FlashOrder ComputeFlashOrder(int level, const FlashQuote& q, float lotSize, bool quantityOn)
{
    // Levels 1 to 10 are bids and 11 to 20 are asks; any other level takes the last price with no
    // lots. The lots add up from the best level to the chosen one: level 3 takes bidPrice[2] and
    // the volumes of bids 1 to 3, level 12 takes askPrice[1] and asks 1 and 2.
    FlashOrder o;
    double price = q.last;
    long long lots = 0;
    auto sum = [](const int32_t* v, int n) {
        long long s = 0;
        // Negative volumes count as zero, so one bad level cannot reduce the total of the others.
        for (int i = 0; i < n; ++i)
            s += std::max(v[i], 0);
        return s;
    };
    if (level >= 1 && level <= 10) {
        price = q.bidPrice[level - 1];
        lots = sum(q.bidVolume, level);
    } else if (level >= 11 && level <= 20) {
        price = q.askPrice[level - 11];
        lots = sum(q.askVolume, level - 10);
    }
    // An empty level has no price, so the last price stands in, or the previous close when there
    // has been no trade. The lots already summed are kept.
    if (price < 0.0001)
        price = q.last >= 0.0001f ? q.last : q.prevClose;
    o.price = price;
    // Lots become units here: 250 lots of 100 give 25000. The product is formed in double, and a
    // negative lot size counts as zero. With the quantity switched off the volume is 0.
    o.volume = quantityOn ? static_cast<long long>(static_cast<double>(lots) * std::max(lotSize, 0.0f)) : 0;
    return o;
}

// ---- forms --------------------------------------------------------------------

int AssistFormModel::Find(const QString& name) const
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Scans the tags in document order without building a tree. The open form and the open select are
// remembered as indexes rather than pointers, because both vectors grow during the scan and may
// move their contents.
AssistFormModel ParseAssistForms(const QString& html)
{
    AssistFormModel model;
    static const QRegularExpression tag(u"<\\s*(/?)\\s*(form|input|select|button|option)\\b([^>]*)>"_qs,
                                        QRegularExpression::CaseInsensitiveOption);
    int form = -1, select = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString kind = m.captured(2).toLower();
        const QString attrs = m.captured(3);
        if (kind == u"form"_qs) {
            if (closing) {
                form = -1;
                continue;
            }
            model.forms.push_back({AssistAttr(attrs, u"action"), {}});
            form = static_cast<int>(model.forms.size()) - 1;
            const QString name = AssistAttr(attrs, u"name");
            // A named form is entered as an element of kind 2, so that a configured field can name
            // it to submit it. It is not listed among the form's own elements and therefore never
            // posts a value.
            if (!name.isEmpty())
                model.elements.push_back({name, 2, form, QString(), false});
            continue;
        }
        if (closing) {
            if (kind == u"select"_qs)
                select = -1;
            continue;
        }
        if (kind == u"option"_qs) {
            // The first option gives the select its value and a later one marked selected replaces
            // it, much as a browser would choose. While the value is still empty, each further
            // option may fill it.
            if (select >= 0 && (model.elements[size_t(select)].value.isEmpty() || attrs.contains(u"selected"_qs, Qt::CaseInsensitive)))
                model.elements[size_t(select)].value = AssistAttr(attrs, u"value");
            continue;
        }
        AssistFormModel::Element e;
        e.name = AssistAttr(attrs, u"name");
        e.form = form;
        e.value = AssistAttr(attrs, u"value");
        const QString type = AssistAttr(attrs, u"type").toLower();
        if (kind == u"select"_qs) {
            e.kind = 1;
        } else if (kind == u"button"_qs) {
            e.kind = 3;
            // In HTML a button without a type is a submit button.
            e.submits = type.isEmpty() || type == u"submit"_qs;
        } else if (type.isEmpty() || type == u"text"_qs || type == u"password"_qs || type == u"hidden"_qs) {
            e.kind = 0;
        } else if (type == u"submit"_qs || type == u"image"_qs || type == u"button"_qs) {
            e.kind = 3;
            e.submits = type != u"button"_qs;
        }
        // A nameless input can neither be found by a field nor posted. Nameless buttons are kept.
        if (e.name.isEmpty() && e.kind != 3)
            continue;
        model.elements.push_back(e);
        if (kind == u"select"_qs)
            select = static_cast<int>(model.elements.size()) - 1;
        if (form >= 0)
            model.forms[size_t(form)].elements.push_back(static_cast<int>(model.elements.size()) - 1);
    }
    return model;
}

// Works through the fields in their configured order and stops at the first one the page lacks or
// that has another kind, so a changed page is not submitted half filled. Kinds 0 and 1 set values;
// kind 2 submits the form itself, and the remaining kind submits through that button. Fields after
// the submitting one are not looked at. Without such a field, submit stays false.
AssistSubmit FillAssistForm(AssistFormModel& model, const std::vector<AssistField>& fields, const QUrl& page)
{
    AssistSubmit out;
    auto submit = [&](int form, int button) {
        if (form < 0 || form >= static_cast<int>(model.forms.size()))
            return;
        const AssistFormModel::Form& f = model.forms[size_t(form)];
        QUrlQuery body;
        for (int i : f.elements) {
            const AssistFormModel::Element& e = model.elements[size_t(i)];
            // As in a browser, a button's name and value are posted only when it is the one
            // pressed; button is -1 when the form is submitted directly.
            if (e.name.isEmpty() || (e.kind == 3 && i != button) || e.kind == 2 || e.kind < 0)
                continue;
            body.addQueryItem(e.name, e.value);
        }
        out.submit = true;
        out.action = f.action.isEmpty() ? page : page.resolved(QUrl(f.action));
        out.body = body.query(QUrl::FullyEncoded).toUtf8();
        out.body.replace("%20", "+");
    };
    for (const AssistField& field : fields) {
        const int at = model.Find(QString::fromStdString(field.name));
        if (at < 0)
            break;
        AssistFormModel::Element& e = model.elements[size_t(at)];
        if (e.kind != field.kind)
            break;
        if (field.kind == 0 || field.kind == 1) {
            e.value = QString::fromStdString(field.value);
            ++out.filled;
            continue;
        }
        if (field.kind == 2)
            submit(e.form, -1);
        else
            submit(e.form, at);
        break;
    }
    return out;
}

// ---- the order module ----------------------------------------------------------

namespace {

template <typename Fn>
Fn AssistOrderEntry(HMODULE library, const char* name)
{
    return reinterpret_cast<Fn>(GetProcAddress(library, name));
}

} // namespace

const OrderModuleFunctions* OrderModule()
{
    // Bound afresh from the library the bridge holds now: once the bridge
    // has let its libraries go, nothing of them is called.
    static OrderModuleFunctions table;
    const OrderEntryLink* link = GetOrderEntryLink();
    HMODULE library = link ? link->ordenta : nullptr;
    // Cleared before the library is tested, so no entry of a library already let go stays in the
    // table. Callers share this one table and each call rewrites it, so ask again for every use
    // rather than keeping the pointer.
    table = OrderModuleFunctions{};
    if (!library)
        return nullptr;
    table.library = library;
    table.checkLogin = AssistOrderEntry<OrderModuleCheckLoginFn>(library, "OrdentaCheckLogin");
    table.loginCheckSetting = AssistOrderEntry<OrderModuleLoginCheckSettingFn>(library, "OrdentaLoginCheckSetting");
    table.placeWnd = AssistOrderEntry<OrderModulePlaceWndFn>(library, "OrdentaPlaceWnd");
    table.areaShown = AssistOrderEntry<OrderModuleAreaShownFn>(library, "OrdentaAreaShown");
    table.preTranslate = AssistOrderEntry<OrderModulePreTranslateFn>(library, "OrdentaPreTranslateMsg");
    table.hideNotice = AssistOrderEntry<OrderModuleHideNoticeFn>(library, "OrdentaHideNotice");
    table.order = AssistOrderEntry<OrderModuleOrderFn>(library, "OrdentaOrder");
    // These five entries are required. The two login checks may be missing, so callers must test
    // them before use.
    if (!table.placeWnd || !table.areaShown || !table.preTranslate || !table.hideNotice || !table.order)
        return nullptr;
    return &table;
}

// One flag for the whole program: the trading window is placed in one tab, and another tab of type
// 9 that finds the flag set leaves it there.
bool& TradingWindowShown()
{
    static bool shown = false;
    return shown;
}

// ---- the tab window -----------------------------------------------------------------

std::function<bool()>& CAssisWnd::RestartQuestion()
{
    static std::function<bool()> ask = [] {
        return AppMessageBox(nullptr, "注册用户成功,\n是否重新进入系统,以新注册的用户名登录?", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    };
    return ask;
}

std::function<void()>& CAssisWnd::Restart()
{
    static std::function<void()> restart = [] {
        // The new process starts once this one has ended (and let go of its
        // single-instance lock), with the new name and no detection.
        static std::string program, folder;
        program = plat::ExecutablePath(); // the program folder's QorW
        folder = plat::ToNativePath(AppGlobals().programFolder);
        // A static initialiser runs once, so a second call of Restart does not register a second
        // start of the program.
        static const bool registered = std::atexit([] { plat::StartProgram(program, {"nodetect"}, folder); }) == 0;
        (void)registered;
        // Set before the close message is posted, so that it already holds when the main frame
        // handles WM_CLOSE.
        Shell().quitWithoutQuestions = true;
        if (CMainFrame* frame = Shell().mainFrame)
            PostMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    };
    return restart;
}

// Each constructed window takes the next number as its index into the info areas. It is returned
// by reference so that counting can be set back.
int& CAssisWnd::NextIndex()
{
    static int next = 0;
    return next;
}

CAssisWnd::CAssisWnd(QWidget* parent) : QWidget(parent)
{
    m_index = NextIndex()++;
    const std::vector<InfoArea>& areas = Shell().connect.infoAreas;
    // A tab beyond the configured areas keeps its default type and gets no address or fields.
    if (m_index >= 0 && m_index < static_cast<int>(areas.size())) {
        const InfoArea& a = areas[size_t(m_index)];
        m_type = a.type;
        m_reload = a.switchRefresh == 1;
        std::string password = LoginPassword();
        m_address = PrepareAssistAddress(a.url, TheLoginSession().userName, password, AllowPlainPassword());
        // Judged on the prepared address. When the password may not go there, field 2 is still
        // added, but with no value, so the field order that FillAssistForm follows stays the same.
        const bool sendPassword = AssistHttps(m_address.address) || AllowPlainPassword();
        // Up to ten fields; field 1 takes the user, field 2 the password.
        for (size_t i = 0; i < a.fields.size() && i < 10; ++i) {
            AssistField f;
            f.kind = a.fields[i].type;
            f.name = a.fields[i].field;
            if (i == 0 && f.kind == 0)
                f.value = TheLoginSession().userName;
            if (i == 1 && f.kind == 0 && sendPassword)
                f.value = password;
            m_fields.push_back(f);
        }
        AssistWipe(password);
    }
    // The filter sits on the application because the trading window's widgets are not known here;
    // eventFilter narrows the events down to this tab and its descendants.
    if (m_type == 9)
        qApp->installEventFilter(this);
    // A tab made while its area is on screen shows its content at once.
    const QWidget* bar = parentWidget();
    // Must come after the type has been set, since ShowContent chooses by it.
    if (bar && dynamic_cast<const CMyTabControlBar*>(bar) && !bar->isHidden() && UserSettings().bRestShow)
        SendMessage(GetSafeHwnd(), kMsgAssistContent, 0, 0);
}

// Asks the nearest tab bar above whether it was hidden itself. Unlike isVisible(), this also
// counts a bar as shown while its own parent is not yet on screen.
bool CAssisWnd::AreaShown() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<const CMyTabControlBar*>(w))
            return !w->isHidden();
    return isVisible();
}

CAssisWnd::~CAssisWnd()
{
    for (AssistField& f : m_fields)
        AssistWipe(f.value);
    m_address.body.fill('\0');
    // Deleted here rather than left to the QWidget base, which would delete its children only
    // after this class's members are gone, while the browser's hooks still point to this object.
    delete m_browser.data();
}

// Also serves the home command, so going home posts the prepared body again where there is one.
void CAssisWnd::NavigateHome()
{
    if (!m_browser)
        return;
    m_browser->SetSilent(true);
    if (m_address.body.isEmpty())
        m_browser->Navigate(m_address.address);
    else
        m_browser->NavigatePost(m_address.address, m_address.body);
}

void CAssisWnd::ShowTab()
{
    // Types 0 and 1 show their page; a command tab (8) too, so that its
    // pseudo-addresses arrive.
    if (m_type != 0 && m_type != 1 && m_type != 8)
        return;
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_browser = new CWebBrowser2(this);
        m_browser->setObjectName(u"633"_qs);
        // Two pixels larger on every side, so the browser's border falls outside the tab and is
        // clipped. resizeEvent must use the same margin.
        m_browser->setGeometry(rect().adjusted(-2, -2, 2, 2));
        m_browser->show();
        // The hooks and the pending flag are set before the first navigation, so that the first
        // page already passes through them.
        m_browser->beforeNavigate = [this](const QUrl& url) { return RunCommandAddress(url); };
        m_browser->documentComplete = [this](const QUrl& url, const QString& source) { FillForm(url, source); };
        if (m_type == 1 && !TheLoginSession().guest)
            m_formPending = true;
        NavigateHome();
        return;
    }
    if (m_reload && m_browser)
        m_browser->Refresh();
}

void CAssisWnd::FillForm(const QUrl& url, const QString& source)
{
    if (m_type != 1 || !m_formPending || TheLoginSession().guest)
        return;
    // Cleared before filling, so the form is filled once per tab: the page that answers the login
    // is not filled and posted again.
    m_formPending = false;
    AssistFormModel model = ParseAssistForms(source);
    AssistSubmit s = FillAssistForm(model, m_fields, url);
    // The filled values (the password among them) do not outlive the filling.
    for (AssistFormModel::Element& e : model.elements)
        e.value.fill(u'\0');
    if (!s.submit || !m_browser) {
        s.body.fill('\0');
        return;
    }
    const std::string action = s.action.toString().toStdString();
    // The password leaves only for an https page, or where plain pages are allowed.
    if (!AssistHttps(action) && !AllowPlainPassword() && m_fields.size() > 1 && !m_fields[1].value.empty()) {
        s.body.fill('\0');
        return;
    }
    m_browser->NavigatePost(action, s.body);
    s.body.fill('\0');
}

// Returns true when the address was a command, including an unusable one, and false for an
// ordinary page. Tabs of other types never run commands.
bool CAssisWnd::RunCommandAddress(const QUrl& url)
{
    if (m_type != 8)
        return false;
    const AssistCommand c = ParseAssistCommand(url.toString().toStdString());
    switch (c.kind) {
    case AssistCommand::None: return false;
    case AssistCommand::Cancel: return true;
    case AssistCommand::Chart:
        if (CStockDataStore* store = StockStore())
            if (store->FindStock(c.code.c_str(), c.market))
                OpenStockChart(c.code.c_str(), c.market, 0);
        return true;
    case AssistCommand::NewName: {
        const std::string program = AppGlobals().programFolder;
        // The name is saved before the question is asked, so it is kept even when the user
        // declines the restart.
        WritePrivateProfileStringA("USER", "UserName", c.name.c_str(), (program + "connect.cfg").c_str());
        if (!AppGlobals().userFolder.empty())
            WritePrivateProfileStringA("Other", "LastLoginType", "1", (AppGlobals().userFolder + "user.ini").c_str());
        // Each function can be replaced and may be empty, so both are tested before being called.
        if (RestartQuestion() && RestartQuestion()() && Restart())
            Restart()();
        return true;
    }
    }
    return true;
}

void CAssisWnd::ShowContent()
{
    if (m_contentShown)
        return;
    if (m_type >= 4 && m_type <= 6) {
        m_contentShown = true;
        // Types 4, 5 and 6 are the information kinds 1, 2 and 3; resizeEvent uses the same offset.
        const int kind = m_type - 3;
        INFO_ShowFunc(GetSafeHwnd(), kind, 0, kind == 1 ? 1 : 0, 0, nullptr, 0, nullptr, nullptr, 0);
        return;
    }
    if (m_type == 9) {
        const OrderModuleFunctions* om = OrderModule();
        // Leaves m_contentShown false, as does the login test below, so a later content message
        // tries again once the module is there or the user has logged in.
        if (TradingWindowShown() || !om)
            return;
        // When the setting is 1, the window waits for a login, which is bit 0 of checkLogin. A
        // module without that entry counts as not logged in.
        if (om->loginCheckSetting && om->loginCheckSetting() == 1 && (!om->checkLogin || (om->checkLogin() & 1) == 0))
            return;
        om->placeWnd(GetSafeHwnd(), 0);
        om->areaShown(AreaShown() ? 1 : 0);
        TradingWindowShown() = true;
        m_contentShown = true;
    }
}

// The sign of number selects between two pairs of order actions and its magnitude names the
// security. Nothing is sent when the security or the order module is missing.
void CAssisWnd::Flash(bool buy, int level, int number)
{
    CStockDataStore* store = StockStore();
    const bool negated = number < 0;
    // Widened before negating, because the negative of the smallest int does not fit in an int.
    const long long magnitude = negated ? -static_cast<long long>(number) : number;
    // A number past the security numbers names none (no wrapping onto another).
    if (magnitude > INT16_MAX)
        return;
    const int16_t n = static_cast<int16_t>(magnitude);
    StockRecord* rec = store ? store->GetStock(n) : nullptr;
    if (!rec)
        return;
    if (negated && IsIndexStock(rec)) {
        AppMessageBox(nullptr, buy ? "指数不能闪电买入" : "指数不能闪电卖出", MB_OK | MB_ICONERROR);
        return;
    }
    const OrderModuleFunctions* om = OrderModule();
    if (!om)
        return;
    // Levels 1-5 from the snapshot, 6-10 from the further-level record.
    QuoteSnapshot q{};
    DeepBookRecord deep{};
    store->GetQuote(rec, &q, &deep);
    FlashQuote fq;
    fq.last = q.last;
    fq.prevClose = q.prevClose;
    for (int i = 0; i < 5; ++i) {
        fq.bidPrice[i] = q.bidPrice[i];
        fq.bidVolume[i] = q.bidVolume[i];
        fq.askPrice[i] = q.askPrice[i];
        fq.askVolume[i] = q.askVolume[i];
        fq.bidPrice[5 + i] = deep.bidPrice[i];
        fq.bidVolume[5 + i] = deep.bidVolume[i];
        fq.askPrice[5 + i] = deep.askPrice[i];
        fq.askVolume[5 + i] = deep.askVolume[i];
    }
    // The volume is filled in only when both user settings are on; otherwise the order carries 0.
    const FlashOrder o = ComputeFlashOrder(level, fq, rec->lotSize, UserSettings().DbClickPrice != 0 && UserSettings().TradeAllWtl != 0);
    char price[32];
    std::snprintf(price, sizeof price, GetPriceDecimals(rec) >= 3 ? "%.3f" : "%.2f", o.price);
    // A negative number gives action 0 for buy and 1 for sell, a positive one 2 and 3.
    const int action = buy ? (negated ? 0 : 2) : (negated ? 1 : 3);
    // The name field may be full without a terminating zero, so its length is bounded by the
    // array.
    const std::string name(rec->name, strnlen(rec->name, sizeof rec->name));
    om->order(action, level, rec->market, rec, name.c_str(), price, o.volume);
    if (CMainFrame* frame = Shell().mainFrame)
        frame->activateWindow();
}

// Passes only the security to the module, as action 4 with no level, price or volume. The store is
// asked only for numbers that fit its 16-bit range, so a larger one is not cut down to another
// security.
void CAssisWnd::OrderSecurity(int number)
{
    const OrderModuleFunctions* om = OrderModule();
    CStockDataStore* store = StockStore();
    StockRecord* rec = om && store && number >= 0 && number <= INT16_MAX ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (rec)
        om->order(4, 0, rec->market, rec, "", "", 0);
}

LRESULT CAssisWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgAssistShowTab: ShowTab(); return 0;
    case kMsgAssistContent: ShowContent(); return 0;
    case kMsgAssistBack:
        if (m_browser)
            m_browser->GoBack();
        return 0;
    case kMsgAssistForward:
        if (m_browser)
            m_browser->GoForward();
        return 0;
    case kMsgAssistHome:
        // A command tab of type 8 has a browser too, but does not answer the home command.
        if (m_type == 0 || m_type == 1)
            NavigateHome();
        return 0;
    case kMsgFlashBuy:
    case kMsgFlashSell:
        if (m_type == 9)
            Flash(message == kMsgFlashBuy, static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case kMsgOrderSecurity:
        if (m_type == 9)
            OrderSecurity(static_cast<int>(wParam));
        return 0;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

void CAssisWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_browser)
        m_browser->setGeometry(rect().adjusted(-2, -2, 2, 2));
    // The pane is drawn through the information library, which learns the new size only from this
    // forwarded WM_SIZE.
    if (m_type >= 4 && m_type <= 6)
        INFO_ProcessMsg(m_type - 3, GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
    if (m_type == 9)
        if (const OrderModuleFunctions* om = OrderModule())
            om->areaShown(AreaShown() ? 1 : 0);
}

void CAssisWnd::paintEvent(QPaintEvent* e)
{
    (void)e;
    // Types 4 to 8 get the scheme's background. Page tabs are covered by the browser, and type 9
    // is left to the trading window.
    if (m_type < 4 || m_type > 8)
        return;
    QPainter p(this);
    const COLORREF c = SchemeColour(kSlotBackground);
    p.fillRect(rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
}

void CAssisWnd::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Only the tab that actually placed the trading window tells the module, and only while the
    // terminal is online.
    if (m_type == 9 && m_contentShown && Shell().online)
        if (const OrderModuleFunctions* om = OrderModule())
            om->hideNotice();
}

void CAssisWnd::keyPressEvent(QKeyEvent* e)
{
    // Information panes: typing opens the keyboard genie.
    const QString t = e->text();
    // Only a single printable ASCII character opens the genie. While m_genieBusy is set, and when
    // the genie does not take the key, the key goes the ordinary way.
    if (m_type >= 4 && m_type <= 6 && !m_genieBusy && t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() < 0x7f &&
        OpenKeyboardGenieOnKey(WM_CHAR, static_cast<WPARAM>(t[0].unicode()), GetSafeHwnd(), &m_genieBusy) != 0)
        return;
    QWidget::keyPressEvent(e);
}

bool CAssisWnd::eventFilter(QObject* watched, QEvent* e)
{
    // The trading tab: the order module sees the keys and clicks of the tab
    // and of its trading window before they are handled.
    const QEvent::Type type = e->type();
    // An application-wide filter sees the events of every widget, so all but keys and clicks leave
    // here before any cast or ancestor search.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, e);
    auto* target = qobject_cast<QWidget*>(watched);
    if (m_type != 9 || !m_contentShown || !target || (target != this && !isAncestorOf(target)))
        return QWidget::eventFilter(watched, e);
    OrderEntryMessage m{};
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        m.message = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        m.wParam = CHotKeyCtrl::VirtualKeyOf(k->key());
        // Keys without a mapped code fall back on their character in upper case, since Windows key
        // codes for letters and digits equal those characters: "a" gives 0x41.
        if (m.wParam == 0 && k->text().size() == 1)
            m.wParam = k->text()[0].toUpper().unicode();
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const bool down = e->type() == QEvent::MouseButtonPress;
        // Every button other than the right one is reported as the left.
        m.message = me->button() == Qt::RightButton ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                                    : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
        const QPoint at = me->position().toPoint();
        m.lParam = MAKELPARAM(at.x(), at.y());
        m.x = me->globalPosition().toPoint().x();
        m.y = me->globalPosition().toPoint().y();
        break;
    }
    default: return QWidget::eventFilter(watched, e);
    }
    const OrderModuleFunctions* om = OrderModule();
    if (!om)
        return QWidget::eventFilter(watched, e);
    const plat::Wnd* wnd = dynamic_cast<const plat::Wnd*>(target);
    // A plain Qt widget has no window handle of this kind, so the tab's own handle stands in.
    m.hwnd = wnd ? wnd->GetSafeHwnd() : GetSafeHwnd();
    m.time = static_cast<DWORD>(GetTickCount());
    // A nonzero answer means the module has used the message, and returning true keeps it from the
    // widget.
    if (om->preTranslate(&m) != 0)
        return true;
    return QWidget::eventFilter(watched, e);
}

// Tabs made through this factory run the constructor above, so the order in which the bar makes
// them decides which info area each one gets.
void BindAssistTabs()
{
    CMyTabControlBar::RegisterTabKind("CAssisWnd", [](QWidget* parent) -> plat::Wnd* { return new CAssisWnd(parent); });
}
