// The minute chart given arbitrary quote replies and mine titles: the
// first byte picks the security and the reply's sub-number (or the mine
// answer), the rest is the body. Nothing may be read or written past a
// series, and the scale and conversions must stay finite.
#include "fuzz/FuzzMarket.h"

#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/view/units/Unit.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

class DropSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

struct ZstReplySetup {
    CStockDataStore* store = fuzzscratch::LoadSmallMarket("zst_reply");
    DropSender sender;
    CHqProtocol proto;
    ZstReplySetup()
    {
        AppGlobals().userFolder = store->UserFolder();
        TableState().dataDate = 20261216;
        proto.Init(&sender, &sender);
        SetHqProtocol(&proto);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZstReplySetup setup;
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    const uint8_t* body = data + 1;
    const int length = static_cast<int>(size - 1);
    static const int subs[] = {0, 1, 2, 10, 15, 20, 29, 5};
    // One unit of each style for the process (a unit holds ten days of
    // minutes): bound to the input's security and reset, as the view does
    // with its unit when the user turns to another security.
    static std::unique_ptr<CZstUnit> units[4];
    const int style = pick >> 6 & 3;
    if (!units[style]) {
        UnitCreateInfo info;
        info.style = style;
        units[style] = std::make_unique<CZstUnit>(&info);
        units[style]->ProcessMsg(5, 0, 800 | 480u << 16);
    }
    CZstUnit* unit = units[style].get();
    // Shenzhen, Shanghai (an index among them) or an extended security.
    int16_t number = static_cast<int16_t>(pick >> 3 & 7);
    if ((pick & 0x20) && setup.store->GetExtCount() > 0)
        number = static_cast<int16_t>(kExtNumberBase + (pick & 7) % setup.store->GetExtCount());
    else if (pick & 0x04)
        number = static_cast<int16_t>(setup.store->Count(0) + (pick & 3));
    unit->ProcessMsg(5084, static_cast<uint32_t>(number), 0);
    unit->overlayCount = 1;
    unit->overlays[0] = setup.store->GetStock(1);
    unit->ProcessMsg(UM_RESET, 0, 0);
    if ((pick & 7) == 7) {
        // Mine titles as the information library hands them over.
        VistomeSession().connected = true;
        VistomeMines().titles.assign(static_cast<size_t>(length) / sizeof(ext_info_title), ext_info_title{});
        if (!VistomeMines().titles.empty())
            std::memcpy(VistomeMines().titles.data(), body, VistomeMines().titles.size() * sizeof(ext_info_title));
        unit->OnMineTitles(0);
    } else {
        unit->SetReplyBody(body, length);
        unit->ProcessMsg(4045, static_cast<uint32_t>(subs[pick & 7]), 0);
        unit->SetReplyBody(nullptr, 0);
    }
    unit->CalcScale();
    for (int x = -10; x < 820; x += 37)
        (void)unit->PriceYAtX(unit->MinuteToX(unit->XToMinute(x), -1));
    (void)unit->VolumeToY(unit->points[0].volume, 1);
    (void)unit->AuxToY(unit->aux[0]);
    (void)unit->PairDiffToY(CZstUnit::PairFirst(unit->points[0]));
    return 0;
}
