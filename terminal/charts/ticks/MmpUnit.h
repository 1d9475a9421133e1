#pragma once
// The detailed bid/ask unit, type 7: the security's order book at
// successive quote updates (time, trade price and volume, five asks, five
// bids), listed with the trade-detail unit's mechanics. An index has no
// order book and shows a notice. GUI thread only.

#include "terminal/charts/ticks/TickListUnit.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/link/HqCodec.h"

using BidAskRecord = BidAskDetail;

constexpr int kMmpFirstPageBig = 20;
constexpr int kMmpFirstPageSmall = 10;
constexpr int kMmpOlderPage = 20;
constexpr int kMmpReplyRoom = 120;

// A level volume: "%d" up to 9999, "%6dW" of ten-thousands above 99999,
// else "%7.1fW" (display script). Static buffer.
const char* FormatLevelVolume(int value);

class CMmpUnit : public CListUnit<BidAskRecord> {
public:
    explicit CMmpUnit(const UnitCreateInfo* info);
    ~CMmpUnit() override;

    void Reload(int fromReply, int sendRequest) override;
    void PaintUnit() override;
    void Paint(CDC* dc);

    // Magenta when the amount (volume x price x 100) is a big order.
    COLORREF LevelColour(int32_t volume, float price) const;

    QuoteSnapshot quote{};
    int lastCumVolume = 0;

protected:
    void TakeListReply(int sub) override;
    int RequestOlder() override;
    void LiveAppend(uint32_t number) override;
    bool TakesList() const override { return !isIndex; }

private:
    int DecodeReply(int sub, BidAskRecord* out, int room);
    void PaintNarrow(CDC* dc);
    void PaintWide(CDC* dc);
};

CUnit* MakeMmpUnit(const UnitCreateInfo& info);
