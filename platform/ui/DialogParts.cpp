/*
 * Builds the widget groups that dialogs share and tags their controls through Dialog::SetItemId,
 * so later code finds them by number. Widgets belong to their Qt parent, while a row returned as a
 * layout has no owner until the caller places it.
 */
#include "platform/ui/DialogParts.h"

#include "platform/ui/Dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace plat {

OkCancelButtons OkCancelRow(QWidget* dialog, const QString& okText, std::initializer_list<QWidget*> leading,
                            bool okIsDefault)
{
    OkCancelButtons b;
    b.row = new QHBoxLayout;
    for (QWidget* w : leading)
        b.row->addWidget(w);
    b.row->addStretch(1);
    b.ok = new QPushButton(okText, dialog);
    b.cancel = new QPushButton(u"取消"_qs, dialog);
    if (okIsDefault)
        b.ok->setDefault(true);
    Dialog::SetItemId(b.ok, IDOK);
    Dialog::SetItemId(b.cancel, IDCANCEL);
    b.row->addWidget(b.ok);
    b.row->addWidget(b.cancel);
    return b;
}

QLineEdit* AddEditRow(QGridLayout* grid, int row, const QString& caption, int id, int maxLength, bool password,
                      QLabel** captionLabel)
{
    // Null while the grid is not installed on a widget; the label and edit then start without a
    // parent.
    QWidget* parent = grid->parentWidget();
    auto* label = new QLabel(caption, parent);
    grid->addWidget(label, row, 0);
    if (captionLabel)
        *captionLabel = label;
    auto* edit = new QLineEdit(parent);
    Dialog::SetItemId(edit, id);
    // Counts QString characters, not Big5 bytes: one Chinese character counts 1 here but takes 2
    // bytes once encoded.
    edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    grid->addWidget(edit, row, 1);
    return edit;
}

QHBoxLayout* RadioRow(QWidget* dialog, std::initializer_list<std::pair<int, QString>> choices, QRadioButton** buttons)
{
    // The array behind buttons must have room for every choice, as its size cannot be checked
    // here.
    int i = 0;
    for (const auto& [id, text] : choices) {
        buttons[i] = new QRadioButton(text, dialog);
        Dialog::SetItemId(buttons[i], id);
        ++i;
    }
    // The group limits exclusivity to this row, so a second row in the same dialog keeps its own
    // selection. Nothing is checked yet: checkedId() is -1 until the caller picks a button.
    auto* group = new QButtonGroup(dialog);
    auto* row = new QHBoxLayout;
    for (int k = 0; k < i; ++k) {
        group->addButton(buttons[k], k);
        row->addWidget(buttons[k]);
    }
    return row;
}

QTreeWidget* ReportList(QWidget* dialog, int id, bool gridLines)
{
    auto* list = new QTreeWidget(dialog);
    Dialog::SetItemId(list, id);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (gridLines) {
        list->setAllColumnsShowFocus(true);
        // Only right and bottom borders are drawn, so neighbouring cells share one line.
        list->setStyleSheet(u"QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
                            u"QTreeView::item:selected { background: #3070c0; color: white; }"_qs);
    }
    return list;
}

} // namespace plat
