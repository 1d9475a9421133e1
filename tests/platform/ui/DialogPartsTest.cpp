/*
 * Checks the helpers that build common dialog pieces: the OK and Cancel row, captioned edits,
 * radio rows and report lists. The numeric control id ties them together, since the dialog finds a
 * widget through item() by the id its helper was given. Layouts and properties are read without
 * running the dialog; only the key test enters a modal loop, fed from a queued timer.
 */
#include "platform/ui/DialogParts.h"

#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An edit above the shared button row, with one button left of the stretch.
class RowDialog : public plat::Dialog {
public:
    explicit RowDialog(bool okIsDefault = true)
    {
        auto* box = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        box->addWidget(edit);
        extra = new QPushButton(u"More"_qs, this);
        // The helper makes OK and Cancel and places the extra button in front. The row it returns
        // is still loose until addLayout hands it to the outer layout.
        buttons = plat::OkCancelRow(this, u"Go"_qs, {extra}, okIsDefault);
        box->addLayout(buttons.row);
    }
    QLineEdit* edit;
    QPushButton* extra;
    plat::OkCancelButtons buttons;
};

} // namespace

TEST(DialogParts, OkCancelRowCarriesTheIdsAndTakesEnterAndEscape)
{
    RowDialog d;
    EXPECT_EQ(d.item(IDOK), d.buttons.ok);
    EXPECT_EQ(d.item(IDCANCEL), d.buttons.cancel);
    EXPECT_EQ(d.buttons.ok->text(), u"Go"_qs);
    EXPECT_EQ(d.buttons.cancel->text(), QString::fromUtf16(u"取消"));
    EXPECT_TRUE(d.buttons.ok->isDefault());
    // The caller's button, the stretch, then OK and Cancel.
    QHBoxLayout* row = d.buttons.row;
    ASSERT_EQ(row->count(), 4);
    EXPECT_EQ(row->itemAt(0)->widget(), d.extra);
    EXPECT_NE(row->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(row->itemAt(2)->widget(), d.buttons.ok);
    EXPECT_EQ(row->itemAt(3)->widget(), d.buttons.cancel);
    // The temporary dialog lives to the end of the statement, long enough for its button to be
    // read.
    EXPECT_FALSE(RowDialog(false).buttons.ok->isDefault());

    const struct {
        Qt::Key key;
        int result;
    } keys[] = {{Qt::Key_Return, IDOK}, {Qt::Key_Escape, IDCANCEL}};
    for (const auto& k : keys) {
        RowDialog modal;
        // DoModal blocks, so the key press is queued beforehand and delivered once the modal loop
        // handles timers. Giving the dialog as context drops the call if the dialog is destroyed
        // first.
        QTimer::singleShot(0, &modal, [&] {
            modal.edit->setFocus();
            // Unhandled by the edit, the key goes on to the dialog.
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
            // sendEvent delivers before it returns and does not take ownership, so an event on the
            // stack is fine; postEvent would need one from the heap.
            QApplication::sendEvent(modal.edit, &press);
        });
        EXPECT_EQ(modal.DoModal(), k.result) << k.key;
    }
}

TEST(DialogParts, EditRowsAndRadioRows)
{
    plat::Dialog d;
    auto* grid = new QGridLayout(&d);
    QLabel* caption = nullptr;
    QLineEdit* name = plat::AddEditRow(grid, 0, u"Name:"_qs, 1001, 18);
    // The two optional arguments hide the typed text and hand back the caption label; the row
    // above leaves both out.
    QLineEdit* secret = plat::AddEditRow(grid, 1, u"Password:"_qs, 1002, 19, true, &caption);
    EXPECT_EQ(d.item(1001), name);
    EXPECT_EQ(d.item(1002), secret);
    EXPECT_EQ(name->maxLength(), 18);
    EXPECT_EQ(name->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(secret->maxLength(), 19);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), u"Password:"_qs);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), caption);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), secret);
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget())->text(), u"Name:"_qs);

    QRadioButton* radios[3];
    QHBoxLayout* row = plat::RadioRow(&d, {{1101, u"A"_qs}, {1102, u"B"_qs}, {1103, u"C"_qs}}, radios);
    // Placed in row 2 from column 0, one row high and two columns wide, under both captions and
    // edits.
    grid->addLayout(row, 2, 0, 1, 2);
    ASSERT_EQ(row->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.item(1101 + i), radios[i]);
        EXPECT_EQ(row->itemAt(i)->widget(), radios[i]);
        ASSERT_NE(radios[i]->group(), nullptr);
        // The buttons carry two numberings: control ids from 1101 for the dialog and positions
        // from 0 within the group. checkedId() below therefore gives 0 for the first button, not
        // 1101.
        EXPECT_EQ(radios[i]->group()->id(radios[i]), i);
    }
    // One choice at a time.
    radios[2]->setChecked(true);
    radios[0]->setChecked(true);
    EXPECT_FALSE(radios[2]->isChecked());
    EXPECT_EQ(radios[0]->group()->checkedId(), 0);
}

TEST(DialogParts, ReportListsSelectWholeRows)
{
    plat::Dialog d;
    for (const bool grid : {false, true}) {
        QTreeWidget* list = plat::ReportList(&d, grid ? 1201 : 1200, grid);
        EXPECT_EQ(d.item(grid ? 1201 : 1200), list);
        EXPECT_FALSE(list->rootIsDecorated());
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->allColumnsShowFocus(), grid);
        // The grid flag brings a style sheet and a focus frame across all columns; a list without
        // it has neither.
        EXPECT_EQ(list->styleSheet().isEmpty(), !grid);
    }
}
