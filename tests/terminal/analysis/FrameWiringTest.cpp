#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "apps/qorw/AnalysisBinding.h"
#include "terminal/analysis/GannSquareDlg.h"
#include "terminal/analysis/HisView.h"
#include "terminal/analysis/IndexContribDlg.h"
#include "terminal/analysis/IntervalStatDlg.h"
#include "terminal/analysis/StageRankDlg.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/analysis/RatingDlg.h"
#include "terminal/charts/units/UnitTypes.h"
#include "terminal/core/FormulaEngineSetup.h"
#include "terminal/formula/IndexParamAdjustDlg.h"
#include "terminal/formula/IndexSelectDlg.h"
#include "terminal/formula/IndexUsageDlg.h"
#include "terminal/core/ViewLookup.h"
#include "terminal/core/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QDate>
#include <QDateEdit>
#include <QRadioButton>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The windows as the running terminal opens them: a main frame with the
// analysis windows bound to it.
class FrameWiringTest : public zsttest::MinuteFixture {
protected:
    void SetUp() override
    {
        MinuteFixture::SetUp();
        Shell().connect = ConnectConfig{};
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        DispatchShared() = DispatchState{};
        Dispatch() = DispatchHooks{};
        Dispatch().runDialog = [](UINT, int) { return false; };
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        BindAnalysisWindows(frame.get());
        ViewKinds().SetFactory("His", [this] { return OpenReportView(frame.get()); });
        QApplication::processEvents();
    }
    void TearDown() override
    {
        UnbindAnalysisWindows();
        frame.reset();
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        Dispatch() = DispatchHooks{};
        ViewRegistry().Clear();
        MinuteFixture::TearDown();
    }
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameWiringTest, MessagesOpenTheRatingAndContributionWindowsOnce)
{
    SendMessage(frame->GetSafeHwnd(), 6043, 3, 0);
    auto* contrib = dynamic_cast<CIndexContribDlg*>(frame->ModelessSlot(kSlotContribution));
    ASSERT_NE(contrib, nullptr);
    EXPECT_TRUE(contrib->isVisible());
    EXPECT_EQ(contrib->CurrentTab(), 3);
    SendMessage(frame->GetSafeHwnd(), 6043, 4, 0);
    EXPECT_EQ(frame->ModelessSlot(kSlotContribution), contrib);
    EXPECT_EQ(contrib->CurrentTab(), 3);
    SendMessage(frame->GetSafeHwnd(), 6043, 1, 0);
    EXPECT_EQ(contrib->CurrentTab(), 1);
    SendMessage(frame->GetSafeHwnd(), 6042, static_cast<WPARAM>(Number("600000", 1)), 1);
    auto* rating = dynamic_cast<CRatingDlg*>(frame->ModelessSlot(kSlotRating));
    ASSERT_NE(rating, nullptr);
    ASSERT_NE(rating->CurrentSecurity(), nullptr);
    EXPECT_EQ(std::string(rating->CurrentSecurity()->code, 6), "600000");
    // Closing tells the frame, which clears the slot.
    contrib->OnCancel();
    plat::PumpMessages();
    QApplication::processEvents();
    EXPECT_EQ(frame->ModelessSlot(kSlotContribution), nullptr);
}

TEST_F(FrameWiringTest, TheReportFunctionsOpenTheViewAndToolNumberTheGannSquare)
{
    TableState().dataDate = 20261216;
    EXPECT_EQ(frame->RunFunction(5, 400), 1);
    auto* view = dynamic_cast<CHisView*>(FindViewByKind("His"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CurrentReport(), 0);
    // An open view takes the next report as message 2229.
    frame->RunFunction(5, 405);
    EXPECT_EQ(view->CurrentReport(), 3);
    EXPECT_EQ(view->IntervalKind(), 2);
    // Tool 921: the Gann square, modal; closed here by its Cancel.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* gann = dynamic_cast<CGannSquareDlg*>(w); gann && gann->isVisible()) {
                shown = true;
                gann->OnCancel();
            }
    });
    frame->RunToolFunction(921);
    EXPECT_TRUE(shown);
}

TEST_F(FrameWiringTest, PeriodRankingRunsFromItsCommandAndOpensTheIntervalReport)
{
    TableState().dataDate = 20261216;
    ReportShell().showProgress = false;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<CStageRankDlg*>(w); dlg && dlg->isVisible()) {
                shown = true;
                qobject_cast<QRadioButton*>(dlg->item(CStageRankDlg::IDC_KIND_FIRST + 1))->setChecked(true);
                dlg->StartEdit()->setDate(QDate(2026, 11, 2));
                dlg->EndEdit()->setDate(QDate(2026, 12, 1));
                dlg->OnOK();
            }
    });
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33061, 0);
    EXPECT_TRUE(shown);
    auto* view = dynamic_cast<CHisView*>(FindViewByKind("His"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CurrentReport(), 3);
    EXPECT_EQ(view->Qj()->Kind(), 1);
    EXPECT_EQ(view->Qj()->StartDate(), 20261102);
    // The category names the view's own frame, not the main window.
    QWidget* sub = view->parentWidget();
    while (sub && !qobject_cast<QMdiSubWindow*>(sub))
        sub = sub->parentWidget();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->windowTitle().startsWith(u"報表分析-"_qs)) << sub->windowTitle().toStdString();
    EXPECT_FALSE(frame->windowTitle().startsWith(u"報表分析-"_qs));
    ReportShell() = ReportHooks{};
}

TEST_F(FrameWiringTest, TheKLineChartsMarkedIntervalOpensTheStatistics)
{
    ASSERT_TRUE(FxtInput().runIntervalStats);
    UnitCreateInfo info;
    CFxtUnit unit(&info);
    unit.stock = Stock("600000", 1);
    bool shown = false;
    int count = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<CIntervalStatDlg*>(w); dlg && dlg->isVisible()) {
                shown = true;
                count = dlg->Result().count;
                dlg->OnCancel();
            }
    });
    FxtInput().runIntervalStats(unit, 0, 2);
    EXPECT_TRUE(shown);
    EXPECT_EQ(count, 0); // the unit holds no bars: the window opens empty
}

// The running terminal's chart opens the formula chooser (Ctrl+I), the
// parameter adjustment and the usage notes through the frame's binding.
TEST_F(FrameWiringTest, TheChartOpensTheFormulaChooserAdjustmentAndUsage)
{
    ASSERT_EQ(InitCalcEngine(), 1);
    CalcInterface* engine = GetCalcEngine();
    tag_INDEXINFO* macd = engine->GetIndexInfo(0, "MACD");
    ASSERT_NE(macd, nullptr);
    UnitCreateInfo info;
    info.type = UT_FXT;
    info.style = US_FXT_BIG;
    auto unit = std::make_unique<CFxtUnit>(&info);
    unit->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(800 | 600 << 16));
    unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(Number("600000", 1)), 0);
    auto visible = [](auto* none) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<decltype(none)>(w); d && d->isVisible())
                return d;
        return none;
    };
    QString title;
    QTimer::singleShot(0, [&] {
        CIndexSelectDlg* d = visible(static_cast<CIndexSelectDlg*>(nullptr));
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        ASSERT_TRUE(d->SelectData(3 << 16 | macd->number));
        d->Form()->Spin(0)->Click(true);
        d->OnOK();
    });
    unit->ProcessMsg(UM_INDEX_SELECT, 0, 0);
    EXPECT_EQ(title, QString::fromUtf16(u"請選擇指標"));
    // The six values of the choice are in every period's slot.
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(macd->params[0].value[j], 13) << j;

    ASSERT_TRUE(FxtInput().runParamAdjust);
    QString caption;
    QTimer::singleShot(0, [&] {
        CIndexParamAdjustDlg* d = visible(static_cast<CIndexParamAdjustDlg*>(nullptr));
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        d->OnDefaults();
        d->OnOK();
    });
    FxtInput().runParamAdjust(*unit, 0, macd->number);
    EXPECT_EQ(caption, QString::fromUtf16(u"[MACD]指標參數調整"));
    EXPECT_EQ(macd->params[0].value[unit->periodIndex], 12);
    EXPECT_EQ(macd->params[0].value[0], 13);

    ASSERT_TRUE(FxtInput().showUsage);
    QString note;
    QTimer::singleShot(0, [&] {
        CIndexUsageDlg* d = visible(static_cast<CIndexUsageDlg*>(nullptr));
        ASSERT_NE(d, nullptr);
        note = d->windowTitle();
        d->OnOK();
    });
    FxtInput().showUsage(*unit, 0, "MACD");
    EXPECT_EQ(note, QString::fromUtf16(u"[MACD]指標用法"));
    unit.reset();
    DeleteCalcEngine();
}

} // namespace
