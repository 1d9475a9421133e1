// The grid's core on an image: sorting (numbers as atof reads them, texts
// by bytes, the keys with their rows), column fitting and resizing, the
// XOR selection frame, keys and scrolling, and the layout of WM_SIZE.

#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/panes/TablePane.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "tests/account_plugin/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPaintEngine>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace moxavel;

namespace {

constexpr UINT kUp = 0x26, kDown = 0x28, kPrior = 0x21, kNext = 0x22;

// A table pane without a host window: it paints on an image.
class ImageGrid : public CTablePane {
public:
    ImageGrid() : CTablePane(nullptr), image(800, 600, QImage::Format_RGB32)
    {
        kind = 7;
        image.fill(Qt::black);
    }
    std::unique_ptr<CDC> WindowDC() override
    {
        // Inside a handler the image is being drawn on already: draw with that painter.
        if (image.paintingActive() && image.paintEngine() && image.paintEngine()->painter())
            return std::make_unique<CDC>(image.paintEngine()->painter());
        return std::make_unique<CDC>(&image);
    }
    void Size(int w = 800, int h = 584) { ProcessMsg(nullptr, WM_SIZE, 0, MAKELPARAM(w, h)); }
    void Fill(int column, const std::vector<std::string>& texts)
    {
        for (int i = 0; i < int(texts.size()); ++i)
            SetCell(column, i, texts[size_t(i)].c_str(), 0xFFFFFF);
    }
    std::string Text(int column, int row) { return Cell(column, row) ? Cell(column, row)->text : "?"; }
    void Press(UINT message, int x, int y) { ProcessMsg(nullptr, message, 0, MAKELPARAM(x, y)); }
    QImage image;
};

class Grid : public ::testing::Test {
protected:
    void SetUp() override { CMoxavelApp::InitInstance(); }
    void TearDown() override { CMoxavelApp::ExitInstance(); }
};

} // namespace

TEST(GridSortValue, ReadsAsAtofWithoutNaNOrInfinity)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12.5%", 12.5}, {"  -3.25", -3.25}, {"+7", 7}, {"abc", 0}, {"", 0}, {" ", 0},
                 {"nan", 0},      {"-inf", 0},       {"1e400", 0}, {"1e3x", 1000}, {".5", 0.5}, {"--1", 0},
                 {"    1250.00", 1250}};
    for (const auto& c : cases)
        EXPECT_EQ(SortValueOf(c.text), c.value) << c.text;
}

// A numeric column sorts ascending on its first click and descending on
// the next; a text column the other way round, by unsigned bytes; every key
// and every other cell stays with its row.
TEST_F(Grid, HeaderClicksSortNumbersAndTexts)
{
    ImageGrid g;
    g.Size();
    g.SetSize(3, 6);
    g.SetColumnName(0, "number", true);
    g.SetColumnName(1, "text");
    g.Fill(0, {"12.5%", "abc", "3", "-1", "nan", " 2"});
    g.Fill(1, {"b", "ab", "a", "\xB0\xA1", "", "a"});
    g.Fill(2, {"r0", "r1", "r2", "r3", "r4", "r5"});
    for (int i = 0; i < 6; ++i)
        g.rowKeys[size_t(i)] = 100 + i;
    auto rowOf = [&](int key) { return "r" + std::to_string(key - 100); };
    auto keysFollow = [&] {
        for (int i = 0; i < 6; ++i)
            if (g.Text(2, i) != rowOf(g.rowKeys[size_t(i)]))
                return false;
        return true;
    };
    struct Click {
        int column;
        int8_t direction;
        std::vector<std::string> column0;
        std::vector<std::string> column1;
    };
    // Column 0 starts as the sort column with +1: its first click reverses it.
    const Click clicks[] = {
        {1, 1, {}, {"\xB0\xA1", "b", "ab", "a", "a", ""}},  // text, first click: descending
        {1, -1, {}, {"", "a", "a", "ab", "b", "\xB0\xA1"}}, // second click: ascending
        {0, -1, {"12.5%", "3", " 2", "", "", "-1"}, {}},    // numbers, from +1: descending
        {0, 1, {"-1", "", "", " 2", "3", "12.5%"}, {}},     // then ascending ("abc", "nan" count 0)
    };
    for (const Click& c : clicks) {
        // The sort repaints, and the paint fits the columns: find the header anew.
        g.Press(WM_LBUTTONDOWN, (g.columns[size_t(c.column)].left + g.columns[size_t(c.column)].right) / 2, 10);
        EXPECT_EQ(g.sortColumn, c.column);
        EXPECT_EQ(g.sortDirection, c.direction) << c.column;
        EXPECT_EQ(g.columns[size_t(g.sortColumn)].sortDirection, c.direction);
        for (size_t i = 0; i < c.column0.size(); ++i) {
            if (!c.column0[i].empty()) {
                EXPECT_EQ(g.Text(0, int(i)), c.column0[i]) << i;
            }
        }
        for (size_t i = 0; i < c.column1.size(); ++i)
            EXPECT_EQ(g.Text(1, int(i)) == " " ? std::string() : g.Text(1, int(i)), c.column1[i]) << i;
        EXPECT_TRUE(keysFollow());
    }
    // The two texts without a number sit between -1 and 2, in either order.
    for (int i : {1, 2})
        EXPECT_TRUE(g.Text(0, i) == "abc" || g.Text(0, i) == "nan") << g.Text(0, i);
    // No rows: nothing to sort; a disabled grid ignores the header.
    g.SetSize(3, 0);
    g.SortRows();
    g.SetSize(3, 2);
    g.sortingDisabled = 1;
    const int before = g.sortColumn;
    g.Press(WM_LBUTTONDOWN, 200, 10);
    EXPECT_EQ(g.sortColumn, before);
}

// WM_SIZE carries the origin and the size: the pane leaves 15 pixels to each
// bar and gets the strip's 16 back; every layout resets the widths.
TEST_F(Grid, LayoutDragsAndFitting)
{
    ImageGrid g;
    g.Size(800, 584);
    EXPECT_EQ(CRect(g.m_rect), CRect(0, 0, 785, 585));
    EXPECT_EQ(g.rowsPerPage, (585 - 15) / 20 - 1);
    g.SetSize(4, 3);
    const struct {
        int from;
        int to;
        int right;
    } drags[] = {
        {80, 3, 5},     // a 3-pixel column keeps 5
        {5, 400, 80},   // a drag to the right stops 5 pixels before the next right edge
        {80, 60, 60},
    };
    for (const auto& d : drags) {
        g.Press(WM_LBUTTONDOWN, d.from, 10);
        EXPECT_EQ(g.dragging, 1) << d.from;
        g.Press(WM_MOUSEMOVE, d.to, 10);
        g.Press(WM_LBUTTONUP, d.to, 10);
        EXPECT_EQ(g.dragging, 0);
        EXPECT_EQ(g.columns[0].right, d.right);
        EXPECT_EQ(g.columns[1].left, d.right);
        EXPECT_EQ(g.content.right, g.columns[3].right);
    }
    EXPECT_EQ(g.autoFit, 0);
    // A host resize puts every column back to 80, and fitting stays off.
    g.Size(700, 500);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(g.columns[size_t(j)].right - g.columns[size_t(j)].left, 80);
    g.Fill(0, {std::string(120, 'W'), "a", "b"});
    g.Repaint();
    EXPECT_EQ(g.columns[0].right - g.columns[0].left, 80);

    // Fitting: a text wider than 360 pixels gives 368; a taller font makes
    // the rows grow, and they do not shrink back.
    ImageGrid f;
    f.Size();
    f.SetSize(2, 2);
    f.Fill(0, {std::string(120, 'W'), "x"});
    f.Fill(1, {"1", "2"});
    f.Repaint();
    EXPECT_EQ(f.columns[0].right - f.columns[0].left, 368);
    EXPECT_EQ(f.Cell(1, 0)->textWidth, MeasurePaneText(*f.WindowDC(), "1").cx + 8);
    const int16_t normal = f.rowHeight;
    const int32_t size = Look().size1;
    Look().size1 = 40;
    PaneGdi().Rebuild();
    f.Repaint();
    const int16_t tall = f.rowHeight;
    EXPECT_GT(tall, normal);
    Look().size1 = size;
    PaneGdi().Rebuild();
    f.Repaint();
    EXPECT_EQ(f.rowHeight, tall);
}

// The frame is XORed onto the window in the selection colour XOR the
// background: over a grid line it shows grid line ^ table colour 2 ^
// module colour 0, and drawing it again gives the image back.
TEST_F(Grid, SelectionFrameIsXoredAndRemovedByASecondDraw)
{
    ImageGrid g;
    g.Size();
    g.SetSize(3, 4);
    g.Fill(0, {"a", "b", "c", "d"});
    g.selectedRow = 1;
    g.selectedColumn = 1;
    g.Repaint();
    const int x = (g.columns[1].left + g.columns[1].right) / 2;
    const int top = g.content.top + g.rowHeight * 2, bottom = top + g.rowHeight;
    const COLORREF expected = ModuleColour(1) ^ TableColour(2) ^ ModuleColour(0);
    EXPECT_EQ(moxtest::PixelAt(g.image, x, top), expected);
    EXPECT_EQ(moxtest::PixelAt(g.image, x, bottom), expected);
    EXPECT_EQ(moxtest::PixelAt(g.image, x, top - g.rowHeight), ModuleColour(1)) << "the row above keeps its line";
    moxtest::SaveGallery(g.image, "grid_selection");
    const QImage framed = g.image.copy();
    g.DrawSelection(*g.WindowDC(), 1, 1);
    EXPECT_EQ(moxtest::PixelAt(g.image, x, top), ModuleColour(1));
    g.DrawSelection(*g.WindowDC(), 1, 1);
    EXPECT_EQ(g.image, framed);
}

TEST_F(Grid, KeysScrollingAndTheSelectedKey)
{
    ImageGrid g;
    g.Size();
    // No rows: Up and Down keep the selection on the first row and draw nothing.
    g.SetSize(3, 0);
    g.Repaint();
    const QImage empty = g.image.copy();
    for (UINT key : {kUp, kDown}) {
        g.OnKeyDown(key, 0);
        EXPECT_EQ(g.selectedRow, 0);
    }
    EXPECT_EQ(g.image, empty);
    EXPECT_EQ(g.GetSelectedKey(), -1);

    // Everything fits: the vertical bar leaves the table at row 0; PageDown
    // on the last page does nothing.
    g.SetSize(3, 25);
    g.ProcessMsg(nullptr, 2130, 5, 0);
    EXPECT_EQ(g.firstRow, 0);
    g.OnKeyDown(kNext, 0);
    EXPECT_EQ(g.firstRow, 0);

    g.SetSize(3, 60);
    for (int i = 0; i < 60; ++i)
        g.rowKeys[size_t(i)] = 1000 + i;
    const struct {
        int firstRow;
        int rowsPerPage;
        UINT key;
        int expected;
    } pages[] = {{3, 10, kPrior, 0}, {0, 10, kPrior, 0}, {25, 10, kPrior, 15}, {0, 10, kNext, 10}, {55, 10, kNext, 55}};
    for (const auto& p : pages) {
        g.firstRow = p.firstRow;
        g.rowsPerPage = p.rowsPerPage;
        g.OnKeyDown(p.key, 0);
        EXPECT_EQ(g.firstRow, p.expected) << p.firstRow << " " << p.key;
    }
    g.rowsPerPage = 27;
    g.ProcessMsg(nullptr, 2130, 70, 0);
    EXPECT_EQ(g.firstRow, 59) << "clamped to the last row";
    EXPECT_EQ(g.vOffset, g.rowHeight * 59);
    // A refill starts at the top, its offset too.
    g.SetSize(3, 60);
    EXPECT_EQ(g.firstRow, 0);
    EXPECT_EQ(g.vOffset, 0);
    for (int i = 0; i < 60; ++i)
        g.rowKeys[size_t(i)] = 1000 + i;
    g.selectedRow = 4;
    EXPECT_EQ(g.GetSelectedKey(), 1004);
    // A shorter table pulls the selection onto its rows.
    g.selectedRow = 50;
    g.SetSize(3, 5);
    EXPECT_EQ(g.selectedRow, 4);
    EXPECT_EQ(g.GetSelectedKey(), 0);
    g.selectedRow = -1;
    EXPECT_EQ(g.GetSelectedKey(), -1);
}
