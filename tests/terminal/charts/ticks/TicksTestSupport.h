#pragma once
// The trade lists on the test quote server: the minute chart's fixture with
// the server's trading day of ticks and bid/ask records on, and helpers to
// make the units over the host window.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/charts/ticks/Hq10Unit.h"
#include "terminal/charts/ticks/MmpUnit.h"
#include "terminal/charts/ticks/QueueUnit.h"
#include "terminal/charts/ticks/Tick2Unit.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace tickstest {

class TicksFixture : public zsttest::MinuteFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects with the server's trading day on.
    void ConnectTicks();

    // A unit of a type over the host, slot 0, placed at (0, 0) width x height.
    template <class U>
    std::unique_ptr<U> Make(int style, int width, int height, int ownerValue = 0x10000, int custom = 0)
    {
        UnitCreateInfo info;
        info.ownerView = host.get();
        info.ownerValue = ownerValue;
        info.style = style;
        info.inCustomLayout = custom;
        auto unit = std::make_unique<U>(&info);
        unit->ProcessMsg(5, 0, static_cast<uint32_t>(width | height << 16));
        host->units[0] = unit.get();
        return unit;
    }
    // The requests of one function the server saw.
    std::vector<zsttest::SeenRequest> Seen(uint16_t function);
    // Runs until n more replies came, or a while.
    bool Replies(int n);
    // The host image cut to a unit's rectangle.
    QImage Shot(const CUnit& unit) const;
    // Paints a unit on a cleared host and saves its picture under the name.
    template <class U>
    void Save(U& unit, const char* name)
    {
        host->image.fill(Qt::black);
        unit.ProcessMsg(UM_PAINT, 0, 0);
        EXPECT_TRUE(SaveImage(Shot(unit), name));
    }

    // The day: ticks so far and tick i (oldest first) of a security.
    int DayTickCount() const { return market.DayTickCount(); }
    TickRecord DayTick(const StockRecord& s, int i) const;
};

} // namespace tickstest
