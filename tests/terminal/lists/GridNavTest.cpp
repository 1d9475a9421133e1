/*
 * Checks the position arithmetic of a grid without any window. GridNav holds the row and column
 * position, and its key and scroll calls change it and return a GridNavEffect that says what the
 * owner should repaint or move. CalcVisible() derives the visible window from the position, so it
 * has to run after the top row, row count or height changes and before the next key relies on the
 * window. Times are passed in as numbers, so no test waits for a clock.
 */
#include "terminal/lists/GridNav.h"

#include <gtest/gtest.h>

namespace {

// 100 rows, 10 rows a page (22 + 10 x 20 pixels), 20 columns of which 5 fit.
GridNav Grid(int rows = 100, int pageMode = 1)
{
    GridNav g;
    g.rowCount = rows;
    g.columnCount = 20;
    g.visibleColumns = 5;
    g.dataHeight = 22 + 10 * 20;
    g.pageMode = pageMode;
    g.CalcVisible();
    return g;
}

// The derived paint recomputes the window after each repaint.
GridNavEffect Press(GridNav& g, int key, bool ctrl = false)
{
    // The effect is taken before the window is recomputed; the returned copy still describes the
    // key alone.
    GridNavEffect e = g.OnKeyDown(key, ctrl);
    g.CalcVisible();
    return e;
}

} // namespace

TEST(GridNav, CalcVisible)
{
    GridNav g = Grid();
    EXPECT_EQ(g.visibleRows, 10);
    EXPECT_EQ(g.lastRow, 9);
    EXPECT_EQ(g.rowsComplete, 1);
    EXPECT_EQ(g.rowsDrawn, 10);
    EXPECT_EQ(g.lastColumn, 4);

    // A partial row of 19 pixels is drawn.
    g.dataHeight += 19;
    g.CalcVisible();
    // The height is now 241: ten whole rows under the header and 19 pixels of an eleventh, which
    // is drawn but makes the page incomplete.
    EXPECT_EQ(g.rowsComplete, 0);
    EXPECT_EQ(g.rowsDrawn, 11);

    // Near the end only the rows left count.
    g.topRow = 95;
    g.CalcVisible();
    // Rows 95 to 99 are left. They fit whole even with the extra 19 pixels, so the page counts as
    // complete again.
    EXPECT_EQ(g.visibleRows, 5);
    EXPECT_EQ(g.lastRow, 99);
    EXPECT_EQ(g.rowsComplete, 1);

    GridNav empty = Grid(0);
    EXPECT_EQ(empty.visibleRows, 0);
    // The last row is the top row plus the visible rows less one, which gives -1 here, so a loop
    // up to lastRow does not run.
    EXPECT_EQ(empty.lastRow, -1);
}

TEST(GridNav, RowKeys)
{
    // A repaint kind of -1 means no repaint. Where wantMove is set, the highlight moves within the
    // page that is already drawn, so no case asks for both.
    struct Case {
        const char* name;
        int pageMode, top, current, key;
        bool ctrl;
        int wantTop, wantCurrent, wantRepaint;
        bool wantMove;
    };
    // A page is ten rows: page down from top 0 and row 3 gives top 10 and row 13. Page up from top
    // 5 and row 7 would go below zero, so both stop at 0. Ctrl with page down puts row 99 alone at
    // the top, except on the last page, where row 99 is already visible and only the highlight
    // moves.
    const Case cases[] = {
        {"down inside the page", 1, 0, 3, kGridKeyDown, false, 0, 4, -1, true},
        {"down on the page's last row wraps in page mode", 1, 10, 19, kGridKeyDown, false, 10, 10, -1, true},
        {"down on the page's last row scrolls otherwise", 0, 10, 19, kGridKeyDown, false, 11, 20, 1, false},
        {"down on the list's last row", 1, 90, 99, kGridKeyDown, false, 90, 99, -1, false},
        {"up inside the page", 1, 10, 15, kGridKeyUp, false, 10, 14, -1, true},
        {"up on the page's first row goes to its last", 1, 10, 10, kGridKeyUp, false, 10, 19, -1, true},
        {"up on the page's first row scrolls otherwise", 0, 10, 10, kGridKeyUp, false, 9, 9, 1, false},
        {"up on row 0 in page mode", 1, 0, 0, kGridKeyUp, false, 0, 9, -1, true},
        {"up on row 0 otherwise", 0, 0, 0, kGridKeyUp, false, 0, 0, -1, false},
        {"page down", 1, 0, 3, kGridKeyPageDown, false, 10, 13, 0, false},
        {"page down outside page mode", 0, 0, 3, kGridKeyPageDown, false, 10, 13, 1, false},
        {"page down on the last page wraps", 1, 90, 95, kGridKeyPageDown, false, 0, 0, 0, false},
        {"page up", 1, 20, 25, kGridKeyPageUp, false, 10, 15, 0, false},
        {"page up to the top", 1, 5, 7, kGridKeyPageUp, false, 0, 0, 0, false},
        {"page up on the first page wraps", 1, 0, 4, kGridKeyPageUp, false, 90, 90, 0, false},
        {"ctrl page up", 1, 50, 55, kGridKeyPageUp, true, 0, 0, 1, false},
        {"ctrl page down", 1, 50, 55, kGridKeyPageDown, true, 99, 99, 1, false},
        {"ctrl page down on the last page", 1, 90, 92, kGridKeyPageDown, true, 90, 99, -1, true},
    };
    for (const Case& c : cases) {
        GridNav g = Grid(100, c.pageMode);
        g.topRow = c.top;
        g.currentRow = c.current;
        // The top row was set after Grid() computed the window, so the window has to be derived
        // again before the key uses lastRow.
        g.CalcVisible();
        const GridNavEffect e = Press(g, c.key, c.ctrl);
        EXPECT_EQ(g.topRow, c.wantTop) << c.name;
        EXPECT_EQ(g.currentRow, c.wantCurrent) << c.name;
        EXPECT_EQ(e.repaintKind, c.wantRepaint) << c.name;
        EXPECT_EQ(e.moveHighlight, c.wantMove) << c.name;
        // The old row is needed to erase the highlight there, so it is checked only when the
        // highlight moves.
        if (e.moveHighlight) {
            EXPECT_EQ(e.previousRow, c.current) << c.name;
        }
        EXPECT_TRUE(e.setVBar) << c.name;
        // After any of these keys the current row must lie inside the visible window, or the
        // highlight would be off the page.
        EXPECT_LE(g.topRow, g.currentRow) << c.name;
        EXPECT_LE(g.currentRow, g.lastRow) << c.name;
    }
}

TEST(GridNav, AllRowsVisible)
{
    // With six rows on a ten-row page there is nothing to page to, so the page keys jump to the
    // ends of the list, from row 2 to 5 and then to 0.
    GridNav g = Grid(6);
    g.currentRow = 2;
    GridNavEffect e = Press(g, kGridKeyPageDown);
    EXPECT_TRUE(e.moveHighlight);
    EXPECT_EQ(g.currentRow, 5);
    EXPECT_EQ(e.repaintKind, -1);
    e = Press(g, kGridKeyPageUp);
    EXPECT_EQ(g.currentRow, 0);
    EXPECT_EQ(g.AutoPage().repaintKind, -1);
}

TEST(GridNav, PageKeyRequestsOnRelease)
{
    // While a page key is held, its repeats only repaint cheaply; the release asks for the data of
    // the page finally reached, without moving again.
    GridNav g = Grid();
    g.changeMarksValid = 1;
    GridNavEffect e = Press(g, kGridKeyPageDown);
    EXPECT_EQ(e.repaintKind, 0); // cheap paint, no request
    // The marks belong to the rows that were on screen, so paging makes them invalid.
    EXPECT_EQ(g.changeMarksValid, 0);
    EXPECT_EQ(g.topRow, 10);
    e = g.OnPageKey(kGridKeyPageDown, false);
    EXPECT_EQ(e.repaintKind, 1); // the page's data
    EXPECT_EQ(g.topRow, 10);
    EXPECT_EQ(g.OnPageKey(kGridKeyPageDown, true).repaintKind, -1);
    EXPECT_EQ(g.OnPageKey(kGridKeyUp, false).repaintKind, -1);

    // Outside page mode the key press itself already repaints with kind 1, so the release has
    // nothing left to ask for.
    GridNav scrolled = Grid(100, 0);
    EXPECT_EQ(scrolled.OnPageKey(kGridKeyPageDown, false).repaintKind, -1);
}

TEST(GridNav, ColumnKeys)
{
    GridNav g = Grid();
    EXPECT_EQ(Press(g, kGridKeyLeft).repaintKind, -1);
    EXPECT_EQ(Press(g, kGridKeyHome).repaintKind, -1);
    EXPECT_EQ(Press(g, kGridKeyRight).repaintKind, 2);
    EXPECT_EQ(g.firstColumn, 1);
    Press(g, kGridKeyRight, true);
    EXPECT_EQ(g.firstColumn, 6); // last column 5, plus one
    // Paging left is handed back to the owner as a flag instead of a finished new column.
    EXPECT_TRUE(Press(g, kGridKeyLeft, true).pageLeft);
    EXPECT_EQ(Press(g, kGridKeyEnd).repaintKind, 2);
    // End makes the last of the 20 columns the first one shown, so a further End or Right changes
    // nothing.
    EXPECT_EQ(g.firstColumn, 19);
    EXPECT_EQ(Press(g, kGridKeyEnd).repaintKind, -1);
    EXPECT_EQ(Press(g, kGridKeyRight).repaintKind, -1);
    const GridNavEffect home = Press(g, kGridKeyHome);
    EXPECT_EQ(home.repaintKind, 2);
    EXPECT_TRUE(home.setHBar);
    EXPECT_EQ(g.firstColumn, 0);
}

TEST(GridNav, EmptyList)
{
    GridNav g = Grid(0);
    for (int key : {kGridKeyUp, kGridKeyDown, kGridKeyPageUp, kGridKeyPageDown}) {
        Press(g, key);
        // An empty list may leave the current row at 0 or -1, so a caller has to look at the row
        // count before using it.
        EXPECT_LE(g.currentRow, 0);
        EXPECT_GE(g.currentRow, -1);
    }
    EXPECT_EQ(g.AutoPage().repaintKind, -1);
}

TEST(GridNav, ScrollReportsAreThinned)
{
    GridNav g = Grid();
    g.currentRow = 3;
    GridNavEffect e = g.OnVScroll(20, 1000);
    EXPECT_EQ(e.repaintKind, 1);
    EXPECT_EQ(g.topRow, 20);
    // The current row keeps its place in the window: it was 3 below the top and is now 20 + 3.
    EXPECT_EQ(g.currentRow, 23);
    // 29 ms later: ignored, whichever bar reports.
    EXPECT_TRUE(g.OnHScroll(4, 1029).ignored);
    EXPECT_TRUE(g.OnVScroll(30, 1029).ignored);
    EXPECT_EQ(g.topRow, 20);
    EXPECT_EQ(g.firstColumn, 0);
    // 30 ms after the last handled one.
    e = g.OnHScroll(4, 1030);
    EXPECT_FALSE(e.ignored);
    EXPECT_EQ(e.repaintKind, 2);
    EXPECT_EQ(g.firstColumn, 4);
    // The current row stays inside the list.
    e = g.OnVScroll(99, 2000);
    // Three below the new top would be 102, so it is held at the last row.
    EXPECT_EQ(g.currentRow, 99);
}

TEST(GridNav, AutoPage)
{
    GridNav g = Grid();
    GridNavEffect e = g.AutoPage();
    g.CalcVisible();
    EXPECT_EQ(g.topRow, 10);
    EXPECT_EQ(e.repaintKind, 1); // the page's data is asked for at once
    // From the last page automatic paging starts over at the top, and the current row goes along.
    g.topRow = 90;
    g.currentRow = 99;
    g.CalcVisible();
    g.AutoPage();
    EXPECT_EQ(g.topRow, 0);
    EXPECT_EQ(g.currentRow, 0);
}
