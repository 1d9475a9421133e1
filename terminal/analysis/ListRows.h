#pragma once
// The rows of the two ranked lists (ratings, index contributions): every
// row keeps its security number and its cell texts (GBK), sorts by a
// column as numbers or as texts, and is shown in a report-style list with
// the texts converted for display.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QTreeWidget;
class QIcon;

struct ListRow {
    int16_t number = -1;     // security number, the row's item data
    int icon = -1;           // index into the list's icons, -1 none
    int shownColumn = -1;    // a column already in the display script (names)
    std::vector<std::string> cells;
};

// Which way a list is sorted; a click on the sorted column reverses it, on
// another column starts ascending.
struct ListSortState {
    int column = -1;
    bool descending = false;
    void Click(int clicked);
};

// Stable sort by one column: numbers compare their atof values, texts their
// bytes.
void SortListRows(std::vector<ListRow>& rows, int column, bool numeric, bool descending);

// Columns: title (GBK) and width in pixels.
struct ListColumn {
    const char* title;
    int width;
};
void SetListColumns(QTreeWidget* list, const ListColumn* columns, int count);
// Empties the list and shows the rows; icons[i] for icon i.
void ShowListRows(QTreeWidget* list, const std::vector<ListRow>& rows, const std::vector<QIcon>& icons);
// A GBK text in the display script.
QString ShownText(const std::string& gbk);
// A text already in the display script (the security table's names).
QString DisplayText(const std::string& big5);
// An icon of the terminal's resources by number (a small coloured square
// when the resource is not there).
QIcon TerminalIcon(int id);
