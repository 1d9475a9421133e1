/*
 * Creates the control groups of a stock selection dialog and returns the widgets through
 * SelectionControls. Each function adds one group to the caller's layout, with the owner as
 * parent, and fills only its own fields, so the groups can be used separately and in any order.
 * Connecting signals and setting the label values is left to the caller.
 */
#include "terminal/formula/SelectionControls.h"

#include "platform/ui/Dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// Sharing one parent makes Qt treat the two radios as exclusive, and another radio directly under
// the owner would join them. Neither is checked here.
void AddSelectionRadios(QWidget* owner, QBoxLayout* row, SelectionControls& c)
{
    c.andRadio = new QRadioButton(QString::fromUtf16(u"全部條件相與"), owner);
    c.orRadio = new QRadioButton(QString::fromUtf16(u"全部條件相或"), owner);
    plat::Dialog::SetItemId(c.andRadio, 1102);
    plat::Dialog::SetItemId(c.orRadio, 1103);
    row->addWidget(c.andRadio);
    row->addWidget(c.orRadio);
}

void AddSelectionRangeRow(QWidget* owner, QBoxLayout* column, SelectionControls& c)
{
    auto* row = new QHBoxLayout;
    c.changeRange = new QPushButton(QString::fromUtf16(u"改變范圍"), owner);
    plat::Dialog::SetItemId(c.changeRange, 1605);
    c.rangeText = new QLabel(owner);
    plat::Dialog::SetItemId(c.rangeText, 1370);
    // A long range description wraps onto more lines instead of widening the dialog.
    c.rangeText->setWordWrap(true);
    row->addWidget(c.changeRange);
    row->addWidget(c.rangeText, 1);
    column->addLayout(row);
}

void AddSelectionCounts(QWidget* owner, QBoxLayout* column, SelectionControls& c)
{
    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel(QString::fromUtf16(u"選股範圍內股票數:"), owner), 0, 0);
    c.rangeCount = new QLabel(owner);
    plat::Dialog::SetItemId(c.rangeCount, 1111);
    counts->addWidget(c.rangeCount, 0, 1);
    counts->addWidget(new QLabel(QString::fromUtf16(u"選中股票數:"), owner), 1, 0);
    c.selected = new QLabel(owner);
    plat::Dialog::SetItemId(c.selected, 1112);
    counts->addWidget(c.selected, 1, 1);
    // Spare width goes to the numbers, so the headings keep their natural width.
    counts->setColumnStretch(1, 1);
    column->addLayout(counts);
}

void AddSelectionRunRow(QWidget* owner, QBoxLayout* column, SelectionControls& c)
{
    auto* row = new QHBoxLayout;
    c.runBlock = new QPushButton(QString::fromUtf16(u"選股入板塊"), owner);
    c.run = new QPushButton(QString::fromUtf16(u"執行選股"), owner);
    c.close = new QPushButton(QString::fromUtf16(u"關閉"), owner);
    plat::Dialog::SetItemId(c.runBlock, 1113);
    plat::Dialog::SetItemId(c.run, 1109);
    plat::Dialog::SetItemId(c.close, 2);
    row->addWidget(c.runBlock);
    row->addWidget(c.run);
    row->addWidget(c.close);
    column->addLayout(row);
}
