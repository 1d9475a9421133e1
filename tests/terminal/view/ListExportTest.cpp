/*
 * Checks the export of a list to a tab-separated text file, through a Qt model or through a
 * callback that supplies the cell text. Cells are trimmed, cut to a byte limit and cleared of
 * characters that would break a row; then the rows are written and the result is 1 or 0. The tests
 * read the file back from a temporary folder, and the failing cases also check that what was there
 * before is still intact.
 */
#include "terminal/view/ListExport.h"

#include "platform/text/CodePage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name is appended directly, so winPath() has to end with a separator.
std::string FilePath(const qortest::TempFolder& f, const char* name) { return f.winPath() + name; }

} // namespace

TEST(ListExport, RowsAreTabEndedCellsWithCrLf)
{
    qortest::TempFolder folder;
    QStandardItemModel model(2, 3);
    // The second row begins with an empty cell, which still gets its tab, so the columns stay
    // aligned in the output.
    const char16_t* texts[2][3] = {{u"a", u"  b", u"c  "}, {u"", u"\x4E2D\x6587", u" d e "}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            model.setItem(r, c, new QStandardItem(QString::fromUtf16(texts[r][c])));
    ASSERT_EQ(ExportListCtrlToText(&model, FilePath(folder, "list.txt")), 1);
    // The model overload writes Big5, so the expected bytes are encoded the same way.
    const std::string big5 = plat::EncodeText(CP_BIG5, QString::fromUtf16(u"\x4E2D\x6587"));
    EXPECT_EQ(folder.read("list.txt"), "a\tb\tc\t\r\n\t" + big5 + "\td e\t\r\n");

    // Exporting a list without rows succeeds and empties the earlier file, while a null model
    // returns 0 and creates none.
    QStandardItemModel empty(0, 4);
    ASSERT_EQ(ExportListCtrlToText(&empty, FilePath(folder, "list.txt")), 1);
    EXPECT_TRUE(folder.exists("list.txt"));
    EXPECT_EQ(folder.read("list.txt"), "");
    EXPECT_EQ(ExportListCtrlToText(nullptr, FilePath(folder, "none.txt")), 0);
    EXPECT_FALSE(folder.exists("none.txt"));
}

TEST(ListExport, CellsAreCutKeptWholeAndCannotBreakRows)
{
    // The limit is 198 bytes. Tabs and line breaks turn into spaces one for one, so "\r\n" becomes
    // two. With 196 single bytes, a double-byte character ends exactly at 198 and stays; with 197
    // it would end at 199 and is dropped whole.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"   lead", "lead"},
        {"tab\tinside", "tab inside"},
        {"line\r\nbreak", "line  break"},
        {std::string(198, 'x'), std::string(198, 'x')},
        {std::string(250, 'y'), std::string(198, 'y')},
        // 197 single bytes then a double-byte character: it would not fit whole.
        {std::string(197, 'z') + "\xD6\xD0", std::string(197, 'z')},
        {std::string(196, 'z') + "\xD6\xD0" + "tail", std::string(196, 'z') + "\xD6\xD0"},
        // A trail byte that is a letter stays with its lead byte.
        {std::string(197, 'z') + "\xB0\x41", std::string(197, 'z')},
        {"  \xB0\x41  ", "\xB0\x41"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCellText(c.in, CP_GBK), c.out) << c.in;
}

TEST(ListExport, OnlyTheFirstFiftyColumnsAreWritten)
{
    qortest::TempFolder folder;
    // The text names its own row and column, so a swapped or skipped cell shows up in the
    // comparison.
    const ListCellText cell = [](int row, int column) { return std::to_string(row) + ":" + std::to_string(column); };
    ASSERT_EQ(ExportListToText(60, 2, cell, CP_GBK, FilePath(folder, "wide.txt")), 1);
    std::string want;
    for (int r = 0; r < 2; ++r) {
        // Of the 60 columns asked for, 0 to 49 appear; the first row ends with "0:49", a tab and
        // the line break.
        for (int c = 0; c < 50; ++c)
            want += std::to_string(r) + ":" + std::to_string(c) + "\t";
        want += "\r\n";
    }
    EXPECT_EQ(folder.read("wide.txt"), want);
}

TEST(ListExport, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    qortest::TempFolder folder;
    const ListCellText cell = [](int, int) { return std::string("new"); };
    // The parent folders do not exist, and the export reports 0 instead of creating them.
    EXPECT_EQ(ExportListToText(1, 1, cell, CP_GBK, folder.winPath() + "missing\\deeper\\x.txt"), 0);
    // A folder in place of the file: the write fails, the folder stays.
    folder.write("taken/inner.txt", "old");
    EXPECT_EQ(ExportListToText(1, 1, cell, CP_GBK, folder.winPath() + "taken"), 0);
    EXPECT_EQ(folder.read("taken/inner.txt"), "old");
    // A write that stops midway, as on a full disk: the old file stays.
    folder.write("full/old.txt", "old");
    // Starts at -1, which is neither result, and lives outside the block so that the size limit is
    // lifted before the checks run.
    int written = -1;
    {
        // The row "new", tab, CR, LF takes 6 bytes, so a limit of 3 stops the write halfway. If
        // the limit were not active the export would succeed and the test would prove nothing.
        qortest::FileSizeLimit limit(3);
        ASSERT_TRUE(limit.active());
        written = ExportListToText(1, 1, cell, CP_GBK, folder.winPath() + "full\\old.txt");
    }
    EXPECT_EQ(written, 0);
    EXPECT_EQ(folder.read("full/old.txt"), "old");
}
