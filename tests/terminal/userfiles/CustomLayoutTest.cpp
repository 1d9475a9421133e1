// The custom layout list from pad\*.sp: names, numbers, free numbers,
// shortcuts, order and command ids.

#include "terminal/userfiles/CustomLayouts.h"

#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(CustomLayout, ThreeDigitNumbers)
{
    // Both edges are pinned: 1 and 99 still give text, while 0 and 100 give an empty string.
    const struct {
        int n;
        const char* text;
    } cases[] = {{7, "007"}, {1, "001"}, {42, "042"}, {99, "099"}, {100, ""}, {0, ""}, {-3, ""}, {1000000, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatThreeDigitNumber(c.n), c.text) << c.n;
}

TEST(CustomLayout, ListFromTheLayoutFiles)
{
    // Files a and b both ask for number 5. The first keeps it and b takes the lowest free one, 1.
    // File c has no number and gets 2, d keeps its 3, and f, whose number is out of range, gets 4.
    qortest::TempFolder folder;
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    folder.write("pad/a.sp", "[DEAFULTGP]\r\nName=Alpha\r\nCmdNum=5\r\n");
    folder.write("pad/b.sp", "[DEAFULTGP]\r\nName=\r\nCmdNum=5\r\n");   // same number, empty name
    folder.write("pad/c.sp", "[Other]\r\nx=1\r\n");                     // no keys at all
    folder.write("pad/d.sp", "[DEAFULTGP]\r\nName=" + std::string(60, 'n') + "\r\nCmdNum=3\r\n");
    folder.write("pad/e.sp", "[DEAFULTGP]\r\nName=Taken\r\nCmdNum=8\r\n"); // shortcut the genie owns
    folder.write("pad/f.sp", "[DEAFULTGP]\r\nCmdNum=1000000000000\r\n");
    folder.write("pad/.sp", "[DEAFULTGP]\r\nCmdNum=9\r\n");                 // no title
    folder.write("pad/readme.txt", "");
    // Key .008 is claimed here, so e.sp, which asks for 8, is dropped from the list rather than
    // renumbered.
    SetGenieKeyTest([](const std::string& key) { return key == ".008"; });
    LoadCustomLayoutList();
    // The hook is process-wide, so it is reset before the first ASSERT, which could leave the test
    // early.
    SetGenieKeyTest({});
    const auto& list = CustomLayoutList();
    struct Row {
        const char* title;
        std::string name;
        int number;
        const char* shortcut;
    };
    // Rows are ordered by number, not by file name, which puts a.sp last.
    const Row rows[] = {
        {"b", "b", 1, ".001"},  {"c", "c", 2, ".002"},          {"d", std::string(37, 'n'), 3, ".003"},
        {"f", "f", 4, ".004"},  {"a", "Alpha", 5, ".005"},
    };
    ASSERT_EQ(list.size(), std::size(rows));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].title, rows[i].title);
        EXPECT_EQ(list[i].name, rows[i].name);
        EXPECT_EQ(list[i].name2, rows[i].name);
        EXPECT_EQ(list[i].number, rows[i].number) << rows[i].title;
        EXPECT_EQ(list[i].shortcut, rows[i].shortcut);
        // Ids follow the position in the list, not the layout number: Alpha has number 5 but id
        // 2004.
        EXPECT_EQ(list[i].commandId, 2000 + static_cast<int>(i));
    }
    // The lookup goes by name and is case-sensitive.
    EXPECT_EQ(FindCustomLayoutIndex("Alpha"), 4);
    EXPECT_EQ(FindCustomLayoutIndex("alpha"), -1);
    EXPECT_EQ(GetFreeLayoutNumber(), 6);
}

} // namespace
