// The query form's grouped summary: rows that sum the listed lines by the
// chosen group columns (prices averaged by quantity), or one total row of
// the chosen value columns.
#include "trading/formkit/FormText.h"
#include "trading/queries/WTQueryDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "outside/ordicom/Ordicom.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/shell/controls/ListDialogs.h"
#include "trading/link/TradeText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

// Blue is for cells of group columns and black for the other cells and for results worked out from
// several lines; AddSummaryRows decides cell by cell.
constexpr COLORREF kSummaryBlue = RGB(0, 0, 255);
constexpr COLORREF kSummaryBlack = RGB(0, 0, 0);
// Size of one column's slot in the scratch buffer of AddSummaryRows. Values are cut to 98 bytes,
// so a slot ends in at least two zero bytes.
constexpr int kGroupValueBytes = 100;

bool SummaryIsAny(int v, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// One chosen column from this set makes AddSummaryRows build a row for each distinct group key;
// with none of them, the chosen columns are totalled into a single row.
bool IsIdentifyingField(int id)
{
    return SummaryIsAny(id, {100, 101, 123, 124, 140, 141, 402, 403, 417, 442});
}

// Added with atoll and written without decimals. 144, 152 and 201 are also the quantities in
// kAveraged, so a quantity column is summed itself besides weighting its price.
bool IsIntegerSumField(int id)
{
    return SummaryIsAny(id, {98, 144, 152, 160, 162, 172, 174, 175, 200, 201, 215, 404, 410, 413, 415, 421, 422, 438,
                             439, 440, 441});
}

// Added with atof and written with two decimals. The set shares no id with the integer set or the
// averaged prices; AddSummaryRows tests integer, decimal and average in that order, so an id in
// two sets would take the first.
bool IsDecimalSumField(int id)
{
    return SummaryIsAny(id, {154, 204, 205, 206, 207, 209, 210, 212, 300, 301, 302, 303, 304, 350, 351, 405, 416,
                             419, 420, 432, 433, 434, 435, 436, 437});
}

// The averaged prices, their quantity fields and their running-sum slots.
struct AveragedPrice {
    int price, quantity;
};
// The position here is also the index into Group::quantity and Group::amount and the slot of the
// row's stored sums, so reordering the pairs moves all three.
constexpr AveragedPrice kAveraged[3] = {{145, 144}, {153, 152}, {202, 201}};

int AveragedSlot(int priceField)
{
    for (int k = 0; k < 3; ++k)
        if (kAveraged[k].price == priceField)
            return k;
    return -1;
}

// A cut at a whole character.
std::string SummaryCut(const std::string& gbk, size_t most)
{
    const int n = int(gbk.size());
    int end = 0;
    // Stops before the character that would pass the limit: with 98 allowed, 97 single bytes
    // followed by a two-byte character give 97 bytes, not half a character. A step of zero or less
    // also ends the cut.
    while (end < n) {
        const int step = plat::CharBytes(CP_GBK, gbk.c_str() + end, n - end);
        if (step <= 0 || size_t(end + step) > most)
            break;
        end += step;
    }
    return gbk.substr(0, size_t(end));
}

} // namespace

// Without a dialog provider the answer is IDCANCEL, so the conditions path of OpenSummary leaves
// the columns as they were.
int CWTQueryDlg::RunSummaryDialog(CChoiceListDlg& dlg)
{
    ListDialogs* dialogs = ListDialogsOrTrace("summary conditions");
    return dialogs ? dialogs->SummaryConditions(dlg) : IDCANCEL;
}

int CWTQueryDlg::ColumnOfFieldId(int fieldId) const
{
    for (int i = 0; i < m_columns.count; ++i)
        if (m_columns.fieldIds[i] == fieldId)
            return i;
    return -1;
}

// Sets the summary conditions, either fixed ones (quick) or those confirmed in the dialog, then
// refills the list from the replies already held. Does nothing while the list is empty or a
// request or fill is under way.
void CWTQueryDlg::OpenSummary(bool quick)
{
    RestartIdleTimer();
    if (m_list->GetItemCount() == 0 || !formkit::FormIdle() || !m_notWaiting)
        return;
    CChoiceListDlg dlg(this);
    dlg.functionNumber = m_request;
    if (quick) {
        g_querySummaryDisplay = 1;
        SetItemText(IDC_REFRESH, "显示明细");
        // Works on a copy of the current columns. m_savedColumns is not touched, so the conditions
        // dialog next opens with the conditions last confirmed there.
        SummaryConditionBlock b = m_columns;
        int n = 0;
        // Fields the current list lacks are skipped, so between none and four columns are chosen,
        // packed from index 0.
        for (int id : {101, 140, 141, 949}) {
            const int c = ColumnOfFieldId(id);
            if (c >= 0)
                b.chosen[n++] = c;
        }
        b.chosenCount = n;
        b.pairFlag = 1;
        b.onlySummaryRows = 1;
        dlg.block = b;
        RunSummaryDialog(dlg); // closes at once
        // Takes the block prepared above, not dlg.block, and ignores the dialog's result: the
        // quick summary goes ahead whatever the dialog returns.
        m_columns = b;
        m_valueGrouping = false;
    } else {
        dlg.block = m_savedColumns;
        // Cancelling returns before the display flag, the button text or the columns change.
        if (RunSummaryDialog(dlg) != IDOK)
            return;
        g_querySummaryDisplay = 0;
        SetItemText(IDC_REFRESH, "刷新");
        m_columns = dlg.block;
        m_savedColumns = dlg.block;
    }
    formkit::FormShellState& shell = formkit::Shell();
    // The block on filling is lifted only for this one fill. The form is marked busy meanwhile, so
    // another OpenSummary stops at its first check; both states are put back below.
    shell.listFillBlocked = 0;
    formkit::SetFormIdle(0);
    EnableButtons(false);
    EnterWait();
    FillList(formkit::MarketFilter(), 1);
    EnableButtons(true);
    LeaveWait();
    shell.listFillBlocked = 1;
    formkit::SetFormIdle(1);
}

// Appends the summary rows below what the list already holds. It settles the group columns, walks
// the reply lines that pass the same market and code filter, gathers them into Group records, and
// only then writes rows. widths is raised where a text is wider, never lowered, and needs an entry
// for column 0.
void CWTQueryDlg::AddSummaryRows(int market, const std::string& codeBox, COLORREF back, std::vector<int>& widths)
{
    SummaryConditionBlock& b = m_columns;
    b.chosenCount = std::clamp(int(b.chosenCount), 0, SummaryConditionBlock::kMax);
    const int columns = std::clamp(int(b.count), 0, SummaryConditionBlock::kMax);
    // With m_groupPreset set, the caller's m_valueGrouping and chosen columns stand; otherwise the
    // mode is worked out afresh on each fill.
    if (!m_groupPreset) {
        bool identifying = false;
        for (int g = 0; g < b.chosenCount; ++g)
            if (b.chosen[g] >= 0 && b.chosen[g] < columns)
                identifying = identifying || IsIdentifyingField(b.fieldIds[b.chosen[g]]);
        m_valueGrouping = !identifying;
        // This setting overrides the user's choice: every column except fields 306 and 131 is
        // chosen and totalled into one row, and the detail rows stay.
        if (g_brokerSettings.QSUID == 12) {
            int n = 0;
            for (int c = 0; c < columns; ++c)
                if (b.fieldIds[c] != 306 && b.fieldIds[c] != 131)
                    b.chosen[n++] = c;
            b.chosenCount = n;
            m_valueGrouping = true;
            b.onlySummaryRows = 0;
        }
    }
    // Indexes out of range and repeated columns are dropped, so each column enters the key once,
    // in the order chosen.
    std::vector<bool> isGroup(static_cast<size_t>(columns), false);
    std::vector<int> groups;
    for (int g = 0; g < b.chosenCount; ++g)
        if (b.chosen[g] >= 0 && b.chosen[g] < columns && !isGroup[size_t(b.chosen[g])]) {
            isGroup[size_t(b.chosen[g])] = true;
            groups.push_back(b.chosen[g]);
        }
    if (groups.empty())
        return;
    // Scratch space inside the block, one slot per column, overwritten for each line. A new Group
    // reads its group texts from here, so the slots must be filled before it is created.
    char* const values = reinterpret_cast<char*>(b.reserved); // 30 x 100 bytes
    const bool pair = b.pairFlag != 0;
    formkit::CellTexts cells(m_list->font());

    // A summary row while the lines are walked: its texts (GBK), its sums
    // and the running quantity and price x quantity of each averaged price.
    enum class Sum : uint8_t { None, Integer, Decimal, Average, Emptied };
    struct Group {
        std::vector<std::string> texts;
        std::vector<long long> ints;
        std::vector<double> decimals;
        std::vector<Sum> sums;
        double quantity[3] = {}, amount[3] = {};
        std::string code;
    };
    std::vector<Group> found;
    // Summary rows by the display texts of their group values (every line
    // looks its row up instead of searching the rows before it).
    std::unordered_map<std::string, size_t> groupOfKey;
    // The give-up column has an id of its own but takes its value from field 172.
    auto lineValue = [&](const COrdicom& line, int column) {
        const int id = b.fieldIds[column];
        return formkit::DictList::Field(line, id == kGiveUpColumnId ? 172 : id, 198);
    };
    std::string key;
    // Summaries walk the main list of parts only.
    for (const ReplyPartNode* node = &g_replyParts; node && node->payload; node = node->next) {
        // A part whose structure cannot be read is skipped and the walk goes on with the next one.
        // Lines are counted from 1.
        COrdicom line(&g_wtDict);
        if (line.CreateStruct(ReplyStructure(), node->payload, node->length) != 0)
            continue;
        const int lines = line.GetLineCount();
        for (int l = 1; l <= lines && line.MoveToLine(l) == 0; ++l) {
            if (!RowPasses(line, market, codeBox))
                continue;
            key.clear();
            for (int c : groups) {
                const int id = b.fieldIds[c];
                std::string v;
                if (id == kRankColumnId && m_request == 5000) {
                    // The rank the detail row of the same field 121 got.
                    const std::string ref = formkit::DictList::Field(line, 121, 198);
                    // Rows with value -1 are summary rows and have no rank of their own. In a
                    // detail row the aux number names the column to compare with field 121;
                    // without a match the rank stays empty.
                    for (int r = 0; r < m_list->GetItemCount(); ++r)
                        if (m_list->GetRowValue(r) != -1 && m_list->GetRowAux(r) >= 0 &&
                            m_list->GetCellText(r, m_list->GetRowAux(r)) == ref) {
                            v = m_list->GetCellText(r, 0); // digits
                            break;
                        }
                } else if (id != kRankColumnId) {
                    v = lineValue(line, c);
                }
                v = SummaryCut(v, kGroupValueBytes - 2);
                std::memset(values + kGroupValueBytes * c, 0, kGroupValueBytes);
                std::memcpy(values + kGroupValueBytes * c, v.data(), v.size());
                // The key is built from display texts, so raw values that look the same in the
                // list fall into one row. The separator keeps "ab","c" apart from "a","bc".
                key += cells.Shown(FormatFieldValue(id, v.c_str()));
                key += '\x1f';
            }
            const std::string code = formkit::DictList::Field(line, 140, 198);
            size_t at = found.size();
            // In value mode the key is ignored: the first passing line creates row 0 and all later
            // ones are added to it.
            if (m_valueGrouping) {
                at = found.empty() ? found.size() : 0;
            } else if (const auto it = groupOfKey.find(key); it != groupOfKey.end()) {
                at = it->second;
            }
            if (at == found.size()) {
                // A new summary row from this line.
                Group g;
                g.texts.resize(size_t(columns));
                g.ints.assign(size_t(columns), 0);
                g.decimals.assign(size_t(columns), 0);
                g.sums.assign(size_t(columns), Sum::None);
                for (int c = 0; c < columns; ++c) {
                    const int id = b.fieldIds[c];
                    std::string& t = g.texts[size_t(c)];
                    if (isGroup[size_t(c)]) {
                        t = FormatFieldValue(id, values + kGroupValueBytes * c);
                    } else if (!m_valueGrouping) {
                        // Every summed field starts from this line's value.
                        const bool summed = IsNumericFieldId(id) || IsIntegerSumField(id) || IsDecimalSumField(id);
                        // Without the pair flag an averaged price is left blank, since no weighted
                        // mean will be kept for it.
                        if (summed && (pair || AveragedSlot(id) < 0))
                            t = FormatFieldValue(id, lineValue(line, c).c_str());
                    }
                    // In the total row these fields start blank unless they stand in the first
                    // column; a single line's price is not shown as if it were the total's.
                    if (m_valueGrouping && c > 0 && SummaryIsAny(id, {145, 146, 153, 155, 202, 949}))
                        t.clear();
                    // The sums start from the text just set, and an empty text counts as 0.
                    // Quantities 100 and 200 thus begin at 100 and reach 300 with the second line.
                    g.ints[size_t(c)] = std::atoll(t.c_str());
                    g.decimals[size_t(c)] = std::atof(t.c_str());
                }
                // Quantity and price x quantity start from the line's raw fields, even if the
                // quantity is not among the shown columns.
                if (pair)
                    for (int k = 0; k < 3; ++k) {
                        const double q = std::atof(formkit::DictList::Field(line, kAveraged[k].quantity, 198).c_str());
                        g.quantity[k] = q;
                        g.amount[k] = std::atof(formkit::DictList::Field(line, kAveraged[k].price, 198).c_str()) * q;
                    }
                g.code = code;
                found.push_back(std::move(g));
                if (!m_valueGrouping)
                    groupOfKey.emplace(key, at);
                // The new row already holds this line's values; going on to the adding step would
                // count them twice.
                continue;
            }
            // Add the line into its summary row.
            Group& g = found[at];
            // The code of the latest line decides the decimals of the average.
            g.code = code;
            for (int c = 0; c < columns; ++c) {
                // Value mode adds up the chosen columns; group mode adds up all the others and
                // leaves the group values alone.
                if (m_valueGrouping != isGroup[size_t(c)])
                    continue;
                const int id = b.fieldIds[c];
                Sum& sum = g.sums[size_t(c)];
                if (IsIntegerSumField(id)) {
                    g.ints[size_t(c)] += std::atoll(lineValue(line, c).c_str());
                    sum = Sum::Integer;
                } else if (IsDecimalSumField(id)) {
                    g.decimals[size_t(c)] += std::atof(lineValue(line, c).c_str());
                    sum = Sum::Decimal;
                } else if (const int k = AveragedSlot(id); k >= 0) {
                    // Once a second line joins the row, a price without its weighting is cleared
                    // instead of showing the first line's.
                    if (!pair) {
                        sum = Sum::Emptied;
                        continue;
                    }
                    if (id == 153) {
                        // A later line counts towards the average of field 153 only if its field
                        // 130 reads as 0 or 1; an empty field reads as 0.
                        const int kind = std::atoi(formkit::DictList::Field(line, 130, 198).c_str());
                        if (kind != 0 && kind != 1)
                            continue;
                    }
                    const double q = std::atof(formkit::DictList::Field(line, kAveraged[k].quantity, 198).c_str());
                    g.quantity[k] += q;
                    // For example 100 at 10.00 and 300 at 12.00 give amounts of 1000 and 3600, so
                    // 4600 / 400 shows 11.50.
                    g.amount[k] += std::atof(lineValue(line, c).c_str()) * q;
                    sum = Sum::Average;
                } else if (id == 949 && !pair) {
                    sum = Sum::Emptied;
                }
            }
        }
    }
    // The rows, their texts written once.
    for (Group& g : found) {
        for (int c = 0; c < columns; ++c) {
            std::string& t = g.texts[size_t(c)];
            const int k = AveragedSlot(b.fieldIds[c]);
            // Sum::None means no later line changed the cell, so a row made from one line keeps
            // the text formatted for that line.
            switch (g.sums[size_t(c)]) {
            case Sum::None: break;
            case Sum::Integer: t = std::to_string(g.ints[size_t(c)]); break;
            case Sum::Decimal: t = formkit::FormatValue("%.2f", g.decimals[size_t(c)]); break;
            case Sum::Average:
                // A total quantity of zero gives a price of 0 instead of a division by zero.
                t = formkit::FormatValue(GetPriceDecimalsOfCode(g.code.c_str()) == 3 ? "%.3f" : "%.2f",
                                         k >= 0 && g.quantity[k] != 0 ? g.amount[k] / g.quantity[k] : 0);
                break;
            case Sum::Emptied: t.clear(); break;
            }
        }
        const std::string first = cells.Shown(g.texts[0]);
        const int row = m_list->InsertRow(m_list->GetItemCount(), first.c_str(),
                                          isGroup[0] ? kSummaryBlue : kSummaryBlack, back, 1);
        if (row < 0)
            continue;
        widths[0] = std::max(widths[0], cells.Width(first));
        for (int c = 1; c < columns; ++c) {
            const std::string shown = cells.Shown(g.texts[size_t(c)]);
            const bool changed = g.sums[size_t(c)] != Sum::None;
            // A group column that was summed, as in value mode, turns black; blue is left for
            // group values shown as read.
            m_list->SetCellText(row, c, shown.c_str(), isGroup[size_t(c)] && !changed ? kSummaryBlue : kSummaryBlack,
                                back);
            if (size_t(c) < widths.size())
                widths[size_t(c)] = std::max(widths[size_t(c)], cells.Width(shown));
        }
        // The value -1 marks a summary row. UpdateGroupRow finds its rows by it, and the rank
        // search above passes over them.
        m_list->SetRowValue(row, -1);
        if (pair)
            for (int k = 0; k < 3; ++k) {
                m_list->SetRowInt(row, int(g.quantity[k]), k);
                m_list->SetRowFloat(row, float(g.amount[k]), k);
            }
    }
}

// Carries a change in one detail row into its summary row without a refill: the price is replaced,
// while the change is added to fields 205 and 204.
void CWTQueryDlg::UpdateGroupRow(int row, double change, double price)
{
    const SummaryConditionBlock& b = m_columns;
    if (b.chosenCount <= 0)
        return;
    const int columns = std::clamp(int(b.count), 0, SummaryConditionBlock::kMax);
    const int groups = std::clamp(int(b.chosenCount), 0, SummaryConditionBlock::kMax);
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        if (m_list->GetRowValue(r) != -1)
            continue;
        bool same = true;
        for (int g = 0; g < groups && same; ++g) {
            const int c = b.chosen[g];
            // Rows match when the shown texts agree in every chosen column; a column index out of
            // range matches nothing.
            same = c >= 0 && c < columns && m_list->GetCellText(r, c) == m_list->GetCellText(row, c);
        }
        if (!same)
            continue;
        COrdicom line(&g_wtDict);
        // If the row's line cannot be opened the code stays empty, and the decimals are looked up
        // for an empty code.
        const std::string code = OpenRowLine(row, line) ? formkit::DictList::Field(line, 140, 198) : std::string();
        const int priceColumn = ColumnOfFieldId(949);
        if (priceColumn >= 0 && b.pairFlag) {
            const std::string text =
                formkit::FormatValue(GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f", price);
            WriteCell(r, priceColumn, text, RGB(0, 0, 0));
        }
        for (int id : {205, 204}) {
            const int c = ColumnOfFieldId(id);
            if (c < 0)
                continue;
            // The new figure builds on the shown text, so it starts from a value already rounded
            // to two decimals: 1200.50 with a change of -20.25 becomes 1180.25.
            const double v = std::atof(ConvertToGbkText(m_list->GetCellText(r, c).c_str())) + change;
            WriteCell(r, c, formkit::FormatValue("%.2f", v), RGB(0, 0, 0));
        }
        m_list->RedrawRow(r);
        // Only the first matching summary row is updated.
        return;
    }
}
