/*
 * Checks how a table of field rows is laid out and painted in a narrow panel. Rows are built in
 * memory and painted on a white image, and the tests look for ink in chosen areas and at the
 * returned y, where the next line would start. A left-hand cell leaves y alone, a right-hand cell
 * or a separator moves it down, and painting stops at the first row that would pass the bottom.
 */
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/PanelRowPainter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fields that are not given stay zero. Labels must be shorter than the field, because strncpy adds
// no terminating zero to one that fills it. The text pointer is stored as it is, so the string
// must outlive the row.
PanelFieldRow RowPanelRowPainterTest(const char* label, int kind, int right, int32_t value, float f, const char* text = nullptr)
{
    PanelFieldRow r{};
    std::strncpy(r.label, label, sizeof r.label);
    r.kind = static_cast<uint8_t>(kind);
    r.rightCell = static_cast<uint8_t>(right);
    r.value = value;
    r.fvalue = f;
    r.text = text;
    return r;
}

// True when a pixel in the area is not white. Right and bottom are excluded, and the area must lie
// inside the image.
bool AnyInk(const QImage& img, const CRect& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return true;
    return false;
}

// Paints with a line height of 20 and a separator height of 4 on a panel 200 wide, so the
// right-hand cells begin at x 100.
QImage Paint(const PanelFieldRow* rows, int n, int bottom, int* y)
{
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc(&img);
    dc.SetBkMode(TRANSPARENT);
    *y = DrawFieldRows(&dc, 200, bottom, 0, n, rows, 2, 10.0f, 20, 4);
    return img;
}

} // namespace

TEST(PanelRow, NoValueFieldsDrawNothing)
{
    const ColorScheme saved = CurrentColorScheme();
    // Black makes whatever is drawn in this slot's colour count as ink on the white image.
    CurrentColorScheme().slot[9] = RGB(0, 0, 0);
    for (int kind = 1; kind <= 13; ++kind) {
        // Left cell with no value; the right cell holds a value and ends the line.
        const PanelFieldRow rows[] = {RowPanelRowPainterTest("", kind, 0, NoValueInt(), NoValueFloat()), RowPanelRowPainterTest("", 7, 1, 5, 0)};
        int y = 0;
        const QImage img = Paint(rows, 2, 200, &y);
        EXPECT_FALSE(AnyInk(img, CRect(0, 0, 100, 200))) << "kind " << kind;
        EXPECT_TRUE(AnyInk(img, CRect(100, 0, 200, 20)));
        EXPECT_EQ(y, 20);
    }
    // With a label only the label shows.
    const PanelFieldRow rows[] = {RowPanelRowPainterTest("ABC", 1, 0, NoValueInt(), NoValueFloat())};
    int y = 0;
    const QImage img = Paint(rows, 1, 200, &y);
    EXPECT_TRUE(AnyInk(img, CRect(0, 0, 40, 20)));
    EXPECT_FALSE(AnyInk(img, CRect(40, 0, 200, 200)));
    EXPECT_EQ(y, 0); // a left-hand cell shares its line
    CurrentColorScheme() = saved;
}

TEST(PanelRow, CellsShareALineAndSeparatorsAdvanceByTheirHeight)
{
    const PanelFieldRow rows[] = {
        RowPanelRowPainterTest("A", 1, 0, 0, 10.5f), RowPanelRowPainterTest("B", 2, 1, 0, 3.0f),
        RowPanelRowPainterTest("", 0, 0, 0, 0),
        RowPanelRowPainterTest("C", 7, 0, 12, 0), RowPanelRowPainterTest("D", 12, 1, 7, 9.5f),
        RowPanelRowPainterTest("E", 11, 1, 0, 0, "xyz"),
    };
    int y = 0;
    const QImage img = Paint(rows, 6, 200, &y);
    // A and B share a line (20), the separator adds 4, C and D share a line (20), and E takes one
    // as a right-hand cell alone (20): 64.
    EXPECT_EQ(y, 20 + 4 + 20 + 20);
    EXPECT_TRUE(AnyInk(img, CRect(0, 0, 200, 20)));
    EXPECT_TRUE(AnyInk(img, CRect(0, 21, 200, 22))); // the separator one below its y
}

TEST(PanelRow, StopsBeforeTheFirstRowThatDoesNotFit)
{
    const PanelFieldRow rows[] = {RowPanelRowPainterTest("A", 7, 1, 1, 0), RowPanelRowPainterTest("B", 7, 1, 2, 0), RowPanelRowPainterTest("C", 7, 1, 3, 0)};
    int y = 0;
    const QImage img = Paint(rows, 3, 50, &y);
    // The second row fits because 20 + 16 = 36 stays within 50.
    EXPECT_EQ(y, 40); // 40 + 16 passes 50
    EXPECT_FALSE(AnyInk(img, CRect(0, 40, 200, 200)));
    // Without a row table the count of 3 is ignored, and y is set to 0 over the 40 left by the
    // call before.
    const QImage none = Paint(nullptr, 3, 50, &y);
    EXPECT_EQ(y, 0);
}
