/*
 * Runs the report view as a window: it is created, sized, shown and then switched between its four
 * reports by command. One test checks that each report calculates, paints and can be captured, and
 * that a right click selects a row and opens a menu. The other writes very large volumes and scans
 * the painted pixels for digits that touch a cell's left edge. Settings, start values and day
 * files are prepared before the view is created.
 */
#include "tests/support/TrackedMenus.h"
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/analysis/ReportTestSupport.h"

#include "terminal/analysis/HisView.h"
#include "shared/controls/NewMenu.h"

#include <QApplication>

namespace {

using reporttest::ReportFixture;

// The four reports over the generated market with history, as a user sees
// them in the report view.
class ReportViewShotsTest : public ReportFixture {
protected:
    void TearDown() override
    {
        // The start values are global, so the report chosen here would otherwise carry over into
        // later tests.
        HisViewStartValues() = HisViewStart{};
        ReportFixture::TearDown();
    }
};

TEST_F(ReportViewShotsTest, EachReportPaintsItsFigures)
{
    ReportSettings().intervalStart = 20261102;
    ReportSettings().intervalEnd = 20261130;
    UserSettings().FirstHisGPType = 6;
    HisViewStartValues().report = 3;
    auto view = std::make_unique<CHisView>();
    ASSERT_EQ(view->OnCreate(), 0);
    view->resize(1000, 520);
    view->show();
    QApplication::processEvents();
    view->OnInitialUpdate();
    // Indexed by report number, so the order of the names must follow the command offsets 0 to 3.
    const char* names[4] = {"analysis_report_hot_sectors", "analysis_report_history", "analysis_report_strength",
                            "analysis_report_interval"};
    for (int report : {3, 2, 1, 0}) {
        view->OnCommand(CHisView::kCmdFirstReport + static_cast<UINT>(report));
        EXPECT_EQ(view->CurrentReport(), report);
        EXPECT_GT(view->Shown()->calculations, 0) << report;
        view->update();
        // update() merely queues a repaint; handling the events here carries it out before the
        // paint counter is read.
        QApplication::processEvents();
        EXPECT_GT(view->Shown()->paints, 0);
        EXPECT_TRUE(analysistest::SaveWindowShot(view.get(), names[report]));
    }
    // A right click selects the row under the mouse and opens the report's
    // popup; a chosen item reaches the view.
    for (int report : {3, 0}) {
        view->OnCommand(CHisView::kCmdFirstReport + static_cast<UINT>(report));
        std::vector<UINT> ids;
        qortest::TrackMenus([&](CNewMenu& menu, int, int) {
            for (int i = 0; i < menu.GetMenuItemCount(); ++i)
                ids.push_back(menu.GetMenuItemID(i));
        });
        CReportUnit* t = view->Shown();
        // The middle of the third row, which has index 2: the title band, two full rows and half
        // of another.
        const int y = t->titleBand + t->rowH * 2 + t->rowH / 2;
        // SendMessage returns after the message has been handled, so the menu ids are already
        // collected on the next line.
        SendMessage(view->GetSafeHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(120, y));
        // The callback refers to the local ids, so it is removed before they go out of scope.
        qortest::TrackMenus(nullptr);
        EXPECT_EQ(t->nav.currentRow, 2);
        if (report == 3) {
            EXPECT_EQ(ids, (std::vector<UINT>{32792, 33072, 0, 33084, 33085, 33086, 33087, 0, 33066, 7010}));
        } else {
            ASSERT_FALSE(ids.empty());
            EXPECT_EQ(ids[0], 33079u);
        }
    }
    // The loop ended on report 0, so the interval report is brought back before its rows are read.
    view->OnCommand(CHisView::kCmdFirstReport + 3);
    // The interval report ranks by the change: securities with figures first.
    const int16_t top = view->Qj()->rows[0];
    EXPECT_NE(view->Qj()->Cells(top)[4].second, kReportMark);
}

// 歷史行情報表 with volumes of tens of millions: the VOLUME output of the
// indicator is right-aligned in its cell and never cut at the cell's left
// edge (which would show other digits); a shorter form stands in for it.
TEST_F(ReportViewShotsTest, LargeIndicatorValuesFitTheirCells)
{
    for (size_t i = 0; i < written.securities.size(); ++i) {
        std::vector<DayFileRecord> days = written.day[i];
        for (DayFileRecord& d : days)
            d.volume = d.volume % 1000 + 52'345'678u;
        WriteDays(NumberOf(written.securities[i]), days);
    }
    UserSettings().FirstHisGPType = 6;
    HisViewStartValues().report = 1;
    auto view = std::make_unique<CHisView>();
    ASSERT_EQ(view->OnCreate(), 0);
    view->resize(1000, 520);
    view->show();
    QApplication::processEvents();
    view->OnInitialUpdate();
    view->OnCommand(CHisView::kCmdFirstReport + 1);
    ASSERT_EQ(view->CurrentReport(), 1);
    view->update();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(view.get(), "analysis_report_history_large_volumes"));
    CReportUnit* t = view->Shown();
    ASSERT_GT(t->paints, 0);
    const QImage image = view->grab().toImage();
    const RECT data = t->GetDataRect();
    struct Column {
        const char* name;
        int column;
        // The text is found by its colour, so each column needs the ink its values are painted in.
        COLORREF ink;
    } const columns[] = {
        {"成交量", 7, ReportValueColour()},
        {"VOLUME, the indicator's first output line", 10, ReportAmountColour()},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(c.name);
        int width = 0;
        const int x = data.left + t->GetColumnExtent(c.column, &width);
        ASSERT_GT(width, 0);
        // Masks off the alpha byte, as is done for each pixel, so that only red, green and blue
        // are compared.
        const QRgb ink = plat::ToQColor(c.ink).rgb() & 0xFFFFFF;
        int rowsWithInk = 0;
        for (int row = 0; row < 10; ++row) {
            const int top = data.top + t->titleBand + row * t->rowH;
            bool any = false, atEdge = false;
            // Scans inside the cell's one-pixel border and stops at the image's edge, because the
            // last columns or rows may lie outside the window.
            for (int y = top + 1; y < top + t->rowH - 1 && y < image.height(); ++y)
                for (int px = x + 1; px < x + width - 1 && px < image.width(); ++px)
                    if ((image.pixel(px, y) & 0xFFFFFF) == ink) {
                        any = true;
                        // Ink in either of the first two scanned pixel columns, x + 1 or x + 2,
                        // counts as touching the edge.
                        atEdge = atEdge || px <= x + 2;
                    }
            rowsWithInk += any ? 1 : 0;
            EXPECT_FALSE(atEdge) << "row " << row << ": the value runs into the cell's left edge";
        }
        // Without this an empty column would pass, since no ink also means no ink at the edge.
        EXPECT_GT(rowsWithInk, 0) << "no values drawn";
    }
}

} // namespace
