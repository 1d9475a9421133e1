// Block files: reading, adding, removing, reordering and saving the user's
// watch lists on a generated market, with the file bytes checked.

#include "terminal/userfiles/BlockFile.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "tests/support/AnsweringNotice.h"
#include "tests/support/RecordingBlockViews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the block file functions on real files in a temporary folder, against securities of a
// generated market. The fixture writes that market to disk, loads it into a store and fills the
// shared tables, block list and flag that the tested functions read, then puts most of them back
// afterwards. A test writes a .blk file, calls a function and compares either the raw bytes or the
// security numbers read back. The small helpers turn a market and a list position into a code, a
// security number or a file line, so no test depends on particular generated codes.
class BlockFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table state is shared by the whole process and some tests switch the extended market
        // off, so each test starts from a fresh one.
        TableState() = StockTableState{};
        // The big block test walks all 300 positions of both main markets, so these two sizes must
        // not drop below its loop limit.
        options.szCount = 300;
        options.shCount = 300;
        options.extCount = 60;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        TableState().extMarketOn = true;
        ASSERT_EQ(store->LoadExtMarketCodes(), 1);
        // Each pair is a shown name and a short name, and the short name becomes the file: "MINE"
        // is blocknew/MINE.blk. Functions that take a list index count these blocks from 2, so 2
        // is Mine and 3 is Other.
        UserBlockList() = {{"Mine", "MINE"}, {"Other", "OTHER"}};
        UserBlockNames::Provide(&UserBlockListNames());
        BlocksChangedFlag() = 0;
        // Notices are recorded instead of waiting for a user. The handler captures this fixture,
        // so it has to be taken out again before the fixture goes away.
        qortest::AnswerNotices([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            return answer ? answer : DefaultNoticeAnswer(type);
        });
    }
    void TearDown() override
    {
        qortest::AnswerNotices({});
        UserBlockNames::Provide(nullptr);
        UserBlockList().clear();
        TableState() = StockTableState{};
    }
    // The parameter hides the member of the same name, hence this->market. Any market but 0 reads
    // the sh list, and strnlen stops after 9 bytes even if no terminator is found.
    std::string Code(int market, int i) const
    {
        const auto& v = market == 0 ? this->market.sz : this->market.sh;
        return std::string(v[i].code, strnlen(v[i].code, 9));
    }
    // Asks the store for the number, since a position in the generated list need not equal the
    // store's own number.
    int16_t Number(int market, int i) const { return store->GetNumberByCodeInMarket(Code(market, i).c_str(), market); }
    // Main market form: one market digit directly followed by the code, as in "1600000" for 600000
    // in market 1.
    std::string Line(int market, int i) const { return std::to_string(market) + Code(market, i); }
    // Extended form: the market number can have several digits, so a "#" separates it from the
    // code.
    std::string ExtLine() const { return std::to_string(market.ext[1].market) + "#" + market.ext[1].code; }

    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> boxes;
    // 0 means the default answer for the notice's type; any other value is returned as it is.
    int answer = 0;
    qortest::RecordingBlockViews views;
};

TEST_F(BlockFileTest, LineFormsAndBadLines)
{
    struct Case {
        std::string line;
        bool parsed;
        int market;
        const char* code;
    };
    // Without a "#" the first character minus '0' is the market, so "x600000" parses as 120 - 48 =
    // 72. Codes end at 8 characters: "1600000123" leaves 9 after the market digit and fails, as
    // does "28#ABCDEFGHI". Blanks around a line are ignored.
    const Case cases[] = {
        {"1600000", true, 1, "600000"},    {"  0000001 \t", true, 0, "000001"}, {"28#IF0001", true, 28, "IF0001"},
        {"#", false, 0, ""},               {"#600000", false, 0, ""},           {"x600000", true, 72, "600000"},
        {"1600000123", false, 0, ""},      {"28#ABCDEFGHI", false, 0, ""},      {"", false, 0, ""},
        {"1", false, 0, ""},               {"99999#X", false, 0, ""},           {std::string(100000, '7'), false, 0, ""},
    };
    for (const auto& c : cases) {
        int m = -1;
        std::string code;
        bool ok = ParseBlockLine(c.line, m, code);
        // Only the start of the line is printed, because one case is 100,000 characters long.
        EXPECT_EQ(ok, c.parsed) << c.line.substr(0, 20);
        if (ok && c.parsed) {
            EXPECT_EQ(m, c.market);
            EXPECT_EQ(code, c.code);
        }
        // Nothing that is not a loaded security resolves, whatever the line.
        if (ok && (m != 0 && m != 1)) {
            // Parsing does not mean that the security exists: market 72 must give -1. For market
            // 28 the expected value is looked up as well, so the check holds whether or not the
            // generated market has IF0001.
            EXPECT_EQ(ResolveBlockSecurity(m, code), c.market == 28 ? ResolveBlockSecurity(28, "IF0001") : -1);
        }
    }
    EXPECT_EQ(FormatBlockLine(1, "600000"), "1600000");
    EXPECT_EQ(FormatBlockLine(28, "IF0001"), "28#IF0001");
}

TEST_F(BlockFileTest, ReadingSkipsEmptyUnknownAndBadLines)
{
    // Two lines resolve. "x600000" is well formed but names an unknown market, while "1ABCDEFGHI"
    // fails on its 9-character code.
    std::string bytes = "\r\n" + Line(1, 3) + "\r\n" + ExtLine() + "\r\n#\r\nx600000\r\n1ABCDEFGHI\r\n"
                        + std::string(100 * 1024, 'z') + "\r\n";
    folder.write("blocknew/ZXG.blk", bytes);
    EXPECT_EQ(ReadBlockMembers(0), (std::vector<int16_t>{Number(1, 3), ResolveBlockSecurity(market.ext[1].market,
                                                                                             market.ext[1].code)}));
    TableState().extMarketOn = false;
    EXPECT_EQ(ReadBlockMembers(0), (std::vector<int16_t>{Number(1, 3)}));
}

TEST_F(BlockFileTest, AddMovesAnExistingMemberToTheEnd)
{
    // The last line has no line end. The add must supply one before appending, or the new member
    // would run into that line; the leading blank line stays.
    folder.write("blocknew/MINE.blk", "\r\n" + Line(0, 1) + "\r\n" + Line(1, 2) + "\r\n" + Line(0, 3));
    ASSERT_EQ(AddStockToBlockFile(2, Code(0, 1).c_str(), 0), 1);
    EXPECT_EQ(folder.read("blocknew/MINE.blk"), "\r\n" + Line(1, 2) + "\r\n" + Line(0, 3) + "\r\n" + Line(0, 1) + "\r\n");
    // A new member on a missing file; the favourites list is reloaded.
    int reloads = 0;
    views.onReload = [&] { ++reloads; };
    ASSERT_EQ(AddStockToBlockFile(0, Code(1, 5).c_str(), 1), 1);
    EXPECT_EQ(folder.read("blocknew/ZXG.blk"), Line(1, 5) + "\r\n");
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BlockFileTest, RemoveTouchesOnlyTheMembersLine)
{
    // Padding, a blank line, an extended member and a missing final line end are all here so that
    // any rewriting of the untouched lines shows up in the bytes.
    const std::string original = " " + Line(0, 1) + " \r\n\r\n" + ExtLine() + "\r\n" + Line(1, 2) + "\r\n" + Line(0, 4);
    struct Case {
        int kind;
        int index;
        int16_t number;
        int result;
        std::string after;
    };
    // A removed line takes its own padding and line end with it. Removing the last one therefore
    // leaves the file ending in the line end of the line before.
    const Case cases[] = {
        {kBlockKindUser, 0, Number(1, 9), 0, original},                    // not a member
        {kBlockKindUser, 0, -1, 0, original},                               // no security
        {16, 0, Number(1, 2), 0, original},                                 // kinds without a file
        {17, 0, Number(1, 2), 0, original},
        {kBlockKindUser, 0, Number(1, 2), 1,
         " " + Line(0, 1) + " \r\n\r\n" + ExtLine() + "\r\n" + Line(0, 4)}, // middle line
        {kBlockKindUser, 0, Number(0, 4), 1,
         " " + Line(0, 1) + " \r\n\r\n" + ExtLine() + "\r\n" + Line(1, 2) + "\r\n"}, // last line
        {kBlockKindUser, 0, Number(0, 1), 1, "\r\n" + ExtLine() + "\r\n" + Line(1, 2) + "\r\n" + Line(0, 4)},
    };
    for (const auto& c : cases) {
        folder.write("blocknew/MINE.blk", original);
        EXPECT_EQ(RemoveStockFromBlockFile(c.kind, c.index, c.number), c.result) << c.number;
        EXPECT_EQ(folder.read("blocknew/MINE.blk"), c.after) << c.number;
    }
    // A missing file is created empty.
    EXPECT_EQ(RemoveStockFromBlockFile(kBlockKindCondition, 0, Number(0, 1)), 0);
    EXPECT_TRUE(folder.exists("blocknew/TJG.blk"));
    EXPECT_EQ(folder.read("blocknew/TJG.blk"), "");
}

TEST_F(BlockFileTest, SwapAndMoveReorderTheMembers)
{
    std::vector<std::string> five;
    std::vector<int16_t> n;
    // Markets alternate, so the reordering is tried across both.
    for (int i = 0; i < 5; ++i) {
        five.push_back(Line(i % 2, 10 + i));
        n.push_back(Number(i % 2, 10 + i));
    }
    auto write = [&] {
        std::string s;
        for (auto& l : five)
            s += l + "\r\n";
        folder.write("blocknew/MINE.blk", s);
    };
    // Turns positions in the original file into the security numbers expected after the call.
    auto order = [&](std::initializer_list<int> idx) {
        std::vector<int16_t> v;
        for (int i : idx)
            v.push_back(n[i]);
        return v;
    };
    struct Case {
        bool swap;
        int a, b;
        std::vector<int16_t> after;
    };
    // Swapping the two ends is not a plain exchange: 0 with 4 gives 1 2 3 4 0, not 4 1 2 3 0.
    // Inner pairs do trade places. A move takes the first security out and puts it before the
    // second, so moving 0 to 3 gives 1 2 0 3 4.
    const Case cases[] = {
        {true, 0, 4, order({1, 2, 3, 4, 0})},  // first with last rotates up
        {true, 4, 0, order({4, 0, 1, 2, 3})},  // last with first rotates down
        {true, 1, 3, order({0, 3, 2, 1, 4})},
        {true, 2, 2, order({0, 1, 2, 3, 4})},
        {false, 4, 1, order({0, 4, 1, 2, 3})}, // move before
        {false, 0, 3, order({1, 2, 0, 3, 4})},
    };
    for (const auto& c : cases) {
        write();
        if (c.swap)
            SwapStocksInBlockFile(2, n[c.a], n[c.b]);
        else
            MoveStockInBlockFile(2, n[c.a], n[c.b]);
        EXPECT_EQ(ReadBlockMembers(2), c.after) << c.swap << c.a << c.b;
    }
    // A missing file stays missing.
    SwapStocksInBlockFile(3, n[0], n[1]);
    EXPECT_FALSE(folder.exists("blocknew/OTHER.blk"));
}

TEST_F(BlockFileTest, ReorderingNeverDropsMembers)
{
    // A move to a security that is not a member leaves the file as it was.
    const std::string bytes = Line(0, 1) + "\r\n" + Line(0, 2) + "\r\n";
    folder.write("blocknew/MINE.blk", bytes);
    MoveStockInBlockFile(2, Number(0, 1), Number(1, 50));
    EXPECT_EQ(folder.read("blocknew/MINE.blk"), bytes);

    // Members of a switched-off extended market and unknown lines keep their
    // places and bytes through a reorder.
    folder.write("blocknew/MINE.blk", Line(0, 1) + "\r\n" + ExtLine() + "\r\n 7zzz \r\n" + Line(1, 2) + "\r\n");
    // Only the first and fourth lines resolve now. The swap must exchange those two and leave the
    // lines between them alone.
    TableState().extMarketOn = false;
    SwapStocksInBlockFile(2, Number(0, 1), Number(1, 2));
    EXPECT_EQ(folder.read("blocknew/MINE.blk"), Line(1, 2) + "\r\n" + ExtLine() + "\r\n 7zzz \r\n" + Line(0, 1) + "\r\n");

    // A block of more than 6000 members keeps all of them.
    TableState().extMarketOn = true;
    std::string big;
    std::vector<int16_t> all;
    // 11 x 2 x 300 = 6600 lines, the same 600 securities eleven times over. The equal sizes below
    // also show that repeated members are not merged.
    for (int rep = 0; rep < 11; ++rep)
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 300; ++i) {
                big += Line(m, i) + "\r\n";
                all.push_back(Number(m, i));
            }
    ASSERT_GT(all.size(), 6000u);
    folder.write("blocknew/MINE.blk", big);
    MoveStockInBlockFile(2, all[6500], all[0]);
    std::vector<int16_t> got = ReadBlockMembers(2);
    ASSERT_EQ(got.size(), all.size());
    EXPECT_EQ(got[0], all[6500]);
    EXPECT_EQ(got.back(), all.back());
}

TEST_F(BlockFileTest, SaveOverwriteAndFavourites)
{
    folder.write("blocknew/MINE.blk", Line(0, 7) + "\r\n" + ExtLine() + "\r\n");
    TableState().extMarketOn = false;
    int shown = -1;
    views.onShow = [&](int index) { shown = index; };
    // The -1 is skipped. Index 0 in the next call is the first user block, which ReadBlockMembers
    // and AddStockToBlockFile call 2. The old member at position 7 is replaced.
    const int16_t list[] = {Number(1, 1), -1, Number(0, 2)};
    ASSERT_EQ(SaveStockListAsBlock(list, 3, 0, 1), 1);
    // The extended member the list could not hold stays in the block.
    EXPECT_EQ(folder.read("blocknew/MINE.blk"), Line(1, 1) + "\r\n" + Line(0, 2) + "\r\n" + ExtLine() + "\r\n");
    EXPECT_EQ(shown, 0);

    // Overwrite asks only when the block holds something.
    EXPECT_EQ(ConfirmOverwriteBlock(-3), 0);
    EXPECT_EQ(ConfirmOverwriteBlock(1), 1); // missing file
    answer = IDCANCEL;
    EXPECT_EQ(ConfirmOverwriteBlock(0), 0);
    answer = IDOK;
    EXPECT_EQ(ConfirmOverwriteBlock(0), 1);
    // Two notices, both from block 0: one cancelled and one accepted. The negative index and the
    // missing file were answered without asking.
    EXPECT_EQ(boxes.size(), 2u);

    std::vector<std::string> favourites = {Line(1, 1)};
    // Membership is looked up in the views' list, in file line form; ZXG.blk does not exist yet.
    views.favourites = favourites;
    EXPECT_EQ(IsInFavourites(store->GetStock(Number(1, 1))), 1);
    EXPECT_EQ(IsInFavourites(store->GetStock(Number(0, 1))), 0);

    AddStockToFavourites(Number(0, 3), 1);
    EXPECT_EQ(BlocksChangedFlag(), 1);
    // The add works on the file and not on the views' list, so the favourite set above does not
    // appear here.
    EXPECT_EQ(ReadBlockMembers(0), (std::vector<int16_t>{Number(0, 3)}));
}

TEST_F(BlockFileTest, AddingOffersRemovalFromOtherBlocks)
{
    // Turns on the question about other blocks that hold the added security. Only Other holds it,
    // hence a single notice, and IDYES removes it there.
    folder.write("user.ini", "[Other]\r\nAddBlockPrompt=1\r\n");
    folder.write("blocknew/OTHER.blk", Line(0, 5) + "\r\n" + Line(0, 6) + "\r\n");
    answer = IDYES;
    ASSERT_EQ(AddStockToBlockFile(2, Code(0, 5).c_str(), 0), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(folder.read("blocknew/OTHER.blk"), Line(0, 6) + "\r\n");
    EXPECT_EQ(ReadBlockMembers(2), (std::vector<int16_t>{Number(0, 5)}));
}

TEST_F(BlockFileTest, UnionOfBlocksKeepsFirstSeenOrder)
{
    folder.write("blocknew/ZXG.blk", Line(0, 1) + "\r\n" + Line(1, 2) + "\r\n");
    folder.write("blocknew/TJG.blk", Line(1, 2) + "\r\n" + Line(0, 3) + "\r\n" + Line(0, 1) + "\r\n");
    // Two records of 14 bytes, with the list's number in the byte at offset 2 of each. The first
    // list gives two members; the second repeats both and adds one, so the union has 3.
    uint8_t refs[28] = {};
    refs[2] = 14; // favourites list
    refs[14 + 2] = 15; // condition-result list
    // The call passes no capacity, so the buffer has to be large enough for the whole union.
    std::vector<int16_t> out(20000);
    ASSERT_EQ(UnionBlockStocks(refs, 2, out.data()), 3);
    EXPECT_EQ(out[0], Number(0, 1));
    EXPECT_EQ(out[1], Number(1, 2));
    EXPECT_EQ(out[2], Number(0, 3));
    EXPECT_EQ(UnionBlockStocks(refs, 0, out.data()), 0);
}

TEST_F(BlockFileTest, CodesThatWouldBreakTheFileAreRefused)
{
    // Empty, split over two lines by its line break, 9 characters long, and with a blank inside.
    for (const char* code : {"", "60\r\n0000", "123456789", "a b"})
        EXPECT_EQ(AddStockToBlockFile(0, code, 1), 0) << code;
    EXPECT_EQ(AddStockToBlockFile(0, nullptr, 1), 0);
    // Adding normally creates a missing file, so its absence shows that the refusal comes before
    // any writing.
    EXPECT_FALSE(folder.exists("blocknew/ZXG.blk"));
}

TEST_F(BlockFileTest, ShortNamesThatLeaveTheFolderAreRefused)
{
    // Separators, a drive prefix, leading dots and an empty name are refused. "..x" is refused
    // too, although it holds no separator.
    for (const char* name : {"..", "..\\x", "a/b", "a\\b", "C:x", "..x", ""}) {
        UserBlockList() = {{"Bad", name}};
        EXPECT_EQ(BlockFilePath(2), "") << name;
        EXPECT_EQ(AddStockToBlockFile(2, Code(0, 1).c_str(), 0), 0) << name;
    }
    // One notice for each of the seven names.
    EXPECT_EQ(boxes.size(), 7u);
    // The favourites path does not come from the user's list, so the bad name still in it has no
    // effect here.
    EXPECT_EQ(BlockFilePath(0), folder.winPath() + "blocknew\\ZXG.blk");
}

} // namespace
