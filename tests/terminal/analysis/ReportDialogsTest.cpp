/*
 * Tests the period ranking and interval statistics dialogs together with the plain functions
 * behind them. For the ranking, the tests set the widgets and call OnOK, which checks the dates,
 * stores the choice in the global settings and asks the host to open a report; a fake host records
 * that request. For the statistics, SetData comes before OnInitDialog, and later picker changes
 * move the range and recompute the result. Message boxes are collected by the fixture instead of
 * being shown.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/analysis/FakeReportViewHost.h"
#include "tests/terminal/analysis/ReportTestSupport.h"

#include "terminal/analysis/HisView.h"
#include "terminal/analysis/IntervalStatDlg.h"
#include "terminal/analysis/StageRankDlg.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>

namespace {

using reporttest::ReportFixture;

class ReportDialogsTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text.toStdString());
            return IDOK;
        });
    }
    void TearDown() override
    {
        ReportFixture::TearDown();
    }
    // Bars of one day each from a date on, prices around base.
    static std::vector<KLineBar> MakeBars(int count, float base)
    {
        std::vector<KLineBar> bars;
        // A Monday. Weekends are skipped, so index 2 is 2026-01-07, which the picker test relies
        // on.
        int32_t date = 20260105;
        for (int i = 0; i < count; ++i) {
            KLineBar b{};
            b.date = date;
            // Bar i opens at base + 0.1 * i and closes 0.2 higher, which makes expected changes
            // easy to work out by hand.
            b.open = base + i * 0.1f;
            b.high = b.open + 0.5f;
            b.low = b.open - 0.3f;
            b.close = b.open + 0.2f;
            b.volume = 4000000u + 1000u * uint32_t(i);
            b.amount = static_cast<float>(b.volume) * b.close;
            bars.push_back(b);
            date = GetNextWeekday(date);
        }
        return bars;
    }
    std::vector<std::string> messages;
};

TEST_F(ReportDialogsTest, PeriodRankingChecksItsDatesAndOpensTheIntervalReport)
{
    // Rejected in turn are a start after the end, an end one day past today and a start that is
    // too early. The last case shows that equal dates are fine and that today itself is allowed.
    struct Case {
        QDate start, end;
        bool ok;
    } cases[] = {
        {QDate(2026, 11, 2), QDate(2026, 11, 30), true},   {QDate(2026, 12, 1), QDate(2026, 11, 30), false},
        {QDate(2026, 11, 2), QDate(2026, 12, 18), false},  {QDate(1989, 12, 29), QDate(2026, 11, 30), false},
        {QDate(2026, 12, 17), QDate(2026, 12, 17), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StageRankDatesValid(c.start, c.end, QDate(2026, 12, 17)), c.ok) << c.start.toString().toStdString();

    int opened = -1, openedKind = -1;
    // The dialog is not handed this host, so it has to exist before OnOK asks for the report.
    reporttest::FakeReportViewHost host;
    host.openReportView = [&](int report, int kind) {
        opened = report;
        openedKind = kind;
    };
    CStageRankDlg dlg;
    // Set before OnInitDialog so that the date checks do not depend on the clock. It is one day
    // after the data date, which shows that the end defaults to the data date and not to today.
    dlg.today = 20261217;
    dlg.OnInitDialog();
    // Not preset: the data date and 15 days before.
    EXPECT_EQ(dlg.EndEdit()->date(), QDate(2026, 12, 16));
    EXPECT_EQ(dlg.StartEdit()->date(), QDate(2026, 12, 1));
    EXPECT_EQ(dlg.List()->count(), 18);
    EXPECT_EQ(dlg.List()->currentIndex(), 6);
    // A start after the end: the message, nothing stored, still open.
    dlg.StartEdit()->setDate(QDate(2026, 12, 10));
    dlg.EndEdit()->setDate(QDate(2026, 12, 9));
    dlg.OnOK();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(zsttest::ShownText("日期输入不合理").toStdString()), std::string::npos);
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(ReportSettings().intervalStart, 0);
    // Blocks: the regions come first, index 0 is region 100.
    qobject_cast<QRadioButton*>(dlg.item(CStageRankDlg::IDC_BLOCKS))->setChecked(true);
    // Checking a button from code emits no clicked signal in Qt, so the handler that refills the
    // list is called directly.
    dlg.OnRangeChanged();
    EXPECT_GE(dlg.List()->count(), 84);
    EXPECT_EQ(dlg.List()->currentIndex(), 0);
    qobject_cast<QRadioButton*>(dlg.item(CStageRankDlg::IDC_KIND_FIRST + 2))->setChecked(true);
    qobject_cast<QCheckBox*>(dlg.item(CStageRankDlg::IDC_EXACT))->setChecked(false);
    dlg.StartEdit()->setDate(QDate(2026, 11, 2));
    dlg.EndEdit()->setDate(QDate(2026, 11, 30));
    // Starts at 1 so that the 0 after OnOK must come from the cleared check box.
    UserSettings().HisViewTQ = 1;
    dlg.OnOK();
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(openedKind, 2);
    EXPECT_EQ(ReportSettings().intervalStart, 20261102);
    EXPECT_EQ(ReportSettings().intervalEnd, 20261130);
    // A block was chosen, so the category is stored as -1 and the block as 100, the id at list
    // index 0.
    EXPECT_EQ(UserSettings().FirstHisGPType, -1);
    EXPECT_EQ(UserSettings().FirstHisBlockFlag, 100);
    EXPECT_EQ(UserSettings().HisViewTQ, 0);
    // The block list's index mapping.
    EXPECT_EQ(StageRankBlockId(31, 4, 3), 131);
    EXPECT_EQ(StageRankBlockId(32, 4, 3), 200);
    EXPECT_EQ(StageRankBlockId(84, 4, 3), 300);
    EXPECT_EQ(StageRankBlockId(88, 4, 3), 400);
    EXPECT_EQ(StageRankBlockId(91, 4, 3), 0);

    // Opened again: the last interval.
    CStageRankDlg again;
    again.today = 20261217;
    again.OnInitDialog();
    EXPECT_EQ(again.StartEdit()->date(), QDate(2026, 11, 2));
    again.show();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(&again, "analysis_stage_rank"));
}

TEST_F(ReportDialogsTest, IntervalStatisticsFormatsEveryFigure)
{
    const StockRecord* share = store->GetStock(Shares()[0]);
    ASSERT_NE(share, nullptr);
    const std::vector<KLineBar> bars = MakeBars(60, 10.0f);
    // One bar: its own prices, a count of 1, the reference its open (first bar).
    IntervalStatResult one = ComputeIntervalStats(*share, bars.data(), int(bars.size()), 0, 0, PERIOD_DAY);
    EXPECT_EQ(one.count, 1);
    // The texts are padded to a fixed width, so the leading blanks belong to the expected value.
    // The change is 10.20 - 10.00 = 0.20, or 2.00 percent of the open.
    EXPECT_EQ(one.open, "    10.00");
    EXPECT_EQ(one.close, "    10.20");
    EXPECT_EQ(one.first, "2026/01/05");
    EXPECT_EQ(one.change, "  0.20");
    EXPECT_EQ(one.changePercent, "  2.00%");
    // 42 day bars: the volume and the weighted average are those of the
    // unscaled sums.
    IntervalStatResult long42 = ComputeIntervalStats(*share, bars.data(), int(bars.size()), 10, 51, PERIOD_DAY);
    EXPECT_EQ(long42.count, 42);
    uint64_t volume = 0;
    double amount = 0;
    for (int i = 10; i <= 51; ++i) {
        volume += bars[size_t(i)].volume;
        amount += bars[size_t(i)].amount;
    }
    EXPECT_EQ(long42.volumeSum, volume);
    const bool lotTraded = IsLotTraded(share->market, share) && share->lotSize > 0;
    char text[64];
    // Lot-traded securities show the volume in lots, others in the unit of the bars.
    std::snprintf(text, sizeof text, "%.f", lotTraded ? double(volume) / share->lotSize : double(volume));
    EXPECT_EQ(long42.volume, text);
    const int kind = GetStockKind(share->market, std::string(share->code, 6).c_str());
    // Securities of kind 1 or 11 with three price decimals are left out, because this two-decimal
    // text is not expected of them.
    if (!(GetPriceDecimals(share) == 3 && (kind == 1 || kind == 11))) {
        std::snprintf(text, sizeof text, "%9.2f", amount / double(volume));
        EXPECT_EQ(long42.average, text);
    }
    // The reference of a later start is the previous close.
    std::snprintf(text, sizeof text, "%6.2f", double(bars[51].close) - double(bars[9].close));
    EXPECT_EQ(long42.change, text);

    // An index: volume in 万手, no average, no turnover.
    const StockRecord* index = store->FindStock("999999", 1);
    ASSERT_NE(index, nullptr);
    IntervalStatResult idx = ComputeIntervalStats(*index, bars.data(), int(bars.size()), 0, 9, PERIOD_DAY);
    // The cast cuts the fraction off: ten bars hold 40045000, which is 4004.5 and is shown as
    // 4004.
    std::snprintf(text, sizeof text, "%u万手", static_cast<unsigned>(static_cast<double>(idx.volumeSum) * 0.0001));
    EXPECT_EQ(idx.volume, text);
    EXPECT_TRUE(idx.average.empty());
    EXPECT_EQ(idx.turnover, "  0.00%");
    // Minute bars show month, day and time.
    KLineBar minute = bars[0];
    // A minute bar keeps the minutes since midnight in the upper 16 bits and month and day in the
    // lower ones: 600 is 10:00 and 1216 is 12/16.
    minute.date = (600 << 16) | 1216;
    IntervalStatResult m = ComputeIntervalStats(*share, &minute, 1, 0, 0, 0);
    EXPECT_EQ(m.first, "12/16/10:00");
}

TEST_F(ReportDialogsTest, IntervalStatisticsPickersMoveTheEnds)
{
    const StockRecord* share = store->GetStock(Shares()[0]);
    const std::vector<KLineBar> bars = MakeBars(30, 8.0f);
    CIntervalStatDlg dlg;
    dlg.SetData(share, bars.data(), int(bars.size()), 5, 12, PERIOD_DAY);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.Result().count, 8);
    EXPECT_EQ(dlg.StartEdit()->date().toString(u"yyyyMMdd"_qs).toInt(), bars[5].date);
    EXPECT_TRUE(dlg.item(CIntervalStatDlg::IDC_STAGE_RANK)->isEnabled());
    EXPECT_EQ(dlg.Text(CIntervalStatDlg::IDC_COUNT), analysistest::U8(u"8個"));
    // The end moved before the start: both collapse to the bar of the end date.
    dlg.EndEdit()->setDate(QDate(2026, 1, 7));
    EXPECT_EQ(dlg.First(), 2);
    EXPECT_EQ(dlg.Last(), 2);
    EXPECT_EQ(dlg.StartEdit()->date(), QDate(2026, 1, 7));
    EXPECT_EQ(dlg.Result().count, 1);
    // An end after every bar: the last bar.
    dlg.EndEdit()->setDate(QDate(2027, 1, 1));
    EXPECT_EQ(dlg.Last(), 29);
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(&dlg, "analysis_interval_stat"));
    // Minute periods: no pickers, no ranking buttons; fewer than two bars: empty.
    CIntervalStatDlg minute;
    // The number of loaded bars decides here, not the width of the range: above, a one-bar range
    // out of 30 still gave a result.
    minute.SetData(share, bars.data(), 1, 0, 0, 0);
    minute.OnInitDialog();
    EXPECT_FALSE(minute.item(CIntervalStatDlg::IDC_SECTOR_RANK)->isEnabled());
    EXPECT_TRUE(minute.Text(CIntervalStatDlg::IDC_OPEN).empty());
}

} // namespace
