/*
 * Provides the shared handling of ranked lists: sort state, row sorting, text conversion, column
 * setup, filling the tree widget and drawing icons. Sorting works on the ListRow data, not on the
 * widget, so a new order becomes visible only after ShowListRows has been called again.
 */
#include "terminal/analysis/ListRows.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

void ListSortState::Click(int clicked)
{
    // Starting from column -1, a first click on column 3 sorts ascending, a second descending, and
    // a click on column 1 then starts ascending again.
    if (clicked == column) {
        descending = !descending;
    } else {
        column = clicked;
        descending = false;
    }
}

void SortListRows(std::vector<ListRow>& rows, int column, bool numeric, bool descending)
{
    auto cell = [column](const ListRow& r) -> const std::string& {
        static const std::string empty;
        // A row with too few cells compares as an empty text, which counts as 0 in a numeric sort.
        return column >= 0 && static_cast<size_t>(column) < r.cells.size() ? r.cells[size_t(column)] : empty;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
        int c;
        if (numeric) {
            // atof reads only the leading number, so "12.5%" compares as 12.5 and a text without
            // one as 0.
            const double x = std::atof(cell(a).c_str()), y = std::atof(cell(b).c_str());
            c = x < y ? -1 : x > y ? 1 : 0;
        } else {
            c = std::strcmp(cell(a).c_str(), cell(b).c_str());
        }
        // Equal cells must return false in both directions. Negating the ascending result would
        // break the strict ordering std::stable_sort requires; this way ties keep their previous
        // order even when descending.
        return descending ? c > 0 : c < 0;
    });
}

QString ShownText(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

QString DisplayText(const std::string& big5) { return plat::DecodeText(950, big5.c_str()); }

void SetListColumns(QTreeWidget* list, const ListColumn* columns, int count)
{
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << ShownText(columns[i].title);
    list->setColumnCount(count);
    list->setHeaderLabels(titles);
    // The first column also holds the row's icon.
    for (int i = 0; i < count; ++i)
        list->setColumnWidth(i, columns[i].width + (i == 0 ? 22 : 8));
}

void ShowListRows(QTreeWidget* list, const std::vector<ListRow>& rows, const std::vector<QIcon>& icons)
{
    list->setUpdatesEnabled(false);
    // Clearing deletes the old items and with them the selection; item pointers kept from before
    // are no longer valid.
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const ListRow& r : rows) {
        auto* item = new QTreeWidgetItem;
        for (size_t c = 0; c < r.cells.size(); ++c)
            item->setText(static_cast<int>(c), static_cast<int>(c) == r.shownColumn ? DisplayText(r.cells[c])
                                                                                     : ShownText(r.cells[c]));
        // The security number sits on column 0 under Qt::UserRole, where CRankedListDlg::OnAnalyse
        // reads it.
        item->setData(0, Qt::UserRole, static_cast<int>(r.number));
        if (r.icon >= 0 && static_cast<size_t>(r.icon) < icons.size())
            item->setIcon(0, icons[size_t(r.icon)]);
        items.push_back(item);
    }
    // The rows are built detached and added in one call; from here the list owns them.
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
}

QIcon TerminalIcon(int id)
{
    QColor colour;
    switch (id) {
    case 9120: colour = QColor(0, 160, 0); break;     // sell
    case 771: colour = QColor(120, 200, 120); break;  // reduce
    case 9119: colour = QColor(150, 150, 150); break; // hold, none
    case 9121: colour = QColor(255, 140, 60); break;  // add
    case 9122: colour = QColor(220, 0, 0); break;     // buy
    default: colour = QColor(40, 90, 200); break;     // a security
    }
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(150));
    // Number 325 is drawn as a circle in the default colour; other numbers give a rounded square.
    if (id == 325)
        p.drawEllipse(QRectF(3, 3, 10, 10));
    else
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
    return QIcon(pm);
}
