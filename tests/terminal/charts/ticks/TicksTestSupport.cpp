/*
 * Sets up and drives the trade-list tests on top of the minute chart's fixture. A test calls
 * ConnectTicks first, then makes units, waits with Replies and inspects what the server saw
 * through Seen. SetUp fixes the screen height used for page sizes, and TearDown undoes that and
 * the security checks before the base fixture is taken down.
 */
#include "tests/terminal/charts/ticks/TicksTestSupport.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/PriceRules.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqLink.h"


namespace tickstest {

void TicksFixture::SetUp()
{
    MinuteFixture::SetUp();
    TickScreenHeightOverride() = 700;
}

void TicksFixture::TearDown()
{
    TickScreenHeightOverride() = 0;
    SecurityChecks() = SecurityCheckSettings{};
    MinuteFixture::TearDown();
}

TickRecord TicksFixture::DayTick(const StockRecord& s, int i) const
{
    const quotesrv::MarketHandlers::DayTick d = market.DayTickAt(s, i);
    TickRecord t{};
    t.time = d.time;
    t.price = d.price;
    t.volume = d.volume;
    t.third = d.extra;
    t.flag = d.nature;
    return t;
}

void TicksFixture::ConnectTicks()
{
    market.tickDay = true;
    Connect();
}

std::vector<zsttest::SeenRequest> TicksFixture::Seen(uint16_t function)
{
    std::vector<zsttest::SeenRequest> out;
    for (const zsttest::SeenRequest& r : Requests())
        if (r.function == function)
            out.push_back(r);
    return out;
}

bool TicksFixture::Replies(int n)
{
    // Counts from the moment of the call, so replies handled earlier do not satisfy the wait; call
    // it right after the message that sends.
    const int target = host->replies + n;
    return Spin([&] { return host->replies >= target; });
}

QImage TicksFixture::Shot(const CUnit& unit) const
{
    return host->image.copy(unit.rect.left, unit.rect.top, unit.rect.right - unit.rect.left,
                            unit.rect.bottom - unit.rect.top);
}

} // namespace tickstest
