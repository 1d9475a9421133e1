// The terminal's formula engine object and the indicator rows it fills.

#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/GenieMatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FormulaEngineSetup, CreatesOnceAndFillsBoundedRows)
{
    DeleteCalcEngine();
    EXPECT_EQ(GetCalcEngine(), nullptr);
    std::vector<char> rows(22 * 40, 'x');
    // Without an engine every known name is unknown.
    EXPECT_EQ(FillIndicatorFunctionNames(rows.data(), 22, 40), 22);
    EXPECT_STREQ(rows.data(), "未知指标");

    // A set-up that fails is reported and tried again on the next need.
    const std::string savedProgram = AppGlobals().programFolder, savedUser = AppGlobals().userFolder;
    AppGlobals().programFolder.clear();
    AppGlobals().userFolder = "/u/";
    EXPECT_EQ(InitCalcEngine(), 0);
    EXPECT_EQ(GetCalcEngine(), nullptr);
    EXPECT_EQ(InitCalcEngine(), 0);
    AppGlobals().programFolder = "/p/";
    ASSERT_EQ(InitCalcEngine(), 1);
    AppGlobals().programFolder = savedProgram;
    AppGlobals().userFolder = savedUser;
    CalcInterface* engine = GetCalcEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(InitCalcEngine(), 1);
    EXPECT_EQ(GetCalcEngine(), engine);

    // Only the rows the table has are written.
    std::fill(rows.begin(), rows.end(), 'x');
    EXPECT_EQ(FillIndicatorFunctionNames(rows.data(), 3, 40), 3);
    EXPECT_EQ(std::string(rows.data()), "MACD平滑异同平均");
    EXPECT_EQ(rows[3 * 40], 'x');
    // Rows narrower than the text are cut and terminated.
    std::fill(rows.begin(), rows.end(), 'x');
    EXPECT_EQ(FillIndicatorFunctionNames(rows.data(), 22, 6), 22);
    EXPECT_STREQ(rows.data(), "MACD"); // never half a character
    EXPECT_EQ(rows[22 * 6], 'x');

    std::fill(rows.begin(), rows.end(), 'x');
    EXPECT_EQ(FillOftenUsedIndicatorCommands(rows.data(), 22, 40), 22);
    EXPECT_EQ(std::string(rows.data()), ".301 MACD平滑异同平均");
    EXPECT_EQ(std::string(rows.data() + 12 * 40), ".313 RSI相对强弱指标");
    EXPECT_EQ(FillOftenUsedIndicatorCommands(nullptr, 22, 40), 0);
    EXPECT_EQ(FillIndicatorFunctionNames(rows.data(), -1, 40), 0);

    // The genie table's often-used rows: from the row numbered 301, within
    // the table and before its end row.
    auto row = [](const char* key, int number) {
        GenieTableRow r{};
        std::strncpy(r.key, key, sizeof r.key);
        std::strcpy(r.text, "old");
        r.kind = 2;
        r.number = number;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<GenieTableRow> table;
        int rows;
        int want;
    };
    std::vector<GenieTableRow> full = {row("61", 61)};
    for (int i = 0; i < 22; ++i)
        full.push_back(row(".3xx", 301 + i));
    full.push_back(row("", 0));
    std::vector<GenieTableRow> shortTable = {row("61", 61), row(".301", 301), row(".302", 302), row("", 0)};
    std::vector<GenieTableRow> noEnd = {row("61", 61), row(".301", 301), row(".302", 302)};
    std::vector<GenieTableRow> none = {row("61", 61), row("", 0)};
    const Case cases[] = {
        {"all 22 rows", full, int(full.size()), 22},
        {"two rows before the end row", shortTable, int(shortTable.size()), 2},
        {"a table without an end row", noEnd, int(noEnd.size()), 2},
        {"no row numbered 301", none, int(none.size()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GenieTableRow> t = c.table;
        EXPECT_EQ(FillOftenUsedIndicatorCommands(t.data(), c.rows), c.want);
        EXPECT_STREQ(t[0].text, "old");
        if (c.want > 0) {
            EXPECT_STREQ(t[1].text, ".301 MACD平滑异同平均");
        }
        if (c.want > 1) {
            EXPECT_STREQ(t[2].text, ".302 DMI趋向指标");
        }
        if (size_t(1 + c.want) < t.size()) {
            EXPECT_STREQ(t[1 + c.want].text, "old"); // the row after them is kept
        }
    }
    EXPECT_EQ(FillOftenUsedIndicatorCommands(static_cast<GenieTableRow*>(nullptr), 5), 0);

    DeleteCalcEngine();
    EXPECT_EQ(GetCalcEngine(), nullptr);
}

} // namespace
