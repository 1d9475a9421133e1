#pragma once
// The detailed bid/ask unit, type 7: the security's order book at
// successive quote updates (time, trade price and volume, five asks, five
// bids), listed with the trade-detail unit's mechanics. An index has no
// order book and shows a notice. GUI thread only.

#include "terminal/charts/ticks/TickList.h"
#include "terminal/charts/units/Unit.h"
#include "terminal/core/QuoteSnapshot.h"
#include "terminal/link/HqCodec.h"

using BidAskRecord = BidAskDetail;

constexpr int kMmpFirstPageBig = 20;
constexpr int kMmpFirstPageSmall = 10;
constexpr int kMmpOlderPage = 20;
constexpr int kMmpReplyRoom = 120;

// A level volume: "%d" up to 9999, "%6dW" of ten-thousands above 99999,
// else "%7.1fW" (display script). Static buffer.
const char* FormatLevelVolume(int value);

class CMmpUnit : public CUnit {
public:
    explicit CMmpUnit(const UnitCreateInfo* info);
    ~CMmpUnit() override;

    int ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam) override;
    void Reload(int fromReply, int sendRequest);
    void PaintUnit();
    void Paint(CDC* dc);

    // Magenta when the amount (volume x price x 100) is a big order.
    COLORREF LevelColour(int32_t volume, float price) const;

    CListingCore<BidAskRecord> list;
    QuoteSnapshot quote{};
    int lastCumVolume = 0;

private:
    int OnKey(uint32_t key);
    void OnReply(int sub);
    int RequestOlder();
    int DecodeReply(int sub, BidAskRecord* out, int room);
    void LiveAppend(uint32_t number);
    void Repaint() { ProcessMsg(UM_PAINT, 0, 0); }
    void PaintNarrow(CDC* dc);
    void PaintWide(CDC* dc);
};

CUnit* MakeMmpUnit(const UnitCreateInfo& info);
