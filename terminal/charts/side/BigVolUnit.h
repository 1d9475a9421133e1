#pragma once
// The big-order list, type 11: the big trades of the whole market as the
// quote server reports them, newest at the end, coloured by side; a row can
// be selected and its security opened. The list is kept in
// hq_cache\bigvol.dat between runs. GUI thread only.

#include "terminal/charts/side/SidePaging.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/MarketCache.h"

#include <cstdint>
#include <vector>

constexpr int kBigVolTimer = 21845;

// The fields of one 18-byte record.
struct BigVolFields {
    uint8_t market = 0;
    char code[7] = {};
    uint16_t minute = 0;
    float price = 0;
    uint32_t volume = 0;
    uint8_t side = 0; // 0 buy, 1 sell, other neutral
};
BigVolFields ReadBigVol(const BigVolRecord& record);

class CBigVolUnit : public CUnit {
public:
    explicit CBigVolUnit(const UnitCreateInfo* info);
    ~CBigVolUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnTimer(uint32_t id) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    void Reload(bool sendRequest);
    void TakeReply(int sub, const uint8_t* body, int length);
    void PaintUnit();
    // The row under a point (relative to the unit), -1 none.
    int RowAt(int x, int y) const;
    int VisibleRows() const;

    std::vector<BigVolRecord> records;
    SidePaging paging;
    int selectedRow = -1;       // relative to the first visible
    uint8_t selectedMarket = 255;
    char selectedCode[7] = {};
    int32_t stamp = -1;
    int pending = 0;
    int loaded = 0;
    int requests = 0;
    uint32_t lastMinimum = 0; // the big-order volume of the last request

private:
    void Select(int x, int y);
    void OpenSelected();
    void Draw(CDC* dc);
};
