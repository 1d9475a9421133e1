/*
 * Drives the buttons, the colour swatch and the coloured list box and checks what they draw and
 * report. The button tests build a control under an OwnerWindow, send it mouse, focus or state
 * changes, then compare pixels of its rendered face. Clicks arrive as WM_COMMAND in the owner's
 * message list, which these tests do not empty, so expected counts are running totals. State set
 * by one step carries into the next, so the order of steps matters. The list box tests mainly
 * compare row bytes, text and item data.
 */
#include "shared/controls/ColorSwatch.h"
#include "shared/controls/buttons/RichButton.h"
#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"
#include "shared/controls/buttons/TextButton.h"

#include "ControlTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Filters on control id and BN_CLICKED, so other notifications and other controls under the same
// owner do not count.
int Clicks(const OwnerWindow& owner, int id)
{
    int n = 0;
    for (const auto& m : owner.messages)
        n += m.message == WM_COMMAND && LOWORD(m.wParam) == id && HIWORD(m.wParam) == BN_CLICKED;
    return n;
}

// One exactly matching pixel is enough, and a blended edge pixel does not count. A null image has
// no rows and gives false.
bool HasColour(const QImage& img, COLORREF c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Px(img, x, y) == c)
                return true;
    return false;
}

} // namespace

TEST(TextButton, FacesOfEachState)
{
    OwnerWindow owner;
    CTextButton b(&owner, 1201);
    b.setGeometry(10, 10, 60, 22);
    b.SetWindowText("Text");
    b.SetBkColor(RGB(200, 200, 200));
    b.SetHoverBkColor(RGB(255, 255, 0));
    owner.show();

    QImage face = b.RenderFace();
    EXPECT_EQ(Px(face, 2, 2), RGB(200, 200, 200));
    EXPECT_EQ(Px(face, 0, 5), RGB(0, 0, 0));  // frame in the text colour
    EXPECT_EQ(Px(face, 59, 5), RGB(0, 0, 0));
    EXPECT_EQ(Px(face, 5, 21), RGB(0, 0, 0));
    EXPECT_TRUE(HasColour(face, RGB(0, 0, 0)));

    MoveMouse(&b, 5, 5);
    EXPECT_TRUE(b.hovered());
    face = b.RenderFace();
    EXPECT_EQ(Px(face, 2, 2), RGB(255, 255, 0));

    // Checked: white caption, and it still hovers.
    b.SetChecked(1);
    face = b.RenderFace();
    EXPECT_EQ(Px(face, 2, 2), RGB(255, 255, 0));
    EXPECT_TRUE(HasColour(face, RGB(255, 255, 255)));
    EXPECT_EQ(Px(face, 0, 5), RGB(255, 255, 255)); // the frame follows the text colour

    LeaveWidget(&b);
    EXPECT_FALSE(b.hovered());
    EXPECT_EQ(Px(b.RenderFace(), 2, 2), RGB(200, 200, 200));

    // Unchecked first, so the grey found below comes from the disabled state alone.
    b.SetChecked(0);
    b.setEnabled(false);
    face = b.RenderFace();
    EXPECT_TRUE(HasColour(face, 0x808080));
}

TEST(TextButton, MouseAndSpaceClickTheOwner)
{
    OwnerWindow owner;
    CTextButton b(&owner, 1202);
    b.setGeometry(0, 0, 40, 20);
    owner.show();
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Clicks(owner, 1202), 1);
    // The click just sent is expected to be the owner's latest message; its lParam carries the
    // button's handle.
    ASSERT_EQ(owner.messages.back().lParam, reinterpret_cast<LPARAM>(b.GetSafeHwnd()));

    // Pressed inside, released outside: no click.
    QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(b.pressed());
    EXPECT_NE(b.ItemState() & ODS_SELECTED, 0u);
    QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(Clicks(owner, 1202), 1);

    b.setFocus();
    QTest::keyClick(&b, Qt::Key_Space);
    EXPECT_EQ(Clicks(owner, 1202), 2);

    b.setEnabled(false);
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Clicks(owner, 1202), 2);
}

TEST(FlatButton, FrameOnlyWhileHoveredWhenNotAlways)
{
    OwnerWindow owner;
    CFlatButton b(&owner, 1203);
    b.setGeometry(0, 0, 24, 24);
    // A 16-pixel icon in a 24-pixel button starts at (24 - 16) / 2 = 4, so face pixel (4, 4) is
    // icon pixel (0, 0) and (10, 10) is icon pixel (6, 6). The green corner pixel must come out as
    // button face, not green.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QColor(255, 0, 0));
    icon.setPixelColor(0, 0, QColor(0, 255, 0));
    b.SetIcon(icon);
    owner.show();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);

    QImage img = b.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), RGB(0, 0, 0)); // framed always by default
    EXPECT_EQ(Px(img, 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(Px(img, 4, 4), face); // the icon's see-through corner

    b.SetAlwaysFrame(0);
    img = b.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), face);
    MoveMouse(&b, 3, 3);
    img = b.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), RGB(0, 0, 0));
    // COLORREF keeps red in the low byte, so 0xD6BDB5 is red B5, green BD, blue D6, the hover
    // fill.
    EXPECT_EQ(Px(img, 2, 2), 0xD6BDB5u);

    // Losing the focus ends the hover as leaving does.
    b.setFocus();
    // Events run after each focus change, so the button takes the focus before the owner takes it
    // away.
    QApplication::processEvents();
    owner.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(b.hovered());

    b.setEnabled(false);
    EXPECT_EQ(Px(b.RenderFace(), 2, 2), 0x848484u);

    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(Clicks(owner, 1203), 0);
    b.setEnabled(true);
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(Clicks(owner, 1203), 1);
}

TEST(RichButton, ColoursAndRaisedFace)
{
    OwnerWindow owner;
    CRichButton b(&owner, 1301);
    // Index 6 is refused with code 3 and reads back as 0, while 5 is accepted with 0: the colour
    // indices end at 5.
    EXPECT_EQ(b.SetColor(6, RGB(1, 1, 1)), 3);
    EXPECT_EQ(b.GetColor(6), 0u);
    EXPECT_EQ(b.SetColor(5, RGB(255, 0, 0)), 0);
    EXPECT_EQ(b.GetColor(5), RGB(255, 0, 0));
    b.SetDefaultColors();
    EXPECT_EQ(b.GetColor(5), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(b.GetColor(4), GetSysColor(COLOR_BTNFACE));

    b.setGeometry(0, 0, 80, 24);
    b.SetFlat(FALSE);
    b.SetParentBackground(FALSE);
    b.SetWindowText("OK");
    // Red, in COLORREF order, marks the caption: the rest of the face has none, so HasColour tells
    // whether the text was drawn.
    for (int i : {1, 3, 5})
        b.SetColor(i, 0x0000FF);
    owner.show();
    QImage img = b.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Px(img, 79, 10), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(Px(img, 78, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_TRUE(HasColour(img, 0x0000FF));

    // A caption wider than the button is not drawn; face and border are.
    b.SetWindowText(std::string(1000, 'W').c_str());
    img = b.RenderFace();
    EXPECT_FALSE(HasColour(img, 0x0000FF));
    EXPECT_EQ(Px(img, 0, 10), GetSysColor(COLOR_BTNHIGHLIGHT));

    // Disabled: embossed twice in highlight and shadow.
    b.SetWindowText("OK");
    b.setEnabled(false);
    img = b.RenderFace();
    EXPECT_FALSE(HasColour(img, 0x0000FF));
    // Enabled again before the press, since Qt gives a disabled widget no mouse events.
    b.setEnabled(true);

    // Pressed, not flat: a shadow frame.
    QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    img = b.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Px(img, 1, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(Px(img, 0, 23), GetSysColor(COLOR_3DDKSHADOW));
    QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

TEST(RichButton, FlatHoverCheckAndDoubleClick)
{
    OwnerWindow owner;
    owner.setAutoFillBackground(true);
    QPalette pal = owner.palette();
    pal.setColor(QPalette::Window, QColor(10, 120, 30));
    owner.setPalette(pal);
    CRichButton check(&owner, 1302, BS_AUTOCHECKBOX);
    check.setGeometry(0, 0, 60, 24);
    CRichButton next(&owner, 1303);
    next.setGeometry(0, 30, 60, 24);
    owner.show();
    EXPECT_TRUE(check.isCheckButton());

    // Flat, not hovered: the parent's background and no border.
    QImage img = check.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), RGB(10, 120, 30));
    MoveMouse(&check, 5, 5);
    EXPECT_TRUE(check.hovered());
    img = check.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    LeaveWidget(&check);
    EXPECT_FALSE(check.hovered());

    // A check button keeps the pressed look until clicked again.
    QTest::mouseClick(&check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // No mouse button is down any more, so the shadow frame below comes from the check alone.
    EXPECT_TRUE(check.isChecked());
    img = check.RenderFace();
    EXPECT_EQ(Px(img, 0, 10), GetSysColor(COLOR_BTNSHADOW));
    QTest::mouseClick(&check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(Clicks(owner, 1302), 2);

    // A double click is two clicks.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // Qt delivers the second press of a double click as MouseButtonDblClick, so a button that
        // handled only plain presses would report one click.
        const QPointF at(5, 5);
        // The release still names the left button, but the set of held buttons is already empty,
        // as in a real mouse event.
        QMouseEvent e(t, at, next.mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&next, &e);
    }
    EXPECT_EQ(Clicks(owner, 1303), 2);

    // After a colour change the face shows the parent's current background.
    pal.setColor(QPalette::Window, QColor(200, 10, 10));
    // The owner holds its own copy of the palette, so the changed one must be set again, and
    // events run before the face is rendered.
    owner.setPalette(pal);
    QApplication::processEvents();
    EXPECT_EQ(Px(check.RenderFace(), 0, 10), RGB(200, 10, 10));

    // Disabling the focused button moves the focus on.
    owner.activateWindow();
    check.setFocus();
    QApplication::processEvents();
    // Whether a window becomes active depends on the platform, so this step runs only if the focus
    // really arrived.
    if (check.hasFocus()) {
        check.setEnabled(false);
        EXPECT_FALSE(check.hasFocus());
    }

    CRichButton def(&owner, 1304, BS_DEFPUSHBUTTON);
    EXPECT_TRUE(def.isDefault());
    def.SetButtonStyle(BS_PUSHBUTTON);
    EXPECT_FALSE(def.isDefault());
}

TEST(ColorSwatch, ColourWithBlackOutline)
{
    OwnerWindow owner;
    CColorSwatch s(&owner, 1592);
    s.setGeometry(0, 0, 30, 16);
    // SetColor returns the colour it replaces, white at the start. The new value is red, since
    // 0x0000FF has its set byte lowest.
    EXPECT_EQ(s.SetColor(0x0000FF), 0xFFFFFFu);
    QImage img = s.RenderFace();
    EXPECT_EQ(Px(img, 10, 8), RGB(255, 0, 0));
    EXPECT_EQ(Px(img, 0, 8), RGB(0, 0, 0));
    EXPECT_EQ(Px(img, 29, 15), RGB(0, 0, 0));
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Clicks(owner, 1592), 1);
}

TEST(ColorListBox, RowColoursBySelectionAndItemData)
{
    // Unselected, item data 2 gives red text, 3 gives blue, and 0, 7 and -1 fall back to black.
    // The selected row with data 4 is yellow on dark blue. Colours are in COLORREF order, so
    // 0x0000FF is red.
    struct Case {
        intptr_t data;
        bool selected;
        COLORREF text;
        COLORREF fill;
    } cases[] = {
        {0, false, 0x000000, GetSysColor(COLOR_WINDOW)}, {2, false, 0x0000FF, GetSysColor(COLOR_WINDOW)},
        {3, false, 0xFF0000, GetSysColor(COLOR_WINDOW)}, {7, false, 0x000000, GetSysColor(COLOR_WINDOW)},
        {-1, false, 0x000000, GetSysColor(COLOR_WINDOW)}, {4, true, 0x00FFFF, 0x800000},
    };
    for (const auto& c : cases) {
        QImage row(120, CColorListBox::kRowHeight, QImage::Format_RGB32);
        CDC dc(&row);
        CColorListBox::DrawRow(dc, CRect(0, 0, 120, CColorListBox::kRowHeight), "MMMMMMMM", c.data, c.selected);
        EXPECT_EQ(Px(row, 119, 0), c.fill) << c.data;
        EXPECT_TRUE(HasColour(row, c.text)) << c.data;
        // The text sits 2 pixels down, at the top.
        EXPECT_EQ(Px(row, 2, 1), c.fill) << c.data;
    }

    CColorListBox list(nullptr, 1700);
    list.resize(200, 100);
    EXPECT_EQ(list.AddString(std::string(200, 'x').c_str(), 2), 0);
    EXPECT_EQ(list.item(0)->text().size(), CColorListBox::kMaxRowText);
    list.AddString("\xA4\xA4\xA4\xE5", 9);
    EXPECT_EQ(list.GetItemData(1), 9);
    list.SetItemData(1, 3);
    EXPECT_EQ(list.GetItemData(1), 3);
    EXPECT_EQ(list.GetItemData(5), 0);
    list.show();
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), CColorListBox::kRowHeight);
}

// Rows hold their bytes and show them decoded; a text set afterwards is the
// row's own, while the painted bytes and the item data stay.
TEST(ColorListBox, RowTextsFromBytesUntilSetOwn)
{
    CColorListBox list(nullptr, 1701);
    const std::vector<std::string> rows = {"600001  \xA4\xA4\xA4\xE5", std::string(90, 'y'), ""};
    // One item value for three rows: row 0 gets 3 and the rows beyond the vector get 0.
    list.AddStrings(rows, {3});
    ASSERT_EQ(list.count(), 3);
    // Code page 950 is Big5, so the last four bytes of row 0 are two characters.
    EXPECT_EQ(list.item(0)->text(), plat::DecodeText(950, rows[0].c_str()));
    EXPECT_EQ(list.item(0)->data(Qt::UserRole + 1).toByteArray(), QByteArray(rows[0].c_str()));
    EXPECT_EQ(list.item(1)->text(), QString(CColorListBox::kMaxRowText, u'y'));
    EXPECT_TRUE(list.item(2)->text().isEmpty());
    EXPECT_EQ(list.GetItemData(0), 3);
    EXPECT_EQ(list.GetItemData(1), 0);
    EXPECT_EQ(list.findItems(plat::DecodeText(950, rows[0].c_str()), Qt::MatchExactly).size(), 1);

    list.item(0)->setText(QStringLiteral("own"));
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("own"));
    EXPECT_EQ(list.item(0)->data(Qt::EditRole).toString(), QStringLiteral("own"));
    EXPECT_EQ(list.item(0)->data(Qt::UserRole + 1).toByteArray(), QByteArray(rows[0].c_str()));
    EXPECT_EQ(list.GetItemData(0), 3);

    // Bytes set as a value, longer than a row's cut, are kept whole.
    list.item(2)->setData(Qt::UserRole + 1, QByteArray(120, 'z'));
    EXPECT_EQ(list.item(2)->data(Qt::UserRole + 1).toByteArray(), QByteArray(120, 'z'));
    // Row 2 has no text of its own, so its text follows the new bytes. The cut made when adding
    // rows does not apply here: all 120 letters show.
    EXPECT_EQ(list.item(2)->text(), QString(120, u'z'));

    // The genie's form: the first rows of arrays kept by the caller.
    const intptr_t data[2] = {2, 5};
    list.clear();
    // The count decides: rows holds three strings, but two are taken, as data has only two values.
    list.AddStrings(rows.data(), data, 2);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.GetItemData(1), 5);
    EXPECT_EQ(list.item(0)->text(), plat::DecodeText(950, rows[0].c_str()));
}

// Putting rows in place of all rows leaves the list as clearing it and
// adding them would, whatever rows it held before.
TEST(ColorListBox, SetStringsAsClearAndAdd)
{
    // Flattens each row to bytes, text, item data and flags, so one comparison of two lists also
    // catches differences that do not show on screen.
    auto shown = [](CColorListBox& list) {
        std::vector<std::tuple<QByteArray, QString, intptr_t, int>> rows;
        for (int i = 0; i < list.count(); ++i)
            rows.emplace_back(list.item(i)->data(Qt::UserRole + 1).toByteArray(), list.item(i)->text(),
                              list.GetItemData(i), static_cast<int>(list.item(i)->flags()));
        return rows;
    };
    // Two rows end around a two-byte character: lead79 is 79 bytes ending in a lead byte without
    // its trail, split80 is 80 bytes ending in a whole character.
    const std::string lead79 = std::string(78, 'a') + "\xA4";
    const std::string split80 = std::string(78, 'b') + "\xA4\xA4";
    // The length 3 keeps the zero byte inside the string; built from the literal alone it would
    // stop after the first letter.
    const std::vector<std::string> many = {"600001  \xA4\xA4\xA4\xE5", std::string(90, 'y'), "", lead79, split80,
        std::string("a\0b", 3), "000002  x"};
    const std::vector<std::string> few = {"z", "600600  \xB0\xAA"};
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
        int touched; // -1 none, 0 own text, 1 own flags, 2 a plain item in front
    };
    // few has 2 rows and many has 7, so the first five cases go 2 to 7, 7 to 2, 7 to 7, 0 to 7 and
    // 7 to 0. The last three alter a row beforehand or add one that AddStrings did not make, and
    // none of that may survive the replacement.
    const std::vector<Case> cases = {
        {"more rows", few, many, -1}, {"fewer rows", many, few, -1}, {"as many", many, many, -1},
        {"from none", {}, many, -1},   {"to none", many, {}, -1},      {"own text", many, few, 0},
        {"own flags", many, few, 1},   {"plain item", few, many, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CColorListBox set(nullptr, 1702), added(nullptr, 1703);
        for (CColorListBox* list : {&set, &added}) {
            if (c.touched == 2)
                list->addItem(QStringLiteral("plain"));
            // Old rows carry 4, new ones 0 to 5 and then 0 again, so a value left over shows in
            // each row but row 4.
            std::vector<intptr_t> before(c.before.size(), 4);
            list->AddStrings(c.before.data(), before.data(), c.before.size());
            // An empty list has no item to touch and no row to select. Making the last row current
            // also selects it, so the replacement has a selection to clear.
            if (list->count() > 0) {
                list->setCurrentRow(list->count() - 1);
                if (c.touched == 0)
                    list->item(0)->setText(QStringLiteral("own"));
                if (c.touched == 1)
                    list->item(0)->setFlags(Qt::ItemIsEnabled);
            }
        }
        std::vector<intptr_t> data;
        for (size_t i = 0; i < c.after.size(); ++i)
            data.push_back(static_cast<intptr_t>(i % 6));
        set.SetStrings(c.after.data(), data.data(), c.after.size());
        added.clear();
        added.AddStrings(c.after.data(), data.data(), c.after.size());
        EXPECT_EQ(shown(set), shown(added));
        EXPECT_EQ(set.currentRow(), added.currentRow());
        EXPECT_TRUE(set.selectedItems().isEmpty());
        EXPECT_EQ(set.model()->rowCount(), static_cast<int>(c.after.size()));
    }
}
