// The display forms and widths a long list fill takes from its cell cache
// are those the list would get text by text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include "platform/text/CodePage.h"
#include "trading/formkit/DictList.h"
#include "trading/link/TradeText.h"

namespace {

TEST(QueryCellTexts, ShownFormsAndWidthsMatchTheTextByTextOnes)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    formkit::CellTexts cells(font);
    const char* const texts[] = {"600000", "浦发银行", "10.50", "A000000001", "WiW~\\|", "", "撤单", "浦发银行",
                                 "-1,234.56", "买入"};
    for (int pass = 0; pass < 2; ++pass) { // the second pass reads the cache
        for (const char* gbk : texts) {
            const std::string expected = ConvertToBig5Text(gbk);
            const std::string shown = cells.Shown(gbk);
            EXPECT_EQ(shown, expected) << gbk;
            const int measured = metrics.horizontalAdvance(plat::DecodeText(950, expected.c_str()));
            const int width = cells.Width(shown);
            // A column as wide holds the text, and is not much wider.
            EXPECT_GE(width, measured) << gbk;
            EXPECT_LE(width, measured + 2) << gbk;
        }
    }
}

} // namespace
