// The query form's grouped summary: rows that sum the listed lines by the
// chosen group columns (prices averaged by quantity), or one total row of
// the chosen value columns.
#include "trading/forms/WTQueryDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ChoiceListDlg.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/WtReportCtrl.h"

namespace {

constexpr COLORREF kSummaryBlue = RGB(0, 0, 255);
constexpr COLORREF kSummaryBlack = RGB(0, 0, 0);
// Each column owns one slot of this size in the block's reserved bytes; AddSummaryRows cuts a
// value to two bytes less, so a terminating zero is left.
constexpr int kGroupValueBytes = 100;

bool SummaryIsAny(int v, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Unless the mode is preset, one such field among the chosen columns makes AddSummaryRows group by
// them; with none it builds a single total row.
bool IsIdentifyingField(int id)
{
    return SummaryIsAny(id, {100, 101, 123, 124, 140, 141, 402, 403, 417, 442});
}

bool IsIntegerSumField(int id)
{
    return SummaryIsAny(id, {98, 144, 152, 160, 162, 172, 174, 175, 200, 201, 215, 404, 410, 413, 415, 421, 422, 438,
                             439, 440, 441});
}

bool IsDecimalSumField(int id)
{
    return SummaryIsAny(id, {154, 204, 205, 206, 207, 209, 210, 212, 300, 301, 302, 303, 304, 350, 351, 405, 416,
                             419, 420, 432, 433, 434, 435, 436, 437});
}

// The averaged prices, their quantity fields and their running-sum slots.
struct AveragedPrice {
    int price, quantity;
};
// The position in this table is the slot number k under which a summary row keeps its running
// quantity (an int) and its running price times quantity (a float).
constexpr AveragedPrice kAveraged[3] = {{145, 144}, {153, 152}, {202, 201}};

int AveragedSlot(int priceField)
{
    for (int k = 0; k < 3; ++k)
        if (kAveraged[k].price == priceField)
            return k;
    return -1;
}

// The buffer starts zeroed, so a field that leaves it untouched reads as empty text, which atof
// and atoi then turn into 0.
std::string SummaryField(const COrdicom& line, int fieldId)
{
    char text[199] = {};
    line.GetItemValueFromID(fieldId, text, sizeof(text), 0);
    return text;
}

// A cut at a whole character.
std::string SummaryCut(const std::string& gbk, size_t most)
{
    if (gbk.size() <= most)
        return gbk;
    size_t n = 0;
    while (n < gbk.size()) {
        // A byte of 0x81 or more opens a two-byte character. With a limit of 98, 97 plain letters
        // followed by such a character are cut to 97 bytes rather than splitting it.
        const size_t step = (static_cast<unsigned char>(gbk[n]) >= 0x81 && n + 1 < gbk.size()) ? 2 : 1;
        if (n + step > most)
            break;
        n += step;
    }
    return gbk.substr(0, n);
}

std::string SummaryFormat(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

} // namespace

// Returns a reference to the one shared runner, so assigning to the result replaces how
// OpenSummary runs its dialog; the default shows it modally.
std::function<int(CChoiceListDlg& dlg)>& CWTQueryDlg::SummaryDialogRunner()
{
    static std::function<int(CChoiceListDlg& dlg)> runner = [](CChoiceListDlg& dlg) { return dlg.DoModal(); };
    return runner;
}

int CWTQueryDlg::ColumnOfFieldId(int fieldId) const
{
    for (int i = 0; i < m_columns.count; ++i)
        if (m_columns.fieldIds[i] == fieldId)
            return i;
    return -1;
}

// Chooses the grouping, then refills the list with its summary. The quick way picks fixed columns
// itself; the other asks the user and keeps the present columns if the dialog is cancelled.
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
        SummaryConditionBlock b = m_columns;
        int n = 0;
        for (int id : {101, 140, 141, 949}) {
            const int c = ColumnOfFieldId(id);
            if (c >= 0)
                b.chosen[n++] = c;
        }
        b.chosenCount = n;
        b.pairFlag = 1;
        b.onlySummaryRows = 1;
        dlg.block = b;
        SummaryDialogRunner()(dlg); // closes at once
        // m_savedColumns is left alone here, so the dialog later opens with the columns saved
        // before and not with the quick ones.
        m_columns = b;
        m_valueGrouping = false;
    } else {
        dlg.block = m_savedColumns;
        if (SummaryDialogRunner()(dlg) != IDOK)
            return;
        g_querySummaryDisplay = 0;
        SetItemText(IDC_REFRESH, "刷新");
        m_columns = dlg.block;
        m_savedColumns = dlg.block;
    }
    formkit::FormShellState& shell = formkit::Shell();
    // The fill is unblocked and the form marked busy only around FillList. While it is busy a
    // second OpenSummary returns at its FormIdle check, and both states must be put back
    // afterwards.
    shell.listFillBlocked = 0;
    formkit::SetFormIdle(0);
    EnableButtons(false);
    EnterWait();
    FillList(shell.marketFilter, 1);
    EnableButtons(true);
    LeaveWait();
    shell.listFillBlocked = 1;
    formkit::SetFormIdle(1);
}

// For each line that passes the filter, builds a key from its group values, finds or inserts the
// summary row for it and adds the line's amounts in. The cells hold the running sums; averaged
// prices also use the row's int and float slots.
void CWTQueryDlg::AddSummaryRows(int market, const std::string& codeBox, COLORREF back, std::vector<int>& widths)
{
    SummaryConditionBlock& b = m_columns;
    // Both counts are clamped because they bound the array indexes below; chosenCount is corrected
    // in the form's own block, count only in a local copy.
    b.chosenCount = std::clamp(int(b.chosenCount), 0, SummaryConditionBlock::kMax);
    const int columns = std::clamp(int(b.count), 0, SummaryConditionBlock::kMax);
    if (!m_groupPreset) {
        bool identifying = false;
        for (int g = 0; g < b.chosenCount; ++g)
            if (b.chosen[g] >= 0 && b.chosen[g] < columns)
                identifying = identifying || IsIdentifyingField(b.fieldIds[b.chosen[g]]);
        // In value grouping the chosen columns are the ones summed, into one row; otherwise they
        // form the key and the other columns are summed.
        m_valueGrouping = !identifying;
        // With this setting each column except fields 306 and 131 is chosen and goes into one
        // total row, whatever the user picked.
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
    std::vector<bool> isGroup(static_cast<size_t>(columns), false);
    std::vector<int> groups;
    // Out-of-range and repeated choices are dropped, so a column enters the key once; isGroup
    // answers the same question by column number.
    for (int g = 0; g < b.chosenCount; ++g)
        if (b.chosen[g] >= 0 && b.chosen[g] < columns && !isGroup[size_t(b.chosen[g])]) {
            isGroup[size_t(b.chosen[g])] = true;
            groups.push_back(b.chosen[g]);
        }
    if (groups.empty())
        return;
    char* const values = reinterpret_cast<char*>(b.reserved); // 30 x 100 bytes
    formkit::CellTexts cells(m_list->font());
    // Summary rows by the display texts of their group values.
    std::unordered_map<std::string, int> rowOfKey;
    int totalRow = -1;
    const bool pair = b.pairFlag != 0;
    auto write = [&](int row, int column, const std::string& gbk, COLORREF colour) {
        const std::string shown = cells.Shown(gbk);
        m_list->SetCellText(row, column, shown.c_str(), colour, back);
        if (size_t(column) < widths.size())
            widths[size_t(column)] = std::max(widths[size_t(column)], cells.Width(shown));
    };
    auto lineValue = [&](const COrdicom& line, int column) {
        const int id = b.fieldIds[column];
        return SummaryField(line, id == kGiveUpColumnId ? 172 : id);
    };
    // Summaries walk the main list of parts only.
    int part = 0;
    for (const ReplyPartNode* node = &g_replyParts; node && node->payload; node = node->next, ++part) {
        COrdicom line(&g_wtDict);
        if (line.CreateStruct(ReplyStructure(), node->payload, node->length) != 0)
            continue;
        const int lines = line.GetLineCount();
        for (int l = 1; l <= lines && line.MoveToLine(l) == 0; ++l) {
            if (!RowPasses(line, market, codeBox))
                continue;
            std::string key;
            for (int c : groups) {
                const int id = b.fieldIds[c];
                std::string v;
                if (id == kRankColumnId && m_request == 5000) {
                    // The rank the detail row of the same field 121 got.
                    const std::string ref = SummaryField(line, 121);
                    // Summary rows (value -1) are skipped; the row's aux number says which column
                    // holds the text to compare. Without a match the rank stays empty.
                    for (int r = 0; r < m_list->GetItemCount(); ++r)
                        if (m_list->GetRowValue(r) != -1 && m_list->GetRowAux(r) >= 0 &&
                            m_list->GetCellText(r, m_list->GetRowAux(r)) == ref) {
                            v = ConvertToGbkText(m_list->GetCellText(r, 0).c_str());
                            break;
                        }
                } else if (id != kRankColumnId) {
                    v = lineValue(line, c);
                }
                v = SummaryCut(v, kGroupValueBytes - 2);
                // Clearing the whole slot first keeps the tail of a longer value from the previous
                // line out of this one.
                std::memset(values + kGroupValueBytes * c, 0, kGroupValueBytes);
                std::memcpy(values + kGroupValueBytes * c, v.data(), v.size());
                // The key is built from display texts, so raw values that look alike in the list
                // share a row. The separator keeps "1" then "23" apart from "12" then "3".
                key += cells.Shown(FormatFieldValue(id, v.c_str()));
                key += '\x1f';
            }
            int row = -1;
            if (m_valueGrouping) {
                row = totalRow;
            } else if (const auto it = rowOfKey.find(key); it != rowOfKey.end()) {
                row = it->second;
            }
            const std::string code = SummaryField(line, 140);
            if (row < 0) {
                // A new summary row from this line.
                std::vector<std::string> texts(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    const int id = b.fieldIds[c];
                    if (isGroup[size_t(c)]) {
                        texts[size_t(c)] = FormatFieldValue(id, values + kGroupValueBytes * c);
                        continue;
                    }
                    if (m_valueGrouping)
                        continue;
                    // Every summed field starts from this line's value.
                    const bool summed = IsNumericFieldId(id) || IsIntegerSumField(id) || IsDecimalSumField(id);
                    // Without the pair flag an averaged price starts blank, and the adding branch
                    // below keeps it blank.
                    if (summed && (pair || AveragedSlot(id) < 0))
                        texts[size_t(c)] = FormatFieldValue(id, lineValue(line, c).c_str());
                }
                if (m_valueGrouping)
                    for (int c = 1; c < columns; ++c)
                        if (SummaryIsAny(b.fieldIds[c], {145, 146, 153, 155, 202, 949}))
                            texts[size_t(c)].clear();
                const std::string first = cells.Shown(texts[0]);
                row = m_list->InsertRow(m_list->GetItemCount(), first.c_str(),
                                        isGroup[0] ? kSummaryBlue : kSummaryBlack, back, 1);
                if (row < 0)
                    continue;
                widths[0] = std::max(widths[0], cells.Width(first));
                for (int c = 1; c < columns; ++c)
                    write(row, c, texts[size_t(c)], isGroup[size_t(c)] ? kSummaryBlue : kSummaryBlack);
                // -1 marks the row as a summary row; the rank search above and UpdateGroupRow both
                // tell summary from detail rows by it.
                m_list->SetRowValue(row, -1);
                // Seeds the averages with this line's quantity and amount, which the adding branch
                // continues; without them the first line would be missing from the average.
                if (pair)
                    for (int k = 0; k < 3; ++k) {
                        const double q = std::atof(SummaryField(line, kAveraged[k].quantity).c_str());
                        const double p = std::atof(SummaryField(line, kAveraged[k].price).c_str());
                        m_list->SetRowInt(row, int(q), k);
                        m_list->SetRowFloat(row, float(p * q), k);
                    }
                if (m_valueGrouping)
                    totalRow = row;
                else
                    rowOfKey.emplace(key, row);
                // The new row already holds this line, so going on to the adding loop would count
                // it twice.
                continue;
            }
            // Add the line into its summary row.
            for (int c = 0; c < columns; ++c) {
                // Lets chosen columns through in value grouping and unchosen ones otherwise, so
                // the key cells of a grouped row are not added up.
                if (m_valueGrouping != isGroup[size_t(c)])
                    continue;
                const int id = b.fieldIds[c];
                const std::string have = ConvertToGbkText(m_list->GetCellText(row, c).c_str());
                const std::string add = lineValue(line, c);
                if (IsIntegerSumField(id)) {
                    char text[32];
                    std::snprintf(text, sizeof(text), "%lld", std::atoll(have.c_str()) + std::atoll(add.c_str()));
                    write(row, c, text, kSummaryBlack);
                } else if (IsDecimalSumField(id)) {
                    write(row, c, SummaryFormat("%.2f", std::atof(have.c_str()) + std::atof(add.c_str())), kSummaryBlack);
                } else if (const int k = AveragedSlot(id); k >= 0) {
                    if (!pair) {
                        write(row, c, "", kSummaryBlack);
                        continue;
                    }
                    // Field 153 takes in only lines whose field 130 is 0 or 1; an empty field 130
                    // reads as 0 and counts.
                    if (id == 153) {
                        const int kind = std::atoi(SummaryField(line, 130).c_str());
                        if (kind != 0 && kind != 1)
                            continue;
                    }
                    const double q = std::atof(SummaryField(line, kAveraged[k].quantity).c_str());
                    const double p = std::atof(add.c_str());
                    // 100 at 10.00 followed by 300 at 12.00 gives Q = 400 and PQ = 1000 + 3600 =
                    // 4600, so the cell shows 11.50 with two decimals; a zero quantity shows 0
                    // instead of dividing.
                    const double Q = m_list->GetRowInt(row, k) + q;
                    const double PQ = double(m_list->GetRowFloat(row, k)) + p * q;
                    m_list->SetRowInt(row, int(Q), k);
                    m_list->SetRowFloat(row, float(PQ), k);
                    const char* format = GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f";
                    write(row, c, SummaryFormat(format, Q != 0 ? PQ / Q : 0), kSummaryBlack);
                } else if (id == 949 && !pair) {
                    write(row, c, "", kSummaryBlack);
                }
            }
        }
    }
}

// Carries a change of one detail row into its summary: finds the first summary row with the same
// group texts, adds the difference to its totals and stops there.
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
            // Compares the cell texts as shown; a chosen column out of range makes the match fail
            // for every row.
            same = c >= 0 && c < columns && m_list->GetCellText(r, c) == m_list->GetCellText(row, c);
        }
        if (!same)
            continue;
        COrdicom line(&g_wtDict);
        const std::string code = OpenRowLine(row, line) ? SummaryField(line, 140) : std::string();
        const int priceColumn = ColumnOfFieldId(949);
        if (priceColumn >= 0 && b.pairFlag) {
            const std::string text =
                SummaryFormat(GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f", price);
            WriteCell(r, priceColumn, text, RGB(0, 0, 0));
        }
        for (int id : {205, 204}) {
            const int c = ColumnOfFieldId(id);
            if (c < 0)
                continue;
            // The total is read back from the cell: "1500.00" with a change of -20.5 becomes
            // "1479.50".
            const double v = std::atof(ConvertToGbkText(m_list->GetCellText(r, c).c_str())) + change;
            WriteCell(r, c, SummaryFormat("%.2f", v), RGB(0, 0, 0));
        }
        m_list->RedrawRow(r);
        return;
    }
}
