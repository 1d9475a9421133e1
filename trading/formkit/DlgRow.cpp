/*
 * Builds a button for a dialog's button row, giving it caption, control id and place in the
 * layout, and returns it to the caller.
 */
#include "trading/formkit/DlgRow.h"

#include <QBoxLayout>

#include "platform/ui/Dialog.h"
#include "trading/shell/controls/DlgButton.h"

namespace formkit {

CDlgButton* AddRowButton(QWidget* dialog, QBoxLayout* row, int id, const char16_t* text)
{
    // The dialog is the parent and so deletes the button; callers must not delete the returned
    // pointer.
    auto* b = new CDlgButton(dialog);
    b->setText(QString::fromUtf16(text));
    b->setAutoDefault(false);
    plat::Dialog::SetItemId(b, id);
    row->addWidget(b);
    return b;
}

} // namespace formkit
