/*
 * Checks the rating list window against a grade table that a Python script generates. The fixture
 * sets the trading date, switches the table on through connect.cfg and looks up two securities,
 * one per market. The tests then put a table on disk, open a CRatingDlg and read its rows back as
 * date/institution keys. Tab changes, column clicks and window messages drive the dialog, and
 * after each step the keys show which rows are left and in what order.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/analysis/RatingDlg.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/lists/GenieKeyWnd.h"

#include "platform/fs/Path.h"

#include <QApplication>
#include <QProcess>
#include <QTabBar>

#include <gtest/gtest.h>

#include <fstream>

namespace {

class RatingTest : public zsttest::MinuteFixture {
protected:
    void SetUp() override
    {
        MinuteFixture::SetUp();
        // WriteFixture passes this same day to the script, and the expected rows are fixed dates
        // close to it, so all of them must change together.
        TableState().tradingDate = 20261216;
        // The rating table is read only with connect.cfg [Other] GPGrade.
        folder.write("connect.cfg", "[Other]\r\nGPGrade=1\r\n");
        LoadHistorySettings((folder.winPath() + "connect.cfg").c_str());
        ASSERT_EQ(HistoryConfig().gpGrade, 1);
        a = Stock("600000", 1);
        b = Stock("000001", 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        // The settings object outlives the test, so the GPGrade value is reset here and cannot
        // reach the next test.
        HistoryConfig() = HistorySettings();
        MinuteFixture::TearDown();
    }
    void WriteFixture()
    {
        const auto out = folder.path() / "hq_cache" / "stockgrade.dat";
        QProcess python;
        python.start("python3", {QString::fromStdString((qortest::SourceDir() / "tests/terminal/analysis/stockgrade.py").string()),
                                 QString::fromStdString(out.string()), u"20261216"_qs, u"600000"_qs, u"000001"_qs});
        // The wait also fails when python3 cannot be started, not only after 30 seconds.
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }
    // The date and institution columns of the rows, "date/Tnnn".
    static std::vector<std::string> Keys(const CRatingDlg& d)
    {
        std::vector<std::string> out;
        // Rows are taken in list order, so comparing the keys checks the sorting too.
        for (const ListRow& r : d.Rows())
            out.push_back(r.cells[1] + "/" + r.cells[7]);
        return out;
    }
    StockRecord* a = nullptr;
    StockRecord* b = nullptr;
};

TEST_F(RatingTest, TabsKeepTheValidDatesOfTheirSpan)
{
    WriteFixture();
    CRatingDlg dlg(nullptr);
    dlg.OnInitDialog();
    // A new window starts on the third tab, without a security: every valid rating.
    EXPECT_EQ(dlg.CurrentTab(), 2);
    using V = std::vector<std::string>;
    const V all = {"20261214/T001", "20261208/T002", "20261215/T003", "20261213/T004", "20261211/T010"};
    EXPECT_EQ(Keys(dlg), all);
    dlg.Tabs()->setCurrentIndex(0);
    // The first tab drops only 20261208, eight days before the trading date; 20261211, five days
    // before, stays.
    EXPECT_EQ(Keys(dlg), (V{"20261214/T001", "20261215/T003", "20261213/T004", "20261211/T010"}));
    dlg.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Keys(dlg), all);
    // Texts, icons and empty EPS cells.
    const std::vector<ListRow>& rows = dlg.Rows();
    EXPECT_EQ(rows[0].cells[2], "买入");
    EXPECT_EQ(rows[0].icon, 4);
    EXPECT_EQ(rows[0].cells[3], "0.500");
    EXPECT_EQ(rows[0].cells[6], "12.50");
    EXPECT_EQ(rows[1].cells[2], "卖出");
    EXPECT_EQ(rows[1].icon, 0);
    EXPECT_EQ(rows[1].cells[4], "");
    // A row showing 无 gets icon 2, halfway between 0 for 卖出 and 4 for 买入.
    for (int i : {2, 3}) {
        EXPECT_EQ(rows[size_t(i)].cells[2], "无");
        EXPECT_EQ(rows[size_t(i)].icon, 2);
    }
    EXPECT_EQ(rows[2].cells[3], "");
    EXPECT_EQ(rows[2].cells[5], "");
    // Institution codes sort as texts.
    dlg.OnColumnClick(7);
    EXPECT_EQ(Keys(dlg).front(), "20261214/T001");
    EXPECT_EQ(Keys(dlg).back(), "20261211/T010");
    // The list already ran from T001 to T010, so only this second click, which reverses the order,
    // visibly moves rows.
    dlg.OnColumnClick(7);
    EXPECT_EQ(Keys(dlg).front(), "20261211/T010");
    // 6042 with a security and the open flag: its tab and its ratings.
    SendMessage(dlg.GetSafeHwnd(), CRatingDlg::kMsgShowSecurity, static_cast<WPARAM>(store->GetNumberOf(b)), 1);
    EXPECT_EQ(dlg.CurrentTab(), 2);
    EXPECT_EQ(Keys(dlg), (V{"20261215/T003", "20261213/T004", "20261211/T010"}));
    EXPECT_TRUE(dlg.Tabs()->tabText(2).startsWith(u"["_qs));
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(&dlg, "analysis_ratings"));
    // Without the open flag only the caption follows; an invalid number
    // gives no security.
    SendMessage(dlg.GetSafeHwnd(), CRatingDlg::kMsgShowSecurity, static_cast<WPARAM>(store->GetNumberOf(a)), 0);
    EXPECT_EQ(Keys(dlg).size(), 3u);
    // Negative numbers wrap to huge values in the unsigned WPARAM. Each bad number brings back the
    // full list instead of keeping the three rows of b.
    for (intptr_t bad : {-1, 30000, -30000}) {
        SendMessage(dlg.GetSafeHwnd(), CRatingDlg::kMsgShowSecurity, static_cast<WPARAM>(bad), 1);
        EXPECT_EQ(dlg.CurrentSecurity(), nullptr);
        EXPECT_EQ(Keys(dlg), all);
    }
}

TEST_F(RatingTest, AFileOfAnotherLengthGivesAnEmptyList)
{
    // None of these lengths is a positive multiple of 52: 51 and 53 lie on either side of it, and
    // the last is 157.
    for (size_t length : {size_t(0), size_t(51), size_t(53), size_t(52 * 3 + 1)}) {
        folder.write("hq_cache/stockgrade.dat", std::string(length, '\x01'));
        if (auto* base = GetBaseInfoStore(store.get()))
            base->ClearGrades();
        CRatingDlg dlg(nullptr);
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.Rows().empty()) << length;
    }
    // Without GPGrade the table gives nothing either.
    WriteFixture();
    // A valid table is on disk by now, so the empty list can only come from the setting.
    HistoryConfig().gpGrade = 0;
    if (auto* base = GetBaseInfoStore(store.get()))
        base->ClearGrades();
    CRatingDlg dlg(nullptr);
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.Rows().empty());
}

} // namespace
