// Renders the skinned controls in each of their states into one labelled
// sheet, build/gallery/skin_controls.png, and checks that the states differ.

#include "shared/controls/ControlResources.h"
#include "shared/controls/skin/SkinButton.h"
#include "shared/controls/skin/SkinScrollBar.h"
#include "shared/controls/skin/SkinTabStrip.h"
#include "shared/controls/bars/TabHeaderCtrl.h"
#include "shared/controls/MyTreeCtrl.h"

#include "ControlTestSupport.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

using FacesSkinGalleryTest = std::vector<std::pair<QString, QImage>>;

// Flattening the grab to RGB32 gives the strip pictures the pixel format that the sheet itself
// uses.
QImage GrabSkinGalleryTest(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Rounded caps and a middle for one state, drawn at run time.
void RegisterButtonSkin(const std::string& prefix, int firstId)
{
    // One base colour for each value of s. The gradient starts 40 percent lighter at the top and
    // ends in the base colour.
    const QColor tops[3] = {QColor(90, 120, 170), QColor(40, 60, 110), QColor(120, 160, 220)};
    // Each state takes three consecutive slots in the order left cap, right cap, middle, so s = 1
    // fills 3, 4 and 5. Loaders are given the nine in this same order.
    for (int s = 0; s < 3; ++s) {
        // roundSide is -1 for a left cap, 1 for a right cap and 0 for the middle, which keeps
        // square corners.
        auto make = [&](int w, int roundSide) {
            QImage img(w, 22, QImage::Format_RGB32);
            QPainter p(&img);
            QLinearGradient g(0, 0, 0, 22);
            g.setColorAt(0, tops[s].lighter(140));
            g.setColorAt(1, tops[s]);
            p.fillRect(img.rect(), g);
            if (roundSide != 0) {
                // Corners are rounded by painting them pure green, the colour the buttons below
                // are given as 0x0000FF00. Rows 0 and 21 lose two pixels and rows 1 and 20 lose
                // one.
                for (int y : {0, 1, 20, 21}) {
                    const int x = roundSide < 0 ? 0 : w - 1;
                    img.setPixelColor(x, y, QColor(0, 255, 0));
                    if (y == 0 || y == 21)
                        img.setPixelColor(roundSide < 0 ? 1 : w - 2, y, QColor(0, 255, 0));
                }
            }
            return img;
        };
        const QImage left = make(5, -1), right = make(5, 1), middle = make(4, 0);
        controls::SetBitmapResource(prefix + std::to_string(s * 3 + 0), left);
        controls::SetBitmapResource(prefix + std::to_string(s * 3 + 1), right);
        controls::SetBitmapResource(prefix + std::to_string(s * 3 + 2), middle);
        // The same pictures go in under numbers as well, because the tab strip loads its skin by
        // number while the buttons load it by name. A firstId of 0 would leave the numbered copies
        // out.
        if (firstId > 0) {
            controls::SetBitmapResource(static_cast<UINT>(firstId + s * 3 + 0), left);
            controls::SetBitmapResource(static_cast<UINT>(firstId + s * 3 + 1), right);
            controls::SetBitmapResource(static_cast<UINT>(firstId + s * 3 + 2), middle);
        }
    }
}

} // namespace

TEST(SkinGallery, EveryStateOfEverySkinnedControl)
{
    // Fills gal.0 to gal.8 and the numbers 48200 to 48208. It has to run before a control loads
    // its bitmaps.
    RegisterButtonSkin("gal.", 48200);
    // Each picture is stored with its label, and the order of insertion is the order on the sheet.
    // The images outlive the controls, which are destroyed at the end of their blocks.
    FacesSkinGalleryTest faces;
    OwnerWindow owner;
    owner.resize(700, 500);

    const char* names[9] = {"gal.0", "gal.1", "gal.2", "gal.3", "gal.4", "gal.5", "gal.6", "gal.7", "gal.8"};
    for (int style : {0, 2, 3}) {
        CSkinButton b(100 + style, "Button", style, DT_CENTER | DT_VCENTER, TRUE, 0x0000FF00, &owner);
        b.LoadStateBitmaps(names);
        b.SetTextColors(0x00FFFFFF, 0x0000FFFF, 0x00000000);
        b.setGeometry(0, 0, 90, 22);
        owner.show();
        const QString name = u"skin button %1"_qs.arg(style);
        const QImage normal = b.RenderFace();
        // Messages are pumped after the move, so whatever the move queued has been handled before
        // the hot face is rendered.
        MoveMouse(&b, 40, 10);
        plat::PumpMessages();
        const QImage hot = b.RenderFace();
        // The button is held while its face is rendered and released before the check is set, so
        // the checked picture does not show a press in progress.
        QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
        const QImage down = b.RenderFace();
        QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
        b.SetCheck(TRUE);
        const QImage checked = b.RenderFace();
        EXPECT_NE(normal, hot) << name.toStdString();
        EXPECT_NE(normal, checked) << name.toStdString();
        // Style 2 is not required to look different while pressed; its picture still goes onto the
        // sheet for inspection by eye.
        if (style != 2) {
            EXPECT_NE(normal, down) << name.toStdString();
        }
        faces.emplace_back(name + u" normal"_qs, normal);
        faces.emplace_back(name + u" hot"_qs, hot);
        faces.emplace_back(name + u" down"_qs, down);
        faces.emplace_back(name + u" checked"_qs, checked);
    }
    {
        // Without a LoadStateBitmaps call the button has no pictures, so these two faces show what
        // it draws in their place.
        CSkinButton bare(110, "No skin", 0, 0, FALSE, 0x0000FF00, &owner);
        bare.setGeometry(0, 0, 90, 22);
        faces.emplace_back(u"placeholder"_qs, bare.RenderFace());
        bare.SetCheck(TRUE);
        faces.emplace_back(u"placeholder down"_qs, bare.RenderFace());
    }
    {
        CTabHeaderCtrl header(&owner);
        header.setGeometry(0, 0, 300, 20);
        for (const char* c : {"Functions", "Stocks", "Information"})
            header.AddTab(c);
        header.SetCurSel(1);
        faces.emplace_back(u"tab header"_qs, header.RenderFace());
        // An index of -1 leaves no caption selected.
        header.SetCurSel(-1);
        faces.emplace_back(u"tab header, none"_qs, header.RenderFace());
    }
    {
        // A light and a dark base colour. The label prints the value as six hex digits, such as
        // 302820.
        for (int base : {0x00FFFFFF, 0x00302820}) {
            CSkinScrollBar h(&owner);
            h.setGeometry(0, 0, 300, 16);
            // The first argument picks the orientation, 1 for horizontal and 0 for vertical. A
            // null window is passed because this test looks at the picture and not at
            // notifications.
            h.SetNotify(1, nullptr, WM_SKINSCROLL, 0);
            h.SetBaseColor(static_cast<COLORREF>(base));
            h.SetRange(0, 99, FALSE);
            h.SetPos(30, FALSE);
            faces.emplace_back(u"scroll bar %1"_qs.arg(base, 6, 16, QChar(u'0')), h.RenderFace());
        }
        CSkinScrollBar v(&owner);
        v.setGeometry(0, 0, 16, 120);
        v.SetNotify(0, nullptr, WM_SKINSCROLL, 0);
        v.SetBaseColor(0x00FFFFFF);
        v.SetRange(0, 9, FALSE);
        // Position 9 is the last one of 0..9, so the thumb is drawn at the lower end.
        v.SetPos(9, FALSE);
        faces.emplace_back(u"vertical scroll bar"_qs, v.RenderFace());
    }
    {
        CSkinTabStrip strip(&owner);
        strip.Init(5, 0, 2, 0);
        strip.SetOverlap(6);
        strip.setGeometry(0, 0, 260, 22);
        // LoadBitmaps takes twelve numbers. The nine registered ones come first and the last three
        // stay 0.
        int ids[12] = {};
        for (int i = 0; i < 9; ++i)
            ids[i] = 48200 + i;
        strip.LoadBitmaps(ids);
        strip.SetBackColors(0x00C0C0C0, 0x00E0E0E0, 0x00A0A0A0);
        strip.SetTabColors(0x00FFFFFF, 0x0000FFFF, 0x00000000, -1);
        for (int i = 0; i < 8; ++i)
            strip.AddTab(-1, i + 1, ("Page " + std::to_string(i + 1)).c_str(), nullptr, 0);
        owner.show();
        faces.emplace_back(u"tab strip"_qs, GrabSkinGalleryTest(strip));
        strip.SetCurTab(2, 0);
        faces.emplace_back(u"tab strip, third"_qs, GrabSkinGalleryTest(strip));
        // Pages count from zero, so 1 asks for the second page.
        strip.GoToPage(1);
        faces.emplace_back(u"tab strip, page 2"_qs, GrabSkinGalleryTest(strip));
    }
    {
        CMyTreeCtrl tree(0, &owner);
        tree.setGeometry(0, 0, 200, 110);
        // Items created with the tree or another item as parent belong to it and are deleted with
        // it.
        auto* root = new QTreeWidgetItem(&tree, QStringList{u"Root"_qs});
        new QTreeWidgetItem(root, QStringList{u"Child"_qs});
        new QTreeWidgetItem(&tree, QStringList{u"Second root"_qs});
        tree.show();
        tree.ExpandItem(root);
        const QImage picture = tree.RenderTree();
        bool drawn = false;
        // It is enough that one pixel in the top left 100 x 20 area is not white. The flag ends
        // both loops at the first hit.
        for (int y = 0; y < 20 && !drawn; ++y)
            for (int x = 0; x < 100 && !drawn; ++x)
                drawn = Px(picture, x, y) != 0x00FFFFFFu;
        EXPECT_TRUE(drawn) << "rows are drawn";
        faces.emplace_back(u"tree"_qs, picture);
    }

    // The sum must use the same row step as the drawing loop below, or the last rows would fall
    // off the sheet. A 22-pixel button takes 22 + 8 = 30, and the 10 covers the margins above and
    // below.
    int height = 10;
    for (const auto& f : faces)
        height += std::max(f.second.height(), 16) + 8;
    // Faces start at x 200, which leaves 320 pixels for controls that are at most 300 wide.
    QImage sheet(520, height, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the sheet before the
        // sheet is saved.
        QPainter p(&sheet);
        int y = 5;
        for (const auto& [name, face] : faces) {
            p.setPen(Qt::black);
            p.drawText(QRect(5, y, 190, 16), Qt::AlignVCenter, name);
            p.drawImage(200, y, face);
            y += std::max(face.height(), 16) + 8;
        }
    }
    // An unset or empty variable falls back to the system's temporary directory.
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    const QString file = root.filePath(u"gallery/skin_controls.png"_qs);
    ASSERT_TRUE(sheet.save(file, "PNG"));
    // Reading the file back shows that a decodable picture of the full size was written.
    EXPECT_EQ(QImage(file).size(), sheet.size());
}
