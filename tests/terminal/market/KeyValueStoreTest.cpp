// The hierarchical key/value file and the special blocks read from it.

#include "terminal/market/KeyValueStore.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using marketgen::KvNode;

// Root -> key "Block" (binary) -> value "Val"; Root -> key "Text" (kind 3)
// with a text value "Name" (kind 67).
std::vector<KvNode> SampleTree()
{
    std::vector<KvNode> n(5);
    n[0] = {"Root", 0, "", -1, -1, -1, 1};
    n[1] = {"Block", 1, std::string("\x02\x00", 2), -1, 3, 0, 2};
    n[2] = {"Val", 65, "payload", -1, -1, 1, -1};
    n[3] = {"Text", 3, "abc", 1, -1, 0, 4};
    n[4] = {"Name", 67, "hello", -1, -1, 3, -1};
    return n;
}

int LoadBytes(CKeyValueStore& kv, const std::string& bytes)
{
    return kv.LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(KeyValueFile, PathsFindKeysAndValues)
{
    CKeyValueStore kv(kKeyValueVersion);
    ASSERT_EQ(LoadBytes(kv, marketgen::KeyValueBytes(SampleTree())), 0);
    EXPECT_EQ(kv.Find("Block\\"), 1);
    EXPECT_EQ(kv.Find("Block"), -1); // a value is looked for
    EXPECT_EQ(kv.Find("Block\\Val"), 2);
    EXPECT_EQ(kv.Find("\\Block\\\\Val"), 2);
    EXPECT_EQ(kv.Find("Text\\Name"), 4);
    EXPECT_EQ(kv.Find("text\\Name"), -1); // case matters
    EXPECT_EQ(kv.Find(""), -1);
    EXPECT_EQ(kv.Find("\\\\"), -1);
    EXPECT_EQ(kv.Find(nullptr), -1);
    EXPECT_EQ(kv.Find("a\\b\\c\\d\\e\\f\\g"), -1); // more than six components
    EXPECT_EQ(kv.Find(std::string(64, 'x').c_str()), -1);

    char buf[16] = {};
    ASSERT_EQ(kv.Get("Block\\Val", buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf, 7), "payload");
    // A text that fills the buffer loses its last byte to the terminator.
    char small[5];
    ASSERT_EQ(kv.Get("Text\\Name", small, 5), 0);
    EXPECT_STREQ(small, "hell");
    char exact[6];
    ASSERT_EQ(kv.Get("Text\\Name", exact, 6), 0);
    EXPECT_STREQ(exact, "hello");
    EXPECT_EQ(kv.Get("Nothing", buf, sizeof buf), -1);
}

struct BadFile {
    const char* label;
    std::function<std::string()> bytes;
};

TEST(KeyValueFile, MalformedFilesMakeTheStoreUnusable)
{
    auto base = marketgen::KeyValueBytes(SampleTree());
    auto patch32 = [](std::string b, size_t at, int32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const size_t node = 84; // node 0 starts here
    const BadFile cases[] = {
        {"foreign version", [&] { return marketgen::KeyValueBytes(SampleTree(), "Registry ver:2.0"); }},
        {"shorter than its header", [&] { return base.substr(0, 40); }},
        {"node table past the end", [&] { return patch32(base, 72, 400); }},
        {"more slots than the store holds", [&] { return patch32(base, 72, 5000); }},
        {"data past the end", [&] { return patch32(base, node + 200 + 76, 1 << 20); }},
        {"negative data length", [&] { return patch32(base, node + 200 + 72, -5); }},
        {"child link out of range", [&] { return patch32(base, node + 100 + 92, 77); }},
        {"negative table offset", [&] { return patch32(base, 64, -100); }},
    };
    for (const auto& c : cases) {
        CKeyValueStore kv(kKeyValueVersion);
        EXPECT_EQ(LoadBytes(kv, c.bytes()), -1) << c.label;
        char buf[8];
        EXPECT_EQ(kv.Get("Block\\", buf, sizeof buf), -1) << c.label;
    }
}

TEST(KeyValueFile, CyclesEndTheWalk)
{
    auto nodes = SampleTree();
    nodes[4].next = 3; // Name -> Text -> ... again
    nodes[2].child = 1; // Val's child is its own parent
    CKeyValueStore kv(kKeyValueVersion);
    ASSERT_EQ(LoadBytes(kv, marketgen::KeyValueBytes(nodes)), 0);
    EXPECT_EQ(kv.Find("Text\\Name"), 4);
    EXPECT_EQ(kv.Find("Text\\Missing"), -1);
}

TEST(KeyValueFile, MissingFileGivesAnEmptyStoreAndNodesCanBeAdded)
{
    qortest::TempFolder folder;
    CKeyValueStore kv(kKeyValueVersion);
    ASSERT_EQ(kv.Load(folder.winPath() + "nothing.dat", 0), 0);
    EXPECT_EQ(kv.NodeCount(), 1);
    char buf[4];
    EXPECT_EQ(kv.Get("Block\\", buf, 4), -1);
    int key = kv.AddNode("K", 1, "xy", 2, 0);
    int value = kv.AddNode("V", 67, "text", 4, key);
    EXPECT_EQ(kv.Find("K\\"), key);
    EXPECT_EQ(kv.Find("K\\V"), value);
    char text[8];
    ASSERT_EQ(kv.Get("K\\V", text, sizeof text), 0);
    EXPECT_STREQ(text, "text");
    for (int i = kv.NodeCount(); i < kKeyValueMaxNodes; ++i)
        ASSERT_GE(kv.AddNode("n", 64, nullptr, 0, 0), 0);
    EXPECT_EQ(kv.AddNode("full", 64, nullptr, 0, 0), -1);
}

// One store read again and again (as the special blocks are): each load
// shows only its own file, whatever the loads and additions before it used.
TEST(KeyValueFile, ReloadsShowOnlyTheirOwnFile)
{
    std::vector<KvNode> big(40);
    big[0] = {"Root", 0, "", -1, -1, -1, 1};
    for (int i = 1; i < 40; ++i)
        big[i] = {"v" + std::to_string(i), 65, "big" + std::to_string(i), i - 1, i + 1 < 40 ? i + 1 : -1, 0, -1};
    const auto small = SampleTree();

    qortest::TempFolder folder;
    CKeyValueStore kv(kKeyValueVersion);
    char buf[16] = {};
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(LoadBytes(kv, marketgen::KeyValueBytes(big)), 0);
        ASSERT_EQ(kv.Get("v20", buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf, 5), "big20");
        ASSERT_EQ(LoadBytes(kv, marketgen::KeyValueBytes(small)), 0);
        EXPECT_EQ(kv.Find("v20"), -1);
        EXPECT_EQ(kv.Find("v4"), -1);
        EXPECT_EQ(kv.Find("Block\\Val"), 2);
        // An addition after the reload takes the next slot, empty.
        const int key = kv.AddNode("K", 1, nullptr, 0, 0);
        EXPECT_EQ(key, 5);
        EXPECT_EQ(kv.Find("K\\"), key);
        EXPECT_EQ(kv.FindChild("v21", key, 1), -1);
        // A missing file empties the store; filling it to the last slot and
        // loading the small file again shows none of the additions.
        ASSERT_EQ(kv.Load(folder.winPath() + "none.dat", 0), 0);
        EXPECT_EQ(kv.Find("Block\\"), -1);
        for (int i = kv.NodeCount(); i < kKeyValueMaxNodes; ++i)
            ASSERT_GE(kv.AddNode("n", 65, "x", 1, 0), 0);
        ASSERT_EQ(LoadBytes(kv, marketgen::KeyValueBytes(small)), 0);
        EXPECT_EQ(kv.Find("n"), -1);
        ASSERT_EQ(kv.Get("Text\\Name", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "hello");
    }
}

class SpecialBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.szCount = 300;
        options.shCount = 300;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store.SetUserFolder(folder.winPath());
        ASSERT_EQ(store.LoadStockTables(1), 1);
    }
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    CStockDataStore store;
};

TEST_F(SpecialBlockTest, CountsAreClamped)
{
    std::vector<marketgen::SpecialBlock> blocks(250);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i].name = "B" + std::to_string(i);
    // 500 members announced, 400 stored.
    blocks[0].codes.assign(400, market.sh[0].code);
    std::string bytes = marketgen::BlockDatBytes(blocks);
    // Record 0's member count says 500.
    size_t valData = bytes.size() - 2813 * blocks.size();
    int16_t five = 500;
    std::memcpy(bytes.data() + valData + 9, &five, 2);
    folder.write("hq_cache/block.dat", bytes);
    LoadSpecialBlocks();
    EXPECT_EQ(SpecialBlocks().count, 100);
    EXPECT_EQ(+SpecialBlocks().entries[0].count, 400);
    EXPECT_STREQ(SpecialBlocks().entries[99].name, "B99");
}

TEST_F(SpecialBlockTest, MissingOrForeignFileLeavesTheTableEmpty)
{
    std::filesystem::remove(folder.path() / "hq_cache/block.dat");
    LoadSpecialBlocks();
    EXPECT_EQ(SpecialBlocks().count, 0);
    folder.write("hq_cache/block.dat", marketgen::KeyValueBytes(SampleTree(), "other"));
    LoadSpecialBlocks();
    EXPECT_EQ(SpecialBlocks().count, 0);
    // More blocks announced than the value holds: the rest stay empty.
    folder.write("hq_cache/block.dat", marketgen::BlockDatBytes(market.blocks, 5));
    LoadSpecialBlocks();
    EXPECT_EQ(SpecialBlocks().count, 5);
    EXPECT_EQ(+SpecialBlocks().entries[4].count, 0);
}

// The loader keeps one store for the process: a damaged file read after a
// good one finds nothing of the good one, and the good one reads the same
// again after it.
TEST_F(SpecialBlockTest, ReloadsKeepNothingOfTheFileBefore)
{
    const std::string good = marketgen::BlockDatBytes(market.blocks);
    folder.write("hq_cache/block.dat", good);
    LoadSpecialBlocks();
    const int count = SpecialBlocks().count;
    ASSERT_GT(count, 0);
    const int members = SpecialBlocks().entries[0].count;
    for (const std::string& damaged : {good.substr(0, good.size() / 2), good.substr(0, 100),
                                       marketgen::KeyValueBytes(SampleTree(), "other"), std::string()}) {
        folder.write("hq_cache/block.dat", damaged);
        LoadSpecialBlocks();
        EXPECT_EQ(SpecialBlocks().count, 0) << damaged.size();
        folder.write("hq_cache/block.dat", good);
        LoadSpecialBlocks();
        EXPECT_EQ(SpecialBlocks().count, count) << damaged.size();
        EXPECT_EQ(SpecialBlocks().entries[0].count, members) << damaged.size();
    }
}

} // namespace
