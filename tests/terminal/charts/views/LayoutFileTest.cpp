// The custom layout file: what the reader makes of each key, its defaults
// and its checks, over fixture files in the user folder's "pad\"; what the
// writer keeps when a layout is read back.

#include "tests/terminal/charts/views/LayoutTestSupport.h"

#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/view/units/UnitTypes.h"

#include "platform/ini/Profile.h"

#include <filesystem>
#include <functional>

namespace {

using layouttest::ExpectRect;

// Adds nothing to the shared fixture except a suite name. Pad, PadPath, Make and the list of
// message boxes used below come from LayoutFixture.
class LayoutFile : public layouttest::LayoutFixture {};

// One row of the reader table: the whole text of a layout file, the extended market switch to set
// before reading, and the check run on the view once it has been laid out. The boxes passed to the
// check are those raised during that row.
struct ReadCase {
    const char* what;
    std::string file;
    bool extMarkets;
    std::function<void(CComView2& view, const std::vector<QString>& boxes)> check;
};

// Puts the general section in front of the given step sections. The section name must keep this
// spelling, because it is the one the reader looks up. Nothing ties n to the sections in body:
// Steps(60, ...) with two sections leaves the other steps to their defaults.
std::string Steps(int n, const std::string& body)
{
    return "[DEAFULTGP]\r\nUnitNum=" + std::to_string(n) + "\r\n" + body;
}

TEST_F(LayoutFile, TheReaderTakesEachKeyWithItsDefaultAndCheck)
{
    // The explicit length takes exactly six characters, so the code needs no terminating zero in
    // the table.
    const std::string firstCode(market.table(0)[3].code, 6);
    const int16_t first = Number(firstCode.c_str(), 0);
    const std::string firstKey = "0_" + firstCode;
    // Group 2 has no key in the group securities row, so it gets this default. The number may be
    // negative if the test market lacks the security, and the check allows for that.
    const int16_t g2 = Number("600801", 1);
    const std::vector<ReadCase> cases = {
        {"no UnitNum: three units side by side", "[DEAFULTGP]\r\nName=a\r\n", true,
         [](CComView2& v, const std::vector<QString>&) {
             ASSERT_EQ(v.UnitCount(), 3);
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(v.unitTypes[i], -1);
             // Each default step halves the unit made before it: the 501 pixels right of 499 split
             // into 250 and 251, which puts the second border at 749.
             ExpectRect(v.unitRects[0], 0, 0, 499, 600);
             ExpectRect(v.unitRects[1], 499, 0, 749, 600);
             ExpectRect(v.unitRects[2], 749, 0, 1000, 600);
         }},
        {"SplitWhich 5 in step 2 is 1, -3 in step 4 is 3",
         Steps(5, "[STEP1]\r\nSplitWhich=0\r\n[STEP2]\r\nSplitWhich=5\r\n[STEP3]\r\nSplitWhich=0\r\n"
                  "[STEP4]\r\nSplitWhich=-3\r\n"),
         true,
         [](CComView2& v, const std::vector<QString>&) {
             // A SplitWhich that names no existing unit falls back to the unit made by the step
             // before, so step 2 splits slot 1 and step 4 splits slot 3. The split unit becomes
             // the first child and the new one the second.
             ASSERT_EQ(v.UnitCount(), 5);
             EXPECT_EQ(v.LeafOfSlot(2)->parent->first, v.LeafOfSlot(1));
             EXPECT_EQ(v.LeafOfSlot(4)->parent->first, v.LeafOfSlot(3));
             // Step 3 split slot 0, then step 4 split slot 3 and pushed its leaf one level down.
             // The node shared with slot 0 is therefore the grandparent.
             EXPECT_EQ(v.LeafOfSlot(3)->parent->parent->first, v.LeafOfSlot(0));
         }},
        {"HowToSplit 2 and -7 are 1",
         Steps(4, "[STEP1]\r\nHowToSplit=2\r\n[STEP2]\r\nHowToSplit=-7\r\n[STEP3]\r\nHowToSplit=-1\r\n"), true,
         [](CComView2& v, const std::vector<QString>&) {
             ASSERT_EQ(v.UnitCount(), 4);
             // Each step splits the unit the one before made: heap positions 0, 2, 6.
             EXPECT_EQ(v.NodeAt(0)->data.splitDir, 1);
             // The children of heap position k are 2k+1 and 2k+2, and the new unit takes the
             // second. Step 2 splits position 2, so its direction is stored there.
             EXPECT_EQ(v.NodeAt(2)->data.splitDir, 1);
             // Only step 3 gave a valid -1, which is kept as it is.
             EXPECT_EQ(v.NodeAt(6)->data.splitDir, -1);
         }},
        {"SplitRatio 150 and -5 are 50; 0.5 makes a unit that starts deleted",
         Steps(4, "[STEP1]\r\nSplitRatio=150\r\n[STEP2]\r\nSplitRatio=-5\r\n[STEP3]\r\nSplitRatio=0.5\r\n"), true,
         [](CComView2& v, const std::vector<QString>&) {
             ASSERT_EQ(v.UnitCount(), 4);
             // A direction sits on the node that was split, but a ratio sits on the child that was
             // made. Step 1 is therefore checked at position 2 and step 2 at position 6.
             EXPECT_FLOAT_EQ(v.NodeAt(2)->data.ratio, 50);
             EXPECT_FLOAT_EQ(v.NodeAt(6)->data.ratio, 50);
             // The deleted unit keeps its slot, which is why the count above is still 4. Its leaf
             // at 14 has no share and its sibling at 13 has all of it.
             EXPECT_EQ(v.hiddenFlags[3], 1);
             EXPECT_FLOAT_EQ(v.NodeAt(14)->data.ratio, 0);
             EXPECT_FLOAT_EQ(v.NodeAt(13)->data.ratio, 100) << "the split unit keeps the area";
             EXPECT_EQ(v.LeafOfSlot(2), v.NodeAt(13));
         }},
        {"a K-line without a style is FXT_MULTI, an intraday unit none",
         Steps(2, "[STEP0]\r\nUnitType=FXT_UNIT\r\n[STEP1]\r\nUnitType=ZST_UNIT\r\n"), true,
         [](CComView2& v, const std::vector<QString>&) {
             EXPECT_EQ(v.unitTypes[0], UT_FXT);
             EXPECT_EQ(v.unitStyles[0], 101);
             EXPECT_EQ(v.unitTypes[1], UT_ZST);
             EXPECT_EQ(v.unitStyles[1], -1);
         }},
        {"unknown and over-long names",
         Steps(2, "[STEP0]\r\nUnitType=NOPE_UNIT\r\nUnitStyle=FXT_BIG\r\n[STEP1]\r\nUnitType=FXT_UNIT\r\nUnitStyle=FXT_BIG" +
                      std::string(70, 'X') + "\r\n"),
         true,
         [](CComView2& v, const std::vector<QString>&) {
             ASSERT_EQ(v.UnitCount(), 2);
             EXPECT_EQ(v.unitTypes[0], -1) << "an unknown type is an empty unit";
             // The style name is a valid one, but without a known type it is not applied.
             EXPECT_EQ(v.unitStyles[0], -1);
             // The long name starts with a valid style, yet it must not match by its beginning.
             // The unit gets the K-line default 101 instead.
             EXPECT_EQ(v.unitStyles[1], 101);
         }},
        {"group securities: given, default, unknown, empty",
         "[DEAFULTGP]\r\nUnitNum=1\r\nGPSetCode_Code1=" + firstKey +
             "\r\nGPSetCode_Code3=1_123456\r\nGPSetCode_Code4=\r\n",
         true,
         [&](CComView2& v, const std::vector<QString>&) {
             // GPSetCode_Code1 fills index 0, so key n belongs to index n - 1. Here the market and
             // code of the key must lead back to the same security number.
             EXPECT_EQ(v.groupStock[0], first);
             // The missing key takes the default security. If that one is unknown too, the same
             // rule as for the next group applies: 100 + 2 - 1 is 101.
             EXPECT_EQ(v.groupStock[1], g2 >= 0 ? g2 : 101);
             EXPECT_EQ(v.groupStock[2], 102) << "an unknown security is 100 + n - 1";
             EXPECT_EQ(v.groupStock[3], 0) << "an empty value leaves the group as it was";
         }},
        {"GPType 60 without extended markets",
         Steps(1, "[STEP0]\r\nUnitType=HQGRID_UNIT\r\nUnitStyle=HQGRID_ALL\r\nGPType=60\r\nBlockFlag=3\r\n"), false,
         [](CComView2& v, const std::vector<QString>&) {
             EXPECT_EQ(v.gridCategory[0], 6);
             // The block flag is dropped together with the refused category, although the file
             // gives 3.
             EXPECT_EQ(v.gridBlock[0], -1);
         }},
        {"GPType 60 with extended markets",
         Steps(1, "[STEP0]\r\nUnitType=HQGRID_UNIT\r\nUnitStyle=HQGRID_ALL\r\nGPType=60\r\nBlockFlag=3\r\n"), true,
         [](CComView2& v, const std::vector<QString>&) {
             EXPECT_EQ(v.gridCategory[0], 60);
             EXPECT_EQ(v.gridBlock[0], 3);
         }},
        {"an empty GPType and BlockFlag", Steps(1, "[STEP0]\r\nUnitType=HQGRID_UNIT\r\nGPType=\r\nBlockFlag=\r\n"), true,
         [](CComView2& v, const std::vector<QString>&) {
             EXPECT_EQ(v.gridCategory[0], 6);
             EXPECT_EQ(v.gridBlock[0], -1);
         }},
        {"an empty UnitNum is the default", "[DEAFULTGP]\r\nUnitNum=\r\n", true,
         [](CComView2& v, const std::vector<QString>&) { EXPECT_EQ(v.UnitCount(), 3); }},
        {"a negative UnitNum makes nothing", "[DEAFULTGP]\r\nUnitNum=-4\r\n", true,
         [](CComView2& v, const std::vector<QString>& b) {
             EXPECT_EQ(v.UnitCount(), 0);
             EXPECT_TRUE(b.empty());
         }},
        {"UnitNum 100000 stops at 50 units with one message", "[DEAFULTGP]\r\nUnitNum=100000\r\n", true,
         [](CComView2& v, const std::vector<QString>& b) {
             // Each default step splits the one before: positions 0, 2, 6 ... 1022.
             EXPECT_EQ(v.UnitCount(), 10);
             // Nine steps bring the newest unit to position 1022. A tenth would need children at
             // 2045 and 2046, which the tree does not hold. Later steps cannot split either, but
             // the user is told once per read.
             EXPECT_EQ(b.size(), 1u);
         }},
        {"steps after the tree is full keep going without more messages",
         Steps(60, "[STEP1]\r\nSplitWhich=0\r\n[STEP2]\r\nSplitWhich=0\r\n"), true,
         [](CComView2& v, const std::vector<QString>& b) {
             // The limit is depth, not one fixed position. Slot 2 lands at 4 here and the default
             // steps go on through 10, 22 and 46 to 766, again nine levels down, so the count is
             // 10 once more.
             EXPECT_EQ(v.UnitCount(), 10);
             EXPECT_EQ(b.size(), 1u);
             // Guards the index below, since the size check before it does not stop the check on
             // failure.
             ASSERT_FALSE(b.empty());
             EXPECT_EQ(b[0], u"不要再亂折騰啦,偶受不了的啦!"_qs);
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReadCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // Must be set before the read, because the reader decides on it whether category 60 is
        // accepted.
        TableState().extMarketOn = c.extMarkets;
        const std::string title = "c" + std::to_string(i);
        // A title of its own for each row keeps one row from reading the file of another.
        Pad(title, c.file);
        // Emptied per row so that the message counts belong to this read alone.
        boxes.clear();
        auto view = Make();
        ASSERT_EQ(view->ReadLayout(title.c_str()), 1);
        EXPECT_EQ(view->fileTitle, title);
        // The rectangles are compared only after a layout pass over the finished tree.
        view->LayoutAll(1);
        c.check(*view, boxes);
    }
    // The rows switch this shared state, so it is set back rather than left as the last row had
    // it.
    TableState().extMarketOn = true;
    auto view = Make();
    EXPECT_EQ(view->ReadLayout("missing"), 0);
    EXPECT_EQ(view->UnitCount(), 0);
    EXPECT_EQ(view->ReadLayout("..\\outside"), 0) << "a title is a file name of pad\\";
}

TEST_F(LayoutFile, RankingSettingsWithTheirFallbacks)
{
    // Each setting falls back by itself: size to 2, choice to 6, order to 012345678. An order must
    // hold each digit 0 to 8 once, so eight digits, a 9 or repeated zeros give the default. Ten
    // characters are cut to nine first, so 8765432109 is accepted as 876543210.
    struct Case {
        const char* keys;
        int size;
        int choice;
        const char* order;
    } cases[] = {
        {"SortNum=3\r\nGPType=4\r\nSortOpt=876543210\r\n", 3, 4, "876543210"},
        {"SortNum=5\r\nGPType=-2\r\nSortOpt=01234567\r\n", 2, 6, "012345678"},
        {"SortOpt=012345679\r\n", 2, 6, "012345678"},
        {"SortOpt=8765432109\r\n", 2, 6, "876543210"},
        {"SortOpt=000000000\r\n", 2, 6, "012345678"}, // not every kind once
        {"GPType=99\r\n", 2, 6, "012345678"},
        {"", 2, 6, "012345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Pad("rank", Steps(1, std::string("[STEP0]\r\nUnitType=ZHSORT_UNIT\r\n") + c.keys));
        auto view = Make();
        ASSERT_EQ(view->ReadLayout("rank"), 1);
        // The cast also checks that the type name in the file made a unit of the ranking class.
        auto* rank = dynamic_cast<CZhSortUnit*>(view->UnitAt(0));
        ASSERT_NE(rank, nullptr);
        int size = 0, choice = 0;
        std::string order;
        rank->GetSettings(&size, &order, &choice);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(order, c.order);
    }
    // They go back into the file as the unit has them.
    Pad("rank", Steps(1, "[STEP0]\r\nUnitType=ZHSORT_UNIT\r\nSortNum=3\r\nGPType=4\r\nSortOpt=876543210\r\n"));
    auto view = Make();
    ASSERT_EQ(view->ReadLayout("rank"), 1);
    // The new title sends the write to another file, so the values read below cannot be those of
    // the source.
    view->fileTitle = "rank2";
    ASSERT_TRUE(view->WriteLayout(-1));
    char text[32] = {};
    // The default is empty, and 0 for the two numbers below, so a key that was not written fails
    // the comparison.
    GetPrivateProfileStringA("STEP0", "SortOpt", "", text, sizeof text, PadPath("rank2.sp").c_str());
    EXPECT_STREQ(text, "876543210");
    EXPECT_EQ(GetPrivateProfileIntA("STEP0", "SortNum", 0, PadPath("rank2.sp").c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("STEP0", "GPType", 0, PadPath("rank2.sp").c_str()), 4u);
}

// Every field of every node, by heap position.
std::string TreeText(const CComView2& v)
{
    std::string out;
    for (int k = 0; k < kLayoutHeapSize; ++k) {
        const SplitNode* n = v.NodeAt(k);
        // Unused heap positions are skipped. Since k is printed with each node, two trees of
        // different shape still give different texts.
        if (!n)
            continue;
        const SplitInfo& d = n->data;
        char line[160];
        // The ratio is cut to a whole percent, so a difference in the fraction alone does not
        // show.
        std::snprintf(line, sizeof line, "%d dir %d ratio %d type %d style %d group %d ctl %d free %d fw %d fh %d\n", k,
                      d.splitDir, static_cast<int>(d.ratio), d.unitType, d.style, d.group, d.isControl, d.isUngrouped,
                      d.fixedWidth, d.fixedHeight);
        out += line;
    }
    return out;
}

TEST_F(LayoutFile, ReadWriteReadKeepsTheTree)
{
    // The steps leave slot 0 at position 3, slot 1 at 5, slot 2 at 9, slot 3 at 6 and slot 4 at
    // 10. Both sides of the root are split again, so the writer has to handle branches and not
    // just a chain.
    Pad("mix", Steps(5, "[STEP0]\r\nUnitType=FXT_UNIT\r\nUnitStyle=FXT_BIG\r\nShowGpNo=2\r\n"
                        "[STEP1]\r\nSplitWhich=0\r\nUnitType=ZST_UNIT\r\nUnitStyle=ZST_BIG\r\nHowToSplit=1\r\n"
                        "SplitRatio=30\r\nShowGpNo=1\r\nIsContrallUnit=1\r\n"
                        "[STEP2]\r\nSplitWhich=0\r\nUnitType=HQ_UNIT\r\nHowToSplit=-1\r\nSplitRatio=40\r\n"
                        "IsLocked=1\r\nFixed_Height=120\r\n"
                        "[STEP3]\r\nSplitWhich=1\r\nUnitType=TICK_UNIT\r\nUnitStyle=TICK_SMALL\r\nHowToSplit=-1\r\n"
                        "SplitRatio=25\r\nShowGpNo=0\r\n"
                        "[STEP4]\r\nSplitWhich=2\r\nHowToSplit=1\r\nSplitRatio=50\r\nShowGpNo=-1\r\nFixed_Width=80\r\n"));
    auto first = Make();
    ASSERT_EQ(first->ReadLayout("mix"), 1);
    first->LayoutAll(1);
    ASSERT_EQ(first->UnitCount(), 5);
    first->fileTitle = "copy";
    first->displayName = "copy";
    // The argument is the command number, stored under CmdNum as checked next.
    ASSERT_TRUE(first->WriteLayout(7));
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "CmdNum", 0, PadPath("copy.sp").c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "UnitNum", 0, PadPath("copy.sp").c_str()), 5u);

    auto second = Make();
    ASSERT_EQ(second->ReadLayout("copy"), 1);
    second->LayoutAll(1);
    // Compares all five leaves and the nodes above them by position, whatever slot numbers the
    // copy gave them. The loop below goes by slot and so stops before the last two.
    EXPECT_EQ(TreeText(*second), TreeText(*first));
    // The steps are written in tree order: the first three slots keep their units.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second->unitTypes[i], first->unitTypes[i]);
        EXPECT_EQ(second->slotGroups[i], first->slotGroups[i]);
        ExpectRect(second->unitRects[i], first->unitRects[i].left, first->unitRects[i].top,
                   first->unitRects[i].right, first->unitRects[i].bottom);
    }
    // The stored group is ShowGpNo plus 3 in these cases: 2 gives 5, 0 gives 3 and -1 gives 2.
    EXPECT_EQ(first->slotGroups[0], 5);
    EXPECT_EQ(first->slotGroups[3], 3) << "ShowGpNo 0 is the Shenzhen index group";
    EXPECT_EQ(first->slotGroups[4], 2) << "ShowGpNo -1 is the Shanghai index group";
    EXPECT_EQ(first->UnitAt(3)->stockNo, first->szIndexStock);
    // The height was given in step 2, and step 4 then split that unit. The value must move down
    // with the leaf from position 4 to 9.
    EXPECT_EQ(first->LeafOfSlot(2)->data.fixedHeight, 120);
}

TEST_F(LayoutFile, ADeletedUnitLeavesTheFileAndAOneUnitLayoutSavesOneStep)
{
    auto view = Make();
    // With only a root there is nothing to split, so its single step names no unit, has no
    // direction and takes the full 100 percent.
    view->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    view->BuildStepList(view->root());
    ASSERT_EQ(view->stepList.size(), 1u);
    EXPECT_EQ(view->stepList[0].splitWhich, -1);
    EXPECT_EQ(view->stepList[0].dir, 0);
    EXPECT_FLOAT_EQ(view->stepList[0].ratio, 100);

    ASSERT_EQ(view->SplitUnitAt(0, UT_FXT, 100, 1, 50, 0, 0, 0), 1);
    ASSERT_EQ(view->SplitUnitAt(1, UT_HQ, 200, -1, 50, 0, 0, 0), 1);
    // Marks the slot as deleted and then takes its leaf out of the layout, the state the reader
    // builds for a tiny SplitRatio.
    view->hiddenFlags[2] = 1;
    view->CollapseNode(view->LeafOfSlot(2));
    view->fileTitle = "two";
    ASSERT_TRUE(view->WriteLayout(-1));
    auto back = Make();
    ASSERT_EQ(back->ReadLayout("two"), 1);
    // Three slots were made but the deleted one is not written, so two come back. Slot 1 is still
    // the K-line unit, though its leaf lies below the node of the second split.
    EXPECT_EQ(back->UnitCount(), 2);
    EXPECT_EQ(back->unitTypes[1], UT_FXT);
}

TEST_F(LayoutFile, AFileThatCannotBeWrittenFailsTheWriteAndTheBlankTemplate)
{
    // A layout that reads well comes first, so the failure below can only come from the target.
    Pad("ro", Steps(1, ""));
    auto view = Make();
    ASSERT_EQ(view->ReadLayout("ro"), 1);
    // Folders where the files would go: nothing can open them for writing.
    std::filesystem::create_directories(folder.path() / "pad" / "other.sp");
    // A folder of the same name blocks the file whatever rights the test runs with, which a
    // read-only flag would not ensure.
    std::filesystem::create_directories(folder.path() / "pad" / "tmp.spo");
    view->fileTitle = "other";
    EXPECT_FALSE(view->WriteLayout(-1));
    EXPECT_FALSE(WriteBlankLayoutTemplate(PadPath("tmp.spo")));
}

} // namespace
