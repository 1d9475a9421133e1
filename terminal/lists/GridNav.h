#pragma once
// The navigation state of a grid: rows, the visible window of rows and
// columns, the current row and the key, page and scroll-bar moves over them.
// A plain value: the grid unit applies the effect each move hands back
// (move the XOR highlight, repaint, scroll the other way), so the moves can
// be driven without a window.

#include <cstdint>

// Virtual-key codes of the navigation keys.
enum GridKey : int {
    kGridKeyPageUp = 0x21,
    kGridKeyPageDown = 0x22,
    kGridKeyEnd = 0x23,
    kGridKeyHome = 0x24,
    kGridKeyLeft = 0x25,
    kGridKeyUp = 0x26,
    kGridKeyRight = 0x27,
    kGridKeyDown = 0x28,
};

// What a move asks of the grid.
struct GridNavEffect {
    bool moveHighlight = false; // erase at previousRow, draw at the current row
    int previousRow = -1;
    int repaintKind = -1;       // -1 none; else the kind of the paint to send
    bool pageLeft = false;      // the derived grid pages the columns left
    bool setVBar = false;       // the vertical bar follows the current row
    bool setHBar = false;       // the horizontal bar follows the first column
    bool ignored = false;       // a scroll report thinned out
};

struct GridNav {
    static constexpr int kMaxRows = 6000;
    static constexpr uint32_t kScrollThinMs = 30;

    int rowCount = 0;
    int columnCount = 0;
    int currentRow = 0;
    int topRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
    int lastRow = -1;
    int visibleColumns = 0;
    int visibleRows = 0;
    int rowsDrawn = 0;
    int columnsDrawn = 0;
    int rowsComplete = 0;
    int columnsComplete = 0;
    int pageMode = 1;
    int changeMarksValid = 0;
    int repaintKind = 1;

    // Layout: the data rect's height and the grid's metrics.
    int dataHeight = 0;
    int headerHeight = 22;
    int rowHeight = 20;

    // The visible window from the metrics; returns the visible rows.
    int CalcVisible();

    // Keys by virtual-key code; ctrl when Ctrl is held.
    GridNavEffect OnKeyDown(int key, bool ctrl);
    // Key release: the page keys in page mode ask for the page's data.
    GridNavEffect OnPageKey(int key, bool ctrl);

    GridNavEffect PageUp(bool fromKeyUp);
    GridNavEffect PageDown(bool fromKeyUp);
    GridNavEffect GoFirstRow();
    GridNavEffect GoLastRow();
    GridNavEffect AutoPage();

    // Reports of the bars, thinned to one per 30 ms (one clock for both).
    GridNavEffect OnHScroll(int pos, uint32_t tickMs) { return Scroll(pos, tickMs, false); }
    GridNavEffect OnVScroll(int pos, uint32_t tickMs) { return Scroll(pos, tickMs, true); }

    bool AllRowsVisible() const { return topRow == 0 && lastRow >= rowCount - 1; }

private:
    bool m_scrolled = false;
    uint32_t m_lastScrollTick = 0;

    void MoveHighlight(GridNavEffect& e, int row);
    void PageRepaint(GridNavEffect& e);
    void Repaint(GridNavEffect& e, int kind) { e.repaintKind = kind; repaintKind = kind; }
    bool ThinScroll(uint32_t tickMs);
    GridNavEffect Scroll(int pos, uint32_t tickMs, bool vertical);
};
