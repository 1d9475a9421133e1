#pragma once
// The controls every selection window (plans, condition and custom
// screening) shows under its condition list, with the same numbers: the
// AND/OR radios, the range button with its text, the two counts and the
// run buttons.

class QBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

struct SelectionControls {
    QRadioButton* andRadio = nullptr;  // 1102
    QRadioButton* orRadio = nullptr;   // 1103
    QPushButton* changeRange = nullptr; // 1605
    QLabel* rangeText = nullptr;       // 1370
    QLabel* rangeCount = nullptr;      // 1111
    QLabel* selected = nullptr;        // 1112
    QPushButton* runBlock = nullptr;   // 1113
    QPushButton* run = nullptr;        // 1109
    QPushButton* close = nullptr;      // 2
};

// The radios into row (the caller may add more to it).
void AddSelectionRadios(QWidget* owner, QBoxLayout* row, SelectionControls& c);
// The range button and text as one row of column.
void AddSelectionRangeRow(QWidget* owner, QBoxLayout* column, SelectionControls& c);
// The range's and the selection's counts.
void AddSelectionCounts(QWidget* owner, QBoxLayout* column, SelectionControls& c);
// "選股入板塊", "執行選股", "關閉".
void AddSelectionRunRow(QWidget* owner, QBoxLayout* column, SelectionControls& c);
