/*
 * Buys one code for a run of shareholder accounts, with the same quantity for each. OnNewCode sets
 * the account totals of the code's market, the edit handlers clamp the start number and the count
 * against them, and CheckRange refuses a range that doesn't fit. OnOrder turns the range into
 * indices of the session's shareholder list, asks for confirmation and sends one order per account
 * within a series, whose counts decide how the loop ends.
 */
#include "trading/forms/WTBuyLots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ini/Profile.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtLogin.h"
#include "trading/link/WtLinkState.h"
#include "trading/shell/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

BatchLists g_batchLists;

namespace buyrules {

// Market 1 keeps a separate count for repos. The other listed types index the count array
// directly; any other type yields 0 and never reaches the array.
int AccountsOfMarket(int marketType, int repoFlag)
{
    switch (marketType) {
    case 1:
        return repoFlag ? g_shareholderDefaults.countB : g_shareholderDefaults.count[1];
    case 0:
    case 2:
    case 3:
    case 12:
    case 13:
    case 14:
        return g_shareholderDefaults.count[marketType];
    default:
        return 0;
    }
}

// Returns indices into the session's shareholder list, not account numbers. start counts from 1
// among the entries of this market only: with markets 0, 1, 0, 0, asking for market 0, start 2 and
// count 2 gives {2, 3}. The run is shorter than count, or empty, when the entries run out.
std::vector<int> AccountRun(int marketType, int start, int count)
{
    std::vector<int> run;
    int matches = 0;
    // Keeps the loop inside the array whatever count the session reports.
    const int n = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < n && int(run.size()) < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // The first entry without a code ends the list; later ones are not looked at.
        if (formkit::EntryCodeText(e).empty())
            break;
        if (e.market != marketType)
            continue;
        if (++matches >= start)
            run.push_back(i);
    }
    return run;
}

} // namespace buyrules

CWTBuyLots::CWTBuyLots()
{
    SetTitle("批 量 买 入");
    SetSeriesTexts("均量买入交易请求提交成功,成功次数%d", "均量买入交易请求提交有%d次成功.");
    // The account range takes the shareholder row and the rows below the quote.
    ShowItem(IDC_HOLDER, false);
    EnableItem(IDC_HOLDER, false);
    m_holderLabel->hide();
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    auto value = [&](int id, int x, int y, int w) { return PlaceValue(id, x, y, w); };
    auto digits = [&](int id, int x, int y) { return PlaceEdit(id, x, y, 60, 4, "[0-9]*"); };
    label(0, u"批量方式:", 16, 36, 74);
    auto* mode = Place(IDC_MODE, new QComboBox, 92, 36, 170, 22);
    mode->addItem(wtshell::DisplayText("均量买入"));
    const int y = 340;
    label(1741, u"帳號總數:", 16, y, 74);
    value(IDC_ACCOUNTS, 92, y, 60);
    label(1742, u"可用數:", 160, y, 60);
    value(IDC_AVAILABLE, 222, y, 60);
    label(1103, u"起始序號:", 16, y + 27, 74);
    auto* start = digits(IDC_START, 92, y + 27);
    label(1104, u"帳號數:", 160, y + 27, 60);
    auto* count = digits(IDC_COUNT, 222, y + 27);
    label(1670, u"平均可買:", 16, y + 54, 74);
    value(IDC_AVERAGE, 92, y + 54, 80);
    label(1413, u"股", 176, y + 54, 30);
    // textEdited fires for typing only, not for text set by the program, so the handlers can
    // rewrite these fields without calling themselves.
    connect(start, &QLineEdit::textEdited, this, [this] { OnStartEdited(); });
    connect(count, &QLineEdit::textEdited, this, [this] { OnCountEdited(); });
    // Connected after the item was added: filling an empty combo box changes its index, which
    // would otherwise run SetMode and write the profile during construction.
    connect(mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { SetMode(i); });
}

void CWTBuyLots::SetSetting(dispatch::FormSetting setting, int value)
{
    // The batch form never remembers a shareholder.
    if (setting == dispatch::FormSetting::FunctionId)
        CWTBuyDlg::SetSetting(setting, value);
}

void CWTBuyLots::OnInitialUpdate()
{
    CWTBuyDlg::OnInitialUpdate();
    SetItemText(IDC_MAX_LABEL, "可买总量:");
    SetItemText(IDC_QUANTITY_LABEL, "单笔买量:");
    auto* mode = qobject_cast<QComboBox*>(item(IDC_MODE));
    int remembered = int(GetPrivateProfileIntA("OTHER", "PLFSB", 0, g_clientConfig.newmodemIni.c_str()));
    // A stored value with no matching entry falls back to the first mode.
    if (remembered < 0 || remembered >= mode->count())
        remembered = 0;
    SetMode(remembered);
}

void CWTBuyLots::SetMode(int mode)
{
    m_mode = mode;
    if (auto* combo = qobject_cast<QComboBox*>(item(IDC_MODE)); combo && combo->currentIndex() != mode) {
        // Without the block, the index change would call SetMode again through the connected
        // signal.
        combo->blockSignals(true);
        combo->setCurrentIndex(mode);
        combo->blockSignals(false);
    }
    // The start number, the count and the average serve mode 0 only.
    for (int id : {int(IDC_START), int(IDC_COUNT), int(IDC_AVERAGE), 1103, 1104, 1670})
        EnableItem(id, mode == 0);
    if (!g_clientConfig.newmodemIni.empty())
        WritePrivateProfileStringA("OTHER", "PLFSB", std::to_string(mode).c_str(), g_clientConfig.newmodemIni.c_str());
}

// With no start applied yet, every account of the market is available. The average is cleared
// because it was worked out for the previous code; start and count keep their text.
void CWTBuyLots::OnNewCode()
{
    m_marketAccounts = buyrules::AccountsOfMarket(GetMarketTypeOfCode(m_lastCode.c_str()), m_repo);
    m_available = m_marketAccounts;
    SetItemText(IDC_ACCOUNTS, std::to_string(m_marketAccounts));
    SetItemText(IDC_AVAILABLE, std::to_string(m_available));
    SetItemText(IDC_AVERAGE, {});
}

void CWTBuyLots::OnStartEdited()
{
    RestartIdleTimer();
    const std::string typed = ItemText(IDC_START);
    const long start = std::min(std::atol(typed.c_str()), long(m_marketAccounts));
    // An emptied field is left empty so that a new number can be typed; otherwise the capped
    // number is written back, which also drops leading zeros.
    if (!typed.empty())
        SetItemText(IDC_START, std::to_string(start));
    // Counts the accounts from start to the last one, both included: 10 accounts and start 4 leave
    // 7. An empty or zero start counts as 1 and leaves all 10.
    m_available = m_marketAccounts > 0 ? int(m_marketAccounts - std::max(start, 1L) + 1) : 0;
    SetItemText(IDC_AVAILABLE, std::to_string(m_available));
    const std::string count = ItemText(IDC_COUNT);
    // A later start can make the count too large, so it is lowered: a count of 9 becomes 7 in that
    // case.
    if (!count.empty() && std::atol(count.c_str()) > m_available)
        SetItemText(IDC_COUNT, std::to_string(m_available));
    UpdateAverage();
}

void CWTBuyLots::OnCountEdited()
{
    RestartIdleTimer();
    const std::string typed = ItemText(IDC_COUNT);
    if (!typed.empty()) {
        // 0 may stand while typing; CheckRange refuses it when ordering.
        const long count = std::clamp(std::atol(typed.c_str()), 0L, long(m_available));
        SetItemText(IDC_COUNT, std::to_string(count));
    }
    UpdateAverage();
}

void CWTBuyLots::UpdateAverage()
{
    const long count = std::atol(ItemText(IDC_COUNT).c_str());
    const long max = std::atol(ItemText(IDC_MAX).c_str());
    // Whole shares, rounded down: a maximum of 1000 over 3 accounts gives 333. A count of 0 skips
    // the division, and an average of 0 is shown as blank.
    const long average = count > 0 ? max / count : 0;
    SetItemText(IDC_AVERAGE, average > 0 ? std::to_string(average) : std::string());
}

// Empty fields are tested before the range, because atol reads them as 0 and they would get the
// wrong message. The bounds are the totals that OnNewCode and OnStartEdited left.
bool CWTBuyLots::CheckRange()
{
    const std::string startText = ItemText(IDC_START);
    const std::string countText = ItemText(IDC_COUNT);
    const long start = std::atol(startText.c_str());
    const long count = std::atol(countText.c_str());
    if (startText.empty())
        return FailCheck("请输入起始序号!", 64, IDC_START, false), false;
    if (start < 1 || start > m_marketAccounts)
        return FailCheck("输入的起始序号无效!", 48, IDC_START, true), false;
    if (countText.empty())
        return FailCheck("请输入帐号个数!", 64, IDC_COUNT, false), false;
    if (count < 1 || count > m_available)
        return FailCheck("输入的帐号个数无效!", 48, IDC_COUNT, true), false;
    return true;
}

void CWTBuyLots::OnOrder()
{
    RestartIdleTimer();
    if (m_busy)
        return;
    // Raised before the checks and the confirmation, so a second call in the meantime returns at
    // once.
    m_busy = true;
    if (!CheckOrderEntry("请输入下单有效日期"))
        return;
    const std::string code = Code();
    const long start = std::atol(ItemText(IDC_START).c_str());
    const long count = std::atol(ItemText(IDC_COUNT).c_str());
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    const long quantity = std::atol(ItemText(IDC_QUANTITY).c_str());
    int sentQuantity = 0, unitKind = 0;
    // The converted quantity and unit go into the orders; the typed quantity stays for the warning
    // and the confirmation text.
    buyrules::SentQuantity(quantity, m_bondFlag, m_bondUnit, sentQuantity, unitKind);
    // Warnings, then the accounts.
    g_batchLists.Clear();
    std::string warning = LimitWarning(price);
    // Only a warning, the order may still go out. A blank average reads as 0, so any positive
    // quantity brings it up.
    if (quantity > std::atol(ItemText(IDC_AVERAGE).c_str()))
        warning += "单笔买量大于平均可买,";
    if (!warning.empty())
        warning += "交易可能不会成功!";
    // A batch list holds 699 accounts: a larger run is refused, nothing is sent.
    if (count > BatchLists::kMaxAccounts) {
        char text[128];
        std::snprintf(text, sizeof(text), "一次最多只能批量买入%d个帐号!", BatchLists::kMaxAccounts);
        return FailCheck(text, 48, IDC_COUNT, true);
    }
    const std::vector<int> run = buyrules::AccountRun(GetMarketTypeOfCode(code.c_str()), int(start), int(count));
    if (run.empty())
        return FailCheck("没有找到对应股东,不能使用这种方式交易!", 48, IDC_START, true);
    // Slot 0 holds the number of accounts and the indices follow from slot 1: the run {2, 3} is
    // stored as 2, 2, 3.
    g_batchLists.selected[0] = int(run.size());
    for (size_t i = 0; i < run.size(); ++i)
        g_batchLists.selected[i + 1] = run[i];
    const char* unit = m_bondFlag ? (m_bondUnit == 1 ? "手" : "张") : "股";
    const bool three = std::strcmp(m_priceFormat, "%.3f") == 0;
    // The confirmation names the accounts found, not the number typed.
    const long found = long(run.size());
    char text[1024];
    if (m_netPrice && g_brokerSettings.GZLXXS == 1) {
        const double settle = std::atof(ItemText(IDC_SETTLE).c_str());
        std::snprintf(text, sizeof(text),
                      three ? "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.3f\r\n结算价:%.3f\r\n数量:%ld%s\r\n\r\n%s"
                            : "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.2f\r\n结算价:%.2f\r\n数量:%ld%s\r\n\r\n%s",
                      code.c_str(), m_nameReceived.c_str(), start, found, price, settle, quantity, unit,
                      warning.c_str());
    } else {
        std::snprintf(text, sizeof(text),
                      three ? "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.3f\r\n数量:%ld%s\r\n\r\n%s"
                            : "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.2f\r\n数量:%ld%s\r\n\r\n%s",
                      code.c_str(), m_nameReceived.c_str(), start, found, price, quantity, unit, warning.c_str());
    }
    int answer = 0;
    Box(text, 32, "交易确认", 1, &answer);
    if (answer != IDOK) {
        m_busy = false;
        return;
    }
    SetIdle(0);
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    EnableSendControls(0);
    // The series expects as many parts as accounts were found. With the typed count it would wait
    // for answers to orders that were never sent.
    if (!BeginSeries(int(run.size())))
        return;
    for (int index : run) {
        // Once the series has ended, no further account is ordered for.
        if (!m_series.Running())
            break;
        // A copy, so that what is selected for this code does not alter the session's list.
        ShareholderEntry entry = g_wtSession.shareholders[index];
        SelectShareholderForCode(entry, code.c_str(), m_repo);
        m_entry = entry;
        m_orderShareholder = formkit::EntryCodeText(entry);
        m_orderMarketType = entry.market;
        // Anything but a positive result counts as a failed part at once, which lets the series
        // complete without an answer for it.
        if (SendOneOrder(entry, sentQuantity, unitKind) > 0)
            m_series.Sent();
        else
            m_series.NotSent();
        // Tested after each order: a lost link stops the loop here instead of failing the
        // remaining accounts one by one.
        if (!formkit::LinkConnected()) {
            AbandonSplit();
            return;
        }
    }
    if (m_series.Running() && m_series.SentCount() == 0) {
        // Nothing went out: idle again, no report.
        AbandonSplit();
        return;
    }
    // Reached when at least one order went out or the series has already ended.
    EndSendLoop();
}

// Has to run before a form of this class is requested; each request then gets a new form, and the
// two arguments are ignored.
void RegisterBuyLotsForm()
{
    dispatch::RegisterFormFactory(dispatch::FormClass::WTBuyLots,
                                  [](int, int) -> dispatch::CFunctionForm* { return new CWTBuyLots; });
}
