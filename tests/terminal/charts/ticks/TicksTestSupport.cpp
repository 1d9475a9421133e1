#include "tests/terminal/charts/ticks/TicksTestSupport.h"

#include "tests/peers/quote_server/MarketWire.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/core/PriceRules.h"
#include "terminal/core/ProxySettings.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/link/HqLink.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tickstest {

namespace {

uint16_t TicksLe16(const std::string& s, size_t at)
{
    return at + 2 <= s.size() ? static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8) : 0;
}

std::string TicksCode(const std::string& q, size_t at) { return q.size() >= at + 6 ? q.substr(at, 6) : std::string(); }

// The wire units of a price (hundredths for two decimals, else thousandths).
int64_t WirePrice(const StockRecord& s, int32_t thousandths)
{
    return s.priceDecimals < 3 ? thousandths / 10 : thousandths;
}

} // namespace

void TicksFixture::SetUp()
{
    MinuteFixture::SetUp();
    TickHooks() = TickUnitHooks{};
    TickScreenHeightOverride() = 700;
}

void TicksFixture::TearDown()
{
    TickHooks() = TickUnitHooks{};
    TickScreenHeightOverride() = 0;
    MinuteFixture::TearDown();
}

int TicksFixture::DayTickCount() const
{
    const int minutes = std::clamp((market.secondsOfDay - 570 * 60) / 60, 0, 240);
    return 3 * minutes + earlyTicks;
}

int TicksFixture::DayBidAskCount() const { return std::clamp((market.secondsOfDay - 570 * 60) / 60, 0, 240); }

TickRecord TicksFixture::DayTick(const StockRecord& s, int i) const
{
    TickRecord t{};
    const int j = i - earlyTicks;
    t.time = static_cast<uint16_t>(i < earlyTicks ? 530 + i : 570 + j / 3);
    const int32_t close = static_cast<int32_t>(std::lround(s.storedClose * 100)) * 10;
    t.price = close + 10 * (std::max(j, 0) % 11);
    const bool index = IsIndexCode(std::string(s.code, 6).c_str(), s.market) != 0;
    t.volume = 100 * (1 + i % 17);
    t.third = index ? 0 : 1 + i % 5;
    t.flag = static_cast<uint16_t>(index ? 2 : i % 2);
    return t;
}

bool TicksFixture::TickAnswer(const std::string& q, std::string* reply)
{
    const uint16_t function = TicksLe16(q, 0);
    const bool past = function == 4021 || function == 4038 || function == 4023;
    const bool ticks = function == 1327 || function == 4037 || function == 4021 || function == 4038;
    const bool bidAsk = function == 4013 || function == 4023;
    if (!ticks && !bidAsk)
        return Answer(q, reply);
    const int marketByte = past ? TicksLe16(q, 6) : TicksLe16(q, 2);
    const StockRecord* s = market.Find(marketByte, TicksCode(q, past ? 8 : 4));
    if (!s)
        return Answer(q, reply);
    std::string ignored;
    Answer(q, &ignored); // logs the request like every other
    const int first = TicksLe16(q, past ? 14 : 10);
    const int count = TicksLe16(q, past ? 16 : 12);
    wire::Writer w;
    if (ticks) {
        const bool index = IsIndexCode(std::string(s->code, 6).c_str(), s->market) != 0;
        const int total = DayTickCount();
        int hi = std::max(0, total - first), lo = std::max(0, hi - count);
        if (fault == "many") {
            lo = 0;
            hi = std::min(total, 600);
        }
        if (fault == "empty-older" && first > 0)
            lo = hi = 0;
        std::vector<TickRecord> page;
        for (int i = lo; i < hi; ++i)
            page.push_back(DayTick(*s, i));
        if (fault == "invalid" && page.size() >= 4) {
            page[1].time = 0;
            page[2].price = 0;
            page[3].volume = -1;
        }
        if (fault == "backwards" && page.size() >= 3)
            page[2].time = static_cast<uint16_t>(page[1].time - 5);
        w.U16(static_cast<unsigned>(page.size()));
        if (past) {
            const float close = s->storedClose;
            w.F32(close);
        }
        const bool third = function == 1327 || function == 4037 || function == 4038;
        int64_t units = 0;
        for (const TickRecord& t : page) {
            const int64_t p = WirePrice(*s, t.price);
            w.U16(t.time).Var(p - units).Var(index ? int64_t(t.volume) * 100 : t.volume);
            if (third)
                w.Var(t.third);
            w.U16(t.flag);
            units = p;
        }
    } else {
        const int total = DayBidAskCount();
        int hi = std::max(0, total - first), lo = std::max(0, hi - count);
        if (fault == "many") {
            lo = 0;
            hi = std::min(total, 150);
        }
        if (fault == "empty-older" && first > 0)
            lo = hi = 0;
        const double scale = wire::Scale(s->priceDecimals);
        w.U16(static_cast<unsigned>(hi - lo));
        if (past)
            w.U16(7);
        for (int i = lo; i < hi; ++i) {
            const int64_t p = std::llround(s->storedClose * scale) + i % 7;
            w.U16(static_cast<unsigned>(570 + i)).Var(p).Var(1000 + 10 * i);
            for (int k = 0; k < 5; ++k)
                w.Var(p - k - 1).Var(100 * (k + 1) + i).Var(p + k + 1).Var(200 * (k + 1) + i);
            w.U16(static_cast<unsigned>(i % 2));
        }
    }
    *reply = w.bytes;
    return true;
}

void TicksFixture::ConnectTicks()
{
    Connect();
    // The day's answers go in before the first market request.
    server.market = [this](const std::string& q, std::string* reply) { return TickAnswer(q, reply); };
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
    const int target = host->replies + n;
    return Spin([&] { return host->replies >= target; });
}

QImage TicksFixture::Shot(const CUnit& unit) const
{
    return host->image.copy(unit.rect.left, unit.rect.top, unit.rect.right - unit.rect.left,
                            unit.rect.bottom - unit.rect.top);
}

} // namespace tickstest
