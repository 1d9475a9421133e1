#pragma once
// The cost distribution unit, type 9: the chips of the security the K-line
// unit of the same screen shows, beside its price axis, in three modes
// (plain, far kinds, near kinds), with the profit ratio, the average cost
// and the cost ranges under it. It asks for no data: the K-line unit fills
// the screen's feed and the view forwards 5114 (new data), 5115 (clear)
// and 5116 (cursor moved). GUI thread only.

#include "terminal/charts/kline/CbFeed.h"
#include "terminal/charts/side/CbModel.h"
#include "terminal/view/units/Unit.h"

#include <functional>

// The mode the next unit starts in (not saved to disk).
int& CbLastMode();

class CCbUnit : public CUnit {
public:
    explicit CCbUnit(const UnitCreateInfo* info);
    ~CCbUnit() override;
protected:
    void OnPlaced() override;
    bool OnPaint(bool reload) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    int16_t mode = 1; // 0 plain, 1 far kinds, 2 near kinds
    CCbModel model;
    // The feed of the screen that placed the unit (null: none, the unit
    // shows no chips); the copy of it taken last.
    const CbFeedRecord* feed = nullptr;
    const StockRecord* feedStock = nullptr;
    int cursorY = 0;
    float cursorPrice = 0;
    RECT iconRects[4] = {}; // modes 0, 1, 2, then the settings button

    // Takes the whole feed and recomputes (5114).
    void TakeNewData();
    // Cursor or view change (5116).
    void TakeCursor();
    void PaintUnit();
    // The kind colours in sorted order.
    static COLORREF FarColour(int i);
    static COLORREF NearColour(int i);

private:
    void PlaceIcons();
    void OnClick(int x, int y);
    void FillCapital();
    void Draw(CDC* dc);
    void DrawChips(CDC* dc);
    void DrawKindPolygon(CDC* dc, const CbKind& kind, COLORREF colour);
    void DrawTexts(CDC* dc);
    void DrawIcons(CDC* dc);
    int RowLength(double value) const;
};

CUnit* MakeCbUnit(const UnitCreateInfo& info);
