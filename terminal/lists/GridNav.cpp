/*
 * Moves the current row and the visible window of a grid as plain numbers, without a window to
 * draw in. CalcVisible derives lastRow and the counts from the metrics; the moves then read
 * lastRow to tell a step inside the window from one that scrolls, and hand back a GridNavEffect
 * for the caller to carry out. Moves that change topRow don't recompute lastRow for the new
 * window, so CalcVisible has to run before the next move.
 */
#include "terminal/lists/GridNav.h"

#include <algorithm>

int GridNav::CalcVisible()
{
    const int h = dataHeight - headerHeight;
    const int rh = std::max(1, rowHeight);
    visibleRows = std::max(0, h / rh);
    // A leftover strip counts as a further, partly drawn row from rowHeight - 2 pixels on. In a
    // long list with rowHeight 20, h = 419 gives 20 visible rows and 19 pixels left, so
    // rowsComplete is 0 and rowsDrawn 21; with h = 410 rowsDrawn stays 20.
    rowsComplete = (h > 0 ? h % rh : 0) < rh - 2 ? 1 : 0;
    if (topRow + visibleRows >= rowCount) {
        rowsComplete = 1;
        visibleRows = std::max(0, rowCount - topRow);
    }
    lastRow = std::max(-1, topRow + visibleRows - 1);
    // visibleColumns and columnsComplete come from the caller; here the first is merely cut at the
    // last column and the second raised.
    if (firstColumn + visibleColumns >= columnCount) {
        columnsComplete = 1;
        visibleColumns = std::max(0, columnCount - firstColumn);
    }
    lastColumn = std::max(0, firstColumn + visibleColumns - 1);
    rowsDrawn = visibleRows + (rowsComplete ? 0 : 1);
    columnsDrawn = visibleColumns + (columnsComplete ? 0 : 1);
    return visibleRows;
}

void GridNav::MoveHighlight(GridNavEffect& e, int row)
{
    // The first previousRow is kept, because that is where the XOR highlight still stands on the
    // screen.
    if (!e.moveHighlight)
        e.previousRow = currentRow;
    e.moveHighlight = true;
    currentRow = row;
}

void GridNav::PageRepaint(GridNavEffect& e)
{
    if (pageMode) {
        changeMarksValid = 0;
        Repaint(e, 0);
    } else {
        Repaint(e, 1);
    }
}

GridNavEffect GridNav::PageDown(bool fromKeyUp)
{
    GridNavEffect e;
    if (pageMode && fromKeyUp) {
        Repaint(e, 1);
        return e;
    }
    if (currentRow > lastRow) {
        MoveHighlight(e, lastRow);
    } else if (lastRow >= rowCount - 1) {
        if (AllRowsVisible()) {
            MoveHighlight(e, rowCount - 1);
        } else {
            topRow = currentRow = 0;
            PageRepaint(e);
        }
    } else {
        // With 50 rows, 20 visible, topRow 0 and currentRow 5, this gives topRow 20 and currentRow
        // 25, so the highlight keeps its place in the window.
        topRow = lastRow + 1;
        currentRow = std::min(currentRow + visibleRows, rowCount - 1);
        PageRepaint(e);
    }
    e.setVBar = true;
    return e;
}

GridNavEffect GridNav::PageUp(bool fromKeyUp)
{
    GridNavEffect e;
    if (pageMode && fromKeyUp) {
        Repaint(e, 1);
        return e;
    }
    if (currentRow > lastRow) {
        MoveHighlight(e, lastRow);
    } else if (topRow > 0) {
        // The page size is taken from the heights because CalcVisible trims visibleRows on a short
        // last page. With 50 rows, 20 to a page and topRow 40, visibleRows is 10, yet p is 20 and
        // topRow becomes 20.
        const int p = (dataHeight - headerHeight) / std::max(1, rowHeight);
        const int top = topRow - p;
        if (top <= 0) {
            topRow = currentRow = 0;
        } else {
            topRow = top;
            currentRow = std::max(0, currentRow - p);
        }
        PageRepaint(e);
    } else if (AllRowsVisible()) {
        MoveHighlight(e, 0);
    } else {
        topRow = currentRow = std::max(0, rowCount - visibleRows);
        PageRepaint(e);
    }
    e.setVBar = true;
    return e;
}

GridNavEffect GridNav::GoFirstRow()
{
    GridNavEffect e;
    if (topRow != 0) {
        topRow = currentRow = 0;
        if (pageMode)
            changeMarksValid = 0;
        Repaint(e, 1);
    } else {
        MoveHighlight(e, 0);
    }
    e.setVBar = true;
    return e;
}

GridNavEffect GridNav::GoLastRow()
{
    GridNavEffect e;
    if (lastRow >= rowCount - 1) {
        MoveHighlight(e, rowCount - 1);
    } else {
        topRow = currentRow = rowCount - 1;
        if (pageMode)
            changeMarksValid = 0;
        Repaint(e, 1);
    }
    e.setVBar = true;
    return e;
}

GridNavEffect GridNav::OnKeyDown(int key, bool ctrl)
{
    GridNavEffect e;
    switch (key) {
    case kGridKeyPageUp:
        return ctrl ? GoFirstRow() : PageUp(false);
    case kGridKeyPageDown:
        return ctrl ? GoLastRow() : PageDown(false);
    case kGridKeyEnd:
        if (columnCount > 0 && firstColumn != columnCount - 1) {
            firstColumn = lastColumn = columnCount - 1;
            Repaint(e, 2);
        }
        e.setHBar = true;
        return e;
    case kGridKeyHome:
        if (firstColumn != 0) {
            firstColumn = 0;
            Repaint(e, 2);
        }
        e.setHBar = true;
        return e;
    case kGridKeyLeft:
        if (ctrl) {
            e.pageLeft = true;
        } else if (firstColumn > 0) {
            --firstColumn;
            lastColumn = std::max(0, lastColumn - 1);
            Repaint(e, 2);
        }
        e.setHBar = true;
        return e;
    case kGridKeyRight:
        if (ctrl) {
            firstColumn = std::max(0, std::min(lastColumn + 1, columnCount - 1));
            Repaint(e, 2);
        } else if (firstColumn + 1 < columnCount) {
            ++firstColumn;
            ++lastColumn;
            Repaint(e, 2);
        }
        e.setHBar = true;
        return e;
    case kGridKeyUp:
        if (currentRow > lastRow)
            MoveHighlight(e, lastRow);
        else if (currentRow == 0) {
            if (pageMode)
                MoveHighlight(e, lastRow);
        } else if (currentRow != topRow) {
            MoveHighlight(e, currentRow - 1);
        } else if (pageMode) {
            // In page mode the highlight circles inside the page; otherwise the window scrolls by
            // one row.
            MoveHighlight(e, lastRow);
        } else {
            --topRow;
            --currentRow;
            Repaint(e, 1);
        }
        e.setVBar = true;
        return e;
    case kGridKeyDown:
        if (currentRow > lastRow)
            MoveHighlight(e, lastRow);
        else if (currentRow >= rowCount - 1) {
            // the list's last row
        } else if (currentRow != lastRow) {
            MoveHighlight(e, currentRow + 1);
        } else if (pageMode) {
            MoveHighlight(e, topRow);
        } else {
            ++currentRow;
            ++topRow;
            Repaint(e, 1);
        }
        e.setVBar = true;
        return e;
    default:
        return e;
    }
}

GridNavEffect GridNav::OnPageKey(int key, bool ctrl)
{
    if (!pageMode || ctrl)
        return {};
    if (key == kGridKeyPageUp)
        return PageUp(true);
    if (key == kGridKeyPageDown)
        return PageDown(true);
    return {};
}

GridNavEffect GridNav::AutoPage()
{
    if (AllRowsVisible())
        return {};
    if (currentRow >= rowCount - 1)
        return GoFirstRow();
    GridNavEffect e = PageDown(false);
    if (pageMode) {
        // Stands for the key's release: the second call moves nothing and merely returns kind 1,
        // which replaces the kind the first call left.
        const GridNavEffect second = PageDown(true);
        e.repaintKind = second.repaintKind;
    }
    return e;
}

bool GridNav::ThinScroll(uint32_t tickMs)
{
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives
    // 32, which passes. Dropped reports leave m_lastScrollTick alone, so a steady drag still gets
    // through.
    if (m_scrolled && tickMs - m_lastScrollTick < kScrollThinMs)
        return true;
    m_scrolled = true;
    m_lastScrollTick = tickMs;
    return false;
}

GridNavEffect GridNav::Scroll(int pos, uint32_t tickMs, bool vertical)
{
    GridNavEffect e;
    if (ThinScroll(tickMs)) {
        e.ignored = true;
        return e;
    }
    if (vertical && pos != topRow) {
        // The highlight travels with the window: topRow 10 to 15 takes currentRow 12 to 17, at
        // most to the last row.
        currentRow = std::max(0, std::min(currentRow + (pos - topRow), rowCount - 1));
        topRow = pos;
        Repaint(e, 1);
    } else if (!vertical && pos != firstColumn) {
        firstColumn = pos;
        Repaint(e, 2);
    }
    (vertical ? e.setVBar : e.setHBar) = true;
    return e;
}
