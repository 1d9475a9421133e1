// The block manager headless: block files in the page's form, the limits,
// names, moves, deletes, imports and the host's work after the sheet.

#include "tests/terminal/blocks/BlocksTestSupport.h"

#include "terminal/blocks/BlockManager.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include "terminal/shell/settings/LayoutFiles.h"

namespace {

using blockstest::BlocksFixture;

// List positions in these tests count the two reserved blocks first, at 0 and 1, so entry i of
// UserBlockList() sits at position i + 2. With the two user blocks Mine and Other at 2 and 3, a
// newly made block lands at 4.
class BlockManagerTest : public BlocksFixture {
protected:
    // Gives the block file's bytes as they lie on disk, so a comparison covers line breaks and
    // line order as well as the codes.
    std::string Read(const std::string& shortName) const { return folder.read(BlockPath(shortName)); }
};

// A line is a market digit and a six-digit code, with the break in front of it: "\r\n1600000" is
// 600000 in market 1. The last line therefore has no break after it, and a write that added one
// would fail the comparison.
TEST_F(BlockManagerTest, TheBlockFileLoadsItsSecuritiesAndIsWrittenBackByteExact)
{
    const int16_t sh = Number("600000", 1), sz = Number("000001", 0);
    ASSERT_GE(sh, 0);
    ASSERT_GE(sz, 0);
    // The fixture's last line must name a security that does not resolve. If 111111 were known in
    // market 1, the block would load four members and the unknown line would go untested.
    ASSERT_EQ(ResolveBlockSecurity(1, "111111"), -1);
    const std::string fixture = "\r\n1600000\r\n0000001\r\n" + ExtLine() + "\r\n1111111";
    folder.write(BlockPath("MINE"), fixture);
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(2));
    ASSERT_EQ(m.Members().size(), 3u);
    EXPECT_EQ(m.Members()[0], sh);
    EXPECT_EQ(m.Members()[1], sz);
    EXPECT_TRUE(store->IsExtStockNumber(m.Members()[2]));
    EXPECT_EQ(m.Label(), "Mine(3)");
    ASSERT_TRUE(m.WriteBlockFile(2));
    EXPECT_EQ(Read("MINE"), fixture) << "the unknown line stays where it was";

    // With the extended market off its line cannot be resolved: it is kept
    // as it was, and an edit of the rest keeps it too.
    TableState().extMarketOn = false;
    // A new manager loads the file again after the switch, so the extended line is now unresolved
    // too and two members remain.
    CBlockManager off;
    off.FillBlockList();
    ASSERT_TRUE(off.Select(2));
    ASSERT_EQ(off.Members().size(), 2u);
    // The argument is an index into Members(), not a security number: 0 is 600000. Its line goes,
    // while the two unresolved lines keep their places after 000001.
    off.RemoveMembers({0});
    ASSERT_TRUE(off.WriteBlockFile(2));
    EXPECT_EQ(Read("MINE"), "\r\n0000001\r\n" + ExtLine() + "\r\n1111111");
}

TEST_F(BlockManagerTest, BadBlockFilesLoadWhatTheyHold)
{
    const int16_t sz = Number("000001", 0);
    struct Case {
        const char* what;
        std::string bytes;
        size_t members;
    };
    std::string binary(4096, '\0');
    // 37 is odd, so i * 37 runs through all 256 byte values before it repeats, 16 times over 4096
    // bytes. The data thus holds NULs, carriage returns and line feeds in the middle of junk.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37);
    // Two cases end with one good line after the junk, which shows that loading goes on past what
    // it cannot read. The binary case uses a bare "\n", so that has to count as a line break as
    // well.
    const Case cases[] = {
        {"a 100 KB line", std::string(100000, '7') + "\r\n0000001\r\n", 1},
        {"binary bytes", binary + "\n0000001\n", 1},
        {"empty", "", 0},
        {"only breaks", "\r\n\r\n\n", 0},
    };
    for (const Case& c : cases) {
        folder.write(BlockPath("MINE"), c.bytes);
        CBlockManager m;
        m.FillBlockList();
        m.Select(2);
        EXPECT_EQ(m.Members().size(), c.members) << c.what;
        // back() on an empty vector is undefined, so the last member is looked at only in cases
        // that expect one.
        if (c.members) {
            EXPECT_EQ(m.Members().back(), sz) << c.what;
        }
    }
}

// The rule set decides whether region names are taken: 黑龙江 is refused under Page and allowed under
// Chooser. Reserved names and short names already in use are refused under both, though a taken
// short name gets a different message in each.
TEST_F(BlockManagerTest, NewBlocksMeetTheNameRules)
{
    struct Case {
        const char* what;
        CBlockManager::Rules rules;
        std::string name, shortName;
        const char* refusal; // null: created
    };
    const Case cases[] = {
        {"a region on the page", CBlockManager::Rules::Page, "黑龙江", "HLJ", "存在同名的板块,不能新建！"},
        {"an industry on the page", CBlockManager::Rules::Page, "金融行业", "JRHY", "存在同名的板块,不能新建！"},
        {"a region in the chooser", CBlockManager::Rules::Chooser, "黑龙江", "HLJ", nullptr},
        {"a reserved name", CBlockManager::Rules::Chooser, "自选股", "ZX", "存在同名的板块,不能新建！"},
        {"a user block's name", CBlockManager::Rules::Page, "Mine", "NEW", "存在同名的板块,不能新建！"},
        {"a user block's short name", CBlockManager::Rules::Page, "Fresh", "OTHR", "存在同名的板块简称,不能新建！"},
        {"the same in the chooser", CBlockManager::Rules::Chooser, "Fresh", "OTHR",
         "存在同名的板块简称,不能新建!请更换板块简称!"},
        {"a reserved short name", CBlockManager::Rules::Page, "Fresh", "TJG", "存在相同的板块简称,请重新输入!"},
        {"a short name that leaves the folder", CBlockManager::Rules::Page, "Fresh", "..\\X",
         "请输入板块简称!建议用英文字母"},
        {"a separator", CBlockManager::Rules::Page, "Fresh", "A/B", "请输入板块简称!建议用英文字母"},
        {"a drive", CBlockManager::Rules::Page, "Fresh", "C:", "请输入板块简称!建议用英文字母"},
        {"a control", CBlockManager::Rules::Page, "Fresh", "A\tB", "请输入板块简称!建议用英文字母"},
        {"a plain new block", CBlockManager::Rules::Page, "Fresh", "FRSH", nullptr},
    };
    for (const Case& c : cases) {
        // A created block stays in the shared table, so each case puts the two blocks back;
        // otherwise the position 4 and the sizes 2 and 3 expected below would drift.
        UserBlockList() = {{"Mine", "MINE", 0}, {"Other", "OTHR", 7}};
        boxes.clear();
        names = {{c.name, c.shortName}};
        CBlockManager m(c.rules);
        m.FillBlockList();
        const int position = m.NewBlock();
        if (c.refusal) {
            EXPECT_EQ(position, -1) << c.what;
            EXPECT_TRUE(Said(c.refusal)) << c.what;
            EXPECT_EQ(UserBlockList().size(), 2u) << c.what;
        } else {
            // Two reserved blocks and two user blocks come first, so the new one is at 4, which is
            // entry 2 of the table. Creating it also makes its file at once and selects it.
            EXPECT_EQ(position, 4) << c.what;
            EXPECT_TRUE(boxes.empty()) << c.what;
            ASSERT_EQ(UserBlockList().size(), 3u) << c.what;
            EXPECT_EQ(UserBlockList()[2].reserved, 0u);
            EXPECT_TRUE(folder.exists(BlockPath(c.shortName))) << c.what;
            EXPECT_EQ(m.Current(), 4) << c.what;
            EXPECT_TRUE(m.BlocksChanged());
        }
    }
}

TEST_F(BlockManagerTest, NamesAreCutAtACharacterAndAHundredBlocksAreTheLimit)
{
    // Nine bytes whose eighth is the lead byte of a character: cut to seven.
    names = {{"ABCDEFG" + std::string("\xB9\xFA"), "abcdefgh"}};
    CBlockManager m;
    m.FillBlockList();
    ASSERT_EQ(m.NewBlock(), 4);
    EXPECT_EQ(UserBlockList()[2].name, "ABCDEFG");
    // The short name is cut to four bytes and keeps its lower case: "abcdefgh" becomes "abcd".
    EXPECT_EQ(UserBlockList()[2].shortName, "abcd");

    UserBlockList().clear();
    for (int i = 0; i < 100; ++i)
        UserBlockList().push_back({"B" + std::to_string(i), "B" + std::to_string(i), 0});
    CBlockManager full;
    full.FillBlockList();
    // 100 user blocks and the two reserved ones.
    ASSERT_EQ(full.ItemCount(), 102);
    nameAsks = 0;
    // A usable answer is waiting, so the refusal can come only from the limit and not from a bad
    // or missing name.
    names = {{"One", "ONE"}};
    EXPECT_EQ(full.NewBlock(), -1);
    EXPECT_EQ(nameAsks, 0) << "refused before the dialog";
    EXPECT_TRUE(Said("板块股太多，不能再新建！"));
}

// Edits stay in memory until a switch or a write. The move must carry the current position along
// with the block, or the pending member would be saved under whichever block took the old
// position.
TEST_F(BlockManagerTest, AMovedBlockTakesItsPendingEditsToItsOwnFile)
{
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)));
    folder.write(BlockPath("OTHR"), "\r\n" + Line(Plain(0, 2)));
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(2));
    ASSERT_TRUE(m.AddMember(Plain(1, 4)));
    EXPECT_EQ(m.MoveBlock(2, true), -1) << "the first user block does not move up";
    // Has to be checked before the move of position 0 below, which does bring up this message.
    // Moving the first user block up fails without it.
    EXPECT_TRUE(Said("自选股和条件股板块不能移动位置!") == false);
    EXPECT_EQ(m.MoveBlock(2, false), 3);
    EXPECT_EQ(m.Current(), 3);
    EXPECT_EQ(m.NameAt(3), "Mine");
    EXPECT_EQ(UserBlockList()[1].shortName, "MINE");
    EXPECT_EQ(m.MoveBlock(3, false), -1) << "the last one does not move down";
    EXPECT_EQ(m.MoveBlock(0, false), -1);
    EXPECT_TRUE(Said("自选股和条件股板块不能移动位置!"));
    EXPECT_EQ(m.MoveBlock(-1, false), -1);
    EXPECT_TRUE(Said("请选择需要移动位置的板块"));
    // Switching writes the edits to the moved block's own file.
    ASSERT_TRUE(m.Select(2));
    // Position 2 now belongs to OTHR. Had the edits stayed tied to the position, Plain(1, 4) would
    // have ended up in that file instead.
    EXPECT_EQ(Read("MINE"), "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(1, 4)));
    EXPECT_EQ(Read("OTHR"), "\r\n" + Line(Plain(0, 2)));
}

// The deleted block is the one being edited. Its pending member must be forgotten with it, so that
// the next Select() neither brings the deleted file back nor writes the member into another block.
TEST_F(BlockManagerTest, DeletingTheEditedBlockDropsItsEdits)
{
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)));
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(3));
    ASSERT_TRUE(m.AddMember(Plain(0, 3)));
    answers = {IDCANCEL};
    EXPECT_FALSE(m.DeleteBlock(3));
    EXPECT_EQ(m.Current(), 3);
    answers = {IDOK};
    ASSERT_TRUE(m.DeleteBlock(3));
    // The question quotes the short name, OTHR, and not the name Other.
    EXPECT_TRUE(Said("你确定删除板块\"OTHR\"吗？"));
    EXPECT_EQ(m.Current(), -1);
    EXPECT_FALSE(m.MembersChanged());
    EXPECT_FALSE(folder.exists(BlockPath("OTHR")));
    EXPECT_EQ(m.ItemCount(), 3);
    ASSERT_TRUE(m.Select(2));
    EXPECT_EQ(Read("MINE"), "\r\n" + Line(Plain(0, 1))) << "the other block is untouched";
}

TEST_F(BlockManagerTest, RenameMovesTheFileAndRefusesTakenNames)
{
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 1)));
    CBlockManager m;
    m.FillBlockList();
    // ZZZ is free, so this refusal comes from the name alone; the next attempt turns it round,
    // with a free name and a taken short name.
    names = {{"Other", "ZZZ"}};
    EXPECT_FALSE(m.RenameBlock(2));
    EXPECT_TRUE(Said("存在同名的板块,不能改名！"));
    names = {{"Renamed", "OTHR"}};
    EXPECT_FALSE(m.RenameBlock(2));
    EXPECT_TRUE(Said("存在同名的板块简称,不能改名！"));
    names = {{"Renamed", "REN"}};
    // No block has been selected, so renaming works on the position it is given and moves the file
    // with its contents unchanged.
    ASSERT_TRUE(m.RenameBlock(2));
    EXPECT_FALSE(folder.exists(BlockPath("MINE")));
    EXPECT_EQ(Read("REN"), "\r\n" + Line(Plain(0, 1)));
    EXPECT_EQ(UserBlockList()[0].name, "Renamed");
    EXPECT_FALSE(m.RenameBlock(1)) << "a reserved block keeps its name";
}

TEST_F(BlockManagerTest, ImportsKeepOrReplaceAndNeverPassSixThousand)
{
    const std::string ebk = folder.winPath() + "in.EBK";
    folder.write("in.EBK", "\r\n" + Line(Plain(0, 1)) + "\r\n" + Line(Plain(0, 2)));
    folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 2)) + "\r\n" + Line(Plain(1, 1)));
    BlockManagerHooks().chooseImportFile = [&](std::string& path) {
        path = ebk;
        return true;
    };
    struct Case {
        const char* what;
        int answer;
        std::vector<int16_t> want;
    };
    // Yes keeps the old order and appends what is new: Plain(0, 2) is in both lists and stays
    // single, so only Plain(0, 1) is added. No takes the imported file's own order.
    const Case cases[] = {
        {"Yes keeps the old members", IDYES, {Plain(0, 2), Plain(1, 1), Plain(0, 1)}},
        {"No replaces them", IDNO, {Plain(0, 1), Plain(0, 2)}},
    };
    for (const Case& c : cases) {
        folder.write(BlockPath("MINE"), "\r\n" + Line(Plain(0, 2)) + "\r\n" + Line(Plain(1, 1)));
        CBlockManager m;
        m.FillBlockList();
        ASSERT_TRUE(m.Select(2));
        // The first answer is for the keep-or-replace question, the second for the message that
        // reports success.
        answers = {c.answer, IDOK};
        boxes.clear();
        ASSERT_TRUE(m.ImportBlock()) << c.what;
        EXPECT_EQ(m.Members(), c.want) << c.what;
        EXPECT_TRUE(m.MembersChanged());
        EXPECT_TRUE(Said("导入板块成功!")) << c.what;
    }
    // An empty block takes a copy of the file without a question.
    folder.write(BlockPath("OTHR"), "");
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(3));
    boxes.clear();
    ASSERT_TRUE(m.ImportBlock());
    // Nothing was switched or written by the test, so the import itself put the copy on disk. The
    // single box is the success message.
    EXPECT_EQ(Read("OTHR"), folder.read("in.EBK"));
    EXPECT_EQ(boxes.size(), 1u);

    // 6000 members read from a file: the next is never added, and no
    // message says so.
    const int count = store->GetStockCount(10);
    std::vector<int16_t> all;
    for (int i = 0; i < count; ++i)
        all.push_back(static_cast<int16_t>(i));
    // The modulo starts the list again when the store has fewer than 6001 securities. Repeats in a
    // block's own file count towards the 6000, unlike repeats met during an import.
    std::string file;
    for (int i = 0; i < 6001; ++i)
        file += "\r\n" + Line(all[static_cast<size_t>(i) % all.size()]);
    folder.write(BlockPath("MINE"), file);
    CBlockManager limit;
    limit.FillBlockList();
    ASSERT_TRUE(limit.Select(2));
    EXPECT_EQ(limit.Members().size(), 6000u);
    boxes.clear();
    CBlockManager probe;
    probe.FillBlockList();
    ASSERT_TRUE(probe.Select(3));
    // Shows that 10000 can be added to a block with room, so the refusal on the next line is due
    // to the limit and not to the security.
    ASSERT_TRUE(probe.AddMember(10000)) << "an extended security not in the file";
    EXPECT_FALSE(limit.AddMember(10000));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BlockManagerTest, LinesPastTheLimitStayInTheFileAndHugeImportsStopAtIt)
{
    // 6000 members are read; what follows stays in the file when the block
    // is written back.
    const int count = store->GetStockCount(10);
    std::string file;
    for (int i = 0; i < 6100; ++i)
        file += "\r\n" + Line(static_cast<int16_t>(i % count));
    folder.write(BlockPath("MINE"), file);
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(2));
    EXPECT_EQ(m.Members().size(), 6000u);
    ASSERT_TRUE(m.WriteBlockFile(2));
    // All 6100 lines come back, the last 100 of them never having been members.
    EXPECT_EQ(Read("MINE"), file);

    // A 50 MB exchange file added to a block: read until the block is full.
    std::string big;
    big.reserve(size_t(50) << 20);
    const std::string line = "\r\n" + Line(Plain(1, 7));
    while (big.size() < (size_t(50) << 20))
        big += line;
    folder.write("big.EBK", big);
    folder.write(BlockPath("OTHR"), "\r\n" + Line(Plain(0, 1)));
    BlockManagerHooks().chooseImportFile = [&](std::string& path) {
        path = folder.winPath() + "big.EBK";
        return true;
    };
    CBlockManager other;
    other.FillBlockList();
    ASSERT_TRUE(other.Select(3));
    answers = {IDYES, IDOK};
    ASSERT_TRUE(other.ImportBlock());
    // Each line of the big file names the same security, so the import adds it once, after the
    // member already there.
    EXPECT_EQ(other.Members(), (std::vector<int16_t>{Plain(0, 1), Plain(1, 7)}));
}

TEST_F(BlockManagerTest, ImportFromTextAddsWhatItFinds)
{
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(2));
    const std::string text = " " + MemberCode(Plain(1, 5)) + " and " + MemberCode(Plain(0, 6)) + " again " +
                             MemberCode(Plain(1, 5)) + " ";
    // The text holds three codes but two securities, and the result counts members added, not
    // codes found. A second scan of the same text therefore returns 0.
    EXPECT_EQ(m.ImportScanText(text), 2);
    EXPECT_TRUE(Said("从文本中导入了2只股票"));
    EXPECT_EQ(m.ImportScanText(text), 0);
    EXPECT_TRUE(Said("从文本中没有导入股票"));
    EXPECT_EQ(m.Members().size(), 2u);
}

TEST_F(BlockManagerTest, TheHostWritesTheCurrentBlockAndTheTableAfterTheSheet)
{
    CBlockManager m;
    m.FillBlockList();
    ASSERT_TRUE(m.Select(2));
    m.AddMember(Plain(0, 8));
    // Passing false leaves both the block file and block.cfg unwritten, but the edit is still
    // pending in the manager, and the switch made by NewBlock() below saves it.
    FinishBlockEditing(m, false);
    EXPECT_EQ(Read("MINE"), "") << "Cancel drops edits not saved by a switch";
    EXPECT_FALSE(folder.exists("block.cfg"));
    names = {{"Fresh", "FRSH"}};
    ASSERT_EQ(m.NewBlock(), 4);
    EXPECT_EQ(Read("MINE"), "\r\n" + Line(Plain(0, 8))) << "the switch to the new block saved them";
    m.AddMember(Plain(1, 8));
    // Cleared so that the 1 expected below can come only from FinishBlockEditing().
    BlocksChangedFlag() = 0;
    FinishBlockEditing(m, true);
    EXPECT_EQ(Read("FRSH"), "\r\n" + Line(Plain(1, 8)));
    EXPECT_EQ(BlocksChangedFlag(), 1);
    const std::string cfg = folder.read("block.cfg");
    // A record takes 19 bytes, with the name from its byte 4. The third record starts at 38, so
    // its name is read from 42. The explicit length 6 makes the comparison include the NUL after
    // "Fresh".
    ASSERT_EQ(cfg.size(), 3u * 19);
    EXPECT_EQ(cfg.substr(2 * 19 + 4, 6), std::string("Fresh\0", 6));
    // The reserved value of a record moves with it.
    EXPECT_EQ(static_cast<uint8_t>(cfg[19]), 7);
}

TEST_F(BlockManagerTest, TheChooserWritesTheTableEvenWhenCancelled)
{
    names = {{"Fresh", "FRSH"}};
    {
        // The inner scope ends the dialog before the table is loaded again, so the new entry has
        // to come from what was saved and not from the dialog's state. Here Cancel keeps the
        // table, unlike FinishBlockEditing() with false.
        CSelectBlockDlg dlg;
        dlg.OnInitDialog();
        dlg.OnNewBlock();
        dlg.OnCancel();
    }
    LoadUserBlocks();
    ASSERT_EQ(UserBlockList().size(), 3u);
    EXPECT_EQ(UserBlockList()[2].shortName, "FRSH");
    EXPECT_TRUE(folder.exists(BlockPath("FRSH")));
}

} // namespace
