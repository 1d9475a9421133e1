// The query form's funds side: the currency totals of the holdings list and
// the funds answer of the funds-and-holdings view, the timed price refresh
// that revalues each holding, and the cells typed into (the give-up
// quantity of an allotment, the cost price of a holding).
#include "trading/queries/WTQueryDlg.h"

#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

// Rewritten by each ShowCurrencyLines call from the assets of the three currencies. It is an
// estimate because the weights are fixed numbers in the code.
double g_totalAssetsEstimate = 0;

namespace {

// A figure's value is its place in FundSummary::values, where each figure takes three neighbouring
// slots, one per currency. Renumbering these moves the data for everything that reads the array
// directly, such as the list's money summary.
enum FundFigure { kBalance = 0, kAvailable = 1, kAssets = 2, kProfit = 3, kInTransit = 4 };

double& FundAt(FundSummary& s, int figure, int currency)
{
    // Profit (3) in Hong Kong dollars (2) is slot 3 * 3 + 2 = 11. Nothing is checked here, so
    // callers must have ruled out a currency outside 0 to 2, above all the -1 of
    // CurrencyOfRowMarket.
    return s.values[3 * figure + currency];
}

double FundOf(const FundSummary& s, int figure, int currency)
{
    return s.values[3 * figure + currency];
}

double FundsNumber(const COrdicom& line, int fieldId)
{
    // A field that is empty or no number reads as 0, so a caller cannot tell a missing amount from
    // a true zero.
    return std::atof(formkit::DictList::Field(line, fieldId, 198).c_str());
}

// RMB, USD, HKD by market type; -1 for a market that counts nowhere.
int CurrencyOfRowMarket(int market)
{
    switch (market) {
    case 0: case 1: case 12: return 0;
    case 3: case 13: return 1;
    case 2: case 14: return 2;
    default: return -1;
    }
}

// Red goes with a gain both in the price refresh and after a cost change. A loss is blue in the
// refresh but green after a cost change, where blue means cost and price are equal.
constexpr COLORREF kFundsRed = RGB(255, 0, 0);
constexpr COLORREF kFundsBlue = RGB(0, 0, 255);
constexpr COLORREF kFundsBlack = RGB(0, 0, 0);
constexpr COLORREF kFundsGreen = RGB(0, 128, 0);

} // namespace

std::string FormatCurrencyLine(const FundSummary& t, int currency, bool inTransit)
{
    if (currency < 0 || currency > 2)
        return std::string();
    const double balance = FundOf(t, kBalance, currency);
    const double assets = FundOf(t, kAssets, currency);
    // The market value is not stored but derived: assets 1500 with balance 1000 give 500. Assets
    // of 900 with the same balance would give -100, which is shown as 0.
    const double value = std::max(assets - balance, 0.0);
    char text[256];
    if (inTransit)
        std::snprintf(text, sizeof(text),
                      "余额:%-14.2lf 可用:%-14.2lf 在途:%-14.2lf 资产:%-14.2lf 市值:%-14.2lf 盈亏:%-14.2lf", balance,
                      FundOf(t, kAvailable, currency), FundOf(t, kInTransit, currency), assets, value,
                      FundOf(t, kProfit, currency));
    else
        std::snprintf(text, sizeof(text), "余额:%-14.2lf 可用:%-14.2lf 资产:%-14.2lf 市值:%-14.2lf 盈亏:%-14.2lf",
                      balance, FundOf(t, kAvailable, currency), assets, value, FundOf(t, kProfit, currency));
    return text;
}

// ---- totals and the funds answer ----

void CWTQueryDlg::AddRowToTotals(const COrdicom& line)
{
    // A futures account's row states its market in field 100; for other accounts it is worked out
    // from the security code in field 140.
    const int market = g_loginFacts.futuresAccount ? std::atoi(formkit::DictList::Field(line, 100, 198).c_str())
                                                   : GetMarketTypeOfCode(formkit::DictList::Field(line, 140, 198).c_str());
    const int c = CurrencyOfRowMarket(market);
    if (c < 0)
        return;
    // For this broker the holdings add nothing to the assets, because OnFundsAnswer later takes
    // the whole figure from field 310.
    const double value = g_brokerSettings.QSUID == 7 ? 0 : FundsNumber(line, 205);
    // A row with 10 in field 213 counts against the assets: a value of 5000 lowers them by 5000.
    // Its profit is still added with its own sign. OnRevalueAnswer must treat both figures in the
    // same way, or the totals drift with each refresh.
    if (std::atoi(formkit::DictList::Field(line, 213, 198).c_str()) == 10)
        FundAt(m_totals, kAssets, c) -= value;
    else
        FundAt(m_totals, kAssets, c) += value;
    FundAt(m_totals, kProfit, c) += FundsNumber(line, 204);
}

void CWTQueryDlg::OnFundsAnswer(const formkit::FormReply& r)
{
    std::string message;
    if (r.HasPayload()) {
        COrdicom rows(&g_wtDict);
        if (const int error = r.GatewayError()) {
            message = GetGatewayErrorText(error);
        } else if (!r.Open(rows, 105)) {
            message = "创建字典数据失败!";
        } else {
            // A negative index means the dictionary has no such field in this structure. The flag
            // only decides whether the currency lines carry the in-transit column; the amount is
            // read either way and is 0 when the field is missing.
            if (g_wtDict.FieldIndex(105, 280) >= 0)
                m_hasInTransit = true;
            if (rows.GetReturnNo() != 0) {
                message = formkit::RefusalReason(rows);
            } else {
                const int lines = rows.GetLineCount();
                // Lines count from 1, and a failed move ends the loop with the currencies read so
                // far kept.
                for (int l = 1; l <= lines && rows.MoveToLine(l) == 0; ++l) {
                    const std::string code = formkit::DictList::Field(rows, 132, 198);
                    const int c = std::atoi(code.c_str());
                    // A currency outside the three counts nowhere.
                    if (code.empty() || c < 0 || c > 2)
                        continue;
                    FundAt(m_totals, kBalance, c) = FundsNumber(rows, 300);
                    FundAt(m_totals, kAvailable, c) = FundsNumber(rows, 301);
                    FundAt(m_totals, kInTransit, c) = FundsNumber(rows, 280);
                    // Two of the cases overwrite the assets with a total from the answer. The last
                    // one builds on what AddRowToTotals summed, so the holdings must be in before
                    // this runs: holdings 20000, available 3000, in transit 0 and field 161 at 500
                    // give 23500. Running it twice on the same totals would count the cash twice.
                    double& assets = FundAt(m_totals, kAssets, c);
                    if (g_brokerSettings.QSUID == 7)
                        assets = FundsNumber(rows, 310);
                    else if (g_brokerSettings.MOCK)
                        assets = FundsNumber(rows, 350);
                    else
                        assets += FundAt(m_totals, kAvailable, c) + FundAt(m_totals, kInTransit, c) +
                                  FundsNumber(rows, 161);
                }
            }
        }
    }
    // Success and failure both come through here. A path that left earlier would keep the slot
    // taken and the form waiting with its buttons off.
    ReleaseRequestSlot();
    LeaveWait();
    formkit::SetFormIdle(1);
    EnableButtons(true);
    ShowCurrencyLines();
    const int kind = g_brokerSettings.QSUID;
    // These two brokers see a message even when the list has rows, and an available RMB amount of
    // 0 adds a notice of its own. That also happens after a failed answer if the amount is still
    // 0. Other brokers hear of a problem only when the list is empty.
    if (kind == 6 || kind == 9) {
        if (FundOf(m_totals, kAvailable, 0) == 0)
            message += "请银证通用户注意:若可用资金为0，请重新查询!";
        if (!message.empty())
            Box(message, 64);
    } else if (!message.empty() && m_list->GetItemCount() == 0) {
        Box(message, 64);
    }
    m_list->setFocus();
}

// The single way from m_totals to the outside: the form's three lines, the shell's summary, the
// assets estimate and the list all get their figures here. Call it after each change of the
// totals, or these will disagree.
void CWTQueryDlg::ShowCurrencyLines()
{
    static const char* const kLabels[3] = {"人民币:", "美  元:", "港  币:"};
    static const int kIds[3] = {IDC_RMB, IDC_USD, IDC_HKD};
    std::vector<std::string> summary;
    for (int c = 0; c < 3; ++c) {
        const std::string line = FormatCurrencyLine(m_totals, c, m_hasInTransit);
        // The export's texts hold 256 bytes.
        std::string text = std::string(kLabels[c]) + line;
        // 255 leaves room for the closing zero. Only the summary's text is cut; the form's item
        // gets the full line without the label.
        if (text.size() > 255)
            text.resize(255);
        summary.push_back(text);
        SetItemText(kIds[c], line);
    }
    wtshell::SetFundsSummaryLines(summary);
    // Assets of 1000 USD, 500 HKD and 2000 RMB give 9000 + 500 + 2000 = 11500.
    g_totalAssetsEstimate = FundOf(m_totals, kAssets, 1) * 9 + FundOf(m_totals, kAssets, 2) +
                            FundOf(m_totals, kAssets, 0);
    m_list->SetMoneySummary(m_totals.values);
}

// ---- the price refresh ----

void CWTQueryDlg::OnTimer(UINT_PTR id)
{
    if (id != formkit::kRevalueTimer)
        return;
    // Without a link the timer ends itself and this method does not start it again.
    if (!formkit::LinkConnected()) {
        KillTimer(formkit::kRevalueTimer);
        return;
    }
    // A hidden or locked client skips the tick but keeps the timer, so the refresh resumes with
    // the first tick after it is shown again.
    if (!formkit::ClientHiddenOrLocked())
        PostMessage(GetSafeHwnd(), formkit::kMsgRevalue, 0, 0);
}

void CWTQueryDlg::Revalue()
{
    const int rows = m_list->GetItemCount();
    // Begin stands last so that a series is opened only when the other conditions hold. Once it is
    // open, EndRevalueIfDone has to close it.
    if (m_request != 1114 || rows == 0 || !m_notWaiting || !m_series.Begin(rows))
        return;
    m_revaluing = true;
    EnterWait();
    m_rowBeingProcessed = -1;
    // Each row handled reports one outcome to m_series: not sent, skipped, or the result of its
    // send. A new branch that reports nothing would upset the count by which the series finds its
    // end.
    for (int row = 0; row < rows; ++row) {
        if (!g_linkState.request || !g_linkState.connection) {
            m_series.NotSent();
            continue;
        }
        COrdicom line(&g_wtDict);
        if (m_list->GetRowValue(row) == -1 || !OpenRowLine(row, line)) {
            m_series.Skipped();
            continue;
        }
        const std::string code = formkit::DictList::Field(line, 140, 198);
        // Subscriptions without a market value have no quote.
        if ((code.rfind("003", 0) == 0 || code.rfind("73", 0) == 0) && FundsNumber(line, 205) == 0) {
            m_series.Skipped();
            continue;
        }
        // The previous row's answer may be handled while this send waits
        // for the slot, so the row becomes current once it went out.
        const bool sent = g_linkState.request->SendQueryQuote(GetSafeHwnd(),
                                                              std::atoi(formkit::DictList::Field(line, 100, 198).c_str()),
                                                              code.c_str(), short(m_slot), 0, 0, 0) > 0;
        if (sent)
            m_rowBeingProcessed = row;
        if (!m_series.Went(sent))
            break;
    }
    // The answers may all have come during the loop, or no row may have been sent at all. No later
    // answer would then end the series, so the end is tried here as well.
    m_series.AllSent();
    EndRevalueIfDone();
}

void CWTQueryDlg::OnRevalueAnswer(const formkit::FormReply& r)
{
    // An answer that comes after the series has ended changes no figures, but its slot must still
    // be given back.
    if (!m_revaluing || !m_series.Running()) {
        ReleaseRequestSlot();
        return;
    }
    COrdicom rows(&g_wtDict);
    const int row = m_rowBeingProcessed;
    // The answer is matched to a row through m_rowBeingProcessed alone. The range test covers a
    // list that has shrunk since the send. A failure is counted too, so one bad row does not keep
    // the series open.
    if (!r.OpenFirstLine(rows, 103) || row < 0 || row >= m_list->GetItemCount()) {
        m_series.Failed();
        ReleaseRequestSlot();
        EndRevalueIfDone();
        return;
    }
    m_series.Succeeded();
    // Both values are taken out of the answer before the slot is released.
    const double price = FundsNumber(rows, 949);
    const bool subtracts = std::atoi(formkit::DictList::Field(rows, 213, 198).c_str()) == 10;
    ReleaseRequestSlot();
    const int rowValue = m_list->GetRowValue(row);
    PositionCell cells[3] = {};
    double change = 0;
    int currency = -1;
    const int sign = RevaluePositionRow(&change, &currency, rowValue, price, 3, cells);
    // The saved line keeps its value: count only what changed since the
    // last refresh of this row.
    double& applied = m_revalued[rowValue];
    const double step = change - applied;
    applied = change;
    if (currency >= 0 && currency <= 2) {
        // Same rule as in AddRowToTotals: a subtracting row moves the assets the other way, while
        // the profit follows the step.
        FundAt(m_totals, kAssets, currency) += subtracts ? -step : step;
        FundAt(m_totals, kProfit, currency) += step;
        ShowCurrencyLines();
    }
    const COLORREF colour = sign > 0 ? kFundsRed : sign < 0 ? kFundsBlue : kFundsBlack;
    // The order must match the cells filled by RevaluePositionRow: cells[0] belongs to field 203,
    // cells[1] to 205 and cells[2] to 204. The column is looked up by field, and a field without a
    // column is left out.
    static const int kFields[3] = {203, 205, 204};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < m_columns.count; ++c)
            if (m_columns.fieldIds[c] == kFields[i])
                WriteCell(row, c, cells[i].text, colour);
    }
    m_list->RedrawRow(row);
    // The group row is handed the step since the last refresh, not the full change.
    UpdateGroupRow(row, step, price);
    // Summary rows are no holdings of their own.
    while (m_rowBeingProcessed + 1 < m_list->GetItemCount() && m_list->GetRowValue(m_rowBeingProcessed + 1) == -1)
        ++m_rowBeingProcessed;
    EndRevalueIfDone();
}

// Called after the sending and after each answer of a running series, since either can come last.
// While TryEnd refuses, the form stays in its waiting state. A series no longer running goes
// straight to the cleanup.
void CWTQueryDlg::EndRevalueIfDone()
{
    if (m_series.Running() && !m_series.TryEnd())
        return;
    m_revaluing = false;
    m_rowBeingProcessed = -1;
    LeaveWait();
    EnableButtons(true);
}

void CWTQueryDlg::WriteCell(int row, int column, const std::string& gbk, COLORREF colour)
{
    const std::string shown = ConvertToBig5Text(gbk.c_str());
    m_list->SetCellText(row, column, shown.c_str(), colour, wtshell::SchemeColour(4));
    formkit::CellTexts cells(m_list->font());
    const int width = cells.Width(shown);
    // A column grows to fit its new text and does not shrink again here, so widths do not jump
    // with each price. The check against m_titleWidths keeps an unknown column away from the
    // header.
    if (column >= 0 && column < int(m_titleWidths.size()) && width > m_list->GetHeader()->GetItemWidth(column))
        m_list->SetColumnWidth(column, width);
}

// ---- cells typed into ----

void CWTQueryDlg::OpenCellEdit(int row, int column)
{
    RestartIdleTimer();
    if (row < 0 || row >= m_list->GetItemCount() || column < 0 || column >= m_columns.count)
        return;
    // m_editRow doubles as the sign that an edit is open, with -1 for none. Every refusal from
    // here on has to put it back to -1, or CommitCellEdit would write to a cell without an editor.
    m_editRow = row;
    // A summary row takes no edit.
    if (m_list->GetRowValue(row) == -1) {
        m_editRow = -1;
        return;
    }
    m_editColumn = column;
    RECT cell {};
    if (!m_list->GetCellRect(row, column, LVIR_BOUNDS, &cell)) {
        m_editRow = -1;
        return;
    }
    // The cell's rectangle is relative to the list's viewport, but the editor is placed in the
    // form, so the corner is mapped first.
    const QPoint at = m_list->viewport()->mapTo(this, QPoint(int(cell.left), int(cell.top)));
    // The editor keeps at least 8 pixels each way: a cell 5 pixels wide would otherwise leave 3.
    m_cellEdit->setGeometry(at.x() + 4, at.y() + 4, std::max(int(cell.right - cell.left) - 2, 8),
                            std::max(int(cell.bottom - cell.top) - 2, 8));
    // The cell holds the text as WriteCell converted it, so it is turned back to GBK before it
    // becomes display text.
    m_cellEdit->setText(wtshell::DisplayText(ConvertToGbkText(m_list->GetCellText(row, column).c_str())));
    m_cellEdit->show();
    m_cellEdit->setEnabled(true);
    m_cellEdit->raise();
    m_cellEdit->setFocus();
    m_cellEdit->selectAll();
}

void CWTQueryDlg::CloseCellEdit()
{
    // Reset before the editor is touched, so a commit that arrives while it is being hidden finds
    // no row and writes nothing.
    m_editRow = -1;
    if (m_cellEdit) {
        m_cellEdit->clear();
        m_cellEdit->hide();
    }
}

// Three ways to end: a give-up quantity is written to the list at once, a cost price is confirmed
// and sent to the broker, and in other cases the typed text is dropped and the editor closed.
void CWTQueryDlg::CommitCellEdit()
{
    if (m_editRow < 0 || m_editRow >= m_list->GetItemCount()) {
        CloseCellEdit();
        return;
    }
    const int row = m_editRow, column = m_editColumn;
    const std::string typed = m_cellEdit->text().toStdString();
    if (m_request == 1126) {
        // No more than the allotment holds.
        const long long most = m_list->GetRowTag(row);
        // With 500 in the row's tag, 800 becomes 500, while -3 and text that is no number become
        // 0. A negative tag is raised to 0 first because clamp needs its upper bound not below the
        // lower one.
        const long long q = std::clamp(std::atoll(typed.c_str()), 0LL, std::max(most, 0LL));
        WriteCell(row, column, std::to_string(q), kFundsBlue);
        CloseCellEdit();
        return;
    }
    if (g_brokerSettings.QSUID == 4 && m_request == 1114) {
        COrdicom line(&g_wtDict);
        if (!OpenRowLine(row, line)) {
            CloseCellEdit();
            return;
        }
        const std::string code = formkit::DictList::Field(line, 140, 198);
        const double oldCost = FundsNumber(line, 202);
        const double newCost = std::atof(typed.c_str());
        // The same number of decimals shapes the question and goes out with the request.
        // OnCostAnswer looks it up again for the cell.
        const int decimals = GetPriceDecimalsOfCode(code.c_str());
        char text[256];
        std::snprintf(text, sizeof(text),
                      decimals == 3 ? "确定要把 %s %s 的成本价从 %.3f 修改为 %.3f 吗?"
                                    : "确定要把 %s %s 的成本价从 %.2f 修改为 %.2f 吗?",
                      formkit::DictList::Field(line, 141, 198).c_str(), code.c_str(), oldCost, newCost);
        if (ShowTradeMessageBox(text, "提示", 1, 32, 0) == IDOK) {
            EnterWait();
            // Kept for OnCostAnswer, which writes this value to the cell. The editor and m_editRow
            // also stay as they are until then, as they tell which cell was meant.
            m_newCost = newCost;
            if (g_linkState.request && g_linkState.request->SendSetCostPrice(
                                           GetSafeHwnd(), formkit::DictList::Field(line, 123, 198).c_str(),
                                           code.c_str(), std::atoi(formkit::DictList::Field(line, 100, 198).c_str()),
                                           float(newCost), decimals, short(m_slot)) > 0)
                return; // the answer finishes the edit
            // Nothing was sent, so no answer will come to end the wait; it is undone here.
            LeaveWait();
            EnableButtons(true);
            Box("修改成本价失败!", 16);
        }
    }
    CloseCellEdit();
}

void CWTQueryDlg::OnCostButton()
{
    RestartIdleTimer();
    const int row = m_list->GetSelectedRow();
    if (row < 0) {
        Box("请选择要修改成本价的行,\r\n或者右键单击要修改成本价的单元格!", 64);
        return;
    }
    m_list->setFocus();
    // The focus goes to the list first and then into the editor. If the form has no valid cost
    // column, OpenCellEdit refuses it by its range check.
    OpenCellEdit(row, m_costColumn);
}

void CWTQueryDlg::OnCostAnswer(const formkit::FormReply& r)
{
    std::string text;
    bool ok = false;
    if (!r.HasPayload()) {
        text = "修改成本价失败!";
    } else if (const int error = r.GatewayError()) {
        text = std::string("修改成本价失败!") + GetGatewayErrorText(error);
    } else {
        // The cost answer's own structure when the dictionary has it.
        COrdicom rows(&g_wtDict);
        // An answer that cannot be opened as 1129 is tried as 105 as well.
        const bool opened = (g_wtDict.GetFieldNum(1129) > 0 && r.Open(rows, 1129)) || r.Open(rows, 105);
        if (!opened)
            text = "修改成本价失败!";
        else if (rows.GetReturnNo() != 0)
            text = "修改成本价失败!" + formkit::RefusalReason(rows);
        else {
            text = "修改成本价成功!";
            ok = true;
        }
    }
    ReleaseRequestSlot();
    LeaveWait();
    EnableButtons(true);
    // Read before CloseCellEdit resets it. The list may have changed while the answer was awaited,
    // so the row is checked again.
    const int row = m_editRow;
    if (ok && row >= 0 && row < m_list->GetItemCount()) {
        COrdicom line(&g_wtDict);
        const std::string code = OpenRowLine(row, line) ? formkit::DictList::Field(line, 140, 198) : std::string();
        char cost[40];
        std::snprintf(cost, sizeof(cost), GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f", m_newCost);
        const double price = m_list->GetRowExtraFloat(row);
        // The comparison uses the rounded cost as shown, not the typed one: 10.004 at two decimals
        // shows 10.00 and is blue against a price of 10.00.
        const double shown = std::atof(cost);
        const COLORREF colour = shown > price + 1e-9 ? kFundsGreen : shown < price - 1e-9 ? kFundsRed : kFundsBlue;
        WriteCell(row, m_editColumn, cost, colour);
    }
    CloseCellEdit();
    Box(text, ok ? 64 : 16);
    if (ok) {
        // The form is made idle before the start message is posted, so that it is free when the
        // message arrives.
        formkit::SetFormIdle(1);
        PostMessage(GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    }
}
