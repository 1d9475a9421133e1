/*
 * Exercises CGridUnit through two small derived grids, one painting on a plain image and one with
 * real bar widgets. The position lives in the grid's nav member and the stock numbers in its rows
 * array; keys change the position, and the grid then either redraws its highlight or calls the
 * derived OnPaint. Exporting uses the same paint path with a file open. UserSettings() is shared
 * by the whole program, so a test that changes it puts the value back before it ends.
 */
#include "terminal/lists/GridUnit.h"

#include "shared/controls/skin/SkinScrollBar.h"
#include "terminal/lists/SwitchBar.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/UserSettingsRecord.h"
#include "tests/support/ImageUnitHost.h"
#include "tests/support/TempFolder.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/MessageBox.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The owner view's surface, a plain image.
class ImageHost : public qortest::ImageUnitHost {
public:
    ImageHost() : ImageUnitHost(400, 300) {}
};

// A grid of 10 columns of 50 pixels after a row-number column; its paint
// counts and, during an export, writes the visible rows.
class TestGrid : public CGridUnit {
public:
    explicit TestGrid(const UnitCreateInfo* info) : CGridUnit(0, 0, info) {}
    int paints = 0;
    int lastPaintKind = -1;
    bool ctrl = false;

    // The repaint kind is stored before anything else so a test can see what was asked for.
    // CalcVisible() must come before the export loop, because the loop runs up to the lastRow it
    // derives.
    bool OnPaint(bool) override
    {
        ++paints;
        lastPaintKind = nav.repaintKind;
        CalcVisible();
        if (exportFile) {
            for (int r = nav.topRow; r <= nav.lastRow; ++r)
                std::fprintf(exportFile, "%d\n", rows[r]);
        }
        return true;
    }
    // The left edge is returned and the width is optional. With a row-number column of 36 pixels
    // and first column 0, column 6 starts at 36 + 300 = 336.
    int GetColumnExtent(int column, int* width) override
    {
        if (width)
            *width = 50;
        return rowNumberWidth + 50 * (column - nav.firstColumn);
    }
    void SetFixed(int fixed) { m_fixedCategory = fixed; }

protected:
    // Replaces the keyboard state with a flag, so a test can hold Ctrl without a real key.
    bool IsCtrlHeld() const override { return ctrl; }
};

// The grid is declared last and so destroyed first, while the host and creation data it was given
// still exist.
struct GridFixture : ::testing::Test {
    ImageHost host;
    UnitCreateInfo info{};
    std::unique_ptr<TestGrid> grid;

    void SetUp() override
    {
        info.ownerView = &host;
        grid = std::make_unique<TestGrid>(&info);
        // 222 + 2 x 17 pixels high: 10 rows of 20 below the 22-pixel header.
        grid->SetAreaRect(RECT{0, 0, 400, 22 + 200 + 17});
        grid->nav.rowCount = 35;
        grid->nav.columnCount = 10;
        grid->nav.visibleColumns = 7;
        // Row i holds stock 100 + i, so a row index returned in place of a stock number fails at
        // once.
        for (int i = 0; i < 35; ++i)
            grid->rows[i] = static_cast<int16_t>(100 + i);
        grid->CalcVisible();
    }
};

} // namespace

TEST_F(GridFixture, Geometry)
{
    EXPECT_EQ(grid->nav.visibleRows, 10);
    RECT data = grid->GetDataRect();
    // The area is 239 pixels high and the horizontal bar takes 17 of them. Without that bar,
    // further down, the data reaches the full 239.
    EXPECT_EQ(data.bottom, 222);
    EXPECT_EQ(data.right, 400); // page mode has no vertical bar
    grid->SetPageMode(0);
    // The vertical bar shown outside page mode takes 16 of the 400 pixels.
    EXPECT_EQ(grid->GetDataRect().right, 384);

    UserSettings().NoHScroll = 1;
    EXPECT_EQ(grid->GetDataRect().bottom, 239);
    UserSettings().NoHScroll = 0;

    // Despite the name, the answer is the stock in the row and not its index: 45 pixels below the
    // header is row 2, hence 102. Points in the header or below the last row give -1.
    EXPECT_EQ(grid->RowAtPoint(50, 10), -1);   // header
    EXPECT_EQ(grid->RowAtPoint(50, 22), 100);
    EXPECT_EQ(grid->RowAtPoint(50, 22 + 45), 102);
    EXPECT_EQ(grid->RowAtPoint(50, 22 + 205), -1);

    RECT corner = grid->GetCornerRect();
    EXPECT_EQ(corner.top, 0);
    EXPECT_EQ(corner.bottom, 22);
    EXPECT_EQ(corner.right, 36);
}

TEST_F(GridFixture, CurrentStockAndRows)
{
    grid->nav.currentRow = 4;
    EXPECT_EQ(grid->GetCurrentStock(), 104);
    // CopyRows() is not told the size of the buffer, so it has to have room for the largest list.
    int16_t out[GridNav::kMaxRows];
    EXPECT_EQ(grid->CopyRows(out), 35);
    EXPECT_EQ(out[34], 134);
    // A slot of -1 holds no stock, and the current stock is then reported as -1 too.
    grid->rows[4] = -1;
    EXPECT_EQ(grid->GetCurrentStock(), -1);
    // The current row is still 4 here, so the row count has to be checked before the array is
    // read.
    grid->nav.rowCount = 0;
    EXPECT_EQ(grid->GetCurrentStock(), -1);
    EXPECT_EQ(grid->CopyRows(out), 0);
}

TEST_F(GridFixture, KeysMoveTheHighlightWithoutPainting)
{
    host.image.fill(Qt::white);
    const QImage before = host.image.copy();
    grid->DrawHighlight(&host.dc);
    EXPECT_NE(host.image, before);
    grid->DrawHighlight(&host.dc); // XOR: the second draw erases the first
    EXPECT_EQ(host.image, before);

    grid->DrawHighlight(&host.dc);
    // The key erases the bar on row 0 and draws it on row 1 by the same XOR drawing, without a
    // paint. Calling DrawHighlight() without one drawn before would turn this erasing into
    // drawing.
    grid->OnKeyDown(kGridKeyDown, 1, 0);
    EXPECT_EQ(grid->nav.currentRow, 1);
    EXPECT_EQ(grid->paints, 0);
    grid->nav.currentRow = 1;
    grid->DrawHighlight(&host.dc); // erase at the new row leaves the page clean
    EXPECT_EQ(host.image, before);

    // The press paints at once with the cheap kind 0, and the release of the key paints again with
    // kind 1.
    grid->OnKeyDown(kGridKeyPageDown, 1, 0);
    EXPECT_EQ(grid->paints, 1);
    EXPECT_EQ(grid->lastPaintKind, 0);
    grid->OnPageKey(kGridKeyPageDown, 1, 0);
    EXPECT_EQ(grid->paints, 2);
    EXPECT_EQ(grid->lastPaintKind, 1);
    grid->ctrl = true;
    grid->OnKeyDown(kGridKeyPageDown, 1, 0);
    // Row 34 is the last of the 35 rows, and its stock is 100 + 34.
    EXPECT_EQ(grid->nav.currentRow, 34);
    EXPECT_EQ(grid->GetCurrentStock(), 134);
}

TEST_F(GridFixture, EmptyListDrawsNoHighlight)
{
    grid->nav.rowCount = 0;
    grid->CalcVisible();
    host.image.fill(Qt::white);
    const QImage before = host.image.copy();
    grid->DrawHighlight(&host.dc);
    EXPECT_EQ(host.image, before);
    // The key must not reach a row that does not exist, even though the rows array still holds old
    // stock numbers.
    grid->OnKeyDown(kGridKeyDown, 1, 0);
    EXPECT_EQ(grid->GetCurrentStock(), -1);
}

TEST(GridCategory, StoreRules)
{
    // The fields go to StoresCategory() in this order. A fixed bar refuses the plain kind 6 but
    // takes a block or the kinds 52 and 120. Kind 52 also depends on ext, and is refused without
    // it even on a bar that is not fixed.
    struct Case { int block, kind; bool fixed, ext, stores; };
    const Case cases[] = {
        {-1, -1, false, true, false}, // the full tab row keeps its list
        {-1, 6, false, true, true},
        {3, -1, false, true, true},
        {3, -1, true, true, true},    // (b) a block on a fixed-category bar
        {-1, 6, true, true, false},
        {-1, 52, true, true, true},   // (c) an extended market on a fixed bar
        {-1, 52, false, false, false}, // extended markets off
        {-1, 120, true, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGridUnit::StoresCategory(c.block, c.kind, c.fixed, c.ext), c.stores)
            << c.block << " " << c.kind << " " << c.fixed << " " << c.ext;
}

TEST_F(GridFixture, DerivedListsAreLeftEmpty)
{
    // The two calls take their arguments in opposite order: SetCategory() wants the block first,
    // GetCategory() the kind first.
    grid->SetCategory(2, 120);
    int kind = 0, block = 0;
    grid->GetCategory(&kind, &block);
    EXPECT_EQ(kind, 120);
    EXPECT_EQ(block, 2);
    // Besides the count, the slots themselves are reset to -1, so no stock of the previous list
    // can be read.
    EXPECT_EQ(grid->nav.rowCount, 0);
    EXPECT_EQ(grid->rows[0], -1);
}

TEST_F(GridFixture, Export)
{
    qortest::TempFolder folder;
    const std::string path = (folder.path() / "list.txt").string();
    ASSERT_TRUE(grid->ExportToFile(path, 1));
    // The pointer has to be null again, or the next ordinary paint would write into a closed file.
    EXPECT_EQ(grid->exportFile, nullptr);
    EXPECT_EQ(grid->lastPaintKind, 2);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(0, 8), "100\n101\n");

    QString shown;
    // The hook stands in for the message box, which would otherwise wait for a user. It refers to
    // a local variable and is therefore removed right after the call.
    plat::SetMessageBoxHook([&](HWND, const QString& t, const QString&, UINT) { shown = t; return IDOK; });
    const int paints = grid->paints;
    // The folder "missing" does not exist, so opening the file fails with ENOENT.
    EXPECT_FALSE(grid->ExportToFile((folder.path() / "missing" / "list.txt").string(), 1));
    plat::SetMessageBoxHook({});
    // The caption line, then the system's reason.
    const int newline = shown.indexOf(QLatin1Char('\n'));
    EXPECT_EQ(newline, 7) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromLocal8Bit(std::strerror(ENOENT)))) << shown.toStdString();
    // A file that cannot be opened must not cause a paint, since there is nowhere to write the
    // rows.
    EXPECT_EQ(grid->paints, paints);
}

TEST_F(GridFixture, AlignedCellTextStaysInsideWholeColumns)
{
    host.image.fill(Qt::white);
    const QImage blank = host.image.copy();
    host.dc.SetTextColor(RGB(1, 2, 3));
    // Column 7 ends at 36 + 8 x 50 = 436, beyond the data width of 400.
    grid->DrawAlignedCellText(&host.dc, 0, 7, 0, 2, RGB(255, 0, 0), 0, "%s", "12.34");
    EXPECT_EQ(host.image, blank);
    // Column 6 ends at 386 and is drawn; the DC's colour comes back.
    grid->DrawAlignedCellText(&host.dc, 0, 6, 0, 2, RGB(255, 0, 0), 0, "%14.2f", 12.34);
    EXPECT_NE(host.image, blank);
    EXPECT_EQ(host.dc.GetTextColor(), RGB(1, 2, 3));
    // Nothing outside the cell, which starts at 336 + 4.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 340; ++x)
            ASSERT_EQ(host.image.pixel(x, y), blank.pixel(x, y)) << x << "," << y;
    // A text longer than the buffer is cut, not overrun.
    const std::string longText(200, '9');
    grid->DrawAlignedCellText(&host.dc, 1, 6, 0, 2, 0, 0, "%s", longText.c_str());
}

// A cell's text is drawn as a text clipped to its cell would be, pixel for
// pixel, in every font of the grids: figures, signs, units, a Big5 name and
// texts wider than their cell, in each alignment.
TEST_F(GridFixture, AlignedCellTextIsTheTextClippedToItsCell)
{
    // The fonts are shared by the program and may already have been built by an earlier test.
    if (!GdiResources().IsBuilt())
        GdiResources().Build();
    // The texts are passed as an argument to "%s", so the percent sign in "+9.99%" is not read as
    // a format.
    const char* const texts[] = {"12.34", "-0.05", "+9.99%", "1234567", "\xA4\xA4\xA4\xE5\xA6\x57",
                                 "999999999999.99", "7/8", "WWWWWWWW", "---", "A&B"};
    for (int f = 0; f < 7; ++f) {
        CFont* font = GdiResources().Font(f);
        ASSERT_NE(font, nullptr);
        for (const char* text : texts)
            for (const int vertical : {0, 1, 2})
                for (const int horizontal : {0, 1, 2}) {
                    // Column 3 starts at 36 + 150 = 186, so the box below runs from 190 to 232,
                    // four pixels inside the cell on both sides.
                    const int row = 1, column = 3;
                    host.image.fill(Qt::white);
                    CFont* old = host.dc.SelectObject(font);
                    grid->DrawAlignedCellText(&host.dc, row, column, vertical, horizontal, RGB(200, 0, 0), 0, "%s", text);
                    const QImage drawn = host.image.copy();
                    host.image.fill(Qt::white);
                    int width = 0;
                    const int x = grid->GetColumnExtent(column, &width);
                    RECT box{x + 4, grid->nav.headerHeight + row * grid->nav.rowHeight, x + width - 4,
                             grid->nav.headerHeight + (row + 1) * grid->nav.rowHeight};
                    // Alignment 0 means centred vertically but left horizontally; 1 is top or
                    // centre, and 2 is bottom or right.
                    const UINT flags = DT_SINGLELINE | (vertical == 1 ? DT_TOP : vertical == 2 ? DT_BOTTOM : DT_VCENTER) |
                                       (horizontal == 1 ? DT_CENTER : horizontal == 2 ? DT_RIGHT : DT_LEFT);
                    host.dc.SetTextColor(RGB(200, 0, 0));
                    host.dc.SetBkMode(TRANSPARENT);
                    host.dc.DrawText(text, -1, &box, flags);
                    host.dc.SelectObject(old);
                    ASSERT_EQ(drawn, host.image) << f << " '" << text << "' " << vertical << horizontal;
                    // A pixel of 0 would mean a blank, transparent image; two of those would
                    // compare equal and prove nothing.
                    ASSERT_NE(drawn.pixel(0, 0), 0u);
                }
    }
}

namespace {

// A grid that paints nothing and only supplies its tabs and one block name, for tests on the bars.
class BarGrid : public CGridUnit {
public:
    explicit BarGrid(const UnitCreateInfo* info) : CGridUnit(2, 1, info) {}
    bool OnPaint(bool) override { return true; }
    // Runs during Create() with the tab set given there. Set 9 marks the category as fixed and
    // leaves a single tab; any other set gives five tabs whose index is also the block number
    // selected later.
    void BuildTabs(int tabSet) override
    {
        SwitchBar()->RemoveAllItems();
        if (tabSet == 9) {
            m_fixedCategory = 1;
            SwitchBar()->InsertItem(0, "Region", 273, 0, 16, 1, 0);
            return;
        }
        for (int i = 0; i < 5; ++i)
            SwitchBar()->InsertItem(i, ("T" + std::to_string(i)).c_str(), 273, 32845 + i, 0, 0, 0);
    }
    // Only block 3 has a name, so the caption "Block3" in a test can have come from nowhere else.
    std::string BlockName(int block) const override { return block == 3 ? "Block3" : ""; }
};

} // namespace

TEST(GridBars, CreateArrangeAndTabs)
{
    QWidget owner;
    owner.resize(500, 300);
    UnitCreateInfo info{};
    BarGrid grid(&info);
    ASSERT_EQ(grid.Create(&owner, 0, 0, 500, 300, 0, 7), 1);
    EXPECT_EQ(grid.HorizontalBar()->GetDlgCtrlID(), 192);
    EXPECT_EQ(grid.VerticalBar()->GetDlgCtrlID(), 193);
    EXPECT_EQ(grid.SwitchBar()->GetDlgCtrlID(), 194);
    grid.SetArea(RECT{0, 0, 500, 300}, 0);
    const QRect tabs = grid.SwitchBar()->geometry();
    const QRect hbar = grid.HorizontalBar()->geometry();
    // The tabs lie along the bottom edge, 17 pixels high, and the horizontal bar takes the rest of
    // the width to their right.
    EXPECT_EQ(tabs.top(), 300 - 17);
    EXPECT_EQ(tabs.height(), 17);
    EXPECT_EQ(tabs.width(), grid.switchBarWidth);
    EXPECT_EQ(hbar.left(), tabs.width());
    EXPECT_EQ(hbar.left() + hbar.width(), 500); // page mode: no vertical bar
    EXPECT_EQ(grid.VerticalBar()->geometry().width(), 0);

    grid.SetPageMode(0);
    grid.ArrangeBars(nullptr);
    // The bar is 16 pixels wide at the right edge, 500 - 16 = 484. Its height of 284 reaches one
    // pixel into the row of tabs, which starts at 283.
    EXPECT_EQ(grid.VerticalBar()->geometry(), QRect(484, 0, 16, 284));

    UserSettings().NoHScroll = 1;
    grid.ArrangeBars(nullptr);
    // Without horizontal scrolling the tabs and the horizontal bar shrink to no width, and the
    // vertical bar gets the full height.
    EXPECT_EQ(grid.SwitchBar()->geometry().width(), 0);
    EXPECT_EQ(grid.HorizontalBar()->geometry().width(), 0);
    EXPECT_EQ(grid.VerticalBar()->geometry().height(), 300);
    UserSettings().NoHScroll = 0;

    // Derived lists select their block's tab.
    grid.SetCategory(3, 120);
    EXPECT_EQ(grid.SwitchBar()->GetCurSel(), 3);
}

TEST(GridBars, FixedCategoryTakesTheBlockName)
{
    QWidget owner;
    UnitCreateInfo info{};
    BarGrid grid(&info);
    ASSERT_EQ(grid.Create(&owner, 0, 0, 400, 200, 9, 7), 1);
    EXPECT_EQ(grid.IsFixedCategory(), 1);
    grid.SetCategory(-1, 6); // a category does not replace the fixed list
    int kind = 0, block = 0;
    grid.GetCategory(&kind, &block);
    EXPECT_EQ(kind, 6);       // the constructor's list
    EXPECT_EQ(block, -1);
    grid.SetCategory(3, -1);
    grid.GetCategory(&kind, &block);
    // A block does replace the content of a fixed bar, unlike the category before it.
    EXPECT_EQ(block, 3);
    EXPECT_EQ(grid.SwitchBar()->Item(0).caption, "Block3");
    // The fixed bar has one tab, so the selection stays at 0 and does not follow the block number
    // 3.
    EXPECT_EQ(grid.SwitchBar()->GetCurSel(), 0);
}

TEST(GridBars, OwnerWindowGoesFirst)
{
    UnitCreateInfo info{};
    BarGrid grid(&info);
    {
        // The inner scope destroys the owner before the grid, and Qt deletes child widgets
        // together with their parent. The grid must then report no bars instead of keeping
        // dangling pointers.
        QWidget owner;
        ASSERT_EQ(grid.Create(&owner, 0, 0, 400, 200, 0, 7), 1);
    }
    EXPECT_EQ(grid.SwitchBar(), nullptr);
    grid.ArrangeBars(nullptr); // no bars: nothing
    // Changing the category normally selects a tab as well, so it has to cope with the tab bar
    // being gone.
    grid.SetCategory(3, 120);
}
