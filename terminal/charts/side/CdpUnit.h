#pragma once
// The CDP and market statistics panel, type 6: limit prices, market values
// and the server's CDP levels of the bound security; for an index the
// statistics of its whole market; for a stock-index future of the extended
// markets its quick code; for a Hong Kong security its warrant and valuation
// figures. GUI thread only.

#include "terminal/charts/side/MarketTotals.h"
#include "terminal/view/units/Unit.h"
#include "terminal/view/PanelRowPainter.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cstdint>
#include <string>
#include <vector>

// The eleven rows of a Hong Kong security, each a label entry and a value
// entry, from its 140-byte extra record. texts keeps the text values the
// rows point at (the spread, the market value, the expiry date).
struct CdpHongKongRows {
    std::vector<PanelFieldRow> rows;
    std::string texts[3];
};
void BuildCdpHongKongRows(const uint8_t* extra, CdpHongKongRows* out);
// Only the Hong Kong markets 31 to 33 carry these figures.
bool ShowsCdpHongKongRows(const StockRecord* stock);

class CCdpUnit : public CUnit {
public:
    explicit CCdpUnit(const UnitCreateInfo* info);
    ~CCdpUnit() override;
protected:
    bool OnPaint(bool reload) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    // fromReply: the CDP reply is there; mayRequest: the request may go out.
    void Recompute(bool fromReply, bool mayRequest);
    void PaintUnit();

    QuoteSnapshot quote{};
    uint8_t extra[140] = {};
    MarketTotals totals;
    float limitUp = 0;
    float limitDown = 0;
    int loaded = 0;
    int noLastPrice = 0;
    int requests = 0;

private:
    void Draw(CDC* dc);
    void DrawIndex(CDC* dc, int w);
    void DrawLevels(CDC* dc, int w, int h);
    void DrawHongKong(CDC* dc, int w, int h);
};
