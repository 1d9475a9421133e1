#include "tests/terminal/analysis/AnalysisTestSupport.h"

#include "terminal/analysis/GannSquareDlg.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The spiral of the square of nine, counted out by hand: 1 in the centre,
// 2 to its right, then on counter-clockwise ring by ring; 81 at the bottom
// right.
constexpr int kSpiral[9][9] = {
    {65, 64, 63, 62, 61, 60, 59, 58, 57},
    {66, 37, 36, 35, 34, 33, 32, 31, 56},
    {67, 38, 17, 16, 15, 14, 13, 30, 55},
    {68, 39, 18, 5, 4, 3, 12, 29, 54},
    {69, 40, 19, 6, 1, 2, 11, 28, 53},
    {70, 41, 20, 7, 8, 9, 10, 27, 52},
    {71, 42, 21, 22, 23, 24, 25, 26, 51},
    {72, 43, 44, 45, 46, 47, 48, 49, 50},
    {73, 74, 75, 76, 77, 78, 79, 80, 81},
};

class GannSquareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserSettings() = UserSettingsRecord{};
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text.toStdString());
            return IDOK;
        });
    }
    void TearDown() override
    {
        plat::SetMessageBoxHook(nullptr);
        UserSettings() = UserSettingsRecord{};
    }
    // The centre of cell (r, c) of the last painting.
    static QPoint CellCentre(const CGannSquareDlg& d, int r, int c)
    {
        const RECT& rc = d.cells[r][c];
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    static void PaintOnce(CGannSquareDlg& d)
    {
        QImage image(d.width(), d.height(), QImage::Format_RGB32);
        CDC dc(&image);
        d.Paint(&dc, d.width(), d.height());
    }
    std::vector<std::string> messages;
};

TEST_F(GannSquareTest, BothLayoutsNumberEveryCellOnce)
{
    for (int layout = 0; layout < 2; ++layout) {
        bool seen[82] = {};
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c) {
                const int n = GannNumberAt(layout, r, c);
                ASSERT_GE(n, 1);
                ASSERT_LE(n, 81);
                EXPECT_FALSE(seen[n]) << "layout " << layout << " number " << n;
                seen[n] = true;
                const int expected = layout == 0 ? 9 * (c + 1) - r : kSpiral[r][c];
                EXPECT_EQ(n, expected) << "layout " << layout << " cell " << r << "," << c;
            }
    }
    // Column layout: column 0 reads 9 down to 1; bottom right 73, top right 81.
    EXPECT_EQ(GannNumberAt(0, 0, 0), 9);
    EXPECT_EQ(GannNumberAt(0, 8, 0), 1);
    EXPECT_EQ(GannNumberAt(0, 8, 8), 73);
    EXPECT_EQ(GannNumberAt(0, 0, 8), 81);
    EXPECT_EQ(GannNumberAt(0, 9, 0), 0);
}

TEST_F(GannSquareTest, StartTenUnitATenthAgainstThePicks)
{
    CGannSquareDlg d;
    d.startPoint = 10.0f;
    UserSettings().JiangEnStep = 0.1f;
    CGannSquareDlg fresh;
    fresh.startPoint = 10.0f;
    fresh.resize(450, 22 + 9 * 40);
    fresh.OnInitDialog();
    PaintOnce(fresh);
    // value(81) = start + 80 x unit; in support mode start - 80 x unit.
    EXPECT_FLOAT_EQ(GannValue(10, 0.1f, 0, 81), 10 + 80 * 0.1f);
    EXPECT_FLOAT_EQ(GannValue(10, 0.1f, 1, 81), 10 - 80 * 0.1f);
    // Column layout: bottom left is value(1), top right value(81).
    fresh.OnLButtonDown(CellCentre(fresh, 8, 0));
    EXPECT_FLOAT_EQ(fresh.currentValue, 10.0f);
    fresh.OnLButtonDown(CellCentre(fresh, 0, 8));
    EXPECT_NEAR(fresh.currentValue, 18.0f, 1e-4);
    // Spiral: the centre is 1 (the start), the cell right of it 2.
    fresh.OnRButtonDown();
    EXPECT_STREQ(fresh.numbers[4][4], "1");
    EXPECT_STREQ(fresh.numbers[4][5], "2");
    fresh.OnLButtonDown(CellCentre(fresh, 4, 4));
    EXPECT_FLOAT_EQ(fresh.currentValue, 10.0f);
    fresh.OnLButtonDown(CellCentre(fresh, 4, 5));
    EXPECT_NEAR(fresh.currentValue, 10.1f, 1e-5);
    EXPECT_EQ(static_cast<QLineEdit*>(fresh.item(CGannSquareDlg::IDC_VALUE))->text().toStdString(), "10.100");
    // Support mode through the combo: 9.9 for the same cell.
    fresh.OnModeChanged(1);
    EXPECT_EQ(fresh.mode, 1);
    EXPECT_NEAR(fresh.currentValue, 9.9f, 1e-5);
    // Right click twice: the column layout again, the same cell selected.
    fresh.OnRButtonDown();
    fresh.OnRButtonDown();
    EXPECT_EQ(fresh.layout, 1);
    fresh.OnRButtonDown();
    EXPECT_EQ(fresh.layout, 0);
    EXPECT_EQ(fresh.selRow, 4);
    EXPECT_EQ(fresh.selColumn, 5);
    fresh.show();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(&fresh, "analysis_gann_square"));
    // Cancel keeps unit and mode for the next opening.
    fresh.OnCancel();
    EXPECT_EQ(UserSettings().JiangEnMode, 1);
    EXPECT_FLOAT_EQ(UserSettings().JiangEnStep, 0.1f);
}

TEST_F(GannSquareTest, AUnitOutOfRangeKeepsThePreviousOne)
{
    CGannSquareDlg d;
    d.startPoint = 10.0f;
    d.resize(450, 22 + 9 * 40);
    d.OnInitDialog();
    auto* unit = static_cast<QLineEdit*>(d.item(CGannSquareDlg::IDC_UNIT));
    for (const char* bad : {"0", "0.00001", "20000000", "-1", "abc", "", "nan", "inf"}) {
        messages.clear();
        unit->setText(QString::fromLatin1(bad));
        d.OnOK();
        EXPECT_FLOAT_EQ(d.unit, 0.1f) << bad;
        EXPECT_EQ(messages.size(), 1u) << bad;
        EXPECT_FALSE(d.isHidden() && d.result() == QDialog::Accepted);
    }
    unit->setText(u"0.5"_qs);
    messages.clear();
    d.OnOK();
    EXPECT_FLOAT_EQ(d.unit, 0.5f);
    EXPECT_TRUE(messages.empty());
    EXPECT_FLOAT_EQ(d.values[80], 10 + 80 * 0.5f);
}

} // namespace
