#pragma once
// The big menu's block chooser: every user block, region, industry, special
// and concept block as a large tile, paged to the window; a choice goes to
// the page as message 6038 (mode, category id + 100).

#include "terminal/blocks/BlockSets.h"
#include "terminal/shell/bigmenu/BigMenu.h"

#include <QImage>
#include <QPointer>
#include <QScrollBar>

#include <vector>

class CBlockChooser : public CBigMenuChooser {
public:
    explicit CBlockChooser(QWidget* owner);
    ~CBlockChooser() override;

    void SetMode(int mode) override { m_nMode = mode; }
    int Mode() const override { return m_nMode; }
    // 15 paint (argument: QPainter*), 256 key down, 277 scroll (argument:
    // the scroll code, extra the thumb position), 512/513/515 mouse
    // (x | y << 16), 5 and 6034 lay out, 6035 hide the scroll bar, 6037
    // redraw.
    int ProcessMsg(UINT message, WPARAM argument, LPARAM extra) override;

    // Names and category ids from the block tables (done on construction).
    void CollectItems();
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    int CategoryOf(int item) const;
    std::string NameOf(int item) const;
    // The tile of an item on the current page (empty off the page).
    QRect TileRect(int item) const;
    int HitTest(QPoint p) const;

    int Columns() const { return m_nColumns; }
    int Rows() const { return m_nRows; }
    int Pages() const { return m_nPages; }
    int Page() const { return m_nPage; }
    int Selected() const { return m_nSel; }
    int Gap() const { return m_nGap; }
    bool ScrollBarShown() const { return m_bScroll; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    // The colour slot of an item's tile.
    int TileSlot(int item) const;

private:
    void Layout();
    void GoPage(int page, int select);
    void Choose();
    void Paint(QPainter* target);
    void Render();
    void Repaint();

    QWidget* m_pOwner;
    QPointer<QScrollBar> m_scroll;
    bool m_bScroll = false;
    int m_nMode = 0;
    std::vector<BlockRef> m_items;
    std::vector<int> m_categories;
    int m_nIndustryEnd = 0; // first item after the industries
    int m_nConceptCount = 0;
    int m_nColumns = 1, m_nRows = 1, m_nPages = 1, m_nPage = 0;
    int m_nFirst = 0, m_nLast = -1;
    int m_nGap = 44;
    int m_nSel = 0;
    bool m_bRedraw = true;
    QImage m_bmp;
};

// Installs the chooser into every big-menu page made from now on.
void BindBigMenuChooser();
