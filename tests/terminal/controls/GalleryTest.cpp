// Renders every control in each of its states into one labelled sheet,
// build/gallery/terminal_controls.png, and checks that the states differ.

#include "shared/controls/ColorSwatch.h"
#include "shared/controls/CreditsPanel.h"
#include "shared/controls/FilterEdit.h"
#include "shared/controls/LinkStatic.h"
#include "shared/controls/PaintHelper.h"
#include "terminal/controls/PropertySheet.h"
#include "shared/controls/buttons/RichButton.h"
#include "terminal/controls/RichTextCtrl.h"
#include "shared/controls/buttons/TextButton.h"
#include "shared/controls/TextToolDlg.h"
#include "shared/controls/TitleToolTip.h"
#include "shared/controls/UrlLink.h"
#include "shared/controls/WaitProgressWnd.h"
#include "shared/ui/PercentProgressCtrl.h"

#include "tests/shared/controls/ControlTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

using Faces = std::vector<std::pair<QString, QImage>>;

// Normal, hot, pressed and disabled faces of an owner-drawn button.
void ButtonStates(Faces& faces, const QString& name, controls::COwnerDrawButton& b, bool statesDiffer = true)
{
    // The order of events matters: hover comes before the press and the pointer leaves before the
    // button is disabled, so each face shows one state and not a mix of two.
    const QImage normal = b.RenderFace();
    MoveMouse(&b, 4, 4);
    const QImage hot = b.RenderFace();
    QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    const QImage pressed = b.RenderFace();
    // The point (500, 500) lies outside every button passed in, the largest being 90 by 26, so the
    // press ends away from the face, unlike the plain click used for the check box below.
    QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(500, 500));
    LeaveWidget(&b);
    b.setEnabled(false);
    const QImage disabled = b.RenderFace();
    // Enabled again because the caller may go on using the button; CTextButton is rendered once
    // more as checked.
    b.setEnabled(true);
    // Only the pressed and disabled faces are compared with the normal one. The hot face goes on
    // the sheet unchecked, so a missing hover effect shows there and not as a failure.
    if (statesDiffer) {
        EXPECT_TRUE(normal != pressed) << name.toStdString();
        EXPECT_TRUE(normal != disabled) << name.toStdString();
    }
    faces.emplace_back(name + u" normal"_qs, normal);
    faces.emplace_back(name + u" hot"_qs, hot);
    faces.emplace_back(name + u" pressed"_qs, pressed);
    faces.emplace_back(name + u" disabled"_qs, disabled);
}

// For controls without a RenderFace of their own. QWidget::grab paints a widget even if it was
// never shown, and RGB32 drops the alpha channel so that faces are stored opaque.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

TEST(Gallery, EveryControlInEachState)
{
    Faces faces;
    // Declared before the controls so that it is destroyed after them; a Qt parent that went first
    // would try to delete children living on the stack.
    OwnerWindow owner;
    owner.show();

    CTextButton text(&owner, 1);
    text.setGeometry(0, 0, 90, 24);
    text.SetWindowText("Text button");
    text.SetHoverBkColor(RGB(255, 240, 160));
    ButtonStates(faces, u"CTextButton"_qs, text);
    text.SetChecked(1);
    faces.emplace_back(u"CTextButton checked"_qs, text.RenderFace());

    CFlatButton flat(&owner, 2);
    flat.setGeometry(0, 30, 24, 24);
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QColor(0, 255, 0));
    // The painter is a temporary that ends with this statement, so painting on the icon is
    // finished before SetIcon receives it. The square covers 3 to 12 both ways, leaving a 3-pixel
    // border in the 16-pixel icon.
    QPainter(&icon).fillRect(3, 3, 10, 10, QColor(200, 40, 40));
    flat.SetIcon(icon);
    flat.SetAlwaysFrame(0);
    ButtonStates(faces, u"CFlatButton"_qs, flat);

    CRichButton rich(&owner, 3);
    rich.setGeometry(0, 60, 90, 26);
    rich.SetWindowText("Rich");
    rich.SetFlat(FALSE);
    rich.SetParentBackground(FALSE);
    // Colours given as plain numbers are in COLORREF order with red in the low byte, so 0x0000FF
    // is red here, not blue as in Qt's RGB values.
    for (int i : {1, 3, 5})
        rich.SetColor(i, 0x0000FF);
    ButtonStates(faces, u"CRichButton 3-D"_qs, rich);

    CRichButton richFlat(&owner, 4);
    richFlat.setGeometry(0, 90, 90, 26);
    richFlat.SetWindowText("Flat rich");
    ButtonStates(faces, u"CRichButton flat"_qs, richFlat);

    CRichButton check(&owner, 5, BS_AUTOCHECKBOX);
    check.setGeometry(0, 120, 90, 26);
    check.SetWindowText("Check");
    check.SetFlat(FALSE);
    // Press and release fall on the same point inside the button, which makes a full click, and
    // BS_AUTOCHECKBOX toggles itself on one.
    QTest::mouseClick(&check, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    faces.emplace_back(u"CRichButton checked"_qs, check.RenderFace());

    CColorSwatch swatch(&owner, 6);
    swatch.setGeometry(0, 150, 40, 20);
    swatch.SetColor(0x0000FF);
    ButtonStates(faces, u"CColorSwatch"_qs, swatch, false); // one colour in every state

    QImage rows(160, CColorListBox::kRowHeight * 7, QImage::Format_RGB32);
    {
        CDC dc(&rows);
        // Row i spans 19 * i to 19 * i + 19, so the 19 has to agree with kRowHeight, which sizes
        // the image. The last row, from 114 to 133, repeats colour 2 as selected, to be compared
        // with the unselected row 2.
        for (int i = 0; i < 7; ++i)
            CColorListBox::DrawRow(dc, CRect(0, i * 19, 160, i * 19 + 19), "600000 Row", i == 6 ? 2 : i, i == 6);
    }
    faces.emplace_back(u"CColorListBox rows 0-5, selected"_qs, rows);

    CLinkStatic label(&owner, 7);
    label.resize(160, 20);
    label.SetWindowText("Colour label");
    label.SetTextColour(0x0000C0).SetBackColour(RGB(250, 250, 210)).SetFontBold(TRUE);
    faces.emplace_back(u"CLinkStatic"_qs, label.RenderFace());

    CUrlLink link(&owner, 8);
    link.setGeometry(0, 180, 200, 20);
    link.SetWindowText("http://www.example.com/");
    link.Attach();
    faces.emplace_back(u"CUrlLink"_qs, Grab(link));
    link.SetVisited(TRUE);
    faces.emplace_back(u"CUrlLink visited"_qs, Grab(link));
    // The settings add up: this face is still in the visited state set above.
    link.SetUnderline(FALSE);
    faces.emplace_back(u"CUrlLink no underline"_qs, Grab(link));

    CPercentProgressCtrl bar;
    bar.resize(254, 14);
    for (int pos : {0, 25, 50, 100}) {
        bar.SetPos(pos);
        faces.emplace_back(u"CPercentProgressCtrl %1"_qs.arg(pos), Grab(bar));
    }
    CPercentProgressCtrl trading(nullptr, 0, CPercentProgressCtrl::kTradingStartColour,
                                 CPercentProgressCtrl::kTradingEndColour);
    trading.resize(254, 14);
    trading.SetPos(70);
    faces.emplace_back(u"CPercentProgressCtrl trading 70"_qs, Grab(trading));

    QImage caption(200, 24, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the three rectangles below leave gaps at 60 to 64
    // and 124 to 128 that nothing else paints.
    caption.fill(Qt::white);
    {
        CDC dc(&caption);
        CPaintHelper::DrawCaptionMenuItem(&dc, CRect(0, 2, 60, 22), "File", 0, 0);
        CPaintHelper::DrawCaptionMenuItem(&dc, CRect(64, 2, 124, 22), "View", 1, 0);
        CPaintHelper::DrawCaptionText(&dc, CRect(128, 0, 200, 24), "Title", RGB(0, 0, 128), RGB(255, 255, 255));
    }
    faces.emplace_back(u"CPaintHelper caption items"_qs, caption);
    QImage gradient(200, 20, QImage::Format_RGB32);
    {
        CDC dc(&gradient);
        // Both halves use the same colours and size, so that only the mode differs. The setter is
        // static and not tied to dc, so the mode is left on true for whatever draws next.
        CPaintHelper::SetSystemGradient(false);
        CPaintHelper::GradientFill(&dc, CRect(0, 0, 100, 20), RGB(255, 255, 180), RGB(185, 185, 12), TRUE);
        CPaintHelper::SetSystemGradient(true);
        CPaintHelper::GradientFill(&dc, CRect(100, 0, 200, 20), RGB(255, 255, 180), RGB(185, 185, 12), TRUE);
    }
    faces.emplace_back(u"CPaintHelper gradients banded, system"_qs, gradient);

    QWidget unit;
    unit.resize(100, 100);
    CTitleToolTip tip;
    tip.Create(&unit);
    tip.SetMaxTipWidth(220);
    tip.AddTool(&unit, "Plain tip\nsecond line");
    tip.Activate(TRUE);
    tip.Pop(&unit, QPoint(5, 5));
    faces.emplace_back(u"CTitleToolTip standard"_qs, tip.RenderFace());
    tip.SetTitleMode(1);
    tip.UpdateTipText("2024-05-06\nOpen 12.50  Close 13.00", &unit);
    // Popped again so that the second face is taken with the new mode and text in place.
    tip.Pop(&unit, QPoint(5, 5));
    faces.emplace_back(u"CTitleToolTip title mode"_qs, tip.RenderFace());
    tip.hide();

    CFilterEdit edit(nullptr, 9);
    // Set before the text, which has a letter among its digits; the sheet shows what the control
    // makes of it, and nothing is asserted.
    edit.m_nMode = 1;
    edit.resize(120, 22);
    edit.setText(u"12a34"_qs);
    faces.emplace_back(u"CFilterEdit digits"_qs, Grab(edit));

    CCreditsPanel credits;
    credits.resize(200, 120);
    // Ticks are driven by hand, so the picture is taken after a fixed number of steps whatever the
    // speed of the machine.
    for (int i = 0; i < 260; ++i)
        credits.Tick();
    faces.emplace_back(u"CCreditsPanel"_qs, credits.picture());

    CWaitProgressWnd wait(nullptr, "Exporting");
    wait.SetRange(0, 200, 1);
    wait.SetPos(120);
    wait.SetText("%s", "Rows 1 to 120");
    faces.emplace_back(u"CWaitProgressWnd"_qs, Grab(wait));
    wait.hide();

    CTextToolDlg tool;
    // Called directly because the dialog is never run here; it is only grabbed.
    tool.InitDialog();
    faces.emplace_back(u"CTextToolDlg"_qs, Grab(tool));

    CMyPropertySheet sheet;
    sheet.AddPage(new QLabel(u"Settings page"_qs), "General");
    sheet.resize(360, 220);
    faces.emplace_back(u"CMyPropertySheet"_qs, Grab(sheet));

    CMyRichEditCtrl pane;
    pane.resize(240, 80);
    pane.ApplyFont();
    pane.setPlainText(u"Read-only text pane"_qs);
    faces.emplace_back(u"CMyRichEditCtrl"_qs, Grab(pane));

    // Height starts with the 8-pixel top margin, and each face adds its own height, at least 16 to
    // leave room for the label, plus a gap of 8. A 24-pixel button adds 32, a 14-pixel progress
    // bar 24.
    int width = 0, height = 8;
    for (const auto& [label, face] : faces) {
        ASSERT_FALSE(face.isNull()) << label.toStdString();
        width = std::max(width, face.width());
        height += std::max(face.height(), 16) + 8;
    }
    // The extra 264 is the 256 pixels left of the faces (8 margin, 240 label, 8 gap) and a right
    // margin of 8.
    QImage sheetImage(width + 264, height, QImage::Format_RGB32);
    sheetImage.fill(QColor(205, 205, 205));
    {
        // The painter's scope closes before the image is saved, so all drawing has ended by then.
        QPainter p(&sheetImage);
        int y = 8;
        for (const auto& [label, face] : faces) {
            // Must be the same rule as in the measuring loop above, or the rows would run past the
            // sheet's height.
            const int h = std::max(face.height(), 16);
            p.setPen(Qt::black);
            p.drawText(QRect(8, y, 240, h), Qt::AlignVCenter | Qt::AlignLeft, label);
            p.drawImage(256, y, face);
            y += h + 8;
        }
    }
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An unset or empty variable sends the sheet to the system's temporary folder.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    const QString file = root.filePath(u"gallery/terminal_controls.png"_qs);
    ASSERT_TRUE(sheetImage.save(file, "PNG"));
    // Loading the file again proves that it can be decoded, since a failed load would give an
    // empty size.
    EXPECT_EQ(QImage(file).size(), sheetImage.size());
}
