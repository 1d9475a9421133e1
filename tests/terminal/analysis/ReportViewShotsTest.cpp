#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/analysis/ReportTestSupport.h"

#include "terminal/analysis/HisView.h"
#include "terminal/controls/NewMenu.h"

#include <QApplication>

namespace {

using reporttest::ReportFixture;

// The four reports over the generated market with history, as a user sees
// them in the report view.
class ReportViewShotsTest : public ReportFixture {
protected:
    void TearDown() override
    {
        HisViewShell() = HisViewHooks{};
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
    const char* names[4] = {"analysis_report_hot_sectors", "analysis_report_history", "analysis_report_strength",
                            "analysis_report_interval"};
    for (int report : {3, 2, 1, 0}) {
        view->OnCommand(CHisView::kCmdFirstReport + static_cast<UINT>(report));
        EXPECT_EQ(view->CurrentReport(), report);
        EXPECT_GT(view->Shown()->calculations, 0) << report;
        view->update();
        QApplication::processEvents();
        EXPECT_GT(view->Shown()->paints, 0);
        EXPECT_TRUE(analysistest::SaveWindowShot(view.get(), names[report]));
    }
    // A right click selects the row under the mouse and opens the report's
    // popup; a chosen item reaches the view.
    for (int report : {3, 0}) {
        view->OnCommand(CHisView::kCmdFirstReport + static_cast<UINT>(report));
        std::vector<UINT> ids;
        CNewMenu::SetTrackHook([&](CNewMenu& menu, int, int) {
            for (int i = 0; i < menu.GetMenuItemCount(); ++i)
                ids.push_back(menu.GetMenuItemID(i));
        });
        CReportUnit* t = view->Shown();
        const int y = t->titleBand + t->rowH * 2 + t->rowH / 2;
        SendMessage(view->GetSafeHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(120, y));
        CNewMenu::SetTrackHook(nullptr);
        EXPECT_EQ(t->nav.currentRow, 2);
        if (report == 3) {
            EXPECT_EQ(ids, (std::vector<UINT>{32792, 33072, 0, 33084, 33085, 33086, 33087, 0, 33066, 7010}));
        } else {
            ASSERT_FALSE(ids.empty());
            EXPECT_EQ(ids[0], 33079u);
        }
    }
    view->OnCommand(CHisView::kCmdFirstReport + 3);
    // The interval report ranks by the change: securities with figures first.
    const int16_t top = view->Qj()->rows[0];
    EXPECT_NE(view->Qj()->Cells(top)[4].second, kReportMark);
}

} // namespace
