/*
 * Collects an answer that arrives in pages and shows it in a report list whose columns come from
 * the dictionary. BuildColumns comes before Fill; a new query starts with BeginPaging, then
 * TakePage is called for each answer while it returns More. The pages stay in memory after Fill,
 * and each list row carries a value made of its page and line. OpenRow and RevalueRow use that
 * value to get back to the record, so it holds only until the pages are freed.
 */
#include "trading/formkit/DictList.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/FormBase.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace formkit {

namespace {

constexpr COLORREF kProfitRed = RGB(255, 0, 0);
constexpr COLORREF kLossBlue = RGB(0, 0, 255);
constexpr COLORREF kEvenBlack = RGB(0, 0, 0);

COLORREF ColourOfProfit(double v)
{
    return v > 0 ? kProfitRed : v < 0 ? kLossBlue : kEvenBlack;
}

int MeasureDisplay(const QFontMetrics& metrics, const char* big5)
{
    return metrics.horizontalAdvance(plat::DecodeText(950, big5));
}

bool IsAsciiText(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

CellTexts::CellTexts(const QFont& font) : m_metrics(font)
{
    // A negative width marks a character not yet measured; Width fills the entry on first use.
    for (int c = 0; c < 128; ++c)
        m_ascii[c] = -1;
}

std::string CellTexts::Shown(const std::string& gbk)
{
    // ASCII is the same in both code pages.
    if (IsAsciiText(gbk))
        return gbk;
    // Each distinct text is converted once, which pays off where a column repeats the same names
    // over many rows.
    auto [it, added] = m_shown.try_emplace(gbk);
    if (added)
        it->second = ConvertToBig5Text(gbk.c_str());
    return it->second;
}

// ASCII text is summed from cached character widths, other text is measured whole and cached by
// its content. Taking off 1e-6 before rounding up absorbs floating-point error: a sum of
// 42.0000000001 gives 42, not 43, while 42.3 still gives 43.
int CellTexts::Width(const std::string& big5)
{
    if (IsAsciiText(big5)) {
        double sum = 0;
        for (const char c : big5) {
            double& advance = m_ascii[static_cast<unsigned char>(c)];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(QChar(char16_t(static_cast<unsigned char>(c))));
            sum += advance;
        }
        // Rounded up: a column sized by it holds the text.
        return int(std::ceil(sum - 1e-6));
    }
    auto [it, added] = m_widths.try_emplace(big5, 0);
    if (added)
        it->second = int(std::ceil(m_metrics.horizontalAdvance(plat::DecodeText(950, big5.c_str())) - 1e-6));
    return it->second;
}

int ColumnKindOfFieldType(int type)
{
    if (type == 1 || type == 10 || type == 11)
        return 2;
    if (type >= 5 && type <= 7)
        return 3;
    return 1;
}

// The pages are held in the global g_replyParts, not in the object, so lists built this way share
// them: BeginPaging on one drops the pages that another's rows refer to.
DictList::DictList(CWtReportCtrl* list, int structure, int maxColumns)
    : m_list(list), m_structure(structure), m_maxColumns(maxColumns), m_parts(&g_replyParts)
{
}

int DictList::BuildColumns()
{
    m_columns.clear();
    if (!m_list)
        return 0;
    // Columns go from the last to the first, and a failed deletion ends the loop instead of
    // repeating it for ever.
    while (m_list->GetColumnCount() > 0 && m_list->GetHeader()->DeleteItem(m_list->GetColumnCount() - 1)) {
    }
    const QFontMetrics metrics(m_list->font());
    const int n = g_wtDict.GetFieldNum(m_structure);
    // The limit counts columns made, not fields read, so hidden or unknown fields use up none of
    // it. A column's index can therefore differ from its field's index in the dictionary.
    for (int i = 0; i < n && int(m_columns.size()) < m_maxColumns; ++i) {
        const int id = g_wtDict.GetFieldID(m_structure, i);
        const _FIELDINFO* info = g_wtDict.GetFieldInfo(id);
        if (!info || info->hidden)
            continue;
        // The extra zero byte ends a title that fills its whole array.
        char title[sizeof(info->title) + 1] = {};
        std::memcpy(title, info->title, sizeof(info->title));
        const std::string shown = ConvertToBig5Text(title);
        DictColumn c;
        c.fieldId = id;
        c.kind = ColumnKindOfFieldType(info->type);
        c.headerWidth = MeasureDisplay(metrics, shown.c_str());
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.cx = c.headerWidth;
        col.pszText = shown.c_str();
        const int at = int(m_columns.size());
        m_list->InsertColumn(at, &col);
        m_list->GetHeader()->SetColumnKind(at, c.kind);
        m_columns.push_back(c);
    }
    return int(m_columns.size());
}

int DictList::ColumnOfField(int fieldId) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldId == fieldId)
            return int(i);
    // Hidden fields and those beyond the column limit end here too.
    return -1;
}

void DictList::BeginPaging()
{
    // If this is left out before a new query, TakePage appends the new rows to the old pages and
    // goes on using the old total.
    FreeReplyParts(*m_parts);
}

int DictList::RowsReceived() const
{
    return m_parts->payload ? m_parts->rowsReceived : 0;
}

int DictList::TotalRows() const
{
    return m_parts->payload ? m_parts->totalRows : 0;
}

bool DictList::HasRows() const
{
    return m_parts->payload != nullptr;
}

// Adds one answer to the stored pages and says whether to ask for another. With a total of 120,
// pages of 50, 50 and 20 rows give More, More and Done. An answer without payload or lines ends
// the paging normally, and neither that nor a failed check removes the pages already stored.
DictList::Page DictList::TakePage(const FormReply& reply)
{
    if (!reply.HasPayload())
        return Page::Done;
    if (reply.GatewayError() != 0)
        return Page::Failed;
    COrdicom rows(&g_wtDict);
    if (!reply.Open(rows, m_structure))
        return Page::Failed;
    // 2 says that more rows follow.
    const int ret = rows.GetReturnNo();
    if (ret != 0 && ret != 2)
        return Page::Failed;
    const int lines = rows.GetLineCount();
    if (lines <= 0)
        return Page::Done;
    const bool first = !m_parts->payload;
    // The total is taken from the first page and kept; totals in later pages are not read.
    const int total = first ? rows.GetTotalReturn() : m_parts->totalRows;
    const int received = RowsReceived() + lines;
    if (!AppendReplyPart(*m_parts, reply.Payload(), reply.PayloadLength(), total, received))
        return Page::Failed;
    // The head keeps the total and what has arrived.
    m_parts->totalRows = total;
    m_parts->rowsReceived = received;
    return received < total ? Page::More : Page::Done;
}

std::string DictList::Field(const COrdicom& line, int fieldId)
{
    return Field(line, fieldId, CWtReportCell::kTextSize * 3 - 1);
}

std::string DictList::Field(const COrdicom& line, int fieldId, int maxBytes)
{
    // One byte is added for the terminator, and a negative maximum counts as 0. The zero fill
    // makes a field for which nothing is written come back empty.
    std::string text(size_t(std::max(maxBytes, 0)) + 1, '\0');
    line.GetItemValueFromID(fieldId, text.data(), int(text.size()), 0);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Visits the lines of the stored pages in order of arrival until visit returns false, which ends
// the whole walk and not just the current page.
void DictList::ForEachLine(const std::function<bool(const COrdicom& line, int rowValue)>& visit) const
{
    int part = 0;
    for (const ReplyPartNode* node = m_parts; node && node->payload; node = node->next, ++part) {
        COrdicom rows(&g_wtDict);
        // A page that does not open is skipped but still counted in part, so the row values of
        // later pages keep pointing to the right place in the chain.
        if (rows.CreateStruct(m_structure, node->payload, node->length) != 0)
            continue;
        const int lines = rows.GetLineCount();
        // Lines are numbered from 1, pages from 0.
        for (int l = 1; l <= lines; ++l) {
            if (rows.MoveToLine(l) != 0)
                break;
            if (!visit(rows, MakePartAndLine(part, l)))
                return;
        }
    }
}

bool DictList::OpenRow(int row, COrdicom& line) const
{
    if (!m_list || row < 0 || row >= m_list->GetItemCount())
        return false;
    line.SetDict(&g_wtDict);
    // The stored row value is used because sorting can put a row at a place unrelated to its line
    // in the answer.
    return OpenReplyPartLine(*m_parts, line, m_list->GetRowValue(row), m_structure) != 0;
}

// Rebuilds all rows from the stored pages and returns how many passed the filter; an empty filter
// takes every line. Repainting is off until the end, so the list is not redrawn for each row.
int DictList::Fill(const LineFilter& filter, COLORREF back)
{
    if (!m_list)
        return 0;
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    CellTexts cells(m_list->font());
    std::vector<int> widths;
    for (const DictColumn& c : m_columns)
        widths.push_back(c.headerWidth);
    int rows = 0;
    ForEachLine([&](const COrdicom& line, int rowValue) {
        if (filter && !filter(line))
            return true;
        // The sign of field 204 colours the whole row: 12.5 gives red, -3 blue, and 0 or an empty
        // field black.
        const COLORREF colour = ColourOfProfit(std::atof(Field(line, 204).c_str()));
        int row = -1;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const std::string shown =
                cells.Shown(FormatFieldValue(m_columns[i].fieldId, Field(line, m_columns[i].fieldId).c_str()));
            // The first column creates the row, and the other cells use the index that InsertRow
            // returned. Without columns no row is made, and row stays at -1.
            if (i == 0)
                row = m_list->InsertRow(rows, shown.c_str(), colour, back, 0);
            else
                m_list->SetCellText(row, int(i), shown.c_str(), colour, back);
            widths[i] = std::max(widths[i], cells.Width(shown));
        }
        if (row >= 0) {
            m_list->SetRowValue(row, rowValue);
            ++rows;
        }
        return true;
    });
    // Widths started from the header widths, so a column is never narrower than its title.
    for (size_t i = 0; i < widths.size(); ++i)
        m_list->SetColumnWidth(int(i), widths[i]);
    // The sort is posted, not run at once, so it comes after the rows and their values are
    // complete. Row numbers seen before it may not hold afterwards.
    PostMessage(m_list->GetSafeHwnd(), kMsgListSort, 0, 0);
    m_list->setUpdatesEnabled(true);
    m_list->update();
    return rows;
}

// Recalculates one row for a new price and rewrites three of its cells, leaving the rest as Fill
// wrote them. If the row's record cannot be opened, no cell is changed.
bool DictList::RevalueRow(int row, double price)
{
    if (!m_list || row < 0 || row >= m_list->GetItemCount())
        return false;
    PositionCell cells[3] = {};
    double change = 0;
    int currency = 0;
    const int sign = RevaluePositionRow(&change, &currency, m_list->GetRowValue(row), price, 3, cells);
    COrdicom line(&g_wtDict);
    if (!OpenRow(row, line))
        return false;
    const COLORREF colour = sign > 0 ? kProfitRed : sign < 0 ? kLossBlue : kEvenBlack;
    // The order must match cells: cells[0] goes to field 203, cells[1] to 205 and cells[2] to 204.
    const int fields[3] = {203, 205, 204};
    for (int i = 0; i < 3; ++i) {
        // The column by the list's own layout: hidden fields are not columns.
        const int column = ColumnOfField(fields[i]);
        if (column >= 0)
            m_list->SetCellText(row, column, cells[i].text, colour, COLORREF(-1));
    }
    m_list->RedrawRow(row);
    return true;
}

} // namespace formkit
