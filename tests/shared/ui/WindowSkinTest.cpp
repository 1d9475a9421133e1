/*
 * Checks the control skin by switching it on, rendering widgets into images and comparing chosen
 * pixels with exact colours. SkinControls turns the skin on or off for the whole application when
 * given a null widget, or for one widget otherwise, and returns nonzero only when something
 * changed. While it is on, the skin keeps a node per skinned widget, with flags such as hot that
 * are driven here by synthetic mouse events. SkinOn ties the application-wide switch to a scope,
 * so each test leaves the skin off for the next.
 */
#include "shared/ui/WindowSkin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace winskin;

namespace {

// COLORREF keeps red in the low byte, so the hex colours in these tests read blue, green, red:
// 0xCEF3FF is red FF, green F3, blue CE.
COLORREF PxWindowSkinTest(const QImage& img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

// Taken from the widget's palette rather than fixed, because the button colour depends on the
// style in use.
COLORREF FaceWindowSkinTest(const QWidget& w)
{
    const QColor c = w.palette().color(QPalette::Active, QPalette::Button);
    return RGB(c.red(), c.green(), c.blue());
}

COLORREF Base(const QWidget& w)
{
    const QColor c = w.palette().color(QPalette::Active, QPalette::Base);
    return RGB(c.red(), c.green(), c.blue());
}

bool Has(const QImage& img, COLORREF c, QRect area = QRect())
{
    // A null area means the whole picture. QRect's bottom and right are inclusive, so QRect(0, 0,
    // 13, 17) searches columns 0 to 12. A given area must lie inside the image.
    if (area.isNull())
        area = img.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (PxWindowSkinTest(img, x, y) == c)
                return true;
    return false;
}

// Sends the event straight to the widget, so hovering works without a real cursor or a visible
// window. The buttons argument imitates a drag, during which a push button must not turn hot.
void Move(QWidget* w, Qt::MouseButtons buttons = Qt::NoButton)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The strongest red of the picture's text (pixels without green or blue).
int TextRed(const QImage& img)
{
    int best = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.green() < 40 && c.blue() < 40)
                best = std::max(best, c.red());
        }
    // The result is 0 both for pure black text and when no pixel passes the test, so it is useful
    // only where text is known to be drawn.
    return best;
}

QFont SharpFont()
{
    QFont f;
    f.setPixelSize(16);
    f.setBold(true);
    // Without antialiasing, glyph pixels carry the exact text colour, which the comparisons with
    // TextRed and Has depend on.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The skin switched on for one test and off again after it.
struct SkinOn {
    // Switching on returns 0 if the skin is already on, so two SkinOn objects must not overlap.
    explicit SkinOn(SkinVariant v = SkinVariant::Terminal) { EXPECT_NE(SkinControls(nullptr, 1, v), 0); }
    ~SkinOn() { SkinControls(nullptr, 0); }
    // ApplicationSkin() is null while the skin is off, so the reference is valid only during this
    // object's life.
    CWindowSkin& skin() { return *ApplicationSkin(); }
};

} // namespace

TEST(WindowSkin, ClassifiesTheStandardControls)
{
    QPushButton push;
    QPushButton flat;
    // A flat button has no frame to replace and is left alone, unlike the ordinary push button
    // beside it.
    flat.setFlat(true);
    QCheckBox check;
    QRadioButton radio;
    QLineEdit edit;
    QListWidget list;
    QTreeWidget tree;
    QTextEdit rich;
    QDateTimeEdit date;
    QComboBox combo;
    QGroupBox group;
    QLabel label;
    QSlider slider;
    QWidget plain;
    struct Case {
        const QWidget* w;
        SkinKind kind;
    } cases[] = {{&push, SkinKind::PushButton}, {&flat, SkinKind::None},       {&check, SkinKind::CheckBox},
                 {&radio, SkinKind::RadioButton}, {&edit, SkinKind::Bordered}, {&list, SkinKind::Bordered},
                 {&tree, SkinKind::Bordered},   {&rich, SkinKind::Bordered},  {&date, SkinKind::Bordered},
                 {&combo, SkinKind::ComboBox},  {&group, SkinKind::GroupBox}, {&label, SkinKind::None},
                 {&slider, SkinKind::None},     {&plain, SkinKind::None},     {nullptr, SkinKind::None}};
    for (const Case& c : cases)
        EXPECT_EQ(SkinClassify(c.w), c.kind) << (c.w ? c.w->metaObject()->className() : "null");
}

TEST(WindowSkin, SwitchingOnAndOffAndSingleWindows)
{
    // Created before the skin is switched on, to show that existing widgets are picked up as well
    // as later ones.
    QPushButton before(u"Before"_qs);
    EXPECT_EQ(SkinControls(nullptr, 0), 0) << "off already";
    EXPECT_EQ(SkinControls(nullptr, 7), 0);
    {
        SkinOn on;
        EXPECT_EQ(SkinControls(nullptr, 1), 0) << "on already";
        // A widget that has never been shown is not yet polished. Forcing it makes sure the node
        // exists before it is looked up.
        before.ensurePolished();
        EXPECT_NE(on.skin().Node(&before), nullptr) << "existing windows are skinned";
        QCheckBox after;
        after.ensurePolished();
        EXPECT_NE(on.skin().Node(&after), nullptr) << "and those made later";
        QLabel label;
        label.ensurePolished();
        EXPECT_EQ(on.skin().Node(&label), nullptr);
        // The application-wide skin has already attached this box, so attaching it singly changes
        // nothing and returns 0.
        EXPECT_EQ(SkinControls(&after, 1), 0) << "attached already";
    }
    EXPECT_EQ(ApplicationSkin(), nullptr);
    EXPECT_EQ(SkinControls(nullptr, 0), 0);

    // With the application skin off, widgets can still be attached one at a time. A label is of no
    // skinned kind and gives 0; attaching or detaching the button gives 1 the first time and 0
    // when repeated.
    QLabel label;
    EXPECT_EQ(SkinControls(&label, 1), 0);
    EXPECT_EQ(SkinControls(&before, 1), 1);
    EXPECT_EQ(SkinControls(&before, 1), 0);
    EXPECT_EQ(SkinControls(&before, 0), 1);
    EXPECT_EQ(SkinControls(&before, 0), 0);
}

TEST(WindowSkin, NodesAreReleasedWithTheirWindows)
{
    SkinOn on;
    // The count is compared with this starting value, not with zero, since other widgets in the
    // process may have nodes as well.
    const int start = on.skin().NodeCount();
    {
        std::vector<std::unique_ptr<QWidget>> widgets;
        for (int i = 0; i < 20; ++i)
            widgets.push_back(std::make_unique<QPushButton>());
        widgets.push_back(std::make_unique<QComboBox>()); // with inner widgets of its own
        for (auto& w : widgets)
            w->ensurePolished();
        // At least 21 nodes, for 20 push buttons and one combo box. The combo's inner widgets may
        // add more, so an exact number would be too strict.
        EXPECT_GE(on.skin().NodeCount(), start + 21);
        Move(widgets[0].get());
        EXPECT_TRUE(on.skin().Node(widgets[0].get())->flags & kSkinHot);
    }
    EXPECT_EQ(on.skin().NodeCount(), start);
    // A new window is never hot from the start.
    QPushButton fresh;
    fresh.ensurePolished();
    EXPECT_FALSE(on.skin().Node(&fresh)->flags & kSkinHot);
}

TEST(WindowSkin, PushButtonStates)
{
    SkinOn on;
    QPushButton b(u"OK"_qs);
    b.setFont(SharpFont());
    b.resize(80, 24);
    b.show();
    const COLORREF face = FaceWindowSkinTest(b);
    struct Case {
        const char* name;
        std::function<void()> set;
        COLORREF band;  // top of the state band at the middle of the button
    } cases[] = {
        {"normal", [] {}, 0xEFEFEF},
        {"hot", [&] { Move(&b); }, 0x99EFEF},
        {"hot needs the button up", [&] { Move(&b, Qt::LeftButton); }, 0xEFEFEF},
        {"pressed", [&] { b.setDown(true); }, 0xC1CCD1},
        {"default", [&] { b.setDefault(true); }, 0xEFEFEF},
    };
    for (const Case& c : cases) {
        b.setDown(false);
        Leave(&b);
        c.set();
        const QImage img = Grab(b);
        // The column is the middle of an 80-pixel button. Only this band changes with the state;
        // the corner, edge and inner-fill pixels below must be the same in all five cases.
        EXPECT_EQ(PxWindowSkinTest(img, 40, 2), c.band) << c.name;
        EXPECT_EQ(PxWindowSkinTest(img, 0, 0), face) << c.name;
        EXPECT_EQ(PxWindowSkinTest(img, 1, 10), 0x5E5E5Eu) << c.name;
        EXPECT_EQ(PxWindowSkinTest(img, 2, 2), 0xA57D7Du) << c.name;
        EXPECT_EQ(PxWindowSkinTest(img, 1, 2), 0xAD9696u) << c.name;
        EXPECT_EQ(PxWindowSkinTest(img, 40, 4), 0xFFFFFFu) << c.name; // inner fill starts white
    }
    Leave(&b);
    b.setDown(false);
    // The baseline for the next check: unchecked text has no red at all, so the 0xBC found later
    // comes from the checked state.
    EXPECT_EQ(TextRed(Grab(b)), 0);
    // Checked (a push-like check box): checked band and red text.
    b.setCheckable(true);
    b.setChecked(true);
    QImage img = Grab(b);
    EXPECT_EQ(TextRed(img), 0xBC);
    EXPECT_NE(PxWindowSkinTest(img, 40, 2), 0xEFEFEFu);
    b.setChecked(false);
    b.setEnabled(false);
    EXPECT_TRUE(Has(Grab(b), 0x808080));
}

TEST(WindowSkin, UninstallerLookDiffersOnlyWhereItShould)
{
    // Both widgets outlive the two skins, so the same buttons in the same states are drawn once
    // with each variant and differences come from the variant alone.
    QPushButton b(u"H"_qs);
    b.setFont(SharpFont());
    b.setCheckable(true);
    b.setChecked(true);
    b.resize(60, 24);
    QCheckBox c(u"Box"_qs);
    c.setChecked(true);
    c.setEnabled(false);
    c.resize(80, 17);
    {
        SkinOn on(SkinVariant::Uninstaller);
        EXPECT_EQ(TextRed(Grab(b)), 0xFF);
        const QImage img = Grab(c);
        // The 13-pixel box is centred in 17 rows, so it starts at y 2. The mark's square is inset
        // by 3 and column 5 of the mark starts 4 rows into it: 2 + 3 + 4 = 9.
        EXPECT_EQ(PxWindowSkinTest(img, 5, 2 + 3 + 4), 0xBDCBCEu);  // disabled mark
        EXPECT_NE(PxWindowSkinTest(img, 2, 5), FaceWindowSkinTest(c)) << "box interior keeps its gradient";
    }
    // The first skin ended with its block. Had it still been on, this constructor would get 0 and
    // fail.
    SkinOn on;
    EXPECT_EQ(TextRed(Grab(b)), 0xBC);
    const QImage img = Grab(c);
    EXPECT_EQ(PxWindowSkinTest(img, 5, 2 + 3 + 4), 0x606060u);
    EXPECT_EQ(PxWindowSkinTest(img, 2, 5), FaceWindowSkinTest(c));
}

TEST(WindowSkin, CheckBoxFaces)
{
    SkinOn on;
    QCheckBox c(u"Check"_qs);
    c.resize(90, 17); // box at y 2..15, square at 5..12
    const COLORREF face = FaceWindowSkinTest(c);
    QImage img = Grab(c);
    EXPECT_EQ(PxWindowSkinTest(img, 0, 2), 0x8E8E8Eu);
    EXPECT_EQ(PxWindowSkinTest(img, 12, 14), 0x8E8E8Eu);
    EXPECT_EQ(PxWindowSkinTest(img, 50, 0), face);
    EXPECT_FALSE(Has(img, 0x21A221, QRect(0, 0, 13, 17)));
    c.setChecked(true);
    img = Grab(c);
    // The seven strokes of the mark.
    const int strokes[7][3] = {{3, 2, 5}, {4, 3, 6}, {5, 4, 7}, {6, 3, 6}, {7, 2, 5}, {8, 1, 4}, {9, 0, 3}};
    for (auto& s : strokes) {
        EXPECT_EQ(PxWindowSkinTest(img, s[0], 5 + s[1]), 0x21A221u) << s[0];
        EXPECT_EQ(PxWindowSkinTest(img, s[0], 5 + s[2] - 1), 0x21A221u) << s[0];
    }
    c.setCheckState(Qt::PartiallyChecked);
    img = Grab(c);
    // The pixel (6, 8) is the top of the stroke in column 6, so a partial check keeps the mark but
    // in a paler green.
    EXPECT_EQ(PxWindowSkinTest(img, 6, 8), 0x73C373u);
    c.setCheckState(Qt::Unchecked);
    Move(&c);
    img = Grab(c);
    EXPECT_EQ(PxWindowSkinTest(img, 6, 8), 0xE7E7E7u);
    EXPECT_EQ(PxWindowSkinTest(img, 1, 3), 0xCEF3FFu); // hot gradient's top-left
    c.setEnabled(false);
    // The earlier Move made the box hot. Leaving it first means the outline below reflects the
    // disabled state alone.
    Leave(&c);
    img = Grab(c);
    // The disabled outline is the face colour darkened by 0x20 in each channel and stopped at 0,
    // so a channel of 240 becomes 208 and one of 20 becomes 0.
    EXPECT_EQ(PxWindowSkinTest(img, 0, 2), RGB(std::max(0, GetRValue(face) - 0x20), std::max(0, GetGValue(face) - 0x20),
                                 std::max(0, GetBValue(face) - 0x20)));
}

TEST(WindowSkin, RadioButtonFaces)
{
    SkinOn on;
    QRadioButton r(u"Radio"_qs);
    r.resize(90, 15); // box 0..15 at y 0
    QImage img = Grab(r);
    EXPECT_EQ(PxWindowSkinTest(img, 2, 7), 0x8E8E8Eu);   // outline
    EXPECT_EQ(PxWindowSkinTest(img, 7, 7), FaceWindowSkinTest(r));     // no dot
    r.setChecked(true);
    img = Grab(r);
    const COLORREF dot = PxWindowSkinTest(img, 7, 7);
    // The dot's exact shade is not fixed here; green just has to exceed red by more than 50.
    EXPECT_GT(GetGValue(dot), GetRValue(dot) + 50) << "green dot";
    r.setEnabled(false);
    img = Grab(r);
    EXPECT_EQ(PxWindowSkinTest(img, 7, 7), FaceWindowSkinTest(r)) << "no dot when disabled";
    // Text on the left moves the box to the right edge.
    r.setEnabled(true);
    r.setLayoutDirection(Qt::RightToLeft);
    img = Grab(r);
    // The box is 15 wide and ends at the right edge, so it starts at 75. The outline pixel found
    // at column 2 before is now at 77.
    EXPECT_EQ(PxWindowSkinTest(img, 90 - 15 + 2, 7), 0x8E8E8Eu);
}

TEST(WindowSkin, BorderedControlsShowTheirState)
{
    SkinOn on;
    QLineEdit edit;
    edit.resize(100, 22);
    QTextEdit rich;
    rich.resize(100, 60);
    struct Case {
        const char* name;
        QWidget* w;
        std::function<void()> set;
        bool grey;
    } cases[] = {
        {"edit", &edit, [] {}, false},
        {"read-only edit", &edit, [&] { edit.setReadOnly(true); }, true},
        {"disabled edit", &edit, [&] { edit.setReadOnly(false); edit.setEnabled(false); }, true},
        {"rich", &rich, [] {}, false},
        {"read-only rich", &rich, [&] { rich.setReadOnly(true); }, true},
    };
    for (const Case& c : cases) {
        c.set();
        const QImage img = Grab(*c.w);
        EXPECT_EQ(PxWindowSkinTest(img, 0, 0), 0x8E8E8Eu) << c.name;
        EXPECT_EQ(PxWindowSkinTest(img, c.w->width() - 1, 10), 0x8E8E8Eu) << c.name;
        // Column 1 lies just inside the outline. Editable controls show the palette's base colour
        // there, and read-only or disabled ones the button face.
        EXPECT_EQ(PxWindowSkinTest(img, 1, 10), c.grey ? FaceWindowSkinTest(*c.w) : Base(*c.w)) << c.name;
    }
    // Without a frame nothing is drawn round it.
    QLineEdit bare;
    bare.setFrame(false);
    bare.resize(100, 22);
    EXPECT_NE(PxWindowSkinTest(Grab(bare), 0, 0), 0x8E8E8Eu);
}

TEST(WindowSkin, ComboBoxAndGroupBox)
{
    SkinOn on;
    QComboBox combo;
    combo.addItems({u"One"_qs, u"Two"_qs});
    combo.resize(120, 22);
    QImage img = Grab(combo);
    EXPECT_EQ(PxWindowSkinTest(img, 0, 0), 0x8E8E8Eu);
    // Drop button: 17 wide inside the two rings, its left edge moved right by one.
    const int left = 120 - 2 - 17 + 1;
    EXPECT_EQ(PxWindowSkinTest(img, left, 2), 0xEFDBCEu);
    EXPECT_EQ(PxWindowSkinTest(img, 120 - 3, 2), 0xEFCFC6u);
    EXPECT_TRUE(Has(img, 0x84614A, QRect(left, 2, 17, 18)));
    combo.setEnabled(false);
    img = Grab(combo);
    EXPECT_TRUE(Has(img, 0xC6CBCE, QRect(left, 2, 17, 18)));

    QGroupBox group(u"Group"_qs);
    group.resize(160, 80);
    img = Grab(group);
    EXPECT_EQ(PxWindowSkinTest(img, 0, 40), 0x8E8E8Eu);
    // The frame's top line runs at y 6, through the middle of the caption, and x 150 is well to
    // the right of the text.
    EXPECT_EQ(PxWindowSkinTest(img, 150, 6), 0x8E8E8Eu);
    EXPECT_EQ(PxWindowSkinTest(img, 7, 6), FaceWindowSkinTest(group)) << "the blank before the caption interrupts the line";
    // The caption starts at x 6 and is measured with a blank on each side. If the text were 50
    // wide, the end would be 56: column 55 is still blank and column 59 is line again.
    const int captionEnd = 6 + group.fontMetrics().horizontalAdvance(u" Group "_qs);
    EXPECT_EQ(PxWindowSkinTest(img, captionEnd - 1, 6), FaceWindowSkinTest(group)) << "and so does the blank after it";
    EXPECT_EQ(PxWindowSkinTest(img, captionEnd + 3, 6), 0x8E8E8Eu);
}

TEST(WindowSkin, LongTextsAreCutAndTinyWindowsAreSafe)
{
    SkinOn on;
    // The second button has eight more wide letters after the 255th character. They would alter
    // its picture if drawn, so equal images show that the text is cut at 255.
    const QString base(255, u'i');
    QPushButton a(base), b(base + u"WWWWWWWW"_qs);
    a.resize(2000, 24);
    b.resize(2000, 24);
    EXPECT_EQ(Grab(a), Grab(b));
    // These sizes are smaller than the borders and boxes being drawn, so the inner rectangles come
    // out empty or negative. Nothing is compared; drawing has to return normally.
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 2)}) {
        QPushButton p(u"x"_qs);
        QCheckBox c(u"x"_qs);
        QRadioButton r(u"x"_qs);
        QComboBox combo;
        QGroupBox g(u"x"_qs);
        for (QWidget* w : std::initializer_list<QWidget*>{&p, &c, &r, &combo, &g}) {
            w->resize(size);
            Grab(*w);
        }
    }
}

TEST(WindowSkin, GradientCornersAndGallery)
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        // The corners go top left, top right, bottom left, bottom right: red, green, blue and
        // white in COLORREF byte order.
        const COLORREF four[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
        SkinGradientFill(&p, QRect(0, 0, 40, 20), four);
        // An empty rectangle and a null painter must both be accepted and draw nothing; the pixel
        // checks that follow would show damage from the first.
        SkinGradientFill(&p, QRect(0, 0, 0, 0), four);
        SkinGradientFill(nullptr, QRect(0, 0, 4, 4), four);
    }
    EXPECT_EQ(PxWindowSkinTest(img, 0, 0), 0x0000FFu);
    // Only the first corner is hit exactly. A linear blend has gone 39/40 of the way at the last
    // column, giving green about 248, and 19/20 at the last row, giving blue about 242, hence the
    // limit of 240.
    EXPECT_GT(GetGValue(PxWindowSkinTest(img, 39, 0)), 240);
    EXPECT_GT(GetBValue(PxWindowSkinTest(img, 0, 19)), 240);

    // Every skinned control in its states, side by side.
    SkinOn on;
    std::vector<std::pair<QString, QImage>> faces;
    // The picture is taken at the moment of the call, so each state has to be set before its add
    // and undone before the next one where it should not carry over.
    auto add = [&](const QString& name, QWidget& w) { faces.emplace_back(name, Grab(w)); };
    QPushButton push(u"Push"_qs);
    push.resize(80, 24);
    add(u"push"_qs, push);
    Move(&push);
    add(u"push hot"_qs, push);
    push.setDown(true);
    add(u"push pressed"_qs, push);
    push.setDown(false);
    push.setEnabled(false);
    add(u"push disabled"_qs, push);
    QCheckBox check(u"Check"_qs);
    check.resize(80, 17);
    add(u"check"_qs, check);
    check.setChecked(true);
    add(u"check on"_qs, check);
    check.setCheckState(Qt::PartiallyChecked);
    add(u"check partial"_qs, check);
    QRadioButton radio(u"Radio"_qs);
    radio.resize(80, 17);
    add(u"radio"_qs, radio);
    radio.setChecked(true);
    add(u"radio on"_qs, radio);
    QLineEdit edit(u"Edit"_qs);
    edit.resize(80, 22);
    add(u"edit"_qs, edit);
    edit.setReadOnly(true);
    add(u"edit read-only"_qs, edit);
    QComboBox combo;
    combo.addItem(u"Combo"_qs);
    combo.resize(80, 22);
    add(u"combo"_qs, combo);
    QGroupBox group(u"Group"_qs);
    group.resize(100, 50);
    add(u"group"_qs, group);

    // Each face gets a row of 40 pixels, with its name on the left and its picture from x 150. The
    // 13 faces make a sheet 530 pixels high.
    QImage sheet(260, 40 * static_cast<int>(faces.size()) + 10, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        // The painter has its own block so that it is finished with the sheet before the image is
        // saved.
        QPainter p(&sheet);
        int y = 5;
        for (const auto& [name, face] : faces) {
            p.setPen(Qt::black);
            p.drawText(QRect(5, y, 140, 30), Qt::AlignVCenter, name);
            p.drawImage(150, y, face);
            y += 40;
        }
    }
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An unset or empty variable falls back to the temporary directory, so the test can also run
    // outside a configured build.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    const QString file = root.filePath(u"gallery/window_skin.png"_qs);
    ASSERT_TRUE(sheet.save(file, "PNG"));
    // Reading the file back shows that a decodable picture of the right size was written, not
    // merely that save returned true.
    EXPECT_EQ(QImage(file).size(), sheet.size());
}
