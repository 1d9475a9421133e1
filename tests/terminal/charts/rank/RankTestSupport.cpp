/*
 * Prepares ranking tests: it fills the store with repeatable quotes and records the request
 * headers that reach the test server. The HqServer() state is shared beyond one fixture, so it is
 * reset on both sides of a test. ConnectRecording wraps the server's log hook, which decodes lines
 * into headers; Headers then filters that list by function code. Both sides take headerMutex,
 * because the hook may run while a test is reading.
 */
#include "tests/terminal/charts/rank/RankTestSupport.h"

#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"


namespace ranktest {

void RankFixture::SetUp()
{
    SideFixture::SetUp();
    HqServer() = HqServerState{};
}

void RankFixture::TearDown()
{
    HqServer() = HqServerState{};
    SideFixture::TearDown();
}

void RankFixture::FillQuotes(const std::vector<int16_t>& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        StockRecord* r = store->GetStock(list[i]);
        if (!r)
            continue;
        QuoteSnapshot q{};
        // k is the place in the list, so an unknown stock leaves a gap and the others keep their
        // values.
        const int k = static_cast<int>(i);
        // Seven closes and 21 steps: many equal changes.
        q.prevClose = k % 23 == 5 ? 0.0f : 10.0f + static_cast<float>(k % 7);
        // The change runs from -10% to +10%. For k = 1: 37 % 21 - 10 = 6, so 11.00 becomes 11.66.
        q.last = k % 19 == 3 ? 0.0f : q.prevClose * (1.0f + static_cast<float>((k * 37) % 21 - 10) / 100.0f);
        q.high = k % 13 == 4 ? 0.0f : q.last + 0.25f * static_cast<float>(k % 5);
        q.low = q.last > 0.5f ? q.last - 0.1f * static_cast<float>(k % 3) : 0.0f;
        q.volume = static_cast<uint32_t>(1000 + 97 * (k % 31));
        for (int l = 0; l < 3; ++l) {
            q.bidVolume[l] = k % 11 == 2 ? 0 : 10 * (k % 9) + l;
            q.askVolume[l] = k % 11 == 2 ? 0 : 10 * (k % 4) + 2 * l;
        }
        q.amount = 1.0e6f * static_cast<float>(k % 17) + 0.5f;
        r->serverValue = k % 10 == 7 ? 0u : static_cast<uint32_t>(5 + k % 6);
        store->SetQuote(r->market, r->position, q);
    }
}

void RankFixture::ConnectRecording()
{
    Connect();
    // Taken after Connect, so a hook already in place still gets its lines.
    auto previous = server.log;
    server.log = [this, previous](const std::string& line) {
        if (previous)
            previous(line);
        const std::string bytes = quotesrv::FromHex(line.substr(4));
        // The function code fills bytes 10 and 11, so anything shorter has none to read.
        if (bytes.size() < 12)
            return;
        const auto le16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
        SeenHeader h;
        h.tag = le16(1);
        h.routing = static_cast<int16_t>(le16(3));
        h.mode = static_cast<uint8_t>(bytes[5]);
        h.function = le16(10);
        // The body starts at the function code, not after it.
        h.body = bytes.substr(10);
        std::lock_guard<std::mutex> lock(headerMutex);
        headers.push_back(h);
    };
}

std::vector<SeenHeader> RankFixture::Headers(uint16_t function)
{
    std::lock_guard<std::mutex> lock(headerMutex);
    std::vector<SeenHeader> out;
    for (const SeenHeader& h : headers)
        if (h.function == function)
            out.push_back(h);
    return out;
}

std::string RankFixture::RankPython(const std::vector<std::string>& args)
{
    // The side fixture's runner, on this folder's oracle.
    return Python("../rank/rank_oracle.py", args);
}

std::unique_ptr<CZhSortUnit> RankFixture::MakeRankUnit(int width, int height)
{
    return Make<CZhSortUnit>(-1, 0, width, height, 0);
}

} // namespace ranktest
