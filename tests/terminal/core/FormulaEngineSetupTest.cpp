// The terminal's formula engine object and the indicator rows it fills.

#include "terminal/core/FormulaEngineSetup.h"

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

    ASSERT_EQ(InitCalcEngine(), 1);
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
    DeleteCalcEngine();
    EXPECT_EQ(GetCalcEngine(), nullptr);
}

} // namespace
