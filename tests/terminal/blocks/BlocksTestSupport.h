/*
 * Gives the block tests a complete small market to work on and drives the program's questions
 * without a user. SetUp generates the market, writes it to the temporary folder and loads it into
 * a store, after which two user blocks and the hooks are put into the program's global state.
 * Tests queue replies in answers and names before the action that asks, and read boxes afterwards.
 * Helpers such as Plain and Line turn a position in the generated market into a security number
 * and its line in a block file. TearDown clears the shared state again for the next test.
 */
#pragma once
// A generated market in a temporary user folder, two user blocks, message
// boxes answered and recorded, and the block manager's questions answered by
// the test.

#include "terminal/blocks/BlockManager.h"
#include "terminal/blocks/BlockPage.h"
#include "terminal/blocks/StockCodeExtractor.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace blockstest {

class BlocksFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table state is global to the process, so it is reset before the store loads into it.
        TableState() = StockTableState{};
        options.szCount = 300;
        options.shCount = 300;
        options.extCount = 60;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        AppGlobals().userFolder = folder.winPath();
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // The extended market is switched on between the two loads, before its codes are read.
        TableState().extMarketOn = true;
        ASSERT_EQ(store->LoadExtMarketCodes(), 1);
        UserBlockList() = {{"Mine", "MINE", 0}, {"Other", "OTHR", 7}};
        UserBlockNames::Provide(&UserBlockListNames());
        BlockViews::Provide(nullptr);
        BlockDialogs::Provide(nullptr);
        BlockManagerHooks() = BlockManagerUi{};
        BlocksChangedFlag() = 0;
        ResetCodeScanner();
        // Queued answers are used up in order; with none left the box gets its default answer. The
        // hook captures this, so TearDown must remove it before the fixture is destroyed.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return plat::DefaultMessageBoxAnswer(type);
        });
        // Set after BlockManagerHooks was reset above, which would otherwise wipe it. With no
        // queued name it returns false, as if the user had cancelled.
        BlockManagerHooks().askName = [this](bool, std::string& name, std::string& shortName) {
            ++nameAsks;
            if (names.empty())
                return false;
            name = names.front().first;
            shortName = names.front().second;
            names.pop_front();
            return true;
        };
    }
    void TearDown() override
    {
        plat::SetMessageBoxHook({});
        UserBlockNames::Provide(nullptr);
        UserBlockList().clear();
        BlockViews::Provide(nullptr);
        BlockDialogs::Provide(nullptr);
        BlockManagerHooks() = BlockManagerUi{};
        ResetCodeScanner();
        TableState() = StockTableState{};
    }

    std::string Code(int m, int i) const
    {
        const auto& v = m == 0 ? market.sz : market.sh;
        // The length is capped at 9 so that a code without a terminating zero is not read past
        // that.
        return std::string(v[static_cast<size_t>(i)].code, strnlen(v[static_cast<size_t>(i)].code, 9));
    }
    int16_t Number(const std::string& code, int m) const { return store->GetNumberByCodeInMarket(code.c_str(), m); }
    int16_t Number(int m, int i) const { return Number(Code(m, i), m); }
    // The i-th non-index security of a market.
    int16_t Plain(int m, int i) const
    {
        const auto& v = m == 0 ? market.sz : market.sh;
        for (size_t k = 0; k < v.size(); ++k) {
            const int16_t n = Number(m, static_cast<int>(k));
            // The countdown comes last in the condition, so indices and unknown codes do not use
            // up a position. i counts from 0: Plain(0, 1) is the second match, and too few matches
            // give -1.
            if (n >= 0 && !IsIndexStock(store->GetStock(n)) && i-- == 0)
                return n;
        }
        return -1;
    }
    std::string Line(int16_t n) const { return BlockKeyOf(store->GetStock(n)); }
    std::string ExtLine(int i = 1) const
    {
        return std::to_string(market.ext[static_cast<size_t>(i)].market) + "#" + market.ext[static_cast<size_t>(i)].code;
    }
    std::string BlockPath(const std::string& shortName) const { return "blocknew/" + shortName + ".blk"; }
    // The recorded box texts include this program text.
    bool Said(const char* gbk) const
    {
        // The wanted text goes through the same conversion as the shown one, and must then equal a
        // whole box text.
        const QString want = BlockShown(gbk);
        for (const QString& b : boxes)
            if (b == want)
                return true;
        return false;
    }
    // Names in the records' script.
    std::string NameOf(int16_t n) const { return MemberDisplayName(n); }

    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    // Declared after folder and therefore destroyed before it.
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    std::deque<int> answers;
    std::deque<std::pair<std::string, std::string>> names;
    int nameAsks = 0;
};

} // namespace blockstest
