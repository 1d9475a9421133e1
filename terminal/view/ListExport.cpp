/*
 * Turns a table of cells into tab-separated text in memory, then writes the file in one atomic
 * step. ExportListCtrlToText wraps an item model as a cell callback for ExportListToText, which
 * passes each cell through ExportCellText so that separators inside it cannot split a row.
 */
#include "terminal/view/ListExport.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"

#include <QAbstractItemModel>

#include <algorithm>

std::string ExportCellText(const std::string& text, UINT codePage)
{
    std::string cell = text;
    for (char& c : cell)
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    const auto blank = [](char c) { return c == ' ' || c == '\v' || c == '\f'; };
    size_t begin = 0, end = cell.size();
    while (begin < end && blank(cell[begin]))
        ++begin;
    while (end > begin && blank(cell[end - 1]))
        --end;
    // Cut on a character boundary: trail bytes may look like blanks or letters.
    size_t cut = begin;
    while (cut < end) {
        // A lead byte with nothing after it counts as a single byte. If 197 bytes are kept and a
        // double-byte character follows, 197 + 2 exceeds 198 and the cell ends at 197.
        const bool lead = plat::IsLeadByte(codePage, static_cast<unsigned char>(cell[cut])) && cut + 1 < end;
        const size_t width = lead ? 2 : 1;
        if (cut - begin + width > static_cast<size_t>(kExportMaxCellBytes))
            break;
        cut += width;
    }
    return cell.substr(begin, cut - begin);
}

int ExportListToText(int columns, int rows, const ListCellText& cell, UINT codePage, const std::string& path)
{
    columns = std::clamp(columns, 0, kExportMaxColumns);
    rows = std::max(rows, 0);
    std::string text;
    if (columns > 0 && cell) {
        text.reserve(static_cast<size_t>(rows) * (static_cast<size_t>(columns) * 8 + 2));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                text += ExportCellText(cell(r, c), codePage);
                text += '\t';
            }
            text += "\r\n";
        }
    }
    // With no columns or no cell callback the text is empty, and an empty file is still written.
    return plat::WriteFileAtomic(path, text) ? 1 : 0;
}

int ExportListCtrlToText(const QAbstractItemModel* list, const std::string& path)
{
    if (!list)
        return 0;
    const ListCellText cell = [list](int row, int column) {
        const QString s = list->data(list->index(row, column), Qt::DisplayRole).toString();
        return plat::EncodeText(CP_ACP, s);
    };
    return ExportListToText(list->columnCount(), list->rowCount(), cell, CP_ACP, path);
}
