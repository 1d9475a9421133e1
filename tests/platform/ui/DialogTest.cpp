/*
 * Drives a dialog through numeric control ids, as Windows code does: text, numbers, check marks
 * and item states first, then whole modal runs. Text passes through the interface as Big5 bytes,
 * while the Qt widgets hold Unicode. The sample dialog fills its edit on initialisation and copies
 * it when OK is handled, so a modal run shows both hooks at work.
 */
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class LoginDialog : public plat::Dialog {
public:
    LoginDialog()
    {
        auto* layout = new QVBoxLayout(this);
        auto* edit = new QLineEdit(this);
        auto* label = new QLabel(this);
        auto* check = new QCheckBox(this);
        auto* ok = new QPushButton(this);
        auto* cancel = new QPushButton(this);
        // OnInitDialog and OnOK find the edit by this number, so the ids have to be set before the
        // dialog runs.
        SetItemId(edit, 1443);
        SetItemId(label, 1001);
        SetItemId(check, 1200);
        SetItemId(ok, IDOK);
        SetItemId(cancel, IDCANCEL);
        // The casts give the list a single element type; the mixed pointer types could not be
        // deduced.
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(label), static_cast<QWidget*>(check),
                           static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
            layout->addWidget(w);
    }
    BOOL OnInitDialog() override
    {
        ++inits;
        SetDlgItemText(1443, "abc");
        return TRUE;
    }
    void OnOK() override
    {
        // The edit is read before the base class ends the run, so typed is ready when DoModal
        // returns.
        typed = GetDlgItemText(1443);
        plat::Dialog::OnOK();
    }
    int inits = 0;
    std::string typed;
};

} // namespace

TEST(Dialog, ControlsAreReachedByTheirIds)
{
    LoginDialog d;
    ASSERT_NE(d.item(1443), nullptr);
    EXPECT_EQ(d.item(9999), nullptr);
    // "中文" in Big5 in and out.
    EXPECT_TRUE(d.SetDlgItemText(1001, "\xA4\xA4\xA4\xE5"));
    EXPECT_EQ(qobject_cast<QLabel*>(d.item(1001))->text(), QString::fromUtf16(u"中文"));
    EXPECT_EQ(d.GetDlgItemText(1001), "\xA4\xA4\xA4\xE5");
    char small[4];
    // Three bytes of room: the second character does not fit whole.
    EXPECT_EQ(d.GetDlgItemText(1001, small, sizeof small), 2u);
    EXPECT_STREQ(small, "\xA4\xA4");
    EXPECT_EQ(d.GetDlgItemText(1001, nullptr, 10), 0u);
    EXPECT_FALSE(d.SetDlgItemText(9999, "x"));
    // A missing control reads like an empty one; item() tells them apart.
    EXPECT_EQ(d.GetDlgItemText(9999), "");

    EXPECT_TRUE(d.SetDlgItemInt(1443, -25));
    BOOL ok = FALSE;
    EXPECT_EQ(d.GetDlgItemInt(1443, &ok), -25);
    EXPECT_TRUE(ok);
    d.SetDlgItemText(1443, "x1");
    // 0 is also a valid number, so only the flag separates unreadable text from a real zero.
    EXPECT_EQ(d.GetDlgItemInt(1443, &ok), 0);
    EXPECT_FALSE(ok);

    EXPECT_TRUE(d.CheckDlgButton(1200, BST_CHECKED));
    EXPECT_EQ(d.IsDlgButtonChecked(1200), BST_CHECKED);
    d.CheckDlgButton(1200, BST_INDETERMINATE);
    EXPECT_EQ(d.IsDlgButtonChecked(1200), BST_INDETERMINATE);
    d.CheckDlgButton(1200, BST_UNCHECKED);
    EXPECT_EQ(d.IsDlgButtonChecked(1200), BST_UNCHECKED);
    // 1443 is an edit and has no check mark to set.
    EXPECT_FALSE(d.CheckDlgButton(1443, BST_CHECKED));

    EXPECT_TRUE(d.EnableItem(1443, false));
    EXPECT_FALSE(d.item(1443)->isEnabled());
    EXPECT_TRUE(d.ShowItem(1443, false));
    // Asks isHidden because the dialog itself is not shown here, so isVisible would be false in
    // any case.
    EXPECT_TRUE(d.item(1443)->isHidden());
    EXPECT_FALSE(d.EnableItem(9999, true));
}

TEST(Dialog, ModalRunsReturnTheButtonsIds)
{
    // One way out of the modal loop and the value DoModal must return for it. Closing the window
    // counts as Cancel, a WM_COMMAND with a button id acts like that button, and EndDialog passes
    // its own number through.
    struct Case {
        std::function<void(LoginDialog&)> act;
        int result;
    } cases[] = {
        {[](LoginDialog& d) { qobject_cast<QPushButton*>(d.item(IDOK))->click(); }, IDOK},
        {[](LoginDialog& d) { qobject_cast<QPushButton*>(d.item(IDCANCEL))->click(); }, IDCANCEL},
        {[](LoginDialog& d) { d.close(); }, IDCANCEL},
        {[](LoginDialog& d) { SendMessage(d, WM_COMMAND, IDOK, 0); }, IDOK},
        {[](LoginDialog& d) { d.EndDialog(77); }, 77},
    };
    for (const Case& c : cases) {
        LoginDialog d;
        // Queued before DoModal blocks. Capturing by reference works because d and c outlive the
        // run.
        QTimer::singleShot(0, &d, [&] { c.act(d); });
        EXPECT_EQ(d.DoModal(), c.result);
        EXPECT_EQ(d.inits, 1);
        // typed is filled only in OnOK, and "abc" comes from OnInitDialog, so this also shows that
        // initialisation came first.
        if (c.result == IDOK) {
            EXPECT_EQ(d.typed, "abc");
        }
    }
}
