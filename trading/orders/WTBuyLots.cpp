/*
 * Buys one security for many shareholder accounts in one go, as an extension of the single-account
 * buy form. Mode 0 sends the same quantity to a run of accounts given by start number and count;
 * mode 1 lets a dialog divide a total among chosen accounts. OnOrder runs the entry checks, has
 * the mode's chooser fill two parallel vectors (account index, quantity) and the confirmation
 * text, then sends one ticket per account as a request series. g_batchLists carries the selection
 * between the dialog and the form, so it is cleared before choosing and read only afterwards.
 */
#include "trading/orders/WTBuyLots.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ini/Profile.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/transport/WtLinkState.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"

// Shared by the form and the shareholder dialog. selected[0] is the number of accounts and
// selected[1] onwards are indexes into g_wtSession.shareholders, while allotted starts at 0:
// allotted[k] belongs to selected[k + 1].
BatchLists g_batchLists;

namespace buyrules {

// Market 1 keeps a separate count for repos, so the flag matters there alone. A market type not
// listed gives 0, which leaves no account available and makes CheckRange refuse every start
// number.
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

// The start number is 1-based and counts only accounts of the wanted market, not table rows. With
// matches at rows 0, 2, 5 and 6, start 2 and count 2 give {2, 5}. The result is shorter than count
// when the matches run out, so callers must use its size.
std::vector<int> AccountRun(int marketType, int start, int count)
{
    std::vector<int> run;
    int matches = 0;
    const int n = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < n && int(run.size()) < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // An entry without a code ends the table, even when shareholderCount goes further.
        if (formkit::EntryCodeText(e).empty())
            break;
        if (e.market != marketType)
            continue;
        // The counter must advance on every match, also on those before the start, so the
        // increment belongs inside the comparison. A start of 0 behaves like 1.
        if (++matches >= start)
            run.push_back(i);
    }
    return run;
}

// The prefix decides alone: "737001" gives 1000, "600000" gives 100. Mode 1 hands the result to
// the dialog as its lot.
long BuyLotOfCode(const std::string& code)
{
    return code.rfind("737", 0) == 0 ? 1000 : 100;
}

} // namespace buyrules

CWTBuyLots::CWTBuyLots()
{
    // The batch form never remembers a shareholder.
    DropSetting(FormSetting::RememberShareholder);
    SetTitle("批 量 买 入");
    SetSeriesTexts("均量买入交易请求提交成功,成功次数%d", "均量买入交易请求提交有%d次成功.");
    // The account range takes the shareholder row and the rows below the quote.
    ShowItem(IDC_HOLDER, false);
    // Hidden and also disabled; the base form still owns the control, and the batch picks its
    // accounts without it.
    EnableItem(IDC_HOLDER, false);
    m_holderLabel->hide();
    auto label = [&](int id, const char16_t* text, int x, int y, int w) { return PlaceLabel(id, text, x, y, w); };
    auto value = [&](int id, int x, int y, int w) { return PlaceValue(id, x, y, w); };
    auto digits = [&](int id, int x, int y) { return PlaceEdit(id, x, y, 60, 4, "[0-9]*"); };
    label(0, u"批量方式:", 16, 36, 74);
    // The item order defines the mode numbers: index 0 is the equal-quantity run, index 1 the
    // choice of shareholders. The same number is stored in the profile, so reordering the items
    // would change the meaning of saved settings.
    auto* mode = Place(IDC_MODE, new QComboBox, 92, 36, 170, 22);
    mode->addItem(wtshell::DisplayText("均量买入"));
    mode->addItem(wtshell::DisplayText("选择股东"));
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
    // textEdited fires for typing only, not for text set by the program, so the handlers can write
    // corrected numbers back into their own boxes without calling themselves again.
    connect(start, &QLineEdit::textEdited, this, [this] { OnStartEdited(); });
    connect(count, &QLineEdit::textEdited, this, [this] { OnCountEdited(); });
    // Connected after the items are added: the first addItem moves the index from -1 to 0, and an
    // earlier connection would run SetMode and overwrite the remembered mode with 0.
    connect(mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { SetMode(i); });
}

void CWTBuyLots::OnInitialUpdate()
{
    CWTBuyDlg::OnInitialUpdate();
    SetItemText(IDC_MAX_LABEL, "可买总量:");
    auto* mode = qobject_cast<QComboBox*>(item(IDC_MODE));
    // A missing key reads as 0, and a stored number that matches no item also falls back to 0.
    // SetMode runs even for 0, because it sets the quantity label and the enabled state of the
    // range controls.
    int remembered = int(GetPrivateProfileIntA("OTHER", "PLFSB", 0, g_clientConfig.newmodemIni.c_str()));
    if (remembered < 0 || remembered >= mode->count())
        remembered = 0;
    SetMode(remembered);
}

// Reached both from the combo and from OnInitialUpdate. It keeps m_mode, the combo, the labels and
// the saved setting in step, so change the mode through here and not by assigning m_mode.
void CWTBuyLots::SetMode(int mode)
{
    m_mode = mode;
    // When the call comes from the program the combo still shows the old item; its signals are
    // blocked so that moving it does not enter SetMode a second time.
    if (auto* combo = qobject_cast<QComboBox*>(item(IDC_MODE)); combo && combo->currentIndex() != mode) {
        combo->blockSignals(true);
        combo->setCurrentIndex(mode);
        combo->blockSignals(false);
    }
    SetItemText(IDC_QUANTITY_LABEL, mode == 0 ? "单笔买量:" : "买入总量:");
    for (int id : {int(IDC_START), int(IDC_COUNT), int(IDC_AVERAGE), 1103, 1104, 1670})
        EnableItem(id, mode == 0);
    if (!g_clientConfig.newmodemIni.empty())
        WritePrivateProfileStringA("OTHER", "PLFSB", std::to_string(mode).c_str(), g_clientConfig.newmodemIni.c_str());
}

// The counts depend on the market of the code, so they start over with the whole market available.
// The average is blanked because it came from the previous security's maximum.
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
    // An empty box stays empty so the customer can delete and retype; otherwise the number is
    // written back capped at the account count.
    if (!typed.empty())
        SetItemText(IDC_START, std::to_string(start));
    // The start account itself is included, hence the + 1: with 10 accounts, start 4 leaves 7.
    // Empty or 0 counts as 1 here and leaves all 10; CheckRange is what refuses them at order
    // time.
    m_available = m_marketAccounts > 0 ? int(m_marketAccounts - std::max(start, 1L) + 1) : 0;
    SetItemText(IDC_AVAILABLE, std::to_string(m_available));
    const std::string count = ItemText(IDC_COUNT);
    // Moving the start up can leave too few accounts for the count already typed, so a count of 8
    // drops to 7 in the example above.
    if (!count.empty() && std::atol(count.c_str()) > m_available)
        SetItemText(IDC_COUNT, std::to_string(m_available));
    UpdateAverage();
}

void CWTBuyLots::OnCountEdited()
{
    RestartIdleTimer();
    const std::string typed = ItemText(IDC_COUNT);
    if (!typed.empty()) {
        const long count = std::clamp(std::atol(typed.c_str()), 0L, long(m_available));
        SetItemText(IDC_COUNT, std::to_string(count));
    }
    UpdateAverage();
}

// Integer division drops the remainder: a maximum of 2500 over 3 accounts shows 833. With no
// count, or a result of 0, the box is blank, which ChooseRunMode0 later reads as 0.
void CWTBuyLots::UpdateAverage()
{
    const long count = std::atol(ItemText(IDC_COUNT).c_str());
    const long max = std::atol(ItemText(IDC_MAX).c_str());
    const long average = count > 0 ? max / count : 0;
    SetItemText(IDC_AVERAGE, average > 0 ? std::to_string(average) : std::string());
}

// Mode 1 takes its accounts from the dialog and skips these checks. The start is checked before
// the count, since the available number is derived from it. The comma expressions return false
// whatever FailCheck returns.
bool CWTBuyLots::CheckRange()
{
    if (m_mode != 0)
        return true;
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

namespace {

// bondUnit counts only when bondFlag is set. The unit describes the quantity as entered, not the
// pieces SentQuantity may turn it into.
const char* LotsUnit(int bondFlag, int bondUnit)
{
    return bondFlag ? (bondUnit == 1 ? "手" : "张") : "股";
}

} // namespace

// Here quantity is per account, and each one found gets the full amount. Both false exits go
// through FailCheck first, so OnOrder simply returns.
bool CWTBuyLots::ChooseRunMode0(long quantity, std::string& warning, std::vector<int>& run,
                                std::vector<long>& quantities, std::string& text)
{
    const std::string code = Code();
    const long start = std::atol(ItemText(IDC_START).c_str());
    const long count = std::atol(ItemText(IDC_COUNT).c_str());
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    // Exceeding the average only adds a warning to the confirmation; the customer may still send.
    // A blank average reads as 0, so any positive quantity then warns.
    if (quantity > std::atol(ItemText(IDC_AVERAGE).c_str()))
        warning += "单笔买量大于平均可买,";
    if (!warning.empty())
        warning += "交易可能不会成功!";
    // A batch list holds 699 accounts: a larger run is refused, nothing is sent.
    if (count > BatchLists::kMaxAccounts) {
        char refusal[128];
        std::snprintf(refusal, sizeof(refusal), "一次最多只能批量买入%d个帐号!", BatchLists::kMaxAccounts);
        FailCheck(refusal, 48, IDC_COUNT, true);
        return false;
    }
    run = buyrules::AccountRun(GetMarketTypeOfCode(code.c_str()), int(start), int(count));
    if (run.empty()) {
        FailCheck("没有找到对应股东,不能使用这种方式交易!", 48, IDC_START, true);
        return false;
    }
    quantities.assign(run.size(), quantity);
    g_batchLists.selected[0] = int(run.size());
    for (size_t i = 0; i < run.size(); ++i)
        g_batchLists.selected[i + 1] = run[i];
    const char* unit = LotsUnit(m_bondFlag, m_bondUnit);
    const bool three = std::strcmp(m_priceFormat, "%.3f") == 0;
    // The confirmation names the accounts found, not the number typed.
    const long found = long(run.size());
    char buffer[1024];
    if (m_netPrice && g_brokerSettings.GZLXXS == 1) {
        const double settle = std::atof(ItemText(IDC_SETTLE).c_str());
        std::snprintf(buffer, sizeof(buffer),
                      three ? "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.3f\r\n结算价:%.3f\r\n数量:%ld%s\r\n\r\n%s"
                            : "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.2f\r\n结算价:%.2f\r\n数量:%ld%s\r\n\r\n%s",
                      code.c_str(), m_nameReceived.c_str(), start, found, price, settle, quantity, unit,
                      warning.c_str());
    } else {
        std::snprintf(buffer, sizeof(buffer),
                      three ? "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.3f\r\n数量:%ld%s\r\n\r\n%s"
                            : "你确定要均量买入'%s  %s'吗?\r\n起始序号:%ld\r\n帐号个数:%ld\r\n价格:%.2f\r\n数量:%ld%s\r\n\r\n%s",
                      code.c_str(), m_nameReceived.c_str(), start, found, price, quantity, unit, warning.c_str());
    }
    text = buffer;
    return true;
}

// Here quantity is the total to divide, and what goes out is what the dialog allotted. run and
// quantities are appended together, so equal positions belong to the same account.
bool CWTBuyLots::ChooseRunMode1(long quantity, std::string& warning, std::vector<int>& run,
                                std::vector<long>& quantities, std::string& text)
{
    const std::string code = Code();
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    CBatchHolderDlg dialog;
    dialog.m_code = code;
    dialog.m_total = quantity;
    dialog.m_pool = 0;
    dialog.m_buy = 1;
    dialog.m_lot = buyrules::BuyLotOfCode(code);
    dialog.m_lending = 0;
    dialog.m_maxText = ItemText(IDC_MAX);
    const int result = dialog.Run();
    const long allotted = dialog.AllottedTotal();
    // Cancelling and confirming without any allotment end the same way: one message and no order.
    if (result != IDOK || allotted < 1) {
        FailCheck("你没有选择股东,\r\n或者没有给任何一个选择的股东分配买入数量,\r\n不能用这种方式买入!", 48,
                  IDC_QUANTITY, false);
        return false;
    }
    // The count is clamped to the capacity of the lists before it is used as a loop bound, and
    // indexes outside the shareholder table are skipped.
    const int count = std::clamp(g_batchLists.selected[0], 0, BatchLists::kMaxAccounts);
    for (int k = 0; k < count; ++k) {
        const int index = g_batchLists.selected[k + 1];
        if (index < 0 || index >= std::min(g_wtSession.shareholderCount, kMaxShareholders))
            continue;
        int sent = 0, unitKind = 0;
        // Each allotment must fit once counted in pieces.
        if (!buyrules::SentQuantity(g_batchLists.allotted[k], m_bondFlag, m_bondUnit, sent, unitKind)) {
            FailCheck("输入的交易数量无效!", 48, IDC_QUANTITY, true);
            return false;
        }
        run.push_back(index);
        quantities.push_back(g_batchLists.allotted[k]);
    }
    if (run.empty()) {
        FailCheck("没有找到对应股东,不能使用这种方式交易!", 48, IDC_QUANTITY, true);
        return false;
    }
    // Compared with the allotted sum and not the typed total, because the allotted sum is what
    // would be bought.
    if (allotted > std::atol(ItemText(IDC_MAX).c_str()))
        warning += "买入总量大于最大可买,";
    if (!warning.empty())
        warning += "交易可能不会成功!";
    const char* unit = LotsUnit(m_bondFlag, m_bondUnit);
    std::string difference;
    // Tells the customer when the dialog left part of the total undistributed, for example 1000
    // entered but only 900 allotted.
    if (allotted < quantity) {
        char buffer[256];
        std::snprintf(buffer, sizeof(buffer), "\r\n预计买入%d%s,实际上对选择的股东分配了%d%s!", int(quantity), unit,
                      int(allotted), unit);
        difference = buffer;
    }
    const bool three = std::strcmp(m_priceFormat, "%.3f") == 0;
    char buffer[1024];
    if (m_netPrice && g_brokerSettings.GZLXXS == 1) {
        const double settle = std::atof(ItemText(IDC_SETTLE).c_str());
        std::snprintf(buffer, sizeof(buffer),
                      three ? "你确定要以股东批量买入'%s  %s'吗?\r\n价格:%.3f\r\n结算价:%.3f\r\n总量:%ld%s\r\n\r\n%s%s"
                            : "你确定要以股东批量买入'%s  %s'吗?\r\n价格:%.2f\r\n结算价:%.2f\r\n总量:%ld%s\r\n\r\n%s%s",
                      code.c_str(), m_nameReceived.c_str(), price, settle, allotted, unit, warning.c_str(),
                      difference.c_str());
    } else {
        std::snprintf(buffer, sizeof(buffer),
                      three ? "你确定要以股东批量买入'%s  %s'吗?\r\n价格:%.3f\r\n总量:%ld%s\r\n\r\n%s%s"
                            : "你确定要以股东批量买入'%s  %s'吗?\r\n价格:%.2f\r\n总量:%ld%s\r\n\r\n%s%s",
                      code.c_str(), m_nameReceived.c_str(), price, allotted, unit, warning.c_str(), difference.c_str());
    }
    text = buffer;
    return true;
}

// Nothing is sent until the checks, the account choice and the confirmation have all passed. From
// BeginSeries on, the series keeps count of the tickets, and the loop must end in either
// AbandonSplit or EndSendLoop.
void CWTBuyLots::OnOrder()
{
    if (!BeginOrder())
        return;
    if (!CheckOrderEntry("请输入下单有效日期"))
        return;
    const std::string code = Code();
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    const long quantity = std::atol(ItemText(IDC_QUANTITY).c_str());
    // Warnings, then the accounts.
    g_batchLists.Clear();
    // The price limit warning comes first; the chooser appends its own and builds them into the
    // confirmation text.
    std::string warning = LimitWarning(price);
    std::vector<int> run;
    std::vector<long> quantities;
    std::string text;
    const bool chosen = m_mode == 1 ? ChooseRunMode1(quantity, warning, run, quantities, text)
                                    : ChooseRunMode0(quantity, warning, run, quantities, text);
    if (!chosen)
        return;
    if (!Confirm(text, "交易确认")) {
        // Declining is not a failed check, so the busy flag has to be cleared here or the next
        // order could be held up.
        m_busy = false;
        return;
    }
    // Set again for each order, since the mode may have changed since the constructor chose the
    // texts.
    if (m_mode == 1)
        SetSeriesTexts("批量股东交易请求提交成功,成功次数%d", "批量股东交易请求提交有%d次成功.");
    else
        SetSeriesTexts("均量买入交易请求提交成功,成功次数%d", "均量买入交易请求提交有%d次成功.");
    SetIdle(0);
    if (g_clientConfig.clean)
        KillTimer(formkit::kQuoteTimer);
    EnableSendControls(0);
    if (!BeginSeries(int(run.size())))
        return;
    for (size_t k = 0; k < run.size(); ++k) {
        // The series can end while tickets are still being sent, so this is tested before each
        // account.
        if (!m_series.Running())
            break;
        // A copy, so adjusting the entry for this code leaves the session's table as it was. The
        // order members below are then set from it before the ticket is built, and name the
        // account in hand.
        ShareholderEntry entry = g_wtSession.shareholders[run[k]];
        SelectShareholderForCode(entry, code.c_str(), m_repo);
        m_entry = entry;
        m_orderShareholder = formkit::EntryCodeText(entry);
        m_orderMarketType = entry.market;
        int sentQuantity = 0, unitKind = 0;
        // Converts from entered units to what is sent: 5 units of ten go out as 50 pieces with
        // unit kind 2.
        const bool fits = buyrules::SentQuantity(quantities[k], m_bondFlag, m_bondUnit, sentQuantity, unitKind);
        // A quantity that does not fit sends no ticket but is still reported to the series, so
        // every part is accounted for as sent or not sent.
        if (fits && SendTicket(TicketFor(entry, sentQuantity, unitKind)) > 0)
            m_series.Sent();
        else
            m_series.NotSent();
        // With the link down the remaining accounts cannot be served, so the series is dropped at
        // once instead of failing one by one.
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
    EndSendLoop();
}

// Returns true when the key is used up here. The list of stops is rebuilt on each key because the
// mode decides whether the range boxes take part.
bool CWTBuyLots::OnFormKey(int id, QKeyEvent* event)
{
    const auto [key, enter, down, mock] = formkit::ReadEntryKey(*event);
    // The tab stops in their order; the range only in mode 0, the date only
    // in mock trading.
    const std::vector<int> stops = TabStops({{IDC_MODE, true}, {IDC_CODE, true}, {IDC_PRICE, true},
                                             {IDC_START, m_mode == 0}, {IDC_COUNT, m_mode == 0},
                                             {IDC_QUANTITY, true}, {IDC_DATE, mock}, {IDC_ORDER, true}});
    const auto at = std::find(stops.begin(), stops.end(), id);
    auto isEntry = [](int stop) { return stop != IDC_ORDER; };
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        TabToNext(stops, id);
        return true;
    }
    // Completes the code before the focus moves on; there is no return, so Enter continues to the
    // navigation below.
    if (enter && id == IDC_CODE)
        formkit::CompleteShortCode(*this, IDC_CODE, Code());
    if (key == Qt::Key_Up) {
        // The mode combo is reached without the extra argument that the edit boxes get. On the
        // combo itself Up moves nothing but is still used up.
        if (id == IDC_CODE)
            FocusItem(IDC_MODE);
        else if (at != stops.end() && at != stops.begin() && id != IDC_MODE && isEntry(*(at - 1)))
            FocusItem(*(at - 1), true);
        return at != stops.end();
    }
    if (!enter && key != Qt::Key_Down)
        return false;
    if (OrderOrFirstRowKey(id, enter, IDC_MODE))
        return true;
    // The last entry before the button: Enter orders straight away, while Down is swallowed so
    // that it does not step onto the button.
    if ((mock && id == IDC_DATE) || (!mock && id == IDC_QUANTITY)) {
        if (enter)
            OnOrder();
        return true;
    }
    // Steps to the following stop. From the price, mode 0 goes to the start number, mode 1
    // directly to the quantity.
    if (at != stops.end() && at + 1 != stops.end() && isEntry(*(at + 1))) {
        FocusItem(*(at + 1), true);
        return true;
    }
    return at != stops.end();
}

void RegisterBuyLotsForm()
{
    dispatch::RegisterForm<CWTBuyLots>(dispatch::FormClass::WTBuyLots);
}
