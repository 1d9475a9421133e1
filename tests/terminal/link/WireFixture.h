/*
 * Gives a wire test a fresh, repeatable world: process-wide settings are reset, a small market is
 * generated and written to disk, and the store loads it before the protocol object is tied to two
 * recording links. Tests then pass reply bytes to the protocol object and look up what reached the
 * store, the shared state or the user folder. The order in SetUp matters, because the tables can
 * be loaded only once their files are written. TearDown puts the shared state back, since it
 * outlives the fixture.
 */
#pragma once
// A generated market in a temporary user folder, its security table, and a
// protocol object whose two links record what they are handed.

#include "tests/terminal/link/WireTables.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace wiretable {

// Keeps a copy of the bytes handed over, in sending order, so a test can look at them after the
// sender's buffer has gone. The request itself is ignored and 0 is returned.
class RecordingLink : public IHqSender {
public:
    std::vector<std::string> sent;
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        sent.emplace_back(static_cast<const char*>(body), static_cast<size_t>(length));
        return 0;
    }
};

// Called twice in SetUp, for generating and for writing, which must work from equal options. The
// fixed seed asks for the same market on each run.
inline marketgen::Options SmallMarket()
{
    marketgen::Options o;
    o.szCount = 60;
    o.shCount = 60;
    o.extCount = 20;
    o.seed = 3;
    return o;
}

class WireFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        TableState().extMarketOn = true;
        HqServer() = HqServerState{};
        SecurityChecks() = SecurityCheckSettings{};
        market = marketgen::Generate(SmallMarket());
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, SmallMarket()));
        std::remove((folder.path() / "hq_cache" / "base.dbf").c_str());
        // Answers IDOK at once, so a message box raised during a test does not wait for a user.
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        ASSERT_GT(store->LoadExtMarketCodes(), 0);
        ASSERT_EQ(proto.Init(&link0, &link1), 1);
        proto.CancelDsLogin();
    }
    void TearDown() override
    {
        // SetUp does not reset the three-decimal switch or the extended market table, so a
        // following test relies on this. GoogleTest runs TearDown even after a failed ASSERT.
        SetServerThreeDecimals(false);
        proto.CancelDsLogin();
        plat::SetMessageBoxHook(nullptr);
        SecurityChecks() = SecurityCheckSettings{};
        ExtMarkets() = ExtMarketTable{};
        HqServer() = HqServerState{};
        TableState() = StockTableState{};
    }
    // A security of markets 0/1 whose code starts with a digit and that is
    // no index.
    StockRecord* Plain(int marketIndex, int from = 10)
    {
        for (int i = from; i < store->Count(marketIndex); ++i) {
            StockRecord* s = store->GetStockInMarket(marketIndex, static_cast<int16_t>(i));
            if (s && s->code[0] >= '0' && s->code[0] <= '9' && !IsIndexCode(s->code, s->market))
                return s;
        }
        return nullptr;
    }
    QuoteSnapshot Stored(StockRecord* s)
    {
        QuoteSnapshot q{};
        store->GetQuote(s, &q);
        return q;
    }
    static std::string Code(const StockRecord* s) { return std::string(s->code, strnlen(s->code, 6)); }

    // Members are destroyed in reverse order: the protocol object goes before the links whose
    // addresses it was given, and the folder goes last.
    qortest::TempFolder folder;
    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
    RecordingLink link0, link1;
    CHqProtocol proto;
};

// The pointer is valid while the string lives. A temporary passed straight into a parser call
// lasts until that call's full expression ends.
inline const uint8_t* B(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
inline int L(const std::string& s) { return static_cast<int>(s.size()); }

inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace wiretable
