#pragma once
// Writes the visible contents of a report-style list into a tab-separated
// text file: every cell followed by a tab (the last one too), every row
// ended by CR LF, at most 50 columns, cells trimmed of blanks and cut to 198
// bytes (never inside a double-byte character). Tabs and line breaks inside
// a cell become blanks, so a cell cannot break the rows apart.

#include "platform/base/WinTypes.h"

#include <functional>
#include <string>

class QAbstractItemModel;

constexpr int kExportMaxColumns = 50;
constexpr int kExportMaxCellBytes = 198;

// Cell text as narrow bytes of the given code page.
using ListCellText = std::function<std::string(int row, int column)>;

// 1 when the whole file was written, else 0 (an existing file is then left
// as it was). The path is in Windows form.
int ExportListToText(int columns, int rows, const ListCellText& cell, UINT codePage, const std::string& path);
// A list control (any item model: columns from its header, display texts
// in the display code page, as the list shows them).
int ExportListCtrlToText(const QAbstractItemModel* list, const std::string& path);
// One cell as it is written, without its tab.
std::string ExportCellText(const std::string& text, UINT codePage);
