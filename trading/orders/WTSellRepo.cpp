// Repo lending from the sell form: a Shanghai repo code sold lends money.
// The labels take the lending wording, the maximum follows the funds, the
// price and the repo term, and a large order may go out in parts.
#include "trading/orders/WTSellDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/FormState.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/ShellEnv.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QLineEdit>

// Reads the term in days from a repo's display name: the first run of digits counts and whatever
// follows it is ignored. "GC007" gives 7, "GC028" gives 28, and a name without digits gives 0.
int RepoTermOfName(const std::string& name)
{
    size_t i = 0;
    while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i]))) {
        // A double-byte character holds no digit.
        i += static_cast<unsigned char>(name[i]) >= 0x81 && i + 1 < name.size() ? 2 : 1;
    }
    long term = 0;
    // The bound on term keeps a long digit run from overflowing: once the value reaches 100000 no
    // further digit is taken.
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && term < 100000; ++i)
        term = term * 10 + (name[i] - '0');
    return int(term);
}

// Computes how much the funds can lend. One unit costs 100 plus the interest over the term, and
// the quotient is cut down to a whole number. With a price of 3.6, a 7-day term and Shanghai's
// 360-day year the unit is 100 + 7 * 3.6 / 360 = 100.07, so 100000 of funds give 999, or 99 when
// counted in lots of ten. A result of -1 means that no maximum can be worked out.
long RepoMaxQuantity(double funds, double price, int termDays, bool shanghai, bool lots)
{
    if (price == 0)
        return -1;
    const double year = shanghai ? 360 : 365;
    char text[64];
    // Printing and reading back rounds the unit cost to five decimals before the division, so
    // digits beyond those cannot shift the whole-number result.
    std::snprintf(text, sizeof(text), "%.5f", termDays * price / year + 100);
    const double unit = std::atof(text);
    // A strongly negative price could bring the unit cost to zero or below, which must not reach
    // the division.
    if (unit <= 0)
        return -1;
    long most = long(funds / unit);
    if (lots)
        most /= 10;
    return most;
}

// The setting counts in steps of 10000: 5 gives parts of 50000, while 0 and negative values are
// raised to 1 and give 10000.
long RepoPartSize(int hgVol)
{
    // A setting of 0 would divide by zero and never end the split.
    return long(std::max(hgVol, 1)) * 10000L;
}

// Switches the form between selling and repo lending; a nonzero argument means back to selling.
// m_lending changes together with the labels because CalcRepoMaxQuantity tests it before it writes
// the maximum.
void CWTSellDlg::SetLendingLabels(int off)
{
    m_lending = off ? 0 : 1;
    SetItemText(IDC_MAX_LABEL, off ? "最大可卖:" : "最大可融:");
    SetItemText(IDC_QUANTITY_LABEL, off ? "卖出数量:" : "融券数量:");
    SetItemText(IDC_PRICE_LABEL, off ? "卖出价格:" : "融券价格:");
}

// Refreshes the maximum from the texts now in the price and funds fields; an empty field reads as
// 0. It must run again whenever one of these or the repo term changes.
void CWTSellDlg::CalcRepoMaxQuantity()
{
    if (!m_lending || IsLendingMode())
        return;
    const double price = std::atof(ItemText(IDC_PRICE).c_str());
    const double funds = std::atof(ItemText(IDC_FUNDS).c_str());
    const long most = RepoMaxQuantity(funds, price, m_repoTerm, GetExchangeOfCode(Code().c_str()) == 1,
                                      m_bondFlag && m_bondUnit == 1);
    // Without a usable price the result is -1 and the field keeps what it showed.
    if (most >= 0)
        SetItemText(IDC_MAX, std::to_string(most));
}

// Sends one large lending quantity as several orders, none above the limit. The limit both divides
// and steps the loop, so it must be positive; RepoPartSize gives at least 10000. OnSplitAnswer
// counts the answers, and whichever side sees the series end calls FinishSplit.
void CWTSellDlg::SendRepoSplit(long quantity, double price, const char* date, long limit)
{
    // Rounds up so that a remainder gets an order of its own: 250000 with a limit of 100000 gives
    // 3 parts of 100000, 100000 and 50000.
    const long parts = (quantity + limit - 1) / limit;
    m_splitReason.clear();
    if (!m_series.Begin(int(parts))) {
        SetInputReady(true);
        EnableOrderControls(true);
        Box("自动分仓融券交易请求提交不成功!", 48);
        m_busy = false;
        return;
    }
    m_splitting = true;
    const std::string code = Code();
    long remaining = quantity;
    while (remaining > 0 && m_series.Running()) {
        long part = std::min(remaining, limit);
        // Taken off before the conversion below, because remaining is in the unit of the entry and
        // not in the unit of the order.
        remaining -= part;
        int unit = m_bondFlag ? m_bondUnit : 0;
        // With bond unit 1 the order goes out in unit 2 with ten times the number: 50 entered
        // becomes 500.
        if (m_bondFlag && m_bondUnit == 1) {
            part *= 10;
            unit = 2;
        }
        const OrderTicket ticket {code, m_orderMarketType, m_orderShareholder, float(price), int(part), 1, unit, date};
        if (g_linkState.request && g_linkState.request->SendOrder(GetSafeHwnd(), ticket, short(m_functionId)) > 0)
            m_series.Sent();
        else
            m_series.NotSent();
        if (!g_linkState.connection) {
            // The link is gone: what came back is all there will be.
            m_busy = false;
            m_series.Abandon();
            break;
        }
    }
    m_series.AllSent();
    // Not one part went out, so no answer will come to end the series. It is given up here, the
    // form is unlocked and one message replaces the summary.
    if (m_series.Running() && m_series.SentCount() == 0) {
        m_series.Abandon();
        m_splitting = false;
        SetInputReady(true);
        EnableOrderControls(true);
        ReleaseRequestSlot();
        Box("自动分仓融券交易请求提交不成功!", 48);
        m_busy = false;
        return;
    }
    // The last result may already be counted when the loop ends; then no later answer would
    // trigger the summary, so the end is tested here as well as in OnSplitAnswer.
    if (!m_series.Running() || m_series.TryEnd())
        FinishSplit();
}

// Takes the answer to one part. Only a readable answer with return number 0 counts as a success. A
// success leaves m_splitReason alone, so the reason of an earlier failure is still there for the
// summary.
void CWTSellDlg::OnSplitAnswer(const formkit::FormReply& r)
{
    COrdicom rows(&g_wtDict);
    bool ok = false;
    if (!r.HasPayload()) {
        // An empty answer brings no reason, and clearing the old one keeps the summary from
        // blaming this failure on another part's text.
        m_splitReason.clear();
    } else if (const int error = r.GatewayError()) {
        m_splitReason = GetGatewayErrorText(error);
    } else if (!r.Open(rows, 203)) {
        m_splitReason = "创建字典数据错误,建议立刻查询当日委托!";
    } else if (rows.GetReturnNo() != 0) {
        m_splitReason = formkit::RefusalReason(rows);
    } else {
        ok = true;
        if (g_tradeSettings.saveWtInfo && rows.MoveToLine(1) == 0) {
            char error[100] = {};
            AppendOrderLog(formkit::DictList::Field(rows, 146).c_str(), 0, error);
        }
    }
    // Released before the check for a running series, so an answer that arrives after the split
    // was given up still frees the slot.
    ReleaseRequestSlot();
    if (!m_series.Running())
        return;
    m_series.Counted(ok);
    if (m_series.TryEnd())
        FinishSplit();
}

// Ends the split: reports the result, unlocks the form and refreshes funds and list. With 3 parts
// and 2 successes, failed is 1 and the warning names the 2 that went through.
void CWTSellDlg::FinishSplit()
{
    // The counts are read before Abandon gives up the series they belong to.
    const int succeeded = m_series.SucceededCount();
    const int failed = m_series.Parts() - succeeded;
    m_series.Abandon();
    m_splitting = false;
    SetInputReady(true);
    char text[512];
    if (failed > 0) {
        std::snprintf(text, sizeof(text), "自动分仓融券交易请求提交有%d次成功.", succeeded);
        std::string message = text;
        if (!m_splitReason.empty())
            message += formkit::BrokerJoint("\r\n\r\n证券系统返回的原因:", ",\r\n\r\n") + m_splitReason;
        Box(message, 48, "提示");
    } else {
        std::snprintf(text, sizeof(text), "自动分仓融券交易请求提交成功,成功次数%d", succeeded);
        Box(text, 64, "提交成功");
    }
    // The entry is cleared only when every part succeeded and the clean setting is on. Otherwise
    // it stays, with the focus on the quantity, so that the user can change it and try again.
    if (failed > 0 || !g_clientConfig.clean) {
        m_busy = false;
        FocusItem(IDC_QUANTITY, true);
    } else {
        ClearEntry(0, 1);
    }
    EnableOrderControls(true);
    QueryFundsAfterOrder();
    formkit::SetFormIdle(0);
    formkit::Shell().listFillBlocked = 1;
    RefreshList();
}

// ---- securities lending of mock trading ----

double (&CWTSellDlg::CachedFundsByCurrency())[3]
{
    // Shared by all forms of this class and kept for the whole run, indexed by currency number 0
    // to 2. The reference returned lets OnLendingFundsAnswer write into it directly.
    static double funds[3] = {};
    return funds;
}

// Relabels the sell form for lending. The two contract functions, 3059 for renewal and 3060 for
// return, use the holder combo as a contract list and lock code, price and quantity, since
// ChooseContract fills them. Function 3058 keeps the code and quantity entry and locks only the
// price.
void CWTSellDlg::SetUpLendingMode()
{
    auto* periods = static_cast<QComboBox*>(item(IDC_PERIOD));
    periods->clear();
    for (int days : {6, 12, 28, 40, 80})
        periods->addItem(wtshell::DisplayText(std::to_string(days) + "天"), days);
    periods->setCurrentIndex(0);
    ShowItem(IDC_PERIOD, true);
    // A return sends no period, so the box only displays the contract's own.
    EnableItem(IDC_PERIOD, m_functionId != 3060);
    ShowItem(IDC_DATE, false);
    EnableItem(IDC_DATE, false);
    if (IsContractMode()) {
        // The quantity edit shows the contract's end date.
        m_quantity->setMaxLength(20);
        EnableItem(IDC_QUANTITY, false);
        m_quantity->resize(m_code->width(), m_quantity->height());
        for (int id : {int(IDC_QUANTITY_SPIN), int(IDC_QUANTITY_UNIT), int(IDC_MAX_UNIT)})
            ShowItem(id, false);
        EnableItem(IDC_CODE, false);
        SetItemText(IDC_HOLDER_LABEL, "合同列表:");
        SetItemText(IDC_PRICE_LABEL, "融券价格:");
        SetItemText(IDC_MAX_LABEL, "融券数量:");
        SetItemText(IDC_FUNDS_LABEL, "总资产:");
        SetItemText(IDC_QUANTITY_LABEL, "终止日期:");
        SetItemText(IDC_DATE_LABEL, m_functionId == 3060 ? "融券周期:" : "展期周期:");
        SetItemText(IDC_ORDER, m_functionId == 3060 ? "还  券" : "展  期");
        EnableItem(IDC_PRICE, false);
        ShowItem(IDC_PRICE_SPIN, false);
        EnableItem(IDC_PRICE_SPIN, false);
        m_holderCombo->clear();
        return;
    }
    if (m_functionId != 3058)
        return;
    SetItemText(IDC_PRICE_LABEL, "融券价格:");
    SetItemText(IDC_FUNDS_LABEL, "总资产:");
    SetItemText(IDC_MAX_LABEL, "最大可融:");
    SetItemText(IDC_QUANTITY_LABEL, "融券数量:");
    SetItemText(IDC_DATE_LABEL, "融券周期:");
    SetItemText(IDC_ORDER, "融  券");
    EnableItem(IDC_PRICE, false);
    m_price->resize(m_code->width(), m_price->height());
    ShowItem(IDC_PRICE_SPIN, false);
    EnableItem(IDC_PRICE_SPIN, false);
}

// The chosen period in days, or 0 when nothing is selected; SendReturnOrRenew takes 0 as "not
// chosen".
int CWTSellDlg::LendingPeriod() const
{
    const auto* periods = static_cast<QComboBox*>(item(IDC_PERIOD));
    return periods && periods->currentIndex() >= 0 ? periods->currentData().toInt() : 0;
}

bool CWTSellDlg::AskLendingFunds()
{
    return g_linkState.request &&
           g_linkState.request->SendQueryFunds(GetSafeHwnd(), m_orderMarketType, m_orderShareholder.c_str(), -1,
                                               short(m_functionId), 0, 0, 0) > 0;
}

// Stores the amount of each known currency and shows the one that belongs to the order's market
// type. A failed answer leaves the stored and the shown amounts as they were.
void CWTSellDlg::OnLendingFundsAnswer(const formkit::FormReply& r)
{
    COrdicom rows(&g_wtDict);
    double (&funds)[3] = CachedFundsByCurrency();
    if (r.HasPayload() && r.GatewayError() == 0 && r.Open(rows, 105) && rows.GetReturnNo() == 0) {
        const int mine = GetCurrencyOfMarketType(m_orderMarketType);
        const int lines = rows.GetLineCount();
        for (int l = 1; l <= lines && rows.MoveToLine(l) == 0; ++l) {
            const std::string currency = formkit::DictList::Field(rows, 132);
            const int c = std::atoi(currency.c_str());
            // Only the three known currencies are kept.
            if (currency.empty() || c < 0 || c > 2)
                continue;
            funds[c] = std::atof(formkit::DictList::Field(rows, 350).c_str());
            if (c == mine)
                SetItemText(IDC_FUNDS, formkit::DictList::Field(rows, 350));
        }
    }
    // Runs after a failed answer too: the slot is freed, quotes start again and the form is
    // unlocked, so missing funds do not leave it blocked.
    ReleaseRequestSlot();
    SendMessage(GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    SetTimer(formkit::kQuoteTimer, UINT(g_tradeSettings.quoteSeconds * 1000));
    SetInputReady(true);
    EnableOrderControls(true);
}

// Shows what the funds can borrow at the last price, cut down to whole ten thousands: 1000000 at
// 7.5 gives 133333, shown as 130000. The test is written as !(last > 0) so that a price that is
// not a number is refused as well as zero.
void CWTSellDlg::ShowLendingMaximum(float last)
{
    if (m_functionId != 3058 || !(last > 0))
        return;
    const double funds = std::atof(ItemText(IDC_FUNDS).c_str());
    const long most = long(funds / last) / 10000 * 10000;
    SetItemText(IDC_MAX, std::to_string(most));
}

// The request takes the quantity in ten thousands, so 130000 goes out as 13 and a remainder below
// 10000 is dropped. If the request goes out, nothing is unlocked here; only a failed send gives
// the form back at once.
void CWTSellDlg::SendLendingOrder(long quantity)
{
    const std::string code = Code();
    const std::string shown = ItemText(IDC_NAME);
    const int sent = g_linkState.request
                         ? g_linkState.request->SendShortSell(GetSafeHwnd(), 0, m_orderMarketType, code.c_str(),
                                                              int(quantity / 10000), shown.c_str(), short(m_functionId),
                                                              LendingPeriod())
                         : 0;
    if (sent <= 0) {
        SetInputReady(true);
        Box("融券交易请求提交不成功!", 48);
        EnableOrderControls(true);
        m_busy = false;
    }
}

// ---- return and renewal of a lending contract ----

void SplitContractEntry(const std::string& entry, std::string& contract, std::string& code)
{
    const size_t comma = entry.find(',');
    contract = comma == std::string::npos ? entry : entry.substr(0, comma);
    code = comma == std::string::npos ? std::string() : entry.substr(comma + 1);
}

// Rebuilds the contract list from the holdings. m_contracts and the combo must keep the same
// order, because a combo index is used directly as an index into m_contracts.
void CWTSellDlg::FillContracts()
{
    // The old choice is remembered by its text, since its position may differ after the refresh.
    const std::string previous =
        m_holderCombo->currentIndex() >= 0 && size_t(m_holderCombo->currentIndex()) < m_contracts.size()
            ? m_contracts[size_t(m_holderCombo->currentIndex())]
            : std::string();
    std::vector<std::string> entries;
    std::vector<int> periods;
    m_holdings.ForEachLine([&](const COrdicom& line, int) {
        entries.push_back(formkit::DictList::Field(line, 377) + "," + formkit::DictList::Field(line, 140));
        periods.push_back(std::atoi(formkit::DictList::Field(line, 372).c_str()));
        return true;
    });
    {
        // Clearing and refilling would otherwise report index changes while combo and m_contracts
        // do not match.
        const QSignalBlocker block(m_holderCombo);
        m_holderCombo->clear();
        for (size_t i = 0; i < entries.size(); ++i)
            m_holderCombo->addItem(wtshell::DisplayText(entries[i]), periods[i]);
        m_contracts = entries;
        const auto kept = std::find(entries.begin(), entries.end(), previous);
        m_holderCombo->setCurrentIndex(kept != entries.end() ? int(kept - entries.begin()) : entries.empty() ? -1 : 0);
        if (kept != entries.end() && !previous.empty())
            return; // the previous choice stays
    }
    if (!entries.empty())
        ChooseContract(0);
}

// Shows one contract: its code is looked up, then the matching holdings line fills name, end date,
// price and quantity. An index outside the list changes nothing.
void CWTSellDlg::ChooseContract(int index)
{
    if (index < 0 || size_t(index) >= m_contracts.size())
        return;
    if (m_holderCombo->currentIndex() != index) {
        const QSignalBlocker block(m_holderCombo);
        m_holderCombo->setCurrentIndex(index);
    }
    std::string contract, code;
    SplitContractEntry(m_contracts[size_t(index)], contract, code);
    SetItemText(IDC_CODE, code);
    LookupCode();
    bool found = false;
    m_holdings.ForEachLine([&](const COrdicom& line, int) {
        if (formkit::DictList::Field(line, 377) != contract)
            return true;
        found = true;
        SetItemText(IDC_NAME, formkit::DictList::Field(line, 141));
        const int end = std::atoi(formkit::DictList::Field(line, 127).c_str());
        char date[40];
        // The date is a number in the form yyyymmdd: 20301231 splits into 2030, 12 and 31.
        std::snprintf(date, sizeof(date), "%04d年%d月%d日", end / 10000, end / 100 % 100, end % 100);
        SetItemText(IDC_QUANTITY, date);
        SetItemText(IDC_PRICE, formkit::DictList::Field(line, 371));
        SetItemText(IDC_MAX, formkit::DictList::Field(line, 370));
        return false;
    });
    if (found && m_functionId == 3060) {
        auto* periods = static_cast<QComboBox*>(item(IDC_PERIOD));
        // A period that is not among the offered ones leaves the box as it was.
        const int at = periods->findData(m_holderCombo->itemData(index).toInt());
        if (at >= 0)
            periods->setCurrentIndex(at);
    }
}

// Sends a return (3060) or a renewal (3059) of the chosen contract after a confirmation. Each way
// out before the request clears m_busy; otherwise the next press of the button would find the form
// still busy.
void CWTSellDlg::SendReturnOrRenew()
{
    const bool renew = m_functionId == 3059;
    const int index = m_holderCombo->currentIndex();
    if (index < 0 || size_t(index) >= m_contracts.size()) {
        Box("请选择合同号!", 64);
        FocusItem(IDC_HOLDER);
        m_busy = false;
        return;
    }
    if (renew && LendingPeriod() == 0) {
        Box("请选择展期周期!", 64);
        FocusItem(IDC_PERIOD);
        m_busy = false;
        return;
    }
    const int period = renew ? LendingPeriod() : 0;
    const std::string& entry = m_contracts[size_t(index)];
    char text[512];
    if (renew)
        std::snprintf(text, sizeof(text), "你确定要对合同 %s 展期吗?\r\n\r\n周期: %d天", entry.c_str(), period);
    else
        std::snprintf(text, sizeof(text), "你确定要对合同 %s 还券吗?", entry.c_str());
    if (!Confirm(text)) {
        m_busy = false;
        return;
    }
    EnableOrderControls(false);
    SetInputReady(false);
    std::string contract, code;
    SplitContractEntry(entry, contract, code);
    // At most 19 characters, cut at a whole one.
    contract = CutAtWholeCharacter(contract, 19);
    if (!g_linkState.request || g_linkState.request->SendReturnOrExsolvLending(
                                    GetSafeHwnd(), renew ? 2 : 1, contract.c_str(), period, short(m_functionId)) <= 0) {
        EnableOrderControls(true);
        SetInputReady(true);
        Box(std::string(renew ? "展期" : "还券") + "请求提交不成功!", 64);
        m_busy = false;
    }
}

// Reports the answer to a return or renewal. With no payload or a gateway error it stops after
// unlocking the form; any other answer, even a refusal, also refreshes the list.
void CWTSellDlg::OnReturnOrRenewAnswer(const formkit::FormReply& r)
{
    const bool renew = m_functionId == 3059;
    const std::string what = renew ? "展期" : "还券";
    SetInputReady(true);
    if (!r.HasPayload()) {
        Box(what + "交易请求提交不成功!", 48);
        EnableOrderControls(true);
        m_busy = false;
        return;
    }
    if (const int error = r.GatewayError()) {
        Box(what + "交易请求提交不成功!" + GetGatewayErrorText(error), 64);
        ReleaseRequestSlot();
        EnableOrderControls(true);
        m_busy = false;
        return;
    }
    COrdicom rows(&g_wtDict);
    bool ok = false;
    if (!r.Open(rows, 5007)) {
        Box("创建字典数据错误,建议立刻查询当日委托!", 64);
    } else if (rows.GetReturnNo() != 0) {
        Box(what + "请求提交不成功!" + formkit::BrokerJoint("证券系统返回的原因:\r\n", "") +
                formkit::RefusalReason(rows),
            48);
    } else {
        ok = true;
        Box(what + "交易请求提交成功!", 48);
    }
    ReleaseRequestSlot();
    EnableOrderControls(true);
    // Only an accepted request may clear the entry; after a failure the chosen contract stays for
    // another try.
    if (ok && g_clientConfig.clean)
        ClearEntry(0, 1);
    else
        m_busy = false;
    formkit::SetFormIdle(0);
    formkit::Shell().listFillBlocked = 1;
    RefreshList();
}
