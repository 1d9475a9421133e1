// The classification of codes and the shared helpers, as tables.
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/net/TraceLine.h"
#include "tests/account_plugin/net/TraceCapture.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/wnd/WndWidget.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

using namespace moxavel;

TEST(SecurityClass, IndexesExchangesClassesAndDecimals)
{
    // One row feeds three functions, so a code's index flag, class and decimals are checked
    // together for the same market.
    struct Row {
        const char* code;
        int market;
        int index, cls, decimals;
    };
    // The market matters as much as the code: 500001 is class 2 in market 1 but class 10 in market
    // 0, and 000002 is class 3 in both 0 and 2 while its decimals go from 2 to 0. Neighbouring
    // codes mark the limits, such as 000029, still an index, and 000030, no longer one.
    const Row rows[] = {
        {"000001", 1, 1, 7, 2},  // Shanghai composite: value 1
        {"000029", 1, 1, 7, 2},
        {"000030", 1, 0, 7, 2},
        {"999000", 1, 0, 1, 2},  // the value itself is no index, nor below it
        {"999999", 1, 1, 1, 2},  // an index: 2
        {"600000", 1, 0, 0, 2},
        {"900901", 1, 0, 1, 3},
        {"500001", 1, 0, 2, 3},
        {"201000", 1, 0, 7, 3},
        {"202001", 1, 0, 7, 3},
        {"700001", 1, 0, 9, 2},
        {"399001", 0, 1, 10, 2},
        {"000002", 0, 0, 3, 2},
        {"200002", 0, 0, 4, 2},
        {"140001", 0, 0, 5, 2},
        {"190001", 0, 0, 5, 2},
        {"100001", 0, 0, 8, 2},
        {"131800", 0, 0, 8, 3},
        {"300001", 0, 0, 6, 2},
        {"420001", 0, 0, 10, 3},
        {"180001", 0, 0, 5, 3},
        {"500001", 0, 0, 10, 3},
        // Other markets: the exchange is guessed.
        {"000896", 2, 0, 7, 0},
        {"000696", 2, 0, 7, 0},
        {"009001", 2, 0, 7, 0},
        {"000002", 2, 0, 3, 0},
        {"010001", 2, 0, 7, 0},
        {"050001", 2, 0, 9, 0},
        {"100001", 2, 0, 9, 0},
        {"300001", 2, 0, 6, 0},
        {"600001", 2, 0, 0, 0},
        {"T00001", 2, 0, 9, 3},
        {"A31300", 2, 0, 9, 2},
        {"390001", 2, 1, 10, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.code) + " market " + std::to_string(r.market));
        EXPECT_EQ(IsIndexCode(r.code, r.market), r.index);
        EXPECT_EQ(SecurityClassOf(r.code, r.market), r.cls);
        EXPECT_EQ(PriceDecimals(r.code, r.market), r.decimals);
    }
    EXPECT_EQ(GuessExchange("12345"), 0); // shorter than six
    EXPECT_EQ(GuessExchange("400001"), 0);
    EXPECT_EQ(GuessExchange("800001"), 1);
    // Class 1 is what 900901 gets in the table and class 4 what 200002 gets. The other classes
    // from 0 to 10 give currency 0.
    EXPECT_EQ(CurrencyOfClass(1), 2);
    EXPECT_EQ(CurrencyOfClass(4), 1);
    for (int c : {0, 2, 3, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(CurrencyOfClass(c), 0);
}

TEST(SecurityClass, WeekdaysAgreeWithTheCalendar)
{
    // Sunday is 0 and Saturday 6, the numbering of tm_wday, so the two can be compared directly
    // below.
    EXPECT_EQ(WeekdayOfDate(19800101), 2);
    EXPECT_EQ(WeekdayOfDate(20030816), 6);
    EXPECT_EQ(WeekdayOfDate(20000229), 2);
    // Every day of 1900-2100 against the C library's calendar (Python's
    // isoweekday() % 7 gives the same numbers).
    for (int year = 1900; year <= 2100; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                std::tm t = {};
                t.tm_year = year - 1900;
                t.tm_mon = month - 1;
                t.tm_mday = day;
                t.tm_hour = 12;
                // timegm accepts days that do not exist and moves them on: 31 April becomes 1 May.
                // The day read back then differs from the one put in, which is how the loop finds
                // and skips them, 29 February 1900 included.
                const std::time_t stamp = timegm(&t);
                std::tm back = {};
                gmtime_r(&stamp, &back);
                if (back.tm_mday != day)
                    continue; // no such day
                // The date is packed as year, month, day: 2000 * 10000 + 2 * 100 + 29 = 20000229.
                // ASSERT stops at the first wrong day instead of reporting each one in two
                // centuries.
                ASSERT_EQ(WeekdayOfDate(year * 10000 + month * 100 + day), back.tm_wday)
                    << year << "-" << month << "-" << day;
            }
}

TEST(SecurityClass, TrimFoldersAndTradedQuantity)
{
    struct Trim {
        const char* in;
        const char* out;
    };
    for (const Trim& t : {Trim{"  12.5  ", "12.5"}, Trim{"    ", ""}, Trim{"a", "a"}, Trim{"", ""}, Trim{" x y ", "x y"}}) {
        // TrimSpaces works in place, so each input is first copied into a writable buffer. Spaces
        // inside the text stay.
        char buf[32];
        std::strcpy(buf, t.in);
        TrimSpaces(buf);
        EXPECT_STREQ(buf, t.out) << "[" << t.in << "]";
    }

    qortest::TempFolder dir;
    const std::string root = dir.winPath();
    // What follows the last separator counts as a file name, so a, b and c are made but file.dat
    // is not.
    EXPECT_EQ(CreatePathFolders((root + "a\\b\\c\\file.dat").c_str()), 1);
    EXPECT_TRUE(dir.exists("a/b/c"));
    EXPECT_FALSE(dir.exists("a/b/c/file.dat"));
    // A trail byte 0x5C is part of its character, not a separator.
    EXPECT_EQ(CreatePathFolders((root + "\xB1\x5C" "x\\y\\").c_str()), 1);
    // This path ends in a separator, so y is a folder to be made as well. The check below proves
    // that the two-byte character was not split into a folder named by its first byte.
    EXPECT_NE(GetFileAttributesA((root + "\xB1\x5C" "x\\y").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((root + "\xB1").c_str()), INVALID_FILE_ATTRIBUTES);
    // A folder that exists is left as it is; below one, the missing level is
    // made; a file where a folder should be makes nothing under it.
    EXPECT_EQ(CreatePathFolders((root + "a\\b\\c\\other.dat").c_str()), 1);
    EXPECT_TRUE(dir.exists("a/b/c"));
    EXPECT_EQ(CreatePathFolders((root + "a\\b\\c\\d\\file.dat").c_str()), 1);
    EXPECT_TRUE(dir.exists("a/b/c/d"));
    EXPECT_TRUE(plat::WriteFileAtomic(root + "a\\plain", "x", 1));
    // The result is 1 even though nothing could be made, as it is for a bare name and a null
    // pointer below, so the disk itself has to be checked.
    EXPECT_EQ(CreatePathFolders((root + "a\\plain\\e\\file.dat").c_str()), 1);
    EXPECT_FALSE(dir.exists("a/plain/e"));
    EXPECT_FALSE(plat::IsDirectory(root + "a\\plain"));
    EXPECT_EQ(CreatePathFolders("nofolders"), 1);
    EXPECT_EQ(CreatePathFolders(nullptr), 1);

    JournalRecord rows[5];
    std::memset(rows, 0, sizeof rows);
    const char* codes[5] = {"4011", "4012", "2001", "4011", "4012"};
    const int quantities[5] = {-100, 200, 5000, -300, 400};
    for (int i = 0; i < 5; ++i) {
        std::strcpy(rows[i].business, codes[i]);
        rows[i].quantity = quantities[i];
    }
    // The first argument limits how many records are looked at, going back from the newest; the
    // third is how many there are. Signs are dropped and the 2001 row is skipped: 100 + 200 = 300.
    // With a limit of 1 only record 4 counts, giving 400, and a limit of 9 stops at the five
    // present: 100 + 200 + 300 + 400 = 1000.
    EXPECT_EQ(TradedQuantity(5, rows, 3), 300); // records 2, 1 and 0 only
    EXPECT_EQ(TradedQuantity(1, rows, 5), 400);
    EXPECT_EQ(TradedQuantity(5, rows, 0), 0);
    EXPECT_EQ(TradedQuantity(9, rows, 5), 1000);
}

TEST(SecurityClass, WindowAlphaAndFading)
{
    plat::WndWidget w;
    w.resize(40, 30);
    w.show();
    EXPECT_EQ(SetWindowAlpha(w.GetSafeHwnd(), 0, 255, LWA_ALPHA), 1);
    EXPECT_DOUBLE_EQ(w.windowOpacity(), 1.0);
    EXPECT_EQ(SetWindowAlpha(w.GetSafeHwnd(), 0, 76, LWA_ALPHA), 1);
    // Compared with a tolerance, since the opacity may be kept in coarser steps than a double.
    EXPECT_NEAR(w.windowOpacity(), 76 / 255.0, 0.01);
    EXPECT_EQ(FadeOutWindow(w.GetSafeHwnd()), 1);
    EXPECT_NEAR(w.windowOpacity(), 0.0, 0.01);
    EXPECT_EQ(SetWindowAlpha(nullptr, 0, 255, LWA_ALPHA), 0);
}

TEST(TraceLine, CutsLongLinesAndEndsEach)
{
    TraceCapture trace;
    TraceLine("%s %d", "连接", 5);
    // 2000 characters are cut to 799 so that the newline still fits as the 800th.
    TraceLine("%s", std::string(2000, 'x').c_str());
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "连接 5\n");
    EXPECT_EQ(lines[1].size(), 800u);
    EXPECT_EQ(lines[1].back(), '\n');
    EXPECT_EQ(lines[1].substr(0, 799), std::string(799, 'x'));
}
