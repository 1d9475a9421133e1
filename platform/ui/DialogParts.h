#pragma once
// Parts the dialogs build alike: the right-aligned OK/Cancel pair, a
// caption beside a line edit in a two-column grid, a row of exclusive
// choices and the report-style list. Each takes its parent from the dialog
// (or the grid) and makes its widgets in reading order, so the tab order
// follows what the row shows.

#include <QString>

#include <initializer_list>
#include <utility>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QWidget;

namespace plat {

struct OkCancelButtons {
    QHBoxLayout* row = nullptr;    // not yet in a layout: the caller places it
    QPushButton* ok = nullptr;     // id IDOK
    QPushButton* cancel = nullptr; // id IDCANCEL, "取消"
};

// `leading` widgets (made by the caller, before this call) stand at the left,
// then a stretch, then OK and Cancel. A default OK takes Enter.
OkCancelButtons OkCancelRow(QWidget* dialog, const QString& okText, std::initializer_list<QWidget*> leading = {},
                            bool okIsDefault = true);

// A caption in column 0 and a new line edit with `id` in column 1 of `row`;
// *captionLabel receives the caption when the dialog shows or hides it.
QLineEdit* AddEditRow(QGridLayout* grid, int row, const QString& caption, int id, int maxLength,
                      bool password = false, QLabel** captionLabel = nullptr);

// Radio buttons side by side, one choice of a button group that numbers them
// from 0 in the given order; buttons[i] receives the i-th.
QHBoxLayout* RadioRow(QWidget* dialog, std::initializer_list<std::pair<int, QString>> choices, QRadioButton** buttons);

// A flat list of columns whose whole rows are selected, one at a time;
// `gridLines` draws lines between the cells and marks the focus over every
// column.
QTreeWidget* ReportList(QWidget* dialog, int id, bool gridLines);

} // namespace plat
