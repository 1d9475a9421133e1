// Small user files (drawn lines, recent searches, combo history), and every
// user file as a second, independent writer lays it out.

#include "terminal/userfiles/SmallUserFiles.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/view/ComboHistory.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"


#include <QComboBox>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The store only has to exist with its user folder set; these tests load no stock tables. Drawn
// lines and the colour scheme are global, so TearDown puts them back even when a test stops at a
// failed assertion.
class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override { store.SetUserFolder(folder.winPath()); }
    void TearDown() override
    {
        DrawnLines() = DrawnLineTable{};
        CurrentColorScheme() = kDefaultColorScheme;
    }
    qortest::TempFolder folder;
    CStockDataStore store;
};

// Saving writes just the records in use, one after another without a header, and loading works out
// the count from the file size. One record of the table stays out of use throughout, because a
// line being drawn needs a place.
TEST_F(UserFileTest, DrawnLinesKeepEveryLineSaved)
{
    LoadDrawnLines();
    EXPECT_EQ(DrawnLines().count, 0);
    // The most lines the drawing tools keep: one record fewer than the table.
    const int inUse = kMaxDrawnLines - 1;
    DrawnLineTable& t = DrawnLines();
    t.count = inUse;
    // Fills the spare record too, so a save that went by the table size and not by the count would
    // show in the file size. The remainder keeps each value within a byte.
    for (int i = 0; i < kMaxDrawnLines; ++i)
        t.lines[i].fill(static_cast<uint8_t>(i % 251));
    ASSERT_TRUE(SaveDrawnLines());
    EXPECT_EQ(folder.read("line.dat").size(), size_t(inUse) * kDrawnLineSize);
    // Empties the table through the reference, so what is found afterwards was read from the file.
    t = DrawnLineTable{};
    LoadDrawnLines();
    ASSERT_EQ(DrawnLines().count, inUse);
    EXPECT_EQ(DrawnLines().lines[inUse - 1][0], (inUse - 1) % 251);
    EXPECT_EQ(DrawnLines().lines[inUse][0], 0) << "the record for a new line stays free";
    // A longer file fills the lines in use and no more; a torn record is left out.
    for (size_t records : {size_t(kMaxDrawnLines), size_t(kMaxDrawnLines + 3)}) {
        folder.write("line.dat", std::string(records * kDrawnLineSize, 'x'));
        LoadDrawnLines();
        EXPECT_EQ(DrawnLines().count, inUse) << records;
        EXPECT_EQ(DrawnLines().lines[inUse][0], 0) << records;
    }
    // Two whole records and 5 bytes of a third: the count is rounded down to 2.
    folder.write("line.dat", std::string(2 * kDrawnLineSize + 5, 'y'));
    LoadDrawnLines();
    EXPECT_EQ(DrawnLines().count, 2);
}

// The count is the file size divided by 297, rounded down and capped at 10. So 296 bytes give 0,
// 297 * 3 + 100 = 991 bytes give 3, and 297 * 12 + 1 bytes give 10. A missing file gives 0, like
// an empty one.
TEST_F(UserFileTest, RecentSearchesReadWholeRecordsOnly)
{
    const struct {
        bool present;
        size_t bytes;
        int records;
    } cases[] = {{false, 0, 0}, {true, 0, 0}, {true, 296, 0}, {true, 297 * 3 + 100, 3}, {true, 297 * 12 + 1, 10}};
    for (const auto& c : cases) {
        // The file of the previous case would otherwise still be there when a case wants none.
        std::filesystem::remove(folder.path() / "recentsearch.dat");
        if (c.present)
            folder.write("recentsearch.dat", std::string(c.bytes, 's'));
        // Sixteen extra bytes of 0xEE lie behind the room for ten records; the file holds only
        // 's', so an overrun would change the first of them.
        std::vector<uint8_t> buffer(kMaxRecentSearches * kRecentSearchSize + 16, 0xEE);
        EXPECT_EQ(LoadRecentSearches(buffer.data()), c.records) << c.bytes;
        EXPECT_EQ(buffer[kMaxRecentSearches * kRecentSearchSize], 0xEE); // nothing past the buffer
    }
}

// A text already in the list trades places with the first item, and the others stay put: "three"
// turns one, two, three, four into three, two, one, four. A new text is trimmed and put in front,
// pushing the rest back until max cuts them off. An empty text leaves the order alone, and an
// overlong one is cut to 29 characters.
TEST_F(UserFileTest, ComboHistoryIsMostRecentFirst)
{
    const std::vector<std::string> items = {"one", "two", "three", "four"};
    const struct {
        std::string text;
        int max;
        std::vector<std::string> result;
    } cases[] = {
        {"three", 10, {"three", "two", "one", "four"}},
        {"  new ", 10, {"new", "one", "two", "three", "four"}},
        {"new", 2, {"new", "one"}},
        {"one", 10, {"one", "two", "three", "four"}},
        {"", 10, {"one", "two", "three", "four"}},
        {std::string(40, 'L'), 1, {std::string(29, 'L')}},
    };
    for (const auto& c : cases) {
        char history[10][kComboSlotSize];
        int n = UpdateComboHistory(history, c.text, items, c.max);
        ASSERT_EQ(n, static_cast<int>(c.result.size())) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(history[i], c.result[i]);
    }
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems({"a", "b", "c"});
    combo.setEditText("c");
    char history[3][kComboSlotSize];
    // The overload for a combo box takes its items and edit text and follows the same rule: "c"
    // and "a" trade places, which leaves "a" last.
    ASSERT_EQ(UpdateComboHistory(history, &combo, 3), 3);
    EXPECT_STREQ(history[0], "c");
    EXPECT_STREQ(history[2], "a");
}

// A Python script writes the user files, and the C++ readers must understand them, so a mistake
// made alike in our reader and writer cannot hide. The stock tables are loaded before the script
// runs. Block names, tabs, lines and table state are global and are reset along the way, since no
// fixture does it here.
TEST(UserFilesFromSecondWriter, ReadBackAsWritten)
{
    TableState() = StockTableState{};
    qortest::TempFolder folder;
    marketgen::Options options;
    options.szCount = 40;
    options.shCount = 40;
    options.extCount = 12;
    auto market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);

    QProcess python;
    python.start("python3", {QString::fromStdString((qortest::SourceDir() / "tests/terminal/view/user_files_writer.py").string()),
                             QString::fromStdString(folder.path().string())});
    // Waits at most 30 seconds; a failed start also gives false here, while an error within the
    // script shows in the exit code below.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script wrote the marks after the tables had been loaded, so they have to be read again.
    store.LoadStockMarks();

    UserBlockList() = {{"Py", "PY"}};
    UserBlockNames::Provide(&UserBlockListNames());
    // With the extended market off, its entry in the block is skipped and two members remain. With
    // it on and its codes loaded, the same file gives three, the extra one in the middle, so file
    // order is kept.
    TableState().extMarketOn = false;
    auto members = ReadBlockMembers(2);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(store.GetStock(members[0])->code, "600000");
    EXPECT_STREQ(store.GetStock(members[1])->code, "000001");
    TableState().extMarketOn = true;
    ASSERT_EQ(store.LoadExtMarketCodes(), 1);
    members = ReadBlockMembers(2);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_STREQ(store.GetStock(members[1])->code, "C1F0001");
    // Written back by us, the block is byte for byte what the writer made,
    // but for the leading empty line.
    std::string before = folder.read("blocknew/PY.blk");
    // Each swap rewrites the file, and the second undoes the first, leaving the original order in
    // our own layout. The two bytes skipped in the comparison are the CRLF of the empty first
    // line.
    SwapStocksInBlockFile(2, members[0], members[1]);
    SwapStocksInBlockFile(2, members[0], members[1]);
    EXPECT_EQ(folder.read("blocknew/PY.blk"), before.substr(2));
    // The provider is withdrawn and the list emptied so that later tests do not find this block.
    UserBlockNames::Provide(nullptr);
    UserBlockList().clear();

    LoadQuoteTabs(0);
    ASSERT_EQ(QuoteTabList().size(), 3u);
    EXPECT_STREQ(QuoteTabList()[2].caption, "我的板块");
    EXPECT_EQ(QuoteTabList()[1].parameter, 17);
    EXPECT_EQ(QuoteTabList()[1].list, -1);
    std::string tabs = folder.read("hqtab.dat");
    // Saving what was just loaded must reproduce the file exactly, including whatever the loader
    // keeps without our checking it here.
    ASSERT_EQ(SaveQuoteTabs(), 1);
    EXPECT_EQ(folder.read("hqtab.dat"), tabs);
    QuoteTabList().clear();

    StockRecord* noted = store.FindStock("600000", 1);
    ASSERT_NE(noted, nullptr);
    EXPECT_EQ(noted->mark, 7);
    EXPECT_EQ(store.FindStock("000001", 0)->mark, 3);
    std::string tip;
    ASSERT_EQ(GetStockMarkTip(tip, noted, 0), 1);
    EXPECT_EQ(tip, "第一行\r\n第二行");

    LoadCustomLayoutList();
    ASSERT_EQ(CustomLayoutList().size(), 1u);
    EXPECT_EQ(CustomLayoutList()[0].name, "我的版面");
    EXPECT_EQ(CustomLayoutList()[0].shortcut, ".012");

    LoadDrawnLines();
    EXPECT_EQ(DrawnLines().count, 3);
    EXPECT_EQ(DrawnLines().lines[2][297], 3);
    DrawnLines() = DrawnLineTable{};
    std::vector<uint8_t> searches(kMaxRecentSearches * kRecentSearchSize);
    EXPECT_EQ(LoadRecentSearches(searches.data()), 2);
    // Byte 296 ends the first record and byte 297 starts the second, so records of 297 bytes
    // follow each other without a gap.
    EXPECT_EQ(searches[296], 'A');
    EXPECT_EQ(searches[297], 'B');

    LoadCompanyBranchLists();
    EXPECT_EQ(CompanyBranches().companyCount, 2);
    EXPECT_STREQ(CompanyBranches().companies[0].name, "总部");
    EXPECT_EQ(CompanyBranches().companies[1].isGroup, 1);
    EXPECT_EQ(CompanyBranches().branchCount, 1);
    TableState() = StockTableState{};
}

} // namespace
