/*
 * Runs a real main frame with the analysis windows and chart dialogs bound to it, and checks that
 * messages, commands and function numbers reach the right window and that its result comes back.
 * The first fixture builds the frame and its bindings; the second adds generated day history, a
 * relation file and an open chart view. Modal dialogs block the call that opens them, so the tests
 * queue a zero timer beforehand, and its callback finds the dialog, works it and closes it from
 * inside the dialog's own event loop. Registry, settings and dispatch state are process-wide,
 * which makes the order of set-up and tear-down matter.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"
#include "tests/support/TestViewHost.h"
#include "apps/qorw/FrameHost.h"

#include "apps/qorw/AnalysisBinding.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/analysis/BarDataDlg.h"
#include "terminal/analysis/ToolDialogs.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/analysis/GannSquareDlg.h"
#include "terminal/analysis/HisView.h"
#include "terminal/analysis/IndexContribDlg.h"
#include "terminal/analysis/IntervalStatDlg.h"
#include "terminal/analysis/StageRankDlg.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/analysis/RatingDlg.h"
#include "terminal/charts/ChartDialogs.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/formula/IndexParamAdjustDlg.h"
#include "terminal/formula/IndexSelectDlg.h"
#include "terminal/formula/IndexUsageDlg.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "tests/support/TestFrameDialogs.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QColorDialog>
#include <QMdiArea>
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
    // The shared state is emptied first, then the test hooks are set, and only then is the frame
    // built and bound. A failed ASSERT in here skips the test body, but TearDown still runs and
    // has to cope with members that are still null.
    void SetUp() override
    {
        MinuteFixture::SetUp();
        Shell().connect = ConnectConfig{};
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        DispatchShared() = DispatchState{};
        // The analysis windows, as the program answers them; no other dialog.
        qortest::TestCommands().makeToolWindow = MakeAnalysisToolWindow;
        // Reads the frame when a command arrives and not now, so it can be installed before the
        // frame is made a few lines below.
        qortest::TestCommands().runToolDialog = [this](HWND, UINT command) {
            return RunAnalysisToolDialog(frame.get(), command);
        };
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        BindAnalysisWindows(frame.get());
        // The function holds this fixture and asks for its frame at each opening, so it must not
        // be called once the fixture is gone.
        ViewKinds().SetFactory("His", [this] { return OpenReportView(frame.get()); });
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Taken down against the order of building: the bindings and the dialog provider go while
        // the frame they refer to is alive, and the base fixture goes last.
        UnbindAnalysisWindows();
        // Provide holds a plain pointer, so it is withdrawn before the host is deleted. In tests
        // that make no host the pointer here is null, and the comparison matches only a provider
        // that is already empty.
        if (ViewDialogs::Get() == frameHost.get())
            ViewDialogs::Provide(nullptr);
        // The host was made from the frame's pointer, so it goes first.
        frameHost.reset();
        frame.reset();
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        qortest::ResetTestCommands();
        ViewRegistry().Clear();
        MinuteFixture::TearDown();
    }
    std::unique_ptr<CMainFrame> frame;
    // Stays null in the plain frame tests; the chart fixture below fills it.
    std::unique_ptr<CFrameHost> frameHost;
};

// Both windows live in slots of the frame, so a second message must find the one already there.
// The slot's pointer is compared to show that no second window was made.
TEST_F(FrameWiringTest, MessagesOpenTheRatingAndContributionWindowsOnce)
{
    SendMessage(frame->GetSafeHwnd(), 6043, 3, 0);
    auto* contrib = dynamic_cast<CIndexContribDlg*>(frame->ModelessSlot(kSlotContribution));
    ASSERT_NE(contrib, nullptr);
    EXPECT_TRUE(contrib->isVisible());
    EXPECT_EQ(contrib->CurrentTab(), 3);
    // 4 is not taken as a tab: the window stays on 3. The 1 sent next shows that a further message
    // can still switch it.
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
    // Runs the queues before the slot is read, so that whatever the close has posted is handled by
    // then.
    plat::PumpMessages();
    QApplication::processEvents();
    EXPECT_EQ(frame->ModelessSlot(kSlotContribution), nullptr);
}

TEST_F(FrameWiringTest, TheReportFunctionsOpenTheViewAndToolNumberTheGannSquare)
{
    TableState().dataDate = 20261216;
    // The function number decides report and interval: 400 opens report 0, while 405 below leads
    // to report 3 with interval kind 2.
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
    // Must be queued before RunToolFunction, which does not return until the dialog closes. The
    // flag is needed because without a dialog the call would simply return and nothing else would
    // fail.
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
    // The data date lies after both dates picked in the dialog below, 2 November and 1 December
    // 2026.
    TableState().dataDate = 20261216;
    // No progress window over the calculation.
    struct Quiet final : ReportInteraction {
        bool Cancelled(int) override { return false; }
        bool TrackMenu(const char*, UINT, int, int) override { return false; }
    } quiet;
    // Routes the report's questions to the quiet object for the rest of this test. It is declared
    // after that object and so released before it.
    plat::ScopedRoute<ReportInteraction> quietRoute(&quiet);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<CStageRankDlg*>(w); dlg && dlg->isVisible()) {
                shown = true;
                // The radio buttons have consecutive ids, so the first id plus 1 picks kind 1, the
                // value read back from the report further down. The start date 2026-11-02 likewise
                // comes back as the number 20261102.
                qobject_cast<QRadioButton*>(dlg->item(CStageRankDlg::IDC_KIND_FIRST + 1))->setChecked(true);
                dlg->StartEdit()->setDate(QDate(2026, 11, 2));
                dlg->EndEdit()->setDate(QDate(2026, 12, 1));
                dlg->OnOK();
            }
    });
    // Returns only after the timer above has pressed OK, so the view it opened can be looked up
    // straight away.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33061, 0);
    EXPECT_TRUE(shown);
    auto* view = dynamic_cast<CHisView*>(FindViewByKind("His"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CurrentReport(), 3);
    EXPECT_EQ(view->Qj()->Kind(), 1);
    EXPECT_EQ(view->Qj()->StartDate(), 20261102);
    // The category names the view's own frame, not the main window.
    QWidget* sub = view->parentWidget();
    // Climbs from the view to the MDI child window that holds it. Without such a parent the loop
    // ends on null and the assertion stops the test before the title is read.
    while (sub && !qobject_cast<QMdiSubWindow*>(sub))
        sub = sub->parentWidget();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->windowTitle().startsWith(u"報表分析-"_qs)) << sub->windowTitle().toStdString();
    EXPECT_FALSE(frame->windowTitle().startsWith(u"報表分析-"_qs));
}

TEST_F(FrameWiringTest, TheKLineChartsMarkedIntervalOpensTheStatistics)
{
    ASSERT_TRUE(ChartDialogs::Get());
    UnitCreateInfo info;
    // Built from default values and given only a security, never placed or bound, so it has no
    // bars. The interval 0 to 2 asked for below therefore points at nothing, and the window has to
    // open all the same with a count of 0.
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
    ChartDialogs::Get()->RunIntervalStats(unit, 0, 2);
    EXPECT_TRUE(shown);
    EXPECT_EQ(count, 0); // the unit holds no bars: the window opens empty
}

// The running terminal's chart opens the formula chooser (Ctrl+I), the
// parameter adjustment and the usage notes through the frame's binding.
TEST_F(FrameWiringTest, TheChartOpensTheFormulaChooserAdjustmentAndUsage)
{
    // The formulas must be loaded before the chart is made and the dialogs are asked for them; the
    // MACD record fetched here belongs to the engine and is read again after each dialog.
    ASSERT_EQ(InitCalcEngine(), 1);
    CalcInterface* engine = GetCalcEngine();
    tag_INDEXINFO* macd = engine->GetIndexInfo(0, "MACD");
    ASSERT_NE(macd, nullptr);
    UnitCreateInfo info;
    info.type = UT_FXT;
    info.style = US_FXT_BIG;
    auto unit = std::make_unique<CFxtUnit>(&info);
    // The size travels in one value, width in the low 16 bits and height in the high 16: 800 + 600
    // x 65536 = 39322400.
    unit->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(800 | 600 << 16));
    // The cast to 16 unsigned bits keeps a negative number from spreading its sign into the upper
    // half of the parameter.
    unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(Number("600000", 1)), 0);
    // The null argument only carries the type: decltype(none) is the dialog pointer to look for,
    // and the same null comes back when no such window is visible.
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
        // The entry's data holds 3 in the high word and the formula's number in the low word, so
        // the number must fit 16 bits.
        ASSERT_TRUE(d->SelectData(3 << 16 | macd->number));
        // One step up takes the first parameter from its default 12 to 13, a value that can only
        // come from this dialog.
        d->Form()->Spin(0)->Click(true);
        d->OnOK();
    });
    unit->ProcessMsg(UM_INDEX_SELECT, 0, 0);
    EXPECT_EQ(title, QString::fromUtf16(u"請選擇指標"));
    // The six values of the choice are in every period's slot.
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(macd->params[0].value[j], 13) << j;

    ASSERT_TRUE(ChartDialogs::Get());
    QString caption;
    QTimer::singleShot(0, [&] {
        CIndexParamAdjustDlg* d = visible(static_cast<CIndexParamAdjustDlg*>(nullptr));
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        d->OnDefaults();
        d->OnOK();
    });
    // Adjusting works on the chart's current period alone. After the defaults its slot is back at
    // 12 while slot 0 keeps the 13 from the chooser, so the check needs a chart whose period index
    // is not 0.
    ChartDialogs::Get()->RunParamAdjust(*unit, 0, macd->number);
    EXPECT_EQ(caption, QString::fromUtf16(u"[MACD]指標參數調整"));
    EXPECT_EQ(macd->params[0].value[unit->periodIndex], 12);
    EXPECT_EQ(macd->params[0].value[0], 13);

    ASSERT_TRUE(ChartDialogs::Get());
    QString note;
    QTimer::singleShot(0, [&] {
        CIndexUsageDlg* d = visible(static_cast<CIndexUsageDlg*>(nullptr));
        ASSERT_NE(d, nullptr);
        note = d->windowTitle();
        d->OnOK();
    });
    ChartDialogs::Get()->ShowUsage(*unit, 0, "MACD");
    EXPECT_EQ(note, QString::fromUtf16(u"[MACD]指標用法"));
    // The chart goes before the engine whose formulas it was using, and the MACD pointer is not
    // touched after this.
    unit.reset();
    DeleteCalcEngine();
}

// A chart screen as the running terminal opens it in the frame: a share
// with local day lines and two related securities, on its analysis screen.
class ChartWindowsTest : public FrameWiringTest {
protected:
    // Needs the frame from the base set-up. The history and the relation file are on disk before
    // the chart opens, so the first screen already finds them.
    void SetUp() override
    {
        FrameWiringTest::SetUp();
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        marketgen::HistoryOptions h;
        h.dayCount = 120;
        h.maxSecurities = 4;
        const marketgen::HistoryWritten written =
            marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market.market(), h);
        // The first share that is not an index becomes the chart's security and the second its
        // relative; later ones are passed over. Stock gives the fixture's own record for the same
        // code and market.
        for (const StockRecord* r : written.securities)
            if (!IsIndexStock(r) && !share) {
                share = Stock(std::string(r->code, 6).c_str(), r->market);
            } else if (!IsIndexStock(r) && !other) {
                other = Stock(std::string(r->code, 6).c_str(), r->market);
            }
        ASSERT_TRUE(share && other);
        WriteRelations();
        qortest::TestHost().mainWindow = frame->GetSafeHwnd();
        qortest::TestHost().viewParent = [this]() -> QWidget* { return frame->MdiArea(); };
        // The frame's own dialogs, as the terminal provides them.
        frameHost = std::make_unique<CFrameHost>(frame.get());
        ViewDialogs::Provide(frameHost.get());
        view = OpenComView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(frame->CreateChildFrame(view), nullptr);
        // Puts the share on the analysis screen, where unit 0 is the K-line chart. The tests keep
        // that pointer, which is good only as long as this screen stays up.
        view->SetScreenCode(0x20100, store->GetNumberOf(share));
        QApplication::processEvents();
        kline = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
        ASSERT_NE(kline, nullptr);
        ASSERT_GT(kline->data.barCount, 0);
        // Command sends to the frame and not to the view, so the chart has to be the current view
        // for a command to act on it.
        ASSERT_EQ(ViewRegistry().m_currentView, static_cast<CTerminalView*>(view));
    }
    // One relation group: the share and the other security.
    void WriteRelations()
    {
        // Two 16-bit counts, then the entries: one group of two members, with the entries at
        // offset 4 and at 4 plus the size of one entry.
        std::string bytes(2 + 2 + 2 * sizeof(RelatedStockEntry), '\0');
        const int16_t groups = 1, size = 2;
        std::memcpy(&bytes[0], &groups, 2);
        std::memcpy(&bytes[2], &size, 2);
        const StockRecord* members[2] = {share, other};
        for (int i = 0; i < 2; ++i) {
            // Zeroed first because the copies below bring no terminator: "name" is 4 bytes at the
            // start of the data and "A" one byte at offset 17, with zeros around them.
            RelatedStockEntry e{};
            e.market = members[i]->market;
            std::memcpy(e.code, members[i]->code, 6);
            std::memcpy(e.data, "name", 4);
            std::memcpy(e.data + 17, "A", 1);
            std::memcpy(&bytes[4 + i * sizeof e], &e, sizeof e);
        }
        folder.write("hq_cache/relation.dat", bytes);
    }
    // Sent and not posted, so a command that opens a modal dialog returns only after it closes.
    // Queue the closing timer before calling this.
    void Command(UINT id) { SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0); }
    template <class Dlg>
    static Dlg* Shown()
    {
        // A closed window can still be among the top-level widgets, so only a visible one counts.
        // The result is null when there is none, and callers check for that.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<Dlg*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    StockRecord* share = nullptr;
    StockRecord* other = nullptr;
    CComView* view = nullptr;
    CFxtUnit* kline = nullptr;
};

// The key cursor opens the floating bar window, which shows the cursor bar's
// texts and follows the cursor; closing it tells the chart, which lets it go
// and remembers where it stood.
TEST_F(ChartWindowsTest, TheKeyCursorOpensTheBarWindowAndItsCloseReachesTheChart)
{
    UserSettings().FxtShowInfoDlg = 1;
    UserSettings().HQX = 5000; // off the screen: the default place
    // 0x25 is the left arrow; the first press puts the key cursor on a bar.
    SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, 0x25, 1);
    auto* bar = Shown<CBarDataDlg>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(kline->InfoDialogOpen());
    EXPECT_EQ(bar->pos(), QPoint(600, 500));
    // Taken from the chart's own cursor index, so the texts are compared with whichever bar the
    // cursor landed on.
    const KLineBar& b = kline->Bar(kline->input.keyCursorIndex);
    EXPECT_EQ(bar->RowText(5), QString::number(b.close, 'f', 2));
    // The figures' units and the weekday are shown once converted.
    const QDate day(b.date / 10000, b.date / 100 % 100, b.date % 100);
    // Qt counts Monday as 1 and Sunday as 7. The remainder by 7 turns Sunday into 0, the first
    // character of the string, and leaves Saturday at 6, the last.
    EXPECT_EQ(bar->RowText(0), day.toString(u"yy/MM/dd/"_qs) + QString(u"日一二三四五六"_qs[day.dayOfWeek() % 7]));
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(bar->RowText(i).contains(u'?')) << i << " " << bar->RowText(i).toStdString();
    EXPECT_EQ(bar->TimeCaption(), QString::fromUtf16(u"時間"));
    EXPECT_TRUE(bar->ShareRowsShown());
    const QString first = bar->RowText(0);
    EXPECT_FALSE(first.isEmpty());
    SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, 0x25, 1);
    EXPECT_EQ(Shown<CBarDataDlg>(), bar); // one window per chart
    EXPECT_NE(bar->RowText(0), first);
    MinuteFixture::SaveImage(bar->grab().toImage(), "kline-bar-window");

    // Moved before closing, so the place remembered differs from the default one and can be told
    // apart below.
    bar->move(300, 200);
    bar->OnCancel();
    plat::PumpMessages();
    QApplication::processEvents();
    EXPECT_FALSE(kline->InfoDialogOpen());
    EXPECT_EQ(Shown<CBarDataDlg>(), nullptr);
    EXPECT_EQ(UserSettings().HQX, 300);
    EXPECT_EQ(UserSettings().HQY, 200);

    // Opened again at the remembered place; a chart that goes takes it along.
    SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, 0x27, 1);
    bar = Shown<CBarDataDlg>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->pos(), QPoint(300, 200));
    // Changing to the other screen replaces the units, so the kline pointer is not used from here
    // on.
    view->SetScreenCode(0x10100, store->GetNumberOf(share));
    QApplication::processEvents();
    EXPECT_EQ(Shown<CBarDataDlg>(), nullptr);

    // Switched off in the options: no window.
    UserSettings().FxtShowInfoDlg = 0;
    view->SetScreenCode(0x20100, store->GetNumberOf(share));
    SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, 0x25, 1);
    EXPECT_EQ(Shown<CBarDataDlg>(), nullptr);
}

// "定點復權" runs its settings dialog: OK adjusts the chart from the chosen
// date, Cancel leaves it as it was.
TEST_F(ChartWindowsTest, FixedPointRightsRunTheirDialog)
{
    struct Case {
        bool ok;
        int wantMode;
    } cases[] = {{false, 0}, {true, 3}};
    // The cancelled case has to come first: once OK has set mode 3, the same command removes the
    // adjustment and opens no dialog.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = Shown<CFixedAdjustDlg>();
            // Leaves the flag false when the dialog is missing, so the test reports that and does
            // not follow a null pointer.
            if (!dlg)
                return;
            shown = true;
            // Set in both cases, so Cancel is tested with a date already picked and still has to
            // leave the mode at 0.
            dlg->SetPickedDate(20260601);
            if (c.ok)
                dlg->OnOK();
            else
                dlg->OnCancel();
        });
        Command(33098);
        EXPECT_TRUE(shown);
        EXPECT_EQ(view->rightsMode, c.wantMode);
        EXPECT_EQ(ChartGlobals().rightsMode, c.wantMode);
    }
    EXPECT_EQ(UserSettings().TqStart, 20260601);
    EXPECT_EQ(FixedAdjust().startDate, 20260601);
    // Again: the adjustment goes, without a question.
    Command(33098);
    EXPECT_EQ(view->rightsMode, 0);
    EXPECT_EQ(ChartGlobals().rightsMode, 0);
}

// The drawn-line colour command runs the colour dialog from the current
// colour; OK keeps the new one, Cancel the old.
TEST_F(ChartWindowsTest, TheDrawnLineColourCommandRunsTheColourDialog)
{
    // A COLORREF keeps red in the lowest byte: 0x00FFFF is yellow, and the red picked below,
    // QColor(255, 0, 0), is stored as 0x0000FF.
    FxtSignals().drawnLineColor = 0x00FFFF;
    struct Case {
        bool ok;
        COLORREF want;
    } cases[] = {{false, 0x00FFFF}, {true, 0x0000FF}, {false, 0x0000FF}};
    // The colour carries over from case to case. The last one starts from the red that the second
    // stored, and its Cancel must leave that red and not the first yellow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok);
        QColor started;
        QTimer::singleShot(0, [&] {
            auto* dlg = Shown<QColorDialog>();
            if (!dlg)
                return;
            started = dlg->currentColor();
            dlg->setCurrentColor(QColor(255, 0, 0));
            if (c.ok)
                dlg->accept();
            else
                dlg->reject();
        });
        // Read before the command because OK changes it; the dialog must have started from this
        // value.
        const COLORREF before = FxtSignals().drawnLineColor;
        Command(33265);
        EXPECT_EQ(started, plat::ToQColor(before));
        EXPECT_EQ(FxtSignals().drawnLineColor, c.want);
    }
}

// The related icon of the quote panel's header opens the list of the
// security's related instruments.
TEST_F(ChartWindowsTest, TheQuotePanelOpensTheRelatedSecurities)
{
    // Unit 1 is the quote panel. The click goes 30 to the right of its left edge and 10 below its
    // top, in the view's coordinates.
    const RECT panel = view->unitRects[1];
    std::vector<std::string> codes;
    QTimer::singleShot(0, [&] {
        auto* dlg = Shown<CRelatedStocksDlg>();
        if (!dlg)
            return;
        // The codes are copied out because the dialog is closed before the comparison is made.
        for (const CRelatedStocksDlg::Row& row : dlg->Rows())
            codes.push_back(row.code);
        dlg->OnCancel();
    });
    SendMessage(view->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(panel.left + 30, panel.top + 10));
    SendMessage(view->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(panel.left + 30, panel.top + 10));
    // The list begins with the security itself, then the other one, in the order the relation file
    // was written.
    const std::vector<std::string> want = {std::string(share->code, 6), std::string(other->code, 6)};
    EXPECT_EQ(codes, want);
}

} // namespace

namespace {

// Ctrl+M, "縮小" and the corner box take a composite screen out to the
// multi-security screen of its kind, its frames from the chart's security
// on; enlarging a frame and Esc come back.
TEST_F(ChartWindowsTest, CompositeScreensZoomOutToTheMultiSecurityScreen)
{
    // Four frames per multi-security screen, the number the loop over the units counts on.
    UserSettings().MulNum = 4;
    const int16_t number = store->GetNumberOf(share);
    struct Case {
        int screen;
        const char* how;
        int want;
    } cases[] = {{0x20100, "ctrl+m", SK_MULTI_KLINE}, {0x10100, "ctrl+m", SK_MULTI_MINUTE},
                 {0x10100, "command", SK_MULTI_MINUTE}, {0x20100, "corner", SK_MULTI_KLINE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts again from a composite screen, since the previous one ended zoomed out.
        view->SetScreenCode(c.screen, number);
        ASSERT_EQ(view->screenCode & 0xFF0000, c.screen & 0xFF0000);
        const std::string how = c.how;
        if (how == "ctrl+m") {
            // Sends the command number itself; no key event takes part.
            Command(33235);
        } else if (how == "command") {
            Command(33285);
        } else {
            // 5 pixels in from the right and top edges of the client area, which falls inside the
            // corner box.
            const int x = view->clientArea.right - 5, y = 5;
            SendMessage(view->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            SendMessage(view->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        }
        EXPECT_EQ(view->screenKind, c.want);
        ASSERT_EQ(view->UnitCount(), 4);
        EXPECT_EQ(view->GetCurrentStock(), number);
        const int active = view->multiActive;
        // The security the chart was showing must sit in the active frame, and each frame's unit
        // must hold the number listed for it.
        EXPECT_EQ(view->multiStocks[active], number);
        for (int a = 0; a < 4; ++a) {
            ASSERT_NE(view->UnitAt(a), nullptr) << a;
            EXPECT_EQ(view->UnitAt(a)->stockNo, view->multiStocks[a]) << a;
        }
        // Multi-security screens do not zoom out further.
        Command(33285);
        EXPECT_EQ(view->screenKind, c.want);
    }
    // Enter enlarges the active frame into the screen it came from; Esc
    // goes back out.
    SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, 0x0D, 1);
    EXPECT_EQ(view->screenKind, SK_ANALYSIS);
    EXPECT_EQ(view->mainStock, number);
    EXPECT_EQ(view->EscapeKey(), 1);
    EXPECT_EQ(view->screenKind, SK_MULTI_KLINE);
    MinuteFixture::SaveImage(view->grab().toImage(), "chart-multi-from-analysis");
}

} // namespace
